/*
 * Gathers the script classes of online play into one module: a single entry point passes the same
 * builder to each part's own Define function in turn.
 */
#include "scripts/app/AppModule.h"
#include "scripts/app/online/HeartbeatMonitor.h"
#include "scripts/app/online/NetPacket.h"
#include "scripts/app/online/OnlineClient.h"
#include "scripts/app/online/OnlineHandlers.h"
#include "scripts/app/online/OnlineMessages.h"
#include "scripts/app/online/OnlinePlayController.h"
#include "scripts/app/online/MatchCodePopup.h"
#include "scripts/app/online/ProtoSerializer.h"
#include "scripts/app/online/ProtoSocketClient.h"

namespace Kavrim
{
void DefineOnline(ScriptRuntime::ModuleBuilder& m)
{
    DefineOnlineMessages(m);
    DefineProtoSerializer(m);
    DefineNetPacket(m);
    DefineProtoSocketClient(m);
    DefineHeartbeatMonitor(m);
    DefineOnlineHandlers(m);
    DefineOnlineClient(m);
    // Adds two classes: the controller, then OnlineSessionStatus with it as parent, whose
    // constructor and Set forward to the controller's.
    DefineOnlinePlayController(m);
    DefineMatchCodePopup(m);
}
} // namespace Kavrim
