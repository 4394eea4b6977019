// The i386 back end of the architecture vector.

#include "debugger/i386-tdep.h"

#include <cstring>

#include "debugger/arch-utils.h"
#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/corefile.h"
#include "debugger/kivtypes.h"
#include "debugger/minsyms.h"
#include "debugger/osabi.h"
#include "debugger/reggroups.h"
#include "decoder/dis-asm.h"
#include "kox/kox.h"
#include "utility/floatformat.h"

// Indexed by raw register number, so the order must match i386_regnum and the layout the
// predicates below compute: 0-15 general, 16-23 x87 stack, 24-31 x87 control, 32-39 SSE, 40 mxcsr.
static const char *const i386_register_names[] = {
    "eax",  "ecx",  "edx",   "ebx",   "esp",  "ebp",   "esi",   "edi",   "eip",   "eflags", "cs",
    "ss",   "ds",   "es",    "fs",    "gs",   "st0",   "st1",   "st2",   "st3",   "st4",    "st5",
    "st6",  "st7",  "fctrl", "fstat", "ftag", "fiseg", "fioff", "foseg", "fooff", "fop",    "xmm0",
    "xmm1", "xmm2", "xmm3",  "xmm4",  "xmm5", "xmm6",  "xmm7",  "mxcsr"};
static const int i386_num_register_names =
    sizeof(i386_register_names) / sizeof(i386_register_names[0]);

static const char *const i386_mmx_names[] = {"mm0", "mm1", "mm2", "mm3",
                                             "mm4", "mm5", "mm6", "mm7"};

// The MMX registers are numbered from the record's mmx0_regnum, which depends on how many raw
// registers the OS ABI adds. A negative value means the architecture has none.
int i386_mmx_regnum_p(kivarch *arch, int regnum)
{
  int mmx0 = kivarch_tdep(arch)->mmx0_regnum;
  return mmx0 >= 0 && regnum >= mmx0 && regnum < mmx0 + I386_NUM_MMX_REGS;
}

int i386_fp_regnum_p(int regnum)
{
  int st0 = kivarch_tdep(current_kivarch)->st0_regnum;
  return st0 >= 0 && regnum >= st0 && regnum < st0 + 8;
}

// The eight x87 control registers, fctrl to fop, directly follow the stack: with st0 at 16 they
// are 24 to 31.
int i386_fpc_regnum_p(int regnum)
{
  int st0 = kivarch_tdep(current_kivarch)->st0_regnum;
  return st0 >= 0 && regnum >= st0 + 8 && regnum < st0 + 16;
}

const char *i386_register_name(int regnum)
{
  // Tested before the table because the MMX numbers start where the raw registers end: 41 is mm0
  // on the plain architecture.
  if (i386_mmx_regnum_p(current_kivarch, regnum))
    return i386_mmx_names[regnum - kivarch_tdep(current_kivarch)->mmx0_regnum];
  if (regnum >= 0 && regnum < i386_num_register_names)
    return i386_register_names[regnum];
  // Null tells the caller that the number has no name here; an OS ABI with extra registers has to
  // name them before it delegates to this function.
  return nullptr;
}

int i386_sse_regnum_p(kivarch *arch, int regnum)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  if (tdep->num_xmm_regs == 0)
    return 0;
  // The SSE registers start after the 8 stack and 8 control registers of the x87: 16 + 16 = 32 for
  // xmm0.
  int first = tdep->st0_regnum + 16;
  return regnum >= first && regnum < first + tdep->num_xmm_regs;
}

int i386_mxcsr_regnum_p(kivarch *arch, int regnum)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  if (tdep->num_xmm_regs == 0)
    return 0;
  // mxcsr comes right after the last SSE register, at 16 + 16 + 8 = 40, and exists only when there
  // are SSE registers.
  return regnum == tdep->st0_regnum + 16 + tdep->num_xmm_regs;
}

