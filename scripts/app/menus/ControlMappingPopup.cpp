/*
 * Lets the player rebind pad actions in a popup that shows the bindings as rows of one or two
 * columns. A clicked cell becomes the target, a prompt opens and PadInput listens; the chosen
 * control comes back through ReceiveBinding, which stores it or swaps it with the action that
 * already holds it. Edits go straight into the shared KeyTable store: OnConfirm saves them,
 * OnCancel loads the table again to drop them. The setUp flag in KeyTable tells Reopen whether the
 * labels need a refresh, and suspending or closing clears it.
 */
#include "scripts/app/menus/ControlMappingPopup.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/AppModule.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/app/framework/Localization.h"
#include "scripts/app/framework/PopupHost.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/input/PadInput.h"
#include "scripts/app/menus/TouchControlsOverlay.h"
#include "scripts/app/platform/VelmoraDebug.h"
#include "scripts/app/services/KeyTable.h"
#include "scripts/app/services/ServiceText.h"
#include "scripts/engine/EngineInput.h"
#include "scripts/ui/widgets/Selectable.h"
#include "scripts/ui/widgets/UIWidgets.h"
#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace Kavrim
{
namespace
{
using ScriptRuntime::Array;
using ScriptRuntime::String;
using VororEngine::Color;

constexpr const char* kTextCallback = "System.Action`1[System.String]";

// The preference counts as six only when it is exactly 6; a missing one reads as 3, and other
// values count as three buttons too.
bool SixButtonsChosen() { return EngineCall::PlayerPrefs_GetInt(ScriptRuntime::NewString(kTouchButtonCountKey), 3) == 6; }
constexpr const char* kPromptOptions = "mapping";
constexpr const char* kPromptOpen = "[";
constexpr const char* kPromptClose = "]";
// RefreshRow's three states of a cell: bound, nothing bound in the whole row, and empty while the
// other column is bound.
constexpr Color kBound{1, 0.922f, 0.016f, 1};
constexpr Color kNoneBound{1, 0, 0, 1};
constexpr Color kOtherBound{0.5f, 0.5f, 0.5f, 1};

String* Translated(const char* key) { return Localization::Get(ScriptRuntime::NewString(key)); }
void Debug(const std::string& line) { VelmoraDebug::Log(Text(line)); }

// The store's pair of an action key; null when the store has no entry.
Array* PairOf(String* key)
{
    // The result is the store's own array, not a copy. Writing to it, as ReceiveBinding and
    // SwapBindings do, changes the live binding at once, which is why cancelling has to load the
    // table again.
    if (!KeyTable::bindings || !key) return nullptr;
    auto** at = static_cast<Array**>(ScriptRuntime::DictionaryFind(KeyTable::bindings, &key));
    return at ? *at : nullptr;
}
// Null stands for a missing pair as well as a pair too short for the column, and Unbound treats it
// like the marker. Callers can therefore pass on a pair without testing it first.
String* Cell(Array* pair, int32_t column)
{
    return pair && column < ScriptRuntime::GetArrayLength(pair) ? ScriptRuntime::ArrayAt<String*>(pair, column) : nullptr;
}
bool Unbound(String* binding) { return !binding || Utf8(binding) == kUnboundMarker; }

// A bindable pad action: marked and not one of the excluded keys.
bool IsPadAction(const std::string& key)
{
    // The marker may stand anywhere in the key, while an excluded key must match as a whole.
    if (key.find(kPadActionMarker) == std::string::npos) return false;
    for (const char* excluded : kMappingExcludedKeys)
        if (key == excluded) return false;
    return true;
}

// Walks the dictionary's used slots: -1 asks for the first and a negative answer ends the walk.
// The callback may change the cells of a pair but must not add or remove keys during the walk.
// Without a store it is not called at all. The pair it gets can be read through Cell, which copes
// with null.
template <class F> void ForEachPadAction(F&& f)
{
    ScriptRuntime::DictionaryObject* store = KeyTable::bindings;
    if (!store) return;
    for (int32_t slot = ScriptRuntime::HashedNextSlot(store, -1); slot >= 0; slot = ScriptRuntime::HashedNextSlot(store, slot))
    {
        auto* key = static_cast<String*>(ScriptRuntime::ArrayGetRef(store->keys, slot));
        if (key && IsPadAction(Utf8(key))) f(key, static_cast<Array*>(ScriptRuntime::ArrayGetRef(store->values, slot)));
    }
}

// What a person calls a binding: the store keeps the action set's names
// (ButtonA), the control types' (Action3) and, for a type the key table
// names nothing, its number ("Key 300"): the same control for the keys and
// for a controller. The first column says the key that plays it, the
// second the controller's button; a name not known here shows as it is.
struct PersonName
{
    const char* binding;
    const char* key;        // a letter, or a text key of its own
    const char* controller; // a letter, or a text key of its own
};
constexpr const char* kLeftShoulderKey = TextKey("MAPPING_LEFT_SHOULDER");
constexpr const char* kRightShoulderKey = TextKey("MAPPING_RIGHT_SHOULDER");
constexpr const char* kLeftTriggerKey = TextKey("MAPPING_LEFT_TRIGGER");
constexpr const char* kRightTriggerKey = TextKey("MAPPING_RIGHT_TRIGGER");
constexpr const char* kReturnKeyKey = TextKey("MAPPING_KEY_RETURN");
// Several binding names lead to the same control, so "ButtonB" and "Action1" both show S in the
// key column and A in the controller column. A null key means that no key is known; ShownName then
// shows the controller's name in both columns.
constexpr PersonName kPersonNames[] = {
    {"ButtonA", "A", "X"}, {"Action3", "A", "X"},
    {"ButtonB", "S", "A"}, {"Action1", "S", "A"},
    {"ButtonC", "D", "B"}, {"Action2", "D", "B"},
    {"Action4", nullptr, "Y"},
    {"ButtonX", "Q", kLeftShoulderKey}, {"LeftBumper", "Q", kLeftShoulderKey}, {"Key 17", "Q", kLeftShoulderKey},
    {"ButtonY", "W", kRightShoulderKey}, {"RightBumper", "W", kRightShoulderKey}, {"Key 18", "W", kRightShoulderKey},
    {"ButtonZ", "E", kLeftTriggerKey}, {"LeftTrigger", "E", kLeftTriggerKey}, {"Key 15", "E", kLeftTriggerKey},
    {"Start", kReturnKeyKey, "MAPPING_PadStart"}, {"Command", kReturnKeyKey, "MAPPING_PadStart"},
    {"Key 300", kReturnKeyKey, "MAPPING_PadStart"},
    {"Menu", "M", kRightTriggerKey}, {"RightTrigger", "M", kRightTriggerKey}, {"Key 16", "M", kRightTriggerKey},
};
constexpr const char* kKeyFormatKey = "MAPPING_KEY";
constexpr const char* kButtonFormatKey = "MAPPING_BUTTON";
constexpr const char* kUnboundKey = "MAPPING_NONE";

// A letter goes into its device's format ("A key", "X button"); a longer name is a text of its own.
std::string Said(const char* name, const char* formatKey)
{
    // One character means a letter, anything longer a text key, so the name must not be empty.
    // With a format of "{0} button", X becomes "X button"; a translation without the placeholder
    // is shown unchanged.
    if (name[1] != '\0') return Utf8(Translated(name));
    std::string text = Utf8(Translated(formatKey));
    if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, name);
    return text;
}

String* ShownName(String* binding, int32_t column)
{
    if (Unbound(binding)) return Translated(kUnboundKey);
    const std::string name = Utf8(binding);
    for (const PersonName& n : kPersonNames)
        if (name == n.binding)
        {
            // The comparison below is of pointers: it tells which column of the table the name
            // came from and so which format fits. It needs the two names of a row to differ, as
            // they do now; equal literals could share one address, and a controller letter would
            // then get the key format.
            const char* said = column == 0 && n.key ? n.key : n.controller;
            return Text(Said(said, said == n.key ? kKeyFormatKey : kButtonFormatKey));
        }
    // For example a control that has no row in the table shows its stored name untranslated.
    return binding;
}

ScriptRuntime::Class* UiClass(const char* name) { return ScriptRuntime::FindClass(ScriptRuntime::FindLoadedImage("VororEngine.UI.dll"), "VororEngine.UI", name); }
} // namespace

