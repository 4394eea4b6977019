// The language table: numbers and names, selection, the magic check, the
// per-architecture primitive types and the built-in vector they fall back
// on, the check reporters, the trampoline skippers and the printing slots
// of the pseudo-languages.

#include <gtest/gtest.h>

#include "debugger/symbols/lang/language.h"
#include "tests/types/types_fixture.h"

namespace {

// Set in SetUpTestSuite before the modula-2 record is registered, because m2_arch_info copies
// their values into the architecture's vector when it runs.
type *m2_int_type, *m2_long_type;

// A language with a per-architecture primitive vector of two types.
void m2_arch_info(kivarch *arch, language_arch_info *info)
{
  // Three slots for two types: the zeroed third one is the null that ends the vector. Memory from
  // the architecture's obstack lives as long as the architecture that keeps the pointer.
  auto **vec = (type **)kivarch_obstack_zalloc(arch, 3 * sizeof(type *));
  vec[0] = m2_int_type;
  vec[1] = m2_long_type;
  info->primitive_type_vector = vec;
  info->string_char_type = m2_long_type;
}

type *scm_bool_type;
// Holds the addresses of the type variables, not their values, so a lookup sees types assigned
// after this table was initialised, as both of these are. A null entry ends it.
type **const scm_builtins[] = {&builtin_type_int, &scm_bool_type, nullptr};

// Zero means that the address is not a trampoline.
CORE_ADDR trampoline_at_0x10(CORE_ADDR pc)
{
  return pc == 0x10 ? 0x1234 : 0;
}

// Value-initialised, so a slot that the caller doesn't fill is null; the tests use this to see how
// a missing slot is handled. Without LANG_MAGIC add_language would refuse the record.
language_defn record(const char *name, int number)
{
  language_defn lang{};
  lang.name = name;
  lang.language = number;
  lang.magic = LANG_MAGIC;
  return lang;
}

class LanguageTable : public TypesTest {
 protected:
  // The registry holds the pseudo-languages and the two records below.
  // The language module registers its per-architecture data before any
  // architecture is made, as at start-up, and the pairs an architecture
  // keeps are built from the languages registered when they are first
  // asked for: hence a test program of its own, and all of it once per
  // process.
  static void SetUpTestSuite()
  {
    // The registry lasts for the whole process, so a second run would add the same languages
    // again.
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    _initialize_language();
    // Comes after _initialize_language, since it makes the first architecture, and before the
    // init_type calls below, which need the type system up.
    TypesTest::SetUpTestSuite();
    m2_int_type = init_type(TYPE_CODE_INT, 4, 0, "INTEGER", nullptr);
    m2_long_type = init_type(TYPE_CODE_INT, 8, 0, "LONGINT", nullptr);
    scm_bool_type = init_type(TYPE_CODE_BOOL, 1, 0, "bool", nullptr);
    // Static because the registry hands out the address of the record itself, which must stay
    // valid after this function returns.
    static language_defn m2 = record("modula-2", language_m2);
    // The two records take different routes: modula-2 fills a vector per architecture, while
    // scheme leaves that slot null and offers only a built-in vector.
    m2.fill_arch_info = m2_arch_info;
    m2.skip_trampoline = trampoline_at_0x10;
    static language_defn scm = record("scheme", language_scheme);
    scm.builtin_type_vector = scm_builtins;
    add_language(&m2);
    add_language(&scm);
  }

  // The language and the checks as the start-up left them, for every test.
  void SetUp() override
  {
    TypesTest::SetUp();
    saved_language_ = current_language;
    saved_mode_ = language_mode;
    saved_range_ = range_check;
    saved_type_ = type_check;
  }

  void TearDown() override
  {
    // Restored even when a test fails halfway, so that no language or check setting leaks into the
    // next test.
    current_language = saved_language_;
    language_mode = saved_mode_;
    range_check = saved_range_;
    type_check = saved_type_;
    TypesTest::TearDown();
  }

