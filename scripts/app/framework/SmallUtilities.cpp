/*
 * Implements bit-field arithmetic, a callback table keyed by id and a damped follower, and
 * registers them for scripts. The bit fields check their indices before shifting, and work on an
 * unsigned copy of the value. The event bus creates a list when an id gets its first listener, and
 * adding, removing and dispatching all find it through the same lookup. The follower carries its
 * damping velocities from one frame to the next.
 */
#include "scripts/app/framework/SmallUtilities.h"

#include <cmath>
#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineComponents.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
template <int W> const char* BitFieldName()
{
    if constexpr (W == 8) return "BitField8";
    else if constexpr (W == 16) return "BitField16";
    else return "BitField32";
}

[[noreturn]] void BitFieldError(const char* className, const std::string& what)
{
    ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", (std::string(className) + ": " + what).c_str());
}

template <int W> void CheckIndex(int32_t index)
{
    // For the 8-bit field 0 to 7 pass, while 8 and -1 throw. It has to run before the shift, since
    // shifting a 32-bit number by a negative count or by 32 or more is undefined in C++.
    if (index < 0 || index >= W) BitFieldError(BitFieldName<W>(), "bit " + std::to_string(index) + " is outside 0.." + std::to_string(W - 1));
}

bool SameCallback(ScriptRuntime::DelegateObject* a, ScriptRuntime::DelegateObject* b)
{
    // Two separate delegate objects count as the same when target and method agree, so a listener
    // can be removed with a newly made delegate. Delegates with an invocation list match only as
    // the identical object.
    return a == b || (a && b && !a->invocationList && !b->invocationList && a->target == b->target && a->method == b->method);
}
} // namespace

template <class V, int W> void BitField<V, W>::SetBit(int32_t index, bool on)
{
    CheckIndex<W>(index);
    // The one is unsigned so that bit 31 of the 32-bit field can be set without overflowing a
    // signed integer.
    const uint32_t bit = uint32_t(1) << index;
    value = V(on ? uint32_t(value) | bit : uint32_t(value) & ~bit);
}

template <class V, int W> bool BitField<V, W>::GetBit(int32_t index)
{
    CheckIndex<W>(index);
    // The unsigned copy makes the right shift bring in zeros even when the 32-bit field holds a
    // negative number.
    return (uint32_t(value) >> index & 1u) != 0;
}

template <class V, int W> uint32_t BitField<V, W>::MaxValue(int32_t n)
{
    if (n < 1 || n > W) return 0;
    // A width of 32 gets its own case because shifting a 32-bit one by 32 is undefined; n = 3
    // gives 8 - 1 = 7.
    return n == 32 ? UINT32_MAX : (uint32_t(1) << n) - 1;
}

template <class V, int W> void BitField<V, W>::SetBits(int32_t first, int32_t last, uint32_t number)
{
    // The cast to a byte turns reversed ranges into large lengths: first 5 and last 3 give -1,
    // which becomes 255 and is refused as too wide. A range such as 0 to 257 wraps to 2 and passes
    // both width tests, so the index checks below are needed to refuse it.
    const int32_t length = uint8_t(last - first + 1);
    const char* name = BitFieldName<W>();
    if (length < 2) BitFieldError(name, "a range is at least 2 bits wide");
    if (length >= W) BitFieldError(name, "a range is narrower than the field's " + std::to_string(W) + " bits");
    CheckIndex<W>(first);
    CheckIndex<W>(last);
    // A number too wide for the range is refused, since its upper bits would spill into the
    // neighbouring bits.
    if (number > MaxValue(length)) BitFieldError(name, std::to_string(number) + " does not fit in " + std::to_string(length) + " bits");
    // Clears the range, then puts the number in. With 0x81 in an 8-bit field, storing 5 in bits 2
    // to 4 gives the mask 0x1C and the shifted number 0x14, so the value becomes 0x95.
    const uint32_t mask = MaxValue(length) << first;
    value = V((uint32_t(value) & ~mask) | (number << first));
}