// ---- opening and suspending ----------------------------------------------------------------

void ControlMappingPopup::Open(String* options)
{
    // Reset before anything else, because the same popup may have been closed earlier with the
    // flag set.
    leaving = false;
    UIManager::Open(options);
    Reopen();
}

// Coming back to the front takes the same path as opening; the labels are read again because
// Deactivate cleared setUp.
void ControlMappingPopup::Activate()
{
    UIManager::Activate();
    Reopen();
}

void ControlMappingPopup::Deactivate()
{
    UIManager::Deactivate();
    Suspend();
}

// The controller's mapping is what Controls opens with a controller: the
// last one pulled out while it is open brings the touch pad's editor in its
// place, as Controls would now; the edits go as by Cancel.
void ControlMappingPopup::FollowTheController()
{
    Popups::FollowTheControlsChoice(this, touchEditorPrefab, nullptr, leaving, [this] { OnCancel(); });
}

// The choice the touch pad's settings make: the game's pad follows it from its next layout.
void ControlMappingPopup::OnPadButtonsClicked()
{
    // Switches between 3 and 6 and saves at once: this choice is not part of the edits that
    // OnConfirm keeps and OnCancel drops. The label is refreshed after the write because
    // ShowPadButtons reads the preference again.
    VororEngine::PlayerPrefs::SetInt(ScriptRuntime::NewString(kTouchButtonCountKey), SixButtonsChosen() ? 3 : 6);
    EngineCall::PlayerPrefs_Save();
    ShowPadButtons();
    PlayInterfaceSound(kSoundButton);
}

