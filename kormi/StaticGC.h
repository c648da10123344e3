#pragma once

#include <functional>

/*  Clean-up callbacks for classes that keep static caches. Callbacks run once, at
    shutdown, in the order they were registered; run() empties the list, so a second
    run does nothing. Registration is thread-safe.
*/
class StaticGC
{
public:
    static void add(std::function<void()> callback);
    static void run();
};
