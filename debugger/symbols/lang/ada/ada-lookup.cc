// Ada symbol lookup: every symbol an Ada name may denote, in the Ada
// search order (the lexical blocks around the point, then every global
// block, the minimal symbols, the partial symbol tables, and last the
// file-static blocks), keeping the best-defined of equivalent definitions.
// Also the type lookups the rest of the Ada support relies on: a type by
// name, a type's parallel (auxiliary) type, and renamings.

#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/values.h"

// The candidate pool: emptied by every list lookup.
static std::vector<ada_symbol_candidate> candidate_pool;

const struct block *ada_selected_block(void)
{
  frame_info *frame = value_frames.safe_selected_frame();
  return frame != nullptr ? value_frames.frame_block(frame) : nullptr;
}

int ada_is_local_class(int aclass)
{
  switch (aclass) {
  case LOC_IN_REGISTER:
  case LOC_ARGUMENT:
  case LOC_REF_ARG:
  case LOC_REG_ARGUMENT:
  case LOC_REGPARM_ADDR:
  case LOC_LOCAL:
  case LOC_FRAME_ARGUMENT:
  case LOC_BASEREG:
  case LOC_BASEREG_ARGUMENT:
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT: return 1;
  default: return 0;
  }
}

static int is_argument_class(int aclass)
{
  switch (aclass) {
  case LOC_ARGUMENT:
  case LOC_REF_ARG:
  case LOC_REG_ARGUMENT:
  case LOC_REGPARM_ADDR:
  case LOC_FRAME_ARGUMENT:
  case LOC_BASEREG_ARGUMENT:
  case LOC_COMPUTED_ARGUMENT: return 1;
  default: return 0;
  }
}

int ada_is_enum_literal(struct symbol *sym)
{
  return SYMBOL_CLASS(sym) == LOC_CONSTANT && SYMBOL_TYPE(sym) != nullptr &&
         TYPE_CODE(SYMBOL_TYPE(sym)) == TYPE_CODE_ENUM;
}

/* Types.  */

const char *ada_type_name(struct type *type)
{
  if (type == nullptr)
    return nullptr;
  if (TYPE_NAME(type) != nullptr)
    return TYPE_NAME(type);
  return TYPE_TAG_NAME(type);
}

// Goes further than check_typedef for a stub enumeration: the full definition is looked up by tag,
// and the stub is returned when there is none.
struct type *ada_check_typedef(struct type *type)
{
  if (type == nullptr)
    return nullptr;
  type = check_typedef(type);
  if (type != nullptr && TYPE_CODE(type) == TYPE_CODE_ENUM && TYPE_STUB(type) &&
      TYPE_TAG_NAME(type) != nullptr) {
    struct type *full = ada_find_any_type(TYPE_TAG_NAME(type));
    if (full != nullptr)
      type = full;
  }
  return type;
}

// A parallel type is found purely by name: for pkg__rec and the suffix ___XVE this looks up
// pkg__rec___XVE. A nameless type has none, and the result is null.
struct type *ada_find_parallel_type(struct type *type, const char *suffix)
{
  const char *name = ada_type_name(type);
  if (name == nullptr)
    return nullptr;
  std::string full = std::string(name) + suffix;
  return ada_find_any_type(full.c_str());
}

// Names count for structs and enumerations alone; types of other kinds match only as the same
// object. Two nameless types do not match.
static int same_named_types_p(struct type *type0, struct type *type1)
{
  if (type0 == type1)
    return 1;
  if (type0 == nullptr || type1 == nullptr || TYPE_CODE(type0) != TYPE_CODE(type1))
    return 0;
  if (TYPE_CODE(type0) != TYPE_CODE_STRUCT && TYPE_CODE(type0) != TYPE_CODE_ENUM)
    return 0;
  const char *n0 = ada_type_name(type0), *n1 = ada_type_name(type1);
  return n0 != nullptr && n1 != nullptr && strcmp(n0, n1) == 0;
}

