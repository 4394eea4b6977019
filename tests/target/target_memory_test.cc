// Memory, registers and stop events through current_target with the test
// target pushed: over a compiled i386 program, over a core file, with
// injected failures; and the transfer loops themselves with small vectors
// that answer in pieces.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/targets/memattr.h"
#include "kox/kox.h"
#include "debugger/command/top.h"
#include "tests/kox/core_builder.h"
#include "tests/target/target_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

const std::string prog = std::string(TARGET_FIXTURE_DIR) + "/target_prog";

// The address of the symbol NAME in the object file PATH.
CORE_ADDR symbol_address(const std::string &path, const char *name)
{
  kox *abfd = kox_openr(path.c_str(), nullptr);
  EXPECT_NE(abfd, nullptr);
  if (abfd == nullptr || !kox_check_format(abfd, kox_object))
    return 0;
  long n = kox_get_symtab_upper_bound(abfd);
  std::vector<kox_symbol *> syms(static_cast<size_t>(n) / sizeof(kox_symbol *) + 1);
  long count = kox_canonicalize_symtab(abfd, syms.data());
  CORE_ADDR addr = 0;
  for (long i = 0; i < count; i++)
    if (strcmp(syms[i]->name, name) == 0)
      addr = syms[i]->section->vma + syms[i]->value;
  kox_close(abfd);
  EXPECT_NE(addr, 0u) << name;
  return addr;
}

uint32_t le32(const unsigned char *p)
{
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}

class TargetMemoryTest : public TargetTest {
 protected:
  void TearDown() override
  {
    mem_region_chain = nullptr;
    TargetTest::TearDown();
  }
};

TEST_F(TargetMemoryTest, ReadsAndWritesTheProgramThroughTheStack)
{
  ASSERT_EQ(test_target_load_file(prog.c_str()), "");
  push_target(&test_target_ops);
  CORE_ADDR data = symbol_address(prog, "kox_global_data");
  CORE_ADDR rodata = symbol_address(prog, "kox_rodata");
  CORE_ADDR bss = symbol_address(prog, "kox_global_bss");

  unsigned char buf[16];
  ASSERT_EQ(target_read_memory(data, buf, 4), 0);
  EXPECT_EQ(le32(buf), 42u);
  ASSERT_EQ(target_read_memory(rodata, buf, 15), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "read-only text");
  memset(buf, 0xee, 4);
  ASSERT_EQ(target_read_memory(bss, buf, 4), 0);
  EXPECT_EQ(le32(buf), 0u);

  // A write lands in the overlay and is read back; the bytes around it
  // keep the file's contents.
  const unsigned char seven[] = {7, 0, 0, 0};
  ASSERT_EQ(target_write_memory(data, seven, 4), 0);
  ASSERT_EQ(target_read_memory(data, buf, 4), 0);
  EXPECT_EQ(le32(buf), 7u);
  ASSERT_EQ(target_read_memory(rodata, buf, 4), 0);
  EXPECT_EQ(memcmp(buf, "read", 4), 0);

  // Memory no section covers cannot be read or written.
  EXPECT_EQ(target_read_memory(0x10, buf, 4), EIO);
  EXPECT_EQ(target_write_memory(0x10, seven, 4), EIO);
}

TEST_F(TargetMemoryTest, ReadsTheMemoryOfACoreFile)
{
  bytes text(64);
  for (size_t i = 0; i < text.size(); i++)
    text[i] = static_cast<unsigned char>(i * 3);
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 101, 0x1000)}});
  c.loads = {{0x8048000, text}, {0x804a000, bytes(32, 0x5a)}};
  bytes image = c.build();
  std::string path = testing::TempDir() + "target_test.core";
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fwrite(image.data(), 1, image.size(), f), image.size());
  fclose(f);

  ASSERT_EQ(test_target_load_file(path.c_str()), "");
  remove(path.c_str());
  test_target_ops.to_stratum = core_stratum;
  test_target_ops.to_has_execution = 0;
  push_target(&test_target_ops);

  bytes buf(64);
  ASSERT_EQ(target_read_memory(0x8048000, buf.data(), 64), 0);
  EXPECT_EQ(buf, text);
  ASSERT_EQ(target_read_memory(0x804a010, buf.data(), 16), 0);
  EXPECT_EQ(bytes(buf.begin(), buf.begin() + 16), bytes(16, 0x5a));
  // The gap between the two segments is not memory.
  EXPECT_EQ(target_read_memory(0x8048040, buf.data(), 1), EIO);
}

