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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

#ifdef __SSE2__
// The bytes of the sixteen at P that are below '!' or a 'U', as a mask.
static inline unsigned clue_block_hits(const char *p)
{
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(' ')), v);
  __m128i u = _mm_cmpeq_epi8(v, _mm_set1_epi8('U'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, u)));
}
#endif

bool cplus_demangle_clue_style_applies()
{
  return current_demangling_style == auto_demangling ||
         current_demangling_style == vel_v3_demangling;
}

bool cplus_demangle_clue_applies(const char *mangled, size_t len)
{
  if (len < 2 || mangled[0] != '_' || mangled[1] != 'Z' || !cplus_demangle_clue_style_applies())
    return false;
  // Sixteen or eight bytes at a time while none of them is below '!'
  // (white space is) or a 'U'; those blocks are looked at byte by byte.
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
  for (size_t i = 0; i < len;) {
#ifdef __SSE2__
    if (i + 16 <= len) {
      if (clue_block_hits(mangled + i) == 0) {
        i += 16;
        continue;
      }
    } else if (len >= 16 && (clue_block_hits(mangled + len - 16) >> (i - (len - 16))) == 0) {
      // The last bytes, read as the block that ends the name.
      return true;
    }
#endif
    if (i + 8 <= len) {
      uint64_t w;
      std::memcpy(&w, mangled + i, 8);
      uint64_t u = w ^ (ONES * 'U');
      if (((((w - ONES * '!') & ~w) | ((u - ONES) & ~u)) & HIGHS) == 0) {
        i += 8;
        continue;
      }
    }
    for (size_t end = std::min(i + 8, len); i < end; i++) {
      unsigned char c = static_cast<unsigned char>(mangled[i]);
      if (ISSPACE(c) || (c == 'U' && i + 1 < len && ISDIGIT(mangled[i + 1])))
        return false;
    }
  }
  return true;
}

