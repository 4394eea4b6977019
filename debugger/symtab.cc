// Symbols and symbol lookup: naming symbol records (demangling each
// distinct linkage name of an objfile once) and the completion of symbol
// names.

#include "debugger/symtab.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/block.h"
#include "debugger/completer.h"
#include "debugger/dictionary.h"
#include "debugger/kivarch.h"
#include "debugger/kivtypes.h"
#include "debugger/language.h"
#include "debugger/minsyms.h"
#include "debugger/objfiles.h"
#include "debugger/symfile.h"
#include "kox/kox.h"
#include "utility/cplus-dem.h"
#include "utility/hashtab.h"
#include "utility/lbasename.h"
#include "utility/objalloc.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Gives symbol records their names and answers lookups by name, source file, line and pc. Readers
// set a record's language, then its names, whose text is shared through a hash kept in the
// objfile. A name lookup tries enclosing blocks, then the file's static block, then global and
// finally static scopes everywhere, going through full symtabs before unread partial ones, which
// are expanded on a match. Lookups by pc or line pick a symtab first and then work on its line
// table, and the prologue routines build on those line answers. Successful block lookups also
// record their block in a shared global.
type *builtin_type_error;

// The block in which the latest successful symbol lookup found its symbol. The lookups here write
// it on a hit and do not clear it on a miss, so read it only after a non-null result.
const block *block_found;

// The program's main function as a reader named it, or null for "main".
static char *main_function_name;

char **make_symbol_completion_list(char *, char *)
{
  // No symbol table is built yet, so no symbol can complete the text.
  return nullptr;
}

void _initialize_symtab(void)
{
  // Commands complete symbol names by default.
  symbol_completion_hook = make_symbol_completion_list;
  // The pointer is null until this initializer has run, so code that hands out the error type
  // depends on start-up having reached this point.
  builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
}

// Run this before either naming routine: both read the language to choose a demangler, and
// symbol_set_names also uses it to build the hash key. Clearing the demangled name keeps the
// accessors from returning an unset pointer if no demangled form is stored later.
void symbol_init_language_specific(symbol_common *gsymbol, int language)
{
  gsymbol->language = static_cast<uint8_t>(language);
  gsymbol->demangled_name = nullptr;
}

