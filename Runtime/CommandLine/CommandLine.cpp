/*
 * Keeps one private copy of the process's arguments and answers option queries by scanning it from
 * the front. The copy comes from the start-up code or, if a query arrives first, from
 * /proc/self/cmdline, with one once-flag settling which. The run flags are separate booleans
 * worked out from that copy, so they read false until InitializeCommandLineOptions or, for batch
 * mode, SetBatchMode has run.
 */
#include "Runtime/CommandLine/CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Arguments live in one system block for the life of the process: a count,
// the pointer table and the characters. The memory manager asks for options
// while it is still being built, so no labelled memory is used here.
struct Arguments
{
    int count = 0;
    // The entries point into storage, so the two blocks are replaced and freed together.
    char** values = nullptr;
    char* storage = nullptr;
};

Arguments s_Arguments;
std::once_flag s_ArgumentsOnce;
bool s_BatchMode = false;
bool s_TestRun = false;
bool s_Automated = false;

// Fills new blocks before freeing the old ones, so a failed allocation leaves the current
// arguments in place. Pointers into the old copy end here.
void StoreArguments(int argc, const char* const* argv)
{
    size_t characters = 0;
    for (int i = 0; i < argc; ++i)
        characters += strlen(argv[i]) + 1;
    // An empty list still gets a one-element block: malloc(0) may return null, which would pass
    // for a failure, and GetArguments takes a null table to mean nothing was stored.
    char** values = static_cast<char**>(malloc(sizeof(char*) * (argc > 0 ? argc : 1)));
    char* storage = static_cast<char*>(malloc(characters > 0 ? characters : 1));
    if (values == nullptr || storage == nullptr)
    {
        free(values);
        free(storage);
        return;
    }
    char* out = storage;
    for (int i = 0; i < argc; ++i)
    {
        size_t length = strlen(argv[i]) + 1;
        memcpy(out, argv[i], length);
        values[i] = out;
        out += length;
    }
    free(s_Arguments.values);
    free(s_Arguments.storage);
    s_Arguments.count = argc;
    s_Arguments.values = values;
    s_Arguments.storage = storage;
}

// /proc/self/cmdline: the arguments, each ended by a NUL.
void ReadSystemArguments()
{
    FILE* file = fopen("/proc/self/cmdline", "rb");
    if (file == nullptr)
        return;
    // The length is not known beforehand, so the block doubles until a read leaves room: 5000
    // bytes fill 4096, then fit in 8192.
    size_t capacity = 4096;
    size_t length = 0;
    char* text = static_cast<char*>(malloc(capacity));
    while (text != nullptr)
    {
        length += fread(text + length, 1, capacity - length, file);
        if (length < capacity)
            break;
        char* grown = static_cast<char*>(realloc(text, capacity * 2));
        if (grown == nullptr)
        {
            free(text);
            text = nullptr;
            break;
        }
        text = grown;
        capacity *= 2;
    }
    fclose(file);
    if (text == nullptr)
        return;

    // Counting NULs counts arguments, and bytes after the last NUL are dropped, so strlen below
    // meets a terminator each time.
    int argc = 0;
    for (size_t i = 0; i < length; ++i)
        argc += text[i] == '\0';
    const char** argv = static_cast<const char**>(malloc(sizeof(char*) * (argc > 0 ? argc : 1)));
    if (argv != nullptr)
    {
        size_t start = 0;
        for (int i = 0; i < argc; ++i)
        {
            argv[i] = text + start;
            start += strlen(text + start) + 1;
        }
        StoreArguments(argc, argv);
        free(argv);
    }
    free(text);
}

const Arguments& GetArguments()
{
    std::call_once(s_ArgumentsOnce, [] {
        if (s_Arguments.values == nullptr)
            ReadSystemArguments();
    });
    return s_Arguments;
}

bool IsOption(const char* argument, const core::string& name)
{
    return argument[0] == '-' && strcasecmp(argument + 1, name.c_str()) == 0;
}
}

void SetCommandLineArguments(int argc, const char* const* argv)
{
    // Uses up the once-flag, so a later query does not go to /proc, and waits for a read already
    // under way.
    std::call_once(s_ArgumentsOnce, [] {});
    StoreArguments(argc, argv);
}

bool HasCommandLineOption(const core::string& name)
{
    const Arguments& arguments = GetArguments();
    for (int i = 0; i < arguments.count; ++i)
    {
        if (IsOption(arguments.values[i], name))
            return true;
    }
    return false;
}

std::vector<core::string> GetCommandLineValues(const core::string& name)
{
    std::vector<core::string> values;
    const Arguments& arguments = GetArguments();
    int i = 0;
    while (i < arguments.count && !IsOption(arguments.values[i], name))
        ++i;
    // Steps past the option itself. When it was not found, i already equals the count and the
    // result is empty. For "-a x - -b y", the name "a" gives "x" and "-"; a negative number such
    // as "-5" would end the list like an option.
    for (++i; i < arguments.count; ++i)
    {
        const char* value = arguments.values[i];
        if (value[0] == '-' && value[1] != '\0')
            break;
        values.emplace_back(value, kMemString);
    }
    return values;
}

core::string GetCommandLineValue(const core::string& name)
{
    std::vector<core::string> values = GetCommandLineValues(name);
    return values.empty() ? core::string(kMemString) : values.front();
}

void InitializeCommandLineOptions(int argc, const char* const* argv)
{
    // The arguments must be stored first, because the flags below are looked up in them.
    SetCommandLineArguments(argc, argv);
    s_BatchMode = HasCommandLineOption("batchmode");
    s_TestRun = HasCommandLineOption("runTests") || HasCommandLineOption("runEditorTests");
    s_Automated = HasCommandLineOption("automated");
    if (HasCommandLineOption("stackTraceLogType"))
        ApplyStackTraceLogTypeOption(GetCommandLineValue("stackTraceLogType").c_str());
}

bool IsBatchMode() { return s_BatchMode; }
void SetBatchMode(bool batch) { s_BatchMode = batch; }
bool IsTestRun() { return s_TestRun; }
bool IsAutomatedRun() { return s_Automated; }

bool IsInteractiveRun()
{
    return !s_BatchMode && !s_TestRun && !s_Automated;
}
