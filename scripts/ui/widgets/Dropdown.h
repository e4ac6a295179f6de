// The dropdown: a selectable showing the chosen one of a list of choices in a
// caption, which opens a pop-up list cloned from a template (one toggle row
// per choice) above everything else, with a transparent click catcher behind
// it that closes the list. The rules without a scene are DropdownModel's.
#pragma once

#include "scripts/ui/core/UITweens.h"
#include "scripts/ui/widgets/Toggles.h"

namespace VororEngine::UI
{
struct Text;
struct Image;

// One choice: a text, a sprite, either or both.
struct DropdownChoiceObject : ScriptRuntime::Object
{
    ScriptRuntime::String* m_Text;
    Sprite* m_Icon;

    static DropdownChoiceObject* New(ScriptRuntime::String* text, Sprite* icon);
    void Constructor() {}
    void ConstructWithText(ScriptRuntime::String* text) { m_Text = text; }
    void ConstructWithIcon(Sprite* icon) { m_Icon = icon; }
    void ConstructWithBoth(ScriptRuntime::String* text, Sprite* icon)
    {
        m_Text = text;
        m_Icon = icon;
    }
};

struct DropdownChoiceList : ScriptRuntime::Object
{
    ScriptRuntime::ListObject* m_Items; // List<DropdownChoice>

    void Constructor();
    ScriptRuntime::Object* ItemsAsObject() { return m_Items; }
    void SetItems(ScriptRuntime::Object* items) { m_Items = static_cast<ScriptRuntime::ListObject*>(items); }
};

// VororEvent<int>: the new chosen index.
struct DropdownChangeEvent : VororEventTyped
{
    static DropdownChangeEvent* New();
    void Constructor();
};

// A row of the open list: hovering selects it, Cancel closes its dropdown.
struct DropdownRow : ScriptBehaviour
{
    Text* m_Label;
    Image* m_Icon;
    RectTransform* m_RowRect;
    Toggle* m_Toggle;

    void ReceivePointerEnter(UiPointerEvent* e);
    void ReceiveCancel(UiEvent* e);
};

struct Dropdown : Selectable
{
    RectTransform* m_ListTemplate;
    Text* m_CaptionLabel;
    Image* m_CaptionIcon;
    Text* m_RowLabel;
    Image* m_RowIcon;
    int32_t m_ChosenIndex;
    DropdownChoiceList* m_Choices;
    DropdownChangeEvent* m_OnValueChanged;
    GameObject* m_OpenList;
    GameObject* m_ClickCatcher;
    ScriptRuntime::ListObject* m_Rows; // List<DropdownRow>
    FloatTweenPlayer* m_FadeTweens;
    bool m_TemplateReady;

    static DropdownChoiceObject* s_EmptyChoice;

    void Constructor();
    void set_listTemplate(RectTransform* v);
    void set_captionLabel(Text* v);
    void set_captionIcon(Image* v);
    void set_rowLabel(Text* v);
    void set_rowIcon(Image* v);
    ScriptRuntime::ListObject* get_options() { return m_Choices->m_Items; }
    ScriptRuntime::Object* OptionsAsObject() { return get_options(); }
    void set_options(ScriptRuntime::ListObject* value);
    int32_t get_chosenIndex() { return m_ChosenIndex; }
    void set_chosenIndex(int32_t value);
    void AddChoices(ScriptRuntime::ListObject* choices);
    void AddTextChoices(ScriptRuntime::ListObject* texts);
    void AddSpriteChoices(ScriptRuntime::ListObject* sprites);
    void ClearChoices();
    void RefreshCaption();

    void Awake();
    void ReceivePointerClick(UiPointerEvent*) { Open(); }
    void ReceiveSubmit(UiEvent*) { Open(); }
    void ReceiveCancel(UiEvent*) { Close(); }
    void Open();
    void Close();

    // Overridable: how the catcher, the list and its rows are made and destroyed.
    GameObject* CreateClickCatcher(Canvas* rootCanvas);
    void DestroyClickCatcher(GameObject* catcher);
    GameObject* CreateListObject(GameObject* listTemplate);
    void DestroyListObject(GameObject* list);
    DropdownRow* CreateRow(DropdownRow* rowTemplate);
    void DestroyRow(DropdownRow*) {}

    void FadeList(float duration, float alpha);
    void FadeListFrom(float duration, float from, float to);
    void SetListAlpha(float alpha);
    ScriptRuntime::Object* DestroyListAfter(float delay);
    // The list's destruction at the end of the fade (or at once).
    void DestroyListNow();
    void OnRowToggled(Toggle* toggle);

private:
    void PrepareTemplate();
    DropdownRow* AddRow(DropdownChoiceObject* choice, RectTransform* rowTemplateRect, DropdownRow* rowTemplate, int32_t index,
                        const struct DropdownRowPlan& plan);
};

// The listener a row's toggle calls with its new value.
struct DropdownRowListener : ScriptRuntime::Object
{
    Dropdown* m_Owner;
    Toggle* m_Toggle;

    void Invoke(bool) { m_Owner->OnRowToggled(m_Toggle); }
};

// Waits the delay in real time, then destroys the faded list.
struct DestroyListRoutine : ScriptRuntime::IteratorObject
{
    Dropdown* m_Owner;
    float m_Delay;
    float m_Elapsed;

    bool MoveNext();
};

void DefineDropdown(ScriptRuntime::ModuleBuilder& m);
} // namespace VororEngine::UI
