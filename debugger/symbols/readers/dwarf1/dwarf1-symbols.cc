// DWARF 1 symbols and scopes: the entries of one unit become symbols,
// function and lexical blocks and the unit's symtab with its line numbers.

#include <algorithm>
#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/dwarf1/dwarf1-internal.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "utility/cplus-dem.h"

// Location atoms.
enum {
  // OP_REG to OP_CONST are the atoms followed by an operand, and dwarf1_eval_location tests for
  // them as a range, so their values must stay adjacent.
  OP_REG = 1,
  OP_BASEREG = 2,
  OP_ADDR = 3,
  OP_CONST = 4,
  OP_DEREF2 = 5,
  OP_DEREF4 = 6,
  OP_ADD = 7
};

// Runs the atoms of the block on a small stack and returns the top value. How to read that value
// is left in DIE: isreg makes it a register number, basereg_p an offset from basereg, and neither
// an address or constant. OP_BASEREG 5, OP_CONST 8, OP_ADD pushes 0, pushes 8 and adds, giving
// offset 8 from the register that 5 maps to.
long dwarf1_eval_location(dwarf1_entry &die, uint64_t block)
{
  dwarf1_read_state &st = dwarf1_state();
  long stack[DWARF1_LOCATION_STACK];
  int top = 0;
  // Index 0 is the result of an empty stack; pushed values start at index 1.
  stack[0] = 0;
  die.isreg = false;
  die.basereg_p = false;
  // Holds until the first atom is read, so only an empty block leaves it set.
  die.optimized_out = true;

  byte_reader r(st.dbbase.data(), st.dbbase.size(), st.order);
  r.seek(block);
  unsigned length = r.u16();
  byte_reader loc = r.sub(length);
  auto push = [&](long v) {
    if (top + 1 >= DWARF1_LOCATION_STACK) {
      dwarf1_complain("location description deeper than %d values", DWARF1_LOCATION_STACK);
      return false;
    }
    stack[++top] = v;
    return true;
  };
  while (!loc.at_end()) {
    die.optimized_out = false;
    unsigned op = loc.u8();
    long operand = 0;
    if (op >= OP_REG && op <= OP_CONST)
      operand = static_cast<long>(loc.sint(st.long_size));
    if (!loc.ok()) {
      dwarf1_complain("location description runs past its block");
      return 0;
    }
    bool ok = true;
    switch (op) {
    case 0: return stack[top];
    case OP_REG:
      die.isreg = true;
      ok = push(kivarch_dwarf_reg_to_regnum(current_kivarch, static_cast<int>(operand)));
      break;
    case OP_BASEREG:
      die.basereg_p = true;
      die.basereg = kivarch_dwarf_reg_to_regnum(current_kivarch, static_cast<int>(operand));
      // The base register counts as 0 on the stack, so that adding a constant leaves the plain
      // offset.
      ok = push(0);
      break;
    case OP_ADDR:
    case OP_CONST: ok = push(operand); break;
    case OP_DEREF2:
      dwarf1_complain("OP_DEREF2 address 0x%lx not handled",
                      static_cast<unsigned long>(stack[top]));
      break;
    case OP_DEREF4:
      dwarf1_complain("OP_DEREF4 address 0x%lx not handled",
                      static_cast<unsigned long>(stack[top]));
      break;
    case OP_ADD:
      // Two pushed values sit at indexes 1 and 2; with fewer, the sum would take in the zero at
      // index 0.
      if (top < 2) {
        dwarf1_complain("OP_ADD with fewer than two values");
        return 0;
      }
      // Unsigned, so that damaged operands wrap rather than overflow.
      stack[top - 1] = static_cast<long>(static_cast<unsigned long>(stack[top - 1]) +
                                         static_cast<unsigned long>(stack[top]));
      top--;
      break;
    default: break;
    }
    if (!ok)
      return 0;
  }
  return stack[top];
}

// The language must have been set for the unit before the first symbol is made. Clearing the
// memory leaves the fields that no caller sets at zero.
static symbol *new_symbol_named(dwarf1_read_state &st, const char *name)
{
  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(st.objf, sizeof(symbol)));
  std::memset(sym, 0, sizeof *sym);
  st.objf->stats.n_syms++;
  symbol_init_language_specific(&sym->ginfo, st.cu_language);
  symbol_set_names(&sym->ginfo, name, static_cast<int>(std::strlen(name)), st.objf);
  return sym;
}

