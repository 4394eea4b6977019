// DWARF 2 computed locations.

#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"

#include <cstring>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/readers/dwarf2/dwarf2expr.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "kox/dwarf2-consts.h"
#include "utility/byte-reader.h"

dwarf2_loc_target_hooks dwarf2_loc_target;

namespace {

constexpr unsigned DW_OP_GNU_push_tls_address = 0xe0;

// The caller data of a run-time evaluation.
struct dwarf2_eval_data {
  frame_info *frame;
  objfile *objf;
};

// Frees the context however the evaluation ends.
struct context_guard {
  dwarf_expr_context *ctx;
  ~context_guard() { free_dwarf_expr_context(ctx); }
};

int debugger_regnum(int dwarf_regnum)
{
  int regnum = kivarch_dwarf2_reg_to_regnum(current_kivarch, dwarf_regnum);
  kivarch *arch = current_kivarch;
  if (regnum < 0 || regnum >= kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch))
    error("DWARF register %d has no register of this architecture.", dwarf_regnum);
  return regnum;
}

CORE_ADDR dwarf_expr_read_reg(void *baton, int dwarf_regnum)
{
  auto *debaton = static_cast<dwarf2_eval_data *>(baton);
  int regnum = debugger_regnum(dwarf_regnum);
  int size = TYPE_LENGTH(check_typedef(kivarch_register_type(current_kivarch, regnum)));
  std::vector<unsigned char> buf(static_cast<size_t>(size > 0 ? size : 1));
  int optimized, lval, realnum;
  CORE_ADDR addr;
  value_frames.frame_register(debaton->frame, regnum, &optimized, &lval, &addr, &realnum,
                              buf.data());
  return static_cast<CORE_ADDR>(extract_unsigned_integer(buf.data(), size));
}

void dwarf_expr_read_mem(void *, unsigned char *buf, CORE_ADDR addr, size_t len)
{
  value_read_memory(addr, buf, static_cast<int>(len));
}

void dwarf_expr_frame_base(void *baton, const unsigned char **start, size_t *length)
{
  auto *debaton = static_cast<dwarf2_eval_data *>(baton);
  symbol *framefunc = dwarf2_loc_target.get_frame_function
                          ? dwarf2_loc_target.get_frame_function(debaton->frame)
                          : nullptr;
  if (!framefunc)
    error("No function contains the frame's pc, so its frame base is unknown.");

  *start = nullptr;
  if (SYMBOL_OPS(framefunc) == &dwarf2_loclist_funcs) {
    auto *list = static_cast<dwarf2_list_location *>(SYMBOL_LOCATION_BATON(framefunc));
    CORE_ADDR pc =
        dwarf2_loc_target.get_frame_pc ? dwarf2_loc_target.get_frame_pc(debaton->frame) : 0;
    *start = dwarf2_find_list_entry(list, length, pc);
  } else if (auto *expr = static_cast<dwarf2_expr_location *>(SYMBOL_LOCATION_BATON(framefunc))) {
    *length = expr->size;
    *start = expr->data;
  }
  if (!*start)
    error("Could not find the frame base for \"%s\".", SYMBOL_NATURAL_NAME(framefunc));
}

CORE_ADDR dwarf_expr_tls_address(void *baton, CORE_ADDR offset)
{
  auto *debaton = static_cast<dwarf2_eval_data *>(baton);
  CORE_ADDR addr;
  if (!dwarf2_loc_target.get_thread_local_address ||
      !dwarf2_loc_target.get_thread_local_address(debaton->objf, offset, &addr))
    error("Cannot find thread-local variables on this target");
  return addr;
}

// ---- The dry run.

struct needs_frame_baton {
  int needs_frame;
};

CORE_ADDR needs_frame_read_reg(void *baton, int)
{
  static_cast<needs_frame_baton *>(baton)->needs_frame = 1;
  return 1;
}

void needs_frame_read_mem(void *, unsigned char *buf, CORE_ADDR, size_t len)
{
  memset(buf, 0, len);
}

void needs_frame_frame_base(void *baton, const unsigned char **start, size_t *length)
{
  static const unsigned char lit0 = DW_OP_lit0;
  static_cast<needs_frame_baton *>(baton)->needs_frame = 1;
  *start = &lit0;
  *length = 1;
}

