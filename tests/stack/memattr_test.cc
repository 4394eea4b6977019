// Memory regions: the "mem" family of commands, the region lookup, how
// whole and partial transfers are cut at region bounds and refused by
// region modes, and planting software breakpoints through the stack.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/dcache.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/memattr.h"
#include "debugger/base/utils.h"
#include "tests/target/target_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// Answers every query with the value of query_answer and records it.
int query_answer;
std::string last_query;

int answer_query(const char *fmt, va_list args)
{
  char buf[256];
  vsnprintf(buf, sizeof buf, fmt, args);
  last_query = buf;
  return query_answer;
}

class MemRegionTest : public TargetTest {
 protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    add_prefix_cmd(
        "enable", class_breakpoint, [](char *, int) {}, "Enable.", &enablelist, "enable ", 1,
        &cmdlist);
    add_prefix_cmd(
        "disable", class_breakpoint, [](char *, int) {}, "Disable.", &disablelist, "disable ", 1,
        &cmdlist);
    add_prefix_cmd(
        "delete", class_breakpoint, [](char *, int) {}, "Delete.", &deletelist, "delete ", 1,
        &cmdlist);
    _initialize_mem();
    // Region numbers never restart; the tests count from the next one.
    run("mem 0 1");
    base_ = mem_region_chain->number;
    clear_mem_regions();
    saved_query_hook_ = deprecated_query_hook;
    deprecated_query_hook = answer_query;
    query_answer = 1;
    last_query.clear();
  }

  void TearDown() override
  {
    deprecated_query_hook = saved_query_hook_;
    clear_mem_regions();
    TargetTest::TearDown();
  }

  // The number of the Nth region this test creates.
  int n(int nth) const { return base_ + nth; }

  // Runs the command made of FMT and the numbers of the regions (or other
  // integers) it takes.
  template <typename... Args>
  void runf(const char *fmt, Args... args)
  {
    char buf[256];
    snprintf(buf, sizeof buf, fmt, args...);
    run(buf);
  }

  // Runs LINE and returns its error message ("" when none).
  std::string try_run(const char *line)
  {
    return error_of([&] { run(line); });
  }

  // The numbers (counted from this test's first), bounds and enabled flags
  // of the regions, newest first.
  std::string regions() const
  {
    std::string s;
    for (mem_region *m = mem_region_chain; m != nullptr; m = m->next) {
      char buf[64];
      snprintf(buf, sizeof buf, "%s%d:%x-%x%s", s.empty() ? "" : " ", m->number - base_, m->lo,
               m->hi, m->enabled_p ? "" : "(off)");
      s += buf;
    }
    return s;
  }

 private:
  int base_ = 0;
  int (*saved_query_hook_)(const char *, va_list) = nullptr;
};

struct overlap_case {
  CORE_ADDR lo, hi, nlo, nhi;
  bool overlap;
};

// Ranges against each other, open-ended ones (upper bound 0) included.
TEST(MemRangesOverlap, ComparesRangesWithOpenEnds)
{
  const overlap_case cases[] = {
      {0x1000, 0x2000, 0x2000, 0x3000, false}, // touching from below
      {0x2000, 0x3000, 0x1000, 0x2000, false}, // touching from above
      {0x1800, 0x2800, 0x1000, 0x2000, true},  // reaching into it from above
      {0x800, 0x1800, 0x1000, 0x2000, true},   // reaching into it from below
      {0x1200, 0x1400, 0x1000, 0x2000, true},  // inside
      {0x800, 0x3000, 0x1000, 0x2000, true},   // around
      {0x1000, 0x1100, 0x2000, 0, false},      // below an open-ended region
      {0x1f00, 0x2000, 0x2000, 0, false},      // touching an open-ended region
      {0x1f00, 0x2001, 0x2000, 0, true},       // reaching into an open-ended region
      {0x9000, 0x9100, 0x2000, 0, true},       // far inside an open-ended region
      {0x2000, 0, 0x1000, 0x2000, false},      // open-ended, above the old one
      {0x1fff, 0, 0x1000, 0x2000, true},       // open-ended, starting inside it
      {0x0, 0, 0xfffff000, 0xfffff004, true},  // everything
      {0x3000, 0, 0x1000, 0, true},            // two open-ended ones
      {0xfffffff0, 0, 0xffffff00, 0xfffffff0, false},
  };
  for (const overlap_case &c : cases) {
    EXPECT_EQ(mem_ranges_overlap(c.lo, c.hi, c.nlo, c.nhi), c.overlap)
        << std::hex << c.lo << "-" << c.hi << " against " << c.nlo << "-" << c.nhi;
    // The relation is symmetric.
    EXPECT_EQ(mem_ranges_overlap(c.nlo, c.nhi, c.lo, c.hi), c.overlap)
        << std::hex << c.nlo << "-" << c.nhi << " against " << c.lo << "-" << c.hi;
  }
}

