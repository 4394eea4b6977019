// ELF core files and notes.
#include "kox/elfcore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace elfc;

namespace {

constexpr uint32_t PRSTATUS_SIZE = 144, PRPSINFO_SIZE = 124;
constexpr uint32_t PR_CURSIG = 12, PR_PID = 24, PR_REG = 72, PR_REG_SIZE = 68;
constexpr uint32_t PS_FNAME = 28, PS_FNAME_SIZE = 16, PS_ARGS = 44, PS_ARGS_SIZE = 80;

using note = Elf_Internal_Note;

// The thread of the most recent QNX status note; kept from one note to the
// next as the register notes that follow it refer to it.
int qnx_last_tid = 1;

int core_id(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  return t->core_lwpid * 65536 + t->core_pid;
}

bool make_note_pseudosection(kox *abfd, const char *base, const note &n)
{
  return _kox_elfcore_make_pseudosection(abfd, base, n.descsz, n.descpos);
}

// Makes "NAME/ID" for the current thread, and "NAME" when missing.
bool make_named_section(kox *abfd, const std::string &name, kox_size_type size, file_ptr pos,
                        bool plain_too, const char *plain)
{
  auto *copy = static_cast<char *>(_kox_alloc_array(abfd, name.size() + 1, 1, false));
  if (copy == nullptr)
    return false;
  memcpy(copy, name.c_str(), name.size() + 1);
  kox_section *s = kox_make_section_anyway(abfd, copy);
  if (s == nullptr)
    return false;
  s->size = size;
  s->file_offset = pos;
  s->flags = KOX_SEC_HAS_CONTENTS;
  s->alignment_power = 2;
  if (plain_too && kox_get_section_by_name(abfd, plain) == nullptr) {
    kox_section *p = kox_make_section_anyway(abfd, plain);
    if (p == nullptr)
      return false;
    p->size = size;
    p->file_offset = pos;
    p->flags = KOX_SEC_HAS_CONTENTS;
    p->alignment_power = 2;
  }
  return true;
}

bool grok_prstatus(kox *abfd, const note &n)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  if (bed->elf_backend_grok_prstatus != nullptr &&
      bed->elf_backend_grok_prstatus(abfd, const_cast<note *>(&n)))
    return true;
  if (n.descsz != PRSTATUS_SIZE)
    return true;
  elf_file_record *t = elf_tdata(abfd);
  byte_reader desc = kox_note_desc_reader(abfd, n);
  if (t->core_signal == 0)
    t->core_signal = desc.u16_at(PR_CURSIG);
  t->core_pid = static_cast<int>(desc.u32_at(PR_PID));
  return _kox_elfcore_make_pseudosection(abfd, ".reg", PR_REG_SIZE, n.descpos + PR_REG);
}

bool grok_psinfo(kox *abfd, const note &n)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  if (bed->elf_backend_grok_psinfo != nullptr &&
      bed->elf_backend_grok_psinfo(abfd, const_cast<note *>(&n)))
    return true;
  if (n.descsz != PRPSINFO_SIZE)
    return true;
  elf_file_record *t = elf_tdata(abfd);
  t->core_program = _kox_elfcore_strndup(
      abfd, reinterpret_cast<const char *>(n.descdata) + PS_FNAME, PS_FNAME_SIZE);
  t->core_command = _kox_elfcore_strndup(abfd, reinterpret_cast<const char *>(n.descdata) + PS_ARGS,
                                         PS_ARGS_SIZE);
  if (t->core_program == nullptr || t->core_command == nullptr)
    return false;
  // The kernel leaves one trailing blank after the arguments.
  size_t len = strlen(t->core_command);
  if (len > 0 && t->core_command[len - 1] == ' ')
    t->core_command[len - 1] = 0;
  return true;
}

bool grok_generic_note(kox *abfd, const note &n)
{
  switch (n.type) {
  case NT_PRSTATUS: return grok_prstatus(abfd, n);
  case NT_FPREGSET: return make_note_pseudosection(abfd, ".reg2", n);
  case NT_PRPSINFO:
  case NT_PSINFO: return grok_psinfo(abfd, n);
  case NT_AUXV: {
    kox_section *s = kox_make_section_anyway(abfd, ".auxv");
    if (s == nullptr)
      return false;
    s->size = n.descsz;
    s->file_offset = n.descpos;
    s->flags = KOX_SEC_HAS_CONTENTS;
    s->alignment_power = 1 + kox_get_arch_size(abfd) / 32;
    return true;
  }
  case NT_PRXFPREG:
    if (n.namesz == 6 && strcmp(n.namedata, "LINUX") == 0)
      return make_note_pseudosection(abfd, ".reg-xfp", n);
    return true;
  default: return true;
  }
}