CORE_ADDR needs_frame_tls_address(void *baton, CORE_ADDR)
{
  static_cast<needs_frame_baton *>(baton)->needs_frame = 1;
  return 1;
}

// ---- The single-expression operations.

dwarf2_expr_location *expr_of(symbol *sym)
{
  return static_cast<dwarf2_expr_location *>(SYMBOL_LOCATION_BATON(sym));
}

value *locexpr_read_variable(symbol *sym, frame_info *frame)
{
  dwarf2_expr_location *dlbaton = expr_of(sym);
  return dwarf2_evaluate_location(sym, frame, dlbaton->data, dlbaton->size, dlbaton->objfile);
}

int locexpr_read_needs_frame(symbol *sym)
{
  dwarf2_expr_location *dlbaton = expr_of(sym);
  return dwarf2_location_needs_frame(dlbaton->data, dlbaton->size);
}

int locexpr_describe_location(symbol *sym, ui_file *stream)
{
  dwarf2_expr_location *dlbaton = expr_of(sym);
  const unsigned char *data = dlbaton->data;
  unsigned int size = dlbaton->size;

  if (size == 1 && data[0] >= DW_OP_reg0 && data[0] <= DW_OP_reg31) {
    int regno = kivarch_dwarf2_reg_to_regnum(current_kivarch, data[0] - DW_OP_reg0);
    const char *name = regno >= 0 ? kivarch_register_name(current_kivarch, regno) : nullptr;
    fprintf_filtered(stream, "a variable in register %s", name ? name : "?");
    return 1;
  }
  // DW_OP_addr OFFSET DW_OP_GNU_push_tls_address: an offset in the
  // module's thread-local storage.
  if (size > 1 && data[0] == DW_OP_addr && data[size - 1] == DW_OP_GNU_push_tls_address) {
    int bytes_read;
    CORE_ADDR offset = dwarf2_read_address(data + 1, data + size - 1, &bytes_read);
    fprintf_filtered(stream,
                     "a thread-local variable at offset %s in the thread-local storage for `%s'",
                     paddr_nz(offset), dlbaton->objfile ? dlbaton->objfile->name : "");
    return 1;
  }
  fprintf_filtered(stream, "a variable with complex or multiple locations (DWARF2)");
  return 1;
}

// ---- The location-list operations.

dwarf2_list_location *list_of(symbol *sym)
{
  return static_cast<dwarf2_list_location *>(SYMBOL_LOCATION_BATON(sym));
}

value *loclist_read_variable(symbol *sym, frame_info *frame)
{
  dwarf2_list_location *dlbaton = list_of(sym);
  CORE_ADDR pc =
      frame && dwarf2_loc_target.get_frame_pc ? dwarf2_loc_target.get_frame_pc(frame) : 0;
  size_t size;
  const unsigned char *data = dwarf2_find_list_entry(dlbaton, &size, pc);
  if (!data)
    error("Variable \"%s\" is not available.", SYMBOL_NATURAL_NAME(sym));
  return dwarf2_evaluate_location(sym, frame, data, size, dlbaton->objfile);
}

int loclist_read_needs_frame(symbol *)
{
  // Which entry applies depends on the pc, so a frame is always needed.
  return 1;
}

int loclist_describe_location(symbol *, ui_file *stream)
{
  fprintf_filtered(stream, "a variable with multiple locations");
  return 1;
}

// ---- Agent code for tracepoints.
//
// The agent runs without the debugger's frames, so only locations that
// are a register, or a register plus a constant, can be expressed: a
// register, a register-relative address, an address relative to the
// frame base (itself a register or a register plus a constant at the
// tracepoint's pc) and a fixed address.

[[noreturn]] void unsupported_location(symbol *sym)
{
  error("Unsupported DWARF opcode in the location of \"%s\".", SYMBOL_PRINT_NAME(sym));
}

const dwarf2_loc_agent_hooks &agent_hooks(symbol *sym)
{
  const dwarf2_loc_agent_hooks &h = dwarf2_loc_agent;
  if (!h.ax_reg || !h.ax_const_l || !h.ax_add || !h.scope || !h.set_value)
    error("Variable \"%s\" is not available.", SYMBOL_PRINT_NAME(sym));
  return h;
}

