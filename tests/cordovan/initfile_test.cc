// The init file: bindings in both syntaxes, variables, conditional
// directives, $include and its depth limit, and the dumps.

#include "cordovan/cvprivate.h"
#include "editor_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Runs init-file text through the parser and checks what it did to the key maps, the library's
// global variables and standard error. Single lines go in through parse, whole files through write
// and cv_read_init_file, and bound reads a key back from halva_standard_keymap. The parser binds
// into the current key map, which is why SetUp selects that same map first. saved_ is constructed
// before SetUp runs and destroyed after TearDown, so it spans the whole test.
class InitFile : public ::testing::Test {
 protected:
  void SetUp() override
  {
    cvtest::isolate_environment();
    char tmpl[] = "/tmp/cv_inputrc_XXXXXX";
    dir = mkdtemp(tmpl);
    cv_editing_mode = 1;
    cv_set_keymap(halva_standard_keymap);
    // Meta keys bind through ESC whatever the locale made of it.
    _cv_convert_meta_chars_to_ascii = 1;
  }
  void TearDown() override
  {
    cv_cordovan_name = "other";
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string write(const char *name, const std::string &text)
  {
    std::string p = dir + "/" + name;
    std::ofstream(p) << text;
    return p;
  }
  // Turns key text into bytes and follows them through the map. A null result can mean a key
  // without a function as well as a macro or a prefix, so a test for a macro has to look at the
  // entry itself.
  static cv_command_func_t *bound(const char *text)
  {
    char buf[64];
    int len;
    cv_translate_keyseq(text, buf, &len);
    int found;
    cv_keymap_entry e = cv_function_of_keyseq(buf, halva_standard_keymap, &found);
    return e.type == CV_ISFUNC ? e.function : nullptr;
  }
  int parse(const char *line)
  {
    std::string copy = line;
    return cv_parse_and_bind(copy.data());
  }
  std::string dir;
  // Put back whatever the parsed lines set or bound.
  cvtest::saved_editor_state saved_;
};

TEST_F(InitFile, BindingSyntaxes)
{
  // The rows run in order on one map, so the second C-k row replaces the binding made by the
  // first. An unknown function name is not reported through the result: the line returns 0 and the
  // key ends up without a function.
  struct Case {
    const char *line;
    const char *keys;
    cv_command_func_t *function;
  } cases[] = {
      {"Control-k: kill-word", "\\C-k", cv_kill_word},
      {"C-k: upcase-word", "\\C-k", cv_upcase_word},
      {"Meta-Rubout: kill-line", "\\M-\\C-?", cv_kill_line},
      {"M-SPC: undo", "\\M- ", cv_undo_command},
      {"\"\\C-xq\": capitalize-word", "\\C-xq", cv_capitalize_word},
      {"  \"\\e[Z\":   backward-word", "\\e[Z", cv_backward_word},
      {"Tab: no-such-function", "\\t", nullptr},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(parse(c.line), 0) << c.line;
    EXPECT_EQ(bound(c.keys), c.function) << c.line;
  }
  EXPECT_EQ(parse("\"\\C-xm\": \"make\\r\""), 0);
  char buf[8];
  int len, found;
  cv_translate_keyseq("\\C-xm", buf, &len);
  cv_keymap_entry e = cv_function_of_keyseq(buf, halva_standard_keymap, &found);
  ASSERT_EQ(e.type, CV_ISMACR);
  EXPECT_STREQ(e.macro, "make\r");

  testing::internal::CaptureStderr();
  EXPECT_EQ(parse("\"\\C-xz: kill-line"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "cordovan: no closing `\"' in key binding\n");
  EXPECT_EQ(parse("abc := def"), 0); // equivalences are accepted and ignored
}

TEST_F(InitFile, Variables)
{
  // Rows share variables and run in order, so some values come from the row above. A negative
  // count becomes 0 and a missing one 100; wobble is no bell style and leaves the 0 set by none.
  // For the on/off variables a missing value, On and 1 mean on, while yes counts as off. The last
  // row names no known variable and leaves the 0 from yes.
  struct Case {
    const char *line;
    int *var;
    int value;
  } cases[] = {
      {"set completion-query-items -5", &cv_completion_query_items, 0},
      {"set completion-query-items 42", &cv_completion_query_items, 42},
      {"set completion-query-items", &cv_completion_query_items, 100},
      {"set bell-style none", &_cv_bell_preference, 0},
      {"set bell-style wobble", &_cv_bell_preference, 0},
      {"set bell-style visible", &_cv_bell_preference, 2},
      {"set bell-style", &_cv_bell_preference, 1},
      {"set Mark-Directories off", &_cv_complete_mark_directories, 0},
      {"set mark-directories 1", &_cv_complete_mark_directories, 1},
      {"set show-all-if-ambiguous", &_cv_complete_show_all, 1},
      {"set show-all-if-ambiguous On", &_cv_complete_show_all, 1},
      {"set show-all-if-ambiguous yes", &_cv_complete_show_all, 0},
      {"set no-such-variable on", &_cv_complete_show_all, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(parse(c.line), 0) << c.line;
    EXPECT_EQ(*c.var, c.value) << c.line;
  }
  parse("set editing-mode vi");
  EXPECT_EQ(cv_editing_mode, 0);
  EXPECT_EQ(cv_get_keymap(), vi_insertion_keymap);
  parse("set keymap halva-ctlx");
  EXPECT_EQ(cv_get_keymap(), halva_ctlx_keymap);
  parse("set editing-mode halva");
  EXPECT_EQ(cv_get_keymap(), halva_standard_keymap);

  // A quoted value ends at its closing quote, so the word after it is dropped, and \C-a and \e
  // become the bytes 1 and 27.
  parse("set isearch-terminators \"\\C-a\\e\" trailing");
  EXPECT_STREQ(_cv_isearch_terminators, "\001\033");
  parse("set isearch-terminators xy");
  EXPECT_STREQ(_cv_isearch_terminators, "xy");

  parse("set blink-matching-paren on");
  EXPECT_EQ(halva_standard_keymap[')'].function, cv_insert_close);
  parse("set blink-matching-paren off");
  EXPECT_EQ(halva_standard_keymap[')'].function, cv_insert);
  parse("set comment-begin //");
  EXPECT_STREQ(_cv_comment_begin, "//");
  _cv_bell_preference = 1;
}

TEST_F(InitFile, ConditionalsPickTheApplicationTermAndMode)
{
  // The last block nests an $if kiv inside a false condition. Even when kiv matches, neither its
  // branch nor its $else may bind C-xd, since the outer condition rules out both.
  std::string f = write("rc", "$if kiv\n"
                              "\"\\C-xa\": kill-word\n"
                              "$else\n"
                              "\"\\C-xa\": kill-line\n"
                              "$endif\n"
                              "$if term=xterm\n"
                              "\"\\C-xb\": upcase-word\n"
                              "$endif\n"
                              "$if mode=vi\n"
                              "\"\\C-xc\": downcase-word\n"
                              "$endif\n"
                              "$if nothing\n"
                              "$if kiv\n"
                              "\"\\C-xd\": yank\n"
                              "$else\n"
                              "\"\\C-xd\": yank-pop\n"
                              "$endif\n"
                              "$endif\n");
  const char *saved_term = cv_terminal_name;
  // term=xterm also matches a terminal name that goes on after a hyphen, so xterm-color binds
  // C-xb. The mode is still halva, so C-xc stays unbound.
  cv_terminal_name = "xterm-color";
  cv_cordovan_name = "kiv";
  ASSERT_EQ(cv_read_init_file(f.c_str()), 0);
  EXPECT_EQ(bound("\\C-xa"), cv_kill_word);
  EXPECT_EQ(bound("\\C-xb"), cv_upcase_word);
  EXPECT_EQ(bound("\\C-xc"), nullptr);
  EXPECT_EQ(bound("\\C-xd"), nullptr);

  cv_cordovan_name = "other";
  cv_terminal_name = "vt100";
  ASSERT_EQ(cv_read_init_file(f.c_str()), 0);
  EXPECT_EQ(bound("\\C-xa"), cv_kill_line);
  cv_terminal_name = saved_term;
}

TEST_F(InitFile, BadDirectivesNameFileAndLine)
{
  std::string f = write("bad", "# comment\n\n$else\n$endif\n$frobnicate x\n");
  testing::internal::CaptureStderr();
  ASSERT_EQ(cv_read_init_file(f.c_str()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cordovan: " + f +
                     ": line 3: $else found without matching $if\n"
                     "cordovan: " +
                     f +
                     ": line 4: $endif without matching $if\n"
                     "cordovan: " +
                     f + ": line 5: unknown parser directive\n");
  EXPECT_EQ(cv_read_init_file((dir + "/absent").c_str()), ENOENT);
}

TEST_F(InitFile, IncludeWorksAndSelfIncludeStops)
{
  std::string inner = write("inner", "\"\\C-xi\": upcase-word\n");
  std::string outer = write("outer", "$include " + inner + "\n\"\\C-xo\": kill-word\n$bogus\n");
  testing::internal::CaptureStderr();
  ASSERT_EQ(cv_read_init_file(outer.c_str()), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bound("\\C-xi"), cv_upcase_word);
  EXPECT_EQ(bound("\\C-xo"), cv_kill_word);
  // Messages after the include name the including file again.
  EXPECT_EQ(err, "cordovan: " + outer + ": line 3: unknown parser directive\n");

  // The binding stands before the $include, so it is made on the first pass, whatever the depth
  // limit. Reaching the limit prints a message but does not fail the outermost read.
  std::string self = dir + "/self";
  write("self", "\"\\C-xs\": yank\n$include " + self + "\n");
  testing::internal::CaptureStderr();
  ASSERT_EQ(cv_read_init_file(self.c_str()), 0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("$include nested too deeply"), std::string::npos) << err;
  EXPECT_EQ(bound("\\C-xs"), cv_yank);
}

// Dumpers print to cv_outstream, so it is pointed at a memory stream for one call. buf and size
// are valid only once that stream is flushed or closed, hence fclose before the string is built.
// The buffer belongs to the caller and is freed here after copying. A nonzero readable asks for
// init-file syntax.
std::string dump_to_string(void (*dumper)(int), int readable)
{
  char *buf = nullptr;
  size_t size = 0;
  FILE *mem = open_memstream(&buf, &size);
  FILE *saved = cv_outstream;
  cv_outstream = mem;
  dumper(readable);
  std::fclose(mem);
  cv_outstream = saved;
  std::string out(buf, size);
  std::free(buf);
  return out;
}

TEST_F(InitFile, FunctionAndMacroDumps)
{
  parse("\"\\C-xm\": \"make\\r\"");
  std::string readable = dump_to_string(cv_function_dumper, 1);
  EXPECT_NE(readable.find("\"\\C-a\": beginning-of-line\n"), std::string::npos);
  EXPECT_NE(readable.find("\"\\M-b\": backward-word\n"), std::string::npos);
  EXPECT_NE(readable.find("# dump-functions (not bound)\n"), std::string::npos);
  std::string plain = dump_to_string(cv_function_dumper, 0);
  EXPECT_NE(plain.find("beginning-of-line can be found on \"\\C-a\""), std::string::npos);
  EXPECT_NE(plain.find("dump-functions is not bound to any keys\n"), std::string::npos);
  // The whole output is compared, so C-xm has to be the only macro in the map. The stored carriage
  // return comes out as \C-m, the control key with the same byte.
  EXPECT_EQ(dump_to_string(cv_macro_dumper, 1), "\"\\C-xm\": \"make\\C-m\"\n");
  EXPECT_EQ(dump_to_string(cv_macro_dumper, 0), "\\C-xm outputs make\\C-m\n");
}

TEST_F(InitFile, ReadableVariableDumpParsesBack)
{
  parse("set completion-query-items 7");
  parse("set bell-style none");
  char *buf = nullptr;
  size_t size = 0;
  FILE *mem = open_memstream(&buf, &size);
  FILE *saved = cv_outstream;
  cv_outstream = mem;
  cv_variable_dumper(1);
  std::fclose(mem);
  std::string dump(buf, size);
  std::free(buf);
  EXPECT_NE(dump.find("set completion-query-items 7\n"), std::string::npos);
  EXPECT_NE(dump.find("set bell-style none\n"), std::string::npos);
  EXPECT_NE(dump.find("set keymap halva\n"), std::string::npos);

  // Moves both settings away from the dumped values, so that the checks after the loop pass only
  // if the dump itself brings them back.
  parse("set completion-query-items 100");
  parse("set bell-style audible");
  size_t pos = 0;
  // Feeds the dump back one line at a time. The last line must end in a newline too, as nl + 1
  // then equals dump.size() and ends the loop.
  while (pos < dump.size()) {
    size_t nl = dump.find('\n', pos);
    std::string line = dump.substr(pos, nl - pos);
    EXPECT_EQ(parse(line.c_str()), 0) << line;
    pos = nl + 1;
  }
  EXPECT_EQ(cv_completion_query_items, 7);
  EXPECT_EQ(_cv_bell_preference, 0);
  cv_outstream = saved;
  _cv_bell_preference = 1;
  cv_completion_query_items = 100;
}

} // namespace
