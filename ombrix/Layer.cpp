#include "ombrix/Layer.h"

#include "ombrix/HostLink.h"
#include "ombrix/ipc/ipc.h"

namespace ombrix
{
// Asked over the library's first live processor's host link; the tuning processor
// asks at every note-on, on the audio thread.
int hostTransposition()
{
    auto* host = hostLink();
    return host != nullptr ? host->get_transposition() : 0;
}
} // namespace ombrix
