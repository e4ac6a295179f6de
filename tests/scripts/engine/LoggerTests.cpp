// The script logger over a handler of the test's own: what its filter lets
// through, and what reaches the handler.
#include <string>
#include <vector>

#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using VororEngine::Logger;

namespace
{
// One call as the handler saw it. For LogException the format field holds the exception's message
// and args stays empty.
struct Received
{
    std::string call;
    int32_t logType;
    ScriptRuntime::Object* context;
    std::string format;
    std::vector<std::string> args;
};
// Global because the handler object is created by the script runtime, and the tests read its calls
// from here. It outlives a test, so SetUp clears it.
std::vector<Received> g_Received;

// An ILogHandler that records every call.
struct RecordingHandler : ScriptRuntime::Object
{
    void LogFormat(int32_t logType, ScriptRuntime::Object* context, ScriptRuntime::String* format, ScriptRuntime::Array* args)
    {
        Received r{"LogFormat", logType, context, ScriptRuntime::StringToUtf8(format), {}};
        // The elements are cast to strings unchecked, so this handler can take string arguments
        // alone. Logger::Log meets that by turning its message into text first.
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(args); ++i)
            r.args.push_back(ScriptRuntime::StringToUtf8(static_cast<ScriptRuntime::String*>(ScriptRuntime::ArrayGetRef(args, i))));
        g_Received.push_back(r);
    }
    void LogException(ScriptRuntime::ExceptionObject* exception, ScriptRuntime::Object* context)
    {
        // An exception comes with no log type; -1 lies outside the types 0 to 4 that the tests
        // send.
        g_Received.push_back({"LogException", -1, context, ScriptRuntime::StringToUtf8(exception->message), {}});
    }
};

void DefineLoggerTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    // The logger gets its handler as a plain script object, so the class has to declare the
    // interface and both of its methods for the calls to find their way here.
    m.DefineClass<RecordingHandler>("LoggerTests", "RecordingHandler")
        .Implements("VororEngine.ILogHandler")
        .Method<&RecordingHandler::LogFormat>("LogFormat", {"logType", "context", "format", "args"})
        .Method<&RecordingHandler::LogException>("LogException", {"exception", "context"});
}

class LoggerTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        ScriptRuntime::RegisterModule("LoggerTests.dll", &DefineLoggerTests);
        EngineApiTest::SetUp();
        ScriptRuntime::Image* image = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "LoggerTests.dll");
        // A fatal failure in SetUp keeps the test body from running, so no test meets a null
        // handler or logger.
        ASSERT_NE(image, nullptr);
        m_Handler = ScriptRuntime::NewObject(ScriptRuntime::FindClass(image, "LoggerTests", "RecordingHandler"));
        m_Logger = static_cast<Logger*>(ScriptRuntime::NewObject(EngineClass("Logger")));
        // NewObject and Construct are separate steps. Construct stores the handler and sets the
        // defaults that the first test reads back.
        m_Logger->Construct(m_Handler);
        g_Received.clear();
    }

    ScriptRuntime::Object* m_Handler = nullptr;
    Logger* m_Logger = nullptr;
};
} // namespace

TEST_F(LoggerTest, TheConstructorEnablesAndFiltersAtLog)
{
    EXPECT_EQ(m_Logger->get_logHandler(), m_Handler);
    EXPECT_TRUE(m_Logger->get_logEnabled());
    EXPECT_EQ(m_Logger->get_filterLogType(), VororEngine::LogType_Log);
}

TEST_F(LoggerTest, TheFilterPassesTypesUpToItAndExceptionsWhileEnabled)
{
    // A type passes when its number is not above the filter, and type 4, the exception, passes
    // whatever the filter. Filter 2 therefore lets through 0, 1, 2 and 4 but not 3, and a negative
    // filter leaves 4 alone. A disabled logger passes nothing.
    const struct
    {
        int32_t filter;
        bool enabled;
        std::vector<int32_t> passed; // of the log types 0 to 4
    } cases[] = {
        {3, true, {0, 1, 2, 3, 4}}, {2, true, {0, 1, 2, 4}}, {0, true, {0, 4}},
        {-1, true, {4}},            {-7, true, {4}},         {2, false, {}},
    };
    for (const auto& c : cases)
    {
        m_Logger->set_filterLogType(c.filter);
        m_Logger->set_logEnabled(c.enabled);
        g_Received.clear();
        std::vector<int32_t> allowed;
        for (int32_t type = 0; type <= 4; ++type)
        {
            if (m_Logger->IsLogTypeAllowed(type))
                allowed.push_back(type);
            // Both calls arrive at the handler's LogFormat. The one from Log carries the format
            // "{0}", so the format "f" picks out the other below.
            m_Logger->Log(type, ScriptRuntime::NewString("m"));
            m_Logger->LogFormat(type, ScriptRuntime::NewString("f"), nullptr);
        }
        m_Logger->LogException(ScriptRuntime::NewSystemException("Exception", "e"), nullptr);
        EXPECT_EQ(allowed, c.passed) << c.filter << " " << c.enabled;
        std::vector<int32_t> reached;
        for (const Received& r : g_Received)
            if (r.call == "LogFormat" && r.format == "f")
                reached.push_back(r.logType);
        EXPECT_EQ(reached, c.passed) << c.filter << " " << c.enabled;
        // Each passed type arrives twice, once from Log and once from LogFormat, and the exception
        // adds one: filter 2 passes four types, giving 2 * 4 + 1 = 9.
        EXPECT_EQ(g_Received.size(), 2 * c.passed.size() + (c.enabled ? 1 : 0)) << "exceptions pass every filter, never a disabled logger";
    }
}

