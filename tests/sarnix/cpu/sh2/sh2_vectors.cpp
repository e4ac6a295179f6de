// Runs the SH-2 single-step vectors (an SH-2 subset of vectors recorded on a
// related processor) through the interpreter.
//
// Each test: memory holds NOP, the instruction, a delay-slot instruction and
// NOP; four instructions are run and R, PC, GBR, SR & 0x3F3, VBR, MACL, MACH,
// PR and the data writes are compared. Failures that are knowing departures of
// this interpreter from the recording processor are counted apart (excluded),
// each with its reason; any other failure makes the program exit non-zero.
//
// Usage: sh2-vectors [gtest flags] [folder]   (default: the shared test data,
// skipped when it is absent outside CI)

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "sarnix/cpu/cSH2.h"
#include "tests/support/Testdata.h"

namespace {

// The whole 32-bit address space as sparse host memory (16-bit words in host
// order), so the program region can be all of it with mask 0xFFFFFFFF.
constexpr size_t kSpace = size_t(1) << 32;
uint8_t* g_memory = nullptr;

std::map<uint32_t, uint32_t> g_reads;  // value recorded for a data read address
std::vector<std::pair<uint32_t, uint32_t>> g_writes;

void poke8(uint32_t a, uint32_t v) { g_memory[a ^ 1] = (uint8_t)v; }
void poke16(uint32_t a, uint32_t v) {
  poke8(a, v >> 8);
  poke8(a + 1, v);
}
void poke32(uint32_t a, uint32_t v) {
  poke16(a, v >> 16);
  poke16(a + 2, v);
}
uint32_t peek8(uint32_t a) { return g_memory[a ^ 1]; }

uint32_t dataRead(uint32_t a, int size) {
  auto it = g_reads.find(a);
  if (it != g_reads.end()) return it->second;
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | peek8(a + i);
  return v;
}
uint32_t read8(uint32_t a) { return dataRead(a, 1) & 0xFF; }
uint32_t read16(uint32_t a) { return dataRead(a, 2) & 0xFFFF; }
uint32_t read32(uint32_t a) { return dataRead(a, 4); }
void write8(uint32_t a, uint32_t v) { g_writes.emplace_back(a, v & 0xFF); }
void write16(uint32_t a, uint32_t v) { g_writes.emplace_back(a, v & 0xFFFF); }
void write32(uint32_t a, uint32_t v) { g_writes.emplace_back(a, v); }
void getPR(SH2ProgramRegion* region, uint32_t) {
  region->base = g_memory;
  region->mask = 0xFFFFFFFFu;
}
void irqAck(int) {}
void activateCpu(SH2Cpu*) {}

bool isDelayedBranch(uint32_t op) {
  switch (op & 0xF000) {
    case 0xA000:
    case 0xB000: return true;  // BRA, BSR
    case 0x8000: return (op & 0xFD00) == 0x8D00;  // BT/S, BF/S
    case 0x0000: return (op & 0xF0DF) == 0x0003 || op == 0x000B || op == 0x002B;  // BRAF, BSRF, RTS, RTE
    case 0x4000: return (op & 0xF0DF) == 0x400B;  // JSR, JMP
    default: return false;
  }
}

// A knowing departure, told by the instruction word and its operand fields:
// a failing test that executed such an instruction anywhere (as the tested
// instruction, in its delay slot, after it or at a branch target) is
// excluded.
struct Exclusion {
  const char* name;
  bool (*matches)(uint32_t op);
  const char* reason;
};
bool sameRegisters(uint32_t op) { return ((op >> 8) & 15) == ((op >> 4) & 15); }
const Exclusion kExclusions[] = {
    {"STC SR,Rn", [](uint32_t op) { return (op & 0xF0FF) == 0x0002; },
     "SR is kept as its ten SH-2 bits; the recording processor's mode, bank and block bits "
     "appear in its stored value"},
    {"STC.L SR,@-Rn", [](uint32_t op) { return (op & 0xF0FF) == 0x4003; },
     "the stacked SR holds only the SH-2 bits, as for STC SR,Rn"},
    {"SLEEP", [](uint32_t op) { return op == 0x001B; },
     "SLEEP steps past itself so that the waking interrupt returns after it; the recording "
     "leaves PC on the SLEEP"},
    // 0010nnnnmmmm01ss for sizes 00-10 (11 is DIV0S, no departure).
    {"MOV.x Rn,@-Rn",
     [](uint32_t op) { return (op & 0xF00F) >= 0x2004 && (op & 0xF00F) <= 0x2006 && sameRegisters(op); },
     "the register is lowered before it is read, so the lowered value is stored; the "
     "recording stores the value before the decrement"},
    {"DIV1 Rn,Rn", [](uint32_t op) { return (op & 0xF00F) == 0x3004 && sameRegisters(op); },
     "the divisor is read before the dividend is shifted, as the manual's step defines; the "
     "recording reads it after the shift"},
};

const Exclusion* exclusionFor(const std::vector<uint32_t>& executed) {
  for (const Exclusion& e : kExclusions)
    for (uint32_t op : executed)
      if (e.matches(op)) return &e;
  return nullptr;
}

struct State {
  uint32_t R[16], PC, GBR, SR, VBR, MACL, MACH, PR;
};

// A test of the expected shape; anything else is reported, never dereferenced.
bool validState(const rapidjson::Value& v) {
  if (!v.IsObject() || !v.HasMember("R") || !v["R"].IsArray() || v["R"].Size() < 16) return false;
  for (const auto& r : v["R"].GetArray())
    if (!r.IsUint()) return false;
  for (const char* name : {"PC", "GBR", "SR", "VBR", "MACL", "MACH", "PR"})
    if (!v.HasMember(name) || !v[name].IsUint()) return false;
  return true;
}

bool validTest(const rapidjson::Value& t) {
  if (!t.IsObject() || !t.HasMember("initial") || !t.HasMember("final") || !t.HasMember("opcodes") ||
      !t.HasMember("cycles") || !validState(t["initial"]) || !validState(t["final"]))
    return false;
  if (!t["opcodes"].IsArray() || t["opcodes"].Size() < 5 || !t["cycles"].IsArray()) return false;
  for (const auto& op : t["opcodes"].GetArray())
    if (!op.IsUint()) return false;
  for (const auto& c : t["cycles"].GetArray()) {
    if (!c.IsObject() || !c.HasMember("fetch_val") || !c["fetch_val"].IsUint()) return false;
    for (const char* name : {"read_addr", "read_val", "write_addr", "write_val"})
      if (c.HasMember(name) && !c[name].IsUint()) return false;
    if (c.HasMember("read_addr") != c.HasMember("read_val") || c.HasMember("write_addr") != c.HasMember("write_val"))
      return false;
  }
  return true;
}

State readState(const rapidjson::Value& v) {
  State s{};
  const auto& r = v["R"].GetArray();
  for (unsigned i = 0; i < 16; ++i) s.R[i] = r[i].GetUint();
  s.PC = v["PC"].GetUint();
  s.GBR = v["GBR"].GetUint();
  s.SR = v["SR"].GetUint();
  s.VBR = v["VBR"].GetUint();
  s.MACL = v["MACL"].GetUint();
  s.MACH = v["MACH"].GetUint();
  s.PR = v["PR"].GetUint();
  return s;
}

void loadState(SH2Cpu& cpu, const State& s) {
  std::memcpy(cpu.R, s.R, sizeof(cpu.R));
  cpu.PC = s.PC + 4;
  cpu.GBR = s.GBR;
  cpu.VBR = s.VBR;
  cpu.MACL = s.MACL;
  cpu.MACH = s.MACH;
  cpu.PR = s.PR;
  cpu.T = s.SR & 1;
  cpu.S = (s.SR >> 1) & 1;
  cpu.I = (s.SR >> 4) & 15;
  cpu.Q = (s.SR >> 8) & 1;
  cpu.M = (s.SR >> 9) & 1;
  cpu.stopped = 0;
  cpu.sleeping = 0;
  cpu.irqPending = 0;
  cpu.slotOpcode = 0xFFFF;
  getPR(&cpu.region, s.PC);
  cpu.pcPage = s.PC >> 24;
}

// Empty text means the test passed; `executed` receives the instruction
// words run, in order.
std::string runTest(SH2Cpu& cpu, const rapidjson::Value& test, std::vector<uint32_t>& executed) {
  executed.clear();
  madvise(g_memory, kSpace, MADV_DONTNEED);
  g_reads.clear();
  g_writes.clear();
  State initial = readState(test["initial"]), expected = readState(test["final"]);
  const auto& ops = test["opcodes"].GetArray();
  for (unsigned i = 0; i < 4; ++i) poke16(initial.PC + 2 * i, ops[i].GetUint());
  std::vector<std::pair<uint32_t, uint32_t>> expectedWrites;
  for (const auto& c : test["cycles"].GetArray()) {
    if (c.HasMember("read_addr")) {
      uint32_t a = c["read_addr"].GetUint(), v = c["read_val"].GetUint();
      g_reads[a] = v;
      // PC-relative literals are fetched from the program region.
      uint32_t op = c["fetch_val"].GetUint() >> 12;
      if (op == 0x9) poke16(a, v);
      if (op == 0xD) poke32(a, v);
    }
    if (c.HasMember("write_addr"))
      expectedWrites.emplace_back(c["write_addr"].GetUint(), c["write_val"].GetUint());
  }
  loadState(cpu, initial);

  for (int steps = 0; steps < 4 && !cpu.stopped;) {
    uint32_t before = cpu.PC;
    // Outside the four words, memory holds the fifth opcode everywhere.
    uint32_t fetch = (before - 4) & ~1u;
    if (fetch - initial.PC >= 8) poke16(fetch, ops[4].GetUint());
    uint32_t op = peek8(fetch) << 8 | peek8(fetch + 1);
    executed.push_back(op);
    cpu.cycleBalance = 0;
    cSH2_Run(&cpu, 1);
    bool jumped = cpu.PC != before + 2;
    if (jumped && isDelayedBranch(op)) {
      // The delay slot ran within the same step.
      executed.push_back(peek8(fetch + 2) << 8 | peek8(fetch + 3));
      steps += 2;
    } else {
      ++steps;
    }
  }

  std::string diff;
  char line[96];
  auto check = [&](const char* name, uint32_t got, uint32_t want) {
    if (got == want) return;
    std::snprintf(line, sizeof line, " %s=%08X(want %08X)", name, got, want);
    diff += line;
  };
  static const char* const kNames[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                         "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
  for (int i = 0; i < 16; ++i) check(kNames[i], cpu.R[i], expected.R[i]);
  check("PC", cpu.PC - 4, expected.PC);
  check("GBR", cpu.GBR, expected.GBR);
  uint32_t sr = (cpu.M << 9) | (cpu.Q << 8) | (cpu.I << 4) | (cpu.S << 1) | cpu.T;
  check("SR", sr, expected.SR & 0x3F3);
  check("VBR", cpu.VBR, expected.VBR);
  check("MACL", cpu.MACL, expected.MACL);
  check("MACH", cpu.MACH, expected.MACH);
  check("PR", cpu.PR, expected.PR);
  if (g_writes != expectedWrites) diff += " writes differ";
  return diff;
}

bool readFile(const std::filesystem::path& path, std::string& text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return true;
}

// Runs every vector file in `folder` and prints the tallies; returns the
// number of failures (unexpected results and unreadable files).
int runVectors(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  if (ec || files.empty()) {
    std::fprintf(stderr, "sh2-vectors: no vector files in %s\n", folder.c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());

  void* space = mmap(nullptr, kSpace, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (space == MAP_FAILED) {
    std::perror("sh2-vectors: mmap");
    return 1;
  }
  g_memory = static_cast<uint8_t*>(space);

  static SH2Cpu cpu;
  cSH2_Init(&cpu, 0, 23011360);
  // DMA unit by unit; busy waits are not forwarded.
  cpu.bus = SH2Bus{write8, write16, write32, getPR, irqAck, activateCpu, nullptr, nullptr, nullptr, nullptr, nullptr};
  cSH2_MapRead8(&cpu, 0, 255, read8);
  cSH2_MapRead16(&cpu, 0, 255, read16);
  cSH2_MapRead32(&cpu, 0, 255, read32);

  int passed = 0, failed = 0, excluded = 0, skipped = 0, broken = 0;
  std::map<std::string, int> excludedBy;
  std::vector<uint32_t> executed;
  for (const auto& path : files) {
    std::string text;
    rapidjson::Document doc;
    if (!readFile(path, text) || doc.Parse(text.c_str()).HasParseError() || !doc.IsArray()) {
      std::printf("%s: unreadable\n", path.filename().c_str());
      ++broken;
      continue;
    }
    int filePassed = 0, fileFailed = 0, fileExcluded = 0, fileSkipped = 0;
    for (const auto& test : doc.GetArray()) {
      if (!validTest(test)) {
        if (fileFailed++ < 3) std::printf("  FAIL %s: a test of unexpected shape\n", path.filename().c_str());
        continue;
      }
      // Tests whose instruction flips the recording processor's register-bank
      // bit swap R0..R7 with a bank the SH-2 does not have.
      if ((test["initial"]["SR"].GetUint() ^ test["final"]["SR"].GetUint()) & (1u << 29)) {
        ++fileSkipped;
        continue;
      }
      std::string diff = runTest(cpu, test, executed);
      if (diff.empty()) {
        ++filePassed;
        continue;
      }
      uint32_t op = test["opcodes"][1].GetUint();
      if (const Exclusion* e = exclusionFor(executed)) {
        ++fileExcluded;
        ++excludedBy[e->name];
        continue;
      }
      if (fileFailed++ < 3) std::printf("  FAIL %s opcode %04X:%s\n", path.filename().c_str(), op, diff.c_str());
    }
    std::printf("%s: %d passed, %d failed, %d excluded, %d skipped\n", path.filename().c_str(),
                filePassed, fileFailed, fileExcluded, fileSkipped);
    passed += filePassed;
    failed += fileFailed;
    excluded += fileExcluded;
    skipped += fileSkipped;
  }
  for (const Exclusion& e : kExclusions)
    std::printf("excluded %s: %d (%s)\n", e.name, excludedBy[e.name], e.reason);
  std::printf("skipped (register-bank bit flips): %d\n", skipped);
  munmap(space, kSpace);
  std::printf("%d passed, %d failed, %d excluded\n", passed, failed + broken, excluded);
  return failed + broken;
}

// A folder named on the command line must exist; the shared one may be absent.
std::string g_folder;

TEST(Sh2Vectors, EveryVectorPassesOrIsAKnownDeparture) {
  const std::string folder = g_folder.empty() ? testsupport::testdataPath("sh2") : g_folder;
  if (g_folder.empty()) VR_REQUIRE_TESTDATA(folder);
  EXPECT_EQ(runVectors(folder), 0);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_folder = argv[1];
  return RUN_ALL_TESTS();
}
