/*
 * Decides which components a game object may gain or lose, carries the change out, and destroys
 * objects and whole hierarchies. AddComponent has FindComponentsToAdd turn one request into an
 * ordered list, requirements ahead of what needs them, before anything is created. Native rules
 * come from tables built at first use, script rules from a hook table that may be null.
 * Destruction first refuses objects caught in an activation pass, then notifies, then deletes.
 * Calls that can run foreign code are followed by a lookup through the saved instance ID, since
 * the component may be gone by then. Load repair, creation and hierarchy queries build on these.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include <algorithm>
#include <vector>
#include <cstdarg>
#include <strings.h>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/BaseClasses/SubsystemStandIns.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/RequiredComponents.h"

namespace
{
    // A starting capacity and not a limit: longer requirement chains or component lists grow out
    // of the stack storage.
    const size_t kComponentListInline = 8;
    // Bit mask of operations currently forbidden. Here RefuseImmediateDestruction tests its
    // kDisableImmediateDestruction bit.
    uint32_t s_ExecutionRestrictions = 0;
    // Null means no scripting runtime is attached, and then script rules are skipped. Single
    // entries may be null as well, so the table and the entry are both tested, unless a caller has
    // already tested the table.
    const ScriptingRuleHooks* s_ScriptHooks = nullptr;

    // A null context is logged with instance ID 0, so the message is tied to no object.
    void LogUtilityError(const core::string& text, const Object* context)
    {
        DebugLogMessage(text.c_str(), 0, "", 0, kLogModeError, context ? context->GetInstanceID() : 0);
    }

    // Callers that don't want the text pass null and rely on the return value. The text replaces
    // what was there, which is why AddComponent gives each entry a string of its own.
    void SetError(core::string* error, const core::string& text)
    {
        if (error)
            *error = text;
    }

    // ---------------------------------------------------------------- rule tables

    // Rows indexed by runtime type index: asked on every component add.
    typedef std::vector<std::vector<const TypeRecord*>> RuleTable;
    // The row at a type's runtime index holds the rules for that type, including those inherited
    // from its base classes, so one lookup answers without walking the class chain.
    struct RuleTables
    {
        bool built = false;
        RuleTable requirements;
        RuleTable conflicts;
        std::vector<const TypeRecord*> multipleAllowed;
    };
    // Constant-initialized, so no guard on the add path.
    constinit RuleTables s_Tables;
    RuleTables& Tables()
    {
        return s_Tables;
    }

    // Writes the rule for the declaring class and all its descendants, which hold consecutive
    // runtime indices starting at the class itself. With index 10 and descendantCount 3 the rows
    // 10, 11 and 12 get the entry.
    void InsertForRange(RuleTable& table, const TypeRecord* declaring, const TypeRecord* entry)
    {
        if (!declaring->IsRegistered() || !entry->IsRegistered())
            return;
        const uint32_t end = declaring->runtimeTypeIndex + declaring->descendantCount;
        // Grows only: a rule for a low range must not cut off rows already filled for higher
        // indices.
        if (table.size() < end)
            table.resize(end);
        for (uint32_t t = declaring->runtimeTypeIndex; t < end; ++t)
        {
            std::vector<const TypeRecord*>& set = table[t];
            // Each row stays sorted by runtime index and free of duplicates, so a requirement
            // declared by both a base and a derived class is stored once.
            auto at = std::lower_bound(set.begin(), set.end(), entry,
                [](const TypeRecord* a, const TypeRecord* b) { return a->runtimeTypeIndex < b->runtimeTypeIndex; });
            if (at == set.end() || *at != entry)
                set.insert(at, entry);
        }
    }

    // The table reaches only as far as the highest range inserted, so a type beyond its end has no
    // rules. Such a type, and null, get a shared empty row, and callers can iterate without a
    // test.
    const std::vector<const TypeRecord*>& Lookup(const RuleTable& table, const TypeRecord* type)
    {
        static const std::vector<const TypeRecord*> none;
        if (type == nullptr || type->runtimeTypeIndex >= table.size())
            return none;
        return table[type->runtimeTypeIndex];
    }

    // A pending class derived from `range` counts too, so a requirement for a base class is met by
    // a subclass already accepted into the same request.
    bool PendingInRange(const ComponentAddList& pending, const TypeRecord* range)
    {
        for (const ComponentAddEntry& e : pending)
            if (e.type->IsDerivedFrom(range))
                return true;
        return false;
    }

    // Falls back to an empty string and not null, because the result goes straight into a %s of an
    // error text.
    const char* ScriptName(void* script)
    {
        return s_ScriptHooks && s_ScriptHooks->getScriptName ? s_ScriptHooks->getScriptName(script) : "";
    }

    const char* ScriptClassName(void* scriptClass)
    {
        return s_ScriptHooks && s_ScriptHooks->getClassName && scriptClass ? s_ScriptHooks->getClassName(scriptClass) : "";
    }

    // The hook table is used without a test here, so callers must have checked it.
    // FindComponentsToAdd does so before it enters the script rules. Equality is tried first,
    // which still works when the isSubclassOf hook is null.
    bool ScriptClassIsOrDerives(void* scriptClass, void* base)
    {
        return scriptClass && base && (scriptClass == base || (s_ScriptHooks->isSubclassOf && s_ScriptHooks->isSubclassOf(scriptClass, base)));
    }

    // A component's script class, or for a native component the script class
    // the runtime registers for its native class.
    void* ScriptClassOf(const TypeRecord* type, void* scriptClass)
    {
        // Needs the hook table to be set. Without the mapping hook a native component yields null,
        // which ScriptClassIsOrDerives treats as no match.
        if (scriptClass || !s_ScriptHooks->getScriptClassForNativeType)
            return scriptClass;
        return s_ScriptHooks->getScriptClassForNativeType(type);
    }

    void* ComponentScriptClass(Voror::Component* component)
    {
        return s_ScriptHooks && s_ScriptHooks->getComponentScriptClass ? s_ScriptHooks->getComponentScriptClass(component) : nullptr;
    }

    // The engine's own script classes live in this namespace and below.
    bool IsEngineNamespace(const char* ns)
    {
        // A null namespace, as passed when the namespace hook is absent, counts as not belonging
        // to the engine.
        if (ns == nullptr)
            return false;
        const size_t length = strlen("VororEngine");
        // The prefix is compared without regard to case and must end at the string's end or at a
        // dot: "VororEngine.UI" is accepted, "VororEngineExtras" is not. Reading ns[length] stays
        // within the string because the prefix has matched by then.
        return strncasecmp(ns, "VororEngine", length) == 0 && (ns[length] == 0 || ns[length] == '.');
    }

    // True means refused. An abstract class cannot be instantiated and the choice of subclass is
    // left to the user, so the text lists the candidates: for derived classes A and B it names 'A'
    // or 'B'.
    bool RefuseAbstractRequirement(const GameObject& go, const TypeRecord* required, core::string* error)
    {
        if (!required->isAbstract)
            return false;
        dynamic_array<const TypeRecord*> concrete(kMemTempAlloc);
        TypeRegistry::FindAllDerivedClasses(required, concrete, true);
        core::string names;
        for (size_t i = 0; i < concrete.size(); ++i)
        {
            if (i > 0)
                names += " or ";
            names += "'";
            names += concrete[i]->className;
            names += "'";
        }
        SetError(error, FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.", names.c_str(),
                            go.GetName()));
        return true;
    }
}

// The pointer is kept, not the contents, so the table must outlive its use. Null switches the
// script rules off again.
void SetScriptingRuleHooks(const ScriptingRuleHooks* hooks)
{
    s_ScriptHooks = hooks;
}

const ScriptingRuleHooks* GetScriptingRuleHooks()
{
    return s_ScriptHooks;
}

// Replaces the whole mask and returns the former one, so that a caller can put it back afterwards.
// A nested caller that wants to keep the outer restrictions has to pass their bits in again.
uint32_t SetExecutionRestrictions(uint32_t restrictions)
{
    uint32_t old = s_ExecutionRestrictions;
    s_ExecutionRestrictions = restrictions;
    return old;
}

uint32_t GetExecutionRestrictions()
{
    return s_ExecutionRestrictions;
}

// Runs once and returns early after that. Classes must be registered before the first query, since
// a rule naming an unregistered class is dropped and stays dropped until ReleaseTables forces a
// rebuild.
void ComponentRequirement::BuildTables()
{
    RuleTables& t = Tables();
    if (t.built)
        return;
    t.requirements.clear();
    t.conflicts.clear();
    t.multipleAllowed.clear();
    // The requirement rows are the engine's one table of them; rows naming a
    // class this player does not register are skipped.
    const RequiredComponentTable& requirements = GetRequiredComponentTable();
    for (int i = 0; i < requirements.count; ++i)
        InsertForRange(t.requirements, requirements.rows[i].requiring, requirements.rows[i].required);
    // Every pair is listed in both directions because a lookup reads only the row of the class
    // being added. With MeshFilter to SpriteRenderer alone, adding the MeshFilter second would be
    // refused but adding the SpriteRenderer second would not.
    const std::pair<const TypeRecord*, const TypeRecord*> conflicts[] = {
        { TypeOf<MeshFilter>(), TypeOf<SpriteRenderer>() },
        { TypeOf<MeshRenderer>(), TypeOf<SpriteRenderer>() },
        { TypeOf<SpriteRenderer>(), TypeOf<MeshFilter>() },
        { TypeOf<SpriteRenderer>(), TypeOf<MeshRenderer>() },
        { TypeOf<Rigidbody>(), TypeOf<Rigidbody2D>() },
        { TypeOf<Rigidbody>(), TypeOf<Collider2D>() },
        { TypeOf<Collider>(), TypeOf<Rigidbody2D>() },
        { TypeOf<Collider>(), TypeOf<Collider2D>() },
        { TypeOf<Rigidbody2D>(), TypeOf<Rigidbody>() },
        { TypeOf<Rigidbody2D>(), TypeOf<Collider>() },
        { TypeOf<Collider2D>(), TypeOf<Rigidbody>() },
        { TypeOf<Collider2D>(), TypeOf<Collider>() },
    };
    for (const auto& c : conflicts)
        InsertForRange(t.conflicts, c.first, c.second);
    for (const TypeRecord* m : { TypeOf<AudioSource>(), TypeOf<VideoPlayer>(), TypeOf<ScriptBehaviour>(), TypeOf<CircleCollider2D>(),
             TypeOf<BoxCollider2D>(), TypeOf<CapsuleCollider2D>() })
        if (m->IsRegistered())
            t.multipleAllowed.push_back(m);
    t.built = true;
}

// The next query builds the tables again. References returned by the two getters point into these
// rows and must not be held across this call.
void ComponentRequirement::ReleaseTables()
{
    RuleTables& t = Tables();
    t.requirements.clear();
    t.conflicts.clear();
    t.multipleAllowed.clear();
    t.built = false;
}

// Gives the direct requirements of the type and its bases, not the requirements of those
// requirements; FindComponentsToAdd follows the chain by recursion.
const std::vector<const TypeRecord*>& ComponentRequirement::GetRequiredComponents(const TypeRecord* type)
{
    BuildTables();
    return Lookup(Tables().requirements, type);
}

const std::vector<const TypeRecord*>& ComponentRequirement::GetConflictingComponents(const TypeRecord* type)
{
    BuildTables();
    return Lookup(Tables().conflicts, type);
}

// Matches the exact type, unlike the range-based rules: a class derived from a listed one must be
// listed itself to be allowed more than once.
bool ComponentRequirement::IsMultipleAllowed(const TypeRecord* type)
{
    BuildTables();
    const std::vector<const TypeRecord*>& m = Tables().multipleAllowed;
    return std::find(m.begin(), m.end(), type) != m.end();
}

// Works on the type indices stored in the list, so a component derived from a conflicting class is
// found too. The first match in list order is returned, for the error text.
Voror::Component* FindConflictingComponent(const GameObject& go, const TypeRecord* type)
{
    const std::vector<const TypeRecord*>& conflicts = ComponentRequirement::GetConflictingComponents(type);
    if (conflicts.empty())
        return nullptr;
    for (int i = 0; i < go.GetComponentCount(); ++i)
        for (const TypeRecord* c : conflicts)
            if (TypeRecord::IsIndexDerivedFrom(uint32_t(go.GetComponentTypeIndexAtIndex(i)), c))
                return go.GetComponentPtrAtIndex(i);
    return nullptr;
}

// Being allowed several times lifts only the duplicate test; a conflicting component still refuses
// the type.
bool CanAddComponent(const GameObject& go, const TypeRecord* type)
{
    if (type == nullptr)
        return false;
    if (go.FindComponentOfType(type) != nullptr && !ComponentRequirement::IsMultipleAllowed(type))
        return false;
    return FindConflictingComponent(go, type) == nullptr;
}

// A script class whose chain allows one instance only refuses a second one.
static bool CheckScriptSingleInstance(GameObject& go, void* scriptClass, const char* scriptName, core::string* error)
{
    // This is the class in the script's chain that sets the limit, which may be a base class. Null
    // means nothing in the chain limits the count.
    void* single = s_ScriptHooks->getParentTypeDisallowingMultiple ? s_ScriptHooks->getParentTypeDisallowingMultiple(scriptClass) : nullptr;
    if (single == nullptr)
        return true;
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        void* existing = ComponentScriptClass(go.GetComponentPtrAtIndex(i));
        if (!ScriptClassIsOrDerives(existing, single))
            continue;
        // When the component found is itself of the limiting class, one name says it all.
        // Otherwise both are named: if B and C derive from a single-instance A, adding C next to B
        // mentions B as the one present and A as the reason.
        if (existing == single)
            SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!", scriptName, go.GetName(),
                                ScriptClassName(existing)));
        else
            SetError(error, FormatString("Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only "
                                         "contain one '%s' component.",
                                scriptName, go.GetName(), ScriptClassName(existing), ScriptClassName(single)));
        return false;
    }
    return true;
}

// The components a script class's attributes require, validated (and added
// to the lists) before the script itself.
static bool AddScriptRequirements(GameObject& go, void* scriptClass, ComponentAddList& addList, ComponentAddList& pendingList, core::string* error)
{
    // Without this hook the script class is treated as having no requirements, which is a success.
    if (s_ScriptHooks->getRequiredComponents == nullptr)
        return true;
    dynamic_array<void*> required(kMemTempAlloc);
    s_ScriptHooks->getRequiredComponents(scriptClass, required);
    for (void* m : required)
    {
        if (m == nullptr)
            continue;
        // A requirement is met by a component already on the object or by one pending in this
        // request. The pending test also ends cycles: if A requires B and B requires A, A is
        // pending when B is examined, so the walk stops and the add list becomes B, A.
        bool present = false;
        for (const ComponentAddEntry& e : pendingList)
            present = present || ScriptClassIsOrDerives(ScriptClassOf(e.type, e.scriptClass), m);
        for (int i = 0; i < go.GetComponentCount() && !present; ++i)
        {
            Voror::Component* c = go.GetComponentPtrAtIndex(i);
            present = c && ScriptClassIsOrDerives(ScriptClassOf(c->GetType(), ComponentScriptClass(c)), m);
        }
        if (present)
            continue;
        const TypeRecord* native = nullptr;
        void* requiredScript = nullptr;
        // Classes in the engine's namespace are looked up as native types by their plain name. A
        // name that belongs to no component class falls through to the script path below.
        if (IsEngineNamespace(s_ScriptHooks->getClassNamespace ? s_ScriptHooks->getClassNamespace(m) : nullptr))
        {
            native = TypeRegistry::FindTypeByName(ScriptClassName(m));
            if (native && !native->IsDerivedFrom(TypeOf<Voror::Component>()))
                native = nullptr;
            // Met by a native component even when its class has no script class registered.
            if (native && (go.FindComponentOfType(native) != nullptr || PendingInRange(pendingList, native)))
                continue;
        }
        if (native == nullptr)
        {
            // A required class for which no script can be found is passed over: it doesn't stop
            // the script that asked for it from being added.
            if (s_ScriptHooks->findScriptForClass == nullptr || s_ScriptHooks->findScriptForClass(m) == nullptr)
                continue;
            native = TypeOf<ScriptBehaviour>();
            requiredScript = m;
        }
        // The abstract test comes first so that the user sees the list of concrete candidates and
        // not the general refusal that FindComponentsToAdd gives for abstract types.
        if (RefuseAbstractRequirement(go, native, error) || !FindComponentsToAdd(go, native, requiredScript, addList, pendingList, error))
            return false;
    }
    return true;
}

// Validates `type` and, by recursion, whatever it requires, creating nothing. `pendingList`
// records types on entry, `addList` on the way out, so requirements precede their dependents.
// After a false return both lists may be partly filled and must be discarded. `type` must not be
// null, as its name is read at once.
bool FindComponentsToAdd(GameObject& go, const TypeRecord* type, void* scriptClass, ComponentAddList& addList, ComponentAddList& pendingList,
    core::string* error)
{
    const char* typeName = type->className;
    if (go.IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!type->IsDerivedFrom(TypeOf<Voror::Component>()))
    {
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", typeName));
        return false;
    }
    if (Voror::Component* existing = FindConflictingComponent(go, type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!", typeName,
                            go.GetName(), existing->GetClassName()));
        return false;
    }
    // Pending types are not on the game object yet, so two members of the same request that
    // exclude each other are caught only here.
    for (const TypeRecord* c : ComponentRequirement::GetConflictingComponents(type))
        if (PendingInRange(pendingList, c))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!", typeName,
                                go.GetName(), c->className));
            return false;
        }
    // The conflicts were ruled out above: only a duplicate is left to refuse.
    if (!CanAddComponent(go, type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
                            typeName, go.GetName()));
        return false;
    }
    // Both conditions must hold: a persistent object that is editable, or a scene object with the
    // flag, still accepts components.
    if (go.IsPersistent() && (go.GetHideFlags() & kNotEditable))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be "
                                     "modified through an AssetPostprocessor.",
                            typeName, go.GetName()));
        return false;
    }
    // Requirements have been through RefuseAbstractRequirement before they recurse, so this text
    // is for an abstract class that was asked for directly.
    if (type->isAbstract)
    {
        SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                            typeName, typeName));
        return false;
    }
    // Entered before the requirements are walked, so that a class required back by one of its own
    // requirements is found as pending and the recursion ends.
    pendingList.push_back(ComponentAddEntry{ type, scriptClass });
    for (const TypeRecord* required : ComponentRequirement::GetRequiredComponents(type))
    {
        if (go.FindComponentOfType(required) != nullptr || PendingInRange(pendingList, required))
            continue;
        if (RefuseAbstractRequirement(go, required, error))
            return false;
        if (!FindComponentsToAdd(go, required, nullptr, addList, pendingList, error))
            return false;
    }
    // Native types are finished here. If X requires Y and Y requires Z, the innermost call appends
    // first and the list reads Z, Y, X, the order in which AddComponent creates them.
    if (type != TypeOf<ScriptBehaviour>())
    {
        addList.push_back(ComponentAddEntry{ type, scriptClass });
        return true;
    }
    // Null when there is no script behind the class; the checks on the script's state are then
    // skipped and the class name is used in later messages.
    void* script = s_ScriptHooks && s_ScriptHooks->findScriptForClass && scriptClass ? s_ScriptHooks->findScriptForClass(scriptClass) : nullptr;
    if (script != nullptr)
    {
        // Zero stands for a usable script and is assumed when the hook is absent. The order of the
        // tests decides which text wins: -3 is reported ahead of the editor check, and that ahead
        // of the remaining values.
        int scriptType = s_ScriptHooks->getScriptType ? s_ScriptHooks->getScriptType(script) : 0;
        bool editor = s_ScriptHooks->isEditorScript && s_ScriptHooks->isEditorScript(script);
        const char* format = nullptr;
        if (scriptType == -3)
            format = "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
        else if (editor)
            format = "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.";
        else if (scriptType == -5)
            format = "Can't add script behaviour %s. The script can't be an interface!";
        else if (scriptType == -4)
            format = "Can't add script behaviour %s. The script class can't be abstract!";
        else if (scriptType == -1)
            format = "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
        else if (scriptType == -6)
            format = "Can't add script behaviour %s. Generic ScriptBehaviours are not supported!";
        else if (scriptType != 0)
            format = "Can't add script behaviour %s. The script needs to derive from ScriptBehaviour!";
        // Every format chosen above holds exactly one %s, filled with the script's name; a new
        // message has to keep to that.
        if (format)
        {
            SetError(error, FormatString(format, ScriptName(script)));
            return false;
        }
    }
    // Runs after the native requirements, so in the add list the components required by the
    // script's attributes follow those required by ScriptBehaviour itself.
    if (scriptClass != nullptr && s_ScriptHooks != nullptr)
    {
        const char* scriptName = script ? ScriptName(script) : ScriptClassName(scriptClass);
        if (!CheckScriptSingleInstance(go, scriptClass, scriptName, error) ||
            !AddScriptRequirements(go, scriptClass, addList, pendingList, error))
            return false;
    }
    // Appended last, which AddComponent relies on to return the component that was asked for. The
    // class travels with the entry so that the new component can be bound to it.
    addList.push_back(ComponentAddEntry{ TypeOf<ScriptBehaviour>(), scriptClass });
    return true;
}

// The new component belongs to no game object yet; attaching it is up to the caller. On failure
// the result is null, and an error text is given only if there is a type to name.
Voror::Component* CreateComponent(const TypeRecord* type, core::string* error)
{
    Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
    Voror::Component* component = dynamic_object_cast<Voror::Component>(object);
    if (component == nullptr)
    {
        // Something that is not a component is not kept either.
        Object::DestroySingle(object);
        if (type)
            SetError(error, FormatString("Failure to create component of type '%s' (0x%08X)", type->className, uint32_t(type->classID)));
        return nullptr;
    }
    component->Reset();
    return component;
}

// Applies no rules except the one against a second plain Transform; AddComponent does the
// validation. Null can mean that nothing was created, but also that script code or a message
// receiver destroyed the component after it had been attached.
Voror::Component* AddComponentInternal(GameObject& go, const TypeRecord* type, void* scriptClass, void* script, core::string* error)
{
    if (type == nullptr)
        return nullptr;
    // Tests the exact type on both sides. A class derived from Transform passes and replaces the
    // existing transform further down.
    if (type == TypeOf<Transform>() && go.QueryComponentExactType(TypeOf<Transform>()) != nullptr)
    {
        SetError(error, FormatString("Can't add a %s component because one is already added.", "Transform"));
        return nullptr;
    }
    Voror::Component* component = CreateComponent(type, error);
    if (component == nullptr)
        return nullptr;
    if (type->IsDerivedFrom(TypeOf<Transform>()))
    {
        Transform* added = static_cast<Transform*>(component);
        // An object holds one transform, so a new one takes the old one's place. It gets
        // ResetAfterReplacement in place of the Reset and ResetWithScripts calls of the other
        // branches, having just taken over the old values.
        if (go.GetTransformPtr() != nullptr)
        {
            go.ReplaceTransform(*added);
            added->ResetAfterReplacement();
        }
        else
        {
            // The transform's place is index 0, the first slot that ReplaceTransform looks at.
            go.InsertComponentFirst(*component);
            component->Reset();
            component->ResetWithScripts();
        }
    }
    else
    {
        go.AppendComponent(*component);
        // Binding comes before the reset, so ResetWithScripts runs on a component that already has
        // its script.
        if ((script || scriptClass) && s_ScriptHooks && s_ScriptHooks->bindScript && type->IsDerivedFrom(TypeOf<ScriptBehaviour>()))
        {
            // Binding runs script code, which may destroy the component.
            const int32_t bound = component->GetInstanceID();
            s_ScriptHooks->bindScript(component, script, scriptClass);
            if (Object::IDToPointer(bound) != component)
                return nullptr;
        }
        component->Reset();
        component->ResetWithScripts();
    }
    // Saved beforehand because a freed component can't be asked for its ID. Comparing the lookup
    // with the pointer tells whether that very object is still registered.
    int32_t id = component->GetInstanceID();
    go.SendMessage(kOnDidAddComponent, MessageData::FromObject<Voror::Component>(component));
    // A receiver may have destroyed the new component.
    if (Object::IDToPointer(id) != component)
        return nullptr;
    // Awake comes after the message and may itself lead to destruction, hence the second lookup
    // before the pointer is returned.
    component->Awake(kAwakeCreated);
    return Object::IDToPointer(id) == component ? component : nullptr;
}

Voror::Component* AddComponentWithScriptClass(GameObject& go, const TypeRecord* type, void* scriptClass, core::string* error)
{
    void* script = scriptClass && s_ScriptHooks && s_ScriptHooks->findScriptForClass ? s_ScriptHooks->findScriptForClass(scriptClass) : nullptr;
    return AddComponentInternal(go, type, scriptClass, script, error);
}

// The whole request is validated before the first component is created, so a refused requirement
// leaves the game object as it was. The result is the last entry, the type asked for; components
// added for its sake are not reported.
Voror::Component* AddComponent(GameObject& go, const TypeRecord* type, void* scriptClass, core::string* error)
{
    if (type == nullptr)
        return nullptr;
    // Requirement chains are short: the lists start on the stack.
    ComponentAddEntry addStorage[kComponentListInline], pendingStorage[kComponentListInline];
    ComponentAddList addList(addStorage, kComponentListInline, kMemTempAlloc);
    ComponentAddList pending(pendingStorage, kComponentListInline, kMemTempAlloc);
    addList.clear();
    pending.clear();
    if (!FindComponentsToAdd(go, type, scriptClass, addList, pending, error) || addList.empty())
        return nullptr;
    Voror::Component* last = nullptr;
    for (const ComponentAddEntry& e : addList)
    {
        // Each entry writes into a fresh string that is then appended, as SetError would otherwise
        // overwrite the text of an earlier entry.
        core::string entryError;
        last = AddComponentWithScriptClass(go, e.type, e.scriptClass, error ? &entryError : nullptr);
        if (error)
            *error += entryError;
    }
    return last;
}

// Skips the rules, the replacement of an existing transform and the kOnDidAddComponent message.
// The component goes to the end of the list, so EnsureSingleTransform, which adds a Transform this
// way, moves it to the front itself.
Voror::Component* AddComponentUnchecked(GameObject& go, const TypeRecord* type)
{
    Voror::Component* component = CreateComponent(type, nullptr);
    if (component == nullptr)
        return nullptr;
    go.AppendComponent(*component);
    component->Reset();
    component->ResetWithScripts();
    component->Awake(kAwakeCreated);
    return component;
}

// A native component class takes precedence over a script class of the same name; script classes
// are searched only when no native component matches.
Voror::Component* AddComponentByClassName(GameObject& go, const char* className, core::string* error)
{
    if (className == nullptr)
        return nullptr;
    // The prefix is 12 characters long including the dot, so "VororEngine.Camera" is looked up as
    // "Camera".
    if (BeginsWith(className, "VororEngine."))
        className += 12;
    const TypeRecord* type = TypeRegistry::FindTypeByName(className);
    if (type && type->IsDerivedFrom(TypeOf<Voror::Component>()))
        return AddComponent(go, type, nullptr, error);
    if (void* scriptClass = s_ScriptHooks && s_ScriptHooks->findScriptClassByName ? s_ScriptHooks->findScriptClassByName(className) : nullptr)
        return AddComponent(go, TypeOf<ScriptBehaviour>(), scriptClass, error);
    // A type found here is a native class outside the Component family; otherwise neither registry
    // knew the name.
    if (type)
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", className));
    else
        SetError(error, FormatString("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

// Reads names until a null pointer, so callers must end their list with one. A name that fails is
// logged against the game object and the remaining names are still tried.
static void AddComponentsByClassNameV(GameObject& go, const char* firstName, va_list names)
{
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        core::string error;
        if (AddComponentByClassName(go, name, &error) == nullptr && !error.empty())
            LogUtilityError(error, &go);
    }
}

void AddComponentsByClassName(GameObject& go, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsByClassNameV(go, firstName, names);
    va_end(names);
}

// ---------------------------------------------------------------- removal and destruction

bool CanRemoveComponent(Voror::Component& component, core::string* error)
{
    // A component that is on no list is refused without an error text, so a caller can get false
    // with an empty message.
    GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || go->GetComponentIndex(&component) == -1)
        return false;
    // Matches the plain Transform only. Derived transforms get past this test and are stopped by
    // the later check in DestroyObjectChecked.
    if (component.GetTypeRecord() == TypeOf<Transform>())
    {
        SetError(error, FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' "
                                     "on the game object instead. Destroying the transform component is not allowed.",
                            go->GetName()));
        return false;
    }
    uint32_t exact = component.GetRuntimeTypeIndex();
    void* scriptClass = s_ScriptHooks && s_ScriptHooks->getComponentScriptClass ? s_ScriptHooks->getComponentScriptClass(&component) : nullptr;
    core::string dependents;
    // The component itself is counted, so 2 means another of its class stays behind to serve the
    // dependents. With one AudioSource and a dependent the removal is refused; with two it is
    // allowed.
    int sameClass = 0;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Voror::Component* other = go->GetComponentPtrAtIndex(i);
        if (other == nullptr)
            continue;
        for (const TypeRecord* r : ComponentRequirement::GetRequiredComponents(other->GetType()))
            if (r->runtimeTypeIndex == exact)
            {
                if (!dependents.empty())
                    dependents += ", ";
                dependents += other->GetClassName();
                break;
            }
        if (other->GetRuntimeTypeIndex() == exact)
        {
            // For a native component both sides are null and compare equal, so the type alone
            // decides. Script components share one native type and must also agree on the script
            // class. The hook can be called unchecked because a non-null scriptClass came from it.
            void* otherScript = scriptClass ? s_ScriptHooks->getComponentScriptClass(other) : nullptr;
            if (otherScript == scriptClass)
                ++sameClass;
        }
    }
    if (sameClass < 2 && !dependents.empty())
    {
        core::string name(component.GetClassName());
        if (scriptClass && s_ScriptHooks->getClassName)
        {
            name = s_ScriptHooks->getClassName(scriptClass);
            name += " (Script)";
        }
        SetError(error, FormatString("Can't remove %s because %s depends on it", name.c_str(), dependents.c_str()));
        return false;
    }
    // Success clears the string, so a text left from an earlier call is not taken for a refusal.
    if (error)
        *error = core::string();
    return true;
}

bool CheckDestroyAllowed(Object& object)
{
    if (object.GetHideFlags() & kDontAllowDestruction)
    {
        LogUtilityError(FormatString("Destroying object \"%s\" is not allowed at this time.", object.GetName()), &object);
        return false;
    }
    return true;
}

namespace
{
    const char kDestroyedTwice[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    const char kGameObjectInPass[] = "Cannot destroy GameObject while it is being activated or deactivated.";

    // Null for a root, and also for an object without a transform.
    GameObject* ParentGameObject(GameObject& go)
    {
        Transform* t = go.GetTransformPtr();
        return t && t->GetParent() ? t->GetParent()->GetGameObjectPtr() : nullptr;
    }

    // The passes walk the tree with stacks of their own, parents before
    // children here and children before parents in DeletePass: no depth of
    // tree runs out of the call stack.
    void WillDestroyPass(GameObject& root, int& count)
    {
        // Each entry pairs a transform with the index of its next child, which does the work of a
        // recursive call's frame.
        std::vector<std::pair<Transform*, int>> stack;
        // An object in an activation pass is not pushed, so its whole subtree goes without the
        // notification and adds nothing to the count.
        auto enter = [&](GameObject& go) {
            if (go.IsActivating())
            {
                LogUtilityError(kGameObjectInPass, &go);
                return;
            }
            go.WillDestroyGameObject();
            // Sums the objects to be deleted, to size the batch: a root with 3 components and a
            // child with 1 give 4 + 2 = 6.
            count += go.GetComponentCount() + 1;
            if (Transform* t = go.GetTransformPtr())
                stack.push_back({ t, 0 });
        };
        enter(root);
        while (!stack.empty())
        {
            Transform* t = stack.back().first;
            // The index is advanced before entering the child, because the push may reallocate the
            // stack and move this entry.
            const int next = stack.back().second++;
            if (next >= t->GetChildrenCount())
                stack.pop_back();
            else if (GameObject* child = t->GetChild(next).GetGameObjectPtr())
                enter(*child);
        }
    }

    void DeleteOne(GameObject& go, BatchDelete& batch);

    void DeletePass(GameObject& root, BatchDelete& batch)
    {
        struct Entered
        {
            GameObject* go;
            // Children leave the list as they are deleted: the walk goes over a copy.
            std::vector<Transform*> children;
            size_t next = 0;
        };
        std::vector<Entered> stack;
        // Takes the copy of the child list on entry, before anything below this object has been
        // deleted.
        auto enter = [&stack](GameObject& go) {
            Entered entered{ &go, {}, 0 };
            if (Transform* t = go.GetTransformPtr())
                entered.children.assign(t->GetChildrenInternal().begin(), t->GetChildrenInternal().end());
            stack.push_back(std::move(entered));
        };
        enter(root);
        while (!stack.empty())
        {
            Entered& top = stack.back();
            // `top` is invalid once `enter` has pushed, so `next` is advanced first and the loop
            // fetches the top entry anew.
            if (top.next < top.children.size())
            {
                if (GameObject* child = top.children[top.next++]->GetGameObjectPtr())
                    enter(*child);
                continue;
            }
            // The game object is taken out before the pop, which destroys the entry that `top`
            // refers to. By now its children have been dealt with.
            GameObject& go = *top.go;
            stack.pop_back();
            DeleteOne(go, batch);
        }
    }

    void DeleteOne(GameObject& go, BatchDelete& batch)
    {
        if (go.IsActivating())
        {
            LogUtilityError(kGameObjectInPass, &go);
            return;
        }
        CheckDestroyAllowed(go);
        ComponentPair storage[kComponentListInline];
        dynamic_array<ComponentPair> components(storage, kComponentListInline, kMemTempAlloc);
        // A copy is needed because the object's own list is cleared before the components are
        // visited.
        components.assign(go.GetComponentContainerInternal().begin(), go.GetComponentContainerInternal().end());
        // The list is emptied first so that no entry outlives its component.
        go.GetComponentContainerInternal().clear();
        for (ComponentPair& p : components)
        {
            if (p.component == nullptr)
                continue;
            CheckDestroyAllowed(*p.component);
            // The back pointer is cut before the component enters the batch, so that it no longer
            // leads to a game object about to be deleted with it.
            p.component->SetGameObjectInternal(nullptr);
            batch.Add(p.component);
        }
        batch.Add(&go);
    }

    // The checks shared by destroying a component and a game object: the
    // execution restriction, a destruction already running, an activation pass.
    bool RefuseImmediateDestruction(GameObject& go, Object& target, const char* what, const char* activatingText)
    {
        if (GetExecutionRestrictions() & kDisableImmediateDestruction)
        {
            LogUtilityError(FormatString("Destroying %s immediately is not permitted during physics trigger/contact, animation event "
                                             "callbacks or OnValidate. You must use Destroy instead.",
                                    what),
                &target);
            return true;
        }
        if (go.IsDestroying())
        {
            // Logged without a context object, since the target is already on its way out.
            LogUtilityError(kDestroyedTwice, nullptr);
            return true;
        }
        if (go.IsActivating())
        {
            LogUtilityError(activatingText, &go);
            return true;
        }
        return false;
    }

    // The order matters: deactivation and the destruction notices run while the hierarchy is still
    // whole, then the root leaves its parent, and only then are objects deleted, children before
    // parents.
    void DestroyGameObjectHierarchy(GameObject& go)
    {
        go.Deactivate(kWillDestroyGameObjectDeactivate);
        int count = 0;
        WillDestroyPass(go, count);
        if (Transform* t = go.GetTransformPtr())
            t->RemoveFromParent();
        // Zero means WillDestroyPass turned the root away, so nothing may be deleted. Otherwise
        // the count is at least 1, for the root itself, and the batch size is capped at kMaxBatch.
        if (count != 0)
        {
            BatchDelete batch(std::min(count, int(BatchDelete::kMaxBatch)));
            DeletePass(go, batch);
        }
    }
}

// Handles components, game objects and other objects by separate rules. `skipRemovalCheck` waives
// only CanRemoveComponent, that is the dependency rules; execution restrictions, activation passes
// and the refusal to destroy a transform still apply.
void DestroyObjectChecked(Object* object, bool skipRemovalCheck)
{
    if (object == nullptr)
        return;
    if (Voror::Component* component = dynamic_object_cast<Voror::Component>(object))
    {
        GameObject* go = component->GetGameObjectPtr();
        int32_t id = component->GetInstanceID();
        // A component without an owner has no list to leave and no pass to disturb, so it is
        // notified and destroyed directly, provided the notice has not already destroyed it.
        if (go == nullptr)
        {
            component->WillDestroyComponent();
            if (Object::IDToPointer(id) == component)
                Object::DestroySingle(component);
            return;
        }
        if (RefuseImmediateDestruction(*go, *component, "components", "Cannot destroy Component while GameObject is being activated or deactivated."))
            return;
        core::string error;
        if (!skipRemovalCheck && !CanRemoveComponent(*component, &error))
        {
            LogUtilityError(error, component);
            return;
        }
        // Reached by derived transforms, which CanRemoveComponent lets through, and by a plain
        // Transform when that check was skipped.
        if (component->Is<Transform>())
        {
            const char* cls = component->GetClassName();
            LogUtilityError(FormatString("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the "
                                             "game object instead. Destroying the %s component is not allowed.",
                                    cls, go->GetName(), cls),
                component);
            return;
        }
        // Deactivation is only for components of an active object. It can run code that destroys
        // the component, and then there is nothing left to do.
        if (go->IsActive())
        {
            component->Deactivate(kWillDestroySingleComponentDeactivate);
            if (Object::IDToPointer(id) != component)
                return;
        }
        component->WillDestroyComponent();
        if (Object::IDToPointer(id) != component)
            return;
        // The game object may have gone meanwhile; look it up again through the component.
        go = component->GetGameObjectPtr();
        int index = go ? go->GetComponentIndex(component) : -1;
        if (index == -1)
            DebugLogMessage("Component Removing internal failure", 0, "", 0, kLogModeError);
        else
            go->RemoveComponentAtIndex(index);
        // Looked up once more, as leaving the list is a further point at which the component could
        // have gone.
        if (Object::IDToPointer(id) == component)
            Object::DestroySingle(component);
        return;
    }
    GameObject* go = dynamic_object_cast<GameObject>(object);
    if (go == nullptr)
    {
        // Bundles have their own unloading call; other objects that are neither component nor game
        // object are destroyed without further checks.
        if (object->Is<AssetBundle>())
        {
            LogUtilityError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.", object);
            return;
        }
        Object::DestroySingle(object);
        return;
    }
    if (RefuseImmediateDestruction(*go, *go, "GameObjects", kGameObjectInPass))
        return;
    GameObject* parent = ParentGameObject(*go);
    // Only the two bits for a walk over the children count, as removing a child would disturb that
    // walk. A parent in state 2, activating its components, does not block; one in state 4,
    // deactivating its children, does.
    if (parent && (parent->GetActivationState() & (GameObject::kActivatingChildren | GameObject::kDeactivatingChildren)))
    {
        LogUtilityError("Cannot destroy GameObject while it's parent is being activated or deactivated.", go);
        return;
    }
    DestroyGameObjectHierarchy(*go);
}

// ---------------------------------------------------------------- repair after loading

bool GameObject::EnsureSingleTransform(bool preferLater, bool allowPersistent)
{
    // The result tells whether exactly one transform was found to begin with, so it is false even
    // after a successful repair. Whenever the repair runs through, a single transform is left at
    // index 0.
    int found = 0;
    int keptIndex = -1;
    // Once values have been copied between two classes, later duplicates are merged into the kept
    // transform with `copy` false, so they can't trigger another copy.
    bool mergedDifferentClasses = false;
    for (int i = 0; i < int(m_Component.size());)
    {
        Voror::Component* c = m_Component[i].component;
        if (c == nullptr || !c->Is<Transform>())
        {
            ++i;
            continue;
        }
        ++found;
        if (keptIndex < 0)
        {
            keptIndex = i;
            ++i;
            continue;
        }
        // Stops at the second transform, before anything has been changed, unless the caller
        // allows persistent objects to be altered.
        if (IsPersistent() && !allowPersistent)
            return false;
        Transform* kept = static_cast<Transform*>(m_Component[keptIndex].component);
        Transform* other = static_cast<Transform*>(c);
        Transform* from;
        Transform* to;
        bool copy;
        if (other->GetTypeRecord() == kept->GetTypeRecord() || mergedDifferentClasses)
        {
            from = other, to = kept, copy = false;
        }
        else if (kept->Is<RectTransform>() && !preferLater)
        {
            // A kept RectTransform holds its place against a later transform of another class
            // unless the caller prefers the later one.
            from = other, to = kept, copy = true;
            mergedDifferentClasses = true;
        }
        else
        {
            // In the remaining cases the later transform wins: for a Transform followed by a
            // RectTransform, the RectTransform is kept and the first one is merged into it.
            from = kept, to = other, copy = true;
            mergedDifferentClasses = true;
        }
        // The tree is deactivated from its root before the merge and the state is remembered, so
        // that it can be activated again once a single transform is left.
        GameObject* fromRoot = from->GetRoot().GetGameObjectPtr();
        bool wasActive = fromRoot && fromRoot->IsActive();
        if (wasActive)
            fromRoot->Deactivate(kNormalDeactivate);
        Transform::MergeTransformInto(*from, *to, copy);
        // Removing either entry leaves the next unvisited one at index i.
        RemoveComponentAtIndex(GetComponentIndex(from));
        Object::DestroySingle(from);
        // The removal shifts the entries, so the index is looked up again. With transforms at 0
        // and 2, dropping the first leaves the other at 1; dropping the second leaves the first at
        // 0.
        keptIndex = GetComponentIndex(to);
        // The root is found through `to` this time, because `from` has been destroyed.
        if (GameObject* toRoot = to->GetRoot().GetGameObjectPtr(); wasActive && toRoot)
            toRoot->Activate();
    }
    if (found == 0)
    {
        LogUtilityError("Transform component could not be found on game object. Adding one!", this);
        AddComponentUnchecked(*this, TypeOf<Transform>());
        // AddComponentUnchecked appends, so the new transform is the last entry.
        keptIndex = int(m_Component.size()) - 1;
    }
    // Moves the transform to the front and keeps the order of the others: A, B, T becomes T, A, B.
    if (keptIndex > 0)
    {
        ComponentPair kept = m_Component[keptIndex];
        for (int i = keptIndex; i > 0; --i)
            m_Component[i] = m_Component[i - 1];
        m_Component[0] = kept;
    }
    return found == 1;
}

void GameObject::ReplaceTransform(Transform& newTransform)
{
    // The transform is normally at index 0; the search through GetTransformPtr covers a list that
    // is not yet in that order.
    Transform* old = m_Component.empty() ? nullptr : dynamic_object_cast<Transform>(m_Component[0].component);
    if (old == nullptr)
        old = GetTransformPtr();
    if (old == nullptr)
    {
        InsertComponentFirst(newTransform);
        return;
    }
    // Must happen while the old transform still exists, as the parent, children and local values
    // are taken from it.
    Transform::TakeOverHierarchy(*old, newTransform);
    int oldIndex = GetComponentIndex(old);
    // The entry is overwritten in place, so the list has no moment without a transform and keeps
    // its length.
    m_Component[oldIndex] = ComponentPair::FromComponent(&newTransform);
    if (oldIndex != 0)
    {
        ComponentPair entry = m_Component[oldIndex];
        for (int i = oldIndex; i > 0; --i)
            m_Component[i] = m_Component[i - 1];
        m_Component[0] = entry;
    }
    // The old transform has no entry any more, so its owner is cleared before it is destroyed and
    // it has no list left to leave.
    old->SetGameObjectInternal(nullptr);
    AttachComponent(newTransform);
    Object::DestroySingle(old);
}

// The passes build on each other: duplicates go first, then components that are not available,
// then type indices are refreshed, owners are checked, and last the transforms are brought down to
// one.
void GameObject::CheckConsistency()
{
    // Duplicates: a missing component counts as ID 0, so two missing entries are duplicates too.
    for (size_t i = 0; i < m_Component.size(); ++i)
        for (size_t j = i + 1; j < m_Component.size();)
        {
            int32_t a = m_Component[i].component ? m_Component[i].component->GetInstanceID() : 0;
            int32_t b = m_Component[j].component ? m_Component[j].component->GetInstanceID() : 0;
            if (a != b)
            {
                ++j;
                continue;
            }
            const TypeRecord* t = TypeRegistry::GetTypeByRuntimeIndex(uint32_t(m_Component[i].typeIndex));
            LogUtilityError(FormatString("Object %s (named '%s') has multiple entries of the same %s component. Removing it!", GetClassName(),
                                    GetName(), t ? t->className : ""),
                this);
            // The first of two equal entries stays. `j` is not advanced, as the next entry has
            // moved into its place.
            m_Component.erase(m_Component.begin() + j);
        }
    for (size_t i = 0; i < m_Component.size();)
    {
        Voror::Component* c = m_Component[i].component;
        if (c && !Object::IsObjectAvailable(c->GetInstanceID()))
        {
            LogUtilityError("Component could not be loaded when loading game object. Cleaning up!", this);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        ++i;
    }
    // Stored type indices are recomputed from the components themselves, since the type queries in
    // this code trust the index without looking at the component.
    for (ComponentPair& p : m_Component)
        p.typeIndex = p.component ? int32_t(p.component->GetRuntimeTypeIndex()) : -1;
    for (size_t i = 0; i < m_Component.size();)
    {
        ComponentPair& p = m_Component[i];
        if (p.component == nullptr)
        {
            const TypeRecord* t = TypeRegistry::GetTypeByRuntimeIndex(uint32_t(p.typeIndex));
            LogUtilityError(FormatString("Failed to load component (%s)! Removing it!", t ? t->className : ""), this);
            m_Component.erase(m_Component.begin() + i);
            continue;
        }
        // Three cases: an entry owned by this object is kept, one without an owner is adopted, and
        // one that belongs to another game object loses its entry here.
        GameObject* owner = p.component->GetGameObjectPtr();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            p.component->SetGameObjectInternal(this);
            LogUtilityError(FormatString("Component (%s) has a broken GameObject reference. Fixing!", p.component->GetClassName()), this);
            ++i;
            continue;
        }
        LogUtilityError(FormatString("Failed to load component (%s)! Removing it!", p.component->GetClassName()), this);
        p.component->Object::SetHideFlags(61);
        m_Component.erase(m_Component.begin() + i);
    }
    // Counted before the repair, which changes the number. Afterwards it separates several
    // transforms from none at all, a case EnsureSingleTransform has already logged.
    int transforms = 0;
    for (ComponentPair& p : m_Component)
        if (p.component && p.component->Is<Transform>())
            ++transforms;
    // The call stands on the left of && so that the repair runs whatever the count is.
    if (!EnsureSingleTransform(false, false) && transforms > 1)
        LogUtilityError(IsPersistent() ? "Prefab has multiple Transform components! Removing them automatically would not be safe."
                                           : "GameObject has multiple Transform components! Merged into single one.",
            this);
}

// ---------------------------------------------------------------- creation and queries

static GameObject& NewGameObject(const char* name, uint32_t hideFlags, bool setHideFlags)
{
    // The object is registered first, so it has its instance ID by the time it is reset, named and
    // awakened. It is not activated here; that is left to the callers.
    GameObject* go = static_cast<GameObject*>(ConstructObjectOfClass<GameObject>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateInstanceIDAndRegister(go);
    if (setHideFlags)
        go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name);
    go->Awake(kAwakeCreated);
    return *go;
}

// The object is activated before its components are added, so they join an active object. The
// names must end with a null pointer. Components that can't be added are logged, and the object is
// returned all the same.
GameObject& CreateGameObject(const char* name, const char* firstComponent, ...)
{
    GameObject& go = NewGameObject(name, 0, false);
    go.Activate();
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByClassNameV(go, firstComponent, names);
    va_end(names);
    return go;
}

// With `activate` false the components are added to an object that has not been activated, and
// calling Activate is left to the caller.
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* firstComponent, ...)
{
    GameObject& go = NewGameObject(name, hideFlags, true);
    if (activate)
        go.Activate();
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByClassNameV(go, firstComponent, names);
    va_end(names);
    return go;
}

GameObject& CreateGameObjectFromScript(const char* name)
{
    return CreateGameObject(name ? name : "New Game Object", "Transform", nullptr);
}

// The nearest match wins, starting with the object itself. The walk follows transforms, so an
// object without one yields null even for its own components.
Voror::Component* FindComponentInSelfOrParents(GameObject& go, const TypeRecord* type)
{
    for (Transform* t = go.GetTransformPtr(); t != nullptr; t = t->GetParent())
        if (GameObject* owner = t->GetGameObjectPtr())
            if (Voror::Component* c = owner->FindComponentOfType(type))
                return c;
    return nullptr;
}

// Appends to `out` without clearing it, each object's own components ahead of those of its
// children. An inactive object is left out when `includeInactive` is false, but its children are
// still visited.
void GetComponentsInChildren(const GameObject& go, bool includeInactive, const TypeRecord* type, dynamic_array<Voror::Component*>& out)
{
    if (type == nullptr)
        return;
    if (includeInactive || go.IsActive())
        for (int i = 0; i < go.GetComponentCount(); ++i)
            if (TypeRecord::IsIndexDerivedFrom(uint32_t(go.GetComponentTypeIndexAtIndex(i)), type))
                out.push_back(go.GetComponentPtrAtIndex(i));
    if (Transform* t = go.GetTransformPtr())
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                GetComponentsInChildren(*child, includeInactive, type, out);
}

Voror::Component* FindMainCamera()
{
    // The search covers active objects with a nonzero tag only, which spares it the usually longer
    // walk over untagged ones.
    GameObjectList& tagged = GameObject::GetTaggedActiveList();
    for (GameObjectListNode* n = tagged.First(); n != nullptr; n = tagged.Next(*n))
    {
        GameObject& go = *n->owner;
        if (go.GetTag() != kMainCameraTag)
            continue;
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            Voror::Component* c = go.GetComponentPtrAtIndex(i);
            // A disabled camera is passed over and the search continues, so the first enabled one
            // in list order is returned.
            if (c && c->Is<Camera>() && c->GetEnabled())
                return c;
        }
    }
    return nullptr;
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData data)
{
    // IDs are collected up front because receivers may create or destroy objects. One destroyed
    // meanwhile no longer resolves and is skipped; one created during the loop does not get the
    // message.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(TypeOf<GameObject>(), ids, false);
    for (int32_t id : ids)
        if (GameObject* go = InstanceIDToObject<GameObject>(id))
            if (go->IsActive())
                go->SendMessage(message, data);
}

// A Camera on an object named "Main" is described as "Main (VororEngine.Camera)"; a null object
// gives the text "null".
core::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    return FormatString("%s (%s)", object->GetName(), FormatString("VororEngine.%s", object->GetClassName()).c_str());
}

// Accepts a game object or a component, which stands for its owner; anything else gives an empty
// path. The path grows from the leaf upwards: "C", then "B/C", then "A/B/C".
core::string GetHierarchyPath(Object* object)
{
    GameObject* go = dynamic_object_cast<GameObject>(object);
    if (go == nullptr)
        if (Voror::Component* c = dynamic_object_cast<Voror::Component>(object))
            go = c->GetGameObjectPtr();
    core::string path;
    if (go == nullptr)
        return path;
    for (Transform* t = go->GetTransformPtr(); t != nullptr; t = t->GetParent())
    {
        core::string step(t->GetName());
        if (!path.empty())
        {
            step += "/";
            step += path;
        }
        path = step;
    }
    return path;
}

core::string GetSceneHierarchyPathText(Object* object)
{
    core::string path = GetHierarchyPath(object);
    // An empty path is passed on as it is, so callers can test for it and don't get a label with
    // empty quotes.
    if (path.empty())
        return path;
    return FormatString("Scene hierarchy path \"%s\"", path.c_str());
}
