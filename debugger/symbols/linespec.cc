// Location specifications decoded into source positions.

#include "debugger/symbols/linespec.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/objc/objc-lang.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/source.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "utility/cplus-dem.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

namespace {

// The positions decoded so far and their canonical texts, handed to the
// caller as heap arrays at the end.
struct results {
  // The three vectors run in parallel: entry i of each describes the same position. add grows all
  // three together, so an index valid in one is valid in the others.
  std::vector<symtab_and_line> sals;
  std::vector<std::string> canon; // "" where none was made
  std::vector<bool> has_canon;

  void add(const symtab_and_line &sal)
  {
    sals.push_back(sal);
    canon.emplace_back();
    has_canon.push_back(false);
  }
  void set_canonical(size_t i, const std::string &text)
  {
    canon[i] = text;
    has_canon[i] = true;
  }
};

// Copies the collected positions into xmalloc arrays that the caller then owns. An empty R gives a
// null array and a count of 0. *CANONICAL is written when at least one position has a text and is
// otherwise left as it was, so the caller has to set it to null beforehand.
sal_list hand_over(results &r, char ***canonical)
{
  sal_list out{nullptr, 0};
  if (r.sals.empty())
    return out;
  out.nelts = static_cast<int>(r.sals.size());
  out.sals = static_cast<symtab_and_line *>(xmalloc(r.sals.size() * sizeof(symtab_and_line)));
  for (size_t i = 0; i < r.sals.size(); i++)
    out.sals[i] = r.sals[i];
  if (canonical != nullptr) {
    bool any = false;
    for (bool b : r.has_canon)
      any = any || b;
    if (any) {
      // The array of texts has one slot per position, in the same order as out.sals, with null
      // where a position has no text. Its length is out.nelts; no terminator is stored. Both the
      // array and its strings are separate heap blocks.
      char **texts = static_cast<char **>(xmalloc(r.sals.size() * sizeof(char *)));
      for (size_t i = 0; i < r.sals.size(); i++)
        texts[i] = r.has_canon[i] ? xstrdup(r.canon[i].c_str()) : nullptr;
      *canonical = texts;
    }
  }
  return out;
}

// FILE:LINE or FILE:NAME for a position with a named symtab; "" otherwise.
std::string canonical_of(const symtab_and_line &sal, const std::string &what)
{
  if (sal.symtab == nullptr || sal.symtab->filename == nullptr)
    return "";
  return std::string(sal.symtab->filename) + ":" + what;
}

// Minimal symbols count here, unlike in any_debug_symbols, because decode_name_spec can resolve a
// function through them alone. This decides whether a failed name is reported as undefined or as a
// missing symbol table.
bool any_symbols_loaded(void)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->psymtabs != nullptr || objf->symtabs != nullptr || objf->minimal_symbol_count > 0)
      return true;
  }
  return false;
}

// Ignores minimal symbols: source file names come from debug information, so a program with
// nothing but minimal symbols cannot satisfy FILE:LINE. spec_file_symtab uses this to choose its
// error.
bool any_debug_symbols(void)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->psymtabs != nullptr || objf->symtabs != nullptr)
      return true;
  }
  return false;
}

// With a pointer the caller learns of the failure through the flag, which must be set before
// error_silent because neither error call returns. Without one the message is raised as an
// ordinary error.
[[noreturn]] void not_found(int *not_found_ptr, const char *fmt, const char *name)
{
  if (not_found_ptr != nullptr) {
    *not_found_ptr = 1;
    error_silent(fmt, name);
  }
  error(fmt, name);
}

// The formatted message and a completion hint, raised as one error.
[[noreturn]] void error_with_hint(const char *hint, const std::string &message)
{
  // The message puts its own quote in front of the hint, so quotes the user already typed are
  // dropped first. Both 'A::f and A::f produce the hint 'A::f<TAB>.
  while (*hint == '\'')
    hint++;
  error("%sHint: try '%s<TAB> or '%s<ESC-?>\n(Note leading single quote.)", message.c_str(), hint,
        hint);
}

bool is_quote(char c)
{
  const char *quotes = get_kiv_completer_quote_characters();
  // The test for '\0' is needed because strchr also finds the terminator of the set, which would
  // make the end of a text count as a quote.
  return c != '\0' && quotes != nullptr && strchr(quotes, c) != nullptr;
}

// The end of the template argument list opening at P ("<"), or null.
const char *template_end(const char *p)
{
  // P must point at the opening "<", which raises the depth to 1. In "<std::pair<int, int> >" the
  // depth goes 1, 2, 1, 0, and the result is the place just after the last ">". Null means that
  // the list is never closed.
  int depth = 0;
  for (; *p != '\0'; p++) {
    if (*p == '<')
      depth++;
    else if (*p == '>' && --depth == 0)
      return p + 1;
  }
  return nullptr;
}

