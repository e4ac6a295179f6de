#pragma once

// The fixture of the canvas tests without a device: a started object model,
// the canvas manager, one plain material, and roots and assets destroyed after.

#include <gtest/gtest.h>

#include <vector>

#include "tests/Runtime/UI/CanvasTestSupport.h"

class CanvasFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        UI::CanvasManager::Create();
        UI::SetCanvasFallbackScreenSize(320, 240);
        material = Material::CreateMaterial(nullptr, 0);
    }
    void TearDown() override
    {
        for (GameObject* go : roots)
            DestroyObjectChecked(go);
        for (Object* o : assets)
            Object::DestroySingle(o);
        Object::DestroySingle(material);
    }
    GameObject& Root()
    {
        GameObject& go = MakeUIObject(nullptr);
        go.SetSelfActiveInternal(false);
        roots.push_back(&go);
        return go;
    }
    Mesh& Quad(float x, float y, float w, float h)
    {
        Mesh& m = MakeQuadMesh(x, y, w, h);
        assets.push_back(&m);
        return m;
    }

    Material* material = nullptr;
    std::vector<GameObject*> roots;
    std::vector<Object*> assets;
};
