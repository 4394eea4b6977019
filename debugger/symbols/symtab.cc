// Symbols and symbol lookup: the full symbols of a name in the blocks, the
// symtabs and the partial symtabs they are read in from; symtabs and lines
// by pc; the searches of "info functions" and its kin; and the completion
// of symbol names.  The partial symbols' own lookups are in psymtab.cc,
// the table of names in symbol-names.cc.

#include "debugger/symbols/symtab.h"

#include "debugger/symbols/overlay.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "utility/cplus-dem.h"
#include "utility/lbasename.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

type *builtin_type_error;

const block *block_found;

// The objfile slot of the static partial-symbol index (below).
static const struct objfile_data *static_psymtab_index_key;

// The program's main function as a reader named it, or null for "main".
static char *main_function_name;

static void variables_info(char *regexp, int from_tty);
static void functions_info(char *regexp, int from_tty);
static void types_info(char *regexp, int from_tty);
static void sources_info(char *args, int from_tty);

void _initialize_symtab(void)
{
  add_info("variables", variables_info,
           "All global and static variable names, or those matching REGEXP.");
  add_info("functions", functions_info, "All function names, or those matching REGEXP.");
  add_info("types", types_info, "All type names, or those matching REGEXP.");
  add_info("sources", sources_info, "Source files in the program.");
  if (dbx_commands)
    add_com("whereis", class_info, variables_info,
            "All global and static variable names, or those matching REGEXP.");
  if (xdb_commands) {
    add_com("lf", class_info, sources_info, "Source files in the program");
    add_com("lg", class_info, variables_info,
            "All global and static variable names, or those matching REGEXP.");
  }
  if (static_psymtab_index_key == nullptr)
    static_psymtab_index_key = register_objfile_data();
  // Commands complete symbol names by default.
  symbol_completion_hook = make_symbol_completion_list;
  source_files_completion_hook = make_source_files_completion_list;
  builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
}

/* Records.  */

bool address_class_is_argument(int aclass)
{
  switch (aclass) {
  case LOC_ARGUMENT:
  case LOC_REF_ARG:
  case LOC_REG_ARGUMENT:
  case LOC_REGPARM_ADDR:
  case LOC_FRAME_ARGUMENT:
  case LOC_BASEREG_ARGUMENT:
  case LOC_COMPUTED_ARGUMENT: return true;
  default: return false;
  }
}

void init_sal(symtab_and_line *sal)
{
  sal->symtab = nullptr;
  sal->section = nullptr;
  sal->line = 0;
  sal->pc = 0;
  sal->end = 0;
}

// True when NAME is a C++ operator's name: "operator" followed by
// something that cannot continue an identifier.
static bool is_operator_method_name(const char *name)
{
  if (std::strncmp(name, "operator", 8) != 0)
    return false;
  unsigned char c = static_cast<unsigned char>(name[8]);
  return c != '_' && !std::isalnum(c);
}

char *kiv_mangle_name(type *t, int method_id, int signature_id)
{
  method_fieldlist *list = &TYPE_FN_FIELDLISTS(t)[method_id];
  method_field *f = &list->methods[signature_id];
  const char *field_name = list->name != nullptr ? list->name : "";
  const char *physname = f->physname != nullptr ? f->physname : "";
  const char *class_name = type_name_no_tag(t);

  if ((physname[0] == '_' && physname[1] == 'Z') || is_operator_method_name(field_name))
    return xstrdup(physname);

  // Old-style stubs name constructors "__ct..." or by the class's name and
  // destructors "__dt..." or with a leading '~'.
  bool full_ctor = std::strncmp(physname, "__ct", 4) == 0;
  bool is_constructor =
      full_ctor || (class_name != nullptr && std::strcmp(field_name, class_name) == 0);
  bool is_destructor = std::strncmp(physname, "__dt", 4) == 0 || physname[0] == '~';
  if (is_destructor || full_ctor)
    return xstrdup(physname);

  std::string result;
  if (!is_constructor)
    result = field_name;
  result += "__";
  if (f->is_const)
    result += 'C';
  if (f->is_volatile)
    result += 'V';
  bool keep_class = physname[0] != 't' && physname[0] != 'Q';
  if (keep_class && class_name != nullptr) {
    result += std::to_string(std::strlen(class_name));
    result += class_name;
  }
  result += physname;
  return xstrdup(result.c_str());
}

/* Source files.  */

// The absolute name of ST's source file: its cached full name, else its
// file name joined to its compilation directory (heap text).
static char *symtab_full_path(symtab *st)
{
  // The source-file code finds it along the source path and caches it.
  if (symtab_to_fullname(st) != nullptr)
    return xstrdup(st->fullname);
  if (st->filename[0] == '/' || st->dirname == nullptr)
    return xfullpath(st->filename);
  std::string joined = std::string(st->dirname) + "/" + st->filename;
  return xfullpath(joined.c_str());
}

static char *psymtab_full_path(const partial_symtab *pst)
{
  if (pst->fullname != nullptr)
    return xstrdup(pst->fullname);
  if (pst->filename[0] == '/' || pst->dirname == nullptr)
    return xfullpath(pst->filename);
  std::string joined = std::string(pst->dirname) + "/" + pst->filename;
  return xfullpath(joined.c_str());
}

// Whether FILENAME (with FULL, computed lazily) matches NAME: equal text,
// or for an absolute NAME an equal full path or an equal resolved path.
struct file_name_query {
  const char *name;
  char *full_path;
  char *real_path;
};

static bool full_name_matches(const file_name_query &q, char *candidate_full)
{
  bool match = q.full_path != nullptr && std::strcmp(candidate_full, q.full_path) == 0;
  if (!match && q.real_path != nullptr) {
    char *real = kiv_realpath(candidate_full);
    match = real != nullptr && std::strcmp(real, q.real_path) == 0;
    xfree(real);
  }
  return match;
}

static bool has_dir_part(const char *name)
{
  return lbasename(name) != name;
}

symtab *lookup_symtab(const char *name)
{
  file_name_query q{name, nullptr, nullptr};
  if (name[0] == '/') {
    q.full_path = xfullpath(name);
    q.real_path = kiv_realpath(name);
  }
  symtab *result = nullptr;
  for (int attempt = 0; attempt < 2 && result == nullptr; ++attempt) {
    objfile *objf;
    symtab *st;
    ALL_SYMTABS(objf, st)
    {
      if (std::strcmp(st->filename, name) == 0) {
        result = st;
        break;
      }
      if (q.full_path != nullptr) {
        char *full = symtab_full_path(st);
        bool match = full_name_matches(q, full);
        xfree(full);
        if (match) {
          result = st;
          break;
        }
      }
    }
    if (result != nullptr)
      break;
    if (!has_dir_part(name)) {
      ALL_SYMTABS(objf, st)
      if (std::strcmp(lbasename(st->filename), name) == 0) {
        result = st;
        goto done;
      }
    }
    {
      partial_symtab *ps = lookup_partial_symtab(name);
      if (ps == nullptr)
        break;
      if (ps->readin) {
        xfree(q.full_path);
        xfree(q.real_path);
        error("Internal: readin %s pst for `%s' found when no symtab found.", ps->filename, name);
      }
      result = psymtab_to_symtab(ps);
      // An include file's symtab is made under another name: look again
      // now that the unit is read in (once: the partial symtab is read in
      // from here on and is not found again).
    }
  }
done:
  xfree(q.full_path);
  xfree(q.real_path);
  return result;
}

partial_symtab *lookup_partial_symtab(const char *name)
{
  file_name_query q{name, nullptr, nullptr};
  if (name[0] == '/') {
    q.full_path = xfullpath(name);
    q.real_path = kiv_realpath(name);
  }
  partial_symtab *result = nullptr;
  objfile *objf;
  partial_symtab *pst;
  ALL_PSYMTAB_FILES(objf, pst)
  {
    if (std::strcmp(pst->filename, name) == 0) {
      result = pst;
      goto done;
    }
    if (q.full_path != nullptr) {
      char *full = psymtab_full_path(pst);
      bool match = full_name_matches(q, full);
      xfree(full);
      if (match) {
        result = pst;
        goto done;
      }
    }
  }
  if (!has_dir_part(name)) {
    ALL_PSYMTAB_FILES(objf, pst)
    if (std::strcmp(lbasename(pst->filename), name) == 0) {
      result = pst;
      goto done;
    }
  }
done:
  xfree(q.full_path);
  xfree(q.real_path);
  return result;
}

/* Name lookup.  */

