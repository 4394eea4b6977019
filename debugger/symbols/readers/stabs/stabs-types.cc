// The type part of stab debug text: a reference to a numbered type, or a
// number, '=', a descriptor and what the descriptor needs.  Every numbered
// type keeps its record in its slot, so that references made before the
// definition see the defined type.  Malformed text gives a complaint and
// the error type; the symbol around it is still read.

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stab-codes.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "utility/xmalloc.h"

// The most argument types one method type may have.
constexpr int MAX_METHOD_ARGS = 1024;
// How deeply type definitions may nest inside one another.
constexpr int MAX_TYPE_NESTING = 200;

static int type_nesting;

namespace {
// Size, string and vector attributes given with '@' before a descriptor.
struct type_attributes {
  int size_bits = -1;
  bool is_string = false;
  bool is_vector = false;
};
} // namespace

// Turns T, a type of the file being read that may be held by a type
// number, into the error type, so that every reference to the number sees
// it.
static void make_error_type(type *t)
{
  *TYPE_CORE(t) = *TYPE_CORE(builtin_type_error);
  TYPE_LENGTH(t) = TYPE_LENGTH(builtin_type_error);
  copy_length_to_variants(t);
}

// ---- Numbers.

long stabs_read_number(char **pp, int end, int *bits)
{
  char *p = *pp;
  int sign = 1;
  if (*p == '-') {
    sign = -1;
    p++;
  }
  int radix = 10;
  if (*p == '0') {
    radix = 8;
    p++;
  }
  const unsigned long upper_limit = 0x7fffffffUL / radix;
  unsigned long n = 0;
  int nbits = 0;
  bool overflow = false;
  int c;
  while ((c = *p) >= '0' && c <= (radix == 8 ? '7' : '9')) {
    p++;
    if (n <= upper_limit) {
      n = (n * radix + (c - '0')) & 0xffffffffUL;
    } else {
      overflow = true;
    }
    if (radix == 8) {
      if (nbits == 0) {
        if (c == '1')
          nbits = 1;
        else if (c == '2' || c == '3')
          nbits = 2;
        else if (c != '0')
          nbits = 3;
      } else {
        nbits += 3;
      }
    }
  }
  if (end != 0) {
    if (c != '\0' && c != end) {
      if (bits != nullptr)
        *bits = -1;
      *pp = p;
      return 0;
    }
    if (c == end)
      p++;
  }
  *pp = p;
  if (overflow) {
    if (bits != nullptr) {
      if (radix == 8)
        *bits = nbits + (sign < 0 ? 1 : 0);
      else
        *bits = -1;
    }
    return 0;
  }
  if (bits != nullptr)
    *bits = 0;
  // The value wraps as 32-bit arithmetic does: "-2147483648" is the
  // smallest int, "4294967295" is -1.
  uint32_t v = static_cast<uint32_t>(n);
  if (sign < 0)
    v = 0u - v;
  return static_cast<long>(static_cast<int32_t>(v));
}

// ---- Continuations and errors.

// True when the text at P continues in the next record.
static bool continued_here(const char *p)
{
  return *p == '\\' || (*p == '?' && p[1] == '\0');
}

void stabs_continue_text(char **pp, objfile *objf)
{
  if (next_symbol_text_func != nullptr)
    *pp = next_symbol_text_func(objf);
}

type *stabs_error_type(char **pp, objfile *objf)
{
  complaint(&symfile_complaints, "couldn't parse type; debugger out of date?");
  for (int guard = 0; guard < 100000; guard++) {
    char *start = *pp;
    while (**pp != '\0')
      (*pp)++;
    // A continued text runs on to the end of its last piece.
    if (*pp == start || ((*pp)[-1] != '\\' && (*pp)[-1] != '?'))
      break;
    stabs_continue_text(pp, objf);
  }
  return builtin_type_error;
}

// ---- Built-in types.

namespace {
struct builtin_row {
  int code;
  int length;
  int unsigned_flag;
  const char *name;
};
} // namespace

static const builtin_row builtin_rows[34] = {
    {TYPE_CODE_INT, 4, 0, "int"},
    {TYPE_CODE_INT, 1, 0, "char"},
    {TYPE_CODE_INT, 2, 0, "short"},
    {TYPE_CODE_INT, 4, 0, "long"},
    {TYPE_CODE_INT, 1, 1, "unsigned char"},
    {TYPE_CODE_INT, 1, 0, "signed char"},
    {TYPE_CODE_INT, 2, 1, "unsigned short"},
    {TYPE_CODE_INT, 4, 1, "unsigned int"},
    {TYPE_CODE_INT, 4, 1, "unsigned"},
    {TYPE_CODE_INT, 4, 1, "unsigned long"},
    {TYPE_CODE_VOID, 1, 0, "void"},
    {TYPE_CODE_FLT, 4, 0, "float"},
    {TYPE_CODE_FLT, 8, 0, "double"},
    {TYPE_CODE_FLT, 8, 0, "long double"},
    {TYPE_CODE_INT, 4, 0, "integer"},
    {TYPE_CODE_BOOL, 4, 1, "boolean"},
    {TYPE_CODE_FLT, 4, 0, "short real"},
    {TYPE_CODE_FLT, 8, 0, "real"},
    {TYPE_CODE_ERROR, 0, 0, "stringptr"},
    {TYPE_CODE_CHAR, 1, 1, "character"},
    {TYPE_CODE_BOOL, 1, 1, "logical*1"},
    {TYPE_CODE_BOOL, 2, 1, "logical*2"},
    {TYPE_CODE_BOOL, 4, 1, "logical*4"},
    {TYPE_CODE_BOOL, 4, 1, "logical"},
    {TYPE_CODE_COMPLEX, 8, 0, "complex"},
    {TYPE_CODE_COMPLEX, 16, 0, "double complex"},
    {TYPE_CODE_INT, 1, 0, "integer*1"},
    {TYPE_CODE_INT, 2, 0, "integer*2"},
    {TYPE_CODE_INT, 4, 0, "integer*4"},
    {TYPE_CODE_CHAR, 2, 0, "wchar"},
    {TYPE_CODE_INT, 8, 0, "long long"},
    {TYPE_CODE_INT, 8, 1, "unsigned long long"},
    {TYPE_CODE_INT, 8, 1, "logical*8"},
    {TYPE_CODE_INT, 8, 0, "integer*8"},
};

