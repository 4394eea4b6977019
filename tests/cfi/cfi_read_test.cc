// Reading hand-built CFI sections: pointer encodings, augmentations, entry
// formats, the FDE index and the precedence of ".debug_frame", and a table
// of damaged sections, each of which must end in its own complaint (and
// never in a crash, a hang or a read outside the section).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "tests/cfi/cfi_test_support.h"

using cfitest::cfi_image;

namespace {

// Writes VALUE in the format of the low four bits of ENC.
void put_encoded(cfi_image &img, uint8_t enc, int64_t value)
{
  // Pointers here are those of a 32-bit target: the absolute formats 0x00 and 0x08 take four
  // bytes. Signed and unsigned fixed-size formats can share a case because truncation leaves the
  // same low bytes, while the two LEB128 forms differ in how the last group's top bit is read.
  switch (enc & 0x0f) {
  case 0x00:
  case 0x03:
  case 0x08:
  case 0x0b: img.u32(static_cast<uint64_t>(value)); break;
  case 0x01: img.uleb(static_cast<uint64_t>(value)); break;
  case 0x09: img.sleb(value); break;
  case 0x02:
  case 0x0a: img.u16(static_cast<uint64_t>(value)); break;
  case 0x04:
  case 0x0c: img.u64(static_cast<uint64_t>(value)); break;
  // FAIL() returns from this helper alone. The calling test goes on with a field that was never
  // written, so a new format needs a case here first.
  default: FAIL() << "no format " << int(enc);
  }
}

// A pointer the indirect encoding refers to: the test's "file" holds the
// value 0x08049abc at 0x0804a000.
bool read_test_pointer(void *, CORE_ADDR addr, CORE_ADDR *value)
{
  // Any other address fails and leaves *value alone. The "indirect pointer the file does not hold"
  // case of DamagedSections depends on this: its pointer is 0x2000.
  if (addr != 0x0804a000)
    return false;
  *value = 0x08049abc;
  return true;
}

// One row per encoding. The expected start is a function because the pc-relative results depend on
// where the field lands in the image, which is known only once the CIE has been written.
struct encoding_case {
  const char *name;
  uint8_t enc;
  int64_t raw; // what the field holds
  // The start expected, given the field's section offset.
  std::function<CORE_ADDR(size_t field)> expect;
  size_t pad_before = 0; // bytes between the CIE pointer and the field
};

// The three bases differ, so a start computed from the wrong one cannot match by accident: 0x100
// gives 0x08048100 against TEXT, but 0x0806a100 against DATA.
const CORE_ADDR SECT = 0x08050000, DATA = 0x0806a000, TEXT = 0x08048000;

} // namespace