// The demangled form of MANGLED for GSYMBOL's language (a fresh malloc'd
// text, or null); an unknown language becomes auto, and auto becomes the
// language whose demangler accepts the name.
static char *demangle_for_language(symbol_common *gsymbol, const char *mangled)
{
  if (gsymbol->language == language_unknown)
    gsymbol->language = language_auto;
  // Objective-C names have no demangler in this build: they keep their
  // linkage names.
  if (gsymbol->language == language_cplus || gsymbol->language == language_auto) {
    // A name accepted here settles the language as C++. A refused name leaves an auto record as
    // auto, so a plain C name such as "main" ends with no demangled text and an undecided
    // language.
    char *demangled = cplus_demangle(mangled, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (demangled != nullptr) {
      gsymbol->language = language_cplus;
      return demangled;
    }
  }
  // Java records skip the branch above, because a C++ demangling would also switch their language.
  // Their result may be null too, and the caller frees whatever comes back.
  if (gsymbol->language == language_java)
    return cplus_demangle(mangled, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA);
  // Languages without a demangler, plain C among them, end here with their language unchanged.
  return nullptr;
}

// The prefix that keeps Java linkage names apart from equal C++ ones in
// the demangled-name hash.
static const char JAVA_PREFIX[] = "##JAVA$$";
// The array's size counts the terminating zero, so 9 bytes give a prefix length of 8. The same
// length is used to step over the prefix when the linkage name is taken out of a key.
static constexpr size_t JAVA_PREFIX_LEN = sizeof JAVA_PREFIX - 1;

// An entry holds two strings back to back, the key and then the demangled form. The comparison
// stops at the first terminator, so only the key part takes part in it, which matches what the
// string hash covers.
static int eq_demangled_name_entry(const void *entry, const void *key)
{
  return std::strcmp(static_cast<const char *>(entry), static_cast<const char *>(key)) == 0;
}

// Sets both names of GSYMBOL to text inside one hash entry, so records with equal linkage names
// share storage and the demangler runs once per key. LINKAGE_NAME need not be zero-terminated,
// since LEN bounds it. The entry lives in the objfile's obstack, so the names last as long as that
// storage and must not be freed one by one.
void symbol_set_names(symbol_common *gsymbol, const char *linkage_name, int len, objfile *objf)
{
  // The table is made on first use. It has no delete function because its entries come from the
  // objfile's obstack and are not separate heap blocks.
  if (objf->demangled_names_hash == nullptr)
    objf->demangled_names_hash =
        htab_create(256, htab_hash_string, eq_demangled_name_entry, nullptr);

  bool java = gsymbol->language == language_java;
  std::string key;
  if (java)
    key = JAVA_PREFIX;
  key.append(linkage_name, len);
  // Points into the key's own buffer, past the Java prefix if there is one, so the demangler sees
  // the bare name. The key must not be modified after this line, or the pointer could dangle.
  const char *linkage = key.c_str() + (java ? JAVA_PREFIX_LEN : 0);

  void **slot = htab_find_slot(objf->demangled_names_hash, key.c_str(), INSERT);
  if (*slot == nullptr) {
    char *demangled = demangle_for_language(gsymbol, linkage);
    size_t demangled_len = demangled != nullptr ? std::strlen(demangled) : 0;
    // The two extra bytes are the terminators of the two strings. For "_Z3foov" (7 characters)
    // with the demangled form "foo()" (5), the entry takes 7 + 5 + 2 = 14 bytes: the key at offset
    // 0 and the demangled text at offset 8. With no demangled form the second string is empty,
    // which later reads as "none".
    auto *entry = static_cast<char *>(objfile_obstack_alloc(objf, key.size() + demangled_len + 2));
    std::memcpy(entry, key.c_str(), key.size() + 1);
    if (demangled != nullptr)
      std::memcpy(entry + key.size() + 1, demangled, demangled_len + 1);
    else
      entry[key.size() + 1] = '\0';
    std::free(demangled);
    *slot = entry;
  } else if (gsymbol->language == language_unknown || gsymbol->language == language_auto) {
    // The entry was made for an earlier record of the same name: this
    // record takes the language its demangled name implies.
    const char *entry = static_cast<const char *>(*slot);
    // Java keys carry a prefix and Java records do not reach this branch, so a stored demangled
    // form is taken to mean C++. Without this step the second record of a name would stay unknown
    // although the first became C++.
    gsymbol->language = entry[key.size() + 1] != '\0' ? language_cplus : language_auto;
  }

  char *entry = static_cast<char *>(*slot);
  // The prefix exists just for hashing. Skipping it here gives a Java record its true linkage name
  // while the entry keeps the full key.
  gsymbol->name = entry + (java ? JAVA_PREFIX_LEN : 0);
  char *demangled = entry + key.size() + 1;
  gsymbol->demangled_name = *demangled != '\0' ? demangled : nullptr;
}

// The variant for records that already have a name and do not share text through an objfile hash.
// It demangles the existing name and copies the result into POOL, which then owns it. GSYMBOL's
// name must be set beforehand. For a language outside the three tested, the demangled name is left
// as it was.
void symbol_init_demangled_name(symbol_common *gsymbol, objalloc *pool)
{
  char *demangled = demangle_for_language(gsymbol, gsymbol->name);
  int lang = gsymbol->language;
  if (lang == language_cplus || lang == language_java || lang == language_objc) {
    if (demangled != nullptr) {
      size_t n = std::strlen(demangled) + 1;
      auto *copy = static_cast<char *>(objalloc_alloc(pool, n));
      if (copy == nullptr)
        nomem(static_cast<long>(n));
      std::memcpy(copy, demangled, n);
      gsymbol->demangled_name = copy;
    } else {
      gsymbol->demangled_name = nullptr;
    }
  }
  // The demangler's result is heap text and the record holds a pool copy, so the original is
  // released on every normal path, including those where it is null.
  std::free(demangled);
}

static bool demangling_language(int lang)
{
  return lang == language_cplus || lang == language_java || lang == language_objc;
}

// The name to show people: the demangled form when the language uses one and it exists, otherwise
// the linkage name. The result points into the record's own storage and is not the caller's to
// free.
char *symbol_natural_name(const symbol_common *gsymbol)
{
  if ((demangling_language(gsymbol->language) || gsymbol->language == language_ada) &&
      gsymbol->demangled_name != nullptr)
    return gsymbol->demangled_name;
  return gsymbol->name;
}

// Unlike the natural name this has no fallback, so null tells the caller that there is no second
// form to print beside the linkage name.
char *symbol_demangled_name(const symbol_common *gsymbol)
{
  if (demangling_language(gsymbol->language) || gsymbol->language == language_ada)
    return gsymbol->demangled_name;
  return nullptr;
}

// The form that name searches compare against. Ada records are matched by their stored name even
// when they have a demangled one. The global partial symbols are ordered by this name, so changing
// the choice here would break the binary search in lookup_partial_symbol.
char *symbol_search_name(const symbol_common *gsymbol)
{
  if (gsymbol->language == language_ada)
    return gsymbol->name;
  return symbol_natural_name(gsymbol);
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
  // Reading index 8 is in bounds because the prefix matched, so at worst it is the terminator.
  // "operator+" and "operator new" pass, while "operators" and "operator_x" do not. The cast keeps
  // isalnum away from negative values.
  unsigned char c = static_cast<unsigned char>(name[8]);
  return c != '_' && !std::isalnum(c);
}

// Rebuilds the full linkage name of a method from the pieces in its type, as fresh heap text for
// the caller to free. Physical names that are already complete are copied unchanged: names
// starting with "_Z", operators, destructors and "__ct" constructors. The others are assembled as
// method name, "__", qualifiers, class name with its length, then the argument part.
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

  // A const method "bar" of class "Foo" with the physical name "i" becomes "bar__C3Fooi". A
  // constructor, recognised because its field name equals the class name, omits the leading name
  // and gives "__3Fooi".
  std::string result;
  if (!is_constructor)
    result = field_name;
  result += "__";
  if (f->is_const)
    result += 'C';
  if (f->is_volatile)
    result += 'V';
  // A physical name that starts with 't' or 'Q' is appended without the length and class name in
  // front of it.
  bool keep_class = physname[0] != 't' && physname[0] != 'Q';
  if (keep_class && class_name != nullptr) {
    result += std::to_string(std::strlen(class_name));
    result += class_name;
  }
  result += physname;
  return xstrdup(result.c_str());
}

