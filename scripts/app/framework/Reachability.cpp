/*
 * Tells the app whether it has an internet connection, in two ways that share one replaceable ping
 * probe and the same two address lists. The monitor runs an endless coroutine that reads the
 * system's reachability and passes changes on to a listener, while the checker runs one that pings
 * a single address per round and moves on after a failed ping. Both can also start a one-off check
 * that pings the whole of both lists and reports through a callback. The waiting is done in
 * iterators that the engine steps: their state field says where to resume, and a negative state
 * means finished. Script classes are reached through static pointers that have to be resolved
 * before use, and the last function registers all the types under the names those lookups use.
 */
#include "scripts/app/framework/Reachability.h"

#include <atomic>
#include <mutex>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/AppSettingsStandIn.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/engine/EngineVideo.h"

namespace Kavrim
{
// The root name servers: stable, numeric, answering.
const char* const kPingAddressesA[kPingListA] = {"198.41.0.4", "192.33.4.12", "199.7.91.13", "192.5.5.241"};
// The second list is kept apart from the first because the periodic check alternates between the
// two after each failed ping.
const char* const kPingAddressesB[kPingListB] = {"192.203.230.10", "192.112.36.4", "193.0.14.129"};

namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;
using ScriptRuntime::DelegateObject;
using ScriptRuntime::Object;
using ScriptRuntime::String;

// Any other value of the system's reachability counts as a network, whatever its kind.
constexpr int32_t kNotReachable = 0;
constexpr float kCheckerTimeout = 5.0f;

// The fallback probe hands out null handles, reports them finished at once and gives a time below
// 0. A periodic check therefore comes out offline in the step that started it, while a one-off
// check finds no valid answer and runs on to its deadline.
void* UnansweredStart(const std::string&) { return nullptr; }
bool UnansweredDone(void*) { return true; }
int32_t UnansweredTime(void*) { return -1; }
// Must accept null: the periodic check releases its handle without testing it, and this probe's
// handles are null.
void UnansweredRelease(void*) {}
const PingProbe kUnanswered = {&UnansweredStart, &UnansweredDone, &UnansweredTime, &UnansweredRelease};
// Null stands for the fallback probe. The pointer is atomic, so setting and reading it need no
// lock.
std::atomic<const PingProbe*> g_Probe{nullptr};

// These class pointers stay null until Enter has run, so a method that creates one of these
// objects or asks for one of these components calls Enter first.
Class* s_Monitor = nullptr;
Class* s_Checker = nullptr;
Class* s_CheckIterator = nullptr;
Class* s_PollIterator = nullptr;
Class* s_PeriodicIterator = nullptr;
Class* s_Tracker = nullptr;
// Ties each class name to the pointer it fills. A slash marks a nested class, and the names have
// to match those given in DefineReachability.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "ReachabilityMonitor", &s_Monitor},
    {kAppAssembly, kAppNamespace, "ConnectivityChecker", &s_Checker},
    {kAppAssembly, kAppNamespace, "ReachabilityMonitor/CheckIterator", &s_CheckIterator},
    {kAppAssembly, kAppNamespace, "ReachabilityMonitor/PollIterator", &s_PollIterator},
    {kAppAssembly, kAppNamespace, "ConnectivityChecker/PeriodicIterator", &s_PeriodicIterator},
    {kAppAssembly, kAppNamespace, "AnalyticsTracker", &s_Tracker},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, std::size(kClasses), nullptr, 0, 0};
std::mutex s_CheckerLock;

void Enter() { ScriptRuntime::InitializeMethodMetadata(s_Metadata); }
bool SystemReachable() { return EngineCall::Application_get_internetReachability() != kNotReachable; }

// Builds a script string array from a native list and keeps its order. The monitor and the checker
// each call it for themselves, so neither holds the other's arrays.
Array* Addresses(const char* const* list, int count)
{
    Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), count);
    for (int i = 0; i < count; ++i)
        ScriptRuntime::ArrayAt<String*>(a, i) = ScriptRuntime::InternString(list[i]);
    return a;
}

void Report(DelegateObject* callback, bool online) { ScriptRuntime::CallDelegate<void, bool>(callback, online); }


