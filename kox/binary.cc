// Raw binary files: read, the whole file is one ".data" section with three
// symbols for its start, end and size; written, the loaded sections land at
// their load addresses relative to the lowest one.  Format detection never
// picks this vector: it must be named.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kox/libkox.h"
#include "kox/targets.h"
#include "utility/safe-ctype.h"

kox_architecture kox_external_binary_architecture = kox_arch_unknown;
uint32_t kox_external_machine = 0;

namespace {

const kox_target *binary_object_p(kox *abfd)
{
  if (abfd->default_target_used) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  abfd->symbol_count = 3;
  struct stat statbuf;
  if (kox_stat(abfd, &statbuf) != 0) {
    kox_set_error(kox_error_system_call);
    return nullptr;
  }
  // The whole file is one section, whose size must fit a 32-bit size.
  kox_size_type size;
  if (statbuf.st_size < 0 || !u32_from_size(static_cast<uint64_t>(statbuf.st_size), &size)) {
    kox_set_error(kox_error_file_too_big);
    return nullptr;
  }
  kox_section *sec = kox_make_section(abfd, ".data");
  if (sec == nullptr)
    return nullptr;
  sec->flags = KOX_SEC_HAS_CONTENTS | KOX_SEC_DATA | KOX_SEC_LOADED | KOX_SEC_ALLOCATED;
  sec->vma = 0;
  sec->size = size;
  sec->file_offset = 0;
  abfd->format_data = sec;
  if (abfd->architecture == &kox_default_arch_struct &&
      kox_external_binary_architecture != kox_arch_unknown)
    kox_set_arch_info(abfd,
                      kox_lookup_arch(kox_external_binary_architecture, kox_external_machine));
  return abfd->target_vector;
}

bool binary_get_section_contents(kox *abfd, kox_section *, void *location, file_ptr offset,
                                 kox_size_type count)
{
  if (kox_seek(abfd, offset, SEEK_SET) != 0)
    return false;
  return kox_bread(location, count, abfd) == count;
}

// "_binary_<file>_<suffix>" with every character that is not a letter or
// a digit replaced by "_".
char *mangle_name(kox *abfd, const char *suffix)
{
  std::string name =
      std::string("_binary_") + (abfd->filename ? abfd->filename : "") + "_" + suffix;
  for (char &c : name)
    if (!ISALNUM(c))
      c = '_';
  auto *buf = static_cast<char *>(_kox_alloc_array(abfd, name.size() + 1, 1, false));
  if (buf == nullptr)
    return const_cast<char *>("");
  memcpy(buf, name.c_str(), name.size() + 1);
  return buf;
}

long binary_get_symtab_upper_bound(kox *)
{
  return (3 + 1) * static_cast<long>(sizeof(kox_symbol *));
}

long binary_canonicalize_symtab(kox *abfd, kox_symbol **alocation)
{
  auto *sec = static_cast<kox_section *>(abfd->format_data);
  auto *syms = static_cast<kox_symbol *>(kox_zalloc(abfd, 3 * sizeof(kox_symbol)));
  if (syms == nullptr || sec == nullptr)
    return -1;
  const char *suffixes[3] = {"start", "end", "size"};
  const kox_vma values[3] = {0, sec->size, sec->size};
  for (int i = 0; i < 3; ++i) {
    syms[i].owner = abfd;
    syms[i].name = mangle_name(abfd, suffixes[i]);
    syms[i].value = values[i];
    syms[i].flags = KOX_SYM_GLOBAL;
    syms[i].section = i < 2 ? sec : &kox_abs_section;
    alocation[i] = &syms[i];
  }
  alocation[3] = nullptr;
  return 3;
}

bool binary_set_section_contents(kox *abfd, kox_section *sec, const void *location, file_ptr offset,
                                 kox_size_type size)
{
  if (size == 0)
    return true;
  if (!abfd->output_started) {
    const uint32_t mask =
        KOX_SEC_HAS_CONTENTS | KOX_SEC_LOADED | KOX_SEC_ALLOCATED | KOX_SEC_NEVER_LOAD;
    const uint32_t want = KOX_SEC_HAS_CONTENTS | KOX_SEC_LOADED | KOX_SEC_ALLOCATED;
    bool found_low = false;
    kox_vma low = 0;
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
      if ((s->flags & mask) == want && s->size != 0 && (!found_low || s->lma < low)) {
        low = s->lma;
        found_low = true;
      }
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
      s->file_offset = static_cast<kox_vma>(s->lma - low);
    abfd->output_started = true;
  }
  if ((sec->flags & (KOX_SEC_LOADED | KOX_SEC_ALLOCATED)) == 0 ||
      (sec->flags & KOX_SEC_NEVER_LOAD) != 0)
    return true;
  return _kox_generic_set_section_contents(abfd, sec, location, offset, size);
}

kox_target make_binary()
{
  kox_target v{};
  v.name = "binary";
  v.flavour = kox_flavour_unknown;
  v.byteorder = v.header_byteorder = KOX_ENDIAN_UNKNOWN;
  v.object_flags = 0x2;
  v.section_flags = 0x2f3;
  v.ar_pad_char = ' ';
  v.ar_max_namelen = 16;
  _kox_fill_byteorder(&v, KOX_ENDIAN_BIG, KOX_ENDIAN_BIG);
  _kox_fill_stub_vector(&v);
  v.check_format[kox_object] = binary_object_p;
  kox_stub_true(v.set_format[kox_object]);
  kox_stub_true(v.write_contents[kox_object]);
  v.get_section_contents = binary_get_section_contents;
  v.get_symtab_upper_bound = binary_get_symtab_upper_bound;
  v.canonicalize_symtab = binary_canonicalize_symtab;
  kox_stub_zero(v.print_symbol);
  v.set_section_contents = binary_set_section_contents;
  return v;
}

} // namespace

const kox_target binary_vec = make_binary();
