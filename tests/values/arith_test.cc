// Value arithmetic against tables computed independently: integer
// operations by a Python program with unbounded integers (int_golden.py),
// floating operations and conversions by an i386 program run under
// qemu-i386 (float_golden.c); and the pointer, comparison, unary and
// concatenation rules.

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "debugger/symbols/expr/parse.h"
#include "tests/values/values_fixture.h"

namespace {

// The expression codes of the operators the tables use.
const std::map<std::string, int> &op_codes()
{
  // Built once, on first use. "%" and "mod" are separate entries because the debugger has separate
  // codes for remainder and modulo. Callers use at(), so an operator missing here throws instead
  // of passing as code 0.
  static const std::map<std::string, int> codes = {
      {"+", BINOP_ADD},         {"-", BINOP_SUB},         {"*", BINOP_MUL},
      {"/", BINOP_DIV},         {"%", BINOP_REM},         {"mod", BINOP_MOD},
      {"<<", BINOP_LSH},        {">>", BINOP_RSH},        {"&&", BINOP_LOGICAL_AND},
      {"||", BINOP_LOGICAL_OR}, {"&", BINOP_BITWISE_AND}, {"|", BINOP_BITWISE_IOR},
      {"^", BINOP_BITWISE_XOR}, {"==", BINOP_EQUAL},      {"!=", BINOP_NOTEQUAL},
      {"<", BINOP_LESS},        {">", BINOP_GTR},         {"<=", BINOP_LEQ},
      {">=", BINOP_GEQ},        {"min", BINOP_MIN},       {"max", BINOP_MAX},
  };
  return codes;
}

type *type_named(const std::string &name)
{
  // Maps to the addresses of the type variables, so the current type is read at each lookup and
  // not fixed when the map is built. The names have hyphens because the table rows are split at
  // spaces.
  static const std::map<std::string, type **> types = {
      {"char", &builtin_type_char},
      {"signed-char", &builtin_type_signed_char},
      {"unsigned-char", &builtin_type_unsigned_char},
      {"short", &builtin_type_short},
      {"unsigned-short", &builtin_type_unsigned_short},
      {"int", &builtin_type_int},
      {"unsigned-int", &builtin_type_unsigned_int},
      {"long", &builtin_type_long},
      {"unsigned-long", &builtin_type_unsigned_long},
      {"long-long", &builtin_type_long_long},
      {"unsigned-long-long", &builtin_type_unsigned_long_long},
      {"float", &builtin_type_float},
      {"double", &builtin_type_double},
      {"long-double", &builtin_type_long_double},
  };
  auto it = types.find(name);
  return it == types.end() ? nullptr : *it->second;
}

// Renders a value in the form the tables use, so that results can be compared as text.
std::string as_text(value *v)
{
  // A typedef would hide the type code, so it is resolved first.
  type *t = check_typedef(VALUE_TYPE(v));
  char buf[64];
  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    DOUBLEST d = value_as_double(v);
    // 17 significant digits tell any two 8-byte doubles apart; longer formats get 35.
    snprintf(buf, sizeof buf, TYPE_LENGTH(t) > 8 ? "%.35Lg" : "%.17Lg", d);
  } else if (TYPE_UNSIGNED(t)) {
    // value_as_long returns a signed number, so the cast is needed to print values with the top
    // bit set as large positives.
    snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(value_as_long(v)));
  } else {
    snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value_as_long(v)));
  }
  return buf;
}

// The inverse of as_text: makes a value of the named type from its text in a table row.
value *number(const std::string &tname, const std::string &text)
{
  type *t = type_named(tname);
  EXPECT_NE(t, nullptr) << tname;
  if (TYPE_CODE(t) == TYPE_CODE_FLT)
    return value_from_double(t, strtold(text.c_str(), nullptr));
  // Unsigned text may exceed INT64_MAX, where strtoll would stop at its maximum; strtoull reads it
  // in full and the cast keeps the bits.
  if (TYPE_UNSIGNED(t))
    return value_from_longest(t, static_cast<LONGEST>(strtoull(text.c_str(), nullptr, 10)));
  return value_from_longest(t, strtoll(text.c_str(), nullptr, 10));
}

std::vector<std::string> lines_of(const char *path)
{
  std::ifstream in(path);
  // A failed open is recorded here but does not stop the test; the empty result then fails the
  // callers' check on the number of lines.
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      lines.push_back(line);
  return lines;
}

