// The inferior's environment and the commands that change it.

#include "debugger/targets/environ.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/source.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/top.h"
#include "debugger/base/utils.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

extern char **environ;

environ_record *inferior_environ;

environ_record *make_environ(void)
{
  auto *e = static_cast<environ_record *>(xmalloc(sizeof(environ_record)));
  e->allocated = 10;
  e->vector = static_cast<char **>(xmalloc((e->allocated + 1) * sizeof(char *)));
  e->vector[0] = nullptr;
  return e;
}

void free_environ(environ_record *e)
{
  for (char **v = e->vector; *v != nullptr; ++v)
    xfree(*v);
  xfree(e->vector);
  xfree(e);
}

void init_environ(environ_record *e)
{
  int count = 0;
  while (environ[count] != nullptr)
    ++count;
  for (char **v = e->vector; *v != nullptr; ++v)
    xfree(*v);
  if (e->allocated < count) {
    e->allocated = std::max(e->allocated + 10, count);
    e->vector = static_cast<char **>(xrealloc(e->vector, (e->allocated + 1) * sizeof(char *)));
  }
  for (int i = 0; i <= count; ++i)
    e->vector[i] = environ[i] != nullptr ? xstrdup(environ[i]) : nullptr;
}

char **environ_vector(environ_record *e)
{
  return e->vector;
}

// The entry for NAME: NAME followed at once by "=".
static char **find_entry(const environ_record *e, const char *name)
{
  size_t len = strlen(name);
  for (char **v = e->vector; *v != nullptr; ++v)
    if (strncmp(*v, name, len) == 0 && (*v)[len] == '=')
      return v;
  return nullptr;
}

char *get_in_environ(const environ_record *e, const char *name)
{
  char **v = find_entry(e, name);
  return v != nullptr ? *v + strlen(name) + 1 : nullptr;
}

void set_in_environ(environ_record *e, const char *name, const char *value)
{
  std::string entry = std::string(name) + "=" + value;
  char **v = find_entry(e, name);
  if (v != nullptr) {
    xfree(*v);
    *v = xstrdup(entry.c_str());
    return;
  }
  int used = 0;
  while (e->vector[used] != nullptr)
    ++used;
  if (used == e->allocated) {
    e->allocated = used + 10;
    e->vector = static_cast<char **>(xrealloc(e->vector, (e->allocated + 1) * sizeof(char *)));
  }
  e->vector[used] = xstrdup(entry.c_str());
  e->vector[used + 1] = nullptr;
}

void unset_in_environ(environ_record *e, const char *name)
{
  char **v = find_entry(e, name);
  if (v == nullptr)
    return;
  xfree(*v);
  for (; *v != nullptr; ++v)
    v[0] = v[1];
}

static void environment_info(char *var, int)
{
  if (var != nullptr) {
    const char *val = get_in_environ(inferior_environ, var);
    if (val != nullptr) {
      puts_filtered(var);
      puts_filtered(" = ");
      puts_filtered(val);
      puts_filtered("\n");
    } else {
      puts_filtered("Environment variable ");
      puts_filtered("\"");
      puts_filtered(var);
      puts_filtered("\" not defined.\n");
    }
    return;
  }
  for (char **v = environ_vector(inferior_environ); *v != nullptr; ++v) {
    puts_filtered(*v);
    puts_filtered("\n");
  }
}

