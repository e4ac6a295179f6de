/*
 * Extends the recording fixture with a job system, a graphics settings manager and a list of
 * objects to destroy, so derived fixtures call its SetUp before their own steps and its TearDown
 * after them.
 */
#pragma once

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/Camera/RenderLoops/LoopTestSupport.h"

namespace overlaytest
{
// A recording device, and graphics settings whose built-in shader `type` has one pass.
class OverlayTest : public looptest::RecordingTest
{
protected:
    void SetUp() override
    {
        looptest::RecordingTest::SetUp();
        CreateJobSystem();
        settings = MakeObject<GraphicsSettings>();
        SetManagerInTable(kGraphicsSettingsIndex, settings);
    }
    // Undoes SetUp in reverse: the settings leave the table before they are destroyed, and the job
    // system stops last.
    void TearDown() override
    {
        SetManagerInTable(kGraphicsSettingsIndex, nullptr);
        Object::DestroySingle(settings);
        for (Object* o : made)
            Object::DestroySingle(o);
        made.clear();
        looptest::RecordingTest::TearDown();
        DestroyJobSystem();
    }
    // The settings hold only the shader's instance ID, while `made` keeps the object for teardown.
    void UseBuiltinShader(int type, int passes)
    {
        std::vector<looptest::PassSpec> specs(size_t(passes), looptest::PassSpec{ nullptr });
        Shader* shader = looptest::MakeShader("Test/Builtin", nullptr, specs);
        made.push_back(shader);
        settings->GetBuiltinShaderSettings(type).m_Shader = shader->GetInstanceID();
    }

    GraphicsSettings* settings = nullptr;
    std::vector<Object*> made;
};
} // namespace overlaytest
