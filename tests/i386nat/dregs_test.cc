// The debug-register mirror: sharing, splitting, the DR7 encoding, the
// values written into the program, and how a stop is classified.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/targets/native/i386-nat.h"
#include "tests/support/kiv-state.h"

namespace {

// What the mirror wrote into the "program".
struct fake_dregs {
  unsigned long control = 0;
  CORE_ADDR addr[4] = {0, 0, 0, 0};
  unsigned long status = 0;
  int control_writes = 0;
  int status_reads = 0;
  int debug_trap = 0; // the stopped thread's signal came from a debug register
};
fake_dregs fake;

class DregsTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    fake = fake_dregs();
    saved_ = i386_dr_low;
    i386_dr_low.set_control = [](unsigned long v) {
      fake.control = v;
      fake.control_writes++;
    };
    i386_dr_low.set_addr = [](int i, CORE_ADDR a) { fake.addr[i] = a; };
    i386_dr_low.reset_addr = [](int i) { fake.addr[i] = 0; };
    i386_dr_low.get_status = []() {
      fake.status_reads++;
      return fake.status;
    };
    i386_dr_low.debug_trap = []() { return fake.debug_trap; };
    i386_cleanup_dregs();
  }
  void TearDown() override
  {
    i386_dr_low = saved_;
    i386_cleanup_dregs();
    maint_show_dr = 0;
    KivStateTest::TearDown();
  }
  static int used()
  {
    int n = 0;
    for (int i = 0; i < 4; i++)
      n += (dr_control_mirror >> (2 * i)) & 1;
    return n;
  }
  // The 4-bit kind/length field of register I.
  static unsigned field(int i) { return (dr_control_mirror >> (16 + 4 * i)) & 0xf; }
  i386_dr_low_ops saved_;
};

TEST_F(DregsTest, PiecesOfARange)
{
  // address, length -> the (address, field) of every register used.
  struct piece {
    CORE_ADDR addr;
    unsigned code;
  };
  struct row {
    CORE_ADDR addr;
    int len;
    std::vector<piece> pieces;
  };
  const row rows[] = {
      {0x1000, 4, {{0x1000, 0xd}}},
      {0x1001, 1, {{0x1001, 0x1}}},
      {0x1002, 2, {{0x1002, 0x5}}},
      {0x1002, 4, {{0x1002, 0x5}, {0x1004, 0x5}}},
      {0x1001, 7, {{0x1001, 0x1}, {0x1002, 0x5}, {0x1004, 0xd}}},
      {0x1003, 3, {{0x1003, 0x1}, {0x1004, 0x5}}},
      {0x1000, 8, {{0x1000, 0xd}, {0x1004, 0xd}}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::to_string(r.addr) + "/" + std::to_string(r.len));
    i386_cleanup_dregs();
    ASSERT_EQ(i386_insert_watchpoint(r.addr, r.len, hw_write), 0);
    ASSERT_EQ(used(), (int)r.pieces.size());
    for (size_t i = 0; i < r.pieces.size(); i++) {
      EXPECT_EQ(dr_mirror[i], r.pieces[i].addr);
      EXPECT_EQ(fake.addr[i], r.pieces[i].addr);
      EXPECT_EQ(field(i), r.pieces[i].code);
      EXPECT_EQ(dr_ref_count[i], 1);
    }
    EXPECT_EQ(fake.control, dr_control_mirror);
    EXPECT_EQ(i386_remove_watchpoint(r.addr, r.len, hw_write), 0);
    EXPECT_EQ(used(), 0);
    EXPECT_EQ(fake.control & 0xff, 0u);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(fake.addr[i], 0u);
  }
}

TEST_F(DregsTest, RegionFitsInFourPieces)
{
  struct row {
    CORE_ADDR addr;
    int len;
    int ok;
  };
  const row rows[] = {{0x1001, 7, 1},  {0x1001, 13, 0}, {0x1000, 16, 1}, {0x1000, 17, 0},
                      {0x1002, 12, 1}, {0x1003, 1, 1},  {0x1000, 0, 0}};
  for (const row &r : rows)
    EXPECT_EQ(i386_region_ok_for_watchpoint(r.addr, r.len), r.ok) << r.addr << "/" << r.len;
}

