/*
 * Starts, stops, loads, edits and clears one pad of the running preset from a button. The button
 * holds no pad pointer: pad() looks it up again through the running preset and the button's
 * number, so a change of preset needs no update here, and callers cope with null. Presses go from
 * clicked() to doubleClickCallback() and on to selectPad(), while menu actions and dropped files
 * act on the pad or its owner directly. The console's counter drives the lamp while the arranger
 * plays.
 */
#include "vantelo/ui/arranger/PadButton.h"

#include "kormi/ui/uidef.h"
#include "kormi/IShowProgressAsync.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/main/MainComponent.h"
#include "vantelo/ui/style/StyleEditorComponent.h"

#include <algorithm>

namespace vantelo::ui
{
namespace
{
namespace pad_button
{
constexpr int MENU_EDIT = 1;
constexpr int MENU_CLEAR = 2;

ArrangerPads* runningPads()
{
    auto* p = ArrangerComponent::runningPreset();
    return p != nullptr ? p->m_pPads.get() : nullptr;
}

bool arrangerPlays()
{
    auto* a = Highlander<Arranger>::instance();
    return a != nullptr && a->isPlaying(false);
}

void selectPad(int n, bool syncro)
{
    if (auto* selection = MidiController::Functional::ISelection::instance())
        selection->selectPad(n, syncro);
}

// Null for an audio or empty pad and for a MIDI pad without a preset, so the menu uses it both to
// decide on "Edit" and to check again when the entry runs.
std::shared_ptr<Style> styleOf(ArrangerPad const& pad)
{
    if (pad.m_type.load() != ArrangerPad::MIDI || pad.m_spPreset == nullptr)
        return nullptr;
    return pad.m_spPreset->m_pStyle;
}
} // namespace pad_button
} // namespace

PadButton::PadButton(int n) : Memory(static_cast<size_t>(n), false)
{
    m_deferred = true;
    setText(juce::String(n + 1));
    m_fillColour = kormi::ui::Constants::Color::BACKGROUND_TAB;
    m_gradientFactor = 0.5f;
    // The list holds bare pointers, so the destructor must take out what is added here.
    if (auto* console = Highlander<ArrangerComponent::Console>::instance())
        console->counter().m_listeners.push_back(this);
}

PadButton::~PadButton()
{
    // The counter keeps its listeners for good: a button going before it leaves.
    if (auto* console = Highlander<ArrangerComponent::Console>::instance())
    {
        auto& listeners = console->counter().m_listeners;
        listeners.erase(std::remove(listeners.begin(), listeners.end(), this), listeners.end());
    }
}

ArrangerPad* PadButton::pad() const
{
    auto* pads = pad_button::runningPads();
    return pads != nullptr ? pads->pad(number()) : nullptr;
}

void PadButton::clicked(juce::ModifierKeys const& modifiers)
{
    if (modifiers.isRightButtonDown())
    {
        menu().showMenuAsync(juce::PopupMenu::Options());
        return;
    }
    if (!modifiers.isLeftButtonDown())
        return;
    // With Command the pad is selected at once, without the double-click count; a plain click goes
    // on to the press counting below.
    if (modifiers.isCommandDown())
        pad_button::selectPad(number(), true);
    else
        doubleClickCallback();
}

void PadButton::doubleClickCallback()
{
    if (Settings::getBool(Settings::Id::pads_double_click) && !pad_button::arrangerPlays())
    {
        // query() counts the press: 2 selects the pad armed for syncro, 3 selects it plainly, and
        // other results wait.
        switch (query())
        {
            case 2: pad_button::selectPad(number(), true); break;
            case 3: pad_button::selectPad(number(), false); break;
            default: break; // a first press: the time frame decides
        }
        return;
    }
    // A press counted while the setting held (or the arranger was stopped) is over.
    m_counter = 0;
    pad_button::selectPad(number(), false);
}

juce::PopupMenu PadButton::menu()
{
    using namespace pad_button;
    juce::PopupMenu m;
    auto* p = pad();
    // The menu is shown asynchronously, so the button may be deleted before an entry is chosen;
    // the pointer then turns null and the action does nothing.
    juce::Component::SafePointer<PadButton> safe(this);
    // The actions read the pad when chosen: it may have changed while the menu was open.
    auto const onPad = [safe](std::function<void(ArrangerPad&)> work) {
        return [safe, work] {
            auto* live = safe.getComponent();
            if (auto* pad = live != nullptr ? live->pad() : nullptr)
                work(*pad);
        };
    };
    if (p != nullptr && styleOf(*p) != nullptr)
    {
        // A sounding or armed pad shows "Edit" greyed out. This is the state when the menu is
        // built, not when the entry is chosen.
        auto const free = !p->isSounding() && !p->hasFlag(ArrangerPad::PAD_SYNCRO);
        juce::PopupMenu::Item edit("Edit");
        edit.itemID = MENU_EDIT;
        edit.isEnabled = free;
        edit.action = onPad([](ArrangerPad& pad) {
            auto const style = styleOf(pad);
            if (style == nullptr)
                return;
            // The style editor's page in front, the style marked as a pad, its document active.
            if (auto* main = Highlander<MainComponent>::instance())
                main->select(StyleEditorComponent::instance());
            style->m_flags |= Style::FLAG_PAD;
            CommandTarget::showPadDocument(style);
        });
        m.addItem(std::move(edit));
    }
    juce::PopupMenu::Item clear("Clear");
    clear.itemID = MENU_CLEAR;
    clear.isEnabled = p != nullptr && p->m_type.load() != ArrangerPad::EMPTY;
    clear.action = onPad([](ArrangerPad& pad) {
        // Cleared before the notification, so a listener that reads the pad back meets its new
        // state.
        pad.deassign();
        pad.owner().notifyDeassigned(&pad);
    });
    m.addItem(std::move(clear));
    return m;
}

bool PadButton::isInterestedInDragSource(SourceDetails const& details)
{
    return details.description.getProperty("id", juce::var()).toString() == "pad";
}

void PadButton::assign(Resource::Type, juce::File const& file)
{
    auto* pads = pad_button::runningPads();
    if (pads == nullptr)
        return;
    auto const n = number();
    auto const extension = file.getFileExtension();
    // The extension decides, whatever type was passed in, and case does not matter: "A.MID" is a
    // MIDI pad. The loading task captures its values by copy and does not use the button.
    if (extension.equalsIgnoreCase(".mid") || extension.equalsIgnoreCase(".pmid"))
        IShowProgressAsync::run("Loading pad " + file.getFileName(), true, [pads, n, file](IProgress* progress) {
            pads->assign(n, ArrangerPad::MIDI, file, progress);
        });
    else
        pads->assign(n, ArrangerPad::AUDIO, file, nullptr);
}

void PadButton::consoleCounterTimerCallback()
{
    auto* a = Highlander<Arranger>::instance();
    // While the arranger is stopped the lamp keeps the state it was last given.
    if (a == nullptr || !a->isPlaying(false))
        return;
    auto* p = pad();
    auto lit = false;
    if (p != nullptr && p->hasFlag(ArrangerPad::PAD_WAIT_BAR))
    {
        if (a->m_pEngine != nullptr)
        {
            auto const& beat = a->m_pEngine->m_cursor;
            // Lit for the first half of the beat: with 480 ticks a beat, position 239 is lit and
            // 240 dark. Without an engine a waiting pad stays dark.
            lit = beat.m_posInBeat < beat.m_ticksPerBeat * 0.5;
        }
    }
    else if (p != nullptr)
        lit = p->isSounding();
    setToggleStateIfNeeded(lit);
}
} // namespace vantelo::ui
