// Reading symbol files.

#include "debugger/symbols/symfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <string.h>
#include <vector>
#include <sys/stat.h>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/overlay.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/values.h"
#include "kox/kox.h"
#include "cordovan/tilde.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/source.h"
#include "utility/argv.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Turns an object file's name into an objfile whose symbols the debugger can search, and replaces
// that objfile when the file changes. A load opens and checks the file, picks a reader by the
// file's flavour, turns section addresses into displacements, lets the reader fill in partial
// symbols, and leaves full symbols until psymtab_to_symtab is asked for them. The commands and the
// reread code meet in symbol_file_add_with_offsets. symfile_objfile names the main symbol file and
// is set once its load has succeeded. Errors unwind through the cleanup chain, so each resource is
// registered before a step that can fail and discarded when another owner takes it.
int currently_reading_symtab = 0;
// Handed to kox_fdopenr as the target for each symbol file opened here; null until something sets
// it.
const char *veltarget;

// Opening the file first separates two failures: one that cannot be opened is reported with the
// system's reason, and one that can gets the message that this build does not read it. Neither
// path returns to the caller.
void refuse_object_file(const char *name, const char *what)
{
  int fd = open(name, O_RDONLY);
  if (fd < 0)
    perror_with_name(name);
  close(fd);
  error("%s: cannot load %s: object files cannot be read by this build.", name, what);
}

// Readers are linked through their own next field, so an entry must stay alive as long as this
// list is searched.
static symtab_fns *symtab_fns_list;

// Pushes at the front, so of two readers with the same flavour the one added later is found. A
// reader must be added once: adding the head again would make its next point to itself, and a
// search for an unregistered flavour would not end.
void add_symtab_fns(symtab_fns *sf)
{
  sf->next = symtab_fns_list;
  symtab_fns_list = sf;
}

const symtab_fns *find_sym_fns_for_flavour(int flavour)
{
  for (const symtab_fns *sf = symtab_fns_list; sf != nullptr; sf = sf->next)
    if (sf->sym_flavour == flavour)
      return sf;
  return nullptr;
}

// Looks up the four main sections by name and stores their indices in the objfile; a section that
// is absent leaves its field as it was. section_offsets and num_sections must be set before the
// call, because the second half reads them.
void set_objfile_section_indices(objfile *objf)
{
  static const struct {
    const char *name;
    int objfile::*index;
  } main_sections[] = {
      {".text", &objfile::sect_index_text},
      {".data", &objfile::sect_index_data},
      {".bss", &objfile::sect_index_bss},
      {".rodata", &objfile::sect_index_rodata},
  };
  for (const auto &m : main_sections) {
    kox_section *sect = kox_get_section_by_name(objf->obfd, m.name);
    if (sect != nullptr)
      objf->*m.index = sect->index;
  }
  // One nonzero offset is enough to leave unknown indices at -1, since slot 0 might then hold a
  // displacement that belongs to another section.
  for (int i = 0; i < objf->num_sections; i++)
    if (objf->section_offsets[i] != 0)
      return;
  // Every section sits where the file says: an index that stayed unknown
  // may take any section's offset.
  for (const auto &m : main_sections)
    if (objf->*m.index == -1)
      objf->*m.index = 0;
}

// Builds the objfile's offset table, one slot per section, from addr fields that already hold
// displacements, the form syms_from_objfile gives them. With 5 sections, an entry with addr 0x2000
// and sectindex 3 sets offsets[3] to 0x2000. Entries with addr 0 or an index outside 0 to 4 change
// nothing, so a section that was not found (index -1) is skipped.
void default_symfile_offsets(objfile *objf, section_addr_info *addrs)
{
  int count = static_cast<int>(objf->obfd->section_count);
  // The extra slot keeps the request above zero bytes for a file without sections.
  auto *offsets =
      static_cast<CORE_ADDR *>(objfile_obstack_alloc(objf, (count + 1) * sizeof(CORE_ADDR)));
  for (int i = 0; i <= count; i++)
    offsets[i] = 0;
  objf->section_offsets = offsets;
  objf->num_sections = count;
  if (addrs != nullptr)
    for (unsigned i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++) {
      const other_sections &o = addrs->other[i];
      if (o.addr != 0 && o.sectindex >= 0 && o.sectindex < count)
        offsets[o.sectindex] = o.addr;
    }
  set_objfile_section_indices(objf);
}

// ---------------------------------------------------------------------------
// Section address tables.

section_addr_info *alloc_section_addr_info(unsigned num_sections)
{
  // The struct already has room for one element of `other`, so 3 sections add space for 2 more.
  // The test for 0 keeps the unsigned subtraction from wrapping to a huge size.
  size_t size = sizeof(section_addr_info) +
                sizeof(other_sections) * (num_sections > 0 ? num_sections - 1 : 0);
  auto *addrs = static_cast<section_addr_info *>(xmalloc(size));
  // A null name ends the table for the loops that read it, so a fresh table counts as empty until
  // names are filled in.
  memset(addrs, 0, size);
  addrs->num_sections = num_sections;
  return addrs;
}

// Names are duplicated along with the numbers, so the copy and the original can each be freed with
// free_section_addr_info.
section_addr_info *copy_section_addr_info(const section_addr_info *addrs)
{
  section_addr_info *copy = alloc_section_addr_info(addrs->num_sections);
  for (unsigned i = 0; i < addrs->num_sections; i++) {
    copy->other[i].addr = addrs->other[i].addr;
    copy->other[i].name = addrs->other[i].name != nullptr ? xstrdup(addrs->other[i].name) : nullptr;
    copy->other[i].sectindex = addrs->other[i].sectindex;
  }
  return copy;
}

// Frees the table with the names it owns. Null is accepted because symbol_file_add_with_offsets
// registers a cleanup for no table, and syms_from_objfile passes null when it made none of its
// own.
void free_section_addr_info(section_addr_info *addrs)
{
  if (addrs == nullptr)
    return;
  for (unsigned i = 0; i < addrs->num_sections; i++)
    xfree(addrs->other[i].name);
  xfree(addrs);
}

