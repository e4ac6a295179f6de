#pragma once

#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Serialize/PersistentManager/PersistentManager.h"
#include "Runtime/RenderTargets/ScreenManager.h"
#include "tests/support/ManualClock.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

// Classes registered and numbered once per program, the manager table's classes looked up.
inline void StartPlayerClasses()
{
    StartPlayerDataClasses();
    GameManagerTable::InitializeClasses();
}

// Every stored object goes with its persistent manager: the next manager
// hands out the same instance IDs again.
inline void DestroyStoredObjectsAndManager()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Object>(), objects);
    for (Object* object : objects)
        if (object->GetInstanceID() > 0)
            Object::DestroySingle(object);
    DestroyPersistentManager();
}

// A time manager in its table slot for the test's life.
struct ScopedTimeManager
{
    TimeManager* time;
    ScopedTimeManager()
    {
        StartPlayerClasses();
        time = static_cast<TimeManager*>(Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->Awake(kAwakeFromLoad);
        time->ResetTime();
        SetManagerInTable(kTimeManagerIndex, time);
    }
    ~ScopedTimeManager() { Object::DestroySingle(time); }
};

// A square screen of a fixed size (the drawing tests' framebuffer).
class SquareScreen : public ScreenManager
{
public:
    explicit SquareScreen(int size) : m_Size(size) {}
    int GetWidth() const override { return m_Size; }
    int GetHeight() const override { return m_Size; }

private:
    int m_Size;
};
