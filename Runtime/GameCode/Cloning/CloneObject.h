#pragma once

#include <cstdint>
#include <utility>
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector.h"

class Object;
class Transform;

// Source instance ID -> clone instance ID, sorted by source once every copy exists.
class TempRemapTable
{
public:
    TempRemapTable() { m_Pairs.reserve(64); }
    void Add(int32_t source, int32_t clone) { m_Pairs.push_back(std::make_pair(source, clone)); }
    void Sort();
    // The clone of a source, or 0.
    int32_t Find(int32_t source) const;
    const dynamic_array<std::pair<int32_t, int32_t>>& Pairs() const { return m_Pairs; }

private:
    dynamic_array<std::pair<int32_t, int32_t>> m_Pairs{ kMemTempAlloc };
};

// A copy of an object, or of the whole game-object hierarchy a game object or
// component belongs to, with references inside the copied island pointing at
// the copies, the name suffix "(Clone)", and every copy awoken together. The
// result is the copy of `source`; null when the source cannot be produced.
// Called for every (source, copy) pair once all copies exist and before any
// copy reads the source's data: a higher layer gives copies what their reads
// of one another need (script components their script instances, so that
// references between them inside the island resolve). Null for none.
using CloneCopyPreparer = void (*)(Object& source, Object& copy);
void SetCloneCopyPreparer(CloneCopyPreparer preparer);

Object* CloneObject(Object& source);
Object* CloneObject(Object& source, Transform* parent, bool worldPositionStays);
Object* CloneObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* CloneObject(Object& source, Transform* parent, const Vector3f& position, const Quaternionf& rotation);
