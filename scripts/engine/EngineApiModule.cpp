/*
 * Describes the engine's classes to the script runtime as the module VororEngine.dll.
 * RegisterEngineApiModule registers the internal calls and then hands DefineEngineApi to the
 * runtime, which passes it a module builder. DefineEngineApi sends that one builder through a
 * series of Define functions, some written here and some declared in headers or below. They chain
 * calls that tie a script name to a C++ field or function, and calls such as ParamType, Attribute
 * and Virtual refine the entry just before them. The builder is the state they share, so each
 * definition adds to the same module.
 */
#include "scripts/engine/EngineApiModule.h"

#include "scripts/engine/EngineAnimation.h"
#include "scripts/engine/EngineAnimator.h"
#include "scripts/engine/EngineCallMethods.h"
#include "scripts/engine/EngineApplication.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineGUI.h"
#include "scripts/engine/EngineGraphicsApi.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineInputEvents.h"
#include "scripts/engine/EngineMaterials.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineParticles.h"
#include "scripts/engine/EnginePhysicsQueries.h"
#include "scripts/engine/EnginePhysicsResults.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineTextures.h"
#include "EngineCallWrappers.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

// Declared at global scope, unlike the group below. Moving it into VororEngine would declare a
// different function, and the call in DefineEngineApi would no longer reach this one.
void DefineMouseEvents(ScriptRuntime::ModuleBuilder& m);

namespace VororEngine
{
// Declared here so that DefineLogging can pass its address as the class constructor of Debug.
void DebugClassConstructor();
// These declarations are written by hand, so namespace and parameter must match the definitions
// exactly. A mismatch still compiles here and shows up as an unresolved symbol when the program is
// linked.
void DefineComponents(ScriptRuntime::ModuleBuilder& m);
void DefineAttributes(ScriptRuntime::ModuleBuilder& m);
void DefineSprites(ScriptRuntime::ModuleBuilder& m);
void DefineColours(ScriptRuntime::ModuleBuilder& m);
void DefineFonts(ScriptRuntime::ModuleBuilder& m);
void DefineRenderers(ScriptRuntime::ModuleBuilder& m);
void DefineMeshes(ScriptRuntime::ModuleBuilder& m);
void DefineRectTransformUtility(ScriptRuntime::ModuleBuilder& m);
void DefineStackTraceUtility(ScriptRuntime::ModuleBuilder& m);
void DefinePlayerConnection(ScriptRuntime::ModuleBuilder& m);
void DefineSmallTypes(ScriptRuntime::ModuleBuilder& m);
void DefineVideoAndWaits(ScriptRuntime::ModuleBuilder& m);
void DefineJavaBridge(ScriptRuntime::ModuleBuilder& m);
void DefineJniWrappers(ScriptRuntime::ModuleBuilder& m);
namespace iOS
{
// The namespace is part of the function's identity, so the call in DefineEngineApi has to spell
// out iOS as well.
void DefineNotifications(ScriptRuntime::ModuleBuilder& m);
}
namespace SocialPlatforms::GameCenter
{
// Sits two namespaces deep; the call below names both of them.
void DefineGameCenter(ScriptRuntime::ModuleBuilder& m);
}
// Back in VororEngine itself, since the two nested namespaces have been closed.
void DefineDelegateHelpers(ScriptRuntime::ModuleBuilder& m);
void DefineWebRequests(ScriptRuntime::ModuleBuilder& m);
void DefineWWW(ScriptRuntime::ModuleBuilder& m);

namespace
{
using ScriptRuntime::String;

// Classes without instances of their own (static members only).
struct StaticClass : ScriptRuntime::Object
{
};

// Registers the vector, quaternion and matrix types. The quoted name is what scripts look up and
// the pointer is what runs, and the compiler does not compare the two: a wrong string still builds
// and then fails or misleads at lookup.
void DefineVectors(ScriptRuntime::ModuleBuilder& m)
{
    // Construct is exposed as .ctor, the runtime's name for an instance constructor, and
    // op_Addition and op_Subtraction are the names script languages use for the + and - operators.
    // The cast on Normalize picks the member overload that takes and returns nothing.
    m.DefineValueType<Vector2>("VororEngine", "Vector2")
        .Field("x", &Vector2::x)
        .Field("y", &Vector2::y)
        .Method<&Vector2::get_Item>("get_Item", {"index"})
        .Method<&Vector2::set_Item>("set_Item", {"index", "value"})
        .Method<&Vector2::get_magnitude>("get_magnitude")
        .Method<&Vector2::get_sqrMagnitude>("get_sqrMagnitude")
        .Method<static_cast<void (Vector2::*)()>(&Vector2::Normalize)>("Normalize")
        .Method<&Vector2::get_normalized>("get_normalized")
        .Method<&Vector2::GetHashCode>("GetHashCode")
        .Method<&Vector2::Equals>("Equals", {"other"})
        .Method<&Vector2::ToString>("ToString")
        .Method<&Vector2::Lerp>("Lerp", {"a", "b", "t"})
        .Method<&Vector2::Scale>("Scale", {"a", "b"})
        .Method<&Vector2::Dot>("Dot", {"lhs", "rhs"})
        .Method<&Vector2::Angle>("Angle", {"from", "to"})
        .Method<&Vector2::Construct>(".ctor", {"x", "y"})
        .Method<&Vector2::get_zero>("get_zero")
        .Method<&Vector2::op_Addition>("op_Addition", {"a", "b"})
        .Method<&Vector2::op_Subtraction>("op_Subtraction", {"a", "b"});

    // The braces list parameter names in the order of the C++ signature. For MoveTowards, current
    // is argument 0, target is 1 and maxDistanceDelta is 2; swapping two names changes the
    // description but not the call.
    m.DefineValueType<Vector3>("VororEngine", "Vector3")
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Method<&Vector3::get_Item>("get_Item", {"index"})
        .Method<&Vector3::set_Item>("set_Item", {"index", "value"})
        .Method<&Vector3::get_magnitude>("get_magnitude")
        .Method<&Vector3::get_sqrMagnitude>("get_sqrMagnitude")
        .Method<&Vector3::get_normalized>("get_normalized")
        .Method<&Vector3::GetHashCode>("GetHashCode")
        .Method<&Vector3::Equals>("Equals", {"other"})
        .Method<&Vector3::ToString>("ToString")
        .Method<&Vector3::Slerp>("Slerp", {"a", "b", "t"})
        .Method<&Vector3::Lerp>("Lerp", {"a", "b", "t"})
        .Method<&Vector3::MoveTowards>("MoveTowards", {"current", "target", "maxDistanceDelta"})
        .Method<&Vector3::Cross>("Cross", {"lhs", "rhs"})
        .Method<&Vector3::Dot>("Dot", {"lhs", "rhs"})
        .Method<&Vector3::Angle>("Angle", {"from", "to"})
        .Method<&Vector3::Distance>("Distance", {"a", "b"})
        .Method<&Vector3::ClampMagnitude>("ClampMagnitude", {"vector", "maxLength"});

    // Instance and static functions are registered through the same Method call; the type of the
    // pointer tells them apart, so no flag is needed here.
    m.DefineValueType<Vector4>("VororEngine", "Vector4")
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w)
        .Method<&Vector4::get_Item>("get_Item", {"index"})
        .Method<&Vector4::set_Item>("set_Item", {"index", "value"})
        .Method<&Vector4::GetHashCode>("GetHashCode")
        .Method<&Vector4::Equals>("Equals", {"other"})
        .Method<&Vector4::ToString>("ToString")
        .Method<&Vector4::Dot>("Dot", {"a", "b"});