// Answers 1 when TYPE0 is the better description. The order of the tests decides: a null or void
// type is settled before names and encodings are looked at. When no test applies the answer is 0.
int ada_prefer_type(struct type *type0, struct type *type1)
{
  if (type1 == nullptr)
    return 1;
  if (type0 == nullptr)
    return 0;
  if (TYPE_CODE(type1) == TYPE_CODE_VOID)
    return 1;
  if (TYPE_CODE(type0) == TYPE_CODE_VOID)
    return 0;
  if (TYPE_NAME(type1) == nullptr && TYPE_NAME(type0) != nullptr)
    return 1;
  if (ada_is_packed_array_type(type0))
    return 1;
  if (ada_is_array_descriptor_type(type0) && !ada_is_array_descriptor_type(type1))
    return 1;
  if (ada_renaming_type(type0) != nullptr && ada_renaming_type(type1) == nullptr)
    return 1;
  return 0;
}

/* Candidates.  */

static int symbol_subsumed_p(struct symbol *sym0, struct symbol *sym1)
{
  // Asks whether sym1 can stand in for sym0. The answer may be yes in one direction alone, as with
  // the ___XV types below, which is why add_candidate asks both ways.
  if (sym0 == sym1)
    return 1;
  if (SYMBOL_DOMAIN(sym0) != SYMBOL_DOMAIN(sym1) || SYMBOL_CLASS(sym0) != SYMBOL_CLASS(sym1))
    return 0;
  switch (SYMBOL_CLASS(sym0)) {
  case LOC_UNDEFINED: return 1;
  case LOC_TYPE_NAME: {
    struct type *t0 = SYMBOL_TYPE(sym0), *t1 = SYMBOL_TYPE(sym1);
    if (t0 == nullptr || t1 == nullptr || TYPE_CODE(t0) != TYPE_CODE(t1))
      return 0;
    if (same_named_types_p(t0, t1))
      return 1;
    const char *n0 = SYMBOL_LINKAGE_NAME(sym0), *n1 = SYMBOL_LINKAGE_NAME(sym1);
    size_t len0 = strlen(n0);
    // A type gives way to its more detailed variant: pkg__rec is subsumed by pkg__rec___XVE, whose
    // text after the first 8 characters starts with ___XV.
    return strlen(n1) > len0 && strncmp(n0, n1, len0) == 0 && strncmp(n1 + len0, "___XV", 5) == 0;
  }
  case LOC_CONSTANT:
    return SYMBOL_VALUE(sym0) == SYMBOL_VALUE(sym1) &&
           same_named_types_p(SYMBOL_TYPE(sym0), SYMBOL_TYPE(sym1));
  default: return 0;
  }
}

// Adds a match unless the pool holds an equal or better one; a poorer one is overwritten in its
// slot. Keeping the slot preserves the search order, which matters because ada_lookup_symbol takes
// the first entry. The resolved type is stored back in the symbol itself, so later users of the
// symbol see it too.
static void add_candidate(struct symbol *sym, const struct block *bl, struct symtab *st)
{
  if (SYMBOL_TYPE(sym) != nullptr)
    SYMBOL_TYPE(sym) = ada_check_typedef(SYMBOL_TYPE(sym));
  for (size_t i = candidate_pool.size(); i-- > 0;) {
    if (symbol_subsumed_p(sym, candidate_pool[i].sym))
      return;
    if (symbol_subsumed_p(candidate_pool[i].sym, sym)) {
      candidate_pool[i] = {sym, bl, st};
      return;
    }
  }
  candidate_pool.push_back({sym, bl, st});
}

// The part of SYM_NAME after a match of NAME, for the exact lookup.
static int exact_match_p(const char *sym_name, const char *name, size_t len, int ada_prefix)
{
  // The second pass of the exact lookup wants _ada_ in front, so that main also finds _ada_main.
  // Whatever follows the name must be a suffix that ada_name_suffix_p accepts.
  if (ada_prefix) {
    if (strncmp(sym_name, "_ada_", 5) != 0)
      return 0;
    sym_name += 5;
  }
  return strncmp(sym_name, name, len) == 0 && ada_name_suffix_p(sym_name + len);
}

// Whether a symbol of domain SYM_DOMAIN answers a lookup in DOMAIN: the
// reader files the names of Ada record and enumeration types as tags, and
// in Ada a type's name is also an ordinary name.
static int domain_matches(int sym_domain, int aclass, int language, domain_enum domain)
{
  if (sym_domain == domain)
    return 1;
  return domain == DOMAIN_VAR && sym_domain == DOMAIN_STRUCT && aclass == LOC_TYPE_NAME &&
         language == language_ada;
}

