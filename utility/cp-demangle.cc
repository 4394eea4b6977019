// The v3 C++ ABI demangler.
//
// The parser is a recursive-descent reader over the mangling grammar that
// builds a tree of components in storage sized from the symbol (2 x length
// components, length substitutions).  Every production returns null when the
// text does not fit; the null propagates up.  The printer walks the tree and
// produces the declaration, placing C++ declarator syntax with a stack of
// pending modifiers.
//
// Hostile symbols: recursion is bounded in both halves, the printer caps the
// output size and the number of steps (substitutions can make a tree whose
// printed size doubles with every few bytes of input), and the input length
// is capped so the component storage stays modest.

#include "utility/cp-demangle.h"

#include "utility/cplus-dem.h"
#include "utility/safe-ctype.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Turns a "_Z" symbol, or a bare type when the options allow it, into readable text in two passes.
// d_demangle has d_parse build a tree in parse_storage while one d_info carries the cursor, and
// cplus_demangle_print then walks that tree with one d_print_info. Nodes point into the storage,
// the symbol text and static tables, so these must outlive the printing. Parsing also gathers a
// guess at the output length, which sets just the first buffer size. The printer's modifier and
// template chains link records on the call stack, so a function that pushes one unlinks it before
// it returns normally.
constexpr int MAX_PARSE_DEPTH = 1024;
constexpr int MAX_PRINT_DEPTH = 2048;
constexpr size_t MAX_OUTPUT = 4u << 20;
// 8388608 calls of d_print_comp. Text copied from the print cache is charged the steps it first
// took, so the cache does not widen this bound.
constexpr long MAX_PRINT_STEPS = 8l << 20;
// Besides memory this bounds the arithmetic: 2 x 1048576 components still fit the int counters of
// d_info.
constexpr size_t MAX_SYMBOL = 1u << 20;

// Member qualifiers (of a member function's object) and plain qualifiers.
bool is_member_qual(const demangle_component *dc)
{
  // Null gives false, so the loops that strip qualifiers stop at a missing operand instead of
  // following it.
  return dc && (dc->type == DMC_RESTRICT_MEMBER || dc->type == DMC_VOLATILE_MEMBER ||
                dc->type == DMC_CONST_MEMBER);
}

bool is_plain_qual(demangle_component_type t)
{
  return t == DMC_RESTRICT || t == DMC_VOLATILE || t == DMC_CONST;
}

} // namespace

// Each entry holds the two-letter code, the printed text, that text's length and the number of
// operands. d_find_operator searches by halving, so the codes must stay in ASCII order, capitals
// before small letters: aN, aS, aa. The length is used for printing without a strlen and must
// match the text. The null entry at the end is left out of the search.
const demangle_operator_info cplus_demangle_operators[] = {
    {"aN", "&=", 2, 2},      {"aS", "=", 1, 2},        {"aa", "&&", 2, 2},  {"ad", "&", 1, 1},
    {"an", "&", 1, 2},       {"cl", "()", 2, 0},       {"cm", ",", 1, 2},   {"co", "~", 1, 1},
    {"dV", "/=", 2, 2},      {"da", "delete[]", 8, 1}, {"de", "*", 1, 1},   {"dl", "delete", 6, 1},
    {"dv", "/", 1, 2},       {"eO", "^=", 2, 2},       {"eo", "^", 1, 2},   {"eq", "==", 2, 2},
    {"ge", ">=", 2, 2},      {"gt", ">", 1, 2},        {"ix", "[]", 2, 2},  {"lS", "<<=", 3, 2},
    {"le", "<=", 2, 2},      {"ls", "<<", 2, 2},       {"lt", "<", 1, 2},   {"mI", "-=", 2, 2},
    {"mL", "*=", 2, 2},      {"mi", "-", 1, 2},        {"ml", "*", 1, 2},   {"mm", "--", 2, 1},
    {"na", "new[]", 5, 1},   {"ne", "!=", 2, 2},       {"ng", "-", 1, 1},   {"nt", "!", 1, 1},
    {"nw", "new", 3, 1},     {"oR", "|=", 2, 2},       {"oo", "||", 2, 2},  {"or", "|", 1, 2},
    {"pL", "+=", 2, 2},      {"pl", "+", 1, 2},        {"pm", "->*", 3, 2}, {"pp", "++", 2, 1},
    {"ps", "+", 1, 1},       {"pt", "->", 2, 2},       {"qu", "?", 1, 3},   {"rM", "%=", 2, 2},
    {"rS", ">>=", 3, 2},     {"rm", "%", 1, 2},        {"rs", ">>", 2, 2},  {"st", "sizeof ", 7, 1},
    {"sz", "sizeof ", 7, 1}, {nullptr, nullptr, 0, 0},
};

// Expands to two initialisers, the text and its length without the terminator. It works for string
// literals, not for pointers, whose sizeof is unrelated to the text.
#define NL(s) s, (sizeof(s) - 1)
// Indexed by the type's letter minus 'a', so the order and the 26 places are fixed. A null name
// marks a letter that is not a builtin, which d_type_or_builtin tests before using the entry. The
// second pair is the Java spelling, and the last field picks how d_print_literal writes a value of
// the type.
const demangle_builtin_type_info cplus_demangle_builtin_types[26] = {
    /* a */ {NL("signed char"), NL("signed char"), D_PRINT_DEFAULT},
    /* b */ {NL("bool"), NL("boolean"), D_PRINT_BOOL},
    /* c */ {NL("char"), NL("byte"), D_PRINT_DEFAULT},
    /* d */ {NL("double"), NL("double"), D_PRINT_FLOAT},
    /* e */ {NL("long double"), NL("long double"), D_PRINT_FLOAT},
    /* f */ {NL("float"), NL("float"), D_PRINT_FLOAT},
    /* g */ {NL("__float128"), NL("__float128"), D_PRINT_FLOAT},
    /* h */ {NL("unsigned char"), NL("unsigned char"), D_PRINT_DEFAULT},
    /* i */ {NL("int"), NL("int"), D_PRINT_INT},
    /* j */ {NL("unsigned int"), NL("unsigned"), D_PRINT_UNSIGNED},
    /* k */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
    /* l */ {NL("long"), NL("long"), D_PRINT_LONG},
    /* m */ {NL("unsigned long"), NL("unsigned long"), D_PRINT_UNSIGNED_LONG},
    /* n */ {NL("__int128"), NL("__int128"), D_PRINT_DEFAULT},
    /* o */ {NL("unsigned __int128"), NL("unsigned __int128"), D_PRINT_DEFAULT},
    /* p */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
    /* q */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
    /* r */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
    /* s */ {NL("short"), NL("short"), D_PRINT_DEFAULT},
    /* t */ {NL("unsigned short"), NL("unsigned short"), D_PRINT_DEFAULT},
    /* u */ {nullptr, 0, nullptr, 0, D_PRINT_DEFAULT},
    /* v */ {NL("void"), NL("void"), D_PRINT_VOID},
    /* w */ {NL("wchar_t"), NL("char"), D_PRINT_DEFAULT},
    /* x */ {NL("long long"), NL("long"), D_PRINT_LONG_LONG},
    /* y */ {NL("unsigned long long"), NL("unsigned long long"), D_PRINT_UNSIGNED_LONG_LONG},
    /* z */ {NL("..."), NL("..."), D_PRINT_DEFAULT},
};

