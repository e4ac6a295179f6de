// mkplayerdata [--archive] DESCRIPTION FOLDER: writes the player data files the
// description lists; with --archive they are packed into FOLDER/data.voror3d.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include "Runtime/Files/Archive/PlayerDataArchive.h"
#include "Runtime/Scripting/ScriptRuntimeManager.h"
#include "tests/Runtime/Scripting/ProbeScripts/ProbeScripts.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"

int main(int argc, char** argv)
{
    bool archive = argc == 4 && std::strcmp(argv[1], "--archive") == 0;
    if (archive)
        ++argv, --argc;
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: mkplayerdata [--archive] DESCRIPTION FOLDER\n");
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
    // The test-data module is opened only for data whose script manager names it.
    Scripting::SetScriptAssemblyProvider(&ProvideProbeScriptModule);
    PlayerDataDescription description;
    std::string error;
    if (!ParsePlayerDataDescription(text.str(), description, error) || !WritePlayerData(description, argv[2], error))
    {
        std::fprintf(stderr, "mkplayerdata: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (archive)
    {
        std::vector<core::string> names;
        for (const PlayerDataFile& file : description.files)
            names.push_back(core::string(file.name.c_str()));
        core::string packError;
        if (!PackPlayerDataArchive(core::string(argv[2]), names, true, packError))
        {
            std::fprintf(stderr, "mkplayerdata: %s\n", packError.c_str());
            return 1;
        }
    }
    return 0;
}
