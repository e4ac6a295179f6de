// Bindings of trail renderers: the lifetime of their points and the widths at
// the trail's two ends.
#include "EngineBindings.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Renderers/LineParameters.h"
#include "Runtime/Renderers/TrailRenderer.h"

namespace
{
// Gives the getters and setters below one common receiver check, so a missing trail raises before
// any parameter is read or changed.
TrailRenderer& TrailOrRaise(const ScriptRuntime::Object* self) { return Binding::EngineObjectOrRaise<TrailRenderer>(self); }
} // namespace

namespace EngineBinding
{
float TrailRenderer_get_time(ScriptRuntime::Object* self) { return TrailOrRaise(self).GetTime(); }
void TrailRenderer_set_time(ScriptRuntime::Object* self, float value) { TrailOrRaise(self).SetTime(value); }
float TrailRenderer_get_startWidth(ScriptRuntime::Object* self) { return TrailOrRaise(self).GetParameters().GetStartWidth(); }
// Width changes go through GetParametersForWrite, while reads use GetParameters. New setters
// should keep to this split, so that the renderer can tell a change from a mere look at its
// parameters.
void TrailRenderer_set_startWidth(ScriptRuntime::Object* self, float value) { TrailOrRaise(self).GetParametersForWrite().SetStartWidth(value); }
float TrailRenderer_get_endWidth(ScriptRuntime::Object* self) { return TrailOrRaise(self).GetParameters().GetEndWidth(); }
void TrailRenderer_set_endWidth(ScriptRuntime::Object* self, float value) { TrailOrRaise(self).GetParametersForWrite().SetEndWidth(value); }
} // namespace EngineBinding
