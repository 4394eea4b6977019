// Structured output through the console back end: table layout, column
// alignment, nesting limits, misuse reported as internal errors, the
// output-field stream, redirection, and the silent default object.

#include <string>

#include "debugger/base/ui/cli-out.h"
#include "debugger/base/ui/ui-out.h"
#include "tests/support/kiv-state.h"

namespace {

// Supplies the tests with a console output object that writes to the fixture's kiv_stdout, so
// out() shows what was rendered. The object is shared, so a test has to leave it with its levels
// closed and its stream restored.
class UiOutTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    // Has to come first, as the lines below use the kiv_stdout of the base fixture.
    KivStateTest::SetUp();
    /* Output objects live for the whole run; one serves every test.  */
    static struct ui_out *console = cli_out_new(kiv_stdout);
    console_ = console;
    // The static initializer ran only for the first test, so the object is pointed at the current
    // kiv_stdout each time.
    cli_out_set_stream(console_, kiv_stdout);
  }
  struct ui_out *console_ = nullptr;
};

/* One field rendered in a one-column table of the given width.  */
void render_in_column(struct ui_out *u, int width, enum ui_align align,
                      void (*emit)(struct ui_out *))
{
  struct cleanup *table = make_cleanup_ui_out_table_begin_end(u, 1, 1, "t");
  ui_out_table_header(u, width, align, "col", "");
  ui_out_table_body(u);
  // The brackets frame the row, making padding and the separator blank visible. This one also lets
  // the caller find where the row starts after the header line.
  ui_out_text(u, "[");
  struct cleanup *row = make_cleanup_ui_out_tuple_begin_end(u, "row");
  emit(u);
  // The row is closed before the table; running the table's cleanup first would run this one too,
  // since it is newer.
  do_cleanups(row);
  ui_out_text(u, "]");
  do_cleanups(table);
}

struct AlignCase {
  const char *name;
  int width;
  enum ui_align align;
  void (*emit)(struct ui_out *);
  // The text after "[" up to and including "]". It holds the blank that follows the field as
  // separator.
  const char *rendered;
};

TEST_F(UiOutTest, FieldsArePaddedToTheirColumnAndSeparated)
{
  // Centring "ab" in 7 leaves 5 spaces, 3 before and 2 after, and the separator makes the latter
  // 3. Text wider than its column is not cut. ui_out_field_fmt ignores the column's width of 9,
  // while ui_out_field_fmt_int uses the width 3 and alignment of its caller.
  const AlignCase cases[] = {
      {"centre, odd space before", 7, ui_center,
       [](struct ui_out *u) { ui_out_field_string(u, "f", "ab"); }, "   ab   ]"},
      {"left", 5, ui_left, [](struct ui_out *u) { ui_out_field_string(u, "f", "ab"); }, "ab    ]"},
      {"right, too wide", 2, ui_right,
       [](struct ui_out *u) { ui_out_field_string(u, "f", "wider"); }, "wider ]"},
      {"negative int, right", 4, ui_right, [](struct ui_out *u) { ui_out_field_int(u, "n", -5); },
       "  -5 ]"},
      {"skipped", 3, ui_left, [](struct ui_out *u) { ui_out_field_skip(u, "s"); }, "    ]"},
      {"formatted", 9, ui_right, [](struct ui_out *u) { ui_out_field_fmt(u, "x", "<%d>", 7); },
       "<7> ]"},
      {"caller's width", 9, ui_right,
       [](struct ui_out *u) { ui_out_field_fmt_int(u, 3, ui_left, "n", 1); }, "1   ]"},
  };
  for (const AlignCase &c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    render_in_column(console_, c.width, c.align, c.emit);
    std::string o = out();
    /* Skip the header line.  */
    std::string body = o.substr(o.find("\n[") + 2);
    EXPECT_EQ(body, c.rendered);
  }
}

TEST_F(UiOutTest, TableWithHeaderRowsAndExtraFields)
{
  struct cleanup *table = make_cleanup_ui_out_table_begin_end(console_, 2, 2, "bp");
  ui_out_table_header(console_, 3, ui_left, "number", "Num");
  ui_out_table_header(console_, 6, ui_right, "type", "Type");
  ui_out_table_body(console_);
  for (int i = 1; i <= 2; i++) {
    struct cleanup *row = make_cleanup_ui_out_tuple_begin_end(console_, "bkpt");
    ui_out_field_int(console_, "number", i);
    ui_out_field_string(console_, "type", i == 1 ? "break" : "watch");
    /* Past the last column: bare, without a separator.  */
    ui_out_field_string(console_, "extra", "x");
    // The header line ends by itself, but a row does not, so the newline is written as text.
    ui_out_text(console_, "\n");
    do_cleanups(row);
  }
  do_cleanups(table);
  EXPECT_EQ(out(), "Num   Type \n"
                   "1    break x\n"
                   "2    watch x\n");
}

