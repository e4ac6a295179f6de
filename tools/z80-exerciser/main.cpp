// A minimal CP/M machine around the Z80 interpreter: the program is loaded at
// 0x0100, BDOS calls (CALL 5) print through console functions 2 and 9, and a jump
// to 0x0000 ends the run. Exit status 0 when every group reports OK, apart from the
// groups where the interpreter knowingly departs from the chip. A program that has
// not returned after a cycle limit ends the run too, with status 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sarnix/cpu/scZ80.h"
#include "utils/RegularFile.h"

namespace {

uint8_t memory[0x10000];
bool finished = false;
std::string line;
std::vector<std::string> failed;
int okGroups = 0;

constexpr int kBdosAddress = 0xF000;  // also the stack top the program reads from 0x0006
constexpr int kPortBdos = 0x00;
constexpr int kPortExit = 0x01;
// Twice what the documented-flags exerciser takes to run every group (47 G cycles).
constexpr long long kDefaultMaxCycles = 100'000'000'000LL;

struct Departure {
    const char* group;
    const char* reason;
};
// DAA after a subtraction corrects by the carry and half-carry flags alone (0x00,
// 0xFA, 0xA0, 0x9A) and takes H from that addition, so results on non-BCD
// operands and H differ from the chip.
constexpr Departure kDepartures[] = {
    {"<daa,cpl,scf,ccf>", "DAA after subtraction uses only the C and H flags to pick its correction"},
};

const char* departureReason(const std::string& group)
{
    for (const Departure& d : kDepartures)
        if (group == d.group) return d.reason;
    return nullptr;
}

void endLine()
{
    std::printf("%s\n", line.c_str());
    size_t dots = line.find("...");
    if (dots != std::string::npos) {
        std::string group = line.substr(0, dots);
        while (!group.empty() && group.back() == ' ') group.pop_back();
        if (line.find("OK", dots) != std::string::npos) ++okGroups;
        else if (line.find("ERROR", dots) != std::string::npos) failed.push_back(group);
    }
    line.clear();
}

void putChar(int ch)
{
    if (ch == '\n') endLine();
    else if (ch != '\r') line.push_back(static_cast<char>(ch));
}

int read8(int a) { return memory[a & 0xFFFF]; }
int read16(int a) { return memory[a & 0xFFFF] | (memory[(a + 1) & 0xFFFF] << 8); }
void write8(int a, int v) { memory[a & 0xFFFF] = static_cast<uint8_t>(v); }
void write16(int a, int v)
{
    memory[a & 0xFFFF] = static_cast<uint8_t>(v);
    memory[(a + 1) & 0xFFFF] = static_cast<uint8_t>(v >> 8);
}
int portRead(int) { return 0xFF; }
void portWrite(int port, int)
{
    switch (port & 0xFF) {
    case kPortBdos:
        if (z80.C == 2) {
            putChar(z80.E);
        } else if (z80.C == 9) {
            for (int a = (z80.D << 8) | z80.E, n = 0; memory[a & 0xFFFF] != '$' && n < 0x10000; ++a, ++n)
                putChar(memory[a & 0xFFFF]);
        }
        break;
    case kPortExit: finished = true; break;
    default: break;
    }
}

}  // namespace

bool ParseCycles(const char* text, long long& out)
{
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && out > 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: z80-exerciser [--max-cycles N] [PROGRAM.com]   runs a CP/M program of a Z80 instruction exerciser on our Z80\n"
                    "  PROGRAM.com     the program (default %s/z80/zex/zexdoc.com); its console output is printed,\n"
                    "                  and the run ends when the program returns to CP/M\n"
                    "  --max-cycles N  end a program that has not returned after N cycles, with status 1 (default %lld)\n"
                    "  --help          this text\n",
                    VR_TESTDATA_DIR, kDefaultMaxCycles);
        return 0;
    }
    long long maxCycles = kDefaultMaxCycles;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string why;
        if (std::strcmp(argv[i], "--max-cycles") == 0) {
            if (i + 1 < argc && ParseCycles(argv[i + 1], maxCycles))
                ++i;
            else
                why = "--max-cycles takes a count of cycles above 0";
        } else if (argv[i][0] == '-')
            why = std::string("unknown option ") + argv[i];
        else if (!path.empty())
            why = "one program at most";
        else
            path = argv[i];
        if (!why.empty()) {
            std::fprintf(stderr, "z80-exerciser: %s (z80-exerciser --help says how to use it)\n", why.c_str());
            return 2;
        }
    }
    if (path.empty())
        path = std::string(VR_TESTDATA_DIR) + "/z80/zex/zexdoc.com";
    std::string bytes, error;
    constexpr uint64_t kLargest = kBdosAddress - 0x100;
    if (!ReadRegularFile(path, kLargest, "the 0xEF00 bytes a CP/M program may take", bytes, error)) {
        std::fprintf(stderr, "z80-exerciser: %s: %s\n", path.c_str(), error.c_str());
        return 2;
    }
    if (bytes.empty()) {
        std::fprintf(stderr, "z80-exerciser: %s: the file is empty\n", path.c_str());
        return 2;
    }
    std::memcpy(memory + 0x100, bytes.data(), bytes.size());
    // 0x0000: OUT (1),A ; HALT ends the run. 0x0005: JP BDOS, whose operand doubles as the stack top.
    const uint8_t reset[] = {0xD3, kPortExit, 0x76};
    const uint8_t bdosVector[] = {0xC3, kBdosAddress & 0xFF, kBdosAddress >> 8};
    const uint8_t bdos[] = {0xD3, kPortBdos, 0xC9};  // OUT (0),A ; RET
    std::memcpy(memory, reset, sizeof reset);
    std::memcpy(memory + 5, bdosVector, sizeof bdosVector);
    std::memcpy(memory + kBdosAddress, bdos, sizeof bdos);

    cZ80setCallbacks(read8, read16, portRead, write8, write16, portWrite);
    cZ80reset();
    z80.PC = 0x100;
    z80.SP = kBdosAddress;

    auto start = std::chrono::steady_clock::now();
    long long cycles = 0;
    constexpr int kSlice = 1 << 20;
    while (!finished && cycles < maxCycles) {
        cZ80run(kSlice);
        cycles += kSlice;
    }
    if (!line.empty()) endLine();
    if (!finished) {
        std::fprintf(stderr, "z80-exerciser: %s did not return to CP/M within %lld cycles\n", path.c_str(), maxCycles);
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int unexpected = 0;
    for (const std::string& group : failed) {
        if (const char* reason = departureReason(group)) {
            std::printf("known departure: %s (%s)\n", group.c_str(), reason);
        } else {
            std::printf("FAILED: %s\n", group.c_str());
            ++unexpected;
        }
    }
    std::printf("%d groups OK, %zu with errors (%d unexpected); %.2f G cycles in %.1f s\n", okGroups,
                failed.size(), unexpected, cycles / 1e9, seconds);
    return (unexpected == 0 && okGroups > 0) ? 0 : 1;
}