// One connection check: seven pings at once, the first answer wins, or false at the deadline.
struct CheckIterator : ScriptRuntime::IteratorObject
{
    Array* addressesA;
    Array* addressesB;
    // Handles of the probe, list B's first and then list A's. An entry is set to null once
    // released, so a second Release passes over it.
    Array* pings; // IntPtr[]: the probe's handles
    float timeout;
    // In the engine's time, fixed when the pings start. Later steps compare against it and do not
    // extend it.
    float deadline;
    DelegateObject* callback;
    bool success;

    void Release()
    {
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(pings); ++i)
            if (void*& ping = ScriptRuntime::ArrayAt<void*>(pings, i))
            {
                CurrentPingProbe().release(ping);
                ping = nullptr;
            }
    }

    // The single way out of a check. The pings are released and the state is set to finished
    // before the callback runs, so whatever the callback does, it meets a check that holds no
    // handles and cannot be stepped further. Returning false ends the coroutine.
    bool End(bool online)
    {
        Release();
        state = -1;
        current = nullptr;
        success = online;
        Report(callback, online);
        return false;
    }

    bool MoveNext()
    {
        // A finished check stays finished: its callback is not called a second time.
        if (state < 0) return false;
        if (state == 0)
        {
            success = false;
            // While the system reports a network the callers have their answer: no ping is sent.
            if (SystemReachable()) return End(false);
            const PingProbe& probe = CurrentPingProbe();
            const int32_t b = ScriptRuntime::GetArrayLength(addressesB);
            pings = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "IntPtr"), b + ScriptRuntime::GetArrayLength(addressesA));
            for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(pings); ++i)
            {
                // List B fills the first places and list A the rest. With 3 and 4 addresses, i = 2
                // reads B[2], i = 3 reads A[0] and i = 6 reads A[3].
                String* address = i < b ? ScriptRuntime::ArrayAt<String*>(addressesB, i) : ScriptRuntime::ArrayAt<String*>(addressesA, i - b);
                // The handles go back to whichever probe is current at the time of the call, so a
                // probe has to stay in place until the pings it started are released.
                ScriptRuntime::ArrayAt<void*>(pings, i) = probe.start(ScriptRuntime::StringToUtf8(address));
            }
            // Taken after all the pings have started, and the same step goes straight on to the
            // tests below.
            deadline = EngineCall::Time_get_time() + timeout;
            state = 1;
        }
        // The deadline is tested before the answers, so an answer first seen in a step at or after
        // the deadline no longer counts. Written as a negated less-than, the test also ends the
        // check if the timeout is not a number.
        if (!(EngineCall::Time_get_time() < deadline)) return End(false);
        const PingProbe& probe = CurrentPingProbe();
        // A time of 0 is a valid answer, and a negative one is passed over as a failure. Even when
        // all the pings have failed, the check keeps waiting until the deadline.
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(pings); ++i)
            if (void* ping = ScriptRuntime::ArrayAt<void*>(pings, i); probe.isDone(ping) && probe.time(ping) >= 0) return End(true);
        current = nullptr;
        return true;
    }
};

// The monitor's poll: a change of the system's reachability is told to the listener.
struct PollIterator : ScriptRuntime::IteratorObject
{
    ReachabilityMonitor* owner;

    bool MoveNext()
    {
        // The poll has no end of its own: it stops when its monitor is no longer alive.
        if (state < 0 || !Alive(owner)) return false;
        const bool reachable = SystemReachable();
        // Start sets isReachable to false, so a network present at the first poll is told as a
        // change, while an app that starts without one tells nothing until a network appears.
        if (reachable != owner->isReachable && Alive(owner->connectivityListener))
        {
            // By name, so that the tracker's own class answers.
            Object* listener = owner->connectivityListener;
            // A listener without a one-parameter method of this name is passed over silently.
            if (const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(listener), "OnConnectivityChanged", 1))
            {
                bool value = reachable;
                // The argument is passed as the address of the bool, which therefore has to
                // outlive the call.
                void* args[] = {&value};
                ScriptRuntime::Invoke(m, listener, args, nullptr);
            }
        }
        // Stored even when no listener was told, so a change that happened without a listener is
        // not made up for later.
        owner->isReachable = reachable;
        current = VororEngine::NewWaitForSecondsRealtime(1.0f);
        state = 1;
        return true;
    }
};

