// COFF symbols and types: full symbols from entries, types from type words
// and auxiliary entries, structure and enumeration members read from the
// entries after their tag, and the completion of typedefs of pointers to
// structures that only another file defines.

#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/coff/coff-internal.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Fundamental type ids used for the base types.
enum {
  FT_VOID = 0,
  FT_CHAR = 2,
  FT_UNSIGNED_CHAR = 4,
  FT_SHORT = 5,
  FT_UNSIGNED_SHORT = 7,
  FT_INTEGER = 8,
  FT_UNSIGNED_INTEGER = 10,
  FT_LONG = 11,
  FT_UNSIGNED_LONG = 13,
  FT_LONG_LONG = 14,
  FT_UNSIGNED_LONG_LONG = 16,
  FT_FLOAT = 17,
  FT_DBL_PREC_FLOAT = 18,
  FT_EXT_PREC_FLOAT = 19,
};

// Base types of a type word.
enum {
  T_NULL = 0,
  T_VOID = 1,
  T_CHAR = 2,
  T_SHORT = 3,
  T_INT = 4,
  T_LONG = 5,
  T_FLOAT = 6,
  T_DOUBLE = 7,
  T_STRUCT = 8,
  T_UNION = 9,
  T_ENUM = 10,
  T_MOE = 11,
  T_UCHAR = 12,
  T_USHORT = 13,
  T_UINT = 14,
  T_ULONG = 15,
  T_LNGDBL = 16,
};

static type *fundamental(coff_read_state &st, int id)
{
  return lookup_fundamental_type(st.objf, id);
}

// The type of tag number INDEX, made empty when it is not known yet.  The
// caller has checked INDEX against the symbol table.
static type *coff_type_at_index(coff_read_state &st, int index)
{
  size_t i = static_cast<size_t>(index);
  if (i >= st.type_vector.size()) {
    size_t n = st.type_vector.size() * 2;
    if (n <= i)
      n = 2 * i + 1;
    st.type_vector.resize(n, nullptr);
  }
  if (st.type_vector[i] == nullptr)
    st.type_vector[i] = alloc_type(st.objf);
  return st.type_vector[i];
}

static char *pool_copy(objfile *objf, const std::string &s)
{
  return objfile_obstack_savestring(objf, s.data(), s.size());
}

// The entry's name without the file's leading character.
static std::string symbol_name(coff_read_state &st, const std::string &name)
{
  char lead = st.abfd->target_vector->symbol_leading_char;
  if (lead != 0 && !name.empty() && name[0] == lead)
    return name.substr(1);
  return name;
}

static field *alloc_fields(type *t, size_t n)
{
  size_t bytes = n * sizeof(field);
  void *p = TYPE_OBJFILE(t) != nullptr ? objfile_obstack_alloc(TYPE_OBJFILE(t), bytes)
                                       : xcalloc(1, bytes);
  std::memset(p, 0, bytes);
  return static_cast<field *>(p);
}

static void install_fields(type *t, const std::vector<field> &fields)
{
  TYPE_NFIELDS(t) = static_cast<short>(fields.size());
  TYPE_FIELDS(t) = nullptr;
  if (fields.empty())
    return;
  TYPE_FIELDS(t) = alloc_fields(t, fields.size());
  std::memcpy(TYPE_FIELDS(t), fields.data(), fields.size() * sizeof(field));
}

// Reads the member entries that follow a structure or union tag, up to
// its ".eos" entry or entry LAST.
static type *coff_read_struct_members(coff_read_state &st, int index, int length, int last)
{
  type *t = coff_type_at_index(st, index);
  TYPE_CODE(t) = TYPE_CODE_STRUCT;
  TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  TYPE_LENGTH(t) = length;
  std::vector<field> fields;
  bool done = false;
  coff_entry ms;
  coff_decoded_aux aux;
  while (!done && st.symnum < last && static_cast<uint32_t>(st.symnum) < st.symbol_count) {
    coff_next_entry(st, ms, aux);
    std::string name = symbol_name(st, ms.name);
    field f{};
    switch (ms.sclass) {
    case C_MOS:
    case C_MOU:
      f.name = pool_copy(st.objf, name);
      f.type = coff_type_from_word(st, ms, ms.type, aux);
      f.loc.bitpos = static_cast<int>(ms.value * 8);
      fields.push_back(f);
      break;
    case C_FIELD:
      f.name = pool_copy(st.objf, name);
      f.type = coff_type_from_word(st, ms, ms.type, aux);
      f.loc.bitpos = static_cast<int>(ms.value);
      f.bitsize = aux.misc_size;
      fields.push_back(f);
      break;
    case C_EOS: done = true; break;
    default: break;
    }
  }
  for (field &f : fields)
    if (f.type == nullptr)
      f.type = fundamental(st, FT_INTEGER);
  install_fields(t, fields);
  return t;
}

