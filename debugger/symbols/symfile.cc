// Reading symbol files.

#include "debugger/symbols/symfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <string.h>
#include <vector>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "debugger/command/arch-utils.h"
#include "debugger/symbols/bcache.h"
#include "debugger/symbols/sightings.h"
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
#include "utility/safe-ctype.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

int currently_reading_symtab = 0;
const char *veltarget;

void refuse_object_file(const char *name, const char *what)
{
  int fd = open(name, O_RDONLY);
  if (fd < 0)
    perror_with_name(name);
  close(fd);
  error("%s: cannot load %s: object files cannot be read by this build.", name, what);
}

static symtab_fns *symtab_fns_list;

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
  for (int i = 0; i < objf->num_sections; i++)
    if (objf->section_offsets[i] != 0)
      return;
  // Every section sits where the file says: an index that stayed unknown
  // may take any section's offset.
  for (const auto &m : main_sections)
    if (objf->*m.index == -1)
      objf->*m.index = 0;
}

void default_symfile_offsets(objfile *objf, section_addr_info *addrs)
{
  int count = static_cast<int>(objf->obfd->section_count);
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
  size_t size = sizeof(section_addr_info) +
                sizeof(other_sections) * (num_sections > 0 ? num_sections - 1 : 0);
  auto *addrs = static_cast<section_addr_info *>(xmalloc(size));
  memset(addrs, 0, size);
  addrs->num_sections = num_sections;
  return addrs;
}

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
void (*deprecated_pre_add_symbol_hook)(const char *);
void (*deprecated_post_add_symbol_hook)(void);

char *debug_file_directory;
static int symbol_reloading;

kox *symfile_kox_open(const char *name)
{
  // Found as given, else along $PATH; the object file is named by the
  // full path it was found at.
  char *expanded = tilde_expand(name);
  cleanup *chain = make_cleanup(xfree, expanded);
  char *filename = nullptr;
  int fd = openp(getenv("PATH"), OPF_TRY_CWD_FIRST, expanded, O_RDONLY, 0, &filename);
  if (fd < 0)
    perror_with_name(expanded);
  do_cleanups(chain);
  kox *abfd = kox_fdopenr(filename, veltarget, fd);
  if (abfd == nullptr) {
    close(fd);
    make_cleanup(xfree, filename);
    error("\"%s\": can't open to read symbols: %s.", filename, kox_errmsg(kox_get_error()));
  }
  abfd->cacheable = true;
  if (!kox_check_format(abfd, kox_object)) {
    const char *msg = kox_errmsg(kox_get_error());
    kox_close(abfd);
    make_cleanup(xfree, filename);
    error("\"%s\": can't read symbols: %s.", filename, msg);
  }
  symfile_layout_relocatable(abfd);
  return abfd;
}

void symfile_layout_relocatable(kox *abfd)
{
  if ((abfd->flags & KOX_HAS_RELOCS) == 0 ||
      (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0)
    return;
  int allocated = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_ALLOCATED) == 0)
      continue;
    if (s->vma != 0)
      return;
    allocated++;
  }
  if (allocated < 2)
    return;
  std::vector<uint64_t> start;
  uint64_t next = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_ALLOCATED) == 0)
      continue;
    uint64_t align = s->alignment_power < 32 ? uint64_t{1} << s->alignment_power : 1;
    next = (next + align - 1) / align * align;
    start.push_back(next);
    next += s->size;
  }
  // Sections that would not fit the address space keep address 0.
  if (next > uint64_t{UINT32_MAX} + 1)
    return;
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
  const symtab_fns *sf = find_sym_fns_for_flavour(flavour);
  if (sf == nullptr)
    error("I'm sorry, Dave, I can't do that.  Symbol format `%s' unknown.",
          objf->obfd->target_vector->name);
  return sf;
}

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
  if (*lowest == nullptr || sect->vma < (*lowest)->vma)
    *lowest = sect;
  else if (sect->vma == (*lowest)->vma && sect->size >= (*lowest)->size)
    *lowest = sect;
}

void syms_from_objfile(objfile *objf, section_addr_info *addrs, const CORE_ADDR *offsets,
                       int num_offsets, int mainline, int)
{
  if (addrs != nullptr && offsets != nullptr)
    error("Section addresses and offsets cannot both be given.");
  init_entry_point_info(objf);
  objf->sf = find_symtab_fns(objf);
  if (objf->sf == nullptr)
    return;

  struct cleanup *old_chain = make_cleanup_free_objfile(objf);
  section_addr_info *local_addr = nullptr;
  if (addrs == nullptr && offsets == nullptr) {
    local_addr = alloc_section_addr_info(objf->obfd->section_count);
    make_cleanup(free_section_addr_info_cleanup, local_addr);
    addrs = local_addr;
  }
  if (mainline) {
    make_cleanup(clear_symtab_users_cleanup, nullptr);
    if (symfile_objfile != nullptr) {
      free_objfile(symfile_objfile);
      symfile_objfile = nullptr;
    }
    objf->sf->sym_new_init(objf);
  } else if (addrs != nullptr && addrs->num_sections > 0 && addrs->other[0].name != nullptr) {
    kox *abfd = objf->obfd;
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
          o.addr -= static_cast<CORE_ADDR>(sect->vma);
          lower_offset = o.addr;
          o.sectindex = sect->index;
        } else {
          warning("section %s not found in %s", o.name, objf->name);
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

  objf->sf->sym_init(objf);
  if (addrs != nullptr)
    objf->sf->sym_offsets(objf, addrs);
  else {
    auto *copy = static_cast<CORE_ADDR *>(
        objfile_obstack_alloc(objf, (num_offsets + 1) * sizeof(CORE_ADDR)));
    for (int i = 0; i < num_offsets; i++)
      copy[i] = offsets[i];
    objf->section_offsets = copy;
    objf->num_sections = num_offsets;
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
  objf->flags |= OBJF_SYMS;
  discard_cleanups(old_chain);
  free_section_addr_info(local_addr);
}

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
  char *path = xstrdup(found);
  free(found);
  return path;
}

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
  char *name = const_cast<char *>(k->filename);
  kox_close(k);
  xfree(name);
}