TEST_F(CfiTest, FdeStartInEveryPointerEncoding)
{
  // The low four bits give the format, the next three the base, and 0x80 asks for one more load
  // through the result. "sdata2 negative" must sign-extend from 16 bits to a 32-bit address,
  // giving 0xfffffffe and not 0xfffe. "funcrel" expects its raw value back, so that base adds
  // nothing here.
  const encoding_case cases[] = {
      {"absptr", 0x00, 0x08048100, [](size_t) { return 0x08048100u; }},
      {"udata2", 0x02, 0x1234, [](size_t) { return 0x1234u; }},
      {"sdata2 negative", 0x0a, -2, [](size_t) { return 0xfffffffeu; }},
      {"udata4", 0x03, 0x80000000, [](size_t) { return 0x80000000u; }},
      {"udata8", 0x04, 0x0804c000, [](size_t) { return 0x0804c000u; }},
      {"uleb128", 0x01, 0x0804c010, [](size_t) { return 0x0804c010u; }},
      {"sleb128", 0x09, 0x0804c020, [](size_t) { return 0x0804c020u; }},
      {"pcrel sdata4", 0x1b, -0x10000,
       [](size_t f) { return static_cast<CORE_ADDR>(SECT + f - 0x10000); }},
      {"pcrel udata4", 0x13, 0x40,
       [](size_t f) { return static_cast<CORE_ADDR>(SECT + f + 0x40); }},
      {"pcrel sdata2", 0x1a, -8, [](size_t f) { return static_cast<CORE_ADDR>(SECT + f - 8); }},
      {"textrel udata4", 0x23, 0x100, [](size_t) { return TEXT + 0x100; }},
      {"datarel sdata4", 0x3b, -0x20, [](size_t) { return DATA - 0x20; }},
      {"funcrel", 0x43, 0x500, [](size_t) { return 0x500u; }},
      {"indirect pcrel", 0x9b, 0, [](size_t) { return 0x08049abcu; }},
  };
  for (const encoding_case &c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture lives for the whole test, not for one case. Without this reset, complaints and
    // FDEs would pile up and the count of one below would fail from the second case on.
    problems().clear();
    table_ = cfi_table{};
    cfi_image img;
    size_t cie = img.cie("zR", c.enc);
    img.open_fde(cie);
    // Taken after the length and CIE pointer but before the initial location, so it is the offset
    // of that field itself. Pc-relative values count from there, not from the start of the entry.
    size_t field = img.size();
    int64_t raw = c.raw;
    // The distance has to be worked out here, since it depends on the field's position. With the
    // field at offset 0x20, for example, it is 0x0804a000 - 0x08050020 = -0x6020.
    if (c.enc == 0x9b) // the field points at 0x0804a000
      raw = static_cast<int64_t>(0x0804a000) - static_cast<int64_t>(SECT + field);
    put_encoded(img, c.enc, raw);
    // A range is a length, so neither base nor indirection applies to it: 0x9b becomes 0x0b, a
    // plain signed four-byte value.
    put_encoded(img, c.enc & 0x0f, 0x10); // range: the format without base
    // The empty augmentation data of the FDE. Its length byte must be there because the CIE's
    // string begins with "z".
    img.uleb(0);
    img.close();
    read(img, SECT, DATA, TEXT, read_test_pointer);
    EXPECT_EQ(all_problems(), "");
    ASSERT_EQ(fde_count(), 1u);
    CORE_ADDR start = c.expect(field);
    const cfi_fde *f = find(start);
    // A fatal check, because the lines below dereference the result. It ends the whole test, so
    // the remaining encodings are not tried after such a failure.
    ASSERT_NE(f, nullptr) << std::hex << start;
    EXPECT_EQ(f->start, start);
    EXPECT_EQ(f->range, 0x10u);
    // The range is half open: the first address past it belongs to no FDE.
    EXPECT_EQ(find(start + 0x10), nullptr);
  }
}

TEST_F(CfiTest, AlignedEncodingSkipsToTheNextPointerBoundary)
{
  // A CIE of 17 bytes, so that the FDE's field does not start aligned.
  cfi_image img2;
  // Written by hand because the size matters: 8 bytes of length and id, 1 of version, 3 of "zR",
  // then five single bytes make 17. Closing without padding keeps it so.
  size_t cie2 = img2.open_cie();
  img2.u8(1);
  img2.str("zR");
  img2.uleb(1);
  img2.sleb(-4);
  img2.u8(8);
  img2.uleb(1);
  img2.u8(0x50);
  img2.close(false);
  img2.open_fde(cie2);
  // The FDE starts at 17 and its header takes 8 bytes, so the field is at 25 and three padding
  // bytes bring it to 28. SECT is itself a multiple of 4, so aligning the offset and aligning the
  // address agree.
  size_t field = img2.size();
  while (img2.size() % 4 != 0)
    img2.u8(0xaa); // skipped padding
  img2.u32(0x0804b000);
  // The range follows directly as a plain four-byte value.
  img2.u32(0x20);
  img2.uleb(0);
  img2.close();
  // Guards the premise: if the CIE's size changed so that the field became aligned, no padding
  // would be skipped and the test would prove nothing.
  ASSERT_NE(field % 4, 0u);
  read(img2, SECT);
  EXPECT_EQ(all_problems(), "");
  const cfi_fde *f = find(0x0804b010);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->start, 0x0804b000u);
}

