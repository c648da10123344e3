/* The shared object of a broken VST3 bundle for the scanning tests, in plain C with no
   plug-in code: its factory entry point does one of these instead of answering.
     BROKEN_ABORT   aborts the process (a crash while the plug-in is examined);
     BROKEN_HANG    never returns;
     BROKEN_STOP    stops the process (SIGSTOP), as a debugger or the system might;
     BROKEN_CHATTY  writes 512 kB to stdout and stderr, then offers no factory. */

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((visibility("default"))) void* GetPluginFactory(void)
{
#if defined(BROKEN_CHATTY)
    static char line[1024];
    memset(line, 'x', sizeof line - 1);
    line[sizeof line - 1] = '\n';
    for (int i = 0; i < 256; ++i)
        if (write(1, line, sizeof line) < 0 || write(2, line, sizeof line) < 0)
            break;
    return 0;
#else
#if defined(BROKEN_ABORT)
    abort();
#elif defined(BROKEN_STOP)
    raise(SIGSTOP);
#endif
    for (;;)
        pause();
    return 0;
#endif
}
