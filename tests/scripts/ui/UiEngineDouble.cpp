#include "tests/scripts/ui/UiEngineDouble.h"

#include <algorithm>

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

namespace
{
World g_World;

template <class R = NativeRecord> R* RecordOf(Object* o)
{
    return o ? static_cast<R*>(static_cast<NativeRecord*>(VororEngine::CachedPtrOf(o))) : nullptr;
}

GameObjectRecord* OwnerOf(Object* o)
{
    NativeRecord* r = RecordOf(o);
    if (!r) ScriptRuntime::ThrowNullReference();
    return r->owner;
}

bool ActiveInHierarchy(const GameObjectRecord* go)
{
    for (; go; go = go->parent)
        if (!go->active) return false;
    return true;
}

ScriptRuntime::Class* EngineClassNamed(const char* name)
{
    return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", name);
}

Object* Bind(ScriptRuntime::Class* klass, std::unique_ptr<NativeRecord> record)
{
    Object* o = ScriptRuntime::NewObject(klass);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(o) + ScriptRuntime::kObjectHeaderSize) = record.get();
    ScriptRuntime::NewGCHandle(o, ScriptRuntime::kHandleStrong);
    g_World.records.push_back(std::move(record));
    return o;
}

// ---- the engine calls ----------------------------------------------------------

void Log(int32_t type, String* text, Object*) { g_World.logs.push_back({type, ScriptRuntime::StringToUtf8(text)}); }
void LogException(Object* e, Object*)
{
    g_World.logs.push_back({4, ScriptRuntime::DescribeException(static_cast<ScriptRuntime::ExceptionObject*>(e))});
}
bool ActiveInHierarchyCall(Object* self) { return ActiveInHierarchy(OwnerOf(self)); }
bool Enabled(Object* self) { return RecordOf(self)->enabled; }
Object* GameObjectOf(Object* self) { return OwnerOf(self)->script; }
Object* TransformOf(Object* self) { return OwnerOf(self)->transform; }
Object* Parent(Object* self)
{
    GameObjectRecord* p = OwnerOf(self)->parent;
    return p ? p->transform : nullptr;
}
int32_t ChildCount(Object* self) { return int32_t(OwnerOf(self)->children.size()); }
Object* Child(Object* self, int32_t i) { return OwnerOf(self)->children.at(size_t(i))->transform; }
// A rect transform's size: its parent's stretched by the anchors, plus its size delta.
Vector2 SizeOf(const GameObjectRecord* go)
{
    if (!go->parent) return go->sizeDelta;
    const Vector2 p = SizeOf(go->parent);
    return {p.x * (go->anchorMax.x - go->anchorMin.x) + go->sizeDelta.x, p.y * (go->anchorMax.y - go->anchorMin.y) + go->sizeDelta.y};
}
void GetRect(Object* self, Rect* out)
{
    const GameObjectRecord* go = OwnerOf(self);
    const Vector2 size = SizeOf(go);
    *out = {-go->pivot.x * size.x, -go->pivot.y * size.y, size.x, size.y};
}

void Collect(GameObjectRecord* go, ScriptRuntime::Class* type, bool includeInactive, ScriptRuntime::ListObject* list)
{
    if (!includeInactive && !ActiveInHierarchy(go)) return;
    for (Object* c : go->components)
        if (VororEngine::CachedPtrOf(c) && ScriptRuntime::IsInstance(c, type)) ScriptRuntime::ListAdd(list, &c);
}

void CollectDown(GameObjectRecord* go, ScriptRuntime::Class* type, bool includeInactive, ScriptRuntime::ListObject* list)
{
    Collect(go, type, includeInactive, list);
    for (GameObjectRecord* c : go->children) CollectDown(c, type, includeInactive, list);
}

ScriptRuntime::Array* GetComponentsInternal(Object* self, Object* type, bool, bool recursive, bool includeInactive, bool upwards, Object* list)
{
    GameObjectRecord* go = OwnerOf(self);
    ScriptRuntime::Class* k = ScriptRuntime::ClassFromSystemType(type);
    auto* l = static_cast<ScriptRuntime::ListObject*>(list);
    if (!recursive) Collect(go, k, true, l);
    else if (upwards)
        for (GameObjectRecord* p = go; p; p = p->parent) Collect(p, k, includeInactive, l);
    else
        CollectDown(go, k, includeInactive, l);
    return nullptr;
}

