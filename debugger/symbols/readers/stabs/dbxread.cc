// The stabs reader's partial pass.  One scan over the stab records cuts
// them into compilation units (an N_SO opens one), records the units'
// global names as partial symbols and their include files as
// dependencies, and turns the a.out linker symbols into minimal symbols.
// Line records, the most frequent, are skipped without being decoded.
// The units are read completely only when they are needed (stabs-full).

#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stab-codes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"
#include "utility/byte-reader.h"
#include "utility/cplus-dem.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Turns a run of fixed-size stab records into partial symtabs in one forward scan. Each
// container's entry point fills the objfile's stabs_objfile_info, loads the strings, and ends in
// stabs_read_symbol_file, which makes the records the current area and runs the scan. A unit stays
// open in the scan state until a later record or the end of the area closes it through
// end_psymtab, which stores the byte range that the full pass loads again. The record cursor, the
// symbol number, the string base and the last function name are file-level state, so two reads
// cannot be interleaved.
int symnum;
// The hook through which a name continued over several records gets its next piece. The partial
// pass points it at stabs_next_symbol_text, which moves the shared record cursor.
char *(*next_symbol_text_func)(objfile *);
int processing_acc_compilation;
int block_address_function_relative;
int symfile_relocatable;
stabs_area current_stab_area;
// Added to a record's string index by stabs_record_name. It stays 0 for an a.out table and moves
// forward at each object file's header record when the stabs lie in a section.
uint32_t file_string_table_offset;

int *this_object_header_files;
int n_this_object_header_files;
int n_allocated_this_object_header_files;

// The string-table base of the next object file's stabs in a section.
static uint32_t next_file_string_table_offset;
// The index of the last N_SO record; it survives from one read to the next.
static int last_so_symnum = -10;
// The lowest text address that a linker symbol gave (-1 when none).
static CORE_ADDR lowest_text_address;
// Set by the first line record of a read and reset when the next read starts. Once it is set,
// end_psymtab no longer discards units that are otherwise empty.
static int has_line_numbers;
// The last function of the unit being scanned (up to its ':'), for the
// text end of a unit that ends without one.
static const char *last_function_name;
// The objfile whose records are being read.
static objfile *reading_objfile;
// The units of the current read that ended without a text end: the next
// unit's start is their end.
static std::vector<partial_symtab *> without_text_end;

stabs_objfile_info *stabs_info(objfile *objf)
{
  return static_cast<stabs_objfile_info *>(objf->deprecated_sym_stab_info);
}

// Releases what was allocated with malloc; the string table lies on the objfile's obstack and is
// left alone. The pointer is nulled, so a second call finds nothing to do.
void stabs_free_objfile_info(objfile *objf)
{
  stabs_objfile_info *info = stabs_info(objf);
  if (info == nullptr)
    return;
  for (int i = 0; i < info->n_header_files; i++) {
    xfree(info->header_files[i].name);
    xfree(info->header_files[i].vector);
  }
  xfree(info->header_files);
  xfree(info->stab_sections);
  xfree(info);
  objf->deprecated_sym_stab_info = nullptr;
}

// ---- Records and names.

void stabs_decode_record(uint32_t index, stab_record *rec)
{
  // INDEX is not checked here: callers must keep it below the area's count. The reads consume 12
  // bytes in record order: 4 string index, 1 type, 1 other, 2 signed desc, 4 value.
  const stabs_area &a = current_stab_area;
  byte_reader r(a.records + static_cast<size_t>(index) * STAB_RECORD_SIZE, STAB_RECORD_SIZE,
                a.big_endian ? byte_order::big : byte_order::little);
  rec->strx = r.u32();
  rec->type = r.u8();
  rec->other = r.u8();
  rec->desc = r.s16();
  rec->value = r.u32();
}

char *stabs_record_name(const stab_record *rec, objfile *objf)
{
  stabs_objfile_info *info = stabs_info(objf);
  // The sum is made in 64 bits so that a large index cannot wrap back into the table: 0xfffffff0
  // plus a base of 0x20 would be 0x10 in 32 bits. The result points into the string table itself,
  // which lets callers keep names without copying them.
  uint64_t offset = static_cast<uint64_t>(rec->strx) + file_string_table_offset;
  if (info == nullptr || info->stringtab == nullptr || offset >= info->stringtab_size) {
    complaint(&symfile_complaints, "bad string table offset in symbol %d", symnum);
    return const_cast<char *>("<bad string table offset>");
  }
  // The table ends in a NUL byte of its own, so every name ends inside it.
  return info->stringtab + offset;
}

// The name of the next record, for a name continued over records.
char *stabs_next_symbol_text(objfile *objf)
{
  stabs_area &a = current_stab_area;
  // An empty string at the end of the area makes the loops that follow continued names stop.
  if (a.next >= a.count)
    return const_cast<char *>("");
  stab_record rec;
  // The symbol number must follow the cursor here too: complaints print it, and scan_so compares
  // it to decide whether two N_SO records are adjacent.
  symnum = static_cast<int>(a.next);
  stabs_decode_record(a.next++, &rec);
  objf->stats.n_stabs++;
  return stabs_record_name(&rec, objf);
}

// Index -1 means that the section was never found, which is an internal error here; a caller for
// which that is normal must test the index first. Without an offsets array the offset is 0.
CORE_ADDR stabs_section_offset(const CORE_ADDR *offsets, int index, const char *what)
{
  if (index == -1) {
    if (what == nullptr)
      internal_error(__FILE__, __LINE__, "Section index is uninitialized");
    internal_error(__FILE__, __LINE__, "%s not initialized", what);
  }
  return offsets != nullptr ? offsets[index] : 0;
}

// ---- Header files.

void init_header_files(void)
{
  // The previous list is released first, so this may be called again at the start of each read.
  xfree(this_object_header_files);
  n_allocated_this_object_header_files = 10;
  n_this_object_header_files = 0;
  this_object_header_files = static_cast<int *>(xmalloc(10 * sizeof(int)));
}

void free_header_files(void)
{
  xfree(this_object_header_files);
  this_object_header_files = nullptr;
  n_this_object_header_files = 0;
  n_allocated_this_object_header_files = 0;
}

// Appends I, an index into the objfile's header_files, to the list of headers that the current
// object file uses. The list is created on first use and doubles when full: 10, 20, 40 entries.
void add_this_object_header_file(int i)
{
  if (this_object_header_files == nullptr)
    init_header_files();
  if (n_this_object_header_files == n_allocated_this_object_header_files) {
    n_allocated_this_object_header_files *= 2;
    this_object_header_files = static_cast<int *>(
        xrealloc(this_object_header_files, n_allocated_this_object_header_files * sizeof(int)));
  }
  this_object_header_files[n_this_object_header_files++] = i;
}

// Registers a header file seen for the first time, with its own zeroed vector of 10 type slots,
// and adds it to the current object's list. NAME is copied, and stabs_free_objfile_info frees the
// copy and the vector.
void add_new_header_file(objfile *objf, const char *name, long instance)
{
  stabs_objfile_info *info = stabs_info(objf);
  if (info == nullptr)
    return;
  if (info->n_header_files == info->n_allocated_header_files) {
    info->n_allocated_header_files =
        info->n_allocated_header_files == 0 ? 10 : info->n_allocated_header_files * 2;
    info->header_files = static_cast<stabs_header_file *>(
        xrealloc(info->header_files, info->n_allocated_header_files * sizeof(stabs_header_file)));
  }
  int i = info->n_header_files++;
  // Taken after the possible reallocation above, which may move the array and would leave an
  // earlier reference dangling.
  stabs_header_file &h = info->header_files[i];
  h.name = xstrdup(name);
  h.instance = instance;
  h.length = 10;
  h.vector = static_cast<type **>(xcalloc(10, sizeof(type *)));
  add_this_object_header_file(i);
}

// Finds a header that an earlier object file registered. Name and instance must both match, since
// one header can expand to different types under different macros. An unknown header draws a
// complaint and adds no entry.
void add_old_header_file(objfile *objf, const char *name, long instance)
{
  stabs_objfile_info *info = stabs_info(objf);
  for (int i = 0; info != nullptr && i < info->n_header_files; i++) {
    if (std::strcmp(info->header_files[i].name, name) == 0 &&
        info->header_files[i].instance == instance) {
      add_this_object_header_file(i);
      return;
    }
  }
  complaint(&symfile_complaints,
            "\"repeated\" header file %s not previously seen, at symtab pos %d", name, symnum);
}

// ---- Minimal symbols.

