// The shared-library list: the search for library files, the update of the
// list from the program's, symbol loading, and the sharedlibrary commands
// and settings.
#include "debugger/targets/solib/solib.h"

#include <fcntl.h>
#include <regex.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cordovan/tilde.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/command/observer.h"
#include "debugger/symbols/overlay.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/targets/target.h"
#include "debugger/command/top.h"
#include "kox/kox.h"
#include "utility/xstrdup.h"
#include "utility/lbasename.h"

// Keeps one linked list, so_list_head, matched by linker name against what the
// current_target_so_ops record reads from the program. solib_add drives the work:
// update_solib_list drops entries the program no longer reports, appends the new ones and maps
// their files, and symbol_add_stub then turns a mapped entry into an objfile. Mapping and symbol
// reading run under catch_errors, so one bad library does not stop the rest. A null operations
// record makes update_solib_list return with the list untouched.
target_so_ops *current_target_so_ops;
// Passed as READSYMS by the dynamic linker hook and by the reload after a path setting changes;
// the sharedlibrary command passes 1 instead and so reads symbols whatever this says.
int auto_solib_add = 1;
char *solib_absolute_prefix;
char *solib_search_path;

namespace {

// Owns its entries, which leave through drop_unloaded or clear_solib; both end in free_so.
so_list *so_list_head;
// Set once a run cleanup that clears the list is queued.
int solib_cleanup_queued;

// On failure FOUND_PATHNAME stays as the caller set it, and errno still tells why open failed.
int open_plain(const char *path, char **found_pathname)
{
  int fd = open(path, O_RDONLY);
  if (fd >= 0 && found_pathname != nullptr)
    *found_pathname = xstrdup(path);
  return fd;
}

} // namespace

// Tries the places in a fixed order and returns the first descriptor. With the prefix /sysroot/,
// the name /lib/libm.so is tried as /sysroot/lib/libm.so, then as lib/libm.so along
// solib_search_path, then as libm.so along it, and last through the find_and_open_solib hook. The
// caller owns the descriptor and the path.
int solib_open(const char *in_pathname, char **found_pathname)
{
  if (found_pathname != nullptr)
    *found_pathname = nullptr;
  if (std::strchr(in_pathname, '/') != nullptr) {
    // A relative name with a slash, such as ./libfoo.so, is opened as it stands and gets no
    // search, even when it does not exist.
    if (in_pathname[0] != '/')
      return open_plain(in_pathname, found_pathname);
    // An absolute name is looked for under the absolute prefix.
    std::string path = solib_absolute_prefix != nullptr ? solib_absolute_prefix : "";
    // Trailing slashes go because IN_PATHNAME brings its own; a prefix of / alone shrinks to
    // nothing and the name is used unchanged.
    while (!path.empty() && path.back() == '/')
      path.pop_back();
    path += in_pathname;
    int fd = open_plain(path.c_str(), found_pathname);
    if (fd >= 0)
      return fd;
  }

  // Searched along the path, an absolute name counts as relative.  When
  // no search is possible the file simply does not exist.
  while (*in_pathname == '/')
    in_pathname++;
  char *temp_pathname = nullptr;
  int fd = -1;
  // Set beforehand because both searches may be skipped, and the caller reports errno when -1
  // comes back.
  errno = ENOENT;
  if (solib_search_path != nullptr) {
    fd = openp(solib_search_path, OPF_TRY_CWD_FIRST, in_pathname, O_RDONLY, 0, &temp_pathname);
    // The second try drops the directories, so a library kept flat in a search directory is still
    // found.
    if (fd < 0)
      fd = openp(solib_search_path, OPF_TRY_CWD_FIRST, lbasename(in_pathname), O_RDONLY, 0,
                 &temp_pathname);
  }
  if (fd < 0 && current_target_so_ops != nullptr &&
      current_target_so_ops->find_and_open_solib != nullptr) {
    // The hook takes a modifiable char pointer, so it gets a private copy of the name.
    std::string name = in_pathname;
    fd = current_target_so_ops->find_and_open_solib(name.data(), O_RDONLY, &temp_pathname);
  }
  // Freeing the unused path may change errno, which solib_map_sections reports through
  // perror_with_name.
  int saved_errno = errno;
  if (found_pathname != nullptr && fd >= 0)
    *found_pathname = temp_pathname;
  else
    xfree(temp_pathname);
  errno = saved_errno;
  return fd;
}

