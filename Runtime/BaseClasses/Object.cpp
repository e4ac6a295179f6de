/*
 * Keeps the registry that maps instance IDs to live objects, and creates, finds and destroys
 * objects through it. An ID lives in one of two stores: a paged index for the range it covers, or
 * a hash map for the rest. Produce builds an object through its type's factory, caches its type
 * index and normally registers it; destruction fires the callbacks, removes the entry, runs the
 * cleanup hook and then frees the memory. Changes to the stores belong under the registry lock,
 * and where the persistent manager's lock is also needed, that one is taken first.
 * StaticInitialize must have run before either store is used.
 */
#include "Runtime/BaseClasses/Object.h"

#include <algorithm>
#include <atomic>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/ReadReferencedNow.h"
#include "Runtime/Core/StaticInitializer.h"
#include "Runtime/Threads/Mutex.h"

// One registered callback in an object's singly linked list. The count is one for being linked
// plus one for each walk in progress, and the node returns to the pool when it reaches zero.
struct Object::EventCallbackNode
{
    void* userData;
    EventCallbackNode* next;
    ObjectEventCallback callback;
    std::atomic<int32_t> refCount;
};

namespace
{
    // Guarded by the registry lock, like the map and index the IDs go into:
    // every ID is handed out under that lock, so no atomic is needed.
    int64_t s_RuntimeIDCounter = -10;
    PoolAllocator* s_EventPool = nullptr;
    const PersistentManagerHooks* s_PersistentHooks = nullptr;
    const size_t kInitialRegistrySize = 0x20000;

    // A function-local static is constructed on first call, so the lock is usable from other
    // static initializers.
    Mutex& RegistryLock()
    {
        static Mutex lock;
        return lock;
    }

    void InitializeObjectSystem(void*) { Object::StaticInitialize(); }
    void CleanupObjectSystem(void*) { Object::StaticCleanup(); }
    StaticInitializerRegistration s_SystemRegistration(&InitializeObjectSystem, &CleanupObjectSystem, 0);

    // IDs that can never name an object: none, and the map's empty and deleted keys.
    bool IsReservedID(int32_t id) { return id == 0 || id == -1 || id == -2; }
}

namespace RuntimeIDIndex
{
    namespace
    {
        // One past the highest page ever made, so walks skip the unused directory.
        uint32_t s_PageEnd = 0;

        // Called with the registry lock held, like the map insertion it mirrors.
        void Insert(int32_t instanceID, Object* object)
        {
            // The slot must be empty, which RegisterWithInstanceID checks first; filling an
            // occupied one would count the same slot twice in live and gCount.
            uint32_t slot = SlotOf(instanceID);
            std::atomic<Page*>& entry = gPages[slot >> kPageBits];
            Page* page = entry.load(std::memory_order_relaxed);
            if (page == nullptr)
            {
                page = static_cast<Page*>(AllocateMemory(sizeof(Page), 64, kMemBaseObject));
                // The slots are nulled before the release store below publishes the page, so a
                // reader that loads the page pointer with acquire finds null in them and not
                // leftover memory.
                for (std::atomic<Object*>& s : page->slots)
                    s.store(nullptr, std::memory_order_relaxed);
                page->live = 0;
                entry.store(page, std::memory_order_release);
                s_PageEnd = std::max(s_PageEnd, (slot >> kPageBits) + 1);
            }
            page->slots[slot & (kPageSlots - 1)].store(object, std::memory_order_relaxed);
            ++page->live;
            ++gCount;
        }

        void Erase(int32_t instanceID)
        {
            // The ID must be registered here: the page is used without a null test, and a second
            // erase would throw the counts off.
            uint32_t slot = SlotOf(instanceID);
            std::atomic<Page*>& entry = gPages[slot >> kPageBits];
            Page* page = entry.load(std::memory_order_relaxed);
            page->slots[slot & (kPageSlots - 1)].store(nullptr, std::memory_order_relaxed);
            --gCount;
            // A page that empties while part of its range is still to be handed out is kept. IDs
            // run downward, so the last slot of a page holds its lowest ID, and the page may go
            // once the counter has reached that ID.
            if (--page->live != 0)
                return;
            // IDs are never handed out twice, so an empty page whose whole range
            // has been handed out is never filled again.
            if (s_RuntimeIDCounter <= IDOfSlot(slot | (kPageSlots - 1)))
            {
                entry.store(nullptr, std::memory_order_release);
                FreeMemory(page, kMemBaseObject);
            }
        }

        // Frees the pages, not the objects they point to. The ID counter is left alone, so IDs
        // handed out afterwards do not repeat earlier ones.
        void Clear()
        {
            for (std::atomic<Page*>& entry : gPages)
                if (Page* page = entry.exchange(nullptr, std::memory_order_acq_rel))
                    FreeMemory(page, kMemBaseObject);
            gCount = 0;
            s_PageEnd = 0;
        }

