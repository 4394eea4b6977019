// The checked memory accessors over the test target (failures become the
// memory error, integers in target byte order, strings read in chunks),
// the executable-display hooks, the veltarget setting and the core-file
// command's dispatch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include <string>
#include <vector>

#include "debugger/command/arch-utils.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/corelow.h"
#include "debugger/targets/exec.h"
#include "kox/kox.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/command/osabi.h"
#include "tests/target/target_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

class CorefileTest : public TargetTest {
 protected:
  static void SetUpTestSuite()
  {
    // The i386 architecture (little-endian), as at start-up.  Once per
    // process: a repeated run of the suite would register the architecture
    // a second time, which is an internal error.
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    _initialize_kivtypes();
    _initialize_i386_tdep();
    _initialize_i386_linux_tdep();
    // load writes the entry point to the pc through the register cache.
    _initialize_regcache();
    _initialize_kivarch();
    _initialize_kivarch_utils();
    _initialize_kiv_osabi();
    initialize_current_architecture();
  }

  void SetUp() override
  {
    TargetTest::SetUp();
    test_target_add_memory(0x1000, {0xff, 0xfe, 0x7f, 0x80, 0x01, 0x02, 0x03, 0x84});
    test_target_add_memory(0x2000, bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    test_target_add_memory(0x3000, bytes{'a', 'b', '\0', 'x', 'y'});
    push_target(&test_target_ops);
  }
};

TEST_F(CorefileTest, MemoryErrorsNameTheAddress)
{
  EXPECT_EQ(error_of([] { memory_error(EIO, 0x1234); }), "Cannot access memory at address 0x1234");
  EXPECT_EQ(error_of([] { memory_error(ENOMEM, 0x1234); }),
            std::string("Error accessing memory address 0x1234: ") + strerror(ENOMEM) + ".");
  test_target_fail_memory(0x1004, 0x1008);
  unsigned char buf[8];
  EXPECT_EQ(error_of([&] { read_memory(0x1000, buf, 8); }),
            "Cannot access memory at address 0x1000");
  EXPECT_EQ(error_of([&] { write_memory(0x1006, buf, 1); }),
            "Cannot access memory at address 0x1006");
  EXPECT_EQ(error_of([&] { read_memory(0x1000, buf, 4); }), "");
}

TEST_F(CorefileTest, IntegersInTargetByteOrder)
{
  // Memory at 0x1000: ff fe 7f 80 01 02 03 84 (little-endian).
  const struct {
    CORE_ADDR addr;
    int len;
    LONGEST sign;
    ULONGEST zero;
  } cases[] = {
      {0x1000, 1, -1, 0xff},
      {0x1000, 2, -257, 0xfeff},
      {0x1002, 1, 0x7f, 0x7f},
      {0x1002, 2, -32641, 0x807f},
      {0x1000, 4, (LONGEST)(int32_t)0x807ffeffu, 0x807ffeffu},
      {0x1004, 4, (LONGEST)(int32_t)0x84030201u, 0x84030201u},
      {0x1000, 8, (LONGEST)0x84030201807ffeffull, 0x84030201807ffeffull},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.len);
    EXPECT_EQ(read_memory_integer(c.addr, c.len), c.sign);
    EXPECT_EQ(read_memory_unsigned_integer(c.addr, c.len), c.zero);
  }
  EXPECT_EQ(error_of([] { read_memory_integer(0x1000, 9); }),
            "That operation is not available on integers of more than 8 bytes.");

  write_memory_unsigned_integer(0x1000, 2, 0x12345678);
  EXPECT_EQ(read_memory_unsigned_integer(0x1000, 4), 0x807f5678u);
  write_memory_signed_integer(0x1000, 4, -2);
  EXPECT_EQ(read_memory_integer(0x1000, 4), -2);
  EXPECT_EQ(read_memory_typed_address(0x1004, builtin_type_void_data_ptr), 0x84030201u);
}

TEST_F(CorefileTest, SafeReadLeavesTheResultAloneOnFailure)
{
  LONGEST value = 99;
  EXPECT_EQ(safe_read_memory_integer(0x1000, 2, &value), 1);
  EXPECT_EQ(value, -257);
  value = 99;
  EXPECT_EQ(safe_read_memory_integer(0x9000, 4, &value), 0);
  EXPECT_EQ(value, 99);
  EXPECT_NE(err().find("Cannot access memory at address 0x9000"), std::string::npos) << err();
}

