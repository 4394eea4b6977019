// What the DWARF 2 reader keeps of expanded units: a class that several
// units describe alike is one type and the names of classes that differ
// are stored once, a unit's DIEs go once it is
// expanded, and the table of a unit's types by DIE offset takes one entry
// per type and still finds them when the unit is read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-internal.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "tests/dwarf/dwarf_fixture.h"

namespace {

class DwarfStorageTest : public DwarfTest {
 protected:
  void SetUp() override
  {
    DwarfTest::SetUp();
    objf_ = read_fixture("dwarf_shared");
    ASSERT_NE(objf_, nullptr);
    // The fixture's units do not refer into each other, so its expanded
    // units keep no types by offset unless the file is taken to have such
    // references.
    EXPECT_EQ(dwarf2_per_objfile->refers_across_units, 0);
    dwarf2_per_objfile->refers_across_units = refers_across_units();
    for (partial_symtab *p = objf_->psymtabs; p != nullptr; p = p->next)
      psymtab_to_symtab(p);
  }
  virtual int refers_across_units() const { return 1; }
  // The type of class NAME as each expanded unit defines it, in unit order.
  std::vector<type *> class_types(const char *name)
  {
    std::vector<type *> out;
    for (symtab *st = objf_->symtabs; st != nullptr; st = st->next) {
      if (st->primary == 0)
        continue;
      const block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), GLOBAL_BLOCK);
      symbol *sym = lookup_block_symbol(b, name, nullptr, DOMAIN_STRUCT);
      if (sym != nullptr)
        out.push_back(SYMBOL_TYPE(sym));
    }
    return out;
  }
  objfile *objf_ = nullptr;
};

// A class that two units describe alike is one type, with its members'
// types (Counter::bumps_ is of a typedef) and its methods' types.
TEST_F(DwarfStorageTest, AClassAlikeInTwoUnitsIsOneType)
{
  int typedefs = 0;
  for (const char *name : {"shelf::Slot<int>", "shelf::Counter"}) {
    SCOPED_TRACE(name);
    std::vector<type *> types = class_types(name);
    ASSERT_EQ(types.size(), 2u);
    type *a = types[0];
    EXPECT_EQ(types[1], a);
    EXPECT_STREQ(TYPE_TAG_NAME(a), name);
    ASSERT_GE(TYPE_NFIELDS(a), 1);
    for (int i = 0; i < TYPE_NFIELDS(a); i++)
      if (TYPE_CODE(TYPE_FIELD_TYPE(a, i)) == TYPE_CODE_TYPEDEF) {
        typedefs++;
        EXPECT_STREQ(TYPE_NAME(TYPE_FIELD_TYPE(a, i)), "count_type");
      }
    ASSERT_GE(TYPE_NFN_FIELDS(a), 3);
    for (int i = 0; i < TYPE_NFN_FIELDS(a); i++)
      for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(a, i); j++)
        EXPECT_EQ(TYPE_DOMAIN_TYPE(TYPE_FN_FIELD_TYPE(TYPE_FN_FIELDLIST1(a, i), j)), a);
  }
  EXPECT_EQ(typedefs, 1);
}

