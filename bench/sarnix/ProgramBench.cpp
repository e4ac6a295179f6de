// Unpaced frames of our cartridges shaped like real programs, through the C
// interface with sound on, real time being 60 frames a second:
// - polygons: the add-on, both SH-2s filling polygons through DMA and the
//   division unit, the slave mixing PWM, the 68000 playing FM and PSG music
//   on the Z80 (target: 15; reaches 15.5-15.6 with the demo at 158-176,
//   where the code before the 68000's change below ran 12.6-13.7 with the
//   demo at 174-176, in three alternate runs on one core under a load of 1
//   to 4; sarnix-run under callgrind, 200 frames: 1,794 million
//   instructions against 2,002; the SH-2s' round before it, alternating
//   with its own parent: 13.6-13.7 against 12.8-13.0, 2,015 million
//   instructions against 2,144);
// - shaded: the same load with its spans shaded, every pixel computed and
//   stored a byte at a time, as games fill (mox_polygons_shaded; target: 15;
//   reaches 15.8-16.7 where the code before the 68000's change ran
//   12.6-14.6 in the same runs; 1,741 million instructions over 200 frames
//   against 1,949; the SH-2s' round: 14.4-14.6 against 13.3-13.4).
//   The add-on runs the 68000 in slices of about 30 cycles, shorter than one
//   pass of its wait on the VDP's status (36), and each slice proved the wait
//   again (its words, the bus's steadiness and the next pass run on a copy
//   of the processor) for nothing to charge: 12.8 % of a shaded frame. A
//   wait's proof is now skipped when the run ends before a second pass could
//   start (its reads would change nothing the pass's own did not).
//   A store loop that a slice's end cuts (a span is cut every 11 passes or
//   so, about 3,000 times a frame) runs on from where it stands at the next
//   slice's start, its words read again, through the rest of the pass, the
//   passes in one run and the tail, without a word interpreted; a busy wait
//   that comes back to its start with other registers (the slave's after
//   each PWM refill, about 210 a frame) is recorded again at once instead
//   of after the watch's pass of comparison, keeping what the bus said of
//   each read of the last pass; one word over rising frame-buffer words
//   (plain spans) is stored as one fill. What is left, in the shares of a
//   shaded frame before the 68000's change: the store loops 15.5 % (about
//   460 host instructions a cut span: the resumed pass and tail 280, the run
//   of stores 110), the recording of the slave's wait 4.4 % (about 2,000 a
//   record: each refill changes what its register reads back and the
//   registers the wait holds), the standing slices about 9 % with the
//   slices' set-up, the add-on layer's composition 7 % and the console's
//   line under it 12 %, the 68000 25 %, the Z80 6 %, the sound 4 %;
// - loops: both SH-2s in tight loops of code in SDRAM and in the slave's
//   cache data array that they rewrite between runs (by DMA, by the other
//   processor, by stores), a new buffer shown every frame (mox_loops; target:
//   15; reaches 19.1-20.0 in the runs above, the code before 19.1-19.8;
//   1,742 million instructions over 200 frames against 1,741 before the
//   SH-2s' round);
// - demo: the demo cartridge, the yardstick the others are held against (the
//   real programs run about three times fewer frames a second than it);
// - music: a music player keeping the Z80 and the FM chip busy every line,
//   DAC samples from two banks between FM writes on all six channels, the
//   68000 drawing its own frames (music_busy; target: 100);
// - linescroll: an H-interrupt on every line rewriting the next line's
//   H-scroll, a column's V-scroll and four colours, over line and column
//   scroll, the window and 80 sprites (video_linescroll_busy; target: 100);
// - platform: a game's main loop waiting for the V-blank on the status port
//   and sending its tables by DMA itself, both planes and the window line-
//   and column-scrolled, 80 sprites (video_platform; target: 100);
// - shadow: the same loop with shadow/highlight on, both planes, a window
//   band and 80 sprites, operators among them (video_shadow_busy; target:
//   100).
// - base/...: every other base-console cartridge of ours, each held to 100 too.
// Where the base console stands (one core, a machine under a load of 14 to
// 27, runs alternating with the code before this round's renderer work):
// line scroll 77.5-80.2 with the demo at 160-166 (74.4-76.4 before, the demo
// 154-162), shadow 85.7-87.1 (79.9-85.1), platform 94.8-96.7 (89.8-93.9),
// linescroll 119.4-119.7 (115.5-118.6), operators 104.6-110.6 (106.8-108.5),
// base/shadow 207-209 (195-198); music 67.7-69.0 (demo 153-177, main
// 65.8-69.4 in the same runs, under a load of 11 to 27; 61-68 the round
// before), base/music 89-101 and stream 113-140, where 71 and 88
// before their 68000's waits were charged at once (the V-blank wait on the
// status port closed by a word branch, a DBF to itself); scroll 104, crowd
// 106, the rest 142 to 276. Not met, and why (callgrind, 300 frames): 100
// from a demo at 165 leaves a cartridge 1.65 times the demo's time; against
// the demo's 392 million instructions (400 before) line scroll is 1.63 (639
// million, 673 before; 2.07 by the clock: the 68000 with its port writes 45 %,
// an H-interrupt every line; the video 46 %: two column-scrolled planes of
// random tiles walked a pair a step, about 17 instructions a pair and 11 a
// tile's row and mask, each pair's row found first in 10, the sprites 7 %, the
// colours 6 %: 100 would need 40 % of its video cut, or the 68000 halved),
// shadow 1.48 (579, 644 before; 1.91 by the clock; video 64 %: the sprite pass
// 17 %, about 35 instructions a sprite cell, its cell counts and operator tests
// mispredicted, the plane walks 22 %, about 19 a tile, the colours 11 %, the
// high tiles' layers 4.5 %; the 68000 27 %), operators 1.22 (479, 540),
// platform 1.35 (531, 565) and linescroll 1.13 (444, 462). A tile or sprite row
// is a load of its decoded pixels and a mask, a plane tile's V flip and layer
// mask one lookup by its name's top bits; column-scrolled tiles go by pairs,
// each pair's row read once and its two names one word where aligned; a line
// that the same sprites cover as the last reuses its sprite list (half the
// lines of line scroll). Where the processor has AVX2 the planes' low pixels
// and the plain line's layers are picked 32 at a time, and a shadow/highlight
// line after one whose high tiles begin or end in many places (random names)
// writes them to layers of their own by masks, not the priority branch that
// mispredicts there, and lays them over the line 32 pixels a step, the lifts
// by the byte shuffle (shadow: 1.9 million simulated mispredictions in 300
// frames where 3.7); other lines keep the pending lists, whose branch
// predicts well on regular priorities (the high layers on every line made
// base/shadow 5-7 % slower). Tried and dropped: the colours by per-state masks
// instead of function tables (a state doubles a channel: no fewer
// operations), a one-state shortcut for the lifts (no fewer instructions, more
// mispredictions), a pass's sprites gathered by masks (4 million more
// instructions for 0.1 million fewer mispredictions), the pair walk as a
// lambda (its captures reloaded after every store: 3.5 % more instructions).
// The video loads since (one core, runs alternating with the code before,
// a load of 10 to 20, the quiet runs): platform 97.8-102.8 with the demo at
// 173-177 (94.5-96.1 before), shadow 87.5-88.9 (85.7-86.3), line scroll
// 79.5-83.7 (76.9-77.9), linescroll 125-127 (122-124), operators 111-113
// (111-112), base/shadow 197-200 (196-205), scroll 144-146 (137-141), crowd
// 132-141 (137-138); callgrind, 300 frames: platform 484 million (518), line
// scroll 574 (605), shadow 569 (572), the demo 375 (379), linescroll 421
// (426), operators 472 (474), base/shadow 352 (350). A column-scrolled line
// finds its pairs' rows four at a time (SSE2) and walks aligned and unaligned
// pairs in loops of their own; a 68000-bus DMA to VRAM keeps its values in
// locals (43 instructions a word, 60 before); a plain line drawn to the frame
// takes its colours straight from its layers where the processor has AVX2,
// the indices never stored (1-3 % faster by the clock on platform in this
// round's runs); each cached sprite's cells, flip and palette are one form
// made when the cache is read, for the plain sprite line and the shadow pass;
// a line's sprite list is counted in locals. Not met, and why: platform
// passes 100 in most runs, not all; shadow needs 14 % more (the sprite pass
// 16 % of its instructions, about 45 a cell; the colours 11 %, 96 a 32
// pixels, bound by the frame's stores; the plane walks 21 %), line scroll 25 %
// more (its 68000 with an H-interrupt every line 45 %). Tried and dropped: a
// sprite's cells clipped to the line before its loop (43.8 million in the
// sprite line against 41.0: most sprites lie wholly on it), the sprite line's
// masking and partial sprite held in locals (41.5 million).
// With the 68000's wait proof skipped where no pass is left to charge (see
// polygons), four runs alternating with the code before on one core, a load
// of 1 to 4: platform 102.6-104.8 (100.7-102.0), shadow 88.7-90.2
// (85.5-88.2), line scroll 81.6-83.0 (75.9-81.1), music 69.8-70.6
// (68.2-69.7); platform's instructions 328 million for 200 frames (332).
// The video round after (runs alternating with main on one core, a load of
// 15 to 27, five runs for the first three, four for the rest): shadow
// 100.4-104.0 (main 85.6-88.2), platform 99.1-102.6 (100.4-103.5; its speed-up
// 1.100-1.106 against 1.115-1.122, though its renderer's code is main's, the
// same functions of the same sizes: code placement, as far as can be told),
// the demo 162-187 (156-176), line scroll 79.1-81.7 (65.6-81.2), operators
// 120-134 (104-114), base/shadow 220-228 (134-200), base/linescroll 130-131
// (101-127); callgrind over sarnix-run's 300 frames with its start-up: shadow
// 482 million instructions (563), operators 400 (468), base/shadow 303 (352),
// base/linescroll 387 (419), the demo 339 (375), line scroll 572 (575),
// platform 477 (479). A
// shadow/highlight line's pass 0 sorts its sprites into a list per priority,
// without a branch on their random priorities, and pass 1 takes the high
// list; each sprite's cells are drawn by code of its own priority and of
// palette 3's operators or not, two cells a step where both lie on the line,
// on the compiler's byte vectors (a byte's test one operation), the
// operators' steps and a pair's rows kept in the vector's lanes (through
// memory the vector's load waited for both words' stores: 13 % of the pass
// by the clock): the pass 64 million instructions where 93. A busy line's
// high tiles stay in the planes' layers, marked by the top bit of their
// bytes, one store a tile where two layers took two; a plane line's runs of
// names find their decoded rows' indices and top bits eight at a time (SSE2);
// the sprite owners' line is cleared by vector stores, not by memset's
// string store, which took longer to start than its 336 bytes take.
// Shadow passes 100 in each of those runs, by a few points (by the clock its
// colours 11 %, the sprite pass 15 %, the plane walks 14 %, the 68000's
// status wait 9 % with its reads); platform stays at 100 in most runs, not
// all. Not met, and why: line scroll needs 25 % more:
// its 68000 45 %, its column-scrolled walks 16 % by the clock (below), the
// sprite line 8 %.
// Tried and dropped: the VDP's port handlers calling nothing but in their
// tails (line scroll's port writes 31 million instructions where 43, but
// line scroll no faster by the clock and platform's product rounds 2.5 %
// slower: speed-up 1.09-1.10 against 1.11-1.13 in alternating runs).
// Line scroll's column-scrolled walks wait on their own operations, not on
// the decoded rows: its plane tiles are eight patterns, whose rows stay in
// the first-level cache (callgrind's cache model: 1 % of the walk's loads
// miss it), about 15 instructions a tile. Line scroll is platform's load with
// an H-interrupt on every line (136 handlers a frame run back to back, 49
// instructions and 14 port accesses each, 2,000 host instructions: 300
// frames of line scroll 559 million instructions, of platform 475): by
// the clock, sarnix-run on one core (the least task-clock of nine
// alternating runs of 2,000 frames, its start-up taken off), line scroll
// 197 us a frame, platform 161, the demo 89; with handlers that cost
// nothing, line scroll would stand where platform does. Tried and
// dropped since: four pairs' name addresses found in 16-bit lanes and their
// names put into a vector, drawn as a run's eight (the walk 24 % fewer
// instructions, line scroll 536 million over 300 frames where 559, but no
// faster by the clock, each lane's extraction or insertion two operations:
// the least task-clock of fifteen alternating sarnix-run runs on one core
// 2.2-2.4 % above the code before's in two sets, where two identical builds
// differ by up to 2 %, under a load of 20 to 51), and the names gathered
// into memory before that drawing (no fewer instructions).
// Music is 1.68 times the demo's work (callgrind over sarnix-run's 300
// frames with its start-up: 636 million instructions, 644 before this round,
// the demo 379; the Z80 with its port handlers 12.6 %, the FM's frame 22 %,
// the 68000 with its VDP writes 27 %, the video 30 %; its wait on the
// V-interrupt's flag is short, the rest is drawing), base/music 1.37 (549),
// stream 1.01 (406). The demo's wait counts its passes in RAM, so it is
// interpreted. On music nothing alone is half of the frame: each FM channel
// renders on until a write reaches it (runs of 23 samples on average), in one
// call to the chip that proves by a product per carrier that the channel
// sounds through the run; the loop takes only the LFO terms the channel hears
// (the level term on operator 4 alone where only its AM bit is set) and costs
// 105 instructions a channel's sample (107 before: the sine, level and
// envelope tables lie in one object, reached from one register, so the LFO
// rows stay in registers). A batched FM write is decoded once: the chip the
// processors see keeps the latches, the register image, the timers, status
// and the DAC, leaves the channels' decode and key-ons to the renderer and
// takes its channels back after each replay (83 host instructions a write
// with both chips' share, 124 before). The Z80 keeps PC, its cycle balance,
// its fetch count and the RAM pointer in locals over a slice: 27.5 host
// instructions a Z80 instruction (33 before), 42 with its port handlers. By
// the clock these weigh more than their instructions (the Z80 13 % of the
// samples perf takes, 8.8 % of the instructions): without the channel loop
// music runs at 71-72 (62-65 with it in the same runs), with the Z80's FM
// writes dropped at 83-85 (no key-on then reaches the channels, so they fall
// silent), with the Z80 stopped at 111 (experiments, not kept). This round,
// nine alternating runs: 67.7-69.0 against main's 65.8-69.4 (middles 68.4 and
// 66.5), the demo at 153-177 in both, the reference at 53.3-54.7 in both;
// sarnix-run, eleven alternating runs of 2,000 frames: 4,094 frames a second
// against 4,022 (middles). The envelopes step every output sample (the chip
// renders at the host's rate), so there is no envelope clock to skip. Tried
// and dropped on it: the PSG's noise stepped without a branch (simulated
// mispredictions in the PSG 28,000 over 300 frames where 137,000, but 14.8
// million instructions where 10.6, and 5 % slower by the clock alone: the
// processor predicts the noise's branch), the envelopes' phase tests left
// out over stretches where no phase can end, the operators' state in locals,
// the accumulators as restrict pointers (10-16 % more instructions each: the
// loop's values spill), the loop over pointers (0.15 % more), the PSG holding
// its output between flips (worse: its noise at the fastest rate steps every
// three samples), an FM address write at the last write's position left out
// of the log (0.2 % more: a driver's writes fall on different lines), the
// Z80's A in a local with PC (0.6 % more: stored and loaded around every
// callback, a register fewer for the loop), and the Z80's arithmetic flags
// stored as one 8-byte word (0.01-0.03 % fewer instructions: a flag byte's
// store is one instruction). Now the Z80's fetches from its RAM step PC
// without the 16-bit wrap (a PC below the RAM's end cannot wrap) and a word
// of its RAM off the mirror's edge is one access: 24.6 host instructions a
// Z80 instruction (27.5); sarnix-run's 300 frames of music 625 million
// instructions (631), base/music 514 (520), stream 381 (387), the demo 375
// (375). By the clock, nine bench runs alternating with main on one core
// under a load of 12 to 33: music 59.5-71.7 against 62.1-70.4, higher in 8 of
// the 9 pairs, the demo 156-176 in both (one of main's at 119); sarnix-run, middles of alternating
// runs: music 4,056 frames a second against 4,030 (15 runs of 2,000 frames),
// base/music 6,292 against 6,040 and stream 8,053 against 7,839 (nine of
// 3,000; the bench's four paired runs of each split either way). Why 100 stays out of reach: what music does beyond the demo is
// about a third of its frame by the clock (the channel loop 15 %, the Z80
// 12.5 %, the rest of the sound 6 %), and each is near its floor. The
// channel loop's lookups miss the first-level cache (callgrind's cache model:
// 16 % of the instructions, 51 % of the read misses; its last carrier's
// level lookup misses 28 % of the time, the level table's audible rows of
// both signs being 26 KiB); the Z80 runs in 451 slices a frame, each one's
// entry an indirect jump and its exit a branch that no predictor foresees.
// Tried and dropped this round: the envelopes as a pass of their own over
// blocks of 64 samples, a vectorised sum outside the attack (the chain of
// sines then 67 instructions a sample, where 105, but the passes' set-up on
// runs of 23 samples made the loop 116 million instructions over 300 frames
// where 111, no faster by the clock), the phases in such a pass too (the
// chain 35 instructions, but then waiting on operator 1's feedback: the
// loop's share of perf's samples 20 % where 15 %), the level table's sign
// taken from the phase (half the table, but two more instructions on every
// operator's chain: 3 % slower), a channel whose carriers stay at or past
// silence through a run left without its lookups (8 % of music's samples),
// and the LFO's positions in closed form (0.04 % fewer instructions).
// The Z80's runs: 470 a frame on music (two on each visible line, three on
// the first of the V-blank, one on each other line, none while the 68000
// holds the bus), fixed by the line loop, not by what either processor
// touches: music's 68000 reaches the Z80's side once a frame (its bus
// request and byte), and the release lets the Z80 catch up once more.
// Tried and dropped this round: a visible line's second run made at once
// after its first and kept where nothing the 68000 does meanwhile could see
// it (the 68000's accesses to the Z80's side took it back first; a run that
// reached beyond its RAM, the FM's latches and channel registers, the DAC
// and the ROM was undone at once; every frame, WAV and state of the 43
// cartridges as before; 215 runs ahead a frame, 51 taken back and 2 undone
// in 300 frames). Callgrind, 300 frames: with the stores of a run ahead
// through the callbacks 599 million instructions where 588 and 270,000 more
// mispredictions (the direct store's branch flips at every run's edge);
// with every direct store logged 600 million (the log 5, the processor's
// copy 2, the trial's set-up 2.7, the FM's 1.8), 43,000 more
// mispredictions; the two runs as one pass of the slice loop made the
// compiler keep its registers on the stack (72 million instructions in the
// loop where 50). By the clock (best of ten alternating runs of 3,000
// frames on one core, a load of 13 to 55) 4,190-4,350 frames a second
// against 4,340-4,460 in the same sittings; the two runs merged after the
// 68000's (inexact, an experiment: 5 million fewer instructions, the
// calls) 4,600-4,730, while main's own build of the same code ran 4,150
// against 4,340 in one sitting: layout and load move it as much.
// The channel loop's tables on music, by the lines a frame's lookups touch:
// the level table 464 (29 KiB: 308 audible, 156 of zeros that quiet
// modulators reach past the audible rows, for 7.8 % of the lookups), the
// sine 123 (all but 5 of its 128): more than the first-level cache's 32
// KiB together. An operator at or past silence left without its lookups
// (exact: its row lies in its half's zeros) touches 71 lines of zeros where
// 156 and misses 8 % fewer reads in callgrind's model, but runs 616 million
// instructions where 588 (a test on every operator of every sample) and is
// slower by the clock (3,920 frames a second against 4,090, best of ten):
// dropped. The whole program misses 1.2 million first-level reads over 300
// frames, so the loop's share is at most a few per cent of the clock.
// The 68000 (callgrind over sarnix-run's 300
// frames; its handlers, run loop and bus side, not the devices' own
// handlers): 178 million instructions of line scroll's 561 (191 of 575
// before this round), 140 of music's 629 (142 of 631), 140 of the demo's 363
// (153 of 375): 59, 52 and 65 host instructions a 68000 instruction where
// they were 61, 52 and 71 (70, 59 and 77 two rounds before). Its fetch and
// dispatch take 17 of them; every form whose addressing kind is fixed has a
// handler of its own and charges its time as a constant; a long in host
// memory (an immediate or absolute address in the instruction stream, a long
// in work RAM or ROM) is one host load or store with its words swapped, not
// two words; a MOVEM whose words lie in one direct page stores or loads them
// as one run from its first word, its bus path apart so that the run saves no
// host registers (the round before found the compiler splitting the two
// paths by itself; with a long one access it no longer did); an access to a
// port calls the page's own handler from the direct pages' table, where the
// bus's callback and then its table made two calls, and a long to the VDP's
// data or control port tests its address once for both words (the VDP's
// handler, 40 to 70 more, is the video's). Each line's H-interrupt, its
// entry, both MOVEMs of four registers and RTE, takes 434 (497 before, the
// dispatch apart). A busy wait's passes are charged at once also with a
// request pending that no step of the run can take, one masked when the run
// began: on line scroll the next line's H-interrupt arrives while the last
// one's handler runs, and after its RTE the main loop's wait on its flag ran
// to the run's end pass by pass (122,000 of the 3.13 million 68000
// instructions of 300 frames); a request made inside the run is taken after
// the step of the run's deferred end, which still refuses the skip. By the
// clock, before that change (the benchmark, twelve runs alternating with
// main on one core under a load of 10 to 31; sarnix-run, nine alternating
// runs of 3,000 frames under 21 to 24; after it every core was busy and the
// runs spread by half) the demo gains 2-5 %, line scroll
// (0.98-1.03 of main) and music (0.99-1.03) stay within the runs' spread, as
// the round before found: what their 68000 costs by the clock is mostly its
// dispatch's mispredicted calls (most samples fall on a handler's first
// instruction: swap, 11 instructions, takes 0.9 % of line scroll's samples
// and 0.16 % of its instructions), not the instructions saved. Tried and
// dropped: the exception frame and RTE through one test of the stack's page
// (0.05 %), two dispatch sites in turn in the run loop (music and line
// scroll 2-3 % faster by the clock, the demo 3-4 % slower: its wait is three
// instructions, so each site sees all of them), two sites chosen by bit 12 of
// the opcode just run (line scroll 1-3 %, music 1 %, the demo 5 % slower: the
// choice is one more branch to predict), the add's and subtract's flags
// through the compiler's overflow builtins (the carry and overflow from two
// host additions, the flag words stored through vector registers: no fewer
// instructions), a MOVE.L of an immediate to an absolute address that runs
// the MOVE.W of a data register to an absolute address after it in its own
// handler, when the run would take that step next (a command and its data
// word: five of the H-interrupt's 49 instructions; line scroll 0.96-0.98 of
// the code before by the clock in three sets of alternating runs and level
// with it by task-clock in a fourth, where two identical builds differ by up
// to 2.5 %). Tried and dropped since: threaded dispatch, each handler's body
// compiled once into a link of its own that ends in the jump to the next
// instruction's link (every link's tail a jump in the object code), the run
// loop entering chains of at most 256 steps whose count also keeps the guard's
// (every frame, WAV and state of the 43 cartridges as before). With the count
// in the processor's struct, two whole runs of these benchmarks alternating
// with main on one core under a load of 5 to 7: platform 112.6-112.9 against
// 101.4-103.3, line scroll 91.1-91.2 against 85.3-85.8, music 78.5-79.4
// against 76.1-76.3, shadow, scroll and crowd 5-10 % faster, but the demo
// 184.6-184.9 against 196.3-196.6, the add-on 2.5-4 % slower (polygons 15.9
// against 16.3-16.4, loops 19.0-19.2 against 19.9-20.0) and 17 of the other
// base cartridges 1-6 % slower: short slices (the add-on's 30 cycles) and
// light loads pay a chain's entry more often than its jumps save, no target
// comes within reach, and a met one (the add-on's 15) loses its margin. In
// the first try, the count in a register: in eight
// benchmark runs alternating with main on one core under a load of 13 to 19,
// line scroll 88.0-91.8 against 83.1-85.3, music 74.4-78.7 against 75.0-76.7
// and platform 113.3-114.4 against 101.6-103.2, but the demo 185.6-189.5
// against 188.6-197.5 (sarnix-run, eight alternating runs of 3,000 frames
// under 13 to 16: line scroll 5,408-5,545 frames a second against 4,955-5,140,
// music 4,430-4,773 against 4,202-4,395, platform 6,495-6,804 against
// 6,211-6,332, the demo 11,151-11,252 against 11,329-11,423). Without the
// count (inexact, an experiment) the demo ran level with main in sarnix-run
// but still lost here (192.3-193.8 against 195.6-197.5): the chains cost it,
// not only their count; kept per thread in memory the count lost more
// (183-186 against 194-197), in a reserved register (r15, not portable) the
// demo lost 7 % here though level in sarnix-run, and links that only call
// their handlers (one target each) cost it 7 % in sarnix-run. The 68000's
// objects took 24 s to compile on one core where 18.5, their code 588 KB
// where 427. The yardstick spends 39 % of its frame in the 68000 (its wait
// counts its passes in RAM), so a cheaper 68000 lifts the demo more than
// line scroll (32 %) and music (22 %): alone, 100 would need their share of
// each cut by more than half. By the clock a frame costs more than its
// instructions say where the sound runs.
// Each round runs kFramesPerRound frames the plain way (the reference: every
// busy wait interpreted, every DMA unit through the bus handlers, every store
// loop's pass interpreted, every SH-2 fetch decoded, every Z80 access to its
// RAM through the callbacks, the FM rendered before every write) and as many
// the product's way (busy waits skipped, DMA in blocks, store loops as runs,
// decoded words kept, the Z80's RAM direct, the FM's samples batched a
// frame), alternately on the same console: both give the same frames.
// "x_real_time" and "reference_x_real_time" are their rates over 60 frames
// a second, "speedup" the middle of the per-round ratios of the reference's
// time to the product's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/sarnix/LoadCartridge.h"
#include "platform/EmuWrapper.h"
#include "platform/Wrapper.h"
#include "sarnix/bus/memSH2.h"
#include "tests/support/BenchmarkRounds.h"

