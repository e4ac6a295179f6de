// StackTraceUtility: frame lines of the invoke stack, exception texts with
// their inner chain, and the clean-up the log shows.
#include <functional>
#include <string>

#include "scripts/engine/EngineStackTrace.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using VororEngine::StackTraceUtility;

namespace
{
std::string Text(ScriptRuntime::String* s) { return ScriptRuntime::StringToUtf8(s); }
ScriptRuntime::String* S(const std::string& s) { return ScriptRuntime::NewString(s.c_str()); }

std::string g_Extracted;

// Script methods that ask for the stack from inside script code.
struct Caller : ScriptRuntime::Object
{
    static void Ask()
    {
        const ScriptRuntime::Method* extract =
            ScriptRuntime::FindMethod(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "StackTraceUtility"),
                                      "ExtractStackTrace", 0);
        g_Extracted = Text(static_cast<ScriptRuntime::String*>(ScriptRuntime::Invoke(extract, nullptr, nullptr, nullptr)));
    }
    static void Middle(int32_t, ScriptRuntime::String*, ScriptRuntime::Array*) { ScriptRuntime::Invoke(ScriptRuntime::FindMethod(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("StackTests.dll"), "", "Bare"), "Go", 0), nullptr, nullptr, nullptr); }
};

struct Bare : ScriptRuntime::Object
{
    static void Go() { Caller::Ask(); }
};

void DefineStackTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Caller>("StackTests", "Caller").Method<&Caller::Ask>("Ask").Method<&Caller::Middle>("Middle", {"n", "s", "values"}).ParamType(2, "System.Int32[]");
    m.DefineClass<Bare>("", "Bare").Method<&Bare::Go>("Go");
}

class StackTraceTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        ScriptRuntime::RegisterModule("StackTests.dll", &DefineStackTests);
        EngineApiTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "StackTests.dll");
        ASSERT_NE(m_Tests, nullptr);
    }

    ScriptRuntime::ExceptionObject* Exception(const char* name, const char* message, const char* trace)
    {
        ScriptRuntime::ExceptionObject* e = ScriptRuntime::NewSystemException(name, message);
        e->message = message ? S(message) : nullptr;
        e->stackTrace = trace ? S(trace) : nullptr;
        return e;
    }

    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(StackTraceTest, FrameLinesNameNamespaceTypeMethodAndParameterTypes)
{
    ScriptRuntime::Class* caller = ScriptRuntime::FindClass(m_Tests, "StackTests", "Caller");
    int32_t n = 1;
    void* args[] = {&n, S("s"), nullptr};
    ScriptRuntime::ExceptionObject* failure = nullptr;
    ScriptRuntime::Invoke(ScriptRuntime::FindMethod(caller, "Middle", 3), nullptr, args, &failure);
    ASSERT_EQ(failure, nullptr);
    // The utility's own entry is left out; a type without a namespace starts with its name.
    EXPECT_EQ(g_Extracted, "Bare:Go()\nStackTests.Caller:Middle(Int32, String, Int32[])\n");
    EXPECT_EQ(Text(StackTraceUtility::ExtractStackTrace()), "") << "outside script code";
}

