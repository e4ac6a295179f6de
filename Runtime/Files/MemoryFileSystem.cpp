/*
 * Keeps files in memory, in layers. MemoryFileData subclasses hold the bytes behind a reference
 * count: spread over blocks, in one piece, or as a stream passed from a writer to a reader through
 * reused blocks. A MemoryFile adds a position and a mode to one reference, and MemoryFileSystem
 * maps lower-case keys to nodes whose data is null for directories. Open finds a node under
 * m_Mutex and puts a MemoryFile on its data into the entry; reads and writes then use that file
 * without m_Mutex, and Close drops its reference.
 */
#include "Runtime/Files/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
// The object is built in labelled memory, so it must be freed through DeleteWithLabelOf or
// MemoryFileData::Release and not with plain delete.
template<class T, class... Args>
T* NewWithLabel(MemLabel label, Args&&... args)
{
    void* memory = AllocateMemory(sizeof(T), 16, label);
    return new (memory) T(std::forward<Args>(args)...);
}

template<class T>
void DeleteWithLabelOf(T* object, MemLabel label)
{
    object->~T();
    FreeMemory(object, label);
}
}

// New data comes with one reference that belongs to its creator; whoever drops the last one
// destroys the data. acq_rel makes what other holders wrote visible to the destroying thread.
void MemoryFileData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is part of the object, so it is copied out before the destructor runs.
        MemLabel label = m_Label;
        this->~MemoryFileData();
        FreeMemory(this, label);
    }
}

// Multi-block data.

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabel label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize), m_Blocks(label)
{
    m_Blocks.reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        if (block)
            FreeMemory(block, m_Label);
}

// Copies block by block up to m_Size. For 500 bytes at 8000 with blocks of 8192, the first piece
// is 192 bytes from block 0 and the second 308 from block 1. A slot without memory reads as zeros.
uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Lock);
    if (position >= m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (uint64_t done = 0; done < size;)
    {
        uint64_t at = position + done;
        uint64_t block = at / m_BlockSize, offset = at % m_BlockSize;
        uint64_t piece = std::min(size - done, m_BlockSize - offset);
        if (block < m_Blocks.size() && m_Blocks[block])
            std::memcpy(out + done, m_Blocks[block] + offset, piece);
        else
            std::memset(out + done, 0, piece);
        done += piece;
    }
    return size;
}

// Allocates the blocks it touches and leaves gaps as null slots. On empty data with blocks of
// 8192, one byte at 20000 gives 3 slots, memory for slot 2 alone and a size of 20001.
uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* data)
{
    Mutex::AutoLock lock(m_Lock);
    if (size == 0)
        return 0;
    // Rounded down plus one, so 8192 bytes at 0 with blocks of 8192 give 2 slots, the second null.
    // The extra slot does no harm because m_Size, not the slot count, marks the end.
    uint64_t needed = (position + size) / m_BlockSize + 1;
    if (m_Blocks.size() < needed)
        m_Blocks.resize_initialized(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    for (uint64_t done = 0; done < size;)
    {
        uint64_t at = position + done;
        uint64_t block = at / m_BlockSize, offset = at % m_BlockSize;
        uint64_t piece = std::min(size - done, m_BlockSize - offset);
        if (!m_Blocks[block])
        {
            m_Blocks[block] = static_cast<uint8_t*>(AllocateMemory(m_BlockSize, 16, m_Label));
            // Cleared because a write may cover just a part of the block, and the rest can come to
            // lie below m_Size.
            std::memset(m_Blocks[block], 0, m_BlockSize);
        }
        std::memcpy(m_Blocks[block] + offset, in + done, piece);
        done += piece;
    }
    m_Size = std::max(m_Size, position + size);
    return size;
}

// Rounds up to the blocks needed and frees the others. Cutting 20000 bytes to 10000 with blocks of
// 8192 keeps 2 blocks and clears the last 6384 bytes of the second. Growing adds null slots, which
// take no block memory until written.
void MultiBlocksMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Lock);
    uint64_t keep = (size + m_BlockSize - 1) / m_BlockSize;
    for (uint64_t i = keep; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
            FreeMemory(m_Blocks[i], m_Label);
    if (keep < m_Blocks.size())
        m_Blocks.resize_uninitialized(keep);
    else
        m_Blocks.resize_initialized(keep, nullptr);
    // Bytes of the last kept block past the new end must read as zeros later.
    if (size < m_Size && keep > 0 && m_Blocks[keep - 1] && size % m_BlockSize)
        std::memset(m_Blocks[keep - 1] + size % m_BlockSize, 0, m_BlockSize - size % m_BlockSize);
    m_Size = size;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Size;
}

