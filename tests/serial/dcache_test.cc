// The data cache over a counting target: which line reads and byte writes
// reach the target, first-in first-out replacement, write-through,
// invalidation, region boundaries, failures, and "info dcache".

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/targets/dcache.h"
#include "debugger/targets/inferior.h"
#include "debugger/targets/memattr.h"
#include "debugger/targets/target.h"
#include "tests/support/kiv-state.h"

namespace {

struct xfer_call {
  CORE_ADDR addr;
  int len;
  int write;
};

std::vector<xfer_call> calls;
unsigned char memory[0x40000];
CORE_ADDR fail_lo = 1, fail_hi = 0; // empty: nothing fails

int memory_xfer(CORE_ADDR addr, unsigned char *buf, int len, int write, mem_attrib *,
                target_struct *)
{
  calls.push_back({addr, len, write});
  if (addr + (CORE_ADDR)len > sizeof memory)
    return 0;
  if (addr < fail_hi && addr + (CORE_ADDR)len > fail_lo)
    return 0;
  if (write)
    memcpy(memory + addr, buf, (size_t)len);
  else
    memcpy(buf, memory + addr, (size_t)len);
  return len;
}

class DcacheTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    for (size_t i = 0; i < sizeof memory; i++)
      memory[i] = (unsigned char)(i * 7 + 3);
    calls.clear();
    fail_lo = 1;
    fail_hi = 0;
    t_ = target_struct{};
    t_.to_shortname = "counting";
    t_.to_stratum = process_stratum;
    t_.to_has_memory = 1;
    t_.to_xfer_memory = memory_xfer;
    t_.to_xfer_partial = default_partial_transfer;
    t_.to_resume = [](ptid_t, int, enum target_signal) {};
    t_.to_magic = OPS_MAGIC;
    push_target(&t_);
    // Everything cacheable.
    saved_chain_ = mem_region_chain;
    all_ = mem_region{nullptr, 0, 0, 1, 1, default_mem_attrib};
    all_.attrib.cache = 1;
    mem_region_chain = &all_;
    cache_ = dcache_init();
  }
  void TearDown() override
  {
    dcache_free(cache_);
    mem_region_chain = saved_chain_;
    unpush_target(&t_);
    KivStateTest::TearDown();
  }

  std::vector<unsigned char> read(CORE_ADDR addr, int len, int expect_result = -1)
  {
    std::vector<unsigned char> buf((size_t)len);
    int r = dcache_xfer_memory(cache_, addr, buf.data(), len, 0);
    EXPECT_EQ(r, expect_result < 0 ? len : expect_result) << std::hex << addr;
    return buf;
  }

  target_struct t_{};
  mem_region all_{};
  mem_region *saved_chain_ = nullptr;
  dcache_struct *cache_ = nullptr;
};

TEST_F(DcacheTest, ReadsWholeLinesOnce)
{
  std::vector<unsigned char> got = read(0x1000e, 4);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(got[(size_t)i], memory[0x1000e + i]);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].addr, 0x10000u);
  EXPECT_EQ(calls[0].len, 32);
  EXPECT_EQ(calls[0].write, 0);

  // Same line: no target access.
  read(0x10010, 8);
  EXPECT_EQ(calls.size(), 1u);
  // Next line: one more.
  read(0x10020, 1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].addr, 0x10020u);
  // A read across a line boundary takes each line once.
  calls.clear();
  read(0x1003c, 8);
  ASSERT_EQ(calls.size(), 1u); // 0x10020 is cached, 0x10040 is new
  EXPECT_EQ(calls[0].addr, 0x10040u);

  dcache_line *line = dcache_find_line(cache_, 0x10001);
  ASSERT_NE(line, nullptr);
  EXPECT_GT(line->refs, 0u);
}

TEST_F(DcacheTest, ReplacementIsFirstInFirstOut)
{
  for (int i = 0; i < DCACHE_LINES; i++)
    read(0x20000 + (CORE_ADDR)i * 32, 1);
  // The first line is the most used, which does not save it.
  for (int i = 0; i < 10; i++)
    read(0x20000, 1);
  calls.clear();
  read(0x30000, 1); // the 65th line
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(dcache_find_line(cache_, 0x20000), nullptr);
  EXPECT_NE(dcache_find_line(cache_, 0x20020), nullptr);
  calls.clear();
  read(0x20000, 1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DcacheTest, WritesGoThroughAtOnce)
{
  unsigned char data[2] = {0xaa, 0xbb};
  EXPECT_EQ(dcache_xfer_memory(cache_, 0x10005, data, 2, 1), 2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].addr, 0x10005u);
  EXPECT_EQ(calls[0].len, 2);
  EXPECT_EQ(calls[0].write, 1);
  EXPECT_EQ(memory[0x10005], 0xaa);
  EXPECT_EQ(memory[0x10006], 0xbb);

  // The written bytes are valid in the cache, the others unread.
  dcache_line *line = dcache_find_line(cache_, 0x10005);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->state[5], ENTRY_VALID);
  EXPECT_EQ(line->state[6], ENTRY_VALID);
  EXPECT_EQ(line->state[4], ENTRY_INVALID);
  EXPECT_EQ(line->anydirty, 0);
  calls.clear();
  std::vector<unsigned char> got = read(0x10005, 2);
  EXPECT_EQ(got[0], 0xaa);
  EXPECT_TRUE(calls.empty());
  got = read(0x10004, 1);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(got[0], memory[0x10004]);

  // A write across two lines sends one run per line, oldest line first.
  calls.clear();
  unsigned char four[4] = {1, 2, 3, 4};
  EXPECT_EQ(dcache_xfer_memory(cache_, 0x1101e, four, 4, 1), 4);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].addr, 0x1101eu);
  EXPECT_EQ(calls[0].len, 2);
  EXPECT_EQ(calls[1].addr, 0x11020u);
  EXPECT_EQ(calls[1].len, 2);
}

