// The web request module: its start and shutdown with the engine, the list of
// live requests and the per-frame pump of script download handlers.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>

class VororWebRequest;

// Every request from its creation to its destruction.
class LiveRequestList
{
public:
    void Add(VororWebRequest* request);
    void Remove(VororWebRequest* request);
    size_t GetCount();
    // Calls f for each request with the list locked.
    template<class F>
    void ForEach(F&& f)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (VororWebRequest* request : m_Requests)
            f(*request);
    }

private:
    std::mutex m_Mutex;
    std::list<VororWebRequest*> m_Requests;
};

LiveRequestList& GetLiveRequestList();

namespace WebRequestModule
{
// Hands Initialize and Shutdown to the engine's module start and clean-up.
void RegisterCallbacks();
// Once: marks the module started, makes the engine's background queue when
// there is none yet and puts the script handlers' pump in its player-loop
// slot, just before the background queue's main-thread calls, and the sweep
// of finished bundle streams early in the frame.
void Initialize();
// Stops every request in flight (transport and download handler aborted),
// takes the pump out and marks the module stopped.
void Shutdown();
bool IsInitialized();
} // namespace WebRequestModule
