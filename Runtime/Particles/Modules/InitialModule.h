#pragma once

// Only the base record for now: the module's fields and behaviour join it
// with the module itself.

#include "Runtime/Particles/ParticleSystemModule.h"

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule() { ResetToDefaults(); }
    void ResetToDefaults() { enabled = true; }

    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { ParticleSystemModule::Transfer(transfer); }
};