static type *builtin_cache[34];

type *stabs_builtin_type(int number)
{
  // Built-in types are numbered -1 to -34; any other number (the most
  // negative one included, whose negation does not exist) is unknown.
  if (number >= 0 || number < -34) {
    complaint(&symfile_complaints, "Unknown builtin type %d", number);
    return builtin_type_error;
  }
  int index = -number - 1;
  if (builtin_cache[index] != nullptr)
    return builtin_cache[index];
  const builtin_row &r = builtin_rows[index];
  type *t = init_type(r.code, r.length, r.unsigned_flag ? TYPE_FLAG_UNSIGNED : 0, r.name, nullptr);
  if (number == -25)
    TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, 4, 0, "float", nullptr);
  else if (number == -26)
    TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, 8, 0, "double", nullptr);
  builtin_cache[index] = t;
  return t;
}

// ---- Scalar lengths.

// The longest floating-point number of any target (a 128-bit quad).
constexpr long long MAX_FLOAT_LENGTH = 16;

// The most bytes a scalar of CODE may have: the target's longest integer,
// or its longest floating-point number (twice that for a complex).  Other
// codes have no limit here.
static long long max_scalar_length(int code)
{
  switch (code) {
  case TYPE_CODE_INT:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_RANGE: return kivarch_long_long_bit(current_kivarch) / 8;
  case TYPE_CODE_FLT: return MAX_FLOAT_LENGTH;
  case TYPE_CODE_COMPLEX: return 2 * MAX_FLOAT_LENGTH;
  default: return -1;
  }
}

// Whether LENGTH suits a type of CODE; a scalar longer than the longest
// the target has comes from damaged debug information, and would size
// every read and print of its variables (a 200 MB integer read from a core
// and printed byte by byte), so it is a complaint.
static bool scalar_length_fits(int code, long long length)
{
  long long most = max_scalar_length(code);
  if (most < 0 || (length >= 0 && length <= most))
    return true;
  complaint(&symfile_complaints,
            "scalar type of %lld bytes is longer than the target's longest at symtab pos %d",
            length, symnum);
  return false;
}

// A scalar type of LENGTH bytes read from the text, or the error type
// where the length cannot be the target's (see scalar_length_fits).
static type *init_scalar_type(int code, long long length, int flags, objfile *objf)
{
  if (!scalar_length_fits(code, length))
    return builtin_type_error;
  return init_type(code, static_cast<int>(length), flags, nullptr, objf);
}

// ---- Ranges.

static type *range_index_type;

