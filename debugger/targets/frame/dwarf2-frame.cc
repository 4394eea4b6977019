// The call-frame-information unwinder: object files' CFI tables, the rules
// of one frame, and the caller's registers computed from them.

#include "debugger/targets/frame/dwarf2-frame.h"

#include <climits>
#include <cstring>
#include <new>

#include "debugger/symbols/complaints.h"
#include "debugger/targets/corefile.h"
#include "debugger/symbols/readers/dwarf2/dwarf2expr.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame-base.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/types/typeprint.h" // catch_error_quietly
#include "kox/kox.h"
#include "utility/byte-reader.h"
#include "utility/objalloc.h"

// ---------------------------------------------------------------------------
// Per-architecture data: the hook giving each register its initial rule.

namespace {

struct dwarf2_frame_ops {
  dwarf2_frame_init_reg_ftype *init_reg;
};

kivarch_data_key *dwarf2_frame_data;

void default_init_reg(kivarch *arch, int regnum, cfi_reg_rule *rule)
{
  if (regnum == kivarch_pc_regnum(arch))
    rule->how = CFI_REG_RA;
  else if (regnum == kivarch_sp_regnum(arch))
    rule->how = CFI_REG_CFA;
}

void *dwarf2_frame_init(objalloc *obstack)
{
  auto *ops = static_cast<dwarf2_frame_ops *>(objalloc_alloc(obstack, sizeof(dwarf2_frame_ops)));
  ops->init_reg = default_init_reg;
  return ops;
}

} // namespace

void dwarf2_frame_set_init_reg(kivarch *arch, dwarf2_frame_init_reg_ftype *init_reg)
{
  static_cast<dwarf2_frame_ops *>(kivarch_data(arch, dwarf2_frame_data))->init_reg = init_reg;
}

// ---------------------------------------------------------------------------
// Object files.

namespace {

const struct objfile_data *dwarf2_frame_objfile_data;

byte_order file_order(kox *abfd)
{
  return abfd->target_vector != nullptr && abfd->target_vector->byteorder == KOX_ENDIAN_BIG
             ? byte_order::big
             : byte_order::little;
}

// What an object file keeps: its table, read once.
struct objfile_cfi {
  cfi_table table;
};

// The pointer at ADDR in the sections of the object file BATON, for the
// indirect pointer encodings.
bool read_objfile_pointer(void *baton, CORE_ADDR addr, CORE_ADDR *value)
{
  kox *abfd = static_cast<objfile *>(baton)->obfd;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (!(s->flags & KOX_SEC_HAS_CONTENTS) || addr < s->vma || s->size < 4 ||
        addr - s->vma > s->size - 4)
      continue;
    unsigned char b[4];
    if (!kox_get_section_contents(abfd, s, b, addr - s->vma, 4))
      return false;
    *value = static_cast<CORE_ADDR>(byte_reader::decode(b, 4, file_order(abfd)));
    return true;
  }
  return false;
}

void read_cfi_section(objfile *objf, objfile_cfi *cfi, const char *name, CORE_ADDR data_base,
                      CORE_ADDR text_base)
{
  kox_section *sect = kox_get_section_by_name(objf->obfd, name);
  if (sect == nullptr || sect->size == 0 || !(sect->flags & KOX_SEC_HAS_CONTENTS))
    return;
  const unsigned char *contents = nullptr;
  // A file whose section cannot be read has no CFI there; the error is kept
  // as a complaint so that reading symbols goes on.
  if (!catch_error_quietly([&] { contents = dwarf2_read_section(objf, sect); })) {
    complaint(&symfile_complaints, "cannot read %s of %s", name, objf->name);
    return;
  }
  cfi_section_info info{};
  info.contents = contents;
  info.size = sect->size;
  info.addr = static_cast<CORE_ADDR>(sect->vma);
  info.data_base = data_base;
  info.text_base = text_base;
  info.big_endian = file_order(objf->obfd) == byte_order::big;
  info.eh_frame = strcmp(name, ".eh_frame") == 0;
  info.file_name = objf->name;
  info.section_name = name;
  cfi_read_section(&cfi->table, objf->objfile_obstack, &info, read_objfile_pointer, objf);
}

objfile_cfi *get_objfile_cfi(objfile *objf)
{
  if (!objfile_has_data_slot(objf, dwarf2_frame_objfile_data))
    return nullptr;
  auto *cfi = static_cast<objfile_cfi *>(objfile_data(objf, dwarf2_frame_objfile_data));
  if (cfi == nullptr) {
    dwarf2_build_frame_info(objf);
    cfi = static_cast<objfile_cfi *>(objfile_data(objf, dwarf2_frame_objfile_data));
  }
  return cfi;
}

} // namespace