TEST_F(UiOutTest, TupleInsideARowTakesOneColumn)
{
  struct cleanup *table = make_cleanup_ui_out_table_begin_end(console_, 2, 1, "t");
  ui_out_table_header(console_, 4, ui_left, "a", "A");
  ui_out_table_header(console_, 4, ui_right, "b", "B");
  ui_out_table_body(console_);
  struct cleanup *row = make_cleanup_ui_out_tuple_begin_end(console_, "r");
  struct cleanup *inner = make_cleanup_ui_out_list_begin_end(console_, "l");
  // Printed bare, without padding or separator, since it belongs to the list. The list as a whole
  // uses up column "a", so "z" lands in column "b", right-aligned in 4.
  ui_out_field_string(console_, nullptr, "in");
  do_cleanups(inner);
  ui_out_field_string(console_, "b", "z");
  do_cleanups(row);
  do_cleanups(table);
  EXPECT_EQ(out(), "A       B \nin   z ");
}

TEST_F(UiOutTest, EmptyTablePrintsNothingAndTheNextPrintsNormally)
{
  // A row count of 0 suppresses the header and even plain text until the table ends. The second
  // table checks that the suppression ends with it.
  struct cleanup *table = make_cleanup_ui_out_table_begin_end(console_, 1, 0, "none");
  ui_out_table_header(console_, 5, ui_left, "h", "Head");
  ui_out_table_body(console_);
  ui_out_text(console_, "hidden");
  do_cleanups(table);
  EXPECT_EQ(out(), "");

  table = make_cleanup_ui_out_table_begin_end(console_, 1, 1, "one");
  ui_out_table_header(console_, 5, ui_left, "h", "Head");
  ui_out_table_body(console_);
  do_cleanups(table);
  EXPECT_EQ(out(), "Head  \n");
}

TEST_F(UiOutTest, FieldsOutsideATableArePrintedBare)
{
  ui_out_text(console_, "Breakpoint ");
  ui_out_field_int(console_, "bkptno", 3);
  ui_out_text(console_, ", ");
  ui_out_field_core_addr(console_, "addr", 0x8048000);
  ui_out_spaces(console_, 2);
  ui_out_message(console_, 0, "%s", "msg");
  // Its level of 1 is above the current verbosity, so nothing is printed, unlike the message of
  // level 0 before it.
  ui_out_message(console_, 1, "%s", "too verbose");
  EXPECT_EQ(out(), "Breakpoint 3, 0x08048000  msg");
  EXPECT_EQ(ui_out_test_flags(console_, ui_source_list), ui_source_list);
  EXPECT_EQ(ui_out_is_mi_like_p(console_), 0);
}

TEST_F(UiOutTest, NestingIsLimitedToFiveLevelsAndTypesMustMatch)
{
  // Fills all five levels, so the next begin must fail. That failure may not change the level, or
  // the five matching ends below would not come out even.
  for (int i = 0; i < 5; i++)
    ui_out_begin(console_, ui_out_type_tuple, nullptr);
  EXPECT_EQ(unwind_reason([&] { ui_out_begin(console_, ui_out_type_list, nullptr); }),
            UNWIND_ERROR);
  EXPECT_NE(err().find("push_level: Assertion `uiout->level >= 0 && "
                       "uiout->level < MAX_UI_OUT_LEVELS' failed."),
            std::string::npos);

  clear();
  // The innermost level is a tuple, so ending a list fails and leaves it open for the loop that
  // follows.
  EXPECT_EQ(unwind_reason([&] { ui_out_end(console_, ui_out_type_list); }), UNWIND_ERROR);
  EXPECT_NE(err().find("current_level (uiout)->type == type"), std::string::npos);
  for (int i = 0; i < 5; i++)
    ui_out_end(console_, ui_out_type_tuple);

  clear();
  EXPECT_EQ(unwind_reason([&] { ui_out_end(console_, ui_out_type_tuple); }), UNWIND_ERROR);
  EXPECT_NE(err().find("pop_level: Assertion `uiout->level > 0"), std::string::npos);
}

struct MisuseCase {
  const char *message;
  // Each function makes one wrong call at its end. It leaves its table cleanups registered and
  // does not run them itself.
  void (*misuse)(struct ui_out *);
};

