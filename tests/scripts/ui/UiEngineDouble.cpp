/*
 * Stands in for the native side of the widget library by registering C++ functions under the names
 * of the engine calls that scripts make. Calls that matter to tests write counts and values into
 * records owned by one global world, where the tests read them back; the rest return fixed
 * answers. A script object finds its record through the native pointer stored in it, so the world
 * must outlive the script objects. The fixture sets up modules, calls and domain in that order for
 * each test, and at the end shuts the runtime down before it empties the world.
 */
#include "tests/scripts/ui/UiEngineDouble.h"

#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineObjects.h"
#include "scripts/engine/EngineApiModule.h"
#include "scripts/engine/EngineEvents.h"
#include "scripts/engine/EngineFonts.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"
#include "scripts/ui/UIModule.h"

namespace UiDouble
{
using ScriptRuntime::Object;
using ScriptRuntime::String;
using VororEngine::Rect;
using VororEngine::Vector2;

using EngineDouble::Add;
using EngineDouble::EngineClassNamed;
using EngineDouble::RecordOf;

namespace
{
// The one world behind every fixture's world reference. It is reset by assignment and not
// replaced, so references to it stay valid from test to test.
World g_World;

// The raw pointer is taken before the record moves into the world. Moving a unique_ptr leaves the
// record where it is, so the script object's pointer stays good until the world is reset.
void MeshCreate(Object* mesh)
{
    auto r = std::make_unique<MeshRecord>();
    EngineDouble::SetCachedPtr(mesh, r.get());
    g_World.records.push_back(std::move(r));
}
void MeshClear(Object* self, bool)
{
    auto* m = RecordOf<MeshRecord>(self);
    m->vertexCount = m->indexCount = 0;
    ++m->clears;
}
// Only channel 0 sets the vertex count; calls for other channels are accepted and ignored. The
// array's contents are not kept.
void MeshSetChannel(Object* self, int32_t channel, int32_t, int32_t, ScriptRuntime::Array*, int32_t count)
{
    if (channel == 0) RecordOf<MeshRecord>(self)->vertexCount = count;
}
// Keeps the count of the latest call only; counts of several calls are not added up.
bool MeshSetTriangles(Object* self, int32_t, ScriptRuntime::Array*, int32_t count, bool)
{
    RecordOf<MeshRecord>(self)->indexCount = count;
    return true;
}
void MeshNothing(Object*) {}

bool RendererCull(Object* self) { return RecordOf<RendererRecord>(self)->cull; }
void RendererSetCull(Object* self, bool v) { RecordOf<RendererRecord>(self)->cull = v; }
// Takes the vertex count at the moment of the call, so later changes to the mesh don't show until
// it is set again. A null mesh counts as a set with 0 vertices.
void RendererSetMesh(Object* self, Object* mesh)
{
    auto* r = RecordOf<RendererRecord>(self);
    ++r->meshSets;
    r->lastVertexCount = mesh ? RecordOf<MeshRecord>(mesh)->vertexCount : 0;
}
// Registered for both SetMaterial and SetPopMaterial, so materialSets is the sum of the two.
void RendererSetMaterial(Object* self, Object*, int32_t) { ++RecordOf<RendererRecord>(self)->materialSets; }
void RendererSetInt(Object*, int32_t) {}
void RendererSetTexture(Object*, Object*) {}
int32_t RendererDepth(Object*) { return 0; }
void RendererSetPop(Object* self, bool v) { RecordOf<RendererRecord>(self)->hasPop = v; }
// The INTERNAL_CALL forms pass structs by address, so the rect is copied out here.
void RendererEnableClip(Object* self, Rect* r)
{
    auto* rr = RecordOf<RendererRecord>(self);
    rr->clipping = true;
    rr->clipRect = *r;
}
// Leaves clipRect as it was, so it is meaningful only while clipping is true.
void RendererDisableClip(Object* self) { RecordOf<RendererRecord>(self)->clipping = false; }
bool RendererHasMoved(Object*) { return false; }
void RendererSetColor(Object* self, VororEngine::Color* c) { RecordOf<RendererRecord>(self)->color = *c; }
void RendererGetColor(Object* self, VororEngine::Color* c) { *c = RecordOf<RendererRecord>(self)->color; }
void RendererClear(Object* self) { ++RecordOf<RendererRecord>(self)->clears; }
Object* NoTexture() { return nullptr; }
// The stored pointer leads to the four edges themselves, which is what EdgesOf expects to read
// back. These records are no NativeRecord and so have their own list in the world.
void RectOffsetInit(Object* self)
{
    auto r = std::make_unique<RectOffsetRecord>();
    EngineDouble::SetCachedPtr(self, &r->edges);
    g_World.offsets.push_back(std::move(r));
}
// Cleanup has nothing to free, as the world owns the edges until it is reset.
void Nothing(Object*) {}
// Reads the native pointer from the first field after the object header. This holds only while
// that pointer is the first field of the script class. With edges 4, 6, 0, 0 the calls below give
// left 4 and right 6.
int32_t* EdgesOf(Object* self) { return static_cast<int32_t*>(*reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize)); }
int32_t OffsetLeft(Object* self) { return EdgesOf(self)[0]; }
int32_t OffsetRight(Object* self) { return EdgesOf(self)[1]; }
int32_t OffsetTop(Object* self) { return EdgesOf(self)[2]; }
int32_t OffsetBottom(Object* self) { return EdgesOf(self)[3]; }
bool NoProperty(Object*, int32_t) { return false; }
// Every name is the one property id: no material of the double has properties.
int32_t PropertyId(String*) { return 1; }

// Gives a reference straight into the list's storage. T must match the list's element type, since
// nothing checks it here, and the reference must not be used after that list has grown.
template <class T> T& ListAt(Object* list, int32_t i) { return *static_cast<T*>(ScriptRuntime::ListElementAddress(static_cast<ScriptRuntime::ListObject*>(list), i)); }
template <class T> void ListPush(Object* list, const T& v) { ScriptRuntime::ListAdd(static_cast<ScriptRuntime::ListObject*>(list), &v); }

// The canvas renderer's conversions between vertex records and streams.
void CreateVertexStream(Object* verts, Object* positions, Object* colors, Object* uv0, Object* uv1, Object* normals, Object* tangents, Object* indices)
{
    ScriptRuntime::ListClear(static_cast<ScriptRuntime::ListObject*>(verts));
    const int32_t n = ScriptRuntime::ListCount(static_cast<ScriptRuntime::ListObject*>(indices));
    for (int32_t k = 0; k < n; ++k)
    {
        const int32_t i = ListAt<int32_t>(indices, k);
        VororEngine::UIVertex v{};
        v.position = ListAt<VororEngine::Vector3>(positions, i);
        v.color = ListAt<VororEngine::Color32>(colors, i);
        v.uv0 = ListAt<Vector2>(uv0, i);
        v.uv1 = ListAt<Vector2>(uv1, i);
        v.normal = ListAt<VororEngine::Vector3>(normals, i);
        v.tangent = ListAt<VororEngine::Vector4>(tangents, i);
        ListPush(verts, v);
    }
}
// Entry i of each output comes from vertex i, so the streams stay parallel. It appends without
// clearing, so lists that already hold entries keep them in front. The reference v stays good
// because only the other lists grow, which requires that none of them is verts itself.
void SplitVertexStreams(Object* verts, Object* positions, Object* colors, Object* uv0, Object* uv1, Object* normals, Object* tangents)
{
    const int32_t n = ScriptRuntime::ListCount(static_cast<ScriptRuntime::ListObject*>(verts));
    for (int32_t i = 0; i < n; ++i)
    {
        const VororEngine::UIVertex& v = ListAt<VororEngine::UIVertex>(verts, i);
        ListPush(positions, v.position);
        ListPush(colors, v.color);
        ListPush(uv0, v.uv0);
        ListPush(uv1, v.uv1);
        ListPush(normals, v.normal);
        ListPush(tangents, v.tangent);
    }
}
// Each vertex in the stream is its own corner, so the indices simply count up: 6 vertices give 0
// to 5. Corners that were shared before are not merged again.
void SplitIndices(Object* verts, Object* indices)
{
    const int32_t n = ScriptRuntime::ListCount(static_cast<ScriptRuntime::ListObject*>(verts));
    for (int32_t i = 0; i < n; ++i) ListPush(indices, i);
}

Object* NoMaterial() { return nullptr; }
Object* NoTextureById(Object*, int32_t) { return nullptr; }

// The methods are static, so a delegate to them needs no target object; the values go to the
// global world instead.
struct Recorder : Object
{
    static void OnFloat(float v) { g_World.floats.push_back(v); }
    static void OnColor(VororEngine::Color c) { g_World.colors.push_back(c); }
};

// The engine module is referenced because OnColor takes its Color type.
void DefineRecorder(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Recorder>("UiTests", "Recorder").Method<&Recorder::OnFloat>("OnFloat", {"v"}).Method<&Recorder::OnColor>("OnColor", {"c"});
}

// Needs the domain and the registered recorder module, so it works only after the fixture's SetUp.
// The argument class must be the parameter type of the named method, as it decides the delegate's
// type.
ScriptRuntime::DelegateObject* RecorderDelegate(const char* method, ScriptRuntime::Class* argument)
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "UiTestRecorder.dll"), "UiTests", "Recorder");
    return ScriptRuntime::NewDelegate(VororEngine::ActionClass(&argument, 1), nullptr, ScriptRuntime::FindMethod(k, method, 1));
}

} // namespace

