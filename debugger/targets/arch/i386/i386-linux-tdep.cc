// The GNU/Linux OS ABI of the i386 back end.

#include "debugger/targets/arch/i386/i386-linux-tdep.h"

#include <cstring>

#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/targets/inferior.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/command/osabi.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/reggroups.h"
#include "debugger/targets/solib/solib-svr4.h"
#include "kox/kox.h"

const int i386_linux_gregset_reg_offset[I386_LINUX_NUM_REGS] = {
    24, 4,  8,  0,  60, 20, 12, 16, // eax ecx edx ebx esp ebp esi edi
    48, 56, 52, 64, 28, 32, 36, 40, // eip eflags cs ss ds es fs gs
    -1, -1, -1, -1, -1, -1, -1, -1, // st0-st7
    -1, -1, -1, -1, -1, -1, -1, -1, // x87 control
    -1, -1, -1, -1, -1, -1, -1, -1, // xmm0-xmm7
    -1,                             // mxcsr
    44                              // orig_eax
};

const int i386_linux_sc_reg_offset[16] = {
    44, 40, 36, 32, 28, 24, 20, 16, // eax ecx edx ebx esp ebp esi edi
    56, 64, 60, 72, 12, 8,  4,  0   // eip eflags cs ss ds es fs gs
};

// The kernel's two signal-return trampolines, byte for byte.
static const unsigned char linux_sigtramp_code[] = {
    0x58,                         // popl %eax
    0xb8, 0x77, 0x00, 0x00, 0x00, // movl $0x77 (sigreturn),%eax
    0xcd, 0x80                    // int $0x80
};
static const unsigned char linux_rt_sigtramp_code[] = {
    0xb8, 0xad, 0x00, 0x00, 0x00, // movl $0xad (rt_sigreturn),%eax
    0xcd, 0x80                    // int $0x80
};
enum { LINUX_SIGTRAMP_LEN = sizeof linux_sigtramp_code };
enum { LINUX_RT_SIGTRAMP_LEN = sizeof linux_rt_sigtramp_code };

CORE_ADDR i386_linux_sigtramp_start(CORE_ADDR pc, const i386_linux_code_reader &read)
{
  unsigned char buf[LINUX_SIGTRAMP_LEN];
  if (!read(pc, buf, LINUX_SIGTRAMP_LEN))
    return 0;
  if (buf[0] != 0x58) {
    // Stopped on the movl or the int: find the popl before it.
    if (buf[0] == 0xb8)
      pc -= 1;
    else if (buf[0] == 0xcd)
      pc -= 6;
    else
      return 0;
    if (!read(pc, buf, LINUX_SIGTRAMP_LEN))
      return 0;
  }
  return memcmp(buf, linux_sigtramp_code, LINUX_SIGTRAMP_LEN) == 0 ? pc : 0;
}

CORE_ADDR i386_linux_rt_sigtramp_start(CORE_ADDR pc, const i386_linux_code_reader &read)
{
  unsigned char buf[LINUX_RT_SIGTRAMP_LEN];
  if (!read(pc, buf, LINUX_RT_SIGTRAMP_LEN))
    return 0;
  if (buf[0] != 0xb8) {
    if (buf[0] != 0xcd)
      return 0;
    pc -= 5;
    if (!read(pc, buf, LINUX_RT_SIGTRAMP_LEN))
      return 0;
  }
  return memcmp(buf, linux_rt_sigtramp_code, LINUX_RT_SIGTRAMP_LEN) == 0 ? pc : 0;
}

int i386_linux_syscall_return(CORE_ADDR pc, const i386_linux_code_reader &read,
                              int regs[I386_LINUX_SYSCALL_MAX_POPS], CORE_ADDR *ret_pc)
{
  // The system-call instructions, the pops and the ret: at most 4 + 4 + 1.
  unsigned char buf[2 + 2 + I386_LINUX_SYSCALL_MAX_POPS + 1];
  if (!read(pc, buf, sizeof buf))
    return -1;
  size_t at = 0;
  // Stopped before the call: syscall (0f 05) or sysenter (0f 34) falls
  // back on int $0x80 where the kernel restarts the call.
  if (buf[0] == 0x0f && (buf[1] == 0x05 || buf[1] == 0x34))
    at = 2;
  if (buf[at] == 0xcd && buf[at + 1] == 0x80)
    at += 2;
  else if (at != 0)
    return -1;
  int pops = 0;
  // popl of a general register other than esp.
  while (pops < I386_LINUX_SYSCALL_MAX_POPS && buf[at] >= 0x58 && buf[at] <= 0x5f &&
         buf[at] != 0x5c) {
    regs[pops++] = buf[at] - 0x58;
    at++;
  }
  if (buf[at] != 0xc3 || pops == 0)
    return -1;
  *ret_pc = pc + static_cast<CORE_ADDR>(at);
  return pops;
}

