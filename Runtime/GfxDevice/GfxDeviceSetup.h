#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/String.h"

class GfxDevice;

enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreadedClient = 2,
};

// What a start-up option forces.
enum GfxForcedThreading
{
    kGfxForceDirect = 0,
    kGfxForceThreaded = 1,
    kGfxForceSingleThreaded = 2,
    kGfxForceNothing = 3,
};

enum GfxCreateFlags : uint32_t
{
    kGfxCreateThreaded = 1,
    kGfxCreatePassThrough = 2,
    kGfxCreateNoClient = 4,
    kGfxCreateClientOnly = 8,
    kGfxCreateDontInstall = 0x20,
};

// Reads "force-gfx-direct", "force-gfx-st", "force-gfx-mt" (the first present wins).
void ParseGfxThreadingOptions();
bool ConsumeGfxOption(const char* name);
const std::vector<core::string>& GetRecognisedGfxOptions();
int GetForcedGfxThreading();
void SetForcedGfxThreading(int forced);

// "force-gfx-jobs": native, legacy, off; anything else turns graphics jobs on.
void ApplyGraphicsJobsOption();

// The renderer for the host's rendering API: 2 → 8, 3 → 11, 4 → 16, else 4.
int RendererForHostAPI(int hostAPI);
// Whether a renderer may run behind a client.
bool RendererSupportsClient(int renderer);

// The creation flags InitializeGfxDevice passes on.
uint32_t DecideGfxCreateFlags(int renderer, int forced, int processorCount, bool interactive, uint32_t callerFlags);

GfxDevice* InitializeGfxDevice(uint32_t callerFlags);
GfxDevice* CreateRealGfxDevice(int renderer, int unused);
GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags);

GfxDevice* GetGfxDevice();
// Installs a device made elsewhere as the current one (a host that builds its
// own, tests); null uninstalls it without deleting it.
void SetGfxDevice(GfxDevice* device);
GfxDevice& GetGfxDeviceRef();
bool IsGfxDevice();
// The real device behind a client, or the global device when no client exists.
GfxDevice* GetRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThreadOwner();
bool IsRealGfxDeviceThreadOwner();
void DestroyRealGfxDevice();
void DestroyGfxDevice();
void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();
// The player-loop step; does nothing when the render step advances the frame.
void AdvanceGfxDeviceFrame();
// The step InitializeGfxDevice installed (null before).
typedef void (*PlayerLoopStep)();
PlayerLoopStep GetInstalledGfxPlayerLoopStep();

// Finishes the capability record of a new device (the deferred paths it
// offers) before the after-capabilities list runs; the shader layer's.
struct GraphicsCaps;
typedef void (*GraphicsCapsCompletion)(GraphicsCaps& caps);
void SetGraphicsCapsCompletion(GraphicsCapsCompletion completion);

// Engine-wide lists run around device creation: before it, and once the
// capabilities are known.
GlobalCallbacks::List& BeforeGfxDeviceCreationCallbacks();
GlobalCallbacks::List& AfterGraphicsCapsCallbacks();

// Back ends and the client register how they are made.
typedef GfxDevice* (*RealGfxDeviceFactory)(int renderer);
void SetRealGfxDeviceFactory(int renderer, RealGfxDeviceFactory factory);
typedef GfxDevice* (*ClientGfxDeviceFactory)(bool threaded, uint32_t flags);
void SetClientGfxDeviceFactory(ClientGfxDeviceFactory factory);
// Hands the new real device to the client (which may start its worker).
typedef void (*ClientGfxDeviceAttach)(GfxDevice* client, GfxDevice* real);
void SetClientGfxDeviceAttach(ClientGfxDeviceAttach attach);