// The position of the first top-level C in TEXT (outside quotes and
// brackets), or null.
char *scan_unnested_char(char *text, char c)
{
  int depth = 0;
  char quote = 0;
  for (char *p = text; *p != '\0'; p++) {
    // Inside quotes, brackets and C itself are ignored until the same quote character returns. A
    // backslash skips the character after it, so an escaped quote does not end the quoted part.
    if (quote != 0) {
      if (*p == '\\' && p[1] != '\0')
        p++;
      else if (*p == quote)
        quote = 0;
      continue;
    }
    // In "f(int, char), 20" the first comma is at depth 1 and passed over, and the second is
    // returned. Closing brackets count down only from a positive depth, so a stray ">" as in
    // "operator>" cannot make the depth negative and hide a later match.
    if (*p == '\'' || *p == '"')
      quote = *p;
    else if (*p == '(' || *p == '<')
      depth++;
    else if ((*p == ')' || *p == '>') && depth > 0)
      depth--;
    else if (*p == c && depth == 0)
      return p;
  }
  return nullptr;
}

// --- symbols and minimal symbols ------------------------------------

void symbol_result(results &r, symbol *sym, symtab *st, int funfirstline, bool file_given)
{
  // Turns a symbol into one position, or raises an error. R must still be empty on entry, because
  // the canonical text is stored at index 0. ST is used for symbols that are not functions; a
  // function's symtab comes from its start position.
  if (SYMBOL_CLASS(sym) == LOC_FUNCTION_BLOCK) {
    symtab_and_line sal = find_function_start_sal(sym, funfirstline);
    r.add(sal);
    // A static function named alone is named with its file as well.
    if (!file_given && sal.symtab != nullptr && BLOCKVECTOR(sal.symtab) != nullptr) {
      const block *stat = BLOCKVECTOR_BLOCK(BLOCKVECTOR(sal.symtab), STATIC_BLOCK);
      // Finding the linkage name in the file's static block shows that the name alone may be
      // ambiguous from elsewhere. For a static "helper" in util.c the text becomes
      // "util.c:helper". When the user already gave a file, this step is skipped.
      if (lookup_block_symbol(stat, SYMBOL_LINKAGE_NAME(sym), nullptr, DOMAIN_VAR) != nullptr) {
        std::string c = canonical_of(sal, SYMBOL_LINKAGE_NAME(sym));
        if (!c.empty())
          r.set_canonical(0, c);
      }
    }
    return;
  }
  if (funfirstline)
    error("\"%s\" is not a function", SYMBOL_PRINT_NAME(sym));
  if (SYMBOL_LINE(sym) != 0) {
    symtab_and_line sal;
    init_sal(&sal);
    sal.symtab = st;
    sal.line = static_cast<int>(SYMBOL_LINE(sym));
    r.add(sal);
    return;
  }
  error("Line number not known for symbol \"%s\"", SYMBOL_PRINT_NAME(sym));
}

// Locates a function that has a minimal symbol but no full one, starting from its address instead
// of a block. No canonical text is made.
void minsym_result(results &r, minimal_symbol *msym, int funfirstline)
{
  CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(msym);
  symtab_and_line sal = find_pc_sect_line(addr, nullptr, 0);
  sal.section = SYMBOL_KOX_SECTION(msym);
  if (funfirstline) {
    // The order matters: the architecture's start offset is added first, so that the prologue scan
    // begins at the first real instruction and not at the symbol's address. Without FUNFIRSTLINE
    // the pc stays as find_pc_sect_line gave it.
    sal.pc = addr + kivarch_deprecated_function_start_offset(current_kivarch);
    sal.pc = kivarch_skip_prologue(current_kivarch, sal.pc);
  }
  r.add(sal);
}

// --- C++ class methods and the overload menu -------------------------

int count_class_methods(type *t)
{
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    return 0;
  if (TYPE_CPLUS_SPECIFIC(t) == nullptr)
    return 0;
  int count = 0;
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++)
    count += TYPE_FN_FIELDLIST_LENGTH(t, i);
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++)
    count += count_class_methods(TYPE_BASECLASS(t, i));
  return count;
}

