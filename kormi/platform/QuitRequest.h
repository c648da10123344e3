#pragma once

/*  The process-wide request to quit that SIGINT and SIGTERM raise. A signal handler may
    only set it; long work on any thread (a plug-in scan waiting on its worker, the
    start-up steps) asks quitRequested() and ends early, so that a signal during
    start-up quits at once rather than after the work.
*/
namespace kormi::platform
{
/** Raises the request. Async-signal-safe. */
void requestQuit() noexcept;

/** Whether the request is raised. Any thread. */
bool quitRequested() noexcept;

/** Lowers it again (tests that raise it). Any thread. */
void clearQuitRequest() noexcept;
} // namespace kormi::platform
