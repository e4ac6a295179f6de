/*
 * Registers the script classes of the event system with one module builder, by running the define
 * functions in a fixed order that starts with the event data.
 */
#include "scripts/ui/UIModule.h"
#include "scripts/ui/eventsystems/EventData.h"
#include "scripts/ui/eventsystems/EventSystem.h"
#include "scripts/ui/eventsystems/EventTrigger.h"
#include "scripts/ui/eventsystems/GraphicRaycaster.h"
#include "scripts/ui/eventsystems/InputModules.h"
#include "scripts/ui/eventsystems/Raycasters.h"

namespace VororEngine::EventSystems
{
void DefineEventSystem(ScriptRuntime::ModuleBuilder& m)
{
    DefineEventData(m);
    DefineEventSystemClass(m);
    DefineInputModules(m);
    DefineRaycasters(m);
    DefineEventTrigger(m);
    DefineGraphicRaycaster(m);
}
}
