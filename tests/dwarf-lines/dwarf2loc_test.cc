// DWARF 2 computed locations over a fake frame (registers 0x1000 * (n + 1)
// in the i386 numbering) and fake memory: variables read through single
// expressions and location lists, the frame base of the enclosing
// function, thread-local storage, the dry run and the descriptions.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "kox/dwarf2-consts.h"
#include "tests/support/kox-open.h"
#include "tests/types/types_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

frame_info *const the_frame = reinterpret_cast<frame_info *>(0x1234);
symbol *frame_function;
CORE_ADDR frame_pc;
std::map<CORE_ADDR, unsigned char> memory;

CORE_ADDR register_value(int regnum)
{
  return 0x1000u * (regnum + 1);
}

void fake_frame_register(frame_info *, int regnum, int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                         int *realnump, void *bufferp)
{
  *optimizedp = 0;
  *lvalp = LVAL_REGISTER;
  *addrp = 0;
  *realnump = regnum;
  int size = TYPE_LENGTH(check_typedef(kivarch_register_type(current_kivarch, regnum)));
  memset(bufferp, 0, size);
  CORE_ADDR v = register_value(regnum);
  memcpy(bufferp, &v, size < 4 ? size : 4); // the host is little-endian like i386
}

int fake_register_cached(int)
{
  return 1;
}

frame_id fake_frame_id(frame_info *)
{
  return null_frame_id;
}

int fake_read_memory(CORE_ADDR addr, unsigned char *buf, int len)
{
  for (int i = 0; i < len; i++) {
    auto it = memory.find(addr + i);
    if (it == memory.end())
      return 5; // EIO
    buf[i] = it->second;
  }
  return 0;
}

CORE_ADDR fake_frame_pc(frame_info *)
{
  return frame_pc;
}

symbol *fake_frame_function(frame_info *)
{
  return frame_function;
}

int fake_tls(objfile *, CORE_ADDR offset, CORE_ADDR *addr)
{
  *addr = 0x70000000u + offset;
  return 1;
}

