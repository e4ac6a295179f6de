/*
 * Resolves the script class's static callback methods by name and calls them for a given player.
 * The public raisers differ only in the table entry they name and the extra argument they add. One
 * shared template does the rest: it reads the method from the table, puts the player's script
 * object first, lets the raiser append its argument, then invokes.
 */
#include "Runtime/Video/Playback/VideoPlayerScriptMethods.h"

#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Video/Playback/VideoPlayer.h"

namespace
{
ScriptingMethodPtr Find(const char* name)
{
    return Scripting::GetMethodChecked("VororEngine.dll", "VororEngine.Video", "VideoPlayer", name);
}

void Fill(VideoPlayerScriptMethods& m)
{
    m.errorReceived = Find("InvokeErrorReceivedCallback_Internal");
    m.frameDropped = Find("InvokeFrameDroppedCallback_Internal");
    m.frameReady = Find("InvokeFrameReadyCallback_Internal");
    m.loopPointReached = Find("InvokeLoopPointReachedCallback_Internal");
    m.prepareCompleted = Find("InvokePrepareCompletedCallback_Internal");
    m.seekCompleted = Find("InvokeSeekCompletedCallback_Internal");
    m.started = Find("InvokeStartedCallback_Internal");
}

using VideoScriptMethodsTable = ModuleScriptingClasses<VideoPlayerScriptMethods, &Fill>;
} // namespace

const VideoPlayerScriptMethods& VideoPlayerScriptMethods::Get() { return VideoScriptMethodsTable::Get(); }

const VideoPlayerScriptMethods* VideoPlayerScriptMethods::Peek() { return VideoScriptMethodsTable::Peek(); }

// ---- The player's raisers ----

namespace
{
// The entry is a member pointer, so the method is read from the table on every call and a rebuilt
// table is picked up. An entry that is null drops the event silently.
template<class AddArgument>
void RaiseVideoCallback(VideoPlayer& player, ScriptingMethodPtr VideoPlayerScriptMethods::*entry, AddArgument addArgument)
{
    ScriptingMethodPtr method = VideoPlayerScriptMethods::Get().*entry;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // Arguments are positional: the player goes in before addArgument appends the message or frame
    // number.
    invocation.AddObject(Scripting::GetOrCreateScriptObject(&player));
    addArgument(invocation);
    invocation.objectInstanceIDContextForException = player.GetInstanceID();
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
} // namespace

void RaiseVideoPlayerError(VideoPlayer& player, const char* message)
{
    RaiseVideoCallback(player, &VideoPlayerScriptMethods::errorReceived, [&](ScriptingInvocation& call) { call.AddString(message); });
}

void RaiseVideoPlayerFrameReady(VideoPlayer& player, int64_t frame)
{
    RaiseVideoCallback(player, &VideoPlayerScriptMethods::frameReady, [&](ScriptingInvocation& call) { call.AddInt64(frame); });
}

void RaiseVideoPlayerEvent(VideoPlayer& player, int32_t event)
{
    // The order must match VideoPlayerEvent, whose values index this array:
    // kVideoPlayerSeekCompleted is 2 and picks seekCompleted. A new event needs its entry here and
    // a higher bound below; values outside 0 to 3 raise nothing.
    static ScriptingMethodPtr VideoPlayerScriptMethods::* const kEntries[] = { &VideoPlayerScriptMethods::loopPointReached,
        &VideoPlayerScriptMethods::prepareCompleted, &VideoPlayerScriptMethods::seekCompleted, &VideoPlayerScriptMethods::started };
    if (event >= 0 && event < 4)
        RaiseVideoCallback(player, kEntries[event], [](ScriptingInvocation&) {});
}
