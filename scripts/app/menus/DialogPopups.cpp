/*
 * Runs the dialog, message and toast popups: a button handler closes its popup and passes the
 * stored data text to a callback, and the small static helpers close or adjust a popup from
 * outside. The text a popup is closed with tells the popup stack how it ended, while the callback
 * tells the code that opened it. The dialog and message handlers close first and call back second;
 * the toast button does it the other way round. DefineDialogPopups has to run before a dialog
 * opens with picture names, because it fills the enum class that Open looks them up in.
 */
#include "scripts/app/menus/DialogPopups.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/ui/widgets/UIImage.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/JsonKit/JsonKit.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;

// The pictures a dialog can show, numbered as the sprite array is.
enum DialogPicture : int32_t
{
    kPictureInfo = 0,
    kPictureWarning = 1,
    kPictureQuestion = 2,
    kPictureGift = 3,
    kPictureTrophy = 4,
};
struct PictureName
{
    const char* name;
    int32_t value;
};
// Both the script enum and the name lookup in Open come from this table, so a name missing here
// cannot be used in an opening text. "Gift" gives 3, which picks the fourth sprite.
constexpr PictureName kPictureNames[] = {
    {"Info", kPictureInfo}, {"Warning", kPictureWarning}, {"Question", kPictureQuestion}, {"Gift", kPictureGift}, {"Trophy", kPictureTrophy},
};
// Null until DefineDialogPopups has built the enum; Open reads it for each picture name.
ScriptRuntime::Class* s_Picture = nullptr;

String* Literal(const char* s) { return ScriptRuntime::InternString(s); }

void PlaySound(PopupBase* popup, int32_t number) { popup->PlayInterfaceSound(number); }

// Builds the two-part result CloseJoined takes: the silent marker first, then the word for the
// button pressed.
ScriptRuntime::Array* Parts(const char* first, const char* second)
{
    ScriptRuntime::Array* parts = ScriptRuntime::NewArray(ScriptRuntime::FindCorlibClass("System", "String"), 2);
    ScriptRuntime::ArraySetRef(parts, 0, Literal(first));
    ScriptRuntime::ArraySetRef(parts, 1, Literal(second));
    return parts;
}

// A callback nobody set is skipped, so a popup works without listeners. The text is passed on as
// it is, null included.
void CallText(ScriptRuntime::DelegateObject* callback, String* text)
{
    if (callback) ScriptRuntime::CallDelegate<void, String*>(callback, text);
}

} // namespace

// ---- DialogPopup -----------------------------------------------------------------

void DialogPopup::Constructor()
{
    // By default the close control goes through the owning hub; a dialog that should close itself
    // directly needs this field cleared after construction.
    closeThroughHub = true;
    PopupBase::Constructor();
}

// The text is stored before it is tested, so the callbacks receive it even when it is not JSON. An
// empty text, one that does not parse or one whose root is not an object changes no picture. With
// {"picture1":"Gift"} the first image gets sprite 3 and the second, its key absent, is left alone.
void DialogPopup::Open(String* text)
{
    data = text;
    if (!text || ScriptRuntime::GetStringLength(text) == 0) return;
    JsonKit::Value parsed;
    if (!JsonKit::Parse(ScriptRuntime::StringToUtf8(text), parsed) || parsed.kind != JsonKit::Kind::Object) return;
    try
    {
        // The first slot is finished before the second is looked at. A value that is not a string,
        // or a name whose lookup throws, ends the loop there, while a missing key only skips its
        // own slot.
        const std::pair<const char*, VororEngine::UI::Image*> slots[] = {{kFirstPictureKey, firstPicture}, {kSecondPictureKey, secondPicture}};
        for (const auto& [key, image] : slots)
        {
            const JsonKit::Value* v = parsed.Find(key);
            if (!v) continue;
            if (v->kind != JsonKit::Kind::String) return; // no text: the pictures stay as they are
            SetPicture(image, int32_t(ParseEnumValue(s_Picture, v->text)));
        }
    }
    catch (const ScriptRuntime::ScriptThrow&)
    {
        // A bad picture leaves the prefab's pictures; the dialog still works.
    }
}

