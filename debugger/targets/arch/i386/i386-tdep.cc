// The i386 back end of the architecture vector.

#include "debugger/targets/arch/i386/i386-tdep.h"

#include <cstring>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/corefile.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/targets/frame/dwarf2-frame.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame-base.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/arch/i386/i387-tdep.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/command/osabi.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/reggroups.h"
#include "debugger/targets/target.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "decoder/dis-asm.h"
#include "kox/kox.h"
#include "utility/floatformat.h"

// Teaches the debugger core the 32-bit x86: how registers are numbered, typed and grouped, how
// stack frames are unwound, and how calls and return values travel. i386_architecture_init builds
// an architecture object, hooks the functions here into it and lets the OS ABI adjust the
// kivarch_tdep record that many of them consult later. Unwinding goes through sniffers tried in
// order, ending with one that accepts every frame; the unwinders here keep a per-frame cache of
// the base and of the places where registers were saved. The prologue scanner feeds that cache and
// also finds where a function's body starts. _initialize_i386_tdep registers it all and creates
// the register groups the set-up needs.
static const char *const i386_register_names[] = {
    "eax",  "ecx",  "edx",   "ebx",   "esp",  "ebp",   "esi",   "edi",   "eip",   "eflags", "cs",
    "ss",   "ds",   "es",    "fs",    "gs",   "st0",   "st1",   "st2",   "st3",   "st4",    "st5",
    "st6",  "st7",  "fctrl", "fstat", "ftag", "fiseg", "fioff", "foseg", "fooff", "fop",    "xmm0",
    "xmm1", "xmm2", "xmm3",  "xmm4",  "xmm5", "xmm6",  "xmm7",  "mxcsr"};
// The position in the table is the register number: eax is 0, eip 8, st0 16, fctrl 24, xmm0 32 and
// mxcsr 40, 41 names in all. Reordering names breaks the offsets from st0 used below, +8 for the
// x87 control registers and +16 for xmm0.
static const int i386_num_register_names =
    sizeof(i386_register_names) / sizeof(i386_register_names[0]);

static const char *const i386_mmx_names[] = {"mm0", "mm1", "mm2", "mm3",
                                             "mm4", "mm5", "mm6", "mm7"};

// The start of the MMX range belongs to the architecture, so it is read from its tdep. A negative
// mmx0_regnum matches no register at all.
int i386_mmx_regnum_p(kivarch *arch, int regnum)
{
  int mmx0 = kivarch_tdep(arch)->mmx0_regnum;
  return mmx0 >= 0 && regnum >= mmx0 && regnum < mmx0 + I386_NUM_MMX_REGS;
}

// Covers st0 to st7 only. There is no architecture argument, so the answer holds for
// current_kivarch.
int i386_fp_regnum_p(int regnum)
{
  int st0 = kivarch_tdep(current_kivarch)->st0_regnum;
  return st0 >= 0 && regnum >= st0 && regnum < st0 + 8;
}

// The eight control registers follow the x87 stack directly: with st0 at 16 this accepts 24
// (fctrl) to 31 (fop).
int i386_fpc_regnum_p(int regnum)
{
  int st0 = kivarch_tdep(current_kivarch)->st0_regnum;
  return st0 >= 0 && regnum >= st0 + 8 && regnum < st0 + 16;
}

const char *i386_register_name(int regnum)
{
  if (i386_mmx_regnum_p(current_kivarch, regnum))
    return i386_mmx_names[regnum - kivarch_tdep(current_kivarch)->mmx0_regnum];
  if (regnum >= 0 && regnum < i386_num_register_names)
    return i386_register_names[regnum];
  // Numbers without a name here give null. One is orig_eax, 41 on GNU/Linux, when mm0 is placed
  // after it.
  return nullptr;
}

int i386_sse_regnum_p(kivarch *arch, int regnum)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  if (tdep->num_xmm_regs == 0)
    return 0;
  // Eight stack registers and eight control registers lie between st0 and xmm0.
  int first = tdep->st0_regnum + 16;
  return regnum >= first && regnum < first + tdep->num_xmm_regs;
}

int i386_mxcsr_regnum_p(kivarch *arch, int regnum)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  if (tdep->num_xmm_regs == 0)
    return 0;
  // mxcsr comes right after the last xmm register: with st0 at 16 and eight xmm registers, 16 + 16
  // + 8 = 40.
  return regnum == tdep->st0_regnum + 16 + tdep->num_xmm_regs;
}

type *i386_type_of_register(kivarch *arch, int regnum)
{
  // The program counter holds code addresses: as a pointer to a function
  // it prints with the function and offset it points into.
  if (regnum == I386_EIP_REGNUM)
    return builtin_type_void_func_ptr;
  if (regnum == I386_ESP_REGNUM || regnum == I386_EBP_REGNUM)
    return builtin_type_void_data_ptr;
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  if (tdep->st0_regnum >= 0 && regnum >= tdep->st0_regnum && regnum < tdep->st0_regnum + 8)
    return builtin_type_i387_ext;
  if (i386_mmx_regnum_p(arch, regnum))
    return builtin_type_vec64i;
  if (i386_sse_regnum_p(arch, regnum))
    return builtin_type_vec128i;
  // Whatever no case above claims ends here, including the x87 control registers and mxcsr.
  return builtin_type_int;
}

// A number that no register has.
static int no_register(void)
{
  // Raw registers count from 0 and pseudo registers follow them, so the sum is the first number
  // past both.
  return kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch);
}

// Maps 0-7 to the general registers, 12-19 to the x87 stack, 21-28 to xmm and 29-36 to mm
// registers. With st0 at 16, 14 gives 18 (st2), and 33 gives mm4. The gaps 8-11 and 20, and
// numbers outside 0-36, give a number no register has instead of an error.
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

int i386_map_dwarf_regnum(int reg)
{
  // These already follow the register table, up to eip (8) and eflags (9). Here esp is 4 and ebp
  // is 5, without the swap that stabs need.
  if (reg >= 0 && reg <= 9)
    return reg;
  if (reg >= 11 && reg <= 18)
    return kivarch_tdep(current_kivarch)->st0_regnum + reg - 11;
  // From 21 up both numberings agree, so the stabs mapping does the rest. 10, 19, 20 and negative
  // numbers fall through to no register.
  if (reg > 20)
    return i386_map_stabs_regnum(reg);
  return no_register();
}

const unsigned char *i386_bp_insn_for_pc(CORE_ADDR *, int *len)
{
  // Static, because the caller receives a pointer to it. Its length of one byte goes with the
  // decr_pc_after_break of 1 set in i386_architecture_init: after the trap the pc is one past the
  // breakpoint.
  static const unsigned char break_insn[] = {0xcc}; // int3
  *len = sizeof break_insn;
  return break_insn;
}

// The syntax the instruction printer uses: "att" or "intel".
static const char att_flavor[] = "att";
static const char intel_flavor[] = "intel";
static const char *const valid_flavors[] = {att_flavor, intel_flavor, nullptr};
static const char *disassembly_flavor = att_flavor;

