// Objective-C methods among the minimal symbols: the parsing of method and
// selector texts, the collection of the implementations a location names,
// and the commands info selectors and info classes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex.h>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/objc/objc-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"

namespace {

// Finds Objective-C methods by reading the names of minimal symbols, without needing debug
// information. The two parsers cut a writable text into its parts in place; find_methods applies
// one of them to each candidate name and compares the parts with its filters. find_imps parses
// what the user typed, collects matches through find_methods and sorts them with the debuggable
// ones in front. The info commands share objc_list_command, which filters the same symbols by
// regular expression, sorts them and prints equal neighbours once.
char *skip_white(char *p)
{
  while (isspace((unsigned char)*p))
    p++;
  return p;
}

// The character tests of <cctype> are undefined for negative values other than EOF, hence the cast
// here and in the parsers.
bool is_selector_char(char c)
{
  return isalnum((unsigned char)c) || c == '_' || c == ':';
}

// Whether NAME is in method notation: a sign and '['.
bool is_method_name(const char *name)
{
  return name != nullptr && (name[0] == '-' || name[0] == '+') && name[1] == '[';
}

// The natural name of a minimal symbol that is a function.
const char *method_msymbol_name(minimal_symbol *m)
{
  if (MSYMBOL_TYPE(m) != MSYM_TEXT && MSYMBOL_TYPE(m) != MSYM_FILE_TEXT)
    return nullptr;
  // A name that waits to be demangled is a C++ one, in method notation
  // neither as it stands nor demangled (see cplus_demangle_clue_applies):
  // it is left waiting.
  if (symbol_name_waits(&m->ginfo))
    return nullptr;
  // The natural name is tested, so a symbol stored as _i_Foo__bar can qualify once it reads -[Foo
  // bar].
  const char *name = symbol_natural_name(&m->ginfo);
  return is_method_name(name) ? name : nullptr;
}

} // namespace

// Squeezes blanks out while scanning, so "set: to:" gives the selector "set:to:". METHOD must be
// writable, and *selector points into it and lives no longer than that buffer. On a null return
// *selector is untouched, though the text may already have been changed.
char *parse_selector(char *method, char **selector)
{
  kiv_assert(selector != nullptr);
  char *s1 = skip_white(method);
  bool found_quote = false;
  if (*s1 == '\'') {
    found_quote = true;
    s1 = skip_white(s1 + 1);
  }
  char *nselector = s1, *s2 = s1;
  for (;;) {
    // The write position s2 does not overtake the read position s1, so no unread character is
    // overwritten.
    if (is_selector_char(*s1))
      *s2++ = *s1;
    else if (isspace((unsigned char)*s1))
      ;
    else if (*s1 == '\0' || *s1 == '\'')
      break;
    else
      return nullptr;
    s1++;
  }
  *s2 = '\0';
  s1 = skip_white(s1);
  if (found_quote) {
    if (*s1 == '\'')
      s1++;
    s1 = skip_white(s1);
  }
  *selector = nselector;
  return s1;
}

// " -[Foo (Bar) set: to:] + 1" gives the type '-', the class Foo, the category Bar, the selector
// "set:to:" and the rest "+ 1". Without a sign the type is 0, and without brackets the category is
// null. The results are stored at the very end, so a failed parse leaves the caller's variables
// alone, but not the text.
char *parse_method(char *method, char *type, char **the_class, char **category, char **selector)
{
  kiv_assert(type != nullptr);
  kiv_assert(the_class != nullptr);
  kiv_assert(category != nullptr);
  kiv_assert(selector != nullptr);
  char *s1 = skip_white(method);
  bool found_quote = false;
  if (*s1 == '\'') {
    found_quote = true;
    s1 = skip_white(s1 + 1);
  }
  char ntype = 0;
  if (*s1 == '+' || *s1 == '-')
    ntype = *s1++;
  s1 = skip_white(s1);
  if (*s1 != '[')
    return nullptr;
  s1++;
  char *nclass = s1, *ncategory = nullptr;
  while (isalnum((unsigned char)*s1) || *s1 == '_')
    s1++;
  // The end of the class is just noted here. Its zero is written after the test for '(', because
  // in -[Foo(Bar) baz] both are the same character.
  char *class_end = s1;
  s1 = skip_white(s1);
  if (*s1 == '(') {
    s1 = skip_white(s1 + 1);
    ncategory = s1;
    while (isalnum((unsigned char)*s1) || *s1 == '_')
      s1++;
    // The category must be closed before the selector starts.
    if (*s1 != ')')
      return nullptr;
    *s1++ = '\0';
  }
  *class_end = '\0';
  s1 = skip_white(s1);
  char *nselector = s1, *s2 = s1;
  for (;;) {
    if (is_selector_char(*s1))
      *s2++ = *s1;
    else if (isspace((unsigned char)*s1))
      ;
    else if (*s1 == ']')
      break;
    else
      return nullptr;
    s1++;
  }
  *s2 = '\0';
  // The zero lands on the ']' itself when no blanks were squeezed out, so the scan goes on behind
  // it without reading it again.
  s1 = skip_white(s1 + 1);
  // An opening quote must be matched after the ']', or the whole text is refused.
  if (found_quote) {
    if (*s1 != '\'')
      return nullptr;
    s1 = skip_white(s1 + 1);
  }
  *type = ntype;
  *the_class = nclass;
  *category = ncategory;
  *selector = nselector;
  return s1;
}

