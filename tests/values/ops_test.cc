// Target-order integers, bit fields, memory values through the test
// target (lazily and not), casts, assignment, addresses and repetition.

#include <gtest/gtest.h>

#include <climits>

#include "tests/values/values_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// Adds two shorthands to the shared fixture. Both are static, so lambdas that capture nothing can
// call int_value and still convert to the plain function pointers used in the cast table.
// memory_at asks the target directly and not through a value, so it shows what an assignment
// really wrote.
class OpsTest : public ValuesTest {
 protected:
  static value *int_value(LONGEST n) { return value_from_longest(builtin_type_int, n); }

  // The bytes the test target holds at ADDR now.
  static bytes memory_at(CORE_ADDR addr, int len)
  {
    bytes b(static_cast<size_t>(len));
    // A failed read is recorded as a test failure but does not stop the helper, which still
    // returns a buffer of the requested length.
    EXPECT_EQ(target_read_memory(addr, b.data(), len), 0);
    return b;
  }
};

TEST_F(OpsTest, IntegersInTargetOrder)
{
  // Bytes are listed lowest address first, which is least significant first: {0x34, 0x12} is
  // 0x1234. Rows with the top bit set have different signed and unsigned readings.
  struct row {
    bytes in;
    LONGEST want_signed;
    ULONGEST want_unsigned;
  } rows[] = {
      {{0xff}, -1, 255},
      {{0x34, 0x12}, 0x1234, 0x1234},
      {{0x00, 0x80}, -32768, 0x8000},
      {{0xff, 0xff, 0xff, 0x7f}, INT32_MAX, 0x7fffffff},
      {{1, 2, 3, 4, 5, 6, 7, 0x88},
       static_cast<LONGEST>(0x8807060504030201ULL),
       0x8807060504030201ULL},
  };
  for (const row &r : rows) {
    int len = static_cast<int>(r.in.size());
    EXPECT_EQ(extract_signed_integer(r.in.data(), len), r.want_signed);
    EXPECT_EQ(extract_unsigned_integer(r.in.data(), len), r.want_unsigned);
    bytes out(r.in.size());
    // Storing either reading must give back the same bytes, so each row is also a round trip.
    store_signed_integer(out.data(), len, r.want_signed);
    EXPECT_EQ(out, r.in);
    store_unsigned_integer(out.data(), len, r.want_unsigned);
    EXPECT_EQ(out, r.in);
  }
  bytes nine(9, 0);
  EXPECT_EQ(error_of([&] { extract_signed_integer(nine.data(), 9); }),
            "That operation is not available on integers of more than 8 bytes.");
  EXPECT_EQ(error_of([&] { extract_unsigned_integer(nine.data(), 9); }),
            "That operation is not available on integers of more than 8 bytes.");
  bytes one(1);
  // Only the low byte of 0x1234 fits in one byte; the rest is dropped without an error.
  store_unsigned_integer(one.data(), 1, 0x1234);
  EXPECT_EQ(one[0], 0x34);
  // Beyond the eighth byte: the sign, or zero.
  bytes wide(10, 0x55);
  // Unlike extraction, storing accepts more than 8 bytes. The 0x55 fill makes any byte left
  // unwritten show up in the comparison.
  store_signed_integer(wide.data(), 10, -2);
  EXPECT_EQ(wide, bytes({0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
  store_unsigned_integer(wide.data(), 10, 7);
  EXPECT_EQ(wide, bytes({7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(OpsTest, WideUnsignedNumbersFitWhenTheirHighBytesAreZero)
{
  bytes n(16, 0);
  n[0] = 0x11;
  n[7] = 0x22;
  LONGEST v = 0;
  // Returns 1 and sets v when the bytes above the eighth are all zero. Byte 7 is the top byte of
  // the result, so v is negative as a LONGEST and is compared as unsigned.
  EXPECT_EQ(extract_long_unsigned_integer(n.data(), 16, &v), 1);
  EXPECT_EQ(static_cast<ULONGEST>(v), 0x2200000000000011ULL);
  // This sets bit 64, the first one that no longer fits, so the function reports 0.
  n[8] = 1;
  EXPECT_EQ(extract_long_unsigned_integer(n.data(), 16, &v), 0);
}

TEST_F(OpsTest, BitFieldsReadAndStore)
{
  // The first two members cover the same three bits and differ only in signedness. The pattern 101
  // is 5 unsigned, and 5 - 8 = -3 signed.
  type *s = make_struct("flags", 4,
                        {{"sf", builtin_type_int, 3, 3},
                         {"uf", builtin_type_unsigned_int, 3, 3},
                         {"wide", builtin_type_unsigned_int, 6, 20}});
  bytes b = {0x28, 0, 0, 0, 0, 0, 0, 0}; // bits 3..5 = 101
  EXPECT_EQ(unpack_field_as_long(s, b.data(), 0), -3);
  EXPECT_EQ(unpack_field_as_long(s, b.data(), 1), 5);

  // 8 is 1000 in binary, so its low three bits are zero and a warning is given. -1 is accepted as
  // all ones: 111 moved up by 2 is 0x1c. 0x3ff at bit 6 fills bits 6 to 15 and so crosses a byte
  // boundary. The 64-bit row covers a field as wide as the number itself.
  struct row {
    LONGEST n;
    int bitpos, bitsize;
    bytes want;
    const char *warn;
  } rows[] = {
      {5, 0, 3, {0x05, 0, 0, 0, 0, 0, 0, 0}, ""},
      {8, 0, 3, {0x00, 0, 0, 0, 0, 0, 0, 0}, "Value does not fit in 3 bits."},
      {-1, 2, 3, {0x1c, 0, 0, 0, 0, 0, 0, 0}, ""},
      {0x3ff, 6, 10, {0xc0, 0xff, 0, 0, 0, 0, 0, 0}, ""},
      {-1, 0, 64, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, ""},
  };
  for (const row &r : rows) {
    bytes w(8, 0);
    clear();
    modify_field(w.data(), r.n, r.bitpos, r.bitsize);
    EXPECT_EQ(w, r.want) << r.n << " at " << r.bitpos;
    // An empty string is found in any text, so this check passes for rows without a warning even
    // if one was printed. The exact comparison below covers those rows.
    EXPECT_EQ(err().find(r.warn) != std::string::npos, true) << err();
    if (!*r.warn) {
      EXPECT_EQ(err(), "");
    }
  }
  // A field in the last byte touches that byte alone.
  bytes last = {0xaa, 0x55};
  modify_field(last.data() + 1, 0, 0, 1);
  EXPECT_EQ(last, bytes({0xaa, 0x54}));
}

// Damaged debug information can place a member outside its object: its
// bytes are refused, never read past the value.
TEST_F(OpsTest, MembersOutsideTheirObjectAreRefused)
{
  // Positions are in bits: far starts at byte 8, farbits at byte 750 and neg at byte -4, all
  // outside an object of 4 bytes.
  type *s = make_struct("odd", 4,
                        {{"in", builtin_type_int, 0, 0},
                         {"far", builtin_type_int, 64, 0},
                         {"farbits", builtin_type_int, 6000, 3},
                         {"neg", builtin_type_int, -32, 0}});
  // This value has no address in the program, so its own 4 bytes are all there is to read from.
  value *computed = value_zero(s, LVAL_NONE);
  EXPECT_EQ(value_as_long(value_field(computed, 0)), 0);
  EXPECT_EQ(error_of([&] { value_field(computed, 1); }),
            "Member far lies outside its 4-byte object.");
  EXPECT_EQ(error_of([&] { value_field(computed, 2); }),
            "Member farbits lies outside its 4-byte object.");
  EXPECT_EQ(error_of([&] { value_field(computed, 3); }),
            "Member neg lies outside its 4-byte object.");
  // An array type whose bounds claim more elements than its bytes hold.
  type *range = create_range_type(nullptr, builtin_type_int, 0, 3);
  type *liar = create_array_type(nullptr, builtin_type_int, range);
  // Four ints would need 16 bytes. With 10, elements 0 and 1 are complete, but element 2 would
  // take bytes 8 to 11 and is refused.
  TYPE_LENGTH(liar) = 10;
  value *arr = value_zero(liar, LVAL_NONE);
  EXPECT_EQ(value_as_long(value_subscript(arr, value_from_longest(builtin_type_int, 1))), 0);
  EXPECT_EQ(error_of([&] { value_subscript(arr, value_from_longest(builtin_type_int, 2)); }),
            "no such vector element");
  EXPECT_EQ(error_of([&] { value_slice(arr, 1, 3); }), "slice out of range");
  // A set that claims 64 members in 1 byte.
  type *set = create_set_type(nullptr, create_range_type(nullptr, builtin_type_int, 0, 63));
  // The range still allows 0 to 63, so index 8 passes the bounds and has to be stopped by the byte
  // length. Index 7 is the last bit present.
  TYPE_LENGTH(set) = 1;
  const unsigned char one_byte[1] = {0xff};
  EXPECT_EQ(value_bit_index(set, one_byte, 7), 1);
  EXPECT_EQ(value_bit_index(set, one_byte, 8), -1);

  // A lazy object's member is read from the program where it says.
  serve(0x1000, {1, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0});
  // The same member far that was refused above is readable here: 64 bits past 0x1000 is 0x1008,
  // which holds 9.
  EXPECT_EQ(value_as_long(value_field(value_at_lazy(s, 0x1000, nullptr), 1)), 9);
}

TEST_F(OpsTest, LazyValuesReadMemoryOnlyWhenFetched)
{
  serve(0x1000, {1, 0, 0, 0, 2, 0, 0, 0});
  test_target_fail_memory(0x5000, 0x5010);
  // Making the value succeeds although its memory cannot be read; the error comes only when the
  // contents are needed.
  value *bad = value_at_lazy(builtin_type_int, 0x5000, nullptr);
  EXPECT_TRUE(VALUE_LAZY(bad));
  EXPECT_EQ(error_of([&] { value_as_long(bad); }), "Cannot access memory at address 0x5000");
  // value_at reads at once, so here the error comes from making the value.
  EXPECT_EQ(error_of([&] { value_at(builtin_type_int, 0x5004, nullptr); }),
            "Cannot access memory at address 0x5004");
  EXPECT_EQ(error_of([&] { value_at(builtin_type_void, 0x1000, nullptr); }),
            "Attempt to dereference a generic pointer.");

  value *good = value_at_lazy(builtin_type_int, 0x1004, nullptr);
  EXPECT_EQ(VALUE_LVAL(good), LVAL_MEMORY);
  EXPECT_EQ(value_as_long(good), 2);
  // Reading the number fetched the bytes and cleared the lazy flag.
  EXPECT_FALSE(VALUE_LAZY(good));

  // Dereferencing an integer reads an int lazily at that address.
  value *ind = value_ind(int_value(0x1000));
  EXPECT_TRUE(VALUE_LAZY(ind));
  EXPECT_EQ(VALUE_ADDRESS(ind), 0x1000u);
  EXPECT_EQ(VALUE_TYPE(ind), builtin_type_int);
  EXPECT_EQ(value_as_long(ind), 1);

  // The address of a memory value, and back.
  value *p = value_addr(good);
  EXPECT_EQ(value_as_address(p), 0x1004u);
  EXPECT_EQ(value_as_long(value_ind(p)), 2);
  // A number made by the debugger has no address to take.
  EXPECT_EQ(error_of([&] { value_addr(int_value(1)); }),
            "Attempt to take address of value not located in memory.");
  EXPECT_EQ(error_of([&] { value_ind(value_from_double(builtin_type_double, 1)); }),
            "Attempt to take contents of a non-pointer value.");
}

TEST_F(OpsTest, ALazyValueIsNeverReadPastItsBlock)
{
  // A value made while its type was an incomplete struct (no bytes), and
  // the type completed to 16 bytes before the value is read, as a damaged
  // file's types may be by a lookup in between: the read must not write
  // 16 bytes into a block made for none.
  serve(0x1000, std::vector<unsigned char>(64, 0xab));
  // Length 0 here fixes how much room the value below gets; the later change to 16 does not
  // enlarge it.
  type *s = make_struct("grows", 0, {});
  TYPE_FLAGS(s) |= TYPE_FLAG_STUB;
  value *v = value_at_lazy(s, 0x1000, nullptr);
  TYPE_LENGTH(s) = 16;
  TYPE_FLAGS(s) &= ~TYPE_FLAG_STUB;
  EXPECT_EQ(error_of([&] { value_contents(v); }),
            "The value's type changed length from 0 to 16 bytes after the value was made.");
  // The refusal leaves the value marked unread, so a later access does not take its empty block
  // for fetched contents.
  EXPECT_TRUE(VALUE_LAZY(v));
  // A value of the type made now has its 16 bytes.
  value *now = value_at(s, 0x1000, nullptr);
  EXPECT_EQ(hexbytes(VALUE_CONTENTS(now), 16), "abababababababababababababababab");

  // A copy of a value whose type grew after it was read takes the bytes
  // the value has, and zeros after them.
  type *small = make_struct("small", 4, {});
  value *read = value_at(small, 0x1000, nullptr);
  // The value was read with 4 bytes, but the copy is sized by the type, now 64. Checking the first
  // and last 8 bytes covers the end of the real data and the far end of the zeros.
  TYPE_LENGTH(small) = 64;
  value *copy = value_copy(read);
  EXPECT_EQ(hexbytes(VALUE_CONTENTS_RAW(copy), 8), "abababab00000000");
  EXPECT_EQ(hexbytes(VALUE_CONTENTS_RAW(copy) + 56, 8), "0000000000000000");
}

TEST_F(OpsTest, RepeatReadsConsecutiveObjects)
{
  serve(0x1000, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
  value *first = value_at_lazy(builtin_type_int, 0x1000, nullptr);
  // The result is an array at the same address, with a length of 3 * 4 = 12 bytes, so subscript 2
  // reads the int at 0x1008.
  value *arr = value_repeat(first, 3);
  EXPECT_EQ(TYPE_CODE(VALUE_TYPE(arr)), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(arr)), 12);
  EXPECT_EQ(VALUE_ADDRESS(arr), 0x1000u);
  EXPECT_EQ(value_as_long(value_subscript(arr, int_value(2))), 3);

  struct row {
    // The last row is the smallest count that overflows: 536870912 * 4 = 2147483648, one more than
    // an int can hold. Counts have to be checked against the element size, not just for being
    // positive.
    int count;
    const char *want;
  } rows[] = {
      {0, "Invalid number 0 of repetitions."},
      {-1, "Invalid number -1 of repetitions."},
      {INT_MAX, "Invalid number 2147483647 of repetitions."},
      {INT_MAX / 4 + 1, "Invalid number 536870912 of repetitions."},
  };
  for (const row &r : rows)
    EXPECT_EQ(error_of([&] { value_repeat(first, r.count); }), r.want);
  EXPECT_EQ(error_of([&] { value_repeat(int_value(1), 2); }),
            "Only values in memory can be extended with '@'.");
}

TEST_F(OpsTest, Casts)
{
  type *ip = lookup_pointer_type(builtin_type_int);
  // A pointer to an integer keeps its bits.
  value *p = value_from_pointer(ip, 0x80001000);
  EXPECT_EQ(value_as_long(value_cast(builtin_type_unsigned_long, p)), 0x80001000);
  EXPECT_EQ(value_as_long(value_cast(builtin_type_long_long, p)), 0x80001000);
  // An integer too wide for an address warns and keeps the low bits.
  clear();
  // Bit 32 is lost and 4 remains. 0xffffffff below still fits in 32 bits, so it must not warn.
  value *big = value_cast(ip, value_from_longest(builtin_type_long_long, 0x100000004LL));
  EXPECT_EQ(value_as_address(big), 4u);
  EXPECT_NE(err().find("value truncated"), std::string::npos);
  clear();
  value_cast(ip, value_from_longest(builtin_type_long_long, 0xffffffffLL));
  EXPECT_EQ(err(), "");

  // Each row has the address of the target type variable and a function that makes the source
  // value when the row runs.
  struct row {
    type **to;
    value *(*from)();
    const char *want;
  } rows[] = {
      {&builtin_type_char, [] { return int_value(0x141); }, "65"},
      {&builtin_type_unsigned_char, [] { return int_value(-1); }, "255"},
      {&builtin_type_bool, [] { return int_value(256); }, "1"},
      {&builtin_type_bool, [] { return int_value(0); }, "0"},
      {&builtin_type_int, [] { return value_from_double(builtin_type_double, -2.75); }, "-2"},
      {&builtin_type_double, [] { return int_value(-7); }, "-7"},
      {&builtin_type_float, [] { return value_from_double(builtin_type_double, 0.1); },
       "0.100000001"},
      {&builtin_type_unsigned_short, [] { return int_value(70000); }, "4464"},
  };
  for (const row &r : rows) {
    value *v = value_cast(*r.to, r.from());
    char buf[64];
    // Floating results are printed to nine digits, enough to show that 0.1 was really rounded to
    // float; the others are printed as integers.
    if (TYPE_CODE(check_typedef(*r.to)) == TYPE_CODE_FLT)
      snprintf(buf, sizeof buf, "%.9Lg", value_as_double(v));
    else
      snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value_as_long(v)));
    EXPECT_STREQ(buf, r.want) << TYPE_NAME(*r.to);
    EXPECT_EQ(VALUE_TYPE(v), *r.to);
  }
  // All ones as an 8-byte unsigned number is not -1 as a float.
  value *ones = value_from_longest(builtin_type_unsigned_long_long, -1);
  EXPECT_EQ(value_as_double(ones), 18446744073709551615.0L);
}

TEST_F(OpsTest, CastsBetweenLengthsAndToArrays)
{
  type *s = make_struct("three", 12,
                        {{"a", builtin_type_int, 0, 0},
                         {"b", builtin_type_int, 32, 0},
                         {"c", builtin_type_int, 64, 0}});
  serve(0x1000, {9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0});
  value *sv = value_at_lazy(s, 0x1000, nullptr);
  // A struct in memory cast to a type of another length becomes a new lazy value at the same
  // address, so the result is the first int, 9. Without memory behind it, the same cast is refused
  // below.
  value *asint = value_cast(builtin_type_int, sv);
  EXPECT_TRUE(VALUE_LAZY(asint));
  EXPECT_EQ(VALUE_ADDRESS(asint), 0x1000u);
  EXPECT_EQ(value_as_long(asint), 9);
  EXPECT_EQ(error_of([&] { value_cast(builtin_type_int, value_zero(s, LVAL_NONE)); }),
            "Invalid cast.");
  EXPECT_EQ(TYPE_CODE(VALUE_TYPE(value_cast(builtin_type_void, value_zero(s, LVAL_NONE)))),
            TYPE_CODE_VOID);

  // An array of undetermined length takes its length from the object.
  type *ten = init_type(TYPE_CODE_ARRAY, 10, 0, nullptr, nullptr);
  type *range = create_range_type(nullptr, builtin_type_int, 0, 0);
  type *open = create_array_type(nullptr, builtin_type_int, range);
  // With the upper bound unknown, the element count comes from the object: 10 / 4 gives 2 whole
  // ints, or 8 bytes, and the 2 bytes left over cause the warning.
  TYPE_ARRAY_UPPER_BOUND_TYPE(open) = BOUND_CANNOT_BE_DETERMINED;
  value *obj = allocate_value(ten);
  clear();
  value *arr = value_cast(open, obj);
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(arr)), 8);
  EXPECT_NE(err().find("array element type size does not divide object size in cast"),
            std::string::npos);
}

TEST_F(OpsTest, AssignmentWritesMemory)
{
  serve(0x1000, {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff});
  value *v = value_at_lazy(builtin_type_short, 0x1004, nullptr);
  // The number is first cut to the target type, so 0x12345 becomes 0x2345 and two bytes are
  // written. The 0xff bytes after them show that the neighbours are untouched.
  value *r = value_assign(v, int_value(0x12345));
  EXPECT_EQ(value_as_long(r), 0x2345);
  EXPECT_EQ(memory_at(0x1004, 4), bytes({0x45, 0x23, 0xff, 0xff}));

  // A bit field in the last served byte: only that byte is read and
  // written back.
  type *s = make_struct("tail", 4, {{"f", builtin_type_int, 29, 3}});
  value *sv = value_at_lazy(s, 0x1004, nullptr);
  value *f = value_field(sv, 0);
  EXPECT_EQ(VALUE_OFFSET(f), 3);
  value *stored = value_assign(f, int_value(5));
  EXPECT_EQ(value_as_long(stored), -3);
  EXPECT_EQ(memory_at(0x1004, 4), bytes({0x45, 0x23, 0xff, 0xbf}));
  // Built again from memory, so the answer cannot come from bytes kept in the earlier values.
  EXPECT_EQ(value_as_long(value_field(value_at_lazy(s, 0x1004, nullptr), 0)), -3);

  test_target_fail_memory(0x2000, 0x2010);
  value *gone = value_at_lazy(builtin_type_int, 0x2000, nullptr);
  EXPECT_EQ(error_of([&] { value_assign(gone, int_value(1)); }),
            "Cannot access memory at address 0x2000");
}

TEST_F(OpsTest, ArraysAndSlicesOutsideTheProgram)
{
  use_language(language_m2);
  value *elems[3] = {int_value(4), int_value(5), int_value(6)};
  // The arguments are the lower and upper bounds, so the elements have indices 1 to 3: subscript 2
  // is the second one and 4 is past the end.
  value *arr = value_array(1, 3, elems);
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(arr)), 12);
  EXPECT_EQ(value_as_long(value_subscript(arr, int_value(2))), 5);
  EXPECT_EQ(error_of([&] { value_subscript(arr, int_value(4)); }), "no such vector element");
  value *mixed[2] = {int_value(1), value_from_longest(builtin_type_char, 1)};
  EXPECT_EQ(error_of([&] { value_array(0, 1, mixed); }),
            "array elements must all be the same size");
  // An upper bound below the lower one is refused, even by one, which would mean an empty array.
  EXPECT_EQ(error_of([&] { value_array(2, 1, elems); }), "bad array bounds (2, 1)");

  // The arguments are the first index and the count, so this covers 2 and 3. The slice starts one
  // int into the array and keeps the source's numbering, which is why subscript 3 gives 6.
  value *slice = value_slice(arr, 2, 2);
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(slice)), 8);
  EXPECT_EQ(VALUE_OFFSET(slice), 4);
  EXPECT_EQ(value_as_long(value_subscript(slice, int_value(3))), 6);
  EXPECT_EQ(error_of([&] { value_slice(arr, 3, 2); }), "slice out of range");
  EXPECT_EQ(error_of([&] { value_slice(int_value(1), 0, 1); }), "cannot take slice of non-array");
}

TEST_F(OpsTest, LiteralsInCNeedTheProgramsAllocator)
{
  // Without a program and without a malloc symbol: the string literal
  // cannot be placed.
  EXPECT_EQ(error_of([] { value_string("abc", 3); }),
            "evaluation of this expression requires the target program to be active");
  // This route keeps the characters in the debugger's own value and so works without a program.
  // The length is 3: no terminating zero is added, and the indices run from 0 to 2.
  value *from_text = value_from_string("abc");
  EXPECT_EQ(TYPE_CODE(VALUE_TYPE(from_text)), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(from_text)), 3);
  LONGEST lo, hi;
  get_discrete_bounds(TYPE_INDEX_TYPE(VALUE_TYPE(from_text)), &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2);
}

} // namespace