namespace {

// Standard abbreviations after 'S' + a lower-case letter.
struct d_standard_sub_info {
  char code;
  // The text for ordinary use, with its length after it.
  const char *simple;
  int simple_len;
  // The spelled-out text, chosen under DEMANGLE_VERBOSE or when a constructor or destructor
  // follows in a nested name.
  const char *full;
  int full_len;
  // The bare class name that a following C1 or D1 prints. Null, as for std, leaves last_name as it
  // was.
  const char *set_last_name;
  int set_last_name_len;
};

// The 't' entry is reached from d_prefix, as in NSt1AE. Outside a nested name d_name reads "St"
// itself and never asks this table for it.
const d_standard_sub_info standard_subs[] = {
    {'t', NL("std"), NL("std"), nullptr, 0},
    {'a', NL("std::allocator"), NL("std::allocator"), NL("allocator")},
    {'b', NL("std::basic_string"), NL("std::basic_string"), NL("basic_string")},
    {'s', NL("std::string"),
     NL("std::basic_string<char, std::char_traits<char>, std::allocator<char> >"),
     NL("basic_string")},
    {'i', NL("std::istream"), NL("std::basic_istream<char, std::char_traits<char> >"),
     NL("basic_istream")},
    {'o', NL("std::ostream"), NL("std::basic_ostream<char, std::char_traits<char> >"),
     NL("basic_ostream")},
    {'d', NL("std::iostream"), NL("std::basic_iostream<char, std::char_traits<char> >"),
     NL("basic_iostream")},
};
#undef NL

// ---------------------------------------------------------------------------
// Parser helpers

char d_peek(const d_info *di)
{
  return *di->n;
}
char d_peek_next(const d_info *di)
{
  // Looks past the cursor only when the cursor is not on the terminator, so it never reads beyond
  // the string.
  return di->n[0] ? di->n[1] : '\0';
}
void d_advance(d_info *di, int i)
{
  // Never step over the terminator, whatever the caller asked.
  while (i-- > 0 && *di->n)
    di->n++;
}
char d_next_char(d_info *di)
{
  // At the end of the text this returns '\0' and stays put, so callers may read on and find the
  // mismatch later.
  char c = *di->n;
  if (c)
    di->n++;
  return c;
}
bool d_check_char(d_info *di, char c)
{
  // C must not be '\0': a match on the terminator would move the cursor past the end of the
  // symbol.
  if (*di->n != c)
    return false;
  di->n++;
  return true;
}

// Bounds the parser's recursion on hostile input.
struct depth_guard {
  d_info *di;
  bool ok;
  // The count goes up even when the bound is exceeded, because the destructor always takes it down
  // again. A refused production therefore leaves the depth as it found it.
  explicit depth_guard(d_info *d) : di(d), ok(++d->depth <= MAX_PARSE_DEPTH) {}
  ~depth_guard() { --di->depth; }
};

// Hands out the next slot of an array that never grows, or null when it is used up. Slots are not
// given back, so a production that fails later has still spent its components.
inline demangle_component *d_make_empty(d_info *di)
{
  if (di->next_comp >= di->num_comps)
    return nullptr;
  demangle_component *p = &di->comps[di->next_comp++];
  // All zero, as a memset would leave it but in three stores: the union
  // is as wide as its pair of pointers.
  static_assert(sizeof p->u == sizeof p->u.s_binary, "the pair fills the union");
  p->type = DMC_NAME;
  p->u.s_binary.left = nullptr;
  p->u.s_binary.right = nullptr;
  return p;
}

// Makes a pair component after checking that the operands its kind needs
// are present; a missing operand makes the result absent.  Inlined so that
// the check folds to the one case each caller names.
[[gnu::always_inline]] inline demangle_component *d_make_comp(d_info *di,
                                                              demangle_component_type type,
                                                              demangle_component *left,
                                                              demangle_component *right)
{
  // Sorts the kinds by the operands they cannot do without. Since a missing operand gives null,
  // callers can pass the results of other productions straight in and test once. The check comes
  // before the allocation, so a refusal here spends no slot.
  switch (type) {
  case DMC_QUALIFIED:
  case DMC_LOCAL:
  case DMC_FUNCTION_NAME:
  case DMC_TEMPLATE_INST:
  case DMC_CTOR_VTABLE:
  case DMC_VENDOR_QUALIFIER:
  case DMC_MEMBER_POINTER:
  case DMC_UNARY:
  case DMC_BINARY:
  case DMC_BINARY_OPERANDS:
  case DMC_TERNARY:
  case DMC_TERNARY_OPERANDS1:
  case DMC_TERNARY_OPERANDS2:
  case DMC_LITERAL:
  case DMC_NEGATIVE_LITERAL:
    if (!left || !right)
      return nullptr;
    break;
  // For these kinds the right operand is unused or optional. The two list kinds start with a null
  // right link, which the list builders fill when another element follows.
  case DMC_VTABLE:
  case DMC_VTT:
  case DMC_TYPEINFO:
  case DMC_TYPEINFO_NAME:
  case DMC_TYPEINFO_FN:
  case DMC_THUNK:
  case DMC_VIRTUAL_THUNK:
  case DMC_COVARIANT_THUNK:
  case DMC_JAVA_CLASS:
  case DMC_GUARD_VAR:
  case DMC_REF_TEMPORARY:
  case DMC_POINTER:
  case DMC_REFERENCE:
  case DMC_COMPLEX:
  case DMC_IMAGINARY:
  case DMC_VENDOR_BUILTIN:
  case DMC_ARG_LIST:
  case DMC_TEMPLATE_ARG_LIST:
  case DMC_CAST:
    if (!left)
      return nullptr;
    break;
  // The left operand is the dimension, which may be missing, as in A_i for an array of int without
  // a bound. The element type on the right may not.
  case DMC_ARRAY_TYPE:
    if (!right)
      return nullptr;
    break;
  // d_cv_qualifiers makes qualifiers empty and has its caller fill the left link afterwards, so
  // nothing can be demanded yet. A function type may lack both its return type and its parameters.
  case DMC_RESTRICT:
  case DMC_VOLATILE:
  case DMC_CONST:
  case DMC_RESTRICT_MEMBER:
  case DMC_VOLATILE_MEMBER:
  case DMC_CONST_MEMBER:
  case DMC_FUNCTION_TYPE: break;
  // Names, builtins, operators and other leaves store different union members and have makers of
  // their own.
  default: return nullptr;
  }
  demangle_component *p = d_make_empty(di);
  if (p) {
    p->type = type;
    p->u.s_binary.left = left;
    p->u.s_binary.right = right;
  }
  return p;
}

inline demangle_component *d_make_name(d_info *di, const char *s, int len)
{
  // What cplus_demangle_fill_name checks and stores.
  demangle_component *p = d_make_empty(di);
  // An empty name fails, so a literal without a value, such as LiE, is rejected as a whole. The
  // slot taken above stays spent.
  if (!p || !s || len == 0)
    return nullptr;
  p->type = DMC_NAME;
  // The text is not copied. S must point into the symbol or at static storage, because the printer
  // reads it after the parser has returned.
  p->u.s_name.s = s;
  p->u.s_name.len = len;
  return p;
}

inline demangle_component *d_make_builtin(d_info *di, const demangle_builtin_type_info *t)
{
  demangle_component *p = d_make_empty(di);
  if (p) {
    p->type = DMC_BUILTIN;
    p->u.s_builtin.type = t;
  }
  return p;
}

demangle_component *d_make_operator(d_info *di, const demangle_operator_info *op)
{
  demangle_component *p = d_make_empty(di);
  if (p) {
    p->type = DMC_OPERATOR;
    p->u.s_operator.op = op;
  }
  return p;
}

demangle_component *d_make_extended_operator(d_info *di, int args, demangle_component *name)
{
  demangle_component *p = d_make_empty(di);
  // The fill function refuses a null component as well as a null name, so exhausted storage and a
  // failed name both end up here as null.
  if (!cplus_demangle_fill_extended_operator(p, args, name))
    return nullptr;
  return p;
}

demangle_component *d_make_ctor(d_info *di, int kind, demangle_component *name)
{
  demangle_component *p = d_make_empty(di);
  if (!cplus_demangle_fill_ctor(p, kind, name))
    return nullptr;
  return p;
}

demangle_component *d_make_dtor(d_info *di, int kind, demangle_component *name)
{
  demangle_component *p = d_make_empty(di);
  if (!cplus_demangle_fill_dtor(p, kind, name))
    return nullptr;
  return p;
}

demangle_component *d_make_template_param(d_info *di, long i)
{
  demangle_component *p = d_make_empty(di);
  if (p) {
    p->type = DMC_TEMPLATE_PARAM;
    p->u.s_number.number = i;
  }
  return p;
}

demangle_component *d_make_sub(d_info *di, const char *s, int len)
{
  demangle_component *p = d_make_empty(di);
  if (p) {
    p->type = DMC_STD_ABBREV;
    p->u.s_string.string = s;
    p->u.s_string.len = len;
  }
  return p;
}

// Null is refused here, so callers need not test a production's result first. The order of the
// calls is part of the format: the first entry is S_, the next S0_, and one entry too many or too
// few changes what each later reference means.
inline bool d_add_substitution(d_info *di, demangle_component *dc)
{
  if (!dc || di->next_sub >= di->num_subs)
    return false;
  di->subs[di->next_sub++] = dc;
  return true;
}

// number: an optional 'n' for a negative value, then decimal digits (none
// gives 0).  A value beyond a signed 32-bit int fails.
[[gnu::always_inline]] inline bool d_number(d_info *di, long *out)
{
  // Reads with a local cursor and stores it back on both ways out, success and failure.
  const char *p = di->n;
  bool negative = false;
  if (*p == 'n') {
    negative = true;
    ++p;
  }
  long ret = 0;
  // The cast makes characters below '0' wrap to large values, so one comparison checks both ends
  // of the range.
  while (static_cast<unsigned>(*p - '0') < 10) {
    int digit = *p - '0';
    // Checked before multiplying: long is 32 bits on i386.  A failure
    // leaves the position at the digit that did not fit.
    if (ret >= INT_MAX / 10 && ret > (INT_MAX - digit) / 10) {
      // With INT_MAX 2147483647 and 214748364 read so far, a digit 7 passes, because 2147483640 /
      // 10 is 214748364. A digit 8 fails, because 2147483639 / 10 is 214748363. The result
      // variable is left unset on this path.
      di->n = p;
      return false;
    }
    ret = ret * 10 + digit;
    ++p;
  }
  di->n = p;
  *out = negative ? -ret : ret;
  return true;
}

// The productions call each other in circles: a name can hold template arguments, these hold types
// and expressions, and those hold names again. The depth guards stand in functions that lie on
// these circles.
demangle_component *d_encoding(d_info *di, int top_level);
demangle_component *d_name(d_info *di);
demangle_component *d_type(d_info *di);
demangle_component *d_expression(d_info *di);
demangle_component *d_template_args(d_info *di);
demangle_component *d_template_param(d_info *di);

[[gnu::always_inline]] inline demangle_component *d_identifier(d_info *di, long len)
{
  const char *name = di->n;
  // Compared before the cursor moves, so a length larger than the rest of the text cannot carry
  // the cursor past the terminator.
  if (di->send - name < len)
    return nullptr;
  di->n += len;
  // In Java mode one '$' directly after an identifier is dropped. It is not part of the stored
  // name, whose length is already fixed.
  if ((di->options & DEMANGLE_JAVA) && d_peek(di) == '$')
    d_advance(di, 1);
  // The anonymous namespace's made-up name.
  if (len >= 10 && std::memcmp(name, "_GLOBAL_", 8) == 0 &&
      (name[8] == '.' || name[8] == '_' || name[8] == '$') && name[9] == 'N') {
    // Static, because the component keeps a pointer to it after this function returns.
    static const char anon[] = "(anonymous namespace)";
    // Corrects the size guess for the replaced text. _GLOBAL__N_1 has 12 characters and the array
    // 22 bytes, so 12 - 22 = -10 is subtracted and the guess grows by 10.
    di->expansion -= static_cast<int>(len) - static_cast<int>(sizeof anon);
    return d_make_name(di, anon, sizeof anon - 1);
  }
  return d_make_name(di, name, static_cast<int>(len));
}

inline demangle_component *d_source_name(d_info *di)
{
  long len;
  // A length of zero or below is refused; d_number would accept both n3 and an absence of digits.
  if (!d_number(di, &len) || len <= 0)
    return nullptr;
  demangle_component *ret = d_identifier(di, len);
  // Remembered for a constructor or destructor that may follow: in N3FooC1Ev, last_name is Foo
  // when C1 is read. A failed identifier stores null, which makes such a C1 fail too.
  di->last_name = ret;
  return ret;
}

const demangle_operator_info *d_find_operator(char c1, char c2)
{
  int low = 0;
  // The range searched is half open, and the - 1 keeps the null entry at the end of the table out
  // of it; its code could not be read.
  int high =
      static_cast<int>(sizeof cplus_demangle_operators / sizeof cplus_demangle_operators[0]) - 1;
  while (low < high) {
    int i = low + (high - low) / 2;
    const demangle_operator_info *p = &cplus_demangle_operators[i];
    if (c1 == p->code[0] && c2 == p->code[1])
      return p;
    if (c1 < p->code[0] || (c1 == p->code[0] && c2 < p->code[1]))
      high = i;
    else
      low = i + 1;
  }
  return nullptr;
}

demangle_component *d_operator_name(d_info *di)
{
  char c1 = d_next_char(di);
  char c2 = d_next_char(di);
  // A 'v' and a digit introduce a vendor operator, the digit being its operand count: v23foo is an
  // operator foo with two operands.
  if (c1 == 'v' && ISDIGIT(c2))
    return d_make_extended_operator(di, c2 - '0', d_source_name(di));
  // cv is a conversion operator and is followed by its target type. It becomes a cast component,
  // which d_expression counts as having one operand.
  if (c1 == 'c' && c2 == 'v')
    return d_make_comp(di, DMC_CAST, d_type(di), nullptr);
  // An unknown code, or text that ended early and left '\0' in c1 or c2, is not found and fails
  // the production.
  const demangle_operator_info *op = d_find_operator(c1, c2);
  return op ? d_make_operator(di, op) : nullptr;
}

demangle_component *d_ctor_dtor_name(d_info *di)
{
  // The class name will print a second time although the symbol holds it once, so its length is
  // added to the size guess.
  if (di->last_name) {
    if (di->last_name->type == DMC_NAME)
      di->expansion += di->last_name->u.s_name.len;
    else if (di->last_name->type == DMC_STD_ABBREV)
      di->expansion += di->last_name->u.s_string.len;
  }
  char c = d_peek(di);
  char k = d_peek_next(di);
  if (c == 'C' && k >= '1' && k <= '3') {
    d_advance(di, 2);
    // Without a last_name there is nothing to call the constructor, and the fill function turns
    // that into a failure.
    return d_make_ctor(di, k - '0', di->last_name);
  }
  // D0, D1 and D2 become kinds 1, 2 and 3. Kind 0 stays free, because is_ctor_or_dtor returns 0 to
  // say that there is no match.
  if (c == 'D' && k >= '0' && k <= '2') {
    d_advance(di, 2);
    return d_make_dtor(di, k - '0' + 1, di->last_name);
  }
  // g++ names the constructors and destructors declared in a class's
  // debugging information C4 and D4 (the one body its variants share) and
  // their comdat groups C5 and D5.
  if ((c == 'C' || c == 'D') && (k == '4' || k == '5')) {
    // Here the digit is the kind for both letters. D4 gives 4, which does not collide with the 1
    // to 3 of D0 to D2.
    d_advance(di, 2);
    return c == 'C' ? d_make_ctor(di, k - '0', di->last_name)
                    : d_make_dtor(di, k - '0', di->last_name);
  }
  return nullptr;
}

[[gnu::always_inline]] inline demangle_component *d_unqualified_name(d_info *di)
{
  char peek = d_peek(di);
  if (ISDIGIT(peek))
    return d_source_name(di);
  if (ISLOWER(peek)) {
    demangle_component *ret = d_operator_name(di);
    // "operator " has nine characters and the two code letters are already counted in the symbol's
    // length, hence 7 more plus the operator's own text. Casts and vendor operators are not
    // adjusted here.
    if (ret && ret->type == DMC_OPERATOR)
      di->expansion += ret->u.s_operator.op->len + 7;
    return ret;
  }
  if (peek == 'C' || peek == 'D')
    return d_ctor_dtor_name(di);
  return nullptr;
}

// Substitution: S_, S<base 36>_, or S + a letter for a standard
// abbreviation.  PREFIX says whether it stands in a nested-name prefix,
// where a following constructor or destructor wants the full text.
demangle_component *d_substitution(d_info *di, int prefix)
{
  if (!d_check_char(di, 'S'))
    return nullptr;
  char c = d_next_char(di);
  // The digits are base 36 and offset by one, with S_ as entry 0. S0_ is entry 1, SA_ is 10 + 1 =
  // 11 and S10_ is 36 + 1 = 37.
  if (c == '_' || ISDIGIT(c) || ISUPPER(c)) {
    long id = 0;
    if (c != '_') {
      do {
        if (ISDIGIT(c))
          id = id * 36 + (c - '0');
        else if (ISUPPER(c))
          id = id * 36 + (c - 'A' + 10);
        else
          return nullptr;
        // Testing after every digit keeps id below next_sub before the next multiplication, so a
        // long run of digits fails early instead of overflowing.
        if (id >= di->next_sub)
          return nullptr;
        // At the end of the text this yields '\0', which is neither a digit nor a capital, so an
        // unfinished reference leaves the loop through the failure above.
        c = d_next_char(di);
      } while (c != '_');
      ++id;
    }
    // Tested again because the increment may have moved id just past the last entry, and because
    // S_ skips the loop altogether.
    if (id >= di->next_sub)
      return nullptr;
    // Counts references whose text the symbol does not spell out; d_demangle allows ten characters
    // for each in its size guess.
    ++di->did_subs;
    // The stored node itself is returned, not a copy, so one node can hang below several parents.
    // Changing a node that is already in the table would change each place that refers to it.
    return di->subs[id];
  }
  bool verbose = (di->options & DEMANGLE_VERBOSE) != 0;
  if (!verbose && prefix) {
    char peek = d_peek(di);
    if (peek == 'C' || peek == 'D')
      verbose = true;
  }
  for (const d_standard_sub_info &p : standard_subs) {
    if (p.code != c)
      continue;
    // In NSsC1Ev this makes the constructor print as basic_string, the real class name, rather
    // than string.
    if (p.set_last_name)
      di->last_name = d_make_sub(di, p.set_last_name, p.set_last_name_len);
    const char *s = verbose ? p.full : p.simple;
    int len = verbose ? p.full_len : p.simple_len;
    di->expansion += len;
    return d_make_sub(di, s, len);
  }
  return nullptr;
}

// CV-qualifiers: each letter wraps the next, the first outermost.  Returns
// where the qualified thing is to be stored, or null when storage ran out.
demangle_component **d_cv_qualifiers(d_info *di, demangle_component **pret, bool member_fn)
{
  char peek = d_peek(di);
  while (peek == 'r' || peek == 'V' || peek == 'K') {
    d_advance(di, 1);
    demangle_component_type t;
    if (peek == 'r') {
      t = member_fn ? DMC_RESTRICT_MEMBER : DMC_RESTRICT;
      // The amounts are the lengths of what d_print_mod writes: " restrict" and " volatile" have
      // nine characters, " const" has six.
      di->expansion += 9;
    } else if (peek == 'V') {
      t = member_fn ? DMC_VOLATILE_MEMBER : DMC_VOLATILE;
      di->expansion += 9;
    } else {
      t = member_fn ? DMC_CONST_MEMBER : DMC_CONST;
      di->expansion += 6;
    }
    *pret = d_make_comp(di, t, nullptr, nullptr);
    if (!*pret)
      return nullptr;
    // The next qualifier, or the qualified thing itself, goes into this node's left link. For VK
    // the result is volatile, const and then an empty slot that the caller must fill. Without any
    // qualifier PRET comes back unchanged.
    pret = &(*pret)->u.s_binary.left;
    peek = d_peek(di);
  }
  return pret;
}

demangle_component *d_prefix(d_info *di)
{
  // Null until a first part has been read, so NE reaches the 'E' with nothing to return and fails
  // in d_nested_name.
  demangle_component *ret = nullptr;
  for (;;) {
    char peek = d_peek(di);
    if (peek == '\0')
      return nullptr;
    demangle_component_type comb = DMC_QUALIFIED;
    demangle_component *dc;
    if (ISDIGIT(peek) || ISLOWER(peek) || peek == 'C' || peek == 'D')
      dc = d_unqualified_name(di);
    else if (peek == 'S')
      dc = d_substitution(di, 1);
    else if (peek == 'I') {
      // Template arguments need a name in front of them.
      if (!ret)
        return nullptr;
      comb = DMC_TEMPLATE_INST;
      dc = d_template_args(di);
    } else if (peek == 'T')
      dc = d_template_param(di);
    else if (peek == 'E')
      return ret;
    else
      return nullptr;
    if (!dc)
      return nullptr;
    // Parts are joined from the left: N1A1B1CE becomes ((A, B), C). Template arguments join in the
    // same way but with their own kind, so they cover everything read before them.
    ret = ret ? d_make_comp(di, comb, ret, dc) : dc;
    // Each inner prefix becomes a substitution, but the complete name before 'E' does not, since
    // d_type adds that one when the name stands for a type. N1A1B1CE adds A and A::B here. A part
    // read through 'S' is not added either.
    if (peek != 'S' && d_peek(di) != 'E' && !d_add_substitution(di, ret))
      return nullptr;
  }
}

demangle_component *d_nested_name(d_info *di)
{
  if (!d_check_char(di, 'N'))
    return nullptr;
  demangle_component *ret = nullptr;
  // These qualifiers belong to the member function's object, so NK1A1fE describes A::f with const
  // after its parameters. They become the outermost nodes, with the name stored underneath.
  demangle_component **pret = d_cv_qualifiers(di, &ret, true);
  if (!pret)
    return nullptr;
  *pret = d_prefix(di);
  if (!*pret || !d_check_char(di, 'E'))
    return nullptr;
  return ret;
}

bool d_discriminator(d_info *di)
{
  // The discriminator is optional. Its number is checked and then dropped, so local entities of
  // the same name in one function print alike.
  if (d_peek(di) != '_')
    return true;
  d_advance(di, 1);
  long num;
  return d_number(di, &num) && num >= 0;
}

demangle_component *d_local_name(d_info *di)
{
  if (!d_check_char(di, 'Z'))
    return nullptr;
  // Passing 0 makes d_encoding read the parameters too, even if the caller wants only names;
  // otherwise the cursor would not stand at the 'E' that closes the function. A null result is
  // caught when the pair is made.
  demangle_component *function = d_encoding(di, 0);
  if (!d_check_char(di, 'E'))
    return nullptr;
  // An 's' in place of a name stands for a string literal inside the function, which has no name
  // and gets a fixed text.
  if (d_peek(di) == 's') {
    d_advance(di, 1);
    if (!d_discriminator(di))
      return nullptr;
    static const char lit[] = "string literal";
    return d_make_comp(di, DMC_LOCAL, function, d_make_name(di, lit, sizeof lit - 1));
  }
  demangle_component *name = d_name(di);
  if (!d_discriminator(di))
    return nullptr;
  return d_make_comp(di, DMC_LOCAL, function, name);
}

demangle_component *d_name(d_info *di)
{
  depth_guard g(di);
  if (!g.ok)
    return nullptr;
  char peek = d_peek(di);
  demangle_component *dc;
  switch (peek) {
  case 'N': return d_nested_name(di);
  case 'Z': return d_local_name(di);
  case 'S': {
    bool subst = false;
    // "St" and a name form a new qualified name, so unlike the results of d_substitution it still
    // has to be entered in the table when template arguments follow.
    if (d_peek_next(di) == 't') {
      d_advance(di, 2);
      static const char std_name[] = "std";
      demangle_component *std_comp = d_make_name(di, std_name, 3);
      dc = d_make_comp(di, DMC_QUALIFIED, std_comp, d_unqualified_name(di));
      di->expansion += 3;
    } else {
      dc = d_substitution(di, 0);
      subst = true;
    }
    if (d_peek(di) == 'I') {
      // The template's name is a candidate before its arguments are read. A name that came from
      // d_substitution is skipped, because a second entry would shift the numbers of later ones.
      if (!subst && !d_add_substitution(di, dc))
        return nullptr;
      dc = d_make_comp(di, DMC_TEMPLATE_INST, dc, d_template_args(di));
    }
    return dc;
  }
  default:
    dc = d_unqualified_name(di);
    if (d_peek(di) == 'I') {
      // In _Z1fIiEvT_ this makes f itself entry 0. The instance f<int> is not added here; d_type
      // does that when a name is used as a type.
      if (!d_add_substitution(di, dc))
        return nullptr;
      dc = d_make_comp(di, DMC_TEMPLATE_INST, dc, d_template_args(di));
    }
    return dc;
  }
}

// Checks and skips the offsets of a thunk, which do not print. The form is h<number>_ or
// v<number>_<number>_. C is the letter when the caller has already read it, and '\0' asks for it
// to be read here.
bool d_call_offset(d_info *di, char c)
{
  long offset;
  if (c == '\0')
    c = d_next_char(di);
  if (c == 'h') {
    if (!d_number(di, &offset))
      return false;
  } else if (c == 'v') {
    if (!d_number(di, &offset) || !d_check_char(di, '_') || !d_number(di, &offset))
      return false;
  } else
    return false;
  return d_check_char(di, '_');
}

demangle_component *d_special_name(d_info *di)
{
  // The introducing phrase is first guessed at 20 characters. The cases below lower that to 15 for
  // a vtable and 10 for a VTT, and raise it to 25 for a construction vtable.
  di->expansion += 20;
  if (d_check_char(di, 'T')) {
    switch (d_next_char(di)) {
    case 'V': di->expansion -= 5; return d_make_comp(di, DMC_VTABLE, d_type(di), nullptr);
    case 'T': di->expansion -= 10; return d_make_comp(di, DMC_VTT, d_type(di), nullptr);
    case 'I': return d_make_comp(di, DMC_TYPEINFO, d_type(di), nullptr);
    case 'S': return d_make_comp(di, DMC_TYPEINFO_NAME, d_type(di), nullptr);
    case 'F': return d_make_comp(di, DMC_TYPEINFO_FN, d_type(di), nullptr);
    case 'J': return d_make_comp(di, DMC_JAVA_CLASS, d_type(di), nullptr);
    case 'h':
      if (!d_call_offset(di, 'h'))
        return nullptr;
      return d_make_comp(di, DMC_THUNK, d_encoding(di, 0), nullptr);
    case 'v':
      if (!d_call_offset(di, 'v'))
        return nullptr;
      return d_make_comp(di, DMC_VIRTUAL_THUNK, d_encoding(di, 0), nullptr);
    case 'c':
      // A covariant thunk has two offsets, each with its own letter, one after the other.
      if (!d_call_offset(di, '\0') || !d_call_offset(di, '\0'))
        return nullptr;
      return d_make_comp(di, DMC_COVARIANT_THUNK, d_encoding(di, 0), nullptr);
    case 'C': {
      di->expansion += 5;
      // The derived class comes first in the symbol but prints last.
      demangle_component *derived = d_type(di);
      long offset;
      // The offset between the two types has to be present and not negative, but it is not kept.
      if (!d_number(di, &offset) || offset < 0 || !d_check_char(di, '_'))
        return nullptr;
      demangle_component *base = d_type(di);
      return d_make_comp(di, DMC_CTOR_VTABLE, base, derived);
    }
    default: return nullptr;
    }
  }
  if (d_check_char(di, 'G')) {
    switch (d_next_char(di)) {
    case 'V': return d_make_comp(di, DMC_GUARD_VAR, d_name(di), nullptr);
    case 'R': return d_make_comp(di, DMC_REF_TEMPORARY, d_name(di), nullptr);
    default: return nullptr;
    }
  }
  return nullptr;
}

bool is_ctor_dtor_or_conversion(const demangle_component *dc)
{
  // Follows the right links, because the last part of a qualified or local name is the one that
  // tells what the function is.
  while (dc) {
    switch (dc->type) {
    case DMC_QUALIFIED:
    case DMC_LOCAL: dc = dc->u.s_binary.right; break;
    case DMC_CTOR:
    case DMC_DTOR:
    case DMC_CAST: return true;
    default: return false;
    }
  }
  return false;
}

// A function's type carries its return type when the function is a
// template instance other than a constructor, destructor or conversion.
bool has_return_type(const demangle_component *dc)
{
  while (dc) {
    switch (dc->type) {
    case DMC_LOCAL: dc = dc->u.s_binary.right; break;
    // In _Z1fIiEvT_ the name is a template instance, so the v after it is the return type. In
    // _ZN1AC1IiEET_ the instance's left side ends in a constructor, so the first type there is
    // already a parameter.
    case DMC_TEMPLATE_INST: return !is_ctor_dtor_or_conversion(dc->u.s_binary.left);
    case DMC_RESTRICT_MEMBER:
    case DMC_VOLATILE_MEMBER:
    case DMC_CONST_MEMBER: dc = dc->u.s_binary.left; break;
    default: return false;
    }
  }
  return false;
}

// d_type for the commonest types, the builtins, without the call: the same
// depth bound, component and expansion.
inline demangle_component *d_type_or_builtin(d_info *di)
{
  char peek = d_peek(di);
  if (peek >= 'a' && peek <= 'z') {
    const demangle_builtin_type_info *t = &cplus_demangle_builtin_types[peek - 'a'];
    // Letters without a name, such as the qualifier r or the vendor prefix u, go on to d_type,
    // which knows what to do with them.
    if (t->name) {
      if (di->depth + 1 > MAX_PARSE_DEPTH)
        return nullptr;
      demangle_component *ret = d_make_builtin(di, t);
      di->expansion += t->len;
      d_advance(di, 1);
      return ret;
    }
  }
  return d_type(di);
}

demangle_component *d_bare_function_type(d_info *di, bool has_return)
{
  demangle_component *return_type = nullptr;
  demangle_component *tl = nullptr;
  // Points at the link the next element goes into, so the list grows at its tail and keeps the
  // order of the symbol without being searched.
  demangle_component **ptl = &tl;
  for (;;) {
    char peek = d_peek(di);
    // The list has no count. It runs to the end of the symbol or to the 'E' of an enclosing
    // construct, which is left for the caller to consume.
    if (peek == '\0' || peek == 'E')
      break;
    demangle_component *type = d_type_or_builtin(di);
    if (!type)
      return nullptr;
    // The first type is the return type when one is present, and the flag is cleared so that the
    // others become parameters.
    if (has_return) {
      return_type = type;
      has_return = false;
    } else {
      *ptl = d_make_comp(di, DMC_ARG_LIST, type, nullptr);
      if (!*ptl)
        return nullptr;
      ptl = &(*ptl)->u.s_binary.right;
    }
  }
  // Even a function without parameters is written with a v, so no parameter type at all means
  // malformed text.
  if (!tl)
    return nullptr;
  // (void) is an empty parameter list.
  if (!tl->u.s_binary.right && tl->u.s_binary.left->type == DMC_BUILTIN &&
      tl->u.s_binary.left->u.s_builtin.type->print == D_PRINT_VOID) {
    // The word void will not print, so the characters added when the type was read are taken off
    // the size guess again. The null list then prints as ().
    di->expansion -= tl->u.s_binary.left->u.s_builtin.type->len;
    tl = nullptr;
  }
  return d_make_comp(di, DMC_FUNCTION_TYPE, return_type, tl);
}

demangle_component *d_encoding(d_info *di, int top_level)
{
  depth_guard g(di);
  if (!g.ok)
    return nullptr;
  char peek = d_peek(di);
  if (peek == 'G' || peek == 'T')
    return d_special_name(di);
  demangle_component *dc = d_name(di);
  // Leaves the parameter text unread. That is accepted because d_parse insists on reaching the end
  // of the symbol only when DEMANGLE_PARAMS is set.
  if (dc && top_level && !(di->options & DEMANGLE_PARAMS)) {
    // Only the name is wanted: drop the qualifiers of the object.
    while (is_member_qual(dc))
      dc = dc->u.s_binary.left;
    if (dc && dc->type == DMC_LOCAL) {
      demangle_component *dcr = dc->u.s_binary.right;
      while (is_member_qual(dcr))
        dcr = dcr->u.s_binary.left;
      dc->u.s_binary.right = dcr;
    }
    return dc;
  }
  peek = d_peek(di);
  // Nothing follows the name of a variable, or of a function named without its type, so the name
  // is the whole encoding.
  if (!dc || peek == '\0' || peek == 'E')
    return dc;
  demangle_component *ftype = d_bare_function_type(di, has_return_type(dc));
  // The return type still has to be parsed to find where the parameters begin, so it is removed
  // afterwards. The function type was made just now and is not in the substitution table, so no
  // other part of the tree sees the change.
  if (ftype && top_level && (di->options & DEMANGLE_RET_DROP) && ftype->type == DMC_FUNCTION_TYPE)
    ftype->u.s_binary.left = nullptr;
  return d_make_comp(di, DMC_FUNCTION_NAME, dc, ftype);
}

demangle_component *d_template_param(d_info *di)
{
  if (!d_check_char(di, 'T'))
    return nullptr;
  long param = 0;
  // Numbered with the same offset as substitutions: T_ is parameter 0, T0_ is 1 and T1_ is 2. The
  // component holds just the index; the argument is looked up when printing.
  if (d_peek(di) != '_') {
    if (!d_number(di, &param) || param < 0)
      return nullptr;
    ++param;
  }
  if (!d_check_char(di, '_'))
    return nullptr;
  ++di->did_subs;
  return d_make_template_param(di, param);
}

demangle_component *d_function_type(d_info *di)
{
  if (!d_check_char(di, 'F'))
    return nullptr;
  // A 'Y' marks C linkage, which is accepted and does not print.
  if (d_peek(di) == 'Y')
    d_advance(di, 1);
  // A function type as such always carries its return type, so FviE is void with one int
  // parameter.
  demangle_component *ret = d_bare_function_type(di, true);
  if (!d_check_char(di, 'E'))
    return nullptr;
  return ret;
}

demangle_component *d_array_type(d_info *di)
{
  if (!d_check_char(di, 'A'))
    return nullptr;
  demangle_component *dim = nullptr;
  char peek = d_peek(di);
  if (ISDIGIT(peek)) {
    // The digits are kept as text and never converted, so A10_i stores the name "10" and a bound
    // of any size prints as written.
    const char *s = di->n;
    while (ISDIGIT(d_peek(di)))
      d_advance(di, 1);
    dim = d_make_name(di, s, static_cast<int>(di->n - s));
    if (!dim)
      return nullptr;
  } else if (peek != '_') {
    // A bound that depends on a template parameter is an expression rather than digits.
    dim = d_expression(di);
    if (!dim)
      return nullptr;
  }
  if (!d_check_char(di, '_'))
    return nullptr;
  return d_make_comp(di, DMC_ARRAY_TYPE, dim, d_type(di));
}

demangle_component *d_pointer_to_member_type(d_info *di)
{
  if (!d_check_char(di, 'M'))
    return nullptr;
  demangle_component *cl = d_type(di);
  demangle_component *mem = nullptr;
  // Qualifiers in front of the member type are those of a member function's object, so the member
  // kinds are used and they print after the parameters.
  demangle_component **pmem = d_cv_qualifiers(di, &mem, true);
  if (!pmem)
    return nullptr;
  *pmem = d_type(di);
  if (!*pmem)
    return nullptr;
  // True only if a qualifier was read, since d_cv_qualifiers otherwise returns the address it was
  // given.
  if (pmem != &mem) {
    // The qualified member type is the substitution candidate, in place of
    // the unqualified type that was just added.
    if (di->next_sub > 0 && di->subs[di->next_sub - 1] == *pmem)
      di->subs[di->next_sub - 1] = mem;
    else if (!d_add_substitution(di, mem))
      return nullptr;
  }
  return d_make_comp(di, DMC_MEMBER_POINTER, cl, mem);
}

demangle_component *d_expr_primary(d_info *di)
{
  if (!d_check_char(di, 'L'))
    return nullptr;
  demangle_component *ret;
  // L_Z...E names another symbol, whose complete encoding is nested here.
  if (d_peek(di) == '_')
    ret = cplus_demangle_mangled_name(di, 0);
  else {
    demangle_component *type = d_type(di);
    if (!type)
      return nullptr;
    // Lj5E prints as 5u, without the type's name, so the 12 characters that "unsigned int" added
    // to the size guess are taken off again.
    if (type->type == DMC_BUILTIN && type->u.s_builtin.type->print != D_PRINT_DEFAULT)
      di->expansion -= type->u.s_builtin.type->len;
    demangle_component_type t = DMC_LITERAL;
    if (d_peek(di) == 'n') {
      t = DMC_NEGATIVE_LITERAL;
      d_advance(di, 1);
    }
    // The value is taken as raw text up to the 'E'. Whether it makes sense for the type is not
    // checked here; d_print_literal decides how to show it.
    const char *s = di->n;
    while (d_peek(di) != 'E') {
      // Needed for the loop to end: d_advance does not move at the terminator, so text without an
      // 'E' would keep it running.
      if (d_peek(di) == '\0')
        return nullptr;
      d_advance(di, 1);
    }
    ret = d_make_comp(di, t, type, d_make_name(di, s, static_cast<int>(di->n - s)));
  }
  if (!d_check_char(di, 'E'))
    return nullptr;
  return ret;
}

demangle_component *d_expression(d_info *di)
{
  depth_guard g(di);
  if (!g.ok)
    return nullptr;
  char peek = d_peek(di);
  if (peek == 'L')
    return d_expr_primary(di);
  if (peek == 'T')
    return d_template_param(di);
  // sr is a name looked up inside a type: sr1A1x prints as A::x. Template arguments after the name
  // apply to the name alone, not to the qualified pair.
  if (peek == 's' && d_peek_next(di) == 'r') {
    d_advance(di, 2);
    demangle_component *type = d_type(di);
    demangle_component *name = d_unqualified_name(di);
    if (d_peek(di) == 'I') {
      demangle_component *args = d_template_args(di);
      name = d_make_comp(di, DMC_TEMPLATE_INST, name, args);
    }
    return d_make_comp(di, DMC_QUALIFIED, type, name);
  }
  demangle_component *op = d_operator_name(di);
  if (!op)
    return nullptr;
  int args;
  if (op->type == DMC_OPERATOR) {
    const demangle_operator_info *info = op->u.s_operator.op;
    // The operator's text replaces its two code letters, so ">>=" adds one character to the guess
    // and "+" takes one off.
    di->expansion += info->len - 2;
    // st applies sizeof to a type, so its operand must not be read as an expression as the operand
    // of sz is.
    if (std::strcmp(info->code, "st") == 0)
      return d_make_comp(di, DMC_UNARY, op, d_type(di));
    args = info->args;
  } else if (op->type == DMC_VENDOR_OPERATOR)
    args = op->u.s_extended_operator.args;
  else
    args = 1; // a cast
  switch (args) {
  case 1: return d_make_comp(di, DMC_UNARY, op, d_expression(di));
  case 2: {
    // The operands are read in separate statements on purpose. As arguments of one call they could
    // be evaluated in either order, and each call moves the shared cursor.
    demangle_component *left = d_expression(di);
    demangle_component *right = d_expression(di);
    return d_make_comp(di, DMC_BINARY, op, d_make_comp(di, DMC_BINARY_OPERANDS, left, right));
  }
  case 3: {
    demangle_component *first = d_expression(di);
    demangle_component *second = d_expression(di);
    demangle_component *third = d_expression(di);
    // Components have two links, so three operands are nested: the ternary holds the operator and
    // a pair of the first operand with a pair of the other two. d_print_comp_inner checks for
    // exactly this shape.
    demangle_component *rest = d_make_comp(di, DMC_TERNARY_OPERANDS2, second, third);
    return d_make_comp(di, DMC_TERNARY, op, d_make_comp(di, DMC_TERNARY_OPERANDS1, first, rest));
  }
  // Operators listed with no operands, such as cl, and vendor operators with none or more than
  // three are not accepted in expressions.
  default: return nullptr;
  }
}

inline demangle_component *d_template_arg(d_info *di)
{
  switch (d_peek(di)) {
  case 'X': {
    d_advance(di, 1);
    demangle_component *ret = d_expression(di);
    if (!d_check_char(di, 'E'))
      return nullptr;
    return ret;
  }
  // A literal brings its own closing 'E', unlike the general expression above, whose 'E' is
  // consumed here.
  case 'L': return d_expr_primary(di);
  default: return d_type_or_builtin(di);
  }
}

demangle_component *d_template_args(d_info *di)
{
  depth_guard g(di);
  if (!g.ok)
    return nullptr;
  // A constructor name after the arguments names the template, not the
  // last name read inside them.
  demangle_component *hold_last_name = di->last_name;
  if (!d_check_char(di, 'I'))
    return nullptr;
  demangle_component *al = nullptr;
  demangle_component **pal = &al;
  for (;;) {
    // An argument is read before looking for the closing 'E', so the empty list IE fails.
    demangle_component *a = d_template_arg(di);
    if (!a)
      return nullptr;
    *pal = d_make_comp(di, DMC_TEMPLATE_ARG_LIST, a, nullptr);
    if (!*pal)
      return nullptr;
    pal = &(*pal)->u.s_binary.right;
    if (d_check_char(di, 'E'))
      break;
  }
  di->last_name = hold_last_name;
  return al;
}

demangle_component *d_type(d_info *di)
{
  depth_guard g(di);
  if (!g.ok)
    return nullptr;
  char peek = d_peek(di);
  demangle_component *ret;
  if (peek == 'r' || peek == 'V' || peek == 'K') {
    // The caller's test of peek means at least one qualifier is read, so ret is set whenever this
    // does not return null.
    demangle_component **pret = d_cv_qualifiers(di, &ret, false);
    if (!pret)
      return nullptr;
    *pret = d_type_or_builtin(di);
    // A run of qualifiers and the type below it make one entry: VKi adds volatile const int but
    // not const int. A class or pointer underneath has already added itself, so it gets the lower
    // number.
    if (!*pret || !d_add_substitution(di, ret))
      return nullptr;
    return ret;
  }
  // Builtins and types that came out of the table unchanged must not be entered, or later
  // references would point at the wrong entries.
  bool can_subst = true;
  switch (peek) {
  case 'a':
  case 'b':
  case 'c':
  case 'd':
  case 'e':
  case 'f':
  case 'g':
  case 'h':
  case 'i':
  case 'j':
  case 'l':
  case 'm':
  case 'n':
  case 'o':
  case 's':
  case 't':
  case 'v':
  case 'w':
  case 'x':
  case 'y':
  case 'z': {
    const demangle_builtin_type_info *t = &cplus_demangle_builtin_types[peek - 'a'];
    ret = d_make_builtin(di, t);
    di->expansion += t->len;
    can_subst = false;
    d_advance(di, 1);
    break;
  }
  case 'u':
    d_advance(di, 1);
    ret = d_make_comp(di, DMC_VENDOR_BUILTIN, d_source_name(di), nullptr);
    break;
  case 'F': ret = d_function_type(di); break;
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9':
  case 'N':
  case 'Z': ret = d_name(di); break;
  case 'A': ret = d_array_type(di); break;
  case 'M': ret = d_pointer_to_member_type(di); break;
  case 'T':
    ret = d_template_param(di);
    if (d_peek(di) == 'I') {
      // The bare parameter is entered first and the instance made from it afterwards, at the end
      // of the function, so the two get consecutive numbers unless the arguments add entries
      // between them.
      if (!d_add_substitution(di, ret))
        return nullptr;
      ret = d_make_comp(di, DMC_TEMPLATE_INST, ret, d_template_args(di));
    }
    break;
  case 'S': {
    char next = d_peek_next(di);
    if (ISDIGIT(next) || next == '_' || ISUPPER(next)) {
      ret = d_substitution(di, 0);
      // A reference with template arguments is a new type and becomes a candidate; one without is
      // already in the table.
      if (d_peek(di) == 'I')
        ret = d_make_comp(di, DMC_TEMPLATE_INST, ret, d_template_args(di));
      else
        can_subst = false;
    } else {
      ret = d_name(di);
      // A lone abbreviation such as Ss is not a candidate, while SaIcE and St1A are, because they
      // come back as an instance and a qualified name.
      if (ret && ret->type == DMC_STD_ABBREV)
        can_subst = false;
    }
    break;
  }
  case 'P':
    d_advance(di, 1);
    // The pointed-to type is parsed first and so enters the table first: in PPi, S_ is int* and
    // S0_ is int**.
    ret = d_make_comp(di, DMC_POINTER, d_type_or_builtin(di), nullptr);
    break;
  case 'R':
    d_advance(di, 1);
    ret = d_make_comp(di, DMC_REFERENCE, d_type_or_builtin(di), nullptr);
    break;
  case 'C':
    d_advance(di, 1);
    ret = d_make_comp(di, DMC_COMPLEX, d_type(di), nullptr);
    break;
  case 'G':
    d_advance(di, 1);
    ret = d_make_comp(di, DMC_IMAGINARY, d_type(di), nullptr);
    break;
  case 'U': {
    d_advance(di, 1);
    demangle_component *name = d_source_name(di);
    demangle_component *type = d_type(di);
    // The symbol gives the qualifier's name before the type, but the type goes on the left, where
    // d_print_modifier expects the thing being modified.
    ret = d_make_comp(di, DMC_VENDOR_QUALIFIER, type, name);
    break;
  }
  default: return nullptr;
  }
  // A null result also fails here. When nothing is to be added, a null ret is simply returned
  // below.
  if (can_subst && !d_add_substitution(di, ret))
    return nullptr;
  return ret;
}

} // namespace

