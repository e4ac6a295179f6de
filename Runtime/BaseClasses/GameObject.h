#pragma once

#include <optional>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Core/ConstantString.h"
#include "Runtime/Utilities/IntrusiveList.h"

class GameObject;
class Transform;
namespace ScriptRuntime
{
struct Object;
}
class GenerateIDFunctor;
namespace Voror
{
class AwakeQueue;
}

// Modes passed to Component::Deactivate.
enum DeactivateOperation
{
    kNormalDeactivate = 0,
    kWillDestroySingleComponentDeactivate = 1,
    kWillDestroyGameObjectDeactivate = 2
};

namespace Voror
{
class Component : public EditorExtension
{
    VR_DECLARE_OBJECT_CLASS(Component, EditorExtension)
public:
    Component(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr) {}
    // A component leaves its game object's list on the main thread when it is
    // unregistered; the destructor does it only for one that never was, so that
    // the list never holds a freed component and the delete thread touches nothing.
    ~Component() override;
    void CleanupBeforeDestroy() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    static constexpr const char* kReferenceTypeString = "PPtr<Component>";

    const char* GetName() const override;
    void SetName(const char* name) override;
    void CheckConsistency() override;

    virtual uint32_t GetSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(uint32_t mask) { (void)mask; }
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(int deactivateMode) { (void)deactivateMode; }
    virtual bool HasEnabledFlag() const { return false; }
    virtual bool GetEnabled() const { return true; }
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }
    bool IsActive() const;

    void SendMessage(const MessageIdentifier& message, MessageData data = MessageData());
    void SendMessageDirect(const MessageIdentifier& message, MessageData data = MessageData());

    // The unused-asset collector's walk: reports the game object, if any.
    void CollectGameObjectReference(GenerateIDFunctor& collector) const;

private:
    GameObject* m_GameObject;
};
}

// One entry of a game object's component list.
struct ComponentPair
{
    int32_t typeIndex;
    Voror::Component* component;