static type *stabs_read_range_type(char **pp, stabs_type_number typenums, objfile *objf)
{
  kivarch *arch = current_kivarch;
  stabs_type_number rangenums;
  type *index_type = nullptr;
  if (stabs_read_type_number(pp, &rangenums) != 0)
    return stabs_error_type(pp, objf);
  bool self_subrange = rangenums.file == typenums.file && rangenums.index == typenums.index;
  if (**pp == ';')
    (*pp)++;
  else
    return stabs_error_type(pp, objf);

  // The bounds are 32-bit numbers; their negations and doublings below
  // are taken in 64 bits, where the smallest one has its negation.
  int n2bits, n3bits;
  long long n2 = stabs_read_number(pp, ';', &n2bits);
  long long n3 = stabs_read_number(pp, ';', &n3bits);
  if (n2bits == -1 || n3bits == -1)
    return stabs_error_type(pp, objf);

  if (n2bits != 0 || n3bits != 0) {
    int nbits = 0;
    bool is_unsigned = false;
    if (n2 == 0 && n2bits == 0 && n3bits != 0) {
      nbits = n3bits;
      is_unsigned = true;
    } else if (n2bits != 0 && n3bits != 0 && n2bits == n3bits + 1) {
      nbits = n2bits;
    } else if (n2bits == 32 && n3bits == 0 && n3 == 2147483647) {
      nbits = n2bits;
    }
    if (nbits != 0)
      return init_scalar_type(TYPE_CODE_INT, nbits / 8, is_unsigned ? TYPE_FLAG_UNSIGNED : 0, objf);
    return stabs_error_type(pp, objf);
  }

  if (self_subrange && n2 == 0 && n3 == 0)
    return init_type(TYPE_CODE_VOID, 1, 0, nullptr, objf);

  if (n3 == 0 && n2 > 0) {
    type *flt = init_scalar_type(TYPE_CODE_FLT, n2, 0, objf);
    if (self_subrange && flt != builtin_type_error) {
      type *cplx = init_scalar_type(TYPE_CODE_COMPLEX, 2 * n2, 0, objf);
      if (cplx != builtin_type_error)
        TYPE_TARGET_TYPE(cplx) = flt;
      return cplx;
    }
    return flt;
  }

  if (n2 == 0 && n3 == -1)
    return init_type(TYPE_CODE_INT, kivarch_int_bit(arch) / 8, TYPE_FLAG_UNSIGNED, nullptr, objf);

  if (self_subrange && n2 == 0 && n3 == 127)
    return init_type(TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, nullptr, objf);

  if (n2 == 0) {
    if (n3 < 0)
      return init_scalar_type(TYPE_CODE_INT, -n3, TYPE_FLAG_UNSIGNED, objf);
    unsigned long long bits = 0;
    for (int k = 1; k <= 8; k *= 2) {
      bits = k == 8 ? ~0ULL : (1ULL << (8 * k)) - 1;
      if (static_cast<unsigned long long>(n3) == bits)
        return init_type(TYPE_CODE_INT, k, TYPE_FLAG_UNSIGNED, nullptr, objf);
    }
    if (n3 == 0 && !self_subrange)
      return init_type(TYPE_CODE_INT, 0, TYPE_FLAG_UNSIGNED, nullptr, objf);
  }

  if (n3 == 0 && n2 < 0 && (self_subrange || n2 == -(kivarch_long_long_bit(arch) / 8)))
    return init_scalar_type(TYPE_CODE_INT, -n2, 0, objf);

  if (n2 == -n3 - 1) {
    if (n3 == 127)
      return init_type(TYPE_CODE_INT, 1, 0, nullptr, objf);
    if (n3 == 32767)
      return init_type(TYPE_CODE_INT, 2, 0, nullptr, objf);
    if (n3 == 2147483647)
      return init_type(TYPE_CODE_INT, 4, 0, nullptr, objf);
  }

  // A true range over its base type.
  if (self_subrange) {
    index_type = builtin_type_int;
  } else if (rangenums.file == 0 && rangenums.index < 0) {
    index_type = stabs_builtin_type(rangenums.index);
  } else {
    type **slot = stabs_type_slot(rangenums);
    index_type = slot != nullptr ? *slot : nullptr;
  }
  if (index_type == nullptr) {
    complaint(&symfile_complaints, "base type %d of range type is not defined", rangenums.index);
    if (range_index_type == nullptr)
      range_index_type =
          init_type(TYPE_CODE_INT, kivarch_int_bit(arch) / 8, 0, "range type index type", nullptr);
    index_type = range_index_type;
  }
  type *result = alloc_type(objf);
  return create_range_type(result, index_type, static_cast<int>(n2), static_cast<int>(n3));
}

// A range whose base is defined in place ("r(0,1)=..."): the base is read
// as a type, and the bounds make a true range over it.
static type *read_range_with_definition(char **pp, objfile *objf)
{
  type *base = stabs_read_type(pp, objf);
  if (**pp != ';')
    return stabs_error_type(pp, objf);
  (*pp)++;
  int n2bits, n3bits;
  long n2 = stabs_read_number(pp, ';', &n2bits);
  long n3 = stabs_read_number(pp, ';', &n3bits);
  if (n2bits != 0 || n3bits != 0)
    return stabs_error_type(pp, objf);
  return create_range_type(alloc_type(objf), base, static_cast<int>(n2), static_cast<int>(n3));
}

// ---- Arrays, enums, Sun types, method arguments.

static type *stabs_read_array_type(char **pp, type *t, objfile *objf)
{
  type *index_type = stabs_read_type(pp, objf);
  if (**pp != ';')
    return stabs_error_type(pp, objf);
  (*pp)++;
  bool adjustable = false;
  int nbits;
  long lower, upper;
  if (!((**pp >= '0' && **pp <= '9') || **pp == '-')) {
    (*pp)++;
    adjustable = true;
  }
  lower = stabs_read_number(pp, ';', &nbits);
  if (nbits != 0)
    return stabs_error_type(pp, objf);
  if (!((**pp >= '0' && **pp <= '9') || **pp == '-')) {
    (*pp)++;
    adjustable = true;
  }
  upper = stabs_read_number(pp, ';', &nbits);
  if (nbits != 0)
    return stabs_error_type(pp, objf);
  type *element = stabs_read_type(pp, objf);
  if (adjustable) {
    lower = 0;
    upper = -1;
  }
  type *range =
      create_range_type(nullptr, index_type, static_cast<int>(lower), static_cast<int>(upper));
  // An array no type can hold is an error of the array maker.  The reader
  // takes it as a catch point does: the error unwinds only what was
  // registered inside, never the cleanups of the command that asked for
  // the symbols (the expression being parsed when a name is looked up),
  // which goes on with the error type.
  type *result = nullptr;
  if (catch_error([&] { result = create_array_type(t, element, range); })) {
    complaint(&symfile_complaints, "array type too large at symtab pos %d", symnum);
    // T may be the record of a type number, half made into the array:
    // the references to the number see the error type.
    if (t != nullptr && TYPE_OBJFILE(t) == objf)
      make_error_type(t);
    return builtin_type_error;
  }
  return result;
}

