// restore into the memory of the test target (which has execution) over
// the pc_prog fixture: raw files with offset and range, S-record and
// Intel hex files written by the library's formats, sections outside the
// range skipped, and damaged or unknown files refused with nothing
// written.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/targets/cli-dump.h"
#include "kox/kox.h"
#include "tests/target/target_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

const std::string prog = std::string(PC_FIXTURE_DIR) + "/pc_prog";

CORE_ADDR symbol_address(const char *name)
{
  kox *abfd = kox_openr(prog.c_str(), nullptr);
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

class RestoreTest : public TargetTest {
 protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    _initialize_cli_dump();
    ASSERT_EQ(test_target_load_file(prog.c_str()), "");
    push_target(&test_target_ops);
    bytes_ = symbol_address("pc_bytes");
  }

  static std::string write_file(const char *name, const bytes &data)
  {
    std::string path = testing::TempDir() + name;
    FILE *f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return path;
  }

  static std::string write_text(const char *name, const std::string &text)
  {
    return write_file(name, bytes(text.begin(), text.end()));
  }

  static bytes memory(CORE_ADDR addr, int len)
  {
    bytes buf(static_cast<size_t>(len));
    EXPECT_EQ(target_read_memory(addr, buf.data(), len), 0);
    return buf;
  }

  static bytes counting(size_t n, unsigned char first)
  {
    bytes b(n);
    for (size_t i = 0; i < n; i++)
      b[i] = static_cast<unsigned char>(first + i);
    return b;
  }

  // One S1 record of DATA at the 16-bit ADDR, with its checksum.
  static std::string s1(unsigned addr, const bytes &data)
  {
    unsigned sum = static_cast<unsigned>(data.size() + 3) + (addr >> 8) + (addr & 0xff);
    char buf[32];
    snprintf(buf, sizeof buf, "S1%02X%04X", static_cast<unsigned>(data.size() + 3), addr);
    std::string line = buf;
    for (unsigned char c : data) {
      snprintf(buf, sizeof buf, "%02X", c);
      line += buf;
      sum += c;
    }
    snprintf(buf, sizeof buf, "%02X\n", ~sum & 0xff);
    return line + buf;
  }

  CORE_ADDR bytes_ = 0;
};

TEST_F(RestoreTest, RawFileWithOffsetStartAndEnd)
{
  std::string path = write_file("restore_raw.bin", counting(48, 0xa0));

  // File bytes [16, 32) land at OFFSET + 16; the rest is untouched.
  std::string cmd = "restore " + path + " binary " + std::to_string(bytes_ - 16) + " 16 32";
  run(cmd.c_str());
  EXPECT_EQ(memory(bytes_, 16), counting(16, 0xa0 + 16));
  EXPECT_EQ(memory(bytes_ + 16, 4), memory(symbol_address("pc_short"), 4));
  char line[200];
  snprintf(line, sizeof line, "Restoring binary file %s into memory (0x%lx to 0x%lx)\n",
           path.c_str(), (unsigned long)bytes_, (unsigned long)bytes_ + 16);
  EXPECT_EQ(out(), line);
}

TEST_F(RestoreTest, RawFileErrors)
{
  std::string path = write_file("restore_short.bin", counting(8, 1));
  bytes before = memory(bytes_, 16);
  struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"", "Missing filename."},
      {path + " binary 0 8", "Start address is greater than length of binary file " + path + "."},
      {path + " binary 0 4 4", "Start must be less than end."},
      {path + " binary 0 6 2", "Start must be less than end."},
      {testing::TempDir() + "no-such-file binary",
       testing::TempDir() + "no-such-file: No such file or directory."},
      {path, "'" + path + "' is not a recognized file format."},
      {testing::TempDir() + "no-such-file",
       "Failed to open " + testing::TempDir() + "no-such-file: No such file or directory."},
  };
  for (const auto &c : cases) {
    std::string cmd = "restore " + c.args;
    EXPECT_EQ(error_of([&] { run(cmd.c_str()); }), c.message) << cmd;
  }
  EXPECT_EQ(memory(bytes_, 16), before);
}

TEST_F(RestoreTest, DumpFormatsRoundTrip)
{
  // Each format is written by "dump", the memory changed, and "restore"
  // brings the bytes back.
  const char *formats[] = {"srec", "ihex", "tekhex"};
  for (const char *format : formats) {
    SCOPED_TRACE(format);
    bytes before = memory(bytes_, 16);
    std::string path = testing::TempDir() + "restore_round." + format;
    char cmd[400];
    snprintf(cmd, sizeof cmd, "dump %s memory %s %lu %lu", format, path.c_str(),
             (unsigned long)bytes_, (unsigned long)bytes_ + 16);
    run(cmd);
    bytes zeros(16, 0);
    ASSERT_EQ(target_write_memory(bytes_, zeros.data(), 16), 0);
    clear();
    run(("restore " + path).c_str());
    EXPECT_EQ(memory(bytes_, 16), before);
    EXPECT_NE(out().find("Restoring section "), std::string::npos) << out();
  }
}

TEST_F(RestoreTest, ObjectFileRangeSkipsSections)
{
  // Two S-record data runs make two sections; START past the first one
  // skips it, and the second is written from START on with OFFSET added.
  std::string text = s1(0, counting(16, 0)) + s1(0x100, counting(16, 0x10)) + "S9030000FC\n";
  std::string path = write_text("restore_two.srec", text);
  bytes before = memory(bytes_, 16);
  std::string cmd = "restore " + path + " " + std::to_string(bytes_ - 0x100) + " " +
                    std::to_string(0x104) + " " + std::to_string(0x10c);
  run(cmd.c_str());
  bytes expect = before;
  for (int i = 4; i < 12; i++)
    expect[i] = static_cast<unsigned char>(0x10 + i);
  EXPECT_EQ(memory(bytes_, 16), expect);
  char into[64];
  snprintf(into, sizeof into, " into memory (0x%lx to 0x%lx)\n", (unsigned long)bytes_ + 4,
           (unsigned long)bytes_ + 12);
  EXPECT_EQ(out(), "skipping section .sec1...\n"
                   "Restoring section .sec2 (0x100 to 0x110)" +
                       std::string(into));
}

TEST_F(RestoreTest, DamagedSrecordIsRefused)
{
  // A bad checksum, and a record cut short: refused, nothing written.
  std::string good = s1(0, counting(16, 0x40));
  std::string bad_sum = good.substr(0, good.size() - 3) + "00\n";
  std::string cut = good.substr(0, 20) + "\n";
  bytes before = memory(bytes_, 16);
  for (const std::string &record : {bad_sum, cut}) {
    std::string path = write_text("restore_bad.srec", record + "S9030000FC\n");
    std::string cmd = "restore " + path + " " + std::to_string(bytes_);
    EXPECT_EQ(error_of([&] { run(cmd.c_str()); }),
              "'" + path + "' is not a recognized file format.")
        << record;
    EXPECT_EQ(memory(bytes_, 16), before);
  }
}

} // namespace
