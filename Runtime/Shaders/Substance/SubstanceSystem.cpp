/*
 * Drives procedural materials through packing, computing and texture upload, with the kit's work
 * mostly on the worker thread. A request copies the material's data into a heap record; the worker
 * packs it and sends it back linked, the main thread applies it and queues the computation, and
 * the computed outputs return to wait in m_Results until Update uploads them. Records change owner
 * with each command, and materials travel as instance IDs that are resolved again on arrival.
 * m_HandlesMutex guards the state that both threads reach, namely the users of each handle and the
 * active linked data.
 */
#include "Runtime/Shaders/Substance/SubstanceSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

namespace
{
// Commands carry their records and payloads by pointer.
struct ErrorPayload
{
    int32_t materialID;
    uint32_t code;
    core::string message;
};
// Allocated by ComputeQueued for each output and freed by the kSubstanceOutput case of OnMain,
// also when the material no longer exists.
struct OutputPayload
{
    int32_t materialID;
    int32_t textureID;
    SubstanceOutputData data;
};

// A bare cast with no check: T must be the type that was posted for this command kind.
template<class T>
T* Pointer(const SubstanceCommand& command)
{
    return reinterpret_cast<T*>(uintptr_t(command.argument));
}

// The first four payload bytes hold the material's instance ID for commands that name a material.
// The copy avoids reading a byte array through an int pointer.
int32_t PayloadInt(const SubstanceCommand& command)
{
    int32_t value;
    std::memcpy(&value, command.payload, sizeof(value));
    return value;
}

// A normal map stored in alpha and green, rebuilt with its third component.
void UnpackNormalMapImage(ImageView& image)
{
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        uint8_t* p = image.GetRow(y);
        for (int x = 0; x < image.GetWidth(); ++x, p += 4)
        {
            // Bytes 0 to 255 map to -1 to 1. Alpha and green both at 255 give 1 - 1 - 1 = -1 under
            // the root, which the clamp turns into 0.
            const float nx = p[3] / 255.0f * 2 - 1, ny = p[1] / 255.0f * 2 - 1;
            const float z = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny)) * 255.0f;
            const uint8_t g = p[1];
            // Alpha has to be read before it is overwritten with 255 below.
            p[0] = p[3];
            p[1] = g;
            p[2] = uint8_t(std::min(255.0f, z));
            p[3] = 255;
        }
    }
}

// ID 0 means no material, and an object of another type also gives null, so callers must test the
// result.
ProceduralMaterial* ResolveMaterial(int32_t id)
{
    return id ? dynamic_cast<ProceduralMaterial*>(Object::IDToPointer(id)) : nullptr;
}
} // namespace

SubstanceSystem::SubstanceSystem(SubstanceKit& kit, int processorUse) : m_Kit(kit), m_ProcessorUse(processorUse), m_MainThread(std::this_thread::get_id())
{
    // The worker thread starts inside this call, before m_Queues is assigned, but it sleeps until
    // the first Update hands it a batch, so OnWorker finds the pointer set.
    m_Queues = std::make_unique<SubstanceQueues>([this](SubstanceCommand& c) { OnMain(c); }, [this](SubstanceCommand& c) { OnWorker(c); });
}

SubstanceSystem::~SubstanceSystem()
{
    // Pending commands own heap records and payloads, so they are run to the end first. The reset
    // then joins the worker while the members its handler uses still exist.
    WaitForAll();
    m_Queues.reset();
}

bool SubstanceSystem::OnMainThread() const
{
    return std::this_thread::get_id() == m_MainThread;
}

// ---- Posting ----

void SubstanceSystem::PostToWorker(int kind, ProceduralMaterialData* record, uint64_t argument)
{
    SubstanceCommand command;
    command.kind = kind;
    // A record takes precedence over argument, and ownership passes to the worker's handler. The
    // ID is repeated in the payload so that FindQueued can match without opening the record.
    command.argument = record ? uint64_t(uintptr_t(record)) : argument;
    if (record)
        std::memcpy(command.payload, &record->materialInstanceID, sizeof(int32_t));
    m_Queues->PostToWorker(command);
}

