// Complete objects through the C++ ABI's run-time type, moving a value to
// a longer enclosing type, bit strings and sets, complex numbers, operators
// on class objects, and the return convention.

#include <gtest/gtest.h>

#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/expr/parse.h"
#include "tests/values/values_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

// What the stand-in ABI answers for every object.
type *rtti_answer;
// Set by a test before it dereferences anything, then copied out through the pointers on each
// call. SetUp does not reset them, so a test that depends on the answer has to assign all four
// itself.
int rtti_full, rtti_top, rtti_using_enc;

// The value is ignored, so objects of unrelated types get the same answer until a test changes the
// globals.
type *stand_in_rtti(value *, int *full, int *top, int *using_enc)
{
  *full = rtti_full;
  *top = rtti_top;
  *using_enc = rtti_using_enc;
  return rtti_answer;
}

// Replaces one hook in the process-wide current_cp_abi for the length of each test. The whole
// structure is saved first and put back afterwards, so tests in other fixtures see the ABI they
// would have had.
class MiscTest : public ValuesTest {
 protected:
  void SetUp() override
  {
    ValuesTest::SetUp();
    saved_abi_ = current_cp_abi;
    current_cp_abi.rtti_type = stand_in_rtti;
  }
  void TearDown() override
  {
    // Undone in the reverse order of SetUp: the ABI goes back before the base fixture is torn
    // down.
    current_cp_abi = saved_abi_;
    ValuesTest::TearDown();
  }

 private:
  cp_abi_ops saved_abi_;
};