static void free_section_addr_info_cleanup(void *addrs)
{
  free_section_addr_info(static_cast<section_addr_info *>(addrs));
}

// ---------------------------------------------------------------------------
// Reading a symbol file.

objfile *(*deprecated_target_new_objfile_hook)(objfile *);
// When set, it gets the file's name in place of the "Reading symbols from" message.
void (*deprecated_pre_add_symbol_hook)(const char *);
// When set, it is called in place of printing "done.".
void (*deprecated_post_add_symbol_hook)(void);

char *debug_file_directory;
static int symbol_reloading;

// Returns an open kox that has been checked to be an object file and, if relocatable, laid out.
// Failures do not return. The filename string stays with the kox until close_kox_cleanup, or an
// objfile that takes the kox over, disposes of it.
kox *symfile_kox_open(const char *name)
{
  // Found as given, else along $PATH; the object file is named by the
  // full path it was found at.
  char *expanded = tilde_expand(name);
  // The error below still prints this string, so a cleanup frees it rather than a direct call.
  cleanup *chain = make_cleanup(xfree, expanded);
  char *filename = nullptr;
  int fd = openp(getenv("PATH"), OPF_TRY_CWD_FIRST, expanded, O_RDONLY, 0, &filename);
  if (fd < 0)
    perror_with_name(expanded);
  do_cleanups(chain);
  kox *abfd = kox_fdopenr(filename, veltarget, fd);
  if (abfd == nullptr) {
    close(fd);
    // The message on the next line reads filename, so freeing it is left to the cleanup that runs
    // when the error unwinds.
    make_cleanup(xfree, filename);
    error("\"%s\": can't open to read symbols: %s.", filename, kox_errmsg(kox_get_error()));
  }
  abfd->cacheable = true;
  if (!kox_check_format(abfd, kox_object)) {
    // Taken before kox_close, which may itself change the library's last error.
    const char *msg = kox_errmsg(kox_get_error());
    kox_close(abfd);
    make_cleanup(xfree, filename);
    error("\"%s\": can't read symbols: %s.", filename, msg);
  }
  symfile_layout_relocatable(abfd);
  return abfd;
}

// Gives the allocated sections of a relocatable object separate addresses. Such sections normally
// all start at 0, where symbols from .text and .data would overlap and an address could not tell
// them apart. Linked programs, shared objects and files without relocations are left as they are.
void symfile_layout_relocatable(kox *abfd)
{
  if ((abfd->flags & KOX_HAS_RELOCS) == 0 ||
      (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0)
    return;
  int allocated = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_ALLOCATED) == 0)
      continue;
    // One nonzero address means the file has already been placed, so no section is touched.
    if (s->vma != 0)
      return;
    allocated++;
  }
  // A lone section at 0 has nothing to overlap.
  if (allocated < 2)
    return;
  // The addresses are worked out first and stored afterwards, so a layout that turns out too large
  // leaves every section unchanged.
  std::vector<uint64_t> start;
  uint64_t next = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_ALLOCATED) == 0)
      continue;
    // A power of 32 or more counts as no alignment; shifting a 64-bit value by 64 or more would be
    // undefined.
    uint64_t align = s->alignment_power < 32 ? uint64_t{1} << s->alignment_power : 1;
    // Rounds up to the alignment. After a .text of 0x35 bytes at 0, a section aligned to 8 starts
    // at (0x35 + 7) / 8 * 8 = 0x38, and one of 0x10 bytes there moves next to 0x48.
    next = (next + align - 1) / align * align;
    start.push_back(next);
    next += s->size;
  }
  // Sections that would not fit the address space keep address 0.
  if (next > uint64_t{UINT32_MAX} + 1)
    return;
  // This pass uses the same filter and order as the one that filled start, so the i-th allocated
  // section gets the i-th address.
  size_t i = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if ((s->flags & KOX_SEC_ALLOCATED) != 0) {
      s->vma = s->lma = static_cast<kox_vma>(start[i]);
      i++;
    }
}

// The reader for OBJF's file, or null for the formats without symbols.
static const symtab_fns *find_symtab_fns(objfile *objf)
{
  int flavour = objf->obfd->target_vector->flavour;
  if (flavour == kox_flavour_tekhex || flavour == kox_flavour_srec || flavour == kox_flavour_ihex)
    return nullptr;
  // An unregistered flavour is an error, so a null result means just that the format carries no
  // symbols, and syms_from_objfile can treat it as success.
  const symtab_fns *sf = find_sym_fns_for_flavour(flavour);
  if (sf == nullptr)
    error("I'm sorry, Dave, I can't do that.  Symbol format `%s' unknown.",
          objf->obfd->target_vector->name);
  return sf;
}

// Drops or recomputes state elsewhere that may point into symbol tables. It runs when the main
// symbol file changes, once after a round of rereads, and as a cleanup when a main load or a
// reread fails after the old tables were freed. The hooks are optional, hence the null tests.
void clear_symtab_users(void)
{
  // Values and the expressions of the displays may point into the
  // symbol tables being discarded.
  clear_value_history();
  clear_displays();
  clear_internalvars();
  if (objfile_breakpoint_re_set_hook != nullptr)
    objfile_breakpoint_re_set_hook();
  if (objfile_forget_default_position_hook != nullptr)
    objfile_forget_default_position_hook(nullptr);
  // The listing position and the last file it opened point into the
  // symbol tables being dropped.
  clear_current_source_symtab_and_line();
  init_last_source_visited();
  if (objfile_clear_pc_function_cache_hook != nullptr)
    objfile_clear_pc_function_cache_hook();
  // A null objfile signals that the tables as a whole were reset; symbol_file_add_with_offsets
  // passes the new objfile when one is added.
  if (deprecated_target_new_objfile_hook != nullptr)
    deprecated_target_new_objfile_hook(nullptr);
}

static void clear_symtab_users_cleanup(void *)
{
  clear_symtab_users();
}

