// The memory-dump formats: S-records (plain and with symbols), Intel hex,
// Tekhex and raw binary, written through the library and read back, with
// the record-level rules that other tools depend on and the damaged
// records that must be refused.
#include <cctype>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kox/srec.h"
#include "tests/kox/kox2_util.h"
#include "tests/support/kox-open.h"

namespace {

using kox2::bytes;

// One run of bytes and the address it loads at. write_blocks turns each block into a section of
// its own, and the tests compare what they read back with the same blocks.
struct block {
  kox_vma lma;
  bytes data;
};

// Byte i is seed + 7*i + 1 modulo 256. As 7 is odd, values repeat only after 256 bytes, so a
// shifted or swapped chunk shows up. With seed 0 the first bytes are 01 08 0F 16, and no zero
// occurs in the first 73, which the Tekhex test needs for its non-zero block.
bytes pattern(size_t n, unsigned seed)
{
  bytes b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<unsigned char>(seed + i * 7 + 1);
  return b;
}

// Writes BLOCKS as sections of a new file in TARGET; returns the path.
std::string write_blocks(const char *target, const std::vector<block> &blocks, kox_vma start,
                         std::vector<kox_symbol *> *symbols = nullptr)
{
  std::string path = kox2::temp_path(".dump");
  kox *obfd = kox_openw(path.c_str(), target);
  EXPECT_NE(obfd, nullptr);
  EXPECT_TRUE(kox_set_format(obfd, kox_object));
  std::vector<kox_section *> secs;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // Sections are named .s0, .s1 and so on. The name is duplicated because this string is
    // destroyed at the end of each pass.
    std::string name = ".s" + std::to_string(i);
    kox_section *s = kox_make_section(obfd, strdup(name.c_str()));
    s->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
    // Load and run address are the same, so a reader's vma can be compared with the block's lma.
    s->vma = s->lma = blocks[i].lma;
    s->size = static_cast<kox_size_type>(blocks[i].data.size());
    secs.push_back(s);
  }
  if (symbols != nullptr) {
    // The caller's symbols are changed in place: each gets this file as owner, and one without a
    // section goes to the first block's section, or to the absolute section when there are no
    // blocks.
    for (kox_symbol *sym : *symbols) {
      sym->owner = obfd;
      if (sym->section == nullptr)
        sym->section = secs.empty() ? &kox_abs_section : secs[0];
    }
    // The list gets a closing null that the count leaves out: one symbol makes a vector of two and
    // a count of 1. The null stays in the caller's vector, so passing that vector in again would
    // make the loop above dereference it. It is pushed before data() is taken, as growth may move
    // the storage.
    symbols->push_back(nullptr);
    kox_set_symtab(obfd, symbols->data(), static_cast<uint32_t>(symbols->size() - 1));
  }
  kox_set_start_address(obfd, start);
  // Contents go in by a second loop, once every section, the symbols and the start address are in
  // place.
  for (size_t i = 0; i < blocks.size(); ++i)
    EXPECT_TRUE(kox_set_section_contents(obfd, secs[i], blocks[i].data.data(), 0,
                                         static_cast<kox_size_type>(blocks[i].data.size())));
  // Closing before the return means that callers read a finished file, and that the symbols need
  // not outlive this call.
  EXPECT_TRUE(kox_close(obfd));
  return path;
}

// The lines of a text file.
std::vector<std::string> lines_of(const std::string &path)
{
  std::vector<std::string> out;
  std::string text = kox2::slurp(path), cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  // A last line without a newline still counts, while a final newline adds no empty entry, so
  // back() is the last record.
  if (!cur.empty())
    out.push_back(cur);
  return out;
}

struct roundtrip_case {
  const char *name;
  std::vector<block> blocks;
};

class DumpRoundTrip : public ::testing::TestWithParam<const char *> {};

