// sarnix-run: runs a cartridge headless and unpaced, with optional scripted
// pad input, and writes its pictures as PNG and its sound as WAV.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "tools/sarnix-run/LinkPlay.h"
#include "tools/sarnix-run/MediaOutput.h"
#include "tools/sarnix-run/PadScript.h"
#include "utils/CartridgeHeader.h"
#include "utils/GameCartridge.h"
#include "utils/RegularFile.h"

namespace
{

// 1,048,576 bytes; readText names the same limit as "1 MiB" in its error, so the two must change
// together.
constexpr uint64_t kPadScriptLimit = 1 << 20;

// Printed only for --help; mistakes get the one-line usageError instead. An option added to
// parseArguments needs its text here too.
constexpr const char* kUsage =
    "Usage: sarnix-run CARTRIDGE [options]\n"
    "Runs a cartridge headless and unpaced.\n"
    "\n"
    "  CARTRIDGE          a cartridge blob, or a raw 68000 ROM image\n"
    "  --frames N         frames to run (default 60)\n"
    "  --png OUT.png      write the last picture as PNG\n"
    "  --png-every K      with --png: write every Kth picture as OUT-<frame>.png instead\n"
    "  --pads SCRIPT      scripted pad input: lines of '<frame> <pad 1|2> <buttons>', buttons\n"
    "                     joined by '+' (A B C X Y Z START MODE UP DOWN LEFT RIGHT) or '-';\n"
    "                     from that frame on (0 = before the first) the pad holds exactly them\n"
    "  --wav OUT.wav      write the sound of all frames as 16-bit stereo WAV\n"
    "  --load-state FILE  load a state file (or an older save) before the first frame\n"
    "  --save-state FILE  write a state file after the last frame\n"
    "  --region R         raw ROM images only: overseas, domestic or pal (default: the one\n"
    "                     the image's header names, when it names one only, else overseas)\n"
    "  --three-button     three-button pads (default six-button)\n"
    "  --hash             print hashes of work RAM and of the last picture (and of\n"
    "                     the add-on's SDRAM for a game on the add-on)\n"
    "  --hash-every K     also print them after every Kth frame of the console\n"
    "  --link-server [ADDRESS:]PORT\n"
    "                     link play as server (binds every interface without ADDRESS);\n"
    "                     runs paced until both consoles ran the frames; pad 1 lines of\n"
    "                     the script are this player's pad (pad 2 on the client's side)\n"
    "  --link-client ADDRESS:PORT\n"
    "                     link play as client of that server\n"
    "  --period US        link play: pace every frame to US microseconds (0: unpaced)\n"
    "  --retry            link play: on a lost peer the client connects again (once a\n"
    "                     second) and the server waits for it, each for up to 60 s\n"
    "  --desync-at N      link play test aid: at frame N send the 68000 to its bus-error\n"
    "                     handler, which only a state transfer from the server repairs\n"
    "  --help             this text\n";

// The defaults double as "not given": an empty string means no such file, 0 in pngEvery or
// hashEvery means no series, and link.role kNone means an ordinary run without a link.
struct Options
{
    std::string cartridge;
    int64_t frames = 60;
    std::string png;
    int64_t pngEvery = 0;
    std::string pads;
    std::string wav;
    std::string loadState;
    std::string saveState;
    // 0, 1 and 2 are set by --region; a negative value makes main ask HeaderRegion, and only for
    // raw images.
    int32_t region = -1; // the header's
    bool threeButton = false;
    bool hash = false;
    int64_t hashEvery = 0;
    LinkPlayOptions link;
};

// Returns exit code 2, so a caller can report and leave in one statement. LinkPlayResult uses 0,
// 1, 3 and 4, which keeps 2 distinct for a wrong command line.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "sarnix-run: %s (sarnix-run --help says how to use it)\n", message.c_str());
    return 2;
}

// For errors in files or in the run itself: prints the message and yields exit code 1.
int failure(const std::string& message)
{
    std::fprintf(stderr, "sarnix-run: %s\n", message.c_str());
    return 1;
}

// Accepts a whole decimal number not below minimum. On failure out keeps its value, so the default
// in Options survives.
bool parseCount(const std::string& text, int64_t minimum, int64_t& out)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise refuse a
    // good number.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < minimum) return false;
    out = v;
    return true;
}

