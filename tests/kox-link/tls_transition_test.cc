// Rewriting initial-exec, general-dynamic and local-dynamic thread-local
// accesses into local-exec ones: the instruction forms the rewrites know,
// and forms they do not know, which fail and leave every byte as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf32-i386.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

// Puts an instruction pattern into a buffer of 0x55 filler, runs one i386 thread-local rewrite on
// it and compares the resulting bytes. The fixture object supplies the handle and the section,
// while the code bytes come from the case tables. A copy of the buffer taken before the call shows
// that a refused form was left unchanged. This handler swallows the reports that refusals cause;
// the old handler, and in the dynamic tests the section's sizes, are put back before the handle is
// closed.
void quiet(const char *, ...)
{
}

// One instruction form for the initial-exec rewrite; after is compared when ok is set, and
// otherwise the whole buffer must be unchanged.
struct transition_case {
  const char *what;
  std::vector<unsigned char> before; // the bytes in front of the field
  bool ok;
  std::vector<unsigned char> after;
};

// The one-byte form 0xa1 becomes 0xb8, a load of a constant into %eax, and the byte before it must
// survive. In the two-byte forms the register moves within the operand byte: 0x1d has 3 (%ebx) in
// its middle bits, and 0xc3 has the same 3 in its low bits. 0x8b 0x03 is refused because its
// operand is (%ebx), not an absolute address.
const transition_case cases[] = {
    {"movl to %eax", {0x90, 0xa1}, true, {0x90, 0xb8}},
    {"movl to %ebx", {0x8b, 0x1d}, true, {0xc7, 0xc3}},
    {"addl to %eax", {0x03, 0x05}, true, {0x81, 0xc0}},
    {"two no-ops", {0x90, 0x90}, false, {0x90, 0x90}},
    {"movl through a register", {0x8b, 0x03}, false, {0x8b, 0x03}},
    {"subl from memory", {0x2b, 0x05}, false, {0x2b, 0x05}},
};

TEST(TlsTransition, KnownFormsAreRewrittenOthersLeftAlone)
{
  kox *abfd = koxtest::open_kox(std::string(KOXLINK_FIXTURE_DIR) + "/koxlink_tls_use.o");
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  kox_section *text = kox_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  // The bytes set below reach index 11, so 16 leaves room around them.
  ASSERT_GE(kox_section_read_size(text), 16u);
  kox_error_handler_type old = kox_set_error_handler(quiet);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> contents(kox_section_read_size(text), 0x55);
    // The field is at offset 8, which puts the opcode bytes directly in front of it at 6 and 7.
    contents[6] = c.before[0];
    contents[7] = c.before[1];
    // A non-zero field, so that its clearing can be seen.
    for (int i = 8; i < 12; ++i)
      contents[i] = 0x11;
    std::vector<unsigned char> original = contents;
    Elf_Internal_Rela rel{8, 0, 0};
    EXPECT_EQ(elf_i386_tls_ie_to_le(abfd, text, contents.data(), rel, "v"), c.ok);
    if (c.ok) {
      EXPECT_EQ(contents[6], c.after[0]);
      EXPECT_EQ(contents[7], c.after[1]);
      EXPECT_EQ(contents[8], 0); // the field is cleared for the offset
    } else {
      EXPECT_EQ(contents, original);
      EXPECT_EQ(kox_get_error(), kox_error_bad_value);
    }
  }
  kox_set_error_handler(old);
  kox_close(abfd);
}

// The dynamic models: bytes around a field at offset 8 of a 32-byte
// section, the call's relocation at 13 unless a case says otherwise.
struct dynamic_case {
  const char *what;
  bool local_dynamic;
  std::vector<std::pair<size_t, unsigned char>> set; // bytes placed before the rewrite
  uint32_t field_at;
  int next_at; // -1: no relocation follows
  bool ok;
  size_t from; // where the rewritten sequence starts
  std::vector<unsigned char> after;
};

