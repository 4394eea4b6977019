// Ada names: the encoded form the compiler gives them in object files and
// the decoded form the user reads and types, the folding of typed names,
// matching a typed name against an encoded one (exactly, or "wild":
// ignoring the enclosing units), internal names, and the main program's
// name as the run time records it.  Also the two small helpers every Ada
// module shares: growable buffers and the limited warning.

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/values/valops.h"
#include "utility/hashtab.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Translation runs in both directions through one operator table. ada_encode turns dots into
// double underscores and a quoted operator into its O-name, while ada_decode strips the suffixes
// it knows, reverses those two steps and puts what it can't decode in angle brackets. The matchers
// work on encoded text: a symbol matches when the typed name is followed by nothing or by a suffix
// ada_name_suffix_p accepts. ada_encode, ada_decode and ada_fold_name each return storage that
// their next call may overwrite, so a caller that keeps a result must copy it, as
// ada_decode_symbol and ada_la_decode do.
const ada_opname_map ada_opname_table[] = {
    {"Oadd", "\"+\"", BINOP_ADD},          {"Osubtract", "\"-\"", BINOP_SUB},
    {"Omultiply", "\"*\"", BINOP_MUL},     {"Odivide", "\"/\"", BINOP_DIV},
    {"Omod", "\"mod\"", BINOP_MOD},        {"Orem", "\"rem\"", BINOP_REM},
    {"Oexpon", "\"**\"", BINOP_EXP},       {"Olt", "\"<\"", BINOP_LESS},
    {"Ole", "\"<=\"", BINOP_LEQ},          {"Ogt", "\">\"", BINOP_GTR},
    {"Oge", "\">=\"", BINOP_GEQ},          {"Oeq", "\"=\"", BINOP_EQUAL},
    {"One", "\"/=\"", BINOP_NOTEQUAL},     {"Oand", "\"and\"", BINOP_BITWISE_AND},
    {"Oor", "\"or\"", BINOP_BITWISE_IOR},  {"Oxor", "\"xor\"", BINOP_BITWISE_XOR},
    {"Oconcat", "\"&\"", BINOP_CONCAT},    {"Oabs", "\"abs\"", UNOP_ABS},
    {"Onot", "\"not\"", UNOP_LOGICAL_NOT}, {"Oadd", "\"+\"", UNOP_PLUS},
    {"Osubtract", "\"-\"", UNOP_NEG},      {nullptr, nullptr, 0}};

/* Shared helpers.  */

void grow_vect(char **buf, size_t *size, size_t needed, size_t elsize)
{
  // The size doubles, or jumps straight to the request when doubling is too little: from 16, a
  // need of 20 gives 32 and a need of 50 gives 50. SIZE counts elements, not bytes. The block may
  // move, so pointers taken from it earlier become stale.
  if (*size < needed) {
    *size *= 2;
    if (*size < needed)
      *size = needed;
    *buf = static_cast<char *>(xrealloc(*buf, *size * elsize));
  }
}

// A static buffer of at least NEEDED bytes.
struct grow_buffer {
  char *buf = nullptr;
  size_t size = 0;
  char *need(size_t needed)
  {
    // The first request allocates at least 16 bytes, so grow_vect below then has nothing to do.
    // Later requests may move the buffer but keep its contents.
    if (buf == nullptr) {
      size = needed < 16 ? 16 : needed;
      buf = static_cast<char *>(xmalloc(size));
    }
    grow_vect(&buf, &size, needed, 1);
    return buf;
  }
};

static int warnings_issued;
static const int warning_limit = 2;

void ada_reset_warning_count(void)
{
  warnings_issued = 0;
}

void ada_warning_limited(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  // The count rises even for warnings that aren't printed, so after two messages the rest stay
  // silent until ada_reset_warning_count is called.
  warnings_issued += 1;
  if (warnings_issued <= warning_limit)
    vwarning(fmt, args);
  va_end(args);
}

int ada_ends_with(const char *str, const char *suffix)
{
  if (str == nullptr)
    return 0;
  // The length test comes first so that the pointer handed to strcmp can't fall before the start
  // of STR. An empty suffix matches every non-null string.
  size_t len1 = strlen(str), len2 = strlen(suffix);
  return len1 >= len2 && strcmp(str + len1 - len2, suffix) == 0;
}

/* Encoding.  */

