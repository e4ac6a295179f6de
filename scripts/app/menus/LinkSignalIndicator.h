// LinkSignalIndicator: the online link's quality in online play, one sprite
// per signal level, half transparent once the level is more than five
// seconds old.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"

namespace VororEngine::UI { struct Image; }

namespace Kavrim
{
struct PopupHost;

inline constexpr int64_t kSignalStaleMillis = 5000;
inline constexpr float kDimmedAlpha = 0.5f;

struct LinkSignalIndicator : VororEngine::ScriptBehaviour
{
    VororEngine::GameObject* iconRoot;
    VororEngine::UI::Image* icon;
    ScriptRuntime::ListObject* levelSprites; // List<Sprite>, by level 0 to 3
    PopupHost* popupHost;
    VororEngine::Coroutine* monitor;
    int64_t lastRefreshMs;

    // The indicator shown in online play; each graded heartbeat echo refreshes it.
    static LinkSignalIndicator* s_Shown;
    static void RefreshShown();

    void Awake();
    void OnEnable();
    void Refresh();
    void ShowLevel(int32_t level, bool dimmed);
    void OnDisable();
    // One pass of the monitor: the level dimmed once it is stale.
    void CheckStale();
    // The online client's link level; 0 without a client.
    static int32_t CurrentLevel();
};

void DefineLinkSignalIndicator(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
