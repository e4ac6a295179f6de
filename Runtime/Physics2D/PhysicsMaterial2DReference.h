#pragma once

// A stored reference to a 2D physics material. No material class exists in
// this player: the reference is kept and written back, and resolves to nothing.

#include <cstdint>

#include "Runtime/BaseClasses/ObjectTransfer.h"

struct PhysicsMaterial2DReference
{
    int32_t& instanceID;
    static const char* GetTypeString() { return "PPtr<PhysicsMaterial2D>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};