const char *ada_encode(const char *decoded)
{
  static grow_buffer buffer;
  if (decoded == nullptr)
    return nullptr;
  // Twice the length covers a name made of dots, and the spare 10 bytes cover the longest operator
  // growth: "-" with its quotes is 3 characters, Osubtract is 9, plus the terminator.
  char *out = buffer.need(2 * strlen(decoded) + 10);
  size_t k = 0;
  for (const char *p = decoded; *p != '\0'; p++) {
    if (*p == '.') {
      out[k++] = '_';
      out[k++] = '_';
    } else if (*p == '"') {
      const ada_opname_map *m;
      // The table's decoded text includes both quotes, so "<" can't be taken for the start of
      // "<=". For operators that are both unary and binary the first entry wins, which is harmless
      // here because both entries have the same encoding.
      for (m = ada_opname_table; m->encoded != nullptr; m++)
        if (strncmp(m->decoded, p, strlen(m->decoded)) == 0)
          break;
      if (m->encoded == nullptr)
        error("invalid Ada operator name: %s", p);
      strcpy(out + k, m->encoded);
      k += strlen(m->encoded);
      // An operator ends the name, so whatever follows its closing quote is dropped: pck."+"
      // becomes pck__Oadd.
      break;
    } else {
      out[k++] = *p;
    }
  }
  out[k] = '\0';
  return out;
}

/* Decoding.  */

const char *ada_decode(const char *encoded)
{
  // The result is this buffer, or the caller's own string when decoding changes nothing. Removing
  // a suffix only lowers len0; the input is not modified, which is why the suppress path can still
  // show the full text.
  static grow_buffer buffer;
  if (strncmp(encoded, "_ada_", 5) == 0)
    encoded += 5;
  int len0 = (int)strlen(encoded);
  char *decoded;
  int i, j;

  if (encoded[0] == '_' || encoded[0] == '<')
    goto suppress;

  // A .N or ___N homonym suffix.
  if (len0 > 1 && isdigit((unsigned char)encoded[len0 - 1])) {
    i = len0 - 2;
    while (i > 0 && isdigit((unsigned char)encoded[i]))
      i -= 1;
    if (i >= 0 && encoded[i] == '.')
      len0 = i;
    else if (i >= 2 && strncmp(encoded + i - 2, "___", 3) == 0)
      len0 = i - 2;
  }

  // An ___X... suffix (anything else after "___" is internal).
  {
    // An ___X suffix is cut at its first underscore, so foo___XR decodes as foo. The length test
    // ignores a "___" that the homonym step has already cut off.
    const char *p = strstr(encoded, "___");
    if (p != nullptr && p - encoded < len0 - 3) {
      if (p[3] == 'X')
        len0 = (int)(p - encoded);
      else
        goto suppress;
    }
  }

  // Task bodies and bodies.
  if (len0 > 3 && strncmp(encoded + len0 - 3, "TKB", 3) == 0)
    len0 -= 3;
  if (len0 > 1 && encoded[len0 - 1] == 'B')
    len0 -= 1;

  decoded = buffer.need(2 * (size_t)len0 + 1);

  // __N, __N_M and $N suffixes.
  if (len0 > 1 && isdigit((unsigned char)encoded[len0 - 1])) {
    // The scan steps over digits and over underscores that follow a digit. For foo__2_1 it stops
    // at index 4, finds the double underscore and sets len0 to 3; foo$7 is cut at the dollar sign
    // in the same way.
    i = len0 - 2;
    while ((i >= 0 && isdigit((unsigned char)encoded[i])) ||
           (i >= 1 && encoded[i] == '_' && isdigit((unsigned char)encoded[i - 1])))
      i -= 1;
    if (i > 1 && encoded[i] == '_' && encoded[i - 1] == '_')
      len0 = i - 1;
    else if (i >= 0 && encoded[i] == '$')
      len0 = i;
  }

  // Leading characters that aren't letters are copied unchanged, because the component rules below
  // start from a letter.
  for (i = 0, j = 0; i < len0 && !isalpha((unsigned char)encoded[i]); i += 1, j += 1)
    decoded[j] = encoded[i];

  {
    int at_start_name = 1;
    while (i < len0) {
      if (at_start_name && encoded[i] == 'O') {
        int k;
        // At the start of a component the O may begin an operator name; if no entry fits, it is
        // handled as an ordinary letter. It then stays upper case, and the check at the end
        // suppresses the name.
        for (k = 0; ada_opname_table[k].encoded != nullptr; k += 1) {
          int op_len = (int)strlen(ada_opname_table[k].encoded);
          if (i + op_len - 1 <= len0 &&
              strncmp(ada_opname_table[k].encoded + 1, encoded + i + 1, op_len - 1) == 0 &&
              !isalnum((unsigned char)encoded[i + op_len])) {
            strcpy(decoded + j, ada_opname_table[k].decoded);
            at_start_name = 0;
            i += op_len;
            j += (int)strlen(ada_opname_table[k].decoded);
            break;
          }
        }
        if (ada_opname_table[k].encoded != nullptr)
          continue;
      }
      at_start_name = 0;

      if (i < len0 - 4 && strncmp(encoded + i, "TK__", 4) == 0)
        i += 2;
      // An X after a letter or digit, with its run of b and n, is dropped when it ends the name:
      // pck__fooXb gives pck.foo. Text after the run makes the name internal.
      if (encoded[i] == 'X' && i != 0 && isalnum((unsigned char)encoded[i - 1])) {
        do
          i += 1;
        while (i < len0 && (encoded[i] == 'b' || encoded[i] == 'n'));
        if (i < len0)
          goto suppress;
      } else if (i < len0 - 2 && encoded[i] == '_' && encoded[i + 1] == '_') {
        decoded[j] = '.';
        at_start_name = 1;
        i += 2;
        j += 1;
      } else {
        decoded[j] = encoded[i];
        i += 1;
        j += 1;
      }
    }
    decoded[j] = '\000';
  }

  // Encoded user names are lower case, so a capital that survives decoding marks an encoding not
  // understood here, and the whole name is shown in brackets.
  for (i = 0; decoded[i] != '\0'; i += 1)
    if (isupper((unsigned char)decoded[i]) || decoded[i] == ' ')
      goto suppress;

  // Returning the argument itself means the result lives only as long as the caller's string. The
  // pointer may already be five characters in, past an "_ada_" prefix.
  if (strcmp(decoded, encoded) == 0)
    return encoded;
  return decoded;

suppress:
  // The three extra bytes hold the two brackets and the terminator. A name that already starts
  // with a bracket isn't wrapped again.
  decoded = buffer.need(strlen(encoded) + 3);
  if (encoded[0] == '<')
    strcpy(decoded, encoded);
  else
    sprintf(decoded, "<%s>", encoded);
  return decoded;
}

