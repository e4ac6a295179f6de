// Runs every single-step vector of the 68000 test set through the interpreter on
// a flat bus and compares registers, SR, PC and memory. Vectors in the
// categories of kExclusions model chip behaviour this interpreter knowingly
// leaves out; they are counted apart. Cycle counts are reported, never failed.
//
// Usage: m68k-vectors [gtest flags] [folder]   (default: the shared m68000 folder,
// skipped when it is absent outside CI)
#include "sarnix/cpu/m68k/m68kInternal.h"
#include "tests/sarnix/cpu/m68k/testBus.h"
#include "tests/support/Testdata.h"

#include <stdexcept>

// A vector file that lacks a field is reported, not a crash.
#define RAPIDJSON_ASSERT(x)                                                                                  \
    if (!(x)) throw std::runtime_error("malformed vector file: " #x)
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using m68ktest::bus;
namespace fs = std::filesystem;

namespace
{

using Value = rapidjson::Value;

uint32_t u32(const Value& v, const char* key)
{
    return v[key].GetUint();
}

struct Vector
{
    const Value& test;
    const std::string& file;

    const Value& initial() const { return test["initial"]; }
    uint32_t opcode() const { return initial()["prefetch"][0].GetUint(); }
    uint32_t sr() const { return u32(initial(), "sr"); }
    // Register 0-15 (D0-D7, A0-A7) before the instruction.
    uint32_t reg(uint32_t n) const
    {
        static const char* const names[15] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                              "a0", "a1", "a2", "a3", "a4", "a5", "a6"};
        if (n < 15) return u32(initial(), names[n]);
        return u32(initial(), (sr() & 0x2000) ? "ssp" : "usp");
    }
    uint32_t byteBefore(uint32_t address) const
    {
        for (const Value& e : initial()["ram"].GetArray())
            if (e[0].GetUint() == (address & 0xFFFFFF)) return e[1].GetUint();
        return 0;
    }
    uint32_t wordBefore(uint32_t address) const { return byteBefore(address) << 8 | byteBefore(address + 1); }
    // The word source operand of CHK, DIVU and DIVS as it stood before the
    // instruction, decoded from the opcode, the registers and memory.
    uint32_t wordOperand() const
    {
        const uint32_t op = opcode(), mode = (op >> 3) & 7, r = op & 7;
        const uint32_t pc = u32(initial(), "pc"); // the first extension word is at pc - 2
        const uint32_t ext = initial()["prefetch"][1].GetUint();
        auto signExtend = [](uint32_t w) { return uint32_t(int32_t(int16_t(w))); };
        auto indexed = [&](uint32_t base)
        {
            const uint32_t index = reg((ext >> 12) & 15);
            return base + uint32_t(int32_t(int8_t(ext & 0xFF))) +
                   ((ext & 0x800) ? index : signExtend(index & 0xFFFF));
        };
        uint32_t address = 0;
        switch (mode)
        {
        case 0:
            return reg(r) & 0xFFFF;
        case 1:
            return reg(8 + r) & 0xFFFF;
        case 2:
        case 3:
            address = reg(8 + r);
            break;
        case 4:
            address = reg(8 + r) - 2;
            break;
        case 5:
            address = reg(8 + r) + signExtend(ext);
            break;
        case 6:
            address = indexed(reg(8 + r));
            break;
        default:
            switch (r)
            {
            case 0:
                address = signExtend(ext);
                break;
            case 1:
                address = ext << 16 | wordBefore(pc);
                break;
            case 2:
                address = pc - 2 + signExtend(ext);
                break;
            case 3:
                address = indexed(pc - 2);
                break;
            default:
                return ext; // immediate
            }
        }
        return wordBefore(address);
    }
    // The data register of bits 11-9 (CHK's checked word, the dividend).
    uint32_t dataRegister() const { return reg((opcode() >> 9) & 7); }
    bool hasTransaction(const char* kind) const
    {
        for (const Value& t : test["transactions"].GetArray())
            if (std::string(t[0].GetString()) == kind) return true;
        return false;
    }
};

bool isDivide(const Vector& v)
{
    return v.file == "DIVS" || v.file == "DIVU";
}

// The quotient does not fit 16 bits (signed for DIVS); the divisor is not 0.
bool divideOverflows(const Vector& v)
{
    const uint32_t divisor = v.wordOperand(), dividend = v.dataRegister();
    if (divisor == 0) return false;
    if (v.file == "DIVU") return dividend / divisor > 0xFFFF;
    const int64_t quotient = int64_t(int32_t(dividend)) / int64_t(int16_t(divisor));
    return quotient < -32768 || quotient > 32767;
}

// CHK's checked word and bound, both as the unsigned words the interpreter compares.
bool chkSignedOperand(const Vector& v)
{
    return ((v.dataRegister() | v.wordOperand()) & 0x8000) != 0;
}
bool chkOutOfBounds(const Vector& v)
{
    return (v.dataRegister() & 0xFFFF) > v.wordOperand();
}

// A category of vectors the interpreter deliberately handles differently,
// decided from the instruction and its operands before it runs: either the
// SR bits in ignoredSr are not compared (nor, when `stacked`, in the SR the
// exception it takes pushes), or (kWhole) the vector is left out altogether.
constexpr uint32_t kWhole = 0xFFFFFFFFu;

struct Exclusion
{
    const char* category;
    const char* reason;
    uint32_t ignoredSr;
    bool stacked;
    bool (*applies)(const Vector& v);
};

const Exclusion kExclusions[] = {
    {"address error", "no alignment check exists: odd word and long accesses go to the bus", kWhole, false,
     [](const Vector& v) { return v.hasTransaction("re") || v.hasTransaction("we"); }},
    {"zero divide", "N, Z, V and C stay unchanged instead of following the chip", 0x0F, true,
     [](const Vector& v) { return isDivide(v) && v.wordOperand() == 0; }},
    {"divide overflow", "N, Z and C stay unchanged instead of following the chip", 0x0D, false,
     [](const Vector& v) { return isDivide(v) && divideOverflows(v); }},
    {"CHK with a negative word or bound", "the bound test is unsigned, so signed and unsigned order differ",
     kWhole, false, [](const Vector& v) { return v.file == "CHK" && chkSignedOperand(v); }},
    {"CHK out of bounds flags", "Z, V and C follow the interpreter's rule (undefined on the chip)", 0x07,
     true, [](const Vector& v) { return v.file == "CHK" && chkOutOfBounds(v); }},
    {"CHK within bounds flags",
     "N stays unchanged, Z, V and C follow the interpreter's rule (undefined on the chip)", 0x0F, false,
     [](const Vector& v) { return v.file == "CHK"; }},
    {"RESET in user state", "RESET is executed without a privilege test", kWhole, false,
     [](const Vector& v) { return v.file == "RESET" && !(v.sr() & 0x2000); }},
    {"LINK A7", "LINK A7 stacks the already lowered A7", kWhole, false,
     [](const Vector& v) { return v.file == "LINK" && (v.opcode() & 7) == 7; }},
    {"UNLK A7", "UNLK A7 leaves the loaded value plus 4", kWhole, false,
     [](const Vector& v) { return v.file == "UNLINK" && (v.opcode() & 7) == 7; }},
    {"STOP with T set", "STOP loading T raises the trace exception at once", kWhole, false,
     [](const Vector& v)
     { return v.file == "STOP" && (v.sr() & 0x2000) && (v.initial()["prefetch"][1].GetUint() & 0x8000); }},
    {"NBCD V flag", "NBCD leaves V unchanged (undefined on the chip)", 0x02, false,
     [](const Vector& v) { return v.file == "NBCD"; }},
};

struct FileResult
{
    int passed = 0;
    int failed = 0;
    int excluded = 0;
    int cycleMatches = 0;
    int cycleMismatches = 0;
};

void loadState(M68kCpu& cpu, const Value& s)
{
    static const char* const dnames[8] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"};
    static const char* const anames[7] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int i = 0; i < 8; ++i)
        cpu.registers[i] = u32(s, dnames[i]);
    for (int i = 0; i < 7; ++i)
        cpu.registers[8 + i] = u32(s, anames[i]);
    const uint32_t sr = u32(s, "sr");
    cpu.flagS = (sr >> 13) & 1;
    cpu.registers[15] = cpu.flagS ? u32(s, "ssp") : u32(s, "usp");
    cpu.otherSp = cpu.flagS ? u32(s, "usp") : u32(s, "ssp");
    m68k::loadSR(&cpu, sr);
    cpu.pc = u32(s, "pc") - 4;
    cpu.cycles = cpu.targetCycles = 0;
    cpu.stopped = 0;
    cpu.irqPending = 0;
}

