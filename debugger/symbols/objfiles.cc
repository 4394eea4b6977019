// Object-file records: their life cycle, the list of them, relocation by
// new section offsets, the pc-to-section lookup and per-objfile data.

#include "debugger/symbols/objfiles.h"

#include "debugger/symbols/overlay.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"
#include "utility/objalloc.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

objfile *object_files;
objfile *symfile_objfile;
objfile *current_objfile;

void (*objfile_breakpoint_re_set_hook)(void);
void (*objfile_clear_pc_function_cache_hook)(void);
void (*objfile_release_reader_state_hook)(objfile *objf);
void (*objfile_forget_default_position_hook)(objfile *objf);

struct objfile_data {
  unsigned index;
};

// Every key ever registered, in registration order.
static std::vector<struct objfile_data *> &objfile_data_registry()
{
  static std::vector<struct objfile_data *> keys;
  return keys;
}

void *objfile_obstack_alloc(objfile *objf, size_t len)
{
  void *p = objalloc_alloc(objf->objfile_obstack, len);
  if (p == nullptr)
    nomem(static_cast<long>(len));
  objf->obstack_bytes += objalloc_align_length(len);
  return p;
}

char *objfile_obstack_savestring(objfile *objf, const char *text, size_t len)
{
  auto *copy = static_cast<char *>(objfile_obstack_alloc(objf, len + 1));
  std::memcpy(copy, text, len);
  copy[len] = '\0';
  return copy;
}

void terminate_minimal_symbol_table(objfile *objf)
{
  if (objf->msymbols == nullptr) {
    auto *m = static_cast<minimal_symbol *>(objfile_obstack_alloc(objf, sizeof(minimal_symbol)));
    std::memset(m, 0, sizeof *m);
    m->type = MSYM_UNKNOWN;
    m->ginfo.language = language_unknown;
    objf->msymbols = m;
  }
}

// The internal error of a failed assertion, worded with the objfile
// record's own name.
[[noreturn]] static void objfile_assertion_failed(const char *function, const char *condition);

static void allocate_objfile_data(objfile *objf)
{
  if (objf->data != nullptr)
    objfile_assertion_failed(__func__, "objfile->data == NULL");
  objf->num_data = static_cast<unsigned>(objfile_data_registry().size());
  objf->data = static_cast<void **>(xcalloc(objf->num_data + 1, sizeof(void *)));
}

// The section-map callback of build_objfile_section_table: one table row
// for each allocated section of non-zero size.
struct section_table_builder {
  objfile *objf;
  std::vector<objfile_section> rows;
};

static void add_to_objfile_sections(kox *, kox_section *asect, void *arg)
{
  auto *b = static_cast<section_table_builder *>(arg);
  if ((asect->flags & KOX_SEC_ALLOCATED) == 0 || asect->size == 0 || kox_is_tls_bss_section(asect))
    return;
  objfile_section row{};
  row.addr = asect->vma;
  row.endaddr = static_cast<CORE_ADDR>(asect->vma + asect->size);
  row.offset = 0;
  row.the_kox_section = asect;
  row.objfile = b->objf;
  row.ovly_mapped = 0;
  b->rows.push_back(row);
}

int build_objfile_section_table(objfile *objf)
{
  section_table_builder b{objf, {}};
  if (objf->obfd != nullptr)
    kox_map_over_sections(objf->obfd, add_to_objfile_sections, &b);
  size_t bytes = b.rows.size() * sizeof(objfile_section);
  auto *table = static_cast<objfile_section *>(objfile_obstack_alloc(objf, bytes));
  if (bytes != 0)
    std::memcpy(table, b.rows.data(), bytes);
  objf->sections = table;
  objf->sections_end = table + b.rows.size();
  return 0;
}