static void collect_block_matches(const struct block *bl, const char *name, domain_enum domain,
                                  objfile *objf, struct symtab *st, int wild)
{
  if (bl == nullptr || BLOCK_DICT(bl) == nullptr)
    return;
  size_t len = strlen(name);
  // A wild match needs one pass; an exact one takes two, plain names first and then _ada_ names.
  for (int pass = 0; pass < (wild ? 1 : 2); pass++) {
    struct symbol *arg_sym = nullptr;
    int found_sym = 0;
    dict_iterator iter;
    struct symbol *sym;
    ALL_BLOCK_SYMBOLS(bl, iter, sym)
    {
      if (!domain_matches(SYMBOL_DOMAIN(sym), SYMBOL_CLASS(sym), SYMBOL_LANGUAGE(sym), domain))
        continue;
      const char *sname = SYMBOL_LINKAGE_NAME(sym);
      int match =
          wild ? ada_wild_name_match(name, (int)len, sname) : exact_match_p(sname, name, len, pass);
      if (!match)
        continue;
      // A matching parameter is held back and added after the loop only if this pass found no
      // other resolved match in the block, so a parameter that also has a local entry does not
      // show up twice. Of several matching parameters the last is used, and LOC_UNRESOLVED entries
      // are ignored.
      if (is_argument_class(SYMBOL_CLASS(sym))) {
        arg_sym = sym;
      } else if (SYMBOL_CLASS(sym) != LOC_UNRESOLVED) {
        found_sym = 1;
        add_candidate(fixup_symbol_section(sym, objf), bl, st);
      }
    }
    if (!found_sym && arg_sym != nullptr)
      add_candidate(fixup_symbol_section(arg_sym, objf), bl, st);
  }
}

// Tells from the partial symbols whether reading the full symbols of a file is worth it. Nothing
// is added to the pool here; the caller searches the full blocks after a yes.
static int partial_match_exists(partial_symtab *pst, const char *name, int global,
                                domain_enum domain, int wild)
{
  psymtab_with_symbols(pst);
  psymbol_list &list = global ? pst->objfile->global_psymbols : pst->objfile->static_psymbols;
  int count = global ? pst->n_global_syms : pst->n_static_syms;
  if (count == 0 || list.list == nullptr)
    return 0;
  partial_symbol **start = list.list + (global ? pst->globals_offset : pst->statics_offset);
  size_t len = strlen(name);
  for (int i = 0; i < count; i++) {
    partial_symbol *psym = start[i];
    if (!domain_matches(PSYMBOL_DOMAIN(psym), PSYMBOL_CLASS(psym), psym->ginfo.language, domain))
      continue;
    const char *pname = psym->ginfo.name;
    if (wild ? ada_wild_name_match(name, (int)len, pname)
             : (exact_match_p(pname, name, len, 0) || exact_match_p(pname, name, len, 1)))
      return 1;
  }
  return 0;
}

// Removes a variable without debug information when another candidate has the same name, class and
// address. Two such entries cannot remove each other: the first is erased before the second is
// examined, and j != i keeps an entry from matching itself.
static void drop_nodebug_duplicates(void)
{
  for (size_t i = 0; i < candidate_pool.size();) {
    struct symbol *s = candidate_pool[i].sym;
    const char *tn = ada_type_name(SYMBOL_TYPE(s));
    bool drop = false;
    if (SYMBOL_LINKAGE_NAME(s) != nullptr && SYMBOL_CLASS(s) == LOC_STATIC && tn != nullptr &&
        strcmp(tn, "<variable, no debug info>") == 0) {
      for (size_t j = 0; j < candidate_pool.size(); j++) {
        struct symbol *o = candidate_pool[j].sym;
        if (j != i && SYMBOL_LINKAGE_NAME(o) != nullptr &&
            strcmp(SYMBOL_LINKAGE_NAME(o), SYMBOL_LINKAGE_NAME(s)) == 0 &&
            SYMBOL_CLASS(o) == SYMBOL_CLASS(s) &&
            SYMBOL_VALUE_ADDRESS(o) == SYMBOL_VALUE_ADDRESS(s))
          drop = true;
      }
    }
    if (drop)
      candidate_pool.erase(candidate_pool.begin() + (long)i);
    else
      i++;
  }
}

