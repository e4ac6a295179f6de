/*
 * Forwards social calls to one platform object made on demand, keeps and runs the handler chain
 * for remote settings updates, and formats a resolution as text. The social calls get the platform
 * from ActivePlatform, then dispatch through interface slots looked up by name. DefineSmallTypes
 * registers the interface, classes and fields under the names that those lookups and script code
 * use, so it has to run before the first social call. The platform and the handler chain live in
 * static fields that are also registered as script fields.
 */
#include "scripts/engine/EngineSmallTypes.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineScriptRefs.h"
#include "scripts/engine/EngineText.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::DelegateObject;
using SObject = ScriptRuntime::Object;
using ScriptRuntime::String;

// Used both for the interface lookup just below and for its registration in DefineSmallTypes, so
// the two can't drift apart.
constexpr const char* kSocialNamespace = "VororEngine.SocialPlatforms";
constexpr const char* kGameCenterNamespace = "VororEngine.SocialPlatforms.GameCenter";

// Construction only stores names and pointers; the class is looked up at the first Get(), so these
// statics need no running script runtime.
ScriptClassRef s_ISocialPlatform("VororEngine.dll", kSocialNamespace, "ISocialPlatform");
// Name and parameter count must agree with the interface registered in DefineSmallTypes:
// ReportScore has 3 there, the other two 0. A mismatch makes Get() throw MissingMethodException at
// the first call, not at build time.
ScriptMethodRef s_PlatformLocalUser(s_ISocialPlatform, "get_localUser", 0);
ScriptMethodRef s_PlatformReportScore(s_ISocialPlatform, "ReportScore", 3);
ScriptMethodRef s_PlatformShowLeaderboard(s_ISocialPlatform, "ShowLeaderboardUI", 0);
} // namespace

// ---- social platform ------------------------------------------------------------------

SObject* ActivePlatform::_active = nullptr;

// A plain check and store: the platform is made on the main thread.
SObject* ActivePlatform::get_Instance()
{
    // If creation throws, _active stays null and the next call tries again.
    if (_active == nullptr)
        _active = SelectSocialPlatform();
    return _active;
}

// The class is found by name, and the object it yields has to implement ISocialPlatform, because
// Social calls it only through that interface's slots.
SObject* ActivePlatform::SelectSocialPlatform() { return ScriptRuntime::NewObject(EngineApiClass(kGameCenterNamespace, "GameCenterPlatform")); }

SObject* Social::get_Active() { return ActivePlatform::get_Instance(); }
// get_Active() may create the platform, so any of the Social calls can be the one that triggers
// its creation.
SObject* Social::get_localUser() { return CallSlot<SObject*>(s_PlatformLocalUser, get_Active()); }

void Social::ReportScore(int64_t score, String* board, DelegateObject* callback)
{
    // CallSlot deduces the argument types from what is passed here. score must therefore stay
    // int64_t to match the System.Int64 that the interface declares, and the order must be score,
    // board, callback.
    CallSlot<void>(s_PlatformReportScore, get_Active(), score, board, callback);
}

void Social::ShowLeaderboardUI() { CallSlot<void>(s_PlatformShowLeaderboard, get_Active()); }

// ---- remote settings --------------------------------------------------------------------

DelegateObject* RemoteSettings::Updated = nullptr;

void RemoteSettings::add_Updated(DelegateObject* value)
{
    // The new chain is computed from the one handed to the lambda, not from a separate read of
    // Updated, so it always builds on the value ChangeDelegate started from.
    ChangeDelegate(Updated, [value](DelegateObject* chain) { return ScriptRuntime::CombineDelegates(chain, value); });
}

void RemoteSettings::remove_Updated(DelegateObject* value)
{
    ChangeDelegate(Updated, [value](DelegateObject* chain) { return ScriptRuntime::RemoveDelegate(chain, value); });
}

void RemoteSettings::CallOnUpdate()
{
    // Updated is read once into a local. A handler that unsubscribes during the call changes the
    // field, but not the pointer already tested and in use.
    if (DelegateObject* handlers = Updated)
        ScriptRuntime::CallDelegate<void>(handlers);
}