// Keeps in *LOWEST the loadable section of ABFD with the lowest address.
static void find_lowest_section(kox *, kox_section *sect, kox_section **lowest)
{
  if (!(sect->flags & KOX_SEC_LOADED))
    return;
  // At equal addresses the larger section wins, and the later one if the sizes match too. Given an
  // empty section and one of 0x40 bytes, both at 0, the result is the second, whichever order they
  // come in.
  if (*lowest == nullptr || sect->vma < (*lowest)->vma)
    *lowest = sect;
  else if (sect->vma == (*lowest)->vma && sect->size >= (*lowest)->size)
    *lowest = sect;
}

// Reads OBJF's symbols through its format's reader. The caller gives section addresses, ready-made
// offsets, or neither, in which case nothing is displaced. For an added file the addrs table is
// rewritten in place: each address becomes the distance from where the file was linked, so a
// caller that needs the addresses again must keep a copy. If reading fails, the cleanup frees
// OBJF.
void syms_from_objfile(objfile *objf, section_addr_info *addrs, const CORE_ADDR *offsets,
                       int num_offsets, int mainline, int)
{
  if (addrs != nullptr && offsets != nullptr)
    error("Section addresses and offsets cannot both be given.");
  // Done before the reader is chosen, so formats without symbols get their entry point recorded
  // too.
  init_entry_point_info(objf);
  objf->sf = find_symtab_fns(objf);
  // sf stays null, which tells symbol_file_add_with_offsets to skip the debug file and the steps
  // that publish a new objfile.
  if (objf->sf == nullptr)
    return;

  struct cleanup *old_chain = make_cleanup_free_objfile(objf);
  section_addr_info *local_addr = nullptr;
  if (addrs == nullptr && offsets == nullptr) {
    // The table is all zeros, so its first null name ends every walk over it and no section is
    // displaced.
    local_addr = alloc_section_addr_info(objf->obfd->section_count);
    make_cleanup(free_section_addr_info_cleanup, local_addr);
    addrs = local_addr;
  }
  if (mainline) {
    make_cleanup(clear_symtab_users_cleanup, nullptr);
    if (symfile_objfile != nullptr) {
      // The old main file goes before the new one is read, so a failure from here on leaves no
      // main symbol file; the cleanup above then clears what pointed into the old one.
      free_objfile(symfile_objfile);
      symfile_objfile = nullptr;
    }
    objf->sf->sym_new_init(objf);
  } else if (addrs != nullptr && addrs->num_sections > 0 && addrs->other[0].name != nullptr) {
    kox *abfd = objf->obfd;
    // .text is preferred as the reference section; without it, the loadable section with the
    // lowest address is used.
    kox_section *lower_sect = kox_get_section_by_name(abfd, ".text");
    if (lower_sect == nullptr)
      for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
        find_lowest_section(abfd, s, &lower_sect);
    if (lower_sect == nullptr)
      warning("no loadable sections found in added symbol-file %s", objf->name);
    else if (!(lower_sect->flags & KOX_SEC_CODE))
      warning("Lowest section in %s is %s at %s", objf->name, lower_sect->name,
              paddr(static_cast<CORE_ADDR>(lower_sect->vma)));
    CORE_ADDR lower_offset = lower_sect != nullptr ? static_cast<CORE_ADDR>(lower_sect->vma) : 0;
    for (unsigned i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++) {
      other_sections &o = addrs->other[i];
      kox_section *sect = kox_get_section_by_name(abfd, o.name);
      if (o.addr != 0) {
        if (sect != nullptr) {
          // A .text linked at 0x1000 and given as 0x401000 becomes 0x400000. A .data entry after
          // it with address 0 takes the same 0x400000 in the branch below, which keeps the two at
          // their linked distance.
          o.addr -= static_cast<CORE_ADDR>(sect->vma);
          lower_offset = o.addr;
          o.sectindex = sect->index;
        } else {
          warning("section %s not found in %s", o.name, objf->name);
          // An unknown section must not keep its absolute address, which later code would read as
          // a displacement.
          o.addr = 0;
        }
      } else {
        // The section follows the one placed before it; it needs its index
        // for the offset to reach it.
        o.addr = lower_offset;
        if (sect != nullptr)
          o.sectindex = sect->index;
      }
    }
  }

  // The reader is initialized first and the section offsets are settled next, so that sym_read
  // finds both in place when it records symbols.
  objf->sf->sym_init(objf);
  if (addrs != nullptr)
    objf->sf->sym_offsets(objf, addrs);
  else {
    // The copy lives on the objfile's obstack because the caller's array is temporary:
    // reread_objfile frees its own as soon as the load returns.
    auto *copy = static_cast<CORE_ADDR *>(
        objfile_obstack_alloc(objf, (num_offsets + 1) * sizeof(CORE_ADDR)));
    for (int i = 0; i < num_offsets; i++)
      copy[i] = offsets[i];
    objf->section_offsets = copy;
    objf->num_sections = num_offsets;
    // This path does not call sym_offsets, so the main section indices are looked up here.
    set_objfile_section_indices(objf);
  }
  if (addrs != nullptr)
    for (objfile_section *s = objf->sections; s < objf->sections_end; s++) {
      CORE_ADDR moved = 0;
      for (unsigned i = 0; i < addrs->num_sections && addrs->other[i].name != nullptr; i++)
        if (strcmp(s->the_kox_section->name, addrs->other[i].name) == 0) {
          moved = addrs->other[i].addr;
          break;
        }
      s->addr = s->addr - s->offset + moved;
      s->endaddr = s->endaddr - s->offset + moved;
      s->offset += moved;
    }
  objf->sf->sym_read(objf, mainline);
  // The lists grew by doubling while the file was read; what they were
  // given beyond their symbols (up to half) serves the expansions instead.
  trim_psymbol_list(&objf->global_psymbols);
  trim_psymbol_list(&objf->static_psymbols);
  // Set after sym_read returns, so the flag marks an objfile whose symbols were read to the end.
  objf->flags |= OBJF_SYMS;
  // The objfile is now to be kept, so its cleanup is dropped without running. That also drops the
  // one for local_addr, which is why the table is freed by hand.
  discard_cleanups(old_chain);
  free_section_addr_info(local_addr);
}

