// The debugger's entry: the command line, the start-up sequence that
// brings every module up and loads what the options name, and the loop
// that runs for the rest of the session.  kiv and kivtui are this file
// built twice, differing only in the default interpreter name.

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <libintl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "debugger/base/ui/annotate.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/front/init.h"
#include "debugger/command/interps.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/targets/target.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/getruntime.h"
#include "utility/xstrdup.h"

#ifndef KIV_DEFAULT_INTERPRETER
#define KIV_DEFAULT_INTERPRETER "console"
#endif

// What main passes to kiv_main.
struct kiv_main_args {
  int argc;
  char **argv;
  int use_windows;
  const char *interpreter_p;
};

static const char kivinit[] = ".kivinit";

// Start-up flags private to this module.
static int start_quiet;
static int batch_mode;
static int args_follow;
static int want_help;
static int want_version;

// What the positional arguments and the file options name.
struct startup_files {
  const char *symarg = nullptr;
  const char *execarg = nullptr;
  const char *corearg = nullptr;
  const char *cdarg = nullptr;
  const char *ttyarg = nullptr;
  std::vector<char *> cmdargs;
  std::vector<char *> dirargs;
};

// Codes of the options that do more than set a flag.
enum {
  OPT_TUI = 256,
  OPT_FULLNAME,
  OPT_ANNOTATE,
  OPT_SE,
  OPT_SYMBOLS,
  OPT_EXEC,
  OPT_CORE,
  OPT_PID,
  OPT_COMMAND,
  OPT_INTERPRETER,
  OPT_DIRECTORY,
  OPT_CD,
  OPT_TTY,
  OPT_BAUD,
  OPT_NOWINDOWS,
  OPT_WINDOWS,
  OPT_STATISTICS,
  OPT_ARGS
};

static const struct option long_options[] = {
    {"tui", no_argument, nullptr, OPT_TUI},
    {"xdb", no_argument, &xdb_commands, 1},
    {"dbx", no_argument, &dbx_commands, 1},
    {"readnow", no_argument, &readnow_symbol_files, 1},
    {"r", no_argument, &readnow_symbol_files, 1},
    {"quiet", no_argument, &start_quiet, 1},
    {"q", no_argument, &start_quiet, 1},
    {"silent", no_argument, &start_quiet, 1},
    {"nx", no_argument, &inhibit_kivinit, 1},
    {"n", no_argument, &inhibit_kivinit, 1},
    {"batch", no_argument, &batch_mode, 1},
    {"epoch", no_argument, &epoch_interface, 1},
    {"fullname", no_argument, nullptr, OPT_FULLNAME},
    {"f", no_argument, nullptr, OPT_FULLNAME},
    {"annotate", required_argument, nullptr, OPT_ANNOTATE},
    {"help", no_argument, &want_help, 1},
    {"se", required_argument, nullptr, OPT_SE},
    {"symbols", required_argument, nullptr, OPT_SYMBOLS},
    {"s", required_argument, nullptr, OPT_SYMBOLS},
    {"exec", required_argument, nullptr, OPT_EXEC},
    {"e", required_argument, nullptr, OPT_EXEC},
    {"core", required_argument, nullptr, OPT_CORE},
    {"c", required_argument, nullptr, OPT_CORE},
    {"pid", required_argument, nullptr, OPT_PID},
    {"p", required_argument, nullptr, OPT_PID},
    {"command", required_argument, nullptr, OPT_COMMAND},
    {"version", no_argument, &want_version, 1},
    {"x", required_argument, nullptr, OPT_COMMAND},
    {"ui", required_argument, nullptr, OPT_INTERPRETER},
    {"interpreter", required_argument, nullptr, OPT_INTERPRETER},
    {"i", required_argument, nullptr, OPT_INTERPRETER},
    {"directory", required_argument, nullptr, OPT_DIRECTORY},
    {"d", required_argument, nullptr, OPT_DIRECTORY},
    {"cd", required_argument, nullptr, OPT_CD},
    {"tty", required_argument, nullptr, OPT_TTY},
    {"baud", required_argument, nullptr, OPT_BAUD},
    {"b", required_argument, nullptr, OPT_BAUD},
    {"nw", no_argument, nullptr, OPT_NOWINDOWS},
    {"nowindows", no_argument, nullptr, OPT_NOWINDOWS},
    {"w", no_argument, nullptr, OPT_WINDOWS},
    {"windows", no_argument, nullptr, OPT_WINDOWS},
    {"statistics", no_argument, nullptr, OPT_STATISTICS},
    {"write", no_argument, &write_files, 1},
    {"args", no_argument, &args_follow, 1},
    {nullptr, 0, nullptr, 0}};

