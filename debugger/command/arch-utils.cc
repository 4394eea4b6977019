// Choosing the architecture and the generic methods that need the type
// system.  The vector itself lives in the base layer, which registers no
// commands, so its "set debug arch" setting is added here.

#include "debugger/command/arch-utils.h"

#include <cstring>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/kiv-events.h"
#include "debugger/command/osabi.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"

struct arch_type_ops arch_type_ops;
unsigned char processing_tzo_compilation;

// The configured defaults: the i386 machine and the little-endian ELF
// vector, and the target triplet.
static const kox_arch_info *default_kox_arch = &kox_i386_arch;
static const kox_target *const default_kox_vector = &kox_elf32_i386_vec;
static const char target_name[] = "i686-pc-linux-gnu";

static int endian_auto = 1;
static int user_byte_order = KIVARCH_BIG_ENDIAN;
static const char endian_big[] = "big";
static const char endian_little[] = "little";
static const char endian_auto_name[] = "auto";
static const char *const endian_enum[] = {endian_big, endian_little, endian_auto_name, nullptr};
static const char *endian_setting;

static int architecture_auto = 1;
static const char *architecture_setting;

int selected_byte_order(void)
{
  return endian_auto ? KIVARCH_UNKNOWN_ENDIAN : user_byte_order;
}

const char *selected_architecture_name(void)
{
  return architecture_auto ? nullptr : architecture_setting;
}

static const char *printable(const kox_arch_info *info)
{
  return info != nullptr ? info->printable_name : "(null)";
}

// ---------------------------------------------------------------------------
// Selection.

void kivarch_info_fill(kivarch *old_arch, kivarch_info *info)
{
  if (info->kox_arch_info == nullptr) {
    if (!architecture_auto && old_arch != nullptr)
      info->kox_arch_info = old_arch->kox_arch_info;
    else if (info->akox != nullptr && kox_get_arch(info->akox) != kox_arch_unknown &&
             static_cast<int>(kox_get_arch(info->akox)) != 1)
      info->kox_arch_info = kox_get_arch_info(info->akox);
    else if (old_arch != nullptr)
      info->kox_arch_info = old_arch->kox_arch_info;
  }

  if (info->byte_order == KIVARCH_UNKNOWN_ENDIAN) {
    if (!endian_auto && old_arch != nullptr)
      info->byte_order = old_arch->byte_order;
    else if (info->akox != nullptr) {
      kox_endian order = info->akox->target_vector->byteorder;
      info->byte_order = order == KOX_ENDIAN_BIG      ? KIVARCH_BIG_ENDIAN
                         : order == KOX_ENDIAN_LITTLE ? KIVARCH_LITTLE_ENDIAN
                                                      : KIVARCH_UNKNOWN_ENDIAN;
    }
    if (info->byte_order == KIVARCH_UNKNOWN_ENDIAN && old_arch != nullptr)
      info->byte_order = old_arch->byte_order;
  }

  info->osabi = kivarch_lookup_osabi(info->akox);

  if (info->kox_arch_info == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "kivarch_info_fill",
                   "info->kox_arch_info != NULL");
}