// Makes the symbol for an entry and, for most tags handled here, adds it to the list of its scope.
// An entry without a name gives null, so callers must test the result.
symbol *dwarf1_new_symbol(dwarf1_entry &die)
{
  dwarf1_read_state &st = dwarf1_state();
  if (die.at_name == nullptr)
    return nullptr;
  symbol *sym = new_symbol_named(st, die.at_name);
  sym->ginfo.domain = DOMAIN_VAR;
  sym->ginfo.aclass = LOC_STATIC;
  // Structure and enumeration entries normally carry no type attribute and get void here; their
  // scope readers then put the real type in the symbol.
  sym->type = dwarf1_entry_type(die);
  switch (die.tag) {
  case TAG_label:
    sym->ginfo.value.address = die.at_low_pc;
    sym->ginfo.aclass = LOC_CODE_LABEL;
    break;
  case TAG_global_subroutine:
  case TAG_subroutine:
    sym->ginfo.value.address = die.at_low_pc;
    // The entry's type is the type returned, so it is wrapped in a function type.
    sym->type = lookup_function_type(sym->type);
    if (die.at_prototyped)
      TYPE_FLAGS(sym->type) |= TYPE_FLAG_PROTOTYPED;
    sym->ginfo.aclass = LOC_FUNCTION_BLOCK;
    // dwarf1_read_function_scope calls this before it changes list_in_scope, so a non-global
    // function lands in the list of the enclosing scope.
    add_symbol_to_list(sym, die.tag == TAG_global_subroutine ? &global_symbols : st.list_in_scope);
    break;
  case TAG_global_variable:
    // Without a location the symbol is returned but enters no list.
    if (die.at_location != DWARF1_NONE) {
      sym->ginfo.value.address =
          static_cast<CORE_ADDR>(dwarf1_eval_location(die, die.at_location)) + st.baseaddr;
      add_symbol_to_list(sym, &global_symbols);
    }
    break;
  case TAG_local_variable:
    if (die.at_location != DWARF1_NONE) {
      long value = dwarf1_eval_location(die, die.at_location);
      SYMBOL_VALUE(sym) = value;
      // Tested in this order after the evaluation has set the flags. Register numbers and frame
      // offsets are used as they are; only the static case is an address and needs baseaddr.
      if (die.optimized_out) {
        sym->ginfo.aclass = LOC_OPTIMIZED_AWAY;
      } else if (die.isreg) {
        sym->ginfo.aclass = LOC_IN_REGISTER;
      } else if (die.basereg_p) {
        sym->ginfo.aclass = LOC_BASEREG;
        SYMBOL_BASEREG(sym) = die.basereg;
      } else {
        sym->ginfo.aclass = LOC_STATIC;
        sym->ginfo.value.address = static_cast<CORE_ADDR>(value) + st.baseaddr;
      }
      add_symbol_to_list(sym, st.list_in_scope);
    }
    break;
  case TAG_formal_parameter:
    if (die.at_location != DWARF1_NONE)
      SYMBOL_VALUE(sym) = dwarf1_eval_location(die, die.at_location);
    // Added even when it has no location, so the parameter is not lost from its function. The
    // header read cleared isreg and basereg_p, so such a parameter becomes LOC_ARGUMENT with value
    // 0.
    add_symbol_to_list(sym, st.list_in_scope);
    if (die.isreg) {
      sym->ginfo.aclass = LOC_REG_ARGUMENT;
    } else if (die.basereg_p) {
      sym->ginfo.aclass = LOC_BASEREG_ARGUMENT;
      SYMBOL_BASEREG(sym) = die.basereg;
    } else {
      sym->ginfo.aclass = LOC_ARGUMENT;
    }
    break;
  case TAG_class_type:
  case TAG_structure_type:
  case TAG_union_type:
  case TAG_enumeration_type:
    sym->ginfo.aclass = LOC_TYPE_NAME;
    sym->ginfo.domain = DOMAIN_STRUCT;
    add_symbol_to_list(sym, st.list_in_scope);
    break;
  case TAG_typedef:
    sym->ginfo.aclass = LOC_TYPE_NAME;
    sym->ginfo.domain = DOMAIN_VAR;
    add_symbol_to_list(sym, st.list_in_scope);
    break;
  default: break;
  }
  return sym;
}

