/*
 * Finds, opens and hides the panel that frames a web page. FindWebPagePanel fills the caller's
 * references, OpenWebPagePanel shows the panel and has the scene's WebPageScreen open the page,
 * and HideWebPagePanel hides it again. The screen is reached by class and method name, so those
 * names must match its registered ones.
 */
#include "scripts/app/framework/WebPagePanel.h"

#include <string>

#include "EngineCallWrappers.h"
#include "scripts/app/framework/MenuFlowSupport.h"
#include "scripts/app/framework/OptionsScreen.h"
#include "scripts/app/framework/SceneUtils.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/frontend/ByName.h"
#include "scripts/engine/EngineComponents.h"

namespace Kavrim
{
namespace
{
using VororEngine::GameObject;

GameObject* ChildNamed(GameObject* go, const char* name)
{
    return Alive(go) ? SceneUtils::FindChild(go, ScriptRuntime::InternString(name)) : nullptr;
}

void SetShown(GameObject* go, bool on)
{
    if (Alive(go)) EngineCall::GameObject_SetActive(go, on);
}
} // namespace

void FindWebPagePanel(GameObject*& panel, VororEngine::Component*& target, GameObject*& extra)
{
    // A live panel ends the search, so the target and extra found with it stay as they are.
    if (Alive(panel)) return;
    panel = ChildNamed(SceneUtils::FindRootObject(ScriptRuntime::InternString(kWebPagesRootName)), kWebPagePanelName);
    if (GameObject* t = ChildNamed(panel, kWebTargetChildName)) target = reinterpret_cast<VororEngine::Component*>(EngineCall::GameObject_get_transform(t));
    extra = ChildNamed(panel, kWebPageExtraName);
    SetShown(extra, false);
}

bool OpenWebPagePanel(const WebPagePanelParts& parts, ScriptRuntime::Object* owner, const char* closedMethod, const char* who)
{
    ScriptRuntime::Class* screenClass = AppClassNamed("WebPageScreen");
    ScriptRuntime::Object* pages = screenClass ? VororEngine::ObjectApi::FindObjectOfTypeGeneric(screenClass) : nullptr;
    // Tested before anything is shown, so a false return leaves the panel untouched.
    if (!Alive(pages) || !Alive(parts.panel))
    {
        MenuFlow::Log(std::string(who) + ": no web page screen in the scene");
        return false;
    }
    ScriptRuntime::String* address = CallNamed<ScriptRuntime::String*>(pages, "Refresh");
    MenuFlow::Log(std::string(who) + ": web pages " + (address ? ScriptRuntime::StringToUtf8(address) : std::string()));
    EngineCall::Transform_SetAsLastSibling(EngineCall::GameObject_get_transform(parts.panel));
    SetShown(parts.panel, true);
    // The three flags ask for the bar, leave the banner alone, and fill a parameter Open does not
    // use.
    CallNamed<void, ScriptRuntime::String*, VororEngine::Component*, bool, bool, bool, ScriptRuntime::DelegateObject*>(
        pages, "Open", address, parts.target, true, false, false, MenuFlow::Bind(MenuFlow::kPlainCallback, owner, closedMethod, 0));
    SetShown(parts.extra, true);
    return true;
}

// The page itself is not closed here; that is WebPageScreen's Close.
void HideWebPagePanel(const WebPagePanelParts& parts)
{
    SetShown(parts.panel, false);
    SetShown(parts.extra, false);
}
} // namespace Kavrim
