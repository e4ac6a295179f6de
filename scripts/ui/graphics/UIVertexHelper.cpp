/*
 * Gathers UI geometry in pooled lists, one per vertex channel plus one for triangle indices, and
 * uploads it to an engine mesh. A helper starts empty or filled from a mesh; callers then append
 * or edit vertices by index and finish with WriteToMesh. Index i means the same vertex in all
 * eight vertex streams, so the append methods keep those at equal length. ReleaseStreams ends the
 * helper's use: it gives the lists back and nulls the fields, after which Streams() makes the
 * other operations throw.
 */
#include "scripts/ui/graphics/UIVertexHelper.h"

#include "EngineCallWrappers.h"
#include "scripts/engine/EngineCameraCanvas.h"
#include "scripts/ui/UIModule.h"

namespace VororEngine::UI
{
using ScriptRuntime::ListObject;

// Tangent along +x; the w of -1 is the sign used to derive the bitangent. AppendVertexSimple uses
// it together with the normal below, which points along -z.
const Vector4 VertexHelper::kFallbackTangent{1, 0, 0, -1};
const Vector3 VertexHelper::kFallbackNormal{0, 0, -1};

namespace
{
ScriptClassRef s_VertexHelper(kUiAssembly, kUiNamespace, "VertexHelper");
ScriptClassRef s_VertexInt32("mscorlib.dll", "System", "Int32");

// Channel numbers as the engine calls take them. The four UV sets are consecutive, so the loops
// below reach them as kChannelUv0 + i, for example 5 for the third set, and the tangent follows at
// 7.
enum MeshChannel : int32_t
{
    kChannelPosition = 0,
    kChannelNormal = 1,
    kChannelColor = 2,
    kChannelUv0 = 3,
    kChannelTangent = 7
};
// Value type codes for the channel calls. The code and the dimension must fit the element type of
// the list, since WriteChannel hands over the raw items.
constexpr int32_t kFloatValues = 0;
constexpr int32_t kColor32Values = 2;

template <class T> void Push(ListObject* list, const T& value) { ScriptRuntime::ListAdd(list, &value); }
// The cast is unchecked: T must be the element type the list was acquired with in Constructor.
template <class T> T& At(ListObject* list, int32_t i) { return *static_cast<T*>(ScriptRuntime::ListElementAddress(list, i)); }

void WriteChannel(ScriptRuntime::Object* mesh, int32_t channel, int32_t type, int32_t dimension, ListObject* list)
{
    // The size goes along with the array because a list's backing array is usually longer than the
    // number of elements in use.
    EngineCall::Mesh_SetArrayForChannelImpl(mesh, channel, type, dimension, list->items, list->size);
}

template <class T> void ReadChannel(ScriptRuntime::Object* mesh, int32_t channel, int32_t type, int32_t dimension, ListObject* into)
{
    ScriptRuntime::Array* a = EngineCall::Mesh_GetAllocArrayFromChannelImpl(mesh, channel, type, dimension);
    // Elements are appended, so the target list must be empty for its indices to match the mesh's
    // vertex numbers. An empty array adds nothing.
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(a); ++i) Push(into, ScriptRuntime::ArrayAt<T>(a, i));
}
} // namespace

VertexHelper* VertexHelper::New()
{
    auto* vh = static_cast<VertexHelper*>(ScriptRuntime::NewObject(s_VertexHelper.Get()));
    // The constructor call is what borrows the streams; without it the fields hold no lists to
    // append to.
    vh->Constructor();
    return vh;
}

VertexHelper* VertexHelper::NewFromMesh(Object* mesh)
{
    auto* vh = static_cast<VertexHelper*>(ScriptRuntime::NewObject(s_VertexHelper.Get()));
    vh->ConstructorFromMesh(mesh);
    return vh;
}

void VertexHelper::Constructor()
{
    // Each element class here has to agree with the type used by Push and At for that stream, and
    // with the list type named in DefineVertexHelper.
    ScriptRuntime::Class* v3 = EngineClass("Vector3").Get();
    ScriptRuntime::Class* v2 = EngineClass("Vector2").Get();
    m_PositionStream = ListRecycler::Acquire(v3);
    m_ColorStream = ListRecycler::Acquire(EngineClass("Color32").Get());
    m_Uv0Stream = ListRecycler::Acquire(v2);
    m_Uv1Stream = ListRecycler::Acquire(v2);
    m_Uv2Stream = ListRecycler::Acquire(v2);
    m_Uv3Stream = ListRecycler::Acquire(v2);
    m_NormalStream = ListRecycler::Acquire(v3);
    m_TangentStream = ListRecycler::Acquire(EngineClass("Vector4").Get());
    m_IndexStream = ListRecycler::Acquire(s_VertexInt32.Get());
}