// Returns 0 when parsed, else the exit code to leave with.
int parseArguments(int argc, char** argv, Options& o, bool& help)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // see it again. The word is taken whatever it looks like: "--png --hash" names a file
        // "--hash".
        auto value = [&](std::string& out)
        {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h")
        {
            // Leaves at once, so neither later arguments nor a missing cartridge matter; a mistake
            // before --help is still reported.
            help = true;
            return 0;
        }
        else if (a == "--frames")
        {
            if (!value(v) || !parseCount(v, 1, o.frames))
                return usageError("--frames needs a whole number of at least 1");
        }
        else if (a == "--png-every")
        {
            if (!value(v) || !parseCount(v, 1, o.pngEvery))
                return usageError("--png-every needs a whole number of at least 1");
        }
        else if (a == "--png")
        {
            if (!value(o.png)) return usageError("--png needs a file name");
        }
        else if (a == "--pads")
        {
            if (!value(o.pads)) return usageError("--pads needs a script file");
        }
        else if (a == "--wav")
        {
            if (!value(o.wav)) return usageError("--wav needs a file name");
        }
        else if (a == "--load-state")
        {
            if (!value(o.loadState)) return usageError("--load-state needs a state file");
        }
        else if (a == "--save-state")
        {
            if (!value(o.saveState)) return usageError("--save-state needs a file name");
        }
        else if (a == "--region")
        {
            if (!value(v)) return usageError("--region needs overseas, domestic or pal");
            if (v == "overseas")
            {
                // These numbers go unchanged to EmuLoadRawGame as its region argument.
                o.region = 0;
            }
            else if (v == "domestic")
            {
                o.region = 1;
            }
            else if (v == "pal")
            {
                o.region = 2;
            }
            else
            {
                return usageError("unknown region \"" + v + "\" (overseas, domestic or pal)");
            }
        }
        else if (a == "--three-button")
        {
            o.threeButton = true;
        }
        else if (a == "--hash-every")
        {
            if (!value(v) || !parseCount(v, 1, o.hashEvery))
                return usageError("--hash-every needs a whole number of at least 1");
        }
        else if (a == "--hash")
        {
            o.hash = true;
        }
        else if (a == "--link-server" || a == "--link-client")
        {
            const auto role = a == "--link-server" ? LinkPlayOptions::kServer : LinkPlayOptions::kClient;
            std::string error;
            // The role is set by the first successful endpoint, so giving the same option twice is
            // refused as well.
            if (o.link.role != LinkPlayOptions::kNone) return usageError("only one of --link-server, --link-client");
            if (!value(v)) return usageError(a + " needs an address");
            if (!ParseLinkEndpoint(v, role, o.link, error)) return usageError(a + ": " + error);
        }
        else if (a == "--retry")
        {
            o.link.retry = true;
        }
        else if (a == "--period")
        {
            if (!value(v) || !parseCount(v, 0, o.link.periodMicros))
                return usageError("--period needs a whole number of microseconds");
        }
        else if (a == "--desync-at")
        {
            if (!value(v) || !parseCount(v, 0, o.link.desyncAt))
                return usageError("--desync-at needs a frame number");
        }
        else if (!a.empty() && a[0] == '-')
        {
            // Reached only after all known options have been compared, so a cartridge whose name
            // begins with '-' has to be given with a path in front, such as "./-game".
            return usageError("unknown option " + a);
        }
        else if (o.cartridge.empty())
        {
            o.cartridge = a;
        }
        else
        {
            return usageError("more than one cartridge given");
        }
    }
    // Rules between options are checked after the loop because they may come in any order.
    if (o.cartridge.empty()) return usageError("no cartridge given");
    if (o.pngEvery > 0 && o.png.empty()) return usageError("--png-every needs --png");
    const bool linked = o.link.role != LinkPlayOptions::kNone;
    // RunLinkPlay steps the console itself and hands out neither the pictures nor the sound of
    // single frames; only the code after the run can write a picture.
    if (linked && (o.pngEvery > 0 || !o.wav.empty()))
        return usageError("link play writes only the last picture (no --png-every, no --wav)");
    // periodMicros and desyncAt start at -1, so an explicit 0 still counts as given.
    if (!linked && (o.link.periodMicros >= 0 || o.link.desyncAt >= 0 || o.link.retry))
        return usageError("--period, --desync-at and --retry need --link-server or --link-client");
    return 0;
}

bool readText(const std::string& path, std::string& text, std::string& error)
{
    if (ReadRegularFile(path, kPadScriptLimit, "1 MiB", text, error)) return true;
    error = path + ": " + error;
    return false;
}

// FNV-1a: stable across runs and machines, enough to compare two consoles.
uint64_t fnv1a(uint64_t hash, const uint8_t* data, size_t size)
{
    // Each byte is mixed in by exclusive-or before the multiplication, which wraps modulo 2^64 by
    // design. Swapping the two steps would give a different hash, FNV-1.
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ull;
    return hash;
}

