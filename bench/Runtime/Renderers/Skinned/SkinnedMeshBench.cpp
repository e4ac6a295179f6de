// A mesh of 10,000 vertices drawn by a camera on the software rasteriser:
// skinned by 64 bones (four per vertex, one bone moving every frame, on the
// processor and on the device) against the same mesh drawn unskinned by a
// mesh renderer (target: within 2x).
#include <benchmark/benchmark.h>

#include <GLES3/gl32.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/Skinned/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Objects/Material.h"
#include "Runtime/Shaders/Objects/Shader.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"
#include "tests/Runtime/Shaders/PackedShaders.h"
#include "tests/support/OffscreenGLES.h"

extern ModuleClassRegistrar gMeshClass;
// The used attribute makes the compiler emit this array although nothing reads it. The object file
// then refers to the three registrars, and the linker has to bring in their definitions.
[[gnu::used]] static ModuleClassRegistrar* const kSkinnedBenchRegistrars[] = { &gSkinnedMeshRendererClass, &gShaderObjectClasses, &gMeshClass };

namespace
{
const int kSide = 100, kBones = 64, kSize = 64;

// Holds the GL context, the device and the objects that both benchmarks draw. A null device after
// construction means that setup failed. The benchmarks test for that before they touch the other
// members, which may then be null or empty.
struct SkinBenchScene
{
    // Declared before the device so that it is destroyed after it: members go in reverse order,
    // and the device's destructor still finds the context object alive.
    OffscreenGLES context;
    std::unique_ptr<GfxDeviceGLES> device;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    std::unique_ptr<ComponentOnObject<Camera>> camera;
    std::vector<GameObject*> bones;

    SkinBenchScene()
    {
        std::string error;
        if (!context.Open(kSize, error))
            return;
        device.reset(new GfxDeviceGLES());
        if (!device->Init(kGLLevelES31AEP))
        {
            device.reset();
            return;
        }
        device->SetViewport({ 0, 0, kSize, kSize });
        StartObjectModel();
        InitializeShaderData();
        SetGfxDevice(device.get());
        SetCameraScreenSize(kSize, kSize);
        Shader* shader = MakeObject<Shader>();
        if (!ReadPackedShader("renderer test shaders", 1, *shader))
        {
            device.reset();
            return;
        }
        shader->Awake(0);
        material = Material::CreateMaterial(shader, 0);
        camera.reset(new ComponentOnObject<Camera>());
        camera->transform->SetPosition(Vector3f(0, 0, -10));
        camera->component->SetOrthographic(true);
        camera->component->SetOrthographicSize(3);
        camera->component->SetClearFlags(kCameraClearSolidColor);
        camera->component->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
        MakeMesh();
    }