        // Visits in slot order. The visitor must not unregister objects, since erasing the last
        // one of a page can free that page during the walk.
        template<class Visit>
        void ForEach(Visit visit)
        {
            for (uint32_t p = 0; p < s_PageEnd; ++p)
                if (Page* page = gPages[p].load(std::memory_order_acquire))
                    for (uint32_t i = 0; i < kPageSlots; ++i)
                        if (Object* object = page->slots[i].load(std::memory_order_relaxed))
                            visit(IDOfSlot((p << kPageBits) | i), object);
        }
    }
}

// Keeps the pointer and makes no copy, so the table must stay alive while it is installed. Null
// removes the hooks, and each use tests for that.
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks)
{
    s_PersistentHooks = hooks;
}

const PersistentManagerHooks* GetPersistentManagerHooks()
{
    return s_PersistentHooks;
}

// The type index starts as unknown because a virtual call made here would reach Object's own
// GetTypeRecord and not the derived class's. CacheTypeIndex fills it in once construction is
// complete.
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
    // Replaces bits 13 to 19 only, and drops flag bits above 127 so they cannot spill into the
    // persistent bit at 20. Flags 40 (32 + 8) are stored as 40 << 13, or 0x50000.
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
        // Any handle other than -1 counts as bound; UnregisterBeforeDelete tests the same value to
        // decide whether a binding must be dropped.
        m_ScriptingHandle.handle = 0;
        m_ScriptingHandle.kind = ScriptingGCHandle::kStrong;
        m_ScriptingHandle.object = scriptObject;
    }
    else if (m_ScriptingHandle.handle != -1)
    {
        m_ScriptingHandle = ScriptingGCHandle();
    }
}

// When the cached index leads to no record, as for a class that is not registered, the virtual
// accessor answers instead.
const TypeRecord* Object::GetType() const
{
    const TypeRecord* type = TypeRegistry::GetTypeByRuntimeIndex(GetRuntimeTypeIndex());
    return type ? type : GetTypeRecord();
}

const char* Object::GetClassName() const
{
    return GetType()->className;
}

// Must run on a fully constructed object, as it relies on the virtual GetTypeRecord. Eleven bits
// hold indices 0 to 2046, with 2047 meaning unknown; a larger index is also stored as unknown,
// because shifting it would lose its high bits. Index 3 becomes 3 << 21, or 0x600000.
void Object::CacheTypeIndex()
{
    const TypeRecord* type = GetTypeRecord();
    uint32_t index = type->IsRegistered() && type->runtimeTypeIndex < kTypeIndexUnknown ? type->runtimeTypeIndex : uint32_t(kTypeIndexUnknown);
    m_Flags = (m_Flags & ~(uint32_t(kTypeIndexUnknown) << kTypeIndexShift)) | (index << kTypeIndexShift);
}

int32_t Object::NewRuntimeInstanceID()
{
    // The counter starts at -10, so the first IDs are -12, -14 and so on: even, negative and past
    // the reserved -1 and -2.
    s_RuntimeIDCounter -= 2;
    return int32_t(s_RuntimeIDCounter);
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

// The caller holds the registry lock. Initializing here lets an object be registered before this
// unit's static initializer has run. An object with a reserved ID is silently left unregistered.
void Object::RegisterWithInstanceID(Object* object)
{
    StaticInitialize();
    int32_t id = object->m_InstanceID;
    if (IsReservedID(id))
        return;
    // An ID already registered keeps its first object.
    if (!RuntimeIDIndex::Covers(id))
        gInstanceIDMap->insert(id, object);
    else if (RuntimeIDIndex::Find(id) == nullptr)
        RuntimeIDIndex::Insert(id, object);
}

void Object::RegisterWithInstanceIDLocked(Object* object)
{
    Mutex::AutoLock lock(RegistryLock());
    RegisterWithInstanceID(object);
}

void Object::CacheTypeIndexAndRegister(Object* object)
{
    // The index goes in before the object can be found, because searches by type read it through
    // IsDerivedFrom.
    object->CacheTypeIndex();
    RegisterWithInstanceID(object);
}

// Returns null when the type has no factory or the factory fails. With a given ID, only the two
// default modes register; in any other mode the object stays out of the registry and registering
// it is left to the caller. With ID 0 a new run-time ID is taken and registered in every mode. If
// the given ID is already taken, the new object is still returned, though lookups keep finding the
// first one.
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
        // The object is still registered and whole here, so callbacks can look it up by its ID.
        // They may also change the list, which is why its head is read only afterwards.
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
    // Only the entry that is this object: a second object under the same ID never displaced it.
    int32_t id = object->m_InstanceID;
    if (gInstanceIDMap != nullptr && FindRegisteredObject(id) == object)
    {
        if (RuntimeIDIndex::Covers(id))
            RuntimeIDIndex::Erase(id);
        else
            gInstanceIDMap->erase(gInstanceIDMap->find(id));
    }
    // Called before the destructor because a virtual call made from ~Object would no longer reach
    // the derived class. Lookups have stopped finding the object by now, but GetInstanceID still
    // gives its ID until the next line.
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    if (object->m_ScriptingHandle.handle != -1)
        object->SetScriptObject(nullptr);
}

