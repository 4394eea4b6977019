// Agent bytecode of variables with DWARF locations, as the DWARF reader's
// location records emit it for a tracepoint: every location form the
// agent can express, and a clear error for each one it cannot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/targets/trace/ax-kiv.h"
#include "debugger/targets/trace/ax.h"
#include "tests/trace/trace-test-support.h"

namespace {

using bytes = std::vector<unsigned char>;

// Location list entries hold offsets from this address, so a tracepoint at unit_base + 0x150 is
// looked up as offset 0x150.
constexpr CORE_ADDR unit_base = 0x8048000;

// What translating a reference to the variable produced.
struct translation {
  bytes code;
  axs_lvalue_kind kind = axs_rvalue;
  int reg = -1;
  std::string error;
};

// Holds the storage for one variable at a time. The location records point into data_ and at
// objf_, and the returned symbol is var_ itself, so the next call to variable or list_variable
// overwrites the previous one; translate each symbol before making another.
class DwarfAgentLocations : public ::testing::Test {
 protected:
  void SetUp() override
  {
    trace_test_bring_up();
    objf_ = allocate_objfile(nullptr, 0);
    objf_->name = const_cast<char *>("prog");
    offsets_[0] = 0;
    objf_->section_offsets = offsets_;
    objf_->sect_index_text = 0;
  }

  void TearDown() override
  {
    // The name is a string literal and the offsets are an array of this fixture, neither from the
    // heap, so both are detached before free_objfile can see them.
    objf_->section_offsets = nullptr;
    objf_->name = nullptr;
    free_objfile(objf_);
  }

  // A variable "v" of type int whose location is the expression EXPR.
  symbol *variable(const bytes &expr)
  {
    // The record keeps a pointer to the bytes, so they are copied into the fixture first; EXPR may
    // be a temporary of the caller.
    data_ = expr;
    var_ = symbol{};
    var_.ginfo.name = const_cast<char *>("v");
    var_.type = builtin_type_int32;
    var_.ginfo.aclass = LOC_COMPUTED_LOCATION;
    expr_ = {{&dwarf2_locexpr_funcs}, data_.data(), static_cast<unsigned>(data_.size()), objf_};
    symbol_set_location_record(&var_, &expr_.head);
    return &var_;
  }

  // A variable "v" whose location list, relative to the unit's base, is
  // LIST.
  symbol *list_variable(const bytes &list)
  {
    data_ = list;
    var_ = symbol{};
    var_.ginfo.name = const_cast<char *>("v");
    var_.type = builtin_type_int32;
    var_.ginfo.aclass = LOC_COMPUTED_LOCATION;
    list_ = {.head = {&dwarf2_loclist_funcs},
             .data = data_.data(),
             .objfile = objf_,
             .base_address = unit_base,
             .size = static_cast<unsigned>(data_.size())};
    symbol_set_location_record(&var_, &list_.head);
    return &var_;
  }

  // The default SCOPE lies inside the first entry of the location list used below. Plain
  // expressions do not depend on the address, except for a frame offset, which needs the function
  // around it.
  translation translate(symbol *sym, CORE_ADDR scope = unit_base + 0x150)
  {
    translation t;
    agent_expr *ax = new_agent_expr(scope);
    axs_value value{};
    t.error = capture([&] { gen_var_ref(ax, &value, sym); }).error;
    // Copied after an error as well, so a test can check that a refused variable left no code
    // behind.
    t.code.assign(ax->buf, ax->buf + ax->len);
    t.kind = value.kind;
    // The register number has a meaning for this kind alone; for others it stays -1, which the
    // tables below expect.
    if (value.kind == axs_lvalue_register)
      t.reg = value.reg;
    free_agent_expr(ax);
    return t;
  }

  objfile *objf_ = nullptr;
  CORE_ADDR offsets_[1];
  bytes data_;
  symbol var_;
  dwarf2_expr_location expr_;
  dwarf2_list_location list_;
};

const char *const unsupported = "Unsupported DWARF opcode in the location of \"v\".";

TEST_F(DwarfAgentLocations, ExpressibleFormsAndTheCodeTheyBecome)
{
  // Offsets in the location are signed LEB128: 0x74 is 116 - 128 = -12, and ac 02 is 0x2c + 2 *
  // 128 = 300. Each becomes reg, a constant in its shortest form and add, so -12 needs f4 with ext
  // 8, while 300 is const16 01 2c. The fixed address is little-endian in the location and
  // big-endian in the bytecode.
  struct row {
    const char *what;
    bytes location;
    bytes code;
    axs_lvalue_kind kind;
    int reg;
  } rows[] = {
      // Registers: nothing on the stack, the value names the register.
      {"DW_OP_reg3", {0x53}, {}, axs_lvalue_register, 3},
      {"DW_OP_regx 6", {0x90, 0x06}, {}, axs_lvalue_register, 6},
      // A register plus a constant: the object's address.
      {"DW_OP_breg5 -12",
       {0x75, 0x74},
       {0x26, 0x00, 0x05, 0x22, 0xf4, 0x16, 0x08, 0x02},
       axs_lvalue_memory,
       -1},
      {"DW_OP_bregx 4 +300",
       {0x92, 0x04, 0xac, 0x02},
       {0x26, 0x00, 0x04, 0x23, 0x01, 0x2c, 0x02},
       axs_lvalue_memory,
       -1},
      // A fixed address.
      {"DW_OP_addr 0x0804a010",
       {0x03, 0x10, 0xa0, 0x04, 0x08},
       {0x24, 0x08, 0x04, 0xa0, 0x10},
       axs_lvalue_memory,
       -1},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    translation t = translate(variable(r.location));
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.code, r.code);
    EXPECT_EQ(t.kind, r.kind);
    EXPECT_EQ(t.reg, r.reg);
  }
}

