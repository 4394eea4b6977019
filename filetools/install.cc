// install: copy files into place setting their mode, owner and group, with
// optional backups, stripping and time stamps; or create directories with
// all their missing parents.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filetools/copy.h"
#include "filetools/modechange.h"
#include "filetools/paths.h"
#include "filetools/quote.h"
#include "filetools/support.h"

namespace {

// Reads a command line, then either creates directories or copies files into place and finishes
// each copy. Option parsing fills two globals, settings for the work done here and options for the
// copying code; main then turns the mode text and the owner and group names into numbers before
// any file is touched. A copied file goes through fixed stages: copy, strip, ownership, mode, time
// stamps. Trouble with one file is mostly reported and handed back as false, while bad options and
// a failing strip end the program.
const char *const package_name = "marrowkit";
const char *const package_version = "1.0";
const char *const bug_address = "<quillhaven-tools@lists.quillhaven.invalid>";

// The strings point into argv and are resolved only after all options are read, so a repeated
// option simply overrides the earlier one. An id of -1 is what chown takes as "leave unchanged",
// so a run without -o and -g changes no ownership.
struct install_settings {
  mode_t mode = 0755;     // for installed files
  mode_t dir_bits = 0755; // for directories made by -d, where X gives search
  const char *owner_name = nullptr;
  uid_t owner_id = (uid_t)-1;
  const char *group_name = nullptr;
  gid_t group_id = (gid_t)-1;
  bool strip = false;
  bool dir_mode = false;
  bool make_leading_dirs = false;
  bool make_backups = false;
  const char *version_control = nullptr;
  const char *mode_text = nullptr;
};

install_settings settings;
copy_options options;

// A nonzero status prints one hint on stderr, zero the whole help on stdout. Neither way returns,
// and parse_options relies on that: its help case has no break and would run on into the version
// case.
[[noreturn]] void usage(int status)
{
  const char *name = program_invocation_name;
  if (status != 0) {
    fprintf(stderr, _("Try `%s --help' for more information.\n"), name);
    exit(status);
  }
  printf(_("Usage: %s [OPTION]... SOURCE DEST           (1st format)\n"
           "  or:  %s [OPTION]... SOURCE... DIRECTORY   (2nd format)\n"
           "  or:  %s -d [OPTION]... DIRECTORY...       (3rd format)\n"),
         name, name, name);
  fputs(_("In the first two formats, copy SOURCE to DEST or multiple SOURCE(s) to\n"
          "the existing DIRECTORY, while setting permission modes and owner/group.\n"
          "In the third format, create all components of the given DIRECTORY(ies).\n"
          "\n"),
        stdout);
  fputs(_("Mandatory arguments to long options are mandatory for short options too.\n"), stdout);
  fputs(_("      --backup[=CONTROL] make a backup of each existing destination file\n"
          "  -b                  like --backup but does not accept an argument\n"
          "  -c                  (ignored)\n"
          "  -d, --directory     treat all arguments as directory names; create all\n"
          "                        components of the specified directories\n"
          "  -D                  create all leading components of DEST except the last,\n"
          "                        then copy SOURCE to DEST\n"
          "  -g, --group=GROUP   set group ownership, instead of process' current group\n"
          "  -m, --mode=MODE     set permission mode (as in chmod), instead of rwxr-xr-x\n"
          "  -o, --owner=OWNER   set ownership (super-user only)\n"),
        stdout);
  fputs(_("  -p, --preserve-timestamps   apply access/modification times of SOURCE files\n"
          "                        to corresponding destination files\n"
          "  -s, --strip         strip symbol tables\n"
          "  -S, --suffix=SUFFIX override the usual backup suffix\n"
          "  -V, --version-control=WORD  override the usual version control\n"
          "  -v, --verbose       print the name of each directory as it is created\n"
          "      --help     display this help and exit\n"
          "      --version  output version information and exit\n"
          "\n"),
        stdout);
  fputs(_("The backup suffix is `~', unless set with --suffix or SIMPLE_BACKUP_SUFFIX.\n"
          "The version control method may be selected via the --backup option or through\n"
          "the VERSION_CONTROL environment variable.  Here are the values:\n"
          "\n"
          "  none, off       never make backups (even if --backup is given)\n"
          "  numbered, t     make numbered backups\n"
          "  existing, nil   numbered if numbered backups exist, simple otherwise\n"
          "  simple, never   always make simple backups\n"),
        stdout);
  printf(_("\nReport bugs to %s.\n"), bug_address);
  exit(status);
}

// Adapter for backup_method, whose callback takes no argument.
void usage_failure()
{
  usage(EXIT_FAILURE);
}

// The id of an owner or group: FOUND when the database knows the name,
// else the name read as a number in C notation; invalid ones are fatal.
// An id of all ones would mean "leave unchanged", so it is refused too.
unsigned long resolve_id(const char *name, bool found, unsigned long found_id,
                         const char *invalid_format)
{
  // The database wins over the numeric reading, so a user named 100 is found before id 100 is
  // considered.
  if (found)
    return found_id;
  unsigned long v = 0;
  // Base 0 takes the prefixes of C: 0x10 is 16 and 010 is 8. The bound also keeps a number too
  // wide for the id type from being cut down to some other id by the caller's cast.
  if (read_unsigned(name, nullptr, 0, &v, nullptr) != READ_OK || v >= (unsigned long)(uid_t)-1)
    report(EXIT_FAILURE, 0, invalid_format, quote_name(name));
  return v;
}

void install_get_ids()
{
  if (const char *name = settings.owner_name) {
    // The entry belongs to the C library, so only the id is taken from it, by value, before
    // endpwent.
    struct passwd *pw = getpwnam(name);
    settings.owner_id =
        (uid_t)resolve_id(name, pw != nullptr, pw ? pw->pw_uid : 0, _("invalid user %s"));
    endpwent();
  }
  if (const char *name = settings.group_name) {
    struct group *gr = getgrnam(name);
    settings.group_id =
        (gid_t)resolve_id(name, gr != nullptr, gr ? gr->gr_gid : 0, _("invalid group %s"));
    endgrent();
  }
}

// Resets the whole of options, so it must run before parse_options stores the -p and -v choices
// there.
void init_copy_options()
{
  options = copy_options{};
  options.backup_type = no_backups;
  options.copy_as_regular = 1;
  options.dereference = DEREF_ALWAYS;
  options.unlink_dest_before_opening = 1;
  options.unlink_dest_after_failed_open = 0;
  options.hard_link = 0;
  options.interactive = I_UNSPECIFIED;
  options.move_mode = 0;
  options.myeuid = geteuid();
  options.set_mode = 1;
  // Owner-only access while the file is being filled; install_change_attributes gives the real
  // mode once the ownership is right.
  options.mode = 0600;
  options.sparse_mode = SPARSE_AUTO;
  options.created_files = nullptr;
  options.seen_sources = nullptr;
}

// Runs the strip found on PATH on the installed copy and waits for it. A failure ends the program,
// so the sources after this one are not installed.
void install_strip(const char *name)
{
  // A name beginning with "-" would read as an option of strip.
  std::string arg = name[0] == '-' ? std::string("./") + name : std::string(name);
  pid_t pid = fork();
  if (pid < 0)
    report(EXIT_FAILURE, errno, _("fork system call failed"));
  if (pid == 0) {
    execlp("strip", "strip", "--remove-section=.comment", "--remove-section=.note", arg.c_str(),
           (char *)nullptr);
    // Reached only in the child, when execlp has failed. Its exit status then makes the parent's
    // check of status fail as well.
    report(EXIT_FAILURE, errno, _("cannot run strip"));
  }
  int status;
  // An interrupted wait says nothing about strip itself, so it is repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      report(EXIT_FAILURE, errno, _("strip failed"));
  }
  // The raw status is zero only for a normal exit with code 0, so death by a signal counts as
  // failure too.
  if (status != 0)
    report(EXIT_FAILURE, 0, _("strip failed"));
}

