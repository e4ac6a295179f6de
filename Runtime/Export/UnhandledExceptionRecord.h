// What the host keeps of the last script exception that nothing caught, for
// the crash report.
#pragma once

#include <string>

struct UnhandledExceptionRecord
{
    bool reporting = false; // a script exception has been reported
    std::string type;
    std::string message;
    std::string stackTrace;
};

// Main thread only, like the handler that fills it.
const UnhandledExceptionRecord& GetUnhandledExceptionRecord();
void ClearUnhandledExceptionRecord();
