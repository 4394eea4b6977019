// i386 prologue analysis over real code: hand-made entries of every shape
// the analyser knows, and gcc's code with and without a frame pointer,
// read through the test target from the compiled fixtures.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/targets/corefile.h"
#include "tests/i386/i386-fixture.h"
#include "tests/support/kox-open.h"

namespace {

std::string fixture(const char *name)
{
  return std::string(I386_FIXTURE_DIR) + "/" + name;
}

// The address of the symbol NAME in the executable PATH, or 0.
CORE_ADDR symbol_address(const std::string &path, const char *name)
{
  kox *abfd = koxtest::open_kox(path);
  if (abfd == nullptr)
    return 0;
  CORE_ADDR found = 0;
  long bound = kox_get_symtab_upper_bound(abfd);
  if (bound > 0) {
    std::vector<kox_symbol *> syms(bound / sizeof(kox_symbol *) + 1);
    long count = kox_canonicalize_symtab(abfd, syms.data());
    for (long i = 0; i < count && found == 0; i++)
      if (syms[i]->name != nullptr && strcmp(syms[i]->name, name) == 0)
        found = syms[i]->value + syms[i]->section->vma;
  }
  kox_close(abfd);
  return found;
}

class PrologueTest : public I386Test {
 protected:
  void use_program(const char *name)
  {
    push_test_target();
    ASSERT_EQ(test_target_load_file(fixture(name).c_str()), "");
  }

