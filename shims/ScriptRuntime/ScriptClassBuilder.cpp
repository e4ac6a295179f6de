// The untyped half of ClassBuilder<T>: compiled once here instead of once per
// class in every module's definer.
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ScriptRuntime
{
// Fills in the metadata of one class from the calls of a module's definer: type names become
// specs, and fields and methods are appended to the class. NewField and NewMethod remember the
// member they add and clear the memory of the other kind, so at most one of m_LastField and
// m_LastMethod is set. Attributes and modifiers land on that member, which makes the order of
// calls part of a definition.
void ClassBuilderBase::Parent(const char* fullName) { m_Class->parentSpec = Detail::ParseTypeSpec(fullName); }

void ClassBuilderBase::Implements(const char* fullName) { m_Class->interfaceSpecs.push_back(Detail::ParseTypeSpec(fullName)); }

void ClassBuilderBase::NestedIn(Class* outer)
{
    m_Class->declaringClass = outer;
    outer->nested.push_back(m_Class);
    // The public bit goes out before the nested one comes in; the other flags stay.
    m_Class->flags = (m_Class->flags & ~kTypePublic) | kTypeNestedPublic;
}

void ClassBuilderBase::GenericDefinition(int parameterCount) { Detail::MakeGenericDefinition(m_Class, parameterCount); }

void ClassBuilderBase::Attribute(const char* fullName)
{
    TypeSpec s = Detail::ParseTypeSpec(fullName);
    if (m_LastMethod)
    {
        // The specs and the argument lists grow in step: entry i of one belongs to entry i of the
        // other, so an attribute without arguments still adds an empty list.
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
}

void ClassBuilderBase::Attribute(const char* fullName, std::initializer_list<const char*> arguments)
{
    Attribute(fullName);
    // Chooses in the same order as the overload just called, so back() is the list that call
    // added.
    auto& kept = m_LastMethod ? m_LastMethod->attributeArguments
                 : m_LastField ? m_LastField->attributeArguments
                               : m_Class->attributeArguments;
    kept.back().assign(arguments.begin(), arguments.end());
}

void ClassBuilderBase::AddField(const char* name, Detail::TypeSpecFn spec, int32_t offset, uint32_t flags, void* staticAddress)
{
    NewField(name, spec(), offset, flags, staticAddress);
}

void ClassBuilderBase::AddField(const char* name, const char* typeName, int32_t offset, uint32_t flags, void* staticAddress)
{
    NewField(name, Detail::ParseTypeSpec(typeName), offset, flags, staticAddress);
}

void ClassBuilderBase::Value(const char* name, int64_t value)
{
    // The constant is typed as the enum itself, by C++ type and by name, not as its underlying
    // integer.
    TypeSpec self;
    self.cppType = m_Class->cppType;
    self.name = GetClassFullName(m_Class);
    NewField(name, self, -1, kFieldPublic | kFieldStatic | kFieldLiteral, nullptr);
    m_LastField->constant = value;
}

void ClassBuilderBase::AddMethod(const char* name, const Detail::Signature& signature, std::initializer_list<const char*> names,
                                 uint32_t flags, Invoker invoker, void (*direct)(), const std::type_info& directType)
{
    std::vector<TypeSpec> params;
    params.reserve(signature.paramCount);
    // Stops at paramCount; the table has a null entry after the last function.
    for (size_t i = 0; i < signature.paramCount; ++i) params.push_back(signature.params[i]());
    ScriptRuntime::Method* m = NewMethod(name, signature.ret(), std::move(params), names, flags);
    m->invoker = invoker;
    m->direct = direct;
    // Keeping the address is enough, as type_info objects last as long as the program. CallDirect
    // compares it before it casts `direct` back.
    m->directType = &directType;
}

void ClassBuilderBase::AbstractMethod(const char* name, const char* returnType, std::initializer_list<const char*> paramTypes)
{
    std::vector<TypeSpec> params;
    for (const char* p : paramTypes) params.push_back(Detail::ParseTypeSpec(p));
    NewMethod(name, Detail::ParseTypeSpec(returnType), std::move(params), {}, kMethodPublic | kMethodVirtual | kMethodAbstract);
}

void ClassBuilderBase::ParamType(int index, const char* typeName)
{
    // A wrong index throws std::out_of_range; a negative one becomes a huge size_t and fails the
    // same way.
    m_LastMethod->params.at(static_cast<size_t>(index)).spec = Detail::ParseTypeSpec(typeName);
}

void ClassBuilderBase::ReturnType(const char* typeName) { m_LastMethod->returnSpec = Detail::ParseTypeSpec(typeName); }

void ClassBuilderBase::NewField(const char* name, TypeSpec spec, int32_t offset, uint32_t flags, void* staticAddress)
{
    auto f = std::make_unique<ScriptRuntime::Field>();
    f->name = name;
    f->parent = m_Class;
    f->spec = std::move(spec);
    f->flags = flags;
    // A value type's struct has no object header, so the header's size is added: a member at 4 is
    // stored as 4 + kObjectHeaderSize. An offset of -1 (static, literal or runtime-laid field)
    // leaves the field's default.
    if (offset >= 0) f->offset = offset + (m_Class->valueType && !m_Class->isEnum ? static_cast<int32_t>(kObjectHeaderSize) : 0);
    f->staticAddress = staticAddress;
    // Taken before the move; the field itself stays in place when the vector takes ownership or
    // grows.
    m_LastField = f.get();
    m_LastMethod = nullptr;
    m_Class->fields.push_back(std::move(f));
}

ScriptRuntime::Method* ClassBuilderBase::NewMethod(const char* name, TypeSpec ret, std::vector<TypeSpec> params,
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
        // Names may run out early: two parameters with {"key"} become "key" and "arg1". Surplus
        // names are ignored.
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
