// The script API's meshes: vertex channels, triangles and indices over the
// native mesh. The script side picks the channel, element format and
// dimension of each accessor, checks access and submesh indices, and hands
// lists to the engine as their backing arrays with the list's count (no copy).
#pragma once

#include <cstdint>

#include "Runtime/Scripting/EngineScripts.h"
#include "shims/ScriptRuntime/ScriptRuntime.h"

namespace VororEngine
{
// The engine's vertex channels, as "VororEngine.Mesh/InternalShaderChannel".
enum MeshChannel : int32_t
{
    kMeshVertices = 0,
    kMeshNormals = 1,
    kMeshColors = 2,
    kMeshUV = 3, // uv index 0; uv2 to uv4 follow
    kMeshTangents = 7,
};

// The element format of a channel array: floats, or four bytes a colour.
enum MeshChannelType : int32_t
{
    kMeshFloat = 0,
    kMeshColor32 = 2,
};

struct Mesh : Object
{
    void Construct();
    void Clear() { Clear(true); }
    void Clear(bool keepVertexLayout);
    bool get_canAccess();
    int32_t get_subMeshCount();
    void RecalculateBounds();

    // Arrays of Vector3, Vector4, Vector2 and Color32; empty (never null) when
    // the mesh lacks the channel or may not be read.
    ScriptRuntime::Array* get_vertices();
    void set_vertices(ScriptRuntime::Array* value);
    ScriptRuntime::Array* get_normals();
    ScriptRuntime::Array* get_tangents();
    ScriptRuntime::Array* get_uv();
    void set_uv(ScriptRuntime::Array* value);
    ScriptRuntime::Array* get_uv2();
    void set_uv2(ScriptRuntime::Array* value);
    ScriptRuntime::Array* get_uv3();
    ScriptRuntime::Array* get_uv4();
    ScriptRuntime::Array* get_colors32();

    // Lists go in as their backing array and count.
    void SetVertices(ScriptRuntime::ListObject* vertices);
    void SetNormals(ScriptRuntime::ListObject* normals);
    void SetTangents(ScriptRuntime::ListObject* tangents);
    void SetColors(ScriptRuntime::ListObject* colors);
    // An index outside 0..3 logs an error and writes nothing.
    void SetUVs(int32_t channel, ScriptRuntime::ListObject* uvs);

    // All triangles as one submesh.
    void set_triangles(ScriptRuntime::Array* value);
    void SetTriangles(ScriptRuntime::ListObject* triangles, int32_t submesh) { SetTriangles(triangles, submesh, true); }
    void SetTriangles(ScriptRuntime::ListObject* triangles, int32_t submesh, bool calculateBounds);
    // A bad submesh logs its error and gives an empty array.
    ScriptRuntime::Array* GetIndices(int32_t submesh);

    // Shader channel of a uv index 0..3; ArgumentException otherwise.
    static int32_t GetUVChannel(int32_t uvIndex);
    // ArgumentException for a channel outside 0..7.
    static int32_t DefaultDimensionForChannel(int32_t channel);
};
} // namespace VororEngine