// Every format gives back the bytes it was given, at their addresses, for
// layouts that exercise its address forms.
TEST_P(DumpRoundTrip, BytesComeBackAtTheirAddresses)
{
  const char *target = GetParam();
  // The blocks are placed around address limits: 0xfff8 + 40 ends at 0x10020, past 64K; 0x12340
  // needs more than 16 bits but stays below 1M; 0x100000 needs 21 bits and 0x1000000 needs 25. The
  // two blocks leave a gap of 240 bytes, from 0x8010 to 0x80ff.
  const std::vector<roundtrip_case> cases = {
      {"small", {{0x100, pattern(20, 1)}}},
      {"across 64K", {{0xfff8, pattern(40, 2)}}},
      {"segment range", {{0x12340, pattern(33, 3)}}},
      {"above 1M", {{0x100000, pattern(17, 4)}}},
      {"32-bit", {{0x1000000, pattern(300, 5)}}},
      {"two blocks", {{0x8000, pattern(16, 6)}, {0x8100, pattern(16, 7)}}},
  };
  for (const roundtrip_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = write_blocks(target, c.blocks, 0x1234);
    // Raw binary has to be asked for by name; the other formats must be recognised from their
    // contents.
    kox *ibfd =
        koxtest::open_kox(path, kox_object, strcmp(target, "binary") == 0 ? "binary" : nullptr);
    ASSERT_NE(ibfd, nullptr) << koxtest::open_error();
    // Without symbols a "symbolsrec" file is a plain S-record file.
    EXPECT_STREQ(ibfd->target_vector->name, strcmp(target, "symbolsrec") == 0 ? "srec" : target);
    auto got = kox2::loaded_bytes(ibfd);
    // A binary file starts at the lowest address: its section is at 0.
    kox_vma base = strcmp(target, "binary") == 0 ? c.blocks[0].lma : 0;
    for (const block &b : c.blocks)
      for (size_t i = 0; i < b.data.size(); ++i) {
        // Only bytes that were written are looked up, so filler between blocks in a binary file is
        // not compared. There the second of the two blocks is found at 0x8100 - 0x8000 = 0x100.
        auto it = got.find(static_cast<kox_vma>(b.lma + i - base));
        ASSERT_NE(it, got.end()) << std::hex << b.lma + i;
        ASSERT_EQ(it->second, b.data[i]) << std::hex << b.lma + i;
      }
    if (strcmp(target, "srec") == 0 || strcmp(target, "ihex") == 0) {
      EXPECT_EQ(ibfd->start_address, 0x1234u);
    }
    kox_close(ibfd);
    unlink(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DumpRoundTrip,
                         ::testing::Values("srec", "symbolsrec", "ihex", "tekhex", "binary"));

TEST(Srec, RecordTypeFollowsTheHighestAddress)
{
  // One record type serves the whole file. The block at 0x10 would fit a two-byte address, but
  // must still be written as S2 when the other lies at 0x10000. The end record's digit is 10 minus
  // the data digit.
  struct {
    kox_vma lma;
    char data_type, end_type;
  } cases[] = {{0x100, '1', '9'}, {0x10000, '2', '8'}, {0x1000000, '3', '7'}};
  for (auto &c : cases) {
    std::string path = write_blocks("srec", {{0x10, pattern(4, 0)}, {c.lma, pattern(1, 1)}}, 0);
    auto lines = lines_of(path);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 2), "S0");
    // Skips the S0 header and the end record, leaving the data records.
    for (size_t i = 1; i + 1 < lines.size(); ++i)
      EXPECT_EQ(lines[i][1], c.data_type) << lines[i];
    EXPECT_EQ(lines.back()[1], c.end_type);
    unlink(path.c_str());
  }
}

TEST(Srec, ChunksOfSixteenAndStartAddress)
{
  std::string path = write_blocks("srec", {{0x100, pattern(20, 0)}}, 0x100);
  auto lines = lines_of(path);
  ASSERT_EQ(lines.size(), 4u);
  // The count 13 is hex for 19: two address bytes, 16 data bytes and the checksum. The other 4
  // bytes give 2 + 4 + 1 = 07 at 0x110. In the end record 03 + 01 + 00 is 04, and FF - 04 is FB.
  EXPECT_EQ(lines[1].substr(0, 8), "S1130100");
  EXPECT_EQ(lines[2].substr(0, 8), "S1070110");
  EXPECT_EQ(lines[3], "S9030100FB");
  unlink(path.c_str());
}

