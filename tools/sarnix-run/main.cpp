// sarnix-run: runs a cartridge headless and unpaced, with optional scripted
// pad input, and writes its pictures as PNG and its sound as WAV.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "tools/sarnix-run/MediaOutput.h"
#include "tools/sarnix-run/PadScript.h"
#include "utils/CartridgeFile.h"
#include "utils/CartridgePacker.h"

namespace
{

constexpr const char* kUsage =
    "Usage: sarnix-run CARTRIDGE [options]\n"
    "Runs a cartridge headless and unpaced.\n"
    "\n"
    "  CARTRIDGE          a cartridge blob, or a raw 68000 ROM image (packed in memory)\n"
    "  --frames N         frames to run (default 60)\n"
    "  --png OUT.png      write the last picture as PNG\n"
    "  --png-every K      with --png: write every Kth picture as OUT-<frame>.png instead\n"
    "  --pads SCRIPT      scripted pad input: lines of '<frame> <pad 1|2> <buttons>', buttons\n"
    "                     joined by '+' (A B C X Y Z START MODE UP DOWN LEFT RIGHT) or '-';\n"
    "                     from that frame on (0 = before the first) the pad holds exactly them\n"
    "  --wav OUT.wav      write the sound of all frames as 16-bit stereo WAV\n"
    "  --region R         raw ROM images only: overseas (default), domestic or pal\n"
    "  --three-button     three-button pads (default six-button)\n"
    "  --help             this text\n";

struct Options
{
    std::string cartridge;
    int64_t frames = 60;
    std::string png;
    int64_t pngEvery = 0;
    std::string pads;
    std::string wav;
    int32_t region = 0;
    bool threeButton = false;
};

int usageError(const std::string& message)
{
    std::fprintf(stderr, "sarnix-run: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

int failure(const std::string& message)
{
    std::fprintf(stderr, "sarnix-run: %s\n", message.c_str());
    return 1;
}

bool parseCount(const std::string& text, int64_t minimum, int64_t& out)
{
    char* end = nullptr;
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
        auto value = [&](std::string& out)
        {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h")
        {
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
        else if (a == "--region")
        {
            if (!value(v)) return usageError("--region needs overseas, domestic or pal");
            if (v == "overseas")
            {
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
        else if (!a.empty() && a[0] == '-')
        {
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
    if (o.cartridge.empty()) return usageError("no cartridge given");
    if (o.pngEvery > 0 && o.png.empty()) return usageError("--png-every needs --png");
    return 0;
}

bool readText(const std::string& path, std::string& text, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = path + ": cannot open";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

bool writePicture(const std::string& path, std::vector<uint8_t>& rgb, std::string& error)
{
    // Columns left of a narrow picture stay black.
    std::fill(rgb.begin(), rgb.end(), 0);
    EmuCopyFrameRGB24(rgb.data(), kFrameWidth);
    return WritePng(path, rgb.data(), kFrameWidth, kFrameHeight, error);
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    bool help = false;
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

    std::vector<uint8_t> data;
    if (!ReadCartridgeFile(o.cartridge, data, error)) return failure(error);
    if (!LooksLikeCartridgeBlob(data))
    {
        CartridgePackOptions pack;
        pack.region = o.region;
        pack.gameName = "SARNIX-RUN";
        std::vector<uint8_t> blob;
        if (!PackCartridge(data.data(), static_cast<uint32_t>(data.size()), pack, blob, error))
            return failure(o.cartridge + ": " + error);
        data.swap(blob);
    }

    EmuConfigure();
    EmuHost().DisableAudioDevice();
    if (!EmuLoadGame(data.data(), static_cast<int32_t>(data.size())))
        return failure(o.cartridge + ": the cartridge was refused: " + EmuHost().Loader().GetLastError());
    // Headless: the console still makes its sound, but nothing goes to a device.
    EmuSetSoundEnabled(0);
    if (o.threeButton) EmuSetSixButton(0);

    std::vector<uint8_t> rgb(static_cast<size_t>(kFramePixels) * 3);
    std::vector<int16_t> sound;
    const int32_t samplesPerFrame = EmuHost().SamplesPerFrame();
    if (!o.wav.empty())
    {
        const uint64_t dataBytes = static_cast<uint64_t>(samplesPerFrame) * 4 * o.frames;
        if (dataBytes > 0xFFFFFFFFull - 36) return failure("--wav: too many frames for one WAV file");
        sound.reserve(static_cast<size_t>(samplesPerFrame) * 2 * o.frames);
    }

    size_t nextEvent = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int64_t frame = 0; frame < o.frames; ++frame)
    {
        for (; nextEvent < events.size() && events[nextEvent].frame <= frame; ++nextEvent)
        {
            const PadEvent& e = events[nextEvent];
            (e.pad == 1 ? EmuSetPad1 : EmuSetPad2)(e.record.data());
        }
        EmuRunFrameUnpaced();
        if (!o.wav.empty())
        {
            const int16_t* s = EmuHost().SoundFrame();
            sound.insert(sound.end(), s, s + samplesPerFrame * 2);
        }
        if (o.pngEvery > 0 && (frame + 1) % o.pngEvery == 0 &&
            !writePicture(NumberedPath(o.png, frame + 1), rgb, error))
            return failure(error);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    if (!o.png.empty() && o.pngEvery == 0 && !writePicture(o.png, rgb, error)) return failure(error);
    if (!o.wav.empty() && !WriteWav(o.wav, sound, EmuHost().SampleRate(), error)) return failure(error);
    EmuShutdown();
    std::printf("sarnix-run: %lld frames in %.3f s (%.1f frames per second)%s%s\n",
                static_cast<long long>(o.frames), seconds, seconds > 0 ? o.frames / seconds : 0.0,
                o.png.empty() || o.pngEvery ? "" : ", picture: ", o.pngEvery ? "" : o.png.c_str());
    return 0;
}