TEST_F(CfiTest, AugmentationsAndCieVersions)
{
  // Each case builds its own CIE and says how an FDE under it has to be written, then what the
  // reader should have taken from the CIE.
  struct aug_case {
    const char *name;
    std::function<size_t(cfi_image &)> make_cie;
    // True exactly for the strings that begin with "z". In those the FDE carries a length and data
    // before its program; in the others the program follows the range at once.
    bool fde_has_aug_data;
    // The encoding of the FDE's pointers: the value given for the letter R, or 0x00 (absolute)
    // when the string has no R.
    uint8_t enc;
    uint64_t ra_column;
    int signal;
  };
  // Writes the part from the version to the return column. The caller must have opened the CIE,
  // and must add the augmentation data, the rules and the close itself.
  auto cie_body = [](cfi_image &img, int version, const std::string &aug, uint64_t ra) {
    img.u8(version);
    img.str(aug);
    if (aug.rfind("eh", 0) == 0)
      img.u32(0xdeadbeef); // the old exception-table pointer
    // Version 4 puts an address size and a segment selector size between the string and the
    // alignment factors.
    if (version == 4) {
      img.u8(4);
      img.u8(0);
    }
    img.uleb(1);
    img.sleb(-4);
    // In version 1 the return column is a single byte, later a ULEB128. Column 300 would not fit
    // in a byte, so the case that uses it is a version 3 CIE.
    if (version == 1)
      img.u8(ra);
    else
      img.uleb(ra);
  };
  const aug_case cases[] = {
      {"zR", [&](cfi_image &img) { return img.cie("zR", 0x1b); }, true, 0x1b, 8, 0},
      {"zPLR",
       [&](cfi_image &img) {
         size_t at = img.open_cie();
         cie_body(img, 1, "zPLR", 8);
         // Seven bytes: one for the personality's encoding, four for its pointer, one each for L
         // and R. The data follows the order of the letters, so the personality must be stepped
         // over correctly to reach R's encoding.
         img.uleb(7);
         img.u8(0x9b); // personality: indirect pc-relative
         img.u32(0x1234);
         img.u8(0x1b); // LSDA encoding
         img.u8(0x1b); // FDE encoding
         img.initial_rules();
         img.close();
         return at;
       },
       true, 0x1b, 8, 0},
      {"zP with an absolute personality and no R",
       [&](cfi_image &img) {
         size_t at = img.open_cie();
         cie_body(img, 1, "zP", 8);
         img.uleb(5);
         img.u8(0x00);
         img.u32(0x08048000);
         img.initial_rules();
         img.close();
         return at;
       },
       true, 0x00, 8, 0},
      {"zL",
       [&](cfi_image &img) {
         size_t at = img.open_cie();
         cie_body(img, 1, "zL", 8);
         img.uleb(1);
         img.u8(0x1b);
         img.initial_rules();
         img.close();
         return at;
       },
       true, 0x00, 8, 0},
      {"zRS (signal frame)", [&](cfi_image &img) { return img.cie("zRS", 0x1b); }, true, 0x1b, 8,
       1},
      {"z with a letter of later producers after R",
       [&](cfi_image &img) {
         size_t at = img.open_cie();
         cie_body(img, 1, "zRX", 8);
         // One byte for R and two for X. The length tells the reader where the rules begin
         // although it cannot interpret X; compare the "xq" case of DamagedSections, which has no
         // "z" and so no length.
         img.uleb(3);
         img.u8(0x1b);
         img.u8(0x77); // the unknown letter's data, skipped by length
         img.u8(0x77);
         img.initial_rules();
         img.close();
         return at;
       },
       true, 0x1b, 8, 0},
      {"eh",
       [&](cfi_image &img) {
         size_t at = img.open_cie();
         cie_body(img, 1, "eh", 8);
         img.initial_rules();
         img.close();
         return at;
       },
       false, 0x00, 8, 0},
      {"empty augmentation, version 3, wide return column",
       [&](cfi_image &img) {
         size_t at = img.open_cie();
         cie_body(img, 3, "", 300);
         img.initial_rules();
         img.close();
         return at;
       },
       false, 0x00, 300, 0},
      {"version 4 with address size",
       [&](cfi_image &img) {
         size_t at = img.open_cie();
         cie_body(img, 4, "", 8);
         img.initial_rules();
         img.close();
         return at;
       },
       false, 0x00, 8, 0},
  };
  for (const aug_case &c : cases) {
    SCOPED_TRACE(c.name);
    problems().clear();
    table_ = cfi_table{};
    cfi_image img;
    size_t cie = c.make_cie(img);
    // SECT is given both here and to the read below. The two must agree, or the starts encoded
    // with 0x1b would come out shifted.
    img.fde(cie, 0x08048400, 0x40, {0x41, 0x0e, 8}, c.enc, c.fde_has_aug_data, SECT);
    read(img, SECT);
    EXPECT_EQ(all_problems(), "");
    const cfi_fde *f = find(0x08048410);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->start, 0x08048400u);
    EXPECT_EQ(f->cie->ra_column, c.ra_column);
    EXPECT_EQ(f->cie->signal_frame, c.signal);
    EXPECT_EQ(f->cie->code_align, 1u);
    EXPECT_EQ(f->cie->data_align, -4);
    // The FDE's program is exactly what was written after its header.
    ASSERT_GE(f->end - f->instructions, 3);
    EXPECT_EQ(std::vector<unsigned char>(f->instructions, f->instructions + 3),
              (std::vector<unsigned char>{0x41, 0x0e, 8}));
  }
}