TEST_F(DwarfAgentLocations, LocationsTheAgentCannotExpressAreRefused)
{
  // An empty location means optimized out; other forms outside the agent's reach share one
  // message. The bytes c8 01 decode to 0x48 + 128 = 200, a readable number that no register
  // matches, whereas ff ff ff ff 0f is 4294967295 and is refused before any lookup. The frame
  // offset cut short gives the opcode message and not the frame base one, so the operand is read
  // first.
  struct row {
    const char *what;
    bytes location;
    std::string error;
  } rows[] = {
      {"no location", {}, "Symbol \"v\" has been optimized out."},
      {"a literal", {0x31}, unsupported},
      {"a register in pieces", {0x55, 0x93, 0x04}, unsupported},
      {"a register with more after it", {0x53, 0x06}, unsupported},
      {"a fetched address", {0x75, 0x00, 0x06}, unsupported},
      {"a register offset cut short", {0x75}, unsupported},
      {"an unterminated offset", {0x75, 0x80, 0x80}, unsupported},
      {"an address cut short", {0x03, 0x10, 0xa0}, unsupported},
      {"a frame offset cut short", {0x91}, unsupported},
      {"a register the architecture lacks",
       {0x90, 0xc8, 0x01},
       "DWARF register 200 has no register of this architecture."},
      {"a register number beyond any", {0x90, 0xff, 0xff, 0xff, 0xff, 0x0f}, unsupported},
      // No symbol table covers the tracepoint, so no function gives the
      // frame base.
      {"a frame offset outside any function",
       {0x91, 0x08},
       "No function contains the frame's pc, so its frame base is unknown."},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    translation t = translate(variable(r.location));
    EXPECT_EQ(t.error, r.error);
  }
}

TEST_F(DwarfAgentLocations, LocationListsUseTheEntryOfTheTracepointsAddress)
{
  // [base+0x100, base+0x200): DW_OP_breg5 -4; [base+0x200, base+0x280): DW_OP_reg0.
  bytes list = {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00, 0x75,
                0x7c, 0x00, 0x02, 0x00, 0x00, 0x80, 0x02, 0x00, 0x00, 0x01, 0x00,
                0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // An entry is a 4-byte start, a 4-byte end, a 2-byte length and the expression, all
  // little-endian, and a pair of zero offsets ends the list. Offset 0x150 is in the first entry,
  // whose 75 7c is register 5 with 0x7c - 128 = -4.
  translation first = translate(list_variable(list), unit_base + 0x150);
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(first.code, (bytes{0x26, 0x00, 0x05, 0x22, 0xfc, 0x16, 0x08, 0x02}));
  EXPECT_EQ(first.kind, axs_lvalue_memory);

  // 0x27f is the last address the second entry covers, since the end offset 0x280 is exclusive.
  translation second = translate(list_variable(list), unit_base + 0x27f);
  EXPECT_EQ(second.error, "");
  EXPECT_EQ(second.code, bytes{});
  EXPECT_EQ(second.kind, axs_lvalue_register);
  EXPECT_EQ(second.reg, 0);

  // One address just before the first entry and one at the exclusive end of the second: neither is
  // covered, and no code may be emitted.
  for (CORE_ADDR pc : {unit_base + 0xff, unit_base + 0x280}) {
    translation none = translate(list_variable(list), pc);
    EXPECT_EQ(none.error, "Variable \"v\" is not available.") << std::hex << pc;
    EXPECT_EQ(none.code, bytes{});
  }
}

TEST_F(DwarfAgentLocations, AComputedSymbolWithoutLocationOperationsIsBotched)
{
  symbol *sym = variable({0x53});
  // The symbol keeps its class LOC_COMPUTED_LOCATION but no longer claims a record, so gen_var_ref
  // has nothing to translate it with and must raise an error.
  sym->ginfo.has_location_record = 0;
  EXPECT_EQ(translate(sym).error, "Cannot find value of botched symbol `v'.");
}

} // namespace
