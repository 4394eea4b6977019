// The printers on hand-built types and values: integers in every format
// letter and wide integers byte by byte, strings read from memory with
// their errors and ellipses, C declarators of every shape, classes with a
// static member of their own type, and damaged types that must print
// without reading past the value or recursing for ever.
#include <climits>
#include <string>
#include <vector>

#include "debugger/symbols/lang/c/c-typeprint.h"
#include "debugger/symbols/values/charset.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/valprint.h"
#include "tests/values/values_fixture.h"

namespace {

// Gives each test a memory stream and known print settings. The settings are globals of the
// debugger, so they are saved before a test and put back after it, and tests may change them
// freely.
class ValprintTest : public ValuesTest {
 protected:
  static void SetUpTestSuite()
  {
    ValuesTest::SetUpTestSuite();
    // The character printers need the character sets.
    static bool done = false;
    // The flag keeps the character sets from being initialised again if the suite is set up more
    // than once in a process, as happens when tests are repeated.
    if (!done) {
      done = true;
      _initialize_charset();
    }
  }

  void SetUp() override
  {
    ValuesTest::SetUp();
    // The order here is the order of the indexes in TearDown; a setting added in one place needs
    // its partner in the other. Signed settings are stored as unsigned and cast back.
    saved_ = {print_max,
              repeat_count_threshold,
              (unsigned)stop_print_at_null,
              (unsigned)addressprint,
              (unsigned)unionprint,
              (unsigned)static_field_print};
    // The expected strings depend on these values, so they are fixed here and not taken from
    // whatever the globals held.
    print_max = 200;
    repeat_count_threshold = 10;
    stop_print_at_null = 0;
    addressprint = 1;
    unionprint = 1;
    static_field_print = 1;
    stream_ = mem_fileopen();
  }
  void TearDown() override
  {
    print_max = saved_[0];
    repeat_count_threshold = saved_[1];
    stop_print_at_null = (int)saved_[2];
    addressprint = (int)saved_[3];
    unionprint = (int)saved_[4];
    static_field_print = (int)saved_[5];
    ui_file_delete(stream_);
    ValuesTest::TearDown();
  }

  // What the printer wrote since the last call.
  std::string text()
  {
    // The text is copied out before the stream is deleted, and a new stream takes its place, so
    // each call returns just what was written since the previous one.
    std::string s = contents(stream_);
    ui_file_delete(stream_);
    stream_ = mem_fileopen();
    return s;
  }

  // Prints a value from bytes held by the test. Target memory comes in for references and static
  // members, which lie outside those bytes. If val_print raises an error, text() is not reached
  // and anything already written stays in stream_ for the next reader.
  std::string val(type *t, const std::vector<unsigned char> &bytes, CORE_ADDR addr = 0)
  {
    val_print(t, bytes.data(), 0, addr, stream_, 0, 1, 0, 0);
    return text();
  }

  // Prints a declaration for the given name. With show at 1 a structure or enum is written out
  // with its members; at 0 or below a tagged one is cut down to its tag.
  std::string decl(type *t, const char *name = "", int show = 1)
  {
    c_print_type(t, name, stream_, show, 0);
    return text();
  }

