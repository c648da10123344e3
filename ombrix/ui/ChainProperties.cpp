/*
 * Runs the panel that shows and edits one chain: its name button, delay slider, trigger and
 * retrigger selectors, exclusive group menu and the link that adds processors. update() copies a
 * Hierarchy into m_hierarchy and refreshes the controls from it; edits go the other way, from the
 * slider or a menu action into the instrument. Menus are built from the state at that moment but
 * their actions run later, so these capture copies or SafePointers and test them again. The note
 * selection is not kept here: it is read from the editor's sampling view whenever it is needed.
 */
#include "ombrix/ui/LayerProperties.h"

#include "ombrix/Chain.h"
#include "ombrix/Clipboard.h"
#include "ombrix/EntityDefaults.h"
#include "ombrix/Instrument.h"
#include "ombrix/Synth.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/Pitch.h"
#include "ombrix/processor/Portamento.h"
#include "ombrix/processor/Scale.h"
#include "ombrix/processor/StateVariable.h"
#include "ombrix/ui/EditorFactory.h"
#include "ombrix/ui/PluginEditor.h"
#include "ombrix/ui/skin.h"

#include "kormi/ui/TooltipWindow.h"

#include <algorithm>

namespace ombrix::ui
{
namespace
{
using layer_panels::hz;

bool isDrums(Hierarchy const& h)
{
    return h.instrument != nullptr && (h.instrument->kindFlags & Instrument::percussion) != 0;
}

// A null chain counts as zero. processorMenu() compares the count with the limit it sets for a
// class.
int processorsOfClass(Chain const* chain, int cls)
{
    int n = 0;
    for (int i = 0; chain != nullptr && i < chain->numProcessors(); ++i)
        n += chain->processor(i)->getClass() == cls ? 1 : 0;
    return n;
}

// Sharps rather than flats, with middle C (note 60) in octave 3, so note 36 reads "C1" and note 42
// "F#1".
juce::String pitchName(int note)
{
    return juce::MidiMessage::getMidiNoteName(note, true, true, 3);
}

/** Holds back an instrument's listener calls while it lives (also through an exception). */
class HeldListeners
{
public:
    // The earlier flag is remembered rather than taken to be false, so holds can nest: when an
    // inner one ends, the outer one stays in force.
    explicit HeldListeners(Instrument& instrument) : m_instrument(instrument), m_was(instrument.listenersHeld)
    {
        m_instrument.listenersHeld = true;
    }
    ~HeldListeners() { m_instrument.listenersHeld = m_was; }

private:
    Instrument& m_instrument;
    bool const m_was;
    JUCE_DECLARE_NON_COPYABLE(HeldListeners)
};

} // namespace

LayersComponent::ChainProperties::ChainProperties(IParent* parent)
    : m_pParent(parent), m_chainButton("Chain", 48, juce::Colour(0xFFDEAF0C)),
      m_groupsButton("E. Groups", 49, juce::Colour(0xFF5E9596)),
      m_delay(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
    m_hierarchy.slot = -1;
    m_chainButton.m_iconMargin = hz(4);
    m_chainButton.addListener(this);
    m_groupsButton.setButtonText("Exclusive Groups");
    m_groupsButton.m_iconMargin = hz(3);
    m_groupsButton.addListener(this);

    m_delay.setScrollWheelEnabled(false);
    m_delay.m_pTooltipWindow = kormi::ui::TooltipWindow::instance();
    // Runs for a drag and also for the value that update() sets, so delayChanged() has to tell a
    // real change from a mere refresh.
    m_delay.onValueChange = [this] { delayChanged(); };
    // The delay is looked up on each call because update() can switch to another chain while the
    // slider lives on. Without a delay the plain number is shown.
    m_delay.textFromValueFunction = [this](double v) {
        auto* delay = m_hierarchy.postChain != nullptr ? m_hierarchy.postChain->delay() : nullptr;
        return delay != nullptr ? delay->floatParameterToString(Entity::Parameter<float>::ShortTime,
                                                                Processor::Delay::Time, (float) v, true)
                                : juce::String(v);
    };

    auto parent_ = [this]() -> juce::Component* {
        return m_pParent != nullptr ? m_pParent->getPluginEditor() : nullptr;
    };
    m_trigger.m_fontHeight = 13.0f;
    // The menu is built anew on each call, so its ticks follow the chain shown at that time.
    m_trigger.m_menuProvider = [this] { return std::make_shared<juce::PopupMenu>(triggerMenu()); };
    m_trigger.m_parentProvider = parent_;
    // Nothing to do with the result: the menu items carry their own actions.
    m_trigger.m_onResult = [](int) {};
    m_retrigger.m_fontHeight = 13.0f;
    m_retrigger.m_menuProvider = [this] { return std::make_shared<juce::PopupMenu>(retriggerMenu()); };
    m_retrigger.m_parentProvider = parent_;
    m_retrigger.m_onResult = [](int) {};

    m_newProcessor.m_justification = juce::Justification::right;
    m_newProcessor.addListener(this);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &m_chainButton, &m_delayLabel, &m_delay, &m_trigger, &m_retrigger, &m_groupsButton, &m_newProcessor })
        addAndMakeVisible(c);
    update(m_hierarchy);
}

