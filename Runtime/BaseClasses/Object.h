#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/ScriptMessages/ScriptingGCHandle.h"

// The serialization transfers an object takes part in (Runtime/Serialize).
class BinaryStreamReader;
class SwappedBinaryStreamReader;
class BinaryStreamWriter;
class TypeTreeReader;
class TypeTreeGenerator;
class ReferenceRemapTransfer;

class ScriptingObjectPtr;

enum HideFlags
{
    kHideFlagsNone = 0,
    kHideInHierarchy = 1,
    kHideInInspector = 2,
    kDontSaveInEditor = 4,
    kNotEditable = 8,
    kDontSaveInBuild = 16,
    kDontUnloadUnusedAsset = 32,
    // Destruction is refused while it is set.
    kDontAllowDestruction = 64,
    kHideFlagsMask = 127
};

// Awake modes.
enum AwakeMode
{
    kAwakeInactive = 0,
    kAwakeFromLoad = 3,
    kAwakeCreated = 4,
    kAwakeActivated = 8
};

// Event codes of object event callbacks.
enum ObjectEvent
{
    kBecameVisible = 0,
    kBecameInvisible = 1,
    kWillDestroyEvent = 2,
    kAnimatorEvent = 3
};

typedef void (*ObjectEventCallback)(void* userData, Object* sender, int eventCode);

// Declares a native class: its type slot, its record accessor and the factory.
// Every class has a (MemLabel, ObjectCreationMode) constructor.
#define VR_DECLARE_OBJECT_CLASS(Class, Base)                                              \
public:                                                                                   \
    typedef Base Super;                                                                   \
    static const TypeRecord* GetTypeStatic() { return TypeOf<Class>(); }                  \
    const TypeRecord* GetTypeRecord() const override { return TypeOf<Class>(); }

// Declares the six transfer kinds of a class with serialized fields; they are
// defined with VR_DEFINE_OBJECT_TRANSFERS (ObjectTransfer.h) over the class's
// `template<class T> void Transfer(T&)`.
#define VR_DECLARE_OBJECT_TRANSFERS()                                      \
    void TransferWrite(BinaryStreamWriter& transfer) override;             \
    void TransferRead(BinaryStreamReader& transfer) override;              \
    void TransferRemap(ReferenceRemapTransfer& transfer) override;         \
    void TransferTypeTree(TypeTreeGenerator& transfer) override;           \
    void TransferReadSwapped(SwappedBinaryStreamReader& transfer) override; \
    void TransferCheckedRead(TypeTreeReader& transfer) override;           \
    template<class TransferFunction>                                       \
    void Transfer(TransferFunction& transfer);

class Object
{
public:
    Object(MemLabel label, ObjectCreationMode mode);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Flag word layout.
    enum
    {
        kMemLabelBits = 11,
        kMemLabelMask = (1u << kMemLabelBits) - 1,
        kHideFlagsShift = 13,
        kHideFlagsBits = 7,
        kPersistentBit = 20,
        kTypeIndexShift = 21,
        kTypeIndexBits = 11,
        kTypeIndexUnknown = (1u << kTypeIndexBits) - 1
    };

    // Virtual operations, in slot order.
    virtual void CleanupBeforeDestroy() {}
    virtual void Awake(int awakeMode) { (void)awakeMode; }
    virtual void AwakeOnLoadingThread() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetWithScripts() {}
    virtual const TypeRecord* GetTypeRecord() const;
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    virtual bool IgnoreInDependencyTracking() const { return false; }
    virtual void SetHideFlags(uint32_t flags);
    virtual size_t GetMemoryUsage() const { return 0; }
    virtual void SetScriptObject(void* scriptObject);
    virtual bool IsScriptComponent() const { return false; }
    virtual void TransferWrite(BinaryStreamWriter& transfer) { (void)transfer; }
    virtual void TransferRead(BinaryStreamReader& transfer) { (void)transfer; }
    virtual void TransferRemap(ReferenceRemapTransfer& transfer) { (void)transfer; }
    virtual void TransferTypeTree(TypeTreeGenerator& transfer) { (void)transfer; }
    virtual void TransferReadSwapped(SwappedBinaryStreamReader& transfer) { (void)transfer; }
    virtual void TransferCheckedRead(TypeTreeReader& transfer) { (void)transfer; }
    virtual void SpareHook() {}

    static const TypeRecord* GetTypeStatic() { return TypeOf<Object>(); }

    int32_t GetInstanceID() const { return m_InstanceID; }
    // Only for the persistent manager and the registry: the ID an object is
    // registered under must not change while it is registered.
    void SetInstanceID(int32_t id) { m_InstanceID = id; }
    uint32_t GetFlagWord() const { return m_Flags; }
    MemLabel GetMemoryLabel() const { return MemLabel(m_Flags & kMemLabelMask); }
    uint32_t GetHideFlags() const { return (m_Flags >> kHideFlagsShift) & kHideFlagsMask; }
    bool IsPersistent() const { return (m_Flags >> kPersistentBit) & 1u; }
    void SetPersistent(bool persistent);
    uint32_t GetRuntimeTypeIndex() const { return m_Flags >> kTypeIndexShift; }
    const TypeRecord* GetType() const;
    const char* GetClassName() const;
    ScriptingGCHandle& GetScriptingHandle() { return m_ScriptingHandle; }
    bool HasEventCallbacks() const { return m_EventCallbacks != nullptr; }

