/*
 * Moves vertex data, triangles and indices between script arrays or lists and the native mesh, and
 * registers the Mesh class with the script runtime. The accessors only choose a channel, format,
 * dimension and element class; the helpers in the unnamed namespace check access and make the
 * engine call. Array and list writes meet in SetSizedArrayForChannel, channel reads in
 * GetAllocArrayFromChannel, and calls that name a submesh pass through CheckCanAccessSubmesh
 * first. When access is refused, an engine error call reports it, a setter writes nothing and a
 * getter returns an empty array.
 */
#include "scripts/engine/EngineMeshes.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineArguments.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
namespace
{
// Element classes of the channel arrays (VororEngine value types).
constexpr const char* kVector2 = "Vector2";
constexpr const char* kVector3 = "Vector3";
constexpr const char* kVector4 = "Vector4";
constexpr const char* kColor32 = "Color32";

int32_t SafeLength(ScriptRuntime::Array* values) { return ScriptRuntime::GetArrayLength(values); }
// A null list counts as zero elements, so the count can be taken without a null check first.
int32_t SafeLength(ScriptRuntime::ListObject* values) { return values ? values->size : 0; }

// Channel writes from arrays and lists both end here. The count travels apart from the array
// because a list's backing array may be longer than the part in use: three elements held in an
// array of four must be written as count 3.
void SetSizedArrayForChannel(Mesh* mesh, int32_t channel, int32_t type, int32_t dimension, ScriptRuntime::Array* values, int32_t count)
{
    if (mesh->get_canAccess())
        EngineCall::Mesh_SetArrayForChannelImpl(mesh, channel, type, dimension, values, count);
    else
        EngineCall::Mesh_PrintErrorCantAccessMesh(mesh, channel);
}

// The default dimension is worked out before the mesh is touched, so a bad
// channel raises its ArgumentException even on a null mesh.
void SetArrayForChannel(Mesh* mesh, int32_t channel, ScriptRuntime::Array* values)
{
    const int32_t dimension = Mesh::DefaultDimensionForChannel(channel);
    // An array is written over its full length, so 24 Vector3 values for kMeshVertices go out as
    // floats with dimension 3 and count 24.
    SetSizedArrayForChannel(mesh, channel, kMeshFloat, dimension, values, SafeLength(values));
}

// The list's count, not its backing array's capacity, is what is written.
void SetListForChannel(Mesh* mesh, int32_t channel, int32_t type, int32_t dimension, ScriptRuntime::ListObject* values)
{
    ScriptRuntime::Array* items = EngineCall::Mesh_ExtractArrayFromList(values);
    SetSizedArrayForChannel(mesh, channel, type, dimension, items, SafeLength(values));
}

// Short form for float channels whose dimension follows from the channel. Packed colours and uvs
// use the longer overload, because they state their own format or dimension.
void SetListForChannel(Mesh* mesh, int32_t channel, ScriptRuntime::ListObject* values)
{
    SetListForChannel(mesh, channel, kMeshFloat, Mesh::DefaultDimensionForChannel(channel), values);
}

ScriptRuntime::Array* GetAllocArrayFromChannel(Mesh* mesh, int32_t channel, int32_t type, int32_t dimension, const char* element)
{
    // Looked up before the checks because both ways out need it: the cast of a filled array and
    // the creation of an empty one.
    ScriptRuntime::Class* elementClass = EngineApiClass("VororEngine", element);
    if (!mesh->get_canAccess())
        EngineCall::Mesh_PrintErrorCantAccessMesh(mesh, channel);
    else if (EngineCall::Mesh_HasChannel(mesh, channel))
    {
        ScriptRuntime::Array* values = EngineCall::Mesh_GetAllocArrayFromChannelImpl(mesh, channel, type, dimension);
        // The engine call returns an untyped array, so the cast holds it to a one-dimensional
        // array of the element class that the accessor's declared return type promises.
        return static_cast<ScriptRuntime::Array*>(ScriptRuntime::CastClass(values, ScriptRuntime::GetArrayClass(elementClass, 1)));
    }
    // Reached both when access is refused and when the channel is absent. Only the refusal logs an
    // error; a missing channel is an ordinary empty result.
    return ScriptRuntime::NewArray(elementClass, 0);
}

ScriptRuntime::Array* GetAllocArrayFromChannel(Mesh* mesh, int32_t channel, const char* element)
{
    const int32_t dimension = Mesh::DefaultDimensionForChannel(channel);
    return GetAllocArrayFromChannel(mesh, channel, kMeshFloat, dimension, element);
}

void SetUvsImpl(Mesh* mesh, int32_t uvIndex, int32_t dimension, ScriptRuntime::ListObject* uvs)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and fails just as 4
    // does. Returning here also keeps a bad index from reaching GetUVChannel, which would throw
    // instead of logging.
    if (uint32_t(uvIndex) >= 4u)
    {
        DebugApi::LogError(ScriptRuntime::NewString("The uv index is invalid: it must be 0 to 3."));
        return;
    }
    SetListForChannel(mesh, Mesh::GetUVChannel(uvIndex), kMeshFloat, dimension, uvs);
}