void VertexHelper::ConstructorFromMesh(Object* mesh)
{
    // Tested before Constructor, so that a null mesh fails before any list is borrowed.
    if (!mesh) ScriptRuntime::ThrowNullReference();
    Constructor();
    ReadChannel<Vector3>(mesh, kChannelPosition, kFloatValues, 3, m_PositionStream);
    ReadChannel<Color32>(mesh, kChannelColor, kColor32Values, 4, m_ColorStream);
    ListObject* uvs[4] = {m_Uv0Stream, m_Uv1Stream, m_Uv2Stream, m_Uv3Stream};
    for (int32_t i = 0; i < 4; ++i) ReadChannel<Vector2>(mesh, kChannelUv0 + i, kFloatValues, 2, uvs[i]);
    ReadChannel<Vector3>(mesh, kChannelNormal, kFloatValues, 3, m_NormalStream);
    ReadChannel<Vector4>(mesh, kChannelTangent, kFloatValues, 4, m_TangentStream);
    // Only the first submesh is read. Triangles of further submeshes don't enter the helper, and
    // are gone from the mesh once WriteToMesh clears it.
    if (EngineCall::Mesh_get_subMeshCount(mesh) > 0)
    {
        ScriptRuntime::Array* indices = EngineCall::Mesh_GetIndicesImpl(mesh, 0);
        for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(indices); ++i) Push(m_IndexStream, ScriptRuntime::ArrayAt<int32_t>(indices, i));
    }
}

VertexHelper* VertexHelper::Streams()
{
    // One stream stands for all nine, because Constructor fills them and ReleaseStreams nulls them
    // together. Returning this lets the count getters chain on the check.
    if (!m_PositionStream) ScriptRuntime::ThrowNullReference();
    return this;
}

void VertexHelper::ClearStreams()
{
    Streams();
    // The lists stay borrowed and are only emptied. Indices go with the vertices, since old ones
    // would otherwise point at whatever is appended next.
    for (ListObject* l : {m_PositionStream, m_ColorStream, m_Uv0Stream, m_Uv1Stream, m_Uv2Stream, m_Uv3Stream, m_NormalStream, m_TangentStream,
                          m_IndexStream})
        ScriptRuntime::ListClear(l);
}

void VertexHelper::ReadVertex(UIVertex& v, int32_t i)
{
    Streams();
    // All eight streams must have an entry at i, which is why the append methods pad channels they
    // have no data for.
    v.position = At<Vector3>(m_PositionStream, i);
    v.color = At<Color32>(m_ColorStream, i);
    v.uv0 = At<Vector2>(m_Uv0Stream, i);
    v.uv1 = At<Vector2>(m_Uv1Stream, i);
    v.uv2 = At<Vector2>(m_Uv2Stream, i);
    v.uv3 = At<Vector2>(m_Uv3Stream, i);
    v.normal = At<Vector3>(m_NormalStream, i);
    v.tangent = At<Vector4>(m_TangentStream, i);
}

void VertexHelper::WriteVertex(UIVertex v, int32_t i)
{
    Streams();
    // Replaces entries that already exist and never adds any, so i must be below the vertex count.
    At<Vector3>(m_PositionStream, i) = v.position;
    At<Color32>(m_ColorStream, i) = v.color;
    At<Vector2>(m_Uv0Stream, i) = v.uv0;
    At<Vector2>(m_Uv1Stream, i) = v.uv1;
    At<Vector2>(m_Uv2Stream, i) = v.uv2;
    At<Vector2>(m_Uv3Stream, i) = v.uv3;
    At<Vector3>(m_NormalStream, i) = v.normal;
    At<Vector4>(m_TangentStream, i) = v.tangent;
}

void VertexHelper::WriteToMesh(Object* mesh)
{
    Streams();
    if (!mesh) ScriptRuntime::ThrowNullReference();
    // Cleared first, so that old triangles can't refer to vertices missing from the new, possibly
    // shorter data. It also means the mesh is left empty when the limit below throws.
    EngineCall::Mesh_Clear(mesh, true);
    // The limit is exclusive: 64999 vertices pass, 65000 throw.
    if (get_streamVertexCount() >= kMaxUiVertices)
        ScriptRuntime::ThrowSystemException("ArgumentException", "A UI mesh can not have more than 65000 vertices.");
    // Positions go first because they set the mesh's vertex count, which the other channels have
    // to match.
    WriteChannel(mesh, kChannelPosition, kFloatValues, 3, m_PositionStream);
    WriteChannel(mesh, kChannelColor, kColor32Values, 4, m_ColorStream);
    ListObject* uvs[4] = {m_Uv0Stream, m_Uv1Stream, m_Uv2Stream, m_Uv3Stream};
    for (int32_t i = 0; i < 4; ++i) WriteChannel(mesh, kChannelUv0 + i, kFloatValues, 2, uvs[i]);
    WriteChannel(mesh, kChannelNormal, kFloatValues, 3, m_NormalStream);
    WriteChannel(mesh, kChannelTangent, kFloatValues, 4, m_TangentStream);
    // Triangles follow the vertex data, since the engine checks their indices against the vertices
    // present.
    EngineCall::Mesh_SetTrianglesImpl(mesh, -1, m_IndexStream->items, m_IndexStream->size, true);
    EngineCall::Mesh_RecalculateBounds(mesh);
}

