#pragma once

#include <mutex>

namespace ombrix
{
namespace ipc
{
class host;
} // namespace ipc

/*  The host link the tuning and portamento processors ask for the host application's
    transposition: the one of the library's first live processor (lib::m_processors).
    It is taken afresh whenever a processor joins or leaves the library or takes a
    connect block, and read with one atomic load, so the audio thread may ask it.
*/

/** Guards lib::m_processors between join, leave and refreshHostLink, which a host may
    call on its message thread and on its state thread. Never taken by audio threads. */
std::mutex& liveProcessorsLock();

class PluginProcessor;

/** Records the processor's host link (the processor itself is never dereferenced here)
    and takes the first live processor's afresh. Not on the audio thread. */
void setHostLink(PluginProcessor const* processor, ipc::host* host);

/** Forgets the processor's link; called once it has left the library's list. */
void forgetHostLink(PluginProcessor const* processor);

/** Takes the first live processor's host link (null without a library, a processor or
    a link). Not on the audio thread. */
void refreshHostLink();

/** The link refreshHostLink took last. Any thread. */
ipc::host* hostLink() noexcept;
} // namespace ombrix