static kivarch *find_arch_by_info(kivarch *old_arch, kivarch_info info)
{
  if (current_kivarch != nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "find_arch_by_info",
                   "current_kivarch == NULL");
  kivarch_info_fill(old_arch, &info);

  if (kivarch_debug) {
    fprintf_unfiltered(kiv_stdlog, "find_arch_by_info: info.kox_arch_info %s\n",
                       printable(info.kox_arch_info));
    fprintf_unfiltered(kiv_stdlog, "find_arch_by_info: info.byte_order %d (%s)\n", info.byte_order,
                       info.byte_order == KIVARCH_BIG_ENDIAN      ? "big"
                       : info.byte_order == KIVARCH_LITTLE_ENDIAN ? "little"
                                                                  : "default");
    fprintf_unfiltered(kiv_stdlog, "find_arch_by_info: info.osabi %d (%s)\n", info.osabi,
                       kivarch_osabi_name(info.osabi));
    fprintf_unfiltered(kiv_stdlog, "find_arch_by_info: info.akox 0x%lx\n",
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info.akox)));
    fprintf_unfiltered(kiv_stdlog, "find_arch_by_info: info.tdep_info 0x%lx\n",
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(info.tdep_info)));
  }

  kivarch_registration *rego = kivarch_find_registration(info.kox_arch_info->arch);
  if (rego == nullptr) {
    if (kivarch_debug)
      fprintf_unfiltered(kiv_stdlog, "find_arch_by_info: No matching architecture\n");
    return nullptr;
  }

  kivarch_list **arches = kivarch_registration_arches(rego);
  kivarch *new_arch = kivarch_registration_init(rego)(info, *arches);
  if (new_arch == nullptr) {
    if (kivarch_debug)
      fprintf_unfiltered(kiv_stdlog, "find_arch_by_info: Target rejected architecture\n");
    return nullptr;
  }

  if (new_arch->initialized_p) {
    if (kivarch_debug)
      fprintf_unfiltered(kiv_stdlog,
                         "find_arch_by_info: Previous architecture 0x%08lx (%s) selected\n",
                         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(new_arch)),
                         printable(new_arch->kox_arch_info));
    kivarch_list **list = arches;
    while (*list != nullptr && (*list)->kivarch != new_arch)
      list = &(*list)->next;
    if (!((*list) != nullptr && (*list)->kivarch == new_arch))
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "find_arch_by_info",
                     "(*list) != NULL && (*list)->kivarch == new_kivarch");
    kivarch_list *node = *list;
    *list = node->next;
    node->next = *arches;
    *arches = node;
    return new_arch;
  }

  if (kivarch_debug)
    fprintf_unfiltered(kiv_stdlog, "find_arch_by_info: New architecture 0x%08lx (%s) selected\n",
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(new_arch)),
                       printable(new_arch->kox_arch_info));
  kivarch_list *node =
      static_cast<kivarch_list *>(kivarch_obstack_zalloc(new_arch, sizeof(kivarch_list)));
  node->kivarch = new_arch;
  node->next = *arches;
  *arches = node;
  new_arch->tdep_dump = kivarch_registration_dump(rego);
  verify_kivarch(new_arch);
  new_arch->initialized_p = 1;

  current_kivarch = new_arch;
  init_swapped_globals();
  current_kivarch_swap_out_hack();

  if (kivarch_debug)
    kivarch_dump(new_arch, kiv_stdlog);
  return new_arch;
}

kivarch *kivarch_find_by_info(kivarch_info info)
{
  kivarch *old_arch = current_kivarch_swap_out_hack();
  kivarch *new_arch;
  try {
    new_arch = find_arch_by_info(old_arch, info);
  } catch (...) {
    // Leave the old record current whatever the back end did.
    current_kivarch = nullptr;
    current_kivarch_swap_in_hack(old_arch);
    throw;
  }
  if (current_kivarch != nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "kivarch_find_by_info",
                   "current_kivarch == NULL");
  current_kivarch_swap_in_hack(old_arch);
  return new_arch;
}

void deprecated_current_kivarch_select_hack(kivarch *new_kivarch)
{
  if (new_kivarch == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.",
                   "deprecated_current_kivarch_select_hack", "new_kivarch != NULL");
  if (current_kivarch == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.",
                   "deprecated_current_kivarch_select_hack", "current_kivarch != NULL");
  if (!new_kivarch->initialized_p)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.",
                   "deprecated_current_kivarch_select_hack", "new_kivarch->initialized_p");
  current_kivarch_swap_out_hack();
  current_kivarch_swap_in_hack(new_kivarch);
  architecture_changed_event();
}

int kivarch_update_p(kivarch_info info)
{
  kivarch *new_arch = kivarch_find_by_info(info);
  if (new_arch == nullptr) {
    if (kivarch_debug)
      fprintf_unfiltered(kiv_stdlog, "kivarch_update_p: Architecture not found\n");
    return 0;
  }
  if (new_arch == current_kivarch) {
    if (kivarch_debug)
      fprintf_unfiltered(kiv_stdlog, "kivarch_update_p: Architecture 0x%08lx (%s) unchanged\n",
                         static_cast<unsigned long>(reinterpret_cast<uintptr_t>(new_arch)),
                         printable(new_arch->kox_arch_info));
    return 1;
  }
  if (kivarch_debug)
    fprintf_unfiltered(kiv_stdlog, "kivarch_update_p: New architecture 0x%08lx (%s) selected\n",
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(new_arch)),
                       printable(new_arch->kox_arch_info));
  deprecated_current_kivarch_select_hack(new_arch);
  return 1;
}

kivarch *kivarch_from_kox(kox *abfd)
{
  kivarch_info info;
  kivarch_info_init(&info);
  info.akox = abfd;
  return kivarch_find_by_info(info);
}

void set_kivarch_from_file(kox *abfd)
{
  kivarch *arch = kivarch_from_kox(abfd);
  if (arch == nullptr)
    error("Architecture of file not recognized.\n");
  deprecated_current_kivarch_select_hack(arch);
}

// ---------------------------------------------------------------------------
// set/show endian and architecture.