 private:
  const language_defn *saved_language_ = nullptr;
  int saved_mode_ = 0, saved_range_ = 0, saved_type_ = 0;
};

TEST_F(LanguageTable, NumbersAndNames)
{
  // Lower-case "unknown" is the name of a registered record; capital "Unknown" is the answer for a
  // number with no record, be it the unregistered ada or 99.
  const struct {
    int number;
    const char *name;
  } names[] = {
      {language_unknown, "unknown"}, {language_auto, "local"},  {language_m2, "modula-2"},
      {language_scheme, "scheme"},   {language_ada, "Unknown"}, {99, "Unknown"},
  };
  for (const auto &n : names)
    EXPECT_STREQ(language_str(n.number), n.name) << n.number;

  // Names match exactly, case included: "scheme" is found and "Scheme" is not. A name without a
  // record gives 0.
  const struct {
    const char *name;
    int number;
  } numbers[] = {
      {"auto", language_auto},
      {"local", language_auto},
      {"scheme", language_scheme},
      {"Scheme", 0},
      {"C", 0},
      {"", 0},
  };
  for (const auto &n : numbers)
    EXPECT_EQ(language_enum(n.name), n.number) << n.name;

  // "local" is registered before "auto": the first record numbered 1.
  EXPECT_EQ(language_def(language_auto), &local_language_defn);
  EXPECT_EQ(language_def(language_ada), nullptr);
}

TEST_F(LanguageTable, SetLanguageReturnsThePreviousNumber)
{
  EXPECT_EQ(current_language, &local_language_defn);
  EXPECT_EQ(set_language(language_scheme), language_auto);
  EXPECT_STREQ(current_language->name, "scheme");
  // An unregistered number changes nothing and still answers.
  EXPECT_EQ(set_language(language_ada), language_scheme);
  EXPECT_STREQ(current_language->name, "scheme");
  // The returned number is still scheme's, which confirms that the refused request for ada left
  // the current language alone.
  EXPECT_EQ(set_language(language_unknown), language_scheme);
  EXPECT_EQ(current_language, &unknown_language_defn);
}

TEST_F(LanguageTable, RecordWithAWrongMagicNumberIsRefused)
{
  // Static storage lets the lambda below name the record without a capture.
  static language_defn bad = record("bad", language_ada);
  bad.magic = 1;
  EXPECT_EQ(internal_error_of([] { add_language(&bad); }), "failed internal consistency check");
  // internal_error_of clears the output only before the call, so the complaint printed ahead of
  // the internal error can still be read here.
  EXPECT_NE(err().find("Magic number of bad language struct wrong\n"), std::string::npos) << err();
  // The magic number is checked before the record is added, so a refused language cannot be looked
  // up.
  EXPECT_EQ(language_def(language_ada), nullptr);
}

TEST_F(LanguageTable, PrimitiveTypesComeFromTheArchitectureOrTheBuiltinVector)
{
  const language_defn *m2 = language_def(language_m2);
  const language_defn *scm = language_def(language_scheme);
  EXPECT_EQ(language_lookup_primitive_type_by_name(m2, current_kivarch, "LONGINT"), m2_long_type);
  EXPECT_EQ(language_lookup_primitive_type_by_name(m2, current_kivarch, "INTEGER"), m2_int_type);
  // The architecture's vector is the whole answer: no fall-back.
  EXPECT_EQ(language_lookup_primitive_type_by_name(m2, current_kivarch, "int"), nullptr);
  // Scheme has no vector for the architecture, so the names are sought in scm_builtins.
  EXPECT_EQ(language_lookup_primitive_type_by_name(scm, current_kivarch, "bool"), scm_bool_type);
  EXPECT_EQ(language_lookup_primitive_type_by_name(scm, current_kivarch, "int"), builtin_type_int);
  // The fall-back stops at the language's own vector: long is a builtin type of the debugger, but
  // scheme does not list it.
  EXPECT_EQ(language_lookup_primitive_type_by_name(scm, current_kivarch, "long"), nullptr);
  // The pseudo-languages have an empty vector.
  EXPECT_EQ(language_lookup_primitive_type_by_name(&unknown_language_defn, current_kivarch, "int"),
            nullptr);

  // Three outcomes: modula-2 gets the type its hook stored, the unknown language the
  // architecture's builtin char, and scheme, which sets none, null.
  EXPECT_EQ(language_string_char_type(m2, current_kivarch), m2_long_type);
  EXPECT_EQ(language_string_char_type(&unknown_language_defn, current_kivarch),
            builtin_type(current_kivarch)->builtin_char);
  EXPECT_EQ(language_string_char_type(scm, current_kivarch), nullptr);
}

TEST_F(LanguageTable, ChecksReportByTheirSetting)
{
  // The message reaches the error stream under every setting. Warn adds the "warning: " prefix,
  // and only on raises an error as well.
  const struct {
    int check;
    const char *err;
    bool raises;
  } cases[] = {
      {range_check_off, "index 7 out of range\n", false},
      {range_check_warn, "warning: index 7 out of range\n", false},
      {range_check_on, "index 7 out of range\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.check);
    range_check = c.check;
    // Uses the range_check numbers for type_check too, so the test relies on both sets of
    // constants having equal values.
    type_check = c.check;
    clear();
    EXPECT_EQ(error_of([] { range_error("index %d out of range", 7); }),
              c.raises ? "index 7 out of range" : "");
    EXPECT_EQ(err(), c.err);
    // Without this the text of range_error would still be in err() when type_error is compared.
    clear();
    EXPECT_EQ(error_of([] { type_error("index %d out of range", 7); }),
              c.raises ? "index 7 out of range" : "");
    EXPECT_EQ(err(), c.err);
  }
  // 5 is none of the three settings, so the reporter ends in its internal error instead of picking
  // one.
  range_check = 5;
  EXPECT_EQ(internal_error_of([] { range_error("x"); }), "bad switch");
  range_check = range_check_off;
  type_check = type_check_off;
}

TEST_F(LanguageTable, TrampolinesAndDemangling)
{
  // The current language is not modula-2, yet its skipper answers: the registered languages are
  // asked in turn. Scheme's null slot must be passed over, and 0 is the answer when none knows the
  // address.
  EXPECT_EQ(skip_language_trampoline(0x10), 0x1234u);
  EXPECT_EQ(skip_language_trampoline(0x11), 0u);

  // With options 0 the parameter list is left out of the name. The result is heap memory that the
  // caller frees.
  char *d = language_demangle(&unknown_language_defn, "_ZN3foo3barEv", 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d, "foo::bar");
  free(d);
  // No demangler in the record, and no language at all, both give null rather than the mangled
  // name.
  EXPECT_EQ(language_demangle(language_def(language_m2), "_ZN3foo3barEv", 0), nullptr);
  EXPECT_EQ(language_demangle(nullptr, "_ZN3foo3barEv", 0), nullptr);
  EXPECT_EQ(language_class_name_from_physname(&unknown_language_defn, "_ZN3foo3barEv"), nullptr);
}

TEST_F(LanguageTable, PseudoLanguagesParseAndPrintNothing)
{
  const language_defn &u = unknown_language_defn;
  // A non-zero result from the parser means failure, so every expression is rejected and the error
  // slot supplies the message.
  EXPECT_EQ(u.parser(), 1);
  // The slots have different signatures, so each call is wrapped in a function without arguments
  // and one loop can check them all.
  const struct {
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {[&] { u.error(nullptr); }, "Attempted to parse an expression with unknown language"},
      {[&] { u.printchar('a', kiv_stdout); },
       "internal error - unimplemented function unk_lang_printchar called."},
      {[&] { u.printstr(kiv_stdout, (const unsigned char *)"a", 1, 1, 0); },
       "internal error - unimplemented function unk_lang_printstr called."},
      {[&] { u.emitchar('a', kiv_stdout, '"'); },
       "internal error - unimplemented function unk_lang_emit_char called."},
      {[&] { u.create_fundamental_type(nullptr, 0); },
       "internal error - unimplemented function unk_lang_create_fundamental_type called."},
      {[&] { u.print_type(builtin_type_int, "", kiv_stdout, 0, 0); },
       "internal error - unimplemented function unk_lang_print_type called."},
      {[&] { u.val_print(builtin_type_int, nullptr, 0, 0, kiv_stdout, 0, 0, 0, 0); },
       "internal error - unimplemented function unk_lang_val_print called."},
      {[&] { u.value_print(nullptr, kiv_stdout, 0, 0); },
       "internal error - unimplemented function unk_lang_value_print called."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_of(c.call), c.message);
  EXPECT_EQ(u.skip_trampoline(0x10), 0u);
  EXPECT_STREQ(u.op_print_tab[0].text, "");
  EXPECT_EQ(u.magic, LANG_MAGIC);
  // The three differ only in name and number.
  EXPECT_STREQ(auto_language_defn.name, "auto");
  EXPECT_EQ(auto_language_defn.language, language_auto);
  // Both records hold the same function pointer here, so the printstr case checked above holds for
  // auto too.
  EXPECT_EQ(auto_language_defn.printstr, u.printstr);
}

} // namespace
