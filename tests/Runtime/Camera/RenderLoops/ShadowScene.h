#pragma once

// The scene of the loops' shadow pixel checks: a grey cube 5 above a wide
// plane, a light straight down with hard shadows and a camera looking
// straight down from 10 above, with ambient 0.2. The plane reads
// 0.5 × (0.2 + 1) = 153 where lit and 0.5 × 0.2 = 26 in the cube's shadow.

#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Misc/GameManager.h"
#include "tests/Runtime/Camera/RenderLoops/LoopGLESTest.h"

namespace looptest
{
struct ShadowScene
{
    QualitySettings* quality = nullptr;
    TestLight sun{ kLightDirectional, 1.0f, Vector3f(0, 20, 0) };

    ShadowScene(GfxDevice& device, Transform& camera) : m_Device(&device)
    {
        quality = MakeObject<QualitySettings>();
        quality->Reset();
        quality->m_QualitySettings[size_t(quality->m_CurrentQuality)].shadows = 1;
        quality->m_QualitySettings[size_t(quality->m_CurrentQuality)].shadowDistance = 20;
        SetManagerInTable(kQualitySettingsIndex, quality);
        camera.SetPosition(Vector3f(0, 10, 0));
        camera.SetRotation(Quaternionf(0.70710678f, 0, 0, 0.70710678f));
        const float ambient[4] = { 0.2f, 0.2f, 0.2f, 1 };
        SetBuiltinVector(device, BuiltinVectorSlot("glstate_lightmodel_ambient"), ambient);
        ShineDown(sun);
    }
    // A hard-shadowed light 20 above the plane, shining straight down.
    static void ShineDown(TestLight& light)
    {
        Matrix4x4f down;
        down.SetPositionAndBasis(Vector3f(0, 20, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
        light.data.m_LocalToWorld = down;
        InvertMatrix4x4Full(down, light.data.m_WorldToLocal);
        light.data.m_Shadows.m_Type = kLightShadowsHard;
        light.data.m_Shadows.m_Strength = 1;
        light.data.Precalc();
    }
    ~ShadowScene()
    {
        const float none[4] = { 0, 0, 0, 0 };
        SetBuiltinVector(*m_Device, BuiltinVectorSlot("glstate_lightmodel_ambient"), none);
        SetManagerInTable(kQualitySettingsIndex, nullptr);
        Object::DestroySingle(quality);
    }
    ShadowScene(const ShadowScene&) = delete;
    ShadowScene& operator=(const ShadowScene&) = delete;

    // The plane and the cube, both casting and receiving, drawn with `material`
    // (the cube with `cubeMaterial` when given).
    static void AddObjects(Scene& s, Material* material, Mesh* cube, Material* cubeMaterial = nullptr)
    {
        const uint32_t plane = s.AddNode({ material }, Vector3f(0, 0, 0), 0, cube);
        RenderNode& p = s.scene->queue.GetNode(plane);
        p.worldMatrix.SetScale(Vector3f(20, 0.1f, 20));
        p.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(10, 0.05f, 10));
        p.rendererFlags = kReceiveShadowsBit | (1u << kCastShadowsShift);
        const uint32_t box = s.AddNode({ cubeMaterial != nullptr ? cubeMaterial : material }, Vector3f(2, 5, 0), 0, cube);
        s.scene->queue.GetNode(box).rendererFlags = kReceiveShadowsBit | (1u << kCastShadowsShift);
    }
    // The plane at x = -2 is lit; at x = 2 it lies under the cube.
    static Vector3f LitPoint(Camera& camera) { return camera.WorldToViewportPoint(Vector3f(-2, 0.05f, 0)); }
    static Vector3f ShadowPoint(Camera& camera) { return camera.WorldToViewportPoint(Vector3f(2, 0.05f, 0)); }

private:
    GfxDevice* m_Device;
};
} // namespace looptest
