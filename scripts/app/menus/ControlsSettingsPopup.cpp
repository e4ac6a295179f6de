/*
 * Runs the touch pad's settings: it creates the layout editor and its badges, feeds the choices on
 * the popup into them, and stores or drops the result. Prepare creates both objects and
 * FillChoices loads the dropdowns from the preferences; from then on a change shows on the editor
 * at once, but layout, style and button count are stored only by Save. Opacity has a page and a
 * save of its own. Leaving compares the present state with the stored one and asks only if they
 * differ. The ways out end in DestroyCreated, after which a null editor means the popup has been
 * left.
 */
#include <cstdio>
#include "scripts/app/menus/ControlsSettingsPopup.h"
#include "scripts/app/menus/ControlMappingPopup.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/FrameworkSupport.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/menus/ControlsLayout.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/menus/GameScreenDisplay.h"
#include "scripts/app/menus/LayoutControl.h"
#include "scripts/app/menus/MenuFocusManager.h"
#include "scripts/app/menus/TouchControlsOverlay.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineComponents.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/engine/EngineSprites.h"
#include "scripts/ui/graphics/UIGraphic.h"
#include "scripts/ui/widgets/Dropdown.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/Sliders.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::String;
using VororEngine::GameObject;

constexpr const char* kTextCallback = "System.Action`1[System.String]";
constexpr const char* kBackHandler = "PopupBase/BackClosedHandler";
// A text's place in these tables is the number the choice stands for: style and vibration use the
// index as the stored value, so reordering would change what a saved setting means. For the button
// count, 0 is three buttons and 1 is six.
const char* const kStyleKeys[2] = {"CONTROLS_STYLE_1", "CONTROLS_STYLE_2"};
const char* const kVibrationKeys[3] = {"VIBRATION_OFF", "VIBRATION_LIGHT", "VIBRATION_STRONG"};
const char* const kCountKeys[2] = {kThreeButtonsKey, kSixButtonsKey};
constexpr const char* kVibrationCaptionKey = "VIBRATION";
constexpr const char* kCaptionJoiner = ": ";
constexpr const char* kDialogTitleKey = "CONTROLS_CONFIRM_TITLE";
constexpr const char* kDialogMessageKey = "CONTROLS_CONFIRM";
constexpr const char* kDialogYesKey = "YES";
constexpr const char* kTitleScreenObject = "TitleScreen";
constexpr const char* kDialogNoKey = "NO";

String* Translated(const char* key) { return Localization::Get(ScriptRuntime::NewString(key)); }
ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
VororEngine::Object* FindOfType(const char* className) { return VororEngine::ObjectApi::FindObjectOfTypeGeneric(AppClassNamed(className)); }
// Missing or destroyed objects are passed over, so callers need not check optional references.
void SetShown(GameObject* go, bool shown)
{
    if (Alive(go)) EngineCall::GameObject_SetActive(go, shown);
}

void FillTexts(VororEngine::UI::Dropdown* choice, const char* const* keys, int count)
{
    ScriptRuntime::ListObject* texts = ScriptRuntime::NewList(StringClass());
    for (int i = 0; i < count; ++i)
    {
        String* t = Translated(keys[i]);
        ScriptRuntime::ListAdd(texts, &t);
    }
    // The old choices go first, so filling twice does not double them. The selection is left to
    // the caller.
    choice->ClearChoices();
    choice->AddTextChoices(texts);
}

// Puts the copy at z 100 with no rotation.
GameObject* InstantiateAtDepth(GameObject* prefab)
{
    return static_cast<GameObject*>(VororEngine::ObjectApi::Instantiate(prefab, VororEngine::Vector3{0, 0, 100}, VororEngine::Quaternion{0, 0, 0, 1}));
}
} // namespace

bool HasVibrationChoice(int32_t generation)
{
    for (int32_t g : kVibrationGenerations)
        if (g == generation) return true;
    return false;
}

