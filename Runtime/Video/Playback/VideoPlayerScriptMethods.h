#pragma once

// The seven static methods of the script class VideoPlayer that turn the
// player's events into script events: looked up together on first use, and
// freed and rebuilt with the engine's other cached script classes.

#include "Runtime/Scripting/ScriptingTypes.h"

struct VideoPlayerScriptMethods
{
    ScriptingMethodPtr errorReceived = nullptr;
    ScriptingMethodPtr frameDropped = nullptr; // looked up only: no event raises it
    ScriptingMethodPtr frameReady = nullptr;
    ScriptingMethodPtr loopPointReached = nullptr;
    ScriptingMethodPtr prepareCompleted = nullptr;
    ScriptingMethodPtr seekCompleted = nullptr;
    ScriptingMethodPtr started = nullptr;

    static const VideoPlayerScriptMethods& Get();
    // The table while it exists, else null (it is built on first use only).
    static const VideoPlayerScriptMethods* Peek();
};