// The scope of an object renaming: the unit in which it was declared.
static std::string renaming_prefix(struct symbol *sym)
{
  const char *tname = TYPE_NAME(SYMBOL_TYPE(sym));
  if (tname == nullptr)
    return "";
  const char *xr = strstr(tname, "___XR");
  if (xr == nullptr)
    return "";
  // Steps back over the shortest possible name, one letter behind a double underscore, then goes
  // left to the nearest pair. In pkg__r___XR the marker starts at 6, p starts at 3 on the pair,
  // and the prefix is pkg. With no pair the walk ends at the start and the prefix is empty.
  const char *p = xr - 3;
  while (p > tname && !(p[0] == '_' && p[1] == '_'))
    p--;
  if (p < tname)
    p = tname;
  return std::string(tname, (size_t)(p - tname));
}

// Decides by elimination: a name counts as a package when it has no double underscore and no
// symbol is found for it, plain or with _ada_ in front. A list lookup here would empty the pool
// that is being filtered.
static int package_name_p(const char *name)
{
  if (ada_plain_lookup(name, nullptr, DOMAIN_VAR) != nullptr)
    return 0;
  if (strstr(name, "__") != nullptr)
    return 0;
  std::string fun = std::string("_ada_") + name;
  return ada_plain_lookup(fun.c_str(), nullptr, DOMAIN_VAR) == nullptr;
}

// A renaming from a package is visible everywhere; otherwise the current function's name must
// start with the renaming's scope. So pkg__proc__inner sees a renaming declared in pkg__proc, and
// pkg__other does not.
static int renaming_visible_p(struct symbol *sym, struct symbol *function)
{
  std::string scope = renaming_prefix(sym);
  if (package_name_p(scope.c_str()))
    return 1;
  const char *fname = SYMBOL_LINKAGE_NAME(function);
  if (strncmp(fname, "_ada_", 5) == 0)
    fname += 5;
  return strncmp(fname, scope.c_str(), scope.size()) == 0;
}

static void drop_hidden_renamings(const struct block *bl)
{
  if (bl == nullptr)
    return;
  // Inner blocks have no function of their own, so the walk climbs to the one that does. Outside a
  // function nothing is filtered.
  const struct block *b = bl;
  while (b != nullptr && BLOCK_FUNCTION(b) == nullptr)
    b = BLOCK_SUPERBLOCK(b);
  if (b == nullptr || SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(b)) == nullptr)
    return;
  struct symbol *function = BLOCK_FUNCTION(b);
  for (size_t i = 0; i < candidate_pool.size();) {
    struct symbol *s = candidate_pool[i].sym;
    if (SYMBOL_TYPE(s) != nullptr && ada_is_object_renaming(s) && !renaming_visible_p(s, function))
      candidate_pool.erase(candidate_pool.begin() + (long)i);
    else
      i++;
  }
}

// Functions and enumeration literals can be overloaded, so such a match does not hide outer ones
// and the block search goes on. A match of another kind, or one without a type, ends it.
static int has_object_candidate(void)
{
  for (auto &c : candidate_pool) {
    struct type *t = SYMBOL_TYPE(c.sym);
    if ((t == nullptr || TYPE_CODE(t) != TYPE_CODE_FUNC) && !ada_is_enum_literal(c.sym))
      return 1;
  }
  return 0;
}

static minimal_symbol *first_matching_msymbol(objfile *objf, const char *name, int wild);

