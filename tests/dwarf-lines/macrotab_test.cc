// Macro tables: which definition is in force where, across inclusions,
// redefinitions and #undefs; inclusion lines and lookups by file name;
// heap tables and tables in an object file's pool.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/macro/macrotab.h"
#include "tests/support/kiv-state.h"
#include "utility/objalloc.h"

namespace {

// Checks the macro table without a symbol reader: tests record inclusions, definitions and #undefs
// at chosen file and line positions, then ask what holds at another position. Positions follow the
// order in which the preprocessor reads, so an included file falls between its #include line and
// the includer's next line. The fixture owns one heap table, t, with main_c as its main file; a
// test that makes another table releases it itself.
class MacroTable : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    t = new_macro_table(nullptr, nullptr);
    main_c = macro_set_main(t, "/src/main.c");
  }
  void TearDown() override
  {
    free_macro_table(t);
    KivStateTest::TearDown();
  }

  // Counts what has been issued so far for this exact format string. The tests take a reading
  // beforehand and compare differences, so earlier complaints do not matter.
  int complaints(const char *fmt) { return complaint_count(&symfile_complaints, fmt); }

  // What the internal error F raises printed, or "" when it raises none.
  std::string internal_error_of(const std::function<void()> &f)
  {
    // Clearing first leaves err() with just what f prints; the exception is swallowed because the
    // message is what the tests inspect.
    clear();
    try {
      f();
    } catch (const kiv_exception &) {
    }
    return err();
  }

  // The replacement in force, or "<none>".
  std::string at(macro_source *s, int line, const char *name)
  {
    definition_body *d = macro_lookup_definition(s, line, name);
    return d ? d->replacement : "<none>";
  }

  macro_table *t = nullptr;
  macro_source *main_c = nullptr;
};

TEST_F(MacroTable, DefinitionsAreInForceFromDefineToUndef)
{
  macro_source *hdr = macro_include(main_c, 5, "/inc/h.h");
  macro_define_object(main_c, 10, "FOO", "1");
  macro_undef(main_c, 20, "FOO");
  macro_define_object(hdr, 3, "BAR", "2");
  macro_define_object(main_c, 30, "FOO", "3");

  struct where {
    macro_source *file;
    int line;
    const char *name;
    const char *expect;
  };
  const std::vector<where> cases = {
      {main_c, 9, "FOO", "<none>"},  {main_c, 10, "FOO", "1"},      {main_c, 19, "FOO", "1"},
      {main_c, 20, "FOO", "<none>"}, {main_c, 29, "FOO", "<none>"}, {main_c, 30, "FOO", "3"},
      {main_c, 5, "BAR", "<none>"},  {main_c, 6, "BAR", "2"},       {hdr, 2, "BAR", "<none>"},
      {hdr, 3, "BAR", "2"},          {hdr, 1, "FOO", "<none>"},     {main_c, 100, "BAZ", "<none>"},
  };
  for (const where &w : cases) {
    SCOPED_TRACE(std::string(w.name) + " at " + w.file->filename + ":" + std::to_string(w.line));
    EXPECT_EQ(at(w.file, w.line, w.name), w.expect);
  }

  int line = 0;
  EXPECT_EQ(macro_definition_location(main_c, 40, "BAR", &line), hdr);
  EXPECT_EQ(line, 3);
  EXPECT_EQ(macro_definition_location(main_c, 25, "FOO", &line), nullptr);
}

TEST_F(MacroTable, InclusionsAtTheSameLineMoveDown)
{
  int before = complaints("both `%s' and `%s' allegedly #included at %s:%d");
  macro_source *a = macro_include(main_c, 7, "a.h");
  macro_source *b = macro_include(main_c, 7, "b.h");
  macro_source *c = macro_include(main_c, 7, "c.h");
  macro_source *d = macro_include(main_c, 3, "d.h");
  EXPECT_EQ(a->include_line, 7);
  EXPECT_EQ(b->include_line, 8);
  EXPECT_EQ(c->include_line, 9);
  EXPECT_EQ(complaints("both `%s' and `%s' allegedly #included at %s:%d") - before, 2);
  // The list stays in line order.
  std::vector<macro_source *> order;
  for (macro_source *s = main_c->includes; s; s = s->next_sibling)
    order.push_back(s);
  EXPECT_EQ(order, (std::vector<macro_source *>{d, a, b, c}));
  EXPECT_EQ(a->includer, main_c);
}

