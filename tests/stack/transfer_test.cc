// Target memory transfer beyond the basic whole and partial transfers:
// strings read word by word, repeated partial transfers, the section
// tables the targets share, reading read-only sections from the file,
// and the register records of the tracing vector.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-setshow.h"
#include "debugger/targets/exec.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/memattr.h"
#include "debugger/base/utils.h"
#include "kox/kox.h"
#include "tests/target/target_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

class TransferTest : public TargetTest {
 protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    saved_order_ = current_kivarch->byte_order;
    current_kivarch->byte_order = KIVARCH_LITTLE_ENDIAN;
  }
  void TearDown() override
  {
    current_kivarch->byte_order = saved_order_;
    trust_readonly_sections = 0;
    clear_mem_regions();
    TargetTest::TearDown();
  }
  int saved_order_ = 0;
};

// The bytes of TEXT, its NUL included.
bytes with_nul(const char *text)
{
  return bytes(text, text + strlen(text) + 1);
}

struct string_case {
  CORE_ADDR addr;
  int limit;
  int count;       // the result
  std::string got; // the bytes stored (NUL included when found)
  int err;
};

TEST_F(TransferTest, ReadStringGoesWordByWordAndByteByByteAtTheEdge)
{
  // "abc" two bytes before a word boundary; a long string across many
  // words; a string running into unreadable memory.
  test_target_add_memory(0x1000, bytes(6, 'x'));
  test_target_add_memory(0x1006, with_nul("abc"));
  test_target_add_memory(0x100a, bytes(6, 'y'));
  test_target_add_memory(0x2000, with_nul("a rather longer string of text"));
  test_target_add_memory(0x3000, {'h', 'e', 'y'});
  test_target_fail_memory(0x3003, 0x3010);
  push_target(&test_target_ops);

  const std::string longer = "a rather longer string of text";
  const string_case cases[] = {
      {0x1006, 100, 4, std::string("abc\0", 4), 0},
      {0x1006, 2, 2, "ab", 0},
      {0x1006, 3, 3, "abc", 0},
      {0x1007, 100, 3, std::string("bc\0", 3), 0},
      {0x2000, 100, (int)longer.size() + 1, longer + '\0', 0},
      {0x2001, 9, 9, " rather l", 0},
      // The aligned word fails; the bytes before the hole still come byte
      // by byte, and the failing byte's error is kept.
      {0x3000, 100, 3, "hey", EIO},
      {0x3004, 100, 0, "", EIO},
      {0x1006, 0, 0, "", 0},
  };
  for (const string_case &c : cases) {
    char *s = nullptr;
    int err = -1;
    int n = target_read_string(c.addr, &s, c.limit, &err);
    EXPECT_EQ(n, c.count) << std::hex << c.addr << " limit " << std::dec << c.limit;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s, n), c.got) << std::hex << c.addr;
    EXPECT_EQ(err, c.err) << std::hex << c.addr;
    xfree(s);
  }
  // The out parameters may be left out.
  EXPECT_EQ(target_read_string(0x1006, nullptr, 100, nullptr), 4);
}

// Partial transfers that move at most three bytes at a time, and nothing
// from 0x5000 on.
LONGEST three_at_a_time(target_struct *, enum target_object, const char *, void *readbuf,
                        const void *writebuf, ULONGEST offset, LONGEST len)
{
  if (offset >= 0x5000)
    return 0;
  LONGEST n = std::min<LONGEST>(len, 3);
  for (LONGEST i = 0; i < n; i++)
    if (readbuf != nullptr)
      static_cast<unsigned char *>(readbuf)[i] = (unsigned char)(offset + i);
  (void)writebuf;
  return n;
}