// Runs before any symbol or type of the unit is made, since both depend on the language. An absent
// language attribute reads as 0 and takes the default, which goes by the file name.
void dwarf1_set_unit_language(const dwarf1_entry &die)
{
  dwarf1_read_state &st = dwarf1_state();
  switch (die.at_language) {
  case 1:
  case 2: st.cu_language = language_c; break;
  case 4: st.cu_language = language_cplus; break;
  case 7:
  case 8: st.cu_language = language_fortran; break;
  case 10: st.cu_language = language_m2; break;
  case 3:
  case 5:
  case 6:
  case 9: st.cu_language = language_unknown; break;
  default: st.cu_language = deduce_language_from_filename(die.at_name); break;
  }
  st.cu_language_defn = language_def(st.cu_language);
}

void dwarf1_note_producer(const char *producer)
{
  // The blank at the end of the prefix keeps "GNU C++ " out of this branch, and producer[6] is the
  // first character after it. The result is 2 for "GNU C 2", 1 for other GNU C or C++ producers
  // and 0 for the rest.
  if (std::strncmp(producer, "GNU C ", 6) == 0)
    processing_tzo_compilation = producer[6] == '2' ? 2 : 1;
  else
    processing_tzo_compilation = std::strncmp(producer, "GNU C++ ", 8) == 0 ? 1 : 0;
  // Only the automatic style is replaced, so a style the user chose stays, and once changed here
  // it is not changed again by later units.
  if (current_demangling_style == auto_demangling && std::strncmp(producer, "NCR C/C++", 9) == 0 &&
      std::strncmp(producer, "GNU C++ ", 8) != 0) {
    // Names read so far that wait to be demangled keep the style they
    // were read in.
    notify_demangling_style_change();
    current_demangling_style = lucid_demangling;
  }
}

// The line fragment of the unit: a length, a base address, then entries
// {line, position in line, address delta}.
static void dwarf1_record_lines()
{
  dwarf1_read_state &st = dwarf1_state();
  if (st.lnbase.empty())
    return;
  byte_reader r(st.lnbase.data(), st.lnbase.size(), st.order);
  uint32_t length = r.u32();
  // The length counts from the start of the fragment, its own 4 bytes included, and is cut to what
  // was loaded.
  if (length > st.lnbase.size())
    length = static_cast<uint32_t>(st.lnbase.size());
  CORE_ADDR base = static_cast<CORE_ADDR>(r.uint(st.ptr_size)) + st.baseaddr;
  // An entry takes 4 + 2 + 4 = 10 bytes. With 4-byte addresses a length of 28 holds an 8-byte head
  // and two entries; a partial entry at the end is left out.
  while (r.ok() && r.offset() + 10 <= length) {
    uint32_t line = r.u32();
    r.skip(2);
    uint32_t delta = r.u32();
    if (line != 0)
      record_line(current_subfile, static_cast<int>(line), base + delta);
  }
}

static void dwarf1_read_unit_scope(dwarf1_entry &die, uint64_t end)
{
  dwarf1_read_state &st = dwarf1_state();
  dwarf1_set_unit_language(die);
  if (die.at_producer != nullptr)
    dwarf1_note_producer(die.at_producer);
  // One slot for each 4 bytes of the unit, plus one for a remainder: 100 bytes give 26 slots. Both
  // tables start empty because offsets and fundamental types belong to one unit.
  st.utypes.assign(st.dbbase.size() / 4 + 1, nullptr);
  std::fill(std::begin(st.ftypes), std::end(st.ftypes), nullptr);
  const char *name = die.at_name != nullptr ? die.at_name : "";
  start_symtab(objfile_obstack_savestring(st.objf, name, std::strlen(name)), die.at_comp_dir,
               die.at_low_pc);
  record_debugformat("DWARF 1");
  // Must follow start_symtab, as the lines go to current_subfile.
  dwarf1_record_lines();
  dwarf1_process_entries(die.pos + die.length, end);
  // The nested entries have changed the current entry; complaints from closing the symtab should
  // name the unit.
  dwarf1_set_current(die);
  symtab *s = end_symtab(die.at_high_pc, st.objf, 0);
  if (s != nullptr)
    s->language = st.cu_language;
}

