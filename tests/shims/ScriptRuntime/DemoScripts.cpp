/*
 * Registers two script modules and gives the bodies of the demo scripts. The Define functions
 * describe classes, fields and methods to the runtime by name, and the method bodies then look up
 * classes and strings by those same names through static metadata tables. Blink only builds an
 * iterator that points back to its spinner; the work is done by later MoveNext calls, which change
 * the spinner's turns.
 */
#include "tests/shims/ScriptRuntime/DemoScripts.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

using namespace ScriptRuntime;

namespace
{
void DefineEngineStandIn(ModuleBuilder& m)
{
    using namespace VororEngine;
    m.DefineClass<VororEngine::Object>("VororEngine", "Object").Field("m_CachedPtr", &VororEngine::Object::m_CachedPtr, kFieldPrivate);
    m.DefineClass<Component>("VororEngine", "Component").Parent<VororEngine::Object>();
    m.DefineClass<Behaviour>("VororEngine", "Behaviour").Parent<Component>();
    m.DefineClass<ScriptBehaviour>("VororEngine", "ScriptBehaviour").Parent<Behaviour>();
    // Has no C++ struct; it exists so that a field can name it as an attribute.
    m.DefineRuntimeClass("VororEngine", "SerializeField").Parent("System.Attribute");
    m.DefineValueType<Vector3>("VororEngine", "Vector3").Field("x", &Vector3::x).Field("y", &Vector3::y).Field("z", &Vector3::z);
}

void DefineDemoScripts(ModuleBuilder& m)
{
    using namespace Demo;
    m.Reference("VororEngine.dll");

    // The serialisation cases sit side by side: turns is private but marked, awoken is private and
    // unmarked, updates is public but flagged out. Get returns the class that the iterator below
    // is nested in.
    Class* spinner = m.DefineClass<Spinner>("Demo", "Spinner")
                         .Parent<VororEngine::ScriptBehaviour>()
                         .Field("speed", &Spinner::speed)
                         .Field("turns", &Spinner::turns, kFieldPrivate).Attribute("VororEngine.SerializeField")
                         .Field("axis", &Spinner::axis)
                         .Field("label", &Spinner::label)
                         .Field("partner", &Spinner::partner)
                         .Field("updates", &Spinner::updates, kFieldPublic | kFieldNotSerialized)
                         .Field("awoken", &Spinner::awoken, kFieldPrivate)
                         .Method<&Spinner::Awake>("Awake")
                         .Method<&Spinner::Update>("Update")
                         .Method<&Spinner::OnHit>("OnHit", {"damage"})
                         .Method<&Spinner::Blink>("Blink", {"times"})
                         .Get();

    m.DefineClass<BlinkIterator>("", "<Blink>c__Iterator0")
        .NestedIn(spinner)
        .Parent<IteratorObject>()
        .Field("owner", &BlinkIterator::owner)
        .Field("times", &BlinkIterator::times)
        .Field("shown", &BlinkIterator::shown)
        .Method<&BlinkIterator::MoveNext>("MoveNext").Override();
}
} // namespace

namespace Demo
{
void Spinner::Awake()
{
    awoken = true;
    // A label that is already set is kept; the default fills only a null one.
    if (!label)
    {
        static String* s_Default;
        static const StringLiteral kStrings[] = {{"spinner", &s_Default}};
        static MethodMetadata s_Metadata{nullptr, 0, kStrings, 1, 0};
        // Fills s_Default through the address in the table, so it has to run before the string is
        // read.
        InitializeMethodMetadata(s_Metadata);
        label = s_Default;
    }
}

void Spinner::Update()
{
    ++updates;
    // The cast drops the fraction on every update: a speed of 2.7 adds 2, and 0.9 adds nothing
    // however many updates pass.
    turns += static_cast<int32_t>(speed);
}

void Spinner::OnHit(int32_t damage)
{
    // Checked before the subtraction, so a refused call leaves turns as it was. Zero is accepted.
    if (damage < 0) ThrowSystemException("ArgumentException", "damage must not be negative");
    turns -= damage;
}

ScriptRuntime::Object* Spinner::Blink(int32_t times)
{
    static Class* s_Iterator;
    // The outer class, a slash and the nested name must match the NestedIn definition above.
    static const ClassReference kClasses[] = {{"DemoScripts.dll", "Demo", "Spinner/<Blink>c__Iterator0", &s_Iterator}};
    static MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
    InitializeMethodMetadata(s_Metadata);
    auto* it = static_cast<BlinkIterator*>(NewObject(s_Iterator));
    it->owner = this;
    it->times = times;
    return it;
}

// With times = 2 the calls yield 1, then 2, then return false, and turns has grown by 200. A times
// of 0 or less ends on the first call.
bool BlinkIterator::MoveNext()
{
    // One step per engine frame: yield the blink count boxed, then finish.
    if (state < 0 || shown >= times)
    {
        // Keeps the iterator finished: later calls stop at the state test whatever shown and times
        // hold.
        state = -1;
        current = nullptr;
        return false;
    }
    ++shown;
    owner->turns += 100;
    static Class* s_Int32;
    static const ClassReference kClasses[] = {{"mscorlib.dll", "System", "Int32", &s_Int32}};
    static MethodMetadata s_Metadata{kClasses, 1, nullptr, 0, 0};
    InitializeMethodMetadata(s_Metadata);
    current = Box(s_Int32, &shown);
    return true;
}
} // namespace Demo

void RegisterDemoScriptModules()
{
    RegisterModule("VororEngine.dll", &DefineEngineStandIn);
    RegisterModule("DemoScripts.dll", &DefineDemoScripts);
}