// The symtab whose global block holds the start of BL, or null.
static symtab *symtab_of_block(const block *bl, objfile **objfp)
{
  objfile *objf;
  symtab *st;
  ALL_SYMTABS(objf, st)
  {
    blockvector *bv = BLOCKVECTOR(st);
    if (bv == nullptr)
      continue;
    const block *gb = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK);
    if (BLOCK_START(gb) <= BLOCK_START(bl) && BLOCK_START(bl) < BLOCK_END(gb)) {
      *objfp = objf;
      return st;
    }
  }
  *objfp = nullptr;
  return nullptr;
}

symbol *lookup_block_symbol(const block *bl, const char *name, const char *linkage_name,
                            domain_enum domain)
{
  dict_iterator iter;
  if (BLOCK_FUNCTION(bl) == nullptr) {
    for (symbol *sym = dict_iter_name_first(BLOCK_DICT(bl), name, &iter); sym != nullptr;
         sym = dict_iter_name_next(name, &iter))
      if (SYMBOL_DOMAIN(sym) == domain &&
          (linkage_name == nullptr || std::strcmp(SYMBOL_LINKAGE_NAME(sym), linkage_name) == 0))
        return sym;
    return nullptr;
  }
  // In a function's block a local hides an argument of the same name; if
  // only arguments match, the last one wins.
  symbol *sym_found = nullptr;
  for (symbol *sym = dict_iter_name_first(BLOCK_DICT(bl), name, &iter); sym != nullptr;
       sym = dict_iter_name_next(name, &iter)) {
    if (SYMBOL_DOMAIN(sym) != domain ||
        (linkage_name != nullptr && std::strcmp(SYMBOL_LINKAGE_NAME(sym), linkage_name) != 0))
      continue;
    sym_found = sym;
    if (!address_class_is_argument(SYMBOL_CLASS(sym)))
      break;
  }
  return sym_found;
}

symbol *lookup_symbol_aux_block(const char *name, const char *linkage_name, const block *bl,
                                domain_enum domain, symtab **symtab_out)
{
  symbol *sym = lookup_block_symbol(bl, name, linkage_name, domain);
  if (sym == nullptr)
    return nullptr;
  block_found = bl;
  objfile *objf = nullptr;
  symtab *st = symtab_of_block(bl, &objf);
  if (symtab_out != nullptr)
    *symtab_out = st;
  return fixup_symbol_section(sym, objf);
}

// Block INDEX (global or static) of every symtab.
static symbol *lookup_symbol_all_symtabs(int index, const char *name, const char *linkage_name,
                                         domain_enum domain, symtab **symtab_out)
{
  objfile *objf;
  symtab *st;
  ALL_SYMTABS(objf, st)
  {
    blockvector *bv = BLOCKVECTOR(st);
    if (bv == nullptr || BLOCKVECTOR_NBLOCKS(bv) <= index)
      continue;
    const block *bl = BLOCKVECTOR_BLOCK(bv, index);
    symbol *sym = lookup_block_symbol(bl, name, linkage_name, domain);
    if (sym != nullptr) {
      block_found = bl;
      if (symtab_out != nullptr)
        *symtab_out = st;
      return fixup_symbol_section(sym, objf);
    }
  }
  return nullptr;
}

[[noreturn]] static void psymtab_symbol_missing(int index, const char *name,
                                                const partial_symtab *ps)
{
  error("Internal: %s symbol `%s' found in %s psymtab but not in symtab.\n%s may be an inlined "
        "function, or may be a template function\n(if a template, try specifying an "
        "instantiation: %s<type>).",
        index == GLOBAL_BLOCK ? "global" : "static", name, ps->filename, name, name);
}

/* An index of the static partial symbols of an objfile by name hash, so
   that looking up a static name does not scan every partial symtab's
   unsorted static slice.  Each bucket lists, in partial-symtab order, the
   partial symtabs holding a static partial symbol of that hash (a
   superset of those that match: msymbol_hash_iw skips blanks and stops
   at "(" as the name comparison does).  It lives in the objfile's pool
   and is rebuilt when the objfile's partial symtabs change.  */

struct static_psymtab_node {
  partial_symtab *pst;
  static_psymtab_node *next;
};

struct static_psymtab_index {
  unsigned nbuckets;
  static_psymtab_node **buckets;
  // What the index was built from.
  partial_symtab *psymtabs;
  int npsymtabs;
  partial_symbol **static_next;
};

static void *pool_zalloc(objfile *objf, size_t len)
{
  void *p = objfile_obstack_alloc(objf, len);
  std::memset(p, 0, len);
  return p;
}

// The index of OBJF's static partial symbols, or null when the objfile
// has no slot for it (made before the index was registered).
static static_psymtab_index *static_index(objfile *objf)
{
  if (static_psymtab_index_key == nullptr)
    static_psymtab_index_key = register_objfile_data();
  if (!objfile_has_data_slot(objf, static_psymtab_index_key))
    return nullptr;

  int npsymtabs = 0;
  int nsyms = 0;
  for (partial_symtab *ps = objf->psymtabs; ps != nullptr; ps = ps->next) {
    npsymtabs++;
    nsyms += ps->n_static_syms;
  }
  auto *idx = static_cast<static_psymtab_index *>(objfile_data(objf, static_psymtab_index_key));
  if (idx != nullptr && idx->psymtabs == objf->psymtabs && idx->npsymtabs == npsymtabs &&
      idx->static_next == objf->static_psymbols.next)
    return idx;

  idx = static_cast<static_psymtab_index *>(pool_zalloc(objf, sizeof(static_psymtab_index)));
  idx->nbuckets = static_cast<unsigned>(nsyms / 4 + 1);
  idx->buckets = static_cast<static_psymtab_node **>(
      pool_zalloc(objf, idx->nbuckets * sizeof(static_psymtab_node *)));
  idx->psymtabs = objf->psymtabs;
  idx->npsymtabs = npsymtabs;
  idx->static_next = objf->static_psymbols.next;
  // Appended in partial-symtab order, once per partial symtab a bucket.
  std::vector<static_psymtab_node **> tails(idx->nbuckets);
  for (unsigned i = 0; i < idx->nbuckets; i++)
    tails[i] = &idx->buckets[i];
  for (partial_symtab *ps = objf->psymtabs; ps != nullptr; ps = ps->next) {
    if (objf->static_psymbols.list == nullptr)
      break;
    for (int i = 0; i < ps->n_static_syms; i++) {
      partial_symbol *p = objf->static_psymbols.list[ps->statics_offset + i];
      unsigned h = msymbol_hash_iw(SYMBOL_SEARCH_NAME(p)) % idx->nbuckets;
      static_psymtab_node **tail = tails[h];
      // The node just before the tail is this partial symtab's when it
      // already listed a symbol of this bucket.
      if (tail != &idx->buckets[h]) {
        auto *last = reinterpret_cast<static_psymtab_node *>(reinterpret_cast<char *>(tail) -
                                                             offsetof(static_psymtab_node, next));
        if (last->pst == ps)
          continue;
      }
      auto *node =
          static_cast<static_psymtab_node *>(pool_zalloc(objf, sizeof(static_psymtab_node)));
      node->pst = ps;
      *tail = node;
      tails[h] = &node->next;
    }
  }
  set_objfile_data(objf, static_psymtab_index_key, idx);
  return idx;
}

// Reads in PS, which lists NAME in its INDEX slice, and looks the name up
// in its blocks.
static symbol *psymtab_symbol(partial_symtab *ps, objfile *objf, int index, const char *name,
                              const char *linkage_name, domain_enum domain, symtab **symtab_out);

// The global or static partial symbols of every unread partial symtab:
// the first that lists the name is read in and its blocks searched.
static symbol *lookup_symbol_all_psymtabs(int index, const char *name, const char *linkage_name,
                                          domain_enum domain, symtab **symtab_out)
{
  objfile *objf;
  partial_symtab *ps;
  if (index == STATIC_BLOCK && linkage_name == nullptr) {
    ALL_OBJFILES(objf)
    {
      // The units that wait and may hold the name are read first: the
      // index lists the symbols of units read.
      for (ps = objf->psymtabs; objf->deferred_psymbol_units > 0 && ps != nullptr; ps = ps->next)
        if (ps->symbols_deferred &&
            (!psymtab_knows_names(ps) || deferred_psymtab_may_hold(ps, name)))
          psymtab_with_symbols(ps);
      static_psymtab_index *idx = static_index(objf);
      if (idx == nullptr) {
        ALL_OBJFILE_NAMED_PSYMTABS(objf, ps)
        if (!ps->readin && lookup_partial_symbol(ps, name, nullptr, 0, domain) != nullptr)
          return psymtab_symbol(ps, objf, index, name, linkage_name, domain, symtab_out);
        continue;
      }
      unsigned h = msymbol_hash_iw(name) % idx->nbuckets;
      for (static_psymtab_node *n = idx->buckets[h]; n != nullptr; n = n->next)
        if (!n->pst->readin && lookup_partial_symbol(n->pst, name, nullptr, 0, domain) != nullptr)
          return psymtab_symbol(n->pst, objf, index, name, linkage_name, domain, symtab_out);
    }
    return nullptr;
  }
  ALL_NAMED_PSYMTABS(objf, ps)
  {
    if (ps->readin)
      continue;
    // A type's qualified name (the scope of a method a breakpoint names,
    // most often) in a unit whose symbols wait: the unit's reader tells
    // whether the unit lists it, for far less than making its symbols;
    // where it cannot tell, the symbols answer.
    bool listed = domain == DOMAIN_STRUCT && index == GLOBAL_BLOCK && linkage_name == nullptr &&
                  psymtab_defines_type(ps, name);
    if (!listed &&
        lookup_partial_symbol(ps, name, linkage_name, index == GLOBAL_BLOCK, domain) == nullptr)
      continue;
    return psymtab_symbol(ps, objf, index, name, linkage_name, domain, symtab_out);
  }
  return nullptr;
}

