#pragma once

// The animatable values of a module as one table of rows (name, kind,
// member): reads and writes by index walk it instead of a switch per module.
// Every write first waits for the system's jobs; values written here are not
// clamped; an index outside the table reads 0 and writes nothing, not even
// the wait.

#include <cstddef>
#include "Runtime/Particles/MinMaxCurve.h"

class ParticleSystem;

enum ModuleBindingKind
{
    kRowFlag,        // on when clearly off zero (animation writes 0 or 1 as a float)
    kRowNonZeroFlag, // on for any value but 0
    kRowFloat,
    kRowCurveScalar, // the curve's scalar, its fast path rebuilt on write
};

template<class Module>
struct ModuleBindingRow
{
    const char* name;
    ModuleBindingKind kind;
    bool Module::*flag;
    float Module::*value;
    MinMaxCurve Module::*curve;
};

template<class Module>
constexpr ModuleBindingRow<Module> BindFlag(const char* name, bool Module::*flag, ModuleBindingKind kind = kRowFlag)
{
    return { name, kind, flag, nullptr, nullptr };
}
template<class Module>
constexpr ModuleBindingRow<Module> BindFloat(const char* name, float Module::*value)
{
    return { name, kRowFloat, nullptr, value, nullptr };
}
template<class Module>
constexpr ModuleBindingRow<Module> BindCurve(const char* name, MinMaxCurve Module::*curve)
{
    return { name, kRowCurveScalar, nullptr, nullptr, curve };
}

inline bool BindingFlag(float value) { return value < -0.001f || value > 0.001f; }
// Null in tests that drive a bare module.
void SyncBeforeBindingWrite(ParticleSystem* system);

template<class Module, size_t N>
float GetBoundValue(const ModuleBindingRow<Module> (&rows)[N], const Module& module, int index)
{
    if (index < 0 || size_t(index) >= N)
        return 0.0f;
    const ModuleBindingRow<Module>& row = rows[index];
    switch (row.kind)
    {
    case kRowFloat: return module.*row.value;
    case kRowCurveScalar: return (module.*row.curve).scalar;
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
    case kRowFloat: module.*row.value = value; break;
    case kRowCurveScalar:
        (module.*row.curve).scalar = value;
        (module.*row.curve).BuildOptimizedCurves();
        break;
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
