// The app services on the test kit: a scene object with the web API client
// and the app manager (and the ad controller's stand-in), and helpers for the
// preferences the services keep.
#pragma once

#include <string>

#include "scripts/app/services/AppManager.h"
#include "scripts/app/services/WebApiClient.h"
#include "tests/scripts/app/support/AppKit.h"

class ServicesTest : public AppKitTest
{
protected:
    void SetUp() override;

    // The scene's manager with its client (base address given) and ad controller; Awake run on both.
    Kavrim::AppManager* NewManager(const std::string& baseAddress = Kavrim::kDefaultBaseAddress);
    int32_t PrefInt(const std::string& key, int32_t fallback) const;
    std::string PrefText(const std::string& key, const std::string& fallback = "") const;
    bool HasPref(const std::string& key) const { return platform.prefs.count(key) != 0; }

    Kavrim::AppManager* manager = nullptr;
    Kavrim::WebApiClient* client = nullptr;
    ScriptRuntime::Object* ads = nullptr;
};
