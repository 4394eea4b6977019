// The C++ ABIs over the fixture's classes: name tests, base-class offsets
// (non-virtual and virtual), dynamic classes of base views and virtual
// function addresses, checked against what the program printed about its
// own objects under qemu-i386 and against llvm-nm.  The objects' bytes as
// the program saw them are served at their addresses by the test target,
// the virtual tables from the program file.

#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/targets/target.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "tests/cpnames/cpn_fixture.h"
#include "tests/support/test-target.h"

namespace {

// Each test reads its expected values from the fixture's fact rows or from nm, then asks the ABI
// layer the same question. SetUp picks the vel-v3 ABI and makes the recorded objects readable as
// target memory. The ABI, the target stack and the value hooks are all global state, so TearDown
// has to put them back.
class CpAbiTest : public CpnTest {
 protected:
  void SetUp() override
  {
    CpnTest::SetUp();
    ASSERT_TRUE(switch_to_cp_abi("vel-v3"));
    initialize_targets();
    test_target_reset();
    ASSERT_EQ(test_target_load_file(fixture("cpn_prog").c_str()), "");
    // A fact row holds the object's name at 1, its hex address at 2 and one hex byte per field
    // from 3 on, so the number of fields gives the object's size.
    for (const auto &o : facts("object")) {
      std::vector<unsigned char> bytes;
      for (size_t i = 3; i < o.size(); i++)
        bytes.push_back(static_cast<unsigned char>(std::stoul(o[i], nullptr, 16)));
      objects_[o[1]] = {std::stoul(o[2], nullptr, 16), bytes};
    }
    // The target must be pushed before the writes below, since target_write_memory goes to the
    // target stack.
    push_target(&test_target_ops);
    // The objects as the running program had them, over the file's zeros.
    for (auto &[name, o] : objects_)
      ASSERT_EQ(target_write_memory(static_cast<CORE_ADDR>(o.first), o.second.data(),
                                    static_cast<int>(o.second.size())),
                0)
          << name;
    // Saved before the hook is replaced, so that TearDown can restore it. From here on, value
    // reads made through the hook see the object bytes written above.
    saved_hooks_ = value_target;
    value_target.read_memory = [](CORE_ADDR addr, unsigned char *buf, int len) {
      return target_read_memory(addr, buf, len);
    };
  }
  void TearDown() override
  {
    value_target = saved_hooks_;
    unpush_target(&test_target_ops);
    // Tests leave different ABIs selected, the name tests for instance ending on hpaCC, so the
    // choice is reset here.
    switch_to_cp_abi("auto");
    CpnTest::TearDown();
  }

  // Returns null after recording a failure. EXPECT is used because ASSERT cannot return from a
  // function with a result, so callers must check the pointer themselves.
  type *class_type(const std::string &name)
  {
    symbol *sym = lookup_symbol(name.c_str(), nullptr, DOMAIN_STRUCT, nullptr, nullptr);
    EXPECT_NE(sym, nullptr) << name;
    return sym ? check_typedef(SYMBOL_TYPE(sym)) : nullptr;
  }

  // The bytes the program printed for the object at ADDR, from there on.
  std::vector<unsigned char> bytes_at(unsigned long addr)
  {
    // ADDR may lie inside an object, and the end is exclusive. With 12 bytes at 0x1000, address
    // 0x1008 gives the last 4 bytes and 0x100c matches nothing here.
    for (const auto &[name, o] : objects_)
      if (addr >= o.first && addr < o.first + o.second.size())
        return std::vector<unsigned char>(o.second.begin() + static_cast<long>(addr - o.first),
                                          o.second.end());
    ADD_FAILURE() << std::hex << addr;
    return {};
  }