// ---------------------------------------------------------------------------
// Public parser entry points

int cplus_demangle_fill_name(demangle_component *p, const char *s, int len)
{
  // Returns 1 on success. On failure it returns 0 and leaves P untouched.
  if (!p || !s || len == 0)
    return 0;
  p->type = DMC_NAME;
  p->u.s_name.s = s;
  p->u.s_name.len = len;
  return 1;
}

int cplus_demangle_fill_extended_operator(demangle_component *p, int args, demangle_component *name)
{
  if (!p || args < 0 || !name)
    return 0;
  p->type = DMC_VENDOR_OPERATOR;
  p->u.s_extended_operator.args = args;
  p->u.s_extended_operator.name = name;
  return 1;
}

namespace {

int fill_ctor_dtor(demangle_component *p, demangle_component_type type, int kind,
                   demangle_component *name)
{
  if (!p || !name)
    return 0;
  p->type = type;
  // s_ctor and s_dtor share one layout.
  p->u.s_ctor.kind = kind;
  p->u.s_ctor.name = name;
  return 1;
}

} // namespace

int cplus_demangle_fill_ctor(demangle_component *p, int kind, demangle_component *name)
{
  return fill_ctor_dtor(p, DMC_CTOR, kind, name);
}

int cplus_demangle_fill_dtor(demangle_component *p, int kind, demangle_component *name)
{
  return fill_ctor_dtor(p, DMC_DTOR, kind, name);
}