char *objfile_intern_string(objfile *objf, const char *text, size_t len)
{
  // The cache's objects are shorter than 64 KiB (with the terminator).
  if (len >= 0xffff)
    return objfile_obstack_savestring(objf, text, len);
  // Linkage names of methods run to hundreds of bytes: they are hashed
  // eight bytes at a time.
  if (objf->name_cache == nullptr)
    objf->name_cache = bcache_xmalloc_hashed(bcache_word_hash);
  // The terminator is part of the object, so that the copy is a string.
  char small[256];
  std::string large;
  char *key = small;
  if (len >= sizeof small) {
    large.assign(text, len);
    key = large.data();
  } else {
    std::memcpy(small, text, len);
    small[len] = '\0';
  }
  return static_cast<char *>(
      const_cast<void *>(bcache(key, static_cast<int>(len + 1), objf->name_cache)));
}

unsigned long symtab_generation;
unsigned long symbol_table_changes;
unsigned long objfile_free_count;

objfile *allocate_objfile(kox *abfd, int flags)
{
  symtab_generation++;
  symbol_table_changes++;
  auto *objf = static_cast<objfile *>(xcalloc(1, sizeof(objfile)));
  // Partial symbols are records of one size, hashed by their fields.
  objf->psymbol_cache = bcache_xmalloc_hashed(psymbol_record_hash);
  objf->macro_cache = bcache_xmalloc();
  objf->objfile_obstack = objalloc_create();
  if (objf->objfile_obstack == nullptr)
    nomem(0);

  terminate_minimal_symbol_table(objf);
  allocate_objfile_data(objf);

  objf->obfd = abfd;
  if (abfd != nullptr) {
    objf->name = xstrdup(abfd->filename);
    objf->mtime = kox_get_mtime(abfd);
    build_objfile_section_table(objf);
  } else {
    objf->name = xstrdup("<<anonymous objfile>>");
    objf->sections = objf->sections_end = nullptr;
  }

  objf->sect_index_text = -1;
  objf->sect_index_data = -1;
  objf->sect_index_bss = -1;
  objf->sect_index_rodata = -1;
  objf->ei_entry_point = INVALID_ENTRY_POINT;
  objf->cp_namespace_symtab = nullptr;

  objfile **link = &object_files;
  while (*link != nullptr)
    link = &(*link)->next;
  *link = objf;

  objf->flags |= static_cast<uint16_t>(flags);
  return objf;
}

// A position-independent executable is a dynamic object that names a
// program interpreter; unlike a shared library it is started at its entry
// point, which moves with it when it is placed.
static bool position_independent_executable(kox *abfd)
{
  return (abfd->flags & KOX_DYNAMIC_OBJECT) != 0 &&
         kox_get_section_by_name(abfd, ".interp") != nullptr;
}

void init_entry_point_info(objfile *objf)
{
  if (objf->obfd != nullptr &&
      ((objf->obfd->flags & KOX_EXECUTABLE) != 0 || position_independent_executable(objf->obfd)))
    objf->ei_entry_point = objf->obfd->start_address;
  else
    objf->ei_entry_point = INVALID_ENTRY_POINT;
}

CORE_ADDR entry_point_address(void)
{
  if (symfile_objfile == nullptr || symfile_objfile->ei_entry_point == INVALID_ENTRY_POINT)
    return 0;
  return symfile_objfile->ei_entry_point;
}

void unlink_objfile(objfile *objf)
{
  for (objfile **link = &object_files; *link != nullptr; link = &(*link)->next)
    if (*link == objf) {
      *link = objf->next;
      objf->next = nullptr;
      return;
    }
  internal_error(__FILE__, __LINE__, "unlink_objfile: objfile already unlinked");
}

void put_objfile_before(objfile *objf, objfile *before_this)
{
  unlink_objfile(objf);
  for (objfile **link = &object_files; *link != nullptr; link = &(*link)->next)
    if (*link == before_this) {
      objf->next = before_this;
      *link = objf;
      return;
    }
  internal_error(__FILE__, __LINE__, "put_objfile_before: before objfile not in list");
}

void objfile_to_front(objfile *objf)
{
  for (objfile **link = &object_files; *link != nullptr; link = &(*link)->next)
    if (*link == objf) {
      *link = objf->next;
      objf->next = object_files;
      object_files = objf;
      return;
    }
}