size_t MultiBlocksMemoryFileData::AllocatedBlockCount()
{
    Mutex::AutoLock lock(m_Lock);
    return static_cast<size_t>(std::count_if(m_Blocks.begin(), m_Blocks.end(), [](uint8_t* b) { return b != nullptr; }));
}

// Gives a view of all bytes in one piece and holds m_Lock until UnlockData, which has to follow on
// the same thread. Data within a first block that has memory is shown in place; other data is
// copied together. Empty data gives a null view, and the lock is held all the same.
bool MultiBlocksMemoryFileData::LockData(const uint8_t** view)
{
    m_Lock.Lock();
    if (m_Size == 0)
        *view = nullptr;
    else if (m_Size <= m_BlockSize && !m_Blocks.empty() && m_Blocks[0])
        *view = m_Blocks[0];
    else
    {
        uint8_t* copy = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(m_Size), 16, m_Label));
        // Read takes m_Lock again while it is held here, so this relies on a lock its owner may
        // enter twice.
        Read(0, m_Size, copy);
        *view = copy;
    }
    return true;
}

void MultiBlocksMemoryFileData::UnlockData(const uint8_t* view)
{
    // A view other than block 0 is the copy LockData made. The test needs the same block 0 as at
    // LockData, so the holder must not write or resize in between.
    if (view && (m_Blocks.empty() || view != m_Blocks[0]))
        FreeMemory(const_cast<uint8_t*>(view), m_Label);
    m_Lock.Unlock();
}

// Deep copy that keeps gaps as gaps. It carries one reference for the caller and lives under
// kMemFile, whatever label the source has.
MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Lock);
    MultiBlocksMemoryFileData* copy = NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile, m_BlockSize);
    copy->m_Blocks.resize_initialized(m_Blocks.size(), nullptr);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
        {
            copy->m_Blocks[i] = static_cast<uint8_t*>(AllocateMemory(m_BlockSize, 16, kMemFile));
            std::memcpy(copy->m_Blocks[i], m_Blocks[i], m_BlockSize);
        }
    copy->m_Size = m_Size;
    return copy;
}

// Single-block data.

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabel label, void* bytes, uint64_t length, bool takeOwnership)
    : MemoryFileData(label)
{
    // Given bytes are used in place. With takeOwnership they end in FreeMemory under this label,
    // so they must have been allocated to match; without it the caller has to keep them alive.
    // When bytes is null, length reserves capacity and leaves the size alone.
    if (bytes)
    {
        m_Data = static_cast<uint8_t*>(bytes);
        m_Size = m_Capacity = length;
        m_Owned = takeOwnership;
    }
    else if (length)
        Grow(length);
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Data)
        FreeMemory(m_Data, m_Label);
}

// Moves the contents into owned memory of at least this capacity. Borrowed memory is replaced even
// when it is large enough, and is left to its creator.
void SingleBlockMemoryFileData::Grow(uint64_t capacity)
{
    if (capacity <= m_Capacity && m_Owned)
        return;
    uint64_t target = std::max(capacity, m_Capacity);
    uint8_t* data = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(std::max<uint64_t>(target, 1)), 16, m_Label));
    if (m_Size)
        std::memcpy(data, m_Data, static_cast<size_t>(m_Size));
    if (m_Owned && m_Data)
        FreeMemory(m_Data, m_Label);
    m_Data = data;
    m_Capacity = target;
    m_Owned = true;
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Lock);
    if (position >= m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    std::memcpy(buffer, m_Data + position, static_cast<size_t>(size));
    return size;
}

// Owned memory at least doubles, so many small appends cost few copies: with 100 bytes full, 10
// more at 95 need 105 and get 200. Borrowed memory takes what fits, so the same write stores 5
// bytes and returns 5.
uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* data)
{
    Mutex::AutoLock lock(m_Lock);
    if (!m_Owned)
    {
        // The creator's memory never grows.
        if (position >= m_Capacity)
            return 0;
        size = std::min(size, m_Capacity - position);
    }
    else if (position + size > m_Capacity)
        Grow(std::max(2 * m_Capacity, position + size));
    // Bytes between the old end and a later write position read as zeros.
    if (position > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(position - m_Size));
    std::memcpy(m_Data + position, data, static_cast<size_t>(size));
    m_Size = std::max(m_Size, position + size);
    return size;
}