type *i386_type_of_register(kivarch *arch, int regnum)
{
  if (regnum == I386_EIP_REGNUM || regnum == I386_ESP_REGNUM || regnum == I386_EBP_REGNUM)
    return builtin_type_void_data_ptr;
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  // Tested against ARCH's own record; i386_fp_regnum_p looks at current_kivarch, which need not be
  // ARCH.
  if (tdep->st0_regnum >= 0 && regnum >= tdep->st0_regnum && regnum < tdep->st0_regnum + 8)
    return builtin_type_i387_ext;
  if (i386_mmx_regnum_p(arch, regnum))
    return builtin_type_vec64i;
  if (i386_sse_regnum_p(arch, regnum))
    return builtin_type_vec128i;
  // What is left is 32 bits wide: the other general registers, flags, segment registers, x87
  // control registers and mxcsr.
  return builtin_type_int;
}

// A number that no register has.
static int no_register(void)
{
  // Valid numbers run from 0 to the sum of raw and pseudo registers less one, so the sum itself is
  // the first free number: 41 + 8 = 49 on the plain architecture.
  return kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch);
}

// Turns a register number from stabs or COFF debug info into the debugger's own. For example 12
// becomes st0 (16), 21 becomes xmm0 (32) and 29 becomes the first MMX register. Numbers in the
// gaps, such as 8 to 11 and 20, map to no_register.
int i386_map_stabs_regnum(int reg)
{
  struct kivarch_tdep *tdep = kivarch_tdep(current_kivarch);
  if (reg >= 0 && reg <= 7) {
    // Stabs and COFF swap ebp and esp.
    if (reg == 4)
      return 5;
    if (reg == 5)
      return 4;
    return reg;
  }
  if (reg >= 12 && reg <= 19)
    return tdep->st0_regnum + reg - 12;
  if (reg >= 21 && reg <= 28)
    return tdep->st0_regnum + 16 + reg - 21; // the first SSE register
  if (reg >= 29 && reg <= 36)
    return tdep->mmx0_regnum + reg - 29;
  return no_register();
}

// DWARF numbers 0 to 9 equal the debugger's own, so 4 stays esp, where the stabs map gives ebp.
// The x87 stack starts at 11 here, not 12.
int i386_map_dwarf_regnum(int reg)
{
  if (reg >= 0 && reg <= 9)
    return reg;
  if (reg >= 11 && reg <= 18)
    return kivarch_tdep(current_kivarch)->st0_regnum + reg - 11;
  // Above 20 the two schemes agree on the SSE and MMX registers, so the stabs map finishes the
  // job: 21 gives xmm0. Its ebp/esp swap can't apply to numbers this high.
  if (reg > 20)
    return i386_map_stabs_regnum(reg);
  return no_register();
}

const unsigned char *i386_bp_insn_for_pc(CORE_ADDR *, int *len)
{
  // Static, because the caller receives a pointer to it. The trap leaves eip one byte past the
  // instruction, which is why i386_architecture_init sets decr_pc_after_break to 1.
  static const unsigned char break_insn[] = {0xcc}; // int3
  *len = sizeof break_insn;
  return break_insn;
}

// Until prologue analysis exists a function's code is taken to begin at
// its entry point.
CORE_ADDR i386_prologue_end(CORE_ADDR start_pc)
{
  return start_pc;
}

// The syntax the instruction printer uses: "att" or "intel".
static const char att_flavor[] = "att";
static const char intel_flavor[] = "intel";
static const char *const valid_flavors[] = {att_flavor, intel_flavor, nullptr};
static const char *disassembly_flavor = att_flavor;

int i386_print_insn(CORE_ADDR pc, disassemble_info *info)
{
  // The comparison is by address, not by text: the setting must point at one of the two named
  // arrays, as the entries of valid_flavors do.
  kiv_assert(disassembly_flavor == att_flavor || disassembly_flavor == intel_flavor);
  info->options = disassembly_flavor;
  // The printer needs a machine number; without architecture information it falls back to the
  // plain i386.
  const kox_arch_info *arch_info = kivarch_kox_arch_info(current_kivarch);
  info->machine = arch_info != nullptr ? (unsigned long)arch_info->mach
                                       : (unsigned long)decoder::mach_i386_i386;
  return print_insn_i386(pc, info);
}

