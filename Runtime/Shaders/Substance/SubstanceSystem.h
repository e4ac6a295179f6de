#pragma once

// The processing system of procedural materials: the main thread queues
// linking and computation, one worker links package graphs and runs the
// kit, and the main thread integrates the results a bounded number of
// materials per frame. The player creates none (the kit is absent here);
// every caller reaches it through GetSubstanceSystem and checks for null.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <set>
#include <vector>

#include "Runtime/Shaders/Substance/ProceduralCache.h"
#include "Runtime/Shaders/Substance/ProceduralMaterial.h"
#include "Runtime/Shaders/Substance/SubstanceQueues.h"

// The kit's operations, statuses 0 on success. The engine context's output
// callback is the system's DeliverOutput.
class ImageView;

class SubstanceKit
{
public:
    struct InputDesc
    {
        uint32_t identifier = 0;
        uint32_t type = 0;
    };
    // Channel template of a formatted output: four (source, channel, low, high)
    // records in R, G, B, A slot order, then the levels flag.
    struct ChannelTemplate
    {
        struct Channel
        {
            uint32_t source = 0;
            int32_t channel = 0;
            float low = 0, high = 1;
        } slots[4];
        int32_t levels = 0;
    };
    typedef void (*IdentifierCallback)(void* user, int kind, uint32_t oldID, uint32_t newID);

    virtual ~SubstanceKit() = default;
    virtual int LinkerContextCreate(void** context, uint32_t version, uint32_t engine) = 0;
    virtual int LinkerContextSetCallback(void* context, int slot, IdentifierCallback callback, void* user) = 0;
    virtual int LinkerHandleCreate(void** handle, void* context) = 0;
    virtual int LinkerPushAssembly(void* handle, const uint8_t* bytes, size_t size) = 0;
    virtual int LinkerCreateOutputFormat(void* handle, uint32_t* identifier, uint32_t source, int kitFormat, int mipmaps,
        const ChannelTemplate& channels) = 0;
    virtual int LinkerSetConstant(void* handle, uint32_t input, const int32_t value[4]) = 0;
    virtual int LinkerSelectOutputs(void* handle, int mode, uint32_t output) = 0;
    virtual int LinkerLink(void* handle, const uint8_t** block, size_t* size) = 0;
    virtual void LinkerHandleRelease(void* handle) = 0;
    virtual void LinkerContextRelease(void* context) = 0;
    virtual int EngineHandleInit(void** engine, const uint8_t* block, size_t size) = 0;
    virtual int EngineGetInputDesc(void* engine, uint32_t index, InputDesc& desc) = 0;
    // A null value pushes a hint.
    virtual int EnginePushInput(void* engine, uint32_t flags, uint32_t index, int type, const void* value) = 0;
    virtual int EnginePushOutputs(void* engine, uint32_t flags, const uint32_t* outputs, size_t count) = 0;
    virtual int EngineStart(void* engine) = 0;
    virtual void EngineFlush(void* engine) = 0;
    virtual int EngineSetResources(void* engine, const uint8_t record[kSubstanceResourceRecordSize]) = 0;
    virtual void EngineRelease(void* engine) = 0;
};

enum SubstanceCommandKind
{
    kSubstanceHandleUser = 0,
    kSubstanceReleaseBudget = 1,
    kSubstanceError = 2,
    kSubstancePack = 3,
    kSubstanceNothing = 4,
    kSubstanceEnableComputation = 5,
    kSubstanceCompute = 6,
    kSubstanceQueueBudgetRelease = 7,
    kSubstanceAppendPack = 8,
    kSubstanceLinked = 9,
    kSubstanceReleaseHandle = 10,
    kSubstanceApply = 11,
    kSubstanceOutput = 12,
    kSubstanceWaitFence = 13,
    kSubstanceNothingDone = 14,
};

// A loading screen's view of a wait: the value slot receives done × scale / total.
struct SubstanceProgress
{
    float* value = nullptr;
    float scale = 1;
    float done = 0;
    int32_t total = 0;
};

class SubstanceSystem
{
public:
    enum { kComputationRequest = 0, kBudgetReleaseRequest = 1, kMaxIntegratedPerFrame = 40 };