class ArithTest : public ValuesTest {};

TEST_F(ArithTest, IntegerTableMatchesPythonGoldens)
{
  std::vector<std::string> lines = lines_of(INT_GOLDEN);
  // Guards against a missing or shortened table, with which the loop would pass without testing
  // anything.
  ASSERT_GT(lines.size(), 1000u);
  int failures = 0;
  for (const std::string &line : lines) {
    std::istringstream in(line);
    std::string op, t1, a, t2, b, rt;
    in >> op >> t1 >> a >> t2 >> b >> rt;
    std::string rest;
    // The result is taken as the rest of the line because an error message contains spaces.
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ')
      rest.erase(0, 1);
    // Every row allocates values. Freeing back to the mark keeps them from piling up over the
    // whole table.
    value *mark = value_mark();
    std::string got_type, got;
    std::string message = error_of([&] {
      value *r = value_binop(number(t1, a), number(t2, b), op_codes().at(op));
      // Type name and text are copied into strings here, since the value is released right after
      // the call.
      got_type = TYPE_NAME(VALUE_TYPE(r));
      got = as_text(r);
    });
    value_free_to_mark(mark);
    bool ok;
    // For these rows the rest of the line is the exact error message expected.
    if (rt == "error")
      ok = message == rest;
    else {
      // The debugger's own type names have spaces where the table has hyphens.
      std::string want_type = rt;
      for (char &c : want_type)
        if (c == '-')
          c = ' ';
      ok = message.empty() && got_type == want_type && got == rest;
    }
    // At most 20 rows are reported in detail, but the count goes on for the final check.
    if (!ok && ++failures <= 20)
      ADD_FAILURE() << line << "\n  got: " << (message.empty() ? got_type + " " + got : message);
  }
  EXPECT_EQ(failures, 0);
}

TEST_F(ArithTest, FloatingTableMatchesI386Goldens)
{
  std::vector<std::string> lines = lines_of(FLOAT_GOLDEN);
  ASSERT_GT(lines.size(), 100u);
  int failures = 0, checked = 0;
  for (const std::string &line : lines) {
    std::istringstream in(line);
    std::string op;
    in >> op;
    std::string got, want;
    value *mark = value_mark();
    std::string message;
    if (op == "cast") {
      // cast FROM-TYPE VALUE TO-TYPE RESULT
      std::string ft, fv, tt;
      in >> ft >> fv >> tt >> want;
      message = error_of([&] { got = as_text(value_cast(type_named(tt), number(ft, fv))); });
    } else if (op == "tofloat") {
      std::string ft, fv, tt;
      in >> ft >> fv >> tt >> want;
      message = error_of([&] { got = as_text(value_cast(type_named(tt), number(ft, fv))); });
    } else {
      // Operator rows carry a result type as well: operator, two typed operands, result type,
      // result.
      std::string t1, a, t2, b, rt;
      in >> t1 >> a >> t2 >> b >> rt >> want;
      message = error_of([&] {
        value *r = value_binop(number(t1, a), number(t2, b), op_codes().at(op));
        // Types are compared by identity. A wrong one puts its name in front of the number, so the
        // comparison fails and the message shows why.
        if (VALUE_TYPE(r) != type_named(rt))
          got = std::string("type ") + TYPE_NAME(VALUE_TYPE(r)) + " ";
        got += as_text(r);
      });
    }
    value_free_to_mark(mark);
    checked++;
    if ((!message.empty() || got != want) && ++failures <= 20)
      ADD_FAILURE() << line << "\n  got: " << (message.empty() ? got : message);
  }
  EXPECT_EQ(failures, 0);
  // Each line must have been counted, whatever its kind.
  EXPECT_EQ(checked, static_cast<int>(lines.size()));
}

