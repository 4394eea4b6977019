// C++ names: the component scanner, prefix and parameter stripping, the
// parts of a method's physical name, overload candidates, run-time type
// lookup and the maintenance cplus commands.

#include "debugger/symbols/lang/cplus/cp-support.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/cplus-dem.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

namespace {

constexpr unsigned int BAD_NAME = ~0u;

// The scan behind cp_component_scan; BAD_NAME for a malformed name.
unsigned int component_scan(const char *name, int permissive)
{
  unsigned int index = 0;
  bool operator_possible = true;
  for (;;) {
    char c = name[index];
    switch (c) {
    case '\0':
    case ':': return index;
    case '<':
    case '(': {
      char close = c == '<' ? '>' : ')';
      index++;
      for (;;) {
        unsigned int len = component_scan(name + index, 1);
        if (len == BAD_NAME)
          return BAD_NAME;
        index += len;
        if (name[index] != ':')
          break;
        // A "::" inside the list.
        if (name[index + 1] != ':')
          return BAD_NAME;
        index += 2;
      }
      if (name[index] != close)
        return BAD_NAME;
      operator_possible = true;
      break;
    }
    case '>':
    case ')':
      if (permissive)
        return index;
      return BAD_NAME;
    case 'o':
      if (operator_possible && strncmp(name + index, "operator", 8) == 0) {
        index += 8;
        while (isspace(static_cast<unsigned char>(name[index])))
          index++;
        // The call, shift and arrow operators are not brackets.
        char n = name[index];
        if (n == '(' || (n == '<' && name[index + 1] == '<') ||
            ((n == '>' || n == '-') && name[index + 1] == '>'))
          index++;
        else if (n == '\0')
          return index;
      }
      operator_possible = false;
      break;
    case ' ':
    case ',':
    case '.':
    case '&':
    case '*': operator_possible = true; break;
    default: operator_possible = false; break;
    }
    index++;
  }
}

// The position of the first ':' of the "::" before NAME's last component,
// or null when NAME has one component.
const char *locate_last_component(const char *name)
{
  const char *p = strrchr(name, ')');
  if (p == nullptr)
    p = name + strlen(name);
  else {
    int depth = 0;
    for (; p >= name; p--) {
      if (*p == ')' || *p == '>')
        depth++;
      else if (*p == '(' || *p == '<') {
        if (--depth == 0)
          break;
      }
    }
    if (p < name)
      return nullptr;
  }
  while (p > name && *p != ':')
    p--;
  if (p <= name + 1 || *p != ':' || p[-1] != ':')
    return nullptr;
  return p - 1;
}

// The text after the "::" at COLONS up to the parameter list, blanks
// before it dropped.
char *method_part(const char *colons)
{
  const char *start = colons + 2;
  const char *end = strchr(start, '(');
  if (end == nullptr)
    end = start + strlen(start);
  while (end > start && end[-1] == ' ')
    end--;
  return savestring(start, static_cast<size_t>(end - start));
}

} // namespace

unsigned int cp_component_scan(const char *name, int permissive)
{
  unsigned int len = component_scan(name, permissive);
  // A component ends at the end of the name or at a "::": a single ':'
  // (a damaged name's, "ns::S::coun:") is no scope operator, and the
  // callers, which step over two colons, would step past the name's end.
  if (len != BAD_NAME && (name[len] != ':' || name[len + 1] == ':'))
    return len;
  complaint(&symfile_complaints, "unexpected demangled name '%s'", name);
  return static_cast<unsigned int>(strlen(name));
}

unsigned int cp_find_first_component(const char *name)
{
  return cp_component_scan(name, 0);
}

unsigned int cp_entire_prefix_len(const char *name)
{
  unsigned int current_len = cp_find_first_component(name);
  unsigned int previous_len = 0;
  while (name[current_len] != '\0') {
    if (name[current_len] != ':')
      internal_error(__FILE__, __LINE__, "name[current_len] == ':'");
    previous_len = current_len;
    current_len += 2;
    current_len += cp_find_first_component(name + current_len);
  }
  return previous_len;
}

char *cp_strip_params(const char *name)
{
  const char *close = strrchr(name, ')');
  if (close == nullptr)
    return nullptr;
  int depth = 0;
  const char *p = close;
  for (; p >= name; p--) {
    if (*p == ')')
      depth++;
    else if (*p == '(' && --depth == 0)
      break;
  }
  // An unbalanced name (from damaged debug information) has no parameter
  // list to strip.
  if (p < name)
    return nullptr;
  while (p > name && p[-1] == ' ')
    p--;
  return savestring(name, static_cast<size_t>(p - name));
}

char *cp_func_name(const char *full_name)
{
  if (full_name == nullptr)
    return nullptr;
  const char *p = full_name;
  for (;;) {
    unsigned int len = cp_find_first_component(p);
    if (p[len] != ':')
      break;
    p += len + 2;
  }
  return cp_strip_params(p);
}

char *cp_class_name_from_physname(const char *physname)
{
  char *demangled = cplus_demangle(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI);
  if (demangled == nullptr)
    return nullptr;
  const char *colons = locate_last_component(demangled);
  char *result = colons ? savestring(demangled, static_cast<size_t>(colons - demangled)) : nullptr;
  free(demangled);
  return result;
}

char *method_name_from_physname(const char *physname)
{
  char *demangled = cplus_demangle(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI);
  if (demangled == nullptr)
    return nullptr;
  const char *colons = locate_last_component(demangled);
  char *result = colons ? method_part(colons) : nullptr;
  free(demangled);
  return result;
}