// Takes the main queue's lock, which is not recursive: a caller already between LockMainQueue and
// UnlockMainQueue would wait for itself. ComputeQueued therefore posts to m_Queues directly. The
// payload holds the ID in bytes 0 to 3 and the code in bytes 4 to 7.
void SubstanceSystem::PostToMain(int kind, ProceduralMaterialData* record, int32_t materialID, uint32_t code)
{
    SubstanceCommand command;
    command.kind = kind;
    command.argument = uint64_t(uintptr_t(record));
    std::memcpy(command.payload, &materialID, sizeof(materialID));
    std::memcpy(command.payload + 4, &code, sizeof(code));
    m_Queues->PostToMain(command, true);
}

void SubstanceSystem::PostError(int32_t materialID, uint32_t code, const char* message)
{
    SubstanceCommand command;
    command.kind = kSubstanceError;
    // Freed by the kSubstanceError case in OnMain.
    command.argument = uint64_t(uintptr_t(new ErrorPayload { materialID, code, core::string(message) }));
    m_Queues->PostToMain(command, true);
}

// Searches only commands that have not been handed over, so the worker cannot be reading the
// record found and the main thread may overwrite it. After the hand-over the result is null and a
// new record is needed.
ProceduralMaterialData* SubstanceSystem::FindQueued(int kind, int32_t materialID)
{
    for (SubstanceCommand& command : m_Queues->QueuedForWorker())
        if (command.kind == kind && PayloadInt(command) == materialID)
            return Pointer<ProceduralMaterialData>(command);
    return nullptr;
}

// ---- Main thread ----

void SubstanceSystem::QueueSubstance(ProceduralMaterial& m, int request)
{
    // A material without an engine handle is sent to packing whatever the request was; the
    // computation then follows from the kSubstanceLinked reply. Only a linked material gets a
    // compute or budget command here.
    ProceduralMaterialData& data = m.GetData();
    if (data.IsBroken() || !m.CheckNotFrozen("QueueSubstance"))
        return;
    const int b = data.loadingBehavior;
    const bool playing = IsProceduralPlayMode();
    if (!data.linkedData || !data.linkedData->engineHandle)
    {
        // Must precede QueuePack, which copies the data. Without this flag PackQueued would only
        // apply the packed record of such a material and start no computation.
        if (playing && (b == kProceduralDoNothing || b == kProceduralDoNothingAndCache))
            data.flags |= kProceduralGenerateRequested;
        // True means a pack was already waiting. One reply will serve both requests, so the
        // generation counted for this one is taken back, except for kProceduralBakeAndDiscard in
        // play mode.
        if (QueuePack(m) && !(playing && b == kProceduralBakeAndDiscard))
            m.AddPendingGenerations(-1);
        return;
    }
    if (request == kComputationRequest)
    {
        // A computation still waiting is refreshed with the newest data instead of queued twice.
        // It will report once, hence the count goes down by one.
        if (ProceduralMaterialData* queued = FindQueued(kSubstanceCompute, m.GetInstanceID()))
        {
            m.CopyDataTo(*queued);
            m.AddPendingGenerations(-1);
            return;
        }
        ProceduralMaterialData* record = new ProceduralMaterialData();
        m.CopyDataTo(*record);
        PostToWorker(kSubstanceCompute, record);
        return;
    }
    // Budget release: the images of every material of the handle go first.
    {
        std::lock_guard<std::mutex> lock(m_HandlesMutex);
        for (int32_t id : m_MaterialsByHandle[data.linkedData->engineHandle])
            if (ProceduralMaterial* user = ResolveMaterial(id))
                for (SubstanceInputImage& image : user->GetData().inputImages)
                    image.Release();
    }
    // One waiting release is enough for all materials that share the linked data, so the match is
    // on linkedData and not on the material ID.
    for (SubstanceCommand& command : m_Queues->QueuedForWorker())
        if (command.kind == kSubstanceReleaseBudget && Pointer<ProceduralMaterialData>(command)->linkedData == data.linkedData)
            return;
    ProceduralMaterialData* record = new ProceduralMaterialData();
    m.CopyDataTo(*record);
    PostToWorker(kSubstanceReleaseBudget, record);
}

