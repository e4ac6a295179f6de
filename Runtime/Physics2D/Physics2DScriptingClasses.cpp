#include "Runtime/Physics2D/Physics2DScriptingClasses.h"

#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
void FillPhysics2DScriptingClasses(Physics2DScriptingClasses& c)
{
    const char* dll = "VororEngine.dll";
    const char* ns = "VororEngine";
    c.collision2D = Scripting::GetClassChecked(dll, ns, "Collision2D");
    c.contactPoint2D = Scripting::FindClass(dll, ns, "ContactPoint2D");
    c.raycast = Scripting::GetMethodChecked(dll, ns, "Physics2D", "Raycast");
    c.getRayIntersectionAll = Scripting::GetMethodChecked(dll, ns, "Physics2D", "GetRayIntersectionAll");
    c.raycastHit2D = Scripting::FindClass(dll, ns, "RaycastHit2D");
}
} // namespace

const Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    return ModuleScriptingClasses<Physics2DScriptingClasses, &FillPhysics2DScriptingClasses>::Get();
}
