// The machine interface's command table: one row per MI command name,
// saying how the command is carried out (a command-language equivalent,
// a function of the argument text, or a function of the argument words),
// and the lookup by name.
#ifndef DEBUGGER_FRONT_MI_MI_CMDS_H
#define DEBUGGER_FRONT_MI_MI_CMDS_H

// What a command function returns.
enum mi_cmd_result {
  MI_RESULT_DONE = 0,         // write "^done" with the buffered results
  MI_RESULT_ERROR = 2,        // failed; report mi_error_message when set
  MI_RESULT_CAUGHT_ERROR = 3, // an error was caught; report the last message
  MI_RESULT_QUIET = 4,        // the command wrote its own record
};

typedef mi_cmd_result(mi_cmd_argv_ftype)(char *command, char **argv, int argc);
typedef mi_cmd_result(mi_cmd_args_ftype)(char *args, int from_tty);

// The rows keep their texts inline and name their function by number, so
// the table holds no pointers (see mi-cmds.cc).
struct mi_cli {
  char cmd[20];         // the command-language text, or empty
  unsigned char args_p; // 1: the MI argument text follows it after a blank
};

struct mi_cmd {
  char name[32];
  mi_cli cli;
  unsigned char fn; // the function's number in mi-cmds.cc's list; 0: none

  // The function of the argument text, or of the argument words, that
  // carries out the command; null when it is not carried out that way.
  mi_cmd_args_ftype *args_func() const;
  mi_cmd_argv_ftype *argv_func() const;
};

// The rows in name order, ending with an empty name.
extern const mi_cmd mi_cmds[];

// The row called exactly NAME, or null.
const mi_cmd *mi_lookup(const char *name);

// The lookup hash's size and the slot a name starts probing at.
enum { MI_CMD_HASH_SIZE = 227 };
unsigned mi_cmd_hash(const char *name);
// Fills SLOTS (MI_CMD_HASH_SIZE entries, zeroed here) from TABLE; a name
// that appears twice is an internal error.
void mi_build_command_hash(const mi_cmd *table, const mi_cmd **slots);

// Commands of the argument text (execution, download, target).
mi_cmd_args_ftype mi_cmd_exec_continue, mi_cmd_exec_finish, mi_cmd_exec_interrupt, mi_cmd_exec_next,
    mi_cmd_exec_next_instruction, mi_cmd_exec_return, mi_cmd_exec_run, mi_cmd_exec_step,
    mi_cmd_exec_step_instruction, mi_cmd_exec_until, mi_cmd_target_download, mi_cmd_target_select;

// Commands of the argument words.
mi_cmd_argv_ftype mi_cmd_break_insert, mi_cmd_break_watch, mi_cmd_disassemble,
    mi_cmd_data_evaluate_expression, mi_cmd_data_list_changed_registers,
    mi_cmd_data_list_register_names, mi_cmd_data_list_register_values, mi_cmd_data_read_memory,
    mi_cmd_data_write_memory, mi_cmd_data_write_register_values, mi_cmd_env_cd, mi_cmd_env_dir,
    mi_cmd_env_path, mi_cmd_env_pwd, mi_cmd_file_list_exec_source_file,
    mi_cmd_file_list_exec_source_files, mi_cmd_kiv_exit, mi_cmd_interpreter_exec,
    mi_cmd_stack_info_depth, mi_cmd_stack_list_args, mi_cmd_stack_list_frames,
    mi_cmd_stack_list_locals, mi_cmd_stack_select_frame, mi_cmd_symbol_list_lines,
    mi_cmd_thread_list_ids, mi_cmd_thread_select, mi_cmd_var_assign, mi_cmd_var_create,
    mi_cmd_var_delete, mi_cmd_var_evaluate_expression, mi_cmd_var_info_expression,
    mi_cmd_var_info_num_children, mi_cmd_var_info_type, mi_cmd_var_list_children,
    mi_cmd_var_set_format, mi_cmd_var_show_attributes, mi_cmd_var_show_format, mi_cmd_var_update;

#endif
