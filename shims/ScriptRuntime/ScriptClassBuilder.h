// Writing scripts in C++: a script class is a plain struct laid out like the
// runtime's objects (derived from ScriptRuntime::Object or from another script
// struct), registered with its fields, methods and attributes in a module's
// definer. See docs/scripting.md for the pattern every script follows.
#pragma once

#include "shims/ScriptRuntime/ScriptMetadata.h"

#include <cassert>
#include <initializer_list>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace ScriptRuntime
{
namespace Detail
{
template <class P> inline constexpr bool kIsScriptRef =
    std::is_pointer_v<P> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<P>>>;

template <class A> TypeSpec TypeSpecOf()
{
    if constexpr (std::is_reference_v<A>)
    {
        TypeSpec s = TypeSpecOf<std::remove_cvref_t<A>>();
        s.byRef = true;
        return s;
    }
    else
    {
        using U = std::remove_cv_t<A>;
        if constexpr (std::is_void_v<U>) return {nullptr, "System.Void"};
        else if constexpr (std::is_same_v<U, bool>) return {nullptr, "System.Boolean"};
        else if constexpr (std::is_same_v<U, char16_t>) return {nullptr, "System.Char"};
        else if constexpr (std::is_integral_v<U>)
        {
            constexpr bool s = std::is_signed_v<U>;
            if constexpr (sizeof(U) == 1) return {nullptr, s ? "System.SByte" : "System.Byte"};
            else if constexpr (sizeof(U) == 2) return {nullptr, s ? "System.Int16" : "System.UInt16"};
            else if constexpr (sizeof(U) == 4) return {nullptr, s ? "System.Int32" : "System.UInt32"};
            else return {nullptr, s ? "System.Int64" : "System.UInt64"};
        }
        else if constexpr (std::is_same_v<U, float>) return {nullptr, "System.Single"};
        else if constexpr (std::is_same_v<U, double>) return {nullptr, "System.Double"};
        else if constexpr (std::is_enum_v<U>)
        {
            TypeSpec s = TypeSpecOf<std::underlying_type_t<U>>();
            s.cppType = &typeid(U); // its enum class when registered, else the integer
            return s;
        }
        else if constexpr (std::is_pointer_v<U>)
        {
            using P = std::remove_cv_t<std::remove_pointer_t<U>>;
            if constexpr (!std::is_base_of_v<Object, P>) return {nullptr, "System.IntPtr"};
            else if constexpr (std::is_same_v<P, Object>) return {nullptr, "System.Object"};
            else if constexpr (std::is_same_v<P, String>) return {nullptr, "System.String"};
            else if constexpr (std::is_same_v<P, Array>) return {nullptr, "System.Array"};
            else return {&typeid(P), ""};
        }
        else return {&typeid(U), ""};
    }
}

// The C++ type a value crosses a direct call as: a script reference as
// Object*, an enum as its integer, anything else as it is. The entry and its
// callers both take their function type from this, so a caller that names the
// receiving class's base, a derived class or an enum's integer calls the entry
// through the entry's own type; a value of another kind (float for int, a
// record for its address) still differs, and is refused.
template <class T, class = void> struct DirectType
{
    using Type = T;
};
template <class T> struct DirectType<T*, std::enable_if_t<std::is_base_of_v<Object, std::remove_cv_t<T>>>>
{
    using Type = Object*;
};
template <class T> struct DirectType<T, std::enable_if_t<std::is_enum_v<T>>>
{
    using Type = std::underlying_type_t<T>;
};
template <> struct DirectType<std::nullptr_t>
{
    using Type = Object*; // a null argument is a null reference
};
template <class T> using DirectT = typename DirectType<std::remove_cv_t<T>>::Type;

template <class T> DirectT<T> ToDirect(T v)
{
    if constexpr (std::is_same_v<std::remove_cv_t<T>, std::nullptr_t>) return nullptr;
    else if constexpr (kIsScriptRef<std::remove_cv_t<T>>) return const_cast<Object*>(static_cast<const Object*>(v));
    else if constexpr (std::is_enum_v<std::remove_cv_t<T>>) return static_cast<DirectT<T>>(v);
    else return v;
}
template <class T> T FromDirect(DirectT<T> v)
{
    if constexpr (kIsScriptRef<std::remove_cv_t<T>>) return static_cast<T>(v);
    else if constexpr (std::is_enum_v<std::remove_cv_t<T>>) return static_cast<T>(v);
    else return v;
}

template <class A> A ArgFrom(void* p)
{
    if constexpr (std::is_reference_v<A>) return *static_cast<std::remove_reference_t<A>*>(p);
    else if constexpr (kIsScriptRef<A>) return static_cast<A>(p);
    else return *static_cast<std::remove_cv_t<A>*>(p);
}

template <class R> Object* ResultToObject(const Method* m, R& r)
{
    if constexpr (kIsScriptRef<R>) return const_cast<Object*>(static_cast<const Object*>(r));
    else return Box(m->returnType->klass, &r);
}

// The two entries of a method registered from C++ (Self is void for static functions).
template <auto F, class R, class Self, class... A> struct Thunk
{
    using DirectFn = DirectT<R>(void*, DirectT<A>...);
    static R Target(void* self, A... a)
    {
        if constexpr (std::is_void_v<Self>) return F(std::forward<A>(a)...);
        else if constexpr (std::is_same_v<Self, Object>) return F(static_cast<Object*>(self), std::forward<A>(a)...);
        else return (static_cast<Self*>(self)->*F)(std::forward<A>(a)...);
    }
    static DirectT<R> Direct(void* self, DirectT<A>... a)
    {
        if constexpr (std::is_void_v<R>) Target(self, FromDirect<A>(a)...);
        else return ToDirect<R>(Target(self, FromDirect<A>(a)...));
    }
    template <size_t... I> static Object* Call(const Method* m, void* self, void** args, std::index_sequence<I...>)
    {
        if constexpr (std::is_void_v<R>)
        {
            Target(self, ArgFrom<A>(args[I])...);
            return nullptr;
        }
        else
        {
            R r = Target(self, ArgFrom<A>(args[I])...);
            return ResultToObject<R>(m, r);
        }
    }
    static Object* Invoke(const Method* m, void* self, void** args) { return Call(m, self, args, std::index_sequence_for<A...>{}); }
};

// A method's return and parameter types, as the functions that make their
// specs: one table per C++ signature, shared by every method that has it.
using TypeSpecFn = TypeSpec (*)();
struct Signature
{
    TypeSpecFn ret;
    const TypeSpecFn* params;
    size_t paramCount;
};
template <class... A> inline constexpr TypeSpecFn kParamSpecs[sizeof...(A) + 1] = {&TypeSpecOf<A>..., nullptr};
template <class R, class... A> inline constexpr Signature kSignature{&TypeSpecOf<R>, kParamSpecs<A...>, sizeof...(A)};

template <class F> struct FnTraits;
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...)>
{
    using Self = C;
    static constexpr bool kMember = true;
    static constexpr const Signature& kSig = kSignature<R, A...>;
    template <auto F> using ThunkOf = Thunk<F, R, C, A...>;
};
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)>
{
    template <auto F> using ThunkOf = Thunk<F, R, const C, A...>;
};
template <class R, class... A> struct FnTraits<R (*)(A...)>
{
    using Self = void;
    static constexpr bool kMember = false;
    static constexpr const Signature& kSig = kSignature<R, A...>;
    template <auto F> using ThunkOf = Thunk<F, R, void, A...>;
};

