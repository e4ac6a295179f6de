/*
 * Checks the Application script class against the engine: log lines passed on to script delegates
 * from the main thread and from a worker, folder paths and platform facts, the text logged for
 * calls to a web page, and the target frame rate. A small script assembly defined here supplies
 * static log handlers, which record what they hear in one shared list. ConsoleCapture either keeps
 * expected output off the console or collects it for comparison.
 */
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Files/PlayerDataPaths.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "scripts/engine/EngineApplication.h"
#include "scripts/engine/EngineMath.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"
#include "tests/support/ConsoleCapture.h"

using VororEngine::Application;

namespace
{
struct Heard
{
    std::string message;
    int32_t type;
    std::string handler;
};
// Has no lock: a handler may append from a worker thread, so the test joins that thread before it
// reads the list.
std::vector<Heard> g_Heard;

// A delegate needs a script method to point at, so these static functions are exposed as one
// script class. Their parameters follow the log callback's shape; the stack trace goes unused.
struct LogRecorder : ScriptRuntime::Object
{
    static void OnMain(ScriptRuntime::String* message, ScriptRuntime::String*, int32_t type)
    {
        g_Heard.push_back({ScriptRuntime::StringToUtf8(message), type, "main"});
    }
    static void OnAny(ScriptRuntime::String* message, ScriptRuntime::String*, int32_t type)
    {
        g_Heard.push_back({ScriptRuntime::StringToUtf8(message), type, "threaded"});
    }
};

// The lists name each method's parameters. There are three, and Handler finds the methods by that
// count.
void DefineAppTests(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<LogRecorder>("AppTests", "LogRecorder")
        .Method<&LogRecorder::OnMain>("OnMain", {"message", "stackTrace", "type"})
        .Method<&LogRecorder::OnAny>("OnAny", {"message", "stackTrace", "type"});
}

class ApplicationTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // Has to come before the OpenAssembly call below, which looks the module up by this name.
        ScriptRuntime::RegisterModule("AppTests.dll", &DefineAppTests);
        EngineApiTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "AppTests.dll");
        g_Heard.clear();
    }
    // The target is null because the handler methods are static. The delegate class can be chosen
    // so that a test can wrap the same method in a wrong type and see it refused.
    ScriptRuntime::DelegateObject* Handler(const char* method, const char* delegateClass = "Application/LogCallback")
    {
        return ScriptRuntime::NewDelegate(EngineClass(delegateClass), nullptr,
                                          ScriptRuntime::FindMethod(ScriptRuntime::FindClass(m_Tests, "AppTests", "LogRecorder"), method, 3));
    }
    // Opened anew for each test, since tear-down shuts the script runtime down.
    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(ApplicationTest, LogHandlersHearMainThreadAndThreadedLines)
{
    // Both delegates are kept in variables because the same ones are handed to the remove calls
    // later.
    ScriptRuntime::DelegateObject* main = Handler("OnMain");
    ScriptRuntime::DelegateObject* any = Handler("OnAny");
    Application::add_logMessageReceived(main);
    Application::add_logMessageReceivedThreaded(any);
    {
        ConsoleCapture quiet;
        VororEngine::DebugApi::LogWarning(ScriptRuntime::NewString("careful"));
    }
    // One warning logged on the main thread reaches both handlers, the main-thread one first. The
    // assertion stops the test here because the entries are indexed next.
    ASSERT_EQ(g_Heard.size(), 2u);
    EXPECT_EQ(g_Heard[0].message, "careful");
    EXPECT_EQ(g_Heard[0].type, int32_t(kLogTypeWarning));
    EXPECT_EQ(g_Heard[0].handler, "main");
    EXPECT_EQ(g_Heard[1].handler, "threaded");

    // A line from an attached worker reaches only the threaded handler.
    g_Heard.clear();
    // The thread has to be attached to the domain before the log line runs script code on it, and
    // detached again before it ends.
    std::thread worker([] {
        ScriptRuntime::ThreadInfo* thread = ScriptRuntime::AttachCurrentThread(ScriptRuntime::GetDomain());
        ConsoleCapture quiet;
        DebugLogMessage("from a worker", 0, "", 0, kLogModeLog);
        ScriptRuntime::DetachThread(thread);
    });
    // Joining makes the worker's append to g_Heard complete and visible before the list is read.
    worker.join();
    ASSERT_EQ(g_Heard.size(), 1u);
    EXPECT_EQ(g_Heard[0].handler, "threaded");
    EXPECT_EQ(g_Heard[0].message, "from a worker");

    // Removing the handlers keeps the engine listener but nothing reaches scripts.
    const uint32_t listeners = GlobalCallbacks::Get().logMessage.GetNumRegistered();
    Application::remove_logMessageReceived(main);
    Application::remove_logMessageReceivedThreaded(any);
    EXPECT_EQ(GlobalCallbacks::Get().logMessage.GetNumRegistered(), listeners);
    g_Heard.clear();
    {
        ConsoleCapture quiet;
        DebugLogMessage("nobody listens", 0, "", 0, kLogModeLog);
    }
    EXPECT_TRUE(g_Heard.empty());

    // Adding twice registers one engine listener.
    Application::add_logMessageReceived(main);
    Application::add_logMessageReceived(main);
    EXPECT_EQ(GlobalCallbacks::Get().logMessage.GetNumRegistered(), listeners);
    // One remove for each add, so that the handler does not stay registered.
    Application::remove_logMessageReceived(main);
    Application::remove_logMessageReceived(main);

    // The method itself fits; the delegate's class alone is wrong. Only the start of the exception
    // text is compared.
    EXPECT_EQ(RaisedBy([&] { Application::add_logMessageReceived(Handler("OnMain", "Events.VororAction")); }).rfind("System.InvalidCastException", 0), 0u);
}