const char *i386_linux_reg_name(int regnum)
{
  if (regnum == I386_LINUX_ORIG_EAX_REGNUM)
    return "orig_eax";
  return i386_register_name(regnum);
}

// orig_eax matters only for saving, restoring and the system listing.
int i386_linux_in_reggroup(kivarch *arch, int regnum, reggroup *group)
{
  if (regnum == I386_LINUX_ORIG_EAX_REGNUM)
    return group == system_reggroup || group == save_reggroup || group == restore_reggroup;
  return i386_register_reggroup_p(arch, regnum, group);
}

void i386_linux_set_pc(CORE_ADDR pc, const ptid_t &ptid)
{
  write_register_pid(I386_EIP_REGNUM, pc, ptid);
  // A changed pc must not resume into the restart of an interrupted
  // system call.
  write_register_pid(I386_LINUX_ORIG_EAX_REGNUM, (CORE_ADDR)-1, ptid);
}

// The trampoline code at the caller's pc of NEXT_FRAME, read without
// raising errors.
static i386_linux_code_reader frame_code_reader(frame_info *next_frame)
{
  return [next_frame](CORE_ADDR addr, unsigned char *buf, int len) {
    return safe_frame_unwind_memory(next_frame, addr, buf, len) != 0;
  };
}

static CORE_ADDR i386_linux_find_sigtramp(frame_info *next_frame)
{
  return i386_linux_sigtramp_start(frame_pc_unwind(next_frame), frame_code_reader(next_frame));
}

static CORE_ADDR i386_linux_find_rt_sigtramp(frame_info *next_frame)
{
  return i386_linux_rt_sigtramp_start(frame_pc_unwind(next_frame), frame_code_reader(next_frame));
}

int i386_linux_is_sigtramp(frame_info *next_frame)
{
  const char *name = nullptr;
  find_pc_partial_function(frame_pc_unwind(next_frame), &name, nullptr, nullptr);
  // The C library's sigaction code may hold a trampoline of its own, and
  // a trampoline on the stack has no name: look at the code.
  if (name == nullptr || strstr(name, "sigaction") != nullptr)
    return i386_linux_find_sigtramp(next_frame) != 0 ||
           i386_linux_find_rt_sigtramp(next_frame) != 0;
  return strcmp(name, "__restore") == 0 || strcmp(name, "__restore_rt") == 0;
}

// Where the user context of a real-time handler keeps the signal context.
enum { LINUX_UCONTEXT_SIGCONTEXT_OFFSET = 20 };

CORE_ADDR i386_linux_sigcontext_at(frame_info *next_frame)
{
  CORE_ADDR sp = frame_unwind_register_unsigned(next_frame, I386_ESP_REGNUM);
  CORE_ADDR pc = i386_linux_find_sigtramp(next_frame);
  if (pc != 0) {
    // The context follows the signal number; before the popl %eax has
    // run, the number is still on the stack.
    if (pc == frame_pc_unwind(next_frame))
      return sp + 4;
    return sp;
  }
  pc = i386_linux_find_rt_sigtramp(next_frame);
  if (pc != 0) {
    // The handler's third argument points to the user context.
    CORE_ADDR ucontext_addr = read_memory_unsigned_integer(sp + 8, 4);
    return ucontext_addr + LINUX_UCONTEXT_SIGCONTEXT_OFFSET;
  }
  error("Couldn't recognize signal trampoline.");
}

// ---------------------------------------------------------------------------
// The kernel's system-call entry.  A program blocked in a system call
// stops inside __kernel_vsyscall of the system-call page, which is no
// file: without its symbols and call-frame information the frame would
// be taken for a frameless function whose return address is at esp,
// while the entry has pushed three registers above it.  What is left to
// run there is a known sequence (pops and a ret), which tells where the
// caller's registers are.

struct i386_linux_syscall_cache {
  i386_prologue_cache regs;
  CORE_ADDR ret_pc; // the address of the ret: the same all along the pops
};

static int i386_linux_syscall_scan(frame_info *next_frame, int regs[I386_LINUX_SYSCALL_MAX_POPS],
                                   CORE_ADDR *ret_pc)
{
  CORE_ADDR pc = frame_pc_unwind(next_frame);
  const char *name = nullptr;
  // A frame of a known function other than the entry is the other
  // unwinders' business.
  if (find_pc_partial_function(pc, &name, nullptr, nullptr) && name != nullptr &&
      strcmp(name, "__kernel_vsyscall") != 0)
    return -1;
  return i386_linux_syscall_return(pc, frame_code_reader(next_frame), regs, ret_pc);
}

