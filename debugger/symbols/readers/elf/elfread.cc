// The ELF symbol reader.  Minimal symbols come from the ordinary symbol
// table, then from the dynamic one (all of it for a stripped file, else
// only the references to shared-library functions), then from the
// synthetic "@plt" symbols the object-file library makes for the entries
// of the procedure linkage table.

#include "debugger/symbols/readers/elf/elfread.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/dwarf1/dwarfread.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/mdebug/mdebugread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/elf-kox.h"
#include "utility/xmalloc.h"

// Which table a symbol comes from.
enum elf_symbol_table { ST_REGULAR, ST_DYNAMIC, ST_SYNTHETIC };

// The ELF section indexes of the MIPS special sections, which the library
// presents as absolute.
constexpr uint32_t SHN_MIPS_ACOMMON = 0xff00;
constexpr uint32_t SHN_MIPS_TEXT = 0xff01;
constexpr uint32_t SHN_MIPS_DATA = 0xff02;
// The ELF symbol type of an indirect function.
constexpr unsigned STT_GNU_IFUNC = 10;

static elf_debug_sections last_debug_sections;

const elf_debug_sections &elf_last_debug_sections(void)
{
  return last_debug_sections;
}

// The ELF record behind SYM, when it is one (symbols of an ELF file's
// tables are; the synthetic ones are plain library symbols).
static const elf_symbol_record *elf_record_of(kox *abfd, const kox_symbol *sym,
                                              elf_symbol_table table)
{
  if (table == ST_SYNTHETIC || abfd->target_vector->flavour != kox_flavour_elf)
    return nullptr;
  return reinterpret_cast<const elf_symbol_record *>(sym);
}

static stabs_objfile_info *stab_info(objfile *objf)
{
  return static_cast<stabs_objfile_info *>(objf->deprecated_sym_stab_info);
}

// The state of one pass over a symbol table.
struct elf_symtab_reader {
  objfile *objf;
  elf_symbol_table table;
  bool stripped;
  const char *filesymname; // the current file name, in the objfile's pool
  const kox_symbol *filesym;
  stab_file_sections *sectinfo; // the open stabs section record
};

// Chains the open stabs section record onto the objfile's list.
static void close_stab_record(elf_symtab_reader &r)
{
  if (r.sectinfo == nullptr)
    return;
  stabs_objfile_info *info = stab_info(r.objf);
  r.sectinfo->next = info->stab_section_info;
  info->stab_section_info = r.sectinfo;
  r.sectinfo = nullptr;
}

static int checked_index(int index, const char *which)
{
  if (index == -1)
    internal_error(__FILE__, __LINE__, "%s not initialized", which);
  return index;
}

// Records the address of a stabs-in-ELF section symbol ("Bbss.bss",
// "Ddata.data", "Drodata.rodata") for the current source file.
static void record_stab_section(elf_symtab_reader &r, const kox_symbol *sym, int special_index,
                                CORE_ADDR addr)
{
  objfile *objf = r.objf;
  if (r.sectinfo == nullptr) {
    int max_index = checked_index(objf->sect_index_data, "sect_index_data");
    if (objf->sect_index_bss > max_index)
      max_index = objf->sect_index_bss;
    int rodata = checked_index(objf->sect_index_rodata, "sect_index_rodata");
    if (rodata > max_index)
      max_index = rodata;
    size_t size = sizeof(stab_file_sections) + max_index * sizeof(CORE_ADDR);
    r.sectinfo = static_cast<stab_file_sections *>(xcalloc(1, size));
    r.sectinfo->num_sections = max_index + 1;
    if (r.filesym == nullptr) {
      complaint(&symfile_complaints,
                "elf/stab section information %s without a preceding file symbol", sym->name);
      r.sectinfo->filename = "";
    } else {
      r.sectinfo->filename = r.filesym->name;
    }
  }
  if (r.sectinfo->sections[special_index] != 0)
    complaint(&symfile_complaints, "duplicated elf/stab section information for %s",
              r.sectinfo->filename);
  r.sectinfo->sections[special_index] = addr;
}

