// The register cache over the test target: registers fetched once per
// stop and again after invalidation, writes that reach the target once,
// stores and fetches that fail, partial access, snapshots and the dump.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/inferior.h"
#include "debugger/base/ui/ui-file.h"
#include "tests/frame/frame_fixture.h"
#include "tests/support/test-target.h"

namespace {

using RegcacheTest = FrameTest;

// Reads one raw register and narrows it to 32 bits. The call's result is ignored: a fetch that
// fails surfaces as an error, which is why the failure cases can use this helper as their trigger.
uint32_t raw_u32(regcache *cache, int regnum)
{
  ULONGEST v;
  regcache_raw_read_unsigned(cache, regnum, &v);
  return static_cast<uint32_t>(v);
}

TEST_F(RegcacheTest, LayoutPutsPseudoRegistersAfterTheRawOnes)
{
  // The four raw registers take 4 bytes each at 0, 4, 8 and 12. The pseudo register pair follows
  // at 16 with 8 bytes, so the buffer ends at 16 + 8 = 24, the size checked below.
  struct {
    int regnum;
    int offset;
    int size;
  } cases[] = {{PC_REGNUM, 0, 4}, {SP_REGNUM, 4, 4}, {RO_REGNUM, 12, 4}, {PAIR_REGNUM, 16, 8}};
  for (const auto &c : cases) {
    EXPECT_EQ(register_offset_hack(arch_, c.regnum), c.offset) << c.regnum;
    EXPECT_EQ(register_size(arch_, c.regnum), c.size) << c.regnum;
  }
  regcache_descr *descr = regcache_descr_of(arch_);
  EXPECT_EQ(descr->raw_buffer_size, 24);
  EXPECT_EQ(descr->nr_raw_registers, 4);
  EXPECT_EQ(descr->nr_cooked_registers, 5);
  // With five cooked registers the valid numbers are 0 to 4, so 5 is the first one past the end
  // and -1 the first one below.
  EXPECT_NE(problem_of([&] { register_size(arch_, 5); }).find("Assertion"), std::string::npos);
  EXPECT_NE(problem_of([&] { register_size(arch_, -1); }).find("Assertion"), std::string::npos);
}

TEST_F(RegcacheTest, ARegisterIsFetchedOncePerStop)
{
  test_target_set_register(SP_REGNUM, 0x1234);
  EXPECT_EQ(raw_u32(current_regcache, SP_REGNUM), 0x1234u);
  EXPECT_EQ(raw_u32(current_regcache, SP_REGNUM), 0x1234u);
  EXPECT_EQ(test_target_fetch_requests(), (std::vector<int>{SP_REGNUM}));

  // The target's value changed while the program ran: after the
  // invalidation the new value is fetched, once.
  test_target_set_register(SP_REGNUM, 0x5678);
  // Changing the target does not notify the cache, so the old value stays until registers_changed
  // is called.
  EXPECT_EQ(raw_u32(current_regcache, SP_REGNUM), 0x1234u) << "still the cached value";
  registers_changed();
  // Invalidation only clears the flag to 0; the fetch waits for the next read.
  EXPECT_EQ(register_cached(SP_REGNUM), 0);
  EXPECT_EQ(raw_u32(current_regcache, SP_REGNUM), 0x5678u);
  EXPECT_EQ(raw_u32(current_regcache, SP_REGNUM), 0x5678u);
  EXPECT_EQ(test_target_fetch_requests(), (std::vector<int>{SP_REGNUM, SP_REGNUM}));
}

TEST_F(RegcacheTest, SwitchingThreadsInvalidatesAtTheNextAccess)
{
  test_target_set_register(PC_REGNUM, 0x100);
  EXPECT_EQ(raw_u32(current_regcache, PC_REGNUM), 0x100u);
  test_target_set_register(PC_REGNUM, 0x200);
  // Only inferior_ptid changes here and registers_changed is not called. The next read has to
  // notice that the cached thread differs, drop the old 0x100 and record the new thread in
  // cached_registers_ptid.
  inferior_ptid = ptid_build(42, 43, 0);
  EXPECT_EQ(raw_u32(current_regcache, PC_REGNUM), 0x200u);
  EXPECT_TRUE(ptid_equal(cached_registers_ptid, inferior_ptid));
  EXPECT_EQ(test_target_fetch_requests().size(), 2u);
}

TEST_F(RegcacheTest, AWriteReachesTheTargetOnce)
{
  regcache_raw_write_unsigned(current_regcache, FP_REGNUM, 0xabcd);
  // The cache already holds 0xabcd as valid, so this second write is dropped. The later 0xabce
  // differs and gives the second store request.
  regcache_raw_write_unsigned(current_regcache, FP_REGNUM, 0xabcd);
  EXPECT_EQ(test_target_store_requests(), (std::vector<int>{FP_REGNUM}));
  EXPECT_EQ(test_target_register(FP_REGNUM), 0xabcdu);
  EXPECT_TRUE(test_target_fetch_requests().empty()) << "a write needs no fetch";
  regcache_raw_write_unsigned(current_regcache, FP_REGNUM, 0xabce);
  EXPECT_EQ(test_target_store_requests(), (std::vector<int>{FP_REGNUM, FP_REGNUM}));
  EXPECT_EQ(test_target_register(FP_REGNUM), 0xabceu);
}

TEST_F(RegcacheTest, FailuresAreReportedAndLeaveTheCacheAsTheTargetHasIt)
{
  // The target holds 7 while the refused write tries 9, so the reads at the end can tell the
  // target's value from the rejected one.
  test_target_set_register(FP_REGNUM, 7);
  test_target_refuse_store(FP_REGNUM);
  test_target_withhold_register(SP_REGNUM);
  struct {
    const char *what;
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {"a fetch that supplies nothing", [] { raw_u32(current_regcache, SP_REGNUM); },
       "The target supplied no value for register sp."},
      {"a register the architecture cannot store",
       [] { regcache_raw_write_unsigned(current_regcache, RO_REGNUM, 1); },
       "Cannot store register ro."},
      {"a store the target refuses",
       [] { regcache_raw_write_unsigned(current_regcache, FP_REGNUM, 9); },
       "The test target refuses to store register 2."},
      {"a pseudo register composed from a withheld register",
       [] {
         // pair is built from sp and fp, so the error names sp, the raw register that could not be
         // read, and not pair.
         unsigned char buf[8];
         regcache_cooked_read(current_regcache, PAIR_REGNUM, buf);
       },
       "The target supplied no value for register sp."},
  };
  // Each is reported once: the message, and the same line on the error
  // stream.
  for (const auto &c : cases)
    EXPECT_EQ(problem_of(c.call), std::string(c.message) + c.message + "\n") << c.what;
  // The refused value is not taken for the register's.
  EXPECT_EQ(raw_u32(current_regcache, FP_REGNUM), 7u);
  EXPECT_EQ(test_target_register(FP_REGNUM), 7u);
  EXPECT_EQ(register_cached(SP_REGNUM), 0) << "nothing supplied, nothing cached";
}

TEST_F(RegcacheTest, AnUnavailableRegisterIsNotFetchedAgain)
{
  unsigned char buf[4];
  // This read must come before the flag is set: the first access for a new thread invalidates the
  // cache and would wipe the -1.
  regcache_raw_read(current_regcache, PC_REGNUM, buf); // the cache now holds this thread's
  // A flag of -1 means known to be unavailable, as opposed to 0 for not fetched yet. The read of
  // fp therefore adds no request, and pc stays the only one.
  set_register_cached(FP_REGNUM, -1);
  regcache_raw_read(current_regcache, FP_REGNUM, buf);
  EXPECT_EQ(test_target_fetch_requests(), (std::vector<int>{PC_REGNUM}));
  EXPECT_EQ(register_cached(FP_REGNUM), -1);
}

TEST_F(RegcacheTest, PartialAccessTouchesOnlyItsBytes)
{
  // The bytes lie in little-endian order as 11 22 33 44, so two bytes from offset 2 are 33 and 44.
  test_target_set_register(FP_REGNUM, 0x44332211);
  unsigned char two[2];
  regcache_raw_read_part(current_regcache, FP_REGNUM, 2, 2, two);
  EXPECT_EQ(two[0], 0x33);
  EXPECT_EQ(two[1], 0x44);
  const unsigned char patch[2] = {0xaa, 0xbb};
  // Bytes 0 and 1 are replaced and the rest kept: 11 22 33 44 becomes aa bb 33 44, which reads as
  // 0x4433bbaa.
  regcache_raw_write_part(current_regcache, FP_REGNUM, 0, 2, patch);
  EXPECT_EQ(test_target_register(FP_REGNUM), 0x4433bbaau);
  // A pseudo register's part: the high half of "pair" is fp.
  unsigned char high[4];
  regcache_cooked_read_part(current_regcache, PAIR_REGNUM, 4, 4, high);
  EXPECT_EQ(extract_unsigned_integer(high, 4), 0x4433bbaau);
  size_t stores = test_target_store_requests().size();
  regcache_raw_write_part(current_regcache, FP_REGNUM, 0, 0, patch);
  EXPECT_EQ(test_target_store_requests().size(), stores) << "an empty part does nothing";
  // Offset 3 plus length 2 reaches 5, past the end of a 4-byte register.
  EXPECT_NE(problem_of([&] {
              regcache_raw_read_part(current_regcache, FP_REGNUM, 3, 2, two);
            }).find("Assertion"),
            std::string::npos);
}

TEST_F(RegcacheTest, SnapshotsSaveAndRestoreTheRawRegisters)
{
  // Each register gets its own value, 0x10 to 0x13, so a mix-up between registers would show.
  for (int r = 0; r < 4; r++)
    test_target_set_register(r, 0x10 + r);
  regcache *snap = regcache_dup(current_regcache);
  EXPECT_EQ(snap->readonly_p, 1);
  for (int r = 0; r < 4; r++) {
    EXPECT_EQ(raw_u32(snap, r), 0x10u + r);
    EXPECT_EQ(regcache_valid_p(snap, r), 1);
  }
  EXPECT_EQ(snap->valid_flags[PAIR_REGNUM], 0) << "pseudo registers are not saved";
  // A pseudo register of the snapshot is composed from its raw ones.
  ULONGEST pair;
  // sp (0x11) is the low half and fp (0x12) the high half, giving 0x12 << 32 | 0x11.
  regcache_cooked_read_unsigned(snap, PAIR_REGNUM, &pair);
  EXPECT_EQ(pair, 0x0000001200000011ull);

  // The program changed every register; restoring writes the saved ones
  // back (ro cannot be stored, so it is left out of the restore here).
  for (int r = 0; r < 3; r++)
    regcache_raw_write_unsigned(current_regcache, r, 0x99);
  // The restore passes over registers whose flag is 0, so clearing it keeps ro from being written.
  snap->valid_flags[RO_REGNUM] = 0;
  regcache_cpy(current_regcache, snap);
  for (int r = 0; r < 3; r++)
    EXPECT_EQ(test_target_register(r), 0x10u + r) << r;

  // A copy between two snapshots moves the bytes and flags as they are.
  regcache *copy = regcache_dup_no_passthrough(snap);
  // All 24 bytes are compared, including those of ro, whose flag is now 0: bytes and flags are
  // copied independently.
  EXPECT_EQ(memcmp(copy->register_bytes, snap->register_bytes, 24), 0);
  EXPECT_EQ(copy->valid_flags[RO_REGNUM], 0);
  regcache_xfree(copy);
  regcache_xfree(snap);

  // Both kinds of copy refuse the same cache as source and destination.
  EXPECT_NE(problem_of([&] { regcache_cpy(current_regcache, current_regcache); }).find("Assertion"),
            std::string::npos);
  EXPECT_NE(problem_of([&] {
              regcache_cpy_no_passthrough(current_regcache, current_regcache);
            }).find("Assertion"),
            std::string::npos);
}

TEST_F(RegcacheTest, SnapshotKeepsASavedPseudoRegister)
{
  regcache *snap = regcache_xmalloc(arch_);
  const unsigned char saved[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Offset 16 is pair's place in the buffer. The bytes and the flag are set by hand while sp and
  // fp stay unset, so the value read below can only come from the saved bytes.
  memcpy(snap->register_bytes + 16, saved, 8);
  snap->valid_flags[PAIR_REGNUM] = 1;
  unsigned char buf[8];
  regcache_cooked_read(snap, PAIR_REGNUM, buf);
  EXPECT_EQ(memcmp(buf, saved, 8), 0);
  EXPECT_NE(problem_of([&] { regcache_raw_write(snap, PC_REGNUM, buf); }).find("Assertion"),
            std::string::npos)
      << "a snapshot is read-only";
  regcache_xfree(snap);
}

TEST_F(RegcacheTest, PcAndSpShortcuts)
{
  test_target_set_register(PC_REGNUM, 0x8048000);
  test_target_set_register(SP_REGNUM, 0xbffff000);
  EXPECT_EQ(read_pc(), 0x8048000u);
  EXPECT_EQ(read_sp(), 0xbffff000u);
  // The write goes through to the target and also updates what later reads return.
  write_pc(0x8048010);
  EXPECT_EQ(test_target_register(PC_REGNUM), 0x8048010u);
  EXPECT_EQ(read_register(PC_REGNUM), 0x8048010u);
}

TEST_F(RegcacheTest, DumpShowsInvalidRawAndCookedRows)
{
  ui_file *f = mem_fileopen();
  // Nothing has been read yet, so raw registers show as invalid, and pair shows as cooked because
  // it has no raw value.
  regcache_dump(current_regcache, f, regcache_dump_raw);
  std::string before = contents(f);
  ui_file_delete(f);
  // The columns are name, number, number relative to its group, offset, size, type and value. The
  // relative number starts again at 0 for pair, the first pseudo register.
  EXPECT_NE(before.find(" pc            0    0      0       4 int32_t         <invalid>\n"),
            std::string::npos)
      << before;
  EXPECT_NE(before.find(" pair          4    0     16       8 int64_t         <cooked>\n"),
            std::string::npos)
      << before;
  EXPECT_EQ(before.find("*1"), std::string::npos) << "a consistent layout has no footnote";
  EXPECT_TRUE(test_target_fetch_requests().empty()) << "the raw dump fetches nothing";

  // The raw dump cached nothing, so these values are seen without an invalidation. The cooked dump
  // does fetch.
  test_target_set_register(SP_REGNUM, 0x11223344);
  test_target_set_register(FP_REGNUM, 0x55667788);
  f = mem_fileopen();
  regcache_dump(current_regcache, f, regcache_dump_cooked);
  std::string cooked = contents(f);
  ui_file_delete(f);
  EXPECT_NE(cooked.find(" Name         Nr  Rel Offset    Size  Type            Cooked value\n"),
            std::string::npos)
      << cooked;
  EXPECT_NE(cooked.find(" sp            1    1      4       4 int32_t         0x11223344\n"),
            std::string::npos)
      << cooked;
  // fp supplies the high half, 0x55667788, and sp the low half, 0x11223344.
  EXPECT_NE(
      cooked.find(" pair          4    0     16       8 int64_t         0x5566778811223344\n"),
      std::string::npos)
      << cooked;
}

} // namespace

namespace {

// Gives 0, 4, 6 and 12 for the raw registers, where the computed layout has 0, 4, 8 and 12.
int shifted_legacy_byte(int regnum)
{
  // fp's legacy place overlaps sp's: the layouts disagree from there on.
  return regnum == FP_REGNUM ? 6 : regnum * 4;
}

TEST_F(RegcacheTest, DumpMarksInconsistentOffsets)
{
  set_kivarch_deprecated_register_byte(arch_, shifted_legacy_byte);
  ui_file *f = mem_fileopen();
  // This dump kind prints the layout columns alone, so the rows expected below end after the type.
  regcache_dump(current_regcache, f, regcache_dump_none);
  std::string text = contents(f);
  ui_file_delete(f);
  // The hook is removed once the text is captured, before the checks run.
  set_kivarch_deprecated_register_byte(arch_, nullptr);
  EXPECT_NE(text.find(" sp            1    1      4       4 int32_t         \n"), std::string::npos)
      << text;
  // The computed offset 8 is printed, not the legacy 6, with *1 pointing to the footnote. sp has
  // no mark since both layouts give 4.
  EXPECT_NE(text.find(" fp            2    2      8*1     4 int32_t         \n"), std::string::npos)
      << text;
  const std::string footnote = "\n*1: Inconsistent register offsets.\n";
  // The last occurrence must start exactly one footnote length before the end, so nothing may
  // follow it.
  EXPECT_EQ(text.rfind(footnote), text.size() - footnote.size()) << text;
}

} // namespace
