/*
 * Keeps one process-wide set of class records, reachable by class ID and by name, and numbers them
 * so that a derived-from test is one range comparison. Registration copies a record image into the
 * class's static slot and indexes that slot. InitializeAllTypes then builds a tree from the base
 * pointers, numbers it depth-first and fills the table that FindAllDerivedClasses and
 * GetTypeByRuntimeIndex read, so both depend on it having run since the last registration.
 * Placeholder records live in a map of their own behind a lock, while the other registry members
 * are used without one.
 */
#include "Runtime/BaseClasses/TypeRegistry.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteLock.h"

namespace
{
    struct Registry
    {
        // Ordered by class ID, so the three callback passes run in ascending ID order, whatever
        // the order of registration.
        std::map<int32_t, ClassCallbacks> callbacks;
        // The keys are views of each slot's className, so that text has to outlive the registry.
        std::unordered_map<std::string_view, TypeRecord*> byName;
        // Insertion order is kept beside the map so that numbering does not
        // depend on the hash map's layout.
        std::unordered_map<int32_t, TypeRecord*> byID;
        // Holds an ID once even when it is registered again; InsertRecord checks byID before
        // appending.
        std::vector<int32_t> idOrder;
        ReadWriteLock placeholderLock;
        // These records are allocated here and deleted by Destroy, unlike byID and byName, which
        // point at slots the registry does not own.
        std::unordered_map<int32_t, TypeRecord*> placeholders;
        RuntimeTypeTable table;
    };

    Registry* s_Registry = nullptr;

    // A tree node held in a vector. Links are indices rather than pointers because the vector may
    // move as it grows; -1 ends a list.
    struct Node
    {
        TypeRecord* type;
        int firstChild;
        int nextSibling;
    };

    // Adds the base chain first, then the type, and returns the node index. A type already added
    // returns at once, so callers may pass types in any order and a shared base gets one node.
    uint32_t AddTypeToTree(TypeRecord* type, std::vector<Node>& nodes)
    {
        // While building, runtimeTypeIndex holds the node index.
        if (type->runtimeTypeIndex != TypeRecord::kUnregistered)
            return type->runtimeTypeIndex;
        int parent = -1;
        if (type->base != nullptr)
            parent = int(AddTypeToTree(const_cast<TypeRecord*>(type->base), nodes));
        // Taken after the recursion, which may have appended bases of its own.
        int self = int(nodes.size());
        nodes.push_back(Node{ type, -1, -1 });
        type->runtimeTypeIndex = uint32_t(self);
        if (parent >= 0)
        {
            // The link points into the vector, which holds still because nothing is appended
            // during this walk. It stops at the first sibling whose name is not smaller: "Bat"
            // added beside "Ant" and "Cat" lands between them.
            int* link = &nodes[parent].firstChild;
            while (*link != -1 && std::strcmp(nodes[*link].type->className, type->className) < 0)
                link = &nodes[*link].nextSibling;
            nodes[self].nextSibling = *link;
            *link = self;
        }
        return uint32_t(self);
    }

    // Numbers a node before its children and returns the size of its subtree. If A has children B
    // and C, and B has child D, a start of 0 gives A 0 with count 4, B 1 with count 2, D 2 and C
    // 3. D then tests as derived from B because 2 - 1 < 2, while C does not because 3 - 1 is 2.
    uint32_t NumberSubtree(std::vector<Node>& nodes, int node, uint32_t start)
    {
        uint32_t count = 1;
        for (int child = nodes[node].firstChild; child != -1; child = nodes[child].nextSibling)
            count += NumberSubtree(nodes, child, start + count);
        nodes[node].type->runtimeTypeIndex = start;
        nodes[node].type->descendantCount = count;
        return count;
    }

    // Reads byID before writing it, since the lookup tells whether the ID is new to idOrder.
    void InsertRecord(TypeRecord* slot, const ClassCallbacks& callbacks)
    {
        Registry& r = *s_Registry;
        if (r.byID.find(slot->classID) == r.byID.end())
            r.idOrder.push_back(slot->classID);
        r.byID[slot->classID] = slot;
        if (callbacks.initialize || callbacks.postInitialize || callbacks.cleanup)
            r.callbacks[slot->classID] = callbacks;
        // A stripped type can be found by ID but is left out of name lookups.
        if (!slot->isStripped)
            r.byName[slot->className] = slot;
    }
}