// A null CATEGORY accepts methods with and without one, so a search for -[Foo bar] also finds
// -[Foo(Baz) bar]. SYMS should come in empty, because the count of debuggable methods serves as an
// index from its start.
void find_methods(struct symtab *symtab, char type, const char *the_class, const char *category,
                  const char *selector, std::vector<objc_method_ref> *syms, unsigned int *nsym,
                  unsigned int *ndebug)
{
  kiv_assert(nsym != nullptr);
  kiv_assert(ndebug != nullptr);
  CORE_ADDR lo = 0, hi = 0;
  bool limited = false;
  // A symtab with a blockvector limits the search to the addresses of its static block; otherwise
  // methods from the whole program qualify.
  if (symtab != nullptr && symtab->blockvector != nullptr) {
    const block *b = BLOCKVECTOR_BLOCK(symtab->blockvector, STATIC_BLOCK);
    lo = BLOCK_START(b);
    hi = BLOCK_END(b);
    limited = true;
  }
  unsigned int found = 0, debug = 0;
  std::string buf;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->msymbols == nullptr)
      continue;
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(objf, m)
    {
      QUIT;
      const char *name = method_msymbol_name(m);
      if (name == nullptr)
        continue;
      CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(m);
      // The end address lies outside the range, so a method starting exactly at hi is left out.
      if (limited && (addr < lo || addr >= hi))
        continue;
      // The parser writes zeros into its text, so it works on a copy and the symbol's own name
      // stays whole. The four results point into this buffer until the next assign.
      buf.assign(name);
      char ntype, *nclass, *ncategory, *nselector;
      if (parse_method(&buf[0], &ntype, &nclass, &ncategory, &nselector) == nullptr)
        continue;
      if (type != 0 && type != ntype)
        continue;
      if (the_class != nullptr && std::strcmp(the_class, nclass) != 0)
        continue;
      if (category != nullptr && (ncategory == nullptr || std::strcmp(category, ncategory) != 0))
        continue;
      if (selector != nullptr && std::strcmp(selector, nselector) != 0)
        continue;
      block *b = block_for_pc(addr);
      symbol *sym = b != nullptr ? block_function(b) : nullptr;
      // The function covering the address is trusted just when its name agrees; otherwise the
      // method is entered as a minimal symbol.
      if (sym != nullptr && std::strcmp(SYMBOL_NATURAL_NAME(sym), name) == 0) {
        // A debuggable method goes to the end of the debuggable ones.
        if (syms != nullptr) {
          // The first minimal symbol moves to the new last slot and frees its place: D1 M1 M2 with
          // debug at 1 becomes D1 D2 M2 M1. This avoids shifting the whole tail, at the price of
          // the order among minimal symbols.
          syms->push_back(objc_method_ref{nullptr, nullptr});
          (*syms)[syms->size() - 1] = (*syms)[debug];
          (*syms)[debug] = objc_method_ref{sym, nullptr};
        }
        debug++;
        found++;
        continue;
      }
      // The warning concerns the debug symbol; the method itself is still collected below.
      if (sym != nullptr)
        warning("debugging symbol \"%s\" does not match minimal symbol (\"%s\"); ignoring",
                SYMBOL_NATURAL_NAME(sym), name);
      if (syms != nullptr)
        syms->push_back(objc_method_ref{nullptr, m});
      found++;
    }
  }
  *nsym = found;
  *ndebug = debug;
}

