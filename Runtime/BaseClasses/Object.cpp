#include "Runtime/BaseClasses/Object.h"

#include <algorithm>
#include <atomic>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Threads/Mutex.h"

struct Object::EventCallbackNode
{
    void* userData;
    EventCallbackNode* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> refCount;
};

namespace
{
    std::atomic<int64_t> s_RuntimeIDCounter(-10);
    PoolAllocator* s_EventPool = nullptr;
    const PersistentManagerHooks* s_PersistentHooks = nullptr;
    const size_t kInitialRegistrySize = 0x20000;

    Mutex& RegistryLock()
    {
        static Mutex lock;
        return lock;
    }

    void InitializeObjectSystem(void*) { Object::StaticInitialize(); }
    void CleanupObjectSystem(void*) { Object::StaticCleanup(); }
    StaticInitializerRegistration s_ObjectSystemRegistration(&InitializeObjectSystem, &CleanupObjectSystem, 0);

    // IDs that can never name an object: none, and the map's empty and deleted keys.
    bool IsReservedID(int32_t id) { return id == 0 || id == -1 || id == -2; }
}

void SetPersistentManagerHooks(const PersistentManagerHooks* hooks)
{
    s_PersistentHooks = hooks;
}

const PersistentManagerHooks* GetPersistentManagerHooks()
{
    return s_PersistentHooks;
}

Object::Object(MemLabel label, ObjectCreationMode)
    : m_InstanceID(0),
      m_Flags((uint32_t(label) & kMemLabelMask) | (uint32_t(kTypeIndexUnknown) << kTypeIndexShift)),
      m_EventCallbacks(nullptr)
{
}

Object::~Object() = default;

const TypeRecord* Object::GetTypeRecord() const
{
    return TypeOf<Object>();
}