// Prints one line for the console's present state, so it must run while the emulator is still up.
// The number shown is the console's own frame counter, which can differ from the count of frames
// in this run after a state has been loaded.
void printHashes()
{
    // The standard 64-bit FNV starting value; each of the hashes starts from it anew, so they can
    // be compared separately.
    constexpr uint64_t kOffset = 0xCBF29CE484222325ull;
    std::vector<uint8_t> ram(kWorkRamSize);
    for (uint32_t i = 0; i < ram.size(); ++i) ram[i] = EmuReadWorkRam(i);
    SarnixConsole& console = EmuHost().Console();
    const uint32_t* picture = EmuHost().GetFrameBuffer();
    std::printf("hash: frame %u ram %016llx picture %016llx", console.frameCounter,
                static_cast<unsigned long long>(fnv1a(kOffset, ram.data(), ram.size())),
                static_cast<unsigned long long>(fnv1a(kOffset, reinterpret_cast<const uint8_t*>(picture),
                                                      sizeof(uint32_t) * kFramePixels)));
    // A game on the add-on also shows its SH-2s' memory.
    if (console.carriesAddOn())
        std::printf(" sdram %016llx", static_cast<unsigned long long>(fnv1a(
                                          kOffset, reinterpret_cast<const uint8_t*>(console.mox.sdram), sizeof console.mox.sdram)));
    std::printf("\n");
    // A watcher (a test) may act on the line while the run goes on.
    std::fflush(stdout);
}

// Expects rgb to hold kFramePixels * 3 bytes already, as main allocates it; the buffer is reused,
// so earlier pixels have to be wiped on each call.
bool writePicture(const std::string& path, std::vector<uint8_t>& rgb, std::string& error)
{
    // Columns left of a narrow picture stay black.
    std::fill(rgb.begin(), rgb.end(), 0);
    EmuCopyFrameRGB24(rgb.data(), kFrameWidth);
    return WritePng(path, rgb.data(), kFrameWidth, kFrameHeight, error);
}

} // namespace