bool grok_netbsd_note(kox *abfd, const note &n)
{
  elf_file_record *t = elf_tdata(abfd);
  // "NetBSD-CORE@<lwp>" names the thread.
  if (n.namesz > 12 && n.namedata[11] == '@')
    t->core_lwpid = atoi(n.namedata + 12);
  if (n.type == 1) {
    if (n.descsz < 124 + 31)
      return true;
    byte_reader desc = kox_note_desc_reader(abfd, n);
    t->core_signal = static_cast<int>(desc.u32_at(8));
    t->core_pid = static_cast<int>(desc.u32_at(80));
    t->core_command =
        _kox_elfcore_strndup(abfd, reinterpret_cast<const char *>(n.descdata) + 124, 31);
    if (t->core_command == nullptr)
      return false;
    return make_note_pseudosection(abfd, ".note.netbsdcore.procinfo", n);
  }
  if (n.type < 32)
    return true;
  kox_architecture arch = kox_get_arch(abfd);
  bool sparc_alpha = arch == 7 || arch == 33;
  uint32_t reg = sparc_alpha ? 32 : 33, reg2 = sparc_alpha ? 34 : 35;
  if (n.type == reg)
    return make_note_pseudosection(abfd, ".reg", n);
  if (n.type == reg2)
    return make_note_pseudosection(abfd, ".reg2", n);
  return true;
}

bool grok_qnx_note(kox *abfd, const note &n)
{
  elf_file_record *t = elf_tdata(abfd);
  switch (n.type) {
  case 7: return make_note_pseudosection(abfd, ".qnx_core_info", n);
  case 8: {
    if (n.descsz < 16)
      return true;
    byte_reader desc = kox_note_desc_reader(abfd, n);
    t->core_pid = static_cast<int>(desc.u32_at(0));
    qnx_last_tid = static_cast<int>(desc.u32_at(4));
    uint32_t flags = desc.u32_at(8);
    int16_t reason = static_cast<int16_t>(desc.u16_at(14));
    if (reason > 0) {
      t->core_signal = reason;
      t->core_lwpid = qnx_last_tid;
    }
    if (flags & 0x80)
      t->core_lwpid = qnx_last_tid;
    char name[40];
    snprintf(name, sizeof name, ".qnx_core_status/%d", qnx_last_tid);
    return make_named_section(abfd, name, n.descsz, n.descpos, true, ".qnx_core_status");
  }
  case 9: {
    char name[40];
    snprintf(name, sizeof name, ".reg/%d", qnx_last_tid);
    return make_named_section(abfd, name, n.descsz, n.descpos, qnx_last_tid == t->core_lwpid,
                              ".reg");
  }
  case 10: return make_note_pseudosection(abfd, ".reg2", n);
  default: return true;
  }
}

uint32_t align4(uint32_t v)
{
  return (v + 3) & ~3u;
}

} // namespace

char *_kox_elfcore_strndup(kox *abfd, const char *start, size_t max)
{
  size_t len = 0;
  while (len < max && start[len] != 0)
    ++len;
  auto *dups = static_cast<char *>(_kox_alloc_array(abfd, len + 1, 1, false));
  if (dups == nullptr)
    return nullptr;
  memcpy(dups, start, len);
  dups[len] = 0;
  return dups;
}

bool _kox_elfcore_make_pseudosection(kox *abfd, const char *name, kox_size_type size,
                                     file_ptr filepos)
{
  char buf[100];
  snprintf(buf, sizeof buf, "%s/%d", name, core_id(abfd));
  return make_named_section(abfd, buf, size, filepos, true, name);
}

