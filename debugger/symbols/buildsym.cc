// The symbol-table builder.  Readers drive it one compilation unit at a
// time; everything it keeps between calls is module state.  Pending
// symbol lists are chains of fixed links recycled through a spare list,
// and blocks, blockvectors, line tables and symtabs go on the objfile's
// pool, so nothing made for a unit is freed one by one.

#include "debugger/symbols/buildsym.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

pending *file_symbols;
pending *global_symbols;
pending *local_symbols;
pending *param_symbols;
pending_block *pending_blocks;
context_stack_entry *context_stack;
int context_stack_depth;
int context_stack_size;
int within_function;
subfile *subfiles;
subfile *current_subfile;
char *last_source_file;
CORE_ADDR last_source_start_addr;
macro_table *pending_macros;
// processing_tzo_compilation lives with the architecture utilities, which
// read it below this layer.

// Links given back by finished lists, reused before allocating.
static pending *spare_pendings;
// Set once any line item was recorded since start_symtab.
static int line_numbers_recorded;

// Saved subfile names of push_subfile.
struct subfile_stack_entry {
  subfile_stack_entry *next;
  char *name;
};
static subfile_stack_entry *subfile_stack;

// Line vectors start with room for this many items and double.
constexpr int INITIAL_LINE_VECTOR_LENGTH = 1000;
// Some libraries mark lines with this dummy number; it is never recorded.
constexpr int DUMMY_LINE_NUMBER = 65535;
// Initial room of the context stack.
constexpr int INITIAL_CONTEXT_STACK_SIZE = 10;

/* Pending lists.  */

void add_symbol_to_list(symbol *sym, pending **listhead)
{
  // Names beginning with '#' are reader bookkeeping, never symbols.
  if (SYMBOL_LINKAGE_NAME(sym) != nullptr && SYMBOL_LINKAGE_NAME(sym)[0] == '#')
    return;
  if (*listhead == nullptr || (*listhead)->nsyms == PENDINGSIZE) {
    pending *link;
    if (spare_pendings != nullptr) {
      link = spare_pendings;
      spare_pendings = link->next;
    } else {
      link = static_cast<pending *>(xmalloc(sizeof(pending)));
    }
    link->next = *listhead;
    *listhead = link;
    link->nsyms = 0;
  }
  (*listhead)->symbol[(*listhead)->nsyms++] = sym;
  // A C++ name inside an anonymous namespace makes that namespace's names
  // visible in the enclosing one (where the reader has no namespace
  // entries of its own, as with stabs).
  if (SYMBOL_LANGUAGE(sym) == language_cplus)
    cp_scan_for_anonymous_namespaces(sym);
}

symbol *find_symbol_in_list(pending *list, const char *name, int length)
{
  for (; list != nullptr; list = list->next)
    for (int j = list->nsyms - 1; j >= 0; --j) {
      const char *pp = SYMBOL_LINKAGE_NAME(list->symbol[j]);
      if (pp != nullptr && *pp == *name && std::strncmp(pp, name, length) == 0 &&
          pp[length] == '\0')
        return list->symbol[j];
    }
  return nullptr;
}

void add_free_pendings(pending *list)
{
  if (list == nullptr)
    return;
  pending *link = list;
  while (link->next != nullptr)
    link = link->next;
  link->next = spare_pendings;
  spare_pendings = list;
}

void merge_symbol_lists(pending **srclist, pending **targetlist)
{
  if (srclist == nullptr || *srclist == nullptr)
    return;
  for (int i = 0; i < (*srclist)->nsyms; i++)
    add_symbol_to_list((*srclist)->symbol[i], targetlist);
  merge_symbol_lists(&(*srclist)->next, targetlist);
  (*srclist)->next = spare_pendings;
  spare_pendings = *srclist;
}

// Gives every link of *LIST to the spare list and empties it.
static void recycle_list(pending **list)
{
  pending *next;
  for (pending *link = *list; link != nullptr; link = next) {
    next = link->next;
    link->next = spare_pendings;
    spare_pendings = link;
  }
  *list = nullptr;
}

static void free_list(pending **list)
{
  pending *next;
  for (pending *link = *list; link != nullptr; link = next) {
    next = link->next;
    xfree(link);
  }
  *list = nullptr;
}

void really_free_pendings(void *)
{
  free_list(&spare_pendings);
  pending_blocks = nullptr;
  free_list(&file_symbols);
  free_list(&global_symbols);
  // The pending macro table belongs to the macro-table code; the reader
  // that made it frees it with its objfile.
  pending_macros = nullptr;
}

void free_pending_blocks(void)
{
  pending_blocks = nullptr;
}