TEST_F(DcacheTest, InvalidateForgetsEverything)
{
  read(0x10000, 4);
  memory[0x10000] = 0x55; // changed behind the debugger's back
  EXPECT_NE(read(0x10000, 1)[0], 0x55);
  dcache_invalidate(cache_);
  calls.clear();
  EXPECT_EQ(read(0x10000, 1)[0], 0x55);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(dcache_find_line(cache_, 0x10020), nullptr);
}

TEST_F(DcacheTest, UncacheableUpperRegionIsReadDirectly)
{
  // [0x10010, ...) is not cacheable: a line at 0x10000 reads its lower
  // half only, and bytes of the upper half are never served stale.
  mem_region upper{nullptr, 0x10010, 0, 2, 1, default_mem_attrib};
  mem_region lower{&upper, 0, 0x10010, 1, 1, default_mem_attrib};
  lower.attrib.cache = 1;
  mem_region_chain = &lower;

  read(0x10000, 4);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].addr, 0x10000u);
  EXPECT_EQ(calls[0].len, 16);

  memory[0x10014] = 0x99;
  calls.clear();
  EXPECT_EQ(read(0x10014, 1)[0], 0x99);
  EXPECT_FALSE(calls.empty());
  memory[0x10014] = 0x98;
  EXPECT_EQ(read(0x10014, 1)[0], 0x98);
}

TEST_F(DcacheTest, FailuresAreReported)
{
  fail_lo = 0x10000;
  fail_hi = 0x10020;
  read(0x10004, 4, 0);

  // A write the target refuses is a failed transfer, and its bytes do
  // not linger to be written later.
  unsigned char data[2] = {1, 2};
  EXPECT_EQ(dcache_xfer_memory(cache_, 0x10008, data, 2, 1), 0);
  fail_hi = 0;
  calls.clear();
  EXPECT_EQ(dcache_write_all(cache_), 1);
  EXPECT_TRUE(calls.empty());
  std::vector<unsigned char> got = read(0x10008, 2);
  EXPECT_EQ(got[0], memory[0x10008]);
}

TEST_F(DcacheTest, InfoDcacheShowsLines)
{
  dcache_info_command(nullptr, 0);
  EXPECT_EQ(out(), "Dcache line width 32, depth 64\nCache state:\n");
  read(0x1000e, 1);
  read(0x10000, 1);
  clear();
  dcache_info_command(nullptr, 0);
  std::string text = out();
  EXPECT_NE(text.find("Line at 00010000, referenced 1 times\n"), std::string::npos) << text;
  char bytes[8];
  snprintf(bytes, sizeof bytes, "%02x%02x", memory[0x10000], memory[0x10001]);
  EXPECT_NE(text.find(std::string("\n") + bytes), std::string::npos) << text;
  EXPECT_NE(text.find(" 2 2 2 2"), std::string::npos) << text;

  dcache_struct *other = dcache_init();
  dcache_free(other);
  clear();
  dcache_info_command(nullptr, 0);
  EXPECT_EQ(out(), "Dcache line width 32, depth 64\n");
}

// Through the target's memory transfer: a cached region goes through the
// cache, others do not, and resuming the program empties it.
TEST_F(DcacheTest, TargetMemoryUsesTheCacheForCachedRegions)
{
  dcache_struct *saved = target_dcache;
  target_dcache = cache_;

  mem_region plain{nullptr, 0x20000, 0, 2, 1, default_mem_attrib};
  mem_region cached{&plain, 0x10000, 0x20000, 1, 1, default_mem_attrib};
  cached.attrib.cache = 1;
  mem_region_chain = &cached;

  struct {
    CORE_ADDR addr;
    size_t calls_after_two_reads;
  } cases[] = {{0x10004, 1}, {0x20004, 2}};
  for (const auto &c : cases) {
    calls.clear();
    unsigned char buf[4];
    EXPECT_EQ(target_read_memory(c.addr, buf, 4), 0);
    EXPECT_EQ(target_read_memory(c.addr, buf, 4), 0);
    EXPECT_EQ(calls.size(), c.calls_after_two_reads) << std::hex << c.addr;
    EXPECT_EQ(buf[0], memory[c.addr]);
  }

  calls.clear();
  memory[0x10004] = 0x42;
  target_resume(inferior_ptid, 0, TARGET_SIGNAL_0);
  unsigned char b;
  EXPECT_EQ(target_read_memory(0x10004, &b, 1), 0);
  EXPECT_EQ(b, 0x42);
  EXPECT_EQ(calls.size(), 1u);
  target_dcache = saved;
}

} // namespace