// How small structures come back from a function: "default" follows the
// OS ABI, "pcc" always in memory, "reg" in registers when they fit.
static const char default_struct_convention[] = "default";
static const char pcc_struct_convention[] = "pcc";
static const char reg_struct_convention[] = "reg";
static const char *const valid_conventions[] = {default_struct_convention, pcc_struct_convention,
                                                reg_struct_convention, nullptr};
static const char *struct_convention = default_struct_convention;

// Decides by the user's setting first, then by the OS ABI, then by size. The settings are compared
// by address, so struct_convention must point at one of the named arrays.
int i386_reg_struct_return_p(kivarch *arch, type *t)
{
  int code = TYPE_CODE(t);
  kiv_assert(code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION);
  if (struct_convention == pcc_struct_convention)
    return 0;
  if (struct_convention == default_struct_convention && !kivarch_tdep(arch)->small_struct_in_regs)
    return 0;
  int len = TYPE_LENGTH(t);
  // Only sizes that fill a byte, word, long or pair of longs qualify; a 3-byte or 12-byte
  // structure goes through memory even under "reg".
  return len == 1 || len == 2 || len == 4 || len == 8;
}

// The register that holds the next four bytes of a value that starts in
// general register REGNUM, or -1.
static int i386_next_regnum(int regnum)
{
  // Indexed by register number, so the entries must stay in i386_regnum order. From eax the chain
  // runs edx, ecx, ebx, esi, edi, ebp.
  static const int next_regnum[] = {
      I386_EDX_REGNUM, // eax -> edx
      I386_EBX_REGNUM, // ecx -> ebx
      I386_ECX_REGNUM, // edx -> ecx
      I386_ESI_REGNUM, // ebx -> esi
      -1,              // esp: the chain ends
      -1,              // ebp: the chain ends
      I386_EDI_REGNUM, // esi -> edi
      I386_EBP_REGNUM  // edi -> ebp
  };
  if (regnum >= 0 && regnum < (int)(sizeof next_regnum / sizeof next_regnum[0]))
    return next_regnum[regnum];
  return -1;
}

int i386_needs_register_conversion(int regnum, type *t)
{
  int len = TYPE_LENGTH(t);
  // Walks the chain one register per four bytes beyond the first. Eight bytes in eax take one step
  // to edx and need conversion. Twelve bytes in edi step to ebp and then to -1: the value doesn't
  // fit, so this test doesn't claim it.
  if (len > 4 && len % 4 == 0) {
    int last = regnum;
    while (len > 4) {
      last = i386_next_regnum(last);
      len -= 4;
    }
    if (last != -1)
      return 1;
  }
  // Also reached by long values in x87 registers: their numbers are outside the chain, so the walk
  // above ends at -1.
  return i386_fp_regnum_p(regnum);
}

// Register groups of their own for the SSE and MMX registers.
static reggroup *i386_sse_reggroup;
static reggroup *i386_mmx_reggroup;

static void i386_add_reggroups(kivarch *arch)
{
  // Both groups are created in _initialize_i386_tdep, which must have run before an architecture
  // is built.
  reggroup_add(arch, i386_sse_reggroup);
  reggroup_add(arch, i386_mmx_reggroup);
  reggroup_add(arch, general_reggroup);
  reggroup_add(arch, float_reggroup);
  reggroup_add(arch, all_reggroup);
  reggroup_add(arch, save_reggroup);
  reggroup_add(arch, restore_reggroup);
  reggroup_add(arch, vector_reggroup);
  reggroup_add(arch, system_reggroup);
}

int i386_register_reggroup_p(kivarch *arch, int regnum, reggroup *group)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  int sse = i386_sse_regnum_p(arch, regnum) || i386_mxcsr_regnum_p(arch, regnum);
  // Sixteen registers: the x87 stack together with its control registers.
  int fp = tdep->st0_regnum >= 0 && regnum >= tdep->st0_regnum && regnum < tdep->st0_regnum + 16;
  int mmx = i386_mmx_regnum_p(arch, regnum);
  if (group == i386_mmx_reggroup)
    return mmx;
  if (group == i386_sse_reggroup)
    return sse;
  if (group == vector_reggroup)
    return mmx || sse;
  if (group == float_reggroup)
    return fp;
  // General is defined by exclusion, so a raw register that an OS ABI adds past mxcsr lands here
  // without further code.
  if (group == general_reggroup)
    return !fp && !mmx && !sse;
  return default_register_reggroup_p(arch, regnum, group);
}