Object* GetComponent(Object* self, Object* type)
{
    ScriptRuntime::Class* k = ScriptRuntime::ClassFromSystemType(type);
    for (Object* c : OwnerOf(self)->components)
        if (VororEngine::CachedPtrOf(c) && ScriptRuntime::IsInstance(c, k)) return c;
    return nullptr;
}

float DeltaTime() { return g_World.deltaTime; }
float UnscaledDeltaTime() { return g_World.unscaledDeltaTime; }
int32_t ScreenWidth() { return g_World.screenWidth; }
int32_t ScreenHeight() { return g_World.screenHeight; }
float ScreenDpi() { return g_World.dpi; }

Object* StartCoroutine(Object*, Object* routine)
{
    g_World.coroutines.push_back(routine);
    return nullptr;
}
void StopCoroutine(Object*, Object* routine)
{
    auto& c = g_World.coroutines;
    c.erase(std::remove(c.begin(), c.end(), routine), c.end());
}

void MeshCreate(Object* mesh)
{
    auto r = std::make_unique<MeshRecord>();
    *reinterpret_cast<void**>(reinterpret_cast<char*>(mesh) + ScriptRuntime::kObjectHeaderSize) = r.get();
    g_World.records.push_back(std::move(r));
}
void MeshClear(Object* self, bool)
{
    auto* m = RecordOf<MeshRecord>(self);
    m->vertexCount = m->indexCount = 0;
    ++m->clears;
}
void MeshSetChannel(Object* self, int32_t channel, int32_t, int32_t, ScriptRuntime::Array*, int32_t count)
{
    if (channel == 0) RecordOf<MeshRecord>(self)->vertexCount = count;
}
bool MeshSetTriangles(Object* self, int32_t, ScriptRuntime::Array*, int32_t count, bool)
{
    RecordOf<MeshRecord>(self)->indexCount = count;
    return true;
}
void MeshNothing(Object*) {}

bool RendererCull(Object* self) { return RecordOf<RendererRecord>(self)->cull; }
void RendererSetCull(Object* self, bool v) { RecordOf<RendererRecord>(self)->cull = v; }
void RendererSetMesh(Object* self, Object* mesh)
{
    auto* r = RecordOf<RendererRecord>(self);
    ++r->meshSets;
    r->lastVertexCount = mesh ? RecordOf<MeshRecord>(mesh)->vertexCount : 0;
}
void RendererSetMaterial(Object* self, Object*, int32_t) { ++RecordOf<RendererRecord>(self)->materialSets; }
void RendererSetInt(Object*, int32_t) {}
void RendererSetTexture(Object*, Object*) {}
int32_t RendererDepth(Object*) { return 0; }
void RendererSetPop(Object* self, bool v) { RecordOf<RendererRecord>(self)->hasPop = v; }
void RendererEnableClip(Object* self, Rect* r)
{
    auto* rr = RecordOf<RendererRecord>(self);
    rr->clipping = true;
    rr->clipRect = *r;
}
void RendererDisableClip(Object* self) { RecordOf<RendererRecord>(self)->clipping = false; }
bool RendererHasMoved(Object*) { return false; }
void RendererSetColor(Object* self, VororEngine::Color* c) { RecordOf<RendererRecord>(self)->color = *c; }
void RendererGetColor(Object* self, VororEngine::Color* c) { *c = RecordOf<RendererRecord>(self)->color; }
void RendererClear(Object* self) { ++RecordOf<RendererRecord>(self)->clears; }
Object* NoTexture() { return nullptr; }
void SetName(Object*, String*) {}
void SetHideFlags(Object*, int32_t) {}
void RectOffsetInit(Object* self)
{
    auto r = std::make_unique<RectOffsetRecord>();
    *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize) = &r->edges;
    g_World.offsets.push_back(std::move(r));
}
void Nothing(Object*) {}
int32_t* EdgesOf(Object* self) { return static_cast<int32_t*>(*reinterpret_cast<void**>(reinterpret_cast<char*>(self) + ScriptRuntime::kObjectHeaderSize)); }
int32_t OffsetLeft(Object* self) { return EdgesOf(self)[0]; }
int32_t OffsetRight(Object* self) { return EdgesOf(self)[1]; }
int32_t OffsetTop(Object* self) { return EdgesOf(self)[2]; }
int32_t OffsetBottom(Object* self) { return EdgesOf(self)[3]; }

