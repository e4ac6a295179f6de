// Script web requests through the engine's own bindings and script classes,
// against the loopback server: the state errors and their texts, the error
// after a refused connection, a script download handler fed through a
// redirect, and handlers and requests destroyed while they run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "EngineCallWrappers.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/WebRequestModule.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineScenes.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/Web/WebFrames.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace web_binding_tests
{
using ScriptRuntime::String;

// A script download handler that counts what it is given.
struct CountingHandler : VororEngine::DownloadHandlerScript
{
    // Nothing here or in NewHandler sets these fields. The tests count from zero, relying on a new
    // script object starting with cleared memory.
    int32_t received;
    int32_t completes;
    bool refuse;

    bool ReceiveData(ScriptRuntime::Array*, int32_t length)
    {
        // Counted before the verdict, so a refused piece still shows up in the total. Returning
        // false tells the download to stop.
        received += length;
        return !refuse;
    }
    void CompleteContent() { ++completes; }
};

// Builds the script-side description of the handler when the module registered in main is opened.
// The reference to VororEngine.dll is needed for the parent class. The byte array type is spelled
// out because the C++ parameter is a plain Array pointer that does not tell its element type.
void DefineWebBindingTests(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    // NewHandler looks the class up by these two strings, so namespace and name must be changed in
    // both places.
    m.DefineClass<CountingHandler>("WebBindingTests", "CountingHandler")
        .Parent<VororEngine::DownloadHandlerScript>()
        .Field("received", &CountingHandler::received)
        .Field("completes", &CountingHandler::completes)
        .Field("refuse", &CountingHandler::refuse)
        .Method<&CountingHandler::ReceiveData>("ReceiveData", {"data", "dataLength"}).ParamType(0, "System.Byte[]").Override()
        .Method<&CountingHandler::CompleteContent>("CompleteContent").Override();
}

using WebFrames::FramesUntil;

String* S(const std::string& text) { return ScriptRuntime::NewString(text.c_str()); }

// Turns a null script string into a visible marker, so that a missing error and an empty one
// compare differently.
std::string Text(String* s) { return s != nullptr ? ScriptRuntime::StringToUtf8(s) : "(null)"; }

class WebRequestBindings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.running()) << server.error();
        // Runs for each test, because requests cannot be created while the module is down.
        WebRequestModule::Initialize();
    }

    // NewObject only allocates; Construct runs the script constructor, which creates the native
    // request and then sets the URL. With the module shut down, that second step is the one that
    // raises.
    static VororEngine::VororWebRequest* NewRequest(const std::string& url)
    {
        auto* request = static_cast<VororEngine::VororWebRequest*>(
            ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine.Networking", "VororWebRequest")));
        request->Construct(S(url));
        return request;
    }
    static CountingHandler* NewHandler()
    {
        auto* handler = static_cast<CountingHandler*>(
            ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("WebBindingTests.dll"), "WebBindingTests", "CountingHandler")));
        // The array is the handler's receive buffer and limits each delivery to 4096 bytes. A body
        // of 200000 bytes therefore needs at least 49 calls of ReceiveData.
        handler->Construct(ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Byte"), 4096));
        return handler;
    }
    // The cast is unchecked, so pass only the object that Send returned.
    static bool Done(ScriptRuntime::Object* operation) { return static_cast<VororEngine::AsyncOperation*>(operation)->get_isDone(); }

    testsupport::LoopbackWebServer server;
};

TEST_F(WebRequestBindings, ASentRequestRefusesChanges)
{
    // The slow path keeps the request in flight until the server is told to go on. The refusals
    // below therefore always meet a request that is sent but not finished.
    VororEngine::VororWebRequest* request = NewRequest(server.url("/slow"));
    ScriptRuntime::Object* operation = request->Send();
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(RaisedBy([&] { request->set_url(S(server.url("/bytes/1"))); }),
              "System.InvalidOperationException: VororWebRequest has already been sent and its URL cannot be altered");
    EXPECT_EQ(RaisedBy([&] { request->Send(); }),
              "System.InvalidOperationException: VororWebRequest has already been sent; cannot begin sending the request again");
    EXPECT_EQ(RaisedBy([&] { request->set_downloadHandler(nullptr); }),
              "System.InvalidOperationException: VororWebRequest has already been sent; cannot modify the download handler");
    // Refused calls raise in the script but leave the request's own state alone: no error is
    // recorded, neither now nor after it has completed.
    EXPECT_EQ(Text(request->get_error()), "(null)");
    EXPECT_FALSE(request->get_isError());
    server.ReleaseSlowBodies();
    ASSERT_TRUE(FramesUntil([&] { return Done(operation); }));
    EXPECT_EQ(Text(request->get_error()), "(null)");
    request->Dispose();
}

