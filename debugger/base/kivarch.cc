// The architecture vector, its registry of back ends, per-architecture
// data and swapped globals.

#include "debugger/base/kivarch.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "utility/floatformat.h"
#include "utility/objalloc.h"

int kivarch_debug = 0;

kivarch_upper_default_methods kivarch_upper_defaults;

static kivarch make_startup_kivarch(void)
{
  kivarch a;
  memset(&a, 0, sizeof a);
  a.initialized_p = 1;
  a.kox_arch_info = &kox_default_arch_struct;
  a.byte_order = KIVARCH_BIG_ENDIAN;
  a.short_bit = 16;
  a.int_bit = 32;
  a.long_bit = 32;
  a.long_long_bit = 64;
  a.float_bit = 32;
  a.double_bit = 64;
  a.long_double_bit = 96;
  a.ptr_bit = 32;
  a.addr_bit = 32;
  a.kox_vma_bit = 32;
  a.char_signed = 1;
  a.sp_regnum = -1;
  a.pc_regnum = -1;
  a.ps_regnum = -1;
  a.deprecated_fp_regnum = -1;
  a.remote_translate_xfer_address = generic_remote_translate_xfer_address;
  a.convert_from_func_ptr_addr = convert_from_func_ptr_addr_identity;
  a.skip_solib_resolver = generic_skip_solib_resolver;
  a.in_function_epilogue_p = generic_in_function_epilogue_p;
  a.name_of_malloc = "malloc";
  // The register-byte, register-printing, stabs-argument, argument-building
  // and register-group defaults are installed by their modules (see
  // kivarch_upper_defaults).
  return a;
}

kivarch startup_kivarch = make_startup_kivarch();
kivarch *current_kivarch = &startup_kivarch;

// An internal error in the assertion shape.
[[noreturn]] static void kv_fail(const char *function, const char *condition)
{
  internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", function, condition);
}

static inline void kv_check(kivarch *arch, const char *function)
{
  if (arch == nullptr)
    kv_fail(function, "kivarch != NULL");
}

static inline void kv_trace(const char *getter)
{
  if (kivarch_debug >= 2)
    fprintf_unfiltered(kiv_stdlog, "%s called\n", getter);
}

// The getters, setters and predicates.
static bool kv_value_invalid(const char *must, const kivarch *arch)
{
  if (must == nullptr)
    return false;
  if (strcmp(must, "kivarch->addr_bit != 0") == 0)
    return arch->addr_bit == 0;
  if (strcmp(must, "kivarch->char_signed != -1") == 0)
    return arch->char_signed == -1;
  return arch->num_regs == -1;
}