// Shrinking changes m_Size and keeps the memory with its old bytes. Growing clears from the old
// end, so cutting 100 bytes to 10 and growing to 50 reads zeros in 10 to 49. Growing past the
// capacity of borrowed memory switches to an owned copy.
void SingleBlockMemoryFileData::SetSize(uint64_t size)
{
    Mutex::AutoLock lock(m_Lock);
    if (size > m_Capacity)
        Grow(size);
    if (size > m_Size)
        std::memset(m_Data + m_Size, 0, static_cast<size_t>(size - m_Size));
    m_Size = size;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_Lock);
    return m_Size;
}

// The view is the live buffer. Holding m_Lock until UnlockData keeps another thread's write from
// growing, and so freeing, it in the meantime.
bool SingleBlockMemoryFileData::LockData(const uint8_t** view)
{
    m_Lock.Lock();
    *view = m_Size ? m_Data : nullptr;
    return true;
}

void SingleBlockMemoryFileData::UnlockData(const uint8_t*)
{
    m_Lock.Unlock();
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Lock);
    // A null buffer with a length makes the copy reserve memory of its own, so borrowed memory is
    // not shared. The size is set afterwards because reserving leaves it alone.
    SingleBlockMemoryFileData* copy = NewWithLabel<SingleBlockMemoryFileData>(kMemFile, kMemFile, nullptr, m_Size, true);
    if (m_Size)
        std::memcpy(copy->m_Data, m_Data, static_cast<size_t>(m_Size));
    copy->m_Size = m_Size;
    return copy;
}

// Ring-buffer data.

RingBufferMemoryFileData::RingBufferMemoryFileData(MemLabel label) : MemoryFileData(label), m_FullBlocks(label), m_FreeBlocks(label)
{
    m_FullBlocks.reserve(4);
    m_FreeBlocks.reserve(4);
}

RingBufferMemoryFileData::~RingBufferMemoryFileData()
{
    m_FreeWaitStopped = m_FreeWaitClosed = m_DataWaitStopped = m_DataWaitClosed = true;
    m_FreeSignal.Signal();
    m_DataSignal.Signal();
    if (m_WriteBlock)
        FreeMemory(m_WriteBlock, m_Label);
    for (uint8_t* b : m_FullBlocks)
        FreeMemory(b, m_Label);
    for (uint8_t* b : m_FreeBlocks)
        FreeMemory(b, m_Label);
}

// Takes a released block first, then allocates if growth is free or the limit is not reached, and
// otherwise waits for ReleaseBefore to return one. Null means that waiting is switched off. The
// wait lies outside m_FreeLock because ReleaseBefore needs that lock to hand blocks back.
uint8_t* RingBufferMemoryFileData::GetBlock()
{
    while (true)
    {
        {
            Mutex::AutoLock lock(m_FreeLock);
            if (!m_FreeBlocks.empty())
            {
                uint8_t* block = m_FreeBlocks.back();
                m_FreeBlocks.pop_back();
                return block;
            }
            if (m_Growable || m_BlocksAllocated < m_MaxBlocks)
            {
                ++m_BlocksAllocated;
                return static_cast<uint8_t*>(AllocateMemory(kBlockSize, 16, m_Label));
            }
        }
        if (m_FreeWaitStopped)
            return nullptr;
        m_FreeSignal.WaitForSignal();
    }
}

// Appends and ignores the position. Bytes gather in m_WriteBlock, and readers see them once it is
// full or EndWriting hands it over: after one and a half blocks GetSize reports one. m_WriteBlock
// has no lock, so one thread at a time may write. The result is short when GetBlock gives up.
uint64_t RingBufferMemoryFileData::Write(uint64_t, uint64_t size, const void* data)
{
    if (m_WritingEnded || size == 0)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < size)
    {
        if (!m_WriteBlock)
        {
            m_WriteBlock = GetBlock();
            m_WriteFill = 0;
            if (!m_WriteBlock)
                break;
        }
        uint64_t piece = std::min<uint64_t>(size - done, kBlockSize - m_WriteFill);
        std::memcpy(m_WriteBlock + m_WriteFill, in + done, static_cast<size_t>(piece));
        m_WriteFill += piece;
        done += piece;
        if (m_WriteFill == kBlockSize)
        {
            {
                Mutex::AutoLock lock(m_DataLock);
                m_FullBlocks.push_back(m_WriteBlock);
                m_FilledBytes += kBlockSize;
            }
            m_WriteBlock = nullptr;
            if (!m_DataWaitStopped)
                m_DataSignal.Signal();
        }
    }
    return done;
}

