// The Ada printers and the bit-level routines over synthetic types, where
// that isolates a fault: packed-bit extraction against a bit-by-bit
// reference, bit copying, fixed-point scales, variant selection, the type
// printer's declarations and the value printer's notations; and the limits
// that keep damaged descriptions from reading without bound.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/lang/ada/ada-print.h"
#include "debugger/symbols/values/values.h"
#include "tests/ada/ada_test.h"

namespace {

// Builds types by hand, without a symbol file, and compares what the Ada routines compute or print
// for them with exact expected values. The helpers create a type, fill in its fields and capture a
// printer's output as a string; byte vectors stand for the object, least significant byte first.
// Names carry meaning here, because the Ada routines read scales, variant choices and alignment
// out of suffixes in them. The second group of tests uses an alias of the same fixture, so it
// shares these helpers and the set-up that makes Ada current and sets the print limits to 200 and
// 10.
class AdaValues : public AdaTest {
 protected:
  // The fields start zeroed and are filled in afterwards with set_field. LENGTH is taken as given
  // and never checked against the fields, which lets a test describe a record shorter than its
  // components.
  static struct type *with_fields(int code, int length, const char *name, int nfields)
  {
    struct type *t = init_type(code, length, 0, name, nullptr);
    TYPE_NFIELDS(t) = (short)nfields;
    TYPE_FIELDS(t) = static_cast<field *>(xcalloc((size_t)nfields, sizeof(field)));
    return t;
  }

  // BITPOS counts bits from the start of the type, so a component after a 4-byte one stands at 32.
  // For an enumeration the same slot holds the literal's value. BITSIZE 0 leaves the field
  // unpacked, at its type's own width. The name is kept by pointer and has to outlive the type;
  // string literals do.
  static void set_field(struct type *t, int i, const char *name, struct type *ft, int bitpos,
                        int bitsize = 0)
  {
    TYPE_FIELD_NAME(t, i) = const_cast<char *>(name);
    TYPE_FIELD_TYPE(t, i) = ft;
    TYPE_FIELD_BITPOS(t, i) = bitpos;
    TYPE_FIELD_BITSIZE(t, i) = (unsigned)bitsize;
  }

  static struct type *int_type(int len, bool is_unsigned, const char *name)
  {
    return init_type(TYPE_CODE_INT, len, is_unsigned ? TYPE_FLAG_UNSIGNED : 0, name, nullptr);
  }

  static struct type *range_over(struct type *base, int lo, int hi)
  {
    return create_range_type(nullptr, base, lo, hi);
  }

  // SHOW 1 spells out the definition of a named type, while SHOW 0 settles for its name, as the
  // two checks on pck__color demonstrate. The text is taken before the stream is deleted, since it
  // lives in the stream.
  std::string type_text(struct type *t, int show = 1)
  {
    ui_file *f = mem_fileopen();
    ada_print_type(t, "", f, show, 0);
    std::string s = contents(f);
    ui_file_delete(f);
    return s;
  }

