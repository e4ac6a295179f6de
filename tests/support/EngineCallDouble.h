// A test double of an engine call, written with the script side's types
// (VororEngine::Vector3*, char16_t), registered with the engine binding's
// types (Vector3f*, uint16_t): the call's slot calls a function of its own
// type, which hands the arguments on as the double declares them.
#pragma once

#include <type_traits>

#include "EngineCallWrappers.h"

namespace EngineDouble
{
namespace Detail
{
template <class T> struct EngineSideOf
{
    using Type = typename EngineCall::EngineSide<T>::Type;
};
template <class T> struct EngineSideOf<const T*>
{
    using Type = typename EngineCall::EngineSide<T*>::Type;
};
template <class T> using EngineT = typename EngineSideOf<T>::Type;

template <class To, class From> To Pass(From v)
{
    if constexpr (std::is_same_v<To, From>) return v;
    else if constexpr (std::is_pointer_v<To>) return reinterpret_cast<To>(v);
    else return static_cast<To>(v);
}

template <auto F, class Fn = std::remove_pointer_t<decltype(F)>> struct Adapted;
template <auto F, class R, class... A> struct Adapted<F, R(A...)>
{
    static EngineT<R> Call(EngineT<A>... a)
    {
        if constexpr (std::is_void_v<R>) F(Pass<A>(a)...);
        else return Pass<EngineT<R>>(F(Pass<A>(a)...));
    }
};
} // namespace Detail

// The binding of double F, typed as the engine's binding of its call.
template <auto F> ScriptRuntime::InternalCallBinding Double() { return &Detail::Adapted<F>::Call; }
} // namespace EngineDouble
