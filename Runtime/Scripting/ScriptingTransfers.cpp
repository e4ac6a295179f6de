// The serialized forms of the bridge's native classes: the script component's
// native half, the script asset and the script manager.
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/ReadReferencedNow.h"
#include "Runtime/Scripting/ScriptAsset.h"
#include "Runtime/Scripting/ScriptInstanceTransferHooks.h"
#include "Runtime/Scripting/ScriptBehaviour.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/TypeTreeReader.h"

namespace
{
const ScriptInstanceTransferHooks* gInstanceHooks = nullptr;

// The installed hook of each transfer kind.
template<class TransferFunction>
struct ScriptHalfHook
{
    static constexpr auto member = nullptr;
};
template<>
struct ScriptHalfHook<BinaryStreamReader>
{
    static constexpr auto member = &ScriptInstanceTransferHooks::read;
};
template<>
struct ScriptHalfHook<SwappedBinaryStreamReader>
{
    static constexpr auto member = &ScriptInstanceTransferHooks::readSwapped;
};
template<>
struct ScriptHalfHook<BinaryStreamWriter>
{
    static constexpr auto member = &ScriptInstanceTransferHooks::write;
};
template<>
struct ScriptHalfHook<TypeTreeGenerator>
{
    static constexpr auto member = &ScriptInstanceTransferHooks::generate;
};
template<>
struct ScriptHalfHook<TypeTreeReader>
{
    static constexpr auto member = &ScriptInstanceTransferHooks::checkedRead;
};
template<>
struct ScriptHalfHook<ReferenceRemapTransfer>
{
    static constexpr auto member = &ScriptInstanceTransferHooks::remap;
};

// The script half, through the installed hooks; without them a script
// component moves its native half only.
template<class TransferFunction>
void TransferScriptHalf(TransferFunction& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, ScriptAssetCache* cache)
{
    constexpr auto member = ScriptHalfHook<TransferFunction>::member;
    if constexpr (member != nullptr)
        if (gInstanceHooks != nullptr && gInstanceHooks->*member != nullptr)
            (gInstanceHooks->*member)(transfer, object, klass, cache);
}

// "PPtr<ScriptAsset>": an instance ID in memory.
struct ScriptAssetReference
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<ScriptAsset>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};

// Hash128: sixteen bytes in memory order, so byte-swapping leaves them alone.
struct Hash128Bytes
{
    Hash128& hash;

    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        uint8_t* bytes = reinterpret_cast<uint8_t*>(hash.u64);
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};
// The base classes' parts, through their accessors: their own transfer
// templates are not instantiated outside the object model.
template<class TransferFunction>
void TransferComponentPart(Voror::Component& component, TransferFunction& transfer)
{
    if (transfer.GetFlags() & kSkipOwnerLinks)
        return;
    GameObject* go = component.GetGameObjectPtr();
    TransferImmediateReference(go, "m_GameObject", transfer, kOwningReference | kHideInEditorMask);
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        component.SetGameObjectInternal(go);
}

template<class TransferFunction>
void TransferNamePart(Object& object, TransferFunction& transfer)
{
    core::string name(object.GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        object.SetName(name.c_str());
}
} // namespace

template<class TransferFunction>
void ScriptBehaviour::Transfer(TransferFunction& transfer)
{
    TransferComponentPart(*this, transfer);
    uint8_t enabled = GetEnabled() ? 1 : 0;
    transfer.Transfer(enabled, "m_Enabled");
    transfer.Align();
    ScriptAssetReference script{m_Script};
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name");
    if constexpr (TransferFunction::IsReading())
    {
        // The flag only: the component joins its managers when it awakes.
        Behaviour::SetEnabled(enabled != 0);
        // The script asset names the class the fields below are read into; one
        // stored in this file after the component is read first.
        if (script.instanceID != 0 && (transfer.GetFlags() & kThreadedLoad) != 0)
            IDToPointerReadNow(script.instanceID);
        // No stored script names nothing to change: a component already bound
        // (a copy bound to its source's class) keeps its instance for the fields.
        if (script.instanceID != 0 || GetScriptClass() == nullptr)
            SetScript(script.instanceID);
    }
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // A pass that only collects references leaves the ID as it was.
        if (script.instanceID != m_Script)
            SetScript(script.instanceID);
    }
    // Read after the reference took effect, into the object of the class it names.
    if (ScriptingObjectPtr instance = GetInstance(); instance.Get() != nullptr)
        TransferScriptHalf(transfer, instance, GetScriptClass(), m_Cache);
}

template<class TransferFunction>
void ScriptAsset::Transfer(TransferFunction& transfer)
{
    TransferNamePart(*this, transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kHideInEditorMask);
        Hash128Bytes hash{m_PropertiesHash};
        transfer.Transfer(hash, "m_PropertiesHash", kHideInEditorMask);
        transfer.Transfer(m_ClassName, "m_ClassName", kHideInEditorMask);
        transfer.Transfer(m_Namespace, "m_Namespace", kHideInEditorMask);
        transfer.Transfer(m_AssemblyName, "m_AssemblyName", kHideInEditorMask);
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
    }
}

template<class TransferFunction>
void ScriptRuntimeManager::Transfer(TransferFunction& transfer)
{
    std::vector<ScriptAssetReference> scripts;
    for (int32_t id : m_Scripts)
        scripts.push_back(ScriptAssetReference{id});
    transfer.Transfer(scripts, "m_Scripts");
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_Scripts.clear();
        for (const ScriptAssetReference& s : scripts)
            if (s.instanceID != 0)
                AddScript(s.instanceID);
    }
}

void SetScriptInstanceTransferHooks(const ScriptInstanceTransferHooks* hooks)
{
    gInstanceHooks = hooks;
}

const ScriptInstanceTransferHooks* GetScriptInstanceTransferHooks()
{
    return gInstanceHooks;
}

VR_DEFINE_OBJECT_TRANSFERS(ScriptBehaviour)
VR_DEFINE_OBJECT_TRANSFERS(ScriptAsset)
VR_DEFINE_OBJECT_TRANSFERS(ScriptRuntimeManager)