// Sets the counters but not the comps and subs arrays. The caller must point these at room for
// num_comps and num_subs entries before parsing starts, as d_init_storage does.
void cplus_demangle_init_info(const char *mangled, int options, size_t len, d_info *di)
{
  di->s = mangled;
  di->send = mangled + len;
  di->options = options;
  di->n = mangled;
  // The narrowing to int relies on the caller having bounded the length; d_parse rejects anything
  // above MAX_SYMBOL first.
  di->num_comps = static_cast<int>(2 * len);
  di->next_comp = 0;
  di->num_subs = static_cast<int>(len);
  di->next_sub = 0;
  di->did_subs = 0;
  di->last_name = nullptr;
  di->expansion = 0;
  di->depth = 0;
}

demangle_component *cplus_demangle_mangled_name(d_info *di, int top_level)
{
  if (!d_check_char(di, '_') || !d_check_char(di, 'Z'))
    return nullptr;
  return d_encoding(di, top_level);
}

demangle_component *cplus_demangle_type(d_info *di)
{
  return d_type(di);
}

// ---------------------------------------------------------------------------
// Printer

namespace {

// One level of template scope. The records live in the frames of the functions that push them, so
// none may stay linked once its function has returned.
struct d_print_template {
  d_print_template *next;
  // A template instance, or a cast's target that is one; its right link is the argument list in
  // which parameters are looked up.
  const demangle_component *template_decl;
};

// A modifier or declarator waiting for its place in the text. C++ writes parts of a type around
// the name, so an outer part waits while the inner type prints, and whichever function finds the
// right spot writes it.
struct d_pending_mod {
  d_pending_mod *next;
  const demangle_component *mod;
  // Set by whoever writes the modifier, so that the function that pushed it does not write it
  // again.
  int printed;
  // The template scope at the time of pushing. d_print_mod_list puts it back while the modifier
  // prints, because by then another scope may be in force.
  d_print_template *templates;
};

// A template instance already printed in this call whose text can be
// copied instead of printed again: one whose subtree holds only the
// components of pure_for_cache (names, qualifiers, pointers, builtins,
// nested instances...).  Such a subtree prints the same text wherever it
// stands: an instance hides the pending modifiers from its parts, and none
// of these components looks at the template stack.  The text printed
// before it matters only where an instance looks at the last character
// before its '<' (a '<' there gets a blank) while the subtree has printed
// nothing yet, which takes an instance whose name prints nothing; such an
// entry is kept for that character only.  Substitutions make the same
// subtree print many times (std::basic_string<char, std::char_traits<char>,
// std::allocator<char> > in every member of a std::map of strings).
struct d_print_cached {
  const demangle_component *dc;
  // An offset rather than a pointer, since the buffer may move when it grows. Output is only ever
  // appended, so text once written stays at its offset.
  size_t off;
  size_t len;
  // The steps the printing of the subtree below the instance took: a copy
  // uses them up as printing again would.  They also bound the depth the
  // subtree reaches below the instance.
  long steps;
  // Whether the text depends on the character before it, and that
  // character when it does.
  bool reads_before;
  char before;
};

// Must not exceed the number of bits in cache_used, which has one bit for each slot.
constexpr int PRINT_CACHE_SIZE = 32;

struct d_print_info {
  int options;
  // Null marks a failed printing.
  char *buf;
  size_t len;
  size_t alc;
  // Appends that end at or below this need no check: the smaller of alc
  // and MAX_OUTPUT, or 0 once printing failed.
  size_t limit;
  // Tells exhausted memory apart from a bad tree; both leave buf null. The value reaches the
  // caller through palc.
  int allocation_failure;
  d_print_template *templates;
  d_pending_mod *modifiers;
  int depth;
  // Counts components visited, which bounds the time. The depth alone would not, because shared
  // nodes can make a shallow tree very long to print.
  long steps;
  // Since the innermost template instance being printed began, at
  // region_start: whether a component outside pure_for_cache was printed,
  // and whether the character before region_start was looked at.
  bool impure;
  bool reads_before;
  size_t region_start;
  // Bit I set: cache[I] holds an entry.
  unsigned cache_used;
  d_print_cached cache[PRINT_CACHE_SIZE];
};

bool d_print_saw_error(const d_print_info *dpi)
{
  return dpi->buf == nullptr;
}

void d_print_error(d_print_info *dpi)
{
  std::free(dpi->buf);
  dpi->buf = nullptr;
  // Has to fall to 0 together with the buffer. The appending functions look at the limit alone
  // before they write, so a stale limit would let them write through a null pointer.
  dpi->limit = 0;
}

bool d_print_resize(d_print_info *dpi, size_t add)
{
  if (!dpi->buf)
    return false;
  size_t need = dpi->len + add;
  if (need > MAX_OUTPUT) {
    // Runaway output from a hostile symbol is an error, not a result.
    d_print_error(dpi);
    return false;
  }
  if (need <= dpi->alc)
    return true;
  // Doubling keeps the number of reallocations small: from 100 bytes, a need of 250 goes through
  // 200 to 400.
  size_t newalc = dpi->alc ? dpi->alc : 1;
  while (newalc < need)
    newalc *= 2;
  char *newbuf = static_cast<char *>(std::realloc(dpi->buf, newalc));
  if (!newbuf) {
    std::free(dpi->buf);
    dpi->buf = nullptr;
    dpi->limit = 0;
    dpi->allocation_failure = 1;
    return false;
  }
  dpi->buf = newbuf;
  dpi->alc = newalc;
  // Doubling can take the allocation beyond the cap, for example from 3 MiB to 6 MiB. The limit
  // then stays at 4 MiB, so the next excess goes through the check above and fails.
  dpi->limit = newalc < MAX_OUTPUT ? newalc : MAX_OUTPUT;
  return true;
}

void d_append_buffer_slow(d_print_info *dpi, const char *s, size_t l)
{
  if (!d_print_resize(dpi, l))
    return;
  std::memcpy(dpi->buf + dpi->len, s, l);
  dpi->len += l;
}

// Copies L bytes, 1 <= L: most pieces of a name are a few bytes long, for
// which a call of memcpy costs more than the copy.  Two copies that may
// overlap in the middle cover every length of a range.
inline void copy_piece(char *to, const char *from, size_t l)
{
  if (l >= 8 && l <= 16) {
    // For 11 bytes this copies bytes 0 to 7 and then 3 to 10; the middle is written twice with the
    // same values.
    std::memcpy(to, from, 8);
    std::memcpy(to + l - 8, from + l - 8, 8);
  } else if (l >= 4 && l < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + l - 4, from + l - 4, 4);
  } else if (l < 4) {
    // Three assignments cover lengths 1 to 3. The indices are 0, 0, 0 for one byte, 0, 1, 1 for
    // two and 0, 1, 2 for three.
    to[0] = from[0];
    to[l / 2] = from[l / 2];
    to[l - 1] = from[l - 1];
  } else
    std::memcpy(to, from, l);
}

