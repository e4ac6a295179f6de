#include "tools/mkplayerdata/GameServicesCatalog.h"

#include <fstream>
#include <sstream>

#include "shims/GameServices/GameServices.h"

namespace
{
constexpr std::streamoff kMaxCatalogBytes = 1 << 20;
}

bool WriteGameServicesCatalog(const std::string& source, const std::string& folder, std::string& error)
{
    std::ifstream in(source, std::ios::binary | std::ios::ate);
    if (!in)
    {
        error = "cannot read the game-services catalog " + source;
        return false;
    }
    if (in.tellg() > kMaxCatalogBytes)
    {
        error = "the game-services catalog " + source + " is larger than 1 MiB";
        return false;
    }
    in.seekg(0);
    std::stringstream text;
    text << in.rdbuf();
    gameservices::Catalog catalog;
    std::string reason;
    if (!catalog.Parse(text.str(), &reason))
    {
        error = "the game-services catalog " + source + ", " + reason;
        return false;
    }
    std::ofstream out(folder + "/" + kGameServicesCatalogName, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out.flush())
    {
        error = "cannot write " + folder + "/" + kGameServicesCatalogName;
        return false;
    }
    return true;
}