CORE_ADDR stabs_function_address_from_minimal(const char *name, const char *filename, objfile *objf)
{
  // Tries up to four lookups for the part of NAME before the ':'. For "main:F1" in a.c they are
  // "main" and "main_" within a.c, then the same two without a file name. The result 0 means not
  // found, and scan_symbol_text then keeps the address it had.
  const char *colon = std::strchr(name, ':');
  size_t len = colon != nullptr ? static_cast<size_t>(colon - name) : std::strlen(name);
  std::string base(name, len);
  std::string under = base + "_";
  minimal_symbol *m = lookup_minimal_symbol(base.c_str(), filename, objf);
  if (m == nullptr)
    m = lookup_minimal_symbol(under.c_str(), filename, objf);
  if (m == nullptr && filename != nullptr) {
    m = lookup_minimal_symbol(base.c_str(), nullptr, objf);
    if (m == nullptr)
      m = lookup_minimal_symbol(under.c_str(), nullptr, objf);
  }
  return m != nullptr ? SYMBOL_VALUE_ADDRESS(m) : 0;
}

// Whether the records being scanned are an a.out symbol table, whose
// entries are the minimal symbols; a stab section of another format gets
// them from that format's own symbol table, already installed.
static bool records_are_minimal_symbols;

// Maps the record type to a minimal-symbol kind and its section, and enters the name in the open
// collection. ADDRESS must already include the section's load offset.
static void stabs_record_minimal_symbol(const char *name, CORE_ADDR address, int type,
                                        objfile *objf)
{
  // A symbol-table type in a stab section is damage: no minimal symbol
  // collection is open for it.
  if (!records_are_minimal_symbols)
    return;
  stabs_objfile_info *info = stabs_info(objf);
  minimal_symbol_kind kind;
  int section = -1;
  kox_section *ksect = nullptr;
  switch (type) {
  case N_TEXT | N_EXT:
    kind = MSYM_TEXT;
    section = objf->sect_index_text;
    ksect = info->text_section;
    break;
  case N_DATA | N_EXT:
  case N_SETV | N_EXT:
    kind = MSYM_DATA;
    section = objf->sect_index_data;
    ksect = info->data_section;
    break;
  case N_BSS | N_EXT:
    kind = MSYM_BSS;
    section = objf->sect_index_bss;
    ksect = info->bss_section;
    break;
  case N_ABS | N_EXT: kind = MSYM_ABS; break;
  case N_SETV:
    kind = MSYM_FILE_DATA;
    section = objf->sect_index_data;
    ksect = info->data_section;
    break;
  case N_TEXT:
  case N_NBTEXT:
  case N_FN:
  case N_FN_SEQ:
    kind = MSYM_FILE_TEXT;
    section = objf->sect_index_text;
    ksect = info->text_section;
    break;
  case N_DATA: {
    kind = MSYM_FILE_DATA;
    const char *bare = name;
    char lead = objf->obfd->target_vector->symbol_leading_char;
    // One leading character of the target is dropped before the comparison: where it is '_', the
    // file's "___DYNAMIC" matches "__DYNAMIC". That name and virtual tables are entered as global
    // data although their records are local.
    if (lead != '\0' && *bare == lead)
      bare++;
    if (std::strcmp("__DYNAMIC", bare) == 0 || is_vtable_name(bare))
      kind = MSYM_DATA;
    section = objf->sect_index_data;
    ksect = info->data_section;
    break;
  }
  case N_BSS:
    kind = MSYM_FILE_BSS;
    section = objf->sect_index_bss;
    ksect = info->bss_section;
    break;
  default: kind = MSYM_UNKNOWN; break;
  }
  // Remembered for the end of the scan, where the last unit's text end is worked out from the
  // lowest text address.
  if ((kind == MSYM_TEXT || kind == MSYM_FILE_TEXT) && address < lowest_text_address)
    lowest_text_address = address;
  prim_record_minimal_symbol_and_info(name, address, kind, nullptr, section, ksect, objf);
}

// ---- Partial symtabs.

static void discard_psymtab(partial_symtab *pst)
{
  // Walks the links rather than the nodes, so that removing the head needs no special case. The
  // symtab goes onto the objfile's free list for reuse and is not released.
  objfile *objf = pst->objfile;
  for (partial_symtab **pp = &objf->psymtabs; *pp != nullptr; pp = &(*pp)->next) {
    if (*pp == pst) {
      *pp = pst->next;
      break;
    }
  }
  pst->next = objf->free_psymtabs;
  objf->free_psymtabs = pst;
}

// Opens a unit whose first record lies LDSYMOFF bytes into the stab area. The current ends of the
// two partial-symbol lists become its starting offsets, and end_psymtab gets its counts by
// subtraction, so symbols added in between belong to this unit.
static partial_symtab *stabs_start_psymtab(objfile *objf, const char *filename, CORE_ADDR textlow,
                                           int64_t ldsymoff)
{
  partial_symtab *pst =
      start_psymtab_common(objf, objf->section_offsets, filename, textlow,
                           objf->global_psymbols.next, objf->static_psymbols.next);
  auto *loc =
      static_cast<stabs_unit_location *>(objfile_obstack_alloc(objf, sizeof(stabs_unit_location)));
  std::memset(loc, 0, sizeof *loc);
  stabs_objfile_info *info = stabs_info(objf);
  loc->ldsymoff = ldsymoff;
  loc->symbol_size = info->symbol_size;
  loc->symbol_offset = info->symtab_offset;
  // The base in force now is saved because the full pass reads this unit alone, without the header
  // records that led up to it.
  loc->file_string_offset = file_string_table_offset;
  pst->read_symtab_private = loc;
  pst->read_symtab = stabs_psymtab_to_symtab;
  // May replace the unit's section offsets with those recorded for its source file, so it has to
  // come after start_psymtab_common has set the common ones.
  elfstab_offset_sections(objf, pst);
  int lang = deduce_language_from_filename(filename);
  if (lang != language_unknown)
    psymtab_language = lang;
  else
    psymtab_language = language_c;
  return pst;
}

// Closes PST: fixes its record range, text range, symbol counts and dependencies, then makes a
// small symtab for each include file. Returns null when the unit was empty and has been discarded,
// so PST must not be used after that.
partial_symtab *end_psymtab(partial_symtab *pst, char **include_list, int num_includes,
                            int64_t capping_symbol_offset, CORE_ADDR capping_text,
                            partial_symtab **dependency_list, int number_dependencies,
                            int textlow_not_set)
{
  objfile *objf = pst->objfile;
  auto *loc = static_cast<stabs_unit_location *>(pst->read_symtab_private);
  // With 12-byte records, a unit opened at record 100 and capped at record 250 has ldsymoff 1200
  // and a cap of 3000, so ldsymlen is 1800, that is 150 records. A cap of -1 leaves the length as
  // it was.
  if (capping_symbol_offset != -1 && loc != nullptr)
    loc->ldsymlen = capping_symbol_offset - loc->ldsymoff;
  pst->texthigh = capping_text;

  // Without a capping address, the end is taken from the minimal symbol of the last function, as
  // its address plus its size. The plain name is tried first, then the name with '_' appended.
  if (pst->texthigh == 0 && last_function_name != nullptr) {
    const char *colon = std::strchr(last_function_name, ':');
    size_t n = colon != nullptr ? static_cast<size_t>(colon - last_function_name)
                                : std::strlen(last_function_name);
    std::string name(last_function_name, n);
    minimal_symbol *m = lookup_minimal_symbol(name.c_str(), pst->filename, objf);
    if (m == nullptr)
      m = lookup_minimal_symbol((name + "_").c_str(), pst->filename, objf);
    if (m != nullptr)
      pst->texthigh = SYMBOL_VALUE_ADDRESS(m) + MSYMBOL_SIZE(m);
  }
  // Cleared so that the next unit cannot take its end from a function of this one.
  last_function_name = nullptr;

  // A unit whose start was never learned gets an empty range at its end address. Such a unit has
  // no start to lend, so the units still waiting for an end keep waiting.
  if (textlow_not_set) {
    pst->textlow = pst->texthigh;
  } else {
    // Units that ended without a text end take this one's start.
    for (partial_symtab *p : without_text_end)
      if (p != pst && p->texthigh == 0 && p->textlow != 0)
        p->texthigh = pst->textlow;
    without_text_end.clear();
  }

  // Whatever was appended to the shared lists since the unit was opened is its own; this holds
  // because one unit at most is open at a time.
  pst->n_global_syms = static_cast<int>((objf->global_psymbols.next - objf->global_psymbols.list) -
                                        pst->globals_offset);
  pst->n_static_syms = static_cast<int>((objf->static_psymbols.next - objf->static_psymbols.list) -
                                        pst->statics_offset);
  pst->number_of_dependencies = number_dependencies;
  if (number_dependencies > 0) {
    pst->dependencies = static_cast<partial_symtab **>(
        objfile_obstack_alloc(objf, number_dependencies * sizeof(partial_symtab *)));
    std::memcpy(pst->dependencies, dependency_list, number_dependencies * sizeof(partial_symtab *));
  } else {
    pst->dependencies = nullptr;
  }

  // An include file's symtab holds no symbols and a zeroed record range. Its one dependency is the
  // unit that included it, so asking for the header leads to reading that unit.
  for (int i = 0; i < num_includes; i++) {
    partial_symtab *sub = allocate_psymtab(include_list[i], objf);
    sub->section_offsets = pst->section_offsets;
    auto *subloc = static_cast<stabs_unit_location *>(
        objfile_obstack_alloc(objf, sizeof(stabs_unit_location)));
    std::memset(subloc, 0, sizeof *subloc);
    sub->read_symtab_private = subloc;
    sub->textlow = 0;
    sub->texthigh = 0;
    sub->dependencies =
        static_cast<partial_symtab **>(objfile_obstack_alloc(objf, sizeof(partial_symtab *)));
    sub->dependencies[0] = pst;
    sub->number_of_dependencies = 1;
    sub->globals_offset = sub->n_global_syms = 0;
    sub->statics_offset = sub->n_static_syms = 0;
    sub->readin = 0;
    sub->symtab = nullptr;
    sub->read_symtab = pst->read_symtab;
  }

  sort_pst_symbols(pst);
  free_named_symtabs(pst->filename);

  // A unit with nothing to offer is dropped. N_BINCL adds an include together with its bincl
  // entry, so a unit that such an entry points to has at least one include and survives this test.
  if (num_includes == 0 && number_dependencies == 0 && pst->n_global_syms == 0 &&
      pst->n_static_syms == 0 && has_line_numbers == 0) {
    discard_psymtab(pst);
    return nullptr;
  }
  // Has a start but no end yet: the next unit closed with a known start supplies it.
  if (pst->texthigh == 0 && pst->textlow != 0)
    without_text_end.push_back(pst);
  return pst;
}

