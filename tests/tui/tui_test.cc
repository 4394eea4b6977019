// The text UI's pure parts: layout geometry, the layout names, the
// window-height rules, the register grid, the status line, the execution
// column's marks, source-line expansion, the command window's annotation
// filter and completion grid, and the window list's queries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-io.h"
#include "debugger/front/tui/tui-layout.h"
#include "debugger/front/tui/tui-regs.h"
#include "debugger/front/tui/tui-stack.h"
#include "debugger/front/tui/tui-win.h"
#include "debugger/front/tui/tui-winsource.h"

namespace {

// Checks the parts of the text UI that turn plain values into geometry, names and text, without
// drawing on a terminal. Several tests walk a table of inputs and expected results; the others
// call a function directly. State appears in two places: tui_filter_annotations keeps its position
// in a marker in the caller's skip variable, and the window-order test works on the global
// tui_win_list and on the list of source windows. That test has to put the global list back, or
// later tests would find pointers to deleted windows in it.
struct ShapeCase {
  int layout, height, cmd;
  int upper_h, upper_line, lower_h, lower_line, locator, cmd_line;
};

TEST(TuiLayout, GeometryOfEveryLayout)
{
  // Each row adds up to the terminal height, as in 15 code lines + 1 status line + 8 command lines
  // = 24. In the split layouts the two code windows share one line, so 8 + 8 covers 15 lines and
  // the lower window starts at 7, not 8.
  const ShapeCase cases[] = {
      // 24 lines, the first command window H/3 = 8.
      {SRC_COMMAND, 24, 8, 15, 0, 0, 0, 15, 16},
      {DISASSEM_COMMAND, 24, 8, 15, 0, 0, 0, 15, 16},
      {SRC_DISASSEM_COMMAND, 24, 8, 8, 0, 8, 7, 15, 16},
      {SRC_DATA_COMMAND, 24, 8, 8, 0, 8, 7, 15, 16},
      {DISASSEM_DATA_COMMAND, 24, 8, 8, 0, 8, 7, 15, 16},
      // 40 lines with a 13-line command window: odd remainders.
      {SRC_COMMAND, 40, 13, 26, 0, 0, 0, 26, 27},
      {SRC_DISASSEM_COMMAND, 40, 13, 13, 0, 14, 12, 26, 27},
      {DISASSEM_DATA_COMMAND, 40, 13, 13, 0, 14, 12, 26, 27},
      // The smallest terminal the windows accept.
      {SRC_COMMAND, 8, 2, 5, 0, 0, 0, 5, 6},
      {SRC_DISASSEM_COMMAND, 8, 2, 3, 0, 3, 2, 5, 6},
  };
  for (const ShapeCase &c : cases) {
    tui_layout_shape shape;
    ASSERT_EQ(tui_layout_shape_for(c.layout, c.height, c.cmd, &shape), 0);
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " height " << c.height);
    EXPECT_EQ(shape.upper.height, c.upper_h);
    EXPECT_EQ(shape.upper.line, c.upper_line);
    EXPECT_EQ(shape.lower.height, c.lower_h);
    EXPECT_EQ(shape.lower.line, c.lower_line);
    EXPECT_EQ(shape.locator_line, c.locator);
    EXPECT_EQ(shape.command.line, c.cmd_line);
    EXPECT_EQ(shape.command.height, c.cmd);
    // The windows fill the terminal: the status line and the command
    // window follow the last code window.
    int last = c.lower_h > 0 ? c.lower_line + c.lower_h : c.upper_line + c.upper_h;
    EXPECT_EQ(last, c.locator);
  }
  tui_layout_shape shape;
  EXPECT_EQ(tui_layout_shape_for(UNDEFINED_LAYOUT, 24, 8, &shape), -1);
}

