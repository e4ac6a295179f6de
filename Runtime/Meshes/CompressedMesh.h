#pragma once

#include <cstdint>

#include "Runtime/Core/String.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Meshes/PackedBitVector.h"

class Mesh;

// Bit widths of one compression level: positions, normals and tangents,
// texture coordinates, colours.
struct MeshCompressionBits
{
    int32_t positions, normals, uvs, colors;
};
// The widths of levels 1 to 3; false for any other level.
bool GetMeshCompressionBits(int level, MeshCompressionBits& bits);

// A mesh's geometry in packed bit vectors.
class CompressedMesh
{
public:
    void Compress(const Mesh& mesh, const MeshCompressionBits& bits);
    // False (the mesh unchanged, "Corrupt compressed mesh" logged) when the
    // packed data does not describe a mesh.
    bool Decompress(Mesh& mesh) const;
    bool IsValid() const;

    PackedBitVector m_Vertices{ PackedBitVector::kFloatForm };
    PackedBitVector m_UV{ PackedBitVector::kFloatForm };
    PackedBitVector m_Normals{ PackedBitVector::kFloatForm };
    PackedBitVector m_NormalSigns{ PackedBitVector::kIntForm };
    PackedBitVector m_Tangents{ PackedBitVector::kFloatForm };
    PackedBitVector m_TangentSigns{ PackedBitVector::kIntForm };
    PackedBitVector m_FloatColors{ PackedBitVector::kFloatForm };
    PackedBitVector m_Weights{ PackedBitVector::kIntForm };
    PackedBitVector m_BoneIndices{ PackedBitVector::kIntForm };
    PackedBitVector m_Triangles{ PackedBitVector::kIntForm };
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Walks the packed skin weights: false when they need more vertices or
    // bone indices than there are.
    bool SkinFits(uint32_t vertexCount) const;
    uint32_t UVChannelMask(uint32_t vertexCount, int* dimensions) const;
};

// A rotation curve in packed form: key times in hundredths of a second as
// differences, quaternions in 32 bits each, slopes at 6 bits.
class CompressedAnimationCurve
{
public:
    void CompressQuatCurve(const core::string& path, const QuaternionCurve& curve);
    // False (curve and path unchanged) when the packed parts disagree on the key count.
    bool DecompressQuatCurve(core::string& path, QuaternionCurve& curve) const;

    core::string m_Path;
    PackedBitVector m_Times{ PackedBitVector::kIntForm };
    PackedBitVector m_Values{ PackedBitVector::kQuatForm };
    PackedBitVector m_Slopes{ PackedBitVector::kFloatForm };
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