inline void d_append_buffer(d_print_info *dpi, const char *s, size_t l)
{
  // An empty piece takes the slow way because copy_piece touches the first and last byte. After a
  // failure the limit is 0, which sends everything there, and d_print_resize then refuses it.
  if (l != 0 && dpi->len + l <= dpi->limit) {
    copy_piece(dpi->buf + dpi->len, s, l);
    dpi->len += l;
    return;
  }
  d_append_buffer_slow(dpi, s, l);
}

inline void d_append_char(d_print_info *dpi, char c)
{
  if (dpi->len < dpi->limit) {
    dpi->buf[dpi->len++] = c;
    return;
  }
  d_append_buffer_slow(dpi, &c, 1);
}

// A builtin type's name, in Java's spelling under DEMANGLE_JAVA.
inline void d_print_builtin(d_print_info *dpi, const demangle_builtin_type_info *t)
{
  if (dpi->options & DEMANGLE_JAVA)
    d_append_buffer(dpi, t->java_name, t->java_len);
  else
    d_append_buffer(dpi, t->name, t->len);
}

void d_append_string(d_print_info *dpi, const char *s)
{
  d_append_buffer(dpi, s, std::strlen(s));
}

template <size_t N>
inline void d_append_lit(d_print_info *dpi, const char (&s)[N])
{
  d_append_buffer(dpi, s, N - 1);
}

// Appends a copy of LEN bytes printed earlier at OFF.
void d_append_own(d_print_info *dpi, size_t off, size_t len)
{
  // The resize must come first, since it may move the buffer. The source is addressed by offset
  // afterwards and lies wholly below len, so it does not overlap the destination.
  if (!d_print_resize(dpi, len))
    return;
  std::memcpy(dpi->buf + dpi->len, dpi->buf + off, len);
  dpi->len += len;
}

char d_last_char(const d_print_info *dpi)
{
  // An empty or failed output gives '\0', which matches none of the characters that callers
  // compare with.
  return dpi->buf && dpi->len > 0 ? dpi->buf[dpi->len - 1] : '\0';
}

void d_append_scope(d_print_info *dpi)
{
  if (dpi->options & DEMANGLE_JAVA)
    d_append_char(dpi, '.');
  else
    d_append_lit(dpi, "::");
}

void d_print_comp(d_print_info *dpi, const demangle_component *dc);
void d_print_mod_list(d_print_info *dpi, d_pending_mod *mods, bool suffix);
void d_print_mod(d_print_info *dpi, const demangle_component *mod);
void d_print_function_type(d_print_info *dpi, const demangle_component *dc, d_pending_mod *mods);
void d_print_array_type(d_print_info *dpi, const demangle_component *dc, d_pending_mod *mods);

// A character that a __U escape may turn into: anything but the control
// characters (C0, DEL and C1), which would let a symbol put terminal
// control sequences, or a string-ending NUL, into the debugger's output.
bool java_char_printable(unsigned long c)
{
  return c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0);
}

// Java names carry non-ASCII characters as __U<hex>_.  An escape whose
// character is not printable stays as it is written.
void d_print_java_identifier(d_print_info *dpi, const char *name, int len)
{
  const char *end = name + len;
  for (const char *p = name; p < end; ++p) {
    if (end - p > 3 && p[0] == '_' && p[1] == '_' && p[2] == 'U') {
      unsigned long c = 0;
      const char *q = p + 3;
      // Stops once the value exceeds one byte, so long digit strings cannot overflow it. __Ue9_
      // becomes the byte 0xe9, while __U100_ reaches 0x100, fails the test below and stays as
      // written.
      while (q < end && hex_p(*q) && c <= 0xff) {
        c = c * 16 + hex_value(*q);
        ++q;
      }
      if (q < end && *q == '_' && q > p + 3 && c <= 0xff && java_char_printable(c)) {
        d_append_char(dpi, static_cast<char>(c));
        // Leaves p on the closing underscore, which the loop's own increment then steps over.
        p = q;
        continue;
      }
    }
    d_append_char(dpi, *p);
  }
}

void d_print_template_args_in_brackets(d_print_info *dpi, const demangle_component *args)
{
  // Nothing of the current instance has been written, so the character looked at next belongs to
  // the text before it. The cache entry is then good only after the same character.
  if (dpi->len <= dpi->region_start)
    dpi->reads_before = true;
  // Keeps the name operator< apart from its argument list: operator< <int>.
  if (d_last_char(dpi) == '<')
    d_append_char(dpi, ' ');
  d_append_char(dpi, '<');
  d_print_comp(dpi, args);
  // Nested instances close with a blank between the brackets, as in A<B<int> >.
  if (d_last_char(dpi) == '>')
    d_append_char(dpi, ' ');
  d_append_char(dpi, '>');
}

void d_print_cast(d_print_info *dpi, const demangle_component *dc)
{
  const demangle_component *type = dc->u.s_binary.left;
  if (type->type != DMC_TEMPLATE_INST) {
    d_print_comp(dpi, type);
    return;
  }
  // The cast's own template arguments resolve parameters in its name.
  d_pending_mod *hold_dpm = dpi->modifiers;
  dpi->modifiers = nullptr;
  d_print_template dpt{dpi->templates, type};
  dpi->templates = &dpt;
  d_print_comp(dpi, type->u.s_binary.left);
  dpi->templates = dpt.next;
  // The arguments themselves belong to the surrounding scope, so the cast's scope is taken off
  // before they print. The pending modifiers stay hidden until both parts are out.
  d_print_template_args_in_brackets(dpi, type->u.s_binary.right);
  dpi->modifiers = hold_dpm;
}

void d_print_expr_op(d_print_info *dpi, const demangle_component *dc)
{
  // Inside an expression just the symbol is wanted. d_print_comp would put the word "operator" in
  // front of it.
  if (dc->type == DMC_OPERATOR)
    d_append_buffer(dpi, dc->u.s_operator.op->name, dc->u.s_operator.op->len);
  else
    d_print_comp(dpi, dc);
}