void ControlMappingPopup::ShowPadButtons()
{
    if (Alive(padButtonsLabel)) padButtonsLabel->set_text(Localization::Get(ScriptRuntime::InternString(SixButtonsChosen() ? kSixButtonsKey : kThreeButtonsKey)));
}

// Shared by Open and Activate, so it has to bear being run repeatedly. The result callback is
// bound anew and the unused rows are hidden again each time.
void ControlMappingPopup::Reopen()
{
    SetButtonsInteractable(true);
    ShowPadButtons();
    const int32_t objects = secondaryObjects ? ScriptRuntime::GetArrayLength(secondaryObjects) : 0;
    // The parts of the second column are shown or hidden as a group by twoColumns; destroyed or
    // unset entries are skipped.
    for (int32_t i = 0; i < objects; ++i)
        if (auto* go = ScriptRuntime::ArrayAt<VororEngine::GameObject*>(secondaryObjects, i); Alive(go)) EngineCall::GameObject_SetActive(go, twoColumns);
    closeWithChain = false;
    // Refreshes the labels once after a suspend or close; while the flag stays true another Reopen
    // leaves them alone.
    if (!KeyTable::setUp)
    {
        RefreshRows();
        KeyTable::setUp = true;
    }
    resultCallback = BoundCallback(kTextCallback, this, "OnResult", 1);
    const int32_t n = rows ? ScriptRuntime::GetArrayLength(rows) : 0;
    for (int32_t i : kMappingHiddenRows)
    {
        // The hidden rows are fixed indices, so a popup with fewer rows raises an error here
        // instead of reading past the array.
        if (i >= n) ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "the mapping popup needs seven rows");
        EngineCall::GameObject_SetActive(ScriptRuntime::ArrayAt<ControlMappingRow*>(rows, i)->get_gameObject(), false);
    }
}

// Clearing setUp is what makes the next Reopen read the bindings again.
void ControlMappingPopup::Suspend()
{
    KeyTable::setUp = false;
    SetButtonsInteractable(false);
}