template <class V, int W> uint32_t BitField<V, W>::GetBits(int32_t first, int32_t last)
{
    if (first >= last) BitFieldError(BitFieldName<W>(), "the first bit must come before the last");
    CheckIndex<W>(first);
    CheckIndex<W>(last);
    const uint32_t length = uint32_t(last - first + 1);
    // Computed in 64 bits because W may be 32, where the shift would not fit a 32-bit integer.
    const uint64_t widthMask = (uint64_t(1) << W) - 1;
    // Pushes the bits above last out of the field, then moves the range down. Reading bits 2 to 4
    // of 0x95 shifts left by 3 and masks to 0xA8; shifting right by 8 - 3 = 5 gives 5. Unlike
    // SetBits, this accepts the full width.
    const uint64_t raised = (uint64_t(uint32_t(value)) << (W - 1 - last)) & widthMask;
    return uint32_t(raised >> (W - length));
}

// The member bodies live in this file, so other files can link only against the widths
// instantiated here.
template struct BitField<uint8_t, 8>;
template struct BitField<uint16_t, 16>;
template struct BitField<int32_t, 32>;

// ---- IdEventBus ---------------------------------------------------------------------------

namespace
{
ScriptRuntime::ListObject* ListOf(ScriptRuntime::DictionaryObject* handlers, int32_t id)
{
    // The lookup yields the address of the stored list pointer, hence the second dereference; a
    // missing table or id gives null.
    void* slot = handlers ? ScriptRuntime::DictionaryFind(handlers, &id) : nullptr;
    return slot ? *static_cast<ScriptRuntime::ListObject**>(slot) : nullptr;
}
} // namespace

void IdEventBus::Constructor()
{
    ScriptRuntime::Class* self = ScriptRuntime::GetObjectClass(this);
    // The table must exist before the first AddListener, which stores into it without a check.
    handlers = ScriptRuntime::NewDictionary(ScriptRuntime::FindCorlibClass("System", "Int32"),
                                            ScriptRuntime::FindClassByTypeName(self, "System.Collections.Generic.List`1[System.Action`1[System.Object]]"));
}

void IdEventBus::AddListener(int32_t id, ScriptRuntime::DelegateObject* callback)
{
    ScriptRuntime::ListObject* list = ListOf(handlers, id);
    if (!list)
    {
        // The first listener of an id creates its list, and later ones are appended, which keeps
        // the calling order.
        list = ScriptRuntime::NewList(ScriptRuntime::FindClassByTypeName(ScriptRuntime::GetObjectClass(this), "System.Action`1[System.Object]"));
        ScriptRuntime::DictionarySet(handlers, &id, &list);
    }
    ScriptRuntime::ListAdd(list, &callback);
}

void IdEventBus::RemoveListener(int32_t id, ScriptRuntime::DelegateObject* callback)
{
    ScriptRuntime::ListObject* list = ListOf(handlers, id);
    for (int32_t i = 0; i < ScriptRuntime::ListCount(list); ++i)
        if (SameCallback(*static_cast<ScriptRuntime::DelegateObject**>(ScriptRuntime::ListElementAddress(list, i)), callback))
        {
            ScriptRuntime::ListRemoveAt(list, i);
            // Stops after one removal, so a callback added twice needs two calls to disappear.
            return;
        }
}

void IdEventBus::RemoveAll(int32_t id)
{
    // Drops the id's entry as a whole; the next AddListener for it starts a new list.
    if (handlers) ScriptRuntime::HashedRemove(handlers, &id);
}

void IdEventBus::Clear()
{
    if (handlers) ScriptRuntime::HashedClear(handlers);
}

void IdEventBus::Dispatch(int32_t id, ScriptRuntime::Object* payload)
{
    ScriptRuntime::ListObject* list = ListOf(handlers, id);
    // The count is taken once, so a callback that adds another listener to the same id on each
    // call cannot keep the loop running. The list's present length is tested as well, because a
    // callback may remove entries.
    const int32_t count = ScriptRuntime::ListCount(list);
    for (int32_t i = 0; i < count && i < ScriptRuntime::ListCount(list); ++i)
    {
        auto* callback = *static_cast<ScriptRuntime::DelegateObject**>(ScriptRuntime::ListElementAddress(list, i));
        if (callback) ScriptRuntime::CallDelegate<void, ScriptRuntime::Object*>(callback, payload);
    }
}

// ---- SmoothFollow -------------------------------------------------------------------------

void SmoothFollow::Constructor()
{
    smoothTimeX = 0.05f;
    smoothTimeY = 0.05f;
    // These limits, x from -10 to 10 and y from -5 to 5, take effect only while useBounds is set.
    minBounds = {-10, -5};
    maxBounds = {10, 5};
}