static symbol *psymtab_symbol(partial_symtab *ps, objfile *objf, int index, const char *name,
                              const char *linkage_name, domain_enum domain, symtab **symtab_out)
{
  {
    symtab *st = psymtab_to_symtab(ps);
    if (st == nullptr || BLOCKVECTOR(st) == nullptr)
      psymtab_symbol_missing(index, name, ps);
    blockvector *bv = BLOCKVECTOR(st);
    const block *bl = BLOCKVECTOR_BLOCK(bv, index);
    symbol *sym = lookup_block_symbol(bl, name, linkage_name, domain);
    if (sym == nullptr) {
      // Some compilers list a static as a global or the other way round.
      bl = BLOCKVECTOR_BLOCK(bv, index == GLOBAL_BLOCK ? STATIC_BLOCK : GLOBAL_BLOCK);
      sym = lookup_block_symbol(bl, name, linkage_name, domain);
      if (sym == nullptr)
        psymtab_symbol_missing(index, name, ps);
    }
    block_found = bl;
    if (symtab_out != nullptr)
      *symtab_out = st;
    return fixup_symbol_section(sym, objf);
  }
}

symbol *lookup_symbol_static(const char *name, const char *linkage_name, const block *bl,
                             domain_enum domain, symtab **symtab_out)
{
  const block *static_block = block_static_block(bl);
  if (static_block == nullptr)
    return nullptr;
  return lookup_symbol_aux_block(name, linkage_name, static_block, domain, symtab_out);
}