// Classes of the same name that differ are each unit's own type, but their
// names, their members' names and their methods' names and linkage names
// are one copy.
TEST_F(DwarfStorageTest, NamesOfClassesThatDifferAreStoredOnce)
{
  objfile *objf = read_fixture("dwarf_same_names");
  ASSERT_NE(objf, nullptr);
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    psymtab_to_symtab(p);
  auto type_of = [](const char *var) {
    symbol *sym = lookup_symbol(var, nullptr, DOMAIN_VAR, nullptr, nullptr);
    EXPECT_NE(sym, nullptr) << var;
    return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
  };
  for (const char *name : {"cell", "gauge"}) {
    SCOPED_TRACE(name);
    type *a = type_of((std::string(name) + "_a").c_str());
    type *b = type_of((std::string(name) + "_b").c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    EXPECT_EQ(TYPE_TAG_NAME(a), TYPE_TAG_NAME(b));
    ASSERT_EQ(TYPE_NFIELDS(a), TYPE_NFIELDS(b));
    for (int i = 0; i < TYPE_NFIELDS(a); i++) {
      EXPECT_STREQ(TYPE_FIELD_NAME(a, i), TYPE_FIELD_NAME(b, i));
      EXPECT_EQ(TYPE_FIELD_NAME(a, i), TYPE_FIELD_NAME(b, i)) << TYPE_FIELD_NAME(a, i);
    }
    for (int i = 0; i < std::min(TYPE_NFN_FIELDS(a), TYPE_NFN_FIELDS(b)); i++) {
      EXPECT_EQ(TYPE_FN_FIELDLIST_NAME(a, i), TYPE_FN_FIELDLIST_NAME(b, i));
      method_field *fa = TYPE_FN_FIELDLIST1(a, i), *fb = TYPE_FN_FIELDLIST1(b, i);
      EXPECT_STREQ(TYPE_FN_FIELD_PHYSNAME(fa, 0), TYPE_FN_FIELD_PHYSNAME(fb, 0));
      EXPECT_EQ(TYPE_FN_FIELD_PHYSNAME(fa, 0), TYPE_FN_FIELD_PHYSNAME(fb, 0));
      EXPECT_NE(TYPE_FN_FIELD_TYPE(fa, 0), TYPE_FN_FIELD_TYPE(fb, 0));
    }
  }
}

// The one-copy names: equal texts give one pointer, others their own; the
// text is terminated whatever its length, around the sizes the copy is
// made in, and past what the cache takes.
TEST_F(DwarfStorageTest, InternedNames)
{
  for (size_t len : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{4000}, size_t{65534},
                     size_t{65535}, size_t{70000}}) {
    SCOPED_TRACE(len);
    std::string text(len, 'n');
    if (len > 0)
      text[len - 1] = 'z';
    std::string other = text + "y";
    char *a = objfile_intern_string(objf_, text.data(), len);
    char *b = objfile_intern_string(objf_, std::string(text).data(), len);
    char *c = objfile_intern_string(objf_, other.data(), other.size());
    EXPECT_EQ(std::string(a), text);
    EXPECT_EQ(std::string(c), other);
    EXPECT_NE(a, c);
    if (len < 65535)
      EXPECT_EQ(a, b);
    else
      EXPECT_EQ(std::string(b), text);
  }
  // A prefix of a longer name is a name of its own.
  char *whole = objfile_intern_string(objf_, "shelf::Slot", 11);
  char *part = objfile_intern_string(objf_, "shelf::Slot", 5);
  EXPECT_STREQ(whole, "shelf::Slot");
  EXPECT_STREQ(part, "shelf");
}