static void free_psymbol_list(psymbol_list *list)
{
  xfree(list->list);
  list->list = list->next = nullptr;
  list->size = 0;
}

void free_objfile(objfile *objf)
{
  symtab_generation++;
  symbol_table_changes++;
  objfile_free_count++;
  if (objf->separate_debug_objfile != nullptr)
    free_objfile(objf->separate_debug_objfile);
  if (objf->separate_debug_objfile_backlink != nullptr)
    objf->separate_debug_objfile_backlink->separate_debug_objfile = nullptr;

  if (objfile_release_reader_state_hook != nullptr)
    objfile_release_reader_state_hook(objf);
  // The positions kept on the file's symbol tables (the listing's, the
  // default breakpoint's) let go of them.
  source_forget_objfile(objf);
  if (objfile_forget_default_position_hook != nullptr)
    objfile_forget_default_position_hook(objf);
  if (objf->sf != nullptr && objf->sf->sym_finish != nullptr)
    objf->sf->sym_finish(objf);

  if (objf->obfd != nullptr) {
    // The library's record holds the name the debugger gave it when the
    // file was opened; keep it past the close to report a failure.
    char *name = const_cast<char *>(objf->obfd->filename);
    if (!kox_close(objf->obfd))
      warning("cannot close \"%s\": %s", name, kox_errmsg(kox_get_error()));
    xfree(name);
    objf->obfd = nullptr;
  }

  unlink_objfile(objf);
  // The parser's record of the innermost block an expression needs lasts
  // from one parse to the next (its users clear it first); it must not
  // outlive the blocks, or the next parse that widens it reads freed
  // storage.
  innermost_block = nullptr;
  if (objf == symfile_objfile)
    symfile_objfile = nullptr;
  if (objf == current_objfile)
    current_objfile = nullptr;
  if (objfile_clear_pc_function_cache_hook != nullptr)
    objfile_clear_pc_function_cache_hook();

  if (objf->data == nullptr)
    objfile_assertion_failed(__func__, "objfile->data != NULL");
  xfree(objf->data);
  xfree(objf->name);
  // What listing a source file keeps on its symbol tables lives on the
  // heap, not on the file's pool.
  for (symtab *s = objf->symtabs; s != nullptr; s = s->next) {
    xfree(s->line_charpos);
    xfree(s->fullname);
  }
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    xfree(p->fullname);
  // The possible namespaces' symtab lives on the pool, but the dictionary
  // that grows with them on the heap.
  if (auto *ns = static_cast<symtab *>(objf->cp_namespace_symtab)) {
    blockvector *bv = BLOCKVECTOR(ns);
    for (int i = 0; bv != nullptr && i < BLOCKVECTOR_NBLOCKS(bv); i++)
      if (BLOCK_DICT(BLOCKVECTOR_BLOCK(bv, i)) != nullptr)
        dict_free(BLOCK_DICT(BLOCKVECTOR_BLOCK(bv, i)));
    objf->cp_namespace_symtab = nullptr;
  }
  forget_deferred_psymbol_sorts(objf);
  free_psymbol_list(&objf->global_psymbols);
  free_psymbol_list(&objf->static_psymbols);
  bcache_xfree(objf->psymbol_cache);
  bcache_xfree(objf->macro_cache);
  bcache_xfree(objf->name_cache);
  demangled_name_table_free(objf->demangled_names_hash);
  objalloc_free(objf->objfile_obstack);
  xfree(objf);
}

static void do_free_objfile_cleanup(void *obj)
{
  free_objfile(static_cast<objfile *>(obj));
}

cleanup *make_cleanup_free_objfile(objfile *objf)
{
  return make_cleanup(do_free_objfile_cleanup, objf);
}

void free_all_objfiles(void)
{
  objfile *objf, *temp;
  ALL_OBJFILES_SAFE(objf, temp)
  free_objfile(objf);
  // What still points into the freed symbols (the listing position, the
  // default breakpoint position, displays, values) goes with them.
  clear_symtab_users();
}

