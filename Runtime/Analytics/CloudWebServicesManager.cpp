#include "Runtime/Analytics/CloudWebServicesManager.h"

#include "Runtime/Analytics/CloudServiceHandler.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Misc/GameManager.h"

using VororEngine::CloudWebService::CloudServiceHandler;

namespace
{
// The player-loop field of the frame step that polls the handlers.
const int kCloudUpdateField = 9;

void CloudUpdateStep()
{
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->Update();
}
} // namespace

CloudWebServicesManager::CloudWebServicesManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    GetPlayerLoopCallbacks().fields[kCloudUpdateField] = &CloudUpdateStep;
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    // Releasing a handler may destroy it, which forgets it here: work on a copy.
    const std::map<int32_t, Handler*> handlers = m_Handlers;
    m_Handlers.clear();
    m_UpdateList.clear();
    for (const auto& entry : handlers)
        entry.second->Release();
}

template<class TransferFunction>
void CloudWebServicesManager::Transfer(TransferFunction&)
{
}

VR_DEFINE_OBJECT_TRANSFERS(CloudWebServicesManager)

CloudServiceHandler* CloudWebServicesManager::GetOrCreateServiceHandler(int32_t kind)
{
    if (CloudServiceHandler::GetServiceName(kind) == nullptr)
        return nullptr;
    auto it = m_Handlers.find(kind);
    if (it != m_Handlers.end())
        return it->second;
    CloudServiceHandler* handler = new CloudServiceHandler(kind);
    m_Handlers[kind] = handler;
    return handler;
}

void CloudWebServicesManager::Update()
{
    for (auto it = m_UpdateList.begin(); it != m_UpdateList.end();)
    {
        if ((*it)->Update())
            it = m_UpdateList.erase(it);
        else
            ++it;
    }
}

void CloudWebServicesManager::AddToUpdateList(Handler* handler)
{
    m_UpdateList.push_back(handler);
}

void CloudWebServicesManager::RemoveFromUpdateList(Handler* handler)
{
    m_UpdateList.remove(handler);
}

void CloudWebServicesManager::ForgetHandler(int32_t kind, Handler* handler)
{
    auto it = m_Handlers.find(kind);
    if (it != m_Handlers.end() && it->second == handler)
        m_Handlers.erase(it);
}

CloudWebServicesManager* GetCloudWebServicesManagerPtr()
{
    return dynamic_object_cast<CloudWebServicesManager>(GetManagerFromTable(kCloudWebServicesManagerIndex));
}

CloudWebServicesManager* GetCloudWebServicesManager()
{
    return dynamic_object_cast<CloudWebServicesManager>(
        GetOrProduceManagerInTable(kCloudWebServicesManagerIndex, TypeOf<CloudWebServicesManager>()));
}

ModuleClassRegistrar gCloudWebServicesManagerClass(
    [] { RegisterNativeClass<CloudWebServicesManager, GlobalGameManager>("CloudWebServicesManager", "", 301, false); });
