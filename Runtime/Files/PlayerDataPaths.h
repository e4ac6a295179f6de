#pragma once

#include "Runtime/Core/String.h"

// The player's well-known folders.
core::string GetDataFolder();           // the player's data folder, absolute once the player started
core::string GetStreamingAssetsPath();  // the data folder joined with "Raw"
core::string GetSharedFolder();         // "Shared", whether or not it exists
// Created when missing; empty when the platform has none or it cannot be made.
core::string GetPersistentDataPath();
core::string GetTemporaryCachePath();