TEST_F(CfiTest, DebugFrameEntriesIn32And64BitFormats)
{
  cfi_image img;
  // Selects the .debug_frame form, in which a CIE pointer is an offset from the start of the
  // section rather than a distance back from the field.
  img.eh = false;
  size_t cie32 = img.cie("", 0, 3);
  img.fde(cie32, 0x1000, 0x100, {}, 0x00, false);
  size_t cie64 = img.open_cie(true);
  img.u8(3);
  img.str("");
  img.uleb(1);
  img.sleb(-4);
  img.uleb(8);
  img.initial_rules();
  img.close();
  img.open_fde(cie64, true);
  // The 64-bit format widens the entry's length and CIE pointer, not the target's addresses, so
  // start and range remain four bytes each.
  img.u32(0x2000);
  img.u32(0x80);
  img.close();
  read(img);
  EXPECT_EQ(all_problems(), "");
  ASSERT_EQ(table_.debug_count, 2u);
  ASSERT_NE(find(0x1050), nullptr);
  const cfi_fde *f = find(0x207f);
  ASSERT_NE(f, nullptr);
  // Shows that the wide CIE pointer led to the 64-bit CIE and not to the first one, whose rules
  // are otherwise alike.
  EXPECT_EQ(f->cie->offset, cie64);
  EXPECT_EQ(find(0x2080), nullptr);
}

TEST_F(CfiTest, DebugFrameTakesPrecedenceOverEhFrame)
{
  cfi_image eh;
  size_t ecie = eh.cie("zR", 0x00);
  eh.fde(ecie, 0x1000, 0x100, {0x0e, 16}, 0x00);
  // Shares the CIE of the FDE above but has no rival in .debug_frame. It shows that precedence is
  // decided per address: one section does not hide the other as a whole.
  eh.fde(ecie, 0x1100, 0x100, {0x0e, 24}, 0x00); // only .eh_frame covers this
  cfi_image dbg;
  dbg.eh = false;
  size_t dcie = dbg.cie("", 0);
  dbg.fde(dcie, 0x1000, 0x100, {0x0e, 32}, 0x00, false);
  // The order of reading does not matter.
  read(eh);
  // Read second and still expected to win at 0x1080, so the answer cannot come from taking
  // whichever section was read first.
  read(dbg);
  EXPECT_EQ(all_problems(), "");
  const cfi_fde *f = find(0x1080);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cie->section->eh_frame, 0);
  f = find(0x1180);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cie->section->eh_frame, 1);
}