TEST(TuiLayout, LayoutNames)
{
  struct {
    const char *text;
    // The relative names depend on this: "regs" keeps the source window when only that is shown,
    // "r" in the split layout keeps the disassembly, and "next" and "prev" wrap round at the ends.
    int current;
    int layout, regs, ambiguous;
  } cases[] = {
      {"src", SRC_DISASSEM_COMMAND, SRC_COMMAND, 0, 0},
      {"ASM", SRC_COMMAND, DISASSEM_COMMAND, 0, 0},
      {"sp", SRC_COMMAND, SRC_DISASSEM_COMMAND, 0, 0},
      {"s", SRC_COMMAND, -1, 0, 1},
      {"$", SRC_COMMAND, -1, 0, 1},
      {"src extra", SRC_COMMAND, -1, 0, 0},
      {"nonsense", SRC_COMMAND, -1, 0, 0},
      {"", SRC_COMMAND, -1, 0, 0},
      {"r", SRC_DISASSEM_COMMAND, DISASSEM_DATA_COMMAND, 1, 0},
      {"regs", SRC_COMMAND, SRC_DATA_COMMAND, 1, 0},
      {"$fregs", SRC_DATA_COMMAND, SRC_DATA_COMMAND, 1, 0},
      {"regs", UNDEFINED_LAYOUT, DISASSEM_DATA_COMMAND, 1, 0},
      {"next", DISASSEM_DATA_COMMAND, SRC_COMMAND, 0, 0},
      {"next", SRC_COMMAND, DISASSEM_COMMAND, 0, 0},
      {"prev", SRC_COMMAND, DISASSEM_DATA_COMMAND, 0, 0},
  };
  for (const auto &c : cases) {
    // Both outputs start at -1, so a row that expects 0 also proves that the call writes them when
    // the name is refused.
    int regs = -1, ambiguous = -1;
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tui_layout_for_name(c.text, c.current, &regs, &ambiguous), c.layout);
    EXPECT_EQ(regs, c.regs);
    EXPECT_EQ(ambiguous, c.ambiguous);
  }
}

// The last two arguments pick the window, 0 for the upper code window and 2 for the command
// window, and give its new height. Raising the command window from 8 to 10 leaves the source
// window 13 of its 15 lines.
TEST(TuiWin, HeightRules)
{
  // Layout 0 on 24 lines: source 15, command 8.
  EXPECT_FALSE(tui_height_allowed(SRC_COMMAND, 24, 15, 0, 8, 0, 2)); // below 3 lines
  EXPECT_TRUE(tui_height_allowed(SRC_COMMAND, 24, 15, 0, 8, 0, 3));
  EXPECT_TRUE(tui_height_allowed(SRC_COMMAND, 24, 15, 0, 8, 2, 10));  // cmd +2
  EXPECT_FALSE(tui_height_allowed(SRC_COMMAND, 24, 15, 0, 8, 2, 21)); // over H-4
  EXPECT_FALSE(tui_height_allowed(SRC_COMMAND, 24, 15, 0, 8, 0, 24)); // the whole terminal
  // Split layout on 24 lines: 8 + 8 and a command window of 8.
  EXPECT_TRUE(tui_height_allowed(SRC_DISASSEM_COMMAND, 24, 8, 8, 8, 2, 5));
  EXPECT_FALSE(tui_height_allowed(SRC_DISASSEM_COMMAND, 24, 8, 8, 8, 2, 2));
  EXPECT_FALSE(tui_height_allowed(SRC_DISASSEM_COMMAND, 24, 8, 8, 8, 0, 2));
  EXPECT_TRUE(tui_height_allowed(SRC_DISASSEM_COMMAND, 24, 8, 8, 8, 1, 10));
  EXPECT_FALSE(tui_height_allowed(SRC_DISASSEM_COMMAND, 24, 8, 8, 8, 2, 30));
}

TEST(TuiRegs, GridColumns)
{
  // Registers at most 30 wide in an 80-column window: 2 columns of 39.
  EXPECT_EQ(tui_regs_columns(80, 30), 2);
  EXPECT_EQ((80 - 2) / tui_regs_columns(80, 30), 39);
  // A register wider than the window still gets one column, so dividing by the result, as above,
  // cannot divide by zero.
  EXPECT_EQ(tui_regs_columns(80, 200), 1);
  EXPECT_EQ(tui_regs_columns(132, 20), 6);
}