// Overload candidates.

namespace {

// Adds SYM to LIST when it has a type, is not there yet by linkage name,
// and its natural name without parameters is NAME.
void overload_list_add(std::vector<symbol *> &list, symbol *sym, const char *name)
{
  if (SYMBOL_TYPE(sym) == nullptr)
    return;
  for (symbol *s : list)
    if (strcmp(SYMBOL_LINKAGE_NAME(s), SYMBOL_LINKAGE_NAME(sym)) == 0)
      return;
  const char *natural = SYMBOL_NATURAL_NAME(sym);
  char *bare = cp_strip_params(natural);
  bool same = strcmp(bare ? bare : natural, name) == 0;
  free(bare);
  if (same)
    list.push_back(sym);
}

void overload_from_block(std::vector<symbol *> &list, const block *b, const char *name)
{
  if (b == nullptr || BLOCK_DICT(b) == nullptr)
    return;
  dict_iterator iter;
  for (symbol *sym = dict_iterator_first(BLOCK_DICT(b), &iter); sym != nullptr;
       sym = dict_iterator_next(&iter))
    overload_list_add(list, sym, name);
}

void collect_overloads(std::vector<symbol *> &list, const char *func_name,
                       const char *the_namespace)
{
  const block *selected = cp_selected_block_hook != nullptr ? cp_selected_block_hook() : nullptr;
  // The namespaces imported into this one.
  for (using_direct *u = selected != nullptr ? block_using(selected) : nullptr; u != nullptr;
       u = u->next)
    if (strcmp(u->outer, the_namespace) == 0)
      collect_overloads(list, func_name, u->inner);

  std::string qualified = *the_namespace == '\0' ? std::string(func_name)
                                                 : std::string(the_namespace) + "::" + func_name;
  const char *name = qualified.c_str();

  // Read in the partial symtabs that know a function of that name.
  objfile *objf;
  partial_symtab *ps;
  ALL_NAMED_PSYMTABS(objf, ps)
  {
    if (ps->readin)
      continue;
    if (lookup_partial_symbol(ps, name, nullptr, 1, DOMAIN_VAR) != nullptr ||
        lookup_partial_symbol(ps, name, nullptr, 0, DOMAIN_VAR) != nullptr)
      psymtab_to_symtab(ps);
  }

  // The selected block and those around it, then every global block,
  // then every other static block.
  for (const block *b = selected; b != nullptr; b = BLOCK_SUPERBLOCK(b))
    overload_from_block(list, b, name);
  const block *selected_static = block_static_block(selected);
  symtab *st;
  ALL_SYMTABS(objf, st)
  {
    QUIT;
    if (BLOCKVECTOR(st) != nullptr)
      overload_from_block(list, BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), GLOBAL_BLOCK), name);
  }
  ALL_SYMTABS(objf, st)
  {
    QUIT;
    if (BLOCKVECTOR(st) == nullptr)
      continue;
    const block *stat = BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK);
    if (stat != selected_static)
      overload_from_block(list, stat, name);
  }
}

} // namespace

symbol **make_symbol_overload_list(const char *func_name, const char *the_namespace)
{
  std::vector<symbol *> list;
  collect_overloads(list, func_name, the_namespace != nullptr ? the_namespace : "");
  symbol **result = static_cast<symbol **>(xmalloc((list.size() + 1) * sizeof(symbol *)));
  for (size_t i = 0; i < list.size(); i++)
    result[i] = list[i];
  result[list.size()] = nullptr;
  return result;
}

type *cp_lookup_rtti_type(const char *name, const block *blk)
{
  symbol *sym = lookup_symbol(name, blk, DOMAIN_STRUCT, nullptr, nullptr);
  if (sym == nullptr) {
    warning("RTTI symbol not found for class '%s'", name);
    return nullptr;
  }
  if (SYMBOL_CLASS(sym) != LOC_TYPE_NAME) {
    warning("RTTI symbol for class '%s' is not a type", name);
    return nullptr;
  }
  type *t = check_typedef(SYMBOL_TYPE(sym));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_NAMESPACE:
    warning("RTTI symbol for class '%s' is a namespace", name);
    return nullptr;
  case TYPE_CODE_STRUCT: return t;
  default: warning("RTTI symbol for class '%s' has bad type", name); return nullptr;
  }
}

// Maintenance commands.

static cmd_entry *maint_cplus_cmd_list;

static void maint_cplus_command(char *, int)
{
  printf_unfiltered("\"maintenance cplus\" must be followed by the name of a command.\n");
  help_list(maint_cplus_cmd_list, "maintenance cplus ", -1, kiv_stdout);
}

static void first_component_command(char *arg, int)
{
  if (arg == nullptr || *arg == '\0')
    error_no_arg("a C++ name");
  unsigned int len = cp_find_first_component(arg);
  printf_unfiltered("%.*s\n", static_cast<int>(len), arg);
}

void _initialize_cp_support(void)
{
  add_prefix_cmd("cplus", class_maintenance, maint_cplus_command, "C++ maintenance commands.",
                 &maint_cplus_cmd_list, "maintenance cplus ", 0, &maintenancelist);
  add_alias_cmd("cp", "cplus", class_maintenance, 1, &maintenancelist);
  add_cmd("first_component", class_maintenance, first_component_command,
          "Print the first class/namespace component of NAME.", &maint_cplus_cmd_list);
}

cmd_entry **cp_maint_cplus_list(void)
{
  return &maint_cplus_cmd_list;
}