LayersComponent::ChainProperties::~ChainProperties()
{
    m_chainButton.removeListener(this);
    m_groupsButton.removeListener(this);
    m_newProcessor.removeListener(this);
}

// Gives the name button its text: the layer's position for a melodic instrument, the selected
// notes for drums. Without an editor the layer comes from m_hierarchy, while drums get an empty
// text since the selection lives in the editor.
juce::String LayersComponent::ChainProperties::chainText() const
{
    auto* editor = m_pParent != nullptr ? m_pParent->getPluginEditor() : nullptr;
    if (!isDrums(m_hierarchy))
    {
        auto const* layer = editor != nullptr ? editor->m_instrumentView.selectedLayer() : m_hierarchy.layer;
        auto const& layers = m_hierarchy.instrument->layers;
        auto const it = std::find_if(layers.begin(), layers.end(), [layer](auto const& l) { return l.get() == layer; });
        // Counted from one: the layer at index 2 reads "L3".
        return "L" + juce::String((int) (it - layers.begin()) + 1);
    }
    if (editor == nullptr)
        return {};
    // Collected in ascending order, so the front is the lowest selected note and the back the
    // highest.
    std::vector<int> notes;
    for (int n = 0; n < 128; ++n)
        if (editor->m_samplingView.m_selectedNotes.test((size_t) n))
            notes.push_back(n);
    if (notes.empty())
        return {};
    if (notes.size() <= 3)
    {
        juce::StringArray names;
        for (int n : notes)
            names.add(pitchName(n));
        return names.joinIntoString(", ");
    }
    // Four notes or more are shortened to the first two and the last: 36, 38, 40 and 42 read "C1,
    // D1...F#1".
    return pitchName(notes[0]) + ", " + pitchName(notes[1]) + "..." + pitchName(notes.back());
}

// Makes h the chain that the panel shows and edits. The menu actions call it too, after a change,
// to bring the texts up to date.
void LayersComponent::ChainProperties::update(Hierarchy const& h)
{
    // Stored before the chain is tested, so that a null chain also replaces the old one:
    // buttonClicked() and the menu builders then do nothing instead of acting on a chain no longer
    // shown. The controls keep their last texts in that case.
    m_hierarchy = h;
    if (h.chain == nullptr)
        return;
    auto* delay = h.postChain != nullptr ? h.postChain->delay() : nullptr;
    auto* time = delay != nullptr ? delay->floatParameter(Processor::Delay::Time) : nullptr;
    // The range is taken once, from the first delay time parameter met, and kept for the chains
    // shown later. It has to be in place before setValue() below, which fits the value to the
    // slider's range.
    if (!m_delayRangeSet && time != nullptr)
    {
        juce::NormalisableRange<double> range((double) time->minimum, (double) time->maximum, (double) time->step);
        if (time->skew.has_value())
            range.skew = (double) *time->skew;
        m_delay.setNormalisableRange(range);
        m_delayRangeSet = true;
    }
    m_chainButton.setButtonText(chainText());
    // Asynchronous, so delayChanged() runs after this method has returned and finds m_hierarchy
    // already set to the new chain.
    if (time != nullptr)
        m_delay.setValue(time->value, juce::sendNotificationAsync);

    // Bit 1 is tested before bit 2, and bit 16 matters only together with bit 1: 1 reads "Note
    // On", 17 (16 + 1) "One Shot", 2 "Note Off". Other values without these two bits leave the
    // text empty.
    int const trigger = h.chain->intValue(Chain::Trigger);
    juce::String triggerText;
    if ((trigger & 1) != 0)
        triggerText = (trigger & 16) != 0 ? "One Shot" : "Note On";
    else if ((trigger & 2) != 0)
        triggerText = "Note Off";
    m_trigger.setText("T: " + triggerText, false);

    static char const* const retriggerNames[] { "Nothing", "Note Off", "Note Kill" };
    int const retrigger = h.chain->intValue(Chain::Retrigger);
    // The range test guards the array index; a value outside 0 to 2 shows an empty name.
    m_retrigger.setText("R: " + juce::String(retrigger >= 0 && retrigger <= 2 ? retriggerNames[retrigger] : ""), false);

    // Visibility first, then resized(): the layout gives the groups button a row only while it is
    // visible, and the link below moves up or down with it.
    m_groupsButton.setVisible(isDrums(h));
    resized();
}

