/*
 * Passes the name, address, size and alignment of the emulated console's fields to a Visitor,
 * through one `walk` overload per struct. `walkConsole` starts the descent and hands each chip a
 * name prefix; `nestedWalk` lengthens that prefix for structs inside structs and for array
 * entries. Two visitors consume the calls: Snapshot turns compared bytes into a list of hashes,
 * Cover turns named fields into byte ranges of one struct. Hashes are matched by position, so two
 * snapshots line up only when both walks took the same branches: same add-on choice, same sound
 * batching, same optional buffers.
 */
#pragma once
// Every member of the console's chips and bus, walked by name: the 68000, the
// Z80, the VDP, both sound generators (the chip that takes the writes and the
// one that renders), the sound system, the pads, the bus registers, the
// console's own counters and memories, and for the add-on both SH-2s, its
// video and its registers. A member is either compared (`member`) or left
// with the reason it may differ between a run and the same run continued from
// a state (`left`: host wiring, a cache the emulation makes again). The walk
// of each struct is checked to cover it whole (MembersCover), so a member
// added to a chip and not named here fails the test instead of going unseen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sarnix/bus/mem68k.h"
#include "sarnix/bus/pads.h"
#include "sarnix/cpu/cSH2.h"
#include "sarnix/cpu/scZ80.h"
#include "sarnix/sarnix.h"