// Returns true only when a pack for this material was already waiting; both a fresh post and a
// refusal for broken or linked data return false.
bool SubstanceSystem::QueuePack(ProceduralMaterial& m)
{
    const ProceduralMaterialData& data = m.GetData();
    if (data.IsBroken() || (data.linkedData && data.linkedData->engineHandle))
        return false;
    if (FindQueued(kSubstanceAppendPack, m.GetInstanceID()))
        return true;
    ProceduralMaterialData* record = new ProceduralMaterialData();
    m.CopyDataTo(*record);
    PostToWorker(kSubstanceAppendPack, record);
    // Makes the next Update post a single kSubstancePack behind all the records appended since the
    // last one.
    m_PackRequests.fetch_add(1);
    return false;
}

void SubstanceSystem::AddAnimated(int32_t id)
{
    if (std::find(m_Animated.begin(), m_Animated.end(), id) == m_Animated.end())
        m_Animated.push_back(id);
}

void SubstanceSystem::RemoveAnimated(int32_t id)
{
    m_Animated.erase(std::remove(m_Animated.begin(), m_Animated.end(), id), m_Animated.end());
}

void SubstanceSystem::RemoveMaterialOfHandle(void* handle, int32_t id)
{
    std::lock_guard<std::mutex> lock(m_HandlesMutex);
    auto found = m_MaterialsByHandle.find(handle);
    // The set may become empty but stays in the map; the deleter in MakeLinkedData erases the
    // entry with the handle.
    if (found != m_MaterialsByHandle.end())
        found->second.erase(id);
}

// The flag rises only when the main thread drains this command. A computation the worker reaches
// earlier is answered with kSubstanceNothingDone.
void SubstanceSystem::EnableComputation()
{
    SubstanceCommand command;
    command.kind = kSubstanceEnableComputation;
    m_Queues->PostToMain(command, true);
}

// Consumes the record: it is deleted even when the material has gone, and the null result tells
// the caller to queue nothing further.
ProceduralMaterial* SubstanceSystem::ApplyResult(ProceduralMaterialData* record)
{
    ProceduralMaterial* m = ResolveMaterial(record->materialInstanceID);
    if (m)
        m->ApplyData(*record);
    delete record;
    return m;
}

