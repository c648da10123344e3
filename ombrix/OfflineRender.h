#pragma once

namespace ombrix
{
/*  Marks the calling thread as rendering a block offline for the object's lifetime:
    the block processing holds one while the host renders in non-real-time mode, and
    voices then wait (bounded) for frames the disk has not delivered yet instead of
    playing silence. A bounce may take longer than real time; it must not lose audio.

    The flag is per thread because a voice renders on the thread that processes its
    block. Its storage is reserved when the plug-in is loaded (initial-exec model), so
    the audio thread never allocates it.
*/
class OfflineRender
{
public:
    explicit OfflineRender(bool offline) noexcept : m_previous(s_active) { s_active = offline; }
    ~OfflineRender() { s_active = m_previous; }

    /** True while the calling thread renders an offline block. */
    static bool active() noexcept { return s_active; }

    /** The longest a voice waits for its frames in one block. */
    static constexpr int kWaitMs = 2000;

    OfflineRender(OfflineRender const&) = delete;
    OfflineRender& operator=(OfflineRender const&) = delete;

private:
    bool const m_previous;
    static inline thread_local bool s_active __attribute__((tls_model("initial-exec"))) = false;
};
} // namespace ombrix