TEST_F(DregsTest, SameWordIsSharedByReferenceCount)
{
  ASSERT_EQ(i386_insert_watchpoint(0x2000, 4, hw_write), 0);
  ASSERT_EQ(i386_insert_watchpoint(0x2000, 4, hw_write), 0);
  EXPECT_EQ(used(), 1);
  EXPECT_EQ(dr_ref_count[0], 2);
  // A different kind at the same address needs its own register.
  ASSERT_EQ(i386_insert_watchpoint(0x2000, 4, hw_read), 0);
  EXPECT_EQ(used(), 2);
  EXPECT_EQ(field(1), 0xfu); // a read watch uses the read/write code

  EXPECT_EQ(i386_remove_watchpoint(0x2000, 4, hw_write), 0);
  EXPECT_EQ(dr_ref_count[0], 1);
  EXPECT_EQ(fake.control & 1, 1u) << "still enabled in the program";
  EXPECT_EQ(fake.addr[0], 0x2000u);
  EXPECT_EQ(i386_remove_watchpoint(0x2000, 4, hw_write), 0);
  EXPECT_EQ(fake.control & 3, 0u);
  EXPECT_EQ(i386_remove_watchpoint(0x2000, 4, hw_write), -1) << "nothing left to remove";
}

TEST_F(DregsTest, ControlBitsOfAnInsertion)
{
  ASSERT_EQ(i386_insert_watchpoint(0x3000, 2, hw_access), 0);
  EXPECT_EQ(dr_control_mirror, 0x100ul | 1ul | (0x7ul << 16));
  ASSERT_EQ(i386_insert_hw_breakpoint(0x8048000, nullptr), 0);
  EXPECT_EQ(dr_control_mirror, 0x100ul | 1ul | 4ul | (0x7ul << 16));
  EXPECT_EQ(field(1), 0u);
}

TEST_F(DregsTest, FullRegistersRefuse)
{
  for (CORE_ADDR a = 0x4000; a < 0x4010; a += 4)
    ASSERT_EQ(i386_insert_watchpoint(a, 4, hw_write), 0);
  EXPECT_EQ(i386_insert_hw_breakpoint(0x8048000, nullptr), 16);
  EXPECT_EQ(i386_insert_watchpoint(0x5000, 1, hw_write), -1);
  // Freeing one makes room again.
  EXPECT_EQ(i386_remove_watchpoint(0x4008, 4, hw_write), 0);
  EXPECT_EQ(i386_insert_hw_breakpoint(0x8048000, nullptr), 0);
  EXPECT_EQ(dr_mirror[2], 0x8048000u);
  EXPECT_EQ(i386_remove_hw_breakpoint(0x8048000, nullptr), 0);
  EXPECT_EQ(i386_remove_hw_breakpoint(0x8048000, nullptr), -1);
}

TEST_F(DregsTest, PartialInsertFailureReported)
{
  // Three registers taken; a 7-byte range needs three more.
  for (CORE_ADDR a = 0x4000; a < 0x400c; a += 4)
    ASSERT_EQ(i386_insert_watchpoint(a, 4, hw_write), 0);
  EXPECT_EQ(i386_insert_watchpoint(0x6001, 7, hw_write), -1);
}

TEST_F(DregsTest, StopClassification)
{
  ASSERT_EQ(i386_insert_hw_breakpoint(0x8048000, nullptr), 0); // DR0
  ASSERT_EQ(i386_insert_watchpoint(0x7000, 4, hw_write), 0);   // DR1
  struct row {
    unsigned long dr6;
    int by_watch;
    CORE_ADDR addr;
    int by_hwbp;
  };
  const row rows[] = {
      {0x0, 0, 0, 0},      {0x1, 0, 0, 1}, // the execution breakpoint is no data watchpoint
      {0x2, 1, 0x7000, 1}, {0x3, 1, 0x7000, 1}, {0x4, 0, 0, 1}, // a vacant register's bit
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.dr6);
    fake.status = r.dr6;
    CORE_ADDR addr = 0xdead;
    EXPECT_EQ(i386_stopped_data_address(&addr), r.by_watch);
    EXPECT_EQ(addr, r.by_watch ? r.addr : 0xdeadu);
    EXPECT_EQ(i386_stopped_by_watchpoint(), r.by_watch);
    EXPECT_EQ(i386_stopped_by_hwbp(), r.by_hwbp);
  }
}