void d_print_function_name(d_print_info *dpi, const demangle_component *dc)
{
  // Room for three qualifiers and the name itself, or a mix with those of a local name. More
  // entries than that are treated as an error.
  d_pending_mod adpm[4];
  int i = 0;
  d_pending_mod *hold_modifiers = dpi->modifiers;
  const demangle_component *typed_name = dc->u.s_binary.left;
  while (typed_name) {
    if (i >= 4) {
      d_print_error(dpi);
      return;
    }
    // The name is queued like a modifier so that the function type can place it between the return
    // type and the parameters. It keeps the scope from before the push below, so parameters within
    // the name resolve in the enclosing template.
    adpm[i] = {dpi->modifiers, typed_name, 0, dpi->templates};
    dpi->modifiers = &adpm[i];
    ++i;
    if (!is_member_qual(typed_name))
      break;
    typed_name = typed_name->u.s_binary.left;
  }
  if (!typed_name) {
    d_print_error(dpi);
    return;
  }
  d_print_template dpt{dpi->templates, typed_name};
  bool pushed_template = false;
  // The signature's T_ and its like refer to this instance's arguments, so it becomes the scope
  // while the type prints.
  if (typed_name->type == DMC_TEMPLATE_INST) {
    dpi->templates = &dpt;
    pushed_template = true;
  }
  if (typed_name->type == DMC_LOCAL) {
    // Qualifiers of a local function's object apply to this function.
    const demangle_component *local_name = typed_name->u.s_binary.right;
    // d_print_mod_list strips these qualifiers when it writes the local name. Queued here, they
    // come out after the parameter list instead.
    while (is_member_qual(local_name)) {
      if (i >= 4) {
        d_print_error(dpi);
        return;
      }
      adpm[i] = {dpi->modifiers, local_name, 0, dpi->templates};
      dpi->modifiers = &adpm[i];
      ++i;
      local_name = local_name->u.s_binary.left;
    }
  }
  // For _ZNK1A1fEi this prints everything, A::f(int) const: the function type takes the name from
  // the queue first and the qualifier after the parameters.
  d_print_comp(dpi, dc->u.s_binary.right);
  if (pushed_template)
    dpi->templates = dpt.next;
  // Whatever the type did not place is written now, the innermost entry first.
  while (i > 0) {
    --i;
    if (!adpm[i].printed) {
      d_append_char(dpi, ' ');
      d_print_mod(dpi, adpm[i].mod);
    }
  }
  dpi->modifiers = hold_modifiers;
}

void d_print_template_param(d_print_info *dpi, const demangle_component *dc)
{
  // A parameter outside any template instance has nothing to refer to.
  if (!dpi->templates) {
    d_print_error(dpi);
    return;
  }
  long i = dc->u.s_number.number;
  const demangle_component *a = dpi->templates->template_decl->u.s_binary.right;
  for (;;) {
    // Reached when the index is beyond the last argument, or when the chain holds something other
    // than arguments.
    if (!a || a->type != DMC_TEMPLATE_ARG_LIST) {
      d_print_error(dpi);
      return;
    }
    if (i <= 0)
      break;
    --i;
    a = a->u.s_binary.right;
  }
  // The argument was written in the enclosing template's context.
  d_print_template *hold = dpi->templates;
  // Without this step an argument that is itself T_ would find itself again and recurse until the
  // depth bound.
  dpi->templates = hold->next;
  d_print_comp(dpi, a->u.s_binary.left);
  dpi->templates = hold;
}

// A qualifier that is already pending (from a substitution that repeats
// it) prints only the type it qualifies.
bool qualifier_already_pending(const d_print_info *dpi, const demangle_component *dc)
{
  for (const d_pending_mod *p = dpi->modifiers; p; p = p->next) {
    if (p->printed)
      continue;
    // Only qualifiers directly around this one can repeat it. A pending pointer in between means
    // that the outer const qualifies something else.
    if (!is_plain_qual(p->mod->type))
      return false;
    if (p->mod->type == dc->type)
      return true;
  }
  return false;
}

void d_print_modifier(d_print_info *dpi, const demangle_component *dc)
{
  // The modifier waits while the type below it prints. For Pi that gives int and then *. For PFivE
  // the function type inside takes the pointer from the queue itself and the result is int (*)().
  d_pending_mod dpm{dpi->modifiers, dc, 0, dpi->templates};
  dpi->modifiers = &dpm;
  d_print_comp(dpi, dc->u.s_binary.left);
  if (!dpm.printed)
    d_print_mod(dpi, dc);
  dpi->modifiers = dpm.next;
}

void d_print_function_type_comp(d_print_info *dpi, const demangle_component *dc)
{
  if (dc->u.s_binary.left) {
    // The function is queued while its return type prints, because a return type that is itself a
    // pointer to a function has to wrap this one in its own declarator.
    d_pending_mod dpm{dpi->modifiers, dc, 0, dpi->templates};
    dpi->modifiers = &dpm;
    d_print_comp(dpi, dc->u.s_binary.left);
    dpi->modifiers = dpm.next;
    // The return type has already written this function, parameters included.
    if (dpm.printed)
      return;
    d_append_char(dpi, ' ');
  }
  d_print_function_type(dpi, dc, dpi->modifiers);
}

void d_print_array_comp(d_print_info *dpi, const demangle_component *dc)
{
  d_pending_mod *hold_modifiers = dpi->modifiers;
  d_pending_mod adpm[4];
  adpm[0] = {hold_modifiers, dc, 0, dpi->templates};
  dpi->modifiers = &adpm[0];
  int i = 1;
  // Qualifiers directly around an array belong to its elements.
  for (d_pending_mod *p = hold_modifiers; p && is_plain_qual(p->mod->type); p = p->next) {
    if (p->printed)
      continue;
    if (i >= 4) {
      d_print_error(dpi);
      return;
    }
    // The qualifier is copied in front of the array and the original marked as printed, so it
    // comes out once, next to the element type. KA3_i prints as int const [3].
    adpm[i] = *p;
    adpm[i].next = dpi->modifiers;
    dpi->modifiers = &adpm[i];
    p->printed = 1;
    ++i;
  }
  d_print_comp(dpi, dc->u.s_binary.right);
  dpi->modifiers = hold_modifiers;
  // An inner array or function has already placed this array, and the copied qualifiers with it.
  if (adpm[0].printed)
    return;
  for (int j = 1; j < i; ++j)
    d_print_mod(dpi, adpm[j].mod);
  d_print_array_type(dpi, dc, dpi->modifiers);
}

void d_print_member_pointer(d_print_info *dpi, const demangle_component *dc)
{
  d_pending_mod dpm{dpi->modifiers, dc, 0, dpi->templates};
  // The member's type prints first. If it is a function it takes this entry and writes int
  // (A::*)(); a plain type leaves it, and the lines below add the class, as in int A::*.
  dpi->modifiers = &dpm;
  d_print_comp(dpi, dc->u.s_binary.right);
  if (!dpm.printed) {
    d_append_char(dpi, ' ');
    d_print_comp(dpi, dc->u.s_binary.left);
    d_append_lit(dpi, "::*");
  }
  dpi->modifiers = dpm.next;
}

void d_print_list(d_print_info *dpi, const demangle_component *dc)
{
  demangle_component_type t = dc->type;
  // Elements are followed in a loop rather than by recursion, so a long parameter list does not
  // use up the depth bound.
  for (;;) {
    d_print_comp(dpi, dc->u.s_binary.left);
    dc = dc->u.s_binary.right;
    if (!dc)
      return;
    // A link to another kind of component cannot be continued as a list. The parser does not build
    // such chains.
    if (dc->type != t) {
      d_print_error(dpi);
      return;
    }
    d_append_lit(dpi, ", ");
  }
}

void d_print_literal(d_print_info *dpi, const demangle_component *dc)
{
  const demangle_component *type = dc->u.s_binary.left;
  const demangle_component *value = dc->u.s_binary.right;
  bool negative = dc->type == DMC_NEGATIVE_LITERAL;
  demangle_builtin_print kind = D_PRINT_DEFAULT;
  if (type->type == DMC_BUILTIN) {
    kind = type->u.s_builtin.type->print;
    // The range test depends on the integer kinds being consecutive in their enumeration, and the
    // suffix table below on their order. Lj5E prints 5u and Lin3E prints -3.
    if (kind >= D_PRINT_INT && kind <= D_PRINT_UNSIGNED_LONG_LONG && value->type == DMC_NAME) {
      static const char *const suffix[] = {"", "", "u", "l", "ul", "ll", "ull"};
      if (negative)
        d_append_char(dpi, '-');
      d_print_comp(dpi, value);
      d_append_string(dpi, suffix[kind]);
      return;
    }
    // Lb0E and Lb1E print as words. A bool with any other value falls through to the form with the
    // type in parentheses.
    if (kind == D_PRINT_BOOL && value->type == DMC_NAME && value->u.s_name.len == 1 && !negative) {
      if (value->u.s_name.s[0] == '0') {
        d_append_lit(dpi, "false");
        return;
      }
      if (value->u.s_name.s[0] == '1') {
        d_append_lit(dpi, "true");
        return;
      }
    }
  }
  // The general form names the type: Lc97E gives (char)97. A floating value is set in square
  // brackets, since the symbol holds its encoded digits and not a decimal number.
  d_append_char(dpi, '(');
  d_print_comp(dpi, type);
  d_append_char(dpi, ')');
  if (negative)
    d_append_char(dpi, '-');
  if (kind == D_PRINT_FLOAT)
    d_append_char(dpi, '[');
  d_print_comp(dpi, value);
  if (kind == D_PRINT_FLOAT)
    d_append_char(dpi, ']');
}

const char *special_name_text(demangle_component_type t)
{
  // Must cover each kind that d_print_comp_inner sends here, because the result goes straight to
  // strlen. The trailing blank is part of the text.
  switch (t) {
  case DMC_VTABLE: return "vtable for ";
  case DMC_VTT: return "VTT for ";
  case DMC_TYPEINFO: return "typeinfo for ";
  case DMC_TYPEINFO_NAME: return "typeinfo name for ";
  case DMC_TYPEINFO_FN: return "typeinfo fn for ";
  case DMC_THUNK: return "non-virtual thunk to ";
  case DMC_VIRTUAL_THUNK: return "virtual thunk to ";
  case DMC_COVARIANT_THUNK: return "covariant return thunk to ";
  case DMC_JAVA_CLASS: return "java Class for ";
  case DMC_GUARD_VAR: return "guard variable for ";
  case DMC_REF_TEMPORARY: return "reference temporary for ";
  default: return nullptr;
  }
}

constexpr uint64_t bit(demangle_component_type t)
{
  return uint64_t{1} << t;
}

// The components whose printing depends on nothing outside their subtree
// once a template instance above them has hidden the pending modifiers.
constexpr uint64_t PURE_FOR_CACHE =
    bit(DMC_NAME) | bit(DMC_QUALIFIED) | bit(DMC_TEMPLATE_INST) | bit(DMC_CTOR) | bit(DMC_DTOR) |
    bit(DMC_STD_ABBREV) | bit(DMC_RESTRICT) | bit(DMC_VOLATILE) | bit(DMC_CONST) |
    bit(DMC_POINTER) | bit(DMC_REFERENCE) | bit(DMC_COMPLEX) | bit(DMC_IMAGINARY) |
    bit(DMC_BUILTIN) | bit(DMC_VENDOR_BUILTIN) | bit(DMC_ARG_LIST) | bit(DMC_TEMPLATE_ARG_LIST) |
    bit(DMC_LITERAL) | bit(DMC_NEGATIVE_LITERAL);
static_assert(DMC_NEGATIVE_LITERAL < 64, "a component type per bit");

bool pure_for_cache(demangle_component_type t)
{
  // A hand-built tree may hold any value.
  return static_cast<unsigned>(t) < 64 && ((PURE_FOR_CACHE >> t) & 1);
}

int print_cache_slot(const demangle_component *dc)
{
  // Components lie in one array, so dividing by their size gives neighbours different slots. Nodes
  // 32 apart share one and the later replaces the earlier, which is why a lookup also compares the
  // node's address.
  return static_cast<int>((reinterpret_cast<uintptr_t>(dc) / sizeof(demangle_component)) %
                          PRINT_CACHE_SIZE);
}

