// The auxiliary vector and the object-file-backed target vector.

#include "debugger/targets/auxv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/exec.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/inferior.h"
#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valprint.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"

// Fetches and decodes the auxiliary vector, and builds a target whose memory reads come from an
// object file. procfs_xfer_auxv moves raw bytes through /proc, while target_auxv_read gathers the
// whole vector through the target interface into one buffer. target_auxv_search and
// fprint_target_auxv both step through such a buffer with target_auxv_parse and free it
// afterwards. Separately, target_kox_reopen creates a target around an open kox, with a section
// table that maps addresses to file contents, and target_kox_xclose releases both.
LONGEST procfs_xfer_auxv(target_struct *, enum target_object object, const char *, void *readbuf,
                         const void *writebuf, ULONGEST offset, LONGEST len)
{
  kiv_assert(object == TARGET_OBJECT_AUXV);
  kiv_assert(readbuf || writebuf);
  char pathname[64];
  snprintf(pathname, sizeof pathname, "/proc/%d/auxv", ptid_get_pid(inferior_ptid));
  int fd = open(pathname, writebuf != nullptr ? O_WRONLY : O_RDONLY);
  if (fd < 0)
    return -1;
  // A seek that fails or lands elsewhere counts as a failed transfer. The descriptor has to be
  // closed on this path too.
  if (offset != 0 &&
      lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
    close(fd);
    return -1;
  }
  // READBUF decides the direction, matching the open mode as long as just one buffer is given. The
  // result may be short, 0 at the end, or -1.
  ssize_t n = readbuf != nullptr ? read(fd, readbuf, static_cast<size_t>(len))
                                 : write(fd, writebuf, static_cast<size_t>(len));
  close(fd);
  return n;
}

// On a positive return the caller owns *DATA and frees it with xfree. Otherwise *DATA is null and
// the result is 0 for an empty vector or negative for a failure.
LONGEST target_auxv_read(target_struct *ops, unsigned char **data)
{
  size_t auxv_alloc = 512, auxv_pos = 0;
  auto *auxv = static_cast<unsigned char *>(xmalloc(auxv_alloc));
  LONGEST n;
  for (;;) {
    n = target_read_partial(ops, TARGET_OBJECT_AUXV, nullptr, auxv + auxv_pos, auxv_pos,
                            static_cast<LONGEST>(auxv_alloc - auxv_pos));
    // An error after some data was read ends the loop just like the end of the data, and the bytes
    // read so far are returned.
    if (n <= 0)
      break;
    // A transfer may never give more than it was asked for.
    if (static_cast<ULONGEST>(n) > auxv_alloc - auxv_pos)
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "target_auxv_read",
                     "auxv_pos == auxv_alloc");
    auxv_pos += static_cast<size_t>(n);
    if (auxv_pos < auxv_alloc) // a short read: that was all of it
      break;
    // The buffer is exactly full, so there may be more. A vector of 600 bytes takes 512 in the
    // first pass, then 88 of the next 512, which ends the loop.
    auxv_alloc *= 2;
    auxv = static_cast<unsigned char *>(xrealloc(auxv, auxv_alloc));
  }
  // Nothing arrived, so n still holds the 0 or the error of the first transfer.
  if (auxv_pos == 0) {
    xfree(auxv);
    *data = nullptr;
    return n;
  }
  *data = auxv;
  return static_cast<LONGEST>(auxv_pos);
}

// Returns 1 for an entry, 0 at the end and -1 for a fragment too short for an entry. *READPTR
// moves on success alone, by two pointer-size fields: 8 bytes with 32-bit pointers.
int target_auxv_parse(target_struct *, unsigned char **readptr, unsigned char *endptr,
                      CORE_ADDR *typep, CORE_ADDR *valp)
{
  const int sizeof_auxv_field = kivarch_ptr_bit(current_kivarch) / 8;
  unsigned char *ptr = *readptr;
  if (endptr == ptr)
    return 0;
  if (endptr - ptr < sizeof_auxv_field * 2)
    return -1;
  *typep = static_cast<CORE_ADDR>(extract_unsigned_integer(ptr, sizeof_auxv_field));
  ptr += sizeof_auxv_field;
  *valp = static_cast<CORE_ADDR>(extract_unsigned_integer(ptr, sizeof_auxv_field));
  ptr += sizeof_auxv_field;
  *readptr = ptr;
  return 1;
}

// Returns 1 with *VALP set for the first entry of type MATCH, 0 if there is none, and the negative
// result of a failed read. *VALP is written on a match alone.
int target_auxv_search(target_struct *ops, CORE_ADDR match, CORE_ADDR *valp)
{
  unsigned char *data;
  LONGEST n = target_auxv_read(ops, &data);
  if (n <= 0)
    return static_cast<int>(n);
  unsigned char *ptr = data;
  CORE_ADDR type, val;
  int result = 0;
  for (;;) {
    int r = target_auxv_parse(ops, &ptr, data + n, &type, &val);
    // A truncated tail gives -1, but just when no earlier entry matched. An AT_NULL entry does not
    // stop the search; the end of the buffer does.
    if (r < 0)
      result = -1;
    if (r <= 0)
      break;
    if (type == match) {
      *valp = val;
      result = 1;
      break;
    }
  }
  xfree(data);
  return result;
}

