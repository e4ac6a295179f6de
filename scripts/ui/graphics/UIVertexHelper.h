// The scratch mesh builder of every UI graphic: nine parallel streams borrowed
// from the list pools, written channel by channel into a mesh.
#pragma once

#include <cstdint>

#include "scripts/engine/EngineFonts.h"
#include "scripts/ui/core/UICore.h"

namespace VororEngine::UI
{
// Meshes the canvas draws take 16-bit indices; the helper refuses from here on.
inline constexpr int32_t kMaxUiVertices = 65000;

struct VertexHelper : ScriptRuntime::Object
{
    ScriptRuntime::ListObject* m_PositionStream; // Vector3
    ScriptRuntime::ListObject* m_ColorStream;    // Color32
    ScriptRuntime::ListObject* m_Uv0Stream;      // Vector2
    ScriptRuntime::ListObject* m_Uv1Stream;
    ScriptRuntime::ListObject* m_Uv2Stream;
    ScriptRuntime::ListObject* m_Uv3Stream;
    ScriptRuntime::ListObject* m_NormalStream;  // Vector3
    ScriptRuntime::ListObject* m_TangentStream; // Vector4
    ScriptRuntime::ListObject* m_IndexStream;   // int

    static const Vector4 kFallbackTangent;
    static const Vector3 kFallbackNormal;

    static VertexHelper* New();
    static VertexHelper* NewFromMesh(Object* mesh);
    void Constructor();
    void ConstructorFromMesh(Object* mesh);
    void ClearStreams();
    int32_t get_streamVertexCount() { return ScriptRuntime::ListCount(Streams()->m_PositionStream); }
    int32_t get_streamIndexCount() { return ScriptRuntime::ListCount(Streams()->m_IndexStream); }
    void ReadVertex(UIVertex& vertex, int32_t index);
    void WriteVertex(UIVertex vertex, int32_t index);
    void WriteToMesh(Object* mesh);
    void ReleaseStreams();
    void AppendVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
    void AppendVertexSimple(Vector3 position, Color32 color, Vector2 uv0) { AppendVertex(position, color, uv0, {0, 0}, kFallbackNormal, kFallbackTangent); }
    void AppendVertexRecord(UIVertex v) { AppendVertex(v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent); }
    void AppendTriangle(int32_t a, int32_t b, int32_t c);
    void AppendQuad(ScriptRuntime::Array* vertices); // UIVertex[]
    void AppendVertexList(ScriptRuntime::ListObject* vertices, ScriptRuntime::ListObject* indices);
    void AppendTriangleList(ScriptRuntime::ListObject* vertices);
    void CopyToTriangleList(ScriptRuntime::ListObject* vertices);

private:
    // Null-reference failure once released.
    VertexHelper* Streams();
    void PadUnconvertedStreams();
};

// The engine mesh the graphics hand to their canvas renderers.
Object* NewUiMesh(const char* name);

void DefineVertexHelper(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