// World positions: each object sits at its anchored position inside its parent.
VororEngine::Vector3 OffsetOf(const GameObjectRecord* go)
{
    VororEngine::Vector3 o{0, 0, 0};
    for (; go; go = go->parent) o = {o.x + go->anchoredPosition.x, o.y + go->anchoredPosition.y, 0};
    return o;
}
void TransformPointCall(Object* self, VororEngine::Vector3* in, VororEngine::Vector3* out)
{
    const VororEngine::Vector3 o = OffsetOf(OwnerOf(self));
    *out = {in->x + o.x, in->y + o.y, in->z};
}
void InverseTransformPointCall(Object* self, VororEngine::Vector3* in, VororEngine::Vector3* out)
{
    const VororEngine::Vector3 o = OffsetOf(OwnerOf(self));
    *out = {in->x - o.x, in->y - o.y, in->z};
}
String* ObjectName(Object*) { return ScriptRuntime::NewString("double"); }
bool NoProperty(Object*, String*) { return false; }
void DestroyCall(Object* o, float) { g_World.Destroy(o); }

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
void SplitIndices(Object* verts, Object* indices)
{
    const int32_t n = ScriptRuntime::ListCount(static_cast<ScriptRuntime::ListObject*>(verts));
    for (int32_t i = 0; i < n; ++i) ListPush(indices, i);
}

#define VR_RECT_VALUE(Name, Field)                                              \
    void Get##Name(Object* self, Vector2* v) { *v = OwnerOf(self)->Field; }     \
    void Set##Name(Object* self, Vector2* v) { OwnerOf(self)->Field = *v; }
VR_RECT_VALUE(AnchorMin, anchorMin)
VR_RECT_VALUE(AnchorMax, anchorMax)
VR_RECT_VALUE(AnchoredPosition, anchoredPosition)
VR_RECT_VALUE(SizeDelta, sizeDelta)
VR_RECT_VALUE(Pivot, pivot)
#undef VR_RECT_VALUE
Object* NoMaterial() { return nullptr; }

struct Recorder : Object
{
    static void OnFloat(float v) { g_World.floats.push_back(v); }
    static void OnColor(VororEngine::Color c) { g_World.colors.push_back(c); }
};

void DefineRecorder(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.DefineClass<Recorder>("UiTests", "Recorder").Method<&Recorder::OnFloat>("OnFloat", {"v"}).Method<&Recorder::OnColor>("OnColor", {"c"});
}

ScriptRuntime::DelegateObject* RecorderDelegate(const char* method, ScriptRuntime::Class* argument)
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::OpenAssembly(ScriptRuntime::GetDomain(), "UiTestRecorder.dll"), "UiTests", "Recorder");
    return ScriptRuntime::NewDelegate(VororEngine::ActionClass(&argument, 1), nullptr, ScriptRuntime::FindMethod(k, method, 1));
}

template <class F> void Add(const char* name, F* fn) { ScriptRuntime::AddInternalCall(name, reinterpret_cast<void*>(fn)); }
} // namespace

World& TheWorld() { return g_World; }

ScriptRuntime::DelegateObject* FloatRecorder() { return RecorderDelegate("OnFloat", ScriptRuntime::FindCorlibClass("System", "Single")); }
ScriptRuntime::DelegateObject* ColorRecorder() { return RecorderDelegate("OnColor", EngineClassNamed("Color")); }

GameObjectRecord* World::NewGameObject(const char* name, GameObjectRecord* parent)
{
    auto owned = std::make_unique<GameObjectRecord>();
    GameObjectRecord* go = owned.get();
    go->owner = go;
    go->name = name;
    go->parent = parent;
    if (parent) parent->children.push_back(go);
    go->script = Bind(EngineClassNamed("GameObject"), std::move(owned));
    auto t = std::make_unique<NativeRecord>();
    t->owner = go;
    go->transform = Bind(EngineClassNamed("RectTransform"), std::move(t));
    go->components.push_back(go->transform);
    return go;
}

Object* World::AddComponent(GameObjectRecord* go, ScriptRuntime::Class* klass)
{
    std::unique_ptr<NativeRecord> r;
    if (std::string(ScriptRuntime::GetClassName(klass)) == "CanvasRenderer") r = std::make_unique<RendererRecord>();
    else r = std::make_unique<NativeRecord>();
    r->owner = go;
    Object* c = Bind(klass, std::move(r));
    go->components.push_back(c);
    if (const ScriptRuntime::Method* ctor = ScriptRuntime::FindMethod(klass, ".ctor", 0, false))
    {
        ScriptRuntime::ExceptionObject* e = nullptr;
        ScriptRuntime::Invoke(ctor, c, nullptr, &e);
        EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
    }
    return c;
}

