#pragma once
// A network manager made for a test, with the object model started and the
// manager's script messages recorded in place of their delivery.

#include <chrono>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Networking/NetworkManager.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"

[[gnu::used]] static ModuleClassRegistrar* const kNetworkTestRegistrar = &gNetworkManagerClass;

namespace networktest
{
struct SentMessage
{
    std::string name;
    int32_t value;
};

inline std::vector<SentMessage>& Messages()
{
    static std::vector<SentMessage> messages;
    return messages;
}

inline void Record(const MessageIdentifier& message, const MessageData& data)
{
    Messages().push_back({message.name, data.type != nullptr ? data.value.intValue : 0});
}

inline bool Sent(const std::string& name, int32_t value)
{
    for (const SentMessage& m : Messages())
        if (m.name == name && m.value == value)
            return true;
    return false;
}

inline NetworkManager* NewManager()
{
    StartObjectModel();
    SetNetworkMessageSink(&Record);
    auto* manager = static_cast<NetworkManager*>(Object::Produce(TypeOf<NetworkManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    return manager;
}

inline void DeleteManager(NetworkManager* manager)
{
    Object::DestroySingle(manager);
}

// Frames of every manager until `done` holds: a failure guard, not a measure of time.
template<class Done>
bool UpdateUntil(std::vector<NetworkManager*> managers, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        for (NetworkManager* manager : managers)
            manager->NetworkFrameUpdate();
    }
    return true;
}
// A time manager on a clock the test sets, for the length of a test; without
// one the per-frame update sends no states and only the tests' own sends count.
struct FakeClock
{
    static double& Now()
    {
        static double now = 0;
        return now;
    }
    FakeClock()
    {
        Now() = 0;
        StartObjectModel();
        TimeManager::SetClockFunction([] { return Now(); });
        manager = GetOrProduceManagerInTable(kTimeManagerIndex, TypeOf<TimeManager>());
    }
    ~FakeClock()
    {
        SetManagerInTable(kTimeManagerIndex, nullptr);
        Object::DestroySingle(manager);
        TimeManager::SetClockFunction(nullptr);
    }
    GameManager* manager;
};

} // namespace networktest
