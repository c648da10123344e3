/*
 * Builds the toolbar of the style page and turns clicks, combo choices and tempo changes into
 * changes on the arranger and the edited style. Items are known by name: the constants given to
 * the toolbar here are the ones the handlers compare and look up later. The handlers fetch the
 * arranger and its preset anew at each call, because either may be absent. A tempo drag spans two
 * calls, the first locking the tempo and the second writing it into the style and unlocking. A
 * chosen chord goes through setPlayChord, which stores it, publishes a copy and passes it to the
 * arranger.
 */
#include "vantelo/ui/style/StyleEditorComponent.h"
#include "vantelo/ui/main/ViewServices.h"
#include "vantelo/ui/style/StyleDefinitionComponent.h"

#include "kormi/midi/Instructions.h"
#include "kormi/ui/TooltipWindow.h"
#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/arranger/ArrangerGuards.h"
#include "vantelo/ui/selectors/SelectChordComponent.h"
#include "vantelo/ui/main/ToolbarPlayer.h"
#include "vantelo/ui/style/ToolbarDocument.h"

namespace vantelo::ui
{
namespace
{
using StyleToolbarDocument = ToolbarDocument<UndoStyle, Style>;

// Toolbar items: name, tooltip, icon, inset.
struct EditorButton
{
    // buttonClicked compares this name to choose the action, so a new button also needs a branch
    // there.
    char const* name;
    char const* tooltip;
    int icon;
    int inset;
};
constexpr EditorButton STYLES_BUTTON { StyleEditorComponent::STYLES_ITEM, "Edit Styles", 4, 6 };
constexpr EditorButton PADS_BUTTON { StyleEditorComponent::PADS_ITEM, "Edit Pads", 5, 7 };
constexpr EditorButton SETTINGS_BUTTON { StyleEditorComponent::SETTINGS_ITEM, "Style Definition", 12, 9 };
constexpr EditorButton METRONOME_BUTTON { StyleEditorComponent::METRONOME_ITEM, "Metronome", 30, 9 };
constexpr EditorButton CHORD_BUTTON { StyleEditorComponent::CHORD_ITEM, "Play Chord", 40, 9 };
// The label and slider take 50 + 110 = 160 of the item's 170. The text box of 40 lies inside the
// slider's 110 and shortens its track.
constexpr int TEMPO_ITEM_WIDTH = 170, TEMPO_LABEL_WIDTH = 50, TEMPO_SLIDER_WIDTH = 110, TEMPO_BOX_WIDTH = 40;
// The lower limit also keeps the division by the tempo in sliderValueFinalChanged away from zero.
constexpr int TEMPO_MIN = 40, TEMPO_MAX = 240;
constexpr int TEMPO_TIP_MS = 3000, TEMPO_TIP_OFFSET = 16;
constexpr int TRANSPORT_BUTTONS = ToolbarPlayer::PLAY | ToolbarPlayer::RECORD | ToolbarPlayer::STOP;
constexpr int PLAY_COMBO_WIDTH = 150, PLAY_LABEL_WIDTH = 40, PLAY_BOX_WIDTH = 100;
} // namespace

// Starting values are set without notification, so filling the controls does not act on the
// arranger.
void StyleEditorComponent::buildToolbar()
{
    m_pToolbar = std::make_unique<kormi::ui::Toolbar>();
    auto const addButton = [this](EditorButton const& b) {
        return m_pToolbar->addSVGButton(this, b.name, b.tooltip, b.icon, b.inset);
    };
    addButton(STYLES_BUTTON);
    addButton(PADS_BUTTON);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    m_pDocumentGroup = new StyleToolbarDocument();
    m_pToolbar->add(m_pDocumentGroup);
    // Starts disabled, as a style to define may not be there yet; openDefinition checks for one
    // itself too.
    if (auto* settings = addButton(SETTINGS_BUTTON))
        settings->setEnabled(false);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    // Shows the preset's state at build time. Later changes reach the button through
    // onMetronomeChanged.
    if (auto* metronome = addButton(METRONOME_BUTTON))
    {
        auto* arranger = Highlander<Arranger>::instance();
        metronome->setToggleState(arranger != nullptr && arranger->preset() != nullptr
                                      && arranger->preset()->m_metronome,
                                  juce::dontSendNotification);
    }
    addButton(CHORD_BUTTON);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    auto* tempo = new kormi::ui::Toolbar::Slider(TEMPO_SLIDER, TEMPO_LABEL_WIDTH, TEMPO_SLIDER_WIDTH);
    tempo->m_label.setText("Tempo:", juce::dontSendNotification);
    auto& slider = tempo->m_slider;
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, TEMPO_BOX_WIDTH, slider.getTextBoxHeight());
    slider.setColour(juce::Slider::backgroundColourId, juce::Colours::lightgrey);
    slider.setColour(juce::Slider::thumbColourId, juce::Colours::white);
    slider.setColour(juce::Slider::trackColourId, juce::Colours::white);
    slider.setColour(juce::Slider::textBoxBackgroundColourId, kormi::ui::Constants::Color::TAB_HEADER);
    slider.setRange(TEMPO_MIN, TEMPO_MAX, 1);
    // The range is set first because the slider limits its value to it: a preset tempo of 300
    // would show as 240. The listener is added after the value.
    if (auto* arranger = Highlander<Arranger>::instance(); arranger != nullptr && arranger->preset() != nullptr)
        slider.setValue(arranger->preset()->m_tempo, juce::dontSendNotification);
    slider.addListener(this);
    m_pToolbar->add(tempo, TEMPO_ITEM_WIDTH);
    m_pToolbar->add(nullptr, kormi::ui::Toolbar::SEPARATOR_WIDTH);
    auto* play = new kormi::ui::Toolbar::Combo(PLAY_COMBO, PLAY_LABEL_WIDTH, PLAY_BOX_WIDTH, this);
    play->setName(PLAY_COMBO);
    play->m_label.setText("Play:", juce::dontSendNotification);
    m_pToolbar->add(play, PLAY_COMBO_WIDTH);
    m_pToolbar->add(new ToolbarPlayer(TRANSPORT_BUTTONS));
}

