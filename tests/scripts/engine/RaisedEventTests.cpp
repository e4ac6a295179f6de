// Events the engine raises by name: handlers run in the order they were added.
#include <string>
#include <vector>

#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/engine/EngineFonts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/EngineApiFixture.h"

using namespace VororEngine;

namespace
{
// Builds script delegates over a small recorder class and checks what the engine's raise methods
// do with them: run order, removal, refusal of a wrong type, and a null font. SetUp registers the
// recorder as a script module, Handler ties a labelled recorder to a delegate type, and a handler
// that runs appends its label to this shared list. The list is emptied in SetUp or by a test
// between raises, so an expectation covers everything since the last clear. The events are static,
// so each test takes its handlers off before it ends.
std::vector<std::string> g_RaisedLog;

struct Recorder : ScriptRuntime::Object
{
    ScriptRuntime::String* label;

    void Ping() { g_RaisedLog.push_back(ScriptRuntime::StringToUtf8(label)); }
    // The suffix tells whether an argument arrived, so one method serves both the camera and the
    // font handlers.
    void Take(ScriptRuntime::Object* o) { g_RaisedLog.push_back(ScriptRuntime::StringToUtf8(label) + (o ? ":obj" : ":null")); }
};

void DefineRaisedEventTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Recorder>("RaisedEventTests", "Recorder")
        .Field("label", &Recorder::label)
        .Method<&Recorder::Ping>("Ping")
        .Method<&Recorder::Take>("Take", {"o"});
}

class RaisedEventTest : public EngineApiTest
{
protected:
    void SetUp() override
    {
        // Registered by name first and opened after the base set-up, because opening goes through
        // the current domain.
        ScriptRuntime::RegisterModule("RaisedEventTests.dll", &DefineRaisedEventTests);
        EngineApiTest::SetUp();
        m_Tests = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "RaisedEventTests.dll");
        g_RaisedLog.clear();
    }
    ScriptRuntime::DelegateObject* Handler(const char* delegateClass, const char* label, const char* method)
    {
        ScriptRuntime::Class* recorderClass = ScriptRuntime::FindClass(m_Tests, "RaisedEventTests", "Recorder");
        auto* r = static_cast<Recorder*>(ScriptRuntime::NewObject(recorderClass));
        r->label = ScriptRuntime::NewString(label);
        // The delegate type is given by its full name, with a slash before a nested type, and is
        // resolved from the recorder's class, whose module references VororEngine.dll.
        ScriptRuntime::Class* type = ScriptRuntime::FindClassByTypeName(recorderClass, delegateClass);
        // The -1 accepts any parameter count, so Ping with none and Take with one are both found.
        return ScriptRuntime::NewDelegate(type, r, ScriptRuntime::FindMethod(recorderClass, method, -1));
    }
    ScriptRuntime::Image* m_Tests = nullptr;
};
} // namespace

TEST_F(RaisedEventTest, CanvasPreRenderHandlersRunInOrderAndRemovalTakesTheLastOccurrence)
{
    Canvas::SendWillRenderCanvases(); // no handler: nothing happens
    ScriptRuntime::DelegateObject* a = Handler("VororEngine.Canvas/WillRenderCanvases", "A", "Ping");
    ScriptRuntime::DelegateObject* b = Handler("VororEngine.Canvas/WillRenderCanvases", "B", "Ping");
    Canvas::add_willRenderCanvases(a);
    Canvas::add_willRenderCanvases(b);
    Canvas::SendWillRenderCanvases();
    EXPECT_EQ(g_RaisedLog, (std::vector<std::string>{"A", "B"}));
    Canvas::remove_willRenderCanvases(a);
    g_RaisedLog.clear();
    Canvas::SendWillRenderCanvases();
    EXPECT_EQ(g_RaisedLog, (std::vector<std::string>{"B"}));
    // The chain must be null again here: the last check of this test compares it with null after a
    // refused add.
    Canvas::remove_willRenderCanvases(b);

    ScriptRuntime::DelegateObject* other = Handler("VororEngine.Font/TextureRebuildCallback", "X", "Ping");
    // RaisedBy gives "Class: message", and rfind(prefix, 0) == 0 means "starts with", so the class
    // is checked and the message is left open.
    EXPECT_EQ(RaisedBy([&] { Canvas::add_willRenderCanvases(other); }).rfind("System.InvalidCastException", 0), 0u);
    EXPECT_EQ(Canvas::willRenderCanvases, nullptr) << "the refused handler left the event as it was";
}

TEST_F(RaisedEventTest, CameraCallbacksRaiseTheirOwnChains)
{
    VororEngine::Camera::FireOnPreRender(nullptr); // no handler: nothing happens
    VororEngine::Camera::onPreRender = ScriptRuntime::CombineDelegates(Handler("VororEngine.Camera/CameraEventHandler", "first", "Take"),
                                                          Handler("VororEngine.Camera/CameraEventHandler", "second", "Take"));
    // Pre-cull is raised while only pre-render has handlers. If the two shared a chain, the log
    // would hold four entries instead of two.
    VororEngine::Camera::FireOnPreCull(nullptr);
    VororEngine::Camera::FireOnPreRender(nullptr);
    EXPECT_EQ(g_RaisedLog, (std::vector<std::string>{"first:null", "second:null"}));
    VororEngine::Camera::onPreRender = nullptr;
}

TEST_F(RaisedEventTest, FontRebuildRunsStaticHandlersThenTheFontsOwnCallback)
{
    ScriptRuntime::DelegateObject* h = Handler("System.MulticastDelegate", "static", "Take");
    Font::add_textureRebuilt(h);
    // The same delegate is added twice on purpose: the list keeps duplicates, so it runs twice per
    // raise.
    Font::add_textureRebuilt(h);
    auto* font = static_cast<Font*>(ScriptRuntime::NewObject(EngineClass("Font")));
    font->m_TextureRebuildCallback = Handler("VororEngine.Font/TextureRebuildCallback", "own", "Ping");
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_EQ(g_RaisedLog, (std::vector<std::string>{"static:obj", "static:obj", "own"}));
    Font::remove_textureRebuilt(h);
    // This delegate has a recorder of its own and matches no entry, so removing it changes
    // nothing. Of the two entries of h, one was removed above and one is left, which gives the
    // single "static:null" below.
    Font::remove_textureRebuilt(Handler("System.MulticastDelegate", "never added", "Take"));
    g_RaisedLog.clear();
    EXPECT_EQ(RaisedBy([] { Font::InvokeTextureRebuilt_Internal(nullptr); }).rfind("System.NullReferenceException", 0), 0u);
    EXPECT_EQ(g_RaisedLog, (std::vector<std::string>{"static:null"})) << "the static handlers ran before the missing font failed";
    Font::remove_textureRebuilt(h);
}
