// The core dump writer: see gcore.h.
#include "debugger/targets/native/gcore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/inferior.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/targets/regcache.h"
#include "debugger/base/utils.h"
#include "kox/kox.h"
#include "utility/argv.h"

// Writes the memory and notes of the debugged process to a core file, in passes over one list of
// sections. gcore_command opens a temporary output file and adds the note section, then has the
// target report its memory regions to gcore_create_callback, which adds a section for each region
// it keeps. Two later passes record a program header per section and copy the memory.
// objfile_find_memory_regions is the region walk supplied here, built from object file sections
// plus a derived stack and heap. A write_state registered as a cleanup ties the steps together, so
// that an error on the way removes the unfinished file.
unsigned gcore_chunk_size = 64 * 1024;

namespace {

constexpr uint32_t PT_LOAD = 1, PT_NOTE = 4;
// Permission bits as ELF defines them, combined by or: a read-only code segment gets 4 | 1 = 5.
constexpr uint32_t PF_X = 1, PF_W = 2, PF_R = 4;

// Shared by gcore_command and its cleanup abandon, which learns from these fields how far the work
// has got.
struct write_state {
  kox *obfd = nullptr;
  std::string temp; // the file being written; removed unless renamed
  bool closed = false;
};

// Undoes whatever is still pending. After a successful run closed is set and temp is empty, so it
// does nothing.
void abandon(void *p)
{
  write_state *s = (write_state *)p;
  if (s->obfd && !s->closed)
    kox_close(s->obfd);
  s->closed = true;
  if (!s->temp.empty())
    unlink(s->temp.c_str());
}

// The section name alone decides the header type: names starting with "load" become PT_LOAD, the
// rest PT_NOTE. PF_R is set throughout because the section flags carry no read permission.
void make_phdr(kox *obfd, kox_section *sec, void *)
{
  bool is_load = strncmp(sec->name, "load", 4) == 0;
  uint32_t flags = PF_R;
  if (!(sec->flags & KOX_SEC_READ_ONLY))
    flags |= PF_W;
  if (sec->flags & KOX_SEC_CODE)
    flags |= PF_X;
  kox_record_phdr(obfd, is_load ? PT_LOAD : PT_NOTE, true, flags, false, 0, false, false, 1, &sec);
}

void copy_contents(kox *obfd, kox_section *sec, void *)
{
  // Passes over the note section, which gcore_command writes itself, and read-only segments whose
  // loaded flag was cleared because a file on disk holds them.
  if (!(sec->flags & KOX_SEC_LOADED) || strncmp(sec->name, "load", 4) != 0)
    return;
  kox_size_type total = sec->size;
  // Large mappings are copied a bounded piece at a time.
  std::vector<unsigned char> buf(total < gcore_chunk_size ? total : gcore_chunk_size);
  bool read_failed = false;
  // With 64 KiB pieces, 150000 bytes go out as 65536, 65536 and 18928. gcore_chunk_size must be
  // above 0, or done would never advance.
  for (kox_size_type done = 0; done < total;) {
    unsigned n = total - done < buf.size() ? total - done : buf.size();
    // Cleared for each piece, since after a failed read the buffer would otherwise still hold the
    // previous piece and be written as if it belonged here.
    std::fill(buf.begin(), buf.end(), 0);
    if (target_read_memory(sec->vma + done, buf.data(), n) != 0)
      read_failed = true; // unreadable bytes are written as zeros
    if (!kox_set_section_contents(obfd, sec, buf.data(), done, n)) {
      warning("Failed to write corefile contents (%s).", kox_errmsg(kox_get_error()));
      return;
    }
    done += n;
  }
  // One warning per section however many pieces failed; the size shown is that of the whole
  // section, not of the unreadable part.
  if (read_failed)
    warning("Memory read failed for corefile section, %s bytes at 0x%s\n", paddr_u(total),
            paddr(sec->vma));
}

// Compares the segment with each section widened to its alignment. A section from 0x1234 to 0x1f10
// aligned to 4096 widens to [0x1000, 0x2000), so a segment of exactly that page matches.
bool section_contains_objfile_section(CORE_ADDR start, unsigned long size)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->obfd && (objf->obfd->flags & KOX_CONTENTS_IN_MEMORY))
      continue; // read from the program's memory: its bytes are not on disk
    objfile_section *osec;
    ALL_OBJFILE_OSECTIONS(objf, osec)
    {
      kox_section *ks = osec->the_kox_section;
      // A section the file has writable (the dynamic section, the global
      // offset table) was changed in memory before it was protected: its
      // bytes are not the file's, and the library list is found through
      // them when the core is read.
      if (ks && !(ks->flags & KOX_SEC_READ_ONLY))
        continue;
      // The mask keeps the shift count between 0 and 31, as shifting by the width of the type or
      // more is undefined. Without a section record the alignment is 1 and the bounds stay as they
      // are.
      CORE_ADDR align = ks ? (CORE_ADDR)1 << (ks->alignment_power & 31) : 1;
      CORE_ADDR lo = osec->addr & ~(align - 1);
      CORE_ADDR hi = (osec->endaddr + align - 1) & ~(align - 1);
      CORE_ADDR end = start + size;
      // Containment either way counts, as a mapping may hold several sections or be part of one; a
      // partial overlap does not.
      if ((start >= lo && end <= hi) || (lo >= start && hi <= end))
        return true;
    }
  }
  return false;
}