// Gate for work on one submesh. Access is tested before the index, so an inaccessible mesh reports
// only the access error and is not asked for its submesh count. The flag selects only which
// bad-index error is raised, not what counts as valid.
bool CheckCanAccessSubmesh(Mesh* mesh, int32_t submesh, bool errorAboutTriangles)
{
    if (!mesh->get_canAccess())
    {
        EngineCall::Mesh_PrintErrorCantAccessMeshForIndices(mesh);
        return false;
    }
    // With two submeshes, 0 and 1 pass while -1 and 2 are refused; a mesh with none refuses every
    // index.
    if (submesh >= 0 && submesh < mesh->get_subMeshCount())
        return true;
    if (errorAboutTriangles)
        EngineCall::Mesh_PrintErrorBadSubmeshIndexTriangles(mesh);
    else
        EngineCall::Mesh_PrintErrorBadSubmeshIndexIndices(mesh);
    return false;
}
} // namespace

int32_t Mesh::GetUVChannel(int32_t uvIndex)
{
    // Indices 0 to 3 map to channels 3 to 6. Without the bound, index 4 would give 7, which is
    // kMeshTangents.
    if (uint32_t(uvIndex) < 4u)
        return uvIndex + kMeshUV;
    ThrowArgumentException("uvIndex", "The uv index must be 0 to 3.");
}

// Number of floats per vertex in a channel. The answer for colours, 4, fits only the float format;
// Color32 accessors bypass this table and pass dimension 1.
int32_t Mesh::DefaultDimensionForChannel(int32_t channel)
{
    switch (channel)
    {
    case kMeshVertices:
    case kMeshNormals: return 3;
    case kMeshColors:
    case kMeshTangents: return 4;
    case kMeshUV:
    case kMeshUV + 1:
    case kMeshUV + 2:
    case kMeshUV + 3: return 2;
    default: ThrowArgumentException("channel", "The channel is not a vertex channel.");
    }
}

// Bound as the script constructor, so creating a Mesh from script also creates its native mesh.
void Mesh::Construct() { EngineCall::Mesh_Internal_Create(this); }
void Mesh::Clear(bool keepVertexLayout) { EngineCall::Mesh_Clear(this, keepVertexLayout); }
bool Mesh::get_canAccess() { return EngineCall::Mesh_get_canAccess(this); }
int32_t Mesh::get_subMeshCount() { return EngineCall::Mesh_get_subMeshCount(this); }
void Mesh::RecalculateBounds() { EngineCall::Mesh_RecalculateBounds(this); }

