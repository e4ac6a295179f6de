// The start of a test over live engine objects: the engine calls, the
// scripting bridge on the one engine assembly, and the tag manager.
#pragma once

#include <vector>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Export/EngineCallRegistry.h"
#include "Runtime/Math/EngineServices.h"
#include "tests/Runtime/Scripting/ScriptingHarness.h"

inline void StartLiveBindings()
{
    RegisterScriptInternalCalls();
    StartScripting();
    // No player loads the managers here: the tag manager goes into its table slot by hand.
    constexpr int kTagManagerSlot = 2;
    if (GetTagManagerPtr() == nullptr)
        SetManagerInTable(kTagManagerSlot, Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A root with two children, "awake" and the inactive "asleep"; destroyed with the root.
struct LiveTree
{
    GameObject* root = nullptr;
    std::vector<GameObject*> children;

    void Build()
    {
        root = &CreateGameObject("root", "Transform", nullptr);
        for (const char* name : {"awake", "asleep"})
        {
            GameObject& child = CreateGameObject(name, "Transform", nullptr);
            child.GetTransformPtr()->SetParent(root->GetTransformPtr());
            children.push_back(&child);
        }
        children[1]->SetActive(false);
    }
    void Destroy()
    {
        if (root != nullptr)
            DestroyObjectChecked(root);
        root = nullptr;
    }
};
