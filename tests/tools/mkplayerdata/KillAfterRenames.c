// Preloaded into a program under test: the process kills itself the moment
// its VR_KILL_AFTER_RENAMES-th rename has happened, as a kill between the
// renames of a set of files would stop it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>

int rename(const char* from, const char* to)
{
    static int done = 0;
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int result = real(from, to);
    const char* after = getenv("VR_KILL_AFTER_RENAMES");
    if (result == 0 && after != NULL && ++done == atoi(after)) raise(SIGKILL);
    return result;
}
