// The link-play part of the C interface.
#include "platform/ClientServerManager.h"
#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"

namespace
{

// Fetches the manager from the host on each call instead of keeping a pointer here, so callers see
// the host's current one. The result may be null, and the wrappers that use it test it before the
// call.
ClientServerManager* link()
{
    return EmuHost().GetLinkManager();
}

} // namespace

extern "C"
{

    int EmuLinkStartServer(const char* bindAddress, int32_t port)
    {
        return EmuHost().StartLinkServer(bindAddress, port) ? 1 : 0;
    }
    int EmuLinkStartClient(uint32_t address, int32_t port)
    {
        return EmuHost().StartLinkClient(address, port) ? 1 : 0;
    }
    int EmuLinkPollConnect(void)
    {
        // The manager's result is passed on as it comes, not reduced to 0 or 1 as in the
        // neighbouring queries; without a manager it is 0.
        return link() ? link()->PollConnect() : 0;
    }
    int EmuLinkServerHasPeer(void)
    {
        // && binds tighter than ?:, so a null manager short-circuits the whole test to 0.
        return link() && link()->ServerHasPeer() ? 1 : 0;
    }
    int EmuLinkClientConnected(void)
    {
        return link() && link()->ClientConnected() ? 1 : 0;
    }
    int EmuLinkReconnect(void)
    {
        return link() && link()->Reconnect() ? 1 : 0;
    }
    void EmuLinkAttachConsole(void)
    {
        // Starting, attaching and stopping go to the host object itself, so no manager test stands
        // here.
        EmuHost().AttachLinkConsole();
    }
    void EmuLinkSetIdleService(int on)
    {
        // Any non-zero value counts as on: 2 and -1 both arrive as true.
        if (link()) link()->SetIdleService(on != 0);
    }
    void EmuLinkQuit(void)
    {
        if (link()) link()->SendQuit();
    }
    void EmuLinkDisconnect(void)
    {
        if (link()) link()->Disconnect();
    }
    void EmuLinkReopen(void)
    {
        if (link()) link()->Reopen();
    }
    void EmuLinkStop(void)
    {
        EmuHost().StopLink();
    }
    int EmuLinkIsActive(void)
    {
        // Tells only that a manager exists; whether a peer is connected is asked separately.
        return link() ? 1 : 0;
    }

    void EmuLinkSetPausedCallback(void* context, EmuLinkCallback callback)
    {
        // The callback setters differ only in their slot, and none of them tests for a manager
        // first.
        LinkSetCallback(LinkCallbackSlot::Paused, context, callback);
    }
    void EmuLinkSetRunningCallback(void* context, EmuLinkCallback callback)
    {
        LinkSetCallback(LinkCallbackSlot::Running, context, callback);
    }
    void EmuLinkSetServerDisconnectedCallback(void* context, EmuLinkCallback callback)
    {
        LinkSetCallback(LinkCallbackSlot::ServerDisconnected, context, callback);
    }
    void EmuLinkSetClientDisconnectedCallback(void* context, EmuLinkCallback callback)
    {
        LinkSetCallback(LinkCallbackSlot::ClientDisconnected, context, callback);
    }
    void EmuLinkSetRefusedCallback(void* context, EmuLinkCallback callback)
    {
        LinkSetCallback(LinkCallbackSlot::Refused, context, callback);
    }

} // extern "C"
