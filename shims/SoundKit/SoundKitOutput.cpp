// The mixer thread and the outputs that need no device: nosound keeps the DSP
// clock running in real time, manual mixes only what System::mixBlocks asks for.
#include "shims/SoundKit/SoundKitInternal.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace SoundKit
{
namespace detail
{
namespace
{
class NoSoundOutput final : public Output
{
public:
    explicit NoSoundOutput(const SystemImpl& system)
        : m_Period(std::chrono::nanoseconds(int64_t(1e9 * double(system.blockLength) / double(system.sampleRate)))),
          m_Next(std::chrono::steady_clock::now())
    {
    }

    bool WaitForRoom() override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        const auto now = std::chrono::steady_clock::now();
        // After a long stall the clock catches up at once rather than racing.
        if (now - m_Next > std::chrono::seconds(1))
            m_Next = now;
        m_Wake.wait_until(lock, m_Next, [this] { return m_Stop; });
        m_Next += m_Period;
        return !m_Stop;
    }

    void Write(const float*, uint32_t) override {}

    void Stop() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
        m_Wake.notify_all();
    }

private:
    std::chrono::steady_clock::duration m_Period;
    std::chrono::steady_clock::time_point m_Next;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stop = false;
};

class ManualOutput final : public Output
{
public:
    explicit ManualOutput(SystemImpl& system) : m_System(system) {}

    bool WaitForRoom() override
    {
        std::unique_lock<std::mutex> lock(m_System.manualMutex);
        m_System.manualCv.wait(lock, [this] {
            return m_Stop || (m_System.manual.out && m_System.manual.done < m_System.manual.blocks);
        });
        return !m_Stop;
    }

    void Write(const float* block, uint32_t frames) override
    {
        std::lock_guard<std::mutex> lock(m_System.manualMutex);
        ManualRequest& request = m_System.manual;
        if (!request.out || request.done >= request.blocks)
            return;
        const size_t samples = size_t(frames) * size_t(m_System.outputChannels);
        std::memcpy(request.out + samples * request.done, block, sizeof(float) * samples);
        if (++request.done == request.blocks)
            m_System.manualCv.notify_all();
    }

    void Stop() override
    {
        std::lock_guard<std::mutex> lock(m_System.manualMutex);
        m_Stop = true;
        m_System.manualCv.notify_all();
    }

private:
    SystemImpl& m_System;
    bool m_Stop = false;
};
} // namespace

std::unique_ptr<Output> CreateNoSoundOutput(SystemImpl& system) { return std::make_unique<NoSoundOutput>(system); }
std::unique_ptr<Output> CreateManualOutput(SystemImpl& system) { return std::make_unique<ManualOutput>(system); }

Result SystemImpl::StartOutput()
{
    mixerQuit.store(false);
    mixerThread = std::thread([this] { MixerThreadMain(); });
    return kResultOk;
}

void SystemImpl::StopOutput()
{
    mixerQuit.store(true, std::memory_order_release);
    if (output)
        output->Stop();
    // The caller holds the system lock; the mixer gives up waiting for it once it sees the flag.
    if (mixerThread.joinable())
        mixerThread.join();
}

void SystemImpl::MixerThreadMain()
{
    pthread_setname_np(pthread_self(), "SoundKitMixer");
    while (!mixerQuit.load(std::memory_order_acquire))
    {
        if (!output->WaitForRoom())
            break;
        // Polled rather than waited for: a caller stopping the output holds the lock
        // while it joins this thread, and the flag must be seen meanwhile.
        bool locked = false;
        while (!(locked = mutex.try_lock()))
        {
            if (mixerQuit.load(std::memory_order_acquire))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (!locked)
            break;
        if (mixerQuit.load(std::memory_order_acquire))
        {
            mutex.unlock();
            break;
        }
        MixBlock(mixOut.data());
        mutex.unlock();
        output->Write(mixOut.data(), blockLength);
    }
}
} // namespace detail
} // namespace SoundKit
