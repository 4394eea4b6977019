// The COFF reader's view of the file: the symbol table, the string table
// and the line-number entries are each read with one seek and one read,
// and every entry, name and line-number pointer taken from them is checked
// against what was read.

#include <cstdio>
#include <cstring>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/coff/coff-internal.h"
#include "kox/kox.h"
#include "utility/byte-reader.h"

coff_read_state &coff_state()
{
  static coff_read_state state;
  return state;
}

// Whether the file holds SIZE bytes at OFFSET: checked before anything of
// a size taken from the file is allocated.
static bool file_holds(kox *abfd, int64_t offset, uint64_t size)
{
  uint64_t file_size = kox_get_size(abfd);
  return offset >= 0 && static_cast<uint64_t>(offset) <= file_size &&
         size <= file_size - static_cast<uint64_t>(offset);
}

// Reads SIZE bytes at OFFSET of the file into BUF; false when the file
// does not hold them.
static bool read_file_range(kox *abfd, int64_t offset, uint64_t size, void *buf)
{
  if (!file_holds(abfd, offset, size))
    return false;
  if (kox_seek(abfd, offset, SEEK_SET) != 0)
    return false;
  return kox_bread(buf, size, abfd) == size;
}

void coff_load_symbol_table(coff_read_state &st, int64_t offset)
{
  uint64_t size = static_cast<uint64_t>(st.symbol_count) * st.symesz;
  st.symbols.clear();
  if (size != 0 && file_holds(st.abfd, offset, size))
    st.symbols.assign(size, 0);
  if (size != 0 &&
      (st.symbols.empty() || !read_file_range(st.abfd, offset, size, st.symbols.data())))
    error("\"%s\": can't read the symbol table (%u entries at offset %lld)", st.file_name,
          st.symbol_count, static_cast<long long>(offset));
}

void coff_load_string_table(coff_read_state &st, int64_t offset)
{
  st.strings.clear();
  if (offset == 0)
    return;
  unsigned char lenbuf[4];
  uint64_t file_size = kox_get_size(st.abfd);
  // Fewer than 4 bytes after the symbol table: the file has no strings.
  if (offset < 0 || static_cast<uint64_t>(offset) + 4 > file_size)
    return;
  if (!read_file_range(st.abfd, offset, 4, lenbuf))
    error("\"%s\": can't get string table", st.file_name);
  byte_reader r(lenbuf, 4, byte_order::little);
  uint32_t length = r.u32();
  if (length < 4)
    return;
  if (!file_holds(st.abfd, offset, length))
    error("\"%s\": can't get string table", st.file_name);
  st.strings.assign(length, 0);
  std::memcpy(st.strings.data(), lenbuf, 4);
  if (!read_file_range(st.abfd, offset + 4, length - 4, st.strings.data() + 4) ||
      (length > 4 && st.strings[length - 1] != '\0'))
    error("\"%s\": can't get string table", st.file_name);
}

// The name at OFFSET of the string table; an offset outside the table
// gives the empty name with a complaint.
static std::string string_at(coff_read_state &st, uint32_t offset)
{
  byte_reader r(st.strings.data(), st.strings.size());
  const char *s = offset >= 4 ? r.cstr_at(offset) : nullptr;
  if (s == nullptr) {
    complaint(&symfile_complaints, "string table offset %u out of range in \"%s\"", offset,
              st.file_name);
    return std::string();
  }
  return s;
}

void coff_scan_line_range(coff_read_state &st, int64_t &start, int64_t &end)
{
  for (kox_section *s = st.abfd->sections; s != nullptr; s = s->next) {
    if (s->line_count == 0)
      continue;
    int64_t off = s->line_file_offset;
    if (start == 0 || off < start)
      start = off;
    int64_t e = off + static_cast<int64_t>(s->line_count) * st.linesz;
    if (e > end)
      end = e;
  }
}

void coff_load_line_table(coff_read_state &st, int64_t start, uint64_t size)
{
  st.lines.clear();
  st.line_start = start;
  st.line_size = size;
  if (size == 0)
    return;
  if (!file_holds(st.abfd, start, size))
    error("\"%s\": error reading line numbers\n", st.file_name);
  st.lines.assign(size + st.linesz, 0);
  if (!read_file_range(st.abfd, start, size, st.lines.data()))
    error("\"%s\": error reading line numbers\n", st.file_name);
}

bool coff_is_function(const coff_read_state &st, unsigned word)
{
  return (word & st.derived_mask) == (unsigned{DT_FCN} << st.base_shift);
}
bool coff_is_pointer(const coff_read_state &st, unsigned word)
{
  return (word & st.derived_mask) == (unsigned{DT_PTR} << st.base_shift);
}
bool coff_is_array(const coff_read_state &st, unsigned word)
{
  return (word & st.derived_mask) == (unsigned{DT_ARY} << st.base_shift);
}
unsigned coff_decref(const coff_read_state &st, unsigned word)
{
  return (word & st.base_mask) | ((word >> st.derived_shift) & ~st.base_mask);
}

static kox_section *section_of_number(kox *abfd, int secnum)
{
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (s->target_index == secnum)
      return s;
  return nullptr;
}