TEST_F(StackTraceTest, FramesWithFilesGetAReferenceUnlessTheyAreTheLogsOwn)
{
    StackTraceUtility::SetProjectFolder(S("C:\\Work\\Game\\"));
    ScriptRuntime::Class* frameClass = ScriptRuntime::FindCorlibClass("System.Diagnostics", "StackFrame");
    auto frame = [&](const ScriptRuntime::Method* m, const char* file, int32_t line) {
        auto* f = static_cast<ScriptRuntime::StackFrameObject*>(ScriptRuntime::NewObject(frameClass));
        f->method = ScriptRuntime::MethodInfoFromMethod(m);
        f->fileName = file ? S(file) : nullptr;
        f->lineNumber = line;
        return f;
    };
    const ScriptRuntime::Method* go = ScriptRuntime::FindMethod(ScriptRuntime::FindClass(m_Tests, "", "Bare"), "Go", 0);
    const ScriptRuntime::Method* log = ScriptRuntime::FindMethod(EngineClass("Debug"), "Log", 1);
    const ScriptRuntime::Method* callback = ScriptRuntime::FindMethod(EngineClass("Application"), "CallLogCallback", 4);
    ScriptRuntime::StackFrameObject* frames[] = {
        frame(go, "C:\\Work\\Game\\Assets\\Bare.cs", 12), frame(go, "/elsewhere/Bare.cs", 3), frame(go, nullptr, 9), frame(go, "", 9),
        frame(log, "Debug.cs", 5), frame(callback, "Application.cs", 7), frame(nullptr, "Lost.cs", 1),
    };
    auto* trace = static_cast<ScriptRuntime::StackTraceObject*>(ScriptRuntime::NewObject(ScriptRuntime::FindCorlibClass("System.Diagnostics", "StackTrace")));
    trace->frames = ScriptRuntime::NewArray(frameClass, 7);
    for (int i = 0; i < 7; ++i)
        ScriptRuntime::ArraySetRef(trace->frames, i, frames[i]);
    EXPECT_EQ(Text(StackTraceUtility::ExtractFormattedStackTrace(trace)),
              "Bare:Go() (at Assets\\Bare.cs:12)\n"
              "Bare:Go() (at /elsewhere/Bare.cs:3)\n"
              "Bare:Go()\n"
              "Bare:Go()\n"
              "VororEngine.Debug:Log(Object)\n"
              "VororEngine.Application:CallLogCallback(String, String, LogType, Boolean)\n");
}

TEST_F(StackTraceTest, ExceptionTextsPutTheInnermostFirstWithRethrowLines)
{
    const struct
    {
        std::function<ScriptRuntime::ExceptionObject*()> make;
        std::string message;
        std::string stack;
    } cases[] = {
        {[&] { return Exception("InvalidOperationException", "broken", "A:One()\n"); }, "InvalidOperationException: broken", "A:One()\n\n"},
        {[&] { return Exception("InvalidOperationException", nullptr, "A:One()\n"); }, "InvalidOperationException", "A:One()\n\n"},
        {[&] { return Exception("InvalidOperationException", " \t ", nullptr); }, "InvalidOperationException", "\n"},
        {[&] {
             ScriptRuntime::ExceptionObject* outer = Exception("Exception", "outer", "B:Outer()\n");
             outer->innerException = Exception("ArgumentException", "inner", "A:Inner()\n");
             return outer;
         },
         "ArgumentException: inner", "A:Inner()\n\nRethrow as Exception: outer\nB:Outer()\n\n"},
        {[&] {
             ScriptRuntime::ExceptionObject* top = Exception("Exception", "top", "C:Top()\n");
             top->innerException = Exception("InvalidOperationException", "middle", "B:Middle()\n");
             top->innerException->innerException = Exception("NullReferenceException", "", "A:Bottom()\n");
             return top;
         },
         "NullReferenceException",
         "A:Bottom()\n\nRethrow as InvalidOperationException: middle\nB:Middle()\n\nRethrow as Exception: top\nC:Top()\n\n"},
    };
    for (const auto& c : cases)
    {
        ScriptRuntime::String* message = nullptr;
        ScriptRuntime::String* stack = nullptr;
        StackTraceUtility::ExtractStringFromExceptionInternal(c.make(), message, stack);
        EXPECT_EQ(Text(message), c.message);
        EXPECT_EQ(Text(stack), c.stack) << c.message;
    }
    ScriptRuntime::String* message = nullptr;
    ScriptRuntime::String* stack = nullptr;
    EXPECT_EQ(RaisedBy([&] { StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, message, stack); }),
              "System.ArgumentException: ExtractStringFromExceptionInternal called with null exception");
    EXPECT_EQ(RaisedBy([&] { StackTraceUtility::ExtractStringFromExceptionInternal(S("x"), message, stack); }),
              "System.ArgumentException: ExtractStringFromExceptionInternal called with an exception that was not of type System.Exception");
}

