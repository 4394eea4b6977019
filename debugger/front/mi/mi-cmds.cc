// The MI command table and its lookup.  Rows without any way of being
// carried out are names the machine interface reserves; running one
// answers with an error record.

#include "debugger/front/mi/mi-cmds.h"

#include <cstdint>
#include <cstring>

#include "debugger/base/utils.h"

// Every function that carries out a command, once: ARGS for those of the
// argument text, ARGV for those of the argument words.  A row names its
// function by its number in this list, not by its address, so the table
// holds no pointers: it stays read-only data that the loader never
// relocates at start-up.
// clang-format off
#define MI_CMD_FUNCTIONS(ARGS, ARGV) \
  ARGS(exec_continue) ARGS(exec_finish) ARGS(exec_interrupt) ARGS(exec_next) \
  ARGS(exec_next_instruction) ARGS(exec_return) ARGS(exec_run) ARGS(exec_step) \
  ARGS(exec_step_instruction) ARGS(exec_until) ARGS(target_download) ARGS(target_select) \
  ARGV(break_insert) ARGV(break_watch) ARGV(disassemble) ARGV(data_evaluate_expression) \
  ARGV(data_list_changed_registers) ARGV(data_list_register_names) \
  ARGV(data_list_register_values) ARGV(data_read_memory) ARGV(data_write_memory) \
  ARGV(data_write_register_values) ARGV(env_cd) ARGV(env_dir) ARGV(env_path) ARGV(env_pwd) \
  ARGV(file_list_exec_source_file) ARGV(file_list_exec_source_files) ARGV(kiv_exit) \
  ARGV(interpreter_exec) ARGV(stack_info_depth) ARGV(stack_list_args) ARGV(stack_list_frames) \
  ARGV(stack_list_locals) ARGV(stack_select_frame) ARGV(symbol_list_lines) \
  ARGV(thread_list_ids) ARGV(thread_select) ARGV(var_assign) ARGV(var_create) ARGV(var_delete) \
  ARGV(var_evaluate_expression) ARGV(var_info_expression) ARGV(var_info_num_children) \
  ARGV(var_info_type) ARGV(var_list_children) ARGV(var_set_format) ARGV(var_show_attributes) \
  ARGV(var_show_format) ARGV(var_update)
// clang-format on

namespace {
enum mi_cmd_fn : unsigned char {
  mi_fn_none,
#define MI_FN_NUMBER(f) mi_fn_##f,
  MI_CMD_FUNCTIONS(MI_FN_NUMBER, MI_FN_NUMBER)
#undef MI_FN_NUMBER
};

struct mi_cmd_functions {
  mi_cmd_args_ftype *args;
  mi_cmd_argv_ftype *argv;
};
// clang-format off
const mi_cmd_functions functions_by_number[] = {
    {nullptr, nullptr},
#define MI_ARGS_ROW(f) {mi_cmd_##f, nullptr},
#define MI_ARGV_ROW(f) {nullptr, mi_cmd_##f},
    MI_CMD_FUNCTIONS(MI_ARGS_ROW, MI_ARGV_ROW)
#undef MI_ARGS_ROW
#undef MI_ARGV_ROW
};
// clang-format on
} // namespace

mi_cmd_args_ftype *mi_cmd::args_func() const
{
  return functions_by_number[fn].args;
}

mi_cmd_argv_ftype *mi_cmd::argv_func() const
{
  return functions_by_number[fn].argv;
}