void objfile_purge_solibs(void)
{
  objfile *objf, *temp;
  ALL_OBJFILES_SAFE(objf, temp)
  if ((objf->flags & OBJF_SHARED) != 0 && (objf->flags & OBJF_USERLOADED) == 0)
    free_objfile(objf);
}

// The load-offset change of section index IDX.
static CORE_ADDR section_delta(const std::vector<CORE_ADDR> &delta, int idx)
{
  if (idx < 0 || static_cast<size_t>(idx) >= delta.size())
    internal_error(__FILE__, __LINE__, "Section index is uninitialized");
  return delta[idx];
}

// Moves the full symbols: every line-table pc by its symtab's section,
// and, once per blockvector (its primary symtab's), every block's range
// and the addresses of the static symbols in it.
static void relocate_symtabs(objfile *objf, const std::vector<CORE_ADDR> &delta)
{
  symtab *s;
  ALL_OBJFILE_SYMTABS(objf, s)
  {
    linetable *l = LINETABLE(s);
    if (l != nullptr) {
      CORE_ADDR d = section_delta(delta, s->block_line_section);
      for (int i = 0; i < l->nitems; i++)
        l->item[i].pc += d;
    }
    if (!s->primary || BLOCKVECTOR(s) == nullptr)
      continue;
    blockvector *bv = BLOCKVECTOR(s);
    CORE_ADDR d = section_delta(delta, s->block_line_section);
    for (int i = 0; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
      block *b = BLOCKVECTOR_BLOCK(bv, i);
      BLOCK_START(b) += d;
      BLOCK_END(b) += d;
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(b, iter, sym)
      {
        fixup_symbol_section(sym, objf);
        int cls = SYMBOL_CLASS(sym);
        if ((cls == LOC_STATIC || cls == LOC_CODE_LABEL || cls == LOC_INDIRECT_STATIC) &&
            sym->ginfo.section >= 0)
          sym->ginfo.value.address += section_delta(delta, sym->ginfo.section);
      }
    }
  }
}

// Moves the partial symbols: each unit's text range, and each partial
// symbol once (equal partial symbols are one shared record, which may
// stand in both lists).
static void relocate_psymtabs(objfile *objf, const std::vector<CORE_ADDR> &delta)
{
  partial_symtab *p;
  ALL_OBJFILE_PSYMTABS(objf, p)
  {
    if (objf->sect_index_text == -1)
      internal_error(__FILE__, __LINE__, "sect_index_text not initialized");
    p->textlow += delta[objf->sect_index_text];
    p->texthigh += delta[objf->sect_index_text];
    // The addresses the index is ordered by move: it is made again.
    p->function_index = nullptr;
    p->n_function_index = 0;
  }
  std::unordered_set<partial_symbol *> moved;
  for (psymbol_list *list : {&objf->global_psymbols, &objf->static_psymbols}) {
    if (list->list == nullptr)
      continue;
    for (partial_symbol **psym = list->list; psym < list->next; psym++) {
      if (!moved.insert(*psym).second)
        continue;
      fixup_psymbol_section(*psym, objf);
      if ((*psym)->ginfo.section >= 0)
        (*psym)->ginfo.value.address += section_delta(delta, (*psym)->ginfo.section);
    }
  }
}