TEST_F(MemRegionTest, MemCreatesRegionsAndReportsInvalidOrOverlappingOnes)
{
  struct step {
    const char *line;
    const char *printed;
    const char *regions;
  };
  const step steps[] = {
      {"mem 0x1000 0x2000 ro", "", "1:1000-2000"},
      {"mem 0x1800 0x2800", "overlapping memory region\n", "1:1000-2000"},
      {"mem 0x2000 0x1000", "invalid memory region: low >= high\n", "1:1000-2000"},
      {"mem 0x3000 0x3000", "invalid memory region: low >= high\n", "1:1000-2000"},
      // An open-ended region above the first one does not overlap it.
      {"mem 0x8000 0", "", "2:8000-0 1:1000-2000"},
      // Nor does a bounded one between them...
      {"mem 0x2000 0x3000 wo 32 cache", "", "3:2000-3000 2:8000-0 1:1000-2000"},
      // ...but anything reaching past 0x8000 does.
      {"mem 0x7000 0x8001", "overlapping memory region\n", "3:2000-3000 2:8000-0 1:1000-2000"},
      {"mem 0x10000 0x20000", "overlapping memory region\n", "3:2000-3000 2:8000-0 1:1000-2000"},
      {"mem 0x7000 0x8000 8", "", "4:7000-8000 3:2000-3000 2:8000-0 1:1000-2000"},
  };
  for (const step &s : steps) {
    clear();
    EXPECT_EQ(try_run(s.line), "") << s.line;
    EXPECT_EQ(out(), s.printed) << s.line;
    EXPECT_EQ(regions(), s.regions) << s.line;
  }
  // A disabled region still blocks an overlapping one.
  runf("disable mem %d", n(4));
  clear();
  run("mem 0x7800 0x7900");
  EXPECT_EQ(out(), "overlapping memory region\n");

  mem_region *m = mem_region_chain->next; // number 3
  EXPECT_EQ(m->attrib.mode, MEM_WO);
  EXPECT_EQ(m->attrib.width, MEM_WIDTH_32);
  EXPECT_EQ(m->attrib.cache, 1);
}

TEST_F(MemRegionTest, MemArgumentErrorsCreateNothing)
{
  struct bad {
    const char *line;
    const char *message;
  };
  const bad cases[] = {
      {"mem", "Argument required (No mem)."},
      {"mem 0x1000", "no hi address"},
      {"mem 0x1001 0x2000 16", "region bounds not 16 bit aligned"},
      {"mem 0x1000 0x2001 16", "region bounds not 16 bit aligned"},
      {"mem 0x1002 0x2000 32", "region bounds not 32 bit aligned"},
      {"mem 0x1004 0x2000 64", "region bounds not 64 bit aligned"},
      {"mem 0x1000 0x2000 rw fast", "unknown attribute: fast"},
      {"mem 0x1000 0x2000 RO", "unknown attribute: RO"},
  };
  for (const bad &c : cases) {
    EXPECT_EQ(try_run(c.line), c.message) << c.line;
    EXPECT_EQ(mem_region_chain, nullptr) << c.line;
  }
  // Width 8 has no alignment rule, and later words override earlier ones.
  EXPECT_EQ(try_run("mem 0x1001 0x2003 8 ro rw cache nocache"), "");
  ASSERT_NE(mem_region_chain, nullptr);
  EXPECT_EQ(mem_region_chain->attrib.width, MEM_WIDTH_8);
  EXPECT_EQ(mem_region_chain->attrib.mode, MEM_RW);
  EXPECT_EQ(mem_region_chain->attrib.cache, 0);
  EXPECT_EQ(try_run("mem 0x4000 0x5000 16 8 64 32 nocache cache"), "");
  EXPECT_EQ(mem_region_chain->attrib.width, MEM_WIDTH_32);
  EXPECT_EQ(mem_region_chain->attrib.cache, 1);
}

