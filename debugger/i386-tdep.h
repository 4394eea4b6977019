// The i386 back end of the architecture vector: register numbering,
// names and types, the MMX pseudo registers, the debug-format register
// maps, the back-end record, return values and calls into the program,
// the register sets of core files and ptrace, register groups and the
// initialiser that builds an i386 architecture.
#ifndef DEBUGGER_I386_TDEP_H
#define DEBUGGER_I386_TDEP_H

#include <cstddef>

#include "debugger/kivarch.h"
#include "debugger/regset.h"

struct frame_info;
struct type;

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

const char *i386_register_name(int regnum);
int i386_map_stabs_regnum(int reg);
int i386_map_dwarf_regnum(int reg);
const unsigned char *i386_bp_insn_for_pc(CORE_ADDR *pc, int *len);
CORE_ADDR i386_prologue_end(CORE_ADDR start_pc);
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
