// mkplayerdata DESCRIPTION FOLDER: writes the player data files the description lists.
#include <cstdio>
#include <fstream>
#include <sstream>
#include "tools/mkplayerdata/PlayerDataDescription.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: mkplayerdata DESCRIPTION FOLDER\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in)
    {
        std::fprintf(stderr, "mkplayerdata: cannot read %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    PlayerDataDescription description;
    std::string error;
    if (!ParsePlayerDataDescription(text.str(), description, error) || !WritePlayerData(description, argv[2], error))
    {
        std::fprintf(stderr, "mkplayerdata: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return 0;
}
