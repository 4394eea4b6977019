// The older C++ mangling schemes.
//
// A hand-written recursive-descent reader over the symbol text.  It builds
// the declaration in strings, prepending and appending as it learns the
// pieces, and keeps lists of earlier types so that back references can be
// expanded.  The cursor is a pointer into NUL-terminated text; every count
// read from the symbol is checked against the text that remains.
//
// Hostile symbols: back references can re-read earlier types, so one short
// symbol can describe an exponentially long declaration.  The decoder
// bounds its recursion, the number of types it decodes, repeat counts and
// the length of any text it builds, and fails cleanly past those bounds.
// Within the bounds it works in time linear in what it builds: text that
// grows at the front (pointer chains, enclosing scopes) is kept apart from
// text that grows at the back rather than inserted before it.

#include "utility/old-demangle.h"

#include "utility/cplus-dem.h"
#include "utility/safe-ctype.h"
#include "utility/xmalloc.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Limit on nested depth_guard objects. The readers call one another and internal_demangle
// re-enters for embedded symbols, so without it a deeply nested symbol would exhaust the machine
// stack.
constexpr int MAX_DEPTH = 256;
// Shared budget for one top-level call, spent by do_type, by the argument loop and by expanded
// repeats. It bounds total work, which the depth limit alone does not: a shallow symbol can still
// ask for many re-decodings.
constexpr long MAX_STEPS = 200000;
constexpr size_t MAX_TEXT = 1u << 20;
constexpr size_t MAX_SYMBOL = 1u << 20;
// Upper limit for an 'n' repeat, an 'N' repeat and the number of arguments of a function template,
// the last of which is allocated up front.
constexpr int MAX_REPEATS = 10000;
// Bytes of function names copied while trying each "__" of one symbol.
constexpr size_t MAX_NAME_ATTEMPTS_TEXT = 16 * MAX_TEXT;

// What do_type reports about a type so that demangle_template knows which literal syntax the value
// after it uses. The first pointer or reference modifier decides; without one the base type does,
// and class names and back references count as tk_integral.
enum type_kind { tk_none, tk_pointer, tk_reference, tk_integral, tk_bool, tk_char, tk_real };

// A remembered qualified name, for K references.  The names remembered
// while one qualified name is read are the prefixes of one text, which they
// share: a name of N components costs one text, not N growing copies.
struct ktype {
  // The shared string may still grow after this entry is stored. That is harmless because it is
  // only appended to from then on, so the first LEN characters keep their meaning.
  std::shared_ptr<const std::string> text;
  size_t len;
  std::string str() const { return text->substr(0, len); }
};

ktype make_ktype(const std::string &name)
{
  return {std::make_shared<const std::string>(name), name.size()};
}

// The decoding state. It is copyable on purpose: try_gnu_special and iterate_demangle_function
// save or copy the whole of it to undo a failed attempt. The depth and step counters are pointers,
// so copies go on counting in the same place.
struct work_stuff {
  int options = 0;
  std::vector<std::string> typevec;  // mangled texts, for T and N
  std::vector<ktype> ktypevec;       // qualified-name texts, for K
  std::vector<std::string> btypevec; // reserved class/template slots, for B
  // Used two ways, as is destructor. Bit 0 means a constructor name is still owed, and the next
  // class reader supplies it and decrements the count. The value 2 marks a "global constructors
  // keyed to" symbol, which leaves bit 0 clear so that class readers do not react to it.
  int constructor = 0;
  int destructor = 0;
  int static_type = 0;
  int type_quals = 0;
  int dllimported = 0;
  std::vector<std::string> tmpl_argvec;
  bool have_tmpl_args = false;
  // A nesting count rather than a flag, since function types can contain function types. While it
  // is above zero, remember_type records nothing.
  int forgetting_types = 0;
  // Decoded text of the last argument that do_arg read, which an 'n' code repeats without decoding
  // again.
  std::string previous_argument;
  bool have_previous_argument = false;
  int nrepeats = 0;
  // Offset in the class name at which its template arguments begin, or -1 when it has none.
  // demangle_signature resets it before each class, and demangle_class cuts the constructor name
  // there.
  int temp_start = -1;
  // Shared by nested decodings of one symbol.
  int *depth = nullptr;
  long *steps = nullptr;
};

bool style(const work_stuff *w, int bits)
{
  return (w->options & bits) != 0;
}
bool auto_or_vel(const work_stuff *w)
{
  return style(w, DEMANGLE_STYLE_AUTO | DEMANGLE_STYLE_VEL);
}
bool lucid_arm_hp_edg(const work_stuff *w)
{
  return style(w,
               DEMANGLE_STYLE_LUCID | DEMANGLE_STYLE_ARM | DEMANGLE_STYLE_HP | DEMANGLE_STYLE_EDG);
}
bool arm_hp_edg(const work_stuff *w)
{
  return style(w, DEMANGLE_STYLE_ARM | DEMANGLE_STYLE_HP | DEMANGLE_STYLE_EDG);
}

const char *scope_string(const work_stuff *w)
{
  return style(w, DEMANGLE_JAVA) ? "." : "::";
}

bool is_marker(char c)
{
  // The NUL test is needed because strchr also finds the terminator, which would make the end of
  // the text look like a marker.
  return c != '\0' && std::strchr(cplus_markers, c) != nullptr;
}

// Counts recursion for one decoding; fails past the bound.
struct depth_guard {
  int *depth;
  bool ok;
  // The count goes up even when the limit is exceeded and the destructor brings it down in either
  // case, so a caller that sees ok false simply returns and the count stays balanced.
  explicit depth_guard(work_stuff *w) : depth(w->depth), ok(++*w->depth <= MAX_DEPTH) {}
  ~depth_guard() { --*depth; }
};

// True when at least N characters remain at P.  Looks no further than N,
// so that checking each of many short names costs their length, not the
// length of the rest of the symbol.
bool text_remains(const char *p, int n)
{
  // The sign is tested first, since a negative count converted to size_t would become a huge
  // length.
  return n >= 0 && strnlen(p, static_cast<size_t>(n)) == static_cast<size_t>(n);
}

bool take_step(work_stuff *w)
{
  return ++*w->steps <= MAX_STEPS;
}
bool text_ok(const std::string &s)
{
  return s.size() <= MAX_TEXT;
}

// count: a run of decimal digits; overflow beyond int skips the digits and
// gives -1.
int consume_count(const char **m)
{
  // With no digit here the cursor stays put, whereas an overflowing run is consumed before -1 is
  // returned. Callers that need to tell the two apart must keep their own start pointer.
  if (!ISDIGIT(**m))
    return -1;
  long count = 0;
  bool overflow = false;
  while (ISDIGIT(**m)) {
    int digit = **m - '0';
    // Checked before multiplying: long is 32 bits on i386.
    if (!overflow && count > (INT_MAX - digit) / 10)
      overflow = true;
    // The test above keeps the sum within int. With a 32-bit int, "2147483648" reaches count
    // 214748364 and digit 8; (2147483647 - 8) / 10 is 214748363, which is smaller, so the run
    // overflows, while a final 7 would still pass.
    if (!overflow)
      count = count * 10 + digit;
    ++*m;
  }
  return overflow ? -1 : static_cast<int>(count);
}

// Underscored count: a single digit, or '_' digits '_'.
int consume_count_with_underscores(const char **m)
{
  // Without underscores just one digit is taken: "_12_" gives 12, but "12" gives 1 and leaves the
  // cursor on the 2. A missing closing underscore is a failure.
  if (**m == '_') {
    ++*m;
    if (!ISDIGIT(**m))
      return -1;
    int idx = consume_count(m);
    if (**m != '_')
      return -1;
    ++*m;
    return idx;
  }
  if (!ISDIGIT(**m))
    return -1;
  int idx = **m - '0';
  ++*m;
  return idx;
}

// Short count: one digit, or several digits followed by '_' (consumed).
bool get_count(const char **m, int *count)
{
  if (!ISDIGIT(**m))
    return false;
  *count = **m - '0';
  ++*m;
  if (ISDIGIT(**m)) {
    // Looks ahead with a separate pointer, because whether the further digits belong to the count
    // is known only at the '_'. "12_" gives 12 and moves past the underscore; "12x" gives 1 and
    // leaves the cursor on the 2.
    const char *p = *m;
    long n = *count;
    while (ISDIGIT(*p)) {
      int digit = *p - '0';
      if (n > (INT_MAX - digit) / 10)
        return true; // too long to be a count: keep the first digit
      n = n * 10 + digit;
      ++p;
    }
    if (*p == '_') {
      *count = static_cast<int>(n);
      *m = p + 1;
    }
  }
  return true;
}