// A free function whose first parameter is the receiver, as an instance method.
template <class F> struct ReceiverFnTraits;
template <class R, class... A> struct ReceiverFnTraits<R (*)(Object*, A...)>
{
    static constexpr const Signature& kSig = kSignature<R, A...>;
    template <auto F> using ThunkOf = Thunk<F, R, Object, A...>;
};

template <class T, class M> int32_t OffsetOf(M T::*member)
{
    alignas(T) static unsigned char probe[sizeof(T)];
    T* p = reinterpret_cast<T*>(probe);
    return static_cast<int32_t>(reinterpret_cast<unsigned char*>(&(p->*member)) - probe);
}

TypeSpec ParseTypeSpec(const char* name);
void MakeGenericDefinition(Class* klass, int parameterCount);
std::string DefaultParamName(size_t index); // "arg0", "arg1", ...
} // namespace Detail

[[noreturn]] void ThrowMismatchedDirectCall(const Method* m, const std::type_info& called);

// Typed direct call of a method registered from C++ (no boxing, no argument
// array): what compiled script code does for calls it cannot bind statically.
// A caller whose argument or result types differ from the method's in kind
// (see DirectType) is refused with MissingMethodException.
template <class R, class... A> R CallDirect(const Method* m, void* self, A... a)
{
    using Fn = Detail::DirectT<R>(void*, Detail::DirectT<A>...);
    if (!m->direct) Throw(NewMissingMethodException(m->name.c_str()));
    if (*m->directType != typeid(Fn)) ThrowMismatchedDirectCall(m, typeid(Fn));
    if constexpr (std::is_void_v<R>) reinterpret_cast<Fn*>(m->direct)(self, Detail::ToDirect<A>(a)...);
    else return Detail::FromDirect<R>(reinterpret_cast<Fn*>(m->direct)(self, Detail::ToDirect<A>(a)...));
}