static objfile *symbol_file_add_with_offsets(kox *abfd, int from_tty, section_addr_info *addrs,
                                             const CORE_ADDR *offsets, int num_offsets,
                                             int mainline, int flags)
{
  struct cleanup *chain = make_cleanup(close_kox_cleanup, abfd);
  const char *name = abfd->filename;
  if ((have_full_symbols() || have_partial_symbols()) && mainline && from_tty &&
      !query("Load new symbol table from \"%s\"? ", name))
    error("Not confirmed.");
  discard_cleanups(chain);
  objfile *objf = allocate_objfile(abfd, flags);
  section_addr_info *orig_addrs = nullptr;
  chain = make_cleanup(free_section_addr_info_cleanup, nullptr);
  if (addrs != nullptr) {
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
    objfile *dbg = symbol_file_add(debugfile, from_tty, orig_addrs, 0, flags);
    objf->separate_debug_objfile = dbg;
    dbg->separate_debug_objfile_backlink = objf;
    put_objfile_before(dbg, objf);
  }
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

// The language of the file holding the program's main function becomes
// the current one (C when its name tells none).
static void choose_initial_language(void)
{
  partial_symtab *pst = find_main_psymtab();
  if (pst == nullptr)
    return;
  int lang =
      pst->filename != nullptr ? deduce_language_from_filename(pst->filename) : language_unknown;
  if (lang == language_unknown)
    lang = language_c;
  set_language(lang);
  expected_language = current_language;
}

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
  if ((have_full_symbols() || have_partial_symbols() || have_minimal_symbols()) && from_tty &&
      !query("Discard symbol table from `%s'? ",
             symfile_objfile != nullptr ? symfile_objfile->name : object_files->name))
    error("Not confirmed.");
  free_all_objfiles();
  symfile_objfile = nullptr;
  if (from_tty)
    printf_unfiltered("No symbol file now.\n");
}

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

static void free_indirect(void *pointer)
{
  xfree(*static_cast<void **>(pointer));
}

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
  pairs[count++] = {".text", argv[1]};
  int flags = OBJF_USERLOADED;
  bool expect_name = false, expect_value = false;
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
  make_cleanup(free_section_addr_info_cleanup, addrs);
  printf_unfiltered("add symbol table from file \"%s\" at\n", filename);
  for (unsigned i = 0; i < count; i++) {
    CORE_ADDR addr = parse_and_eval_address(pairs[i].value);
    addrs->other[i].name = xstrdup(pairs[i].name);
    addrs->other[i].addr = addr;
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
  CORE_ADDR *offsets = static_cast<CORE_ADDR *>(xmalloc((num_offsets + 1) * sizeof(CORE_ADDR)));
  struct cleanup *chain = make_cleanup(xfree, offsets);
  for (int i = 0; i < num_offsets; i++)
    offsets[i] = objf->section_offsets[i];
  char *name = xstrdup(objf->name);
  make_cleanup(xfree, name);
  objfile *next = objf->next;
  objfile *backlink = objf->separate_debug_objfile_backlink;
  if (objf->separate_debug_objfile != nullptr)
    free_objfile(objf->separate_debug_objfile);
  if (mainline)
    symfile_objfile = nullptr;
  free_objfile(objf);
  make_cleanup(clear_symtab_users_cleanup, nullptr);
  objfile *fresh = symbol_file_add_with_offsets(symfile_kox_open(name), 0, nullptr, offsets,
                                                num_offsets, mainline, flags);
  if (next != nullptr && fresh != next)
    put_objfile_before(fresh, next);
  if (backlink != nullptr) {
    backlink->separate_debug_objfile = fresh;
    fresh->separate_debug_objfile_backlink = backlink;
  }
  discard_cleanups(chain);
  xfree(offsets);
  xfree(name);
  return fresh;
}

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
    objf = reread_objfile(objf);
    reread_one = 1;
  }
  if (reread_one)
    clear_symtab_users();
}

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

static void check_files_before_command(void)
{
  if (previous_before_command_hook != nullptr)
    previous_before_command_hook();
  reread_symbols_changed_in_place();
}

// ---------------------------------------------------------------------------
// File-name extensions and their languages.