// The metronome branch asks for the opposite of the preset's state, not of the button's, so the
// arranger decides what the toggle means. Without a preset that click matches no later name and
// does nothing.
void StyleEditorComponent::buttonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    auto* arranger = Highlander<Arranger>::instance();
    if (button->getName() == STYLES_ITEM)
        setEditType(Resource::Style);
    else if (button->getName() == PADS_ITEM)
        setEditType(Resource::Pad);
    else if (button->getName() == METRONOME_ITEM && arranger != nullptr && arranger->preset() != nullptr)
        arranger->setMetronome(!arranger->preset()->m_metronome);
    else if (button->getName() == CHORD_ITEM)
        showChordMenu();
    else if (button->getName() == SETTINGS_ITEM)
        openDefinition();
}

// Item ids are section index plus one, since a combo box uses 0 for no selection, and the timeline
// comes last. Three sections get ids 1 to 3 and the timeline gets 4. With selectCurrent the
// arranger's present section is picked, otherwise the id selected before the refill.
void StyleEditorComponent::populatePlayCombo(Style* style, bool selectCurrent)
{
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(toolbarItem(PLAY_COMBO));
    if (combo == nullptr)
        return;
    auto& box = combo->m_combo;
    // Read before the clear below, which resets the selected id.
    int selected = selectCurrent ? 0 : box.getSelectedId();
    box.clear(juce::dontSendNotification);
    // Without a style the combo stays empty.
    if (style == nullptr)
        return;
    auto* arranger = Highlander<Arranger>::instance();
    auto const* current =
        arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pSection : nullptr;
    int const count = (int) style->m_sections.size();
    for (int i = 0; i < count; ++i)
    {
        box.addItem(style->m_sections[(size_t) i]->m_name, i + 1);
        if (selectCurrent && style->m_sections[(size_t) i] == current)
            selected = i + 1;
    }
    box.addSeparator();
    box.addItem(TIMELINE_TAB, count + 1);
    // An id of 0, or one beyond the new list, falls back to 1: with three sections an old id of 6
    // becomes 1. No notification is sent, so a refill does not run comboBoxChanged.
    box.setSelectedId(selected != 0 && selected <= count + 1 ? selected : 1, juce::dontSendNotification);
}