// Virtual call: the override of `m` in the receiver's class.
template <class R, class... A> R CallVirtual(Object* self, const Method* m, A... a)
{
    if (!self) ThrowNullReference();
    const std::vector<const Method*>& vtable = self->klass->vtable;
    const Method* target = m->slot >= 0 && size_t(m->slot) < vtable.size() && !(m->klass->flags & kTypeInterface)
                               ? vtable[size_t(m->slot)]
                               : GetVirtualMethod(self, m);
    return CallDirect<R, A...>(target, self, a...);
}

// Typed call of every delegate of a chain in order of addition (result of the last).
template <class R, class... A> R CallDelegate(DelegateObject* d, A... a)
{
    if (!d) ThrowNullReference();
    const int n = GetDelegateCount(d);
    for (int i = 0; i + 1 < n; ++i)
    {
        DelegateObject* one = GetDelegateAt(d, i);
        CallDirect<R, A...>(one->method, one->target, a...);
    }
    DelegateObject* last = GetDelegateAt(d, n - 1);
    return CallDirect<R, A...>(last->method, last->target, a...);
}

// Cached binding of one engine call, resolved by its call signature at first
// use; an unregistered call, or one bound with a C++ type other than R(A...),
// throws MissingMethodException at every call.
template <class Fn> class InternalCall;
template <class R, class... A> class InternalCall<R(A...)>
{
public:
    explicit constexpr InternalCall(const char* signature) : m_Signature(signature) {}
    R operator()(A... a)
    {
        auto fn = m_Slot.load(std::memory_order_acquire);
        if (!fn)
        {
            fn = reinterpret_cast<R (*)(A...)>(BindInternalCall(m_Signature, typeid(R(A...))));
            m_Slot.store(fn, std::memory_order_release);
        }
        return fn(a...);
    }

private:
    const char* m_Signature;
    std::atomic<R (*)(A...)> m_Slot{nullptr};
};

// What the builders of all classes share, compiled once (ScriptClassBuilder.cpp):
// ClassBuilder<T> only turns T's members into type specs, offsets and entries.
class ClassBuilderBase
{
public:
    Class* Get() const { return m_Class; }

protected:
    ClassBuilderBase(ModuleBuilder&, Class* klass) : m_Class(klass) {}

    void Parent(const char* fullName);
    void Parent(const std::type_info& parent) { m_Class->parentSpec = {&parent, ""}; }
    void Implements(const char* fullName);
    void NestedIn(Class* outer);
    void Flags(uint32_t add) { m_Class->flags |= add; }
    void GenericDefinition(int parameterCount);
    void GenericMethodDefinition() { m_LastMethod->genericDefinition = true; }
    void ClassConstructor(void (*cctor)()) { m_Class->classConstructor = cctor; }
    void Attribute(const char* fullName);
    void Attribute(const char* fullName, std::initializer_list<const char*> arguments);
    void AddField(const char* name, Detail::TypeSpecFn spec, int32_t offset, uint32_t flags, void* staticAddress);
    void AddField(const char* name, const char* typeName, int32_t offset, uint32_t flags, void* staticAddress);
    void Value(const char* name, int64_t value);
    void AddMethod(const char* name, const Detail::Signature& signature, std::initializer_list<const char*> names, uint32_t flags,
                   Invoker invoker, void (*direct)(), const std::type_info& directType);
    void AbstractMethod(const char* name, const char* returnType, std::initializer_list<const char*> paramTypes);
    void Virtual() { m_LastMethod->flags |= kMethodVirtual; }
    void Override() { m_LastMethod->flags |= kMethodVirtual; m_LastMethod->wantsOverride = true; }
    void MethodFlags(uint32_t flags) { m_LastMethod->flags = flags; }
    void GivesWay() { m_LastMethod->givesWay = true; }
    void ParamType(int index, const char* typeName);
    void ReturnType(const char* typeName);

private:
    void NewField(const char* name, TypeSpec spec, int32_t offset, uint32_t flags, void* staticAddress);
    ScriptRuntime::Method* NewMethod(const char* name, TypeSpec ret, std::vector<TypeSpec> params,
                                     std::initializer_list<const char*> names, uint32_t flags);

