/*
 * Keeps the process-wide table in which native plug-ins publish and look up interfaces, and passes
 * on graphics device events and the audio effect lists of registered libraries. Static
 * initialisers create the map and put the built-in graphics and stereo interfaces into it.
 * Plug-ins reach the map only through the function pointers of one static registry, whose address
 * stays valid even while the map does not exist. The audio effect libraries sit in a separate list
 * that has no tie to the map's lifetime.
 */
#include "Runtime/PluginInterface/PluginInterface.h"

#include <algorithm>
#include <map>
#include <vector>
#include <utility>
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/PluginInterface/StereoDevices.h"

namespace
{
// std::pair orders by high, then low, both unsigned: the order plug-ins expect.
typedef std::map<std::pair<uint64_t, uint64_t>, void*> InterfaceMap;
// Null before CreateRegistry and again after DestroyRegistry. In both states lookups give null and
// additions are dropped.
InterfaceMap* s_Interfaces = nullptr;
int s_PluginRendererKind = 4;

void* FindByParts(uint64_t high, uint64_t low)
{
    if (!s_Interfaces)
        return nullptr;
    // A key stored with a null pointer gives the same answer as a missing key, yet it still blocks
    // a later registration under that key.
    InterfaceMap::const_iterator it = s_Interfaces->find({ high, low });
    return it == s_Interfaces->end() ? nullptr : it->second;
}

void AddByParts(uint64_t high, uint64_t low, void* ptr)
{
    if (!s_Interfaces)
        return;
    // The first registration wins; null pointers are kept like any other.
    s_Interfaces->emplace(std::make_pair(high, low), ptr);
}

void* Find(PluginInterfaceGUID guid) { return FindByParts(guid.high, guid.low); }
void Add(PluginInterfaceGUID guid, void* ptr) { AddByParts(guid.high, guid.low, ptr); }

IPluginInterfaceRegistry s_Registry = { &Find, &Add, &FindByParts, &AddByParts };

void RegisterDeviceEventCallback(PluginGraphicsDeviceEventCallback callback)
{
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(PluginGraphicsDeviceEventCallback callback)
{
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(callback);
}

IPluginGraphics s_Graphics = { &GetPluginRendererKind, &RegisterDeviceEventCallback, &UnregisterDeviceEventCallback };

void CreateRegistry(void*) { s_Interfaces = new InterfaceMap(); }
void DestroyRegistry(void*)
{
    delete s_Interfaces;
    s_Interfaces = nullptr;
}
void RegisterGraphicsInterface(void*) { AddByParts(kPluginGraphicsGUID.high, kPluginGraphicsGUID.low, &s_Graphics); }

// The map has to exist before the two registrations below run, because AddByParts silently drops
// whatever arrives without it; hence -1 here against their 0.
StaticInitializerRegistration s_RegistryRegistration(&CreateRegistry, &DestroyRegistry, -1);
StaticInitializerRegistration s_GraphicsRegistration(&RegisterGraphicsInterface, nullptr, 0);
StaticInitializerRegistration s_StereoRegistration(&RegisterStereoDeviceInterface, [](void*) { ClearRegisteredStereoDevices(); }, 0);
}

IPluginInterfaceRegistry* GetPluginInterfaceRegistry() { return &s_Registry; }

int GetPluginRendererKind() { return s_PluginRendererKind; }

void PluginsSetGraphicsDevice(void*, int rendererKind, int eventType)
{
    // The kind is stored before the callbacks run, so a callback that asks GetRendererKind during
    // initialisation gets the new value. Other events leave the last kind in place.
    if (eventType == kPluginGfxDeviceEventInitialize)
        s_PluginRendererKind = rendererKind;
    GlobalCallbacks::Get().graphicsDeviceEvent.Invoke(eventType);
}

void PluginsIssueRenderEvent(int) {}

namespace
{
// A function-local static is built on first use, so a library may register from its own static
// constructor whatever the order of initialisation between source files.
std::vector<NativePluginAudioEffectsFunction>& NativePlugins()
{
    static std::vector<NativePluginAudioEffectsFunction> s_Plugins;
    return s_Plugins;
}
}

void RegisterNativePlugin(NativePluginAudioEffectsFunction audioEffects)
{
    std::vector<NativePluginAudioEffectsFunction>& plugins = NativePlugins();
    if (audioEffects && std::find(plugins.begin(), plugins.end(), audioEffects) == plugins.end())
        plugins.push_back(audioEffects);
}

void UnregisterNativePlugin(NativePluginAudioEffectsFunction audioEffects)
{
    std::vector<NativePluginAudioEffectsFunction>& plugins = NativePlugins();
    // Later libraries move down one index: after the first of three is removed, the former index 1
    // answers to 0. A function that was not registered changes nothing.
    plugins.erase(std::remove(plugins.begin(), plugins.end(), audioEffects), plugins.end());
}

int GetNativePluginCount() { return int(NativePlugins().size()); }

int GetNativePluginAudioEffectDefinitions(int pluginIndex, void** definitions)
{
    // Cleared ahead of the index check, so a caller that ignores the returned 0 still finds null.
    if (definitions)
        *definitions = nullptr;
    const std::vector<NativePluginAudioEffectsFunction>& plugins = NativePlugins();
    if (!definitions || pluginIndex < 0 || size_t(pluginIndex) >= plugins.size())
        return 0;
    const int count = plugins[size_t(pluginIndex)](definitions);
    // A count without an array, or an array without a positive count, is reported as no effects,
    // so the pointer and the count agree.
    if (count <= 0 || !*definitions)
    {
        *definitions = nullptr;
        return 0;
    }
    return count;
}
