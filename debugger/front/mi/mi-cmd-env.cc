// The MI environment commands: the working directory, the program's
// search path and the source search path.  Under MI version 1 the path
// commands run their command-language equivalents instead of answering
// with fields.

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/top.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-getopt.h"
#include "debugger/front/mi/mi-out.h"
#include "debugger/symbols/source.h"
#include "debugger/targets/environ.h"
#include "utility/xstrdup.h"

// The program's PATH when the debugger started (empty when unset).
static char *mi_initial_path;

// Runs "COMMAND ARG" (or COMMAND alone) of the command language.
static void mi_env_run_cli(const char *command, const char *arg)
{
  std::string text = command;
  if (arg != nullptr) {
    text += ' ';
    text += arg;
  }
  execute_command(&text[0], 0);
}

mi_cmd_result mi_cmd_env_cd(char *, char **argv, int argc)
{
  if (argc != 1)
    error("mi_cmd_env_cd: Usage DIRECTORY");
  mi_env_run_cli("cd", argv[0]);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_env_pwd(char *, char **, int argc)
{
  if (argc > 0)
    error("mi_cmd_env_pwd: No arguments required");
  if (mi_version(uiout) < 2) {
    mi_env_run_cli("pwd", nullptr);
    return MI_RESULT_DONE;
  }
  char kiv_dirbuf[1024];
  if (getcwd(kiv_dirbuf, sizeof kiv_dirbuf) == nullptr)
    error("mi_cmd_env_pwd: error finding name of working directory: %s", safe_strerror(errno));
  ui_out_field_string(uiout, "cwd", kiv_dirbuf);
  return MI_RESULT_DONE;
}

// The words after the options of -environment-path and
// -environment-directory: *RESET tells whether -r was given.
static int scan_reset_option(char *command, char **argv, int argc, bool *reset)
{
  static const mi_option opts[] = {{"r", 0, 0}, {nullptr, 0, 0}};
  int optind = 0;
  char *optarg;
  *reset = false;
  while (mi_getopt(command, argc, argv, opts, &optind, &optarg) >= 0)
    *reset = true;
  return optind;
}

mi_cmd_result mi_cmd_env_path(char *command, char **argv, int argc)
{
  dont_repeat();
  if (mi_version(uiout) < 2) {
    for (int i = argc - 1; i >= 0; --i)
      mi_env_run_cli("path", argv[i]);
    return MI_RESULT_DONE;
  }
  bool reset;
  int optind = scan_reset_option(command, argv, argc, &reset);
  char *exec_path;
  if (reset)
    exec_path = xstrdup(mi_initial_path);
  else {
    const char *env = get_in_environ(inferior_environ, "PATH");
    exec_path = xstrdup(env != nullptr ? env : "");
  }
  for (int i = argc - 1; i >= optind; --i)
    if (*argv[i] != '\0')
      add_path(argv[i], &exec_path, 0);
  set_in_environ(inferior_environ, "PATH", exec_path);
  xfree(exec_path);
  const char *env = get_in_environ(inferior_environ, "PATH");
  ui_out_field_string(uiout, "path", env != nullptr ? env : "");
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_env_dir(char *command, char **argv, int argc)
{
  dont_repeat();
  if (mi_version(uiout) < 2) {
    for (int i = argc - 1; i >= 0; --i)
      mi_env_run_cli("dir", argv[i]);
    return MI_RESULT_DONE;
  }
  bool reset;
  int optind = scan_reset_option(command, argv, argc, &reset);
  if (reset) {
    // Back to the source path the debugger starts with.
    init_source_path();
  }
  for (int i = argc - 1; i >= optind; --i)
    if (*argv[i] != '\0')
      add_path(argv[i], &source_path, 0);
  init_last_source_visited();
  ui_out_field_string(uiout, "source-path", source_path);
  forget_cached_source_info();
  return MI_RESULT_DONE;
}

void _initialize_mi_cmd_env(void)
{
  const char *env = get_in_environ(inferior_environ, "PATH");
  mi_initial_path = xstrdup(env != nullptr ? env : "");
}
