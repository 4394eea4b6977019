// DWARF 1 types: fundamental types, modified types, and the user types an
// entry defines (structures, unions, enumerations, arrays, pointers,
// strings, subroutine types), kept per unit in a table indexed by the
// entry's offset.

#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/dwarf1/dwarf1-internal.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "utility/xmalloc.h"

// Fundamental type ids used here.
enum { FT_VOID = 0, FT_INTEGER = 8 };

// Types are made on first use and kept by id, so equal ids within a unit give the same type
// object. Valid ids run from 0 to DWARF1_FT_NUM - 1.
type *dwarf1_fundamental_type(int id)
{
  dwarf1_read_state &st = dwarf1_state();
  if (id < 0 || id >= DWARF1_FT_NUM)
    error("internal error - invalid fundamental type id %d", id);
  if (st.ftypes[id] == nullptr) {
    // Languages without fundamental types of their own (an Ada or COBOL
    // unit) get C's.
    const language_defn *lang = st.cu_language_defn;
    if (lang == nullptr || lang->language <= language_auto)
      lang = language_def(language_c);
    st.ftypes[id] = lang->create_fundamental_type(st.objf, id);
  }
  return st.ftypes[id];
}

// The type used where one cannot be decoded, so that callers still get something usable.
static type *int_type()
{
  return dwarf1_fundamental_type(FT_INTEGER);
}

// Maps a type code of the file to a fundamental type id, such as 0x0007 to 8, FT_INTEGER, and
// 0x0014 to 0, FT_VOID. 0x000d has no id, as it is built as a pointer to void.
type *dwarf1_map_fund_type(unsigned fundtype)
{
  static const struct {
    unsigned code;
    int id;
  } map[] = {
      {0x0001, 2},  {0x0002, 3},  {0x0003, 4},  {0x0004, 5},  {0x0005, 6},  {0x0006, 7},
      {0x0007, 8},  {0x0008, 9},  {0x0009, 10}, {0x000a, 11}, {0x000b, 12}, {0x000c, 13},
      {0x000e, 17}, {0x000f, 18}, {0x0010, 19}, {0x0011, 20}, {0x0012, 21}, {0x0014, 0},
      {0x0015, 1},  {0x0016, 22}, {0x8008, 14}, {0x8108, 15}, {0x8208, 16},
  };
  if (fundtype == 0x000d)
    return lookup_pointer_type(dwarf1_fundamental_type(FT_VOID));
  for (const auto &m : map)
    if (m.code == fundtype)
      return dwarf1_fundamental_type(m.id);
  // Codes from 0x8000 to 0xffff that are not in the map become int without a complaint; other
  // unmapped codes are reported first.
  if (fundtype < 0x8000 || fundtype > 0xffff)
    dwarf1_complain("unexpected fundamental type 0x%x", fundtype);
  return int_type();
}

// The slot of the user type at REF, or null when REF lies outside the unit.
static type **user_type_slot(uint32_t ref)
{
  dwarf1_read_state &st = dwarf1_state();
  // The first test keeps the subtraction from wrapping. With dbroff 0x400, reference 0x428 gives
  // slot 0x28 / 4 = 10. An entry is at least 4 bytes long, so adjacent entries get different
  // slots.
  if (ref < st.dbroff || (ref - st.dbroff) / 4 >= st.utypes.size())
    return nullptr;
  return &st.utypes[(ref - st.dbroff) / 4];
}

// Does not create anything: null means either a reference outside the unit, which is reported, or
// an entry with no type yet.
type *dwarf1_user_type_lookup(uint32_t ref)
{
  type **slot = user_type_slot(ref);
  if (slot == nullptr) {
    dwarf1_complain("reference to DIE (0x%x) outside compilation unit", ref);
    return nullptr;
  }
  return *slot;
}

