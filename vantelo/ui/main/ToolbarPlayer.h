#pragma once

#include "kormi/MessageThreadRelay.h"
#include "kormi/ui/Toolbar.h"
#include "vantelo/arranger/Arranger.h"

namespace vantelo::ui
{
/*  The arranger's transport on a module's toolbar: Record, Play and Stop buttons (as
    many as the bits of m_buttons ask for) that drive the arranger and follow its state.
    The arranger tells its listeners on any thread, the clock (audio) thread included;
    the buttons are touched on the message thread only: at once when the report comes
    there, else on the relay's next tick (nothing is allocated or posted on the
    reporting thread).
*/
class ToolbarPlayer : public kormi::ui::Toolbar::Group, public Arranger::Listener
{
public:
    static constexpr int PLAY = 1;
    static constexpr int RECORD = 2;
    static constexpr int STOP = 8;

    /** buttons: bits of PLAY, RECORD and STOP; 0 gives Play and Stop. */
    explicit ToolbarPlayer(int buttons);
    ~ToolbarPlayer() override;

    // kormi::ui::Toolbar::Group
    void addToToolbar(kormi::ui::Toolbar& toolbar) override;
    void updateToolbarComponents() override;
    void buttonClicked(juce::Button* button) override;

    // Arranger::Listener
    void onPlay() override { updateToolbarComponents(); }
    void onStop() override { updateToolbarComponents(); }
    void onLiveMidiInput(bool) override { updateToolbarComponents(); }

    int const m_buttons;

private:
    void refresh();

    kormi::MessageThreadRelay m_relay;
};
} // namespace vantelo::ui