namespace {

// Opens SO's file, builds its section table and relocates it.
void solib_map_sections(so_list *so)
{
  char *filename = tilde_expand_word(so->name);
  // The cleanups registered from here on free both strings when one of the error calls below
  // leaves the function early.
  struct cleanup *old_chain = make_cleanup(xfree, filename);
  char *scratch_pathname = nullptr;
  int scratch_chan = solib_open(filename, &scratch_pathname);
  if (scratch_chan < 0)
    perror_with_name(filename);
  make_cleanup(xfree, scratch_pathname);

  // The object file keeps its name; it is freed with it (free_so).
  char *kox_name = xstrdup(scratch_pathname);
  // Until this succeeds the descriptor and the name copy belong to this function, so the failure
  // branch gives both back by hand.
  kox *abfd = kox_fdopenr(kox_name, veltarget, scratch_chan);
  if (abfd == nullptr) {
    xfree(kox_name);
    close(scratch_chan);
    error("Could not open `%s' as an executable file: %s", scratch_pathname,
          kox_errmsg(kox_get_error()));
  }
  // The object file is kept open: memory reads and "info files" use it.
  so->abfd = abfd;
  abfd->cacheable = true;

  // Checked before the strcpy, since so->name is a fixed array of 512 bytes; a path of 511
  // characters still fits with its terminator.
  if (std::strlen(scratch_pathname) >= SO_NAME_MAX_PATH_SIZE)
    error("Full path name length of shared library exceeds SO_NAME_MAX_PATH_SIZE in so_list "
          "structure.");
  std::strcpy(so->name, scratch_pathname);

  // An error from here on leaves so->abfd set, so free_so still closes the file when the entry is
  // dropped.
  if (!kox_check_format(abfd, kox_object))
    error("\"%s\": not in executable format: %s.", scratch_pathname, kox_errmsg(kox_get_error()));
  if (build_section_table(abfd, &so->sections, &so->sections_end) != 0)
    error("Can't find the file sections in `%s': %s", abfd->filename, kox_errmsg(kox_get_error()));

  // The operations record shifts each row to its place in the program. The .text row is remembered
  // for the address columns of "info sharedlibrary".
  for (section_table *p = so->sections; p < so->sections_end; p++) {
    current_target_so_ops->relocate_section_addresses(so, p);
    if (std::strcmp(p->the_kox_section->name, ".text") == 0)
      so->textsection = p;
  }
  do_cleanups(old_chain);
}

void clear_solib_run_cleanup(void *)
{
  // Reset so that the next update queues a cleanup again; no_shared_libraries comes through here
  // too.
  solib_cleanup_queued = 0;
  clear_solib();
}

// Drops SO's sections from every target and forgets its symbols unless
// the user loaded them.
void drop_unloaded(so_list *so)
{
  // Observers run first, while the entry is whole: the one attached in install_breakpoint_services
  // still needs so->name.
  observer_notify_solib_unloaded(so);
  if (so->objfile != nullptr && (so->objfile->flags & OBJF_USERLOADED) == 0)
    free_objfile(so->objfile);
  // The rows must leave the target tables before free_so closes the object file they point to.
  if (so->abfd != nullptr)
    remove_target_sections(so->abfd);
  free_so(so);
}

// Appends SO's section rows to TARGET's table.
void add_to_target_sections(so_list *so, target_struct *target)
{
  int count = static_cast<int>(so->sections_end - so->sections);
  if (count <= 0)
    return;
  // The result is the former row count and so the index of the first new row: with 5 rows present
  // and 3 added, the copy fills rows 5 to 7.
  int old = target_resize_to_sections(target, count);
  std::memcpy(target->to_sections + old, so->sections, sizeof(section_table) * count);
}

// Merges a freshly read list into the kept one, so libraries that persist keep their mapping and
// symbols. With a and b kept and a and c reported, a stays, b is dropped, and c is appended and
// mapped. A null TARGET means the new rows are added to no section table.
void update_solib_list(int from_tty, target_struct *target)
{
  target_so_ops *ops = current_target_so_ops;
  // Without operations no library list can be read.
  if (ops == nullptr)
    return;
  // These heap entries are owned here: each is either freed as a duplicate or spliced into the
  // list.
  so_list *inferior = ops->current_sos();

  // An attached process may have no symbol file yet, so the operations record tries to open one; a
  // failure is printed and the update goes on.
  if (attach_flag && symfile_objfile == nullptr)
    catch_errors(
        [](void *arg) -> int { return current_target_so_ops->open_symbol_file_object(arg); },
        &from_tty, "Error reading attached process's symbol file.\n", RETURN_MASK_ALL);

  if (!solib_cleanup_queued) {
    make_run_cleanup(clear_solib_run_cleanup, nullptr);
    solib_cleanup_queued = 1;
  }

  // Keep what the program still reports; drop what it no longer does.
  so_list **link = &so_list_head;
  // LINK addresses the pointer that leads to the current entry, so unlinking needs no special case
  // for the head, and after the loop it is the tail where the new entries go.
  while (*link != nullptr) {
    so_list *ours = *link;
    so_list **ilink = &inferior;
    while (*ilink != nullptr && std::strcmp(ours->linker_name, (*ilink)->linker_name) != 0)
      ilink = &(*ilink)->next;
    if (*ilink != nullptr) {
      // Taking the duplicate out shortens INFERIOR, so what is left after the loop is the set of
      // new libraries.
      so_list *dup = *ilink;
      *ilink = dup->next;
      free_so(dup);
      link = &ours->next;
    } else {
      *link = ours->next;
      drop_unloaded(ours);
    }
  }

  // What remains is new: map each and make its memory readable at once,
  // so that later entries can read through earlier ones.
  *link = inferior;
  for (so_list *i = inferior; i != nullptr; i = i->next) {
    i->from_tty = static_cast<char>(from_tty);
    if (i->in_memory_only)
      continue;
    // An entry whose file cannot be mapped stays listed, so later updates match it by name and do
    // not repeat the error.
    catch_errors(
        [](void *arg) -> int {
          solib_map_sections(static_cast<so_list *>(arg));
          return 1;
        },
        i, "Error while mapping shared library sections:\n", RETURN_MASK_ALL);
    if (target != nullptr)
      add_to_target_sections(i, target);
  }
}

// Runs under catch_errors, where 1 tells solib_add that the symbols are in and 0 that nothing was
// loaded.
int symbol_add_stub(void *arg)
{
  so_list *so = static_cast<so_list *>(arg);
  // A library whose file was not found has no symbols either: its name
  // might open some other file (the host's, not the sysroot's).
  if (so->abfd == nullptr)
    return 0;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    // An objfile already open under this path is reused, so its symbols are not read twice.
    if (std::strcmp(objf->name, so->name) == 0) {
      so->objfile = objf;
      return 1;
    }
  }
  int count = static_cast<int>(so->sections_end - so->sections);
  section_addr_info *addrs = alloc_section_addr_info(count > 0 ? count : 1);
  struct cleanup *chain = make_cleanup(
      [](void *p) { free_section_addr_info(static_cast<section_addr_info *>(p)); }, addrs);
  int n = 0;
  for (section_table *p = so->sections; p < so->sections_end; p++, n++) {
    // The rows carry relocated addresses, so the symbols are read at the places where the library
    // lies in the program.
    addrs->other[n].addr = p->addr;
    addrs->other[n].name = xstrdup(p->the_kox_section->name);
    addrs->other[n].sectindex = p->the_kox_section->index;
  }
  so->objfile = symbol_file_add(so->name, so->from_tty, addrs, 0, OBJF_SHARED);
  do_cleanups(chain);
  return 1;
}

