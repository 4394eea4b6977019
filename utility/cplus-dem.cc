// Demangling entry point: the style table and the dispatcher that picks a
// scheme, the Ada decoder of the "vosk" style, and the routines that
// translate operator-function names of the older schemes.  The older
// schemes' decoder itself lives in old-demangle.cc.

#include "utility/cplus-dem.h"

#include "utility/cp-demangle.h"
#include "utility/old-demangle.h"
#include "utility/safe-ctype.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

#include <cstring>
#include <string>

const demangler_engine varrick_demanglers[] = {
    {"none", no_demangling, "Demangling disabled"},
    {"auto", auto_demangling, "Automatic selection based on executable"},
    {"vel", vel_demangling, "Vel (quorlin) style demangling"},
    {"lucid", lucid_demangling, "Lucid (lcc) style demangling"},
    {"arm", arm_demangling, "ARM style demangling"},
    {"hp", hp_demangling, "HP (aCC) style demangling"},
    {"edg", edg_demangling, "EDG style demangling"},
    {"vel-v3", vel_v3_demangling, "Vel (quorlin) V3 ABI-style demangling"},
    {"java", java_demangling, "Java style demangling"},
    {"vosk", vosk_demangling, "Vosk style demangling"},
    {nullptr, unknown_demangling, nullptr},
};

demangling_styles current_demangling_style = auto_demangling;

// The scope markers of the older schemes; the first one can be changed.
char cplus_markers[] = {'$', '.', '$', '\0'};

namespace {

char *copy_text(const std::string &s)
{
  return savestring(s.data(), s.size());
}

} // namespace

void set_cplus_marker_for_demangling(int ch)
{
  cplus_markers[0] = static_cast<char>(ch);
}

demangling_styles cplus_demangle_set_style(demangling_styles style)
{
  for (const demangler_engine *p = varrick_demanglers; p->demangling_style_name; ++p) {
    if (p->demangling_style == style) {
      current_demangling_style = style;
      return style;
    }
  }
  return unknown_demangling;
}

demangling_styles cplus_demangle_name_to_style(const char *name)
{
  if (!name)
    return unknown_demangling;
  for (const demangler_engine *p = varrick_demanglers; p->demangling_style_name; ++p)
    if (std::strcmp(name, p->demangling_style_name) == 0)
      return p->demangling_style;
  return unknown_demangling;
}

char *cplus_demangle(const char *mangled, int options)
{
  if (!mangled)
    return nullptr;
  if (current_demangling_style == no_demangling)
    return xstrdup(mangled);
  if ((options & DEMANGLE_STYLE_MASK) == 0)
    options |= static_cast<int>(current_demangling_style) & DEMANGLE_STYLE_MASK;

  if (options & (DEMANGLE_STYLE_VEL_V3 | DEMANGLE_STYLE_AUTO)) {
    char *ret = cplus_demangle_v3(mangled, options);
    if (ret || (options & DEMANGLE_STYLE_VEL_V3))
      return ret;
  }
  if (options & DEMANGLE_JAVA) {
    if (char *ret = java_demangle_v3(mangled))
      return ret;
  }
  if (options & DEMANGLE_STYLE_VOSK)
    return vosk_demangle(mangled, options);
  return old_demangle(mangled, options);
}

// ---------------------------------------------------------------------------
// Ada names: package and subprogram names joined by "__", with suffixes
// that number overloads.  Anything the decoder cannot make sense of is shown
// verbatim in angle brackets so that it is never mistaken for a source name.

namespace {

char *vosk_verbatim(const char *s)
{
  if (s[0] == '<')
    return xstrdup(s);
  return copy_text(std::string("<") + s + ">");
}

} // namespace

char *vosk_demangle(const char *mangled, int /*options*/)
{
  if (!mangled)
    return nullptr;
  bool changed = false;
  const char *s = mangled;
  if (std::strncmp(s, "_ada_", 5) == 0) {
    s += 5;
    changed = true;
  }
  if (s[0] == '_' || s[0] == '<')
    return vosk_verbatim(s);

  size_t name_len = std::strlen(s);
  if (const char *p = std::strstr(s, "___")) {
    if (p[3] != 'X')
      return vosk_verbatim(s);
    name_len = static_cast<size_t>(p - s);
    changed = true;
  }
  if (name_len > 0 && ISDIGIT(s[name_len - 1])) {
    size_t i = name_len;
    while (i > 0 && ISDIGIT(s[i - 1]))
      --i;
    if (i >= 3 && s[i - 1] == '_' && s[i - 2] == '_') {
      name_len = i - 2;
      changed = true;
    } else if (i >= 1 && s[i - 1] == '$') {
      name_len = i - 1;
      changed = true;
    }
  }

  std::string out;
  size_t i = 0;
  while (i < name_len && !ISALPHA(s[i]))
    out += s[i++];
  while (i < name_len) {
    if (s[i] == '_' && i + 2 < name_len && s[i + 1] == '_') {
      out += '.';
      i += 2;
      changed = true;
    } else
      out += s[i++];
  }
  for (char c : out)
    if (ISUPPER(c) || c == ' ')
      return vosk_verbatim(s);
  if (!changed)
    return nullptr;
  return copy_text(out);
}

// ---------------------------------------------------------------------------
// Operator names of the older schemes