// The decoded names of symbols that belong to no loaded object file, one
// heap copy each.
static htab_t decoded_names_store;

static int string_eq(const void *a, const void *b)
{
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
}

void ada_init_decoded_names(void)
{
  decoded_names_store =
      htab_create_alloc(256, htab_hash_string, string_eq, nullptr, xcalloc, xfree);
}

static objfile *objfile_of_section(kox_section *section)
{
  if (section == nullptr || section->owner == nullptr)
    return nullptr;
  objfile *objf;
  ALL_OBJFILES(objf)
  if (objf->obfd == section->owner)
    return objf;
  return nullptr;
}

char *ada_decode_symbol(const symbol_common *gsymbol)
{
  // The cast allows the decoded name to be cached in a symbol that is logically unchanged, so
  // later calls return at the test below.
  auto *g = const_cast<symbol_common *>(gsymbol);
  if (g->demangled_name != nullptr)
    return g->demangled_name;
  const char *decoded = ada_decode(g->name);
  objfile *objf = objfile_of_section(g->the_kox_section);
  if (objf != nullptr) {
    g->demangled_name = objfile_obstack_savestring(objf, decoded, strlen(decoded));
  } else {
    if (decoded_names_store == nullptr)
      ada_init_decoded_names();
    // The lookup uses the temporary decoded text as its key, and a new slot then gets a heap copy.
    // The copy has the same characters and so the same hash, and equal names share one string.
    void **slot = htab_find_slot(decoded_names_store, decoded, INSERT);
    if (*slot == nullptr)
      *slot = xstrdup(decoded);
    g->demangled_name = static_cast<char *>(*slot);
  }
  return g->demangled_name;
}

char *ada_la_decode(const char *encoded, int)
{
  return xstrdup(ada_decode(encoded));
}

/* Folding and matching.  */

