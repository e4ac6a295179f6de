#pragma once

#include <cstddef>
#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"

class BaseRenderer;
class Camera;
struct Matrix4x4f;

// The engine-wide callback lists, in fixed positions. The Parts that register
// into a list and invoke it fix what it stands for; lists whose arguments no
// module has fixed yet take none.
// Positions of the plain lists that have a fixed meaning; every caller names
// a list by one of these.
enum GlobalCallbackList
{
    kDidLoadSingleSceneList = 0,
    kDidUnloadScenesList = 3,
    kCollectUnusedAssetRootsList = 7,
    kAfterSceneLoadPlayerStepList = 9,
    kAfterEngineInitNoGraphicsList = 11,
    kInitializedEngineGraphicsList = 13,
    kAfterEngineInitGraphicsList = 14,
    kWillCleanupAllObjectsList = 16,
    kWillDeleteRemainingObjectsList = 17,
    kPlayerPauseChangedList = 26,
    kLowMemoryList = 28,
    kPlayerQuitList = 29,
    kPlayerSuspendList = 30,
    kPlayerResumeList = 31,
    kBeforeLoadFirstSceneList = 35,
    kBeforeGfxDeviceCreationList = 39,
    kAfterGraphicsCapsList = 40,
};

struct GlobalCallbacks
{
    typedef CallbackArray<> List;
    typedef CallbackArray<const CoreString& /*message*/, const CoreString& /*strippedStackTrace*/, LogType, bool /*isMainThread*/> LogMessageList;
    enum { kFirstRendererList = 39, kRendererListCount = 10, kLogMessageListIndex = 49, kListCount = 55 };

    List lists0To38[kFirstRendererList];
    List rendererLists[kRendererListCount];
    LogMessageList logMessage;
    List lists50To53[kListCount - kLogMessageListIndex - 2];
    // Native plug-ins hear of the graphics device here (event type).
    CallbackArray<int> graphicsDeviceEvent;
    // A camera about to render on request, outside the frame's camera lists.
    CallbackArray<Camera&> cameraRenderOnRequest;
    // Per renderer type: the renderers of that type a camera's cull found
    // visible, with the camera and its world-to-camera matrix (geometry built
    // per camera hangs off this).
    typedef CallbackArray<BaseRenderer* const*, size_t, Camera*, const Matrix4x4f&> VisibleRendererList;
    VisibleRendererList visibleRenderers[kRendererListCount];
    // The analytics session: state (0 stopped, 1 started, 2 paused, 3
    // resumed), session id and the session's elapsed milliseconds.
    CallbackArray<int32_t, uint64_t, int64_t> sessionStateChanged;

    // The plain list at a fixed position (the log-message list has its own type).
    List& operator[](GlobalCallbackList position);

    static GlobalCallbacks& Get();
};
