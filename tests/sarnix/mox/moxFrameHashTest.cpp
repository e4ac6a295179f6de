// The add-on cartridges (their boot through the add-on's boot programs
// included) replayed frame by frame: after every frame a hash of the console
// record, both SH-2s, the SDRAM, the add-on video and PWM state, the picture
// shown and the frame's sound must match the recorded one. Any change to
// the processors' timing or to what they compute shows up at the first
// frame it touches, with the SH-2s' busy waits forwarded across slices and
// without.
//
// To record the fixtures again after a deliberate change of behaviour, run
// with VR_MOX_FRAME_HASH_RECORD=1; the files under golden/ are rewritten.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sarnix/sarnixState.h"
#include "tests/support/CartridgeConsole.h"
#include "tests/support/Player.h"

// Named: the folder's test files are compiled as one unit.
namespace mox_frame_hashes
{

using namespace testsupport;

// FNV-1a over 64-bit words (then the tail bytes): the test hashes about a
// megabyte a frame and runs unoptimised.
struct Hasher
{
    uint64_t h = 0xCBF29CE484222325ull;
    void add(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        size_t i = 0;
        for (; i + 8 <= size; i += 8)
        {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 0x100000001B3ull;
        }
        for (; i < size; ++i)
            h = (h ^ p[i]) * 0x100000001B3ull;
    }
    template <typename T> void value(const T& v) { add(&v, sizeof v); }
};

// Everything of one processor that the program or its timing can observe.
void addCpu(Hasher& h, const SH2Cpu& c)
{
    h.add(c.cache, sizeof c.cache);
    h.add(c.regs, sizeof c.regs);
    h.add(c.R, sizeof c.R);
    for (uint32_t v : {c.MACH, c.MACL, c.PR, c.PC, c.GBR, c.VBR, c.M, c.Q, c.I, c.S, c.T, c.irqPending})
        h.value(v);
    for (int32_t v : {c.cycleBalance, c.cyclesRun, c.wdtPeriod, c.wdtAccumulated, c.periodic.accumulated,
                      c.periodic.nextPoint, c.periodic.period})
        h.value(v);
    for (uint8_t v : {c.dreq[0], c.dreq[1], c.sleeping, c.stopped, c.periodic.enabled, c.dmaBusy[0], c.dmaBusy[1],
                      c.onChipHeld})
        h.value(v);
}

void addMox(Hasher& h, const SuperMox& m)
{
    h.add(m.sdram, sizeof m.sdram);
    addCpu(h, m.master);
    addCpu(h, m.slave);
    const VdpMox& v = m.vdp;
    h.add(v.frameBuffers, sizeof v.frameBuffers);
    h.add(v.palette, sizeof v.palette);
    h.value(v.displayFs);
    h.value(v.mode);
    for (uint16_t r : {v.priority, v.modeRegister, v.screenShift, v.fillLength, v.fillAddress, v.fillData, v.fbControl})
        h.value(r);
    h.value(v.swapPending);
    h.add(m.commPorts, sizeof m.commPorts);
    h.add(m.fifo, sizeof m.fifo);
    for (uint32_t r : {m.fifoWriteBlock, m.fifoWritePos, m.fifoReadBlock, m.fifoReadPos, m.activeCpu})
        h.value(r);
    for (uint16_t r : {m.adapterControl, m.interruptControl, m.bankSet, m.dreqControl, m.dreqSourceHigh,
                       m.dreqSourceLow, m.dreqDestHigh, m.dreqDestLow, m.dreqLength, m.tvRegister, m.pwmControl,
                       m.pwmCycle, m.pwmLeft, m.pwmRight, m.shControl, m.hCount})
        h.value(r);
    h.add(m.irqCleared, sizeof m.irqCleared);
    h.add(m.irqMask, sizeof m.irqMask);
    h.add(m.pwmFifo, sizeof m.pwmFifo);
    for (int32_t r : {m.pwmWritePos[0], m.pwmWritePos[1], m.pwmReadPos[0], m.pwmReadPos[1], m.pwmCount[0],
                      m.pwmCount[1], m.pwmIntPeriod, m.pwmIntCounter, m.hCounter})
        h.value(r);
    h.value(m.pwmCaptured);
    h.add(m.pwmCapture, sizeof m.pwmCapture);
    h.add(m.pwmDcOutput, sizeof m.pwmDcOutput);
}

struct Cartridge
{
    const char* name;
    int frames;
};

// The picture cartridges draw once and then wait on the 68000 and on each
// other; the busy one keeps both processors drawing and sounding; in the
// polygon one they share each frame's drawing over the division unit, DMA and
// the communication ports while the Z80 plays music, and the shaded one fills
// its spans a pixel at a time; the loops one runs code that it rewrites
// between runs, in SDRAM and in the cache's data array.
const Cartridge kCartridges[] = {{"packed", 300},   {"direct", 300},          {"runs", 300}, {"busy", 400},
                                 {"polygons", 300}, {"polygons_shaded", 300}, {"loops", 120}};

// The SH-2s' fast paths, each on by default: busy waits forwarded across
// slices (off: proved again in every slice), store loops made as runs (off:
// every pass interpreted) and decoded words kept (off: every fetch decoded).
struct Ways
{
    bool forward, storeLoops, decoded;
};

std::vector<std::string> replay(const Cartridge& cart, Ways ways)
{
    CartridgeConsole console(builtCartridge("mox", std::string("mox_") + cart.name));
    EXPECT_TRUE(console.loaded && console.initialised);
    for (SH2Cpu* cpu : {&console.console->mox.master, &console.console->mox.slave})
    {
        cSH2_SetIdleForward(cpu, ways.forward);
        cSH2_SetStoreLoops(cpu, ways.storeLoops);
        cSH2_SetDecodedWords(cpu, ways.decoded);
    }
    std::vector<uint8_t> record(consolestate::kRecordSize);
    std::vector<std::string> lines;
    for (int f = 0; f < cart.frames; ++f)
    {
        console.runFrames(1);
        Hasher state, picture, sound;
        console.console->getState(record.data());
        state.add(record.data(), record.size());
        addMox(state, console.console->mox);
        picture.add(console.console->getFrameBuffer(), kFramePixels * sizeof(uint32_t));
        sound.add(console.sound.data(), console.sound.size() * sizeof(int16_t));
        char line[80];
        std::snprintf(line, sizeof line, "%d %016llx %016llx %016llx", f, (unsigned long long)state.h,
                      (unsigned long long)picture.h, (unsigned long long)sound.h);
        lines.emplace_back(line);
    }
    return lines;
}

class MoxFrameHashes : public ::testing::TestWithParam<Cartridge>
{
};

// The replays with a fast path off run in children forked before this
// test's own replay: a console made after another in the same process that played
// music starts its Z80 with the registers the earlier one left.
struct ChildReplay
{
    pid_t pid = -1;
    int fd = -1;
    ChildReplay(const Cartridge& cart, Ways ways)
    {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid = fork();
        if (pid == 0)
        {
            close(ends[0]);
            std::string text;
            for (const std::string& line : replay(cart, ways))
                text += line + '\n';
            for (size_t done = 0; done < text.size();)
            {
                const ssize_t n = write(ends[1], text.data() + done, text.size() - done);
                if (n <= 0) _exit(1);
                done += (size_t)n;
            }
            _exit(0);
        }
        close(ends[1]);
        fd = ends[0];
    }
    // Its lines, once it has ended; none when it failed.
    std::vector<std::string> lines()
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, (size_t)n);
        int status = 1;
        if (pid > 0) waitpid(pid, &status, 0);
        pid = -1;
        std::vector<std::string> out;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    ~ChildReplay()
    {
        if (fd >= 0) close(fd);
        if (pid > 0) waitpid(pid, nullptr, 0);
    }
};

