// Loads a program with arbitrary mdebug tables: an input replaces the
// ".mdebug" section of the template program (mdebug_prog-good), whose
// section header is given the input's size when that is smaller.  The
// program is loaded as the symbol file and its functions, variables, types
// and lines listed, which expands every unit; every input must end in
// symbols or a clean error, never a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::string image;
size_t debug_offset, debug_size, debug_header;
std::string path;

void run(std::string line)
{
  try {
    execute_command(&line[0], 0);
  } catch (const kiv_exception &) {
  }
}

uint32_t get(const std::string &s, size_t at, int n)
{
  if (at + n > s.size())
    abort();
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--)
    v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

void put32(std::string &s, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    s[at + i] = static_cast<char>(v >> (8 * i));
}

// Finds the ".mdebug" section of the little-endian ELF32 template.
void locate_debug()
{
  uint32_t shoff = get(image, 0x20, 4);
  uint32_t shentsize = get(image, 0x2e, 2), shnum = get(image, 0x30, 2);
  uint32_t shstrndx = get(image, 0x32, 2);
  uint32_t strtab = get(image, shoff + shstrndx * shentsize + 16, 4);
  for (uint32_t i = 0; i < shnum; i++) {
    size_t h = shoff + i * shentsize;
    const char *name = image.c_str() + strtab + get(image, h, 4);
    if (std::strcmp(name, ".mdebug") == 0) {
      debug_header = h;
      debug_offset = get(image, h + 16, 4);
      debug_size = get(image, h + 20, 4);
      return;
    }
  }
  abort();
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
  const char *tmpl = getenv("MDEBUG_FUZZ_TEMPLATE");
  if (tmpl == nullptr)
    abort();
  std::ifstream in(tmpl, std::ios::binary);
  image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  locate_debug();
  path = "/tmp/kiv-mdebug-fuzz-" + std::to_string(getpid());
  run("set confirm off");
  run("set width 0");
  run("set complaints 1000");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string file = image;
  size_t n = size < debug_size ? size : debug_size;
  std::memcpy(&file[debug_offset], data, n);
  put32(file, debug_header + 20, static_cast<uint32_t>(n));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file;
  }
  run("symbol-file " + path);
  run("info functions .");
  run("info variables .");
  run("info types .");
  run("info line add");
  run("info scope add");
  run("ptype where");
  run("print origin");
  run("symbol-file");
  free_all_values();
  ui_file_rewind(kiv_stdout);
  std::remove(path.c_str());
  return 0;
}