// The kind of a symbol in an allocated section, or -1 when it makes no
// minimal symbol.
static int classify_elf_symbol(elf_symtab_reader &r, const kox_symbol *sym,
                               const elf_symbol_record *elf_sym, CORE_ADDR &symaddr,
                               CORE_ADDR offset, int &special_index)
{
  const kox_section *sect = sym->section;
  const char *name = sym->name;
  special_index = -1;

  if (kox_is_abs_section(sect)) {
    uint32_t shndx = elf_sym != nullptr ? elf_sym->internal_elf_sym.st_shndx : 0;
    if (shndx == SHN_MIPS_TEXT || shndx == SHN_MIPS_DATA || shndx == SHN_MIPS_ACOMMON) {
      if (name[0] == '.')
        return -1;
      symaddr += offset;
      return shndx == SHN_MIPS_TEXT ? MSYM_TEXT : shndx == SHN_MIPS_DATA ? MSYM_DATA : MSYM_BSS;
    }
    return MSYM_ABS;
  }

  if (sect->flags & KOX_SEC_CODE) {
    if (sym->flags & KOX_SYM_GLOBAL)
      return MSYM_TEXT;
    // Compiler-generated labels.
    if ((name[0] == '.' && name[1] == 'L') ||
        ((sym->flags & KOX_SYM_LOCAL) && name[0] == '$' && name[1] == 'L'))
      return -1;
    return MSYM_FILE_TEXT;
  }

  if (sect->flags & KOX_SEC_ALLOCATED) {
    bool loaded = (sect->flags & KOX_SEC_LOADED) != 0;
    if (sym->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK))
      return loaded ? MSYM_DATA : MSYM_BSS;
    if (std::strcmp(name, "Bbss.bss") == 0 && r.objf->sect_index_bss != -1)
      special_index = r.objf->sect_index_bss;
    else if (std::strcmp(name, "Ddata.data") == 0)
      special_index = checked_index(r.objf->sect_index_data, "sect_index_data");
    else if (std::strcmp(name, "Drodata.rodata") == 0)
      special_index = checked_index(r.objf->sect_index_rodata, "sect_index_rodata");
    if (special_index != -1)
      return -1;
    return loaded ? MSYM_FILE_DATA : MSYM_FILE_BSS;
  }
  return -1;
}

// The load offset of section index INDEX.
static CORE_ADDR section_offset(objfile *objf, int index)
{
  if (index == -1)
    internal_error(__FILE__, __LINE__, "Section index is uninitialized");
  if (objf->section_offsets == nullptr || index >= objf->num_sections)
    return 0;
  return objf->section_offsets[index];
}

// A shared library may define a name in several versions: the default
// one (NAME@@VERSION), which links and the dynamic linker bind to, and old
// ones kept for programs linked against them, whose version entries are
// marked hidden.  A hidden one is named NAME@VERSION, so that NAME means
// the default while addresses in the old code are still named.  True, with
// the name in *OUT, for a defined dynamic symbol of a hidden version.
static bool hidden_version_name(kox *abfd, elf_symbol_table table, const elf_symbol_record *elf_sym,
                                std::string *out)
{
  constexpr unsigned VERSYM_HIDDEN = 0x8000, VERSYM_INDEX = 0x7fff;
  if (table != ST_DYNAMIC || elf_sym == nullptr || (elf_sym->version & VERSYM_HIDDEN) == 0)
    return false;
  const kox_symbol *sym = &elf_sym->symbol;
  if (kox_is_und_section(sym->section) || kox_is_abs_section(sym->section))
    return false;
  unsigned index = elf_sym->version & VERSYM_INDEX;
  const elf_file_record *t = elf_tdata(abfd);
  // Indexes 0 and 1 are the local and global versions, no definitions.
  if (index <= 1 || t->verdef == nullptr || index > t->cverdefs)
    return false;
  const char *version = t->verdef[index - 1].vd_nodename;
  if (version == nullptr || version[0] == '\0')
    return false;
  *out = std::string(sym->name) + "@" + version;
  return true;
}

// A symbol's name as measured before it is recorded: its length and its
// key in the table of names.
struct measured_name {
  int len;
  symbol_name_key key;
};