// An index past the end falls back to the first sprite: with three sprites, "Trophy" (4) shows
// sprite 0. An absent or empty array returns before the image is looked at, so a null image throws
// only when there is a sprite to give it.
void DialogPopup::SetPicture(VororEngine::UI::Image* image, int32_t index)
{
    if (!pictures || ScriptRuntime::GetArrayLength(pictures) == 0) return;
    const int32_t count = ScriptRuntime::GetArrayLength(pictures);
    auto* sprite = ScriptRuntime::ArrayAt<VororEngine::Sprite*>(pictures, index < count ? index : 0);
    if (!image) ScriptRuntime::ThrowNullReference();
    image->set_sprite(sprite);
}

// The dialog is closed before the callback runs, so whatever the callback opens or changes comes
// after the close request. Keep that order in both button handlers.
void DialogPopup::OnFirstButton()
{
    PlaySound(this, kSoundButton);
    CloseJoined(Parts(kSilentMarker, kFirstButtonResult));
    CallText(firstCallback, data);
}

void DialogPopup::OnSecondButton()
{
    PlaySound(this, kSoundSecondButton);
    CloseJoined(Parts(kSilentMarker, kSecondButtonResult));
    CallText(secondCallback, data);
}

// The two routes differ in more than the path: through the hub the result is the empty text and no
// sound is played here, while the direct route plays the second button's sound and closes with the
// silent marker. Either way resultCallback hears of it afterwards, but not when the hub is
// missing, since that throws first.
void DialogPopup::OnCloseControl()
{
    if (closeThroughHub)
    {
        UIManager* hub = OwnerHub();
        if (!hub) ScriptRuntime::ThrowNullReference();
        hub->ClosePopup(this, ScriptRuntime::InternString(""));
    }
    else
    {
        PlaySound(this, kSoundSecondButton);
        Popups::Close(this, Literal(kSilentMarker));
    }
    CallText(resultCallback, data);
}

void DialogPopup::SetCloseVisible(bool visible) { SetObjectShown(closeControl, visible); }

// ---- MessagePopup ----------------------------------------------------------------

void MessagePopup::Constructor()
{
    // Starts as the empty text instead of null, so a callback run before anyone sets data still
    // gets a string.
    data = ScriptRuntime::InternString("");
    PopupBase::Constructor();
}

// Differs from OnCloseControl only in the callback: acknowledging reports to acknowledgeCallback,
// closing to resultCallback. One press never runs both.
void MessagePopup::OnAcknowledge()
{
    PlaySound(this, kSoundButton);
    Popups::Close(this, Literal(kSilentMarker));
    CallText(acknowledgeCallback, data);
}

void MessagePopup::OnCloseControl()
{
    PlaySound(this, kSoundButton);
    Popups::Close(this, Literal(kSilentMarker));
    CallText(resultCallback, data);
}

void MessagePopup::SetButtonVisible(bool visible) { SetObjectShown(button, visible); }
void MessagePopup::SetSecondButtonVisible(bool visible) { SetObjectShown(secondButton, visible); }

// Update calls this every time it runs, and the key test is for the press itself, not for the key
// being held, so one press gives one call. The popup is not closed here; closing is left to
// resultCallback, and without that callback the key does nothing and is not logged.
void MessagePopup::CheckBackKey()
{
    if (!EngineCall::Input_GetKeyDownInt(kEscapeKey) || !resultCallback) return;
    const std::string line = kMessageBackPrefix + (data ? ScriptRuntime::StringToUtf8(data) : std::string());
    VelmoraDebug::Log(ScriptRuntime::NewStringWithLength(line.data(), line.size()));
    CallText(resultCallback, data);
}