const mi_cmd mi_cmds[] = {
    {"break-after", {"ignore", 1}, mi_fn_none},
    {"break-catch", {"", 0}, mi_fn_none},
    {"break-commands", {"", 0}, mi_fn_none},
    {"break-condition", {"cond", 1}, mi_fn_none},
    {"break-delete", {"delete breakpoint", 1}, mi_fn_none},
    {"break-disable", {"disable breakpoint", 1}, mi_fn_none},
    {"break-enable", {"enable breakpoint", 1}, mi_fn_none},
    {"break-info", {"info break", 1}, mi_fn_none},
    {"break-insert", {"", 0}, mi_fn_break_insert},
    {"break-list", {"info break", 0}, mi_fn_none},
    {"break-watch", {"", 0}, mi_fn_break_watch},
    {"data-disassemble", {"", 0}, mi_fn_disassemble},
    {"data-evaluate-expression", {"", 0}, mi_fn_data_evaluate_expression},
    {"data-list-changed-registers", {"", 0}, mi_fn_data_list_changed_registers},
    {"data-list-register-names", {"", 0}, mi_fn_data_list_register_names},
    {"data-list-register-values", {"", 0}, mi_fn_data_list_register_values},
    {"data-read-memory", {"", 0}, mi_fn_data_read_memory},
    {"data-write-memory", {"", 0}, mi_fn_data_write_memory},
    {"data-write-register-values", {"", 0}, mi_fn_data_write_register_values},
    {"display-delete", {"", 0}, mi_fn_none},
    {"display-disable", {"", 0}, mi_fn_none},
    {"display-enable", {"", 0}, mi_fn_none},
    {"display-insert", {"", 0}, mi_fn_none},
    {"display-list", {"", 0}, mi_fn_none},
    {"environment-cd", {"", 0}, mi_fn_env_cd},
    {"environment-directory", {"", 0}, mi_fn_env_dir},
    {"environment-path", {"", 0}, mi_fn_env_path},
    {"environment-pwd", {"", 0}, mi_fn_env_pwd},
    {"exec-abort", {"", 0}, mi_fn_none},
    {"exec-arguments", {"set args", 1}, mi_fn_none},
    {"exec-continue", {"", 0}, mi_fn_exec_continue},
    {"exec-finish", {"", 0}, mi_fn_exec_finish},
    {"exec-interrupt", {"", 0}, mi_fn_exec_interrupt},
    {"exec-next", {"", 0}, mi_fn_exec_next},
    {"exec-next-instruction", {"", 0}, mi_fn_exec_next_instruction},
    {"exec-return", {"", 0}, mi_fn_exec_return},
    {"exec-run", {"", 0}, mi_fn_exec_run},
    {"exec-show-arguments", {"", 0}, mi_fn_none},
    {"exec-signal", {"", 0}, mi_fn_none},
    {"exec-step", {"", 0}, mi_fn_exec_step},
    {"exec-step-instruction", {"", 0}, mi_fn_exec_step_instruction},
    {"exec-until", {"", 0}, mi_fn_exec_until},
    {"file-clear", {"", 0}, mi_fn_none},
    {"file-exec-and-symbols", {"file", 1}, mi_fn_none},
    {"file-exec-file", {"exec-file", 1}, mi_fn_none},
    {"file-list-exec-sections", {"", 0}, mi_fn_none},
    {"file-list-exec-source-file", {"", 0}, mi_fn_file_list_exec_source_file},
    {"file-list-exec-source-files", {"", 0}, mi_fn_file_list_exec_source_files},
    {"file-list-shared-libraries", {"", 0}, mi_fn_none},
    {"file-list-symbol-files", {"", 0}, mi_fn_none},
    {"file-symbol-file", {"symbol-file", 1}, mi_fn_none},
    {"kiv-complete", {"", 0}, mi_fn_none},
    {"kiv-exit", {"", 0}, mi_fn_kiv_exit},
    {"kiv-set", {"set", 1}, mi_fn_none},
    {"kiv-show", {"show", 1}, mi_fn_none},
    {"kiv-source", {"", 0}, mi_fn_none},
    {"kiv-version", {"show version", 0}, mi_fn_none},
    {"interpreter-exec", {"", 0}, mi_fn_interpreter_exec},
    {"kod-info", {"", 0}, mi_fn_none},
    {"kod-list", {"", 0}, mi_fn_none},
    {"kod-list-object-types", {"", 0}, mi_fn_none},
    {"kod-show", {"", 0}, mi_fn_none},
    {"overlay-auto", {"", 0}, mi_fn_none},
    {"overlay-list-mapping-state", {"", 0}, mi_fn_none},
    {"overlay-list-overlays", {"", 0}, mi_fn_none},
    {"overlay-map", {"", 0}, mi_fn_none},
    {"overlay-off", {"", 0}, mi_fn_none},
    {"overlay-on", {"", 0}, mi_fn_none},
    {"overlay-unmap", {"", 0}, mi_fn_none},
    {"signal-handle", {"", 0}, mi_fn_none},
    {"signal-list-handle-actions", {"", 0}, mi_fn_none},
    {"signal-list-signal-types", {"", 0}, mi_fn_none},
    {"stack-info-depth", {"", 0}, mi_fn_stack_info_depth},
    {"stack-info-frame", {"", 0}, mi_fn_none},
    {"stack-list-arguments", {"", 0}, mi_fn_stack_list_args},
    {"stack-list-exception-handlers", {"", 0}, mi_fn_none},
    {"stack-list-frames", {"", 0}, mi_fn_stack_list_frames},
    {"stack-list-locals", {"", 0}, mi_fn_stack_list_locals},
    {"stack-select-frame", {"", 0}, mi_fn_stack_select_frame},
    {"symbol-info-address", {"", 0}, mi_fn_none},
    {"symbol-info-file", {"", 0}, mi_fn_none},
    {"symbol-info-function", {"", 0}, mi_fn_none},
    {"symbol-info-line", {"", 0}, mi_fn_none},
    {"symbol-info-symbol", {"", 0}, mi_fn_none},
    {"symbol-list-functions", {"", 0}, mi_fn_none},
    {"symbol-list-lines", {"", 0}, mi_fn_symbol_list_lines},
    {"symbol-list-types", {"", 0}, mi_fn_none},
    {"symbol-list-variables", {"", 0}, mi_fn_none},
    {"symbol-locate", {"", 0}, mi_fn_none},
    {"symbol-type", {"", 0}, mi_fn_none},
    {"target-attach", {"", 0}, mi_fn_none},
    {"target-compare-sections", {"", 0}, mi_fn_none},
    {"target-detach", {"detach", 0}, mi_fn_none},
    {"target-disconnect", {"disconnect", 0}, mi_fn_none},
    {"target-download", {"", 0}, mi_fn_target_download},
    {"target-exec-status", {"", 0}, mi_fn_none},
    {"target-list-available-targets", {"", 0}, mi_fn_none},
    {"target-list-current-targets", {"", 0}, mi_fn_none},
    {"target-list-parameters", {"", 0}, mi_fn_none},
    {"target-select", {"", 0}, mi_fn_target_select},
    {"thread-info", {"", 0}, mi_fn_none},
    {"thread-list-all-threads", {"", 0}, mi_fn_none},
    {"thread-list-ids", {"", 0}, mi_fn_thread_list_ids},
    {"thread-select", {"", 0}, mi_fn_thread_select},
    {"trace-actions", {"", 0}, mi_fn_none},
    {"trace-delete", {"", 0}, mi_fn_none},
    {"trace-disable", {"", 0}, mi_fn_none},
    {"trace-dump", {"", 0}, mi_fn_none},
    {"trace-enable", {"", 0}, mi_fn_none},
    {"trace-exists", {"", 0}, mi_fn_none},
    {"trace-find", {"", 0}, mi_fn_none},
    {"trace-frame-number", {"", 0}, mi_fn_none},
    {"trace-info", {"", 0}, mi_fn_none},
    {"trace-insert", {"", 0}, mi_fn_none},
    {"trace-list", {"", 0}, mi_fn_none},
    {"trace-pass-count", {"", 0}, mi_fn_none},
    {"trace-save", {"", 0}, mi_fn_none},
    {"trace-start", {"", 0}, mi_fn_none},
    {"trace-stop", {"", 0}, mi_fn_none},
    {"var-assign", {"", 0}, mi_fn_var_assign},
    {"var-create", {"", 0}, mi_fn_var_create},
    {"var-delete", {"", 0}, mi_fn_var_delete},
    {"var-evaluate-expression", {"", 0}, mi_fn_var_evaluate_expression},
    {"var-info-expression", {"", 0}, mi_fn_var_info_expression},
    {"var-info-num-children", {"", 0}, mi_fn_var_info_num_children},
    {"var-info-type", {"", 0}, mi_fn_var_info_type},
    {"var-list-children", {"", 0}, mi_fn_var_list_children},
    {"var-set-format", {"", 0}, mi_fn_var_set_format},
    {"var-show-attributes", {"", 0}, mi_fn_var_show_attributes},
    {"var-show-format", {"", 0}, mi_fn_var_show_format},
    {"var-update", {"", 0}, mi_fn_var_update},
    {},
};

