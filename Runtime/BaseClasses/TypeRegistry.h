#pragma once

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/DynamicArray.h"

class Object;

// How a factory is asked to make an object; the value is also the lock mode of
// Object::Produce: 0 registers under the registry lock, 2 expects the caller to
// hold the lock, anything else leaves registration to the caller.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,
    kCreateObjectFromNonMainThread = 1,
    kCreateObjectDefaultNoLock = 2
};

typedef Object* (*ObjectFactory)(MemLabel label, ObjectCreationMode mode);
typedef void (*TypeCallback)();

// The run-time description of one native class. A class with type index t is
// T or derived from T exactly when (t - T.runtimeTypeIndex) < T.descendantCount
// in unsigned arithmetic; the numbering makes every class's descendants one range.
struct TypeRecord
{
    const TypeRecord* base;
    ObjectFactory factory;
    const char* className;
    const char* classNamespace;
    int32_t classID;
    int32_t size;
    uint32_t runtimeTypeIndex;
    uint32_t descendantCount;
    bool isAbstract;
    bool isStripped;
    const void* attributes;
    size_t attributeCount;

    static constexpr uint32_t kUnregistered = 0x80000000u;

    bool IsRegistered() const { return runtimeTypeIndex != kUnregistered; }
    bool IsDerivedFrom(const TypeRecord* other) const
    {
        return other != nullptr && runtimeTypeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    // The range test for an object's cached type index.
    static bool IsIndexDerivedFrom(uint32_t typeIndex, const TypeRecord* other)
    {
        return typeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    const char* GetName() const { return className; }
    const char* GetNamespace() const { return classNamespace; }
    int32_t GetClassID() const { return classID; }
    const TypeRecord* GetBaseClass() const { return base; }
    bool IsAbstract() const { return isAbstract; }
};

// What a class's static slot holds until its registration overwrites it.
inline constexpr TypeRecord kUnregisteredTypeRecord = {
    nullptr, nullptr, "[UNREGISTERED]", "", -1, -1, TypeRecord::kUnregistered, 0, false, false, nullptr, 0
};

// One static slot per class; code refers to a class's type through it. The slot
// is constant-initialised, so it is valid before any static constructor runs.
template<class T>
struct TypeContainer
{
    static inline TypeRecord rtti = kUnregisteredTypeRecord;
};

template<class T>
inline const TypeRecord* TypeOf()
{
    return &TypeContainer<T>::rtti;
}

// A class's registration: the record image plus the slot it is copied into and
// its per-class callbacks (each may be null).
struct TypeRegistration
{
    TypeRecord record;
    TypeRecord* slot;
    TypeCallback initialize;
    TypeCallback postInitialize;
    TypeCallback cleanup;
};

// Table of numbered types: entry i is the type whose runtimeTypeIndex is i.
struct RuntimeTypeTable
{
    uint32_t count;
    dynamic_array<const TypeRecord*> types;
};

class TypeRegistry
{
public:
    // The process-wide registry; made by the object system's start-up (which
    // also registers Object) and destroyed at its clean-up.
    static void Create();
    static void Destroy();
    static bool Exists();

    static void RegisterType(const TypeRegistration& registration);
    static void RegisterBareType(int32_t classID, TypeRecord* slot, const char* name, const char* classNamespace);

    static const TypeRecord* FindTypeByClassID(int32_t classID);
    static const TypeRecord* FindTypeByName(const char* name, int ignoreCase = 0);
    // The placeholder record of an unregistered ID (made once per ID, kept for
    // the registry's life); -1 gives null. Safe from any thread.
    static const TypeRecord* FindOrCreateTypeByClassID(int32_t classID);
    static void FindAllDerivedClasses(const TypeRecord* base, dynamic_array<const TypeRecord*>& out, bool onlyNonAbstract);

    // Depth-first numbering; siblings in byte-wise name order.
    static void InitializeAllTypes();
    static void CallInitializeClass();
    static void CallPostInitializeClass();
    static void CallCleanupClass();

    // Bounds-checked: null for an index that no numbered type has.
    static const TypeRecord* GetTypeByRuntimeIndex(uint32_t index);
    static uint32_t GetRuntimeTypeCount();
};

// "PPtr<ClassName>": the type name of a reference to the class (PPtr.h).
const char* GetPPtrTypeString(const TypeRecord* type);

// Registers the native classes of the player (message parameter types first).
void RegisterScriptMessageParameterTypes();
void RegisterAllClasses();
