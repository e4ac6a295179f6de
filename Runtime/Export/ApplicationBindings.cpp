// Application facts for scripts, opening links, the engine log's lines handed
// back to script log handlers through VororEngine.Application::CallLogCallback,
// and the text form of 128-bit hashes.
#include <atomic>
#include <cstdio>
#include <string>

#include "EngineBindings.h"
#include "Classes/VororAppController.h"
#include "Classes/Voror/DeviceInfo.h"
#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/OpenURL.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/PlayerDataPaths.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationInfo.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
// The value that stands for this platform.
constexpr int32_t kPlatform = 8;

std::atomic<bool> g_ScriptLogListenerRegistered{false};

void ForwardLogToScripts(const CoreString& message, const CoreString& stackTrace, LogType type, bool isMainThread)
{
    // Lines of threads that are not attached to the script domain never reach scripts.
    if (!ScriptRuntime::IsRunning() || !ScriptRuntime::IsCurrentThreadAttached())
        return;
    ScriptRuntime::Class* application =
        ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Application");
    const ScriptRuntime::Method* call = application ? ScriptRuntime::FindMethod(application, "CallLogCallback", 4) : nullptr;
    if (call == nullptr)
        return;
    ScriptRuntime::String* text = ScriptRuntime::NewStringWithLength(message.c_str(), message.size());
    ScriptRuntime::String* trace = ScriptRuntime::NewStringWithLength(stackTrace.c_str(), stackTrace.size());
    int32_t logType = int32_t(type);
    bool mainThread = isMainThread;
    void* args[] = {text, trace, &logType, &mainThread};
    ScriptRuntime::ExceptionObject* exception = nullptr;
    ScriptRuntime::Invoke(call, nullptr, args, &exception);
    if (exception != nullptr)
        DebugLogMessage(ScriptRuntime::DescribeException(exception).c_str(), 0, "", 0, kLogModeException);
}
} // namespace

namespace EngineBinding
{
bool Application_get_isPlaying() { return true; }
bool Application_get_isEditor() { return false; }
int32_t Application_get_systemLanguage() { return ApplicationGetSystemLanguage(); }
int32_t Application_get_internetReachability() { return ApplicationGetInternetReachability(); }
int32_t Application_get_platform() { return kPlatform; }
ScriptRuntime::String* Application_get_vororVersion() { return ScriptRuntime::NewString("5.6.3p4"); }

ScriptRuntime::String* Application_get_identifier()
{
    const core::string identifier = Application::GetIdentifier();
    return ScriptRuntime::NewStringWithLength(identifier.c_str(), identifier.size());
}

ScriptRuntime::String* Application_get_version()
{
    const core::string version = Application::GetVersion();
    return ScriptRuntime::NewStringWithLength(version.c_str(), version.size());
}

ScriptRuntime::String* Application_get_productName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const core::string name = settings ? settings->productName : core::string();
    return ScriptRuntime::NewStringWithLength(name.c_str(), name.size());
}

void Application_Internal_ExternalCall(ScriptRuntime::String* script)
{
    const std::string text = "External Call: " + ScriptRuntime::StringToUtf8(script);
    DebugLogMessage(text.c_str(), 0, "", 0, kLogModeLog);
}

// The result is not reported: a text that cannot be opened opens nothing.
void Application_OpenURL(ScriptRuntime::String* url)
{
    Application::OpenURL(ScriptRuntime::StringToUtf8(url));
}

// The host quits after the frame (the engine loop reads both requests).
void Application_Quit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->RequestQuit();
}

ScriptRuntime::String* Hash128_Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    // The 16 bytes as they lie in memory: each word's least significant byte first.
    const uint32_t words[4] = {d0, d1, d2, d3};
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02hhx", static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4))));
    return ScriptRuntime::NewStringWithLength(text, 32);
}

void Application_SetLogCallbackDefined(bool defined)
{
    if (defined)
    {
        if (!g_ScriptLogListenerRegistered.exchange(true))
            GlobalCallbacks::Get().logMessage.Register(&ForwardLogToScripts);
    }
    else if (g_ScriptLogListenerRegistered.exchange(false))
        GlobalCallbacks::Get().logMessage.Unregister(&ForwardLogToScripts);
}

// The player's folders as scripts see them; a folder the platform lacks is "".
ScriptRuntime::String* Application_get_dataPath()
{
    const core::string path = GetDataFolder();
    return ScriptRuntime::NewStringWithLength(path.c_str(), path.size());
}

ScriptRuntime::String* Application_get_streamingAssetsPath()
{
    const core::string path = GetStreamingAssetsPath();
    return ScriptRuntime::NewStringWithLength(path.c_str(), path.size());
}

// The engine's target, which hands it to the host's display link.
void Application_set_targetFrameRate(int32_t rate)
{
    SetTargetFrameRate(rate);
}

// This host's model has no generation of its own (0): frames run on the main
// thread, paced by the display's 60 Hz.
int32_t iOS_Device_get_generation() { return HostDeviceGeneration(); }

ScriptRuntime::String* Application_get_persistentDataPath()
{
    const core::string path = GetPersistentDataPath();
    return ScriptRuntime::NewStringWithLength(path.c_str(), path.size());
}
} // namespace EngineBinding
