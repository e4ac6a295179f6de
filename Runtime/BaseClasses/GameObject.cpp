/*
 * Implements the two-way link between game objects and components, message delivery, and the
 * activation of object hierarchies. A game object keeps a list of component pointers with their
 * type indices, which the searches and message delivery read, and each attached component points
 * back. Whether an object is active follows from its own flag and its parent's state and is
 * cached; a change runs a recursive pass that deactivates components on the spot but queues those
 * to be woken until the pass is over. Active objects are also linked into one of two class-wide
 * lists, chosen by tag, which exist between InitializeClass and CleanupClass.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include <cstdio>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/AwakeQueue.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferBase.h"

namespace
{
    struct ActiveLists
    {
        GameObjectList tagged;
        GameObjectList untagged;
    };
    ActiveLists* s_ActiveLists = nullptr;
    // Stands for both lists before the class is initialised: always empty.
    GameObjectList s_NoList;

    void LogErrorWithContext(const char* text, const Object* context)
    {
        DebugLogMessage(text, 0, "", 0, kLogModeError, context ? context->GetInstanceID() : 0);
    }
}

// ---------------------------------------------------------------- Component

Voror::Component::~Component()
{
    // Inside a destructor the call resolves to this class's version. If cleanup ran earlier,
    // m_GameObject is already null and the list is not touched again.
    CleanupBeforeDestroy();
}

// Removes the component's entry from its game object before the memory goes away; otherwise the
// list would keep a dangling pointer.
void Voror::Component::CleanupBeforeDestroy()
{
    if (m_GameObject != nullptr)
    {
        dynamic_array<ComponentPair>& list = m_GameObject->GetComponentContainerInternal();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].component == this)
            {
                list.erase(list.begin() + i);
                break;
            }
        m_GameObject = nullptr;
    }
    EditorExtension::CleanupBeforeDestroy();
}

// A component has no name of its own: it borrows the game object's, or the class name while
// unattached.
const char* Voror::Component::GetName() const
{
    return m_GameObject ? m_GameObject->GetName() : GetClassName();
}

void Voror::Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

void Voror::Component::SetEnabled(bool)
{
    char text[512];
    snprintf(text, sizeof(text), "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.", GetClassName());
    DebugLogMessage(text, 0, "", 0, kLogModeWarning, GetInstanceID());
}

bool Voror::Component::IsActive() const
{
    return m_GameObject != nullptr && m_GameObject->IsActive();
}

// Repairs a one-sided link, where the component points to a game object whose list lacks it. The
// entry is added before AttachComponent, because that call builds the message mask from the list.
// Attaching also wakes the component.
void Voror::Component::CheckConsistency()
{
    GameObject* go = m_GameObject;
    if (go == nullptr || go->GetComponentIndex(this) != -1)
        return;
    char text[512];
    snprintf(text, sizeof(text), "CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName());
    LogErrorWithContext(text, go);
    go->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(this));
    go->AttachComponent(*this);
}

void Voror::Component::SendMessage(const MessageIdentifier& message, MessageData data)
{
    if (m_GameObject)
        m_GameObject->SendMessage(message, data);
}

// Delivers to this component alone, without its siblings, and so takes the type index from the
// object rather than from a list entry.
void Voror::Component::SendMessageDirect(const MessageIdentifier& message, MessageData data)
{
    MessageHandler& handler = GetMessageHandler();
    uint32_t t = GetRuntimeTypeIndex();
    if (handler.HasMessageCallback(t, message))
        handler.HandleMessage(t, this, message.index, &data);
}

// ---------------------------------------------------------------- Active lists

GameObjectList& GameObject::GetTaggedActiveList()
{
    return s_ActiveLists ? s_ActiveLists->tagged : s_NoList;
}

GameObjectList& GameObject::GetUntaggedActiveList()
{
    return s_ActiveLists ? s_ActiveLists->untagged : s_NoList;
}

void GameObject::InitializeClass()
{
    if (s_ActiveLists)
        return;
    s_ActiveLists = VR_NEW(ActiveLists, kMemBaseObject)();
}

void GameObject::CleanupClass()
{
    if (!s_ActiveLists)
        return;
    // The lists unlink their members as they go, so none keeps a dangling link.
    DeleteWithLabel(s_ActiveLists, kMemBaseObject);
    // With the pointer null the getters fall back to the empty list, and InitializeClass can build
    // the lists anew.
    s_ActiveLists = nullptr;
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(MemLabel label, ObjectCreationMode mode)
    : EditorExtension(label, mode), m_Component(m_InlineComponents, kInlineComponents, label), m_Layer(0), m_Tag(0), m_IsActive(0), m_IsActiveCached(kActiveUnknown),
      m_ActivationState(0), m_SupportedMessages(0)
{
    // Leads from a node found in an active list back to its game object.
    m_ActiveGONode.owner = this;
    // The borrowed entries are storage, not components.
    m_Component.clear();
}

GameObject::~GameObject()
{
    CleanupBeforeDestroy();
    m_Name.Release();
}

// The components are orphaned, not deleted. The owner check leaves alone a component that already
// belongs to another game object.
void GameObject::CleanupBeforeDestroy()
{
    m_ActiveGONode.Unlink();
    // Components outlive the list only as orphans; they never point back here.
    for (ComponentPair& p : m_Component)
        if (p.component && p.component->GetGameObjectPtr() == this)
            p.component->SetGameObjectInternal(nullptr);
    m_Component.clear();
    EditorExtension::CleanupBeforeDestroy();
}

// After a load the cached state may predate the loaded flag or parent, so it is dropped before the
// list membership is worked out from it.
void GameObject::Awake(int awakeMode)
{
    if (awakeMode == kAwakeFromLoad)
        m_IsActiveCached = kActiveUnknown;
    UpdateSupportedMessages();
    UpdateActiveListMembership();
}

void GameObject::Reset()
{
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name ? name : "", GetMemoryLabel());
}

// The qualified calls bypass overrides, so a component gets just the flags set.
void GameObject::SetHideFlags(uint32_t flags)
{
    Object::SetHideFlags(flags);
    for (ComponentPair& p : m_Component)
        if (p.component)
            p.component->Object::SetHideFlags(flags);
}

// Opens a gap by appending an empty entry and shifting the tail up. Inserting X at 0 into [A, B]
// gives [A, B, -], [A, B, B], [A, A, B] and then [X, A, B]. The index must not exceed the old
// size.
void GameObject::InsertComponentEntry(size_t index, Voror::Component& component)
{
    m_Component.push_back(ComponentPair());
    for (size_t i = m_Component.size() - 1; i > index; --i)
        m_Component[i] = m_Component[i - 1];
    m_Component[index] = ComponentPair::FromComponent(&component);
}

void GameObject::AppendComponent(Voror::Component& component)
{
    m_Component.push_back(ComponentPair::FromComponent(&component));
    AttachComponent(component);
}

// Position matters: FindComponentOfType returns the first match, and messages are delivered in
// list order.
void GameObject::InsertComponentFirst(Voror::Component& component)
{
    InsertComponentEntry(0, component);
    AttachComponent(component);
}

// Expects the component to be in the list already. The back pointer, hide flags and message mask
// are set before Awake, so that Awake sees a fully attached component.
void GameObject::AttachComponent(Voror::Component& component)
{
    component.SetGameObjectInternal(this);
    component.Object::SetHideFlags(GetHideFlags());
    UpdateSupportedMessages();
    component.Awake(IsActive() ? kAwakeActivated : kAwakeInactive);
}

// Leaves out hide flags, message mask and Awake; the mask is caught up when the game object's own
// Awake runs.
void GameObject::AppendComponentWithoutAttach(Voror::Component& component)
{
    m_Component.push_back(ComponentPair::FromComponent(&component));
    component.SetGameObjectInternal(this);
}

// Takes the component out of the list without deleting it. It is detached before the message goes
// out, so it is no receiver itself, only the message's data.
void GameObject::RemoveComponentAtIndex(int index)
{
    if (index < 0 || size_t(index) >= m_Component.size())
        return;
    Voror::Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    if (component)
        component->SetGameObjectInternal(nullptr);
    SendMessage(kOnDidRemoveComponent, MessageData::FromObject<Voror::Component>(component));
    UpdateSupportedMessages();
}

int GameObject::GetComponentIndex(const Voror::Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return int(i);
    return -1;
}

Voror::Component* GameObject::GetComponentPtrAtIndex(int i) const
{
    return i >= 0 && size_t(i) < m_Component.size() ? m_Component[i].component : nullptr;
}

// Returns the first entry whose type is the given one or derives from it. The test uses the index
// stored in the entry, so the component itself is not read.
Voror::Component* GameObject::FindComponentOfType(const TypeRecord* type) const
{
    if (type == nullptr)
        return nullptr;
    for (const ComponentPair& p : m_Component)
        if (TypeRecord::IsIndexDerivedFrom(uint32_t(p.typeIndex), type))
            return p.component;
    return nullptr;
}

// Subclasses do not match here. An unregistered type is turned away first, since its runtime index
// identifies no class.
Voror::Component* GameObject::QueryComponentExactType(const TypeRecord* type) const
{
    if (type == nullptr || !type->IsRegistered())
        return nullptr;
    for (const ComponentPair& p : m_Component)
        if (uint32_t(p.typeIndex) == type->runtimeTypeIndex)
            return p.component;
    return nullptr;
}

Transform* GameObject::GetTransformPtr() const
{
    // Derived classes match too, so a UI::RectTransform is found as the transform.
    return static_cast<Transform*>(FindComponentOfType(TypeOf<Transform>()));
}

// An object is active if its own flag is set, it is not persistent, and its parent, if any, is
// active; asking the parent climbs to the root. The result is cached on the way.
bool GameObject::ComputeActive() const
{
    bool active = m_IsActive != 0 && !IsPersistent();
    // Final for a root or an object that is off; otherwise the parent's answer replaces it. With
    // the own flag 1 under an inactive parent this stores 1, and the later line overwrites it with
    // 0.
    m_IsActiveCached = active ? 1 : 0;
    Transform* t = GetTransformPtr();
    if (t == nullptr || t->GetParent() == nullptr || t->GetParent()->GetGameObjectPtr() == nullptr)
        return active;
    if (!active)
        return false;
    active = t->GetParent()->GetGameObjectPtr()->IsActive();
    m_IsActiveCached = active ? 1 : 0;
    return active;
}

void GameObject::SetActive(bool active)
{
    if (active)
        Activate();
    else
        Deactivate(kNormalDeactivate);
}

void GameObject::Activate()
{
    // The query also fills the cache, which gives the following pass an old state to compare with.
    if (IsActive())
        return;
    if (IsDestroying())
    {
        LogErrorWithContext("GameObjects can not be made active when they are being destroyed.", this);
        return;
    }
    // Under an inactive parent only the flag changes: the pass finds 0 before and 0 after, so no
    // component is woken. They wake once the parent is activated.
    m_IsActive = 1;
    ActivateAwakeRecursively(kNormalDeactivate);
}

// An object that is inactive because of its parent still gets its flag cleared, so it stays off
// when the parent comes back. No pass is needed then, as its effective state does not change.
void GameObject::Deactivate(int deactivateMode)
{
    if (IsActive())
    {
        m_IsActive = 0;
        ActivateAwakeRecursively(deactivateMode);
    }
    else
        m_IsActive = 0;
}

void GameObject::ActivateAwakeRecursively(int deactivateMode)
{
    // Made by the first component that comes to life: a pass that only
    // deactivates (every destruction) wakes nothing.
    std::optional<Voror::AwakeQueue> queue;
    // One queue serves the whole subtree. Components are woken after the recursion, when the
    // objects visited have their new state, so an Awake does not meet a half-switched hierarchy.
    ActivateAwakeRecursivelyInternal(deactivateMode, queue);
    if (queue)
        queue->AwakeWithMode(kAwakeActivated, false);
}

void GameObject::ActivateAwakeRecursivelyInternal(int deactivateMode, std::optional<Voror::AwakeQueue>& queue)
{
    // Stops a callback from starting a second pass on an object whose pass is still running.
    if (IsActivating())
    {
        LogErrorWithContext("GameObject is already being activated or deactivated.", this);
        return;
    }
    bool changed;
    bool nowActive;
    if (m_IsActiveCached != kActiveUnknown)
    {
        bool old = m_IsActiveCached != 0;
        // The cache has to be dropped before asking, or IsActive would return the old value. For a
        // child of a parent just switched off, old is 1 and the new answer 0, so it counts as
        // changed.
        m_IsActiveCached = kActiveUnknown;
        nowActive = IsActive();
        changed = old != nowActive;
    }
    else
    {
        nowActive = IsActive();
        // Without an earlier state there is nothing to compare, so the components are processed in
        // any case.
        changed = true;
    }
    m_ActivationState = nowActive ? kActivatingChildren : kDeactivatingChildren;
    // Children go first; they are walked by instance ID so that a child
    // destroyed meanwhile is skipped.
    if (Transform* t = GetTransformPtr())
    {
        // The IDs are collected first, so callbacks may change the child list without disturbing
        // the walk.
        dynamic_array<int32_t> children(kMemTempAlloc);
        for (int i = 0; i < t->GetChildrenCount(); ++i)
            if (GameObject* child = t->GetChild(i).GetGameObjectPtr())
                children.push_back(child->GetInstanceID());
        for (int32_t id : children)
            if (GameObject* child = InstanceIDToObject<GameObject>(id))
                child->ActivateAwakeRecursivelyInternal(deactivateMode, queue);
    }
    if (changed)
    {
        m_ActivationState = nowActive ? kActivatingComponents : kDeactivatingComponents;
        // Read up front, because after a callback this object may be gone and its members must not
        // be touched.
        int32_t selfID = GetInstanceID();
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            Voror::Component* c = m_Component[i].component;
            if (c == nullptr)
                continue;
            if (nowActive)
            {
                // The back pointer is set before the component goes into the queue, so it is in
                // place when Awake runs.
                c->SetGameObjectInternal(this);
                if (!queue)
                    queue.emplace(kMemTempAlloc);
                queue->Add(*c);
            }
            else
            {
                c->Deactivate(deactivateMode);
                // A component that destroyed this game object ends the pass here.
                if (selfID != 0 && Object::IDToPointer(selfID) != this)
                    return;
            }
        }
        if (nowActive)
            UpdateActiveListMembership();
        else
            m_ActiveGONode.Unlink();
    }
    m_ActivationState &= kDestroying;
}

// Reparenting can change the effective state though the own flag stays: an object cached as 1 and
// moved under an inactive parent becomes 0, and its components are deactivated. With an unknown
// cache there is no known state to change from.
void GameObject::TransformParentHasChanged()
{
    if (m_IsActiveCached == kActiveUnknown)
        return;
    ActivateAwakeRecursively(kNormalDeactivate);
}

void GameObject::UpdateActiveListMembership()
{
    // Unlinking first keeps the node in at most one list. When the tag of an active object goes
    // from 0 to 5, it leaves the untagged list and enters the tagged one.
    m_ActiveGONode.Unlink();
    if (s_ActiveLists == nullptr || !IsActive())
        return;
    (m_Tag != 0 ? s_ActiveLists->tagged : s_ActiveLists->untagged).PushFront(m_ActiveGONode);
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are told: from here on Activate refuses, and
    // UpdateSupportedMessages yields an empty mask.
    m_ActivationState |= kDestroying;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Voror::Component* c = m_Component[i].component)
            c->WillDestroyComponent();
}

void GameObject::SetLayer(uint32_t layer)
{
    // Valid layers are 0 to 31; for 32 and above the old layer stays and no message is sent.
    if (layer >= 32)
    {
        DebugLogMessage("A game object can only be in one layer. The layer needs to be in the range [0...31]", 0, "", 0, kLogModeError);
        return;
    }
    m_Layer = layer;
    SendMessage(kOnLayersChanged);
}

void GameObject::SetTag(uint16_t tag)
{
    m_Tag = tag;
    // Moves the object to the right list before the message, so receivers see membership that
    // matches the new tag.
    UpdateActiveListMembership();
    SendMessage(kOnLayersChanged);
}

// Joins the components' masks with OR: 01 and 10 give 11. If the result differs from the old mask,
// the components are told, including those whose own mask did not change. While the object is
// being destroyed the mask becomes 0 and nobody is told.
void GameObject::UpdateSupportedMessages()
{
    uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (IsDestroying())
        return;
    uint32_t mask = 0;
    for (ComponentPair& p : m_Component)
        if (p.component)
            mask |= p.component->GetSupportedMessages();
    // Stored before the notifications, so a component that asks the game object meanwhile gets the
    // new mask.
    m_SupportedMessages = mask;
    if (mask != old)
        for (size_t i = 0; i < m_Component.size(); ++i)
            if (Voror::Component* c = m_Component[i].component)
                c->SupportedMessagesDidChange(mask);
}

// Receivers are handed the address of the same local copy of the data, one after the other in list
// order.
void GameObject::SendMessage(const MessageIdentifier& message, MessageData data)
{
    MessageHandler& handler = GetMessageHandler();
    int32_t selfID = GetInstanceID();
    // The length is read again after every delivery: components added meanwhile
    // receive the message too. A receiver may destroy this game object; the
    // delivery then stops instead of reading freed memory.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        uint32_t t = uint32_t(m_Component[i].typeIndex);
        if (!handler.HasMessageCallback(t, message))
            continue;
        handler.HandleMessage(t, m_Component[i].component, message.index, &data);
        if (selfID != 0 && Object::IDToPointer(selfID) != this)
            return;
    }
}

// Delivers nothing: a component counts if its class has a callback for the message and the handler
// confirms it for that instance.
bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    MessageHandler& handler = GetMessageHandler();
    for (ComponentPair& p : m_Component)
    {
        uint32_t t = uint32_t(p.typeIndex);
        if (handler.HasMessageCallback(t, message) && handler.WillHandleMessage(t, p.component, message))
            return true;
    }
    return false;
}

// Copies only the object's own data; components are not part of it. The active state is left
// unknown because it depends on the clone's parent, which may differ from the source's.
void GameObject::CopyDataForClone(const GameObject& source, GameObject& clone)
{
    clone.m_Layer = source.m_Layer;
    clone.m_Tag = source.m_Tag;
    clone.m_IsActive = source.m_IsActive;
    clone.m_Name = source.m_Name;
    clone.m_IsActiveCached = kActiveUnknown;
}

void Voror::Component::CollectGameObjectReference(GenerateIDFunctor& collector) const
{
    if (m_GameObject != nullptr)
        collector.MapInstanceID(m_GameObject->GetInstanceID(), 0);
}

// The counterpart of CollectGameObjectReference: a component reports its game object, and the game
// object reports its components in list order.
void GameObject::CollectComponentReferences(GenerateIDFunctor& collector) const
{
    for (const ComponentPair& pair : m_Component)
        collector.MapInstanceID(pair.component->GetInstanceID(), 0);
}
