// The x87 side of the i386 back end: the tag of an 80-bit value, the tag
// word conversions of FXSAVE images, and the "info float" text.

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "debugger/targets/arch/i386/i387-tdep.h"
#include "debugger/base/ui/ui-file.h"
#include "tests/i386/i386-fixture.h"

namespace {

// An 80-bit value from its sign, 15-bit exponent and 64-bit mantissa
// (integer bit included).
struct ext {
  unsigned char b[10];
  ext(int negative, unsigned exponent, uint64_t mantissa)
  {
    for (int i = 0; i < 8; i++)
      b[i] = (mantissa >> (8 * i)) & 0xff;
    b[8] = exponent & 0xff;
    b[9] = ((exponent >> 8) & 0x7f) | (negative ? 0x80 : 0);
  }
};

const uint64_t INT_BIT = uint64_t(1) << 63;
const uint64_t QUIET = uint64_t(1) << 62;

using I387Test = I386Test;

TEST_F(I387Test, TagOfAnExtendedValue)
{
  struct {
    const char *what;
    ext value;
    int tag;
  } cases[] = {
      {"one", {0, 0x3fff, INT_BIT}, I387_TAG_VALID},
      {"largest normal", {1, 0x7ffe, ~uint64_t(0)}, I387_TAG_VALID},
      {"zero", {0, 0, 0}, I387_TAG_ZERO},
      {"negative zero", {1, 0, 0}, I387_TAG_ZERO},
      {"denormal", {0, 0, 1}, I387_TAG_SPECIAL},
      {"pseudo-denormal", {0, 0, INT_BIT}, I387_TAG_SPECIAL},
      {"infinity", {0, 0x7fff, INT_BIT}, I387_TAG_SPECIAL},
      {"quiet NaN", {0, 0x7fff, INT_BIT | QUIET}, I387_TAG_SPECIAL},
      {"pseudo-infinity", {0, 0x7fff, 0}, I387_TAG_SPECIAL},
      {"unnormal", {0, 0x3fff, QUIET}, I387_TAG_SPECIAL},
  };
  for (const auto &c : cases)
    EXPECT_EQ(i387_tag_of(c.value.b), c.tag) << c.what;
}

// Eight 16-byte FXSAVE register slots, slot i holding st(i).
struct slots {
  unsigned char b[8 * 16];
  slots() { memset(b, 0, sizeof b); }
  void set(int i, const ext &v) { memcpy(b + 16 * i, v.b, 10); }
};

TEST_F(I387Test, FullTagWordFromAnAbridgedTag)
{
  slots s;
  s.set(1, ext(0, 0x3fff, INT_BIT)); // a normal number in st(1)
  s.set(2, ext(0, 0, 0));            // zero
  s.set(3, ext(0, 0x7fff, INT_BIT)); // infinity
  struct {
    unsigned abridged;
    int top;
    unsigned full;
  } cases[] = {
      // Only physical register 0 in use; with TOP 7 it is st(1).
      {0x01, 7, 0xfffc},
      // Nothing in use.
      {0x00, 0, 0xffff},
      // TOP 0: physical p is st(p): zero, valid, zero, special, then zeros.
      {0xff, 0, 0x5591},
      // TOP 2: physical 3 is st(1) (valid), 4 is st(2) (zero), 5 is st(3)
      // (special); the rest are empty.
      {0x38, 2, 0xf93f},
  };
  for (const auto &c : cases)
    EXPECT_EQ(i387_full_tag_word(c.abridged, c.top, s.b), c.full)
        << std::hex << c.abridged << " top " << c.top;
}

TEST_F(I387Test, AbridgedTagFromAFullTagWord)
{
  struct {
    unsigned full, abridged;
  } cases[] = {
      {0xffff, 0x00}, {0xfffc, 0x01}, {0x0000, 0xff}, {0x5555, 0xff},
      {0x3fff, 0x80}, {0xaaaa, 0xff}, {0xcfff, 0x40}, {0xfff3, 0x02},
  };
  for (const auto &c : cases)
    EXPECT_EQ(i387_abridged_tag(c.full), c.abridged) << std::hex << c.full;

  // Rebuilding the full word and abridging it again gives back every
  // abridged tag, whatever the registers hold and wherever TOP is.
  slots s;
  s.set(0, ext(0, 0x3fff, INT_BIT));
  s.set(5, ext(1, 0, 1));
  for (int top = 0; top < 8; top++)
    for (unsigned a = 0; a < 256; a++)
      ASSERT_EQ(i387_abridged_tag(i387_full_tag_word(a, top, s.b)), a) << a << " " << top;
}

std::string ext_class(const ext &v)
{
  ui_file *f = mem_fileopen();
  i387_print_ext_class(f, v.b);
  std::string text = KivStateTest::contents(f);
  ui_file_delete(f);
  return text;
}

TEST_F(I387Test, ValueDescriptions)
{
  std::string pad25(25, ' ');
  struct {
    const char *what;
    ext value;
    std::string text;
  } cases[] = {
      {"one", {0, 0x3fff, INT_BIT}, " +1" + pad25},
      {"minus two and a half", {1, 0x4000, INT_BIT | QUIET >> 1}, " -2.5" + std::string(23, ' ')},
      {"zero", {0, 0, 0}, " +0" + pad25},
      {"negative zero", {1, 0, 0}, " -0" + pad25},
      {"plus infinity", {0, 0x7fff, INT_BIT}, " +Inf"},
      {"minus infinity", {1, 0x7fff, INT_BIT}, " -Inf"},
      {"real indefinite", {1, 0x7fff, INT_BIT | QUIET}, " Real Indefinite (QNaN)"},
      {"positive quiet NaN", {0, 0x7fff, INT_BIT | QUIET}, " QNaN"},
      {"quiet NaN with payload", {1, 0x7fff, INT_BIT | QUIET | 1}, " QNaN"},
      {"signalling NaN", {0, 0x7fff, INT_BIT | 1}, " SNaN"},
      {"smallest denormal", {0, 0, 1}, " +3.645199531882474603e-4951 Denormal"},
      {"pseudo-denormal", {0, 0, INT_BIT}, " +3.362103143112093506e-4932 Pseudo-denormal"},
      {"unnormal", {0, 0x3fff, QUIET}, " Unsupported"},
      {"pseudo-infinity", {0, 0x7fff, 0}, " Unsupported"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ext_class(c.value), c.text) << c.what;
}

std::string float_state_text(const i387_float_state &state)
{
  ui_file *f = mem_fileopen();
  i387_print_float_state(f, &state);
  std::string text = KivStateTest::contents(f);
  ui_file_delete(f);
  return text;
}

TEST_F(I387Test, InfoFloatLayout)
{
  i387_float_state state;
  memset(&state, 0, sizeof state);
  // st(0) = 1 in physical register 7 (TOP 7); st(1) = +Inf in physical 0,
  // everything else empty.
  memcpy(state.st[0], ext(0, 0x3fff, INT_BIT).b, 10);
  memcpy(state.st[1], ext(0, 0x7fff, INT_BIT).b, 10);
  state.fstat = 0x3901; // TOP 7, IE and C0
  state.fctrl = 0x037f;
  state.ftag = 0x3ffe; // physical 7 valid, physical 0 special
  state.fiseg = 0x23;
  state.fioff = 0x08048000;
  state.foseg = 0x2b;
  state.fooff = 0xbffff000;
  state.fop = 0x1e8;
  EXPECT_EQ(float_state_text(state),
            "=>R7: Valid   0x3fff8000000000000000 +1                         \n"
            "  R6: Empty   0x00000000000000000000\n"
            "  R5: Empty   0x00000000000000000000\n"
            "  R4: Empty   0x00000000000000000000\n"
            "  R3: Empty   0x00000000000000000000\n"
            "  R2: Empty   0x00000000000000000000\n"
            "  R1: Empty   0x00000000000000000000\n"
            "  R0: Special 0x7fff8000000000000000 +Inf\n"
            "\n"
            "Status Word:         0x3901   IE                            C0         \n"
            "                       TOP: 7\n"
            "Control Word:        0x037f   IM DM ZM OM UM PM\n"
            "                       PC: Extended Precision (64-bits)\n"
            "                       RC: Round to nearest\n"
            "Tag Word:            0x3ffe\n"
            "Instruction Pointer: 0x23:0x08048000\n"
            "Operand Pointer:     0x2b:0xbffff000\n"
            "Opcode:              0xd9e8\n");

  // The other precision and rounding settings, a zero opcode, every
  // status flag.
  state.fctrl = 0x0000;
  state.fstat = 0x47ff; // TOP 0, all flags
  state.fop = 0;
  std::string text = float_state_text(state);
  EXPECT_NE(text.find("Status Word:         0x47ff   IE DE ZE OE UE PE   ES   SF   C0 C1 C2 "
                      "C3\n                       TOP: 0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Control Word:        0x0000                    \n"
                      "                       PC: Single Precision (24-bits)\n"
                      "                       RC: Round to nearest\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Opcode:              0x0000\n"), std::string::npos) << text;
  struct {
    unsigned control;
    const char *pc, *rc;
  } modes[] = {
      {0x0100, "Reserved", "Round to nearest"},
      {0x0600, "Double Precision (53-bits)", "Round down"},
      {0x0b00, "Extended Precision (64-bits)", "Round up"},
      {0x0c00, "Single Precision (24-bits)", "Round toward zero"},
  };
  for (const auto &m : modes) {
    state.fctrl = m.control;
    text = float_state_text(state);
    EXPECT_NE(text.find(std::string("PC: ") + m.pc + "\n                       RC: " + m.rc + "\n"),
              std::string::npos)
        << text;
  }
}

} // namespace
