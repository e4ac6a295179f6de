// A domain with the engine calls registered and "VororEngine.dll" open, and
// helpers that run script code and report the script exception it raised.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Export/EngineCallRegistry.h"
#include "scripts/engine/EngineApiModule.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"
#include "tests/support/EngineCallDouble.h"
#include "tests/scripts/engine/ScriptExceptionText.h"

// Doubles bound under engine call names in place of the engine's bindings
// (a call resolves once per process: bind the same function in every test).
struct EngineCallDouble
{
    const char* name;
    ScriptRuntime::InternalCallBinding fn;
};
inline void BindEngineCallDoubles(std::initializer_list<EngineCallDouble> doubles)
{
    for (const EngineCallDouble& d : doubles)
        ScriptRuntime::AddInternalCall(d.name, d.fn);
}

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

    ScriptRuntime::Image* m_Image = nullptr;
};
