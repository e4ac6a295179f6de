#pragma once

#include <type_traits>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

// The per-class callbacks of a registration; each may be null.
struct ClassCallbacks
{
    TypeCallback initialize = nullptr;
    TypeCallback postInitialize = nullptr;
    TypeCallback cleanup = nullptr;
};

Object* ProduceAbstractObject(MemLabel label, ObjectCreationMode mode);

// Registers a native class under its name and ID; numbering happens later, in
// TypeRegistry::InitializeAllTypes.
template<class T, class Base>
void RegisterNativeClass(const char* name, const char* classNamespace, int32_t classID, bool isAbstract, ClassCallbacks callbacks = {})
{
    static_assert(std::is_base_of<Base, T>::value, "the registered base is the C++ base");
    TypeRegistration r = {};
    r.record = TypeRecord{ TypeOf<Base>(), isAbstract ? &ProduceAbstractObject : &ConstructObjectOfClass<T>, name, classNamespace, classID,
        int32_t(sizeof(T)), TypeRecord::kUnregistered, 0, isAbstract, false, nullptr, 0 };
    r.slot = &TypeContainer<T>::rtti;
    r.initialize = callbacks.initialize;
    r.postInitialize = callbacks.postInitialize;
    r.cleanup = callbacks.cleanup;
    TypeRegistry::RegisterType(r);
}

// A module that owns native classes registers them through one of these at
// namespace scope, in the file that implements the classes: wherever the
// classes are linked in, RegisterAllClasses registers them with the rest.
struct ModuleClassRegistrar
{
    explicit ModuleClassRegistrar(void (*registerClasses)());
    void (*registerClasses)();
    ModuleClassRegistrar* next;
};