TEST_F(TargetMemoryTest, FileThatIsNoObjectIsRefusedWithAReason)
{
  std::string path = testing::TempDir() + "target_test.txt";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("not an object file\n", f);
  fclose(f);
  std::string err = test_target_load_file(path.c_str());
  remove(path.c_str());
  EXPECT_NE(err.find("target_test.txt: "), std::string::npos) << err;
  EXPECT_NE(test_target_load_file("/nonexistent/file"), "");
}

// A whole read that fails midway returns the errno of the failing piece
// and leaves zeros from the failing point on.
TEST_F(TargetMemoryTest, FailedReadLeavesZerosFromTheFailingPoint)
{
  test_target_add_memory(0x1000, bytes(64, 0xab));
  test_target_fail_memory(0x1010, 0x1020);
  push_target(&test_target_ops);

  bytes buf(32, 0xcc);
  EXPECT_EQ(target_read_memory(0x1008, buf.data(), 32), EIO);
  EXPECT_EQ(bytes(buf.begin(), buf.begin() + 8), bytes(8, 0xab));
  EXPECT_EQ(bytes(buf.begin() + 8, buf.end()), bytes(24, 0));

  // Writes fail the same way and change nothing beyond the failing point.
  const bytes ones(32, 1);
  EXPECT_EQ(target_write_memory(0x1008, ones.data(), 32), EIO);
  ASSERT_EQ(target_read_memory(0x1020, buf.data(), 8), 0);
  EXPECT_EQ(bytes(buf.begin(), buf.begin() + 8), bytes(8, 0xab));

  // The partial forms report the error of the piece they could not move.
  int err = -1;
  EXPECT_EQ(target_read_memory_partial(0x1008, buf.data(), 32, &err), 8);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(target_read_memory_partial(0x1010, buf.data(), 4, &err), -1);
  EXPECT_EQ(err, EIO);
  err = -1;
  EXPECT_EQ(target_write_memory_partial(0x1000, ones.data(), 4, &err), 4);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(target_read_memory_partial(0x1000, buf.data(), 0, &err), 0);
  EXPECT_EQ(err, 0);
}

// Region attributes: read-only regions refuse writes, write-only regions
// refuse reads, before any target is asked.
int xfer_calls;

int counting_xfer(CORE_ADDR, unsigned char *, int len, int, mem_attrib *, target_struct *)
{
  xfer_calls++;
  return len;
}

TEST_F(TargetMemoryTest, RegionModesRefuseWithoutAskingTheTarget)
{
  target_struct t{};
  t.to_shortname = "counting";
  t.to_stratum = process_stratum;
  t.to_has_memory = 1;
  t.to_xfer_memory = counting_xfer;
  t.to_xfer_partial = default_partial_transfer;
  t.to_magic = OPS_MAGIC;
  push_target(&t);

  mem_region ro{nullptr, 0x2000, 0x3000, 1, 1, default_mem_attrib};
  ro.attrib.mode = MEM_RO;
  mem_region wo{&ro, 0x4000, 0, 2, 1, default_mem_attrib};
  wo.attrib.mode = MEM_WO;
  mem_region_chain = &wo;

  unsigned char buf[8] = {};
  int err;
  xfer_calls = 0;
  EXPECT_EQ(target_write_memory(0x2004, buf, 8), EIO);
  EXPECT_EQ(target_write_memory_partial(0x2004, buf, 8, &err), -1);
  EXPECT_EQ(err, EIO);
  EXPECT_EQ(target_read_memory(0x4000, buf, 8), EIO);
  EXPECT_EQ(xfer_calls, 0);
  EXPECT_EQ(target_read_memory(0x2004, buf, 8), 0);
  EXPECT_EQ(target_write_memory(0x4000, buf, 8), 0);
  EXPECT_EQ(xfer_calls, 2);

  // A transfer across a region boundary moves each region's piece apart,
  // and a partial transfer stops at the boundary.
  xfer_calls = 0;
  EXPECT_EQ(target_read_memory(0x1ffc, buf, 8), 0);
  EXPECT_EQ(xfer_calls, 2);
  EXPECT_EQ(target_read_memory_partial(0x2ffc, buf, 8, &err), 4);
  // A disabled region is ignored.
  ro.enabled_p = 0;
  EXPECT_EQ(target_write_memory(0x2004, buf, 8), 0);
  unpush_target(&t);
}

