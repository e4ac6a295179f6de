/*
 * Maps 32-bit texture ids to record pointers in a power-of-two hash table and guards one
 * process-wide instance with a read-write lock. Erased slots keep a marker, so the element count
 * includes them and live entries are elements minus deleted. Resizing happens on insertion;
 * erasing merely flags that shrinking may pay. While the global map does not exist, the free
 * functions do nothing or answer null or false. The map never frees the records it points to.
 */
#include "Runtime/GfxDevice/NativeTextureMap.h"

#include "Runtime/Threads/ReadWriteSpinLock.h"

uint32_t NativeTextureMap::Hash(uint32_t a)
{
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

NativeTextureMap::NativeTextureMap() { Rebuild(kMinBuckets); }

NativeTextureMap::~NativeTextureMap() { delete[] m_Table; }

// At 32 buckets these come to 6 and 16. Keeping at most half in use, markers included, guarantees
// the empty bucket that ends a probe.
void NativeTextureMap::SetThresholds()
{
    m_ShrinkThreshold = size_t(double(m_NumBuckets) * 0.2);
    m_EnlargeThreshold = size_t(double(m_NumBuckets) * 0.5);
}

// Steps grow by one (offsets 1, 3, 6, ...), which in a power-of-two table reaches every bucket. A
// deleted marker is remembered but the walk goes on, since the key may sit beyond it and would
// otherwise be stored twice.
size_t NativeTextureMap::Probe(int32_t key, bool& found) const
{
    const size_t mask = m_NumBuckets - 1;
    size_t bucket = Hash(uint32_t(key)) & mask;
    size_t firstDeleted = size_t(-1);
    for (size_t step = 1;; ++step)
    {
        const Entry& e = m_Table[bucket];
        if (e.key == key)
        {
            found = true;
            return bucket;
        }
        if (e.key == kEmptyKey)
        {
            found = false;
            return firstDeleted != size_t(-1) ? firstDeleted : bucket;
        }
        if (e.key == kDeletedKey && firstDeleted == size_t(-1))
            firstDeleted = bucket;
        bucket = (bucket + step) & mask;
    }
}

// The two marker keys can never be stored.
static bool IsMarkerKey(int32_t key) { return key == -1 || key == -2; }

void* NativeTextureMap::Find(int32_t key) const
{
    if (m_NumElements == m_NumDeleted || IsMarkerKey(key))
        return nullptr;
    bool found;
    size_t b = Probe(key, found);
    return found ? m_Table[b].value : nullptr;
}

void NativeTextureMap::Rebuild(size_t buckets)
{
    Entry* old = m_Table;
    size_t oldCount = m_NumBuckets;
    m_Table = new Entry[buckets];
    for (size_t i = 0; i < buckets; ++i)
        m_Table[i] = { kEmptyKey, nullptr };
    m_NumBuckets = buckets;
    m_NumElements = 0;
    m_NumDeleted = 0;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (old[i].key == kEmptyKey || old[i].key == kDeletedKey)
            continue;
        bool found;
        size_t b = Probe(old[i].key, found);
        m_Table[b] = old[i];
        ++m_NumElements;
    }
    SetThresholds();
    delete[] old;
}

void NativeTextureMap::MakeRoomForOne()
{
    if (m_ConsiderShrink)
    {
        const size_t live = m_NumElements - m_NumDeleted;
        if (live < m_ShrinkThreshold && m_NumBuckets > kMinBuckets)
        {
            // With 256 buckets and 10 live entries this goes 128, 64, 32.
            size_t size = m_NumBuckets / 2;
            while (size >= 64 && double(live) < double(size) * 0.2)
                size /= 2;
            Rebuild(size);
        }
        m_ConsiderShrink = false;
    }
    const size_t needed = m_NumElements + 1;
    if (needed <= m_EnlargeThreshold)
        return;
    size_t target = kMinBuckets;
    while (!(double(needed) < double(target) * 0.5))
        target *= 2;
    if (target <= m_NumBuckets)
        return;
    // Sized by live entries: 16 used slots of 32, 10 of them deleted, need room for 7, so the
    // table stays at 32 and just loses its markers.
    size_t size = kMinBuckets;
    while (!(double(needed - m_NumDeleted) < double(size) * 0.5))
        size *= 2;
    Rebuild(size);
}

void NativeTextureMap::Set(int32_t key, void* value)
{
    if (IsMarkerKey(key))
        return;
    bool found;
    size_t b = Probe(key, found);
    if (found)
    {
        m_Table[b].value = value;
        return;
    }
    MakeRoomForOne();
    // A rebuild moves entries, so the first bucket may be stale.
    b = Probe(key, found);
    if (m_Table[b].key == kDeletedKey)
        --m_NumDeleted;
    else
        ++m_NumElements;
    m_Table[b] = { key, value };
}

bool NativeTextureMap::Erase(int32_t key)
{
    if (m_NumElements == m_NumDeleted || IsMarkerKey(key))
        return false;
    bool found;
    size_t b = Probe(key, found);
    if (!found)
        return false;
    // An empty key here would cut off entries that probed past this bucket.
    m_Table[b] = { kDeletedKey, nullptr };
    ++m_NumDeleted;
    m_ConsiderShrink = true;
    return true;
}

namespace
{
NativeTextureMap* gNativeTextures = nullptr;
ReadWriteSpinLock gNativeTexturesLock;
} // namespace

void CreateNativeTextureMap()
{
    ReadWriteSpinLock::AutoWriteLock lock(gNativeTexturesLock);
    if (!gNativeTextures)
        gNativeTextures = new NativeTextureMap();
}

void DestroyNativeTextureMap()
{
    ReadWriteSpinLock::AutoWriteLock lock(gNativeTexturesLock);
    delete gNativeTextures;
    gNativeTextures = nullptr;
}

// Ids 0xFFFFFFFF and 0xFFFFFFFE turn into the marker keys -1 and -2 and are ignored.
void RegisterNativeTextureInMap(uint32_t textureID, void* nativeRecord)
{
    ReadWriteSpinLock::AutoWriteLock lock(gNativeTexturesLock);
    if (gNativeTextures)
        gNativeTextures->Set(int32_t(textureID), nativeRecord);
}

bool UnregisterNativeTextureInMap(uint32_t textureID)
{
    ReadWriteSpinLock::AutoWriteLock lock(gNativeTexturesLock);
    return gNativeTextures && gNativeTextures->Erase(int32_t(textureID));
}

void* FindNativeTexture(uint32_t textureID)
{
    // The lock covers the lookup, not the later use of the record.
    ReadWriteSpinLock::AutoReadLock lock(gNativeTexturesLock);
    return gNativeTextures ? gNativeTextures->Find(int32_t(textureID)) : nullptr;
}