// The function symbol of a method's physical name; symbols are named by
// their demangled form, so a mangled name is demangled first.
void add_symbol_named(std::vector<symbol *> &out, const char *physname)
{
  // A name found in neither form is dropped without a message, so the candidate list can be
  // shorter than the number of methods declared. The demangled copy belongs to this function and
  // is freed right after the second lookup.
  symbol *sym = lookup_symbol(physname, nullptr, DOMAIN_VAR, nullptr, nullptr);
  if (sym == nullptr) {
    char *demangled = cplus_demangle(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (demangled != nullptr) {
      sym = lookup_symbol(demangled, nullptr, DOMAIN_VAR, nullptr, nullptr);
      free(demangled);
    }
  }
  if (sym != nullptr)
    out.push_back(sym);
}

void collect_class_methods(type *t, const char *name, std::vector<symbol *> &out)
{
  t = check_typedef(t);
  if (TYPE_CPLUS_SPECIFIC(t) == nullptr)
    return;
  // The size on entry tells later whether this class itself added a candidate, even when OUT
  // already holds entries from a sibling base class.
  size_t before = out.size();
  const char *class_name = TYPE_NAME(t) ? TYPE_NAME(t) : TYPE_TAG_NAME(t);
  if (class_name != nullptr &&
      lookup_symbol(class_name, nullptr, DOMAIN_STRUCT, nullptr, nullptr) != nullptr) {
    // Method names and their overloads are both walked from last to first, which fixes the order
    // of the candidates and so the numbers in the overload menu.
    for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
      const char *list_name = TYPE_FN_FIELDLIST_NAME(t, i);
      std::vector<char> opname(DEMANGLE_OPNAME_MAX);
      // Operator methods may be stored under an encoded name. The prefixes pick out names worth
      // decoding, and the ANSI style is tried before the older one. On success list_name points
      // into opname, which lives until the end of this loop pass.
      if (strncmp(list_name, "__", 2) == 0 || strncmp(list_name, "op", 2) == 0 ||
          strncmp(list_name, "type", 4) == 0) {
        if (cplus_demangle_opname(list_name, opname.data(), DEMANGLE_ANSI) ||
            cplus_demangle_opname(list_name, opname.data(), 0))
          list_name = opname.data();
      }
      method_field *f = TYPE_FN_FIELDLIST1(t, i);
      int len = TYPE_FN_FIELDLIST_LENGTH(t, i);
      if (strcmp_iw(name, list_name) == 0) {
        for (int j = len - 1; j >= 0; j--) {
          char *mangled = nullptr;
          const char *phys = TYPE_FN_FIELD_PHYSNAME(f, j);
          // A stub method has no complete physical name, so one is built from its class and
          // indexes. The built string is owned here and is freed once the symbol lookup is done.
          // For other methods mangled stays null and phys belongs to the type.
          if (TYPE_FN_FIELD_STUB(f, j))
            phys = mangled = kiv_mangle_name(t, i, j);
          // Destructors are left out because decode_class_method resolves them on a path of its
          // own.
          if (phys != nullptr && !is_destructor_name(phys))
            add_symbol_named(out, phys);
          xfree(mangled);
        }
      } else if (class_name != nullptr && strncmp(class_name, name, strlen(name)) == 0 &&
                 (class_name[strlen(name)] == '\0' || class_name[strlen(name)] == '<')) {
        // Reached when NAME is the class's own name, with or without template arguments: "Vec"
        // matches the class "Vec<int>" because the character after the first three is "<". The
        // methods wanted are then the constructors, recognized by their physical names.
        for (int j = len - 1; j >= 0; j--) {
          const char *phys = TYPE_FN_FIELD_PHYSNAME(f, j);
          if (!TYPE_FN_FIELD_STUB(f, j) && phys != nullptr && is_constructor_name(phys))
            add_symbol_named(out, phys);
        }
      }
    }
  }
  // Base classes are searched when the class itself gave nothing, so a method of the derived class
  // hides those of the same name in its bases.
  if (out.size() == before)
    for (int i = 0; i < TYPE_N_BASECLASSES(t); i++)
      collect_class_methods(TYPE_BASECLASS(t, i), name, out);
}

// Prints a numbered menu of the candidates, reads one line of choices and adds the chosen
// positions to R in the order typed. Candidate i has the number i + 2, since 0 and 1 stand for
// cancel and all. With three candidates the answer "2 4" selects indexes 0 and 2.
void choose_overloads(results &r, const std::vector<symbol *> &cands, int funfirstline,
                      bool want_canonical)
{
  std::vector<symtab_and_line> sals(cands.size());
  std::vector<bool> has_pos(cands.size(), false);
  printf_unfiltered("[0] cancel\n[1] all\n");
  for (size_t i = 0; i < cands.size(); i++) {
    symbol *sym = cands[i];
    // A candidate that is not a function keeps its place in the numbering but gets no position,
    // and has_pos stays false so that the selection below can refuse it.
    if (SYMBOL_CLASS(sym) != LOC_FUNCTION_BLOCK) {
      printf_unfiltered("?HERE\n");
      continue;
    }
    sals[i] = find_function_start_sal(sym, funfirstline);
    has_pos[i] = true;
    if (sals[i].symtab != nullptr)
      printf_unfiltered("[%d] %s at %s:%d\n", static_cast<int>(i) + 2, SYMBOL_PRINT_NAME(sym),
                        sals[i].symtab->filename, sals[i].line);
    else
      printf_unfiltered("[%d] %s at ?FILE:%d [No symtab? Probably broken debug info...]\n",
                        static_cast<int>(i) + 2, SYMBOL_PRINT_NAME(sym), sals[i].line);
  }
  // The prompt follows the environment variable PS2, as a shell's continuation prompt does, with
  // "> " as the fallback. An empty answer or end of input is an error, not a cancel.
  const char *prompt = getenv("PS2");
  char *answer = command_line_input(prompt != nullptr ? prompt : "> ", 0, "overload-choice");
  if (answer == nullptr || *answer == '\0')
    error_no_arg("one or more choice numbers");
  std::string text(answer);
  size_t pos = 0;
  std::vector<bool> taken(cands.size(), false);
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
      pos++;
    if (pos >= text.size())
      break;
    size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t')
      end++;
    std::string word = text.substr(pos, end - pos);
    pos = end;
    // Digits are the only characters accepted, so "-1" or "2,3" is refused as a whole. The error
    // discards choices already read from the same line.
    for (char c : word)
      if (!isdigit(static_cast<unsigned char>(c)))
        error("Arguments must be choice numbers.");
    int num = atoi(word.c_str());
    if (num == 0)
      error("canceled");
    if (num == 1) {
      // "All" is built in a separate object and replaces R, so an answer such as "3 1" does not
      // list candidate 3 twice. Candidates without a position are added as blank ones, which keeps
      // index i the same for the position and its canonical text.
      results all;
      for (size_t i = 0; i < cands.size(); i++) {
        symtab_and_line sal = sals[i];
        if (!has_pos[i])
          init_sal(&sal);
        all.add(sal);
        if (want_canonical)
          all.set_canonical(i, SYMBOL_LINKAGE_NAME(cands[i]));
      }
      r = all;
      return;
    }
    // NUM is at least 2 for the digits accepted above, so the first candidate has index 0. A
    // number past the end is reported and skipped, and the rest of the answer is still read. If no
    // number is usable, R simply gains nothing.
    size_t index = static_cast<size_t>(num) - 2;
    if (num < 0 || index >= cands.size()) {
      printf_unfiltered("No choice number %d.\n", num);
      continue;
    }
    if (!has_pos[index] || taken[index]) {
      printf_unfiltered("duplicate request for %d ignored.\n", num);
      continue;
    }
    taken[index] = true;
    r.add(sals[index]);
    // The canonical text is the linkage name, which tells the overloads apart where the printed
    // name may not. It goes to the entry just added, not to the menu index.
    if (want_canonical)
      r.set_canonical(r.sals.size() - 1, SYMBOL_LINKAGE_NAME(cands[index]));
  }
}