// The host must never trap on the two quotients that overflow, and
// wrapping operations give the two's-complement results.
TEST_F(ArithTest, WrappingOperationsNeverTrap)
{
  // INT64_MIN / -1 would be 2^63, which wraps to INT64_MIN with remainder 0. Division truncates
  // toward zero: -7 is -3 * 2 - 1. The square of 2^32 + 1 is 2^64 + 2^33 + 1, and dropping 2^64
  // leaves 0x200000001. Shift counts are taken modulo 64, so 64 shifts by 0 and 65 by 1.
  struct row {
    LONGEST (*fn)(LONGEST, LONGEST);
    LONGEST a, b, want;
  } rows[] = {
      {wrapping_div, INT64_MIN, -1, INT64_MIN},
      {wrapping_rem, INT64_MIN, -1, 0},
      {wrapping_div, -7, 2, -3},
      {wrapping_rem, -7, 2, -1},
      {wrapping_add, INT64_MAX, 1, INT64_MIN},
      {wrapping_sub, INT64_MIN, 1, INT64_MAX},
      {wrapping_mul, INT64_MIN, -1, INT64_MIN},
      {wrapping_mul, 0x100000001LL, 0x100000001LL, 0x200000001LL},
      {wrapping_lsh, 1, 64, 1},
      {wrapping_lsh, 1, 63, INT64_MIN},
      {wrapping_lsh, -1, 65, -2},
  };
  for (const row &r : rows)
    EXPECT_EQ(r.fn(r.a, r.b), r.want) << r.a << " " << r.b;
  EXPECT_EQ(wrapping_neg(INT64_MIN), INT64_MIN);
}

// The target's widths, whatever the host: long is 4 bytes and long double
// is the 12-byte x87 extended format.
TEST_F(ArithTest, TargetWidthsNotHostWidths)
{
  value *sum = value_binop(value_from_longest(builtin_type_int, 1),
                           value_from_longest(builtin_type_int, 1), BINOP_ADD);
  EXPECT_EQ(VALUE_TYPE(sum), builtin_type_long);
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(sum)), 4);
  value *big = value_binop(value_from_longest(builtin_type_long, 0x7fffffff),
                           value_from_longest(builtin_type_long, 1), BINOP_ADD);
  // The sum 0x80000000 is cut to the target's four bytes and read back as negative, even where the
  // host's long is wider.
  EXPECT_EQ(value_as_long(big), INT32_MIN);

  value *ld = value_binop(value_from_double(builtin_type_long_double, 0.5),
                          value_from_double(builtin_type_double, 0.5), BINOP_ADD);
  EXPECT_EQ(VALUE_TYPE(ld), builtin_type_long_double);
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(ld)), 12);
  // Read from the low end: the significand 0x8000000000000000, the exponent 0x3fff, which is the
  // bias and so means 2^0, then two bytes of padding. Together that is 1.0.
  EXPECT_EQ(hexbytes(VALUE_CONTENTS(ld), 12), "0000000000000080ff3f0000");
  value *third = value_binop(value_from_double(builtin_type_long_double, 1),
                             value_from_double(builtin_type_long_double, 3), BINOP_DIV);
  // The full 64-bit significand 0xaaaaaaaaaaaaaaab, rounded up in the last digit, shows that the
  // quotient did not pass through a double, which has 53 bits. The exponent 0x3ffd stands for
  // 2^-2.
  EXPECT_EQ(hexbytes(VALUE_CONTENTS(third), 12), "abaaaaaaaaaaaaaafd3f0000");
}

TEST_F(ArithTest, BooleanOperandsKeepTheLeftType)
{
  value *t = value_from_longest(builtin_type_bool, 1);
  value *f = value_from_longest(builtin_type_bool, 0);
  // Two bools stay bool for bitwise and equality operators, while addition between them is
  // refused.
  value *r = value_binop(t, f, BINOP_BITWISE_AND);
  EXPECT_EQ(VALUE_TYPE(r), builtin_type_bool);
  EXPECT_EQ(value_as_long(r), 0);
  EXPECT_EQ(value_as_long(value_binop(t, f, BINOP_NOTEQUAL)), 1);
  EXPECT_EQ(error_of([&] { value_binop(t, f, BINOP_ADD); }), "Invalid operation on booleans.");
  // One bool and an int go through the integer rules.
  r = value_binop(t, value_from_longest(builtin_type_int, 1), BINOP_ADD);
  EXPECT_EQ(VALUE_TYPE(r), builtin_type_long);
  EXPECT_EQ(value_as_long(r), 2);
}