symbol *lookup_symbol_global(const char *name, const char *linkage_name, domain_enum domain,
                             symtab **symtab_out)
{
  symbol *sym = lookup_symbol_all_symtabs(GLOBAL_BLOCK, name, linkage_name, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  return lookup_symbol_all_psymtabs(GLOBAL_BLOCK, name, linkage_name, domain, symtab_out);
}

symbol *basic_lookup_symbol_nonlocal(const char *name, const char *linkage_name, const block *bl,
                                     domain_enum domain, symtab **symtab_out)
{
  symbol *sym = lookup_symbol_static(name, linkage_name, bl, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  return lookup_symbol_global(name, linkage_name, domain, symtab_out);
}

// Searches local blocks, then nonlocal scopes, then every static scope.
static symbol *lookup_symbol_in_order(const char *name, const char *linkage_name, const block *bl,
                                      domain_enum domain, int *is_a_field_of_this,
                                      symtab **symtab_out)
{
  if (is_a_field_of_this != nullptr)
    *is_a_field_of_this = 0;

  const block *static_block = block_static_block(bl);
  if (static_block != nullptr)
    for (const block *b = bl; b != static_block; b = BLOCK_SUPERBLOCK(b)) {
      symbol *sym = lookup_symbol_aux_block(name, linkage_name, b, domain, symtab_out);
      if (sym != nullptr)
        return sym;
    }

  // Inside a method, a member of the object (or of one of its bases)
  // hides the file-level and global names: the caller is told to read it
  // through `this'.
  if (is_a_field_of_this != nullptr && current_language != nullptr &&
      current_language->value_of_this != nullptr) {
    value *this_val = current_language->value_of_this(0);
    if (this_val != nullptr && check_field(this_val, name)) {
      *is_a_field_of_this = 1;
      if (symtab_out != nullptr)
        *symtab_out = nullptr;
      return nullptr;
    }
  }

  // The language's own scope rules (C++ namespaces) where it has them.
  symbol *sym =
      current_language != nullptr && current_language->lookup_symbol_nonlocal != nullptr
          ? current_language->lookup_symbol_nonlocal(name, linkage_name, bl, domain, symtab_out)
          : basic_lookup_symbol_nonlocal(name, linkage_name, bl, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  sym = lookup_symbol_all_symtabs(STATIC_BLOCK, name, linkage_name, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  sym = lookup_symbol_all_psymtabs(STATIC_BLOCK, name, linkage_name, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  // In C++ the names of a file-level anonymous namespace are names of
  // their file; from outside it (no frame there), as for the file's other
  // static names, every file is searched.
  if (current_language != nullptr && current_language->language == language_cplus &&
      linkage_name == nullptr && strstr(name, "(anonymous namespace)") == nullptr) {
    std::string anon = std::string("(anonymous namespace)::") + name;
    sym = lookup_symbol_all_symtabs(STATIC_BLOCK, anon.c_str(), nullptr, domain, symtab_out);
    if (sym == nullptr)
      sym = lookup_symbol_all_psymtabs(STATIC_BLOCK, anon.c_str(), nullptr, domain, symtab_out);
    if (sym != nullptr)
      return sym;
  }
  if (symtab_out != nullptr)
    *symtab_out = nullptr;
  return nullptr;
}

symbol *lookup_symbol(const char *name, const block *bl, domain_enum domain,
                      int *is_a_field_of_this, symtab **symtab_out)
{
  const char *modified_name = name;
  const char *linkage_name = nullptr;
  char *demangled = nullptr;
  int lang = current_language != nullptr ? current_language->language : language_unknown;
  if (lang == language_cplus)
    demangled = cplus_demangle(name, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_RET_DROP);
  else if (lang == language_java)
    demangled = cplus_demangle(name, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA);
  if (demangled != nullptr) {
    modified_name = demangled;
    linkage_name = name;
  }

  // Without case sensitivity the name is looked up in lower case.
  std::string lowered;
  if (case_sensitivity == case_sensitive_off) {
    lowered = name;
    for (char &c : lowered)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    modified_name = lowered.c_str();
  }

  symbol *sym;
  try {
    sym = lookup_symbol_in_order(modified_name, linkage_name, bl, domain, is_a_field_of_this,
                                 symtab_out);
  } catch (...) {
    std::free(demangled);
    throw;
  }
  std::free(demangled);
  return sym;
}

/* Transparent types.  */

static bool type_is_opaque(type *t)
{
  t = check_typedef(t);
  return (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) &&
         TYPE_NFIELDS(t) == 0 && TYPE_CPLUS_SPECIFIC(t) != nullptr && TYPE_NFN_FIELDS(t) == 0;
}

// lookup_block_symbol for a global or static block, with HASH the name's
// msymbol_hash_iw taken once for all the blocks a search visits.
static symbol *lookup_global_block_symbol(const block *bl, const char *name, unsigned int hash,
                                          domain_enum domain)
{
  if (BLOCK_FUNCTION(bl) != nullptr)
    return lookup_block_symbol(bl, name, nullptr, domain);
  dict_iterator iter;
  for (symbol *sym = dict_iter_name_first_hashed(BLOCK_DICT(bl), name, hash, &iter); sym != nullptr;
       sym = dict_iter_name_next(name, &iter))
    if (SYMBOL_DOMAIN(sym) == domain)
      return sym;
  return nullptr;
}

// The complete type of NAME in block INDEX of the symtabs, and of the
// partial symtabs not yet read in (searching block INDEX, then the other).
// *SEEN is set when some block or partial symtab holds the name at all.
static type *transparent_in_symtabs(const char *name, int index, bool *seen)
{
  unsigned int hash = msymbol_hash_iw(name);
  objfile *objf;
  symtab *st;
  // The symtabs of a unit's include files share its blockvector and follow
  // one another: the block is searched once for all of them.
  const blockvector *prev_bv = nullptr;
  symbol *prev_sym = nullptr;
  ALL_SYMTABS(objf, st)
  {
    blockvector *bv = BLOCKVECTOR(st);
    if (bv == nullptr)
      continue;
    symbol *sym = prev_sym;
    if (bv != prev_bv)
      sym = lookup_global_block_symbol(BLOCKVECTOR_BLOCK(bv, index), name, hash, DOMAIN_STRUCT);
    prev_bv = bv;
    prev_sym = sym;
    if (sym == nullptr)
      continue;
    *seen = true;
    if (!type_is_opaque(SYMBOL_TYPE(sym)))
      return SYMBOL_TYPE(sym);
  }
  partial_symtab *ps;
  ALL_NAMED_PSYMTABS(objf, ps)
  {
    if (ps->readin ||
        lookup_partial_symbol(ps, name, nullptr, index == GLOBAL_BLOCK, DOMAIN_STRUCT) == nullptr)
      continue;
    *seen = true;
    st = psymtab_to_symtab(ps);
    if (st == nullptr || BLOCKVECTOR(st) == nullptr)
      psymtab_symbol_missing(index, name, ps);
    blockvector *bv = BLOCKVECTOR(st);
    symbol *sym = lookup_block_symbol(BLOCKVECTOR_BLOCK(bv, index), name, nullptr, DOMAIN_STRUCT);
    if (sym == nullptr) {
      int other = index == GLOBAL_BLOCK ? STATIC_BLOCK : GLOBAL_BLOCK;
      sym = lookup_block_symbol(BLOCKVECTOR_BLOCK(bv, other), name, nullptr, DOMAIN_STRUCT);
      if (sym == nullptr)
        psymtab_symbol_missing(index, name, ps);
    }
    if (!type_is_opaque(SYMBOL_TYPE(sym)))
      return SYMBOL_TYPE(sym);
  }
  return nullptr;
}

/* Names that no symtab and no unread partial symtab holds as a struct,
   union or enum tag, with the count of symbol-table changes when that was
   found.  Such a search looks at nothing but the tables, so it fails again
   the same way until they change; a declaration-only class is looked up
   once for every unit that declares it, and each search would otherwise
   visit every symtab.  Forgotten at the start of each command.  */
struct absent_tag_key {
  std::string name;
  int index;
  bool operator==(const absent_tag_key &o) const { return index == o.index && name == o.name; }
};
struct absent_tag_hash {
  size_t operator()(const absent_tag_key &k) const
  {
    return std::hash<std::string>()(k.name) ^ static_cast<size_t>(k.index);
  }
};
static std::unordered_map<absent_tag_key, unsigned long, absent_tag_hash> absent_tags;

void forget_type_lookups(void)
{
  absent_tags.clear();
}

static type *transparent_in_symtabs_remembered(const char *name, int index)
{
  absent_tag_key key{name, index};
  auto it = absent_tags.find(key);
  if (it != absent_tags.end()) {
    if (it->second == symbol_table_changes)
      return nullptr;
    absent_tags.erase(it);
  }
  unsigned long changes = symbol_table_changes;
  bool seen = false;
  type *t = transparent_in_symtabs(name, index, &seen);
  if (!seen && changes == symbol_table_changes)
    absent_tags.emplace(std::move(key), changes);
  return t;
}

type *basic_lookup_transparent_type(const char *name)
{
  type *t = transparent_in_symtabs_remembered(name, GLOBAL_BLOCK);
  return t != nullptr ? t : transparent_in_symtabs_remembered(name, STATIC_BLOCK);
}

type *lookup_transparent_type(const char *name)
{
  if (current_language != nullptr && current_language->lookup_transparent_type != nullptr)
    return current_language->lookup_transparent_type(name);
  return basic_lookup_transparent_type(name);
}

/* Symtabs and lines by pc.  */

// The symtab of a pc, found afresh.  *KEPT is cleared when the answer came
// with a warning, which a remembered answer would not repeat.
static symtab *find_pc_sect_symtab_afresh(CORE_ADDR pc, kox_section *section, bool *kept)
{
  minimal_symbol *msym = lookup_minimal_symbol_by_pc_section(pc, section);
  if (msym != nullptr && msymbol_is_data(msym))
    return nullptr;

  symtab *best_s = nullptr;
  CORE_ADDR best_size = 0;
  objfile *objf;
  symtab *st;
  ALL_SYMTABS(objf, st)
  {
    blockvector *bv = BLOCKVECTOR(st);
    if (bv == nullptr)
      continue;
    const block *b = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK);
    if (!(BLOCK_START(b) <= pc && pc < BLOCK_END(b)))
      continue;
    CORE_ADDR size = BLOCK_END(b) - BLOCK_START(b);
    if (best_s != nullptr && size >= best_size)
      continue;
    if ((objf->flags & OBJF_REORDERED) && objf->psymtabs != nullptr) {
      partial_symtab *ps = find_pc_sect_psymtab(pc, section);
      if (ps != nullptr)
        return psymtab_to_symtab(ps);
    }
    if (section != nullptr) {
      bool in_section = false;
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(b, iter, sym)
      {
        fixup_symbol_section(sym, objf);
        if (SYMBOL_KOX_SECTION(sym) == section) {
          in_section = true;
          break;
        }
      }
      if (!in_section)
        continue;
    }
    best_s = st;
    best_size = size;
  }
  if (best_s != nullptr)
    return best_s;

  partial_symtab *ps = find_pc_sect_psymtab(pc, section);
  if (ps == nullptr)
    return nullptr;
  // A partial symtab read in without a symtab gave no symbols (its unit is
  // empty or damaged): the pc has none.  One with a symtab that does not
  // hold the pc is inconsistent.
  if (ps->readin && ps->symtab == nullptr)
    return nullptr;
  if (ps->readin) {
    *kept = false;
    warning("(Internal error: pc 0x%s in read in psymtab, but not in symtab.)\n", paddr_nz(pc));
  }
  return psymtab_to_symtab(ps);
}

// While a pc_symtab_memo lives, the symtab of a pc is remembered for the
// span of addresses around it over which the search above cannot answer
// otherwise: every address the search compares the pc with (the bounds of
// sections, units and partial units, the minimal symbols and the functions
// of the partial units next to it) lies outside the span.  Spans found in
// the same state of the symbol tables partition the addresses, so they are
// kept by their start.  Reading in a symtab or making or freeing an object
// file changes that state, and the spans are forgotten.
namespace {
struct symtab_span {
  uint64_t end;
  symtab *st;
};
// The functions of a partial symtab by address, and for equal addresses in
// the order the linear search meets them.
struct function_at {
  CORE_ADDR addr;
  partial_symbol *ps;
};
struct pc_symtab_spans {
  unsigned long generation = 0;
  unsigned long table_changes = 0;
  std::map<uint64_t, symtab_span> spans;
  std::map<const partial_symtab *, std::vector<function_at>> functions;
};
pc_symtab_spans *pc_spans;

const std::vector<function_at> &functions_by_address(const partial_symtab *pst)
{
  psymtab_with_symbols(const_cast<partial_symtab *>(pst));
  auto [at, made] = pc_spans->functions.try_emplace(pst);
  std::vector<function_at> &list = at->second;
  if (!made)
    return list;
  const objfile *objf = pst->objfile;
  // Symbols at one address stay in their order: the globals sorted by
  // name, then the statics.  Globals still waiting for their sort take
  // that order here, among those of one address only.
  struct ranked {
    function_at f;
    bool global;
  };
  std::vector<ranked> found;
  auto add = [&](partial_symbol **p, int count, bool global) {
    for (int i = 0; i < count; ++i)
      if (PSYMBOL_DOMAIN(p[i]) == DOMAIN_VAR && PSYMBOL_CLASS(p[i]) == LOC_FUNCTION_BLOCK)
        found.push_back({{SYMBOL_VALUE_ADDRESS(p[i]), p[i]}, global});
  };
  if (objf->global_psymbols.list != nullptr)
    add(objf->global_psymbols.list + pst->globals_offset, pst->n_global_syms, true);
  if (objf->static_psymbols.list != nullptr)
    add(objf->static_psymbols.list + pst->statics_offset, pst->n_static_syms, false);
  bool by_name = pst->globals_unsorted != 0;
  std::stable_sort(found.begin(), found.end(), [by_name](const ranked &a, const ranked &b) {
    if (a.f.addr != b.f.addr)
      return a.f.addr < b.f.addr;
    if (!by_name || a.global != b.global)
      return a.global && !b.global;
    return a.global && psymbol_sorts_before(a.f.ps, b.f.ps);
  });
  list.reserve(found.size());
  for (const ranked &r : found)
    list.push_back(r.f);
  return list;
}

// Whether the memo is in force for the symbol tables as they are now;
// spans and lists of another state are dropped.
bool memo_current()
{
  if (pc_spans == nullptr || overlay_debugging || currently_reading_symtab != 0)
    return false;
  pc_symtab_spans &memo = *pc_spans;
  if (memo.generation != symtab_generation || memo.table_changes != symbol_table_changes) {
    memo.spans.clear();
    memo.functions.clear();
    memo.generation = symtab_generation;
    memo.table_changes = symbol_table_changes;
  }
  return true;
}

// Narrows [*LO, *HI) around PC to the side of B that PC is on.
inline void narrow_span(uint64_t b, CORE_ADDR pc, uint64_t *lo, uint64_t *hi)
{
  if (b <= pc) {
    if (b > *lo)
      *lo = b;
  } else if (b < *hi) {
    *hi = b;
  }
}

void symtab_search_span(CORE_ADDR pc, uint64_t *lo, uint64_t *hi)
{
  *lo = 0;
  *hi = uint64_t{std::numeric_limits<CORE_ADDR>::max()} + 1;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    objfile_section *s;
    ALL_OBJFILE_OSECTIONS(objf, s)
    {
      narrow_span(s->addr, pc, lo, hi);
      narrow_span(s->endaddr, pc, lo, hi);
    }
    const minimal_symbol *m = objf->msymbols;
    const minimal_symbol *m_end =
        m + (objf->minimal_symbol_count > 0 ? objf->minimal_symbol_count : 0);
    const minimal_symbol *above =
        std::upper_bound(m, m_end, pc, [](CORE_ADDR a, const minimal_symbol &sym) {
          return a < SYMBOL_VALUE_ADDRESS(&sym);
        });
    if (above != m_end)
      narrow_span(SYMBOL_VALUE_ADDRESS(above), pc, lo, hi);
    if (above != m)
      narrow_span(SYMBOL_VALUE_ADDRESS(above - 1), pc, lo, hi);
    symtab *st;
    ALL_OBJFILE_SYMTABS(objf, st)
    {
      blockvector *bv = BLOCKVECTOR(st);
      if (bv == nullptr)
        continue;
      const block *b = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK);
      narrow_span(BLOCK_START(b), pc, lo, hi);
      narrow_span(BLOCK_END(b), pc, lo, hi);
    }
    for (partial_symtab *pst = objf->psymtabs; pst != nullptr; pst = pst->next) {
      narrow_span(pst->textlow, pc, lo, hi);
      narrow_span(pst->texthigh, pc, lo, hi);
      if (!psymtab_holds(pst, pc))
        continue;
      const std::vector<function_at> &list = functions_by_address(pst);
      auto above = std::upper_bound(list.begin(), list.end(), pc,
                                    [](CORE_ADDR a, const function_at &f) { return a < f.addr; });
      if (above != list.end())
        narrow_span(above->addr, pc, lo, hi);
      if (above != list.begin())
        narrow_span((above - 1)->addr, pc, lo, hi);
    }
  }
}
} // namespace

bool remembered_psymbol(partial_symtab *psymtab, CORE_ADDR pc, partial_symbol **found)
{
  if (!memo_current())
    return false;
  const std::vector<function_at> &list = functions_by_address(psymtab);
  auto above = std::upper_bound(list.begin(), list.end(), pc,
                                [](CORE_ADDR a, const function_at &f) { return a < f.addr; });
  *found = nullptr;
  if (above == list.begin())
    return true;
  CORE_ADDR addr = (above - 1)->addr;
  if (psymtab->textlow != 0 && addr < psymtab->textlow)
    return true;
  if (addr == 0) {
    *found = (above - 1)->ps;
    return true;
  }
  auto first = std::lower_bound(list.begin(), above, addr,
                                [](const function_at &f, CORE_ADDR a) { return f.addr < a; });
  *found = first->ps;
  return true;
}

pc_symtab_memo::pc_symtab_memo() : own_(pc_spans == nullptr)
{
  if (own_)
    pc_spans = new pc_symtab_spans;
}

pc_symtab_memo::~pc_symtab_memo()
{
  if (own_) {
    delete pc_spans;
    pc_spans = nullptr;
  }
}

symtab *find_pc_sect_symtab(CORE_ADDR pc, kox_section *section)
{
  bool kept = true;
  if (section != nullptr || !memo_current())
    return find_pc_sect_symtab_afresh(pc, section, &kept);
  pc_symtab_spans &memo = *pc_spans;
  auto at = memo.spans.upper_bound(pc);
  if (at != memo.spans.begin() && pc < (--at)->second.end)
    return at->second.st;
  unsigned long generation = symtab_generation, made = symbol_table_changes;
  symtab *st = find_pc_sect_symtab_afresh(pc, section, &kept);
  // An answer that read in a symtab is given once more by the next search
  // in the state it left, and remembered then.
  if (kept && generation == symtab_generation && made == symbol_table_changes && memo_current()) {
    uint64_t lo, hi;
    symtab_search_span(pc, &lo, &hi);
    memo.spans[lo] = {hi, st};
  }
  return st;
}

symtab *find_pc_symtab(CORE_ADDR pc)
{
  return find_pc_sect_symtab(pc, nullptr);
}

symtab_and_line find_pc_sect_line(CORE_ADDR pc, kox_section *section, int notcurrent)
{
  symtab_and_line val;
  init_sal(&val);
  // A return address: the statement holding the call is the one before.
  if (notcurrent)
    pc -= 1;

  minimal_symbol *msym = lookup_minimal_symbol_by_pc(pc);
  if (msym != nullptr && MSYMBOL_TYPE(msym) == MSYM_SOLIB_TRAMPOLINE) {
    minimal_symbol *mfunsym = lookup_minimal_symbol_text(SYMBOL_LINKAGE_NAME(msym), nullptr);
    if (mfunsym != nullptr && SYMBOL_VALUE_ADDRESS(mfunsym) != SYMBOL_VALUE_ADDRESS(msym))
      return find_pc_line(SYMBOL_VALUE_ADDRESS(mfunsym), 0);
  }

  symtab *s = find_pc_sect_symtab(pc, section);
  if (s == nullptr) {
    // With no symbol table the asked address is given back unchanged.
    if (notcurrent)
      pc++;
    val.pc = pc;
    return val;
  }

  blockvector *bv = BLOCKVECTOR(s);
  if (bv == nullptr) {
    val.pc = notcurrent ? pc + 1 : pc;
    return val;
  }
  const linetable_entry *best = nullptr;
  symtab *best_symtab = nullptr;
  CORE_ADDR best_end = 0;
  const linetable_entry *alt = nullptr;
  symtab *alt_symtab = nullptr;

  // The symtabs of one unit sit together on the list and share its
  // blockvector.
  for (; s != nullptr && BLOCKVECTOR(s) == bv; s = s->next) {
    const linetable *l = LINETABLE(s);
    if (l == nullptr || l->nitems <= 0)
      continue;
    const linetable_entry *first = &l->item[0];
    const linetable_entry *last = first + l->nitems;
    if (first->pc > pc && (alt == nullptr || first->pc < alt->pc)) {
      alt = first;
      alt_symtab = s;
    }
    // The last item at or below PC, by binary search (items are sorted).
    const linetable_entry *item = std::upper_bound(
        first, last, pc, [](CORE_ADDR v, const linetable_entry &e) { return v < e.pc; });
    const linetable_entry *prev = item != first ? item - 1 : nullptr;

    if (prev != nullptr && prev->line != 0 && (best == nullptr || prev->pc > best->pc)) {
      best = prev;
      best_symtab = s;
      if (best_end <= best->pc)
        best_end = 0;
    }
    if (best != nullptr && item != last && item->pc > best->pc &&
        (best_end == 0 || best_end > item->pc))
      best_end = item->pc;
  }

  CORE_ADDR global_end = BLOCK_END(BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK));
  val.section = section;
  if (best != nullptr) {
    val.symtab = best_symtab;
    val.line = best->line;
    val.pc = best->pc;
    if (best_end != 0 && (alt == nullptr || best_end < alt->pc))
      val.end = best_end;
    else if (alt != nullptr)
      val.end = alt->pc;
    else
      val.end = global_end;
  } else if (alt != nullptr) {
    // Code before the first line of every table: the line before the
    // closest following one, never line 0.
    val.symtab = alt_symtab;
    val.line = alt->line - 1;
    if (val.line == 0)
      val.line = 1;
    val.pc = global_end;
    val.end = alt->pc;
  } else {
    val.pc = pc;
  }
  return val;
}

symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent)
{
  // A pc in an overlay's load range stands for its run-time address.
  kox_section *section = find_pc_overlay(pc);
  if (pc_in_unmapped_range(pc, section))
    pc = overlay_mapped_address(pc, section);
  return find_pc_sect_line(pc, section, notcurrent);
}