  static i386_prologue_cache scan(CORE_ADDR start, CORE_ADDR limit, CORE_ADDR *stop)
  {
    i386_prologue_cache cache;
    i386_init_prologue_cache(&cache);
    *stop = i386_scan_prologue(start, limit, &cache);
    return cache;
  }
};

const CORE_ADDR BASE = 0x09000000;
CORE_ADDR entry(int k)
{
  return BASE + 0x40 * k;
}

// Saved registers as offsets from the frame base: {regnum, offset}.
using saves = std::vector<std::pair<int, int>>;

saves saved_of(const i386_prologue_cache &cache)
{
  saves s;
  for (int r = 0; r < I386_NUM_SAVED_REGS; r++)
    if (cache.saved_at[r] != -1)
      s.push_back({r, (int)cache.saved_at[r]});
  return s;
}

TEST_F(PrologueTest, HandMadeEntries)
{
  use_program("i386_prologues");
  const int EAX = I386_EAX_REGNUM, ECX = I386_ECX_REGNUM, EDX = I386_EDX_REGNUM,
            EBX = I386_EBX_REGNUM, EBP = I386_EBP_REGNUM, ESI = I386_ESI_REGNUM,
            EDI = I386_EDI_REGNUM;
  struct {
    const char *what;
    int k;
    CORE_ADDR end;   // the prologue end, relative to the entry
    int locals_size; // from a scan up to the end of the code
    saves saved;
    int sp_adjust; // -4 plus 4 per push
  } cases[] = {
      {"mov scheduled in the set-up, sub, push", 0, 12, 16, {{EBX, -20}, {EBP, 0}}, 4},
      {"32-bit sub", 1, 9, 0x80, {{EBP, 0}}, 0},
      // A negative size reads as "no frame set-up": the end is the start.
      {"8-bit sub of -128", 2, 0, -128, {{EBP, 0}}, 0},
      {"enter", 3, 6, 24, {{ESI, -28}, {EDI, -32}}, 4},
      {"no frame pointer", 4, 0, -1, {{EBX, -4}}, 0},
      {"mov %ebp,%esp is no set-up", 5, 0, -1, {{EBP, 0}}, 0},
      {"only eight pushes",
       6,
       11,
       0,
       {{EAX, -28}, {ECX, -32}, {EDX, -12}, {EBX, -16}, {EBP, 0}, {ESI, -20}, {EDI, -24}},
       32},
      {"xor, reverse sub, movb, mov %esp,%ebp as 8b ec", 7, 9, 0, {{EBP, 0}}, 0},
      {"leading jump", 8, 12 + 3, 0, {{EBP, 0}}, 0},
      {"GOT pointer set-up", 9, 4 + 6 + 6, 0, {{EBX, -4}, {EBP, 0}}, 4},
      {"structure-return pop", 10, 4 + 3, 0, {{EBP, 0}}, 0},
      {"probe call", 11, 10 + 3, 0, {{EBP, 0}}, 0},
      // lea, and, the copy of the return address, then the usual set-up on
      // the realigned stack; the pushed ecx is the entry stack pointer + 4.
      // Such a function is entered at its first instruction.
      {"stack realignment", 15, 0, 0, {{ECX, -8}, {EBX, -4}, {EBP, 0}}, 8},
      {"stack realignment through edx, 32-bit and", 16, 0, 0, {{EDX, -4}, {EBP, 0}}, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CORE_ADDR start = entry(c.k);
    std::string problem = problem_of([&] {
      EXPECT_EQ(i386_prologue_end(start), start + c.end);
      CORE_ADDR stop;
      i386_prologue_cache cache = scan(start, 0xffffffff, &stop);
      EXPECT_EQ(cache.locals_size, c.locals_size);
      EXPECT_EQ(saved_of(cache), c.saved);
      EXPECT_EQ(cache.sp_adjust, c.sp_adjust);
      EXPECT_EQ(cache.return_in_eax, 0);
    });
    EXPECT_EQ(problem, "");
  }
}

TEST_F(PrologueTest, AnalysisStopsAtTheLimit)
{
  use_program("i386_prologues");
  CORE_ADDR start = entry(0);
  struct {
    CORE_ADDR limit; // relative to the entry
    int locals_size;
    saves saved;
  } cases[] = {
      // Stopped on the push %ebp: nothing has run.
      {0, -1, {}},
      // After the push, before mov %esp,%ebp: ebp saved, no frame yet.
      {1, -1, {{I386_EBP_REGNUM, 0}}},
      {6, -1, {{I386_EBP_REGNUM, 0}}},
      // After the mov: a frame, no locals yet.
      {8, 0, {{I386_EBP_REGNUM, 0}}},
      {11, 16, {{I386_EBP_REGNUM, 0}}},
      {12, 16, {{I386_EBX_REGNUM, -20}, {I386_EBP_REGNUM, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    CORE_ADDR stop;
    i386_prologue_cache cache = scan(start, start + c.limit, &stop);
    EXPECT_EQ(cache.locals_size, c.locals_size);
    EXPECT_EQ(saved_of(cache), c.saved);
    EXPECT_LE(stop, start + c.limit);
  }

  // Stopped right after the popl %eax of a structure-returning entry: the
  // return address is in eax.
  CORE_ADDR stop;
  i386_prologue_cache cache = scan(entry(10), entry(10) + 1, &stop);
  EXPECT_EQ(cache.return_in_eax, 1);
  EXPECT_EQ(stop, entry(10) + 1);
}

TEST_F(PrologueTest, RealignedEntryStoppedOnTheWay)
{
  use_program("i386_prologues");
  CORE_ADDR start = entry(15);
  struct {
    CORE_ADDR limit; // relative to the entry
    int realign_reg; // -1: the stack pointer has not moved yet
    int locals_size;
    saves saved;
  } cases[] = {
      {0, -1, -1, {}},
      // After the lea, on the and: esp is still the entry's.
      {4, -1, -1, {}},
      {7, I386_ECX_REGNUM, -1, {}},
      {10, I386_ECX_REGNUM, -1, {}},
      {11, I386_ECX_REGNUM, -1, {{I386_EBP_REGNUM, 0}}},
      {13, I386_ECX_REGNUM, 0, {{I386_EBP_REGNUM, 0}}},
      {15,
       I386_ECX_REGNUM,
       0,
       {{I386_ECX_REGNUM, -8}, {I386_EBX_REGNUM, -4}, {I386_EBP_REGNUM, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.limit);
    CORE_ADDR stop;
    i386_prologue_cache cache = scan(start, start + c.limit, &stop);
    EXPECT_EQ(cache.realign_reg, c.realign_reg);
    if (c.realign_reg >= 0) {
      EXPECT_EQ(cache.realign_disp, 4);
    }
    EXPECT_EQ(cache.locals_size, c.locals_size);
    EXPECT_EQ(saved_of(cache), c.saved);
    EXPECT_LE(stop, start + c.limit);
  }
}

TEST_F(PrologueTest, UnreadableCodeIsAnError)
{
  use_program("i386_prologues");
  test_target_fail_memory(entry(1), entry(2));
  EXPECT_NE(error_of([] { i386_prologue_end(entry(1)); }), "");
  // The match table is read byte by byte; a record needs its second byte.
  EXPECT_NE(error_of([] { i386_match_insn(entry(1), i386_frame_setup_skip_insns); }), "");
}

TEST_F(PrologueTest, CompiledCode)
{
  struct {
    const char *program;
    const char *function;
    bool frame_pointer;
    saves saved;
  } cases[] = {
      {"i386_frames_O0",
       "keeps_registers",
       true,
       {{I386_EBX_REGNUM, -12},
        {I386_EBP_REGNUM, 0},
        {I386_ESI_REGNUM, -8},
        {I386_EDI_REGNUM, -4}}},
      {"i386_frames_O0", "leaf", true, {{I386_EBP_REGNUM, 0}}},
      // Without a frame pointer the pushes are still seen, relative to
      // the stack pointer at entry.
      {"i386_frames_O2",
       "keeps_registers",
       false,
       {{I386_EBX_REGNUM, -12}, {I386_ESI_REGNUM, -8}, {I386_EDI_REGNUM, -4}}},
      {"i386_frames_O2", "leaf", false, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.function);
    CORE_ADDR start = symbol_address(fixture(c.program), c.function);
    ASSERT_NE(start, 0u);
    use_program(c.program);
    CORE_ADDR end = i386_prologue_end(start);
    CORE_ADDR stop;
    i386_prologue_cache cache = scan(start, 0xffffffff, &stop);
    EXPECT_EQ(saved_of(cache), c.saved);
    if (!c.frame_pointer) {
      EXPECT_EQ(cache.locals_size, -1);
      EXPECT_EQ(end, start);
      EXPECT_EQ(cache.sp_adjust, -4 + 4 * (int)c.saved.size());
    } else {
      EXPECT_EQ(cache.locals_size, 0);
      // push %ebp (1), mov %esp,%ebp (2), then one byte per push.
      EXPECT_EQ(end, start + 3 + (c.saved.size() - 1));
      unsigned char after[1];
      read_memory(end, after, 1);
      EXPECT_FALSE(after[0] >= 0x50 && after[0] <= 0x57);
    }
    flush_cached_frames();
    unpush_target(&test_target_ops);
  }
}

} // namespace