// Reacts to the play combo while the page is active and a style is loaded; other boxes are
// ignored.
void StyleEditorComponent::comboBoxChanged(juce::ComboBox* box)
{
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(toolbarItem(PLAY_COMBO));
    auto* arranger = Highlander<Arranger>::instance();
    if (combo == nullptr || box != &combo->m_combo || !m_active || arranger == nullptr || arranger->preset() == nullptr)
        return;
    auto const style = arranger->preset()->m_pStyle;
    if (style == nullptr)
        return;
    // The timeline is recognised by its place as the last item, so populatePlayCombo must go on
    // adding it last. The separator does not count as an item.
    bool const timeline = box->getSelectedId() == box->getItemId(box->getNumItems() - 1);
    {
        // The lock covers the flag change alone; its block ends before setSection is called.
        AudioSource::AudioBlock::Lock lock(true);
        if (timeline)
            arranger->m_playFlags.fetch_or(Arranger::PLAY_TIMELINE);
        else
            arranger->m_playFlags.fetch_and(~Arranger::PLAY_TIMELINE);
    }
    if (timeline)
        return;
    // The item text is the section name populatePlayCombo wrote, so the section is found again
    // without its index.
    for (auto const* section : style->m_sections)
        if (section->m_name == box->getText())
        {
            arranger->setSection(section, 0);
            return;
        }
}

// Offers chords for the style's root. The answer arrives in a callback, so what it needs is
// captured here.
void StyleEditorComponent::showChordMenu()
{
    auto* arranger = Highlander<Arranger>::instance();
    auto const style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle : nullptr;
    if (style == nullptr)
        return;
    // The page's own chord is passed to the menu when one is set; a default Chord counts as none.
    Chord const* own = m_pActive != nullptr && m_pActive->m_playChord.isChord() ? &m_pActive->m_playChord : nullptr;
    auto const menu =
        SelectChordComponent::getChordsMenu_S("Root Chord (" + style->m_chord.toUnicodeString() + ")", own, nullptr);
    // Turns null if the page is deleted while the menu is open.
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    // A result of 0 means the menu was dismissed and changes nothing. A result of -1 clears the
    // own chord, so setPlayChord falls back to the style's.
    auto done = [page, style](int result) {
        if (page == nullptr || result == 0)
            return;
        Chord chord = style->m_chord;
        SelectChordComponent::getChordByResultId(result, chord);
        if (result == -1)
            page->setPlayChord(nullptr);
        else
            page->setPlayChord(&chord);
    };
    auto* button = toolbarItem(CHORD_ITEM);
    ViewServices::of(this).showMenu(
        *menu, button != nullptr ? juce::PopupMenu::Options().withTargetComponent(button) : juce::PopupMenu::Options(),
        [menu, done](int result) { done(result); });
}

// Null means no chord of its own: the active document stores a default Chord while the arranger
// gets the style's chord.
void StyleEditorComponent::setPlayChord(Chord const* chord)
{
    auto* arranger = Highlander<Arranger>::instance();
    auto const style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle : nullptr;
    if (m_pActive != nullptr)
        m_pActive->m_playChord = chord != nullptr ? *chord : Chord();
    // Must follow the assignment above, because it copies the chord from the active document.
    publishPlayChord();
    if (arranger != nullptr)
        arranger->setChord(chord != nullptr ? *chord : (style != nullptr ? style->m_chord : Chord()));
    m_pInfo->repaint();
}

// Copies the chord first and then takes the lock, which is thus held for the one assignment. A
// reader of m_playChordNow on another thread needs the same lock to avoid a half-written chord.
void StyleEditorComponent::publishPlayChord()
{
    Chord const chord = m_pActive != nullptr ? m_pActive->m_playChord : Chord();
    juce::SpinLock::ScopedLockType lock(m_playChordLock);
    m_playChordNow = chord;
}

void StyleEditorComponent::openDefinition()
{
    if (m_spEdited == nullptr)
        return;
    auto* dialog = new StyleDefinitionComponent(m_spEdited.get(), m_editType);
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    // The dialog edits the style in place: it stays alive until the dialog has closed.
    auto done = [page, style = m_spEdited](int result) {
        // If the page has moved on to another style meanwhile, the result is not applied to it.
        if (result == 1 && page != nullptr && page->m_spEdited == style)
            page->onPerform(style.get());
    };
    ViewServices::of(this).showDialog(dialog, std::move(done), false);
}