// Copies what is there and waits for the rest until size is reached, waiting is switched off or
// writing has ended. A position before m_StartOffset is already released and gives 0 bytes, or
// what was copied so far if the release comes midway. Data at hand is copied before the stop flag
// is looked at.
uint64_t RingBufferMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < size)
    {
        bool progressed = false;
        {
            Mutex::AutoLock lock(m_DataLock);
            if (position < m_StartOffset)
                return done;
            uint64_t at = position + done;
            uint64_t end = m_StartOffset + m_FilledBytes;
            if (at < end)
            {
                // Counted from the first block still held: with two blocks released, a read at 2 *
                // kBlockSize + 5 takes index 0 and offset 5.
                uint64_t index = (at - m_StartOffset) / kBlockSize;
                uint64_t offset = (at - m_StartOffset) % kBlockSize;
                // The last full block may be the partly filled one EndWriting moved.
                uint64_t blockEnd = std::min<uint64_t>(kBlockSize, end - (m_StartOffset + index * kBlockSize));
                uint64_t piece = std::min(size - done, blockEnd - offset);
                std::memcpy(out + done, m_FullBlocks[index] + offset, static_cast<size_t>(piece));
                done += piece;
                progressed = true;
            }
        }
        if (progressed)
            continue;
        // EndWriting sets m_WritingEnded after adding the last bytes, so once the flag is seen the
        // size is final. Without this test a reader at the end would wait for data that does not
        // come.
        if (m_DataWaitStopped || (m_WritingEnded && position + done >= GetSize()))
            return done;
        m_DataSignal.WaitForSignal();
    }
    return done;
}

uint64_t RingBufferMemoryFileData::GetSize()
{
    Mutex::AutoLock lock(m_DataLock);
    return m_StartOffset + m_FilledBytes;
}

void RingBufferMemoryFileData::SetMaxBlocks(uint64_t count)
{
    Mutex::AutoLock lock(m_FreeLock);
    m_MaxBlocks = std::max(m_MaxBlocks, count);
}

// Switching off wakes both sides: a blocked Write returns the count stored so far and a blocked
// Read the count copied. Switching on resets the signals first, so that an old wake-up does not
// count, and leaves a side stopped if its closed flag is set.
void RingBufferMemoryFileData::SetWaitingEnabled(bool enabled)
{
    if (!enabled)
    {
        m_FreeWaitStopped = m_DataWaitStopped = true;
        m_FreeSignal.Signal();
        m_DataSignal.Signal();
        return;
    }
    m_FreeSignal.Reset();
    m_DataSignal.Reset();
    if (!m_FreeWaitClosed)
        m_FreeWaitStopped = false;
    if (!m_DataWaitClosed)
        m_DataWaitStopped = false;
}

// Hands blocks that lie wholly before position back to the writer. With three full blocks held
// from offset 0, a position of 2.5 blocks frees two and keeps the half-read one. A local list
// carries them over, so m_DataLock and m_FreeLock are not held together. m_StartOffset rises by as
// much as m_FilledBytes falls, so GetSize stays the same.
void RingBufferMemoryFileData::ReleaseBefore(uint64_t position)
{
    if (position < m_StartOffset + kBlockSize)
        return;
    dynamic_array<uint8_t*> released(m_Label);
    {
        Mutex::AutoLock lock(m_DataLock);
        // The block being read last (a partial one) stays until writing ended.
        while (!m_FullBlocks.empty() && m_StartOffset + kBlockSize <= position && m_FilledBytes >= kBlockSize)
        {
            released.push_back(m_FullBlocks[0]);
            m_FullBlocks.erase(m_FullBlocks.begin());
            m_StartOffset += kBlockSize;
            m_FilledBytes -= kBlockSize;
        }
    }
    {
        Mutex::AutoLock lock(m_FreeLock);
        for (uint8_t* b : released)
            m_FreeBlocks.push_back(b);
    }
    if (!m_FreeWaitStopped)
        m_FreeSignal.Signal();
}

// Belongs on the writing side, after the last Write. The partly filled block joins the list and
// its filled bytes are counted; later writes return 0, so it stays the last block and the index
// arithmetic in Read holds.
void RingBufferMemoryFileData::EndWriting()
{
    if (m_WriteBlock)
    {
        Mutex::AutoLock lock(m_DataLock);
        m_FullBlocks.push_back(m_WriteBlock);
        m_FilledBytes += m_WriteFill;
        m_WriteBlock = nullptr;
    }
    m_WritingEnded = true;
    if (!m_DataWaitStopped)
        m_DataSignal.Signal();
}

