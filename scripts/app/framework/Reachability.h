// Whether an internet connection exists: ReachabilityMonitor polls the
// system's reachability once a second and tells the analytics tracker about
// every change, answers IsOnline from that and the live system value, and on
// demand checks a connection by pinging seven fixed addresses.
// ConnectivityChecker is a self-contained periodic form of the same test.
#pragma once

#include <string>

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
// The game object that carries the analytics tracker: the app object.
inline constexpr const char* kAnalyticsObjectName = "App";
inline constexpr int kPingListA = 4;
inline constexpr int kPingListB = 3;
// Numeric addresses: the ping takes an address, not a host name.
extern const char* const kPingAddressesA[kPingListA];
extern const char* const kPingAddressesB[kPingListB];

// How one ping is made and read: started at once, polled each frame, released
// when the check ends. A reply time below 0 is a failure.
struct PingProbe
{
    void* (*start)(const std::string& address);
    bool (*isDone)(void* ping);
    int32_t (*time)(void* ping);
    void (*release)(void* ping);
};
// The probe in use; null restores the player's own. The engine's ping has not
// landed, so the player's own probe ends every ping at once, unanswered.
void SetPingProbe(const PingProbe* probe);
const PingProbe& CurrentPingProbe();

struct ReachabilityMonitor : VororEngine::ScriptBehaviour
{
    VororEngine::ScriptBehaviour* connectivityListener;
    ScriptRuntime::Array* pingAddressesA; // string[4]
    ScriptRuntime::Array* pingAddressesB; // string[3]
    bool isReachable;
    ScriptRuntime::DelegateObject* retryCallback; // Action<bool>

    static ReachabilityMonitor* s_Instance;
    static ReachabilityMonitor* get_Instance() { return s_Instance; }
    static void set_Instance(ReachabilityMonitor* value) { s_Instance = value; }

    void Construct();
    void Start();
    bool IsOnline();
    void CheckConnection(ScriptRuntime::DelegateObject* callback, float timeout);
    void Recheck();
};

struct ConnectivityChecker : VororEngine::ScriptBehaviour
{
    ScriptRuntime::Array* addressesA;
    ScriptRuntime::Array* addressesB;
    int32_t period;
    int32_t indexA;
    int32_t indexB;
    bool useListA;
    bool isOnline;
    ScriptRuntime::DelegateObject* pendingCallback; // Action<bool>

    static ConnectivityChecker* s_Instance;
    static ConnectivityChecker* get_Instance();

    void Construct();
    void Awake();
    void Start();
    void Configure(int32_t seconds, ScriptRuntime::DelegateObject* callback);
    int32_t Period() { return period; }
    bool IsOnline();
    void Check(ScriptRuntime::DelegateObject* callback);
};

void DefineReachability(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