// Makes room in a full list and returns the position for the next entry. Capacity starts at 255
// and then doubles, to 510 and 1020. The block may move, so pointers into it do not survive a
// call; partial symtabs store offsets into the list instead and remain usable.
partial_symbol **extend_psymbol_list(psymbol_list *list)
{
  int new_size;
  if (list->size == 0 || list->list == nullptr) {
    new_size = 255;
    list->list = static_cast<partial_symbol **>(xmalloc(new_size * sizeof(partial_symbol *)));
    list->next = list->list;
  } else {
    new_size = list->size * 2;
    // The fill position must be taken as a count before the reallocation, because the old pointers
    // lose their meaning once the block moves.
    ptrdiff_t used = list->next - list->list;
    list->list =
        static_cast<partial_symbol **>(xrealloc(list->list, new_size * sizeof(partial_symbol *)));
    list->next = list->list + used;
  }
  list->size = new_size;
  return list->next;
}

/* Sections.  */

// Fills GINFO's section from the minimal symbol of its name or from the
// section of OBJF that holds ADDR.
static void fixup_section(symbol_common *ginfo, CORE_ADDR addr, objfile *objf)
{
  // A minimal symbol of the same name is preferred because it already carries its section. The
  // address search below is the fallback, and it needs an objfile to walk.
  minimal_symbol *msym = lookup_minimal_symbol(ginfo->name, nullptr, objf);
  if (msym != nullptr) {
    ginfo->the_kox_section = SYMBOL_KOX_SECTION(msym);
    ginfo->section = SYMBOL_SECTION(msym);
    return;
  }
  if (objf == nullptr)
    return;
  objfile_section *s;
  ALL_OBJFILE_OSECTIONS(objf, s)
  {
    int idx = s->the_kox_section != nullptr ? s->the_kox_section->index : -1;
    if (idx < 0)
      error("Section index is uninitialized");
    // ADDR is compared with section bounds from which the load offset has been removed. A section
    // now at 0x8000 to 0x9000 with offset 0x7000 covers 0x1000 to 0x2000, so address 0x1800 falls
    // in it. An index beyond the offset table counts as unrelocated.
    CORE_ADDR offset = idx < objf->num_sections ? objf->section_offsets[idx] : 0;
    if (s->addr - offset <= addr && addr < s->endaddr - offset) {
      ginfo->the_kox_section = s->the_kox_section;
      ginfo->section = static_cast<int16_t>(idx);
      return;
    }
  }
}

symbol *fixup_symbol_section(symbol *sym, objfile *objf)
{
  // Null and already completed symbols pass straight through, so lookups can wrap any result in
  // this call and repeated calls cost little. The same pointer comes back in every case.
  if (sym == nullptr || SYMBOL_KOX_SECTION(sym) != nullptr)
    return sym;
  fixup_section(&sym->ginfo, SYMBOL_VALUE_ADDRESS(sym), objf);
  return sym;
}

partial_symbol *fixup_psymbol_section(partial_symbol *psym, objfile *objf)
{
  if (psym == nullptr || SYMBOL_KOX_SECTION(psym) != nullptr)
    return psym;
  fixup_section(&psym->ginfo, SYMBOL_VALUE_ADDRESS(psym), objf);
  return psym;
}

/* Source files.  */

// The absolute name of ST's source file: its cached full name, else its
// file name joined to its compilation directory (heap text).
static char *symtab_full_path(const symtab *st)
{
  // Even the cached name is duplicated, so callers can free the result without knowing which
  // branch produced it.
  if (st->fullname != nullptr)
    return xstrdup(st->fullname);
  if (st->filename[0] == '/' || st->dirname == nullptr)
    return xfullpath(st->filename);
  // A relative name is taken from the compilation directory: "/src" and "a.c" give "/src/a.c". An
  // absolute name, or one with no recorded directory, goes to xfullpath alone.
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
  // Both paths stay null for a relative query, which turns path matching off. They are heap text
  // owned by the lookup that filled them, which frees them on each way out.
  char *full_path;
  char *real_path;
};