int i386_print_insn(CORE_ADDR pc, disassemble_info *info)
{
  // Compares addresses, not text: disassembly_flavor has to point to one of the two arrays above,
  // and another copy of "att" would trip the assertion.
  kiv_assert(disassembly_flavor == att_flavor || disassembly_flavor == intel_flavor);
  info->options = disassembly_flavor;
  const kox_arch_info *arch_info = kivarch_kox_arch_info(current_kivarch);
  // Without an architecture description the printer falls back to the plain i386 machine.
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
// Tested by address as well, so it has to point to one of the three arrays.
static const char *struct_convention = default_struct_convention;

// Only structures and unions may be asked about. "pcc" refuses at once, "default" first consults
// small_struct_in_regs, which is the OS ABI's choice, and "reg" skips that question; after that
// the size alone decides.
int i386_reg_struct_return_p(kivarch *arch, type *t)
{
  int code = TYPE_CODE(t);
  kiv_assert(code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION);
  if (struct_convention == pcc_struct_convention)
    return 0;
  if (struct_convention == default_struct_convention && !kivarch_tdep(arch)->small_struct_in_regs)
    return 0;
  int len = TYPE_LENGTH(t);
  // An 8-byte structure fits eax:edx, but one of 3 or 6 bytes goes to memory even under "reg".
  return len == 1 || len == 2 || len == 4 || len == 8;
}

// The register that holds the next four bytes of a value that starts in
// general register REGNUM, or -1.
static int i386_next_regnum(int regnum)
{
  // Indexed by register number. From eax a long value runs through edx, ecx, ebx, esi, edi and
  // ebp. The conversion test and both copying functions walk this one chain, so a change here
  // moves the words of every multi-register value.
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
  if (len > 4 && len % 4 == 0) {
    int last = regnum;
    // One step for each word after the first. 12 bytes starting in esi go on to edi and ebp, so
    // conversion applies; 12 bytes starting in edi run off the chain, and LAST stays -1 because -1
    // has no successor.
    while (len > 4) {
      last = i386_next_regnum(last);
      len -= 4;
    }
    if (last != -1)
      return 1;
  }
  // An x87 register needs conversion whatever the length, since its contents are in extended
  // format. Any other register that gets here is handled without conversion.
  return i386_fp_regnum_p(regnum);
}

// Register groups of their own for the SSE and MMX registers.
static reggroup *i386_sse_reggroup;
// Both must be created by _initialize_i386_tdep before an architecture is built, because
// i386_add_reggroups hands these pointers on.
static reggroup *i386_mmx_reggroup;

static void i386_add_reggroups(kivarch *arch)
{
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
  // The range of 16 takes in the control registers too, so fctrl to fop count as floating-point
  // and not as general.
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
  // General is whatever the other three ranges leave: eax to gs, and also any extra register that
  // an OS ABI numbers outside them.
  if (group == general_reggroup)
    return !fp && !mmx && !sse;
  return default_register_reggroup_p(arch, regnum, group);
}

// ---------------------------------------------------------------------------
// Prologue analysis.

// Instructions a compiler may schedule between push %ebp and mov
// %esp,%ebp: moves of constants and absolute addresses into eax, ecx and
// edx, and the clearing of those registers.
const i386_insn i386_frame_setup_skip_insns[] = {
    {2, {0xb0, 0x00}, {0xfa, 0x00}}, // mov $imm8, %al/%cl/%ah/%ch
    {2, {0xb2, 0x00}, {0xfb, 0x00}}, // mov $imm8, %dl/%dh
    {5, {0xb8}, {0xfe}},             // mov $imm32, %eax/%ecx
    {5, {0xba}, {0xff}},             // mov $imm32, %edx
    {5, {0xa1}, {0xff}},             // mov moffs32, %eax
    {6, {0x89, 0x05}, {0xff, 0xf7}}, // mov %eax/%ecx, abs32
    {6, {0x89, 0x15}, {0xff, 0xff}}, // mov %edx, abs32
    {2, {0x29, 0xc0}, {0xfd, 0xff}}, // sub %eax, %eax (either form)
    {2, {0x29, 0xc9}, {0xfd, 0xff}}, // sub %ecx, %ecx
    {2, {0x29, 0xd2}, {0xfd, 0xff}}, // sub %edx, %edx
    {2, {0x31, 0xc0}, {0xfd, 0xff}}, // xor %eax, %eax (either form)
    {2, {0x31, 0xc9}, {0xfd, 0xff}}, // xor %ecx, %ecx
    {2, {0x31, 0xd2}, {0xfd, 0xff}}, // xor %edx, %edx
    {0, {0}, {0}}};

static unsigned char read_code_byte(CORE_ADDR pc)
{
  unsigned char op;
  read_memory(pc, &op, 1);
  return op;
}

// Returns the first entry whose first two bytes match under its masks. The bytes after them are
// immediates or addresses and are not compared; an entry of length 0 ends the table.
const i386_insn *i386_match_insn(CORE_ADDR pc, const i386_insn *table)
{
  unsigned char op = read_code_byte(pc);
  for (const i386_insn *insn = table; insn->len > 0; insn++) {
    // A mask lets one entry stand for several encodings: 0x29 under mask 0xfd matches 0x29 and
    // 0x2b, the two directions of sub.
    if ((op & insn->mask[0]) != insn->insn[0])
      continue;
    // The second byte is compared for every candidate, so a one-byte instruction cannot be put in
    // the table. The upper bound keeps the read below inside BUF.
    kiv_assert(insn->len > 1);
    kiv_assert(insn->len <= I386_MAX_INSN_LEN);
    unsigned char buf[I386_MAX_INSN_LEN - 1];
    read_memory(pc + 1, buf, insn->len - 1);
    if ((buf[0] & insn->mask[1]) == insn->insn[1])
      return insn;
  }
  return nullptr;
}

void i386_init_prologue_cache(i386_prologue_cache *cache)
{
  cache->base = 0;
  // The base is the slot that push %ebp fills. On entry esp points to the return address, so that
  // slot is at esp - 4; each push found later adds 4, which keeps esp + sp_adjust on the same
  // slot.
  cache->sp_adjust = -4;
  cache->func_start = 0;
  // -1 marks a register that was not saved; 0 cannot, because it is the offset of the saved ebp
  // itself.
  for (int i = 0; i < I386_NUM_SAVED_REGS; i++)
    cache->saved_at[i] = -1;
  cache->caller_sp = 0;
  cache->return_in_eax = 0;
  // Negative until a frame pointer set-up is found; 0 is a frame without locals. The unwinder
  // tests the sign to choose between ebp and esp as the source of the base.
  cache->locals_size = -1;
  // 0 would mean eax, so "no realignment" has to be negative.
  cache->realign_reg = -1;
  cache->realign_disp = 0;
}

// A jump at the very start of a function goes to its real code.
static CORE_ADDR i386_skip_leading_jump(CORE_ADDR pc)
{
  unsigned char op = read_code_byte(pc);
  int data16 = 0;
  CORE_ADDR at = pc;
  // The operand-size prefix cuts the displacement of e9 to 2 bytes. AT moves past the prefix, so
  // the lengths below count from the opcode.
  if (op == 0x66) {
    data16 = 1;
    op = read_code_byte(at + 1);
    at += 1;
  }
  if (op == 0xe9) {
    if (data16) {
      int16_t disp = (int16_t)read_memory_integer(at + 1, 2);
      // Displacements count from the end of the jump. For 66 e9 10 00 at 0x1000, AT is 0x1001 and
      // the target is 0x1001 + 3 + 0x10 = 0x1014.
      return at + 3 + disp;
    }
    int32_t disp = (int32_t)read_memory_integer(at + 1, 4);
    return at + 5 + disp;
  }
  if (op == 0xeb) {
    int8_t disp = (int8_t)read_memory_integer(at + 1, 1);
    return at + 2 + disp;
  }
  // Without a jump PC comes back unchanged, even after a lone prefix; i386_prologue_end compares
  // the result with its input to learn whether there was a jump.
  return pc;
}

// A function returning a structure may start by taking the return
// address off the stack into eax: popl %eax; xchgl %eax,(%esp).
static CORE_ADDR i386_match_struct_return_pop(CORE_ADDR pc, CORE_ADDR limit,
                                              i386_prologue_cache *cache)
{
  static const unsigned char short_form[] = {0x58, 0x87, 0x04, 0x24};
  static const unsigned char long_form[] = {0x58, 0x87, 0x44, 0x24, 0x00};
  if (pc >= limit)
    return limit;
  unsigned char buf[5];
  read_memory(pc, buf, 4);
  bool is_short = memcmp(buf, short_form, 4) == 0;
  bool is_long = false;
  // The two forms differ in the xchgl, which may carry an explicit zero displacement. The fifth
  // byte is read only when the first four fit the long form.
  if (!is_short && memcmp(buf, long_form, 4) == 0) {
    read_memory(pc + 4, buf + 4, 1);
    is_long = buf[4] == long_form[4];
  }
  if (!is_short && !is_long)
    return pc;
  if (limit == pc + 1) {
    // Stopped right after the pop: the return address is in eax.
    cache->return_in_eax = 1;
    return limit;
  }
  return pc + (is_short ? 4 : 5);
}

// A profiling or stack probe: push $imm; call; addl $4,%esp.
static CORE_ADDR i386_skip_probe_call(CORE_ADDR pc)
{
  unsigned char op = read_code_byte(pc);
  int push_len;
  // 0x68 pushes a 4-byte immediate, 5 bytes in all, and 0x6a a 1-byte one, 2 bytes in all.
  if (op == 0x68)
    push_len = 5;
  else if (op == 0x6a)
    push_len = 2;
  else
    return pc;
  unsigned char buf[8];
  read_memory(pc + push_len, buf, 8);
  // The call takes 5 bytes and the addl 3, hence the 8 skipped after the push. The addl undoes the
  // push, so sp_adjust stays as it is.
  if (buf[0] == 0xe8 && buf[6] == 0xc4 && buf[7] == 0x04)
    return pc + push_len + 8;
  return pc;
}

// A stack-realigning entry (gcc's main, and functions that need more
// stack alignment than their callers give):
//   leal disp8(%esp),%reg; andl $-N,%esp; pushl -4(%reg)
// The register keeps the entry stack pointer (plus disp8), the stack
// pointer is rounded down and the return address copied onto the new
// stack, where the usual frame set-up follows.  Locals and saved registers
// then lie at fixed offsets from ebp, but the caller's stack pointer can
// only be found through the register.  Nothing is recorded when LIMIT
// stops the analysis before the andl: the stack pointer has not moved.
static CORE_ADDR i386_skip_stack_realign(CORE_ADDR pc, CORE_ADDR limit, i386_prologue_cache *cache)
{
  if (pc >= limit)
    return pc;
  unsigned char lea[4];
  read_memory(pc, lea, 4);
  // The mask 0xc7 leaves the register field of the second byte free. In 8d 4c 24 04 that field is
  // 1, so the instruction is leal 4(%esp),%ecx.
  if (lea[0] != 0x8d || (lea[1] & 0xc7) != 0x44 || lea[2] != 0x24)
    return pc;
  int reg = (lea[1] >> 3) & 7;
  // esp is about to be rounded down and ebp is taken over by the frame set-up, so neither can keep
  // the entry stack pointer.
  if (reg == I386_ESP_REGNUM || reg == I386_EBP_REGNUM)
    return pc;
  CORE_ADDR at = pc + 4;
  unsigned char andl[2];
  read_memory(at, andl, 2);
  int and_len;
  // Opcode 83 carries a 1-byte mask and 81 a 4-byte one, which gives lengths of 3 and 6.
  if (andl[0] == 0x83 && andl[1] == 0xe4)
    and_len = 3;
  else if (andl[0] == 0x81 && andl[1] == 0xe4)
    and_len = 6;
  else
    return pc;
  if (at >= limit)
    return limit;
  // LIMIT lies beyond the start of the andl, so it has run and esp alone no longer leads to the
  // caller. The displacement is signed.
  cache->realign_reg = reg;
  cache->realign_disp = (int8_t)lea[3];
  at += and_len;
  if (at >= limit)
    return limit;
  unsigned char push[3];
  read_memory(at, push, 3);
  // For ecx the bytes are ff 71 fc, with fc being -4. If this push is absent the scan simply goes
  // on after the andl.
  if (push[0] == 0xff && push[1] == (0x70 | reg) && push[2] == 0xfc)
    at += 3;
  return at;
}

// Recognises enter, or push %ebp, mov %esp,%ebp and an optional subtraction from esp. When
// unwinding, LIMIT is the frame's pc: instructions at or beyond it have not run, so the early
// returns keep their effects out of the cache.
static CORE_ADDR i386_scan_frame_setup(CORE_ADDR pc, CORE_ADDR limit, i386_prologue_cache *cache)
{
  if (pc >= limit)
    return limit;
  unsigned char op = read_code_byte(pc);
  if (op == 0xc8) {
    // enter $size,$level
    cache->locals_size = (int)read_memory_unsigned_integer(pc + 1, 2);
    // enter is 4 bytes long: the opcode, a 2-byte size and a 1-byte level.
    return pc + 4;
  }
  if (op != 0x55)
    return pc;

  // push %ebp
  cache->sp_adjust += 4;
  // sp_adjust has just become 0, so the base equals esp, and the saved ebp lies exactly there.
  cache->saved_at[I386_EBP_REGNUM] = 0;
  CORE_ADDR after_push = pc + 1;
  if (after_push >= limit)
    return limit;
  CORE_ADDR at = after_push;
  for (;;) {
    // The table's instructions touch neither esp nor ebp, so passing over them changes nothing in
    // the cache.
    const i386_insn *insn = i386_match_insn(at, i386_frame_setup_skip_insns);
    if (insn == nullptr)
      break;
    at += insn->len;
    if (at >= limit)
      return limit;
  }

  unsigned char mov[2];
  read_memory(at, mov, 2);
  // Both encodings of the mov are accepted. Without it locals_size stays -1, and the scan resumes
  // right after the push, so that instructions passed over on the way are not taken for prologue.
  if (!((mov[0] == 0x89 && mov[1] == 0xe5) || (mov[0] == 0x8b && mov[1] == 0xec)))
    return after_push;

  // mov %esp,%ebp: a frame pointer.
  cache->locals_size = 0;
  CORE_ADDR mov_end = at + 2;
  if (mov_end >= limit)
    return limit;
  unsigned char sub[2];
  read_memory(mov_end, sub, 2);
  // 83 ec holds a 1-byte size and 81 ec a 4-byte one. 83 ec 18 records 24 bytes of locals and ends
  // 3 bytes on.
  if (sub[0] == 0x83 && sub[1] == 0xec) {
    cache->locals_size = (int)read_memory_integer(mov_end + 2, 1);
    return mov_end + 3;
  }
  if (sub[0] == 0x81 && sub[1] == 0xec) {
    cache->locals_size = (int)read_memory_integer(mov_end + 2, 4);
    return mov_end + 6;
  }
  return mov_end;
}

static CORE_ADDR i386_scan_register_pushes(CORE_ADDR pc, CORE_ADDR limit,
                                           i386_prologue_cache *cache)
{
  // Once the locals are allocated esp lies locals_size below the base. With 24 bytes of locals,
  // push %edi, push %esi and push %ebx in a framed function are recorded at -28, -32 and -36.
  int offset = cache->locals_size > 0 ? -cache->locals_size : 0;
  for (int i = 0; i < 8 && pc < limit; i++) {
    unsigned char op = read_code_byte(pc);
    // Opcodes 50 to 57 push register op - 0x50, in the numbering of the register table. The first
    // other instruction ends the scan; LIMIT may end it sooner, so a register not pushed yet is
    // not looked up on the stack.
    if (op < 0x50 || op > 0x57)
      break;
    offset -= 4;
    cache->saved_at[op - 0x50] = offset;
    cache->sp_adjust += 4;
    pc++;
  }
  return pc;
}

CORE_ADDR i386_scan_prologue(CORE_ADDR pc, CORE_ADDR limit, i386_prologue_cache *cache)
{
  // The steps follow the order in which these sequences can stand at an entry, and each starts
  // where the one before stopped. The frame set-up has to come before the register pushes, whose
  // offsets are counted from locals_size.
  pc = i386_skip_leading_jump(pc);
  pc = i386_match_struct_return_pop(pc, limit, cache);
  pc = i386_skip_probe_call(pc);
  pc = i386_skip_stack_realign(pc, limit, cache);
  pc = i386_scan_frame_setup(pc, limit, cache);
  return i386_scan_register_pushes(pc, limit, cache);
}

CORE_ADDR i386_prologue_end(CORE_ADDR start_pc)
{
  static const unsigned char pic_pat[6] = {0xe8, 0x00, 0x00, 0x00, 0x00, 0x5b};
  i386_prologue_cache cache;
  i386_init_prologue_cache(&cache);
  // The limit is the top of the 32-bit address space, so the scan does not depend on where the
  // program has stopped.
  CORE_ADDR pc = i386_scan_prologue(start_pc, 0xffffffff, &cache);
  // No frame pointer set-up was found, so the function's start is used, even if the scan passed
  // some pushes.
  if (cache.locals_size < 0)
    return start_pc;
  // A stack-realigning function (main) is entered at its first
  // instruction, before the realignment: breakpoints on it stop where its
  // line table's first line starts, as they always have.
  if (cache.realign_reg >= 0)
    return start_pc;

  // The set-up of the GOT pointer in position-independent code: call to
  // the next instruction, popl %ebx, an optional spill of ebx, then
  // addl $_GLOBAL_OFFSET_TABLE_,%ebx.
  unsigned char buf[6];
  read_memory(pc, buf, 6);
  if (memcmp(buf, pic_pat, 6) == 0) {
    int delta = 6;
    // 89 5d stores ebx with a 1-byte displacement from ebp, 3 bytes, so DELTA is 6 + 3 = 9; 89 9d
    // has a 4-byte displacement, 6 bytes, so it is 12. Any other 89 form cancels the match.
    if (read_code_byte(pc + delta) == 0x89) {
      unsigned char modrm = read_code_byte(pc + delta + 1);
      if (modrm == 0x5d)
        delta = 9;
      else if (modrm == 0x9d)
        delta = 12;
      else
        delta = 0;
    }
    // PC moves only if the addl to ebx is there too. It is 6 bytes long, so without a spill the
    // whole sequence takes 12 bytes.
    if (delta > 0) {
      unsigned char add[2];
      read_memory(pc + delta, add, 2);
      if (add[0] == 0x81 && add[1] == 0xc3)
        pc += delta + 6;
    }
  }

  // When the entry was a jump to the set-up code, that code may end in another jump leading to the
  // body; following it gives the address where execution goes on.
  if (i386_skip_leading_jump(start_pc) != start_pc)
    pc = i386_skip_leading_jump(pc);
  return pc;
}

// ---------------------------------------------------------------------------
// The prologue unwinder, for frames without call-frame information.

// Completes CACHE for a frame whose entry realigned the stack: the
// caller's stack pointer comes from the realignment register (its value
// now, or the copy the frame set-up pushed), and before ebp is set up
// the base is where an entry without realignment would have it, at the
// entry stack pointer less 4, with ebp saved on the new stack.
static void i386_realigned_frame(frame_info *next_frame, i386_prologue_cache *cache)
{
  int reg = cache->realign_reg;
  CORE_ADDR entry_sp;
  // Once ebp is the base, the pushed copy is preferred, since the function may have reused the
  // register. saved_at still holds offsets here, so this read has to come before the loop that
  // turns them into addresses.
  if (cache->locals_size >= 0 && cache->saved_at[reg] != -1)
    entry_sp = (CORE_ADDR)read_memory_unsigned_integer(cache->base + cache->saved_at[reg], 4);
  else
    entry_sp = frame_unwind_register_unsigned(next_frame, reg);
  // Undoes the leal. After leal 4(%esp),%ecx with ecx at 0xbffff030, the entry esp was 0xbffff02c;
  // the return address is there, so the caller's esp is 0xbffff030.
  entry_sp -= cache->realign_disp;
  cache->caller_sp = entry_sp + 4;
  CORE_ADDR ebp_slot = 0;
  if (cache->locals_size < 0) {
    // Only push %ebp can have run on the new stack.
    if (cache->saved_at[I386_EBP_REGNUM] != -1)
      ebp_slot = frame_unwind_register_unsigned(next_frame, I386_ESP_REGNUM);
    // base + 4, the slot recorded for eip, is then the original return address.
    cache->base = entry_sp - 4;
  }
  for (int i = 0; i < I386_NUM_SAVED_REGS; i++)
    if (cache->saved_at[i] != -1)
      cache->saved_at[i] += cache->base;
  // Has to follow the loop, which has just placed the saved ebp at base + 0, while the push wrote
  // it to the realigned stack.
  if (ebp_slot != 0)
    cache->saved_at[I386_EBP_REGNUM] = ebp_slot;
}

i386_prologue_cache *i386_prologue_cache_of(frame_info *next_frame, void **this_cache)
{
  // The cache is built on the first request for a frame; requests for the id, the registers and
  // the frame base share it.
  if (*this_cache != nullptr)
    return static_cast<i386_prologue_cache *>(*this_cache);
  i386_prologue_cache *cache =
      static_cast<i386_prologue_cache *>(frame_obstack_zalloc(sizeof(i386_prologue_cache)));
  i386_init_prologue_cache(cache);
  *this_cache = cache;

  // Takes ebp as the base for now; the scan below may show that it is not set up yet.
  cache->base = frame_unwind_register_unsigned(next_frame, I386_EBP_REGNUM);
  if (cache->base == 0)
    return cache; // the outermost frame

  // The return address sits just above the saved ebp.
  cache->saved_at[I386_EIP_REGNUM] = 4;
  cache->func_start = frame_func_unwind(next_frame);
  // With the frame's pc as the limit, only instructions that have already run count. If the
  // function is unknown nothing is scanned, locals_size stays -1 and the base follows esp.
  if (cache->func_start != 0)
    i386_scan_prologue(cache->func_start, frame_pc_unwind(next_frame), cache);

  if (cache->realign_reg >= 0) {
    i386_realigned_frame(next_frame, cache);
    return cache;
  }
  if (cache->locals_size < 0) {
    // No frame pointer yet (or none at all): the base follows esp.
    CORE_ADDR sp = frame_unwind_register_unsigned(next_frame, I386_ESP_REGNUM);
    // Stopped at the first instruction with esp 0x1000, the base is 0xffc, the return address is
    // at 0x1000 and the caller's esp is 0x1004. After push %ebp esp is 0xffc and sp_adjust 0,
    // which gives the same base.
    cache->base = sp + cache->sp_adjust;
  }
  // The saved ebp and the return address, 4 bytes each, lie between the base and the caller's
  // stack pointer.
  cache->caller_sp = cache->base + 8;
  // From here on saved_at holds addresses, which is how i386_frame_prev_register uses it without
  // adding the base.
  for (int i = 0; i < I386_NUM_SAVED_REGS; i++)
    if (cache->saved_at[i] != -1)
      cache->saved_at[i] += cache->base;
  return cache;
}

static void i386_prologue_this_id(frame_info *next_frame, void **this_cache, frame_id *this_id)
{
  i386_prologue_cache *cache = i386_prologue_cache_of(next_frame, this_cache);
  // For the outermost frame *this_id is left as it came in. Otherwise base + 8 and the function's
  // start form the id; the base is the same before and after the frame set-up, so the id survives
  // stepping through it.
  if (cache->base == 0)
    return;
  *this_id = frame_id_build(cache->base + 8, cache->func_start);
}

// The caller's REGNUM as CACHE describes the frame.
void i386_frame_prev_register(frame_info *next_frame, i386_prologue_cache *cache, int regnum,
                              int *optimizedp, int *lvalp, CORE_ADDR *addrp, int *realnump,
                              void *valuep)
{
  kiv_assert(regnum >= 0);
  if (regnum == I386_EFLAGS_REGNUM) {
    // The direction flag is clear at every call, whatever the callee did.
    *optimizedp = 0;
    *lvalp = LVAL_NONE;
    *addrp = 0;
    *realnump = -1;
    // VALUEP may be null when only the location is wanted. 0x400 is the direction flag; the other
    // flags pass through from the inner frame.
    if (valuep != nullptr) {
      ULONGEST flags = frame_unwind_register_unsigned(next_frame, I386_EFLAGS_REGNUM);
      store_unsigned_integer(valuep, 4, flags & ~ULONGEST(0x400));
    }
    return;
  }
  // Comes before the saved_at test, which would answer with the stack slot that the pop has
  // already emptied.
  if (regnum == I386_EIP_REGNUM && cache->return_in_eax) {
    frame_register_unwind(next_frame, I386_EAX_REGNUM, optimizedp, lvalp, addrp, realnump, valuep);
    return;
  }
  // The caller's esp is computed and stored nowhere, so it is given as a value without a location.
  // Signal frames leave caller_sp at 0 and fall through to saved_at, where esp comes from the
  // signal context.
  if (regnum == I386_ESP_REGNUM && cache->caller_sp != 0) {
    *optimizedp = 0;
    *lvalp = LVAL_NONE;
    *addrp = 0;
    *realnump = -1;
    if (valuep != nullptr)
      store_unsigned_integer(valuep, 4, cache->caller_sp);
    return;
  }
  if (regnum < I386_NUM_SAVED_REGS && cache->saved_at[regnum] != -1) {
    *optimizedp = 0;
    *lvalp = LVAL_MEMORY;
    *addrp = (CORE_ADDR)cache->saved_at[regnum];
    *realnump = -1;
    if (valuep != nullptr)
      read_memory(*addrp, static_cast<unsigned char *>(valuep),
                  register_size(current_kivarch, regnum));
    return;
  }
  // No save was recorded, so the register is taken to hold the caller's value still, and the
  // request goes on to the next inner frame.
  frame_register_unwind(next_frame, regnum, optimizedp, lvalp, addrp, realnump, valuep);
}

static void i386_prologue_prev_register(frame_info *next_frame, void **this_cache, int regnum,
                                        int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                                        int *realnump, void *valuep)
{
  i386_prologue_cache *cache = i386_prologue_cache_of(next_frame, this_cache);
  i386_frame_prev_register(next_frame, cache, regnum, optimizedp, lvalp, addrp, realnump, valuep);
}

static const frame_unwind i386_prologue_unwinder = {NORMAL_FRAME, i386_prologue_this_id,
                                                    i386_prologue_prev_register, nullptr, nullptr};

static const frame_unwind *i386_prologue_unwinder_sniffer(frame_info *)
{
  // Accepts every frame, so it has to be appended last; a sniffer after it would not get a turn.
  return &i386_prologue_unwinder;
}

// ---------------------------------------------------------------------------
// The signal-trampoline unwinder: the registers of the interrupted frame
// are in the signal context the OS ABI finds.

i386_prologue_cache *i386_sigtramp_frame_cache(frame_info *next_frame, void **this_cache)
{
  if (*this_cache != nullptr)
    return static_cast<i386_prologue_cache *>(*this_cache);
  struct kivarch_tdep *tdep = kivarch_tdep(current_kivarch);
  i386_prologue_cache *cache =
      static_cast<i386_prologue_cache *>(frame_obstack_zalloc(sizeof(i386_prologue_cache)));
  i386_init_prologue_cache(cache);

  // Offset so that base + 8, used for the id as in normal frames, comes to esp + 4.
  cache->base = frame_unwind_register_unsigned(next_frame, I386_ESP_REGNUM) - 4;
  // The sniffer rejects architectures whose sigcontext_at is null, so the pointer can be called
  // here.
  CORE_ADDR addr = tdep->sigcontext_at(next_frame);
  // A table of offsets locates each register it lists. Without one only eip and esp are found, and
  // other registers pass through as unsaved. Unlike in the prologue cache, the entries are full
  // addresses from the start.
  if (tdep->sc_offsets != nullptr) {
    kiv_assert(tdep->sc_num_regs <= I386_NUM_SAVED_REGS);
    for (int i = 0; i < tdep->sc_num_regs; i++)
      if (tdep->sc_offsets[i] != -1)
        cache->saved_at[i] = addr + tdep->sc_offsets[i];
  } else {
    cache->saved_at[I386_EIP_REGNUM] = addr + tdep->sc_eip_offset;
    cache->saved_at[I386_ESP_REGNUM] = addr + tdep->sc_esp_offset;
  }
  *this_cache = cache;
  return cache;
}

static void i386_sigtramp_this_id(frame_info *next_frame, void **this_cache, frame_id *this_id)
{
  i386_prologue_cache *cache = i386_sigtramp_frame_cache(next_frame, this_cache);
  *this_id = frame_id_build(cache->base + 8, frame_pc_unwind(next_frame));
}

static void i386_sigtramp_prev_register(frame_info *next_frame, void **this_cache, int regnum,
                                        int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                                        int *realnump, void *valuep)
{
  i386_prologue_cache *cache = i386_sigtramp_frame_cache(next_frame, this_cache);
  // Handled here because i386_frame_prev_register would clear the direction flag.
  if (regnum == I386_EFLAGS_REGNUM && cache->saved_at[regnum] != -1) {
    // The interrupted code's flags are in the signal context, as they
    // were (the handler's flags say nothing about them).
    *optimizedp = 0;
    *lvalp = LVAL_MEMORY;
    *addrp = (CORE_ADDR)cache->saved_at[regnum];
    *realnump = -1;
    if (valuep != nullptr)
      read_memory(*addrp, static_cast<unsigned char *>(valuep),
                  register_size(current_kivarch, regnum));
    return;
  }
  i386_frame_prev_register(next_frame, cache, regnum, optimizedp, lvalp, addrp, realnump, valuep);
}

static const frame_unwind i386_sigtramp_unwinder = {SIGTRAMP_FRAME, i386_sigtramp_this_id,
                                                    i386_sigtramp_prev_register, nullptr, nullptr};

static const frame_unwind *i386_sigtramp_frame_sniffer(frame_info *next_frame)
{
  struct kivarch_tdep *tdep = kivarch_tdep(get_frame_arch(next_frame));
  // Without a way to find the signal context a trampoline could be recognised but not unwound.
  if (tdep->sigcontext_at == nullptr)
    return nullptr;
  // The OS ABI's own test goes first. The fixed address range is the second way; it includes its
  // start but not its end, and a start of 0 means that there is none.
  if (tdep->is_sigtramp != nullptr && tdep->is_sigtramp(next_frame))
    return &i386_sigtramp_unwinder;
  if (tdep->sigtramp_start == 0)
    return nullptr;
  kiv_assert(tdep->sigtramp_end != 0);
  CORE_ADDR pc = frame_pc_unwind(next_frame);
  if (pc >= tdep->sigtramp_start && pc < tdep->sigtramp_end)
    return &i386_sigtramp_unwinder;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The frame base, the dummy frame's id and the caller's pc.

static CORE_ADDR i386_prologue_frame_base(frame_info *next_frame, void **this_cache)
{
  return i386_prologue_cache_of(next_frame, this_cache)->base;
}

// One address, the prologue cache's base, answers all three base queries.
static const frame_base i386_frame_base = {&i386_prologue_unwinder, i386_prologue_frame_base,
                                           i386_prologue_frame_base, i386_prologue_frame_base};

frame_id i386_dummy_frame_id(kivarch *, frame_info *next_frame)
{
  // Has to agree with i386_push_call_dummy, which sets ebp to the final esp and returns that value
  // plus 8; otherwise the dummy frame would not be recognised.
  CORE_ADDR fp = frame_unwind_register_unsigned(next_frame, I386_EBP_REGNUM);
  return frame_id_build(fp + 8, frame_pc_unwind(next_frame));
}

CORE_ADDR i386_unwound_pc(kivarch *, frame_info *next_frame)
{
  unsigned char buf[8];
  frame_unwind_register(next_frame, I386_EIP_REGNUM, buf);
  return extract_typed_address(buf, builtin_type_void_func_ptr);
}

// ---------------------------------------------------------------------------
// MMX pseudo registers: mmN is the low 8 bytes of the x87 physical register
// (N + TOP) mod 8.

static int i386_mmx_regnum_to_fp_regnum(regcache *regcache, int regnum)
{
  struct kivarch_tdep *tdep = kivarch_tdep(get_regcache_arch(regcache));
  ULONGEST fstat;
  // fstat is nine places after st0: eight stack registers, then fctrl, then fstat.
  regcache_raw_read_unsigned(regcache, tdep->st0_regnum + 9, &fstat);
  // TOP is the 3-bit field in bits 11 to 13, so an fstat of 0x3800 gives 7.
  int top = (fstat >> 11) & 7;
  int physical = (regnum - tdep->mmx0_regnum + top) % 8;
  return tdep->st0_regnum + physical;
}

void i386_read_pseudo_register(kivarch *arch, regcache *regcache, int regnum, void *buf)
{
  if (i386_mmx_regnum_p(arch, regnum)) {
    unsigned char raw[MAX_REGISTER_SIZE];
    regcache_raw_read(regcache, i386_mmx_regnum_to_fp_regnum(regcache, regnum), raw);
    // The mantissa comes first in the register image, so copying only the MMX register's size
    // leaves out the sign and exponent.
    memcpy(buf, raw, register_size(arch, regnum));
  } else {
    regcache_raw_read(regcache, regnum, buf);
  }
}

void i386_write_pseudo_register(kivarch *arch, regcache *regcache, int regnum, const void *buf)
{
  if (i386_mmx_regnum_p(arch, regnum)) {
    int fpnum = i386_mmx_regnum_to_fp_regnum(regcache, regnum);
    unsigned char raw[MAX_REGISTER_SIZE];
    // Only the mantissa bytes change; sign and exponent stay.
    regcache_raw_read(regcache, fpnum, raw);
    memcpy(raw, buf, register_size(arch, regnum));
    regcache_raw_write(regcache, fpnum, raw);
  } else {
    regcache_raw_write(regcache, regnum, buf);
  }
}

// ---------------------------------------------------------------------------
// Values in registers.

void i386_register_to_value(frame_info *frame, int regnum, type *t, void *to)
{
  if (i386_fp_regnum_p(regnum)) {
    i387_register_to_value(frame, regnum, t, to);
    return;
  }
  int len = TYPE_LENGTH(t);
  // i386_needs_register_conversion accepts a register outside the x87 stack only for such lengths.
  kiv_assert(len > 4 && len % 4 == 0);
  unsigned char *buf = static_cast<unsigned char *>(to);
  while (len > 0) {
    // Checked before each use and not after the step: once the last word is copied regnum may
    // rightly be -1, as after 8 bytes that start in edi and end in ebp.
    kiv_assert(regnum != -1);
    kiv_assert(register_size(current_kivarch, regnum) == 4);
    get_frame_register(frame, regnum, buf);
    regnum = i386_next_regnum(regnum);
    len -= 4;
    buf += 4;
  }
}

void i386_value_to_register(frame_info *frame, int regnum, type *t, const void *from)
{
  if (i386_fp_regnum_p(regnum)) {
    i387_value_to_register(frame, regnum, t, from);
    return;
  }
  int len = TYPE_LENGTH(t);
  kiv_assert(len > 4 && len % 4 == 0);
  const unsigned char *buf = static_cast<const unsigned char *>(from);
  while (len > 0) {
    kiv_assert(regnum != -1);
    kiv_assert(register_size(current_kivarch, regnum) == 4);
    // Goes through the registers in the order i386_register_to_value reads them, lowest bytes
    // first.
    put_frame_register(frame, regnum, buf);
    regnum = i386_next_regnum(regnum);
    len -= 4;
    buf += 4;
  }
}

// ---------------------------------------------------------------------------
// Return values.

static void i386_fetch_return_value(kivarch *arch, type *t, regcache *regcache, void *valbuf)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  int len = TYPE_LENGTH(t);
  unsigned char buf[MAX_REGISTER_SIZE];
  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    if (tdep->st0_regnum < 0) {
      warning("Cannot find floating-point return value.");
      // Clears the result, so that the caller does not go on with an unset buffer.
      memset(valbuf, 0, len);
      return;
    }
    // The value is in st0, in the x87's own format whatever the type.
    regcache_raw_read(regcache, I386_ST0_REGNUM, buf);
    convert_typed_floating(buf, builtin_type_i387_ext, valbuf, t);
    return;
  }
  int low_size = register_size(arch, I386_EAX_REGNUM);
  int high_size = register_size(arch, I386_EDX_REGNUM);
  unsigned char *out = static_cast<unsigned char *>(valbuf);
  if (len <= low_size) {
    regcache_raw_read(regcache, I386_EAX_REGNUM, buf);
    memcpy(out, buf, len);
  } else if (len <= low_size + high_size) {
    regcache_raw_read(regcache, I386_EAX_REGNUM, buf);
    memcpy(out, buf, low_size);
    regcache_raw_read(regcache, I386_EDX_REGNUM, buf);
    // A 6-byte value takes 4 bytes from eax and the low 2 of edx.
    memcpy(out + low_size, buf, len - low_size);
  } else {
    internal_error(__FILE__, __LINE__, "Cannot extract return value of %d bytes long.", len);
  }
}