TEST_F(MemRegionTest, InfoMemListsNewestFirst)
{
  run("info mem");
  EXPECT_EQ(out(), "There are no memory regions defined.\n");
  run("mem 0x1000 0x2000 ro 16");
  run("mem 0x4000 0 wo cache");
  run("mem 0x2000 0x2010 64");
  runf("disable mem %d", n(2));
  clear();
  run("info mem");
  char expected[512];
  snprintf(expected, sizeof expected,
           "Num Enb Low Addr   High Addr  Attrs \n"
           "%-3d y  \t0x00002000 0x00002010 rw 64 nocache \n"
           "%-3d n  \t0x00004000 0x100000000 wo cache \n"
           "%-3d y  \t0x00001000 0x00002000 ro 16 nocache \n",
           n(3), n(2), n(1));
  EXPECT_EQ(out(), expected);
}

TEST_F(MemRegionTest, EnableDisableDeleteByNumber)
{
  run("mem 0x1000 0x2000");
  run("mem 0x3000 0x4000");
  run("mem 0x5000 0x6000");
  run("disable mem");
  EXPECT_EQ(regions(), "3:5000-6000(off) 2:3000-4000(off) 1:1000-2000(off)");
  runf("enable mem %d\t%d", n(1), n(3));
  EXPECT_EQ(regions(), "3:5000-6000 2:3000-4000(off) 1:1000-2000");
  run("enable mem");
  runf("disable mem %d", n(2));
  EXPECT_EQ(regions(), "3:5000-6000 2:3000-4000(off) 1:1000-2000");

  // Unknown numbers are reported one by one; the others are handled.
  clear();
  runf("delete mem %d %d 99999999999", n(7), n(2));
  char expected[128];
  snprintf(expected, sizeof expected,
           "No memory region number %d.\nNo memory region number 2147483647.\n", n(7));
  EXPECT_EQ(out(), expected);
  EXPECT_EQ(regions(), "3:5000-6000 1:1000-2000");

  // A malformed item stops the list after the items before it.
  char line[64];
  snprintf(line, sizeof line, "disable mem %d %dx %d", n(1), n(3), n(3));
  EXPECT_EQ(try_run(line), "Arguments must be memory region numbers.");
  EXPECT_EQ(regions(), "3:5000-6000 1:1000-2000(off)");
  EXPECT_EQ(try_run("enable mem -1"), "Arguments must be memory region numbers.");

  // Numbers are never reused.
  run("mem 0x3000 0x4000");
  EXPECT_EQ(regions(), "4:3000-4000 3:5000-6000 1:1000-2000(off)");

  // Deleting all asks first.
  query_answer = 0;
  run("delete mem");
  EXPECT_EQ(last_query, "Delete all memory regions? ");
  EXPECT_EQ(regions(), "4:3000-4000 3:5000-6000 1:1000-2000(off)");
  query_answer = 1;
  run("delete mem");
  EXPECT_EQ(regions(), "");
  clear();
  runf("delete mem %d", n(1));
  snprintf(expected, sizeof expected, "No memory region number %d.\n", n(1));
  EXPECT_EQ(out(), expected);
}

TEST_F(MemRegionTest, LookupGivesTheGapBetweenEnabledRegions)
{
  run("mem 0x1000 0x2000 ro");
  run("mem 0x3000 0x4000 wo");
  struct lookup_case {
    CORE_ADDR addr;
    CORE_ADDR lo, hi;
    int mode;
  };
  const lookup_case cases[] = {
      {0x1000, 0x1000, 0x2000, MEM_RO},
      {0x1fff, 0x1000, 0x2000, MEM_RO},
      {0x2000, 0x2000, 0x3000, MEM_RW},
      {0x2800, 0x2000, 0x3000, MEM_RW},
      {0x3000, 0x3000, 0x4000, MEM_WO},
      {0x0, 0x0, 0x1000, MEM_RW},
      // The gap above every region has no upper limit (0).
      {0x4000, 0x4000, 0, MEM_RW},
  };
  for (const lookup_case &c : cases) {
    mem_region *m = lookup_mem_region(c.addr);
    EXPECT_EQ(m->lo, c.lo) << std::hex << c.addr;
    EXPECT_EQ(m->hi, c.hi) << std::hex << c.addr;
    EXPECT_EQ(m->attrib.mode, c.mode) << std::hex << c.addr;
  }
  runf("disable mem %d", n(2));
  mem_region *m = lookup_mem_region(0x2800);
  EXPECT_EQ(m->lo, 0x2000u);
  EXPECT_EQ(m->hi, 0u);
  // An open-ended region answers everything from its start on.
  run("mem 0x10000 0");
  EXPECT_EQ(lookup_mem_region(0xfffffff0)->number, n(3));
}