// ---- The partial pass.

namespace {

// One N_BINCL seen in this pass. A later N_EXCL with the same name and instance refers back to it
// and becomes a dependency on pst. The name points into the string table.
struct bincl_entry {
  const char *name;
  long instance;
  partial_symtab *pst;
};

// What the scan carries from record to record. A null pst means that no unit is open. The includes
// and dependencies belong to the open unit and are emptied when it closes, while bincls, classes
// and scoped_names build up over the whole pass.
struct partial_scan {
  objfile *objf;
  partial_symtab *pst = nullptr;
  std::vector<char *> includes;
  std::vector<partial_symtab *> dependencies;
  std::vector<bincl_entry> bincls;
  const char *dirname_nso = nullptr;
  int past_first_source_file = 0;
  int textlow_not_set = 1;
  CORE_ADDR last_function_start = 0;
  CORE_ADDR text_offset = 0, data_offset = 0, bss_offset = 0;
  int data_sect_index = -1;
  // The C++ classes, and the qualified names whose prefixes may be
  // namespaces.
  std::unordered_set<std::string> classes;
  // Held back until the scan is over, because a class may be defined after the first name that is
  // qualified by it.
  std::vector<std::string> scoped_names;
};

// The namespaces of the qualified names of S: the prefixes of each name,
// where a member's scope is its class, not a namespace.
static void record_possible_namespaces(partial_scan &s)
{
  for (std::string &name : s.scoped_names) {
    // Cuts members off while the prefix is a known class. With "ns::Cls" known, "ns::Cls::method"
    // is cut to "ns::Cls"; its prefix "ns" is not a class, so the loop stops and that name is
    // passed on, with "ns" as the candidate namespace.
    for (;;) {
      size_t last = name.rfind("::");
      if (last == std::string::npos || s.classes.count(name.substr(0, last)) == 0)
        break;
      name.resize(last);
    }
    cp_check_possible_namespace_symbols(name.c_str(), s.objf);
  }
}

} // namespace

// Closes the open unit and resets the per-unit state, so that the next unit starts without
// inherited includes or dependencies. The caller must have checked that a unit is open.
static void end_open_psymtab(partial_scan &s, int64_t capping_offset, CORE_ADDR capping_text,
                             int textlow_not_set)
{
  end_psymtab(s.pst, s.includes.data(), static_cast<int>(s.includes.size()), capping_offset,
              capping_text, s.dependencies.data(), static_cast<int>(s.dependencies.size()),
              textlow_not_set);
  s.pst = nullptr;
  s.includes.clear();
  s.dependencies.clear();
}

// Looks up the unit whose N_BINCL had this name and instance, in scan order. An unmatched
// reference is complained about and gives null, which the caller treats as no dependency.
static partial_symtab *find_bincl(partial_scan &s, const char *name, long instance)
{
  for (const bincl_entry &b : s.bincls)
    if (b.instance == instance && std::strcmp(b.name, name) == 0)
      return b.pst;
  complaint(&symfile_complaints,
            "\"repeated\" header file %s not previously seen, at symtab pos %d", name, symnum);
  return nullptr;
}

// The language of a header file changes the language of the unit's
// partial symbols, except that C never replaces C++.
static void note_include_language(const char *name)
{
  int lang = deduce_language_from_filename(name);
  if (lang == language_unknown)
    return;
  if (lang == language_c && psymtab_language == language_cplus)
    return;
  psymtab_language = lang;
}

// Enters a partial symbol under the current psymtab_language, so language changes made by include
// records take effect from here on. For C++ it also collects the material for finding namespaces
// after the scan.
static void add_psym(partial_scan &s, const char *name, int len, int domain, int aclass,
                     bool global, CORE_ADDR addr, long val)
{
  objfile *objf = s.objf;
  add_psymbol_to_list(name, len, domain, aclass,
                      global ? &objf->global_psymbols : &objf->static_psymbols, val, addr,
                      psymtab_language, objf);
  // Stabs have no namespace entries: the namespaces are known from the
  // qualified names (at the end of the pass, once every class is known),
  // so that "ns::name" can be looked up.
  if (psymtab_language == language_cplus && len > 2) {
    std::string n(name, static_cast<size_t>(len));
    if (domain == DOMAIN_STRUCT)
      s.classes.insert(n);
    if (n[0] == '_' && n[1] == 'Z') {
      char *demangled = cplus_demangle(n.c_str(), DEMANGLE_PARAMS | DEMANGLE_ANSI);
      if (demangled != nullptr) {
        std::string d(demangled);
        xfree(demangled);
        // Cuts the parameter list off: "_ZN2ns1fEi" demangles to "ns::f(int)" and is kept as
        // "ns::f". A name without '(' is kept whole, because find then gives npos.
        s.scoped_names.push_back(d.substr(0, d.find('(')));
      }
    } else if (n.find("::") != std::string::npos) {
      s.scoped_names.push_back(n);
    }
  }
}

// The enumerators of an enum type defined in the text after P (which
// points at the ':'), as constant partial symbols.
static void scan_enum_constants(partial_scan &s, const char *p)
{
  // Traced on "color:T1=eRED:0,GREEN:1,;": P starts at the ':', the type number and '=' are
  // skipped, 'e' confirms an enum, and RED and GREEN are entered. Their numbers are not parsed;
  // each symbol gets value 0. Text of another type returns at the 'e' test.
  p += 2; // the ':' and the descriptor
  while ((*p >= '0' && *p <= '9') || *p == '(' || *p == ',' || *p == ')' || *p == '=')
    p++;
  if (*p++ != 'e')
    return;
  // A '-' part before the first enumerator is passed over through its ':', or it would be taken
  // for a name.
  if (*p == '-') {
    while (*p != '\0' && *p != ':')
      p++;
    if (*p == ':')
      p++;
  }
  int guard = 0;
  // The list ends at ';', at a stray ',' or at the end of the text. The guard bounds the number of
  // rounds, so damaged text with a long chain of continuations cannot hold the scan here.
  while (*p != '\0' && *p != ';' && *p != ',' && guard++ < 100000) {
    // A backslash, or a '?' as the last character, says that the list goes on in the next record.
    // Fetching it advances the shared cursor, so the main loop later resumes after the
    // continuation.
    if (*p == '\\' || (*p == '?' && p[1] == '\0')) {
      p = next_symbol_text_func(s.objf);
      continue;
    }
    const char *q = p;
    while (*q != '\0' && *q != ':')
      q++;
    if (*q == '\0')
      break;
    add_psym(s, p, static_cast<int>(q - p), DOMAIN_VAR, LOC_CONSTANT, false, 0, 0);
    while (*q != '\0' && *q != ',')
      q++;
    if (*q == ',')
      q++;
    p = q;
  }
}