static void i386_write_return_value(kivarch *arch, type *t, regcache *regcache, const void *valbuf)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  int len = TYPE_LENGTH(t);
  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    if (tdep->st0_regnum < 0) {
      warning("Cannot set floating-point return value.");
      return;
    }
    unsigned char buf[MAX_REGISTER_SIZE];
    convert_typed_floating(valbuf, t, buf, builtin_type_i387_ext);
    regcache_raw_write(regcache, I386_ST0_REGNUM, buf);
    // As after a return: TOP 7, only st0 in use.
    ULONGEST fstat;
    regcache_raw_read_unsigned(regcache, I386_ST0_REGNUM + 9, &fstat);
    // 0x3800 sets all three bits of TOP, which makes it 7, and keeps the other status bits.
    regcache_raw_write_unsigned(regcache, I386_ST0_REGNUM + 9, fstat | 0x3800);
    // The tag word has two bits for each physical register, 3 meaning empty. 0x3fff leaves the top
    // pair 0, so register 7, the one TOP selects, is valid and the other seven are empty.
    regcache_raw_write_unsigned(regcache, I386_ST0_REGNUM + 10, 0x3fff);
    return;
  }
  int low_size = register_size(arch, I386_EAX_REGNUM);
  int high_size = register_size(arch, I386_EDX_REGNUM);
  const unsigned char *in = static_cast<const unsigned char *>(valbuf);
  if (len <= low_size) {
    // Writes LEN bytes only; the rest of eax keeps its contents.
    regcache_raw_write_part(regcache, I386_EAX_REGNUM, 0, len, in);
  } else if (len <= low_size + high_size) {
    regcache_raw_write(regcache, I386_EAX_REGNUM, in);
    regcache_raw_write_part(regcache, I386_EDX_REGNUM, 0, len - low_size, in + low_size);
  } else {
    internal_error(__FILE__, __LINE__, "Cannot store return value of %d bytes long.", len);
  }
}

