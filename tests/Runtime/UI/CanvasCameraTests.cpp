// Camera and world canvases handed to cameras as batch renderers.

#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/ShaderNames/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderFX.h"
#include "Runtime/UI/CanvasBatchRenderer.h"
#include "Runtime/UI/UIShaderProperties.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"

using namespace UI;

namespace
{
// Builds canvases and cameras from raw pointers and remembers what it made, so that TearDown can
// destroy it. A test calls MakeCamera and MakeCanvas, lets the canvas manager update and hand over
// the canvases, then reads a camera's list back through RenderersOf.
class CanvasCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        CanvasManager::Create();
        SetCanvasFallbackScreenSize(320, 240);
        material = Material::CreateMaterial(nullptr, 0);
    }
    void TearDown() override
    {
        // The lists go before the objects: each Camera is a component of an object in roots, so
        // these pointers dangle once the next loop has destroyed the roots.
        for (Camera* c : cameras)
            ClearCameraIntermediateRenderers(*c);
        GetSceneIntermediateRenderers().Clear();
        for (GameObject* go : roots)
            DestroyObjectChecked(go);
        // Meshes and extra materials go after the roots, whose canvas renderers were set up with
        // them.
        for (Object* o : assets)
            Object::DestroySingle(o);
        Object::DestroySingle(material);
    }
    // The object comes back inactive, so that components and children can be added first; the
    // caller activates it when it is complete. TearDown destroys it.
    GameObject& Root()
    {
        GameObject& go = MakeUIObject(nullptr);
        go.SetSelfActiveInternal(false);
        roots.push_back(&go);
        return go;
    }
    Camera& MakeCamera()
    {
        GameObject& go = Root();
        Camera& c = *static_cast<Camera*>(AddComponent(go, TypeOf<Camera>()));
        go.Activate();
        cameras.push_back(&c);
        return c;
    }
    // A canvas of one quad, or two quads of different materials (two batches).
    Canvas& MakeCanvas(int mode, Camera* camera, bool twoBatches = false)
    {
        GameObject& root = Root();
        Canvas& canvas = AddCanvas(root, mode);
        canvas.SetCamera(camera);
        Mesh& quad = MakeQuadMesh(0, 0, 10, 10);
        assets.push_back(&quad);
        AddRendererObject(root.GetTransform(), quad, material);
        // Both children use the same quad, so only the material keeps them from being drawn as one
        // batch.
        if (twoBatches)
        {
            Material* other = Material::CreateMaterial(nullptr, 0);
            assets.push_back(other);
            AddRendererObject(root.GetTransform(), quad, other);
        }
        root.Activate();
        return canvas;
    }
    // Returns a snapshot of the list's pointers, valid until the list is cleared. The cast is
    // unchecked: the camera's list must hold nothing but canvas batch renderers.
    static std::vector<CanvasBatchIntermediateRenderer*> RenderersOf(Camera& camera)
    {
        std::vector<CanvasBatchIntermediateRenderer*> out;
        const IntermediateRendererList& list = GetCameraIntermediateRenderers(camera);
        for (size_t i = 0; i < list.GetCount(); ++i)
            out.push_back(static_cast<CanvasBatchIntermediateRenderer*>(list.GetEntry(i).renderer));
        return out;
    }
    // Gives -1 when there is no global sheet or the property was never set on it, so a missing
    // value can't pass for a real mode.
    static float GUIZTestMode()
    {
        ShaderPropertySheet* globals = ShaderFX::GetShaderPassState().globals;
        const int index = globals ? globals->FindPropertyIndex(FastPropertyName::IdOfName(kGUIZTestModeName), kSheetFloat) : -1;
        return index >= 0 ? globals->GetFloat(index) : -1;
    }

    Material* material = nullptr;
    // A test that destroys one of these itself must take it out first, or TearDown would destroy
    // it a second time.
    std::vector<GameObject*> roots;
    std::vector<Object*> assets;
    std::vector<Camera*> cameras;
};
} // namespace