    Class* m_Class;
    ScriptRuntime::Field* m_LastField = nullptr;
    ScriptRuntime::Method* m_LastMethod = nullptr;
};

template <class T> class ClassBuilder : public ClassBuilderBase
{
    using Base = ClassBuilderBase;

public:
    ClassBuilder(ModuleBuilder& module, Class* klass) : Base(module, klass) {}

    ClassBuilder& Parent(const char* fullName) { Base::Parent(fullName); return *this; }
    template <class P> ClassBuilder& Parent()
    {
        static_assert(std::is_base_of_v<P, T>, "a script class derives from its parent's struct");
        Base::Parent(typeid(P));
        return *this;
    }
    ClassBuilder& Implements(const char* fullName) { Base::Implements(fullName); return *this; }
    ClassBuilder& NestedIn(Class* outer) { Base::NestedIn(outer); return *this; }
    ClassBuilder& Flags(uint32_t add) { Base::Flags(add); return *this; }
    ClassBuilder& Abstract() { return Flags(kTypeAbstract); }
    // Fields and parameters name the type parameters "!0", "!1", ... ("!0[]" for arrays).
    ClassBuilder& GenericDefinition(int parameterCount) { Base::GenericDefinition(parameterCount); return *this; }
    // The method added last is an open generic method definition.
    ClassBuilder& GenericMethodDefinition() { Base::GenericMethodDefinition(); return *this; }
    ClassBuilder& ClassConstructor(void (*cctor)()) { Base::ClassConstructor(cctor); return *this; }

    // An attribute of the member added last, or of the class before any member.
    ClassBuilder& Attribute(const char* fullName) { Base::Attribute(fullName); return *this; }
    // A field's attribute with constructor arguments (text), such as a former
    // field name: `.Attribute("VororEngine.Serialization.FormerlySerializedAs", {"oldName"})`.
    ClassBuilder& Attribute(const char* fullName, std::initializer_list<const char*> arguments)
    {
        Base::Attribute(fullName, arguments);
        return *this;
    }

    template <class M> ClassBuilder& Field(const char* name, M T::*member, uint32_t flags = kFieldPublic)
    {
        Base::AddField(name, &Detail::TypeSpecOf<M>, Detail::OffsetOf(member), flags, nullptr);
        return *this;
    }
    // For types the C++ member cannot tell (typed arrays: "System.Int32[]").
    template <class M> ClassBuilder& Field(const char* name, M T::*member, const char* typeName, uint32_t flags = kFieldPublic)
    {
        Base::AddField(name, typeName, Detail::OffsetOf(member), flags, nullptr);
        return *this;
    }
    template <class V> ClassBuilder& StaticField(const char* name, V* address, uint32_t flags = kFieldPublic)
    {
        Base::AddField(name, &Detail::TypeSpecOf<V>, -1, flags | kFieldStatic, address);
        return *this;
    }
    template <class V> ClassBuilder& StaticField(const char* name, V* address, const char* typeName, uint32_t flags = kFieldPublic)
    {
        Base::AddField(name, typeName, -1, flags | kFieldStatic, address);
        return *this;
    }
    // A field laid out by the runtime (classes without a C++ struct of their own).
    ClassBuilder& RuntimeField(const char* typeName, const char* name, uint32_t flags = kFieldPublic)
    {
        Base::AddField(name, typeName, -1, flags, nullptr);
        return *this;
    }
    // A named constant of an enum.
    ClassBuilder& Value(const char* name, int64_t value) { Base::Value(name, value); return *this; }

    template <auto F> ClassBuilder& Method(const char* name, std::initializer_list<const char*> paramNames = {})
    {
        using Tr = Detail::FnTraits<decltype(F)>;
        if constexpr (Tr::kMember) static_assert(std::is_base_of_v<typename Tr::Self, T>, "method of another class");
        using Entry = typename Tr::template ThunkOf<F>;
        Base::AddMethod(name, Tr::kSig, paramNames, Tr::kMember ? kMethodPublic : kMethodPublic | kMethodStatic, &Entry::Invoke,
                        reinterpret_cast<void (*)()>(&Entry::Direct), typeid(typename Entry::DirectFn));
        return *this;
    }
    // An instance method whose body is a free function taking the receiver first.
    template <auto F> ClassBuilder& ReceiverMethod(const char* name, std::initializer_list<const char*> paramNames = {})
    {
        using Tr = Detail::ReceiverFnTraits<decltype(F)>;
        using Entry = typename Tr::template ThunkOf<F>;
        Base::AddMethod(name, Tr::kSig, paramNames, kMethodPublic, &Entry::Invoke, reinterpret_cast<void (*)()>(&Entry::Direct),
                        typeid(typename Entry::DirectFn));
        return *this;
    }
    // A method without a body here (interface member, abstract method).
    ClassBuilder& AbstractMethod(const char* name, const char* returnType, std::initializer_list<const char*> paramTypes = {})
    {
        Base::AbstractMethod(name, returnType, paramTypes);
        return *this;
    }
    // Modifiers of the method added last.
    ClassBuilder& Virtual() { Base::Virtual(); return *this; }
    ClassBuilder& Override() { Base::Override(); return *this; }
    ClassBuilder& MethodFlags(uint32_t flags) { Base::MethodFlags(flags); return *this; }
    // The method added last is dropped when its class defines another of the
    // same name and parameter types: a general form that a hand-written one replaces.
    ClassBuilder& GivesWay() { Base::GivesWay(); return *this; }
    // Parameter types the C++ signature cannot tell, by index.
    ClassBuilder& ParamType(int index, const char* typeName) { Base::ParamType(index, typeName); return *this; }
    // The return type the C++ signature cannot tell ("System.Byte[]", a List`1 instance).
    ClassBuilder& ReturnType(const char* typeName) { Base::ReturnType(typeName); return *this; }
};