// One S-record line with a correct checksum (plus BREAK, to damage it).
std::string srec(char type, int addr_bytes, uint32_t addr, const bytes &data, int brk = 0)
{
  static const char *hex = "0123456789ABCDEF";
  std::vector<unsigned> all;
  // The count covers address, data and checksum but not itself. It must fit one byte, as the digit
  // lookup below indexes with v >> 4.
  all.push_back(static_cast<unsigned>(addr_bytes + data.size() + 1));
  for (int i = addr_bytes - 1; i >= 0; --i)
    all.push_back((addr >> (8 * i)) & 0xff);
  for (unsigned char b : data)
    all.push_back(b);
  unsigned sum = 0;
  for (unsigned v : all)
    sum += v;
  // The checksum is the ones' complement of the sum's low byte. For pattern(4, 0) at 0x1000 the
  // sum is 0x45, giving BA; a brk of 1 makes it BB.
  all.push_back((0xff - (sum & 0xff) + brk) & 0xff);
  std::string out = "S";
  out += type;
  for (unsigned v : all) {
    out += hex[v >> 4];
    out += hex[v & 15];
  }
  return out + "\n";
}

// Text files the readers must split or stop on as the format says.
TEST(Srec, SectionsFromContiguousRecordsOnly)
{
  // A record extends the section only if it starts where the last one ended: 0x1000 + 16 is
  // 0x1010, hence one section of 32 bytes. An S0 between adjacent records still starts a new
  // section, and nothing after S9 is read.
  struct {
    const char *name;
    std::string text;
    std::vector<std::pair<kox_vma, kox_size_type>> sections;
  } cases[] = {
      {"contiguous",
       srec('1', 2, 0x1000, pattern(16, 0)) + srec('1', 2, 0x1010, pattern(16, 1)) +
           srec('1', 2, 0x2000, pattern(2, 2)),
       {{0x1000, 32}, {0x2000, 2}}},
      {"S0 splits",
       srec('1', 2, 0x1000, pattern(4, 0)) + "S00600004844521B\n" +
           srec('1', 2, 0x1004, pattern(4, 1)),
       {{0x1000, 4}, {0x1004, 4}}},
      {"after S9 ignored",
       srec('1', 2, 0x1000, pattern(4, 0)) + "S9030000FC\n" + srec('1', 2, 0x2000, pattern(2, 2)),
       {{0x1000, 4}}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    elfb::temp_file f(kox2::text_bytes(c.text));
    kox *abfd = koxtest::open_kox(f.path());
    ASSERT_NE(abfd, nullptr) << koxtest::open_error();
    std::vector<std::pair<kox_vma, kox_size_type>> got;
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
      got.push_back({s->vma, s->size});
    EXPECT_EQ(got, c.sections);
    kox_close(abfd);
  }
}

TEST(Srec, SymbolBlockWrittenAndRead)
{
  kox_symbol sym{};
  sym.name = "entry_point";
  sym.value = 0x1234;
  sym.flags = KOX_SYM_GLOBAL;
  // Set here because write_blocks would otherwise put the symbol in the first block's section.
  sym.section = &kox_abs_section;
  std::vector<kox_symbol *> syms = {&sym};
  std::string path = write_blocks("symbolsrec", {{0x100, pattern(4, 0)}}, 0, &syms);
  auto lines = lines_of(path);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 3), "$$ ");
  EXPECT_EQ(lines[1], "  entry_point $1234");
  EXPECT_EQ(lines[2], "$$ ");
  kox *abfd = koxtest::open_kox(path);
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  // It is the symbol block that makes the reader choose this target; without one the same writer's
  // output is read as "srec".
  EXPECT_STREQ(abfd->target_vector->name, "symbolsrec");
  kox_symbol *table[2];
  ASSERT_EQ(kox_canonicalize_symtab(abfd, table), 1);
  EXPECT_STREQ(table[0]->name, "entry_point");
  EXPECT_EQ(table[0]->value, 0x1234u);
  kox_close(abfd);
  unlink(path.c_str());
}