void SubstanceSystem::OnMain(SubstanceCommand& command)
{
    // Runs from SubstanceQueues::Update with the main queue's lock held, so a locking PostToMain
    // from any case would wait forever. Posting to the worker takes no lock and is fine.
    switch (command.kind)
    {
        case kSubstanceHandleUser:
        {
            std::lock_guard<std::mutex> lock(m_HandlesMutex);
            m_MaterialsByHandle[reinterpret_cast<void*>(uintptr_t(command.argument))].insert(PayloadInt(command));
            break;
        }
        case kSubstanceError:
        {
            std::unique_ptr<ErrorPayload> e(Pointer<ErrorPayload>(command));
            ProceduralMaterial* m = ResolveMaterial(e->materialID);
            DebugLogMessage(FormatString("%s Material(%s) Error Code (%u)", e->message.c_str(), m ? m->GetName() : "INVALID", e->code).c_str(),
                0, "", 0, kLogModeError, m ? e->materialID : 0);
            break;
        }
        case kSubstanceEnableComputation: m_ComputationEnabled.store(1); break;
        case kSubstanceQueueBudgetRelease:
            if (ProceduralMaterial* m = ResolveMaterial(PayloadInt(command)))
                QueueSubstance(*m, kBudgetReleaseRequest);
            break;
        case kSubstanceLinked:
            // The record is applied first, so QueueSubstance finds the new engine handle and goes
            // on to compute instead of packing again.
            if (ProceduralMaterial* m = ApplyResult(Pointer<ProceduralMaterialData>(command)))
                QueueSubstance(*m, kComputationRequest);
            break;
        case kSubstanceApply: ApplyResult(Pointer<ProceduralMaterialData>(command)); break;
        case kSubstanceOutput:
        {
            std::unique_ptr<OutputPayload> p(Pointer<OutputPayload>(command));
            // Grouped by material for Integrate. The output counter rises while this command is
            // still counted as pending, so IsProcessing does not turn false between the two.
            m_Results[p->materialID].push_back(Result { p->textureID, std::move(p->data) });
            m_Queues->pendingOutputs.fetch_add(1);
            break;
        }
        case kSubstanceNothingDone:
            // Stands in for the count Integrate takes back when there are outputs.
            if (ProceduralMaterial* m = ResolveMaterial(PayloadInt(command)))
                m->AddPendingGenerations(-1);
            break;
        default: break;
    }
}

void SubstanceSystem::Integrate()
{
    // The limit counts materials, not textures: all waiting outputs of one material are uploaded
    // in the same pass.
    size_t n = std::min<size_t>(m_Results.size(), kMaxIntegratedPerFrame);
    const size_t integrated = n;
    while (n-- > 0)
    {
        auto entry = m_Results.begin();
        ProceduralMaterial* m = ResolveMaterial(entry->first);
        for (Result& r : entry->second)
        {
            if (m)
                if (ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(Object::IDToPointer(r.textureID)))
                    texture->UploadGeneratedData(r.data);
            // Counted down even if the material or texture has gone; otherwise IsProcessing would
            // stay true.
            m_Queues->pendingOutputs.fetch_sub(1);
        }
        if (m)
        {
            ProceduralMaterialData& data = m->GetData();
            // Clearing the flag together with the decrement keeps a material from leaving the user
            // count twice.
            if (data.flags & kProceduralCountedUser)
            {
                data.flags &= ~uint32_t(kProceduralCountedUser);
                if (data.linkedData)
                    data.linkedData->users.fetch_sub(1);
            }
            m->AddPendingGenerations(-1);
        }
        m_Results.erase(entry); // the pixel buffers go with it
    }
    // A fence is inserted only once the last waiting output is uploaded. Its counter rises before
    // the post and falls after the worker's wait, which keeps the system busy until then.
    if (integrated > 0 && m_Queues->pendingOutputs.load() == 0)
    {
        m_Queues->pendingFences.fetch_add(1);
        GfxDevice* device = GetGfxDevice();
        PostToWorker(kSubstanceWaitFence, nullptr, device ? device->InsertCPUFence() : 0);
    }
}

void SubstanceSystem::Update(bool skipAnimation)
{
    // Posted before the queue update, so the pack command can travel in the same batch as the
    // records appended before it.
    if (m_PackRequests.exchange(0) > 0)
        PostToWorker(kSubstancePack, nullptr);
    m_Queues->Update();
    // The worker may be blocked in RequestTextureInput, and only this call lets it go on.
    ServeTextureInputRequest();
    // WaitForAll calls this until nothing is pending, so animation rests meanwhile: work queued by
    // it would prolong the wait.
    if (!m_Waiting && !skipAnimation && IsProceduralPlayMode())
    {
        TimeManager* time = GetTimeManagerPtr();
        const float now = time ? float(time->GetCurTime()) : 0.0f;
        for (size_t i = 0; i < m_Animated.size();)
        {
            if (ProceduralMaterial* m = ResolveMaterial(m_Animated[i]))
            {
                m->UpdateAnimation(now);
                ++i;
            }
            else
                m_Animated.erase(m_Animated.begin() + ptrdiff_t(i));
        }
    }
    Integrate();
}