TEST_F(CorefileTest, StringsAreReadInChunksAndCut)
{
  const struct {
    CORE_ADDR addr;
    int max;
    const char *expect;
  } cases[] = {
      {0x2000, 5, "abcd"},     // cut: the last byte becomes the terminator
      {0x2000, 9, "abcdefgh"}, // a chunk of 8 and one of 1
      {0x3000, 5, "ab"},       // the terminator ends it
      {0x3000, 3, "ab"},
  };
  for (const auto &c : cases) {
    char buf[16];
    memset(buf, '#', sizeof buf);
    read_memory_string(c.addr, buf, c.max);
    EXPECT_STREQ(buf, c.expect) << c.max;
  }
  // With room for 5 only one chunk of 5 is read for "ab": memory after it
  // may fail.  With more room the first chunk is 8 bytes and fails.
  test_target_fail_memory(0x3005, 0x3010);
  char buf[16];
  EXPECT_EQ(error_of([&] { read_memory_string(0x3000, buf, 5); }), "");
  EXPECT_STREQ(buf, "ab");
  EXPECT_EQ(error_of([&] { read_memory_string(0x3000, buf, 12); }),
            "Cannot access memory at address 0x3000");
}

std::string hook_calls;

TEST_F(CorefileTest, ExecFileHooksAreCalledInRegistrationOrder)
{
  auto saved = deprecated_exec_file_display_hook;
  deprecated_exec_file_display_hook = nullptr;
  hook_calls.clear();
  specify_exec_file_hook([](char *name) { hook_calls += std::string("1:") + name + " "; });
  EXPECT_NE(deprecated_exec_file_display_hook, nullptr);
  deprecated_exec_file_display_hook((char *)"a");
  EXPECT_EQ(hook_calls, "1:a ");
  specify_exec_file_hook([](char *name) { hook_calls += std::string("2:") + name + " "; });
  specify_exec_file_hook([](char *name) { hook_calls += std::string("3:") + name + " "; });
  hook_calls.clear();
  deprecated_exec_file_display_hook((char *)"b");
  EXPECT_EQ(hook_calls, "1:b 2:b 3:b ");

  // A hook set in the dispatcher's place, then one more registered: both
  // are called, and none of the earlier list.
  deprecated_exec_file_display_hook = [](char *name) {
    hook_calls += std::string("4:") + name + " ";
  };
  specify_exec_file_hook([](char *name) { hook_calls += std::string("5:") + name + " "; });
  hook_calls.clear();
  deprecated_exec_file_display_hook((char *)"c");
  EXPECT_EQ(hook_calls, "4:c 5:c ");
  deprecated_exec_file_display_hook = saved;
}

TEST_F(CorefileTest, VeltargetAutoMeansDetection)
{
  const struct {
    const char *text;
    const char *format;
  } cases[] = {{"auto", nullptr}, {"Auto", "Auto"}, {"elf32-i386", "elf32-i386"}, {"", ""}};
  for (const auto &c : cases) {
    set_veltarget(c.text);
    if (c.format == nullptr)
      EXPECT_EQ(veltarget, nullptr);
    else
      EXPECT_STREQ(veltarget, c.format);
  }
  set_veltarget("auto");
}

TEST_F(CorefileTest, CoreFileCommandNeedsACoreTarget)
{
  EXPECT_EQ(error_of([] { core_file_command((char *)"core", 0); }),
            "KIV can't read core files on this machine.");
  _initialize_corelow();
  EXPECT_EQ(error_of([] { core_file_command((char *)"/nonexistent/core", 0); }),
            "/nonexistent/core: No such file or directory.");
  std::string prog = std::string(TARGET_FIXTURE_DIR) + "/target_prog";
  EXPECT_EQ(error_of([&] { core_file_command(prog.data(), 0); }),
            "\"" + prog + "\" is not a core dump: File format not recognized");
  EXPECT_EQ(core_kox, nullptr);
}

} // namespace

