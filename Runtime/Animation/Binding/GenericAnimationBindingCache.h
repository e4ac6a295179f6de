#pragma once

// Turns a clip's hashed binding (path, attribute, class, script, custom kind)
// and the transform its path leads to into a BoundCurve: where the value
// lives and how it is read and written. Three kinds of target: fields of
// native components and script behaviours, found through their serialized
// type trees (one table per class, built on first use, fields keyed by the
// CRC-32 of their dotted path such as "m_Color.r"); the active flag of game
// objects; and the custom kinds other modules register.
//
// One engine-wide cache lives from the animation module's start to its
// shutdown; everything here runs on the main thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Binding/AnimationBinding.h"
#include "Runtime/Core/DynamicArray.h"

class Transform;

class GenericAnimationBindingCache
{
public:
    // The built-in muscle curve index of a value ID, -1 when it names none.
    typedef int32_t (*MuscleIndexFinder)(uint32_t id);

    explicit GenericAnimationBindingCache(MuscleIndexFinder findMuscleIndex);
    ~GenericAnimationBindingCache();
    GenericAnimationBindingCache(const GenericAnimationBindingCache&) = delete;
    GenericAnimationBindingCache& operator=(const GenericAnimationBindingCache&) = delete;

    // Stores the binding of a custom kind for a class and its descendants. A
    // kind outside 0..30 is refused (false); a null binding withdraws the
    // kind. The binding stays its module's.
    bool RegisterBinding(const TypeRecord* classType, int32_t kind, const IAnimationBinding* binding);

    // A binding from property names. Float curves of the Animator whose
    // attribute is a muscle name get custom kind 8 and the muscle's index.
    void GenerateBinding(const char* path, const TypeRecord* classType, int32_t scriptInstanceID, const char* attribute,
                         bool isObjectReference, animation::GenericBinding& out) const;

    // Binds a curve on the object of `transform` (its path's end). The value
    // type, or null with the curve unbound.
    const TypeRecord* BindFloatCurve(const animation::GenericBinding& binding, Transform& transform, BoundCurve& out);
    const TypeRecord* BindObjectReferenceCurve(const animation::GenericBinding& binding, Transform& transform, BoundCurve& out);

    // Field tables built so far, native and script.
    size_t GetBuiltTableCount() const { return m_BuiltTables; }

    struct BoundField
    {
        uint32_t hash;
        int32_t offset;
        uint32_t kind;
        const TypeRecord* referencedType;
    };
    struct BoundFieldTable;

private:
    const TypeRecord* BindCustom(const animation::GenericBinding& binding, Transform& transform, BoundCurve& out) const;
    const TypeRecord* BindNativeField(const animation::GenericBinding& binding, Transform& transform, bool reference, BoundCurve& out);
    const TypeRecord* BindScriptField(const animation::GenericBinding& binding, Transform& transform, bool reference, BoundCurve& out);
    const BoundFieldTable* NativeTable(Object& component);
    BoundFieldTable* MakeTable(const void* scriptClass, const TypeRecord* type, dynamic_array<BoundField>& fields);

    struct RegisteredClass
    {
        const TypeRecord* type;
        int32_t kind;
    };
    dynamic_array<RegisteredClass> m_RegisteredClasses;
    const IAnimationBinding* m_CustomBindings[kCustomBindingKindCount] = {};
    dynamic_array<BoundFieldTable*> m_NativeTables;
    dynamic_array<BoundFieldTable*> m_ScriptTables;
    uint32_t m_ActiveAttribute;
    MuscleIndexFinder m_FindMuscleIndex;
    size_t m_BuiltTables = 0;
};

// Reads and writes of bound values. A float written to a bool (or the active
// flag) counts as true outside ±0.001. The setters answer whether the stored
// value changed (custom kinds and the active flag answer false).
float GetBoundFloatValue(const BoundCurve& bound);
bool SetBoundFloatValue(const BoundCurve& bound, float value);
// The instance ID of the object a reference field holds, 0 for none.
int32_t GetBoundObjectReference(const BoundCurve& bound);
bool SetBoundObjectReference(const BoundCurve& bound, int32_t instanceID);

// The engine-wide cache, null outside the animation module's life.
GenericAnimationBindingCache* GetGenericAnimationBindingCache();
void SetGenericAnimationBindingCache(GenericAnimationBindingCache* cache);
