// ActionMenuPopup: the game screen's menu of actions. Each entry button has
// its value; filling the menu shows the buttons whose values the list holds
// and hides the rest. The buttons call their actions themselves.
#pragma once

#include "scripts/app/framework/PopupStack.h"

namespace VororEngine::UI
{
struct Text;
}

namespace Kavrim
{
struct ActionMenuPopup : PopupBase
{
    VororEngine::UI::Text* titleText;
    ScriptRuntime::Array* entryButtons; // GameObject[]
    ScriptRuntime::Array* entryValues;  // int[], one for each button
    ScriptRuntime::Object* menuOwner;
    ScriptRuntime::Object* secondObject;

    void Constructor() { PopupBase::Constructor(); }
    void Fill(ScriptRuntime::Object* owner, ScriptRuntime::Object* second, ScriptRuntime::String* text,
              ScriptRuntime::ListObject* entries);
};

void DefineActionMenuPopup(ScriptRuntime::ModuleBuilder& m);
} // namespace Kavrim
