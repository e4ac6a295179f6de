// The engine API with the GUI's engine calls replaced by FakeGUIEngine, and
// helpers that run one GUI pass the way the engine brackets a callback.
#pragma once

#include <functional>

#include "scripts/engine/EngineGUI.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/scripts/engine/gui/FakeGUIEngine.h"

class GUITest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        EngineApiTest::SetUp();
        RegisterFakeGUIEngine();
        VororEngine::GUISkin* skin = VororEngine::GUISkin::New();
        skin->Refresh();
        m_SkinHandle = ScriptRuntime::NewGCHandle(skin, ScriptRuntime::kHandleStrong);
        Fake().defaultSkin = m_SkinHandle;
        VororEngine::GUI::s_RepeatingScrollID = 0;
        VororEngine::GUI::s_TouchTextFieldID = -1;
    }
    void TearDown() override
    {
        VororEngine::Event::s_Current = nullptr;
        ScriptRuntime::FreeGCHandle(m_SkinHandle);
        EngineApiTest::TearDown();
    }

    VororEngine::GUISkin* DefaultSkin() { return static_cast<VororEngine::GUISkin*>(ScriptRuntime::GetGCHandleTarget(m_SkinHandle)); }

    // One callback between the engine's begin and end of a pass.
    static void RunPass(VororEngine::EventType type, const std::function<void()>& callback, int32_t layoutMode = 1, int32_t owner = 1,
        VororEngine::Vector2 mouse = {0, 0})
    {
        Fake().BeginEvent(type, mouse);
        Fake().depth = 1;
        VororEngine::GUIUtility::BeginGUI(0, owner, layoutMode);
        callback();
        VororEngine::GUIUtility::EndGUI(layoutMode);
        Fake().depth = 0;
    }

    // Inside a pass without the layout bookkeeping.
    static void InPass(VororEngine::EventType type, VororEngine::Vector2 mouse = {0, 0})
    {
        Fake().BeginEvent(type, mouse);
        Fake().depth = 1;
    }

    static VororEngine::GUIStyle* NewStyle() { return VororEngine::GUIStyle::New(); }

    static ScriptRuntime::Array* Constraints(std::initializer_list<VororEngine::GUILayoutConstraint*> list)
    {
        ScriptRuntime::Array* a = ScriptRuntime::NewArray(
            ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "GUILayoutConstraint"), intptr_t(list.size()));
        intptr_t i = 0;
        for (auto* c : list)
            ScriptRuntime::ArraySetRef(a, i++, c);
        return a;
    }

    static ScriptRuntime::String* S(const char* text) { return ScriptRuntime::NewString(text); }

    uint32_t m_SkinHandle = 0;
};
