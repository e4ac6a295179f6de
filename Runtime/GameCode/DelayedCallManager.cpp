/*
 * Holds callbacks ordered by due time and runs those that are due on Update. CallDelayed adds
 * entries, and the cancel functions remove them and release their user data. Objects are stored by
 * instance ID and looked up when the call is due, so a call whose object has gone is dropped.
 * Callbacks may add or cancel calls during Update, because the walk goes on from m_Next, which
 * Erase keeps valid.
 */
#include "Runtime/GameCode/DelayedCallManager.h"

#include <cfloat>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"

namespace
{
    int DestroyDelayedCallback(Object* object, void*)
    {
        DestroyObjectChecked(object);
        return 0;
    }
}

DelayedCallManager::DelayedCallManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Next(m_Calls.end())
{
}

DelayedCallManager::~DelayedCallManager() = default;

void DelayedCallManager::CleanupBeforeDestroy()
{
    // Runs before the base class cleans up, so calls marked kRunOnClearAll still run and user data
    // is released.
    ClearAll();
    GlobalGameManager::CleanupBeforeDestroy();
}

void DelayedCallManager::Erase(Container::iterator it)
{
    // Update continues from m_Next, so erasing that entry must first move it on. Outside Update
    // m_Next is the end and matches no entry.
    if (it == m_Next)
        ++m_Next;
    m_Calls.erase(it);
}

void DelayedCallManager::CallDelayed(DelayedCallback callback, int32_t objectID, void* userData, DelayedCallCleanup cleanup,
    int mode, float delaySeconds, float repeatRate)
{
    TimeManager* time = GetTimeManagerPtr();
    // Starts at the maximum so that the min below picks whichever clock is requested. With both
    // flags the earlier one counts: fixed 4.98 and frame 5.00 give 4.98.
    double clock = DBL_MAX;
    if (time != nullptr)
    {
        if (mode & kRunFixedFrameRate)
            clock = time->m_FixedClock.m_ClockTime;
        if (mode & kRunDynamicFrameRate)
            clock = std::min(clock, time->m_FrameClock.m_ClockTime);
        if ((mode & (kRunFixedFrameRate | kRunDynamicFrameRate)) == 0)
            clock = time->m_ActiveClock.m_ClockTime;
    }
    else
        clock = 0;
    DelayedCall call;
    call.time = double(delaySeconds) + clock;
    // -1 means no frame condition, as it is not above any frame count from 0 up.
    call.frame = (mode & kWaitForNextFrame) && time ? time->m_FrameCounter + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.object = objectID;
    call.mode = mode;
    // Marks the Update during which the call was added. One added while the counter is 7 may run
    // in the next Update, which raises it to 8; one added inside that Update carries 8 and waits
    // for another.
    call.timeStamp = m_UpdateCounter;
    m_Calls.emplace(call.time, call);
}

template<class Predicate>
void DelayedCallManager::CancelWhere(Predicate&& matches)
{
    for (auto it = m_Calls.begin(); it != m_Calls.end();)
    {
        if (!matches(it->second))
        {
            ++it;
            continue;
        }
        // Copied because cleanup needs the data after the entry is erased; by then the call can no
        // longer be found.
        DelayedCall removed = it->second;
        auto next = std::next(it);
        Erase(it);
        it = next;
        if (removed.cleanup)
            removed.cleanup(removed.userData);
    }
}

// A null match accepts any user data.
void DelayedCallManager::CancelCallDelayed(int32_t objectID, DelayedCallback callback, DelayedCallMatch match, void* matchData)
{
    CancelWhere([&](const DelayedCall& call) {
        return call.object == objectID && call.callback == callback && (match == nullptr || match(call.userData, matchData));
    });
}

void DelayedCallManager::CancelCallDelayedEither(int32_t objectID, DelayedCallback a, DelayedCallback b)
{
    CancelWhere([&](const DelayedCall& call) { return call.object == objectID && (call.callback == a || call.callback == b); });
}