TEST_F(MiscTest, DereferencingFindsTheCompleteObject)
{
  // Each member is given as name, type, bit position and bit size, where size 0 means an ordinary
  // member. Position 32 therefore puts Base at byte 4 of Full.
  type *base = make_struct("Base", 4, {{"b", builtin_type_int, 0, 0}});
  type *full = make_struct(
      "Full", 12,
      {{"x", builtin_type_int, 0, 0}, {"Base", base, 32, 0}, {"y", builtin_type_int, 64, 0}});
  serve(0x1000, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
  // A Base* to the part at 0x1004; the complete object starts 4 bytes
  // before it.
  rtti_answer = full;
  // Zero says the value does not already hold the whole object, so value_ind has to fetch all 12
  // bytes from 0x1004 - 4 = 0x1000.
  rtti_full = 0;
  rtti_top = 4;
  rtti_using_enc = 0;
  value *p = value_from_pointer(lookup_pointer_type(base), 0x1004);
  value *obj = nullptr;
  ASSERT_EQ(error_of([&] { obj = value_ind(p); }), "");
  EXPECT_EQ(VALUE_TYPE(obj), base);
  EXPECT_EQ(VALUE_ENCLOSING_TYPE(obj), full);
  EXPECT_EQ(VALUE_ADDRESS(obj), 0x1000u);
  EXPECT_EQ(VALUE_EMBEDDED_OFFSET(obj), 4);
  EXPECT_EQ(extract_signed_integer(VALUE_CONTENTS(obj), 4), 2);
  // VALUE_CONTENTS starts at the embedded offset and gives b, while VALUE_CONTENTS_ALL starts at
  // the complete object, so 8 bytes further on is y.
  EXPECT_EQ(extract_signed_integer(VALUE_CONTENTS_ALL(obj) + 8, 4), 3);
  // Its address is the part's again.
  EXPECT_EQ(value_as_address(value_addr(obj)), 0x1004u);

  // An object that is not in memory stays as it is, with a warning.
  value *computed = value_zero(base, LVAL_NONE);
  clear();
  // With no type passed in, the function asks the ABI itself, which is how the warning comes to
  // name Full.
  value *same = value_full_object(computed, nullptr, 0, 0, 0);
  EXPECT_EQ(same, computed);
  EXPECT_EQ(err(), "warning: Couldn't retrieve complete object of RTTI type Full; object may "
                   "be in register(s).\n");

  // The ABI saying the value holds the whole object: only the enclosing
  // type changes.
  rtti_full = 1;
  value *held = value_at(base, 0x1000, nullptr);
  value *whole = value_full_object(held, nullptr, 0, 0, 0);
  EXPECT_EQ(VALUE_ENCLOSING_TYPE(whole), full);
  EXPECT_EQ(value_mark(), whole); // relinked at the head of the chain
}

// The chain runs from newest to oldest, c to b to a. Growing the middle value from 4 to 64 bytes
// may move it, so both links around it are checked, and the test goes on with the returned pointer
// instead of b.
TEST_F(MiscTest, LongerEnclosingTypeKeepsTheChain)
{
  value *a = value_from_longest(builtin_type_int, 1);
  value *b = value_from_longest(builtin_type_int, 2);
  value *c = value_from_longest(builtin_type_int, 3);
  type *big = make_struct("Big", 64, {});
  value *nb = value_change_enclosing_type(b, big);
  EXPECT_EQ(VALUE_ENCLOSING_TYPE(nb), big);
  EXPECT_EQ(value_as_long(nb), 2);
  EXPECT_EQ(c->next, nb);
  EXPECT_EQ(nb->next, a);
  // A shorter type only changes the field.
  EXPECT_EQ(value_change_enclosing_type(a, builtin_type_char), a);
}

TEST_F(MiscTest, BitStringsAndSets)
{
  use_language(language_m2);
  const char bits[] = {0x05, 0x01}; // members 0, 2 and 8
  // The length counts bits, so the valid indices are 0 to 11 although two bytes could hold 16.
  value *bs = value_bitstring(bits, 12);
  EXPECT_EQ(TYPE_CODE(VALUE_TYPE(bs)), TYPE_CODE_BITSTRING);
  struct row {
    // The result is 1 for a member, 0 for a non-member and -1 for an index outside the type's
    // range. Index n is bit n % 8 of byte n / 8, so 8 is the lowest bit of the second byte.
    int index, want;
  } rows[] = {{0, 1}, {1, 0}, {2, 1}, {8, 1}, {11, 0}, {12, -1}, {-1, -1}};
  for (const row &r : rows)
    EXPECT_EQ(value_bit_index(VALUE_TYPE(bs), VALUE_CONTENTS(bs), r.index), r.want) << r.index;
  EXPECT_EQ(value_as_long(value_subscript(bs, value_from_longest(builtin_type_int, 2))), 1);
  EXPECT_EQ(error_of([&] { value_subscript(bs, value_from_longest(builtin_type_int, 12)); }),
            "bitstring index out of range");
  // The slice keeps the source's indices: 2 .. 8.
  value *slice = value_slice(bs, 2, 7);
  EXPECT_EQ(value_bit_index(VALUE_TYPE(slice), VALUE_CONTENTS(slice), 2), 1);
  EXPECT_EQ(value_bit_index(VALUE_TYPE(slice), VALUE_CONTENTS(slice), 8), 1);
  EXPECT_EQ(value_bit_index(VALUE_TYPE(slice), VALUE_CONTENTS(slice), 3), 0);
  // Index 1 is valid in the source but lies below the slice's lower bound, so it gives -1 and not
  // 0.
  EXPECT_EQ(value_bit_index(VALUE_TYPE(slice), VALUE_CONTENTS(slice), 1), -1);

  type *range = create_range_type(nullptr, builtin_type_int, 0, 15);
  type *set = create_set_type(nullptr, range);
  value *sv = allocate_value(set);
  memcpy(VALUE_CONTENTS_RAW(sv), bits, 2);
  EXPECT_EQ(value_as_long(value_in(value_from_longest(builtin_type_int, 8), sv)), 1);
  EXPECT_EQ(value_as_long(value_in(value_from_longest(builtin_type_int, 9), sv)), 0);
  // Members run from 0 to 15, which makes 16 the first index refused.
  EXPECT_EQ(error_of([&] { value_in(value_from_longest(builtin_type_int, 16), sv); }),
            "First argument of 'IN' not in range");
  // The number 1 would be in range; it is the floating type that is refused.
  EXPECT_EQ(error_of([&] { value_in(value_from_double(builtin_type_double, 1), sv); }),
            "First argument of 'IN' has wrong type");
  // value_bit_index takes bit strings as well as sets, but value_in accepts only a set on its
  // right.
  EXPECT_EQ(error_of([&] { value_in(value_from_longest(builtin_type_int, 1), bs); }),
            "Second argument of 'IN' has wrong type");
}

TEST_F(MiscTest, ComplexNumbers)
{
  type *cplx = builtin_type_complex;
  // Each part is converted to the component type, whatever its own type was. The real part is
  // stored first and the imaginary part follows at len. The numbers used are exact in binary, so
  // they can be compared for equality.
  value *c = value_literal_complex(value_from_longest(builtin_type_int, 3),
                                   value_from_double(builtin_type_double, -0.5), cplx);
  type *part = TYPE_TARGET_TYPE(cplx);
  int len = TYPE_LENGTH(part);
  EXPECT_EQ(extract_typed_floating(VALUE_CONTENTS(c), part), 3.0L);
  EXPECT_EQ(extract_typed_floating(VALUE_CONTENTS(c) + len, part), -0.5L);
  // A plain number becomes the real part and the imaginary part is zero.
  value *from_int = value_cast(cplx, value_from_longest(builtin_type_int, 7));
  EXPECT_EQ(extract_typed_floating(VALUE_CONTENTS(from_int), part), 7.0L);
  EXPECT_EQ(extract_typed_floating(VALUE_CONTENTS(from_int) + len, part), 0.0L);
  // Each part has to be converted on its own, since the imaginary part moves to the wider
  // component's length.
  value *wide = value_cast(builtin_type_double_complex, c);
  type *wpart = TYPE_TARGET_TYPE(builtin_type_double_complex);
  EXPECT_EQ(extract_typed_floating(VALUE_CONTENTS(wide) + TYPE_LENGTH(wpart), wpart), -0.5L);
  type *s = make_struct("S", 4, {});
  EXPECT_EQ(error_of([&] { value_cast(cplx, value_zero(s, LVAL_NONE)); }),
            "cannot cast non-number to complex");
}

TEST_F(MiscTest, OperatorsOnClassObjects)
{
  type *s = make_struct("S", 4, {{"x", builtin_type_int, 0, 0}});
  value *obj = value_at_lazy(s, 0x1000, nullptr);
  serve(0x1000, {1, 0, 0, 0});
  value *one = value_from_longest(builtin_type_int, 1);
  // One class operand on either side is enough. Assignment and address-of are exceptions that stay
  // built in even for a class object.
  EXPECT_EQ(binop_user_defined_p(BINOP_ADD, obj, one), 1);
  EXPECT_EQ(binop_user_defined_p(BINOP_ADD, one, obj), 1);
  EXPECT_EQ(binop_user_defined_p(BINOP_ASSIGN, obj, one), 0);
  EXPECT_EQ(binop_user_defined_p(BINOP_ADD, one, one), 0);
  EXPECT_EQ(unop_user_defined_p(UNOP_NEG, obj), 1);
  EXPECT_EQ(unop_user_defined_p(UNOP_ADDR, obj), 0);
  // S has no methods, so the lookup fails, and the message shows which operator name was built
  // from the opcode.
  EXPECT_EQ(error_of([&] { value_x_binop(obj, one, BINOP_ADD, 0, 0); }),
            "Structure has no component named operator+.");
  // The predicate above answers 1 for this operand order too, but value_x_binop needs the class
  // object on the left.
  EXPECT_EQ(error_of([&] { value_x_binop(one, obj, BINOP_ADD, 0, 0); }),
            "Can't do that binary op on that type");
  EXPECT_EQ(error_of([&] { value_x_binop(obj, one, BINOP_COMMA, 0, 0); }),
            "Invalid binary operation specified.");
  // For a compound assignment the fourth argument names the arithmetic operator, and "=" is added
  // after it.
  EXPECT_EQ(error_of([&] { value_x_binop(obj, one, BINOP_ASSIGN_MODIFY, BINOP_REM, 0); }),
            "Structure has no component named operator%=.");
  EXPECT_EQ(error_of([&] { value_x_unop(obj, UNOP_POSTINCREMENT, 0); }),
            "Structure has no component named operator++.");
  EXPECT_EQ(error_of([&] { value_x_unop(one, UNOP_NEG, 0); }),
            "Can't do that unary op on that type");
  EXPECT_EQ(error_of([&] { value_x_unop(obj, UNOP_SIZEOF, 0); }),
            "Invalid unary operation specified.");
}

TEST_F(MiscTest, ReturnConvention)
{
  struct row {
    int length;
    // 1 means the struct is returned in memory. Lengths 1, 2, 4 and 8 give 0; 3 and 12 show that
    // being small or a multiple of four is not enough.
    int want;
  } rows[] = {{1, 0}, {2, 0}, {3, 1}, {4, 0}, {8, 0}, {12, 1}, {16, 1}};
  for (const row &r : rows) {
    type *t = make_struct("R", r.length, {});
    EXPECT_EQ(generic_use_struct_convention(0, t), r.want) << r.length;
  }
  EXPECT_EQ(using_struct_return(builtin_type_void), 0);
  EXPECT_EQ(error_of([] { using_struct_return(builtin_type_error); }),
            "Function return type unknown.");
}

} // namespace
