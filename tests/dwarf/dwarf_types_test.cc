// Types built from the DIEs of compiled programs, checked against the
// sizes, member offsets, bit-field positions and bounds llvm-dwarfdump
// lists for the same DIEs; then the shapes the C and C++ fixtures are
// known to have (self-referencing structures, function pointers, multi-
// dimensional arrays, classes with bases, methods and a virtual-table
// pointer); then damaged type references.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "kox/dwarf2-consts.h"
#include "tests/dwarf/dwarf_fixture.h"

namespace {

unsigned long num(const std::string &v)
{
  // "0x04", "12", "DW_OP_plus_uconst 0x4"
  size_t sp = v.rfind(' ');
  return std::stoul(sp == std::string::npos ? v : v.substr(sp + 1), nullptr, 0);
}

class DwarfTypesTest : public DwarfTest, public ::testing::WithParamInterface<const char *> {
 protected:
  dwarf2_unit *read_full(int index)
  {
    dwarf2_unit_entry *entry = dwarf2_per_objfile->all_comp_units[index];
    dwarf2_unit *unit = read_unit(entry, entry_objfile_);
    unit->entry = entry;
    entry->unit = unit;
    for (unsigned i = 0; i < unit->dies->num_attrs; i++)
      if (unit->dies->attrs[i].name == DW_AT_language)
        dwarf2_set_unit_language(static_cast<unsigned>(DW_UNSND(&unit->dies->attrs[i])), unit);
    return unit;
  }
  void release(dwarf2_unit *unit)
  {
    if (unit->entry != nullptr)
      unit->entry->unit = nullptr;
    dwarf2_free_unit(unit);
  }
  objfile *entry_objfile_ = nullptr;
};

// Every structure, union, base type, enumeration, pointer and array DIE of
// every unit, built and compared with the listing.
TEST_P(DwarfTypesTest, TypesMatchDwarfdump)
{
  std::string name = GetParam();
  std::vector<listed_unit> oracle = read_dwarfdump(fixture(name + ".dwarfdump"));
  entry_objfile_ = load_fixture(name);
  ASSERT_NE(entry_objfile_, nullptr);
  int structs = 0, bitfields = 0, arrays = 0;
  for (size_t u = 0; u < oracle.size(); u++) {
    dwarf2_unit *unit = read_full(static_cast<int>(u));
    const std::vector<listed_die> &dies = oracle[u].dies;
    for (size_t i = 0; i < dies.size(); i++) {
      const listed_die &d = dies[i];
      SCOPED_TRACE(::testing::Message()
                   << d.tag << " " << d.name << " at 0x" << std::hex << d.offset);
      static const std::set<std::string> type_tags = {
          "DW_TAG_structure_type",   "DW_TAG_class_type",     "DW_TAG_union_type",
          "DW_TAG_base_type",        "DW_TAG_pointer_type",   "DW_TAG_array_type",
          "DW_TAG_enumeration_type", "DW_TAG_typedef",        "DW_TAG_const_type",
          "DW_TAG_volatile_type",    "DW_TAG_reference_type", "DW_TAG_subroutine_type"};
      if (!type_tags.count(d.tag))
        continue;
      dwarf2_die *die = dwarf2_find_die(d.offset, unit);
      ASSERT_NE(die, nullptr);
      type *t = dwarf2_type_of_die(die, unit);
      ASSERT_NE(t, nullptr);
      bool declaration = d.attrs.count("DW_AT_declaration") != 0;
      if (d.attrs.count("DW_AT_byte_size") && d.tag != "DW_TAG_pointer_type") {
        EXPECT_EQ(TYPE_LENGTH(t), static_cast<int>(num(d.attrs.at("DW_AT_byte_size"))));
      }
      if (d.tag == "DW_TAG_pointer_type" || d.tag == "DW_TAG_reference_type") {
        EXPECT_EQ(TYPE_LENGTH(t), 4);
      }
      if (d.tag == "DW_TAG_structure_type" || d.tag == "DW_TAG_class_type" ||
          d.tag == "DW_TAG_union_type") {
        EXPECT_EQ(TYPE_CODE(t), d.tag == "DW_TAG_union_type" ? TYPE_CODE_UNION : TYPE_CODE_STRUCT);
        if (declaration) {
          EXPECT_TRUE(TYPE_STUB(t));
          continue;
        }
        structs++;
        // The data members and base classes, in order, from the listing.
        std::vector<const listed_die *> members;
        for (size_t j = i + 1; j < dies.size() && dies[j].depth > d.depth; j++)
          if (dies[j].depth == d.depth + 1 &&
              (dies[j].tag == "DW_TAG_member" || dies[j].tag == "DW_TAG_inheritance" ||
               (dies[j].tag == "DW_TAG_variable" && !dies[j].name.empty())))
            members.push_back(&dies[j]);
        ASSERT_EQ(TYPE_NFIELDS(t), static_cast<int>(members.size()));
        for (size_t k = 0; k < members.size(); k++) {
          const listed_die &m = *members[k];
          SCOPED_TRACE("member " + m.name);
          bool is_static = m.tag == "DW_TAG_variable" || m.attrs.count("DW_AT_declaration");
          EXPECT_EQ(TYPE_FIELD_STATIC_KIND(t, k) != 0, is_static);
          if (m.tag != "DW_TAG_inheritance") {
            EXPECT_STREQ(TYPE_FIELD_NAME(t, k), m.name.c_str());
          }
          if (is_static)
            continue;
          long bitpos = m.attrs.count("DW_AT_data_member_location")
                            ? 8 * static_cast<long>(num(m.attrs.at("DW_AT_data_member_location")))
                            : 0;
          if (m.attrs.count("DW_AT_bit_offset")) {
            bitfields++;
            long size = static_cast<long>(num(m.attrs.at("DW_AT_bit_size")));
            long bytes = static_cast<long>(num(m.attrs.at("DW_AT_byte_size")));
            bitpos += 8 * bytes - static_cast<long>(num(m.attrs.at("DW_AT_bit_offset"))) - size;
            EXPECT_EQ(TYPE_FIELD_BITSIZE(t, k), static_cast<unsigned>(size));
          }
          EXPECT_EQ(TYPE_FIELD_BITPOS(t, k), bitpos);
        }
      }
      if (d.tag == "DW_TAG_array_type") {
        arrays++;
        // The product of the dimensions times the element's size.
        long count = 1;
        for (size_t j = i + 1; j < dies.size() && dies[j].depth > d.depth; j++)
          if (dies[j].tag == "DW_TAG_subrange_type" && dies[j].attrs.count("DW_AT_upper_bound"))
            count *= static_cast<long>(num(dies[j].attrs.at("DW_AT_upper_bound"))) + 1;
        type *element = t;
        while (TYPE_CODE(element) == TYPE_CODE_ARRAY)
          element = TYPE_TARGET_TYPE(element);
        EXPECT_EQ(TYPE_LENGTH(t), count * TYPE_LENGTH(check_typedef(element)));
      }
      if (d.tag == "DW_TAG_typedef") {
        EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_TYPEDEF);
        EXPECT_STREQ(TYPE_NAME(t), d.name.c_str());
        EXPECT_NE(TYPE_TARGET_TYPE(t), nullptr);
      }
      if (d.tag == "DW_TAG_base_type") {
        EXPECT_STREQ(TYPE_NAME(t), d.name.c_str());
      }
    }
    release(unit);
  }
  EXPECT_GT(structs, 2);
  if (name != "dwarf_classes") {
    EXPECT_EQ(bitfields, 3);
    EXPECT_GT(arrays, 1);
  }
}

