// Three small pieces of the framework: bit fields that pack flags and small
// numbers into one unsigned integer (BitField8, BitField16, BitField32), an
// event bus keyed by integer ids (IdEventBus), and SmoothFollow, which makes
// its object trail a target in the plane with damping and optional bounds.
//
// A bit index or range outside the field raises ArgumentOutOfRangeException
// naming the class: a shift past the field's width would lose bits silently.
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineMath.h"

namespace Kavrim
{
template <class V, int W> struct BitField : ScriptRuntime::Object
{
    V value;

    V get_value() { return value; }
    void set_value(V v) { value = v; }
    void Clear() { value = 0; }
    void SetBit(int32_t index, bool on);
    bool GetBit(int32_t index);
    // Stores `number` in bits first..last; the range is 2 to W - 1 bits wide.
    void SetBits(int32_t first, int32_t last, uint32_t number);
    // The bits first..last (first < last) moved down to bit 0.
    uint32_t GetBits(int32_t first, int32_t last);
    // 2^n - 1 for n from 1 to W, else 0.
    static uint32_t MaxValue(int32_t n);
};
using BitField8 = BitField<uint8_t, 8>;
using BitField16 = BitField<uint16_t, 16>;
using BitField32 = BitField<int32_t, 32>;

struct IdEventBus : ScriptRuntime::Object
{
    ScriptRuntime::DictionaryObject* handlers; // Dictionary<int, List<Action<object>>>

    void Constructor();
    // The same callback may be held twice.
    void AddListener(int32_t id, ScriptRuntime::DelegateObject* callback);
    // Removes the callback's first occurrence (same target and method).
    void RemoveListener(int32_t id, ScriptRuntime::DelegateObject* callback);
    void RemoveAll(int32_t id);
    void Clear();
    // Calls the id's callbacks in order, over the entries the list held when
    // the dispatch began (stopping at its end should a callback shorten it).
    void Dispatch(int32_t id, ScriptRuntime::Object* payload);
};

struct SmoothFollow : VororEngine::ScriptBehaviour
{
    VororEngine::Component* target;
    float smoothTimeX;
    float smoothTimeY;
    bool useBounds;
    VororEngine::Vector2 minBounds;
    VororEngine::Vector2 maxBounds;
    float velocityX;
    float velocityY;

    void Constructor();
    void Update();
};

void DefineSmallUtilities(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