void sharedlibrary_command(char *args, int from_tty)
{
  // An empty input line after this command does not run it again.
  dont_repeat();
  solib_add(args, from_tty, nullptr, 1);
}

void info_sharedlibrary_command(char *, int from_tty)
{
  int addr_width;
  int ptr_bit = kivarch_ptr_bit(current_kivarch);
  // The widths hold 0x, the digits and two blanks: 2 + 8 + 2 = 12 for 32 bits and 2 + 16 + 2 = 20
  // for 64. Subtracting 4 below gives back the digit count.
  if (ptr_bit == 32)
    addr_width = 12;
  else if (ptr_bit == 64)
    addr_width = 20;
  else
    internal_error(__FILE__, __LINE__, "TARGET_PTR_BIT returned unknown size %d", ptr_bit);

  update_solib_list(from_tty, nullptr);
  bool header_done = false;
  for (so_list *so = so_list_head; so != nullptr; so = so->next) {
    if (so->name[0] == '\0')
      continue;
    if (!header_done) {
      printf_unfiltered("%-*s%-*s%-12s%s\n", addr_width, "From", addr_width, "To", "Syms Read",
                        "Shared Object Library");
      header_done = true;
    }
    const char *from = "";
    const char *to = "";
    // Entries that were not mapped, in-memory ones included, have no text row and get blank
    // address columns.
    if (so->textsection != nullptr) {
      from = hex_string_custom(so->textsection->addr, addr_width - 4);
      to = hex_string_custom(so->textsection->endaddr, addr_width - 4);
    }
    printf_unfiltered("%-*s", addr_width, from);
    printf_unfiltered("%-*s", addr_width, to);
    printf_unfiltered("%-12s", so->symbols_loaded ? "Yes" : "No");
    printf_unfiltered("%s\n", so->name);
  }
  if (so_list_head == nullptr)
    printf_unfiltered("No shared libraries loaded at this time.\n");
}