// Memory files.

MemoryFile::MemoryFile(MemLabel label, MemoryFileData* data, FilePermission mode) : m_Data(data), m_Mode(mode), m_Label(label)
{
    // The first reference of new data becomes the file's own; data passed in gets one more. Either
    // way Close has one reference to drop.
    if (!m_Data)
        m_Data = NewWithLabel<MultiBlocksMemoryFileData>(label, label, 8192);
    else
        m_Data->Retain();
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

// At or past the end the result is true with 0 bytes, and m_Position stays. When it is false, for
// a closed file or a mode that does not read, read is left unset.
bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* read)
{
    if (!m_Data || m_Mode == kFileWrite || m_Mode == kFileAppend)
        return false;
    *read = 0;
    if (position >= m_Data->GetSize())
        return true;
    *read = m_Data->Read(position, size, buffer);
    m_Position = position + *read;
    return true;
}

// True even when the data takes fewer bytes, as borrowed memory at its end does, so the caller has
// to compare written with size.
bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* written)
{
    if (!m_Data || m_Mode == kFileRead)
        return false;
    *written = m_Data->Write(position, size, data);
    m_Position = position + *written;
    return true;
}

bool MemoryFile::Seek(int64_t offset, int origin)
{
    if (!m_Data)
        return false;
    int64_t size = static_cast<int64_t>(m_Data->GetSize());
    // From the end the offset is subtracted: 10 in a file of 100 bytes goes to 90. Targets outside
    // 0 to the size are refused and the position stays.
    int64_t target = origin == kFileSeekCurrent ? static_cast<int64_t>(m_Position) + offset : origin == kFileSeekEnd ? size - offset : offset;
    if (target < 0 || target > size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

bool MemoryFile::Truncate(uint64_t size)
{
    if (!m_Data || m_Mode == kFileRead)
        return false;
    m_Data->SetSize(size);
    return true;
}

FileSystemEntry CreateMemoryFileEntry(MemLabel label, FilePermission mode, void* bytes, uint64_t length, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = NewWithLabel<SingleBlockMemoryFileData>(label, label, bytes, length, takeOwnership);
    MemoryFile* file = NewWithLabel<MemoryFile>(label, label, data, mode);
    // The file holds its own reference by now, so the creator's is given back and the data goes
    // with the file.
    data->Release();
    return CreateAdapterFileEntry(label, file, true);
}

// The memory file system.

MemoryFileSystem::MemoryFileSystem(const char* root) : m_Root(root)
{
    while (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    // The root directory is the node with the empty key. Delete and Move refuse to take it away,
    // so it lasts as long as the file system.
    m_Nodes[std::string()] = Node();
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& entry : m_Nodes)
        if (entry.second.data)
            entry.second.data->Release();
}

// Makes the node key from what follows the first occurrence of the root: leading slashes and one
// trailing slash go, and A to Z become lower case. With the root "mem:", "mem:/Data/Level.BIN/"
// gives "data/level.bin". Keys are compared as text and nothing resolves dots, so empty, "." and
// ".." components give false. An empty key is valid and means the root.
bool MemoryFileSystem::KeyOf(const char* path, std::string& key) const
{
    const char* start = std::strstr(path, m_Root.c_str());
    const char* rest = start ? start + m_Root.size() : path;
    while (*rest == '/')
        ++rest;
    key.assign(rest);
    if (!key.empty() && key.back() == '/')
        key.pop_back();
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Every component must be a plain name.
    if (key.empty())
        return true;
    size_t begin = 0;
    // Runs up to key.size() itself, so that a slash left at the end shows as an empty component:
    // "a//" loses one slash and is then refused as "a/".
    while (begin <= key.size())
    {
        size_t end = key.find('/', begin);
        if (end == std::string::npos)
            end = key.size();
        std::string component = key.substr(begin, end - begin);
        if (component.empty() || component == "." || component == "..")
            return false;
        begin = end + 1;
    }
    return true;
}

// Call with m_Mutex held, and do not use the pointer after releasing it: another thread may erase
// the node.
MemoryFileSystem::Node* MemoryFileSystem::Find(const char* path)
{
    std::string key;
    if (!KeyOf(path, key))
        return nullptr;
    auto it = m_Nodes.find(key);
    return it == m_Nodes.end() ? nullptr : &it->second;
}

// A node without data is a directory, so a new file gets empty data at once. An existing node is
// returned as it is, whatever directory says. Parents are neither asked for nor made. The spelling
// is kept when it differs from the key, so that Enumerate can show the capitals used at creation.
MemoryFileSystem::Node* MemoryFileSystem::FindOrCreate(const std::string& key, const char* path, bool directory)
{
    auto it = m_Nodes.find(key);
    if (it != m_Nodes.end())
        return &it->second;
    Node& node = m_Nodes[key];
    if (!directory)
        node.data = NewWithLabel<MultiBlocksMemoryFileData>(kMemFile, kMemFile, 8192);
    std::string spelled;
    const char* start = std::strstr(path, m_Root.c_str());
    spelled.assign(start ? start + m_Root.size() : path);
    while (!spelled.empty() && spelled[0] == '/')
        spelled.erase(0, 1);
    if (!spelled.empty() && spelled.back() == '/')
        spelled.pop_back();
    if (spelled != key)
        node.spelled = spelled;
    return &node;
}

// A node open for writing refuses further readers and writers, and a directory refuses all modes.
// Modes other than kFileRead create a missing file. kFileWrite empties the data, and kFileAppend
// starts at its end.
bool MemoryFileSystem::Open(FileSystemEntry& entry, FilePermission mode, uint32_t)
{
    if (static_cast<unsigned>(mode) > 3)
        return false;
    MemoryFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        std::string key;
        if (!KeyOf(entry.Path(), key))
            return false;
        if (mode == kFileRead)
        {
            auto it = m_Nodes.find(key);
            if (it == m_Nodes.end())
                return false;
            Node& node = it->second;
            if (!node.data || node.openState == kOpenForWriting)
            {
                entry.m_LastError = kFileErrorFailed;
                return false;
            }
            node.openState = kOpenForReading;
            file = NewWithLabel<MemoryFile>(kMemFile, kMemFile, node.data, mode);
        }
        else
        {
            Node* node = FindOrCreate(key, entry.Path(), false);
            if (!node->data || node->openState == kOpenForWriting)
            {
                entry.m_LastError = kFileErrorFailed;
                return false;
            }
            if (node->copyOnWrite)
            {
                // Copy left this node with data it may share with another, so it gets its own
                // before the first write and gives the shared reference back.
                MemoryFileData* own = node->data->Clone();
                node->data->Release();
                node->data = own;
                node->copyOnWrite = false;
            }
            node->openState = kOpenForWriting;
            file = NewWithLabel<MemoryFile>(kMemFile, kMemFile, node->data, mode);
            if (mode == kFileWrite)
                file->Truncate(0);
            else if (mode == kFileAppend)
                file->Seek(static_cast<int64_t>(file->Size()), kFileSeekBegin);
        }
    }
    entry.m_FileHandle = file;
    BindEntry(entry);
    entry.m_LastError = kFileErrorNone;
    return true;
}

// Makes up a whole function body and expects a parameter named entry; without an open file the
// result is the second argument. m_Mutex is not taken, so a long read does not hold up path
// lookups.
#define VR_OPEN_FILE_FORWARD(call, none) \
    MemoryFile* file = OpenFile(entry); \
    return file ? file->call : none

bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) { VR_OPEN_FILE_FORWARD(ReadAt(position, size, buffer, read), false); }
bool MemoryFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) { VR_OPEN_FILE_FORWARD(Read(size, buffer, read), false); }
bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* written) { VR_OPEN_FILE_FORWARD(WriteAt(position, size, data, written), false); }
bool MemoryFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* written) { VR_OPEN_FILE_FORWARD(Write(size, data, written), false); }
bool MemoryFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int origin) { VR_OPEN_FILE_FORWARD(Seek(offset, origin), false); }
uint64_t MemoryFileSystem::Position(FileSystemEntry& entry) { VR_OPEN_FILE_FORWARD(Position(), 0); }
bool MemoryFileSystem::Truncate(FileSystemEntry& entry, uint64_t size) { VR_OPEN_FILE_FORWARD(Truncate(size), false); }
#undef VR_OPEN_FILE_FORWARD