void TypeRegistry::Create()
{
    if (s_Registry == nullptr)
        s_Registry = new Registry();
}

void TypeRegistry::Destroy()
{
    if (s_Registry == nullptr)
        return;
    // Slots reached through byID are static storage and must not be deleted here.
    for (auto& entry : s_Registry->placeholders)
        delete entry.second;
    delete s_Registry;
    s_Registry = nullptr;
}

bool TypeRegistry::Exists()
{
    return s_Registry != nullptr;
}

void TypeRegistry::RegisterType(const TypeRegistration& registration)
{
    // Makes the registry on demand, so a registration may come before any explicit Create.
    Create();
    const TypeRecord& image = registration.record;
    auto existing = s_Registry->byID.find(image.classID);
    // Registering the same slot again is no conflict. A different slot for a known ID is reported,
    // and the later registration then takes over the ID.
    if (existing != s_Registry->byID.end() && existing->second != registration.slot)
    {
        char text[512];
        snprintf(text, sizeof(text), "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
            image.classID, image.className, existing->second->className);
        DebugLogMessage(text, 0, "", 0, 0x8011);
    }
    *registration.slot = image;
    registration.slot->attributes = nullptr;
    registration.slot->attributeCount = 0;
    InsertRecord(registration.slot, ClassCallbacks{ registration.initialize, registration.postInitialize, registration.cleanup });
}

void TypeRegistry::RegisterBareType(int32_t classID, TypeRecord* slot, const char* name, const char* classNamespace)
{
    TypeRegistration registration = {};
    // With no base, such a type becomes the top of its own tree when the types are numbered.
    registration.record = TypeRecord{ nullptr, nullptr, name, classNamespace, classID, 0, TypeRecord::kUnregistered, 0, false, false, nullptr, 0 };
    registration.slot = slot;
    RegisterType(registration);
}

const TypeRecord* TypeRegistry::FindTypeByClassID(int32_t classID)
{
    if (s_Registry == nullptr)
        return nullptr;
    auto it = s_Registry->byID.find(classID);
    return it == s_Registry->byID.end() ? nullptr : it->second;
}

const TypeRecord* TypeRegistry::FindTypeByName(const char* name, int ignoreCase)
{
    if (s_Registry == nullptr || name == nullptr)
        return nullptr;
    if (ignoreCase == 0)
    {
        auto it = s_Registry->byName.find(std::string_view(name));
        return it == s_Registry->byName.end() ? nullptr : it->second;
    }
    // The name map is keyed by exact spelling, so ignoring case means a linear scan. If names
    // differ only in case, the map's own order decides which is returned.
    for (auto& entry : s_Registry->byName)
        if (StrICmp(entry.second->className, name) == 0)
            return entry.second;
    return nullptr;
}

// Consults the placeholders alone; byID plays no part in the result.
const TypeRecord* TypeRegistry::FindOrCreateTypeByClassID(int32_t classID)
{
    if (classID == -1 || s_Registry == nullptr)
        return nullptr;
    Registry& r = *s_Registry;
    {
        // The inner scope releases the read lock before the write lock is requested below.
        ReadWriteLock::AutoReadLock lock(r.placeholderLock);
        auto it = r.placeholders.find(classID);
        if (it != r.placeholders.end())
            return it->second;
    }
    // Allocated before the write lock is taken, so two threads may both get here for one ID. The
    // emplace keeps the first record; the loser deletes its own and returns the winner's, so
    // callers share one pointer per ID.
    TypeRecord* created = new TypeRecord(kUnregisteredTypeRecord);
    created->classID = classID;
    ReadWriteLock::AutoWriteLock lock(r.placeholderLock);
    auto inserted = r.placeholders.emplace(classID, created);
    if (!inserted.second)
        delete created;
    return inserted.first->second;
}