void ControlsSettingsPopup::Constructor()
{
    PopupBase::Constructor();
    // Holds until Prepare reads the stored count.
    buttonCount = 3;
}

// ---- set-up --------------------------------------------------------------------------------

void ControlsSettingsPopup::Prepare()
{
    leftForController = false;
    const bool inHub = Alive(FindOfType("UIManager"));
    // Fully black when a UIManager is found, otherwise 80 percent, so what lies behind still shows
    // faintly.
    if (Alive(backdrop)) backdrop->set_tint(VororEngine::Color{0, 0, 0, inHub ? 1.0f : 0.8f});
    // Prepare is registered both as Awake and under its own name; the null checks keep a second
    // run from creating another editor or badge canvas.
    if (!editor)
    {
        GameObject* go = InstantiateAtDepth(editorPrefab);
        editor = static_cast<ControlsLayout*>(go->GetComponent(VororEngine::TypeOf(AppClassNamed("ControlsLayout"))));
        // SetStyle takes its sprites from here; without it a style change only logs a warning.
        editor->touchControls = static_cast<TouchControlsOverlay*>(FindOfType("TouchControlsOverlay"));
        // Hidden until RevealEditor runs after the delay set below.
        SetShown(editor->previewObject, false);
    }
    if (!badgeCanvas)
    {
        GameObject* go = InstantiateAtDepth(badgeCanvasPrefab);
        badgeCanvas = static_cast<LayoutBadgeCanvas*>(go->GetComponent(VororEngine::TypeOf(AppClassNamed("LayoutBadgeCanvas"))));
        auto* canvas = static_cast<VororEngine::Object*>(go->GetComponent(VororEngine::TypeOf(ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.dll"), "VororEngine", "Canvas"))));
        if (Alive(canvas)) EngineCall::Canvas_set_worldCamera(canvas, EngineCall::Camera_get_main());
    }
    // Found by name, so the text must match the name registered at the end.
    Invoke(ScriptRuntime::NewString("RevealEditor"), kRevealEditorSeconds);
    RestoreDim();
    // Pairs by index: control 0 gets badge 0, and so on to Start with badge 7, so the badge canvas
    // must carry one badge per control in the same order. Runs on every Prepare, after both
    // objects exist.
    for (int i = 0; i < kLayoutControls; ++i) editor->Control(i)->SetBadge(ScriptRuntime::ArrayAt<LayoutScaleBadge*>(badgeCanvas->badges, i));
    buttonCount = EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(kTouchButtonCountKey), 3);
    if (Alive(vibrationChoice) && Alive(vibrationParent))
    {
        VororEngine::Transform* t = vibrationChoice->get_transform();
        t->SetParent(vibrationParent);
        // Zeroed after the reparenting, so the choice sits at its new parent's origin.
        t->set_localPosition(VororEngine::Vector3{0, 0, 0});
    }
    if (Alive(buttonCountChoice)) SetShown(buttonCountChoice->get_gameObject(), false);
    // The stored count, not always three: saving unchanged must not turn a six-button pad into three.
    ApplyButtonCount(buttonCount);
    // Ties the popup's back handler to DiscardAfterBack by name; the last argument is the number
    // of parameters that method takes.
    backClosedHandler = BoundCallback(kBackHandler, this, "DiscardAfterBack", 1);
}

void ControlsSettingsPopup::FillChoices()
{
    SetShown(mainPanel, true);
    SetShown(opacityPanel, false);
    FillTexts(styleChoice, kStyleKeys, 2);
    styleChoice->set_chosenIndex(EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(kTouchStyleKey), 0));
    // The vibration choice appears only on the device generations listed in kVibrationGenerations;
    // elsewhere it is hidden and left unfilled.
    const bool vibration = HasVibrationChoice(EngineCall::iOS_Device_get_generation());
    SetShown(vibrationChoice->get_gameObject(), vibration);
    if (vibration)
    {
        FillTexts(vibrationChoice, kVibrationKeys, 3);
        vibrationChoice->set_chosenIndex(EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(kVibrationLevelKey), 0));
        RefreshVibrationCaption();
    }
    FillTexts(buttonCountChoice, kCountKeys, 2);
    buttonCountChoice->set_chosenIndex(EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(kTouchButtonCountKey), 3) != 3 ? 1 : 0);
    // Last on purpose: ApplyButtonCount plays its sound only once this is set, so filling the
    // choices stays silent.
    initialised = true;
}