// Returns the number of candidates and points *RESULTS into candidate_pool, so they are good only
// until the next list lookup. NAME0 must already be encoded. A match in the blocks around the
// point skips the remaining stages, and the file-static stage runs only if the global ones found
// nothing.
int ada_lookup_symbol_list(const char *name0, const struct block *block0, domain_enum domain,
                           ada_symbol_candidate **results)
{
  candidate_pool.clear();
  std::string name_copy(name0);
  const char *name = name_copy.c_str();
  const struct block *block = block0;
  // A name without a double underscore carries no package prefix and is matched wild; one with it
  // must match exactly.
  int wild = strstr(name, "__") == nullptr;
  // The prefix asks for the outermost scope: standard__integer becomes integer, is matched exactly
  // and skips the lexical blocks.
  if (strncmp(name, "standard__", 10) == 0) {
    name += 10;
    wild = 0;
    block = nullptr;
  }

  // The lexical blocks around the point hide everything global.
  for (const struct block *b = block; b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    collect_block_matches(b, name, domain, nullptr, nullptr, wild);
    if (has_object_candidate())
      goto done;
  }
  if (!candidate_pool.empty())
    goto done;

  {
    objfile *objf;
    struct symtab *s;
    ALL_OBJFILES(objf)
    {
      QUIT;
      ALL_OBJFILE_SYMTABS(objf, s)
      {
        if (!s->primary)
          continue;
        const struct block *gb = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK);
        collect_block_matches(gb, name, domain, objf, s, wild);
      }
    }

    // This stage serves ordinary names only. A matching minimal symbol leads by its address to a
    // symtab, whose blocks are then searched for the minimal symbol's own name and not for the
    // name asked for.
    if (domain == DOMAIN_VAR) {
      ALL_OBJFILES(objf)
      {
        QUIT;
        minimal_symbol *msym;
        ALL_OBJFILE_MSYMBOLS(objf, msym)
        {
          if (MSYMBOL_TYPE(msym) == MSYM_SOLIB_TRAMPOLINE ||
              !ada_match_name(msym->ginfo.name, name, wild))
            continue;
          struct symtab *st =
              find_pc_sect_symtab(SYMBOL_VALUE_ADDRESS(msym), SYMBOL_KOX_SECTION(msym));
          if (st == nullptr)
            continue;
          // The static block is tried when the global one did not enlarge the pool, which is also
          // the case when its match was merged into an existing candidate.
          size_t before = candidate_pool.size();
          struct blockvector *bv = BLOCKVECTOR(st);
          collect_block_matches(BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK), msym->ginfo.name, domain, objf,
                                st, wild);
          if (candidate_pool.size() == before)
            collect_block_matches(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK), msym->ginfo.name, domain,
                                  objf, st, wild);
        }
      }
    }

    partial_symtab *ps;
    ALL_SYMBOL_PSYMTABS(objf, ps)
    {
      QUIT;
      if (ps->readin || !partial_match_exists(ps, name, 1, domain, wild))
        continue;
      struct symtab *s2 = psymtab_to_symtab(ps);
      if (s2 == nullptr || !s2->primary)
        continue;
      collect_block_matches(BLOCKVECTOR_BLOCK(BLOCKVECTOR(s2), GLOBAL_BLOCK), name, domain, objf,
                            s2, wild);
    }

    // File-static symbols of unrelated files are the last resort. The same two steps, symtabs and
    // then partial tables, are repeated with the static blocks and the static partial list.
    if (candidate_pool.empty()) {
      ALL_OBJFILES(objf)
      {
        QUIT;
        ALL_OBJFILE_SYMTABS(objf, s)
        {
          if (!s->primary)
            continue;
          collect_block_matches(BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK), name, domain, objf,
                                s, wild);
        }
      }
      ALL_SYMBOL_PSYMTABS(objf, ps)
      {
        QUIT;
        if (ps->readin || !partial_match_exists(ps, name, 0, domain, wild))
          continue;
        struct symtab *s2 = psymtab_to_symtab(ps);
        if (s2 == nullptr || !s2->primary)
          continue;
        collect_block_matches(BLOCKVECTOR_BLOCK(BLOCKVECTOR(s2), STATIC_BLOCK), name, domain, objf,
                              s2, wild);
      }
    }
  }

done:
  // The local and the global paths both end here, so the filters apply to either. The renaming
  // filter gets block0, since block is null for a standard__ name.
  drop_nodebug_duplicates();
  drop_hidden_renamings(block0);
  *results = candidate_pool.data();
  return (int)candidate_pool.size();
}

struct symbol *ada_lookup_symbol(const char *name, const struct block *block, domain_enum domain,
                                 int *is_a_field_of_this, struct symtab **symtab)
{
  ada_symbol_candidate *cands;
  std::string encoded = ada_encode(ada_fold_name(name));
  int n = ada_lookup_symbol_list(encoded.c_str(), block, domain, &cands);
  if (n == 0)
    return nullptr;
  if (is_a_field_of_this != nullptr)
    *is_a_field_of_this = 0;
  // The pool is in search order, so the first candidate comes from the earliest scope that had a
  // match, and the rest are ignored.
  struct symbol *sym = cands[0].sym;
  if (symtab != nullptr) {
    *symtab = cands[0].symtab;
    // Matches from the lexical blocks carry no symtab. It is found by address: the one whose
    // global block range holds the start of the candidate's block. If there is none, *symtab stays
    // null.
    if (*symtab == nullptr && cands[0].block != nullptr) {
      objfile *objf;
      struct symtab *s;
      ALL_SYMTABS(objf, s)
      {
        const struct block *gb = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), GLOBAL_BLOCK);
        if (BLOCK_START(gb) <= BLOCK_START(cands[0].block) &&
            BLOCK_END(gb) > BLOCK_START(cands[0].block)) {
          *symtab = s;
          return fixup_symbol_section(sym, objf);
        }
      }
      return fixup_symbol_section(sym, nullptr);
    }
  }
  return sym;
}

