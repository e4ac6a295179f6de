#pragma once

#include <cstdint>

// A plug-in interface's 128-bit identifier, ordered by its high half first.
struct PluginInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

// The table native plug-ins receive; its layout is fixed for them.
struct IPluginInterfaceRegistry
{
    void* (*FindInterface)(PluginInterfaceGUID guid);
    void (*AddInterface)(PluginInterfaceGUID guid, void* ptr);
    void* (*FindInterfaceByParts)(uint64_t high, uint64_t low);
    void (*AddInterfaceByParts)(uint64_t high, uint64_t low, void* ptr);
};

// Same address for the whole process. Usable once the static initialisers ran.
IPluginInterfaceRegistry* GetPluginInterfaceRegistry();

// The graphics interface plug-ins reach the device through.
typedef void (*PluginGraphicsDeviceEventCallback)(int eventType);
struct IPluginGraphics
{
    int (*GetRendererKind)();
    void (*RegisterDeviceEventCallback)(PluginGraphicsDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(PluginGraphicsDeviceEventCallback callback);
};
constexpr PluginInterfaceGUID kPluginGraphicsGUID = { 0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL };

// Graphics device events: 0 initialisation, 1 shutdown. The device reports
// itself here; registered plug-in callbacks hear of it.
enum { kPluginGfxDeviceEventInitialize = 0, kPluginGfxDeviceEventShutdown = 1 };
void PluginsSetGraphicsDevice(void* device, int rendererKind, int eventType);
void PluginsIssueRenderEvent(int eventID);
int GetPluginRendererKind();
// Native plug-in libraries, in registration order. A library lists its audio
// effects through a function that points `definitions` at its array of
// effect definition pointers and returns their count.
typedef int (*NativePluginAudioEffectsFunction)(void** definitions);
// The player links no plug-ins statically; a library registered twice keeps one entry.
void RegisterNativePlugin(NativePluginAudioEffectsFunction audioEffects);
void UnregisterNativePlugin(NativePluginAudioEffectsFunction audioEffects);
int GetNativePluginCount();
// The library's definitions (null and 0 for an index past the list).
int GetNativePluginAudioEffectDefinitions(int pluginIndex, void** definitions);