// Writes the caption as name and value together: with choice 1 it is the translation of VIBRATION,
// then ": ", then that of VIBRATION_LIGHT. It has to run again after each change of the choice.
void ControlsSettingsPopup::RefreshVibrationCaption()
{
    ScriptRuntime::ListObject* options = vibrationChoice->get_options();
    const int32_t at = vibrationChoice->get_chosenIndex();
    std::string caption = Utf8(Translated(kVibrationCaptionKey));
    caption += kCaptionJoiner;
    // With no valid choice the caption ends after the joiner instead of reading outside the list.
    if (at >= 0 && at < ScriptRuntime::ListCount(options))
        caption += Utf8((*static_cast<VororEngine::UI::DropdownChoiceObject**>(ScriptRuntime::ListElementAddress(options, at)))->m_Text);
    if (Alive(vibrationChoice->m_CaptionLabel)) vibrationChoice->m_CaptionLabel->set_text(Text(caption));
}

// Shows a count on the editor and on the two marks. The marks are also state: AskBeforeLeaving
// reads the count back from them. Nothing is stored here; SaveLayout takes the count from the
// editor's padMode.
void ControlsSettingsPopup::ApplyButtonCount(int32_t count)
{
    if (editor) editor->SetPadMode(count == 6 ? 6 : 3);
    SetShown(sixButtonMark, count == 6);
    SetShown(threeButtonMark, count != 6);
    if (initialised) PlayInterfaceSound(kSoundButton);
}

void ControlsSettingsPopup::OnButtonCountChanged() { ApplyButtonCount(buttonCountChoice->get_chosenIndex() != 0 ? 6 : 3); }

void ControlsSettingsPopup::UpdateSaveButton()
{
    // The controls write overlapping as they move, so this is polled on every Tick and not driven
    // by an event.
    if (Alive(saveButton) && editor) saveButton->set_interactable(!editor->overlapping);
}

void ControlsSettingsPopup::Tick()
{
    UpdateSaveButton();
    FollowTheController();
}

// The touch pad's editor is what Controls opens with no controller: one
// plugged in while it is open brings the controller's mapping in its place,
// as Controls would now. A question over the editor is answered first; an
// editor already left (closing, its layout editor gone) has nothing to follow.
void ControlsSettingsPopup::FollowTheController()
{
    if (editor) Popups::FollowTheControlsChoice(this, nullptr, controllerMappingPrefab, leftForController, [this] { LeaveWithoutSaving(); });
}

void ControlsSettingsPopup::RevealEditor()
{
    // The call comes delayed, and the editor may have been destroyed in the meantime.
    if (!editor) return;
    editor->RefreshBadges();
    SetShown(editor->previewObject, true);
    // The reference AskBeforeLeaving compares with. It is taken only now, once the editor is on
    // show, and not in Prepare, where the editor has just been created.
    layoutShown = editor->Describe();
}

