#pragma once

#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/String.h"

class Transform;

// One component to add: a native class and, for script components, its script class.
struct ComponentAddEntry
{
    const TypeRecord* type;
    void* scriptClass;
};
typedef dynamic_array<ComponentAddEntry> ComponentAddList;

// The requirement, conflict and multiple-allowed tables, built on first use.
namespace ComponentRequirement
{
void BuildTables();
void ReleaseTables();
// Sorted by type index; empty for a class without entries.
const std::vector<const TypeRecord*>& GetRequiredComponents(const TypeRecord* type);
const std::vector<const TypeRecord*>& GetConflictingComponents(const TypeRecord* type);
bool IsMultipleAllowed(const TypeRecord* type);
}

Voror::Component* FindConflictingComponent(const GameObject& go, const TypeRecord* type);
bool CanAddComponent(const GameObject& go, const TypeRecord* type);
bool FindComponentsToAdd(GameObject& go, const TypeRecord* type, void* scriptClass, ComponentAddList& addList,
    ComponentAddList& pendingList, core::string* error);
Voror::Component* AddComponent(GameObject& go, const TypeRecord* type, void* scriptClass = nullptr, core::string* error = nullptr);
Voror::Component* AddComponentWithScriptClass(GameObject& go, const TypeRecord* type, void* scriptClass, core::string* error);
Voror::Component* AddComponentInternal(GameObject& go, const TypeRecord* type, void* scriptClass, void* script, core::string* error);
Voror::Component* CreateComponent(const TypeRecord* type, core::string* error);
Voror::Component* AddComponentUnchecked(GameObject& go, const TypeRecord* type);
Voror::Component* AddComponentByClassName(GameObject& go, const char* className, core::string* error);
// Names end with a null; each failure is logged.
void AddComponentsByClassName(GameObject& go, const char* firstName, ...);
template<class T>
T* AddComponent(GameObject& go, core::string* error = nullptr)
{
    return static_cast<T*>(AddComponent(go, TypeOf<T>(), nullptr, error));
}

bool CanRemoveComponent(Voror::Component& component, core::string* error);
void DestroyObjectChecked(Object* object, bool skipRemovalCheck = false);
bool CheckDestroyAllowed(Object& object);

// Execution restrictions: a process-wide mask.
enum ExecutionRestrictions
{
    kNoRestriction = 0,
    kDisableImmediateDestruction = 1,
    kDisableSendMessage = 4
};
uint32_t SetExecutionRestrictions(uint32_t restrictions);
uint32_t GetExecutionRestrictions();
class ScopedExecutionFlags
{
public:
    explicit ScopedExecutionFlags(uint32_t bits) : m_Old(SetExecutionRestrictions(GetExecutionRestrictions() | bits)) {}
    ~ScopedExecutionFlags() { SetExecutionRestrictions(m_Old); }
    ScopedExecutionFlags(const ScopedExecutionFlags&) = delete;
    ScopedExecutionFlags& operator=(const ScopedExecutionFlags&) = delete;

private:
    uint32_t m_Old;
};

// Creation and queries.
GameObject& CreateGameObject(const char* name, const char* firstComponent, ...);
GameObject& CreateGameObjectWithHideFlags(const char* name, bool activate, uint32_t hideFlags, const char* firstComponent, ...);
GameObject& CreateGameObjectFromScript(const char* name);
Voror::Component* FindComponentInSelfOrParents(GameObject& go, const TypeRecord* type);
void GetComponentsInChildren(const GameObject& go, bool includeInactive, const TypeRecord* type, dynamic_array<Voror::Component*>& out);
Voror::Component* FindMainCamera();
void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData data = MessageData());
core::string GetObjectDescription(Object* object);
core::string GetHierarchyPath(Object* object);
core::string GetSceneHierarchyPathText(Object* object);