// Types come out the same whichever DIE is asked for first: every type DIE
// built from the last to the first, with the sizes of the listing.
TEST_P(DwarfTypesTest, TypesInReverseOrder)
{
  std::string name = GetParam();
  std::vector<listed_unit> oracle = read_dwarfdump(fixture(name + ".dwarfdump"));
  entry_objfile_ = load_fixture(name);
  ASSERT_NE(entry_objfile_, nullptr);
  for (size_t u = 0; u < oracle.size(); u++) {
    dwarf2_unit *unit = read_full(static_cast<int>(u));
    for (size_t i = oracle[u].dies.size(); i-- > 0;) {
      const listed_die &d = oracle[u].dies[i];
      static const std::set<std::string> type_tags = {
          "DW_TAG_structure_type",   "DW_TAG_class_type",     "DW_TAG_union_type",
          "DW_TAG_base_type",        "DW_TAG_pointer_type",   "DW_TAG_array_type",
          "DW_TAG_enumeration_type", "DW_TAG_typedef",        "DW_TAG_const_type",
          "DW_TAG_volatile_type",    "DW_TAG_reference_type", "DW_TAG_subroutine_type",
          "DW_TAG_subrange_type",    "DW_TAG_subprogram"};
      if (!type_tags.count(d.tag))
        continue;
      SCOPED_TRACE(::testing::Message() << d.tag << " at 0x" << std::hex << d.offset);
      dwarf2_die *die = dwarf2_find_die(d.offset, unit);
      ASSERT_NE(die, nullptr);
      type *t = nullptr;
      EXPECT_EQ(error_of([&] { t = dwarf2_type_of_die(die, unit); }), "");
      if (t != nullptr && d.attrs.count("DW_AT_byte_size") && d.tag != "DW_TAG_subprogram") {
        EXPECT_EQ(TYPE_LENGTH(t), static_cast<int>(num(d.attrs.at("DW_AT_byte_size"))));
      }
    }
    release(unit);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwarfTypesTest,
                         ::testing::Values("dwarf_types", "dwarf_classes", "dwarf_types_O2"));

// The DIE named NAME with tag TAG anywhere in UNIT's tree, or null.
dwarf2_die *find_named(dwarf2_die *die, unsigned tag, const char *name, dwarf2_unit *unit)
{
  std::vector<dwarf2_die *> todo{die};
  while (!todo.empty()) {
    dwarf2_die *d = todo.back();
    todo.pop_back();
    for (; d != nullptr; d = d->sibling) {
      const char *n = dwarf2_name(d, unit);
      if (d->tag == tag && n != nullptr && strcmp(n, name) == 0)
        return d;
      if (d->child != nullptr)
        todo.push_back(d->child);
    }
  }
  return nullptr;
}

class DwarfShapesTest : public DwarfTypesTest {};

// A unit read again finds the types built the first time, by DIE offset;
// DIEs that had none get none.
TEST_F(DwarfShapesTest, TypesSurviveReadingTheUnitAgain)
{
  entry_objfile_ = load_fixture("dwarf_classes");
  ASSERT_NE(entry_objfile_, nullptr);
  // As if a unit could refer into this one: only then are its types kept.
  dwarf2_per_objfile->refers_across_units = 1;
  dwarf2_unit *unit = read_full(0);
  dwarf2_unit_entry *entry = unit->entry;
  std::map<uint32_t, type *> built;
  for_each_die(unit->dies, [&](dwarf2_die *d) {
    if (d->tag == DW_TAG_structure_type || d->tag == DW_TAG_class_type ||
        d->tag == DW_TAG_base_type || d->tag == DW_TAG_pointer_type || d->tag == DW_TAG_typedef ||
        d->tag == DW_TAG_const_type)
      built[d->offset] = dwarf2_type_of_die(d, unit);
  });
  ASSERT_GT(built.size(), 16u); // more than the table's first size
  release(unit);
  ASSERT_EQ(entry->unit, nullptr);

  dwarf2_load_full_unit(entry, entry_objfile_);
  ASSERT_NE(entry->unit, nullptr);
  dwarf2_restore_die_types(entry->unit->dies, entry->unit);
  int restored = 0, without = 0;
  for_each_die(entry->unit->dies, [&](dwarf2_die *d) {
    auto it = built.find(d->offset);
    if (it != built.end()) {
      EXPECT_EQ(d->type, it->second) << std::hex << d->offset;
      restored++;
    } else if (d->type == nullptr) {
      without++;
    }
  });
  EXPECT_EQ(restored, static_cast<int>(built.size()));
  EXPECT_GT(without, 0);
  release(entry->unit);
}

// Every type made for a class with methods belongs to a DIE: a method's
// type is the type read for its declaration, made a method of the class,
// not a second record beside it.
TEST_F(DwarfShapesTest, MethodsTakeTheTypesOfTheirDeclarations)
{
  entry_objfile_ = load_fixture("dwarf_shared");
  ASSERT_NE(entry_objfile_, nullptr);
  dwarf2_unit *unit = read_full(0);
  dwarf2_die *slot_die = find_named(unit->dies, DW_TAG_class_type, "Slot<int>", unit);
  ASSERT_NE(slot_die, nullptr);
  int before = entry_objfile_->stats.n_types;
  type *slot = dwarf2_type_of_die(slot_die, unit);
  std::set<type *> held;
  for_each_die(unit->dies, [&](dwarf2_die *d) {
    if (d->type != nullptr)
      held.insert(d->type);
  });
  EXPECT_EQ(entry_objfile_->stats.n_types - before, static_cast<int>(held.size()));
  // get, set, twice, empty, uses, limit and the constructor.
  std::map<std::string, dwarf2_die *> declarations;
  for (dwarf2_die *c = slot_die->child; c != nullptr && c->tag != 0; c = c->sibling)
    if (c->tag == DW_TAG_subprogram)
      declarations[dwarf2_linkage_name(c, unit)] = c;
  ASSERT_EQ(declarations.size(), 7u);
  int methods = 0;
  for (int i = 0; i < TYPE_NFN_FIELDS(slot); i++) {
    method_field *f = TYPE_FN_FIELDLIST1(slot, i);
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(slot, i); j++, methods++) {
      SCOPED_TRACE(TYPE_FN_FIELD_PHYSNAME(f, j));
      ASSERT_TRUE(declarations.count(TYPE_FN_FIELD_PHYSNAME(f, j)));
      type *m = TYPE_FN_FIELD_TYPE(f, j);
      EXPECT_EQ(m, declarations[TYPE_FN_FIELD_PHYSNAME(f, j)]->type);
      EXPECT_EQ(TYPE_CODE(m), TYPE_CODE_METHOD);
      EXPECT_EQ(TYPE_DOMAIN_TYPE(m), slot);
      EXPECT_EQ(TYPE_OBJFILE(m), entry_objfile_);
      dwarf2_die *decl = declarations[TYPE_FN_FIELD_PHYSNAME(f, j)];
      EXPECT_EQ(TYPE_TARGET_TYPE(m), dwarf2_die_type(decl, unit));
      int n = 0;
      for (dwarf2_die *c = decl->child; c != nullptr && c->tag != 0; c = c->sibling)
        if (c->tag == DW_TAG_formal_parameter) {
          ASSERT_LT(n, TYPE_NFIELDS(m));
          EXPECT_EQ(TYPE_FIELD_TYPE(m, n), dwarf2_die_type(c, unit));
          n++;
        }
      EXPECT_EQ(n, TYPE_NFIELDS(m));
    }
  }
  EXPECT_EQ(methods, 7);
  // The methods of one return type and one parameter list share their
  // type: get, twice and uses are int (const Slot<int> *this).
  auto type_of = [&](const char *physname) { return declarations.at(physname)->type; };
  type *getter = type_of("_ZNK5shelf4SlotIiE3getEv");
  EXPECT_EQ(type_of("_ZNK5shelf4SlotIiE5twiceEv"), getter);
  EXPECT_EQ(type_of("_ZNK5shelf4SlotIiE4usesEv"), getter);
  EXPECT_NE(type_of("_ZNK5shelf4SlotIiE5emptyEv"), getter);
  EXPECT_NE(type_of("_ZN5shelf4SlotIiE3setEi"), getter);
  EXPECT_NE(type_of("_ZN5shelf4SlotIiE5limitEv"), getter);
  // and empty, of another return type, has the same parameter list.
  EXPECT_EQ(TYPE_FIELDS(type_of("_ZNK5shelf4SlotIiE5emptyEv")), TYPE_FIELDS(getter));
  EXPECT_NE(TYPE_FIELDS(type_of("_ZN5shelf4SlotIiE3setEi")), TYPE_FIELDS(getter));
  release(unit);
}

