/*
 * Describes to the script runtime two modules built from C++ structs: a small engine assembly and
 * an assembly of test classes whose fields cover the kinds serialisation must keep, drop or
 * refuse. Two builder functions hold the descriptions, and registration only hands them over under
 * their dll names. The start function then brings up the object model, the player hooks and the
 * runtime, registers both modules, and lets a script manager open them while its console output is
 * captured. That captured text stays readable afterwards through an accessor. The order of these
 * steps matters, and both registration and start do their work once per process.
 */
#include "tests/Runtime/Scripting/Serialization/SerializationScripts.h"

// GCC 12 reports a false overlap inside std::string when the builder's
// chains are inlined (its bug 105329).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <memory>
#include <vector>

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace SerializationScripts
{
using namespace ScriptRuntime;

// The two hooks only count, so a test can tell how often each ran from the object itself.
void Hooked::OnBeforeSerialize() { ++before; }
void Hooked::OnAfterDeserialize() { ++after; }
// Throws before touching first or second, so whatever was read into them is still there when the
// exception leaves the hook.
void Failing::OnAfterDeserialize() { ThrowSystemException("InvalidOperationException", "failing hook"); }

template<class T>
void RecordHolder<T>::Construct()
{
    // Owned until the program ends: the test runtime runs no finalizers.
    static std::vector<std::unique_ptr<T>> owned;
    // The vector may move its unique_ptrs when it grows, but the records stay where they are, so
    // addresses handed out earlier remain valid. A second Construct on the same holder makes a new
    // record, and the old one stays owned here.
    owned.push_back(std::make_unique<T>());
    record = owned.back().get();
}

namespace
{
template<class T>
void DefineRecordHolder(ModuleBuilder& m, const char* name)
{
    // The record's address is declared as the private field m_Ptr, the holder's first member. The
    // constructor must run before that address is used, because Construct is what fills it.
    m.DefineClass<RecordHolder<T>>("VororEngine", name)
        .Field("m_Ptr", &RecordHolder<T>::record, kFieldPrivate)
        .template Method<&RecordHolder<T>::Construct>(".ctor");
}

// The engine assembly's classes that serialisation meets, so that these tests
// need none of the script API.
void DefineEngineStandIn(ModuleBuilder& m)
{
    namespace V = VororEngine;
    // The C++ parents of these structs don't reach the runtime by themselves; the script hierarchy
    // is what the Parent calls state. ScriptBehaviour thus reaches Object through Behaviour and
    // Component, while ScriptableObject derives from it directly.
    m.DefineClass<V::Object>("VororEngine", "Object").Field("m_CachedPtr", &V::Object::m_CachedPtr, kFieldPrivate);
    m.DefineClass<V::GameObject>("VororEngine", "GameObject").Parent<V::Object>();
    m.DefineClass<V::Component>("VororEngine", "Component").Parent<V::Object>();
    m.DefineClass<V::Behaviour>("VororEngine", "Behaviour").Parent<V::Component>();
    m.DefineClass<V::ScriptBehaviour>("VororEngine", "ScriptBehaviour").Parent<V::Behaviour>();
    m.DefineClass<V::ScriptableObject>("VororEngine", "ScriptableObject").Parent<V::Object>();
    // The attributes have no C++ struct behind them, as nothing here creates one natively. The
    // test classes refer to them by full name, so namespace and name must match the strings passed
    // to Attribute below.
    m.DefineRuntimeClass("VororEngine", "SerializeField").Parent("System.Attribute");
    m.DefineRuntimeClass("VororEngine", "SerializePrivateVariables").Parent("System.Attribute");
    m.DefineRuntimeClass("VororEngine.Serialization", "FormerlySerializedAs").Parent("System.Attribute");
    // Hooked and Failing implement this interface by its full name, and their methods must carry
    // these two names to fill its slots.
    m.DefineInterface("VororEngine", "ISerializationCallbackReceiver")
        .AbstractMethod("OnBeforeSerialize", "System.Void")
        .AbstractMethod("OnAfterDeserialize", "System.Void");
    m.DefineValueType<Vector3>("VororEngine", "Vector3").Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z);
    m.DefineValueType<Color>("VororEngine", "Color").Field("r", &Color::r).Field("g", &Color::g).Field("b", &Color::b).Field("a", &Color::a);
    m.DefineValueType<Color32>("VororEngine", "Color32")
        .Field("r", &Color32::r).Field("g", &Color32::g).Field("b", &Color32::b).Field("a", &Color32::a);
    // The script-side names differ from the C++ members: center is declared as m_Center and extent
    // as m_Extent. Data that names its fields follows the declared strings, so renaming the C++
    // member alone changes nothing there.
    m.DefineValueType<Bounds>("VororEngine", "Bounds").Field("m_Center", &Bounds::center).Field("m_Extent", &Bounds::extent);
    // Declared without fields, unlike its neighbours: the sixteen floats are known only through
    // the C++ type.
    m.DefineValueType<Matrix4x4>("VororEngine", "Matrix4x4");
    m.DefineValueType<Rect>("VororEngine", "Rect")
        .Field("m_XMin", &Rect::x).Field("m_YMin", &Rect::y).Field("m_Width", &Rect::width).Field("m_Height", &Rect::height);
    m.DefineValueType<LayerMask>("VororEngine", "LayerMask").Field("m_Mask", &LayerMask::bits);
    m.DefineValueType<PropertyName>("VororEngine", "PropertyName").Field("id", &PropertyName::id, kFieldPrivate);
    DefineRecordHolder<AnimationCurve>(m, "AnimationCurve");
    DefineRecordHolder<Gradient>(m, "Gradient");
    DefineRecordHolder<RectOffset>(m, "RectOffset");
    // Spelled out instead of going through DefineRecordHolder because the style also needs its
    // after-read hook and the counter behind it. The counter is flagged as not serialised, so
    // reading a style cannot overwrite the count of hook calls.
    m.DefineClass<RecordHolder<GUIStyle>>("VororEngine", "GUIStyle")
        .Field("m_Ptr", &RecordHolder<GUIStyle>::record, kFieldPrivate)
        .Field("afterReads", &RecordHolder<GUIStyle>::afterReads, kFieldPrivate | kFieldNotSerialized)
        .Method<&RecordHolder<GUIStyle>::Construct>(".ctor")
        .Method<&RecordHolder<GUIStyle>::AfterRead>("InternalOnAfterDeserialize");
}

void Define(ModuleBuilder& m)
{
    // The test classes below use engine parents, interfaces, attributes and field types, so the
    // module has to name the engine assembly as a reference.
    m.Reference("VororEngine.dll");

    m.DefineClass<Inner>("SerTests", "Inner").Flags(kTypeSerializable).Field("x", &Inner::x);
    // The member c is a plain Array pointer in C++, which says nothing of its elements, so the
    // script type is passed as text. The same holds for the other array, list and Object pointer
    // fields in this function.
    m.DefineClass<Example>("SerTests", "Example").Flags(kTypeSerializable)
        .Field("a", &Example::a).Field("b", &Example::b).Field("c", &Example::c, "System.Int32[]");
    m.DefineValueType<Pair>("SerTests", "Pair").Flags(kTypeSerializable)
        .Field("first", &Pair::first).Field("position", &Pair::position);
    // Only value is data. The two counters are public but flagged as not serialised; otherwise a
    // read would replace the counts that the hooks had just made.
    m.DefineClass<Hooked>("SerTests", "Hooked").Flags(kTypeSerializable).Implements("VororEngine.ISerializationCallbackReceiver")
        .Field("value", &Hooked::value)
        .Field("before", &Hooked::before, kFieldPublic | kFieldNotSerialized)
        .Field("after", &Hooked::after, kFieldPublic | kFieldNotSerialized)
        .Method<&Hooked::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&Hooked::OnAfterDeserialize>("OnAfterDeserialize");

    // Both fields are serialised, so a test can compare what was read with the hook's failure. The
    // before hook does nothing, which leaves writing undisturbed.
    m.DefineClass<Failing>("SerTests", "Failing").Flags(kTypeSerializable).Implements("VororEngine.ISerializationCallbackReceiver")
        .Field("first", &Failing::first)
        .Field("second", &Failing::second)
        .Method<&Failing::OnBeforeSerialize>("OnBeforeSerialize")
        .Method<&Failing::OnAfterDeserialize>("OnAfterDeserialize");

    // Carries no serializable flag, unlike the plain classes here, since it derives from
    // ScriptBehaviour. The fields are declared in the order of the struct. The last three differ
    // in visibility: skipped is public but flagged out, privateKept is private with
    // SerializeField, and privateDropped is private with no attribute.
    m.DefineClass<Everything>("SerTests", "Everything")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("flag", &Everything::flag)
        .Field("byteValue", &Everything::byteValue)
        .Field("sbyteValue", &Everything::sbyteValue)
        .Field("shortValue", &Everything::shortValue)
        .Field("ushortValue", &Everything::ushortValue)
        .Field("charValue", &Everything::charValue, "System.Char")
        .Field("intValue", &Everything::intValue)
        .Field("uintValue", &Everything::uintValue)
        .Field("longValue", &Everything::longValue)
        .Field("ulongValue", &Everything::ulongValue)
        .Field("floatValue", &Everything::floatValue)
        .Field("doubleValue", &Everything::doubleValue)
        .Field("text", &Everything::text)
        .Field("position", &Everything::position)
        .Field("tint", &Everything::tint)
        .Field("tint32", &Everything::tint32)
        .Field("box", &Everything::box)
        .Field("matrix", &Everything::matrix)
        .Field("pair", &Everything::pair)
        .Field("inner", &Everything::inner)
        .Field("numbers", &Everything::numbers, "System.Int32[]")
        .Field("flags", &Everything::flags, "System.Boolean[]")
        .Field("names", &Everything::names, "System.String[]")
        .Field("list", &Everything::list, "System.Collections.Generic.List`1[System.Int32]")
        .Field("inners", &Everything::inners, "SerTests.Inner[]")
        .Field("innerList", &Everything::innerList, "System.Collections.Generic.List`1[SerTests.Inner]")
        .Field("points", &Everything::points, "VororEngine.Vector3[]")
        .Field("hooked", &Everything::hooked)
        .Field("hookedArray", &Everything::hookedArray, "SerTests.Hooked[]")
        .Field("target", &Everything::target, "VororEngine.Object")
        .Field("behaviour", &Everything::behaviour, "VororEngine.ScriptBehaviour")
        .Field("skipped", &Everything::skipped, kFieldPublic | kFieldNotSerialized)
        .Field("privateKept", &Everything::privateKept, kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Field("privateDropped", &Everything::privateDropped, kFieldPrivate);

    m.DefineClass<OldPart>("SerTests", "OldPart").Flags(kTypeSerializable).Field("number", &OldPart::number);
    // Mirrors RenamedHolder under the former names: oldTotal stands where total is now, and part
    // holds an OldPart with number instead of count. The string dropped comes first and has no
    // counterpart, so a reader of the new class has to pass over it to reach the rest.
    m.DefineClass<OldHolder>("SerTests", "OldHolder").Flags(kTypeSerializable)
        .Field("dropped", &OldHolder::dropped).Field("oldTotal", &OldHolder::oldTotal).Field("part", &OldHolder::part);
    // The engine record members are all typed as Object pointers in C++, so only these strings
    // tell a curve from a gradient, an offset or a style.
    m.DefineClass<Records>("SerTests", "Records").Flags(kTypeSerializable)
        .Field("name", &Records::name, "VororEngine.PropertyName")
        .Field("curve", &Records::curve, "VororEngine.AnimationCurve")
        .Field("gradient", &Records::gradient, "VororEngine.Gradient")
        .Field("offset", &Records::offset, "VororEngine.RectOffset")
        .Field("style", &Records::style, "VororEngine.GUIStyle")
        .Field("offsets", &Records::offsets, "VororEngine.RectOffset[]")
        .Field("styles", &Records::styles, "VororEngine.GUIStyle[]")
        .Field("names", &Records::names, "VororEngine.PropertyName[]");
    m.DefineClass<Masks>("SerTests", "Masks").Flags(kTypeSerializable)
        .Field("mask", &Masks::mask).Field("area", &Masks::area).Field("masks", &Masks::masks, "VororEngine.LayerMask[]");
    // An attribute call applies to the field declared just before it, so this one belongs to
    // count. Data stored as number = 5 can then be matched to count.
    m.DefineClass<Renamed>("SerTests", "Renamed").Flags(kTypeSerializable)
        .Field("count", &Renamed::count).Attribute("VororEngine.Serialization.FormerlySerializedAs", {"number"});
    m.DefineClass<RenamedHolder>("SerTests", "RenamedHolder").Flags(kTypeSerializable)
        .Field("total", &RenamedHolder::total).Attribute("VororEngine.Serialization.FormerlySerializedAs", {"oldTotal"})
        .Field("part", &RenamedHolder::part);

    // One enum for each signed and unsigned width from 8 to 64 bits. They need no listed values,
    // because the underlying C++ type is what sets them apart.
    m.DefineEnum<Tiny>("SerTests", "Tiny");
    m.DefineEnum<UTiny>("SerTests", "UTiny");
    m.DefineEnum<Small>("SerTests", "Small");
    m.DefineEnum<USmall>("SerTests", "USmall");
    m.DefineEnum<Plain>("SerTests", "Plain");
    m.DefineEnum<UPlain>("SerTests", "UPlain");
    m.DefineEnum<Wide>("SerTests", "Wide");
    m.DefineEnum<UWide>("SerTests", "UWide");
    // The field after is a plain integer placed last, so a test can see whether the fields before
    // it disturb what follows.
    m.DefineClass<Enums>("SerTests", "Enums").Flags(kTypeSerializable)
        .Field("tiny", &Enums::tiny, "SerTests.Tiny")
        .Field("utiny", &Enums::utiny, "SerTests.UTiny")
        .Field("small", &Enums::small, "SerTests.Small")
        .Field("usmall", &Enums::usmall, "SerTests.USmall")
        .Field("plain", &Enums::plain, "SerTests.Plain")
        .Field("uplain", &Enums::uplain, "SerTests.UPlain")
        .Field("wide", &Enums::wide, "SerTests.Wide")
        .Field("uwide", &Enums::uwide, "SerTests.UWide")
        .Field("wides", &Enums::wides, "SerTests.Wide[]")
        .Field("after", &Enums::after);

    // Names its field type as text, since Right is defined only on the next line. Together the two
    // form a cycle, so a walk over field types that follows them without a limit would not end.
    m.DefineClass<Left>("SerTests", "Left").Flags(kTypeSerializable).Field("right", &Left::right, "SerTests.Right");
    m.DefineClass<Right>("SerTests", "Right").Flags(kTypeSerializable).Field("left", &Right::left, "SerTests.Left");

    // One field per rule of selection: plain public, read-only, flagged out, private, private with
    // SerializeField, the class's own type, a dictionary and a delegate. The storage is alike for
    // the integers, so only flags and attributes can make the difference.
    m.DefineClass<Filters>("SerTests", "Filters").Flags(kTypeSerializable)
        .Field("visible", &Filters::visible)
        .Field("readOnly", &Filters::readOnly, kFieldPublic | kFieldInitOnly)
        .Field("notSerialized", &Filters::notSerialized, kFieldPublic | kFieldNotSerialized)
        .Field("hidden", &Filters::hidden, kFieldPrivate)
        .Field("marked", &Filters::marked, kFieldPrivate).Attribute("VororEngine.SerializeField")
        .Field("self", &Filters::self)
        .Field("dictionary", &Filters::dictionary, "System.Collections.Generic.Dictionary`2[System.Int32,System.Int32]")
        .Field("callback", &Filters::callback, "System.MulticastDelegate");

    // Here the attribute comes before any field, so it applies to the class. PrivateDerived has a
    // private field too but doesn't carry the attribute itself, which shows whether the base's
    // setting reaches a derived class.
    m.DefineClass<PrivateBase>("SerTests", "PrivateBase").Flags(kTypeSerializable).Attribute("VororEngine.SerializePrivateVariables")
        .Field("secret", &PrivateBase::secret, kFieldPrivate);
    m.DefineClass<PrivateDerived>("SerTests", "PrivateDerived").Flags(kTypeSerializable).Parent<PrivateBase>()
        .Field("own", &PrivateDerived::own, kFieldPrivate);
}
} // namespace

void RegisterSerializationScriptModule()
{
    // Callers may reach this both directly and through the start function, so the flag keeps the
    // modules from being registered twice.
    static bool registered = false;
    if (!registered)
    {
        RegisterModule("VororEngine.dll", &DefineEngineStandIn);
        RegisterModule("SerializationTests.dll", &Define);
    }
    registered = true;
}

namespace
{
// The text is a static inside the function, so it exists from the first use on, whichever file's
// initialisers run first. Writer and reader share this one string.
std::string& StartLog()
{
    static std::string text;
    return text;
}
} // namespace

// Empty until StartSerializationScripting has run its Awake step. The reference stays valid for
// the life of the process and isn't a copy.
const std::string& ScriptManagerStartLog() { return StartLog(); }

void StartSerializationScripting()
{
    static bool started = false;
    if (started)
        return;
    // Set before the work begins, so a call made while the start is still under way returns at
    // once instead of starting again.
    started = true;
    // The object model comes first because the script manager below is produced through it, and
    // the player hooks are in place before the runtime starts.
    StartObjectModel();
    SetScriptingPlayerHooks(FakePlayer::Hooks());
    const char* argv[] = {"tests"};
    ScriptRuntimeManagerImpl::InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, argv);
    // After the runtime start, which may register an engine assembly of its own:
    // the last registration of a name is the one opened.
    RegisterSerializationScriptModule();
    // The global qualifier is needed: inside this namespace the name Object means the script
    // runtime's object, not the engine's native one.
    auto* manager = static_cast<ScriptRuntimeManagerImpl*>(::Object::Produce(TypeOf<ScriptRuntimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // These must be the names used at registration, and they have to be set before Awake, which
    // opens the assemblies listed here.
    manager->GetAssemblyNames() = {"VororEngine.dll", "SerializationTests.dll"};
    {
        // The capture lives only in this block, so later console output is not collected. Its text
        // has to be copied out before the block ends.
        ConsoleCapture console;
        manager->Awake(kAwakeFromLoad);
        StartLog() = console.Get();
    }
    // Comes after Awake because the serialiser's classes can be looked up only once their assembly
    // is open.
    ManagedSerialization::InitializeSerializationClasses();
}
} // namespace SerializationScripts