namespace members
{

// The receiver of a walk. `prefix` and `name` may point into strings built for one call, and `at`
// may point to a local of the walk, so an implementation has to copy or hash what it wants to keep
// before it returns.
struct Visitor
{
    virtual ~Visitor() = default;
    virtual void member(std::string_view prefix, const char* name, const void* at, size_t size, size_t align) = 0;
    // `why` documents the exception at the place where it is made; neither visitor below reads it.
    // Address and size are still passed, so that a field left out of the comparison counts as
    // named.
    virtual void left(std::string_view prefix, const char* name, const void* at, size_t size, size_t align,
                      const char* why) = 0;
    // A nested struct, walked member by member next (its padding is its own).
    virtual void nested(std::string_view, const char*, const void*, size_t, size_t) {}
    // A member only the sound's waves hold (the generators' phases and
    // envelopes, the frame's samples): the sound block carries them, the
    // record alone (rewind, link play) does not.
    virtual void wave(std::string_view prefix, const char* name, const void* at, size_t size, size_t align)
    {
        // By default a wave member is an ordinary compared one, so a visitor that makes no
        // distinction needs no override.
        member(prefix, name, at, size, align);
    }
    // False: the prefixes may stay empty (a walk made every frame).
    virtual bool wantsNames() const { return true; }
};

// A nested struct, or entry `index` of an array of them.
template <class T, class... Extra>
void nestedWalk(Visitor& v, std::string_view prefix, const char* name, size_t index, const T& o, Extra... extra)
{
    // The short path builds no strings, which spares an allocation per sprite, slot or channel. It
    // also skips `nested`, so a visitor that relies on `nested` must keep `wantsNames` true, as
    // Cover does.
    if (!v.wantsNames())
    {
        // The `walk` overloads are declared further down. The call still finds them because `v` is
        // a type of this namespace, so argument-dependent lookup searches here when the template
        // is instantiated.
        walk(v, {}, o, extra...);
        return;
    }
    // SIZE_MAX marks a single struct rather than an array entry. Under prefix "vdp.", index 3 of
    // `sprites` gives the name "sprites[3]", and its fields are then walked with the prefix
    // "vdp.sprites[3].".
    const std::string named =
        index == SIZE_MAX ? std::string(name) : std::string(name) + "[" + std::to_string(index) + "]";
    // Reported before the fields inside it, so the range of the whole struct comes ahead of the
    // ranges of its parts.
    v.nested(prefix, named.c_str(), &o, sizeof o, alignof(T));
    // The joined string is a temporary that lives to the end of this statement, which keeps the
    // string_view valid through the whole inner walk.
    walk(v, std::string(prefix) + named + ".", o, extra...);
}
// The macros from here on expect variables called `v` and `prefix` in the enclosing function.
// `__VA_OPT__` supplies the comma only when extra arguments, such as an FmRole, follow.
#define VR_NESTED(o, f, ...) nestedWalk(v, prefix, #f, SIZE_MAX, (o).f __VA_OPT__(, ) __VA_ARGS__)
#define VR_NESTED_AT(o, f, i, ...) nestedWalk(v, prefix, #f, i, (o).f[i] __VA_OPT__(, ) __VA_ARGS__)

// The field's own token becomes its name, so a renamed field cannot keep an old label. For an
// array, sizeof spans all its entries and alignof gives the alignment of one entry; for a pointer,
// the pointer itself is compared and not what it points to.
#define VR_MEMBER(o, f) v.member(prefix, #f, &(o).f, sizeof((o).f), alignof(decltype((o).f)))
#define VR_LEFT(o, f, why) v.left(prefix, #f, &(o).f, sizeof((o).f), alignof(decltype((o).f)), why)
#define VR_WAVE_ONLY(o, f) v.wave(prefix, #f, &(o).f, sizeof((o).f), alignof(decltype((o).f)))

inline constexpr const char* kWiring = "host wiring: where the host put a buffer, a callback or a table";

// Fields called reserved are named like the others, since the coverage check asks for every byte
// of the struct and not only for those with a known use.
inline void walk(Visitor& v, std::string_view prefix, const M68kCpu& o)
{
    VR_MEMBER(o, registers);
    VR_MEMBER(o, opcode);
    VR_MEMBER(o, pc);
    VR_MEMBER(o, otherSp);
    VR_MEMBER(o, flagC);
    VR_MEMBER(o, flagV);
    VR_MEMBER(o, zeroValue);
    VR_MEMBER(o, flagN);
    VR_MEMBER(o, flagX);
    VR_MEMBER(o, flagS);
    VR_MEMBER(o, flagT);
    VR_MEMBER(o, intMask);
    VR_MEMBER(o, srWord);
    VR_MEMBER(o, regionMask);
    VR_MEMBER(o, reserved116);
    VR_MEMBER(o, cycles);
    VR_MEMBER(o, reserved124);
    VR_MEMBER(o, reserved128);
    VR_MEMBER(o, targetCycles);
    VR_MEMBER(o, reserved136);
    VR_MEMBER(o, deferredCycles);
    VR_MEMBER(o, reserved144);
    VR_MEMBER(o, irqLevel);
    VR_MEMBER(o, irqPending);
    VR_MEMBER(o, reserved157);
    VR_MEMBER(o, stopped);
    VR_MEMBER(o, tasNoWrite);
    VR_MEMBER(o, hasAckCallback);
    VR_MEMBER(o, reserved163);
    VR_MEMBER(o, inRun);
    VR_MEMBER(o, reserved166);
    // Addresses and callbacks belong to the host that installed them, so equal emulated state can
    // come with different values here. `regionMask` above is plain data and stays compared.
    VR_LEFT(o, regionBase, kWiring);
    VR_LEFT(o, vectorBase, kWiring);
    VR_LEFT(o, read8, kWiring);
    VR_LEFT(o, read16, kWiring);
    VR_LEFT(o, read32, kWiring);
    VR_LEFT(o, write8, kWiring);
    VR_LEFT(o, write16, kWiring);
    VR_LEFT(o, write32, kWiring);
    VR_LEFT(o, ackInterrupt, kWiring);
    VR_LEFT(o, getProgramRegion, kWiring);
    VR_LEFT(o, directPages, kWiring);
    VR_MEMBER(o, idleSkip);
    VR_LEFT(o, steadyRead, kWiring);
}

// The interrupt flag kept outside this struct, `z80IrqRaised`, is not reached from here;
// `walkConsole` adds it under the same "z80." prefix.
inline void walk(Visitor& v, std::string_view prefix, const Z80Cpu& o)
{
    VR_MEMBER(o, reserved0);
    VR_MEMBER(o, reserved1);
    VR_MEMBER(o, irqLine);
    VR_MEMBER(o, nmiLine);
    VR_MEMBER(o, flagS);
    VR_MEMBER(o, flagZ);
    VR_MEMBER(o, flagH);
    VR_MEMBER(o, flagPV);
    VR_MEMBER(o, flagN);
    VR_MEMBER(o, flagC);
    VR_MEMBER(o, flag3);
    VR_MEMBER(o, flag5);
    VR_MEMBER(o, PC);
    VR_MEMBER(o, I);
    VR_MEMBER(o, R);
    VR_MEMBER(o, IM);
    VR_MEMBER(o, IFF1);
    VR_MEMBER(o, IFF2);
    VR_MEMBER(o, A);
    VR_MEMBER(o, F);
    VR_MEMBER(o, B);
    VR_MEMBER(o, C);
    VR_MEMBER(o, D);
    VR_MEMBER(o, E);
    VR_MEMBER(o, H);
    VR_MEMBER(o, L);
    VR_MEMBER(o, AF2);
    VR_MEMBER(o, BC2);
    VR_MEMBER(o, DE2);
    VR_MEMBER(o, HL2);
    VR_MEMBER(o, IX);
    VR_MEMBER(o, IY);
    VR_MEMBER(o, indexWork);
    VR_MEMBER(o, SP);
    VR_MEMBER(o, memptrHigh);
    VR_MEMBER(o, cycleBalance);
    VR_LEFT(o, read8, kWiring);
    VR_LEFT(o, read16, kWiring);
    VR_LEFT(o, portRead, kWiring);
    VR_LEFT(o, write8, kWiring);
    VR_LEFT(o, write16, kWiring);
    VR_LEFT(o, portWrite, kWiring);
    // Only the pointer is left out; `ramEnd`, a value and not an address, is compared.
    VR_LEFT(o, ram, kWiring);
    VR_MEMBER(o, ramEnd);
}

// Runs once per entry of the VDP's `sprites` array, so a field added here adds as many hashes to a
// Snapshot as that array has entries.
inline void walk(Visitor& v, std::string_view prefix, const VdpSprite& o)
{
    VR_MEMBER(o, rawX);
    VR_MEMBER(o, rawY);
    VR_MEMBER(o, screenX);
    VR_MEMBER(o, screenY);
    VR_MEMBER(o, cellsW);
    VR_MEMBER(o, cellsH);
    VR_MEMBER(o, width);
    VR_MEMBER(o, height);
    VR_MEMBER(o, link);
    VR_MEMBER(o, tableIndex);
    VR_MEMBER(o, priority);
    VR_MEMBER(o, vflip);
    VR_MEMBER(o, hflip);
    VR_MEMBER(o, onScreenY);
    VR_MEMBER(o, onScreenX);
    VR_MEMBER(o, palette);
    VR_MEMBER(o, pattern);
}

inline void walk(Visitor& v, std::string_view prefix, const Vdp& o)
{
    VR_MEMBER(o, vram);
    VR_MEMBER(o, cram);
    VR_MEMBER(o, vsram);
    VR_MEMBER(o, planeABase);
    VR_MEMBER(o, planeBBase);
    VR_MEMBER(o, windowBase);
    VR_MEMBER(o, spriteBase);
    VR_MEMBER(o, hscrollBase);
    VR_MEMBER(o, lineBuffer);
    VR_MEMBER(o, spriteLineBuffer);
    VR_MEMBER(o, palette);
    VR_MEMBER(o, regs);
    VR_LEFT(o, rom, kWiring);
    VR_LEFT(o, ram, kWiring);
    // The pointer is left, but the pixels are not lost to the comparison: `walkConsole` hashes the
    // console's picture through `getFrameBuffer`.
    VR_LEFT(o, frameBuffer, kWiring);
    VR_MEMBER(o, fifoEmpty);
    VR_MEMBER(o, fifoFull);
    VR_MEMBER(o, vintFlag);
    VR_MEMBER(o, spriteOverflow);
    VR_MEMBER(o, spriteCollision);
    VR_MEMBER(o, oddFrame);
    VR_MEMBER(o, vblank);
    VR_MEMBER(o, hblank);
    VR_MEMBER(o, dmaBusy);
    VR_MEMBER(o, pal);
    VR_MEMBER(o, slotLine);
    VR_MEMBER(o, slotCount);
    VR_MEMBER(o, slotLimit);
    VR_LEFT(o, getLineCycles, kWiring);
    VR_LEFT(o, freeze68k, kWiring);
    VR_LEFT(o, interrupt68k, kWiring);
    VR_LEFT(o, consoleRef, kWiring);
    VR_MEMBER(o, visibleLines);
    VR_MEMBER(o, currentLine);
    VR_MEMBER(o, hblankStart);
    VR_MEMBER(o, hblankEnd);
    VR_MEMBER(o, vcounterStep);
    VR_MEMBER(o, hintCounter);
    VR_MEMBER(o, activeWidth);
    VR_MEMBER(o, columns);
    VR_MEMBER(o, lineOffset);
    VR_MEMBER(o, rows);
    VR_MEMBER(o, planeWidth);
    VR_MEMBER(o, planeHeight);
    VR_MEMBER(o, planeWidthShift);
    VR_MEMBER(o, interlaceDouble);
    VR_MEMBER(o, spritesPerFrame);
    VR_MEMBER(o, spritesPerLine);
    VR_MEMBER(o, windowMask);
    VR_MEMBER(o, dmaSource);
    VR_MEMBER(o, dmaLength);
    VR_MEMBER(o, address);
    VR_MEMBER(o, code);
    VR_MEMBER(o, hintPending);
    VR_MEMBER(o, reservedByte);
    VR_MEMBER(o, vintRaised);
    VR_MEMBER(o, controlPending);
    VR_MEMBER(o, fillPending);
    VR_MEMBER(o, spriteCacheDirty);
    VR_MEMBER(o, prev40Column);
    VR_MEMBER(o, prev30Row);
    VR_MEMBER(o, modeChanged);
    VR_MEMBER(o, forceModeChange);
    VR_MEMBER(o, paletteChanged);
    VR_MEMBER(o, otherPriorityFound);
    VR_MEMBER(o, spriteCount);
    // Walks the whole array and not just the first `spriteCount` entries, so stale entries must
    // match too, and the number of hashes does not change with the scene.
    for (size_t i = 0; i < std::size(o.sprites); ++i)
        VR_NESTED_AT(o, sprites, i);
    VR_MEMBER(o, maskSprite);
    VR_MEMBER(o, lineSpriteBits);
    VR_MEMBER(o, xOneLine);
    // Naming the full array as left accounts for its bytes; the part that carries meaning is
    // compared by the next call.
    VR_LEFT(o, lineSprites, "the renderer's list of one line: past lineSpriteLast, a longer line's leftovers");
    // `lineSpriteLast` is the index of the last entry, hence the plus one: 4 compares 5 entries,
    // -1 compares none. The clamp keeps the length inside the array. The count doubles as a byte
    // size, which holds for one-byte entries. An empty list still yields a hash, so later
    // positions do not shift.
    v.member(prefix, "lineSprites in use", o.lineSprites, size_t(std::clamp(o.lineSpriteLast + 1, 0, kVdpMaxLineSprites)), 1);
    VR_MEMBER(o, lineSpriteLast);
    VR_MEMBER(o, lineSpriteTotal);
    VR_MEMBER(o, lineWidthSum);
    VR_MEMBER(o, lineMasked);
    VR_MEMBER(o, partialSprite);
    VR_MEMBER(o, partialStart);
    VR_MEMBER(o, partialCount);
}

// With batched samples one FM chip takes the writes and counts the timers
// while a copy renders: each one's part of the other's members is idle.
enum class FmRole
{
    // One chip does both jobs: its waves go to `wave` and its timers to `member`, with nothing
    // left out on account of the role.
    kWhole,
    // Timers are compared, waves are left.
    kWrites,
    // Waves are reported, the running timers are left.
    kRenders
};
inline constexpr const char* kIdleWave = "the waves of the chip that takes the writes while its copy renders them";
inline constexpr const char* kIdleTimers = "the timers of the rendering copy, which the chip taking the writes counts";

// Needs a variable `role` in scope besides `v` and `prefix`. The do/while makes the expansion a
// single statement, so the semicolon after the macro fits anywhere a statement does.
#define VR_WAVE(o, f)                                                                                              \
    do                                                                                                             \
    {                                                                                                              \
        if (role == FmRole::kWrites)                                                                               \
            VR_LEFT(o, f, kIdleWave);                                                                              \
        else                                                                                                       \
            VR_WAVE_ONLY(o, f);                                                                                    \
    } while (false)
// The mirror of VR_WAVE: here the rendering copy is the one whose value is left. A field under
// neither macro is compared in both chips.
#define VR_TIMER(o, f)                                                                                             \
    do                                                                                                             \
    {                                                                                                              \
        if (role == FmRole::kRenders)                                                                              \
            VR_LEFT(o, f, kIdleTimers);                                                                            \
        else                                                                                                       \
            VR_MEMBER(o, f);                                                                                       \
    } while (false)

// The role has to come down from the chip through the channel, because a slot cannot tell by
// itself which of the two chips it belongs to.
inline void walk(Visitor& v, std::string_view prefix, const OPN2Slot& o, FmRole role)
{
    VR_WAVE(o, phase);
    VR_WAVE(o, frequencyStep);
    VR_WAVE(o, envCounter);
    VR_WAVE(o, envStep);
    VR_WAVE(o, envLimit);
    // Plain members among the waves, like this one, must match in both roles: in batched mode they
    // are checked once in the chip that takes the writes and once in its copy.
    VR_MEMBER(o, tll);
    VR_MEMBER(o, amMask);
    VR_WAVE(o, envPhase);
    // The rate tables are the chips' shared ones: the same in any console of
    // one process, so the pointers say which entry the registers chose.
    VR_MEMBER(o, p_DT);
    VR_MEMBER(o, p_AR);
    VR_MEMBER(o, p_DR);
    VR_MEMBER(o, p_SR);
    VR_MEMBER(o, p_RR);
    VR_MEMBER(o, p_unused);
    VR_MEMBER(o, mul);
    VR_MEMBER(o, tl);
    VR_MEMBER(o, sll);
    VR_MEMBER(o, ksrShift);
    VR_WAVE(o, ksr);
    VR_MEMBER(o, ssgType);
    VR_WAVE(o, stepAttack);
    VR_WAVE(o, stepDecay);
    VR_WAVE(o, stepSustain);
    VR_WAVE(o, stepRelease);
    VR_WAVE(o, envMask);
    VR_MEMBER(o, amOn);
}

inline void walk(Visitor& v, std::string_view prefix, const OPN2Channel& o, FmRole role)
{
    // Passes `role` on through the extra argument of `nestedWalk`, which works on the short path
    // without names as well.
    for (size_t i = 0; i < std::size(o.slots); ++i)
        VR_NESTED_AT(o, slots, i, role);
    VR_WAVE(o, op1Out);
    VR_MEMBER(o, fnum);
    VR_MEMBER(o, block);
    VR_MEMBER(o, keyCode);
    VR_WAVE(o, out);
    VR_MEMBER(o, leftMask);
    VR_MEMBER(o, rightMask);
    VR_MEMBER(o, algorithm);
    VR_MEMBER(o, feedbackShift);
    VR_MEMBER(o, lfoPitch);
    VR_MEMBER(o, lfoLevel);
}

// The default role lets a single chip be walked on its own, outside a sound system.
inline void walk(Visitor& v, std::string_view prefix, const OPN2& o, FmRole role = FmRole::kWhole)
{
    for (size_t i = 0; i < std::size(o.channels); ++i)
        VR_NESTED_AT(o, channels, i, role);
    VR_MEMBER(o, regs);
    VR_MEMBER(o, addrLatch);
    VR_MEMBER(o, frequencyRatio);
    VR_LEFT(o, pDacBuffer, kWiring);
    // Compared ahead of the queue's contents, so when two queues differ in length the first
    // mismatch is this count and not a shifted entry after it.
    VR_MEMBER(o, dacCount);
    // The samples sit in a separate buffer, so their bytes are visited explicitly: a count of 3
    // compares 12 bytes. Entries past the count are leftovers and are not looked at. With no
    // buffer or an empty queue the call is skipped and the hash list is one entry shorter.
    if (o.pDacBuffer && o.dacCount > 0)
        v.member(prefix, "dac queue", o.pDacBuffer, sizeof(int32_t) * size_t(o.dacCount), alignof(int32_t));
    VR_MEMBER(o, dacCapacity);
    VR_MEMBER(o, rate);
    VR_MEMBER(o, clock);
    VR_TIMER(o, status);
    VR_WAVE(o, lfoCounter);
    VR_MEMBER(o, lfoStep);
    VR_MEMBER(o, timerBase);
    VR_MEMBER(o, timerAValue);
    VR_MEMBER(o, timerAPeriod);
    // Only the running count depends on the role; the timer's value and period above are compared
    // in both chips.
    VR_TIMER(o, timerACount);
    VR_MEMBER(o, timerBValue);
    VR_MEMBER(o, timerBPeriod);
    VR_TIMER(o, timerBCount);
    VR_MEMBER(o, mode);
    VR_MEMBER(o, dacEnable);
    // Written with every DAC sample and read by nothing: the queue carries them.
    VR_LEFT(o, dacData, "the last DAC sample, read by nothing (the queue carries the samples)");
    VR_MEMBER(o, inPhase);
    VR_MEMBER(o, inAtt);
    VR_MEMBER(o, initialised);
}

// Takes no role, unlike the FM chip: there is a single PSG in the sound system, so its waves are
// reported in either mode.
inline void walk(Visitor& v, std::string_view prefix, const PSG& o)
{
    VR_MEMBER(o, regs);
    VR_MEMBER(o, amp);
    VR_WAVE_ONLY(o, counter);
    VR_WAVE_ONLY(o, level);
    VR_WAVE_ONLY(o, fraction);
    VR_MEMBER(o, step);
    VR_MEMBER(o, latch);
    // In the record, but stepped by the noise's counter, which only the
    // sound part keeps: without it the noise runs on from another phase.
    VR_WAVE_ONLY(o, lfsr);
    VR_MEMBER(o, clock);
    VR_MEMBER(o, rate);
    VR_WAVE_ONLY(o, noiseToggle);
    VR_MEMBER(o, enabled);
}

// The sound system's private replay log is empty between frames (the frame's
// mix replays it), so only its public members are walked.
inline void walk(Visitor& v, std::string_view prefix, const Soundsystem& o)
{
    VR_NESTED(o, psg);
    // `fmBatched()` picks the role here and decides just below whether the copy is walked at all.
    // Both must follow the same condition, or the waves would be left in one chip without being
    // reported by the other.
    VR_NESTED(o, fm, o.fmBatched() ? FmRole::kWrites : FmRole::kWhole);
    if (o.fmBatched())
        VR_NESTED(o, fmSound, FmRole::kRenders);
    else
        VR_LEFT(o, fmSound, "the rendering copy, idle while every write renders at once");
    // Both buffers must exist before either is read. Each holds one 32-bit value per sample of the
    // frame: 735 samples would give 2940 bytes per side.
    if (o.accL && o.accR)
    {
        v.wave(prefix, "accL", o.accL, sizeof(int32_t) * size_t(o.samplesPerFrame), alignof(int32_t));
        v.wave(prefix, "accR", o.accR, sizeof(int32_t) * size_t(o.samplesPerFrame), alignof(int32_t));
    }
    VR_MEMBER(o, lineTable);
    // Two 16-bit values per sample, so 735 samples are again 2940 bytes. Without an output buffer
    // no entry is made.
    if (o.outBuffer)
        v.wave(prefix, "samples", o.outBuffer, sizeof(int16_t) * 2 * size_t(o.samplesPerFrame), alignof(int16_t));
    VR_MEMBER(o, rate);
    VR_MEMBER(o, scanlines);
    VR_MEMBER(o, psgClock);
    VR_MEMBER(o, fmClock);
    VR_MEMBER(o, duePos);
    VR_MEMBER(o, fmPos);
    VR_MEMBER(o, psgPos);
    VR_MEMBER(o, samplesPerFrame);
    VR_MEMBER(o, ntsc);
    VR_MEMBER(o, muted);
    VR_MEMBER(o, batched);
}

// The pulse count's clearing is compared as the state keeps it: its age in
// lines from the first line of the frame, held past the window.
inline void walk(Visitor& v, std::string_view prefix, const PadState& o, int64_t frameStart)
{
    VR_MEMBER(o, dataLatch);
    VR_MEMBER(o, control);
    VR_MEMBER(o, thLevel);
    VR_LEFT(o, previousTh, "set by every data write before the write reads it");
    VR_MEMBER(o, buttons);
    VR_MEMBER(o, sixButton);
    VR_MEMBER(o, present);
    // The stamp is an absolute line number; the age computed next is what gets compared in its
    // place.
    VR_LEFT(o, counterStamp, "compared as its age");
    const int64_t age = std::clamp<int64_t>(frameStart - o.counterStamp, -1024, 17);
    // `age` is a local, so the visitor has to read it during this call.
    v.member(prefix, "pulse window age", &age, sizeof age, alignof(int64_t));
    VR_MEMBER(o, pulseCount);
    VR_LEFT(o, console, kWiring);
}

// These registers live at module level; `walkConsole` fetches them through `Mem68kRegisters()` and
// not from the console object.
inline void walk(Visitor& v, std::string_view prefix, const Mem68kBusRegisters& o)
{
    VR_MEMBER(o, bank);
    VR_MEMBER(o, z80Bank);
    VR_MEMBER(o, reserved);
    VR_MEMBER(o, saveLines);
    VR_MEMBER(o, z80BusRequested);
    VR_MEMBER(o, z80ResetReleased);
    VR_MEMBER(o, z80Unavailable);
    VR_MEMBER(o, backupEnabled);
    VR_MEMBER(o, bankSwitching);
    VR_MEMBER(o, cartridgeSelect);
    VR_MEMBER(o, reserved2);
}

// What the timer calls is host wiring, but when it calls is emulated state, so the counters and
// the enable flag are compared.
inline void walk(Visitor& v, std::string_view prefix, const SH2Periodic& o)
{
    VR_LEFT(o, callback, kWiring);
    VR_LEFT(o, context, kWiring);
    VR_MEMBER(o, period);
    VR_MEMBER(o, accumulated);
    VR_MEMBER(o, nextPoint);
    VR_MEMBER(o, limit);
    VR_MEMBER(o, enabled);
}

inline constexpr const char* kIdleProof =
    "the busy-wait skip's proofs, made again after a load; the skip is held equal to plain interpreting by its own tests";

// Serves both processors; the prefixes "mox.master." and "mox.slave." tell their fields apart.
inline void walk(Visitor& v, std::string_view prefix, const SH2Cpu& o)
{
    // The cache is compared in full, which is why `cacheDecoded`, made from it, can be left at the
    // end of this walk.
    VR_MEMBER(o, cache);
    VR_MEMBER(o, regs);
    VR_MEMBER(o, R);
    VR_MEMBER(o, MACH);
    VR_MEMBER(o, MACL);
    VR_MEMBER(o, PR);
    VR_MEMBER(o, PC);
    VR_MEMBER(o, pcPage);
    VR_MEMBER(o, GBR);
    VR_MEMBER(o, VBR);
    VR_MEMBER(o, SR);
    VR_MEMBER(o, M);
    VR_MEMBER(o, Q);
    VR_MEMBER(o, I);
    VR_MEMBER(o, S);
    VR_MEMBER(o, T);
    VR_MEMBER(o, opcode);
    VR_MEMBER(o, slotOpcode);
    VR_MEMBER(o, irqPending);
    VR_MEMBER(o, cycleBalance);
    VR_MEMBER(o, cyclesRun);
    VR_MEMBER(o, dreq);
    VR_MEMBER(o, sleeping);
    VR_MEMBER(o, stopped);
    VR_LEFT(o, region, kWiring);
    VR_LEFT(o, bus, kWiring);
    VR_NESTED(o, periodic);
    VR_MEMBER(o, wdtPeriod);
    VR_MEMBER(o, wdtAccumulated);
    VR_LEFT(o, readTable8, kWiring);
    VR_LEFT(o, readTable16, kWiring);
    VR_LEFT(o, readTable32, kWiring);
    VR_LEFT(o, writeTable8, kWiring);
    VR_LEFT(o, writeTable16, kWiring);
    VR_LEFT(o, writeTable32, kWiring);
    VR_MEMBER(o, clockHz);
    VR_MEMBER(o, cpuId);
    VR_LEFT(o, faultsLogged, "the log's own count of the lines it wrote");
    VR_MEMBER(o, dmaBusy);
    VR_MEMBER(o, onChipHeld);
    // `idleSkip`, `blockMoves`, `idleForward`, `storeLoops` and `decodedWords` are compared
    // although the working data beside them is left. Two runs that differ in one of these show up
    // as a mismatch.
    VR_MEMBER(o, idleSkip);
    VR_MEMBER(o, blockMoves);
    VR_LEFT(o, busWrites, kIdleProof);
    VR_LEFT(o, busHiddenState, kWiring);
    VR_LEFT(o, idle, kIdleProof);
    VR_MEMBER(o, idleForward);
    VR_LEFT(o, trace, kIdleProof);
    VR_MEMBER(o, storeLoops);
    VR_LEFT(o, storeRuns, kWiring);
    VR_MEMBER(o, storeRunCycles);
    VR_LEFT(o, storeShape, "the store loop read last, checked against its words before each use");
    VR_MEMBER(o, decodedWords);
    VR_LEFT(o, cacheDecoded, "the decoded words, made again from the cache array as they run");
}

inline void walk(Visitor& v, std::string_view prefix, const VdpMox& o)
{
    VR_LEFT(o, vblankCb, kWiring);
    VR_LEFT(o, hblankCb, kWiring);
    VR_MEMBER(o, frameBuffers);
    // Which of the two buffers each is: as an index, not the host address.
    const int32_t display = o.displayBuffer == o.frameBuffers[1] ? 1 : 0;
    // Like `display`, this is 1 only when the pointer equals the second buffer; any other value
    // counts as 0.
    const int32_t draw = o.drawBuffer == o.frameBuffers[1] ? 1 : 0;
    // The raw pointers are still named, so their bytes count as covered; the indices passed next
    // are locals and cover nothing of the struct.
    VR_LEFT(o, displayBuffer, kWiring);
    VR_LEFT(o, drawBuffer, kWiring);
    v.member(prefix, "displayBuffer index", &display, sizeof display, alignof(int32_t));
    v.member(prefix, "drawBuffer index", &draw, sizeof draw, alignof(int32_t));
    VR_MEMBER(o, displayFs);
    VR_MEMBER(o, palette);
    VR_MEMBER(o, mode);
    VR_MEMBER(o, priority);
    VR_MEMBER(o, modeRegister);
    VR_MEMBER(o, screenShift);
    VR_MEMBER(o, fillLength);
    VR_MEMBER(o, fillAddress);
    VR_MEMBER(o, fillData);
    VR_MEMBER(o, fbControl);
    VR_MEMBER(o, swapPending);
    VR_LEFT(o, composedPalette, "the compositor's colours, made again from the palette when they are stale");
    VR_LEFT(o, composedPriority, "the compositor's colours, made again from the palette when they are stale");
    // The flag is left together with the colours it vouches for: one console may hold composed
    // colours while the other has yet to make them.
    VR_LEFT(o, composedValid, "the compositor's colours, made again from the palette when they are stale");
    VR_LEFT(o, composedColours, "the compositor's colours, made again from the palette when they are stale");
}

// Reached from `walkConsole` only when the caller says the add-on is in use.
inline void walk(Visitor& v, std::string_view prefix, const SuperMox& o)
{
    VR_MEMBER(o, sdram);
    VR_MEMBER(o, bootRomMaster);
    VR_MEMBER(o, bootRomSlave);
    VR_MEMBER(o, vectors68k);
    VR_NESTED(o, master);
    VR_NESTED(o, slave);
    VR_NESTED(o, vdp);
    VR_LEFT(o, cpuRecords, kWiring);
    VR_MEMBER(o, activeCpu);
    VR_MEMBER(o, commPorts);
    VR_MEMBER(o, fifo);
    VR_MEMBER(o, fifoWriteBlock);
    VR_MEMBER(o, fifoWritePos);
    VR_MEMBER(o, fifoReadBlock);
    VR_MEMBER(o, fifoReadPos);
    VR_MEMBER(o, adapterControl);
    VR_MEMBER(o, interruptControl);
    VR_MEMBER(o, bankSet);
    VR_MEMBER(o, dreqControl);
    VR_MEMBER(o, dreqSourceHigh);
    VR_MEMBER(o, dreqSourceLow);
    VR_MEMBER(o, dreqDestHigh);
    VR_MEMBER(o, dreqDestLow);
    VR_MEMBER(o, dreqLength);
    VR_MEMBER(o, tvRegister);
    VR_MEMBER(o, pwmControl);
    VR_MEMBER(o, pwmCycle);
    VR_MEMBER(o, pwmLeft);
    VR_MEMBER(o, pwmRight);
    VR_MEMBER(o, shControl);
    VR_MEMBER(o, hCount);
    VR_MEMBER(o, irqCleared);
    VR_MEMBER(o, adapterEnabled);
    VR_MEMBER(o, fbAccess);
    VR_MEMBER(o, romToVram);
    VR_MEMBER(o, irqMask);
    // The PWM state goes through `member`, not `wave`, so it still has to match when a caller sets
    // the wave entries aside.
    VR_MEMBER(o, pwmTable);
    VR_MEMBER(o, pwmFifo);
    VR_MEMBER(o, pwmWritePos);
    VR_MEMBER(o, pwmReadPos);
    VR_MEMBER(o, pwmCount);
    VR_MEMBER(o, pwmIntPeriod);
    VR_MEMBER(o, pwmIntCounter);
    VR_MEMBER(o, pwmCaptured);
    VR_MEMBER(o, pwmSamplesPerFrame);
    VR_MEMBER(o, pwmCapture);
    VR_MEMBER(o, pwmPrevFreq);
    VR_MEMBER(o, pwmPrevRate);
    VR_MEMBER(o, pwmDcInput);
    VR_MEMBER(o, pwmDcOutput);
    VR_MEMBER(o, pwmDcPrimed);
    VR_MEMBER(o, hCounter);
    VR_MEMBER(o, sampleRate);
    VR_MEMBER(o, active);
    VR_MEMBER(o, enabledOnce);
    VR_MEMBER(o, resetDone);
    VR_MEMBER(o, ntsc);
    VR_LEFT(o, onEnable, kWiring);
    VR_LEFT(o, onEnableContext, kWiring);
}

inline void walk(Visitor& v, std::string_view prefix, const Eeprom& o)
{
    VR_MEMBER(o, kind);
    // This walk covers the pointer and `storageSize`, not the bytes that the pointer leads to.
    VR_LEFT(o, storage, kWiring);
    VR_MEMBER(o, storageSize);
    VR_MEMBER(o, wordAddress);
    VR_MEMBER(o, deviceByte);
    VR_MEMBER(o, bitCounter);
    VR_MEMBER(o, sdaLevel);
    VR_MEMBER(o, sdaIn);
    VR_MEMBER(o, sdaOut);
    VR_MEMBER(o, sclPrev);
    VR_MEMBER(o, sclIn);
    VR_MEMBER(o, readFlag);
    VR_MEMBER(o, busState);
    VR_MEMBER(o, data);
    VR_MEMBER(o, addressReceived);
    VR_MEMBER(o, deviceReceived);
}

inline void walk(Visitor& v, std::string_view prefix, const LineSegments& o)
{
    VR_MEMBER(o, a);
    VR_MEMBER(o, b);
    VR_MEMBER(o, c);
    VR_MEMBER(o, d);
    VR_MEMBER(o, e);
    VR_MEMBER(o, a2);
    VR_MEMBER(o, b2);
    VR_MEMBER(o, c2);
    VR_MEMBER(o, d2);
    VR_MEMBER(o, e2);
}

// The whole console: its chips, the module-level ones (the Z80, the bus), the
// last picture and, for a game on the add-on, the add-on.
inline void walkConsole(Visitor& v, const SarnixConsole& o, bool addOn)
{
    // The macros pick up this variable by name. The chips get prefixes of their own instead, and
    // those literals are passed even when the visitor wants no names.
    std::string_view prefix = "console.";
    walk(v, "m68k.", o.m68k);
    // The Z80 and its interrupt flag are globals, as are the bus registers below, so the walk sees
    // whatever they hold at this moment. Take the snapshot while they still belong to the console
    // being walked.
    walk(v, "z80.", z80);
    v.member("z80.", "irqRaised", &z80IrqRaised, sizeof z80IrqRaised, 1);
    walk(v, "vdp.", o.vdp);
    walk(v, "sound.", o.sound);
    // Widened before the multiplication: at 262 lines per frame a 32-bit product would overflow
    // after about 8.2 million frames.
    const int64_t frameStart = int64_t{o.linesPerFrame} * o.frameCounter;
    // Both pads are dereferenced without a check, so the console must have them set up before it
    // is walked.
    walk(v, "pad1.", *o.pad1, frameStart);
    walk(v, "pad2.", *o.pad2, frameStart);
    walk(v, "bus.", *Mem68kRegisters());
    walk(v, "eeprom.", o.eeprom);
    VR_MEMBER(o, ram);
    VR_MEMBER(o, frameCounter);
    VR_MEMBER(o, z80CyclesThisFrame);
    VR_MEMBER(o, linesPerFrame);
    VR_MEMBER(o, masterClock);
    VR_MEMBER(o, m68kCyclesPerLine);
    VR_MEMBER(o, z80CyclesPerLine);
    VR_MEMBER(o, z80CyclesPerFrame);
    walk(v, "console.seg.", o.seg);
    VR_MEMBER(o, moxMode);
    VR_LEFT(o, flipIndex, "which of the host's two buffers takes the next picture; the picture is compared");
    // Hashed over the full `kFramePixels`, whatever size the current mode draws, so the borders
    // must match as well.
    v.member(prefix, "picture", o.getFrameBuffer(), sizeof(uint32_t) * kFramePixels, alignof(uint32_t));
    // Last, so a walk without the add-on gives the same leading entries and just stops earlier.
    if (addOn) walk(v, "mox.", o.mox);
}

#undef VR_MEMBER
#undef VR_LEFT
#undef VR_NESTED
#undef VR_NESTED_AT
#undef VR_WAVE
#undef VR_WAVE_ONLY
#undef VR_TIMER

// Hashes of every compared member, in walk order, and their names.
class Snapshot final : public Visitor
{
public:
    // Keeps a hash in place of the bytes, so a snapshot stays valid after the console runs on. An
    // uninitialised or padding byte inside a member would count as a difference.
    void member(std::string_view prefix, const char* name, const void* at, size_t size, size_t) override
    {
        if (names_ != nullptr) names_->push_back(std::string(prefix) + name);
        // The view carries an explicit length, so zero bytes do not cut the data short. std::hash
        // promises equal results only within one execution of the program, so the hashes must not
        // be stored and compared in a later run.
        hashes.push_back(std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(at), size)));
    }
    void wave(std::string_view prefix, const char* name, const void* at, size_t size, size_t align) override
    {
        // Taken before `member` appends, so the size is the index about to be filled: with 40
        // hashes present, 40 is noted and hashes[40] becomes this member.
        if (waves_ != nullptr) waves_->push_back(hashes.size());
        member(prefix, name, at, size, align);
    }
    // Adds neither a hash nor a name, which keeps both lists in step.
    void left(std::string_view, const char*, const void*, size_t, size_t, const char*) override {}
    bool wantsNames() const override { return names_ != nullptr; }

    // `names` and `waves` (the indices of the wave members), when given, are
    // filled in walk order.
    static Snapshot of(const SarnixConsole& console, bool addOn, std::vector<std::string>* names = nullptr,
                       std::vector<size_t>* waves = nullptr)
    {
        Snapshot s;
        // Only avoids regrowth during the walk; a longer list still works.
        s.hashes.reserve(1024);
        // New names are appended to what the vector already holds, so it should come in empty for
        // names[i] to describe hashes[i]. The same goes for a vector of names reused between
        // calls.
        s.names_ = names;
        s.waves_ = waves;
        walkConsole(s, console, addOn);
        // The returned snapshot must not keep pointers to the caller's vectors, which may be gone
        // before it is.
        s.names_ = nullptr;
        s.waves_ = nullptr;
        return s;
    }

    std::vector<size_t> hashes;