TEST(Ihex, BaseRecordsAndBoundaries)
{
  // 32 bytes starting 8 below the second 64K boundary.
  std::string path = write_blocks("ihex", {{0x1fff8, pattern(32, 0)}}, 0);
  auto lines = lines_of(path);
  std::vector<std::string> heads;
  for (auto &l : lines)
    heads.push_back(l.substr(0, 9));
  // Each head is length, offset and type. Base 1000 stands for 0x10000, so 0x1fff8 has offset FFF8
  // and only 8 bytes fit before the boundary. Base 2000 then carries 16 bytes at 0000 and 8 at
  // 0010. A start address of 0 writes no start record.
  std::vector<std::string> want = {":02000002", ":08FFF800", ":02000002",
                                   ":10000000", ":08001000", ":00000001"};
  EXPECT_EQ(heads, want);
  EXPECT_EQ(lines[0].substr(9, 4), "1000");
  EXPECT_EQ(lines[2].substr(9, 4), "2000");
  EXPECT_EQ(lines.back(), ":00000001FF");
  unlink(path.c_str());

  path = write_blocks("ihex", {{0x100000, pattern(4, 0)}}, 0x100000);
  lines = lines_of(path);
  // From 1M on a type 04 record gives the upper 16 bits, 0010 for 0x100000, and the data offset
  // restarts at 0. The non-zero start address is written in full in a type 05 record.
  EXPECT_EQ(lines[0].substr(0, 13), ":020000040010");
  EXPECT_EQ(lines[1].substr(0, 9), ":04000000");
  EXPECT_EQ(lines[2].substr(0, 17), ":0400000500100000");
  unlink(path.c_str());
}

TEST(Tekhex, RecordsAsWritten)
{
  kox_symbol sym{};
  sym.name = "a_symbol_of_twenty_c";
  sym.value = 5;
  sym.flags = KOX_SYM_GLOBAL;
  sym.section = &kox_abs_section;
  std::vector<kox_symbol *> syms = {&sym};
  std::string path =
      write_blocks("tekhex", {{0, pattern(32, 0)}, {0x2000, bytes(32, 0)}}, 0, &syms);
  auto lines = lines_of(path);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "%0781010");
  // The zero-filled block writes no data record; the other one is one row
  // with the address 0 written "10" and 64 digits.
  int data_records = 0;
  bool long_name_cut = false;
  for (auto &l : lines) {
    if (l[3] == '6') {
      ++data_records;
      // Hex 47 is 71 characters: two for the length, one for the type, two for the checksum, two
      // for the address and 64 data digits.
      EXPECT_EQ(l.substr(1, 2), "47");
      EXPECT_EQ(l.substr(6, 2), "10");
    }
    // A name holds at most 16 characters, and its length digit 0 means 16. The 15 after it is a
    // one-digit number, 5, the symbol's value.
    if (l.find("0a_symbol_of_twen15") != std::string::npos)
      long_name_cut = true;
  }
  EXPECT_EQ(data_records, 1);
  EXPECT_TRUE(long_name_cut);
  kox *abfd = koxtest::open_kox(path);
  ASSERT_NE(abfd, nullptr) << koxtest::open_error() << "\n" << kox2::slurp(path);
  kox_symbol *table[4];
  ASSERT_EQ(kox_canonicalize_symtab(abfd, table), 1);
  EXPECT_STREQ(table[0]->name, "a_symbol_of_twen");
  kox_close(abfd);
  unlink(path.c_str());
}

