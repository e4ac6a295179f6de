#include "tools/voror-player/PlayerServices.h"

#include "Runtime/Analytics/CloudWebServicesManager.h"
#include "Runtime/Analytics/VororConnectSettings.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/GameCode/Player.h"
#include "Runtime/GameCode/PlayerSplash.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Video/Native/NativeVideoPlayback.h"
#include "Runtime/Video/Playback/VideoManager.h"

// Naming the registrars links the audio module and its classes into the player.
// The engine's own analytics: the connect settings of slot 22 and the cloud services of slot 20.
[[gnu::used]] static ModuleClassRegistrar* const kAnalyticsRegistrars[] = { &gVororConnectSettingsClass, &gCloudWebServicesManagerClass };
[[gnu::used]] static ModuleClassRegistrar* const kAudioRegistrars[] = { &gAudioClasses, &gAudioModule };
// And the 3D physics module with its classes.
[[gnu::used]] static ModuleClassRegistrar* const kPhysicsRegistrars[] = { &gPhysicsClasses, &gPhysicsModule };
// And the 2D physics module with its classes.
[[gnu::used]] static ModuleClassRegistrar* const kPhysics2DRegistrars[] = { &gPhysics2DClasses, &gPhysics2DModule };
// And the video classes with their manager.
[[gnu::used]] static ModuleClassRegistrar* const kVideoRegistrars[] = { &gVideoClasses, &gNativeVideoBackEnd };

namespace
{
class FirstSceneLoad : public EngineSceneLoad
{
public:
    explicit FirstSceneLoad(std::shared_ptr<PreloadManagerOperation> op) : m_Op(std::move(op)) {}
    bool IsDone() const override { return m_Op->IsDone(); }
    bool GetAllowSceneActivation() const override { return m_Op->GetAllowSceneActivation(); }
    void SetAllowSceneActivation(bool allow) override { m_Op->SetAllowSceneActivation(allow); }

private:
    std::shared_ptr<PreloadManagerOperation> m_Op;
};
} // namespace

void InstallPlayerSplashServices(EngineServices& services)
{
    services.loadFirstScene = [](bool asynchronous) -> std::shared_ptr<EngineSceneLoad> {
        PlayerLoadFirstScene(asynchronous);
        std::shared_ptr<PreloadManagerOperation> op = asynchronous ? GetFirstScenePreloadOperation() : nullptr;
        return op != nullptr ? std::make_shared<FirstSceneLoad>(op) : nullptr;
    };
    services.splashScreenIsEnabled = [] { return SplashScreenIsEnabled(); };
    services.beginSplashScreen = [] { BeginSplashScreen(); };
    services.splashScreenAllowsInput = [] { return SplashScreenAllowsInput(); };
    services.splashScreenFreezeClock = [](bool freeze) { SplashScreenFreezeClock(freeze); };
    services.splashScreenPastFirstPhase = [] { return SplashScreenPastFirstPhase(); };
    services.splashScreenStartFadeOut = [] { SplashScreenStartFadeOut(); };
}

// Naming the registrar links the particle system and its module into the player.
[[gnu::used]] static ModuleClassRegistrar* const kPlayerModuleRegistrars[] = { &gParticleSystemClasses, &gLegacyAnimationClasses };
