/*
 * Reads the catalog text, refusing one that is too large or does not parse, and later adds the
 * same bytes to the run's file set, so the catalog is put in place together with the data files.
 */
#include "tools/mkplayerdata/GameServicesCatalog.h"

#include "shims/GameServices/GameServices.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "utils/RegularFile.h"

namespace
{
constexpr uint64_t kMaxCatalogBytes = 1 << 20;
}

bool ReadGameServicesCatalog(const std::string& source, std::string& text, std::string& error)
{
    if (!ReadRegularFile(source, kMaxCatalogBytes, "1 MiB", text, error))
    {
        error = "cannot read the game-services catalog " + source + ": " + error;
        return false;
    }
    // Parsing serves only as the check: the parsed catalog is dropped and the caller keeps the raw
    // text.
    gameservices::Catalog catalog;
    std::string reason;
    if (!catalog.Parse(text, &reason))
    {
        error = "the game-services catalog " + source + ", " + reason;
        return false;
    }
    return true;
}

bool WriteGameServicesCatalog(const std::string& text, const std::string& folder, FileSet& set, std::string& error)
{
    return WriteInSet(set, folder + "/" + kGameServicesCatalogName, text.data(), text.size(), error);
}
