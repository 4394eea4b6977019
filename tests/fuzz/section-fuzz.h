// The shared part of the fuzz targets that load a program whose debugging
// sections are replaced by the input: the template program (a
// little-endian ELF32 file named by an environment variable) is read once,
// its sections found by name, and each input is written over the sections'
// bytes (a section header is given its part's size when that is smaller).
// An input for one section is that section's bytes; for several, every
// section but the last is preceded by 4 bytes (little-endian) giving its
// size, and the last takes the rest.  The result is loaded as the symbol
// file, the target's commands run, and the symbols are dropped again;
// every input must end in symbols or a clean error, never a crash.
// Include it in exactly one file of a target.
#ifndef TESTS_FUZZ_SECTION_FUZZ_H
#define TESTS_FUZZ_SECTION_FUZZ_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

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

namespace section_fuzz {

struct section {
  size_t offset = 0, size = 0, header = 0;
};

struct state {
  std::string image;
  std::vector<section> sections;
  std::string path;
};

inline state &template_state()
{
  static state s;
  return s;
}

inline void run(std::string line)
{
  try {
    execute_command(&line[0], 0);
  } catch (const kiv_exception &) {
  }
}

inline uint32_t get(const std::string &s, size_t at, int n)
{
  if (at + n > s.size())
    abort();
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; i--)
    v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

inline void put32(std::string &s, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    s[at + i] = static_cast<char>(v >> (8 * i));
}

// Finds the section NAME of the template.
inline section locate(const char *name)
{
  state &t = template_state();
  const std::string &image = t.image;
  uint32_t shoff = get(image, 0x20, 4);
  uint32_t shentsize = get(image, 0x2e, 2), shnum = get(image, 0x30, 2);
  uint32_t shstrndx = get(image, 0x32, 2);
  uint32_t strtab = get(image, shoff + shstrndx * shentsize + 16, 4);
  for (uint32_t i = 0; i < shnum; i++) {
    size_t h = shoff + i * shentsize;
    if (std::strcmp(image.c_str() + strtab + get(image, h, 4), name) == 0) {
      section found;
      found.header = h;
      found.offset = get(image, h + 16, 4);
      found.size = get(image, h + 20, 4);
      if (found.offset + found.size > image.size())
        abort();
      return found;
    }
  }
  fprintf(stderr, "section-fuzz: the template has no %s section\n", name);
  abort();
}

// Starts the debugger quietly and reads the template named by the
// environment variable TEMPLATE_VARIABLE; SECTIONS are the sections inputs
// replace, TAG names the temporary files.
inline void initialize(const char *template_variable, std::initializer_list<const char *> sections,
                       const char *tag)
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
  const char *tmpl = getenv(template_variable);
  if (tmpl == nullptr) {
    fprintf(stderr, "section-fuzz: %s does not name the template program\n", template_variable);
    abort();
  }
  state &t = template_state();
  std::ifstream in(tmpl, std::ios::binary);
  t.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  for (const char *name : sections)
    t.sections.push_back(locate(name));
  t.path = std::string("/tmp/kiv-") + tag + "-fuzz-" + std::to_string(getpid());
  run("set confirm off");
  run("set width 0");
  run("set complaints 1000");
}

inline void initialize(const char *template_variable, const char *section, const char *tag)
{
  initialize(template_variable, {section}, tag);
}

// Loads the template with DATA as its sections and runs the listings and
// COMMANDS; LOAD_OPTIONS go before the file's name in the symbol-file
// command.
inline void load_and_list(const uint8_t *data, size_t size,
                          std::initializer_list<const char *> commands,
                          const char *load_options = "")
{
  state &t = template_state();
  std::string file = t.image;
  for (size_t i = 0; i < t.sections.size(); i++) {
    const section &s = t.sections[i];
    size_t part = size;
    if (i + 1 < t.sections.size()) {
      part = 0;
      if (size >= 4) {
        part = data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
        data += 4;
        size -= 4;
      }
      if (part > size)
        part = size;
    }
    size_t n = part < s.size ? part : s.size;
    std::memcpy(&file[s.offset], data, n);
    put32(file, s.header + 20, static_cast<uint32_t>(n));
    data += part;
    size -= part;
  }
  {
    std::ofstream out(t.path, std::ios::binary | std::ios::trunc);
    out << file;
  }
  run(std::string("symbol-file ") + load_options + t.path);
  run("info functions .");
  run("info variables .");
  run("info types .");
  for (const char *c : commands)
    run(c);
  run("symbol-file");
  free_all_values();
  ui_file_rewind(kiv_stdout);
  std::remove(t.path.c_str());
}

} // namespace section_fuzz

#endif
