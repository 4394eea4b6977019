/*
 * Exercises a bounds-checked reader over a byte buffer: fixed-width integers, LEB128 numbers,
 * strings and sub-views. Tables pair input bytes with expected results, and the tests build fresh
 * readers because a failure sticks to the reader that hit it. A failed read yields zero or null
 * and leaves the offset where it was, while a LEB128 overflow sets a separate flag and reading
 * goes on. Access at an explicit offset does not move the position; a failed integer read there
 * still sets the error, but a failed string lookup or view does not.
 */
#include "utility/byte-reader.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------------------
// Fixed-width reads: every width, both byte orders, signed and unsigned.

struct fixed_case {
  const char *what;
  bytes in;
  byte_order order;
  // In bytes, and equal to in.size() in the table, so one read must end exactly at the end of the
  // data.
  unsigned width;
  uint64_t unsigned_value;
  // The same bits taken as two's complement: 0x8234 is 33332, and 33332 - 65536 = -32204, which is
  // -0x7dcc.
  int64_t signed_value;
};

// Most rows set the top bit of the value, so that a missing or unwanted sign extension changes the
// result. The 0x7f and 1 rows cover values where both readings agree.
const fixed_case fixed_cases[] = {
    {"u8", {0x81}, byte_order::little, 1, 0x81, -127},
    {"u8 big", {0x7f}, byte_order::big, 1, 0x7f, 127},
    {"u16 little", {0x34, 0x82}, byte_order::little, 2, 0x8234, -0x7dcc},
    {"u16 big", {0x82, 0x34}, byte_order::big, 2, 0x8234, -0x7dcc},
    {"u32 little", {0x78, 0x56, 0x34, 0x92}, byte_order::little, 4, 0x92345678, -0x6dcba988},
    {"u32 big", {0x92, 0x34, 0x56, 0x78}, byte_order::big, 4, 0x92345678, -0x6dcba988},
    {"u32 positive", {0x01, 0x00, 0x00, 0x00}, byte_order::little, 4, 1, 1},
    {"u64 little",
     {0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0xf1},
     byte_order::little,
     8,
     0xf123456789abcdefull,
     static_cast<int64_t>(0xf123456789abcdefull)},
    {"u64 big",
     {0xf1, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef},
     byte_order::big,
     8,
     0xf123456789abcdefull,
     static_cast<int64_t>(0xf123456789abcdefull)},
};

TEST(ByteReader, FixedWidthReadsInBothByteOrders)
{
  for (const fixed_case &c : fixed_cases) {
    SCOPED_TRACE(c.what);
    byte_reader u(c.in.data(), c.in.size(), c.order);
    EXPECT_EQ(u.uint(c.width), c.unsigned_value);
    EXPECT_TRUE(u.ok());
    EXPECT_TRUE(u.at_end());
    // The unsigned read has used up all the bytes, so the signed read needs a new reader.
    byte_reader s(c.in.data(), c.in.size(), c.order);
    EXPECT_EQ(s.sint(c.width), c.signed_value);
    EXPECT_TRUE(s.ok());
    byte_reader r(c.in.data(), c.in.size(), c.order);
    // A width other than 8, 4 or 2 falls through to the one-byte read, so a new row must keep to
    // widths 1, 2, 4 and 8.
    uint64_t at = c.width == 8   ? r.u64_at(0)
                  : c.width == 4 ? r.u32_at(0)
                  : c.width == 2 ? r.u16_at(0)
                                 : r.u8_at(0);
    EXPECT_EQ(at, c.unsigned_value);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.offset(), 0u) << "reads at an offset do not move the position";
  }
}

TEST(ByteReader, NamedReadsAdvanceInOrder)
{
  // The bytes count up from 1, so a wrong value shows which bytes were read. After the one-byte
  // read the wider ones start at offsets 1, 3 and 7, so they must work at odd offsets.
  const bytes in = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
                    0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
  byte_reader le(in.data(), in.size(), byte_order::little);
  EXPECT_EQ(le.u8(), 0x01u);
  EXPECT_EQ(le.u16(), 0x0302u);
  EXPECT_EQ(le.u32(), 0x07060504u);
  EXPECT_EQ(le.u64(), 0x0f0e0d0c0b0a0908ull);
  // 1 + 2 + 4 + 8 = 15 bytes are used out of 21, which leaves 6.
  EXPECT_EQ(le.offset(), 15u);
  EXPECT_EQ(le.remaining(), 6u);
  byte_reader be(in.data(), in.size(), byte_order::big);
  EXPECT_EQ(be.u8(), 0x01u);
  EXPECT_EQ(be.u16(), 0x0203u);
  EXPECT_EQ(be.u32(), 0x04050607u);
  EXPECT_EQ(be.u64(), 0x08090a0b0c0d0e0full);
  EXPECT_TRUE(be.ok());
}