    explicit SubstanceSystem(SubstanceKit& kit, int processorUse = 0);
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // Main thread.
    void Update(bool skipAnimation);
    void QueueSubstance(ProceduralMaterial& material, int request);
    bool QueuePack(ProceduralMaterial& material);
    void AddAnimated(int32_t materialID);
    void RemoveAnimated(int32_t materialID);
    void RemoveMaterialOfHandle(void* engineHandle, int32_t materialID);
    // Any thread; the main thread drives the updates meanwhile. A progress
    // record counts the materials linked while waiting.
    void WaitForAll(SubstanceProgress* progress = nullptr);
    bool IsProcessing() const { return m_Queues->IsProcessing(); }
    // Whether the worker still runs the batch it was handed: once it does
    // not, everything that batch posts waits for the main thread's update.
    bool IsWorkerBusy() const { return m_Queues->IsWorkerBusy(); }
    // Lets the worker compute (the kit's start-up posts this).
    void EnableComputation();

    // Worker: asks the main thread for an image input's pixels (RGBA32, of
    // the image's size) and waits until they are there; a texture that cannot
    // give them leaves the image red.
    void RequestTextureInput(int32_t materialID, int32_t textureID, ImageView& image);
    // Main thread: serves a pending request (part of Update).
    void ServeTextureInputRequest();

    // Worker: the kit's output callback during EngineStart.
    void DeliverOutput(uint32_t identifier, SubstanceOutputData&& data);
    // Any thread: the handle goes once the worker cannot be using it.
    void ReleaseEngineHandle(void* engineHandle);
    // New linked data: when its last holder lets go, its handle is released
    // and its materials forgotten. The system outlives every holder.
    std::shared_ptr<SubstanceLinkedData> MakeLinkedData();

    SubstanceKit& GetKit() { return m_Kit; }
    size_t GetPendingResultCount() const { return m_Results.size(); }

    // Worker side, public for the linking code.
    void PostToMain(int kind, ProceduralMaterialData* record, int32_t materialID = 0, uint32_t code = 0);
    void PostError(int32_t materialID, uint32_t code, const char* message);
    void SetMemoryBudget(SubstanceLinkedData& linked, bool active);
    void ActivateLinkedData(const std::shared_ptr<SubstanceLinkedData>& linked);
    std::map<uint32_t, ProceduralTextureOutput>& OutputsBeingComputed() { return m_OutputsBeingComputed; }

private:
    struct Result
    {
        int32_t textureID;
        SubstanceOutputData data;
    };
    void OnMain(SubstanceCommand& command);
    void OnWorker(SubstanceCommand& command);
    void PostToWorker(int kind, ProceduralMaterialData* record, uint64_t argument = 0);
    bool HasQueued(int kind, int32_t materialID, const SubstanceLinkedData* linked);
    ProceduralMaterialData* FindQueued(int kind, int32_t materialID);
    ProceduralMaterial* ApplyResult(ProceduralMaterialData* record);
    bool OnMainThread() const;
    void PackQueued();
    void ComputeQueued(ProceduralMaterialData* record);
    void Integrate();

    SubstanceKit& m_Kit;
    int m_ProcessorUse;
    std::unique_ptr<SubstanceQueues> m_Queues;
    std::atomic<int32_t> m_PackRequests { 0 };
    std::atomic<int32_t> m_ComputationEnabled { 0 };
    std::vector<ProceduralMaterialData*> m_RecordsToPack;
    std::atomic<int32_t> m_RecordsToPackCount { 0 }; // the worker's count, for waiting threads
    std::map<uint32_t, ProceduralTextureOutput> m_OutputsBeingComputed;
    SubstanceOutputMap m_Computed;
    std::map<int32_t, std::vector<Result>> m_Results;
    std::vector<int32_t> m_Animated;
    std::weak_ptr<SubstanceLinkedData> m_Active;
    std::mutex m_HandlesMutex; // the handle map and the active data: either thread may drop the last reference
    std::map<void*, std::set<int32_t>> m_MaterialsByHandle;
    std::thread::id m_MainThread;
    bool m_Waiting = false;
    int32_t m_RequestMaterial = 0, m_RequestTexture = 0;
    ImageView* m_RequestImage = nullptr;
    std::atomic<int32_t> m_RequestFlag { 0 };
    std::binary_semaphore m_RequestServed { 0 };
};

// Linking and computation on the worker.
void PackSubstances(SubstanceSystem& system, std::vector<ProceduralMaterialData*>& records);
bool ComputeMaterial(SubstanceSystem& system, ProceduralMaterialData& record, SubstanceOutputMap& computed);
// Formats every output of a record for linking; the kit's status.
int ShuffleOutputs(SubstanceKit& kit, void* linker, ProceduralMaterialData& record);