// A location that is one register: DW_OP_regN or DW_OP_regx N.  *DWARF_REG
// gets N; false for any other form.
bool location_register(byte_reader &r, uint64_t *dwarf_reg)
{
  unsigned op = r.u8();
  if (op >= DW_OP_reg0 && op <= DW_OP_reg31)
    *dwarf_reg = op - DW_OP_reg0;
  else if (op == DW_OP_regx)
    *dwarf_reg = r.uleb128();
  else
    return false;
  return r.ok() && r.at_end();
}

// A location that is a register plus a constant: DW_OP_bregN OFFSET or
// DW_OP_bregx N OFFSET.
bool location_register_offset(byte_reader &r, uint64_t *dwarf_reg, int64_t *offset)
{
  unsigned op = r.u8();
  if (op >= DW_OP_breg0 && op <= DW_OP_breg31)
    *dwarf_reg = op - DW_OP_breg0;
  else if (op == DW_OP_bregx)
    *dwarf_reg = r.uleb128();
  else
    return false;
  *offset = r.sleb128();
  return r.ok() && r.at_end();
}

int agent_regnum(symbol *sym, uint64_t dwarf_reg)
{
  if (dwarf_reg > 0xffff)
    unsupported_location(sym);
  return debugger_regnum(static_cast<int>(dwarf_reg));
}

// Emits REG + OFFSET.
void emit_register_plus(const dwarf2_loc_agent_hooks &h, agent_expr *ax, int regnum, LONGEST offset)
{
  h.ax_reg(ax, regnum);
  h.ax_const_l(ax, offset);
  h.ax_add(ax);
}

// Emits the frame base of the function holding PC, for DW_OP_fbreg in
// SYM's location.
void emit_frame_base(const dwarf2_loc_agent_hooks &h, agent_expr *ax, symbol *sym, CORE_ADDR pc)
{
  const block *b = block_for_pc(pc);
  symbol *func = b ? block_function(b) : nullptr;
  if (!func)
    error("No function contains the frame's pc, so its frame base is unknown.");
  const unsigned char *data = nullptr;
  size_t size = 0;
  if (SYMBOL_OPS(func) == &dwarf2_loclist_funcs) {
    if (auto *list = static_cast<dwarf2_list_location *>(SYMBOL_LOCATION_BATON(func)))
      data = dwarf2_find_list_entry(list, &size, pc);
  } else if (SYMBOL_OPS(func) == &dwarf2_locexpr_funcs) {
    if (auto *expr = static_cast<dwarf2_expr_location *>(SYMBOL_LOCATION_BATON(func))) {
      data = expr->data;
      size = expr->size;
    }
  }
  if (!data || size == 0)
    error("Could not find the frame base for \"%s\".", SYMBOL_NATURAL_NAME(func));

  // The frame base is the value its location yields: the contents of a
  // register, or a register plus a constant.
  uint64_t dwarf_reg = 0;
  int64_t offset = 0;
  byte_reader reg_form(data, size);
  byte_reader breg_form(data, size);
  if (location_register(reg_form, &dwarf_reg))
    offset = 0;
  else if (!location_register_offset(breg_form, &dwarf_reg, &offset))
    unsupported_location(sym);
  emit_register_plus(h, ax, agent_regnum(sym, dwarf_reg), offset);
}

// The agent code of SYM located by the SIZE bytes of expression at DATA.
void location_to_agent(symbol *sym, agent_expr *ax, axs_value *value, const unsigned char *data,
                       size_t size)
{
  if (size == 0)
    error("Symbol \"%s\" has been optimized out.", SYMBOL_PRINT_NAME(sym));
  const dwarf2_loc_agent_hooks &h = agent_hooks(sym);
  uint64_t dwarf_reg = 0;
  int64_t offset = 0;

  byte_reader reg_form(data, size);
  if (location_register(reg_form, &dwarf_reg)) {
    h.set_value(value, 1, agent_regnum(sym, dwarf_reg));
    return;
  }
  byte_reader breg_form(data, size);
  if (location_register_offset(breg_form, &dwarf_reg, &offset)) {
    emit_register_plus(h, ax, agent_regnum(sym, dwarf_reg), offset);
    h.set_value(value, 0, -1);
    return;
  }
  byte_reader r(data, size);
  unsigned op = r.u8();
  if (op == DW_OP_fbreg) {
    offset = r.sleb128();
    if (!r.ok() || !r.at_end())
      unsupported_location(sym);
    emit_frame_base(h, ax, sym, h.scope(ax));
    h.ax_const_l(ax, offset);
    h.ax_add(ax);
    h.set_value(value, 0, -1);
    return;
  }
  if (op == DW_OP_addr) {
    int addr_size = kivarch_addr_bit(current_kivarch) / 8;
    if (size != static_cast<size_t>(1 + addr_size))
      unsupported_location(sym);
    int bytes_read;
    CORE_ADDR addr = dwarf2_read_address(data + 1, data + size, &bytes_read);
    h.ax_const_l(ax, static_cast<LONGEST>(addr));
    h.set_value(value, 0, -1);
    return;
  }
  unsupported_location(sym);
}