const char *usage = "Usage: generate-core-file [-f] [FILE]";

} // namespace

// Only describes the segment; its bytes are copied later by copy_contents. Returning 0 lets the
// region walk go on, while nonzero ends it and makes gcore_command give up.
int gcore_create_callback(CORE_ADDR start, unsigned long size, int read, int write, int exec,
                          void *data)
{
  kox *obfd = (kox *)data;
  if (!read && !write && !exec) {
    if (info_verbose)
      printf_filtered("Ignore segment, %s bytes at 0x%s\n", paddr_u(size), paddr_nz(start));
    return 0;
  }
  uint32_t flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
  // Writable memory may differ from the file, so only read-only segments can be left uncopied.
  // Those keep their section, and so their program header.
  if (!write) {
    flags |= KOX_SEC_READ_ONLY;
    // Text that lies in a file read from disk is not copied.
    if (section_contains_objfile_section(start, size))
      flags &= ~KOX_SEC_LOADED;
  }
  flags |= exec ? KOX_SEC_CODE : KOX_SEC_DATA;
  // Every segment gets the same name, the one make_phdr and copy_contents look for; renaming it
  // here means changing both.
  kox_section *sec = kox_make_section_anyway(obfd, "load");
  if (!sec) {
    warning("Couldn't make gcore segment: %s", kox_errmsg(kox_get_error()));
    return 1;
  }
  if (info_verbose)
    printf_filtered("Save segment, %s bytes at 0x%s\n", paddr_u(size), paddr_nz(start));
  kox_set_section_size(obfd, sec, size);
  sec->vma = start;
  sec->lma = 0;
  kox_set_section_flags(obfd, sec, flags);
  return 0;
}

// Estimates the stack in use from the frames. If sp is 0xbfff00c0 and the outermost frame base
// 0xbfff0800 on a downward-growing stack, top starts as sp and bottom as that base; the final swap
// gives [0xbfff00c0, 0xbfff0800). Returns 0 when there is no stack, registers or frame.
int derive_stack_segment(CORE_ADDR *bottom, CORE_ADDR *top)
{
  kiv_assert(bottom != nullptr);
  kiv_assert(top != nullptr);
  if (!target_has_stack() || !target_has_registers())
    return 0;
  frame_info *fi = get_current_frame();
  if (!fi)
    return 0;
  *top = get_frame_base(fi);
  CORE_ADDR sp = read_sp();
  // The stack pointer may lie beyond the innermost frame's base, and the data between them belongs
  // in the dump.
  if (kivarch_inner_than(current_kivarch, sp, *top))
    *top = sp;
  frame_info *outer = fi;
  for (frame_info *p = get_prev_frame(fi); p; p = get_prev_frame(p))
    outer = p;
  *bottom = get_frame_base(outer);
  // Callers compute top - bottom as a size, so bottom must be the lower address whichever way the
  // stack grows.
  if (*top < *bottom) {
    CORE_ADDR t = *top;
    *top = *bottom;
    *bottom = t;
  }
  return 1;
}