World& TheWorld() { return g_World; }

ScriptRuntime::DelegateObject* FloatRecorder() { return RecorderDelegate("OnFloat", ScriptRuntime::FindCorlibClass("System", "Single")); }
ScriptRuntime::DelegateObject* ColorRecorder() { return RecorderDelegate("OnColor", EngineClassNamed("Color")); }

// The world is chosen before the shared calls are installed, and the widget library's own calls
// come after them. Some names share one function where the double has no reason to tell them
// apart.
void InstallEngineCalls()
{
    EngineDouble::UseWorld(g_World);
    EngineDouble::InstallEngineCalls();
    // The renderer functions read their record as a RendererRecord, so a CanvasRenderer must be
    // created with that type and not a plain NativeRecord.
    EngineDouble::SetComponentRecord("CanvasRenderer", [] { return std::unique_ptr<NativeRecord>(new RendererRecord); });
    Add<&MeshCreate>("VororEngine.Mesh::Internal_Create");
    Add<&MeshClear>("VororEngine.Mesh::Clear");
    Add<&MeshSetChannel>("VororEngine.Mesh::SetArrayForChannelImpl");
    Add<&MeshSetTriangles>("VororEngine.Mesh::SetTrianglesImpl");
    Add<&MeshNothing>("VororEngine.Mesh::RecalculateBounds");
    Add<&RendererCull>("VororEngine.CanvasRenderer::get_cull");
    Add<&RendererSetCull>("VororEngine.CanvasRenderer::set_cull");
    Add<&RendererSetMesh>("VororEngine.CanvasRenderer::SetMesh");
    Add<&RendererSetMaterial>("VororEngine.CanvasRenderer::SetMaterial");
    Add<&RendererSetInt>("VororEngine.CanvasRenderer::set_materialCount");
    Add<&RendererSetInt>("VororEngine.CanvasRenderer::set_popMaterialCount");
    Add<&RendererSetTexture>("VororEngine.CanvasRenderer::SetTexture");
    Add<&RendererSetTexture>("VororEngine.CanvasRenderer::SetAlphaTexture");
    Add<&RendererSetMaterial>("VororEngine.CanvasRenderer::SetPopMaterial");
    Add<&RendererDepth>("VororEngine.CanvasRenderer::get_absoluteDepth");
    Add<&RendererSetPop>("VororEngine.CanvasRenderer::set_hasPopInstruction");
    Add<&RendererEnableClip>("VororEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping");
    Add<&RendererDisableClip>("VororEngine.CanvasRenderer::DisableRectClipping");
    Add<&RendererHasMoved>("VororEngine.CanvasRenderer::get_hasMoved");
    Add<&NoMaterial>("VororEngine.Canvas::GetDefaultCanvasMaterial");
    Add<&RendererSetColor>("VororEngine.CanvasRenderer::INTERNAL_CALL_SetColor");
    Add<&RendererGetColor>("VororEngine.CanvasRenderer::INTERNAL_CALL_GetColor");
    Add<&RendererClear>("VororEngine.CanvasRenderer::Clear");
    Add<&NoTexture>("VororEngine.Texture2D::get_whiteTexture");
    Add<&RectOffsetInit>("VororEngine.RectOffset::Init");
    Add<&Nothing>("VororEngine.RectOffset::Cleanup");
    Add<&OffsetLeft>("VororEngine.RectOffset::get_left");
    Add<&OffsetRight>("VororEngine.RectOffset::get_right");
    Add<&OffsetTop>("VororEngine.RectOffset::get_top");
    Add<&OffsetBottom>("VororEngine.RectOffset::get_bottom");
    Add<&NoProperty>("VororEngine.Material::HasProperty");
    Add<&PropertyId>("VororEngine.Shader::PropertyToID");
    Add<&NoTextureById>("VororEngine.Material::GetTextureImpl");
    Add<&NoMaterial>("VororEngine.Canvas::GetETC1SupportedCanvasMaterial");
    Add<&CreateVertexStream>("VororEngine.CanvasRenderer::CreateUIVertexStreamInternal");
    Add<&SplitVertexStreams>("VororEngine.CanvasRenderer::SplitUIVertexStreamsInternal");
    Add<&SplitIndices>("VororEngine.CanvasRenderer::SplitIndiciesStreamsInternal");
}

} // namespace UiDouble