TEST_F(TargetMemoryTest, LookupMemRegionSpansTheGapBetweenRegions)
{
  mem_region a{nullptr, 0x1000, 0x2000, 1, 1, default_mem_attrib};
  mem_region b{&a, 0x5000, 0x6000, 2, 1, default_mem_attrib};
  mem_region off{&b, 0x3000, 0x4000, 3, 0, default_mem_attrib};
  mem_region_chain = &off;
  EXPECT_EQ(lookup_mem_region(0x1800), &a);
  mem_region *gap = lookup_mem_region(0x3800);
  EXPECT_EQ(gap->lo, 0x2000u);
  EXPECT_EQ(gap->hi, 0x5000u);
  EXPECT_EQ(gap->attrib.mode, MEM_RW);
  gap = lookup_mem_region(0x10);
  EXPECT_EQ(gap->lo, 0u);
  EXPECT_EQ(gap->hi, 0x1000u);
  gap = lookup_mem_region(0x7000);
  EXPECT_EQ(gap->lo, 0x6000u);
  EXPECT_EQ(gap->hi, 0u); // no upper limit
}

// The vector with all memory hides the ones beneath it.
TEST_F(TargetMemoryTest, AllMemoryStopsTheWalkDownTheStack)
{
  test_target_add_memory(0x1000, bytes(16, 0x11));
  test_target_ops.to_stratum = file_stratum;
  test_target_ops.to_has_execution = 0;
  push_target(&test_target_ops);

  target_struct top{};
  top.to_shortname = "empty";
  top.to_stratum = process_stratum;
  top.to_has_memory = 1;
  top.to_xfer_memory = [](CORE_ADDR, unsigned char *, int, int, mem_attrib *, target_struct *) {
    errno = EIO;
    return 0;
  };
  top.to_xfer_partial = default_partial_transfer;
  top.to_magic = OPS_MAGIC;
  push_target(&top);

  unsigned char buf[4];
  // The merged to_xfer_memory is the top's; the walk then finds the file.
  EXPECT_EQ(target_read_memory(0x1000, buf, 4), 0);
  EXPECT_EQ(buf[0], 0x11);
  top.to_has_all_memory = 1;
  push_target(&top);
  EXPECT_EQ(target_read_memory(0x1000, buf, 4), EIO);
  EXPECT_EQ(do_xfer_memory(0x1000, buf, 4, 0, nullptr), -1);
  unpush_target(&top);
}

// Vectors with a partial transfer of their own: memory moves through
// to_xfer_partial, piece by piece, from the top of the stack.
std::vector<std::string> partial_calls;
LONGEST piece_size;

LONGEST partial_top(target_struct *ops, enum target_object object, const char *annex, void *readbuf,
                    const void *writebuf, ULONGEST offset, LONGEST len)
{
  partial_calls.push_back("top@" + std::to_string(offset) + "+" + std::to_string(len));
  if (piece_size == 0 || offset >= 0x2000)
    return 0; // not ours: ask beneath
  LONGEST n = std::min(len, piece_size);
  if (readbuf != nullptr)
    memset(readbuf, 0x77, n);
  (void)ops, (void)object, (void)annex, (void)writebuf;
  return n;
}

LONGEST partial_bottom(target_struct *, enum target_object, const char *, void *readbuf,
                       const void *, ULONGEST offset, LONGEST len)
{
  partial_calls.push_back("bottom@" + std::to_string(offset) + "+" + std::to_string(len));
  if (offset >= 0x3000)
    return 0;
  if (readbuf != nullptr)
    memset(readbuf, 0x33, len);
  return len;
}