const char *qualifier_string(int quals)
{
  // Indexed by the bits that code_for_qualifier returns: 1 for const, 2 for volatile, 4 for
  // __restrict. For example 1 | 4 = 5 selects "const __restrict". The mask below keeps the index
  // inside the table.
  static const char *const names[] = {"",
                                      "const",
                                      "volatile",
                                      "const volatile",
                                      "__restrict",
                                      "const __restrict",
                                      "volatile __restrict",
                                      "const volatile __restrict"};
  return names[quals & 7];
}

int code_for_qualifier(char c)
{
  switch (c) {
  case 'C': return 1;
  case 'V': return 2;
  case 'u': return 4;
  default: return 0;
  }
}

void remember_type(work_stuff *w, const char *start, size_t len)
{
  // Stores the mangled text, not the decoded one, so a later reference decodes it afresh.
  if (w->forgetting_types == 0)
    w->typevec.emplace_back(start, len);
}

int register_Btype(work_stuff *w)
{
  // Reserves the number before the name is read, because B numbers follow the order in which names
  // start: an outer template comes before the classes in its arguments. Until remember_Btype fills
  // it, the slot holds an empty string.
  w->btypevec.emplace_back();
  return static_cast<int>(w->btypevec.size()) - 1;
}

void remember_Btype(work_stuff *w, const std::string &text, int index)
{
  // An index of -1, which demangle_template passes along when nothing was registered, is ignored.
  if (index >= 0 && index < static_cast<int>(w->btypevec.size()))
    w->btypevec[index] = text;
}

void forget_types(work_stuff *w)
{
  w->typevec.clear();
}

// The modifier text of a type being decoded ("*", "&", "(*)[3]", "(A::*)"
// ...), which grows at both ends.  The part that grows at the front is kept
// reversed, so that each step costs the length of what it adds: a chain of
// a million pointers is built in linear time, not by a million insertions
// at the front of one string.
class two_way_text {
 public:
  bool empty() const { return front_reversed.empty() && back.empty(); }
  size_t size() const { return front_reversed.size() + back.size(); }
  char first() const
  {
    // The front part is stored backwards, so its last character is the first one of the text.
    if (!front_reversed.empty())
      return front_reversed.back();
    return back.empty() ? '\0' : back[0];
  }
  // Appending the reversed string prepends it to the text: after prepend("ab") and prepend("c")
  // the store holds "bac", which reads as "cab".
  void prepend(const std::string &s) { front_reversed.append(s.rbegin(), s.rend()); }
  void append(const std::string &s) { back += s; }
  void append(char c) { back += c; }
  // Puts the text in parentheses when it starts with a pointer or a
  // reference, before an array bound or a parameter list is added.
  void group_pointer()
  {
    // Without the parentheses a pointer to an array would read as an array of pointers: "*"
    // followed by "[3]" must become "(*)[3]". Text starting with anything else is left alone.
    if (first() == '*' || first() == '&') {
      front_reversed += '(';
      back += ')';
    }
  }
  void prepend_word(const char *word)
  {
    // The space separates the word from what follows it. Reading "PCi", the "*" becomes "const *"
    // and the type "int const *"; reading "CPi", "const" becomes "*const" and the type "int
    // *const".
    if (!empty())
      prepend(" ");
    prepend(word);
  }
  std::string str() const
  {
    return std::string(front_reversed.rbegin(), front_reversed.rend()) + back;
  }

 private:
  std::string front_reversed;
  std::string back;
};

void append_word(std::string *s, const char *word)
{
  if (!s->empty() && s->back() != ' ')
    *s += ' ';
  *s += word;
}

// These readers are mutually recursive and share one convention: they take the cursor by address
// and return false on failure. The cursor, the output and the state may then be partly changed, so
// a caller gives up or restores its own copy.
bool do_type(work_stuff *w, const char **m, std::string *result, type_kind *tk = nullptr);
bool do_arg(work_stuff *w, const char **m, std::string *result);
bool demangle_args(work_stuff *w, const char **m, std::string *decl);
bool demangle_template(work_stuff *w, const char **m, std::string *tname, std::string *trawname,
                       bool is_type, bool remember);
bool demangle_qualified(work_stuff *w, const char **m, std::string *result, bool isfuncname);
bool demangle_signature(work_stuff *w, const char **m, std::string *decl);
bool demangle_arm_hp_template(work_stuff *w, const char **m, int n, std::string *decl);
bool arm_pt(work_stuff *w, const char *m, int n, const char **anchor, const char **args);
char *internal_demangle(work_stuff *w, const char *mangled);

// 'X' or 'Y' + underscored index + underscored level: a template argument
// of the function being decoded, or "T" and the index when none is known.
bool template_param_text(work_stuff *w, const char **m, std::string *out)
{
  // Skips the 'X' or 'Y', which the caller has already seen. The level is read to move the cursor
  // and otherwise unused: "X01" is parameter 0 at level 1.
  ++*m;
  int idx = consume_count_with_underscores(m);
  if (idx < 0 || consume_count_with_underscores(m) < 0)
    return false;
  // The arguments were stored by demangle_template when it read an 'H' list. Slots of that list
  // not yet reached are empty strings, so a reference to one adds nothing.
  if (w->have_tmpl_args && idx < static_cast<int>(w->tmpl_argvec.size()))
    *out += w->tmpl_argvec[idx];
  else
    *out += "T" + std::to_string(idx);
  return true;
}

// "_GLOBAL_" + marker + 'N' + marker names the anonymous namespace.
bool anonymous_namespace(const char *m, int n)
{
  // The length test comes first so that m[8] to m[10] lie within the counted name; the shortest
  // match is exactly 11 characters.
  return n > 10 && std::strncmp(m, "_GLOBAL_", 8) == 0 && is_marker(m[8]) && m[9] == 'N' &&
         is_marker(m[10]);
}

// A count and that many characters; ARM/HP/EDG template names expanded.
bool demangle_class_name(work_stuff *w, const char **m, std::string *out)
{
  int n = consume_count(m);
  if (n <= 0 || !text_remains(*m, n))
    return false;
  const char *anchor;
  const char *args;
  // arm_pt sets anchor to the end of the bare name. Measured from the start of the output, that is
  // where the '<' will be written, which is the offset temp_start needs.
  if (arm_hp_edg(w) && arm_pt(w, *m, n, &anchor, &args)) {
    // A constructor of a template class is named without the arguments.
    w->temp_start = static_cast<int>(out->size() + (anchor - *m));
    return demangle_arm_hp_template(w, m, n, out);
  }
  if (anonymous_namespace(*m, n))
    *out += "{anonymous}";
  else
    out->append(*m, n);
  *m += n;
  return true;
}

bool demangle_class(work_stuff *w, const char **m, std::string *decl)
{
  // Reads one class and puts "Class::" in front of DECL. If a constructor or destructor is
  // pending, its name goes in first: for class Foo an empty DECL becomes "Foo" and then
  // "Foo::Foo", or "~Foo" and then "Foo::~Foo".
  int bindex = register_Btype(w);
  std::string class_name;
  if (!demangle_class_name(w, m, &class_name))
    return false;
  w->ktypevec.push_back(make_ktype(class_name));
  remember_Btype(w, class_name, bindex);
  if ((w->constructor & 1) || (w->destructor & 1)) {
    std::string plain = class_name;
    // Drops the template arguments from the constructor's own name, so "Vec<int>" gives
    // "Vec<int>::Vec".
    if (w->temp_start >= 0 && static_cast<size_t>(w->temp_start) < plain.size())
      plain.resize(w->temp_start);
    decl->insert(0, plain);
    if (w->destructor & 1) {
      decl->insert(0, "~");
      --w->destructor;
    } else
      --w->constructor;
  }
  decl->insert(0, class_name + scope_string(w));
  return true;
}