TEST_P(MoxFrameHashes, EveryFrameMatchesTheRecording)
{
    const Cartridge& cart = GetParam();
    const std::string fixture = sourcePath(std::string("tests/sarnix/mox/golden/frames_") + cart.name + ".txt");
    ChildReplay withoutForwarding(cart, Ways{false, true, true});
    ChildReplay withoutStoreLoops(cart, Ways{true, false, true});
    ChildReplay withoutDecoded(cart, Ways{true, true, false});
    const std::vector<std::string> lines = replay(cart, Ways{true, true, true});
    if (std::getenv("VR_MOX_FRAME_HASH_RECORD"))
    {
        std::ofstream out(fixture);
        out << "# frame, state hash, picture hash, sound hash\n";
        for (const std::string& line : lines)
            out << line << '\n';
        GTEST_SKIP() << "recorded " << fixture;
    }
    std::ifstream in(fixture);
    ASSERT_TRUE(in) << fixture;
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);)
    {
        if (!line.empty() && line[0] != '#') recorded.push_back(line);
    }
    ASSERT_EQ(recorded.size(), lines.size()) << fixture;
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], recorded[i]) << "first differing frame of " << cart.name;
    for (auto [child, without] : {std::pair{&withoutForwarding, "forwarding"}, std::pair{&withoutStoreLoops, "store loops"},
                                  std::pair{&withoutDecoded, "decoded words"}})
    {
        const std::vector<std::string> slow = child->lines();
        ASSERT_EQ(slow.size(), recorded.size()) << "the replay without " << without << " of " << cart.name;
        for (size_t i = 0; i < slow.size(); ++i)
            ASSERT_EQ(slow[i], recorded[i]) << "first differing frame of " << cart.name << ", without " << without;
    }
}

INSTANTIATE_TEST_SUITE_P(Cartridges, MoxFrameHashes, ::testing::ValuesIn(kCartridges),
                         [](const ::testing::TestParamInfo<Cartridge>& i) { return std::string(i.param.name); });

} // namespace mox_frame_hashes
