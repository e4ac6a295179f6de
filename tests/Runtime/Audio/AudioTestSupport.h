#pragma once

// A world for the audio module's tests: the object model, a data folder with
// test sounds as the current directory, and the audio manager in its table
// slot on the kit's manual output (the DSP clock moves only when a test mixes),
// with every kit call recorded.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Files/File.h"
#include "Runtime/Misc/GameManager.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PersistentManager/ObjectSerialization.h"
#include "Runtime/Threads/Thread.h"
#include "shims/SoundKit/SoundKitHooks.h"
#include "tests/Runtime/BaseClasses/ObjectModelStartup.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/Files.h"
#include "tests/support/SoundKitTestWav.h"

[[gnu::used]] static ModuleClassRegistrar* const kAudioTestRegistrars[] = { &gAudioClasses, &gAudioModule };

namespace audiotest
{
// Every kit call of every system made while installed, as the kit writes it.
struct CallLog
{
    static CallLog& Get()
    {
        static CallLog log;
        return log;
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    size_t Systems()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return systems;
    }
    static void Record(void*, const char* call)
    {
        CallLog& log = Get();
        std::lock_guard<std::mutex> lock(log.mutex);
        log.calls.emplace_back(call);
    }
    static void Install(SoundKit::System* system)
    {
        {
            CallLog& log = Get();
            std::lock_guard<std::mutex> lock(log.mutex);
            ++log.systems;
        }
        SoundKit::SetCallLog(system, &Record, nullptr);
    }
    std::mutex mutex;
    std::vector<std::string> calls;
    size_t systems = 0;
};

// Reads an object's stored bytes: kind 0 the plain reader, 1 the byte-swapped
// one, 2 the type-tree reader under `tree`. False when the bytes ran out.
inline bool ReadStoredObject(Object& into, const dynamic_array<uint8_t>& bytes, int kind, const TypeTree& tree)
{
    MemoryCacheReader cache(bytes);
    if (kind == 2)
    {
        TypeTreeReader reader(tree.Root(), &cache, 0, bytes.size(), 0, kMemTempAlloc);
        into.TransferCheckedRead(reader);
        return true;
    }
    if (kind == 1)
    {
        SwappedBinaryStreamReader reader(kSwapEndianess, kMemTempAlloc);
        reader.GetCachedReader().Open(&cache, 0, bytes.size());
        into.TransferReadSwapped(reader);
        const bool whole = !reader.GetCachedReader().IsOutOfBounds() && !reader.HasFailed();
        reader.GetCachedReader().Close();
        return whole;
    }
    BinaryStreamReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().Open(&cache, 0, bytes.size());
    into.TransferRead(reader);
    const bool whole = !reader.GetCachedReader().IsOutOfBounds() && !reader.HasFailed();
    reader.GetCachedReader().Close();
    return whole;
}

inline bool Contains(const std::vector<std::string>& calls, const std::string& call)
{
    for (const std::string& c : calls)
        if (c == call)
            return true;
    return false;
}

// Index of the first call that begins with `prefix`, or -1.
inline int IndexOf(const std::vector<std::string>& calls, const std::string& prefix, size_t from = 0)
{
    for (size_t i = from; i < calls.size(); ++i)
        if (calls[i].compare(0, prefix.size(), prefix) == 0)
            return int(i);
    return -1;
}

constexpr int kRate = 48000;
constexpr int kBlock = 960;

class AudioWorld
{
public:
    // `settings` adjusts the manager's stored settings before it awakes.
    // A program that started the object model its own way passes false.
    explicit AudioWorld(std::function<void(AudioManager&)> settings = nullptr,
        SoundKit::OutputType output = SoundKit::kOutputManual, bool startObjectModel = true)
        : m_Folder("audio-data")
    {
        if (startObjectModel)
            StartObjectModel();
        Thread::SetCurrentThreadAsMainThread();
        m_PreviousDirectory = SetCurrentDirectory(core::string(m_Folder.root().string().c_str()));
        AudioManager::SetOutputOverride(output);
        AudioManager::SetSystemCreatedHook(&CallLog::Install);
        CallLog::Get().Take();
        manager = static_cast<AudioManager*>(Object::Produce(TypeOf<AudioManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        manager->m_SampleRate = kRate;
        manager->m_DSPBufferSize = kBlock;
        if (settings)
            settings(*manager);
        SetManagerInTable(kAudioManagerIndex, manager);
        manager->CheckConsistency();
        manager->Awake(kAwakeFromLoad);
    }
    ~AudioWorld()
    {
        for (Object* object : m_Objects)
            Object::DestroySingle(object);
        Object::DestroySingle(manager);
        SetManagerInTable(kAudioManagerIndex, nullptr);
        AudioManager::SetOutputOverride(SoundKit::kOutputAutoDetect);
        AudioManager::SetSystemCreatedHook(nullptr);
        AudioManager::SetConfigurationChangedHook(nullptr);
        SetCurrentDirectory(m_PreviousDirectory);
    }
    AudioWorld(const AudioWorld&) = delete;
    AudioWorld& operator=(const AudioWorld&) = delete;

    SoundManager& Sounds() { return *manager->GetSoundManager(); }
    SoundKit::System* Kit() { return manager->GetKitSystem(); }

    // Mixes `frames` frames (a multiple of the block) on the manual output.
    void Mix(uint32_t frames)
    {
        const uint32_t blocks = frames / uint32_t(kBlock);
        std::vector<float> out(size_t(blocks) * kBlock * 8);
        ASSERT_EQ(SoundKit::kResultOk, Kit()->mixBlocks(blocks, out.data()));
    }

    // A WAV file of a tone in the data folder; its path relative to it.
    std::string WriteTone(const std::string& name, float seconds, int channels = 1)
    {
        const size_t frames = size_t(seconds * float(kRate));
        std::vector<float> samples;
        for (float s : soundkittest::Sine(440.0f, kRate, frames, 0.5f))
            for (int c = 0; c < channels; ++c)
                samples.push_back(s);
        testsupport::writeFile(m_Folder.path(name), soundkittest::MakeWav(samples, channels, kRate, false));
        return name;
    }

    // A clip over a whole file of the data folder.
    AudioClip* MakeClip(const std::string& file, int loadType = 0, bool background = false)
    {
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->Reset();
        clip->m_Resource.m_Source = core::string(file.c_str());
        clip->m_Resource.m_Offset = 0;
        clip->m_Resource.m_Size = testsupport::readFile(m_Folder.path(file)).size();
        clip->m_LoadType = loadType;
        clip->m_LoadInBackground = background;
        clip->m_Channels = 1;
        clip->m_Frequency = kRate;
        clip->m_Length = 1.0f;
        m_Objects.push_back(clip);
        return clip;
    }

    // Runs manager updates until `done` holds (at most ~20 s of tries).
    template<class F>
    bool UpdateUntil(F done)
    {
        for (int i = 0; i < 2000 && !done(); ++i)
        {
            Sounds().Update();
            Kit()->update();
            if (!done())
                Thread::Sleep(0.01);
        }
        return done();
    }

    AudioManager* manager = nullptr;
    testsupport::TempFolder m_Folder;

private:
    core::string m_PreviousDirectory;
    std::vector<Object*> m_Objects;
};
} // namespace audiotest
