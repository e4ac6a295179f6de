/*
 * Collects event records into a fixed set of in-memory groups and stores each group as a folder of
 * small files that can be loaded again later. QueueEvent hands a record to a scheduled job, which
 * appends it to the current group. The group is closed when it is full, its time is up, a flush is
 * asked for, or an event wants sending at once or needs another mode. Closing saves the group,
 * tells the listener while the producer is running or paused, and frees the slot unless the
 * dispatcher holds the group. Initialize must come before Start, and UpdateTimer has to be called
 * repeatedly for the time limit to work.
 */
#include "Runtime/Analytics/DataProducer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "Runtime/Analytics/CloudEventRecord.h"
#include "Runtime/Analytics/CloudJobScheduler.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Hashing/XXHash32.h"

namespace VororEngine
{
namespace CloudWebService
{
namespace
{
uint64_t SystemWallSeconds()
{
    return uint64_t(std::time(nullptr));
}

// Counts from the first call, which returns 0, not from process start. The steady clock keeps time
// limits unaffected when the wall clock is changed.
uint64_t SystemSecondsSinceStartup()
{
    static const auto start = std::chrono::steady_clock::now();
    return uint64_t(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

std::atomic<DataProducer::SecondsSource> gWallSeconds{&SystemWallSeconds};
std::atomic<DataProducer::SecondsSource> gSecondsSinceStartup{&SystemSecondsSinceStartup};
// Shared by all groups and wraps from 65535 to 0, so it separates block ids made within the same
// second.
std::atomic<uint16_t> gBlockCounter{0};

const char* const kEventsFile = "e";
const char* const kHeaderFile = "s";
const char* const kModeFile = "g";
const char* const kDoneMarkerFile = "d";

// A whole small file, refused (false) when it is larger than `limit`.
bool ReadLimitedFile(const core::string& path, uint64_t limit, core::string& out)
{
    // Cleared first, so every failing path leaves the output empty. An existing file of length 0
    // succeeds, also with empty output.
    out.clear();
    File file;
    if (!file.Open(path, kFileRead))
        return false;
    const uint64_t length = file.GetLength();
    if (length > limit)
        return false;
    std::string bytes(size_t(length), '\0');
    if (length != 0 && file.Read(bytes.data(), length) != length)
        return false;
    out.assign(bytes.data(), bytes.size());
    return true;
}
} // namespace

void DataProducer::SetClocks(SecondsSource wallSeconds, SecondsSource secondsSinceStartup)
{
    // Passing null puts the system clock back.
    gWallSeconds = wallSeconds ? wallSeconds : &SystemWallSeconds;
    gSecondsSinceStartup = secondsSinceStartup ? secondsSinceStartup : &SystemSecondsSinceStartup;
}

uint64_t DataProducer::WallSeconds()
{
    return gWallSeconds.load()();
}

uint64_t DataProducer::SecondsSinceStartup()
{
    return gSecondsSinceStartup.load()();
}

void DataProducer::SetNextBlockCounter(uint16_t value)
{
    gBlockCounter = value;
}

uint16_t DataProducer::TakeBlockCounter()
{
    return gBlockCounter.fetch_add(1);
}

// ---- EventGroup ----

void EventGroup::Setup(int16_t index, DataProducer* owner, const core::string& archiveFolder)
{
    // Reset leaves the index, owner and archive folder alone, so these three survive each reuse of
    // the slot.
    Reset();
    m_Index = index;
    m_Owner = owner;
    m_ArchiveFolder = archiveFolder;
}

// Returns the slot to its unused state in memory only: the files of a saved group stay on disk.
// Each record is released once, matching the reference the group holds.
void EventGroup::Reset()
{
    m_FolderName = core::string();
    m_ModeText.clear();
    m_SessionHeader.clear();
    for (CloudEventRecord* record : m_Events)
        record->Release();
    m_Events.clear();
    m_InUse = m_Dirty = m_HeaderDirty = m_HeldByDispatcher = false;
    m_TimerStarted = false;
    m_FlushRequested = false;
    m_BlockId = 0;
    m_CreationTime = 0;
    m_Counter = 0;
    m_DeleteResults = DeleteResults();
}

void EventGroup::AssignBlockId()
{
    const uint32_t now = uint32_t(DataProducer::WallSeconds());
    const uint16_t counter = DataProducer::TakeBlockCounter();
    m_CreationTime = now;
    m_Counter = counter;
    // The widened multiply is needed because the product does not fit in 32 bits. The counter
    // stays below 65536 and so below 100000, which lets Load split the id again: second 1700000000
    // with counter 42 gives 170000000000042.
    m_BlockId = uint64_t(now) * 100000u + counter;
}

void EventGroup::Append(CloudEventRecord* record)
{
    // The group takes its own reference, so the caller may release its own afterwards.
    record->Retain();
    m_Events.push_back(record);
    // An id of 0 means not yet assigned. The first event therefore fixes the creation time, and
    // later ones keep it.
    if (m_BlockId == 0)
        AssignBlockId();
    m_Dirty = true;
}

core::string EventGroup::GetFolderPath() const
{
    return AppendPathName(m_ArchiveFolder, m_FolderName);
}

// Rewrites the whole file, one record per line. Nonzero flags go in front in parentheses, so flags
// 5 and text abc become "(5)abc". The line feed is the separator, so a record's text must not
// contain one.
bool EventGroup::WriteEventsFile()
{
    std::string lines;
    for (const CloudEventRecord* record : m_Events)
    {
        if (record->dispatchFlags != 0)
        {
            char prefix[16];
            std::snprintf(prefix, sizeof(prefix), "(%u)", record->dispatchFlags);
            lines += prefix;
        }
        lines.append(record->text.c_str(), record->text.size());
        lines += '\n';
    }
    const core::string path = AppendPathName(GetFolderPath(), kEventsFile);
    return WriteBytesToFile(lines.data(), lines.size(), path);
}

bool EventGroup::Save()
{
    // The name is chosen once, from the block id and a hash of the header at that moment. Later
    // saves reuse it, so they update the same folder even if the header has changed.
    if (m_FolderName.empty())
    {
        if (m_BlockId == 0)
            AssignBlockId();
        const uint32_t hash = ComputeXXHash32(m_SessionHeader.c_str(), m_SessionHeader.size());
        char name[48];
        std::snprintf(name, sizeof(name), "%llu.%08x", (unsigned long long)m_BlockId, hash);
        m_FolderName = name;
    }
    const core::string folder = GetFolderPath();
    if (!CreateDirectoryAtPath(folder, false))
        return false;

    bool headerOk = true;
    if (m_HeaderDirty)
    {
        headerOk = WriteBytesToFile(m_SessionHeader.c_str(), m_SessionHeader.size(), AppendPathName(folder, kHeaderFile));
        if (!m_ModeText.empty())
            WriteBytesToFile(m_ModeText.c_str(), m_ModeText.size(), AppendPathName(folder, kModeFile));
    }
    // The events file is written even when the group is empty, which clears out old lines, but an
    // empty group does not count as stored events. Save then succeeds only through the header.
    const bool eventsOk = WriteEventsFile() && !m_Events.empty();
    if (!headerOk && !eventsOk)
        return false;
    m_Dirty = false;
    m_HeaderDirty = false;
    return true;
}

// Returns false both when nothing has changed and when the write fails; after a failure the group
// stays dirty, so the call can be repeated. Unlike Save, it does not create the folder, so the
// group must have been saved or loaded before.
bool EventGroup::SaveEvents()
{
    if (!m_Dirty)
        return false;
    if (!WriteEventsFile())
        return false;
    m_Dirty = false;
    return true;
}

void EventGroup::ParseLine(const char* line, size_t length)
{
    if (length == 0)
        return;
    uint32_t flags = 0;
    size_t textStart = 0;
    if (line[0] == '(')
    {
        const void* close = std::memchr(line, ')', length);
        size_t digits = 1;
        uint64_t value = 0;
        // Stopping once the value exceeds 32 bits keeps the 64-bit sum from overflowing. For
        // "(4294967296)x" the check below then fails, and the whole line is kept as text with
        // flags 0.
        while (digits < length && line[digits] >= '0' && line[digits] <= '9' && value <= 0xFFFFFFFFu)
            value = value * 10 + uint64_t(line[digits++] - '0');
        if (close && digits > 1 && value <= 0xFFFFFFFFu)
        {
            flags = uint32_t(value);
            textStart = size_t(static_cast<const char*>(close) - line) + 1;
        }
    }
    // No Retain here, in contrast to Append. The group is not marked dirty either, as the record
    // came from the file.
    CloudEventRecord* record = new CloudEventRecord();
    record->text.assign(line + textStart, length - textStart);
    record->dispatchFlags = flags;
    record->owner = m_Owner;
    m_Events.push_back(record);
}

// Needs the archive folder from Setup. Succeeds when either the events file or the header file
// could be read, so a folder with just one of them is still usable.
bool EventGroup::Load(const core::string& folderName, char* buffer, size_t bufferSize)
{
    uint64_t blockId = 0;
    // Reads the digits up to the first other character, which is the dot before the hash. From
    // "170000000000042.0000abcd" this takes 170000000000042, which splits below into second
    // 1700000000 and counter 42.
    for (size_t i = 0; i < folderName.size() && folderName[i] >= '0' && folderName[i] <= '9'; ++i)
        blockId = blockId * 10 + uint64_t(folderName[i] - '0');
    m_BlockId = blockId;
    m_CreationTime = uint32_t(blockId / 100000u);
    m_Counter = int32_t(blockId % 100000u);
    m_FolderName = folderName;

    for (CloudEventRecord* record : m_Events)
        record->Release();
    m_Events.clear();

    const core::string folder = GetFolderPath();
    bool eventsOk = false;
    File file;
    if (buffer && bufferSize != 0 && file.Open(AppendPathName(folder, kEventsFile), kFileRead))
    {
        const uint64_t length = file.GetLength();
        if (length != 0 && length <= kStoredEventsLimit)
        {
            // Holds the start of a line that continues in the next chunk, so the buffer may be
            // smaller than a line.
            std::string pending;
            bool overlong = false;
            uint64_t total = 0;
            while (total < length)
            {
                const uint64_t got = file.Read(buffer, bufferSize);
                if (got == 0)
                    break;
                total += got;
                size_t start = 0;
                for (size_t i = 0; i < got; ++i)
                {
                    if (buffer[i] != '\n')
                        continue;
                    if (!overlong)
                    {
                        // A line lying wholly inside the chunk is parsed straight from the buffer;
                        // only one that began in an earlier chunk is joined first.
                        if (pending.empty())
                            ParseLine(buffer + start, i - start);
                        else
                        {
                            pending.append(buffer + start, i - start);
                            if (pending.size() <= kStoredEventLineLimit)
                                ParseLine(pending.data(), pending.size());
                        }
                    }
                    pending.clear();
                    overlong = false;
                    start = i + 1;
                }
                if (!overlong && start < got)
                {
                    pending.append(buffer + start, got - start);
                    if (pending.size() > kStoredEventLineLimit)
                    {
                        // Too long to be one of ours: skipped up to its line feed.
                        pending.clear();
                        overlong = true;
                    }
                }
            }
            // The last line may lack its line feed and still counts as a record.
            if (!overlong && !pending.empty())
                ParseLine(pending.data(), pending.size());
            // A short read leaves the events marked as failed, and the result then depends on the
            // header.
            eventsOk = total == length;
        }
    }

    const bool headerOk = ReadLimitedFile(AppendPathName(folder, kHeaderFile), kStoredHeaderLimit, m_SessionHeader);
    if (!headerOk)
        m_SessionHeader.clear();
    if (!ReadLimitedFile(AppendPathName(folder, kModeFile), kStoredHeaderLimit, m_ModeText))
        m_ModeText.clear();
    const bool ok = eventsOk || headerOk;
    if (ok)
    {
        m_Dirty = false;
        m_HeaderDirty = false;
    }
    return ok;
}

bool EventGroup::DeleteFolder()
{
    const core::string folder = GetFolderPath();
    // Success is judged by whether the folder is gone, not by what DeletePath returns. Leaving
    // here keeps the delete results as they were; they are filled in only after both attempts have
    // failed.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        DeletePath(folder, true);
        if (!PathExists(folder))
            return true;
    }
    m_DeleteResults = DeleteResults();
    m_DeleteResults.folderLocked = IsPathLocked(folder);
    const char* const files[2] = {kEventsFile, kHeaderFile};
    bool* const deleted[2] = {&m_DeleteResults.eventsDeleted, &m_DeleteResults.headerDeleted};
    bool* const locked[2] = {&m_DeleteResults.eventsLocked, &m_DeleteResults.headerLocked};
    for (int i = 0; i < 2; ++i)
    {
        const core::string path = AppendPathName(folder, files[i]);
        // A file that does not exist counts as deleted.
        if (!PathExists(path) || DeletePath(path, false))
        {
            *deleted[i] = true;
            continue;
        }
        *locked[i] = IsPathLocked(path);
        // What stays is never sent again: a folder its user may not write to
        // keeps no "d" marker either, so a later run would load every line
        // but a spoiled first one. Emptied to one line feed, no record parses.
        File spoil;
        if (spoil.Open(path, kFileWrite))
            spoil.Write("\n", 1);
        // Closed before deleting, since on Windows an open handle can block the removal.
        spoil.Close();
        *deleted[i] = DeletePath(path, false);
    }
    // With the single files gone, the folder may now be removable, along with whatever else it
    // holds.
    DeletePath(folder, true);
    return !PathExists(folder);
}

bool EventGroup::HasDoneMarker() const
{
    return IsFileCreated(AppendPathName(GetFolderPath(), kDoneMarkerFile));
}

// The marker is an empty file; its existence alone is what HasDoneMarker tests.
bool EventGroup::WriteDoneMarker()
{
    return WriteBytesToFile("", 0, AppendPathName(GetFolderPath(), kDoneMarkerFile));
}

// Drops records from the front in memory only and marks the group dirty; the file still lists them
// until SaveEvents or Save runs. A count beyond the end removes all of them, and 0 changes
// nothing.
void EventGroup::RemoveFirst(size_t count)
{
    if (count > m_Events.size())
        count = m_Events.size();
    if (count == 0)
        return;
    for (size_t i = 0; i < count; ++i)
        m_Events[i]->Release();
    m_Events.erase(m_Events.begin(), m_Events.begin() + std::ptrdiff_t(count));
    m_Dirty = true;
}

// ---- DataProducer ----

bool DataProducer::Initialize(const core::string& archiveFolder, ICloudJobScheduler* scheduler)
{
    if (m_State.load() != kOff)
        return false;
    m_Scheduler = scheduler;
    // kGroupCount, one past the last slot, stands for no current group.
    m_CurrentGroup = kGroupCount;
    for (int i = 0; i < kGroupCount; ++i)
        m_Groups[i].Setup(int16_t(i), this, archiveFolder);
    // Set last, so calls that check the state are refused until the groups are set up.
    m_State = kReady;
    return true;
}

bool DataProducer::Start(const core::string& sessionHeader, int32_t maxEventsPerGroup, int32_t maxSecondsOpen)
{
    const int32_t state = m_State.load();
    if (state == kOff)
        return false;
    // While running, the new header and limits are ignored. From the ready or paused state they
    // are taken over, but the header reaches only groups opened afterwards.
    if (state == kRunning)
        return true;
    m_MaxEventsPerGroup = maxEventsPerGroup;
    m_MaxSecondsOpen = maxSecondsOpen;
    m_SessionHeader = sessionHeader;
    m_TimerArmed = 1;
    m_TimerToken = 0;
    m_SeenToken = 0;
    m_State = kRunning;
    return true;
}

bool DataProducer::Pause(bool saveNow)
{
    if (m_State.load() != kRunning)
        return false;
    // Paused still counts as active for QueueEvent and CloseGroup: events are accepted and the
    // listener is told. Only the timer check stops.
    m_State = kPaused;
    if (saveNow)
        m_Scheduler->ScheduleJob(&CloseCurrentGroupJob, this);
    return true;
}

bool DataProducer::Stop()
{
    const int32_t state = m_State.load();
    if (state != kRunning && state != kPaused)
        return false;
    // Changed before closing, so CloseGroup saves the group without calling the listener.
    m_State = kReady;
    m_TimerArmed = 0;
    const int32_t current = m_CurrentGroup.load();
    // With jobs still queued the group is left open, and AddEvent closes it when it handles the
    // last one.
    if (m_PendingJobs.load() == 0 && current < kGroupCount)
        CloseGroup(m_Groups[current]);
    return true;
}

// Changes the state and nothing else. Stop refuses once the state is off, so it has to be called
// first if the current group is to be closed.
bool DataProducer::Off()
{
    if (m_State.load() == kOff)
        return false;
    m_State = kOff;
    return true;
}

bool DataProducer::Flush()
{
    if (m_State.load() == kOff)
        return false;
    // The job looks up the current group when it runs, so events whose jobs ran before it are
    // included.
    m_Scheduler->ScheduleJob(&CloseCurrentGroupJob, this);
    return true;
}

bool DataProducer::IsRunningOrPaused() const
{
    const int32_t state = m_State.load();
    return state == kRunning || state == kPaused;
}

bool DataProducer::QueueEvent(CloudEventRecord* record)
{
    if (!record || !IsRunningOrPaused())
        return false;
    // Counted before the job is scheduled, so Stop cannot see zero while this event is on its way.
    m_PendingJobs.fetch_add(1);
    record->owner = this;
    // This reference belongs to the job, which releases it after AddEvent; the group takes another
    // in Append.
    record->Retain();
    m_Scheduler->ScheduleJob(&AddEventJob, record);
    return true;
}

void DataProducer::AddEventJob(void* userData)
{
    CloudEventRecord* record = static_cast<CloudEventRecord*>(userData);
    DataProducer* self = record->owner;
    self->AddEvent(record);
    record->Release();
    // Lowered only after AddEvent, which relies on its own job still being counted: there, a count
    // of 1 means no other event is waiting.
    self->m_PendingJobs.fetch_sub(1);
}

bool DataProducer::AddEvent(CloudEventRecord* record)
{
    // Runs at most a few times: a mode conflict closes the group, and the next pass takes a free
    // slot for the same record.
    for (;;)
    {
        int32_t current = m_CurrentGroup.load();
        if (current >= kGroupCount)
        {
            Mutex::AutoLock lock(m_Mutex);
            for (int i = 0; i < kGroupCount; ++i)
            {
                if (!m_Groups[i].IsInUse())
                {
                    m_Groups[i].SetInUse(true);
                    m_Groups[i].SetSessionHeader(m_SessionHeader);
                    current = i;
                    break;
                }
            }
            // Every slot is in use, for example because the dispatcher still holds closed groups.
            // The record is then not added to a group.
            if (current >= kGroupCount)
            {
                m_CurrentGroup = kGroupCount;
                return false;
            }
            m_CurrentGroup = current;
        }
        EventGroup& group = m_Groups[current];

        core::string mode;
        if (record->kind == kCloudEventCustomUrl)
        {
            char prefix[16];
            std::snprintf(prefix, sizeof(prefix), "%u|", 3u);
            mode = prefix;
            mode.append(record->customUrl);
        }
        else if (record->kind == kCloudEventLine)
            mode = "2";

        // All events in a group share one mode. Records with no mode text go together, and so do
        // line events under "2".
        if (!mode.empty() || !group.GetModeText().empty())
        {
            if (group.GetEvents().empty())
            {
                if (!(mode == group.GetModeText()))
                    group.SetModeText(mode);
            }
            else if (record->kind == kCloudEventCustomUrl || !(mode == group.GetModeText()))
            {
                m_TimerArmed = 0;
                CloseGroup(group);
                continue;
            }
        }

        group.Append(record);
        // Checked after appending, so with a limit of 3 the third event closes the group. A limit
        // of 1 or less closes it after every event.
        const bool full = int32_t(group.GetEvents().size()) >= m_MaxEventsPerGroup;
        if (IsRunningOrPaused())
        {
            const bool sendNow = (record->dispatchFlags & kCloudEventSendNow) != 0;
            if (!sendNow && (record->dispatchFlags & kCloudEventStoreNow) != 0)
            {
                group.Save();
                // The listener hears of an opened group only if its first event asks for storing.
                // Later ones just save again.
                if (group.GetEvents().size() == 1 && m_Listener)
                    m_Listener->OnGroupOpened(group);
            }
            if (!group.m_TimerStarted && !sendNow && !full)
            {
                // The creation time goes in the upper half and the slot in the low 16 bits, so a
                // reused slot opened in another second gives a new token. UpdateTimer restarts its
                // clock when the token changes.
                m_TimerToken = (uint64_t(group.GetCreationTime()) << 32) | uint64_t(uint16_t(group.GetIndex()));
                group.m_TimerStarted = true;
                group.m_FlushRequested = false;
                m_TimerArmed = 1;
            }
            if (full || sendNow)
            {
                m_TimerArmed = 0;
                CloseGroup(group);
            }
        }
        else if (full || m_PendingJobs.load() == 1)
            CloseGroup(group);
        return true;
    }
}

void DataProducer::CloseGroup(EventGroup& group)
{
    int32_t expected = group.GetIndex();
    // Detaches the group only if it is still the current one. A group closed late must not push
    // out the one that has taken its place.
    m_CurrentGroup.compare_exchange_strong(expected, kGroupCount);
    group.m_TimerStarted = false;
    group.m_FlushRequested = false;
    // Saved before the listener is called, so the folder is already written when the dispatcher
    // gets the group. A group unchanged since its last save is not written again.
    if (group.IsDirty())
        group.Save();
    if (m_Listener && IsRunningOrPaused())
        m_Listener->OnGroupClosed(group);
    // Read after the listener returns, so a listener that wants to keep the group must have marked
    // it held by then. Otherwise its records are released and the slot becomes free.
    if (!group.IsHeldByDispatcher())
        group.Reset();
}

void DataProducer::CloseCurrentGroup()
{
    const int32_t current = m_CurrentGroup.load();
    if (current >= kGroupCount)
        return;
    m_TimerArmed = 0;
    CloseGroup(m_Groups[current]);
}

void DataProducer::CloseCurrentGroupJob(void* producer)
{
    static_cast<DataProducer*>(producer)->CloseCurrentGroup();
}

void DataProducer::TimerExpiredJob(void* userData)
{
    EventGroup* group = static_cast<EventGroup*>(userData);
    DataProducer* self = group->m_Owner;
    // The group may have been closed or reused between scheduling and running. CloseGroup clears
    // both flags and a newly started timer clears the request, so a stale job does nothing.
    if (group->m_TimerStarted && group->m_FlushRequested && self->IsRunningOrPaused())
        self->CloseGroup(*group);
}

void DataProducer::UpdateTimer()
{
    if (m_State.load() != kRunning || m_TimerArmed.load() == 0)
        return;
    const uint32_t now = uint32_t(SecondsSinceStartup());
    const uint64_t token = m_TimerToken.load();
    if (token != m_SeenToken)
    {
        m_SeenToken = token;
        // Time is counted from the first check that sees the new token, not from when the event
        // was added.
        m_TimerStart = now;
    }
    // Unsigned subtraction stays correct across a wrap of the 32-bit seconds: start 4294967294 and
    // now 3 give 5.
    if (int32_t(now - m_TimerStart) < m_MaxSecondsOpen)
        return;
    // Disarmed before scheduling, so one expiry does not queue a new job on every later call.
    m_TimerArmed = 0;
    const uint32_t index = uint32_t(token & 0xFFFFu);
    if (index >= uint32_t(kGroupCount))
        return;
    // Set before the job is scheduled, because the job closes the group only when it finds this
    // flag.
    m_Groups[index].m_FlushRequested = true;
    m_Scheduler->ScheduleJob(&TimerExpiredJob, &m_Groups[index]);
}
} // namespace CloudWebService
} // namespace VororEngine
