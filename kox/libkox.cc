// The library-wide error state, the replaceable message handler and the
// small handle queries that pass a request on to the handle's vector.
#include "kox/libkox.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kox/coff.h"
#include "kox/elf-kox.h"
#include "utility/xexit.h"
#include "utility/xstrerror.h"

// Keeps one error code, one program name and one message handler for the whole library, and
// answers queries about single handles. Queries that depend on the file format check the handle's
// format or flavour first, then go to its target vector or its ELF data; those that refuse a
// handle mostly leave an error code behind. Messages, failed assertions and aborts go through the
// replaceable handler, whose default understands "%A" and "%B" besides a few printf conversions.
static kox_error_type kox_error = kox_error_no_error;
// Null until a name is set; the default handler then prints its own prefix.
static const char *kox_program_name;
// Called as printf is, but a replacement must also understand "%A" and "%B", which take a section
// and a handle pointer.
kox_error_handler_type _kox_error_handler = _kox_default_error_handler;

// Indexed by the numeric error code, so the entries must keep the order of the enumeration, with
// the catch-all text last.
static const char *const kox_errmsgs[] = {
    "No error",
    "System call error",
    "Invalid kox target",
    "File in wrong format",
    "Archive object file in wrong format",
    "Invalid operation",
    "Memory exhausted",
    "No symbols",
    "Archive has no index; run ranlib to add one",
    "No more archived files",
    "Malformed archive",
    "File format not recognized",
    "File format is ambiguous",
    "Section has no contents",
    "Nonrepresentable section on output",
    "Symbol needs debug section which does not exist",
    "Bad value",
    "File truncated",
    "File too big",
    "#<Invalid error code>",
};

kox_error_type kox_get_error()
{
  return kox_error;
}
// The code stays until the next call here, so it tells something only after a routine has reported
// failure.
void kox_set_error(kox_error_type code)
{
  kox_error = code;
}

// For a system call error the text comes from errno at the time of this call, so nothing that may
// change errno should run between the failure and here.
const char *kox_errmsg(kox_error_type code)
{
  if (code == kox_error_system_call)
    return xstrerror(errno);
  // The cast makes a negative code very large, so one comparison catches both ends of the range
  // and the table is never indexed outside it.
  if (static_cast<unsigned>(code) > kox_error_invalid_error_code)
    code = kox_error_invalid_error_code;
  return _(kox_errmsgs[code]);
}

void kox_perror(const char *message)
{
  if (kox_get_error() == kox_error_system_call) {
    perror(message);
    return;
  }
  if (message == nullptr || *message == '\0')
    fprintf(stderr, "%s\n", kox_errmsg(kox_get_error()));
  else
    fprintf(stderr, "%s: %s\n", message, kox_errmsg(kox_get_error()));
}

// Returns the previous handler so that the caller can put it back. HANDLER must be callable, since
// kox_assert and _kox_abort call it without a test.
kox_error_handler_type kox_set_error_handler(kox_error_handler_type handler)
{
  kox_error_handler_type old = _kox_error_handler;
  _kox_error_handler = handler;
  return old;
}

kox_error_handler_type kox_get_error_handler()
{
  return _kox_error_handler;
}
// Only the pointer is kept, so the string must stay valid as long as messages may be printed.
void kox_set_error_program_name(const char *name)
{
  kox_program_name = name;
}

// How "%A" prints a section: with its group name in brackets when it is a
// member of a group (and not itself the group section), or for COFF with
// the name of its COMDAT symbol.
static const char *section_group_name(const kox_section *sec)
{
  // Without an owner and its vector the flavour is unknown, so the section is printed by its name
  // alone.
  if (sec->owner == nullptr || sec->owner->target_vector == nullptr)
    return nullptr;
  if (sec->owner->target_vector->flavour == kox_flavour_coff) {
    const coff_comdat_record *c =
        kox_coff_get_comdat_section(sec->owner, const_cast<kox_section *>(sec));
    return c != nullptr ? c->name : nullptr;
  }
  // format_data is tested before elf_section_data is used to reach the group name.
  if (sec->owner->target_vector->flavour == kox_flavour_elf && sec->format_data != nullptr &&
      (sec->flags & KOX_SEC_GROUP) == 0)
    return elf_section_data(sec)->group_name;
  return nullptr;
}