const char *ada_fold_name(const char *name)
{
  static grow_buffer buffer;
  size_t len = strlen(name);
  char *out = buffer.need(len + 1);
  if (name[0] == '\'') {
    // A name that opens with a quote keeps its case and loses its first and last characters, so
    // 'Foo' gives Foo. The length test keeps a lone quote from making len - 2 wrap around.
    if (len < 2) {
      out[0] = '\0';
    } else {
      memcpy(out, name + 1, len - 2);
      out[len - 2] = '\0';
    }
  } else {
    for (size_t i = 0; i <= len; i++)
      out[i] = (char)tolower((unsigned char)name[i]);
  }
  return out;
}

static int all_digits(const char *p)
{
  if (!isdigit((unsigned char)*p))
    return 0;
  while (isdigit((unsigned char)*p))
    p++;
  return *p == '\0';
}

static int digits_and_underscores_after_digit(const char *p)
{
  if (!isdigit((unsigned char)*p))
    return 0;
  while (isdigit((unsigned char)*p) || *p == '_')
    p++;
  return *p == '\0';
}

// ___JM, ___LJM, ___X followed by F, D, B, U or P, ___XR not followed by T.
static int auxiliary_suffix_p(const char *str)
{
  if (strcmp(str, "___JM") == 0 || strcmp(str, "___LJM") == 0)
    return 1;
  if (strncmp(str, "___X", 4) != 0)
    return 0;
  // strchr also finds the terminator of its search string, so without the first test a bare ___X
  // would be accepted.
  if (str[4] != '\0' && strchr("FDBUP", str[4]) != nullptr)
    return 1;
  return str[4] == 'R' && str[5] != 'T';
}

// __N or __N_M...
static int homonym_suffix_p(const char *str)
{
  return str[0] == '_' && str[1] == '_' && digits_and_underscores_after_digit(str + 2);
}

// Tells whether STR, the text left after a matched name, is only compiler decoration. Empty text
// counts, which is what makes an exact match succeed; for pck__foo, the rest "__2" is accepted and
// "bar" is not.
int ada_name_suffix_p(const char *str)
{
  size_t len = strlen(str);
  if (str[0] == '\0')
    return 1;
  // __N, optionally followed by .N
  if (len > 3 && str[0] == '_' && str[1] == '_' && isdigit((unsigned char)str[2])) {
    const char *p = str + 2;
    while (isdigit((unsigned char)*p))
      p++;
    if (*p == '\0' || (*p == '.' && all_digits(p + 1)))
      return 1;
  }
  // .N
  if (str[0] == '.' && all_digits(str + 1))
    return 1;
  // ___N
  if (len > 3 && strncmp(str, "___", 3) == 0 && all_digits(str + 3))
    return 1;
  // Xb / Xn, with an acceptable rest.
  if (str[0] == 'X') {
    const char *p = str + 1;
    while (*p == 'b' || *p == 'n')
      p++;
    if (*p == '\0')
      return 1;
    // After the X run only an auxiliary or homonym suffix may follow, so Xb__2 is accepted and
    // Xbar is not.
    if (*p == '_')
      return auxiliary_suffix_p(p) || homonym_suffix_p(p);
    return 0;
  }
  if (strncmp(str, "___", 3) == 0)
    return auxiliary_suffix_p(str);
  if (homonym_suffix_p(str))
    return 1;
  // $N
  if (str[0] == '$' && digits_and_underscores_after_digit(str + 1))
    return 1;
  return 0;
}

int ada_match_name(const char *sym_name, const char *name, int wild)
{
  if (sym_name == nullptr || name == nullptr)
    return 0;
  if (wild)
    return ada_wild_name_match(name, (int)strlen(name), sym_name);
  // The typed name must be a prefix of the symbol and the rest must be a suffix. The second test
  // repeats this past "_ada_", so foo also finds _ada_foo.
  size_t len_name = strlen(name);
  if (strncmp(sym_name, name, len_name) == 0 && ada_name_suffix_p(sym_name + len_name))
    return 1;
  return strncmp(sym_name, "_ada_", 5) == 0 && strncmp(sym_name + 5, name, len_name) == 0 &&
         ada_name_suffix_p(sym_name + len_name + 5);
}

// Cuts a trailing ".digits" from TEXT.
static void cut_dot_digits(std::string &text)
{
  size_t dot = text.rfind('.');
  if (dot != std::string::npos && dot + 1 < text.size() && all_digits(text.c_str() + dot + 1))
    text.resize(dot);
}

static int is_operator_start(const char *p)
{
  for (const ada_opname_map *m = ada_opname_table; m->encoded != nullptr; m++)
    if (strncmp(m->encoded, p, strlen(m->encoded)) == 0)
      return 1;
  return 0;
}