TEST_F(LoggerTest, MessagesReachTheHandlerAsOneArgumentWithTheirContext)
{
    ScriptRuntime::Object* context = ScriptRuntime::NewObject(EngineClass("Object"));
    const int32_t seven = 7;
    // A null message is logged as the word "Null", and a boxed 7 as its text "7".
    const struct
    {
        ScriptRuntime::Object* message;
        ScriptRuntime::Object* context;
        std::string text;
    } cases[] = {
        {ScriptRuntime::NewString("hello"), nullptr, "hello"},
        {nullptr, nullptr, "Null"},
        {ScriptRuntime::Box(ScriptRuntime::FindCorlibClass("System", "Int32"), &seven), context, "7"},
    };
    for (const auto& c : cases)
    {
        g_Received.clear();
        m_Logger->Log(VororEngine::LogType_Warning, c.message, c.context);
        ASSERT_EQ(g_Received.size(), 1u) << c.text;
        EXPECT_EQ(g_Received[0].logType, VororEngine::LogType_Warning);
        // The message travels as an argument and not as the format, so the handler receives its
        // text unchanged in args.
        EXPECT_EQ(g_Received[0].format, "{0}");
        EXPECT_EQ(g_Received[0].args, std::vector<std::string>{c.text});
        EXPECT_EQ(g_Received[0].context, c.context);
        // GetString gives the same text as the argument that reached the handler, the null message
        // included.
        EXPECT_EQ(ScriptRuntime::StringToUtf8(Logger::GetString(c.message)), c.text);
    }
    g_Received.clear();
    // The context comes second here and last in Log and LogException; in each case it has to reach
    // the handler.
    m_Logger->LogFormat(VororEngine::LogType_Error, context, ScriptRuntime::NewString("{0}!"), nullptr);
    m_Logger->LogException(ScriptRuntime::NewSystemException("Exception", "boom"), context);
    ASSERT_EQ(g_Received.size(), 2u);
    EXPECT_EQ(g_Received[0].context, context);
    EXPECT_EQ(g_Received[1].call, "LogException");
    EXPECT_EQ(g_Received[1].format, "boom");
}

TEST_F(LoggerTest, ANullHandlerFailsOnlyWhenAMessageIsLetThrough)
{
    m_Logger->set_logHandler(nullptr);
    m_Logger->set_filterLogType(VororEngine::LogType_Error);
    // The filter is consulted before the handler is touched, so a dropped message raises nothing
    // and RaisedBy gives an empty text.
    EXPECT_EQ(RaisedBy([&] { m_Logger->Log(VororEngine::LogType_Log, ScriptRuntime::NewString("dropped")); }), "");
    EXPECT_EQ(RaisedBy([&] { m_Logger->Log(VororEngine::LogType_Error, ScriptRuntime::NewString("kept")); }),
              "System.NullReferenceException: Object reference not set to an instance of an object.");
}

// Scripts call the logger through ILogger, the engine's default one through the same class.
TEST_F(LoggerTest, TheLoggersMembersAreReachedThroughTheInterface)
{
    ScriptRuntime::Class* ilogger = EngineClass("ILogger");
    ASSERT_NE(ilogger, nullptr);
    EXPECT_TRUE(ScriptRuntime::IsInstance(m_Logger, ilogger));
    EXPECT_TRUE(ScriptRuntime::IsInstance(m_Logger, EngineClass("ILogHandler")));
    // The count of 2 selects the overload with a type and a message, not the one that also takes a
    // context.
    const ScriptRuntime::Method* log = ScriptRuntime::FindMethod(ilogger, "Log", 2);
    ASSERT_NE(log, nullptr);
    // The method found on the interface is dispatched to Logger's own. The arguments are cast
    // because the template takes their types as written: the enum has to go as int32_t and the
    // string as an object.
    ScriptRuntime::CallVirtual<void>(m_Logger, log, int32_t(VororEngine::LogType_Log), static_cast<ScriptRuntime::Object*>(ScriptRuntime::NewString("via")));
    ASSERT_EQ(g_Received.size(), 1u);
    EXPECT_EQ(g_Received[0].args, std::vector<std::string>{"via"});
}
