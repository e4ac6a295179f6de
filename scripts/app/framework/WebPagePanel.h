// The web page panel the options screen and the e-mail form open the app's
// web pages in: a panel under the scene's web pages root with a target (the
// rectangle the page fills) and an extra object shown while it is open. The
// page comes from the scene's WebPageScreen.
#pragma once

#include "Runtime/Scripting/EngineScripts.h"

namespace Kavrim
{
struct WebPagePanelParts
{
    VororEngine::GameObject* panel;
    VororEngine::Component* target;
    VororEngine::GameObject* extra;
};

// The parts found by name, the extra hidden; nothing is found twice.
void FindWebPagePanel(VororEngine::GameObject*& panel, VororEngine::Component*& target, VororEngine::GameObject*& extra);
// Brings the panel to the front with the scene's page in it; closing calls
// the owner's parameterless `closedMethod`. False (logged with `who`) when the
// scene has no web page screen or no panel.
bool OpenWebPagePanel(const WebPagePanelParts& parts, ScriptRuntime::Object* owner, const char* closedMethod, const char* who);
void HideWebPagePanel(const WebPagePanelParts& parts);
} // namespace Kavrim
