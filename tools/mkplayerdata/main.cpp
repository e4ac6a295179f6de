// mkplayerdata [--archive] [--glslang PATH] [--builtin FILE] DESCRIPTION FOLDER:
// writes the data files the description lists (player data, or the built-in
// resources with their shaders, pictures and GUI skin) into FOLDER, made when
// missing; with --archive they are packed into FOLDER/data.voror3d. Paths in
// the description are relative to its folder; "builtin:" references name
// objects of the built-in resources file (by default the one the build writes).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "Runtime/Files/Archive/PlayerDataArchive.h"
#include "tools/mkplayerdata/AudioExtras.h"
#include "tools/mkplayerdata/VideoExtras.h"
#include "tools/mkplayerdata/GameServicesCatalog.h"
#include "tools/mkplayerdata/ClipExtras.h"
#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "utils/RegularFile.h"

namespace
{
constexpr uint64_t kMaxDescriptionBytes = uint64_t{64} << 20;

// One run at a time writes into a folder: a second waits for the first (and
// says so), so that two sets never mix. Held until the program ends. Then
// what a run killed half-way left goes, and a set it cut off during its
// renames is finished, before anything is read or written.
bool HoldFolder(const std::string& folder, std::string& error)
{
    static int held = -1;
    if (held >= 0) return true;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && fd >= 0 && errno == EWOULDBLOCK)
    {
        std::fprintf(stderr, "mkplayerdata: another mkplayerdata writes into %s; waiting for it to end\n", folder.c_str());
        while (!(locked = flock(fd, LOCK_EX) == 0) && errno == EINTR) {}
    }
    if (!locked)
    {
        error = "cannot use the folder " + folder + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    held = fd;
    std::vector<std::string> notes;
    RemoveStaleTemporaries(folder, std::string(), &notes);
    for (const std::string& note : notes) std::fprintf(stderr, "mkplayerdata: %s\n", note.c_str());
    return true;
}

// The folder of an earlier run is held at once; a new one once it is made.
bool HoldFolderThatStands(const std::string& folder, std::string& error)
{
    struct stat st;
    return lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || HoldFolder(folder, error);
}

constexpr const char* kUsage =
    "usage: mkplayerdata [--archive] [--glslang PATH] [--builtin FILE] DESCRIPTION FOLDER\n"
    "Writes the data files the text DESCRIPTION lists into FOLDER (made when missing): player data, or the\n"
    "built-in resources. Paths in the description are relative to its folder (tools/mkplayerdata/README.md).\n"
    "\n"
    "  --archive        pack the files into FOLDER/data.voror3d instead\n"
    "  --glslang PATH   the GLSL ES checker for the description's shaders (default glslangValidator on PATH)\n"
    "  --builtin FILE   the built-in resources file that \"builtin:\" names refer to (default the build's)\n"
    "  --help           this text\n"
    "A description it cannot read is refused with one line naming its line, and status 1.\n";
}

[[gnu::used]] static ModuleClassRegistrar* const kAudioExtras = &gPlayerDataAudioExtras;
[[gnu::used]] static ModuleClassRegistrar* const kVideoExtras = &gPlayerDataVideoExtras;
[[gnu::used]] static ModuleClassRegistrar* const* const kClipExtras = &gPlayerDataClipExtras;

int main(int argc, char** argv)
{
    bool archive = false;
    PlayerDataSources sources;
    std::vector<char*> words;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0)
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--archive") == 0)
            archive = true;
        else if (std::strcmp(argv[i], "--glslang") == 0 && i + 1 < argc)
            sources.glslang = argv[++i];
        else if (std::strcmp(argv[i], "--builtin") == 0 && i + 1 < argc)
            sources.builtinResources = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] == '-')
        {
            std::fprintf(stderr, "mkplayerdata: unknown option or missing value: %s (mkplayerdata --help)\n", argv[i]);
            return 2;
        }
        else
            words.push_back(argv[i]);
    }
    if (words.size() != 2)
    {
        std::fprintf(stderr, "mkplayerdata: give a DESCRIPTION and a FOLDER (mkplayerdata --help)\n");
        return 2;
    }
    const std::string folder = words[1];
    std::string error;
    if (!HoldFolderThatStands(folder, error))
    {
        std::fprintf(stderr, "mkplayerdata: %s\n", error.c_str());
        return 1;
    }
    const std::string descriptionPath = words[0];
    const size_t slash = descriptionPath.rfind('/');
    sources.folder = slash == std::string::npos ? std::string(".") : descriptionPath.substr(0, slash);
    SetPlayerDataSources(sources);
    std::string text;
    if (!ReadRegularFile(words[0], kMaxDescriptionBytes, "64 MiB", text, error))
    {
        std::fprintf(stderr, "mkplayerdata: cannot read %s: %s\n", words[0], error.c_str());
        return 1;
    }
    PlayerDataDescription description;
    if (!ParsePlayerDataDescription(text, description, error))
    {
        std::fprintf(stderr, "mkplayerdata: %s: %s\n", words[0], error.c_str());
        return 1;
    }
    // Packed, the files are made in a folder of the run's own and only the archive comes into FOLDER.
    std::string staging;
    std::error_code made;
    if (!MakeOutputFolder(folder, error) || !HoldFolder(folder, error))
    {
        std::fprintf(stderr, "mkplayerdata: %s: %s\n", words[0], error.c_str());
        return 1;
    }
    if (archive)
    {
        staging = TemporaryName(folder, ".mkplayerdata");
        if (mkdtemp(staging.data()) == nullptr)
        {
            std::fprintf(stderr, "mkplayerdata: cannot make a folder in %s: %s\n", folder.c_str(), std::strerror(errno));
            staging.clear();
            return 1;
        }
    }
    struct Staging
    {
        const std::string& path;
        ~Staging()
        {
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } removed{staging};
    if (!WritePlayerData(description, archive ? staging : folder, error))
    {
        // The files of an archive are its members: a failure names the archive, not the run's own folder.
        if (archive)
            for (size_t at; (at = error.find(staging + "/")) != std::string::npos;)
                error.replace(at, staging.size() + 1, folder + "/data.voror3d: its member ");
        std::fprintf(stderr, "mkplayerdata: %s: %s\n", words[0], error.c_str());
        return 1;
    }
    if (archive)
    {
        std::vector<core::string> names;
        for (const PlayerDataFile& file : description.files)
        {
            names.push_back(core::string(file.name.c_str()));
            // Extras such as audio tones write their bytes beside the file;
            // left out, the archived clips would point at nothing.
            const std::string resource = file.name + ".resource";
            if (std::filesystem::exists(staging + "/" + resource))
                names.push_back(core::string(resource.c_str()));
        }
        if (!description.gameServicesCatalog.empty())
            names.push_back(core::string(kGameServicesCatalogName));
        core::string packError;
        if (!PackPlayerDataArchive(core::string(staging.c_str()), names, core::string((folder + "/data.voror3d").c_str()), packError))
        {
            std::fprintf(stderr, "mkplayerdata: %s\n", packError.c_str());
            return 1;
        }
        // Loose files of an earlier run without --archive would stand beside the archive.
        for (const core::string& name : names)
            if (std::filesystem::is_regular_file(std::filesystem::symlink_status(folder + "/" + name.c_str(), made)))
                std::filesystem::remove(folder + "/" + name.c_str(), made);
    }
    return 0;
}