ScriptRuntime::Array* Mesh::get_vertices() { return GetAllocArrayFromChannel(this, kMeshVertices, kVector3); }
void Mesh::set_vertices(ScriptRuntime::Array* value) { SetArrayForChannel(this, kMeshVertices, value); }
ScriptRuntime::Array* Mesh::get_normals() { return GetAllocArrayFromChannel(this, kMeshNormals, kVector3); }
ScriptRuntime::Array* Mesh::get_tangents() { return GetAllocArrayFromChannel(this, kMeshTangents, kVector4); }
ScriptRuntime::Array* Mesh::get_uv() { return GetAllocArrayFromChannel(this, kMeshUV, kVector2); }
void Mesh::set_uv(ScriptRuntime::Array* value) { SetArrayForChannel(this, kMeshUV, value); }
// The property names count from one and the channels from zero: uv2 is uv index 1, channel kMeshUV
// + 1, and uv4 is index 3.
ScriptRuntime::Array* Mesh::get_uv2() { return GetAllocArrayFromChannel(this, kMeshUV + 1, kVector2); }
void Mesh::set_uv2(ScriptRuntime::Array* value) { SetArrayForChannel(this, kMeshUV + 1, value); }
ScriptRuntime::Array* Mesh::get_uv3() { return GetAllocArrayFromChannel(this, kMeshUV + 2, kVector2); }
ScriptRuntime::Array* Mesh::get_uv4() { return GetAllocArrayFromChannel(this, kMeshUV + 3, kVector2); }
// Each colour is one packed Color32 value, hence dimension 1 with the kMeshColor32 format rather
// than the four floats the default would give.
ScriptRuntime::Array* Mesh::get_colors32() { return GetAllocArrayFromChannel(this, kMeshColors, kMeshColor32, 1, kColor32); }

void Mesh::SetVertices(ScriptRuntime::ListObject* vertices) { SetListForChannel(this, kMeshVertices, vertices); }
void Mesh::SetNormals(ScriptRuntime::ListObject* normals) { SetListForChannel(this, kMeshNormals, normals); }
void Mesh::SetTangents(ScriptRuntime::ListObject* tangents) { SetListForChannel(this, kMeshTangents, tangents); }
// Format and dimension must match those in get_colors32, or colours would be written in one layout
// and read in another.
void Mesh::SetColors(ScriptRuntime::ListObject* colors) { SetListForChannel(this, kMeshColors, kMeshColor32, 1, colors); }
// Despite its name, channel is a uv index from 0 to 3, not a MeshChannel value; SetUvsImpl
// converts it. Dimension 2 matches the list of Vector2 registered for this method.
void Mesh::SetUVs(int32_t channel, ScriptRuntime::ListObject* uvs) { SetUvsImpl(this, channel, 2, uvs); }

void Mesh::set_triangles(ScriptRuntime::Array* value)
{
    // Submesh -1 addresses the triangles as a whole. CheckCanAccessSubmesh would refuse that
    // index, so only access is tested here. The final true asks for the bounds to be calculated
    // too.
    if (get_canAccess())
        EngineCall::Mesh_SetTrianglesImpl(this, -1, value, SafeLength(value), true);
    else
        EngineCall::Mesh_PrintErrorCantAccessMeshForIndices(this);
}

void Mesh::SetTriangles(ScriptRuntime::ListObject* triangles, int32_t submesh, bool calculateBounds)
{
    // The array and the count both come from the list, so spare capacity is not taken for indices.
    if (CheckCanAccessSubmesh(this, submesh, true))
        EngineCall::Mesh_SetTrianglesImpl(this, submesh, EngineCall::Mesh_ExtractArrayFromList(triangles), SafeLength(triangles), calculateBounds);
}

ScriptRuntime::Array* Mesh::GetIndices(int32_t submesh)
{
    if (CheckCanAccessSubmesh(this, submesh, false))
        return EngineCall::Mesh_GetIndicesImpl(this, submesh);
    // Callers get an empty Int32 array after either error, so they can loop over the result
    // without a null check.
    return ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), 0);
}