TEST(TuiStack, StatusLine)
{
  std::string line = tui_make_status_line(80, "child", "process 1234", 0, "main", "12", "0x1f40");
  ASSERT_EQ(line.size(), 80u);
  // Function width: 80 - 5 - 12 - 4 - 6 - 19 = 34.
  std::string expected =
      "child process 1234 In: main" + std::string(30, ' ') + " Line: 12   PC: 0x1f40";
  // The text so far is 27 + 30 + 22 = 79 characters, so one space completes the line.
  expected.append(80 - expected.size(), ' ');
  EXPECT_EQ(line, expected);

  // SingleKey mode shows its marker.
  line = tui_make_status_line(80, "remote", "Thread 1", 1, "main", "7", "0x8048000");
  EXPECT_NE(line.find("(SingleKey) In: main"), std::string::npos) << line;

  // A long name is cut with a star; without a line number "??".
  std::string long_name(60, 'f');
  line = tui_make_status_line(80, "exec", "No process", 0, long_name.c_str(), "??", "0x10");
  EXPECT_NE(line.find("*"), std::string::npos);
  EXPECT_NE(line.find("No process"), std::string::npos);
  EXPECT_NE(line.find("Line: ??"), std::string::npos);
  EXPECT_EQ(line.size(), 80u);

  // A narrow terminal drops the target, then the process, then the address.
  line = tui_make_status_line(40, "remote", "Thread 12345", 0, "main", "12", "0x8048000");
  EXPECT_EQ(line.find("remote"), std::string::npos) << line;
  EXPECT_EQ(line.find("Thread"), std::string::npos) << line;
  EXPECT_EQ(line.size(), 40u);
  line = tui_make_status_line(20, "remote", "Thread 12345", 0, "main", "12", "0x8048000");
  EXPECT_EQ(line.size(), 20u);
}

TEST(TuiStack, StrcatToBuf)
{
  char buf[8] = "ab";
  strcat_to_buf(buf, sizeof buf, "cdefghij");
  EXPECT_STREQ(buf, "abcdefg");
  // The size passed is that of the whole buffer, not of the space left, so a call on a full buffer
  // must leave it unchanged.
  strcat_to_buf(buf, sizeof buf, "x");
  EXPECT_STREQ(buf, "abcdefg");
}

TEST(TuiSource, ExecutionColumnMarks)
{
  // The first mark is H or h for a hardware breakpoint and B or b otherwise, in upper case once
  // hit. The second is + for enabled and - for disabled, and the third is > when exec is set.
  struct {
    int flags, exec;
    const char *marks;
  } cases[] = {
      {TUI_BP_HIT | TUI_BP_ENABLED | TUI_BP_HARDWARE, 1, "H+>"},
      {TUI_BP_HIT | TUI_BP_ENABLED, 0, "B+ "},
      {TUI_BP_ENABLED, 0, "b+ "},
      {TUI_BP_DISABLED, 0, "b- "},
      {TUI_BP_DISABLED | TUI_BP_HARDWARE, 1, "h->"},
      {0, 1, "  >"},
      {0, 0, "   "},
  };
  for (const auto &c : cases) {
    char marks[4];
    tui_exec_info_marks(c.flags, c.exec, marks);
    EXPECT_STREQ(marks, c.marks);
  }
}

TEST(TuiSource, LineExpansion)
{
  char out[256];
  tui_format_source_line(5, "a\tb", 8, 200, out);
  EXPECT_EQ(std::string(out), "5       a       b");
  EXPECT_EQ(out[8], 'a');
  EXPECT_EQ(out[16], 'b');
  tui_format_source_line(123456, "x", 8, 200, out);
  EXPECT_EQ(std::string(out), "123456  x");
  tui_format_source_line(7, "\001\177z", 4, 200, out);
  EXPECT_EQ(std::string(out), "7       ^A^?z");
  // The width of 12 includes the 8 columns of the line number, which leaves room for 4 characters.
  tui_format_source_line(7, "abcdefghijkl", 8, 12, out);
  EXPECT_EQ(std::string(out), "7       abcd");
}

TEST(TuiIo, AnnotationsAreDropped)
{
  int skip = -1;
  EXPECT_EQ(tui_filter_annotations("abc\032\032frame-begin 0 0x1\ndef", &skip), "abcdef");
  // A marker split across writes.
  skip = -1;
  // The Ctrl-Z that ends the first write is remembered in skip, so the second write completes the
  // marker and shows nothing. The newline opening the third ends the annotation and is dropped
  // with it.
  std::string shown = tui_filter_annotations("x\n\032", &skip);
  shown += tui_filter_annotations("\032stopped", &skip);
  shown += tui_filter_annotations("\ny", &skip);
  EXPECT_EQ(shown, "x\ny");
  // One Ctrl-Z alone is not a marker.
  skip = -1;
  // The lone Ctrl-Z itself is still dropped; only the text after it is kept.
  EXPECT_EQ(tui_filter_annotations("a\032b", &skip), "ab");
}