void LayersComponent::ChainProperties::delayChanged()
{
    auto* delay = m_hierarchy.postChain != nullptr ? m_hierarchy.postChain->delay() : nullptr;
    auto* time = delay != nullptr ? delay->floatParameter(Processor::Delay::Time) : nullptr;
    if (time == nullptr || m_hierarchy.instrument == nullptr)
        return;
    // Cast to float before the comparison, so that both sides have the parameter's own type.
    auto const v = (float) m_delay.getValue();
    // Compared first: showing another note's chain sets the same value again, and must
    // not silence a block for it.
    if (time->value == v)
        return;
    // Held until the method returns, so the write and its announcement both happen under the
    // instrument's lock.
    Instrument::Lock lock(m_hierarchy.instrument.get());
    time->value = v;
    delay->announce(time);
}

// Returns at once, before a choice is made. Whatever an item's action needs must therefore be
// captured by value, or through a SafePointer, when the menu is built.
void LayersComponent::ChainProperties::showMenu(juce::PopupMenu menu)
{
    auto* editor = m_pParent != nullptr ? m_pParent->getPluginEditor() : nullptr;
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withStandardItemHeight(hz(layer_panels::MENU_ITEM_HEIGHT))
                           .withParentComponent(editor));
}

void LayersComponent::ChainProperties::buttonClicked(juce::Button* button)
{
    if (m_hierarchy.chain == nullptr)
        return;
    if (button == &m_chainButton)
        showMenu(chainMenu());
    else if (button == &m_groupsButton)
        showMenu(groupsMenu());
    else if (button == &m_newProcessor)
        showMenu(processorMenu());
}

// Empty without an editor, in which case the retrigger action changes no chain.
std::vector<Chain*> LayersComponent::ChainProperties::selectedChains() const
{
    std::vector<Chain*> chains;
    if (auto* editor = m_pParent != nullptr ? m_pParent->getPluginEditor() : nullptr)
        editor->getSelectedChains(chains);
    return chains;
}

// Offers the three trigger modes and applies the chosen one through the instrument to the selected
// chains.
juce::PopupMenu LayersComponent::ChainProperties::triggerMenu()
{
    juce::PopupMenu menu;
    if (m_hierarchy.chain == nullptr)
        return menu;
    int const trigger = m_hierarchy.chain->intValue(Chain::Trigger);
    juce::Component::SafePointer<ChainProperties> self(this);
    struct Choice
    {
        char const* text;
        unsigned value;
    };
    for (auto const& c : { Choice { "Note On", 1 }, Choice { "Note Off", 2 }, Choice { "One Shot", 17 } })
    {
        unsigned const value = c.value;
        // The tick needs the whole value to match, unlike the button's text, which tests single
        // bits. With 17 only "One Shot" is ticked, although bit 1 is set as well.
        menu.addItem(c.text, true, trigger == (int) value, [self, value] {
            if (self == nullptr || self->m_hierarchy.layer == nullptr)
                return;
            // A copy, so that setTrigger() and the refresh after it work on the same layer and
            // chain even if m_hierarchy changes in between.
            auto const h = self->m_hierarchy;
            h.instrument->setTrigger(h.layer, value, self->selectedChains());
            self->update(h);
            if (self->m_pParent != nullptr)
                self->m_pParent->repaintLayerButton();
        });
    }
    return menu;
}

