#pragma once

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace testing_support
{
/*  Under a bare X server (xvfb-run, no window manager) the window-manager atoms
    ("WM_PROTOCOLS", "WM_STATE", ...) do not exist, and JUCE 7.0.5 then uses atom 0 on
    every desktop window, which makes Xlib end the process. This interns them and keeps
    its connection open for the life of the process (the server forgets its atoms when
    its last client leaves). JUCE looks them up once per process, so only processes
    started afterwards (a child, a worker) benefit. It also ignores X errors in this
    process, as JUCE does in an application. Does nothing without a display.
*/
void prepareBareXServer();

/*  Writes the failures of the running test to stderr: the parent of a death-test child
    shows only what the child wrote there. */
inline void reportFailuresOnStderr()
{
    auto const* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr)
        return;
    auto const* result = info->result();
    for (int i = 0; i < result->total_part_count(); ++i)
    {
        auto const& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?",
                         part.line_number(), part.message());
    }
}

/*  Runs body where desktop windows work: in a fresh child process (a death test of the
    "threadsafe" style, which starts the test program again for this test alone) started
    after the atoms were made. The test fails when body fails or the child dies; the
    child's failures are written to stderr, so the parent shows them.
*/
template <class Body>
void withDesktopWindows(Body body)
{
    prepareBareXServer();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test again from its fixture and ends with _exit, which runs no
    // destructor: what its fixture makes in the temporary directory lands in this one.
    TempDirectory childTemporaries;
    EXPECT_EXIT(
        {
            body();
            reportFailuresOnStderr();
            std::fflush(nullptr);
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

/*  An X server of the test's own for its life (Xvfb on a free display, DISPLAY pointing
    at it, the window-manager atoms interned), then DISPLAY as it was. For tests that
    need the keyboard focus or the pointer, which the tests of a parallel run sharing one
    server take from each other. In the child of withDesktopWindows it does nothing (the
    child inherits DISPLAY); when Xvfb cannot start the shared server stays.
*/
class PrivateDisplay
{
public:
    /*  Without the shared-memory extension JUCE paints a window synchronously: a paint
        asked for is on the screen when the call returns, with no earlier paint still in
        flight to hold it back (for a test that must see a paint happen at one moment). */
    enum class Paints
    {
        shared,
        synchronous
    };
    explicit PrivateDisplay(Paints paints = Paints::shared);
    ~PrivateDisplay();
    PrivateDisplay(PrivateDisplay const&) = delete;
    PrivateDisplay& operator=(PrivateDisplay const&) = delete;

private:
    pid_t m_server = -1;
    void* m_connection = nullptr;
    std::string m_previous;
    bool m_hadPrevious = false;
};

/** withDesktopWindows on a PrivateDisplay. */
template <class Body>
void withPrivateDisplay(Body body, PrivateDisplay::Paints paints = PrivateDisplay::Paints::shared)
{
    PrivateDisplay display(paints);
    withDesktopWindows(body);
}
} // namespace testing_support