static bool full_name_matches(const file_name_query &q, char *candidate_full)
{
  // The text comparison comes first because resolving a path has to consult the file system. The
  // second test catches one file reached through different links. CANDIDATE_FULL remains the
  // caller's to free.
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
  // lbasename returns a pointer into its argument, so comparing the pointers is enough: they are
  // equal when no directory precedes the file name.
  return lbasename(name) != name;
}

// Matches NAME against the full symtabs by recorded file name or, for an absolute name, by path. A
// name without a directory part is then compared with base names. If nothing fits, a matching
// partial symtab is expanded and, when that yields no symtab directly, the search runs once more.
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
      // A partial symtab already read in should have had its symtab found above, so this is
      // reported as an internal inconsistency. The paths are released first because error does not
      // come back here.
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

// Searches without expanding anything. Base names get a second, separate pass, so an exact match
// in a later objfile wins over a mere base-name match in an earlier one: for "a.c", a unit
// recorded as "a.c" is preferred to "lib/a.c" whatever their order.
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
  ALL_PSYMTABS(objf, pst)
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
    ALL_PSYMTABS(objf, pst)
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

/* Partial symtabs by pc.  */

// Minimal-symbol kinds that mark data, never code.
static bool msymbol_is_data(const minimal_symbol *msym)
{
  switch (MSYMBOL_TYPE(msym)) {
  case MSYM_DATA:
  case MSYM_BSS:
  case MSYM_ABS:
  case MSYM_FILE_DATA:
  case MSYM_FILE_BSS: return true;
  default: return false;
  }
}

static bool psymtab_holds(const partial_symtab *pst, CORE_ADDR pc)
{
  // The range is half open: a pc equal to texthigh belongs to the next unit, so adjacent units do
  // not both claim it.
  return pc >= pst->textlow && pc < pst->texthigh;
}

partial_symtab *find_pc_sect_psymtab(CORE_ADDR pc, kox_section *section)
{
  minimal_symbol *msym = lookup_minimal_symbol_by_pc_section(pc, section);
  // Text ranges of units may span data, so a pc whose nearest minimal symbol is data is rejected
  // before any range is tried.
  if (msym != nullptr && msymbol_is_data(msym))
    return nullptr;

  objfile *objf;
  partial_symtab *pst;
  ALL_PSYMTABS(objf, pst)
  {
    if (!psymtab_holds(pst, pc))
      continue;
    // Without reordering and without a section to honour, the first unit whose range holds the pc
    // is accepted. The closer comparison below also needs a minimal symbol to compare with, so its
    // absence leads here too.
    if (((objf->flags & OBJF_REORDERED) == 0 && section == nullptr) || msym == nullptr)
      return pst;
    // Units whose functions were reordered overlap: the one whose nearest
    // function is the minimal symbol itself, else the nearest one, wins.
    partial_symtab *best_pst = pst;
    partial_symbol *best = nullptr;
    // The walk can start at PST rather than at the head of the list, because the units before it
    // have already failed the range test.
    for (partial_symtab *tpst = pst; tpst != nullptr; tpst = tpst->next) {
      if (!psymtab_holds(tpst, pc))
        continue;
      partial_symbol *p = find_pc_sect_psymbol(tpst, pc, section);
      if (p != nullptr && SYMBOL_VALUE_ADDRESS(p) == SYMBOL_VALUE_ADDRESS(msym))
        return tpst;
      if (p != nullptr &&
          (best == nullptr || SYMBOL_VALUE_ADDRESS(p) > SYMBOL_VALUE_ADDRESS(best))) {
        best = p;
        best_pst = tpst;
      }
    }
    return best_pst;
  }
  return nullptr;
}

partial_symtab *find_pc_psymtab(CORE_ADDR pc)
{
  return find_pc_sect_psymtab(pc, nullptr);
}

