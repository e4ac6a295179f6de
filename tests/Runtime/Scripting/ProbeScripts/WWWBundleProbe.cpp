// WWWBundleProbe (in "ProbeScripts.dll"): from Start, downloads its
// serialised `url` through the script WWW; once the download is done (the
// frame's sweep completed its bundle stream) takes its asset bundle,
// instantiates the bundle's first asset and prints "WWWBundleProbe
// instantiated <name>" (or why not). Each frame before waits 5 ms, so a run
// of many unpaced frames outlasts the transfer.
// The script AssetBundle has no asset calls yet: the probe reads the
// bundle's container natively, as a test module may.
#include <chrono>
#include <string>
#include <thread>

#include "EngineCallWrappers.h"
#include "Runtime/BaseClasses/AssetBundle.h"
#include "Runtime/Scripting/EngineScripts.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineText.h"
#include "scripts/engine/EngineWeb.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace ProbeScripts
{
namespace
{
void SayFromBundleProbe(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }
} // namespace

struct WWWBundleProbe : VororEngine::ScriptBehaviour
{
    ScriptRuntime::String* url;
    VororEngine::WWW* www;

    void Start()
    {
        www = static_cast<VororEngine::WWW*>(
            ScriptRuntime::NewObject(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "WWW")));
        www->Construct(url);
    }

    void Update()
    {
        if (www == nullptr)
            return;
        // Frames run back to back in the tests: each waits a little for the
        // transfer, so that the test's frames cover it on a busy machine.
        for (int i = 0; i < 20 && !www->get_isDone(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!www->get_isDone())
            return;
        VororEngine::WWW* download = www;
        www = nullptr;
        ScriptRuntime::Object* bundleObject = download->get_assetBundle();
        auto* bundle = bundleObject != nullptr ? dynamic_object_cast<AssetBundle>(Scripting::GetCachedPtr(ScriptingObjectPtr(bundleObject))) : nullptr;
        if (bundle == nullptr || bundle->m_Container.empty())
        {
            ScriptRuntime::String* error = download->get_error();
            SayFromBundleProbe("WWWBundleProbe no bundle: " + (error != nullptr ? ScriptRuntime::StringToUtf8(error) : std::string("(null)")));
            return;
        }
        ::Object* asset = ::Object::IDToPointerMaybeLoad(bundle->m_Container.begin()->second.asset.GetInstanceID(), false);
        if (asset == nullptr)
        {
            SayFromBundleProbe("WWWBundleProbe no asset");
            return;
        }
        auto* original = reinterpret_cast<VororEngine::Object*>(Scripting::GetOrCreateScriptObject(asset).Get());
        VororEngine::Object* copy = VororEngine::ObjectApi::Instantiate(original);
        SayFromBundleProbe("WWWBundleProbe instantiated " + ScriptRuntime::StringToUtf8(EngineCall::Object_get_name(copy)));
        download->Dispose();
    }
};

void DefineWWWBundleProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<WWWBundleProbe>("", "WWWBundleProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("url", &WWWBundleProbe::url)
        .Field("www", &WWWBundleProbe::www, "VororEngine.WWW", ScriptRuntime::kFieldPrivate)
        .Method<&WWWBundleProbe::Start>("Start")
        .Method<&WWWBundleProbe::Update>("Update");
}
} // namespace ProbeScripts
