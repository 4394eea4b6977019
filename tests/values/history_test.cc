// The chain of all values, the value history with its chunks, convenience
// variables and their components, and the two show commands.

#include <gtest/gtest.h>

#include "tests/values/values_fixture.h"

namespace {

class HistoryTest : public ValuesTest {
 protected:
  static value *int_value(LONGEST n) { return value_from_longest(builtin_type_int, n); }

  // Records the values 1 .. N (value I holds I * 10).
  static void record(int n)
  {
    for (int i = 1; i <= n; i++) {
      int num = record_latest_value(int_value(i * 10));
      EXPECT_EQ(num, value_history_count());
    }
  }

  std::string show_values_output(const char *arg, int from_tty = 0)
  {
    clear();
    std::string text = arg ? arg : "";
    show_values(arg ? text.data() : nullptr, from_tty);
    return out();
  }
};

TEST_F(HistoryTest, ChainMarksReleaseAndFree)
{
  value *mark = value_mark();
  value *a = int_value(1);
  value *b = int_value(2);
  value *c = int_value(3);
  // Releasing from the middle keeps the rest chained.
  release_value(b);
  EXPECT_EQ(value_mark(), c);
  EXPECT_EQ(c->next, a);
  release_value(b); // not on the chain: nothing happens
  value_free(b);

  value *d = int_value(4);
  value *list = value_release_to_mark(c);
  ASSERT_EQ(list, d);
  EXPECT_EQ(list->next, nullptr);
  EXPECT_EQ(value_mark(), c);
  value_free(d);
  EXPECT_EQ(value_release_to_mark(value_mark()), nullptr);

  value_free_to_mark(mark);
  EXPECT_EQ(value_mark(), mark);
}

TEST_F(HistoryTest, AccessCountsFromEitherEnd)
{
  EXPECT_EQ(error_of([] { access_value_history(0); }), "The history is empty.");
  record(1);
  EXPECT_EQ(error_of([] { access_value_history(-1); }), "There is only one value in the history.");
  record(2); // now $1 = 10, $2 = 10, $3 = 20
  struct row {
    int num;
    const char *error;
    LONGEST want;
  } rows[] = {
      {0, "", 20},
      {-1, "", 10},
      {-2, "", 10},
      {3, "", 20},
      {-3, "History does not go back to $$3.", 0},
      {4, "History has not yet reached $4.", 0},
  };
  for (const row &r : rows) {
    LONGEST got = 0;
    EXPECT_EQ(error_of([&] { got = value_as_long(access_value_history(r.num)); }), r.error)
        << r.num;
    if (!*r.error) {
      EXPECT_EQ(got, r.want) << r.num;
    }
  }
}

TEST_F(HistoryTest, SixtyFirstValueStartsASecondChunk)
{
  record(125);
  EXPECT_EQ(value_as_long(access_value_history(1)), 10);
  EXPECT_EQ(value_as_long(access_value_history(60)), 600);
  EXPECT_EQ(value_as_long(access_value_history(61)), 610);
  EXPECT_EQ(value_as_long(access_value_history(121)), 1210);
  EXPECT_EQ(value_as_long(access_value_history(-124)), 10);
  clear_value_history();
  EXPECT_EQ(value_history_count(), 0);
  EXPECT_EQ(error_of([] { access_value_history(1); }), "History has not yet reached $1.");
}

TEST_F(HistoryTest, HistoryValuesAreCopiesThatCannotBeAssigned)
{
  // A memory value keeps its lvalue but is fetched when recorded.
  serve(0x2000, {5, 0, 0, 0});
  value *v = value_at_lazy(builtin_type_int, 0x2000, nullptr);
  record_latest_value(v);
  EXPECT_FALSE(VALUE_LAZY(v));
  value *copy = access_value_history(1);
  EXPECT_NE(copy, v);
  EXPECT_EQ(value_as_long(copy), 5);
  EXPECT_EQ(error_of([&] { value_assign(copy, int_value(6)); }),
            "Left operand of assignment is not a modifiable lvalue.");
  // A computed value is an lvalue of no kind.
  EXPECT_EQ(error_of([&] { value_assign(int_value(1), int_value(6)); }),
            "Left operand of assignment is not an lvalue.");
}

TEST_F(HistoryTest, ShowValuesListsTenAndContinues)
{
  EXPECT_EQ(show_values_output(nullptr), "");
  record(25);
  std::string last_ten;
  for (int i = 16; i <= 25; i++)
    last_ten += "$" + std::to_string(i) + " = " + std::to_string(i * 10) + "\n";
  EXPECT_EQ(show_values_output(nullptr), last_ten);
  EXPECT_EQ(show_values_output("+"), "");
  std::string first_ten;
  for (int i = 1; i <= 10; i++)
    first_ten += "$" + std::to_string(i) + " = " + std::to_string(i * 10) + "\n";
  EXPECT_EQ(show_values_output("3"), first_ten);
  std::string next = show_values_output("+");
  EXPECT_EQ(next.substr(0, 9), "$11 = 110");
  EXPECT_EQ(show_values_output("22").substr(0, 9), "$17 = 170");
}

TEST_F(HistoryTest, ArgumentFromATerminalBecomesAPlus)
{
  record(3);
  std::string text = "2";
  show_values(text.data(), 1);
  EXPECT_STREQ(text.c_str(), "+");
  text = "2";
  show_values(text.data(), 0);
  EXPECT_STREQ(text.c_str(), "2");
}

TEST_F(HistoryTest, ConvenienceVariables)
{
  internalvar *var = lookup_internalvar("foo");
  EXPECT_EQ(lookup_internalvar("foo"), var);
  EXPECT_STREQ(internalvar_name(var), "foo");
  value *v = value_of_internalvar(var);
  EXPECT_EQ(TYPE_CODE(VALUE_TYPE(v)), TYPE_CODE_VOID);
  EXPECT_EQ(VALUE_LVAL(v), LVAL_INTERNALVAR);

  // Assignment through the variable's value changes the variable.
  value *r = value_assign(v, int_value(5));
  EXPECT_EQ(value_as_long(r), 5);
  EXPECT_EQ(value_as_long(value_of_internalvar(var)), 5);

  // The variable keeps its contents when the program's memory is gone.
  serve(0x3000, {7, 0, 0, 0});
  set_internalvar(lookup_internalvar("bar"), value_at_lazy(builtin_type_int, 0x3000, nullptr));
  test_target_fail_memory(0x3000, 0x3004);
  EXPECT_EQ(value_as_long(value_of_internalvar(lookup_internalvar("bar"))), 7);
}

TEST_F(HistoryTest, MembersOfAConvenienceVariableAreComponents)
{
  type *s = make_struct("pair", 8,
                        {{"a", builtin_type_int, 0, 0},
                         {"b", builtin_type_int, 32, 0},
                         {"f", builtin_type_int, 40, 3}});
  value *sv = value_zero(s, LVAL_NONE);
  internalvar *var = lookup_internalvar("s");
  set_internalvar(var, sv);
  value *member = value_field(value_of_internalvar(var), 1);
  EXPECT_EQ(VALUE_LVAL(member), LVAL_INTERNALVAR_COMPONENT);
  EXPECT_EQ(VALUE_OFFSET(member), 4);
  value_assign(member, int_value(0x01020304));
  value *now = value_of_internalvar(var);
  EXPECT_EQ(value_as_long(value_field(now, 1)), 0x01020304);
  EXPECT_EQ(value_as_long(value_field(now, 0)), 0);

  // A bit field inside it is stored with its neighbours kept.
  value *bits = value_field(value_of_internalvar(var), 2);
  EXPECT_EQ(VALUE_BITSIZE(bits), 3);
  value *stored = value_assign(bits, int_value(5));
  EXPECT_EQ(value_as_long(stored), -3); // 101 in a signed 3-bit field
  now = value_of_internalvar(var);
  EXPECT_EQ(value_as_long(value_field(now, 2)), -3);
  // Byte 5 was 0x03; its low three bits now hold 101.
  EXPECT_EQ(value_as_long(value_field(now, 1)), 0x01020504);
}

class ShowConvenience : public HistoryTest {
 protected:
  void SetUp() override
  {
    HistoryTest::SetUp();
    _initialize_values();
  }

  // What "show LINE" prints, found in the show list as the command loop
  // finds it.
  std::string show(const char *line)
  {
    std::string text = line;
    char *p = text.data();
    cmd_entry *c = lookup_cmd(&p, showlist, "show ", 0, 1);
    clear();
    cmd_func(c, *p ? p : nullptr, 0);
    return out();
  }
};

TEST_F(ShowConvenience, NoneDefinedAndSome)
{
  EXPECT_EQ(show("convenience"), "No debugger convenience variables now defined.\n"
                                 "Convenience variables have names starting with \"$\";\n"
                                 "use \"set\" as in \"set $foo = 5\" to define them.\n");
  set_internalvar(lookup_internalvar("a"), int_value(1));
  set_internalvar(lookup_internalvar("b"), value_from_double(builtin_type_double, 2.5));
  EXPECT_EQ(show("convenience"), "$b = 2.5\n$a = 1\n");
}

TEST_F(ShowConvenience, ValuesThroughTheCommandTable)
{
  record(2);
  EXPECT_EQ(show("values"), "$1 = 10\n$2 = 20\n");
  EXPECT_EQ(show("values 1"), "$1 = 10\n$2 = 20\n");
}

} // namespace
