#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "Runtime/Logging/LogAssert.h"

// Collects everything printed to the engine console while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Text().clear();
        SetConsolePrintHook(&Hook);
    }
    ~ConsoleCapture() { SetConsolePrintHook(nullptr); }

    std::string Get() const
    {
        std::lock_guard<std::mutex> lock(Lock());
        return Text();
    }
    size_t Count(const std::string& needle) const
    {
        std::string text = Get();
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
            ++count;
        return count;
    }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static std::mutex& Lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        char buffer[65536];
        vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(Lock());
        Text() += buffer;
        return false;
    }
};

// The console's detail (script stacks, source locations, detail lines) shown
// while it lives, as a debug build or the player's --verbose shows it.
class ScopedConsoleDetail
{
public:
    ScopedConsoleDetail()
        : before_(ConsoleDetailShown())
    {
        SetConsoleDetailShown(true);
    }
    ~ScopedConsoleDetail() { SetConsoleDetailShown(before_); }
    ScopedConsoleDetail(const ScopedConsoleDetail&) = delete;
    ScopedConsoleDetail& operator=(const ScopedConsoleDetail&) = delete;

private:
    bool before_;
};
