// Fuzz target for the DWARF line programs, the expression machine, the
// macro-information reader and macro expansion.  The first byte picks the
// reader, the rest is its input.  Every reader must end in a result or a
// clean error (a C++ exception here) without reading out of bounds,
// looping or exhausting memory.
//
// The target is compiled from the readers' sources alone; the few services
// of the rest of the debugger they call are provided below, as small as
// the readers need them.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-macro.h"
#include "debugger/symbols/readers/dwarf2/dwarf2expr.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/macro/macroexp.h"
#include "debugger/symbols/macro/macrotab.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"

// ---- The debugger services the readers use.

namespace {
struct fuzz_error {
  std::string message;
};
} // namespace

void error(const char *fmt, ...)
{
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw fuzz_error{buf};
}

void internal_error(const char *, int, const char *fmt, ...)
{
  // An internal error marks a broken invariant: a finding.
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  abort();
}

// No interrupt ever comes: the expansion's checks for one find none.
int quit_flag;
void quit(void)
{
  abort();
}

complaints *symfile_complaints;
void complaint(complaints **, const char *fmt, ...)
{
  (void)fmt;
}

struct cleanup *make_cleanup(make_cleanup_ftype *, void *)
{
  return nullptr;
}

kivarch *current_kivarch;
int kivarch_addr_bit(kivarch *)
{
  return 32;
}
int kivarch_byte_order(kivarch *)
{
  return KIVARCH_LITTLE_ENDIAN;
}
type *builtin_type_int16, *builtin_type_uint16, *builtin_type_int32, *builtin_type_uint32,
    *builtin_type_int64, *builtin_type_uint64;

int parse_escape(const char **p)
{
  // The lexer only needs the escape consumed: one character, or none at
  // the end of the text.
  if (**p)
    return static_cast<unsigned char>(*(*p)++);
  return 0;
}

const void *bcache(const void *, int, byte_cache *)
{
  abort(); // the tables below live on the heap
}

// The symbol-table builder and the source positions: the line programs
// below record through their own callbacks and no default macro scope is
// asked for, so none of these is reached.
subfile *subfiles, *current_subfile;
void start_subfile(const char *, const char *)
{
  abort();
}
void record_line(subfile *, int, CORE_ADDR)
{
  abort();
}
symtab_and_line find_pc_line(CORE_ADDR, int)
{
  abort();
}
symtab_and_line get_current_source_symtab_and_line(void)
{
  abort();
}

// ---- The readers.

namespace {

CORE_ADDR fake_reg(void *, int regnum)
{
  return 0x1000u * (regnum + 1);
}

void fake_mem(void *, unsigned char *buf, CORE_ADDR addr, size_t len)
{
  for (size_t i = 0; i < len; i++)
    buf[i] = static_cast<unsigned char>(addr + i);
}

struct frame_base_data {
  const unsigned char *data;
  size_t size;
};

void fake_frame_base(void *baton, const unsigned char **start, size_t *len)
{
  auto *fb = static_cast<frame_base_data *>(baton);
  *start = fb->data;
  *len = fb->size;
}

CORE_ADDR fake_tls(void *, CORE_ADDR offset)
{
  return offset + 0x100;
}

// The expression, with its own first half as the frame base.
void fuzz_expression(const unsigned char *data, size_t size)
{
  std::vector<unsigned char> copy(data, data + size); // exact bounds for ASan
  frame_base_data fb{copy.data(), size / 2};
  dwarf_expr_context *ctx = new_dwarf_expr_context();
  ctx->baton = &fb;
  ctx->read_reg = fake_reg;
  ctx->read_mem = fake_mem;
  ctx->get_frame_base = fake_frame_base;
  ctx->get_tls_address = fake_tls;
  try {
    dwarf_expr_eval(ctx, copy.data(), copy.size());
    if (ctx->stack_len > 0)
      (void)dwarf_expr_fetch(ctx, 0);
  } catch (const fuzz_error &) {
  }
  free_dwarf_expr_context(ctx);
}

void sink_start(void *, const char *name, const char *dir)
{
  (void)strlen(name);
  if (dir)
    (void)strlen(dir);
}
void sink_line(void *, int, CORE_ADDR)
{
}
void sink_include(void *, const char *name)
{
  (void)strlen(name);
}

// Every unit of a .debug_line section, in both modes, then its header's
// file table as the macro reader's, with the same bytes as .debug_macinfo.
void fuzz_line_section(const unsigned char *data, size_t size)
{
  std::vector<unsigned char> section(data, data + size);
  dwarf2_line_function fns[2] = {{"f", 0, 0x40, 0}, {"g", 0x40, 0x80, 0}};
  dwarf2_line_unit cu{};
  cu.line_buffer = section.data();
  cu.line_size = section.size();
  cu.addr_size = 4;
  cu.objfile_name = "fuzz";
  cu.functions = fns;
  cu.num_functions = 2;
  cu.start_subfile = sink_start;
  cu.record_line = sink_line;
  cu.include_file = sink_include;
  try {
    dwarf2_line_header *lh = dwarf2_read_line_header(0, &cu);
    if (!lh)
      return;
    dwarf2_run_line_program(lh, "/comp", &cu, nullptr);
    dwarf2_run_line_program(lh, "/comp", &cu, "main.c");
    macro_table *table = nullptr;
    dwarf2_macro_unit mu{section.data(), section.size(), &table, nullptr};
    dwarf2_read_macros(lh, static_cast<unsigned>(size / 3), "/comp", &mu);
    if (table)
      free_macro_table(table);
    dwarf2_free_line_header(lh);
  } catch (const fuzz_error &) {
  }
}

// Definitions (lines up to the first empty one, as .debug_macinfo define
// strings) and then a text to expand.
void fuzz_expansion(const unsigned char *data, size_t size)
{
  std::string all(reinterpret_cast<const char *>(data), size);
  size_t split = all.find("\n\n");
  std::string defs = all.substr(0, split);
  std::string text = split == std::string::npos ? "" : all.substr(split + 2);
  macro_table *t = new_macro_table(nullptr, nullptr);
  macro_scope scope{macro_set_main(t, "f.c"), 1000};
  int line = 1;
  size_t pos = 0;
  while (pos < defs.size()) {
    size_t nl = defs.find('\n', pos);
    std::string def = defs.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    dwarf2_parse_macro_definition(scope.file, line++, def.c_str());
    if (nl == std::string::npos)
      break;
    pos = nl + 1;
  }
  try {
    free(macro_expand(text.c_str(), standard_macro_lookup, &scope));
    const char *p = text.c_str();
    free(macro_expand_next(&p, standard_macro_lookup, &scope));
  } catch (const fuzz_error &) {
  }
  free_macro_table(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  switch (data[0] % 3) {
  case 0: fuzz_expression(data + 1, size - 1); break;
  case 1: fuzz_line_section(data + 1, size - 1); break;
  default: fuzz_expansion(data + 1, size - 1); break;
  }
  return 0;
}