  // The object is read from BYTES, so no process is needed. The pointer carries no size: the
  // vector has to hold as many bytes as the type claims.
  std::string value_text(struct type *t, const std::vector<unsigned char> &bytes)
  {
    ui_file *f = mem_fileopen();
    ada_val_print(t, bytes.data(), 0, 0, f, 0, 0, 0, 0);
    std::string s = contents(f);
    ui_file_delete(f);
    return s;
  }
};

// Bit I of BYTES, little-endian bit numbering.
int bit_at(const std::vector<unsigned char> &bytes, int i)
{
  return (bytes[(size_t)i / 8] >> (i % 8)) & 1;
}

// Positions advance by 3, which has no common factor with 8, so for each size the field starts at
// every one of the eight places in a byte, while pos + size <= 64 keeps it inside the vector.
TEST_F(AdaValues, PackedExtractionMatchesBitByBitReference)
{
  std::vector<unsigned char> bytes = {0xa5, 0x3c, 0xf0, 0x0f, 0x96, 0x69, 0xff, 0x01};
  struct type *u32 = int_type(4, true, "unsigned int");
  struct type *s32 = int_type(4, false, "int");
  for (int size = 1; size <= 24; size++)
    for (int pos = 0; pos + size <= 64; pos += 3) {
      // The reference gives bit pos + b the weight 2^b. For size 3 at position 0 the low bits of
      // 0xa5 are 101, which makes 5.
      unsigned long ref = 0;
      for (int b = 0; b < size; b++)
        ref |= (unsigned long)bit_at(bytes, pos + b) << b;
      struct value *u =
          ada_value_primitive_packed_val(nullptr, bytes.data(), pos / 8, pos % 8, size, u32);
      // Comparing 32-bit patterns leaves out how the 4-byte unsigned value was widened to long.
      EXPECT_EQ((unsigned long)(uint32_t)value_as_long(u), ref) << size << "@" << pos;
      // Two's complement by hand: when the field's top bit is set, 2^size is taken off. The 101
      // above becomes 5 - 8 = -3.
      long sref = (ref >> (size - 1)) & 1 ? (long)ref - (1L << size) : (long)ref;
      struct value *s =
          ada_value_primitive_packed_val(nullptr, bytes.data(), pos / 8, pos % 8, size, s32);
      EXPECT_EQ(value_as_long(s), sref) << size << "@" << pos;
    }
  // No bits: a zero of the type.
  EXPECT_EQ(value_as_long(ada_value_primitive_packed_val(nullptr, bytes.data(), 0, 3, 0, s32)), 0);
}

TEST_F(AdaValues, ThreeBitElements)
{
  // Element 4 of a 3-bit array indexed from 1 lies at bit 9; the pattern
  // 101 is -3 signed and 5 unsigned.
  std::vector<unsigned char> bytes(4, 0);
  // (4 - 1) * 3 = 9, so the element covers bits 9 to 11, which are bits 1 to 3 of byte 1; hence
  // the shift by one.
  bytes[1] = 0x5 << 1;
  struct type *s8 = int_type(1, false, "s8");
  struct type *u8 = int_type(1, true, "u8");
  EXPECT_EQ(
      value_as_long(ada_value_primitive_packed_val(nullptr, bytes.data(), 9 / 8, 9 % 8, 3, s8)),
      -3);
  EXPECT_EQ(
      value_as_long(ada_value_primitive_packed_val(nullptr, bytes.data(), 9 / 8, 9 % 8, 3, u8)), 5);
}

TEST_F(AdaValues, CopyBitsTouchesOnlyTheField)
{
  for (int toff = 0; toff < 16; toff++)
    for (int n = 1; n <= 20; n++) {
      // Room for the widest field at the last offset (15 + 20 bits).
      std::vector<unsigned char> target = {0x5a, 0xc3, 0x99, 0x66, 0xa5};
      // The copy changes the target in place, so the old bytes are kept to check the bits around
      // the field.
      std::vector<unsigned char> before = target;
      std::vector<unsigned char> source = {0xe7, 0x1d, 0xb2};
      // Reading from source bit 2 makes the routine shift whenever the target offset has another
      // place in its byte. The widest copy ends at source bit 22, within the 24 available.
      ada_copy_bits(target.data(), toff, source.data(), 2, n);
      for (int i = 0; i < 40; i++) {
        // With offset 5 and n 3, target bits 5, 6 and 7 must equal source bits 2, 3 and 4, and the
        // remaining 37 bits their old values.
        int want = i >= toff && i < toff + n ? bit_at(source, 2 + i - toff) : bit_at(before, i);
        ASSERT_EQ(bit_at(target, i), want) << "bit " << i << " offset " << toff << " n " << n;
      }
    }
}

// The name holds the scales as numerator and denominator pairs: 1_10 is a delta of 1/10, and a
// second pair 1_16 a small of 1/16 = 0.0625. With one pair the scale equals the delta.
TEST_F(AdaValues, FixedPointScales)
{
  struct type *t1 = int_type(4, false, "t___XF_1_10");
  struct type *t2 = int_type(4, false, "t___XF_1_10_1_16");
  EXPECT_TRUE(ada_is_fixed_point_type(t1));
  EXPECT_DOUBLE_EQ((double)ada_delta(t1), 0.1);
  EXPECT_DOUBLE_EQ((double)ada_fixed_scale(t1), 0.1);
  EXPECT_DOUBLE_EQ((double)ada_delta(t2), 0.1);
  EXPECT_DOUBLE_EQ((double)ada_fixed_scale(t2), 0.0625);
  EXPECT_DOUBLE_EQ((double)ada_fixed_to_float(t2, 16), 1.0);
  // The stored integer is the value divided by the small: 1.0 / 0.0625 = 16 and 0.5 / 0.0625 = 8.
  // The value printed below goes the other way, 40 * 0.0625 = 2.5.
  EXPECT_EQ(ada_float_to_fixed(t2, 1.0), 16);
  EXPECT_EQ(ada_float_to_fixed(t2, 0.5), 8);
  EXPECT_FALSE(ada_is_fixed_point_type(int_type(4, false, "integer")));
  EXPECT_EQ(type_text(t2), "delta 0.1 <'small = 0.0625>");
  EXPECT_EQ(value_text(t2, {40, 0, 0, 0}), "2.5");
}

TEST_F(AdaValues, ModularAndRangeTypes)
{
  // An unsigned base makes the range modular, and the modulus is the upper bound plus one.
  struct type *mod = range_over(int_type(1, true, "unsigned char"), 0, 255);
  EXPECT_TRUE(ada_is_modular_type(mod));
  EXPECT_EQ(ada_modulus(mod), 256u);
  EXPECT_EQ(type_text(mod), "mod 256");
  // The upper bound -1 plus one is 0, and 0 is the modulus reported for this range.
  struct type *wraps = range_over(int_type(4, true, "unsigned int"), 0, -1);
  EXPECT_EQ(ada_modulus(wraps), 0u);
  struct type *small = range_over(int_type(4, false, "integer"), -5, 10);
  EXPECT_FALSE(ada_is_modular_type(small));
  EXPECT_EQ(type_text(small), "range -5 .. 10");
  // The four bytes form 0xfffffffd, which is -3 in a signed 32-bit integer.
  EXPECT_EQ(value_text(small, {0xfd, 0xff, 0xff, 0xff}), "-3");
}

TEST_F(AdaValues, Enumerations)
{
  struct type *e = with_fields(TYPE_CODE_ENUM, 1, "pck__color", 3);
  set_field(e, 0, "pck__a", nullptr, 0);
  set_field(e, 1, "pck__b", nullptr, 1);
  set_field(e, 2, "pck__c", nullptr, 5);
  // The package prefix is dropped, and a literal's value appears just where it breaks the count
  // from zero: a and b are 0 and 1, but c would be 2 and is 5.
  EXPECT_EQ(type_text(e), "(a, b, c => 5)");
  EXPECT_EQ(type_text(e, 0), "pck.color");
  EXPECT_EQ(value_text(e, {5}), "c");
  // No literal has the value 3, so the printer falls back on the number.
  EXPECT_EQ(value_text(e, {3}), "3");
  struct value *v = value_from_longest(e, 5);
  // 'POS gives the literal's index, not its representation: value 5 belongs to the third literal,
  // position 2. 'VAL is the inverse, so position 5 is out of range although a literal with value 5
  // exists.
  EXPECT_EQ(ada_pos_value(v), 2);
  EXPECT_EQ(error_of([&] { ada_val_attribute(e, value_from_longest(builtin_type_int, 5)); }),
            "argument to 'VAL out of range");
  EXPECT_EQ(value_as_long(ada_val_attribute(e, value_from_longest(builtin_type_int, 2))), 5);
  EXPECT_EQ(error_of([&] { ada_pos_value(value_from_longest(e, 4)); }),
            "enumeration value is invalid: can't find 'POS");
  // A literal of a character type prints its code and the character.
  struct type *ce = with_fields(TYPE_CODE_ENUM, 1, "pck__letters", 1);
  // The name spells the character by its hexadecimal code: 0x41 is 65, the letter A.
  set_field(ce, 0, "QU41", nullptr, 65);
  EXPECT_EQ(value_text(ce, {65}), "65 'A'");
}

// The union's name carries the discriminant's name, d, and each branch's name its choices: S1 is
// the single value 1, R2T4 the range 2 to 4, O others.
TEST_F(AdaValues, VariantSelection)
{
  struct type *u = with_fields(TYPE_CODE_UNION, 4, "pck__rec___d___XVN", 3);
  struct type *i32 = int_type(4, false, "integer");
  set_field(u, 0, "S1", i32, 0);
  set_field(u, 1, "R2T4", i32, 0);
  set_field(u, 2, "O", i32, 0);
  struct type *rec = with_fields(TYPE_CODE_STRUCT, 8, "pck__rec", 2);
  set_field(rec, 0, "d", i32, 0);
  set_field(rec, 1, "variant", u, 32);
  EXPECT_EQ(std::string(ada_variant_discrim_name(u)), "d");
  // Writes D where the record keeps its discriminant and returns the index of the branch chosen;
  // the union's own bytes stay zero.
  auto which = [&](int d) {
    std::vector<unsigned char> bytes(8, 0);
    memcpy(bytes.data(), &d, 4);
    return ada_which_variant_applies(u, rec, bytes.data());
  };
  EXPECT_EQ(which(1), 0);
  EXPECT_EQ(which(3), 1);
  EXPECT_EQ(which(9), 2);
  // Lowering the count hides the last branch without touching its field. A discriminant that no
  // branch covers then yields -1.
  TYPE_NFIELDS(u) = 2; // without the others branch
  EXPECT_EQ(which(9), -1);
  // The trailing m makes the number negative, so this branch stands for -5.
  set_field(u, 0, "S5m", i32, 0);
  EXPECT_EQ(which(-5), 0);
}

TEST_F(AdaValues, RecordsWithVariantParts)
{
  struct type *i32 = int_type(4, false, "integer");
  struct type *chr = int_type(1, false, "character");
  struct type *b1 = with_fields(TYPE_CODE_STRUCT, 4, nullptr, 1);
  set_field(b1, 0, "i", i32, 0);
  struct type *b2 = with_fields(TYPE_CODE_STRUCT, 1, nullptr, 1);
  set_field(b2, 0, "ch", chr, 0);
  // A branch without components; the type printer shows it as null and the value printer adds
  // nothing for it.
  struct type *b3 = with_fields(TYPE_CODE_STRUCT, 0, nullptr, 0);
  struct type *u = with_fields(TYPE_CODE_UNION, 4, "pck__variant___d___XVN", 3);
  set_field(u, 0, "S1", b1, 0);
  set_field(u, 1, "R2T4", b2, 0);
  set_field(u, 2, "O", b3, 0);
  struct type *rec = with_fields(TYPE_CODE_STRUCT, 12, "pck__variant", 3);
  set_field(rec, 0, "d", i32, 0);
  set_field(rec, 1, "f", i32, 32);
  // Bit 64 is byte 8, so the selected branch reads its component from the bytes after d and f. The
  // value printer lists that component beside d and f, without a name for the union.
  set_field(rec, 2, "variant", u, 64);
  EXPECT_EQ(type_text(rec), "record\n"
                            "    d: integer;\n"
                            "    f: integer;\n"
                            "    case d is\n"
                            "        when 1 =>\n"
                            "            i: integer;\n"
                            "        when 2 .. 4 =>\n"
                            "            ch: character;\n"
                            "        when others => null;\n"
                            "    end case;\n"
                            "end record");
  EXPECT_EQ(value_text(rec, {1, 0, 0, 0, 7, 0, 0, 0, 99, 0, 0, 0}), "(d => 1, f => 7, i => 99)");
  EXPECT_EQ(value_text(rec, {3, 0, 0, 0, 7, 0, 0, 0, 'z', 0, 0, 0}),
            "(d => 3, f => 7, ch => 122 'z')");
  EXPECT_EQ(value_text(rec, {9, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}), "(d => 9, f => 7)");
  // A damaged file's component past the record's bytes is not read.
  struct type *short_rec = with_fields(TYPE_CODE_STRUCT, 4, "pck__short", 2);
  set_field(short_rec, 0, "d", i32, 0);
  // Component f would start at byte 32 / 8 = 4, but the record and the vector both end there.
  set_field(short_rec, 1, "f", i32, 32);
  EXPECT_EQ(value_text(short_rec, {1, 0, 0, 0}), "(d => 1, f => <invalid member offset>)");
  // A component inside a branch is found from the record.
  int disp = 0;
  // The displacement comes back in bytes from the start of the record: 8 for the union plus 0
  // inside its branch.
  struct type *ft = ada_field_type(rec, "ch", 0, 1, &disp);
  EXPECT_EQ(ft, chr);
  EXPECT_EQ(disp, 8);
  EXPECT_EQ(ada_field_type(rec, "nothing", 0, 1, nullptr), nullptr);
}

TEST_F(AdaValues, ArraysAndStrings)
{
  struct type *i32 = int_type(4, false, "integer");
  struct type *a = create_array_type(nullptr, i32, range_over(i32, 1, 3));
  EXPECT_EQ(type_text(a), "array (1 .. 3) of integer");
  EXPECT_EQ(value_text(a, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}), "(1, 2, 3)");
  // The first index is printed when the array does not start at 1.
  struct type *z = create_array_type(nullptr, i32, range_over(i32, 0, 2));
  EXPECT_EQ(value_text(z, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}), "(0 => 1, 2, 3)");
  // Twenty equal elements exceed the fixture's repeat threshold of 10, so they collapse into one
  // entry.
  struct type *many = create_array_type(nullptr, i32, range_over(i32, 1, 20));
  EXPECT_EQ(value_text(many, std::vector<unsigned char>(80, 0)), "(0 <repeats 20 times>)");

  struct type *chr = int_type(1, false, "character");
  struct type *s = create_array_type(nullptr, chr, range_over(i32, 1, 6));
  EXPECT_TRUE(ada_is_string_type(s));
  // A quotation mark or an unprintable character inside a string is written in bracket notation,
  // the newline by its code 0a.
  EXPECT_EQ(value_text(s, {'a', '"', 'b', '\n', 'c', 'd'}), "\"a[\"\"\"]b[\"0a\"]cd\"");
  // The fixture does not restore this global setting, so the test puts it back itself.
  int saved = stop_print_at_null;
  stop_print_at_null = 1;
  EXPECT_EQ(value_text(s, {'a', 'b', 0, 'c', 'd', 'e'}), "\"ab\"");
  stop_print_at_null = saved;
  EXPECT_EQ(value_text(chr, {65}), "65 'A'");
}