// The functions of a unit whose return and parameter types are the same
// have one function type; each function's type is still the one its own
// DIE describes.
TEST_F(DwarfShapesTest, FunctionsOfEqualTypesShareOne)
{
  entry_objfile_ = load_fixture("dwarf_shared");
  ASSERT_NE(entry_objfile_, nullptr);
  dwarf2_unit *unit = read_full(0);
  std::map<std::string, type *> functions;
  std::vector<std::pair<dwarf2_die *, type *>> all;
  for (dwarf2_die *d = unit->dies->child; d != nullptr && d->tag != 0; d = d->sibling) {
    if (d->tag != DW_TAG_subprogram || dwarf2_find_attr(d, DW_AT_low_pc, unit) == nullptr)
      continue;
    type *t = dwarf2_type_of_die(d, unit);
    ASSERT_EQ(TYPE_CODE(t), TYPE_CODE_FUNC);
    const char *name = dwarf2_linkage_name(d, unit);
    if (name != nullptr)
      functions[name] = t;
    all.push_back({d, t});
  }
  ASSERT_GE(all.size(), 8u);
  for (const auto &[d, t] : all) {
    SCOPED_TRACE(dwarf2_linkage_name(d, unit));
    EXPECT_EQ(TYPE_TARGET_TYPE(t), dwarf2_die_type(d, unit));
    int n = 0;
    for (dwarf2_die *c = d->child; c != nullptr && c->tag != 0; c = c->sibling)
      if (c->tag == DW_TAG_formal_parameter) {
        ASSERT_LT(n, TYPE_NFIELDS(t));
        EXPECT_EQ(TYPE_FIELD_TYPE(t, n), dwarf2_die_type(c, unit));
        EXPECT_EQ(TYPE_FIELD_ARTIFICIAL(t, n) != 0,
                  dwarf2_find_attr(c, DW_AT_artificial, unit) != nullptr);
        n++;
      }
    EXPECT_EQ(n, TYPE_NFIELDS(t));
  }
  // get, twice and uses: int (const shelf::Slot<int> *this).
  for (const char *name :
       {"_ZNK5shelf4SlotIiE3getEv", "_ZNK5shelf4SlotIiE5twiceEv", "_ZNK5shelf4SlotIiE4usesEv"}) {
    ASSERT_TRUE(functions.count(name)) << name;
    EXPECT_EQ(functions[name], functions["_ZNK5shelf4SlotIiE3getEv"]) << name;
  }
  // empty returns bool; set and bump take another this.
  type *get = functions["_ZNK5shelf4SlotIiE3getEv"];
  type *empty = functions["_ZNK5shelf4SlotIiE5emptyEv"];
  EXPECT_NE(empty, get);
  EXPECT_NE(functions["_ZN5shelf4SlotIiE3setEi"], functions["_ZN5shelf7Counter4bumpEi"]);
  // The same parameters are one list, whatever the return type.
  EXPECT_EQ(TYPE_FIELDS(empty), TYPE_FIELDS(get));
  EXPECT_NE(TYPE_FIELDS(functions["_ZN5shelf4SlotIiE3setEi"]), TYPE_FIELDS(get));
  // A function without parameters keeps a type of its own (the end of its
  // block may give the type parameters).
  for (const auto &[d, t] : all) {
    if (TYPE_NFIELDS(t) != 0)
      continue;
    for (const auto &[other, u] : all) {
      if (other != d) {
        EXPECT_NE(u, t) << dwarf2_linkage_name(d, unit);
      }
    }
  }
  ASSERT_TRUE(functions.count("_ZN5shelf4SlotIiE5limitEv"));
  EXPECT_EQ(TYPE_NFIELDS(functions["_ZN5shelf4SlotIiE5limitEv"]), 0);
  release(unit);
}

