// User registers.

#include "debugger/symbols/user-regs.h"

#include <cstring>

#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/base/utils.h"

namespace {

// Gives names to values computed from a frame and numbers them after an architecture's raw and
// pseudo registers. Built-in entries sit in one global list, and an architecture gets its own copy
// when its data is built, or sooner if user_reg_add is called first. Name lookup yields a number,
// which value_of_user_reg turns back into a list position to find the reader to call. Because the
// number is a position, entries must only be added at the end.
struct user_reg {
  const char *name;
  user_reg_read_ftype *read;
  user_reg *next;
};

struct user_reg_list {
  user_reg *first;
  // Points at the null link that ends the list, which is first itself while the list is empty, so
  // append needs neither a walk nor a special case.
  user_reg **last;
};

// The built-in registers, on the heap for the life of the program.
user_reg_list builtin_user_regs = {nullptr, &builtin_user_regs.first};

void append(user_reg_list *list, user_reg *reg)
{
  reg->next = nullptr;
  *list->last = reg;
  list->last = &reg->next;
}

user_reg_list *new_arch_list(kivarch *arch)
{
  user_reg_list *list =
      static_cast<user_reg_list *>(kivarch_obstack_zalloc(arch, sizeof(user_reg_list)));
  // The zeroed block leaves last null, and append writes through it, so it must be set before the
  // first entry is added.
  list->last = &list->first;
  // Every architecture starts with the built-in registers known so far.
  for (user_reg *b = builtin_user_regs.first; b != nullptr; b = b->next) {
    // Entries are copied, not shared, because append rewrites next and would otherwise relink the
    // built-in list.
    user_reg *reg = static_cast<user_reg *>(kivarch_obstack_zalloc(arch, sizeof(user_reg)));
    reg->name = b->name;
    reg->read = b->read;
    append(list, reg);
  }
  return list;
}

void *user_regs_init(kivarch *arch)
{
  return new_arch_list(arch);
}

// Taken at program start: records size their data slots when allocated,
// and a back end may add user registers while its record is built.
kivarch_data_key *const user_regs_data = kivarch_data_register_post_init(user_regs_init);

user_reg_list *arch_list(kivarch *arch)
{
  return static_cast<user_reg_list *>(kivarch_data(arch, user_regs_data));
}

kivarch *current_arch_of(frame_info *)
{
  return current_kivarch;
}

int cooked_count(kivarch *arch)
{
  // This is also the number of the first user register: with 16 raw and 4 pseudo registers, user
  // registers start at 20.
  return kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
}

} // namespace

kivarch *(*user_reg_frame_arch)(frame_info *frame) = current_arch_of;

void user_reg_add_builtin(const char *name, user_reg_read_ftype *read)
{
  user_reg *reg = new user_reg;
  reg->name = name;
  reg->read = read;
  append(&builtin_user_regs, reg);
}

void user_reg_add(kivarch *arch, const char *name, user_reg_read_ftype *read)
{
  user_reg_list *list = arch_list(arch);
  if (list == nullptr) {
    // Still being built: its data slot stays empty until it is done.
    list = new_arch_list(arch);
    deprecated_set_kivarch_data(arch, user_regs_data, list);
  }
  user_reg *reg = static_cast<user_reg *>(kivarch_obstack_zalloc(arch, sizeof(user_reg)));
  reg->name = name;
  reg->read = read;
  append(list, reg);
}

int user_reg_map_name_to_regnum(kivarch *arch, const char *name, int len)
{
  if (len < 0)
    len = (int)strlen(name);
  int count = cooked_count(arch);
  for (int i = 0; i < count; i++) {
    const char *r = kivarch_register_name(arch, i);
    // Comparing lengths as well keeps "sp" from matching a longer name that starts with it.
    if (r != nullptr && (int)strlen(r) == len && strncmp(r, name, len) == 0)
      return i;
  }
  user_reg_list *list = arch_list(arch);
  int n = 0;
  for (user_reg *reg = list != nullptr ? list->first : nullptr; reg != nullptr;
       reg = reg->next, n++)
    if ((int)strlen(reg->name) == len && strncmp(reg->name, name, len) == 0)
      return count + n;
  return -1;
}

const char *user_reg_map_regnum_to_name(kivarch *arch, int regnum)
{
  if (regnum < 0)
    return nullptr;
  int count = cooked_count(arch);
  if (regnum < count)
    return kivarch_register_name(arch, regnum);
  user_reg_list *list = arch_list(arch);
  // With a count of 20, register 22 gives n = 2, which the loop counts down to reach the third
  // entry.
  int n = regnum - count;
  for (user_reg *reg = list != nullptr ? list->first : nullptr; reg != nullptr;
       reg = reg->next, n--)
    if (n == 0)
      return reg->name;
  return nullptr;
}

value *value_of_user_reg(int regnum, frame_info *frame)
{
  kivarch *arch = user_reg_frame_arch(frame);
  user_reg_list *list = arch_list(arch);
  user_reg *reg = list != nullptr ? list->first : nullptr;
  for (int n = regnum - cooked_count(arch); reg != nullptr && n > 0; n--)
    reg = reg->next;
  // A number below the count leaves the loop above standing on the first entry, so it is rejected
  // here. A number past the end has already walked to null.
  if (regnum < cooked_count(arch))
    reg = nullptr;
  if (reg == nullptr)
    internal_error("user-regs", __LINE__, "%s: Assertion `%s' failed.", "value_of_user_reg",
                   "reg != NULL");
  return reg->read(frame);
}

void _initialize_user_regs(void)
{
  value_frames.value_of_user_reg = value_of_user_reg;
}