// Returns the path of the file holding OBJF's debugging information, or null if there is none. The
// caller owns the string and frees it with xfree.
char *find_separate_debug_file(objfile *objf)
{
  // An objfile read from target memory has no file name to search from.
  if (objf->obfd == nullptr || objf->name == nullptr || strchr(objf->name, '/') == nullptr)
    return nullptr;
  // The library checks that the link names no other directory and that
  // the candidate is a regular file whose contents have the stored CRC.
  char *found = kox_follow_gnu_debuglink(objf->obfd, debug_file_directory);
  if (found == nullptr)
    return nullptr;
  // The library's string is released with free, while callers use xfree, so the path is copied
  // into memory from the matching allocator.
  char *path = xstrdup(found);
  free(found);
  return path;
}

// Runs after a load has succeeded, so a file that failed to load does not become symfile_objfile.
// clear_symtab_users calls the breakpoint hook itself, so the hook is called directly just for
// added files.
static void new_symfile_objfile(objfile *objf, int mainline)
{
  if (mainline) {
    symfile_objfile = objf;
    clear_symtab_users();
  } else if (objfile_breakpoint_re_set_hook != nullptr)
    objfile_breakpoint_re_set_hook();
}

static void close_kox_cleanup(void *abfd)
{
  kox *k = static_cast<kox *>(abfd);
  // Fetched before the close, after which the kox can no longer be read.
  char *name = const_cast<char *>(k->filename);
  kox_close(k);
  xfree(name);
}

// The load path shared by the commands, the separate debug file and rereading. It takes over ABFD:
// if the user declines, the cleanup closes it, and otherwise it goes to the new objfile. ADDRS and
// OFFSETS may not both be given. A nonzero MAINLINE makes the result the main symbol file,
// replacing the previous one.
static objfile *symbol_file_add_with_offsets(kox *abfd, int from_tty, section_addr_info *addrs,
                                             const CORE_ADDR *offsets, int num_offsets,
                                             int mainline, int flags)
{
  struct cleanup *chain = make_cleanup(close_kox_cleanup, abfd);
  const char *name = abfd->filename;
  // The user is asked just when a main file would replace symbols already loaded and the command
  // was typed; rereads pass from_tty as 0 and go straight on.
  if ((have_full_symbols() || have_partial_symbols()) && mainline && from_tty &&
      !query("Load new symbol table from \"%s\"? ", name))
    error("Not confirmed.");
  // From the next line on the kox belongs to the objfile, so this cleanup must not close it as
  // well.
  discard_cleanups(chain);
  objfile *objf = allocate_objfile(abfd, flags);
  section_addr_info *orig_addrs = nullptr;
  // A cleanup for no table gives chain a valid mark even without addresses, so the final
  // do_cleanups also reaches the debug file's path, registered later.
  chain = make_cleanup(free_section_addr_info_cleanup, nullptr);
  if (addrs != nullptr) {
    // syms_from_objfile overwrites the caller's addresses with displacements, and the separate
    // debug file below needs the original addresses.
    orig_addrs = copy_section_addr_info(addrs);
    discard_cleanups(chain);
    chain = make_cleanup(free_section_addr_info_cleanup, orig_addrs);
  }
  bool talk = from_tty || info_verbose;
  if (talk) {
    if (deprecated_pre_add_symbol_hook != nullptr)
      deprecated_pre_add_symbol_hook(objf->name);
    else {
      printf_unfiltered("Reading symbols from %s...", objf->name);
      wrap_here("");
      kiv_flush(kiv_stdout);
    }
  }
  syms_from_objfile(objf, addrs, offsets, num_offsets, mainline, from_tty);
  // The partial symbols just read are entered after their partial symtabs.
  symbol_table_changes++;

  // Expands every partial symtab now instead of on first use, for this load or for all loads when
  // readnow_symbol_files is set.
  if ((flags & OBJF_READNOW) || readnow_symbol_files) {
    if (talk) {
      printf_unfiltered("expanding to full symbols...");
      wrap_here("");
      kiv_flush(kiv_stdout);
    }
    // Expanded, the partial symtabs are no longer searched: what would
    // sort them later goes now.
    sort_all_deferred_psymbols(objf);
    for (partial_symtab *psymtab = objfile_psymtabs(objf); psymtab != nullptr;
         psymtab = psymtab->next)
      psymtab_to_symtab(psymtab);
  }

  char *debugfile = objf->sf != nullptr ? find_separate_debug_file(objf) : nullptr;
  if (debugfile != nullptr) {
    make_cleanup(xfree, debugfile);
    // Loaded as an added file at the same section addresses as OBJF, so its symbols land where the
    // program's code is. MAINLINE is 0 because otherwise the call would replace the main symbol
    // file.
    objfile *dbg = symbol_file_add(debugfile, from_tty, orig_addrs, 0, flags);
    objf->separate_debug_objfile = dbg;
    dbg->separate_debug_objfile_backlink = objf;
    // Placed ahead of its parent, so a walk of the objfile list comes to the debug file first.
    put_objfile_before(dbg, objf);
  }
  // These tests take no objfile: they cover everything loaded, so the message is skipped when
  // another file already supplied symbols.
  if (!have_partial_symbols() && !have_full_symbols() && !have_minimal_symbols()) {
    wrap_here("");
    printf_filtered("(no debugging symbols found)");
    printf_filtered(talk ? "..." : "\n");
    wrap_here("");
  }
  if (talk) {
    if (deprecated_post_add_symbol_hook != nullptr)
      deprecated_post_add_symbol_hook();
    else
      printf_unfiltered("done.\n");
  }
  kiv_flush(kiv_stdout);
  do_cleanups(chain);
  // A file in a format without symbols is returned as it is: it does not become symfile_objfile,
  // and neither the breakpoint nor the new-objfile hook runs for it.
  if (objf->sf == nullptr)
    return objf;
  new_symfile_objfile(objf, mainline);
  if (deprecated_target_new_objfile_hook != nullptr)
    deprecated_target_new_objfile_hook(objf);
  kox_cache_close_all();
  return objf;
}