/* Lines to pcs.  */

int linetable_find_line(const linetable *l, int line, int *exact_match)
{
  if (line <= 0 || l == nullptr)
    return -1;
  int best_index = -1;
  int best = 0;
  for (int i = 0; i < l->nitems; i++) {
    const linetable_entry &item = l->item[i];
    if (item.line == line) {
      *exact_match = 1;
      return i;
    }
    if (item.line > line && (best == 0 || item.line < best)) {
      best = item.line;
      best_index = i;
    }
  }
  *exact_match = 0;
  return best_index;
}

symtab *find_line_symtab(symtab *st, int line, int *index, int *exact_match)
{
  int exact = 0;
  int best_index = linetable_find_line(LINETABLE(st), line, &exact);
  symtab *best_symtab = st;
  int best_line = 0;
  if (best_index >= 0 && !exact)
    best_line = LINETABLE(st)->item[best_index].line;

  if (best_index < 0 || !exact) {
    objfile *objf;
    symtab *s;
    ALL_SYMTABS(objf, s)
    {
      if (s == st || std::strcmp(st->filename, s->filename) != 0)
        continue;
      int ex = 0;
      int ind = linetable_find_line(LINETABLE(s), line, &ex);
      if (ind < 0)
        continue;
      if (ex) {
        best_index = ind;
        best_symtab = s;
        exact = 1;
        goto done;
      }
      int l = LINETABLE(s)->item[ind].line;
      if (best_line == 0 || l < best_line) {
        best_line = l;
        best_index = ind;
        best_symtab = s;
      }
    }
  }
done:
  if (best_index < 0)
    return nullptr;
  if (index != nullptr)
    *index = best_index;
  if (exact_match != nullptr)
    *exact_match = exact;
  return best_symtab;
}