TEST_F(DwarfShapesTest, CShapes)
{
  entry_objfile_ = load_fixture("dwarf_types");
  ASSERT_NE(entry_objfile_, nullptr);
  dwarf2_unit *unit = read_full(0);
  // A structure that points to itself is built once.
  type *node =
      dwarf2_type_of_die(find_named(unit->dies, DW_TAG_structure_type, "node", unit), unit);
  ASSERT_EQ(TYPE_NFIELDS(node), 2);
  type *next = TYPE_FIELD_TYPE(node, 1);
  EXPECT_EQ(TYPE_CODE(next), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(next), node);
  // typedef int (*binop_fn)(int, int): a prototyped function of two ints.
  type *binop = dwarf2_type_of_die(find_named(unit->dies, DW_TAG_typedef, "binop_fn", unit), unit);
  type *ptr = TYPE_TARGET_TYPE(binop);
  ASSERT_EQ(TYPE_CODE(ptr), TYPE_CODE_PTR);
  type *fn = TYPE_TARGET_TYPE(ptr);
  ASSERT_EQ(TYPE_CODE(fn), TYPE_CODE_FUNC);
  EXPECT_TRUE(TYPE_PROTOTYPED(fn));
  ASSERT_EQ(TYPE_NFIELDS(fn), 2);
  EXPECT_STREQ(TYPE_NAME(TYPE_FIELD_TYPE(fn, 0)), "int");
  EXPECT_STREQ(TYPE_NAME(TYPE_TARGET_TYPE(fn)), "int");
  // int grid[3][4] is row-major: an array of 3 arrays of 4.
  dwarf2_die *grid = find_named(unit->dies, DW_TAG_variable, "grid", unit);
  type *g = dwarf2_die_type(grid, unit);
  ASSERT_EQ(TYPE_CODE(g), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_LENGTH(g), 48);
  ASSERT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(g)), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_LENGTH(TYPE_TARGET_TYPE(g)), 16);
  // const volatile int
  type *cv = dwarf2_die_type(find_named(unit->dies, DW_TAG_variable, "cv_value", unit), unit);
  EXPECT_TRUE(TYPE_CONST(cv));
  EXPECT_TRUE(TYPE_VOLATILE(cv));
  // An enumeration with a negative enumerator is a plain enumeration type
  // until its scope is processed; its size is known now.
  type *delta =
      dwarf2_type_of_die(find_named(unit->dies, DW_TAG_enumeration_type, "delta", unit), unit);
  EXPECT_EQ(TYPE_CODE(delta), TYPE_CODE_ENUM);
  EXPECT_EQ(TYPE_LENGTH(delta), 4);
  release(unit);
}

