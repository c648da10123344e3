#pragma once

#include "kormi/ui/uiAudio.h"

namespace vantelo::ui
{
/*  The LED strips' locker of the main window's content: enter() takes the audio engine's
    global block lock (AudioSource::AudioBlock::Lock, recursive) and returns -1.0,
    exit() releases it. Neither fails. Message thread.
*/
class AudioBlockLocker : public kormi::ui::Leds::Repainter::ILocker
{
public:
    double enter() override;
    void exit(double const& entered) override;
};
} // namespace vantelo::ui
