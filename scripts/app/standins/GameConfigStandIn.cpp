// Stands for GameConfig, the configuration the app reads from its JSON at
// start-up: the values the emulator front end reads, with the app's own
// player data's cartridge as the resource.
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct GameConfig : ScriptRuntime::Object
{
    static ScriptRuntime::String* cartridgeResource;
    static int32_t scoreAddress;
    static bool scoreRaw;
    static int32_t linkPort;

    static void ClassConstructor() { cartridgeResource = ScriptRuntime::NewString("cartridge_EN"); }
};
ScriptRuntime::String* GameConfig::cartridgeResource = nullptr;
int32_t GameConfig::scoreAddress = 0;
bool GameConfig::scoreRaw = false;
// The link port both devices use: a joiner knows only the host's address.
int32_t GameConfig::linkPort = 7777;
} // namespace

void DefineGameConfigStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using G = GameConfig;
    m.DefineClass<G>(kAppNamespace, "GameConfig")
        .ClassConstructor(&G::ClassConstructor)
        .StaticField("cartridgeResource", &G::cartridgeResource)
        .StaticField("scoreAddress", &G::scoreAddress)
        .StaticField("scoreRaw", &G::scoreRaw)
        .StaticField("linkPort", &G::linkPort);
}
} // namespace Kavrim