namespace {

// Gives null for an entry with neither symbol, such as the one that closes a list from find_imps.
const char *method_ref_name(const objc_method_ref &r)
{
  if (r.sym != nullptr)
    return SYMBOL_PRINT_NAME(r.sym);
  if (r.msym != nullptr)
    return demangle ? symbol_natural_name(&r.msym->ginfo) : r.msym->ginfo.name;
  return nullptr;
}

// The first character, the sign, is skipped, so +[Foo a] and -[Foo b] compare as equal and a
// stable sort keeps them in the order found.
int compare_classes(const objc_method_ref &a, const objc_method_ref &b)
{
  const char *aname = method_ref_name(a), *bname = method_ref_name(b);
  if (aname == nullptr || bname == nullptr)
    error("internal: compare_classes(1)");
  return objc_selector_compare_text(aname + 1, bname + 1);
}

// Compares what follows the first blank, so the class has no say; a name without a blank is an
// error.
int compare_selectors(const objc_method_ref &a, const objc_method_ref &b)
{
  const char *aname = method_ref_name(a), *bname = method_ref_name(b);
  if (aname == nullptr || bname == nullptr)
    error("internal: compare_selectors(1)");
  const char *as = std::strchr(aname, ' '), *bs = std::strchr(bname, ' ');
  if (as == nullptr || bs == nullptr)
    error("internal: compare_selectors(2)");
  return objc_selector_compare_text(as + 1, bs + 1);
}

} // namespace

// Compares up to a blank, a ']' or the end of the text, so it serves for the class part as well as
// for the selector part. A text that ends first sorts first: "set]" comes before "set:]", and "Foo
// a]" equals "Foo b]".
int objc_selector_compare_text(const char *a, const char *b)
{
  for (;; a++, b++) {
    bool aend = *a == '\0' || *a == ' ' || *a == ']';
    bool bend = *b == '\0' || *b == ' ' || *b == ']';
    if (aend || bend)
      return aend && bend ? 0 : aend ? -1 : 1;
    if (*a != *b)
      return (unsigned char)*a - (unsigned char)*b;
  }
}

// Tries the text as a full method first and then as a bare selector. Null means that it parses as
// neither.
const char *find_imps(struct symtab *symtab, const struct block *block, const char *text,
                      std::vector<objc_method_ref> *syms, unsigned int *nsym, unsigned int *ndebug)
{
  kiv_assert(nsym != nullptr);
  kiv_assert(ndebug != nullptr);
  std::string copy(text);
  char type = 0, *the_class = nullptr, *category = nullptr, *selector = nullptr;
  char *rest = parse_method(&copy[0], &type, &the_class, &category, &selector);
  std::vector<objc_method_ref> found;
  unsigned int first = 0, first_debug = 0;
  bool bare_selector = false;
  if (rest == nullptr) {
    // The failed attempt may have left zeros in the copy, so it is filled afresh before the second
    // parser reads it.
    copy.assign(text);
    type = 0;
    the_class = category = nullptr;
    rest = parse_selector(&copy[0], &selector);
    if (rest == nullptr)
      return nullptr;
    bare_selector = true;
  }
  std::vector<objc_method_ref> methods;
  unsigned int nmethods = 0, nmethods_debug = 0;
  find_methods(symtab, type, the_class, category, selector, &methods, &nmethods, &nmethods_debug);
  if (nmethods == 0) {
    *nsym = 0;
    *ndebug = 0;
    // A text that parses but matches no method comes back unadvanced, with both counts at zero and
    // SYMS left as it was.
    return text;
  }
  // A bare selector that some method implements also names the function
  // or variable of that name.  It is looked up only now: a name no method
  // implements (any plain C function) is no method search's business, and
  // looking it up would read its unit's full symbols for nothing.
  if (bare_selector) {
    symbol *sym = lookup_symbol(selector, block, DOMAIN_VAR, nullptr, nullptr);
    if (sym != nullptr) {
      found.push_back(objc_method_ref{sym, nullptr});
      // A full symbol adds to both counts, whereas the minimal symbol below adds to the total
      // alone.
      first = first_debug = 1;
    } else {
      minimal_symbol *m = lookup_minimal_symbol(selector, nullptr, nullptr);
      if (m != nullptr) {
        found.push_back(objc_method_ref{nullptr, m});
        first = 1;
      }
    }
  }
  // The debuggable methods join the debuggable entry found by name, in
  // front of a minimal symbol found by name.
  found.insert(found.end(), methods.begin(), methods.end());
  std::stable_partition(found.begin(), found.end(),
                        [](const objc_method_ref &r) { return r.sym != nullptr; });
  unsigned int total = first + nmethods, debug = first_debug + nmethods_debug;
  if (total > 1) {
    auto less = [](const objc_method_ref &a, const objc_method_ref &b) {
      return compare_classes(a, b) < 0;
    };
    // The two groups are sorted separately, so debuggable entries stay in front and *ndebug
    // remains the index of the first minimal symbol.
    if (debug > 1)
      std::stable_sort(found.begin(), found.begin() + debug, less);
    if (total - debug > 1)
      std::stable_sort(found.begin() + debug, found.end(), less);
  }
  if (syms != nullptr) {
    *syms = found;
    // The closing entry is not included in *nsym.
    syms->push_back(objc_method_ref{nullptr, nullptr});
  }
  *nsym = total;
  *ndebug = debug;
  // Parsing changes characters but does not move the scan position, so an offset in the copy holds
  // for TEXT as well.
  return text + (rest - copy.c_str());
}