TEST(TuiIo, CompletionGrid)
{
  int cols, rows;
  // The division 80 / 10 gives 8, but one column is given up when it is exact, leaving 7. Twenty
  // names in 7 columns then need 3 rows.
  tui_completion_grid(20, 8, 80, &cols, &rows); // width 10 divides 80
  EXPECT_EQ(cols, 7);
  EXPECT_EQ(rows, 3);
  tui_completion_grid(5, 9, 80, &cols, &rows);
  EXPECT_EQ(cols, 7);
  EXPECT_EQ(rows, 1);
  tui_completion_grid(3, 100, 80, &cols, &rows);
  EXPECT_EQ(cols, 1);
  EXPECT_EQ(rows, 3);
}

TEST(TuiData, WindowOrderAndNames)
{
  tui_win_info *saved[MAX_MAJOR_WINDOWS];
  memcpy(saved, tui_win_list, sizeof saved);
  tui_win_info *src = tui_alloc_win_info(SRC_WIN);
  tui_win_info *asm_win = tui_alloc_win_info(DISASSEM_WIN);
  tui_win_info *cmd = tui_alloc_win_info(CMD_WIN);
  tui_win_list[SRC_WIN] = src;
  tui_win_list[DISASSEM_WIN] = asm_win;
  // The empty slot makes the order checks step over a window that was not created: the command
  // window follows the disassembly window.
  tui_win_list[DATA_WIN] = nullptr;
  tui_win_list[CMD_WIN] = cmd;
  src->generic.is_visible = asm_win->generic.is_visible = cmd->generic.is_visible = 1;

  EXPECT_EQ(tui_next_win(asm_win), cmd);
  EXPECT_EQ(tui_next_win(cmd), src);
  EXPECT_EQ(tui_prev_win(src), cmd);
  EXPECT_EQ(tui_prev_win(cmd), asm_win);
  EXPECT_EQ(tui_partial_win_by_name("CM"), cmd);
  EXPECT_EQ(tui_partial_win_by_name("R"), nullptr);
  // An empty name is a prefix of every name, so the first window is returned, whereas a null name
  // finds nothing.
  EXPECT_EQ(tui_partial_win_by_name(""), src);
  EXPECT_EQ(tui_partial_win_by_name(nullptr), nullptr);
  EXPECT_STREQ(tui_win_name(&asm_win->generic), "ASM");

  asm_win->generic.is_visible = cmd->generic.is_visible = 0;
  // Hidden windows are skipped, and the search does not come back to the window it started from.
  EXPECT_EQ(tui_next_win(src), nullptr);

  tui_clear_source_windows();
  tui_add_to_source_windows(src);
  tui_add_to_source_windows(asm_win);
  tui_add_to_source_windows(src);
  EXPECT_EQ(tui_source_windows()->count, 2);
  // The list is emptied before the windows it refers to are deleted.
  tui_clear_source_windows();

  delete src;
  delete asm_win;
  delete cmd;
  memcpy(tui_win_list, saved, sizeof saved);
}

TEST(TuiData, ContentElements)
{
  tui_gen_win_info *loc = tui_alloc_generic_win_info();
  // The type is set first because the call below gets only the window and a count, and must learn
  // from the window which kind of element to make.
  loc->type = LOCATOR_WIN;
  EXPECT_EQ(tui_add_content_elements(loc, 1), 0);
  EXPECT_EQ(loc->content_size, 1);
  EXPECT_EQ(loc->content[0]->locator.line_no, 0);
  EXPECT_STREQ(loc->content[0]->locator.file_name, "");
  tui_free_win_content(loc);
  EXPECT_EQ(loc->content, nullptr);
  delete loc;

  tui_win_element **exec = tui_alloc_content(3, EXEC_INFO_WIN);
  EXPECT_EQ(memcmp(exec[2]->simple_string, "    ", 4), 0);
  // tui_alloc_content returns a bare array, so it is attached to a window on the stack, with its
  // type and count, to be released through tui_free_win_content.
  tui_gen_win_info g;
  tui_init_generic_part(&g);
  g.type = EXEC_INFO_WIN;
  g.content = exec;
  g.content_size = 3;
  tui_free_win_content(&g);
}

} // namespace
