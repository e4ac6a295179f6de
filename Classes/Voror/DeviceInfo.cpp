/*
 * Gathers facts about the machine from the kernel, the environment and system files, and maps
 * model names and language tags to the engine's numbers. Results are cached in one Facts object
 * reached through F(), where flags or sentinel values mark what has not been read yet. The text
 * getters return pointers into that object, so HostResetDeviceInfo ends the validity of pointers
 * handed out before it.
 */
#include "Classes/Voror/DeviceInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace
{
// For numbers the sentinel is the default: 0 processors, a generation of 0, and -1 for memory and
// language, where 0 is a valid result.
struct Facts
{
    int processors = 0;
    std::string model, name, systemName, systemVersion, vendor, language;
    bool haveModel = false, haveName = false, haveSystem = false, haveVendor = false, haveLanguage = false;
    float dpi = 0;
    int physicalMB = -1;
    int languageCode = -1;
    int generation = 0;
};

Facts& F()
{
    static Facts facts;
    return facts;
}

void ReadUname()
{
    Facts& f = F();
    if (f.haveSystem)
        return;
    utsname u{};
    if (uname(&u) == 0)
    {
        f.model = u.machine;
        f.systemName = u.sysname;
        f.systemVersion = u.release;
    }
    // Set even when uname fails, so the call is not repeated; the texts then stay empty.
    f.haveSystem = true;
}

std::string FirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

struct LanguageEntry
{
    const char* prefix;
    int code;
};

// Must be searched before the two-letter table, whose "zh" entry would otherwise claim each of
// these tags.
const LanguageEntry kPrefixLanguages[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};
// "iw" and "in" are older codes for "he" and "id", so each pair shares a number.
const LanguageEntry kTwoLetterLanguages[] = {
    {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"hr", 31}, {"cs", 7},
    {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
    {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
    {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31},
    {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39}};
} // namespace

int HostGetProcessorCount()
{
    Facts& f = F();
    if (f.processors <= 0)
    {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        // A failed query is stored as 0 and tried again on the next call, while the caller still
        // gets 1.
        f.processors = n > 0 ? int(n) : 0;
    }
    return f.processors > 0 ? f.processors : 1;
}

const char* HostDeviceModel()
{
    ReadUname();
    return F().model.c_str();
}

namespace
{
// The decimal number right after a prefix of m, or -1 when m lacks the prefix or the number.
int NumberAfter(const char* m, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (std::strncmp(m, prefix, n) != 0 || m[n] < '0' || m[n] > '9')
        return -1;
    // atoi stops at the first non-digit, and the check above guarantees at least one digit.
    return std::atoi(m + n);
}

bool HasPrefix(const char* m, const char* prefix) { return std::strncmp(m, prefix, std::strlen(prefix)) == 0; }

// Reached when the family is recognised but the exact model is not; 0 means no known family.
int FamilyFallback(const char* m)
{
    return HasPrefix(m, "iPhone") ? 10001 : HasPrefix(m, "iPad") ? 10002 : HasPrefix(m, "iPod") ? 10003 : 0;
}
} // namespace

int DeviceGenerationForModel(const char* m)
{
    if (!m)
        return 0;
    // Tested in this order: a longer prefix of one family comes before the shorter ones it would match.
    if (std::strcmp(m, "iPhone2,1") == 0)
        return 3;
    if (HasPrefix(m, "iPhone3,"))
        return 8;
    if (HasPrefix(m, "iPhone4,"))
        return 11;
    // A missing number reads as -1 and so falls in the lower group: "iPhone5,2" and "iPhone5,"
    // give 13, "iPhone5,3" gives 17.
    if (HasPrefix(m, "iPhone5,"))
        return NumberAfter(m, "iPhone5,") <= 2 ? 13 : 17;
    if (HasPrefix(m, "iPhone6,"))
        return 18;
    const struct
    {
        const char* prefix;
        int code;
    } kExact[] = {{"iPhone7,2", 21}, {"iPhone7,1", 22}, {"iPhone8,1", 25}, {"iPhone8,2", 26}, {"iPhone8,4", 29},
                  {"iPhone9,1", 31}, {"iPhone9,3", 31}, {"iPhone9,2", 32}, {"iPhone9,4", 32}};
    for (const auto& e : kExact)
        if (HasPrefix(m, e.prefix))
            return e.code;
    if (std::strcmp(m, "iPod4,1") == 0)
        return 9;
    if (HasPrefix(m, "iPod5,"))
        return 14;
    if (HasPrefix(m, "iPod7,"))
        return 33;
    if (HasPrefix(m, "iPad2,"))
        return NumberAfter(m, "iPad2,") <= 4 ? 10 : 15;
    if (HasPrefix(m, "iPad3,"))
        return NumberAfter(m, "iPad3,") <= 3 ? 12 : 16;
    if (HasPrefix(m, "iPad4,"))
    {
        const int n = NumberAfter(m, "iPad4,");
        // "iPad4,3" gives 19, "iPad4,4" gives 20 and "iPad4,7" gives 23.
        return n <= 3 ? 19 : n <= 6 ? 20 : 23;
    }
    if (HasPrefix(m, "iPad5,"))
    {
        const int n = NumberAfter(m, "iPad5,");
        // Here a missing number matches neither range and ends as 10002.
        return n == 1 || n == 2 ? 28 : n >= 3 ? 24 : FamilyFallback(m);
    }
    if (HasPrefix(m, "iPad6,"))
    {
        const int n = NumberAfter(m, "iPad6,");
        return n == 7 || n == 8 ? 27 : n == 3 || n == 4 ? 30 : n == 11 || n == 12 ? 34 : FamilyFallback(m);
    }
    if (HasPrefix(m, "iPad7,"))
    {
        const int n = NumberAfter(m, "iPad7,");
        return n == 1 || n == 2 ? 35 : n == 3 || n == 4 ? 36 : FamilyFallback(m);
    }
    return FamilyFallback(m);
}

int HostDeviceGeneration()
{
    Facts& f = F();
    if (f.generation == 0)
        f.generation = DeviceGenerationForModel(HostDeviceModel());
    return f.generation;
}

const char* HostSystemName()
{
    ReadUname();
    return F().systemName.empty() ? nullptr : F().systemName.c_str();
}

const char* HostSystemVersion()
{
    ReadUname();
    return F().systemVersion.empty() ? nullptr : F().systemVersion.c_str();
}

const char* HostDeviceName()
{
    Facts& f = F();
    if (!f.haveName)
    {
        // The last byte is never offered to gethostname, so the text stays terminated even if a
        // long name is cut.
        char buffer[256] = {};
        if (gethostname(buffer, sizeof buffer - 1) == 0)
            f.name = buffer;
        f.haveName = true;
    }
    return f.name.empty() ? nullptr : f.name.c_str();
}

const char* HostVendorIdentifier()
{
    Facts& f = F();
    if (!f.haveVendor)
    {
        f.vendor = FirstLine("/etc/machine-id");
        // An unreadable identifier is asked again on the next call.
        f.haveVendor = !f.vendor.empty();
    }
    return f.vendor.empty() ? nullptr : f.vendor.c_str();
}

const char* HostSystemLanguage()
{
    Facts& f = F();
    if (!f.haveLanguage)
    {
        f.language = LanguageTagFromEnvironment();
        // Set even when no language was found, so later changes to the environment are not seen.
        f.haveLanguage = true;
    }
    return f.language.empty() ? nullptr : f.language.c_str();
}

float HostDeviceDPI()
{
    return F().dpi;
}

void HostSetDeviceDPI(float dpi)
{
    // NaN fails the comparison too and is stored as 0.
    F().dpi = dpi > 0 ? dpi : 0;
}

const char* HostAdvertisingIdentifier()
{
    return "";
}

bool HostAdvertisingTrackingEnabled()
{
    return false;
}

std::string SystemInfoGetOperatingSystem()
{
    const char* name = HostSystemName();
    const char* version = HostSystemVersion();
    // With both parts missing the result is a single space.
    return std::string(name ? name : "") + " " + (version ? version : "");
}

const char* SystemInfoGetProcessorType()
{
    const char* model = HostDeviceModel();
    return model && *model ? model : "UNKNOWN";
}

int GetPhysicalMemoryMB()
{
    Facts& f = F();
    if (f.physicalMB >= 0)
        return f.physicalMB;
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    // 2097152 pages of 4096 bytes give 8192. The product is formed in 64 bits so that it does not
    // overflow where long is 32 bits wide.
    if (pages > 0 && pageSize > 0)
        f.physicalMB = int((uint64_t(pages) * uint64_t(pageSize)) >> 20);
    else
    {
        std::ifstream in("/proc/meminfo");
        std::string key;
        uint64_t kb = 0;
        while (in >> key >> kb)
        {
            if (key == "MemTotal:")
                break;
            // Skips the rest of the line, such as the "kB" unit. Clearing kb afterwards makes a
            // file without the wanted key give 0 rather than the last number read.
            in.ignore(1 << 10, '\n');
            kb = 0;
        }
        f.physicalMB = int(kb >> 10);
    }
    return f.physicalMB;
}

int GraphicsMemoryForPhysicalMB(int physicalMB)
{
    uint32_t p = 1;
    // 7900 rises to 8192 and gives 2048; 0 or a negative size leaves p at 1 and gives 0. The upper
    // bound stops the shift before p could wrap to 0 and loop forever.
    while (p < uint32_t(std::max(physicalMB, 1)) && p < (1u << 31))
        p <<= 1;
    return int(p / 4);
}

int GetGraphicsMemoryMB()
{
    return GraphicsMemoryForPhysicalMB(GetPhysicalMemoryMB());
}

int SystemLanguageCodeFor(const char* tag)
{
    if (!tag || !*tag)
        return 42;
    for (const LanguageEntry& e : kPrefixLanguages)
        if (std::strncmp(tag, e.prefix, std::strlen(e.prefix)) == 0)
            return e.code;
    // Only the first two characters count, so "pt-BR" matches "pt" and gives 28.
    for (const LanguageEntry& e : kTwoLetterLanguages)
        if (std::strncmp(tag, e.prefix, 2) == 0)
            return e.code;
    return 42;
}

int ApplicationGetSystemLanguage()
{
    Facts& f = F();
    if (f.languageCode < 0)
        f.languageCode = SystemLanguageCodeFor(HostSystemLanguage());
    return f.languageCode;
}

std::string LanguageTagFromEnvironment()
{
    // LANGUAGE is a priority list; its first entry wins.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        std::string v = value;
        // Cuts the list, the encoding and the modifier in turn: "sr_RS.UTF-8@latin:en" becomes
        // "sr_RS". An absent separator leaves the text whole.
        v = v.substr(0, v.find(':'));
        v = v.substr(0, v.find('.'));
        v = v.substr(0, v.find('@'));
        // Tested after the cuts so that "C.UTF-8" counts as "C". The search then moves to the next
        // variable, not to the next entry of the list.
        if (v.empty() || v == "C" || v == "POSIX")
            continue;
        for (char& c : v)
            if (c == '_')
                c = '-';
        // Chinese locales name the region; the script follows from it.
        if (v == "zh-CN" || v == "zh-SG")
            v = "zh-Hans-" + v.substr(3);
        return v;
    }
    return std::string();
}

void HostResetDeviceInfo()
{
    F() = Facts();
}
