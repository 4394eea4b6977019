// Drives the editor from a pipe: the keys are written to a pipe that
// becomes the editor's input, so no terminal is involved (the editor then
// skips redisplay) and the line it returns can be checked directly.
#ifndef TESTS_CORDOVAN_EDITOR_HARNESS_H
#define TESTS_CORDOVAN_EDITOR_HARNESS_H

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace cvtest {

// Keeps the user's own init file and terminal out of the tests.
inline void isolate_environment()
{
  setenv("INPUTRC", "/nonexistent/cordovan-test-inputrc", 1);
  setenv("TERM", "dumb", 1);
}

struct edit_result {
  bool eof = false;
  std::string line;
};

inline edit_result edit(const std::string &keys)
{
  isolate_environment();
  int fds[2];
  if (pipe(fds) != 0)
    std::abort();
  if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    std::abort();
  close(fds[1]);
  FILE *in = fdopen(fds[0], "r");
  FILE *out = std::fopen("/dev/null", "w");
  cv_instream = in;
  cv_outstream = out;
  char *line = cordovan("");
  edit_result r;
  r.eof = line == nullptr;
  if (line)
    r.line = line;
  std::free(line);
  std::fclose(in);
  std::fclose(out);
  cv_instream = nullptr;
  cv_outstream = nullptr;
  return r;
}

inline std::string line_of(const std::string &keys)
{
  return edit(keys).line;
}

inline std::string ctrl(char c)
{
  return std::string(1, static_cast<char>(c & 0x1f));
}

inline std::string meta(const std::string &keys)
{
  return "\033" + keys;
}

// The character-type locale switched to UTF-8 for a test, with the 8-bit
// settings a UTF-8 environment gives the editor, after its first-time
// set-up (which takes both from the environment) is over; all restored at
// the end.  active is false when the system has no UTF-8 locale.
struct utf8_locale {
  std::string saved;
  int convert_meta, meta_flag, output_meta;
  bool active = false;

  utf8_locale()
  {
    edit("");
    const char *old = std::setlocale(LC_CTYPE, nullptr);
    saved = old ? old : "C";
    convert_meta = _cv_convert_meta_chars_to_ascii;
    meta_flag = _cv_meta_flag;
    output_meta = _cv_output_meta_chars;
    active = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    _cv_convert_meta_chars_to_ascii = 0;
    _cv_meta_flag = _cv_output_meta_chars = 1;
  }
  ~utf8_locale()
  {
    std::setlocale(LC_CTYPE, saved.c_str());
    _cv_convert_meta_chars_to_ascii = convert_meta;
    _cv_meta_flag = meta_flag;
    _cv_output_meta_chars = output_meta;
  }
};

} // namespace cvtest

#endif