void StyleEditorComponent::sliderDragStarted(juce::Slider* slider)
{
    if (slider == nullptr || slider->getName() != TEMPO_SLIDER)
        return;
    // The values passed while dragging are not written; the end of the drag writes the last.
    slider->getProperties().set(SliderListenerEx::DRAGGING, true);
    // The lock holds the tempo while dragging; the end of the drag releases it, on every road.
    if (auto* arranger = Highlander<Arranger>::instance())
    {
        // Records that this drag took the lock, so an early exit in sliderValueFinalChanged knows
        // whether it has one to give back.
        m_dragLockedTempo = true;
        arranger->setTempoLocked(1);
    }
}

// Writes the tempo into the event now in effect, or into a new one at the start of the style, then
// hands it to the arranger.
void StyleEditorComponent::sliderValueFinalChanged(juce::Slider* slider)
{
    if (slider == nullptr || slider->getName() != TEMPO_SLIDER)
        return;
    auto* arranger = Highlander<Arranger>::instance();
    auto const style = arranger != nullptr && arranger->preset() != nullptr ? arranger->preset()->m_pStyle : nullptr;
    // With no style or engine there is nothing to write to. The exchange clears the flag and
    // releases the lock if a drag had taken it.
    if (style == nullptr || arranger->m_pEngine == nullptr)
    {
        if (arranger != nullptr && std::exchange(m_dragLockedTempo, false))
            arranger->setTempoLocked(0);
        return;
    }
    // The normal path releases the lock at its end in any case, so the flag is just cleared.
    m_dragLockedTempo = false;
    Arranger::AutoInstructionsReset instructionsReset;
    // Taken before the events change, so that undo returns to the old tempo.
    if (auto* history = UndoStyle::instance())
        history->snapshot();
    int const bpm = (int) slider->getValue();
    // The meta event holds microseconds per quarter note: 120 gives 500000, and 130 gives 461538
    // after truncation.
    auto const message = juce::MidiMessage::tempoMetaEvent((int) (60000000.0 / bpm));
    auto& iterator = arranger->m_pEngine->m_cursor.m_instructions;
    kormi::midi::EventHolder* tempo = nullptr;
    {
        AudioSource::AudioBlock::Lock lock(true);
        // The holder in effect, found among the style's own (the iterator only reads it).
        for (auto* holder : style->m_instructions)
            if (holder == iterator.m_pTempo)
                tempo = holder;
        // The cursor's tempo event does not belong to this style, or there is none, so the style
        // gets one of its own at time 0.
        if (tempo == nullptr)
        {
            auto atStart = message;
            atStart.setTimeStamp(0.0);
            tempo = style->m_events.addEvent(atStart);
            if (kormi::midi::Instructions::handles(tempo))
                style->m_instructions.insert(tempo);
            // The cursor now names the new event as the one in effect, which is what the search
            // above compares with.
            iterator.m_pTempo = tempo;
        }
        // Replacing the message also replaces its timestamp, so the position is saved and put
        // back. Without this an event at tick 1920 would jump to 0.
        double const tick = tempo->tick();
        tempo->m_message = message;
        tempo->m_message.setTimeStamp(tick);
    }
    if (auto* tip = kormi::ui::TooltipWindow::instance())
    {
        tip->m_holdMs = TEMPO_TIP_MS;
        tip->displayTip(juce::Desktop::getMousePosition().translated(TEMPO_TIP_OFFSET, TEMPO_TIP_OFFSET),
                        "Applying tempo " + juce::String(bpm) + " at timestamp "
                            + juce::String((int64_t) tempo->tick()));
    }
    // The new tempo is set before the lock goes.
    arranger->setTempo(bpm, false);
    arranger->setTempoLocked(0);
}

// The button is touched on the message thread. The value is captured by copy, as the caller's
// variable may be gone by the time the lambda runs.
void StyleEditorComponent::onMetronomeChanged(bool const& on)
{
    juce::Component::SafePointer<StyleEditorComponent> page(this);
    juce::MessageManager::callAsync([page, on] {
        if (page == nullptr)
            return;
        if (auto* metronome = dynamic_cast<juce::Button*>(page->toolbarItem(METRONOME_ITEM)))
            metronome->setToggleState(on, juce::dontSendNotification);
    });
}
} // namespace vantelo::ui