TEST_F(ArithTest, NonNumbersAndIntegerOnlyOperationsAreRefused)
{
  type *s = make_struct("pair", 8, {{"a", builtin_type_int, 0, 0}, {"b", builtin_type_int, 32, 0}});
  value *sv = allocate_value(s);
  value *one = value_from_longest(builtin_type_int, 1);
  value *half = value_from_double(builtin_type_double, 0.5);
  EXPECT_EQ(error_of([&] { value_binop(sv, one, BINOP_ADD); }),
            "Argument to arithmetic operation not a number or boolean.");
  // Remainder has no floating form here, so one floating operand is enough for the refusal.
  EXPECT_EQ(error_of([&] { value_binop(half, one, BINOP_REM); }),
            "Integer-only operation on floating point number.");
  // IEEE division: no error for a zero divisor.
  value *inf = value_binop(one, value_from_double(builtin_type_double, 0.0), BINOP_DIV);
  EXPECT_TRUE(std::isinf(static_cast<double>(value_as_double(inf))));
  EXPECT_EQ(error_of([&] { value_neg(sv); }), "Argument to negate operation not a number.");
  EXPECT_EQ(error_of([&] { value_complement(half); }),
            "Argument to complement operation not an integer or boolean.");
}

TEST_F(ArithTest, UnaryOperators)
{
  value *c = value_from_longest(builtin_type_char, 5);
  value *n = value_neg(c);
  EXPECT_EQ(VALUE_TYPE(n), builtin_type_int); // shorter than int: int
  EXPECT_EQ(value_as_long(n), -5);
  value *ll = value_from_longest(builtin_type_long_long, INT64_MIN);
  // The positive counterpart does not fit 64 bits, so negation wraps back to the same number.
  EXPECT_EQ(value_as_long(value_neg(ll)), INT64_MIN);
  EXPECT_EQ(value_as_long(value_complement(value_from_longest(builtin_type_int, 0))), -1);
  EXPECT_EQ(as_text(value_neg(value_from_double(builtin_type_float, 1.5))), "-1.5");
  // The promotion to int concerns short integers; a float keeps its type.
  EXPECT_EQ(VALUE_TYPE(value_neg(value_from_double(builtin_type_float, 1.5))), builtin_type_float);
}

TEST_F(ArithTest, LogicalNotAndComparisons)
{
  EXPECT_EQ(value_logical_not(value_from_longest(builtin_type_int, 0)), 1);
  // The low byte of 256 is zero, so this would fail if just the first byte were tested.
  EXPECT_EQ(value_logical_not(value_from_longest(builtin_type_int, 256)), 0);
  // Negative zero has its sign bit set yet equals zero, so floating values must be tested as
  // numbers and not as bytes. A NaN is not equal to zero and therefore counts as true.
  EXPECT_EQ(value_logical_not(value_from_double(builtin_type_double, -0.0)), 1);
  EXPECT_EQ(value_logical_not(value_from_double(builtin_type_double, NAN)), 0);

  value *p = value_from_pointer(lookup_pointer_type(builtin_type_int), 0x1000);
  value *q = value_from_pointer(lookup_pointer_type(builtin_type_int), 0x2000);
  value *zero = value_from_longest(builtin_type_int, 0);
  EXPECT_EQ(value_equal(p, zero), 0);
  EXPECT_EQ(value_equal(value_from_pointer(lookup_pointer_type(builtin_type_int), 0), zero), 1);
  EXPECT_EQ(value_less(p, q), 1);
  EXPECT_EQ(value_less(q, p), 0);
  // With one floating operand both sides are compared as floating numbers, so -1 is below 0.5.
  EXPECT_EQ(value_less(value_from_longest(builtin_type_int, -1),
                       value_from_double(builtin_type_double, 0.5)),
            1);

  type *s = make_struct("pair", 8, {{"a", builtin_type_int, 0, 0}, {"b", builtin_type_int, 32, 0}});
  value *s1 = value_zero(s, LVAL_NONE), *s2 = value_zero(s, LVAL_NONE);
  EXPECT_EQ(value_equal(s1, s2), 1);
  // Byte 5 lies in the second member, so the comparison has to cover the whole structure. Equality
  // works on structures this way, while ordering is refused.
  VALUE_CONTENTS_RAW(s2)[5] = 1;
  EXPECT_EQ(value_equal(s1, s2), 0);
  EXPECT_EQ(error_of([&] { value_less(s1, s2); }),
            "Invalid type combination in ordering comparison.");
  EXPECT_EQ(error_of([&] { value_equal(s1, zero); }), "Invalid type combination in equality test.");
}