// Checks the command line, the pad script and the cartridge before configuring the emulator, so
// mistakes there end the run early. Then it loads the game and any state, runs the frames either
// linked or alone, and writes the outputs that were asked for.
int main(int argc, char** argv)
{
    Options o;
    bool help = false;
    // Parsing has already printed the reason, so only the code is passed on.
    if (const int code = parseArguments(argc, argv, o, help); code != 0) return code;
    if (help)
    {
        std::fputs(kUsage, stdout);
        return 0;
    }

    std::string error;
    std::vector<PadEvent> events;
    if (!o.pads.empty())
    {
        std::string script;
        if (!readText(o.pads, script, error)) return failure(error);
        if (!ParsePadScript(script, events, error)) return failure(o.pads + ": " + error);
    }

    // The same check of the file as the app's (kavrim-play): the same line for the same file.
    GameCartridge cartridge;
    // Yields either a packed blob or a raw ROM; cartridge.packed decides below which of the two
    // loaders gets it.
    if (!ReadGameCartridge(o.cartridge, cartridge, error)) return failure(error);

    EmuConfigure();
    EmuHost().DisableAudioDevice();
    // Its refusals are this program's one line, not the loader's log.
    EmuHost().Loader().SetQuiet(true);
    // A raw image runs as it is, not packed only for the loader to expand it again.
    const int loaded = cartridge.packed ? EmuLoadGame(cartridge.blob.data(), static_cast<int32_t>(cartridge.blob.size()))
                                        : EmuLoadRawGame(cartridge.rom.data(), static_cast<int32_t>(cartridge.rom.size()),
                                                         o.region >= 0 ? o.region : HeaderRegion(cartridge.rom.data(), cartridge.rom.size()),
                                                         RawGameName(cartridge.rom.data(), cartridge.rom.size(), o.cartridge).c_str());
    if (!loaded)
        return failure(o.cartridge + ": the cartridge was refused: " + EmuHost().Refusal());
    // Headless: the console still makes its sound, but nothing goes to a device.
    EmuSetSoundEnabled(0);
    if (o.threeButton) EmuSetSixButton(0);

    // One buffer serves every picture of the run, three bytes per pixel.
    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    std::vector<int16_t> sound;
    const int32_t samplesPerFrame = EmuHost().SamplesPerFrame();
    if (!o.wav.empty())
    {
        // A sample frame is 4 bytes, two channels of 16 bits. With 735 sample frames per picture,
        // 60 frames make 735 * 4 * 60 = 176,400 bytes. The first factor is widened so that the
        // product is formed in 64 bits.
        const uint64_t dataBytes = static_cast<uint64_t>(samplesPerFrame) * 4 * o.frames;
        // The 36 is what WriteWav adds to the data size in the RIFF header, and the sum has to fit
        // in 32 bits as well. Checking now avoids a long run whose sound could not be written.
        if (dataBytes > 0xFFFFFFFFull - 36) return failure("--wav: too many frames for one WAV file");
        // Counts 16-bit values here, not bytes, hence 2 per sample frame where the size above uses
        // 4.
        sound.reserve(static_cast<size_t>(samplesPerFrame) * 2 * o.frames);
    }

    // Comes after the game is loaded and before the first frame, so the run continues from the
    // saved point.
    if (!o.loadState.empty() && !EmuLoadStateFile(o.loadState.c_str(), 0))
        return failure(o.loadState + ": the state was refused: " + EmuHost().StateRefusal());

    size_t nextEvent = 0;
    const auto started = std::chrono::steady_clock::now();
    // Link play runs its own loop. The ordinary loop below tests the role in its condition and so
    // does nothing afterwards, while the outputs after it serve both kinds of run.
    if (o.link.role != LinkPlayOptions::kNone)
    {
        if (o.hashEvery > 0)
            o.link.afterFrame = [&o](uint32_t frame)
            {
                // Here the number is the console's frame counter as RunLinkPlay reports it,
                // already advanced past the frame just run.
                if (frame % o.hashEvery == 0) printHashes();
            };
        const LinkPlayResult result = RunLinkPlay(o.link, o.frames, events, error);
        // The result doubles as the exit code, so a script can tell a refusal (3) or a lost peer
        // (4) from other failures (1). No output file is written then.
        if (result != kLinkPlayDone)
        {
            std::fprintf(stderr, "sarnix-run: %s\n", error.c_str());
            return result;
        }
    }
    // Counts the frames of this run from 0, even after a loaded state; script frames are measured
    // against this count. In link play they are measured against the console's own counter.
    for (int64_t frame = 0; o.link.role == LinkPlayOptions::kNone && frame < o.frames; ++frame)
    {
        // Applies every event that is due before the frame runs: an event at 0 acts on the first
        // frame, one at 5 after five frames have run. A pad keeps its record until its next event.
        for (; nextEvent < events.size() && events[nextEvent].frame <= frame; ++nextEvent)
        {
            const PadEvent& e = events[nextEvent];
            (e.pad == 1 ? EmuSetPad1 : EmuSetPad2)(e.record.data());
        }
        EmuRunFrameUnpaced();
        // What only the running game shows (the add-on refusing its header when the game starts
        // it) ends the run as a refusal before it: nothing more is played or written.
        if (const std::string refusal = EmuHost().Refusal(); !refusal.empty()) return failure(o.cartridge + ": " + refusal);
        // frame + 1 is the number of frames finished, so K = 10 prints first after the tenth
        // frame, when frame is 9.
        if (o.hashEvery > 0 && (frame + 1) % o.hashEvery == 0) printHashes();
        if (!o.wav.empty())
        {
            const int16_t* s = EmuHost().SoundFrame();
            // Copies this frame's sound, left and right values interleaved, before the next frame
            // is run.
            sound.insert(sound.end(), s, s + samplesPerFrame * 2);
        }
        // The picture is written only when due, because && stops at the first false condition.
        // With "out.png" and K = 25 the files are out-000025.png, out-000050.png and so on.
        if (o.pngEvery > 0 && (frame + 1) % o.pngEvery == 0 &&
            !writePicture(NumberedPath(o.png, frame + 1), rgb, error))
            return failure(error);
    }
    // Taken before the final files are written, so they do not count; pictures of a series were
    // written inside the loop and do.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Skipped with --png-every, where the series takes the place of a last picture. If the frame
    // count is no multiple of K, the final frame therefore gets no file.
    if (!o.png.empty() && o.pngEvery == 0 && !writePicture(o.png, rgb, error)) return failure(error);
    if (!o.wav.empty() && !WriteWav(o.wav, sound, EmuHost().SampleRate(), error)) return failure(error);
    // Saving the state, like the hashes below, reads the live console and so has to come before
    // EmuShutdown.
    if (!o.saveState.empty() && !EmuSaveStateFile(o.saveState.c_str()))
        return failure(o.saveState + ": the state was not saved: " + EmuHost().Loader().GetStateError());
    if (o.hash) printHashes();
    EmuShutdown();
    // A run too short for the clock to measure shows a rate of 0 instead of dividing by zero. The
    // two trailing strings are both empty without --png or with a series, so the single-picture
    // name appears only when that file was written.
    std::printf("sarnix-run: %lld frames in %.3f s (%.1f frames per second)%s%s\n",
                static_cast<long long>(o.frames), seconds, seconds > 0 ? o.frames / seconds : 0.0,
                o.png.empty() || o.pngEvery ? "" : ", picture: ", o.pngEvery ? "" : o.png.c_str());
    return 0;
}
