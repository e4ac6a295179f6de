#include <string>
#include <thread>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Files/PlayerDataPaths.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "scripts/engine/EngineApplication.h"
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
std::vector<Heard> g_Heard;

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
        ScriptRuntime::RegisterModule("AppTests.dll", &DefineAppTests);
        EngineApiTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "AppTests.dll");
        g_Heard.clear();
    }
    ScriptRuntime::DelegateObject* Handler(const char* method, const char* delegateClass = "Application/LogCallback")
    {
        return ScriptRuntime::NewDelegate(EngineClass(delegateClass), nullptr,
                                          ScriptRuntime::FindMethod(ScriptRuntime::FindClass(m_Tests, "AppTests", "LogRecorder"), method, 3));
    }
    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(ApplicationTest, LogHandlersHearMainThreadAndThreadedLines)
{
    ScriptRuntime::DelegateObject* main = Handler("OnMain");
    ScriptRuntime::DelegateObject* any = Handler("OnAny");
    Application::add_logMessageReceived(main);
    Application::add_logMessageReceivedThreaded(any);
    {
        ConsoleCapture quiet;
        VororEngine::DebugApi::LogWarning(ScriptRuntime::NewString("careful"));
    }
    ASSERT_EQ(g_Heard.size(), 2u);
    EXPECT_EQ(g_Heard[0].message, "careful");
    EXPECT_EQ(g_Heard[0].type, int32_t(kLogTypeWarning));
    EXPECT_EQ(g_Heard[0].handler, "main");
    EXPECT_EQ(g_Heard[1].handler, "threaded");

    // A line from an attached worker reaches only the threaded handler.
    g_Heard.clear();
    std::thread worker([] {
        ScriptRuntime::ThreadInfo* thread = ScriptRuntime::AttachCurrentThread(ScriptRuntime::GetDomain());
        ConsoleCapture quiet;
        DebugLogMessage("from a worker", 0, "", 0, kLogModeLog);
        ScriptRuntime::DetachThread(thread);
    });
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
    Application::remove_logMessageReceived(main);
    Application::remove_logMessageReceived(main);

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
    const struct
    {
        const char* script;
        const char* logged;
    } cases[] = {{"alert(1)", "External Call: alert(1);\n"}, {"done();", "External Call: done();\n"}, {"", "External Call: \n"}};
    for (const auto& c : cases)
    {
        ConsoleCapture capture;
        Application::ExternalEval(ScriptRuntime::NewString(c.script));
        EXPECT_EQ(capture.Get(), c.logged);
    }
}

// The target rate reaches the engine's frame limiter (and the host's display
// interval); this host reports no device generation.
TEST_F(ApplicationTest, TargetFrameRateAndDeviceGeneration)
{
    const int32_t before = GetTargetFrameRate();
    for (int32_t rate : {30, 60, 65})
    {
        EngineCall::Application_set_targetFrameRate(rate);
        EXPECT_EQ(GetTargetFrameRate(), rate);
    }
    SetTargetFrameRate(before);
    EXPECT_EQ(EngineCall::iOS_Device_get_generation(), 0);
}