void Object::SetHideFlags(uint32_t flags)
{
    m_Flags = (m_Flags & ~(uint32_t(kHideFlagsMask) << kHideFlagsShift)) | ((flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetPersistent(bool persistent)
{
    if (persistent)
        m_Flags |= 1u << kPersistentBit;
    else
        m_Flags &= ~(1u << kPersistentBit);
}

void Object::SetScriptObject(void* scriptObject)
{
    // The script runtime's strong handles are not wired yet: the binding keeps
    // the object and a marker handle, and releasing only forgets them.
    if (scriptObject != nullptr)
    {
        m_ScriptingHandle.handle = 0;
        m_ScriptingHandle.kind = ScriptingGCHandle::kStrong;
        m_ScriptingHandle.object = scriptObject;
    }
    else if (m_ScriptingHandle.handle != -1)
    {
        m_ScriptingHandle = ScriptingGCHandle();
    }
}

const TypeRecord* Object::GetType() const
{
    const TypeRecord* type = TypeRegistry::GetTypeByRuntimeIndex(GetRuntimeTypeIndex());
    return type ? type : GetTypeRecord();
}

const char* Object::GetClassName() const
{
    return GetType()->className;
}

void Object::CacheTypeIndex()
{
    const TypeRecord* type = GetTypeRecord();
    uint32_t index = type->IsRegistered() && type->runtimeTypeIndex < kTypeIndexUnknown ? type->runtimeTypeIndex : uint32_t(kTypeIndexUnknown);
    m_Flags = (m_Flags & ~(uint32_t(kTypeIndexUnknown) << kTypeIndexShift)) | (index << kTypeIndexShift);
}

int32_t Object::NewRuntimeInstanceID()
{
    return int32_t(s_RuntimeIDCounter.fetch_sub(2, std::memory_order_relaxed) - 2);
}

void Object::LockRegistry()
{
    RegistryLock().Lock();
}

void Object::UnlockRegistry()
{
    RegistryLock().Unlock();
}

Object* Object::AllocateInstanceIDAndRegister(Object* object)
{
    Mutex::AutoLock lock(RegistryLock());
    return AllocateInstanceIDAndRegisterNoLock(object);
}

Object* Object::AllocateInstanceIDAndRegisterNoLock(Object* object)
{
    object->m_InstanceID = NewRuntimeInstanceID();
    CacheTypeIndexAndRegister(object);
    return object;
}

void Object::RegisterWithInstanceID(Object* object)
{
    StaticInitialize();
    if (IsReservedID(object->m_InstanceID))
        return;
    gInstanceIDMap->insert(object->m_InstanceID, object);
}

void Object::RegisterWithInstanceIDLocked(Object* object)
{
    Mutex::AutoLock lock(RegistryLock());
    RegisterWithInstanceID(object);
}

void Object::CacheTypeIndexAndRegister(Object* object)
{
    object->CacheTypeIndex();
    RegisterWithInstanceID(object);
}

Object* Object::Produce(const TypeRecord* type, int32_t instanceID, MemLabel label, ObjectCreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;
    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        object->CacheTypeIndex();
        if (mode == kCreateObjectDefault)
            RegisterWithInstanceIDLocked(object);
        else if (mode == kCreateObjectDefaultNoLock)
            RegisterWithInstanceID(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
        AllocateInstanceIDAndRegisterNoLock(object);
    else
        AllocateInstanceIDAndRegister(object);
    return object;
}

void Object::UnregisterBeforeDelete(Object* object)
{
    if (object->m_EventCallbacks != nullptr)
    {
        object->InvokeEventCallbacks(kWillDestroyEvent);
        EventCallbackNode* node = object->m_EventCallbacks;
        object->m_EventCallbacks = nullptr;
        while (node != nullptr)
        {
            EventCallbackNode* next = node->next;
            ReleaseEventNode(node);
            node = next;
        }
    }
    if (gInstanceIDMap != nullptr && !IsReservedID(object->m_InstanceID))
    {
        InstanceIDMap::iterator it = gInstanceIDMap->find(object->m_InstanceID);
        // Only the entry that is this object: a second object under the same ID never displaced it.
        if (it != gInstanceIDMap->end() && it->second == object)
            gInstanceIDMap->erase(it);
    }
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    if (object->m_ScriptingHandle.handle != -1)
        object->SetScriptObject(nullptr);
}

void Object::DeleteUnregistered(Object* object)
{
    if (object == nullptr)
        return;
    MemLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeMemory(object, label);
}

void Object::DeleteRegisteredNoLock(Object* object)
{
    if (object == nullptr)
        return;
    UnregisterBeforeDelete(object);
    DeleteUnregistered(object);
}

void Object::DeleteRegistered(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(RegistryLock());
    DeleteRegisteredNoLock(object);
}

void Object::DestroySingle(Object* object)
{
    if (object == nullptr)
        return;
    // The persistent manager's lock comes before the registry lock.
    if (object->IsPersistent())
    {
        if (s_PersistentHooks && s_PersistentHooks->makeObjectUnpersistent)
            s_PersistentHooks->makeObjectUnpersistent(object->m_InstanceID, 1);
        object->SetPersistent(false);
    }
    DeleteRegistered(object);
}

void Object::DestroyByInstanceID(int32_t instanceID)
{
    if (s_PersistentHooks && s_PersistentHooks->makeObjectUnpersistent)
        s_PersistentHooks->makeObjectUnpersistent(instanceID, 0);
    Object* object = nullptr;
    if (gInstanceIDMap != nullptr && !IsReservedID(instanceID))
    {
        InstanceIDMap::iterator it = gInstanceIDMap->find(instanceID);
        if (it != gInstanceIDMap->end())
            object = it->second;
    }
    if (object)
        object->SetPersistent(false);
    DeleteRegistered(object);
}

Object* Object::LoadByInstanceID(int32_t instanceID)
{
    return LoadObjectByInstanceID(instanceID);
}

Object* Object::IDToPointerMaybeLoad(int32_t instanceID, bool threaded)
{
    if (threaded && s_PersistentHooks && s_PersistentHooks->loadObjectThreaded)
        return IsReservedID(instanceID) ? nullptr : s_PersistentHooks->loadObjectThreaded(instanceID);
    if (threaded)
        return IDToPointerThreaded(instanceID, 1);
    return IDToPointer(instanceID);
}

Object* Object::IDToPointerThreaded(int32_t instanceID, int flags)
{
    if ((flags & 1) == 0)
        return IDToPointer(instanceID);
    if (IsReservedID(instanceID))
        return nullptr;
    {
        Mutex::AutoLock lock(RegistryLock());
        if (gInstanceIDMap != nullptr)
        {
            InstanceIDMap::iterator it = gInstanceIDMap->find(instanceID);
            if (it != gInstanceIDMap->end() && it->second != nullptr)
                return it->second;
        }
    }
    if (s_PersistentHooks && s_PersistentHooks->findLoadedNotIntegrated)
        return s_PersistentHooks->findLoadedNotIntegrated(instanceID);
    return nullptr;
}

bool Object::IsObjectAvailable(int32_t instanceID)
{
    if (gInstanceIDMap != nullptr && !IsReservedID(instanceID))
    {
        InstanceIDMap::iterator it = gInstanceIDMap->find(instanceID);
        if (it != gInstanceIDMap->end() && it->second != nullptr)
            return true;
    }
    if (s_PersistentHooks && s_PersistentHooks->isObjectAvailable)
        return s_PersistentHooks->isObjectAvailable(instanceID);
    return false;
}

void Object::ZeroRegisteredInstanceIDs(int32_t* instanceIDs, size_t count)
{
    if (gInstanceIDMap == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        if (!IsReservedID(instanceIDs[i]) && gInstanceIDMap->find(instanceIDs[i]) != gInstanceIDMap->end())
            instanceIDs[i] = 0;
}

void Object::FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& out, bool sorted)
{
    if (gInstanceIDMap == nullptr || type == nullptr)
        return;
    size_t first = out.size();
    for (InstanceIDMap::iterator it = gInstanceIDMap->begin(); it != gInstanceIDMap->end(); ++it)
        if (it->second != nullptr && it->second->IsDerivedFrom(type))
            out.push_back(it->second);
    if (sorted)
        std::sort(out.begin() + first, out.end(), [](Object* a, Object* b) { return a->m_InstanceID < b->m_InstanceID; });
}

void Object::FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& out, bool sorted)
{
    if (gInstanceIDMap == nullptr || type == nullptr)
        return;
    size_t first = out.size();
    for (InstanceIDMap::iterator it = gInstanceIDMap->begin(); it != gInstanceIDMap->end(); ++it)
        if (it->second != nullptr && it->second->IsDerivedFrom(type))
            out.push_back(it->first);
    if (sorted)
        std::sort(out.begin() + first, out.end());
}

size_t Object::GetRegisteredObjectCount()
{
    return gInstanceIDMap ? gInstanceIDMap->size() : 0;
}

void Object::ReleaseEventNode(EventCallbackNode* node)
{
    if (node->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        node->~EventCallbackNode();
        s_EventPool->Deallocate(node);
    }
}

void Object::AddEventCallback(ObjectEventCallback callback, void* userData)
{
    StaticInitialize();
    EventCallbackNode* node = new (s_EventPool->Allocate()) EventCallbackNode;
    node->userData = userData;
    node->callback = callback;
    node->refCount.store(1, std::memory_order_relaxed);
    node->next = m_EventCallbacks;
    m_EventCallbacks = node;
}

void Object::RemoveEventCallback(ObjectEventCallback callback, void* userData)
{
    for (EventCallbackNode** link = &m_EventCallbacks; *link != nullptr; link = &(*link)->next)
    {
        EventCallbackNode* node = *link;
        if (node->callback == callback && node->userData == userData)
        {
            *link = node->next;
            ReleaseEventNode(node);
            return;
        }
    }
}

bool Object::HasEventCallback(ObjectEventCallback callback, void* userData) const
{
    for (EventCallbackNode* node = m_EventCallbacks; node != nullptr; node = node->next)
        if (node->callback == callback && node->userData == userData)
            return true;
    return false;
}

void Object::InvokeEventCallbacks(int eventCode)
{
    // Every node is held for the walk, so a callback may unlink any of them;
    // an unlinked node is skipped and freed when the walk passes it.
    for (EventCallbackNode* node = m_EventCallbacks; node != nullptr; node = node->next)
        node->refCount.fetch_add(1, std::memory_order_relaxed);
    EventCallbackNode* node = m_EventCallbacks;
    while (node != nullptr)
    {
        if (node->refCount.load(std::memory_order_acquire) > 1)
            node->callback(node->userData, this, eventCode);
        EventCallbackNode* next = node->next;
        ReleaseEventNode(node);
        node = next;
    }
}

void Object::StaticInitialize()
{
    if (gInstanceIDMap != nullptr)
        return;
    TypeRegistry::Create();
    InstanceIDMap* map = VR_NEW(InstanceIDMap, kMemBaseObject)(kInitialRegistrySize, kMemSTL);
    map->set_empty_key(-1);
    map->set_deleted_key(-2);
    // Mass destruction (a scene unloading) must not leave the next load to
    // regrow the map step by step from the smallest size.
    map->set_shrink_floor(kInitialRegistrySize);
    gInstanceIDMap = map;
    TypeRegistration root = {};
    root.record = TypeRecord{ nullptr, nullptr, "Object", "", 0, int32_t(sizeof(Object)), TypeRecord::kUnregistered, 0, true, false, nullptr, 0 };
    root.slot = &TypeContainer<Object>::rtti;
    TypeRegistry::RegisterType(root);
    s_EventPool = VR_NEW(PoolAllocator, kMemManager)(kMemManager, "EventManager", 32, 4096, 16);
}

void Object::StaticCleanup()
{
    if (gInstanceIDMap == nullptr)
        return;
    DeleteWithLabel(gInstanceIDMap, kMemBaseObject);
    gInstanceIDMap = nullptr;
    DeleteWithLabel(s_EventPool, kMemManager);
    s_EventPool = nullptr;
    TypeRegistry::Destroy();
}

int Object::GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return 8;
}