  std::map<std::string, std::pair<unsigned long, std::vector<unsigned char>>> objects_;
  value_target_hooks saved_hooks_;
};

TEST_F(CpAbiTest, NameTestsOfEachAbi)
{
  struct {
    const char *abi, *name;
    // ctor and dtor are exact kinds: C1 gives 1 and C2 gives 2, while D0 gives 1 and D1 gives 2.
    // vtable and op only tell zero from nonzero.
    int ctor, dtor, vtable, op;
  } cases[] = {
      {"vel-v3", "_ZN7DiamondC1Ev", 1, 0, 0, 0},
      {"vel-v3", "_ZN7DiamondC2Ev", 2, 0, 0, 0},
      {"vel-v3", "_ZN6SquareD0Ev", 0, 1, 0, 0},
      {"vel-v3", "_ZN6SquareD1Ev", 0, 2, 0, 0},
      {"vel-v3", "_ZTV7Diamond", 0, 0, 1, 0},
      {"vel-v3", "_ZN5outer7counterE", 0, 0, 0, 0},
      {"vel-v3", "operator<<", 0, 0, 0, 1},
      {"vel-v2", "__7Diamond", 1, 0, 0, 0},
      {"vel-v2", "__Q25outer4Node", 1, 0, 0, 0},
      {"vel-v2", "__t3Box1Zi", 1, 0, 0, 0},
      {"vel-v2", "__ct__7Diamond", 1, 0, 0, 0},
      {"vel-v2", "_$_6Square", 0, 2, 0, 0},
      {"vel-v2", "_._6Square", 0, 2, 0, 0},
      {"vel-v2", "__dt__6Square", 0, 2, 0, 0},
      {"vel-v2", "_vt$7Diamond", 0, 0, 1, 0},
      {"vel-v2", "_VT.7Diamond", 0, 0, 1, 0},
      {"vel-v2", "__vt_7Diamond", 0, 0, 1, 0},
      {"vel-v2", "_vtx7Diamond", 0, 0, 0, 0},
      {"vel-v2", "__x", 0, 0, 0, 0},
      {"vel-v2", "operator==", 0, 0, 0, 1},
      {"hpaCC", "__ct__7Diamond", 0, 0, 0, 0},
      {"hpaCC", "operator==", 0, 0, 0, 0},
      // The patterns match only their own text.
      {"hpaCC", "This will never match anything, please fill it in", 1, 2, 1, 1},
      {"hpaCC", "This will never match anything, please fill it in!", 0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    // The name tests ask whichever ABI is current, so each row selects its own first.
    ASSERT_TRUE(switch_to_cp_abi(c.abi));
    EXPECT_EQ(is_constructor_name(c.name), c.ctor) << c.abi << " " << c.name;
    EXPECT_EQ(is_destructor_name(c.name), c.dtor) << c.abi << " " << c.name;
    EXPECT_EQ(is_vtable_name(c.name) != 0, c.vtable != 0) << c.abi << " " << c.name;
    EXPECT_EQ(is_operator_name(c.name) != 0, c.op != 0) << c.abi << " " << c.name;
  }
}

TEST_F(CpAbiTest, NonVirtualBaseOffsets)
{
  auto rows = facts("base");
  // The fixed count keeps a missing or empty fact list from passing with no offsets checked.
  ASSERT_EQ(rows.size(), 4u);
  for (const char *abi : {"vel-v3", "vel-v2", "hpaCC"}) {
    ASSERT_TRUE(switch_to_cp_abi(abi));
    for (const auto &r : rows) {
      type *t = class_type(r[1]);
      ASSERT_NE(t, nullptr);
      int index = std::stoi(r[2]);
      // No object bytes or address are passed: a non-virtual base's offset comes from the type
      // alone, and so must agree under all three ABIs.
      EXPECT_EQ(baseclass_offset(t, index, nullptr, 0), std::stoi(r[3]))
          << abi << " " << r[1] << " " << index;
    }
  }
}

TEST_F(CpAbiTest, VirtualBaseOffsetsFromTheVirtualTable)
{
  auto rows = facts("vbase");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto &r : rows) {
    type *t = class_type(r[1]);
    ASSERT_NE(t, nullptr);
    // If base 0 were not virtual, its offset would come from the type and the virtual table would
    // go untested.
    ASSERT_TRUE(BASETYPE_VIA_VIRTUAL(t, 0)) << r[1];
    unsigned long addr = std::stoul(r[2], nullptr, 16);
    std::vector<unsigned char> bytes = bytes_at(addr);
    // Stays -1 if the call below fails before assigning it.
    int offset = -1;
    EXPECT_EQ(failure_of([&] {
                offset = baseclass_offset(t, 0, bytes.data(), static_cast<unsigned int>(addr));
              }),
              "");
    EXPECT_EQ(offset, std::stoi(r[3])) << r[1];
  }
}

// A virtual base's recorded position is where its offset lies in the
// virtual table; positions the layout cannot have are refused.
TEST_F(CpAbiTest, DamagedVirtualBasePositions)
{
  type *t = class_type("Left");
  ASSERT_NE(t, nullptr);
  // The type is changed in place, so the original position is kept and put back after the loop.
  // The loop uses EXPECT, which does not return early, so the restore is still reached.
  auto saved = TYPE_BASECLASS_BITPOS(t, 0);
  unsigned long addr = std::stoul(facts("vbase")[0][2], nullptr, 16);
  std::vector<unsigned char> bytes = bytes_at(addr);
  struct {
    // A position in bits, eight times the byte offset from the table's address point. With 4-byte
    // words, -4 and -8 hold the type information and the offset to top, so virtual base offsets
    // start at -12. Thus -4 and 0 are too high, while -10 and -13 are low enough but not multiples
    // of 4.
    int bitpos;
    const char *message;
  } cases[] = {
      {-4 * 8, "Expected a negative vbase offset (old compiler?)"},
      {0, "Expected a negative vbase offset (old compiler?)"},
      {-10 * 8, "Misaligned vbase offset."},
      {-13 * 8, "Misaligned vbase offset."},
  };
  for (const auto &c : cases) {
    TYPE_BASECLASS_BITPOS(t, 0) = c.bitpos;
    EXPECT_EQ(
        error_of([&] { baseclass_offset(t, 0, bytes.data(), static_cast<unsigned int>(addr)); }),
        c.message)
        << c.bitpos;
  }
  TYPE_BASECLASS_BITPOS(t, 0) = saved;
}

TEST_F(CpAbiTest, DynamicClassOfBaseViews)
{
  auto rows = facts("dynamic");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto &r : rows) {
    type *view = class_type(r[1]);
    ASSERT_NE(view, nullptr);
    // The value gets the base's static type at the recorded address, so the dynamic class has to
    // be found from the object's memory.
    value *v = value_at_lazy(view, static_cast<CORE_ADDR>(std::stoul(r[2], nullptr, 16)), nullptr);
    // full is later compared with 0 or 1, so a result that was never set shows up as -1.
    int full = -1, top = -1, using_enc = -1;
    type *dyn = nullptr;
    EXPECT_EQ(failure_of([&] { dyn = value_rtti_type(v, &full, &top, &using_enc); }), "");
    ASSERT_NE(dyn, nullptr) << r[1];
    EXPECT_STREQ(TYPE_TAG_NAME(dyn) ? TYPE_TAG_NAME(dyn) : TYPE_NAME(dyn), r[3].c_str());
    EXPECT_EQ(top, std::stoi(r[4])) << r[1];
    // The value holds only the base view, not the whole object.
    EXPECT_EQ(full, std::stoi(r[4]) == 0 && TYPE_LENGTH(view) >= TYPE_LENGTH(dyn)) << r[1];
  }
}

