/*
 * Checks how the global camera registry orders cameras, picks the current one and copes with
 * changes made while it renders. ThreeCameras registers a known set, and the tests then change
 * depth, enabled state or display and compare the lists by instance ID. To act in the middle of a
 * render, a test installs a function that the registry calls for each camera in place of real
 * drawing. That function and the lists are shared by the whole process, so each test that installs
 * one sets it back to nullptr, and the exact list comparisons need a registry with no other
 * cameras left in it.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/CameraRegistry.h"
#include "tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
    std::vector<int32_t> IDs(std::initializer_list<Camera*> cameras)
    {
        std::vector<int32_t> ids;
        for (Camera* c : cameras)
            ids.push_back(c->GetInstanceID());
        return ids;
    }

    // Cameras made inactive, given a depth, then switched on in the given order.
    struct ThreeCameras
    {
        ComponentOnObject<Camera> a{ false }, b{ false }, c{ false };
        ThreeCameras()
        {
            a.component->SetDepth(0);
            b.component->SetDepth(1);
            c.component->SetDepth(1);
            // The order b, a, c separates the two sorting rules: a must move ahead of b by depth,
            // while b and c, both at depth 1, must stay in the order they were added.
            for (ComponentOnObject<Camera>* o : { &b, &a, &c })
            {
                o->go->SetSelfActiveInternal(true);
                o->go->ClearCachedActive();
                o->component->UpdateRegistration();
            }
        }
    };
}

TEST(CameraRegistry, DisplayListIsOrderedByDepthThenAddition)
{
    ThreeCameras t;
    EXPECT_EQ(GetCameraRegistry().GetDisplayCameras(), IDs({ t.a.component, t.b.component, t.c.component }));
    // A depth change moves the camera after every camera of equal depth.
    t.a.component->SetDepth(1);
    EXPECT_EQ(GetCameraRegistry().GetDisplayCameras(), IDs({ t.b.component, t.c.component, t.a.component }));
}

TEST(CameraRegistry, RemovingTheCurrentCamera)
{
    ThreeCameras t;
    CameraRegistry& registry = GetCameraRegistry();
    registry.SetCurrentCamera(t.b.component);
    // The list still holds a and c, and the camera at the front of it, a, becomes current.
    t.b.component->SetEnabled(false);
    EXPECT_EQ(registry.GetCurrentCamera(), t.a.component);

    // During a render the removal waits in the queue and the current camera stays.
    registry.SetCurrentCamera(t.c.component);
    registry.SetRenderOneCameraFunction([](Camera& camera) {
        // b has already left the list, so c is the one camera of depth 1 that gets here, and it
        // disables itself while being rendered.
        if (camera.GetDepth() == 1)
            camera.SetEnabled(false);
    });
    registry.RenderCamerasForDisplay(0);
    registry.SetRenderOneCameraFunction(nullptr);
    EXPECT_EQ(registry.GetDisplayCameras(), IDs({ t.a.component }));
    EXPECT_EQ(registry.GetCurrentCamera(), t.a.component);
}

TEST(CameraRegistry, AddAndRemoveDuringARenderLeaveTheListsAlone)
{
    ThreeCameras t;
    ComponentOnObject<Camera> late{ false };
    static Camera* s_Late;
    // Assigned apart from the declaration, since a static's initialiser runs once per process and
    // a repeated test would keep the old pointer.
    s_Late = late.component;
    late.go->SetSelfActiveInternal(true);
    late.go->ClearCachedActive();
    CameraRegistry& registry = GetCameraRegistry();
    const std::vector<int32_t> before = registry.GetDisplayCameras();
    static bool s_Done;
    s_Done = false;
    registry.SetRenderOneCameraFunction([](Camera&) {
        // The function runs for each of the three cameras, but the add and remove must happen just
        // once for the pending count of 1 to hold.
        if (s_Done)
            return;
        s_Done = true;
        s_Late->UpdateRegistration();
        EXPECT_EQ(GetCameraRegistry().GetPendingAddCount(), 1u);
        // Disabling the camera while its addition is still waiting must leave nothing to do: after
        // the render both queues are empty and the list is as before.
        s_Late->SetEnabled(false);
    });
    registry.RenderCamerasForDisplay(0);
    registry.SetRenderOneCameraFunction(nullptr);
    EXPECT_EQ(registry.GetPendingAddCount(), 0u);
    EXPECT_EQ(registry.GetPendingRemoveCount(), 0u);
    EXPECT_EQ(registry.GetDisplayCameras(), before);
}

TEST(CameraRegistry, ADisplayRendersOnlyItsOwnCameras)
{
    ThreeCameras t;
    t.c.component->SetTargetDisplay(1);
    static std::vector<int32_t> s_Rendered;
    s_Rendered.clear();
    CameraRegistry& registry = GetCameraRegistry();
    registry.SetRenderOneCameraFunction([](Camera& camera) { s_Rendered.push_back(camera.GetInstanceID()); });
    registry.RenderCamerasForDisplay(1);
    EXPECT_EQ(s_Rendered, IDs({ t.c.component }));
    s_Rendered.clear();
    // No camera has display 2, so the function must not be called at all.
    registry.RenderCamerasForDisplay(2);
    EXPECT_TRUE(s_Rendered.empty());
    registry.SetRenderOneCameraFunction(nullptr);
}