static void print_endian_setting(char *, int)
{
  const char *order = kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN ? "big" : "little";
  if (endian_auto)
    printf_unfiltered("The target endianness is set automatically (currently %s endian)\n", order);
  else
    printf_unfiltered("The target is assumed to be %s endian\n", order);
}

static void set_endian(char *, int from_tty, cmd_entry *)
{
  if (endian_setting == endian_auto_name)
    endian_auto = 1;
  else if (endian_setting == endian_little || endian_setting == endian_big) {
    bool little = endian_setting == endian_little;
    endian_auto = 0;
    user_byte_order = little ? KIVARCH_LITTLE_ENDIAN : KIVARCH_BIG_ENDIAN;
    kivarch_info info;
    kivarch_info_init(&info);
    info.byte_order = user_byte_order;
    if (!kivarch_update_p(info))
      printf_unfiltered(little ? "Little endian target not supported by KIV\n"
                               : "Big endian target not supported by KIV\n");
  } else
    internal_error(__FILE__, __LINE__, "set_endian: bad value");
  print_endian_setting(nullptr, from_tty);
}

static void print_architecture_setting(char *, int)
{
  const char *name = printable(kivarch_kox_arch_info(current_kivarch));
  if (architecture_auto)
    printf_unfiltered("The target architecture is set automatically (currently %s)\n", name);
  else
    printf_unfiltered("The target architecture is assumed to be %s\n", name);
}

static void set_architecture(char *, int from_tty, cmd_entry *)
{
  if (strcmp(architecture_setting, "auto") == 0)
    architecture_auto = 1;
  else {
    kivarch_info info;
    kivarch_info_init(&info);
    info.kox_arch_info = kox_scan_arch(architecture_setting);
    if (info.kox_arch_info == nullptr)
      internal_error(__FILE__, __LINE__, "set_architecture: kox_scan_arch failed");
    if (kivarch_update_p(info))
      architecture_auto = 0;
    else
      printf_unfiltered("Architecture `%s' not recognized.\n", architecture_setting);
  }
  print_architecture_setting(nullptr, from_tty);
}

void initialize_current_architecture(void)
{
  const char **arches = kivarch_printable_names();
  kivarch_info info;
  kivarch_info_init(&info);

  if (default_kox_arch != nullptr)
    info.kox_arch_info = default_kox_arch;
  else {
    const char *chosen = arches[0];
    if (chosen == nullptr)
      internal_error(__FILE__, __LINE__, "initialize_current_architecture: No arch");
    for (const char **name = arches; *name != nullptr; name++)
      if (strcmp(*name, chosen) < 0)
        chosen = *name;
    info.kox_arch_info = kox_scan_arch(chosen);
    if (info.kox_arch_info == nullptr)
      internal_error(__FILE__, __LINE__, "initialize_current_architecture: Arch not found");
  }

  const kox_target *vector = default_kox_vector;
  if (vector != nullptr &&
      (vector->byteorder == KOX_ENDIAN_BIG || vector->byteorder == KOX_ENDIAN_LITTLE))
    info.byte_order =
        vector->byteorder == KOX_ENDIAN_BIG ? KIVARCH_BIG_ENDIAN : KIVARCH_LITTLE_ENDIAN;
  else {
    const char *dash = strchr(target_name, '-');
    if (dash != nullptr && dash - target_name >= 2 && strncmp(dash - 2, "el", 2) == 0)
      info.byte_order = KIVARCH_LITTLE_ENDIAN;
    else
      info.byte_order = KIVARCH_BIG_ENDIAN;
  }

  if (!kivarch_update_p(info))
    internal_error(__FILE__, __LINE__,
                   "initialize_current_architecture: Selection of initial architecture failed");

  // The names, with "auto" appended, stay for the life of the command.
  int count = 0;
  while (arches[count] != nullptr)
    count++;
  arches = static_cast<const char **>(xrealloc(arches, (count + 2) * sizeof(char *)));
  arches[count] = "auto";
  arches[count + 1] = nullptr;
  architecture_setting = "auto";
  cmd_entry *c = add_set_enum_cmd("architecture", class_support, arches, &architecture_setting,
                                  "Set architecture of target.", &setlist);
  set_cmd_sfunc(c, set_architecture);
  add_alias_cmd("processor", "architecture", class_support, 1, &setlist);
  add_cmd("architecture", class_support, print_architecture_setting,
          "Show the current target architecture", &showlist);
}

// ---------------------------------------------------------------------------
// Generic methods.

int always_use_struct_convention(int, type *)
{
  return 1;
}

int core_addr_lessthan(CORE_ADDR lhs, CORE_ADDR rhs)
{
  return lhs < rhs;
}

