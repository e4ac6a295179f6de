// The runtime's metadata records. Engine code uses the accessors of
// ScriptRuntime.h; these definitions serve the runtime and ScriptClassBuilder.h.
#pragma once

#include "shims/ScriptRuntime/ScriptRuntime.h"

#include <atomic>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace ScriptRuntime
{
// A type named before its class may exist: by C++ type or by text
// ("System.Int32", "Ns.Outer/Inner[]", "System.String&"); resolved when the
// module is finished.
struct TypeSpec
{
    const std::type_info* cppType = nullptr;
    std::string name;
    bool byRef = false;
};

struct Type
{
    TypeKind kind = kTypeClass;
    bool byRef = false;
    Class* klass = nullptr;
};

struct Parameter
{
    std::string name;
    Type* type = nullptr;
    TypeSpec spec;
};

struct Method
{
    std::string name;
    Class* klass = nullptr;
    std::vector<Parameter> params;
    Type* returnType = nullptr;
    TypeSpec returnSpec;
    uint32_t flags = kMethodPublic;
    std::vector<Class*> attributes;
    std::vector<TypeSpec> attributeSpecs;
    std::vector<std::vector<std::string>> attributeArguments; // parallel to attributeSpecs
    Invoker invoker = nullptr;
    void (*direct)() = nullptr; // typed entry R(void* self, Args...) for direct calls (see Detail::DirectType)
    const std::type_info* directType = nullptr; // the entry's function type
    const Method* overrides = nullptr;
    bool wantsOverride = false;
    bool genericDefinition = false;
    bool givesWay = false; // dropped for a method of the same signature (ClassBuilder::GivesWay)
    int32_t slot = -1; // virtual table slot
    Object* infoObject = nullptr; // its System.Reflection.MethodInfo, made on first use
};

struct Field
{
    std::string name;
    Class* parent = nullptr;
    Type* type = nullptr;
    TypeSpec spec;
    uint32_t flags = kFieldPublic;
    int32_t offset = -1; // -1 before layout when not given by C++
    void* staticAddress = nullptr;
    int64_t constant = 0; // literal value of an enum member
    std::vector<Class*> attributes;
    std::vector<TypeSpec> attributeSpecs;
    std::vector<std::vector<std::string>> attributeArguments; // parallel to attributeSpecs
};

struct Class
{
    std::string name;
    std::string nameSpace;
    Image* image = nullptr;
    Class* parent = nullptr;
    TypeSpec parentSpec;
    Class* declaringClass = nullptr;
    std::vector<Class*> interfaces;
    std::vector<TypeSpec> interfaceSpecs;
    std::vector<Class*> nested;
    std::vector<Class*> attributes;
    std::vector<TypeSpec> attributeSpecs;
    std::vector<std::vector<std::string>> attributeArguments; // parallel to attributeSpecs
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<std::unique_ptr<Method>> methods;
    uint32_t flags = kTypePublic;
    bool valueType = false;
    bool isEnum = false;
    bool genericDefinition = false;
    bool genericInstance = false;
    Class* genericDefinitionClass = nullptr;
    std::vector<Class*> genericArguments;
    std::vector<std::unique_ptr<Class>> genericParameters; // of a definition: "!0", "!1", ...
    std::vector<Class*> genericInstances;
    Class* elementClass = nullptr; // arrays
    int rank = 0;
    Type* enumBase = nullptr;
    TypeSpec enumBaseSpec;
    int32_t instanceSize = 0;      // heap object size, header included
    int32_t valueSize = 0;         // value types: size of the unboxed value
    int32_t elementSize = 0;       // arrays
    int32_t alignment = 8;
    bool explicitLayout = false;   // offsets and size come from a C++ struct
    const std::type_info* cppType = nullptr;
    Type byval;
    Type byref;
    std::vector<uint32_t> refOffsets; // reference slots inside a heap object
    std::vector<const Method*> vtable;
    const Method* finalizer = nullptr; // the most derived instance "Finalize()", if any
    std::vector<Field*> staticFields;
    void (*classConstructor)() = nullptr;
    std::atomic<int> cctorState{0}; // 0 not run, 1 running, 2 done, 3 failed
    ExceptionObject* cctorFailure = nullptr;
    uint32_t cctorFailureHandle = 0;
    std::atomic<Object*> typeObject{nullptr}; // read without the lock once made
    std::atomic<Class*> arrayClass{nullptr}; // rank-1 array of this class
    bool laidOut = false;
    bool resolved = false;
};

struct Image
{
    std::string name;
    std::vector<std::unique_ptr<Class>> classes; // every class, nested ones too
    // The module's own classes by "Ns.Name", in the order made: a look-up by
    // name in a given image need not walk every class of it.
    std::unordered_map<std::string, std::vector<Class*>> classesByFullName;
    std::vector<Image*> references;
};
} // namespace ScriptRuntime