    static ComponentPair FromComponent(Voror::Component* c)
    {
        return ComponentPair{ c ? int32_t(c->GetRuntimeTypeIndex()) : 0, c };
    }
    static const char* GetTypeString() { return "ComponentPair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Membership in one of the two active game object lists.
using GameObjectListNode = IntrusiveListNode<GameObject>;
using GameObjectList = IntrusiveList<GameObject>;

class GameObject : public EditorExtension
{
    VR_DECLARE_OBJECT_CLASS(GameObject, EditorExtension)
public:
    // Adds a component of a script type (a script class or an engine class);
    // its script object, or null. Built by the scripting bridge.
    ScriptRuntime::Object* AddComponentFromScript(ScriptRuntime::Object* reflectionType);
    GameObject(MemLabel label, ObjectCreationMode mode);
    ~GameObject() override;
    // Leaves the active list and orphans the components while still on the main thread.
    void CleanupBeforeDestroy() override;
    VR_DECLARE_OBJECT_TRANSFERS()
    static constexpr const char* kReferenceTypeString = "PPtr<GameObject>";
    enum { kCurrentSerializedVersion = 5 };

    // Activation state bits.
    enum
    {
        kActivatingChildren = 1,
        kActivatingComponents = 2,
        kDeactivatingChildren = 4,
        kDeactivatingComponents = 8,
        kDestroying = 16,
        kActivationPassMask = 15
    };
    enum { kActiveUnknown = 255 };

    void Awake(int awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str() ? m_Name.c_str() : ""; }
    void SetName(const char* name) override;
    void SetHideFlags(uint32_t flags) override;

    // Component list.
    void AppendComponent(Voror::Component& component);
    void InsertComponentFirst(Voror::Component& component);
    void AttachComponent(Voror::Component& component);
    void AppendComponentWithoutAttach(Voror::Component& component);
    void RemoveComponentAtIndex(int index);
    int GetComponentIndex(const Voror::Component* component) const;
    Voror::Component* FindComponentOfType(const TypeRecord* type) const;
    Voror::Component* QueryComponentExactType(const TypeRecord* type) const;
    template<class T>
    T* QueryComponent() const { return static_cast<T*>(FindComponentOfType(TypeOf<T>())); }
    Transform* GetTransformPtr() const;
    Transform& GetTransform() const { return *GetTransformPtr(); }
    int GetComponentCount() const { return int(m_Component.size()); }
    Voror::Component& GetComponentAtIndex(int i) const { return *m_Component[i].component; }
    // Null for an index outside the list.
    Voror::Component* GetComponentPtrAtIndex(int i) const;
    int32_t GetComponentTypeIndexAtIndex(int i) const { return m_Component[i].typeIndex; }
    // The unused-asset collector's walk: reports each component.
    void CollectComponentReferences(GenerateIDFunctor& collector) const;
    dynamic_array<ComponentPair>& GetComponentContainerInternal() { return m_Component; }

    // Activity. Asked before every per-frame script call: the cached answer is inline.
    bool IsActive() const { return m_IsActiveCached != kActiveUnknown ? m_IsActiveCached != 0 : ComputeActive(); }
    bool IsSelfActive() const { return m_IsActive != 0; }
    void SetSelfActiveInternal(bool active) { m_IsActive = active ? 1 : 0; }
    void SetActive(bool active);
    void Activate();
    void Deactivate(int deactivateMode);
    void ActivateAwakeRecursively(int deactivateMode);
    void TransformParentHasChanged();
    void UpdateActiveListMembership();
    int32_t GetActivationState() const { return m_ActivationState; }
    bool IsActivating() const { return (m_ActivationState & kActivationPassMask) != 0; }
    bool IsDestroying() const { return (m_ActivationState & kDestroying) != 0; }
    // Marks the object as being destroyed and tells each component.
    void WillDestroyGameObject();
    void ClearCachedActive() { m_IsActiveCached = kActiveUnknown; }

    // Layer, tag and messages.
    uint32_t GetLayer() const { return m_Layer; }
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    void SetTag(uint16_t tag);
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void UpdateSupportedMessages();
    void SendMessage(const MessageIdentifier& message, MessageData data = MessageData());
    bool WillHandleMessage(const MessageIdentifier& message);

    static void CopyDataForClone(const GameObject& source, GameObject& clone);

    // Replaces the Transform-family component at index 0 by `newTransform`,
    // which takes over its place in the hierarchy and its local values.
    void ReplaceTransform(Transform& newTransform);
    bool EnsureSingleTransform(bool preferLater, bool allowPersistent);

    // The two lists of active game objects (tag not 0, tag 0); made by the
    // class's initialise callback. Empty sentinels before that.
    static GameObjectList& GetTaggedActiveList();
    static GameObjectList& GetUntaggedActiveList();
    // The transform at a slash-separated path of names from the active objects
    // (tagged first); a leading "/" accepts only roots. Null when none matches.
    static Transform* Find(const char* path);
    static void InitializeClass();
    static void CleanupClass();

private:
    bool ComputeActive() const;
    void ActivateAwakeRecursivelyInternal(int deactivateMode, std::optional<Voror::AwakeQueue>& queue);
    void InsertComponentEntry(size_t index, Voror::Component& component);

    dynamic_array<ComponentPair> m_Component;
    // Most game objects hold a few components: their entries live here, with no allocation.
    enum { kInlineComponents = 4 };
    ComponentPair m_InlineComponents[kInlineComponents];
    uint32_t m_Layer;
    uint16_t m_Tag;
    uint8_t m_IsActive;
    mutable uint8_t m_IsActiveCached;
    int32_t m_ActivationState;
    uint32_t m_SupportedMessages;
    ConstantString m_Name;
    GameObjectListNode m_ActiveGONode;
};
