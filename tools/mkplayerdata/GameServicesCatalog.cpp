#include "tools/mkplayerdata/GameServicesCatalog.h"

#include <fstream>

#include "shims/GameServices/GameServices.h"
#include "utils/RegularFile.h"

namespace
{
constexpr uint64_t kMaxCatalogBytes = 1 << 20;
}

bool WriteGameServicesCatalog(const std::string& source, const std::string& folder, std::string& error)
{
    std::string text;
    if (!ReadRegularFile(source, kMaxCatalogBytes, "1 MiB", text, error))
    {
        error = "cannot read the game-services catalog " + source + ": " + error;
        return false;
    }
    gameservices::Catalog catalog;
    std::string reason;
    if (!catalog.Parse(text, &reason))
    {
        error = "the game-services catalog " + source + ", " + reason;
        return false;
    }
    std::ofstream out(folder + "/" + kGameServicesCatalogName, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
    {
        error = "cannot write " + folder + "/" + kGameServicesCatalogName;
        return false;
    }
    return true;
}
