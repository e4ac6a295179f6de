/*
 * Supplies what the binding cache tests animate: a native component that describes its fields
 * through Transfer, and a script class described to a module built in code.
 * StartBindingCacheProbes brings up the object model before scripting. AddProbeScript then finds
 * the class in the registered module and attaches it to an object, so the start call has to come
 * first. ProbeScriptOf leads from that behaviour back to the script object whose fields the curves
 * write.
 */
#include "Runtime/Animation/Animator/Animator.h"
#include "tests/Runtime/Animation/Binding/BindingCacheProbes.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

template<class TransferFunction>
void BindingProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Visible, "m_Visible");
    // Stored as a byte; the flag is what lets a float curve bind it as a bool.
    transfer.Transfer(m_Flag, "m_Flag", kTreatIntegerValueAsBoolean);
    // Pads the stream after the one-byte fields so that the next float starts aligned.
    transfer.Align();
    transfer.Transfer(m_Locked, "m_Locked", kDontAnimate);
    transfer.Transfer(m_Tint, "m_Tint");
    // A plain int, here as a field that float curves must refuse.
    transfer.Transfer(m_Count, "m_Count");
}
VR_DEFINE_OBJECT_TRANSFERS(BindingProbe)

namespace
{
// The animation module makes the binding cache at start-up.
[[gnu::used]] ModuleClassRegistrar* const kProbeRegistrars[] = { &gAnimationClasses, &gAnimatorClasses };

void DefineCacheProbes(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<CacheProbeScript>("BindingCacheTests", "CacheProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("speed", &CacheProbeScript::speed)
        .Field("visible", &CacheProbeScript::visible)
        .Field("target", &CacheProbeScript::target, "VororEngine.GameObject");
}
} // namespace

void StartBindingCacheProbes()
{
    StartObjectModel(nullptr, [] { RegisterNativeClass<BindingProbe, Behaviour>("BindingProbe", "", 99801, false); });
    StartScriptingWith([] { ScriptRuntime::RegisterModule("BindingCacheTests.dll", &DefineCacheProbes); },
                       { "VororEngine.dll", "BindingCacheTests.dll" });
}

ScriptBehaviour& AddProbeScript(GameObject& go)
{
    ScriptingClassPtr klass = Scripting::FindClass("BindingCacheTests.dll", "BindingCacheTests", "CacheProbe");
    // Curves name their script by its asset: the behaviours run one.
    static ScriptAsset* asset = CreateScriptAssetForClass(klass);
    return *static_cast<ScriptBehaviour*>(AddComponentInternal(go, TypeOf<ScriptBehaviour>(), klass, asset, nullptr));
}

// The cast is unchecked: pass only a behaviour that runs CacheProbeScript and already has its
// script instance.
CacheProbeScript& ProbeScriptOf(ScriptBehaviour& behaviour)
{
    return *static_cast<CacheProbeScript*>(behaviour.GetInstance().Get());
}