TEST_F(StackTraceTest, TheCleanUpRewritesLinesAndDropsTheLogsOwn)
{
    StackTraceUtility::SetProjectFolder(S("C:\\Proj\\"));
    const struct
    {
        const char* name;
        std::string text;
        bool strip;
        std::string cleaned;
    } cases[] = {
        {"call prefix, offset and file", "  at Foo.Bar () [0x00012] in /p/File.cs:12  \n", false, "Foo.Bar () (at /p/File.cs:12)\n"},
        {"no file", "at Foo.Bar () [0x00000] in <filename unknown>:0", false, "Foo.Bar ()\n"},
        {"blank lines and the Debug class", "\n  \nVororEngine.Debug:Log(Object)\nGame:Run()\n", false, "Game:Run()\n"},
        {"wrapper frames", "A (wrapper managed-to-native) B\nGame:Run()", false, "Game:Run()\n"},
        {"bracketed lines kept", "[note]\nGame:Run()", false, "[note]\nGame:Run()\n"},
        {"offset up to the first closer", "Foo [0x1] x] y", false, "Foo  x] y\n"},
        {"bracketed lines stripped", "[some note]\nGame:Run()", true, "Game:Run()\n"},
        {"project folder and backslashes", "Foo (at C:\\Proj\\Assets\\X.cs:3)\nBar (at D:\\a\\b.cs:1)", false,
         "Foo (at Assets/X.cs:3)\nBar (at D:/a/b.cs:1)\n"},
        {"system runs collapse to their last, cut", "System.A:B(Int32)\nSystem.C:D()\nGame:Run()\n", true, "System.C:D\nGame:Run()\n"},
        {"system frames kept without strip", "System.A:B(Int32)\nSystem.C:D()\n", false, "System.A:B(Int32)\nSystem.C:D()\n"},
        {"the last line is never dropped", "Game:Run()\nSystem.A:B()\nSystem.C:D()", true, "Game:Run()\nSystem.C:D()\n"},
        {"stop prefix ends the walk", "Game:Run()\nVororEngine.SetupCoroutine:InvokeMoveNext(IEnumerator, IntPtr)\nAfter:It()", true, "Game:Run()\n"},
        {"stop prefix kept without strip", "Game:Run()\nVororEngine.SetupCoroutine:InvokeMoveNext()", false,
         "Game:Run()\nVororEngine.SetupCoroutine:InvokeMoveNext()\n"},
        {"empty", "", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(S(c.text), c.strip)), c.cleaned) << c.name;
    EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");
    EXPECT_NE(StackTraceUtility::PostprocessStacktrace(nullptr, true), nullptr) << "the empty text, not null";
}

TEST_F(StackTraceTest, SystemFramesAndTheProjectFolderRefuseWrongArguments)
{
    for (const char* name : {"System.Foo:Bar()", "Mono.X", "Microsoft.Y", "ScriptRuntime.Z", "Interop.W", "Internal.V"})
        EXPECT_TRUE(StackTraceUtility::IsSystemFrame(S(name))) << name;
    for (const char* name : {"Game.System:Run()", "system.Foo", ""})
        EXPECT_FALSE(StackTraceUtility::IsSystemFrame(S(name))) << name;
    EXPECT_EQ(RaisedBy([&] { StackTraceUtility::IsSystemFrame(ScriptRuntime::NewObject(EngineClass("Object"))); }),
              "System.InvalidCastException: Unable to cast object of type 'VororEngine.Object' to type 'System.String'.");
    EXPECT_EQ(RaisedBy([] { StackTraceUtility::SetProjectFolder(nullptr); }),
              "System.NullReferenceException: Object reference not set to an instance of an object.");
    // Before any project folder the clean-up removes none.
    StackTraceUtility::projectFolder = nullptr;
    EXPECT_EQ(Text(StackTraceUtility::PostprocessStacktrace(S("Foo (at a/b.cs:1)"), true)), "Foo (at a/b.cs:1)\n");
}
