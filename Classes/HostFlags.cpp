/*
 * Hands each caller the same flags, built on first call.
 */
#include "Classes/HostFlags.h"

HostFlags& GetHostFlags()
{
    static HostFlags flags;
    return flags;
}
