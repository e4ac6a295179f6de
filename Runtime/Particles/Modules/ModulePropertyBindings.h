#pragma once

// The animatable values of a module as one table of rows (name, kind,
// member): reads and writes by index walk it instead of a switch per module.
// Every write first waits for the system's jobs; values written here are not
// clamped; an index outside the table reads 0 and writes nothing, not even
// the wait. A value inside a member (a range's end, a gradient's colour
// channel, one of an array's curves) is reached through an accessor.

#include <cstddef>
#include <cstdint>
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"

class ParticleSystem;

enum ModuleBindingKind
{
    kRowFlag,        // on when clearly off zero (animation writes 0 or 1 as a float)
    kRowNonZeroFlag, // on for any value but 0
    kRowFloat,
    kRowCurveScalar, // the curve's scalar, its fast path rebuilt on write
    kRowFloatAt,     // a float found by the row's accessor
    kRowCurveAt,     // a curve found by the row's accessor, written as kRowCurveScalar
    kRowInt,         // an integer field, written truncated toward zero
};

template<class Module>
struct ModuleBindingRow
{
    const char* name;
    ModuleBindingKind kind;
    // The animation system sees flags as bools, the rest as floats; a few
    // flags are offered as floats all the same.
    bool isBool;
    bool Module::*flag;
    float Module::*value;
    MinMaxCurve Module::*curve;
    float* (*valueAt)(Module&);
    MinMaxCurve* (*curveAt)(Module&);
    int32_t Module::*integer;
};

template<class Module>
constexpr ModuleBindingRow<Module> BindFlag(const char* name, bool Module::*flag, ModuleBindingKind kind = kRowFlag)
{
    return { name, kind, true, flag, nullptr, nullptr, nullptr, nullptr, nullptr };
}
template<class Module>
constexpr ModuleBindingRow<Module> BindFlagAsFloat(const char* name, bool Module::*flag)
{
    return { name, kRowFlag, false, flag, nullptr, nullptr, nullptr, nullptr, nullptr };
}
template<class Module>
constexpr ModuleBindingRow<Module> BindFloat(const char* name, float Module::*value)
{
    return { name, kRowFloat, false, nullptr, value, nullptr, nullptr, nullptr, nullptr };
}
template<class Module>
constexpr ModuleBindingRow<Module> BindCurve(const char* name, MinMaxCurve Module::*curve)
{
    return { name, kRowCurveScalar, false, nullptr, nullptr, curve, nullptr, nullptr, nullptr };
}
template<class Module>
constexpr ModuleBindingRow<Module> BindFloatAt(const char* name, float* (*at)(Module&))
{
    return { name, kRowFloatAt, false, nullptr, nullptr, nullptr, at, nullptr, nullptr };
}
template<class Module>
constexpr ModuleBindingRow<Module> BindCurveAt(const char* name, MinMaxCurve* (*at)(Module&))
{
    return { name, kRowCurveAt, false, nullptr, nullptr, nullptr, nullptr, at, nullptr };
}
template<class Module>
constexpr ModuleBindingRow<Module> BindInt(const char* name, int32_t Module::*integer)
{
    return { name, kRowInt, false, nullptr, nullptr, nullptr, nullptr, nullptr, integer };
}

template<class Member>
struct BindingMemberOwner;
template<class Owner, class T>
struct BindingMemberOwner<T Owner::*>
{
    typedef Owner type;
};

// The field at a path of members from the module: MemberAt<&SizeBySpeedModule::range, &Vector2f::x>.
template<auto First, auto... Rest>
auto* MemberAt(typename BindingMemberOwner<decltype(First)>::type& module)
{
    return &((module.*First) .* ... .* Rest);
}

// Channel 0–3 of a gradient's minColor (r, g, b, a), 4–7 of its maxColor.
template<class Module, MinMaxGradient* (*Gradient)(Module&), int Channel>
float* GradientChannelAt(Module& module)
{
    static_assert(Channel >= 0 && Channel < 8, "a gradient has eight animatable channels");
    static constexpr float ColorRGBAf::*kChannels[4] = { &ColorRGBAf::r, &ColorRGBAf::g, &ColorRGBAf::b, &ColorRGBAf::a };
    MinMaxGradient& gradient = *Gradient(module);
    return &((Channel < 4 ? gradient.minColor : gradient.maxColor).*kChannels[Channel % 4]);
}

