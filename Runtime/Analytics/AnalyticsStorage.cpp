/*
 * Extracts a user id from a "values" file below the persistent data path. The file is searched as
 * plain text, not parsed, so the key must appear exactly as spelled, without spaces around the
 * colon. Failure at any step yields an empty string.
 */
#include "Runtime/Analytics/AnalyticsStorage.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/PlayerDataPaths.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
// The first folder whose file opens wins; the second is not consulted after that, even if no id is
// found.
bool OpenFirst(File& file, const core::string& persistent, const core::string& project)
{
    static const char* const kFolders[] = {"%s/Voror/%s/Analytics", "%s/Voror/%s/Cloud/Analytics"};
    for (const char* folder : kFolders)
    {
        const core::string path = AppendPathName(FormatString(folder, persistent.c_str(), project.c_str()), core::string("values"));
        if (file.Open(path, kFileRead))
            return true;
    }
    return false;
}
} // namespace

core::string ReadLegacyAnalyticsUserId(const core::string& persistentDataPath, const core::string& cloudProjectId)
{
    // The id comes from the project's settings; it must not lead anywhere else.
    if (std::strchr(cloudProjectId.c_str(), '/') != nullptr || std::strstr(cloudProjectId.c_str(), "..") != nullptr)
        return core::string();
    File file;
    if (!OpenFirst(file, persistentDataPath, cloudProjectId))
        return core::string();
    const uint64_t length = file.GetLength();
    // One extra byte leaves room for the terminator, which goes after the bytes actually read, so
    // a short read is still a valid string.
    std::vector<char> text(size_t(length < kLegacyValuesFileLimit ? length : kLegacyValuesFileLimit) + 1, '\0');
    text[size_t(file.Read(text.data(), text.size() - 1))] = '\0';
    file.Close();

    static const char kMember[] = "\"userid\":\"";
    const char* start = std::strstr(text.data(), kMember);
    if (start == nullptr)
        return core::string();
    // sizeof counts the literal's terminator, hence the minus one: ten characters are skipped.
    start += sizeof kMember - 1;
    const char* end = std::strchr(start, '"');
    // A missing closing quote, as when the size limit cuts the value, counts as no id.
    return end != nullptr ? core::string(start, size_t(end - start)) : core::string();
}

core::string ReadLegacyAnalyticsUserId()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return ReadLegacyAnalyticsUserId(GetPersistentDataPath(), settings != nullptr ? settings->cloudProjectId : core::string());
}