// A value returned in memory: the callee leaves its address in eax.
static return_value_convention i386_return_in_memory(kivarch *arch, type *t, regcache *regcache,
                                                     void *readbuf)
{
  (void)arch;
  // A null READBUF asks for the convention alone, and then neither eax nor memory is read.
  if (readbuf != nullptr) {
    ULONGEST addr;
    regcache_raw_read_unsigned(regcache, I386_EAX_REGNUM, &addr);
    read_memory((CORE_ADDR)addr, static_cast<unsigned char *>(readbuf), TYPE_LENGTH(t));
  }
  return RETURN_VALUE_ABI_RETURNS_ADDRESS;
}

return_value_convention i386_handle_return_value(kivarch *arch, type *t, regcache *regcache,
                                                 void *readbuf, const void *writebuf)
{
  int code = TYPE_CODE(t);
  // Structures returned in memory leave here, so the steps below see only those of 1, 2, 4 or 8
  // bytes.
  if ((code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION) && !i386_reg_struct_return_p(arch, t))
    return i386_return_in_memory(arch, t, regcache, readbuf);

  // A structure of one member comes back as that member would.
  if (code == TYPE_CODE_STRUCT && TYPE_NFIELDS(t) == 1)
    return i386_handle_return_value(arch, check_typedef(TYPE_FIELD_TYPE(t, 0)), regcache, readbuf,
                                    writebuf);

  // Values longer than eax:edx that are not floating-point: vectors come
  // back in xmm0 (16 bytes) when the processor has SSE registers; the rest
  // (complex doubles, long arrays) are returned in memory like
  // structures.
  int len = TYPE_LENGTH(t);
  // Floating-point types pass at any length because st0 holds them; a 12-byte long double does not
  // go to memory.
  if (code != TYPE_CODE_FLT && len > 8) {
    struct kivarch_tdep *tdep = kivarch_tdep(arch);
    if (TYPE_VECTOR(t) && len == 16 && tdep->num_xmm_regs > 0) {
      int xmm0 = tdep->st0_regnum + 16;
      if (readbuf != nullptr)
        regcache_raw_read(regcache, xmm0, readbuf);
      if (writebuf != nullptr)
        regcache_raw_write(regcache, xmm0, writebuf);
      return RETURN_VALUE_REGISTER_CONVENTION;
    }
    return i386_return_in_memory(arch, t, regcache, readbuf);
  }

  // With both buffers null the call only reports the convention. With both given, the old value is
  // read before the new one replaces it.
  if (readbuf != nullptr)
    i386_fetch_return_value(arch, t, regcache, readbuf);
  if (writebuf != nullptr)
    i386_write_return_value(arch, t, regcache, writebuf);
  return RETURN_VALUE_REGISTER_CONVENTION;
}