// Leave asks first only when there is something to lose.
void ControlsSettingsPopup::AskBeforeLeaving()
{
    auto stored = [](const char* key, int32_t fallback) { return EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(key), fallback); };
    // The pad's count as its marks show it.
    const int32_t count = Alive(sixButtonMark) && EngineCall::GameObject_get_activeSelf(sixButtonMark) ? 6 : 3;
    // Before RevealEditor has taken its text, the layout counts as changed. After that any
    // difference is enough: a control dragged from x 0.2000 to 0.2500 changes the text, and a
    // count or choice is held against its stored value. A missing dropdown counts as unchanged.
    // Opacity is not looked at, since its page stores it separately.
    const bool changed = !editor || !layoutShown || Utf8(editor->Describe()) != Utf8(layoutShown) || count != stored(kTouchButtonCountKey, 3) ||
                         (Alive(styleChoice) && styleChoice->get_chosenIndex() != stored(kTouchStyleKey, 0)) ||
                         (Alive(vibrationChoice) && vibrationChoice->get_chosenIndex() != stored(kVibrationLevelKey, 0));
    if (changed)
        ShowConfirmDialog("AnswerLeaveYes", "AnswerLeaveNo");
    else
        LeaveWithoutSaving();
}

// Also registered as OnDisable, which can come after DestroyCreated has cleared the editor; hence
// the check.
void ControlsSettingsPopup::HideEditorObject()
{
    if (editor) SetShown(editor->previewObject, false);
}

// ---- the hub's overrides -----------------------------------------------------------------------

void ControlsSettingsPopup::SetButtonsEnabled(bool enabled)
{
    // Asks for inactive children too, so the buttons of whichever page is hidden are switched
    // along with the visible ones. Dropdowns and the slider are not Buttons and stay as they are.
    ScriptRuntime::Array* buttons = get_gameObject()->GetComponentsInChildren(VororEngine::TypeOf(UiClass("Button")), true);
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(buttons); ++i)
        ScriptRuntime::ArrayAt<VororEngine::Behaviour*>(buttons, i)->set_enabled(enabled);
}

void ControlsSettingsPopup::Activate()
{
    UIManager::Activate();
    // Undoes what Deactivate did; the two must stay a pair, or the buttons remain dead when the
    // popup comes back.
    SetButtonsEnabled(true);
}

void ControlsSettingsPopup::Deactivate()
{
    UIManager::Deactivate();
    SetButtonsEnabled(false);
}

// ---- saving, confirming, leaving ----------------------------------------------------------------

void ControlsSettingsPopup::SetDim(bool shown, bool titleMenuToo)
{
    SetShown(static_cast<GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString(kDimObjectName))), shown);
    // Bringing the dim back also brings the title's menu back, unless the caller declines. Hiding
    // the dim leaves the menu alone.
    if (shown && titleMenuToo) ShowTitleMenu(true);
}

// Over the game the dim goes, so that the game shows under the controls.
// Over the title it stays: it keeps the title's buttons from taking the
// clicks meant for the editor; and the title's menu goes while the controls
// are edited, or it would show between them as if it were part of the layout.
void ControlsSettingsPopup::RestoreDim()
{
    if (Alive(FindOfType("StatusPopupManager")))
        SetDim(false);
    else
        ShowTitleMenu(false);
}

void ControlsSettingsPopup::ShowTitleMenu(bool shown)
{
    auto* go = static_cast<GameObject*>(EngineCall::GameObject_Find(ScriptRuntime::NewString(kTitleScreenObject)));
    ScriptRuntime::Class* klass = AppClassNamed("TitleScreen");
    // Every step may come up empty, as when no title screen is loaded; title is then null and the
    // call does nothing.
    auto* title = Alive(go) && klass ? static_cast<TitleScreen*>(ScriptRuntime::As(go->GetComponent(VororEngine::TypeOf(klass)), klass)) : nullptr;
    if (Alive(title) && Alive(title->menuPanel)) SetShown(title->menuPanel->get_gameObject(), shown);
}

// Clears the pointers along with the objects: the other methods take a null editor as already
// left, and a second call finds nothing to destroy.
void ControlsSettingsPopup::DestroyCreated()
{
    if (editor) VororEngine::Object::Destroy(editor->get_gameObject(), 0);
    if (badgeCanvas) VororEngine::Object::Destroy(badgeCanvas->get_gameObject(), 0);
    editor = nullptr;
    badgeCanvas = nullptr;
}