    // The casts choose one overload each: LookRotation with both vectors and Euler with three
    // floats. A plain function pointer type, without Quaternion::*, selects a static function.
    m.DefineValueType<Quaternion>("VororEngine", "Quaternion")
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Method<&Quaternion::get_eulerAngles>("get_eulerAngles")
        .Method<&Quaternion::GetHashCode>("GetHashCode")
        .Method<&Quaternion::Equals>("Equals", {"other"})
        .Method<&Quaternion::ToString>("ToString")
        .Method<&Quaternion::AngleAxis>("AngleAxis", {"angle", "axis"})
        .Method<static_cast<Quaternion (*)(Vector3, Vector3)>(&Quaternion::LookRotation)>("LookRotation", {"forward", "upwards"})
        .Method<&Quaternion::Inverse>("Inverse", {"rotation"})
        .Method<static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler)>("Euler", {"x", "y", "z"})
        .Method<&Quaternion::Dot>("Dot", {"a", "b"});

    // The sixteen elements are listed with the first digit running fastest: m00, m10, m20, m30,
    // then m01. Each name must stay beside the member of the same name, since a swapped pair has
    // the same type and would compile. The cast on get_Item picks the const overload with a single
    // index.
    m.DefineValueType<Matrix4x4>("VororEngine", "Matrix4x4")
        .Field("m00", &Matrix4x4::m00).Field("m10", &Matrix4x4::m10).Field("m20", &Matrix4x4::m20).Field("m30", &Matrix4x4::m30)
        .Field("m01", &Matrix4x4::m01).Field("m11", &Matrix4x4::m11).Field("m21", &Matrix4x4::m21).Field("m31", &Matrix4x4::m31)
        .Field("m02", &Matrix4x4::m02).Field("m12", &Matrix4x4::m12).Field("m22", &Matrix4x4::m22).Field("m32", &Matrix4x4::m32)
        .Field("m03", &Matrix4x4::m03).Field("m13", &Matrix4x4::m13).Field("m23", &Matrix4x4::m23).Field("m33", &Matrix4x4::m33)
        .Method<static_cast<float (Matrix4x4::*)(int32_t) const>(&Matrix4x4::get_Item)>("get_Item", {"index"})
        .Method<&Matrix4x4::GetColumn>("GetColumn", {"i"})
        .Method<&Matrix4x4::MultiplyPoint3x4>("MultiplyPoint3x4", {"point"})
        .Method<&Matrix4x4::get_inverse>("get_inverse")
        .Method<&Matrix4x4::GetHashCode>("GetHashCode")
        .Method<&Matrix4x4::Equals>("Equals", {"other"})
        .Method<&Matrix4x4::ToString>("ToString")
        .Method<&Matrix4x4::TRS>("TRS", {"pos", "q", "s"});
}

// Registers small structs whose script field names often differ from the C++ members. With the
// exception of RangeInt their fields are marked private, so scripts are meant to go through the
// methods.
void DefineSmallValueTypes(ScriptRuntime::ModuleBuilder& m)
{
    // The script side sees m_Center and m_Extents where C++ has center and extents. The size and
    // both corners are offered as methods and have no fields, so there is no second copy to keep
    // in step.
    m.DefineValueType<Bounds>("VororEngine", "Bounds")
        .Field("m_Center", &Bounds::center, ScriptRuntime::kFieldPrivate)
        .Field("m_Extents", &Bounds::extents, ScriptRuntime::kFieldPrivate)
        .Method<&Bounds::get_size>("get_size")
        .Method<&Bounds::get_min>("get_min")
        .Method<&Bounds::get_max>("get_max")
        .Method<&Bounds::Encapsulate>("Encapsulate", {"point"})
        .Method<&Bounds::GetHashCode>("GetHashCode")
        .Method<&Bounds::Equals>("Equals", {"other"})
        .Method<&Bounds::ToString>("ToString");
    // Exposes the id alone, with no methods; the field is described so that the runtime knows what
    // the struct contains.
    m.DefineValueType<PropertyName>("VororEngine", "PropertyName").Field("id", &PropertyName::id, ScriptRuntime::kFieldPrivate);
    // The script field is m_Mask while the C++ member is mask; get_value gives scripts access to
    // the private number.
    m.DefineValueType<LayerMask>("VororEngine", "LayerMask")
        .Field("m_Mask", &LayerMask::mask, ScriptRuntime::kFieldPrivate)
        .Method<&LayerMask::get_value>("get_value");
    // Origin and direction are private here and no getters are registered for them; scripts get
    // GetPoint and ToString.
    m.DefineValueType<Ray>("VororEngine", "Ray")
        .Field("m_Origin", &Ray::origin, ScriptRuntime::kFieldPrivate)
        .Field("m_Direction", &Ray::direction, ScriptRuntime::kFieldPrivate)
        .Method<&Ray::GetPoint>("GetPoint", {"distance"})
        .Method<&Ray::ToString>("ToString");
    // The names m_XMin and m_YMin stand for the members x and y, and the other two fields are
    // sizes, not far edges. MinMaxRect takes edges instead, so its last two arguments are not a
    // width and height. The casts pick Contains for a 2D point and Overlaps with the allowInverse
    // flag.
    m.DefineValueType<Rect>("VororEngine", "Rect")
        .Field("m_XMin", &Rect::x, ScriptRuntime::kFieldPrivate)
        .Field("m_YMin", &Rect::y, ScriptRuntime::kFieldPrivate)
        .Field("m_Width", &Rect::width, ScriptRuntime::kFieldPrivate)
        .Field("m_Height", &Rect::height, ScriptRuntime::kFieldPrivate)
        .Method<&Rect::MinMaxRect>("MinMaxRect", {"xmin", "ymin", "xmax", "ymax"})
        .Method<static_cast<bool (Rect::*)(Vector2) const>(&Rect::Contains)>("Contains", {"point"})
        .Method<static_cast<bool (Rect::*)(Rect, bool) const>(&Rect::Overlaps)>("Overlaps", {"other", "allowInverse"})
        .Method<&Rect::GetHashCode>("GetHashCode")
        .Method<&Rect::Equals>("Equals", {"other"})
        .Method<&Rect::ToString>("ToString");
    // Four separate 32-bit words make up the 128 bits. Their numbering is part of the names, so
    // word 0 must stay bound to u32_0.
    m.DefineValueType<Hash128>("VororEngine", "Hash128")
        .Field("m_u32_0", &Hash128::u32_0, ScriptRuntime::kFieldPrivate)
        .Field("m_u32_1", &Hash128::u32_1, ScriptRuntime::kFieldPrivate)
        .Field("m_u32_2", &Hash128::u32_2, ScriptRuntime::kFieldPrivate)
        .Field("m_u32_3", &Hash128::u32_3, ScriptRuntime::kFieldPrivate)
        .Method<&Hash128::ToString>("ToString")
        .Method<&Hash128::Equals>("Equals", {"obj"})
        .Method<&Hash128::GetHashCode>("GetHashCode");
    // The fields carry no private flag, so start and length are public to scripts; the end is
    // reached through a method and is not a third field.
    m.DefineValueType<RangeInt>("VororEngine", "RangeInt")
        .Field("start", &RangeInt::start)
        .Field("length", &RangeInt::length)
        .Method<&RangeInt::get_end>("get_end");
}