TEST_F(UiOutTest, TableMisuseIsAnInternalError)
{
  const MisuseCase cases[] = {
      {"table_body missing; table fields must be specified after "
       "table_body and inside a list.",
       [](struct ui_out *u) {
         make_cleanup_ui_out_table_begin_end(u, 1, 1, "t");
         ui_out_field_int(u, "x", 1);
       }},
      {"table header or table_body expected; lists must be specified "
       "after table_body.",
       [](struct ui_out *u) {
         make_cleanup_ui_out_table_begin_end(u, 1, 1, "t");
         ui_out_begin(u, ui_out_type_list, nullptr);
       }},
      {"tables cannot be nested; table_begin found before previous "
       "table_end.",
       [](struct ui_out *u) {
         make_cleanup_ui_out_table_begin_end(u, 1, 1, "t");
         make_cleanup_ui_out_table_begin_end(u, 1, 1, "u");
       }},
      {"table header must be specified after table_begin and before "
       "table_body.",
       [](struct ui_out *u) { ui_out_table_header(u, 1, ui_left, "a", "A"); }},
      {"table_body outside a table is not valid", [](struct ui_out *u) { ui_out_table_body(u); }},
      {"extra table_body call not allowed",
       [](struct ui_out *u) {
         make_cleanup_ui_out_table_begin_end(u, 1, 1, "t");
         ui_out_table_header(u, 1, ui_left, "a", "A");
         ui_out_table_body(u);
         ui_out_table_body(u);
       }},
      {"number of headers differ from number of table columns.",
       [](struct ui_out *u) {
         make_cleanup_ui_out_table_begin_end(u, 2, 1, "t");
         // One header for a table of two columns; the mismatch is noticed only when the body
         // starts.
         ui_out_table_header(u, 1, ui_left, "a", "A");
         ui_out_table_body(u);
       }},
  };
  for (const MisuseCase &c : cases) {
    SCOPED_TRACE(c.message);
    clear();
    /* The unwinding runs the table's end cleanup, so each case starts
         from an idle object.  */
    struct ui_out *u = console_;
    EXPECT_EQ(unwind_reason([&] { c.misuse(u); }), UNWIND_ERROR);
    EXPECT_NE(err().find(c.message), std::string::npos);
  }
}

TEST_F(UiOutTest, FieldStreamGivesTextOrASkippedField)
{
  struct cleanup *table = make_cleanup_ui_out_table_begin_end(console_, 2, 1, "t");
  ui_out_table_header(console_, 4, ui_left, "a", "A");
  ui_out_table_header(console_, 4, ui_left, "b", "B");
  ui_out_table_body(console_);
  struct ui_stream *stb = ui_out_stream_new(console_);
  // Registered after the table and before the row. do_cleanups(row) therefore leaves the stream
  // alone, and do_cleanups(table) deletes it before it ends the table.
  make_cleanup_ui_out_stream_delete(stb);
  struct cleanup *row = make_cleanup_ui_out_tuple_begin_end(console_, "r");
  fprintf_unfiltered(stb->stream, "v=%d", 9);
  ui_out_field_stream(console_, "a", stb);
  /* The stream was emptied; an empty one gives a skipped field.  */
  ui_out_field_stream(console_, "b", stb);
  do_cleanups(row);
  do_cleanups(table);
  // "v=9" is padded to 4 and followed by a separator; the skipped field adds 4 blanks and its own
  // separator, which makes 7 blanks in all.
  EXPECT_EQ(out(), "A    B    \nv=9       ");
}

TEST_F(UiOutTest, RedirectDivertsAndRestores)
{
  struct ui_file *mem = mem_fileopen();
  EXPECT_EQ(ui_out_redirect(console_, mem), 0);
  ui_out_text(console_, "diverted");
  // A null stream ends the redirection, and output goes to the earlier stream again.
  EXPECT_EQ(ui_out_redirect(console_, nullptr), 0);
  ui_out_text(console_, "back");
  EXPECT_EQ(contents(mem), "diverted");
  EXPECT_EQ(out(), "back");

  // Unlike the redirection, this swaps the stream and hands back the old one, which the caller
  // must keep to restore it.
  struct ui_file *old = cli_out_set_stream(console_, mem);
  EXPECT_EQ(old, kiv_stdout);
  ui_out_text(console_, "!");
  EXPECT_EQ(contents(mem), "diverted!");
  // Must come before the delete: the console object outlives this test and would otherwise still
  // point to the deleted stream.
  cli_out_set_stream(console_, old);
  ui_file_delete(mem);
}

TEST_F(UiOutTest, DefaultObjectIsSilent)
{
  // The default object takes the usual sequence of table calls without an error but prints
  // nothing, so code can run against it unchanged. Only the redirection is refused, with -1.
  struct cleanup *table = make_cleanup_ui_out_table_begin_end(&def_uiout, 1, 1, "t");
  ui_out_table_header(&def_uiout, 3, ui_left, "a", "A");
  ui_out_table_body(&def_uiout);
  ui_out_field_string(&def_uiout, "a", "text");
  ui_out_text(&def_uiout, "text");
  do_cleanups(table);
  EXPECT_EQ(ui_out_redirect(&def_uiout, kiv_stdout), -1);
  EXPECT_EQ(ui_out_is_mi_like_p(&def_uiout), 0);
  EXPECT_EQ(out(), "");
}

} // namespace