void ControlsSettingsPopup::Save()
{
    // Needs the living editor, so it comes before DestroyCreated.
    editor->SaveLayout();
    // The dropdown's index is the mode; with no dropdown, mode 0 is set.
    HapticsSetting::SetMode(Alive(vibrationChoice) ? vibrationChoice->get_chosenIndex() : 0);
    PopupBase::Cancel(ScriptRuntime::NewString(""));
    DestroyCreated();
    SetDim(true);
}

// Visibility and dragging go on together. Needs an editor, so it must not be called after
// DestroyCreated.
void ControlsSettingsPopup::ControlsLive(bool on)
{
    editor->SetVisible(on);
    editor->SetEditable(on);
}

// The question stands over the editor as it is: its controls and badges stay
// in view (still while it is asked), and what lies under the editor, the
// title's menu among it, stays out of sight.
void ControlsSettingsPopup::ShowConfirmDialog(const char* yes, const char* no)
{
    // Noted before the dialog opens and takes the selection; ReturnToTheAsker gives the focus back
    // to it.
    asker = Alive(AppEventSystem::s_Current) ? AppEventSystem::s_Current->m_Selection : nullptr;
    // Only dragging stops. ControlsLive(false) would hide the controls as well.
    editor->SetEditable(false);
    if (!Alive(root)) ScriptRuntime::ThrowNullReference();
    // Staying with the changes first (and selected), as in every two-choice question.
    root->ShowDialog(ScriptRuntime::NewString(kKeepVisibleMarker), Translated(kDialogTitleKey), Translated(kDialogMessageKey),
        Translated(kDialogNoKey), Translated(kDialogYesKey), BoundCallback(kTextCallback, this, no, 1), BoundCallback(kTextCallback, this, yes, 1),
        false, false, nullptr);
    // The dim returns without the title's menu, which would otherwise show around the editor
    // behind the question.
    SetDim(true, false);
}

// Resets the layout and the vibration mode only; style, button count and opacity are not touched.
// The places still need Save to be stored.
void ControlsSettingsPopup::ResetToDefaults()
{
    SetDim(true);
    ControlsLive(true);
    editor->ResetLayout();
    HapticsSetting::SetMode(0);
}

// Back from a question the editor stays: the focus goes back to the control
// that asked, not to the first one, whose press would undo what was kept.
void ControlsSettingsPopup::ReturnToTheAsker()
{
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance(); Alive(focus)) focus->ReturnFocus(get_gameObject(), asker);
    // Cleared once used, so a later return cannot send the focus to an old control.
    asker = nullptr;
}

void ControlsSettingsPopup::Resume()
{
    // The question switched the dim on and dragging off; both are put back before the focus
    // returns.
    RestoreDim();
    ControlsLive(true);
    ReturnToTheAsker();
}

void ControlsSettingsPopup::ResumeAfterDialog()
{
    ControlsLive(true);
    RestoreDim();
    ReturnToTheAsker();
}

// Writes no preference, so the layout stored before stays in force. An opacity already saved from
// its own page is kept.
void ControlsSettingsPopup::LeaveWithoutSaving()
{
    SetDim(true);
    PopupBase::Cancel(ScriptRuntime::NewString(""));
    DestroyCreated();
}

// Clears up without the Cancel call that LeaveWithoutSaving makes, so it does not itself close the
// popup. The preview is hidden before the objects are destroyed.
void ControlsSettingsPopup::DiscardEditor()
{
    SetDim(true);
    HideEditorObject();
    DestroyCreated();
}

void ControlsSettingsPopup::Mirror()
{
    editor->MirrorAll();
    PlayInterfaceSound(kSoundButton);
}