// Finds the function with the highest start address not above PC, among the unit's global and then
// its static partial symbols. A null PSYMTAB means that the unit is looked up from the pc first.
// The result may be null even when the unit is known.
partial_symbol *find_pc_sect_psymbol(partial_symtab *psymtab, CORE_ADDR pc, kox_section *section)
{
  if (psymtab == nullptr)
    psymtab = find_pc_sect_psymtab(pc, section);
  if (psymtab == nullptr)
    return nullptr;
  objfile *objf = psymtab->objfile;
  // Starting one below the unit lets a function exactly at its low bound pass the "greater than"
  // test: with textlow 0x1000 the start is 0xfff. At textlow 0 the subtraction would wrap, so 0 is
  // used and address 0 gets its own condition in the scan.
  CORE_ADDR best_pc = psymtab->textlow != 0 ? psymtab->textlow - 1 : 0;
  partial_symbol *best = nullptr;

  auto scan = [&](partial_symbol **p, int count) {
    for (int i = 0; i < count; ++i) {
      partial_symbol *ps = p[i];
      if (PSYMBOL_DOMAIN(ps) != DOMAIN_VAR || PSYMBOL_CLASS(ps) != LOC_FUNCTION_BLOCK)
        continue;
      CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(ps);
      if (addr > pc)
        continue;
      if (!(addr > best_pc || (psymtab->textlow == 0 && best_pc == 0 && addr == 0)))
        continue;
      // The section is worked out only for symbols that passed the address tests, since that may
      // need a search. It must come before the update below, or a symbol in another section would
      // raise the bar for valid ones.
      if (section != nullptr) {
        fixup_psymbol_section(ps, objf);
        if (SYMBOL_KOX_SECTION(ps) != section)
          continue;
      }
      best_pc = addr;
      best = ps;
    }
  };
  // The stored offset is added to the list's present base address, because the list may have moved
  // while it grew. Both scans share the best address, so above address 0 a static at the same
  // address as a global does not replace it.
  if (objf->global_psymbols.list != nullptr)
    scan(objf->global_psymbols.list + psymtab->globals_offset, psymtab->n_global_syms);
  if (objf->static_psymbols.list != nullptr)
    scan(objf->static_psymbols.list + psymtab->statics_offset, psymtab->n_static_syms);
  return best;
}

partial_symbol *find_pc_psymbol(partial_symtab *psymtab, CORE_ADDR pc)
{
  return find_pc_sect_psymbol(psymtab, pc, nullptr);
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
    // Tests just the start of BL, on the view that a block nested in a unit starts within the
    // unit's global block. The end bound is exclusive.
    if (BLOCK_START(gb) <= BLOCK_START(bl) && BLOCK_START(bl) < BLOCK_END(gb)) {
      *objfp = objf;
      return st;
    }
  }
  *objfp = nullptr;
  return nullptr;
}

// Searches one block and none of its superblocks. The domain must agree, which lets a struct tag
// and a variable share a name. A non-null LINKAGE_NAME narrows the match further, for instance to
// one overload among several with the same source name.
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
  // Searches one block and, on a hit, fills in what callers need: the shared found block, the
  // symtab and the symbol's section. If no symtab covers the block, the symtab is given as null
  // and only the minimal symbols can supply a section. SYMTAB_OUT is left alone on a miss.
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
  // Reached when a partial symtab promised a name that its expanded form lacks. It does not
  // return, so callers may use the symtab or symbol after their check without another test.
  error("Internal: %s symbol `%s' found in %s psymtab but not in symtab.\n%s may be an inlined "
        "function, or may be a template function\n(if a template, try specifying an "
        "instantiation: %s<type>).",
        index == GLOBAL_BLOCK ? "global" : "static", name, ps->filename, name, name);
}