// The eight rows of a gradient's two colours, "<path>.minColor.r" to "<path>.maxColor.a".
#define VR_BIND_GRADIENT_COLORS(Module, path, gradientAt)                             \
    BindFloatAt<Module>(path ".minColor.r", &GradientChannelAt<Module, gradientAt, 0>), \
    BindFloatAt<Module>(path ".minColor.g", &GradientChannelAt<Module, gradientAt, 1>), \
    BindFloatAt<Module>(path ".minColor.b", &GradientChannelAt<Module, gradientAt, 2>), \
    BindFloatAt<Module>(path ".minColor.a", &GradientChannelAt<Module, gradientAt, 3>), \
    BindFloatAt<Module>(path ".maxColor.r", &GradientChannelAt<Module, gradientAt, 4>), \
    BindFloatAt<Module>(path ".maxColor.g", &GradientChannelAt<Module, gradientAt, 5>), \
    BindFloatAt<Module>(path ".maxColor.b", &GradientChannelAt<Module, gradientAt, 6>), \
    BindFloatAt<Module>(path ".maxColor.a", &GradientChannelAt<Module, gradientAt, 7>)

inline bool BindingFlag(float value) { return value < -0.001f || value > 0.001f; }
// Truncated toward zero and kept to the int32 range; NaN gives 0.
int32_t BindingInteger(float value);
// Null in tests that drive a bare module.
void SyncBeforeBindingWrite(ParticleSystem* system);

// The row's float or curve, by member or by accessor.
template<class Module>
float* RowFloat(const ModuleBindingRow<Module>& row, Module& module)
{
    return row.kind == kRowFloatAt ? row.valueAt(module) : &(module.*row.value);
}
template<class Module>
MinMaxCurve* RowCurve(const ModuleBindingRow<Module>& row, Module& module)
{
    return row.kind == kRowCurveAt ? row.curveAt(module) : &(module.*row.curve);
}

template<class Module, size_t N>
float GetBoundValue(const ModuleBindingRow<Module> (&rows)[N], const Module& module, int index)
{
    if (index < 0 || size_t(index) >= N)
        return 0.0f;
    const ModuleBindingRow<Module>& row = rows[index];
    // The accessors hand out a writable field; a read only looks at it.
    Module& found = const_cast<Module&>(module);
    switch (row.kind)
    {
    case kRowFloat:
    case kRowFloatAt: return *RowFloat(row, found);
    case kRowCurveScalar:
    case kRowCurveAt: return RowCurve(row, found)->scalar;
    case kRowInt: return float(module.*row.integer);
    default: return module.*row.flag ? 1.0f : 0.0f;
    }
}

template<class Module, size_t N>
void SetBoundValue(ParticleSystem* system, const ModuleBindingRow<Module> (&rows)[N], Module& module, int index, float value)
{
    if (index < 0 || size_t(index) >= N)
        return;
    SyncBeforeBindingWrite(system);
    const ModuleBindingRow<Module>& row = rows[index];
    switch (row.kind)
    {
    case kRowFlag: module.*row.flag = BindingFlag(value); break;
    case kRowNonZeroFlag: module.*row.flag = value != 0.0f; break;
    case kRowFloat:
    case kRowFloatAt: *RowFloat(row, module) = value; break;
    case kRowCurveScalar:
    case kRowCurveAt:
    {
        MinMaxCurve& curve = *RowCurve(row, module);
        curve.scalar = value;
        curve.BuildOptimizedCurves();
        break;
    }
    case kRowInt: module.*row.integer = BindingInteger(value); break;
    }
}

// A module's bindings: its table, read and written by index.
#define VR_MODULE_PROPERTY_BINDINGS(Module, Count)                                                          \
    struct Module##PropertyBindings                                                                         \
    {                                                                                                       \
        static const ModuleBindingRow<Module> kRows[Count];                                                 \
        static float GetFloatValue(const Module& module, int index) { return GetBoundValue(kRows, module, index); } \
        static void SetFloatValue(ParticleSystem* system, Module& module, int index, float value)           \
        {                                                                                                   \
            SetBoundValue(system, kRows, module, index, value);                                             \
        }                                                                                                   \
    }
