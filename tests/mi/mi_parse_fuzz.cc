// The MI input parser, argument splitter and option scanner on arbitrary
// input.  Each input is used twice:
//  - as a line: mi_parse must give a record or an error record, never a
//    crash, and an MI record's words go through the option scanner;
//  - as a list of words (separated by NUL bytes): the words are encoded
//    the way a front end quotes them and parsed back, which must give the
//    same words (encode/decode round trip).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-getopt.h"
#include "debugger/front/mi/mi-main.h"
#include "debugger/front/mi/mi-parse.h"

namespace {

// A word as a C string literal: quotes and backslashes escaped, control
// bytes and bytes above 0x7e as three octal digits.
std::string encode(const std::string &word)
{
  static const char octal[] = "01234567";
  std::string out = "\"";
  for (unsigned char c : word) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c > 0x7e) {
      out += '\\';
      out += octal[(c >> 6) & 7];
      out += octal[(c >> 3) & 7];
      out += octal[c & 7];
    } else
      out += (char)c;
  }
  return out + "\"";
}

void scan_options(mi_parse_record *parse)
{
  static const mi_option opts[] = {{"a", 0, 0}, {"b", 1, 1}, {"", 2, 0}, {nullptr, 0, 0}};
  try {
    int optind = 0;
    char *optarg;
    while (mi_getopt("-fuzz", parse->argc, parse->argv, opts, &optind, &optarg) >= 0)
      if (optind > parse->argc)
        abort();
  } catch (const kiv_exception &) {
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kiv_stdout = mem_fileopen();
  kiv_stderr = kiv_stdout;
  kiv_stdlog = kiv_stdout;
  kiv_stdtarg = kiv_stdout;
  raw_stdout = mem_fileopen();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string input(reinterpret_cast<const char *>(data), size);
  ui_file_rewind(raw_stdout);
  ui_file_rewind(kiv_stdout);

  std::string line = input.substr(0, input.find('\0'));
  mi_parse_record *parse = mi_parse(line.c_str());
  if (parse != nullptr) {
    if (parse->argv != nullptr)
      scan_options(parse);
    mi_parse_free(parse);
  }

  std::vector<std::string> words;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\0', start);
    if (end == std::string::npos)
      end = input.size();
    words.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  std::string encoded = "123-var-create";
  for (const std::string &w : words)
    encoded += " " + encode(w);
  parse = mi_parse(encoded.c_str());
  if (parse == nullptr || parse->argv == nullptr || parse->argc != (int)words.size())
    abort();
  for (size_t i = 0; i < words.size(); i++)
    if (parse->argv[i] != words[i])
      abort();
  if (std::string(parse->token) != "123")
    abort();
  mi_parse_free(parse);
  return 0;
}