// Fills an empty slot with T, or with a new blank type when T is null. A filled slot keeps its
// first type, because other types may already point to it.
type *dwarf1_user_type_install(uint32_t ref, type *t)
{
  type **slot = user_type_slot(ref);
  if (slot == nullptr) {
    dwarf1_complain("reference to DIE (0x%x) outside compilation unit", ref);
    return int_type();
  }
  if (*slot != nullptr) {
    dwarf1_complain("internal error: duplicate user type allocation");
    return *slot;
  }
  *slot = t != nullptr ? t : alloc_type(dwarf1_state().objf);
  return *slot;
}

// Finds or creates the type at REF. A reference to an entry not yet read gets a blank type that
// the entry's reader later fills in place, so pointers taken early stay good. Code that defines a
// type must therefore complete the object in the slot, not replace it.
static type *user_type(uint32_t ref)
{
  type **slot = user_type_slot(ref);
  if (slot != nullptr && *slot != nullptr)
    return *slot;
  return dwarf1_user_type_install(ref, nullptr);
}

// The reader runs to the end of the loaded bytes, not of the block, so callers must apply the
// block's own length.
static byte_reader reader_at(uint64_t pos)
{
  dwarf1_read_state &st = dwarf1_state();
  byte_reader r(st.dbbase.data(), st.dbbase.size(), st.order);
  r.seek(pos);
  return r;
}

// Applies the modifier bytes [MODS, MODS + COUNT) to T, last first.
static type *dwarf1_apply_modifiers(type *t, const unsigned char *mods, int count)
{
  // The modifier nearest the base type comes last. Modifiers {2, 1} on int first make a pointer to
  // int, then a reference to that pointer.
  for (int i = count - 1; i >= 0; i--) {
    unsigned m = mods[i];
    switch (m) {
    case 1: t = lookup_pointer_type(t); break;
    case 2: t = lookup_reference_type(t); break;
    case 3: dwarf1_complain("type modifier 'const' ignored"); break;
    case 4: dwarf1_complain("type modifier 'volatile' ignored"); break;
    default:
      // Values from 0x80 up are passed over without a complaint.
      if (m < 0x80)
        dwarf1_complain("unknown type modifier %u", m);
      break;
    }
  }
  return t;
}

// A modified type: a 2-byte length, the modifiers, then the base type as a
// 2-byte fundamental type (USER false) or a 4-byte reference (USER true).
static type *dwarf1_modified_type(uint64_t block, bool user)
{
  byte_reader r = reader_at(block);
  unsigned length = r.u16();
  int base_size = user ? 4 : 2;
  const unsigned char *bytes = r.bytes(length);
  // What the length leaves after the base type is modifiers: length 5 with a 4-byte reference
  // means one modifier. A negative count means the block cannot hold the base type, and must be
  // caught before bytes + count is formed.
  int count = static_cast<int>(length) - base_size;
  if (bytes == nullptr || count < 0) {
    dwarf1_complain("botched modified type decoding (mtype 0x%x)", length);
    return int_type();
  }
  byte_reader base(bytes + count, base_size, dwarf1_state().order);
  type *t = user ? user_type(base.u32()) : dwarf1_map_fund_type(base.u16());
  return dwarf1_apply_modifiers(t, bytes, count);
}

// The first type attribute present in this order decides. An entry with none is void, which suits
// a function that returns nothing.
type *dwarf1_entry_type(dwarf1_entry &die)
{
  if (die.has_fund_type)
    return dwarf1_map_fund_type(die.at_fund_type);
  if (die.at_mod_fund_type != DWARF1_NONE)
    return dwarf1_modified_type(die.at_mod_fund_type, false);
  if (die.has_user_def_type)
    return user_type(die.at_user_def_type);
  if (die.at_mod_u_d_type != DWARF1_NONE)
    return dwarf1_modified_type(die.at_mod_u_d_type, true);
  return dwarf1_fundamental_type(FT_VOID);
}

static char *pool_copy(const char *s)
{
  return objfile_obstack_savestring(dwarf1_state().objf, s, std::strlen(s));
}