static void print_usage(ui_file *stream)
{
  fputs_unfiltered(gettext("This is the Vel debugger.  Usage:\n\n"
                           "    kiv [options] [executable-file [core-file "
                           "or process-id]]\n"
                           "    kiv [options] --args executable-file "
                           "[inferior-arguments ...]\n\nOptions:\n\n"),
                   stream);
  fputs_unfiltered(gettext("  --args             Arguments after "
                           "executable-file are passed to inferior\n"),
                   stream);
  fputs_unfiltered(gettext("  --[no]async        Enable (disable) "
                           "asynchronous version of CLI\n"),
                   stream);
  fputs_unfiltered(gettext("  -b BAUDRATE        Set serial port baud rate used for remote "
                           "debugging.\n"
                           "  --batch            Exit after processing options.\n"
                           "  --cd=DIR           Change current directory to DIR.\n"
                           "  --command=FILE     Execute KIV commands from FILE.\n"
                           "  --core=COREFILE    Analyze the core dump COREFILE.\n"
                           "  --pid=PID          Attach to running process PID.\n"),
                   stream);
  fputs_unfiltered(gettext("  --dbx              DBX compatibility mode.\n"
                           "  --directory=DIR    Search for source files in DIR.\n"
                           "  --epoch            Output information used by epoch halva-KIV "
                           "interface.\n"
                           "  --exec=EXECFILE    Use EXECFILE as the executable.\n"
                           "  --fullname         Output information used by halva-KIV interface.\n"
                           "  --help             Print this message.\n"),
                   stream);
  fputs_unfiltered(gettext("  --interpreter=INTERP\n"
                           "                     Select a specific "
                           "interpreter / user interface\n"),
                   stream);
  fputs_unfiltered(gettext("  --mapped           Use mapped symbol files if supported on this "
                           "system.\n"
                           "  --nw\t\t     Do not use a window interface.\n"
                           "  --nx               Do not read "),
                   stream);
  fputs_unfiltered(kivinit, stream);
  fputs_unfiltered(gettext(" file.\n"
                           "  --quiet            Do not print version number on startup.\n"
                           "  --readnow          Fully read symbol files on first access.\n"),
                   stream);
  fputs_unfiltered(gettext("  --se=FILE          Use FILE as symbol file and executable file.\n"
                           "  --symbols=SYMFILE  Read symbols from SYMFILE.\n"
                           "  --tty=TTY          Use TTY for input/output by the program being "
                           "debugged.\n"),
                   stream);
  fputs_unfiltered(gettext("  --tui              Use a terminal user "
                           "interface.\n"),
                   stream);
  fputs_unfiltered(gettext("  --version          Print version information and then exit.\n"
                           "  -w                 Use a window interface.\n"
                           "  --write            Set writing into executable and core files.\n"
                           "  --xdb              XDB compatibility mode.\n"),
                   stream);
  fputs_unfiltered(gettext("\nFor more information, type \"help\" from within KIV, or consult the\n"
                           "KIV manual (available as on-line info or a printed manual).\n"
                           "Report problems to the Quillhaven project's issue tracker."),
                   stream);
}

static void replace_interpreter(const char *name)
{
  xfree(interpreter_p);
  interpreter_p = xstrdup(name);
}

// "--baud": a number with an optional 0x or leading-zero prefix.
static void set_baud_option(const char *value)
{
  char *end;
  long rate = strtol(value, &end, 0);
  if (rate == 0 && end == value)
    fprintf_unfiltered(kiv_stderr, "warning: could not set baud rate to `%s'.\n", value);
  else
    baud_rate = (int)rate;
}

static void handle_option(int code, startup_files &files)
{
  switch (code) {
  case OPT_TUI: replace_interpreter("tui"); break;
  case OPT_FULLNAME:
    annotation_level = 1;
    use_windows = 0;
    break;
  case OPT_ANNOTATE: annotation_level = atoi(optarg); break;
  case OPT_SE:
    files.symarg = optarg;
    files.execarg = optarg;
    break;
  case OPT_SYMBOLS: files.symarg = optarg; break;
  case OPT_EXEC: files.execarg = optarg; break;
  case OPT_CORE:
  case OPT_PID: files.corearg = optarg; break;
  case OPT_COMMAND: files.cmdargs.push_back(optarg); break;
  case OPT_INTERPRETER: replace_interpreter(optarg); break;
  case OPT_DIRECTORY: files.dirargs.push_back(optarg); break;
  case OPT_CD: files.cdarg = optarg; break;
  case OPT_TTY: files.ttyarg = optarg; break;
  case OPT_BAUD: set_baud_option(optarg); break;
  case OPT_NOWINDOWS:
    replace_interpreter("console");
    use_windows = 0;
    break;
  case OPT_WINDOWS: use_windows = 1; break;
  case OPT_STATISTICS:
    display_time = 1;
    display_space = 1;
    break;
  }
}

