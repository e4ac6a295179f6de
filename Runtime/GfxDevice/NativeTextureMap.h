#pragma once

#include <cstddef>
#include <cstdint>

// Open-addressing map from texture id to a back end's native texture record.
// Not thread-safe by itself; the process-wide map below is guarded by a
// read-write spin lock.
class NativeTextureMap
{
public:
    NativeTextureMap();
    ~NativeTextureMap();
    NativeTextureMap(const NativeTextureMap&) = delete;
    NativeTextureMap& operator=(const NativeTextureMap&) = delete;

    void* Find(int32_t key) const;
    // Replaces the value of a present key.
    void Set(int32_t key, void* value);
    bool Erase(int32_t key);

    size_t BucketCount() const { return m_NumBuckets; }
    size_t ElementCount() const { return m_NumElements; }
    size_t DeletedCount() const { return m_NumDeleted; }
    size_t LiveCount() const { return m_NumElements - m_NumDeleted; }

    static uint32_t Hash(uint32_t key);

private:
    struct Entry
    {
        int32_t key;
        void* value;
    };
    enum : int32_t { kEmptyKey = -1, kDeletedKey = -2 };
    static const size_t kMinBuckets = 32;

    // Bucket holding the key, or (absent) where it would be inserted.
    size_t Probe(int32_t key, bool& found) const;
    void MakeRoomForOne();
    void Rebuild(size_t buckets);
    void SetThresholds();

    Entry* m_Table = nullptr;
    size_t m_NumBuckets = 0;
    size_t m_NumElements = 0;
    size_t m_NumDeleted = 0;
    size_t m_ShrinkThreshold = 0;
    size_t m_EnlargeThreshold = 0;
    bool m_ConsiderShrink = false;
};

void CreateNativeTextureMap();
void DestroyNativeTextureMap();
void RegisterNativeTextureInMap(uint32_t textureID, void* nativeRecord);
bool UnregisterNativeTextureInMap(uint32_t textureID);
// Read-locked lookup; allocates nothing.
void* FindNativeTexture(uint32_t textureID);