// ---- ToastPopup ------------------------------------------------------------------

void ToastPopup::Constructor()
{
    data = ScriptRuntime::InternString("");
    PopupBase::Constructor();
}

// The listener gets the prefixed text, not the bare data: "42" arrives as "toast:42", and null
// data as "toast:". It runs while the toast is still open, because the close comes last.
void ToastPopup::OnButton()
{
    const std::string text = kToastResultPrefix + (data ? ScriptRuntime::StringToUtf8(data) : std::string());
    CallText(onClose, ScriptRuntime::NewStringWithLength(text.data(), text.size()));
    Popups::Close(this, Literal(kTrueLiteral));
}

// Without a text widget this only closes the toast. onClose is not called on this path, so a
// listener hears from the button alone.
void ToastPopup::ShowStoredText()
{
    if (messageText)
    {
        const std::string text = kToastResultPrefix + (data ? ScriptRuntime::StringToUtf8(data) : std::string());
        messageText->set_text(ScriptRuntime::NewStringWithLength(text.data(), text.size()));
    }
    Popups::Close(this, Literal(kTrueLiteral));
}

// ---- UiPanel, UiScreen ---------------------------------------------------------------

void UiPanel::ShowStoredText(ToastPopup* toast)
{
    // A null toast raises the script runtime's null reference error, which script code can catch,
    // where a native call through null could not be handled.
    if (!toast) ScriptRuntime::ThrowNullReference();
    toast->ShowStoredText();
}

void UiPanel::SetVisible(ToastPopup* toast, bool visible)
{
    // Both are needed before anything changes: the button is the starting point for finding the
    // object to show or hide.
    if (!toast || !toast->button) ScriptRuntime::ThrowNullReference();
    VororEngine::Object* parent = reinterpret_cast<VororEngine::Object*>(EngineCall::Transform_get_parentInternal(
        static_cast<VororEngine::Object*>(EngineCall::GameObject_get_transform(toast->button))));
    // A button at the top of the hierarchy has no parent; then nothing is shown or hidden, though
    // the focus step below still runs when visible is true.
    if (auto* c = static_cast<VororEngine::Component*>(parent)) SetObjectShown(c->get_gameObject(), visible);
    // Its button, when shown, asks for an answer; without one the keys stay with the screen.
    if (!visible) return;
    // Without a focus manager the toast is still shown, only without taking the keys.
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance()) focus->SetActivePanel(toast->get_gameObject());
}

// This and the two below close the same way and differ only in the result text: the true literal,
// the empty text and the silent marker. Swapping them changes what the popup's closing reports.
void UiScreen::InvokeDefaultCue(PopupBase* popup) { Popups::Close(popup, Literal(kTrueLiteral)); }
void UiScreen::Hide(PopupBase* popup) { Popups::Close(popup, ScriptRuntime::InternString("")); }
void UiScreen::HideNow(PopupBase* popup) { Popups::Close(popup, Literal(kSilentMarker)); }

