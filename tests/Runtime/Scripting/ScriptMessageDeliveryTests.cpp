/*
 * Checks the queue that carries messages from native code to scripts: text enters through
 * QueueScriptMessage, possibly on another thread, and becomes a script method call when
 * DeliverScriptMessages drains the queue. Receivers are game objects carrying the Listener script,
 * which notes what it gets in g_Heard, so a test queues, drains and compares that list or the
 * console text. The last test skips the queue and converts message values to script objects
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Scripting/ScriptMessageDelivery.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
std::vector<std::string> g_Heard;

// "MessageTests.dll": a component that notes the messages it receives.
struct Listener : VororEngine::ScriptBehaviour
{
    void OnText(ScriptRuntime::String* text)
    {
        const std::string t = ScriptRuntime::StringToUtf8(text);
        // The class comparison tells a script string from another kind of object, so "text:" in
        // front of an entry proves that the parameter arrived as System.String.
        g_Heard.push_back(std::string(ScriptRuntime::GetObjectClass(reinterpret_cast<ScriptRuntime::Object*>(text)) ==
                                              ScriptRuntime::FindCorlibClass("System", "String")
                                          ? "text:"
                                          : "other:") +
                          t);
        // A message queued by script code during the drain.
        if (t == "chain")
            QueueScriptMessage("Listener", "OnText", "chained");
    }
};

void DefineMessageTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Listener>("MessageTests", "Listener")
        .Parent<VororEngine::ScriptBehaviour>()
        .Method<&Listener::OnText>("OnText", {"text"});
}

// The comma expression registers the module for its effect and yields true. It runs during static
// initialization, so the module is known before a test starts the runtime.
const bool g_Registered = (ScriptRuntime::RegisterModule("MessageTests.dll", &DefineMessageTests), true);

struct ScriptMessages : ::testing::Test
{
    std::vector<GameObject*> objects;
    std::vector<int32_t> ids;

    void SetUp() override
    {
        ASSERT_TRUE(g_Registered);
        ScriptRuntimeManager& manager = StartScripting();
        std::vector<core::string>& names = manager.GetAssemblyNames();
        // The manager lives on between tests, so the name is appended and the assemblies loaded
        // again just once; later tests find the name and skip both steps.
        if (std::find(names.begin(), names.end(), core::string("MessageTests.dll")) == names.end())
        {
            names.push_back(core::string("MessageTests.dll"));
            manager.LoadAssemblies();
        }
        g_Heard.clear();
    }
    void TearDown() override
    {
        // Goes backwards so that a child made after its parent is destroyed first. The ID lookup
        // merely compares pointers, so an entry whose object is already gone is skipped without
        // being touched.
        for (size_t i = objects.size(); i-- > 0;)
            if (Object::IDToPointer(ids[i]) == objects[i])
                DestroyObjectChecked(objects[i]);
    }
    GameObject& Listening(const char* name, Transform* parent = nullptr)
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        objects.push_back(&go);
        ids.push_back(go.GetInstanceID());
        EXPECT_NE(nullptr, Scripting::AddScriptComponent(go, Scripting::FindClass("MessageTests.dll", "MessageTests", "Listener")));
        if (parent)
            go.GetTransformPtr()->SetParent(parent);
        return go;
    }
};

TEST_F(ScriptMessages, AMessageFromAWorkerReachesTheScriptInTheNextFrame)
{
    Listening("Listener");
    std::thread worker([] { QueueScriptMessage("Listener", "OnText", "from a worker"); });
    worker.join();
    EXPECT_TRUE(g_Heard.empty());
    DeliverScriptMessages(); // the next frame's drain
    EXPECT_EQ(std::vector<std::string>{"text:from a worker"}, g_Heard);
    EXPECT_EQ(0, GetQueuedNativeToScriptMessageCount());
    DeliverScriptMessages();
    EXPECT_EQ(1u, g_Heard.size()); // delivered once
}

TEST_F(ScriptMessages, TextsArriveAsStringsInOrderAndChainsInTheSameDrain)
{
    Listening("Listener");
    // "chain" makes the listener queue "chained" while the drain is running. The three messages
    // below are already waiting by then, so "chained" comes fifth, still within one
    // DeliverScriptMessages call.
    QueueScriptMessage("Listener", "OnText", "chain");
    QueueScriptMessage("Listener", "OnText", "true");
    QueueScriptMessage("Listener", "OnText", "123");
    // A null text reaches the script as an empty string object, hence the bare "text:" in the
    // expected list.
    QueueScriptMessage("Listener", "OnText", nullptr);
    DeliverScriptMessages();
    EXPECT_EQ((std::vector<std::string>{"text:chain", "text:true", "text:123", "text:", "text:chained"}), g_Heard);
}

TEST_F(ScriptMessages, ReceiversByNameOrPathAndTheConsoleLinesForMisses)
{
    GameObject& root = Listening("Root");
    Listening("Child", root.GetTransformPtr());
    GameObject& hidden = Listening("Hidden");
    // The object keeps its name and its listener, but while inactive it is not found by name, so
    // the console reports a missing object and not a missing receiver.
    hidden.Deactivate(kNormalDeactivate);
    hidden.SetSelfActiveInternal(false);

    // A bare name finds Child although it has a parent. A leading slash starts at the roots:
    // "/Root/Child" matches, "/Child" does not, because Child is no root. The empty name is
    // reported like the other misses, which leaves two spaces in its line.
    const struct
    {
        const char* object;
        const char* method;
        size_t heard;
        const char* console;
    } cases[] = {
        {"Child", "OnText", 1, ""},
        {"Root/Child", "OnText", 1, ""},
        {"/Root/Child", "OnText", 1, ""},
        {"/Child", "OnText", 0, "SendMessage: object /Child not found!\n"},
        {"Root/Nobody", "OnText", 0, "SendMessage: object Root/Nobody not found!\n"},
        {"Hidden", "OnText", 0, "SendMessage: object Hidden not found!\n"},
        {"", "OnText", 0, "SendMessage: object  not found!\n"},
        {"Root", "OnMissing", 0, "SendMessage: object Root does not have receiver for function OnMissing!\n"},
    };
    for (const auto& c : cases)
    {
        g_Heard.clear();
        ConsoleCapture console;
        QueueScriptMessage(c.object, c.method, "x");
        DeliverScriptMessages();
        EXPECT_EQ(c.heard, g_Heard.size()) << c.object;
        EXPECT_EQ(c.console, console.Get()) << c.object;
    }
}

TEST_F(ScriptMessages, ValuesBecomeScriptObjectsAndDeepNestingBecomesNull)
{
    MessageArgument number;
    number.kind = kMessageArgumentInt;
    number.intValue = 42;
    ScriptRuntime::Object* boxed = ScriptMessageValueToScriptObject(number);
    ASSERT_NE(nullptr, boxed);
    EXPECT_EQ(ScriptRuntime::FindCorlibClass("System", "Int32"), ScriptRuntime::GetObjectClass(boxed));

    MessageArgument real;
    real.kind = kMessageArgumentFloat;
    real.floatValue = 0.5f;
    EXPECT_EQ(ScriptRuntime::FindCorlibClass("System", "Single"), ScriptRuntime::GetObjectClass(ScriptMessageValueToScriptObject(real)));
    MessageArgument none;
    EXPECT_EQ(nullptr, ScriptMessageValueToScriptObject(none).Get());

    // Eleven levels: ten arrays around an integer.
    MessageArgument value = number;
    for (int level = 0; level < 10; ++level)
    {
        MessageArgument outer;
        outer.kind = kMessageArgumentList;
        outer.elements = MessageArgumentArray(1);
        outer.elements.items[0] = value;
        value = outer;
    }
    ScriptRuntime::Object* o = ScriptMessageValueToScriptObject(value);
    // The ten arrays must survive with length 1, and just the innermost slot, where 42 went in,
    // holds null: the depth limit cuts off the content, not the whole value.
    for (int level = 0; level < 10; ++level)
    {
        ASSERT_NE(nullptr, o) << level;
        ScriptRuntime::Array* a = reinterpret_cast<ScriptRuntime::Array*>(o);
        ASSERT_EQ(1, ScriptRuntime::GetArrayLength(a));
        o = ScriptRuntime::ArrayGetRef(a, 0);
    }
    EXPECT_EQ(nullptr, o);
}
} // namespace