TEST_F(CfiTest, IndexFindsTheCoveringFde)
{
  cfi_image img;
  size_t cie = img.cie("zR", 0x00);
  // Out of order, with a gap, a zero-length FDE, one nested inside a long
  // one, and one at the top of the address space.
  img.fde(cie, 0x3000, 0x100, {}, 0x00);
  img.fde(cie, 0x1000, 0x100, {}, 0x00);
  // Covers no address, yet it is still kept and counted, which the total of 206 below includes.
  img.fde(cie, 0x2000, 0x0, {}, 0x00);
  img.fde(cie, 0x5000, 0x1000, {}, 0x00);
  img.fde(cie, 0x5800, 0x10, {}, 0x00);
  // Start plus range is 0x100000000, which is 0 in 32 bits. A test of the form addr < start +
  // range would miss 0xffffffff there.
  img.fde(cie, 0xfffffff0, 0x10, {}, 0x00);
  // Adjacent ranges without gaps: the last starts at 0x100000 + 199 * 0x40 = 0x1031c0 and ends
  // before 0x103200, the two edges probed below.
  for (uint32_t i = 0; i < 200; ++i)
    img.fde(cie, 0x100000 + i * 0x40, 0x40, {}, 0x00);
  read(img);
  ASSERT_EQ(fde_count(), 206u);
  struct probe {
    CORE_ADDR addr;
    CORE_ADDR start; // 1: none
  };
  // The hard probe is 0x5810. The nearest start below it is 0x5800, whose range has just ended, so
  // the search must go further back to the enclosing FDE at 0x5000. At 0x5808 the inner one wins.
  const probe probes[] = {
      {0x0fff, 1},
      {0x1000, 0x1000},
      {0x10ff, 0x1000},
      {0x1100, 1},
      {0x2000, 1},
      {0x3050, 0x3000},
      {0x5000, 0x5000},
      {0x57ff, 0x5000},
      {0x5808, 0x5800},
      {0x5810, 0x5000},
      {0x5fff, 0x5000},
      {0x6000, 1},
      {0xfffffff0, 0xfffffff0},
      {0xffffffff, 0xfffffff0},
      {0x100000, 0x100000},
      {0x10003f, 0x100000},
      {0x100040, 0x100040},
      {0x1031ff, 0x1031c0},
      {0x103200, 1},
      {0, 1},
  };
  // Null is handled apart, so a missing FDE is recorded without being dereferenced and the other
  // probes still run.
  for (const probe &p : probes) {
    const cfi_fde *f = find(p.addr);
    if (p.start == 1)
      EXPECT_EQ(f, nullptr) << std::hex << p.addr;
    else if (f == nullptr)
      ADD_FAILURE() << "nothing covers " << std::hex << p.addr;
    else
      EXPECT_EQ(f->start, p.start) << std::hex << p.addr;
  }
}

TEST_F(CfiTest, ZeroPaddingAndTerminatorsBetweenEntries)
{
  cfi_image img;
  size_t cie = img.cie("zR", 0x00);
  // A zero length word must not stop the reader: both FDEs come after one, and they still refer
  // back to the CIE before it.
  img.u32(0); // a terminator in the middle
  img.fde(cie, 0x1000, 0x10, {}, 0x00);
  img.u32(0);
  img.fde(cie, 0x2000, 0x10, {}, 0x00);
  img.u32(0);
  read(img);
  EXPECT_EQ(all_problems(), "");
  EXPECT_EQ(fde_count(), 2u);
  EXPECT_NE(find(0x2008), nullptr);
}

TEST_F(CfiTest, MisalignedEntryIsRetriedAtTheNextBoundary)
{
  cfi_image img;
  size_t cie = img.cie("zR", 0x00);
  img.fde(cie, 0x1000, 0x10, {}, 0x00);
  // A three-byte entry (too short for its CIE pointer: skipped) and a stray
  // byte after it: the next length is read one byte off, runs past the end,
  // and the next 4-byte boundary holds the next entry.
  img.u32(3);
  img.u8(0xff);
  img.u8(0xff);
  img.u8(0xff);
  img.u8(0xff);
  img.fde(cie, 0x2000, 0x10, {}, 0x00);
  // The complaint counter is shared beyond this fixture, so it must start from zero for the exact
  // count of 1 below.
  clear_complaints(&symfile_complaints, 0, 0);
  read(img);
  EXPECT_TRUE(reported("Corrupt data in test:.eh_frame; align 4 workaround apparently succeeded"))
      << all_problems();
  // The complaint is counted under its own format.
  EXPECT_EQ(complaint_count(&symfile_complaints,
                            "Corrupt data in %s:%s; align 4 workaround apparently succeeded"),
            1);
  EXPECT_TRUE(reported("truncated entry")) << all_problems();
  EXPECT_NE(find(0x2004), nullptr);
}

