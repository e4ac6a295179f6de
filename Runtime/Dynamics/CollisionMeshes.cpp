/*
 * Turns an engine mesh into checked, cooked bytes and those bytes into kit meshes.
 * ExtractCollisionMeshData gathers finite positions and one triangle list, CookMesh transforms
 * them and writes either the triangles or a computed hull to a MemoryStream, and
 * CreateMeshFromCookedBytes hands the kit only what ReadCookedMesh accepts. Freshly cooked and
 * stored bytes pass through that same reader, so a change to the layout must be made in
 * WriteCooked and ReadCookedMesh together and needs a new version number.
 */
#include "Runtime/Dynamics/CollisionMeshes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/PhysicsInterface.h"
#include "Runtime/Geometry/VertexWelder.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "shims/PhysicsKit/PhysicsKit.h"

namespace
{
// Cooked bytes: a header of six little-endian words (magic, version, kind,
// the cooking flags as recorded, vertex count, index count), then the
// positions (three floats each) and, for triangle meshes, 32-bit indices.
const uint32_t kCookedMagic = 0x4D435256; // "VRCM"
const uint32_t kCookedVersion = 1;
const uint32_t kCookedHeaderWords = 6;
// Bounds the hull buffer in CookMesh as well as the corner count ReadCookedMesh accepts, so both
// sides must share it.
const uint32_t kConvexVertexLimit = 256;
// The flags recorded with a triangle mesh (16-bit source indices, flipped
// winding) and a convex mesh (hull computed, inflated).
const uint32_t kTriangleFlag16BitIndices = 2;
const uint32_t kTriangleFlagFlipNormals = 1;
const uint32_t kConvexFlagComputeHull = 4;
const uint32_t kConvexFlagInflate = 8;
const uint32_t kCookFlagSelector = 0x100;

// Indexed by a submesh's topology value, so the order matters: 0 and 1 are the two kinds
// extraction accepts.
const char* const kTopologyNames[] = { "Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points" };

void LogMeshError(Mesh& mesh, const char* message)
{
    core::string text(message);
    text += " ";
    text += DescribeMeshForLog(mesh);
    DebugLogMessage(text.c_str(), 0, "", 0, kLogModeError, mesh.GetInstanceID());
}

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Built byte by byte, so neither the pointer's alignment nor the host's byte order matters: bytes
// 01 02 00 00 give 513.
uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteWord(MemoryStream& stream, uint32_t v)
{
    const uint8_t bytes[4] = { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) };
    stream.write(bytes, 4);
}

void WriteFloat(MemoryStream& stream, float f)
{
    uint32_t v;
    // Copies the bit pattern; a cast would convert the value to an integer and lose the fraction.
    std::memcpy(&v, &f, 4);
    WriteWord(stream, v);
}

bool WriteCooked(MemoryStream& stream, bool convex, uint32_t flags, const Vector3f* positions, uint32_t vertexCount, const uint16_t* indices,
    uint32_t indexCount)
{
    // Taken first so that the final check counts only this mesh, even when the stream already
    // holds bytes.
    const uint32_t before = stream.GetWrittenLength();
    WriteWord(stream, kCookedMagic);
    WriteWord(stream, kCookedVersion);
    WriteWord(stream, convex ? 1 : 0);
    WriteWord(stream, flags);
    WriteWord(stream, vertexCount);
    WriteWord(stream, indexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        WriteFloat(stream, positions[i].x);
        WriteFloat(stream, positions[i].y);
        WriteFloat(stream, positions[i].z);
    }
    for (uint32_t i = 0; i < indexCount; ++i)
        WriteWord(stream, indices[i]);
    // The single writes are not tested one by one. A refused write adds nothing, so the total
    // falls short here and the call fails. A hull of 4 corners must come to 4 * (6 + 12 + 0) = 72
    // bytes.
    const uint64_t expected = 4ull * (kCookedHeaderWords + 3ull * vertexCount + indexCount);
    return stream.GetWrittenLength() - before == expected;
}
} // namespace

// ---------------------------------------------------------------- MemoryStream

