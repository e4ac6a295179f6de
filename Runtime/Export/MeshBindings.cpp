// Bindings of meshes: creation, clearing, channel arrays in and out, indices,
// submesh counts, bounds and the access errors the script side reports.
#include <cstdio>
#include <cstring>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

// The element type of a channel array: 32-bit colours, otherwise floats.
constexpr int32_t kChannelTypeColor32 = 2;

Mesh& MeshOrRaise(const ScriptObject* self) { return Binding::EngineObjectOrRaise<Mesh>(self); }

ScriptRuntime::Class* EngineValueClass(const char* name)
{
    ScriptRuntime::Class* c = ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
    // Raised here so that the array creation in the callers is never given a null element class.
    if (c == nullptr)
    {
        std::string message = std::string("VororEngine.") + name + " is not loaded";
        ScriptRuntime::ThrowSystemException("InvalidOperationException", message.c_str());
    }
    return c;
}

void LogAccessError(const char* what, const Mesh& mesh)
{
    // A long mesh name is cut to fit, as snprintf never writes past the size given. The error is
    // only logged, so control returns to the script.
    char text[512];
    std::snprintf(text, sizeof(text),
        "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)", what, mesh.GetName());
    DebugLogMessage(text, 0, "", 0, kLogModeError);
}
} // namespace

namespace EngineBinding
{
// Order matters here: the native mesh is produced and reset first, then tied to its script object,
// and awakened only once that link exists.
void Mesh_Internal_Create(ScriptObject* self)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    Scripting::ConnectScriptObject(ScriptingObjectPtr(self), mesh);
    mesh->Awake(4);
}

void Mesh_Clear(ScriptObject* self, bool keepVertexLayout) { MeshOrRaise(self).Clear(keepVertexLayout); }
bool Mesh_get_canAccess(ScriptObject* self) { return MeshOrRaise(self).IsReadable(); }
void Mesh_PrintErrorCantAccessMesh(ScriptObject* self, int32_t channel) { LogAccessError(GetChannelScriptName(channel), MeshOrRaise(self)); }
void Mesh_PrintErrorCantAccessMeshForIndices(ScriptObject* self) { LogAccessError("triangles/indices", MeshOrRaise(self)); }

void Mesh_PrintErrorBadSubmeshIndexTriangles(ScriptObject* self)
{
    // The instance ID goes along with the message, so the log entry refers to this mesh.
    DebugLogMessage("Failed getting triangles. Submesh index is out of bounds.", 0, "", 0, kLogModeError, MeshOrRaise(self).GetInstanceID());
}

void Mesh_PrintErrorBadSubmeshIndexIndices(ScriptObject* self)
{
    DebugLogMessage("Failed getting indices. Submesh index is out of bounds.", 0, "", 0, kLogModeError, MeshOrRaise(self).GetInstanceID());
}

// The array's element type isn't checked here: data is cast to whatever the channel expects, so
// the caller must pass matching values. The type argument matters only for colours and the
// dimension only for texture coordinates.
void Mesh_SetArrayForChannelImpl(ScriptObject* self, int32_t channel, int32_t type, int32_t dimension, ScriptRuntime::Array* values,
    int32_t count)
{
    Mesh& mesh = MeshOrRaise(self);
    // A count past the array is clamped to what the array holds.
    uint32_t n = values ? uint32_t(std::max(0, std::min(count, ScriptRuntime::GetArrayLength(values)))) : 0;
    // Without an array the setter still runs, with null data and a count of 0. With six elements,
    // a count of 10 gives n = 6 and a count of -1 gives 0.
    const void* data = values ? ScriptRuntime::ArrayData(values) : nullptr;
    switch (channel)
    {
    case kChannelVertex: mesh.SetVertices(static_cast<const Vector3f*>(data), n); break;
    case kChannelNormal: mesh.SetNormals(static_cast<const Vector3f*>(data), n); break;
    case kChannelTangent: mesh.SetTangents(static_cast<const float*>(data), n); break;
    case kChannelColor:
        if (type == kChannelTypeColor32)
            mesh.SetColors32(static_cast<const uint8_t*>(data), n);
        else
            mesh.SetColors(static_cast<const float*>(data), n);
        break;
    // The texture coordinate constants must be consecutive, because the set index is found by
    // subtraction: kChannelTexCoord2 gives set 2.
    case kChannelTexCoord0:
    case kChannelTexCoord1:
    case kChannelTexCoord2:
    case kChannelTexCoord3:
        // Other dimensions are ignored without an error, as are unknown channels.
        if (dimension >= 2 && dimension <= 4)
            mesh.SetUVs(channel - kChannelTexCoord0, static_cast<const float*>(data), dimension, n);
        break;
    default: break;
    }
}