int find_line_pc(symtab *st, int line, CORE_ADDR *pc)
{
  *pc = 0;
  if (st == nullptr)
    return 0;
  int ind = 0;
  st = find_line_symtab(st, line, &ind, nullptr);
  if (st == nullptr)
    return 0;
  *pc = LINETABLE(st)->item[ind].pc;
  return 1;
}

int find_line_pc_range(symtab_and_line sal, CORE_ADDR *startptr, CORE_ADDR *endptr)
{
  CORE_ADDR startaddr = sal.pc;
  if (startaddr == 0 && !find_line_pc(sal.symtab, sal.line, &startaddr))
    return 0;
  symtab_and_line found = find_pc_sect_line(startaddr, sal.section, 0);
  *startptr = found.pc;
  *endptr = found.line == sal.line ? found.end : found.pc;
  return 1;
}

int find_pc_line_pc_range(CORE_ADDR pc, CORE_ADDR *startptr, CORE_ADDR *endptr)
{
  symtab_and_line sal = find_pc_line(pc, 0);
  *startptr = sal.pc;
  *endptr = sal.end;
  return sal.symtab != nullptr;
}

/* Functions and prologues.  */

// The bounds of the function holding PC: through the frame code's
// routine (find_pc_partial_function_hook, cli-cmds.h) when installed,
// else from the innermost function block.
static bool function_bounds(CORE_ADDR pc, CORE_ADDR *start, CORE_ADDR *end)
{
  if (find_pc_partial_function_hook != nullptr)
    return find_pc_partial_function_hook(pc, nullptr, start, end) != 0;
  block *bl = block_for_pc(pc);
  symbol *f = block_function(bl);
  if (f == nullptr)
    return false;
  *start = BLOCK_START(SYMBOL_BLOCK_VALUE(f));
  *end = BLOCK_END(SYMBOL_BLOCK_VALUE(f));
  return true;
}

static CORE_ADDR arch_skip_prologue(CORE_ADDR pc)
{
  if (current_kivarch == nullptr || current_kivarch->skip_prologue == nullptr)
    return pc;
  return kivarch_skip_prologue(current_kivarch, pc);
}

static CORE_ADDR function_start_offset(void)
{
  return current_kivarch != nullptr ? kivarch_deprecated_function_start_offset(current_kivarch) : 0;
}

symtab_and_line find_function_start_sal(symbol *sym, int funfirstline)
{
  const block *bl = SYMBOL_BLOCK_VALUE(sym);
  // A function symbol whose reader never gave it a body.
  if (SYMBOL_CLASS(sym) != LOC_FUNCTION_BLOCK || bl == nullptr)
    error("Function \"%s\" has no code.", SYMBOL_PRINT_NAME(sym));
  CORE_ADDR pc = BLOCK_START(bl);
  fixup_symbol_section(sym, nullptr);
  if (funfirstline) {
    pc += function_start_offset();
    pc = arch_skip_prologue(pc);
  }
  symtab_and_line sal = find_pc_sect_line(pc, SYMBOL_KOX_SECTION(sym), 0);
  // A prologue that ends mid-line: stop at the next line instead.
  if (funfirstline && sal.end != 0 && sal.pc != pc && BLOCK_START(bl) <= sal.end &&
      sal.end < BLOCK_END(bl)) {
    pc = sal.end;
    sal = find_pc_sect_line(pc, SYMBOL_KOX_SECTION(sym), 0);
  }
  sal.pc = pc;
  return sal;
}

int in_prologue(CORE_ADDR pc, CORE_ADDR func_start)
{
  CORE_ADDR func_addr, func_end;
  if (!function_bounds(pc, &func_addr, &func_end)) {
    if (func_start == 0)
      return 1;
    CORE_ADDR prologue_end = arch_skip_prologue(func_start);
    return func_start <= pc && pc < prologue_end;
  }
  symtab_and_line sal = find_pc_line(func_addr, 0);
  if (sal.line != 0 && sal.end > func_addr && sal.end < func_end)
    return func_addr <= pc && pc < sal.end;
  CORE_ADDR prologue_end = arch_skip_prologue(func_addr);
  return func_addr <= pc && pc < prologue_end;
}

CORE_ADDR skip_prologue_using_sal(CORE_ADDR func_addr)
{
  CORE_ADDR start_pc, end_pc;
  if (!function_bounds(func_addr, &start_pc, &end_pc))
    return 0;
  start_pc += function_start_offset();
  symtab_and_line prologue_sal = find_pc_line(start_pc, 0);
  if (prologue_sal.line == 0)
    return prologue_sal.end;
  // Code the compiler moved into the prologue carries earlier lines.
  while (prologue_sal.end != 0 && prologue_sal.end < end_pc) {
    symtab_and_line sal = find_pc_line(prologue_sal.end, 0);
    if (sal.line == 0 || sal.line >= prologue_sal.line || sal.end <= prologue_sal.end)
      break;
    prologue_sal = sal;
  }
  return prologue_sal.end;
}

/* Main.  */

void set_main_name(const char *name)
{
  xfree(main_function_name);
  main_function_name = name != nullptr ? xstrdup(name) : nullptr;
}

char *(*main_name_language_hook)(void);

char *main_name(void)
{
  static char default_main[] = "main";
  if (main_function_name != nullptr)
    return main_function_name;
  // A language whose run time records the main program's name (Ada).
  if (main_name_language_hook != nullptr) {
    char *name = main_name_language_hook();
    if (name != nullptr)
      return name;
  }
  return default_main;
}

/* Searching symbols by regular expression.  */

// The minimal-symbol kinds each search class accepts.
static bool msymbol_kind_fits(domain_enum kind, int mtype)
{
  switch (kind) {
  case DOMAIN_SEARCH_VARIABLES:
    return mtype == MSYM_DATA || mtype == MSYM_BSS || mtype == MSYM_FILE_DATA ||
           mtype == MSYM_FILE_BSS;
  case DOMAIN_SEARCH_FUNCTIONS:
    return mtype == MSYM_TEXT || mtype == MSYM_FILE_TEXT || mtype == MSYM_SOLIB_TRAMPOLINE;
  case DOMAIN_SEARCH_TYPES: return mtype == MSYM_ABS;
  default: return mtype == MSYM_UNKNOWN;
  }
}

// Whether a symbol of address class ACLASS belongs to search class KIND;
// FULL tells full symbols (whose constants are not variables) from
// partial ones.
static bool class_fits(domain_enum kind, int aclass, bool full)
{
  switch (kind) {
  case DOMAIN_SEARCH_VARIABLES:
    return aclass != LOC_TYPE_NAME && aclass != LOC_FUNCTION_BLOCK &&
           !(full && aclass == LOC_CONSTANT);
  case DOMAIN_SEARCH_TYPES: return aclass == LOC_TYPE_NAME;
  default: return aclass == LOC_FUNCTION_BLOCK;
  }
}

// A compiled search expression; none matches everything.
class search_regexp {
 public:
  explicit search_regexp(const char *regexp)
  {
    if (regexp == nullptr)
      return;
    int rc = regcomp(&re_, regexp, REG_NOSUB);
    if (rc != 0) {
      char message[256];
      regerror(rc, &re_, message, sizeof message);
      error("Invalid regexp (%s): %s", message, regexp);
    }
    active_ = true;
  }
  ~search_regexp()
  {
    if (active_)
      regfree(&re_);
  }
  search_regexp(const search_regexp &) = delete;
  search_regexp &operator=(const search_regexp &) = delete;
  bool matches(const char *name) const
  {
    return !active_ || regexec(&re_, name, 0, nullptr, 0) == 0;
  }