// Modules and engine calls are registered before the domain exists, and the assemblies are opened
// by name after it does.
void UiDoubleTest::SetUp()
{
    RegisterEngineApiModule();
    RegisterUIModule();
    UiDouble::InstallEngineCalls();
    ScriptRuntime::RegisterModule("UiTestRecorder.dll", &UiDouble::DefineRecorder);
    ASSERT_NE(ScriptRuntime::CreateRootDomain("UiTests"), nullptr);
    m_Engine = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.dll");
    m_Ui = ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "VororEngine.UI.dll");
    ASSERT_NE(m_Ui, nullptr);
}

// The runtime goes first, while the records that script objects point to still exist. Assigning a
// new world then frees all records and clears the recorded values, so nothing carries over to the
// next test.
void UiDoubleTest::TearDown()
{
    ScriptRuntime::Shutdown();
    world = UiDouble::World{};
}

// A missing class fails the test with its name but doesn't stop it, so the caller still gets the
// null.
ScriptRuntime::Class* UiDoubleTest::UiClass(const char* name, const char* ns)
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(m_Ui, ns, name);
    EXPECT_NE(k, nullptr) << name;
    return k;
}

// Unlike UiClass, reports nothing when the class is missing.
ScriptRuntime::Class* UiDoubleTest::EngineClass(const char* name) { return ScriptRuntime::FindClass(m_Engine, "VororEngine", name); }