// Shows the style at once and sets the editor's skinIndex, which Save later stores.
void ControlsSettingsPopup::OnStyleChanged() { editor->SetStyle(styleChoice->get_chosenIndex()); }

void ControlsSettingsPopup::OnVibrationChanged()
{
    RefreshVibrationCaption();
    // The transient setter is for trying a mode out; Save passes the final choice to SetMode.
    HapticsSetting::SetModeTransient(vibrationChoice->get_chosenIndex());
}

// ---- the opacity page ----------------------------------------------------------------------

void ControlsSettingsPopup::ShowOpacityPage()
{
    // Over the game the backdrop goes, so the opacity can be judged against the game itself.
    // ShowMainPage puts it back.
    if (Alive(FindOfType("StatusPopupManager")) && Alive(backdrop)) SetShown(backdrop->get_gameObject(), false);
    SetShown(mainPanel, false);
    SetShown(opacityPanel, true);
    // Stored as 0 to 1, shown as percent: 0.65 puts the slider at 65.
    opacitySlider->set_current(EngineCall::PlayerPrefs_GetFloat(ScriptRuntime::NewString(kTouchOpacityKey), 1.0f) * 100);
    PlayInterfaceSound(kSoundOpened);
    // Comes after the panels have been swapped, so the focus manager finds the opacity page active
    // and not the main one.
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance()) focus->SetActivePanel(get_gameObject());
}

// A preview only: 40 percent becomes alpha 0.4 on the editor's controls, and SaveOpacity is what
// stores it.
void ControlsSettingsPopup::ApplyOpacity(float percent) { editor->SetOpacity(percent / 100); }

void ControlsSettingsPopup::OnOpacityChanged() { ApplyOpacity(opacitySlider->get_current()); }

void ControlsSettingsPopup::SaveOpacity()
{
    // Written at once, independently of Save, so leaving the popup without saving does not take it
    // back.
    VororEngine::PlayerPrefs::SetFloat(ScriptRuntime::NewString(kTouchOpacityKey), opacitySlider->get_current() / 100);
    ShowMainPage();
    PlayInterfaceSound(kSoundButton);
}

void ControlsSettingsPopup::ShowMainPage()
{
    if (Alive(backdrop)) SetShown(backdrop->get_gameObject(), true);
    SetShown(mainPanel, true);
    SetShown(opacityPanel, false);
    // Only these two captions are refreshed; the vibration caption is composed by
    // RefreshVibrationCaption.
    buttonCountChoice->RefreshCaption();
    styleChoice->RefreshCaption();
    if (MenuFocusManager* focus = MenuFocusManager::get_Instance()) focus->SetActivePanel(get_gameObject());
}

void ControlsSettingsPopup::ResetOpacity()
{
    ControlsLive(true);
    opacitySlider->set_current(100);
    // Applied directly as well, so the controls become opaque even if the slider already stood at
    // 100 and reports no change. The preference stays as it was until SaveOpacity.
    ApplyOpacity(100);
    RestoreDim();
}