// Starts at the static block around BLOCK, so local scopes are passed over, and prefers the
// linkage name when there is one.
struct symbol *ada_nonlocal_symbol_lookup(const char *name, const char *linkage_name,
                                          const struct block *block, domain_enum domain,
                                          struct symtab **symtab)
{
  if (linkage_name == nullptr)
    linkage_name = name;
  return ada_lookup_symbol(linkage_name, block_static_block(block), domain, nullptr, symtab);
}

static minimal_symbol *first_matching_msymbol(objfile *objf, const char *name, int wild)
{
  minimal_symbol *msym;
  ALL_OBJFILE_MSYMBOLS(objf, msym)
  {
    if (MSYMBOL_TYPE(msym) != MSYM_SOLIB_TRAMPOLINE && ada_match_name(msym->ginfo.name, name, wild))
      return msym;
  }
  return nullptr;
}

// Follows the name rules of ada_lookup_symbol_list: wild without a double underscore, exact after
// standard__. The first match in objfile order is returned; trampolines are skipped, being stubs
// and not the entity itself.
struct minimal_symbol *ada_lookup_simple_minsym(const char *name)
{
  int wild = strstr(name, "__") == nullptr;
  if (strncmp(name, "standard__", 10) == 0) {
    name += 10;
    wild = 0;
  }
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    minimal_symbol *m = first_matching_msymbol(objf, name, wild);
    if (m != nullptr)
      return m;
  }
  return nullptr;
}

struct symbol *lookup_symbol_in_language(const char *name, const struct block *block,
                                         domain_enum domain, int lang, int *is_a_field_of_this,
                                         struct symtab **symtab)
{
  // The language is global state, so it must be restored on the error path as well; otherwise a
  // failed lookup would leave LANG in force.
  int old = set_language(lang);
  struct symbol *sym;
  try {
    sym = lookup_symbol(name, block, domain, is_a_field_of_this, symtab);
  } catch (...) {
    set_language(old);
    throw;
  }
  set_language(old);
  return sym;
}

// Looks the name up as given, with no Ada folding or encoding. add_candidate depends on it through
// ada_check_typedef while the pool is being filled, when a nested ada_lookup_symbol_list would
// clear candidate_pool.
struct symbol *ada_plain_lookup(const char *name, const struct block *block, domain_enum domain)
{
  return lookup_symbol_in_language(name, block, domain, language_c, nullptr, nullptr);
}

// The type named NAME in BLOCK, in either domain.
static struct symbol *type_in_block(const struct block *block, const char *name)
{
  struct symbol *sym = lookup_block_symbol(block, name, nullptr, DOMAIN_STRUCT);
  if (sym != nullptr)
    return sym;
  sym = lookup_block_symbol(block, name, nullptr, DOMAIN_VAR);
  // The ordinary domain also holds variables and functions, so a hit there counts only if it is a
  // type name.
  return sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPE_NAME ? sym : nullptr;
}