// Records the pieces the target was asked for.
std::vector<std::string> pieces;

int recording_xfer(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write, mem_attrib *,
                   target_struct *)
{
  char buf[64];
  snprintf(buf, sizeof buf, "%s %x+%d", write ? "w" : "r", memaddr, len);
  pieces.push_back(buf);
  if (!write)
    memset(myaddr, 0x5a, len);
  return len;
}

class RegionTransferTest : public MemRegionTest {
 protected:
  void SetUp() override
  {
    MemRegionTest::SetUp();
    pieces.clear();
    t_ = target_struct{};
    t_.to_shortname = "recording";
    t_.to_stratum = process_stratum;
    t_.to_has_memory = 1;
    t_.to_xfer_memory = recording_xfer;
    t_.to_xfer_partial = default_partial_transfer;
    t_.to_magic = OPS_MAGIC;
    push_target(&t_);
  }
  target_struct t_;
};

TEST_F(RegionTransferTest, WholeTransfersAreCutAtRegionBounds)
{
  run("mem 0x1000 0x1010");
  run("mem 0x1010 0x1020 ro");
  run("mem 0x1030 0");

  struct transfer_case {
    CORE_ADDR addr;
    int len;
    int write;
    int result;
    std::vector<std::string> pieces;
  };
  const transfer_case cases[] = {
      // Reads cross every kind of boundary, the open-ended region included.
      {0xff8, 0x40, 0, 0, {"r ff8+8", "r 1000+16", "r 1010+16", "r 1020+16", "r 1030+8"}},
      {0x1030, 0x100, 0, 0, {"r 1030+256"}},
      {0xfffffff0, 16, 0, 0, {"r fffffff0+16"}},
      // A write stops at the read-only region after moving what lies before.
      {0x1008, 0x10, 1, EIO, {"w 1008+8"}},
      {0x1010, 4, 1, EIO, {}},
      {0x1020, 0x20, 1, 0, {"w 1020+16", "w 1030+16"}},
  };
  for (const transfer_case &c : cases) {
    pieces.clear();
    bytes buf(c.len, 0);
    int res = c.write ? target_write_memory(c.addr, buf.data(), c.len)
                      : target_read_memory(c.addr, buf.data(), c.len);
    EXPECT_EQ(res, c.result) << std::hex << c.addr;
    EXPECT_EQ(pieces, c.pieces) << std::hex << c.addr;
    if (!c.write && res == 0) {
      EXPECT_EQ(buf, bytes(c.len, 0x5a)) << std::hex << c.addr;
    }
  }

  // A partial transfer moves the first region's piece only.
  pieces.clear();
  unsigned char buf[32];
  int err = -1;
  EXPECT_EQ(target_read_memory_partial(0x100c, buf, 32, &err), 4);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(target_write_memory_partial(0x1018, buf, 4, &err), -1);
  EXPECT_EQ(err, EIO);
  EXPECT_EQ(pieces, (std::vector<std::string>{"r 100c+4"}));
}

// The last byte of the address space lies in the gap above every region;
// reading it once spun for ever because that gap ended one byte short.
TEST_F(RegionTransferTest, TheLastAddressBelongsToTheTopGap)
{
  for (const char *setup : {"", "mem 0x1000 0x2000"}) {
    if (*setup != '\0')
      run(setup);
    pieces.clear();
    unsigned char b[2] = {0, 0};
    EXPECT_EQ(target_read_memory(0xffffffff, b, 1), 0) << setup;
    EXPECT_EQ(pieces, (std::vector<std::string>{"r ffffffff+1"})) << setup;
    EXPECT_EQ(b[0], 0x5a) << setup;
  }
}

