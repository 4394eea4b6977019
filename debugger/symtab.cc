// Symbols and symbol lookup: naming symbol records (demangling each
// distinct linkage name of an objfile once) and the completion of symbol
// names.

#include "debugger/symtab.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/completer.h"
#include "debugger/language.h"
#include "debugger/objfiles.h"
#include "utility/cplus-dem.h"
#include "utility/hashtab.h"
#include "utility/objalloc.h"
#include "debugger/kivtypes.h"

type *builtin_type_error;

char **make_symbol_completion_list(char *, char *)
{
  // No symbol table is built yet, so no symbol can complete the text.
  return nullptr;
}

void _initialize_symtab(void)
{
  // Commands complete symbol names by default.
  symbol_completion_hook = make_symbol_completion_list;
  builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
}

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
    char *demangled = cplus_demangle(mangled, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (demangled != nullptr) {
      gsymbol->language = language_cplus;
      return demangled;
    }
  }
  if (gsymbol->language == language_java)
    return cplus_demangle(mangled, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA);
  return nullptr;
}

// The prefix that keeps Java linkage names apart from equal C++ ones in
// the demangled-name hash.
static const char JAVA_PREFIX[] = "##JAVA$$";
static constexpr size_t JAVA_PREFIX_LEN = sizeof JAVA_PREFIX - 1;

static int eq_demangled_name_entry(const void *entry, const void *key)
{
  return std::strcmp(static_cast<const char *>(entry), static_cast<const char *>(key)) == 0;
}

void symbol_set_names(symbol_common *gsymbol, const char *linkage_name, int len, objfile *objf)
{
  if (objf->demangled_names_hash == nullptr)
    objf->demangled_names_hash =
        htab_create(256, htab_hash_string, eq_demangled_name_entry, nullptr);

  bool java = gsymbol->language == language_java;
  std::string key;
  if (java)
    key = JAVA_PREFIX;
  key.append(linkage_name, len);
  const char *linkage = key.c_str() + (java ? JAVA_PREFIX_LEN : 0);

  void **slot = htab_find_slot(objf->demangled_names_hash, key.c_str(), INSERT);
  if (*slot == nullptr) {
    char *demangled = demangle_for_language(gsymbol, linkage);
    size_t demangled_len = demangled != nullptr ? std::strlen(demangled) : 0;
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
    gsymbol->language = entry[key.size() + 1] != '\0' ? language_cplus : language_auto;
  }

  char *entry = static_cast<char *>(*slot);
  gsymbol->name = entry + (java ? JAVA_PREFIX_LEN : 0);
  char *demangled = entry + key.size() + 1;
  gsymbol->demangled_name = *demangled != '\0' ? demangled : nullptr;
}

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
  std::free(demangled);
}

static bool demangling_language(int lang)
{
  return lang == language_cplus || lang == language_java || lang == language_objc;
}

char *symbol_natural_name(const symbol_common *gsymbol)
{
  if ((demangling_language(gsymbol->language) || gsymbol->language == language_ada) &&
      gsymbol->demangled_name != nullptr)
    return gsymbol->demangled_name;
  return gsymbol->name;
}

char *symbol_demangled_name(const symbol_common *gsymbol)
{
  if (demangling_language(gsymbol->language) || gsymbol->language == language_ada)
    return gsymbol->demangled_name;
  return nullptr;
}

char *symbol_search_name(const symbol_common *gsymbol)
{
  if (gsymbol->language == language_ada)
    return gsymbol->name;
  return symbol_natural_name(gsymbol);
}
