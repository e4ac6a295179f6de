#pragma once

#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderRecord.h"

// The shader data tables, made once per test program as start-up would.
class ShaderDataEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { InitializeShaderData(); }
    void TearDown() override { CleanupShaderData(); }
};

// Collects what the engine log prints while it lives, instead of printing it.
class LogCapture
{
public:
    LogCapture()
    {
        Text().clear();
        SetConsolePrintHook(&Hook);
    }
    ~LogCapture() { SetConsolePrintHook(nullptr); }
    const std::string& Get() const { return Text(); }
    bool Contains(const char* text) const { return Text().find(text) != std::string::npos; }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        char buffer[8192];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        Text() += buffer;
        return false;
    }
};