TEST_F(AdaValues, PackedArrayDeclaration)
{
  struct type *u8 = int_type(1, true, "pck__small");
  struct type *a = create_array_type(nullptr, u8, range_over(builtin_type_int, 1, 10));
  // The bit size on the array's element field makes it packed; it also adds the packed note to the
  // declaration.
  TYPE_FIELD_BITSIZE(a, 0) = 3;
  EXPECT_EQ(type_text(a), "array (1 .. 10) of pck.small <packed: 3-bit elements>");
  std::vector<unsigned char> bytes(4, 0);
  // Elements 1..10 hold 0, 1, ..., 7, 0, 1.
  for (int i = 0; i < 10; i++)
    for (int b = 0; b < 3; b++)
      if ((i % 8) >> b & 1)
        bytes[(size_t)(i * 3 + b) / 8] |= (unsigned char)(1 << ((i * 3 + b) % 8));
  // Ten elements of 3 bits need 30 bits, so 4 bytes are enough, where whole-byte elements would
  // take 10. Element 4, with the value 3, starts at bit 9 and sets bits 9 and 10.
  TYPE_LENGTH(a) = 4;
  EXPECT_EQ(value_text(a, bytes), "(0, 1, 2, 3, 4, 5, 6, 7, 0, 1)");
}

