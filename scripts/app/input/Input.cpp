// The app's input classes (the controller input and its pads, the controller
// profiles, the menus' actions, the button list, the control-mapping and
// controls-settings popups), and beside them the game screen's display
// settings and the runtime sprites of the touch controls over the game and
// their layout editor.
#include "scripts/app/AppModule.h"
#include "scripts/app/input/ControllerProfileStore.h"
#include "scripts/app/input/MenuInputBindings.h"
#include "scripts/app/input/PadInput.h"
#include "scripts/app/menus/ButtonAssignList.h"
#include "scripts/app/menus/ControlMappingPopup.h"
#include "scripts/app/menus/ControlsLayout.h"
#include "scripts/app/menus/ControlsSettingsPopup.h"
#include "scripts/app/menus/GameScreenDisplay.h"
#include "scripts/app/menus/LayoutControl.h"
#include "scripts/app/menus/RuntimeSprite.h"
#include "scripts/app/menus/TouchControlsOverlay.h"

namespace Kavrim
{
void DefineInput(ScriptRuntime::ModuleBuilder& m)
{
    DefinePadInput(m);
    DefineControllerProfileStore(m);
    DefineMenuInputBindings(m);
    DefineGameScreenDisplay(m);
    DefineRuntimeSprite(m);
    DefineTouchControlsOverlay(m);
    DefineLayoutControl(m);
    DefineControlsLayout(m);
    DefineButtonAssignList(m);
    DefineControlMappingPopup(m);
    DefineControlsSettingsPopup(m);
}
} // namespace Kavrim