 private:
  regex_t re_{};
  bool active_ = false;
};

static bool file_matches(const char *file, int nfiles, char *files[])
{
  if (nfiles <= 0)
    return true;
  if (file == nullptr)
    return false;
  for (int i = 0; i < nfiles; i++)
    if (std::strcmp(lbasename(file), files[i]) == 0)
      return true;
  return false;
}

static const char *search_sort_name(const symbol *sym)
{
  return demangle ? SYMBOL_NATURAL_NAME(sym) : SYMBOL_LINKAGE_NAME(sym);
}

void free_search_symbols(search_match *list)
{
  while (list != nullptr) {
    search_match *next = list->next;
    delete list;
    list = next;
  }
}

static void free_search_symbols_cleanup(void *list)
{
  free_search_symbols(static_cast<search_match *>(list));
}

cleanup *make_cleanup_free_search_symbols(search_match *list)
{
  return make_cleanup(free_search_symbols_cleanup, list);
}

// Whether a minimal symbol of search class KIND is left without debug
// information: outside every symtab (functions), with no variable symbol
// of its name (variables).
static bool msymbol_lacks_debug_info(domain_enum kind, minimal_symbol *msym)
{
  if (kind == DOMAIN_SEARCH_FUNCTIONS)
    return find_pc_symtab(SYMBOL_VALUE_ADDRESS(msym)) == nullptr;
  return lookup_symbol(SYMBOL_LINKAGE_NAME(msym), nullptr, DOMAIN_VAR, nullptr, nullptr) == nullptr;
}

void search_symbols(const char *regexp, domain_enum kind, int nfiles, char *files[],
                    search_match **matches)
{
  if (kind < DOMAIN_SEARCH_VARIABLES)
    error("must search on specific domain");
  *matches = nullptr;
  search_regexp re(regexp);

  // Read in every unit that may hold a match.  A unit whose symbols wait
  // holds none when none of the names its reader knows it by, of the kind
  // of symbol searched for, matches: it goes on waiting.
  auto names_match = [&](const partial_symtab *p) {
    uint32_t data = p->n_deferred_function_names, types = data + p->n_deferred_data_names;
    uint32_t from = kind == DOMAIN_SEARCH_VARIABLES ? data
                    : kind == DOMAIN_SEARCH_TYPES   ? types
                                                    : 0;
    uint32_t to = kind == DOMAIN_SEARCH_VARIABLES ? types
                  : kind == DOMAIN_SEARCH_TYPES   ? p->n_deferred_names
                                                  : data;
    for (uint32_t i = from; i < to; i++) {
      QUIT;
      if (re.matches(p->deferred_names[i]))
        return true;
    }
    return false;
  };
  objfile *objf;
  partial_symtab *ps;
  ALL_OBJFILES(objf)
  for (ps = objf->psymtabs; ps != nullptr; ps = ps->next) {
    if (ps->readin || !file_matches(ps->filename, nfiles, files))
      continue;
    if (ps->symbols_deferred && ps->deferred_names != nullptr && !names_match(ps))
      continue;
    psymtab_with_symbols(ps);
    auto scan = [&](psymbol_list &l, int offset, int count) {
      if (l.list == nullptr)
        return false;
      for (int i = 0; i < count; i++) {
        QUIT;
        partial_symbol *p = l.list[offset + i];
        if (re.matches(SYMBOL_NATURAL_NAME(p)) && class_fits(kind, PSYMBOL_CLASS(p), false))
          return true;
      }
      return false;
    };
    if (scan(objf->global_psymbols, ps->globals_offset, ps->n_global_syms) ||
        scan(objf->static_psymbols, ps->statics_offset, ps->n_static_syms))
      psymtab_to_symtab(ps);
  }

  // Minimal symbols that no debug information describes.
  bool found_misc = false;
  if (nfiles == 0 && (kind == DOMAIN_SEARCH_VARIABLES || kind == DOMAIN_SEARCH_FUNCTIONS)) {
    minimal_symbol *msym;
    ALL_OBJFILES(objf)
    {
      ALL_OBJFILE_MSYMBOLS(objf, msym)
      {
        QUIT;
        if (msymbol_kind_fits(kind, MSYMBOL_TYPE(msym)) && re.matches(SYMBOL_NATURAL_NAME(msym)) &&
            msymbol_lacks_debug_info(kind, msym)) {
          found_misc = true;
          break;
        }
      }
      if (found_misc)
        break;
    }
  }

  search_match *head = nullptr;
  search_match **tail = &head;
  cleanup *old_chain = make_cleanup(free_search_symbols_cleanup, nullptr);
  try {
    symtab *s;
    const blockvector *prev_bv = nullptr;
    ALL_SYMTABS(objf, s)
    {
      const blockvector *bv = BLOCKVECTOR(s);
      if (bv == nullptr || bv == prev_bv)
        continue;
      prev_bv = bv;
      for (int i = GLOBAL_BLOCK; i <= STATIC_BLOCK; i++) {
        std::vector<search_match *> block_matches;
        dict_iterator iter;
        symbol *sym;
        ALL_BLOCK_SYMBOLS(BLOCKVECTOR_BLOCK(bv, i), iter, sym)
        {
          QUIT;
          // The symbol's own file (an include file's symtab shares the
          // unit's blockvector) decides the file filter.
          symtab *sym_symtab = s;
          if (file_matches(sym_symtab->filename, nfiles, files) &&
              re.matches(SYMBOL_NATURAL_NAME(sym)) && class_fits(kind, SYMBOL_CLASS(sym), true))
            block_matches.push_back(new search_match{i, s, sym, nullptr, nullptr});
        }
        std::stable_sort(block_matches.begin(), block_matches.end(),
                         [](const search_match *a, const search_match *b) {
                           return std::strcmp(search_sort_name(a->symbol),
                                              search_sort_name(b->symbol)) < 0;
                         });
        for (search_match *m : block_matches) {
          *tail = m;
          tail = &m->next;
        }
      }
    }

    if (nfiles == 0 && (kind != DOMAIN_SEARCH_FUNCTIONS || found_misc)) {
      minimal_symbol *msym;
      ALL_OBJFILES(objf)
      {
        ALL_OBJFILE_MSYMBOLS(objf, msym)
        {
          QUIT;
          if (!msymbol_kind_fits(kind, MSYMBOL_TYPE(msym)) ||
              !re.matches(SYMBOL_NATURAL_NAME(msym)))
            continue;
          if (kind == DOMAIN_SEARCH_FUNCTIONS &&
              find_pc_symtab(SYMBOL_VALUE_ADDRESS(msym)) != nullptr)
            continue;
          if (lookup_symbol(SYMBOL_LINKAGE_NAME(msym), nullptr, DOMAIN_VAR, nullptr, nullptr) !=
              nullptr)
            continue;
          auto *m = new search_match{GLOBAL_BLOCK, nullptr, nullptr, msym, nullptr};
          *tail = m;
          tail = &m->next;
        }
      }
    }
  } catch (...) {
    free_search_symbols(head);
    do_cleanups(old_chain);
    throw;
  }
  do_cleanups(old_chain);
  *matches = head;
}

static const char *const search_class_names[] = {"variable", "function", "type", "method"};

// A type name of the symbol tables as "typedef TYPE NAME;".  A typedef's
// symbol may carry the typedef type itself (named as the symbol is) or the
// type it stands for, by reader; either way the type printed is the one it
// stands for.  The languages without a typedef form of their own print the
// C form with the name as declarator.
static void print_typedef_symbol(symbol *sym)
{
  type *t = SYMBOL_TYPE(sym);
  if (t != nullptr && TYPE_CODE(t) == TYPE_CODE_TYPEDEF && TYPE_TARGET_TYPE(t) != nullptr &&
      TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), SYMBOL_LINKAGE_NAME(sym)) == 0)
    t = TYPE_TARGET_TYPE(t);
  switch (current_language->language) {
  case language_c:
  case language_cplus:
  case language_asm:
  case language_minimal:
  case language_m2:
  case language_pascal: typedef_print(t, sym, kiv_stdout); break;
  default:
    printf_filtered("typedef ");
    type_print(SYMBOL_TYPE(sym), SYMBOL_PRINT_NAME(sym), kiv_stdout, 0);
    printf_filtered(";\n");
    break;
  }
}

static void print_symbol_info(domain_enum kind, symtab *s, symbol *sym, int block, const char *last)
{
  if (last == nullptr || std::strcmp(last, s->filename) != 0) {
    printf_filtered("\nFile ");
    puts_filtered(s->filename);
    printf_filtered(":\n");
  }
  if (kind == DOMAIN_SEARCH_TYPES && SYMBOL_DOMAIN(sym) != DOMAIN_STRUCT) {
    print_typedef_symbol(sym);
    return;
  }
  if (kind != DOMAIN_SEARCH_TYPES && block == STATIC_BLOCK)
    printf_filtered("static ");
  type_print(SYMBOL_TYPE(sym), SYMBOL_CLASS(sym) == LOC_TYPE_NAME ? "" : SYMBOL_PRINT_NAME(sym),
             kiv_stdout, 0);
  printf_filtered(";\n");
}

