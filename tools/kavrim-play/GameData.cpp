#include "tools/kavrim-play/GameData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <nettle/sha2.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "tools/mkplayerdata/PlayerDataDescription.h"
#include "utils/GameCartridge.h"
#include "utils/GameIdentity.h"
#include "utils/RegularFile.h"

namespace fs = std::filesystem;

namespace
{
constexpr const char* kStampName = "stamp";
constexpr const char* kLockName = ".lock";
// The game's file as it was given: a cartridge blob or a raw image.
constexpr const char* kCartridgeName = "cartridge";
constexpr const char* kDataName = "Data";
// What the app's title shows: a game's data shows the game's name there.
constexpr const char* kAppTitle = "KAVRIM";
constexpr int kTitleFontSize = 48;
constexpr int kTitleFontMin = 18;
// Characters of the title at the full font size, within its label.
constexpr size_t kTitleFullSizeChars = 15;
constexpr size_t kFolderNameChars = 40;
// The app's text asset the app names itself by to a person; a game's data holds the game's title there.
constexpr const char* kGameTitleAsset = "GameTitle";
// The app's text asset of the file the game came from (a raw image without a
// header name runs under the file's name, as sarnix-run runs it).
constexpr const char* kCartridgeFileAsset = "CartridgeFile";

std::string Hex(sha256_ctx& context)
{
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    std::string hex;
    char pair[3];
    for (uint8_t b : digest)
    {
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

std::string Sha256(const void* data, size_t size)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, size, static_cast<const uint8_t*>(data));
    return Hex(context);
}

// A data file's digest, read in pieces of a fixed size whatever the file's
// length; empty when it cannot be read.
std::string FileSha256(const std::string& path)
{
    uint64_t length = 0;
    std::string why;
    const FileHandle file = OpenRegularFile(path, length, why);
    if (!file) return {};
    sha256_ctx context;
    sha256_init(&context);
    std::vector<uint8_t> piece(size_t{1} << 16);
    for (size_t n; (n = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;) sha256_update(&context, n, piece.data());
    return std::ferror(file.get()) ? std::string() : Hex(context);
}

// Why `path` is no folder of the tool's to write in or remove: empty for a
// real folder or nothing there. A link is never followed: what it points to
// is not the tool's.
std::string NotAFolder(const std::string& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return {};
    if (error) return error.message();
    if (fs::is_symlink(status)) return "it is a symbolic link, not a folder";
    return fs::is_directory(status) ? std::string() : "it is not a folder";
}

// The stamp and the app's description; nothing made here comes near the bound.
bool ReadText(const std::string& path, std::string& text)
{
    std::string why;
    return ReadRegularFile(path, uint64_t{64} << 20, "64 MiB", text, why);
}

// Size and modification time: enough to see a rebuilt file.
std::string FileFacts(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error) return "absent";
    const auto time = fs::last_write_time(path, error).time_since_epoch().count();
    return std::to_string(size) + " " + std::to_string(time);
}

// The app folder's entries the description does not write (the intro movie's
// folder among them), copied into each game's data.
std::vector<fs::path> Extras(const std::string& app, const PlayerDataDescription& description)
{
    std::set<std::string> written = {kAppDescriptionName};
    for (const PlayerDataFile& file : description.files)
    {
        written.insert(file.name);
        written.insert(file.name + ".resource");
    }
    std::vector<fs::path> extras;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(app, error))
        if (!written.count(entry.path().filename().string())) extras.push_back(entry.path());
    std::sort(extras.begin(), extras.end());
    return extras;
}

std::string Stamp(const std::string& description, const GameCartridge& cartridge, const std::string& builtin, const std::vector<fs::path>& extras)
{
    std::string stamp = "game data 2\ndescription " + Sha256(description.data(), description.size()) + "\ncartridge " +
                        Sha256(cartridge.File().data(), cartridge.File().size()) + "\nbuilt-in " + FileFacts(builtin) + "\n";
    for (const fs::path& extra : extras)
    {
        std::error_code error;
        for (fs::recursive_directory_iterator it(extra, error), end; !error && it != end; it.increment(error))
            stamp += "extra " + it->path().string() + " " + FileFacts(it->path()) + "\n";
        stamp += "extra " + extra.string() + " " + FileFacts(extra) + "\n";
    }
    return stamp;
}