static void set_tag_name(type *t, const char *name)
{
  // A name that starts with '~' or '.' is not kept, and the type stays without a tag name.
  if (name != nullptr && name[0] != '~' && name[0] != '.')
    TYPE_TAG_NAME(t) = pool_copy(name);
}

static void install_fields(type *t, const std::vector<field> &fields)
{
  TYPE_NFIELDS(t) = static_cast<short>(fields.size());
  if (fields.empty())
    return;
  size_t bytes = fields.size() * sizeof(field);
  // The fields are allocated where the type itself lives: with its objfile, or on the heap when it
  // has none. The caller's vector is only copied from.
  void *p = TYPE_OBJFILE(t) != nullptr ? objfile_obstack_alloc(TYPE_OBJFILE(t), bytes)
                                       : xcalloc(1, bytes);
  std::memcpy(p, fields.data(), bytes);
  TYPE_FIELDS(t) = static_cast<field *>(p);
}

// Completes the type in DIE's slot and collects its members from the entries up to END. Entries
// that are not members, such as nested types, go through the general walk.
static type *dwarf1_read_struct_type(dwarf1_entry &die, uint64_t end)
{
  dwarf1_read_state &st = dwarf1_state();
  type *t = user_type(die.ref);
  TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  switch (die.tag) {
  case TAG_class_type:
  case TAG_structure_type: TYPE_CODE(t) = TYPE_CODE_STRUCT; break;
  case TAG_union_type: TYPE_CODE(t) = TYPE_CODE_UNION; break;
  default:
    TYPE_CODE(t) = TYPE_CODE_UNDEF;
    dwarf1_complain("missing class, structure, or union tag");
    break;
  }
  set_tag_name(t, die.at_name);
  TYPE_LENGTH(t) = die.has_byte_size ? static_cast<int>(die.at_byte_size) : 0;

  bool big =
      current_kivarch != nullptr && kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
  std::vector<field> fields;
  uint64_t pos = die.pos + die.length;
  while (pos < end) {
    dwarf1_entry mbr;
    // An entry of just 4 bytes has no tag and ends the member list.
    if (!dwarf1_entry_header(pos, mbr) || mbr.length <= 4)
      break;
    dwarf1_entry_attributes(mbr);
    uint64_t next = dwarf1_next_entry(mbr, end);
    if (mbr.tag == TAG_member) {
      // A member without a location has no place within the object, so it gets no field.
      if (mbr.at_location != DWARF1_NONE) {
        field f{};
        f.name = pool_copy(dwarf1_die_name(&mbr));
        f.type = dwarf1_entry_type(mbr);
        // Damaged values wrap here rather than overflow.
        uint32_t bitpos = 8u * static_cast<uint32_t>(dwarf1_eval_location(mbr, mbr.at_location));
        f.bitsize = mbr.at_bit_size;
        // The file counts bit offsets from the most significant bit of the container, while a
        // little-endian position counts from the least. With a 4-byte container, offset 3 and size
        // 5, the position is 32 - (3 + 5) = 24. A size of 0 means an ordinary member, which keeps
        // its byte position.
        if (!big && mbr.at_bit_size != 0) {
          uint32_t container =
              mbr.has_byte_size ? mbr.at_byte_size : static_cast<uint32_t>(TYPE_LENGTH(f.type));
          bitpos += container * 8u - (mbr.at_bit_offset + mbr.at_bit_size);
        } else if (big) {
          // On a big-endian target both counts run the same way, so the offset is simply added.
          bitpos += mbr.at_bit_offset;
        }
        f.loc.bitpos = static_cast<int>(bitpos);
        fields.push_back(f);
      }
    } else {
      // Starts at the entry itself, not after it, so the walk reads its header again and picks the
      // reader. It also makes the depth limit cover nested structures.
      dwarf1_process_entries(mbr.pos, next);
    }
    pos = next;
  }
  dwarf1_set_current(die);
  install_fields(t, fields);
  // A structure with no fields counts as a declaration, and dwarf1_read_struct_scope makes no
  // symbol for it.
  if (fields.empty())
    TYPE_FLAGS(t) |= TYPE_FLAG_STUB;
  (void)st;
  return t;
}