// ---------------------------------------------------------------------------
// Calls into the program.

CORE_ADDR i386_push_call_dummy(kivarch *, value *, regcache *regcache, CORE_ADDR bp_addr, int nargs,
                               value **args, CORE_ADDR sp, int struct_return, CORE_ADDR struct_addr)
{
  unsigned char buf[4];
  // Pushed from last to first, which leaves the first argument at the lowest address, as the C
  // calling convention expects.
  for (int i = nargs - 1; i >= 0; i--) {
    int len = TYPE_LENGTH(VALUE_ENCLOSING_TYPE(args[i]));
    if (VALUE_LAZY(args[i]))
      value_fetch_lazy(args[i]);
    // Every argument takes a whole number of 4-byte stack slots.
    sp -= (len + 3) & ~3;
    // The value fills the low end of its slot: a 5-byte argument takes 8 bytes of stack, and the
    // upper 3 keep what was there.
    write_memory(sp, VALUE_CONTENTS_ALL(args[i]), len);
  }
  // The address for a returned structure is pushed after the arguments, so the callee finds it
  // where a first argument would be.
  if (struct_return) {
    sp -= 4;
    store_unsigned_integer(buf, 4, struct_addr);
    write_memory(sp, buf, 4);
  }
  // bp_addr takes the place of the return address, so the callee's ret arrives there.
  sp -= 4;
  store_unsigned_integer(buf, 4, bp_addr);
  write_memory(sp, buf, 4);

  store_unsigned_integer(buf, 4, sp);
  regcache_cooked_write(regcache, I386_ESP_REGNUM, buf);
  // The dummy frame's id is built from ebp (ebp + 8 == the value below).
  regcache_cooked_write(regcache, I386_EBP_REGNUM, buf);
  // The address that i386_dummy_frame_id derives from ebp: with a final esp of 0x1000 both give
  // 0x1008.
  return sp + 8;
}