// The description with the game in it: its blob as the cartridge resource,
// its file's name, its identity and its name on the title.
bool PutTheGameIn(PlayerDataDescription& description, const std::string& blob, const std::string& fileName, const GameData& game, std::string& error)
{
    int cartridges = 0;
    bool settings = false;
    const size_t length = game.title.size();
    const int fontSize = length <= kTitleFullSizeChars ? kTitleFontSize : std::max(kTitleFontMin, int(kTitleFontSize * kTitleFullSizeChars / length));
    for (PlayerDataFile& file : description.files)
        for (PlayerDataObject& object : file.objects)
        {
            if (object.className == "PlayerSettings")
            {
                object.fields.push_back({"companyName", kGameCompany, 0});
                object.fields.push_back({"productName", game.product, 0});
                settings = true;
            }
            bool cartridge = false, title = false, named = false;
            for (const PlayerDataField& field : object.fields)
            {
                const bool asset = object.className == "TextAsset" && field.name == "m_Name";
                cartridge = cartridge || (asset && field.value.rfind("cartridge_", 0) == 0);
                title = title || (asset && field.value == kGameTitleAsset);
                named = named || (asset && field.value == kCartridgeFileAsset);
            }
            if (title) object.fields.push_back({"m_Script", game.title, 0});
            if (named) object.fields.push_back({"m_Script", fileName, 0});
            for (PlayerDataField& field : object.fields)
            {
                if (cartridge && field.name == "bytes")
                {
                    field.value = blob;
                    ++cartridges;
                }
                if (field.name == "m_TextValue" && field.value == kAppTitle)
                {
                    field.value = game.title;
                    object.fields.push_back({"m_FontSettings.m_FontSize", std::to_string(fontSize), 0});
                    break;
                }
            }
        }
    if (cartridges == 0 || !settings)
    {
        error = cartridges == 0 ? "has no cartridge resource" : "has no player settings";
        return false;
    }
    return true;
}

// Every file of the data made, with its digest: what is on disk now, to tell
// data damaged since it was made (cut short, overwritten) from the data made.
std::string DataFacts(const std::string& data)
{
    std::vector<std::string> lines;
    std::error_code error;
    for (fs::recursive_directory_iterator it(data, error), end; !error && it != end; it.increment(error))
    {
        const fs::file_type type = it->symlink_status(error).type();
        if (type == fs::file_type::directory) continue;
        // Anything but a file in its place (a link, a pipe) is damage too, and is not opened.
        const std::string digest = type == fs::file_type::regular ? FileSha256(it->path().string()) : "not a file";
        lines.push_back("data " + it->path().lexically_relative(data).string() + " " + (digest.empty() ? "unreadable" : digest) + "\n");
    }
    if (error) lines.push_back("data unreadable\n");
    std::sort(lines.begin(), lines.end());
    std::string facts;
    for (const std::string& line : lines) facts += line;
    return facts;
}

bool CopyExtras(const std::vector<fs::path>& extras, const fs::path& into, std::string& error)
{
    for (const fs::path& extra : extras)
    {
        std::error_code failed;
        fs::copy(extra, into / extra.filename(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
        if (failed)
        {
            error = "cannot copy " + extra.string() + ": " + failed.message();
            return false;
        }
    }
    return true;
}

// A descriptor closed with its owner.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0) close(fd);
    }
};

// The game's folder, opened once: every name in it is reached through the
// descriptor (openat, renameat, or paths through /proc/self/fd), so that the
// folder's name given to a link or another folder after the checks changes
// nothing it does.
struct GameFolder
{
    Descriptor dir;
    std::string shown; // the folder's name, for messages
    std::string at;    // its name through the descriptor
    // What it set aside: "<name> was not made by kavrim-play; it was moved to <name>".
    std::vector<std::string>& notes;

    GameFolder(const std::string& folder, std::vector<std::string>& told)
        : dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)), shown(folder), at("/proc/self/fd/" + std::to_string(dir.fd)), notes(told)
    {
    }
    // The kind of what stands at `name` (0: nothing there), never following a link.
    mode_t Kind(const std::string& name) const
    {
        struct stat st;
        return fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (st.st_mode & S_IFMT) : 0;
    }
    // Moves what stands at `name` to the first free of "<name>.set-aside",
    // "<name>.set-aside-2", ...; false with the reason.
    bool SetAside(const std::string& name, std::string& error)
    {
        std::string aside = name + ".set-aside";
        for (int n = 2; Kind(aside) != 0; ++n) aside = name + ".set-aside-" + std::to_string(n);
        if (renameat(dir.fd, name.c_str(), dir.fd, aside.c_str()) != 0)
        {
            error = "cannot move " + shown + "/" + name + " aside: " + std::strerror(errno);
            return false;
        }
        notes.push_back(shown + "/" + name + " was not made by kavrim-play; it was moved to " + shown + "/" + aside);
        return true;
    }
    // A text naming the folder as the person named it.
    std::string Shown(std::string text) const
    {
        for (size_t found = text.find(at); found != std::string::npos; found = text.find(at, found + shown.size())) text.replace(found, at.size(), shown);
        return text;
    }
};