// The C++ signatures carry only Array and ListObject pointers, with no element type. The type
// strings supply it to the script side, so they must agree with the element class and format each
// accessor uses.
void DefineMeshes(ScriptRuntime::ModuleBuilder& m)
{
    const char* ns = "VororEngine";
    const char* listOfVector2 = "System.Collections.Generic.List`1[VororEngine.Vector2]";
    const char* listOfVector3 = "System.Collections.Generic.List`1[VororEngine.Vector3]";
    const char* listOfVector4 = "System.Collections.Generic.List`1[VororEngine.Vector4]";
    const char* listOfColor32 = "System.Collections.Generic.List`1[VororEngine.Color32]";
    const char* listOfInt32 = "System.Collections.Generic.List`1[System.Int32]";
    // Each ReturnType or ParamType refines the Method just before it, so the pairs must stay
    // together when entries move. The static_casts pick one overload where Clear and SetTriangles
    // have several. The class is kept because the enums below are nested in it.
    ScriptRuntime::Class* mesh =
        m.DefineClass<Mesh>(ns, "Mesh")
            .Parent<Object>()
            .Method<&Mesh::Construct>(".ctor")
            .Method<static_cast<void (Mesh::*)()>(&Mesh::Clear)>("Clear")
            .Method<static_cast<void (Mesh::*)(bool)>(&Mesh::Clear)>("Clear", {"keepVertexLayout"})
            .Method<&Mesh::get_canAccess>("get_canAccess")
            .Method<&Mesh::get_subMeshCount>("get_subMeshCount")
            .Method<&Mesh::RecalculateBounds>("RecalculateBounds")
            .Method<&Mesh::get_vertices>("get_vertices")
            .ReturnType("VororEngine.Vector3[]")
            .Method<&Mesh::set_vertices>("set_vertices", {"value"})
            .ParamType(0, "VororEngine.Vector3[]")
            .Method<&Mesh::get_normals>("get_normals")
            .ReturnType("VororEngine.Vector3[]")
            .Method<&Mesh::get_tangents>("get_tangents")
            .ReturnType("VororEngine.Vector4[]")
            .Method<&Mesh::get_uv>("get_uv")
            .ReturnType("VororEngine.Vector2[]")
            .Method<&Mesh::set_uv>("set_uv", {"value"})
            .ParamType(0, "VororEngine.Vector2[]")
            .Method<&Mesh::get_uv2>("get_uv2")
            .ReturnType("VororEngine.Vector2[]")
            .Method<&Mesh::set_uv2>("set_uv2", {"value"})
            .ParamType(0, "VororEngine.Vector2[]")
            .Method<&Mesh::get_uv3>("get_uv3")
            .ReturnType("VororEngine.Vector2[]")
            .Method<&Mesh::get_uv4>("get_uv4")
            .ReturnType("VororEngine.Vector2[]")
            .Method<&Mesh::get_colors32>("get_colors32")
            .ReturnType("VororEngine.Color32[]")
            .Method<&Mesh::SetVertices>("SetVertices", {"inVertices"})
            .ParamType(0, listOfVector3)
            .Method<&Mesh::SetNormals>("SetNormals", {"inNormals"})
            .ParamType(0, listOfVector3)
            .Method<&Mesh::SetTangents>("SetTangents", {"inTangents"})
            .ParamType(0, listOfVector4)
            .Method<&Mesh::SetColors>("SetColors", {"inColors"})
            .ParamType(0, listOfColor32)
            .Method<&Mesh::SetUVs>("SetUVs", {"channel", "uvs"})
            .ParamType(1, listOfVector2)
            .Method<&Mesh::set_triangles>("set_triangles", {"value"})
            .ParamType(0, "System.Int32[]")
            .Method<static_cast<void (Mesh::*)(ScriptRuntime::ListObject*, int32_t)>(&Mesh::SetTriangles)>("SetTriangles", {"triangles", "submesh"})
            .ParamType(0, listOfInt32)
            .Method<static_cast<void (Mesh::*)(ScriptRuntime::ListObject*, int32_t, bool)>(&Mesh::SetTriangles)>(
                "SetTriangles", {"triangles", "submesh", "calculateBounds"})
            .ParamType(0, listOfInt32)
            .Method<&Mesh::GetIndices>("GetIndices", {"submesh"})
            .ReturnType("System.Int32[]")
            .Get();
    // The values come from the MeshChannel constants, so script and native numbering cannot drift
    // apart: TexCoord0 to TexCoord3 are 3 to 6 and Tangent is 7.
    m.DefineEnum<MeshChannel>("", "InternalShaderChannel")
        .NestedIn(mesh)
        .Value("Vertex", kMeshVertices)
        .Value("Normal", kMeshNormals)
        .Value("Color", kMeshColors)
        .Value("TexCoord0", kMeshUV)
        .Value("TexCoord1", kMeshUV + 1)
        .Value("TexCoord2", kMeshUV + 2)
        .Value("TexCoord3", kMeshUV + 3)
        .Value("Tangent", kMeshTangents);
    m.DefineEnum<MeshChannelType>("", "InternalVertexChannelType").NestedIn(mesh).Value("Float", kMeshFloat).Value("Color", kMeshColor32);
}
} // namespace VororEngine