// For a C++ unit a named tag also gets a typedef symbol of its name.
static void cplus_typedef(dwarf1_entry &die, type *t)
{
  dwarf1_read_state &st = dwarf1_state();
  // The tag's own symbol lies in DOMAIN_STRUCT; this second one in DOMAIN_VAR lets the bare name
  // be found as a type, as C++ allows.
  if (st.cu_language != language_cplus || die.at_name == nullptr)
    return;
  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(st.objf, sizeof(symbol)));
  std::memset(sym, 0, sizeof *sym);
  st.objf->stats.n_syms++;
  symbol_init_language_specific(&sym->ginfo, st.cu_language);
  symbol_set_names(&sym->ginfo, die.at_name, static_cast<int>(std::strlen(die.at_name)), st.objf);
  sym->ginfo.aclass = LOC_TYPE_NAME;
  sym->ginfo.domain = DOMAIN_VAR;
  sym->type = t;
  add_symbol_to_list(sym, st.list_in_scope);
}

void dwarf1_read_struct_scope(dwarf1_entry &die, uint64_t end)
{
  type *t = dwarf1_read_struct_type(die, end);
  if (TYPE_FLAGS(t) & TYPE_FLAG_STUB)
    return;
  symbol *sym = dwarf1_new_symbol(die);
  // An unnamed structure has no symbol, but its type stays in the slot for entries that refer to
  // it.
  if (sym != nullptr)
    sym->type = t;
  cplus_typedef(die, t);
}

// Each enumerator is recorded twice: as a field of the type and as a constant symbol in the
// current scope.
static type *dwarf1_read_enum_type(dwarf1_entry &die)
{
  dwarf1_read_state &st = dwarf1_state();
  type *t = user_type(die.ref);
  TYPE_CODE(t) = TYPE_CODE_ENUM;
  set_tag_name(t, die.at_name);
  if (die.has_byte_size && die.at_byte_size != 0)
    TYPE_LENGTH(t) = static_cast<int>(die.at_byte_size);

  std::vector<field> fields;
  if (die.at_element_list != DWARF1_NONE) {
    byte_reader r = reader_at(die.at_element_list);
    // The attribute that was kept decides whether the length prefix has 2 or 4 bytes.
    uint32_t length = die.short_element_list ? r.u16() : (r.u32() & 0xffff);
    byte_reader list = r.sub(length);
    while (r.ok() && !list.at_end()) {
      // An element is a value of long_size bytes and a zero-terminated name; with 4-byte longs,
      // "RED" takes 4 + 4 = 8 bytes.
      int64_t value = list.sint(st.long_size);
      const char *name = list.cstr();
      // A cut-off element ends the list, and the enumerators before it are kept.
      if (!list.ok() || name == nullptr) {
        dwarf1_complain("enumeration element list runs past its block");
        break;
      }
      field f{};
      f.name = pool_copy(name);
      // For an enumeration the field's bitpos holds the enumerator's value, which is why the sign
      // test below reads it.
      f.loc.bitpos = static_cast<int>(value);
      fields.push_back(f);
      auto *sym = static_cast<symbol *>(objfile_obstack_alloc(st.objf, sizeof(symbol)));
      std::memset(sym, 0, sizeof *sym);
      st.objf->stats.n_syms++;
      symbol_init_language_specific(&sym->ginfo, st.cu_language);
      symbol_set_names(&sym->ginfo, name, static_cast<int>(std::strlen(name)), st.objf);
      sym->ginfo.aclass = LOC_CONSTANT;
      sym->ginfo.domain = DOMAIN_VAR;
      sym->type = t;
      SYMBOL_VALUE(sym) = static_cast<long>(value);
      add_symbol_to_list(sym, st.list_in_scope);
    }
  }
  if (!fields.empty()) {
    bool unsigned_enum = true;
    for (const field &f : fields)
      if (f.loc.bitpos < 0)
        unsigned_enum = false;
    if (unsigned_enum)
      TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
    // The list holds the last enumerator first.
    std::vector<field> ordered(fields.rbegin(), fields.rend());
    // Only the fields are turned round; the symbols were added in the order read.
    install_fields(t, ordered);
  }
  return t;
}