int derive_heap_segment(kox *abfd, CORE_ADDR *bottom, CORE_ADDR *top)
{
  if (!target_has_execution() || !abfd)
    return 0;
  CORE_ADDR data_top = 0;
  // Finds the highest end of the executable's data; .bss is accepted by name whether or not it is
  // flagged as data.
  for (kox_section *s = abfd->sections; s; s = s->next)
    if ((s->flags & KOX_SEC_DATA) || strcmp(s->name, ".bss") == 0)
      if (s->vma + s->size > data_top)
        data_top = s->vma + s->size;
  // The C library keeps the current break in a variable; reading it runs
  // nothing in the program.
  minimal_symbol *m = lookup_minimal_symbol("__curbrk", nullptr, nullptr);
  if (!m)
    return 0;
  unsigned char word[4];
  if (target_read_memory(SYMBOL_VALUE_ADDRESS(m), word, 4) != 0)
    return 0;
  // Assembles a 32-bit little-endian word: bytes 00 40 05 08 give 0x08054000. The top byte is
  // widened before the shift so that a value of 0x80 or more does not land in an int's sign bit.
  CORE_ADDR heap_top = word[0] | (word[1] << 8) | (word[2] << 16) | ((CORE_ADDR)word[3] << 24);
  // A break at or below the data end means there is no heap to save, and the subtraction in the
  // caller would otherwise give zero or wrap.
  if (heap_top <= data_top)
    return 0;
  *bottom = data_top;
  *top = heap_top;
  return 1;
}

// Reports sections first, then stack, then heap, and hands back the first nonzero result from func
// without going further. A stack or heap that cannot be derived is left out without failing the
// walk.
int objfile_find_memory_regions(find_memory_region_ftype *func, void *data)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    objfile_section *osec;
    ALL_OBJFILE_OSECTIONS(objf, osec)
    {
      kox_section *ks = osec->the_kox_section;
      // Sections that take up no program memory, such as debugging information, have no bytes to
      // save.
      if (!ks || !(ks->flags & (KOX_SEC_ALLOCATED | KOX_SEC_LOADED)))
        continue;
      int r = func(osec->addr, osec->endaddr - osec->addr, 1, !(ks->flags & KOX_SEC_READ_ONLY),
                   (ks->flags & KOX_SEC_CODE) != 0, data);
      if (r)
        return r;
    }
  }
  CORE_ADDR bottom, top;
  if (derive_stack_segment(&bottom, &top)) {
    int r = func(bottom, top - bottom, 1, 1, 0, data);
    if (r)
      return r;
  }
  if (derive_heap_segment(exec_kox, &bottom, &top)) {
    int r = func(bottom, top - bottom, 1, 1, 0, data);
    if (r)
      return r;
  }
  return 0;
}

