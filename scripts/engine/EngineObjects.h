// Script-side rules of engine objects: what counts as null, how they compare,
// and tracked references to engine records. An engine script object keeps
// its engine object's address in the first field after the object header;
// destruction clears it.
#pragma once

#include <cstdint>

#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
// The engine address of an engine script object or record wrapper; null for null.
inline void* CachedPtrOf(const ScriptRuntime::Object* o)
{
    return o ? *reinterpret_cast<void* const*>(reinterpret_cast<const char*>(o) + ScriptRuntime::kObjectHeaderSize) : nullptr;
}

// Equality of engine objects: a destroyed object equals null and no other object.
bool CompareBaseObjects(const ScriptRuntime::Object* lhs, const ScriptRuntime::Object* rhs);
// The truth value of an engine object: false for null and for destroyed objects.
inline bool ObjectIsAlive(const ScriptRuntime::Object* o) { return !CompareBaseObjects(o, nullptr); }
// Equals(object): false for an argument that is no engine object.
bool ObjectEquals(const ScriptRuntime::Object* self, const ScriptRuntime::Object* other);
// The instance ID read from engine memory at the offset the engine reports (0 when destroyed).
int32_t ObjectGetInstanceID(const ScriptRuntime::Object* self);

// A wrapper of an engine record that compares by the record's address.
struct TrackedReference : ScriptRuntime::Object
{
    void* m_Ptr;

    static bool op_Equality(const TrackedReference* x, const TrackedReference* y);
    static bool op_Inequality(const TrackedReference* x, const TrackedReference* y) { return !op_Equality(x, y); }
    bool Equals(ScriptRuntime::Object* other) const;
    int32_t GetHashCode() const;
};
} // namespace VororEngine