bool elfcore_read_notes(kox *abfd, file_ptr offset, kox_size_type size)
{
  if (size == 0)
    return true;
  // The segment is read whole; a size the file cannot hold is damage, not
  // a reason to allocate it.
  kox_size_type filesize = kox_get_size(abfd);
  if (filesize != 0 && (offset < 0 || static_cast<uint64_t>(offset) > filesize ||
                        size > filesize - static_cast<uint64_t>(offset))) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  auto *buf = static_cast<unsigned char *>(kox_malloc(size));
  if (buf == nullptr)
    return false;
  if (!_kox_read_at(abfd, offset, buf, size)) {
    free(buf);
    return false;
  }
  namespace L = elf32_layout;
  byte_reader view = kox_header_reader(abfd, buf, size);
  uint64_t p = 0;
  bool ok = true;
  while (ok && view.contains(p, L::nhdr::size)) {
    note n;
    n.namesz = view.u32_at(p + L::nhdr::n_namesz);
    n.descsz = view.u32_at(p + L::nhdr::n_descsz);
    n.type = view.u32_at(p + L::nhdr::n_type);
    uint64_t name_at = p + L::nhdr::size;
    uint64_t desc_at = name_at + align4(n.namesz);
    if (n.namesz > size || n.descsz > size || !view.contains(name_at, n.namesz) ||
        !view.contains(desc_at, n.descsz)) {
      // Keep what was read; the reader of the file is told what is lost.
      (*_kox_error_handler)(_("%B: damaged core note at file offset %lu: its name or "
                              "descriptor runs past the end of the note segment; "
                              "the notes from there on are ignored"),
                            abfd, static_cast<unsigned long>(offset + static_cast<file_ptr>(p)));
      break;
    }
    // The name's own terminator may be missing; copy it so that string
    // comparisons stay inside it however long it is.
    std::string name(reinterpret_cast<const char *>(buf + name_at),
                     strnlen(reinterpret_cast<const char *>(buf + name_at), n.namesz));
    n.namedata = name.c_str();
    n.descdata = buf + desc_at;
    n.descpos = offset + static_cast<file_ptr>(desc_at);
    if (name.compare(0, 11, "NetBSD-CORE") == 0)
      ok = grok_netbsd_note(abfd, n);
    else if (name.compare(0, 3, "QNX") == 0)
      ok = grok_qnx_note(abfd, n);
    else
      ok = grok_generic_note(abfd, n);
    p = desc_at + align4(n.descsz);
  }
  free(buf);
  return ok;
}

const kox_target *kox_elf32_core_file_p(kox *abfd)
{
  const kox_target *target = abfd->target_vector;
  const elf_backend_record *ebd = get_elf_backend_data(abfd);
  kox_elf_recognition rec{abfd};
  unsigned char x_ehdr[elf32_layout::ehdr::size];
  if (kox_bread(x_ehdr, sizeof x_ehdr, abfd) != sizeof x_ehdr) {
    if (kox_get_error() == kox_error_system_call)
      return nullptr;
    return rec.reject();
  }
  if (!_kox_elf_ident_matches(x_ehdr, target->byteorder, false))
    return rec.reject();
  if (!rec.begin(x_ehdr))
    return rec.fail();
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Ehdr *i_ehdrp = &t->ehdr;
  if (!_kox_elf_machine_matches(ebd, i_ehdrp->e_machine) &&
      (ebd->elf_machine_code != 0 || _kox_elf_machine_claimed(i_ehdrp->e_machine)))
    return rec.reject();
  if (i_ehdrp->e_phoff == 0 || i_ehdrp->e_type != ET_CORE ||
      i_ehdrp->e_phentsize != elf32_layout::phdr::size)
    return rec.reject();
  if (kox_seek(abfd, i_ehdrp->e_phoff, SEEK_SET) != 0)
    return rec.reject();
  // The header count is capped by what the file can hold.
  kox_size_type filesize = kox_get_size(abfd);
  if (filesize != 0 &&
      (i_ehdrp->e_phoff > filesize ||
       uint64_t{i_ehdrp->e_phnum} * elf32_layout::phdr::size > filesize - i_ehdrp->e_phoff)) {
    kox_set_error(kox_error_file_truncated);
    return rec.fail();
  }
  t->phdr = static_cast<Elf_Internal_Phdr *>(_kox_alloc_array(
      abfd, i_ehdrp->e_phnum ? i_ehdrp->e_phnum : 1, sizeof(Elf_Internal_Phdr), false));
  if (t->phdr == nullptr)
    return rec.fail();
  for (uint32_t i = 0; i < i_ehdrp->e_phnum; ++i) {
    unsigned char x_phdr[32];
    if (kox_bread(x_phdr, sizeof x_phdr, abfd) != sizeof x_phdr) {
      if (kox_get_error() != kox_error_system_call)
        kox_set_error(kox_error_file_truncated);
      return rec.fail();
    }
    kox_elf32_swap_phdr_in(abfd, x_phdr, &t->phdr[i]);
  }
  if (!KOX_SEND(abfd, set_arch_mach, (abfd, ebd->arch, 0)) && ebd->elf_machine_code != 0)
    return rec.fail();
  for (uint32_t i = 0; i < i_ehdrp->e_phnum; ++i)
    if (!kox_section_from_phdr(abfd, &t->phdr[i], static_cast<int>(i)))
      return rec.fail();
  abfd->start_address = i_ehdrp->e_entry;
  if (ebd->elf_backend_object_p != nullptr && !ebd->elf_backend_object_p(abfd))
    return rec.reject();
  kox_preserve_finish(abfd, &rec.preserve);
  rec.saved = false;
  return target;
}

