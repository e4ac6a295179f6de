/*
 * Builds a small set of script classes in C++ and registers them as one module, so that runtime
 * tests have real types to create, cast, collect and call. DefineModule maps C++ structs and free
 * functions to script names. Register hands it to the runtime, and SetUp then opens the assembly
 * under the same name. The script methods report through shared globals: finalizers and Recorder
 * append to g_Recorded, unwinding bumps g_Cleanups, and a class constructor bumps
 * g_ClassConstructorRuns. SetUp empties those three before it creates the domain.
 */
#include "tests/shims/ScriptRuntime/TestModule.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

using namespace ScriptRuntime;

namespace RuntimeTests
{
int g_Cleanups = 0;
int g_ClassConstructorRuns = 0;
std::vector<int32_t> g_Recorded;
Node* s_StaticRoot = nullptr;
Asset* s_StaticAsset = nullptr;
int32_t s_Configured = 0;

// The receiver's tag goes in the hundreds, so one number tells who was called and with what: tag 3
// and value 7 record 307.
void Recorder::Record(int32_t value) { g_Recorded.push_back(tag * 100 + value); }

// A null payload counts as -1, so id 2 records 1999 without a payload and 2005 with payload id 5.
void Resource::Finalize() { g_Recorded.push_back(id * 1000 + (payload ? payload->id : -1)); }

void FaultyResource::Finalize()
{
    // Recorded before the throw, so a test can see that this finalizer ran although it never
    // returns normally.
    g_Recorded.push_back(-id);
    ThrowSystemException("InvalidOperationException", "finalizer failed");
}

namespace
{
struct Cleanup
{
    ~Cleanup() { ++g_Cleanups; }
};

// Script methods of the static class Test.Probe.
void ThrowWithCleanup()
{
    Cleanup c;
    ThrowSystemException("InvalidOperationException", "boom");
}

void RethrowThroughTwoFrames()
{
    // A second object in the calling frame: an exception that unwinds both frames adds two to
    // g_Cleanups, while one lost halfway adds one.
    Cleanup outer;
    ThrowWithCleanup();
}

Array* MakeInts(int32_t length) { return NewArray(FindCorlibClass("System", "Int32"), length); }

Object* CastTo(Object* value, Object* type) { return CastClass(value, ClassFromSystemType(type)); }

void StoreAt(Array* array, int32_t index, Object* value) { ArraySetRef(array, index, value); }

int32_t CallUnregistered(bool flag)
{
    // The static is built on the first call and reused by later ones. No internal call of this
    // name is registered in this module.
    static InternalCall<int32_t(bool)> call("Test.Engine::Unregistered(System.Boolean)");
    return call(flag);
}

int32_t CallAdd(int32_t a, int32_t b)
{
    static InternalCall<int32_t(int32_t, int32_t)> call("Test.Engine::Add(System.Int32,System.Int32)");
    return call(a, b);
}

int32_t ReadConfigured()
{
    // The class constructor must have run before the field is read, since it is what stores 42.
    RunClassConstructor(ClassNamed("Test.Configured"));
    return s_Configured;
}

void ConfigureOnce()
{
    // A repeated run would store the same 42 again, so this counter is what reveals it.
    ++g_ClassConstructorRuns;
    s_Configured = 42;
    ReadConfigured(); // a use from inside the constructor must not run it again
}

void FailingClassConstructor() { ThrowSystemException("InvalidOperationException", "no config"); }

int32_t ReadBroken()
{
    RunClassConstructor(ClassNamed("Test.Broken"));
    return 0;
}

Array* NewAllocationsAndCheck(int32_t count)
{
    // Unrooted objects held only by this frame while another thread may ask for
    // a collection: the collector must wait for this call to end.
    Class* node = ClassNamed("Test.Node");
    Node* head = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* n = static_cast<Node*>(NewObject(node));
        n->id = i;
        n->next = head;
        head = n;
    }
    // Nodes are pushed at the head, so the walk meets ids in falling order: a count of 3 gives 2,
    // 1, 0. A count of 0 leaves the list empty and checks nothing.
    int32_t expected = count - 1;
    for (Node* n = head; n; n = n->next)
        if (n->id != expected--) ThrowSystemException("InvalidOperationException", "corrupted");
    // The result carries nothing; damage is reported by the exception alone.
    return nullptr;
}

// Positive when b is larger, so a sort puts larger values first: comparing 1 with 2 gives 1, and 2
// comes ahead.
int32_t CompareReversed(int32_t a, int32_t b) { return b - a; }

int32_t CompareOrThrow(int32_t a, int32_t b)
{
    if (a == 3 || b == 3) ThrowSystemException("InvalidOperationException", "no order for 3");
    return a - b;
}

void DefineModule(ModuleBuilder& m)
{
    m.DefineClass<Node>("Test", "Node")
        .Field("next", &Node::next)
        .Field("other", &Node::other)
        .Field("id", &Node::id);
    m.DefineClass<Asset>("Test", "Asset").Field("dependency", &Asset::dependency);

    m.DefineRuntimeClass("Test", "MarkAttribute").Parent("System.Attribute");
    m.DefineInterface("Test", "IShape").AbstractMethod("Area", "System.Single");
    m.DefineInterface("Test", "ISolid").Implements("Test.IShape");
    m.DefineRuntimeClass("Test", "Shape").Abstract().Implements("Test.ISolid");
    m.DefineRuntimeClass("Test", "Box`1").GenericDefinition(1).RuntimeField("!0", "item").RuntimeField("System.Int32", "count");
    m.DefineEnum<Color>("Test", "Color").Value("Red", 1).Value("Green", 2);

    m.DefineClass<Animal>("Test", "Animal")
        .Attribute("Test.MarkAttribute")
        .Field("legs", &Animal::legs).Attribute("Test.MarkAttribute").Attribute("Test.MarkAttribute", {"paws", "feet"})
        .Method<&Animal::Speak>("Speak").Virtual().Attribute("Test.MarkAttribute").Attribute("Test.MarkAttribute", {"bark"})
        .Method<&Animal::Legs>("Legs");
    // Speak is not virtual in C++, so the Virtual and Override marks given here are what tie Dog's
    // version to Animal's slot.
    m.DefineClass<Dog>("Test", "Dog").Parent<Animal>().Method<&Dog::Speak>("Speak").Override();

    m.DefineClass<Resource>("Test", "Resource")
        .Field("payload", &Resource::payload)
        .Field("id", &Resource::id)
        .Method<&Resource::Finalize>("Finalize");
    m.DefineClass<FaultyResource>("Test", "FaultyResource").Parent<Resource>().Method<&FaultyResource::Finalize>("Finalize");

    m.DefineClass<Recorder>("Test", "Recorder").Field("tag", &Recorder::tag).Method<&Recorder::Record>("Record", {"value"});
    m.DefineClass<DelegateObject>("Test", "Callback").Parent("System.MulticastDelegate");

    m.DefineClass<Holder>("Test", "Holder").Field("values", &Holder::values, "System.Int32[]")
        .Field("nodes", &Holder::nodes, "System.Collections.Generic.List`1[Test.Node]")
        .Field("color", &Holder::color);

    // Abstract and sealed together is how .NET metadata marks a static class.
    m.DefineRuntimeClass("Test", "Probe")
        .Flags(kTypeAbstract | kTypeSealed)
        .Method<&ThrowWithCleanup>("ThrowWithCleanup")
        .Method<&RethrowThroughTwoFrames>("RethrowThroughTwoFrames")
        .Method<&MakeInts>("MakeInts", {"length"})
        .Method<&CastTo>("CastTo", {"value", "type"})
        .ParamType(1, "System.Type")
        .Method<&StoreAt>("StoreAt", {"array", "index", "value"})
        .Method<&CallUnregistered>("CallUnregistered")
        .Method<&CallAdd>("CallAdd")
        .Method<&ReadConfigured>("ReadConfigured")
        .Method<&ReadBroken>("ReadBroken")
        .Method<&NewAllocationsAndCheck>("NewAllocationsAndCheck")
        .Method<&CompareReversed>("CompareReversed", {"a", "b"})
        .Method<&CompareOrThrow>("CompareOrThrow", {"a", "b"})
        .StaticField("s_StaticRoot", &s_StaticRoot)
        .StaticField("s_StaticAsset", &s_StaticAsset);
    m.DefineRuntimeClass("Test", "Configured").ClassConstructor(&ConfigureOnce);
    m.DefineRuntimeClass("Test", "Broken").ClassConstructor(&FailingClassConstructor);
}
} // namespace