juce::PopupMenu LayersComponent::ChainProperties::retriggerMenu()
{
    juce::PopupMenu menu;
    if (m_hierarchy.chain == nullptr)
        return menu;
    int const retrigger = m_hierarchy.chain->intValue(Chain::Retrigger);
    juce::Component::SafePointer<ChainProperties> self(this);
    static char const* const names[] { "Nothing", "Note Off", "Note Kill" };
    // The loop index is both the place in names and the value stored in the parameter, so the
    // order of the names must stay as it is in update().
    for (int r = 0; r < 3; ++r)
        menu.addItem(names[r], true, retrigger == r, [self, r] {
            if (self == nullptr)
                return;
            // Reads the selection when the item is chosen, and passes over chains that lack the
            // parameter. The refresh afterwards shows the value of the panel's own chain.
            for (auto* chain : self->selectedChains())
                if (auto* p = chain->intParameter(Chain::Retrigger))
                {
                    p->value = r;
                    chain->announce(p);
                }
            self->update(self->m_hierarchy);
        });
    return menu;
}

// Offers the processors that can be added to the chain. An item is greyed out once the chain holds
// its limit: two filters, one of the others. Portamento and Scale are also disabled for drums.
juce::PopupMenu LayersComponent::ChainProperties::processorMenu() const
{
    juce::PopupMenu menu;
    auto const h = m_hierarchy;
    if (h.chain == nullptr)
        return menu;
    bool const drums = isDrums(h);
    // make is called only when its item is chosen, so opening the menu creates no processor. The
    // defaults are applied before the processor is added, so the instrument receives it already
    // adapted.
    auto add = [&](char const* text, bool enabled, std::function<Processor*()> make) {
        menu.addItem(text, enabled, false, [h, make] {
            auto* p = make();
            if (auto const* defaults = Entity::Defaults::instance())
                defaults->adapt(p);
            h.instrument->addProcessor(h.chain, p);
        });
    };
    add("Amplifier", processorsOfClass(h.chain, Processor::AMPClass) == 0, [] { return new Processor::AMP(); });
    // Filters are counted by their class, whatever their concrete type: with one present a second
    // can be added, with two the item is disabled.
    add("Filter", processorsOfClass(h.chain, Processor::FilterClass) < 2,
        [] { return new Processor::Filter::StateVariable(); });
    add("Pitch", processorsOfClass(h.chain, Processor::PitchClass) == 0, [] { return new Processor::Pitch(); });
    add("Portamento", !drums && processorsOfClass(h.chain, Processor::PortamentoClass) == 0,
        [] { return new Processor::Portamento(); });
    add("Scale", !drums && processorsOfClass(h.chain, Processor::ScaleClass) == 0,
        [] { return new Processor::Scale(); });
    return menu;
}

// Copy and paste deal with one chain and are disabled when two or more notes are selected. Cloning
// needs at least two, and clearing works with any number.
juce::PopupMenu LayersComponent::ChainProperties::chainMenu() const
{
    juce::PopupMenu menu;
    auto const h = m_hierarchy;
    auto* editor = m_pParent != nullptr ? m_pParent->getPluginEditor() : nullptr;
    if (h.chain == nullptr || editor == nullptr)
        return menu;
    int const n = (int) editor->m_samplingView.m_selectedNotes.count();
    int const current = editor->m_samplingView.selectedNoteNumber();
    auto* clipboard = Clipboard::instance();
    menu.addItem("Copy", n < 2, false, [h] {
        if (auto* c = Clipboard::instance())
            c->copy(h);
    });
    // Paste gets its own copy of the hierarchy, with the slot set to the note current when the
    // menu is built.
    auto at = h;
    at.slot = current;
    menu.addItem(clipboard != nullptr ? clipboard->pasteText() : juce::String("Paste"),
                 n < 2 && clipboard != nullptr && clipboard->canPaste(h), false, [at] {
                     if (auto* c = Clipboard::instance())
                         c->paste(at);
                 });
    menu.addSeparator();

    juce::Component::SafePointer<PluginEditor> safeEditor(editor);
    // Evaluated when an action runs, so a selection changed while the menu is open counts. The
    // list is empty if the editor has gone.
    auto selectedNotes = [safeEditor] {
        std::vector<int> notes;
        for (int k = 0; safeEditor != nullptr && k < 128; ++k)
            if (safeEditor->m_samplingView.m_selectedNotes.test((size_t) k))
                notes.push_back(k);
        return notes;
    };
    if (isDrums(h))
        menu.addItem("Clone Processors & Fx of \"" + pitchName(current) + "\" to all selected notes", n >= 2, false,
                     [h, safeEditor, selectedNotes] {
                         if (safeEditor == nullptr || h.layer == nullptr)
                             return;
                         auto* src = safeEditor->getSelectedChain(false);
                         auto* srcInsert = safeEditor->getSelectedChain(true);
                         if (src == nullptr || srcInsert == nullptr)
                             return;
                         // Listener calls are held back for the whole loop, which can replace up
                         // to two chains per selected note, and the earlier state returns when the
                         // action ends.
                         HeldListeners held(*h.instrument);
                         for (int k : selectedNotes())
                         {
                             // Notes that already use the source chain are skipped: resetting one
                             // of them would replace the very chain that the remaining notes are
                             // still to be cloned from.
                             if (layer_panels::chainForNote(h.layer->chains, k) != src)
                                 h.instrument->resetChain(h.layer, Instrument::clone(src), k);
                             if (layer_panels::chainForNote(h.layer->inserts, k) != srcInsert)
                                 h.instrument->resetChain(h.layer, Instrument::clone(srcInsert), k);
                         }
                     });
    menu.addItem("Clear Processors & Fx", true, false, [h, safeEditor, selectedNotes] {
        if (safeEditor == nullptr || h.layer == nullptr)
            return;
        auto* src = safeEditor->getSelectedChain(false);
        auto* srcInsert = safeEditor->getSelectedChain(true);
        {
            // The inner block ends the hold before the two source chains are cleared below, so
            // those last calls run with the listener flag as it was before. That is why the loop
            // leaves src and srcInsert out.
            HeldListeners held(*h.instrument);
            for (int k : selectedNotes())
            {
                if (auto* c = layer_panels::chainForNote(h.layer->chains, k); c != nullptr && c != src)
                    h.instrument->clear(c);
                if (auto* c = layer_panels::chainForNote(h.layer->inserts, k); c != nullptr && c != srcInsert)
                    h.instrument->clear(c);
            }
        }
        if (src != nullptr)
            h.instrument->clear(src);
        if (srcInsert != nullptr)
            h.instrument->clear(srcInsert);
    });
    return menu;
}