// Each damaged section reports its fault, keeps what came before it, and
// never reads outside the bytes it was given.
TEST_F(CfiTest, DamagedSections)
{
  // The damage goes into one image through build. A zero in either address field turns that check
  // off.
  struct damage_case {
    const char *name;
    std::function<void(cfi_image &)> build;
    const char *problem;   // part of a reported problem
    CORE_ADDR still_found; // an FDE read before the damage (0: none)
    CORE_ADDR not_found;   // the damaged FDE's address (0: none)
  };
  const damage_case cases[] = {
      {"unknown augmentation without z",
       [](cfi_image &img) {
         // The good CIE takes 0x18 bytes and the FDE after it 0x14, which puts the next entry at
         // 0x2c. The offsets in the expected messages rely on that, so changing either entry means
         // changing the texts.
         size_t good = img.cie("zR", 0x00);
         img.fde(good, 0x1000, 0x10, {}, 0x00);
         size_t odd = img.open_cie();
         img.u8(1);
         img.str("xq");
         img.uleb(1);
         img.sleb(-4);
         img.u8(8);
         img.close();
         img.fde(odd, 0x2000, 0x10, {}, 0x00, false);
       },
       "unknown augmentation \"xq\" in the CIE at offset 0x2c of test:.eh_frame; its FDEs are "
       "skipped",
       0x1000, 0x2000},
      {"cyclic CIE pointers",
       [](cfi_image &img) {
         size_t good = img.cie("zR", 0x00);
         img.fde(good, 0x1000, 0x10, {}, 0x00);
         // Two FDEs, each naming the other as its CIE.
         size_t a = img.size();
         img.open_fde(a + 24);
         img.u32(0x2000);
         img.u32(0x10);
         img.u32(0);
         img.close();
         img.open_fde(a);
         img.u32(0x3000);
         img.u32(0x10);
         img.u32(0);
         img.close();
       },
       "an FDE where its CIE should be", 0x1000, 0x2000},
      {"CIE pointer to itself",
       [](cfi_image &img) {
         // The argument is evaluated before the entry is opened, so it is the offset at which this
         // very FDE begins.
         img.open_fde(img.size());
         img.u32(0x2000);
         img.u32(0x10);
         img.close();
       },
       "an FDE where its CIE should be", 0, 0x2000},
      {"CIE pointer before the section",
       [](cfi_image &img) {
         img.open_fde(0);
         // Overwrites the CIE pointer, the last four bytes written so far. In .eh_frame it is
         // subtracted from the field's own offset, so 4 - 0x7fffffff falls far below zero.
         img.set32(img.size() - 4, 0x7fffffff);
         img.u32(0x2000);
         img.u32(0x10);
         img.close();
       },
       "leads before the section", 0, 0x2000},
      {"FDE whose CIE pointer lands on a terminator",
       [](cfi_image &img) {
         size_t good = img.cie("zR", 0x00);
         img.fde(good, 0x1000, 0x10, {}, 0x00);
         size_t zero = img.size();
         img.u32(0);
         img.fde(zero, 0x2000, 0x10, {}, 0x00);
       },
       "no CIE at offset 0x2c", 0x1000, 0x2000},
      {"truncated FDE header",
       [](cfi_image &img) {
         size_t good = img.cie("zR", 0x00);
         img.fde(good, 0x1000, 0x10, {}, 0x00);
         img.open_fde(good);
         img.u16(0x2000); // the initial location stops half-way
         img.close();
       },
       "a pointer runs past the end of its entry", 0x1000, 0x2000},
      {"length past the section end",
       [](cfi_image &img) {
         size_t good = img.cie("zR", 0x00);
         img.fde(good, 0x1000, 0x10, {}, 0x00);
         size_t at = img.fde(good, 0x2000, 0x10, {}, 0x00);
         // The returned offset is that of the entry's length word, which is patched after closing
         // so that close() does not set it again.
         img.set32(at, 0x1000);
       },
       "Corrupt data in test:.eh_frame", 0x1000, 0x2000},
      {"length cut by the section end",
       [](cfi_image &img) {
         size_t good = img.cie("zR", 0x00);
         img.fde(good, 0x1000, 0x10, {}, 0x00);
         img.u16(0x10);
       },
       "the entry's length is truncated", 0x1000, 0},
      {"64-bit length escape with a huge length",
       [](cfi_image &img) {
         size_t good = img.cie("zR", 0x00);
         img.fde(good, 0x1000, 0x10, {}, 0x00);
         img.u32(0xffffffff);
         // The body would begin at 0x2c + 4 + 8 = 0x38, and adding this length wraps round to
         // 0x28, which looks like a place inside the section. The bound has to be checked against
         // the bytes left, not by a sum.
         img.u64(0xfffffffffffffff0ull);
         img.u64(0);
       },
       "the entry's length 0xfffffffffffffff0 runs past the end of the section", 0x1000, 0},
      {"64-bit length escape cut short",
       [](cfi_image &img) {
         size_t good = img.cie("zR", 0x00);
         img.fde(good, 0x1000, 0x10, {}, 0x00);
         img.u32(0xffffffff);
         // Only four of the eight length bytes that the escape promises.
         img.u32(0x10);
       },
       "the entry's length is truncated", 0x1000, 0},
      {"CIE version 2",
       [](cfi_image &img) {
         size_t bad = img.cie("zR", 0x00, 2);
         img.fde(bad, 0x2000, 0x10, {}, 0x00);
       },
       "CIE version 2 is not 1, 3 or 4", 0, 0x2000},
      {"augmentation string without its NUL",
       [](cfi_image &img) {
         img.open_cie();
         img.u8(1);
         img.u8('z');
         img.u8('R');
         // Left unpadded, since a zero byte of padding would end the string.
         img.close(false);
       },
       "augmentation string is not terminated", 0, 0},
      {"augmentation data longer than the CIE",
       [](cfi_image &img) {
         img.open_cie();
         img.u8(1);
         img.str("zR");
         img.uleb(1);
         img.sleb(-4);
         img.u8(8);
         img.uleb(100);
         img.u8(0x1b);
         img.close();
       },
       "the CIE's augmentation data runs past its end", 0, 0},
      {"augmentation letters reading past their data",
       [](cfi_image &img) {
         size_t bad = img.open_cie();
         img.u8(1);
         img.str("zPR");
         img.uleb(1);
         img.sleb(-4);
         img.u8(8);
         // R's encoding byte does exist in the entry, just past these five bytes. The letters must
         // therefore be bounded by the augmentation length and not by the end of the CIE.
         img.uleb(5); // room for the personality only, not for R's encoding
         img.u8(0x00);
         img.u32(0x08048000);
         img.u8(0x1b);
         img.initial_rules();
         img.close();
         img.fde(bad, 0x2000, 0x10, {}, 0x1b);
       },
       "the CIE's augmentation letters need more data than it holds", 0, 0x2000},
      {"FDE augmentation data longer than the FDE",
       [](cfi_image &img) {
         size_t good = img.cie("zR", 0x00);
         img.open_fde(good);
         img.u32(0x2000);
         img.u32(0x10);
         img.uleb(50);
         img.close();
       },
       "the FDE's augmentation data runs past its end", 0, 0x2000},
      {"unknown encoding format",
       [](cfi_image &img) {
         size_t bad = img.cie("zR", 0x07);
         img.fde(bad, 0x2000, 0x10, {}, 0x00);
       },
       "an unknown pointer-encoding format", 0, 0x2000},
      {"unknown encoding base",
       [](cfi_image &img) {
         // The format bits (0x03) are valid, so the base 0x60 alone is at fault.
         size_t bad = img.cie("zR", 0x63);
         img.fde(bad, 0x2000, 0x10, {}, 0x00);
       },
       "an unknown pointer-encoding base", 0, 0x2000},
      {"indirect pointer the file does not hold",
       [](cfi_image &img) {
         // Indirect (0x80) over a plain four-byte address (0x03): the value 0x2000 is looked up
         // through read_test_pointer, which refuses it.
         size_t bad = img.cie("zR", 0x83);
         img.fde(bad, 0x2000, 0x10, {}, 0x83);
       },
       "an indirect pointer whose target the file does not hold", 0, 0x2000},
      {"personality pointer with an unknown encoding",
       [](cfi_image &img) {
         img.open_cie();
         img.u8(1);
         img.str("zP");
         img.uleb(1);
         img.sleb(-4);
         img.u8(8);
         img.uleb(5);
         // Without a known format the pointer's size is unknown too, so the reader cannot step
         // over it. The expected text names the personality, to tell this apart from a bad FDE
         // encoding.
         img.u8(0x0f);
         img.u32(0);
         img.close();
       },
       "the CIE's personality pointer: an unknown pointer-encoding format", 0, 0},
  };
  for (const damage_case &c : cases) {
    SCOPED_TRACE(c.name);
    problems().clear();
    table_ = cfi_table{};
    cfi_image img;
    c.build(img);
    // All bases are zero, so addresses equal section offsets; the pointer reader is needed by the
    // indirect case.
    read(img, 0, 0, 0, read_test_pointer);
    EXPECT_TRUE(reported(c.problem)) << all_problems();
    if (c.still_found) {
      EXPECT_NE(find(c.still_found), nullptr);
    }
    if (c.not_found) {
      EXPECT_EQ(find(c.not_found), nullptr);
    }
  }
}