bool demangle_qualified(work_stuff *w, const char **m, std::string *result, bool isfuncname)
{
  depth_guard g(w);
  if (!g.ok)
    return false;
  // Registered before the components are read, so that the whole name has a lower B number than
  // anything inside its template arguments.
  int bindex = register_Btype(w);
  // Every prefix of the name is remembered as a view of this one text.
  auto shared = std::make_shared<std::string>();
  std::string &temp = *shared;
  std::string last_name;
  if (**m == 'K') {
    ++*m;
    int idx = consume_count_with_underscores(m);
    if (idx < 0 || idx >= static_cast<int>(w->ktypevec.size()))
      return false;
    temp = w->ktypevec[idx].str();
    // Only the last component can serve as a constructor name, so it is cut out of the remembered
    // text.
    size_t sep = temp.rfind(scope_string(w));
    last_name = sep == std::string::npos ? temp : temp.substr(sep + std::strlen(scope_string(w)));
  } else {
    if (**m != 'Q')
      return false;
    int qualifiers;
    // Two spellings of the component count: "Q_12_" for any number and "Q2" for one digit from 1
    // to 9, optionally followed by '_'. "Q23foo3bar" is thus two components, foo::bar.
    if ((*m)[1] == '_') {
      *m += 2;
      qualifiers = consume_count(m);
      if (qualifiers < 0 || **m != '_')
        return false;
      ++*m;
    } else if ((*m)[1] >= '1' && (*m)[1] <= '9') {
      qualifiers = (*m)[1] - '0';
      *m += 2;
      if (**m == '_')
        ++*m;
    } else
      return false;
    for (int i = 0; i < qualifiers; ++i) {
      if (**m == '_')
        ++*m;
      std::string comp;
      if (**m == 't') {
        std::string raw;
        if (!demangle_template(w, m, &comp, &raw, true, true))
          return false;
        // A template component gets a K number of its own here, in addition to the one its prefix
        // gets at the end of the loop. Leaving either out would shift later K references. The raw
        // name is kept because a constructor is named without the arguments.
        w->ktypevec.push_back(make_ktype(comp));
        last_name = raw;
      } else if (**m == 'K') {
        ++*m;
        int idx = consume_count_with_underscores(m);
        if (idx < 0 || idx >= static_cast<int>(w->ktypevec.size()))
          return false;
        comp = w->ktypevec[idx].str();
        last_name = comp;
      } else if (style(w, DEMANGLE_STYLE_EDG)) {
        // In this style a component may itself be a mangled name. It is copied out because
        // internal_demangle reads up to a NUL, and the plain piece is used when it does not
        // decode.
        int n = consume_count(m);
        if (n <= 0 || !text_remains(*m, n))
          return false;
        std::string piece(*m, n);
        *m += n;
        char *dem = internal_demangle(w, piece.c_str());
        comp = dem ? dem : piece;
        std::free(dem);
        last_name = comp;
      } else {
        if (!demangle_class_name(w, m, &comp))
          return false;
        last_name = comp;
      }
      if (!temp.empty())
        temp += scope_string(w);
      temp += comp;
      // Records the prefix read so far as a length into the shared text. For foo::bar the two
      // entries have lengths 3 and 8 and point at the same string.
      w->ktypevec.push_back({shared, temp.size()});
      if (!text_ok(temp))
        return false;
    }
  }
  remember_Btype(w, temp, bindex);
  // Done after the B slot has been filled, so the remembered name lacks the constructor part. The
  // K entries are unaffected too, since their lengths end before the text added here.
  if (isfuncname && ((w->constructor & 1) || (w->destructor & 1))) {
    temp += scope_string(w);
    if (w->destructor & 1) {
      temp += "~";
      --w->destructor;
    } else
      --w->constructor;
    temp += last_name;
  }
  if (result->empty())
    *result = temp;
  else
    result->insert(0, temp + scope_string(w));
  return true;
}

// Integral template value: 'm' for minus, then a count with the underscore
// rules.
bool integral_value(const char **m, std::string *s)
{
  if (**m == 'm') {
    *s += '-';
    ++*m;
  }
  int value;
  if (**m == '_') {
    value = consume_count_with_underscores(m);
  } else {
    const char *start = *m;
    value = consume_count(m);
    // The closing '_' belongs to the number only when there is more than one digit: "12_" is
    // consumed whole, while "5_" leaves the underscore for the caller, to whom it may mean
    // something else.
    if (value >= 0 && *m - start > 1 && **m == '_')
      ++*m;
  }
  if (value < 0)
    return false;
  *s += std::to_string(value);
  return true;
}

const old_operator_info *prefix_operator(const char *m)
{
  // Returns the first entry, in table order, whose code is a prefix of the text. When one code
  // begins another, their order in the table decides.
  for (int i = 0; i < old_optable_size; ++i) {
    size_t len = std::strlen(old_optable[i].in);
    if (std::strncmp(old_optable[i].in, m, len) == 0)
      return &old_optable[i];
  }
  return nullptr;
}

bool template_value(work_stuff *w, const char **m, std::string *s, type_kind tk);

// 'E' operand (operator operand)* 'W'.
bool template_expression(work_stuff *w, const char **m, std::string *s)
{
  ++*m;
  *s += '(';
  // Operands and operators alternate: false before the first operand, true from then on. Operands
  // are read as integral values, which also lets an expression nest inside another.
  bool need_operator = false;
  while (**m && **m != 'W') {
    if (need_operator) {
      const old_operator_info *op = prefix_operator(*m);
      if (!op)
        return false;
      *s += ' ';
      *s += op->out;
      *s += ' ';
      *m += std::strlen(op->in);
    }
    need_operator = true;
    if (!template_value(w, m, s, tk_integral) || !text_ok(*s))
      return false;
  }
  if (**m != 'W')
    return false;
  ++*m;
  *s += ')';
  return true;
}

bool template_value(work_stuff *w, const char **m, std::string *s, type_kind tk)
{
  depth_guard g(w);
  if (!g.ok)
    return false;
  // A parameter reference can stand for a value of any kind, so it is tested before the kind is
  // looked at.
  if (**m == 'Y')
    return template_param_text(w, m, s);
  switch (tk) {
  case tk_integral:
    if (**m == 'E')
      return template_expression(w, m, s);
    if (**m == 'Q' || **m == 'K') {
      std::string q;
      if (!demangle_qualified(w, m, &q, false))
        return false;
      *s += q;
      return true;
    }
    return integral_value(m, s);
  // The value is the character's number: 65 prints as 'A'.
  case tk_char: {
    std::string v;
    if (!integral_value(m, &v))
      return false;
    int code = std::atoi(v.c_str());
    *s += '\'';
    *s += static_cast<char>(code);
    *s += '\'';
    return true;
  }
  case tk_bool: {
    int v = consume_count(m);
    if (v == 0)
      *s += "false";
    else if (v == 1)
      *s += "true";
    else
      return false;
    return true;
  }
  // The pieces of the number are copied as text, never converted, so no precision is lost:
  // "m1.5e3" gives "-1.5e3". Each piece is optional.
  case tk_real:
    if (**m == 'm') {
      *s += '-';
      ++*m;
    }
    while (ISDIGIT(**m))
      *s += *(*m)++;
    if (**m == '.') {
      *s += *(*m)++;
      while (ISDIGIT(**m))
        *s += *(*m)++;
    }
    if (**m == 'e') {
      *s += *(*m)++;
      while (ISDIGIT(**m))
        *s += *(*m)++;
    }
    return true;
  case tk_pointer:
  case tk_reference: {
    // The value is the name of an object, given as a length and that many characters. Length 0
    // stands for a null pointer. A name that does not decode is printed as it stands, and '&' is
    // added for pointers but not for references.
    int n = consume_count(m);
    if (n < 0 || !text_remains(*m, n))
      return false;
    if (n == 0) {
      *s += '0';
      return true;
    }
    std::string sym(*m, n);
    *m += n;
    char *dem = internal_demangle(w, sym.c_str());
    if (tk == tk_pointer)
      *s += '&';
    *s += dem ? dem : sym;
    std::free(dem);
    return true;
  }
  default: return false;
  }
}

// 'z': a template template parameter, "template <...> class" + name.
bool template_template_parm(work_stuff *w, const char **m, std::string *s)
{
  depth_guard g(w);
  if (!g.ok)
    return false;
  // For example "z1Z3Vec" gives "template <class> class Vec": one parameter, 'Z' for a type, then
  // the counted name.
  ++*m;
  int n;
  if (!get_count(m, &n))
    return false;
  *s += "template <";
  for (int i = 0; i < n; ++i) {
    if (i)
      *s += ", ";
    if (**m == 'Z') {
      ++*m;
      *s += "class";
    } else if (**m == 'z') {
      if (!template_template_parm(w, m, s))
        return false;
    } else {
      std::string t;
      if (!do_type(w, m, &t))
        return false;
      *s += t;
    }
    if (!text_ok(*s))
      return false;
  }
  *s += "> class ";
  int r = consume_count(m);
  if (r <= 0 || !text_remains(*m, r))
    return false;
  s->append(*m, r);
  *m += r;
  return true;
}