TEST_F(AdaValues, RealNotation)
{
  struct type *f = builtin_type_double;
  auto text_of = [&](double d) {
    std::vector<unsigned char> bytes(8);
    memcpy(bytes.data(), &d, 8);
    return value_text(f, bytes);
  };
  // A whole number keeps a trailing .0, so that it reads as a real and not as an integer.
  EXPECT_EQ(text_of(3.0), "3.0");
  EXPECT_EQ(text_of(1.5), "1.5");
  EXPECT_EQ(text_of(1e10), "10000000000.0");
  EXPECT_EQ(text_of(__builtin_inf()), "Inf");
  // The payload stays; the sign goes.
  EXPECT_EQ(text_of(-__builtin_nan("")), "NaN(0x8000000000000)");
}

TEST_F(AdaValues, SizeLimits)
{
  // A packed array whose element count would make an absurd size, and a
  // record template longer than the limit, are refused with a message.
  struct type *u8 = int_type(1, true, "u8");
  // Just the description is huge; no storage for the elements is made here.
  struct type *huge = create_array_type(nullptr, u8, range_over(builtin_type_int, 1, 2000000000));
  EXPECT_EQ(error_of([&] { ada_size_guard(huge); }), "object size is larger than varsize-limit");
  struct type *big = with_fields(TYPE_CODE_STRUCT, 70000, "pck__big___XVE", 1);
  set_field(big, 0, "a", create_array_type(nullptr, u8, range_over(builtin_type_int, 1, 70000)), 0);
  EXPECT_EQ(error_of([&] { ada_template_to_fixed_record_type_1(big, nullptr, 0, nullptr, 1); }),
            "record type with dynamic size is larger than varsize-limit");
  struct type *fits = with_fields(TYPE_CODE_STRUCT, 8, "pck__fits___XVE", 2);
  set_field(fits, 0, "d", u8, 0);
  // The suffix asks for 4-byte alignment. Component d ends at byte 1, so x moves up to byte 4, bit
  // 32, whatever position the template gives.
  set_field(fits, 1, "x___XVA4", int_type(4, false, "integer"), 0);
  struct type *fixed = ada_template_to_fixed_record_type_1(fits, nullptr, 0, nullptr, 1);
  EXPECT_EQ(TYPE_FIELD_BITPOS(fixed, 1), 32);
  EXPECT_TRUE(ada_is_fixed_instance(fixed));
  // Fixing a fixed instance gives the same type.
  EXPECT_EQ(ada_record_instance(fixed, nullptr, 0, nullptr), fixed);
  // A packed value whose bit count no value can hold is refused.
  EXPECT_NE(error_of([&] { ada_value_primitive_packed_val(nullptr, nullptr, 0, 0, 1 << 30, u8); }),
            "");
}

} // namespace