Object* World::NewAsset(ScriptRuntime::Class* klass) { return Bind(klass, std::make_unique<NativeRecord>()); }

void World::Destroy(Object* engineObject)
{
    *reinterpret_cast<void**>(reinterpret_cast<char*>(engineObject) + ScriptRuntime::kObjectHeaderSize) = nullptr;
}

int World::CountLogs(int type) const
{
    return int(std::count_if(logs.begin(), logs.end(), [type](const LogLine& l) { return l.type == type; }));
}

void InstallEngineCalls()
{
    Add("VororEngine.DebugLogHandler::Internal_Log", &Log);
    Add("VororEngine.DebugLogHandler::Internal_LogException", &LogException);
    Add("VororEngine.GameObject::get_activeInHierarchy", &ActiveInHierarchyCall);
    Add("VororEngine.Behaviour::get_enabled", &Enabled);
    Add("VororEngine.Component::get_gameObject", &GameObjectOf);
    Add("VororEngine.Component::get_transform", &TransformOf);
    Add("VororEngine.Transform::get_parentInternal", &Parent);
    Add("VororEngine.Transform::get_childCount", &ChildCount);
    Add("VororEngine.Transform::GetChild", &Child);
    Add("VororEngine.RectTransform::INTERNAL_get_rect", &GetRect);
    Add("VororEngine.GameObject::GetComponentsInternal", &GetComponentsInternal);
    Add("VororEngine.GameObject::GetComponent", &GetComponent);
    Add("VororEngine.Time::get_deltaTime", &DeltaTime);
    Add("VororEngine.Time::get_unscaledDeltaTime", &UnscaledDeltaTime);
    Add("VororEngine.Screen::get_width", &ScreenWidth);
    Add("VororEngine.Screen::get_height", &ScreenHeight);
    Add("VororEngine.Screen::get_dpi", &ScreenDpi);
    Add("VororEngine.ScriptBehaviour::StartCoroutine_Auto_Internal", &StartCoroutine);
    Add("VororEngine.ScriptBehaviour::StopCoroutineViaEnumerator_Auto", &StopCoroutine);
    Add("VororEngine.Mesh::Internal_Create", &MeshCreate);
    Add("VororEngine.Mesh::Clear", &MeshClear);
    Add("VororEngine.Mesh::SetArrayForChannelImpl", &MeshSetChannel);
    Add("VororEngine.Mesh::SetTrianglesImpl", &MeshSetTriangles);
    Add("VororEngine.Mesh::RecalculateBounds", &MeshNothing);
    Add("VororEngine.CanvasRenderer::get_cull", &RendererCull);
    Add("VororEngine.CanvasRenderer::set_cull", &RendererSetCull);
    Add("VororEngine.CanvasRenderer::SetMesh", &RendererSetMesh);
    Add("VororEngine.CanvasRenderer::SetMaterial", &RendererSetMaterial);
    Add("VororEngine.CanvasRenderer::set_materialCount", &RendererSetInt);
    Add("VororEngine.CanvasRenderer::set_popMaterialCount", &RendererSetInt);
    Add("VororEngine.CanvasRenderer::SetTexture", &RendererSetTexture);
    Add("VororEngine.CanvasRenderer::SetAlphaTexture", &RendererSetTexture);
    Add("VororEngine.CanvasRenderer::SetPopMaterial", &RendererSetMaterial);
    Add("VororEngine.CanvasRenderer::get_absoluteDepth", &RendererDepth);
    Add("VororEngine.CanvasRenderer::set_hasPopInstruction", &RendererSetPop);
    Add("VororEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping", &RendererEnableClip);
    Add("VororEngine.CanvasRenderer::DisableRectClipping", &RendererDisableClip);
    Add("VororEngine.CanvasRenderer::get_hasMoved", &RendererHasMoved);
    Add("VororEngine.Canvas::GetDefaultCanvasMaterial", &NoMaterial);
    Add("VororEngine.CanvasRenderer::INTERNAL_CALL_SetColor", &RendererSetColor);
    Add("VororEngine.CanvasRenderer::INTERNAL_CALL_GetColor", &RendererGetColor);
    Add("VororEngine.CanvasRenderer::Clear", &RendererClear);
    Add("VororEngine.Texture2D::get_whiteTexture", &NoTexture);
    Add("VororEngine.Object::set_name", &SetName);
    Add("VororEngine.Object::set_hideFlags", &SetHideFlags);
    Add("VororEngine.RectOffset::Init", &RectOffsetInit);
    Add("VororEngine.RectOffset::Cleanup", &Nothing);
    Add("VororEngine.RectOffset::get_left", &OffsetLeft);
    Add("VororEngine.RectOffset::get_right", &OffsetRight);
    Add("VororEngine.RectOffset::get_top", &OffsetTop);
    Add("VororEngine.RectOffset::get_bottom", &OffsetBottom);
    Add("VororEngine.RectTransform::INTERNAL_get_anchorMin", &GetAnchorMin);
    Add("VororEngine.RectTransform::INTERNAL_set_anchorMin", &SetAnchorMin);
    Add("VororEngine.RectTransform::INTERNAL_get_anchorMax", &GetAnchorMax);
    Add("VororEngine.RectTransform::INTERNAL_set_anchorMax", &SetAnchorMax);
    Add("VororEngine.RectTransform::INTERNAL_get_anchoredPosition", &GetAnchoredPosition);
    Add("VororEngine.RectTransform::INTERNAL_set_anchoredPosition", &SetAnchoredPosition);
    Add("VororEngine.RectTransform::INTERNAL_get_sizeDelta", &GetSizeDelta);
    Add("VororEngine.RectTransform::INTERNAL_set_sizeDelta", &SetSizeDelta);
    Add("VororEngine.RectTransform::INTERNAL_get_pivot", &GetPivot);
    Add("VororEngine.Transform::INTERNAL_CALL_TransformPoint", &TransformPointCall);
    Add("VororEngine.Transform::INTERNAL_CALL_InverseTransformPoint", &InverseTransformPointCall);
    Add("VororEngine.Object::get_name", &ObjectName);
    Add("VororEngine.Object::Destroy", &DestroyCall);
    Add("VororEngine.Material::HasProperty", &NoProperty);
    Add("VororEngine.Material::get_mainTexture", &NoMaterial);
    Add("VororEngine.Canvas::GetETC1SupportedCanvasMaterial", &NoMaterial);
    Add("VororEngine.CanvasRenderer::CreateUIVertexStreamInternal", &CreateVertexStream);
    Add("VororEngine.CanvasRenderer::SplitUIVertexStreamsInternal", &SplitVertexStreams);
    Add("VororEngine.CanvasRenderer::SplitIndiciesStreamsInternal", &SplitIndices);
    Add("VororEngine.RectTransform::INTERNAL_set_pivot", &SetPivot);
}

