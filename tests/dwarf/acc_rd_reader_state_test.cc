// An error raised while a type is read runs the cleanups before it
// unwinds, and the cleanup of a symtab expansion frees the DIEs of the
// units it loaded.  So once the error is raised nothing may touch a DIE:
// here a cleanup made before the read stands in for the expansion's, notes
// the state of every DIE of the unit when it runs and marks them all as
// gone; afterwards every DIE must still be marked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debugger/base/utils.h"
#include "kox/dwarf2-consts.h"
#include "tests/dwarf/dwarf_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

void put_acc_rd_reader_state(bytes &b, uint64_t v, int size)
{
  for (int i = 0; i < size; i++)
    b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void abbrev_acc_rd_reader_state(bytes &b, unsigned number, unsigned tag, bool children,
                                std::vector<std::pair<unsigned, unsigned>> specs)
{
  b.insert(b.end(), {static_cast<unsigned char>(number), static_cast<unsigned char>(tag),
                     static_cast<unsigned char>(children ? 1 : 0)});
  for (auto [at, form] : specs)
    b.insert(b.end(), {static_cast<unsigned char>(at), static_cast<unsigned char>(form)});
  b.insert(b.end(), {0, 0});
}

// A DWARF 2 unit of 4-byte addresses whose unit DIE (abbreviation 1, no
// attributes) has CHILDREN; its first child is at offset 0xc.
bytes unit_of(const bytes &children)
{
  bytes body{1};
  body.insert(body.end(), children.begin(), children.end());
  body.push_back(0);
  bytes b;
  put_acc_rd_reader_state(b, body.size() + 7, 4);
  put_acc_rd_reader_state(b, 2, 2);
  put_acc_rd_reader_state(b, 0, 4);
  b.push_back(4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

constexpr uint8_t GONE = 0xa5;

struct freed_tree {
  dwarf2_die *root;
  int busiest = -1; // the highest build count seen when the tree went
};

void each_die(dwarf2_die *die, void (*f)(dwarf2_die *, freed_tree *), freed_tree *t)
{
  for (; die != nullptr; die = die->sibling) {
    f(die, t);
    each_die(die->child, f, t);
  }
}

void mark_gone(void *arg)
{
  auto *t = static_cast<freed_tree *>(arg);
  each_die(
      t->root,
      [](dwarf2_die *d, freed_tree *tree) {
        tree->busiest = std::max(tree->busiest, static_cast<int>(d->building_type));
        d->building_type = GONE;
      },
      t);
}

class DwarfReaderStateTest : public DwarfTest {};

TEST_F(DwarfReaderStateTest, TypeErrorsLeaveTheFreedDiesAlone)
{
  bytes ab;
  abbrev_acc_rd_reader_state(ab, 1, DW_TAG_compile_unit, true, {});
  abbrev_acc_rd_reader_state(ab, 2, DW_TAG_pointer_type, false, {{DW_AT_type, DW_FORM_ref4}});
  abbrev_acc_rd_reader_state(ab, 5, DW_TAG_const_type, false, {{DW_AT_type, DW_FORM_ref4}});
  abbrev_acc_rd_reader_state(ab, 6, DW_TAG_structure_type, true,
                             {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_data1}});
  abbrev_acc_rd_reader_state(ab, 7, DW_TAG_member, false,
                             {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}});
  ab.push_back(0);

  auto ref = [](uint32_t offset) {
    bytes b;
    put_acc_rd_reader_state(b, offset, 4);
    return b;
  };
  auto cat = [](std::initializer_list<bytes> parts) {
    bytes b;
    for (const bytes &p : parts)
      b.insert(b.end(), p.begin(), p.end());
    return b;
  };
  const std::string outside = "invalid dwarf2 offset 2147483647";
  struct damaged_case {
    const char *what;
    bytes children;
    std::string error;
  } cases[] = {
      {"const type of a DIE outside every unit", cat({{5}, ref(0x7fffffff)}), outside},
      {"pointer to such a const type", cat({{2}, ref(0x11), {5}, ref(0x7fffffff)}), outside},
      {"structure with a member of such a type",
       cat({{6, 'r', 0, 4}, {7, 'k', 0}, ref(0x7fffffff), {0}}), outside},
      {"const type of an offset between DIEs", cat({{5}, ref(0x0e)}),
       "Dwarf Error: Cannot find DIE at 0xe referenced from DIE at 0xc [in module damaged]"},
  };
  for (const damaged_case &c : cases) {
    SCOPED_TRACE(c.what);
    load_bytes(unit_of(c.children), ab);
    dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[0], dwarf2_per_objfile->objfile);
    ASSERT_NE(u->dies, nullptr);
    freed_tree tree{u->dies};
    EXPECT_EQ(error_of([&] {
                cleanup *back_to = make_cleanup(mark_gone, &tree);
                dwarf2_type_of_die(dwarf2_find_die(0x0c, u), u);
                do_cleanups(back_to);
              }),
              c.error);
    // When the tree went every type build had ended, and nothing wrote to
    // it afterwards.
    EXPECT_EQ(tree.busiest, 0);
    each_die(
        u->dies,
        [](dwarf2_die *d, freed_tree *t) {
          if (d->building_type != GONE)
            t->busiest = 1000 + d->building_type;
        },
        &tree);
    EXPECT_EQ(tree.busiest, 0) << "a DIE was written after its tree was freed: "
                               << tree.busiest - 1000;
    dwarf2_free_unit(u);
    free_every_objfile();
  }
}

} // namespace
