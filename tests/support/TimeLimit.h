#pragma once

#include <functional>

namespace testing_support
{
/*  Runs work on its own thread and waits at most the given time. True when it
    finished; a run that does not finish in time (an endless loop) ends the test
    program with a failure, since the stuck thread cannot be stopped. For reading
    hostile input: a parser must end, not spin.
*/
bool finishesWithin(int milliseconds, std::function<void()> work);
} // namespace testing_support
