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

template <class F> struct FnTraits;
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...)>
{
    using Self = C;
    using Ret = R;
    static constexpr bool kMember = true;
    static std::vector<TypeSpec> Params() { return {TypeSpecOf<A>()...}; }
    template <auto F> using ThunkOf = Thunk<F, R, C, A...>;
};
template <class C, class R, class... A> struct FnTraits<R (C::*)(A...) const> : FnTraits<R (C::*)(A...)>
{
    template <auto F> using ThunkOf = Thunk<F, R, const C, A...>;
};
template <class R, class... A> struct FnTraits<R (*)(A...)>
{
    using Self = void;
    using Ret = R;
    static constexpr bool kMember = false;
    static std::vector<TypeSpec> Params() { return {TypeSpecOf<A>()...}; }
    template <auto F> using ThunkOf = Thunk<F, R, void, A...>;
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

template <class T> class ClassBuilder
{
public:
    ClassBuilder(ModuleBuilder& module, Class* klass) : m_Module(module), m_Class(klass) {}
    Class* Get() const { return m_Class; }

    ClassBuilder& Parent(const char* fullName) { m_Class->parentSpec = Detail::ParseTypeSpec(fullName); return *this; }
    template <class P> ClassBuilder& Parent()
    {
        static_assert(std::is_base_of_v<P, T>, "a script class derives from its parent's struct");
        m_Class->parentSpec = {&typeid(P), ""};
        return *this;
    }
    ClassBuilder& Implements(const char* fullName)
    {
        m_Class->interfaceSpecs.push_back(Detail::ParseTypeSpec(fullName));
        return *this;
    }
    ClassBuilder& NestedIn(Class* outer);
    ClassBuilder& Flags(uint32_t add) { m_Class->flags |= add; return *this; }
    ClassBuilder& Abstract() { return Flags(kTypeAbstract); }
    // Fields and parameters name the type parameters "!0", "!1", ... ("!0[]" for arrays).
    ClassBuilder& GenericDefinition(int parameterCount);
    // The method added last is an open generic method definition.
    ClassBuilder& GenericMethodDefinition() { m_LastMethod->genericDefinition = true; return *this; }
    ClassBuilder& ClassConstructor(void (*cctor)()) { m_Class->classConstructor = cctor; return *this; }

    // An attribute of the member added last, or of the class before any member.
    ClassBuilder& Attribute(const char* fullName)
    {
        TypeSpec s = Detail::ParseTypeSpec(fullName);
        if (m_LastMethod)
        {
            m_LastMethod->attributeSpecs.push_back(s);
            m_LastMethod->attributeArguments.emplace_back();
        }
        else if (m_LastField)
        {
            m_LastField->attributeSpecs.push_back(s);
            m_LastField->attributeArguments.emplace_back();
        }
        else
        {
            m_Class->attributeSpecs.push_back(s);
            m_Class->attributeArguments.emplace_back();
        }
        return *this;
    }
    // A field's attribute with constructor arguments (text), such as a former
    // field name: `.Attribute("VororEngine.Serialization.FormerlySerializedAs", {"oldName"})`.
    ClassBuilder& Attribute(const char* fullName, std::initializer_list<const char*> arguments)
    {
        Attribute(fullName);
        auto& kept = m_LastMethod ? m_LastMethod->attributeArguments
                     : m_LastField ? m_LastField->attributeArguments
                                   : m_Class->attributeArguments;
        kept.back().assign(arguments.begin(), arguments.end());
        return *this;
    }

    template <class M> ClassBuilder& Field(const char* name, M T::*member, uint32_t flags = kFieldPublic)
    {
        return AddField(name, Detail::TypeSpecOf<M>(), Detail::OffsetOf(member), flags, nullptr);
    }
    // For types the C++ member cannot tell (typed arrays: "System.Int32[]").
    template <class M> ClassBuilder& Field(const char* name, M T::*member, const char* typeName, uint32_t flags = kFieldPublic)
    {
        return AddField(name, Detail::ParseTypeSpec(typeName), Detail::OffsetOf(member), flags, nullptr);
    }
    template <class V> ClassBuilder& StaticField(const char* name, V* address, uint32_t flags = kFieldPublic)
    {
        return AddField(name, Detail::TypeSpecOf<V>(), -1, flags | kFieldStatic, address);
    }
    template <class V> ClassBuilder& StaticField(const char* name, V* address, const char* typeName, uint32_t flags = kFieldPublic)
    {
        return AddField(name, Detail::ParseTypeSpec(typeName), -1, flags | kFieldStatic, address);
    }
    // A field laid out by the runtime (classes without a C++ struct of their own).
    ClassBuilder& RuntimeField(const char* typeName, const char* name, uint32_t flags = kFieldPublic)
    {
        return AddField(name, Detail::ParseTypeSpec(typeName), -1, flags, nullptr);
    }
    // A named constant of an enum.
    ClassBuilder& Value(const char* name, int64_t value);

    template <auto F> ClassBuilder& Method(const char* name, std::initializer_list<const char*> paramNames = {})
    {
        using Tr = Detail::FnTraits<decltype(F)>;
        if constexpr (Tr::kMember) static_assert(std::is_base_of_v<typename Tr::Self, T>, "method of another class");
        ScriptRuntime::Method* m = AddMethod(name, Detail::TypeSpecOf<typename Tr::Ret>(), Tr::Params(), paramNames,
                                             Tr::kMember ? kMethodPublic : kMethodPublic | kMethodStatic);
        using Entry = typename Tr::template ThunkOf<F>;
        m->invoker = &Entry::Invoke;
        m->direct = reinterpret_cast<void (*)()>(&Entry::Direct);
        m->directType = &typeid(typename Entry::DirectFn);
        return *this;
    }
    // A method without a body here (interface member, abstract method).
    ClassBuilder& AbstractMethod(const char* name, const char* returnType, std::initializer_list<const char*> paramTypes = {});
    // Modifiers of the method added last.
    ClassBuilder& Virtual() { m_LastMethod->flags |= kMethodVirtual; return *this; }
    ClassBuilder& Override() { m_LastMethod->flags |= kMethodVirtual; m_LastMethod->wantsOverride = true; return *this; }
    ClassBuilder& MethodFlags(uint32_t flags) { m_LastMethod->flags = flags; return *this; }
    // Parameter types the C++ signature cannot tell, by index.
    ClassBuilder& ParamType(int index, const char* typeName);
    // The return type the C++ signature cannot tell ("System.Byte[]", a List`1 instance).
    ClassBuilder& ReturnType(const char* typeName)
    {
        m_LastMethod->returnSpec = Detail::ParseTypeSpec(typeName);
        return *this;
    }

private:
    ClassBuilder& AddField(const char* name, TypeSpec spec, int32_t offset, uint32_t flags, void* staticAddress);
    ScriptRuntime::Method* AddMethod(const char* name, TypeSpec ret, std::vector<TypeSpec> params,
                                     std::initializer_list<const char*> names, uint32_t flags);

    ModuleBuilder& m_Module;
    Class* m_Class;
    ScriptRuntime::Field* m_LastField = nullptr;
    ScriptRuntime::Method* m_LastMethod = nullptr;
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

template <class T> ClassBuilder<T>& ClassBuilder<T>::NestedIn(Class* outer)
{
    m_Class->declaringClass = outer;
    outer->nested.push_back(m_Class);
    m_Class->flags = (m_Class->flags & ~kTypePublic) | kTypeNestedPublic;
    return *this;
}

template <class T> ClassBuilder<T>& ClassBuilder<T>::GenericDefinition(int parameterCount)
{
    Detail::MakeGenericDefinition(m_Class, parameterCount);
    return *this;
}

template <class T> ClassBuilder<T>& ClassBuilder<T>::Value(const char* name, int64_t value)
{
    TypeSpec self;
    self.cppType = m_Class->cppType;
    self.name = GetClassFullName(m_Class);
    AddField(name, self, -1, kFieldPublic | kFieldStatic | kFieldLiteral, nullptr);
    m_LastField->constant = value;
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::AbstractMethod(const char* name, const char* returnType, std::initializer_list<const char*> paramTypes)
{
    std::vector<TypeSpec> params;
    for (const char* p : paramTypes) params.push_back(Detail::ParseTypeSpec(p));
    AddMethod(name, Detail::ParseTypeSpec(returnType), std::move(params), {}, kMethodPublic | kMethodVirtual | kMethodAbstract);
    return *this;
}

template <class T> ClassBuilder<T>& ClassBuilder<T>::ParamType(int index, const char* typeName)
{
    m_LastMethod->params.at(static_cast<size_t>(index)).spec = Detail::ParseTypeSpec(typeName);
    return *this;
}

template <class T>
ClassBuilder<T>& ClassBuilder<T>::AddField(const char* name, TypeSpec spec, int32_t offset, uint32_t flags, void* staticAddress)
{
    auto f = std::make_unique<ScriptRuntime::Field>();
    f->name = name;
    f->parent = m_Class;
    f->spec = std::move(spec);
    f->flags = flags;
    if (offset >= 0) f->offset = offset + (m_Class->valueType && !m_Class->isEnum ? static_cast<int32_t>(kObjectHeaderSize) : 0);
    f->staticAddress = staticAddress;
    m_LastField = f.get();
    m_LastMethod = nullptr;
    m_Class->fields.push_back(std::move(f));
    return *this;
}

template <class T>
ScriptRuntime::Method* ClassBuilder<T>::AddMethod(const char* name, TypeSpec ret, std::vector<TypeSpec> params,
                                                  std::initializer_list<const char*> names, uint32_t flags)
{
    auto m = std::make_unique<ScriptRuntime::Method>();
    m->name = name;
    m->klass = m_Class;
    m->returnSpec = std::move(ret);
    m->flags = flags;
    auto nameIt = names.begin();
    for (size_t i = 0; i < params.size(); ++i)
    {
        Parameter p;
        p.spec = std::move(params[i]);
        if (nameIt != names.end()) p.name = *nameIt++;
        else p.name = Detail::DefaultParamName(i);
        m->params.push_back(std::move(p));
    }
    m_LastMethod = m.get();
    m_LastField = nullptr;
    m_Class->methods.push_back(std::move(m));
    return m_LastMethod;
}
} // namespace ScriptRuntime