void VertexHelper::ReleaseStreams()
{
    // Pointers to the fields rather than the lists, so the loop can null the helper's own members.
    // A list given back may soon belong to another borrower, and a kept pointer would write into
    // its data.
    for (ListObject** l : {&m_PositionStream, &m_ColorStream, &m_Uv0Stream, &m_Uv1Stream, &m_Uv2Stream, &m_Uv3Stream, &m_NormalStream,
                           &m_TangentStream, &m_IndexStream})
    {
        ListRecycler::Recycle(*l);
        *l = nullptr;
    }
}

void VertexHelper::AppendVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent)
{
    Streams();
    // The signature has no uv2 or uv3, so both get zero. One push to each of the eight streams
    // keeps them in step.
    const Vector2 zero{0, 0};
    Push(m_PositionStream, position);
    Push(m_ColorStream, color);
    Push(m_Uv0Stream, uv0);
    Push(m_Uv1Stream, uv1);
    Push(m_Uv2Stream, zero);
    Push(m_Uv3Stream, zero);
    Push(m_NormalStream, normal);
    Push(m_TangentStream, tangent);
}

// The indices are stored as given, without a range check, so a triangle may be added before its
// vertices as long as they exist by WriteToMesh.
void VertexHelper::AppendTriangle(int32_t a, int32_t b, int32_t c)
{
    Streams();
    Push(m_IndexStream, a);
    Push(m_IndexStream, b);
    Push(m_IndexStream, c);
}

void VertexHelper::AppendQuad(ScriptRuntime::Array* vertices)
{
    // Read before the four vertices are added. With 8 vertices present, the quad becomes 8-11 and
    // its triangles 8, 9, 10 and 10, 11, 8, which share the diagonal 8-10.
    const int32_t start = get_streamVertexCount();
    for (int32_t i = 0; i < 4; ++i) AppendVertexRecord(ScriptRuntime::ArrayAt<UIVertex>(vertices, i));
    AppendTriangle(start, start + 1, start + 2);
    AppendTriangle(start + 2, start + 3, start);
}

// The list conversions fill six streams; uv2 and uv3 get zeros so that every
// vertex keeps all eight (a later ReadVertex would otherwise run past them).
void VertexHelper::PadUnconvertedStreams()
{
    // Pads up to the position count: with 10 positions and 4 entries in uv2, six zeros are pushed.
    // Streams that are already full are left alone.
    const Vector2 zero{0, 0};
    while (ScriptRuntime::ListCount(m_Uv2Stream) < get_streamVertexCount()) Push(m_Uv2Stream, zero);
    while (ScriptRuntime::ListCount(m_Uv3Stream) < get_streamVertexCount()) Push(m_Uv3Stream, zero);
}

// Either list may be null and is then skipped. The indices are pushed unchanged, with no offset
// for vertices already in the helper, so the caller must number them for the final streams.
void VertexHelper::AppendVertexList(ListObject* vertices, ListObject* indices)
{
    Streams();
    if (vertices)
    {
        CanvasRenderer::SplitUIVertexStreamsNoIndices(vertices, m_PositionStream, m_ColorStream, m_Uv0Stream, m_Uv1Stream, m_NormalStream,
                                                      m_TangentStream);
        PadUnconvertedStreams();
    }
    if (indices)
        for (int32_t i = 0; i < ScriptRuntime::ListCount(indices); ++i) Push(m_IndexStream, At<int32_t>(indices, i));
}

void VertexHelper::AppendTriangleList(ListObject* vertices)
{
    Streams();
    if (!vertices) return;
    // This conversion fills the index stream as well, so the caller supplies no indices.
    CanvasRenderer::SplitUIVertexStreams(vertices, m_PositionStream, m_ColorStream, m_Uv0Stream, m_Uv1Stream, m_NormalStream, m_TangentStream,
                                         m_IndexStream);
    PadUnconvertedStreams();
}