bool install_copy_file(const char *from, const char *to)
{
  struct stat st;
  // stat follows symbolic links, so a link to a directory is refused as well. When stat fails,
  // nothing is said here and the result of the copy decides.
  if (stat(from, &st) == 0 && S_ISDIR(st.st_mode)) {
    report(0, 0, _("%s is a directory"), quote_name(from));
    return false;
  }
  bool into_self;
  return copy_one_file(from, to, false, &options, &into_self, nullptr) == 0;
}

// Ownership comes before the mode because chown may clear the set-user-ID and set-group-ID bits:
// with -m 4755 the reverse order could leave 0755. If chown fails the mode is not touched, so a
// file with the wrong owner is not opened up to others.
bool install_change_attributes(const char *name)
{
  if ((settings.owner_id != (uid_t)-1 || settings.group_id != (gid_t)-1) &&
      chown(name, settings.owner_id, settings.group_id) != 0) {
    report(0, errno, _("cannot change ownership of %s"), quote_name(name));
    return false;
  }
  if (chmod(name, settings.mode) != 0) {
    report(0, errno, _("cannot change permissions of %s"), quote_name(name));
    return false;
  }
  return true;
}

bool install_copy_times(const char *from, const char *to)
{
  struct stat st;
  if (stat(from, &st) != 0) {
    report(0, errno, _("cannot obtain time stamps for %s"), quote_name(from));
    return false;
  }
  if (set_file_times(to, st.st_atim.tv_sec, st.st_atim.tv_nsec, st.st_mtim.tv_sec,
                     st.st_mtim.tv_nsec) != 0) {
    report(0, errno, _("cannot set time stamps for %s"), quote_name(to));
    return false;
  }
  return true;
}