// Registers classes that have static members only. They share StaticClass as their C++ type
// because no instance data has to be described, and the methods come from other C++ types or
// straight from the engine calls.
void DefineStaticHelpers(ScriptRuntime::ModuleBuilder& m)
{
    // Min, Max and Clamp are cast to their float overloads. Without the cast an overloaded name
    // has no single address and cannot be used as a template argument. The other entries are
    // passed without a cast.
    m.DefineClass<StaticClass>("VororEngine", "Mathf")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<static_cast<float (*)(float, float)>(&Mathf::Min)>("Min", {"a", "b"})
        .Method<static_cast<float (*)(float, float)>(&Mathf::Max)>("Max", {"a", "b"})
        .Method<&Mathf::Round>("Round", {"f"})
        .Method<&Mathf::RoundToInt>("RoundToInt", {"f"})
        .Method<static_cast<float (*)(float, float, float)>(&Mathf::Clamp)>("Clamp", {"value", "min", "max"})
        .Method<&Mathf::Clamp01>("Clamp01", {"value"})
        .Method<&Mathf::Lerp>("Lerp", {"a", "b", "t"})
        .Method<&Mathf::Approximately>("Approximately", {"a", "b"})
        .Method<&Mathf::GammaToLinearSpace>("GammaToLinearSpace", {"value"})
        .Method<&Mathf::LinearToGammaSpace>("LinearToGammaSpace", {"value"})
        .Method<&Mathf::IsPowerOfTwo>("IsPowerOfTwo", {"value"})
        .Method<&Mathf::NextPowerOfTwo>("NextPowerOfTwo", {"value"});
    // The static fields are bound by address, so scripts and C++ share the same storage. The class
    // constructor is registered with them, as the runtime's hook for setting up a class before its
    // first use.
    m.DefineClass<StaticClass>("VororEngine", "FloatLimits")
        .Flags(ScriptRuntime::kTypeSealed)
        .StaticField("smallestNormal", &FloatLimits::smallestNormal)
        .StaticField("smallestDenormal", &FloatLimits::smallestDenormal)
        .StaticField("flushToZero", &FloatLimits::flushToZero)
        .ClassConstructor(&FloatLimits::ClassConstructor);
    // Range is bound to the float overload; the integer version goes under its own name,
    // RandomRangeInt, so the two cannot be confused at lookup.
    m.DefineClass<StaticClass>("VororEngine", "Random")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<static_cast<float (*)(float, float)>(&Random::Range)>("Range", {"min", "max"})
        .Method<&Random::RandomRangeInt>("RandomRangeInt", {"min", "max"})
        .Method<&Random::get_value>("get_value");
    // The frame clock: nothing but the engine calls.
    m.DefineClass<StaticClass>("VororEngine", "Time")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&EngineCall::Time_get_time>("get_time")
        .Method<&EngineCall::Time_get_deltaTime>("get_deltaTime")
        .Method<&EngineCall::Time_get_fixedTime>("get_fixedTime")
        .Method<&EngineCall::Time_get_unscaledTime>("get_unscaledTime")
        .Method<&EngineCall::Time_get_unscaledDeltaTime>("get_unscaledDeltaTime")
        .Method<&EngineCall::Time_get_fixedDeltaTime>("get_fixedDeltaTime")
        .Method<&EngineCall::Time_get_smoothDeltaTime>("get_smoothDeltaTime")
        .Method<&EngineCall::Time_get_timeScale>("get_timeScale")
        .Method<&EngineCall::Time_set_timeScale>("set_timeScale", {"value"})
        .Method<&EngineCall::Time_get_frameCount>("get_frameCount")
        .Method<&EngineCall::Time_get_realtimeSinceStartup>("get_realtimeSinceStartup");
    // The index given to ParamType counts from 0, so 1 means the parameter named type. The string
    // gives the type that scripts see for it.
    m.DefineClass<StaticClass>("VororEngine", "JsonUtility")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&EngineCall::JsonUtility_FromJson>("FromJson", {"json", "type"})
        .ParamType(1, "System.Type");
    // The args parameter is described as an object array, which tells the runtime the element type
    // that a plain array pointer in C++ does not show.
    m.DefineClass<StaticClass>("VororEngine", "VororString")
        .Flags(ScriptRuntime::kTypeSealed)
        .Method<&VororString::Format>("Format", {"fmt", "args"})
        .ParamType(1, "System.Object[]");
}

