#include "scripts/app/standins/AppOnlineSettingsStandIn.h"

namespace Kavrim
{
namespace
{
int32_t g_PlayTimeValue = 0; // no limit until the configuration names one
}

int32_t AppOnlineSettings::PlayTimeValue() { return g_PlayTimeValue; }
void AppOnlineSettings::SetPlayTimeValue(int32_t value) { g_PlayTimeValue = value; }
} // namespace Kavrim
