/*
 * Looks up by name, in VororEngine.dll, the script methods and the class the audio module uses,
 * and hands them out through one accessor. Fill writes the whole struct, and
 * ModuleScriptingClasses decides when that happens.
 */
#include "Runtime/Audio/AudioScriptingClasses.h"

#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
void Fill(AudioScriptingClasses& c)
{
    c.invokePCMReaderCallback_Internal =
        Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AudioClip", "InvokePCMReaderCallback_Internal");
    c.invokePCMSetPositionCallback_Internal =
        Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal");
    c.invokeOnAudioConfigurationChanged =
        Scripting::GetMethodChecked("VororEngine.dll", "VororEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged");
    c.webCamDevice = Scripting::FindClass("VororEngine.dll", "VororEngine", "WebCamDevice");
}
} // namespace

const AudioScriptingClasses& GetAudioScriptingClasses()
{
    // Fill goes in as a template argument, so a new field needs just a lookup there.
    return ModuleScriptingClasses<AudioScriptingClasses, &Fill>::Get();
}
