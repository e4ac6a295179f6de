// Two scripts (in "ProbeScripts.dll") of a camera that moves:
// - Drift, a user's script: from Start its camera's depth texture mode is
//   its `depthTextureMode` field; every Update it moves its transform by
//   `step` along x.
// - ViewProbe: every LateUpdate it prints "ViewProbe frame=<n> vp=<16>
//   previous=<16>": its `camera`'s view-projection as it renders this frame
//   and the previous one its motion vectors are measured from (rows first).
#include <cstdio>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct Drift : VororEngine::ScriptBehaviour
{
    VororEngine::Camera* camera;
    int32_t depthTextureMode;
    float step;

    void Start()
    {
        if (camera != nullptr)
            camera->set_depthTextureMode(depthTextureMode);
    }
    void Update()
    {
        VororEngine::Transform* transform = get_transform();
        VororEngine::Vector3 p = transform->get_position();
        p.x += step;
        transform->set_position(p);
    }
};

std::string Rows(const Matrix4x4f& m)
{
    std::string text;
    char number[32];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            std::snprintf(number, sizeof(number), "%s%.5f", text.empty() ? "" : ",", double(m.Get(row, column)));
            text += number;
        }
    return text;
}

struct ViewProbe : VororEngine::ScriptBehaviour
{
    VororEngine::Camera* camera;
    int32_t frame;

    void LateUpdate()
    {
        ::Camera* native = camera != nullptr ? static_cast<::Camera*>(camera->m_CachedPtr) : nullptr;
        if (native == nullptr)
            return;
        Matrix4x4f vp = native->GetProjectionMatrix();
        vp *= native->GetWorldToCameraMatrix();
        const std::string text = "ViewProbe frame=" + std::to_string(++frame) + " vp=" + Rows(vp) + " previous=" +
            Rows(native->GetPreviousViewProjection());
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
    }
};
} // namespace

void DefineViewProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<Drift>("", "Drift")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("camera", &Drift::camera)
        .Field("depthTextureMode", &Drift::depthTextureMode)
        .Field("step", &Drift::step)
        .Method<&Drift::Start>("Start")
        .Method<&Drift::Update>("Update");
    m.DefineClass<ViewProbe>("", "ViewProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("camera", &ViewProbe::camera)
        .Field("frame", &ViewProbe::frame, ScriptRuntime::kFieldPrivate)
        .Method<&ViewProbe::LateUpdate>("LateUpdate");
}
} // namespace ProbeScripts