  ui_file *stream_ = nullptr;
  std::vector<unsigned> saved_;
};

TEST_F(ValprintTest, PrintLongestInEveryLetter)
{
  // For 'x' and 'o' the c_format flag decides on the 0x or 0 prefix. The letters b, h, w and g
  // have the prefix even without it and pad to 2, 4, 8 and 16 digits. INT64_MIN is the edge for
  // 'd', since its magnitude does not fit a signed 64-bit number.
  struct {
    int format;
    int c_format;
    LONGEST value;
    const char *printed;
  } cases[] = {
      {'d', 0, -42, "-42"},
      {'d', 0, 0, "0"},
      {'d', 0, 9, "9"},
      {'d', 0, 10, "10"},
      {'d', 0, INT64_MAX, "9223372036854775807"},
      {'d', 0, INT64_MIN, "-9223372036854775808"},
      {'u', 0, -1, "18446744073709551615"},
      {'u', 0, 0, "0"},
      {'u', 0, INT64_MIN, "9223372036854775808"},
      {'x', 0, 255, "ff"},
      {'x', 1, 255, "0xff"},
      {'o', 0, 8, "10"},
      {'o', 1, 8, "010"},
      {'b', 0, 5, "0x05"},
      {'h', 0, 5, "0x0005"},
      {'w', 0, 0x1234, "0x00001234"},
      {'g', 0, 1, "0x0000000000000001"},
  };
  for (const auto &c : cases) {
    print_longest(stream_, c.format, c.c_format, c.value);
    EXPECT_EQ(text(), c.printed) << (char)c.format << " " << c.value;
  }
  // An unknown format letter must unwind with an error; its text is not compared.
  EXPECT_NE(unwind_reason([&] { print_longest(stream_, 'q', 0, 1); }), 0);
  // 2^40 does not fit an int, so the narrowing must raise an error and not cut the number down.
  EXPECT_EQ(error_of([] { longest_to_int((LONGEST)1 << 40); }), "Value out of range.");
  EXPECT_EQ(longest_to_int(-7), -7);
}

TEST_F(ValprintTest, ByteByBytePrintersWalkFromTheMostSignificantByte)
{
  // Little-endian target: the last byte is the most significant.
  using printer = void (*)(ui_file *, const unsigned char *, unsigned int);
  std::vector<unsigned char> all_ones(16, 0xff);
  // {0x01, 0x80} is 0x8001, hence a one at each end of the binary text. In octal, 32 bits need
  // eleven digits and the prefix makes twelve; 0xffff needs six and is 0177777. The character
  // printer skips zero bytes at the most significant end, but a value of nothing but zeros still
  // prints one \0.
  struct {
    printer print;
    std::vector<unsigned char> bytes;
    const char *printed;
  } cases[] = {
      {print_binary_chars, {0x05}, "00000101"},
      {print_binary_chars, {0x01, 0x80}, "1000000000000001"},
      // 0x100000: the prefix, then 24 bits as eight digits.
      {print_octal_chars, {0x00, 0x00, 0x10}, "004000000"},
      {print_octal_chars, {0xff}, "0377"},
      {print_octal_chars, {0xff, 0xff}, "0177777"},
      {print_octal_chars, {0x01, 0x00, 0x00, 0x00}, "000000000001"},
      {print_decimal_chars, {0, 0, 0, 0}, "0"},
      {print_decimal_chars, {0x39, 0x30}, "12345"},
      {print_decimal_chars, all_ones, "340282366920938463463374607431768211455"},
      {print_hex_chars, {0x01, 0x02, 0xab}, "0xab0201"},
      {print_char_chars, {0x41, 0x00, 0x00, 0x00}, "A"},
      {print_char_chars, {0x42, 0x41, 0x00, 0x00}, "AB"},
      {print_char_chars, {0x00, 0x00}, "\\0"},
  };
  for (const auto &c : cases) {
    c.print(stream_, c.bytes.data(), (unsigned)c.bytes.size());
    EXPECT_EQ(text(), c.printed) << c.printed;
  }
}

TEST_F(ValprintTest, WideIntegersPrintInDecimalOnlyWhenTheyFit)
{
  // 16 bytes is more than LONGEST holds, so the printer has to work from the bytes.
  type *u128 = init_type(TYPE_CODE_INT, 16, TYPE_FLAG_UNSIGNED, "__uint128", nullptr);
  type *s128 = init_type(TYPE_CODE_INT, 16, 0, "__int128", nullptr);
  std::vector<unsigned char> small(16, 0);
  // 0x3039 is 12345, and the remaining bytes are zero.
  small[0] = 0x39;
  small[1] = 0x30;
  EXPECT_EQ(val(u128, small), "12345");
  std::vector<unsigned char> big(16, 0);
  // The top bit of the last byte is bit 127, so the value is far beyond 64 bits and comes out as
  // 32 hex digits.
  big[15] = 0x80;
  big[0] = 1;
  EXPECT_EQ(val(u128, big), "0x80000000000000000000000000000001");
  // The signed type prints in hex even for this small value; the decimal form belongs to the
  // unsigned one.
  EXPECT_EQ(val(s128, small), "0x00000000000000000000000000003039");
}

TEST_F(ValprintTest, ArraysFoldRepeatsAndStopAtTheElementLimit)
{
  // Upper bounds are inclusive, so n elements run from 0 to n - 1.
  auto array_of = [](int n) {
    return create_array_type(nullptr, builtin_type_int,
                             create_range_type(nullptr, builtin_type_int, 0, n - 1));
  };
  // Encodes the numbers in the target's layout, four bytes each, so the test does not depend on
  // the host's byte order.
  auto ints = [](const std::vector<int> &v) {
    std::vector<unsigned char> b(v.size() * 4);
    for (size_t i = 0; i < v.size(); i++)
      store_signed_integer(&b[i * 4], 4, v[i]);
    return b;
  };
  // twenty and ten lie on either side of the fold threshold of 10; mixed has 15 zeros and then 1
  // and 2, 17 elements in all.
  std::vector<int> twenty(20, 3), ten(10, 3), mixed(15, 0);
  mixed.push_back(1);
  mixed.push_back(2);
  EXPECT_EQ(val(array_of(20), ints(twenty)), "{3 <repeats 20 times>}");
  // A run must be longer than the threshold to fold.
  EXPECT_EQ(val(array_of(10), ints(ten)), "{3, 3, 3, 3, 3, 3, 3, 3, 3, 3}");
  print_max = 4;
  EXPECT_EQ(val(array_of(10), ints(ten)), "{3, 3, 3, 3...}");
  // The folded run counts the threshold (10) toward the limit of 12.
  print_max = 12;
  // 10 for the run, 1 for the element 1 and 1 for the element 2 make exactly 12, so nothing is
  // cut.
  EXPECT_EQ(val(array_of(17), ints(mixed)), "{0 <repeats 15 times>, 1, 2}");
  print_max = 11;
  // With a limit of 11 the run and the element 1 use it up, so 2 is replaced by the ellipsis.
  EXPECT_EQ(val(array_of(17), ints(mixed)), "{0 <repeats 15 times>, 1...}");
  // The largest unsigned value in both settings means no folding and no cut.
  print_max = UINT_MAX;
  repeat_count_threshold = UINT_MAX;
  EXPECT_EQ(val(array_of(3), ints({0, 0, 0})), "{0, 0, 0}");
}

TEST_F(ValprintTest, StringsFromMemoryEndWithEllipsesAndInlineErrors)
{
  // Readable memory is 0x1000 to 0x1007: "abcd", its null, and "xyz" with no null after it. The
  // first bad address is 0x1008.
  serve(0x1000, {'a', 'b', 'c', 'd', 0, 'x', 'y', 'z'});
  // A length of -1 reads up to a null, and fetched counts that null too, giving 5 for "abcd". With
  // a limit of 4 the null is not fetched, but since it comes next there is no ellipsis. Asking for
  // 4 characters at 0x1006 yields 2, so the text is marked as cut short before the error follows.
  struct {
    CORE_ADDR addr;
    int len;
    unsigned limit;
    const char *printed;
    int fetched;
  } cases[] = {
      {0x1000, -1, 200, " \"abcd\"", 5},
      // The limit reached exactly, a non-null character after it.
      {0x1000, -1, 3, " \"abc\"...", 3},
      {0x1000, -1, 4, " \"abcd\"", 4},
      {0x1000, 2, 200, " \"ab\"", 2},
      // Past the readable bytes: what was read, then the error.
      {0x1005, -1, 200, " \"xyz\" <Address 0x1008 out of bounds>", 3},
      {0x1006, 4, 200, " \"yz\"... <Address 0x1008 out of bounds>", 2},
      // Nothing readable: no quotes at all.
      {0x2000, -1, 200, " <Address 0x2000 out of bounds>", 0},
  };
  for (const auto &c : cases) {
    print_max = c.limit;
    int n = val_print_string(c.addr, c.len, 1, stream_);
    EXPECT_EQ(text(), c.printed) << c.addr << " " << c.len;
    EXPECT_EQ(n, c.fetched) << c.addr << " " << c.len;
  }
  // Without addresses the leading space goes as well, since it separates the string from an
  // address printed before it.
  addressprint = 0;
  print_max = 200;
  val_print_string(0x1000, -1, 1, stream_);
  EXPECT_EQ(text(), "\"abcd\"");
}

TEST_F(ValprintTest, CDeclaratorsOfEveryShape)
{
  type *int_ptr = lookup_pointer_type(builtin_type_int);
  type *fn_ret_ptr = lookup_function_type(int_ptr);
  type *ptr_fn_ret_ptr = lookup_pointer_type(fn_ret_ptr);
  type *ptrs3 =
      create_array_type(nullptr, int_ptr, create_range_type(nullptr, builtin_type_int, 0, 2));
  type *ptr_to_array = lookup_pointer_type(ptrs3);
  type *unprototyped = lookup_function_type(builtin_type_int);
  // No parameters plus the prototyped flag prints as (void); without the flag the list stays
  // empty, as in C declarations that say nothing about parameters.
  type *prototyped = make_function_type(builtin_type_char, nullptr);
  TYPE_FLAGS(prototyped) |= TYPE_FLAG_PROTOTYPED;
  // The const applies to the pointer and not to the int, so it is printed after the star.
  type *const_ptr = make_cv_type(1, 0, int_ptr, nullptr);

  type *e = init_type(TYPE_CODE_ENUM, 4, 0, nullptr, nullptr);
  // The type has no name, just a tag, which is what the printer puts after "enum".
  TYPE_TAG_NAME(e) = const_cast<char *>("gaps");
  const char *names[] = {"A", "B", "C", "D"};
  int values[] = {0, 1, 5, 6};
  TYPE_NFIELDS(e) = 4;
  TYPE_FIELDS(e) = static_cast<field *>(xcalloc(4, sizeof(field)));
  for (int i = 0; i < 4; i++) {
    TYPE_FIELD_NAME(e, i) = const_cast<char *>(names[i]);
    // An enumerator has no position in memory; its value is kept in the field's bit position.
    TYPE_FIELD_BITPOS(e, i) = values[i];
  }

  // Parentheses are needed where a pointer refers to a function or an array, because () and []
  // bind tighter than the star: int *v[3] is an array, int *(*p)[3] a pointer to one. In the enum,
  // 0 and 1 follow the default count and go unwritten, 5 breaks it and is shown, and 6 follows 5
  // again.
  struct {
    type *t;
    const char *name;
    int show;
    const char *printed;
  } cases[] = {
      {ptr_fn_ret_ptr, "fp", 1, "int *(*fp)()"},
      {ptrs3, "v", 1, "int *v[3]"},
      {ptr_to_array, "p", 1, "int *(*p)[3]"},
      {unprototyped, "", 1, "int ()"},
      {prototyped, "f", 1, "char f(void)"},
      {const_ptr, "cp", 1, "int * const cp"},
      {e, "", 1, "enum gaps {A, B, C = 5, D}"},
      {e, "", 0, "enum gaps"},
      {e, "x", -1, "enum gaps x"},
  };
  for (const auto &c : cases) {
    c_print_type(c.t, c.name, stream_, c.show, 0);
    EXPECT_EQ(text(), c.printed) << c.printed;
  }
  // An unnamed structure prints "{...}" when not expanded.
  type *anon = make_struct(nullptr, 4, {{"i", builtin_type_int, 0, 0}});
  EXPECT_EQ(decl(anon, "", -1), "struct {...}");
  EXPECT_EQ(decl(anon, "", 1), "struct {\n    int i;\n}");
}

TEST_F(ValprintTest, EnumsBitFieldsAndUnions)
{
  type *e = init_type(TYPE_CODE_ENUM, 4, 0, "en", nullptr);
  TYPE_NFIELDS(e) = 1;
  TYPE_FIELDS(e) = static_cast<field *>(xcalloc(1, sizeof(field)));
  TYPE_FIELD_NAME(e, 0) = const_cast<char *>("ONE");
  TYPE_FIELD_BITPOS(e, 0) = 1;
  EXPECT_EQ(val(e, {1, 0, 0, 0}), "ONE");
  // A value no enumerator has is a plain number.
  EXPECT_EQ(val(e, {7, 0, 0, 0}), "7");

  // 0x75 is 0111 0101 in binary. The low three bits 101 give 5, the next four are 1110, which is
  // -2 once the sign is extended, and the second byte 0x41 is 65.
  type *bits = make_struct("bits", 4,
                           {{"lo", builtin_type_unsigned_int, 0, 3},
                            {"mid", builtin_type_int, 3, 4},
                            {"c", builtin_type_char, 8, 0}});
  // lo = 5, mid = -2 (0b1110), c = 'A'.
  EXPECT_EQ(val(bits, {0x75, 0x41, 0, 0}), "{lo = 5, mid = -2, c = 65 'A'}");

  type *u = make_struct("u", 4, {{"i", builtin_type_int, 0, 0}}, TYPE_CODE_UNION);
  type *outer = make_struct("outer", 8, {{"u", u, 0, 0}, {"j", builtin_type_int, 32, 0}});
  EXPECT_EQ(val(outer, {1, 0, 0, 0, 2, 0, 0, 0}), "{u = {i = 1}, j = 2}");
  // This hides unions inside another value; a union printed by itself is still shown, as the last
  // check requires.
  unionprint = 0;
  EXPECT_EQ(val(outer, {1, 0, 0, 0, 2, 0, 0, 0}), "{u = {...}, j = 2}");
  EXPECT_EQ(val(u, {1, 0, 0, 0}), "{i = 1}");
}

TEST_F(ValprintTest, StaticMemberOfItsOwnClassPrintsOnce)
{
  // struct node { static node root; int id; } with root at 0x3000.
  type *node = make_struct("node", 4, {{"root", nullptr, 0, 0}, {"id", builtin_type_int, 0, 0}});
  // A structure can refer to itself only once it exists, so the field's type is filled in after
  // creation.
  TYPE_FIELD_TYPE(node, 0) = node;
  TYPE_FIELD(node, 0).static_kind = 2;
  // The static member is found by address and its bytes come from the served memory, so its id is
  // 7 while the id of the outer value, 2, comes from the bytes passed in.
  TYPE_FIELD_STATIC_PHYSADDR(node, 0) = 0x3000;
  serve(0x3000, {7, 0, 0, 0});
  // The outer node prints root at 0x3000 in full; inside it, root is that same object at 0x3000,
  // so the marker replaces it and the expansion ends after one level.
  EXPECT_EQ(val(node, {2, 0, 0, 0}, 0x4000),
            "{static root = {static root = <same as static member of an already seen type>, "
            "id = 7}, id = 2}");
  static_field_print = 0;
  EXPECT_EQ(val(node, {2, 0, 0, 0}, 0x4000), "{id = 2}");
}

TEST_F(ValprintTest, DamagedTypesPrintWithoutCrashing)
{
  // A member whose offset lies far past the structure's bytes.
  type *far =
      make_struct("far", 4, {{"a", builtin_type_int, 0, 0}, {"b", builtin_type_int, 800, 0}});
  // Bit 800 is byte 100, while the structure has 4 bytes. The good member before it must still
  // print.
  EXPECT_EQ(val(far, {1, 0, 0, 0}), "{a = 1, b = <invalid member offset>}");
  // A bit field reaching past the structure.
  type *wide_bits = make_struct("wb", 1, {{"w", builtin_type_int, 4, 20}});
  // Bits 4 to 23 would need three bytes, and the structure has one.
  EXPECT_EQ(val(wide_bits, {0xff}), "{w = <invalid bit field>}");
  // A structure holding itself by value: the nesting is cut off.
  type *self = make_struct("self", 4, {{"me", nullptr, 0, 0}});
  TYPE_FIELD_TYPE(self, 0) = self;
  std::string printed = val(self, {0, 0, 0, 0});
  // Only the start and the presence of an ellipsis are checked, so the exact depth of the cut is
  // left open.
  EXPECT_EQ(printed.substr(0, 10), "{me = {me ");
  EXPECT_NE(printed.find("..."), std::string::npos);
  // A member without a type.
  type *untyped = make_struct("untyped", 4, {{"x", nullptr, 0, 0}});
  EXPECT_EQ(val(untyped, {0, 0, 0, 0}), "{x = <unknown type>}");
  // Elements of no length and arrays longer than their elements allow.
  type *empty = make_struct("empty", 0, {});
  type *arr =
      create_array_type(nullptr, empty, create_range_type(nullptr, builtin_type_int, 0, 1000000));
  // The elements have length 0, so no count can be had by dividing the array's length by theirs,
  // and the brackets stay empty.
  EXPECT_EQ(decl(arr), "struct empty {\n    <no data fields>\n} []");
  // A typedef chain that loops back on itself.
  type *loop = init_type(TYPE_CODE_TYPEDEF, 4, 0, "loop", nullptr);
  TYPE_TARGET_TYPE(loop) = loop;
  // At show 0 the name is enough, and the chain is not followed.
  EXPECT_EQ(decl(loop, "v", 0), "loop v");
  decl(loop, "v", 1); // must return
  type *loop_ptr = lookup_pointer_type(loop);
  // With no name of its own the pointer cannot be printed by name, so the printer has to go on to
  // the looping target.
  TYPE_NAME(loop_ptr) = nullptr;
  decl(loop_ptr, "p", 2);
  // A pointer whose target chain loops through unnamed pointers.
  type *p1 = init_type(TYPE_CODE_PTR, 4, 0, nullptr, nullptr);
  TYPE_TARGET_TYPE(p1) = p1;
  std::string cyc = decl(p1, "q", 1);
  // Whatever stands for the type, the declared name must still appear once the printer has left
  // the loop.
  EXPECT_NE(cyc.find("q"), std::string::npos);
  // A type code the C printer does not handle must raise an error that names the code's number.
  EXPECT_EQ(error_of([&] {
              val(init_type(TYPE_CODE_SET, 4, 0, "set", nullptr), {0, 0, 0, 0});
            }),
            "Invalid C/C++ type code 10 in symbol table.");
}

TEST_F(ValprintTest, ReferencesMembersAndIncompleteTypes)
{
  serve(0x5000, {9, 0, 0, 0});
  type *ref = lookup_reference_type(builtin_type_int);
  // The bytes are the little-endian address 0x5000, and the 9 after the colon is read from there.
  EXPECT_EQ(val(ref, {0x00, 0x50, 0, 0}), "@0x5000: 9");
  addressprint = 0;
  EXPECT_EQ(val(ref, {0x00, 0x50, 0, 0}), "9");
  addressprint = 1;

  // Pointers to data members of struct pair {int first; int second; char tag;}.
  type *pair = make_struct("pair", 12,
                           {{"first", builtin_type_int, 0, 0},
                            {"second", builtin_type_int, 32, 0},
                            {"tag", builtin_type_char, 64, 0}});
  // Offset 6 lies in no member's first byte, so it is given as two bytes past second, which starts
  // at 4. Offset -1 lies before every member and prints as a plain number.
  struct {
    int offset;
    const char *printed;
  } members[] = {
      {0, "&pair::first"}, {4, "&pair::second"}, {6, "&pair::second + 2 bytes"},
      {8, "&pair::tag"},   {-1, "-1"},
  };
  for (const auto &m : members) {
    unsigned char bytes[4];
    store_signed_integer(bytes, 4, m.offset);
    cp_print_class_member(bytes, pair, stream_, "&");
    EXPECT_EQ(text(), m.printed) << m.offset;
  }
  // A member type held in the value's own bytes.
  type *member = lookup_member_type(builtin_type_int, pair);
  // Four bytes let the member offset be held in the value itself; here it is 4, the offset of
  // second.
  TYPE_LENGTH(member) = 4;
  EXPECT_EQ(val(member, {4, 0, 0, 0}), "&pair::second");
  EXPECT_EQ(decl(member, "pm"), "int pair::*pm");
  // Without bytes or an address to read them from it cannot be printed.
  TYPE_LENGTH(member) = 1;
  EXPECT_EQ(error_of([&] { val(member, {4}); }), "not implemented: member type in c_val_print");

  type *stub = make_struct("opaque", 0, {});
  // The stub flag marks a structure whose members are unknown. The value has no bytes at all, so
  // the printer must give its message without reading any.
  TYPE_FLAGS(stub) |= TYPE_FLAG_STUB;
  EXPECT_EQ(val(stub, {}), "<incomplete type>");
  EXPECT_EQ(val(builtin_type_void, {0}), "void");
  EXPECT_EQ(val(builtin_type_error, {0}), "<error type>");
}

TEST_F(ValprintTest, ScalarsPrintAsTheirTypeShowsThem)
{
  type *e = init_type(TYPE_CODE_ENUM, 4, 0, "en", nullptr);
  TYPE_NFIELDS(e) = 2;
  TYPE_FIELDS(e) = static_cast<field *>(xcalloc(2, sizeof(field)));
  TYPE_FIELD_NAME(e, 0) = const_cast<char *>("LOW");
  TYPE_FIELD_BITPOS(e, 0) = 0;
  TYPE_FIELD_NAME(e, 1) = const_cast<char *>("HIGH");
  TYPE_FIELD_BITPOS(e, 1) = 9;
  // A range over the enum prints with the enum's names, so 0 comes out as LOW.
  type *range = create_range_type(nullptr, e, 0, 9);
  type *b = init_type(TYPE_CODE_BOOL, 1, 0, "bool", nullptr);
  // These values are given as plain numbers, with no bytes behind them. An enum value between the
  // enumerators, 4, falls back to the number, and any nonzero bool, such as 2, counts as TRUE.
  struct {
    type *t;
    LONGEST v;
    const char *printed;
  } cases[] = {
      {e, 9, "HIGH"},
      {e, 4, "4"},
      {range, 0, "LOW"},
      {builtin_type_int, -3, "-3"},
      {builtin_type_unsigned_int, 3, "3"},
      {b, 2, "TRUE"},
      {b, 0, "FALSE"},
      {builtin_type_true_char, 'q', "'q'"},
  };
  for (const auto &c : cases) {
    print_type_scalar(c.t, c.v, stream_);
    EXPECT_EQ(text(), c.printed) << c.printed;
  }
  // Floating types and unknown codes end in different errors, so the two messages are checked
  // separately.
  EXPECT_EQ(error_of([&] { print_type_scalar(builtin_type_double, 1, stream_); }),
            "internal error: unhandled type in print_type_scalar");
  EXPECT_EQ(error_of([&] {
              print_type_scalar(init_type(TYPE_CODE_COMPLEX, 8, 0, "cx", nullptr), 1, stream_);
            }),
            "Invalid type code in symbol table.");
}

} // namespace