// Returns an empty string on a match, else what differs. With `stacked`, the
// ignored SR bits are ignored in the exception frame's SR too.
std::string compare(const M68kCpu& cpu, const Value& f, uint32_t ignoredSr, bool stacked)
{
    std::ostringstream out;
    auto check = [&](const char* what, uint32_t got, uint32_t want)
    {
        if (got != want) out << ' ' << what << " got " << std::hex << got << " want " << want << std::dec;
    };
    static const char* const names[15] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                          "a0", "a1", "a2", "a3", "a4", "a5", "a6"};
    for (int i = 0; i < 15; ++i)
        check(names[i], cpu.registers[i], u32(f, names[i]));
    const uint32_t sr = m68k::composeSR(&cpu);
    check("sr", sr & ~ignoredSr, u32(f, "sr") & ~ignoredSr);
    const bool s = sr & 0x2000;
    check("ssp", s ? cpu.registers[15] : cpu.otherSp, u32(f, "ssp"));
    check("usp", s ? cpu.otherSp : cpu.registers[15], u32(f, "usp"));
    // A stopped chip prefetches nothing more, so its pc is the interpreter's.
    check("pc", cpu.pc, u32(f, "pc") - (cpu.stopped ? 0 : 4));
    // The low byte of the stacked SR holds the flags.
    const uint32_t stackedFlags = stacked ? (u32(f, "ssp") + 1) & 0xFFFFFF : ~0u;
    std::set<uint32_t> listed;
    for (const Value& e : f["ram"].GetArray())
    {
        const uint32_t a = e[0].GetUint();
        listed.insert(a);
        char what[32];
        std::snprintf(what, sizeof what, "ram[%06x]", a);
        const uint32_t mask = a == stackedFlags ? ~ignoredSr & 0xFF : 0xFF;
        check(what, bus().peek(a) & mask, e[1].GetUint() & mask);
    }
    for (uint32_t a : bus().written)
        if (!listed.count(a))
        {
            out << " unexpected write at " << std::hex << a << std::dec;
            break;
        }
    return out.str();
}