void Register() { RegisterModule("RuntimeTests.dll", &DefineModule); }

// Splits at the last dot before any slash, so dots inside a nested type's name stay with the name.
// "Test.Node" splits at 4 into "Test" and "Node". The text must hold such a dot, as otherwise both
// halves become the whole text.
Class* ClassNamed(const char* fullName)
{
    const std::string text(fullName);
    const size_t dot = text.rfind('.', text.find('/'));
    return FindClass(FindLoadedImage("RuntimeTests.dll"), text.substr(0, dot).c_str(), text.substr(dot + 1).c_str());
}
} // namespace RuntimeTests

void ScriptRuntimeTest::SetUp()
{
    // Registration comes before OpenAssembly, which asks for the module by its registered name.
    RuntimeTests::Register();
    RuntimeTests::g_Cleanups = 0;
    RuntimeTests::g_ClassConstructorRuns = 0;
    RuntimeTests::g_Recorded.clear();
    domain = CreateRootDomain("Tests");
    // A fatal failure here makes GoogleTest skip the test body, so tests can use domain and image
    // without checking them.
    ASSERT_NE(domain, nullptr);
    image = OpenAssembly(domain, "RuntimeTests.dll");
    ASSERT_NE(image, nullptr);
}

void ScriptRuntimeTest::TearDown() { Shutdown(); }