TEST_F(CpAbiTest, VirtualFunctionAddresses)
{
  struct {
    const char *object, *cls, *method, *oracle;
  } cases[] = {
      {"square", "Square", "area", "Square::area() const"},
      {"multi", "Multi", "fa", "A::fa()"},
      {"diamond", "Diamond", "f", "Diamond::f()"},
  };
  for (const auto &c : cases) {
    type *t = class_type(c.cls);
    ASSERT_NE(t, nullptr);
    // The method as declared in the class itself or its first base.
    type *holder = t;
    int group = -1;
    // The first pass searches the class itself, the second its first base. For Multi and "fa", a
    // miss in Multi moves holder to the base, where the second pass looks again.
    for (int pass = 0; pass < 2 && group < 0; pass++) {
      for (int i = 0; i < TYPE_NFN_FIELDS(holder); i++)
        if (strcmp(TYPE_FN_FIELDLIST_NAME(holder, i), c.method) == 0)
          group = i;
      if (group < 0 && TYPE_N_BASECLASSES(holder) > 0)
        holder = check_typedef(TYPE_BASECLASS(holder, 0));
    }
    ASSERT_GE(group, 0) << c.cls << "::" << c.method;
    // The group index counts within holder, so the method list and the type passed to the call
    // below must both come from holder, not from t.
    method_field *f = TYPE_FN_FIELDLIST1(holder, group);
    ASSERT_TRUE(TYPE_FN_FIELD_VIRTUAL_P(f, 0)) << c.method;
    // The object keeps the class's own type even when the method was found in a base. The map's
    // operator[] would add an entry with address 0 for an unknown name, so the names above must
    // match the fact rows.
    value *obj = value_at_lazy(t, static_cast<CORE_ADDR>(objects_[c.object].first), nullptr);
    value *fn = nullptr;
    EXPECT_EQ(failure_of([&] { fn = value_virtual_fn_field(&obj, f, 0, holder, 0); }), "");
    ASSERT_NE(fn, nullptr) << c.method;
    // The address taken from the virtual table must equal that of the function's symbol in the
    // program.
    EXPECT_EQ(value_as_address(fn), nm(c.oracle)) << c.cls << "::" << c.method;
  }
}