// Once its symtab is built an expanded unit's DIEs are freed, and the
// table of its types by DIE offset holds exactly the unit's types: read
// again, the unit's DIEs get them back, among them the type of every
// symbol of the unit's blocks, and so is a type given to a DIE of the
// unit read again.
TEST_F(DwarfStorageTest, ExpandedUnitsAreFreedAndTheirTypesSurviveReadingThemAgain)
{
  ASSERT_GE(dwarf2_per_objfile->n_comp_units, 2);
  for (int i = 0; i < dwarf2_per_objfile->n_comp_units; i++) {
    dwarf2_unit_entry *e = dwarf2_per_objfile->all_comp_units[i];
    EXPECT_TRUE(e->psymtab->readin) << i;
    EXPECT_EQ(e->unit, nullptr) << i;
  }
  EXPECT_EQ(dwarf2_per_objfile->loaded_units, nullptr);
  dwarf2_unit_entry *entry = dwarf2_per_objfile->all_comp_units[0];
  ASSERT_NE(entry->type_hash, nullptr);
  EXPECT_EQ(entry->type_hash->size, 0u);
  // Each round reads the unit again; the first finds what the expansion
  // kept.
  auto read_again = [&] {
    if (entry->unit != nullptr)
      dwarf2_free_loaded_unit(entry->unit);
    ASSERT_EQ(entry->unit, nullptr);
    dwarf2_load_full_unit(entry, objf_);
    dwarf2_link_loaded(entry);
    dwarf2_restore_die_types(entry->unit->dies, entry->unit);
  };
  auto all_dies = [&] {
    std::vector<dwarf2_die *> out;
    for_each_die(entry->unit->dies, [&](dwarf2_die *d) { out.push_back(d); });
    return out;
  };
  read_again();
  std::map<uint32_t, type *> built;
  std::set<type *> types;
  dwarf2_die *untyped = nullptr;
  for (dwarf2_die *d : all_dies()) {
    if (d->type != nullptr) {
      built[d->offset] = d->type;
      types.insert(d->type);
    } else if (d->tag == DW_TAG_formal_parameter && untyped == nullptr) {
      untyped = d;
    }
  }
  ASSERT_GT(built.size(), 40u);
  ASSERT_NE(untyped, nullptr);
  EXPECT_EQ(entry->type_hash->num_kept, built.size());
  symtab *st = entry->psymtab->symtab;
  ASSERT_NE(st, nullptr);
  int symbols = 0;
  for (int b : {GLOBAL_BLOCK, STATIC_BLOCK}) {
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), b), iter, sym)
    {
      symbols++;
      EXPECT_EQ(types.count(SYMBOL_TYPE(sym)), 1u) << SYMBOL_NATURAL_NAME(sym);
    }
  }
  EXPECT_GT(symbols, 5);

  type *later = built.begin()->second;
  uint32_t later_offset = untyped->offset;
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    if (round == 1)
      read_again();
    size_t restored = 0;
    for (dwarf2_die *d : all_dies()) {
      auto it = built.find(d->offset);
      if (it != built.end()) {
        EXPECT_EQ(d->type, it->second) << std::hex << d->offset;
        restored++;
      } else if (d->offset == later_offset && round == 1) {
        EXPECT_EQ(d->type, later);
      } else {
        EXPECT_EQ(d->type, nullptr) << std::hex << d->offset;
      }
      if (d->offset == later_offset && round == 0)
        dwarf2_set_die_type(d, later, entry->unit);
    }
    EXPECT_EQ(restored, built.size());
    if (round == 0)
      dwarf2_free_loaded_unit(entry->unit);
  }
}

class DwarfStorageNoReferencesTest : public DwarfStorageTest {
 protected:
  int refers_across_units() const override { return 0; }
};

// When no DIE can refer into another unit, an expanded unit is never read
// again and the types of its DIEs are not kept: read again, its DIEs have
// none, and its symbols keep theirs.
TEST_F(DwarfStorageNoReferencesTest, ExpandedUnitsKeepNoTypesByOffset)
{
  for (int i = 0; i < dwarf2_per_objfile->n_comp_units; i++) {
    dwarf2_unit_entry *e = dwarf2_per_objfile->all_comp_units[i];
    EXPECT_TRUE(e->psymtab->readin) << i;
    EXPECT_EQ(e->unit, nullptr) << i;
    EXPECT_TRUE(e->type_hash == nullptr || e->type_hash->num_kept == 0) << i;
  }
  dwarf2_unit_entry *entry = dwarf2_per_objfile->all_comp_units[0];
  dwarf2_load_full_unit(entry, objf_);
  dwarf2_link_loaded(entry);
  dwarf2_restore_die_types(entry->unit->dies, entry->unit);
  int dies = 0;
  for_each_die(entry->unit->dies, [&](dwarf2_die *d) {
    EXPECT_EQ(d->type, nullptr) << std::hex << d->offset;
    dies++;
  });
  EXPECT_GT(dies, 40);
  dwarf2_free_loaded_unit(entry->unit);
  std::vector<type *> types = class_types("shelf::Counter");
  ASSERT_EQ(types.size(), 2u);
  EXPECT_STREQ(TYPE_TAG_NAME(types[0]), "shelf::Counter");
}

} // namespace
