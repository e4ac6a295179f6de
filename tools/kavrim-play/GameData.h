#pragma once
// The app's player data made for one person's game: the app's own data (its
// description, kept in the data folder as kAppDescriptionName) written again
// with the game's cartridge as the cartridge resource, the game's identity in
// the player settings (so its preferences and saves live apart) and its name
// on the title.
#include <string>
#include <vector>

// The description the app's data was written from, inside that data folder.
inline constexpr const char* kAppDescriptionName = "playerdata.txt";
// The player settings' company of every game's data; the product is the
// game's name and the short hash of its ROM.
inline constexpr const char* kGameCompany = "Kavrim";

struct GameDataOptions
{
    std::string game;             // the person's cartridge file
    std::string app;              // the app's player data folder
    std::string games;            // the folder holding one folder per game
    std::string builtinResources; // the built-in resources file the data refers to
};

struct GameData
{
    std::string name;    // the game's name
    std::string hash;    // the game's identity: 8 hexadecimal digits of the ROM's SHA-256
    std::string product; // the player settings' product name: name and hash
    // What the person sees: the name, and the file's name beside it when
    // another game beside it has the same one (a library's default header name).
    std::string title;
    std::string folder;  // the game's folder (its cartridge file and its data)
    std::string data;    // the player data to run
    bool made = false;     // written now (false: the folder's data was still current)
    bool repaired = false; // made again because the data made before was damaged
    // What stood in the game's folder that the tool did not make there, and
    // where it was moved ("<name> was not made by kavrim-play; it was moved to <name>").
    std::vector<std::string> setAside;
};

// Checks the game (ReadGameCartridge) and makes its data in a folder of its
// own under `games`, named after the game and its hash, unless the data there
// was made from the same cartridge, description and built-in resources and is
// still every byte as it was made (damaged data is made again). False with
// one sentence in `error`.
bool MakeGameData(const GameDataOptions& options, GameData& out, std::string& error);

// The game's folder name: its name in letters, digits and dashes, then its hash.
std::string GameFolderName(const std::string& name, const std::string& hash);