static void dwarf1_read_function_scope(dwarf1_entry &die, uint64_t end)
{
  dwarf1_read_state &st = dwarf1_state();
  if (die.at_name == nullptr) {
    complaint(&symfile_complaints, "DIE @ 0x%x, AT_name tag missing", die.ref);
    return;
  }
  context_stack_entry *ctx = push_context(0, die.at_low_pc);
  // The function's own symbol is made while list_in_scope is still the outer list; only its
  // parameters and locals go to local_symbols.
  ctx->name = dwarf1_new_symbol(die);
  st.list_in_scope = &local_symbols;
  dwarf1_process_entries(die.pos + die.length, end);
  ctx = pop_context();
  finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, die.at_high_pc,
               st.objf);
  st.list_in_scope = &file_symbols;
}

static void dwarf1_read_block_scope(dwarf1_entry &die, uint64_t end)
{
  dwarf1_read_state &st = dwarf1_state();
  push_context(0, die.at_low_pc);
  dwarf1_process_entries(die.pos + die.length, end);
  context_stack_entry *ctx = pop_context();
  // A block without symbols of its own gets no block record. The enclosing scope's list is put
  // back in either case.
  if (local_symbols != nullptr)
    finish_block(nullptr, &local_symbols, ctx->old_blocks, ctx->start_addr, die.at_high_pc,
                 st.objf);
  local_symbols = ctx->locals;
}

// Walks the entries in [START, END) and hands each to the reader for its tag. Scope readers call
// back here for their children, and depth bounds that recursion; beyond the limit the nested
// entries are dropped with a complaint.
void dwarf1_process_entries(uint64_t start, uint64_t end)
{
  dwarf1_read_state &st = dwarf1_state();
  if (st.depth >= DWARF1_MAX_NESTING) {
    complaint(&symfile_complaints, "DWARF 1 entries of \"%s\" nested deeper than %d levels",
              st.file_name, DWARF1_MAX_NESTING);
    return;
  }
  st.depth++;
  uint64_t pos = start;
  while (pos < end) {
    dwarf1_entry die;
    // Leaves the loop rather than the function, so that depth is lowered again.
    if (!dwarf1_entry_header(pos, die))
      break;
    st.diecount++;
    if (die.tag == TAG_padding) {
      pos += die.length;
      continue;
    }
    dwarf1_entry_attributes(die);
    // Also the end of the entry's children. Without a usable sibling it is the entry's own end, so
    // a scope reader gets an empty range and the children are walked at this level instead.
    uint64_t next = dwarf1_next_entry(die, end);
    // Done before the switch, because the symbol and block readers use both addresses as they find
    // them.
    die.at_low_pc = kivarch_smash_text_address(current_kivarch, die.at_low_pc);
    die.at_high_pc = kivarch_smash_text_address(current_kivarch, die.at_high_pc);
    switch (die.tag) {
    case TAG_array_type: dwarf1_read_array_type(die); break;
    case TAG_class_type:
    case TAG_structure_type:
    case TAG_union_type: dwarf1_read_struct_scope(die, next); break;
    case TAG_enumeration_type: dwarf1_read_enum_scope(die); break;
    case TAG_global_subroutine:
    case TAG_subroutine:
      // A subroutine without a low address has no code here; it is passed over, children included
      // when it has a sibling.
      if (die.has_at_low_pc)
        dwarf1_read_function_scope(die, next);
      break;
    case TAG_lexical_block: dwarf1_read_block_scope(die, next); break;
    case TAG_pointer_type: dwarf1_read_pointer_type(die); break;
    case TAG_string_type: dwarf1_read_string_type(die); break;
    case TAG_subroutine_type: dwarf1_read_function_type(die); break;
    case TAG_compile_unit:
      if (current_subfile == nullptr) {
        dwarf1_read_unit_scope(die, next);
      } else {
        // A unit inside a unit: its entries belong to the enclosing one.
        next = die.pos + die.length;
      }
      break;
    default: dwarf1_new_symbol(die); break;
    }
    pos = next;
  }
  st.depth--;
}