static void parse_options(int argc, char **argv, startup_files &files)
{
  while (true) {
    int option_index = 0;
    int c = getopt_long_only(argc, argv, "", long_options, &option_index);
    if (c == EOF)
      break;
    if (c == 0 && long_options[option_index].flag == nullptr)
      c = long_options[option_index].val;
    if (c == '?') {
      fprintf_unfiltered(kiv_stderr,
                         "Use `%s --help' for a complete list of "
                         "options.\n",
                         argv[0]);
      exit(1);
    }
    handle_option(c, files);
    // Everything after --args belongs to the program.
    if (args_follow)
      break;
  }
}

static void take_positional_arguments(int argc, char **argv, startup_files &files)
{
  if (args_follow) {
    if (optind >= argc) {
      fprintf_unfiltered(kiv_stderr,
                         "%s: `--args' specified but no program "
                         "specified\n",
                         argv[0]);
      exit(1);
    }
    files.symarg = files.execarg = argv[optind];
    set_inferior_args_vector(argc - optind - 1, argv + optind + 1);
    return;
  }

  for (int i = optind, n = 0; i < argc; i++, n++) {
    if (n == 0)
      files.symarg = files.execarg = argv[i];
    else if (n == 1)
      files.corearg = argv[i];
    else if (n == 2)
      fprintf_unfiltered(kiv_stderr,
                         "Excess command line arguments ignored. "
                         "(%s%s)\n",
                         argv[i], i + 1 < argc ? " ..." : "");
  }
}

static void print_banner(const startup_files &files)
{
  print_kiv_version(kiv_stdout);
  if (files.symarg != nullptr)
    printf_filtered("..");
  wrap_here("");
  kiv_flush(kiv_stdout);
}

// Runs one start-up step under its own catch point; notes a failure.
static int startup_step(catch_command_errors_ftype *command, const char *arg, int from_tty,
                        bool *failed)
{
  int ok = catch_command_errors(command, const_cast<char *>(arg), from_tty, RETURN_MASK_ALL);
  if (!ok)
    *failed = true;
  return ok;
}

// File status of PATH; all zero when the file is missing.
static struct stat file_status(const char *path)
{
  struct stat st;
  memset(&st, 0, sizeof st);
  if (stat(path, &st) != 0)
    memset(&st, 0, sizeof st);
  return st;
}

