// Bindings of lights (colour, intensity, shadow strength), the current
// scene's fog settings and the player's colour space.
#include "EngineBindings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Export/BindingConventions.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
typedef ScriptRuntime::Object ScriptObject;

// Gives a reference, so callers use the result directly and need no null test of their own.
Light& LightOrRaise(const ScriptObject* self) { return Binding::EngineObjectOrRaise<Light>(self); }
// The light data comes back const, so the getters read it in place while the setters below have to
// go through Light's own methods.
const SharedLightData& LightDataOf(const ScriptObject* self) { return LightOrRaise(self).GetLightData(); }

// Without a scene's settings every fog value reads as 0.
template <class T> T FogValue(T RenderSettings::*member)
{
    // Fetched anew on each call and not kept, so a scene change can't leave a stale pointer here.
    const RenderSettings* settings = GetRenderSettingsPtr();
    // T follows the member's type, so the fallback is an integer or a floating-point zero to match
    // the field asked for.
    return settings != nullptr ? settings->*member : T(0);
}
} // namespace

namespace EngineBinding
{
void Light_INTERNAL_get_color(ScriptObject* self, float* color)
{
    // The caller's array must have room for four floats, written in the order r, g, b, a; the
    // setter reads them back in the same order.
    const ColorRGBAf& c = LightDataOf(self).m_Color;
    color[0] = c.r;
    color[1] = c.g;
    color[2] = c.b;
    color[3] = c.a;
}

void Light_INTERNAL_set_color(ScriptObject* self, float* color) { LightOrRaise(self).SetColor(ColorRGBAf(color[0], color[1], color[2], color[3])); }
float Light_get_intensity(ScriptObject* self) { return LightDataOf(self).m_Intensity; }
void Light_set_intensity(ScriptObject* self, float value) { LightOrRaise(self).SetIntensity(value); }
float Light_get_shadowStrength(ScriptObject* self) { return LightDataOf(self).m_Shadows.m_Strength; }
void Light_set_shadowStrength(ScriptObject* self, float value) { LightOrRaise(self).SetShadowStrength(value); }

int32_t RenderSettings_get_fogMode() { return FogValue(&RenderSettings::m_FogMode); }
float RenderSettings_get_fogDensity() { return FogValue(&RenderSettings::m_FogDensity); }
float RenderSettings_get_fogStartDistance() { return FogValue(&RenderSettings::m_LinearFogStart); }
float RenderSettings_get_fogEndDistance() { return FogValue(&RenderSettings::m_LinearFogEnd); }

int32_t QualitySettings_get_activeColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings the result is 0, the same fallback the fog values use.
    return settings != nullptr ? settings->GetDesiredColorSpace() : 0;
}
} // namespace EngineBinding