// The text "%B" inserts for a handle: an archive member is named with its
// archive.
static std::string handle_text(const kox *abfd)
{
  if (abfd == nullptr)
    return "";
  const char *name = abfd->filename ? abfd->filename : "";
  // A member bar.o of libfoo.a becomes "libfoo.a(bar.o)".
  if (abfd->archive != nullptr)
    return std::string(abfd->archive->filename ? abfd->archive->filename : "") + "(" + name + ")";
  return name;
}

// The text "%A" inserts for a section.
static std::string section_text(const kox_section *sec)
{
  if (sec == nullptr || sec->name == nullptr)
    return "";
  const char *group = section_group_name(sec);
  if (group != nullptr)
    return std::string(sec->name) + "[" + group + "]";
  return sec->name;
}

// Formats one plain conversion SPEC (from '%' to its letter) with the next
// argument of AP.  Only the conversions the library's messages use are
// understood; anything else is copied as it stands.
static void format_plain(std::string &out, const std::string &spec, va_list &ap)
{
  char letter = spec.back();
  // The argument must be fetched with the type it was passed as, or it and those after it are
  // misread; an 'l' in the spec selects long.
  bool is_long = spec.find('l') != std::string::npos;
  char tmp[512];
  switch (letter) {
  case 's': {
    const char *s = va_arg(ap, const char *);
    // Passing a null pointer to "%s" is undefined, so a text takes its place.
    snprintf(tmp, sizeof tmp, spec.c_str(), s ? s : "(null)");
    break;
  }
  case 'p': snprintf(tmp, sizeof tmp, spec.c_str(), va_arg(ap, void *)); break;
  case 'c':
  case 'd':
  case 'i':
  case 'u':
  case 'x':
  case 'X':
  case 'o':
    if (is_long)
      snprintf(tmp, sizeof tmp, spec.c_str(), va_arg(ap, long));
    else
      snprintf(tmp, sizeof tmp, spec.c_str(), va_arg(ap, int));
    break;
  // No argument is consumed here, so the next conversion gets the one this spec was meant for.
  default: out += spec; return;
  }
  out += tmp;
}

// The default handler: the program name (or "KOX: "), the message with "%B"
// (a handle's name) and "%A" (a section's name) inserted literally, and a
// newline.  Inserted text shares a budget of 1000 bytes with the format;
// text that does not fit is cut at its end, and "**" stands for text when no
// room at all is left.
void _kox_default_error_handler(const char *fmt, ...)
{
  const size_t budget = 1000;
  size_t fmtlen = strlen(fmt);
  if (fmtlen >= budget)
    _kox_abort("libkox", __LINE__, "_kox_default_error_handler");
  // What the format and its terminator leave over is for inserted names: a format of 20 bytes
  // leaves 979. The prefix and the plain conversions are not counted.
  size_t avail = budget - (fmtlen + 1);

  std::string out = kox_program_name ? std::string(kox_program_name) + ": " : "KOX: ";
  va_list ap;
  va_start(ap, fmt);
  for (const char *p = fmt; *p != '\0';) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    if (p[1] == '\0') {
      out += '%';
      break;
    }
    if (p[1] == '%') {
      out += '%';
      p += 2;
      continue;
    }
    if (p[1] == 'A' || p[1] == 'B') {
      // The argument is fetched even when there is no room for its text, so later conversions
      // still line up with theirs.
      std::string text =
          p[1] == 'B' ? handle_text(va_arg(ap, kox *)) : section_text(va_arg(ap, kox_section *));
      if (avail == 0) {
        out += "**";
      } else {
        // Each '%' would be doubled in a rewritten format, so it costs two.
        size_t used = 0, n = 0;
        // With 3 left, "a%b" costs 1 for 'a' and 2 for '%', and 'b' is cut; the budget is then 0
        // and the next name prints as "**".
        for (; n < text.size(); ++n) {
          size_t need = text[n] == '%' ? 2 : 1;
          if (used + need > avail)
            break;
          used += need;
        }
        out.append(text, 0, n);
        avail -= used;
      }
      p += 2;
      continue;
    }
    const char *q = p + 1;
    // strchr also finds the terminating null of its set, so the end of the format must be tested
    // first or the scan would run past it.
    while (*q != '\0' && strchr("0123456789.-+ #lhz", *q) != nullptr)
      ++q;
    // A conversion without a letter is copied as text and ends the message.
    if (*q == '\0') {
      out += p;
      break;
    }
    format_plain(out, std::string(p, q + 1), ap);
    p = q + 1;
  }
  va_end(ap);
  out += '\n';
  fputs(out.c_str(), stderr);
  fflush(stderr);
}

