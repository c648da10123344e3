/*
 * Builds the arranger page's toolbar and links its items with the arranger in both directions.
 * Clicks are told apart by component name and go to CommandTarget, the settings or the style menu,
 * while a choice in the combo goes to the arranger as a key note. Reports from the arranger come
 * back through the relay or a posted task and change the combo without a notification, so they do
 * not loop. Menu actions hold the style weakly and look it up again when chosen, since the
 * arranger may have moved on by then.
 */
#include "vantelo/ui/arranger/ArrangerToolbar.h"
#include "vantelo/ui/main/ViewServices.h"

#include "kormi/Highlander.h"
#include "kormi/ui/ChordLookAndFeel.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerPads.h"
#include "vantelo/music/Chord.h"
#include "vantelo/music/Scale.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/main/ToolbarPlayer.h"

namespace vantelo::ui
{
namespace
{
namespace arranger_toolbar
{
constexpr int SAVE_ICON = 23;
constexpr int STYLE_ICON = 4;
constexpr int SWAP_ICON = 69;
constexpr int ICON_INSET = 9;
constexpr int STYLE_INSET = 7;
constexpr int GAP_WIDTH = 16;
constexpr int KEY_SLOT_WIDTH = 150;
constexpr int KEY_COMBO_WIDTH = 100;
// The label gets what the combo leaves of the slot: 150 - 100 = 50.
constexpr int KEY_LABEL_WIDTH = KEY_SLOT_WIDTH - KEY_COMBO_WIDTH;
constexpr int KEY_INSET = 9;
constexpr int KEYS = 12;

/** The key's name: the major chord on it in the chord-symbol font. */
juce::String keyName(int k)
{
    // k counts semitones up from LOWEST_KEY: k = 3 gives note 24, the C that C_ID selects.
    return Chord(Note(ArrangerToolbar::LOWEST_KEY + k), Scale::find(juce::String())).toUnicodeString();
}

// Null without an arranger or without a preset. The pointer is not owned, so each action fetches
// it afresh instead of keeping it.
IArranger::Preset* running()
{
    auto* a = Highlander<Arranger>::instance();
    return a != nullptr ? a->preset() : nullptr;
}

void rewritePads(Style const& style)
{
    CommandTarget::writeStyleChunk(style, false);
}
} // namespace arranger_toolbar
} // namespace

// The inverse of keyNoteOf as long as pitchClass() counts from A: C, three semitones up, gives 4
// plain, 104 for Up and 204 for Down. The octave is lost.
int ArrangerToolbar::idOf(CTAKeyNote const& key)
{
    auto const k = key.pitchClass();
    if (key.m_direction == CTAKeyNote::Up)
        return k + UP_FIRST;
    if (key.m_direction == CTAKeyNote::Down)
        return k + DOWN_FIRST;
    return k + 1;
}

// Ids 4, 104 and 204 all lead to note 24: 21 + 4 - 1, 21 + 104 - 101 and 21 + 204 - 201. Id 0, an
// empty selection, has no key and must be kept out by the caller.
CTAKeyNote ArrangerToolbar::keyNoteOf(int id)
{
    if (id < UP_FIRST)
        return { Note(LOWEST_KEY + id - 1), CTAKeyNote::Near };
    if (id < DOWN_FIRST)
        return { Note(LOWEST_KEY + id - UP_FIRST), CTAKeyNote::Up };
    return { Note(LOWEST_KEY + id - DOWN_FIRST), CTAKeyNote::Down };
}

ArrangerToolbar::ArrangerToolbar()
    : m_pToolbar(std::make_unique<kormi::ui::Toolbar>()), m_spSelf(std::make_shared<ArrangerToolbar*>(this))
{
    using namespace arranger_toolbar;
    // The id is read when the action runs, so several reports before one tick show just the
    // newest.
    m_relay.setAction(0, [this] { select(m_keyReported.load()); });
    auto& bar = *m_pToolbar;
    bar.addSVGButton(this, SAVE, SAVE_PRESET_TIP, SAVE_ICON, ICON_INSET);
    bar.addSVGButton(this, STYLE, "Style", STYLE_ICON, STYLE_INSET);
    bar.add(nullptr, GAP_WIDTH);
    bar.addSVGButton(this, SWAP, "Swap controller/mixer positioning", SWAP_ICON, ICON_INSET);

    auto* combo = new kormi::ui::Toolbar::Combo(KEY_NOTE_COMBO, KEY_LABEL_WIDTH, KEY_COMBO_WIDTH, this);
    // Both names are needed: item() finds the toolbar entry by the outer one, and comboBoxChanged
    // recognises the box by the inner one.
    combo->setName(KEY_NOTE_COMBO);
    combo->m_combo.setName(KEY_NOTE_COMBO);
    combo->m_label.setText("Key:", juce::dontSendNotification);
    combo->m_combo.setLookAndFeel(&kormi::ui::ChordLookAndFeel::get());
    auto& box = combo->m_combo;
    // Each block's ids are first + k, matching idOf: C with "[+]" is 101 + 3 = 104. The gaps
    // between the blocks let keyNoteOf tell the direction from the id alone.
    for (auto first : { 1, UP_FIRST, DOWN_FIRST })
    {
        if (first != 1)
            box.addSeparator();
        auto const suffix = first == UP_FIRST ? "[+]" : first == DOWN_FIRST ? "[-]" : "";
        for (int k = 0; k < KEYS; ++k)
            box.addItem(keyName(k) + suffix, first + k);
    }
    box.setSelectedId(C_ID, juce::dontSendNotification);
    bar.add(combo, KEY_SLOT_WIDTH, KEY_INSET);
    bar.add(new ToolbarPlayer(0));
}

ArrangerToolbar::~ArrangerToolbar()
{
    // Goes first, so that a posted task still waiting finds no toolbar. The look-and-feel must be
    // detached before m_pToolbar is reset, because keyNoteBox() searches that toolbar for the box.
    m_spSelf.reset();
    if (auto* box = keyNoteBox())
        box->setLookAndFeel(nullptr);
    m_pToolbar.reset();
}

juce::Component* ArrangerToolbar::item(juce::String const& name) const
{
    if (m_pToolbar == nullptr)
        return nullptr;
    for (auto* child : m_pToolbar->getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

juce::ComboBox* ArrangerToolbar::keyNoteBox() const
{
    // The cast turns both a missing item and one of another type into null.
    auto* combo = dynamic_cast<kormi::ui::Toolbar::Combo*>(item(KEY_NOTE_COMBO));
    return combo != nullptr ? &combo->m_combo : nullptr;
}

void ArrangerToolbar::runOnMessageThread(std::function<void(ArrangerToolbar&)> task)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        task(*this);
        return;
    }
    ++m_posted;
    // The task holds just a weak link to the toolbar. The lock is taken on the message thread,
    // where the toolbar is also destroyed, so it cannot disappear while the task runs.
    std::weak_ptr<ArrangerToolbar*> self = m_spSelf;
    juce::MessageManager::callAsync([self, task = std::move(task)] {
        if (auto const alive = self.lock())
            task(**alive);
    });
}

void ArrangerToolbar::select(int id)
{
    // Without a notification comboBoxChanged is not called, so showing a reported key does not set
    // it on the arranger again.
    if (auto* box = keyNoteBox(); box != nullptr && box->getSelectedId() != id)
        box->setSelectedId(id, juce::dontSendNotification);
    m_shownId = id;
}

void ArrangerToolbar::comboBoxChanged(juce::ComboBox* box)
{
    if (box == nullptr || box->getName() != KEY_NOTE_COMBO)
        return;
    auto const id = box->getSelectedId();
    m_shownId = id;
    // Id 0 is JUCE's "nothing selected" and is not sent. If the arranger reports the new key back,
    // select finds its id already shown and leaves the box alone.
    if (auto* a = Highlander<Arranger>::instance(); a != nullptr && id != 0)
        a->setKeyNote(keyNoteOf(id));
}

void ArrangerToolbar::onKeyNoteChanged(CTAKeyNote const& key)
{
    // Marked even when shown already: an older report waiting must not follow it.
    m_keyReported = idOf(key);
    // Must follow the store: the relay's action reads m_keyReported, and marked first it could
    // show the previous key.
    m_relay.report(0);
}

void ArrangerToolbar::onPresetChanged(IArranger::Preset const* preset)
{
    runOnMessageThread([preset](ArrangerToolbar& toolbar) {
        // A preset replaced before this ran is not read: the arranger keeps only the current one.
        auto const* current = arranger_toolbar::running();
        // The reported pointer is just compared until it proves to be the running preset; null or
        // a replaced preset gives the plain tooltip and leaves the combo as it is.
        auto const* shown = preset != nullptr && preset == current ? preset : nullptr;
        juce::String tip = SAVE_PRESET_TIP;
        // A preset loaded from a style memory has a file name composed for it and a number from 1
        // up, so it keeps the general tip instead of naming that file.
        if (shown != nullptr && shown->m_pFile != nullptr && *shown->m_pFile != juce::File()
            && shown->m_stylePresetNumber == 0)
            tip = "Save " + shown->m_pFile->getFileName();
        if (auto* save = dynamic_cast<juce::Button*>(toolbar.item(SAVE)))
            save->setTooltip(tip);
        if (shown != nullptr)
            toolbar.onKeyNoteChanged(shown->m_keyNote);
    });
}

void ArrangerToolbar::buttonClicked(juce::Button* button)
{
    if (button == nullptr)
        return;
    auto const name = button->getName();
    if (name == SAVE)
        CommandTarget::savePreset(false, ViewServices::of(button));
    else if (name == STYLE)
        ViewServices::of(button).showMenu(styleMenu(), juce::PopupMenu::Options().withMousePosition());
    else if (name == SWAP)
    {
        if (auto* manager = Highlander<Settings::Manager>::instance())
            manager->setValue(Settings::Id::arranger_controller_mixer_swap,
                              Settings::getBool(Settings::Id::arranger_controller_mixer_swap) ? 0 : 1);
    }
}

// The result nests as version, pads and mixer, with the mixer's own "pads" holding master and
// sources. Without pads, "pads" is void, master is left out and sources is empty. The raw
// DynamicObjects are reference counted and belong to the vars that wrap them.
juce::var ArrangerToolbar::padsValue(IArranger::Preset const& preset)
{
    auto* value = new juce::DynamicObject();
    value->setProperty("version", 2);
    auto const& pads = preset.m_pPads;
    value->setProperty("pads", pads != nullptr ? pads->toVar() : juce::var());
    auto* padsMixer = new juce::DynamicObject();
    juce::Array<juce::var> sources;
    if (pads != nullptr)
    {
        padsMixer->setProperty("master", juce::var(pads->toObject(true).get()));
        // A null pad still adds a void entry, so an entry's position in sources stays the pad's
        // index.
        for (auto* pad : pads->m_pads)
            sources.add(pad != nullptr ? juce::var(pad->toObject(true).get()) : juce::var());
    }
    padsMixer->setProperty("sources", sources);
    auto* mixer = new juce::DynamicObject();
    mixer->setProperty("pads", juce::var(padsMixer));
    value->setProperty("mixer", juce::var(mixer));
    return juce::var(value);
}

juce::PopupMenu ArrangerToolbar::styleMenu()
{
    auto* a = Highlander<Arranger>::instance();
    auto* preset = arranger_toolbar::running();
    auto const style = preset != nullptr ? preset->m_pStyle : nullptr;
    std::weak_ptr<Style> asked = style;

    juce::PopupMenu menu;
    // A missing arranger counts as stopped, so "New..." stays available then.
    auto const stopped = a == nullptr || !a->isPlaying(true);
    menu.addItem("New...", stopped, false, [] {
        CommandTarget::createStyle(juce::File(Settings::getString(Settings::Id::styles_directory)), Resource::Style);
    });
    menu.addItem("Save", style != nullptr, false, [asked] {
        if (auto const s = asked.lock())
            CommandTarget::saveStyle(s, nullptr, {});
    });

    juce::PopupMenu presets;
    juce::PopupMenu pads;
    if (style != nullptr)
    {
        for (int i = 0; i < static_cast<int>(style->m_presets.size()) && i < Style::NUM_PRESETS; ++i)
        {
            // A slot that refers to a file is listed but disabled, so this menu cannot overwrite
            // the reference with a preset.
            auto const& slot = style->m_presets[static_cast<size_t>(i)];
            auto text = IArranger::Preset::name(slot, juce::String(i + 1));
            auto const referenced = IArranger::Preset::memory(slot, nullptr, nullptr);
            if (referenced)
                text += " (Referenced)";
            presets.addItem(text, !referenced, false, [i] { CommandTarget::saveStylePreset(i); });
        }

        auto const hasPads = !style->m_pads.isVoid();
        // Each action works on the style the menu was opened for, and only while it is the arranger's.
        auto const onStyle = [asked](std::function<void(Style&, IArranger::Preset&)> fn) {
            // Captured by copy, because the action runs after styleMenu has returned and its
            // locals are gone.
            return [asked, fn] {
                auto const s = asked.lock();
                auto* p = arranger_toolbar::running();
                if (s != nullptr && p != nullptr && p->m_pStyle == s)
                    fn(*s, *p);
            };
        };
        pads.addItem("Attach", true, false, onStyle([](Style& s, IArranger::Preset& p) {
                         s.m_pads = padsValue(p);
                         arranger_toolbar::rewritePads(s);
                     }));
        // Empties just the style's stored pads; the running preset's pads stay as they are, unlike
        // with "Clear".
        pads.addItem("Detach", hasPads, false, onStyle([](Style& s, IArranger::Preset&) {
                         s.m_pads = juce::var();
                         arranger_toolbar::rewritePads(s);
                     }));
        pads.addItem("Clear", hasPads, false, onStyle([](Style& s, IArranger::Preset& p) {
                         if (p.m_pPads != nullptr)
                             for (auto* pad : p.m_pPads->m_pads)
                                 if (pad != nullptr)
                                 {
                                     // Each pad is emptied before its notification, so whoever is
                                     // told finds it already unassigned.
                                     pad->deassign();
                                     p.m_pPads->notifyDeassigned(pad);
                                 }
                         s.m_pads = juce::var();
                         arranger_toolbar::rewritePads(s);
                     }));
    }
    // Without a style both submenus are empty, and JUCE shows such entries disabled.
    menu.addSubMenu("Presets", presets);
    menu.addSubMenu("Pads", pads);
    return menu;
}
} // namespace vantelo::ui
