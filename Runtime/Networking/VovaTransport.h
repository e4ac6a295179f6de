// The low-level message transport's life-cycle glue. Nothing in this player
// creates a transport; what is here tears one down at engine shutdown when it
// exists and says, when the application is suspended while it runs, that it
// keeps working.
#pragma once

#include <atomic>

class VovaTransport
{
public:
    VovaTransport() = default;
    virtual ~VovaTransport();

    // The one instance, or null. Whatever creates a transport installs it here.
    static VovaTransport* GetInstance();
    static void SetInstance(VovaTransport* transport);

    // Engine shutdown: destroys the instance when there is one.
    static void Shutdown(void* = nullptr);
    // The application's suspend notice (suspending true) while a transport runs.
    static void OnApplicationSuspend(bool suspending);

    bool IsRunning() const { return m_Running.load(); }
    void SetRunning(bool running) { m_Running = running; }

private:
    std::atomic<bool> m_Running{false};
};