TEST_F(RegionTransferTest, CachedRegionsGoThroughTheDataCache)
{
  dcache_invalidate(target_dcache);
  run("mem 0x4000 0x5000 cache");
  run("mem 0x1000 0x2000 nocache");

  struct step {
    CORE_ADDR addr;
    int len;
    int write;
    std::vector<std::string> pieces; // what the target is asked for
  };
  const step steps[] = {
      // A read fills the whole line around it...
      {0x4004, 4, 0, {"r 4000+32"}},
      // ...and later reads of that line never reach the target.
      {0x4010, 16, 0, {}},
      // A read across two lines fills the second one.
      {0x401c, 8, 0, {"r 4020+32"}},
      // Writes reach the target at once.
      {0x4008, 4, 1, {"w 4008+4"}},
      {0x4008, 4, 0, {}},
      // A region without caching goes straight to the target every time.
      {0x1004, 4, 0, {"r 1004+4"}},
      {0x1004, 4, 0, {"r 1004+4"}},
  };
  for (const step &st : steps) {
    pieces.clear();
    bytes buf(st.len, 0x11);
    int res = st.write ? target_write_memory(st.addr, buf.data(), st.len)
                       : target_read_memory(st.addr, buf.data(), st.len);
    EXPECT_EQ(res, 0) << std::hex << st.addr;
    EXPECT_EQ(pieces, st.pieces) << std::hex << st.addr;
  }
  // The region commands drop what the cache holds.
  run("disable mem");
  run("enable mem");
  pieces.clear();
  unsigned char buf[4];
  EXPECT_EQ(target_read_memory(0x4004, buf, 4), 0);
  EXPECT_EQ(pieces, (std::vector<std::string>{"r 4000+32"}));
}

// A breakpoint instruction of two bytes, so that the saved bytes and the
// written ones are told apart by length too.
const unsigned char test_bp[] = {0xcd, 0x03};

const unsigned char *test_breakpoint_from_pc(CORE_ADDR *, int *lenptr)
{
  *lenptr = sizeof test_bp;
  return test_bp;
}

class MemoryBreakpointTest : public MemRegionTest {
 protected:
  void SetUp() override
  {
    MemRegionTest::SetUp();
    saved_ = *current_kivarch;
  }
  void TearDown() override
  {
    *current_kivarch = saved_;
    MemRegionTest::TearDown();
  }
  kivarch saved_;
};

TEST_F(MemoryBreakpointTest, InsertSavesTheBytesAndRemovePutsThemBack)
{
  current_kivarch->breakpoint_from_pc = test_breakpoint_from_pc;
  current_kivarch->memory_insert_breakpoint = default_memory_insert_breakpoint;
  current_kivarch->memory_remove_breakpoint = default_memory_remove_breakpoint;
  test_target_add_memory(0x1000, {0x55, 0x89, 0xe5, 0x90});
  push_target(&test_target_ops);

  unsigned char shadow[16] = {};
  ASSERT_EQ(memory_insert_breakpoint(0x1001, shadow), 0);
  EXPECT_EQ(bytes(shadow, shadow + 3), (bytes{0x89, 0xe5, 0x00}));
  unsigned char now[4];
  ASSERT_EQ(target_read_memory(0x1000, now, 4), 0);
  EXPECT_EQ(bytes(now, now + 4), (bytes{0x55, 0xcd, 0x03, 0x90}));

  ASSERT_EQ(memory_remove_breakpoint(0x1001, shadow), 0);
  ASSERT_EQ(target_read_memory(0x1000, now, 4), 0);
  EXPECT_EQ(bytes(now, now + 4), (bytes{0x55, 0x89, 0xe5, 0x90}));

  // Where the bytes cannot be read, nothing is written.
  test_target_add_memory(0x2000, {1, 2, 3, 4});
  test_target_fail_memory(0x2002, 0x2004);
  EXPECT_EQ(memory_insert_breakpoint(0x2001, shadow), EIO);
  test_target_reset();
  test_target_add_memory(0x2000, {1, 2, 3, 4});
  ASSERT_EQ(target_read_memory(0x2000, now, 4), 0);
  EXPECT_EQ(bytes(now, now + 4), (bytes{1, 2, 3, 4}));

  // In a read-only region the write is refused after the bytes were saved.
  push_target(&test_target_ops);
  run("mem 0x2000 0x2004 ro");
  EXPECT_EQ(memory_insert_breakpoint(0x2000, shadow), EIO);
  ASSERT_EQ(target_read_memory(0x2000, now, 4), 0);
  EXPECT_EQ(bytes(now, now + 4), (bytes{1, 2, 3, 4}));
}

TEST_F(MemoryBreakpointTest, NoBreakpointInstructionIsAnError)
{
  current_kivarch->breakpoint_from_pc = nullptr;
  current_kivarch->memory_insert_breakpoint = nullptr;
  current_kivarch->memory_remove_breakpoint = nullptr;
  unsigned char shadow[16];
  EXPECT_EQ(error_of([&] { memory_insert_breakpoint(0x1000, shadow); }),
            "Software breakpoints not implemented for this target.");
  EXPECT_EQ(error_of([&] { memory_remove_breakpoint(0x1000, shadow); }),
            "Software breakpoints not implemented for this target.");
}

} // namespace
