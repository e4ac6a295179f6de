/*
 * Raise logs and keeps a text, then sends it one of two ways: to the event's persistent listeners,
 * or through RunFallback to an operation of the hub. The hub is known only as a plain object, so
 * its operation is picked by position in the IUiHub interface and called through the runtime.
 */
#include "scripts/app/frontend/TextEventRelay.h"

#include "scripts/app/AppModule.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
// The hub's operations by their place in the interface.
constexpr size_t kFirstHubOperation = 5;
// Both numbers index the methods of IUiHub, so inserting, removing or reordering methods there
// changes which operation is called.
constexpr size_t kSecondHubOperation = 9;

ScriptRuntime::Class* s_StringEvent = nullptr;
ScriptRuntime::Class* s_UiHub = nullptr;
const ScriptRuntime::ClassReference kClasses[] = {
    {kAppAssembly, kAppNamespace, "StringEvent", &s_StringEvent},
    {kAppAssembly, kAppNamespace, "IUiHub", &s_UiHub},
};
ScriptRuntime::MethodMetadata s_Metadata{kClasses, 2, nullptr, 0, 0};
} // namespace

// Resolves the class pointer before using it, and runs the constructor explicitly after creating
// the object.
StringEvent* StringEvent::New()
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    auto* e = static_cast<StringEvent*>(ScriptRuntime::NewObject(s_StringEvent));
    e->Constructor();
    return e;
}

void StringEvent::Constructor()
{
    // One slot, for the event's single text argument.
    m_InvokeArray = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "Object"), 1);
    Construct();
}

void TextEventRelay::Constructor() { onText = StringEvent::New(); }

void TextEventRelay::Raise(ScriptRuntime::String* text)
{
    VelmoraDebug::Log(text);
    // Kept before dispatch because RunFallback takes its text from this field, not from a
    // parameter; called on its own, it sends the last raised text again.
    lastText = text;
    if (!onText) ScriptRuntime::ThrowNullReference();
    // Only the persistent call count decides: with one or more the hub is not called, with zero
    // Invoke is skipped.
    if (onText->GetPersistentCallCount() > 0)
        onText->Invoke(text);
    else
        RunFallback(useFirstHubOperation);
}

void TextEventRelay::RunFallback(bool useFirst)
{
    ScriptRuntime::InitializeMethodMetadata(s_Metadata);
    if (!hub) ScriptRuntime::ThrowNullReference();
    // The result is not needed: the cast is there to throw when the object does not implement
    // IUiHub, before a method of that interface is called on it.
    ScriptRuntime::CastClass(hub, s_UiHub);
    const ScriptRuntime::Method* operation = ScriptRuntime::GetClassMethod(s_UiHub, useFirst ? kFirstHubOperation : kSecondHubOperation);
    if (!operation) ScriptRuntime::Throw(ScriptRuntime::NewMissingMethodException("IUiHub"));
    ScriptRuntime::CallVirtual<void>(hub, operation, lastText);
}

void DefineTextEventRelay(ScriptRuntime::ModuleBuilder& m)
{
    // The parent is given by name because it is a generic event closed over String; the
    // serializable attribute lets the listeners wired in a scene be stored with the relay.
    m.DefineClass<StringEvent>(kAppNamespace, "StringEvent")
        .Parent("VororEngine.Events.VororEvent`1[System.String]")
        .Attribute("System.SerializableAttribute")
        .Method<&StringEvent::Constructor>(".ctor");
    using R = TextEventRelay;
    m.DefineClass<R>(kAppNamespace, "TextEventRelay")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("useFirstHubOperation", &R::useFirstHubOperation)
        .Field("onText", &R::onText, "StringEvent")
        .Field("hub", &R::hub, "System.Object")
        .Field("lastText", &R::lastText, ScriptRuntime::kFieldPrivate)
        .Method<&R::Constructor>(".ctor")
        .Method<&R::Raise>("Raise", {"text"})
        .Method<&R::RunFallback>("RunFallback", {"useFirst"});
}
} // namespace Kavrim
