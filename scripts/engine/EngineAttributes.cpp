// The attributes the engine reads from script classes when it adds components
// or orders their updates, and the helpers it calls to read them.
#include <vector>

#include "scripts/engine/EngineGenerics.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::Class;

struct DisallowMultipleComponent : ScriptRuntime::Object
{
};
// The engine reads the required types from the attribute's arguments; scripts
// that ask for the attribute object get them through its constructors.
struct RequireComponent : ScriptRuntime::Object
{
    // The slots fill from the first one on. A constructor with fewer arguments leaves the later
    // slots unassigned, so Construct1 writes m_Type0 alone.
    ScriptRuntime::Object* m_Type0;
    ScriptRuntime::Object* m_Type1;
    ScriptRuntime::Object* m_Type2;

    void Construct1(ScriptRuntime::Object* requiredComponent) { m_Type0 = requiredComponent; }
    void Construct2(ScriptRuntime::Object* a, ScriptRuntime::Object* b) { m_Type0 = a, m_Type1 = b; }
    void Construct3(ScriptRuntime::Object* a, ScriptRuntime::Object* b, ScriptRuntime::Object* c) { m_Type0 = a, m_Type1 = b, m_Type2 = c; }
};
// Image effects: run after the opaque geometry; continue the chain in low dynamic range.
struct ImageEffectOpaque : ScriptRuntime::Object
{
};
struct ImageEffectTransformsToLDR : ScriptRuntime::Object
{
};
// Where a class's updates run among the others when its script asset sets no order:
// lower first. A derived class inherits its parent's unless it carries its own.
struct DefaultExecutionOrder : ScriptRuntime::Object
{
    int32_t m_Order;

    void Construct(int32_t order) { m_Order = order; }
    int32_t get_order() const { return m_Order; }
};

// These are static queries that take a System.Type object. The first two walk the class chain
// themselves, while the execution order query leaves the search to GetCustomAttributeOfType.
struct AttributeHelperEngine : ScriptRuntime::Object
{
    static ScriptRuntime::Object* GetParentTypeDisallowingMultipleInclusion(ScriptRuntime::Object* type);
    static Array* GetRequiredComponents(ScriptRuntime::Object* type);
    static int32_t GetDefaultExecutionOrderFor(ScriptRuntime::Object* type);
};

Class* s_ScriptBehaviour;
Class* s_Disallow;
Class* s_Require;
Class* s_Type;
Class* s_ExecutionOrder;
// Each row ties an assembly, namespace and class name to the static pointer that receives the
// class. The pointers must not be read before InitializeMethodMetadata has run on s_Metadata.
const ScriptRuntime::ClassReference kClasses[] = {{"VororEngine.dll", "VororEngine", "ScriptBehaviour", &s_ScriptBehaviour},
                                                  {"VororEngine.dll", "VororEngine", "DisallowMultipleComponent", &s_Disallow},
                                                  {"VororEngine.dll", "VororEngine", "RequireComponent", &s_Require},
                                                  {"mscorlib.dll", "System", "Type", &s_Type},
                                                  {"VororEngine.dll", "VororEngine", "DefaultExecutionOrder", &s_ExecutionOrder}};
// The count must equal the number of rows in kClasses, so adding a class means changing both.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 5, nullptr, 0, 0};

// The class chain below ScriptBehaviour, from the class itself upwards.
std::vector<Class*> ScriptChain(ScriptRuntime::Object* type)
{
    // This has to come before the loop, because s_ScriptBehaviour is the loop's stopping point.
    // The other methods also rely on it: they call ScriptChain first and read s_Disallow,
    // s_Require or s_Type afterwards.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    std::vector<Class*> chain;
    // A null type gives an empty chain. A type that does not derive from ScriptBehaviour never
    // meets the stopping class, so its chain runs up to the root.
    for (Class* k = type ? ScriptRuntime::ClassFromSystemType(type) : nullptr; k && k != s_ScriptBehaviour; k = ScriptRuntime::GetParentClass(k))
        chain.push_back(k);
    return chain;
}

ScriptRuntime::Object* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(ScriptRuntime::Object* type)
{
    Class* found = nullptr;
    // The loop does not stop at the first match, so the carrier nearest to ScriptBehaviour wins.
    // With C deriving from B and B from A, and the attribute on A and B, the chain is C, B, A and
    // the result is A.
    for (Class* k : ScriptChain(type))
        if (ScriptRuntime::ClassHasAttribute(k, s_Disallow))
            found = k;
    return found ? ScriptRuntime::SystemTypeFromClass(found) : nullptr;
}

