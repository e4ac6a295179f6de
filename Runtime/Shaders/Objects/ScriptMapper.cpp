#include "Runtime/Shaders/Objects/ScriptMapper.h"

#include <vector>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderRecord.h"

namespace
{
// The transfer option under which the map is read only once shaders are preloaded.
constexpr uint32_t kShaderMapOnlyWhenPreloading = 0x02000000;

// One pair of the stored map, in key order.
struct StoredShaderName
{
    ShaderReference first;
    core::string second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// "m_Shaders": the map under its own node.
struct NameToObjectMap
{
    std::vector<StoredShaderName>& pairs;
    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(pairs, "m_ObjectToName", "map");
    }
};
} // namespace

ScriptMapper::ScriptMapper(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    if ((transfer.GetFlags() & kShaderMapOnlyWhenPreloading) == 0 || m_PreloadShaders)
    {
        std::vector<StoredShaderName> pairs;
        if constexpr (!TransferFunction::IsReading())
            for (const auto& entry : m_Shaders.GetObjectToName())
                pairs.push_back(StoredShaderName{ShaderReference{entry.first}, entry.second});
        NameToObjectMap map{pairs};
        transfer.Transfer(map, "m_Shaders");
        if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        {
            // Read again, or remapped: the pairs replace the map (a shader named
            // twice keeps its first name) and the name index follows.
            m_Shaders.Clear();
            for (const StoredShaderName& pair : pairs)
                m_Shaders.Add(pair.first.instanceID, pair.second);
            m_Shaders.RebuildNameIndex();
        }
    }
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

Shader* ScriptMapper::FindShader(const core::string& name) const
{
    const int32_t id = m_Shaders.Find(name, [](int32_t instanceID, bool& hidden) {
        const Shader* shader = dynamic_object_cast<Shader>(PPtr<Object>(instanceID).Resolve());
        if (shader == nullptr)
            return false;
        hidden = (shader->GetHideFlags() & kHideAndDontSave) == kHideAndDontSave;
        return true;
    });
    return dynamic_object_cast<Shader>(PPtr<Object>(id).Resolve());
}

ScriptMapper* GetScriptMapperPtr()
{
    return dynamic_object_cast<ScriptMapper>(GetManagerFromTable(kScriptMapperIndex));
}

VR_DEFINE_OBJECT_TRANSFERS(ScriptMapper)
