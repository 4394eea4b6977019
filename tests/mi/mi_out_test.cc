// The MI output syntax: fields, tuples, lists and tables rendered by the
// MI back end of structured output, the escaping of values, and the MI
// console stream that turns text into stream records.

#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/front/mi/mi-console.h"
#include "debugger/front/mi/mi-out.h"
#include "tests/support/kiv-state.h"

namespace {

// Emits results through the ui_out calls and compares the exact MI text that comes out. Output
// gathers in the buffer of one version 2 ui_out until rendered() moves it to the memory stream
// raw_, reads it back and rewinds the stream, so a test can render several times in a row. The
// console test leaves the ui_out aside and uses raw_ as the stream that its console streams write
// their records to.
class MiOutTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    static ui_out *mi2 = mi_out_new(2);
    out2_ = mi2;
    // mi2 is a function static shared by the tests in a run, so anything an earlier test left in
    // its buffer has to go before this one starts.
    mi_out_rewind(out2_);
    raw_ = mem_fileopen();
    saved_sevenbit_ = sevenbit_strings;
  }
  void TearDown() override
  {
    sevenbit_strings = saved_sevenbit_;
    ui_file_delete(raw_);
    KivStateTest::TearDown();
  }
  // The buffered results, put on a fresh stream (which empties them).
  std::string rendered()
  {
    mi_out_put(out2_, raw_);
    std::string text = contents(raw_);
    // Without this the next call would return the earlier text again in front of the new.
    ui_file_rewind(raw_);
    return text;
  }
  ui_out *out2_ = nullptr;
  ui_file *raw_ = nullptr;
  int saved_sevenbit_ = 0;
};

struct RenderCase {
  const char *what;
  void (*emit)(ui_out *);
  const char *text;
};

TEST_F(MiOutTest, ResultsRenderInTheOutputSyntax)
{
  // The cases share one ui_out and nothing resets it between them, so each must close what it
  // opens.
  const RenderCase cases[] = {
      {"nothing", [](ui_out *) {}, ""},
      {"one field starts with a comma", [](ui_out *u) { ui_out_field_int(u, "value", 1); },
       ",value=\"1\""},
      {"two fields",
       [](ui_out *u) {
         ui_out_field_string(u, "a", "x");
         ui_out_field_int(u, "b", -3);
       },
       ",a=\"x\",b=\"-3\""},
      {"empty list and tuple, then a field",
       [](ui_out *u) {
         // Nothing is written inside l or t, yet the separator has to come back after each closes,
         // so t and f still get their commas.
         ui_out_begin(u, ui_out_type_list, "l");
         ui_out_end(u, ui_out_type_list);
         ui_out_begin(u, ui_out_type_tuple, "t");
         ui_out_end(u, ui_out_type_tuple);
         ui_out_field_string(u, "f", "v");
       },
       ",l=[],t={},f=\"v\""},
      {"unnamed strings in a list",
       [](ui_out *u) {
         ui_out_begin(u, ui_out_type_list, "names");
         ui_out_field_string(u, nullptr, "eax");
         ui_out_field_string(u, nullptr, "");
         ui_out_field_int(u, nullptr, 7);
         ui_out_end(u, ui_out_type_list);
       },
       ",names=[\"eax\",\"\",\"7\"]"},
      {"unnamed tuples in a list",
       [](ui_out *u) {
         ui_out_begin(u, ui_out_type_list, "stack");
         for (int i = 0; i < 2; i++) {
           ui_out_begin(u, ui_out_type_tuple, nullptr);
           ui_out_field_int(u, "level", i);
           ui_out_end(u, ui_out_type_tuple);
         }
         ui_out_end(u, ui_out_type_list);
       },
       ",stack=[{level=\"0\"},{level=\"1\"}]"},
      {"nested tuple first inside a tuple",
       [](ui_out *u) {
         // b and c each come first in their container, so neither gets a comma; the skipped field
         // shows up as an empty value.
         ui_out_begin(u, ui_out_type_tuple, "a");
         ui_out_begin(u, ui_out_type_tuple, "b");
         ui_out_field_skip(u, "c");
         ui_out_end(u, ui_out_type_tuple);
         ui_out_end(u, ui_out_type_tuple);
       },
       ",a={b={c=\"\"}}"},
      {"a null string", [](ui_out *u) { ui_out_field_string(u, "v", nullptr); }, ",v=\"\""},
      {"a formatted field is not escaped",
       [](ui_out *u) { ui_out_field_fmt(u, "f", "%s", "a\"b"); }, ",f=\"a\"b\""},
      {"an address", [](ui_out *u) { ui_out_field_core_addr(u, "addr", 0x804a0); },
       ",addr=\"0x000804a0\""},
      {"text, spaces and messages are dropped",
       [](ui_out *u) {
         ui_out_text(u, "for people\n");
         ui_out_spaces(u, 4);
         ui_out_message(u, 0, "%s", "message");
         ui_out_field_int(u, "n", 2);
       },
       ",n=\"2\""},
  };
  for (const RenderCase &c : cases) {
    c.emit(out2_);
    EXPECT_EQ(rendered(), c.text) << c.what;
  }
}

