// What a name in an Ada expression denotes, decided while it is scanned:
// a variable or function, a type, or an object renaming; a dotted name
// that names nothing is shortened from the end until a prefix does.  And
// the block prefixes written before "::".

#include <cstring>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/ada/ada-tokens.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/types/kivtypes.h"

// Whether any full or partial symbol table is loaded.
static int have_symbol_tables(void)
{
  objfile *objf;
  // A partial table counts as much as a full one, and the first object file that has either ends
  // the search.
  ALL_OBJFILES(objf)
  if (objf->symtabs != nullptr || objf->psymtabs != nullptr)
    return 1;
  return 0;
}

// The type an Ada primitive name stands for, or null.
static struct type *primitive_type_named(const char *name)
{
  struct type *t = language_lookup_primitive_type_by_name(current_language, current_kivarch, name);
  // "system__address" has a fallback, a pointer to void, for when the language's primitive types
  // have no entry of that name.
  if (t == nullptr && strcmp(name, "system__address") == 0)
    t = lookup_pointer_type(builtin_type_void);
  return t;
}

// Cuts NAME at its last separator ("." or "__"); false when there is none.
static bool drop_last_component(std::string &name)
{
  // Scanning from the end removes one component per call: "a.b__c" becomes "a.b", then "a", and a
  // third call returns false and leaves the name as it is.
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') {
      name.resize(i);
      return true;
    }
    if (i > 0 && name[i] == '_' && name[i - 1] == '_') {
      name.resize(i - 1);
      return true;
    }
  }
  return false;
}

// True and False when the program describes Boolean as a base type
// rather than as an enumeration (whose literals the lookup finds as
// symbols): the literal as a value of the program's Boolean in LVAL.
static bool boolean_literal(const char *name, union ada_token_value *lval)
{
  if (strncmp(name, "standard__", 10) == 0)
    name += 10;
  int value;
  // The text is compared before any symbol lookup, so ordinary names leave here cheaply. With the
  // prefix already removed, "standard__true" and "true" both give 1.
  if (strcmp(name, "true") == 0)
    value = 1;
  else if (strcmp(name, "false") == 0)
    value = 0;
  else
    return false;
  struct symbol *sym =
      ada_lookup_symbol("standard__boolean", nullptr, DOMAIN_VAR, nullptr, nullptr);
  if (sym == nullptr || SYMBOL_CLASS(sym) != LOC_TYPE_NAME)
    return false;
  struct type *type = SYMBOL_TYPE(sym);
  if (type == nullptr || TYPE_CODE(ada_check_typedef(type)) != TYPE_CODE_BOOL)
    return false;
  lval->typed_val.type = type;
  lval->typed_val.val = value;
  return true;
}