// ---- resources, bones, state machines -----------------------------------------------------

Object* ResourceRequest::get_asset() { return Resources::Load(m_Path, m_Type); }

// Registered as .ctor below, so a derived script's constructor reaches it through its base call;
// it passes the object under construction to the engine.
void StateMachineBehaviour::Construct() { EngineCall::ScriptableObject_Internal_CreateScriptableObject(this); }

// Width 1920, height 1080 and refresh rate 60 give "1920 x 1080 @ 60Hz".
String* Resolution::ToString() const
{
    // Format takes an array of objects, so each integer is boxed as System.Int32 first. The array
    // index is the placeholder number: 0 width, 1 height, 2 refresh rate.
    ScriptRuntime::Class* int32 = ScriptRuntime::FindCorlibClass("System", "Int32");
    ScriptRuntime::Array* values = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 3);
    ScriptRuntime::ArraySetRef(values, 0, ScriptRuntime::Box(int32, &m_Width));
    ScriptRuntime::ArraySetRef(values, 1, ScriptRuntime::Box(int32, &m_Height));
    ScriptRuntime::ArraySetRef(values, 2, ScriptRuntime::Box(int32, &m_RefreshRate));
    return VororString::Format(ScriptRuntime::InternString("{0} x {1} @ {2}Hz"), values);
}