// Unlike a structure without fields, an enumeration without elements still gets its symbol.
void dwarf1_read_enum_scope(dwarf1_entry &die)
{
  type *t = dwarf1_read_enum_type(die);
  symbol *sym = dwarf1_new_symbol(die);
  if (sym != nullptr)
    sym->type = t;
  cplus_typedef(die, t);
}

// The element type is stored as an attribute code and its value, like an attribute of an entry. An
// unknown form, an unexpected attribute or a short value gives int.
static type *dwarf1_array_element_type(byte_reader &r)
{
  unsigned code = r.u16();
  int size = r.ok() ? dwarf1_form_size(code) : -1;
  if (size >= 0) {
    switch (code) {
    case AT_fund_type: {
      unsigned ft = r.u16();
      if (r.ok())
        return dwarf1_map_fund_type(ft);
      break;
    }
    case AT_mod_fund_type:
    case AT_mod_u_d_type: {
      dwarf1_read_state &st = dwarf1_state();
      // R covers only the subscript block, so its offsets do not fit dwarf1_modified_type; the
      // distance from the start of the loaded bytes does.
      uint64_t block = static_cast<uint64_t>(r.position() - st.dbbase.data());
      return dwarf1_modified_type(block, code == AT_mod_u_d_type);
    }
    case AT_user_def_type: {
      uint32_t ref = r.u32();
      if (r.ok())
        return user_type(ref);
      break;
    }
    default: break;
    }
  }
  dwarf1_complain("bad array element type attribute 0x%x", code);
  return int_type();
}

static type *simple_int_array()
{
  type *range = create_range_type(nullptr, int_type(), 0, 0);
  return create_array_type(nullptr, int_type(), range);
}

// One subscript item and, for a dimension, the items after it.
static type *dwarf1_subscript_item(byte_reader &r, int depth)
{
  // Dimensions are stored outermost first, with the element type last. For int a[2][3] the items
  // are 0..1, 0..2 and int: the recursion returns int, wraps it in 0..2, and the outer call wraps
  // that in 0..1.
  dwarf1_read_state &st = dwarf1_state();
  unsigned format = r.u8();
  if (!r.ok() || depth > DWARF1_MAX_NESTING) {
    dwarf1_complain("can't decode subscript data items");
    return nullptr;
  }
  switch (format) {
  case 0: {
    unsigned index_ft = r.u16();
    int64_t low = r.sint(st.long_size);
    int64_t high = r.sint(st.long_size);
    if (!r.ok()) {
      dwarf1_complain("can't decode subscript data items");
      return nullptr;
    }
    type *element = dwarf1_subscript_item(r, depth + 1);
    // A damaged inner item becomes int, so the dimensions already read are kept.
    if (element == nullptr) {
      dwarf1_complain("can't decode subscript data items");
      element = int_type();
    }
    type *range = create_range_type(nullptr, dwarf1_map_fund_type(index_ft), static_cast<int>(low),
                                    static_cast<int>(high));
    return create_array_type(nullptr, element, range);
  }
  case 8: return dwarf1_array_element_type(r);
  default:
    if (format >= 1 && format <= 7)
      dwarf1_complain("array subscript format 0x%x not handled yet", format);
    else
      dwarf1_complain("unknown array subscript format %x", format);
    // The items after an unsupported format are not read; the rest of the array becomes an int
    // array with bounds 0..0.
    return simple_int_array();
  }
}

