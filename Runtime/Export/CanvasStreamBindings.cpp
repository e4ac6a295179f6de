// Bindings that convert the widget layer's vertex lists between one list of
// UI vertices and one list per vertex stream; the renderer is not involved.
#include <algorithm>
#include <string>
#include <vector>

#include "EngineBindings.h"
#include "Runtime/Export/ScriptLists.h"

namespace
{
// Script calls arrive with list objects whose element type is not yet known, so each list is
// matched against its element class before an output is resized. Splitting turns whole vertices
// into parallel streams, where entry i of each stream belongs to vertex i. Creating goes the other
// way and picks stream entries through an index list. The small structs mirror the script value
// types byte for byte, because the list arrays are read and written as raw memory. No state is
// kept between calls.
struct Float2 { float x, y; };
struct Float3 { float x, y, z; };
struct Float4 { float x, y, z, w; };
struct Color4b { uint8_t r, g, b, a; };
struct UIVertexRecord
{
    Float3 position;
    Float3 normal;
    Color4b color;
    // Only uv0 and uv1 travel through the streams; uv2 and uv3 hold their places so that tangent
    // starts at byte 60.
    Float2 uv0, uv1, uv2, uv3;
    Float4 tangent;
};
// 12 + 12 + 4 + 4 * 8 + 16 = 76 bytes, without padding. Swapping two fields would keep this sum
// and still compile, yet mix up the vertex data.
static_assert(sizeof(UIVertexRecord) == 76, "the script UIVertex layout");

// A list argument of the wrong kind (or none) is refused before anything is written.
ScriptRuntime::ListObject& ListOrRaise(ScriptRuntime::Object* o, const char* nameSpace, const char* element)
{
    // System types such as Int32 come from the runtime's core library; other namespaces are looked
    // up in the engine's script assembly.
    ScriptRuntime::Class* klass = std::string(nameSpace) == "System"
                                      ? ScriptRuntime::FindCorlibClass(nameSpace, element)
                                      : ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), nameSpace, element);
    ScriptRuntime::ListObject* list = Binding::ListOf(o, klass);
    if (list == nullptr)
    {
        const std::string text = std::string("The list must be a list of ") + element;
        ScriptRuntime::ThrowSystemException("ArgumentException", text.c_str());
    }
    return *list;
}

template <class T> const T* Elements(const ScriptRuntime::ListObject& list)
{
    // A list without a backing array gives null. Callers may hold that pointer but must not index
    // it, which holds as long as their loops are bounded by the list's size.
    return list.items ? static_cast<const T*>(ScriptRuntime::ArrayData(list.items)) : nullptr;
}

// Every input list, checked before any output is written.
struct Streams
{
    // Borrowed pointers to script lists, not null when filled by StreamsOrRaise, which takes them
    // from references.
    ScriptRuntime::ListObject *positions, *colors, *uv0, *uv1, *normals, *tangents;
};
Streams StreamsOrRaise(ScriptRuntime::Object* positions, ScriptRuntime::Object* colors, ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S,
                       ScriptRuntime::Object* normals, ScriptRuntime::Object* tangents)
{
    // The order must follow the members of Streams: they all have one pointer type, so a swap
    // would compile. Braces evaluate left to right, so with several wrong lists the first in this
    // order is the one reported.
    return Streams{&ListOrRaise(positions, "VororEngine", "Vector3"), &ListOrRaise(colors, "VororEngine", "Color32"),
                   &ListOrRaise(uv0S, "VororEngine", "Vector2"),      &ListOrRaise(uv1S, "VororEngine", "Vector2"),
                   &ListOrRaise(normals, "VororEngine", "Vector3"),   &ListOrRaise(tangents, "VororEngine", "Vector4")};
}
} // namespace