bool demangle_template(work_stuff *w, const char **m, std::string *tname, std::string *trawname,
                       bool is_type, bool remember)
{
  // Serves two forms. With IS_TYPE it reads 't', a name and the arguments. Without it, it reads
  // 'H' and the arguments of a function template, appends them to the function name already in
  // TNAME, and stores them for later X and Y references.
  depth_guard g(w);
  if (!g.ok)
    return false;
  ++*m; // 't' or 'H'
  int bindex = -1;
  bool is_java_array = false;
  if (is_type) {
    if (remember)
      bindex = register_Btype(w);
    if (**m == 'z') {
      std::string name;
      if (!template_param_text(w, m, &name))
        return false;
      *tname += name;
      if (trawname)
        *trawname = name;
    } else {
      int r = consume_count(m);
      if (r <= 0 || !text_remains(*m, r))
        return false;
      // The comparison looks past the six-letter name at the count and the 'Z' after it, to
      // recognise an array of one type argument. "t6JArray1Zi" is then printed as "int[]", without
      // the name or angle brackets.
      is_java_array = style(w, DEMANGLE_JAVA) && std::strncmp(*m, "JArray1Z", 8) == 0;
      if (!is_java_array)
        tname->append(*m, r);
      if (trawname)
        trawname->assign(*m, r);
      *m += r;
    }
  }
  if (!is_java_array)
    *tname += '<';
  int n;
  if (!get_count(m, &n))
    return false;
  if (!is_type) {
    // Clears out the arguments of any earlier list. The size stays 0 for a count that is rejected
    // just below, so a huge count allocates nothing.
    w->tmpl_argvec.assign(n > 0 && n < MAX_REPEATS ? n : 0, std::string());
    w->have_tmpl_args = true;
    if (n >= MAX_REPEATS)
      return false;
  }
  for (int i = 0; i < n; ++i) {
    if (i)
      *tname += ", ";
    std::string arg;
    if (**m == 'Z') {
      ++*m;
      if (!do_type(w, m, &arg))
        return false;
    } else if (**m == 'z') {
      if (!template_template_parm(w, m, &arg))
        return false;
    } else {
      // A value parameter is its type followed by its value. Only the kind of the type matters,
      // for choosing the literal syntax, and its text is dropped: "t3Foo1i5" gives "Foo<5>".
      type_kind tk = tk_none;
      std::string ignored;
      if (!do_type(w, m, &ignored, &tk))
        return false;
      if (!template_value(w, m, &arg, tk))
        return false;
    }
    *tname += arg;
    // Stored as soon as it is decoded, so that later arguments of the same list can refer to it.
    if (!is_type && i < static_cast<int>(w->tmpl_argvec.size()))
      w->tmpl_argvec[i] = arg;
    if (!text_ok(*tname))
      return false;
  }
  if (is_java_array)
    *tname += "[]";
  else {
    // Keeps nested templates from ending in ">>". The text cannot be empty here, since a '<' has
    // been added.
    if (tname->back() == '>')
      *tname += ' ';
    *tname += '>';
  }
  if (is_type && remember)
    remember_Btype(w, *tname, bindex);
  return true;
}

// Finds an ARM/HP/EDG template marker inside the N characters at M that is
// followed by a count equal to the length of the rest; *ARGS is then the
// argument text after the '_'.
bool arm_pt(work_stuff *w, const char *m, int n, const char **anchor, const char **args)
{
  const char *end = m + n;
  static const char *const arm_markers[] = {"__pt__"};
  static const char *const edg_markers[] = {"__tm__", "__ps__", "__pt__", "__S"};
  const char *const *markers = arm_markers;
  int count = 1;
  if (style(w, DEMANGLE_STYLE_EDG)) {
    markers = edg_markers;
    count = 4;
  } else if (!style(w, DEMANGLE_STYLE_ARM | DEMANGLE_STYLE_HP))
    return false;
  for (int i = 0; i < count; ++i) {
    size_t mlen = std::strlen(markers[i]);
    for (const char *p = m; p + mlen <= end; ++p) {
      if (std::strncmp(p, markers[i], mlen) != 0)
        continue;
      const char *q = p + mlen;
      long len = 0;
      const char *digits = q;
      // Accumulation stops once the number exceeds N, as it can no longer match the rest and the
      // value must not overflow.
      while (q < end && ISDIGIT(*q) && len <= n)
        len = len * 10 + (*q++ - '0');
      // The count covers the '_' and the arguments up to the end of the name. In "Vec__pt__2_i" it
      // is 2, the length of "_i", so the anchor falls after "Vec" and the arguments are "i".
      // Checking this rejects ordinary names that merely contain a marker.
      if (q == digits || len != end - q || q >= end || *q != '_')
        continue;
      *anchor = p;
      *args = q + 1;
      return true;
    }
  }
  return false;
}

// Template arguments of the ARM/EDG forms, up to END.
bool arm_template_args(work_stuff *w, const char **m, const char *end, std::string *out)
{
  bool need_comma = false;
  while (*m < end) {
    if (need_comma)
      *out += ',';
    std::string arg;
    // 'X', a type, 'L' and a number is a value with its type: "XiL5" gives "(int)5". A bare 'L'
    // gives just the number, and anything else is a type.
    if (**m == 'X') {
      ++*m;
      std::string type;
      if (!do_type(w, m, &type) || **m != 'L')
        return false;
      ++*m;
      arg = "(" + type + ")";
      if (!integral_value(m, &arg))
        return false;
    } else if (**m == 'L') {
      ++*m;
      if (!integral_value(m, &arg))
        return false;
    } else if (!do_type(w, m, &arg))
      return false;
    // do_type knows nothing of END and could read on into the text after the name, so the cursor
    // is checked after each argument.
    if (*m > end)
      return false;
    *out += arg;
    need_comma = true;
    if (!text_ok(*out))
      return false;
  }
  return true;
}

// The HP form: 'X' + arguments + '_'.
bool hp_template_args(work_stuff *w, const char **m, std::string *out)
{
  ++*m; // 'X'
  *out += '<';
  bool need_comma = false;
  while (**m && **m != '_') {
    if (need_comma)
      *out += ',';
    need_comma = true;
    char c = *(*m)++;
    if (c == 'A') {
      int n = consume_count(m);
      if (n <= 0 || !text_remains(*m, n))
        return false;
      std::string sym(*m, n);
      *m += n;
      char *dem = internal_demangle(w, sym.c_str());
      *out += '&';
      *out += dem ? dem : sym;
      std::free(dem);
    } else if (c == 'S' || c == 'U') {
      // The second letter gives the sign: 'N' negative, 'P' positive, and 'M' the lowest 32-bit
      // value, which has no digits of its own. "SN5" gives "-5" and "UP5" gives "5U".
      char k = *(*m)++;
      if (k == 'M')
        *out += "-2147483648";
      else if (k == 'N' || k == 'P') {
        if (!ISDIGIT(**m))
          return false;
        if (k == 'N')
          *out += '-';
        while (ISDIGIT(**m))
          *out += *(*m)++;
      } else
        return false;
      if (c == 'U')
        *out += 'U';
    } else if (c == 'T') {
      std::string t;
      if (!do_type(w, m, &t))
        return false;
      *out += t;
    } else
      return false;
    if (!text_ok(*out))
      return false;
  }
  if (**m != '_')
    return false;
  ++*m;
  *out += '>';
  return true;
}

bool demangle_arm_hp_template(work_stuff *w, const char **m, int n, std::string *decl)
{
  depth_guard g(w);
  if (!g.ok)
    return false;
  // This form ends at its own '_', so N is not used; demangle_function_name passes 0 for it.
  if (style(w, DEMANGLE_STYLE_HP) && **m == 'X')
    return hp_template_args(w, m, decl);
  const char *anchor;
  const char *args;
  if (!arm_pt(w, *m, n, &anchor, &args))
    return false;
  const char *end = *m + n;
  decl->append(*m, anchor - *m);
  *decl += '<';
  // The arguments are read through a local cursor, and the caller's cursor moves to the end of the
  // name only when they decode.
  const char *p = args;
  if (!arm_template_args(w, &p, end, decl))
    return false;
  *decl += '>';
  *m = end;
  return true;
}