void d_print_template_inst(d_print_info *dpi, const demangle_component *dc)
{
  // dpi->depth is one past the depth this instance was printed at.
  const int at = dpi->depth - 1;
  // Taken before anything prints, both for comparing with an entry and for storing a new one.
  const char before = d_last_char(dpi);
  const int slot = print_cache_slot(dc);
  d_print_cached *e = &dpi->cache[slot];
  // A copy is made only where printing again could not reach the depth
  // bound (the subtree is no deeper than its number of components), so the
  // bound needs no record of its own; elsewhere the subtree prints again.
  if ((dpi->cache_used & (1u << slot)) && e->dc == dc &&
      (!e->reads_before || e->before == before) && at + e->steps < MAX_PRINT_DEPTH) {
    // Copying is charged like printing, so a symbol reaches the step bound at the same point with
    // or without the cache.
    if (dpi->steps + e->steps > MAX_PRINT_STEPS) {
      d_print_error(dpi);
      return;
    }
    dpi->steps += e->steps;
    if (e->reads_before && dpi->len == dpi->region_start)
      dpi->reads_before = true;
    d_append_own(dpi, e->off, e->len);
    return;
  }
  const bool hold_impure = dpi->impure;
  const bool hold_reads_before = dpi->reads_before;
  const size_t hold_region_start = dpi->region_start;
  const size_t off = dpi->len;
  const long steps = dpi->steps;
  // The flags and the region start are set anew so that they describe this subtree alone. The
  // enclosing instance's values are kept aside and merged back at the end.
  dpi->impure = false;
  dpi->reads_before = false;
  dpi->region_start = off;

  d_pending_mod *hold = dpi->modifiers;
  // A modifier around an instance applies to the whole of it. Hidden here, a pointer to A<int>
  // prints as A<int>* and cannot slip in between the name and the arguments.
  dpi->modifiers = nullptr;
  d_print_comp(dpi, dc->u.s_binary.left);
  d_print_template_args_in_brackets(dpi, dc->u.s_binary.right);
  dpi->modifiers = hold;

  // Stored only after complete success. A nested instance may have used the same slot in the
  // meantime; it is then simply replaced.
  if (!dpi->impure && !d_print_saw_error(dpi)) {
    *e = {dc, off, dpi->len - off, dpi->steps - steps, dpi->reads_before, before};
    dpi->cache_used |= 1u << slot;
  }
  // The character before this instance is before the enclosing one's
  // region too when that region had printed nothing when this one began.
  dpi->reads_before = hold_reads_before || (dpi->reads_before && off == hold_region_start);
  dpi->region_start = hold_region_start;
  // What made this instance unfit for copying is also part of the one around it.
  dpi->impure = dpi->impure || hold_impure;
}

[[gnu::noinline]] void d_print_comp_inner(d_print_info *dpi, const demangle_component *dc)
{
  switch (dc->type) {
  case DMC_NAME:
    // The shortcut in d_print_comp leaves Java names to this case because they may contain
    // escapes.
    if (dpi->options & DEMANGLE_JAVA)
      d_print_java_identifier(dpi, dc->u.s_name.s, dc->u.s_name.len);
    else
      d_append_buffer(dpi, dc->u.s_name.s, dc->u.s_name.len);
    return;
  case DMC_QUALIFIED:
  case DMC_LOCAL:
    d_print_comp(dpi, dc->u.s_binary.left);
    d_append_scope(dpi);
    d_print_comp(dpi, dc->u.s_binary.right);
    return;
  case DMC_FUNCTION_NAME: d_print_function_name(dpi, dc); return;
  case DMC_TEMPLATE_INST: d_print_template_inst(dpi, dc); return;
  case DMC_TEMPLATE_PARAM: d_print_template_param(dpi, dc); return;
  // A constructor prints as its class's name; the kind does not show in the text.
  case DMC_CTOR: d_print_comp(dpi, dc->u.s_ctor.name); return;
  case DMC_DTOR:
    d_append_char(dpi, '~');
    d_print_comp(dpi, dc->u.s_dtor.name);
    return;
  case DMC_VTABLE:
  case DMC_VTT:
  case DMC_TYPEINFO:
  case DMC_TYPEINFO_NAME:
  case DMC_TYPEINFO_FN:
  case DMC_THUNK:
  case DMC_VIRTUAL_THUNK:
  case DMC_COVARIANT_THUNK:
  case DMC_JAVA_CLASS:
  case DMC_GUARD_VAR:
  case DMC_REF_TEMPORARY:
    d_append_string(dpi, special_name_text(dc->type));
    d_print_comp(dpi, dc->u.s_binary.left);
    return;
  case DMC_CTOR_VTABLE:
    d_append_lit(dpi, "construction vtable for ");
    d_print_comp(dpi, dc->u.s_binary.left);
    d_append_lit(dpi, "-in-");
    d_print_comp(dpi, dc->u.s_binary.right);
    return;
  case DMC_STD_ABBREV: d_append_buffer(dpi, dc->u.s_string.string, dc->u.s_string.len); return;
  case DMC_RESTRICT:
  case DMC_VOLATILE:
  case DMC_CONST:
    // Printing the inner type alone avoids a doubled word when a qualified substitution is
    // qualified again.
    if (qualifier_already_pending(dpi, dc)) {
      d_print_comp(dpi, dc->u.s_binary.left);
      return;
    }
    d_print_modifier(dpi, dc);
    return;
  case DMC_RESTRICT_MEMBER:
  case DMC_VOLATILE_MEMBER:
  case DMC_CONST_MEMBER:
  case DMC_VENDOR_QUALIFIER:
  case DMC_POINTER:
  case DMC_REFERENCE:
  case DMC_COMPLEX:
  case DMC_IMAGINARY: d_print_modifier(dpi, dc); return;
  case DMC_BUILTIN: d_print_builtin(dpi, dc->u.s_builtin.type); return;
  case DMC_VENDOR_BUILTIN: d_print_comp(dpi, dc->u.s_binary.left); return;
  case DMC_FUNCTION_TYPE: d_print_function_type_comp(dpi, dc); return;
  case DMC_ARRAY_TYPE: d_print_array_comp(dpi, dc); return;
  case DMC_MEMBER_POINTER: d_print_member_pointer(dpi, dc); return;
  case DMC_ARG_LIST:
  case DMC_TEMPLATE_ARG_LIST: d_print_list(dpi, dc); return;
  case DMC_OPERATOR: {
    const demangle_operator_info *op = dc->u.s_operator.op;
    d_append_lit(dpi, "operator");
    // An operator spelled as a word needs a blank, operator new, while a symbol does not,
    // operator+.
    if (ISLOWER(op->name[0]))
      d_append_char(dpi, ' ');
    d_append_buffer(dpi, op->name, op->len);
    return;
  }
  case DMC_VENDOR_OPERATOR:
    d_append_lit(dpi, "operator ");
    d_print_comp(dpi, dc->u.s_extended_operator.name);
    return;
  case DMC_CAST:
    d_append_lit(dpi, "operator ");
    d_print_cast(dpi, dc);
    return;
  case DMC_UNARY:
    // A cast in an expression takes the form (type)(operand), while the conversion operator's name
    // would print as operator type.
    if (dc->u.s_binary.left->type != DMC_CAST)
      d_print_expr_op(dpi, dc->u.s_binary.left);
    else {
      d_append_char(dpi, '(');
      d_print_cast(dpi, dc->u.s_binary.left);
      d_append_char(dpi, ')');
    }
    // Operands are always put in parentheses, so precedence never has to be worked out.
    d_append_char(dpi, '(');
    d_print_comp(dpi, dc->u.s_binary.right);
    d_append_char(dpi, ')');
    return;
  case DMC_BINARY: {
    const demangle_component *op = dc->u.s_binary.left;
    const demangle_component *operands = dc->u.s_binary.right;
    if (operands->type != DMC_BINARY_OPERANDS) {
      d_print_error(dpi);
      return;
    }
    // A bare '>' would end an enclosing template argument list.
    bool gt = op->type == DMC_OPERATOR && op->u.s_operator.op->len == 1 &&
              op->u.s_operator.op->name[0] == '>';
    if (gt)
      d_append_char(dpi, '(');
    d_append_char(dpi, '(');
    d_print_comp(dpi, operands->u.s_binary.left);
    d_append_lit(dpi, ") ");
    d_print_expr_op(dpi, op);
    d_append_lit(dpi, " (");
    d_print_comp(dpi, operands->u.s_binary.right);
    d_append_char(dpi, ')');
    if (gt)
      d_append_char(dpi, ')');
    return;
  }
  case DMC_TERNARY: {
    const demangle_component *ops1 = dc->u.s_binary.right;
    // The tree may come from a caller of cplus_demangle_print rather than from this parser, so the
    // nesting is checked before it is followed.
    if (ops1->type != DMC_TERNARY_OPERANDS1 ||
        ops1->u.s_binary.right->type != DMC_TERNARY_OPERANDS2) {
      d_print_error(dpi);
      return;
    }
    const demangle_component *ops2 = ops1->u.s_binary.right;
    d_append_char(dpi, '(');
    d_print_comp(dpi, ops1->u.s_binary.left);
    d_append_lit(dpi, ") ");
    // The operator's own text is the question mark and the colon is fixed, giving (a) ? (b) : (c).
    d_print_expr_op(dpi, dc->u.s_binary.left);
    d_append_lit(dpi, " (");
    d_print_comp(dpi, ops2->u.s_binary.left);
    d_append_lit(dpi, ") : (");
    d_print_comp(dpi, ops2->u.s_binary.right);
    d_append_char(dpi, ')');
    return;
  }
  case DMC_LITERAL:
  case DMC_NEGATIVE_LITERAL: d_print_literal(dpi, dc); return;
  default: d_print_error(dpi); return;
  }
}

void d_print_comp(d_print_info *dpi, const demangle_component *dc)
{
  // A null child where one is required makes the whole result fail, not just this part.
  if (!dc) {
    d_print_error(dpi);
    return;
  }
  // After an error the rest of the walk unwinds through this test without doing any work.
  if (d_print_saw_error(dpi))
    return;
  // The step count bounds the running time and the depth bounds the stack.
  if (++dpi->steps > MAX_PRINT_STEPS || dpi->depth >= MAX_PRINT_DEPTH) {
    d_print_error(dpi);
    return;
  }
  // The leaves, half of all components printed, and the commonest inner
  // components print here, the rest in a function of its own, so that this
  // one stays small.  These are all in pure_for_cache.
  switch (dc->type) {
  case DMC_NAME:
    // Leaves the switch for the code below, where d_print_comp_inner decodes the escapes.
    if (dpi->options & DEMANGLE_JAVA)
      break;
    d_append_buffer(dpi, dc->u.s_name.s, dc->u.s_name.len);
    return;
  case DMC_BUILTIN: d_print_builtin(dpi, dc->u.s_builtin.type); return;
  case DMC_STD_ABBREV: d_append_buffer(dpi, dc->u.s_string.string, dc->u.s_string.len); return;
  case DMC_QUALIFIED:
    ++dpi->depth;
    d_print_comp(dpi, dc->u.s_binary.left);
    d_append_scope(dpi);
    d_print_comp(dpi, dc->u.s_binary.right);
    --dpi->depth;
    return;
  case DMC_TEMPLATE_INST:
    ++dpi->depth;
    d_print_template_inst(dpi, dc);
    --dpi->depth;
    return;
  case DMC_ARG_LIST:
  case DMC_TEMPLATE_ARG_LIST:
    ++dpi->depth;
    d_print_list(dpi, dc);
    --dpi->depth;
    return;
  default: break;
  }
  // Tells the innermost instance being printed that its text may depend on the context and must
  // not be stored.
  if (!pure_for_cache(dc->type))
    dpi->impure = true;
  ++dpi->depth;
  d_print_comp_inner(dpi, dc);
  --dpi->depth;
}

void d_print_mod_list(d_print_info *dpi, d_pending_mod *mods, bool suffix)
{
  for (; mods && !d_print_saw_error(dpi); mods = mods->next) {
    // Function types call this twice. The first pass, within the parentheses, leaves out member
    // qualifiers; the second, after the parameters, picks them up.
    if (mods->printed || (!suffix && is_member_qual(mods->mod)))
      continue;
    // Marked before it is printed, so that neither a nested walk over the same chain nor the
    // function that pushed it writes it again.
    mods->printed = 1;
    d_print_template *hold_templates = dpi->templates;
    dpi->templates = mods->templates;
    const demangle_component *mod = mods->mod;
    // A function or array decides for itself where the remaining modifiers go, so it receives the
    // rest of the chain and this walk ends.
    if (mod->type == DMC_FUNCTION_TYPE) {
      d_print_function_type(dpi, mod, mods->next);
      dpi->templates = hold_templates;
      return;
    }
    if (mod->type == DMC_ARRAY_TYPE) {
      d_print_array_type(dpi, mod, mods->next);
      dpi->templates = hold_templates;
      return;
    }
    if (mod->type == DMC_LOCAL) {
      d_pending_mod *hold_modifiers = dpi->modifiers;
      // The enclosing function must not pick up modifiers meant for the local name, so they are
      // hidden while it prints.
      dpi->modifiers = nullptr;
      d_print_comp(dpi, mod->u.s_binary.left);
      dpi->modifiers = hold_modifiers;
      d_append_scope(dpi);
      const demangle_component *dc = mod->u.s_binary.right;
      while (is_member_qual(dc))
        dc = dc->u.s_binary.left;
      d_print_comp(dpi, dc);
      dpi->templates = hold_templates;
      return;
    }
    d_print_mod(dpi, mod);
    dpi->templates = hold_templates;
  }
}

void d_print_mod(d_print_info *dpi, const demangle_component *mod)
{
  switch (mod->type) {
  case DMC_RESTRICT:
  case DMC_RESTRICT_MEMBER: d_append_lit(dpi, " restrict"); return;
  case DMC_VOLATILE:
  case DMC_VOLATILE_MEMBER: d_append_lit(dpi, " volatile"); return;
  case DMC_CONST:
  case DMC_CONST_MEMBER: d_append_lit(dpi, " const"); return;
  case DMC_VENDOR_QUALIFIER:
    d_append_char(dpi, ' ');
    d_print_comp(dpi, mod->u.s_binary.right);
    return;
  case DMC_POINTER:
    // Java types are written without a star.
    if (!(dpi->options & DEMANGLE_JAVA))
      d_append_char(dpi, '*');
    return;
  case DMC_REFERENCE: d_append_char(dpi, '&'); return;
  case DMC_COMPLEX:
    // Follows the type it modifies like any other qualifier: double complex.
    d_append_lit(dpi, " complex");
    return;
  case DMC_IMAGINARY: d_append_lit(dpi, " imaginary"); return;
  case DMC_MEMBER_POINTER:
    // After an opening parenthesis no blank is wanted, as in int (A::*)(), but after a plain type
    // one is.
    if (d_last_char(dpi) != '(')
      d_append_char(dpi, ' ');
    d_print_comp(dpi, mod->u.s_binary.left);
    d_append_lit(dpi, "::*");
    return;
  case DMC_FUNCTION_NAME: d_print_comp(dpi, mod->u.s_binary.left); return;
  // Names queued by d_print_function_name arrive here and print as ordinary components.
  default: d_print_comp(dpi, mod); return;
  }
}