void buildsym_init(void)
{
  // The spare list is forgotten, not freed: its links may be in use by
  // an interrupted reader's lists.
  spare_pendings = nullptr;
  pending_blocks = nullptr;
  file_symbols = nullptr;
  global_symbols = nullptr;
  pending_macros = nullptr;
}

void buildsym_new_init(void)
{
  buildsym_init();
}

int hashname(const char *name)
{
  return static_cast<int>(hash(name, static_cast<int>(std::strlen(name))) % 127u);
}

/* Blocks.  */

static const char *print_name(symbol *sym)
{
  return SYMBOL_PRINT_NAME(sym);
}

// Gives FUNCTION's type one field per argument symbol of BL, in the
// block's order, when the type itself lists no parameters.
static void fill_parameter_fields(symbol *function, block *bl)
{
  type *ftype = SYMBOL_TYPE(function);
  if (ftype == nullptr || TYPE_NFIELDS(ftype) > 0)
    return;
  int nparams = 0;
  dict_iterator iter;
  symbol *sym;
  ALL_BLOCK_SYMBOLS(bl, iter, sym)
  if (address_class_is_argument(SYMBOL_CLASS(sym)))
    nparams++;
  if (nparams == 0)
    return;
  size_t bytes = nparams * sizeof(field);
  objfile *tobj = TYPE_OBJFILE(ftype);
  auto *fields =
      static_cast<field *>(tobj != nullptr ? objfile_obstack_alloc(tobj, bytes) : xmalloc(bytes));
  std::memset(fields, 0, bytes);
  TYPE_NFIELDS(ftype) = nparams;
  TYPE_FIELDS(ftype) = fields;
  int i = 0;
  ALL_BLOCK_SYMBOLS(bl, iter, sym)
  if (address_class_is_argument(SYMBOL_CLASS(sym))) {
    TYPE_FIELD_TYPE(ftype, i) = SYMBOL_TYPE(sym);
    TYPE_FIELD_ARTIFICIAL(ftype, i) = 0;
    i++;
  }
}

void finish_block(symbol *function, pending **listhead, pending_block *old_blocks, CORE_ADDR start,
                  CORE_ADDR end, objfile *objf)
{
  block *bl = allocate_block(objf->objfile_obstack);
  if (function != nullptr)
    BLOCK_DICT(bl) = dict_create_linear(objf->objfile_obstack, *listhead);
  else
    BLOCK_DICT(bl) = dict_create_hashed(objf->objfile_obstack, *listhead);
  BLOCK_START(bl) = start;
  BLOCK_END(bl) = end;
  BLOCK_SUPERBLOCK(bl) = nullptr;
  bl->namespace_info = nullptr;
  BLOCK_GCC_COMPILED(bl) = processing_tzo_compilation;

  if (function != nullptr) {
    SYMBOL_BLOCK_VALUE(function) = bl;
    BLOCK_FUNCTION(bl) = function;
    fill_parameter_fields(function, bl);
  } else {
    BLOCK_FUNCTION(bl) = nullptr;
  }

  recycle_list(listhead);

  if (BLOCK_END(bl) < BLOCK_START(bl)) {
    if (function != nullptr)
      complaint(&symfile_complaints,
                "block end address less than block start address in %s (patched it)",
                print_name(function));
    else
      complaint(&symfile_complaints,
                "block end address 0x%s less than block start address 0x%s (patched it)",
                paddr_nz(BLOCK_END(bl)), paddr_nz(BLOCK_START(bl)));
    BLOCK_END(bl) = BLOCK_START(bl);
  }

  // Every block finished since this scope opened and not yet adopted is
  // an inner block of this one.
  pending_block *opblock = nullptr;
  for (pending_block *pblock = pending_blocks; pblock != nullptr && pblock != old_blocks;
       pblock = pblock->next) {
    block *inner = pblock->block;
    if (BLOCK_SUPERBLOCK(inner) == nullptr) {
      // A procedure contained in another (Fortran's internal procedures,
      // GNU C's nested functions) has code of its own that the compiler
      // places apart from its host's.  Its block keeps that range, and is
      // left to the file's block: the host's locals live in the host's
      // frame, which a frame of the inner procedure cannot read them from.
      if (BLOCK_FUNCTION(inner) != nullptr &&
          (BLOCK_END(inner) <= BLOCK_START(bl) || BLOCK_START(inner) >= BLOCK_END(bl))) {
        opblock = pblock;
        continue;
      }
      if (BLOCK_START(inner) < BLOCK_START(bl) || BLOCK_END(inner) > BLOCK_END(bl)) {
        if (function != nullptr)
          complaint(&symfile_complaints, "inner block not inside outer block in %s",
                    print_name(function));
        else
          complaint(&symfile_complaints,
                    "inner block (0x%s-0x%s) not inside outer block (0x%s-0x%s)",
                    paddr_nz(BLOCK_START(inner)), paddr_nz(BLOCK_END(inner)),
                    paddr_nz(BLOCK_START(bl)), paddr_nz(BLOCK_END(bl)));
        if (BLOCK_START(inner) < BLOCK_START(bl))
          BLOCK_START(inner) = BLOCK_START(bl);
        if (BLOCK_END(inner) > BLOCK_END(bl))
          BLOCK_END(inner) = BLOCK_END(bl);
      }
      BLOCK_SUPERBLOCK(inner) = bl;
    }
    opblock = pblock;
  }
  record_pending_block(objf, bl, opblock);
}