// The name with namespaces of the C++ class NAME (LEN bytes) whose
// definition follows P, from its first member's mangled name; empty when
// there is none (as the full pass names the class).
static std::string qualified_class_name(const char *name, int len, const char *p)
{
  if (psymtab_language != language_cplus)
    return std::string();
  char *cls = nullptr;
  // Tries the mangled member names in turn until one yields a class. For "Foo" with a member
  // ":_ZN2ns3Foo3barEv;" the name between ':' and ';' gives "ns::Foo".
  for (const char *z = std::strstr(p, ":_Z"); z != nullptr && cls == nullptr;
       z = std::strstr(z + 3, ":_Z")) {
    const char *end = std::strchr(z, ';');
    if (end == nullptr)
      break;
    std::string physname(z + 1, static_cast<size_t>(end - z - 1));
    cls = cp_class_name_from_physname(physname.c_str());
  }
  if (cls == nullptr)
    return std::string();
  std::string result;
  std::string bare(name, static_cast<size_t>(len));
  // The longer name is accepted when it really is qualified, is not a template instance, and
  // agrees with the tag in the stab; otherwise the caller keeps the stab's own name.
  if (std::strchr(cls, ':') != nullptr && std::strchr(cls, '<') == nullptr &&
      stabs_tag_matches(cls, bare.c_str()))
    result = cls;
  xfree(cls);
  return result;
}

// Handles the records whose string has the form "name:descriptor...". The character after the ':'
// decides which partial symbol is made, if any, and function records also move the unit's text
// range.
static void scan_symbol_text(partial_scan &s, const stab_record &rec, char *name)
{
  objfile *objf = s.objf;
  CORE_ADDR value = rec.value;
  if (rec.type == N_FUN && *name == '\0') {
    // The end of a function.
    if (s.pst != nullptr) {
      // In an unnamed N_FUN the value is the function's length: a function at 0x1000 with value
      // 0x40 ends at 0x1040. The unit's end moves up to it but not down, so functions out of
      // address order do no harm.
      CORE_ADDR end = value + s.last_function_start;
      if (s.pst->texthigh == 0 || end > s.pst->texthigh)
        s.pst->texthigh = end;
    }
    return;
  }
  char *p = std::strchr(name, ':');
  if (p == nullptr)
    return;
  // A C++ name may hold "::".
  while (p[1] == ':') {
    p = std::strchr(p + 2, ':');
    if (p == nullptr)
      return;
  }
  int len = static_cast<int>(p - name);
  switch (p[1]) {
  case 'S':
  case 'G':
    // File statics and globals share one data offset, that of the index chosen at the start of the
    // pass, whichever data record type they came in.
    value += stabs_section_offset(objf->section_offsets, s.data_sect_index, "sect_index_data");
    add_psym(s, name, len, DOMAIN_VAR, LOC_STATIC, p[1] == 'G', value, 0);
    return;
  case 'T':
    // An empty name or a single blank is an unnamed type: no tag is entered, but the enumerators
    // of an unnamed enum are still collected below.
    if (len >= 2 || (len == 1 && name[0] != ' ')) {
      std::string qualified = qualified_class_name(name, len, p);
      const char *n = qualified.empty() ? name : qualified.c_str();
      int nlen = qualified.empty() ? len : static_cast<int>(qualified.size());
      // C++ classes are global, as the full pass makes them.
      bool global = psymtab_language == language_cplus;
      add_psym(s, n, nlen, DOMAIN_STRUCT, LOC_TYPE_NAME, global, value, 0);
      // A 't' right after the 'T' makes the tag a typedef name too, so it is entered a second time
      // among the ordinary names.
      if (p[2] == 't')
        add_psym(s, n, nlen, DOMAIN_VAR, LOC_TYPE_NAME, global, value, 0);
    }
    scan_enum_constants(s, p);
    return;
  case 't':
    if (len > 0)
      add_psym(s, name, len, DOMAIN_VAR, LOC_TYPE_NAME, false, value, 0);
    scan_enum_constants(s, p);
    return;
  case 'c': add_psym(s, name, len, DOMAIN_VAR, LOC_CONSTANT, false, value, 0); return;
  case 'f':
  case 'F': {
    if (s.pst == nullptr) {
      std::string n(name, len);
      complaint(&symfile_complaints,
                "function `%s' appears to be defined outside of all compilation units", n.c_str());
    }
    value += s.text_offset;
    // Keeps a pointer into the string table; end_psymtab cuts the name at its ':' if it has to
    // look the function up.
    last_function_name = name;
    // Equality with the text offset means that the record's value was 0, so the address is sought
    // among the minimal symbols. If that fails too, the value stays at the bare offset.
    if (value == s.text_offset) {
      CORE_ADDR minaddr = stabs_function_address_from_minimal(
          name, s.pst != nullptr ? s.pst->filename : nullptr, objf);
      if (minaddr != 0)
        value = minaddr;
    }
    // The first function supplies the unit's start when its N_SO had no address. Later ones can
    // lower the start, except when the address is just the bare text offset, which would pull the
    // unit down to the beginning of the section.
    if (s.pst != nullptr && s.textlow_not_set) {
      s.pst->textlow = value;
      s.textlow_not_set = 0;
    }
    // Saved for the unnamed N_FUN that may follow, whose value is relative to this address.
    s.last_function_start = value;
    if (s.pst != nullptr &&
        (s.textlow_not_set || (value < s.pst->textlow && value != s.text_offset)))
      s.pst->textlow = value;
    add_psym(s, name, len, DOMAIN_VAR, LOC_FUNCTION_BLOCK, p[1] == 'F', value, 0);
    return;
  }
  // Descriptors that are known but give no partial symbol; they are passed over quietly, while an
  // unknown descriptor draws a complaint.
  case 'V':
  case '(':
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9':
  case '-':
  case '#':
  case ':': return;
  default: complaint(&symfile_complaints, "unknown symbol descriptor `%c'", p[1]); return;
  }
}

// Opens and closes units. A unit may begin with two adjacent N_SO records, a directory ending in
// '/' and then the file name; an N_SO with an empty name closes a unit without opening another.
static void scan_so(partial_scan &s, const stab_record &rec, char *name)
{
  objfile *objf = s.objf;
  stabs_objfile_info *info = stabs_info(objf);
  CORE_ADDR value = rec.value + s.text_offset;
  int prev_textlow_not_set = s.textlow_not_set;
  s.textlow_not_set = 0;
  // A zero value means that the address is not given: the start is marked as unknown, and the
  // first function of the unit will set it. The previous flag was saved because it describes the
  // unit about to be closed.
  if (rec.value == 0) {
    value = 0;
    s.textlow_not_set = 1;
  }
  s.past_first_source_file = 1;
  // False for the second record of a pair, so the directory just stored is kept. With 12-byte
  // records, "/src/" at 40 and "a.c" at 41 close the old unit at byte 480 and open the new one
  // there too, since the start is counted from the directory record.
  if (last_so_symnum != symnum - 1) {
    int64_t first = static_cast<int64_t>(symnum) * info->symbol_size;
    if (s.pst != nullptr) {
      // The new unit's address caps the old one, unless a function end already seen lies higher.
      CORE_ADDR cap = value > s.pst->texthigh ? value : s.pst->texthigh;
      end_open_psymtab(s, first, cap, prev_textlow_not_set);
    }
    s.dirname_nso = nullptr;
  }
  last_so_symnum = symnum;
  if (*name == '\0')
    return;
  size_t len = std::strlen(name);
  if (name[len - 1] == '/') {
    s.dirname_nso = name;
    return;
  }
  if (s.pst == nullptr) {
    // The unit starts at its first N_SO, the directory record if any.
    int first_symnum = s.dirname_nso != nullptr ? symnum - 1 : symnum;
    s.pst = stabs_start_psymtab(objf, name, value,
                                static_cast<int64_t>(first_symnum) * info->symbol_size);
    if (s.dirname_nso != nullptr)
      s.pst->dirname = objfile_obstack_savestring(objf, s.dirname_nso, std::strlen(s.dirname_nso));
  }
}

