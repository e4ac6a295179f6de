#include "Runtime/Video/Playback/VideoPlayerScriptMethods.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Video/Playback/VideoPlayer.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
const char kVideoPlayerScriptMethodsFile[] = "Runtime/Video/Playback/VideoPlayerScriptMethods";
VideoPlayerScriptMethods* s_Methods = nullptr;

ScriptingMethodPtr Find(const char* name)
{
    return Scripting::GetMethodChecked("VororEngine.dll", "VororEngine.Video", "VideoPlayer", name);
}
} // namespace

VideoPlayerScriptMethods& VideoPlayerScriptMethods::Get()
{
    if (s_Methods != nullptr)
        return *s_Methods;
    Build();
    Scripting::RegisterClassCacheCallbacks(&Build, &Free);
    return *s_Methods;
}

const VideoPlayerScriptMethods* VideoPlayerScriptMethods::Peek()
{
    return s_Methods;
}

void VideoPlayerScriptMethods::Build()
{
    if (s_Methods == nullptr)
        s_Methods = new (kMemScriptManager, 16, kVideoPlayerScriptMethodsFile, __LINE__) VideoPlayerScriptMethods();
    *s_Methods = VideoPlayerScriptMethods();
    s_Methods->errorReceived = Find("InvokeErrorReceivedCallback_Internal");
    s_Methods->frameDropped = Find("InvokeFrameDroppedCallback_Internal");
    s_Methods->frameReady = Find("InvokeFrameReadyCallback_Internal");
    s_Methods->loopPointReached = Find("InvokeLoopPointReachedCallback_Internal");
    s_Methods->prepareCompleted = Find("InvokePrepareCompletedCallback_Internal");
    s_Methods->seekCompleted = Find("InvokeSeekCompletedCallback_Internal");
    s_Methods->started = Find("InvokeStartedCallback_Internal");
}

void VideoPlayerScriptMethods::Free()
{
    if (s_Methods == nullptr)
        return;
    DeleteWithLabel(s_Methods, kMemScriptManager);
    s_Methods = nullptr;
}

// ---- The player's raisers ----

namespace
{
template<class AddArgument>
void RaiseVideoCallback(VideoPlayer& player, ScriptingMethodPtr VideoPlayerScriptMethods::*entry, AddArgument addArgument)
{
    ScriptingMethodPtr method = VideoPlayerScriptMethods::Get().*entry;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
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
    static ScriptingMethodPtr VideoPlayerScriptMethods::* const kEntries[] = { &VideoPlayerScriptMethods::loopPointReached,
        &VideoPlayerScriptMethods::prepareCompleted, &VideoPlayerScriptMethods::seekCompleted, &VideoPlayerScriptMethods::started };
    if (event >= 0 && event < 4)
        RaiseVideoCallback(player, kEntries[event], [](ScriptingInvocation&) {});
}