// Reads the enumerators that follow an enumeration tag; each becomes a
// constant symbol of the enclosing scope and a field of the type.
static type *coff_read_enum_members(coff_read_state &st, int index, int length, int last)
{
  pending **list = within_function ? &local_symbols : &file_symbols;
  std::vector<symbol *> syms;
  bool done = false;
  coff_entry ms;
  coff_decoded_aux aux;
  while (!done && st.symnum < last && static_cast<uint32_t>(st.symnum) < st.symbol_count) {
    coff_next_entry(st, ms, aux);
    std::string name = symbol_name(st, ms.name);
    if (ms.sclass == C_MOE) {
      auto *sym = static_cast<symbol *>(objfile_obstack_alloc(st.objf, sizeof(symbol)));
      std::memset(sym, 0, sizeof *sym);
      st.objf->stats.n_syms++;
      symbol_init_language_specific(&sym->ginfo, language_auto);
      symbol_set_names(&sym->ginfo, name.c_str(), static_cast<int>(name.size()), st.objf);
      sym->ginfo.aclass = LOC_CONSTANT;
      sym->ginfo.domain = DOMAIN_VAR;
      SYMBOL_VALUE(sym) = static_cast<int32_t>(ms.value);
      add_symbol_to_list(sym, list);
      syms.push_back(sym);
    } else if (ms.sclass == C_EOS) {
      done = true;
    }
  }
  type *t = coff_type_at_index(st, index);
  if (length < 1)
    length = current_kivarch != nullptr ? kivarch_int_bit(current_kivarch) / 8 : 4;
  TYPE_LENGTH(t) = length;
  TYPE_CODE(t) = TYPE_CODE_ENUM;
  std::vector<field> fields;
  bool unsigned_enum = true;
  for (symbol *sym : syms) {
    sym->type = t;
    field f{};
    f.name = sym->ginfo.name;
    f.loc.bitpos = static_cast<int>(SYMBOL_VALUE(sym));
    if (SYMBOL_VALUE(sym) < 0)
      unsigned_enum = false;
    fields.push_back(f);
  }
  install_fields(t, fields);
  if (unsigned_enum)
    TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
  return t;
}

static type *coff_base_type(coff_read_state &st, coff_entry &cs, unsigned base,
                            coff_decoded_aux &aux)
{
  bool long_field = cs.sclass == C_FIELD && current_kivarch != nullptr &&
                    aux.misc_size > static_cast<unsigned>(kivarch_long_bit(current_kivarch));
  switch (base) {
  case T_NULL:
  case T_VOID: return fundamental(st, FT_VOID);
  case T_CHAR: return fundamental(st, FT_CHAR);
  case T_SHORT: return fundamental(st, FT_SHORT);
  case T_INT: return fundamental(st, FT_INTEGER);
  case T_LONG: return fundamental(st, long_field ? FT_LONG_LONG : FT_LONG);
  case T_FLOAT: return fundamental(st, FT_FLOAT);
  case T_DOUBLE: return fundamental(st, FT_DBL_PREC_FLOAT);
  case T_STRUCT:
  case T_UNION: {
    type *t;
    if (cs.numaux == 1) {
      t = coff_read_struct_members(st, cs.symnum, aux.misc_size, aux.end_index);
    } else {
      t = coff_type_at_index(st, cs.symnum);
      TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
      TYPE_NAME(t) = nullptr;
      TYPE_TAG_NAME(t) = nullptr;
      TYPE_LENGTH(t) = 0;
      TYPE_FIELDS(t) = nullptr;
      TYPE_NFIELDS(t) = 0;
    }
    TYPE_CODE(t) = base == T_STRUCT ? TYPE_CODE_STRUCT : TYPE_CODE_UNION;
    return t;
  }
  case T_ENUM: {
    if (cs.numaux == 1)
      return coff_read_enum_members(st, cs.symnum, aux.misc_size, aux.end_index);
    type *t = coff_type_at_index(st, cs.symnum);
    TYPE_CODE(t) = TYPE_CODE_ENUM;
    TYPE_NAME(t) = nullptr;
    TYPE_TAG_NAME(t) = nullptr;
    TYPE_LENGTH(t) = 0;
    TYPE_FIELDS(t) = nullptr;
    TYPE_NFIELDS(t) = 0;
    return t;
  }
  case T_UCHAR: return fundamental(st, FT_UNSIGNED_CHAR);
  case T_USHORT: return fundamental(st, FT_UNSIGNED_SHORT);
  case T_UINT: return fundamental(st, FT_UNSIGNED_INTEGER);
  case T_ULONG: return fundamental(st, long_field ? FT_UNSIGNED_LONG_LONG : FT_UNSIGNED_LONG);
  case T_LNGDBL: return fundamental(st, FT_EXT_PREC_FLOAT);
  default:
    complaint(&symfile_complaints, "Unexpected type for symbol %s", cs.name.c_str());
    return fundamental(st, FT_VOID);
  }
}

