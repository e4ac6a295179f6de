// The legacy download and Ping through their engine calls, against the
// loopback server: the header array, bytes while running, disposal, the
// cached download's refusals, and a ping's answer on the ping thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineCallWrappers.h"
#include "Runtime/Networking/LocalAddress.h"
#include "Runtime/Networking/PingTime.h"
#include "tests/Runtime/Networking/PingSocketDoubles.h"
#include "Runtime/Web/WWWCached.h"
#include "tests/scripts/engine/ScriptExceptionText.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackWebServer.h"

namespace
{
namespace www_binding_tests
{
using ScriptRuntime::Object;
using ScriptRuntime::String;

// RaisedBy gives the exception as its type name, a colon and the message. The comparison is on the
// whole text, so a change of either the type or the wording fails the test.
constexpr const char* kDisposed = "System.NullReferenceException: WWW class has already been disposed.";


Object* NewEngineObject(const char* name)
{
    // The lookup finds an image that is already loaded, so start-up has to open VororEngine.dll
    // before the first test runs. The object comes back without its native side, which the caller
    // adds through an engine call such as WWW_InitWWW or Ping__ctor.
    return ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name));
}

// Element order is kept, because the download reads the array as name, value, name, value. An
// empty list gives an array of length 0, not null.
ScriptRuntime::Array* Texts(const std::vector<std::string>& texts)
{
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), intptr_t(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        ScriptRuntime::ArraySetRef(a, int32_t(i), ScriptRuntime::NewString(texts[i].c_str()));
    return a;
}

class WWWBindings : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test builds a URL from a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server.running()) << server.error(); }

    // Returns as soon as the download has been started, without waiting for it. The caller polls
    // WWW_get_isDone when it needs the answer, and ends the download with WWW_DestroyWWW.
    Object* Start(const std::string& path, ScriptRuntime::Array* headers = nullptr)
    {
        Object* www = NewEngineObject("WWW");
        EngineCall::WWW_InitWWW(www, ScriptRuntime::NewString(server.url(path).c_str()), nullptr, headers);
        return www;
    }

    // GoogleTest builds a new fixture for each test, so the recorded requests and the captured
    // console text start empty. The exact counts in the tests depend on that.
    testsupport::LoopbackWebServer server;
    ConsoleCapture console;
};

using HeldPing = pingtest::HeldTarget;
} // namespace www_binding_tests
} // namespace

using www_binding_tests::HeldPing;
using www_binding_tests::kDisposed;
using www_binding_tests::NewEngineObject;
using www_binding_tests::Texts;
using www_binding_tests::WWWBindings;
using WwwObject = ScriptRuntime::Object;

// Cases run one after another against one server. A name without a value, as in the odd count, is
// paired with an empty one; of a repeated name the last value wins, so X-R arrives as 2.
TEST_F(WWWBindings, HeaderArraysPairUpAndALineBreakDropsItsHeader)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> texts;
        std::vector<std::pair<const char*, const char*>> sent; // name, value ("" absent)
    } cases[] = {
        {"odd count", {"X-A", "1", "X-Lone"}, {{"X-A", "1"}, {"X-Lone", ""}}},
        {"one element", {"X-Only"}, {{"X-Only", ""}}},
        {"repeated name", {"X-R", "1", "X-R", "2"}, {{"X-R", "2"}}},
        {"value with CR LF", {"X-Bad", "a\r\nX-Injected: 1", "X-Ok", "1"}, {{"X-Bad", ""}, {"X-Injected", ""}, {"X-Ok", "1"}}},
        {"name with LF", {"X-N\nX-Injected", "1"}, {{"X-Injected", ""}}},
    };
    // The server keeps the requests of earlier cases, so each case looks at its own position: the
    // third case reads requests[2] and needs a total of 3.
    size_t index = 0;
    for (const Case& c : cases)
    {
        WwwObject* www = Start("/bytes/1", Texts(c.texts));
        ASSERT_TRUE(testsupport::Eventually([&] { return EngineCall::WWW_get_isDone(www); })) << c.what;
        const std::vector<testsupport::LoopbackRequest> requests = server.requests();
        // Must stop the test when it fails, since the loop below indexes the list. It also shows
        // that a case sent exactly one request.
        ASSERT_EQ(requests.size(), index + 1) << c.what;
        for (const auto& [name, value] : c.sent)
            EXPECT_EQ(requests[index].header(name), value) << c.what << ": " << name;
        ++index;
        EngineCall::WWW_DestroyWWW(www, false);
    }
    // Two cases contain a line break, one in a value and one in a name, and each logs one message.
    // X-Ok in the same array still arrives, so only the offending pair is dropped.
    EXPECT_EQ(console.Count("holds a line break"), 2u) << console.Get();
}