void locexpr_tracepoint_var_ref(symbol *sym, agent_expr *ax, axs_value *value)
{
  dwarf2_expr_location *dlbaton = expr_of(sym);
  location_to_agent(sym, ax, value, dlbaton->data, dlbaton->size);
}

void loclist_tracepoint_var_ref(symbol *sym, agent_expr *ax, axs_value *value)
{
  dwarf2_list_location *dlbaton = list_of(sym);
  const dwarf2_loc_agent_hooks &h = agent_hooks(sym);
  size_t size = 0;
  const unsigned char *data = dwarf2_find_list_entry(dlbaton, &size, h.scope(ax));
  if (!data)
    error("Variable \"%s\" is not available.", SYMBOL_PRINT_NAME(sym));
  location_to_agent(sym, ax, value, data, size);
}

} // namespace

dwarf2_loc_agent_hooks dwarf2_loc_agent;

const symbol_location_funcs dwarf2_locexpr_funcs = {locexpr_read_variable, locexpr_read_needs_frame,
                                                    locexpr_describe_location,
                                                    locexpr_tracepoint_var_ref};

const symbol_location_funcs dwarf2_loclist_funcs = {loclist_read_variable, loclist_read_needs_frame,
                                                    loclist_describe_location,
                                                    loclist_tracepoint_var_ref};

value *dwarf2_evaluate_location(symbol *var, frame_info *frame, const unsigned char *data,
                                size_t size, objfile *objf)
{
  if (size == 0) {
    value *v = allocate_value(SYMBOL_TYPE(var));
    VALUE_LVAL(v) = LVAL_NONE;
    VALUE_OPTIMIZED_OUT(v) = 1;
    return v;
  }

  dwarf2_eval_data baton{frame, objf};
  dwarf_expr_context *ctx = new_dwarf_expr_context();
  context_guard guard{ctx};
  ctx->baton = &baton;
  ctx->read_reg = dwarf_expr_read_reg;
  ctx->read_mem = dwarf_expr_read_mem;
  ctx->get_frame_base = dwarf_expr_frame_base;
  ctx->get_tls_address = dwarf_expr_tls_address;
  dwarf_expr_eval(ctx, data, size);

  if (ctx->num_pieces > 0)
    error("The value of variable '%s' is distributed across several\n"
          "locations, and KIV cannot access its value.\n",
          SYMBOL_NATURAL_NAME(var));
  value *retval;
  if (ctx->in_reg) {
    int regnum = debugger_regnum(static_cast<int>(dwarf_expr_fetch(ctx, 0)));
    retval = value_from_register(SYMBOL_TYPE(var), regnum, frame);
  } else {
    CORE_ADDR address = dwarf_expr_fetch(ctx, 0);
    retval = allocate_value(SYMBOL_TYPE(var));
    VALUE_LVAL(retval) = LVAL_MEMORY;
    VALUE_LAZY(retval) = 1;
    VALUE_ADDRESS(retval) = address;
    VALUE_KOX_SECTION(retval) = SYMBOL_KOX_SECTION(var);
  }
  return retval;
}

int dwarf2_location_needs_frame(const unsigned char *data, size_t size)
{
  needs_frame_baton baton{0};
  dwarf_expr_context *ctx = new_dwarf_expr_context();
  context_guard guard{ctx};
  ctx->baton = &baton;
  ctx->read_reg = needs_frame_read_reg;
  ctx->read_mem = needs_frame_read_mem;
  ctx->get_frame_base = needs_frame_frame_base;
  ctx->get_tls_address = needs_frame_tls_address;
  dwarf_expr_eval(ctx, data, size);

  int in_reg = ctx->in_reg;
  for (int i = 0; i < ctx->num_pieces; i++)
    if (ctx->pieces[i].in_reg)
      in_reg = 1;
  return baton.needs_frame || in_reg;
}

