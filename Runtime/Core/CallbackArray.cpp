/*
 * Logs the overflow here, so the template header needs no logging include.
 */
#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"

void ReportCallbackArrayFull()
{
    LogError("Callback registration failed. Increase kMaxCallback.", 0, kLogModeError | kLogModeFatal);
}