static void set_environment_command(char *arg, int)
{
  if (arg == nullptr)
    error_no_arg("environment variable and value");

  // The name ends at the first "=" or blank: "VAR VALUE", "VAR=VALUE" and
  // "VAR = VALUE" all set VAR; "VAR VALUE=x" separates at the blank.
  char *p = strchr(arg, '=');
  char *blank = strchr(arg, ' ');
  if (p != nullptr && blank != nullptr && blank < p) {
    char *nonblank = blank;
    while (*nonblank == ' ')
      ++nonblank;
    if (*nonblank != '=')
      p = nonblank - 1;
    else
      p = nonblank;
  } else if (p == nullptr && blank != nullptr)
    p = blank;
  if (p == arg)
    error_no_arg("environment variable to set");

  const char *val;
  bool nullset = false;
  if (p == nullptr || p[1] == 0) {
    nullset = true;
    if (p == nullptr)
      p = arg + strlen(arg);
    val = "";
  } else {
    val = p + 1;
    while (*val == ' ' || *val == '\t')
      ++val;
  }
  while (p != arg && (p[-1] == ' ' || p[-1] == '\t'))
    --p;
  std::string name(arg, static_cast<size_t>(p - arg));
  if (nullset)
    printf_filtered("Setting environment variable \"%s\" to null value.\n", name.c_str());
  set_in_environ(inferior_environ, name.c_str(), val);
}

static void unset_environment_command(char *var, int from_tty)
{
  if (var == nullptr) {
    if (!from_tty || query("Delete all environment variables? ")) {
      free_environ(inferior_environ);
      inferior_environ = make_environ();
    }
    return;
  }
  unset_in_environ(inferior_environ, var);
}

static void path_info(char *, int)
{
  puts_filtered("Executable and object file path: ");
  const char *path = get_in_environ(inferior_environ, "PATH");
  puts_filtered(path != nullptr ? path : "");
  puts_filtered("\n");
}

static void path_command(char *dirname, int from_tty)
{
  dont_repeat();
  const char *env = get_in_environ(inferior_environ, "PATH");
  char *exec_path = xstrdup(env != nullptr ? env : "");
  cleanup *old = make_cleanup([](void *p) { xfree(*static_cast<char **>(p)); }, &exec_path);
  mod_path(dirname, &exec_path);
  set_in_environ(inferior_environ, "PATH", exec_path);
  do_cleanups(old);
  if (from_tty)
    path_info(nullptr, from_tty);
}

static void unset_command(char *, int)
{
  printf_filtered("\"unset\" must be followed by the name of ");
  printf_filtered("an unset subcommand.\n");
  help_list(unsetlist, "unset ", -1, kiv_stdout);
}

void _initialize_environ(void)
{
  inferior_environ = make_environ();
  init_environ(inferior_environ);

  add_prefix_cmd("unset", no_class, unset_command, "Complement to certain \"set\" commands.",
                 &unsetlist, "unset ", 0, &cmdlist);

  cmd_entry *c = add_cmd("environment", class_run, unset_environment_command,
                         "Cancel environment variable VAR for the program.\n"
                         "This does not affect the program until the next \"run\" command.",
                         &unsetlist);
  set_cmd_completer(c, noop_completer);

  c = add_cmd("environment", class_run, set_environment_command,
              "Set environment variable value to give the program.\n"
              "Arguments are VAR VALUE where VAR is variable name and VALUE is value.\n"
              "VALUES of environment variables are uninterpreted strings.\n"
              "This does not affect the program until the next \"run\" command.",
              &setlist);
  set_cmd_completer(c, noop_completer);

  c = add_cmd("environment", no_class, environment_info,
              "The environment to give the program, or one variable's value.\n"
              "With an argument VAR, prints the value of environment variable VAR to\n"
              "give the program being debugged.  With no arguments, prints the entire\n"
              "environment to be given to the program.",
              &showlist);
  set_cmd_completer(c, noop_completer);

  c = add_com("path", class_files, path_command,
              "Add directory DIR(s) to beginning of search path for object files.\n"
              "$cwd in the path means the current working directory.\n"
              "This path is equivalent to the $PATH shell variable.  It is a list of\n"
              "directories, separated by colons.  These directories are searched to find\n"
              "fully linked executable files and separately compiled object files as "
              "needed.");
  set_cmd_completer(c, filename_completer);

  add_cmd("paths", no_class, path_info,
          "Current search path for finding object files.\n"
          "$cwd in the path means the current working directory.\n"
          "This path is equivalent to the $PATH shell variable.  It is a list of\n"
          "directories, separated by colons.  These directories are searched to find\n"
          "fully linked executable files and separately compiled object files as needed.",
          &showlist);
}