void DefineDialogPopups(ScriptRuntime::ModuleBuilder& m)
{
    using ScriptRuntime::kFieldPrivate;
    // The script type of a callback taking one string. It must match the CallText signature, as
    // the delegates in these fields are called that way.
    const char* textAction = "System.Action`1[System.String]";
    using D = DialogPopup;
    // The class is kept in a variable because the picture enum below is nested in it, so the
    // dialog has to be defined first.
    ScriptRuntime::Class* dialog = m.DefineClass<D>(kAppNamespace, "DialogPopup")
                                       .Parent<PopupBase>()
                                       .Field("titleText", &D::titleText, "VororEngine.UI.Text")
                                       .Field("messageText", &D::messageText, "VororEngine.UI.Text")
                                       .Field("firstLabel", &D::firstLabel, "VororEngine.UI.Text")
                                       .Field("secondLabel", &D::secondLabel, "VororEngine.UI.Text")
                                       .Field("firstPicture", &D::firstPicture, "VororEngine.UI.Image")
                                       .Field("secondPicture", &D::secondPicture, "VororEngine.UI.Image")
                                       .Field("pictures", &D::pictures, "VororEngine.Sprite[]")
                                       .Field("firstCallback", &D::firstCallback, textAction)
                                       .Field("secondCallback", &D::secondCallback, textAction)
                                       .Field("closeControl", &D::closeControl)
                                       .Field("data", &D::data, kFieldPrivate)
                                       .Field("closeThroughHub", &D::closeThroughHub)
                                       .Method<&D::Constructor>(".ctor")
                                       .Method<&D::Open>("Open", {"text"}).Override()
                                       .Method<&D::OnFirstButton>("OnFirstButton")
                                       .Method<&D::OnSecondButton>("OnSecondButton")
                                       .Method<&D::OnCloseControl>("OnCloseControl")
                                       .Method<&D::SetCloseVisible>("SetCloseVisible", {"visible"})
                                       .Method<&D::SetPicture>("SetPicture", {"image", "index"})
                                       .ParamType(0, "VororEngine.UI.Image")
                                       .Get();
    auto pictures = m.DefineEnum<DialogPicture>("", "Picture");
    pictures.NestedIn(dialog);
    for (const PictureName& p : kPictureNames) pictures.Value(p.name, p.value);
    // From here on Open can resolve picture names.
    s_Picture = pictures.Get();

    using M = MessagePopup;
    // Update is registered beside CheckBackKey because it is what polls the back key; CheckBackKey
    // alone has no other caller in this class.
    m.DefineClass<M>(kAppNamespace, "MessagePopup")
        .Parent<PopupBase>()
        .Field("titleText", &M::titleText, "VororEngine.UI.Text")
        .Field("messageText", &M::messageText, "VororEngine.UI.Text")
        .Field("button", &M::button)
        .Field("secondButton", &M::secondButton)
        .Field("data", &M::data)
        .Field("acknowledgeCallback", &M::acknowledgeCallback, textAction)
        .Method<&M::Constructor>(".ctor")
        .Method<&M::OnAcknowledge>("OnAcknowledge")
        .Method<&M::OnCloseControl>("OnCloseControl")
        .Method<&M::SetButtonVisible>("SetButtonVisible", {"visible"})
        .Method<&M::SetSecondButtonVisible>("SetSecondButtonVisible", {"visible"})
        .Method<&M::CheckBackKey>("CheckBackKey")
        .Method<&M::Update>("Update");

    using T = ToastPopup;
    m.DefineClass<T>(kAppNamespace, "ToastPopup")
        .Parent<PopupBase>()
        .Field("messageText", &T::messageText, "VororEngine.UI.Text")
        .Field("button", &T::button)
        .Field("onClose", &T::onClose, textAction)
        .Field("data", &T::data)
        .Method<&T::Constructor>(".ctor")
        .Method<&T::OnButton>("OnButton")
        .Method<&T::ShowStoredText>("ShowStoredText")
        .Method<&T::IsEmpty>("IsEmpty", {"text"});
    // UiPanel and UiScreen have only static methods and no state, so they need neither a parent
    // nor fields.
    m.DefineClass<UiPanel>(kAppNamespace, "UiPanel")
        .Method<&UiPanel::SetVisible>("SetVisible", {"popup", "visible"})
        .Method<&UiPanel::ShowStoredText>("ShowStoredText", {"popup"})
        .Method<&UiPanel::IsEmpty>("IsEmpty", {"text"});
    m.DefineClass<UiScreen>(kAppNamespace, "UiScreen")
        .Method<&UiScreen::InvokeDefaultCue>("InvokeDefaultCue", {"popup"})
        .Method<&UiScreen::Hide>("Hide", {"popup"})
        .Method<&UiScreen::HideNow>("HideNow", {"popup"});
}
} // namespace Kavrim
