// Helpers of the segment-layout tests: temporary files, the library's
// messages, writing an ELF file from a table of sections, and reading the
// program and section headers of a written file back with a small reader
// of its own (independent of the library's).
#ifndef TESTS_KOX_LAYOUT_LAYOUT_UTIL_H
#define TESTS_KOX_LAYOUT_LAYOUT_UTIL_H

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kox/elf-kox.h"
#include "kox/kox.h"

namespace layout {

using bytes = std::vector<unsigned char>;

inline std::string messages;

// Formats like the library's own handler: "%B" is a handle (its file
// name), "%A" a section (its name); the rest are the usual conversions.
inline std::string format_message(const char *fmt, va_list ap)
{
  std::string out;
  for (const char *p = fmt; *p != 0; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    if (p[1] == 'B' || p[1] == 'A') {
      if (p[1] == 'B') {
        kox *abfd = va_arg(ap, kox *);
        out += abfd != nullptr && abfd->filename != nullptr ? abfd->filename : "?";
      } else {
        kox_section *sec = va_arg(ap, kox_section *);
        out += sec != nullptr && sec->name != nullptr ? sec->name : "?";
      }
      ++p;
      continue;
    }
    std::string spec = "%";
    const char *q = p + 1;
    while (*q != 0 && strchr("-+ #0123456789.", *q) != nullptr)
      spec += *q++;
    int longs = 0;
    while (*q == 'l')
      spec += *q++, ++longs;
    if (*q == 0)
      break;
    spec += *q;
    char buf[256];
    switch (*q) {
    case 'd':
    case 'i':
      if (longs >= 2)
        snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, long long));
      else if (longs == 1)
        snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, long));
      else
        snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, int));
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      if (longs >= 2)
        snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, unsigned long long));
      else if (longs == 1)
        snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, unsigned long));
      else
        snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, unsigned));
      break;
    case 'c': snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, int)); break;
    case 's': snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, const char *)); break;
    case 'p': snprintf(buf, sizeof buf, spec.c_str(), va_arg(ap, void *)); break;
    default: snprintf(buf, sizeof buf, "%s", spec.c_str()); break;
    }
    out += buf;
    p = q;
  }
  return out;
}

inline void capture_handler(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  messages += format_message(fmt, ap);
  va_end(ap);
  messages += "\n";
}

// Installs the capturing handler for the life of the object.
struct captured_messages {
  kox_error_handler_type old;
  captured_messages() : old(kox_set_error_handler(capture_handler)) { messages.clear(); }
  ~captured_messages() { kox_set_error_handler(old); }
};

// A temporary path removed when the object goes.
struct temp_path {
  std::string path;
  explicit temp_path(const char *suffix = "")
  {
    static int n = 0;
    char buf[4200];
    // In the test program's own temporary folder (TMPDIR names it).
    const char *dir = getenv("TMPDIR");
    snprintf(buf, sizeof buf, "%s/kox-layout-%d-%d%s",
             dir != nullptr && *dir != '\0' ? dir : "/tmp", static_cast<int>(getpid()), n++,
             suffix);
    path = buf;
  }
  ~temp_path() { unlink(path.c_str()); }
  const char *c_str() const { return path.c_str(); }
};

// The ELF section number of each section of a handle read from a file.
inline std::map<const kox_section *, uint32_t> elf_numbers(kox *abfd)
{
  std::map<const kox_section *, uint32_t> out;
  const elf_file_record *t = elf_tdata(abfd);
  for (uint32_t i = 1; t->elf_sect_ptr != nullptr && i < t->num_elf_sections; ++i)
    if (t->elf_sect_ptr[i] != nullptr && t->elf_sect_ptr[i]->kox_section_ptr != nullptr)
      out[t->elf_sect_ptr[i]->kox_section_ptr] = i;
  return out;
}

inline bytes slurp(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return bytes(s.begin(), s.end());
}

// One section of a file to write.
struct sec_spec {
  const char *name;
  kox_vma vma, lma;
  kox_size_type size;
  uint32_t flags;
  unsigned align_power;
};

constexpr uint32_t CODE =
    KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY | KOX_SEC_CODE;
constexpr uint32_t RODATA =
    KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY;
constexpr uint32_t DATA = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS;
constexpr uint32_t BSS = KOX_SEC_ALLOCATED;

// Called after the sections are made and before any contents are written:
// records segments or sets the file record's fields.  False fails the write.
using setup_fn = std::function<bool(kox *, std::vector<kox_section *> &)>;