// Dispatches on the record type. The string is looked up inside the cases that need it, so ignored
// types cost no lookup and raise no complaint about their string offsets.
static void scan_one_record(partial_scan &s, const stab_record &rec)
{
  objfile *objf = s.objf;
  switch (rec.type) {
  case N_TEXT | N_EXT:
  case N_NBTEXT | N_EXT:
    stabs_record_minimal_symbol(stabs_record_name(&rec, objf), rec.value + s.text_offset, rec.type,
                                objf);
    return;
  case N_DATA | N_EXT:
  case N_NBDATA | N_EXT:
  case N_DATA:
    stabs_record_minimal_symbol(stabs_record_name(&rec, objf), rec.value + s.data_offset, rec.type,
                                objf);
    return;
  case N_BSS:
  case N_BSS | N_EXT:
  case N_NBBSS | N_EXT:
  case N_SETV | N_EXT:
    stabs_record_minimal_symbol(stabs_record_name(&rec, objf), rec.value + s.bss_offset, rec.type,
                                objf);
    return;
  case N_ABS | N_EXT:
    stabs_record_minimal_symbol(stabs_record_name(&rec, objf), rec.value, rec.type, objf);
    return;
  case N_TEXT:
  case N_NBTEXT:
  case N_FN:
  case N_FN_SEQ: {
    char *name = stabs_record_name(&rec, objf);
    CORE_ADDR value = rec.value + s.text_offset;
    size_t len = std::strlen(name);
    // A name such as "-lc" or "main.o" marks where an object file begins and is no function, so it
    // makes no minimal symbol. It closes the open unit when its address is not below that unit's
    // start.
    if ((name[0] == '-' && name[1] == 'l') ||
        (len > 2 && name[len - 2] == '.' && name[len - 1] == 'o')) {
      // The start of an object file's symbols.
      if (s.past_first_source_file && s.pst != nullptr && value >= s.pst->textlow) {
        CORE_ADDR cap = value > s.pst->texthigh ? value : s.pst->texthigh;
        end_open_psymtab(s, static_cast<int64_t>(symnum) * stabs_info(objf)->symbol_size, cap,
                         s.textlow_not_set);
      } else {
        s.past_first_source_file = 1;
      }
    } else {
      stabs_record_minimal_symbol(name, value, rec.type, objf);
    }
    return;
  }
  case N_UNDF | N_EXT:
    // A common block; its address is known only to a running target,
    // which this reader does not ask.
    return;
  case N_UNDF:
    // The header's value is the size of that object file's strings. With sizes 500 and 300, the
    // first object has base 0, the second 500, and a third would have 800. A sum smaller than the
    // base means that the 32-bit offset wrapped, which is an error.
    if (processing_acc_compilation && rec.strx == 1) {
      // The header record of one object file's stabs in a section.
      s.past_first_source_file = 1;
      file_string_table_offset = next_file_string_table_offset;
      uint32_t next = next_file_string_table_offset + rec.value;
      if (next < file_string_table_offset)
        error("string table offset backs up at %d [in module %s]", symnum, objf->name);
      next_file_string_table_offset = next;
    }
    return;
  case N_SO: scan_so(s, rec, stabs_record_name(&rec, objf)); return;
  // Starts an include file whose types later units may share. The entry is kept for the rest of
  // the pass, so that an N_EXCL in a later unit can find this one.
  case N_BINCL: {
    char *name = stabs_record_name(&rec, objf);
    note_include_language(name);
    if (s.pst == nullptr) {
      complaint(&symfile_complaints, "N_BINCL %s not in entries for any file, at symtab pos %d",
                name, symnum);
      return;
    }
    s.bincls.push_back({name, static_cast<long>(rec.value), s.pst});
    s.includes.push_back(name);
    return;
  }
  // A change of source file within a unit. The same name can come back many times, so it is listed
  // once, and a return to the unit's main file adds nothing.
  case N_SOL: {
    char *name = stabs_record_name(&rec, objf);
    note_include_language(name);
    if (s.pst != nullptr && std::strcmp(name, s.pst->filename) == 0)
      return;
    for (char *inc : s.includes)
      if (std::strcmp(inc, name) == 0)
        return;
    s.includes.push_back(name);
    return;
  }
  // The header's contents were left out here because an earlier unit holds them. That unit becomes
  // a dependency, entered once and not for the unit itself, so that its types are there when this
  // unit is read.
  case N_EXCL: {
    char *name = stabs_record_name(&rec, objf);
    partial_symtab *dep = find_bincl(s, name, static_cast<long>(rec.value));
    if (dep == nullptr || dep == s.pst)
      return;
    for (partial_symtab *d : s.dependencies)
      if (d == dep)
        return;
    s.dependencies.push_back(dep);
    return;
  }
  // Closes the unit with no text address. end_psymtab then looks for the end at the last
  // function's minimal symbol, or leaves it to the start of a later unit.
  case N_ENDM:
    if (s.pst != nullptr)
      end_open_psymtab(s, static_cast<int64_t>(symnum) * stabs_info(objf)->symbol_size, 0,
                       s.textlow_not_set);
    return;
  case N_GSYM:
  case N_FUN:
  case N_STSYM:
  case N_LCSYM:
  case N_ROSYM:
  case N_PC:
  case N_M2C:
  case N_LSYM:
  case N_SCOPE:
  case N_NBSTS:
  case N_NBLCS: scan_symbol_text(s, rec, stabs_record_name(&rec, objf)); return;
  // Known types that the partial pass does not need. They are listed one by one so that the
  // default case complains about truly unknown types alone.
  case N_ABS:
  case N_NBDATA:
  case N_NBBSS:
  case N_INDR:
  case N_INDR | N_EXT:
  case N_SETA:
  case N_SETA | N_EXT:
  case N_SETT:
  case N_SETT | N_EXT:
  case N_SETD:
  case N_SETD | N_EXT:
  case N_SETB:
  case N_SETB | N_EXT:
  case N_SETV:
  case N_EINCL:
  case N_DSLINE:
  case N_BSLINE:
  case N_SSYM:
  case N_ENTRY:
  case N_MAIN:
  case N_CATCH:
  case N_EHDECL:
  case N_LENG:
  case N_BCOMM:
  case N_ECOMM:
  case N_ECOML:
  case N_FNAME:
  case N_RSYM:
  case N_PSYM:
  case N_LBRAC:
  case N_RBRAC:
  case N_NSYMS:
  case N_DEFD:
  case N_ALIAS:
  case N_OBJ:
  case N_OPT:
  case N_PATCH: return;
  default: {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", rec.type);
    complaint(&symfile_complaints, "unknown symbol type %s", buf);
    return;
  }
  }
}

// Runs the scan over current_stab_area, which must already be loaded. The file-level state is
// reset first, because values left from another objfile would give wrong string offsets, unit ends
// and languages.
static void stabs_build_partial_symtabs(objfile *objf)
{
  partial_scan s;
  s.objf = objf;
  stabs_objfile_info *info = stabs_info(objf);
  file_string_table_offset = 0;
  next_file_string_table_offset = 0;
  last_source_file = nullptr;
  lowest_text_address = static_cast<CORE_ADDR>(-1);
  has_line_numbers = 0;
  last_function_name = nullptr;
  next_symbol_text_func = stabs_next_symbol_text;
  psymtab_language = language_c;
  without_text_end.clear();

  if (objf->sect_index_text != -1)
    s.text_offset = stabs_section_offset(objf->section_offsets, objf->sect_index_text, nullptr);
  if (objf->sect_index_data != -1)
    s.data_offset = stabs_section_offset(objf->section_offsets, objf->sect_index_data, nullptr);
  if (objf->sect_index_bss != -1)
    s.bss_offset = stabs_section_offset(objf->section_offsets, objf->sect_index_bss, nullptr);
  // Variables need some data section for their offset: .data if present, else bss, else read-only
  // data. With none of them the pass cannot place variables and stops with an internal error.
  s.data_sect_index = objf->sect_index_data;
  if (s.data_sect_index == -1)
    s.data_sect_index = objf->sect_index_bss;
  if (s.data_sect_index == -1)
    s.data_sect_index = objf->sect_index_rodata;
  if (s.data_sect_index == -1)
    internal_error(__FILE__, __LINE__, "sect_index_rodata not initialized");

  stabs_area &a = current_stab_area;
  while (a.next < a.count) {
    QUIT;
    symnum = static_cast<int>(a.next);
    // Line records only say that the file has lines.
    if (a.records[static_cast<size_t>(a.next) * STAB_RECORD_SIZE + 4] == N_SLINE) {
      has_line_numbers = 1;
      a.next++;
      continue;
    }
    stab_record rec;
    // The cursor moves before the record is handled, so that a continued name fetched meanwhile
    // starts with the following record.
    stabs_decode_record(a.next++, &rec);
    objf->stats.n_stabs++;
    scan_one_record(s, rec);
  }
  // One past the last record, so that the final unit's byte range runs to the end of the area.
  symnum = static_cast<int>(a.count);
  record_possible_namespaces(s);
  if (s.pst != nullptr) {
    // The end of the last unit is estimated as the lowest text address plus the text size: 0x2000
    // and 0x500 give 0x2500. A higher end already learned from a function is kept.
    CORE_ADDR low = lowest_text_address != static_cast<CORE_ADDR>(-1)
                        ? lowest_text_address
                        : info->text_addr + s.text_offset;
    CORE_ADDR end = low + info->text_size;
    CORE_ADDR cap = s.pst->texthigh > end ? s.pst->texthigh : end;
    end_open_psymtab(s, static_cast<int64_t>(symnum) * info->symbol_size, cap, s.textlow_not_set);
  }
}

