#pragma once

// Collision meshes from the engine's meshes: positions and a triangle list
// extracted and checked, cooked into our own versioned bytes (a triangle mesh,
// or a convex hull of at most 256 corners), and kit meshes made from checked
// cooked bytes. Every failure logs one error that ends with the mesh's description.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Core/DynamicArray.h"
#include "Runtime/Core/String.h"
#include "Runtime/Math/Matrix.h"
#include "Runtime/Math/Vector.h"

class Mesh;
struct MeshCookingOptions;
namespace PhysicsKit
{
struct Mesh;
}

// A growable byte stream, written at its end and read from its start.
class MemoryStream
{
public:
    // With `buffer` the stream reads and writes that memory (not owned) until
    // it must grow; without, it allocates `size` bytes of its own.
    MemoryStream(void* buffer, uint32_t size, MemLabel label);
    ~MemoryStream();
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Appends `count` bytes; 0 when the stream cannot grow that far.
    uint32_t write(const void* data, uint32_t count);
    // Copies up to `count` of the bytes written and not yet read.
    uint32_t read(void* data, uint32_t count);

    const uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWrittenLength() const { return m_Written; }
    uint32_t GetBufferSize() const { return m_Size; }
    // Marks `count` bytes of a given buffer as written (for reading them).
    void SetWrittenLength(uint32_t count) { m_Written = count <= m_Size ? count : m_Size; }

private:
    bool m_Owns;
    MemLabel m_Label;
    uint32_t m_ReadPosition = 0;
    uint32_t m_Written = 0;
    uint32_t m_Size;
    uint8_t* m_Buffer;
};

bool ExtractCollisionMeshData(Mesh& mesh, dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices);
core::string DescribeMeshForLog(Mesh& mesh);
// The end of a physics log message: the scene hierarchy path (when there is
// one), then the mesh's asset path and name (when there is a mesh).
core::string DescribeForLog(const core::string& hierarchyPath, Mesh* mesh);
bool CookMesh(Mesh& mesh, const MeshCookingOptions& options, MemoryStream& stream);
// The cooked bytes, or an empty array on failure. `selector` is recorded.
void CookMeshToBytes(Mesh& mesh, bool convex, bool inflate, bool selector, dynamic_array<uint8_t>& bytes);
PhysicsKit::Mesh* CreateKitMesh(Mesh& mesh, const MeshCookingOptions& options);

// The checked contents of cooked bytes.
struct CookedMesh
{
    bool convex = false;
    uint32_t flags = 0;
    dynamic_array<Vector3f> positions{ kMemPhysics };
    dynamic_array<uint32_t> indices{ kMemPhysics };
};
// False for bytes that are not a whole cooked mesh of the asked kind:
// wrong magic or version, counts that do not fit the size, indices out of
// range, non-finite positions.
bool ReadCookedMesh(const void* bytes, size_t byteCount, bool convex, CookedMesh& out);
// A kit mesh from cooked bytes; none when they do not check out.
PhysicsKit::Mesh* CreateMeshFromCookedBytes(bool convex, const void* bytes, size_t byteCount);
