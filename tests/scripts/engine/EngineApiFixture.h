// A domain with the engine calls registered and "VororEngine.dll" open, and
// helpers that run script code and report the script exception it raised.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Runtime/Export/EngineCallRegistry.h"
#include "scripts/engine/EngineApiModule.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

class EngineApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterScriptInternalCalls();
        RegisterEngineApiModule();
        ASSERT_NE(ScriptRuntime::CreateRootDomain("EngineApiTests"), nullptr);
        m_Image = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll");
        ASSERT_NE(m_Image, nullptr);
    }
    void TearDown() override { ScriptRuntime::Shutdown(); }

    ScriptRuntime::Class* EngineClass(const char* name) { return ScriptRuntime::FindClass(m_Image, "VororEngine", name); }

    // "Namespace.Class: message" of the script exception the code raised, "" when none.
    static std::string RaisedBy(const std::function<void()>& scriptCode)
    {
        try
        {
            scriptCode();
        }
        catch (const ScriptRuntime::ScriptThrow& thrown)
        {
            return ScriptRuntime::DescribeException(thrown.exception);
        }
        return "";
    }

    ScriptRuntime::Image* m_Image = nullptr;
};