// Open addressing over a fixed vector, built by the first lookup, so that
// start-up reads nothing of the table; with 131 names in 227 slots a probe
// always ends on an empty slot.
static const mi_cmd *mi_table[MI_CMD_HASH_SIZE];
static bool mi_table_built;

unsigned mi_cmd_hash(const char *name)
{
  uint32_t h = 0;
  for (const char *p = name; *p != '\0'; p++)
    h = (h * 64 + (uint32_t)(int32_t)(signed char)*p) % MI_CMD_HASH_SIZE;
  return h;
}

// The slot holding NAME, or the empty slot where the probe ended.
static const mi_cmd **probe(const mi_cmd **slots, const char *name)
{
  unsigned index = mi_cmd_hash(name);
  for (unsigned tries = 0; tries < MI_CMD_HASH_SIZE; tries++) {
    const mi_cmd **slot = &slots[index];
    if (*slot == nullptr || strcmp((*slot)->name, name) == 0)
      return slot;
    index = (index + 1) % MI_CMD_HASH_SIZE;
  }
  internal_error("mi/mi-cmds", __LINE__, "command table full");
}

void mi_build_command_hash(const mi_cmd *table, const mi_cmd **slots)
{
  memset(slots, 0, MI_CMD_HASH_SIZE * sizeof *slots);
  for (const mi_cmd *command = table; command->name[0] != '\0'; command++) {
    const mi_cmd **slot = probe(slots, command->name);
    if (*slot != nullptr)
      internal_error("mi/mi-cmds", __LINE__, "command `%s' appears to be duplicated",
                     command->name);
    *slot = command;
  }
}

const mi_cmd *mi_lookup(const char *name)
{
  if (!mi_table_built) {
    mi_build_command_hash(mi_cmds, mi_table);
    mi_table_built = true;
  }
  return *probe(mi_table, name);
}
