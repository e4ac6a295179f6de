#pragma once

#include "Runtime/Core/CallbackArray.h"

// Interfaces of the optional engine modules. Core code reaches a module only
// through its slot and skips the feature while the slot is null.
class IAnimation;
class IAnimationStateNetworkProvider;
class IAudio;
class IEnlighten;
class IIMGUI;
class IParticleSystem;
class IPhysics;
class IPhysics2D;
class IRaycast;
class IVideo;
class IEngineModule;
class ILightingExtension;
class IVRDevice;
class IPausePolicy;
class IPhysicsExtension;
class IPhysicsSimulationHook;
class IPlayerLoopHook;
namespace TextRendering { class ITextRendering; }

// (interface, slot name) of every slot a module fills.
#define VR_MODULE_INTERFACE_SLOTS(X)                                   \
    X(IAnimation, AnimationInterface)                                  \
    X(IAnimationStateNetworkProvider, AnimationStateNetworkProvider)   \
    X(IAudio, AudioInterface)                                          \
    X(IEnlighten, EnlightenInterface)                                  \
    X(IIMGUI, IMGUIInterface)                                          \
    X(IParticleSystem, ParticleSystemInterface)                        \
    X(IPhysics, PhysicsInterface)                                      \
    X(IPhysics2D, Physics2DInterface)                                  \
    X(IRaycast, RaycastInterface)                                      \
    X(TextRendering::ITextRendering, TextRenderingInterface)           \
    X(IVideo, VideoInterface)

#define VR_DECLARE_MODULE_SLOT(Interface, Name) \
    Interface* Get##Name();                     \
    void Set##Name(Interface* module);
VR_MODULE_INTERFACE_SLOTS(VR_DECLARE_MODULE_SLOT)
#undef VR_DECLARE_MODULE_SLOT

// Slots that no module of this player fills: always null.
inline IEngineModule* GetEngineModuleInterface() { return nullptr; }
inline ILightingExtension* GetLightingExtensionInterface() { return nullptr; }
inline IVRDevice* GetVRDeviceInterface() { return nullptr; }
inline IPausePolicy* GetPausePolicyInterface() { return nullptr; }
inline IPhysicsExtension* GetPhysicsExtensionInterface() { return nullptr; }
inline IPhysicsSimulationHook* GetPhysicsSimulationHookInterface() { return nullptr; }
inline IPlayerLoopHook* GetPlayerLoopHookInterface() { return nullptr; }

// The module-initialise and module-cleanup lists and the once-only flag of the registration.
struct ModuleCallbacks
{
    CallbackArray<> initialize;
    CallbackArray<> cleanup;
    bool registered = false;
};
ModuleCallbacks& GetModuleCallbacks();

// Names of the modules in registration order.
enum EngineModule
{
    kModuleAnimation,
    kModuleAudio,
    kModuleCloudWebServices,
    kModuleParticles,
    kModulePhysics,
    kModulePhysics2D,
    kModuleTextRendering,
    kModuleUI,
    kModuleConnectSettings,
    kModuleVideo,
    kModuleIMGUI,
    kModuleJSONSerialize,
    kModuleWebRequest,
    kEngineModuleCount
};
// A module's own initialise and cleanup; a module installs them before the
// registration step (modules not built yet have none and do nothing).
void SetModuleCallbacks(EngineModule module, void (*initialize)(), void (*cleanup)());

// Appends each module's callbacks to the two lists, once.
void RegisterAllModules();
void InitializeModules();
void CleanupModules();