// Reads an enumerator's value, a decimal or (with a leading 0) octal
// number with an optional sign, up to and past its ','.  Enumerations of
// 64-bit types have values beyond 32 bits; a value beyond 64 bits or a
// malformed one is false.
static bool read_enumerator_value(char **pp, LONGEST *out)
{
  char *p = *pp;
  bool negative = *p == '-';
  if (negative)
    p++;
  unsigned radix = *p == '0' ? 8 : 10;
  uint64_t n = 0;
  bool any = false;
  for (; *p >= '0' && *p < static_cast<char>('0' + radix); p++) {
    unsigned d = static_cast<unsigned>(*p - '0');
    if (n > (UINT64_MAX - d) / radix)
      return false;
    n = n * radix + d;
    any = true;
  }
  if (!any || *p != ',')
    return false;
  *pp = p + 1;
  // A value of 32 bits wraps as 32-bit arithmetic does ("4294967295" is
  // -1), as the other numbers of the format; a wider one is the 64-bit
  // value, an unsigned one from 2^63 on being written negative.
  if (n <= UINT32_MAX) {
    uint32_t v = static_cast<uint32_t>(n);
    *out = static_cast<int32_t>(negative ? 0u - v : v);
  } else {
    *out = static_cast<LONGEST>(negative ? 0 - n : n);
  }
  return true;
}

static type *stabs_read_enum_type(char **pp, type *t, objfile *objf)
{
  kivarch *arch = current_kivarch;
  if (**pp == '-') {
    while (**pp != '\0' && **pp != ':')
      (*pp)++;
    if (**pp == ':')
      (*pp)++;
  }
  std::vector<symbol *> constants;
  std::vector<LONGEST> values;
  bool unsigned_enum = true;
  while (**pp != '\0' && **pp != ';' && **pp != ',') {
    if (continued_here(*pp)) {
      stabs_continue_text(pp, objf);
      continue;
    }
    char *p = *pp;
    while (*p != '\0' && *p != ':')
      p++;
    if (*p == '\0')
      return stabs_error_type(pp, objf);
    char *name = objfile_obstack_savestring(objf, *pp, static_cast<size_t>(p - *pp));
    *pp = p + 1;
    LONGEST n;
    if (!read_enumerator_value(pp, &n))
      return stabs_error_type(pp, objf);
    auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
    std::memset(sym, 0, sizeof *sym);
    sym->ginfo.name = name;
    sym->ginfo.language =
        static_cast<uint8_t>(current_subfile != nullptr ? current_subfile->language : language_c);
    sym->ginfo.domain = DOMAIN_VAR;
    if (static_cast<LONGEST>(static_cast<long>(n)) == n) {
      sym->ginfo.aclass = LOC_CONSTANT;
      SYMBOL_VALUE(sym) = static_cast<long>(n);
    } else {
      // Wider than a host long: the value's 8 bytes in target order (the
      // enumeration is then 64 bits wide, given by its size attribute).
      auto *bytes = static_cast<unsigned char *>(objfile_obstack_alloc(objf, 8));
      store_signed_integer(bytes, 8, n);
      sym->ginfo.aclass = LOC_CONST_BYTES;
      SYMBOL_VALUE_BYTES(sym) = bytes;
    }
    if (n < 0)
      unsigned_enum = false;
    add_symbol_to_list(sym, &file_symbols);
    constants.push_back(sym);
    values.push_back(n);
  }
  if (**pp == ';')
    (*pp)++;

  TYPE_LENGTH(t) = kivarch_int_bit(arch) / 8;
  TYPE_CODE(t) = TYPE_CODE_ENUM;
  TYPE_FLAGS(t) &= ~TYPE_FLAG_STUB;
  if (unsigned_enum)
    TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
  int n = static_cast<int>(constants.size());
  TYPE_NFIELDS(t) = static_cast<short>(n);
  TYPE_FIELDS(t) = static_cast<field *>(objfile_obstack_alloc(objf, sizeof(field) * (n + 1)));
  std::memset(TYPE_FIELDS(t), 0, sizeof(field) * (n + 1));
  for (int i = 0; i < n; i++) {
    symbol *sym = constants[i];
    sym->type = t;
    TYPE_FIELD_NAME(t, i) = SYMBOL_LINKAGE_NAME(sym);
    TYPE_FIELD_BITPOS(t, i) = values[i];
    TYPE_FIELD_BITSIZE(t, i) = 0;
  }
  return t;
}

static type *stabs_read_sun_builtin_type(char **pp, objfile *objf)
{
  bool is_unsigned;
  switch (**pp) {
  case 's': is_unsigned = false; break;
  case 'u': is_unsigned = true; break;
  default: return stabs_error_type(pp, objf);
  }
  (*pp)++;
  bool boolean = false;
  if (**pp == 'c')
    (*pp)++;
  else if (**pp == 'b') {
    boolean = true;
    (*pp)++;
  }
  int nbits;
  stabs_read_number(pp, ';', &nbits);
  if (nbits != 0)
    return stabs_error_type(pp, objf);
  stabs_read_number(pp, ';', &nbits);
  if (nbits != 0)
    return stabs_error_type(pp, objf);
  long type_bits = stabs_read_number(pp, 0, &nbits);
  if (nbits != 0)
    return stabs_error_type(pp, objf);
  if (**pp == ';')
    (*pp)++;
  if (type_bits == 0)
    return init_type(TYPE_CODE_VOID, 1, 0, nullptr, objf);
  return init_scalar_type(boolean ? TYPE_CODE_BOOL : TYPE_CODE_INT, type_bits / 8,
                          is_unsigned ? TYPE_FLAG_UNSIGNED : 0, objf);
}