// Resolves NAME as a method of class T. Candidates come from the destructor lookup or from
// collect_class_methods; one is taken directly, several go to the menu, and none raises an error
// carrying HINT.
void decode_class_method(results &r, const char *name, type *t, symbol *class_sym, int funfirstline,
                         bool want_canonical, const char *hint)
{
  std::vector<symbol *> cands;
  if (destructor_name_p(name, check_typedef(t))) {
    int method_index, field_index;
    if (get_destructor_fn_field(check_typedef(t), &method_index, &field_index)) {
      method_field *f = TYPE_FN_FIELDLIST1(check_typedef(t), method_index);
      add_symbol_named(cands, TYPE_FN_FIELD_PHYSNAME(f, field_index));
    }
  } else {
    collect_class_methods(t, name, cands);
  }
  if (cands.size() == 1) {
    // A single candidate that is not a function leaves R empty without an error. The caller then
    // sees a count of 0.
    if (SYMBOL_CLASS(cands[0]) == LOC_FUNCTION_BLOCK)
      r.add(find_function_start_sal(cands[0], funfirstline));
    return;
  }
  if (cands.size() > 1) {
    choose_overloads(r, cands, funfirstline, want_canonical);
    return;
  }
  const char *class_name = SYMBOL_PRINT_NAME(class_sym);
  std::string shown = name;
  if (is_operator_name(name)) {
    // "operator" and the operator's own text, one blank between.
    const char *op = name + (strncmp(name, "operator", 8) == 0 ? 8 : 0);
    while (*op == ' ')
      op++;
    shown = std::string("operator ") + op;
  }
  char *msg;
  if (name[0] == '~')
    msg = xstrprintf("the class `%s' does not have destructor defined\n", class_name);
  else
    msg = xstrprintf("the class %s does not have any method named %s\n", class_name, shown.c_str());
  // error_with_hint does not return, so the xmalloc buffer is copied into a string and freed
  // before the call.
  std::string message(msg);
  xfree(msg);
  error_with_hint(hint, message);
}

// --- the grammar ----------------------------------------------------

struct scan_state {
  // What decode_line_inner and locate_first_half learn about the text as a whole. is_quoted means
  // that it starts with a completer quote character, is_quote_enclosed that it starts with a
  // double quote. paren is the last ")" following the first "(", or null when the text has no such
  // pair.
  bool is_quoted = false;
  bool is_quote_enclosed = false;
  char *paren = nullptr;
};

// The separator after the first half of TEXT (or the end of it).
char *locate_first_half(char **argptr, scan_state &st)
{
  char *p = *argptr;
  // The comma before a second location is replaced by a terminator so that the searches below
  // cannot see past it. It has to be put back before leaving, on the error path as well, because
  // the caller goes on parsing the same buffer.
  char *comma = scan_unnested_char(p, ',');
  if (comma != nullptr)
    *comma = '\0';
  if (*p == '"') {
    st.is_quote_enclosed = true;
    (*argptr)++;
    p++;
  }
  for (; *p != '\0'; p++) {
    if (p[0] == '<') {
      const char *end = template_end(p);
      if (end == nullptr) {
        if (comma != nullptr)
          *comma = ',';
        error("malformed template specification in command");
      }
      // Steps back one character because the loop increments p. Colons and blanks inside a
      // template argument list are thus never taken as separators.
      p = const_cast<char *>(end) - 1;
      continue;
    }
    if (*p == '\t')
      break;
    // A "::" stops the scan at once, a single ":" only if no other colon follows. In
    // "C:\src\a.c:12" the colon of the drive is passed over and the one before 12 is found.
    if (*p == ':' && (p[1] == ':' || strchr(p + 1, ':') == nullptr))
      break;
    if (*p == ' ' && !st.is_quote_enclosed)
      break;
    // A dot counts as a separator when no colon follows it, so "a.c:12" is still split at the
    // colon. The last dot is taken: "pkg.sub.proc" is split before "proc".
    if (*p == '.' && strchr(p, ':') == nullptr) {
      p = strrchr(p, '.');
      break;
    }
  }
  // Moves over blanks so that "a.c :12" still ends at its colon. spec_file_symtab trims the same
  // blanks from the file name.
  while (*p == ' ' || *p == '\t')
    p++;
  if (st.is_quote_enclosed) {
    // Looks back over the blanks for the closing double quote and overwrites it with a terminator,
    // so that a file name read from here as a C string ends before the quote.
    char *q = p - 1;
    while (q > *argptr && (*q == ' ' || *q == '\t'))
      q--;
    if (*q == '"')
      *q = '\0';
  }
  if (comma != nullptr)
    *comma = ',';
  return p;
}

