#pragma once

#include <cstdint>
#include <map>
#include "Runtime/BaseClasses/ClassStandIns.h"

// Kinds of delayed calls: bits 0, 1, 2, 4 and 5 select the update that runs a
// call; bit 3 holds a call back to the next frame, bit 6 runs it when cleared.
enum DelayedCallMode
{
    kRunFixedFrameRate = 1,
    kRunDynamicFrameRate = 2,
    kRunStartupFrame = 4,
    kWaitForNextFrame = 8,
    kAfterLoadingCompleted = 16,
    kEndOfFrame = 32,
    kRunOnClearAll = 64
};

typedef int (*DelayedCallback)(Object* object, void* userData);
typedef void (*DelayedCallCleanup)(void* userData);
typedef bool (*DelayedCallMatch)(void* callUserData, void* matchData);

struct DelayedCall
{
    double time = 0;
    int32_t frame = -1;
    float repeatRate = 0;
    bool repeat = false;
    void* userData = nullptr;
    DelayedCallback callback = nullptr;
    DelayedCallCleanup cleanup = nullptr;
    int32_t object = 0;
    int32_t mode = 0;
    int32_t timeStamp = 0;
};

// Callbacks for objects at a later time; a call whose object is gone is dropped.
class DelayedCallManager : public GlobalGameManager
{
    VR_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)
public:
    DelayedCallManager(MemLabel label, ObjectCreationMode mode);
    ~DelayedCallManager() override;
    void CleanupBeforeDestroy() override;

    void CallDelayed(DelayedCallback callback, int32_t objectID, void* userData, DelayedCallCleanup cleanup, int mode,
        float delaySeconds, float repeatRate);
    void CancelCallDelayed(int32_t objectID, DelayedCallback callback, DelayedCallMatch match, void* matchData);
    void CancelCallDelayedEither(int32_t objectID, DelayedCallback a, DelayedCallback b);
    bool HasDelayedCall(int32_t objectID, DelayedCallback callback, DelayedCallMatch match, void* matchData) const;
    void Update(int mask);
    void ClearAll();
    size_t GetCallCount() const { return m_Calls.size(); }

private:
    typedef std::multimap<double, DelayedCall> Container;
    void Erase(Container::iterator it);
    template<class Predicate>
    void CancelWhere(Predicate&& matches);

    Container m_Calls;
    int32_t m_UpdateCounter = 0;
    Container::iterator m_Next;
};

DelayedCallManager* GetDelayedCallManagerPtr();
DelayedCallManager& GetDelayedCallManager();

void DestroyObjectDelayed(Object* object, float delay);

// The class registration; RegisterAllClasses runs it wherever it is linked in.
struct ModuleClassRegistrar;
extern ModuleClassRegistrar gDelayedCallManagerClass;