// Every step asks whether a watchpoint stopped the program: without a data
// watchpoint in any slot the answer is no and the status is not read,
// unless the mirror is shown; then the shown status is the stop's.
TEST_F(DregsTest, StatusReadOnlyWhenAWatchpointCouldHaveStopped)
{
  ASSERT_EQ(i386_insert_hw_breakpoint(0x8048000, nullptr), 0);
  fake.status = 0x1;
  EXPECT_EQ(i386_stopped_by_watchpoint(), 0);
  EXPECT_EQ(fake.status_reads, 0);
  EXPECT_EQ(i386_stopped_by_hwbp(), 1);
  EXPECT_EQ(fake.status_reads, 1);

  fake.status = 0x4001; // a single step's bit besides DR0's
  EXPECT_EQ(i386_stopped_by_watchpoint(), 0);
  maint_show_dr = 1;
  ASSERT_EQ(i386_insert_watchpoint(0x1004, 4, hw_write), 0);
  EXPECT_NE(out().find("STATUS (DR6): 00004001"), std::string::npos);
  EXPECT_EQ(fake.status_reads, 2);

  // With a watchpoint in, each stop reads the status again.
  maint_show_dr = 0;
  fake.status = 0x2;
  CORE_ADDR addr = 0;
  EXPECT_EQ(i386_stopped_data_address(&addr), 1);
  EXPECT_EQ(addr, 0x1004u);
  EXPECT_EQ(fake.status_reads, 3);
}

// A thread may still hold the trap of a data watchpoint removed while the
// trap waited to be reported: that is still a stop by a watchpoint, which
// no watchpoint explains now.  A hardware breakpoint's hit, a trap that is
// not a debug register's, and a program that never had a data watchpoint
// are not.
TEST_F(DregsTest, TheTrapOfARemovedWatchpointIsStillAWatchpointStop)
{
  fake.status = 0x1;
  fake.debug_trap = 1;
  EXPECT_EQ(i386_stopped_by_watchpoint(), 0);
  EXPECT_EQ(fake.status_reads, 0);

  ASSERT_EQ(i386_insert_watchpoint(0x7000, 4, hw_write), 0); // DR0
  ASSERT_EQ(i386_remove_watchpoint(0x7000, 4, hw_write), 0);
  EXPECT_EQ(i386_stopped_by_watchpoint(), 1);
  fake.debug_trap = 0;
  EXPECT_EQ(i386_stopped_by_watchpoint(), 0);

  fake.debug_trap = 1;
  ASSERT_EQ(i386_insert_hw_breakpoint(0x8048000, nullptr), 0); // DR0 again
  EXPECT_EQ(i386_stopped_by_watchpoint(), 0);
  // The hardware breakpoint is in DR0; the hit was of DR1, vacant now.
  fake.status = 0x2;
  EXPECT_EQ(i386_stopped_by_watchpoint(), 1);
}

TEST_F(DregsTest, BadLengthOrKindIsInternalError)
{
  EXPECT_NE(unwind_reason([] { i386_insert_watchpoint(0x1000, 4, 7); }), 0);
}

TEST_F(DregsTest, ShowOutput)
{
  maint_show_dr = 1;
  ASSERT_EQ(i386_insert_watchpoint(0x1004, 4, hw_write), 0);
  EXPECT_EQ(out(), "insert_watchpoint (addr=1004, len=4, type=data-write):\n"
                   "\tCONTROL (DR7): 000d0101          STATUS (DR6): 00000000\n"
                   "\tDR0: addr=0x1004, ref.count=1  DR1: addr=0x0, ref.count=0\n"
                   "\tDR2: addr=0x0, ref.count=0  DR3: addr=0x0, ref.count=0\n");
}

} // namespace
