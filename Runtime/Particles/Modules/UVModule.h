#pragma once

// Texture-sheet animation: which frame of a tiled texture each particle shows.

#include <cstddef>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ModulePropertyBindings.h"
#include "Runtime/Particles/ParticleSystemModule.h"

class ParticleStorage;

class UVModule : public ParticleSystemModule
{
public:
    UVModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = false;
        frameOverTime.Reset(kMinMaxCurveCurve, 0.9999f);
        startFrame.Reset(kMinMaxCurveScalar, 0.0f);
        tilesX = tilesY = 1;
        animationType = 0;
        rowIndex = 0;
        cycles = 1.0f;
        uvChannelMask = -1;
        flipU = flipV = 0.0f;
        randomRow = true;
    }

    // Whole tiles and rows, at least one cycle, the curves' scalars in [0, 0.9999].
    void CheckConsistency();
    // Each particle's place in the sheet, in [0, 1), into `frames` (storage order).
    void Update(const ParticleStorage& storage, float* frames) const;

    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(frameOverTime, "frameOverTime");
        transfer.Transfer(startFrame, "startFrame");
        transfer.Transfer(tilesX, "tilesX");
        transfer.Transfer(tilesY, "tilesY");
        transfer.Transfer(animationType, "animationType");
        transfer.Transfer(rowIndex, "rowIndex");
        transfer.Transfer(cycles, "cycles");
        transfer.Transfer(uvChannelMask, "uvChannelMask");
        transfer.Transfer(flipU, "flipU");
        transfer.Transfer(flipV, "flipV");
        transfer.Transfer(randomRow, "randomRow");
        transfer.Align();
    }

    MinMaxCurve frameOverTime;
    MinMaxCurve startFrame;
    int32_t tilesX, tilesY;
    int32_t animationType;
    int32_t rowIndex;
    float cycles;
    int32_t uvChannelMask;
    float flipU, flipV;
    bool randomRow;
};

// Animatable values by index: 0 enabled, 1 and 2 the scalars of frameOverTime
// and startFrame (unchecked, unlike a load).
VR_MODULE_PROPERTY_BINDINGS(UVModule, 3);
