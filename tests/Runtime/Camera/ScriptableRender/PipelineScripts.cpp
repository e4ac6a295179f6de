/*
 * Implements the test pipeline and its asset as script classes and registers them as a module of
 * the script runtime. Tests and scripts meet in one shared State: the mode and clear colour go in
 * before rendering, the counters and the last context come out afterwards.
 * RegisterPipelineTestScripts must run before MakeInstance, which finds the pipeline class by name
 * in the loaded module.
 */
#include "tests/Runtime/Camera/ScriptableRender/PipelineScripts.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace pipetest
{
namespace V = VororEngine;

State& GetState()
{
    // Built on first use and kept until the program ends, so counts carry over between tests
    // unless they are reset.
    static State s_State;
    return s_State;
}

void TestPipeline::RenderCameras(V::ScriptableRenderContext context, ScriptRuntime::Array* cameras)
{
    State& s = GetState();
    // Stored ahead of the throw, so the context can be examined even when the pipeline fails.
    s.lastContext = context;
    if (s.mode == kModeThrow)
        ScriptRuntime::ThrowSystemException("InvalidOperationException", "the test pipeline fails");
    for (intptr_t i = 0; i < ScriptRuntime::GetArrayLength(cameras); ++i)
    {
        V::Object* camera = ScriptRuntime::ArrayAt<V::Object*>(cameras, i);
        context.SetupCameraProperties(camera);
        context.ClearRenderTarget(true, true, s.clearColor);
        if (s.mode == kModeDraw)
            context.DrawRenderers(V::CullResults::Cull(camera, context));
        // Submitting inside the loop hands over one camera's commands before the next camera is
        // recorded. The count rises only after that.
        context.Submit();
        ++s.renderedCameras;
    }
}

ScriptRuntime::Object* TestPipelineAsset::MakeInstance()
{
    ++GetState().made;
    // The module, namespace and class names must match the strings used at registration below.
    return ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("PipelineTestScripts.dll"), "PipeTest", "TestPipeline"));
}

void TestPipelineAsset::ReleaseInstances()
{
    ++GetState().released;
}

namespace
{
void DefinePipelineTestScripts(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<TestPipeline>("PipeTest", "TestPipeline")
        .Implements("VororEngine.Experimental.Rendering.IPipelineInstance")
        .Method<&TestPipeline::get_isReleased>("get_isReleased")
        .Method<&TestPipeline::RenderCameras>("RenderCameras", { "context", "cameras" })
        .ParamType(0, "VororEngine.Experimental.Rendering.ScriptableRenderContext")
        .ParamType(1, "VororEngine.Camera[]");
    m.DefineClass<TestPipelineAsset>("PipeTest", "TestPipelineAsset")
        .Parent<V::ScriptableObject>()
        .Implements("VororEngine.Experimental.Rendering.IPipelineSource")
        .Method<&TestPipelineAsset::MakeInstance>("MakeInstance")
        .Method<&TestPipelineAsset::ReleaseInstances>("ReleaseInstances");
}
} // namespace

void RegisterPipelineTestScripts()
{
    ScriptRuntime::RegisterModule("PipelineTestScripts.dll", &DefinePipelineTestScripts);
}
} // namespace pipetest