// ---- Reading the stab area.

// The records of the area at file offset OFFSET, LENGTH bytes, into
// BUFFER (or the relocated contents of OBJF's stab section when it has
// relocations, from which the records are taken instead).
// Reads LENGTH bytes at OFFSET of the area that the stab sections of
// INFO make together, each in its own place in the file; false when the
// range runs past the last section.
static bool read_split_area(objfile *objf, const stabs_objfile_info *info, uint64_t offset,
                            unsigned char *dst, uint64_t length)
{
  // Each section counts with its whole records, a trailing fragment being left out. Sections of 30
  // and 24 bytes count as 24 and 24, so 24 bytes from offset 12 are 12 from the end of the first
  // and 12 from the start of the second.
  uint64_t start = 0;
  for (int i = 0; i < info->n_stab_sections && length > 0; i++) {
    const kox_section *sect = info->stab_sections[i];
    uint64_t size = sect->size / STAB_RECORD_SIZE * STAB_RECORD_SIZE;
    if (offset < start + size) {
      uint64_t inner = offset - start;
      uint64_t n = std::min<uint64_t>(size - inner, length);
      if (kox_seek(objf->obfd, sect->file_offset + static_cast<int64_t>(inner), SEEK_SET) != 0)
        perror_with_name(objf->name);
      if (kox_bread(dst, n, objf->obfd) != n)
        return false;
      dst += n;
      offset += n;
      length -= n;
    }
    start += size;
  }
  return length == 0;
}

// Makes LENGTH bytes of records at file offset OFFSET the current area and rewinds the cursor. The
// records are not owned by the area: BUFFER or RELOCATED must outlive its use. RELOCATED_BASE is
// the offset that the first byte of RELOCATED stands for. A trailing partial record is not
// counted.
static void load_stab_area(objfile *objf, int64_t offset, uint64_t length,
                           std::vector<unsigned char> &buffer, const unsigned char *relocated,
                           uint64_t relocated_base)
{
  const stabs_objfile_info *info = stabs_info(objf);
  current_stab_area = stabs_area{};
  current_stab_area.big_endian = objf->obfd->target_vector->byteorder == KOX_ENDIAN_BIG;
  uint64_t count = length / STAB_RECORD_SIZE;
  if (relocated != nullptr) {
    current_stab_area.records = relocated + (offset - relocated_base);
  } else {
    // The records are read from the file: an area that runs past its end
    // is cut short, and its length must not decide how much is allocated.
    // (Several stab sections joined lie in different places, so only their
    // total is bounded by the file.)
    bool joined = info != nullptr && info->n_stab_sections > 1;
    if (count != 0 && !kox_range_in_file(objf->obfd, joined ? 0 : offset, count * STAB_RECORD_SIZE))
      error("Premature end of file reading symbol table [in module %s]", objf->name);
    buffer.resize(count * STAB_RECORD_SIZE);
    if (count != 0 && info != nullptr && info->n_stab_sections > 1) {
      // Joined sections are addressed by their place in the combined area, counted from the first
      // section's file offset, so an OFFSET below that has no meaning.
      if (offset < info->symtab_offset ||
          !read_split_area(objf, info, static_cast<uint64_t>(offset - info->symtab_offset),
                           buffer.data(), count * STAB_RECORD_SIZE))
        error("Premature end of file reading symbol table [in module %s]", objf->name);
    } else if (count != 0) {
      if (kox_seek(objf->obfd, offset, SEEK_SET) != 0)
        perror_with_name(objf->name);
      kox_size_type got = kox_bread(buffer.data(), count * STAB_RECORD_SIZE, objf->obfd);
      if (got != count * STAB_RECORD_SIZE) {
        if (got == 0)
          error("Premature end of file reading symbol table [in module %s]", objf->name);
        perror_with_name(objf->name);
      }
    }
    current_stab_area.records = buffer.data();
  }
  current_stab_area.count = static_cast<uint32_t>(count);
  current_stab_area.next = 0;
}

static void free_relocated(void *p)
{
  xfree(p);
}

// Returns the stab records with relocations applied, in memory that the caller frees with xfree,
// or null when they are to be read from the file as they stand.
unsigned char *stabs_relocated_area(objfile *objf, const stabs_objfile_info *info)
{
  if (info->stab_section != nullptr)
    return symfile_relocate_debug_section(objf, info->stab_section, nullptr);
  if (info->n_stab_sections < 2)
    return nullptr;
  bool any = false;
  uint64_t total = 0;
  for (int i = 0; i < info->n_stab_sections; i++) {
    const kox_section *sect = info->stab_sections[i];
    any = any || (sect->flags & KOX_SEC_HAS_RELOCS) != 0;
    total += sect->size / STAB_RECORD_SIZE * STAB_RECORD_SIZE;
  }
  if (!any)
    return nullptr;
  // The sections' records, each relocated on its own, make one area in
  // the order the sections come, as read_split_area reads them unrelocated.
  unsigned char *area = static_cast<unsigned char *>(xmalloc(total != 0 ? total : 1));
  // Guards the area while a section may still raise an error; discarded at the end, when the
  // memory passes to the caller.
  cleanup *back = make_cleanup(free_relocated, area);
  uint64_t at = 0;
  for (int i = 0; i < info->n_stab_sections; i++) {
    kox_section *sect = info->stab_sections[i];
    uint64_t size = sect->size / STAB_RECORD_SIZE * STAB_RECORD_SIZE;
    // A section for which this gives nothing is copied unrelocated from its place in the file, so
    // that the positions of the sections after it still agree with the record numbers.
    unsigned char *one = symfile_relocate_debug_section(objf, sect, nullptr);
    if (one != nullptr) {
      std::memcpy(area + at, one, size);
      xfree(one);
    } else if (size != 0 && !read_split_area(objf, info, at, area + at, size)) {
      error("Premature end of file reading symbol table [in module %s]", objf->name);
    }
    at += size;
  }
  discard_cleanups(back);
  return area;
}

// The dynamic symbols of a dynamically linked a.out program whose
// ordinary symbol table is empty become its minimal symbols, code, data
// or bss by their sections.  (The relocations by which some systems mark
// their a.out programs' linkage stubs belong to architectures this
// system does not read.)
static void aout_read_dynamic_symbols(objfile *objf)
{
  kox *abfd = objf->obfd;
  if (abfd->target_vector->flavour != kox_flavour_aout || !(abfd->flags & KOX_DYNAMIC_OBJECT) ||
      kox_get_arch(abfd) == kox_arch_unknown)
    return;
  stabs_objfile_info *info = stabs_info(objf);
  if (info == nullptr || info->symcount != 0)
    return;
  long bound = kox_get_dynamic_symtab_upper_bound(abfd);
  if (bound <= 0)
    return;
  // One slot more than the bound calls for; a count that fills the vector or exceeds it is
  // rejected below.
  std::vector<kox_symbol *> symbols(static_cast<size_t>(bound) / sizeof(kox_symbol *) + 1);
  long count = kox_canonicalize_dynamic_symtab(abfd, symbols.data());
  if (count < 0 || static_cast<size_t>(count) >= symbols.size())
    return;
  // A section that the file lacks has index -1 here, and its symbols get offset 0 rather than an
  // internal error.
  auto offset_of = [objf](int index) {
    return index >= 0 && index < objf->num_sections ? objf->section_offsets[index] : 0;
  };
  for (long i = 0; i < count; i++) {
    const kox_symbol *sym = symbols[i];
    if (sym == nullptr || sym->name == nullptr || sym->section == nullptr)
      continue;
    const kox_section *sect = sym->section;
    int type;
    CORE_ADDR offset;
    // Each symbol is given the stab type that its section implies, so that the same routine as for
    // ordinary records enters it. It needs the minimal-symbol collection still open. Symbols in
    // sections that take no memory are passed over.
    if (sect->flags & KOX_SEC_CODE) {
      type = N_TEXT;
      offset = offset_of(objf->sect_index_text);
    } else if (sect->flags & KOX_SEC_DATA) {
      type = N_DATA;
      offset = offset_of(objf->sect_index_data);
    } else if (sect->flags & KOX_SEC_ALLOCATED) {
      type = N_BSS;
      offset = offset_of(objf->sect_index_bss);
    } else {
      continue;
    }
    if (sym->flags & KOX_SYM_GLOBAL)
      type |= N_EXT;
    stabs_record_minimal_symbol(sym->name, static_cast<CORE_ADDR>(sym->value + sect->vma) + offset,
                                type, objf);
  }
}