type *coff_type_from_word(coff_read_state &st, coff_entry &cs, unsigned word, coff_decoded_aux &aux)
{
  if (word & ~st.base_mask) {
    unsigned inner = coff_decref(st, word);
    if (coff_is_pointer(st, word)) {
      type *t = coff_type_from_word(st, cs, inner, aux);
      return t != nullptr ? lookup_pointer_type(t) : nullptr;
    }
    if (coff_is_function(st, word)) {
      type *t = coff_type_from_word(st, cs, inner, aux);
      return t != nullptr ? lookup_function_type(t) : nullptr;
    }
    if (coff_is_array(st, word)) {
      if (aux.tag_index == 0)
        cs.numaux = 0;
      int n = aux.dimensions[0];
      for (int i = 0; i < 3; i++) {
        aux.dimensions[i] = aux.dimensions[i + 1];
        if (aux.dimensions[i] == 0)
          break;
      }
      aux.dimensions[3] = 0;
      type *element = coff_type_from_word(st, cs, inner, aux);
      if (element == nullptr)
        return nullptr;
      type *range = create_range_type(nullptr, fundamental(st, FT_INTEGER), 0, n - 1);
      return create_array_type(nullptr, element, range);
    }
    return nullptr;
  }

  if (cs.numaux > 0 && aux.tag_index != 0) {
    bool tag_class = cs.sclass == C_STRTAG || cs.sclass == C_UNTAG || cs.sclass == C_ENTAG;
    if (!tag_class && aux.tag_index >= 0 && static_cast<uint32_t>(aux.tag_index) < st.symbol_count)
      return coff_type_at_index(st, aux.tag_index);
    complaint(&symfile_complaints, "Symbol table entry for %s has bad tagndx value",
              cs.name.c_str());
  }
  return coff_base_type(st, cs, word & st.base_mask, aux);
}

static type *coff_function_result_type(coff_read_state &st, coff_entry &cs, unsigned word,
                                       coff_decoded_aux &aux)
{
  if (aux.tag_index == 0)
    cs.numaux = 0;
  return coff_type_from_word(st, cs, coff_decref(st, word), aux);
}

// A pointer typedef whose structure is still empty waits on the chain of
// its name for a file that defines the structure.
static void note_opaque_typedef(coff_read_state &st, symbol *sym)
{
  type *t = sym->type;
  if (TYPE_CODE(t) != TYPE_CODE_PTR || TYPE_TARGET_TYPE(t) == nullptr)
    return;
  type *target = TYPE_TARGET_TYPE(t);
  if (TYPE_LENGTH(target) == 0 && TYPE_CODE(target) != TYPE_CODE_UNDEF)
    st.opaque_chains[hashname(sym->ginfo.name)].push_back(sym);
}