// Reports and returns, so the caller must still handle the bad state itself, as kox_seek does by
// failing.
void kox_assert(const char *file, int line)
{
  (*_kox_error_handler)(_("KOX %s assertion fail %s:%d"), KOX_VERSION_STRING, file, line);
}

// Never returns: after both messages it ends the process with status 1. It uses the current
// handler, so a replaced one receives these messages too.
void _kox_abort(const char *file, int line, const char *fn)
{
  if (fn != nullptr)
    (*_kox_error_handler)(_("KOX %s internal error, aborting at %s line %d in %s\n"),
                          KOX_VERSION_STRING, file, line, fn);
  else
    (*_kox_error_handler)(_("KOX %s internal error, aborting at %s line %d\n"), KOX_VERSION_STRING,
                          file, line);
  (*_kox_error_handler)(_("Please report this bug.\n"));
  xexit(1);
}

void warn_deprecated(const char *what, const char *file, int line, const char *fn)
{
  static uintptr_t mask = 0;
  uintptr_t key = ~reinterpret_cast<uintptr_t>(fn);
  // Tells callers apart by the address of FN, not its text. MASK gathers the inverted address bits
  // of those already warned about, and a call adding no new bit is silent. After key 0110, a
  // repeated 0110 or a key of 0010 prints nothing, while 1000 does. A null FN sets every bit and
  // so silences all later calls.
  if ((key & ~mask) == 0)
    return;
  if (fn != nullptr)
    fprintf(stderr, _("Deprecated %s called at %s line %d in %s\n"), what, file, line, fn);
  else
    fprintf(stderr, _("Deprecated %s called\n"), what);
  mask |= key;
}

// ---------------------------------------------------------------------------
// Handle queries.

long kox_get_reloc_upper_bound(kox *abfd, kox_section *asect)
{
  if (abfd->format != kox_object) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  return KOX_SEND(abfd, get_reloc_upper_bound, (abfd, asect));
}

// Has the same condition as kox_get_reloc_upper_bound: anything but an object file gives -1 and an
// invalid operation error.
long kox_canonicalize_reloc(kox *abfd, kox_section *asect, reloc_entry **location,
                            kox_symbol **symbols)
{
  if (abfd->format != kox_object) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  return KOX_SEND(abfd, canonicalize_reloc, (abfd, asect, location, symbols));
}

// Keeps the caller's array, not a copy, so it must live as long as the section uses it. COUNT must
// match its length.
void kox_set_reloc(kox *, kox_section *asect, reloc_entry **location, uint32_t count)
{
  asect->output_relocations = location;
  asect->reloc_count = count;
}

bool kox_set_file_flags(kox *abfd, uint32_t flags)
{
  if (abfd->format != kox_object) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  // Flags can be set only on a handle that is purely for output.
  if (abfd->direction == read_direction || abfd->direction == both_direction) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  // Replaces the whole flag word, so the caller passes every flag it wants to keep.
  abfd->flags = flags;
  // True when FLAGS has a bit the target does not support: 0x05 against 0x13 leaves 0x01, which
  // differs from 0x05.
  if ((flags & abfd->target_vector->object_flags) != flags) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  return true;
}

// The cast holds only for ELF vectors, so callers check the flavour first.
static const elf_backend_record *elf_backend(const kox *abfd)
{
  return static_cast<const elf_backend_record *>(abfd->target_vector->backend_data);
}