// Registers the logging interfaces, their two implementing classes and the static Debug class.
// Several type names, such as VororEngine.LogType, are used here although DefineApplication
// defines them later, so these strings have to work ahead of the definition.
void DefineLogging(ScriptRuntime::ModuleBuilder& m)
{
    // Interface methods have no C++ function to read a signature from, so the strings give the
    // return type first and then the parameter types in order.
    m.DefineInterface("VororEngine", "ILogHandler")
        .AbstractMethod("LogFormat", "System.Void", {"VororEngine.LogType", "VororEngine.Object", "System.String", "System.Object[]"})
        .AbstractMethod("LogException", "System.Void", {"System.Exception", "VororEngine.Object"});
    // ILogger extends ILogHandler, so it does not repeat the LogFormat with a context object or
    // LogException. The LogFormat listed here is a different overload, without the context; a
    // class implementing ILogger needs both.
    m.DefineInterface("VororEngine", "ILogger")
        .Implements("VororEngine.ILogHandler")
        .AbstractMethod("get_logHandler", "VororEngine.ILogHandler")
        .AbstractMethod("set_logHandler", "System.Void", {"VororEngine.ILogHandler"})
        .AbstractMethod("get_logEnabled", "System.Boolean")
        .AbstractMethod("set_logEnabled", "System.Void", {"System.Boolean"})
        .AbstractMethod("get_filterLogType", "VororEngine.LogType")
        .AbstractMethod("set_filterLogType", "System.Void", {"VororEngine.LogType"})
        .AbstractMethod("IsLogTypeAllowed", "System.Boolean", {"VororEngine.LogType"})
        .AbstractMethod("Log", "System.Void", {"VororEngine.LogType", "System.Object"})
        .AbstractMethod("Log", "System.Void", {"VororEngine.LogType", "System.Object", "VororEngine.Object"})
        .AbstractMethod("LogFormat", "System.Void", {"VororEngine.LogType", "System.String", "System.Object[]"});
    // ParamType restates types that C++ holds more loosely. Parameter 0 must be described as
    // LogType and 3 as an object array, so that the signature agrees with ILogHandler.LogFormat;
    // otherwise an implementation could not be matched to the interface method.
    m.DefineClass<DebugLogHandler>("VororEngine", "DebugLogHandler")
        .Implements("VororEngine.ILogHandler")
        .Method<&DebugLogHandler::LogFormat>("LogFormat", {"logType", "context", "format", "args"})
        .ParamType(0, "VororEngine.LogType")
        .ParamType(3, "System.Object[]")
        .Method<&DebugLogHandler::LogException>("LogException", {"exception", "context"});
    using LogTyped = void (Logger::*)(int32_t, ScriptRuntime::Object*);
    using LogWithContext = void (Logger::*)(int32_t, ScriptRuntime::Object*, ScriptRuntime::Object*);
    using FormatTyped = void (Logger::*)(int32_t, String*, ScriptRuntime::Array*);
    using FormatWithContext = void (Logger::*)(int32_t, ScriptRuntime::Object*, String*, ScriptRuntime::Array*);
    // The aliases above name the four overload shapes, so each cast below picks exactly one Log or
    // LogFormat. In C++ the log type is an int32_t and the context a plain object; the ParamType
    // calls turn these into LogType and VororEngine.Object for scripts. That keeps the overloads
    // in line with ILogger and ILogHandler. A ParamType call belongs to the method just before it,
    // so a new method must not be inserted between the two.
    m.DefineClass<Logger>("VororEngine", "Logger")
        .Implements("VororEngine.ILogger")
        .Field("<logHandler>k__BackingField", &Logger::logHandler, "VororEngine.ILogHandler", ScriptRuntime::kFieldPrivate)
        .Field("<logEnabled>k__BackingField", &Logger::logEnabled, ScriptRuntime::kFieldPrivate)
        .Field("<filterLogType>k__BackingField", &Logger::filterLogType, "VororEngine.LogType", ScriptRuntime::kFieldPrivate)
        .Method<&Logger::Construct>(".ctor", {"logHandler"})
        .ParamType(0, "VororEngine.ILogHandler")
        .Method<&Logger::get_logHandler>("get_logHandler")
        .Method<&Logger::set_logHandler>("set_logHandler", {"value"})
        .ParamType(0, "VororEngine.ILogHandler")
        .Method<&Logger::get_logEnabled>("get_logEnabled")
        .Method<&Logger::set_logEnabled>("set_logEnabled", {"value"})
        .Method<&Logger::get_filterLogType>("get_filterLogType")
        .Method<&Logger::set_filterLogType>("set_filterLogType", {"value"})
        .ParamType(0, "VororEngine.LogType")
        .Method<&Logger::IsLogTypeAllowed>("IsLogTypeAllowed", {"logType"})
        .ParamType(0, "VororEngine.LogType")
        .Method<&Logger::GetString>("GetString", {"message"})
        .Method<static_cast<LogTyped>(&Logger::Log)>("Log", {"logType", "message"})
        .ParamType(0, "VororEngine.LogType")
        .Method<static_cast<LogWithContext>(&Logger::Log)>("Log", {"logType", "message", "context"})
        .ParamType(0, "VororEngine.LogType")
        .ParamType(2, "VororEngine.Object")
        .Method<static_cast<FormatTyped>(&Logger::LogFormat)>("LogFormat", {"logType", "format", "args"})
        .ParamType(0, "VororEngine.LogType")
        .ParamType(2, "System.Object[]")
        .Method<static_cast<FormatWithContext>(&Logger::LogFormat)>("LogFormat", {"logType", "context", "format", "args"})
        .ParamType(0, "VororEngine.LogType")
        .ParamType(1, "VororEngine.Object")
        .ParamType(3, "System.Object[]")
        .Method<&Logger::LogException>("LogException", {"exception", "context"})
        .ParamType(1, "VororEngine.Object");
    // The functions come from DebugApi, while scripts see one sealed class named Debug. The getter
    // is bound as get_vororLogger although the C++ function is get_logger, so search for both
    // names when changing it. Overloads that share a script name differ in parameter count: Log
    // takes a message, or a message and a context. The position of the context varies too: it is
    // parameter 1 of Log but parameter 0 of the three-argument LogErrorFormat, and the ParamType
    // index must follow.
    m.DefineClass<StaticClass>("VororEngine", "Debug")
        .Flags(ScriptRuntime::kTypeSealed)
        .StaticField("s_Logger", &DebugApi::s_Logger, ScriptRuntime::kFieldPrivate)
        .ClassConstructor(&DebugClassConstructor)
        .Method<&DebugApi::get_logger>("get_vororLogger")
        .Method<static_cast<void (*)(ScriptRuntime::Object*)>(&DebugApi::Log)>("Log", {"message"})
        .Method<static_cast<void (*)(ScriptRuntime::Object*)>(&DebugApi::LogError)>("LogError", {"message"})
        .Method<static_cast<void (*)(ScriptRuntime::Object*)>(&DebugApi::LogWarning)>("LogWarning", {"message"})
        .Method<&DebugApi::LogDetail>("LogDetail", {"message"})
        .Method<static_cast<void (*)(ScriptRuntime::ExceptionObject*)>(&DebugApi::LogException)>("LogException", {"exception"})
        .Method<static_cast<void (*)(ScriptRuntime::Object*, ScriptRuntime::Object*)>(&DebugApi::Log)>("Log", {"message", "context"})
        .ParamType(1, "VororEngine.Object")
        .Method<static_cast<void (*)(ScriptRuntime::Object*, ScriptRuntime::Object*)>(&DebugApi::LogError)>("LogError", {"message", "context"})
        .ParamType(1, "VororEngine.Object")
        .Method<static_cast<void (*)(ScriptRuntime::Object*, ScriptRuntime::Object*)>(&DebugApi::LogWarning)>("LogWarning", {"message", "context"})
        .ParamType(1, "VororEngine.Object")
        .Method<&DebugApi::LogFormat>("LogFormat", {"format", "args"})
        .ParamType(1, "System.Object[]")
        .Method<static_cast<void (*)(ScriptRuntime::String*, ScriptRuntime::Array*)>(&DebugApi::LogErrorFormat)>("LogErrorFormat", {"format", "args"})
        .ParamType(1, "System.Object[]")
        .Method<static_cast<void (*)(ScriptRuntime::Object*, ScriptRuntime::String*, ScriptRuntime::Array*)>(&DebugApi::LogErrorFormat)>(
            "LogErrorFormat", {"context", "format", "args"})
        .ParamType(0, "VororEngine.Object")
        .ParamType(2, "System.Object[]")
        .Method<&DebugApi::LogWarningFormat>("LogWarningFormat", {"context", "format", "args"})
        .ParamType(0, "VororEngine.Object")
        .ParamType(2, "System.Object[]")
        .Method<static_cast<void (*)(ScriptRuntime::ExceptionObject*, ScriptRuntime::Object*)>(&DebugApi::LogException)>("LogException",
                                                                                                                     {"exception", "context"})
        .ParamType(1, "VororEngine.Object");
}