namespace {

enum auxv_format { dec, hex, str };

struct auxv_type {
  CORE_ADDR type;
  const char *name;
  const char *description;
  // How the value is printed; for str it is the address of a string, not the string itself.
  auxv_format format;
};

// Searched from the front by type number, so gaps in the numbering are fine and the order has no
// effect while the numbers are unique.
const auxv_type auxv_types[] = {
    {0, "AT_NULL", "End of vector", hex},
    {1, "AT_IGNORE", "Entry should be ignored", hex},
    {2, "AT_EXECFD", "File descriptor of program", dec},
    {3, "AT_PHDR", "Program headers for program", hex},
    {4, "AT_PHENT", "Size of program header entry", dec},
    {5, "AT_PHNUM", "Number of program headers", dec},
    {6, "AT_PAGESZ", "System page size", dec},
    {7, "AT_BASE", "Base address of interpreter", hex},
    {8, "AT_FLAGS", "Flags", hex},
    {9, "AT_ENTRY", "Entry point of program", hex},
    {10, "AT_NOTELF", "Program is not ELF", dec},
    {11, "AT_UID", "Real user ID", dec},
    {12, "AT_EUID", "Effective user ID", dec},
    {13, "AT_GID", "Real group ID", dec},
    {14, "AT_EGID", "Effective group ID", dec},
    {15, "AT_PLATFORM", "String identifying platform", str},
    {16, "AT_HWCAP", "Machine-dependent CPU capability hints", hex},
    {17, "AT_CLKTCK", "Frequency of times()", dec},
    {18, "AT_FPUCW", "Used FPU control word", dec},
    {19, "AT_DCACHEBSIZE", "Data cache block size", dec},
    {20, "AT_ICACHEBSIZE", "Instruction cache block size", dec},
    {21, "AT_UCACHEBSIZE", "Unified cache block size", dec},
    {22, "AT_IGNOREPPC", "Entry should be ignored", dec},
    {23, "AT_SECURE", "Boolean, was exec setuid-like?", dec},
    {32, "AT_SYSINFO", "Special system info/entry points", hex},
    {33, "AT_SYSINFO_EHDR", "System-supplied DSO's ELF header", hex},
    {2000, "AT_SUN_UID", "Effective user ID", dec},
    {2001, "AT_SUN_RUID", "Real user ID", dec},
    {2002, "AT_SUN_GID", "Effective group ID", dec},
    {2003, "AT_SUN_RGID", "Real group ID", dec},
    {2004, "AT_SUN_LDELF", "Dynamic linker's ELF header", hex},
    {2005, "AT_SUN_LDSHDR", "Dynamic linker's section headers", hex},
    {2006, "AT_SUN_LDNAME", "String giving name of dynamic linker", str},
    {2007, "AT_SUN_LPAGESZ", "Large pagesize", dec},
    {2008, "AT_SUN_PLATFORM", "Platform name string", str},
    {2009, "AT_SUN_HWCAP", "Machine-dependent CPU capability hints", hex},
    {2010, "AT_SUN_IFLUSH", "Should flush icache?", dec},
    {2011, "AT_SUN_CPU", "CPU name string", str},
    {2012, "AT_SUN_EMUL_ENTRY", "COFF entry point address", hex},
    {2013, "AT_SUN_EMUL_EXECFD", "COFF executable file descriptor", dec},
    {2014, "AT_SUN_EXECNAME", "Canonicalized file name given to execve", str},
    {2015, "AT_SUN_MMU", "String for name of MMU module", str},
    {2016, "AT_SUN_LDDATA", "Dynamic linker's data segment address", hex},
};

// Stands in for types not in the table, so their entries are still listed, with the value in hex.
const auxv_type unknown_type = {0, "???", "", hex};

const auxv_type &lookup_auxv_type(CORE_ADDR type)
{
  for (const auxv_type &t : auxv_types)
    if (t.type == type)
      return t;
  return unknown_type;
}

} // namespace

// Returns the number of entries printed, AT_NULL included, or the 0 or negative result of
// target_auxv_read. A truncated tail ends the listing, but the entries before it still count.
int fprint_target_auxv(ui_file *file, target_struct *ops)
{
  unsigned char *data;
  LONGEST len = target_auxv_read(ops, &data);
  if (len <= 0)
    return static_cast<int>(len);
  // Queued before the loop and run by do_cleanups below; ptr walks this buffer, so it has to live
  // until then.
  cleanup *old = make_cleanup(xfree, data);
  unsigned char *ptr = data;
  CORE_ADDR type, val;
  int ents = 0;
  while (target_auxv_parse(ops, &ptr, data + len, &type, &val) > 0) {
    const auxv_type &t = lookup_auxv_type(type);
    fprintf_filtered(file, "%-4s %-20s %-30s ", paddr_d(type), t.name, t.description);
    switch (t.format) {
    case dec: fprintf_filtered(file, "%s\n", paddr_d(val)); break;
    case hex: fprintf_filtered(file, "0x%s\n", paddr_nz(val)); break;
    // The address is shown if addressprint is on, then the string it points to.
    case str:
      if (addressprint)
        fprintf_filtered(file, "0x%s", paddr_nz(val));
      val_print_string(val, -1, 1, file);
      fprintf_filtered(file, "\n");
      break;
    }
    ++ents;
  }
  do_cleanups(old);
  return ents;
}

