/*
 * Builds the script module that the probe tests load. RegisterProbeScriptModule gives the runtime
 * the module's name together with DefineProbeScripts, which registers the two components
 * implemented here and then calls one Define function per further probe, all on the same
 * ModuleBuilder. The components report through Say, so a test observes them as console lines and
 * the exact wording is what it can match. Probe keeps its own frame counter and settings, while
 * SkinProbe works on the GUI's shared active skin, which it resets before reading. A new probe
 * needs both a declaration and a call in DefineProbeScripts.
 */
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tests/Runtime/Scripting/ProbeScripts/ThrowProbe.h"

#include <cstdio>
#include <string>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineText.h"
#include "tests/Runtime/Scripting/ProbeScripts/ClickProbe.h"
#include "tests/Runtime/Scripting/ProbeScripts/OpenURLProbe.h"

namespace ProbeScripts
{
// These definitions live in their own .cpp files with no header included for them, so a signature
// that drifts from its definition shows up only when linking. They must stay outside the unnamed
// namespace below: declared inside it they would be different, file-local functions.
void DefineWebRequestProbe(ScriptRuntime::ModuleBuilder& m); // WebRequestProbe.cpp
void DefineWWWProbe(ScriptRuntime::ModuleBuilder& m);        // WWWProbe.cpp
void DefineWWWBundleProbe(ScriptRuntime::ModuleBuilder& m);  // WWWBundleProbe.cpp
void DefineScriptWebRequestProbe(ScriptRuntime::ModuleBuilder& m); // ScriptWebRequestProbe.cpp
void DefineNotificationProbe(ScriptRuntime::ModuleBuilder& m); // NotificationProbe.cpp
void DefineTextureProbe(ScriptRuntime::ModuleBuilder& m);    // TextureProbe.cpp
void DefineTextEditProbe(ScriptRuntime::ModuleBuilder& m);   // TextEditProbe.cpp
void DefineFallProbe(ScriptRuntime::ModuleBuilder& m);       // FallProbe.cpp
void DefineGameCenterProbe(ScriptRuntime::ModuleBuilder& m); // GameCenterProbe.cpp
void DefinePingProbe(ScriptRuntime::ModuleBuilder& m);       // PingProbe.cpp
void DefineVideoProbe(ScriptRuntime::ModuleBuilder& m);      // VideoProbe.cpp
void DefineRenderProbe(ScriptRuntime::ModuleBuilder& m);     // RenderProbe.cpp
void DefinePlayableProbe(ScriptRuntime::ModuleBuilder& m);   // PlayableProbe.cpp
void DefineBlitProbe(ScriptRuntime::ModuleBuilder& m);       // BlitProbe.cpp
void DefineMovieProbe(ScriptRuntime::ModuleBuilder& m);      // MovieProbe.cpp
void DefinePoseProbe(ScriptRuntime::ModuleBuilder& m);       // PoseProbe.cpp
void DefineBody2DProbe(ScriptRuntime::ModuleBuilder& m);     // Body2DProbe.cpp
void DefineAnimProbe(ScriptRuntime::ModuleBuilder& m);       // AnimProbe.cpp
void DefineRayProbe(ScriptRuntime::ModuleBuilder& m);        // RayProbe.cpp
void DefineRecordProbe(ScriptRuntime::ModuleBuilder& m);     // RecordProbe.cpp
void DefineContactProbe(ScriptRuntime::ModuleBuilder& m);    // ContactProbe.cpp
void DefineJobProbe(ScriptRuntime::ModuleBuilder& m);        // JobProbe.cpp
void DefineFindProbe(ScriptRuntime::ModuleBuilder& m);       // FindProbe.cpp
void DefineLoopProbe(ScriptRuntime::ModuleBuilder& m);       // LoopProbe.cpp
void DefineViewProbe(ScriptRuntime::ModuleBuilder& m);       // ViewProbe.cpp
void DefineKeeperProbe(ScriptRuntime::ModuleBuilder& m);     // KeeperProbe.cpp
void DefineShaderFindProbe(ScriptRuntime::ModuleBuilder& m); // ShaderFindProbe.cpp
void DefineMoveProbe(ScriptRuntime::ModuleBuilder& m);       // MoveProbe.cpp
void DefineSparkProbe(ScriptRuntime::ModuleBuilder& m);      // SparkProbe.cpp
void DefineParticleStateProbe(ScriptRuntime::ModuleBuilder& m); // ParticleStateProbe.cpp
void DefineLayerSwitch(ScriptRuntime::ModuleBuilder& m);     // LayerSwitch.cpp
void DefineReplacementRender(ScriptRuntime::ModuleBuilder& m); // ReplacementRender.cpp
void DefineOrderProbe(ScriptRuntime::ModuleBuilder& m);      // OrderProbe.cpp
namespace
{
// Wraps the UTF-8 text in a script string, because the log call takes script strings and not C
// ones.
void Say(const char* text)
{
    VororEngine::DebugApi::Log(ScriptRuntime::NewString(text));
}

void DefineProbeScripts(ScriptRuntime::ModuleBuilder& m)
{
    // The classes below derive from types of this assembly or name them in text, as TextEditProbe
    // does with "VororEngine.Font".
    m.Reference("VororEngine.dll");
    // The quoted names are what the runtime and scene data see, so renaming a C++ member does not
    // rename the script one. The counter is registered private, unlike the three settings that
    // Start prints.
    m.DefineClass<Probe>("", "Probe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("frame", &Probe::frame, ScriptRuntime::kFieldPrivate)
        .Field("note", &Probe::note)
        .Field("count", &Probe::count)
        .Field("partner", &Probe::partner)
        .Method<&Probe::Awake>("Awake")
        .Method<&Probe::OnEnable>("OnEnable")
        .Method<&Probe::Start>("Start")
        .Method<&Probe::Update>("Update")
        .Method<&Probe::OnDisable>("OnDisable")
        .Method<&Probe::OnDestroy>("OnDestroy")
        .Method<&Probe::OnApplicationFocus>("OnApplicationFocus", {"focus"});
    m.DefineClass<SkinProbe>("", "SkinProbe").Parent<VororEngine::ScriptBehaviour>().Method<&SkinProbe::Start>("Start");
    // Each call adds its probe's classes, sometimes with a helper class, such as ProbeDownload or
    // RecordSet, that the probe later finds by name. Leaving a call out still links, but the class
    // is then absent from the module.
    DefineOpenURLProbe(m);
    DefineClickProbe(m);
    DefineThrowProbe(m);
    DefineWebRequestProbe(m);
    DefineWWWProbe(m);
    DefineWWWBundleProbe(m);
    DefineScriptWebRequestProbe(m);
    DefineNotificationProbe(m);
    DefineTextureProbe(m);
    DefineTextEditProbe(m);
    DefineFallProbe(m);
    DefineGameCenterProbe(m);
    DefinePingProbe(m);
    DefineVideoProbe(m);
    DefineRenderProbe(m);
    DefinePlayableProbe(m);
    DefineBlitProbe(m);
    DefineMovieProbe(m);
    DefinePoseProbe(m);
    DefineBody2DProbe(m);
    DefineAnimProbe(m);
    DefineRayProbe(m);
    DefineRecordProbe(m);
    DefineContactProbe(m);
    DefineJobProbe(m);
    DefineFindProbe(m);
    DefineLoopProbe(m);
    DefineViewProbe(m);
    DefineKeeperProbe(m);
    DefineShaderFindProbe(m);
    DefineMoveProbe(m);
    DefineSparkProbe(m);
    DefineParticleStateProbe(m);
    DefineLayerSwitch(m);
    DefineReplacementRender(m);
    DefineOrderProbe(m);
}

// Null is answered here with "none", so the engine call gets a real object.
std::string NameOf(ScriptRuntime::Object* object)
{
    return object != nullptr ? ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(object)) : std::string("none");
}
} // namespace

// The life cycle methods apart from Start and Update just log, so the order of the console lines
// is the order in which the engine made the calls.
void Probe::Awake() { Say("Probe Awake"); }
void Probe::OnEnable() { Say("Probe OnEnable"); }
void Probe::Start()
{
    Say("Probe Start");
    // With all three settings at their defaults the settings line is left out. One set value is
    // enough to print all three: note "hi" alone gives "Probe settings note=hi count=0
    // partner=no".
    if (note == nullptr && count == 0 && partner == nullptr)
        return;
    // The partner counts as present only if its script object exists and still holds an engine
    // pointer. The null test comes first because m_CachedPtr is read through partner.
    std::string text = "Probe settings note=" + ScriptRuntime::StringToUtf8(note) + " count=" + std::to_string(count) +
                       " partner=" + (partner != nullptr && partner->m_CachedPtr != nullptr ? "yes" : "no");
    Say(text.c_str());
}
void Probe::OnDisable() { Say("Probe OnDisable"); }
void Probe::OnDestroy() { Say("Probe OnDestroy"); }
void Probe::OnApplicationFocus(bool focus) { Say(focus ? "Probe OnApplicationFocus true" : "Probe OnApplicationFocus false"); }

void Probe::Update()
{
    // The Update of frame n is the component's n-th.
    ++frame;
    // The longest result is 13 characters of text, 11 for the lowest 32-bit number and the
    // terminator, 25 in all, so 48 is ample.
    char text[48];
    std::snprintf(text, sizeof(text), "Probe Update %d", int(frame));
    Say(text);
}
// The name of the picture the style's engine record draws in its normal state.
std::string BackgroundOf(VororEngine::GUIStyle* style)
{
    // The leading :: picks the engine's own GUIStyle record, not the script class of the same name
    // that wraps it.
    const auto* record = static_cast<const ::GUIStyle*>(VororEngine::CachedPtrOf(style));
    // The record refers to its picture by instance ID and not by pointer, so the object has to be
    // looked up. A missing record and an ID that finds no object both end as "none".
    const Object* picture = record != nullptr ? Object::IDToPointer(record->states[::GUIStyle::kNormal].background.instanceID) : nullptr;
    return picture != nullptr ? picture->GetName() : "none";
}

void SkinProbe::Start()
{
    namespace V = VororEngine;
    // What GUI.skin is while no script has set one.
    V::GUI::ApplySkin(nullptr);
    // Read only after ApplySkin(nullptr), since before that call it could still hold a skin
    // applied earlier. The reset is not undone when Start ends.
    V::GUISkin* skin = V::GUI::s_ActiveSkin;
    // Everything after this goes through the skin, so its absence gets a line of its own and ends
    // the probe.
    if (skin == nullptr)
    {
        Say("SkinProbe skin=none");
        return;
    }
    V::GUIStyle* button = skin->get_buttonStyle();
    // Heights are cut to whole numbers, so 21.5 would print as 21. Slot 8 is read by position and
    // must remain the one the hslider label means, whereas the text field style is looked up by
    // name and only tested for presence.
    const std::string text = "SkinProbe skin=" + NameOf(skin) + " styles=" + std::to_string(ScriptRuntime::GetArrayLength(skin->GetStyles())) +
                             " button=" + std::to_string(button->get_padding()->get_left()) + " " +
                             std::to_string(int(button->get_fixedHeight())) + " " + BackgroundOf(button) +
                             " hslider=" + std::to_string(int(skin->GetSlot(8)->get_fixedHeight())) +
                             " textfield=" + (skin->LookupStyle(ScriptRuntime::NewString("TextField")) != nullptr ? "found" : "missing");
    Say(text.c_str());
}
} // namespace ProbeScripts

// The name must match the one ScriptWebRequestProbe passes to FindLoadedImage when it looks for
// ProbeDownload. DefineProbeScripts is in an unnamed namespace, so this function has to stay in
// the same source file.
void RegisterProbeScriptModule()
{
    ScriptRuntime::RegisterModule("ProbeScripts.dll", &ProbeScripts::DefineProbeScripts);
}

