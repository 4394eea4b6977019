// The i386 back end of the architecture vector: register numbering,
// names and types, the MMX pseudo registers, the debug-format register
// maps, the back-end record, return values and calls into the program,
// the register sets of core files and ptrace, register groups and the
// initialiser that builds an i386 architecture.
#ifndef DEBUGGER_I386_TDEP_H
#define DEBUGGER_I386_TDEP_H

#include <cstddef>

#include "debugger/base/kivarch.h"
#include "debugger/targets/arch/i386/regset.h"

struct frame_info;
struct frame_id;
struct type;
struct value;

enum i386_regnum {
  I386_EAX_REGNUM,
  I386_ECX_REGNUM,
  I386_EDX_REGNUM,
  I386_EBX_REGNUM,
  I386_ESP_REGNUM,
  I386_EBP_REGNUM,
  I386_ESI_REGNUM,
  I386_EDI_REGNUM,
  I386_EIP_REGNUM,
  I386_EFLAGS_REGNUM,
  I386_CS_REGNUM,
  I386_SS_REGNUM,
  I386_DS_REGNUM,
  I386_ES_REGNUM,
  I386_FS_REGNUM,
  I386_GS_REGNUM,
  I386_ST0_REGNUM
};

// Raw registers of the plain i386 architecture, and the MMX pseudo
// registers that follow them.
enum { I386_NUM_GREGS = 16, I386_NUM_FREGS = 16, I386_NUM_XREGS = 9, I386_NUM_MMX_REGS = 8 };
enum { I386_NUM_SAVED_REGS = I386_NUM_GREGS };

struct kivarch_tdep {
  const regset *gregset_regset;
  const int *gregset_offsets;
  int gregset_count;
  int sizeof_gregset;
  const regset *fpregset_regset;
  int sizeof_fpregset;
  int st0_regnum;
  int mmx0_regnum;
  int num_xmm_regs;
  int jmpbuf_pc_offset;
  int small_struct_in_regs;
  CORE_ADDR sigtramp_start;
  CORE_ADDR sigtramp_end;
  int (*is_sigtramp)(frame_info *next_frame);
  CORE_ADDR (*sigcontext_at)(frame_info *next_frame);
  const int *sc_offsets;
  int sc_num_regs;
  int sc_eip_offset;
  int sc_esp_offset;
};

// Analysis of a function's prologue.  SAVED_AT holds, per register 0-15,
// first an offset from BASE and after analysis an address; -1 when the
// register is not saved.
struct i386_prologue_cache {
  CORE_ADDR base;       // the frame's ebp; 0 for the outermost frame
  int sp_adjust;        // bytes pushed since entry, less 4: base = esp + sp_adjust
  CORE_ADDR func_start; // 0 when unknown
  LONGEST saved_at[I386_NUM_SAVED_REGS];
  CORE_ADDR caller_sp; // base + 8, 0 when unknown
  int return_in_eax;   // the return address is in eax, not on the stack
  int locals_size;     // bytes of locals; -1 when no frame set-up was seen
  // A stack-realigning entry keeps its entry stack pointer plus
  // REALIGN_DISP in register REALIGN_REG (-1: no realignment ran).
  int realign_reg;
  int realign_disp;
};
void i386_init_prologue_cache(i386_prologue_cache *cache);

enum { I386_MAX_INSN_LEN = 6 };
// One instruction pattern: the first byte and (for longer instructions)
// the second are compared under their masks; the rest are operands.
struct i386_insn {
  int len;
  unsigned char insn[I386_MAX_INSN_LEN];
  unsigned char mask[I386_MAX_INSN_LEN];
};
// What a compiler may schedule between push %ebp and mov %esp,%ebp.
extern const i386_insn i386_frame_setup_skip_insns[];
const i386_insn *i386_match_insn(CORE_ADDR pc, const i386_insn *table);

