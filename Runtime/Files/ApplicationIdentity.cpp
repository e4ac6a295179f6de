/*
 * Builds the application's relative folder path from two names and keeps it under a mutex, with a
 * counter that shows when it changed. SetApplicationIdentity cleans the names before it takes the
 * lock and stores the path only if it differs. Readers get a copy of the path, while the counter
 * is read without the lock. A caller that caches paths should read the counter before the name: a
 * change in between then causes one needless refresh, not a stale path.
 */
#include "Runtime/Files/ApplicationIdentity.h"

#include <atomic>
#include <mutex>

namespace
{
constexpr const char* kBaseFolder = "voror3d";
constexpr size_t kMaxComponent = 100;

std::mutex gIdentityLock;
std::string gFolderName = kBaseFolder;
std::atomic<uint32_t> gGeneration{0};

std::string Component(const std::string& name)
{
    std::string part;
    for (char c : name)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        part += (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    const size_t first = part.find_first_not_of(' ');
    // A name made only of blanks counts as not set, and SetApplicationIdentity leaves it out.
    if (first == std::string::npos) return {};
    part = part.substr(first, part.find_last_not_of(' ') - first + 1);
    // Turns ".." into "__", so a name cannot stand for the current or the parent folder.
    for (size_t i = 0; i < part.size() && part[i] == '.'; ++i) part[i] = '_';
    if (part.size() > kMaxComponent)
    {
        part.resize(kMaxComponent);
        // Not half a UTF-8 sequence at the cut.
        while (!part.empty() && (static_cast<unsigned char>(part.back()) & 0xC0) == 0x80) part.pop_back();
        // With 99 ASCII bytes and then a two-byte character, the cut at 100 leaves only its lead
        // byte, which goes here and leaves 99.
        if (!part.empty() && (static_cast<unsigned char>(part.back()) & 0xC0) == 0xC0) part.pop_back();
    }
    return part;
}
} // namespace

void SetApplicationIdentity(const std::string& company, const std::string& product)
{
    std::string folder = kBaseFolder;
    // Company "A/B" with an empty product gives "voror3d/A_B".
    for (const std::string& name : {company, product})
        if (const std::string part = Component(name); !part.empty()) folder += "/" + part;
    std::lock_guard<std::mutex> lock(gIdentityLock);
    if (folder == gFolderName) return;
    gFolderName = folder;
    ++gGeneration;
}

std::string ApplicationFolderName()
{
    std::lock_guard<std::mutex> lock(gIdentityLock);
    return gFolderName;
}

uint32_t ApplicationIdentityGeneration() { return gGeneration.load(); }