namespace {

using AdaBadInput = AdaValues;

TEST_F(AdaBadInput, DamagedPackedArrayEncodings)
{
  // The companion symbol that holds the real shape is missing: a limited
  // warning, at most two per parsed command, and no type.
  struct type *u8 = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "u8", nullptr);
  struct type *missing = init_type(TYPE_CODE_INT, 4, 0, "pck__nowhere___XP3", nullptr);
  (void)u8;
  // The allowance is shared by the whole process, so it is renewed first; otherwise warnings from
  // earlier tests could use it up.
  ada_reset_warning_count();
  clear();
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(ada_decode_packed_type(missing), nullptr);
  std::string text = err();
  size_t first = text.find("could not find bounds information on packed array");
  ASSERT_NE(first, std::string::npos) << text;
  size_t second = text.find("could not find bounds information on packed array", first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  // Four calls were made, but no third warning may follow the second.
  EXPECT_EQ(text.find("could not find bounds information", second + 1), std::string::npos) << text;
  // A new command warns again.
  ada_reset_warning_count();
  clear();
  EXPECT_EQ(ada_decode_packed_type(missing), nullptr);
  EXPECT_NE(err().find("could not find bounds"), std::string::npos);
  // Decoding a type reports failure with a null pointer, whereas decoding a value cannot go on
  // without the type and raises an error.
  EXPECT_EQ(error_of([&] { ada_decode_packed_value(value_from_longest(missing, 0)); }),
            "can't unpack array");
}

TEST_F(AdaBadInput, DamagedDescriptorsAndTemplates)
{
  struct type *i32 = init_type(TYPE_CODE_INT, 4, 0, "integer", nullptr);
  // A structure that names a bounds field without being a descriptor.
  struct type *bogus = with_fields(TYPE_CODE_STRUCT, 8, "pck__bogus", 2);
  // An integer stands where a descriptor would point to its data, so the field names alone must
  // not be enough to pass as a descriptor.
  set_field(bogus, 0, "P_ARRAY", i32, 0);
  set_field(bogus, 1, "P_BOUNDS", i32, 32);
  EXPECT_TRUE(ada_is_bogus_array_descriptor(bogus));
  EXPECT_FALSE(ada_is_array_descriptor_type(bogus));
  EXPECT_EQ(type_text(bogus), "array (?) of ? (<mal-formed descriptor>)");
  EXPECT_EQ(value_text(bogus, std::vector<unsigned char>(8, 0)), "(...?)");
  // A template whose dynamic component points at nothing usable, and a
  // union without its parallel type: fixed without reading anything.
  struct type *templ = with_fields(TYPE_CODE_STRUCT, 4, "pck__t___XVE", 2);
  set_field(templ, 0, "d", i32, 0);
  set_field(templ, 1, "v___XVL", lookup_pointer_type(i32), 0);
  // With a null object address the layout has to come from the types alone: v follows d's 32 bits.
  struct type *fixed = ada_template_to_fixed_record_type_1(templ, nullptr, 0, nullptr, 1);
  EXPECT_EQ(TYPE_NFIELDS(fixed), 2);
  EXPECT_EQ(TYPE_FIELD_BITPOS(fixed, 1), 32);
  // An array type whose element type points back at the array: the
  // printers stop instead of recursing for ever.
  struct type *self = create_array_type(nullptr, i32, range_over(i32, 1, 2));
  TYPE_TARGET_TYPE(self) = self;
  EXPECT_NE(type_text(self).find("..."), std::string::npos);
  // Following the element types would never end, so the count of dimensions stops at 64.
  EXPECT_EQ(ada_array_arity(self), 64);
}

TEST_F(AdaBadInput, MalformedNames)
{
  for (const char *name : {"", "_", "___", "X", "O", "__", "a__", "TKB", "B", "<", "a.b.", "pck__O",
                           "pck___XVEX", "$", "a$", "1__2"})
    EXPECT_NE(ada_decode(name), nullptr) << name;
  // A name that cannot be decoded comes back in angle brackets rather than as null, so callers can
  // print the result without a check.
  EXPECT_EQ(ada_decode("pck__O"), std::string("<pck__O>"));
  EXPECT_EQ(std::string(ada_variant_discrim_name(nullptr)), "");
  LONGEST v;
  int k;
  // The text must start with a digit; m is accepted as a suffix, as in S5m, not as a prefix.
  EXPECT_FALSE(ada_scan_number("m5", 0, &v, &k));
  EXPECT_EQ(ada_in_variant(3, with_fields(TYPE_CODE_UNION, 4, "u", 0), 0), 0);
}

} // namespace