TEST_F(DwarfShapesTest, CxxClasses)
{
  entry_objfile_ = load_fixture("dwarf_classes");
  ASSERT_NE(entry_objfile_, nullptr);
  dwarf2_unit *unit = read_full(0);
  type *shape = dwarf2_type_of_die(find_named(unit->dies, DW_TAG_class_type, "Shape", unit), unit);
  EXPECT_STREQ(TYPE_TAG_NAME(shape), "geometry::Shape");
  ASSERT_TRUE(HAVE_CPLUS_STRUCT(shape));
  // The virtual-table pointer is a field of Shape itself.
  ASSERT_GE(TYPE_VPTR_FIELDNO(shape), 0);
  EXPECT_EQ(strncmp(TYPE_FIELD_NAME(shape, TYPE_VPTR_FIELDNO(shape)), "_vptr", 5), 0);
  EXPECT_EQ(TYPE_VPTR_BASETYPE(shape), shape);
  // Methods: the constructor, the destructor, area and sides; area is
  // virtual (slot + 2), sides is not static.
  std::map<std::string, const method_field *> methods;
  for (int i = 0; i < TYPE_NFN_FIELDS(shape); i++)
    for (int j = 0; j < TYPE_FN_FIELDLISTS(shape)[i].length; j++)
      methods[TYPE_FN_FIELDLISTS(shape)[i].name] = &TYPE_FN_FIELDLISTS(shape)[i].methods[j];
  ASSERT_TRUE(methods.count("area"));
  ASSERT_TRUE(methods.count("sides"));
  EXPECT_GE(methods["area"]->voffset, 2u);
  EXPECT_EQ(methods["sides"]->voffset, 0u);
  EXPECT_EQ(TYPE_CODE(methods["sides"]->type), TYPE_CODE_METHOD);
  // The static member is kept by its linkage name.
  bool found_static = false;
  for (int i = 0; i < TYPE_NFIELDS(shape); i++)
    if (TYPE_FIELD_STATIC_KIND(shape, i) != 0) {
      found_static = true;
      EXPECT_STREQ(TYPE_FIELD_NAME(shape, i), "count");
    }
  EXPECT_TRUE(found_static);
  // sides_ is protected.
  for (int i = 0; i < TYPE_NFIELDS(shape); i++) {
    if (strcmp(TYPE_FIELD_NAME(shape, i), "sides_") == 0) {
      EXPECT_TRUE(TYPE_CPLUS_SPECIFIC(shape)->protected_field_bits[i >> 3] & (1 << (i & 7)));
    }
  }

  type *square =
      dwarf2_type_of_die(find_named(unit->dies, DW_TAG_class_type, "Square", unit), unit);
  EXPECT_EQ(TYPE_N_BASECLASSES(square), 1);
  EXPECT_EQ(TYPE_FIELD_TYPE(square, 0), shape);
  EXPECT_EQ(TYPE_VPTR_FIELDNO(square), TYPE_VPTR_FIELDNO(shape));

  type *derived =
      dwarf2_type_of_die(find_named(unit->dies, DW_TAG_structure_type, "Derived", unit), unit);
  ASSERT_EQ(TYPE_N_BASECLASSES(derived), 2);
  EXPECT_STREQ(TYPE_FIELD_NAME(derived, 0), "Base1");
  EXPECT_STREQ(TYPE_FIELD_NAME(derived, 1), "Base2");
  EXPECT_EQ(TYPE_FIELD_BITPOS(derived, 1), 32);
  EXPECT_EQ(TYPE_LENGTH(derived), 12);
  release(unit);
}