uint64_t MemoryFileSystem::Size(FileSystemEntry& entry)
{
    if (MemoryFile* file = OpenFile(entry))
        return file->Size();
    Mutex::AutoLock lock(m_Mutex);
    Node* node = Find(entry.Path());
    return node && node->data ? node->data->GetSize() : 0;
}

bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    // Deleted before the count is read below, since the file's reference has to be gone by then.
    // With two readers on unshared data the count falls from 3 to 2 at the first Close, which
    // leaves the state, and to 1 at the second, which sets kClosed.
    if (MemoryFile* file = OpenFile(entry))
        DeleteWithLabelOf(file, kMemFile);
    entry.m_FileHandle = nullptr;
    entry.m_LastError = kFileErrorNone;
    Mutex::AutoLock lock(m_Mutex);
    if (Node* node = Find(entry.Path()))
        if (!node->data || node->data->GetRefCount() == 1)
            node->openState = kClosed;
    return true;
}

bool MemoryFileSystem::Claims(const char* path) const
{
    return std::strstr(path, m_Root.c_str()) != nullptr;
}

core::string MemoryFileSystem::ToAbsolute(const char* path) const
{
    return AppendPathName(core::string(m_Root.c_str()), core::string(path));
}

bool MemoryFileSystem::IsAbsolute(const char* path) const
{
    return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool MemoryFileSystem::Parent(const char* path, core::string& parent) const
{
    parent = DeleteLastPathNameComponent(core::string(path));
    Mutex::AutoLock lock(const_cast<Mutex&>(m_Mutex));
    return const_cast<MemoryFileSystem*>(this)->Find(parent.c_str()) != nullptr;
}

// Evaluates the expression while m_Mutex is still held, so the node cannot be erased meanwhile.
// SetFlags uses the comma operator to store its value and still give true.
#define VR_NODE_QUERY(expression, none) \
    Mutex::AutoLock lock(m_Mutex); \
    Node* node = Find(entry.Path()); \
    return node ? (expression) : none

bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry) { VR_NODE_QUERY(node->data == nullptr, false); }
bool MemoryFileSystem::HasFlagBit2(FileSystemEntry& entry) { VR_NODE_QUERY((node->flags & 4) != 0, false); }
FileTime MemoryFileSystem::LastModified(FileSystemEntry& entry) { VR_NODE_QUERY(node->modified, FileTime(0)); }
bool MemoryFileSystem::IsLocked(FileSystemEntry& entry) { VR_NODE_QUERY(node->data && node->openState == kOpenForWriting, false); }
bool MemoryFileSystem::Exists(FileSystemEntry& entry) { VR_NODE_QUERY(true, false); }
// Bits in mask give way to value and others stay: flags 5 with mask 4 and value 0 become 1.
bool MemoryFileSystem::SetFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) { VR_NODE_QUERY((node->flags = value | (node->flags & ~mask), true), false); }
#undef VR_NODE_QUERY

