// Register groups and their listing.

#include "debugger/symbols/reggroups.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

struct reggroup {
  const char *name;
  enum reggroup_type type;
};

static reggroup general_group = {"general", USER_REGGROUP};
static reggroup float_group = {"float", USER_REGGROUP};
static reggroup system_group = {"system", USER_REGGROUP};
static reggroup vector_group = {"vector", USER_REGGROUP};
static reggroup all_group = {"all", USER_REGGROUP};
static reggroup save_group = {"save", INTERNAL_REGGROUP};
static reggroup restore_group = {"restore", INTERNAL_REGGROUP};

reggroup *const general_reggroup = &general_group;
reggroup *const float_reggroup = &float_group;
reggroup *const system_reggroup = &system_group;
reggroup *const vector_reggroup = &vector_group;
reggroup *const all_reggroup = &all_group;
reggroup *const save_reggroup = &save_group;
reggroup *const restore_reggroup = &restore_group;

reggroup *reggroup_new(const char *name, enum reggroup_type type)
{
  reggroup *group = new reggroup;
  group->name = name;
  group->type = type;
  return group;
}

const char *reggroup_name(const reggroup *group)
{
  return group->name;
}

enum reggroup_type reggroup_type(const reggroup *group)
{
  return group->type;
}

// One architecture's list, on its obstack.
struct reggroup_el {
  reggroup *group;
  reggroup_el *next;
};

struct reggroups {
  reggroup_el *first;
  reggroup_el **last;
};

static reggroups *new_group_list(kivarch *arch)
{
  reggroups *groups = static_cast<reggroups *>(kivarch_obstack_zalloc(arch, sizeof(reggroups)));
  groups->last = &groups->first;
  return groups;
}

static void *reggroups_init(kivarch *arch)
{
  return new_group_list(arch);
}

// The key is registered before any architecture can be made (back ends
// add groups while their records are built, and every record sizes its
// data slots when it is allocated), so it is taken at program start
// rather than in the module initialiser.
static kivarch_data_key *const reggroups_data = kivarch_data_register_post_init(reggroups_init);

void reggroup_add(kivarch *arch, reggroup *group)
{
  if (group == nullptr)
    internal_error(__FILE__, __LINE__, "reggroups");
  reggroups *groups = static_cast<reggroups *>(kivarch_data(arch, reggroups_data));
  if (groups == nullptr) {
    // Still being built: its data slot is empty until the record is done.
    groups = new_group_list(arch);
    deprecated_set_kivarch_data(arch, reggroups_data, groups);
  }
  reggroup_el *el = static_cast<reggroup_el *>(kivarch_obstack_zalloc(arch, sizeof(reggroup_el)));
  el->group = group;
  *groups->last = el;
  groups->last = &el->next;
}

// The list an architecture that adds no groups uses.
static reggroup_el *default_groups(void)
{
  static reggroup_el els[7];
  static bool made = false;
  if (!made) {
    reggroup *order[] = {general_reggroup, float_reggroup, system_reggroup, vector_reggroup,
                         all_reggroup,     save_reggroup,  restore_reggroup};
    for (int i = 0; i < 7; i++) {
      els[i].group = order[i];
      els[i].next = i + 1 < 7 ? &els[i + 1] : nullptr;
    }
    made = true;
  }
  return &els[0];
}

reggroup *reggroup_next(kivarch *arch, reggroup *last)
{
  reggroups *groups = static_cast<reggroups *>(kivarch_data(arch, reggroups_data));
  kiv_assert(groups != NULL);
  reggroup_el *el = groups->first != nullptr ? groups->first : default_groups();
  if (last == nullptr)
    return el->group;
  for (; el != nullptr; el = el->next)
    if (el->group == last)
      return el->next != nullptr ? el->next->group : nullptr;
  return nullptr;
}

int default_register_reggroup_p(kivarch *arch, int regnum, reggroup *group)
{
  const char *name = kivarch_register_name(arch, regnum);
  if (name == nullptr || *name == '\0')
    return 0;
  if (group == all_reggroup)
    return 1;
  type *t = kivarch_register_type(arch, regnum);
  int vector_p = TYPE_VECTOR(t) != 0;
  int float_p = TYPE_CODE(t) == TYPE_CODE_FLT;
  if (group == float_reggroup)
    return float_p;
  if (group == vector_reggroup)
    return vector_p;
  if (group == general_reggroup)
    return !float_p && !vector_p;
  if (group == save_reggroup || group == restore_reggroup)
    return regnum < kivarch_num_regs(arch);
  return 0;
}

static void reggroups_dump(kivarch *arch, ui_file *file)
{
  fprintf_unfiltered(file, " %-10s", "Group");
  fprintf_unfiltered(file, " %-10s", "Type");
  fprintf_unfiltered(file, "\n");
  for (reggroup *group = reggroup_next(arch, nullptr); group != nullptr;
       group = reggroup_next(arch, group)) {
    fprintf_unfiltered(file, " %-10s", reggroup_name(group));
    switch (reggroup_type(group)) {
    case USER_REGGROUP: fprintf_unfiltered(file, " %-10s", "user"); break;
    case INTERNAL_REGGROUP: fprintf_unfiltered(file, " %-10s", "internal"); break;
    default: internal_error(__FILE__, __LINE__, "bad switch");
    }
    fprintf_unfiltered(file, "\n");
  }
}

static void maintenance_print_reggroups(char *args, int)
{
  print_to_file_or_stdout(args, "maintenance print reggroups",
                          [](ui_file *file) { reggroups_dump(current_kivarch, file); });
}

void _initialize_reggroup(void)
{
  kivarch_upper_defaults.register_reggroup_p = default_register_reggroup_p;
  add_cmd("reggroups", class_maintenance, maintenance_print_reggroups,
          "Print the internal register group names.\nTakes an optional file parameter.",
          &maintenanceprintlist);
}