// A copy made later would otherwise take the labels as current and show its prefab's.
void ControlMappingPopup::OnClose(String* result)
{
    // Set before the base class closes the popup, so FollowTheController already sees that it is
    // on its way out.
    leaving = true;
    Suspend();
    PopupBase::OnClose(result);
}

void ControlMappingPopup::SetButtonsInteractable(bool on)
{
    // Looked up at every call rather than kept, so controls added since the last call are covered.
    Array* found = get_gameObject()->GetComponentsInChildren(VororEngine::TypeOf(UiClass("Selectable")), true);
    for (int32_t i = 0; i < ScriptRuntime::GetArrayLength(found); ++i)
        ScriptRuntime::ArrayAt<VororEngine::UI::Selectable*>(found, i)->set_interactable(on);
}

// ---- rows ----------------------------------------------------------------------------------

void ControlMappingPopup::RefreshRows()
{
    const int32_t n = rows ? ScriptRuntime::GetArrayLength(rows) : 0;
    for (int32_t i = 0; i < n; ++i) RefreshRow(i);
}

void ControlMappingPopup::RefreshRow(int32_t index)
{
    auto* row = ScriptRuntime::ArrayAt<ControlMappingRow*>(rows, index);
    Array* pair = PairOf(row->actionKey);
    // A row whose action is missing from the store is a setup error and is raised, not shown as
    // unbound.
    if (!pair) ScriptRuntime::ThrowSystemException("KeyNotFoundException", Utf8(row->actionKey).c_str());
    String* primary = Cell(pair, 0);
    String* secondary = Cell(pair, 1);
    row->primaryLabel->set_text(ShownName(primary, 0));
    row->secondaryLabel->set_text(ShownName(secondary, 1));
    const bool p = !Unbound(primary), s = !Unbound(secondary);
    // With "ButtonA" in the first column and nothing in the second, the first label gets kBound
    // and the second kOtherBound. With nothing in either, both get kNoneBound, which marks the
    // actions that make OnConfirm refuse.
    row->primaryLabel->set_tint(p ? kBound : (s ? kOtherBound : kNoneBound));
    row->secondaryLabel->set_tint(s ? kBound : (p ? kOtherBound : kNoneBound));
}

// One bound cell is enough for an action. Both columns count even when twoColumns is off, so a
// binding in the hidden column can complete an action whose visible cell is empty.
bool ControlMappingPopup::IsComplete()
{
    bool complete = true;
    ForEachPadAction([&](String*, Array* pair) { complete = complete && !(Unbound(Cell(pair, 0)) && Unbound(Cell(pair, 1))); });
    return complete;
}

// ---- rebinding -----------------------------------------------------------------------------

void ControlMappingPopup::OnCellClicked(String* cellId)
{
    const std::string id = Utf8(cellId);
    const size_t hyphen = id.find('-');
    if (hyphen == std::string::npos) ScriptRuntime::ThrowSystemException("IndexOutOfRangeException", "cell id without a column");
    const std::string action = id.substr(0, hyphen);
    // Takes the text up to a second hyphen, if there is one. Without it, find gives npos and the
    // length is far too large, which substr cuts down to the end of the string.
    const std::string columnText = id.substr(hyphen + 1, id.find('-', hyphen + 1) - hyphen - 1);
    const int32_t column = ParseInt32OrRaise(columnText);
    targetAction = Text(action);
    targetColumn = column;
    StartListening();

    const size_t underscore = action.find('_');
    const std::string shortName = underscore == std::string::npos ? action : action.substr(underscore + 1);
    // The label leaves out everything up to the first underscore: "X_Jump" is looked up as
    // kMappingLabelPrefix followed by "Jump". One action has a label key of its own instead.
    std::string labelKey(kMappingSpecialLabelKey);
    if (shortName != kMappingSpecialAction) labelKey = kMappingLabelPrefix, labelKey += shortName;
    PopupHost* host = root;
    if (!Alive(host)) ScriptRuntime::ThrowNullReference();
    prompt = static_cast<ControlMappingPrompt*>(host->GetFactory()->CreateFrom(promptPrefab, ScriptRuntime::NewString(kPromptOptions)));
    if (!Alive(prompt)) return;
    // The prompt needs this link to deliver the chosen control: without it Choose would only close
    // itself.
    prompt->mapping = this;
    std::string text = Utf8(Translated(kMappingPromptKey));
    std::string argument(kPromptOpen);
    argument += Utf8(Translated(labelKey.c_str()));
    argument += kPromptClose;
    if (const size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, argument);
    if (Alive(prompt->message)) prompt->message->set_text(Text(text));
    // Tells the popup when the prompt goes away without a choice, so that it stops listening.
    prompt->resultCallback = BoundCallback(kTextCallback, this, "OnPromptClosed", 1);
    prompt->closeWithChain = true;
    // StartListening switched capture on; it goes off once the prompt is ready, while listening
    // stays on.
    if (PadInput* input = PadInput::s_Instance) input->capture = false;
}

