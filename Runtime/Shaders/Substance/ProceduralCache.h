#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// One generated output: its pixels (every mip level) and how the kit described them.
struct SubstanceOutputData
{
    std::vector<uint8_t> pixels;
    uint16_t width = 0, height = 0;
    uint8_t kitFormat = 0;
    uint8_t spare = 0;
    uint8_t mipCount = 0; // 0: the full chain
};

// What the cache needs to know of one output of a material.
struct ProceduralOutputDescriptor
{
    int32_t textureInstanceID = 0;
    uint32_t packageIdentifier = 0; // the high half of the texture's substance id
    int textureFormat = 4; // the engine's texture format of the output
    int uploadState = 0; // 3 baked, 4 generated
};

enum
{
    kProceduralCachedFlag = 0x10000, // the outputs are in the cache already
    kProceduralInputsChangedFlag = 0x20000, // inputs changed: the cache is stale
    kProceduralCacheMagic = 0xF0000D01u,
    kProceduralCacheHeaderSize = 20,
};

// What the cache needs of a material's record.
struct ProceduralCacheRecord
{
    uint8_t hash[16] = {};
    int loadingBehavior = 0;
    uint32_t flags = 0;
    std::vector<ProceduralOutputDescriptor> outputs;
};

typedef std::map<int32_t, SubstanceOutputData> SubstanceOutputMap;

// The sixteen hash bytes as decimal numbers, one after the other.
std::string ProceduralCacheFolderName(const uint8_t hash[16]);
// The material's folder in the asset cache, made when absent.
std::string GetProceduralCacheFolder(const ProceduralCacheRecord& record);
std::string ProceduralCacheFilePath(const std::string& folder, const ProceduralOutputDescriptor& output);

// The largest pixel block a cache file may claim.
constexpr uint64_t kMaxProceduralCacheBytes = 256ull << 20;

bool ReadProceduralCacheFile(
    const std::string& folder, const ProceduralOutputDescriptor& output, SubstanceOutputData& out, std::string& path);
bool WriteProceduralCacheFile(
    const std::string& folder, const ProceduralOutputDescriptor& output, const SubstanceOutputData& data, std::string& path);

// Reads every output of the record; `read` receives the package identifiers
// read. True when all were read. Bad files are deleted.
bool LoadFromCache(const ProceduralCacheRecord& record, SubstanceOutputMap& computed, std::set<uint32_t>& read);
// Writes the computed outputs that were not read from the cache.
void SaveToCache(ProceduralCacheRecord& record, const SubstanceOutputMap& computed, const std::set<uint32_t>& read);