// Looks up the text from *ARGPTR to the colon at P as a source file. *ARGPTR moves past the colon
// and its blanks once the file is known; an unknown file raises an error, so the result is not
// null.
symtab *spec_file_symtab(char **argptr, char *p, const scan_state &st, int *not_found_ptr)
{
  std::string file(*argptr, static_cast<size_t>(p - *argptr));
  while (!file.empty() && (file.back() == ' ' || file.back() == '\t'))
    file.pop_back();
  if (st.is_quote_enclosed && !file.empty() && file.back() == '"')
    file.pop_back();
  symtab *s = lookup_symtab(file.c_str());
  if (s == nullptr) {
    if (!any_debug_symbols())
      error_no_symbol_table();
    not_found(not_found_ptr, "No source file named %s.", file.c_str());
  }
  p++; // the ':'
  while (*p == ' ' || *p == '\t')
    p++;
  *argptr = p;
  return s;
}

void decode_line_number(results &r, char **argptr, symtab *file_symtab, symtab *default_symtab,
                        int default_line)
{
  char *p = *argptr;
  if (file_symtab == nullptr && default_symtab == nullptr) {
    // The first location of a session: the number is a line of the
    // default source file, chosen now as a plain "list" chooses it.
    set_default_source_symtab_and_line();
    symtab_and_line cur = get_current_source_symtab_and_line();
    default_symtab = cur.symtab;
    default_line = cur.line;
  }
  char sign = 0;
  if (*p == '+' || *p == '-')
    sign = *p++;
  char *digits = p;
  while (isdigit(static_cast<unsigned char>(*p)))
    p++;
  int number = p > digits ? atoi(std::string(digits, static_cast<size_t>(p - digits)).c_str())
                          : (sign == '+' ? 5 : 15);
  int line;
  if (sign == '+')
    line = file_symtab == nullptr ? default_line + number : number;
  else if (sign == '-')
    line = file_symtab == nullptr ? default_line - number : 1;
  else
    line = number;
  while (*p == ' ' || *p == '\t')
    p++;
  *argptr = p;
  symtab *s = file_symtab != nullptr ? file_symtab : default_symtab;
  if (s != nullptr) {
    int index, exact;
    // Another symtab may suit this line better than the one named; a null answer keeps the present
    // one. index and exact are there because the call needs them and are not used afterwards.
    symtab *better = find_line_symtab(s, line, &index, &exact);
    if (better != nullptr)
      s = better;
  }
  symtab_and_line sal;
  init_sal(&sal);
  sal.symtab = s;
  sal.line = line;
  r.add(sal);
  if (file_symtab == nullptr) {
    std::string c = canonical_of(sal, std::to_string(line));
    if (!c.empty())
      r.set_canonical(0, c);
  }
}

// Tries the meanings of a "$" token in order: value history when nothing but digits follows, then
// a program symbol, then a minimal symbol, and last a convenience variable. A program symbol whose
// name starts with "$" therefore wins over a convenience variable of the same name.
void decode_dollar_spec(results &r, const std::string &token, symtab *file_symtab,
                        symtab *default_symtab, int funfirstline)
{
  size_t dollars = token.size() > 1 && token[1] == '$' ? 2 : 1;
  bool all_digits = true;
  for (size_t i = dollars; i < token.size(); i++)
    if (!isdigit(static_cast<unsigned char>(token[i])))
      all_digits = false;
  if (all_digits) {
    // "$3" asks the history for 3 and "$$3" for -3, while a lone "$" asks for 0. The value must be
    // an integer and becomes the line number.
    int n = token.size() > dollars ? atoi(token.c_str() + dollars) : 0;
    value *v = access_value_history(dollars == 2 ? -n : n);
    if (TYPE_CODE(check_typedef(VALUE_TYPE(v))) != TYPE_CODE_INT)
      error("History values used in line specs must have integer values.");
    symtab_and_line sal;
    init_sal(&sal);
    sal.symtab = file_symtab != nullptr ? file_symtab : default_symtab;
    sal.line = static_cast<int>(value_as_long(v));
    r.add(sal);
    return;
  }
  symtab *st = nullptr;
  symbol *sym = lookup_symbol(token.c_str(), nullptr, DOMAIN_VAR, nullptr, &st);
  if (sym != nullptr) {
    // The last argument claims that a file was given, which keeps symbol_result from making a
    // canonical text.
    symbol_result(r, sym, st, funfirstline, true);
    return;
  }
  minimal_symbol *msym = lookup_minimal_symbol(token.c_str(), nullptr, nullptr);
  if (msym != nullptr) {
    minsym_result(r, msym, funfirstline);
    return;
  }
  // The lookup takes the name without its "$". The value is read now, and the canonical text
  // records the resulting line, so later changes to the variable do not move the location.
  value *v = value_of_internalvar(lookup_internalvar(token.c_str() + 1));
  if (TYPE_CODE(check_typedef(VALUE_TYPE(v))) != TYPE_CODE_INT)
    error("Convenience variables used in line specs must have integer values.");
  symtab_and_line sal;
  init_sal(&sal);
  sal.symtab = default_symtab;
  sal.line = static_cast<int>(value_as_long(v));
  r.add(sal);
  std::string c = canonical_of(sal, std::to_string(sal.line));
  if (!c.empty())
    r.set_canonical(0, c);
}