// Needs a live PadInput and raises an error without one, whereas StopListening quietly does
// nothing in that case. The input is enabled here and disabled there, so the two belong together.
void ControlMappingPopup::StartListening()
{
    PadInput* input = PadInput::s_Instance;
    if (!input) ScriptRuntime::ThrowNullReference();
    input->set_enabled(true);
    input->capture = true;
    input->listening = true;
    input->remapScreen = this;
}

void ControlMappingPopup::StopListening()
{
    if (PadInput* input = PadInput::s_Instance)
    {
        input->set_enabled(false);
        input->listening = false;
    }
}

void ControlMappingPopup::ReceiveBinding(String* name)
{
    newBinding = name;
    conflictAction = ScriptRuntime::NewString("");
    // Here -1 means that nobody holds the control. ClearTarget leaves 0, a valid column, so this
    // has to be set again before the search.
    conflictColumn = -1;
    const std::string wanted = Utf8(name);
    // The second column is searched only while it is in use, so a control held there does not
    // count as a conflict in the one-column layout.
    for (int32_t c = 0; c <= (twoColumns ? 1 : 0); ++c)
        ForEachPadAction([&](String* key, Array* pair) {
            if (String* held = Cell(pair, c); held && Utf8(held) == wanted)
            {
                // The last holder wins; the target action itself counts.
                conflictAction = key;
                conflictColumn = c;
                Debug("mapping: " + wanted + " is held by " + Utf8(key) + " for " + Utf8(targetAction));
            }
        });
    // The prompt goes first in both cases; targetAction has to survive this, since the lines below
    // still need it.
    ClosePrompt();
    if (conflictColumn >= 0)
    {
        SwapBindings();
        return;
    }
    Array* pair = PairOf(targetAction);
    if (!pair) ScriptRuntime::ThrowSystemException("KeyNotFoundException", Utf8(targetAction).c_str());
    ScriptRuntime::ArraySetRef(pair, targetColumn, newBinding);
    RefreshRows();
    ClearTarget();
    StopListening();
}

// The two cells exchange their contents. If Jump has A and Fire has B, choosing B for Jump leaves
// Jump with B and Fire with A. If Jump's cell was empty, Fire's becomes empty, and OnConfirm
// refuses if Fire has no other binding.
void ControlMappingPopup::SwapBindings()
{
    if (Alive(companion)) Popups::Close(companion, ScriptRuntime::NewString(kCloseAllMarker));
    Array* target = PairOf(targetAction);
    Array* conflict = PairOf(conflictAction);
    if (!target || !conflict) ScriptRuntime::ThrowSystemException("KeyNotFoundException", Utf8(targetAction).c_str());
    // Read before the first write, which overwrites it. When target and conflict are the same
    // cell, both writes put back the same control; when they are two columns of one action, its
    // columns change places.
    String* old = Cell(target, targetColumn);
    ScriptRuntime::ArraySetRef(target, targetColumn, newBinding);
    ScriptRuntime::ArraySetRef(conflict, conflictColumn, old);
    RefreshRows();
    ClearTarget();
    StopListening();
}

// Run when a rebinding has ended, by a new binding, a swap or a prompt closed without a choice.
void ControlMappingPopup::ClearTarget()
{
    targetAction = ScriptRuntime::NewString("");
    conflictAction = ScriptRuntime::NewString("");
    targetColumn = conflictColumn = 0;
}

