// Where an older engine kept the analytics user id on disk.
#pragma once

#include "Runtime/Core/String.h"

// The most of a legacy values file that is read.
constexpr uint64_t kLegacyValuesFileLimit = 1u << 20;

// The "userid" string member of "<persistent>/Voror/<project>/Analytics/values",
// else of ".../Cloud/Analytics/values"; empty when neither file opens, the
// member or its closing quote is missing, or the project id could name
// another folder ("/" or "..").
core::string ReadLegacyAnalyticsUserId(const core::string& persistentDataPath, const core::string& cloudProjectId);
// The same for the player's persistent data path and cloud project id.
core::string ReadLegacyAnalyticsUserId();
