// The executable file and its target: the file's sections stand for the
// program's memory until a process or a core file supplies it.

#include "debugger/targets/exec.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/targets/corefile.h"
#include "debugger/command/osabi.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "utility/argv.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Opens the program file, turns its sections into an address table and answers memory requests
// from that table with the file's contents. The commands lead to exec_file_attach, which opens the
// file, checks its format, builds the table and pushes exec_ops; xfer_memory then searches the
// rows. exec_kox, the table in exec_ops and the displacement describe one attached file, so they
// are set together there and reset together in exec_target_close. The table can be moved
// afterwards, by section kind, as a whole, or one section by name. _initialize_exec fills in
// exec_ops and registers the commands.
kox *exec_kox;
target_struct exec_ops;

// How far the executable's rows of the section table lie from the file's
// addresses: a position-independent program lies where it was loaded.
static CORE_ADDR exec_sections_displacement;

void (*deprecated_file_changed_hook)(char *filename);

// Safe to repeat: the handle and table pointers are nulled once released, so a second call finds
// nothing left to close.
static void exec_target_close(int)
{
  if (exec_kox != nullptr) {
    // Fetched before the close, since the handle cannot be read afterwards, yet the warning and
    // the xfree still need the string.
    char *name = const_cast<char *>(exec_kox->filename);
    if (!kox_close(exec_kox))
      warning("cannot close \"%s\": %s", name, kox_errmsg(kox_get_error()));
    xfree(name);
    exec_kox = nullptr;
  }
  xfree(exec_ops.to_sections);
  exec_ops.to_sections = nullptr;
  exec_ops.to_sections_end = nullptr;
  // The displacement describes rows that are now gone; left in place, it would skew the next
  // file's delta and entry point.
  exec_sections_displacement = 0;
}

// Adapts the close routine to the cleanup signature, so that an error during attaching undoes the
// half-made state.
static void exec_close_cleanup(void *)
{
  exec_target_close(0);
}

int build_section_table(kox *abfd, section_table **start, section_table **end)
{
  xfree(*start);
  // The count covers all sections, including those skipped below, so the array may have spare rows
  // and only *END tells how many are used. A file without sections still gets one row's space,
  // with *START equal to *END.
  unsigned count = abfd->section_count;
  *start = static_cast<section_table *>(xmalloc((count ? count : 1) * sizeof(section_table)));
  section_table *row = *start;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (!(s->flags & KOX_SEC_ALLOCATED) || s->size == 0)
      continue;
    // A thread-local section without contents (.tbss) occupies no memory
    // at its address: the sections placed there answer for it.
    if (kox_is_tls_bss_section(s))
      continue;
    // Tested before the row is written: a section list longer than section_count would otherwise
    // run past the array.
    if (row == *start + count)
      internal_error(__FILE__, __LINE__, "failed internal consistency check");
    row->addr = static_cast<CORE_ADDR>(s->vma);
    // The end is exclusive: vma 0x1000 with size 0x200 gives [0x1000, 0x1200).
    row->endaddr = static_cast<CORE_ADDR>(s->vma + s->size);
    row->the_kox_section = s;
    // The owning file is kept in each row because exec_relocate_sections moves only the rows of
    // exec_kox, and print_section_info names the file of foreign ones.
    row->the_kox = abfd;
    row++;
  }
  *end = row;
  return 0;
}

