/*
 * Decides when engine objects are equal or null, by looking at the engine address inside the
 * script object and not only at the reference. Equals checks the argument's class first and then
 * uses the same comparison as the operators; tracked references follow the same pattern with the
 * address of their record.
 */
#include "scripts/engine/EngineObjects.h"

#include <cstring>
#include <functional>

namespace VororEngine
{
namespace
{
// Walks up the parent chain, so subclasses count too. Callers rule out null first.
bool DerivesFromEngineClass(const ScriptRuntime::Object* o, const char* name)
{
    for (ScriptRuntime::Class* k = ScriptRuntime::GetObjectClass(o); k != nullptr; k = ScriptRuntime::GetParentClass(k))
        if (std::strcmp(ScriptRuntime::GetClassName(k), name) == 0 && std::strcmp(ScriptRuntime::GetClassNamespace(k), "VororEngine") == 0)
            return true;
    return false;
}

// Where the engine keeps an object's instance ID: the word after its type-table pointer.
constexpr int32_t kInstanceIDOffset = 8;
} // namespace

bool CompareBaseObjects(const ScriptRuntime::Object* lhs, const ScriptRuntime::Object* rhs)
{
    if (lhs == nullptr && rhs == nullptr)
        return true;
    if (rhs == nullptr)
        return CachedPtrOf(lhs) == nullptr;
    if (lhs == nullptr)
        return CachedPtrOf(rhs) == nullptr;
    // Two different destroyed objects are unequal, though each equals null.
    return lhs == rhs;
}

bool ObjectEquals(const ScriptRuntime::Object* self, const ScriptRuntime::Object* other)
{
    if (other != nullptr && !DerivesFromEngineClass(other, "Object"))
        return false;
    return CompareBaseObjects(self, other);
}

int32_t ObjectGetInstanceID(const ScriptRuntime::Object* self)
{
    if (self == nullptr)
        ScriptRuntime::ThrowNullReference();
    const char* native = static_cast<const char*>(CachedPtrOf(self));
    if (native == nullptr)
        return 0;
    int32_t id;
    // A byte copy needs no typed access to engine memory.
    std::memcpy(&id, native + kInstanceIDOffset, sizeof id);
    return id;
}

bool TrackedReference::op_Equality(const TrackedReference* x, const TrackedReference* y)
{
    if (x == nullptr && y == nullptr)
        return true;
    if (x == nullptr)
        return y->m_Ptr == nullptr;
    if (y == nullptr)
        return x->m_Ptr == nullptr;
    return x->m_Ptr == y->m_Ptr;
}

bool TrackedReference::Equals(ScriptRuntime::Object* other) const
{
    // Anything that is no TrackedReference is compared as null.
    const bool tracked = other != nullptr && DerivesFromEngineClass(other, "TrackedReference");
    return op_Equality(this, tracked ? static_cast<const TrackedReference*>(other) : nullptr);
}

int32_t TrackedReference::GetHashCode() const
{
    // Equal addresses give equal hashes, as Equals requires.
    return int32_t(std::hash<const void*>()(m_Ptr));
}
} // namespace VororEngine