void DefineControlsSettingsPopup(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineClass<LayoutBadgeCanvas>(kAppNamespace, "LayoutBadgeCanvas")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("badges", &LayoutBadgeCanvas::badges, "LayoutScaleBadge[]");
    using P = ControlsSettingsPopup;
    // For fields that live only while the popup runs: they are private and not serialized, unlike
    // the prefab and widget references.
    constexpr uint32_t kState = ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    // Awake, Start, Update and OnDisable are second names for Prepare, FillChoices, Tick and
    // HideEditorObject. Invoke and BoundCallback look methods up by these texts, so renaming
    // RevealEditor, DiscardAfterBack or an Answer method here means changing the text where it is
    // used; the compiler will not notice a mismatch.
    m.DefineClass<P>(kAppNamespace, "ControlsSettingsPopup")
        .Parent<PopupBase>()
        .Field("buttonCount", &P::buttonCount, ScriptRuntime::kFieldPrivate)
        .Field("editorPrefab", &P::editorPrefab)
        .Field("badgeCanvasPrefab", &P::badgeCanvasPrefab)
        .Field("backdrop", &P::backdrop, "VororEngine.UI.Graphic")
        .Field("styleChoice", &P::styleChoice, "VororEngine.UI.Dropdown")
        .Field("vibrationChoice", &P::vibrationChoice, "VororEngine.UI.Dropdown")
        .Field("buttonCountChoice", &P::buttonCountChoice, "VororEngine.UI.Dropdown")
        .Field("saveButton", &P::saveButton, "VororEngine.UI.Selectable")
        .Field("mainPanel", &P::mainPanel)
        .Field("opacityPanel", &P::opacityPanel)
        .Field("opacitySlider", &P::opacitySlider, "VororEngine.UI.Slider")
        .Field("sixButtonMark", &P::sixButtonMark)
        .Field("threeButtonMark", &P::threeButtonMark)
        .Field("vibrationParent", &P::vibrationParent)
        .Field("editor", &P::editor, "ControlsLayout", kState)
        .Field("badgeCanvas", &P::badgeCanvas, "LayoutBadgeCanvas", kState)
        .Field("initialised", &P::initialised, kState)
        .Field("layoutShown", &P::layoutShown, kState)
        .Field("asker", &P::asker, kState)
        .Field("controllerMappingPrefab", &P::controllerMappingPrefab)
        .Field("leftForController", &P::leftForController, kState)

        .Method<&P::Constructor>(".ctor")
        .Method<&P::Prepare>("Awake")
        .Method<&P::Prepare>("Prepare")
        .Method<&P::FillChoices>("Start")
        .Method<&P::FillChoices>("FillChoices")
        .Method<&P::Tick>("Update")
        .Method<&P::UpdateSaveButton>("UpdateSaveButton")
        .Method<&P::RevealEditor>("RevealEditor")
        .Method<&P::HideEditorObject>("OnDisable")
        .Method<&P::HideEditorObject>("HideEditorObject")
        .Method<&P::Activate>("Activate").Override()
        .Method<&P::Deactivate>("Deactivate").Override()
        .Method<&P::Save>("Save")
        .Method<&P::ShowConfirmDialogA>("ShowConfirmDialogA")
        .Method<&P::ShowConfirmDialogB>("ShowConfirmDialogB")
        .Method<&P::ResetToDefaults>("ResetToDefaults")
        .Method<&P::Resume>("Resume")
        .Method<&P::ResumeAfterDialog>("ResumeAfterDialog")
        .Method<&P::LeaveWithoutSaving>("LeaveWithoutSaving")
        .Method<&P::DiscardEditor>("DiscardEditor")
        .Method<&P::DiscardAfterBack>("DiscardAfterBack", {"popup"})
        .Method<&P::Mirror>("Mirror")
        .Method<&P::OnStyleChanged>("OnStyleChanged")
        .Method<&P::OnVibrationChanged>("OnVibrationChanged")
        .Method<&P::OnButtonCountChanged>("OnButtonCountChanged")
        .Method<&P::ShowOpacityPage>("ShowOpacityPage")
        .Method<&P::ShowMainPage>("ShowMainPage")
        .Method<&P::OnOpacityChanged>("OnOpacityChanged")
        .Method<&P::SaveOpacity>("SaveOpacity")
        .Method<&P::ResetOpacity>("ResetOpacity")
        .Method<&P::ApplyButtonCount>("ApplyButtonCount", {"count"})
        .Method<&P::AnswerResetYes>("AnswerResetYes", {"data"})
        .Method<&P::AnswerResetNo>("AnswerResetNo", {"data"})
        .Method<&P::AnswerLeaveYes>("AnswerLeaveYes", {"data"})
        .Method<&P::AnswerLeaveNo>("AnswerLeaveNo", {"data"});
}
} // namespace Kavrim
