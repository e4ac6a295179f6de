#include "scripts/app/framework/AppScreens.h"

#include "scripts/app/framework/LanguageScreen.h"
#include "scripts/app/framework/OptionsScreen.h"
#include "scripts/app/framework/PageWebView.h"
#include "scripts/app/framework/PlayMenuScreen.h"
#include "scripts/app/framework/ScrollAnimator.h"
#include "scripts/app/framework/SceneFlow.h"
#include "scripts/app/framework/TitleScreen.h"
#include "scripts/app/framework/CameraFilters.h"
#include "scripts/app/framework/FormScreens.h"
#include "scripts/app/framework/WebPageScreen.h"
#include "scripts/app/menus/SceneFader.h"

namespace Kavrim
{
void DefineAppScreens(ScriptRuntime::ModuleBuilder& m)
{
    DefineSceneFader(m);
    DefineSceneFlow(m);
    DefinePageWebView(m);
    DefineWebPageScreen(m);
    DefineTitleScreen(m);
    DefinePlayMenuScreen(m);
    DefineScrollAnimator(m);
    DefineLanguageScreen(m);
    DefineOptionsScreen(m);
    DefineFormScreens(m);
    DefineCameraFilters(m);
}
} // namespace Kavrim