objfile *symbol_file_add_from_kox(kox *abfd, int from_tty, section_addr_info *addrs, int mainline,
                                  int flags)
{
  return symbol_file_add_with_offsets(abfd, from_tty, addrs, nullptr, 0, mainline, flags);
}

objfile *symbol_file_add(char *name, int from_tty, section_addr_info *addrs, int mainline,
                         int flags)
{
  return symbol_file_add_from_kox(symfile_kox_open(name), from_tty, addrs, mainline, flags);
}

// The language the name of PST's file tells (C when it tells none).
static int language_of_file(const partial_symtab *pst)
{
  int lang =
      pst->filename != nullptr ? deduce_language_from_filename(pst->filename) : language_unknown;
  return lang == language_unknown ? language_c : lang;
}

// The language of the file holding the program's main function becomes
// the current one.
static void choose_initial_language(void)
{
  // Where every file's name tells the same language (as in most
  // programs), any unit that lists main tells it, and one need not be the
  // first that does.
  bool one_language = true;
  // -1 marks that no file has been looked at yet.
  int first = -1;
  objfile *objf;
  partial_symtab *p;
  ALL_NAMED_PSYMTABS(objf, p)
  {
    int lang = language_of_file(p);
    if (first == -1)
      first = lang;
    else if (lang != first)
      one_language = false;
  }
  // With files a.cc and b.cc the flag stays true and any unit listing main will do; adding c.c
  // makes it false, because the answer then depends on which unit holds main.
  partial_symtab *pst = find_main_psymtab(one_language);
  if (pst == nullptr)
    return;
  set_language(language_of_file(pst));
  expected_language = current_language;
}

// The language is chosen after the load because the choice walks the partial symtabs that the load
// creates.
void symbol_file_add_main_flags(char *name, int from_tty, int flags)
{
  symbol_file_add(name, from_tty, nullptr, 1, flags);
  choose_initial_language();
}

void symbol_file_add_main(char *name, int from_tty)
{
  symbol_file_add_main_flags(name, from_tty, 0);
}

// ---------------------------------------------------------------------------
// The commands.

void symbol_file_clear(int from_tty)
{
  // Without a main symbol file, the question names the first objfile in the list.
  if ((have_full_symbols() || have_partial_symbols() || have_minimal_symbols()) && from_tty &&
      !query("Discard symbol table from `%s'? ",
             symfile_objfile != nullptr ? symfile_objfile->name : object_files->name))
    error("Not confirmed.");
  free_all_objfiles();
  // free_all_objfiles has freed the objfile this pointed to.
  symfile_objfile = nullptr;
  if (from_tty)
    printf_unfiltered("No symbol file now.\n");
}

// Without arguments, discards all symbols. Otherwise the words are handled from left to right, and
// each file name is loaded as the main symbol file at once, so a second name replaces the first
// and -readnow affects the names after it.
void symbol_file_command(char *args, int from_tty)
{
  dont_repeat();
  if (args == nullptr) {
    symbol_file_clear(from_tty);
    return;
  }
  char **argv = buildargv(args);
  if (argv == nullptr)
    nomem(0);
  struct cleanup *chain = make_cleanup_freeargv(argv);
  int flags = OBJF_USERLOADED;
  bool loaded = false;
  for (char **word = argv; *word != nullptr; word++) {
    if (strcmp(*word, "-readnow") == 0)
      flags |= OBJF_READNOW;
    else if (**word == '-')
      error("unknown option `%s'", *word);
    else {
      symbol_file_add_main_flags(*word, from_tty, flags);
      loaded = true;
    }
  }
  if (!loaded)
    error("no symbol file name was specified");
  do_cleanups(chain);
}

// Takes the address of a pointer and frees what that pointer holds when the cleanup runs, so the
// block may be reallocated in the meantime.
static void free_indirect(void *pointer)
{
  xfree(*static_cast<void **>(pointer));
}

// Loads a file beside the main one, at addresses the user gives. The words are collected first,
// the address expressions are evaluated next, and the file is loaded last, so a mistake in the
// arguments stops the command before any symbols change. Since flags is used after the loop,
// -readnow may stand anywhere after the text address.
void add_symbol_file_command(char *args, int from_tty)
{
  dont_repeat();
  if (args == nullptr)
    error("add-symbol-file takes a file name and an address");
  char **argv = buildargv(args);
  if (argv == nullptr)
    nomem(0);
  struct cleanup *chain = make_cleanup_freeargv(argv);
  if (argv[0] == nullptr || argv[1] == nullptr)
    error("add-symbol-file takes a file name and an address");
  char *filename = argv[0];
  struct pair {
    const char *name;
    const char *value;
  };
  unsigned capacity = 16, count = 0;
  auto *pairs = static_cast<pair *>(xmalloc(capacity * sizeof(pair)));
  // The table moves when it grows: the cleanup frees whatever it is then.
  make_cleanup(free_indirect, &pairs);
  // The text address is kept as a .text pair, so "f 0x1000 -s .data 0x2000" yields {.text, 0x1000}
  // and {.data, 0x2000}. The pairs point into argv, which must outlive them.
  pairs[count++] = {".text", argv[1]};
  int flags = OBJF_USERLOADED;
  bool expect_name = false, expect_value = false;
  // The two expect flags are tested before the options, so the two words after -s are taken as
  // they stand, even if they begin with '-'. Other words beginning with '-', such as -mapped, are
  // accepted and ignored.
  for (char **word = argv + 2; *word != nullptr; word++) {
    if (expect_name) {
      if (count == capacity) {
        capacity *= 2;
        pairs = static_cast<pair *>(xrealloc(pairs, capacity * sizeof(pair)));
      }
      pairs[count].name = *word;
      pairs[count].value = nullptr;
      expect_name = false;
      expect_value = true;
    } else if (expect_value) {
      // The pair is counted once its value arrives; a trailing -s with a missing name or value
      // leaves a flag set, which is checked after the loop.
      pairs[count++].value = *word;
      expect_value = false;
    } else if (strcmp(*word, "-readnow") == 0)
      flags |= OBJF_READNOW;
    else if (strcmp(*word, "-s") == 0)
      expect_name = true;
    else if (**word == '-')
      continue;
    else
      error("USAGE: add-symbol-file <filename> <textaddress> [-mapped] [-readnow] [-s "
            "<secname> <addr>]*");
  }
  if (expect_name || expect_value)
    error("USAGE: add-symbol-file <filename> <textaddress> [-mapped] [-readnow] [-s "
          "<secname> <addr>]*");
  section_addr_info *addrs = alloc_section_addr_info(count);
  // Registered before the addresses are evaluated, because a bad expression raises an error
  // halfway through filling the table.
  make_cleanup(free_section_addr_info_cleanup, addrs);
  printf_unfiltered("add symbol table from file \"%s\" at\n", filename);
  for (unsigned i = 0; i < count; i++) {
    CORE_ADDR addr = parse_and_eval_address(pairs[i].value);
    addrs->other[i].name = xstrdup(pairs[i].name);
    addrs->other[i].addr = addr;
    // No index is known until syms_from_objfile finds the section in the file; -1 makes
    // default_symfile_offsets skip an entry that is not found.
    addrs->other[i].sectindex = -1;
    printf_unfiltered("\t%s_addr = %s\n", pairs[i].name, hex_string(addr));
  }
  if (from_tty && !query("%s", ""))
    error("Not confirmed.");
  symbol_file_add(filename, from_tty, addrs, 0, flags);
  do_cleanups(chain);
}