bool readFile(const fs::path& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
    return true;
}

void runFile(const rapidjson::Document& doc, const std::string& file, M68kCpu& cpu, FileResult& r,
             std::vector<int>& excludedBy)
{
    std::vector<uint32_t> touched;
    for (const Value& test : doc.GetArray())
    {
        for (uint32_t a : touched)
            bus().poke(a, 0);
        touched.clear();
        bus().written.clear();

        const Value& initial = test["initial"];
        const uint32_t pc = u32(initial, "pc");
        bus().pokeWord(pc - 4, uint16_t(initial["prefetch"][0].GetUint()));
        bus().pokeWord(pc - 2, uint16_t(initial["prefetch"][1].GetUint()));
        for (uint32_t a = pc - 4; a < pc; ++a)
            touched.push_back(a);
        for (const Value& e : initial["ram"].GetArray())
        {
            bus().poke(e[0].GetUint(), uint8_t(e[1].GetUint()));
            touched.push_back(e[0].GetUint());
        }
        loadState(cpu, initial);
        m68ktest::stepOne(cpu);
        for (uint32_t a : bus().written)
            touched.push_back(a);

        const Vector v{test, file};
        int excludedAs = -1;
        for (size_t i = 0; i < std::size(kExclusions) && excludedAs < 0; ++i)
            if (kExclusions[i].applies(v)) excludedAs = int(i);
        const uint32_t ignoredSr = excludedAs >= 0 ? kExclusions[excludedAs].ignoredSr : 0;
        const bool stacked = excludedAs >= 0 && kExclusions[excludedAs].stacked;
        if (ignoredSr == kWhole)
        {
            ++r.excluded;
            ++excludedBy[size_t(excludedAs)];
            continue;
        }
        if (excludedAs >= 0) ++excludedBy[size_t(excludedAs)];
        const std::string diff = compare(cpu, test["final"], ignoredSr, stacked);
        if (!diff.empty())
        {
            ++r.failed;
            std::printf("FAIL %s: %s:%s\n", file.c_str(), test["name"].GetString(), diff.c_str());
            continue;
        }
        ++r.passed;
        if (uint32_t(cpu.cycles) == u32(test, "length"))
            ++r.cycleMatches;
        else
            ++r.cycleMismatches;
    }
    for (uint32_t a : touched)
        bus().poke(a, 0);
}

