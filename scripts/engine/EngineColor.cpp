/*
 * Registers the two colour value types with the script runtime, tying each script-side name to a
 * C++ field or method. The builder calls are chained, so every Field or Method belongs to the
 * DefineValueType that opens its statement. The quoted strings are the names scripts see, and
 * changing one changes the script API.
 */
#include "scripts/engine/EngineColor.h"

#include "shims/ScriptRuntime/ScriptClassBuilder.h"

namespace VororEngine
{
void DefineColours(ScriptRuntime::ModuleBuilder& m)
{
    m.DefineValueType<Color>("VororEngine", "Color")
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .Method<&Color::get_red>("get_red")
        .Method<&Color::get_green>("get_green")
        .Method<&Color::get_white>("get_white")
        .Method<&Color::get_black>("get_black")
        .Method<&Color::get_yellow>("get_yellow")
        .Method<&Color::get_grey>("get_grey")
        .Method<&Color::get_transparent>("get_transparent")
        .Method<&Color::Lerp>("Lerp", {"a", "b", "t"})
        .Method<&Color::get_luminance>("get_luminance")
        .Method<&Color::get_asLinear>("get_asLinear")
        .Method<&Color::get_asGamma>("get_asGamma")
        .Method<&Color::get_maxChannel>("get_maxChannel")
        .Method<&Color::GetHashCode>("GetHashCode")
        .Method<&Color::Equals>("Equals", {"other"})
        .Method<&Color::ToString>("ToString");
    // FromColor and ToColor are not registered here, nor are the arithmetic operators of Color
    // above, so those remain C++ helpers as far as this registration goes.
    m.DefineValueType<Color32>("VororEngine", "Color32")
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a)
        .Method<&Color32::Lerp>("Lerp", {"a", "b", "t"})
        .Method<&Color32::ToString>("ToString");
}
} // namespace VororEngine
