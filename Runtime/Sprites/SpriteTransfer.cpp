/*
 * Reads and writes sprites through one templated Transfer, so that loading, saving, reference
 * remapping and type tree generation share a field order. Small adapter structs hold references
 * into the sprite and give its rectangle, textures and render data their stored type names, so a
 * read fills the members directly. The render data picks its path from the kind of transfer: it
 * reads the mesh, converts an older layout, writes, or only walks the fields. A mesh read in the
 * current layout is byte-swapped when needed and then checked before the sprite keeps it.
 */
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/MeshTransferTraits.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Sprites/Sprite.h"

namespace
{
    struct StoredRect
    {
        Rectf& r;
        static const char* GetTypeString() { return "Rectf"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(r.x, "x");
            transfer.Transfer(r.y, "y");
            transfer.Transfer(r.width, "width");
            transfer.Transfer(r.height, "height");
        }
    };

    // Presents a plain instance ID as a typed object reference, so that it is transferred as a
    // reference and not as a bare integer.
    struct TextureReference
    {
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<Texture2D>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferInstanceIDReference(instanceID, transfer); }
    };

    // The requires test lets transfer types without ConvertEndianess compile; for them the answer
    // is false.
    template<class T>
    bool NeedsSwap(const T& transfer)
    {
        if constexpr (requires { transfer.ConvertEndianess(); })
            return transfer.ConvertEndianess();
        else
            return false;
    }

    // The index buffer is transferred as plain bytes, so its 16-bit values have to be swapped by
    // hand: bytes 12 34 become 34 12. An odd last byte is left alone.
    void SwapIndexBytes(dynamic_array<uint8_t>& bytes)
    {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }

    // A vertex of older stored render data: its position (and, in the first
    // version, its texture coordinate).
    struct StoredSpriteVertex
    {
        Vector3f pos;
        Vector2f uv;
        static const char* GetTypeString() { return "SpriteVertex"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(pos, "pos");
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
                if (transfer.IsVersionAtMost(1))
                    transfer.Transfer(uv, "uv");
        }
    };

    // Older render data keeps vertices and 16-bit indices of its own: they
    // become the mesh's positions, coordinates and one triangle sub-mesh.
    void ReadOlderGeometry(TypeTreeReader& transfer, SpriteRenderData& rd)
    {
        // Both arrays are read before the first early return, because the caller goes on reading
        // the fields behind them whatever becomes of the mesh.
        std::vector<StoredSpriteVertex> vertices;
        std::vector<uint16_t> indices;
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        transfer.Align();
        if (vertices.empty() || indices.empty())
            return;
        std::vector<Vector3f> positions(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
            positions[i] = vertices[i].pos;
        // With four vertices the highest valid index is 3; a single larger one gives up the whole
        // mesh before SetMesh is called.
        for (uint16_t index : indices)
            if (index >= vertices.size())
                return; // an index past the vertices: no mesh rather than a bad one
        if (!rd.SetMesh(positions.data(), uint32_t(positions.size()), indices.data(), uint32_t(indices.size())))
            return;
        // Taken after SetMesh, since it walks the vertex data of the new mesh. The coordinates go
        // in one by one because the stride may step over other channels, and a null pointer skips
        // the copy.
        StrideIterator uv = rd.GetMeshForWrite().m_VertexData.MakeStrideIterator(kChannelTexCoord0);
        for (size_t i = 0; uv.pointer && i < vertices.size(); ++i, uv.pointer += uv.stride)
            std::memcpy(uv.pointer, &vertices[i].uv, sizeof(Vector2f));
    }

    struct StoredRenderData
    {
        SpriteRenderData& rd;
        int32_t ownerID;
        static const char* GetTypeString() { return "SpriteRenderData"; }

        // Reading, writing and the layout-only passes share this function, so the order of the
        // current layout is set in one place.
        template<class TransferFunction>
        void TransferMesh(TransferFunction& transfer, std::vector<SubMesh>& subMeshes, dynamic_array<uint8_t>& indices, VertexData& vertices)
        {
            transfer.Transfer(subMeshes, "m_SubMeshes");
            transfer.Transfer(indices, "m_IndexBuffer");
            transfer.Align();
            transfer.Transfer(vertices, "m_VertexData");
            transfer.Align();
        }

        template<class TransferFunction>
        void ReadMesh(TransferFunction& transfer)
        {
            SharedMeshData& d = rd.GetMeshForWrite();
            TransferMesh(transfer, d.m_SubMeshes, d.m_IndexBuffer, d.m_VertexData);
            // The check below has to see values in native byte order, so the swap comes first.
            if (NeedsSwap(transfer))
            {
                SwapIndexBytes(d.m_IndexBuffer);
                d.m_VertexData.SwapEndianness();
            }
            // Damaged geometry leaves the sprite without a mesh rather than
            // reading past its vertices.
            if (!IsStoredMeshDataConsistent(d))
            {
                DebugLogMessage("Sprite render data is damaged; the sprite is left without a mesh.", 0, "", 0, kLogModeError, ownerID);
                // All three parts are emptied together, so no sub-mesh is left referring to
                // indices or vertices that are gone. Reading then goes on with the remaining
                // fields.
                d.m_SubMeshes.clear();
                d.m_IndexBuffer.clear();
                VertexData empty(d.m_VertexData.GetMemLabel());
                d.m_VertexData.Swap(empty);
            }
        }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            TextureReference texture{ rd.texture }, alpha{ rd.alphaTexture };
            transfer.Transfer(texture, "texture");
            transfer.Transfer(alpha, "alphaTexture");
            // The stored version is asked for only in this branch, so conversion of the older
            // layout is compiled for TypeTreeReader alone.
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
            {
                if (transfer.IsVersionAtMost(1))
                {
                    rd.GetMeshForWrite();
                    ReadOlderGeometry(transfer, rd);
                }
                else
                    ReadMesh(transfer);
            }
            else if constexpr (TransferFunction::IsReading())
                ReadMesh(transfer);
            else if constexpr (TransferFunction::IsRemapPPtrTransfer() || TransferFunction::IsGeneratingTypeTree())
            {
                // These passes need the layout and not the contents: empty temporaries let them
                // walk the same fields without touching the sprite's mesh.
                std::vector<SubMesh> subMeshes;
                dynamic_array<uint8_t> indices(kMemTempAlloc);
                VertexData vertices(kMemTempAlloc);
                TransferMesh(transfer, subMeshes, indices, vertices);
            }
            else
            {
                SharedMeshData& d = *rd.meshData;
                if (NeedsSwap(transfer))
                {
                    // The mesh being written is still in use by the sprite, so the swap is done on
                    // copies; swapping in place would leave the sprite itself with reversed bytes.
                    dynamic_array<uint8_t> indices(d.m_IndexBuffer);
                    SwapIndexBytes(indices);
                    VertexData vertices(d.m_VertexData);
                    vertices.SwapEndianness();
                    TransferMesh(transfer, d.m_SubMeshes, indices, vertices);
                }
                else
                    TransferMesh(transfer, d.m_SubMeshes, d.m_IndexBuffer, d.m_VertexData);
            }
            // These fields follow the mesh in the older layout as well, so both versions continue
            // here.
            StoredRect textureRect{ rd.textureRect };
            transfer.Transfer(textureRect, "textureRect");
            transfer.Transfer(rd.textureRectOffset, "textureRectOffset");
            transfer.Transfer(rd.atlasRectOffset, "atlasRectOffset");
            transfer.Transfer(rd.settingsRaw, "settingsRaw");
            transfer.Transfer(rd.uvTransform, "uvTransform");
        }
    };
}

template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    // The name passes through a local string: a write leaves the object's name alone, and a read
    // hands the result to SetName.
    core::string name(GetName(), kMemString);
    transfer.Transfer(name, "m_Name");
    if constexpr (TransferFunction::IsReading())
        SetName(name.c_str());
    StoredRect rect{ m_Rect };
    transfer.Transfer(rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    // The adapter refers to m_RD itself, so nothing has to be copied back after a read.
    StoredRenderData rd{ m_RD, GetInstanceID() };
    transfer.Transfer(rd, "m_RD");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // The flags must equal 0x4000 exactly; with another flag set beside it, both marks stay as
        // they are.
        if (transfer.GetFlags() == 0x4000)
        {
            m_RD.uvsDirty = 1;
            m_RD.uploadPending = 1;
        }
    }
}

VR_DEFINE_OBJECT_TRANSFERS(Sprite)