// Analyses the code from PC without passing LIMIT; fills CACHE and
// returns where the analysis stopped.  Code is read from the target.
CORE_ADDR i386_scan_prologue(CORE_ADDR pc, CORE_ADDR limit, i386_prologue_cache *cache);
// Where the prologue of the function at START_PC ends.
CORE_ADDR i386_prologue_end(CORE_ADDR start_pc);
i386_prologue_cache *i386_prologue_cache_of(frame_info *next_frame, void **this_cache);
i386_prologue_cache *i386_sigtramp_frame_cache(frame_info *next_frame, void **this_cache);
// The caller's REGNUM of a frame that CACHE describes (saved registers at
// addresses, the caller's esp).
void i386_frame_prev_register(frame_info *next_frame, i386_prologue_cache *cache, int regnum,
                              int *optimizedp, int *lvalp, CORE_ADDR *addrp, int *realnump,
                              void *valuep);
frame_id i386_dummy_frame_id(kivarch *arch, frame_info *next_frame);
CORE_ADDR i386_unwound_pc(kivarch *arch, frame_info *next_frame);
int i386_named_sigtramp_p(frame_info *next_frame);

const char *i386_register_name(int regnum);
int i386_map_stabs_regnum(int reg);
int i386_map_dwarf_regnum(int reg);
const unsigned char *i386_bp_insn_for_pc(CORE_ADDR *pc, int *len);
int i386_print_insn(CORE_ADDR pc, disassemble_info *info);
int i386_mmx_regnum_p(kivarch *arch, int regnum);
int i386_fp_regnum_p(int regnum);
int i386_sse_regnum_p(kivarch *arch, int regnum);
int i386_mxcsr_regnum_p(kivarch *arch, int regnum);
type *i386_type_of_register(kivarch *arch, int regnum);

// Whether a value of type T that lives in register REGNUM must be
// converted: an x87 register, or a value spread over several general
// registers.
int i386_needs_register_conversion(int regnum, type *t);
// Whether a structure or union of type T comes back in registers under
// the struct-convention setting and ARCH's OS ABI.
int i386_reg_struct_return_p(kivarch *arch, type *t);
int i386_register_reggroup_p(kivarch *arch, int regnum, reggroup *group);
void i386_read_pseudo_register(kivarch *arch, regcache *regcache, int regnum, void *buf);
void i386_write_pseudo_register(kivarch *arch, regcache *regcache, int regnum, const void *buf);
void i386_register_to_value(frame_info *frame, int regnum, type *t, void *to);
void i386_value_to_register(frame_info *frame, int regnum, type *t, const void *from);
// Where a function's value of type T is, reading it into READBUF or
// writing WRITEBUF there when they are given.
return_value_convention i386_handle_return_value(kivarch *arch, type *t, regcache *regcache,
                                                 void *readbuf, const void *writebuf);
CORE_ADDR i386_push_call_dummy(kivarch *arch, value *function, regcache *regcache,
                               CORE_ADDR bp_addr, int nargs, value **args, CORE_ADDR sp,
                               int struct_return, CORE_ADDR struct_addr);
int i386_longjmp_target_pc(CORE_ADDR *pc);
CORE_ADDR i386_pointer_argument(frame_info *frame, int argi, type *t);

// The target of an indirect jump through an "__imp_" pointer slot at PC
// (1 when NAME is given), or 0.
CORE_ADDR i386_pe_skip_trampoline_code(CORE_ADDR pc, char *name);
int i386_fpc_regnum_p(int regnum);

// Register sets.  The general set moves the registers that the record's
// gregset_offsets places in a block of sizeof_gregset bytes; the
// floating-point set takes a 512-byte FXSAVE image or an FSAVE image of
// sizeof_fpregset bytes.  REGNUM -1 means every register of the set.
void i386_supply_gregset(const regset *regset, regcache *regcache, int regnum, const void *gregs,
                         size_t len);
void i386_collect_gregset(const regset *regset, const regcache *regcache, int regnum, void *gregs,
                          size_t len);
void i386_supply_fpregset(const regset *regset, regcache *regcache, int regnum, const void *fpregs,
                          size_t len);
void i386_collect_fpregset(const regset *regset, const regcache *regcache, int regnum, void *fpregs,
                           size_t len);
// The register set for the core-file section SECT_NAME of SECT_SIZE bytes
// (".reg", ".reg2", ".reg-xfp"), or null when ARCH has none for it.
const regset *i386_regset_from_core_section(kivarch *arch, const char *sect_name, size_t sect_size);

void i386_elf_init_abi(kivarch_info info, kivarch *arch);
void i386_svr4_init_abi(kivarch_info info, kivarch *arch);

void _initialize_i386_tdep(void);

#endif