// Hands a module's definer the image being built.
class ModuleBuilder
{
public:
    explicit ModuleBuilder(Image* image) : m_Image(image) {}
    Image* GetImage() const { return m_Image; }
    // Classes of another assembly used by this one (opened now if needed).
    void Reference(const char* assemblyFileName);

    // A reference class whose instances are C++ structs T.
    template <class T> ClassBuilder<T> DefineClass(const char* nameSpace, const char* name)
    {
        static_assert(std::is_base_of_v<Object, T>, "script structs start with the object header");
        return ClassBuilder<T>(*this, NewClass(nameSpace, name, &typeid(T), sizeof(T), alignof(T), false));
    }
    // A value type whose unboxed values are C++ structs T.
    template <class T> ClassBuilder<T> DefineValueType(const char* nameSpace, const char* name)
    {
        static_assert(std::is_trivially_copyable_v<T>, "value types are copied bytewise");
        ClassBuilder<T> b(*this, NewClass(nameSpace, name, &typeid(T), sizeof(T), alignof(T), true));
        b.Parent("System.ValueType");
        return b;
    }
    template <class E> ClassBuilder<Object> DefineEnum(const char* nameSpace, const char* name)
    {
        static_assert(std::is_enum_v<E>);
        return ClassBuilder<Object>(*this, NewEnum(nameSpace, name, &typeid(E), Detail::TypeSpecOf<std::underlying_type_t<E>>()));
    }
    ClassBuilder<Object> DefineInterface(const char* nameSpace, const char* name);
    // A class laid out by the runtime from RuntimeField declarations.
    ClassBuilder<Object> DefineRuntimeClass(const char* nameSpace, const char* name);

    Class* NewClass(const char* nameSpace, const char* name, const std::type_info* cppType, size_t size, size_t align, bool valueType);
    Class* NewEnum(const char* nameSpace, const char* name, const std::type_info* cppType, TypeSpec underlying);

private:
    Image* m_Image;
};

} // namespace ScriptRuntime