// Targets other than ELF give -1, and no error code is set.
int kox_get_arch_size(kox *abfd)
{
  if (abfd->target_vector->flavour == kox_flavour_elf)
    return elf_backend(abfd)->s->arch_size;
  return -1;
}

// Three answers: 1 for sign-extended addresses, 0 for unsigned ones and -1 with an error when the
// flavour does not tell.
int kox_get_sign_extend_vma(kox *abfd)
{
  if (abfd->target_vector->flavour == kox_flavour_elf)
    return elf_backend(abfd)->sign_extend_vma ? 1 : 0;
  // COFF and PE files of this library are i386 ones: their addresses are
  // 32-bit and unsigned (a DWARF reader of a PE image asks).
  if (abfd->target_vector->flavour == kox_flavour_coff)
    return 0;
  kox_set_error(kox_error_wrong_format);
  return -1;
}

bool kox_set_start_address(kox *abfd, kox_vma vma)
{
  abfd->start_address = vma;
  return true;
}

// The single gate to the ELF data of a handle: null unless it is an ELF object whose private data
// exists. Through it the gp getters return 0 and the setters do nothing for other handles.
static elf_file_record *elf_private(kox *abfd)
{
  if (abfd == nullptr || abfd->format != kox_object ||
      abfd->target_vector->flavour != kox_flavour_elf || abfd->format_data == nullptr)
    return nullptr;
  return elf_tdata(abfd);
}

uint32_t kox_get_gp_size(kox *abfd)
{
  elf_file_record *t = elf_private(abfd);
  return t ? t->gp_size : 0;
}

void kox_set_gp_size(kox *abfd, uint32_t size)
{
  if (elf_file_record *t = elf_private(abfd))
    t->gp_size = size;
}

kox_vma _kox_get_gp_value(kox *abfd)
{
  elf_file_record *t = elf_private(abfd);
  return t ? t->gp : 0;
}

void _kox_set_gp_value(kox *abfd, kox_vma v)
{
  if (abfd == nullptr) {
    kox_assert("libkox", __LINE__);
    return;
  }
  if (elf_file_record *t = elf_private(abfd))
    t->gp = v;
}

// END receives the first character not used, which is STRING itself when no number was found. Base
// 0 lets the prefix choose, so "0x10" gives 16.
kox_vma kox_scan_vma(const char *string, const char **end, int base)
{
  char *e = nullptr;
  kox_vma v = addr_from_u64(strtoul(string, &e, base));
  if (end)
    *end = e;
  return v;
}

unsigned char *kox_get_relocated_section_contents(kox *abfd, kox_link_request *info,
                                                  kox_link_order *lo, unsigned char *data,
                                                  bool relocatable, kox_symbol **symbols)
{
  // An indirect order copies an input section, whose file may have another format than the output,
  // so the vector of that section's owner does the work. ABFD is still passed on as the first
  // argument.
  kox *owner = abfd;
  if (lo->type == kox_indirect_link_order && lo->u.indirect.section->owner != nullptr)
    owner = lo->u.indirect.section->owner;
  return owner->target_vector->get_relocated_section_contents(abfd, info, lo, data, relocatable,
                                                              symbols);
}

bool kox_record_phdr(kox *abfd, uint32_t type, bool flags_valid, uint32_t flags, bool at_valid,
                     kox_vma at, bool includes_filehdr, bool includes_phdrs, uint32_t count,
                     kox_section **secs)
{
  // Other formats have no program headers to record, so the request is accepted and dropped.
  if (abfd->target_vector->flavour != kox_flavour_elf)
    return true;
  // The structure already has room for one section pointer: 3 sections add 2 pointers, while 0 or
  // 1 add none. The test keeps count - 1 from wrapping at 0.
  size_t amt = sizeof(elf_segment_request) + (count ? count - 1 : 0) * sizeof(kox_section *);
  // Zeroed memory matters: it leaves next null, which ends the list walked below.
  auto *m = static_cast<elf_segment_request *>(_kox_alloc_array(abfd, amt, 1, true));
  if (m == nullptr)
    return false;
  m->p_type = type;
  m->p_flags = flags;
  m->p_paddr = at;
  m->p_flags_valid = flags_valid;
  m->p_paddr_valid = at_valid;
  m->includes_filehdr = includes_filehdr;
  m->includes_phdrs = includes_phdrs;
  m->count = count;
  for (uint32_t i = 0; i < count; ++i)
    m->sections[i] = secs[i];
  // Walks the links themselves rather than the entries, so an empty list needs no special case and
  // requests stay in the order they were made.
  elf_segment_request **pm = &elf_tdata(abfd)->segment_requests;
  while (*pm != nullptr)
    pm = &(*pm)->next;
  *pm = m;
  return true;
}