static void print_msymbol_info(minimal_symbol *msym)
{
  printf_filtered("%s  %s\n", hex_string_custom(SYMBOL_VALUE_ADDRESS(msym), 8),
                  demangle ? SYMBOL_NATURAL_NAME(msym) : SYMBOL_LINKAGE_NAME(msym));
}

void symtab_symbol_info(const char *regexp, domain_enum kind)
{
  search_match *matches = nullptr;
  search_symbols(regexp, kind, 0, nullptr, &matches);
  cleanup *old_chain = make_cleanup_free_search_symbols(matches);
  const char *class_name = search_class_names[kind - DOMAIN_SEARCH_VARIABLES];
  if (regexp != nullptr)
    printf_filtered("All %ss matching regular expression \"%s\":\n", class_name, regexp);
  else
    printf_filtered("All defined %ss:\n", class_name);

  const char *last_filename = nullptr;
  bool first_msymbol = true;
  for (search_match *p = matches; p != nullptr; p = p->next) {
    QUIT;
    if (p->msymbol != nullptr) {
      if (first_msymbol) {
        printf_filtered("\nNon-debugging symbols:\n");
        first_msymbol = false;
      }
      print_msymbol_info(p->msymbol);
    } else {
      print_symbol_info(kind, p->symtab, p->symbol, p->block, last_filename);
      last_filename = p->symtab->filename;
    }
  }
  do_cleanups(old_chain);
}

static void variables_info(char *regexp, int)
{
  symtab_symbol_info(regexp, DOMAIN_SEARCH_VARIABLES);
}

static void functions_info(char *regexp, int)
{
  symtab_symbol_info(regexp, DOMAIN_SEARCH_FUNCTIONS);
}

static void types_info(char *regexp, int)
{
  symtab_symbol_info(regexp, DOMAIN_SEARCH_TYPES);
}

/* Source files.  */

// The name info sources shows for a symtab or partial symtab.
static std::string listed_source_name(const char *fullname, const char *filename)
{
  return fullname != nullptr ? fullname : filename;
}

static void output_source_names(const std::vector<std::string> &names)
{
  std::vector<std::string> seen;
  bool first = true;
  for (const std::string &n : names) {
    if (std::find(seen.begin(), seen.end(), n) != seen.end())
      continue;
    seen.push_back(n);
    if (!first)
      printf_filtered(", ");
    first = false;
    wrap_here("");
    puts_filtered(n.c_str());
  }
}

static void sources_info(char *, int)
{
  if (!have_full_symbols() && !have_partial_symbols())
    error_no_symbol_table();

  std::vector<std::string> read_in;
  objfile *objf;
  symtab *s;
  ALL_SYMTABS(objf, s)
  read_in.push_back(listed_source_name(symtab_to_fullname(s), s->filename));
  printf_filtered("Source files for which symbols have been read in:\n\n");
  output_source_names(read_in);
  printf_filtered("\n\n");

  std::vector<std::string> on_demand;
  partial_symtab *ps;
  ALL_PSYMTAB_FILES(objf, ps)
  if (!ps->readin)
    on_demand.push_back(listed_source_name(ps->fullname, ps->filename));
  printf_filtered("Source files for which symbols will be read in on demand:\n\n");
  output_source_names(on_demand);
  printf_filtered("\n");
}

/* Completion.  */

// The candidates of one completion: names that begin with the symbol
// text, each cut or extended to start where the line editor's word does.
class completion_list {
 public:
  completion_list(const char *sym_text, const char *text, const char *word)
      : sym_text_(sym_text), sym_text_len_(std::strlen(sym_text)), text_(text), word_(word)
  {
  }

  void add(const char *name)
  {
    if (name == nullptr || std::strncmp(name, sym_text_, sym_text_len_) != 0)
      return;
    std::string entry;
    if (word_ == sym_text_)
      entry = name;
    else if (word_ > sym_text_)
      entry = name + (word_ - sym_text_);
    else
      entry = std::string(word_, sym_text_ - word_) + name;
    names_.push_back(entry);
  }

  // A null-terminated heap array of heap strings, for the caller.
  char **release()
  {
    auto **result = static_cast<char **>(xmalloc((names_.size() + 1) * sizeof(char *)));
    for (size_t i = 0; i < names_.size(); i++)
      result[i] = xstrdup(names_[i].c_str());
    result[names_.size()] = nullptr;
    return result;
  }

 private:
  const char *sym_text_;
  size_t sym_text_len_;
  const char *text_;
  const char *word_;
  std::vector<std::string> names_;
};

static bool symbol_char(char c)
{
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '\0';
}

// Offers NAME, or else its last component, when it begins with the text
// and was not offered before.
static void add_source_file_name(completion_list &list, std::vector<std::string> &offered,
                                 const char *name, const char *text)
{
  if (name == nullptr || std::strcmp(name, "_globals_") == 0)
    return;
  size_t len = std::strlen(text);
  auto seen = [&](const char *n) {
    return std::find(offered.begin(), offered.end(), n) != offered.end();
  };
  if (!seen(name) && std::strncmp(name, text, len) == 0) {
    offered.emplace_back(name);
    list.add(name);
    return;
  }
  const char *base = lbasename(name);
  if (base != name && !seen(base) && std::strncmp(base, text, len) == 0) {
    offered.emplace_back(base);
    list.add(base);
  }
}

char **make_source_files_completion_list(char *text, char *word)
{
  completion_list list(text, text, word);
  if (!have_full_symbols() && !have_partial_symbols())
    return list.release();
  std::vector<std::string> offered;
  objfile *objf;
  symtab *s;
  ALL_SYMTABS(objf, s)
  add_source_file_name(list, offered, s->filename, text);
  partial_symtab *ps;
  ALL_PSYMTAB_FILES(objf, ps)
  if (!ps->readin)
    add_source_file_name(list, offered, ps->filename, text);
  return list.release();
}

char **make_symbol_completion_list(char *text, char *word)
{
  // Where the symbol text starts: after an open single quote, nowhere
  // inside an open double quote, else the trailing run of name characters.
  char quote_found = 0;
  const char *quote_pos = nullptr;
  for (const char *p = text; *p != '\0'; ++p) {
    if (quote_found != 0) {
      if (*p == quote_found)
        quote_found = 0;
      else if (*p == '\\' && p[1] == quote_found)
        ++p;
    } else if (*p == '\'' || *p == '"') {
      quote_found = *p;
      quote_pos = p;
    }
  }
  const char *sym_text;
  if (quote_found == '\'')
    sym_text = quote_pos + 1;
  else if (quote_found == '"')
    return static_cast<char **>(xcalloc(1, sizeof(char *)));
  else {
    sym_text = text + std::strlen(text);
    while (sym_text > text && symbol_char(sym_text[-1]))
      --sym_text;
  }

  completion_list list(sym_text, text, word);
  objfile *objf;
  partial_symtab *ps;
  ALL_SYMBOL_PSYMTABS(objf, ps)
  {
    if (ps->readin)
      continue;
    psymtab_sort_globals(ps);
    for (int i = 0; i < ps->n_global_syms && objf->global_psymbols.list != nullptr; i++) {
      QUIT;
      list.add(SYMBOL_NATURAL_NAME(objf->global_psymbols.list[ps->globals_offset + i]));
    }
    for (int i = 0; i < ps->n_static_syms && objf->static_psymbols.list != nullptr; i++) {
      QUIT;
      list.add(SYMBOL_NATURAL_NAME(objf->static_psymbols.list[ps->statics_offset + i]));
    }
  }
  minimal_symbol *msym;
  ALL_OBJFILES(objf)
  ALL_OBJFILE_MSYMBOLS(objf, msym)
  {
    QUIT;
    list.add(SYMBOL_NATURAL_NAME(msym));
  }
  // The selected frame's blocks come first once frames exist; then the
  // global and static blocks of every symtab.
  symtab *s;
  for (int index : {GLOBAL_BLOCK, STATIC_BLOCK}) {
    const blockvector *prev_bv = nullptr;
    ALL_SYMTABS(objf, s)
    {
      // An include file's symtab shares its unit's blocks: walk them once.
      if (BLOCKVECTOR(s) == nullptr || BLOCKVECTOR(s) == prev_bv)
        continue;
      prev_bv = BLOCKVECTOR(s);
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), index), iter, sym)
      {
        QUIT;
        list.add(SYMBOL_NATURAL_NAME(sym));
      }
    }
  }
  return list.release();
}
