// The dummy-frame stack and its unwinder.

#include "debugger/targets/frame/dummy-frame.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

namespace {

struct dummy_frame {
  dummy_frame *next;
  frame_id id;
  regcache *regs; // the caller's registers, owned
};

dummy_frame *dummy_frame_stack;

void free_dummy_frame(dummy_frame *d)
{
  regcache_xfree(d->regs);
  delete d;
}

// The per-frame cache of the unwinder: the frame's id and the saved
// registers of the entry that claimed it.
struct dummy_frame_cache {
  frame_id this_id;
  regcache *prev_regcache;
};

int dummy_frame_sniffer(const frame_unwind *, frame_info *next_frame, void **this_prologue_cache)
{
  if (dummy_frame_stack == nullptr)
    return 0;
  // The id the frame would have if it were a dummy frame; only an entry
  // with exactly that id makes it one.
  frame_id this_id = kivarch_unwind_dummy_id(get_frame_arch(next_frame), next_frame);
  for (dummy_frame *d = dummy_frame_stack; d != nullptr; d = d->next) {
    if (!frame_id_eq(d->id, this_id))
      continue;
    dummy_frame_cache *cache =
        static_cast<dummy_frame_cache *>(frame_obstack_zalloc(sizeof(dummy_frame_cache)));
    cache->this_id = this_id;
    cache->prev_regcache = d->regs;
    *this_prologue_cache = cache;
    return 1;
  }
  return 0;
}

void dummy_frame_this_id(frame_info *, void **this_prologue_cache, frame_id *this_id)
{
  dummy_frame_cache *cache = static_cast<dummy_frame_cache *>(*this_prologue_cache);
  if (cache == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "dummy_frame_this_id",
                   "cache != NULL");
  *this_id = cache->this_id;
}

void dummy_frame_prev_register(frame_info *, void **this_prologue_cache, int regnum,
                               int *optimizedp, int *lvalp, CORE_ADDR *addrp, int *realnump,
                               void *bufferp)
{
  dummy_frame_cache *cache = static_cast<dummy_frame_cache *>(*this_prologue_cache);
  if (cache == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "dummy_frame_prev_register",
                   "cache != NULL");
  // The caller's registers were saved whole; none is in memory.
  *optimizedp = 0;
  *lvalp = 0;
  *addrp = 0;
  *realnump = -1;
  if (bufferp != nullptr)
    regcache_cooked_read(cache->prev_regcache, regnum, bufferp);
}

const frame_unwind dummy_frame_unwinder = {
    DUMMY_FRAME, dummy_frame_this_id, dummy_frame_prev_register, nullptr, dummy_frame_sniffer,
};

void fprint_dummy_frames(ui_file *file)
{
  for (dummy_frame *d = dummy_frame_stack; d != nullptr; d = d->next) {
    kiv_print_host_address(d, file);
    fprintf_unfiltered(file, ":");
    fprintf_unfiltered(file, " id=");
    fprint_frame_id(file, d->id);
    fprintf_unfiltered(file, "\n");
  }
}

void maintenance_print_dummy_frames(char *args, int)
{
  print_to_file_or_stdout(args, "maintenance print dummy-frames", fprint_dummy_frames);
}

} // namespace

void dummy_frame_push(regcache *caller_regcache, const frame_id *dummy_id)
{
  // Entries inner than the new frame belong to calls whose frames are
  // gone from the stack (a longjmp out of the called function, or an
  // error that abandoned the call).
  while (dummy_frame_stack != nullptr && frame_id_inner(dummy_frame_stack->id, *dummy_id)) {
    dummy_frame *stale = dummy_frame_stack;
    dummy_frame_stack = stale->next;
    free_dummy_frame(stale);
  }
  dummy_frame *d = new dummy_frame{dummy_frame_stack, *dummy_id, caller_regcache};
  dummy_frame_stack = d;
}

int deprecated_pc_in_call_dummy(CORE_ADDR pc)
{
  CORE_ADDR decr = kivarch_decr_pc_after_break(current_kivarch);
  for (dummy_frame *d = dummy_frame_stack; d != nullptr; d = d->next)
    if (pc >= d->id.code_addr && pc <= d->id.code_addr + decr)
      return 1;
  return 0;
}

int dummy_frame_count(void)
{
  int n = 0;
  for (dummy_frame *d = dummy_frame_stack; d != nullptr; d = d->next)
    n++;
  return n;
}

void _initialize_dummy_frame(void)
{
  dummy_frame_unwind = &dummy_frame_unwinder;
  add_cmd("dummy-frames", class_maintenance, maintenance_print_dummy_frames,
          "Print the contents of the internal dummy-frame stack.", &maintenanceprintlist);
}
