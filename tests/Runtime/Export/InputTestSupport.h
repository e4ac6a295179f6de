// An input manager in its table slot with the host's input services feeding
// it, for tests and benchmarks of the input path.
#pragma once

#include "Classes/Voror/EngineHost.h"
#include "Classes/Voror/Sensors.h"
#include "Classes/Voror/TouchInput.h"
#include "Runtime/Export/InputServices.h"
#include "Runtime/Input/InputManager.h"
#include "tests/Runtime/GameCode/PlayerTestSupport.h"

inline InputManagerImpl* StartInputPath()
{
    StartPlayerClasses();
    auto* input = static_cast<InputManagerImpl*>(Object::Produce(TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (input == nullptr)
        return nullptr;
    input->AddDefaultAxes();
    SetManagerInTable(kInputManagerIndex, input);
    EngineResetHostInterface();
    EngineServices services;
    InstallInputServices(services);
    EngineInstallServices(services);
    HostControllersClear();
    return input;
}

inline void StopInputPath(InputManagerImpl* input)
{
    HostControllersClear();
    ResetInputState();
    EngineResetHostInterface();
    SetManagerInTable(kInputManagerIndex, nullptr);
    Object::DestroySingle(input);
}