CORE_ADDR i386_pe_skip_trampoline_code(CORE_ADDR pc, char *name)
{
  if (pc == 0)
    return 0;
  LONGEST opcode;
  // Bytes ff 25 are an indirect jmp through an absolute address; read as a little-endian integer
  // they give 0x25ff. The mask drops any sign extension.
  if (!safe_read_memory_integer(pc, 2, &opcode) || (opcode & 0xffff) != 0x25ff)
    return 0;
  LONGEST slot;
  // The four bytes after the opcode are the address of the pointer slot, not the target.
  if (!safe_read_memory_integer(pc + 2, 4, &slot))
    return 0;
  CORE_ADDR indirect = (CORE_ADDR)slot;
  minimal_symbol *indsym = lookup_minimal_symbol_by_pc(indirect);
  const char *symname = indsym != nullptr ? SYMBOL_LINKAGE_NAME(indsym) : nullptr;
  // An indirect jump alone proves little; only a slot whose symbol has an import prefix counts as
  // a trampoline.
  if (symname == nullptr ||
      (strncmp(symname, "__imp_", 6) != 0 && strncmp(symname, "_imp_", 5) != 0))
    return 0;
  // With NAME the caller only asks whether this is a trampoline, so the slot isn't read.
  if (name != nullptr)
    return 1;
  LONGEST target;
  if (!safe_read_memory_integer(indirect, 4, &target))
    return 0;
  return (CORE_ADDR)target;
}

void i386_elf_init_abi(kivarch_info, kivarch *arch)
{
  // Replaces the stabs map that i386_architecture_init installed. The DWARF numbering now serves
  // stabs and SDB too, so 4 and 5 are no longer swapped.
  set_kivarch_stab_reg_to_regnum(arch, i386_map_dwarf_regnum);
  set_kivarch_sdb_reg_to_regnum(arch, i386_map_dwarf_regnum);
}

void i386_svr4_init_abi(kivarch_info info, kivarch *arch)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  i386_elf_init_abi(info, arch);
  tdep->sc_eip_offset = 92;
  tdep->sc_esp_offset = 104;
  tdep->jmpbuf_pc_offset = 20;
}

static void i386_djgpp_init_abi(kivarch_info, kivarch *arch)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  tdep->is_sigtramp = nullptr;
  tdep->jmpbuf_pc_offset = 36;
}

static void i386_netware_init_abi(kivarch_info, kivarch *arch)
{
  kivarch_tdep(arch)->jmpbuf_pc_offset = 24;
}

// Recognises the go32 targets by name; other COFF files stay unknown to this sniffer.
static int i386_coff_sniff_osabi(kox *abfd)
{
  const char *name = abfd->target_vector->name;
  if (strcmp(name, "coff-go32-exe") == 0 || strcmp(name, "coff-go32") == 0)
    return KIV_OSABI_GO32;
  return KIV_OSABI_UNKNOWN;
}

