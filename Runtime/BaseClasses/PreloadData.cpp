/*
 * Transfers a preload list: the base fields, then the asset references, then the dependency names.
 */
#include "Runtime/BaseClasses/PreloadData.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

namespace
{
    // Carries a bare instance ID under a reference's type name, so transferring the list does not
    // look up the objects it names.
    struct AssetSlot
    {
        int32_t instanceID = 0;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    };
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    std::vector<AssetSlot> assets(m_Assets.size());
    for (size_t i = 0; i < assets.size(); ++i)
        assets[i].instanceID = m_Assets[i];
    transfer.Transfer(assets, "m_Assets");
    // Reads and remaps can change the IDs or their count, so the slots are copied back; other
    // transfers leave m_Assets alone.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_Assets.resize(assets.size());
        for (size_t i = 0; i < assets.size(); ++i)
            m_Assets[i] = assets[i].instanceID;
    }
    // Bundle names hold no references: a remap leaves them alone.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        transfer.Transfer(m_Dependencies, "m_Dependencies");
}

VR_DEFINE_OBJECT_TRANSFERS(PreloadData)
