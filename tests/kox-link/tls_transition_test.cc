// Rewriting initial-exec thread-local accesses into local-exec ones: the
// three instruction forms the rewrite knows, and forms it does not know,
// which fail and leave every byte as it was.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf32-i386.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

void quiet(const char *, ...)
{
}

struct transition_case {
  const char *what;
  std::vector<unsigned char> before; // the bytes in front of the field
  bool ok;
  std::vector<unsigned char> after;
};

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
  ASSERT_GE(kox_section_read_size(text), 16u);
  kox_error_handler_type old = kox_set_error_handler(quiet);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> contents(kox_section_read_size(text), 0x55);
    contents[6] = c.before[0];
    contents[7] = c.before[1];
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

} // namespace