// BUF must have room for the digits and a terminator. The plain form pads to 8 digits but may use
// 16 where long has 64 bits, so 17 bytes are needed there.
void kox_sprintf_vma(kox *abfd, char *buf, kox_vma value)
{
  if (abfd->target_vector->flavour == kox_flavour_elf)
    elf_backend(abfd)->elf_backend_sprintf_vma(abfd, buf, value);
  else
    sprintf(buf, "%08lx", static_cast<unsigned long>(value));
}

// STREAM must be a FILE pointer; it is cast back to one for targets other than ELF.
void kox_fprintf_vma(kox *abfd, void *stream, kox_vma value)
{
  if (abfd->target_vector->flavour == kox_flavour_elf)
    elf_backend(abfd)->elf_backend_fprintf_vma(abfd, stream, value);
  else
    fprintf(static_cast<FILE *>(stream), "%08lx", static_cast<unsigned long>(value));
}

bool kox_alt_mach_code(kox *abfd, int alternative)
{
  if (abfd->target_vector->flavour != kox_flavour_elf || abfd->format_data == nullptr)
    return false;
  int code;
  switch (alternative) {
  case 0: code = elf_backend(abfd)->elf_machine_code; break;
  case 1: code = elf_backend(abfd)->elf_machine_alt1; break;
  case 2: code = elf_backend(abfd)->elf_machine_alt2; break;
  default: return false;
  }
  // A code of 0 marks an alternative the backend does not have, so the header keeps its machine.
  // Alternative 0 puts the main code back.
  if (code == 0)
    return false;
  elf_tdata(abfd)->ehdr.e_machine = static_cast<uint16_t>(code);
  return true;
}

char *kox_core_file_failing_command(kox *abfd)
{
  if (abfd->format != kox_core) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  return KOX_SEND(abfd, core_file_failing_command, (abfd));
}

// Returns 0 for a handle that is not a core file, so the error code tells this from a plain
// answer.
int kox_core_file_failing_signal(kox *abfd)
{
  if (abfd->format != kox_core) {
    kox_set_error(kox_error_invalid_operation);
    return 0;
  }
  return KOX_SEND(abfd, core_file_failing_signal, (abfd));
}

// The core file's vector decides, after both handles are known to have the right format.
bool core_file_matches_executable_p(kox *core_kox, kox *exec_kox)
{
  if (core_kox->format != kox_core || exec_kox->format != kox_object) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  return KOX_SEND(core_kox, core_file_matches_executable_p, (core_kox, exec_kox));
}

bool _kox_generic_verify_endian_match(kox *ibfd, kox *obfd)
{
  kox_endian i = ibfd->target_vector->byteorder, o = obfd->target_vector->byteorder;
  // An unknown byte order on either side matches anything.
  if (i == o || i == KOX_ENDIAN_UNKNOWN || o == KOX_ENDIAN_UNKNOWN)
    return true;
  // Both orders are known and differ here, so the input's order alone settles which message fits.
  if (i == KOX_ENDIAN_BIG)
    (*_kox_error_handler)(_("%B: compiled for a big endian system and target is little endian"),
                          ibfd);
  else
    (*_kox_error_handler)(_("%B: compiled for a little endian system and target is big endian"),
                          ibfd);
  kox_set_error(kox_error_wrong_format);
  return false;
}
