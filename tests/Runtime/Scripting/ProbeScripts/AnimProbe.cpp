// AnimProbe (in "ProbeScripts.dll"): follows an animator and the transform it
// animates. It sets the trigger "Go" in its 20th Update and prints, every
// LateUpdate, "AnimProbe frame N state=H t=T pos=X Y Z": the current state's
// name hash on layer 0 and its normalized time, and `target`'s local position.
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
struct AnimProbe : VororEngine::ScriptBehaviour
{
    VororEngine::Transform* target;
    VororEngine::Animator* animator;
    int32_t updates;
    int32_t frame;

    void Update()
    {
        if (++updates == 20 && animator != nullptr)
            animator->SetTrigger(ScriptRuntime::NewString("Go"));
    }

    void LateUpdate()
    {
        ++frame;
        if (animator == nullptr || target == nullptr)
            return;
        const VororEngine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
        const VororEngine::Vector3 p = target->get_localPosition();
        char text[160];
        std::snprintf(text, sizeof(text), "AnimProbe frame %d state=0x%08X t=%.6f pos=%.6f %.6f %.6f", int(frame), unsigned(info.m_Name),
                      double(info.m_NormalizedTime), double(p.x), double(p.y), double(p.z));
        VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
    }
};
} // namespace

void DefineAnimProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<AnimProbe>("", "AnimProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("target", &AnimProbe::target)
        .Field("animator", &AnimProbe::animator)
        .Field("updates", &AnimProbe::updates, ScriptRuntime::kFieldPrivate)
        .Field("frame", &AnimProbe::frame, ScriptRuntime::kFieldPrivate)
        .Method<&AnimProbe::Update>("Update")
        .Method<&AnimProbe::LateUpdate>("LateUpdate");
}
} // namespace ProbeScripts
