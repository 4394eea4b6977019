// The MI command table and its lookup.  Rows without any way of being
// carried out are names the machine interface reserves; running one
// answers with an error record.

#include "debugger/front/mi/mi-cmds.h"

#include <cstdint>
#include <cstring>

#include "debugger/base/utils.h"

const mi_cmd mi_cmds[] = {
    {"break-after", {"ignore", 1}, nullptr, nullptr},
    {"break-catch", {nullptr, 0}, nullptr, nullptr},
    {"break-commands", {nullptr, 0}, nullptr, nullptr},
    {"break-condition", {"cond", 1}, nullptr, nullptr},
    {"break-delete", {"delete breakpoint", 1}, nullptr, nullptr},
    {"break-disable", {"disable breakpoint", 1}, nullptr, nullptr},
    {"break-enable", {"enable breakpoint", 1}, nullptr, nullptr},
    {"break-info", {"info break", 1}, nullptr, nullptr},
    {"break-insert", {nullptr, 0}, nullptr, mi_cmd_break_insert},
    {"break-list", {"info break", 0}, nullptr, nullptr},
    {"break-watch", {nullptr, 0}, nullptr, mi_cmd_break_watch},
    {"data-disassemble", {nullptr, 0}, nullptr, mi_cmd_disassemble},
    {"data-evaluate-expression", {nullptr, 0}, nullptr, mi_cmd_data_evaluate_expression},
    {"data-list-changed-registers", {nullptr, 0}, nullptr, mi_cmd_data_list_changed_registers},
    {"data-list-register-names", {nullptr, 0}, nullptr, mi_cmd_data_list_register_names},
    {"data-list-register-values", {nullptr, 0}, nullptr, mi_cmd_data_list_register_values},
    {"data-read-memory", {nullptr, 0}, nullptr, mi_cmd_data_read_memory},
    {"data-write-memory", {nullptr, 0}, nullptr, mi_cmd_data_write_memory},
    {"data-write-register-values", {nullptr, 0}, nullptr, mi_cmd_data_write_register_values},
    {"display-delete", {nullptr, 0}, nullptr, nullptr},
    {"display-disable", {nullptr, 0}, nullptr, nullptr},
    {"display-enable", {nullptr, 0}, nullptr, nullptr},
    {"display-insert", {nullptr, 0}, nullptr, nullptr},
    {"display-list", {nullptr, 0}, nullptr, nullptr},
    {"environment-cd", {nullptr, 0}, nullptr, mi_cmd_env_cd},
    {"environment-directory", {nullptr, 0}, nullptr, mi_cmd_env_dir},
    {"environment-path", {nullptr, 0}, nullptr, mi_cmd_env_path},
    {"environment-pwd", {nullptr, 0}, nullptr, mi_cmd_env_pwd},
    {"exec-abort", {nullptr, 0}, nullptr, nullptr},
    {"exec-arguments", {"set args", 1}, nullptr, nullptr},
    {"exec-continue", {nullptr, 0}, mi_cmd_exec_continue, nullptr},
    {"exec-finish", {nullptr, 0}, mi_cmd_exec_finish, nullptr},
    {"exec-interrupt", {nullptr, 0}, mi_cmd_exec_interrupt, nullptr},
    {"exec-next", {nullptr, 0}, mi_cmd_exec_next, nullptr},
    {"exec-next-instruction", {nullptr, 0}, mi_cmd_exec_next_instruction, nullptr},
    {"exec-return", {nullptr, 0}, mi_cmd_exec_return, nullptr},
    {"exec-run", {nullptr, 0}, mi_cmd_exec_run, nullptr},
    {"exec-show-arguments", {nullptr, 0}, nullptr, nullptr},
    {"exec-signal", {nullptr, 0}, nullptr, nullptr},
    {"exec-step", {nullptr, 0}, mi_cmd_exec_step, nullptr},
    {"exec-step-instruction", {nullptr, 0}, mi_cmd_exec_step_instruction, nullptr},
    {"exec-until", {nullptr, 0}, mi_cmd_exec_until, nullptr},
    {"file-clear", {nullptr, 0}, nullptr, nullptr},
    {"file-exec-and-symbols", {"file", 1}, nullptr, nullptr},
    {"file-exec-file", {"exec-file", 1}, nullptr, nullptr},
    {"file-list-exec-sections", {nullptr, 0}, nullptr, nullptr},
    {"file-list-exec-source-file", {nullptr, 0}, nullptr, mi_cmd_file_list_exec_source_file},
    {"file-list-exec-source-files", {nullptr, 0}, nullptr, mi_cmd_file_list_exec_source_files},
    {"file-list-shared-libraries", {nullptr, 0}, nullptr, nullptr},
    {"file-list-symbol-files", {nullptr, 0}, nullptr, nullptr},
    {"file-symbol-file", {"symbol-file", 1}, nullptr, nullptr},
    {"kiv-complete", {nullptr, 0}, nullptr, nullptr},
    {"kiv-exit", {nullptr, 0}, nullptr, mi_cmd_kiv_exit},
    {"kiv-set", {"set", 1}, nullptr, nullptr},
    {"kiv-show", {"show", 1}, nullptr, nullptr},
    {"kiv-source", {nullptr, 0}, nullptr, nullptr},
    {"kiv-version", {"show version", 0}, nullptr, nullptr},
    {"interpreter-exec", {nullptr, 0}, nullptr, mi_cmd_interpreter_exec},
    {"kod-info", {nullptr, 0}, nullptr, nullptr},
    {"kod-list", {nullptr, 0}, nullptr, nullptr},
    {"kod-list-object-types", {nullptr, 0}, nullptr, nullptr},
    {"kod-show", {nullptr, 0}, nullptr, nullptr},
    {"overlay-auto", {nullptr, 0}, nullptr, nullptr},
    {"overlay-list-mapping-state", {nullptr, 0}, nullptr, nullptr},
    {"overlay-list-overlays", {nullptr, 0}, nullptr, nullptr},
    {"overlay-map", {nullptr, 0}, nullptr, nullptr},
    {"overlay-off", {nullptr, 0}, nullptr, nullptr},
    {"overlay-on", {nullptr, 0}, nullptr, nullptr},
    {"overlay-unmap", {nullptr, 0}, nullptr, nullptr},
    {"signal-handle", {nullptr, 0}, nullptr, nullptr},
    {"signal-list-handle-actions", {nullptr, 0}, nullptr, nullptr},
    {"signal-list-signal-types", {nullptr, 0}, nullptr, nullptr},
    {"stack-info-depth", {nullptr, 0}, nullptr, mi_cmd_stack_info_depth},
    {"stack-info-frame", {nullptr, 0}, nullptr, nullptr},
    {"stack-list-arguments", {nullptr, 0}, nullptr, mi_cmd_stack_list_args},
    {"stack-list-exception-handlers", {nullptr, 0}, nullptr, nullptr},
    {"stack-list-frames", {nullptr, 0}, nullptr, mi_cmd_stack_list_frames},
    {"stack-list-locals", {nullptr, 0}, nullptr, mi_cmd_stack_list_locals},
    {"stack-select-frame", {nullptr, 0}, nullptr, mi_cmd_stack_select_frame},
    {"symbol-info-address", {nullptr, 0}, nullptr, nullptr},
    {"symbol-info-file", {nullptr, 0}, nullptr, nullptr},
    {"symbol-info-function", {nullptr, 0}, nullptr, nullptr},
    {"symbol-info-line", {nullptr, 0}, nullptr, nullptr},
    {"symbol-info-symbol", {nullptr, 0}, nullptr, nullptr},
    {"symbol-list-functions", {nullptr, 0}, nullptr, nullptr},
    {"symbol-list-lines", {nullptr, 0}, nullptr, mi_cmd_symbol_list_lines},
    {"symbol-list-types", {nullptr, 0}, nullptr, nullptr},
    {"symbol-list-variables", {nullptr, 0}, nullptr, nullptr},
    {"symbol-locate", {nullptr, 0}, nullptr, nullptr},
    {"symbol-type", {nullptr, 0}, nullptr, nullptr},
    {"target-attach", {nullptr, 0}, nullptr, nullptr},
    {"target-compare-sections", {nullptr, 0}, nullptr, nullptr},
    {"target-detach", {"detach", 0}, nullptr, nullptr},
    {"target-disconnect", {"disconnect", 0}, nullptr, nullptr},
    {"target-download", {nullptr, 0}, mi_cmd_target_download, nullptr},
    {"target-exec-status", {nullptr, 0}, nullptr, nullptr},
    {"target-list-available-targets", {nullptr, 0}, nullptr, nullptr},
    {"target-list-current-targets", {nullptr, 0}, nullptr, nullptr},
    {"target-list-parameters", {nullptr, 0}, nullptr, nullptr},
    {"target-select", {nullptr, 0}, mi_cmd_target_select, nullptr},
    {"thread-info", {nullptr, 0}, nullptr, nullptr},
    {"thread-list-all-threads", {nullptr, 0}, nullptr, nullptr},
    {"thread-list-ids", {nullptr, 0}, nullptr, mi_cmd_thread_list_ids},
    {"thread-select", {nullptr, 0}, nullptr, mi_cmd_thread_select},
    {"trace-actions", {nullptr, 0}, nullptr, nullptr},
    {"trace-delete", {nullptr, 0}, nullptr, nullptr},
    {"trace-disable", {nullptr, 0}, nullptr, nullptr},
    {"trace-dump", {nullptr, 0}, nullptr, nullptr},
    {"trace-enable", {nullptr, 0}, nullptr, nullptr},
    {"trace-exists", {nullptr, 0}, nullptr, nullptr},
    {"trace-find", {nullptr, 0}, nullptr, nullptr},
    {"trace-frame-number", {nullptr, 0}, nullptr, nullptr},
    {"trace-info", {nullptr, 0}, nullptr, nullptr},
    {"trace-insert", {nullptr, 0}, nullptr, nullptr},
    {"trace-list", {nullptr, 0}, nullptr, nullptr},
    {"trace-pass-count", {nullptr, 0}, nullptr, nullptr},
    {"trace-save", {nullptr, 0}, nullptr, nullptr},
    {"trace-start", {nullptr, 0}, nullptr, nullptr},
    {"trace-stop", {nullptr, 0}, nullptr, nullptr},
    {"var-assign", {nullptr, 0}, nullptr, mi_cmd_var_assign},
    {"var-create", {nullptr, 0}, nullptr, mi_cmd_var_create},
    {"var-delete", {nullptr, 0}, nullptr, mi_cmd_var_delete},
    {"var-evaluate-expression", {nullptr, 0}, nullptr, mi_cmd_var_evaluate_expression},
    {"var-info-expression", {nullptr, 0}, nullptr, mi_cmd_var_info_expression},
    {"var-info-num-children", {nullptr, 0}, nullptr, mi_cmd_var_info_num_children},
    {"var-info-type", {nullptr, 0}, nullptr, mi_cmd_var_info_type},
    {"var-list-children", {nullptr, 0}, nullptr, mi_cmd_var_list_children},
    {"var-set-format", {nullptr, 0}, nullptr, mi_cmd_var_set_format},
    {"var-show-attributes", {nullptr, 0}, nullptr, mi_cmd_var_show_attributes},
    {"var-show-format", {nullptr, 0}, nullptr, mi_cmd_var_show_format},
    {"var-update", {nullptr, 0}, nullptr, mi_cmd_var_update},
    {nullptr, {nullptr, 0}, nullptr, nullptr},
};

// Open addressing over a fixed vector, built once at start-up; with 131
// names in 227 slots a probe always ends on an empty slot.
static const mi_cmd *mi_table[MI_CMD_HASH_SIZE];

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
  for (const mi_cmd *command = table; command->name != nullptr; command++) {
    const mi_cmd **slot = probe(slots, command->name);
    if (*slot != nullptr)
      internal_error("mi/mi-cmds", __LINE__, "command `%s' appears to be duplicated",
                     command->name);
    *slot = command;
  }
}

const mi_cmd *mi_lookup(const char *name)
{
  return *probe(mi_table, name);
}

void _initialize_mi_cmds(void)
{
  mi_build_command_hash(mi_cmds, mi_table);
}