// Sets the file-level flags that depend on the container. They describe one file, so they have to
// be set again before records of another objfile are read.
void stabs_set_read_flags(objfile *objf)
{
  kox *abfd = objf->obfd;
  symfile_relocatable = (abfd->flags & KOX_HAS_RELOCS) != 0;
  const char *target = abfd->target_vector->name;
  // Every COFF-flavoured file counts, whatever its vector's name: the
  // EFI application vector's is not "pe...".
  block_address_function_relative =
      std::strncmp(target, "elf", 3) == 0 || std::strncmp(target, "som", 3) == 0 ||
      std::strncmp(target, "coff", 4) == 0 || std::strncmp(target, "pe", 2) == 0 ||
      std::strncmp(target, "epoc-pe", 7) == 0 || std::strncmp(target, "nlm", 3) == 0 ||
      abfd->target_vector->flavour == kox_flavour_coff;
  // Files other than a.out have their stabs in sections, where each object file brings its own
  // strings; this flag makes the scan honour the N_UNDF headers that give their sizes.
  processing_acc_compilation = abfd->target_vector->flavour != kox_flavour_aout;
}

// The common end of the entry points. It needs the objfile's stabs information complete, with
// record count, offset and string table, and it builds partial symtabs; minimal symbols come from
// here for a.out files alone.
void stabs_read_symbol_file(objfile *objf, int mainline)
{
  stabs_objfile_info *info = stabs_info(objf);
  kox *abfd = objf->obfd;
  stabs_set_read_flags(objf);

  // The lists are set up on the main file or on first use. Otherwise they are kept, since symbols
  // that another reader has entered may already be there.
  if (mainline || objf->global_psymbols.size == 0 || objf->static_psymbols.size == 0)
    init_psymbol_list(objf, static_cast<int>(info->symcount));

  free_pending_blocks();
  cleanup *back_to = make_cleanup(really_free_pendings, nullptr);
  bool own_minsyms = abfd->target_vector->flavour == kox_flavour_aout;
  if (own_minsyms) {
    init_minimal_symbol_collection();
    make_cleanup_discard_minimal_symbols();
  }
  records_are_minimal_symbols = own_minsyms;
  // Also clears the flag when an error leaves the function early, so that a later read cannot
  // record into a collection that is no longer open.
  make_cleanup([](void *) { records_are_minimal_symbols = false; }, nullptr);

  std::vector<unsigned char> buffer;
  unsigned char *relocated = nullptr;
  if (symfile_relocatable) {
    relocated = stabs_relocated_area(objf, info);
    if (relocated != nullptr)
      make_cleanup(free_relocated, relocated);
  }
  reading_objfile = objf;
  load_stab_area(objf, info->symtab_offset,
                 static_cast<uint64_t>(info->symcount) * info->symbol_size, buffer, relocated,
                 info->symtab_offset);
  stabs_build_partial_symtabs(objf);
  // The area points into the local buffer or the relocated copy, and both are gone when this
  // function ends.
  current_stab_area = stabs_area{};
  if (own_minsyms) {
    // Must come before the installation, which finishes the collection that these symbols are
    // added to.
    aout_read_dynamic_symbols(objf);
    install_minimal_symbols(objf);
  }
  do_cleanups(back_to);
}

// Reads the unit records [OFFSET, OFFSET + LENGTH) of the area of LOC for
// the full pass; the caller keeps BUFFER while it reads.
void stabs_load_unit_records(objfile *objf, const stabs_unit_location *loc, int64_t offset,
                             uint64_t length, std::vector<unsigned char> &buffer,
                             const unsigned char *relocated)
{
  // OFFSET counts from the start of the stab area. The relocated copy holds the whole area, so
  // pointer and base both move by OFFSET and load_stab_area finds the records at distance 0.
  if (relocated != nullptr)
    load_stab_area(objf, loc->symbol_offset + offset, length, buffer, relocated + offset,
                   loc->symbol_offset + offset);
  else
    load_stab_area(objf, loc->symbol_offset + offset, length, buffer, nullptr, 0);
}

// ---- Containers.

static void read_string_table(objfile *objf, stabs_objfile_info *info, int64_t stroffset,
                              uint32_t strsize)
{
  // Tested before allocating, so that a damaged size cannot ask for more memory than the file has
  // bytes.
  if (static_cast<uint64_t>(strsize) > kox_get_size(objf->obfd))
    error("ridiculous string table size: %d bytes [in module %s]", static_cast<int>(strsize),
          objf->name);
  info->stringtab = static_cast<char *>(objfile_obstack_alloc(objf, strsize + 1));
  objf->stats.sz_strtab += strsize + 1;
  if (strsize != 0) {
    if (kox_seek(objf->obfd, stroffset, SEEK_SET) != 0)
      perror_with_name(objf->name);
    if (kox_bread(info->stringtab, strsize, objf->obfd) != strsize)
      perror_with_name(objf->name);
  }
  // The extra byte ends the last string even if the file's table does not, and stabs_record_name
  // relies on it. It is not counted in stringtab_size.
  info->stringtab[strsize] = '\0';
  info->stringtab_size = strsize;
}

// Section callback that widens RANGE, the lowest start and highest end of the code sections. Code
// at 0x1000-0x1400 and 0x2000-0x2100 gives 0x1000 to 0x2100, with the gap included. The caller
// starts with the largest address and 0, so a low end above the high one means that no code
// section was found.
static void find_code_range(kox *, kox_section *sect, void *arg)
{
  auto *range = static_cast<CORE_ADDR *>(arg);
  if (!(sect->flags & KOX_SEC_CODE))
    return;
  CORE_ADDR start = static_cast<CORE_ADDR>(sect->vma);
  CORE_ADDR end = static_cast<CORE_ADDR>(sect->vma + sect->size);
  if (start < range[0])
    range[0] = start;
  if (end > range[1])
    range[1] = end;
}

// Resets the state shared with the full reader before the stabs of a section are read; the
// object-file reader that owns the file did not do this for stabs.
static void start_section_read(void)
{
  stabsread_new_init();
  buildsym_new_init();
  free_header_files();
  init_header_files();
  processing_acc_compilation = 1;
}

void elfstab_build_psymtabs(objfile *objf, int, kox_section *stabsect, int64_t stroffset,
                            uint32_t strsize)
{
  // An existing record is reused, not replaced, because it may already carry the per-file section
  // addresses that elfstab_offset_sections looks up.
  if (objf->deprecated_sym_stab_info == nullptr)
    objf->deprecated_sym_stab_info = xcalloc(1, sizeof(stabs_objfile_info));
  stabs_objfile_info *info = stabs_info(objf);
  CORE_ADDR range[2] = {static_cast<CORE_ADDR>(-1), 0};
  kox_map_over_sections(objf->obfd, find_code_range, range);
  if (range[0] > range[1])
    error("Can't find any code sections in symbol file [in module %s]", objf->name);
  info->text_addr = range[0];
  info->text_size = range[1] - range[0];
  info->symbol_size = STAB_RECORD_SIZE;
  info->symcount = static_cast<uint32_t>(stabsect->size / STAB_RECORD_SIZE);
  info->symtab_offset = stabsect->file_offset;
  // Names the one section to relocate; stabs_relocated_area passes it on when the file has
  // relocations.
  info->stab_section = stabsect;
  info->text_section = kox_get_section_by_name(objf->obfd, ".text");
  info->data_section = kox_get_section_by_name(objf->obfd, ".data");
  info->bss_section = kox_get_section_by_name(objf->obfd, ".bss");
  read_string_table(objf, info, stroffset, strsize);
  start_section_read();
  stabs_read_symbol_file(objf, 0);
}

// Takes one or more stab sections and treats them as a single run of records in the order given.
// With none there is nothing to read, and the function returns without touching the objfile.
void coffstab_build_psymtabs(objfile *objf, int, CORE_ADDR textaddr, uint32_t textsize,
                             const std::vector<kox_section *> &stabsects, int64_t stroffset,
                             uint32_t strsize)
{
  if (stabsects.empty())
    return;
  if (objf->deprecated_sym_stab_info == nullptr)
    objf->deprecated_sym_stab_info = xcalloc(1, sizeof(stabs_objfile_info));
  stabs_objfile_info *info = stabs_info(objf);
  info->text_addr = textaddr;
  info->text_size = textsize;
  info->symbol_size = STAB_RECORD_SIZE;
  info->symtab_offset = stabsects[0]->file_offset;
  info->text_section = kox_get_section_by_name(objf->obfd, ".text");
  info->data_section = kox_get_section_by_name(objf->obfd, ".data");
  info->bss_section = kox_get_section_by_name(objf->obfd, ".bss");
  // A linked image's stab values are final.  A COFF object's stab
  // sections are read with their relocations applied
  // (stabs_relocated_area), so that the values are addresses in the
  // object's section layout.
  info->stab_section = stabsects.size() == 1 ? stabsects[0] : nullptr;
  // Releases the list of an earlier read, so that the reused record does not describe old
  // sections.
  xfree(info->stab_sections);
  info->stab_sections = nullptr;
  info->n_stab_sections = 0;
  uint64_t records = 0;
  for (kox_section *sect : stabsects) {
    records += sect->size / STAB_RECORD_SIZE;
    // Keeps the total size in bytes, not just the record count, within 32 bits. The test is made
    // inside the loop, before the sum can grow any further.
    if (records > UINT32_MAX / STAB_RECORD_SIZE)
      error("too many stab records [in module %s]", objf->name);
  }
  info->symcount = static_cast<uint32_t>(records);
  if (stabsects.size() > 1) {
    info->stab_sections =
        static_cast<kox_section **>(xcalloc(stabsects.size(), sizeof(kox_section *)));
    for (size_t i = 0; i < stabsects.size(); i++)
      info->stab_sections[i] = stabsects[i];
    info->n_stab_sections = static_cast<int>(stabsects.size());
  }
  read_string_table(objf, info, stroffset, strsize);
  start_section_read();
  stabs_read_symbol_file(objf, 0);
}