namespace EngineBinding
{
void CanvasRenderer_SplitUIVertexStreamsInternal(ScriptRuntime::Object* verts, ScriptRuntime::Object* positions, ScriptRuntime::Object* colors,
                                                 ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S, ScriptRuntime::Object* normals,
                                                 ScriptRuntime::Object* tangents)
{
    const ScriptRuntime::ListObject& source = ListOrRaise(verts, "VororEngine", "UIVertex");
    const Streams s = StreamsOrRaise(positions, colors, uv0S, uv1S, normals, tangents);
    const size_t n = size_t(source.size);
    const UIVertexRecord* v = Elements<UIVertexRecord>(source);
    // Each output is sized to the vertex count, so old contents are replaced and not appended to.
    Float3* outPositions = Binding::ResizeListForWrite<Float3>(*s.positions, n);
    Float3* outNormals = Binding::ResizeListForWrite<Float3>(*s.normals, n);
    Color4b* outColors = Binding::ResizeListForWrite<Color4b>(*s.colors, n);
    Float2* outUv0 = Binding::ResizeListForWrite<Float2>(*s.uv0, n);
    Float2* outUv1 = Binding::ResizeListForWrite<Float2>(*s.uv1, n);
    Float4* outTangents = Binding::ResizeListForWrite<Float4>(*s.tangents, n);
    for (size_t i = 0; i < n; ++i)
    {
        outPositions[i] = v[i].position;
        outNormals[i] = v[i].normal;
        outColors[i] = v[i].color;
        outUv0[i] = v[i].uv0;
        // The vertex's uv2 and uv3 have no output list, so their values are dropped by a split.
        outUv1[i] = v[i].uv1;
        outTangents[i] = v[i].tangent;
    }
}

void CanvasRenderer_SplitIndiciesStreamsInternal(ScriptRuntime::Object* verts, ScriptRuntime::Object* indices)
{
    // Only the number of vertices matters, not their contents: three vertices give the indices 0,
    // 1, 2.
    const size_t n = size_t(ListOrRaise(verts, "VororEngine", "UIVertex").size);
    int32_t* out = Binding::ResizeListForWrite<int32_t>(ListOrRaise(indices, "System", "Int32"), n);
    for (size_t i = 0; i < n; ++i)
        out[i] = int32_t(i);
}

void CanvasRenderer_CreateUIVertexStreamInternal(ScriptRuntime::Object* verts, ScriptRuntime::Object* positions, ScriptRuntime::Object* colors,
                                                 ScriptRuntime::Object* uv0S, ScriptRuntime::Object* uv1S, ScriptRuntime::Object* normals,
                                                 ScriptRuntime::Object* tangents, ScriptRuntime::Object* indices)
{
    ScriptRuntime::ListObject& target = ListOrRaise(verts, "VororEngine", "UIVertex");
    const Streams s = StreamsOrRaise(positions, colors, uv0S, uv1S, normals, tangents);
    const ScriptRuntime::ListObject& order = ListOrRaise(indices, "System", "Int32");
    // An index past any stream would read outside it: refused before verts changes.
    int32_t shortest = s.positions->size;
    // Streams may differ in length and the shortest sets the limit. With five positions but four
    // colours, index 4 is refused although a position exists there.
    for (const ScriptRuntime::ListObject* l : {s.colors, s.uv0, s.uv1, s.normals, s.tangents})
        shortest = std::min(shortest, l->size);
    const int32_t* index = Elements<int32_t>(order);
    // Negative values are refused here because the later cast to size_t would turn them into huge
    // offsets. An empty index list skips the loop, so index is not read.
    for (int32_t j = 0; j < order.size; ++j)
        if (index[j] < 0 || index[j] >= shortest)
            ScriptRuntime::ThrowSystemException("ArgumentOutOfRangeException", "An index is outside the vertex streams.");

    // Each index makes one vertex, so 2, 0, 2 gives three vertices of which the first and last are
    // equal. The zeroed start value matters for uv2 and uv3, which no stream fills.
    std::vector<UIVertexRecord> built(size_t(order.size), UIVertexRecord{});
    for (size_t j = 0; j < built.size(); ++j)
    {
        const size_t k = size_t(index[j]);
        built[j].position = Elements<Float3>(*s.positions)[k];
        built[j].normal = Elements<Float3>(*s.normals)[k];
        built[j].color = Elements<Color4b>(*s.colors)[k];
        built[j].uv0 = Elements<Float2>(*s.uv0)[k];
        built[j].uv1 = Elements<Float2>(*s.uv1)[k];
        built[j].tangent = Elements<Float4>(*s.tangents)[k];
    }
    // The inputs may share arrays with verts, so the vertices are written only once built.
    UIVertexRecord* out = Binding::ResizeListForWrite<UIVertexRecord>(target, built.size());
    std::copy(built.begin(), built.end(), out);
}
} // namespace EngineBinding
