// Bindings that copy engine objects for Instantiate (the source and any parent
// must be live; the copy's script object is returned, null when nothing could
// be copied) and keep objects across scene loads.
#include "EngineBindings.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Export/ObjectArguments.h"
#include "Runtime/GameCode/Cloning/CloneObject.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
using Binding::ScriptObjectOf;
// Every clone call of the script API goes through here first.
void PrepareCloning()
{
    static const bool installed = (SetCloneCopyPreparer(&ScriptBehaviour::PrepareClonedCopy), true);
    (void)installed;
}
} // namespace

namespace EngineBinding
{
ScriptRuntime::Object* Object_Internal_CloneSingle(ScriptRuntime::Object* source)
{
    PrepareCloning();
    return ScriptObjectOf(CloneObject(Binding::EngineObjectOrRaise<Object>(source)));
}

ScriptRuntime::Object* Object_Internal_CloneSingleWithParent(ScriptRuntime::Object* source, ScriptRuntime::Object* parent, bool worldPositionStays)
{
    Object& original = Binding::EngineObjectOrRaise<Object>(source);
    Transform& newParent = Binding::EngineObjectOrRaise<Transform>(parent);
    PrepareCloning();
    return ScriptObjectOf(CloneObject(original, &newParent, worldPositionStays));
}

ScriptRuntime::Object* Object_INTERNAL_CALL_Internal_InstantiateSingle(ScriptRuntime::Object* source, Vector3f* position, Quaternionf* rotation)
{
    Object& original = Binding::EngineObjectOrRaise<Object>(source);
    const Vector3f& at = Binding::ArgumentOrRaise(position);
    const Quaternionf& turn = Binding::ArgumentOrRaise(rotation);
    PrepareCloning();
    return ScriptObjectOf(CloneObject(original, at, turn));
}

ScriptRuntime::Object* Object_INTERNAL_CALL_Internal_InstantiateSingleWithParent(ScriptRuntime::Object* source, ScriptRuntime::Object* parent,
                                                                                 Vector3f* position, Quaternionf* rotation)
{
    Object& original = Binding::EngineObjectOrRaise<Object>(source);
    Transform& newParent = Binding::EngineObjectOrRaise<Transform>(parent);
    const Vector3f& at = Binding::ArgumentOrRaise(position);
    const Quaternionf& turn = Binding::ArgumentOrRaise(rotation);
    PrepareCloning();
    return ScriptObjectOf(CloneObject(original, &newParent, at, turn));
}

void Object_DontDestroyOnLoad(ScriptRuntime::Object* target)
{
    // Null and destroyed objects are ignored rather than raised on.
    if (Object* object = static_cast<Object*>(Binding::CachedPtr(target)))
        GetSceneManager().DontDestroyOnLoad(*object);
}
} // namespace EngineBinding