void DefineSmallTypes(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    // Declares the slots that the method references at the top resolve to. The delegate parameter
    // is spelled out as Action of Boolean, the type a platform's own ReportScore has to match.
    m.DefineInterface(kSocialNamespace, "ISocialPlatform")
        .AbstractMethod("get_localUser", "VororEngine.SocialPlatforms.Impl.LocalUser")
        .AbstractMethod("ReportScore", "System.Void", {"System.Int64", "System.String", "System.Action`1[System.Boolean]"})
        .AbstractMethod("ShowLeaderboardUI", "System.Void")
        .AbstractMethod("Authenticate", "System.Void", {"System.Object", "System.Action`1[System.Boolean]"});
    m.DefineClass<SObject>(kSocialNamespace, "ActivePlatform")
        .StaticField("_active", &ActivePlatform::_active, "VororEngine.SocialPlatforms.ISocialPlatform", kFieldPrivate)
        .Method<&ActivePlatform::get_Instance>("get_Instance")
        .Method<&ActivePlatform::SelectSocialPlatform>("SelectSocialPlatform");
    // ParamType counts from zero, so 2 is callback. Its C++ type, DelegateObject*, doesn't say
    // which delegate is meant, hence the explicit name.
    m.DefineClass<SObject>("VororEngine", "Social")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&Social::get_Active>("get_Active")
        .Method<&Social::get_localUser>("get_localUser")
        .Method<&Social::ReportScore>("ReportScore", {"score", "board", "callback"})
        .ParamType(2, "System.Action`1[System.Boolean]")
        .Method<&Social::ShowLeaderboardUI>("ShowLeaderboardUI");

    // The chain ends in Get() because the class itself is needed below as the owner of the nested
    // delegate type.
    ScriptRuntime::Class* remote = m.DefineClass<SObject>("VororEngine", "RemoteSettings")
                                       .Flags(ScriptRuntime::kTypeSealed)
                                       .StaticField("Updated", &RemoteSettings::Updated, "VororEngine.RemoteSettings/UpdatedEventHandler", kFieldPrivate)
                                       .Method<&RemoteSettings::add_Updated>("add_Updated", {"value"})
                                       .ParamType(0, "VororEngine.RemoteSettings/UpdatedEventHandler")
                                       .Method<&RemoteSettings::remove_Updated>("remove_Updated", {"value"})
                                       .ParamType(0, "VororEngine.RemoteSettings/UpdatedEventHandler")
                                       .Method<&RemoteSettings::CallOnUpdate>("CallOnUpdate")
                                       .Get();
    // The namespace is empty because a nested type is named through its owner, as in
    // "VororEngine.RemoteSettings/UpdatedEventHandler" above.
    m.DefineClass<DelegateObject>("", "UpdatedEventHandler").NestedIn(remote).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);

    m.DefineRuntimeClass("VororEngine", "SharedBetweenAnimatorsAttribute").Parent("System.Attribute");

    // m_Type needs its script type named because in C++ it is a plain object pointer; m_Path is
    // already typed as a string.
    m.DefineClass<ResourceRequest>("VororEngine", "ResourceRequest")
        .Parent<AsyncOperation>()
        .Field("m_Path", &ResourceRequest::m_Path)
        .Field("m_Type", &ResourceRequest::m_Type, "System.Type")
        .Method<&ResourceRequest::Construct>(".ctor")
        .Method<&ResourceRequest::get_asset>("get_asset");

    // Each Attribute call applies to the method registered just before it, so it has to stay
    // directly behind that method.
    m.DefineValueType<SkeletonBone>("VororEngine", "SkeletonBone")
        .Field("name", &SkeletonBone::name)
        .Field("parentName", &SkeletonBone::parentName)
        .Field("position", &SkeletonBone::position)
        .Field("rotation", &SkeletonBone::rotation)
        .Field("scale", &SkeletonBone::scale)
        .Method<&SkeletonBone::get_transformModified>("get_transformModified")
        .Attribute("System.ObsoleteAttribute", {"transformModified is no longer used and has been deprecated."})
        .Method<&SkeletonBone::set_transformModified>("set_transformModified", {"value"})
        .Attribute("System.ObsoleteAttribute", {"transformModified is no longer used and has been deprecated."});

    using SMB = StateMachineBehaviour;
    // Each message is registered twice under one script name, without and with a trailing
    // controller. The C++ methods have different names so that each can be named as a template
    // argument without ambiguity. Virtual() gives each overload its own slot, so a script can
    // override one and leave the other empty.
    m.DefineClass<SMB>("VororEngine", "StateMachineBehaviour")
        .Parent<ScriptableObject>()
        .Abstract()
        .Method<&SMB::Construct>(".ctor")
        .Method<&SMB::OnStateEnter>("OnStateEnter", {"animator", "stateInfo", "layerIndex"}).Virtual()
        .Method<&SMB::OnStateEnterController>("OnStateEnter", {"animator", "stateInfo", "layerIndex", "controller"}).Virtual()
        .Method<&SMB::OnStateExit>("OnStateExit", {"animator", "stateInfo", "layerIndex"}).Virtual()
        .Method<&SMB::OnStateExitController>("OnStateExit", {"animator", "stateInfo", "layerIndex", "controller"}).Virtual()
        .Method<&SMB::OnStateUpdate>("OnStateUpdate", {"animator", "stateInfo", "layerIndex"}).Virtual()
        .Method<&SMB::OnStateUpdateController>("OnStateUpdate", {"animator", "stateInfo", "layerIndex", "controller"}).Virtual()
        .Method<&SMB::OnStateMove>("OnStateMove", {"animator", "stateInfo", "layerIndex"}).Virtual()
        .Method<&SMB::OnStateMoveController>("OnStateMove", {"animator", "stateInfo", "layerIndex", "controller"}).Virtual()
        .Method<&SMB::OnStateIK>("OnStateIK", {"animator", "stateInfo", "layerIndex"}).Virtual()
        .Method<&SMB::OnStateIKController>("OnStateIK", {"animator", "stateInfo", "layerIndex", "controller"}).Virtual()
        .Method<&SMB::OnStateMachineEnter>("OnStateMachineEnter", {"animator", "stateMachinePathHash"}).Virtual()
        .Method<&SMB::OnStateMachineEnterController>("OnStateMachineEnter", {"animator", "stateMachinePathHash", "controller"}).Virtual()
        .Method<&SMB::OnStateMachineExit>("OnStateMachineExit", {"animator", "stateMachinePathHash"}).Virtual()
        .Method<&SMB::OnStateMachineExitController>("OnStateMachineExit", {"animator", "stateMachinePathHash", "controller"}).Virtual();
}
} // namespace VororEngine
