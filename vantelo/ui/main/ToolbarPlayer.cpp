/*
 * Puts transport buttons on a toolbar and keeps them in step with the arranger. A click goes
 * through buttonClicked to the arranger; the arranger's reports come back through
 * updateToolbarComponents and the relay to refresh, which reads the current state and sets the
 * buttons by name. The arranger is looked up on each use, and without one clicks and refreshes do
 * nothing.
 */
#include "vantelo/ui/main/ToolbarPlayer.h"

#include "kormi/Highlander.h"

namespace vantelo::ui
{
namespace
{
Arranger* transportArranger()
{
    return Highlander<Arranger>::instance();
}
} // namespace

// 0 becomes PLAY | STOP, 1 | 8 = 9, which leaves Record out.
ToolbarPlayer::ToolbarPlayer(int buttons) : m_buttons(buttons == 0 ? PLAY | STOP : buttons)
{
    // Set before the listener is added, so that a report arriving at once finds its action.
    m_relay.setAction(0, [this] { refresh(); });
    if (auto* arranger = transportArranger())
        arranger->addListener(this);
}

ToolbarPlayer::~ToolbarPlayer()
{
    // Waits for a notification in flight on another thread.
    if (auto* arranger = transportArranger())
        arranger->removeListener(this);
}

void ToolbarPlayer::addToToolbar(kormi::ui::Toolbar& toolbar)
{
    struct Button
    {
        int bit;
        char const* name;
        char const* tooltip;
        int icon;
    };
    // Buttons are added in this order. refresh and buttonClicked compare against these names, so
    // they must change together.
    static constexpr Button buttons[] = {
        { RECORD, "Record", "Record", 22 },
        { PLAY, "Play", "Start playing", 19 },
        { STOP, "Stop", "Stop playing", 21 },
    };
    for (auto const& b : buttons)
        if ((m_buttons & b.bit) != 0)
            toolbar.addSVGButton(this, b.name, b.tooltip, b.icon, 9);
}

void ToolbarPlayer::updateToolbarComponents()
{
    m_relay.report(0);
}

void ToolbarPlayer::refresh()
{
    auto* arranger = transportArranger();
    if (m_pToolbar == nullptr || arranger == nullptr)
        return;
    bool const playing = arranger->isPlaying();
    bool const live = (arranger->m_playFlags.load() & Arranger::PLAY_LIVE_MIDI_INPUT) != 0;
    for (auto* child : m_pToolbar->getChildren())
    {
        auto* button = dynamic_cast<juce::Button*>(child);
        if (button == nullptr)
            continue;
        auto const name = button->getName();
        if (name == "Play")
        {
            // Without dontSendNotification the new state could come back as a click and drive the
            // arranger again.
            button->setToggleState(playing, juce::dontSendNotification);
            button->setEnabled(!playing);
        }
        else if (name == "Stop")
        {
            button->setToggleState(!playing, juce::dontSendNotification);
            button->setEnabled(playing);
        }
        else if (name == "Record")
        {
            button->setToggleState(live, juce::dontSendNotification);
            // Live input can be switched only while stopped, though the button shows its state
            // during play too.
            button->setEnabled(!playing);
        }
    }
}

void ToolbarPlayer::buttonClicked(juce::Button* button)
{
    auto* arranger = transportArranger();
    if (arranger == nullptr || button == nullptr)
        return;
    auto const name = button->getName();
    if (name == "Play")
        arranger->play();
    else if (name == "Stop")
        arranger->stop();
    else if (name == "Record")
        arranger->setLiveMidiInput((arranger->m_playFlags.load() & Arranger::PLAY_LIVE_MIDI_INPUT) == 0);
}
} // namespace vantelo::ui