// The global or static partial symbols of every unread partial symtab:
// the first that lists the name is read in and its blocks searched.
static symbol *lookup_symbol_all_psymtabs(int index, const char *name, const char *linkage_name,
                                          domain_enum domain, symtab **symtab_out)
{
  objfile *objf;
  partial_symtab *ps;
  ALL_PSYMTABS(objf, ps)
  {
    // Units already read in are skipped because the pass over full symtabs covers them. This
    // function is therefore meant to run after lookup_symbol_all_symtabs with the same index, as
    // its callers do.
    if (ps->readin ||
        lookup_partial_symbol(ps, name, linkage_name, index == GLOBAL_BLOCK, domain) == nullptr)
      continue;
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
  return nullptr;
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
  // Full symtabs go first, so a name that is already loaded does not cause another unit to be read
  // in.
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

  // The local walk climbs from BL and stops short of the static block, which the nonlocal step
  // searches next. With no static block there are no local scopes to climb, and the walk is
  // skipped.
  const block *static_block = block_static_block(bl);
  if (static_block != nullptr)
    for (const block *b = bl; b != static_block; b = BLOCK_SUPERBLOCK(b)) {
      symbol *sym = lookup_symbol_aux_block(name, linkage_name, b, domain, symtab_out);
      if (sym != nullptr)
        return sym;
    }

  // Members of `this' are found once the C++ value support installs
  // the language's value_of_this operation; none exists yet.

  symbol *sym = basic_lookup_symbol_nonlocal(name, linkage_name, bl, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  // Statics of other files come last, so they are found only when nothing visible from BL matches.
  // Among several files with the same static, the first in list order wins.
  sym = lookup_symbol_all_symtabs(STATIC_BLOCK, name, linkage_name, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  sym = lookup_symbol_all_psymtabs(STATIC_BLOCK, name, linkage_name, domain, symtab_out);
  if (sym != nullptr)
    return sym;
  if (symtab_out != nullptr)
    *symtab_out = nullptr;
  return nullptr;
}

// Translates NAME to the form symbols are searched by, then runs the ordered search. With C++
// current, "_Z3fooi" is searched as "foo(int)" and the typed text becomes the linkage name that a
// match must carry. A name that does not demangle is searched as typed, with no linkage
// restriction.
symbol *lookup_symbol(const char *name, const block *bl, domain_enum domain,
                      int *is_a_field_of_this, symtab **symtab_out)
{
  const char *modified_name = name;
  const char *linkage_name = nullptr;
  char *demangled = nullptr;
  int lang = current_language != nullptr ? current_language->language : language_unknown;
  if (lang == language_cplus)
    demangled = cplus_demangle(name, DEMANGLE_PARAMS | DEMANGLE_ANSI);
  else if (lang == language_java)
    demangled = cplus_demangle(name, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA);
  if (demangled != nullptr) {
    modified_name = demangled;
    linkage_name = name;
  }

  // Case-insensitive lookup waits for the language table's case setting;
  // names are compared as typed.

  symbol *sym;
  // Expanding a partial symtab can raise an error. The demangled text is plain heap memory, so it
  // is released here before the error travels on.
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

// Looks for NAME in one unit's slice of the objfile's global or static partial symbols, without
// reading the unit in. The global slice is sorted and searched by halves; the static slice is
// scanned in order.
partial_symbol *lookup_partial_symbol(partial_symtab *pst, const char *name,
                                      const char *linkage_name, int global, domain_enum domain)
{
  objfile *objf = pst->objfile;
  int length = global ? pst->n_global_syms : pst->n_static_syms;
  psymbol_list &lst = global ? objf->global_psymbols : objf->static_psymbols;
  if (length <= 0 || lst.list == nullptr)
    return nullptr;
  partial_symbol **start = lst.list + (global ? pst->globals_offset : pst->statics_offset);

  auto matches = [&](partial_symbol *p) {
    if (linkage_name != nullptr)
      return std::strcmp(SYMBOL_LINKAGE_NAME(p), linkage_name) == 0;
    return strcmp_iw(SYMBOL_SEARCH_NAME(p), name) == 0;
  };

  bool do_linear_search = !global;
  if (global) {
    // The reader sorted the global slice by search name.
    partial_symbol **bottom = start;
    partial_symbol **top = start + length - 1;
    // Narrows to the first entry not ordered before NAME. With a, c, c, d and the name c, the
    // centre is the first c, so top moves there; then a is the centre and bottom moves up to meet
    // it. The loop after this walks forward from there, since equal names can differ in domain.
    while (top > bottom) {
      partial_symbol **center = bottom + (top - bottom) / 2;
      if (!(center < top))
        internal_error(__FILE__, __LINE__, "failed internal consistency check");
      // A Java name met on the way requests the linear scan as well, for the case where the search
      // by halves finds nothing.
      if (SYMBOL_LANGUAGE(*center) == language_java)
        do_linear_search = true;
      if (strcmp_iw_ordered(SYMBOL_SEARCH_NAME(*center), name) >= 0)
        top = center;
      else
        bottom = center + 1;
    }
    if (top != bottom)
      internal_error(__FILE__, __LINE__, "failed internal consistency check");
    for (partial_symbol **p = top; p < start + length && matches(*p); ++p)
      if (PSYMBOL_DOMAIN(*p) == domain)
        return *p;
  }
  if (do_linear_search)
    for (partial_symbol **p = start; p < start + length; ++p)
      if (PSYMBOL_DOMAIN(*p) == domain && matches(*p))
        return *p;
  return nullptr;
}

partial_symtab *find_main_psymtab(void)
{
  objfile *objf;
  partial_symtab *pst;
  // Tests global partial symbols only, under the name main_name gives, and does not expand the
  // unit it finds.
  ALL_PSYMTABS(objf, pst)
  if (lookup_partial_symbol(pst, main_name(), nullptr, 1, DOMAIN_VAR) != nullptr)
    return pst;
  return nullptr;
}

/* Transparent types.  */

static bool type_is_opaque(type *t)
{
  // Typedefs are followed first, so a typedef of a declared but undefined class counts as opaque.
  // A struct or union is opaque when it has a C++ part but neither fields nor methods; an empty
  // struct without that part is treated as complete.
  t = check_typedef(t);
  return (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) &&
         TYPE_NFIELDS(t) == 0 && TYPE_CPLUS_SPECIFIC(t) != nullptr && TYPE_NFN_FIELDS(t) == 0;
}

// The complete type of NAME in block INDEX of the symtabs, and of the
// partial symtabs not yet read in (searching block INDEX, then the other).
static type *transparent_in_symtabs(const char *name, int index)
{
  objfile *objf;
  symtab *st;
  ALL_SYMTABS(objf, st)
  {
    blockvector *bv = BLOCKVECTOR(st);
    if (bv == nullptr)
      continue;
    symbol *sym = lookup_block_symbol(BLOCKVECTOR_BLOCK(bv, index), name, nullptr, DOMAIN_STRUCT);
    if (sym != nullptr && !type_is_opaque(SYMBOL_TYPE(sym)))
      return SYMBOL_TYPE(sym);
  }
  partial_symtab *ps;
  ALL_PSYMTABS(objf, ps)
  {
    if (ps->readin ||
        lookup_partial_symbol(ps, name, nullptr, index == GLOBAL_BLOCK, DOMAIN_STRUCT) == nullptr)
      continue;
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
    // A unit that merely declares the type is passed over even though it has now been read in, and
    // the search goes on to the next one.
    if (!type_is_opaque(SYMBOL_TYPE(sym)))
      return SYMBOL_TYPE(sym);
  }
  return nullptr;
}

type *basic_lookup_transparent_type(const char *name)
{
  // A complete type in a global block anywhere is preferred; static blocks are tried only when no
  // global one has it.
  type *t = transparent_in_symtabs(name, GLOBAL_BLOCK);
  return t != nullptr ? t : transparent_in_symtabs(name, STATIC_BLOCK);
}

type *lookup_transparent_type(const char *name)
{
  return basic_lookup_transparent_type(name);
}

/* Symtabs and lines by pc.  */

symtab *find_pc_sect_symtab(CORE_ADDR pc, kox_section *section)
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
    // Global blocks of different units can overlap, and the smallest one holding the pc is taken
    // as the best fit. Blocks of 0x1000 and 0x200 bytes around one pc give the second. On equal
    // sizes the earlier symtab stays.
    CORE_ADDR size = BLOCK_END(b) - BLOCK_START(b);
    if (best_s != nullptr && size >= best_size)
      continue;
    // In a reordered objfile block size is a poor guide, so the partial symtab search, which
    // compares nearest functions, decides when it has an answer.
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
        // Section membership is judged by the symbols of the global block. Each must have its
        // section filled in before the comparison, or it would look as if it had none.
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

  // No full symtab covers the pc, so the unit may simply not be read in yet. Expanding it here is
  // how symbols load on demand.
  partial_symtab *ps = find_pc_sect_psymtab(pc, section);
  if (ps == nullptr)
    return nullptr;
  if (ps->readin)
    warning("(Internal error: pc 0x%s in read in psymtab, but not in symtab.)\n", paddr_nz(pc));
  return psymtab_to_symtab(ps);
}

symtab *find_pc_symtab(CORE_ADDR pc)
{
  return find_pc_sect_symtab(pc, nullptr);
}

// Maps PC to a line and the address range that line covers. The answer is the table entry closest
// below PC across the tables of the unit, and its end is the nearest following entry. When no
// symtab is known the line stays 0 and the symtab null.
symtab_and_line find_pc_sect_line(CORE_ADDR pc, kox_section *section, int notcurrent)
{
  symtab_and_line val;
  init_sal(&val);
  // A return address: the statement holding the call is the one before.
  if (notcurrent)
    pc -= 1;

  minimal_symbol *msym = lookup_minimal_symbol_by_pc(pc);
  // A pc in a shared-library stub is answered with the line of the real function of the same name.
  // The address comparison matters: if the lookup gave back the stub's own address, the recursive
  // call would not end.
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
    // Remembers the lowest first entry above PC among the tables. It serves as the fallback when
    // no entry lies at or below PC, and as a limit on the end of the range.
    if (first->pc > pc && (alt == nullptr || first->pc < alt->pc)) {
      alt = first;
      alt_symtab = s;
    }
    // The last item at or below PC, by binary search (items are sorted).
    const linetable_entry *item = std::upper_bound(
        first, last, pc, [](CORE_ADDR v, const linetable_entry &e) { return v < e.pc; });
    // upper_bound gives the first entry above PC, so the one before it covers PC. With entries at
    // 0x100, 0x110 and 0x120 and a pc of 0x115, the item is 0x120 and prev is 0x110. A pc below
    // the first entry leaves prev null.
    const linetable_entry *prev = item != first ? item - 1 : nullptr;

    if (prev != nullptr && prev->line != 0 && (best == nullptr || prev->pc > best->pc)) {
      best = prev;
      best_symtab = s;
      if (best_end <= best->pc)
        best_end = 0;
    }
    // Every table may shorten the range, not just the winning one: a header's entry at 0x118 ends
    // a range that the main file's own table would carry on to 0x120.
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
    // The end is the nearest known boundary: the next entry, the first entry of a table that
    // starts later, or failing both the end of the unit's global block.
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
  // Overlay debugging is not supported: no section is mapped.
  return find_pc_sect_line(pc, nullptr, notcurrent);
}

/* Lines to pcs.  */

int linetable_find_line(const linetable *l, int line, int *exact_match)
{
  // These early returns leave the exact-match flag untouched, so the caller should initialise it.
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

// Finds the symtab and table entry for LINE, looking beyond ST because one source file can have
// several symtabs, for example a header included by many units. An exact match in any of them
// wins; otherwise the smallest line above LINE is used. INDEX and EXACT_MATCH may be null and are
// not written on failure.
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
      // A best line of 0 means that no candidate has been seen yet. A tie keeps the earlier
      // symtab, so ST is preferred over others with the same next line.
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
  // The match may be inexact, so the address can belong to a later line. Callers that care compare
  // the line, as find_line_pc_range does.
  st = find_line_symtab(st, line, &ind, nullptr);
  if (st == nullptr)
    return 0;
  *pc = LINETABLE(st)->item[ind].pc;
  return 1;
}

int find_line_pc_range(symtab_and_line sal, CORE_ADDR *startptr, CORE_ADDR *endptr)
{
  CORE_ADDR startaddr = sal.pc;
  // A pc of 0 in SAL is read as "not given", and the address is then derived from the symtab and
  // line.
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
  // The bounds are written even when the result is 0, so test the return value before using them.
  return sal.symtab != nullptr;
}

/* Functions and prologues.  */

int (*find_pc_partial_function_hook)(CORE_ADDR pc, char **name, CORE_ADDR *address,
                                     CORE_ADDR *endaddr);

// The bounds of the function holding PC: through the frame code's
// routine when installed, else from the innermost function block.
static bool function_bounds(CORE_ADDR pc, CORE_ADDR *start, CORE_ADDR *end)
{
  // An installed hook decides alone: if it fails, the blocks are not consulted. START and END
  // should be used only when this returns true.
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
  // With no architecture, or none that can skip prologues, the address comes back unchanged.
  // Callers then see an empty prologue.
  if (current_kivarch == nullptr || current_kivarch->skip_prologue == nullptr)
    return pc;
  return kivarch_skip_prologue(current_kivarch, pc);
}

static CORE_ADDR function_start_offset(void)
{
  return current_kivarch != nullptr ? kivarch_deprecated_function_start_offset(current_kivarch) : 0;
}

// Chooses the address and line for stopping at a function. With FUNFIRSTLINE it moves past the
// prologue; without it the answer is the block's start. The returned pc is the chosen address,
// which may differ from the start of the line entry it lies in.
symtab_and_line find_function_start_sal(symbol *sym, int funfirstline)
{
  const block *bl = SYMBOL_BLOCK_VALUE(sym);
  CORE_ADDR pc = BLOCK_START(bl);
  // With a null objfile, only a minimal symbol of the same name can supply the missing section.
  fixup_symbol_section(sym, nullptr);
  if (funfirstline) {
    pc += function_start_offset();
    pc = arch_skip_prologue(pc);
  }
  symtab_and_line sal = find_pc_sect_line(pc, SYMBOL_KOX_SECTION(sym), 0);
  // A prologue that ends mid-line: stop at the next line instead.
  if (funfirstline && sal.end != 0 && sal.pc != pc && BLOCK_START(bl) <= sal.end &&
      sal.end < BLOCK_END(bl)) {
    // For a function from 0x400 to 0x460, suppose the prologue ends at 0x408 inside a line
    // covering 0x404 to 0x410. The pc moves to 0x410, where the next line begins. The bounds test
    // beforehand keeps the pc from leaving the function.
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
    // Nothing is known about the function, so the cautious answer is that PC may still be in a
    // prologue. A given start address allows the architecture's own analysis instead.
    if (func_start == 0)
      return 1;
    CORE_ADDR prologue_end = arch_skip_prologue(func_start);
    return func_start <= pc && pc < prologue_end;
  }
  symtab_and_line sal = find_pc_line(func_addr, 0);
  // The function's first line is taken as its prologue only if it ends before the function does.
  // When one line covers the whole body it says nothing about the prologue, and the code is
  // analysed below.
  if (sal.line != 0 && sal.end > func_addr && sal.end < func_end)
    return func_addr <= pc && pc < sal.end;
  CORE_ADDR prologue_end = arch_skip_prologue(func_addr);
  return func_addr <= pc && pc < prologue_end;
}

// Estimates the prologue's end from line numbers alone, as the end of the function's first line. A
// result of 0 means that the line information gave no answer.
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
  // The stored name is a private copy, so the caller keeps its own string. Null returns to the
  // default, and a pointer obtained earlier from main_name may no longer be valid after this call.
  xfree(main_function_name);
  main_function_name = name != nullptr ? xstrdup(name) : nullptr;
}

char *main_name(void)
{
  // The result belongs to this code in both cases and must not be freed. It is static storage
  // because the return type is a plain char pointer, which a string literal does not convert to.
  static char default_main[] = "main";
  return main_function_name != nullptr ? main_function_name : default_main;
}
