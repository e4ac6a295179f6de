// Stands for PopupHost, the UI hub's root (UI framework): only the play mode
// and the sound-effects switch the emulator driver reads and writes.
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
struct PopupHost : VororEngine::ScriptBehaviour
{
    int32_t playMode; // 0 none, 1 one device, 2 local link, 3 online
    bool soundOn;

    void Constructor() { soundOn = true; }
    int32_t get_PlayMode() { return playMode; }
    void set_PlayMode(int32_t mode) { playMode = mode; }
    bool get_SoundOn() { return soundOn; }
    void SetSoundOn(bool on) { soundOn = on; }
};
} // namespace

void DefinePopupHostStandIn(ScriptRuntime::ModuleBuilder& m)
{
    using P = PopupHost;
    m.DefineClass<P>(kAppNamespace, "PopupHost")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("playMode", &P::playMode)
        .Field("soundOn", &P::soundOn)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::get_PlayMode>("get_PlayMode")
        .Method<&P::set_PlayMode>("set_PlayMode", {"value"})
        .Method<&P::get_SoundOn>("get_SoundOn")
        .Method<&P::SetSoundOn>("SetSoundOn", {"on"});
}
} // namespace Kavrim