static kivarch *i386_architecture_init(kivarch_info info, kivarch_list *arches)
{
  // An architecture already built for the same INFO is reused, so equal requests share one object
  // and one record.
  kivarch_list *known = kivarch_list_lookup_by_info(arches, &info);
  if (known != nullptr)
    return known->kivarch;

  // The parentheses zero the whole record, so fields not set below start out as null or 0.
  struct kivarch_tdep *tdep = new struct kivarch_tdep();
  tdep->gregset_count = 16;
  tdep->sizeof_fpregset = 108;
  tdep->st0_regnum = I386_ST0_REGNUM;
  // 0 marks "not placed yet": the position depends on the final raw register count, which the OS
  // ABI may still change. It is resolved at the end.
  tdep->mmx0_regnum = 0;
  // One less than the SSE block, whose last register is mxcsr.
  tdep->num_xmm_regs = I386_NUM_XREGS - 1;
  // -1 because 0 would be a valid offset; an OS ABI fills in what it knows.
  tdep->jmpbuf_pc_offset = -1;
  tdep->sc_eip_offset = -1;
  tdep->sc_esp_offset = -1;

  kivarch *arch = kivarch_alloc(&info, tdep);
  set_kivarch_long_double_format(arch, &floatformat_i387_ext);
  // The 80-bit x87 value is stored in 12 bytes.
  set_kivarch_long_double_bit(arch, 96);
  set_kivarch_num_regs(arch, I386_NUM_GREGS + I386_NUM_FREGS + I386_NUM_XREGS);
  set_kivarch_num_pseudo_regs(arch, I386_NUM_MMX_REGS);
  set_kivarch_register_name(arch, i386_register_name);
  set_kivarch_register_type(arch, i386_type_of_register);
  set_kivarch_sp_regnum(arch, I386_ESP_REGNUM);
  set_kivarch_pc_regnum(arch, I386_EIP_REGNUM);
  set_kivarch_ps_regnum(arch, I386_EFLAGS_REGNUM);
  set_kivarch_fp0_regnum(arch, I386_ST0_REGNUM);
  set_kivarch_stab_reg_to_regnum(arch, i386_map_stabs_regnum);
  set_kivarch_sdb_reg_to_regnum(arch, i386_map_stabs_regnum);
  set_kivarch_dwarf_reg_to_regnum(arch, i386_map_dwarf_regnum);
  set_kivarch_dwarf2_reg_to_regnum(arch, i386_map_dwarf_regnum);
  set_kivarch_skip_prologue(arch, i386_prologue_end);
  set_kivarch_inner_than(arch, core_addr_lessthan);
  set_kivarch_breakpoint_from_pc(arch, i386_bp_insn_for_pc);
  set_kivarch_decr_pc_after_break(arch, 1);
  // The saved ebp and the return address, four bytes each, lie between the frame base and the
  // first argument.
  set_kivarch_frame_args_skip(arch, 8);
  set_kivarch_print_insn(arch, i386_print_insn);

  i386_add_reggroups(arch);
  set_kivarch_register_reggroup_p(arch, i386_register_reggroup_p);

  // Must follow the defaults above, since the OS ABI handler overrides some of them, and precede
  // the MMX placement below, since it may add raw registers.
  kivarch_init_osabi(info, arch);

  // The MMX registers go right after the raw ones: 41 on the plain architecture, 42 under
  // GNU/Linux with its orig_eax. A handler that stored another value, such as -1 for no MMX
  // registers, keeps it.
  if (tdep->mmx0_regnum == 0)
    tdep->mmx0_regnum = arch->num_regs;
  return arch;
}

void _initialize_i386_tdep(void)
{
  register_kivarch_init(kox_arch_i386, i386_architecture_init);
  kivarch_register_osabi_sniffer(kox_arch_i386, kox_flavour_coff, i386_coff_sniff_osabi);
  kivarch_register_osabi(kox_arch_i386, 0, KIV_OSABI_SVR4, i386_svr4_init_abi);
  kivarch_register_osabi(kox_arch_i386, 0, KIV_OSABI_GO32, i386_djgpp_init_abi);
  kivarch_register_osabi(kox_arch_i386, 0, KIV_OSABI_NETWARE, i386_netware_init_abi);

  cmd_entry *c =
      add_set_enum_cmd("disassembly-flavor", no_class, valid_flavors, &disassembly_flavor,
                       "Set the disassembly flavor, the valid values are \"att\" and "
                       "\"intel\", and the default value is \"att\".",
                       &setlist);
  deprecated_add_show_from_set(c, &showlist);

  c = add_set_enum_cmd("struct-convention", no_class, valid_conventions, &struct_convention,
                       "Set the convention for returning small structs, valid values are "
                       "\"default\", \"pcc\" and \"reg\", and the default value is \"default\".",
                       &setlist);
  deprecated_add_show_from_set(c, &showlist);

  // Both pointers must be set before i386_architecture_init first runs, because i386_add_reggroups
  // hands them to the new architecture.
  i386_sse_reggroup = reggroup_new("sse", USER_REGGROUP);
  i386_mmx_reggroup = reggroup_new("mmx", USER_REGGROUP);
}
