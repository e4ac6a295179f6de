/*
 * Defines a script behaviour that signs in with the credentials in its scene and logs how it went.
 * Start sends the request with two delegates bound to the probe itself, and Update then pumps the
 * client until nothing is pending or a minute has passed. The pump is what brings SignedIn or
 * Failed to run, and each logs one line that a test can look for in the player's output. The class
 * is built only through the module definition at the end, so its field and method names there must
 * match the scene data and the lookups in Start.
 */
#include "tests/scripts/app/services/SignInProbe.h"

#include <chrono>
#include <string>
#include <thread>

#include "scripts/app/services/WebApiClient.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
void SayFromSignInProbe(const std::string& text) { VororEngine::DebugApi::Log(ScriptRuntime::NewString(text.c_str())); }

// The fields have no initial values here: the scene data fills them before Start uses them.
struct SignInProbe : VororEngine::ScriptBehaviour
{
    Kavrim::WebApiClient* client;
    ScriptRuntime::String* user;
    ScriptRuntime::String* password;

    void Start()
    {
        ScriptRuntime::Class* self = ScriptRuntime::GetObjectClass(this);
        ScriptRuntime::Class* clientClass = ScriptRuntime::GetObjectClass(client);
        // Both delegate types are looked up by name from the client's class, the one that takes
        // them.
        ScriptRuntime::Class* action = ScriptRuntime::FindClassByTypeName(clientClass, "System.Action`1[System.Object]");
        ScriptRuntime::Class* failure = ScriptRuntime::FindClassByTypeName(clientClass, "ApiErrorCallback");
        // The last argument of FindMethod is the parameter count: SignedIn takes one, Failed takes
        // two.
        client->SignIn(user, password, nullptr, ScriptRuntime::NewDelegate(action, this, ScriptRuntime::FindMethod(self, "SignedIn", 1)),
                       ScriptRuntime::NewDelegate(failure, this, ScriptRuntime::FindMethod(self, "Failed", 2)));
    }
    // The answer is handed over here rather than in the client's own Update,
    // so the run's frame count need not outlast the transfer (bounded: a
    // server that never answers leaves the request pending and the test fails).
    void Update()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (client->PendingCount() > 0 && std::chrono::steady_clock::now() < deadline)
        {
            client->PumpAnswers();
            // Asked again after the pump, so the last answer is not followed by a needless sleep.
            if (client->PendingCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // An answer alone is not success: the client must also count as signed in, or a different line
    // is logged and the player test fails.
    void SignedIn(ScriptRuntime::Object*) { SayFromSignInProbe(client->IsSignedIn() ? "SignInProbe signed in" : "SignInProbe answered, not signed in"); }
    void Failed(int32_t code, ScriptRuntime::String* message)
    {
        SayFromSignInProbe("SignInProbe failed " + std::to_string(code) + " " + ScriptRuntime::StringToUtf8(message));
    }
};

void DefineSignInProbe(ScriptRuntime::ModuleBuilder& m)
{
    m.Reference("VororEngine.dll");
    m.Reference("KavrimApp.dll");
    // The field names are the ones the scene text uses for its values: client, user and password.
    m.DefineClass<SignInProbe>("", "SignInProbe")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("client", &SignInProbe::client, "WebApiClient")
        .Field("user", &SignInProbe::user)
        .Field("password", &SignInProbe::password)
        .Method<&SignInProbe::Start>("Start")
        .Method<&SignInProbe::Update>("Update")
        .Method<&SignInProbe::SignedIn>("SignedIn", {"result"})
        .ParamType(0, "System.Object")
        .Method<&SignInProbe::Failed>("Failed", {"code", "message"});
}
} // namespace

void RegisterSignInProbeModule() { ScriptRuntime::RegisterModule("SignInProbe.dll", &DefineSignInProbe); }