bool MemoryFileSystem::CreateFile(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    std::string key;
    if (!KeyOf(entry.Path(), key) || m_Nodes.count(key))
        return false;
    FindOrCreate(key, entry.Path(), false);
    return true;
}

bool MemoryFileSystem::CreateDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const char* path = entry.Path();
    if (path[0] == '/' && path[1] != '/')
        ++path;
    std::string key;
    if (!KeyOf(path, key) || m_Nodes.count(key))
        return false;
    FindOrCreate(key, path, true);
    return true;
}

bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    Mutex::AutoLock lock(m_Mutex);
    std::string key;
    if (!KeyOf(entry.Path(), key) || key.empty())
        return false;
    auto it = m_Nodes.find(key);
    if (it == m_Nodes.end())
        return false;
    std::string prefix = key + "/";
    // Keys are sorted, so descendants stand together from the first key with this prefix. Starting
    // right after the directory's own key would not do: "a.txt" sorts between "a" and "a/b",
    // because "." comes before "/".
    auto child = m_Nodes.lower_bound(prefix);
    bool hasChildren = child != m_Nodes.end() && child->first.compare(0, prefix.size(), prefix) == 0;
    if (!it->second.data && hasChildren)
    {
        if (!recursive)
            return false;
        while (child != m_Nodes.end() && child->first.compare(0, prefix.size(), prefix) == 0)
        {
            // Drops the node's reference; a file still open on the data holds its own and keeps
            // the bytes alive.
            if (child->second.data)
                child->second.data->Release();
            child = m_Nodes.erase(child);
        }
    }
    it = m_Nodes.find(key);
    if (it->second.data)
        it->second.data->Release();
    m_Nodes.erase(it);
    return true;
}