// Blocks until the main thread has filled the image, which keeps the reference valid throughout.
// Must not be called on the main thread, whose Update is what serves the request. There is one set
// of request fields, so one request at a time.
void SubstanceSystem::RequestTextureInput(int32_t materialID, int32_t textureID, ImageView& image)
{
    m_RequestMaterial = materialID;
    m_RequestTexture = textureID;
    m_RequestImage = &image;
    // Set last, because the flag publishes the three fields above to the main thread.
    m_RequestFlag.store(1);
    m_RequestServed.acquire();
}

void SubstanceSystem::ServeTextureInputRequest()
{
    int32_t pending = 1;
    // Exchanging 1 for 0 claims the request once. From here each path must release m_RequestServed
    // exactly once, or the requester stays blocked.
    if (!m_RequestFlag.compare_exchange_strong(pending, 0))
        return;
    ImageView& image = *m_RequestImage;
    Texture* texture = m_RequestTexture ? dynamic_cast<Texture*>(Object::IDToPointer(m_RequestTexture)) : nullptr;
    if (texture && image.GetFormat() == kTexFormatRGBA32 && texture->ExtractImageInternal(image, kImageBlitBilinear, false, 0))
    {
        if (texture->GetUsageMode() == 3)
            UnpackNormalMapImage(image);
        image.FlipVertically();
        m_RequestServed.release();
        return;
    }
    if (texture)
    {
        ProceduralMaterial* m = ResolveMaterial(m_RequestMaterial);
        const char* name = m ? m->GetName() : "";
        const core::string message = texture->IsReadable()
            ? FormatString("ProceduralMaterial(%s): Texture input is compressed in undecompressable format, you should switch it to RAW, then "
                           "reimport the material", name)
            : FormatString("ProceduralMaterial(%s): Unexpected error (Texture input is not in RAM), try a reimport", name);
        DebugLogMessage(message.c_str(), 0, "", 0, kLogModeError, m_RequestTexture);
    }
    // The requester still gets defined pixels, opaque red, when the texture is absent or cannot be
    // extracted. Only an existing texture is reported as an error.
    image.Clear(ColorRGBAf(1, 0, 0, 1));
    m_RequestServed.release();
}