// The order matters. strip rewrites the file, which would spoil time stamps set earlier and could
// fail on a mode without write permission. The first stage that fails ends the sequence, and a
// file already copied stays in place.
bool install_file_in_file(const char *from, const char *to)
{
  if (!install_copy_file(from, to))
    return false;
  if (settings.strip)
    install_strip(to);
  if (!install_change_attributes(to))
    return false;
  if (options.preserve_timestamps && !install_copy_times(from, to))
    return false;
  return true;
}

// For lib/foo/ and /usr/bin, last_component gives foo/ and join_names drops the slash, so the
// target is /usr/bin/foo.
bool install_file_in_dir(const char *from, const char *dir)
{
  std::string to = join_names(dir, last_component(from), nullptr);
  return install_file_in_file(from, to.c_str());
}

// A null format keeps make_dir_path silent.
const char *verbose_dir_format()
{
  return options.verbose ? _("creating directory %s") : nullptr;
}

bool install_file_to_path(const char *from, const char *to)
{
  std::string dir = dir_part(to);
  // An existing directory must be skipped, since make_dir_path would set its mode to 0755 and
  // apply the given owner and group to it.
  if (dir != "." && !is_directory(dir.c_str()) &&
      make_dir_path(dir.c_str(), 0755, 0755, settings.owner_id, settings.group_id, false,
                    verbose_dir_format()) != 0)
    return false;
  return install_file_in_file(from, to);
}