bool do_type(work_stuff *w, const char **mangled, std::string *result, type_kind *tkp)
{
  // Works in two stages. The loop collects modifiers around an imaginary name, and the switch
  // after it reads the base type, which is printed in front. "PFi_v" builds "*", then "(*)" and
  // "(*)(int)", and with base "void" gives "void (*)(int)" when parameters are printed.
  depth_guard g(w);
  if (!g.ok || !take_step(w))
    return false;
  const char **m = mangled;
  const char *backref_cursor = nullptr;
  std::string backref;
  two_way_text d;
  type_kind tk = tk_integral;
  bool modifier_kind_set = false;
  bool done = false;
  while (!done) {
    switch (**m) {
    case 'P':
    case 'p':
      ++*m;
      if (!style(w, DEMANGLE_JAVA))
        d.prepend("*");
      // Only the outermost pointer or reference sets the kind, because that is what decides how a
      // template value of this type is written.
      if (!modifier_kind_set) {
        tk = tk_pointer;
        modifier_kind_set = true;
      }
      break;
    case 'R':
      ++*m;
      d.prepend("&");
      if (!modifier_kind_set) {
        tk = tk_reference;
        modifier_kind_set = true;
      }
      break;
    case 'A': {
      ++*m;
      d.group_pointer();
      // The bound may be missing, giving "[]". Where one is present, integral_value takes the
      // closing '_' itself after several digits but not after one, hence the optional skip below:
      // "A3_" and "A10_" both end up past the underscore.
      std::string bound;
      if (**m != '_' && !integral_value(m, &bound))
        return false;
      d.append("[" + bound + "]");
      if (**m == '_')
        ++*m;
      break;
    }
    case 'T': {
      // Decoding continues in the remembered type; the caller's cursor
      // stays after the reference.
      ++*m;
      int n;
      if (!get_count(m, &n) || n >= static_cast<int>(w->typevec.size()))
        return false;
      // Copied because decoding can add to typevec, and growth would move the strings that the
      // cursor points into. From here on M addresses the local cursor, so the base type is also
      // read from the remembered text.
      backref = w->typevec[n];
      backref_cursor = backref.c_str();
      m = &backref_cursor;
      break;
    }
    case 'F': {
      ++*m;
      d.group_pointer();
      // Arguments of a function type take no T or N numbers; those belong to the arguments of the
      // function itself. The count is lowered again before the result is tested, so a failure
      // leaves it balanced.
      ++w->forgetting_types;
      std::string args;
      bool ok = demangle_args(w, m, &args);
      --w->forgetting_types;
      if (!ok)
        return false;
      d.append(args);
      if (**m == '_')
        ++*m;
      else
        done = true; // no return type: nothing more to read
      break;
    }
    case 'M':
    case 'O': {
      // Wraps the modifiers read so far as a pointer to member. For "PM3FooFi_v" the "*" becomes
      // "*)" and then "(Foo::*)", the arguments make it "(Foo::*)(int)", and the base type gives
      // "void (Foo::*)(int)". 'M' requires a function type to follow, 'O' does not.
      bool member_fn = **m == 'M';
      ++*m;
      d.append(')');
      std::string cls;
      if (ISDIGIT(**m)) {
        int n = consume_count(m);
        if (n <= 0 || !text_remains(*m, n))
          return false;
        cls.assign(*m, n);
        *m += n;
        cls += scope_string(w);
      } else if (**m == 'X' || **m == 'Y') {
        if (!template_param_text(w, m, &cls))
          return false;
        cls += scope_string(w);
      } else if (**m == 't') {
        if (!demangle_template(w, m, &cls, nullptr, true, true))
          return false;
        cls += scope_string(w);
      } else if (**m == 'Q' || **m == 'K') {
        if (!demangle_qualified(w, m, &cls, false))
          return false;
        cls += scope_string(w);
      } else
        return false;
      d.prepend("(" + cls);
      int quals = 0;
      if (member_fn) {
        quals = code_for_qualifier(**m);
        if (quals)
          ++*m;
        if (**m != 'F')
          return false;
        ++*m;
        std::string args;
        if (!demangle_args(w, m, &args))
          return false;
        d.append(args);
      }
      // Here the underscore before the result or member type is mandatory, unlike after 'F'.
      if (**m != '_')
        return false;
      ++*m;
      if (quals && style(w, DEMANGLE_ANSI)) {
        d.append(' ');
        d.append(qualifier_string(quals));
      }
      break;
    }
    case 'G': ++*m; break;
    case 'C':
    case 'V':
    case 'u':
      // Qualifiers are skipped even when they are not to be printed, so the cursor moves the same
      // way under every option.
      if (style(w, DEMANGLE_ANSI))
        d.prepend_word(qualifier_string(code_for_qualifier(**m)));
      ++*m;
      break;
    default: done = true; break;
    }
    // A chain of modifiers is read by this loop without recursion or further steps, so this check
    // is what bounds it.
    if (d.size() > MAX_TEXT)
      return false;
  }

  std::string base;
  switch (**m) {
  case 'B': {
    ++*m;
    int n;
    if (!get_count(m, &n) || n >= static_cast<int>(w->btypevec.size()))
      return false;
    // B refers to decoded text, so nothing is read again. A name whose own reading is still going
    // on yields the empty string.
    base = w->btypevec[n];
    break;
  }
  case 'Q':
  case 'K':
    if (!demangle_qualified(w, m, &base, false))
      return false;
    break;
  case 'X':
  case 'Y':
    if (!template_param_text(w, m, &base))
      return false;
    break;
  default: {
    type_kind ftk = tk_integral;
    // Fundamental types, a class name or a template.
    bool ok = true;
    // Qualifiers at the very start were taken by the modifier loop, so "Ci" gives "int const".
    // Those after a 'U', 'S' or 'J' arrive here and keep their order: "UCi" gives "unsigned const
    // int".
    for (;;) {
      char c = **m;
      if (c == 'C' || c == 'V' || c == 'u') {
        if (style(w, DEMANGLE_ANSI))
          append_word(&base, qualifier_string(code_for_qualifier(c)));
      } else if (c == 'U')
        append_word(&base, "unsigned");
      else if (c == 'S')
        append_word(&base, "signed");
      else if (c == 'J')
        append_word(&base, "__complex");
      else
        break;
      ++*m;
    }
    const char *word = nullptr;
    switch (**m) {
    // The end of the text or a '_' is accepted without a type word, so a bare "U" reads as
    // "unsigned" and an empty encoding as empty text.
    case '\0':
    case '_': break;
    case 'v': word = "void"; break;
    case 'x': word = "long long"; break;
    case 'l': word = "long"; break;
    case 'i': word = "int"; break;
    case 's': word = "short"; break;
    case 'b':
      word = "bool";
      ftk = tk_bool;
      break;
    case 'c':
      word = "char";
      ftk = tk_char;
      break;
    case 'w':
      word = "wchar_t";
      ftk = tk_char;
      break;
    case 'r':
      word = "long double";
      ftk = tk_real;
      break;
    case 'd':
      word = "double";
      ftk = tk_real;
      break;
    case 'f':
      word = "float";
      ftk = tk_real;
      break;
    case 'I': {
      ++*m;
      unsigned v = 0; // 32 bits on every host, so both builds agree
      if (**m == '_') {
        ++*m;
        int digits = 0;
        // The width is in hexadecimal, either two digits or any run of up to nine between
        // underscores: "I20" gives int32_t and "I_40_" gives int64_t. A longer run fails because
        // the next character is then not '_'.
        while (hex_p(**m) && digits < 9) {
          v = v * 16 + hex_value(**m);
          ++*m;
          ++digits;
        }
        if (digits == 0 || **m != '_')
          return false;
        ++*m;
      } else {
        for (int i = 0; i < 2; ++i) {
          if (!hex_p(**m))
            return false;
          v = v * 16 + hex_value(**m);
          ++*m;
        }
      }
      append_word(&base, ("int" + std::to_string(v) + "_t").c_str());
      break;
    }
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      // Takes a B number as demangle_class does, but adds no K entry: a class named inside an
      // argument does not count there.
      int bindex = register_Btype(w);
      std::string cls;
      if (!demangle_class_name(w, m, &cls))
        return false;
      remember_Btype(w, cls, bindex);
      append_word(&base, cls.c_str());
      break;
    }
    case 't': {
      std::string t;
      if (!demangle_template(w, m, &t, nullptr, true, true))
        return false;
      append_word(&base, t.c_str());
      break;
    }
    default: ok = false; break;
    }
    if (!ok)
      return false;
    // Only the one-letter codes set a word and still have their letter to skip; the other cases
    // have moved the cursor already.
    if (word) {
      append_word(&base, word);
      ++*m;
    }
    // A pointer or reference found earlier keeps its kind, so "Pc" counts as a pointer and not as
    // a character.
    if (!modifier_kind_set)
      tk = ftk;
  } break;
  }
  *result += base;
  if (!d.empty()) {
    *result += ' ';
    *result += d.str();
  }
  if (tkp)
    *tkp = tk;
  return text_ok(*result);
}

