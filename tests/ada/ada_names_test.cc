// Ada names as tables: decoding of encoded linkage names (suffixes,
// operators, internal names), encoding, case folding, exact and wild
// matching, the name-suffix rule, the choice menu's sort order and the
// enumeration literal names.

#include <gtest/gtest.h>

#include <string>

#include "tests/ada/ada_test.h"

namespace {

using AdaNames = AdaTest;

// Checks the Ada name functions against tables of encoded and expected names, one group of
// functions per test. The tests run from decoding and encoding through folding, suffixes and
// matching to the texts shown to the user. Expected strings are wrapped in std::string so that
// text is compared; where a bare pointer is expected, the address itself is the result under test.
// A table row names its input on failure, and error_of supplies the message of a call that should
// fail.
TEST_F(AdaNames, DecodeTable)
{
  // Angle brackets mark a name that does not decode, and one already in brackets is not wrapped
  // again. Near misses sit beside the accepted forms: "foo___4" loses its number but "foo___abc"
  // is refused, and "fooXbn" passes where "fooXbz" does not.
  const struct {
    const char *encoded, *decoded;
  } cases[] = {
      {"pck__proc", "pck.proc"},
      {"_ada_main", "main"},
      {"pck__Oadd", "pck.\"+\""},
      {"pck__Oexpon", "pck.\"**\""},
      {"pck__Oge", "pck.\">=\""},
      {"pck__foo__2", "pck.foo"},
      {"pck__foo__2_3", "pck.foo"},
      {"pck__proc$3", "pck.proc"},
      {"foo.3", "foo"},
      {"foo___4", "foo"},
      {"taskTKB", "task"},
      {"pckB", "pck"},
      {"pck__t___XVE", "pck.t"},
      {"pck__tTK__body", "pck.t.body"},
      {"pck__fooXb", "pck.foo"},
      {"pck__fooXbn", "pck.foo"},
      {"foo___abc", "<foo___abc>"},
      {"_init", "<_init>"},
      {"Foo", "<Foo>"},
      {"<x>", "<x>"},
      {"fooXbz", "<fooXbz>"},
      {"pck__T5b", "<pck__T5b>"},
      {"x", "x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ada_decode(c.encoded), std::string(c.decoded)) << c.encoded;
}

TEST_F(AdaNames, DecodeReturnsItsInputWhenNothingChanges)
{
  // Compares addresses, not text: an unchanged name comes back as the same pointer, and "_ada_" is
  // skipped by stepping 5 characters into the input.
  const char *name = "abc";
  EXPECT_EQ(ada_decode(name), name);
  const char *prefixed = "_ada_abc";
  EXPECT_EQ(ada_decode(prefixed), prefixed + 5);
}

TEST_F(AdaNames, EncodeTable)
{
  // Dots become double underscores, and a quoted operator becomes its O name, with or without a
  // package in front.
  EXPECT_EQ(ada_encode("pck.proc"), std::string("pck__proc"));
  EXPECT_EQ(ada_encode("\"+\""), std::string("Oadd"));
  EXPECT_EQ(ada_encode("pck.\"<=\""), std::string("pck__Ole"));
  EXPECT_EQ(ada_encode("a.b.\"and\""), std::string("a__b__Oand"));
  EXPECT_EQ(ada_encode(nullptr), nullptr);
  EXPECT_EQ(error_of([] { ada_encode("\"?\""); }), "invalid Ada operator name: \"?\"");
  // Decoding what was encoded gives the name back.
  for (const char *name : {"pck.proc", "a.b.c", "pck.\"*\"", "pck.\"/=\""})
    EXPECT_EQ(ada_decode(ada_encode(name)), std::string(name)) << name;
}

TEST_F(AdaNames, Folding)
{
  // Folding lowers the case unless the name is in single quotes, which are removed and keep the
  // case. A lone quote yields an empty name.
  EXPECT_EQ(ada_fold_name("Foo.Bar"), std::string("foo.bar"));
  EXPECT_EQ(ada_fold_name("'Foo'"), std::string("Foo"));
  EXPECT_EQ(ada_fold_name("'"), std::string(""));
}

TEST_F(AdaNames, SuffixRule)
{
  // Suffixes that may follow a name without making it another name. "___XVE" is not among them
  // although ada_decode drops it, which is why "pck__foo___XVE" fails to match "foo" below.
  for (const char *ok :
       {"", "__2", "__12.3", ".5", "___7", "Xb", "Xbn", "Xb___XF", "Xn__4", "___JM", "___LJM",
        "___XF", "___XB", "___XR", "___XRP", "__3_4", "$7", "$1_2"})
    EXPECT_TRUE(ada_name_suffix_p(ok)) << '"' << ok << '"';
  for (const char *bad :
       {"x", "__", "__x", ".", "___", "___XVE", "___XRT", "Xbz", "$", "$x", "_1", "___X"})
    EXPECT_FALSE(ada_name_suffix_p(bad)) << '"' << bad << '"';
}

TEST_F(AdaNames, Matching)
{
  // With wild set, the name may match the trailing part of the symbol, but only from a component
  // boundary: "pck__sub__foo__2" matches "foo", "pck__xfoo" does not. Without it the whole name
  // must agree, apart from "_ada_" and an allowed suffix. An O name matches only if it is a known
  // operator, so "Oxyz" fails even against itself.
  const struct {
    const char *sym, *name;
    int wild, match;
  } cases[] = {
      {"pck__foo__2", "pck__foo", 0, 1},
      {"pck__foobar", "pck__foo", 0, 0},
      {"_ada_main", "main", 0, 1},
      {"pck__foo", "foo", 1, 1},
      {"pck__sub__foo__2", "foo", 1, 1},
      {"pck__xfoo", "foo", 1, 0},
      {"pck__Foo", "foo", 1, 0},
      {"_ada_foo", "foo", 1, 1},
      {"foo.3", "foo", 1, 1},
      {"pck__foo___XVE", "foo", 1, 0},
      {"pck__bar", "foo", 1, 0},
      // A package's operator function, by the operator's encoded name.
      {"pck__Oadd", "Oadd", 1, 1},
      {"pck__sub__Oeq__2", "Oeq", 1, 1},
      {"pck__Oaddx", "Oadd", 1, 0},
      {"pck__Oadd", "add", 1, 0},
      {"pck__Oadd", "Osubtract", 1, 0},
      {"pck__Oxyz", "Oxyz", 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ada_match_name(c.sym, c.name, c.wild), c.match) << c.sym << " ~ " << c.name;
  EXPECT_EQ(ada_match_name(nullptr, "x", 0), 0);
  EXPECT_EQ(ada_match_name("x", nullptr, 1), 0);
}

TEST_F(AdaNames, PrefixLengthAndEndings)
{
  // The length stops before the triple underscore; with none, it is the whole name.
  EXPECT_EQ(ada_name_prefix_len("abc___XVE"), 3);
  EXPECT_EQ(ada_name_prefix_len("abc"), 3);
  EXPECT_EQ(ada_name_prefix_len(nullptr), 0);
  EXPECT_TRUE(ada_ends_with("a___XUT", "___XUT"));
  EXPECT_FALSE(ada_ends_with(nullptr, "x"));
  EXPECT_EQ(std::string(ada_word_break_characters()).size(), 29u);
}

TEST_F(AdaNames, EnumerationLiteralNames)
{
  // Package prefixes and homonym suffixes are dropped. QU carries two hex digits and QW four: 41
  // is 65, shown as 'A', while 0a has no printable form and stays in brackets.
  const struct {
    const char *raw, *shown;
  } cases[] = {
      {"pkg__color__red", "red"}, {"pck.green", "green"}, {"QU41", "'A'"},    {"QU0a", "[\"0a\"]"},
      {"QW263a", "[\"263a\"]"},   {"red__2", "red"},      {"blue$3", "blue"}, {"Qx", "Qx"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ada_enum_name(c.raw), std::string(c.shown)) << c.raw;
}

TEST_F(AdaNames, ChoiceOrder)
{
  // Homonym numbers compare as numbers, everything else as text.
  EXPECT_TRUE(ada_encoded_name_before_p("pck__f__2", "pck__f__10"));
  // As plain text "10" would sort before "2", so this pair fails if the numbers are compared as
  // characters.
  EXPECT_FALSE(ada_encoded_name_before_p("pck__f__10", "pck__f__2"));
  EXPECT_TRUE(ada_encoded_name_before_p("pck__f$2", "pck__f$10"));
  EXPECT_TRUE(ada_encoded_name_before_p("a__x", "b__x"));
  // A null name sorts before any text, and the reversed call must be false to keep the order
  // strict.
  EXPECT_TRUE(ada_encoded_name_before_p(nullptr, "a"));
  EXPECT_FALSE(ada_encoded_name_before_p("a", nullptr));
}

TEST_F(AdaNames, OperatorTexts)
{
  EXPECT_EQ(ada_operator_text(BINOP_ADD), std::string("\"+\""));
  EXPECT_EQ(ada_operator_text(UNOP_NEG), std::string("\"-\""));
  EXPECT_EQ(ada_operator_text(BINOP_MOD), std::string("\"mod\""));
  // An opcode without an operator text is an error, whereas ada_attribute_name answers "<?>" for
  // an opcode it does not know.
  EXPECT_EQ(error_of([] { ada_operator_text(BINOP_COMMA); }),
            "Could not find operator name for opcode");
  EXPECT_EQ(ada_attribute_name(OP_ATR_FIRST), std::string("first"));
  EXPECT_EQ(ada_attribute_name(OP_ATR_VAL), std::string("val"));
  EXPECT_EQ(ada_attribute_name(UNOP_QUAL), std::string("<?>"));
}

} // namespace