// The replacement has to fill the old leal and call exactly. With a scaled index they take 7 + 5 =
// 12 bytes from offset 5: 6 for loading %gs:0 and 6 for the long subtraction. With a register base
// they take 6 + 5 = 11, so the 5-byte subtraction 0x2d is used, unless a no-op at 17 makes it 12.
// Local dynamic subtracts nothing and fills its last 5 bytes with instructions that have no
// effect. In the last row the field ends at 32, so the call would start outside the section.
const dynamic_case dynamic_cases[] = {
    {"general dynamic, scaled index",
     false,
     {{5, 0x8d}, {6, 0x04}, {7, 0x1d}, {12, 0xe8}},
     8,
     13,
     true,
     5,
     {0x65, 0xa1, 0, 0, 0, 0, 0x81, 0xe8, 0x78, 0x56, 0x34, 0x12}},
    {"general dynamic, register base, trailing no-op",
     false,
     {{6, 0x8d}, {7, 0x83}, {12, 0xe8}, {17, 0x90}},
     8,
     13,
     true,
     6,
     {0x65, 0xa1, 0, 0, 0, 0, 0x81, 0xe8, 0x78, 0x56, 0x34, 0x12}},
    {"general dynamic, register base",
     false,
     {{6, 0x8d}, {7, 0x83}, {12, 0xe8}},
     8,
     13,
     true,
     6,
     {0x65, 0xa1, 0, 0, 0, 0, 0x2d, 0x78, 0x56, 0x34, 0x12}},
    {"local dynamic",
     true,
     {{6, 0x8d}, {7, 0x83}, {12, 0xe8}},
     8,
     13,
     true,
     6,
     {0x65, 0xa1, 0, 0, 0, 0, 0x90, 0x8d, 0x74, 0x26, 0}},
    {"no call after the leal", false, {{6, 0x8d}, {7, 0x83}, {12, 0x90}}, 8, 13, false, 0, {}},
    {"no relocation for the call", false, {{6, 0x8d}, {7, 0x83}, {12, 0xe8}}, 8, -1, false, 0, {}},
    {"the call's relocation elsewhere",
     false,
     {{6, 0x8d}, {7, 0x83}, {12, 0xe8}},
     8,
     20,
     false,
     0,
     {}},
    {"leal into another register", false, {{6, 0x8d}, {7, 0x8b}, {12, 0xe8}}, 8, 13, false, 0, {}},
    {"local dynamic with a scaled index",
     true,
     {{5, 0x8d}, {6, 0x04}, {7, 0x1d}, {12, 0xe8}},
     8,
     13,
     false,
     0,
     {}},
    {"sequence past the section's end", false, {{26, 0x8d}, {27, 0x83}}, 28, 33, false, 0, {}},
};

TEST(TlsTransition, DynamicModelsBecomeLocalExecOnlyInKnownForms)
{
  kox *abfd = koxtest::open_kox(std::string(KOXLINK_FIXTURE_DIR) + "/koxlink_tls_use.o");
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  kox_section *text = kox_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  // Both sizes are overwritten below on a section that belongs to the open handle, so they are
  // kept for restoring.
  const kox_size_type saved = text->size, saved_raw = text->raw_size;
  text->size = 32; // the rewrite reads the section's size, not the file
  text->raw_size = 0;
  kox_error_handler_type old = kox_set_error_handler(quiet);
  for (const auto &c : dynamic_cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> contents(32, 0x55);
    for (auto [at, byte] : c.set)
      contents[at] = byte;
    std::vector<unsigned char> original = contents;
    // The same relocation type serves the local-dynamic rows too; the flag passed to the rewrite
    // selects the model.
    Elf_Internal_Rela rel{c.field_at, 18, 0};
    // For -1 the cast wraps to a huge offset, but the call then passes a null pointer instead of
    // this record.
    Elf_Internal_Rela next{static_cast<kox_vma>(c.next_at), 4, 0};
    // Cleared for each row so that the error of an earlier refusal cannot be taken for this one's.
    kox_set_error(kox_error_no_error);
    // The offset 0x12345678 has four different bytes, so its little-endian order 78 56 34 12 is
    // visible in the result.
    EXPECT_EQ(elf_i386_tls_dynamic_to_le(abfd, text, contents.data(), rel,
                                         c.next_at < 0 ? nullptr : &next, c.local_dynamic,
                                         0x12345678, "v"),
              c.ok);
    if (c.ok) {
      std::vector<unsigned char> got(contents.begin() + c.from,
                                     contents.begin() + c.from + c.after.size());
      EXPECT_EQ(got, c.after);
      // Nothing outside the sequence is touched.
      for (size_t i = 0; i < c.from; ++i)
        EXPECT_EQ(contents[i], original[i]) << i;
      for (size_t i = c.from + c.after.size(); i < contents.size(); ++i)
        EXPECT_EQ(contents[i], original[i]) << i;
    } else {
      EXPECT_EQ(contents, original);
      EXPECT_EQ(kox_get_error(), kox_error_bad_value);
    }
  }
  text->size = saved;
  text->raw_size = saved_raw;
  kox_set_error_handler(old);
  kox_close(abfd);
}