void dwarf1_read_array_type(dwarf1_entry &die)
{
  if (die.at_ordering != 0)
    dwarf1_complain("array not row major; not handled correctly");
  if (die.at_subscr_data == DWARF1_NONE)
    return;
  byte_reader r = reader_at(die.at_subscr_data);
  unsigned length = r.u16();
  byte_reader items = r.sub(length);
  type *t = r.ok() ? dwarf1_subscript_item(items, 0) : nullptr;
  if (t == nullptr)
    return;
  // Looked up after the subscripts are decoded, because decoding can itself put a blank type in
  // this slot through a reference back to the array.
  type **slot = user_type_slot(die.ref);
  if (slot == nullptr) {
    dwarf1_complain("reference to DIE (0x%x) outside compilation unit", die.ref);
  } else if (*slot == nullptr) {
    *slot = t;
  } else if (TYPE_CODE(*slot) == TYPE_CODE_UNDEF) {
    // Entries that referred to the array before it was read hold the
    // placeholder: it becomes the array.
    type *placeholder = *slot;
    *placeholder = *t;
    // The copy brought T's links along, and they must not be shared between the two types.
    placeholder->links = nullptr;
    set_type_pointer_type(placeholder, TYPE_POINTER_TYPE(t));
    set_type_reference_type(placeholder, TYPE_REFERENCE_TYPE(t));
  } else {
    dwarf1_complain("internal error: duplicate user type definition");
  }
}

// With an empty slot the target's usual pointer type is used. Otherwise an earlier reference
// already holds the object in the slot, so that object is turned into the pointer, and the target
// is told of it so that later lookups find the same one.
void dwarf1_read_pointer_type(dwarf1_entry &die)
{
  type *target = dwarf1_entry_type(die);
  type **slot = user_type_slot(die.ref);
  if (slot == nullptr) {
    dwarf1_complain("reference to DIE (0x%x) outside compilation unit", die.ref);
    return;
  }
  if (*slot == nullptr) {
    *slot = lookup_pointer_type(target);
    return;
  }
  type *t = *slot;
  TYPE_TARGET_TYPE(t) = target;
  set_type_pointer_type(target, t);
  // The size is given in bits, so 32 becomes 4 bytes; without a current architecture 4 is assumed.
  TYPE_LENGTH(t) = current_kivarch != nullptr ? kivarch_ptr_bit(current_kivarch) / 8 : 4;
  TYPE_CODE(t) = TYPE_CODE_PTR;
}

void dwarf1_read_string_type(dwarf1_entry &die)
{
  // The upper bound is inclusive: a byte size of 10 gives 0..9. Without a size the range is 0..1.
  int high = die.has_byte_size ? static_cast<int>(die.at_byte_size) - 1 : 1;
  type *range = create_range_type(nullptr, int_type(), 0, high);
  type *t = user_type(die.ref);
  // A code other than TYPE_CODE_UNDEF means the slot has already been defined, and that definition
  // is kept.
  if (TYPE_CODE(t) != TYPE_CODE_UNDEF) {
    dwarf1_complain("internal error: duplicate user type definition");
    return;
  }
  create_string_type(t, range);
}

// The return type is resolved before the slot is read, since resolving it can create a blank type
// there. An empty slot takes the usual function type for the result, a blank one is completed in
// place, and a defined one is left alone with a complaint.
void dwarf1_read_function_type(dwarf1_entry &die)
{
  type *result = dwarf1_entry_type(die);
  type **slot = user_type_slot(die.ref);
  if (slot == nullptr) {
    dwarf1_complain("reference to DIE (0x%x) outside compilation unit", die.ref);
    return;
  }
  if (*slot == nullptr) {
    *slot = lookup_function_type(result);
  } else if (TYPE_CODE(*slot) == TYPE_CODE_UNDEF) {
    TYPE_TARGET_TYPE(*slot) = result;
    TYPE_LENGTH(*slot) = 1;
    TYPE_CODE(*slot) = TYPE_CODE_FUNC;
  } else {
    dwarf1_complain("internal error: duplicate user type definition");
  }
}