static type *stabs_read_sun_float_type(char **pp, objfile *objf)
{
  int nbits;
  long details = stabs_read_number(pp, ';', &nbits);
  if (nbits != 0)
    return stabs_error_type(pp, objf);
  long nbytes = stabs_read_number(pp, ';', &nbits);
  if (nbits != 0 || nbytes < 0)
    return stabs_error_type(pp, objf);
  if (details == 3 || details == 4 || details == 5) {
    type *t = init_scalar_type(TYPE_CODE_COMPLEX, nbytes, 0, objf);
    if (t != builtin_type_error)
      TYPE_TARGET_TYPE(t) =
          init_type(TYPE_CODE_FLT, static_cast<int>(nbytes / 2), 0, nullptr, objf);
    return t;
  }
  return init_scalar_type(TYPE_CODE_FLT, nbytes, 0, objf);
}

field *stabs_read_method_args(char **pp, int end, objfile *objf, int *nargs, int *varargs)
{
  std::vector<type *> types;
  while (**pp != end) {
    if (**pp != ',')
      return nullptr; // invalid
    (*pp)++;
    type *t = stabs_read_type(pp, objf);
    if (types.size() >= MAX_METHOD_ARGS) {
      complaint(&symfile_complaints, "more than %d method arguments at symtab pos %d",
                MAX_METHOD_ARGS, symnum);
      return nullptr;
    }
    types.push_back(t);
    if (**pp == '\0')
      return nullptr;
  }
  (*pp)++;
  if (types.empty()) {
    *varargs = 0;
  } else if (TYPE_CODE(types.back()) == TYPE_CODE_VOID) {
    types.pop_back();
    *varargs = 0;
  } else {
    *varargs = 1;
  }
  *nargs = static_cast<int>(types.size());
  auto *fields = static_cast<field *>(xcalloc(types.size() + 1, sizeof(field)));
  for (size_t i = 0; i < types.size(); i++)
    fields[i].type = types[i];
  return fields;
}

// ---- Cross references.

static type *read_cross_reference(char **pp, stabs_type_number typenums, objfile *objf)
{
  int code;
  switch (**pp) {
  case 's': code = TYPE_CODE_STRUCT; break;
  case 'u': code = TYPE_CODE_UNION; break;
  case 'e': code = TYPE_CODE_ENUM; break;
  default:
    complaint(&symfile_complaints, "Unrecognized cross-reference type `%c'", **pp);
    code = TYPE_CODE_STRUCT;
    break;
  }
  (*pp)++;
  char *p = std::strchr(*pp, ':');
  if (p == nullptr)
    return stabs_error_type(pp, objf);
  // A template name may hold "::" inside its '<' '>'.
  for (char *q = *pp; q < p; q++) {
    if (*q == '<' && p[1] == ':') {
      int depth = 0;
      for (p = *pp; *p != '\0'; p++) {
        if (*p == '<')
          depth++;
        else if (*p == '>')
          depth--;
        else if (*p == ':' && depth == 0)
          break;
      }
      if (*p != ':')
        return stabs_error_type(pp, objf);
      break;
    }
  }
  std::string name(*pp, static_cast<size_t>(p - *pp));
  *pp = p + 1;

  type **slot = typenums.file != -1 ? stabs_type_slot(typenums) : nullptr;
  for (pending *link : {file_symbols, global_symbols})
    for (; link != nullptr; link = link->next) {
      for (int i = 0; i < link->nsyms; i++) {
        symbol *sym = link->symbol[i];
        if (SYMBOL_CLASS(sym) == LOC_TYPE_NAME && SYMBOL_DOMAIN(sym) == DOMAIN_STRUCT &&
            TYPE_CODE(SYMBOL_TYPE(sym)) == code && SYMBOL_LINKAGE_NAME(sym) != nullptr &&
            stabs_tag_matches(SYMBOL_LINKAGE_NAME(sym), name.c_str())) {
          if (slot != nullptr)
            *slot = SYMBOL_TYPE(sym);
          return SYMBOL_TYPE(sym);
        }
      }
    }
  type *t = typenums.file != -1 ? stabs_type_for_number(typenums, objf) : alloc_type(objf);
  if (TYPE_OBJFILE(t) != objf)
    t = alloc_type(objf);
  TYPE_CODE(t) = static_cast<unsigned char>(code);
  TYPE_TAG_NAME(t) = objfile_obstack_savestring(objf, name.data(), name.size());
  if (type_code_has_cplus_data(code))
    TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  TYPE_FLAGS(t) |= TYPE_FLAG_STUB;
  stabs_add_undefined_type(t);
  return t;
}

// ---- The reader.

// Stores RESULT as the type of TYPENUMS.  A record already in the slot
// (made by a reference before this definition) takes the definition, so
// that the references see it.
static type *store_in_slot(stabs_type_number typenums, type *result, objfile *objf)
{
  if (typenums.file == -1 || (typenums.file == 0 && typenums.index < 0))
    return result;
  type **slot = stabs_type_slot(typenums);
  if (slot == nullptr)
    return result;
  type *old = *slot;
  if (old != nullptr && old != result &&
      (TYPE_CODE(old) == TYPE_CODE_UNDEF || TYPE_CODE(old) == TYPE_CODE_TYPEDEF) &&
      TYPE_INSTANCE_FLAGS(old) == 0 && result != builtin_type_error) {
    *TYPE_CORE(old) = *TYPE_CORE(result);
    if (TYPE_OBJFILE(old) == nullptr)
      TYPE_OBJFILE(old) = objf;
    TYPE_LENGTH(old) = TYPE_LENGTH(result);
    TYPE_INSTANCE_FLAGS(old) = TYPE_INSTANCE_FLAGS(result);
    copy_length_to_variants(old);
    return old;
  }
  *slot = result;
  return result;
}