TEST_F(ArithTest, PointerArithmeticScalesByTheTarget)
{
  type *ip = lookup_pointer_type(builtin_type_int);
  value *p = value_from_pointer(ip, 0x1000);
  value *one = value_from_longest(builtin_type_int, 1);
  // An int has 4 bytes, so adding 1 moves the address by 4. Addition accepts the pointer on either
  // side.
  EXPECT_EQ(value_as_address(value_add(p, one)), 0x1004u);
  EXPECT_EQ(value_as_address(value_add(one, p)), 0x1004u);
  EXPECT_EQ(value_as_address(value_sub(p, one)), 0xffcu);
  value *q = value_from_pointer(ip, 0x1008);
  value *diff = value_sub(q, p);
  EXPECT_EQ(VALUE_TYPE(diff), builtin_type_long);
  // The 8 bytes between the pointers are divided by the target's size of 4, and the sign follows
  // the order of the operands.
  EXPECT_EQ(value_as_long(diff), 2);
  EXPECT_EQ(value_as_long(value_sub(p, q)), -2);

  value *cp = value_from_pointer(lookup_pointer_type(builtin_type_char), 0x1000);
  EXPECT_EQ(error_of([&] { value_sub(q, cp); }),
            "First argument of `-' is a pointer and second argument is neither\n"
            "an integer nor a pointer of the same type.");
  value *vp = value_from_pointer(lookup_pointer_type(builtin_type_void), 0x1000);
  // void has no size to scale by, so a step is one byte.
  EXPECT_EQ(value_as_address(value_add(vp, one)), 0x1001u);

  // A stub structure has no known size, so there is nothing to scale by and the addition must
  // raise an error.
  type *incomplete = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, "opaque", nullptr);
  value *op = value_from_pointer(lookup_pointer_type(incomplete), 0x1000);
  EXPECT_EQ(error_of([&] { value_add(op, one); }),
            "Cannot perform pointer math on incomplete type \"opaque\", try casting to a known "
            "type, or void *.");
  // The address wraps in the target's width.
  value *top = value_from_pointer(ip, 0xfffffffc);
  // 0xfffffffc + 4 is 2^32, which leaves 0 in 32 bits.
  EXPECT_EQ(value_as_address(value_add(top, one)), 0u);
}

TEST_F(ArithTest, StringComparisonAndConcatenation)
{
  use_language(language_m2); // strings stay in the debugger, not the program
  value *ab = value_string("ab", 2);
  value *abc = value_string("abc", 3);
  // A string that is a prefix of another sorts before it.
  EXPECT_EQ(compare_string_values(ab, abc), -1);
  EXPECT_EQ(compare_string_values(abc, ab), 1);
  EXPECT_EQ(compare_string_values(ab, value_string("ab", 2)), 0);
  EXPECT_EQ(value_less(ab, abc), 1);

  value *cat = value_concat(ab, abc);
  // 2 + 3 = 5, with no byte for a terminator, which is why the contents are compared with an
  // explicit length.
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(cat)), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(VALUE_CONTENTS(cat)), 5), "ababc");
  value *rep = value_concat(value_from_longest(builtin_type_int, 3), ab);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(VALUE_CONTENTS(rep)), 6), "ababab");
  // The count may stand on either side of the string.
  rep = value_concat(ab, value_from_longest(builtin_type_int, 2));
  EXPECT_EQ(TYPE_LENGTH(VALUE_TYPE(rep)), 4);
}

// Repetition counts are checked before anything is allocated.
TEST_F(ArithTest, RepetitionCountsBelowOneOrTooLargeAreRefused)
{
  use_language(language_m2);
  value *ab = value_string("ab", 2);
  // A count beyond int is reported as 2147483647, so it is limited to INT_MAX before the check.
  // Plain truncation of 0x100000000 to 32 bits would give 0 and a different message.
  struct row {
    LONGEST count;
    const char *want;
  } rows[] = {
      {0, "Invalid number 0 of repetitions."},
      {-5, "Invalid number -5 of repetitions."},
      {INT_MAX, "Invalid number 2147483647 of repetitions."},
      {0x100000000LL, "Invalid number 2147483647 of repetitions."},
  };
  for (const row &r : rows)
    EXPECT_EQ(
        error_of([&] { value_concat(value_from_longest(builtin_type_long_long, r.count), ab); }),
        r.want)
        << r.count;
  // The count is valid here; it is the boolean operand that cannot be repeated.
  EXPECT_EQ(error_of([&] {
              value_concat(value_from_longest(builtin_type_int, 2),
                           value_from_longest(builtin_type_bool, 1));
            }),
            "unimplemented support for bitstring/boolean repeats");
  EXPECT_EQ(error_of([&] { value_concat(value_from_double(builtin_type_double, 1), ab); }),
            "illegal operands for concatenation.");
}

} // namespace