// Registers the curve, gradient and event types of animation. Keyframe is a value type, while the
// other three are classes and are handled by reference.
void DefineAnimation(ScriptRuntime::ModuleBuilder& m)
{
    // Four floats' worth of key data are described as private fields. The tangent mode is offered
    // through a getter and a setter and has no field in this list.
    m.DefineValueType<Keyframe>("VororEngine", "Keyframe")
        .Field("m_Time", &Keyframe::time, ScriptRuntime::kFieldPrivate)
        .Field("m_Value", &Keyframe::value, ScriptRuntime::kFieldPrivate)
        .Field("m_InTangent", &Keyframe::inTangent, ScriptRuntime::kFieldPrivate)
        .Field("m_OutTangent", &Keyframe::outTangent, ScriptRuntime::kFieldPrivate)
        .Method<&Keyframe::get_tangentMode>("get_tangentMode")
        .Method<&Keyframe::set_tangentMode>("set_tangentMode", {"value"});
    // The curve's private m_Ptr is its one described field, so scripts see no key storage and must
    // ask through the methods. GetKeys and get_keys are both registered, because a lookup by name
    // may ask for the plain method or for the property getter.
    m.DefineClass<AnimationCurve>("VororEngine", "AnimationCurve")
        .Flags(ScriptRuntime::kTypeSealed)
        .Field("m_Ptr", &AnimationCurve::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&AnimationCurve::Evaluate>("Evaluate", {"time"})
        .Method<&AnimationCurve::get_length>("get_length")
        .Method<&AnimationCurve::GetKeys>("GetKeys")
        .Method<&AnimationCurve::get_keys>("get_keys")
        .Method<&AnimationCurve::get_Item>("get_Item", {"index"})
        .Method<&AnimationCurve::Linear>("Linear", {"timeStart", "valueStart", "timeEnd", "valueEnd"})
        .Method<&AnimationCurve::_ctor>(".ctor");
    // Follows the curve's pattern of a private m_Ptr and a constructor bound from _ctor. Cleanup
    // is registered under its own name, so scripts can look it up like an ordinary method.
    m.DefineClass<Gradient>("VororEngine", "Gradient")
        .Flags(ScriptRuntime::kTypeSealed)
        .Field("m_Ptr", &Gradient::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&Gradient::_ctor>(".ctor")
        .Method<&Gradient::Cleanup>("Cleanup");
    // The nine fields are private but still described, so the runtime can find them by name and
    // knows which of them refer to other objects. The string, object, float and int parameters sit
    // side by side in separate fields, so an event can carry all four at once.
    m.DefineClass<AnimationEvent>("VororEngine", "AnimationEvent")
        .Field("m_Time", &AnimationEvent::m_Time, ScriptRuntime::kFieldPrivate)
        .Field("m_FunctionName", &AnimationEvent::m_FunctionName, ScriptRuntime::kFieldPrivate)
        .Field("m_StringParameter", &AnimationEvent::m_StringParameter, ScriptRuntime::kFieldPrivate)
        .Field("m_ObjectReferenceParameter", &AnimationEvent::m_ObjectReferenceParameter, ScriptRuntime::kFieldPrivate)
        .Field("m_FloatParameter", &AnimationEvent::m_FloatParameter, ScriptRuntime::kFieldPrivate)
        .Field("m_IntParameter", &AnimationEvent::m_IntParameter, ScriptRuntime::kFieldPrivate)
        .Field("m_MessageOptions", &AnimationEvent::m_MessageOptions, ScriptRuntime::kFieldPrivate)
        .Field("m_Source", &AnimationEvent::m_Source, ScriptRuntime::kFieldPrivate)
        .Field("m_StateSender", &AnimationEvent::m_StateSender, ScriptRuntime::kFieldPrivate)
        .Method<&AnimationEvent::_ctor>(".ctor")
        .Method<&AnimationEvent::get_isFiredByLegacy>("get_isFiredByLegacy")
        .Method<&AnimationEvent::get_isFiredByAnimator>("get_isFiredByAnimator")
        .Method<&AnimationEvent::get_animationState>("get_animationState");
}

// Registers the event system, from the delegate types through the stored and runtime calls to the
// event classes themselves. Base classes are defined ahead of the classes that name them in
// Parent; keep that order when adding one.
void DefineEvents(ScriptRuntime::ModuleBuilder& m)
{
    // Shared by the definitions in this function; type names passed as strings still need the full
    // namespace written out.
    const char* ns = "VororEngine.Events";
    // A short local name, which also lets the flag be combined with kFieldNotSerialized in the
    // longer field lines.
    const uint32_t kPrivate = ScriptRuntime::kFieldPrivate;
    // The delegate types share the C++ class DelegateObject and differ only in their script
    // description. Parent is given by name here, since MulticastDelegate belongs to the System
    // namespace and not to this module.
    m.DefineClass<ScriptRuntime::DelegateObject>(ns, "VororAction").Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed);
    // Delegates of one to four typed arguments.
    const char* const actions[] = {"VororAction`1", "VororAction`2", "VororAction`3", "VororAction`4"};
    // The index is n - 1 because the array starts at 0: n = 2 takes VororAction`2 and declares two
    // type parameters. The number after the backtick is the runtime's count of type parameters, so
    // it must agree with the value passed to GenericDefinition.
    for (int n = 1; n <= 4; ++n)
        m.DefineClass<ScriptRuntime::DelegateObject>(ns, actions[n - 1]).Parent("System.MulticastDelegate").Flags(ScriptRuntime::kTypeSealed).GenericDefinition(n);
    // A value type with public fields, so copying it copies the items reference and the count, not
    // the elements.
    m.DefineValueType<CallArray>(ns, "CallArray").Field("items", &CallArray::items).Field("count", &CallArray::count);
    // The stored parts of an event are private fields marked for storing, in classes marked serializable.
    const char* kSerializable = "System.SerializableAttribute";
    // Attached to a field by an Attribute call directly after it; the same call straight after
    // DefineClass marks the class instead.
    const char* kStored = "VororEngine.SerializeField";
    // One slot for each kind of argument: object, int, float, string and bool, with a type name
    // beside the object. All six carry the stored mark. OnBeforeSerialize and OnAfterDeserialize
    // are registered by those exact names so that they can be found around saving and loading.
    m.DefineClass<ArgumentCache>(ns, "ArgumentCache")
        .Attribute(kSerializable)
        .Field("m_ObjectArgument", &ArgumentCache::m_ObjectArgument, "VororEngine.Object", kPrivate).Attribute(kStored)
        .Field("m_ObjectArgumentAssemblyTypeName", &ArgumentCache::m_ObjectArgumentAssemblyTypeName, kPrivate).Attribute(kStored)
        .Field("m_IntArgument", &ArgumentCache::m_IntArgument, kPrivate).Attribute(kStored)
        .Field("m_FloatArgument", &ArgumentCache::m_FloatArgument, kPrivate).Attribute(kStored)
        .Field("m_StringArgument", &ArgumentCache::m_StringArgument, kPrivate).Attribute(kStored)
        .Field("m_BoolArgument", &ArgumentCache::m_BoolArgument, kPrivate).Attribute(kStored)
        .Method<&ArgumentCache::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&ArgumentCache::OnAfterDeserialize>("OnAfterDeserialize");
    // The shared parent of the two call classes below. The flags on m_Kind are joined with a
    // bitwise or, which makes the field private and also keeps it out of stored data. Virtual
    // applies to Invoke, the method just before it, so a method added between them would take the
    // mark instead.
    m.DefineClass<BaseInvokableCall>(ns, "BaseInvokableCall")
        .Abstract()
        .Field("m_Kind", &BaseInvokableCall::m_Kind, kPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&BaseInvokableCall::Invoke>("Invoke", {"args"})
        .ParamType(0, "System.Object[]")
        .Virtual();
    // Holds its delegate in a field described as a VororAction, the delegate type without
    // arguments. Invoke is not registered again here, so lookup finds it on the parent.
    m.DefineClass<InvokableCall>(ns, "InvokableCall")
        .Parent<BaseInvokableCall>()
        .Field("Delegate", &InvokableCall::Delegate, "VororEngine.Events.VororAction", kPrivate);
    // Keeps a target, a method and one argument instead of a delegate. None of the three is marked
    // for storing; the stored form of a call is PersistentCall.
    m.DefineClass<CachedInvokableCall>(ns, "CachedInvokableCall")
        .Parent<BaseInvokableCall>()
        .Field("m_Target", &CachedInvokableCall::m_Target, kPrivate)
        .Field("m_Method", &CachedInvokableCall::m_Method, kPrivate)
        .Field("m_Arg1", &CachedInvokableCall::m_Arg1, kPrivate);
    // The stored description of a call: the method is kept as a name and not as a pointer, so it
    // has to be looked up again after loading. All five fields carry the stored mark, and one left
    // without it would be lost when the event is saved, being private.
    m.DefineClass<PersistentCall>(ns, "PersistentCall")
        .Attribute(kSerializable)
        .Field("m_Target", &PersistentCall::m_Target, "VororEngine.Object", kPrivate).Attribute(kStored)
        .Field("m_MethodName", &PersistentCall::m_MethodName, kPrivate).Attribute(kStored)
        .Field("m_Mode", &PersistentCall::m_Mode, kPrivate).Attribute(kStored)
        .Field("m_Arguments", &PersistentCall::m_Arguments, kPrivate).Attribute(kStored)
        .Field("m_CallState", &PersistentCall::m_CallState, kPrivate).Attribute(kStored)
        .Method<&PersistentCall::Constructor>(".ctor")
        .Method<&PersistentCall::IsValid>("IsValid");
    // The list type is written as a closed generic: List`1 with the element type in square
    // brackets. The Attribute on the following line still belongs to m_Calls, since nothing else
    // was defined in between.
    m.DefineClass<PersistentCallGroup>(ns, "PersistentCallGroup")
        .Attribute(kSerializable)
        .Field("m_Calls", &PersistentCallGroup::m_Calls, "System.Collections.Generic.List`1[VororEngine.Events.PersistentCall]", kPrivate)
        .Attribute(kStored)
        .Method<&PersistentCallGroup::Constructor>(".ctor")
        .Method<&PersistentCallGroup::get_Count>("get_Count");
    // Separate lists for the persistent, runtime and executing calls, and a flag for pending
    // updates. Neither the class nor its fields carry a storing attribute, so this is working
    // state that lives as long as the event does.
    m.DefineClass<InvokableCallList>(ns, "InvokableCallList")
        .Field("m_PersistentCalls", &InvokableCallList::m_PersistentCalls, kPrivate)
        .Field("m_RuntimeCalls", &InvokableCallList::m_RuntimeCalls, kPrivate)
        .Field("m_ExecutingCalls", &InvokableCallList::m_ExecutingCalls, kPrivate)
        .Field("m_NeedsUpdate", &InvokableCallList::m_NeedsUpdate, kPrivate);
    // The fields fall into two groups. The persistent calls and the type name are marked for
    // storing, while m_Calls and m_CallsDirty are marked as not serialized. After loading, an
    // event therefore has its persistent calls but none of the listeners added at run time, which
    // must be added again. The class is abstract, so scripts use VororEvent or one of the generic
    // forms.
    m.DefineClass<VororEventBase>(ns, "VororEventBase")
        .Abstract()
        .Attribute(kSerializable)
        .Field("m_Calls", &VororEventBase::m_Calls, kPrivate | ScriptRuntime::kFieldNotSerialized)
        .Field("m_PersistentCalls", &VororEventBase::m_PersistentCalls, kPrivate).Attribute(kStored)
        .Field("m_TypeName", &VororEventBase::m_TypeName, kPrivate).Attribute(kStored)
        .Field("m_CallsDirty", &VororEventBase::m_CallsDirty, kPrivate | ScriptRuntime::kFieldNotSerialized)
        .Method<&VororEventBase::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&VororEventBase::OnAfterDeserialize>("OnAfterDeserialize")
        .Method<&VororEventBase::RemoveAllListeners>("RemoveAllListeners")
        .Method<&VororEventBase::GetPersistentCallCount>("GetPersistentCallCount")
        .Method<&VororEventBase::ToString>("ToString");
    // The event without arguments. Listeners are described as exactly VororAction, which has no
    // type parameters. The cast selects the Invoke overload without parameters.
    m.DefineClass<VororEvent>(ns, "VororEvent")
        .Parent<VororEventBase>()
        .Field("m_InvokeArray", &VororEvent::m_InvokeArray, "System.Object[]", kPrivate)
        .Method<&VororEvent::AddListener>("AddListener", {"call"})
        .ParamType(0, "VororEngine.Events.VororAction")
        .Method<&VororEvent::RemoveListener>("RemoveListener", {"call"})
        .ParamType(0, "VororEngine.Events.VororAction")
        .Method<static_cast<void (VororEvent::*)()>(&VororEvent::Invoke)>("Invoke");
    // Listed in order of type parameter count, since the loop below finds each name by position.
    const char* const typedEvents[] = {"VororEvent`1", "VororEvent`2", "VororEvent`3", "VororEvent`4"};
    // One C++ class, VororEventTyped, serves all four generic events; n = 3 defines VororEvent`3
    // with three type parameters. The listener's delegate type differs for each of them, so
    // AddListener and RemoveListener describe it by the common base MulticastDelegate and not by
    // VororAction. The description alone therefore does not hold callers to the right number of
    // arguments.
    for (int n = 1; n <= 4; ++n)
        m.DefineClass<VororEventTyped>(ns, typedEvents[n - 1])
            .Parent<VororEventBase>()
            .GenericDefinition(n)
            .Field("m_InvokeArray", &VororEventTyped::m_InvokeArray, "System.Object[]", kPrivate)
            .Method<&VororEventTyped::AddListener>("AddListener", {"call"})
            .ParamType(0, "System.MulticastDelegate")
            .Method<&VororEventTyped::RemoveListener>("RemoveListener", {"call"})
            .ParamType(0, "System.MulticastDelegate");
}

// Registers Application with its nested delegate type, the handler for unhandled exceptions and
// the LogType enum that the logging definitions refer to by name.
void DefineApplication(ScriptRuntime::ModuleBuilder& m)
{
    // The chain ends in Get, which yields the finished class, because the LogCallback definition
    // below needs it as its enclosing type. The members come from three C++ sources: Application,
    // the direct engine calls and LowMemoryEvent. CanStreamedLevelBeLoaded is bound to the engine
    // call whose name ends in ByName, which takes the level name. In CallLogCallback parameter 2
    // is the log type, since logString is 0 and stackTrace is 1.
    ScriptRuntime::Class* application =
        m.DefineClass<StaticClass>("VororEngine", "Application")
            .Flags(ScriptRuntime::kTypeSealed)
            .StaticField("s_LogCallbackHandler", &Application::s_LogCallbackHandler, ScriptRuntime::kFieldPrivate)
            .StaticField("s_LogCallbackHandlerThreaded", &Application::s_LogCallbackHandlerThreaded, ScriptRuntime::kFieldPrivate)
            .Method<&Application::add_logMessageReceived>("add_logMessageReceived", {"value"})
            .Method<&Application::remove_logMessageReceived>("remove_logMessageReceived", {"value"})
            .Method<&Application::add_logMessageReceivedThreaded>("add_logMessageReceivedThreaded", {"value"})
            .Method<&Application::remove_logMessageReceivedThreaded>("remove_logMessageReceivedThreaded", {"value"})
            .Method<&Application::CallLogCallback>("CallLogCallback", {"logString", "stackTrace", "type", "invokedOnMainThread"})
            .ParamType(2, "VororEngine.LogType")
            .Method<&Application::ExternalCall>("ExternalCall", {"functionName", "args"})
            .ParamType(1, "System.Object[]")
            .Method<&Application::ExternalEval>("ExternalEval", {"script"})
            .Method<&EngineCall::Application_OpenURL>("OpenURL", {"url"})
            .Method<&EngineCall::Application_CanStreamedLevelBeLoadedByName>("CanStreamedLevelBeLoaded", {"levelName"})
            .Method<&EngineCall::Application_get_isPlaying>("get_isPlaying")
            .Method<&EngineCall::Application_get_isEditor>("get_isEditor")
            .Method<&EngineCall::Application_get_platform>("get_platform")
            .Method<&EngineCall::Application_get_vororVersion>("get_vororVersion")
            .Method<&EngineCall::Application_get_identifier>("get_identifier")
            .Method<&EngineCall::Application_get_version>("get_version")
            .Method<&EngineCall::Application_get_productName>("get_productName")
            .Method<&EngineCall::Application_get_dataPath>("get_dataPath")
            .Method<&EngineCall::Application_get_streamingAssetsPath>("get_streamingAssetsPath")
            .Method<&EngineCall::Application_get_persistentDataPath>("get_persistentDataPath")
            .StaticField("lowMemory", &LowMemoryEvent::lowMemory, "System.MulticastDelegate")
            .Method<&LowMemoryEvent::CallLowMemory>("CallLowMemory")
            .Get();
    // Nested in Application, so it must come after the chain that produced that class. A lookup
    // has to go through the enclosing class rather than the namespace.
    m.DefineClass<ScriptRuntime::DelegateObject>("", "LogCallback")
        .NestedIn(application)
        .Parent("System.MulticastDelegate")
        .Flags(ScriptRuntime::kTypeSealed);
    // The private static s_Catcher is bound by address, so C++ and the script description refer to
    // one variable. The args parameter of the handler is described as
    // System.UnhandledExceptionEventArgs, the type that the runtime's unhandled-exception event
    // passes as its second argument.
    m.DefineClass<StaticClass>("VororEngine", "UnhandledExceptionHandler")
        .Flags(ScriptRuntime::kTypeSealed)
        .StaticField("s_Catcher", &UnhandledExceptionHandler::s_Catcher, ScriptRuntime::kFieldPrivate)
        .Method<&UnhandledExceptionHandler::RegisterUECatcher>("RegisterUECatcher")
        .Method<&UnhandledExceptionHandler::HandleUnhandledException>("HandleUnhandledException", {"sender", "args"})
        .ParamType(1, "System.UnhandledExceptionEventArgs")
        .Method<&UnhandledExceptionHandler::PrintException>("PrintException", {"exception"});
    // Pairs each script name with its C++ constant, so the numbers are kept in one place. A
    // constant added to LogType needs a line here before scripts can see its name.
    m.DefineEnum<LogType>("VororEngine", "LogType")
        .Value("Error", LogType_Error)
        .Value("Assert", LogType_Assert)
        .Value("Warning", LogType_Warning)
        .Value("Log", LogType_Log)
        .Value("Exception", LogType_Exception);
}

// Registers the abstract base for script objects that are tracked through a pointer field.
void DefineTrackedReference(ScriptRuntime::ModuleBuilder& m)
{
    // Equality and inequality are both registered because script languages treat == and != as two
    // separate operators. Equals and GetHashCode go with them, since objects that compare equal
    // must also give equal hashes to work as keys.
    m.DefineClass<TrackedReference>("VororEngine", "TrackedReference")
        .Abstract()
        .Field("m_Ptr", &TrackedReference::m_Ptr, ScriptRuntime::kFieldPrivate)
        .Method<&TrackedReference::op_Equality>("op_Equality", {"x", "y"})
        .Method<&TrackedReference::op_Inequality>("op_Inequality", {"x", "y"})
        .Method<&TrackedReference::Equals>("Equals", {"o"})
        .Method<&TrackedReference::GetHashCode>("GetHashCode");
}
} // namespace
} // namespace VororEngine