// Appends to the list without clearing it, and includes the base itself unless it is abstract and
// only non-abstract types are wanted. A base with index 3 and count 4 yields entries 3 to 6.
void TypeRegistry::FindAllDerivedClasses(const TypeRecord* base, dynamic_array<const TypeRecord*>& out, bool onlyNonAbstract)
{
    if (s_Registry == nullptr || base == nullptr || !base->IsRegistered())
        return;
    const RuntimeTypeTable& table = s_Registry->table;
    out.reserve(out.size() + base->descendantCount);
    for (uint32_t i = base->runtimeTypeIndex; i < base->runtimeTypeIndex + base->descendantCount && i < table.count; ++i)
    {
        const TypeRecord* t = table.types[i];
        if (!onlyNonAbstract || !t->isAbstract)
            out.push_back(t);
    }
}

void TypeRegistry::InitializeAllTypes()
{
    if (s_Registry == nullptr)
        return;
    Registry& r = *s_Registry;
    std::vector<Node> nodes;
    nodes.reserve(r.idOrder.size());
    // Clear numbering left from an earlier pass so that every record is added afresh.
    for (int32_t id : r.idOrder)
        r.byID[id]->runtimeTypeIndex = TypeRecord::kUnregistered;
    // The slot's class ID is -1 until Object is registered. Adding Object ahead of the rest makes
    // it node 0, so the numbering starts from it.
    TypeRecord* root = TypeContainer<Object>::rtti.classID == 0 ? &TypeContainer<Object>::rtti : nullptr;
    if (root != nullptr)
        AddTypeToTree(root, nodes);
    for (int32_t id : r.idOrder)
    {
        TypeRecord* t = r.byID[id];
        if (!t->isStripped)
            AddTypeToTree(t, nodes);
    }
    // The field has served as a node index until now. Resetting it lets the next loop use it to
    // tell which nodes are already numbered.
    for (Node& n : nodes)
        n.type->runtimeTypeIndex = TypeRecord::kUnregistered;
    uint32_t total = 0;
    // A type is numbered along with its base's subtree and skipped when its own turn comes.
    // Separate trees take consecutive ranges: after a first tree of 5 types, 0 to 4, the next
    // starts at 5.
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i].type->isStripped || nodes[i].type->runtimeTypeIndex != TypeRecord::kUnregistered)
            continue;
        total += NumberSubtree(nodes, int(i), total);
    }
    r.table.count = total;
    r.table.types.clear();
    r.table.types.resize_initialized(total, nullptr);
    for (Node& n : nodes)
        r.table.types[n.type->runtimeTypeIndex] = n.type;
}

void TypeRegistry::CallInitializeClass()
{
    if (s_Registry)
        for (auto& entry : s_Registry->callbacks)
            if (entry.second.initialize)
                entry.second.initialize();
}

void TypeRegistry::CallPostInitializeClass()
{
    if (s_Registry)
        for (auto& entry : s_Registry->callbacks)
            if (entry.second.postInitialize)
                entry.second.postInitialize();
}

void TypeRegistry::CallCleanupClass()
{
    if (s_Registry)
        for (auto& entry : s_Registry->callbacks)
            if (entry.second.cleanup)
                entry.second.cleanup();
}

const TypeRecord* TypeRegistry::GetTypeByRuntimeIndex(uint32_t index)
{
    // The bound also turns away kUnregistered, which lies far above any real count.
    if (s_Registry == nullptr || index >= s_Registry->table.count)
        return nullptr;
    return s_Registry->table.types[index];
}

uint32_t TypeRegistry::GetRuntimeTypeCount()
{
    return s_Registry ? s_Registry->table.count : 0;
}

const char* GetPPtrTypeString(const TypeRecord* type)
{
    // Each distinct name is kept for the process's life so returned texts stay
    // valid; a class registered after an early call simply gets its own entry.
    static std::mutex lock;
    static std::set<std::string> names;
    std::lock_guard<std::mutex> guard(lock);
    // A null type or a null class name gives "PPtr<Object>".
    std::string name = std::string("PPtr<") + (type && type->className ? type->className : "Object") + ">";
    // Inserting a known name returns the entry already there, and set nodes do not move, so
    // earlier pointers survive later insertions.
    return names.insert(std::move(name)).first->c_str();
}