static type *read_type_body(char **pp, objfile *objf, stabs_type_number typenums,
                            type_attributes &attrs);

// The type a definition of TYPENUMS fills in place.  A slot may hold a
// type this file does not own (a built-in, or the shared error type a
// damaged definition left there); that one is never changed, since every
// other file and the rest of the debugger share it: the definition gets a
// new type of this file, which takes the slot.
static type *own_slot_type(stabs_type_number typenums, objfile *objf)
{
  type *t = stabs_type_for_number(typenums, objf);
  if (TYPE_OBJFILE(t) == objf)
    return t;
  t = alloc_type(objf);
  if (type **slot = stabs_type_slot(typenums))
    *slot = t;
  return t;
}

// Whether TAG (a structure, union or enumeration) may be filled in place
// by a definition whose kind is DESC: only by its own kind, or while it is
// incomplete by a cross-reference.  Any other kind ("(0,77)=*(0,78)" after
// "(0,77)=xsitem:") would turn every object of that tag into something
// else, and a pointer through the number back to itself.
static bool tag_takes(const type *tag, char desc)
{
  switch (TYPE_CODE(tag)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: return desc == 's' || desc == 'u' || (desc == 'x' && TYPE_STUB(tag));
  case TYPE_CODE_ENUM: return desc == 'e' || (desc == 'x' && TYPE_STUB(tag));
  default: return true;
  }
}

// The kind of the definition at P (after its '='): size and other
// attributes come before it.
static char definition_kind(const char *p)
{
  while (*p == '@' && !((p[1] >= '0' && p[1] <= '9') || p[1] == '(' || p[1] == '-')) {
    const char *semi = std::strchr(p, ';');
    if (semi == nullptr)
      return *p; // the reader reports the cut attribute
    p = semi + 1;
  }
  return *p;
}

// The type a definition of kind DESC of TYPENUMS fills in place: the one
// its number holds, unless that is a built-in or a tag of another kind,
// which keep their number; then a type of its own.
static type *fill_type(stabs_type_number typenums, objfile *objf, char desc)
{
  if (typenums.file == -1)
    return alloc_type(objf);
  type *t = stabs_type_for_number(typenums, objf);
  if (TYPE_OBJFILE(t) == nullptr || !tag_takes(t, desc))
    return alloc_type(objf);
  return t;
}

type *stabs_read_type(char **pp, objfile *objf)
{
  if (type_nesting >= MAX_TYPE_NESTING) {
    complaint(&symfile_complaints, "type definitions nested too deeply at symtab pos %d", symnum);
    return stabs_error_type(pp, objf);
  }
  type_nesting++;
  type *t;
  try {
    stabs_type_number typenums{-1, -1};
    type_attributes attrs;
    char c = **pp;
    if ((c >= '0' && c <= '9') || c == '(' || c == '-') {
      if (stabs_read_type_number(pp, &typenums) != 0) {
        t = stabs_error_type(pp, objf);
      } else if (**pp != '=') {
        // A reference.
        t = stabs_type_for_number(typenums, objf);
        if (TYPE_CODE(t) == TYPE_CODE_UNDEF)
          stabs_add_undefined_type(t);
      } else {
        (*pp)++;
        // A built-in number is never redefined: the definition makes a
        // type of its own.
        if (typenums.file == 0 && typenums.index < 0)
          typenums = stabs_type_number{-1, -1};
        // Nor is a number that already has its type: other types may hold
        // that one (a pointer type is kept on its target), and remaking it
        // in place would change them too.  Structs and unions report the
        // second definition themselves and keep the first.
        if (type *held = stabs_type_held(typenums);
            held != nullptr && TYPE_OBJFILE(held) == objf && TYPE_CODE(held) != TYPE_CODE_UNDEF &&
            !TYPE_STUB(held) && TYPE_CODE(held) != TYPE_CODE_STRUCT &&
            TYPE_CODE(held) != TYPE_CODE_UNION)
          typenums = stabs_type_number{-1, -1};
        // A structure, union or enumeration the number holds (a tag a
        // cross-reference found, or one still incomplete) is completed in
        // place only by a definition of its own kind; another kind gets
        // a type of its own and the number keeps the tag.
        if (type *held = stabs_type_held(typenums);
            held != nullptr && TYPE_OBJFILE(held) == objf && !tag_takes(held, definition_kind(*pp)))
          typenums = stabs_type_number{-1, -1};
        t = read_type_body(pp, objf, typenums, attrs);
      }
    } else {
      t = read_type_body(pp, objf, typenums, attrs);
    }
    if (t == nullptr) {
      warning("KIV internal error, type is NULL in stabsread\n");
      t = builtin_type_error;
    }
    // An enumeration's values are at most 64 bits, and the constants
    // of its wide enumerators hold 8 bytes.
    if (attrs.size_bits > 64 && TYPE_CODE(t) == TYPE_CODE_ENUM) {
      complaint(&symfile_complaints, "enumeration of %d bits", attrs.size_bits);
      attrs.size_bits = -1;
    }
    // The size attribute's bytes, rounded up: "@s2147483647;" has 268435456.
    const long long size_bytes = (static_cast<long long>(attrs.size_bits) + 7) / 8;
    if (attrs.size_bits > 0 && t != builtin_type_error &&
        scalar_length_fits(TYPE_CODE(t), size_bytes)) {
      if (TYPE_OBJFILE(t) == nullptr && objf != nullptr) {
        // A shared built-in type keeps its own length: the sized one is a copy.
        type *copy = alloc_type(objf);
        *TYPE_CORE(copy) = *TYPE_CORE(t);
        TYPE_OBJFILE(copy) = objf;
        t = copy;
      }
      TYPE_LENGTH(t) = static_cast<int>(size_bytes);
    }
    // A structure, enumeration or array filled in where a qualifier of it
    // was made before: the qualified variants take its length.
    copy_length_to_variants(t);
  } catch (...) {
    type_nesting--;
    throw;
  }
  type_nesting--;
  return t;
}

