// Loads EFI images with arbitrary COFF symbol tables: an input replaces
// everything from the line numbers of the template image (efi_app.efi) to
// its end, which holds the line-number entries, the symbol table and the
// string table the file header points at.  The image is loaded as the
// symbol file and its functions, variables, types and lines listed; every
// input must end in symbols or a clean error, never a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/command/top.h"
#include "debugger/front/init.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/target.h"

namespace {

std::string prefix; // the template image up to its line numbers
std::string path;

void run(std::string line)
{
  try {
    execute_command(&line[0], 0);
  } catch (const kiv_exception &) {
  }
}

uint32_t u32(const std::string &s, size_t at)
{
  if (at + 4 > s.size())
    abort();
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
         static_cast<unsigned char>(s[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kiv_stdout = mem_fileopen();
  kiv_stderr = kiv_stdout;
  kiv_stdlog = kiv_stdout;
  kiv_stdtarg = kiv_stdout;
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
  set_language(language_c);
  const char *tmpl = getenv("COFF_FUZZ_TEMPLATE");
  if (tmpl == nullptr)
    abort();
  std::ifstream in(tmpl, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The ".text" section header's line-number pointer: where the
  // generator's tail starts.
  uint32_t pe = u32(image, 0x3c);
  uint32_t opthdr = image.size() > pe + 22 ? static_cast<unsigned char>(image[pe + 20]) |
                                                 static_cast<unsigned char>(image[pe + 21]) << 8
                                           : 0;
  uint32_t sections = pe + 24 + opthdr;
  uint32_t tail = u32(image, sections + 28);
  if (tail == 0 || tail > image.size())
    abort();
  prefix = image.substr(0, tail);
  path = "/tmp/kiv-coff-fuzz-" + std::to_string(getpid()) + ".efi";
  run("set confirm off");
  run("set width 0");
  run("set complaints 1000");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << prefix;
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  run("symbol-file " + path);
  run("info functions .");
  run("info variables .");
  run("info types .");
  run("info line add");
  run("ptype origin");
  run("symbol-file");
  free_all_values();
  ui_file_rewind(kiv_stdout);
  std::remove(path.c_str());
  return 0;
}