// Runs after the prefix or the search path changes, since files opened so far may be the wrong
// ones: drops the libraries and finds them again under the new setting.
void reload_solib_symbols(char *, int from_tty, cmd_entry *)
{
  no_shared_libraries(nullptr, from_tty);
  solib_add(nullptr, from_tty, nullptr, auto_solib_add);
}

} // namespace

// Compiles PATTERN before touching the list, so a bad expression changes nothing. An entry whose
// symbols could not be read stays unmarked and is tried again by a later call.
void solib_add(const char *pattern, int from_tty, target_struct *target, int readsyms)
{
  regex_t re;
  bool have_re = pattern != nullptr;
  if (have_re) {
    int code = regcomp(&re, pattern, REG_NOSUB);
    if (code != 0) {
      char buf[256];
      regerror(code, &re, buf, sizeof buf);
      regfree(&re);
      error("Invalid regexp: %s", buf);
    }
  }
  // Registered before update_solib_list, whose errors may leave this function; the null argument
  // stands for no pattern.
  struct cleanup *chain = make_cleanup(
      [](void *p) {
        if (p != nullptr)
          regfree(static_cast<regex_t *>(p));
      },
      have_re ? &re : nullptr);

  update_solib_list(from_tty, target);

  bool any_matches = false;
  bool loaded_any = false;
  for (so_list *so = so_list_head; so != nullptr; so = so->next) {
    // The match is not anchored and is made against the full path once mapped, so libm also
    // selects /lib/libmath.so.
    if (have_re && regexec(&re, so->name, 0, nullptr, 0) != 0)
      continue;
    any_matches = true;
    if (so->symbols_loaded) {
      if (from_tty)
        printf_unfiltered("Symbols already loaded for %s\n", so->name);
    } else if (readsyms &&
               catch_errors(symbol_add_stub, so, "Error while reading shared library symbols:\n",
                            RETURN_MASK_ALL)) {
      if (from_tty)
        printf_unfiltered("Loaded symbols for %s\n", so->name);
      so->symbols_loaded = 1;
      loaded_any = true;
    }
  }
  if (from_tty && have_re && !any_matches)
    printf_unfiltered("No loaded shared libraries match the pattern `%s'.\n", pattern);
  do_cleanups(chain);

  // Done once after the whole pass, because frames worked out without the new symbols are stale.
  if (loaded_any) {
    reinit_frame_cache();
    if (current_target_so_ops != nullptr)
      current_target_so_ops->special_symbol_handling();
  }
}

so_list *master_so_list(void)
{
  return so_list_head;
}

void free_so(so_list *so)
{
  xfree(so->sections);
  if (so->abfd != nullptr) {
    // Fetched before the close and freed after it, because the warning still prints it; it is the
    // copy made in solib_map_sections.
    char *name = const_cast<char *>(so->abfd->filename);
    if (!kox_close(so->abfd))
      warning("cannot close \"%s\": %s", name, kox_errmsg(kox_get_error()));
    xfree(name);
  }
  // Comes before the entry itself is freed, since the operations record still has to reach its
  // link_map_data.
  if (current_target_so_ops != nullptr)
    current_target_so_ops->free_so(so);
  xfree(so);
}

// Section ends are exclusive, so an address equal to endaddr does not match that row. The result
// points into the entry and dies with it.
char *solib_address(CORE_ADDR address)
{
  for (so_list *so = so_list_head; so != nullptr; so = so->next)
    for (section_table *p = so->sections; p < so->sections_end; p++)
      if (p->addr <= address && address < p->endaddr)
        return so->name;
  return nullptr;
}

void clear_solib(void)
{
  // Breakpoints are dealt with while the list still stands, so that solib_address can still answer
  // for them.
  if (exec_kox != nullptr && exec_kox->target_vector->flavour != kox_flavour_aout)
    disable_breakpoints_in_shlibs(1);
  while (so_list_head != nullptr) {
    so_list *so = so_list_head;
    so_list_head = so->next;
    if (so->abfd != nullptr)
      remove_target_sections(so->abfd);
    free_so(so);
  }
  if (current_target_so_ops != nullptr)
    current_target_so_ops->clear_solib();
}