// General dynamic into initial exec: the GOT register of the leal is kept
// as the base of the subtraction; the register-base form needs the no-op.
const dynamic_case initial_exec_cases[] = {
    {"scaled index through %ebx",
     false,
     {{5, 0x8d}, {6, 0x04}, {7, 0x1d}, {12, 0xe8}},
     8,
     13,
     true,
     5,
     {0x65, 0xa1, 0, 0, 0, 0, 0x2b, 0x83, 0xf8, 0xff, 0xff, 0xff}},
    {"register base %esi with a no-op",
     false,
     {{6, 0x8d}, {7, 0x86}, {12, 0xe8}, {17, 0x90}},
     8,
     13,
     true,
     6,
     {0x65, 0xa1, 0, 0, 0, 0, 0x2b, 0x86, 0xf8, 0xff, 0xff, 0xff}},
    {"register base without the no-op",
     false,
     {{6, 0x8d}, {7, 0x83}, {12, 0xe8}},
     8,
     13,
     false,
     0,
     {}},
    {"no call", false, {{5, 0x8d}, {6, 0x04}, {7, 0x1d}}, 8, 13, false, 0, {}},
};

TEST(TlsTransition, GeneralDynamicBecomesInitialExecOnlyInKnownForms)
{
  kox *abfd = koxtest::open_kox(std::string(KOXLINK_FIXTURE_DIR) + "/koxlink_tls_use.o");
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  kox_section *text = kox_get_section_by_name(abfd, ".text");
  ASSERT_NE(text, nullptr);
  const kox_size_type saved = text->size, saved_raw = text->raw_size;
  text->size = 32;
  text->raw_size = 0;
  kox_error_handler_type old = kox_set_error_handler(quiet);
  for (const auto &c : initial_exec_cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> contents(32, 0x55);
    for (auto [at, byte] : c.set)
      contents[at] = byte;
    std::vector<unsigned char> original = contents;
    Elf_Internal_Rela rel{c.field_at, 18, 0};
    // These rows all have the following relocation at 13, so it is passed without a null case.
    Elf_Internal_Rela next{static_cast<kox_vma>(c.next_at), 4, 0};
    kox_set_error(kox_error_no_error);
    // 0xfffffff8 is -8 as a 32-bit displacement and appears in the rewritten code as f8 ff ff ff.
    EXPECT_EQ(elf_i386_tls_gd_to_ie(abfd, text, contents.data(), rel, &next, 0xfffffff8, "v"),
              c.ok);
    if (c.ok) {
      EXPECT_EQ(std::vector<unsigned char>(contents.begin() + c.from,
                                           contents.begin() + c.from + c.after.size()),
                c.after);
    } else {
      EXPECT_EQ(contents, original);
      EXPECT_EQ(kox_get_error(), kox_error_bad_value);
    }
  }
  text->size = saved;
  text->raw_size = saved_raw;
  kox_set_error_handler(old);
  kox_close(abfd);
}

} // namespace