void ControlMappingPopup::ClosePrompt()
{
    // The field is emptied before the close, so that OnPromptClosed, when the close reports back
    // to it, finds no prompt and returns. Otherwise it would clear the target while ReceiveBinding
    // is still working on it.
    ControlMappingPrompt* open = prompt;
    prompt = nullptr;
    if (Alive(open)) Popups::Close(open, ScriptRuntime::NewString(""));
}

void ControlMappingPopup::OnPromptClosed(String*)
{
    // Closed without a control (back): the popup waits for another cell.
    if (!prompt) return;
    prompt = nullptr;
    ClearTarget();
    StopListening();
}

void ControlMappingPrompt::Choose(String* name)
{
    // Must be worked out before ReceiveBinding, which empties mapping->prompt; afterwards the test
    // would always fail and the prompt would be closed a second time.
    const bool handedOver = mapping && mapping->prompt == this;
    if (mapping) mapping->ReceiveBinding(name);
    // The mapping closes its own prompt when it received the control.
    if (!handedOver) Popups::Close(this, ScriptRuntime::NewString(""));
}

// ---- confirm, reset, cancel, help ----------------------------------------------------------

void ControlMappingPopup::OnConfirm()
{
    // While an action has no control in either column, the popup stays open and nothing is saved.
    if (!IsComplete())
    {
        if (!Alive(root)) ScriptRuntime::ThrowNullReference();
        root->ShowMessage(ScriptRuntime::NewString(""), Translated(kMappingIncompleteTitleKey), Translated(kMappingIncompleteKey), nullptr);
        return;
    }
    // The store already holds the edits, so what is left is to resolve the action codes from it
    // and to save it.
    PadInput::ResolveActionCodes();
    KeyTable::Save();
    Popups::Close(this, ScriptRuntime::NewString(""));
}

void ControlMappingPopup::OnResetClicked()
{
    if (!Alive(root)) ScriptRuntime::ThrowNullReference();
    // Keeping the mapping first (and selected), as in every two-choice question.
    root->ShowDialog(ScriptRuntime::NewString(kKeepVisibleMarker), Translated(kMappingResetTitleKey), Translated(kMappingResetKey),
        Translated(kMappingNoKey), Translated(kMappingYesKey), BoundCallback(kTextCallback, this, "OnResetNo", 1),
        BoundCallback(kTextCallback, this, "OnResetYes", 1), false, false, nullptr);
    // The popup's controls stay off while the question is open; OnResetYes switches them on again
    // after loading the defaults.
    SetButtonsInteractable(false);
}

void ControlMappingPopup::OnResetYes(String*)
{
    ResetToDefaults();
    SetButtonsInteractable(true);
}

// Load(true) brings the defaults and Load(false), in RevertBindings, the bindings without the
// edits. The popup stays open after a reset and goes on to OnConfirm or OnCancel like any other
// edit.
void ControlMappingPopup::ResetToDefaults()
{
    KeyTable::Load(true);
    RefreshRows();
}

void ControlMappingPopup::RevertBindings()
{
    Debug("mapping: edits discarded");
    // The rows are not refreshed here: OnCancel closes the popup next, and OnClose clears setUp so
    // that a later opening reads them again.
    KeyTable::Load(false);
}

void ControlMappingPopup::OnCancel()
{
    // Reverted before closing, so the discarded edits are out of the shared store by the time the
    // popup is gone.
    RevertBindings();
    Popups::Close(this, ScriptRuntime::NewString(""));
}

void ControlMappingPopup::OpenHelp()
{
    if (!Alive(root)) ScriptRuntime::ThrowNullReference();
    root->GetFactory()->CreateFrom(helpPrefab, ScriptRuntime::NewString(""));
}

