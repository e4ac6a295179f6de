#pragma once

#include <cstdint>
#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Core/String.h"

// Slots of the manager table: global managers 0-24, level managers 25-28.
enum ManagerTableIndex : int
{
    kPlayerSettingsIndex = 0,
    kInputManagerIndex = 1,
    kTagManagerIndex = 2,
    kAudioManagerIndex = 3,
    kScriptMapperIndex = 4,
    kScriptRuntimeManagerIndex = 5,
    kGraphicsSettingsIndex = 6,
    kTimeManagerIndex = 7,
    kDelayedCallManagerIndex = 8,
    kPhysicsManagerIndex = 9,
    kBuildSettingsIndex = 10,
    kQualitySettingsIndex = 11,
    kResourceManagerIndex = 12,
    kNetworkManagerIndex = 13,
    kMasterServerInterfaceIndex = 14,
    kNavMeshProjectSettingsIndex = 15,
    kPhysics2DSettingsIndex = 16,
    kVororAdsManagerIndex = 17,
    kClusterInputManagerIndex = 18,
    kRuntimeInitializeOnLoadManagerIndex = 19,
    kCloudWebServicesManagerIndex = 20,
    kVororAnalyticsManagerIndex = 21,
    kVororConnectSettingsIndex = 22,
    kCrashReportManagerIndex = 23,
    kPerformanceReportingManagerIndex = 24,
    kOcclusionCullingSettingsIndex = 25,
    kRenderSettingsIndex = 26,
    kLightmapSettingsIndex = 27,
    kNavMeshSettingsIndex = 28,
    kGlobalManagerCount = 25,
    kManagerTableCount = 29
};

// The table's slots are the object model's (Runtime/Math/EngineServices.h, read
// there by index); these are its typed accessors, taking the slot's name.
GameManager* GetManagerFromTable(ManagerTableIndex index);
// A manager stored here leaves its slot by itself when it is destroyed.
void SetManagerInTable(ManagerTableIndex index, GameManager* manager);
bool HasManagerInTable(ManagerTableIndex index);
void ClearManagerTable();
// The slot's manager, or a new one of the type (reset) put in the slot when
// the player data had none; null only while the type is not registered.
GameManager* GetOrProduceManagerInTable(ManagerTableIndex index, const TypeRecord* type);

namespace GameManagerTable
{
// Looks the 29 classes up by name; unregistered classes leave their slot unloaded.
void InitializeClasses();
const TypeRecord* GetExpectedType(ManagerTableIndex index);
const char* GetClassName(ManagerTableIndex index);
}

// Both answer the empty text on success, else the error text.
core::string LoadGlobalManagersNoGraphics(const core::string& path);
core::string LoadGlobalManagersGraphics(const core::string& path, const core::string& preloadPath, uint32_t indexMask);

bool IsPlayMode();

// The hooks the network managers override; the networking module sets them
// when it registers its classes (until then they do nothing).
void GameManagerNetworkOnApplicationQuit(GameManager& manager);
void GameManagerNetworkUpdate(GameManager& manager);
typedef void (*GameManagerNetworkHook)(GameManager& manager);
void SetGameManagerNetworkHooks(GameManagerNetworkHook update, GameManagerNetworkHook quit);
