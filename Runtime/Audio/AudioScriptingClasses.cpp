#include "Runtime/Audio/AudioScriptingClasses.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
AudioScriptingClasses* s_Classes = nullptr;

void BuildAudioScriptingClasses()
{
    if (s_Classes != nullptr)
        return;
    AudioScriptingClasses* classes = new (kMemScriptManager, 16, "Runtime/Audio/AudioScriptingClasses", __LINE__) AudioScriptingClasses();
    classes->invokePCMReaderCallback_Internal =
        Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    classes->invokePCMSetPositionCallback_Internal =
        Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    classes->invokeOnAudioConfigurationChanged =
        Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    classes->webCamDevice = Scripting::FindClass("VororEngine.dll", "VororEngine", "WebCamDevice");
    s_Classes = classes;
}

void ReleaseAudioScriptingClasses()
{
    if (s_Classes == nullptr)
        return;
    s_Classes->~AudioScriptingClasses();
    FreeMemory(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}
} // namespace

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        BuildAudioScriptingClasses();
        Scripting::RegisterClassCacheCallbacks(&BuildAudioScriptingClasses, &ReleaseAudioScriptingClasses);
    }
    return *s_Classes;
}