void SmoothFollow::Update()
{
    if (!target) return;
    VororEngine::Vector3 own{}, goal{};
    ScriptRuntime::Object* transform = get_transform();
    EngineCall::Transform_INTERNAL_get_position(transform, &own);
    EngineCall::Transform_INTERNAL_get_position(target->get_transform(), &goal);
    const float dt = EngineCall::Time_get_deltaTime();
    // Each axis has its own velocity, which SmoothDamp updates and needs again next frame; sharing
    // or resetting it would make the motion jerk. The infinite limit leaves the speed uncapped.
    float x = VororEngine::Mathf::SmoothDamp(own.x, goal.x, velocityX, smoothTimeX, INFINITY, dt);
    float y = VororEngine::Mathf::SmoothDamp(own.y, goal.y, velocityY, smoothTimeY, INFINITY, dt);
    if (useBounds)
    {
        // Clamping after the damping limits the object itself, not its goal: a damped x of 12 with
        // a maximum of 10 places it at 10.
        x = VororEngine::Mathf::Clamp(x, minBounds.x, maxBounds.x);
        y = VororEngine::Mathf::Clamp(y, minBounds.y, maxBounds.y);
    }
    // Keeps the object's own z, so following never changes its depth.
    VororEngine::Vector3 next{x, y, own.z};
    EngineCall::Transform_INTERNAL_set_position(transform, &next);
}

namespace
{
template <class F> void DefineBitField(ScriptRuntime::ModuleBuilder& m, const char* name, const char* valueType)
{
    // The name should match the one BitFieldName gives for the same width, as that is what the
    // error messages show.
    m.DefineClass<F>(kAppNamespace, name)
        .Field("value", &F::value, valueType, ScriptRuntime::kFieldPrivate)
        .template Method<&F::get_value>("get_value")
        .template Method<&F::set_value>("set_value", {"value"})
        .template Method<&F::Clear>("Clear")
        .template Method<&F::SetBit>("SetBit", {"index", "on"})
        .template Method<&F::GetBit>("GetBit", {"index"})
        .template Method<&F::SetBits>("SetBits", {"first", "last", "number"})
        .template Method<&F::GetBits>("GetBits", {"first", "last"})
        .template Method<&F::MaxValue>("MaxValue", {"n"});
}
} // namespace

void DefineSmallUtilities(ScriptRuntime::ModuleBuilder& m)
{
    DefineBitField<BitField8>(m, "BitField8", "System.Byte");
    DefineBitField<BitField16>(m, "BitField16", "System.UInt16");
    DefineBitField<BitField32>(m, "BitField32", "System.Int32");
    const char* callback = "System.Action`1[System.Object]";
    // Parameter index 1 is the callback, the second argument; its delegate type is given by name
    // because the C++ type is a plain DelegateObject.
    m.DefineClass<IdEventBus>(kAppNamespace, "IdEventBus")
        .Field("handlers", &IdEventBus::handlers, "System.Collections.Generic.Dictionary`2[System.Int32,System.Collections.Generic.List`1[System.Action`1[System.Object]]]",
               ScriptRuntime::kFieldPrivate)
        .Method<&IdEventBus::Constructor>(".ctor")
        .Method<&IdEventBus::AddListener>("AddListener", {"id", "callback"})
        .ParamType(1, callback)
        .Method<&IdEventBus::RemoveListener>("RemoveListener", {"id", "callback"})
        .ParamType(1, callback)
        .Method<&IdEventBus::RemoveAll>("RemoveAll", {"id"})
        .Method<&IdEventBus::Clear>("Clear")
        .Method<&IdEventBus::Dispatch>("Dispatch", {"id", "payload"});
    using S = SmoothFollow;
    // Scripts see the target as a Transform although the C++ field is a Component.
    m.DefineClass<S>(kAppNamespace, "SmoothFollow")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("target", &S::target, "VororEngine.Transform")
        .Field("smoothTimeX", &S::smoothTimeX)
        .Field("smoothTimeY", &S::smoothTimeY)
        .Field("useBounds", &S::useBounds)
        .Field("minBounds", &S::minBounds)
        .Field("maxBounds", &S::maxBounds)
        .Field("velocityX", &S::velocityX, ScriptRuntime::kFieldPrivate)
        .Field("velocityY", &S::velocityY, ScriptRuntime::kFieldPrivate)
        .Method<&S::Constructor>(".ctor")
        .Method<&S::Update>("Update");
}
} // namespace Kavrim