// Runs the groups in turn on the same builder. Functions from the unnamed namespace above can be
// called with the VororEngine prefix, as its members are visible in the enclosing namespace. A new
// group needs a call here; declaring its function is not enough for its types to appear.
void DefineEngineApi(ScriptRuntime::ModuleBuilder& m)
{
    VororEngine::DefineComponents(m);
    VororEngine::DefineVectors(m);
    VororEngine::DefineSmallValueTypes(m);
    VororEngine::DefineStaticHelpers(m);
    // Runs before DefineApplication although it names LogType, which that function defines, so a
    // type name given as a string does not depend on this order.
    VororEngine::DefineLogging(m);
    VororEngine::DefineTrackedReference(m);
    VororEngine::DefineAnimation(m);
    VororEngine::DefineEvents(m);
    VororEngine::DefineApplication(m);
    // Called without a prefix because this function lives outside VororEngine, as does
    // DefineMouseEvents further down.
    DefineScenesAndResources(m);
    VororEngine::DefineInputApi(m);
    VororEngine::DefineColours(m);
    VororEngine::DefineTextures(m);
    VororEngine::DefineMaterials(m);
    VororEngine::DefineSprites(m);
    VororEngine::DefineFonts(m);
    DefineMouseEvents(m);
    VororEngine::DefineAttributes(m);
    VororEngine::DefineInputEvents(m);
    VororEngine::DefinePhysicsResults(m);
    VororEngine::DefinePhysicsQueries(m);
    VororEngine::DefineParticles(m);
    // Covers the animator, the audio classes and the playables in one call.
    VororEngine::DefineAnimatorAndAudio(m);
    VororEngine::DefineGraphicsApi(m);
    VororEngine::DefineMeshes(m);
    VororEngine::DefineRectTransformUtility(m);
    VororEngine::DefineCameraAndCanvas(m);
    VororEngine::DefineGUI(m);
    VororEngine::DefineRenderers(m);
    VororEngine::DefineStackTraceUtility(m);
    VororEngine::DefinePlayerConnection(m);
    VororEngine::DefineSmallTypes(m);
    VororEngine::DefineVideoAndWaits(m);
    VororEngine::DefineJavaBridge(m);
    VororEngine::DefineJniWrappers(m);
    // Needs the inner namespace as well as VororEngine, matching the nested declaration above; the
    // same holds for the next line.
    VororEngine::iOS::DefineNotifications(m);
    VororEngine::SocialPlatforms::GameCenter::DefineGameCenter(m);
    VororEngine::DefineDelegateHelpers(m);
    VororEngine::DefineWebRequests(m);
    VororEngine::DefineWWW(m);
    // Comes last, after the classes above have been defined, and uses the same builder as they do.
    EngineCallMethods::Define(m);
}

// The entry point of this module. It registers functions and does not define the types itself;
// that work is left to the callback it passes on.
void RegisterEngineApiModule()
{
    // Done before the module is registered, so the internal calls are already in place whenever
    // the runtime starts to use the module, even if that happens at once.
    RegisterScriptInternalCalls();
    // Passes the address of DefineEngineApi and does not call it here; the runtime decides when it
    // runs. The quoted name identifies the module and has to match what lookups ask for, including
    // the ending.
    ScriptRuntime::RegisterModule("VororEngine.dll", &DefineEngineApi);
}
