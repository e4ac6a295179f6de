// The global manager of the cloud services (table slot 20): at most one
// handler per service kind, and the list of handlers polled once a frame.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "Runtime/BaseClasses/ClassStandIns.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"

namespace VororEngine
{
namespace CloudWebService
{
class CloudServiceHandler;
}
}

class CloudWebServicesManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager)
public:
    typedef VororEngine::CloudWebService::CloudServiceHandler Handler;

    CloudWebServicesManager(MemLabel label, ObjectCreationMode mode);
    ~CloudWebServicesManager() override;
    bool IgnoreInDependencyTracking() const override { return true; }
    VR_DECLARE_OBJECT_TRANSFERS()

    // Null for the kinds that get no handler; the caller takes its own
    // reference with Retain.
    Handler* GetOrCreateServiceHandler(int32_t kind);

    // Main thread: every handler of the update list, dropping those that ask to leave it.
    void Update();

    // Called by the handlers as they start, stop and go.
    void AddToUpdateList(Handler* handler);
    void RemoveFromUpdateList(Handler* handler);
    void ForgetHandler(int32_t kind, Handler* handler);

private:
    std::map<int32_t, Handler*> m_Handlers;
    std::list<Handler*> m_UpdateList;
};

// Table slot 20; null when there is none.
CloudWebServicesManager* GetCloudWebServicesManagerPtr();
// Slot 20, or a manager made for the slot when the player data had none;
// null only while the engine's classes are not registered.
CloudWebServicesManager* GetCloudWebServicesManager();

struct ModuleClassRegistrar;
extern ModuleClassRegistrar gCloudWebServicesManagerClass;