class PartialTransferTest : public TargetMemoryTest {
 protected:
  void SetUp() override
  {
    TargetMemoryTest::SetUp();
    partial_calls.clear();
    for (target_struct *t : {&top_, &bottom_}) {
      *t = target_struct{};
      t->to_has_memory = 1;
      t->to_magic = OPS_MAGIC;
    }
    top_.to_shortname = "top";
    top_.to_stratum = process_stratum;
    top_.to_xfer_partial = partial_top;
    bottom_.to_shortname = "bottom";
    bottom_.to_stratum = file_stratum;
    bottom_.to_xfer_partial = partial_bottom;
    push_target(&bottom_);
    push_target(&top_);
  }

  target_struct top_, bottom_;
};

TEST_F(PartialTransferTest, ShortAnswerRestartsTheRestAtTheTop)
{
  piece_size = 3;
  unsigned char buf[8] = {};
  EXPECT_EQ(target_read_memory(0x1000, buf, 8), 0);
  EXPECT_EQ(partial_calls, (std::vector<std::string>{"top@4096+8", "top@4099+5", "top@4102+2"}));
  EXPECT_EQ(bytes(buf, buf + 8), bytes(8, 0x77));
}

TEST_F(PartialTransferTest, ZeroAnswerAsksBeneathAndTheBottomEndsInEio)
{
  piece_size = 0;
  unsigned char buf[4] = {};
  EXPECT_EQ(target_read_memory(0x1000, buf, 4), 0);
  EXPECT_EQ(partial_calls, (std::vector<std::string>{"top@4096+4", "bottom@4096+4"}));
  EXPECT_EQ(buf[0], 0x33);

  partial_calls.clear();
  EXPECT_EQ(target_read_memory(0x3000, buf, 4), EIO);
  EXPECT_EQ(partial_calls, (std::vector<std::string>{"top@12288+4", "bottom@12288+4"}));

  int err = -1;
  EXPECT_EQ(target_read_memory_partial(0x3000, buf, 4, &err), -1);
  EXPECT_EQ(err, EIO);
  piece_size = 2;
  EXPECT_EQ(target_read_memory_partial(0x1000, buf, 4, &err), 2);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(target_read_memory(0x1000, buf, 0), 0);
}

TEST_F(PartialTransferTest, DefaultPartialTransferCarriesMemoryThroughXferMemory)
{
  // A vector without its own partial transfer answers memory through
  // to_xfer_memory, and anything else from the vector beneath.
  target_struct mid{};
  mid.to_shortname = "mid";
  mid.to_xfer_memory = counting_xfer;
  mid.to_xfer_partial = default_partial_transfer;
  mid.beneath = &bottom_;
  unsigned char buf[4];
  xfer_calls = 0;
  EXPECT_EQ(default_partial_transfer(&mid, TARGET_OBJECT_MEMORY, nullptr, buf, nullptr, 0x10, 4),
            4);
  EXPECT_EQ(xfer_calls, 1);
  EXPECT_EQ(default_partial_transfer(&mid, TARGET_OBJECT_MEMORY, nullptr, nullptr, nullptr, 0, 4),
            -1);
  EXPECT_EQ(default_partial_transfer(&mid, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 0x10, 4), 4);
  EXPECT_EQ(partial_calls, (std::vector<std::string>{"bottom@16+4"}));
  mid.beneath = nullptr;
  EXPECT_EQ(default_partial_transfer(&mid, TARGET_OBJECT_AUXV, nullptr, buf, nullptr, 0x10, 4), -1);
}

TEST_F(PartialTransferTest, TransferOfAVectorWithoutPartialIsAnInternalError)
{
  target_struct bare{};
  bare.to_shortname = "bare";
  unsigned char buf[4];
  EXPECT_EQ(
      unwind_reason([&] { target_read_partial(&bare, TARGET_OBJECT_MEMORY, nullptr, buf, 0, 4); }),
      UNWIND_ERROR);
  EXPECT_NE(err().find("target_xfer_partial: Assertion `ops->to_xfer_partial != NULL' failed."),
            std::string::npos)
      << err();
}