int i386_longjmp_target_pc(CORE_ADDR *pc)
{
  int offset = kivarch_tdep(current_kivarch)->jmpbuf_pc_offset;
  // -1 is the value set in i386_architecture_init and means that the OS ABI gave no jmp_buf
  // layout.
  if (offset == -1)
    return 0;
  unsigned char buf[4];
  // Holds only at longjmp's first instruction, while esp still points to the return address.
  CORE_ADDR sp = read_register(I386_ESP_REGNUM);
  // The jmp_buf is longjmp's first argument.
  if (target_read_memory(sp + 4, buf, 4) != 0)
    return 0;
  CORE_ADDR jb_addr = extract_unsigned_integer(buf, 4);
  if (target_read_memory(jb_addr + offset, buf, 4) != 0)
    return 0;
  *pc = extract_unsigned_integer(buf, 4);
  return 1;
}

CORE_ADDR i386_pointer_argument(frame_info *frame, int argi, type *)
{
  CORE_ADDR sp = get_frame_register_unsigned(frame, I386_ESP_REGNUM);
  // Valid at a function's entry, before anything is pushed, and for 4-byte arguments: argument 0
  // is at esp + 4, argument 2 at esp + 12.
  return read_memory_unsigned_integer(sp + 4 + 4 * argi, 4);
}

