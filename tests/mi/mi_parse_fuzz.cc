// The MI input parser, argument splitter and option scanner on arbitrary
// input.  Each input is used twice:
//  - as a line: mi_parse must give a record or an error record, never a
//    crash, and an MI record's words go through the option scanner; when
//    the record names one of the data or variable-object commands that
//    need no running program, the line is then carried out over a loaded
//    program (MI_PARSE_FUZZ_PROGRAM), whose file serves the memory, and
//    must end in an answer;
//  - as a list of words (separated by NUL bytes): the words are encoded
//    the way a front end quotes them and parsed back, which must give the
//    same words (encode/decode round trip).

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/command/top.h"
#include "debugger/front/init.h"
#include "debugger/front/mi/mi-out.h"
#include "debugger/front/varobj/varobj.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/target.h"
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

// The commands carried out: none resumes or needs a live program.
const char *const executed[] = {
    "data-read-memory",    "data-evaluate-expression", "data-list-register-names",
    "var-create",          "var-list-children",        "var-evaluate-expression",
    "var-info-type",       "var-set-format",           "var-delete",
    "var-show-attributes", "var-info-num-children",
};

bool program_loaded;

bool executed_p(const char *name)
{
  for (const char *e : executed)
    if (strcmp(name, e) == 0)
      return true;
  return false;
}

// Whether a -data-read-memory line asks for a read the command takes but
// that is too long to print in one run (more than 64 KiB): such a read is
// a matter of time, not of the words.  A total that overflows, or that
// the command refuses, still goes through.
bool long_read_p(mi_parse_record *parse)
{
  int first = 0;
  while (first < parse->argc && strcmp(parse->argv[first], "-o") == 0)
    first += 2;
  if (parse->argc - first < 5)
    return false;
  long long total = 1;
  for (int i = first + 2; i < first + 5; i++) {
    errno = 0;
    long long n = strtoll(parse->argv[i], nullptr, 10);
    if (errno != 0 || n <= 0 || __builtin_mul_overflow(total, n, &total))
      return false;
  }
  return total > 65536 && total <= (64LL << 20);
}

void run_cli(const char *line)
{
  std::string text = line;
  try {
    execute_command(&text[0], 0);
  } catch (const kiv_exception &) {
  }
}

// Carries out the line when it is one of the commands above, then drops
// every variable object it made.
void execute_mi(const std::string &line, mi_parse_record *parse)
{
  if (!program_loaded || parse->op != MI_COMMAND || parse->argv == nullptr ||
      !executed_p(parse->command))
    return;
  if (strcmp(parse->command, "data-read-memory") == 0 && long_read_p(parse))
    return;
  mi_execute_command(line.c_str(), 0);
  varobj **roots;
  varobj_list(&roots);
  for (varobj **v = roots; *v != nullptr; v++)
    varobj_delete(*v, nullptr, 0);
  xfree(roots);
  free_all_values();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kiv_stdout = mem_fileopen();
  kiv_stderr = kiv_stdout;
  kiv_stdlog = kiv_stdout;
  kiv_stdtarg = kiv_stdout;
  raw_stdout = mem_fileopen();
  const char *prog = getenv("MI_PARSE_FUZZ_PROGRAM");
  if (prog == nullptr)
    return 0;
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
  set_language(language_c);
  run_cli((std::string("file ") + prog).c_str());
  run_cli("set width 0");
  uiout = mi_out_new(2);
  program_loaded = true;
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
    execute_mi(line, parse);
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