// Asks for a name and then makes a group of the selected notes. The layer and the notes are read
// when the name is confirmed, not when the prompt opens.
void LayersComponent::ChainProperties::createGroupFromSelection()
{
    auto* editor = m_pParent != nullptr ? m_pParent->getPluginEditor() : nullptr;
    if (editor == nullptr)
        return;
    juce::Component::SafePointer<PluginEditor> safeEditor(editor);
    editor->m_overlay.show(
        new Foreground::TextInput(
            "My Exclusive Group",
            [safeEditor](juce::String const& name) {
                if (safeEditor == nullptr)
                    return;
                auto* layer = safeEditor->m_instrumentView.selectedLayer();
                auto const instrument = safeEditor->m_instrumentView.m_instrument;
                if (layer == nullptr || instrument == nullptr)
                    return;
                auto* group = new ExclusiveGroups::Group();
                group->name = name;
                for (int k = 0; k < 128; ++k)
                    if (safeEditor->m_samplingView.m_selectedNotes.test((size_t) k))
                        group->notes.push_back(k);
                auto const result = instrument->addExclusiveGroup(layer, group);
                if (result.failed())
                {
                    auto const text = result.getErrorMessage();
                    // Posted to the message loop, so the message is shown after the prompt's own
                    // callback has returned. The editor may be gone by then, hence the second
                    // test.
                    juce::MessageManager::callAsync([safeEditor, text] {
                        if (safeEditor != nullptr)
                            safeEditor->m_overlay.show(
                                new Foreground::Message(
                                    "Failed to Create Exclusive Group", text, juce::MessageBoxIconType::WarningIcon,
                                    Foreground::Message::OK | Foreground::Message::LOGS_LINK, 360, 200),
                                true, true, nullptr);
                    });
                }
            }),
        true, false, nullptr);
}