namespace {

// The bytes of PATH's section NAME, read through a fresh handle.
bytes section_bytes(const std::string &path, const char *name)
{
  kox *abfd = kox_openr(path.c_str(), nullptr);
  bytes contents;
  if (abfd != nullptr && kox_check_format(abfd, kox_object)) {
    kox_section *s = kox_get_section_by_name(abfd, name);
    if (s != nullptr) {
      contents.resize(s->size);
      if (!kox_get_section_contents(abfd, s, contents.data(), 0, contents.size()))
        contents.clear();
    }
  }
  if (abfd != nullptr)
    kox_close(abfd);
  return contents;
}

TEST_F(CorefileTest, ExecutableStaysReadableAfterCachedFilesAreClosed)
{
  // Loading other files closes every cached descriptor; the executable's
  // memory must still be read from the file afterwards.
  unpush_target(&test_target_ops);
  _initialize_exec();
  std::string prog = std::string(TARGET_FIXTURE_DIR) + "/target_prog";
  ASSERT_EQ(error_of([&] { exec_file_attach(prog.data(), 0); }), "");
  kox_cache_close_all();
  bytes want = section_bytes(prog, ".text");
  ASSERT_FALSE(want.empty());
  const section_table *text = nullptr;
  for (const section_table *p = exec_ops.to_sections; p < exec_ops.to_sections_end; p++)
    if (strcmp(p->the_kox_section->name, ".text") == 0)
      text = p;
  ASSERT_NE(text, nullptr);
  bytes got(want.size());
  EXPECT_EQ(error_of([&] { read_memory(text->addr, got.data(), (int)got.size()); }), "");
  EXPECT_EQ(got, want);
  exec_file_clear(0);
}

} // namespace

namespace {

// Every loadable, non-empty section of PATH: (load address, contents).
std::vector<std::pair<CORE_ADDR, bytes>> loadable_sections(const std::string &path)
{
  std::vector<std::pair<CORE_ADDR, bytes>> found;
  kox *abfd = kox_openr(path.c_str(), nullptr);
  if (abfd == nullptr || !kox_check_format(abfd, kox_object))
    return found;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (!(s->flags & KOX_SEC_LOADED) || s->size == 0)
      continue;
    bytes contents(s->size);
    if (kox_get_section_contents(abfd, s, contents.data(), 0, contents.size()))
      found.emplace_back((CORE_ADDR)s->lma, contents);
  }
  kox_close(abfd);
  return found;
}

TEST_F(CorefileTest, GenericLoadWritesEverySectionAtItsLoadAddressPlusTheOffset)
{
  std::string prog = std::string(TARGET_FIXTURE_DIR) + "/target_prog";
  auto sections = loadable_sections(prog);
  ASSERT_GT(sections.size(), 3u);
  const struct {
    const char *offset;
    CORE_ADDR delta;
    int write_size;
  } cases[] = {{"", 0, 512}, {" 0x100", 0x100, 0}, {" 4096", 4096, 7}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.offset);
    // Blank memory where the program goes.
    test_target_reset();
    CORE_ADDR lo = sections.front().first, hi = lo;
    for (const auto &[lma, contents] : sections) {
      lo = std::min(lo, lma);
      hi = std::max(hi, (CORE_ADDR)(lma + contents.size()));
    }
    test_target_add_memory(lo + c.delta, bytes(hi - lo));
    push_target(&test_target_ops);
    download_write_size = c.write_size;
    clear();
    std::string args = prog + c.offset;
    ASSERT_EQ(error_of([&] { generic_load(args.data(), 0); }), "");
    unsigned long total = 0;
    for (const auto &[lma, contents] : sections) {
      bytes got(contents.size());
      read_memory(lma + c.delta, got.data(), (int)got.size());
      EXPECT_EQ(got, contents) << std::hex << lma;
      total += contents.size();
      char line[128];
      snprintf(line, sizeof line, "size 0x%lx lma 0x%lx\n", (unsigned long)contents.size(),
               (unsigned long)(lma + c.delta));
      EXPECT_NE(out().find(line), std::string::npos) << line << out();
    }
    EXPECT_NE(out().find("Start address 0x"), std::string::npos);
    EXPECT_NE(out().find(", load size " + std::to_string(total) + "\n"), std::string::npos)
        << out();
    // Blocks of the write size, or one write per section.
    unsigned long writes = 0;
    for (const auto &[lma, contents] : sections)
      writes += c.write_size > 0 ? (contents.size() + c.write_size - 1) / c.write_size : 1;
    EXPECT_NE(out().find(", " + std::to_string(total / writes) + " bytes/write.\n"),
              std::string::npos)
        << out();
  }
  download_write_size = 512;
}

