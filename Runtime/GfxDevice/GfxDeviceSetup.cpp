/*
 * Creates the graphics device for the renderer the host reports, decides whether it runs directly
 * or behind a client, and holds the process-wide pointers and threading mode that go with it.
 * InitializeGfxDevice drives the work: options and processor count become creation flags,
 * CreateClientGfxDevice turns those into a single device or a client and real pair, and the
 * capability callbacks run once a device exists. Factories and threading options have to be in
 * place before that call, because it only reads them. DestroyGfxDevice undoes the installation.
 */
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cstring>
#include <pthread.h>

#include "Runtime/CommandLine/CommandLine.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ShaderNames/GraphicsCaps.h"
#include "shims/GfxHost/GfxHost.h"

namespace
{
GfxDevice* gGfxDevice = nullptr;
// Stays null when the device runs without a client; GetRealGfxDevice then falls back to
// gGfxDevice.
GfxDevice* gRealGfxDevice = nullptr;
pthread_t gRealGfxDeviceThread{};
int gGfxThreadingMode = kGfxThreadingModeDirect;
int gForcedGfxThreading = kGfxForceNothing;
std::vector<core::string> gRecognisedGfxOptions;
PlayerLoopStep gInstalledStep = nullptr;
GraphicsCapsCompletion gCapsCompletion = nullptr;

// The shader layer's part of the record, then everything waiting on it.
void CompleteGraphicsCaps()
{
    if (gCapsCompletion)
        gCapsCompletion(GetGraphicsCaps());
    AfterGraphicsCapsCallbacks().Invoke();
}
// Indexed by renderer code. An empty slot makes CreateRealGfxDevice return null for that renderer.
RealGfxDeviceFactory gRealFactories[32] = {};
ClientGfxDeviceFactory gClientFactory = nullptr;
ClientGfxDeviceAttach gClientAttach = nullptr;


// Renderer codes 1..22 that may run behind a client.
const uint32_t kClientRendererMask = 0x38B803;
} // namespace

GlobalCallbacks::List& BeforeGfxDeviceCreationCallbacks() { return GlobalCallbacks::Get()[kBeforeGfxDeviceCreationList]; }
GlobalCallbacks::List& AfterGraphicsCapsCallbacks() { return GlobalCallbacks::Get()[kAfterGraphicsCapsList]; }

// A present option is also recorded with a leading dash, so "force-gfx-mt" is stored as
// "-force-gfx-mt".
bool ConsumeGfxOption(const char* name)
{
    if (!HasCommandLineOption(name))
        return false;
    core::string option("-");
    option += name;
    gRecognisedGfxOptions.push_back(option);
    return true;
}

void ParseGfxThreadingOptions()
{
    // Emptying the list keeps a second parse from storing duplicates. The chain below stops at its
    // first match, so later threading options are not recorded, and with none present the forced
    // value stays as it was.
    gRecognisedGfxOptions.clear();
    if (ConsumeGfxOption("force-gfx-direct"))
        gForcedGfxThreading = kGfxForceDirect;
    else if (ConsumeGfxOption("force-gfx-st"))
        gForcedGfxThreading = kGfxForceSingleThreaded;
    else if (ConsumeGfxOption("force-gfx-mt"))
        gForcedGfxThreading = kGfxForceThreaded;
}

const std::vector<core::string>& GetRecognisedGfxOptions() { return gRecognisedGfxOptions; }
int GetForcedGfxThreading() { return gForcedGfxThreading; }
void SetForcedGfxThreading(int forced) { gForcedGfxThreading = forced; }

