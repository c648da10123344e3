/* The shared object of a broken VST3 bundle for the scanning tests, in plain C with no
   plug-in code: its factory entry point does one of these instead of answering.
     BROKEN_ABORT  aborts the process (a crash while the plug-in is examined);
     BROKEN_HANG   never returns;
     BROKEN_STOP   stops the process (SIGSTOP), as a debugger or the system might. */

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((visibility("default"))) void* GetPluginFactory(void)
{
#if defined(BROKEN_ABORT)
    abort();
#elif defined(BROKEN_STOP)
    raise(SIGSTOP);
#endif
    for (;;)
        pause();
    return 0;
}
