// Small service classes: AdVisibilityApplier, which brings the current
// screen's ads in line with the app manager's ad gating; the local-
// notification facade (LocalNotifier with NotificationRequest), inert on this
// host; PlatformPromptBridge, a platform prompt this host does not have;
// InertPluginStub and MarkerBehaviour.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineColor.h"

namespace Kavrim
{
// The scene object whose components fill the applier's empty fields; it is found by this exact
// name.
inline constexpr const char* kMainSceneObjectName = "Main";
// Compared with the active scene's name, case included; this one selects ad slot 0 and the next
// one slot 1.
inline constexpr const char* kMenuAdSceneName = "Menu";
inline constexpr const char* kGameAdSceneName = "Game";
inline constexpr const char* kNotificationSoundName = "default";
inline constexpr const char* kNotificationResourcePrefix = "notify_";

// Holds references found at construction; ApplyAdState may then be called again whenever the ad
// gating changes.
struct AdVisibilityApplier : ScriptRuntime::Object
{
    // Filled from the AnalyticsTracker component when nothing live is there.
    VororEngine::Component* firstComponent;
    ScriptRuntime::Object* adController;
    // The screen given at construction; it may be null, and then the start-up screen steps are
    // skipped.
    ScriptRuntime::Object* owner;
    // The UIManager's root when the owner is one, otherwise the main object's PopupHost.
    ScriptRuntime::Object* root;

    // Sets nothing, so an applier made this way has no controller until a script assigns one.
    void Constructor() {}
    void ConstructWithOwner(ScriptRuntime::Object* screen);
    void ApplyAdState();
    bool HasPlaceholder();
};

// Plain data, filled in by the send methods or by a script that calls Send itself.
struct NotificationRequest : ScriptRuntime::Object
{
    int32_t id;
    int64_t value;
    ScriptRuntime::String* title;
    ScriptRuntime::String* body;
    ScriptRuntime::String* bodyCopy;
    bool flag1;
    bool flag2;
    bool flag3;
    int32_t number;
    VororEngine::Color colour;
    ScriptRuntime::String* sound;
};

// Stateless: the methods are static and keep nothing between calls.
struct LocalNotifier : ScriptRuntime::Object
{
    static int32_t SendNotification(int64_t value, ScriptRuntime::String* title, ScriptRuntime::String* body, int32_t number, VororEngine::Color colour);
    static int32_t SendNotificationWithSound(int64_t value, ScriptRuntime::String* title, ScriptRuntime::String* body, int32_t number,
                                             VororEngine::Color colour);
    static int32_t Send(NotificationRequest* request);
    static int32_t ToRgbInt(VororEngine::Color colour);
    static ScriptRuntime::String* ResourceName(int32_t kind);
    static void Inert1() {}
    static void Inert2() {}
    static void Inert3() {}
};

// The state is static, so it is shared by the whole app rather than held per instance.
struct PlatformPromptBridge : ScriptRuntime::Object
{
    static ScriptRuntime::DelegateObject* resultCallback; // Action<string>
    static bool requested;

    static bool IsAvailable();
    static void Request(int32_t kind);
    static void RequestOnce();
    static void DeliverResult(ScriptRuntime::String* text);
    static ScriptRuntime::DelegateObject* get_ResultCallback() { return resultCallback; }
    static void set_ResultCallback(ScriptRuntime::DelegateObject* d) { resultCallback = d; }
    void Inert1() {}
    void Inert2() {}
};

// Accepts its calls and does nothing, so callers need no special case.
struct InertPluginStub : ScriptRuntime::Object
{
    void Configure(ScriptRuntime::String*) {}
    void Start() {}
    void Stop() {}
};

void DefineSmallServices(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
