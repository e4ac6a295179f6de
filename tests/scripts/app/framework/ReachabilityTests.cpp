// Reachability on a hand-moved clock: the monitor's poll and its listener,
// IsOnline, connection checks whose pings are TCP connects to a loopback
// listener (the data's addresses are never contacted), and the checker.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Classes/Voror/EngineHost.h"
#include "scripts/app/standins/AppSettingsStandIn.h"
#include "scripts/app/framework/Reachability.h"
#include "tests/scripts/app/framework/CoroutineDouble.h"
#include "tests/scripts/app/support/AppKit.h"

namespace
{
using Kavrim::ConnectivityChecker;
using Kavrim::ReachabilityMonitor;
using ScriptRuntime::Object;

// The tests set 0 for no network and 2 for a network. SystemReachability hands this value to the
// engine, so a test changes the network simply by assigning it.
int g_Reachability = 0;
int SystemReachability() { return g_Reachability; }

// Both lists sit at file level because the objects that fill them are created by the script
// runtime, out of the tests' direct reach. SetUp empties them, as they would otherwise carry over
// from one test to the next.
std::vector<bool> g_ListenerHeard;
std::vector<bool> g_CallbackHeard;

// The tracker as the test hears it.
struct ListenerProbe : Kavrim::AnalyticsTracker
{
    void OnConnectivityChanged(bool online) { g_ListenerHeard.push_back(online); }
};

struct CallbackTarget : ScriptRuntime::Object
{
    void Got(bool online) { g_CallbackHeard.push_back(online); }
};

// A TCP listener on the loopback address; closed, it refuses.
class LoopbackListener
{
public:
    // The port is left at 0 in the zeroed address, so the system picks a free one and getsockname
    // reads it back. No fixed port number can then clash with another process.
    LoopbackListener()
    {
        m_Fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Nothing ever calls accept: the system completes the handshake for connections waiting in
        // the backlog, and that is enough for a ping's connect to succeed.
        listen(m_Fd, 16);
        socklen_t n = sizeof a;
        getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~LoopbackListener() { Close(); }
    // Resetting the descriptor to -1 lets a test close the listener early and the destructor run
    // Close again without closing a foreign descriptor.
    void Close()
    {
        if (m_Fd >= 0) close(m_Fd);
        m_Fd = -1;
    }
    uint16_t port = 0;

private:
    int m_Fd = -1;
};

// Every ping connects to the loopback listener, whatever address it names.
struct Probe
{
    // SetUp copies the listener's port here. After the listener closes, the number stays, so later
    // connects go to a port where nobody listens and are refused.
    static uint16_t port;
    static std::vector<std::string> addresses;
    struct Ping
    {
        bool answered;
    };
    // The connect blocks until the loopback address accepts or refuses, so the result is already
    // known when the handle is returned. That is why IsDone can answer true without looking at it.
    static void* Start(const std::string& address)
    {
        addresses.push_back(address);
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        return new Ping{ok};
    }
    static bool IsDone(void*) { return true; }
    // An answered ping reports 1 and a refused one -1; the code under test has only this number to
    // tell them apart, since both count as done.
    static int32_t Time(void* p) { return static_cast<Ping*>(p)->answered ? 1 : -1; }
    // Start allocates the Ping and hands it out as a plain pointer, so it has to come back here
    // once to be freed.
    static void Release(void* p) { delete static_cast<Ping*>(p); }
};
uint16_t Probe::port = 0;
std::vector<std::string> Probe::addresses;
// The entries are positional: start, done, time, release. The table has static storage because
// SetPingProbe is given its address.
const Kavrim::PingProbe kProbe = {&Probe::Start, &Probe::IsDone, &Probe::Time, &Probe::Release};

class Reach : public AppKitTest
{
public:
    // The runtime can only find these types by the names given here: NewMonitor looks up
    // ListenerProbe, and Callback looks up CallbackTarget and its one-parameter method Got.
    void DefineTestClasses(ScriptRuntime::ModuleBuilder& m) override
    {
        m.DefineClass<ListenerProbe>("ReachTests", "ListenerProbe")
            .Parent<Kavrim::AnalyticsTracker>()
            .Method<&ListenerProbe::OnConnectivityChanged>("OnConnectivityChanged", {"online"});
        m.DefineClass<CallbackTarget>("ReachTests", "CallbackTarget").Method<&CallbackTarget::Got>("Got", {"online"});
    }

protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        g_Reachability = 2;
        g_ListenerHeard.clear();
        g_CallbackHeard.clear();
        Probe::addresses.clear();
        // The listener is a fixture member, so it is already bound and listening before SetUp runs
        // and its port is valid here.
        Probe::port = listener.port;
        ApplicationSetInternetReachabilitySource(&SystemReachability);
        Kavrim::SetPingProbe(&kProbe);
        CoroutineDouble::Install();
    }
    void TearDown() override
    {
        // The reachability source and the ping probe are set globally. They are taken out before
        // the base fixture goes down so that nothing afterwards calls into this test's doubles.
        ApplicationSetInternetReachabilitySource(nullptr);
        Kavrim::SetPingProbe(nullptr);
        AppKitTest::TearDown();
    }
    // Frames: the clock moves, then every coroutine whose wait is over steps once.
    void Frames(int count, double seconds)
    {
        // Time moves in equal steps with one coroutine pass after each, so Frames(4, 0.5) covers
        // 2.0 s in four passes, and a wait ending between two passes is noticed at the later one.
        for (int i = 0; i < count; ++i)
        {
            RunFrames(1, seconds);
            CoroutineDouble::StepAll();
        }
    }
    // With false, connectivityListener is left unset and no tracker object exists in the scene
    // either, which is the case of a monitor without anyone to tell.
    ReachabilityMonitor* NewMonitor(bool withListener = true)
    {
        EngineDouble::GameObjectRecord* go = world.NewGameObject("Monitor");
        auto* monitor = static_cast<ReachabilityMonitor*>(world.AddComponent(go, AppClass("ReachabilityMonitor")));
        if (withListener)
            monitor->connectivityListener =
                static_cast<VororEngine::ScriptBehaviour*>(world.AddComponent(world.NewGameObject("Analytics"), AppClass("ListenerProbe", "ReachTests")));
        return monitor;
    }
    ScriptRuntime::DelegateObject* Callback()
    {
        ScriptRuntime::Class* target = AppClass("CallbackTarget", "ReachTests");
        // The closed generic type is looked up by its full name, starting from the test class. The
        // delegate then binds a new CallbackTarget, whose Got records each answer.
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(target, "System.Action`1[System.Boolean]");
        return ScriptRuntime::NewDelegate(action, ScriptRuntime::NewObject(target), ScriptRuntime::FindMethod(target, "Got", 1));
    }
    LoopbackListener listener;
};

TEST_F(Reach, OfflineBeforeStartThenOneCallPerChange)
{
    ReachabilityMonitor* monitor = NewMonitor();
    EXPECT_FALSE(monitor->IsOnline()) << "before Start, even with a network";
    monitor->Start();
    EXPECT_TRUE(monitor->IsOnline()) << "the first pass runs in the call";
    EXPECT_EQ(g_ListenerHeard, (std::vector<bool>{true}));
    // Ten frames of 0.25 s are 2.5 s of polling with the network unchanged, so several passes run
    // and none may report again.
    Frames(10, 0.25);
    EXPECT_EQ(g_ListenerHeard, (std::vector<bool>{true})) << "no repeats while the state holds";

    g_Reachability = 0;
    EXPECT_FALSE(monitor->IsOnline()) << "at once, before the next pass";
    // Four frames of 0.25 s make up the one second within which the listener must hear of a
    // change, although IsOnline has already switched.
    Frames(4, 0.25);
    EXPECT_EQ(g_ListenerHeard, (std::vector<bool>{true, false})) << "within a second";
    Frames(8, 0.25);
    g_Reachability = 2;
    Frames(4, 0.25);
    EXPECT_EQ(g_ListenerHeard, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(monitor->IsOnline());
}

TEST_F(Reach, StartFindsTheTrackersObjectOrGoesOnWithoutIt)
{
    ReachabilityMonitor* lonely = NewMonitor(false);
    lonely->Start();
    EXPECT_TRUE(lonely->IsOnline());
    EXPECT_TRUE(g_ListenerHeard.empty());
}

TEST_F(Reach, CheckWhileTheSystemReportsANetworkSaysFalseAndPingsNothing)
{
    ReachabilityMonitor* monitor = NewMonitor();
    // SetUp left the reachability at 2, so the check ends inside the call with false; no coroutine
    // has to be stepped for the answer.
    monitor->CheckConnection(Callback(), 2.5f);
    EXPECT_EQ(g_CallbackHeard, (std::vector<bool>{false}));
    EXPECT_TRUE(Probe::addresses.empty());
}

TEST_F(Reach, CheckWithoutNetworkAndAnAnsweringListenerIsTrueInThatFrame)
{
    g_Reachability = 0;
    ReachabilityMonitor* monitor = NewMonitor();
    monitor->CheckConnection(Callback(), 2.5f);
    EXPECT_EQ(g_CallbackHeard, (std::vector<bool>{true}));
    // The expected order is built from the two address tables, so it follows any change to their
    // contents. All addresses are pinged, even though the first one already answers.
    std::vector<std::string> expected(Kavrim::kPingAddressesB, Kavrim::kPingAddressesB + Kavrim::kPingListB);
    expected.insert(expected.end(), Kavrim::kPingAddressesA, Kavrim::kPingAddressesA + Kavrim::kPingListA);
    EXPECT_EQ(Probe::addresses, expected) << "list B first, then list A";
    Frames(20, 0.5);
    EXPECT_EQ(g_CallbackHeard, (std::vector<bool>{true})) << "once";
}

TEST_F(Reach, CheckWithASilentListenerIsFalseAtTheTimeout)
{
    // With the listener closed each ping comes back done with -1. Refused pings do not end the
    // check early: it keeps waiting until the timeout.
    listener.Close();
    g_Reachability = 0;
    ReachabilityMonitor* monitor = NewMonitor();
    monitor->CheckConnection(Callback(), 2.5f);
    // Four frames of 0.5 s reach 2.0 s, short of the 2.5 s timeout; the fifth frame below reaches
    // it exactly, and the answer must come in that very pass.
    Frames(4, 0.5);
    EXPECT_TRUE(g_CallbackHeard.empty()) << "2.0 s";
    Frames(1, 0.5);
    EXPECT_EQ(g_CallbackHeard, (std::vector<bool>{false})) << "2.5 s";
    Frames(4, 0.5);
    EXPECT_EQ(g_CallbackHeard.size(), 1u);
}

TEST_F(Reach, NullCallbackStartsNothingAndRecheckAnswersAtOnce)
{
    g_Reachability = 0;
    ReachabilityMonitor* monitor = NewMonitor();
    monitor->CheckConnection(nullptr, 2.5f);
    monitor->Recheck(); // no stored callback
    EXPECT_TRUE(Probe::addresses.empty());
    EXPECT_TRUE(CoroutineDouble::TheRunning().routines.empty());
    // Recheck takes its callback from this field, which is why the call above, made while it was
    // still null, started nothing.
    monitor->retryCallback = Callback();
    monitor->Recheck();
    EXPECT_EQ(g_CallbackHeard, (std::vector<bool>{false})) << "a timeout of 0 ends before any answer counts";
}

TEST_F(Reach, CheckerWithoutPeriodStaysOfflineThenReportsOnce)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("ConnectivityChecker");
    auto* checker = static_cast<ConnectivityChecker*>(world.AddComponent(go, AppClass("ConnectivityChecker")));
    checker->Start();
    // The checker starts with a period of 0, and in that state 2.5 s of frames lead to no ping at
    // all.
    Frames(5, 0.5);
    EXPECT_FALSE(checker->IsOnline()) << "period 0";
    EXPECT_TRUE(Probe::addresses.empty());

    // Configure gives a period of 10 s and a callback. The very next frame already checks, using
    // the first address of list A alone, and the answer is true.
    checker->Configure(10, Callback());
    Frames(1, 0.5);
    EXPECT_EQ(g_CallbackHeard, (std::vector<bool>{true}));
    EXPECT_TRUE(checker->IsOnline());
    EXPECT_EQ(Probe::addresses, (std::vector<std::string>{Kavrim::kPingAddressesA[0]}));

    listener.Close();
    // 21 frames of 0.5 s are 10.5 s, just past the 10 s period, so the second check has run
    // against the closed listener.
    Frames(21, 0.5); // the next check after 10 s fails
    EXPECT_FALSE(checker->isOnline);
    EXPECT_EQ(g_CallbackHeard.size(), 1u) << "the callback was for one result";
    // Eight more frames add 4.0 s, past 0.33 of 10 s, which is 3.3 s. After a failure the checker
    // therefore retries sooner than a full period, and with list B.
    Frames(8, 0.5); // after 0.33 of the period: the other list's turn
    // An assertion rather than an expectation, because the next line reads element 2 and a shorter
    // list would be read past its end.
    ASSERT_GE(Probe::addresses.size(), 3u);
    EXPECT_EQ(Probe::addresses[2], Kavrim::kPingAddressesB[0]);

    g_CallbackHeard.clear();
    // The reachability is still 2 here, so the one-shot check behaves like the monitor's: false at
    // once, with the ping count left at 3.
    checker->Check(Callback());
    EXPECT_EQ(g_CallbackHeard, (std::vector<bool>{false})) << "with a network the one-shot check answers at once";
    EXPECT_EQ(Probe::addresses.size(), 3u) << "and pings nothing";
}
} // namespace