ScriptRuntime::Array* Mesh_GetAllocArrayFromChannelImpl(ScriptObject* self, int32_t channel, int32_t type, int32_t dimension)
{
    Mesh& mesh = MeshOrRaise(self);
    // Every array returned below has one element per vertex, and the mesh writes straight into its
    // storage.
    uint32_t n = mesh.GetVertexCount();
    if (channel == kChannelColor)
    {
        bool bytes = type == kChannelTypeColor32;
        // The element class has to match what the getter writes, bytes for Color32 and floats for
        // Color, since the array is filled through a raw pointer.
        ScriptRuntime::Array* a = ScriptRuntime::NewArray(EngineValueClass(bytes ? "Color32" : "Color"), intptr_t(n));
        if (bytes)
            mesh.GetColors32(static_cast<uint8_t*>(ScriptRuntime::ArrayData(a)));
        else
            mesh.GetColorsFloat(static_cast<float*>(ScriptRuntime::ArrayData(a)));
        return a;
    }
    // Indexed by dimension; the two empty entries are never used because the range check below
    // lets only 2 to 4 through.
    static const char* const kVectors[5] = { nullptr, nullptr, "Vector2", "Vector3", "Vector4" };
    // An unknown channel or dimension gives null, before any array is allocated.
    if (channel < 0 || channel >= kVertexChannelCount || dimension < 2 || dimension > 4)
        return nullptr;
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(EngineValueClass(kVectors[dimension]), intptr_t(n));
    // Writes dimension floats per vertex: 100 vertices at dimension 3 fill 300 floats, exactly a
    // Vector3 array of 100.
    mesh.GetChannelAsFloats(channel, dimension, static_cast<float*>(ScriptRuntime::ArrayData(a)));
    return a;
}

bool Mesh_HasChannel(ScriptObject* self, int32_t channel) { return MeshOrRaise(self).HasChannel(channel); }

ScriptRuntime::Array* Mesh_ExtractArrayFromList(ScriptObject* list)
{
    // Hands out the list's own backing array and not a copy. It may be longer than the list's
    // element count, which is why the setters take a separate count. The cast is unchecked, so the
    // argument must be a list.
    return list ? static_cast<ScriptRuntime::ListObject*>(list)->items : nullptr;
}

ScriptRuntime::Array* Mesh_GetIndicesImpl(ScriptObject* self, int32_t submesh)
{
    Mesh& mesh = MeshOrRaise(self);
    // The number of indices is known only after the mesh has filled this vector, so the script
    // array is created afterwards and the data copied over.
    std::vector<int32_t> indices;
    mesh.GetIndices(uint32_t(submesh), indices);
    ScriptRuntime::Array* a = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Int32"), intptr_t(indices.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty())
        std::memcpy(ScriptRuntime::ArrayData(a), indices.data(), indices.size() * sizeof(int32_t));
    return a;
}

bool Mesh_SetTrianglesImpl(ScriptObject* self, int32_t submesh, ScriptRuntime::Array* triangles, int32_t count, bool calculateBounds)
{
    Mesh& mesh = MeshOrRaise(self);
    // A submesh of -1 replaces the whole layout: the mesh is cut to a single submesh and the
    // indices go into number 0.
    if (submesh == -1)
    {
        mesh.SetSubMeshCount(1, true);
        submesh = 0;
    }
    // The same clamp as for channel arrays, so a list's backing array can be passed with the count
    // actually in use.
    uint32_t n = triangles ? uint32_t(std::max(0, std::min(count, ScriptRuntime::GetArrayLength(triangles)))) : 0;
    const void* data = triangles ? ScriptRuntime::ArrayData(triangles) : nullptr;
    // The flag works the other way round from the parameter: it is set to suppress the bounds
    // update, so calculateBounds true passes 0.
    return mesh.SetIndices(data, n, uint32_t(submesh), kPrimitiveTriangles, calculateBounds ? 0 : Mesh::kDontRecalculateBounds);
}

void Mesh_RecalculateBounds(ScriptObject* self)
{
    Mesh& mesh = MeshOrRaise(self);
    // Only a readable mesh is recalculated; otherwise the call logs an error and leaves the bounds
    // alone.
    if (mesh.IsReadable())
        return mesh.RecalculateBounds();
    char text[300];
    std::snprintf(text, sizeof(text), "Not allowed to call RecalculateBounds() on mesh '%s'", mesh.GetName());
    DebugLogMessage(text, 0, "", 0, kLogModeError);
}

int32_t Mesh_get_subMeshCount(ScriptObject* self) { return int32_t(MeshOrRaise(self).GetSubMeshCount()); }
} // namespace EngineBinding