TEST_F(MacroTable, RedefinitionsAndDoubleUndefsComplain)
{
  const char *redefined = "macro `%s' redefined at %s:%d; original definition at %s:%d";
  const char *twice = "macro '%s' is #undefined twice, at %s:%d and %s:%d";
  int r0 = complaints(redefined), u0 = complaints(twice);

  macro_define_object(main_c, 10, "FOO", "1");
  macro_define_object(main_c, 10, "FOO", "1"); // the same key: dropped
  EXPECT_EQ(complaints(redefined) - r0, 0);
  macro_define_object(main_c, 10, "FOO", "2"); // the same key, another body: first kept
  EXPECT_EQ(at(main_c, 11, "FOO"), "1");
  EXPECT_EQ(complaints(redefined) - r0, 1);
  macro_define_object(main_c, 12, "FOO", "1"); // identical later: no complaint
  EXPECT_EQ(complaints(redefined) - r0, 1);
  // A later line makes a new definition: it draws a complaint because the body differs, yet 9 is
  // in force from here on.
  macro_define_object(main_c, 14, "FOO", "9");
  EXPECT_EQ(complaints(redefined) - r0, 2);
  EXPECT_EQ(at(main_c, 15, "FOO"), "9");

  const char *xy[] = {"x", "y"}, *xz[] = {"x", "z"};
  macro_define_function(main_c, 20, "F", 2, xy, "x+y");
  macro_define_function(main_c, 21, "F", 2, xy, "x+y");
  EXPECT_EQ(complaints(redefined) - r0, 2);
  // The body is the same and one parameter name differs, which is enough for a redefinition; so is
  // the change from function-like to object-like below.
  macro_define_function(main_c, 22, "F", 2, xz, "x+y");
  EXPECT_EQ(complaints(redefined) - r0, 3);
  macro_define_object(main_c, 23, "F", "x+y");
  EXPECT_EQ(complaints(redefined) - r0, 4);

  macro_undef(main_c, 30, "NEVER");
  EXPECT_EQ(complaints(twice) - u0, 0);
  macro_source *h = macro_include(main_c, 40, "h.h");
  macro_define_object(main_c, 35, "U", "u");
  macro_undef(h, 5, "U");
  EXPECT_EQ(at(main_c, 39, "U"), "u");
  EXPECT_EQ(at(main_c, 41, "U"), "<none>");
  EXPECT_EQ(at(h, 4, "U"), "u");
}

TEST_F(MacroTable, FunctionLikeDefinitionsKeepTheirParameters)
{
  const char *params[] = {"a", "b"};
  macro_define_function(main_c, 1, "MAX", 2, params, "((a) > (b) ? (a) : (b))");
  definition_body *d = macro_lookup_definition(main_c, 2, "MAX");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, unsigned(macro_function_like));
  ASSERT_EQ(d->argc, 2);
  EXPECT_STREQ(d->argv[0], "a");
  EXPECT_STREQ(d->argv[1], "b");
  EXPECT_NE(d->argv[0], params[0]); // copies
}

TEST_F(MacroTable, LookupInclusionMatchesWholeNamesAndPathEnds)
{
  macro_source *stdio = macro_include(main_c, 1, "/usr/include/stdio.h");
  macro_include(main_c, 2, "/usr/include/xstdio.h");
  macro_source *deep = macro_include(stdio, 5, "/usr/include/bits/types.h");
  macro_source *shallow = macro_include(main_c, 3, "/other/types.h");

  struct lookup_case {
    const char *name;
    macro_source *expect;
  };
  // A name matches a whole file name or a tail that starts after a slash, so `dio.h' finds
  // nothing. Both types.h files match `types.h'; the one main.c includes directly wins over the
  // one nested in stdio.h, and `bits/types.h' selects the nested one.
  const std::vector<lookup_case> cases = {
      {"stdio.h", stdio},         {"/usr/include/stdio.h", stdio},
      {"include/stdio.h", stdio}, {"dio.h", nullptr},
      {"types.h", shallow},       {"bits/types.h", deep},
      {"main.c", main_c},         {"/src/main.c", main_c},
      {"nothing.h", nullptr},
  };
  for (const lookup_case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(macro_lookup_inclusion(main_c, c.name), c.expect);
  }
}

TEST_F(MacroTable, MisuseIsAnInternalError)
{
  // The message quotes the failed condition, and the test searches for it: a second main file is
  // refused, and so is asking for the main file of a table that has none.
  EXPECT_NE(internal_error_of([&] { macro_set_main(t, "again.c"); }).find("! t->main_source"),
            std::string::npos);
  macro_table *empty = new_macro_table(nullptr, nullptr);
  EXPECT_NE(internal_error_of([&] { macro_main(empty); }).find("t->main_source"),
            std::string::npos);
  free_macro_table(empty);
}

TEST_F(MacroTable, PoolTablesKeepTheirStringsInTheByteCache)
{
  objalloc *pool = objalloc_create();
  byte_cache *cache = bcache_xmalloc();
  macro_table *pt = new_macro_table(pool, cache);
  macro_source *m = macro_set_main(pt, "m.c");
  macro_source *h1 = macro_include(m, 1, "h.h");
  macro_source *h2 = macro_include(m, 2, "h.h");
  EXPECT_EQ(h1->filename, h2->filename); // one cached copy
  const char *p[] = {"x"};
  macro_define_function(m, 3, "G", 1, p, "x");
  macro_define_function(m, 4, "H", 1, p, "x");
  // Equal parameter lists share one array too, so G and H have the same argv address.
  EXPECT_EQ(macro_lookup_definition(m, 5, "G")->argv, macro_lookup_definition(m, 5, "H")->argv);
  // free_macro_table refuses a table that lives in a pool; its memory goes with the cache and the
  // pool below, after which pt and its sources must not be used.
  EXPECT_NE(internal_error_of([&] { free_macro_table(pt); }).find("! t->obstack"),
            std::string::npos);
  bcache_xfree(cache);
  objalloc_free(pool);
}

} // namespace
