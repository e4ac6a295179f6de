/*
 * Brings up the engine's web requests and the scene objects that the service tests share. SetUp
 * runs for each test, while NewManager is called by the tests that need a manager and leaves its
 * objects in client, ads and manager. The preference readers look straight into the platform
 * double's map, past the app's own code.
 */
#include "tests/scripts/app/services/ServicesFixture.h"

#include "Runtime/Web/WebRequestModule.h"
#include "scripts/app/services/AdController.h"

#include <variant>

void ServicesTest::SetUp()
{
    AppKitTest::SetUp();
    // As the player starts: downloads go through the engine's web requests.
    WebRequestModule::Initialize();
}

Kavrim::AppManager* ServicesTest::NewManager(const std::string& baseAddress)
{
    EngineDouble::GameObjectRecord* go = world.NewGameObject("Main");
    client = static_cast<Kavrim::WebApiClient*>(world.AddComponent(go, AppClass("WebApiClient")));
    // The address is set before Awake runs, so that Awake already sees it.
    client->baseAddress = ScriptRuntime::NewString(baseAddress.c_str());
    Call(AppClass("WebApiClient"), "Awake", client);
    ads = world.AddComponent(go, AppClass("AdController"));
    // The controller's bridge comes with the scene (it stays in native-ad mode).
    static_cast<Kavrim::AdController*>(ads)->bridge = static_cast<Kavrim::AdsBridge*>(world.AddComponent(go, AppClass("AdsBridge")));
    manager = static_cast<Kavrim::AppManager*>(world.AddComponent(go, AppClass("AppManager")));
    // The links a scene would give are filled in by hand before the manager's own Awake.
    manager->webClient = client;
    manager->adController = ads;
    Call(AppClass("AppManager"), "Awake", manager);
    return manager;
}

int32_t ServicesTest::PrefInt(const std::string& key, int32_t fallback) const
{
    auto it = platform.prefs.find(key);
    // A value stored under another type counts as missing and gives the fallback.
    return it != platform.prefs.end() && std::holds_alternative<int32_t>(it->second) ? std::get<int32_t>(it->second) : fallback;
}

std::string ServicesTest::PrefText(const std::string& key, const std::string& fallback) const
{
    auto it = platform.prefs.find(key);
    return it != platform.prefs.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second) : fallback;
}