// Classes whose values a PE image gives relative to their section.
static bool pe_section_relative_class(int sclass)
{
  switch (sclass) {
  case C_EXT:
  case C_STAT:
  case C_LABEL:
  case C_BLOCK:
  case C_FCN:
  case C_LINE:
  case C_ALIAS:
  case C_THUMBEXT:
  case C_THUMBSTAT:
  case C_THUMBLABEL:
  case C_THUMBEXTFUNC:
  case C_THUMBSTATFUNC:
  case C_EFCN: return true;
  default: return false;
  }
}

void coff_next_entry(coff_read_state &st, coff_entry &cs, coff_decoded_aux &aux)
{
  const kox_coff_backend *be = coff_backend(st.abfd);
  const unsigned char *raw = st.symbols.data() + static_cast<size_t>(st.symnum) * st.symesz;
  coff_decoded_symbol sym{};
  be->decode_symbol(st.abfd, raw, &sym);

  cs.symnum = st.symnum;
  cs.numaux = sym.aux_count;
  cs.value = sym.value;
  cs.sclass = sym.storage_class;
  cs.secnum = sym.section_number;
  cs.type = sym.type;
  if ((cs.type & (st.base_mask | st.derived_mask)) == 0)
    cs.type = 0;

  aux = coff_decoded_aux{};
  // Auxiliary entries past the end of the table are not read: the entry
  // keeps only those the table holds.
  uint32_t left = st.symbol_count - static_cast<uint32_t>(st.symnum) - 1;
  if (static_cast<uint32_t>(cs.numaux) > left) {
    complaint(&symfile_complaints, "symbol %d in \"%s\" claims %d auxiliary entries, %u remain",
              st.symnum, st.file_name, cs.numaux, left);
    cs.numaux = static_cast<int>(left);
  }
  if (cs.numaux > 0)
    be->decode_aux(st.abfd, raw + st.symesz, sym.type, sym.storage_class, 0, cs.numaux, &aux);
  st.symnum += 1 + cs.numaux;

  if (sym.n.l.zeroes == 0) {
    cs.name = string_at(st, sym.n.l.offset);
  } else {
    size_t n = 0;
    while (n < 8 && sym.n.short_name[n] != '\0')
      n++;
    cs.name.assign(sym.n.short_name, n);
  }

  if (st.pe && cs.secnum > 0 && pe_section_relative_class(cs.sclass)) {
    kox_section *s = section_of_number(st.abfd, cs.secnum);
    if (s != nullptr)
      cs.value += s->vma;
  } else if (!st.pe && cs.secnum > 0) {
    // An object's values are addresses in the section as the file placed
    // it; the debugger may have laid the sections out elsewhere since.
    kox_section *s = section_of_number(st.abfd, cs.secnum);
    const coff_section_record *rec = s != nullptr ? coff_section_data(s) : nullptr;
    if (rec != nullptr && rec->has_file_vma)
      cs.value += s->vma - rec->file_vma;
  }
}

std::string coff_aux_file_name(coff_read_state &st, const coff_decoded_aux &aux)
{
  std::string name;
  if (aux.file_name_in_table) {
    name = string_at(st, aux.file_name_offset);
  } else {
    size_t n = 0;
    while (n < 14 && aux.file_name[n] != '\0')
      n++;
    name.assign(aux.file_name, n);
  }
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

CORE_ADDR coff_section_offset(coff_read_state &st, int index)
{
  if (index < 0 || index >= st.objf->num_sections)
    return 0;
  return st.objf->section_offsets[index];
}

CORE_ADDR coff_text_offset(coff_read_state &st)
{
  if (st.objf->sect_index_text == -1)
    internal_error(__FILE__, __LINE__, "sect_index_text not initialized");
  return coff_section_offset(st, st.objf->sect_index_text);
}

void coff_record_function_lines(coff_read_state &st, uint32_t file_ptr_, int first_line,
                                int last_line)
{
  if (st.lines.empty())
    return;
  int64_t ptr = file_ptr_;
  if (ptr < st.line_start) {
    complaint(&symfile_complaints, "Line number pointer %ld lower than start of line numbers",
              static_cast<long>(ptr));
    if (static_cast<uint64_t>(ptr) > st.line_size)
      return;
    ptr += st.line_start;
  }
  uint64_t pos = static_cast<uint64_t>(ptr - st.line_start);
  const kox_coff_backend *be = coff_backend(st.abfd);
  CORE_ADDR text_offset = coff_text_offset(st);
  // The first entry names the function.
  pos += st.linesz;
  // The sentinel entry after the range ends every function.
  while (pos + st.linesz <= st.lines.size()) {
    uint32_t addr;
    uint16_t line;
    be->decode_line(st.abfd, st.lines.data() + pos, &addr, &line);
    if (line == 0 || line > last_line)
      break;
    record_line(current_subfile, first_line - 1 + line, addr + text_offset);
    pos += st.linesz;
  }
}

int coff_symbol_section_index(coff_read_state &st, const coff_entry &cs)
{
  objfile *objf = st.objf;
  if (objf->sect_index_text == -1)
    internal_error(__FILE__, __LINE__, "sect_index_text not initialized");
  kox_section *s = cs.secnum > 0 ? section_of_number(st.abfd, cs.secnum) : nullptr;
  if (s == nullptr || (s->flags & KOX_SEC_CODE))
    return objf->sect_index_text;
  if (s->flags & KOX_SEC_LOADED) {
    if (objf->sect_index_data == -1)
      internal_error(__FILE__, __LINE__, "sect_index_data not initialized");
    return objf->sect_index_data;
  }
  return s->index;
}