int ada_wild_name_match(const char *patn0, int patn_len, const char *name0)
{
  std::string name(name0);
  // The pattern need not be terminated at PATN_LEN, so it is copied with a bound. Working on
  // copies also lets both names lose a trailing ".digits" without touching the caller's strings.
  std::string patn(patn0, strnlen(patn0, patn_len));
  cut_dot_digits(name);
  cut_dot_digits(patn);
  const char *patn_c = patn.c_str();
  int plen = (int)patn.size();
  const char *n = name.c_str();
  int name_len = (int)name.size();

  if (name_len >= plen + 5 && strncmp(n, "_ada_", 5) == 0 && strncmp(patn_c, n + 5, plen) == 0 &&
      ada_name_suffix_p(n + plen + 5))
    return 1;

  // The pattern is tried at the start of one component after another: foo against pck__inner__foo
  // is tested at pck, then inner, then foo. NAME_LEN shrinks in step with N, and the search ends
  // once less text is left than the pattern needs.
  while (name_len >= plen) {
    if (strncmp(patn_c, n, plen) == 0 && ada_name_suffix_p(n + plen))
      return 1;
    do {
      n += 1;
      name_len -= 1;
    } while (name_len > 0 && *n != '.' && (n[0] != '_' || n[1] != '_'));
    if (name_len <= 0)
      return 0;
    if (n[0] == '_') {
      // A component is a lower-case name, or (for a pattern that is an
      // operator's encoded name) an operator function: pck__Oadd is the
      // "+" that package pck declares.
      if (!islower((unsigned char)n[2]) &&
          !(patn_c[0] == 'O' && n[2] == 'O' && is_operator_start(n + 2)))
        return 0;
      n += 2;
      name_len -= 2;
    } else {
      if (!islower((unsigned char)n[1]))
        return 0;
      n += 1;
      name_len -= 1;
    }
  }
  return 0;
}

int ada_suppress_symbol_printing(struct symbol *sym)
{
  if (SYMBOL_DOMAIN(sym) == DOMAIN_STRUCT)
    return 1;
  const char *name = SYMBOL_LINKAGE_NAME(sym);
  if (strncmp(name, "_ada_", 5) == 0)
    name += 5;
  if (name[0] == '\0' || name[0] == '_')
    return 1;
  const char *suffix = strstr(name, "___");
  if (suffix != nullptr && suffix[3] != 'X')
    return 1;
  const char *end = suffix != nullptr ? suffix : name + strlen(name);
  // The scan runs backwards and leaves out the first character. A capital hides the symbol unless
  // it is an X not preceded by an underscore or the O of an operator: pck__Oadd is printed, and
  // fooTKB is hidden at its final B.
  for (const char *p = end - 1; p > name; p--) {
    if (!isupper((unsigned char)*p))
      continue;
    if (*p == 'X' && p[-1] != '_')
      continue;
    if (*p == 'O' && is_operator_start(p))
      continue;
    return 1;
  }
  return 0;
}

int ada_name_prefix_len(const char *name)
{
  if (name == nullptr)
    return 0;
  const char *p = strstr(name, "___");
  return p == nullptr ? (int)strlen(name) : (int)(p - name);
}

/* The main program.  */

char *ada_main_name(void)
{
  static char main_program_name[1024];
  minimal_symbol *msym = lookup_minimal_symbol_linkage("__vosk_ada_main_program_name", nullptr);
  if (msym == nullptr)
    return nullptr;
  CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(msym);
  if (addr == 0)
    error("Invalid address for Ada main program name.");
  int i;
  // Reading one byte at a time avoids asking for memory beyond the string's terminator. A longer
  // name is cut to 1023 characters, leaving room for the final zero.
  for (i = 0; i < (int)sizeof main_program_name - 1; i++) {
    unsigned char c = 0;
    value_target.read_memory(addr + i, &c, 1);
    main_program_name[i] = (char)c;
    if (c == 0)
      break;
  }
  main_program_name[i] = '\0';
  return main_program_name;
}

int ada_update_initial_language(int lang)
{
  if (lookup_minimal_symbol("adainit", nullptr, nullptr) != nullptr)
    return language_ada;
  return lang;
}

const char *ada_word_break_characters(void)
{
  // The dot, underscore and apostrophe are left out, so a partly typed pck.my_fo is completed as a
  // single word.
  return " \t\n!@#$%^&*()+=|~`}{[]\";:?/,-";
}