// Records a symbol that the dynamic table defines, named NAME@VERSION
// when its version is a hidden one.
static minimal_symbol *record_dynamic_definition(kox *abfd, const kox_symbol *sym,
                                                 const elf_symbol_record *elf_sym,
                                                 const measured_name &measured, CORE_ADDR symaddr,
                                                 minimal_symbol_kind kind, int section_index,
                                                 objfile *objf)
{
  std::string versioned;
  if (hidden_version_name(abfd, ST_DYNAMIC, elf_sym, &versioned))
    return prim_record_minimal_symbol_and_info(versioned.c_str(), symaddr, kind, nullptr,
                                               section_index, sym->section, objf);
  return prim_record_minimal_symbol_measured(sym->name, measured.len, &measured.key, symaddr, kind,
                                             nullptr, section_index, sym->section, objf);
}

static void record_elf_symbol(elf_symtab_reader &r, const kox_symbol *sym,
                              const measured_name &measured)
{
  objfile *objf = r.objf;
  kox *abfd = objf->obfd;
  if (sym->name == nullptr || sym->name[0] == '\0')
    return;
  CORE_ADDR offset = section_offset(objf, sym->section->index);

  if (r.table == ST_DYNAMIC && kox_is_und_section(sym->section) &&
      (sym->flags & KOX_SYM_FUNCTION)) {
    // A reference to a shared-library function: where its value is set,
    // it is the address of its procedure-linkage-table entry.
    if (sym->value == 0)
      return;
    minimal_symbol *m = prim_record_minimal_symbol_measured(
        sym->name, measured.len, &measured.key, static_cast<CORE_ADDR>(sym->value + offset),
        MSYM_SOLIB_TRAMPOLINE, nullptr, sym->section->index, sym->section, objf);
    if (m != nullptr)
      m->filename = const_cast<char *>(r.filesymname);
    return;
  }
  if (r.table == ST_DYNAMIC && !r.stripped)
    return;

  if (sym->flags & KOX_SYM_FILE) {
    close_stab_record(r);
    r.filesym = sym;
    r.filesymname = objfile_obstack_savestring(objf, sym->name, std::strlen(sym->name));
    return;
  }
  // Section symbols name their section, not a place in the program.
  if (sym->flags & KOX_SYM_SECTION)
    return;
  if ((sym->flags & (KOX_SYM_LOCAL | KOX_SYM_GLOBAL | KOX_SYM_WEAK)) == 0 &&
      r.table != ST_SYNTHETIC)
    return;

  const elf_symbol_record *elf_sym = elf_record_of(abfd, sym, r.table);
  CORE_ADDR symaddr = static_cast<CORE_ADDR>(sym->value + sym->section->vma);
  bool absolute = kox_is_abs_section(sym->section);
  if (!absolute)
    symaddr += offset;

  int kind;
  int special_index = -1;
  if (r.table == ST_SYNTHETIC) {
    // A procedure-linkage-table entry: code of this file that jumps to
    // the named function.
    kind = MSYM_TEXT;
  } else {
    kind = classify_elf_symbol(r, sym, elf_sym, symaddr, offset, special_index);
  }
  if (special_index != -1) {
    record_stab_section(r, sym, special_index, symaddr);
    return;
  }
  if (kind < 0)
    return;

  // Absolute values do not move with any section.
  int section_index = absolute ? -1 : sym->section->index;
  minimal_symbol *m;
  if (r.table == ST_DYNAMIC)
    m = record_dynamic_definition(abfd, sym, elf_sym, measured, symaddr,
                                  static_cast<minimal_symbol_kind>(kind), section_index, objf);
  else
    m = prim_record_minimal_symbol_measured(sym->name, measured.len, &measured.key, symaddr,
                                            static_cast<minimal_symbol_kind>(kind), nullptr,
                                            section_index, sym->section, objf);
  if (m != nullptr) {
    if (elf_sym != nullptr) {
      m->size = elf_sym->internal_elf_sym.st_size;
      m->gnu_ifunc = (elf_sym->internal_elf_sym.st_info & 0xf) == STT_GNU_IFUNC;
    }
    m->filename = const_cast<char *>(r.filesymname);
  }
}