TEST(ByteReader, AddressesOfFourAndEightBytes)
{
  const bytes in = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
  byte_reader r4(in.data(), in.size(), byte_order::big);
  EXPECT_EQ(r4.address(4), 0x10203040u);
  EXPECT_EQ(r4.address(4), 0x50607080u);
  EXPECT_TRUE(r4.ok());
  byte_reader r8(in.data(), in.size(), byte_order::little);
  EXPECT_EQ(r8.address(8), 0x8070605040302010ull);
  EXPECT_TRUE(r8.ok());
  // Widths 0, 2 and 3 would fit in the eight bytes, so they are refused for the width itself. Two
  // bytes is a valid integer width but not a valid address width.
  for (unsigned bad : {0u, 2u, 3u, 16u}) {
    byte_reader r(in.data(), in.size());
    EXPECT_EQ(r.address(bad), 0u) << bad;
    EXPECT_TRUE(r.failed()) << bad;
    EXPECT_EQ(r.offset(), 0u) << bad;
  }
  byte_reader w(in.data(), in.size());
  EXPECT_EQ(w.uint(3), 0u);
  EXPECT_TRUE(w.failed());
}

// ---------------------------------------------------------------------------
// LEB128.

struct leb_case {
  const char *what;
  // One complete number, ending with the byte whose top bit is clear. The test relies on this to
  // work out the expected offset.
  bytes in;
  // For a signed number, bit 6 of the last byte is the sign and fills the bits above it. 0x80 0x7f
  // gives 127 << 7 = 16256 in 14 bits, and 16256 - 16384 = -128.
  bool is_signed;
  uint64_t value; // the low 64 bits, as the reader returns them
  // True when the number does not fit in 64 bits. Length alone does not count: padding that adds
  // no value bits, or that repeats the sign, is accepted.
  bool overflow;
};

// Seven bits per byte, lowest first: 0xe5 0x8e 0x26 is 101 + (14 << 7) + (38 << 14) = 624485. Nine
// bytes fill bits 0 to 62, so bit 0 of the tenth byte is bit 63 and its bit 1 is already bit 64.
// That is why a tenth byte of 0x01 fits unsigned and 0x02 overflows. For signed numbers the higher
// bits must repeat bit 63: a tenth byte of 0x40 has a negative sign but a clear bit 63, so it
// overflows.
const leb_case leb_cases[] = {
    {"zero", {0x00}, false, 0, false},
    {"one byte", {0x7f}, false, 127, false},
    {"two bytes", {0xe5, 0x8e, 0x26}, false, 624485, false},
    {"overlong zero", {0x80, 0x80, 0x80, 0x00}, false, 0, false},
    {"overlong one, twenty bytes",
     {0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
     false,
     1,
     false},
    {"max u64 in ten bytes",
     {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01},
     false,
     ~uint64_t{0},
     false},
    {"bit 63 alone",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
     false,
     uint64_t{1} << 63,
     false},
    {"bit 64 set in the tenth byte",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
     false,
     0,
     true},
    {"value bits in an eleventh byte",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
     false,
     0,
     true},
    {"signed zero", {0x00}, true, 0, false},
    {"signed -1", {0x7f}, true, ~uint64_t{0}, false},
    {"signed -128", {0x80, 0x7f}, true, static_cast<uint64_t>(int64_t{-128}), false},
    {"signed 63", {0x3f}, true, 63, false},
    {"signed 64", {0xc0, 0x00}, true, 64, false},
    {"signed -1 overlong", {0xff, 0xff, 0xff, 0x7f}, true, ~uint64_t{0}, false},
    {"signed nine bytes, sign from bit 62",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40},
     true,
     0xc000000000000000ull,
     false},
    {"int64 min in ten bytes",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7f},
     true,
     uint64_t{1} << 63,
     false},
    {"int64 max in ten bytes",
     {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00},
     true,
     0x7fffffffffffffffull,
     false},
    {"signed -1 in twelve bytes",
     {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
     true,
     ~uint64_t{0},
     false},
    {"signed: positive bit 63 with a negative sign",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40},
     true,
     0,
     true},
    {"signed: beyond int64 max",
     {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02},
     true,
     0,
     true},
    {"signed: below int64 min",
     {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7e},
     true,
     0x7fffffffffffffffull,
     true},
};