void exec_file_attach(char *filename, int from_tty)
{
  // Done before the new name is tried, so a name that fails leaves the exec target off the stack.
  unpush_target(&exec_ops);
  if (filename == nullptr) {
    if (from_tty)
      printf_unfiltered("No executable file now.\n");
    kox_cache_close_all();
    return;
  }
  // Found as given, else along $PATH.
  char *path = nullptr;
  // The "write" setting counts at the moment of opening; changing it later does not alter the mode
  // of this descriptor.
  int fd =
      openp(getenv("PATH"), OPF_TRY_CWD_FIRST, filename, write_files ? O_RDWR : O_RDONLY, 0, &path);
  if (fd < 0)
    perror_with_name(filename);
  // On success the handle carries PATH as its filename, and exec_target_close frees it from there.
  exec_kox = kox_fdopenr(path, veltarget, fd);
  if (exec_kox == nullptr) {
    close(fd);
    // Left to a cleanup instead of being freed at once, because the error message still prints it.
    make_cleanup(xfree, path);
    error("\"%s\": could not open as an executable file: %s", path, kox_errmsg(kox_get_error()));
  }
  // Loading other files closes every cached descriptor; the executable is
  // reopened on its next read.
  exec_kox->cacheable = true;
  // The modification time as attached, so that a later change of the
  // file on disk can be told (the library would otherwise ask the file
  // each time).
  kox_get_mtime(exec_kox);
  exec_kox->mtime_known = true;
  if (!kox_check_format(exec_kox, kox_object)) {
    // Taken before closing, which may itself set a library error and hide the reason the format
    // check failed.
    const char *msg = kox_errmsg(kox_get_error());
    exec_target_close(0);
    error("\"%s\": not in executable format: %s", filename, msg);
  }
  // A relocatable object's sections get the same addresses as its symbols.
  symfile_layout_relocatable(exec_kox);
  // The rows built next hold the file's own addresses, so the recorded displacement has to start
  // from zero to match them.
  exec_sections_displacement = 0;
  if (build_section_table(exec_kox, &exec_ops.to_sections, &exec_ops.to_sections_end) != 0) {
    exec_target_close(0);
    error("\"%s\": can't find the file sections: %s", filename, kox_errmsg(kox_get_error()));
  }
  // A file whose machine has no architecture here is not made the target.
  struct cleanup *chain = make_cleanup(exec_close_cleanup, nullptr);
  validate_files();
  set_kivarch_from_file(exec_kox);
  // Past the last step that may reject the file, the closing cleanup is dropped without running;
  // otherwise it would close the file now going into use.
  discard_cleanups(chain);
  push_target(&exec_ops);
  if (deprecated_exec_file_display_hook != nullptr)
    deprecated_exec_file_display_hook(filename);
  kox_cache_close_all();
}

void exec_file_clear(int from_tty)
{
  unpush_target(&exec_ops);
  if (from_tty)
    printf_unfiltered("No executable file now.\n");
}

void exec_file_command(char *args, int from_tty)
{
  target_preopen(from_tty);
  if (args == nullptr) {
    exec_file_attach(nullptr, from_tty);
    return;
  }
  char **argv = buildargv(args);
  if (argv == nullptr)
    nomem(0);
  struct cleanup *chain = make_cleanup_freeargv(argv);
  char **word = argv;
  // Leading options are passed over, so "-x prog" attaches prog. Words after the file name are
  // ignored here.
  while (*word != nullptr && **word == '-')
    word++;
  if (*word == nullptr)
    error("No executable file name was specified");
  exec_file_attach(*word, from_tty);
  do_cleanups(chain);
}

// Both commands get the same arguments, so none clears executable and symbols alike. An error in
// the first leaves the symbols untouched and the hook uncalled.
void file_command(char *args, int from_tty)
{
  exec_file_command(args, from_tty);
  symbol_file_command(args, from_tty);
  if (deprecated_file_changed_hook != nullptr)
    deprecated_file_changed_hook(args);
}