// Tracing at level 1 dumps the bytes up to the first 16-aligned buffer
// address after the first byte, then " ...".
TEST_F(TargetMemoryTest, TracedTransfersDumpTheirBytes)
{
  bytes mem(64);
  for (size_t i = 0; i < mem.size(); i++)
    mem[i] = static_cast<unsigned char>(i);
  test_target_add_memory(0x1000, mem);
  target_trace_level = 1;
  push_target(&test_target_ops);

  alignas(16) unsigned char buf[48];
  ASSERT_EQ(target_read_memory(0x1000, buf + 4, 40), 0);
  EXPECT_EQ(log(), "target_xfer_memory (0x1000, xxx, 40, read, xxx) = 40, bytes = 00 01 02 03 "
                   "04 05 06 07 08 09 0a 0b ...\n");

  // Level 2 dumps everything, a line per 16-aligned address.
  target_trace_level = 2;
  push_target(&test_target_ops);
  clear();
  ui_file_rewind(kiv_stdlog);
  ASSERT_EQ(target_read_memory(0x1000, buf + 14, 4), 0);
  EXPECT_EQ(log(), "target_xfer_memory (0x1000, xxx, 4, read, xxx) = 4, bytes = 00 01\n 02 03\n");

  // Partial transfers trace the vector, the object and the result.
  ui_file_rewind(kiv_stdlog);
  target_read_partial(&test_target_ops, TARGET_OBJECT_MEMORY, nullptr, buf, 0x1000, 2);
  std::string l = log();
  EXPECT_EQ(l.rfind("test:target_xfer_partial (2, (null), 0x", 0), 0u) << l;
  EXPECT_NE(l.find(",  0x0,  0x1000, 2) = 2, bytes ="), std::string::npos) << l;
}

TEST_F(TargetMemoryTest, RegistersAndStopEventsOfTheTestTarget)
{
  push_target(&test_target_ops);
  test_target_set_register(0, 0x11223344);
  test_target_set_register(8, 0x8048000); // eip
  EXPECT_EQ(test_target_register(0), 0x11223344u);
  EXPECT_EQ(test_target_register(8), 0x8048000u);
  EXPECT_THROW(test_target_register(16), std::out_of_range);

  target_fetch_registers(-1);
  target_fetch_registers(8);
  target_prepare_to_store();
  target_store_registers(0);
  EXPECT_EQ(test_target_fetch_requests(), (std::vector<int>{-1, 8}));
  EXPECT_EQ(test_target_store_requests(), (std::vector<int>{0}));

  target_waitstatus ws{};
  ws.kind = TARGET_WAITKIND_STOPPED;
  ws.value.sig = TARGET_SIGNAL_TRAP;
  test_target_queue_stop(ptid_build(10, 11, 0), ws);
  ws.kind = TARGET_WAITKIND_EXITED;
  ws.value.integer = 0;
  test_target_queue_stop(pid_to_ptid(10), ws);

  target_resume(minus_one_ptid, 1, TARGET_SIGNAL_0);
  ASSERT_EQ(test_target_resumes().size(), 1u);
  EXPECT_EQ(test_target_resumes()[0].step, 1);
  target_waitstatus got;
  EXPECT_TRUE(ptid_equal(target_wait(minus_one_ptid, &got), ptid_build(10, 11, 0)));
  EXPECT_EQ(got.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(got.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_TRUE(ptid_equal(target_wait(minus_one_ptid, &got), pid_to_ptid(10)));
  EXPECT_EQ(got.kind, TARGET_WAITKIND_EXITED);
  EXPECT_EQ(error_of([&] { target_wait(minus_one_ptid, &got); }),
            "The test target has no stop event queued.");

  // Killing mourns: the target leaves the stack and the program is gone.
  inferior_ptid = pid_to_ptid(10);
  target_kill();
  EXPECT_EQ(test_target_kill_count(), 1);
  EXPECT_EQ(test_target_close_count(), 1);
  EXPECT_TRUE(ptid_equal(inferior_ptid, null_ptid));
  EXPECT_EQ(stack_names(), "None");
}

TEST_F(TargetMemoryTest, InfoTargetShowsTheTestTargetsFile)
{
  ASSERT_EQ(test_target_load_file(prog.c_str()), "");
  push_target(&test_target_ops);
  run("info target");
  std::string o = out();
  EXPECT_EQ(o.rfind("Test target:\n\tObject file `" + prog + "'.\n", 0), 0u) << o;
  EXPECT_NE(o.find(" is .text\n"), std::string::npos) << o;
}

} // namespace
