#pragma once

#include <cstdint>
#include "Runtime/Serialize/RemapPPtrTransfer.h"

// The stored form of an object reference: "m_FileID" (int) and "m_PathID"
// (SInt64), both with meta flag 1. In a serialized file they are a file index
// (0 this file, n the n-th external) and a local ID; in memory streams the
// file ID holds the instance ID itself.
template<class TransferFunction>
void TransferInstanceIDReference(int32_t& instanceID, TransferFunction& transfer, uint32_t metaFlags = 0)
{
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.RemapInstanceID(instanceID, metaFlags);
    }
    else
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        if (!TransferFunction::IsReading())
        {
            if (transfer.NeedsFileReferences())
            {
                if (!transfer.GetReferenceMapper()->InstanceIDToFileReference(instanceID, fileID, pathID))
                    fileID = 0, pathID = 0;
            }
            else
                fileID = instanceID;
        }
        transfer.Transfer(fileID, "m_FileID", kHideInEditorMask);
        transfer.Transfer(pathID, "m_PathID", kHideInEditorMask);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.NeedsFileReferences())
                instanceID = (fileID == 0 && pathID == 0) ? 0 : transfer.GetReferenceMapper()->FileReferenceToInstanceID(fileID, pathID);
            else
                instanceID = fileID;
        }
    }
}