// The checker's endless periodic check.
struct PeriodicIterator : ScriptRuntime::IteratorObject
{
    ConnectivityChecker* owner;
    void* ping;
    float deadline;

    // Ends one round of the endless check. The result is stored before the callback runs, so a
    // callback that asks IsOnline sees the new value. The state goes back to 0, which makes the
    // next step after the wait start a new ping.
    bool Finish(bool online)
    {
        ConnectivityChecker* c = owner;
        c->isOnline = online;
        if (!online)
        {
            // A failed ping moves its own list on by one and then switches lists. Starting from
            // A[0], repeated failures try B[0], A[1], B[1], A[2], B[2], A[3], B[0], A[0]. A
            // success changes neither index nor list, so the address that answered is asked again.
            if (c->useListA)
                c->indexA = (c->indexA + 1) % ScriptRuntime::GetArrayLength(c->addressesA);
            else
                c->indexB = (c->indexB + 1) % ScriptRuntime::GetArrayLength(c->addressesB);
            c->useListA = !c->useListA;
        }
        if (DelegateObject* callback = c->pendingCallback)
        {
            // Cleared before the call: the callback is told once, and one that calls Configure
            // with a new callback does not have that one wiped afterwards.
            c->pendingCallback = nullptr;
            Report(callback, online);
        }
        // After a failure the next try comes sooner: with a period of 10 the wait is 10 seconds
        // when online and 3.3 when offline.
        current = VororEngine::NewWaitForSecondsRealtime(float(c->period) * (online ? 1.0f : 0.33f));
        state = 0;
        return true;
    }

    bool MoveNext()
    {
        if (state < 0 || !Alive(owner)) return false;
        ConnectivityChecker* c = owner;
        const PingProbe& probe = CurrentPingProbe();
        if (state == 0)
        {
            current = nullptr;
            if (c->period == 0) return true; // waits, frame by frame, for a period
            // Without a network there is no point in pinging. The round counts as offline, but the
            // address indices stay where they are, since no address has failed.
            if (!SystemReachable())
            {
                c->isOnline = false;
                if (DelegateObject* callback = c->pendingCallback)
                {
                    c->pendingCallback = nullptr;
                    Report(callback, false);
                }
                current = VororEngine::NewWaitForSecondsRealtime(0.33f * float(c->period));
                return true;
            }
            String* address = c->useListA ? ScriptRuntime::ArrayAt<String*>(c->addressesA, c->indexA)
                                           : ScriptRuntime::ArrayAt<String*>(c->addressesB, c->indexB);
            ping = probe.start(ScriptRuntime::StringToUtf8(address));
            // One ping has one second, whatever the period is.
            deadline = EngineCall::Time_get_time() + 1.0f;
            state = 1;
        }
        const bool done = probe.isDone(ping);
        // Here the answer is tested before the deadline, so a ping found finished in a late step
        // still counts. An unfinished one past the deadline is given up as offline.
        if (!done && EngineCall::Time_get_time() < deadline)
        {
            current = nullptr;
            return true;
        }
        // The time has to be read before the release below, after which the handle is no longer
        // valid.
        const bool online = done && probe.time(ping) >= 0;
        probe.release(ping);
        ping = nullptr;
        return Finish(online);
    }
};

// Prepares a one-off check without starting it. The address arrays are shared with the caller, not
// copied, and the check relies on a new iterator's state being 0, the state in which the pings are
// sent.
CheckIterator* NewCheck(Array* a, Array* b, DelegateObject* callback, float timeout)
{
    auto* check = static_cast<CheckIterator*>(ScriptRuntime::NewObject(s_CheckIterator));
    check->addressesA = a;
    check->addressesB = b;
    check->callback = callback;
    check->timeout = timeout;
    return check;
}
} // namespace

// The pointer is kept and the struct is not copied, so the probe has to live for as long as it is
// set.
void SetPingProbe(const PingProbe* probe) { g_Probe = probe; }
const PingProbe& CurrentPingProbe()
{
    const PingProbe* p = g_Probe.load();
    return p ? *p : kUnanswered;
}

ReachabilityMonitor* ReachabilityMonitor::s_Instance = nullptr;

void ReachabilityMonitor::Construct()
{
    pingAddressesA = Addresses(kPingAddressesA, kPingListA);
    pingAddressesB = Addresses(kPingAddressesB, kPingListB);
}

