// The page system's scene on the test kit: game objects made, named, parented,
// ordered and switched by script code, found by name, components added by
// type, canvases' sorting orders, the active scene and its loads, and
// asynchronous operations that finish when the test says.
#pragma once

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "scripts/engine/EngineMath.h"
#include "tests/scripts/app/support/AppKit.h"

namespace PageScene
{
struct State
{
    std::string activeScene = "Menu";
    std::vector<std::string> sceneLoads; // every asynchronous scene load, in order
    int unloads = 0;                     // releases of unreferenced assets
    bool operationsDone = true;          // what every operation's isDone answers
    std::map<ScriptRuntime::Object*, int32_t> sortingOrders;
    std::map<std::string, ScriptRuntime::Object*> assets; // what Resources.Load finds, by path
    std::vector<std::string> loads;                        // every Resources.Load path, in order
    std::vector<std::pair<int32_t, int32_t>> randomRanges;  // every Random.Range(int, int); each answers its low end
    std::map<ScriptRuntime::Object*, VororEngine::Vector3> localPositions; // by transform
};
State& TheState();
void InstallFakes();
// The children of a record by name, in order.
std::vector<std::string> ChildNames(const EngineDouble::GameObjectRecord* go);
EngineDouble::GameObjectRecord* Child(const EngineDouble::GameObjectRecord* go, const std::string& name);
} // namespace PageScene

class PageSceneTest : public AppKitTest
{
protected:
    void SetUp() override;
    // Waits for the background threads the scripts started, so that none outlives the test's domain.
    void TearDown() override;
    // A scene with both canvases (each with a Canvas component).
    void MakeCanvases();
    EngineDouble::GameObjectRecord* back = nullptr;
    EngineDouble::GameObjectRecord* front = nullptr;
    PageScene::State& scene = PageScene::TheState();
};