void store_word(CORE_ADDR addr, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    memory[addr + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The general registers as 4-byte integers, for an architecture that does
// not give register types yet.
type *general_register_type(kivarch *, int)
{
  return builtin_type_int32;
}

class ComputedLocations : public TypesTest {
 protected:
  void SetUp() override
  {
    TypesTest::SetUp();
    if (!kivarch_register_type_p(current_kivarch)) {
      set_kivarch_register_type(current_kivarch, general_register_type);
      set_register_type_ = true;
    }
    saved_frames_ = value_frames;
    saved_target_ = value_target;
    saved_loc_ = dwarf2_loc_target;
    value_frames.frame_register = fake_frame_register;
    value_frames.register_cached = fake_register_cached;
    value_frames.get_frame_id = fake_frame_id;
    value_target.read_memory = fake_read_memory;
    dwarf2_loc_target.get_frame_pc = fake_frame_pc;
    dwarf2_loc_target.get_frame_function = fake_frame_function;
    dwarf2_loc_target.get_thread_local_address = nullptr;

    objf_ = allocate_objfile(nullptr, 0);
    objf_->name = const_cast<char *>("prog");
    offsets_[0] = 0;
    objf_->section_offsets = offsets_;
    objf_->sect_index_text = 0;

    memory.clear();
    store_word(0x6000 - 12, 0x11223344); // below the frame pointer (ebp)
    store_word(0x2000, 0xcafe);
    frame_pc = 0x8048100;
    make_function("f", {DW_OP_reg0 + 5});
  }

  void TearDown() override
  {
    value_frames = saved_frames_;
    value_target = saved_target_;
    dwarf2_loc_target = saved_loc_;
    if (set_register_type_)
      set_kivarch_register_type(current_kivarch, nullptr);
    objf_->section_offsets = nullptr;
    objf_->name = nullptr;
    free_objfile(objf_);
    TypesTest::TearDown();
  }

  // A function whose frame base is FRAME_BASE (empty: none attached).
  void make_function(const char *name, bytes frame_base)
  {
    frame_base_ = frame_base;
    fn_ = symbol{};
    fn_.ginfo.name = const_cast<char *>(name);
    fn_expr_ = {{&dwarf2_locexpr_funcs},
                frame_base_.data(),
                static_cast<unsigned>(frame_base_.size()),
                objf_};
    fn_.aux_value.ptr = frame_base_.empty() ? nullptr : &fn_expr_;
    frame_function = &fn_;
  }

  // A variable "v" of type int at the expression EXPR.
  symbol *variable(const bytes &expr)
  {
    expr_ = expr;
    var_ = symbol{};
    var_.ginfo.name = const_cast<char *>("v");
    var_.type = builtin_type_int32;
    var_expr_ = {{&dwarf2_locexpr_funcs}, expr_.data(), static_cast<unsigned>(expr_.size()), objf_};
    symbol_set_location_record(&var_, &var_expr_.head);
    return &var_;
  }

  // A variable "v" whose location list is LIST.
  symbol *list_variable(const bytes &list, CORE_ADDR base)
  {
    expr_ = list;
    var_ = symbol{};
    var_.ginfo.name = const_cast<char *>("v");
    var_.type = builtin_type_int32;
    var_list_ = {.head = {&dwarf2_loclist_funcs},
                 .data = expr_.data(),
                 .objfile = objf_,
                 .base_address = base,
                 .size = static_cast<unsigned>(expr_.size())};
    symbol_set_location_record(&var_, &var_list_.head);
    return &var_;
  }

  // The variable's int value, or "error: " and the message.
  std::string read(symbol *sym)
  {
    std::string result;
    std::string e = error_of([&] {
      value *v = SYMBOL_OPS(sym)->read_variable(sym, the_frame);
      if (VALUE_OPTIMIZED_OUT(v)) {
        result = "<optimized out>";
        return;
      }
      int32_t n;
      memcpy(&n, VALUE_CONTENTS(v), 4);
      char buf[64];
      snprintf(buf, sizeof buf, "%s 0x%x", VALUE_LVAL(v) == LVAL_MEMORY ? "memory" : "register",
               static_cast<unsigned>(n));
      result = buf;
      if (VALUE_LVAL(v) == LVAL_MEMORY) {
        snprintf(buf, sizeof buf, " at 0x%x", static_cast<unsigned>(VALUE_ADDRESS(v)));
        result += buf;
      }
    });
    return e.empty() ? result : "error: " + e;
  }

  std::string describe(symbol *sym)
  {
    ui_file *f = mem_fileopen();
    SYMBOL_OPS(sym)->describe_location(sym, f);
    std::string s = contents(f);
    ui_file_delete(f);
    return s;
  }

  objfile *objf_ = nullptr;
  CORE_ADDR offsets_[1];
  bytes frame_base_, expr_;
  symbol fn_{}, var_{};
  dwarf2_expr_location fn_expr_{}, var_expr_{};
  dwarf2_list_location var_list_{};

 private:
  bool set_register_type_ = false;
  value_frame_hooks saved_frames_;
  value_target_hooks saved_target_;
  dwarf2_loc_target_hooks saved_loc_;
};

TEST_F(ComputedLocations, ExpressionsReadTheirVariables)
{
  struct read_case {
    const char *what;
    bytes expr;
    const char *expect;
  };
  const std::vector<read_case> cases = {
      {"fbreg -12 over a frame base in ebp", {DW_OP_fbreg, 0x74}, "memory 0x11223344 at 0x5ff4"},
      {"a static address", {DW_OP_addr, 0x00, 0x20, 0x00, 0x00}, "memory 0xcafe at 0x2000"},
      {"in register 3", {DW_OP_reg0 + 3}, "register 0x4000"},
      {"optimized out", {}, "<optimized out>"},
      {"pieces",
       {DW_OP_reg0 + 1, DW_OP_piece, 2, DW_OP_reg0 + 2, DW_OP_piece, 2},
       "error: The value of variable 'v' is distributed across several\nlocations, and KIV "
       "cannot access its value.\n"},
      {"pieces past the type's size",
       {DW_OP_reg0 + 1, DW_OP_piece, 4, DW_OP_reg0 + 2, DW_OP_piece, 4, DW_OP_reg0 + 3, DW_OP_piece,
        0x80, 0x80, 0x04},
       "error: The value of variable 'v' is distributed across several\nlocations, and KIV "
       "cannot access its value.\n"},
      {"unreadable memory",
       {DW_OP_addr, 0x00, 0x30, 0x00, 0x00},
       "error: Cannot access memory at address 0x3000"},
      {"thread-local without target support",
       {DW_OP_addr, 0x10, 0, 0, 0, 0xe0},
       "error: Cannot find thread-local variables on this target"},
      {"a DWARF register the architecture lacks",
       {DW_OP_regx, 0x7f},
       "error: DWARF register 127 has no register of this architecture."},
      {"damaged expression", {DW_OP_fbreg}, "error: read_sleb128: Corrupted DWARF expression."},
  };
  for (const read_case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(variable(c.expr)), c.expect);
  }
}

TEST_F(ComputedLocations, FrameBases)
{
  symbol *v = variable({DW_OP_fbreg, 0x74});
  // A frame base of DW_OP_breg5 8: ebp + 8 - 12.
  make_function("f", {DW_OP_breg0 + 5, 8});
  store_word(0x6000 - 4, 0x55);
  EXPECT_EQ(read(v), "memory 0x55 at 0x5ffc");

  make_function("g", {});
  EXPECT_EQ(read(v), "error: Could not find the frame base for \"g\".");
  frame_function = nullptr;
  EXPECT_EQ(read(v), "error: No function contains the frame's pc, so its frame base is unknown.");
}

TEST_F(ComputedLocations, ThreadLocalStorageGoesThroughTheTarget)
{
  dwarf2_loc_target.get_thread_local_address = fake_tls;
  store_word(0x70000010, 0x99);
  EXPECT_EQ(read(variable({DW_OP_addr, 0x10, 0, 0, 0, 0xe0})), "memory 0x99 at 0x70000010");
}

// A location-list entry [LOW, HIGH) with its expression.
bytes entry(uint32_t low, uint32_t high, const bytes &expr)
{
  bytes b;
  for (uint32_t a : {low, high})
    for (int i = 0; i < 4; i++)
      b.push_back(static_cast<unsigned char>(a >> (8 * i)));
  b.push_back(static_cast<unsigned char>(expr.size()));
  b.push_back(static_cast<unsigned char>(expr.size() >> 8));
  b.insert(b.end(), expr.begin(), expr.end());
  return b;
}

bytes base_entry(uint32_t base)
{
  bytes b = {0xff, 0xff, 0xff, 0xff};
  for (int i = 0; i < 4; i++)
    b.push_back(static_cast<unsigned char>(base >> (8 * i)));
  return b;
}

bytes join(std::initializer_list<bytes> parts)
{
  bytes all;
  for (const bytes &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(ComputedLocations, LocationListsPickTheEntryOfThePc)
{
  const bytes end = bytes(8, 0);
  const bytes list =
      join({entry(0x100, 0x110, {DW_OP_reg0 + 1}), entry(0x110, 0x120, {DW_OP_fbreg, 0x74}),
            base_entry(0x9000), entry(0x0, 0x10, {DW_OP_addr, 0x00, 0x20, 0, 0}), end});
  struct pc_case {
    CORE_ADDR pc;
    const char *expect;
  };
  const std::vector<pc_case> cases = {
      {0x8048100, "register 0x2000"},
      {0x804810f, "register 0x2000"},
      {0x8048110, "memory 0x11223344 at 0x5ff4"},
      {0x8048120, "error: Variable \"v\" is not available."},
      {0x9008, "memory 0xcafe at 0x2000"},
      {0x80480ff, "error: Variable \"v\" is not available."},
  };
  for (const pc_case &c : cases) {
    SCOPED_TRACE(c.pc);
    frame_pc = c.pc;
    EXPECT_EQ(read(list_variable(list, 0x8048000)), c.expect);
  }

  // The object file's text offset moves the list.
  offsets_[0] = 0x1000;
  frame_pc = 0x8049100;
  EXPECT_EQ(read(list_variable(list, 0x8048000)), "register 0x2000");
  offsets_[0] = 0;

  // Damaged lists: no end entry, a length past the list, a cut address.
  frame_pc = 0x8048200;
  const std::vector<std::pair<bytes, const char *>> damaged = {
      {entry(0x100, 0x110, {DW_OP_reg0 + 1}),
       "error: dwarf2_read_address: Corrupted DWARF expression."},
      {bytes{0, 1, 0, 0, 0x10, 1, 0, 0, 0x40, 0},
       "error: dwarf2_find_list_entry: Corrupted DWARF expression."},
      {bytes{0, 1, 0, 0, 0x10, 1, 0, 0, 0x1},
       "error: dwarf2_find_list_entry: Corrupted DWARF expression."},
      {bytes{0, 1, 0}, "error: dwarf2_read_address: Corrupted DWARF expression."},
  };
  for (const auto &[bytes_, expect] : damaged) {
    SCOPED_TRACE(expect);
    EXPECT_EQ(read(list_variable(bytes_, 0x8048000)), expect);
  }
}

// Strict DWARF 2 cannot describe a unit whose code is scattered over
// sections (main in .text.startup, the rest in .text): the unit gets the
// low pc of its .text part, and its lists are written with absolute
// addresses.  The linker may place main below that low pc; its lists are
// still read as absolute when their entries are code of the object file,
// while a list of offsets from the unit's base is never read so.
TEST_F(ComputedLocations, AbsoluteListsBelowTheUnitsLowPc)
{
  const bytes end = bytes(8, 0);
  const CORE_ADDR unit_base = 0x8049200;
  const bytes absolute = join({entry(0x8049050, 0x8049060, {DW_OP_reg0 + 1}),
                               entry(0x8049210, 0x8049220, {DW_OP_fbreg, 0x74}), end});
  const bytes relative = join({entry(0x10, 0x20, {DW_OP_reg0 + 1}), end});
  objfile_section text{};
  text.addr = 0x8049000;
  text.endaddr = 0x804a000;
  text.objfile = objf_;
  struct pc_case {
    const bytes *list;
    CORE_ADDR pc;
    bool with_text;
    const char *expect;
  };
  const std::vector<pc_case> cases = {
      // Below the unit's low pc, inside the object file's text.
      {&absolute, 0x8049050, true, "register 0x2000"},
      {&absolute, 0x804905f, true, "register 0x2000"},
      {&absolute, 0x8049060, true, "error: Variable \"v\" is not available."},
      {&absolute, 0x8049210, true, "memory 0x11223344 at 0x5ff4"},
      // Entries that are no code of the object file: not taken as absolute.
      {&absolute, 0x8049050, false, "error: Variable \"v\" is not available."},
      // A list of offsets from the unit's base stays relative.
      {&relative, 0x8049215, true, "register 0x2000"},
      {&relative, 0x8049010, true, "error: Variable \"v\" is not available."},
      {&relative, 0x10, true, "error: Variable \"v\" is not available."},
  };
  for (const pc_case &c : cases) {
    SCOPED_TRACE(c.pc);
    objf_->sections = c.with_text ? &text : nullptr;
    objf_->sections_end = c.with_text ? &text + 1 : nullptr;
    frame_pc = c.pc;
    EXPECT_EQ(read(list_variable(*c.list, unit_base)), c.expect);
  }
  objf_->sections = objf_->sections_end = nullptr;
}

TEST_F(ComputedLocations, NeedsFrameIsADryRun)
{
  struct frame_case {
    bytes expr;
    int needs;
  };
  const std::vector<frame_case> cases = {
      {{DW_OP_addr, 0, 0x20, 0, 0}, 0},
      {{DW_OP_addr, 0, 0x30, 0, 0, DW_OP_deref}, 0}, // memory is not touched
      {{DW_OP_fbreg, 0x74}, 1},
      {{DW_OP_breg0 + 4, 8}, 1},
      {{DW_OP_reg0 + 3}, 1},
      {{DW_OP_addr, 0, 0x20, 0, 0, DW_OP_piece, 2, DW_OP_reg0 + 1, DW_OP_piece, 2}, 1},
      {{DW_OP_addr, 0, 0x20, 0, 0, DW_OP_piece, 2, DW_OP_lit0, DW_OP_piece, 2}, 0},
      {{DW_OP_lit0 + 4, 0xe0}, 1},
  };
  memory.clear(); // a read would fail: the dry run never reads
  for (const frame_case &c : cases) {
    symbol *v = variable(c.expr);
    EXPECT_EQ(SYMBOL_OPS(v)->read_needs_frame(v), c.needs);
  }
  // A list always needs one, even when every entry is a constant address.
  symbol *l =
      list_variable(join({entry(0, 0xffffff, {DW_OP_addr, 0, 0x20, 0, 0}), bytes(8, 0)}), 0);
  EXPECT_EQ(SYMBOL_OPS(l)->read_needs_frame(l), 1);
  const bytes cut = {DW_OP_addr, 0};
  EXPECT_EQ(error_of([&] { dwarf2_location_needs_frame(cut.data(), cut.size()); }),
            "dwarf2_read_address: Corrupted DWARF expression.");
}

TEST_F(ComputedLocations, Descriptions)
{
  EXPECT_EQ(describe(variable({DW_OP_reg0 + 3})), "a variable in register ebx");
  EXPECT_EQ(describe(variable({DW_OP_reg0 + 5})), "a variable in register ebp");
  EXPECT_EQ(describe(variable({DW_OP_addr, 0x10, 0, 0, 0, 0xe0})),
            "a thread-local variable at offset 10 in the thread-local storage for `prog'");
  EXPECT_EQ(describe(variable({DW_OP_fbreg, 0x74})),
            "a variable with complex or multiple locations (DWARF2)");
  // A thread-local form whose offset is cut short.
  EXPECT_EQ(error_of([&] {
              describe(variable({DW_OP_addr, 0x10, 0xe0}));
            }),
            "dwarf2_read_address: Corrupted DWARF expression.");
  EXPECT_EQ(describe(list_variable(bytes(8, 0), 0)), "a variable with multiple locations");
}

// The name of the operation at P, as llvm-dwarfdump spells it.
std::string op_name(const unsigned char *p)
{
  unsigned op = *p;
  if (op >= DW_OP_reg0 && op <= DW_OP_reg31)
    return "DW_OP_reg" + std::to_string(op - DW_OP_reg0);
  if (op >= DW_OP_breg0 && op <= DW_OP_breg31)
    return "DW_OP_breg" + std::to_string(op - DW_OP_breg0);
  if (op >= DW_OP_lit0 && op <= DW_OP_lit31)
    return "DW_OP_lit" + std::to_string(op - DW_OP_lit0);
  switch (op) {
  case DW_OP_fbreg: return "DW_OP_fbreg";
  case DW_OP_addr: return "DW_OP_addr";
  case DW_OP_regx: return "DW_OP_regx";
  default: return "op " + std::to_string(op);
  }
}

TEST_F(ComputedLocations, OptimizedFixtureListsMatchTheOracle)
{
  std::string path = std::string(DWL_FIXTURE_DIR) + "/dwl_lines_O2";
  kox *abfd = koxtest::open_kox(path);
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  kox_section *sec = kox_get_section_by_name(abfd, ".debug_loc");
  ASSERT_NE(sec, nullptr);
  bytes loc(kox_section_read_size(sec));
  ASSERT_TRUE(kox_get_section_contents(abfd, sec, loc.data(), 0, loc.size()));
  kox_close(abfd);

  struct listed_entry {
    CORE_ADDR low, high;
    std::string op;
  };
  std::map<unsigned, std::vector<listed_entry>> lists;
  std::ifstream in(path + ".locs");
  ASSERT_TRUE(in.good());
  std::string line;
  unsigned current = 0;
  while (std::getline(in, line)) {
    std::istringstream is(line);
    std::string kind;
    is >> kind;
    if (kind == "list") {
      is >> current;
      lists[current] = {};
    } else if (kind == "entry") {
      listed_entry e;
      is >> e.low >> e.high >> e.op;
      lists[current].push_back(e);
    }
  }
  ASSERT_GT(lists.size(), 5u);

  int checked = 0;
  for (const auto &[offset, entries] : lists) {
    SCOPED_TRACE(offset);
    // The raw addresses: a base address of 0.
    dwarf2_list_location list{.head = {&dwarf2_loclist_funcs},
                              .data = loc.data() + offset,
                              .objfile = objf_,
                              .base_address = 0,
                              .size = static_cast<unsigned>(loc.size() - offset)};
    for (const listed_entry &e : entries) {
      for (CORE_ADDR pc : {e.low, e.high - 1}) {
        if (pc < e.low || pc >= e.high)
          continue;
        // The first entry that covers the pc is the one that applies.
        const listed_entry *expect = nullptr;
        for (const listed_entry &f : entries)
          if (!expect && f.low <= pc && pc < f.high)
            expect = &f;
        size_t len = 0;
        const unsigned char *expr = dwarf2_find_list_entry(&list, &len, pc);
        ASSERT_NE(expr, nullptr) << pc;
        EXPECT_GT(len, 0u);
        EXPECT_EQ(op_name(expr), expect->op) << pc;
        checked++;
      }
    }
    // Past the last entry nothing covers the pc.
    CORE_ADDR past = 0;
    for (const listed_entry &e : entries)
      past = std::max(past, e.high);
    size_t len;
    if (!entries.empty()) {
      EXPECT_EQ(dwarf2_find_list_entry(&list, &len, past), nullptr);
    }
  }
  EXPECT_GT(checked, 20);
}

// The parameters of a function of the -O0 fixture as the DWARF reader
// makes them: computed locations over the frame base of the enclosing
// function, a location list that puts it at ebp + 8 once the prologue's
// push %ebp; mov %esp,%ebp has run.
TEST_F(ComputedLocations, LoadedParametersReadThroughTheirFunctionsFrameBase)
{
  static bool registered = false;
  if (!registered) {
    _initialize_elfread();
    _initialize_dwarf2_read();
    registered = true;
  }
  std::string path = std::string(DWL_FIXTURE_DIR) + "/dwl_lines_O0";
  objfile *loaded = symbol_file_add(path.data(), 0, nullptr, 0, OBJF_READNOW);
  ASSERT_NE(loaded, nullptr);
  minimal_symbol *msym = lookup_minimal_symbol("dwl_util_sum", nullptr, nullptr);
  ASSERT_NE(msym, nullptr);
  frame_pc = SYMBOL_VALUE_ADDRESS(msym) + 4;
  block *b = block_for_pc(frame_pc);
  ASSERT_NE(b, nullptr);
  frame_function = block_function(b);
  ASSERT_NE(frame_function, nullptr);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(frame_function), "dwl_util_sum");

  struct param_case {
    const char *name;
    CORE_ADDR address; // ebp (0x6000) + 8 + the DW_OP_fbreg offset
  };
  store_word(0x6008, 0x0804c010);
  store_word(0x600c, 6);
  for (const param_case &c : std::vector<param_case>{{"v", 0x6008}, {"n", 0x600c}}) {
    SCOPED_TRACE(c.name);
    symbol *sym = lookup_block_symbol(b, c.name, nullptr, DOMAIN_VAR);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(SYMBOL_CLASS(sym), LOC_COMPUTED_ARGUMENT);
    ASSERT_EQ(SYMBOL_OPS(sym), &dwarf2_locexpr_funcs);
    EXPECT_EQ(SYMBOL_OPS(sym)->read_needs_frame(sym), 1);
    EXPECT_EQ(describe(sym), "a variable with complex or multiple locations (DWARF2)");
    value *v = SYMBOL_OPS(sym)->read_variable(sym, the_frame);
    EXPECT_EQ(VALUE_LVAL(v), LVAL_MEMORY);
    EXPECT_EQ(VALUE_ADDRESS(v), c.address);
  }
  // Before the prologue has set up ebp the frame base is esp + 4.
  frame_pc = SYMBOL_VALUE_ADDRESS(msym);
  symbol *n = lookup_block_symbol(b, "n", nullptr, DOMAIN_VAR);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(VALUE_ADDRESS(SYMBOL_OPS(n)->read_variable(n, the_frame)), 0x5000u + 4 + 4);

  free_objfile(loaded);
}

} // namespace
