#pragma once

// The seven static methods of the script class VideoPlayer that turn the
// player's events into script events: looked up together on first use, and
// freed and rebuilt with the engine's other cached script classes.

#include "Runtime/Scripting/ScriptingTypes.h"

struct VideoPlayerScriptMethods
{
    ScriptingMethodPtr errorReceived;
    ScriptingMethodPtr frameDropped; // looked up only: no event raises it
    ScriptingMethodPtr frameReady;
    ScriptingMethodPtr loopPointReached;
    ScriptingMethodPtr prepareCompleted;
    ScriptingMethodPtr seekCompleted;
    ScriptingMethodPtr started;

    static VideoPlayerScriptMethods& Get();
    static void Build();
    static void Free();
    // The table while it exists, else null (it is built on first use only).
    static const VideoPlayerScriptMethods* Peek();
};