MemoryStream::MemoryStream(void* buffer, uint32_t size, MemLabel label) : m_Owns(buffer == nullptr), m_Label(label), m_Size(size)
{
    // A size of 0 allocates nothing; the first write then makes the buffer.
    m_Buffer = buffer ? static_cast<uint8_t*>(buffer) : static_cast<uint8_t*>(size ? AllocateMemory(size, 16, label) : nullptr);
    // After a failed allocation the size must read 0, so that the next write grows the stream
    // instead of copying to a null buffer.
    if (buffer == nullptr && size != 0 && m_Buffer == nullptr)
        m_Size = 0;
}

MemoryStream::~MemoryStream()
{
    if (m_Owns && m_Buffer)
        FreeMemory(m_Buffer, m_Label);
}

uint32_t MemoryStream::write(const void* data, uint32_t count)
{
    // Summed in 64 bits so that large counts cannot wrap. An exact fit grows too: 4092 bytes
    // written plus 4 more reaches a size of 4096 and moves the stream to 8192.
    if (uint64_t(m_Written) + count >= m_Size)
    {
        // Small writes add a fixed 4096 bytes, larger ones twice their own size, so the new buffer
        // has room for the pending write in either case.
        const uint64_t grown = uint64_t(m_Size) + (count <= 4096 ? 4096u : 2ull * count);
        if (grown > UINT32_MAX)
            return 0;
        uint8_t* buffer = static_cast<uint8_t*>(AllocateMemory(size_t(grown), 16, m_Label));
        if (buffer == nullptr)
            return 0;
        if (m_Written)
            std::memcpy(buffer, m_Buffer, m_Written);
        // A buffer given by the caller is left alone, not freed. From here on the stream works in
        // its own memory, and the caller's copy no longer follows it.
        if (m_Owns && m_Buffer)
            FreeMemory(m_Buffer, m_Label);
        m_Buffer = buffer;
        m_Size = uint32_t(grown);
        m_Owns = true;
    }
    if (count)
        std::memcpy(m_Buffer + m_Written, data, count);
    m_Written += count;
    return count;
}