TEST(Binary, OneSectionAndThreeSymbols)
{
  std::string dir = kox2::temp_path("-dir");
  mkdir(dir.c_str(), 0700);
  std::string path = dir + "/fw-1.bin";
  FILE *f = fopen(path.c_str(), "wb");
  bytes data = pattern(100, 9);
  fwrite(data.data(), 1, data.size(), f);
  fclose(f);
  kox *guessed = kox_openr(path.c_str(), nullptr);
  // Raw bytes have nothing to be recognised by, so opening without a target must fail even though
  // the file is intact.
  EXPECT_FALSE(kox_check_format(guessed, kox_object));
  kox_close(guessed);
  kox *abfd = koxtest::open_kox(path, kox_object, "binary");
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  kox_section *s = kox_get_section_by_name(abfd, ".data");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->size, 100u);
  kox_symbol *table[4];
  ASSERT_EQ(kox_canonicalize_symtab(abfd, table), 3);
  std::string base = "_binary_" + dir + "_fw_1_bin_";
  // The symbol names come from the whole path with every character but letters and digits turned
  // into an underscore, so fw-1.bin ends as fw_1_bin. The cast keeps isalnum defined for negative
  // char values.
  for (char &c : base)
    if (!isalnum(static_cast<unsigned char>(c)))
      c = '_';
  EXPECT_EQ(table[0]->name, base + "start");
  EXPECT_EQ(table[1]->name, base + "end");
  EXPECT_EQ(table[1]->value, 100u);
  EXPECT_EQ(table[2]->section, &kox_abs_section);
  kox_close(abfd);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

// Damaged dump files are refused with a message, never loaded with wrong
// bytes.
TEST(DumpDamage, BadRecordsAreRefused)
{
  // Some records are wrong in one point only: the ihex type and segment length lines have correct
  // checksums, so it is the type 06 and the length 1 that get refused. The truncated S-record
  // announces 7 bytes and has 5. A null message asks only for the refusal and an error code.
  struct {
    const char *name;
    std::string text;
    const char *message;
  } cases[] = {
      {"srec checksum", srec('1', 2, 0x1000, pattern(4, 0), 1), "bad checksum"},
      {"srec bad digit", "S10710000102030G5B\n", "Unexpected character"},
      {"srec truncated", "S1071000010203\n", nullptr},
      {"ihex checksum", ":0400000001020304F3\n:00000001FF\n", "bad checksum"},
      {"ihex type", ":00000006FA\n", nullptr},
      {"ihex segment length", ":0100000210ED\n", "bad extended address record length"},
      {"tekhex checksum", "%0781011\n", "bad checksum"},
      {"tekhex short payload", "%4A6FF1000\n", "truncated"},
      {"tekhex bad number", "%0B6CEZZ0102\n", nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    kox2::captured_messages cap;
    elfb::temp_file f(kox2::text_bytes(c.text));
    kox *abfd = kox_openr(f.path(), nullptr);
    EXPECT_FALSE(kox_check_format(abfd, kox_object));
    EXPECT_NE(kox_get_error(), kox_error_no_error);
    if (c.message != nullptr) {
      EXPECT_NE(kox2::messages.find(c.message), std::string::npos) << kox2::messages;
    }
    kox_close(abfd);
  }
}

} // namespace

namespace {

// A full disk: every format reports the failed write instead of ending the
// program or claiming success.
TEST(DumpDamage, WriteFailuresAreErrors)
{
  // Writes to this device fail for lack of space although opening it succeeds.
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  for (const char *target : {"srec", "symbolsrec", "ihex", "tekhex", "binary"}) {
    SCOPED_TRACE(target);
    kox *obfd = kox_openw("/dev/full", target);
    ASSERT_NE(obfd, nullptr);
    ASSERT_TRUE(kox_set_format(obfd, kox_object));
    kox_section *s = kox_make_section(obfd, ".data");
    s->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
    s->size = 8192;
    bytes data = pattern(8192, 1);
    bool wrote = kox_set_section_contents(obfd, s, data.data(), 0, s->size);
    // A format may fail while taking the contents or only when closing, and either is accepted.
    // kox_close runs only after a successful write.
    bool closed = wrote && kox_close(obfd);
    EXPECT_FALSE(closed);
    // The error is read before the clean-up call below, which could change it. That call is for a
    // handle kox_close has not been given yet; otherwise obfd must not be used again.
    EXPECT_EQ(kox_get_error(), kox_error_system_call);
    if (!wrote)
      kox_close_all_done(obfd);
  }
}

} // namespace