bool DelayedCallManager::HasDelayedCall(int32_t objectID, DelayedCallback callback, DelayedCallMatch match, void* matchData) const
{
    for (const auto& entry : m_Calls)
        if (entry.second.object == objectID && entry.second.callback == callback && (match == nullptr || match(entry.second.userData, matchData)))
            return true;
    return false;
}

void DelayedCallManager::Update(int mask)
{
    TimeManager* time = GetTimeManagerPtr();
    double now = time ? time->m_ActiveClock.m_ClockTime : 0;
    int32_t frame = time ? time->m_FrameCounter : 0;
    ++m_UpdateCounter;
    auto it = m_Calls.begin();
    while (it != m_Calls.end() && it->first <= now)
    {
        m_Next = std::next(it);
        DelayedCall& call = it->second;
        // Calls skipped here stay queued: those for another update kind, those added during this
        // Update and those waiting for a later frame.
        if ((call.mode & mask) == 0 || call.timeStamp == m_UpdateCounter || call.frame > frame)
        {
            it = m_Next;
            continue;
        }
        Object* object = FindRegisteredObject(call.object);
        if (object != nullptr && call.repeat)
        {
            // The repeat is queued before its callback runs, so the callback can cancel it. It
            // keeps its old time stamp and can catch up within one walk: due at 1.0, rate 0.5 and
            // now 2.2 runs it at 1.0, 1.5 and 2.0, leaving 2.5 queued. With kWaitForNextFrame it
            // runs once per frame.
            DelayedCall again = call;
            again.time += double(again.repeatRate);
            if (again.mode & kWaitForNextFrame)
                again.frame = (time ? time->m_FrameCounter : 0) + 1;
            m_Calls.erase(it);
            auto inserted = m_Calls.emplace(again.time, again);
            // A repeat that is due again before the next call runs in this walk too.
            if (m_Next == m_Calls.end() || again.time < m_Next->first)
                m_Next = inserted;
            again.callback(object, again.userData);
        }
        else if (object != nullptr)
        {
            DelayedCall single = call;
            m_Calls.erase(it);
            int result = single.callback(object, single.userData);
            // Cleanup follows only if the callback returned 1.
            if (result == 1 && single.cleanup)
                single.cleanup(single.userData);
        }
        else
        {
            DelayedCall dropped = call;
            m_Calls.erase(it);
            if (dropped.cleanup)
                dropped.cleanup(dropped.userData);
        }
        it = m_Next;
    }
    m_Next = m_Calls.end();
}

void DelayedCallManager::ClearAll()
{
    Container calls;
    // Swapped out first, so callbacks and cleanups that add or cancel calls work on m_Calls and
    // not on the list being walked. Calls added meanwhile stay queued.
    calls.swap(m_Calls);
    // Also ends an Update walk when a callback clears everything.
    m_Next = m_Calls.end();
    for (auto& entry : calls)
    {
        DelayedCall& call = entry.second;
        if (call.mode & kRunOnClearAll)
            if (Object* object = FindRegisteredObject(call.object))
                call.callback(object, call.userData);
        if (call.cleanup)
            call.cleanup(call.userData);
    }
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return static_cast<DelayedCallManager*>(dynamic_object_cast<DelayedCallManager>(GetManagerFromTable(kDelayedCallManagerIndex)));
}

// Requires the manager to exist; use the pointer form where it may be absent.
DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}

ModuleClassRegistrar gDelayedCallManagerClass([] { RegisterNativeClass<DelayedCallManager, GlobalGameManager>("DelayedCallManager", "", 98, false); });

void DestroyObjectDelayed(Object* object, float delay)
{
    // Does nothing without a manager. A zero repeat rate makes it a single call, either update
    // kind may run it, and ClearAll carries out a destroy still pending.
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CallDelayed(&DestroyDelayedCallback, object ? object->GetInstanceID() : 0, nullptr, nullptr,
            kRunFixedFrameRate | kRunDynamicFrameRate | kRunOnClearAll, delay, 0.0f);
}