void ReachabilityMonitor::Start()
{
    Enter();
    // Nothing else in the app assigns the instance, and every online action reads it.
    if (!Alive(s_Instance)) s_Instance = this;
    // The known state starts as offline, so the first poll compares against a definite value.
    isReachable = false;
    // A listener that is already assigned is kept, and the search by name is a fallback.
    if (!Alive(connectivityListener))
    {
        // Without the tracker's object the poll still runs and tells no one.
        auto* go = static_cast<VororEngine::GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::InternString(kAnalyticsObjectName)));
        if (Alive(go))
            connectivityListener = static_cast<VororEngine::ScriptBehaviour*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(s_Tracker)), s_Tracker));
    }
    auto* poll = static_cast<PollIterator*>(ScriptRuntime::NewObject(s_PollIterator));
    // Has to be set before the coroutine starts, because a poll without a living owner ends at its
    // first step.
    poll->owner = this;
    StartCoroutine(poll);
}

// Joins the last poll with the live value. A lost network gives false at once, while one that has
// just come back counts only after the next poll has seen it, about a second later at most.
bool ReachabilityMonitor::IsOnline() { return isReachable && SystemReachable(); }

void ReachabilityMonitor::CheckConnection(DelegateObject* callback, float timeout)
{
    Enter();
    // Without a callback the result would reach no one, so no ping is sent.
    if (!callback) return;
    StartCoroutine(NewCheck(pingAddressesA, pingAddressesB, callback, timeout));
}

void ReachabilityMonitor::Recheck()
{
    if (retryCallback) CheckConnection(retryCallback, 0);
}

ConnectivityChecker* ConnectivityChecker::s_Instance = nullptr;

// Creates the checker on first use, on a game object of its own, so no scene has to contain one.
// Later calls return the same component.
ConnectivityChecker* ConnectivityChecker::get_Instance()
{
    Enter();
    if (!s_Instance)
    {
        std::lock_guard<std::mutex> lock(s_CheckerLock);
        if (!s_Instance)
        {
            VororEngine::GameObject* go = NewGameObject(ScriptRuntime::InternString("ConnectivityChecker"));
            s_Instance = static_cast<ConnectivityChecker*>(ScriptRuntime::As(go->AddComponent(VororEngine::TypeOf(s_Checker)), s_Checker));
        }
    }
    return s_Instance;
}

void ConnectivityChecker::Construct()
{
    addressesA = Addresses(kPingAddressesA, kPingListA);
    addressesB = Addresses(kPingAddressesB, kPingListB);
    useListA = true;
}

// The object survives scene changes, which keeps both the static instance and its periodic check
// alive.
void ConnectivityChecker::Awake() { EngineCall::Object_DontDestroyOnLoad(get_gameObject()); }

// The loop starts here even without a period: it idles frame by frame until Configure sets one.
void ConnectivityChecker::Start()
{
    Enter();
    auto* periodic = static_cast<PeriodicIterator*>(ScriptRuntime::NewObject(s_PeriodicIterator));
    periodic->owner = this;
    StartCoroutine(periodic);
}

// The new period is read when the loop next computes a wait, so a wait already running is not cut
// short. A null callback leaves a waiting one in place, while a new callback replaces one that has
// not been answered yet.
void ConnectivityChecker::Configure(int32_t seconds, DelegateObject* callback)
{
    period = seconds;
    if (callback) pendingCallback = callback;
}

// A period of 0 gives false even if an earlier round succeeded, because the stored result is no
// longer being renewed.
bool ConnectivityChecker::IsOnline() { return period != 0 && isOnline && SystemReachable(); }

// Runs beside the periodic loop and answers its own callback: it neither changes the stored online
// state nor moves the address indices.
void ConnectivityChecker::Check(DelegateObject* callback)
{
    Enter();
    if (!callback) return;
    StartCoroutine(NewCheck(addressesA, addressesB, callback, kCheckerTimeout));
}