private:
    std::vector<std::string>* names_ = nullptr;
    std::vector<size_t>* waves_ = nullptr;
};

// The byte ranges a walk of one struct names, compared or left.
class Cover final : public Visitor
{
public:
    // `base` must be the address of the very struct being walked, since the offsets are measured
    // from it. The pointer is borrowed, not owned.
    explicit Cover(const void* base) : base_(static_cast<const uint8_t*>(base)) {}
    void member(std::string_view prefix, const char* name, const void* at, size_t size, size_t align) override
    {
        add(prefix, name, at, size, align);
    }
    void left(std::string_view prefix, const char* name, const void* at, size_t size, size_t align,
              const char*) override
    {
        // Recorded just like a compared member: coverage asks whether a field was named, not how
        // it was treated.
        add(prefix, name, at, size, align);
    }
    void nested(std::string_view prefix, const char* name, const void* at, size_t size, size_t align) override
    {
        // The whole struct becomes one range and its fields add theirs on top, so ranges overlap:
        // `sprites[0]` also contains `sprites[0].rawX`. The outer range accounts for padding
        // inside the nested struct.
        add(prefix, name, at, size, align);
    }
    void wave(std::string_view prefix, const char* name, const void* at, size_t size, size_t align) override
    {
        add(prefix, name, at, size, align);
    }

    struct Range
    {
        // The alignment lets a gap be explained: a one-byte field at offset 4 followed by a field
        // of alignment 4 at offset 8 leaves 3 bytes of padding, while a larger gap means an
        // unnamed field.
        size_t offset, size, align;
        std::string name;
    };
    // In walk order, which need not be the order of the offsets.
    std::vector<Range> ranges;

private:
    void add(std::string_view prefix, const char* name, const void* at, size_t size, size_t align)
    {
        const auto* p = static_cast<const uint8_t*>(at);
        // The offset has meaning only for data inside the struct at `base_`; separate buffers and
        // derived locals are no part of its layout.
        ranges.push_back({size_t(p - base_), size, align, std::string(prefix) + name});
    }
    const uint8_t* base_;
};

} // namespace members
