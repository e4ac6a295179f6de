/*
 * Looks up by name the script classes and methods the physics module uses, with Fill setting all
 * fields of the struct in one go and ModuleScriptingClasses holding the result; the two looked up
 * by FindClass are optional, so users must allow for null.
 */
#include "Runtime/Dynamics/PhysicsScriptingClasses.h"

#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
void Fill(PhysicsScriptingClasses& c)
{
    const char* dll = "VororEngine.dll";
    const char* ns = "VororEngine";
    c.collision = Scripting::GetClassChecked(dll, ns, "Collision");
    c.contactPoint = Scripting::FindClass(dll, ns, "ContactPoint");
    c.controllerColliderHit = Scripting::GetClassChecked(dll, ns, "ControllerColliderHit");
    c.raycast = Scripting::GetMethodChecked(dll, ns, "Physics", "Raycast");
    c.raycastAll = Scripting::GetMethodChecked(dll, ns, "Physics", "RaycastAll");
    c.raycastHit = Scripting::FindClass(dll, ns, "RaycastHit");
}
} // namespace

const PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    return ModuleScriptingClasses<PhysicsScriptingClasses, &Fill>::Get();
}