// Reads stabs from sections found by name. A file without the stab section is simply left alone,
// but stabs without their strings or without the text section are an error, since names and unit
// ends could not be worked out.
void stabsect_build_psymtabs(objfile *objf, int mainline, const char *stab_name,
                             const char *stabstr_name, const char *text_name)
{
  kox_section *stabsect = kox_get_section_by_name(objf->obfd, stab_name);
  if (stabsect == nullptr)
    return;
  kox_section *strsect = kox_get_section_by_name(objf->obfd, stabstr_name);
  if (strsect == nullptr)
    error("stabsect_build_psymtabs:  Found stabs (%s), but not string section (%s)", stab_name,
          stabstr_name);
  if (objf->deprecated_sym_stab_info == nullptr)
    objf->deprecated_sym_stab_info = xcalloc(1, sizeof(stabs_objfile_info));
  stabs_objfile_info *info = stabs_info(objf);
  kox_section *text = kox_get_section_by_name(objf->obfd, text_name);
  if (text == nullptr)
    error("Can't find %s section in symbol file", text_name);
  info->text_addr = static_cast<CORE_ADDR>(text->vma);
  info->text_size = static_cast<uint32_t>(text->size);
  info->text_section = text;
  info->symbol_size = STAB_RECORD_SIZE;
  info->symcount = static_cast<uint32_t>(stabsect->size / STAB_RECORD_SIZE);
  info->symtab_offset = stabsect->file_offset;
  read_string_table(objf, info, strsect->file_offset, static_cast<uint32_t>(strsect->size));
  start_section_read();
  (void)mainline;
  stabs_read_symbol_file(objf, 0);
}

// ---- The a.out reader.

void stabs_reader_new_init(objfile *)
{
  stabsread_new_init();
  buildsym_new_init();
  init_header_files();
}

// Prepares a fresh record for an a.out file, dropping any from an earlier read, and loads the
// string table; the records themselves are read later by stabs_read_symbol_file.
void stabs_reader_init(objfile *objf)
{
  kox *abfd = objf->obfd;
  stabs_free_objfile_info(objf);
  auto *info = static_cast<stabs_objfile_info *>(xcalloc(1, sizeof(stabs_objfile_info)));
  objf->deprecated_sym_stab_info = info;
  info->text_section = kox_get_section_by_name(abfd, ".text");
  info->data_section = kox_get_section_by_name(abfd, ".data");
  info->bss_section = kox_get_section_by_name(abfd, ".bss");
  if (info->text_section == nullptr)
    error("Can't find .text section in symbol file [in module %s]", objf->name);
  info->text_addr = static_cast<CORE_ADDR>(info->text_section->vma);
  info->text_size = static_cast<uint32_t>(info->text_section->size);

  int64_t symoff, stroff;
  uint64_t syms;
  stabs_aout_symtab_location(objf, &symoff, &syms, &stroff);
  info->symbol_size = STAB_RECORD_SIZE;
  uint64_t file_size = kox_get_size(abfd);
  // The offset is checked first, so that the subtraction cannot go below zero; comparing with the
  // remainder also avoids an overflow that adding offset and size could have.
  if (symoff < 0 || static_cast<uint64_t>(symoff) > file_size ||
      syms > file_size - static_cast<uint64_t>(symoff))
    error("the symbol table lies outside the file [in module %s]", objf->name);
  info->symcount = static_cast<uint32_t>(syms / STAB_RECORD_SIZE);
  info->symtab_offset = symoff;

  // The string table: a size word, then the strings; the size counts the
  // word.  The copy gets one NUL byte more, so that the last string ends
  // inside it even when the file's table does not end in one.
  if (stroff == 0 || syms == 0) {
    // With no string table the names come out as the placeholder of stabs_record_name, with a
    // complaint for each; reading itself goes on.
    info->stringtab = nullptr;
    info->stringtab_size = 0;
    return;
  }
  unsigned char size_word[4];
  if (kox_seek(abfd, stroff, SEEK_SET) != 0)
    perror_with_name(objf->name);
  kox_size_type got = kox_bread(size_word, 4, abfd);
  // No bytes at the string table's offset is taken as a file without strings; a size word cut
  // short is an error.
  if (got == 0) {
    info->stringtab = nullptr;
    info->stringtab_size = 0;
    return;
  }
  if (got != 4)
    perror_with_name(objf->name);
  byte_reader r(size_word, 4,
                abfd->target_vector->byteorder == KOX_ENDIAN_BIG ? byte_order::big
                                                                 : byte_order::little);
  uint32_t size = r.u32();
  // The size counts its own 4 bytes, so anything less is damage, and a larger value than the
  // file's size is refused before allocation.
  if (size < 4 || size > file_size)
    error("ridiculous string table size (%d bytes). [in module %s]", static_cast<int>(size),
          objf->name);
  info->stringtab = static_cast<char *>(objfile_obstack_alloc(objf, size + 1));
  // The size word is kept in the copy because string indexes count from it: the first string has
  // index 4.
  std::memcpy(info->stringtab, size_word, 4);
  if (kox_bread(info->stringtab + 4, size - 4, abfd) != size - 4)
    perror_with_name(objf->name);
  info->stringtab[size] = '\0';
  info->stringtab_size = size;
  objf->stats.sz_strtab += size + 1;
}

void stabs_reader_finish(objfile *objf)
{
  stabs_free_objfile_info(objf);
  free_header_files();
}

// ---- Section addresses recorded by the ELF reader.

void elfstab_offset_sections(objfile *objf, partial_symtab *pst)
{
  stabs_objfile_info *info = stabs_info(objf);
  if (info == nullptr || info->stab_section_info == nullptr)
    return;
  // The recorded names carry no directory, so the unit's path is cut to its last component before
  // comparing.
  const char *filename = pst->filename;
  const char *slash = std::strrchr(filename, '/');
  if (slash != nullptr)
    filename = slash + 1;
  stab_file_sections *taken = nullptr, *questionable = nullptr;
  for (stab_file_sections *m = info->stab_section_info; m != nullptr; m = m->next) {
    if (std::strcmp(filename, m->filename) != 0)
      continue;
    // Files with equal names are matched in order of appearance. With two entries for "util.c",
    // the first unit takes the first and the second takes the second; a third reuses the last one,
    // with a complaint.
    if (m->found == 0) {
      taken = m;
      break;
    }
    questionable = m;
  }
  if (taken == nullptr && questionable != nullptr) {
    complaint(&symfile_complaints, "elf/stab section information questionable for %s", filename);
    taken = questionable;
  }
  if (taken == nullptr) {
    complaint(&symfile_complaints, "elf/stab section information missing for %s", filename);
    return;
  }
  taken->found++;
  // The unit gets an offsets array of its own, so other units keep theirs. It is zeroed first,
  // because fewer sections may have been recorded than the objfile has.
  auto *offsets = static_cast<CORE_ADDR *>(
      objfile_obstack_alloc(objf, sizeof(CORE_ADDR) * (objf->num_sections + 1)));
  std::memset(offsets, 0, sizeof(CORE_ADDR) * (objf->num_sections + 1));
  for (int i = 0; i < taken->num_sections && i < objf->num_sections; i++)
    offsets[i] = taken->sections[i];
  pst->section_offsets = offsets;
}

// ---- Registration.

static symtab_fns aout_reader_fns = {
    kox_flavour_aout,    stabs_reader_new_init,   stabs_reader_init, stabs_read_symbol_file,
    stabs_reader_finish, default_symfile_offsets, nullptr,
};

void _initialize_dbxread(void)
{
  add_symtab_fns(&aout_reader_fns);
}