Array* AttributeHelperEngine::GetRequiredComponents(ScriptRuntime::Object* type)
{
    // Two candidate results are gathered in one pass: `types` holds the resolved classes without
    // gaps, and `directSlots` holds three entries for each attribute on the last class of the
    // chain, nulls included. Which of them is returned depends on how many classes and attributes
    // took part.
    const std::vector<Class*> chain = ScriptChain(type);
    std::vector<Class*> types;
    int carriers = 0;
    size_t attributes = 0;
    bool onlyDirectChild = true;
    std::vector<Class*> directSlots;
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const auto arguments = ScriptRuntime::GetClassAttributeArguments(chain[i], s_Require);
        if (arguments.empty())
            continue;
        ++carriers;
        attributes += arguments.size();
        // The last index of the chain is the class right below ScriptBehaviour. One carrier
        // anywhere else makes this false for good.
        onlyDirectChild = onlyDirectChild && i + 1 == chain.size();
        for (const auto& attribute : arguments)
            for (size_t slot = 0; slot < 3; ++slot)
            {
                // Names are resolved relative to the class that carries the attribute. A slot past
                // the attribute's arguments, or a name that does not resolve, becomes null.
                // Duplicates are kept.
                Class* k = slot < attribute.size() ? ScriptRuntime::FindClassByTypeName(chain[i], attribute[slot].c_str()) : nullptr;
                if (k)
                    types.push_back(k);
                if (i + 1 == chain.size())
                    directSlots.push_back(k);
            }
    }
    // No attribute at all gives null, not an empty array. An empty array is still possible when
    // attributes exist but none of their names resolve and `types` is the chosen list.
    if (carriers == 0)
        return nullptr;
    // One attribute on the class right below ScriptBehaviour: its three slots as they are.
    const std::vector<Class*>& out = carriers == 1 && onlyDirectChild && attributes == 1 ? directSlots : types;
    // One attribute naming a single type T on the direct child gives length 3: T, null, null. The
    // same attribute on a class further down gives length 1: T.
    Array* array = ScriptRuntime::NewArray(s_Type, static_cast<intptr_t>(out.size()));
    // Null slots are skipped and not stored, so the array keeps its new, empty element at that
    // index and the positions of the others do not shift.
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i])
            ScriptRuntime::ArraySetRef(array, static_cast<intptr_t>(i), ScriptRuntime::SystemTypeFromClass(out[i]));
    return array;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(ScriptRuntime::Object* type)
{
    // ScriptChain is not used here, so the metadata must be initialised directly before
    // s_ExecutionOrder is passed on.
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    const auto* attribute = static_cast<DefaultExecutionOrder*>(GetCustomAttributeOfType(type, s_ExecutionOrder));
    // A class without the attribute gets 0, the same answer as one that carries the attribute with
    // order 0.
    return attribute ? attribute->get_order() : 0;
}
} // namespace

void DefineAttributes(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<DisallowMultipleComponent>("VororEngine", "DisallowMultipleComponent").Parent("System.Attribute");
    // The fields and parameters are plain object pointers in C++, so their script type System.Type
    // is stated by name. The three constructors share the name .ctor and differ in their number of
    // parameters.
    m.DefineClass<RequireComponent>("VororEngine", "RequireComponent")
        .Parent("System.Attribute")
        .Field("m_Type0", &RequireComponent::m_Type0, "System.Type")
        .Field("m_Type1", &RequireComponent::m_Type1, "System.Type")
        .Field("m_Type2", &RequireComponent::m_Type2, "System.Type")
        .Method<&RequireComponent::Construct1>(".ctor", {"requiredComponent"})
        .ParamType(0, "System.Type")
        .Method<&RequireComponent::Construct2>(".ctor", {"requiredComponent", "requiredComponent2"})
        .ParamType(0, "System.Type")
        .ParamType(1, "System.Type")
        .Method<&RequireComponent::Construct3>(".ctor", {"requiredComponent", "requiredComponent2", "requiredComponent3"})
        .ParamType(0, "System.Type")
        .ParamType(1, "System.Type")
        .ParamType(2, "System.Type");
    m.DefineClass<ImageEffectOpaque>("VororEngine", "ImageEffectOpaque").Parent("System.Attribute");
    m.DefineClass<ImageEffectTransformsToLDR>("VororEngine", "ImageEffectTransformsToLDR").Parent("System.Attribute");
    m.DefineClass<DefaultExecutionOrder>("VororEngine", "DefaultExecutionOrder")
        .Parent("System.Attribute")
        .Field("m_Order", &DefaultExecutionOrder::m_Order, ScriptRuntime::kFieldPrivate)
        .Method<&DefaultExecutionOrder::Construct>(".ctor", {"order"})
        .Method<&DefaultExecutionOrder::get_order>("get_order");
    // Field attributes the stored-data transfer reads: a private field that is
    // stored, and a field's former names.
    m.DefineRuntimeClass("VororEngine", "SerializeField").Parent("System.Attribute");
    m.DefineRuntimeClass("VororEngine.Serialization", "FormerlySerializedAs").Parent("System.Attribute");
    m.DefineClass<AttributeHelperEngine>("VororEngine", "AttributeHelperEngine")
        .Method<&AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion>("GetParentTypeDisallowingMultipleInclusion", {"type"})
        .ParamType(0, "System.Type")
        .Method<&AttributeHelperEngine::GetRequiredComponents>("GetRequiredComponents", {"klass"})
        .ParamType(0, "System.Type")
        .Method<&AttributeHelperEngine::GetDefaultExecutionOrderFor>("GetDefaultExecutionOrderFor", {"klass"})
        .ParamType(0, "System.Type");
}
} // namespace VororEngine