TEST(ByteReader, Leb128Table)
{
  for (const leb_case &c : leb_cases) {
    SCOPED_TRACE(c.what);
    bytes in = c.in;
    in.push_back(0xaa); // a following byte the number must not swallow
    byte_reader r(in.data(), in.size());
    uint64_t v = c.is_signed ? static_cast<uint64_t>(r.sleb128()) : r.uleb128();
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(r.overflowed(), c.overflow);
    EXPECT_TRUE(r.ok()) << "an overflow does not stop the reader";
    // Compared with the table's size, not that of the extended copy, so the added byte must still
    // be unread.
    EXPECT_EQ(r.offset(), c.in.size());
    EXPECT_EQ(r.u8(), 0xaau);
  }
}

TEST(ByteReader, UnterminatedLeb128FailsWithoutMoving)
{
  // The three 0x80 bytes all announce another byte, so the data runs out inside the number.
  // Reading 0x05 first makes the expected offset 1, which tells staying put apart from going back
  // to the start.
  const bytes in = {0x05, 0x80, 0x80, 0x80};
  for (bool is_signed : {false, true}) {
    byte_reader r(in.data(), in.size());
    EXPECT_EQ(r.u8(), 5u);
    uint64_t v = is_signed ? static_cast<uint64_t>(r.sleb128()) : r.uleb128();
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.offset(), 1u);
  }
  // With no data at all the read has to fail on the size, without touching the null pointer.
  byte_reader empty(nullptr, 0);
  EXPECT_EQ(empty.uleb128(), 0u);
  EXPECT_TRUE(empty.failed());
}

// ---------------------------------------------------------------------------
// The error state.

TEST(ByteReader, TruncatedReadsSetAStickyError)
{
  const bytes in = {0x01, 0x02, 0x03};
  // Each read needs more than the three bytes left at offset 0 or 1.
  struct step {
    const char *what;
    // Lambdas without captures convert to this plain pointer. They turn pointers and booleans into
    // numbers, so that one comparison with 0 covers every kind of failure.
    uint64_t (*read)(byte_reader &);
  };
  const step steps[] = {
      {"u32", [](byte_reader &r) -> uint64_t { return r.u32(); }},
      {"u64", [](byte_reader &r) -> uint64_t { return r.u64(); }},
      {"s32", [](byte_reader &r) -> uint64_t { return static_cast<uint64_t>(r.s32()); }},
      {"address 4", [](byte_reader &r) -> uint64_t { return r.address(4); }},
      {"skip 4", [](byte_reader &r) -> uint64_t { return r.skip(4); }},
      {"bytes 4", [](byte_reader &r) -> uint64_t { return r.bytes(4) != nullptr; }},
      {"seek 4", [](byte_reader &r) -> uint64_t { return r.seek(4); }},
      {"u32 at 0", [](byte_reader &r) -> uint64_t { return r.u32_at(0); }},
      {"u16 at 2", [](byte_reader &r) -> uint64_t { return r.u16_at(2); }},
  };
  for (const step &s : steps) {
    SCOPED_TRACE(s.what);
    byte_reader r(in.data(), in.size(), byte_order::big);
    EXPECT_EQ(s.read(r), 0u);
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.offset(), 0u);
    // Later reads that would fit still yield 0 and do not move.
    EXPECT_EQ(r.u8(), 0u);
    EXPECT_EQ(r.u16(), 0u);
    EXPECT_EQ(r.uleb128(), 0u);
    EXPECT_EQ(r.cstr(), nullptr);
    EXPECT_FALSE(r.skip(1));
    // Offset 0 is a valid position, so the refusal comes from the error state: seeking back does
    // not clear it.
    EXPECT_FALSE(r.seek(0));
    EXPECT_EQ(r.u8_at(0), 0u);
    EXPECT_EQ(r.offset(), 0u);
    EXPECT_TRUE(r.failed());
  }
}

TEST(ByteReader, ReadsUpToTheEndExactly)
{
  const bytes in = {0x01, 0x02, 0x03, 0x04};
  byte_reader r(in.data(), in.size(), byte_order::little);
  EXPECT_EQ(r.u16(), 0x0201u);
  EXPECT_EQ(r.u16(), 0x0403u);
  EXPECT_TRUE(r.ok());
  EXPECT_TRUE(r.at_end());
  EXPECT_TRUE(r.seek(4)) << "the end itself is a valid position";
  // Being at the end is not an error; the error comes with the first read that needs a byte.
  EXPECT_EQ(r.u8(), 0u);
  EXPECT_TRUE(r.failed());
  // An offset whose sum with the length wraps is refused, not wrapped.
  byte_reader w(in.data(), in.size());
  // 2 + (2^64 - 1) wraps to 1, which would pass a plain comparison of the sum with the size 4. The
  // lookup below has the same sum with offset and length swapped.
  EXPECT_FALSE(w.contains(2, ~uint64_t{0}));
  EXPECT_EQ(w.at(~uint64_t{0}, 2), nullptr);
  EXPECT_FALSE(w.skip(~uint64_t{0}));
}