void ApplyGraphicsJobsOption()
{
    if (!HasCommandLineOption("force-gfx-jobs"))
        return;
    core::string value = GetFirstCommandLineOptionValue("force-gfx-jobs");
    GraphicsJobsSettings& s = GetGraphicsJobsSettings();
    const char* v = value.c_str();
    // The match is exact and case-sensitive: "Native" lands in the last branch, which turns jobs
    // on and leaves the mode alone. "off" leaves the mode alone too.
    if (v[0] == 'n' && std::strcmp(v, "native") == 0)
    {
        s.enabled = true;
        s.mode = 0;
    }
    else if (v[0] == 'l' && std::strcmp(v, "legacy") == 0)
    {
        s.enabled = true;
        s.mode = 1;
    }
    else if (v[0] == 'o' && std::strcmp(v, "off") == 0)
        s.enabled = false;
    else
        s.enabled = true;
}

int RendererForHostAPI(int hostAPI)
{
    switch (hostAPI)
    {
    case 2: return kGfxRendererOpenGLES20;
    case 3: return kGfxRendererOpenGLES3x;
    case 4: return kGfxRendererMetal;
    default: return kGfxRendererNull;
    }
}

// Tests bit renderer - 1 of the mask: Metal (16) reads bit 15, which is set, while 8, 11 and 17
// read bits 7, 10 and 16, which are clear. The range check must come first, since a negative or
// too large shift count is undefined.
bool RendererSupportsClient(int renderer)
{
    return renderer >= 1 && renderer <= 22 && ((kClientRendererMask >> (renderer - 1)) & 1) != 0;
}

// With nothing forced, Metal in an interactive run on 4 processors gives threaded (1); on 1
// processor it gives 0, a client on the calling thread. Forcing direct on 4 processors gives 1 | 4
// = 5, and CreateClientGfxDevice tests the no-client bit first, so the threaded bit then has no
// effect. Caller flags can add bits but not clear them.
uint32_t DecideGfxCreateFlags(int renderer, int forced, int processorCount, bool interactive, uint32_t callerFlags)
{
    bool threaded = forced == kGfxForceThreaded || (processorCount > 1 && interactive && forced != kGfxForceSingleThreaded);
    bool direct = forced == kGfxForceDirect || !RendererSupportsClient(renderer);
    return (threaded ? uint32_t(kGfxCreateThreaded) : 0u) | (direct ? uint32_t(kGfxCreateNoClient) : 0u) | callerFlags;
}

void SetRealGfxDeviceFactory(int renderer, RealGfxDeviceFactory factory)
{
    if (renderer >= 0 && renderer < 32)
        gRealFactories[renderer] = factory;
}

void SetClientGfxDeviceFactory(ClientGfxDeviceFactory factory) { gClientFactory = factory; }
void SetClientGfxDeviceAttach(ClientGfxDeviceAttach attach) { gClientAttach = attach; }

GfxDevice* CreateRealGfxDevice(int renderer, int)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
    case kGfxRendererMetal:
        return gRealFactories[renderer] ? gRealFactories[renderer](renderer) : nullptr;
    default:
        return nullptr;
    }
}

GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags)
{
    // This path leaves the threading mode untouched and does not set gRealGfxDevice, as the
    // returned device is itself the real one.
    if (flags & kGfxCreateNoClient)
        return CreateRealGfxDevice(renderer, int(flags & kGfxCreatePassThrough));
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    ConsolePrintf("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    // Set before the factory runs, so code called during creation already reads the new mode. The
    // failure path below puts it back to direct.
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreadedClient);
    GfxDevice* client = gClientFactory ? gClientFactory(threaded, flags) : nullptr;
    GfxDevice* real = nullptr;
    if (client && !(flags & kGfxCreateClientOnly))
    {
        real = CreateRealGfxDevice(renderer, int(flags & kGfxCreatePassThrough));
        if (real)
        {
            // The real device is published before the attach, because attaching may start a worker
            // that looks it up. The creating thread is recorded as owner until
            // SetRealGfxDeviceThreadOwner is called from another one.
            SetRealGfxDevice(real);
            if (gClientAttach)
                gClientAttach(client, real);
        }
    }
    // A missing real device is a failure unless the caller asked for a client only. Deleting a
    // null client is harmless.
    if (!client || (!real && !(flags & kGfxCreateClientOnly)))
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        delete client;
        return nullptr;
    }
    return client;
}