namespace {

// The listing of info selectors (CLASSES false) and info classes.
void objc_list_command(const char *regexp, bool classes)
{
  char plusminus = 0;
  std::string pattern, shown;
  bool have_pattern = regexp != nullptr && *regexp != '\0';
  if (have_pattern) {
    const char *p = regexp;
    // For selectors a leading sign picks class or instance methods and is not part of the
    // expression: "+ alloc" looks for alloc among class methods.
    if (!classes && (*p == '+' || *p == '-')) {
      plusminus = *p++;
      while (isspace((unsigned char)*p))
        p++;
    }
    shown = p;
    // A sign alone lists the methods of that kind without a regular expression.
    if (*p == '\0') {
      pattern = ".*]";
      have_pattern = false;
    } else {
      pattern = p;
      // The name is matched together with the character that ends it, so '$' is replaced by that
      // character: "init$" becomes "init]" and refuses initWithFrame:, while "init" becomes
      // "init.*]" and accepts it. For classes the blank keeps a match out of the selector: "View"
      // finds nothing in "Foo initView:]", where no blank follows.
      if (pattern.back() == '$')
        pattern.back() = classes ? ' ' : ']';
      else
        pattern += classes ? ".* " : ".*]";
    }
  } else {
    pattern = classes ? ".* " : ".*]";
  }
  regex_t re;
  if (have_pattern) {
    int rc = regcomp(&re, pattern.c_str(), REG_NOSUB);
    if (rc != 0) {
      char msg[256];
      regerror(rc, &re, msg, sizeof msg);
      regfree(&re);
      error("Invalid regexp (%s): %s", msg, shown.c_str());
    }
  }
  // Releases the compiled expression on the early return as well as at the end. The pointer is
  // null when nothing was compiled, since re is then uninitialised.
  struct free_re {
    regex_t *re;
    ~free_re()
    {
      if (re != nullptr)
        regfree(re);
    }
  } freer{have_pattern ? &re : nullptr};

  std::vector<objc_method_ref> matches;
  size_t longest = 0;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->msymbols == nullptr)
      continue;
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(objf, m)
    {
      QUIT;
      const char *name = method_msymbol_name(m);
      if (name == nullptr)
        continue;
      if (plusminus != 0 && name[0] != plusminus)
        continue;
      const char *what = name + 2;
      if (!classes) {
        // The class is cut off here, so '^' in the expression stands for the start of the
        // selector.
        what = std::strchr(name + 2, ' ');
        if (what == nullptr)
          continue;
        what++;
      }
      if (have_pattern && regexec(&re, what, 0, nullptr, 0) != 0)
        continue;
      // The closing character is not counted: "bar:]" has length 4.
      size_t len = classes ? std::strcspn(what, " ") : std::strcspn(what, "]");
      longest = std::max(longest, len);
      matches.push_back(objc_method_ref{nullptr, m});
    }
  }
  const char *kind = classes ? "classes" : "selectors";
  const char *label = shown.empty() ? "*" : shown.c_str();
  if (matches.empty()) {
    printf_filtered("No %s matching \"%s\"\n", kind, label);
    return;
  }
  printf_filtered("%s matching \"%s\":\n\n", classes ? "Classes" : "Selectors", label);
  // Sorting brings equal names together, which the duplicate test in the printing loop depends on.
  std::stable_sort(matches.begin(), matches.end(),
                   [classes](const objc_method_ref &a, const objc_method_ref &b) {
                     return (classes ? compare_classes(a, b) : compare_selectors(a, b)) < 0;
                   });
  const char *prev = nullptr;
  for (const objc_method_ref &r : matches) {
    QUIT;
    const char *name = method_ref_name(r);
    const char *what = classes ? name + 2 : std::strchr(name, ' ') + 1;
    // Several classes can implement one selector, and one class has many methods; each name is
    // printed for its first entry and skipped for the rest.
    if (prev != nullptr && objc_selector_compare_text(prev, what) == 0)
      continue;
    prev = what;
    size_t len = classes ? std::strcspn(what, " ") : std::strcspn(what, "]");
    std::string item(what, len);
    // One more than the longest name is asked for as column width, so neighbouring names do not
    // touch.
    puts_filtered_tabular(item.c_str(), (int)longest + 1, 0);
  }
  begin_line();
}

} // namespace

void objc_selectors_command(char *regexp, int from_tty)
{
  (void)from_tty;
  objc_list_command(regexp, false);
}

// A leading '+' or '-' in REGEXP stays part of the expression here, unlike for selectors.
void objc_classes_command(char *regexp, int from_tty)
{
  (void)from_tty;
  objc_list_command(regexp, true);
}