// Tries the whole name, then shorter and shorter prefixes, and returns the token kind of the first
// one that means something. The number of components cut off goes to *remaining, for the caller to
// apply: if only "rec" is known, "rec.inner.x" gives ADA_TOK_NAME for "rec" and 2. A name with no
// usable prefix ends in error(). DEPTH limits how many renamings are followed in a row, and
// ERR_NAME is the spelling used in messages.
int classify_name(const char *name0, const char *err_name, int depth, union ada_token_value *lval,
                  int *remaining)
{
  if (depth <= 0)
    error("Could not find renamed symbol \"%s\"", err_name);
  std::string name(name0);
  const size_t full_len = name.size();
  *remaining = 0;
  // A block set by lookup_block_prefix takes precedence over the expression's own block.
  const struct block *context = block_context != nullptr ? block_context : expression_context_block;

  for (;;) {
    // The token points at a saved copy because the local string is shortened on the next round and
    // is gone after the return.
    char *saved = ada_parse_save(name.data(), name.size());
    lval->ssym.stoken.ptr = saved;
    lval->ssym.stoken.length = (int)name.size();
    lval->ssym.sym = nullptr;
    lval->ssym.msym = nullptr;
    lval->ssym.block = nullptr;

    ada_symbol_candidate *syms;
    int nsyms = ada_lookup_symbol_list(saved, context, DOMAIN_VAR, &syms);
    // A single match that is not itself a renaming may still have a renaming symbol in its block;
    // that symbol then takes its place.
    if (nsyms == 1 && !ada_is_object_renaming(syms[0].sym)) {
      struct symbol *renaming =
          ada_find_renaming_symbol(SYMBOL_LINKAGE_NAME(syms[0].sym), syms[0].block);
      if (renaming != nullptr)
        syms[0].sym = renaming;
    }

    struct type *type = nullptr;
    struct symbol *type_sym = nullptr;
    bool object = false;
    // A symbol of a local class ends the search and discards any type found, so a local object
    // hides a type of the same name. Other objects do not, and the type wins over them.
    for (int i = 0; i < nsyms; i++) {
      struct symbol *s = syms[i].sym;
      if (SYMBOL_CLASS(s) == LOC_TYPE_NAME) {
        if (ada_prefer_type(SYMBOL_TYPE(s), type)) {
          type = SYMBOL_TYPE(s);
          type_sym = s;
        }
      } else if (ada_is_local_class(SYMBOL_CLASS(s))) {
        object = true;
        break;
      }
    }
    if (object) {
      type = nullptr;
      type_sym = nullptr;
    }

    if (type != nullptr) {
      if (TYPE_CODE(type) == TYPE_CODE_VOID)
        error("`%s' matches only void type name(s)", ada_decode(name.c_str()));
      if (ada_is_object_renaming(type_sym)) {
        lval->ssym.sym = type_sym;
        return ADA_TOK_OBJECT_RENAMING;
      }
      if (ada_renaming_type(type) != nullptr) {
        char *renamed = ada_simple_renamed_entity(type_sym);
        // The renamed entity replaces the prefix, and the part cut off so far is put back with its
        // separator: for "r.x" with "r" renaming "pkg__rec", the name tried next is "pkg__rec.x".
        std::string again = std::string(renamed) + std::string(name0 + name.size());
        xfree(renamed);
        int inner_remaining;
        int tok = classify_name(again.c_str(), err_name, depth - 1, lval, &inner_remaining);
        // The inner call may leave over at most the components already cut here. A larger count
        // means it had to cut into the renamed entity itself, which therefore was not found.
        if (inner_remaining > *remaining)
          error("Confused by renamed symbol.");
        *remaining = inner_remaining;
        return tok;
      }
      // With components left over, a type is not reported as a type name; control falls through to
      // the symbol cases below.
      if (*remaining == 0) {
        lval->tval = type;
        return ADA_TOK_TYPENAME;
      }
    }

    if (*remaining == 0 && type == nullptr) {
      struct type *prim = primitive_type_named(name.c_str());
      if (prim != nullptr) {
        std::string std_name = "standard__" + name;
        // The program's own description of the primitive type, if there is one, is preferred to
        // the debugger's built-in one.
        struct symbol *s =
            ada_lookup_symbol(std_name.c_str(), nullptr, DOMAIN_VAR, nullptr, nullptr);
        if (s != nullptr && SYMBOL_CLASS(s) == LOC_TYPE_NAME)
          prim = SYMBOL_TYPE(s);
        lval->tval = prim;
        return ADA_TOK_TYPENAME;
      }
    }

    if (nsyms == 1) {
      lval->ssym.sym = syms[0].sym;
      lval->ssym.block = syms[0].block;
      return ADA_TOK_NAME;
    }
    // With several matches sym stays null and only the block is passed on, which leaves the choice
    // among them open.
    if (nsyms > 1) {
      lval->ssym.block = context;
      return ADA_TOK_NAME;
    }
    struct minimal_symbol *msym = ada_lookup_simple_minsym(name.c_str());
    if (msym != nullptr) {
      lval->ssym.msym = msym;
      return ADA_TOK_NAME;
    }
    if (*remaining == 0 && boolean_literal(name.c_str(), lval))
      return ADA_TOK_INT;
    // A full name under "standard__" fails at once instead of being shortened to a prefix the user
    // did not mean.
    if (*remaining == 0 && strncmp(name.c_str(), "standard__", 10) == 0)
      error("No definition of \"%s\" found.", err_name);
    if (!drop_last_component(name) || name.empty()) {
      (void)full_len;
      if (!have_symbol_tables() && block_context == nullptr)
        error("No symbol table is loaded.  Use the \"file\" command.");
      if (block_context == nullptr)
        error("No definition of \"%s\" in current context.", err_name);
      error("No definition of \"%s\" in specified context.", err_name);
    }
    *remaining += 1;
  }
}

// Resolves one prefix and leaves the result in block_context, where the next prefix or
// classify_name looks names up. In "file::func::x", "func" is thus sought inside the file and "x"
// inside the function.
const struct block *lookup_block_prefix(const char *name, const char *err_name)
{
  ada_symbol_candidate *syms;
  int nsyms = ada_lookup_symbol_list(name, block_context, DOMAIN_VAR, &syms);
  // A file name is considered only for the first prefix, and only if the first match is not a
  // function, so a function wins over a file of the same name.
  if (block_context == nullptr && (nsyms == 0 || SYMBOL_CLASS(syms[0].sym) != LOC_FUNCTION_BLOCK)) {
    struct symtab *st = lookup_symtab(name);
    if (st != nullptr) {
      // The static block is used so that names private to the file can be found too.
      block_context = BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK);
      return block_context;
    }
  }
  if (nsyms == 0 || SYMBOL_CLASS(syms[0].sym) != LOC_FUNCTION_BLOCK) {
    if (block_context == nullptr)
      error("No file or function \"%s\".", err_name);
    error("No function \"%s\" in specified context.", err_name);
  }
  if (nsyms > 1)
    warning("Function name \"%s\" ambiguous here", err_name);
  block_context = SYMBOL_BLOCK_VALUE(syms[0].sym);
  return block_context;
}