TEST_F(ApplicationTest, FactsAndExternalCalls)
{
    EXPECT_EQ(EngineCall::Application_get_platform(), 8);
    EXPECT_FALSE(EngineCall::Application_get_isEditor());
    EXPECT_TRUE(EngineCall::Application_get_isPlaying());
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::Application_get_vororVersion()), "5.6.3p4");
    // The player's folders: the streaming folder lies inside the data folder.
    const std::string data = ScriptRuntime::StringToUtf8(EngineCall::Application_get_dataPath());
    EXPECT_EQ(data, GetDataFolder().c_str());
    EXPECT_EQ(data.substr(data.size() - 4), "Data");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::Application_get_streamingAssetsPath()), data + "/Raw");
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::Application_get_persistentDataPath()), GetPersistentDataPath().c_str());
    // ExternalEval adds a semicolon only where one is lacking: "alert(1)" gains it, "done();"
    // keeps its single one, and an empty script gets none.
    const struct
    {
        const char* script;
        const char* logged;
    } cases[] = {{"alert(1)", "External Call: alert(1);\n"}, {"done();", "External Call: done();\n"}, {"", "External Call: \n"}};
    for (const auto& c : cases)
    {
        // A capture for each case, so the comparison sees that case's line alone.
        ConsoleCapture capture;
        Application::ExternalEval(ScriptRuntime::NewString(c.script));
        EXPECT_EQ(capture.Get(), c.logged);
    }
}