TEST_F(CanvasCameraTest, WorldCanvasesGoToEveryCameraCameraCanvasesOnlyToTheirOwn)
{
    Camera& a = MakeCamera();
    Camera& b = MakeCamera();
    Canvas& own = MakeCanvas(kRenderModeCamera, &a, true);
    Canvas& world = MakeCanvas(kRenderModeWorld, nullptr);
    world.SetSortingOrder(5);
    MakeCanvas(kRenderModeOverlay, nullptr);
    GetCanvasManager().UpdateCanvases();
    // Sets a mode other than the expected one, so the check after the call proves that the
    // hand-over itself changed it.
    SetGUIZTestMode(kGUIZTestAlways);

    GetCanvasManager().AddCanvasesToCameras({ a.GetInstanceID(), b.GetInstanceID() });
    EXPECT_EQ(GUIZTestMode(), float(kGUIZTestLessEqual));
    const std::vector<CanvasBatchIntermediateRenderer*> ofA = RenderersOf(a), ofB = RenderersOf(b);
    // Two batches of the camera canvas plus one of the world canvas; the overlay canvas adds none.
    ASSERT_EQ(ofA.size(), 3u);
    ASSERT_EQ(ofB.size(), 1u);
    EXPECT_EQ(ofA[0]->GetCanvas(), &own);
    EXPECT_EQ(ofA[1]->GetCanvas(), &own);
    EXPECT_EQ(ofA[2]->GetCanvas(), &world);
    EXPECT_EQ(ofB[0]->GetCanvas(), &world);
    // One numbering across the list, from 1.
    EXPECT_EQ(ofA[0]->GetSortOrder(), 1);
    EXPECT_EQ(ofA[1]->GetSortOrder(), 2);
    EXPECT_EQ(ofA[2]->GetSortOrder(), 3);
    // The count runs on from one camera to the next: the first took 1 to 3, so the same world
    // canvas is 4 here.
    EXPECT_EQ(ofB[0]->GetSortOrder(), 4);
    EXPECT_EQ(own.GetBatchRendererCount(), 2u);
    // One batch for each of two cameras, whereas the canvas above has two batches for a single
    // camera.
    EXPECT_EQ(world.GetBatchRendererCount(), 2u);

    for (CanvasBatchIntermediateRenderer* r : ofA)
    {
        EXPECT_EQ(r->GetRendererType(), 9);
        ASSERT_EQ(r->GetSubBatches().size(), 1u);
        EXPECT_EQ(r->GetSubBatches()[0].range.indexCount, 6);
        EXPECT_NE(r->GetSubBatches()[0].properties, nullptr);
    }
    EXPECT_NE(ofA[0]->GetMaterialID(0), ofA[1]->GetMaterialID(0));
    EXPECT_EQ(ofA[2]->GetMaterialID(0), material->GetInstanceID());
    // Order 5 + 32768 below, layer value 0 with its top bit flipped, no sorting group above.
    EXPECT_EQ(ofA[2]->GetSortingKey64(), 0xFFFFF00080008005ull);
    // This canvas keeps sorting order 0, so the low 16 bits are 0 + 32768 = 0x8000 instead of
    // 0x8005.
    EXPECT_EQ(ofA[0]->GetSortingKey64(), 0xFFFFF00080008000ull);
    // The canvas's bounds in the root canvas's space.
    EXPECT_FLOAT_EQ(ofA[2]->m_LocalAABB.m_Center.x, 5.0f);
    // The extent is half the size: the quad is 10 high, which gives 5.
    EXPECT_FLOAT_EQ(ofA[2]->m_LocalAABB.m_Extent.y, 5.0f);
}

TEST_F(CanvasCameraTest, InactiveCamerasGetCanvasesOnlyWhenRenderedOnRequest)
{
    Camera& camera = MakeCamera();
    MakeCanvas(kRenderModeCamera, &camera);
    MakeCanvas(kRenderModeWorld, nullptr);
    GetCanvasManager().UpdateCanvases();
    // Disabled only after the canvases were updated, so the empty list below comes from the
    // camera's state and not from missing batches.
    camera.SetEnabled(false);
    GetCanvasManager().AddCanvasesToCameras({ camera.GetInstanceID() });
    EXPECT_EQ(RenderersOf(camera).size(), 0u);
    // The per-camera callback of an on-request render: both canvases, numbered afresh.
    GlobalCallbacks::Get().cameraRenderOnRequest.Invoke(camera);
    const std::vector<CanvasBatchIntermediateRenderer*> got = RenderersOf(camera);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]->GetSortOrder(), 1);
    EXPECT_EQ(got[1]->GetSortOrder(), 2);
}

TEST_F(CanvasCameraTest, ResetAndDestructionCutTheRenderersLoose)
{
    Camera& camera = MakeCamera();
    Canvas& kept = MakeCanvas(kRenderModeWorld, nullptr);
    Canvas& dropped = MakeCanvas(kRenderModeWorld, nullptr);
    GetCanvasManager().UpdateCanvases();
    GetCanvasManager().AddCanvasesToCameras({ camera.GetInstanceID() });
    std::vector<CanvasBatchIntermediateRenderer*> got = RenderersOf(camera);
    ASSERT_EQ(got.size(), 2u);

    // A device reset drops the batch data: the renderer stays, drawing nothing.
    kept.ResetBatchData();
    EXPECT_TRUE(got[0]->GetSubBatches().empty());
    EXPECT_EQ(got[0]->GetCanvas(), &kept);
    EXPECT_EQ(got[1]->GetSubBatches().size(), 1u);

    GameObject& droppedObject = dropped.GetGameObject();
    // Taken out of roots before it is destroyed, since TearDown destroys whatever is still listed
    // there.
    roots.erase(std::find(roots.begin(), roots.end(), &droppedObject));
    DestroyObjectChecked(&droppedObject);
    // The camera's list still holds this renderer, so it outlives its canvas and must no longer
    // point to it.
    EXPECT_EQ(got[1]->GetCanvas(), nullptr);
    EXPECT_TRUE(got[1]->GetSubBatches().empty());

    // Clearing the camera's list destroys the renderers; the canvas forgets them.
    ClearCameraIntermediateRenderers(camera);
    // From here the pointers in got dangle and must not be read.
    EXPECT_EQ(kept.GetBatchRendererCount(), 0u);
}

TEST_F(CanvasCameraTest, WithoutACameraTheSceneListTakesTheRenderer)
{
    Canvas& world = MakeCanvas(kRenderModeWorld, nullptr);
    GetCanvasManager().UpdateCanvases();
    int counter = 0;
    // The counter is passed by reference and raised for the one batch added, from 0 to 1. TearDown
    // empties the scene list this fills.
    Canvas::AddBatchesToCamera(world, nullptr, counter, false);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(GetSceneIntermediateRenderers().GetCount(), 1u);
}
