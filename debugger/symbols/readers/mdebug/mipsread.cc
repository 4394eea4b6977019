// The ECOFF object-file reader: the file's symbolic tables are read by
// the object-file library's ECOFF back end and handed to the mdebug
// reader; a MIPS file then gets minimal symbols from its dynamic symbol
// table.  The object-file library opens no ECOFF files, so this reader is
// registered for when one does; its dynamic-symbol pass is reached only
// for MIPS files.

#include "debugger/symbols/readers/mdebug/mipsread.h"

#include <cstring>
#include <vector>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/mdebug/mdebugread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "kox/kox.h"
#include "utility/byte-reader.h"

namespace {

// Reads an ECOFF file's symbols in a fixed order: open a minimal-symbol collection, let the swap
// table's read_debug_info fill a record on the objfile's obstack, hand that record to the mdebug
// reader, add symbols from the dynamic sections, then install the collection. The dynamic pass has
// two halves. One checks the architecture and loads four sections into local buffers; the other
// interprets those bytes without touching the file. Both the mdebug reader and the dynamic pass
// record into the collection that the read step opened, so they have to run between its opening
// and its installation.
constexpr unsigned DYN_ENTRY_SIZE = 16, DYN_SYM_SIZE = 24, GOT_ENTRY_SIZE = 8;
constexpr uint64_t DT_NULL = 0, DT_MIPS_LOCAL_GOTNO = 0x7000000a, DT_MIPS_GOTSYM = 0x70000013;

// The swap table of an ECOFF file: an ECOFF vector's back-end data is its
// debug swap table.
const ecoff_debug_swap *ecoff_backend_swap(const kox *abfd)
{
  const void *data = abfd->target_vector->backend_data;
  if (data == nullptr)
    error("Error reading symbol table: %s has no ECOFF back end", abfd->filename);
  return static_cast<const ecoff_debug_swap *>(data);
}

// Adapts the allocation hook of ecoff_debug_info to the obstack. The cookie must be the objfile
// itself, and memory handed out here is not freed piece by piece but lives as long as that
// obstack.
void *pool_alloc(void *cookie, uint64_t size)
{
  return objfile_obstack_alloc(static_cast<objfile *>(cookie), static_cast<size_t>(size));
}

// Checks INDEX before it is used as a subscript: a section index that was not set (-1) or lies
// past num_sections becomes an error carrying WHAT, not a read outside OFFSETS.
CORE_ADDR section_offset(const CORE_ADDR *offsets, objfile *objf, int index, const char *what)
{
  if (index < 0 || index >= objf->num_sections)
    error("%s [in module %s]", what, objf->name);
  return offsets[index];
}

} // namespace

void ecoff_reader_new_init(objfile *)
{
  stabsread_new_init();
  buildsym_new_init();
}

void ecoff_reader_init(objfile *)
{
}

void ecoff_reader_finish(objfile *)
{
}

void ecoff_reader_read(objfile *objf, int mainline)
{
  (void)mainline;
  init_minimal_symbol_collection();
  cleanup *back_to = make_cleanup_discard_minimal_symbols();
  const ecoff_debug_swap *swap = ecoff_backend_swap(objf->obfd);
  auto *info =
      static_cast<ecoff_debug_info *>(objfile_obstack_alloc(objf, sizeof(ecoff_debug_info)));
  // Cleared before the allocator fields are set, so that read_debug_info starts from null pointers
  // and zero counts.
  std::memset(info, 0, sizeof *info);
  info->alloc = pool_alloc;
  info->alloc_cookie = objf;
  if (!swap->read_debug_info(objf->obfd, nullptr, info))
    error("Error reading symbol table: %s", kox_errmsg(kox_get_error()));
  mdebug_build_psymtabs(objf, swap, info);
  ecoff_read_dynamic_symbols(objf->section_offsets, objf);
  install_minimal_symbols(objf);
  do_cleanups(back_to);
}