TEST_F(WebRequestBindings, ARefusedConnectionReportsItsErrorText)
{
    // Port 1 on the loopback address: nothing listens there.
    VororEngine::VororWebRequest* request = NewRequest("http://127.0.0.1:1/");
    ScriptRuntime::Object* operation = request->Send();
    ASSERT_TRUE(FramesUntil([&] { return Done(operation); }));
    // A failed connection still completes the operation. The failure is found through isError and
    // the text, not through an exception.
    EXPECT_TRUE(request->get_isError());
    EXPECT_EQ(Text(request->get_error()), "Cannot connect to destination host");
    request->Dispose();
}

TEST_F(WebRequestBindings, AScriptHandlerGetsTheBodyBehindARedirect)
{
    // Taken before the request exists, so the check at the end compares against whatever was alive
    // already and does not demand an empty list.
    const size_t live = GetLiveRequestList().GetCount();
    VororEngine::VororWebRequest* request = NewRequest(server.url("/redirect/302?to=/bytes/200000"));
    CountingHandler* handler = NewHandler();
    request->set_downloadHandler(handler);
    // The getter has to hand back the very same script object, not a new wrapper around the native
    // handler. An upload handler that was never set reads as null.
    EXPECT_EQ(request->get_downloadHandler(), handler);
    EXPECT_EQ(request->get_uploadHandler(), nullptr);
    ScriptRuntime::Object* operation = request->Send();
    ASSERT_TRUE(FramesUntil([&] { return Done(operation); }));
    EXPECT_FALSE(request->get_isError()) << Text(request->get_error());
    // Exactly the size of the target's body: nothing from the redirect answer may reach the
    // handler. The server sees two requests, the redirect and its target, but completion is
    // reported once.
    EXPECT_EQ(handler->received, 200000);
    EXPECT_EQ(handler->completes, 1);
    EXPECT_EQ(server.requests().size(), 2u);
    request->Dispose();
    EXPECT_EQ(handler->m_Ptr, nullptr) << "disposed with its request";
    // The operation holds the last reference on the request until it goes.
    static_cast<VororEngine::AsyncOperation*>(operation)->Finalize();
    // Once the steps' reference and the queued completion have gone too.
    EXPECT_TRUE(FramesUntil([&] { return GetLiveRequestList().GetCount() == live; }));
}

TEST_F(WebRequestBindings, AHandlerThatRefusesDataIsNeverCompleted)
{
    VororEngine::VororWebRequest* request = NewRequest(server.url("/bytes/200000"));
    CountingHandler* handler = NewHandler();
    // Set before Send, since data may be delivered at any time after it.
    handler->refuse = true;
    request->set_downloadHandler(handler);
    ScriptRuntime::Object* operation = request->Send();
    ASSERT_TRUE(FramesUntil([&] { return Done(operation); }));
    // The first piece is counted and then refused, so the total lies between 1 and 4096. The
    // operation still ends, but CompleteContent is not called.
    EXPECT_GT(handler->received, 0);
    EXPECT_LE(handler->received, 4096) << "one delivery, at most the buffer";
    EXPECT_EQ(handler->completes, 0);
    request->Dispose();
}