// ---------------------------------------------------------------------------
// Register sets.

void i386_supply_gregset(const regset *regset, regcache *regcache, int regnum, const void *gregs,
                         size_t len)
{
  const struct kivarch_tdep *tdep = kivarch_tdep(regset->arch);
  const unsigned char *regs = static_cast<const unsigned char *>(gregs);
  // The offsets are good for one block size only; i386_regset_from_core_section hands out this set
  // just for sections of that size.
  kiv_assert(len == (size_t)tdep->sizeof_gregset);
  // A REGNUM of -1 means all registers. Those with offset -1 have no place in the block and are
  // not supplied.
  for (int i = 0; i < tdep->gregset_count; i++)
    if ((regnum == i || regnum == -1) && tdep->gregset_offsets[i] != -1)
      regcache_raw_supply(regcache, i, regs + tdep->gregset_offsets[i]);
}

void i386_collect_gregset(const regset *regset, const regcache *regcache, int regnum, void *gregs,
                          size_t len)
{
  const struct kivarch_tdep *tdep = kivarch_tdep(regset->arch);
  unsigned char *regs = static_cast<unsigned char *>(gregs);
  kiv_assert(len == (size_t)tdep->sizeof_gregset);
  // Bytes of the block that belong to no selected register are left as they were.
  for (int i = 0; i < tdep->gregset_count; i++)
    if ((regnum == i || regnum == -1) && tdep->gregset_offsets[i] != -1)
      regcache_raw_collect(regcache, i, regs + tdep->gregset_offsets[i]);
}

void i386_supply_fpregset(const regset *regset, regcache *regcache, int regnum, const void *fpregs,
                          size_t len)
{
  const struct kivarch_tdep *tdep = kivarch_tdep(regset->arch);
  // One register set serves both layouts, so the length is what tells them apart; FXSAVE holds the
  // SSE registers too.
  if (len == I387_SIZEOF_FXSAVE) {
    i387_supply_fxsave(regcache, regnum, fpregs);
    return;
  }
  kiv_assert(len == (size_t)tdep->sizeof_fpregset);
  i387_supply_fsave(regcache, regnum, fpregs);
}

void i386_collect_fpregset(const regset *regset, const regcache *regcache, int regnum, void *fpregs,
                           size_t len)
{
  const struct kivarch_tdep *tdep = kivarch_tdep(regset->arch);
  if (len == I387_SIZEOF_FXSAVE) {
    i387_collect_fxsave(regcache, regnum, fpregs);
    return;
  }
  kiv_assert(len == (size_t)tdep->sizeof_fpregset);
  i387_collect_fsave(regcache, regnum, fpregs);
}