// A type declared inside a subprogram, found from anywhere: its encoded
// name begins with the subprogram's (pkg__proc__type, the parallel types
// beside it pkg__proc__type___XVE...), so the longest prefix of NAME that
// names a subprogram gives the blocks to search, its own and those nested
// in it (a nested subprogram's).  Null when there is no such subprogram
// or it holds no such type.
static struct symbol *type_in_subprogram_blocks(const char *name)
{
  const size_t len = strlen(name);
  // i runs from the last character down to 2, so the prefix of i - 1 characters is never empty. In
  // pkg__proc__rec the pair at 9 and 10 gives pkg__proc. A triple underscore holds two pairs and
  // both are tried; a prefix that names no subprogram is passed over.
  for (size_t i = len; i-- > 2;) {
    if (name[i] != '_' || name[i - 1] != '_')
      continue;
    std::string prefix(name, i - 1);
    struct symtab *st = nullptr;
    struct symbol *fn =
        lookup_symbol_in_language(prefix.c_str(), nullptr, DOMAIN_VAR, language_c, nullptr, &st);
    if (fn == nullptr || SYMBOL_CLASS(fn) != LOC_FUNCTION_BLOCK || st == nullptr)
      continue;
    const struct block *outer = SYMBOL_BLOCK_VALUE(fn);
    const struct blockvector *bv = BLOCKVECTOR(st);
    for (int b = 0; b < BLOCKVECTOR_NBLOCKS(bv); b++) {
      const struct block *blk = BLOCKVECTOR_BLOCK(bv, b);
      // Climbs from blk to see whether it lies inside outer. blk may be outer itself, so the
      // subprogram's own block is included.
      const struct block *up = blk;
      while (up != nullptr && up != outer)
        up = BLOCK_SUPERBLOCK(up);
      if (up == nullptr)
        continue;
      struct symbol *sym = type_in_block(blk, name);
      if (sym != nullptr)
        return sym;
    }
    return nullptr;
  }
  return nullptr;
}

struct symbol *ada_find_any_symbol(const char *name)
{
  const struct block *block = ada_selected_block();
  struct symbol *sym = ada_plain_lookup(name, block, DOMAIN_VAR);
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPE_NAME)
    return sym;
  // A record declared inside a subprogram, and the parallel types the
  // compiler emits beside it (its template, its padded wrapper's
  // description), lie in that subprogram's blocks: those of the selected
  // frame are searched first, then the subprogram's wherever the program
  // stands (a frame line of a caller, a value printed from another frame).
  sym = ada_plain_lookup(name, block, DOMAIN_STRUCT);
  if (sym != nullptr)
    return sym;
  return type_in_subprogram_blocks(name);
}

struct type *ada_find_any_type(const char *name)
{
  struct symbol *sym = ada_find_any_symbol(name);
  return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
}

/* Renamings.  */

const char *ada_renaming_type(struct type *type)
{
  if (type == nullptr || TYPE_CODE(type) != TYPE_CODE_ENUM)
    return nullptr;
  const char *name = TYPE_NAME(type);
  if (name == nullptr)
    return nullptr;
  const char *p = strstr(name, "___XR");
  if (p == nullptr)
    return nullptr;
  // The character after ___XR gives the kind of renaming, and a kind not listed here makes the
  // result null. The result points at XR inside the type's own name, so it must not be freed.
  char c = p[5];
  if (c == '\0' || c == 'P' || c == 'E' || c == 'S' || c == '_')
    return p + 3;
  return nullptr;
}

int ada_is_object_renaming(struct symbol *sym)
{
  const char *r = ada_renaming_type(SYMBOL_TYPE(sym));
  // r starts with XR, so r[2] is the kind: the end of the name or an underscore marks an object,
  // while P, E and S mark other renamings.
  return r != nullptr && (r[2] == '\0' || r[2] == '_');
}

// The renamed entity is stored in the name of the type's first field, followed by five more
// characters that are cut off here. A field name of five characters or fewer would leave nothing
// and is an error. The caller owns the returned copy.
char *ada_simple_renamed_entity(struct symbol *sym)
{
  struct type *type = SYMBOL_TYPE(sym);
  if (type == nullptr || TYPE_NFIELDS(type) < 1)
    error("Improperly encoded renaming.");
  const char *raw = TYPE_FIELD_NAME(type, 0);
  size_t len = raw != nullptr ? strlen(raw) : 0;
  if (len <= 5)
    error("Improperly encoded renaming.");
  return savestring(raw, len - 5);
}

// Builds the encoded name that a renaming of NAME has in the enclosing function: r inside
// _ada_main gives main__r___XR, and outside a function r___XR. The _ada_ prefix is left out, as in
// renaming_visible_p.
struct symbol *ada_find_renaming_symbol(const char *name, const struct block *block)
{
  const struct block *b = block;
  while (b != nullptr && BLOCK_FUNCTION(b) == nullptr)
    b = BLOCK_SUPERBLOCK(b);
  std::string rename;
  if (b != nullptr) {
    const char *fname = SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(b));
    if (strlen(fname) > 5 && strncmp(fname, "_ada_", 5) == 0)
      fname += 5;
    rename = std::string(fname) + "__" + name + "___XR";
  } else {
    rename = std::string(name) + "___XR";
  }
  return ada_find_any_symbol(rename.c_str());
}