bool do_arg(work_stuff *w, const char **m, std::string *result)
{
  depth_guard g(w);
  if (!g.ok)
    return false;
  // Pending repeats come first and leave the cursor alone. The argument loop must therefore keep
  // calling while any remain, even at the end of the text.
  if (w->nrepeats > 0) {
    --w->nrepeats;
    if (!w->have_previous_argument)
      return false;
    *result += w->previous_argument;
    return true;
  }
  if (**m == 'n') {
    // Repeat the previous argument COUNT times.
    ++*m;
    int count = consume_count(m);
    if (count <= 0 || count > MAX_REPEATS)
      return false;
    // Counts above 9 need a closing '_', as the digits of a following class name would otherwise
    // run into them.
    if (count > 9) {
      if (**m != '_')
        return false;
      ++*m;
    }
    // The recursive call delivers the first repeat at once: "n3" leaves two for the following
    // calls. With no previous argument it fails there.
    w->nrepeats = count;
    return do_arg(w, m, result);
  }
  const char *start = *m;
  std::string arg;
  if (!do_type(w, m, &arg))
    return false;
  // Records the encoding just read. Arguments produced by 'n' return earlier and take no number.
  remember_type(w, start, *m - start);
  w->previous_argument = arg;
  w->have_previous_argument = true;
  *result += arg;
  return true;
}

bool demangle_args(work_stuff *w, const char **m, std::string *decl)
{
  depth_guard g(w);
  if (!g.ok)
    return false;
  // Without this option the arguments are still decoded, to move the cursor and catch errors, but
  // nothing is printed.
  bool params = style(w, DEMANGLE_PARAMS);
  bool need_comma = false;
  if (params) {
    *decl += '(';
    if (**m == '\0')
      *decl += "void";
  }
  // Decodes one argument at *P and adds it to the list.
  auto append_arg = [&](const char **p) {
    std::string arg;
    if (!do_arg(w, p, &arg))
      return false;
    if (params) {
      if (need_comma)
        *decl += ", ";
      *decl += arg;
    }
    need_comma = true;
    return text_ok(*decl);
  };
  while ((**m != '_' && **m != '\0' && **m != 'e') || w->nrepeats > 0) {
    if (!take_step(w))
      return false;
    // 'T' repeats one earlier argument and 'N' a counted number of them: "N20" adds two arguments
    // of type number 0. While 'n' repeats are pending the letter is left for later.
    if (w->nrepeats == 0 && (**m == 'N' || **m == 'T')) {
      char temptype = *(*m)++;
      int r = 1;
      if (temptype == 'N' && (!get_count(m, &r) || r > MAX_REPEATS))
        return false;
      int t;
      // With ten or more types remembered, these styles write the index as a plain run of digits.
      // They also number from 1, hence the decrement below.
      if (arm_hp_edg(w) && w->typevec.size() >= 10)
        t = consume_count(m);
      else if (!get_count(m, &t))
        return false;
      if (lucid_arm_hp_edg(w))
        --t;
      if (t < 0 || t >= static_cast<int>(w->typevec.size()))
        return false;
      while (r-- > 0) {
        if (!take_step(w))
          return false;
        // Copied because append_arg remembers the repeated argument as a new type, and the vector
        // may move its strings while this one is being read.
        std::string tem = w->typevec[t];
        const char *p = tem.c_str();
        if (!append_arg(&p))
          return false;
      }
      continue;
    }
    if (!append_arg(m))
      return false;
  }
  // An ellipsis ends the list: "ie" gives "(int,...)".
  if (**m == 'e') {
    ++*m;
    if (params) {
      if (need_comma)
        *decl += ',';
      *decl += "...";
    }
  }
  if (params)
    *decl += ')';
  return true;
}

bool demangle_signature(work_stuff *w, const char **m, std::string *decl)
{
  depth_guard g(w);
  if (!g.ok)
    return false;
  // Scopes and return types go in front of what is already there, once
  // for each class of the signature; the front grows on its own so that
  // a long signature costs no more than its length.
  two_way_text front;
  std::string back = std::move(*decl);
  auto prepend_scope = [&](const std::string &scope_name) {
    // The separator is left out when nothing follows, which is the case for a constructor whose
    // qualified name already ends in the function's name.
    front.prepend(front.empty() && back.empty() ? scope_name : scope_name + scope_string(w));
  };
  bool success = true;
  bool func_done = false;
  bool expect_func = false;
  bool expect_return_type = false;
  const char *oldmangled = nullptr;
  while (success && **m) {
    switch (**m) {
    case 'Q': {
      oldmangled = *m;
      std::string name;
      success = demangle_qualified(w, m, &name, true);
      if (success) {
        prepend_scope(name);
        // The class itself counts as a remembered type, so in the GNU styles the first argument
        // that repeats it refers to number 0.
        remember_type(w, oldmangled, *m - oldmangled);
      }
      // In these styles the arguments follow the class directly, with no 'F' between them. The
      // flag makes the code after the switch read them at once.
      if (auto_or_vel(w))
        expect_func = true;
      oldmangled = nullptr;
      break;
    }
    case 'K': {
      std::string name;
      success = demangle_qualified(w, m, &name, true);
      if (success)
        prepend_scope(name);
      if (auto_or_vel(w))
        expect_func = true;
      oldmangled = nullptr;
      break;
    }
    case 'S':
      // Marks where the qualifiers begin, so that a class read next is remembered together with
      // them and a later T reference reproduces both.
      if (!oldmangled)
        oldmangled = *m;
      ++*m;
      w->static_type = 1;
      break;
    case 'C':
    case 'V':
    case 'u':
      w->type_quals |= code_for_qualifier(**m);
      if (!oldmangled)
        oldmangled = *m;
      ++*m;
      break;
    case 'L':
      if (style(w, DEMANGLE_STYLE_HP)) {
        while (**m && **m != '_')
          ++*m;
        if (**m == '_')
          ++*m;
        else
          success = false;
      } else
        success = false;
      break;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      if (!oldmangled)
        oldmangled = *m;
      w->temp_start = -1;
      std::string name;
      success = demangle_class(w, m, &name);
      if (success) {
        front.prepend(name);
        remember_type(w, oldmangled, *m - oldmangled);
      }
      if (auto_or_vel(w) || style(w, DEMANGLE_STYLE_EDG)) {
        if (**m != 'F')
          expect_func = true;
      }
      oldmangled = nullptr;
      break;
    }
    case 'B': {
      std::string s;
      success = do_type(w, m, &s);
      if (success)
        front.prepend(s + scope_string(w));
      oldmangled = nullptr;
      expect_func = true;
      break;
    }
    case 'F': {
      oldmangled = nullptr;
      func_done = true;
      ++*m;
      // Numbering starts afresh at the argument list here, so the enclosing class is not counted.
      if (lucid_arm_hp_edg(w))
        forget_types(w);
      success = demangle_args(w, m, &back);
      if (success && style(w, DEMANGLE_STYLE_AUTO | DEMANGLE_STYLE_EDG) && **m == '_') {
        ++*m;
        // The return type is decoded only to move the cursor past it; its text is not printed.
        std::string return_type;
        success = do_type(w, m, &return_type);
      }
      break;
    }
    case 't': {
      std::string tname;
      std::string trawname;
      if (!oldmangled)
        oldmangled = *m;
      success = demangle_template(w, m, &tname, &trawname, true, true);
      if (success)
        remember_type(w, oldmangled, *m - oldmangled);
      tname += scope_string(w);
      front.prepend(tname);
      // The raw name goes behind the scope without its arguments, giving "Foo<int>::~Foo" or
      // "Foo<int>::Foo".
      if (w->destructor & 1) {
        back += "~" + trawname;
        --w->destructor;
      } else if (w->constructor & 1) {
        back += trawname;
        --w->constructor;
      }
      oldmangled = nullptr;
      expect_func = true;
      break;
    }
    case '_':
      // Return type of a function template, which comes after the arguments. In "foo__H1Zi_X01_v"
      // the 'H' list makes the name "foo<int>", X01 stands for int, and the final part puts "void
      // " in front: "void foo<int>(int)".
      if (auto_or_vel(w) && expect_return_type) {
        ++*m;
        std::string return_type;
        success = do_type(w, m, &return_type);
        if (success)
          front.prepend(return_type + " ");
        expect_return_type = false;
      } else if (style(w, DEMANGLE_STYLE_HP) && ISDIGIT((*m)[1])) {
        // An alternate entry point.
        *m += 2;
        while (ISDIGIT(**m))
          ++*m;
      } else
        success = false;
      break;
    case 'H':
      if (auto_or_vel(w)) {
        success = demangle_template(w, m, &back, nullptr, false, false);
        if (!(w->constructor & 1))
          expect_return_type = true;
        // Skips the one character that separates the template arguments from the signature.
        if (**m)
          ++*m;
      } else
        success = false;
      break;
    default:
      if (auto_or_vel(w)) {
        func_done = true;
        success = demangle_args(w, m, &back);
      } else
        success = false;
      break;
    }
    if (success && expect_func) {
      func_done = true;
      if (style(w, DEMANGLE_STYLE_LUCID | DEMANGLE_STYLE_ARM | DEMANGLE_STYLE_EDG))
        forget_types(w);
      success = demangle_args(w, m, &back);
      expect_func = false;
    }
    if (success && front.size() + back.size() > MAX_TEXT)
      success = false;
  }
  // Reached when the text ended before any argument list was read. At the end of the text
  // demangle_args produces "(void)".
  if (success && !func_done && auto_or_vel(w))
    success = demangle_args(w, m, &back);
  // Member qualifiers were met before the class but belong after the arguments: "size__C3Foo"
  // gives "Foo::size(void) const" in the GNU styles.
  if (success && style(w, DEMANGLE_PARAMS)) {
    if (w->static_type)
      back += " static";
    if (w->type_quals) {
      back += ' ';
      back += qualifier_string(w->type_quals);
    }
  }
  *decl = front.str() + back;
  return success;
}