void record_pending_block(objfile *objf, block *bl, pending_block *opblock)
{
  auto *pblock = static_cast<pending_block *>(objfile_obstack_alloc(objf, sizeof(pending_block)));
  pblock->block = bl;
  if (opblock != nullptr) {
    pblock->next = opblock->next;
    opblock->next = pblock;
  } else {
    pblock->next = pending_blocks;
    pending_blocks = pblock;
  }
}

// The blockvector of the pending blocks, reversed so that the global block
// comes first and enclosing blocks before the blocks they enclose.
static blockvector *build_blockvector(objfile *objf)
{
  int n = 0;
  for (pending_block *p = pending_blocks; p != nullptr; p = p->next)
    n++;
  auto *bv = static_cast<blockvector *>(objfile_obstack_alloc(objf, BLOCKVECTOR_SIZE(n)));
  BLOCKVECTOR_NBLOCKS(bv) = n;
  int i = n;
  for (pending_block *p = pending_blocks; p != nullptr; p = p->next)
    BLOCKVECTOR_BLOCK(bv, --i) = p->block;
  free_pending_blocks();

  // The pc lookups rely on this order; the reader's data decides it, so a
  // violation is only reported.
  for (i = 1; i < n; i++)
    if (BLOCK_START(BLOCKVECTOR_BLOCK(bv, i - 1)) > BLOCK_START(BLOCKVECTOR_BLOCK(bv, i)))
      complaint(&symfile_complaints, "block at %s out of order",
                hex_string(static_cast<LONGEST>(BLOCK_START(BLOCKVECTOR_BLOCK(bv, i)))));
  return bv;
}

/* Subfiles.  */

void start_subfile(const char *name, const char *dirname)
{
  for (subfile *sf = subfiles; sf != nullptr; sf = sf->next)
    if (sf->name != nullptr && name != nullptr && std::strcmp(sf->name, name) == 0) {
      current_subfile = sf;
      return;
    }

  auto *sf = static_cast<subfile *>(xcalloc(1, sizeof(subfile)));
  sf->next = subfiles;
  subfiles = sf;
  current_subfile = sf;
  sf->name = name != nullptr ? xstrdup(name) : nullptr;
  sf->dirname = dirname != nullptr ? xstrdup(dirname) : nullptr;
  sf->line_vector = nullptr;
  sf->debugformat = nullptr;

  sf->language = deduce_language_from_filename(name);
  if (sf->language == language_unknown && sf->next != nullptr)
    sf->language = sf->next->language;

  // Code generated as C from C++ or Fortran names its real source with
  // #line: such a name turns the unit's C subfiles into that language.
  int own = deduce_language_from_filename(name);
  if (own == language_cplus || own == language_fortran)
    for (subfile *s = subfiles; s != nullptr; s = s->next)
      if (s->language == language_c)
        s->language = own;

  if (sf->language == language_c && sf->next != nullptr &&
      (sf->next->language == language_cplus || sf->next->language == language_fortran))
    sf->language = sf->next->language;
}

void patch_subfile_names(subfile *sf, char *name)
{
  if (sf == nullptr || sf->dirname != nullptr || sf->name == nullptr)
    return;
  size_t len = std::strlen(sf->name);
  if (len == 0 || sf->name[len - 1] != '/')
    return;
  sf->dirname = sf->name;
  sf->name = xstrdup(name);
  last_source_file = name;
  sf->language = deduce_language_from_filename(sf->name);
  if (sf->language == language_unknown && sf->next != nullptr)
    sf->language = sf->next->language;
}