TEST_F(MiOutTest, ValuesAreEscapedAsCStrings)
{
  // Bytes above 0x7f become octal in this mode, so 0xc3 gives \303. The input holds both a
  // backslash followed by n, which gives \\n, and a real newline, which gives \n.
  sevenbit_strings = 1;
  ui_out_field_string(out2_, "v", "q\"b\\n\nc\xc3\x1b\t\x7f");
  EXPECT_EQ(rendered(), ",v=\"q\\\"b\\\\n\\nc\\303\\e\\t\\177\"");
  // Now 0xc3 passes through as it is, while the control byte 0x01 is still written as \001.
  sevenbit_strings = 0;
  ui_out_field_string(out2_, "v", "\xc3\x01");
  EXPECT_EQ(rendered(), ",v=\"\xc3\\001\"");
}

TEST_F(MiOutTest, TablesBecomeATupleWithHeaderAndBodyLists)
{
  cleanup *table = make_cleanup_ui_out_table_begin_end(out2_, 2, 1, "BreakpointTable");
  // The alignment is printed as the enumerator's number: ui_left gives -1, ui_right 1 and, further
  // down, ui_noalign 2.
  ui_out_table_header(out2_, 3, ui_left, "number", "Num");
  ui_out_table_header(out2_, 14, ui_right, "type", "Type");
  ui_out_table_body(out2_);
  cleanup *row = make_cleanup_ui_out_tuple_begin_end(out2_, "bkpt");
  ui_out_field_int(out2_, "number", 1);
  ui_out_field_string(out2_, "type", "breakpoint");
  // Innermost first: the bkpt tuple has to close before the body list and the table around it.
  do_cleanups(row);
  do_cleanups(table);
  EXPECT_EQ(rendered(), ",BreakpointTable={nr_rows=\"1\",nr_cols=\"2\",hdr=[{width=\"3\","
                        "alignment=\"-1\",col_name=\"number\",colhdr=\"Num\"},{width=\"14\","
                        "alignment=\"1\",col_name=\"type\",colhdr=\"Type\"}],body=[bkpt={"
                        "number=\"1\",type=\"breakpoint\"}]}");

  // An empty table still says how many rows and columns it has.
  cleanup *empty = make_cleanup_ui_out_table_begin_end(out2_, 1, 0, "T");
  ui_out_table_header(out2_, 1, ui_noalign, "c", "C");
  ui_out_table_body(out2_);
  do_cleanups(empty);
  EXPECT_EQ(rendered(), ",T={nr_rows=\"0\",nr_cols=\"1\",hdr=[{width=\"1\",alignment=\"2\","
                        "col_name=\"c\",colhdr=\"C\"}],body=[]}");
}

TEST_F(MiOutTest, VersionsAndBufferHandling)
{
  static ui_out *mi1 = mi_out_new(1);
  static ui_out *mi3 = mi_out_new(3);
  EXPECT_EQ(mi_version(mi1), 1);
  EXPECT_EQ(mi_version(out2_), 2);
  EXPECT_EQ(mi_version(mi3), 3);
  EXPECT_TRUE(ui_out_is_mi_like_p(out2_));

  ui_out_field_int(out2_, "gone", 1);
  mi_out_rewind(out2_);
  // Raw text goes into the buffer unchanged, so it brings its own comma; the field after it adds
  // one as usual.
  mi_out_buffered(out2_, ",raw=1");
  ui_out_field_int(out2_, "n", 2);
  EXPECT_EQ(rendered(), ",raw=1,n=\"2\"");
  EXPECT_EQ(rendered(), "");
}

TEST_F(MiOutTest, ConsoleStreamWritesOneRecordPerFlush)
{
  ui_file *console = mi_console_file_new(raw_, "~", '"');
  fputs_unfiltered("partial", console);
  EXPECT_EQ(contents(raw_), "") << "text without a newline stays buffered";
  // The newline releases the buffered text as one record: it is escaped to \n inside the quotes,
  // and a real newline then ends the record.
  fputs_unfiltered(" line\n", console);
  EXPECT_EQ(contents(raw_), "~\"partial line\\n\"\n");
  ui_file_rewind(raw_);

  kiv_flush(console);
  EXPECT_EQ(contents(raw_), "") << "flushing an empty buffer writes nothing";

  // Text that arrives in pieces before a flush is one record.
  ui_file_write(console, "one", 3);
  ui_file_write(console, "\"two\"", 5);
  kiv_flush(console);
  EXPECT_EQ(contents(raw_), "~\"one\\\"two\\\"\"\n");
  ui_file_rewind(raw_);

  ui_file *log = mi_console_file_new(raw_, "&", '"');
  fputs_unfiltered("a\nb", log);
  kiv_flush(log);
  EXPECT_EQ(contents(raw_), "&\"a\\nb\"\n") << "two lines in one write, one record";
  ui_file_rewind(raw_);

  // A quote character of 0 leaves out the surrounding quotes and the escape before the inner one,
  // but the newline is still escaped.
  ui_file *unquoted = mi_console_file_new(raw_, "=", 0);
  fputs_unfiltered("x\"y\n", unquoted);
  EXPECT_EQ(contents(raw_), "=x\"y\\n\n");

  // They write to raw_, which TearDown deletes, so they go first.
  ui_file_delete(console);
  ui_file_delete(log);
  ui_file_delete(unquoted);
}

} // namespace