// ExternalCall through the script class: each argument as the page's script
// writes it, joined by commas; only the log line is made on this platform.
TEST_F(ApplicationTest, ExternalCallLogsTheCallWithItsArgumentsAsLiterals)
{
    const ScriptRuntime::Method* call = ScriptRuntime::FindMethod(EngineClass("Application"), "ExternalCall", 2);
    ASSERT_NE(call, nullptr);
    ScriptRuntime::Class* object = ScriptRuntime::FindCorlibClass("System", "Object");
    // Box reads the value through the pointer, so the C++ type has to match the named System type
    // in size: int32_t for Int32, char16_t for Char, double for Double.
    auto boxed = [](const char* name, const auto& value) { return ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", name), &value); };
    const int32_t ints[] = {1, -2};
    ScriptRuntime::Array* numbers = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), 2);
    for (int i = 0; i < 2; ++i)
        ScriptRuntime::ArrayAt<int32_t>(numbers, i) = ints[i];
    ScriptRuntime::Class* stringClass = ScriptRuntime::FindCorlibClass("System", "String");
    ScriptRuntime::ListObject* words = ScriptRuntime::NewList(stringClass);
    for (const char* word : {"one", "two"})
    {
        ScriptRuntime::String* text = ScriptRuntime::NewString(word);
        // ListAdd takes the address of the element. For a list of references that is the address
        // of the pointer, not the object itself; the integer list below passes the address of the
        // number.
        ScriptRuntime::ListAdd(words, &text);
    }
    ScriptRuntime::Class* intClass = ScriptRuntime::FindCorlibClass("System", "Int32");
    ScriptRuntime::ListObject* counts = ScriptRuntime::NewList(intClass);
    for (const int32_t n : {3, 4})
        ScriptRuntime::ListAdd(counts, &n);
    ScriptRuntime::Array* nested = ScriptRuntime::NewArray(object, 2);
    ScriptRuntime::ArraySetRef(nested, 0, ScriptRuntime::NewString("a"));
    ScriptRuntime::ArraySetRef(nested, 1, nullptr);
    // A third has no exact float, so it is logged with nine digits, 0.333333343, enough to read
    // the same float back; 0.5 is exact and stays short.
    const float half = 0.5f, third = 1.0f / 3.0f;
    const double nan = std::nan("");
    const bool yes = true, no = false;
    // This is 2 to the 53rd plus 1, which a double cannot hold. Seeing the exact digits in the log
    // proves the integer was not converted to floating point on the way.
    const int64_t big = 9007199254740993LL;
    const char16_t letter = u'x';
    const VororEngine::Vector2 point{1.5f, 2.0f};
    // Sequences that hold themselves, and one nested past what is written out.
    ScriptRuntime::Array* loop = ScriptRuntime::NewArray(object, 2);
    ScriptRuntime::ArraySetRef(loop, 0, ScriptRuntime::NewString("a"));
    // The array is its own second element. The writer has to notice this and put the type name in
    // quotes there, or it would never finish.
    ScriptRuntime::ArraySetRef(loop, 1, loop);
    ScriptRuntime::ListObject* selfList = ScriptRuntime::NewList(object);
    ScriptRuntime::ListAdd(selfList, &selfList);
    // Built from the inside out: the first array holds null and each later one wraps the array
    // before it, 100 levels in all.
    ScriptRuntime::Array* deep = nullptr;
    for (int level = 0; level < 100; ++level)
    {
        ScriptRuntime::Array* outer = ScriptRuntime::NewArray(object, 1);
        ScriptRuntime::ArraySetRef(outer, 0, deep);
        deep = outer;
    }
    // The outermost 63 arrays are written as brackets and the 64th appears as its quoted type
    // name, so the null at the core is never reached.
    const std::string deepLogged = "External Call: f(" + std::string(63, '[') + "\"System.Object[]\"" + std::string(63, ']') + ");\n";
    const struct
    {
        const char* name;
        std::vector<ScriptRuntime::Object*> args;
        const char* logged;
    } cases[] = {
        {"noArguments", {}, "External Call: noArguments();\n"},
        {"f", {ScriptRuntime::NewString("hi")}, "External Call: f(\"hi\");\n"},
        {"f", {ScriptRuntime::NewString("say \"no\"\\\n\t\x01")}, "External Call: f(\"say \\\"no\\\"\\\\\\n\\t\\u0001\");\n"},
        {"f", {ScriptRuntime::NewString("line\u2028end")}, "External Call: f(\"line\\u2028end\");\n"},
        {"f", {ScriptRuntime::NewString("")}, "External Call: f(\"\");\n"},
        {"f", {nullptr}, "External Call: f(null);\n"},
        {"f", {boxed("Int32", ints[1]), boxed("Int64", big)}, "External Call: f(-2,9007199254740993);\n"},
        {"f", {boxed("Single", half), boxed("Single", third)}, "External Call: f(0.5,0.333333343);\n"},
        {"f", {boxed("Double", nan)}, "External Call: f(NaN);\n"},
        {"f", {boxed("Boolean", yes), boxed("Boolean", no)}, "External Call: f(true,false);\n"},
        {"f", {boxed("Char", letter)}, "External Call: f(\"x\");\n"},
        {"f", {numbers, nested}, "External Call: f([1,-2],[\"a\",null]);\n"},
        {"f", {words, counts, ScriptRuntime::NewList(intClass)}, "External Call: f([\"one\",\"two\"],[3,4],[]);\n"},
        {"f", {ScriptRuntime::Box(EngineClass("Vector2"), &point)}, "External Call: f(\"(1.5, 2.0)\");\n"},
        {"f", {loop}, "External Call: f([\"a\",\"System.Object[]\"]);\n"},
        {"f", {selfList}, "External Call: f([\"System.Collections.Generic.List`1[System.Object]\"]);\n"},
        {"f", {deep}, deepLogged.c_str()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logged);
        // Arguments travel as one object array, which is empty for the first case; a null array is
        // tried separately after the loop.
        ScriptRuntime::Array* args = ScriptRuntime::NewArray(object, intptr_t(c.args.size()));
        for (size_t i = 0; i < c.args.size(); ++i)
            ScriptRuntime::ArraySetRef(args, intptr_t(i), c.args[i]);
        // Invoke takes one pointer per parameter, and for reference types that is the object
        // itself. The method is static, so the target passed is null.
        void* values[2] = {ScriptRuntime::NewString(c.name), args};
        ConsoleCapture capture;
        // Invoke reports a script exception through this pointer, so a throwing call shows up as
        // its own failure besides the missing log line.
        ScriptRuntime::ExceptionObject* exception = nullptr;
        ScriptRuntime::Invoke(call, nullptr, values, &exception);
        EXPECT_EQ(exception, nullptr);
        EXPECT_EQ(capture.Get(), c.logged);
    }
    // A null argument list is a call without arguments.
    ConsoleCapture capture;
    Application::ExternalCall(ScriptRuntime::NewString("g"), nullptr);
    EXPECT_EQ(capture.Get(), "External Call: g();\n");
}

// The target rate reaches the engine's frame limiter (and the host's display
// interval); this host reports no device generation.
TEST_F(ApplicationTest, TargetFrameRateAndDeviceGeneration)
{
    // The rate is global engine state, so it is put back at the end to keep this test from
    // affecting others.
    const int32_t before = GetTargetFrameRate();
    // The rate must arrive exactly as set: 65 stays 65 and is not rounded to a neighbour such as
    // 60.
    for (int32_t rate : {30, 60, 65})
    {
        EngineCall::Application_set_targetFrameRate(rate);
        EXPECT_EQ(GetTargetFrameRate(), rate);
    }
    SetTargetFrameRate(before);
    EXPECT_EQ(EngineCall::iOS_Device_get_generation(), 0);
}