// The name before the chosen "__", with constructor, destructor and
// operator names translated.
bool demangle_function_name(work_stuff *w, const char **m, std::string *decl, const char *scan)
{
  // Takes the text up to SCAN as the name and leaves the cursor after the "__", on the type
  // encoding.
  std::string name(*m, scan - *m);
  *m = scan + 2;
  if (style(w, DEMANGLE_STYLE_HP) && **m == 'X') {
    std::string args;
    if (!demangle_arm_hp_template(w, m, 0, &args))
      return false;
    name += args;
  }
  // These styles name constructors "__ct" and destructors "__dt". The name is dropped and the
  // count raised, so that the class reader supplies the real name: "__ct__3FooFv" becomes
  // "Foo::Foo(void)".
  if (lucid_arm_hp_edg(w)) {
    if (name == "__ct") {
      ++w->constructor;
      name.clear();
    } else if (name == "__dt") {
      ++w->destructor;
      name.clear();
    }
  }
  std::string op;
  if (!name.empty() && old_opname_text(name.c_str(), w->options, &op))
    name = op;
  *decl += name;
  return true;
}

const char *find_double_underscore(const char *p)
{
  const char *scan = std::strstr(p, "__");
  if (scan) {
    // In a longer run of underscores the last two are the separator and the others belong to the
    // name: "foo___3Bar" splits into "foo_" and "3Bar".
    while (scan[2] == '_')
      ++scan;
  }
  return scan;
}

bool iterate_demangle_function(work_stuff *w, const char **m, std::string *decl, const char *scan)
{
  // With a single candidate there is nothing to choose, so only the name is split off and
  // internal_demangle reads the signature. The loop below must read the signature itself to judge
  // a candidate, and leaves the cursor at the end of the text.
  if (lucid_arm_hp_edg(w) || !std::strstr(scan + 2, "__"))
    return demangle_function_name(w, m, decl, scan);
  // Try each "__" in turn; the first whose type encoding decodes wins.
  const work_stuff saved = *w;
  const std::string saved_decl = *decl;
  const char *start = *m;
  // Each attempt copies the name before its "__", so a symbol made of
  // many of them would cost the square of its length: the attempts share
  // a bound, like every other repetition a symbol can ask for.
  size_t name_budget = MAX_NAME_ATTEMPTS_TEXT;
  while (scan && scan[2]) {
    size_t name_len = static_cast<size_t>(scan - start);
    if (name_len > name_budget)
      return false;
    name_budget -= name_len;
    if (demangle_function_name(w, m, decl, scan) && demangle_signature(w, m, decl))
      return true;
    // Only the pointers are carried over. What they point to is not rolled back, so failed
    // attempts keep counting against the step limit.
    int *depth = w->depth;
    long *steps = w->steps;
    *w = saved;
    w->depth = depth;
    w->steps = steps;
    *decl = saved_decl;
    *m = start;
    scan = find_double_underscore(scan + 2);
  }
  return false;
}

// ARM virtual tables: "__vtbl__" then names, printed in reverse order.
bool arm_vtable(work_stuff *, const char **m, std::string *decl)
{
  if (std::strncmp(*m, "__vtbl__", 8) != 0)
    return false;
  const char *p = *m + 8;
  std::vector<std::string> names;
  while (*p) {
    int n = consume_count(&p);
    if (n <= 0 || !text_remains(p, n))
      return false;
    names.emplace_back(p, n);
    p += n;
    if (std::strncmp(p, "__", 2) == 0)
      p += 2;
  }
  if (names.empty())
    return false;
  std::string out;
  // The names run from the innermost class outwards: "__vtbl__3Bar__3Foo" gives "Foo::Bar virtual
  // table".
  for (size_t i = names.size(); i-- > 0;) {
    out += names[i];
    if (i)
      out += "::";
  }
  *decl += out + " virtual table";
  *m = p;
  return true;
}

bool demangle_prefix(work_stuff *w, const char **m, std::string *decl);

bool gnu_special(work_stuff *w, const char **m, std::string *decl)
{
  const char *s = *m;
  if (s[0] == '_' && is_marker(s[1]) && s[2] == '_') {
    // _$_3Bar: a destructor; the class follows as a type encoding.
    *m += 3;
    ++w->destructor;
    return true;
  }
  if ((s[0] == '_' && s[1] == '_' && s[2] == 'v' && s[3] == 't' && s[4] == '_') ||
      (s[0] == '_' && s[1] == 'v' && s[2] == 't' && is_marker(s[3]))) {
    // Skips the five characters of "__vt_" or the four of the marker form. The class names that
    // follow are separated by markers, each printed as a scope separator.
    const char *p = s + (s[1] == '_' ? 5 : 4);
    std::string out;
    while (*p) {
      if (*p == 'Q' || *p == 'K') {
        std::string q;
        if (!demangle_qualified(w, &p, &q, false))
          return false;
        out += q;
      } else if (*p == 't') {
        if (!demangle_template(w, &p, &out, nullptr, true, true))
          return false;
      } else {
        // A count that fits the remaining text gives a class name of that length. Otherwise the
        // text up to the next marker is taken; when the count was missing or overflowed, that
        // starts again from the first digit.
        const char *digits = p;
        int n = ISDIGIT(*p) ? consume_count(&p) : -1;
        if (n > 0 && text_remains(p, n)) {
          out.append(p, n);
          p += n;
        } else {
          if (n < 0)
            p = digits;
          while (*p && !is_marker(*p))
            out += *p++;
        }
      }
      if (is_marker(*p)) {
        out += scope_string(w);
        ++p;
      }
      if (!text_ok(out))
        return false;
    }
    *decl += out + " virtual table";
    *m = p;
    return true;
  }
  if (s[0] == '_' && (ISDIGIT(s[1]) || s[1] == 'Q' || s[1] == 't') &&
      std::strpbrk(s + 1, cplus_markers)) {
    // A static data member: class, marker, member name.
    const char *p = s + 1;
    std::string out;
    if (*p == 'Q' || *p == 'K') {
      if (!demangle_qualified(w, &p, &out, false))
        return false;
    } else if (*p == 't') {
      if (!demangle_template(w, &p, &out, nullptr, true, true))
        return false;
    } else {
      int n = consume_count(&p);
      if (n <= 0 || !text_remains(p, n))
        return false;
      if (anonymous_namespace(p, n))
        out += "{anonymous}";
      else
        out.append(p, n);
      p += n;
    }
    // What follows the marker is the member's name and is copied unchanged: with '$' as the
    // marker, "_3Foo$bar" gives "Foo::bar".
    if (!is_marker(*p))
      return false;
    ++p;
    *decl += out + scope_string(w) + p;
    *m = p + std::strlen(p);
    return true;
  }
  if (std::strncmp(s, "__thunk_", 8) == 0) {
    const char *p = s + 8;
    int delta = consume_count(&p);
    if (delta < 0 || *p == '\0')
      return false;
    // Skips the character between the offset and the target's own mangled name. The offset is
    // printed negated, so 4 shows as delta:-4.
    ++p;
    char *method = internal_demangle(w, p);
    if (!method)
      return false;
    *decl += "virtual function thunk (delta:" + std::to_string(-delta) + ") for " + method;
    std::free(method);
    *m = p + std::strlen(p);
    return true;
  }
  if (std::strncmp(s, "__ti", 4) == 0 || std::strncmp(s, "__tf", 4) == 0) {
    bool node = s[3] == 'i';
    const char *p = s + 4;
    std::string type;
    bool ok;
    if (*p == 'Q' || *p == 'K')
      ok = demangle_qualified(w, &p, &type, false);
    else if (*p == 't')
      ok = demangle_template(w, &p, &type, nullptr, true, true);
    else
      ok = do_type(w, &p, &type);
    // The type must account for the whole rest of the symbol: "__tii" is "int type_info node",
    // while trailing text means this was some other name.
    if (!ok || *p != '\0')
      return false;
    *decl += type + (node ? " type_info node" : " type_info function");
    *m = p;
    return true;
  }
  return false;
}