// The data files the stamp says were made ("data <file> <digest>" lines).
std::set<std::string> MadeFiles(const std::string& stamp)
{
    std::set<std::string> made;
    std::istringstream lines(stamp);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("data ", 0) == 0 && line.rfind(' ') > 5) made.insert(line.substr(5, line.rfind(' ') - 5));
    return made;
}

// Whether the data folder holds anything but the files the tool made there
// and the folders that hold them (a person's file or folder, empty or not, a link, a pipe).
bool HoldsOthers(const std::string& data, const std::set<std::string>& made)
{
    std::set<std::string> madeFolders;
    for (const std::string& file : made)
        for (fs::path up = fs::path(file).parent_path(); !up.empty(); up = up.parent_path()) madeFolders.insert(up.string());
    std::error_code error;
    for (fs::recursive_directory_iterator it(data, error), end; !error && it != end; it.increment(error))
    {
        const fs::file_type type = it->symlink_status(error).type();
        const std::string name = it->path().lexically_relative(data).string();
        if (type == fs::file_type::directory ? !madeFolders.count(name) : type != fs::file_type::regular || !made.count(name)) return true;
    }
    return bool(error);
}

// Another game's folder of the same name beside the game's own: the header
// name is one several games share, and does not tell them apart.
bool NameShared(const std::string& games, const std::string& name, const std::string& hash)
{
    const std::string own = GameFolderName(name, hash);
    const std::string stem = own.substr(0, own.size() - hash.size());
    std::error_code error;
    for (fs::directory_iterator it(games, error), end; !error && it != end; it.increment(error))
    {
        const std::string other = it->path().filename().string();
        if (other != own && other.size() == own.size() && other.compare(0, stem.size(), stem) == 0 &&
            std::all_of(other.begin() + long(stem.size()), other.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            return true;
    }
    return false;
}
} // namespace

std::string GameFolderName(const std::string& name, const std::string& hash)
{
    std::string slug;
    for (char c : name)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            slug += c;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
        if (slug.size() >= kFolderNameChars) break;
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return (slug.empty() ? std::string("game") : slug) + "-" + hash;
}

bool MakeGameData(const GameDataOptions& options, GameData& out, std::string& error)
{
    out = GameData();
    GameCartridge cartridge;
    if (!ReadGameCartridge(options.game, cartridge, error)) return false;
    out.name = cartridge.name;
    out.hash = GameIdentityText(GameIdentity(cartridge.rom.data(), cartridge.rom.size()));
    out.product = out.name + " " + out.hash;
    out.title = NameShared(options.games, out.name, out.hash) ? out.name + " (" + fs::path(options.game).stem().string() + ")" : out.name;

    const std::string descriptionPath = options.app + "/" + kAppDescriptionName;
    std::string text;
    if (!ReadText(descriptionPath, text))
    {
        error = options.app + ": not the app's player data (no " + kAppDescriptionName + " in it)";
        return false;
    }
    PlayerDataDescription description;
    if (!ParsePlayerDataDescription(text, description, error))
    {
        error = descriptionPath + ": " + error;
        return false;
    }
    const std::vector<fs::path> extras = Extras(options.app, description);
    // The title and the file's name are part of what the data is made from: a
    // namesake made later changes the title, a renamed file the name a raw image may run under.
    const std::string file = fs::path(options.game).filename().string();
    const std::string stamp = Stamp(text, cartridge, options.builtinResources, extras) + "title " + out.title + "\nfile " + file + "\n";

    out.folder = fs::absolute(fs::path(options.games) / GameFolderName(out.name, out.hash)).lexically_normal().string();
    out.data = out.folder + "/" + kDataName;
    // The game's folder is the tool's own: what another put there is left as it is.
    std::error_code failed;
    const bool existed = fs::exists(fs::symlink_status(out.folder, failed));
    if (std::string why = NotAFolder(out.folder); !why.empty())
    {
        error = "cannot use the game's folder " + out.folder + ": " + why;
        return false;
    }
    const auto stands = [&](const char* name) { return fs::symlink_status(out.folder + "/" + name, failed).type() != fs::file_type::not_found; };
    // An empty folder holds nothing of anyone's: it may be another run's that
    // has not made its lock yet, which the lock below waits for.
    if (existed && !stands(kLockName) && !stands(kStampName) && !fs::is_empty(out.folder, failed))
    {
        error = "cannot use the game's folder " + out.folder + ": kavrim-play did not make it; move it away";
        return false;
    }
    fs::create_directories(out.folder, failed);
    if (failed)
    {
        error = "cannot make the game's folder " + out.folder + ": " + failed.message();
        return false;
    }
    GameFolder game(out.folder, out.setAside);
    if (game.dir.fd < 0)
    {
        error = "cannot use the game's folder " + out.folder + ": " + (errno == ELOOP || errno == ENOTDIR ? "it is not a folder" : std::strerror(errno));
        return false;
    }
    // Its own names hold what it makes there or nothing: anything else is set aside, never followed or removed.
    for (const char* name : {kLockName, kStampName, kCartridgeName})
        if (const mode_t kind = game.Kind(name); kind != 0 && kind != S_IFREG && !game.SetAside(name, error)) return false;
    if (const mode_t kind = game.Kind(kDataName); kind != 0 && kind != S_IFDIR)
    {
        error = "cannot replace " + out.data + ": " + (kind == S_IFLNK ? "it is a symbolic link, not a folder" : "it is not a folder");
        return false;
    }
    // One maker at a time per game: the lock is held until the process ends.
    const Descriptor lock(openat(game.dir.fd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.fd < 0 || flock(lock.fd, LOCK_EX) != 0)
    {
        error = "cannot lock the game's folder " + out.folder + ": " + std::strerror(errno);
        return false;
    }
    // What a maker killed half-way left; a running one's (it holds the lock) cannot be there now.
    RemoveStaleTemporaries(game.at, std::string(kDataName) + ".new");
    // The stamp: what the data was made from, then what it was made into.
    std::string before;
    const bool stamped = ReadText(game.at + "/" + kStampName, before);
    if (stamped && before.compare(0, stamp.size(), stamp) == 0)
    {
        if (before.substr(stamp.size()) == DataFacts(game.at + "/" + kDataName) && game.Kind(std::string(kDataName) + "/globalgamemanagers") == S_IFREG)
            return true;
        out.repaired = true;
    }

    const std::string blob = out.folder + "/" + kCartridgeName;
    if (std::string why; !ReplaceRegularFile(game.at + "/" + kCartridgeName, cartridge.File().data(), cartridge.File().size(), why))
    {
        error = "cannot write " + blob + ": " + why;
        return false;
    }
    if (!PutTheGameIn(description, blob, file, out, error))
    {
        error = descriptionPath + " " + error;
        return false;
    }
    PlayerDataSources sources;
    sources.folder = options.app;
    sources.builtinResources = options.builtinResources;
    SetPlayerDataSources(sources);
    // Written in a folder of this run's own beside the old data and then put in its place: a run cut short leaves no half-made data.
    std::string fresh = TemporaryName(game.at, std::string(kDataName) + ".new");
    if (mkdtemp(fresh.data()) == nullptr)
    {
        error = "cannot make a folder in " + out.folder + ": " + std::strerror(errno);
        return false;
    }
    const std::string freshName = fresh.substr(game.at.size() + 1);
    const auto discard = [&] { fs::remove_all(fresh, failed); };
    if (!WritePlayerData(description, fresh, error) || !CopyExtras(extras, fresh, error))
    {
        error = game.Shown(error.rfind("cannot copy ", 0) == 0 ? error : "the game's data was not written: " + error);
        discard();
        return false;
    }
    // The old data goes only when it holds nothing but what was made there; else it is set aside whole.
    if (game.Kind(kDataName) == S_IFDIR)
    {
        // Without its stamp nothing there is known to be the tool's: all of it is kept.
        if (HoldsOthers(game.at + "/" + kDataName, stamped ? MadeFiles(before) : std::set<std::string>()))
        {
            if (!game.SetAside(kDataName, error))
            {
                discard();
                return false;
            }
        }
        else
            fs::remove_all(game.at + "/" + kDataName, failed);
    }
    std::string why;
    if (renameat(game.dir.fd, freshName.c_str(), game.dir.fd, kDataName) != 0) why = std::strerror(errno);
    const std::string made = why.empty() ? stamp + DataFacts(game.at + "/" + kDataName) : std::string();
    if (!why.empty() || !ReplaceRegularFile(game.at + "/" + kStampName, made.data(), made.size(), why))
    {
        discard();
        error = "cannot put the game's data in place in " + out.folder + ": " + why;
        return false;
    }
    out.made = true;
    return true;
}