symbol *coff_make_symbol(coff_read_state &st, const coff_entry &entry, coff_decoded_aux &aux)
{
  coff_entry cs = entry;
  objfile *objf = st.objf;
  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
  std::memset(sym, 0, sizeof *sym);
  objf->stats.n_syms++;
  std::string name = symbol_name(st, cs.name);
  symbol_init_language_specific(&sym->ginfo, language_auto);
  symbol_set_names(&sym->ginfo, name.c_str(), static_cast<int>(name.size()), objf);
  // Frame offsets of arguments and locals are signed.
  SYMBOL_VALUE(sym) = static_cast<int32_t>(cs.value);
  sym->ginfo.domain = DOMAIN_VAR;
  sym->ginfo.section = static_cast<int16_t>(coff_symbol_section_index(st, cs));

  if (coff_is_function(st, cs.type)) {
    SYMBOL_VALUE(sym) += coff_text_offset(st);
    type *result = coff_function_result_type(st, cs, cs.type, aux);
    if (result == nullptr)
      result = fundamental(st, FT_VOID);
    sym->type = lookup_function_type(result);
    sym->ginfo.aclass = LOC_FUNCTION_BLOCK;
    if (cs.sclass == C_EXT || cs.sclass == C_THUMBEXT || cs.sclass == C_THUMBEXTFUNC)
      add_symbol_to_list(sym, &global_symbols);
    else if (cs.sclass == C_STAT || cs.sclass == C_THUMBSTAT || cs.sclass == C_THUMBSTATFUNC)
      add_symbol_to_list(sym, &file_symbols);
    return sym;
  }

  sym->type = coff_type_from_word(st, cs, cs.type, aux);
  // A type word whose innermost layer is none of pointer, function and
  // array has no type: the symbol gets void rather than none.
  if (sym->type == nullptr)
    sym->type = fundamental(st, FT_VOID);
  switch (cs.sclass) {
  case C_AUTO:
    sym->ginfo.aclass = LOC_LOCAL;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case C_EXT:
  case C_THUMBEXT:
  case C_THUMBEXTFUNC:
    sym->ginfo.aclass = LOC_STATIC;
    SYMBOL_VALUE(sym) += coff_text_offset(st);
    add_symbol_to_list(sym, &global_symbols);
    break;
  case C_STAT:
  case C_THUMBSTAT:
  case C_THUMBSTATFUNC:
    sym->ginfo.aclass = LOC_STATIC;
    SYMBOL_VALUE(sym) += coff_text_offset(st);
    add_symbol_to_list(sym, within_function ? &local_symbols : &file_symbols);
    break;
  case C_REG:
    sym->ginfo.aclass = LOC_IN_REGISTER;
    SYMBOL_VALUE(sym) = kivarch_sdb_reg_to_regnum(current_kivarch, static_cast<int>(cs.value));
    add_symbol_to_list(sym, &local_symbols);
    break;
  case C_ARG:
    sym->ginfo.aclass = LOC_ARGUMENT;
    add_symbol_to_list(sym, &local_symbols);
    break;
  case C_REGPARM:
    sym->ginfo.aclass = LOC_REG_ARGUMENT;
    SYMBOL_VALUE(sym) = kivarch_sdb_reg_to_regnum(current_kivarch, static_cast<int>(cs.value));
    add_symbol_to_list(sym, &local_symbols);
    break;
  case C_TPDEF:
    sym->ginfo.aclass = LOC_TYPE_NAME;
    sym->ginfo.domain = DOMAIN_VAR;
    if (TYPE_NAME(sym->type) == nullptr && TYPE_CODE(sym->type) != TYPE_CODE_PTR &&
        TYPE_CODE(sym->type) != TYPE_CODE_FUNC)
      TYPE_NAME(sym->type) = xstrdup(sym->ginfo.name);
    note_opaque_typedef(st, sym);
    add_symbol_to_list(sym, &file_symbols);
    break;
  case C_STRTAG:
  case C_UNTAG:
  case C_ENTAG:
    sym->ginfo.aclass = LOC_TYPE_NAME;
    sym->ginfo.domain = DOMAIN_STRUCT;
    if (TYPE_TAG_NAME(sym->type) == nullptr && sym->ginfo.name[0] != '~' &&
        sym->ginfo.name[0] != '.')
      TYPE_TAG_NAME(sym->type) = xstrdup(sym->ginfo.name);
    add_symbol_to_list(sym, &file_symbols);
    break;
  default: break;
  }
  return sym;
}

// Completes the structure a waiting typedef points to from the complete
// one of the same name.
static void coff_complete_opaque_type(symbol *waiting, symbol *complete)
{
  type *target = TYPE_TARGET_TYPE(waiting->type);
  type *full = TYPE_TARGET_TYPE(complete->type);
  TYPE_LENGTH(target) = TYPE_LENGTH(full);
  std::vector<field> fields;
  for (int i = 0; i < TYPE_NFIELDS(full); i++)
    fields.push_back(TYPE_FIELD(full, i));
  install_fields(target, fields);
  if (TYPE_NAME(full) != nullptr) {
    xfree(TYPE_NAME(target));
    TYPE_NAME(target) = xstrdup(TYPE_NAME(full));
  }
}

void coff_fix_opaque_types(coff_read_state &st, symtab *s)
{
  if (s->blockvector == nullptr)
    return;
  block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(s), STATIC_BLOCK);
  dict_iterator iter;
  symbol *real;
  ALL_BLOCK_SYMBOLS(b, iter, real)
  {
    if (SYMBOL_CLASS(real) != LOC_TYPE_NAME || SYMBOL_DOMAIN(real) != DOMAIN_VAR ||
        TYPE_CODE(real->type) != TYPE_CODE_PTR || TYPE_TARGET_TYPE(real->type) == nullptr ||
        TYPE_LENGTH(TYPE_TARGET_TYPE(real->type)) == 0)
      continue;
    const char *name = real->ginfo.name;
    std::vector<symbol *> &chain = st.opaque_chains[hashname(name)];
    for (size_t i = 0; i < chain.size();) {
      if (std::strcmp(chain[i]->ginfo.name, name) == 0) {
        symbol *waiting = chain[i];
        chain.erase(chain.begin() + static_cast<long>(i));
        coff_complete_opaque_type(waiting, real);
      } else {
        i++;
      }
    }
  }
}