// A virtual method's class of the virtual table (DW_AT_containing_type) is
// kept with its class, apart from the method: the methods of Shape and
// Square that the listing gives one read their own (every method with a
// virtual-table slot among them), the others none, and a class without
// virtual methods keeps no contexts at all.
TEST_F(DwarfShapesTest, VirtualMethodsKeepTheClassOfTheirTable)
{
  entry_objfile_ = load_fixture("dwarf_classes");
  ASSERT_NE(entry_objfile_, nullptr);
  dwarf2_unit *unit = read_full(0);
  type *shape = dwarf2_type_of_die(find_named(unit->dies, DW_TAG_class_type, "Shape", unit), unit);
  type *square =
      dwarf2_type_of_die(find_named(unit->dies, DW_TAG_class_type, "Square", unit), unit);
  type *derived =
      dwarf2_type_of_die(find_named(unit->dies, DW_TAG_structure_type, "Derived", unit), unit);
  struct expected {
    type *cls;
    std::map<std::string, type *> contexts; // the methods with one
  };
  for (const expected &e : {expected{shape, {{"~Shape", shape}, {"area", shape}}},
                            expected{square, {{"~Square", square}, {"area", square}}}}) {
    SCOPED_TRACE(TYPE_TAG_NAME(e.cls));
    ASSERT_NE(TYPE_CPLUS_SPECIFIC(e.cls)->fn_contexts, nullptr);
    std::map<std::string, type *> found;
    int plain = 0, virtuals = 0;
    for (int i = 0; i < TYPE_NFN_FIELDS(e.cls); i++) {
      method_field *f = TYPE_FN_FIELDLIST1(e.cls, i);
      for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(e.cls, i); j++) {
        type *c = method_fcontext(e.cls, f, j);
        if (c != nullptr)
          found[TYPE_FN_FIELDLIST_NAME(e.cls, i)] = c;
        else
          plain++;
        if (TYPE_FN_FIELD_VIRTUAL_P(f, j)) {
          virtuals++;
          EXPECT_NE(c, nullptr) << TYPE_FN_FIELDLIST_NAME(e.cls, i);
        }
      }
      // Past its list's end a method has none.
      EXPECT_EQ(method_fcontext(e.cls, f, TYPE_FN_FIELDLIST_LENGTH(e.cls, i)), nullptr);
    }
    EXPECT_EQ(found, e.contexts);
    EXPECT_GE(virtuals, 1);
    EXPECT_GE(plain, 1);
  }
  // A list of another class is not this one's.
  EXPECT_EQ(method_fcontext(square, TYPE_FN_FIELDLIST1(shape, 0), 0), nullptr);
  ASSERT_TRUE(HAVE_CPLUS_STRUCT(derived));
  EXPECT_EQ(TYPE_CPLUS_SPECIFIC(derived)->fn_contexts, nullptr);
  release(unit);
}

} // namespace