namespace {

bool begins_with(const char *s, const char *prefix)
{
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool ends_with(const char *s, size_t len, const char *suffix)
{
  size_t n = std::strlen(suffix);
  return len >= n && std::memcmp(s + len - n, suffix, n) == 0;
}

} // namespace

const char *cplus_demangled_name_clue(const char *name)
{
  // The first words of the special names, of either scheme: the rest of
  // such a name's text follows them.
  static const char *const special_words[] = {
      "vtable",    "VTT",          "typeinfo", "java",      "non",    "virtual",
      "covariant", "construction", "guard",    "reference", "global", "import",
  };
  // The words the printer writes after a blank, closing a component:
  // qualifiers, the second words of built-in types (and any built-in
  // type, which a template argument may print as a component), the
  // standard abbreviations' names and the local "string literal".
  static const char *const closing_words[] = {
      "const",   "volatile", "restrict", "complex", "imaginary", "char",     "int",
      "int128",  "short",    "long",     "double",  "float",     "float128", "bool",
      "boolean", "byte",     "void",     "wchar_t", "signed",    "std",      "allocator",
      "string",  "stream",   "true",     "false",   "literal",
  };
  static const char anonymous[] = "(anonymous namespace)::";
  const char *last = name;
  for (const char *p = name; *p != '\0'; p++) {
    if (p == last && begins_with(p, anonymous)) {
      // The made-up name of the anonymous namespace, a component before
      // the last.
      p += sizeof anonymous - 2;
      last = p + 1;
    } else if (*p == ':') {
      // Only the "::" between components.
      if (p[1] != ':' || p[2] == ':')
        return nullptr;
      p++;
      last = p + 1;
    } else if (!ISALNUM(*p) && *p != '_') {
      return nullptr;
    }
  }
  for (const char *w : special_words)
    if (begins_with(name, w))
      return nullptr;
  if (std::strstr(name, "operator") != nullptr)
    return nullptr;
  size_t len = std::strlen(last);
  if (len == 0 || ISDIGIT(last[0]) || std::strstr(last + 1, "_Z") != nullptr)
    return nullptr;
  for (const char *w : closing_words)
    if (ends_with(last, len, w))
      return nullptr;
  return last;
}

namespace {

// Whether the LEN bytes at A are the text B, blanks aside.
bool same_text_iw(const char *a, size_t len, const char *b, size_t b_len)
{
  size_t i = 0, j = 0;
  for (;;) {
    while (i < len && a[i] == ' ')
      i++;
    while (j < b_len && b[j] == ' ')
      j++;
    if (i == len || j == b_len)
      return i == len && j == b_len;
    if (a[i++] != b[j++])
      return false;
  }
}

} // namespace

void cplus_demangled_clue_texts(const char *mangled, size_t len, bool only_z,
                                void (*add)(void *closure, const char *text, size_t len),
                                void *closure)
{
  // The source names: every suffix of every run of digits as a length.
  auto lengths_before = [&](size_t run_start, size_t run_end) {
    for (size_t start = run_start; start < run_end; start++) {
      if (run_end - start > 9)
        continue;
      size_t n = 0;
      for (size_t d = start; d < run_end; d++)
        n = n * 10 + static_cast<size_t>(mangled[d] - '0');
      if (n != 0 && n <= len - run_end)
        add(closure, mangled + run_end, n);
    }
  };
  // The underscores, found a word at a time: those of a "_Z" past the
  // start, the end of a run of digits, and those of a "__".
  for (const char *u = static_cast<const char *>(std::memchr(mangled, '_', len)); u != nullptr;
       u = static_cast<const char *>(
           std::memchr(u + 1, '_', len - static_cast<size_t>(u + 1 - mangled)))) {
    size_t at = static_cast<size_t>(u - mangled);
    if (at + 1 < len && u[1] == '_')
      add(closure, mangled, at);
    if (only_z && at > 0 && at + 1 < len && u[1] == 'Z' && ISDIGIT(u[-1])) {
      size_t run_start = at;
      while (run_start > 0 && ISDIGIT(mangled[run_start - 1]))
        run_start--;
      lengths_before(run_start, at);
    }
  }
  if (!only_z) {
    for (size_t i = 0; i < len;) {
      if (!ISDIGIT(mangled[i])) {
        i++;
        continue;
      }
      size_t run_end = i;
      while (run_end < len && ISDIGIT(mangled[run_end]))
        run_end++;
      lengths_before(i, run_end);
      i = run_end;
    }
  }
}

void cplus_prepare_lookup_name(const char *name, cplus_lookup_name *out)
{
  out->clue = cplus_demangled_name_clue(name);
  out->nparts = 0;
  if (out->clue == nullptr)
    return;
  for (const char *p = name;;) {
    // The anonymous namespace's name holds no "::".
    const char *end = std::strstr(p, "::");
    if (out->nparts == CPLUS_LOOKUP_PARTS) {
      out->nparts = 0;
      return;
    }
    out->part[out->nparts] = p;
    out->part_len[out->nparts++] = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    if (end == nullptr)
      break;
    p = end + 2;
  }
}

bool cplus_demangled_name_may_match(const char *mangled, const cplus_lookup_name *name)
{
  // An old-scheme decoding of a "_Z" name ends with a name that begins
  // "_Z" (the text before a "__"), with any scopes before it.
  const char *clue = name->clue;
  if (clue == nullptr || name->nparts == 0 || (clue[0] == '_' && clue[1] == 'Z') ||
      mangled[0] != '_' || mangled[1] != 'Z')
    return true;
  const char *const *parts = name->part;
  const size_t *part_len = name->part_len;
  size_t nparts = static_cast<size_t>(name->nparts);
  // The special names ("vtable for ...") begin with words NAME does not
  // begin with.
  if (mangled[2] == 'T' || mangled[2] == 'G')
    return false;
  // The demangled name of a nested name whose components are all source
  // names (or "std" first) is those components joined by "::", then its
  // parameters; one of an unscoped name (in std or not) likewise; template
  // arguments anywhere print a '<', which NAME lacks.  A local name begins
  // with its function's name, followed by the function's parameters (when
  // it has any).  Any other shape may match.
  const char *p = mangled + 2;
  bool local = *p == 'Z';
  if (local)
    ++p;
  bool nested = *p == 'N';
  if (nested) {
    ++p;
    while (*p == 'r' || *p == 'V' || *p == 'K')
      ++p;
  }
  // The names the standard abbreviations print, after "std::".
  static const char *const abbreviated[][2] = {{"a", "allocator"}, {"b", "basic_string"},
                                               {"s", "string"},    {"i", "istream"},
                                               {"o", "ostream"},   {"d", "iostream"}};
  size_t k = 0;
  auto next = [&](const char *comp, size_t comp_len) {
    if (k == nparts || !same_text_iw(comp, comp_len, parts[k], part_len[k]))
      return false;
    k++;
    return true;
  };
  for (;;) {
    if (ISDIGIT(*p)) {
      size_t n = 0;
      while (ISDIGIT(*p)) {
        n = n * 10 + static_cast<size_t>(*p++ - '0');
        if (n > (1u << 24))
          return true;
      }
      if (n == 0 || std::strlen(p) < n)
        return true;
      const char *comp = p;
      size_t comp_len = n;
      p += n;
      if (n >= 10 && std::strncmp(comp, "_GLOBAL_", 8) == 0 &&
          (comp[8] == '.' || comp[8] == '_' || comp[8] == '$') && comp[9] == 'N') {
        comp = "(anonymous namespace)";
        comp_len = std::strlen(comp);
      }
      if (!next(comp, comp_len))
        return false;
    } else if (k == 0 && p[0] == 'S' && p[1] == 't') {
      // "std", then the name's own component.
      if (!next("std", 3))
        return false;
      p += 2;
      continue;
    } else if (k == 0 && p[0] == 'S' && p[1] != '\0' && std::strchr("absiod", p[1]) != nullptr) {
      const char *word = nullptr;
      for (const auto &a : abbreviated)
        if (a[0][0] == p[1])
          word = a[1];
      if (!next("std", 3) || !next(word, std::strlen(word)))
        return false;
      p += 2;
    } else {
      // Another kind of component: it may print anything, but after all
      // of NAME's components any further one makes the name longer.
      return !(nested && k == nparts);
    }
    if (*p == 'I')
      return false;
    if (!nested || *p == 'E')
      break;
    if (k == nparts)
      return false;
  }
  // A local name's function without parameters is followed by "::" and
  // the local entity.
  if (local && (nested ? p[1] : p[0]) == 'E')
    return true;
  return k == nparts;
}

namespace {

// Whether C is one of the characters of SET (never the terminator).
inline bool one_of(char c, const char *set)
{
  // A loop over the few characters of a literal set, which the compiler
  // unrolls into comparisons, where strchr would be a call.
  for (; *set != '\0'; set++)
    if (*set == c)
      return true;
  return false;
}

// Whether the source name of N bytes at TEXT is the anonymous namespace's,
// which prints as "(anonymous namespace)".
bool anonymous_namespace_text(const char *text, size_t n)
{
  // Its first byte rules out most names without the comparison.
  return n >= 10 && text[0] == '_' && std::memcmp(text, "_GLOBAL_", 8) == 0 &&
         (text[8] == '.' || text[8] == '_' || text[8] == '$') && text[9] == 'N';
}

// Reads the source name ("<length><text>") at P, before END, into TEXT and
// N; false when P holds none.
bool read_source_name(const char *&p, const char *end, const char **text, size_t *n)
{
  size_t len = 0;
  const char *q = p;
  while (q < end && ISDIGIT(*q)) {
    len = len * 10 + static_cast<size_t>(*q++ - '0');
    if (len > (1u << 24))
      return false;
  }
  if (q == p || len == 0 || static_cast<size_t>(end - q) < len)
    return false;
  *text = q;
  *n = len;
  p = q + len;
  return true;
}

// Skips the template arguments whose 'I' P has just passed, to just past
// the 'E' that closes them.  False for a construct that is not known here
// or whose printed form may hold a '(': function types, expressions, local
// names, lambdas, non-integer literals, the anonymous namespace, template
// parameters.
bool skip_plain_template_args(const char *&p, const char *end)
{
  int depth = 1;
  while (depth > 0) {
    if (p >= end)
      return false;
    char c = *p;
    if (ISDIGIT(c)) {
      const char *text;
      size_t n;
      if (!read_source_name(p, end, &text, &n) || anonymous_namespace_text(text, n))
        return false;
      continue;
    }
    p++;
    switch (c) {
    case 'I':
    case 'J':
    case 'N': depth++; break;
    case 'E': depth--; break;
    case 'v':
    case 'w':
    case 'b':
    case 'c':
    case 'a':
    case 'h':
    case 's':
    case 't':
    case 'i':
    case 'j':
    case 'l':
    case 'm':
    case 'x':
    case 'y':
    case 'n':
    case 'o':
    case 'f':
    case 'd':
    case 'e':
    case 'g':
    case 'z':
    case 'P':
    case 'R':
    case 'O':
    case 'K':
    case 'V':
    case 'r': break;
    case 'D': // the built-in types that print as a word
      if (p < end && one_of(*p, "isuadefh")) {
        p++;
        break;
      }
      return false;
    case 'S': // a substitution: an abbreviation, or S<seq>_
      if (p < end && one_of(*p, "tabsiod")) {
        p++;
        break;
      }
      while (p < end && (ISDIGIT(*p) || ISUPPER(*p)))
        p++;
      if (p < end && *p == '_') {
        p++;
        break;
      }
      return false;
    case 'A': // an array of a known size: "A<size>_", its element type next
      while (p < end && ISDIGIT(*p))
        p++;
      if (p < end && *p == '_') {
        p++;
        break;
      }
      return false;
    case 'L': // an integer or truth literal, printed without a cast
      if (p < end && one_of(*p, "ijlmxyb")) {
        p++;
        if (p < end && *p == 'n')
          p++;
        const char *digits = p;
        while (p < end && ISDIGIT(*p))
          p++;
        if (p > digits && p < end && *p == 'E') {
          p++;
          break;
        }
      }
      return false;
    default: return false;
    }
  }
  return true;
}

// The operators' codes, each with the text after "operator" that a lead
// counts: up to a '<' or '(' (so "operator<<" and "operator()" count as
// "operator").  A conversion ("cv") prints a type, and is not here.
const char *operator_lead_text(const char *code)
{
  static const char *const table[][2] = {
      {"nw", "new"}, {"na", "new[]"}, {"dl", "delete"}, {"da", "delete[]"}, {"ps", "+"},
      {"ng", "-"},   {"ad", "&"},     {"de", "*"},      {"co", "~"},        {"pl", "+"},
      {"mi", "-"},   {"ml", "*"},     {"dv", "/"},      {"rm", "%"},        {"an", "&"},
      {"or", "|"},   {"eo", "^"},     {"aS", "="},      {"pL", "+="},       {"mI", "-="},
      {"mL", "*="},  {"dV", "/="},    {"rM", "%="},     {"aN", "&="},       {"oR", "|="},
      {"eO", "^="},  {"ls", ""},      {"rs", ">>"},     {"lS", ""},         {"rS", ">>="},
      {"eq", "=="},  {"ne", "!="},    {"lt", ""},       {"gt", ">"},        {"le", ""},
      {"ge", ">="},  {"ss", ""},      {"nt", "!"},      {"aa", "&&"},       {"oo", "||"},
      {"pp", "++"},  {"mm", "--"},    {"cm", ","},      {"pm", "->*"},      {"pt", "->"},
      {"cl", ""},    {"ix", "[]"},
  };
  for (const auto &op : table)
    if (op[0][0] == code[0] && op[0][1] == code[1])
      return op[1];
  return nullptr;
}

} // namespace

bool cplus_mangled_name_lead(const char *mangled, size_t len, cplus_mangled_lead *lead)
{
  if (len < 3 || mangled[0] != '_' || mangled[1] != 'Z')
    return false;
  const char *p = mangled + 2;
  const char *end = mangled + len;
  // The last component's lead, when known: PREFIX, then TEXT.
  const char *prefix = "";
  const char *text = nullptr;
  size_t text_len = 0;
  // An operator's name as the component at P: its code's two letters.
  auto take_operator = [&]() {
    if (end - p < 2 || !ISLOWER(p[0]))
      return false;
    const char *op = operator_lead_text(p);
    if (op == nullptr)
      return false;
    p += 2;
    prefix = "operator";
    text = op;
    text_len = std::strlen(op);
    return true;
  };
  if (*p == 'N') {
    // A nested name: qualifiers, then components up to its 'E'.
    p++;
    while (p < end && one_of(*p, "rVK"))
      p++;
    if (p < end && one_of(*p, "RO"))
      p++;
    // The last component's name, when a source name or an abbreviation
    // whose name a constructor prints.
    const char *prev = nullptr;
    size_t prev_len = 0;
    bool tagged = false; // the last component has an ABI tag
    for (;;) {
      if (p >= end)
        return false;
      char c = *p;
      if (c == 'E') {
        p++;
        break;
      }
      if (c == 'L' && p + 1 < end && ISDIGIT(p[1])) // internal linkage
        c = *++p;
      if (ISDIGIT(c)) {
        if (!read_source_name(p, end, &prev, &prev_len))
          return false;
        if (anonymous_namespace_text(prev, prev_len)) {
          // "(anonymous namespace)": its '(' is the name's first, and only
          // "::" or nothing stands before it.
          *lead = {true, "", nullptr, 0};
          return true;
        }
        prefix = "";
        text = prev;
        text_len = prev_len;
        tagged = false;
      } else if (c == 'S') {
        // "std", an abbreviation or an earlier component: a scope, or the
        // class of a constructor that follows ("std::allocator",
        // "std::basic_string").
        p++;
        prev = nullptr;
        if (p < end && one_of(*p, "tabsiod")) {
          if (*p == 'a')
            prev = "allocator";
          else if (*p == 'b')
            prev = "basic_string";
          prev_len = prev != nullptr ? std::strlen(prev) : 0;
          p++;
        } else {
          while (p < end && (ISDIGIT(*p) || ISUPPER(*p)))
            p++;
          if (p >= end || *p != '_')
            return false;
          p++;
        }
        text = nullptr;
        tagged = false;
      } else if (c == 'I') {
        p++;
        if (!skip_plain_template_args(p, end))
          return false;
      } else if ((c == 'C' && p + 1 < end && one_of(p[1], "12345")) ||
                 (c == 'D' && p + 1 < end && one_of(p[1], "01245"))) {
        // A constructor or destructor prints its class's name.
        if (prev == nullptr)
          return false;
        p += 2;
        prefix = c == 'D' ? "~" : "";
        text = prev;
        text_len = prev_len;
        prev = nullptr;
        tagged = false;
      } else if (c == 'B') {
        p++;
        const char *tag;
        size_t tag_len;
        if (!read_source_name(p, end, &tag, &tag_len))
          return false;
        tagged = true;
      } else if (take_operator()) {
        prev = nullptr;
        tagged = false;
      } else {
        return false;
      }
    }
    if (text == nullptr || tagged)
      return false;
  } else {
    // An unscoped name, in "std" or not, with its template arguments.
    if (p + 1 < end && p[0] == 'S' && p[1] == 't')
      p += 2;
    if (p + 1 < end && p[0] == 'L' && ISDIGIT(p[1]))
      p++;
    if (!take_operator() &&
        (!read_source_name(p, end, &text, &text_len) || anonymous_namespace_text(text, text_len)))
      return false;
    if (p < end && *p == 'I') {
      p++;
      if (!skip_plain_template_args(p, end))
        return false;
    }
    if (p < end && *p == 'B')
      return false;
  }
  // A function's parameters (and a template's result type) follow; a
  // variable ends here.  A variable's clone suffix prints after its name.
  if (p < end && *p == '.')
    return false;
  *lead = {false, prefix, text, text_len};
  return true;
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