// One call serves at most one section, the first row containing MEMADDR, so a caller must repeat
// it for the rest of a longer range.
int xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write, mem_attrib *,
                target_struct *target)
{
  if (len <= 0)
    internal_error(__FILE__, __LINE__, "failed internal consistency check");
  CORE_ADDR memend = memaddr + static_cast<CORE_ADDR>(len);
  // Starting at the end of the request means "no section begins inside it"; the loop lowers this
  // to the nearest section start above MEMADDR.
  CORE_ADDR nextsectaddr = memend;
  for (section_table *p = target->to_sections; p < target->to_sections_end; p++) {
    if (p->addr <= memaddr) {
      if (memaddr >= p->endaddr)
        continue;
      // Cut at the section's end: with a row [0x1000, 0x1200), 0x20 bytes at 0x11f0 give a count
      // of 0x10.
      int count = memend <= p->endaddr ? len : static_cast<int>(p->endaddr - memaddr);
      // Relative to the row's current address, so it stays right after the section has been moved.
      file_ptr offset = static_cast<file_ptr>(memaddr - p->addr);
      bool ok = write ? kox_set_section_contents(p->the_kox, p->the_kox_section, myaddr, offset,
                                                 static_cast<kox_size_type>(count))
                      : kox_get_section_contents(p->the_kox, p->the_kox_section, myaddr, offset,
                                                 static_cast<kox_size_type>(count));
      return ok ? count : 0;
    }
    if (p->addr < nextsectaddr)
      nextsectaddr = p->addr;
  }
  if (nextsectaddr >= memend)
    return 0;
  // For 0x20 bytes at 0xff0 and a section at 0x1000, this returns -0x10: skip 16 bytes, then ask
  // again.
  return -static_cast<int>(nextsectaddr - memaddr);
}

// An address as "0x" and at least eight hexadecimal digits.
static const char *section_address(CORE_ADDR addr)
{
  return hex_string_custom(addr, 8);
}

void print_section_info(target_struct *t, kox *abfd)
{
  printf_filtered("\t`%s', ", abfd->filename);
  wrap_here("        ");
  printf_filtered("file type %s.\n", abfd->target_vector->name);
  // The displacement is added only for the exec target's own table, the one exec_relocate_sections
  // moves.
  if (abfd == exec_kox)
    printf_filtered("\tEntry point: 0x%s\n",
                    paddr_nz(static_cast<CORE_ADDR>(abfd->start_address) +
                             (t == &exec_ops ? exec_sections_displacement : 0)));
  for (section_table *p = t->to_sections; p < t->to_sections_end; p++) {
    printf_filtered("\t%s", section_address(p->addr));
    printf_filtered(" - %s", section_address(p->endaddr));
    if (info_verbose)
      printf_filtered(" @ %s",
                      hex_string_custom(static_cast<LONGEST>(p->the_kox_section->file_offset), 8));
    printf_filtered(" is %s", p->the_kox_section->name);
    if (p->the_kox != abfd)
      printf_filtered(" in %s", p->the_kox->filename);
    printf_filtered("\n");
  }
}

static void exec_target_files_info(target_struct *)
{
  if (exec_kox != nullptr)
    print_section_info(&exec_ops, exec_kox);
}

// The offsets are added to the present addresses, so repeated calls accumulate, and
// exec_sections_displacement is not updated.
void exec_set_section_offsets(CORE_ADDR text, CORE_ADDR data, CORE_ADDR bss)
{
  for (section_table *p = exec_ops.to_sections; p < exec_ops.to_sections_end; p++) {
    uint32_t flags = p->the_kox_section->flags;
    CORE_ADDR delta;
    // Code is tested first because code sections are normally loaded too and would otherwise move
    // by DATA.
    if (flags & KOX_SEC_CODE)
      delta = text;
    else if (flags & (KOX_SEC_DATA | KOX_SEC_LOADED))
      delta = data;
    else if (flags & KOX_SEC_ALLOCATED)
      delta = bss;
    else
      continue;
    p->addr += delta;
    p->endaddr += delta;
  }
}

void exec_relocate_sections(CORE_ADDR displacement)
{
  // Only the difference from the last placement is applied: going from 0x400000 to 0x555000 moves
  // the rows by 0x155000, and a displacement of 0 takes that placement back.
  CORE_ADDR delta = displacement - exec_sections_displacement;
  for (section_table *p = exec_ops.to_sections; p < exec_ops.to_sections_end; p++)
    if (p->the_kox == exec_kox) {
      p->addr += delta;
      p->endaddr += delta;
    }
  exec_sections_displacement = displacement;
}

