/*
 * Serializes a text asset as its name, data and path, in that order; one template serves reading
 * and writing, and only reading sets the name.
 */
#include "Runtime/BaseClasses/TextAsset.h"

#include "Runtime/BaseClasses/ObjectTransfer.h"

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        SetName(name.c_str());
    transfer.Transfer(m_Data, "m_Script");
    transfer.Transfer(m_PathName, "m_PathName");
}

VR_DEFINE_OBJECT_TRANSFERS(TextAsset)