TEST_F(TransferTest, TargetReadRepeatsPiecesAndGetTargetMemoryRaises)
{
  target_struct t{};
  t.to_shortname = "three";
  t.to_xfer_partial = three_at_a_time;
  t.to_magic = OPS_MAGIC;

  unsigned char buf[8];
  EXPECT_EQ(target_read(&t, TARGET_OBJECT_MEMORY, nullptr, buf, 0x10, 8), 8);
  EXPECT_EQ(bytes(buf, buf + 8), (bytes{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
  EXPECT_EQ(target_write(&t, TARGET_OBJECT_MEMORY, nullptr, buf, 0x10, 7), 7);
  EXPECT_EQ(target_read(&t, TARGET_OBJECT_MEMORY, nullptr, buf, 0x4ffe, 4), -1);

  EXPECT_EQ(get_target_memory_unsigned(&t, 0x20, 4), 0x23222120u);
  EXPECT_EQ(get_target_memory_unsigned(&t, 0x20, 8), 0x2726252423222120ull);
  EXPECT_EQ(error_of([&] { get_target_memory(&t, 0x4ffe, buf, 4); }),
            "Cannot access memory at address 0x4ffe");
  clear();
  EXPECT_EQ(unwind_reason([&] { get_target_memory_unsigned(&t, 0x20, 9); }), UNWIND_ERROR);
  EXPECT_NE(err().find("get_target_memory_unsigned: Assertion `len <= sizeof (buf)' failed."),
            std::string::npos)
      << err();
}

struct fake_sections {
  kox_section text{}, data{};
  section_table rows[3];
  fake_sections()
  {
    text.flags = KOX_SEC_ALLOCATED | KOX_SEC_READ_ONLY | KOX_SEC_CODE;
    data.flags = KOX_SEC_ALLOCATED | KOX_SEC_DATA;
    rows[0] = {0x1000, 0x1100, &text, reinterpret_cast<kox *>(1)};
    rows[1] = {0x2000, 0x2040, &data, reinterpret_cast<kox *>(2)};
    rows[2] = {0x2040, 0x2080, &data, reinterpret_cast<kox *>(1)};
  }
};

TEST_F(TransferTest, SectionTablesAreSharedGrownAndPruned)
{
  fake_sections f;
  target_struct a{}, b{};
  for (target_struct *t : {&a, &b}) {
    t->to_shortname = "sections";
    t->to_xfer_partial = default_partial_transfer;
    t->to_magic = OPS_MAGIC;
    add_target(t);
  }
  // Both vectors share one array of three rows.
  EXPECT_EQ(target_resize_to_sections(&a, 3), 0);
  memcpy(a.to_sections, f.rows, sizeof f.rows);
  b.to_sections = a.to_sections;
  b.to_sections_end = a.to_sections_end;

  struct by_addr_case {
    CORE_ADDR addr;
    int row; // -1: none
  };
  const by_addr_case cases[] = {{0x1000, 0}, {0x10ff, 0}, {0x1100, -1}, {0x0, -1},
                                {0x2000, 1}, {0x2040, 2}, {0x207f, 2},  {0x2080, -1}};
  for (const by_addr_case &c : cases) {
    section_table *s = target_section_by_addr(&a, c.addr);
    EXPECT_EQ(s == nullptr ? -1 : (int)(s - a.to_sections), c.row) << std::hex << c.addr;
  }

  // Growing repoints every vector that shared the old array.
  EXPECT_EQ(target_resize_to_sections(&a, 2), 3);
  EXPECT_EQ(a.to_sections_end - a.to_sections, 5);
  EXPECT_EQ(b.to_sections, a.to_sections);
  EXPECT_EQ(b.to_sections_end, a.to_sections_end);
  EXPECT_EQ(a.to_sections[2].addr, 0x2040u);
  a.to_sections[3] = f.rows[0];
  a.to_sections[4] = f.rows[1];

  // Removing file 1 keeps file 2's rows, in order, in both vectors.
  remove_target_sections(reinterpret_cast<kox *>(1));
  ASSERT_EQ(a.to_sections_end - a.to_sections, 2);
  EXPECT_EQ(a.to_sections[0].addr, 0x2000u);
  EXPECT_EQ(a.to_sections[1].addr, 0x2000u);
  EXPECT_EQ(b.to_sections, a.to_sections);
  EXPECT_EQ(b.to_sections_end, a.to_sections_end);
  remove_target_sections(reinterpret_cast<kox *>(2));
  EXPECT_EQ(a.to_sections_end, a.to_sections);
  xfree(a.to_sections);
}

// Runs the set or show command LINE ("NAME VALUE") of the command list LIST.
void setshow_in(cmd_entry *list, const char *prefix, const char *line)
{
  std::string text(line);
  char *p = text.data();
  cmd_entry *c = lookup_cmd(&p, list, prefix, 0, 1);
  do_setshow_command(p, 0, c);
}

// With trust-readonly-sections on, reads of a read-only section come from
// the object file even where the target cannot read; data still comes
// from the target.
TEST_F(TransferTest, TrustedReadOnlySectionsAreReadFromTheFile)
{
  const std::string prog = std::string(STACK_FIXTURE_DIR) + "/target_prog";
  kox *abfd = kox_openr(prog.c_str(), nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_check_format(abfd, kox_object));
  section_table *start = nullptr, *end = nullptr;
  ASSERT_EQ(build_section_table(abfd, &start, &end), 0);
  section_table *text = nullptr, *data = nullptr;
  for (section_table *s = start; s < end; s++) {
    if (strcmp(s->the_kox_section->name, ".text") == 0)
      text = s;
    if (strcmp(s->the_kox_section->name, ".data") == 0)
      data = s;
  }
  ASSERT_NE(text, nullptr);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(text->the_kox_section->flags & KOX_SEC_READ_ONLY, 0u);

  ASSERT_EQ(test_target_load_file(prog.c_str()), "");
  test_target_fail_memory(text->addr, text->endaddr);
  test_target_fail_memory(data->addr, data->endaddr);
  test_target_ops.to_sections = start;
  test_target_ops.to_sections_end = end;
  push_target(&test_target_ops);

  unsigned char buf[8];
  EXPECT_EQ(target_read_memory(text->addr, buf, 8), EIO);
  setshow_in(setlist, "set ", "trust-readonly-sections on");
  EXPECT_EQ(trust_readonly_sections, 1);
  ASSERT_EQ(target_read_memory(text->addr, buf, 8), 0);
  bytes file(8);
  ASSERT_TRUE(kox_get_section_contents(abfd, text->the_kox_section, file.data(), 0, 8));
  EXPECT_EQ(bytes(buf, buf + 8), file);
  // Writes and data still go to the target.
  EXPECT_EQ(target_write_memory(text->addr, buf, 8), EIO);
  EXPECT_EQ(target_read_memory(data->addr, buf, 8), EIO);
  setshow_in(showlist, "show ", "trust-readonly-sections");
  EXPECT_EQ(out(), "Mode for reading from readonly sections is on.\n");

  unpush_target(&test_target_ops);
  test_target_ops.to_sections = nullptr;
  test_target_ops.to_sections_end = nullptr;
  xfree(start);
  kox_close(abfd);
}

// Register records name the register where the architecture can, and
// show the cached bytes and value of a single register.
const char *test_register_name(int regno)
{
  static const char *const names[] = {"eax", "ecx", "", "ebx"};
  return regno >= 0 && regno < 4 ? names[regno] : "";
}

int test_register_bytes(int regno, unsigned char *buf, int size)
{
  if (regno == 3)
    return 0;
  int n = regno == 1 ? 10 : 4;
  if (n > size)
    return 0;
  for (int i = 0; i < n; i++)
    buf[i] = (unsigned char)(0x44 - 0x11 * (i % 4) + regno);
  return n;
}

TEST_F(TransferTest, RegisterRecordsNameTheRegisterAndShowItsBytes)
{
  kivarch saved = *current_kivarch;
  current_kivarch->num_regs = 4;
  current_kivarch->num_pseudo_regs = 0;
  current_kivarch->register_name = test_register_name;
  target_register_trace_ftype *saved_hook = target_register_trace_hook;
  target_register_trace_hook = test_register_bytes;
  target_trace_level = 1;
  push_target(&test_target_ops);

  struct record_case {
    int regno;
    bool store;
    const char *record;
  };
  const record_case cases[] = {
      {0, false, "target_fetch_registers (eax) = 44332211 0x11223344 287454020\n"},
      {1, false, "target_fetch_registers (ecx) = 45342312453423124534\n"},
      {2, false, "target_fetch_registers (2) = 46352413 0x13243546 321140038\n"},
      {3, false, "target_fetch_registers (ebx)\n"},
      {-1, false, "target_fetch_registers (-1)\n"},
      {9, false, "target_fetch_registers (9) = 4d3c2b1a 0x1a2b3c4d 439041101\n"},
      {0, true, "target_store_registers (eax) = 44332211 0x11223344 287454020\n\n"},
  };
  for (const record_case &c : cases) {
    ui_file_rewind(kiv_stdlog);
    if (c.store)
      target_store_registers(c.regno);
    else
      target_fetch_registers(c.regno);
    EXPECT_EQ(log(), c.record) << c.regno;
  }

  target_register_trace_hook = saved_hook;
  *current_kivarch = saved;
}

} // namespace