TEST_F(CpAbiTest, AutoAndMissingOperations)
{
  // "auto" takes the operations of the ABI it stands for.
  set_cp_abi_as_auto_default("vel-v2");
  ASSERT_TRUE(switch_to_cp_abi("auto"));
  EXPECT_STREQ(current_cp_abi.shortname, "auto");
  EXPECT_STREQ(current_cp_abi.longname, "currently \"vel-v2\"");
  EXPECT_EQ(is_constructor_name("__ct__7Diamond"), 1);
  // The default changes while "auto" is already selected, and no second switch follows. The new
  // operations take effect at once: "__ct__7Diamond" is a constructor under vel-v2 but not under
  // vel-v3.
  set_cp_abi_as_auto_default("vel-v3");
  EXPECT_STREQ(current_cp_abi.doc, "Automatically selected; currently \"vel-v3\"");
  EXPECT_EQ(is_constructor_name("__ct__7Diamond"), 0);
  // An unknown name returns 0 and leaves the current ABI as it was.
  EXPECT_EQ(switch_to_cp_abi("nonesuch"), 0);
  EXPECT_STREQ(current_cp_abi.shortname, "auto");

  // An ABI without operations: the name tests fail, the others answer null.
  static cp_abi_ops empty = {"empty-abi", "Empty", "Empty", nullptr, nullptr,
                             nullptr,     nullptr, nullptr, nullptr, nullptr};
  // Registration outlasts the test, so the static flag keeps a repeated run in the same process
  // from registering the ABI twice.
  static bool added = false;
  if (!added)
    register_cp_abi(&empty);
  added = true;
  ASSERT_TRUE(switch_to_cp_abi("empty-abi"));
  struct {
    std::function<void()> call;
    const char *message;
  } cases[] = {
      {[] { is_constructor_name("x"); },
       "ABI doesn't define required function is_constructor_name"},
      {[] { is_destructor_name("x"); }, "ABI doesn't define required function is_destructor_name"},
      {[] { is_vtable_name("x"); }, "ABI doesn't define required function is_vtable_name"},
      {[] { is_operator_name("x"); }, "ABI doesn't define required function is_operator_name"},
      {[] { baseclass_offset(nullptr, 0, nullptr, 0); },
       "ABI doesn't define required function baseclass_offset"},
  };
  // The calls may pass null types because the missing operation is reported before any argument is
  // used.
  for (const auto &c : cases)
    EXPECT_EQ(error_of(c.call), c.message);
  // These two run outside error_of, since a missing operation here gives null rather than an
  // error.
  EXPECT_EQ(value_rtti_type(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(value_virtual_fn_field(nullptr, nullptr, 0, nullptr, 0), nullptr);
}

} // namespace
