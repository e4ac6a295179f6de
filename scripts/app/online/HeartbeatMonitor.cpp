/*
 * Watches the health of the online connection from two sides. Tick, run each frame, sends a ping
 * or counts a missing echo, and OnPong takes the echo and grades it. They share sendTime, which
 * identifies the outstanding ping, and lastTime, from which the next interval runs. Without a
 * connected socket, Tick clears the wait and get_Quality answers 0.
 */
#include "scripts/app/online/HeartbeatMonitor.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/TimeUtils.h"
#include "scripts/app/menus/LinkSignalIndicator.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/ProtoSocketClient.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// 0001-01-01 to 1970-01-01 in milliseconds.
constexpr int64_t kUnixEpochMs = 62135596800000;

bool Connected(OnlineClient* client) { return client && client->SocketClient && client->SocketClient->get_State() == kSocketConnected; }
} // namespace

int64_t OnlineClockNow() { return kUnixEpochMs + AppClockNowMillis(); }

void HeartbeatMonitor::Tick()
{
    if (!Connected(client))
    {
        // Quality keeps its old value here; get_Quality hides it until the socket is connected
        // again.
        waiting = false;
        misses = 0;
        return;
    }
    const int64_t now = OnlineClockNow();
    if (waiting)
    {
        if (now - sendTime < kReplyTimeoutMs) return;
        waiting = false;
        Quality = 0;
        ++misses;
        lastTime = now;
        if (misses >= kMaxMisses)
        {
            // Ended like a connection the network lost, handlers kept: the
            // game screen hears the lost event and offers Retry. A reset
            // would forget its handlers and leave the player frozen, untold.
            client->SocketClient->Close(true);
            return;
        }
    }
    else if (now - lastTime < kPingIntervalMs)
        return;
    // Reached when the interval has passed or directly after a miss. With pings at 0, 3000 and
    // 6000 ms unanswered, the third miss closes the socket at 9000 ms.
    sendTime = now;
    waiting = true;
    client->SendPing(now, nullptr);
}

void HeartbeatMonitor::OnPong(int64_t echoedTime)
{
    // Even a late echo of an earlier ping proves the link alive, so it clears the misses before
    // the match with sendTime, which only the current ping passes.
    misses = 0;
    if (!waiting || echoedTime != sendTime) return;
    const int64_t now = OnlineClockNow();
    Quality = QualityFor(now - sendTime);
    waiting = false;
    lastTime = now;
    LinkSignalIndicator::RefreshShown();
}

int32_t HeartbeatMonitor::get_Quality() { return Connected(client) ? Quality : 0; }

// The bounds belong to the lower grade: 69 gives 3, 70 gives 2, 150 gives 1.
int32_t HeartbeatMonitor::QualityFor(int64_t roundTripMs) { return roundTripMs < 70 ? 3 : roundTripMs < 150 ? 2 : 1; }

void DefineHeartbeatMonitor(ScriptRuntime::ModuleBuilder& m)
{
    using H = HeartbeatMonitor;
    using ScriptRuntime::kFieldPrivate;
    m.DefineClass<H>(kAppNamespace, "HeartbeatMonitor")
        .Field("client", &H::client, kFieldPrivate)
        .Field("Quality", &H::Quality, kFieldPrivate)
        .Field("sendTime", &H::sendTime, kFieldPrivate)
        .Field("lastTime", &H::lastTime, kFieldPrivate)
        .Field("waiting", &H::waiting, kFieldPrivate)
        .Field("misses", &H::misses, kFieldPrivate)
        .Method<&H::Construct>(".ctor")
        .Method<&H::Tick>("Tick")
        .Method<&H::OnPong>("OnPong", {"echoedTime"})
        .Method<&H::get_Quality>("get_Quality")
        .Method<&H::QualityFor>("QualityFor", {"roundTripMs"});
}
} // namespace Kavrim
