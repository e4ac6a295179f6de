#pragma once

// Where new particles start and which way they head: the shape's stored
// settings. Placement and the mesh sampling state join with its behaviour.

#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"

// A value placed along an edge or arc: fixed, at random, looping or ping-pong
// (`mode`), in steps of `spread`, moving at `speed`.
struct MultiModeParameter
{
    float value = 0.0f;
    int32_t mode = 0;
    float spread = 0.0f;
    MinMaxCurve speed;

    void Reset(float v)
    {
        value = v;
        mode = 0;
        spread = 0.0f;
        speed.Reset(kMinMaxCurveScalar, 1.0f);
    }

    static const char* GetTypeString() { return "MultiModeParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(mode, "mode");
        transfer.Transfer(spread, "spread");
        transfer.Transfer(speed, "speed");
    }
};

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule() { ResetToDefaults(); }
    void ResetToDefaults()
    {
        enabled = true;
        type = 4;
        angle = 25.0f;
        length = 5.0f;
        boxX = boxY = boxZ = 1.0f;
        radius.Reset(1.0f);
        arc.Reset(360.0f);
        placementMode = 0;
        mesh = {};
        meshRenderer = {};
        skinnedMeshRenderer = {};
        meshMaterialIndex = 0;
        meshNormalOffset = 0.0f;
        meshScale = 1.0f;
        useMeshMaterialIndex = false;
        useMeshColors = true;
        alignToDirection = false;
        randomDirectionAmount = 0.0f;
        sphericalDirectionAmount = 0.0f;
    }

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(arc, "arc");
        transfer.Transfer(placementMode, "placementMode");
        transfer.Transfer(mesh, "m_Mesh");
        transfer.Transfer(meshRenderer, "m_MeshRenderer");
        transfer.Transfer(skinnedMeshRenderer, "m_SkinnedMeshRenderer");
        transfer.Transfer(meshMaterialIndex, "m_MeshMaterialIndex");
        transfer.Transfer(meshNormalOffset, "m_MeshNormalOffset");
        transfer.Transfer(meshScale, "m_MeshScale");
        transfer.Transfer(useMeshMaterialIndex, "m_UseMeshMaterialIndex");
        transfer.Transfer(useMeshColors, "m_UseMeshColors");
        transfer.Transfer(alignToDirection, "alignToDirection");
        transfer.Align();
        transfer.Transfer(randomDirectionAmount, "randomDirectionAmount");
        transfer.Transfer(sphericalDirectionAmount, "sphericalDirectionAmount");
    }

    int32_t type;
    float angle;
    float length;
    float boxX, boxY, boxZ;
    MultiModeParameter radius;
    MultiModeParameter arc;
    int32_t placementMode;
    ModuleReference<MeshReferenceTag> mesh;
    ModuleReference<MeshRendererReferenceTag> meshRenderer;
    ModuleReference<SkinnedMeshRendererReferenceTag> skinnedMeshRenderer;
    int32_t meshMaterialIndex;
    float meshNormalOffset;
    float meshScale;
    bool useMeshMaterialIndex;
    bool useMeshColors;
    bool alignToDirection;
    float randomDirectionAmount;
    float sphericalDirectionAmount;
};