#define KV_DEFINE_V(T, name, legacy, print, must)                                                  \
  T kivarch_##name(kivarch *arch)                                                                  \
  {                                                                                                \
    kv_check(arch, "kivarch_" #name);                                                              \
    if (kv_value_invalid(must, arch))                                                              \
      kv_fail("kivarch_" #name, must);                                                             \
    kv_trace("kivarch_" #name);                                                                    \
    return arch->name;                                                                             \
  }                                                                                                \
  void set_kivarch_##name(kivarch *arch, T name)                                                   \
  {                                                                                                \
    arch->name = name;                                                                             \
  }

// Predicates: deprecated_register_byte and return_value count as provided
// only when they hold something other than their generic default.
static int kv_provided(kivarch *arch, const void *slot, const char *name)
{
  if (strcmp(name, "deprecated_register_byte") == 0)
    return slot != nullptr &&
           slot != reinterpret_cast<const void *>(kivarch_upper_defaults.deprecated_register_byte);
  if (strcmp(name, "return_value") == 0)
    return slot != nullptr &&
           slot != reinterpret_cast<const void *>(kivarch_upper_defaults.return_value);
  (void)arch;
  return slot != nullptr;
}

#define KV_PRED(name)                                                                              \
  int kivarch_##name##_p(kivarch *arch)                                                            \
  {                                                                                                \
    kv_check(arch, "kivarch_" #name "_p");                                                         \
    return kv_provided(arch, reinterpret_cast<const void *>(arch->name), #name);                   \
  }

#define KV_DEFINE_R(name, ret, params, args, pred, legacy, fixed)                                  \
  ret kivarch_##name(kivarch *arch KV_P params)                                                    \
  {                                                                                                \
    kv_check(arch, "kivarch_" #name);                                                              \
    if (arch->name == nullptr)                                                                     \
      kv_fail("kivarch_" #name, "kivarch->" #name " != NULL");                                     \
    kv_trace("kivarch_" #name);                                                                    \
    return arch->name args;                                                                        \
  }                                                                                                \
  void set_kivarch_##name(kivarch *arch, kivarch_##name##_ftype *name)                             \
  {                                                                                                \
    arch->name = name;                                                                             \
  }                                                                                                \
  KV_IF_##pred(KV_PRED(name))

#define KV_DEFINE_RA(name, ret, params, args, pred)                                                \
  ret kivarch_##name(kivarch *arch KV_P params)                                                    \
  {                                                                                                \
    kv_check(arch, "kivarch_" #name);                                                              \
    if (arch->name == nullptr)                                                                     \
      kv_fail("kivarch_" #name, "kivarch->" #name " != NULL");                                     \
    kv_trace("kivarch_" #name);                                                                    \
    return arch->name(arch KV_P args);                                                             \
  }                                                                                                \
  void set_kivarch_##name(kivarch *arch, kivarch_##name##_ftype *name)                             \
  {                                                                                                \
    arch->name = name;                                                                             \
  }                                                                                                \
  KV_IF_##pred(KV_PRED(name))

// Arguments of an RA routine pass straight through KV_P.
KIVARCH_VALUES_1(KV_DEFINE_V)
KIVARCH_ROUTINES_1(KV_DEFINE_R, KV_DEFINE_RA, KV_DEFINE_V)
KIVARCH_ROUTINES_2(KV_DEFINE_R, KV_DEFINE_RA, KV_DEFINE_V)

kivarch_unwind_dummy_id_ftype *kivarch_unwind_dummy_id_method(kivarch *arch)
{
  kv_check(arch, "kivarch_unwind_dummy_id");
  if (arch->unwind_dummy_id == nullptr)
    kv_fail("kivarch_unwind_dummy_id", "kivarch->unwind_dummy_id != NULL");
  kv_trace("kivarch_unwind_dummy_id");
  return arch->unwind_dummy_id;
}

void set_kivarch_unwind_dummy_id(kivarch *arch, kivarch_unwind_dummy_id_ftype *fn)
{
  arch->unwind_dummy_id = fn;
}

KV_PRED(unwind_dummy_id)

struct kivarch_tdep *kivarch_tdep(kivarch *arch)
{
  kv_trace("kivarch_tdep");
  return arch->tdep;
}

const kox_arch_info *kivarch_kox_arch_info(kivarch *arch)
{
  kv_check(arch, "kivarch_kox_arch_info");
  kv_trace("kivarch_kox_arch_info");
  return arch->kox_arch_info;
}

int kivarch_byte_order(kivarch *arch)
{
  kv_check(arch, "kivarch_byte_order");
  kv_trace("kivarch_byte_order");
  return arch->byte_order;
}

int kivarch_osabi(kivarch *arch)
{
  kv_check(arch, "kivarch_osabi");
  kv_trace("kivarch_osabi");
  return arch->osabi;
}

// ---------------------------------------------------------------------------
// Generic methods the allocator installs.

CORE_ADDR generic_skip_trampoline_code(CORE_ADDR)
{
  return 0;
}

CORE_ADDR generic_skip_solib_resolver(kivarch *, CORE_ADDR)
{
  return 0;
}

int generic_in_solib_call_trampoline(CORE_ADDR, char *)
{
  return 0;
}

int generic_in_solib_return_trampoline(CORE_ADDR, char *)
{
  return 0;
}

int kivarch_has_solib_return_trampolines(kivarch *arch)
{
  return arch->in_solib_return_trampoline != generic_in_solib_return_trampoline;
}

int generic_in_function_epilogue_p(kivarch *, CORE_ADDR)
{
  return 0;
}

void generic_remote_translate_xfer_address(kivarch *, regcache *, CORE_ADDR addr, int len,
                                           CORE_ADDR *rem_addr, int *rem_len)
{
  *rem_addr = addr;
  *rem_len = len;
}

CORE_ADDR core_addr_identity(CORE_ADDR addr)
{
  return addr;
}

CORE_ADDR convert_from_func_ptr_addr_identity(kivarch *, CORE_ADDR addr, target_struct *)
{
  return addr;
}

int no_op_reg_to_regnum(int reg)
{
  return reg;
}

void default_elf_make_msymbol_special(kox_symbol *, minimal_symbol *)
{
}

void default_coff_make_msymbol_special(int, minimal_symbol *)
{
}

int cannot_register_not(int)
{
  return 0;
}

int generic_convert_register_p(int, type *)
{
  return 0;
}

const floatformat *default_float_format(kivarch *arch)
{
  switch (arch->byte_order) {
  case KIVARCH_BIG_ENDIAN: return &floatformat_ieee_single_big;
  case KIVARCH_LITTLE_ENDIAN: return &floatformat_ieee_single_little;
  default: internal_error(__FILE__, __LINE__, "default_float_format: bad byte order");
  }
}

const floatformat *default_double_format(kivarch *arch)
{
  switch (arch->byte_order) {
  case KIVARCH_BIG_ENDIAN: return &floatformat_ieee_double_big;
  case KIVARCH_LITTLE_ENDIAN: return &floatformat_ieee_double_little;
  default: internal_error(__FILE__, __LINE__, "default_double_format: bad byte order");
  }
}

void legacy_virtual_frame_pointer(CORE_ADDR, int *frame_regnum, LONGEST *frame_offset)
{
  kivarch *arch = current_kivarch;
  int nregs = kivarch_num_regs(arch);
  if (arch->deprecated_fp_regnum >= 0 && arch->deprecated_fp_regnum < nregs)
    *frame_regnum = arch->deprecated_fp_regnum;
  else if (arch->sp_regnum >= 0 && arch->sp_regnum < nregs)
    *frame_regnum = arch->sp_regnum;
  else
    internal_error(__FILE__, __LINE__, "No virtual frame pointer available");
  *frame_offset = 0;
}

int legacy_register_sim_regno(int regnum)
{
  if (!(regnum >= 0 && regnum < kivarch_num_regs(current_kivarch)))
    kv_fail("legacy_register_sim_regno", "regnum >= 0 && regnum < NUM_REGS");
  const char *name = kivarch_register_name(current_kivarch, regnum);
  if (name != nullptr && name[0] != '\0')
    return regnum;
  return -2;
}

// ---------------------------------------------------------------------------
// Per-architecture data.

struct kivarch_data_key {
  unsigned index;
  int init_p;
  kivarch_data_pre_init_ftype *pre_init;
  kivarch_data_post_init_ftype *post_init;
};

static std::vector<kivarch_data_key *> &data_keys(void)
{
  static std::vector<kivarch_data_key *> keys;
  return keys;
}

static kivarch_data_key *register_data_key(kivarch_data_pre_init_ftype *pre,
                                           kivarch_data_post_init_ftype *post)
{
  kivarch_data_key *key =
      new kivarch_data_key{static_cast<unsigned>(data_keys().size()), 1, pre, post};
  data_keys().push_back(key);
  return key;
}

kivarch_data_key *kivarch_data_register_pre_init(kivarch_data_pre_init_ftype *init)
{
  return register_data_key(init, nullptr);
}

kivarch_data_key *kivarch_data_register_post_init(kivarch_data_post_init_ftype *init)
{
  return register_data_key(nullptr, init);
}

void *kivarch_data(kivarch *arch, kivarch_data_key *key)
{
  if (!(key->index < arch->nr_data))
    kv_fail("kivarch_data", "data->index < kivarch->nr_data");
  if (arch->data[key->index] == nullptr) {
    void *value;
    if (key->pre_init != nullptr)
      value = key->pre_init(arch->obstack);
    else if (!arch->initialized_p || key->post_init == nullptr)
      return nullptr;
    else {
      if (!key->init_p)
        kv_fail("kivarch_data", "data->init_p");
      key->init_p = 0;
      value = key->post_init(arch);
      key->init_p = 1;
    }
    arch->data[key->index] = value;
    if (arch->data[key->index] == nullptr)
      kv_fail("kivarch_data", "kivarch->data[data->index] != NULL");
  }
  return arch->data[key->index];
}

void deprecated_set_kivarch_data(kivarch *arch, kivarch_data_key *key, void *value)
{
  if (!(key->index < arch->nr_data))
    kv_fail("deprecated_set_kivarch_data", "data->index < kivarch->nr_data");
  if (arch->data[key->index] != nullptr)
    kv_fail("deprecated_set_kivarch_data", "kivarch->data[data->index] == NULL");
  if (key->pre_init != nullptr)
    kv_fail("deprecated_set_kivarch_data", "data->pre_init == NULL");
  arch->data[key->index] = value;
}

// ---------------------------------------------------------------------------
// Allocation, release and verification.

void *kivarch_obstack_zalloc(kivarch *arch, long size)
{
  void *p = objalloc_alloc(arch->obstack, size > 0 ? size : 1);
  if (p == nullptr)
    internal_error(__FILE__, __LINE__, "kivarch_obstack_zalloc: out of memory");
  memset(p, 0, size > 0 ? size : 1);
  return p;
}

kivarch *kivarch_alloc(const kivarch_info *info, struct kivarch_tdep *tdep)
{
  objalloc *arena = objalloc_create();
  if (arena == nullptr)
    internal_error(__FILE__, __LINE__, "kivarch_alloc: out of memory");
  kivarch *arch = static_cast<kivarch *>(objalloc_alloc(arena, sizeof(kivarch)));
  memset(arch, 0, sizeof *arch);
  arch->obstack = arena;

  if (arch->data != nullptr)
    kv_fail("kivarch_alloc", "kivarch->data == NULL");
  arch->nr_data = data_keys().size();
  arch->data = static_cast<void **>(kivarch_obstack_zalloc(arch, arch->nr_data * sizeof(void *)));

  arch->tdep = tdep;
  arch->kox_arch_info = info->kox_arch_info;
  arch->byte_order = info->byte_order;
  arch->osabi = info->osabi;

  const kivarch_upper_default_methods &up = kivarch_upper_defaults;
  arch->short_bit = 16;
  arch->int_bit = 32;
  arch->long_bit = 32;
  arch->long_long_bit = 2 * kivarch_long_bit(arch);
  arch->float_bit = 32;
  arch->double_bit = 64;
  arch->long_double_bit = 64;
  arch->ptr_bit = kivarch_int_bit(arch);
  // A request without an architecture is refused by verification; until
  // then the width is unknown.
  const kox_arch_info *arch_info = kivarch_kox_arch_info(arch);
  arch->kox_vma_bit = arch_info != nullptr ? arch_info->bits_per_address : 0;
  arch->char_signed = -1;
  arch->write_pc = up.write_pc;
  arch->virtual_frame_pointer = legacy_virtual_frame_pointer;
  arch->num_regs = -1;
  arch->sp_regnum = -1;
  arch->pc_regnum = -1;
  arch->ps_regnum = -1;
  arch->fp0_regnum = -1;
  arch->stab_reg_to_regnum = no_op_reg_to_regnum;
  arch->ecoff_reg_to_regnum = no_op_reg_to_regnum;
  arch->dwarf_reg_to_regnum = no_op_reg_to_regnum;
  arch->sdb_reg_to_regnum = no_op_reg_to_regnum;
  arch->dwarf2_reg_to_regnum = no_op_reg_to_regnum;
  arch->deprecated_register_byte = up.deprecated_register_byte;
  arch->deprecated_fp_regnum = -1;
  arch->call_dummy_location = AT_ENTRY_POINT;
  arch->print_registers_info = up.print_registers_info;
  arch->register_sim_regno = legacy_register_sim_regno;
  arch->cannot_fetch_register = cannot_register_not;
  arch->cannot_store_register = cannot_register_not;
  arch->convert_register_p = generic_convert_register_p;
  arch->pointer_to_address = up.pointer_to_address;
  arch->address_to_pointer = up.address_to_pointer;
  arch->return_value = up.return_value;
  arch->extract_return_value = up.extract_return_value;
  arch->store_return_value = up.store_return_value;
  arch->deprecated_use_struct_convention = up.deprecated_use_struct_convention;
  arch->memory_insert_breakpoint = up.memory_insert_breakpoint;
  arch->memory_remove_breakpoint = up.memory_remove_breakpoint;
  arch->remote_translate_xfer_address = generic_remote_translate_xfer_address;
  arch->stabs_argument_has_addr = up.stabs_argument_has_addr;
  arch->convert_from_func_ptr_addr = convert_from_func_ptr_addr_identity;
  arch->addr_bits_remove = core_addr_identity;
  arch->smash_text_address = core_addr_identity;
  arch->skip_trampoline_code = generic_skip_trampoline_code;
  arch->skip_solib_resolver = generic_skip_solib_resolver;
  arch->in_solib_call_trampoline = generic_in_solib_call_trampoline;
  arch->in_solib_return_trampoline = generic_in_solib_return_trampoline;
  arch->in_function_epilogue_p = generic_in_function_epilogue_p;
  arch->construct_inferior_arguments = up.construct_inferior_arguments;
  arch->elf_make_msymbol_special = default_elf_make_msymbol_special;
  arch->coff_make_msymbol_special = default_coff_make_msymbol_special;
  arch->name_of_malloc = "malloc";
  arch->register_reggroup_p = up.register_reggroup_p;
  return arch;
}

void kivarch_free(kivarch *arch)
{
  if (arch == nullptr)
    kv_fail("kivarch_free", "arch != NULL");
  if (arch->initialized_p)
    kv_fail("kivarch_free", "!arch->initialized_p");
  objalloc_free(arch->obstack);
}

void verify_kivarch(kivarch *arch)
{
  std::string log;
  if (arch->byte_order == KIVARCH_UNKNOWN_ENDIAN)
    log += "\n\tbyte-order";
  if (arch->kox_arch_info == nullptr)
    log += "\n\tkox_arch_info";
  if (arch->byte_order != KIVARCH_UNKNOWN_ENDIAN) {
    if (arch->float_format == nullptr)
      arch->float_format = default_float_format(arch);
    if (arch->double_format == nullptr)
      arch->double_format = default_double_format(arch);
    if (arch->long_double_format == nullptr)
      arch->long_double_format = default_double_format(arch);
  }
  if (arch->addr_bit == 0)
    arch->addr_bit = arch->ptr_bit;
  if (arch->char_signed == -1)
    arch->char_signed = 1;
  if (arch->num_regs == -1)
    log += "\n\tnum_regs";
  if (arch->skip_prologue == nullptr)
    log += "\n\tskip_prologue";
  if (arch->inner_than == nullptr)
    log += "\n\tinner_than";
  if (arch->breakpoint_from_pc == nullptr)
    log += "\n\tbreakpoint_from_pc";
  if (arch->print_insn == nullptr)
    log += "\n\tprint_insn";
  if (!log.empty())
    internal_error(__FILE__, __LINE__, "verify_kivarch: the following are invalid ...%s",
                   log.c_str());
}

// ---------------------------------------------------------------------------
// The dump.

// "TARGET_READ_PC(ptid)" -> "(kivarch_read_pc (current_kivarch, ptid))".
static std::string legacy_meaning(const char *getter, const char *legacy)
{
  std::string text = std::string("(") + getter + " (current_kivarch";
  const char *open = strchr(legacy, '(');
  if (open != nullptr) {
    std::string args(open + 1, strrchr(legacy, ')'));
    if (!args.empty())
      text += ", " + args;
  }
  return text + "))";
}

// "TARGET_READ_PC(ptid)" -> "TARGET_READ_PC_P()".
static std::string predicate_form(const char *legacy)
{
  return std::string(legacy, strchr(legacy, '(')) + "_P()";
}

// A std::string from a printf format.
static std::string string_printf(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
static std::string string_printf(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  char *text = xstrvprintf(fmt, args);
  va_end(args);
  std::string result = text;
  xfree(text);
  return result;
}

// The dump also runs while no record is current, so it formats numbers
// itself rather than through the address printers.
static std::string dec(LONGEST v)
{
  return std::to_string(v);
}

static std::string fmt_name(const floatformat *f)
{
  return f != nullptr ? f->name : "(null)";
}

void kivarch_dump(kivarch *arch, ui_file *file)
{
  fprintf_unfiltered(file, "kivarch_dump: KIV_XM_FILE = %s\n", "<not-defined>");
  fprintf_unfiltered(file, "kivarch_dump: KIV_NM_FILE = %s\n", "config/i386/nm-linux");
  fprintf_unfiltered(file, "kivarch_dump: KIV_TM_FILE = %s\n", "config/i386/tm-linux");

  struct group {
    std::string key;
    std::vector<std::string> lines;
  };
  std::vector<group> groups;
  auto add = [&](const char *name, std::vector<std::string> lines) {
    std::string key = name;
    // The object-file library's two fields follow believe_pcc_promotion.
    if (key == "kox_arch_info")
      key = "believe_pcc_promotion~1";
    else if (key == "kox_vma_bit")
      key = "believe_pcc_promotion~2";
    groups.push_back({key, std::move(lines)});
  };
  auto legacy_line = [](const char *legacy, const std::string &meaning) {
    return std::string("kivarch_dump: ") + legacy + " # " + meaning + "\n";
  };

#define KV_DUMP_DEC(T, name) dec(static_cast<LONGEST>(arch->name))
#define KV_DUMP_HEX(T, name) string_printf("0x%lx", static_cast<unsigned long>(arch->name))
#define KV_DUMP_FMT(T, name) fmt_name(reinterpret_cast<const floatformat *>(arch->name))
#define KV_DUMP_STR(T, name) std::string(kivarch_name_of_malloc(arch))
#define KV_DUMP_V(T, name, legacy, print, must)                                                    \
  {                                                                                                \
    std::vector<std::string> lines;                                                                \
    const char *leg = legacy;                                                                      \
    if (leg != nullptr)                                                                            \
      lines.push_back(legacy_line(leg, legacy_meaning("kivarch_" #name, leg)));                    \
    lines.push_back(std::string("kivarch_dump: " #name " = ") + KV_DUMP_##print(T, name) + "\n");  \
    add(#name, std::move(lines));                                                                  \
  }
#define KV_DUMP_ROUTINE_VALUE(name)                                                                \
  string_printf("kivarch_dump: " #name " = <0x%lx>\n",                                             \
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(arch->name)))
#define KV_DUMP_R(name, ret, params, args, pred, legacy, fixed)                                    \
  {                                                                                                \
    std::vector<std::string> lines;                                                                \
    const char *leg = legacy;                                                                      \
    const char *fix = fixed;                                                                       \
    KV_IF_##pred(lines.push_back(                                                                  \
        legacy_line(predicate_form(leg).c_str(), legacy_meaning("kivarch_" #name "_p", "()")));    \
                 lines.push_back(string_printf("kivarch_dump: kivarch_" #name "_p() = %d\n",       \
                                               kivarch_##name##_p(arch)));)                        \
        lines.push_back(legacy_line(leg, fix != nullptr ? std::string(fix)                         \
                                                        : legacy_meaning("kivarch_" #name, leg))); \
    lines.push_back(KV_DUMP_ROUTINE_VALUE(name));                                                  \
    add(#name, std::move(lines));                                                                  \
  }
#define KV_DUMP_RA(name, ret, params, args, pred)                                                  \
  {                                                                                                \
    std::vector<std::string> lines;                                                                \
    KV_IF_##pred(lines.push_back(                                                                  \
        string_printf("kivarch_dump: kivarch_" #name "_p() = %d\n", kivarch_##name##_p(arch)));)   \
        lines.push_back(KV_DUMP_ROUTINE_VALUE(name));                                              \
    add(#name, std::move(lines));                                                                  \
  }

  KIVARCH_VALUES_1(KV_DUMP_V)
  KIVARCH_ROUTINES_1(KV_DUMP_R, KV_DUMP_RA, KV_DUMP_V)
  KV_DUMP_RA(unwind_dummy_id, frame_id, (), (), 1)
  KIVARCH_ROUTINES_2(KV_DUMP_R, KV_DUMP_RA, KV_DUMP_V)

  const kox_arch_info *info = kivarch_kox_arch_info(arch);
  add("kox_arch_info",
      {legacy_line("TARGET_ARCHITECTURE", "(kivarch_kox_arch_info (current_kivarch))"),
       string_printf("kivarch_dump: kox_arch_info = %s\n",
                     info != nullptr ? info->printable_name : "(null)")});
  add("byte_order",
      {legacy_line("TARGET_BYTE_ORDER", "(kivarch_byte_order (current_kivarch))"),
       string_printf("kivarch_dump: byte_order = %s\n", dec(arch->byte_order).c_str())});
  add("osabi", {legacy_line("TARGET_OSABI", "(kivarch_osabi (current_kivarch))"),
                string_printf("kivarch_dump: osabi = %s\n", dec(arch->osabi).c_str())});

  std::stable_sort(groups.begin(), groups.end(),
                   [](const group &a, const group &b) { return a.key < b.key; });
  for (const group &g : groups)
    for (const std::string &line : g.lines)
      fputs_unfiltered(line.c_str(), file);

  if (arch->tdep_dump != nullptr)
    arch->tdep_dump(arch, file);
}

// ---------------------------------------------------------------------------
// Registration of back ends.

struct kivarch_registration {
  int architecture;
  kivarch_init_ftype *init;
  kivarch_dump_tdep_ftype *dump_tdep;
  kivarch_list *arches;
  kivarch_registration *next;
};

static kivarch_registration *kivarch_registry;

void kivarch_register(int architecture, kivarch_init_ftype *init, kivarch_dump_tdep_ftype *dump)
{
  const kox_arch_info *info = kox_lookup_arch(static_cast<kox_architecture>(architecture), 0);
  if (info == nullptr)
    internal_error(__FILE__, __LINE__, "kivarch: Attempt to register unknown architecture (%d)",
                   architecture);
  kivarch_registration **curr = &kivarch_registry;
  for (; *curr != nullptr; curr = &(*curr)->next)
    if ((*curr)->architecture == architecture)
      internal_error(__FILE__, __LINE__, "kivarch: Duplicate registraration of architecture (%s)",
                     info->printable_name);
  if (kivarch_debug)
    fprintf_unfiltered(kiv_stdlog, "register_kivarch_init (%s, 0x%08lx)\n", info->printable_name,
                       static_cast<unsigned long>(reinterpret_cast<uintptr_t>(init)));
  *curr = new kivarch_registration{architecture, init, dump, nullptr, nullptr};
}

void register_kivarch_init(int architecture, kivarch_init_ftype *init)
{
  kivarch_register(architecture, init, nullptr);
}

kivarch_registration *kivarch_find_registration(int architecture)
{
  for (kivarch_registration *r = kivarch_registry; r != nullptr; r = r->next)
    if (r->architecture == architecture)
      return r;
  return nullptr;
}

kivarch_init_ftype *kivarch_registration_init(kivarch_registration *reg)
{
  return reg->init;
}

kivarch_list **kivarch_registration_arches(kivarch_registration *reg)
{
  return &reg->arches;
}

kivarch_dump_tdep_ftype *kivarch_registration_dump(kivarch_registration *reg)
{
  return reg->dump_tdep;
}

kivarch_list *kivarch_list_lookup_by_info(kivarch_list *arches, const kivarch_info *info)
{
  for (; arches != nullptr && arches->kivarch != nullptr; arches = arches->next) {
    if (info->kox_arch_info != arches->kivarch->kox_arch_info)
      continue;
    if (info->byte_order != arches->kivarch->byte_order)
      continue;
    if (info->osabi != arches->kivarch->osabi)
      continue;
    return arches;
  }
  return nullptr;
}

const char **kivarch_printable_names(void)
{
  std::vector<const char *> names;
  for (kivarch_registration *r = kivarch_registry; r != nullptr; r = r->next) {
    const kox_arch_info *ap = kox_lookup_arch(static_cast<kox_architecture>(r->architecture), 0);
    if (ap == nullptr)
      internal_error(__FILE__, __LINE__, "kivarch_architecture_names: multi-arch unknown");
    for (; ap != nullptr; ap = ap->next)
      names.push_back(ap->printable_name);
  }
  const char **result = static_cast<const char **>(xmalloc((names.size() + 1) * sizeof(char *)));
  std::copy(names.begin(), names.end(), result);
  result[names.size()] = nullptr;
  return result;
}

void kivarch_info_init(kivarch_info *info)
{
  memset(info, 0, sizeof *info);
  info->byte_order = KIVARCH_UNKNOWN_ENDIAN;
  info->osabi = -1;
}

// ---------------------------------------------------------------------------
// Swapped globals.

struct kivarch_swap_registration {
  void *data;
  unsigned long sizeof_data;
  void (*init)(void);
};

struct kivarch_swap {
  void *swap;
  const kivarch_swap_registration *source;
  kivarch_swap *next;
};

// Never destroyed: the registrations live as long as the process, and a
// table freed by the exit handlers would leave them unreachable before the
// process ends (a leak checker reports them as lost).
static std::vector<kivarch_swap_registration *> &swap_registry(void)
{
  static auto *registry = new std::vector<kivarch_swap_registration *>;
  return *registry;
}

void deprecated_register_kivarch_swap(void *data, unsigned long size, void (*init)(void))
{
  swap_registry().push_back(new kivarch_swap_registration{data, size, init});
}

void init_swapped_globals(void)
{
  kivarch_swap **tail = &current_kivarch->swap;
  for (const kivarch_swap_registration *r : swap_registry()) {
    const kivarch_swap_registration &reg = *r;
    if (reg.data != nullptr) {
      kivarch_swap *buf = static_cast<kivarch_swap *>(
          kivarch_obstack_zalloc(current_kivarch, sizeof(kivarch_swap)));
      buf->source = &reg;
      buf->swap = kivarch_obstack_zalloc(current_kivarch, reg.sizeof_data);
      *tail = buf;
      tail = &buf->next;
    }
    if (reg.init != nullptr)
      reg.init();
  }
}

kivarch *current_kivarch_swap_out_hack(void)
{
  kivarch *old = current_kivarch;
  if (old == nullptr)
    kv_fail("current_kivarch_swap_out_hack", "old_kivarch != NULL");
  for (kivarch_swap *s = old->swap; s != nullptr; s = s->next) {
    memcpy(s->swap, s->source->data, s->source->sizeof_data);
    memset(s->source->data, 0, s->source->sizeof_data);
  }
  current_kivarch = nullptr;
  return old;
}

void current_kivarch_swap_in_hack(kivarch *arch)
{
  if (current_kivarch != nullptr)
    kv_fail("current_kivarch_swap_in_hack", "current_kivarch == NULL");
  for (kivarch_swap *s = arch->swap; s != nullptr; s = s->next)
    memcpy(s->source->data, s->swap, s->source->sizeof_data);
  current_kivarch = arch;
}