uint32_t MemoryStream::read(void* data, uint32_t count)
{
    // Only what was written is there to read.
    const uint32_t left = m_Written > m_ReadPosition ? m_Written - m_ReadPosition : 0;
    // A request past the end is cut short: with 10 bytes written and 8 read, asking for 4 returns
    // 2, and the next call returns 0.
    const uint32_t n = count < left ? count : left;
    if (n)
        std::memcpy(data, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

// ---------------------------------------------------------------- Extraction

core::string DescribeForLog(const core::string& hierarchyPath, Mesh* mesh)
{
    core::string text;
    if (!hierarchyPath.empty())
    {
        text = "Scene hierarchy path \"";
        text += hierarchyPath;
        text += "\"";
    }
    if (mesh == nullptr)
        return text;
    if (!text.empty())
        text += ", ";
    // The player keeps no asset paths.
    text += "Mesh asset path \"\" Mesh name \"";
    text += mesh->GetName();
    text += "\"";
    return text;
}

core::string DescribeMeshForLog(Mesh& mesh)
{
    // A mesh with no owner (ID 0) gets an empty path, which DescribeForLog leaves out of the text.
    const core::string path = mesh.GetOwnerInstanceID() ? GetHierarchyPath(Object::IDToPointer(mesh.GetOwnerInstanceID())) : core::string();
    return DescribeForLog(path, &mesh);
}

bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    // Tested before GetVertices, so vertex data is not asked of a mesh that does not allow
    // reading.
    if (!mesh.IsReadable())
    {
        LogMeshError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    positions.resize_uninitialized(vertexCount);
    mesh.GetVertices(positions.data());
    // One bad value rejects the whole mesh. The check comes before welding, so the index in the
    // message is the mesh's own vertex number.
    for (uint32_t i = 0; i < vertexCount; ++i)
        if (!Finite(positions[i]))
        {
            char text[256];
            std::snprintf(text, sizeof(text), "Failed extracting collision mesh because vertex at index %i contains a non-finite value (%f, %f, %f).",
                int(i), double(positions[i].x), double(positions[i].y), double(positions[i].z));
            LogMeshError(mesh, text);
            return false;
        }
    // Submeshes are appended to one list, so their boundaries are not kept in the result.
    indices.clear();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sub = mesh.GetSubMesh(s);
        const uint16_t* data = mesh.GetSubMeshIndexData(s);
        char text[512];
        if (data == nullptr)
        {
            std::snprintf(text, sizeof(text), "Failed getting triangles. Submesh %u has no indices.", s);
            LogMeshError(mesh, text);
            return false;
        }
        if (sub.topology == 0)
        {
            const size_t at = indices.size();
            indices.resize_uninitialized(at + sub.indexCount);
            std::memcpy(indices.data() + at, data, sizeof(uint16_t) * sub.indexCount);
        }
        else if (sub.topology == 1)
        {
            const size_t at = indices.size();
            // Sized for three indices per triangle and left uninitialised, so the count here has
            // to match what DestripifyIndices writes.
            indices.resize_uninitialized(at + 3 * size_t(CountTrianglesInStrip(data, sub.indexCount)));
            DestripifyIndices(data, sub.indexCount, indices.data() + at);
        }
        else
        {
            const char* name = sub.topology >= 0 && sub.topology < 6 ? kTopologyNames[sub.topology] : "Unknown type";
            int n = std::snprintf(text, sizeof(text), "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either \"%s\" or \"%s\".",
                s, name, kTopologyNames[0], kTopologyNames[1]);
            // snprintf returns the full length even when it had to cut the text, so the hint is
            // appended only if the first part fitted.
            if (sub.topology == 2 && n > 0 && size_t(n) < sizeof(text))
                std::snprintf(text + n, sizeof(text) - size_t(n), " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.");
            LogMeshError(mesh, text);
            return false;
        }
    }
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    // Positions and indices go in together because they must keep matching. Afterwards the vertex
    // count is that of the positions array, not the mesh's. The remap table is scratch and is
    // dropped.
    WeldVertices(positions, indices, remap);
    return true;
}

// ---------------------------------------------------------------- Cooking

bool CookMesh(Mesh& mesh, const MeshCookingOptions& options, MemoryStream& stream)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    if (!ExtractCollisionMeshData(mesh, positions, indices))
        return false;
    // Applied before the hull is computed, so the hull and its skin width are in the transformed
    // space.
    if (options.transformFlags != 0)
        for (Vector3f& p : positions)
            p = options.transform.MultiplyPoint3(p);
    if (!options.convex)
    {
        // Every index must name a position that extraction left in the array. An empty list passes
        // this loop and is caught by the size test after it.
        for (uint16_t i : indices)
            if (i >= positions.size())
                return false;
        if (indices.size() < 3)
            return false;
        const uint32_t flags = kTriangleFlag16BitIndices | ((options.transformFlags & 4) ? kTriangleFlagFlipNormals : 0);
        return WriteCooked(stream, false, flags, positions.data(), uint32_t(positions.size()), indices.data(), uint32_t(indices.size()));
    }
    Vector3f hull[kConvexVertexLimit];
    static_assert(sizeof(Vector3f) == sizeof(PhysicsKit::Vec3), "points pass to the kit as they are");
    // The limit passed matches the size of the local buffer. Without inflation the skin width goes
    // in as 0, whatever the options hold, and a result of 0 corners means that no hull was made.
    const uint32_t corners = PhysicsKit::GetKit().ComputeConvexHull(reinterpret_cast<const PhysicsKit::Vec3*>(positions.data()),
        uint32_t(positions.size()), kConvexVertexLimit, options.inflate ? options.skinWidth : 0.0f, reinterpret_cast<PhysicsKit::Vec3*>(hull));
    if (corners == 0)
    {
        char text[512];
        std::snprintf(text, sizeof(text),
            "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
            mesh.GetName());
        DebugLogMessage(text, 0, "", 0, kLogModeError, mesh.GetInstanceID());
        return false;
    }
    const uint32_t flags = options.inflate ? (kConvexFlagComputeHull | kConvexFlagInflate) : kConvexFlagComputeHull;
    // A convex record stores corners alone; its index count is 0, which the reader insists on.
    return WriteCooked(stream, true, flags, hull, corners, nullptr, 0);
}

void CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool selector, dynamic_array<uint8_t>& bytes)
{
    MeshCookingOptions options;
    options.convex = convex;
    options.inflate = inflate;
    MemoryStream stream(nullptr, 0, kMemPhysics);
    // Cleared before cooking, so a failure leaves the caller an empty array and not old bytes.
    bytes.clear();
    if (!CookMesh(mesh, options, stream))
        return;
    // The flags are header word 3, bytes 12 to 15. Bits 8 to 15 therefore sit in byte 13, and
    // 0x100 >> 8 = 1 sets its lowest bit.
    bytes.assign(stream.GetData(), stream.GetData() + stream.GetWrittenLength());
    // The selector is recorded beside the cooking flags.
    if (selector && bytes.size() >= 4 * kCookedHeaderWords)
        bytes[13] |= uint8_t(kCookFlagSelector >> 8);
}

bool ReadCookedMesh(const void* data, size_t byteCount, bool convex, CookedMesh& out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The six header words must be present before any of them is read.
    if (bytes == nullptr || byteCount < 4 * kCookedHeaderWords)
        return false;
    if (ReadWord(bytes) != kCookedMagic || ReadWord(bytes + 4) != kCookedVersion || ReadWord(bytes + 8) != (convex ? 1u : 0u))
        return false;
    const uint32_t vertexCount = ReadWord(bytes + 16);
    const uint32_t indexCount = ReadWord(bytes + 20);
    // Computed in 64 bits, so huge counts cannot wrap round to a matching size. Because the sizes
    // must be equal, the loops below stay inside the data and trailing bytes are refused. Three
    // vertices with three indices need 4 * (6 + 9 + 3) = 72 bytes.
    if (4ull * (kCookedHeaderWords + 3ull * vertexCount + indexCount) != byteCount)
        return false;
    // A hull needs at least 4 corners to enclose a volume; a triangle mesh needs whole triangles,
    // so 7 indices are refused.
    if (convex ? (vertexCount < 4 || vertexCount > kConvexVertexLimit || indexCount != 0)
               : (vertexCount == 0 || indexCount < 3 || indexCount % 3 != 0))
        return false;
    // The output is filled while checking goes on, so after a false return it may hold part of a
    // mesh and must not be used.
    out.convex = convex;
    out.flags = ReadWord(bytes + 12);
    out.positions.resize_uninitialized(vertexCount);
    const uint8_t* p = bytes + 4 * kCookedHeaderWords;
    for (uint32_t i = 0; i < vertexCount; ++i, p += 12)
    {
        std::memcpy(&out.positions[i], p, 12);
        if (!Finite(out.positions[i]))
            return false;
    }
    out.indices.resize_uninitialized(indexCount);
    // The pointer has moved 12 bytes per vertex and now stands at the first index.
    for (uint32_t i = 0; i < indexCount; ++i, p += 4)
    {
        out.indices[i] = ReadWord(p);
        if (out.indices[i] >= vertexCount)
            return false;
    }
    return true;
}

PhysicsKit::Mesh* CreateMeshFromCookedBytes(bool convex, const void* bytes, size_t byteCount)
{
    CookedMesh cooked;
    // The arrays live only until this function returns, so the kit has to be done with the
    // pointers by then.
    if (!ReadCookedMesh(bytes, byteCount, convex, cooked))
        return nullptr;
    PhysicsKit::Kit& kit = PhysicsKit::GetKit();
    const PhysicsKit::Vec3* points = reinterpret_cast<const PhysicsKit::Vec3*>(cooked.positions.data());
    if (convex)
        return kit.CreateConvexMesh(points, uint32_t(cooked.positions.size()));
    return kit.CreateTriangleMesh(points, uint32_t(cooked.positions.size()), cooked.indices.data(), uint32_t(cooked.indices.size()));
}

PhysicsKit::Mesh* CreateKitMesh(Mesh& mesh, const MeshCookingOptions& options)
{
    // Starts empty and grows while cooking; it must outlive the call below, which reads straight
    // from its buffer.
    MemoryStream stream(nullptr, 0, kMemPhysics);
    if (!CookMesh(mesh, options, stream))
        return nullptr;
    return CreateMeshFromCookedBytes(options.convex, stream.GetData(), stream.GetWrittenLength());
}