// Whether [LOW, HIGH) lies inside one of OBJF's sections.
static bool range_in_objfile_section(objfile *objf, CORE_ADDR low, CORE_ADDR high)
{
  if (objf == nullptr || high < low)
    return false;
  objfile_section *osect;
  ALL_OBJFILE_OSECTIONS(objf, osect)
  {
    if (osect->addr <= low && high <= osect->endaddr && osect->addr < osect->endaddr)
      return true;
  }
  return false;
}

// One walk over a location list with BASE_ADDRESS as its starting base.
// *LOOKS_ABSOLUTE is cleared when the list selects its own base, or when an
// entry's start lies below UNIT_BASE and the entry, taken as an absolute
// address range moved by TEXT_OFFSET, is not code of the object file (a
// function that the linker placed below the unit's low pc still lies in
// the object file's text).
static const unsigned char *find_list_entry_from(dwarf2_list_location *baton,
                                                 CORE_ADDR base_address, CORE_ADDR unit_base,
                                                 CORE_ADDR text_offset, size_t *locexpr_length,
                                                 CORE_ADDR pc, bool *looks_absolute)
{
  int addr_size = kivarch_addr_bit(current_kivarch) / 8;
  // A first address with all its bits set selects a new base address.
  CORE_ADDR base_mask = addr_size >= 4 ? ~CORE_ADDR(0) : (CORE_ADDR(1) << (8 * addr_size)) - 1;
  const unsigned char *loc_ptr = baton->data;
  const unsigned char *buf_end = baton->data + baton->size;

  while (true) {
    int bytes_read;
    CORE_ADDR low = dwarf2_read_address(loc_ptr, buf_end, &bytes_read);
    loc_ptr += bytes_read;
    CORE_ADDR high = dwarf2_read_address(loc_ptr, buf_end, &bytes_read);
    loc_ptr += bytes_read;

    if (low == 0 && high == 0)
      return nullptr;
    if ((low & base_mask) == base_mask) {
      base_address = high;
      *looks_absolute = false;
      continue;
    }
    if (*looks_absolute && low < unit_base &&
        !range_in_objfile_section(baton->objfile, low + text_offset, high + text_offset))
      *looks_absolute = false;
    low += base_address;
    high += base_address;

    if (buf_end - loc_ptr < 2)
      error("dwarf2_find_list_entry: Corrupted DWARF expression.");
    size_t length = static_cast<size_t>(extract_unsigned_integer(loc_ptr, 2));
    loc_ptr += 2;
    if (length > static_cast<size_t>(buf_end - loc_ptr))
      error("dwarf2_find_list_entry: Corrupted DWARF expression.");
    if (pc >= low && pc < high) {
      *locexpr_length = length;
      return loc_ptr;
    }
    loc_ptr += length;
  }
}

const unsigned char *dwarf2_find_list_entry(dwarf2_list_location *baton, size_t *locexpr_length,
                                            CORE_ADDR pc)
{
  objfile *objf = baton->objfile;
  // A file without a text section (a damaged or unusual one) has its
  // location lists taken unrelocated rather than ending the command.
  CORE_ADDR text_offset =
      objf->sect_index_text == -1 ? 0 : objf->section_offsets[objf->sect_index_text];
  bool looks_absolute = true;
  const unsigned char *found =
      find_list_entry_from(baton, baton->base_address + text_offset, baton->base_address,
                           text_offset, locexpr_length, pc, &looks_absolute);
  // Compilers that cannot describe a unit's scattered code in strict
  // DWARF 2 (a hot function moved to another section) still give the unit
  // a low pc, yet write the list's addresses absolute, without a base
  // selection entry.  Such a list never matches relative to the unit's
  // base; when every entry in it starts at or above that base or lies in
  // the object file's sections as it stands, read it as absolute.
  if (found == nullptr && looks_absolute && baton->base_address != 0)
    found = find_list_entry_from(baton, text_offset, baton->base_address, text_offset,
                                 locexpr_length, pc, &looks_absolute);
  return found;
}