// Writes an i386 ELF file of kind FORMAT with header flags HFLAGS (for
// example KOX_EXECUTABLE | KOX_DEMAND_PAGED) and the sections SECS, whose
// loaded contents are filled with their index + 1.  True when the file
// was written.
inline bool write_elf(const std::string &path, kox_format format, uint32_t hflags,
                      const std::vector<sec_spec> &secs, const setup_fn &setup = {})
{
  kox *abfd = kox_openw(path.c_str(), "elf32-i386");
  if (abfd == nullptr)
    return false;
  if (!kox_set_format(abfd, format)) {
    kox_close_all_done(abfd);
    return false;
  }
  abfd->target_vector->set_arch_mach(abfd, kox_arch_i386, 0);
  abfd->flags |= hflags;
  std::vector<kox_section *> made;
  for (const sec_spec &s : secs) {
    kox_section *sec = kox_make_section_anyway(abfd, s.name);
    kox_set_section_flags(abfd, sec, s.flags);
    kox_set_section_size(abfd, sec, s.size);
    sec->vma = s.vma;
    sec->lma = s.lma;
    sec->alignment_power = s.align_power;
    made.push_back(sec);
  }
  bool ok = !setup || setup(abfd, made);
  for (size_t i = 0; ok && i < made.size(); ++i) {
    if ((made[i]->flags & KOX_SEC_HAS_CONTENTS) == 0 || made[i]->size == 0)
      continue;
    bytes data(made[i]->size, static_cast<unsigned char>(i + 1));
    ok = kox_set_section_contents(abfd, made[i], data.data(), 0, made[i]->size);
  }
  if (!ok) {
    kox_close_all_done(abfd);
    return false;
  }
  return kox_close(abfd);
}

// The headers of a written ELF32 little-endian file, read with bounds checks.
struct elf_image {
  bool ok = false;
  uint32_t phnum = 0, shnum = 0;
  std::vector<Elf_Internal_Phdr> phdrs;
  std::map<std::string, Elf_Internal_Shdr> sections; // by name
  bytes raw;
};

inline uint32_t get32(const bytes &b, uint64_t off)
{
  return off + 4 <= b.size()
             ? b[off] | b[off + 1] << 8 | b[off + 2] << 16 | uint32_t{b[off + 3]} << 24
             : 0;
}
inline uint32_t get16(const bytes &b, uint64_t off)
{
  return off + 2 <= b.size() ? b[off] | b[off + 1] << 8 : 0;
}

inline elf_image read_image(const std::string &path)
{
  elf_image im;
  im.raw = slurp(path);
  const bytes &b = im.raw;
  if (b.size() < 52 || memcmp(b.data(),
                              "\x7f"
                              "ELF",
                              4) != 0)
    return im;
  uint32_t phoff = get32(b, 28), shoff = get32(b, 32);
  im.phnum = get16(b, 44);
  im.shnum = get16(b, 48);
  uint32_t shstrndx = get16(b, 50);
  if (uint64_t{phoff} + uint64_t{im.phnum} * 32 > b.size())
    return im;
  for (uint32_t i = 0; i < im.phnum; ++i) {
    uint64_t o = phoff + uint64_t{i} * 32;
    im.phdrs.push_back({get32(b, o), get32(b, o + 24), get32(b, o + 4), get32(b, o + 8),
                        get32(b, o + 12), get32(b, o + 16), get32(b, o + 20), get32(b, o + 28)});
  }
  if (im.shnum != 0 && uint64_t{shoff} + uint64_t{im.shnum} * 40 <= b.size() &&
      shstrndx < im.shnum) {
    uint32_t stroff = get32(b, shoff + uint64_t{shstrndx} * 40 + 16);
    for (uint32_t i = 1; i < im.shnum; ++i) {
      uint64_t o = shoff + uint64_t{i} * 40;
      Elf_Internal_Shdr h{};
      h.sh_name = get32(b, o);
      h.sh_type = get32(b, o + 4);
      h.sh_flags = get32(b, o + 8);
      h.sh_addr = get32(b, o + 12);
      h.sh_offset = get32(b, o + 16);
      h.sh_size = get32(b, o + 20);
      uint64_t n = uint64_t{stroff} + h.sh_name;
      std::string name;
      while (n < b.size() && b[n] != 0)
        name += static_cast<char>(b[n++]);
      im.sections[name] = h;
    }
  }
  im.ok = true;
  return im;
}

inline std::vector<Elf_Internal_Phdr> of_type(const elf_image &im, uint32_t type)
{
  std::vector<Elf_Internal_Phdr> out;
  for (const Elf_Internal_Phdr &p : im.phdrs)
    if (p.p_type == type)
      out.push_back(p);
  return out;
}

} // namespace layout

#endif