TEST_F(CorefileTest, GenericLoadErrors)
{
  std::string prog = std::string(TARGET_FIXTURE_DIR) + "/target_prog";
  std::string bad_offset = prog + " xyz";
  EXPECT_EQ(error_of([&] { generic_load(bad_offset.data(), 0); }),
            "Invalid download offset: xyz\n");
  EXPECT_EQ(error_of([] { generic_load((char *)"/nonexistent/prog", 0); }),
            "/nonexistent/prog: No such file or directory.");
  // A section the target refuses to take stops the download there.
  auto sections = loadable_sections(prog);
  ASSERT_FALSE(sections.empty());
  test_target_reset();
  test_target_fail_memory(sections[0].first, sections[0].first + 1);
  push_target(&test_target_ops);
  EXPECT_NE(error_of([&] { generic_load(prog.data(), 0); })
                .find("Memory access error while "
                      "loading section "),
            std::string::npos);
}

TEST_F(CorefileTest, TransferRateReport)
{
  const struct {
    unsigned long bytes, writes, seconds;
    const char *text;
  } cases[] = {
      {1000, 2, 0, "Transfer rate: 8000 bits in <1 sec, 500 bytes/write.\n"},
      {1000, 0, 2, "Transfer rate: 4000 bits/sec.\n"},
      {3, 4, 1, "Transfer rate: 24 bits/sec, 0 bytes/write.\n"},
      // 32-bit arithmetic: 600 000 000 bytes are 505 032 704 bits.
      {600000000, 1, 0, "Transfer rate: 505032704 bits in <1 sec, 600000000 bytes/write.\n"},
  };
  for (const auto &c : cases) {
    clear();
    print_transfer_performance(kiv_stdout, c.bytes, c.writes, c.seconds);
    EXPECT_EQ(out(), c.text);
  }
  clear();
  report_transfer_performance(100, 10, 15);
  EXPECT_EQ(out(), "Transfer rate: 160 bits/sec.\n");
}

} // namespace

namespace {

int attach_count;

TEST_F(CorefileTest, ChangedExecutableIsReopenedOnlyUnderTheExecTarget)
{
  // A copy of the program whose modification time then moves on.
  std::string prog = std::string(TARGET_FIXTURE_DIR) + "/target_prog";
  char dir[] = "/tmp/kiv-reopen-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string copy = std::string(dir) + "/prog";
  std::string cmd = "cp '" + prog + "' '" + copy + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  _initialize_exec();
  unpush_target(&test_target_ops);
  auto saved_hook = deprecated_exec_file_display_hook;
  // Every attach of an executable is counted.
  deprecated_exec_file_display_hook = [](char *) { attach_count++; };
  attach_count = 0;
  ASSERT_EQ(error_of([&] { exec_file_attach(copy.data(), 0); }), "");
  EXPECT_EQ(attach_count, 1);
  struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_EQ(utimes(copy.c_str(), later), 0);

  // A process target on top: nothing happens.
  push_target(&test_target_ops);
  reopen_exec_file();
  EXPECT_EQ(attach_count, 1);
  // The exec target on top: the changed file is opened afresh.
  unpush_target(&test_target_ops);
  reopen_exec_file();
  EXPECT_EQ(attach_count, 2);
  ASSERT_NE(exec_kox, nullptr);
  EXPECT_EQ(std::string(exec_kox->filename), copy);
  // Unchanged since: nothing to do.
  reopen_exec_file();
  EXPECT_EQ(attach_count, 2);
  exec_file_clear(0);
  deprecated_exec_file_display_hook = saved_hook;
  cmd = "rm -rf '" + std::string(dir) + "'";
  EXPECT_EQ(system(cmd.c_str()), 0);
}

} // namespace