void push_subfile(void)
{
  if (current_subfile == nullptr || current_subfile->name == nullptr)
    internal_error(__FILE__, __LINE__, "failed internal consistency check");
  auto *entry = static_cast<subfile_stack_entry *>(xmalloc(sizeof(subfile_stack_entry)));
  entry->next = subfile_stack;
  entry->name = current_subfile->name;
  subfile_stack = entry;
}

char *pop_subfile(void)
{
  if (subfile_stack == nullptr)
    internal_error(__FILE__, __LINE__, "failed internal consistency check");
  subfile_stack_entry *entry = subfile_stack;
  char *name = entry->name;
  subfile_stack = entry->next;
  xfree(entry);
  return name;
}

void record_line(subfile *sf, int line, CORE_ADDR pc)
{
  if (line == DUMMY_LINE_NUMBER)
    return;
  // A reader that met a line item before naming any source file (damaged
  // debug information): the item has nowhere to go.
  if (sf == nullptr) {
    complaint(&symfile_complaints, "line %d at 0x%s outside any source file", line, paddr_nz(pc));
    return;
  }
  if (sf->line_vector == nullptr) {
    sf->line_vector_length = INITIAL_LINE_VECTOR_LENGTH;
    sf->line_vector = static_cast<linetable *>(xmalloc(LINETABLE_SIZE(sf->line_vector_length)));
    sf->line_vector->nitems = 0;
    line_numbers_recorded = 1;
  }
  // Grown before it would fill, so a vector is never completely full.
  if (sf->line_vector->nitems + 1 >= sf->line_vector_length) {
    sf->line_vector_length *= 2;
    sf->line_vector =
        static_cast<linetable *>(xrealloc(sf->line_vector, LINETABLE_SIZE(sf->line_vector_length)));
  }
  // An architecture whose addresses carry no extra bits is not asked (the
  // ask is traced at the highest architecture debug level, so it stays).
  if (current_kivarch != nullptr && current_kivarch->addr_bits_remove != nullptr &&
      (current_kivarch->addr_bits_remove != core_addr_identity || kivarch_debug >= 2))
    pc = kivarch_addr_bits_remove(current_kivarch, pc);
  linetable_entry *e = &sf->line_vector->item[sf->line_vector->nitems++];
  e->line = line;
  e->pc = pc;
}

void record_debugformat(const char *format)
{
  if (current_subfile == nullptr)
    return;
  xfree(current_subfile->debugformat);
  current_subfile->debugformat = xstrdup(format);
}

/* Units.  */

void start_symtab(char *name, const char *dirname, CORE_ADDR start_addr)
{
  last_source_file = name;
  last_source_start_addr = start_addr;
  file_symbols = nullptr;
  global_symbols = nullptr;
  within_function = 0;
  line_numbers_recorded = 0;

  if (context_stack == nullptr) {
    context_stack_size = INITIAL_CONTEXT_STACK_SIZE;
    context_stack = static_cast<context_stack_entry *>(
        xmalloc(context_stack_size * sizeof(context_stack_entry)));
  }
  context_stack_depth = 0;

  subfiles = nullptr;
  current_subfile = nullptr;
  start_subfile(name, dirname);
}

context_stack_entry *push_context(int depth, CORE_ADDR start_addr)
{
  if (context_stack_depth == context_stack_size) {
    context_stack_size *= 2;
    context_stack = static_cast<context_stack_entry *>(
        xrealloc(context_stack, context_stack_size * sizeof(context_stack_entry)));
  }
  context_stack_entry *ctx = &context_stack[context_stack_depth++];
  ctx->depth = depth;
  ctx->locals = local_symbols;
  ctx->params = param_symbols;
  ctx->old_blocks = pending_blocks;
  ctx->start_addr = start_addr;
  ctx->end_addr = 0;
  ctx->name = nullptr;
  local_symbols = nullptr;
  param_symbols = nullptr;
  return ctx;
}

context_stack_entry *pop_context(void)
{
  kiv_assert(context_stack_depth > 0);
  return &context_stack[--context_stack_depth];
}

static bool compare_line_entries(const linetable_entry &a, const linetable_entry &b)
{
  if (a.pc != b.pc)
    return a.pc < b.pc;
  return a.line < b.line;
}

// Sorts the line table by address, lines of one address by number; most
// tables come in order already and are only checked.
static void sort_line_entries(linetable *lt)
{
  auto before = [](const linetable_entry &a, const linetable_entry &b) {
    return compare_line_entries(a, b);
  };
  linetable_entry *first = lt->item, *last = lt->item + lt->nitems;
  if (!std::is_sorted(first, last, before))
    std::stable_sort(first, last, before);
}

// Frees SF with everything it holds.
static void free_subfile(subfile *sf)
{
  xfree(sf->name);
  xfree(sf->dirname);
  xfree(sf->line_vector);
  xfree(sf->debugformat);
  xfree(sf);
}