TEST_F(WWWBindings, BytesWhileRunningAreEmptyAndADisposedDownloadRaisesOnEveryCall)
{
    WwwObject* www = Start("/silent");
    // A running download answers with an array of length 0, not null, while its error is null, not
    // an empty string. Scripts can therefore read the length at any time before disposal.
    ScriptRuntime::Array* bytes = EngineCall::WWW_get_bytes(www);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(ScriptRuntime::GetArrayLength(bytes), 0);
    EXPECT_EQ(EngineCall::WWW_get_error(www), nullptr);
    EXPECT_FALSE(EngineCall::WWW_get_isDone(www));

    // Returns while the server still holds its answer: the cancel runs on a worker.
    EngineCall::WWW_DestroyWWW(www, true);
    EngineCall::WWW_DestroyWWW(www, true); // nothing left to destroy
    // The lambdas throw away the differing return types, so one table can hold all the calls. The
    // loading entry passes a null texture and still expects the disposed text, which means the
    // disposal check has to come before the check of the texture.
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"bytes", [&] { EngineCall::WWW_get_bytes(www); }},
        {"error", [&] { EngineCall::WWW_get_error(www); }},
        {"isDone", [&] { EngineCall::WWW_get_isDone(www); }},
        {"progress", [&] { EngineCall::WWW_get_progress(www); }},
        {"headers", [&] { EngineCall::WWW_get_responseHeadersString(www); }},
        {"assetBundle", [&] { EngineCall::WWW_get_assetBundle(www); }},
        {"texture", [&] { EngineCall::WWW_GetTexture(www, false); }},
        {"load image", [&] { EngineCall::WWW_LoadImageIntoTexture(www, nullptr); }},
    };
    for (const auto& [what, call] : calls)
        EXPECT_EQ(RaisedBy(call), kDisposed) << what;
    // Released last on purpose: had the server answered earlier, the checks above would not show
    // that destroying returns while the answer is outstanding.
    server.ReleaseSlowBodies();
}

TEST_F(WWWBindings, ACachedDownloadRefusesItsBytesAndTexture)
{
    WwwObject* www = NewEngineObject("WWW");
    Hash128 version;
    // The version is passed by address through the script-side type, so the native Hash128 has to
    // share its layout. The local lives past the call.
    EngineCall::WWW_INTERNAL_CALL_WWW(www, ScriptRuntime::NewString(server.url("/bytes/10").c_str()), reinterpret_cast<VororEngine::Hash128*>(&version), 0);
    EXPECT_EQ(EngineCall::WWW_get_bytes(www), nullptr);
    EXPECT_EQ(EngineCall::WWW_GetTexture(www, false), nullptr);
    // One message for each refused call, bytes and texture, hence 2. Both refusals return null
    // without raising.
    EXPECT_EQ(console.Count(kWWWCachedDataMessage), 2u) << console.Get();
    EngineCall::WWW_DestroyWWW(www, true);
}

TEST_F(WWWBindings, PingTimeIsMinusOneUntilTheReplyAndRaisesAfterDestroy)
{
    // Holding the reply makes the -1 check certain; a loopback answer could otherwise arrive
    // first. The factory has to be replaced before the constructor call below, which starts the
    // ping.
    HeldPing::Hold();
    SetPingSocketFactory(&HeldPing::Make);
    WwwObject* ping = NewEngineObject("Ping");
    EngineCall::Ping__ctor(ping, ScriptRuntime::NewString("127.0.0.1"));
    EXPECT_EQ(EngineCall::Ping_get_time(ping), -1);
    EXPECT_FALSE(EngineCall::Ping_get_isDone(ping));
    HeldPing::Release();
    ASSERT_TRUE(testsupport::Eventually([&] { return EngineCall::Ping_get_isDone(ping); }));
    // Zero is a valid time for a quick reply; -1 is the value that stands for no reply yet.
    EXPECT_GE(EngineCall::Ping_get_time(ping), 0);
    EngineCall::Ping_DestroyPing(ping);
    // After destruction the two getters differ: the time raises, while isDone quietly answers
    // false. A second destroy is accepted as well.
    EXPECT_EQ(RaisedBy([&] { EngineCall::Ping_get_time(ping); }), "System.NullReferenceException: GetRef");
    EXPECT_FALSE(EngineCall::Ping_get_isDone(ping));
    EngineCall::Ping_DestroyPing(ping);
    // Null puts the ordinary sockets back. The factory is shared state, and the next ping test
    // needs the real one.
    SetPingSocketFactory(nullptr);
}

TEST_F(WWWBindings, APingOfTheLoopbackEndsDoneWithATime)
{
    // Without the rights for an echo socket no ping gets a reply.
    if (!CanSendIcmpEcho())
        GTEST_SKIP() << "this process may not open an ICMP socket";
    WwwObject* ping = NewEngineObject("Ping");
    EngineCall::Ping__ctor(ping, ScriptRuntime::NewString("127.0.0.1"));
    ASSERT_TRUE(testsupport::Eventually([&] { return EngineCall::Ping_get_isDone(ping); }));
    EXPECT_GE(EngineCall::Ping_get_time(ping), 0);
    EngineCall::Ping_DestroyPing(ping);
}

TEST(NetworkPlayerBindings, AddressesAndThePlayerIndex)
{
    const std::string local = ScriptRuntime::StringToUtf8(EngineCall::NetworkPlayer_Internal_GetLocalIP());
    // The binding has to agree with the native function. The second check needs a machine with an
    // address besides the loopback one.
    EXPECT_EQ(local, std::string(GetLocalIP().c_str()));
    EXPECT_NE(local, "127.0.0.1");
    // An index without a connected player gives an empty string, not null and not an exception.
    EXPECT_EQ(ScriptRuntime::StringToUtf8(EngineCall::NetworkPlayer_Internal_GetIPAddress(0)), "");
    // No connection runs: the own index is the disconnected one.
    EXPECT_EQ(EngineCall::NetworkPlayer_Internal_GetPlayerIndex(), -1);
    EXPECT_EQ(EngineCall::Network_Internal_GetPlayer(), -1);
}