// Runs every vector file in `folder` and prints the tallies; returns the
// number of failures (unexpected results and unreadable files).
int runVectors(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    if (ec || files.empty())
    {
        std::fprintf(stderr, "m68k-vectors: no vector files in %s\n", folder.string().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());

    M68kCpu cpu;
    m68ktest::attach(cpu);
    cpu.tasNoWrite = 0; // compare TAS with its write-back, as the chip does

    int totalPassed = 0, totalFailed = 0, totalExcluded = 0, cyclesAgree = 0, cyclesDiffer = 0;
    std::vector<int> excludedBy(std::size(kExclusions));
    for (const fs::path& path : files)
    {
        std::string text;
        rapidjson::Document doc;
        if (!readFile(path, text) || doc.Parse(text.c_str()).HasParseError() || !doc.IsArray())
        {
            std::fprintf(stderr, "%s: unreadable vector file\n", path.filename().string().c_str());
            ++totalFailed;
            continue;
        }
        const std::string file = path.stem().string();
        FileResult r;
        try
        {
            runFile(doc, file, cpu, r, excludedBy);
        }
        catch (const std::exception& e)
        {
            std::printf("FAIL %s: %s\n", file.c_str(), e.what());
            ++r.failed;
        }
        std::printf("%-14s %3d passed, %d failed, %d excluded; cycles agree %d, differ %d\n", file.c_str(),
                    r.passed, r.failed, r.excluded, r.cycleMatches, r.cycleMismatches);
        totalPassed += r.passed;
        totalFailed += r.failed;
        totalExcluded += r.excluded;
        cyclesAgree += r.cycleMatches;
        cyclesDiffer += r.cycleMismatches;
    }
    for (size_t i = 0; i < std::size(kExclusions); ++i)
        std::printf("%s %4d  %s: %s\n",
                    kExclusions[i].ignoredSr == kWhole ? "excluded      " : "SR bits masked", excludedBy[i],
                    kExclusions[i].category, kExclusions[i].reason);
    std::printf("cycle counts: %d agree, %d differ (timing tables of the interpreter, reported only)\n",
                cyclesAgree, cyclesDiffer);
    std::printf("%d vectors left out in excluded categories\n", totalExcluded);
    std::printf("%d passed, %d failed\n", totalPassed, totalFailed);
    return totalFailed;
}

// A folder named on the command line must exist; the shared one may be absent.
std::string g_folder;

TEST(M68kVectors, EveryVectorPassesOrFallsInAnExcludedCategory)
{
    const std::string folder = g_folder.empty() ? testsupport::testdataPath("m68000") : g_folder;
    if (g_folder.empty()) VR_REQUIRE_TESTDATA(folder);
    EXPECT_EQ(runVectors(folder), 0);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_folder = argv[1];
    return RUN_ALL_TESTS();
}