void abandon_symtab(void)
{
  for (subfile *sf = subfiles, *next; sf != nullptr; sf = next) {
    next = sf->next;
    free_subfile(sf);
  }
  subfiles = nullptr;
  current_subfile = nullptr;
  last_source_file = nullptr;
  // The symbols of the scopes still open: the innermost scope's, and the
  // outer ones' that its context saved.
  free_list(&local_symbols);
  free_list(&param_symbols);
  for (int i = 0; i < context_stack_depth; i++) {
    free_list(&context_stack[i].locals);
    free_list(&context_stack[i].params);
  }
  context_stack_depth = 0;
}

// The symtab of subfile SF over blockvector BV.
static symtab *make_subfile_symtab(subfile *sf, blockvector *bv, objfile *objf, int section)
{
  bool reordered = (objf->flags & OBJF_REORDERED) != 0;
  if (sf->line_vector != nullptr && reordered)
    sort_line_entries(sf->line_vector);

  symtab *st = allocate_symtab(sf->name != nullptr ? sf->name : "", objf);
  BLOCKVECTOR(st) = bv;
  st->macro_table = pending_macros;
  if (sf->line_vector != nullptr) {
    size_t bytes = LINETABLE_SIZE(sf->line_vector->nitems);
    st->linetable = static_cast<linetable *>(objfile_obstack_alloc(objf, bytes));
    std::memcpy(st->linetable, sf->line_vector, bytes);
  } else {
    st->linetable = nullptr;
  }
  st->block_line_section = section;
  if (sf->dirname != nullptr)
    st->dirname = objfile_intern_string(objf, sf->dirname, std::strlen(sf->dirname));
  st->free_code = free_linetable;
  st->free_func = nullptr;
  st->language = sf->language;
  if (sf->debugformat != nullptr)
    st->debugformat = objfile_intern_string(objf, sf->debugformat, std::strlen(sf->debugformat));
  st->primary = 0;
  return st;
}

// Sorts the pending blocks so that start addresses descend along the list
// (and so ascend in the blockvector); blocks of one start address keep
// their order.  A unit of thousands of functions has as many blocks, so
// the list is sorted as an array rather than by swapping neighbours.
static void sort_pending_blocks(void)
{
  std::vector<block *> blocks;
  for (pending_block *p = pending_blocks; p != nullptr; p = p->next)
    blocks.push_back(p->block);
  auto later = [](const block *a, const block *b) { return BLOCK_START(a) > BLOCK_START(b); };
  if (std::is_sorted(blocks.begin(), blocks.end(), later))
    return;
  std::stable_sort(blocks.begin(), blocks.end(), later);
  size_t i = 0;
  for (pending_block *p = pending_blocks; p != nullptr; p = p->next)
    p->block = blocks[i++];
}

symtab *end_symtab(CORE_ADDR end_addr, objfile *objf, int section)
{
  if (context_stack_depth > 0) {
    // Inner scopes that damaged input left open are folded into the
    // outermost one: its symbols and blocks stay, and the function that
    // opened it still gets its block rather than a symbol without one.
    if (context_stack_depth > 1) {
      complaint(&symfile_complaints, "Context stack not empty in end_symtab");
      context_stack_depth = 1;
    }
    context_stack_entry *cstk = pop_context();
    finish_block(cstk->name, &local_symbols, cstk->old_blocks, cstk->start_addr, end_addr, objf);
  }

  if (objf->flags & OBJF_REORDERED)
    sort_pending_blocks();

  blockvector *bv = nullptr;
  if (pending_blocks != nullptr || file_symbols != nullptr || global_symbols != nullptr ||
      line_numbers_recorded || pending_macros != nullptr) {
    finish_block(nullptr, &file_symbols, nullptr, last_source_start_addr, end_addr, objf);
    finish_block(nullptr, &global_symbols, nullptr, last_source_start_addr, end_addr, objf);
    bv = build_blockvector(objf);
  }

  symtab *primary = nullptr;
  subfile *next;
  for (subfile *sf = subfiles; sf != nullptr; sf = next) {
    next = sf->next;
    if (bv != nullptr) {
      symtab *st = make_subfile_symtab(sf, bv, objf, section);
      // The oldest subfile is the one start_symtab named.
      if (next == nullptr) {
        st->primary = 1;
        primary = st;
      }
    }
    free_subfile(sf);
  }

  last_source_file = nullptr;
  current_subfile = nullptr;
  pending_macros = nullptr;
  subfiles = nullptr;
  return primary;
}