// Returns null when no device could be made, which includes any host API that maps to the null
// renderer. In that case nothing is installed, the capability callbacks do not run and the host is
// not notified.
GfxDevice* InitializeGfxDevice(uint32_t callerFlags)
{
    ApplyGraphicsJobsOption();
    if (!(callerFlags & kGfxCreateDontInstall))
        BeforeGfxDeviceCreationCallbacks().Invoke();

    const int renderer = RendererForHostAPI(HostGetRenderingAPI());
    uint32_t flags = DecideGfxCreateFlags(renderer, gForcedGfxThreading, GetProcessorCount(), IsInteractiveRun(), callerFlags);
    GfxDevice* device = CreateClientGfxDevice(renderer, flags);
    if (!device)
        return nullptr;

    if (!(callerFlags & kGfxCreateDontInstall))
    {
        // Installed before the capability callbacks, so that they can reach the device through
        // GetGfxDevice.
        gGfxDevice = device;
        CompleteGraphicsCaps();
        CreateNativeTextureMap();
        gInstalledStep = &AdvanceGfxDeviceFrame;
    }
    else
        CompleteGraphicsCaps();

    ConsolePrintfDetail("GfxDevice: %s\n",
        GetGfxThreadingMode() == kGfxThreadingModeDirect         ? "the device runs direct on the main thread"
            : GetGfxThreadingMode() == kGfxThreadingModeThreaded ? "the device runs behind a client on a render thread"
                                                                 : "the device runs behind a client on the main thread");
    HostNotifyGfxInited();
    return device;
}

GfxDevice* GetGfxDevice() { return gGfxDevice; }
void SetGfxDevice(GfxDevice* device) { gGfxDevice = device; }
// Precondition: a device is installed, which IsGfxDevice tells.
GfxDevice& GetGfxDeviceRef() { return *gGfxDevice; }
bool IsGfxDevice() { return gGfxDevice != nullptr; }
GfxDevice* GetRealGfxDevice() { return gRealGfxDevice ? gRealGfxDevice : gGfxDevice; }

void SetRealGfxDevice(GfxDevice* device)
{
    gRealGfxDevice = device;
    gRealGfxDeviceThread = pthread_self();
}

void SetRealGfxDeviceThreadOwner() { gRealGfxDeviceThread = pthread_self(); }

// With no separate real device, any thread counts as the owner. The thread value means something
// only while gRealGfxDevice is set.
bool IsRealGfxDeviceThreadOwner()
{
    return gRealGfxDevice == nullptr || pthread_equal(gRealGfxDeviceThread, pthread_self());
}

void DestroyRealGfxDevice()
{
    delete gRealGfxDevice;
    gRealGfxDevice = nullptr;
}

void DestroyGfxDevice()
{
    if (!gGfxDevice)
        return;
    // The client goes first, while the real device still exists for its destructor to use. The
    // texture map is dropped only after both devices are gone.
    delete gGfxDevice;
    gGfxDevice = nullptr;
    // A real device the client's worker did not take down with it goes too.
    DestroyRealGfxDevice();
    gInstalledStep = nullptr;
    DestroyNativeTextureMap();
}

void SetGfxThreadingMode(int mode) { gGfxThreadingMode = mode; }
int GetGfxThreadingMode() { return gGfxThreadingMode; }
PlayerLoopStep GetInstalledGfxPlayerLoopStep() { return gInstalledStep; }
void SetGraphicsCapsCompletion(GraphicsCapsCompletion completion) { gCapsCompletion = completion; }

void AdvanceGfxDeviceFrame()
{
    GfxDevice* device = GetGfxDevice();
    // A device that answers true to AdvancesFrameInPlayerLoop is left alone here.
    if (!device || device->AdvancesFrameInPlayerLoop())
        return;
    device->ReleaseGeometryJobFences();
    device->AdvanceDynamicVBOFrame(NextDynamicVBOFrame());
}
