// cartridge-pack: turns a raw 68000 ROM image into a cartridge blob (96-byte
// header, enciphered LZSS body) that EmuLoadGame loads.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "utils/CartridgePacker.h"
#include "utils/GameCartridge.h"
#include "utils/RegularFile.h"

#include <sys/stat.h>

namespace
{

constexpr const char* kUsage = "Usage: cartridge-pack ROM.bin OUT.blob [options]\n"
                               "Packs a raw 68000 ROM image (at most 4 MiB) into a cartridge blob.\n"
                               "\n"
                               "  --name TEXT      game name stored in the header (at most 47 bytes)\n"
                               "  --region R       overseas (default), domestic or pal\n"
                               "  --key WORD       key word seeding the cipher, decimal or 0x hex\n"
                               "  --help           this text\n";

// Returns the exit status, so a check in main can report and leave in one statement. 2 marks a bad
// command line; failure() gives 1 for files that cannot be read, packed or written.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "cartridge-pack: %s (cartridge-pack --help says how to use it)\n", message.c_str());
    return 2;
}

int failure(const std::string& message)
{
    std::fprintf(stderr, "cartridge-pack: %s\n", message.c_str());
    return 1;
}

} // namespace

// Parses the whole command line before opening a file, packs in memory and writes the output last,
// so a failure in an earlier step leaves an existing output file as it was.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> files;
    CartridgePackOptions options;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // Guards each args[++i] below. The next word is taken as the value even if it looks like
        // an option: "--name --key" sets the name to "--key" and the loop goes on after it.
        const bool hasValue = i + 1 < args.size();
        if (a == "--help" || a == "-h")
        {
            // Ends the run at once, with or without file names, but a bad option standing earlier
            // has already returned 2.
            std::fputs(kUsage, stdout);
            return 0;
        }
        else if (a == "--name")
        {
            if (!hasValue) return usageError("--name needs a text");
            options.gameName = args[++i];
        }
        else if (a == "--region")
        {
            if (!hasValue) return usageError("--region needs overseas, domestic or pal");
            const std::string& r = args[++i];
            if (r == "overseas")
            {
                options.region = 0;
            }
            else if (r == "domestic")
            {
                options.region = 1;
            }
            else if (r == "pal")
            {
                options.region = 2;
            }
            else
            {
                return usageError("unknown region \"" + r + "\"");
            }
        }
        else if (a == "--key")
        {
            if (!hasValue) return usageError("--key needs a number");
            const std::string& k = args[++i];
            char* end = nullptr;
            // strtoull sets errno on overflow but never clears it, so an old value would make a
            // good number look bad.
            errno = 0;
            const unsigned long long v = std::strtoull(k.c_str(), &end, 0);
            // An empty text must be refused by itself: strtoull stops at its terminator, which
            // looks like a full parse of 0. The upper bound keeps the cast below from dropping
            // bits, as 0x100000000 would become 0. The minus check is needed because strtoull
            // negates within the unsigned type: -18446744073709551615 would come out as 1.
            if (k.empty() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFull || k[0] == '-')
                return usageError("bad key word \"" + k + "\"");
            options.keyWord = static_cast<uint32_t>(v);
        }
        else if (!a.empty() && a[0] == '-')
        {
            return usageError("unknown option " + a);
        }
        else
        {
            files.push_back(a);
        }
    }
    // Counted after the loop, so options may stand before, between or after the two names; the
    // first is the image, the second the output.
    if (files.size() != 2) return usageError("expected a ROM image and an output file");

    // The loaders' own check: a blob packed from an image they refuse would only be refused later.
    GameCartridge cartridge;
    std::string error;
    if (!ReadGameCartridge(files[0], cartridge, error)) return failure(error);
    if (cartridge.packed) return failure(files[0] + ": it is a cartridge blob already; give the raw image it was packed from");
    const std::vector<uint8_t>& rom = cartridge.rom;
    std::vector<uint8_t> blob;
    if (!PackCartridge(rom.data(), static_cast<uint32_t>(rom.size()), options, blob, error))
        return failure(files[0] + ": " + error);

    // Packing an image over itself would leave only the blob: the output is another file.
    struct stat in, out;
    // Device and inode identify the file itself, so another spelling of the path, a hard link or a
    // symbolic link to the image is caught too. An output that does not exist yet fails its stat
    // and passes.
    if (stat(files[0].c_str(), &in) == 0 && stat(files[1].c_str(), &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        return failure(files[1] + ": it is the ROM image itself; give another output file");
    if (!ReplaceRegularFile(files[1], blob.data(), blob.size(), error)) return failure(files[1] + ": " + error);
    std::printf("cartridge-pack: %zu bytes -> %zu bytes\n", rom.size(), blob.size());
    return 0;
}