// Ada subprograms are overloaded by their parameters: when NAME (PROC or
// PKG.PROC) denotes several bodies, the user chooses and true is returned.
// The choices are remembered by their linkage names, which name one each,
// so a linkage name given back later takes its body without asking.
bool choose_ada_overloads(results &r, const std::string &name, const block *b, int funfirstline)
{
  if (current_language->language != language_ada)
    return false;
  std::string encoded = ada_encode(ada_fold_name(name.c_str()));
  ada_symbol_candidate *cands;
  int n = ada_lookup_symbol_list(encoded.c_str(), b, DOMAIN_VAR, &cands);
  std::vector<symbol *> functions;
  bool exact = false;
  for (int i = 0; i < n; i++)
    if (SYMBOL_CLASS(cands[i].sym) == LOC_FUNCTION_BLOCK) {
      functions.push_back(cands[i].sym);
      // Comparing with the unencoded NAME detects a linkage name handed back from an earlier
      // choice. Then, or with fewer than two functions, false sends the caller on to its ordinary
      // symbol lookup.
      exact = exact || name == SYMBOL_LINKAGE_NAME(cands[i].sym);
    }
  if (functions.size() < 2 || exact)
    return false;
  choose_overloads(r, functions, funfirstline, true);
  return true;
}

void decode_name_spec(results &r, const std::string &name, symtab *file_symtab, int funfirstline,
                      int *not_found_ptr)
{
  // With a file, the search starts in that file's static block, so its own static functions are
  // found first. Without one, the hook, if set, supplies the block from which the name is seen.
  const block *b = nullptr;
  if (file_symtab != nullptr && BLOCKVECTOR(file_symtab) != nullptr)
    b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(file_symtab), STATIC_BLOCK);
  else if (cp_selected_block_hook != nullptr)
    b = cp_selected_block_hook();
  if (choose_ada_overloads(r, name, b, funfirstline))
    return;
  symtab *st = nullptr;
  symbol *sym = lookup_symbol(name.c_str(), b, DOMAIN_VAR, nullptr, &st);
  if (sym != nullptr) {
    symbol_result(r, sym, st, funfirstline, file_symtab != nullptr);
    return;
  }
  // Full symbols are preferred because they carry line information; the minimal symbols are a
  // fallback for functions without it.
  minimal_symbol *msym = lookup_minimal_symbol(name.c_str(), nullptr, nullptr);
  if (msym != nullptr) {
    minsym_result(r, msym, funfirstline);
    return;
  }
  if (!any_symbols_loaded())
    error_no_symbol_table();
  not_found(not_found_ptr, "Function \"%s\" not defined.", name.c_str());
}

// Handles names with "::" or "." at P. Everything before the last separator is tried as a class
// and the rest as its method; if that is no class, struct or union, the complete name is looked up
// as one symbol.
void decode_scoped_name(results &r, char **argptr, char *p, int funfirstline, bool want_canonical)
{
  char *start = *argptr;
  char *name_start = start;
  if (p[0] == ':' && p[1] == ':' && (p == start || p[-1] == ' ' || p[-1] == '\t'))
    name_start = p + 2;
  // Find the last "::" of the name.
  char *last = p;
  char *q = p + 1;
  // Each "::" found moves the split to the right. For "A::B::f" it ends before "f", giving the
  // class "A::B". Template lists are skipped whole, so a "::" within "<...>" does not count.
  for (;;) {
    while (*q != '\0' && *q != ' ' && *q != '\t' && *q != '\'' && !(q[0] == ':' && q[1] == ':')) {
      if (*q == '<') {
        const char *end = template_end(q);
        if (end == nullptr)
          error("malformed template specification in command");
        q = const_cast<char *>(end);
        continue;
      }
      q++;
    }
    if (q[0] == ':' && q[1] == ':') {
      last = q;
      q += 2;
      continue;
    }
    break;
  }
  // With a leading "::" and no other separator, last is still two characters before name_start and
  // there is no class part. "::f" therefore goes straight to the lookup of "f" as one symbol.
  if (last != name_start - 2 && last > name_start) {
    std::string class_name(name_start, static_cast<size_t>(last - name_start));
    while (!class_name.empty() && (class_name.back() == ' ' || class_name.back() == '\t'))
      class_name.pop_back();
    symbol *class_sym = lookup_symbol(class_name.c_str(), nullptr, DOMAIN_STRUCT, nullptr, nullptr);
    // The separator is two characters long for "::" and one for ".".
    char *m = last + (*last == ':' ? 2 : 1);
    while (*m == ' ' || *m == '\t')
      m++;
    if (class_sym != nullptr) {
      type *t = check_typedef(SYMBOL_TYPE(class_sym));
      if (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) {
        char *e;
        std::string method;
        if (is_quote(*m)) {
          m++;
          e = skip_quoted(m);
        } else {
          e = m;
          while (*e != '\0' && *e != ' ' && *e != '\t' && *e != ',' && *e != ':')
            e++;
        }
        method.assign(m, static_cast<size_t>(e - m));
        if (!method.empty() && is_quote(method.back()))
          method.pop_back();
        while (*e == ' ' || *e == '\t')
          e++;
        // *ARGPTR is moved past the method before decoding, so it has already advanced when an
        // error or a menu comes up. The hint still shows the specification from its start.
        std::string hint(start);
        *argptr = e;
        decode_class_method(r, method.c_str(), t, class_sym, funfirstline, want_canonical,
                            hint.c_str());
        return;
      }
    }
  }
  // A namespace: the whole name is one symbol.
  std::string whole(name_start, static_cast<size_t>(q - name_start));
  if (*q == '\'')
    q++;
  while (*q == ' ' || *q == '\t')
    q++;
  // Ada overloads are tried before the plain lookup, which would return a single body without
  // asking.
  if (choose_ada_overloads(r, whole, nullptr, funfirstline)) {
    *argptr = q;
    return;
  }
  symtab *st = nullptr;
  symbol *sym = lookup_symbol(whole.c_str(), nullptr, DOMAIN_VAR, nullptr, &st);
  if (sym == nullptr) {
    char *msg = xstrprintf("Can't find member of namespace, class, struct, or union named \"%s\"\n",
                           whole.c_str());
    std::string message(msg);
    xfree(msg);
    error_with_hint(start, message);
  }
  *argptr = q;
  symbol_result(r, sym, st, funfirstline, false);
}

} // namespace