// Builds the menu that creates, removes and selects the exclusive groups of the selected layer.
// Each group there is gets one item in both submenus.
juce::PopupMenu LayersComponent::ChainProperties::groupsMenu()
{
    juce::PopupMenu menu;
    auto* editor = m_pParent != nullptr ? m_pParent->getPluginEditor() : nullptr;
    if (editor == nullptr)
        return menu;
    auto* layer = editor->m_instrumentView.selectedLayer();
    auto const instrument = editor->m_instrumentView.m_instrument;
    if (layer == nullptr || instrument == nullptr)
        return menu;
    int const n = (int) editor->m_samplingView.m_selectedNotes.count();
    juce::Component::SafePointer<ChainProperties> self(this);
    menu.addItem("Create Exclusive Group From Selection", n >= 2, false, [self] {
        if (self != nullptr)
            self->createGroupFromSelection();
    });

    juce::Component::SafePointer<PluginEditor> safeEditor(editor);
    // Looks for the layer by address alone, without dereferencing it, since it may have been
    // deleted while the menu was open. It must be called before layer is used; the group is then
    // looked up in the same way.
    auto layerLives = [instrument, layer] {
        return std::any_of(instrument->layers.begin(), instrument->layers.end(),
                           [layer](auto const& l) { return l.get() == layer; });
    };
    juce::PopupMenu remove, select;
    for (auto* group : layer->exclusiveGroups.groups)
    {
        remove.addItem(group->name, [instrument, layer, group, layerLives] {
            if (!layerLives() || !layer->exclusiveGroups.groups.contains(group))
                return;
            Instrument::Lock lock(instrument.get());
            auto& groups = layer->exclusiveGroups;
            // The note table is cleared before the group goes, because the loop reads group->notes
            // and no entry may go on pointing to a removed group. Only entries that name this
            // group are reset, so a note assigned to another group keeps it.
            for (int note : group->notes)
                if (note >= 0 && note < (int) groups.groupOfNote.size() && groups.groupOfNote[(size_t) note] == group)
                    groups.groupOfNote[(size_t) note] = nullptr;
            groups.groups.removeObject(group);
        });
        select.addItem(group->name, [safeEditor, layer, group, layerLives] {
            if (safeEditor == nullptr || !layerLives() || !layer->exclusiveGroups.groups.contains(group))
                return;
            auto& view = safeEditor->m_samplingView;
            // The group's notes replace the selection rather than add to it. The first note
            // becomes the current one, or 0 for a group with no notes.
            view.m_selectedNotes.reset();
            for (int note : group->notes)
                if (note >= 0 && note < 128)
                    view.m_selectedNotes.set((size_t) note);
            view.m_samplesMapEditor.m_currentNote = group->notes.empty() ? 0 : group->notes.front();
            view.m_keyboard.repaint();
        });
    }
    menu.addSubMenu("Remove", remove);
    menu.addSubMenu("Select", select);
    return menu;
}

void LayersComponent::ChainProperties::paint(juce::Graphics& g)
{
    if (m_pParent == nullptr || m_pParent->isTransparent())
        return;
    g.setColour(editorSkin().layer_properties_panel_background);
    g.fillRoundedRectangle(hz(3.0f), hz(3.0f), std::max((float) getWidth() - hz(6.0f), 0.0f), hz(200.0f), hz(5.0f));
}

// Stacks the controls from top to bottom; y is the next row and h the height left. If hz() changed
// nothing, a panel 200 wide would give x = 11 and w = 178, with rows at 7, 41, 59, 85 and 111,
// then the groups button at 137 and the link at 165, or the link at 137 without that button.
void LayersComponent::ChainProperties::resized()
{
    int const R = hz(22), G = hz(4), M = hz(7);
    int w = std::max(getWidth() - 2 * M, 0);
    w -= std::min(w, G);
    w -= std::min(w, G);
    int const x = M + G;
    int y = M, h = std::max(getHeight() - 2 * M, 0);
    // Steps by no more than the height left, so on a short panel y stops at the bottom margin and
    // h does not go below zero.
    auto advance = [&](int step) {
        int const d = std::min(h, step);
        y += d;
        h -= d;
    };
    m_chainButton.setBounds(x, M, w, hz(30));
    advance(G + hz(30));
    juce::Font const labelFont((float) hz(13), juce::Font::plain);
    if (m_delayLabel.getFont() != labelFont)
        m_delayLabel.setFont(labelFont);
    m_delayLabel.setBounds(x, y, w, R);
    // Less than the label's height R, so the slider moves up close under its caption.
    advance(hz(18));
    m_delay.setBounds(x, y, w, R);
    advance(G + R);
    m_trigger.setBounds(x, y, w, R);
    advance(G + R);
    m_retrigger.setBounds(x, y, w, R);
    advance(G + R);
    if (m_groupsButton.isVisible())
    {
        m_groupsButton.setBounds(x, y, w, hz(24));
        advance(hz(24) + G);
    }
    m_newProcessor.m_font = juce::Font((float) hz(13), juce::Font::underlined);
    m_newProcessor.setBounds(x, y, w, R);
}
} // namespace ombrix::ui
