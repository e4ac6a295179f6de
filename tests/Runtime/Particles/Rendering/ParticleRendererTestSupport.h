#pragma once

// A particle system with its renderer on a game object, filled with
// particles by hand, a recording device with the job system the geometry
// runs on, and meshes made in a line.

#include <vector>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleStorage.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModuleSet.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/Runtime/GfxDevice/RecordingGfxDevice.h"

[[gnu::used]] static ModuleClassRegistrar* const kParticleRenderRegistrars[] = { &gParticleSystemClasses, &gMeshClass, &gCameraClasses };

// A system on a game object with a renderer; its particles set by hand.
struct ParticleObject
{
    explicit ParticleObject(size_t count = 0)
    {
        StartObjectModel();
        go = &CreateGameObject("particles", "Transform", "ParticleSystem", "ParticleSystemRenderer", nullptr);
        system = go->QueryComponent<ParticleSystem>();
        renderer = go->QueryComponent<ParticleSystemRenderer>();
        system->Stop(true);
        SetParticles(count);
    }
    ~ParticleObject()
    {
        if (go != nullptr)
            DestroyObjectChecked(go);
    }
    // Particles along x, one unit apart, white, of size 1, at half their life.
    void SetParticles(size_t count)
    {
        ParticleStorage& p = system->GetParticles();
        ASSERT_TRUE(p.Resize(count));
        for (size_t i = 0; i < count; ++i)
        {
            for (int k = 0; k < 3; ++k)
                p.position[k][i] = p.velocity[k][i] = p.animatedVelocity[k][i] = 0.0f;
            p.position[0][i] = float(i);
            p.rotation[2][i] = 0.0f;
            p.size[0][i] = 1.0f;
            p.color[i] = ColorRGBA32(255, 255, 255, 255);
            p.randomSeed[i] = uint32_t(i * 2654435761u);
            p.agePercent[i] = 50.0f;
            p.invStartLifetime[i] = 1.0f;
        }
    }
    void Destroy()
    {
        DestroyObjectChecked(go);
        go = nullptr;
    }
    GameObject* go;
    ParticleSystem* system;
    ParticleSystemRenderer* renderer;
};

// The recording device and the job system for a test's life.
struct ParticleDeviceScope
{
    ParticleDeviceScope()
    {
        CreateJobSystem();
        SetGfxDevice(&device);
    }
    ~ParticleDeviceScope()
    {
        device.FinishDynamicGeometryJobs();
        SetGfxDevice(nullptr);
        DestroyJobSystem();
    }
    RecordingGfxDevice device;
};

// A mesh of `vertices` vertices and `indices` indices in `subMeshes` sub-meshes.
inline Mesh* MakeParticleMesh(uint32_t vertices, uint32_t indices, int subMeshes = 1)
{
    StartObjectModel();
    Mesh* m = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions(vertices);
    for (uint32_t i = 0; i < vertices; ++i)
        positions[i] = Vector3f(float(i % 3), float(i / 3 % 2), 0.0f);
    m->SetVertices(positions.data(), vertices);
    m->SetSubMeshCount(uint32_t(subMeshes), false);
    std::vector<uint32_t> list(indices);
    for (uint32_t i = 0; i < indices; ++i)
        list[i] = i % vertices;
    for (int s = 0; s < subMeshes; ++s)
        m->SetIndices(list.data(), indices, uint32_t(s), kPrimitiveTriangles, 0);
    m->RecalculateBounds();
    return m;
}