void SubstanceSystem::WaitForAll(SubstanceProgress* progress)
{
    // Off the main thread the loop only sleeps and polls, so the main thread must keep calling
    // Update for it to end.
    m_Waiting = true;
    int32_t count = m_RecordsToPackCount.load();
    if (progress)
        progress->total += count;
    while (IsProcessing())
    {
        if (OnMainThread())
            Update(false);
        if (progress)
        {
            const int32_t now = m_RecordsToPackCount.load();
            // Progress is the fall in records waiting to be packed. From total 4 and count 4, a
            // later count of 1 adds 3 to done, and with scale 1 the value becomes 0.75. A total of
            // 0 reports 1 and avoids the division.
            progress->done = std::min(float(progress->total), progress->done + float(count - now));
            if (progress->value)
                *progress->value = progress->total ? progress->done * progress->scale / float(progress->total) : 1.0f;
            count = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_Waiting = false;
}

// ---- Worker ----

void SubstanceSystem::OnWorker(SubstanceCommand& command)
{
    switch (command.kind)
    {
        case kSubstanceReleaseBudget:
        {
            // This record ends here, while those for packing and computing are kept and later sent
            // back or deleted.
            std::unique_ptr<ProceduralMaterialData> record(Pointer<ProceduralMaterialData>(command));
            if (record->linkedData && record->linkedData->engineHandle)
                SetMemoryBudget(*record->linkedData, false);
            break;
        }
        case kSubstancePack: PackQueued(); break;
        case kSubstanceCompute: ComputeQueued(Pointer<ProceduralMaterialData>(command)); break;
        case kSubstanceAppendPack:
            // Only collected; packing waits for kSubstancePack so that the records go through
            // together. The vector belongs to the worker, and the atomic count is what WaitForAll
            // reads from another thread.
            m_RecordsToPack.push_back(Pointer<ProceduralMaterialData>(command));
            m_RecordsToPackCount.store(int32_t(m_RecordsToPack.size()));
            break;
        case kSubstanceReleaseHandle: m_Kit.EngineRelease(reinterpret_cast<void*>(uintptr_t(command.argument))); break;
        case kSubstanceWaitFence:
            // Without a device there is nothing to wait for, but the counter still falls to match
            // the increment in Integrate.
            if (GfxDevice* device = GetGfxDevice())
                device->WaitOnCPUFence(uint32_t(command.argument));
            m_Queues->pendingFences.fetch_sub(1);
            break;
        default: break;
    }
}

void SubstanceSystem::PackQueued()
{
    if (m_RecordsToPack.empty())
        return;
    PackSubstances(*this, m_RecordsToPack);
    const bool playing = IsProceduralPlayMode();
    bool budgetRelease = false;
    int32_t last = 0;
    for (ProceduralMaterialData* record : m_RecordsToPack)
    {
        const int b = record->loadingBehavior;
        // In play mode a kProceduralDoNothing record without the request flag is only applied;
        // with the flag it goes back as kSubstanceLinked and is computed. Broken records are only
        // applied too.
        const bool applyOnly = record->IsBroken() ||
            (!(record->flags & kProceduralGenerateRequested) && playing && (b == kProceduralDoNothing || b == kProceduralDoNothingAndCache));
        if (b != kProceduralDoNothing && b != kProceduralDoNothingAndCache)
            budgetRelease = true;
        last = record->materialInstanceID;
        // Posted ahead of the record, so the handle already lists this material when the reply
        // leads to further requests.
        if (record->linkedData && !record->IsBroken())
        {
            SubstanceCommand user;
            user.kind = kSubstanceHandleUser;
            user.argument = uint64_t(uintptr_t(record->linkedData->engineHandle));
            std::memcpy(user.payload, &record->materialInstanceID, sizeof(int32_t));
            m_Queues->PostToMain(user, true);
        }
        // The record belongs to the main thread from here on and may be deleted at once, so
        // everything needed from it is read above.
        PostToMain(applyOnly ? kSubstanceApply : kSubstanceLinked, record, record->materialInstanceID);
    }
    // Must follow the records: the material needs its linked data applied, or QueueSubstance would
    // treat the release as a request to pack.
    if (budgetRelease)
        PostToMain(kSubstanceQueueBudgetRelease, nullptr, last);
    // Drops the pointers only, as the records have been passed on.
    m_RecordsToPack.clear();
    m_RecordsToPackCount.store(0);
}

void SubstanceSystem::ComputeQueued(ProceduralMaterialData* record)
{
    // Kept aside because the record is deleted or given away below.
    const int32_t id = record->materialInstanceID;
    if (m_ComputationEnabled.load() < 1)
    {
        PostToMain(kSubstanceNothingDone, nullptr, id);
        delete record;
        return;
    }
    m_Computed.clear();
    const bool done = ComputeMaterial(*this, *record, m_Computed);
    // One hold covers the record and all its outputs, so Update cannot drain half of them.
    // Integrate takes back one generation per group of results, and a split group would be counted
    // twice.
    m_Queues->LockMainQueue();
    SubstanceCommand apply;
    apply.kind = kSubstanceApply;
    apply.argument = uint64_t(uintptr_t(record));
    m_Queues->PostToMain(apply, false);
    // The generation still has to be taken back when there is no output for Integrate to handle.
    if (!done || m_Computed.empty())
    {
        SubstanceCommand nothing;
        nothing.kind = kSubstanceNothingDone;
        std::memcpy(nothing.payload, &id, sizeof(id));
        m_Queues->PostToMain(nothing, false);
    }
    else
        for (auto& output : m_Computed)
        {
            SubstanceCommand result;
            result.kind = kSubstanceOutput;
            result.argument = uint64_t(uintptr_t(new OutputPayload { id, output.first, std::move(output.second) }));
            m_Queues->PostToMain(result, false);
        }
    m_Queues->UnlockMainQueue();
    m_Computed.clear();
}

// Translates the kit's identifier to a texture ID and stores the pixels for ComputeQueued, which
// clears m_Computed before computing. Unknown identifiers are ignored.
void SubstanceSystem::DeliverOutput(uint32_t identifier, SubstanceOutputData&& data)
{
    auto found = m_OutputsBeingComputed.find(identifier);
    if (found != m_OutputsBeingComputed.end())
        m_Computed[found->second.textureInstanceID] = std::move(data);
}

void SubstanceSystem::SetMemoryBudget(SubstanceLinkedData& linked, bool active)
{
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    uint8_t record[kSubstanceResourceRecordSize];
    // The active data takes its budget from budgetCounter, other data from cacheSizeIndex. Index
    // 1, for example, gives 128 MiB.
    FillSubstanceResourceRecord(record, m_ProcessorUse, int(processors),
        SubstanceMemoryBudget(active ? linked.budgetCounter : linked.cacheSizeIndex));
    if (m_Kit.EngineSetResources(linked.engineHandle, record) != 0)
        LogError("Failed to set substance memory budget");
    if (m_Kit.EngineStart(linked.engineHandle) != 0)
        LogError("Failed to update substance memory budget");
}

void SubstanceSystem::ActivateLinkedData(const std::shared_ptr<SubstanceLinkedData>& linked)
{
    // Declared before both guards and so destroyed after them. If this is the last reference, the
    // deleter from MakeLinkedData locks m_HandlesMutex itself and would deadlock under a guard.
    std::shared_ptr<SubstanceLinkedData> previous;
    {
        std::lock_guard<std::mutex> lock(m_HandlesMutex);
        previous = m_Active.lock();
        m_Active.reset();
    }
    // The old data is lowered before the new is raised. Data on the same handle is skipped, as the
    // next call sets that handle anyway.
    if (previous && previous != linked && previous->engineHandle != linked->engineHandle)
        SetMemoryBudget(*previous, false);
    SetMemoryBudget(*linked, true);
    std::lock_guard<std::mutex> lock(m_HandlesMutex);
    m_Active = linked;
}

void SubstanceSystem::ReleaseEngineHandle(void* handle)
{
    if (!handle)
        return;
    // While the worker is busy it may be using the kit, so the release queues behind its batch. An
    // idle worker stays idle during a direct release, because only the main thread's Update wakes
    // it.
    if (OnMainThread() && m_Queues->IsWorkerBusy())
        PostToWorker(kSubstanceReleaseHandle, nullptr, uint64_t(uintptr_t(handle)));
    else
        m_Kit.EngineRelease(handle);
}

std::shared_ptr<SubstanceLinkedData> SubstanceSystem::MakeLinkedData()
{
    // The deleter runs on whichever thread drops the last reference, and that thread must not hold
    // m_HandlesMutex. It captures this, so the system must outlive the linked data it makes.
    return std::shared_ptr<SubstanceLinkedData>(new SubstanceLinkedData(), [this](SubstanceLinkedData* linked) {
        if (linked->engineHandle)
        {
            {
                std::lock_guard<std::mutex> lock(m_HandlesMutex);
                // Erased before the release, so a later handle at the same address does not
                // inherit these users. The inner scope frees the mutex before the kit is called.
                m_MaterialsByHandle.erase(linked->engineHandle);
            }
            ReleaseEngineHandle(linked->engineHandle);
        }
        delete linked;
    });
}