void Send(Object* target, const char* message)
{
    const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(target), message, 0);
    ASSERT_NE(m, nullptr) << message;
    ScriptRuntime::ExceptionObject* e = nullptr;
    ScriptRuntime::Invoke(m, target, nullptr, &e);
    EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
}

void StepCoroutines()
{
    std::vector<Object*> running = g_World.coroutines;
    for (Object* r : running)
    {
        const ScriptRuntime::Method* m = ScriptRuntime::FindMethod(ScriptRuntime::GetObjectClass(r), "MoveNext", 0);
        ScriptRuntime::ExceptionObject* e = nullptr;
        Object* more = ScriptRuntime::Invoke(m, r, nullptr, &e);
        EXPECT_EQ(e, nullptr) << ScriptRuntime::DescribeException(e);
        if (!more || !*static_cast<bool*>(ScriptRuntime::Unbox(more))) StopCoroutine(nullptr, r);
    }
}
} // namespace UiDouble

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

void UiDoubleTest::TearDown()
{
    ScriptRuntime::Shutdown();
    world = UiDouble::World{};
}

ScriptRuntime::Class* UiDoubleTest::UiClass(const char* name, const char* ns)
{
    ScriptRuntime::Class* k = ScriptRuntime::FindClass(m_Ui, ns, name);
    EXPECT_NE(k, nullptr) << name;
    return k;
}

ScriptRuntime::Class* UiDoubleTest::EngineClass(const char* name) { return ScriptRuntime::FindClass(m_Engine, "VororEngine", name); }