// ---------------------------------------------------------------------------
// Rereading changed files.

// Reads OBJF's file afresh into a new objfile, which it returns.
// Rebuilding an objfile in place would need every reader to drop its
// private state; the file is read into a new objfile instead, with the
// same place in the list, offsets and flags.
static objfile *reread_objfile(objfile *objf)
{
  printf_unfiltered("`%s' has changed; re-reading symbols.\n", objf->name);
  int mainline = objf == symfile_objfile;
  int flags = objf->flags & 0x3c;
  int num_offsets = objf->num_sections;
  // The old offsets are copied because free_objfile below releases the objfile that holds them;
  // the name is copied for the same reason.
  CORE_ADDR *offsets = static_cast<CORE_ADDR *>(xmalloc((num_offsets + 1) * sizeof(CORE_ADDR)));
  struct cleanup *chain = make_cleanup(xfree, offsets);
  for (int i = 0; i < num_offsets; i++)
    offsets[i] = objf->section_offsets[i];
  char *name = xstrdup(objf->name);
  make_cleanup(xfree, name);
  // The neighbour and the parent are noted before OBJF is freed, so the new objfile can take over
  // its place and links.
  objfile *next = objf->next;
  objfile *backlink = objf->separate_debug_objfile_backlink;
  // The debug file was loaded on behalf of OBJF, and the new load looks for it again. It was
  // placed before OBJF in the list, so next does not point to it.
  if (objf->separate_debug_objfile != nullptr)
    free_objfile(objf->separate_debug_objfile);
  // Cleared before the free; otherwise the main-file branch of syms_from_objfile would free the
  // same objfile a second time.
  if (mainline)
    symfile_objfile = nullptr;
  free_objfile(objf);
  // If the new read fails, the old tables are already gone, so whatever pointed into them must
  // still be cleared.
  make_cleanup(clear_symtab_users_cleanup, nullptr);
  // The saved offsets are already displacements, so they go in as offsets and not as addresses,
  // which would have the linked address subtracted again.
  objfile *fresh = symbol_file_add_with_offsets(symfile_kox_open(name), 0, nullptr, offsets,
                                                num_offsets, mainline, flags);
  if (next != nullptr && fresh != next)
    put_objfile_before(fresh, next);
  // When the file reread is itself a separate debug file, its parent still points to the freed
  // objfile and must be linked to the new one.
  if (backlink != nullptr) {
    backlink->separate_debug_objfile = fresh;
    fresh->separate_debug_objfile_backlink = backlink;
  }
  // The chain also holds the cleanup that clears symbol users. The callers do that once after all
  // their rereads, so the chain is dropped and the two buffers are freed by hand.
  discard_cleanups(chain);
  xfree(offsets);
  xfree(name);
  return fresh;
}

// Rereads each file whose modification time differs from the one recorded when it was loaded; an
// older time counts as a change too. A file that has vanished keeps the symbols it has.
void reread_symbols(void)
{
  int reread_one = 0;
  for (objfile *objf = object_files; objf != nullptr; objf = objf->next) {
    if (objf->obfd == nullptr || objf->name == nullptr)
      continue;
    struct stat st;
    if (stat(objf->name, &st) != 0) {
      printf_unfiltered("`%s' has disappeared; keeping its symbols.\n", objf->name);
      continue;
    }
    if (static_cast<long>(st.st_mtime) == objf->mtime)
      continue;
    // The old objfile is freed by now, so the loop must go on from its replacement, which has the
    // same successor.
    objf = reread_objfile(objf);
    reread_one = 1;
  }
  // Cleared once for all the files reread, since each clearing also resets breakpoints, displays
  // and the value history.
  if (reread_one)
    clear_symtab_users();
}

// The same walk as reread_symbols, but it asks the library whether the mapped contents changed
// instead of comparing modification times. When nothing changed it prints nothing and keeps all
// state.
void reread_symbols_changed_in_place(void)
{
  int reread_one = 0;
  for (objfile *objf = object_files; objf != nullptr; objf = objf->next) {
    if (objf->obfd == nullptr || objf->name == nullptr || !kox_mapped_file_changed(objf->obfd))
      continue;
    objf = reread_objfile(objf);
    reread_one = 1;
  }
  if (reread_one)
    clear_symtab_users();
}

// Before every command: a file written over in place since it was mapped
// has lost the bytes its objfile would read next, so it is read afresh.
static void (*previous_before_command_hook)(void);

// Runs the hook that was installed earlier before its own check, so both stay in effect.
static void check_files_before_command(void)
{
  if (previous_before_command_hook != nullptr)
    previous_before_command_hook();
  reread_symbols_changed_in_place();
}

// ---------------------------------------------------------------------------
// File-name extensions and their languages.