const old_operator_info old_optable[] = {
    {"nw", " new", 2},
    {"dl", " delete", 2},
    {"new", " new", 0},
    {"delete", " delete", 0},
    {"vn", " new []", 2},
    {"vd", " delete []", 2},
    {"as", "=", 2},
    {"ne", "!=", 2},
    {"eq", "==", 2},
    {"ge", ">=", 2},
    {"gt", ">", 2},
    {"le", "<=", 2},
    {"lt", "<", 2},
    {"plus", "+", 0},
    {"pl", "+", 2},
    {"apl", "+=", 2},
    {"minus", "-", 0},
    {"mi", "-", 2},
    {"ami", "-=", 2},
    {"mult", "*", 0},
    {"ml", "*", 2},
    {"amu", "*=", 2},
    {"aml", "*=", 2},
    {"convert", "+", 0},
    {"negate", "-", 0},
    {"trunc_mod", "%", 0},
    {"md", "%", 2},
    {"amd", "%=", 2},
    {"trunc_div", "/", 0},
    {"dv", "/", 2},
    {"adv", "/=", 2},
    {"truth_andif", "&&", 0},
    {"aa", "&&", 2},
    {"truth_orif", "||", 0},
    {"oo", "||", 2},
    {"truth_not", "!", 0},
    {"nt", "!", 2},
    {"postincrement", "++", 0},
    {"pp", "++", 2},
    {"postdecrement", "--", 0},
    {"mm", "--", 2},
    {"bit_ior", "|", 0},
    {"or", "|", 2},
    {"aor", "|=", 2},
    {"bit_xor", "^", 0},
    {"er", "^", 2},
    {"aer", "^=", 2},
    {"bit_and", "&", 0},
    {"ad", "&", 2},
    {"aad", "&=", 2},
    {"bit_not", "~", 0},
    {"co", "~", 2},
    {"call", "()", 0},
    {"cl", "()", 2},
    {"alshift", "<<", 0},
    {"ls", "<<", 2},
    {"als", "<<=", 2},
    {"arshift", ">>", 0},
    {"rs", ">>", 2},
    {"ars", ">>=", 2},
    {"component", "->", 0},
    {"pt", "->", 2},
    {"rf", "->", 2},
    {"indirect", "*", 0},
    {"method_call", "->()", 0},
    {"addr", "&", 0},
    {"array", "[]", 0},
    {"vc", "[]", 2},
    {"compound", ", ", 0},
    {"cm", ", ", 2},
    {"cond", "?:", 0},
    {"cn", "?:", 2},
    {"max", ">?", 0},
    {"mx", ">?", 2},
    {"min", "<?", 0},
    {"mn", "<?", 2},
    {"nop", "", 0},
    {"rm", "->*", 2},
    {"sz", "sizeof ", 2},
};
const int old_optable_size = sizeof old_optable / sizeof old_optable[0];

namespace {

bool is_marker(char c)
{
  return c != '\0' && std::strchr(cplus_markers, c) != nullptr;
}

// The first row whose code is exactly the LEN characters at CODE.
const old_operator_info *find_code(const char *code, size_t len)
{
  for (const old_operator_info &op : old_optable)
    if (std::strlen(op.in) == len && std::memcmp(op.in, code, len) == 0)
      return &op;
  return nullptr;
}

bool conversion_operator(const char *type, int options, std::string *out)
{
  std::string text;
  if (!old_demangle_type_text(type, options, &text))
    return false;
  *out = "operator " + text;
  return true;
}

} // namespace

bool old_opname_text(const char *opname, int options, std::string *out)
{
  size_t len = std::strlen(opname);
  if (std::strncmp(opname, "__op", 4) == 0)
    return conversion_operator(opname + 4, options, out);
  if (opname[0] == '_' && opname[1] == '_' && ISLOWER(opname[2]) && ISLOWER(opname[3])) {
    const old_operator_info *op = nullptr;
    if (len == 4)
      op = find_code(opname + 2, 2);
    else if (opname[2] == 'a' && len == 5)
      op = find_code(opname + 2, 3);
    if (!op)
      return false;
    *out = std::string("operator") + op->out;
    return true;
  }
  if (len >= 3 && opname[0] == 'o' && opname[1] == 'p' && is_marker(opname[2])) {
    if (len >= 10 && std::memcmp(opname + 3, "assign_", 7) == 0) {
      const old_operator_info *op = find_code(opname + 10, len - 10);
      if (!op)
        return false;
      *out = std::string("operator") + op->out + "=";
      return true;
    }
    const old_operator_info *op = find_code(opname + 3, len - 3);
    if (!op)
      return false;
    *out = std::string("operator") + op->out;
    return true;
  }
  if (len >= 5 && std::memcmp(opname, "type", 4) == 0 && is_marker(opname[4]))
    return conversion_operator(opname + 5, options, out);
  return false;
}

int cplus_demangle_opname(const char *opname, char *result, int options)
{
  result[0] = '\0';
  std::string text;
  if (!opname || !old_opname_text(opname, options, &text) ||
      text.size() >= static_cast<size_t>(DEMANGLE_OPNAME_MAX))
    return 0;
  std::memcpy(result, text.c_str(), text.size() + 1);
  return 1;
}

const char *cplus_mangle_opname(const char *opname, int options)
{
  int ansi = options & DEMANGLE_ANSI;
  for (const old_operator_info &op : old_optable)
    if (std::strcmp(op.out, opname) == 0 && (op.flags & DEMANGLE_ANSI) == ansi)
      return op.in;
  return nullptr;
}