void Object::DeleteUnregistered(Object* object)
{
    if (object == nullptr)
        return;
    // Read before the destructor ends the life of the flag word. The memory has to be freed under
    // the label it was allocated with.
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
    // The lock is held through the whole teardown, so will-destroy callbacks and
    // CleanupBeforeDestroy run under it.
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

void Object::UnloadPersistent(Object* object)
{
    if (object == nullptr)
        return;
    if (!object->IsPersistent())
    {
        DestroySingle(object);
        return;
    }
    // Unlike DestroySingle, this clears the flag without calling makeObjectUnpersistent, so the
    // manager is not told to forget the ID.
    object->SetPersistent(false);
    DeleteRegistered(object);
}

void Object::DestroyByInstanceID(int32_t instanceID)
{
    if (s_PersistentHooks && s_PersistentHooks->makeObjectUnpersistent)
        s_PersistentHooks->makeObjectUnpersistent(instanceID, 0);
    // The hook above runs even if no object is loaded under the ID. In that case the lookup gives
    // null, and DeleteRegistered returns without doing anything.
    Object* object = FindRegisteredObject(instanceID);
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
    // The loading hook is preferred for threaded callers. Without it they get a lookup that loads
    // nothing, while the main-thread path may load a positive ID.
    if (threaded && s_PersistentHooks && s_PersistentHooks->loadObjectThreaded)
        return IsReservedID(instanceID) ? nullptr : s_PersistentHooks->loadObjectThreaded(instanceID);
    if (threaded)
        return IDToPointerThreaded(instanceID, 1);
    return IDToPointer(instanceID);
}

Object* Object::IDToPointerThreaded(int32_t instanceID, int flags)
{
    // With bit 0 clear this is the main-thread lookup, which reads without the lock and may load.
    if ((flags & 1) == 0)
        return IDToPointer(instanceID);
    if (IsReservedID(instanceID))
        return nullptr;
    {
        Mutex::AutoLock lock(RegistryLock());
        if (Object* object = FindRegisteredObject(instanceID))
            return object;
    }
    // Asked only after the block above has released the registry lock, since the manager's own
    // lock must not be taken inside it.
    if (s_PersistentHooks && s_PersistentHooks->findLoadedNotIntegrated)
        return s_PersistentHooks->findLoadedNotIntegrated(instanceID);
    return nullptr;
}

bool Object::IsObjectAvailable(int32_t instanceID)
{
    if (FindRegisteredObject(instanceID) != nullptr)
        return true;
    if (s_PersistentHooks && s_PersistentHooks->isObjectAvailable)
        return s_PersistentHooks->isObjectAvailable(instanceID);
    return false;
}

// Edits the array in place and keeps its length: for 7, 9, 12 with only 9 registered, the result
// is 7, 0, 12.
void Object::ZeroRegisteredInstanceIDs(int32_t* instanceIDs, size_t count)
{
    if (gInstanceIDMap == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        if (FindRegisteredObject(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
}

namespace
{
    struct RegisteredEntry
    {
        uint32_t bucket;
        int32_t id;
        Object* object;
    };

    // The registered objects of a type in the order of the buckets of one map
    // holding every registered ID: Jenkins hash over a power-of-two bucket
    // count of at least the registry's start size, more than twice the count.
    void CollectOfType(const TypeRecord* type, bool sorted, dynamic_array<RegisteredEntry>& out)
    {
        auto add = [&](int32_t id, Object* object) {
            // The full hash is kept because the bucket count is not worked out until everything
            // has been collected; the comparison masks it later.
            if (object != nullptr && object->IsDerivedFrom(type))
                out.push_back(RegisteredEntry{ core::JenkinsHash32(uint32_t(id)), id, object });
        };
        for (InstanceIDMap::iterator it = gInstanceIDMap->begin(); it != gInstanceIDMap->end(); ++it)
            add(it->first, it->second);
        RuntimeIDIndex::ForEach(add);
        if (sorted)
        {
            // The comparison is signed, so run-time IDs come before positive ones: -14, -12, 40.
            std::sort(out.begin(), out.end(), [](const RegisteredEntry& a, const RegisteredEntry& b) { return a.id < b.id; });
            return;
        }
        size_t buckets = kInitialRegistrySize;
        // With 65535 objects the count stays at 131072; one more reaches half of it and doubles it
        // to 262144.
        while (Object::GetRegisteredObjectCount() >= buckets / 2)
            buckets *= 2;
        const uint32_t mask = uint32_t(buckets - 1);
        std::sort(out.begin(), out.end(), [mask](const RegisteredEntry& a, const RegisteredEntry& b) {
            uint32_t ba = a.bucket & mask, bb = b.bucket & mask;
            // Breaking ties by ID makes the order depend only on which IDs are registered, not on
            // which store an object came from.
            return ba != bb ? ba < bb : a.id < b.id;
        });
    }
}

// Appends to out without clearing it. A null type, or a call before the object system has started,
// adds nothing.
void Object::FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& out, bool sorted)
{
    if (gInstanceIDMap == nullptr || type == nullptr)
        return;
    dynamic_array<RegisteredEntry> found(kMemTempAlloc);
    CollectOfType(type, sorted, found);
    for (const RegisteredEntry& e : found)
        out.push_back(e.object);
}

void Object::FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& out, bool sorted)
{
    if (gInstanceIDMap == nullptr || type == nullptr)
        return;
    dynamic_array<RegisteredEntry> found(kMemTempAlloc);
    CollectOfType(type, sorted, found);
    for (const RegisteredEntry& e : found)
        out.push_back(e.id);
}

size_t Object::GetRegisteredObjectCount()
{
    // An ID is held by exactly one of the two stores, so the sizes add up without overlap.
    return gInstanceIDMap ? gInstanceIDMap->size() + RuntimeIDIndex::gCount : 0;
}

void Object::ReleaseEventNode(EventCallbackNode* node)
{
    // fetch_sub returns the value before the subtraction, so 1 means this was the last reference.
    if (node->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        node->~EventCallbackNode();
        s_EventPool->Deallocate(node);
    }
}

// New nodes go to the front, so the latest callback runs first, and one added during a walk is not
// called by that walk. Duplicates are accepted; each needs its own removal.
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
    // Walking the links instead of the nodes lets the head be removed like any other node. Only
    // the first match goes, which is the one added last.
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
        // A linked node counts 2 during a single walk. Removing it drops the count to 1, so it is
        // skipped here, and the release below then frees it.
        if (node->refCount.load(std::memory_order_acquire) > 1)
            node->callback(node->userData, this, eventCode);
        // Read before the release, which may free the node.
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
    // The map keeps these two keys for its own bookkeeping. IsReservedID turns both away in
    // RegisterWithInstanceID, so neither is inserted as an ID.
    map->set_empty_key(-1);
    map->set_deleted_key(-2);
    // Mass destruction (a scene unloading) must not leave the next load to
    // regrow the map step by step from the smallest size.
    map->set_shrink_floor(kInitialRegistrySize);
    // Set only once the map is configured. This pointer is also the test for whether the system
    // has started, here and in the searches.
    gInstanceIDMap = map;
    TypeRegistration root = {};
    root.record = TypeRecord{ nullptr, nullptr, "Object", "", 0, int32_t(sizeof(Object)), TypeRecord::kUnregistered, 0, true, false, nullptr, 0 };
    root.slot = &TypeContainer<Object>::rtti;
    TypeRegistry::RegisterType(root);
    s_EventPool = VR_NEW(PoolAllocator, kMemManager)(kMemManager, "EventManager", 32, 4096, 16);
}

// Live objects are not destroyed. Clearing the map pointer makes a second call harmless and lets
// StaticInitialize build everything again.
void Object::StaticCleanup()
{
    if (gInstanceIDMap == nullptr)
        return;
    DeleteWithLabel(gInstanceIDMap, kMemBaseObject);
    gInstanceIDMap = nullptr;
    RuntimeIDIndex::Clear();
    DeleteWithLabel(s_EventPool, kMemManager);
    s_EventPool = nullptr;
    TypeRegistry::Destroy();
}

int Object::GetOffsetOfInstanceIDInCPlusPlusObject()
{
    // The ID is the first field after the virtual table pointer, which takes eight bytes on a
    // 64-bit target. Putting a field ahead of it would change this offset, and script code reads
    // the ID through it.
    return 8;
}

namespace
{
    Object* (*s_ReadReferencedNow)(int32_t instanceID) = nullptr;
}

void SetReadReferencedNowHook(Object* (*hook)(int32_t instanceID))
{
    s_ReadReferencedNow = hook;
}

// Without a hook this falls back to the locked lookup, which finds objects already loaded but does
// not start a load.
Object* IDToPointerReadNow(int32_t instanceID)
{
    if (IsReservedID(instanceID))
        return nullptr;
    if (s_ReadReferencedNow != nullptr)
        return s_ReadReferencedNow(instanceID);
    return Object::IDToPointerThreaded(instanceID, 1);
}
