// HeartbeatMonitor: pings the server every 3 s while connected, one ping
// outstanding at a time, and grades the round trip (3 below 70 ms, 2 below
// 150 ms, else 1). An echo missing for 3 s sets the quality to 0 and pings
// again at once; the third miss in a row ends the session with event 3. Three,
// not two: after a drop of a few seconds the connection's own resends, backing
// off, bring the held-back echo up to about 7 s late, and a Wi-Fi that drops
// for 5 s should not end the game.
// Times are milliseconds of the UTC clock counted from 0001-01-01.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace Kavrim
{
struct OnlineClient;

struct HeartbeatMonitor : ScriptRuntime::Object
{
    static constexpr int64_t kReplyTimeoutMs = 3000;
    static constexpr int64_t kPingIntervalMs = 3000;
    static constexpr int32_t kMaxMisses = 3;

    OnlineClient* client;
    int32_t Quality;
    int64_t sendTime;
    int64_t lastTime;
    bool waiting;
    int32_t misses;

    void Construct() {}
    // Once a frame on the main thread.
    void Tick();
    // Reply 1: the echoed send time.
    void OnPong(int64_t echoedTime);
    // The measured quality while the socket is connected, else 0.
    int32_t get_Quality();
    static int32_t QualityFor(int64_t roundTripMs);
};

// The heartbeat's clock: the app's clock (SetAppClock) in milliseconds since
// 0001-01-01 00:00 UTC.
int64_t OnlineClockNow();

void DefineHeartbeatMonitor(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