void solib_create_inferior_hook(void)
{
  if (current_target_so_ops != nullptr)
    current_target_so_ops->solib_create_inferior_hook();
}

int in_solib_dynsym_resolve_code(CORE_ADDR pc)
{
  return current_target_so_ops != nullptr && current_target_so_ops->in_dynsym_resolve_code(pc) != 0;
}

void no_shared_libraries(char *, int)
{
  // The purge takes the objfiles, which clear_solib leaves alone; the routine after it takes the
  // list.
  objfile_purge_solibs();
  clear_solib_run_cleanup(nullptr);
}

namespace {

// What the breakpoint module asks of the library and overlay layers.
void install_breakpoint_services(void)
{
  breakpoint_services_hooks.solib_address = [](CORE_ADDR addr) -> const char * {
    return solib_address(addr);
  };
  breakpoint_services_hooks.section_is_overlay = section_is_overlay;
  breakpoint_services_hooks.section_is_mapped = section_is_mapped;
  breakpoint_services_hooks.overlay_unmapped_address = overlay_unmapped_address;
  breakpoint_services_hooks.find_pc_overlay = find_pc_overlay;
  breakpoint_services_hooks.overlay_debugging = [] { return overlay_debugging; };
  breakpoint_services_hooks.overlay_auto = [] { return overlay_debugging == ovly_auto ? 1 : 0; };
  overlay_breakpoints_hook = [](int enable) {
    if (enable)
      enable_overlay_breakpoints();
    else
      disable_overlay_breakpoints();
  };
  // Run control asks for the libraries at the dynamic linker's events and
  // whether a pc is in its lazy-binding code.
  infrun_solib_add_hook = [](int from_tty) {
    // Passing the merged vector makes the new libraries' sections part of the target's table.
    solib_add(nullptr, from_tty, &current_target, auto_solib_add);
  };
  infrun_in_solib_dynsym_resolve_code_hook = in_solib_dynsym_resolve_code;
  // Breakpoints in a library that goes away are disabled with it.
  observer_attach_solib_unloaded(
      [](so_list *so) { disable_breakpoints_in_unloaded_shlib(so->name); });
}

} // namespace

void _initialize_solib(void)
{
  install_breakpoint_services();
  add_com("sharedlibrary", class_files, sharedlibrary_command,
          "Load shared object library symbols for files matching REGEXP.");
  add_info("sharedlibrary", info_sharedlibrary_command,
           "Status of loaded shared object libraries.");
  add_com("nosharedlibrary", class_files, no_shared_libraries,
          "Unload all shared object library symbols.");

  deprecated_add_show_from_set(
      add_set_cmd("auto-solib-add", class_support, var_boolean, &auto_solib_add,
                  "Set autoloading of shared library symbols.\n"
                  "If \"on\", symbols from all shared object libraries will be loaded\n"
                  "automatically when the inferior begins execution, when the dynamic linker\n"
                  "informs kiv that a new library has been loaded, or when attaching to the\n"
                  "inferior.  Otherwise, symbols must be loaded manually, using `sharedlibrary'.",
                  &setlist),
      &showlist);

  solib_absolute_prefix = xstrdup("");
  cmd_entry *c =
      add_set_cmd("solib-absolute-prefix", class_support, var_filename, &solib_absolute_prefix,
                  "Set prefix for loading absolute shared library symbol files.\n"
                  "For other (relative) files, you can add values using `set solib-search-path'.",
                  &setlist);
  set_cmd_sfunc(c, reload_solib_symbols);
  set_cmd_completer(c, filename_completer);
  // From here C is the show command, which needs its own completer.
  c = deprecated_add_show_from_set(c, &showlist);
  set_cmd_completer(c, filename_completer);

  c = add_set_cmd("solib-search-path", class_support, var_string, &solib_search_path,
                  "Set the search path for loading non-absolute shared library symbol files.\n"
                  "This takes precedence over the environment variables PATH and LD_LIBRARY_PATH.",
                  &setlist);
  set_cmd_sfunc(c, reload_solib_symbols);
  set_cmd_completer(c, filename_completer);
  c = deprecated_add_show_from_set(c, &showlist);
  set_cmd_completer(c, filename_completer);
}