void VertexHelper::CopyToTriangleList(ListObject* vertices)
{
    Streams();
    if (!vertices) return;
    // The uv2 and uv3 streams aren't passed, so their values don't reach the list and are lost if
    // the caller then clears and refills the helper from it.
    CanvasRenderer::CreateUIVertexStream(vertices, m_PositionStream, m_ColorStream, m_Uv0Stream, m_Uv1Stream, m_NormalStream, m_TangentStream,
                                         m_IndexStream);
}

Object* NewUiMesh(const char* name)
{
    auto* mesh = static_cast<Object*>(ScriptRuntime::NewObject(EngineClass("Mesh").Get()));
    // Creates the engine mesh behind the script object, so it has to come before the name and
    // flags are set on it.
    EngineCall::Mesh_Internal_Create(mesh);
    EngineCall::Object_set_name(mesh, ScriptRuntime::NewString(name));
    EngineCall::Object_set_hideFlags(mesh, 61);
    return mesh;
}

void DefineVertexHelper(ScriptRuntime::ModuleBuilder& m)
{
    const char* v3List = "System.Collections.Generic.List`1[VororEngine.Vector3]";
    const char* v2List = "System.Collections.Generic.List`1[VororEngine.Vector2]";
    const char* vertexList = "System.Collections.Generic.List`1[VororEngine.UIVertex]";
    // Three native methods share the script name AppendVertex and are told apart by their
    // parameters. The same holds for the two constructors.
    m.DefineClass<VertexHelper>(kUiNamespace, "VertexHelper")
        .Field("m_PositionStream", &VertexHelper::m_PositionStream, v3List, ScriptRuntime::kFieldPrivate)
        .Field("m_ColorStream", &VertexHelper::m_ColorStream, "System.Collections.Generic.List`1[VororEngine.Color32]", ScriptRuntime::kFieldPrivate)
        .Field("m_Uv0Stream", &VertexHelper::m_Uv0Stream, v2List, ScriptRuntime::kFieldPrivate)
        .Field("m_Uv1Stream", &VertexHelper::m_Uv1Stream, v2List, ScriptRuntime::kFieldPrivate)
        .Field("m_Uv2Stream", &VertexHelper::m_Uv2Stream, v2List, ScriptRuntime::kFieldPrivate)
        .Field("m_Uv3Stream", &VertexHelper::m_Uv3Stream, v2List, ScriptRuntime::kFieldPrivate)
        .Field("m_NormalStream", &VertexHelper::m_NormalStream, v3List, ScriptRuntime::kFieldPrivate)
        .Field("m_TangentStream", &VertexHelper::m_TangentStream, "System.Collections.Generic.List`1[VororEngine.Vector4]", ScriptRuntime::kFieldPrivate)
        .Field("m_IndexStream", &VertexHelper::m_IndexStream, "System.Collections.Generic.List`1[System.Int32]", ScriptRuntime::kFieldPrivate)
        .Method<&VertexHelper::Constructor>(".ctor")
        .Method<&VertexHelper::ConstructorFromMesh>(".ctor", {"m"}).ParamType(0, "VororEngine.Mesh")
        .Method<&VertexHelper::ClearStreams>("ClearStreams")
        .Method<&VertexHelper::get_streamVertexCount>("get_streamVertexCount")
        .Method<&VertexHelper::get_streamIndexCount>("get_streamIndexCount")
        .Method<&VertexHelper::ReadVertex>("ReadVertex", {"vertex", "i"})
        .Method<&VertexHelper::WriteVertex>("WriteVertex", {"vertex", "i"})
        .Method<&VertexHelper::WriteToMesh>("WriteToMesh", {"mesh"}).ParamType(0, "VororEngine.Mesh")
        .Method<&VertexHelper::ReleaseStreams>("ReleaseStreams")
        .Method<&VertexHelper::AppendVertex>("AppendVertex", {"position", "color", "uv0", "uv1", "normal", "tangent"})
        .Method<&VertexHelper::AppendVertexSimple>("AppendVertex", {"position", "color", "uv0"})
        .Method<&VertexHelper::AppendVertexRecord>("AppendVertex", {"v"})
        .Method<&VertexHelper::AppendTriangle>("AppendTriangle", {"idx0", "idx1", "idx2"})
        .Method<&VertexHelper::AppendQuad>("AppendQuad", {"verts"}).ParamType(0, "VororEngine.UIVertex[]")
        .Method<&VertexHelper::AppendVertexList>("AppendVertexList", {"verts", "indices"})
        .ParamType(0, vertexList)
        .ParamType(1, "System.Collections.Generic.List`1[System.Int32]")
        .Method<&VertexHelper::AppendTriangleList>("AppendTriangleList", {"verts"}).ParamType(0, vertexList)
        .Method<&VertexHelper::CopyToTriangleList>("CopyToTriangleList", {"stream"}).ParamType(0, vertexList);
}
} // namespace VororEngine::UI