static void info_auxv_command(char *, int)
{
  if (!target_has_stack())
    error("The program has no auxiliary information now.");
  int ents = fprint_target_auxv(kiv_stdout, &current_target);
  // A failed read and an empty vector get different messages, which is why the count is kept
  // signed.
  if (ents < 0)
    error("No auxiliary vector found, or failed reading it.");
  if (ents == 0)
    error("Auxiliary vector is empty.");
}

// The section-table entry of OPS holding ADDR, or null.
static section_table *section_by_addr(target_struct *ops, CORE_ADDR addr)
{
  // endaddr is exclusive, so of two adjacent sections the second one owns the shared boundary
  // address. If ranges overlap, the earlier entry wins.
  for (section_table *p = ops->to_sections; p < ops->to_sections_end; ++p)
    if (addr >= p->addr && addr < p->endaddr)
      return p;
  return nullptr;
}

static LONGEST target_kox_xfer_partial(target_struct *ops, enum target_object object, const char *,
                                       void *readbuf, const void *writebuf, ULONGEST offset,
                                       LONGEST len)
{
  if (object != TARGET_OBJECT_MEMORY)
    return -1;
  // OFFSET is wider than the addresses handled here, so larger values are refused before the cast
  // to CORE_ADDR.
  if (offset > 0xffffffffu)
    return -1;
  section_table *s = section_by_addr(ops, static_cast<CORE_ADDR>(offset));
  if (s == nullptr)
    return -1;
  // A transfer stays within one section and may be short. For a section 0x1000 to 0x1800, a
  // request of 0x40 bytes at 0x17f0 is cut to 0x10; the caller has to ask again for the rest.
  if (offset + static_cast<ULONGEST>(len) > s->endaddr)
    len = static_cast<LONGEST>(s->endaddr - offset);
  if (readbuf != nullptr) {
    // The file is addressed relative to the section start, so the section's address is taken off.
    if (!kox_get_section_contents(s->the_kox, s->the_kox_section, readbuf,
                                  static_cast<file_ptr>(offset - s->addr),
                                  static_cast<kox_size_type>(len)))
      return -1;
  } else if (writebuf != nullptr)
    return -1; // the file is only read
  return len;
}

// The target owns its kox, its section table and itself, so OPS must not be used after this call.
static void target_kox_xclose(target_struct *ops, int)
{
  kox *abfd = static_cast<kox *>(ops->to_private_data);
  if (abfd != nullptr)
    kox_close(abfd);
  xfree(ops->to_sections);
  xfree(ops);
}

// Replaces OPS's table and returns the number of entries. Unallocated and empty sections are left
// out, since no address can fall in them. The entries point into ABFD, which has to stay open as
// long as the table is used.
int build_target_sections_from_kox(target_struct *ops, kox *abfd)
{
  unsigned count = abfd->section_count;
  // Pointers into the previous table are invalid from here on.
  xfree(ops->to_sections);
  ops->to_sections =
      static_cast<section_table *>(xcalloc(count > 0 ? count : 1, sizeof(section_table)));
  section_table *end = ops->to_sections;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_ALLOCATED) == 0 || s->size == 0)
      continue;
    // Checked before each store: the table was sized from section_count, but the loop follows the
    // linked list, which could be longer.
    if (static_cast<unsigned>(end - ops->to_sections) >= count)
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.",
                     "build_target_sections_from_kox", "cl.end - start <= count");
    end->addr = static_cast<CORE_ADDR>(s->vma);
    end->endaddr = static_cast<CORE_ADDR>(s->vma + s->size);
    end->the_kox_section = s;
    end->the_kox = abfd;
    ++end;
  }
  ops->to_sections_end = end;
  return static_cast<int>(end - ops->to_sections);
}

// Ownership of ABFD passes to the new target, and target_kox_xclose closes it.
target_struct *target_kox_reopen(kox *abfd)
{
  // The zeroed memory matters: build_target_sections_from_kox frees the old to_sections, which
  // therefore has to be null and not garbage.
  auto *t = static_cast<target_struct *>(xcalloc(1, sizeof(target_struct)));
  t->to_shortname = "kox";
  t->to_longname = "KOX backed target";
  t->to_doc = "You should never see this";
  t->to_private_data = abfd;
  t->to_xfer_partial = target_kox_xfer_partial;
  t->to_close_self = target_kox_xclose;
  build_target_sections_from_kox(t, abfd);
  return t;
}

void _initialize_auxv(void)
{
  // Makes the listing available to the user as "info auxv".
  add_info("auxv", info_auxv_command,
           "Display the inferior's auxiliary vector.\n"
           "This is information provided by the operating system at program startup.");
}