namespace
{

using Clock = std::chrono::steady_clock;
using testsupport::SecondsSince;

constexpr int kFramesPerRound = 60;

double roundSeconds(bool fast)
{
    SarnixConsole& console = EmuHost().Console();
    console.setBusyWaitSkip(fast);
    console.setDmaBlockMoves(fast);
    console.setZ80RamDirect(fast);
    console.sound.setFmBatched(fast);
    const uint32_t active = console.mox.activeCpu;
    for (SH2Cpu* cpu : {&console.mox.master, &console.mox.slave})
    {
        cSH2_SetStoreLoops(cpu, fast);
        cSH2_SetDecodedWords(cpu, fast);
    }
    MemSH2SetActiveCPU(console.mox.cpuRecords[active]); // as the frame left it
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kFramesPerRound; ++i)
        EmuRunFrameUnpaced();
    return SecondsSince(start);
}

void BM_RealProgram(benchmark::State& state, const char* path)
{
    if (!sarnixbench::LoadCartridge(state, path, true)) return;
    for (int i = 0; i < 60; ++i)
        EmuRunFrameUnpaced(); // past the start-up: the add-on is drawing, the music playing
    std::vector<double> speedups;
    double seconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state)
    {
        const double reference = roundSeconds(false);
        const double product = roundSeconds(true);
        speedups.push_back(reference / product);
        seconds += product;
        referenceSeconds += reference;
    }
    const double frames = double(state.iterations()) * kFramesPerRound;
    if (seconds > 0) state.counters["x_real_time"] = frames / seconds / 60.0;
    if (referenceSeconds > 0) state.counters["reference_x_real_time"] = frames / referenceSeconds / 60.0;
    state.counters["speedup"] = testsupport::MedianOf(speedups);
}
struct Program
{
    const char* name;
    const char* rom;
    double minSeconds;
};
constexpr Program kPrograms[] = {
    {"polygons", VR_BENCH_ROM_DIR "/mox/mox_polygons.bin", 2.0},
    {"shaded", VR_BENCH_ROM_DIR "/mox/mox_polygons_shaded.bin", 2.0},
    {"loops", VR_BENCH_ROM_DIR "/mox/mox_loops.bin", 2.0},
    {"demo", VR_BENCH_ROM_DIR "/demo/demo.bin", 1.0},
    {"music", VR_BENCH_ROM_DIR "/sound/music_busy.bin", 1.0},
    {"linescroll", VR_BENCH_ROM_DIR "/video/video_linescroll_busy.bin", 1.0},
    {"platform", VR_BENCH_ROM_DIR "/video/video_platform.bin", 1.0},
    {"shadow", VR_BENCH_ROM_DIR "/video/video_shadow_busy.bin", 1.0},
    // The other base-console cartridges, each held to 100 as well.
    {"base/music", VR_BENCH_ROM_DIR "/sound/music.bin", 0.5},
    {"base/stream", VR_BENCH_ROM_DIR "/sound/stream.bin", 0.5},
    {"base/sound", VR_BENCH_ROM_DIR "/sound/sound.bin", 0.5},
    {"base/driver", VR_BENCH_ROM_DIR "/sound/driver.bin", 0.5},
    {"base/cols32", VR_BENCH_ROM_DIR "/video/video_cols32.bin", 0.5},
    {"base/columns", VR_BENCH_ROM_DIR "/video/video_columns.bin", 0.5},
    {"base/crowd", VR_BENCH_ROM_DIR "/video/video_crowd.bin", 0.5},
    {"base/dma", VR_BENCH_ROM_DIR "/video/video_dma.bin", 0.5},
    {"base/eeprom", VR_BENCH_ROM_DIR "/video/video_eeprom.bin", 0.5},
    {"base/interrupts", VR_BENCH_ROM_DIR "/video/video_interrupts.bin", 0.5},
    {"base/lines224", VR_BENCH_ROM_DIR "/video/video_lines224.bin", 0.5},
    {"base/lines240", VR_BENCH_ROM_DIR "/video/video_lines240.bin", 0.5},
    {"base/linescroll", VR_BENCH_ROM_DIR "/video/video_linescroll.bin", 0.5},
    {"base/lit", VR_BENCH_ROM_DIR "/video/video_lit.bin", 0.5},
    {"base/operators", VR_BENCH_ROM_DIR "/video/video_operators.bin", 0.5},
    {"base/planes", VR_BENCH_ROM_DIR "/video/video_planes.bin", 0.5},
    {"base/scroll", VR_BENCH_ROM_DIR "/video/video_scroll.bin", 0.5},
    {"base/shadow", VR_BENCH_ROM_DIR "/video/video_shadow.bin", 0.5},
    {"base/sprites", VR_BENCH_ROM_DIR "/video/video_sprites.bin", 0.5},
    {"base/window", VR_BENCH_ROM_DIR "/video/video_window.bin", 0.5},
};

const bool kRegistered = []
{
    for (const Program& p : kPrograms)
        benchmark::RegisterBenchmark((std::string("BM_RealProgram/") + p.name).c_str(), BM_RealProgram, p.rom)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(p.minSeconds);
    return true;
}();

} // namespace