    // A grid of 100 x 100 vertices over -2..2; the 64 bones stand in a row
    // along x, each vertex on the four nearest.
    void MakeMesh()
    {
        mesh = MakeObject<Mesh>();
        const int n = kSide * kSide;
        mesh->GetSkinForWriting().resize(size_t(n));
        std::vector<Vector3f> positions{ size_t(n) };
        std::vector<uint8_t> colors(size_t(n) * 4, uint8_t(255));
        // Vertex y * 100 + x lies at -2 + 4x / 99, so column 0 is at -2 and column 99 at 2.
        // Dividing by kSide - 1 rather than kSide is what puts the last column on the edge.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                positions[size_t(y * kSide + x)] = Vector3f(-2.0f + 4.0f * x / (kSide - 1), -2.0f + 4.0f * y / (kSide - 1), 0);
        mesh->SetVertices(positions.data(), uint32_t(n));
        mesh->SetColors32(colors.data(), uint32_t(n));
        std::vector<uint32_t> indices;
        for (int y = 0; y + 1 < kSide; ++y)
            for (int x = 0; x + 1 < kSide; ++x)
            {
                // Each cell gives two triangles that share the edge b-c. The cell at (0, 0) has a
                // = 0, b = 1, c = 100, d = 101 and yields 0, 100, 1 and 1, 100, 101. The 99 x 99
                // cells make 19,602 triangles.
                const uint32_t a = uint32_t(y * kSide + x), b = a + 1, c = a + kSide, d = c + 1;
                indices.insert(indices.end(), { a, c, b, b, c, d });
            }
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
        std::vector<BoneInfluence>& skin = mesh->GetSkinForWriting();
        for (int i = 0; i < n; ++i)
        {
            // Maps the column to the first of its four bones and clamps it so that first + 3 stays
            // below 64. Column 50 gives 50 * 64 / 100 = 32 and bones 32 to 35; column 99 gives 63,
            // clamped to 60, and bones 60 to 63.
            const int first = std::min(kBones - 4, (i % kSide) * kBones / kSide);
            // The weights add up to 1, so a vertex whose four bones share one transform is moved
            // by exactly that transform.
            skin[size_t(i)] = BoneInfluence{ { 0.4f, 0.3f, 0.2f, 0.1f }, { first, first + 1, first + 2, first + 3 } };
        }
        // With identity bind poses the bones' own transforms are the whole deformation. Frame()
        // raises a bone by 0.06 at most, so the skinned grid keeps nearly the shape of the plain
        // one and both cover a similar area.
        mesh->GetBindPoseForWriting().assign(kBones, Matrix4x4f().SetIdentity());
        std::vector<uint32_t> hashes(kBones);
        for (int b = 0; b < kBones; ++b)
            hashes[size_t(b)] = uint32_t(b + 1);
        mesh->SetBoneNameHashes(hashes);
        for (int b = 0; b < kBones; ++b)
            bones.push_back(&CreateGameObject("bone", "Transform", nullptr));
    }
};

// Builds the scene on first use. The benchmarks call this ahead of their timed loops, so setup is
// not measured and they all draw the same mesh.
SkinBenchScene& GetScene()
{
    static SkinBenchScene scene;
    return scene;
}

// A renderer of the scene's mesh with the test material, in the scene.
void Show(SkinBenchScene& s, Renderer& renderer)
{
    renderer.SetMaterialCount(1);
    renderer.SetSharedMaterial(s.material->GetInstanceID(), 0);
    renderer.RefreshSceneState();
}

void Frame(SkinBenchScene& s, int frame)
{
    // Takes the bones in turn: frame 65 sets bone 65 % 64 = 1 to y = 0.01 * (65 % 7) = 0.02.
    // Because 64 % 7 is 1, a bone gets a different height each time its turn comes round. The
    // unskinned run moves the bones too, so both carry this cost.
    s.bones[size_t(frame % kBones)]->GetTransformPtr()->SetPosition(Vector3f(0, 0.01f * float(frame % 7), 0));
    GetCameraRegistry().RenderCamerasForDisplay(0);
    s.device->FinishCommands();
}

// The share of the picture the mesh covers: what the frames drew.
double CoveredShare()
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t covered = 0;
    // Steps over whole RGBA pixels and tests the red byte. The camera clears to black, so
    // background pixels stay below the threshold.
    for (size_t i = 0; i < pixels.size(); i += 4)
        covered += pixels[i] > 200;
    return double(covered) / double(kSize * kSize);
}

void BM_UnskinnedDraw(benchmark::State& state)
{
    SkinBenchScene& s = GetScene();
    if (!s.device)
        return state.SkipWithError("no OpenGL ES context or test shader");
    GameObject& go = CreateGameObject("plain", "Transform", "MeshRenderer", nullptr);
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    renderer.SetSharedMesh(s.mesh->GetInstanceID());
    Show(s, renderer);
    int frame = 0;
    for (auto _ : state)
        Frame(s, frame++);
    state.counters["covered"] = CoveredShare();
    // The scene outlives this benchmark; a renderer left in it would be drawn again during the
    // next one and add to its time.
    DestroyObjectChecked(&go);
}
BENCHMARK(BM_UnskinnedDraw)->Unit(benchmark::kMillisecond);

// state.range(0): 1 skins on the device, 0 on the processor.
void BM_SkinnedDraw(benchmark::State& state)
{
    SkinBenchScene& s = GetScene();
    if (!s.device)
        return state.SkipWithError("no OpenGL ES context or test shader");
    // Chosen before the renderer is created and drawn, so the whole run uses one setting.
    s.device->Api().MutableCaps().hasGPUSkinning = state.range(0) != 0;
    GameObject& go = CreateGameObject("skinned", "Transform", "SkinnedMeshRenderer", nullptr);
    SkinnedMeshRenderer& renderer = *go.QueryComponent<SkinnedMeshRenderer>();
    renderer.SetMesh(s.mesh->GetInstanceID());
    // Bone i here must be bone i of the mesh, because the vertex influences refer to bones by
    // index.
    std::vector<PPtr<Transform>> bones;
    for (GameObject* bone : s.bones)
        bones.push_back(PPtr<Transform>(bone->GetTransformPtr()));
    renderer.SetBones(bones);
    Show(s, renderer);
    int frame = 0;
    for (auto _ : state)
        Frame(s, frame++);
    state.counters["covered"] = CoveredShare();
    // Records which path really ran, so a run that asked for the device but got no pose buffer
    // shows up in the results.
    state.counters["on device"] = renderer.GetSkinPoseBuffer() != nullptr ? 1 : 0;
    DestroyObjectChecked(&go);
    // The device is shared, so the flag does not carry over into whatever runs next.
    s.device->Api().MutableCaps().hasGPUSkinning = false;
}
BENCHMARK(BM_SkinnedDraw)->ArgName("device")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