void objfile_relocate(objfile *objf, const CORE_ADDR *new_offsets)
{
  std::vector<CORE_ADDR> delta(objf->num_sections);
  bool something_changed = false;
  for (int i = 0; i < objf->num_sections; i++) {
    delta[i] = new_offsets[i] - objf->section_offsets[i];
    if (delta[i] != 0)
      something_changed = true;
  }
  if (!something_changed)
    return;

  relocate_symtabs(objf, delta);
  relocate_psymtabs(objf, delta);

  minimal_symbol *msym;
  ALL_OBJFILE_MSYMBOLS(objf, msym)
  if (msym->ginfo.section >= 0)
    msym->ginfo.value.address += section_delta(delta, msym->ginfo.section);
  msymbols_sort(objf);

  for (int i = 0; i < objf->num_sections; i++)
    objf->section_offsets[i] = new_offsets[i];

  if (objf->ei_entry_point != INVALID_ENTRY_POINT) {
    objfile_section *s = find_pc_section(objf->ei_entry_point);
    if (s != nullptr)
      objf->ei_entry_point += section_delta(delta, s->the_kox_section->index);
    else {
      if (objf->sect_index_text == -1)
        internal_error(__FILE__, __LINE__, "sect_index_text not initialized");
      objf->ei_entry_point += section_delta(delta, objf->sect_index_text);
    }
  }

  objfile_section *s;
  ALL_OBJFILE_OSECTIONS(objf, s)
  {
    CORE_ADDR d = section_delta(delta, s->the_kox_section->index);
    s->addr += d;
    s->endaddr += d;
  }

  if (objfile_breakpoint_re_set_hook != nullptr)
    objfile_breakpoint_re_set_hook();
}

int have_partial_symbols(void)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  if (objf->psymtabs != nullptr)
    return 1;
  return 0;
}

int have_full_symbols(void)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  if (objf->symtabs != nullptr)
    return 1;
  return 0;
}

void error_no_symbol_table(void)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  if (objf->skipped_debug_units)
    error("No debugging information was read from %s: DWARF version %u is not read (compile with "
          "-gdwarf-2).",
          objf->name, objf->skipped_debug_version);
  error("No symbol table is loaded.  Use the \"file\" command.");
}

int have_minimal_symbols(void)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  if (objf->minimal_symbol_count > 0)
    return 1;
  return 0;
}

objfile_section *find_pc_sect_section(CORE_ADDR pc, kox_section *section)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    objfile_section *s;
    ALL_OBJFILE_OSECTIONS(objf, s)
    if ((section == nullptr || s->the_kox_section == section) && s->addr <= pc && pc < s->endaddr)
      return s;
  }
  return nullptr;
}

objfile_section *find_pc_section(CORE_ADDR pc)
{
  // With overlay debugging, only the overlay mapped at PC holds it.
  return find_pc_sect_section(pc, find_pc_mapped_section(pc));
}

int in_plt_section(CORE_ADDR pc, char *)
{
  objfile_section *s = find_pc_section(pc);
  return s != nullptr && s->the_kox_section->name != nullptr &&
         std::strcmp(s->the_kox_section->name, ".plt") == 0;
}

int is_in_import_list(char *name, objfile *objf)
{
  if (name == nullptr || *name == '\0')
    return 0;
  for (int i = 0; i < objf->import_list_count; i++)
    if (objf->import_list[i] != nullptr && std::strcmp(name, objf->import_list[i]) == 0)
      return 1;
  return 0;
}

const struct objfile_data *register_objfile_data(void)
{
  auto *key = static_cast<struct objfile_data *>(xmalloc(sizeof(struct objfile_data)));
  key->index = static_cast<unsigned>(objfile_data_registry().size());
  objfile_data_registry().push_back(key);
  return key;
}

static void objfile_assertion_failed(const char *function, const char *condition)
{
  internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", function, condition);
}

void set_objfile_data(objfile *objf, const struct objfile_data *data, void *value)
{
  if (data->index >= objf->num_data)
    objfile_assertion_failed(__func__, "data->index < objfile->num_data");
  objf->data[data->index] = value;
}

void *objfile_data(objfile *objf, const struct objfile_data *data)
{
  if (data->index >= objf->num_data)
    objfile_assertion_failed(__func__, "data->index < objfile->num_data");
  return objf->data[data->index];
}

int objfile_has_data_slot(const objfile *objf, const struct objfile_data *data)
{
  return data->index < objf->num_data;
}

void clear_objfile_data(objfile *objf)
{
  if (objf->data == nullptr)
    objfile_assertion_failed(__func__, "objfile->data != NULL");
  std::memset(objf->data, 0, objf->num_data * sizeof(void *));
}
