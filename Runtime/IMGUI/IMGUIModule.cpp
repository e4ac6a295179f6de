/*
 * Joins the GUI dispatcher to the script layer and to the player loop. Starting the module fills
 * the table of script hooks and then publishes one interface object; cleanup withdraws them again,
 * and the loop callbacks do GUI work only in between. A behaviour's OnGUI runs between begin and
 * end steps on its display's state and clip stack. Exceptions from OnGUI and from window functions
 * are offered to the script layer first and logged only when it doesn't deal with them.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/IMGUI/GUIScriptHooks.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIInterface.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// Handle 0 stands for "no object" and gives a null reference without a lookup, so a window with no
// skin or style can pass its fields straight through.
ScriptingObjectPtr HandleTarget(uint32_t handle)
{
    return handle != 0 ? ScriptingObjectPtr(ScriptRuntime::GetGCHandleTarget(handle)) : ScriptingObjectPtr();
}

// Hands an OnGUI or window exception to the script layer; true when it dealt with it.
bool EndGUIFromException(ScriptingExceptionPtr exception)
{
    ScriptingMethodPtr end = GetCoreScriptingClasses().endGUIFromException;
    // With no script method to ask, the exception counts as not dealt with, and the caller logs
    // it.
    if (end == nullptr)
        return false;
    ScriptingInvocation invocation(end);
    invocation.AddObject(ScriptingObjectPtr(exception));
    invocation.logException = false;
    ScriptingExceptionPtr inner = nullptr;
    // An exception thrown by the handler itself lands in inner and turns even a true result into
    // false. The callers then log the first exception, not this one.
    return invocation.InvokeBoolean(&inner) && inner == nullptr;
}

void MakeMasterEventCurrent(int display)
{
    if (ScriptingMethodPtr method = GetCoreScriptingClasses().makeMasterEventCurrent)
    {
        ScriptingInvocation invocation(method);
        invocation.AddInt(display);
        invocation.Invoke();
    }
}

void SetMouseMoved()
{
    if (ScriptingMethodPtr method = GetCoreScriptingClasses().setMouseMoved)
        ScriptingInvocation(method).Invoke();
}

void CallWindowFunction(GUIWindowRecord& window, GUIDisplayState&)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().callWindowDelegate;
    // Without a function handle there is nothing to call, so the window is passed over silently.
    if (method == nullptr || window.function == 0)
        return;
    // The arguments are positional: their order and types have to match the script method. Only
    // the size of the rect goes along, not its position.
    ScriptingInvocation invocation(method);
    invocation.AddObject(HandleTarget(window.function));
    invocation.AddInt(window.id);
    invocation.AddInt(window.instanceID);
    invocation.AddObject(HandleTarget(window.skin));
    invocation.AddInt(window.forceRect);
    invocation.AddFloat(window.rect.width);
    invocation.AddFloat(window.rect.height);
    invocation.AddObject(HandleTarget(window.styleHandle));
    // Logging is off for the call because the exception is taken here and may turn out to be one
    // the script layer deals with.
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr && !EndGUIFromException(exception))
        Scripting::LogException(exception, window.instanceID);
}

float RealtimeSinceStartup()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.f;
}

class IMGUIModule final : public IIMGUI
{
public:
    bool DoBehaviourGUI(int display, GUIControlIDList& list, int layout, int skinMode, ScriptingObjectPtr target, ScriptingMethodPtr method,
        int instanceID) override
    {
        GUIDisplayState& state = GetGUIDisplayState(display);
        // Tested before anything is begun, so this return leaves the clip stack and the OnGUI
        // state untouched and needs no matching end.
        if (state.ControlState().suspended || target.Get() == nullptr || method == nullptr)
            return false;
        const CoreScriptingClasses& core = GetCoreScriptingClasses();
        // The clip stack opens first and closes last around the OnGUI state; the normal path below
        // ends the two in reverse order.
        state.ClipStack().BeginEvent(state.Event());
        state.BeginOnGUI(list);
        if (core.beginGUI != nullptr)
        {
            ScriptingInvocation begin(core.beginGUI);
            begin.AddInt(skinMode);
            begin.AddInt(instanceID);
            begin.AddInt(layout);
            begin.objectInstanceIDContextForException = instanceID;
            begin.Invoke();
        }
        ScriptingInvocation call(target, method);
        call.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        call.Invoke(&exception);
        if (exception != nullptr)
        {
            // The script end step is skipped on this path. OnGUI may have stopped between a clip
            // push and its pop, so the stack is cleared rather than ended as if balanced. Logging
            // waits until the native state is closed.
            const bool handled = EndGUIFromException(exception);
            state.ClipStack().Clear();
            state.EndOnGUI();
            if (!handled)
                Scripting::LogException(exception, instanceID);
            return false;
        }
        if (core.endGUI != nullptr)
        {
            ScriptingInvocation end(core.endGUI);
            end.AddInt(layout);
            end.objectInstanceIDContextForException = instanceID;
            end.Invoke();
        }
        state.EndOnGUI();
        state.ClipStack().EndEvent(state.Event());
        // Read after the end steps, so an event used anywhere in the script calls above counts.
        // The exception path returns false even when the event was used before the throw.
        return state.Event().type == kGUIUsed;
    }

    void RegisterBehaviour(IGUIBehaviour* behaviour) override { GetGUIDispatcher().Register(behaviour); }
    void UnregisterBehaviour(IGUIBehaviour* behaviour) override { GetGUIDispatcher().Unregister(behaviour); }
    ScriptingClassPtr GetGUIStyleClass() override { return GetCoreScriptingClasses().guiStyle; }

    int GetDisplayMask(ScriptingClassPtr klass) override
    {
        ScriptingMethodPtr method = GetCoreScriptingClasses().getGUITargetAttrValue;
        if (method == nullptr || klass == nullptr)
            return 1;
        ScriptingInvocation invocation(method);
        invocation.AddObject(ScriptingObjectPtr(ScriptRuntime::SystemTypeFromClass(klass)));
        invocation.AddString("OnGUI");
        invocation.logException = false;
        ScriptingExceptionPtr exception = nullptr;
        const int mask = invocation.InvokeInt(&exception);
        // An exception or -1 gives the default mask 1; other values pass unchanged, so 4 stays 4
        // and 0 stays 0.
        return exception != nullptr || mask == -1 ? 1 : mask;
    }
};

// Owned here and non-null only between initialization and cleanup; the loop callbacks use it as
// their "module is running" test.
IMGUIModule* g_Module = nullptr;
} // namespace

void InitializeIMGUIModule()
{
    // A second call changes nothing, so the hooks and the interface are set once per start.
    if (g_Module != nullptr)
        return;
    GetGUIDispatcher();
    GUIScriptHooks& hooks = GetGUIScriptHooks();
    hooks.makeMasterEventCurrent = &MakeMasterEventCurrent;
    hooks.setMouseMoved = &SetMouseMoved;
    hooks.callWindowFunction = &CallWindowFunction;
    hooks.releaseHandle = &ScriptRuntime::FreeGCHandle;
    hooks.realtime = &RealtimeSinceStartup;
    g_Module = new IMGUIModule();
    // Published last: whoever finds the interface in the slot also finds the hooks filled in.
    SetIMGUIInterface(g_Module);
}

void CleanupIMGUIModule()
{
    if (g_Module == nullptr)
        return;
    // The slot is emptied first so that no caller reaches the module during the teardown. The
    // hooks are reset only after the dispatcher is destroyed, which keeps releaseHandle and the
    // others available while that happens.
    SetIMGUIInterface(nullptr);
    DestroyGUIDispatcher();
    GetGUIScriptHooks() = GUIScriptHooks();
    delete g_Module;
    g_Module = nullptr;
}

void InstallIMGUIHooks(PlayerLoopCallbacks& loop)
{
    // Both callbacks test the module on each call instead of capturing it, so they may be
    // installed before it starts and stay in place after it ends.
    loop.fields[50] = [] {
        if (g_Module != nullptr)
            GetGUIDispatcher().ProcessInputEvents(GetGUIEventManager());
    };
    loop.guiRepaint = [](int display) {
        // Runs even without the module, and before the repaint, so that whatever the repaint sets
        // is not overwritten by this reset.
        if (InputManager* input = GetInputManagerPtr())
            input->SetTextFieldInput(false);
        if (g_Module != nullptr)
            GetGUIDispatcher().RepaintDisplay(display);
    };
}

// Only hands over the two function addresses; the module itself starts when InitializeIMGUIModule
// is called.
ModuleClassRegistrar gIMGUIModuleRegistrar([] { SetModuleCallbacks(kModuleIMGUI, &InitializeIMGUIModule, &CleanupIMGUIModule); });