void d_print_function_type(d_print_info *dpi, const demangle_component *dc, d_pending_mod *mods)
{
  bool need_paren = false;
  bool need_space = false;
  bool saw_mod = false;
  // Looks for the first pending modifier that settles the layout. Names and member qualifiers do
  // not, so the search goes on past them.
  for (d_pending_mod *p = mods; p && !p->printed; p = p->next) {
    saw_mod = true;
    demangle_component_type t = p->mod->type;
    if (t == DMC_POINTER || t == DMC_REFERENCE) {
      // Without the parentheses a pointer to a function returning int would read as a function
      // returning int*.
      need_paren = true;
      break;
    }
    if (is_plain_qual(t) || t == DMC_VENDOR_QUALIFIER || t == DMC_COMPLEX || t == DMC_IMAGINARY ||
        t == DMC_MEMBER_POINTER) {
      need_space = true;
      need_paren = true;
      break;
    }
  }
  // With a return type but nothing to put between it and the parameters, empty parentheses are
  // written: FivE prints as int ()().
  if (dc->u.s_binary.left && !saw_mod)
    need_paren = true;
  if (need_paren) {
    // No blank after '(' or '*', so nested declarators stay together. One that is already there is
    // not doubled either.
    if (!need_space && d_last_char(dpi) != '(' && d_last_char(dpi) != '*')
      need_space = true;
    if (need_space && d_last_char(dpi) != ' ')
      d_append_char(dpi, ' ');
    d_append_char(dpi, '(');
  }
  d_pending_mod *hold_modifiers = dpi->modifiers;
  // The parameters must not see the modifiers of the function around them; MODS still holds the
  // chain for the two passes below.
  dpi->modifiers = nullptr;
  d_print_mod_list(dpi, mods, false);
  if (need_paren)
    d_append_char(dpi, ')');
  d_append_char(dpi, '(');
  if (dc->u.s_binary.right)
    d_print_comp(dpi, dc->u.s_binary.right);
  d_append_char(dpi, ')');
  // The second pass writes the member qualifiers that the first one skipped, which puts const
  // behind the parameter list.
  d_print_mod_list(dpi, mods, true);
  dpi->modifiers = hold_modifiers;
}

void d_print_array_type(d_print_info *dpi, const demangle_component *dc, d_pending_mod *mods)
{
  bool need_space = true;
  if (mods) {
    bool need_paren = false;
    // Only the first modifier still waiting matters. Another array needs no blank, so A2_A3_i
    // prints as int [2][3]. Anything else needs parentheses, so PA3_i prints as int (*) [3].
    for (d_pending_mod *p = mods; p; p = p->next) {
      if (p->printed)
        continue;
      if (p->mod->type == DMC_ARRAY_TYPE)
        need_space = false;
      else {
        need_paren = true;
        need_space = true;
      }
      break;
    }
    if (need_paren)
      d_append_lit(dpi, " (");
    // An outer array prints here, before this one's own bound, which puts the dimensions in the
    // order of the declaration.
    d_print_mod_list(dpi, mods, false);
    if (need_paren)
      d_append_char(dpi, ')');
  }
  if (need_space)
    d_append_char(dpi, ' ');
  d_append_char(dpi, '[');
  if (dc->u.s_binary.left)
    d_print_comp(dpi, dc->u.s_binary.left);
  d_append_char(dpi, ']');
}

} // namespace

// Returns a block from malloc that the caller frees. On success *PALC is the size of the buffer.
// With a null result it is 1 when memory ran out and 0 when the tree could not be printed.
char *cplus_demangle_print(int options, const demangle_component *tree, int estimate, size_t *palc)
{
  // Every member but the cache, which cache_used marks empty.
  d_print_info dpi;
  dpi.options = options;
  dpi.len = 0;
  dpi.allocation_failure = 0;
  dpi.templates = nullptr;
  dpi.modifiers = nullptr;
  dpi.depth = 0;
  dpi.steps = 0;
  dpi.impure = false;
  dpi.reads_before = false;
  dpi.region_start = 0;
  dpi.cache_used = 0;
  // A negative estimate counts as 0, and the extra byte is for the terminator. A poor estimate
  // costs reallocations but does not change the result.
  dpi.alc = static_cast<size_t>(estimate > 0 ? estimate : 0) + 1;
  if (dpi.alc > MAX_OUTPUT)
    dpi.alc = MAX_OUTPUT;
  dpi.limit = dpi.alc;
  dpi.buf = static_cast<char *>(std::malloc(dpi.alc));
  if (!dpi.buf) {
    *palc = 1;
    return nullptr;
  }
  d_print_comp(&dpi, tree);
  // The terminator goes through the ordinary append, so it counts towards the output cap and may
  // itself make the buffer grow or fail.
  d_append_char(&dpi, '\0');
  if (dpi.buf)
    *palc = dpi.alc;
  else
    *palc = dpi.allocation_failure;
  return dpi.buf;
}

// ---------------------------------------------------------------------------
// Whole-symbol entry points

namespace {

// Storage for one call, sized from the symbol and never grown.  Symbols up
// to INLINE_LEN bytes (nearly all of them) use the arrays inside the object,
// which lives on the caller's stack: a heap allocation and release per
// symbol cost as much as parsing a short one.
struct parse_storage {
  static constexpr int INLINE_LEN = 256;
  demangle_component inline_comps[2 * INLINE_LEN];
  demangle_component *inline_subs[INLINE_LEN];
  std::unique_ptr<demangle_component[]> comps;
  std::unique_ptr<demangle_component *[]> subs;
};

bool d_init_storage(d_info *di, parse_storage *st)
{
  // The counts follow from the length: 256 bytes need 512 components and 256 substitutions, which
  // just fit, and 257 bytes go to the heap.
  if (di->num_comps <= 2 * parse_storage::INLINE_LEN && di->num_subs <= parse_storage::INLINE_LEN) {
    di->comps = st->inline_comps;
    di->subs = st->inline_subs;
    return true;
  }
  // The nothrow form gives null when memory runs out, which is reported as false instead of an
  // exception.
  st->comps.reset(new (std::nothrow) demangle_component[di->num_comps > 0 ? di->num_comps : 1]);
  st->subs.reset(new (std::nothrow) demangle_component *[di->num_subs > 0 ? di->num_subs : 1]);
  if (!st->comps || !st->subs)
    return false;
  di->comps = st->comps.get();
  di->subs = st->subs.get();
  return true;
}

// Parses MANGLED (a "_Z" symbol, or a bare type with DEMANGLE_TYPES) and
// returns the tree, or null.  The storage stays valid while ST lives.
demangle_component *d_parse(const char *mangled, int options, d_info *di, parse_storage *st)
{
  size_t len = std::strlen(mangled);
  // Must come before the initialisation, which stores twice the length in an int.
  if (len > MAX_SYMBOL)
    return nullptr;
  bool is_type;
  // The prefix decides first, so a "_Z" symbol is read as a symbol even when DEMANGLE_TYPES is
  // set.
  if (mangled[0] == '_' && mangled[1] == 'Z')
    is_type = false;
  else if (options & DEMANGLE_TYPES)
    is_type = true;
  else
    return nullptr;
  cplus_demangle_init_info(mangled, options, len, di);
  if (!d_init_storage(di, st))
    return nullptr;
  demangle_component *dc = is_type ? cplus_demangle_type(di) : cplus_demangle_mangled_name(di, 1);
  // With parameters requested the whole text must have been used, so trailing characters make the
  // symbol invalid. Without them the parameter text is left unread and nothing can be concluded
  // from it.
  if ((options & DEMANGLE_PARAMS) && d_peek(di) != '\0')
    return nullptr;
  return dc;
}

// "_GLOBAL_", one of . _ $, then I or D, then '_': a global constructor or
// destructor keyed to the rest of the symbol.
const char *global_ctor_dtor_prefix(const char *mangled)
{
  if (std::strncmp(mangled, "_GLOBAL_", 8) != 0)
    return nullptr;
  char sep = mangled[8];
  if (sep != '.' && sep != '_' && sep != '$')
    return nullptr;
  if (mangled[10] != '_')
    return nullptr;
  if (mangled[9] == 'I')
    return "global constructors keyed to ";
  if (mangled[9] == 'D')
    return "global destructors keyed to ";
  return nullptr;
}

char *d_demangle(const char *mangled, int options, size_t *palc)
{
  *palc = 0;
  if (!(mangled[0] == '_' && mangled[1] == 'Z')) {
    if (const char *prefix = global_ctor_dtor_prefix(mangled)) {
      size_t plen = std::strlen(prefix);
      // Eleven characters are skipped: the eight of _GLOBAL_, the separator, the letter and the
      // underscore. The rest is copied as it stands, so _GLOBAL__I_foo gives "global constructors
      // keyed to foo".
      size_t rlen = std::strlen(mangled + 11);
      char *ret = static_cast<char *>(std::malloc(plen + rlen + 1));
      if (!ret) {
        *palc = 1;
        return nullptr;
      }
      std::memcpy(ret, prefix, plen);
      std::memcpy(ret + plen, mangled + 11, rlen + 1);
      return ret;
    }
  }
  d_info di;
  // The tree lives in this object, so it has to exist until the printing below is done.
  parse_storage st;
  demangle_component *dc = d_parse(mangled, options, &di, &st);
  if (!dc)
    return nullptr;
  // The symbol's length, the corrections gathered while parsing and ten characters for each
  // reference, with an eighth on top. Length 100, expansion 20 and 3 references give 150 + 18 =
  // 168. Some corrections are negative, hence the test for a negative sum.
  long estimate = static_cast<long>(di.send - di.s) + di.expansion + 10L * di.did_subs;
  estimate += estimate / 8;
  if (estimate < 0)
    estimate = 0;
  if (estimate > INT_MAX)
    estimate = INT_MAX;
  return cplus_demangle_print(options, dc, static_cast<int>(estimate), palc);
}

} // namespace

char *cplus_demangle_v3(const char *mangled, int options)
{
  if (!mangled)
    return nullptr;
  // The status is dropped, so callers of this function get the same null for exhausted memory as
  // for text that is not a symbol.
  size_t alc;
  return d_demangle(mangled, options, &alc);
}

char *java_demangle_v3(const char *mangled)
{
  if (!mangled)
    return nullptr;
  size_t alc;
  char *demangled = d_demangle(mangled, DEMANGLE_JAVA | DEMANGLE_PARAMS, &alc);
  if (!demangled)
    return nullptr;
  // Java arrays come out as JArray<T>; rewrite them as T[].  Each "[]"
  // replaces one '>' after a removed "JArray<", so the text only shrinks.
  int nesting = 0;
  char *from = demangled;
  char *to = demangled;
  while (*from) {
    // JArray<int> becomes int[]: the opening part is skipped and counted, and the bracket that
    // closes it turns into [].
    if (std::strncmp(from, "JArray<", 7) == 0) {
      from += 7;
      ++nesting;
    } else if (nesting > 0 && *from == '>') {
      // Removes the blank that separates closing brackets, so JArray<JArray<int> > becomes int[][]
      // without a gap.
      while (to > demangled && to[-1] == ' ')
        --to;
      *to++ = '[';
      *to++ = ']';
      --nesting;
      ++from;
    } else
      *to++ = *from++;
  }
  *to = '\0';
  return demangled;
}

namespace {

// Walks from the name of a symbol to the constructor or destructor node
// it ends in, if any.
int is_ctor_or_dtor(const char *mangled, bool want_ctor)
{
  d_info di;
  parse_storage st;
  const demangle_component *dc = d_parse(mangled, DEMANGLE_STYLE_VEL_V3, &di, &st);
  while (dc) {
    switch (dc->type) {
    // The last part of a qualified or local name is on the right; the wrappers below keep their
    // name on the left.
    case DMC_QUALIFIED:
    case DMC_LOCAL: dc = dc->u.s_binary.right; break;
    case DMC_FUNCTION_NAME:
    case DMC_TEMPLATE_INST:
    case DMC_RESTRICT_MEMBER:
    case DMC_VOLATILE_MEMBER:
    case DMC_CONST_MEMBER: dc = dc->u.s_binary.left; break;
    // The kind is the answer: C1 gives 1. A destructor gives 0 here, as does a symbol that fails
    // to parse.
    case DMC_CTOR: return want_ctor ? dc->u.s_ctor.kind : 0;
    case DMC_DTOR: return want_ctor ? 0 : dc->u.s_dtor.kind;
    default: return 0;
    }
  }
  return 0;
}

} // namespace

int is_vel_v3_mangled_ctor(const char *name)
{
  return name ? is_ctor_or_dtor(name, true) : 0;
}

// D0, D1 and D2 answer 1, 2 and 3, one more than their digit, while D4 and D5 answer 4 and 5. Zero
// means that the name is null or not a destructor.
int is_vel_v3_mangled_dtor(const char *name)
{
  return name ? is_ctor_or_dtor(name, false) : 0;
}