// Long options return the letter of their short form, so one switch serves both. The two without a
// short form add 256, which puts them beyond any option character.
const struct option long_options[] = {
    {"backup", optional_argument, nullptr, 'b'},
    {"directory", no_argument, nullptr, 'd'},
    {"group", required_argument, nullptr, 'g'},
    {"mode", required_argument, nullptr, 'm'},
    {"owner", required_argument, nullptr, 'o'},
    {"preserve-timestamps", no_argument, nullptr, 'p'},
    {"strip", no_argument, nullptr, 's'},
    {"suffix", required_argument, nullptr, 'S'},
    {"version-control", required_argument, nullptr, 'V'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h' + 256},
    {"version", no_argument, nullptr, 'v' + 256},
    {nullptr, 0, nullptr, 0},
};

// Records choices without acting on them, except that help, version and bad options exit.
// backup_suffix arrives with the value from the environment, and -S replaces it.
void parse_options(int argc, char **argv, const char **backup_suffix)
{
  int c;
  while ((c = getopt_long(argc, argv, "bcsDdg:m:o:pvV:S:", long_options, nullptr)) != -1) {
    switch (c) {
    case 'b':
      settings.make_backups = true;
      // -b shares this case but has no argument, so a control word from an earlier --backup=WORD
      // survives a later -b.
      if (optarg)
        settings.version_control = optarg;
      break;
    case 'c': break;
    case 's': settings.strip = true; break;
    case 'D': settings.make_leading_dirs = true; break;
    case 'd': settings.dir_mode = true; break;
    case 'g': settings.group_name = optarg; break;
    case 'm': settings.mode_text = optarg; break;
    case 'o': settings.owner_name = optarg; break;
    case 'p': options.preserve_timestamps = 1; break;
    case 'v': options.verbose = 1; break;
    case 'V':
      report(0, 0,
             _("warning: --version-control (-V) is obsolete;  support for it\n"
               "will be removed in some future release.  Use --backup=%s instead."),
             optarg);
      settings.make_backups = true;
      settings.version_control = optarg;
      break;
    case 'S':
      // Naming a suffix on the command line asks for backups; the environment variable alone does
      // not.
      settings.make_backups = true;
      *backup_suffix = optarg;
      break;
    case 'h' + 256: usage(EXIT_SUCCESS);
    case 'v' + 256: {
      static const char *const authors[] = {"The Quillhaven developers", nullptr};
      print_version_text(stdout, "install", package_name, package_version, authors);
      exit(EXIT_SUCCESS);
    }
    default: usage(EXIT_FAILURE);
    }
  }
}

// Applies the -m text twice to an empty mode; without -m both modes stay 0755. For example, a=rX
// gives 0444 for files and 0555 for directories. In u=rwx,go=rX the first clause already sets an
// execute bit, so X counts and both results are 0755.
void compile_mode()
{
  if (!settings.mode_text)
    return;
  int code;
  // Masking 0 leaves the umask out of it, so +x means execute for all three classes.
  mode_step *steps = compile_mode_text(settings.mode_text, 0, &code);
  if (!steps) {
    if (code == MODE_MEMORY_EXHAUSTED)
      memory_exhausted_die();
    report(EXIT_FAILURE, 0, _("invalid mode %s"), quote_name(settings.mode_text));
  }
  // The change applies to nothing but the file type, which decides what a
  // conditional execute bit (X) does: nothing on a new file, search
  // permission on a directory.
  settings.mode = apply_mode_steps(S_IFREG, steps);
  settings.dir_bits = apply_mode_steps(S_IFDIR, steps);
  free_mode_steps(steps);
}

// A failure does not stop the remaining names but is kept for the exit status. dir_bits is passed
// twice, so missing parents get the same mode as the directory named.
int install_directories(int n, char **names)
{
  int status = EXIT_SUCCESS;
  for (int i = 0; i < n; i++) {
    if (make_dir_path(names[i], settings.dir_bits, settings.dir_bits, settings.owner_id,
                      settings.group_id, false, verbose_dir_format()) != 0)
      status = EXIT_FAILURE;
  }
  return status;
}

// Needs at least two names, which main has checked.
int install_files(int n, char **names)
{
  copied_files_init();
  if (n == 2) {
    bool ok;
    // With -D the second name is taken as the file to write, without asking whether it is a
    // directory.
    if (settings.make_leading_dirs)
      ok = install_file_to_path(names[0], names[1]);
    else if (is_directory(names[1]))
      ok = install_file_in_dir(names[0], names[1]);
    else
      ok = install_file_in_file(names[0], names[1]);
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
  }
  const char *dest = names[n - 1];
  if (!is_directory(dest)) {
    report(0, 0, _("installing multiple files, but last argument, %s is not a directory"),
           quote_name(dest));
    usage(EXIT_FAILURE);
  }
  created_files_init(&options);
  int status = EXIT_SUCCESS;
  // A source that returns false does not keep the next from being tried.
  for (int i = 0; i < n - 1; i++)
    if (!install_file_in_dir(names[i], dest))
      status = EXIT_FAILURE;
  return status;
}

} // namespace

int main(int argc, char **argv)
{
  init_program_locale();
  atexit(check_stdout_at_exit);
  init_copy_options();
  // With the mask at zero, requested modes arrive whole; a mask of 022 would turn a new
  // directory's 0775 into 0755.
  umask(0);
  const char *backup_suffix = getenv("SIMPLE_BACKUP_SUFFIX");

  parse_options(argc, argv, &backup_suffix);

  if (settings.dir_mode && settings.strip)
    report(EXIT_FAILURE, 0, _("the strip option may not be used when installing a directory"));
  if (backup_suffix)
    simple_backup_suffix = strdup_or_die(backup_suffix);
  // Without a request for backups, VERSION_CONTROL is not even looked at.
  options.backup_type =
      settings.make_backups
          ? backup_method(_("backup type"), settings.version_control, usage_failure)
          : no_backups;

  int n = argc - optind;
  char **names = argv + optind;
  // One name is enough for -d, while copying needs a source and a destination.
  if (n == 0 || (n == 1 && !settings.dir_mode)) {
    report(0, 0, "%s", _("too few arguments"));
    usage(EXIT_FAILURE);
  }
  // Both steps exit on bad input, so they run before anything is created.
  compile_mode();
  install_get_ids();
  if (settings.dir_mode)
    return install_directories(n, names);
  return install_files(n, names);
}
