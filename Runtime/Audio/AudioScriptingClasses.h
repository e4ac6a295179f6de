#pragma once

// The script methods and classes the audio module calls or hands out: the
// clips' PCM call-backs, the configuration notification and the web-camera
// device class. Built on first use and again with every load of the script
// assemblies.

#include "Runtime/Scripting/ScriptingTypes.h"

struct AudioScriptingClasses
{
    ScriptingMethodPtr invokePCMReaderCallback_Internal = nullptr;
    ScriptingMethodPtr invokePCMSetPositionCallback_Internal = nullptr;
    ScriptingMethodPtr invokeOnAudioConfigurationChanged = nullptr;
    ScriptingClassPtr webCamDevice = nullptr;
};

const AudioScriptingClasses& GetAudioScriptingClasses();