// Special names on a copy of the state, so that a partial match leaves
// nothing behind.
bool try_gnu_special(work_stuff *w, const char **m, std::string *decl)
{
  work_stuff copy = *w;
  std::string d = *decl;
  const char *p = *m;
  if (!gnu_special(&copy, &p, &d))
    return false;
  *w = copy;
  *decl = d;
  *m = p;
  return true;
}

bool demangle_prefix(work_stuff *w, const char **m, std::string *decl)
{
  const char *s = *m;
  size_t len = std::strlen(s);
  bool success = false;
  if (len > 6 && (std::strncmp(s, "_imp__", 6) == 0 || std::strncmp(s, "__imp_", 6) == 0)) {
    *m += 6;
    // Only notes the import; the rest is decoded as an ordinary name and internal_demangle puts
    // "import stub for " in front.
    w->dllimported = 1;
  } else if (len >= 11 && std::strncmp(s, "_GLOBAL_", 8) == 0 && is_marker(s[8]) &&
             (s[9] == 'D' || s[9] == 'I') && s[10] == s[8]) {
    if (s[9] == 'D')
      w->destructor = 2;
    else
      w->constructor = 2;
    *m += 11;
    if (try_gnu_special(w, m, decl))
      return true;
  } else if (arm_hp_edg(w)) {
    if (std::strncmp(s, "__std__", 7) == 0) {
      w->destructor = 2;
      *m += 7;
    } else if (std::strncmp(s, "__sti__", 7) == 0) {
      w->constructor = 2;
      *m += 7;
    }
  }

  // Finds the split between name and type encoding. Without one there is nothing to decode, except
  // for the global constructor and destructor keys handled at the end.
  const char *scan = find_double_underscore(*m);
  if (!scan || (w->static_type && w->constructor != 2 && w->destructor != 2)) {
    success = false;
  } else if (scan == *m && (ISDIGIT(scan[2]) || scan[2] == 'Q' || scan[2] == 't' ||
                            scan[2] == 'K' || scan[2] == 'H')) {
    if (style(w, DEMANGLE_STYLE_LUCID | DEMANGLE_STYLE_ARM | DEMANGLE_STYLE_HP) &&
        ISDIGIT(scan[2])) {
      // A cfront local variable: nesting count, then the name.
      *m = scan + 2;
      consume_count(m);
      *decl += *m;
      *m += std::strlen(*m);
      success = true;
    } else {
      // In the GNU styles a symbol that starts with "__" and a class is a constructor. It has no
      // name of its own, so the count is raised and the class reader supplies it: "__3Fooi" gives
      // "Foo::Foo(int)".
      if (!lucid_arm_hp_edg(w))
        ++w->constructor;
      *m = scan + 2;
      success = true;
    }
  } else if ((style(w, DEMANGLE_STYLE_ARM) && std::strncmp(scan + 2, "pt", 2) == 0) ||
             (style(w, DEMANGLE_STYLE_EDG) &&
              (std::strncmp(scan + 2, "tm", 2) == 0 || std::strncmp(scan + 2, "ps", 2) == 0 ||
               std::strncmp(scan + 2, "pt", 2) == 0))) {
    success = demangle_arm_hp_template(w, m, static_cast<int>(std::strlen(*m)), decl);
  } else if (scan == *m) {
    if (lucid_arm_hp_edg(w) && arm_vtable(w, m, decl))
      success = true;
    else {
      // The name itself starts with underscores, as operator names do. They are skipped to find
      // the separator after the name, while the cursor stays at the start so that the name keeps
      // them.
      const char *p = *m;
      while (*p == '_')
        ++p;
      scan = find_double_underscore(p);
      if (scan && scan[2])
        success = iterate_demangle_function(w, m, decl, scan);
    }
  } else if (scan[2]) {
    success = iterate_demangle_function(w, m, decl, scan);
  }

  // The key of a global constructor or destructor need not be a mangled name. It is then taken as
  // it stands, as in "global constructors keyed to main".
  if (!success && (w->constructor == 2 || w->destructor == 2)) {
    *decl += *m;
    *m += std::strlen(*m);
    success = true;
  }
  return success;
}

char *internal_demangle(work_stuff *w, const char *mangled)
{
  if (!mangled || !*mangled)
    return nullptr;
  depth_guard g(w);
  if (!g.ok)
    return nullptr;
  // A symbol can contain others, so the flags of the outer one are set aside and put back before
  // the single exit below, on failure too. The lists of remembered types are not set aside: an
  // embedded symbol works on the same ones.
  const int s_ctor = w->constructor;
  const int s_dtor = w->destructor;
  const int s_static = w->static_type;
  const int s_quals = w->type_quals;
  w->constructor = w->destructor = w->type_quals = w->dllimported = 0;

  std::string decl;
  const char *m = mangled;
  bool success = false;
  // The special forms are tried first, since demangle_prefix could take their leading underscores
  // for something else.
  if (auto_or_vel(w))
    success = try_gnu_special(w, &m, &decl);
  if (!success)
    success = demangle_prefix(w, &m, &decl);
  // Text left over is the type encoding. Special names and names already decoded by
  // iterate_demangle_function have moved the cursor to the end and skip this.
  if (success && *m)
    success = demangle_signature(w, &m, &decl);

  // Tested before the saved flags are restored, because these values belong to the symbol just
  // decoded.
  if (w->constructor == 2)
    decl.insert(0, "global constructors keyed to ");
  else if (w->destructor == 2)
    decl.insert(0, "global destructors keyed to ");
  else if (w->dllimported)
    decl.insert(0, "import stub for ");

  w->constructor = s_ctor;
  w->destructor = s_dtor;
  w->static_type = s_static;
  w->type_quals = s_quals;
  // The result is a separate heap string, which the caller releases with free.
  if (!success || !text_ok(decl))
    return nullptr;
  return savestring(decl.data(), decl.size());
}

} // namespace

char *old_demangle(const char *mangled, int options)
{
  if (!mangled || std::strlen(mangled) > MAX_SYMBOL)
    return nullptr;
  // A "_Z" name (one the v3 demangler refused, on the usual path here) that
  // holds no "__" matches none of the special names (their second byte is
  // a marker, '_', 'v', 't', 'Q' or a digit), and without a "__" there is no
  // function name to split off: the decoding below could only fail, after
  // copying its state and scanning the name a few times.
  if (mangled[0] == '_' && mangled[1] == 'Z' && !is_marker('Z') && !std::strstr(mangled, "__"))
    return nullptr;
  // The counters live on this stack frame and the state only points at them, which is enough
  // because the state does not outlive the call.
  work_stuff w;
  int depth = 0;
  long steps = 0;
  w.options = options;
  w.depth = &depth;
  w.steps = &steps;
  return internal_demangle(&w, mangled);
}

bool old_demangle_type_text(const char *type, int options, std::string *out)
{
  if (!type || std::strlen(type) > MAX_SYMBOL)
    return false;
  work_stuff w;
  int depth = 0;
  long steps = 0;
  w.options = options;
  w.depth = &depth;
  w.steps = &steps;
  const char *p = type;
  std::string text;
  // Decodes a bare type and insists that it use up the whole text. OUT is written only on success.
  if (!do_type(&w, &p, &text) || *p != '\0')
    return false;
  *out = text;
  return true;
}
