// MoveProbe (in "ProbeScripts.dll"): follows an object that root motion moves.
// Every LateUpdate it prints "MoveProbe id=<id> t=<T> pos=<X Y Z> rot=<X Y Z W>":
// its `id` field, the normalized time of `animator`'s current state on layer 0
// and its own transform's world position and rotation. On the animator's
// object it also prints "MoveProbe id=<id> ik layer=<L>" for each IK message.
#include <cstdio>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
struct MoveProbe : VororEngine::ScriptBehaviour
{
    int32_t id;
    VororEngine::Animator* animator;

    void LateUpdate()
    {
        if (animator == nullptr)
            return;
        const float t = animator->GetCurrentAnimatorStateInfo(0).m_NormalizedTime;
        VororEngine::Transform* transform = get_transform();
        const VororEngine::Vector3 p = transform->get_position();
        const VororEngine::Quaternion q = transform->get_rotation();
        char text[192];
        std::snprintf(text, sizeof(text), "MoveProbe id=%d t=%.6f pos=%.6f %.6f %.6f rot=%.6f %.6f %.6f %.6f", int(id), double(t), double(p.x),
                      double(p.y), double(p.z), double(q.x), double(q.y), double(q.z), double(q.w));
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }

    void OnAnimatorIK(int32_t layer)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "MoveProbe id=%d ik layer=%d", int(id), int(layer));
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineMoveProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<MoveProbe>("", "MoveProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("id", &MoveProbe::id)
        .Field("animator", &MoveProbe::animator)
        .Method<&MoveProbe::LateUpdate>("LateUpdate")
        .Method<&MoveProbe::OnAnimatorIK>("OnAnimatorIK", {"layerIndex"});
}
} // namespace ProbeScripts
