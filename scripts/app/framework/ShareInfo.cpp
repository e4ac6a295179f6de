#include "scripts/app/framework/ShareInfo.h"

#include <cctype>
#include <string>

#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/services/AppConfig.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineText.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// The localized format filled with the game's name as the person knows it
// (its title), not the name of its resource.
std::string Formatted(const char* formatKey)
{
    ScriptRuntime::RunClassConstructor(AppClassNamed("AppConfig"));
    ScriptRuntime::Array* args = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    ScriptRuntime::ArraySetRef(args, 0, AppConfig::GetProductName());
    return Utf8(VororEngine::VororString::Format(Localization::Get(ScriptRuntime::InternString(formatKey)), args));
}

// The format, then the link up to the language in lower case.
std::string Head(const char* formatKey, String* baseText)
{
    std::string language = Utf8(AppConfig::GetGameLanguage());
    for (char& c : language) c = char(std::tolower(static_cast<unsigned char>(c)));
    return Formatted(formatKey) + Utf8(baseText) + kShareSeparator + language;
}

std::string JoinLink(String* code) { return std::string(" ") + kJoinLinkPrefix + Utf8(code); }
} // namespace

String* ShareInfo::BuildShareText() { return Text(Head(kShareFormatKey, baseText) + kShareSuffix); }

String* ShareInfo::BuildShareTextFor(String* code) { return Text(Head(kInviteFormatKey, baseText) + kShareCodeMarker + Utf8(code) + JoinLink(code)); }

String* ShareInfo::InvitationFor(String* code, bool online)
{
    std::string text = Formatted(kInviteFormatKey);
    text += online ? JoinLink(code) : std::string(" ").append(Utf8(code));
    return Text(text);
}

void DefineShareInfo(ScriptRuntime::ModuleBuilder& m)
{
    // Kept in the scene with the screens that share (their data names the link).
    m.DefineClass<ShareInfo>(kAppNamespace, "ShareInfo")
        .Attribute("System.SerializableAttribute")
        .Field("baseText", &ShareInfo::baseText)
        .Method<&ShareInfo::BuildShareText>("BuildShareText")
        .Method<&ShareInfo::BuildShareTextFor>("BuildShareTextFor", {"code"});
}
} // namespace Kavrim
