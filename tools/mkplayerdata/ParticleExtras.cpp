// A particle system's values by the paths its animation binding knows: the
// binding's table already names, reads and writes every animatable value, so
// a description line reaches the value the way an animation curve does.
#include <cerrno>
#include <cstdlib>

#include "Runtime/Animation/Clip/GenericBinding.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemPropertyBinding.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

namespace
{
bool SetBindingPath(Object& object, const std::string& path, const std::string& value, bool& known, std::string& error)
{
    static const ParticleSystemPropertyBinding binding;
    animation::GenericBinding generic;
    BoundCurve bound;
    known = binding.GenerateBinding(path.c_str(), false, generic) && binding.BindValue(object, generic, bound) != nullptr;
    if (!known)
        return false;
    float number = 0.0f;
    if (value == "true" || value == "false")
        number = value == "true" ? 1.0f : 0.0f;
    else
    {
        char* end = nullptr;
        errno = 0;
        number = std::strtof(value.c_str(), &end);
        if (value.empty() || end != value.c_str() + value.size() || errno != 0)
        {
            error = "'" + value + "' is not a number";
            return false;
        }
    }
    binding.SetFloatValue(bound, number);
    return true;
}
} // namespace

void RegisterPlayerDataParticlePaths()
{
    RegisterPlayerDataPathSetter("ParticleSystem", &SetBindingPath);
}