// Whether the typedef chain from T reaches TARGET.  A chain that loops
// elsewhere is left to the loop check of the type's users: the walk stops
// after more steps than the reader nests definitions.
static bool typedef_chain_reaches(type *t, const type *target)
{
  for (int steps = 0; t != nullptr && steps <= MAX_TYPE_NESTING; steps++) {
    if (t == target)
      return true;
    if (TYPE_CODE(t) != TYPE_CODE_TYPEDEF)
      return false;
    t = TYPE_TARGET_TYPE(t);
  }
  return false;
}

static type *read_type_body(char **pp, objfile *objf, stabs_type_number typenums,
                            type_attributes &attrs)
{
  for (;;) {
    char desc = **pp;
    if (desc == '\0')
      return stabs_error_type(pp, objf);
    (*pp)++;
    switch (desc) {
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
    case '(':
    case '-': {
      // A type defined as another type.
      (*pp)--;
      type *placeholder = nullptr;
      if (typenums.file != -1) {
        placeholder = own_slot_type(typenums, objf);
        if (TYPE_CODE(placeholder) == TYPE_CODE_UNDEF)
          TYPE_CODE(placeholder) = TYPE_CODE_TYPEDEF;
      }
      type *xtype = stabs_read_type(pp, objf);
      if (xtype == builtin_type_error) {
        // "(1,12)=()": the placeholder must not stay a typedef of nothing
        // for the symbols that reach it through its number.
        if (placeholder != nullptr && TYPE_CODE(placeholder) == TYPE_CODE_TYPEDEF &&
            TYPE_TARGET_TYPE(placeholder) == nullptr)
          make_error_type(placeholder);
        return xtype;
      }
      if (placeholder != nullptr && xtype == placeholder) {
        // "void:t1=1": the type is itself.
        TYPE_CODE(placeholder) = TYPE_CODE_VOID;
        TYPE_LENGTH(placeholder) = 1;
        return placeholder;
      }
      if (placeholder != nullptr && typedef_chain_reaches(xtype, placeholder)) {
        // "(0,77)=(0,78)=(0,77)": a type that is itself through other
        // numbers has no kind and no length.  The record the other
        // numbers hold becomes the error type, so that none of them is
        // left a typedef without an end.
        complaint(&symfile_complaints,
                  "type defined as itself through other types at symtab pos %d", symnum);
        make_error_type(placeholder);
        return placeholder;
      }
      if (attrs.size_bits > 0 || attrs.is_string) {
        type *copy = placeholder != nullptr ? placeholder : alloc_type(objf);
        *TYPE_CORE(copy) = *TYPE_CORE(xtype);
        TYPE_OBJFILE(copy) = objf;
        TYPE_LENGTH(copy) = TYPE_LENGTH(xtype);
        TYPE_NAME(copy) = nullptr;
        TYPE_TAG_NAME(copy) = nullptr;
        return copy;
      }
      type *t = placeholder != nullptr ? placeholder : alloc_type(objf);
      TYPE_CODE(t) = TYPE_CODE_TYPEDEF;
      TYPE_TARGET_TYPE(t) = xtype;
      TYPE_FLAGS(t) |= TYPE_FLAG_TARGET_STUB;
      TYPE_LENGTH(t) = TYPE_LENGTH(xtype);
      return t;
    }
    case '*':
    case '&':
    case 'f': {
      type *target = stabs_read_type(pp, objf);
      type *slot_type = typenums.file != -1 ? own_slot_type(typenums, objf) : nullptr;
      // The target may have put a tag in the number ("(0,77)=*(0,78)=
      // *(0,77)=xsitem:"): the tag keeps it, and the pointer is new.
      const bool tag_kept = slot_type != nullptr && !tag_takes(slot_type, desc);
      type **slotp = slot_type != nullptr && !tag_kept ? &slot_type : nullptr;
      if (slot_type != nullptr && slot_type == target) {
        // A pointer to itself cannot be built in place.
        slotp = nullptr;
      }
      type *t;
      if (desc == '*')
        t = make_pointer_type(target, slotp);
      else if (desc == '&')
        t = make_reference_type(target, slotp);
      else
        t = make_function_type(target, slotp);
      return tag_kept ? t : store_in_slot(typenums, t, objf);
    }
    case 'k':
    case 'B': {
      type *target = stabs_read_type(pp, objf);
      type *t = desc == 'k' ? make_cv_type(1, TYPE_VOLATILE(target), target, nullptr)
                            : make_cv_type(TYPE_CONST(target), 1, target, nullptr);
      return store_in_slot(typenums, t, objf);
    }
    case 'g': {
      char *start = *pp - 1;
      type *ret = stabs_read_type(pp, objf);
      std::vector<type *> args;
      while (**pp != '#') {
        if (**pp == '\0') {
          complaint(&symfile_complaints,
                    "Prototyped function type didn't end arguments with `#':\n%s", start);
          break;
        }
        if (args.size() >= MAX_METHOD_ARGS)
          return stabs_error_type(pp, objf);
        args.push_back(stabs_read_type(pp, objf));
      }
      if (**pp == '#')
        (*pp)++;
      if (args.size() == 1 && TYPE_CODE(args[0]) == TYPE_CODE_VOID)
        args.clear();
      type *t = alloc_type(objf);
      t = make_function_type(ret, &t);
      TYPE_NFIELDS(t) = static_cast<short>(args.size());
      TYPE_FIELDS(t) =
          static_cast<field *>(objfile_obstack_alloc(objf, sizeof(field) * (args.size() + 1)));
      std::memset(TYPE_FIELDS(t), 0, sizeof(field) * (args.size() + 1));
      for (size_t i = 0; i < args.size(); i++)
        TYPE_FIELD_TYPE(t, i) = args[i];
      TYPE_FLAGS(t) |= TYPE_FLAG_PROTOTYPED;
      return store_in_slot(typenums, t, objf);
    }
    case '#': {
      if (**pp == '#') {
        (*pp)++;
        type *ret = stabs_read_type(pp, objf);
        if (**pp != ';')
          complaint(&symfile_complaints,
                    "invalid (minimal) member type data format at symtab pos %d.", symnum);
        else
          (*pp)++;
        return store_in_slot(typenums, allocate_stub_method(ret), objf);
      }
      type *domain = stabs_read_type(pp, objf);
      if (**pp != ',')
        return stabs_error_type(pp, objf);
      (*pp)++;
      type *ret = stabs_read_type(pp, objf);
      int nargs = 0, varargs = 0;
      field *args = stabs_read_method_args(pp, ';', objf, &nargs, &varargs);
      if (args == nullptr)
        return stabs_error_type(pp, objf);
      type *t = fill_type(typenums, objf, desc);
      field *kept = static_cast<field *>(objfile_obstack_alloc(objf, sizeof(field) * (nargs + 1)));
      std::memcpy(kept, args, sizeof(field) * (nargs + 1));
      xfree(args);
      smash_to_method_type(t, domain, ret, kept, nargs, varargs);
      return store_in_slot(typenums, t, objf);
    }
    case '@': {
      char c = **pp;
      if ((c >= '0' && c <= '9') || c == '(' || c == '-') {
        type *domain = stabs_read_type(pp, objf);
        if (**pp != ',')
          return stabs_error_type(pp, objf);
        (*pp)++;
        type *memtype = stabs_read_type(pp, objf);
        type *t = fill_type(typenums, objf, desc);
        smash_to_member_type(t, domain, memtype);
        return store_in_slot(typenums, t, objf);
      }
      char *semi = std::strchr(*pp, ';');
      if (semi == nullptr)
        return stabs_error_type(pp, objf);
      if (c == 's') {
        char *q = *pp + 1;
        int nbits;
        long bits = stabs_read_number(&q, ';', &nbits);
        attrs.size_bits = nbits == 0 && bits >= 1 ? static_cast<int>(bits) : -1;
      } else if (c == 'S') {
        attrs.is_string = true;
      } else if (c == 'V') {
        attrs.is_vector = true;
      }
      *pp = semi + 1;
      continue; // the descriptor after the attribute
    }
    case 'x': return read_cross_reference(pp, typenums, objf);
    case 'a': {
      if (**pp != 'r')
        return stabs_error_type(pp, objf);
      (*pp)++;
      type *t = fill_type(typenums, objf, desc);
      type *arr = stabs_read_array_type(pp, t, objf);
      if (arr == builtin_type_error)
        return arr;
      if (attrs.is_string)
        TYPE_CODE(arr) = TYPE_CODE_STRING;
      if (attrs.is_vector)
        TYPE_FLAGS(arr) |= TYPE_FLAG_VECTOR;
      return arr;
    }
    case 'S': {
      type *domain = stabs_read_type(pp, objf);
      type *t = create_set_type(alloc_type(objf), domain);
      if (attrs.is_string)
        TYPE_CODE(t) = TYPE_CODE_BITSTRING;
      return store_in_slot(typenums, t, objf);
    }
    case 'e': {
      type *t = fill_type(typenums, objf, desc);
      return stabs_read_enum_type(pp, t, objf);
    }
    case 'r': {
      // A base defined in place: "r(0,1)=...;lo;hi;".
      char *save = *pp;
      stabs_type_number base;
      if (stabs_read_type_number(pp, &base) == 0 && **pp == '=') {
        *pp = save;
        return store_in_slot(typenums, read_range_with_definition(pp, objf), objf);
      }
      *pp = save;
      return store_in_slot(typenums, stabs_read_range_type(pp, typenums, objf), objf);
    }
    case 's':
    case 'u': {
      type *t = fill_type(typenums, objf, desc);
      return stabs_read_struct_type(pp, t, desc == 's' ? TYPE_CODE_STRUCT : TYPE_CODE_UNION, objf);
    }
    case 'b': return store_in_slot(typenums, stabs_read_sun_builtin_type(pp, objf), objf);
    case 'R': return store_in_slot(typenums, stabs_read_sun_float_type(pp, objf), objf);
    default: (*pp)--; return stabs_error_type(pp, objf);
    }
  }
}