const regset *i386_regset_from_core_section(kivarch *arch, const char *sect_name, size_t sect_size)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  if (strcmp(sect_name, ".reg") == 0 && tdep->gregset_offsets != nullptr &&
      sect_size == (size_t)tdep->sizeof_gregset) {
    // Created on first use and kept in the tdep, so later requests get the same set.
    if (tdep->gregset_regset == nullptr)
      tdep->gregset_regset = regset_alloc(arch, i386_supply_gregset, i386_collect_gregset);
    return tdep->gregset_regset;
  }
  // Each section name goes with one size. A mismatch gives null here and so does not reach the
  // length assertions of the supply functions.
  if ((strcmp(sect_name, ".reg2") == 0 && sect_size == (size_t)tdep->sizeof_fpregset) ||
      (strcmp(sect_name, ".reg-xfp") == 0 && sect_size == I387_SIZEOF_FXSAVE)) {
    if (tdep->fpregset_regset == nullptr)
      tdep->fpregset_regset = regset_alloc(arch, i386_supply_fpregset, i386_collect_fpregset);
    return tdep->fpregset_regset;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Signal trampolines known by the name of their function.

// The name of the function that contains the caller's pc of NEXT_FRAME.
static const char *caller_function_name(frame_info *next_frame)
{
  // Stays null when the lookup finds no function; the callers test for that before comparing
  // names.
  const char *name = nullptr;
  find_pc_partial_function(frame_pc_unwind(next_frame), &name, nullptr, nullptr);
  return name;
}

int i386_named_sigtramp_p(frame_info *next_frame)
{
  const char *name = caller_function_name(next_frame);
  return name != nullptr && strcmp(name, "_sigtramp") == 0;
}

static int i386_svr4_is_sigtramp(frame_info *next_frame)
{
  const char *name = caller_function_name(next_frame);
  return name != nullptr &&
         (strcmp(name, "_sigreturn") == 0 || strcmp(name, "_sigacthandler") == 0 ||
          strcmp(name, "sigvechandler") == 0);
}

static CORE_ADDR i386_svr4_sigcontext_at(frame_info *next_frame)
{
  CORE_ADDR sp = frame_unwind_register_unsigned(next_frame, I386_ESP_REGNUM);
  // The pointer to the context is the third word on the stack.
  return read_memory_unsigned_integer(sp + 8, 4);
}

CORE_ADDR i386_pe_skip_trampoline_code(CORE_ADDR pc, char *name)
{
  if (pc == 0)
    return 0;
  LONGEST opcode;
  // The bytes ff 25, a jump through an absolute address, read as 0x25ff in little-endian order.
  // The 4-byte operand after them is the slot holding the target.
  if (!safe_read_memory_integer(pc, 2, &opcode) || (opcode & 0xffff) != 0x25ff)
    return 0;
  LONGEST slot;
  if (!safe_read_memory_integer(pc + 2, 4, &slot))
    return 0;
  CORE_ADDR indirect = (CORE_ADDR)slot;
  minimal_symbol *indsym = lookup_minimal_symbol_by_pc(indirect);
  const char *symname = indsym != nullptr ? SYMBOL_LINKAGE_NAME(indsym) : nullptr;
  // The symbol at the slot has to carry an import prefix, which sets an import stub apart from an
  // ordinary indirect jump.
  if (symname == nullptr ||
      (strncmp(symname, "__imp_", 6) != 0 && strncmp(symname, "_imp_", 5) != 0))
    return 0;
  // With NAME given the result is a plain yes, not an address to continue at.
  if (name != nullptr)
    return 1;
  LONGEST target;
  if (!safe_read_memory_integer(indirect, 4, &target))
    return 0;
  return (CORE_ADDR)target;
}

void i386_elf_init_abi(kivarch_info, kivarch *arch)
{
  // ELF stabs use the DWARF register numbers, with esp and ebp unswapped, so this replaces the
  // stabs mapping installed before the OS ABI set-up runs.
  set_kivarch_stab_reg_to_regnum(arch, i386_map_dwarf_regnum);
  set_kivarch_sdb_reg_to_regnum(arch, i386_map_dwarf_regnum);
}

void i386_svr4_init_abi(kivarch_info info, kivarch *arch)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  i386_elf_init_abi(info, arch);
  set_kivarch_in_solib_call_trampoline(arch, in_plt_section);
  set_kivarch_skip_trampoline_code(arch, find_solib_trampoline_target);
  tdep->is_sigtramp = i386_svr4_is_sigtramp;
  tdep->sigcontext_at = i386_svr4_sigcontext_at;
  // With just these two offsets and no sc_offsets table, a signal frame yields the interrupted eip
  // and esp.
  tdep->sc_eip_offset = 92;
  tdep->sc_esp_offset = 104;
  tdep->jmpbuf_pc_offset = 20;
}

static void i386_djgpp_init_abi(kivarch_info, kivarch *arch)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  // Takes back the test by function name that i386_architecture_init installs as the default.
  tdep->is_sigtramp = nullptr;
  tdep->jmpbuf_pc_offset = 36;
}

static void i386_netware_init_abi(kivarch_info, kivarch *arch)
{
  kivarch_tdep(arch)->jmpbuf_pc_offset = 24;
}

static int i386_coff_sniff_osabi(kox *abfd)
{
  const char *name = abfd->target_vector->name;
  // Goes by the object format's name alone; every other COFF format is reported as unknown.
  if (strcmp(name, "coff-go32-exe") == 0 || strcmp(name, "coff-go32") == 0)
    return KIV_OSABI_GO32;
  return KIV_OSABI_UNKNOWN;
}

static kivarch *i386_architecture_init(kivarch_info info, kivarch_list *arches)
{
  // An architecture that already matches INFO is reused, together with its tdep and the register
  // sets stored there.
  kivarch_list *known = kivarch_list_lookup_by_info(arches, &info);
  if (known != nullptr)
    return known->kivarch;

  struct kivarch_tdep *tdep = new struct kivarch_tdep();
  tdep->gregset_count = 16;
  tdep->sizeof_fpregset = I387_SIZEOF_FSAVE;
  tdep->st0_regnum = I386_ST0_REGNUM;
  // 0 means "not placed yet"; the end of this function replaces it.
  tdep->mmx0_regnum = 0;
  // One less, because the group also counts mxcsr.
  tdep->num_xmm_regs = I386_NUM_XREGS - 1;
  tdep->jmpbuf_pc_offset = -1;
  tdep->is_sigtramp = i386_named_sigtramp_p;
  tdep->sc_eip_offset = -1;
  tdep->sc_esp_offset = -1;

  kivarch *arch = kivarch_alloc(&info, tdep);
  set_kivarch_long_double_format(arch, &floatformat_i387_ext);
  // The x87 extended format has 10 bytes of data but takes 12 bytes in memory.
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
  set_kivarch_print_float_info(arch, i387_print_float_info);
  set_kivarch_get_longjmp_target(arch, i386_longjmp_target_pc);
  set_kivarch_push_dummy_call(arch, i386_push_call_dummy);
  set_kivarch_convert_register_p(arch, i386_needs_register_conversion);
  set_kivarch_register_to_value(arch, i386_register_to_value);
  set_kivarch_value_to_register(arch, i386_value_to_register);
  set_kivarch_return_value(arch, i386_handle_return_value);
  set_kivarch_skip_prologue(arch, i386_prologue_end);
  set_kivarch_inner_than(arch, core_addr_lessthan);
  set_kivarch_breakpoint_from_pc(arch, i386_bp_insn_for_pc);
  set_kivarch_decr_pc_after_break(arch, 1);
  // Arguments start 8 bytes above the base, past the saved ebp and the return address.
  set_kivarch_frame_args_skip(arch, 8);
  set_kivarch_pseudo_register_read(arch, i386_read_pseudo_register);
  set_kivarch_pseudo_register_write(arch, i386_write_pseudo_register);
  set_kivarch_print_insn(arch, i386_print_insn);
  set_kivarch_unwind_dummy_id(arch, i386_dummy_frame_id);
  set_kivarch_unwind_pc(arch, i386_unwound_pc);

  i386_add_reggroups(arch);
  set_kivarch_register_reggroup_p(arch, i386_register_reggroup_p);
  set_kivarch_fetch_pointer_argument(arch, i386_pointer_argument);

  // Call-frame information first; the OS ABI may add unwinders of its
  // own; then come signal trampolines and, for every other frame, prologue
  // analysis.
  frame_unwind_append_sniffer(arch, dwarf2_frame_sniffer);
  frame_base_set_default(arch, &i386_frame_base);

  // Runs after the defaults above so that the OS ABI can replace them, and before the code below,
  // which depends on the offsets and register count it leaves.
  kivarch_init_osabi(info, arch);

  frame_unwind_append_sniffer(arch, i386_sigtramp_frame_sniffer);
  frame_unwind_append_sniffer(arch, i386_prologue_unwinder_sniffer);

  // Installed only when the OS ABI described the general-register block and brought no function of
  // its own.
  if (tdep->gregset_offsets != nullptr && !kivarch_regset_from_core_section_p(arch))
    set_kivarch_regset_from_core_section(arch, i386_regset_from_core_section);

  // Pseudo registers follow the raw ones, and the OS ABI may have raised num_regs, so this has to
  // wait until now. With the 42 registers of GNU/Linux mm0 becomes 42 and does not collide with
  // orig_eax at 41. A nonzero value set by the OS ABI, negative ones included, is kept.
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

  i386_sse_reggroup = reggroup_new("sse", USER_REGGROUP);
  i386_mmx_reggroup = reggroup_new("mmx", USER_REGGROUP);
}
