// Stands for AppManager and AppConfig: the manager's app services, made on
// first use and kept, and the configuration's stored game language with its
// shared default text.
#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/standins/StandIns.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "scripts/engine/EngineInput.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
constexpr const char* kSharedDefaultText = "EN";
constexpr const char* kGameLanguageKey = "GameLanguage";

// Filled in by DefineAppManagerStandIn. get_Instance allocates from this class and get_Services
// searches its image, so the definition has to run before either is called.
ScriptRuntime::Class* s_Manager = nullptr;

// A component, as the scenes bind it; until a scene holds one, the first
// use makes a bare instance.
struct AppManager : VororEngine::ScriptBehaviour
{
    // Null until the first get_Instance call, which stores the object that later calls return.
    static AppManager* s_Instance;
    ScriptRuntime::Object* services;

    static AppManager* get_Instance()
    {
        if (!s_Instance) s_Instance = static_cast<AppManager*>(ScriptRuntime::NewObject(s_Manager));
        return s_Instance;
    }
    ScriptRuntime::Object* get_Services()
    {
        // The field doubles as the "already made" mark: null on the first call, and from then on
        // the same object comes back, so state kept on the services lasts as long as the manager.
        if (!services)
        {
            // The class is found by its registered name in the manager's own image, since its C++
            // struct is local to AppServicesStandIn.cpp. Changing the name there breaks this
            // lookup.
            ScriptRuntime::Class* k = ScriptRuntime::FindClass(ScriptRuntime::GetClassImage(s_Manager), kAppNamespace, "AppServices");
            services = ScriptRuntime::NewObject(k);
            // Allocation and construction are separate steps. The field is set before the
            // constructor runs, so a constructor that asked this manager for its services would
            // get this same object instead of starting a second one.
            ScriptRuntime::Invoke(ScriptRuntime::FindMethod(k, ".ctor", 0), services, nullptr, nullptr);
        }
        return services;
    }
};
AppManager* AppManager::s_Instance = nullptr;

struct AppConfig : ScriptRuntime::Object
{
    static ScriptRuntime::String* get_SharedDefaultText() { return ScriptRuntime::NewString(kSharedDefaultText); }
    static ScriptRuntime::String* GetGameLanguage()
    {
        // The shared default goes in as the fallback, so with no stored GameLanguage the answer is
        // "EN".
        return EngineCall::PlayerPrefs_GetString(ScriptRuntime::NewString(kGameLanguageKey), get_SharedDefaultText());
    }
    // Stores the code as given, under the same key GetGameLanguage reads.
    static void SetGameLanguage(ScriptRuntime::String* code) { VororEngine::PlayerPrefs::SetString(ScriptRuntime::NewString(kGameLanguageKey), code); }
};
} // namespace

void DefineAppManagerStandIn(ScriptRuntime::ModuleBuilder& m)
{
    // The C++ member and getter are typed as plain Object, so the script type AppServices is
    // spelled out for both.
    s_Manager = m.DefineClass<AppManager>(kAppNamespace, "AppManager")
                    .Parent<VororEngine::ScriptBehaviour>()
                    .StaticField("s_Instance", &AppManager::s_Instance, ScriptRuntime::kFieldPrivate)
                    .Field("services", &AppManager::services, "AppServices", ScriptRuntime::kFieldPrivate)
                    .Method<&AppManager::get_Instance>("get_Instance")
                    .Method<&AppManager::get_Services>("get_Services")
                    .ReturnType("AppServices")
                    .Get();
    m.DefineClass<AppConfig>(kAppNamespace, "AppConfig")
        .Method<&AppConfig::get_SharedDefaultText>("get_SharedDefaultText")
        .Method<&AppConfig::GetGameLanguage>("GetGameLanguage")
        .Method<&AppConfig::SetGameLanguage>("SetGameLanguage", {"code"});
}
} // namespace Kavrim