struct filename_language {
  // Kept with its leading dot, as in ".cc", in a string the table owns.
  char *ext;
  int lang;
};

// Never destroyed, like the extensions it holds: freed by the exit
// handlers, it would leave them unreachable before the process ends.
static std::vector<filename_language> &extension_table()
{
  static auto *table = new std::vector<filename_language>;
  return *table;
}

// Appends without looking for a duplicate. Lookups stop at the first match, so callers must make
// sure the extension is not there yet.
static void add_filename_language(const char *ext, int lang)
{
  std::vector<filename_language> &table = extension_table();
  // Room for 20 at first, then 10 more whenever full.
  if (table.size() == table.capacity())
    table.reserve(table.empty() ? 20 : table.capacity() + 10);
  table.push_back({xstrdup(ext), lang});
}

// Does nothing once the table has entries, so it can be called from every place that needs the
// table.
static void init_filename_language_table(void)
{
  if (!extension_table().empty())
    return;
  // Extensions are compared with case, so .c means C while .C means C++.
  static const struct {
    const char *ext;
    int lang;
  } initial[] = {
      {".c", language_c},       {".C", language_cplus},   {".cc", language_cplus},
      {".cp", language_cplus},  {".cpp", language_cplus}, {".cxx", language_cplus},
      {".c++", language_cplus}, {".java", language_java}, {".class", language_java},
      {".m", language_objc},    {".f", language_fortran}, {".F", language_fortran},
      {".s", language_asm},     {".S", language_asm},     {".pas", language_pascal},
      {".p", language_pascal},  {".pp", language_pascal}, {".adb", language_ada},
      {".ads", language_ada},   {".a", language_ada},     {".ada", language_ada},
  };
  for (const auto &e : initial)
    add_filename_language(e.ext, e.lang);
}

int deduce_language_from_filename(const char *filename)
{
  // Readers may ask before the module is brought up.
  init_filename_language_table();
  if (filename == nullptr)
    return language_unknown;
  // The search covers the whole path from its last dot: "a.tar.cc" gives ".cc", while "dir.d/file"
  // gives ".d/file", which matches no built-in entry, and the result is language_unknown.
  const char *cp = strrchr(filename, '.');
  if (cp == nullptr)
    return language_unknown;
  for (const filename_language &e : extension_table())
    if (strcmp(cp, e.ext) == 0)
      return e.lang;
  return language_unknown;
}

// The whole text given to "set extension-language", which the command's function then splits in
// place.
static char *ext_args;

// Cuts the stored text in two where it lies: ".foo c++" leaves ext_args as ".foo" and cp at "c++".
// An extension already in the table gets the new language, built-in ones included; any other is
// appended.
static void set_extension_language_command(char *, int, cmd_entry *)
{
  // The empty string stands in for a null pointer and fails the test for a leading dot, so missing
  // text ends in the same error.
  char *cp = ext_args != nullptr ? ext_args : (char *)"";
  if (*cp != '.')
    error("'%s': Filename extension must begin with '.'", cp);
  // The first word ends at white space, which becomes its terminator.
  while (*cp != '\0' && !isspace((unsigned char)*cp))
    cp++;
  if (*cp == '\0')
    error("'%s': two arguments required -- filename extension and language", ext_args);
  *cp++ = '\0';
  while (*cp != '\0' && isspace((unsigned char)*cp))
    cp++;
  if (*cp == '\0')
    error("'%s': two arguments required -- filename extension and language", ext_args);
  int lang = language_enum(cp);

  // The built-in entries must exist before the search; if the new entry went in first, the table
  // would no longer be empty and they would not be added.
  init_filename_language_table();
  for (filename_language &e : extension_table())
    if (strcmp(e.ext, ext_args) == 0) {
      xfree(e.ext);
      e.ext = xstrdup(ext_args);
      e.lang = lang;
      return;
    }
  add_filename_language(ext_args, lang);
}

static void info_ext_lang_command(char *, int)
{
  printf_filtered("Filename extensions and the languages they represent:");
  printf_filtered("\n\n");
  for (const filename_language &e : extension_table())
    printf_filtered("\t%s\t- %s\n", e.ext, language_str(e.lang));
}

static void add_shared_symbol_files_command(char *, int)
{
  error("This command is not available in this configuration of KIV.");
}

