// RayProbe (in "ProbeScripts.dll"): on its first Update casts Physics.Raycast
// along Camera.main's ScreenPointToRay through the centre of the camera's
// pixels and prints "RayProbe centre hit=<game object> distance=<d>" (or
// "RayProbe centre miss"), then the same for the lower left corner
// ("RayProbe corner ..."), so a test can follow a ray from the screen into
// the 3D scene.
#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EnginePhysicsQueries.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
void RayProbeCast(VororEngine::Camera* camera, const char* label, float x, float y)
{
    VororEngine::RaycastHit hit{};
    const VororEngine::Ray ray = camera->ScreenPointToRay(VororEngine::Vector3{ x, y, 0 });
    std::string text = std::string("RayProbe ") + label;
    if (VororEngine::Physics::Raycast(ray, hit) && hit.get_collider() != nullptr)
    {
        VororEngine::GameObject* owner = hit.get_collider()->get_gameObject();
        char distance[32];
        std::snprintf(distance, sizeof(distance), "%.4f", double(hit.get_distance()));
        text += " hit=" + ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(owner)) + " distance=" + distance;
    }
    else
        text += " miss";
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str()));
}

struct RayProbe : VororEngine::ScriptBehaviour
{
    bool cast;

    void Update()
    {
        if (cast)
            return;
        cast = true;
        VororEngine::Camera* camera = VororEngine::Camera::get_main();
        if (camera == nullptr)
        {
            VororEngine::DebugApi::Log(ScriptRuntime::NewString("RayProbe no main camera"));
            return;
        }
        const float width = float(camera->get_pixelWidth());
        const float height = float(camera->get_pixelHeight());
        RayProbeCast(camera, "centre", width / 2, height / 2);
        RayProbeCast(camera, "corner", 0, 0);
    }
};
} // namespace

void DefineRayProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<RayProbe>("", "RayProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("cast", &RayProbe::cast, ScriptRuntime::kFieldPrivate)
        .Method<&RayProbe::Update>("Update");
}
} // namespace ProbeScripts