static void elf_symtab_read(objfile *objf, elf_symbol_table table, long count, kox_symbol **symbols,
                            bool stripped)
{
  elf_symtab_reader r{objf, table, stripped, nullptr, nullptr, nullptr};
  r.filesymname = objfile_obstack_savestring(objf, "", 0);
  // Each name is measured and hashed a few symbols ahead of its turn, and
  // its slot of the table of names fetched meanwhile; the measure serves
  // the recording.
  constexpr long AHEAD = 8;
  measured_name ahead[AHEAD];
  auto measure = [&](long i) {
    measured_name &m = ahead[i % AHEAD];
    const char *name = symbols[i]->name;
    if (name == nullptr)
      return;
    m.len = static_cast<int>(std::strlen(name));
    m.key = symbol_name_key_of_measured(name, m.len);
    symbol_prefetch_name_key(m.key, 0, objf);
  };
  for (long i = 0; i < count && i < AHEAD; i++)
    measure(i);
  for (long i = 0; i < count; i++) {
    record_elf_symbol(r, symbols[i], ahead[i % AHEAD]);
    if (i + AHEAD < count)
      measure(i + AHEAD);
  }
  close_stab_record(r);
}

[[noreturn]] static void cant_read_symbols(objfile *objf)
{
  error("Can't read symbols from %s: %s", objf->name, kox_errmsg(kox_get_error()));
}

static void free_symbol_array(void *p)
{
  xfree(p);
}

// The minimal symbols of the ordinary (DYNAMIC false) or dynamic symbol
// table; after the dynamic one, those of the procedure linkage table.
// STRIPPED: the ordinary table has no symbol.  Returns the number of
// symbols in the table.
static long elf_read_minimal_symbols(objfile *objf, bool dynamic, bool stripped)
{
  kox *abfd = objf->obfd;
  long storage =
      dynamic ? kox_get_dynamic_symtab_upper_bound(abfd) : kox_get_symtab_upper_bound(abfd);
  if (storage < 0) {
    if (dynamic)
      return 0;
    cant_read_symbols(objf);
  }
  if (storage == 0)
    return 0;

  auto **symbols = static_cast<kox_symbol **>(xmalloc(storage));
  cleanup *back_to = make_cleanup(free_symbol_array, symbols);
  long count = dynamic ? kox_canonicalize_dynamic_symtab(abfd, symbols)
                       : kox_canonicalize_symtab(abfd, symbols);
  if (count < 0)
    cant_read_symbols(objf);
  // Most symbols have a name of their own, and the debugging information
  // names the same functions again: one sizing of the name table for all.
  symbol_reserve_names(objf, static_cast<size_t>(count));
  elf_symtab_read(objf, dynamic ? ST_DYNAMIC : ST_REGULAR, count, symbols, stripped);

  if (dynamic) {
    // The "@plt" symbols are made from the dynamic symbols; a file whose
    // relocations cannot be read simply has none.
    kox_symbol *synthetic = nullptr;
    long n = kox_get_synthetic_symtab(abfd, 0, nullptr, count, symbols, &synthetic);
    if (n > 0) {
      make_cleanup(std::free, synthetic);
      std::vector<kox_symbol *> ptrs(n);
      for (long i = 0; i < n; i++)
        ptrs[i] = &synthetic[i];
      elf_symtab_read(objf, ST_SYNTHETIC, n, ptrs.data(), stripped);
    } else if (synthetic != nullptr) {
      std::free(synthetic);
    }
  }
  do_cleanups(back_to);
  return count;
}

static void free_stab_section_info(void *arg)
{
  auto *objf = static_cast<objfile *>(arg);
  stabs_objfile_info *info = stab_info(objf);
  if (info == nullptr)
    return;
  while (info->stab_section_info != nullptr) {
    stab_file_sections *next = info->stab_section_info->next;
    xfree(info->stab_section_info);
    info->stab_section_info = next;
  }
}

static void locate_debug_section(kox *, kox_section *sectp, void *)
{
  elf_debug_sections &ei = last_debug_sections;
  if (std::strcmp(sectp->name, ".debug") == 0) {
    ei.dboffset = sectp->file_offset;
    ei.dbsize = static_cast<uint32_t>(sectp->size);
  } else if (std::strcmp(sectp->name, ".line") == 0) {
    ei.lnoffset = sectp->file_offset;
    ei.lnsize = static_cast<uint32_t>(sectp->size);
  } else if (std::strcmp(sectp->name, ".stab") == 0) {
    ei.stabsect = sectp;
  } else if (std::strcmp(sectp->name, ".stab.index") == 0) {
    ei.stabindexsect = sectp;
  } else if (std::strcmp(sectp->name, ".mdebug") == 0) {
    ei.mdebugsect = sectp;
  }
}