static bool same_file(const struct stat &a, const struct stat &b)
{
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

static bool file_exists(const struct stat &st)
{
  return st.st_ino != 0 || st.st_dev != 0;
}

// An init file in the current directory may come with a source tree from
// anywhere; run it only when it is the user's own and nobody else can
// change it.
static bool local_init_file_trusted(const char *path, const struct stat &st)
{
  if (st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
    return true;
  warning("%s: not read: the file is not owned by you or is writable by "
          "group or others.",
          path);
  return false;
}

static void load_program_files(const startup_files &files, bool *failed)
{
  if (files.execarg != nullptr && files.symarg != nullptr &&
      strcmp(files.execarg, files.symarg) == 0) {
    if (startup_step(exec_file_attach, files.execarg, !batch_mode, failed))
      startup_step(symbol_file_add_main, files.symarg, 0, failed);
    return;
  }
  if (files.execarg != nullptr)
    startup_step(exec_file_attach, files.execarg, !batch_mode, failed);
  if (files.symarg != nullptr)
    startup_step(symbol_file_add_main, files.symarg, 0, failed);
}

static void load_core_or_process(const char *corearg, bool *failed)
{
  if (isdigit((unsigned char)corearg[0])) {
    bool attach_failed = false;
    if (startup_step(attach_command, corearg, !batch_mode, &attach_failed))
      return;
  }
  startup_step(core_file_command, corearg, !batch_mode, failed);
}

static int command_loop_then_quit(void *)
{
  current_interp_command_loop();
  do_cleanups(nullptr);
  quit_command(nullptr, instream == stdin);
  return 1;
}

static void activate_interpreter()
{
  interp *interp = interp_lookup(interpreter_p);
  if (interp == nullptr)
    error("Interpreter `%s' unrecognized", interpreter_p);
  if (!interp_set(interp)) {
    fprintf_unfiltered(kiv_stderr, "Interpreter `%s' failed to initialize.\n", interpreter_p);
    exit(1);
  }
}

static void create_standard_streams()
{
  kiv_stdout = stdio_fileopen(stdout);
  kiv_stderr = stdio_fileopen(stderr);
  kiv_stdlog = kiv_stderr;
  kiv_stdtarg = kiv_stderr;
  kiv_stdin = stdio_fileopen(stdin);
  kiv_stdtargin = kiv_stdin;
  kiv_stdtargerr = kiv_stderr;
  error_init();
}

static void run_init_files_and_commands(const startup_files &files, bool *failed)
{
  error_pre_print = "\n\n";
  quit_pre_print = error_pre_print;
  warning_pre_print = gettext("\nwarning: ");

  const char *home = getenv("HOME");
  std::string homeinit;
  struct stat homebuf = {};
  if (home != nullptr) {
    homeinit = std::string(home) + "/" + kivinit;
    homebuf = file_status(homeinit.c_str());
    if (!inhibit_kivinit && file_exists(homebuf))
      startup_step(source_command, homeinit.c_str(), 0, failed);
  }

  if (files.cdarg != nullptr)
    startup_step(cd_command, files.cdarg, 0, failed);
  for (char *dir : files.dirargs)
    startup_step(directory_command, dir, 0, failed);
  load_program_files(files, failed);

  if (!start_quiet)
    printf_filtered("\n");
  error_pre_print = "\n";
  quit_pre_print = error_pre_print;
  warning_pre_print = gettext("\nwarning: ");

  if (files.corearg != nullptr)
    load_core_or_process(files.corearg, failed);
  if (files.ttyarg != nullptr)
    startup_step(tty_command, files.ttyarg, !batch_mode, failed);

  error_pre_print = nullptr;
  quit_pre_print = nullptr;
  warning_pre_print = gettext("warning: ");

  // The current directory's init file (after any --cd), unless it is the
  // home one, which was read above, or the user asked for none.
  struct stat cwdbuf = file_status(kivinit);
  if (!inhibit_kivinit && file_exists(cwdbuf) && !(home != nullptr && same_file(homebuf, cwdbuf))) {
    std::string path = std::string(current_directory) + "/" + kivinit;
    if (local_init_file_trusted(path.c_str(), cwdbuf))
      startup_step(source_command, kivinit, 0, failed);
  }

  for (char *cmdarg : files.cmdargs)
    startup_step(source_command, cmdarg, !batch_mode, failed);
}

static int start_up(void *data)
{
  kiv_main_args *context = (kiv_main_args *)data;
  int argc = context->argc;
  char **argv = context->argv;
  long time_at_startup = get_run_time();

  setlocale(LC_MESSAGES, "");
  setlocale(LC_CTYPE, "");
  bindtextdomain("kiv", "/quillhaven/tools/share/locale");
  textdomain("kiv");

  lim_at_start = (char *)sbrk(0);
  quit_flag = 0;
  line = (char *)xmalloc(linesize);
  line[0] = '\0';
  instream = stdin;
  current_directory = kiv_getcwd();
  if (current_directory == nullptr)
    current_directory = xstrdup(".");

  create_standard_streams();
  interpreter_p = xstrdup(context->interpreter_p);

  startup_files files;
  parse_options(argc, argv, files);
  if (want_help || want_version)
    use_windows = 0;
  take_positional_arguments(argc, argv, files);
  if (batch_mode)
    start_quiet = 1;
  batch_flag = batch_mode;

  kiv_init(argv[0]);

  if (want_version) {
    print_kiv_version(kiv_stdout);
    wrap_here("");
    printf_filtered("\n");
    exit(0);
  }
  if (want_help) {
    print_usage(kiv_stdout);
    fputs_unfiltered("\n", kiv_stdout);
    exit(0);
  }

  if (!start_quiet && strcmp(interpreter_p, "mi1") == 0)
    print_banner(files);
  activate_interpreter();
  if (!start_quiet && !current_interp_named_p("mi1"))
    print_banner(files);

  bool failed = false;
  run_init_files_and_commands(files, &failed);
  init_history();

  if (batch_mode) {
    if (attach_flag)
      target_detach(nullptr, 0);
    else if (current_program.alive())
      // A program still stopped under the debugger would run on, released,
      // once the debugger is gone.
      catch_error([] { current_program.kill(); });
    // A batch run reports through its status whether every step worked.
    exit(failed ? 1 : 0);
  }

  if (display_time) {
    long t = get_run_time() - time_at_startup;
    printf_unfiltered("Startup time: %ld.%06ld\n", t / 1000000, t % 1000000);
  }
  if (display_space) {
    extern char **environ;
    printf_unfiltered("Startup size: data size %ld\n", (long)((char *)sbrk(0) - (char *)&environ));
  }

  while (true)
    catch_errors(command_loop_then_quit, nullptr, "", RETURN_MASK_ALL);
}

// Reading a program's symbols allocates and frees blocks of many
// megabytes (symbol tables, sort keys, name tables) and touches tens of
// megabytes of fresh memory.  Left to the defaults, each large block is
// mapped afresh and handed back to the system when freed, and every 4 KiB
// page faults in on its own.  Instead the heap keeps what is freed, and it
// grows at once by a large step that the system is asked to back with huge
// pages: a few large faults instead of thousands of small ones.  The step
// is only address space until it is used.  Its first 512 KiB, where the
// few hundred KiB of start-up's own allocations land, keep small pages: a
// huge page there would be cleared whole (and perhaps compacted for) at
// every start, for a session that may read no symbols at all.  A huge page
// covers an aligned 2 MiB only, so the step is placed (by a pad below it,
// kept and never touched) for those 512 KiB to end on such a boundary:
// else the small pages run on to the next one, up to 2 MiB more of them,
// each a fault of its own.  The pages start-up fills (its ~600 commands
// and settings, the types of the architecture, the terminal's description:
// some 300 KiB) are made in one request, which costs half of what as many
// separate first writes do.
static void keep_freed_memory(void)
{
#ifdef M_MMAP_THRESHOLD
  constexpr size_t heap_step = size_t{64} << 20;
  constexpr size_t startup_heap = size_t{320} << 10;
  constexpr size_t small_page_room = size_t{512} << 10;
  constexpr uintptr_t huge_page = uintptr_t{2} << 20;
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  void *block = malloc(heap_step);
  if (block == nullptr)
    return;
  // Past the step, malloc has written the heap's top: that page is one of
  // its own, and no huge page may cover it.
  const uintptr_t at = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first_end = at + heap_step;
  {
    // Freed, the step joins the heap's top again, and the pad and the
    // step are cut from it in turn: the step moves up by the pad's chunk,
    // within a few bytes of SHIFT (the chunks' headers and rounding), which
    // SLACK leaves room for below the boundary.
    constexpr uintptr_t slack = 64;
    uintptr_t shift = (huge_page - (at + small_page_room + slack) % huge_page) % huge_page;
    if (shift > 2 * slack) {
      free(block);
      // Kept for the life of the process (and held here, so that a leak
      // checker sees it reachable).
      static void *pad;
      pad = malloc(shift - 2 * sizeof(size_t));
      if (pad == nullptr)
        return;
      block = malloc(heap_step);
      if (block == nullptr)
        return;
    }
  }
  uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
#ifdef MADV_POPULATE_WRITE
  {
    // A kernel without the request (before Linux 5.14) refuses it, and the
    // pages come one fault at a time as before.
    uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void *>(from), startup_heap, MADV_POPULATE_WRITE);
  }
#endif
#ifdef MADV_HUGEPAGE
  // The step as placed ends at its own end, or at the first one's if that
  // lies inside it (the step moved up, as it should).
  const uintptr_t placed = reinterpret_cast<uintptr_t>(block);
  uintptr_t step_end = placed + heap_step;
  if (placed >= at && placed < first_end)
    step_end = first_end;
  uintptr_t huge_end = step_end & ~(huge_page - 1);
  uintptr_t start = (placed + small_page_room + page - 1) & ~(page - 1);
  if (huge_end > start)
    madvise(reinterpret_cast<void *>(start), huge_end - start, MADV_HUGEPAGE);
#endif
  free(block);
#endif
}

static int kiv_main(kiv_main_args *args)
{
  keep_freed_memory();
  use_windows = args->use_windows;
  catch_errors(start_up, args, "", RETURN_MASK_ALL);
  return 1;
}

int main(int argc, char **argv)
{
  kiv_main_args args = {argc, argv, 0, KIV_DEFAULT_INTERPRETER};
  return kiv_main(&args);
}