bool MemoryFileSystem::Lock(FileSystemEntry&, int)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::Touch(FileSystemEntry&)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

// Copies no bytes: the destination takes a reference to the source's data, and copyOnWrite makes
// Open clone it before the destination is written. Copying a file onto itself gives true and
// changes nothing.
bool MemoryFileSystem::Copy(FileSystemEntry& from, FileSystemEntry& to)
{
    Mutex::AutoLock lock(m_Mutex);
    Node* source = Find(from.Path());
    std::string key;
    if (!source || !source->data || source->openState == kOpenForWriting || !KeyOf(to.Path(), key))
        return false;
    MemoryFileData* shared = source->data;
    Node* destination = FindOrCreate(key, to.Path(), false);
    if (destination == source)
        return true;
    shared->Retain();
    if (destination->data)
        destination->data->Release();
    destination->data = shared;
    destination->copyOnWrite = true;
    return true;
}

// Gives the node, and for a directory those below it, new keys. An existing file at the target is
// replaced, while a directory there refuses the move. The checks come before the first change, so
// a refusal leaves the nodes as they were.
bool MemoryFileSystem::Move(FileSystemEntry& from, FileSystemEntry& to)
{
    Mutex::AutoLock lock(m_Mutex);
    std::string fromKey, toKey;
    if (!KeyOf(from.Path(), fromKey) || !KeyOf(to.Path(), toKey) || fromKey.empty())
        return false;
    auto destinationIt = m_Nodes.find(toKey);
    if (destinationIt != m_Nodes.end() && !destinationIt->second.data)
        return false;
    auto sourceIt = m_Nodes.find(fromKey);
    if (sourceIt == m_Nodes.end())
        return false;
    if (destinationIt != m_Nodes.end() && (destinationIt == sourceIt || destinationIt->second.openState == kOpenForWriting))
        return false;
    // A directory cannot move into itself.
    if (toKey.compare(0, fromKey.size() + 1, fromKey + "/") == 0)
        return false;
    // Collected first, because the loop that moves them erases and inserts nodes as it goes.
    std::vector<std::string> keys{fromKey};
    std::string prefix = fromKey + "/";
    for (auto it = m_Nodes.lower_bound(prefix); it != m_Nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        keys.push_back(it->first);
    for (const std::string& k : keys)
        if (m_Nodes[k].data && m_Nodes[k].openState == kOpenForWriting)
            return false;
    std::string toSpelled(to.Path());
    for (const std::string& k : keys)
    {
        // Moving "a" to "b" turns "a/x" into "b" followed by "/x".
        std::string newKey = toKey + k.substr(fromKey.size());
        Node old = m_Nodes[k];
        m_Nodes.erase(k);
        Node& target = m_Nodes[newKey];
        if (target.data)
            target.data->Release();
        // The reference goes along with the pointer, so the count does not change.
        target.data = old.data;
        target.modified = old.modified;
        target.flags = old.flags;
        target.copyOnWrite = old.copyOnWrite;
        target.openState = kClosed;
        target.spelled.clear();
    }
    return true;
}

bool MemoryFileSystem::Enumerate(FileSystemEntry& entry, FileEntryInfoList& out, bool recursive, uint32_t filter)
{
    Mutex::AutoLock lock(m_Mutex);
    std::string key;
    if (!KeyOf(entry.Path(), key) || !m_Nodes.count(key))
        return false;
    // Results follow the form of the question: a path that starts with the root gets paths with
    // the root back, another gets them without it.
    bool rooted = std::strncmp(entry.Path(), m_Root.c_str(), m_Root.size()) == 0;
    std::string prefix = key.empty() ? std::string() : key + "/";
    for (auto it = m_Nodes.lower_bound(prefix); it != m_Nodes.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    {
        if (it->first.size() == prefix.size() || it->first.empty())
            continue;
        // A further slash after the prefix means a deeper level: with the prefix "data/", "data/a"
        // is listed and "data/sub/b" is left to recursive calls.
        if (!recursive && it->first.find('/', prefix.size()) != std::string::npos)
            continue;
        FileEntryInfo info;
        const std::string& name = it->second.spelled.empty() ? it->first : it->second.spelled;
        std::snprintf(info.path, sizeof(info.path), "%s%s%s", rooted ? m_Root.c_str() : "", rooted ? "/" : "", name.c_str());
        info.isDirectory = it->second.data == nullptr;
        info.modified = it->second.modified;
        AppendFilteredEntry(out, info, filter);
    }
    return true;
}