struct filename_language {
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

static void add_filename_language(const char *ext, int lang)
{
  std::vector<filename_language> &table = extension_table();
  // Room for 20 at first, then 10 more whenever full.
  if (table.size() == table.capacity())
    table.reserve(table.empty() ? 20 : table.capacity() + 10);
  table.push_back({xstrdup(ext), lang});
}

static void init_filename_language_table(void)
{
  if (!extension_table().empty())
    return;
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
  const char *cp = strrchr(filename, '.');
  if (cp == nullptr)
    return language_unknown;
  for (const filename_language &e : extension_table())
    if (strcmp(cp, e.ext) == 0)
      return e.lang;
  return language_unknown;
}

static char *ext_args;

static void set_extension_language_command(char *, int, cmd_entry *)
{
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
  set_cmd_sfunc(c, set_extension_language_command);
  add_info("extensions", info_ext_lang_command,
           "All filename extensions associated with a source language.");
  init_filename_language_table();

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
  auto *st = static_cast<symtab *>(objfile_obstack_alloc(objf, sizeof(symtab)));
  memset(st, 0, sizeof(symtab));
  // Each unit of a C++ program has symtabs for the same headers: their
  // names are the objfile's one copy.
  st->filename = objfile_intern_string(objf, filename, strlen(filename));
  st->fullname = nullptr;
  st->language = deduce_language_from_filename(filename);
  st->debugformat = objfile_intern_string(objf, "unknown", 7);
  st->objfile = objf;
  st->next = objf->symtabs;
  objf->symtabs = st;
  symbol_table_changes++;
  return st;
}

static void decrement_reading_symtab(void *)
{
  currently_reading_symtab--;
}

symtab *psymtab_to_symtab(partial_symtab *pst)
{
  if (pst->symtab != nullptr || pst->readin)
    return pst->symtab;
  // A unit is read in after its partial symbols are made, as when they
  // are all made at load.
  psymtab_with_symbols(pst);
  if (pst->read_symtab != nullptr) {
    cleanup *back_to = make_cleanup(decrement_reading_symtab, nullptr);
    currently_reading_symtab++;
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

// ---------------------------------------------------------------------------
// Partial symbol tables.

partial_symtab *allocate_psymtab(const char *filename, objfile *objf)
{
  partial_symtab *psymtab;
  if (objf->free_psymtabs != nullptr) {
    psymtab = objf->free_psymtabs;
    objf->free_psymtabs = psymtab->next;
  } else {
    psymtab = static_cast<partial_symtab *>(objfile_obstack_alloc(objf, sizeof(partial_symtab)));
  }
  memset(psymtab, 0, sizeof *psymtab);
  psymtab->filename = objfile_intern_string(objf, filename, strlen(filename));
  psymtab->symtab = nullptr;
  psymtab->objfile = objf;
  psymtab->next = objf->psymtabs;
  objf->psymtabs = psymtab;
  symbol_table_changes++;
  return psymtab;
}

partial_symtab *start_psymtab_common(objfile *objf, CORE_ADDR *section_offsets,
                                     const char *filename, CORE_ADDR textlow,
                                     partial_symbol **global_syms, partial_symbol **static_syms)
{
  partial_symtab *psymtab = allocate_psymtab(filename, objf);
  psymtab->section_offsets = section_offsets;
  psymtab->textlow = textlow;
  psymtab->texthigh = textlow;
  psymtab->globals_offset = static_cast<int>(global_syms - objf->global_psymbols.list);
  psymtab->statics_offset = static_cast<int>(static_syms - objf->static_psymbols.list);
  return psymtab;
}

// The record of a partial symbol before it is named and cached: built
// whole and zeroed, since its bytes are the key of the partial-symbol
// cache.
static void init_psymbol(partial_symbol *psymbol, int domain, int aclass, long val,
                         CORE_ADDR coreaddr, int language)
{
  memset(psymbol, 0, sizeof *psymbol);
  if (val != 0)
    psymbol->ginfo.value.ivalue = val;
  else
    psymbol->ginfo.value.address = coreaddr;
  psymbol->ginfo.section = 0;
  psymbol->ginfo.language = static_cast<uint8_t>(language);
  psymbol->domain = domain & 0x3f;
  psymbol->aclass = aclass & 0x3f;
}

uint32_t psymbol_record_hash(const void *addr, int length)
{
  if (length != static_cast<int>(sizeof(partial_symbol)))
    return bcache_word_hash(addr, length);
  // The fields that tell records apart: the name (one copy per text, so
  // its address stands for it), the value, the language and section, the
  // domain and class.  The demangled name and the section record follow
  // from the name and the section; records that differ in them alone
  // share a hash and are told apart by their bytes.
  const auto *p = static_cast<const partial_symbol *>(addr);
  uint64_t h =
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p->ginfo.name)) * 0x9e3779b97f4a7c15ull;
  h = (h ^ static_cast<uint64_t>(p->ginfo.value.ivalue)) * 0xff51afd7ed558ccdull;
  uint64_t rest = p->ginfo.language | uint64_t{static_cast<uint16_t>(p->ginfo.section)} << 8 |
                  uint64_t{p->domain} << 24 | uint64_t{p->aclass} << 30;
  h = (h ^ (h >> 29) ^ rest) * 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

// Appends the cached PSYM to LIST.
static void append_psymbol(const partial_symbol *psym, psymbol_list *list, objfile *objf)
{
  if (list->list == nullptr || list->next >= list->list + list->size)
    extend_psymbol_list(list);
  *list->next++ = const_cast<partial_symbol *>(psym);
  objf->stats.n_psyms++;
}

const partial_symbol *add_psymbol_to_list(const char *name, int namelength, int domain, int aclass,
                                          psymbol_list *list, long val, CORE_ADDR coreaddr,
                                          int language, objfile *objf)
{
  partial_symbol psymbol;
  init_psymbol(&psymbol, domain, aclass, val, coreaddr, language);
  symbol_set_names(&psymbol.ginfo, name, namelength, objf);
  auto *psym = static_cast<const partial_symbol *>(
      deprecated_bcache(&psymbol, sizeof psymbol, objf->psymbol_cache));
  append_psymbol(psym, list, objf);
  return psym;
}

// The records made from keyed requests while a reader's partial symbols
// of one file are sorted (see begin_psymbol_sorts), by what the request
// gives: a keyed request names text that stays for that time, and the same
// request builds the same record from the same entry of the table of
// names, which the cache then finds again.  Requests of no known language
// are not kept: the entry of their name may settle their language.
namespace {

struct made_psymbol {
  const char *name;
  int namelength, domain, aclass, language;
  long val;
  CORE_ADDR coreaddr;
  const partial_symbol *psym;
  uint32_t hash;
};

class made_psymbols {
 public:
  static bool usable(const psymbol_request &r)
  {
    return r.keyed && r.language != language_unknown && r.language != language_auto;
  }
  const made_psymbol *find(const psymbol_request &r) const
  {
    if (slots_.empty())
      return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t h = hash(r) & mask; slots_[h].psym != nullptr; h = (h + 1) & mask)
      if (same(slots_[h], r))
        return &slots_[h];
    return nullptr;
  }
  void add(const psymbol_request &r, const partial_symbol *psym, uint32_t record_hash)
  {
    // A request is kept from its second time on: most requests of a
    // program come once, and their records would only fill the table.
    if (!met_.met_before(hash(r)))
      return;
    if (2 * (count_ + 1) > slots_.size())
      grow();
    size_t mask = slots_.size() - 1;
    size_t h = hash(r) & mask;
    while (slots_[h].psym != nullptr)
      h = (h + 1) & mask;
    slots_[h] = {r.name, r.namelength, r.domain, r.aclass,   r.language,
                 r.val,  r.coreaddr,   psym,     record_hash};
    count_++;
  }

 private:
  static size_t hash(const psymbol_request &r)
  {
    uint64_t h = reinterpret_cast<uintptr_t>(r.name) * 0x9e3779b97f4a7c15ull;
    h ^= (static_cast<uint64_t>(r.coreaddr) ^ static_cast<uint64_t>(r.val) << 32) *
         0xff51afd7ed558ccdull;
    h ^= (static_cast<uint64_t>(r.domain) | static_cast<uint64_t>(r.aclass) << 8 |
          static_cast<uint64_t>(r.language) << 16 | static_cast<uint64_t>(r.namelength) << 24) *
         0xc4ceb9fe1a85ec53ull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
  static bool same(const made_psymbol &m, const psymbol_request &r)
  {
    return m.name == r.name && m.namelength == r.namelength && m.domain == r.domain &&
           m.aclass == r.aclass && m.language == r.language && m.val == r.val &&
           m.coreaddr == r.coreaddr;
  }
  void grow()
  {
    std::vector<made_psymbol> old(std::max<size_t>(1024, 2 * slots_.size()), made_psymbol{});
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const made_psymbol &m : old) {
      if (m.psym == nullptr)
        continue;
      psymbol_request r{m.name,  m.namelength, m.domain,   m.aclass,
                        nullptr, m.val,        m.coreaddr, m.language};
      size_t h = hash(r) & mask;
      while (slots_[h].psym != nullptr)
        h = (h + 1) & mask;
      slots_[h] = m;
    }
  }

  std::vector<made_psymbol> slots_;
  size_t count_ = 0;
  sightings met_;
};

objfile *made_owner;
made_psymbols *made;

} // namespace

void add_psymbols_to_lists(const psymbol_request *requests, int n, objfile *objf)
{
  // Names, then records, in groups: each stage first asks for the memory
  // of the whole group, then uses it.  The table of names and the cache
  // see the same operations in the same order as one call per symbol.
  // Each name is hashed once, for its prefetches and its entry alike.
  constexpr int GROUP = 16;
  partial_symbol psymbols[GROUP];
  uint32_t hashes[GROUP];
  symbol_name_key keys[GROUP];
  // The records known requests give (the memo's entries move when it
  // grows, so they are read before anything is added to it).
  const partial_symbol *known[GROUP];
  byte_cache *cache = objf->psymbol_cache;
  bool own_hash = cache->hash_fn == psymbol_record_hash;
  made_psymbols *memo = made != nullptr && made_owner == objf ? made : nullptr;
  for (int base = 0; base < n; base += GROUP) {
    const psymbol_request *r = requests + base;
    int count = std::min(GROUP, n - base);
    // A request met before gives its record again: its name is not looked
    // up, and the cache is only told of the lookup.
    int unknown = 0;
    for (int i = 0; i < count; i++) {
      const made_psymbol *m =
          memo != nullptr && made_psymbols::usable(r[i]) ? memo->find(r[i]) : nullptr;
      known[i] = m != nullptr ? m->psym : nullptr;
      hashes[i] = m != nullptr ? m->hash : 0;
      if (known[i] == nullptr)
        keys[unknown++] = r[i].keyed ? symbol_name_key{r[i].key_hash, r[i].key_length}
                                     : symbol_name_key_of(r[i].name, r[i].namelength);
    }
    symbol_prefetch_names_key(keys, unknown, objf);
    for (int i = 0, k = 0; i < count; i++) {
      if (known[i] != nullptr)
        continue;
      init_psymbol(&psymbols[i], r[i].domain, r[i].aclass, r[i].val, r[i].coreaddr, r[i].language);
      symbol_set_names_key(&psymbols[i].ginfo, r[i].name, r[i].namelength, keys[k++], objf);
    }
    // The cache files the records by psymbol_record_hash, computed here
    // without a call through the cache.
    for (int i = 0; i < count; i++) {
      if (known[i] == nullptr)
        hashes[i] = own_hash ? psymbol_record_hash(&psymbols[i], sizeof psymbols[i])
                             : cache->hash_fn(&psymbols[i], sizeof psymbols[i]);
      bcache_prefetch_hashed(hashes[i], cache);
    }
    for (int i = 0; i < count; i++) {
      auto *psym = static_cast<const partial_symbol *>(
          known[i] != nullptr ? bcache_hashed_known(known[i], sizeof psymbols[i], hashes[i], cache)
                              : bcache_hashed(&psymbols[i], sizeof psymbols[i], hashes[i], cache));
      if (known[i] == nullptr && memo != nullptr && made_psymbols::usable(r[i]))
        memo->add(r[i], psym, hashes[i]);
      append_psymbol(psym, r[i].list, objf);
    }
  }
}

void init_psymbol_list(objfile *objf, int total_symbols)
{
  xfree(objf->global_psymbols.list);
  xfree(objf->static_psymbols.list);
  objf->global_psymbols = psymbol_list{};
  objf->static_psymbols = psymbol_list{};
  // A program with debugging information usually has about as many
  // partial symbols as minimal symbols (read before them): the cache has
  // its buckets for that many from the start.
  if (objf->minimal_symbol_count > 0)
    bcache_reserve(objf->psymbol_cache, static_cast<uint32_t>(objf->minimal_symbol_count));
  int size = total_symbols / 10;
  objf->global_psymbols.size = size;
  objf->static_psymbols.size = size;
  if (size > 0) {
    objf->global_psymbols.list =
        static_cast<partial_symbol **>(xmalloc(size * sizeof(partial_symbol *)));
    objf->global_psymbols.next = objf->global_psymbols.list;
    objf->static_psymbols.list =
        static_cast<partial_symbol **>(xmalloc(size * sizeof(partial_symbol *)));
    objf->static_psymbols.next = objf->static_psymbols.list;
  }
}

// strcmp_iw_ordered (A, B) < 0.  The common prefix without blanks is
// stepped over in a tight loop first: the walk from the start would match
// it byte for byte, so the comparison from there on gives the same order.
// Inlined into the sort, which calls it for every comparison.
static inline __attribute__((always_inline)) bool name_ordered_before(const char *a, const char *b)
{
  while (*a == *b && *a != '\0' && !ISSPACE(*a)) {
    a++;
    b++;
  }
  // Two names that part at plain characters are ordered by those; only
  // spaces, parameter lists and ends need the full comparison.
  unsigned char ca = *a, cb = *b;
  if (ca != '\0' && cb != '\0' && ca != '(' && cb != '(' && !ISSPACE(ca) && !ISSPACE(cb))
    return ca < cb;
  return strcmp_iw_ordered(a, b) < 0;
}

namespace {

// A partial symbol as the sort sees it: its search name, the name's first
// sixteen bytes packed most significant first into two words, of which the
// first PLAIN are ordinary characters (no end, blank or parenthesis) and
// the rest zero, and the symbol's place in the unit's list.
//
// Two names whose first difference lies within both plain runs are
// ordered by the packed bytes alone, as name_ordered_before would order
// them there; names that agree further on are compared from where the
// packed bytes stop deciding, since both begin with the same plain bytes
// up to there (a plain byte never packs as zero).  Where the run ends at
// the name's end or at a parenthesis, the zeros that follow it order the
// name as the comparison does too (both come before any other byte), so
// only a run that ends at a blank needs the first difference located.
struct keyed_psymbol {
  uint64_t prefix[2];
  const char *name;
  uint32_t plain;
  uint32_t index;
};

constexpr unsigned KEYED_BYTES = sizeof(keyed_psymbol::prefix);

// How each byte ends a plain run: not at all, as a blank, or as the end of
// the name or an opening parenthesis.
enum : unsigned char { PLAIN = 0, STOP_BLANK = 1, STOP_END = 2, STOP_PAREN = 3 };
struct plain_stops {
  unsigned char stop[256];
  constexpr plain_stops() : stop()
  {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
      stop[c] = STOP_BLANK;
    stop[0] = STOP_END;
    stop[static_cast<int>('(')] = STOP_PAREN;
  }
};
constexpr plain_stops PLAIN_STOPS;

// The big-endian reading of the eight bytes at P.
inline uint64_t big_endian_word(const unsigned char *p)
{
  uint64_t w;
  memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// Fills K for NAME at INDEX; what ends its plain run within the packed
// bytes (PLAIN when it fills them).
inline unsigned char pack_name(keyed_psymbol *k, const char *name, uint32_t index)
{
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  unsigned char bytes[KEYED_BYTES + 1] = {};
  unsigned i = 0;
  unsigned char stop;
#pragma GCC unroll 16
  while ((stop = PLAIN_STOPS.stop[p[i]]) == PLAIN) {
    bytes[i] = p[i];
    if (++i == KEYED_BYTES)
      break;
  }
  k->prefix[0] = big_endian_word(bytes);
  k->prefix[1] = big_endian_word(bytes + 8);
  k->name = name;
  k->plain = i;
  k->index = index;
  return stop;
}

// Whether A's name comes before B's, for keys of any names.
inline __attribute__((always_inline)) bool keyed_before(const keyed_psymbol &a,
                                                        const keyed_psymbol &b)
{
  unsigned w = a.prefix[0] == b.prefix[0] ? 1 : 0;
  uint64_t diff = a.prefix[w] ^ b.prefix[w];
  if (diff == 0) {
    // The same packed bytes make the same plain run.
    return name_ordered_before(a.name + a.plain, b.name + a.plain);
  }
  unsigned first = 8 * w + static_cast<unsigned>(__builtin_clzll(diff)) / 8;
  if (first < a.plain && first < b.plain)
    return a.prefix[w] < b.prefix[w];
  return name_ordered_before(a.name + first, b.name + first);
}

// keyed_before for keys of names none of whose plain runs ends at a blank
// within the packed bytes.
inline __attribute__((always_inline)) bool keyed_before_unblanked(const keyed_psymbol &a,
                                                                  const keyed_psymbol &b)
{
  if (a.prefix[0] != b.prefix[0])
    return a.prefix[0] < b.prefix[0];
  if (a.prefix[1] != b.prefix[1])
    return a.prefix[1] < b.prefix[1];
  return name_ordered_before(a.name + a.plain, b.name + a.plain);
}

// Sorts the N keys at K stably by BEFORE, using the N keys at SPARE:
// straight insertion on runs of a few keys, then runs merged pairwise from
// one array into the other until one run is left.  Only indexes below N
// are touched, whatever the comparison says.
template <bool (*before)(const keyed_psymbol &, const keyed_psymbol &)>
void sort_keyed_psymbols(keyed_psymbol *k, keyed_psymbol *spare, size_t n)
{
  constexpr size_t RUN = 8;
  for (size_t start = 0; start < n; start += RUN) {
    size_t end = std::min(n, start + RUN);
    for (size_t i = start + 1; i < end; i++) {
      if (!before(k[i], k[i - 1]))
        continue;
      keyed_psymbol x = k[i];
      size_t j = i;
      do {
        k[j] = k[j - 1];
        j--;
      } while (j > start && before(x, k[j - 1]));
      k[j] = x;
    }
  }
  keyed_psymbol *from = k, *to = spare;
  for (size_t width = RUN; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      size_t mid = std::min(n, left + width), right = std::min(n, left + 2 * width);
      size_t i = left, j = mid, out = left;
      // The left run's key goes first unless the right one's name is
      // strictly before it: equal names keep their order.
      while (i < mid && j < right)
        to[out++] = before(from[j], from[i]) ? from[j++] : from[i++];
      while (i < mid)
        to[out++] = from[i++];
      while (j < right)
        to[out++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != k)
    std::copy(from, from + n, k);
}

// Sorts the N keys at K, of names that all end within the packed bytes at
// most SHORT_TAIL bytes after the bytes all of them share, as single
// words: those bytes and the place in the list, which orders equal names.
// Returns false, sorting nothing, for keys of other names.
constexpr unsigned SHORT_TAIL = 6;
bool sort_short_names(const keyed_psymbol *k, size_t n, std::vector<uint64_t> *words)
{
  if (n > 0x10000)
    return false;
  uint64_t d0 = 0, d1 = 0;
  unsigned longest = 0;
  for (size_t i = 0; i < n; i++) {
    d0 |= k[i].prefix[0] ^ k[0].prefix[0];
    d1 |= k[i].prefix[1] ^ k[0].prefix[1];
    longest = std::max(longest, k[i].plain);
  }
  // The bytes before SHARED are the same in every name.
  unsigned shared = d0 != 0   ? static_cast<unsigned>(__builtin_clzll(d0)) / 8
                    : d1 != 0 ? 8 + static_cast<unsigned>(__builtin_clzll(d1)) / 8
                              : KEYED_BYTES;
  if (longest > shared + SHORT_TAIL)
    return false;
  words->resize(n);
  for (size_t i = 0; i < n; i++) {
    // The packed bytes from SHARED on, the first SHORT_TAIL of them kept.
    uint64_t hi = k[i].prefix[0], lo = k[i].prefix[1], w;
    if (shared == 0)
      w = hi;
    else if (shared < 8)
      w = hi << (8 * shared) | lo >> (64 - 8 * shared);
    else if (shared < KEYED_BYTES)
      w = lo << (8 * (shared - 8));
    else
      w = 0;
    (*words)[i] = (w & ~uint64_t{0xffff}) | k[i].index;
  }
  std::sort(words->begin(), words->end());
  return true;
}

// A name as the sort of names with blanks sees it: the name, its length
// and its place in the unit's list.
struct sized_psymbol {
  const char *name;
  size_t len;
  uint32_t index;
};

// strcmp_iw_ordered (A, B) < 0 for names neither of which ends in a blank.
// The bytes both names share, blanks included, are stepped over a word at
// a time within the shorter name: a walk that skips blanks on both sides
// consumes them alike, so it compares the rest from there.  Only a name
// that ends in blanks would compare differently from such a point (its
// tail of blanks is not skipped where the other name has ended).
inline bool sized_before(const sized_psymbol &a, const sized_psymbol &b)
{
  size_t n = std::min(a.len, b.len), i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    memcpy(&x, a.name + i, 8);
    memcpy(&y, b.name + i, 8);
    if (x != y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      i += static_cast<size_t>(__builtin_ctzll(x ^ y)) / 8;
#else
      i += static_cast<size_t>(__builtin_clzll(x ^ y)) / 8;
#endif
      n = i;
      break;
    }
  }
  while (i < n && a.name[i] == b.name[i])
    i++;
  // Both names hold a byte at I: their terminator at the latest.
  unsigned char ca = a.name[i], cb = b.name[i];
  if (ca != '\0' && cb != '\0' && ca != '(' && cb != '(' && !ISSPACE(ca) && !ISSPACE(cb))
    return ca < cb;
  return strcmp_iw_ordered(a.name + i, b.name + i) < 0;
}

// Sorts the N names of the unit at FIRST stably by their search names,
// where some hold blanks: template arguments make long names that share
// long beginnings with blanks in them.  Returns false, sorting nothing,
// when a name ends in a blank.
bool sort_sized_names(partial_symbol **first, const std::vector<partial_symbol *> &syms,
                      const std::vector<keyed_psymbol> &keyed, size_t n)
{
  static std::vector<sized_psymbol> sized;
  sized.resize(n);
  for (size_t i = 0; i < n; i++) {
    const char *name = keyed[i].name;
    size_t len = strlen(name);
    if (len > 0 && ISSPACE(name[len - 1]))
      return false;
    sized[i] = {name, len, static_cast<uint32_t>(i)};
  }
  std::stable_sort(sized.begin(), sized.end(), sized_before);
  for (size_t i = 0; i < n; i++)
    first[i] = syms[sized[i].index];
  return true;
}

// The search name of P, without a call for the languages whose search
// name is the linkage name.
inline const char *psymbol_search_name(partial_symbol *p)
{
  switch (p->ginfo.language) {
  case language_cplus:
  case language_java:
  case language_objc:
  case language_ada: return SYMBOL_SEARCH_NAME(p);
  default: return p->ginfo.name;
  }
}

// The order of the search names that the partial symbols of one file have
// had so far, kept while a reader sorts unit after unit of it: the units
// of a C++ program repeat most of their names (those of the library's
// templates), so a unit's names are mostly ordered already.  Each name
// has a label, and labels ascend with the names; names that compare
// equal share one.  A unit's symbols sorted by label, then by their place
// in the unit, are in the order that sorting them by name stably gives.
struct name_order_less {
  // Names with their lengths, compared a word at a time unless one ends in
  // a blank (see sized_before).
  bool operator()(const sized_psymbol &a, const sized_psymbol &b) const
  {
    if (a.index != 0 || b.index != 0)
      return name_ordered_before(a.name, b.name);
    return sized_before(a, b);
  }
};

class psymbol_name_order {
 public:
  explicit psymbol_name_order(objfile *objf) : objf_(objf) {}
  objfile *owner() const { return objf_; }
  // Partial symtabs of the owner whose sort waits.
  size_t pending = 0;

  // Whether the order saves work: it does where most names have come
  // before (the units of a C++ program); where most are new (a C program's
  // functions), entering them costs more than sorting each unit by its
  // names, which orders the symbols the same way.
  bool pays() const { return looked_ < 4096 || 2 * found_ >= looked_; }

  // Sorts the N symbols at FIRST.
  void sort(partial_symbol **first, size_t n)
  {
    // Every name is entered before any label is read: entering one may
    // move the labels of others.
    slots_.resize(n);
    for (size_t i = 0; i < n; i++)
      slots_[i] = label_of(first[i]);
    keys_.resize(n);
    for (size_t i = 0; i < n; i++)
      keys_[i] = {*slots_[i], static_cast<uint32_t>(i)};
    std::sort(keys_.begin(), keys_.end());
    syms_.assign(first, first + n);
    for (size_t i = 0; i < n; i++)
      first[i] = syms_[keys_[i].second];
  }

 private:
  // A name's key: its length, and in place of the index whether it ends
  // in a blank.
  using name_map = std::map<sized_psymbol, uint64_t, name_order_less>;

  // The label's place for P's search name, entered when new.  Each name
  // has one copy, so its address stands for it.
  const uint64_t *label_of(partial_symbol *p)
  {
    if (2 * (count_ + 1) > table_.size())
      grow();
    const char *name = psymbol_search_name(p);
    size_t mask = table_.size() - 1;
    looked_++;
    for (size_t h = hash(name) & mask;; h = (h + 1) & mask) {
      if (table_[h].first == name) {
        found_++;
        return table_[h].second;
      }
      if (table_[h].first == nullptr) {
        const uint64_t *label = enter(name);
        table_[h] = {name, label};
        count_++;
        return label;
      }
    }
  }

  static size_t hash(const char *p)
  {
    uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9e3779b97f4a7c15ull;
    return static_cast<size_t>(v >> 20);
  }

  void grow()
  {
    std::vector<std::pair<const char *, const uint64_t *>> old;
    old.swap(table_);
    table_.assign(std::max<size_t>(1024, 2 * old.size()), {nullptr, nullptr});
    size_t mask = table_.size() - 1;
    for (const auto &e : old) {
      if (e.first == nullptr)
        continue;
      size_t h = hash(e.first) & mask;
      while (table_[h].first != nullptr)
        h = (h + 1) & mask;
      table_[h] = e;
    }
  }

  // The label of NAME, given one between its neighbours' when new.
  const uint64_t *enter(const char *name)
  {
    size_t len = strlen(name);
    bool blank_end = len > 0 && ISSPACE(name[len - 1]);
    auto [it, added] = names_.emplace(sized_psymbol{name, len, blank_end ? 1u : 0u}, 0);
    if (!added)
      return &it->second;
    uint64_t low = it == names_.begin() ? 0 : std::prev(it)->second;
    auto next = std::next(it);
    uint64_t high = next == names_.end() ? UINT64_MAX : next->second;
    // A name after the last or before the first takes a fixed stride, not
    // half the room: names that come in order (one unit's functions, say)
    // would otherwise use up the room in sixty-odd steps and relabel ever
    // longer runs.
    constexpr uint64_t STRIDE = uint64_t{1} << 32;
    if (next == names_.end() && it != names_.begin() && high - low > 2 * STRIDE)
      it->second = low + STRIDE;
    else if (it == names_.begin() && next != names_.end() && high - low > 2 * STRIDE)
      it->second = high - STRIDE;
    else if (high - low >= 2)
      it->second = low + (high - low) / 2;
    else
      spread_around(it);
    return &it->second;
  }

  // Relabels a run of names around IT, widened until its labels leave
  // room between each two, evenly over the run's room.
  void spread_around(name_map::iterator it)
  {
    name_map::iterator lo = it, hi = it;
    size_t count = 1;
    for (size_t widen = 1;; widen *= 2) {
      for (size_t i = 0; i < widen && lo != names_.begin(); i++, count++)
        --lo;
      for (size_t i = 0; i < widen && std::next(hi) != names_.end(); i++, count++)
        ++hi;
      uint64_t low = lo == names_.begin() ? 0 : std::prev(lo)->second;
      uint64_t high = std::next(hi) == names_.end() ? UINT64_MAX : std::next(hi)->second;
      uint64_t step = (high - low) / (count + 1);
      bool whole = lo == names_.begin() && std::next(hi) == names_.end();
      if (step >= (uint64_t{1} << 20) || (whole && step >= 1)) {
        uint64_t label = low;
        for (auto p = lo;; ++p) {
          label += step;
          p->second = label;
          if (p == hi)
            break;
        }
        return;
      }
    }
  }

  objfile *objf_;
  // Names looked for, and of them found entered already.
  size_t looked_ = 0, found_ = 0;
  name_map names_;
  std::vector<std::pair<const char *, const uint64_t *>> table_;
  size_t count_ = 0;
  std::vector<const uint64_t *> slots_;
  std::vector<std::pair<uint64_t, uint32_t>> keys_;
  std::vector<partial_symbol *> syms_;
};

psymbol_name_order *name_order;

void sort_by_names(partial_symbol **first, size_t n);

} // namespace

void begin_psymbol_sorts(objfile *objf)
{
  delete name_order;
  // A file read again keeps the order that its waiting sorts count on.
  if (objf->deferred_psymbol_order != nullptr) {
    name_order = static_cast<psymbol_name_order *>(objf->deferred_psymbol_order);
    objf->deferred_psymbol_order = nullptr;
  } else {
    name_order = new psymbol_name_order(objf);
  }
  delete made;
  // The records made for the units scanned so far serve the units that
  // waited for their scan.
  if (objf->kept_psymbol_records != nullptr) {
    made = static_cast<made_psymbols *>(objf->kept_psymbol_records);
    objf->kept_psymbol_records = nullptr;
  } else {
    made = new made_psymbols();
  }
  made_owner = objf;
}

void end_psymbol_sorts(void)
{
  // The order of the names serves the sorts that wait, and with the
  // records made, the scans of the units that wait.
  if (name_order != nullptr &&
      (name_order->pending > 0 || name_order->owner()->deferred_psymbol_units > 0)) {
    objfile *objf = name_order->owner();
    delete static_cast<psymbol_name_order *>(objf->deferred_psymbol_order);
    objf->deferred_psymbol_order = name_order;
  } else {
    delete name_order;
  }
  name_order = nullptr;
  if (made != nullptr && made_owner != nullptr && made_owner->deferred_psymbol_units > 0) {
    delete static_cast<made_psymbols *>(made_owner->kept_psymbol_records);
    made_owner->kept_psymbol_records = made;
  } else {
    delete made;
  }
  made = nullptr;
  made_owner = nullptr;
}

psymbol_sorts_state suspend_psymbol_sorts(void)
{
  psymbol_sorts_state state{name_order, made, made_owner};
  name_order = nullptr;
  made = nullptr;
  made_owner = nullptr;
  return state;
}

void resume_psymbol_sorts(const psymbol_sorts_state &state)
{
  end_psymbol_sorts();
  name_order = static_cast<psymbol_name_order *>(state.order);
  made = static_cast<made_psymbols *>(state.made);
  made_owner = state.made_owner;
}

void sort_pst_symbols_when_needed(partial_symtab *pst)
{
  if (pst->n_global_syms < 2 || name_order == nullptr || name_order->owner() != pst->objfile) {
    sort_pst_symbols(pst);
    return;
  }
  pst->globals_unsorted = 1;
  name_order->pending++;
}

void sort_deferred_psymbols(partial_symtab *pst)
{
  if (!pst->globals_unsorted)
    return;
  pst->globals_unsorted = 0;
  objfile *objf = pst->objfile;
  psymbol_name_order *order = name_order != nullptr && name_order->owner() == objf
                                  ? name_order
                                  : static_cast<psymbol_name_order *>(objf->deferred_psymbol_order);
  if (order == nullptr) {
    sort_pst_symbols(pst);
    return;
  }
  partial_symbol **first = objf->global_psymbols.list + pst->globals_offset;
  if (order->pays())
    order->sort(first, static_cast<size_t>(pst->n_global_syms));
  else
    sort_by_names(first, static_cast<size_t>(pst->n_global_syms));
  if (--order->pending == 0 && order != name_order && objf->deferred_psymbol_units == 0) {
    delete order;
    objf->deferred_psymbol_order = nullptr;
  }
}

void forget_deferred_psymbol_sorts(objfile *objf)
{
  delete static_cast<psymbol_name_order *>(objf->deferred_psymbol_order);
  objf->deferred_psymbol_order = nullptr;
  delete static_cast<made_psymbols *>(objf->kept_psymbol_records);
  objf->kept_psymbol_records = nullptr;
}

void sort_all_deferred_psymbols(objfile *objf)
{
  for (partial_symtab *p = objfile_psymtabs(objf); p != nullptr; p = p->next)
    psymtab_sort_globals(p);
  // What sorts them goes, even when a partial symtab taken off the list
  // still waited for it.
  if (name_order == nullptr || name_order->owner() != objf)
    forget_deferred_psymbol_sorts(objf);
}

bool psymbol_sorts_before(partial_symbol *a, partial_symbol *b)
{
  return name_ordered_before(psymbol_search_name(a), psymbol_search_name(b));
}

void sort_pst_symbols(partial_symtab *pst)
{
  if (pst->n_global_syms < 2)
    return;
  partial_symbol **first = pst->objfile->global_psymbols.list + pst->globals_offset;
  size_t n = static_cast<size_t>(pst->n_global_syms);
  if (name_order != nullptr && name_order->owner() == pst->objfile && name_order->pays()) {
    name_order->sort(first, n);
    return;
  }
  sort_by_names(first, n);
}

namespace {

// Sorts the N partial symbols at FIRST stably by their search names.
void sort_by_names(partial_symbol **first, size_t n)
{
  // Sort on the search names fetched and packed once rather than on every
  // comparison; the scratch space serves every unit of a load.
  static std::vector<keyed_psymbol> keyed, spare;
  static std::vector<partial_symbol *> syms;
  keyed.resize(n);
  spare.resize(n);
  syms.assign(first, first + n);
  bool blanks = false, all_ended = true, cplus = false;
  for (size_t i = 0; i < n; i++) {
    unsigned char stop =
        pack_name(&keyed[i], psymbol_search_name(first[i]), static_cast<uint32_t>(i));
    blanks |= stop == STOP_BLANK;
    all_ended &= stop == STOP_END;
    cplus |= first[i]->ginfo.language == language_cplus;
  }
  // Names that all end (not at a blank or a parenthesis) within the packed
  // bytes compare as their packed bytes; where they also differ only in a
  // few bytes after a shared beginning, one word each holds all that
  // orders them.
  static std::vector<uint64_t> words;
  if (all_ended && sort_short_names(keyed.data(), n, &words)) {
    for (size_t i = 0; i < n; i++)
      first[i] = syms[words[i] & 0xffff];
    return;
  }
  // C++ names run long past the packed bytes, with blanks further on.
  if ((blanks || cplus) && sort_sized_names(first, syms, keyed, n))
    return;
  if (blanks)
    sort_keyed_psymbols<keyed_before>(keyed.data(), spare.data(), n);
  else
    sort_keyed_psymbols<keyed_before_unblanked>(keyed.data(), spare.data(), n);
  for (size_t i = 0; i < n; i++)
    first[i] = syms[keyed[i].index];
}

} // namespace

int free_named_symtabs(const char *)
{
  return 0;
}

bool symfile_stab_section_name_p(const char *name)
{
  return strncmp(name, ".stab", 5) == 0 && strspn(name + 5, "0123456789") == strlen(name + 5);
}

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
    if ((s->flags & KOX_SEC_DEBUGGING) != 0 && s->vma != 0) {
      moved.emplace_back(s, s->vma);
      s->vma = 0;
    }
  }
  unsigned char *contents = kox_simple_get_relocated_section_contents(abfd, section, buf, nullptr);
  for (auto &[s, vma] : moved)
    s->vma = vma;
  if (contents == nullptr)
    error("Can't relocate debugging section %s of '%s': %s", section->name, objf->name,
          kox_errmsg(kox_get_error()));
  return contents;
}