static void set_section_command(char *args, int from_tty)
{
  if (args == nullptr)
    error("Must specify section name and its virtual address");
  char *end = args;
  while (*end != '\0' && *end != ' ' && *end != '\t')
    end++;
  size_t seclen = static_cast<size_t>(end - args);
  CORE_ADDR secaddr = parse_and_eval_address(end);
  // The whole name must match: ".text" does not select ".text.hot", since the character after the
  // compared part must be the terminator. Only the first matching row is changed.
  for (section_table *p = exec_ops.to_sections; p < exec_ops.to_sections_end; p++)
    if (strncmp(args, p->the_kox_section->name, seclen) == 0 &&
        p->the_kox_section->name[seclen] == '\0') {
      // The end moves first, while p->addr still holds the old start, which keeps the length:
      // [0x1000, 0x1200) set to 0x5000 becomes [0x5000, 0x5200).
      p->endaddr += secaddr - p->addr;
      p->addr = secaddr;
      if (from_tty && exec_kox != nullptr)
        exec_target_files_info(&exec_ops);
      return;
    }
  // Limits how much of the typed name the message repeats.
  if (seclen > 99)
    seclen = 99;
  error("Section %.*s not found", static_cast<int>(seclen), args);
}

void exec_set_find_memory_regions(int (*func)(find_memory_region_ftype *, void *))
{
  exec_ops.to_find_memory_regions = func;
}

void exec_open(char *args, int from_tty)
{
  target_preopen(from_tty);
  exec_file_attach(args, from_tty);
}

// Reports 0 without touching anything, so inserting or removing a breakpoint through this target
// never writes to the file.
static int ignore_breakpoint(CORE_ADDR, unsigned char *)
{
  return 0;
}

static char *exec_make_note_section(kox *, int *)
{
  error("Can't create a corefile");
}

// Reads exec_kox at each call, so the OS ABI hook sees whichever file is attached at that time.
static kox *current_exec_file(void)
{
  return exec_kox;
}

void _initialize_exec(void)
{
  // Automatic OS ABI selection follows the executable.
  osabi_auto_file_hook = current_exec_file;
  exec_ops.to_shortname = "exec";
  exec_ops.to_longname = "Local exec file";
  exec_ops.to_doc = "Use an executable file as a target.\n"
                    "Specify the filename of the executable file.";
  exec_ops.to_open = exec_open;
  exec_ops.to_close = exec_target_close;
  exec_ops.to_attach = find_default_attach;
  exec_ops.to_create_inferior = find_default_create_inferior;
  exec_ops.to_xfer_memory = xfer_memory;
  exec_ops.to_files_info = exec_target_files_info;
  exec_ops.to_insert_breakpoint = ignore_breakpoint;
  exec_ops.to_remove_breakpoint = ignore_breakpoint;
  exec_ops.to_stratum = file_stratum;
  exec_ops.to_has_memory = 1;
  exec_ops.to_make_corefile_notes = exec_make_note_section;
  exec_ops.to_magic = OPS_MAGIC;
  // Registered once the fields above are filled in.
  add_target(&exec_ops);

  cmd_entry *c;
  c = add_cmd("file", class_files, file_command,
              "Use FILE as program to be debugged.\n"
              "It is read for its symbols, for getting the contents of pure memory,\n"
              "and it is the program executed when you use the `run' command.\n"
              "If FILE cannot be found as specified, your execution directory path\n"
              "($PATH) is searched for a command of that name.\n"
              "No arg means to have no executable file and no symbols.",
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  c = add_cmd("exec-file", class_files, exec_file_command,
              "Use FILE as program for getting contents of pure memory.\n"
              "If FILE cannot be found as specified, your execution directory path\n"
              "is searched for a command of that name.\n"
              "No arg means have no executable file.",
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  add_com("section", class_files, set_section_command,
          "Change the base address of section SECTION of the exec file to ADDR.\n"
          "This can be used if the exec file does not contain section addresses,\n"
          "(such as in the a.out format), or when the addresses specified in the\n"
          "file itself are wrong.  Each section must be changed separately.  The\n"
          "``info files'' command lists all the sections and their addresses.");
  add_setshow_boolean_cmd("write", class_support, &write_files,
                          "Set writing into executable and core files.",
                          "Show writing into executable and core files.", nullptr, nullptr, nullptr,
                          nullptr, &setlist, &showlist);
}
