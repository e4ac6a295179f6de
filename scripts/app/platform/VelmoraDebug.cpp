/*
 * Backs a script-visible static class with one configuration text and registers that class with
 * the script runtime. Both text methods first initialise the method metadata, which supplies the
 * class and string slots below, and then run the class constructor, which needs the class slot.
 * Only after that is the text read or replaced.
 */
#include "scripts/app/platform/VelmoraDebug.h"

#include "scripts/app/AppModule.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineScenes.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
ScriptRuntime::Class* s_VelmoraDebug = nullptr;
ScriptRuntime::Class* s_TextAsset = nullptr;
ScriptRuntime::String* s_ResourcePath = nullptr;
// Rows pair a name with the slot that receives the class, so slots are null until the metadata is
// initialised.
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "VelmoraDebug", &s_VelmoraDebug},
    {"VororEngine.dll", "VororEngine", "TextAsset", &s_TextAsset},
};
const ScriptRuntime::StringLiteral kStrings[] = {{kDebugConfigResource, &s_ResourcePath}};
// The 2 and the 1 are the row counts of kClasses and kStrings; a new row needs its count raised
// too.
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 2, kStrings, 1, 0};

// Gives the text its empty starting value in place of null. LoadConfig triggers this before
// storing, so a first run cannot later wipe loaded text.
void StaticConstructor() { VelmoraDebug::s_ConfigText = ScriptRuntime::InternString(""); }

// VelmoraDebug has only static members and is no runtime Object, so this empty type is what
// DefineClass registers.
struct StaticClass : ScriptRuntime::Object
{
};
} // namespace

ScriptRuntime::String* VelmoraDebug::s_ConfigText = nullptr;

ScriptRuntime::String* VelmoraDebug::get_ConfigText()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ScriptRuntime::RunClassConstructor(s_VelmoraDebug);
    return s_ConfigText;
}

void VelmoraDebug::LoadConfig()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    ScriptRuntime::RunClassConstructor(s_VelmoraDebug);
    auto* asset = static_cast<VororEngine::TextAsset*>(
        ScriptRuntime::CastClass(VororEngine::Resources::Load(s_ResourcePath, VororEngine::TypeOf(s_TextAsset)), s_TextAsset));
    // Checked before the assignment, so a failed load leaves the earlier text in place.
    if (!asset) ScriptRuntime::ThrowNullReference();
    s_ConfigText = asset->get_text();
}

void DefineVelmoraDebug(ScriptRuntime::ModuleBuilder& m)
{
    using D = VelmoraDebug;
    using ScriptRuntime::Object;
    using ScriptRuntime::String;
    m.DefineClass<StaticClass>(kAppNamespace, "VelmoraDebug")
        .ClassConstructor(&StaticConstructor)
        .StaticField("configText", &D::s_ConfigText, ScriptRuntime::kFieldPrivate)
        .Method<&D::get_ConfigText>("get_ConfigText")
        .Method<&D::LoadConfig>("LoadConfig")
        .Method<&D::Log>("Log", {"message"})
        .Method<&D::LogTag>("LogTag", {"tag", "message"})
        .Method<&D::LogTagObject>("LogTagObject", {"owner", "label", "value"})
        .Method<&D::Warn>("Warn", {"message"})
        .Method<&D::WarnTag>("WarnTag", {"tag", "message"})
        .Method<&D::WarnTagObject>("WarnTagObject", {"owner", "label", "value"})
        .Method<&D::ErrorTag>("ErrorTag", {"tag", "message"})
        .Method<&D::Error>("Error", {"message"})
        .Method<&D::Info>("Info", {"message"})
        .Method<&D::Verbose>("Verbose", {"message"})
        .Method<&D::Trace>("Trace", {"message"})
        .Method<&D::Notice>("Notice", {"message"})
        .Method<&D::Critical>("Critical", {"message"})
        .Method<&D::Exception>("Exception", {"message"});
}
} // namespace Kavrim
