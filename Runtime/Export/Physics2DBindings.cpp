// Bindings of the script Physics2D calls that need no 2D query: the trigger
// setting of 2D queries and the look-ups of 2D bodies and colliders by ID.
#include "EngineBindings.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
ScriptRuntime::Object* ScriptObjectForInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* o = PPtr<Object>(instanceID).Resolve();
    return o ? Scripting::GetOrCreateScriptObject(o).Get() : nullptr;
}
} // namespace

namespace EngineBinding
{
bool Physics2D_get_queriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings, the settings' own default: queries hit triggers.
    return settings ? settings->m_QueriesHitTriggers : true;
}

ScriptRuntime::Object* Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID) { return ScriptObjectForInstanceID(instanceID); }
ScriptRuntime::Object* Physics2D_GetColliderFromInstanceID(int32_t instanceID) { return ScriptObjectForInstanceID(instanceID); }
} // namespace EngineBinding
