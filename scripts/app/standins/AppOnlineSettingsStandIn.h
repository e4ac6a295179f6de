// Stands for the app's static online settings until their owner lands: only
// the configured play-time value the play-time popup doubles into its
// allowance (AppConfig.Load sets it; 0: no limit).
#pragma once

#include <cstdint>

namespace Kavrim
{
struct AppOnlineSettings
{
    static int32_t PlayTimeValue();
    static void SetPlayTimeValue(int32_t value);
};
} // namespace Kavrim