// ---------------------------------------------------------------------------
// Strings.

TEST(ByteReader, StringsMustEndInsideTheView)
{
  // A brace list of characters gets no terminator of its own, so "cd" runs up to the end of the
  // array.
  const char text[] = {'a', 'b', '\0', '\0', 'c', 'd'};
  byte_reader r(text, sizeof text);
  EXPECT_STREQ(r.cstr(), "ab");
  EXPECT_EQ(r.offset(), 3u);
  // A terminator at the current position is an empty string, distinct from the null of a failure,
  // and uses one byte.
  EXPECT_STREQ(r.cstr(), "");
  EXPECT_EQ(r.offset(), 4u);
  EXPECT_EQ(r.cstr(), nullptr) << "\"cd\" has no NUL inside the view";
  EXPECT_TRUE(r.failed());
  EXPECT_EQ(r.offset(), 4u);

  byte_reader q(text, sizeof text);
  EXPECT_STREQ(q.cstr_at(1), "b");
  // Offset 4 is inside the data but its string has no end there; 6 is the end itself, and the last
  // value lies far beyond it.
  EXPECT_EQ(q.cstr_at(4), nullptr);
  EXPECT_EQ(q.cstr_at(6), nullptr);
  EXPECT_EQ(q.cstr_at(~uint64_t{0}), nullptr);
  EXPECT_TRUE(q.ok()) << "lookups at an offset leave the state alone";

  // A NUL just past a sub-view does not end a string inside it.
  byte_reader whole(text, sizeof text);
  byte_reader two = whole.view(0, 2);
  EXPECT_EQ(two.cstr(), nullptr);
  EXPECT_TRUE(two.failed());
}

// ---------------------------------------------------------------------------
// Sub-views.

TEST(ByteReader, SubViewsAreBoundedAndIndependent)
{
  const bytes in = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  byte_reader r(in.data(), in.size(), byte_order::big);
  // Moving off the start first shows that the sub-view begins at the parent's position, not at the
  // start of the data.
  r.skip(1);
  byte_reader s = r.sub(3);
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(r.offset(), 4u) << "the parent moves past the sub-view";
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s.order(), byte_order::big);
  EXPECT_EQ(s.u16(), 0x0203u);
  EXPECT_EQ(s.u16(), 0u) << "only one byte is left in the sub-view";
  EXPECT_TRUE(s.failed());
  EXPECT_TRUE(r.ok()) << "a sub-view's failure does not fail its parent";
  // The parent continues at offset 4 with 0x05 0x06, whatever was read or failed inside the
  // sub-view.
  EXPECT_EQ(r.u16(), 0x0506u);

  byte_reader t(in.data(), in.size());
  t.skip(4);
  // Two bytes are left after skipping four, so a length of 3 is refused outright and not shortened
  // to fit.
  byte_reader too_long = t.sub(3);
  EXPECT_TRUE(too_long.failed());
  EXPECT_EQ(too_long.size(), 0u);
  EXPECT_TRUE(t.failed()) << "asking for more than is left fails the parent";

  byte_reader v(in.data(), in.size());
  // The arguments are offset and length: 2 + 4 = 6 ends exactly at the end, and 2 + 5 does not
  // fit. An empty view may start at the end, 6, but not past it, at 7.
  EXPECT_EQ(v.view(2, 4).u8(), 0x03u);
  EXPECT_TRUE(v.view(2, 5).failed());
  EXPECT_TRUE(v.view(7, 0).failed());
  EXPECT_TRUE(v.view(6, 0).ok());
  EXPECT_EQ(v.view_from(5).remaining(), 1u);
  EXPECT_TRUE(v.view_from(7).failed());
  EXPECT_TRUE(v.ok()) << "views at an offset leave the parent alone";
  EXPECT_EQ(v.offset(), 0u);
}

TEST(ByteReader, DecodeMatchesTheReads)
{
  const unsigned char p[] = {0x12, 0x34, 0x56};
  // Works on a raw pointer without a reader, and takes a length of 3, which uint() refuses.
  // Little-endian gives 0x12 + (0x34 << 8) + (0x56 << 16) = 0x563412.
  EXPECT_EQ(byte_reader::decode(p, 3, byte_order::little), 0x563412u);
  EXPECT_EQ(byte_reader::decode(p, 3, byte_order::big), 0x123456u);
}

} // namespace