void _initialize_symfile(void)
{
  // The old hook is saved before it is replaced. This function must run once: a second run would
  // save check_files_before_command as its own predecessor, and the hook would then call itself
  // without end.
  previous_before_command_hook = before_command_hook;
  before_command_hook = check_files_before_command;
  cmd_entry *c;
  add_overlay_commands();
  c = add_cmd("symbol-file", class_files, symbol_file_command,
              "Load symbol table from executable file FILE.\n"
              "The `file' command can also load symbol tables, as well as setting the file\n"
              "to execute.",
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  c = add_cmd("add-symbol-file", class_files, add_symbol_file_command,
              "Usage: add-symbol-file FILE ADDR [-s <SECT> <SECT_ADDR> -s <SECT> <SECT_ADDR> "
              "...]\n"
              "Load the symbols from FILE, assuming FILE has been dynamically loaded.\n"
              "ADDR is the starting address of the file's text.\n"
              "The optional arguments are section-name section-address pairs and\n"
              "should be specified if the data and bss segments are not contiguous\n"
              "with the text.  SECT is a section name to be loaded at SECT_ADDR.",
              &cmdlist);
  set_cmd_completer(c, filename_completer);
  add_setshow_boolean_cmd("symbol-reloading", class_support, &symbol_reloading,
                          "Set dynamic symbol table reloading multiple times in one run.",
                          "Show dynamic symbol table reloading multiple times in one run.", nullptr,
                          nullptr, nullptr, nullptr, &setlist, &showlist);
  c = add_cmd("add-shared-symbol-files", class_files, add_shared_symbol_files_command,
              "Load the symbols from shared objects in the dynamic linker's link map.", &cmdlist);
  add_alias_cmd("assf", "add-shared-symbol-files", class_files, 1, &cmdlist);

  c = add_set_cmd("extension-language", class_files, var_string_noescape, &ext_args,
                  "Set mapping between filename extension and source language.\n"
                  "Usage: set extension-language .foo bar",
                  &setlist);
  // The setting itself just stores the text in ext_args; this function checks and splits it.
  set_cmd_sfunc(c, set_extension_language_command);
  add_info("extensions", info_ext_lang_command,
           "All filename extensions associated with a source language.");
  init_filename_language_table();

  // A heap copy, since the setting is a writable char * and a literal is not.
  debug_file_directory = xstrdup("/quillhaven/tools/lib/debug");
  add_setshow_filename_cmd("debug-file-directory", class_support, &debug_file_directory,
                           "Set the directory where separate debug symbols are searched for.\n"
                           "Separate debug symbols are first searched for in the same\n"
                           "directory as the binary, then in the `.debug' subdirectory,\n"
                           "and lastly at the path of the directory of the binary with\n"
                           "the global debug-file directory prepended\n",
                           "Show the directory where separate debug symbols are searched for.",
                           nullptr, nullptr, nullptr, nullptr, &setlist, &showlist);
}

/* Symtab allocation, expansion and source languages.  */

symtab *allocate_symtab(const char *filename, objfile *objf)
{
  // On the objfile's obstack, so the symtab lives as long as the objfile and is not freed by
  // itself.
  auto *st = static_cast<symtab *>(objfile_obstack_alloc(objf, sizeof(symtab)));
  memset(st, 0, sizeof(symtab));
  // Each unit of a C++ program has symtabs for the same headers: their
  // names are the objfile's one copy.
  st->filename = objfile_intern_string(objf, filename, strlen(filename));
  st->fullname = nullptr;
  st->language = deduce_language_from_filename(filename);
  st->debugformat = objfile_intern_string(objf, "unknown", 7);
  st->objfile = objf;
  // Pushed at the front, so the objfile lists its newest symtab first.
  st->next = objf->symtabs;
  objf->symtabs = st;
  symbol_table_changes++;
  return st;
}

// Run as a cleanup, so the count also drops when a reader leaves through an error.
static void decrement_reading_symtab(void *)
{
  currently_reading_symtab--;
}

// Returns the full symtab for PST, reading it the first time. A unit marked readin is not read
// again even if it produced no symtab, so the result can be null.
symtab *psymtab_to_symtab(partial_symtab *pst)
{
  if (pst->symtab != nullptr || pst->readin)
    return pst->symtab;
  // A unit whose partial symbols wait is read in without them: they are
  // made when a walk of the partial symbols first asks for them.
  if (pst->read_symtab != nullptr) {
    cleanup *back_to = make_cleanup(decrement_reading_symtab, nullptr);
    // A count and not a flag, so that a read that starts another one leaves it nonzero until the
    // outer read ends.
    currently_reading_symtab++;
    // Raised before and again after the read, so a value noted while the read was under way no
    // longer matches once it is complete.
    symbol_table_changes++;
    pst->read_symtab(pst);
    do_cleanups(back_to);
    symbol_table_changes++;
  }
  return pst->symtab;
}

void announce_dependency_read(const partial_symtab *dep)
{
  if (!info_verbose)
    return;
  fputs_filtered(" ", kiv_stdout);
  wrap_here("");
  fputs_filtered("and ", kiv_stdout);
  wrap_here("");
  printf_filtered("%s...", dep->filename);
  wrap_here("");
  kiv_flush(kiv_stdout);
}

// Frees nothing and reports 0 for any name.
int free_named_symtabs(const char *)
{
  return 0;
}

bool symfile_stab_section_name_p(const char *name)
{
  // Accepts ".stab" alone or followed by digits, such as ".stab1". In ".stabstr" the rest, "str",
  // starts with no digit, so strspn gives 0 against a length of 3 and the string table is refused.
  // NAME must not be null.
  return strncmp(name, ".stab", 5) == 0 && strspn(name + 5, "0123456789") == strlen(name + 5);
}

// Returns the section's contents with its relocations applied. Null means that none need applying,
// not that something failed; a failure raises an error instead.
unsigned char *symfile_relocate_debug_section(objfile *objf, kox_section *section,
                                              unsigned char *buf)
{
  kox *abfd = objf->obfd;
  // A COFF object's stab section is marked as plain data, not as debugging
  // information; its relocations are applied all the same.
  bool debugging = (section->flags & KOX_SEC_DEBUGGING) != 0 ||
                   (section->name != nullptr && symfile_stab_section_name_p(section->name));
  if (abfd == nullptr || (section->flags & KOX_SEC_HAS_RELOCS) == 0 || !debugging)
    return nullptr;
  // A linked program or shared object whose relocations were kept
  // (ld --emit-relocs) holds them already applied: applying them again
  // would add each symbol's address a second time.
  if ((abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0)
    return nullptr;
  // Every section becomes its own output section at offset 0, so a
  // reference to a section symbol resolves to the offset within that
  // section: the addresses the object file's own sections have.  A
  // debugging section is read from address 0 meanwhile: a COFF object marks
  // its debugging sections allocated, so the layout of a relocatable object
  // gave them addresses, but the references into them (the section-relative
  // offsets of .debug_info into .debug_abbrev and .debug_str) are offsets
  // within the section.
  std::vector<std::pair<kox_section *, kox_vma>> moved;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    s->output_section = s;
    s->output_offset = 0;
    // Just the addresses that are changed are remembered. Other sections keep theirs, because
    // references from debugging information to code and data must resolve to the addresses the
    // layout gave them.
    if ((s->flags & KOX_SEC_DEBUGGING) != 0 && s->vma != 0) {
      moved.emplace_back(s, s->vma);
      s->vma = 0;
    }
  }
  unsigned char *contents = kox_simple_get_relocated_section_contents(abfd, section, buf, nullptr);
  // The addresses go back before the result is checked, so the error below does not leave the
  // debugging sections at 0.
  for (auto &[s, vma] : moved)
    s->vma = vma;
  if (contents == nullptr)
    error("Can't relocate debugging section %s of '%s': %s", section->name, objf->name,
          kox_errmsg(kox_get_error()));
  return contents;
}