TEST_F(WebRequestBindings, AHandlerDestroyedWhileItsRequestRunsHearsNothingMore)
{
    VororEngine::VororWebRequest* request = NewRequest(server.url("/slow"));
    CountingHandler* handler = NewHandler();
    request->set_downloadHandler(handler);
    ScriptRuntime::Object* operation = request->Send();
    // The slow path delivers 5 bytes and then waits. Reaching that count proves the handler is in
    // use in the middle of a body when it is destroyed.
    ASSERT_TRUE(FramesUntil([&] { return handler->received == 5; }));
    // Saved before Dispose, which clears m_Ptr. The pointer stays valid only because the request
    // keeps a reference of its own.
    auto* native = static_cast<DownloadHandler*>(handler->m_Ptr);
    handler->Dispose();
    EXPECT_EQ(handler->m_Ptr, nullptr);
    // The request still holds the native handler, which no script object answers for.
    EXPECT_EQ(native->GetReferenceCount(), 1);
    EXPECT_EQ(RaisedBy([&] { request->get_downloadHandler(); }), "System.NullReferenceException: DownloadHandler has already been destroyed");
    server.ReleaseSlowBodies();
    ASSERT_TRUE(FramesUntil([&] { return Done(operation); }));
    // The rest of the body arrives after the release, yet the count stays at 5 and no completion
    // is heard, since the native handler no longer has a script object to call.
    EXPECT_EQ(handler->received, 5);
    EXPECT_EQ(handler->completes, 0);
    // Has to come before Dispose. By default a request disposes its handler along with itself, and
    // here that handler is already gone.
    request->set_disposeDownloadHandlerOnDispose(false);
    request->Dispose();
}

TEST_F(WebRequestBindings, ADestroyedRequestRaisesAndIsReleasedOnce)
{
    VororEngine::VororWebRequest* request = NewRequest(server.url("/slow"));
    ScriptRuntime::Object* operation = request->Send();
    // Starts listening just before the destruction, so the final check covers both destroy calls
    // and everything that follows them.
    ConsoleCapture console;
    request->Dispose();
    // A second destruction finds nothing to release, and a second Dispose raises nothing.
    EngineCall::Networking_VororWebRequest_InternalDestroy(request);
    // An empty text means that nothing was raised: Dispose may be repeated, while the other calls
    // on a destroyed request raise.
    EXPECT_EQ(RaisedBy([&] { request->Dispose(); }), "");
    EXPECT_EQ(RaisedBy([&] { request->get_error(); }), "System.NullReferenceException: VororWebRequest has already been destroyed");
    EXPECT_EQ(RaisedBy([&] { request->Send(); }), "System.NullReferenceException: VororWebRequest has already been destroyed");
    EXPECT_EQ(RaisedBy([&] { request->set_url(S("http://127.0.0.1/")); }), "System.NullReferenceException: VororWebRequest has already been destroyed");
    // Destroying aborts the transfer; the operation still completes.
    ASSERT_TRUE(FramesUntil([&] { return Done(operation); }));
    // Let go only after the operation has finished, which shows that the abort ended it and not an
    // answer from the server.
    server.ReleaseSlowBodies();
    EXPECT_EQ(console.Count("released more often"), 0u) << console.Get();
}

TEST_F(WebRequestBindings, RequestsBeforeTheModuleStartsAreRefused)
{
    // SetUp has already started the module, so it is taken down here and started again at the end,
    // leaving it as the other tests expect.
    WebRequestModule::Shutdown();
    ConsoleCapture console;
    // The script's constructor goes on to set the URL of the request it has not got.
    EXPECT_EQ(RaisedBy([] { NewRequest("http://127.0.0.1/"); }), "System.NullReferenceException: VororWebRequest has already been destroyed");
    EXPECT_EQ(console.Count("Unable to initialize VororWebRequest"), 1u) << console.Get();
    WebRequestModule::Initialize();
}
} // namespace web_binding_tests
} // namespace

// Start-up order matters. The main thread is marked and the memory manager made ready before the
// job system and the object model are created. Engine calls and both modules are registered before
// the domain opens its assemblies, and VororEngine.dll is opened first because the test module's
// handler derives from a class in it.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    Thread::SetCurrentThreadAsMainThread();
    GetMemoryManager().InitializeIfNeeded();
    CreateJobSystem();
    // The network manager the Ping and NetworkPlayer calls reach is an engine object.
    StartObjectModel();
    RegisterScriptInternalCalls();
    RegisterEngineApiModule();
    ScriptRuntime::RegisterModule("WebBindingTests.dll", &web_binding_tests::DefineWebBindingTests);
    ScriptRuntime::Domain* domain = ScriptRuntime::CreateRootDomain("web binding tests");
    ScriptRuntime::OpenAssembly(domain, "VororEngine.dll");
    ScriptRuntime::OpenAssembly(domain, "WebBindingTests.dll");
    return RUN_ALL_TESTS();
}