static i386_linux_syscall_cache *i386_linux_syscall_cache_of(frame_info *next_frame,
                                                             void **this_cache)
{
  if (*this_cache != nullptr)
    return static_cast<i386_linux_syscall_cache *>(*this_cache);
  auto *cache = static_cast<i386_linux_syscall_cache *>(
      frame_obstack_zalloc(sizeof(i386_linux_syscall_cache)));
  i386_init_prologue_cache(&cache->regs);
  *this_cache = cache;
  int regs[I386_LINUX_SYSCALL_MAX_POPS];
  int pops = i386_linux_syscall_scan(next_frame, regs, &cache->ret_pc);
  if (pops < 0)
    error("Couldn't recognize the system-call entry.");
  CORE_ADDR sp = frame_unwind_register_unsigned(next_frame, I386_ESP_REGNUM);
  for (int i = 0; i < pops; i++)
    cache->regs.saved_at[regs[i]] = sp + 4 * i;
  cache->regs.saved_at[I386_EIP_REGNUM] = sp + 4 * pops;
  cache->regs.caller_sp = sp + 4 * (pops + 1);
  cache->regs.base = cache->regs.caller_sp - 8;
  return cache;
}

static void i386_linux_syscall_this_id(frame_info *next_frame, void **this_cache, frame_id *this_id)
{
  i386_linux_syscall_cache *cache = i386_linux_syscall_cache_of(next_frame, this_cache);
  *this_id = frame_id_build(cache->regs.caller_sp, cache->ret_pc);
}

static void i386_linux_syscall_prev_register(frame_info *next_frame, void **this_cache, int regnum,
                                             int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                                             int *realnump, void *valuep)
{
  i386_linux_syscall_cache *cache = i386_linux_syscall_cache_of(next_frame, this_cache);
  i386_frame_prev_register(next_frame, &cache->regs, regnum, optimizedp, lvalp, addrp, realnump,
                           valuep);
}

static const frame_unwind i386_linux_syscall_unwinder = {
    NORMAL_FRAME, i386_linux_syscall_this_id, i386_linux_syscall_prev_register, nullptr, nullptr};

static const frame_unwind *i386_linux_syscall_sniffer(frame_info *next_frame)
{
  int regs[I386_LINUX_SYSCALL_MAX_POPS];
  CORE_ADDR ret_pc;
  if (i386_linux_syscall_scan(next_frame, regs, &ret_pc) < 0)
    return nullptr;
  return &i386_linux_syscall_unwinder;
}

// The first object file with a minimal symbol NAME.
static objfile *lookup_minsym_any_objfile(const char *name)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->msymbols == nullptr)
      continue;
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(objf, m)
    {
      if (strcmp(m->ginfo.name, name) == 0)
        return objf;
    }
  }
  return nullptr;
}

CORE_ADDR hostrt_skip_solib_resolver(kivarch *, CORE_ADDR pc)
{
  objfile *resolver = lookup_minsym_any_objfile("_dl_runtime_resolve");
  if (resolver == nullptr)
    return 0;
  minimal_symbol *fixup = lookup_minimal_symbol("fixup", nullptr, resolver);
  if (fixup != nullptr && SYMBOL_VALUE_ADDRESS(fixup) == pc)
    return frame_pc_unwind(get_current_frame());
  return 0;
}

void i386_linux_osabi_init(kivarch_info info, kivarch *arch)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  i386_elf_init_abi(info, arch);
  set_kivarch_write_pc(arch, i386_linux_set_pc);
  set_kivarch_num_regs(arch, I386_LINUX_NUM_REGS);
  set_kivarch_register_name(arch, i386_linux_reg_name);
  set_kivarch_register_reggroup_p(arch, i386_linux_in_reggroup);
  tdep->gregset_offsets = i386_linux_gregset_reg_offset;
  tdep->gregset_count = I386_LINUX_NUM_REGS;
  tdep->sizeof_gregset = 68;
  tdep->jmpbuf_pc_offset = 20;
  tdep->sc_offsets = i386_linux_sc_reg_offset;
  tdep->is_sigtramp = i386_linux_is_sigtramp;
  tdep->sigcontext_at = i386_linux_sigcontext_at;
  tdep->sc_num_regs = 16;
  set_kivarch_skip_solib_resolver(arch, hostrt_skip_solib_resolver);
  frame_unwind_append_sniffer(arch, i386_linux_syscall_sniffer);
  set_solib_svr4_fetch_link_map_offsets(arch, svr4_ilp32_fetch_link_map_offsets);
}

void _initialize_i386_linux_tdep(void)
{
  kivarch_register_osabi(kox_arch_i386, 0, KIV_OSABI_LINUX, i386_linux_osabi_init);
}