    // The range test on the cached type index.
    bool IsDerivedFrom(const TypeRecord* type) const { return TypeRecord::IsIndexDerivedFrom(GetRuntimeTypeIndex(), type); }
    template<class T>
    bool Is() const { return IsDerivedFrom(TypeOf<T>()); }

    // Instance IDs and registration. A new run-time ID is taken with the
    // registry lock held (LockRegistry or the registering calls below).
    static int32_t NewRuntimeInstanceID();
    static Object* AllocateInstanceIDAndRegister(Object* object);
    static Object* AllocateInstanceIDAndRegisterNoLock(Object* object);
    static void RegisterWithInstanceID(Object* object);
    static void RegisterWithInstanceIDLocked(Object* object);
    static void CacheTypeIndexAndRegister(Object* object);
    static Object* Produce(const TypeRecord* type, int32_t instanceID, MemLabel label, ObjectCreationMode mode);
    static void LockRegistry();
    static void UnlockRegistry();

    // Destruction.
    static void UnregisterBeforeDelete(Object* object);
    static void DestroySingle(Object* object);
    // Frees a loaded asset while its file keeps it: a later load by its
    // instance ID reads it again (DestroySingle forgets where it came from).
    static void UnloadPersistent(Object* object);
    static void DestroyByInstanceID(int32_t instanceID);
    static void DeleteRegistered(Object* object);
    static void DeleteRegisteredNoLock(Object* object);
    static void DeleteUnregistered(Object* object);

    // Lookups. IDToPointer and the searches read the map without the lock and
    // belong to the main thread; other threads use IDToPointerThreaded with bit 0.
    static Object* IDToPointer(int32_t instanceID);
    static Object* LoadByInstanceID(int32_t instanceID);
    static Object* IDToPointerMaybeLoad(int32_t instanceID, bool threaded);
    static Object* IDToPointerThreaded(int32_t instanceID, int flags);
    static bool IsObjectAvailable(int32_t instanceID);
    static void ZeroRegisteredInstanceIDs(int32_t* instanceIDs, size_t count);
    static void FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& out, bool sorted = false);
    static void FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& out, bool sorted = false);
    static size_t GetRegisteredObjectCount();
    static const char* GetClassName(const Object* object) { return object ? object->GetClassName() : ""; }
    static MemLabel GetMemoryLabel(const Object* object) { return object->GetMemoryLabel(); }
    static void SetPersistent(Object* object, bool persistent) { object->SetPersistent(persistent); }

    // Event callbacks (main thread; see InvokeEventCallbacks for re-entrancy).
    void AddEventCallback(ObjectEventCallback callback, void* userData);
    void RemoveEventCallback(ObjectEventCallback callback, void* userData);
    bool HasEventCallback(ObjectEventCallback callback, void* userData) const;
    void InvokeEventCallbacks(int eventCode);

    // Start and end of the object system: type registry, registry map, root
    // type, event pool. Runs from the static initialisers (order 0); safe to call again.
    static void StaticInitialize();
    static void StaticCleanup();

    // Byte offset of the instance ID inside any object, for script code.
    static int GetOffsetOfInstanceIDInCPlusPlusObject();

private:
    struct EventCallbackNode;
    static void ReleaseEventNode(EventCallbackNode* node);
    void CacheTypeIndex();

    int32_t m_InstanceID;
    uint32_t m_Flags;
    EventCallbackNode* m_EventCallbacks;
    ScriptingGCHandle m_ScriptingHandle;
};

inline Object* Object::IDToPointer(int32_t instanceID)
{
    // -2, -1 and 0 never name an object (the map's deleted and empty keys, and none).
    if (uint32_t(instanceID + 2) <= 2u)
        return nullptr;
    if (RuntimeIDIndex::Covers(instanceID))
        return RuntimeIDIndex::Find(instanceID);
    if (InstanceIDMap* map = gInstanceIDMap)
    {
        InstanceIDMap::iterator it = map->find(instanceID);
        if (it != map->end() && it->second != nullptr)
            return it->second;
    }
    return instanceID > 0 ? LoadObjectByInstanceID(instanceID) : nullptr;
}

// The factory every concrete class registers.
template<class T>
Object* ConstructObjectOfClass(MemLabel label, ObjectCreationMode mode)
{
    void* memory = AllocateMemory(sizeof(T), 16, label);
    return new (memory) T(label, mode);
}

// Checked down-cast through the type range; null for null and for other classes.
template<class T>
T* dynamic_object_cast(Object* object)
{
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// Resolves an instance ID to a T (null when it is gone or of another class).
template<class T>
T* InstanceIDToObject(int32_t instanceID)
{
    return dynamic_object_cast<T>(Object::IDToPointer(instanceID));
}

// Hooks of the persistent manager (installed by it; absent, nothing is stored).
struct PersistentManagerHooks
{
    // mode 1: also record the local identifier as destroyed in its file.
    void (*makeObjectUnpersistent)(int32_t instanceID, int mode);
    bool (*isObjectAvailable)(int32_t instanceID);
    // The loading thread's lookup: takes its own lock, then the registry lock.
    Object* (*loadObjectThreaded)(int32_t instanceID);
    // An object loaded by the loading thread but not yet integrated.
    Object* (*findLoadedNotIntegrated)(int32_t instanceID);
};
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks);
const PersistentManagerHooks* GetPersistentManagerHooks();