void gcore_command(char *args, int)
{
  if (!target_has_execution())
    noprocess();
  bool force = false;
  std::string name;
  if (args) {
    char **argv = buildargv(args);
    if (!argv)
      nomem(0);
    struct cleanup *c = make_cleanup_freeargv(argv);
    for (char **w = argv; *w; w++) {
      // "-f" is an option only ahead of the file name; after it, the word counts as a second name
      // and gives the usage error.
      if (strcmp(*w, "-f") == 0 && name.empty())
        force = true;
      else if (name.empty())
        name = *w;
      else
        error("%s", usage);
    }
    do_cleanups(c);
  }
  if (name.empty())
    name = "core." + std::to_string(ptid_get_pid(inferior_ptid));

  struct stat st;
  // lstat does not follow links, so even a dangling symbolic link counts as an existing file.
  if (!force && lstat(name.c_str(), &st) == 0)
    error("'%s' exists; use \"generate-core-file -f %s\" to replace it.", name.c_str(),
          name.c_str());

  if (info_verbose)
    printf_filtered("Opening corefile '%s' for output.\n", name.c_str());

  // Written beside the destination under a fresh name, renamed when done.
  std::string temp = name + ".XXXXXX";
  // mkstemp fills in the X's in place and creates the file. Staying in the destination's directory
  // matters because rename cannot move a file between file systems.
  int fd = mkstemp(temp.data());
  if (fd < 0)
    error("Failed to open '%s' for output.", name.c_str());
  // Just the reserved name is needed; kox_openw opens the file again by path.
  close(fd);
  write_state state;
  state.temp = temp;
  // Registered once the temporary file exists, so the errors raised from here on can have it
  // removed.
  struct cleanup *old = make_cleanup(abandon, &state);

  const char *target = exec_kox ? exec_kox->target_vector->name : nullptr;
  state.obfd = kox_openw(temp.c_str(), target);
  if (!state.obfd)
    error("Failed to open '%s' for output.", name.c_str());
  kox *obfd = state.obfd;
  kox_set_format(obfd, kox_core);

  // The architecture in use is preferred, with the executable's as the fallback.
  const kox_arch_info *arch = kivarch_kox_arch_info(current_kivarch);
  if (!arch && exec_kox)
    arch = kox_get_arch_info(exec_kox);
  if (!arch)
    error("Can't find kox architecture for corefile (need execfile).");
  kox_default_set_arch_mach(obfd, arch->arch, 0);

  int note_size = 0;
  char *notes = nullptr;
  kox_section *note_sec = nullptr;
  if (current_target.to_make_corefile_notes)
    notes = current_target.to_make_corefile_notes(obfd, &note_size);
  if (notes && note_size > 0) {
    note_sec = kox_make_section_anyway(obfd, "note0");
    if (!note_sec)
      error("Failed to create 'note' section for corefile: %s", kox_errmsg(kox_get_error()));
    note_sec->vma = 0;
    note_sec->lma = 0;
    kox_set_section_flags(obfd, note_sec,
                          KOX_SEC_ALLOCATED | KOX_SEC_READ_ONLY | KOX_SEC_HAS_CONTENTS);
    note_sec->alignment_power = 0;
    kox_set_section_size(obfd, note_sec, note_size);
  }

  if (!current_target.to_find_memory_regions ||
      current_target.to_find_memory_regions(gcore_create_callback, obfd) != 0)
    error("gcore: failed to get corefile memory sections from target.");

  // Both passes need the complete section list, so they come after the note section and the memory
  // regions have been added.
  kox_map_over_sections(obfd, make_phdr, nullptr);
  kox_map_over_sections(obfd, copy_contents, nullptr);
  if (note_sec && !kox_set_section_contents(obfd, note_sec, notes, 0, note_size))
    warning("writing note section (%s)", kox_errmsg(kox_get_error()));

  // Set ahead of the close: if kox_close fails, the error must not lead abandon to close obfd a
  // second time.
  state.closed = true;
  if (!kox_close(obfd))
    error("Failed to write '%s': %s", name.c_str(), kox_errmsg(kox_get_error()));
  if (rename(temp.c_str(), name.c_str()) != 0)
    perror_with_name(name.c_str());
  // The temporary name no longer exists after the rename, and an empty string tells abandon there
  // is nothing to unlink.
  state.temp.clear();
  do_cleanups(old); // frees the note buffer; the finished file stays
  printf_filtered("Saved corefile %s\n", name.c_str());
}

void _initialize_gcore(void)
{
  add_com("generate-core-file", class_files, gcore_command,
          "Save a core file with the current state of the debugged process.\n"
          "Argument is optional filename.  Default filename is 'core.<process_id>'.\n"
          "An existing file is replaced only with -f.");
  add_com_alias("gcore", "generate-core-file", class_files, 1);
  // gcore_command reaches the region walk through current_target, not by a direct call, so the
  // walk has to be handed over here.
  exec_set_find_memory_regions(objfile_find_memory_regions);
}
