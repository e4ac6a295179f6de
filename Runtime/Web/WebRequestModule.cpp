#include "Runtime/Web/WebRequestModule.h"

#include <atomic>

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/EngineModules.h"
#include "Runtime/GameCode/PlayerLoop.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/VororWebRequest.h"
#include "Runtime/Web/WWWBundleStream.h"

namespace
{
// The player-loop field of the web requests' per-frame step.
const int kPumpField = 11;
// Early in the frame: downloads whose bundle finished streaming become done.
const int kBundleSweepField = 3;

std::atomic<bool> s_Initialized{false};
} // namespace

LiveRequestList& GetLiveRequestList()
{
    // Lives to the end of the process: requests may be released late.
    static LiveRequestList* list = new LiveRequestList();
    return *list;
}

void LiveRequestList::Add(VororWebRequest* request)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Requests.push_back(request);
}

void LiveRequestList::Remove(VororWebRequest* request)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Requests.remove(request);
}

size_t LiveRequestList::GetCount()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests.size();
}

namespace WebRequestModule
{
void RegisterCallbacks()
{
    SetModuleCallbacks(kModuleWebRequest, &Initialize, &Shutdown);
}

void Initialize()
{
    if (s_Initialized.exchange(true))
        return;
    // The send steps run on its workers and hand script work to the main thread through it.
    CreateBackgroundJobQueue();
    GetPlayerLoopCallbacks().fields[kPumpField] = &DownloadHandlerScript::PumpAll;
    GetPlayerLoopCallbacks().fields[kBundleSweepField] = &SweepFinishedBundleStreams;
}

void Shutdown()
{
    if (!s_Initialized.load())
        return;
    GetLiveRequestList().ForEach([](VororWebRequest& request) {
        if (request.GetState() != kRequestInFlight)
            return;
        request.m_Transport.Abort();
        if (DownloadHandler* download = request.GetDownloadHandler())
            download->OnAbort();
    });
    PlayerLoopCallback& pump = GetPlayerLoopCallbacks().fields[kPumpField];
    if (pump == &DownloadHandlerScript::PumpAll)
        pump = nullptr;
    PlayerLoopCallback& sweep = GetPlayerLoopCallbacks().fields[kBundleSweepField];
    if (sweep == &SweepFinishedBundleStreams)
        sweep = nullptr;
    s_Initialized.store(false);
}

bool IsInitialized()
{
    return s_Initialized.load();
}
} // namespace WebRequestModule

// Linked in with the first use of a request (VororWebRequest::Create asks
// IsInitialized), so every program that makes requests starts the module.
ModuleClassRegistrar gWebRequestModule(&WebRequestModule::RegisterCallbacks);