void ecoff_dynamic_symbols_from(objfile *objf, const ecoff_dynamic_sections &secs, bool stripped)
{
  byte_order order = secs.big_endian ? byte_order::big : byte_order::little;
  byte_reader dyn(secs.dynamic, secs.dynamic_size, order);
  // The first entry of each tag wins, and later duplicates are ignored. Both values are needed to
  // find a symbol's GOT slot, so the pass gives up when either is absent.
  bool have_local_gotno = false, have_gotsym = false;
  int64_t local_gotno = 0, gotsym = 0;
  while (dyn.remaining() >= DYN_ENTRY_SIZE) {
    uint64_t tag = dyn.u64();
    uint64_t val = dyn.u64();
    if (tag == DT_NULL)
      break;
    if (tag == DT_MIPS_LOCAL_GOTNO && !have_local_gotno) {
      have_local_gotno = true;
      local_gotno = static_cast<int64_t>(val);
    } else if (tag == DT_MIPS_GOTSYM && !have_gotsym) {
      have_gotsym = true;
      gotsym = static_cast<int64_t>(val);
    }
  }
  if (!have_local_gotno || !have_gotsym)
    return;

  byte_reader got(secs.got, secs.got_size, order);
  byte_reader strs(secs.dynstr, secs.dynstr_size, order);
  uint64_t nsyms = secs.dynsym_size / DYN_SYM_SIZE;
  // Entry 0 of an ELF symbol table is the reserved null symbol, so the scan starts at 1.
  for (uint64_t i = 1; i < nsyms; i++) {
    // The reads and skips below add up to one 24-byte record: 4 name, 4 skipped, 8 value, 4 size,
    // 1 info, 1 other, 2 section index.
    byte_reader s(secs.dynsym + i * DYN_SYM_SIZE, DYN_SYM_SIZE, order);
    uint32_t name_off = s.u32();
    s.skip(4);
    CORE_ADDR value = static_cast<CORE_ADDR>(s.u64());
    s.skip(4); // size
    unsigned info = s.u8();
    s.skip(1); // other
    unsigned shndx = s.u16();
    if (name_off >= secs.dynstr_size)
      continue;
    const char *name = strs.cstr_at(name_off);
    if (name == nullptr || name[0] == '\0' || name[0] == '.')
      continue;
    bool global = (info >> 4) == 1;
    unsigned type = info & 0xf;
    minimal_symbol_kind kind;
    // An undefined symbol counts when it is a global function; its own value is used if it has
    // one, otherwise the address in its GOT slot.
    if (shndx == 0) {
      if (!global || type != 2)
        continue;
      if (value == 0) {
        // Global GOT slots follow the local ones in symbol order. With gotsym 10 and local_gotno
        // 4, symbol 12 has slot 6 at byte 48, which needs a GOT of at least 56 bytes; symbol 3
        // would give slot -3 and is skipped.
        int64_t slot = static_cast<int64_t>(i) - gotsym + local_gotno;
        int64_t off = slot * GOT_ENTRY_SIZE;
        if (slot < 0 || off < 0 || static_cast<uint64_t>(off) + GOT_ENTRY_SIZE > secs.got_size)
          continue;
        value = static_cast<CORE_ADDR>(got.u64_at(static_cast<uint64_t>(off)));
        if (value == 0)
          continue;
      }
      kind = MSYM_SOLIB_TRAMPOLINE;
    } else {
      // Defined symbols are taken from here just for a stripped file; undefined ones are taken
      // either way.
      if (!stripped)
        continue;
      const CORE_ADDR *offs = objf->section_offsets;
      if (shndx == 0xff01) {
        kind = global ? MSYM_TEXT : MSYM_FILE_TEXT;
        value +=
            section_offset(offs, objf, objf->sect_index_text, "sect_index_text not initialized");
      } else if (shndx == 0xff02) {
        kind = global ? MSYM_DATA : MSYM_FILE_DATA;
        value +=
            section_offset(offs, objf, objf->sect_index_data, "sect_index_data not initialized");
      } else if (shndx == 0xff00) {
        kind = global ? MSYM_BSS : MSYM_FILE_BSS;
        value += section_offset(offs, objf, objf->sect_index_bss, "Section index is uninitialized");
      } else if (shndx == 0xfff1) {
        kind = MSYM_ABS;
      } else {
        continue;
      }
    }
    prim_record_minimal_symbol(name, value, kind, objf);
  }
}

// Loads the sections in the order that the initializer of secs expects, so names and bufs must
// keep matching positions. A missing or unreadable section ends the pass quietly, without an
// error.
void ecoff_read_dynamic_symbols(const CORE_ADDR *section_offsets, objfile *objf)
{
  (void)section_offsets;
  kox *abfd = objf->obfd;
  if (static_cast<int>(kox_get_arch(abfd)) != kox_arch_mips_number)
    return;
  const char *names[] = {".dynsym", ".dynstr", ".dynamic", ".got"};
  std::vector<unsigned char> bufs[4];
  for (int i = 0; i < 4; i++) {
    kox_section *s = kox_get_section_by_name(abfd, names[i]);
    if (s == nullptr)
      return;
    bufs[i].resize(s->size);
    if (s->size != 0 && !kox_get_section_contents(abfd, s, bufs[i].data(), 0, s->size))
      return;
  }
  // The pointers refer to the local buffers and hold just for the call below.
  ecoff_dynamic_sections secs{
      bufs[0].data(), bufs[1].data(), bufs[2].data(),
      bufs[3].data(), bufs[0].size(), bufs[1].size(),
      bufs[2].size(), bufs[3].size(), abfd->target_vector->header_byteorder == KOX_ENDIAN_BIG};
  ecoff_dynamic_symbols_from(objf, secs, abfd->symbol_count == 0);
}

static symtab_fns ecoff_reader_fns = {
    kox_flavour_ecoff_number, ecoff_reader_new_init,   ecoff_reader_init, ecoff_reader_read,
    ecoff_reader_finish,      default_symfile_offsets, nullptr,
};

void _initialize_mipsread(void)
{
  add_symtab_fns(&ecoff_reader_fns);
}