int core_addr_greaterthan(CORE_ADDR lhs, CORE_ADDR rhs)
{
  return lhs > rhs;
}

int legacy_pc_in_sigtramp(CORE_ADDR, const char *name)
{
  return name != nullptr && strcmp(name, "_sigtramp") == 0;
}

enum {
  TYPE_CODE_ARRAY = 2,
  TYPE_CODE_STRUCT = 3,
  TYPE_CODE_UNION = 4,
  TYPE_CODE_SET = 10,
  TYPE_CODE_BITSTRING = 13
};

static int type_code(type *t)
{
  if (arch_type_ops.code == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "type_code",
                   "arch_type_ops.code != NULL");
  return arch_type_ops.code(t);
}

return_value_convention legacy_return_value(kivarch *, type *valtype, regcache *regcache,
                                            void *readbuf, const void *writebuf)
{
  int code = type_code(valtype);
  int struct_return =
      (code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION) &&
      kivarch_deprecated_use_struct_convention(current_kivarch, 0, valtype);
  if (writebuf != nullptr) {
    if (struct_return)
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "legacy_return_value",
                     "!struct_return");
    if (code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION)
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "legacy_return_value",
                     "TYPE_CODE (valtype) != TYPE_CODE_STRUCT && TYPE_CODE (valtype) != "
                     "TYPE_CODE_UNION");
    kivarch_store_return_value(current_kivarch, valtype, regcache, writebuf);
  }
  if (readbuf != nullptr) {
    if (struct_return)
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "legacy_return_value",
                     "!struct_return");
    kivarch_extract_return_value(current_kivarch, valtype, regcache, readbuf);
  }
  return struct_return ? RETURN_VALUE_STRUCT_CONVENTION : RETURN_VALUE_REGISTER_CONVENTION;
}

static void check_register_range(const char *function, int regnum)
{
  int total = kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch);
  if (!(regnum >= 0 && regnum < total))
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", function,
                   "regnum >= 0 && regnum < NUM_REGS + NUM_PSEUDO_REGS");
}

int generic_register_size(int regnum)
{
  check_register_range("generic_register_size", regnum);
  if (arch_type_ops.length == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "generic_register_size",
                   "arch_type_ops.length != NULL");
  return arch_type_ops.length(kivarch_register_type(current_kivarch, regnum));
}

int generic_register_byte(int regnum)
{
  check_register_range("generic_register_byte", regnum);
  int byte = 0;
  for (int i = 0; i < regnum; i++)
    byte += generic_register_size(i);
  return byte;
}

int default_stabs_argument_has_addr(kivarch *, type *t)
{
  if (!kivarch_deprecated_reg_struct_has_addr_p(current_kivarch) ||
      !kivarch_deprecated_reg_struct_has_addr(current_kivarch, processing_tzo_compilation, t))
    return 0;
  if (arch_type_ops.check_typedef != nullptr)
    t = arch_type_ops.check_typedef(t);
  int code = type_code(t);
  return code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION || code == TYPE_CODE_SET ||
         code == TYPE_CODE_BITSTRING;
}

// ---------------------------------------------------------------------------
// Start-up.

void _initialize_kivarch_utils(void)
{
  kivarch_upper_defaults.deprecated_register_byte = generic_register_byte;
  kivarch_upper_defaults.return_value = legacy_return_value;
  kivarch_upper_defaults.stabs_argument_has_addr = default_stabs_argument_has_addr;
  startup_kivarch.deprecated_register_byte = generic_register_byte;
  startup_kivarch.stabs_argument_has_addr = default_stabs_argument_has_addr;

  endian_setting = endian_auto_name;
  cmd_entry *c = add_set_enum_cmd("endian", class_support, endian_enum, &endian_setting,
                                  "Set endianness of target.", &setlist);
  set_cmd_sfunc(c, set_endian);
  add_cmd("endian", class_support, print_endian_setting, "Show the current byte-order", &showlist);
}

void _initialize_kivarch(void)
{
  cmd_entry *c = add_set_cmd("arch", class_maintenance, var_zinteger, &kivarch_debug,
                             "Set architecture debugging.\n"
                             "When non-zero, architecture debugging is enabled.",
                             &setdebuglist);
  deprecated_add_show_from_set(c, &showdebuglist);
  c = add_set_cmd("archdebug", class_maintenance, var_zinteger, &kivarch_debug,
                  "Set architecture debugging.\n"
                  "When non-zero, architecture debugging is enabled.",
                  &setlist);
  deprecate_cmd(c, "set debug arch");
  deprecate_cmd(deprecated_add_show_from_set(c, &showlist), "show debug arch");
}
