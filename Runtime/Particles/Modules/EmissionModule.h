#pragma once

// Only the base record for now: the module's fields and behaviour join it
// with the module itself.

#include "Runtime/Particles/ParticleSystemModule.h"

class EmissionModule : public ParticleSystemModule
{
public:
    EmissionModule() { ResetToDefaults(); }
    void ResetToDefaults() { enabled = true; }

    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { ParticleSystemModule::Transfer(transfer); }
};