void dwarf2_build_frame_info(objfile *objf)
{
  if (!objfile_has_data_slot(objf, dwarf2_frame_objfile_data) ||
      objfile_data(objf, dwarf2_frame_objfile_data) != nullptr)
    return;
  void *mem = objfile_obstack_alloc(objf, sizeof(objfile_cfi));
  auto *cfi = new (mem) objfile_cfi();
  set_objfile_data(objf, dwarf2_frame_objfile_data, cfi);
  if (objf->obfd == nullptr)
    return;

  kox_section *got = kox_get_section_by_name(objf->obfd, ".got");
  kox_section *text = kox_get_section_by_name(objf->obfd, ".text");
  CORE_ADDR data_base = got ? static_cast<CORE_ADDR>(got->vma) : 0;
  CORE_ADDR text_base = text ? static_cast<CORE_ADDR>(text->vma) : 0;
  read_cfi_section(objf, cfi, ".eh_frame", data_base, text_base);
  read_cfi_section(objf, cfi, ".debug_frame", data_base, text_base);
  cfi_index_table(&cfi->table, objf->objfile_obstack);
}

const cfi_fde *dwarf2_frame_find_fde(CORE_ADDR pc, CORE_ADDR *offset)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    objfile_cfi *cfi = get_objfile_cfi(objf);
    if (cfi == nullptr || cfi->table.debug_count + cfi->table.eh_count == 0)
      continue;
    // The tables hold link-time addresses; the text section's offset moves
    // them to where the file is loaded.
    CORE_ADDR off = 0;
    if (objf->section_offsets != nullptr && objf->sect_index_text >= 0 &&
        objf->sect_index_text < objf->num_sections)
      off = objf->section_offsets[objf->sect_index_text];
    if (const cfi_fde *fde = cfi_find_fde(&cfi->table, objf->objfile_obstack, pc - off)) {
      *offset = off;
      return fde;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Evaluating the expressions of CFA and register rules.

namespace {

int dwarf_to_regnum(uint64_t dwarf_reg)
{
  int regnum = dwarf_reg <= INT_MAX
                   ? kivarch_dwarf2_reg_to_regnum(current_kivarch, static_cast<int>(dwarf_reg))
                   : -1;
  if (regnum < 0 ||
      regnum >= kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch))
    error("The CFI names DWARF register %llu, which this architecture does not have",
          static_cast<unsigned long long>(dwarf_reg));
  return regnum;
}

CORE_ADDR cfi_read_reg(void *baton, int dwarf_reg)
{
  auto *next_frame = static_cast<frame_info *>(baton);
  int regnum = dwarf_to_regnum(static_cast<uint64_t>(dwarf_reg));
  return static_cast<CORE_ADDR>(frame_unwind_register_unsigned(next_frame, regnum));
}

void cfi_read_mem(void *, unsigned char *buf, CORE_ADDR addr, size_t len)
{
  read_memory(addr, buf, static_cast<int>(len));
}

void cfi_no_frame_base(void *, const unsigned char **, size_t *)
{
  error("Support for DW_OP_fbreg is unimplemented");
}

CORE_ADDR cfi_no_tls(void *, CORE_ADDR)
{
  error("Support for DW_OP_GNU_push_tls_address is unimplemented");
}

CORE_ADDR execute_stack_op(const unsigned char *exp, uint64_t len, frame_info *next_frame,
                           CORE_ADDR initial)
{
  dwarf_expr_context *ctx = new_dwarf_expr_context();
  cleanup *old = make_cleanup_free_dwarf_expr_context(ctx);
  ctx->baton = next_frame;
  ctx->read_reg = cfi_read_reg;
  ctx->read_mem = cfi_read_mem;
  ctx->get_frame_base = cfi_no_frame_base;
  ctx->get_tls_address = cfi_no_tls;
  dwarf_expr_push(ctx, initial);
  dwarf_expr_eval(ctx, exp, static_cast<size_t>(len));
  if (ctx->stack_len == 0)
    error("The CFI expression left no value");
  CORE_ADDR result = dwarf_expr_fetch(ctx, 0);
  if (ctx->in_reg)
    result = cfi_read_reg(next_frame, static_cast<int>(result));
  do_cleanups(old);
  return result;
}

// ---------------------------------------------------------------------------
// The unwinder.

struct cfi_frame_cache {
  CORE_ADDR cfa;
  // The return address is undefined: the frame is the outermost one (the
  // start-up code marks itself so).
  int undefined_retaddr;
  // Indexed by debugger register number (raw and pseudo).
  cfi_reg_rule *reg;
};

cfi_frame_cache *dwarf2_frame_cache(frame_info *next_frame, void **this_cache)
{
  if (*this_cache != nullptr)
    return static_cast<cfi_frame_cache *>(*this_cache);

  kivarch *arch = current_kivarch;
  int num_regs = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  CORE_ADDR pc = frame_unwind_address_in_block(next_frame);
  CORE_ADDR offset = 0;
  const cfi_fde *fde = dwarf2_frame_find_fde(pc, &offset);
  if (fde == nullptr)
    error("No call-frame information covers 0x%s", paddr_nz(pc));

  // The rows apply up to the address in the block, not the resume address:
  // a caller's resume address follows a call, and after a call that does
  // not return the next instruction may start a row of another path (the
  // row at the call is the caller's state, its callee having popped
  // nothing the unwound SP does not already account for).
  cfi_frame_state fs;
  cfi_run_fde(fde, pc - offset, &fs);

  auto *cache = static_cast<cfi_frame_cache *>(frame_obstack_zalloc(sizeof(cfi_frame_cache)));
  cache->reg = static_cast<cfi_reg_rule *>(
      frame_obstack_zalloc(sizeof(cfi_reg_rule) * static_cast<unsigned long>(num_regs)));

  switch (fs.regs.cfa_rule) {
  case CFA_RULE_REG_OFFSET:
    cache->cfa = static_cast<CORE_ADDR>(
                     frame_unwind_register_unsigned(next_frame, dwarf_to_regnum(fs.regs.cfa_reg))) +
                 static_cast<CORE_ADDR>(fs.regs.cfa_offset);
    break;
  case CFA_RULE_EXP:
    cache->cfa = execute_stack_op(fs.regs.cfa_exp, fs.regs.cfa_exp_len, next_frame, 0);
    break;
  default: error("The CFI gives no CFA rule at 0x%s", paddr_nz(pc));
  }

  auto *ops = static_cast<dwarf2_frame_ops *>(kivarch_data(arch, dwarf2_frame_data));
  for (int regnum = 0; regnum < num_regs; ++regnum)
    ops->init_reg(arch, regnum, &cache->reg[regnum]);

  bool incomplete = false;
  for (size_t col = 0; col < fs.regs.regs.size(); ++col) {
    int regnum = col <= INT_MAX ? kivarch_dwarf2_reg_to_regnum(arch, static_cast<int>(col)) : -1;
    if (regnum < 0 || regnum >= num_regs)
      continue;
    if (fs.regs.regs[col].how == CFI_REG_UNSPECIFIED)
      incomplete = true;
    else
      cache->reg[regnum] = fs.regs.regs[col];
  }
  if (incomplete)
    complaint(&symfile_complaints, "Incomplete CFI data; unspecified registers at 0x%s",
              paddr_nz(fs.pc));

  // The return address: the rule of the CIE's return-address column, or
  // that column's register itself.
  cfi_reg_rule ra = cfi_column_rule(fs.regs, fs.ra_column);
  for (int regnum = 0; regnum < num_regs; ++regnum) {
    if (cache->reg[regnum].how != CFI_REG_RA)
      continue;
    if (ra.how != CFI_REG_UNSPECIFIED && ra.how != CFI_REG_SAME_VALUE) {
      cache->reg[regnum] = ra;
    } else {
      cache->reg[regnum] = cfi_reg_rule{};
      cache->reg[regnum].how = CFI_REG_SAVED_REG;
      cache->reg[regnum].loc.reg = fs.ra_column;
    }
  }

  int pc_regnum = kivarch_pc_regnum(arch);
  if (pc_regnum >= 0 && pc_regnum < num_regs && cache->reg[pc_regnum].how == CFI_REG_UNDEFINED)
    cache->undefined_retaddr = 1;

  *this_cache = cache;
  return cache;
}

void dwarf2_frame_this_id(frame_info *next_frame, void **this_cache, frame_id *this_id)
{
  cfi_frame_cache *cache = dwarf2_frame_cache(next_frame, this_cache);
  // A frame without a return address has no caller: an invalid id ends
  // the chain at it.
  if (cache->undefined_retaddr)
    *this_id = null_frame_id;
  else
    *this_id = frame_id_build(cache->cfa, frame_func_unwind(next_frame));
}

void store_value(void *bufferp, int regnum, CORE_ADDR value)
{
  if (bufferp != nullptr)
    store_unsigned_integer(bufferp, register_size(current_kivarch, regnum), value);
}

void dwarf2_frame_prev_register(frame_info *next_frame, void **this_cache, int regnum,
                                int *optimizedp, int *lvalp, CORE_ADDR *addrp, int *realnump,
                                void *bufferp)
{
  cfi_frame_cache *cache = dwarf2_frame_cache(next_frame, this_cache);
  const cfi_reg_rule &rule = cache->reg[regnum];
  *optimizedp = 0;
  *lvalp = 0;
  *addrp = 0;
  *realnump = -1;
  switch (rule.how) {
  case CFI_REG_UNDEFINED:
    // Not recoverable; the buffer still shows this frame's value, since
    // some registers (the flags) must show something.
    *optimizedp = 1;
    if (bufferp != nullptr)
      frame_unwind_register(next_frame, regnum, bufferp);
    break;
  case CFI_REG_SAVED_OFFSET:
  case CFI_REG_SAVED_EXP:
    *lvalp = 1; // memory
    *addrp = rule.how == CFI_REG_SAVED_OFFSET
                 ? cache->cfa + static_cast<CORE_ADDR>(rule.loc.offset)
                 : execute_stack_op(rule.loc.exp, rule.exp_len, next_frame, cache->cfa);
    if (bufferp != nullptr)
      read_memory(*addrp, static_cast<unsigned char *>(bufferp),
                  register_size(current_kivarch, regnum));
    break;
  case CFI_REG_SAVED_REG:
    frame_register_unwind(next_frame, dwarf_to_regnum(rule.loc.reg), optimizedp, lvalp, addrp,
                          realnump, bufferp);
    break;
  case CFI_REG_UNSPECIFIED:
  case CFI_REG_SAME_VALUE:
    frame_register_unwind(next_frame, regnum, optimizedp, lvalp, addrp, realnump, bufferp);
    break;
  case CFI_REG_CFA: store_value(bufferp, regnum, cache->cfa); break;
  case CFI_REG_SAVED_VAL_OFFSET:
    store_value(bufferp, regnum, cache->cfa + static_cast<CORE_ADDR>(rule.loc.offset));
    break;
  case CFI_REG_SAVED_VAL_EXP:
    store_value(bufferp, regnum,
                execute_stack_op(rule.loc.exp, rule.exp_len, next_frame, cache->cfa));
    break;
  default: error("Unknown register rule %d in the CFI of this frame", rule.how);
  }
}

const frame_unwind cfi_frame_unwind = {
    NORMAL_FRAME, dwarf2_frame_this_id, dwarf2_frame_prev_register, nullptr, nullptr,
};
// The frames of code whose CIE says it is a signal handler's trampoline
// (augmentation "S"): the frame it interrupted was not called, so that
// frame's pc is not a return address.
const frame_unwind cfi_sigtramp_frame_unwind = {
    SIGTRAMP_FRAME, dwarf2_frame_this_id, dwarf2_frame_prev_register, nullptr, nullptr,
};

CORE_ADDR dwarf2_frame_base_address(frame_info *next_frame, void **this_cache)
{
  return dwarf2_frame_cache(next_frame, this_cache)->cfa;
}

const frame_base cfi_frame_base = {
    &cfi_frame_unwind,
    dwarf2_frame_base_address,
    dwarf2_frame_base_address,
    dwarf2_frame_base_address,
};

} // namespace

const frame_unwind *dwarf2_frame_sniffer(frame_info *next_frame)
{
  CORE_ADDR offset;
  const cfi_fde *fde = dwarf2_frame_find_fde(frame_unwind_address_in_block(next_frame), &offset);
  if (fde == nullptr)
    return nullptr;
  return fde->cie->signal_frame ? &cfi_sigtramp_frame_unwind : &cfi_frame_unwind;
}

const frame_base *dwarf2_frame_base_sniffer(frame_info *next_frame)
{
  CORE_ADDR offset;
  if (dwarf2_frame_find_fde(frame_pc_unwind(next_frame), &offset) != nullptr)
    return &cfi_frame_base;
  return nullptr;
}

void _initialize_dwarf2_frame(void)
{
  dwarf2_frame_data = kivarch_data_register_pre_init(dwarf2_frame_init);
  dwarf2_frame_objfile_data = register_objfile_data();
}