void DefineReachability(ScriptRuntime::ModuleBuilder& m)
{
    // The type name of a callback that takes one bool. ParamType sets it for the parameter of that
    // index in the method registered just before.
    const char* action = "System.Action`1[System.Boolean]";
    using R = ReachabilityMonitor;
    // The outer class is defined first because its iterators need it as the class they are nested
    // in.
    Class* monitor = m.DefineClass<ReachabilityMonitor>(kAppNamespace, "ReachabilityMonitor")
                         .Parent<VororEngine::ScriptBehaviour>()
                         .Field("connectivityListener", &R::connectivityListener, "AnalyticsTracker")
                         .Field("pingAddressesA", &R::pingAddressesA, "System.String[]", ScriptRuntime::kFieldPrivate)
                         .Field("pingAddressesB", &R::pingAddressesB, "System.String[]", ScriptRuntime::kFieldPrivate)
                         .Field("isReachable", &R::isReachable, ScriptRuntime::kFieldPrivate)
                         .Field("retryCallback", &R::retryCallback, action)
                         .StaticField("instance", &R::s_Instance, ScriptRuntime::kFieldPrivate)
                         .Method<&R::get_Instance>("get_Instance")
                         .Method<&R::set_Instance>("set_Instance", {"value"})
                         .Method<&R::Construct>(".ctor")
                         .Method<&R::Start>("Start")
                         .Method<&R::IsOnline>("IsOnline")
                         .Method<&R::CheckConnection>("CheckConnection", {"callback", "timeout"})
                         .ParamType(0, action)
                         .Method<&R::Recheck>("Recheck")
                         .Get();
    // The namespace is empty because a nested class is found through its outer class.
    m.DefineClass<CheckIterator>("", "CheckIterator")
        .NestedIn(monitor)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("addressesA", &CheckIterator::addressesA, "System.String[]")
        .Field("addressesB", &CheckIterator::addressesB, "System.String[]")
        .Field("pings", &CheckIterator::pings, "System.IntPtr[]")
        .Field("timeout", &CheckIterator::timeout)
        .Field("deadline", &CheckIterator::deadline)
        .Field("callback", &CheckIterator::callback, action)
        .Field("success", &CheckIterator::success)
        .Method<&CheckIterator::MoveNext>("MoveNext")
        .Override();
    m.DefineClass<PollIterator>("", "PollIterator")
        .NestedIn(monitor)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &PollIterator::owner)
        .Method<&PollIterator::MoveNext>("MoveNext")
        .Override();
    using C = ConnectivityChecker;
    Class* checker = m.DefineClass<ConnectivityChecker>(kAppNamespace, "ConnectivityChecker")
                         .Parent<VororEngine::ScriptBehaviour>()
                         .Field("addressesA", &C::addressesA, "System.String[]", ScriptRuntime::kFieldPrivate)
                         .Field("addressesB", &C::addressesB, "System.String[]", ScriptRuntime::kFieldPrivate)
                         .Field("period", &C::period, ScriptRuntime::kFieldPrivate)
                         .Field("indexA", &C::indexA, ScriptRuntime::kFieldPrivate)
                         .Field("indexB", &C::indexB, ScriptRuntime::kFieldPrivate)
                         .Field("useListA", &C::useListA, ScriptRuntime::kFieldPrivate)
                         .Field("isOnline", &C::isOnline, ScriptRuntime::kFieldPrivate)
                         .Field("pendingCallback", &C::pendingCallback, action, ScriptRuntime::kFieldPrivate)
                         .StaticField("instance", &C::s_Instance, ScriptRuntime::kFieldPrivate)
                         .Method<&C::get_Instance>("get_Instance")
                         .Method<&C::Construct>(".ctor")
                         .Method<&C::Awake>("Awake")
                         .Method<&C::Start>("Start")
                         .Method<&C::Configure>("Configure", {"period", "callback"})
                         .ParamType(1, action)
                         .Method<&C::Period>("Period")
                         .Method<&C::IsOnline>("IsOnline")
                         .Method<&C::Check>("Check", {"callback"})
                         .ParamType(0, action)
                         .Get();
    m.DefineClass<PeriodicIterator>("", "PeriodicIterator")
        .NestedIn(checker)
        .Parent<ScriptRuntime::IteratorObject>()
        .Field("owner", &PeriodicIterator::owner)
        .Field("ping", &PeriodicIterator::ping)
        .Field("deadline", &PeriodicIterator::deadline)
        .Method<&PeriodicIterator::MoveNext>("MoveNext")
        .Override();
}
} // namespace Kavrim