char *kox_elf32_core_file_failing_command(kox *abfd)
{
  return elf_tdata(abfd)->core_command;
}

int kox_elf32_core_file_failing_signal(kox *abfd)
{
  return elf_tdata(abfd)->core_signal;
}

bool kox_elf32_core_file_matches_executable_p(kox *core_kox, kox *exec_kox)
{
  if (core_kox->target_vector != exec_kox->target_vector) {
    kox_set_error(kox_error_system_call);
    return false;
  }
  const char *corename = elf_tdata(core_kox)->core_program;
  if (corename == nullptr)
    return true;
  const char *execname = strrchr(exec_kox->filename, '/');
  execname = execname ? execname + 1 : exec_kox->filename;
  if (strcmp(execname, corename) == 0)
    return true;
  // The kernel keeps at most 15 characters of the program's name, so a
  // recorded name that fills the field matches any longer name it begins.
  size_t len = strlen(corename);
  return len >= PS_FNAME_SIZE - 1 && strncmp(execname, corename, len) == 0;
}

char *elfcore_write_note(kox *abfd, char *buf, int *bufsiz, const char *name, int type,
                         const void *input, int size)
{
  uint32_t namesz = 0, pad = 0;
  if (name != nullptr) {
    namesz = static_cast<uint32_t>(strlen(name) + 1);
    uint32_t align = 1u << get_elf_backend_data(abfd)->s->log_file_align;
    pad = (align - namesz % align) % align;
  }
  size_t newspace = 12 + namesz + pad + static_cast<size_t>(size);
  auto *nb = static_cast<char *>(realloc(buf, static_cast<size_t>(*bufsiz) + newspace));
  if (nb == nullptr) {
    kox_set_error(kox_error_no_memory);
    return nullptr;
  }
  unsigned char *dest = reinterpret_cast<unsigned char *>(nb) + *bufsiz;
  *bufsiz += static_cast<int>(newspace);
  H_PUT_32(abfd, namesz, dest);
  H_PUT_32(abfd, static_cast<uint32_t>(size), dest + 4);
  H_PUT_32(abfd, static_cast<uint32_t>(type), dest + 8);
  dest += 12;
  if (name != nullptr) {
    memcpy(dest, name, namesz);
    memset(dest + namesz, 0, pad);
    dest += namesz + pad;
  }
  if (size > 0)
    memcpy(dest, input, static_cast<size_t>(size));
  return nb;
}

char *elfcore_write_prpsinfo(kox *abfd, char *buf, int *bufsiz, const char *fname,
                             const char *psargs)
{
  unsigned char data[PRPSINFO_SIZE] = {};
  strncpy(reinterpret_cast<char *>(data + PS_FNAME), fname ? fname : "", PS_FNAME_SIZE);
  strncpy(reinterpret_cast<char *>(data + PS_ARGS), psargs ? psargs : "", PS_ARGS_SIZE);
  return elfcore_write_note(abfd, buf, bufsiz, "CORE", NT_PRPSINFO, data, sizeof data);
}

char *elfcore_write_prstatus(kox *abfd, char *buf, int *bufsiz, long pid, int cursig,
                             const void *gregs)
{
  unsigned char data[PRSTATUS_SIZE] = {};
  H_PUT_16(abfd, static_cast<uint32_t>(cursig), data + PR_CURSIG);
  H_PUT_32(abfd, static_cast<uint32_t>(pid), data + PR_PID);
  memcpy(data + PR_REG, gregs, PR_REG_SIZE);
  return elfcore_write_note(abfd, buf, bufsiz, "CORE", NT_PRSTATUS, data, sizeof data);
}

char *elfcore_write_prfpreg(kox *abfd, char *buf, int *bufsiz, const void *fpregs, int size)
{
  return elfcore_write_note(abfd, buf, bufsiz, "CORE", NT_FPREGSET, fpregs, size);
}

char *elfcore_write_prxfpreg(kox *abfd, char *buf, int *bufsiz, const void *xfpregs, int size)
{
  return elfcore_write_note(abfd, buf, bufsiz, "LINUX", NT_PRXFPREG, xfpregs, size);
}