void DefineControlMappingPopup(ScriptRuntime::ModuleBuilder& m)
{
    using R = ControlMappingRow;
    m.DefineClass<R>(kAppNamespace, "ControlMappingRow")
        .Parent<VororEngine::ScriptBehaviour>()
        .Field("actionKey", &R::actionKey)
        .Field("primaryLabel", &R::primaryLabel, "VororEngine.UI.Text")
        .Field("secondaryLabel", &R::secondaryLabel, "VororEngine.UI.Text");
    using P = ControlMappingPopup;
    // For the state of a running rebinding, which must not be stored with the prefab. The fields
    // without it, such as rows, the prefabs and the labels, are the ones set up from outside.
    constexpr uint32_t kState = ScriptRuntime::kFieldPrivate | ScriptRuntime::kFieldNotSerialized;
    // Methods such as OnPromptClosed, OnResetYes and OnResult are bound by these strings in
    // BoundCallback, so a new name has to be changed in both places.
    m.DefineClass<P>(kAppNamespace, "ControlMappingPopup")
        .Parent<PopupBase>()
        .Field("twoColumns", &P::twoColumns)
        .Field("rows", &P::rows, "ControlMappingRow[]")
        .Field("helpPrefab", &P::helpPrefab, "VororEngine.Component")
        .Field("promptPrefab", &P::promptPrefab, "VororEngine.Component")
        .Field("secondaryObjects", &P::secondaryObjects, "VororEngine.GameObject[]")
        .Field("prompt", &P::prompt, "ControlMappingPrompt", kState)
        .Field("companion", &P::companion, "PopupBase")
        .Field("targetAction", &P::targetAction, kState)
        .Field("conflictAction", &P::conflictAction, kState)
        .Field("newBinding", &P::newBinding, kState)
        .Field("targetColumn", &P::targetColumn, kState)
        .Field("conflictColumn", &P::conflictColumn, kState)
        .Field("padButtonsLabel", &P::padButtonsLabel, "VororEngine.UI.Text")
        .Field("touchEditorPrefab", &P::touchEditorPrefab, "VororEngine.Component")
        .Field("leaving", &P::leaving, kState)
        .Method<&P::Constructor>(".ctor")
        .Method<&P::Open>("Open", {"options"}).Override()
        .Method<&P::Activate>("Activate").Override()
        .Method<&P::Deactivate>("Deactivate").Override()
        .Method<&P::Suspend>("Suspend")
        .Method<&P::FollowTheController>("Update")
        .Method<&P::OnPadButtonsClicked>("OnPadButtonsClicked")
        .Method<&P::ShowPadButtons>("ShowPadButtons")
        .Method<&P::OnClose>("OnClose", {"result"}).Override()
        .Method<&P::OnCellClicked>("OnCellClicked", {"cellId"})
        .Method<&P::ReceiveBinding>("ReceiveBinding", {"name"})
        .Method<&P::OnConfirm>("OnConfirm")
        .Method<&P::OnResetClicked>("OnResetClicked")
        .Method<&P::OnResetYes>("OnResetYes", {"data"})
        .Method<&P::OnResetNo>("OnResetNo", {"data"})
        .Method<&P::OnCancel>("OnCancel")
        .Method<&P::OpenHelp>("OpenHelp")
        .Method<&P::OnResult>("OnResult", {"result"})
        .Method<&P::OnPromptClosed>("OnPromptClosed", {"result"})
        .Method<&P::SetButtonsInteractable>("SetButtonsInteractable", {"on"})
        .Method<&P::RefreshRows>("RefreshRows")
        .Method<&P::RefreshRow>("RefreshRow", {"index"})
        .Method<&P::IsComplete>("IsComplete");
    using Q = ControlMappingPrompt;
    // Choose is the way a control's name enters the popup from the prompt; it passes the name on
    // to ReceiveBinding.
    m.DefineClass<Q>(kAppNamespace, "ControlMappingPrompt")
        .Parent<PopupBase>()
        .Field("mapping", &Q::mapping, "ControlMappingPopup")
        .Field("message", &Q::message, "VororEngine.UI.Text")
        .Method<&Q::Constructor>(".ctor")
        .Method<&Q::Choose>("Choose", {"name"});
}
} // namespace Kavrim