namespace {

// An Objective-C method (-[Class sel:]) or a bare selector naming the
// implementations of the program's methods; false when it names none.
bool decode_objc_spec(results &r, char **argptr, int funfirstline, bool want_canonical)
{
  frame_info *frame = value_frames.safe_selected_frame();
  const block *b = frame != nullptr ? value_frames.frame_block(frame) : nullptr;
  std::vector<objc_method_ref> syms;
  unsigned int nsym = 0, ndebug = 0;
  // Returns the place after the selector, or null when the text is not one. A null or a count of
  // zero sends the text on to the rest of the grammar with *ARGPTR untouched.
  const char *rest = find_imps(nullptr, b, *argptr, &syms, &nsym, &ndebug);
  if (rest == nullptr || nsym == 0)
    return false;
  if (nsym == 1) {
    symbol *sym = syms[0].sym;
    if (sym == nullptr) {
      minimal_symbol *m = syms[0].msym;
      block *fb = block_for_pc(SYMBOL_VALUE_ADDRESS(m));
      symbol *fn = fb != nullptr ? block_function(fb) : nullptr;
      // The function covering the address is accepted when its linkage name equals that of the
      // minimal symbol. Otherwise the debug information describes some other function, and the
      // position is reduced to the bare address.
      if (fn != nullptr && std::strcmp(SYMBOL_LINKAGE_NAME(fn), SYMBOL_LINKAGE_NAME(m)) == 0)
        sym = fn;
      else if (fn != nullptr)
        warning("debugging symbol \"%s\" does not match selector; ignoring",
                SYMBOL_LINKAGE_NAME(fn));
      if (sym == nullptr) {
        symtab_and_line sal;
        init_sal(&sal);
        sal.pc = SYMBOL_VALUE_ADDRESS(m);
        r.add(sal);
      }
    }
    if (sym != nullptr) {
      if (SYMBOL_CLASS(sym) == LOC_FUNCTION_BLOCK)
        r.add(find_function_start_sal(sym, funfirstline));
      else
        symbol_result(r, sym, nullptr, funfirstline, false);
    }
  } else {
    // The first ndebug entries are read as those with full symbols. If there are some, they go to
    // the menu and the others are dropped; if there are none, each implementation is added by
    // address without asking.
    std::vector<symbol *> cands;
    for (unsigned int i = 0; i < ndebug; i++)
      cands.push_back(syms[i].sym);
    if (cands.empty())
      for (unsigned int i = 0; i < nsym; i++) {
        symtab_and_line sal;
        init_sal(&sal);
        sal.pc = SYMBOL_VALUE_ADDRESS(syms[i].msym);
        r.add(sal);
      }
    else
      choose_overloads(r, cands, funfirstline, want_canonical);
  }
  char *end = *argptr + (rest - *argptr);
  while (*end == ' ' || *end == '\t')
    end++;
  *argptr = end;
  return true;
}

sal_list decode_line_inner(char **argptr, int funfirstline, symtab *default_symtab,
                           int default_line, char ***canonical, int *not_found_ptr)
{
  // Cleared at the start so that a 1 left by an earlier call cannot be mistaken for a failure of
  // this one.
  if (not_found_ptr != nullptr)
    *not_found_ptr = 0;
  if (default_symtab == nullptr) {
    symtab_and_line cur = get_current_source_symtab_and_line();
    default_symtab = cur.symtab;
    default_line = cur.line;
  }
  results r;
  char *text = *argptr;

  // An address.
  if (*text == '*') {
    text++;
    std::string expr(text);
    // The expression ends at a condition or a second location.
    size_t cut = std::string::npos;
    // The earliest of these marks ends the expression. In "*0x1000 if x > 2" the text after the
    // star is cut at offset 6, and *ARGPTR finally rests on "if".
    for (const char *kw : {" if ", "\tif ", " if\t", "\tif\t", " if(", "\tif( ", ","}) {
      size_t at = expr.find(kw);
      if (at != std::string::npos && (cut == std::string::npos || at < cut))
        cut = at;
    }
    if (cut != std::string::npos)
      expr.resize(cut);
    CORE_ADDR pc = parse_and_eval_address(expr.c_str());
    symtab_and_line sal = find_pc_line(pc, 0);
    // The pc is set to the exact address asked for, whatever pc the line lookup filled in, since
    // an address may lie in the middle of a line.
    sal.pc = pc;
    r.add(sal);
    text += expr.size();
    while (*text == ' ' || *text == '\t')
      text++;
    *argptr = text;
    return hand_over(r, canonical);
  }

  // A condition after the location is cut off while scanning.
  char *cond = nullptr;
  for (const char *kw : {" if ", "\tif ", " if\t", "\tif\t", " if(", "\tif( "}) {
    cond = strstr(text, kw);
    if (cond != nullptr)
      break;
  }
  char saved_cond = 0;
  if (cond != nullptr) {
    saved_cond = *cond;
    *cond = '\0';
  }
  // Puts the overwritten character back when the function is left, by return or by unwinding. The
  // caller needs it to parse the condition. Until then, every scan of the text stops where the
  // location ends.
  struct restore_cond {
    char *at;
    char c;
    ~restore_cond()
    {
      if (at != nullptr)
        *at = c;
    }
  } restore{cond, saved_cond};

  if (decode_objc_spec(r, argptr, funfirstline, canonical != nullptr))
    return hand_over(r, canonical);

  scan_state st;
  st.is_quoted = is_quote(*text);
  // A parameter list may contain "::" itself, as in "f(A::B)". With a ")" found, the text is not
  // split at a separator, and the name below runs through that last ")".
  char *open = strchr(text, '(');
  st.paren = open != nullptr ? strrchr(open, ')') : nullptr;

  char *p = locate_first_half(argptr, st);
  symtab *file_symtab = nullptr;
  if ((*p == ':' || *p == '.') && st.paren == nullptr) {
    if (st.is_quoted)
      (*argptr)++;
    if (*p == '.' || p[1] == ':') {
      decode_scoped_name(r, argptr, p, funfirstline, canonical != nullptr);
      return hand_over(r, canonical);
    }
    file_symtab = spec_file_symtab(argptr, p, st, not_found_ptr);
  }

  // A line number.
  char *q = *argptr;
  if (*q == '+' || *q == '-')
    q++;
  char *digits = q;
  while (isdigit(static_cast<unsigned char>(*q)))
    q++;
  // The number must be followed by the end, a blank or a comma, so "12abc" is treated as a name. A
  // sign without digits is accepted, and decode_line_number gives it a default distance.
  if ((q > *argptr) && (q > digits || digits > *argptr) &&
      (*q == '\0' || *q == ' ' || *q == '\t' || *q == ',')) {
    decode_line_number(r, argptr, file_symtab, default_symtab, default_line);
    return hand_over(r, canonical);
  }

  // A name.
  char *start = *argptr;
  char *end;
  if (*start == '$') {
    char *w = start + (start[1] == '$' ? 2 : 1);
    end = skip_quoted(w);
  } else if (st.is_quoted && is_quote(*start)) {
    // The closing quote must be the same character as the opening one; a lone quote or a missing
    // end is an error. The pair is removed from the token further down.
    end = skip_quoted(start);
    if (end == start + 1 || end[-1] != *start)
      error("Unmatched single quote.");
  } else if (st.paren != nullptr && st.paren >= start) {
    end = st.paren + 1;
  } else {
    end = skip_quoted(start);
    // A template function's instance: the argument list is part of the
    // name ("f<int>", "f<std::pair<int, int> >").
    while (end > start && *end == '<') {
      const char *close = template_end(end);
      if (close == nullptr)
        error("malformed template specification in command");
      end = skip_quoted(const_cast<char *>(close));
    }
  }
  std::string token(start, static_cast<size_t>(end - start));
  if (token.size() >= 2 && is_quote(token.front()) && token.back() == token.front())
    token = token.substr(1, token.size() - 2);
  while (*end == ' ' || *end == '\t')
    end++;
  *argptr = end;
  if (!token.empty() && token[0] == '$')
    decode_dollar_spec(r, token, file_symtab, default_symtab, funfirstline);
  else
    decode_name_spec(r, token, file_symtab, funfirstline, not_found_ptr);
  return hand_over(r, canonical);
}

} // namespace

// The blanks are skipped here and not in decode_line_inner, because there the character before a
// condition is still a terminator and is restored as that function returns.
sal_list decode_line_1(char **argptr, int funfirstline, symtab *default_symtab, int default_line,
                       char ***canonical, int *not_found_ptr)
{
  sal_list result = decode_line_inner(argptr, funfirstline, default_symtab, default_line, canonical,
                                      not_found_ptr);
  // A condition cut off for the scan is back: skip the blanks before it.
  while (**argptr == ' ' || **argptr == '\t')
    (*argptr)++;
  return result;
}