void elf_read_symbol_file(objfile *objf, int mainline)
{
  init_minimal_symbol_collection();
  cleanup *back_to = make_cleanup_discard_minimal_symbols();

  if (objf->deprecated_sym_stab_info == nullptr)
    objf->deprecated_sym_stab_info = xcalloc(1, sizeof(stabs_objfile_info));
  make_cleanup(free_stab_section_info, objf);

  long regular = elf_read_minimal_symbols(objf, false, false);
  elf_read_minimal_symbols(objf, true, regular == 0);
  install_minimal_symbols(objf);
  // The collection is the objfile's now: its records (megabytes of a large
  // program's) go before the debugging information is read, whose reading
  // takes the memory again.  A reader below that records symbols of its
  // own starts a collection of its own.
  do_cleanups(make_cleanup_discard_minimal_symbols());
  init_minimal_symbol_collection();

  // The debug-information readers (mdebug, stabs, DWARF 2, DWARF 1 and
  // the call-frame reader) take over from here once they exist; the scan
  // below finds their sections.
  last_debug_sections = elf_debug_sections{};
  kox_map_over_sections(objf->obfd, locate_debug_section, nullptr);

  // mdebug: the ECOFF symbolic tables of an ".mdebug" section.  Tables that
  // cannot be read are reported and the other debug formats still read.
  if (last_debug_sections.mdebugsect != nullptr) {
    kox_section *mdebugsect = last_debug_sections.mdebugsect;
    catch_error(
        [&] { elfmdebug_build_psymtabs(objf, elf_mdebug_swap_table(objf->obfd), mdebugsect); });
  }

  // Stabs: a ".stab" section without its string table is ignored.
  kox_section *stabstr = kox_get_section_by_name(objf->obfd, ".stabstr");
  if (last_debug_sections.stabsect != nullptr && stabstr != nullptr) {
    kox_section *stabsect = last_debug_sections.stabsect;
    catch_error([&] {
      elfstab_build_psymtabs(objf, mainline, stabsect, stabstr->file_offset,
                             static_cast<uint32_t>(stabstr->size));
    });
  }

  // DWARF 2: damaged debugging information is reported and the program
  // keeps its minimal symbols and the partial symtabs read before it.
  if (dwarf2_has_info(objf)) {
    struct dwarf2_args {
      objfile *objf;
      int mainline;
    } args{objf, objf->psymtabs != nullptr ? 0 : mainline}; // keep the stabs' partial symbols
    catch_errors(
        [](void *p) {
          auto *a = static_cast<dwarf2_args *>(p);
          dwarf2_build_psymtabs(a->objf, a->mainline);
          return 1;
        },
        &args, "", RETURN_MASK_ERROR);
  } else if (last_debug_sections.dboffset != 0 && last_debug_sections.lnoffset != 0) {
    // DWARF 1, read only when there is no DWARF 2.
    struct dwarf1_args {
      objfile *objf;
      int mainline;
    } args{objf, objf->psymtabs != nullptr ? 0 : mainline}; // keep the stabs' partial symbols
    catch_errors(
        [](void *p) {
          auto *a = static_cast<dwarf1_args *>(p);
          const elf_debug_sections &ei = last_debug_sections;
          dwarf_build_psymtabs(a->objf, a->mainline, ei.dboffset, ei.dbsize, ei.lnoffset,
                               ei.lnsize);
          return 1;
        },
        &args, "", RETURN_MASK_ERROR);
  }

  do_cleanups(back_to);
}

void elf_reader_new_init(objfile *)
{
  stabsread_new_init();
  buildsym_new_init();
}

void elf_reader_init(objfile *objf)
{
  // Functions of an ELF file may be placed out of source order.
  objf->flags |= OBJF_REORDERED;
}

void elf_reader_finish(objfile *objf)
{
  if (objf->deprecated_sym_stab_info != nullptr) {
    free_stab_section_info(objf);
    stabs_free_objfile_info(objf);
  }
}

static symtab_fns elf_reader_fns = {
    kox_flavour_elf,   elf_reader_new_init,     elf_reader_init, elf_read_symbol_file,
    elf_reader_finish, default_symfile_offsets, nullptr,
};

void _initialize_elfread(void)
{
  add_symtab_fns(&elf_reader_fns);
}
