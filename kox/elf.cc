// ELF: sections made from section and program headers, section groups,
// string sections, the symbol table entries, symbol versions, synthetic
// "@plt" symbols and the source-line lookup of ELF files.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kox/elf-kox.h"
#include "kox/elf-strtab.h"
#include "kox/dwarf1.h"
#include "kox/dwarf2.h"
#include "kox/elfcore.h"

using namespace elfc;

namespace {

// Looks up a section header by number. The result is null when the handle has no ELF record or
// header table, or when the number is past the end, so links taken straight from a file can be
// passed in; no error code is set. Table entries are repointed while sections are made, so a
// header looked up earlier may be an outdated copy.
Elf_Internal_Shdr *header_at(kox *abfd, uint32_t index)
{
  elf_file_record *t = elf_tdata(abfd);
  if (t == nullptr || t->elf_sect_ptr == nullptr || index >= t->num_elf_sections)
    return nullptr;
  return t->elf_sect_ptr[index];
}

// Base-2 logarithm rounded up (alignments that are not powers of two get
// the next power).
unsigned log2_ceil(uint32_t x)
{
  unsigned r = 0;
  // Gives 0 for 0 and 1, 4 for both 12 and 16, and 32 for a value above 2^31.
  while (r < 32 && (uint64_t{1} << r) < x)
    ++r;
  return r;
}

// The generic special-section table.
const kox_elf_special_section special_sections[] = {
    {".bss", 4, -2, SHT_NOBITS, SHF_ALLOC + SHF_WRITE},
    {".gnu.linkonce.b", 15, -2, SHT_NOBITS, SHF_ALLOC + SHF_WRITE},
    {".comment", 8, 0, SHT_PROGBITS, 0},
    {".data", 5, -2, SHT_PROGBITS, SHF_ALLOC + SHF_WRITE},
    {".data1", 6, 0, SHT_PROGBITS, SHF_ALLOC + SHF_WRITE},
    {".debug", 6, 0, SHT_PROGBITS, 0},
    {".fini", 5, 0, SHT_PROGBITS, SHF_ALLOC + SHF_EXECINSTR},
    {".init", 5, 0, SHT_PROGBITS, SHF_ALLOC + SHF_EXECINSTR},
    {".line", 5, 0, SHT_PROGBITS, 0},
    {".rodata", 7, -2, SHT_PROGBITS, SHF_ALLOC},
    {".rodata1", 8, 0, SHT_PROGBITS, SHF_ALLOC},
    {".tbss", 5, -2, SHT_NOBITS, SHF_ALLOC + SHF_WRITE + SHF_TLS},
    {".tdata", 6, -2, SHT_PROGBITS, SHF_ALLOC + SHF_WRITE + SHF_TLS},
    {".text", 5, -2, SHT_PROGBITS, SHF_ALLOC + SHF_EXECINSTR},
    {".init_array", 11, 0, SHT_INIT_ARRAY, SHF_ALLOC + SHF_WRITE},
    {".fini_array", 11, 0, SHT_FINI_ARRAY, SHF_ALLOC + SHF_WRITE},
    {".preinit_array", 14, 0, SHT_PREINIT_ARRAY, SHF_ALLOC + SHF_WRITE},
    {".debug_line", 11, 0, SHT_PROGBITS, 0},
    {".debug_info", 11, 0, SHT_PROGBITS, 0},
    {".debug_abbrev", 13, 0, SHT_PROGBITS, 0},
    {".debug_aranges", 14, 0, SHT_PROGBITS, 0},
    {".dynamic", 8, 0, SHT_DYNAMIC, SHF_ALLOC},
    {".dynstr", 7, 0, SHT_STRTAB, SHF_ALLOC},
    {".dynsym", 7, 0, SHT_DYNSYM, SHF_ALLOC},
    {".got", 4, 0, SHT_PROGBITS, SHF_ALLOC + SHF_WRITE},
    {".hash", 5, 0, SHT_HASH, SHF_ALLOC},
    {".interp", 7, 0, SHT_PROGBITS, 0},
    {".plt", 4, 0, SHT_PROGBITS, SHF_ALLOC + SHF_EXECINSTR},
    {".shstrtab", 9, 0, SHT_STRTAB, 0},
    {".strtab", 7, 0, SHT_STRTAB, 0},
    {".symtab", 7, 0, SHT_SYMTAB, 0},
    {".gnu.version", 12, 0, SHT_GNU_versym, 0},
    {".gnu.version_d", 14, 0, SHT_GNU_verdef, 0},
    {".gnu.version_r", 14, 0, SHT_GNU_verneed, 0},
    {".note.GNU-stack", 15, 0, SHT_PROGBITS, 0},
    {".note", 5, -1, SHT_NOTE, 0},
    {".rela", 5, -1, SHT_RELA, 0},
    {".rel", 4, -1, SHT_REL, 0},
    {".stabstr", 5, 3, SHT_STRTAB, 0},
    {".gnu.liblist", 12, 0, SHT_GNU_LIBLIST, SHF_ALLOC},
    {".gnu.conflict", 13, 0, SHT_RELA, SHF_ALLOC},
    {nullptr, 0, 0, 0, 0},
};

// Returns the first entry that fits NAME, so the order of the table counts: .note.GNU-stack has to
// stand before .note, and .rela before .rel. suffix_length says what may follow the prefix: 0
// nothing, -1 anything, -2 nothing or a dot, and a positive number that many characters that must
// end the name.
const kox_elf_special_section *find_special(const kox_elf_special_section *spec, const char *name,
                                            bool rela)
{
  size_t len = strlen(name);
  for (; spec->prefix != nullptr; ++spec) {
    size_t plen = static_cast<size_t>(spec->prefix_length);
    if (len < plen || memcmp(name, spec->prefix, plen) != 0)
      continue;
    int suffix_len = spec->suffix_length;
    if (suffix_len == 0) {
      if (name[plen] != '\0')
        continue;
    } else if (suffix_len == -1) {
      // On a back end that uses RELA, .rel must be the whole name or be followed by a dot, so a
      // name such as .relro is not typed as a relocation section.
      if (spec->type == SHT_REL && rela && name[plen] != '\0' && name[plen] != '.')
        continue;
    } else if (suffix_len == -2) {
      if (name[plen] != '\0' && name[plen] != '.')
        continue;
    } else {
      size_t slen = static_cast<size_t>(suffix_len);
      // The suffix text is stored right behind the prefix: .stabstr with lengths 5 and 3 means
      // .stab plus str, which fits .stab.indexstr as well. The length test keeps prefix and suffix
      // from overlapping in the name.
      if (len < plen + slen || memcmp(name + len - slen, spec->prefix + plen, slen) != 0)
        continue;
    }
    return spec;
  }
  return nullptr;
}

} // namespace

// The back end's own table is searched first, so its entries override the generic ones. Null means
// that neither table knows the name.
const kox_elf_special_section *_kox_elf_get_sec_type_attr(kox *abfd, const char *name)
{
  if (name == nullptr)
    return nullptr;
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  if (bed->special_sections != nullptr)
    if (const kox_elf_special_section *s =
            find_special(bed->special_sections, name, bed->default_use_rela_p))
      return s;
  return find_special(special_sections, name, bed->default_use_rela_p);
}

// Gives a new section its ELF record, unless format_data is already set, and presets type and
// flags from the name. For a section read from a file, _kox_elf_make_section_from_shdr later
// replaces the preset header by the one in the file.
bool _kox_elf_new_section_hook(kox *abfd, kox_section *sec)
{
  if (sec->format_data == nullptr) {
    sec->format_data = kox_zalloc(abfd, sizeof(elf_section_record));
    if (sec->format_data == nullptr)
      return false;
  }
  elf_section_record *sdata = elf_section_data(sec);
  if (const kox_elf_special_section *ssect = _kox_elf_get_sec_type_attr(abfd, sec->name)) {
    sdata->this_hdr.sh_type = ssect->type;
    sdata->this_hdr.sh_flags = ssect->attr;
  }
  // A default from the back end; reloc_header replaces it by the kind of table found in the file.
  sec->uses_rela = get_elf_backend_data(abfd)->default_use_rela_p;
  return true;
}

// ---------------------------------------------------------------------------
// String sections.

// The size from which a string table is read in the mapped file rather
// than copied out of it.
constexpr uint64_t STRINGS_READ_IN_PLACE = 64 * 1024;

// Returns the bytes of string section SHINDEX and caches them in the header, so a second call
// costs nothing. The size comes from the input and is checked against the file before memory is
// asked for. The result belongs to the handle: callers must not free it or write to it, as it may
// be the mapped file itself.
unsigned char *kox_elf_get_str_section(kox *abfd, uint32_t shindex)
{
  Elf_Internal_Shdr *hdr = header_at(abfd, shindex);
  if (hdr == nullptr)
    return nullptr;
  // A group's contents are its member list, never text.
  if (hdr->sh_type == SHT_GROUP) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  if (hdr->contents != nullptr)
    return hdr->contents;
  if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(hdr->sh_offset), hdr->sh_size)) {
    kox_set_error(kox_error_file_truncated);
    return nullptr;
  }
  // A large table that ends in a NUL (the symbols' names of a program: some
  // megabytes) is read in place, in the mapping of the file; its reader goes
  // through every name, so its pages are asked for at once.
  if (hdr->sh_size >= STRINGS_READ_IN_PLACE) {
    if (const unsigned char *mapped = _kox_map_file_range(abfd, hdr->sh_offset, hdr->sh_size)) {
      // Without a closing NUL a lookup could run off the end of the table, so such a table takes
      // the copying path below.
      if (mapped[hdr->sh_size - 1] == '\0') {
        kox_map_ahead(abfd, mapped, hdr->sh_size);
        hdr->contents = const_cast<unsigned char *>(mapped);
        return hdr->contents;
      }
    }
  }
  // One extra NUL keeps every lookup inside the buffer even when the last
  // string of the section is not terminated.
  auto *shstrtab = static_cast<unsigned char *>(kox_alloc(abfd, hdr->sh_size + 1));
  if (shstrtab == nullptr)
    return nullptr;
  // A failed read leaves hdr->contents null, so a later call tries again.
  if (!_kox_read_at(abfd, hdr->sh_offset, shstrtab, hdr->sh_size))
    return nullptr;
  shstrtab[hdr->sh_size] = '\0';
  hdr->contents = shstrtab;
  return shstrtab;
}

// Null means that the section cannot be read; an offset past its end is reported and gives an
// empty string, so callers can go on with a damaged name. Offset 0 is answered without looking at
// the section.
const char *kox_elf_string_from_elf_section(kox *abfd, uint32_t shindex, uint32_t strindex)
{
  if (strindex == 0)
    return "";
  Elf_Internal_Shdr *hdr = header_at(abfd, shindex);
  if (hdr == nullptr)
    return nullptr;
  if (hdr->contents == nullptr && kox_elf_get_str_section(abfd, shindex) == nullptr)
    return nullptr;
  if (strindex >= hdr->sh_size) {
    uint32_t shstrndx = elf_tdata(abfd)->ehdr.e_shstrndx;
    const char *secname;
    // If the bad offset is the name of the section-name table itself, that name cannot be looked
    // up, and a fixed text is used instead. The other branch goes straight to the cached contents
    // rather than calling this function again, so an error message cannot lead to another one.
    if (shindex == shstrndx && strindex == hdr->sh_name)
      secname = ".shstrtab";
    else {
      Elf_Internal_Shdr *shstr = header_at(abfd, shstrndx);
      secname = shstr && shstr->contents && hdr->sh_name < shstr->sh_size
                    ? reinterpret_cast<const char *>(shstr->contents) + hdr->sh_name
                    : "";
    }
    (*_kox_error_handler)(_("%B: invalid string offset %u >= %lu for section `%s'"), abfd, strindex,
                          static_cast<unsigned long>(hdr->sh_size), secname);
    return "";
  }
  return reinterpret_cast<const char *>(hdr->contents) + strindex;
}

// Hands out the whole table, so the caller has to check its offsets against *size itself. On
// failure *size is left as it was.
const char *kox_elf_string_section_view(kox *abfd, uint32_t shindex, uint64_t *size)
{
  Elf_Internal_Shdr *hdr = header_at(abfd, shindex);
  if (hdr == nullptr)
    return nullptr;
  if (hdr->contents == nullptr && kox_elf_get_str_section(abfd, shindex) == nullptr)
    return nullptr;
  *size = hdr->sh_size;
  return reinterpret_cast<const char *>(hdr->contents);
}

// Searches the headers by name, skipping header 0; the first match wins. Loading the name table up
// front lets the search give up at once when it cannot be read.
Elf_Internal_Shdr *kox_elf_find_section(kox *abfd, const char *name)
{
  elf_file_record *t = elf_tdata(abfd);
  if (t == nullptr || t->elf_sect_ptr == nullptr)
    return nullptr;
  if (kox_elf_get_str_section(abfd, t->ehdr.e_shstrndx) == nullptr)
    return nullptr;
  for (uint32_t i = 1; i < t->num_elf_sections; ++i) {
    const char *n =
        kox_elf_string_from_elf_section(abfd, t->ehdr.e_shstrndx, t->elf_sect_ptr[i]->sh_name);
    if (n != nullptr && strcmp(n, name) == 0)
      return t->elf_sect_ptr[i];
  }
  return nullptr;
}

// The result is null also when the header exists but no section was made for it, as is usual for a
// static symbol table or a link-time relocation table.
kox_section *kox_section_from_elf_index(kox *abfd, uint32_t index)
{
  Elf_Internal_Shdr *hdr = header_at(abfd, index);
  return hdr ? hdr->kox_section_ptr : nullptr;
}

// ---------------------------------------------------------------------------
// Groups.

namespace {

// The key name of group header HDR: the name of symbol sh_info of the
// symbol table its link names (for a nameless section symbol, the name of
// that section).
const char *group_signature(kox *abfd, Elf_Internal_Shdr *hdr)
{
  Elf_Internal_Shdr *symtab = header_at(abfd, hdr->sh_link);
  if (symtab == nullptr || symtab->sh_type != SHT_SYMTAB) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  // The symbol table (and so its string table) must be known before a
  // name can be read from it.
  if (!kox_section_from_shdr(abfd, hdr->sh_link))
    return nullptr;
  // Looked up again because making the symbol table copies its header to t->symtab_hdr and
  // repoints the table entry. The symbol reader compares that address to decide whether the
  // extended section indexes apply.
  symtab = header_at(abfd, hdr->sh_link);
  Elf_Internal_Sym isym;
  unsigned char esym[16];
  unsigned char eshndx[4];
  if (kox_elf_get_elf_syms(abfd, symtab, 1, hdr->sh_info, &isym, esym, eshndx) == nullptr)
    return nullptr;
  return kox_elf_local_sym_name(abfd, &isym);
}

// Reads every group's member list once.  Each member number becomes a
// pointer to its header; a number outside the table is reported and taken
// as header 0.
bool read_groups(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  uint32_t shnum = t->num_elf_sections;
  int num_group = 0;
  for (uint32_t i = 0; i < shnum; ++i) {
    Elf_Internal_Shdr *s = t->elf_sect_ptr[i];
    // Eight bytes are the flag word and one member; a smaller group is ignored. The filling loop
    // must use the same test, or it would write past the array sized by this count.
    if (s->sh_type == SHT_GROUP && s->sh_size >= 8)
      ++num_group;
  }
  if (num_group == 0) {
    // num_group is 0 before the groups are looked for and -1 when there are none, so that
    // setup_group does not scan the headers again for each section.
    t->num_group = -1;
    return true;
  }
  t->group_sect_ptr = static_cast<Elf_Internal_Shdr **>(
      _kox_alloc_array(abfd, num_group, sizeof(Elf_Internal_Shdr *), true));
  if (t->group_sect_ptr == nullptr)
    return false;
  t->num_group = num_group;
  num_group = 0;
  for (uint32_t i = 0; i < shnum; ++i) {
    Elf_Internal_Shdr *shdr = t->elf_sect_ptr[i];
    if (shdr->sh_type != SHT_GROUP || shdr->sh_size < 8)
      continue;
    t->group_sect_ptr[num_group++] = shdr;
    if (shdr->group_members != nullptr)
      continue; // already read
    if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(shdr->sh_offset), shdr->sh_size)) {
      kox_set_error(kox_error_file_truncated);
      return false;
    }
    std::vector<unsigned char> raw(shdr->sh_size);
    if (!_kox_read_at(abfd, shdr->sh_offset, raw.data(), shdr->sh_size))
      return false;
    // A flag word, then one section index per member.
    uint32_t count = shdr->sh_size / 4 - 1;
    // A section of 12 bytes gives 12 / 4 - 1 = 2 members.
    auto **members = static_cast<Elf_Internal_Shdr **>(
        _kox_alloc_array(abfd, count, sizeof(Elf_Internal_Shdr *), true));
    if (members == nullptr)
      return false;
    byte_reader view = kox_header_reader(abfd, raw.data(), raw.size());
    uint32_t flags = view.u32();
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t idx = view.u32();
      if (idx >= shnum) {
        (*_kox_error_handler)(_("%B: invalid SHT_GROUP entry"), abfd);
        // Header 0 normally has no section and is no relocation table, so
        // _kox_elf_setup_group_pointers later reports this member and returns false.
        idx = 0;
      }
      members[k] = t->elf_sect_ptr[idx];
    }
    shdr->group_flags = flags;
    shdr->group_member_count = count;
    shdr->group_members = members;
    // Covers a group section made before the lists were read; one made afterwards gets the flag in
    // group_header.
    if ((flags & GRP_COMDAT) && shdr->kox_section_ptr != nullptr)
      shdr->kox_section_ptr->flags |= KOX_SEC_LINK_ONCE;
  }
  return true;
}

// Links NEWSECT into the circular list (next_in_group) of its group and gives it the group's name.
// The member lists are read at the first call. A section that no group lists is reported, yet the
// result is true, so it stays as a section outside any group. False means that a list or the key
// name could not be read.
bool setup_group(kox *abfd, Elf_Internal_Shdr *hdr, kox_section *newsect)
{
  elf_file_record *t = elf_tdata(abfd);
  if (t->num_group == 0 && !read_groups(abfd))
    return false;
  for (int i = 0; i < t->num_group; ++i) {
    Elf_Internal_Shdr *shdr = t->group_sect_ptr[i];
    Elf_Internal_Shdr **members = shdr->group_members;
    uint32_t n = shdr->group_member_count;
    for (uint32_t k = 0; k < n; ++k) {
      if (members[k] != hdr)
        continue;
      // Join the ring of a member that already has a section, or start one.
      const char *gname = nullptr;
      kox_section *s = nullptr;
      for (uint32_t j = 0; j < n; ++j) {
        kox_section *m = members[j]->kox_section_ptr;
        // A section whose next_in_group is null is in no ring yet, so there is nothing to join
        // through it.
        if (m != nullptr && m != newsect && elf_section_data(m)->next_in_group != nullptr) {
          s = m;
          break;
        }
      }
      if (s != nullptr) {
        // Inserts behind s: a ring A -> A becomes A -> B -> A. The new section must take over the
        // old link before s is pointed at it, or the rest of the ring would be lost.
        elf_section_data(newsect)->next_in_group = elf_section_data(s)->next_in_group;
        elf_section_data(s)->next_in_group = newsect;
        gname = elf_section_data(s)->group_name;
      } else {
        gname = group_signature(abfd, shdr);
        if (gname == nullptr)
          return false;
        elf_section_data(newsect)->next_in_group = newsect;
      }
      elf_section_data(newsect)->group_name = gname;
      // The group section points at the member just added, as a way into the ring; the members do
      // not point back to it through next_in_group.
      if (shdr->kox_section_ptr != nullptr)
        elf_section_data(shdr->kox_section_ptr)->next_in_group = newsect;
      return true;
    }
  }
  (*_kox_error_handler)(_("%B: no group info for section %A"), abfd, newsect);
  return true;
}

} // namespace

// Gives each member section a pointer to its group section. It has to run after the sections have
// been made, since a member without one counts as unknown here. The loop goes on after a bad
// member, so each one is reported before false is returned.
bool _kox_elf_setup_group_pointers(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  bool result = true;
  for (int i = 0; i < t->num_group; ++i) {
    Elf_Internal_Shdr *shdr = t->group_sect_ptr[i];
    Elf_Internal_Shdr **members = shdr->group_members;
    uint32_t n = shdr->group_member_count;
    for (uint32_t k = 0; k < n; ++k) {
      Elf_Internal_Shdr *m = members[k];
      if (m->kox_section_ptr != nullptr) {
        elf_section_data(m->kox_section_ptr)->group_section = shdr->kox_section_ptr;
      } else if (m->sh_type == SHT_RELA || m->sh_type == SHT_REL) {
        // A relocation table attached to its target has no section of its own, so its 4-byte entry
        // is taken off the group's size: a group of 16 bytes with one such member becomes 12.
        if (shdr->kox_section_ptr != nullptr)
          shdr->kox_section_ptr->size -= 4;
      } else {
        const char *name = kox_elf_string_from_elf_section(abfd, t->ehdr.e_shstrndx, m->sh_name);
        (*_kox_error_handler)(_("%B: unknown [%d] section `%s' in group [%s]"), abfd,
                              static_cast<int>(m->sh_type), name ? name : "",
                              shdr->kox_section_ptr ? shdr->kox_section_ptr->name : "");
        result = false;
      }
    }
  }
  return result;
}

// True for group members and also for a group section, since that points into the ring. The
// format_data test covers a section without an ELF record.
bool kox_elf_is_group_section(kox *, const kox_section *sec)
{
  return sec->format_data != nullptr && elf_section_data(sec)->next_in_group != nullptr;
}

bool kox_elf_discard_group(kox *, kox_section *)
{
  _kox_abort("elf", __LINE__, "kox_elf_discard_group");
}

// ---------------------------------------------------------------------------
// Sections from section headers.

namespace {

// Tests prefixes, so .debug_info, .line and .stabstr count alike.
bool is_debug_name(const char *name)
{
  static const char *const prefixes[] = {".debug", ".gnu.linkonce.wi.", ".line", ".stab"};
  for (const char *p : prefixes)
    if (strncmp(name, p, strlen(p)) == 0)
      return true;
  return false;
}

// The load address of an allocated section, taken from the LOAD segment
// that holds it.
void set_lma_from_segments(kox *abfd, const Elf_Internal_Shdr *hdr, kox_section *newsect)
{
  elf_file_record *t = elf_tdata(abfd);
  if ((newsect->flags & KOX_SEC_ALLOCATED) == 0 || t->phdr == nullptr)
    return;
  uint32_t phnum = t->ehdr.e_phnum;
  bool any_paddr = false;
  for (uint32_t i = 0; i < phnum; ++i)
    if (t->phdr[i].p_paddr != 0)
      any_paddr = true;
  // When every segment has a physical address of zero, the headers are taken to say nothing about
  // load addresses, and the lma stays equal to the vma.
  if (!any_paddr)
    return;
  bool loaded = (newsect->flags & KOX_SEC_LOADED) != 0;
  for (uint32_t i = 0; i < phnum; ++i) {
    const Elf_Internal_Phdr *phdr = &t->phdr[i];
    uint64_t off = static_cast<uint64_t>(hdr->sh_offset);
    // The sums are made in 64 bits, so an offset plus a size near 4 GB cannot wrap and seem to
    // fit. A loaded section must lie within the file part of the segment; one without contents may
    // reach into the part that exists in memory only.
    if (phdr->p_type != PT_LOAD || off < phdr->p_offset ||
        off + newsect->size > uint64_t{phdr->p_offset} + phdr->p_memsz ||
        (loaded && off + newsect->size > uint64_t{phdr->p_offset} + phdr->p_filesz))
      continue;
    // A loaded section is placed by its file offset: offset 0x1200 in a segment at offset 0x1000
    // with p_paddr 0x8000 gives 0x8200. A section without contents occupies no bytes in the file,
    // so it is placed by its distance from p_vaddr.
    if (loaded)
      newsect->lma = phdr->p_paddr + addr_from_u64(off - phdr->p_offset);
    else
      newsect->lma = phdr->p_paddr + hdr->sh_addr - phdr->p_vaddr;
    // A segment that also holds the section by address ends the search. A match by offset alone is
    // kept, but a later segment may still replace it.
    if (hdr->sh_addr >= phdr->p_vaddr &&
        uint64_t{hdr->sh_addr} + hdr->sh_size <= uint64_t{phdr->p_vaddr} + phdr->p_memsz)
      break;
  }
}

} // namespace

// Can be called again for the same header, as headers are reached along several paths: an existing
// section is left as it is. A different name on the second call is reported through kox_assert.
bool _kox_elf_make_section_from_shdr(kox *abfd, Elf_Internal_Shdr *hdr, const char *name)
{
  if (hdr->kox_section_ptr != nullptr) {
    if (strcmp(name, hdr->kox_section_ptr->name) != 0)
      kox_assert("elf", __LINE__);
    return true;
  }
  kox_section *newsect = kox_make_section_anyway(abfd, name);
  if (newsect == nullptr)
    return false;
  hdr->kox_section_ptr = newsect;
  // A copy, taken once: a later change to *hdr does not reach this_hdr and has to be made in both,
  // as the SHT_DYNAMIC case does with sh_link.
  elf_section_data(newsect)->this_hdr = *hdr;
  newsect->file_offset = hdr->sh_offset;
  newsect->vma = hdr->sh_addr;
  // The load address starts equal to the address; set_lma_from_segments changes it when a LOAD
  // segment says otherwise.
  newsect->lma = hdr->sh_addr;
  newsect->vma_set_by_user = 1;
  newsect->size = hdr->sh_size;
  newsect->alignment_power = log2_ceil(hdr->sh_addralign);

  uint32_t flags = 0;
  if (hdr->sh_type != SHT_NOBITS)
    flags |= KOX_SEC_HAS_CONTENTS;
  if (hdr->sh_type == SHT_GROUP)
    flags |= KOX_SEC_GROUP | KOX_SEC_EXCLUDED;
  if (hdr->sh_flags & SHF_ALLOC) {
    flags |= KOX_SEC_ALLOCATED;
    if (hdr->sh_type != SHT_NOBITS)
      flags |= KOX_SEC_LOADED;
  }
  if ((hdr->sh_flags & SHF_WRITE) == 0)
    flags |= KOX_SEC_READ_ONLY;
  // The data flag means loaded and not executable, so a .bss section, which is not loaded, does
  // not get it.
  if (hdr->sh_flags & SHF_EXECINSTR)
    flags |= KOX_SEC_CODE;
  else if (flags & KOX_SEC_LOADED)
    flags |= KOX_SEC_DATA;
  if (hdr->sh_flags & SHF_MERGE) {
    flags |= KOX_SEC_MERGE;
    newsect->entry_size = hdr->sh_entsize;
    if (hdr->sh_flags & SHF_STRINGS)
      flags |= KOX_SEC_STRINGS;
  }
  // Must come before the .gnu.linkonce test, which looks at next_in_group: the name makes a
  // section link-once only when it belongs to no group.
  if ((hdr->sh_flags & SHF_GROUP) && !setup_group(abfd, hdr, newsect))
    return false;
  if (hdr->sh_flags & SHF_TLS)
    flags |= KOX_SEC_THREAD_LOCAL;
  if (is_debug_name(name))
    flags |= KOX_SEC_DEBUGGING;
  if (strncmp(name, ".gnu.linkonce", 13) == 0 &&
      elf_section_data(newsect)->next_in_group == nullptr)
    flags |= KOX_SEC_LINK_ONCE;
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  // The back end sees the collected flags and may change or refuse them. The section receives them
  // only afterwards, by plain assignment, so a flag set on newsect earlier in this function would
  // be lost.
  if (bed->elf_backend_section_flags != nullptr && !bed->elf_backend_section_flags(&flags, hdr))
    return false;
  newsect->flags = flags;
  // Needs the flags and the size of newsect, so it comes after both are set.
  set_lma_from_segments(abfd, hdr, newsect);
  return true;
}

namespace {

const char *section_name(kox *abfd, const Elf_Internal_Shdr *hdr)
{
  const char *name =
      kox_elf_string_from_elf_section(abfd, elf_tdata(abfd)->ehdr.e_shstrndx, hdr->sh_name);
  return name;
}

// Declared ahead because the handlers below call it for the headers they depend on, and it calls
// them in turn.
bool section_from_shdr(kox *abfd, uint32_t shindex);

// Records the static or dynamic symbol table in its fixed place in the file record and points the
// header table there. A recorded index of 0 means none so far. A dynamic table also becomes a
// section; a static one does so only when it is allocated and the file is a dynamic object.
bool symtab_header(kox *abfd, uint32_t shindex, Elf_Internal_Shdr *hdr, const char *name,
                   bool dynamic)
{
  elf_file_record *t = elf_tdata(abfd);
  uint32_t &recorded = dynamic ? t->dynsymtab_section : t->symtab_section;
  // Another header may have pulled this table in already.
  if (recorded == shindex)
    return true;
  // A file has at most one table of each kind, of 16-byte entries: any
  // other is damaged input, refused with a message naming the file.
  const char *what = dynamic ? "dynamic symbol table" : "symbol table";
  if (name == nullptr)
    name = "";
  if (recorded != 0) {
    (*_kox_error_handler)(_("%B: a second %s section %s (index %u) beside the one at index %u"),
                          abfd, what, name, shindex, recorded);
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  if (hdr->sh_entsize != 16) {
    (*_kox_error_handler)(_("%B: %s section %s (index %u) has entries of %lu bytes, not 16"), abfd,
                          what, name, shindex, static_cast<unsigned long>(hdr->sh_entsize));
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  recorded = shindex;
  Elf_Internal_Shdr &fixed = dynamic ? t->dynsymtab_hdr : t->symtab_hdr;
  fixed = *hdr;
  // From here on the header table and the file record lead to the same copy, and the address of
  // that copy tells the symbol reader which table it is dealing with.
  t->elf_sect_ptr[shindex] = &fixed;
  abfd->flags |= KOX_HAS_SYMBOLS;
  // The extended-index table of the symbol table is taken in with it:
  // symbols are read as soon as the table is known (a group's key symbol,
  // whose header comes first in the file), and one in a section numbered
  // from 0xff00 up cannot be read without its index entry.
  if (!dynamic) {
    for (uint32_t i = 1; i < t->num_elf_sections; ++i) {
      Elf_Internal_Shdr *h = t->elf_sect_ptr[i];
      if (h->sh_type == SHT_SYMTAB_SHNDX && h->sh_link == shindex) {
        t->symtab_shndx_section = i;
        t->symtab_shndx_hdr = *h;
        t->elf_sect_ptr[i] = &t->symtab_shndx_hdr;
        break;
      }
    }
  }
  if (dynamic || ((hdr->sh_flags & SHF_ALLOC) && (abfd->flags & KOX_DYNAMIC_OBJECT)))
    return _kox_elf_make_section_from_shdr(abfd, &fixed, name);
  return true;
}

// Finds out what a string table is for by looking for the section that links to it. The
// section-name table and the strings of the static symbol table are only recorded; the strings of
// the dynamic symbol table are recorded and also become a section; other string tables become
// plain sections.
bool strtab_header(kox *abfd, uint32_t shindex, Elf_Internal_Shdr *hdr, const char *name)
{
  elf_file_record *t = elf_tdata(abfd);
  if (hdr->kox_section_ptr != nullptr)
    return true;
  if (t->ehdr.e_shstrndx == shindex) {
    t->shstrtab_hdr = *hdr;
    t->elf_sect_ptr[shindex] = &t->shstrtab_hdr;
    return true;
  }
  for (uint32_t i = 1; i < t->num_elf_sections; ++i) {
    Elf_Internal_Shdr *hdr2 = t->elf_sect_ptr[i];
    if (hdr2->sh_link != shindex || i == shindex)
      continue;
    // The linking header has to be processed first, because that is what sets symtab_section or
    // dynsymtab_section for the tests below.
    if (!section_from_shdr(abfd, i))
      return false;
    if (t->symtab_section == i) {
      t->strtab_section = shindex;
      t->strtab_hdr = *hdr;
      t->elf_sect_ptr[shindex] = &t->strtab_hdr;
      return true;
    }
    if (t->dynsymtab_section == i) {
      t->dynstrtab_hdr = *hdr;
      t->elf_sect_ptr[shindex] = &t->dynstrtab_hdr;
      // The section is made from the recorded copy, so that kox_section_ptr is set in the header
      // the table now points at.
      hdr = &t->dynstrtab_hdr;
      break;
    }
  }
  return _kox_elf_make_section_from_shdr(abfd, hdr, name);
}

// Attaches a link-time relocation table to the section it relocates, without making a section for
// the table. One that does not fit that pattern (loaded with the program, another symbol table, no
// usable target, no entry size) is not an error: it becomes an ordinary section.
bool reloc_header(kox *abfd, uint32_t shindex, Elf_Internal_Shdr *hdr, const char *name)
{
  elf_file_record *t = elf_tdata(abfd);
  uint32_t num_sec = t->num_elf_sections;
  // Numbers in the reserved range do not name a header. The table is still kept as a section after
  // the message.
  if ((hdr->sh_link >= SHN_LORESERVE && hdr->sh_link <= SHN_HIRESERVE) || hdr->sh_link >= num_sec) {
    (*_kox_error_handler)(_("%B: invalid link %lu for reloc section %s (index %u)"), abfd,
                          static_cast<unsigned long>(hdr->sh_link), name, shindex);
    return _kox_elf_make_section_from_shdr(abfd, hdr, name);
  }
  uint32_t link_type = t->elf_sect_ptr[hdr->sh_link]->sh_type;
  if (link_type != SHT_SYMTAB && link_type != SHT_DYNSYM) {
    // Repair a missing link when the file has exactly one symbol table.
    uint32_t found = 0;
    for (uint32_t i = 1; i < num_sec; ++i) {
      uint32_t ty = t->elf_sect_ptr[i]->sh_type;
      if (ty == SHT_SYMTAB || ty == SHT_DYNSYM) {
        // Two candidates leave no way to choose, so the link stays as it is.
        if (found != 0) {
          found = 0;
          break;
        }
        found = i;
      }
    }
    if (found != 0)
      hdr->sh_link = found;
  }
  // Making the symbol table sets t->symtab_section, which the test below compares with the link.
  if (t->elf_sect_ptr[hdr->sh_link]->sh_type == SHT_SYMTAB &&
      !section_from_shdr(abfd, hdr->sh_link))
    return false;
  // An allocated relocation table of an executable or shared object is
  // part of the program image (a static program's .rel.plt holds the
  // IRELATIVE relocations its start-up code applies), so it stays a section
  // that is loaded with the rest, and is not read as link-time relocations.
  bool loaded_table = (hdr->sh_flags & SHF_ALLOC) != 0 &&
                      (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0;
  if (loaded_table || hdr->sh_link != t->symtab_section || hdr->sh_info == 0 ||
      hdr->sh_info >= num_sec || hdr->sh_info == shindex || hdr->sh_entsize == 0)
    return _kox_elf_make_section_from_shdr(abfd, hdr, name);
  // The target may stand later in the header table, so it is made now; the count and flags below
  // are stored in it.
  if (!section_from_shdr(abfd, hdr->sh_info))
    return false;
  kox_section *target_sect = kox_section_from_elf_index(abfd, hdr->sh_info);
  if (target_sect == nullptr) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  elf_section_record *esd = elf_section_data(target_sect);
  Elf_Internal_Shdr *hdr2;
  // A type of 0 marks the first slot as free. A section can carry two tables, for instance one REL
  // and one RELA; a third is refused.
  if (esd->rel_hdr.sh_type == 0) {
    hdr2 = &esd->rel_hdr;
  } else if (esd->rel_hdr2 == nullptr) {
    hdr2 = static_cast<Elf_Internal_Shdr *>(kox_zalloc(abfd, sizeof(Elf_Internal_Shdr)));
    if (hdr2 == nullptr)
      return false;
    esd->rel_hdr2 = hdr2;
  } else {
    kox_assert("elf", __LINE__);
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  *hdr2 = *hdr;
  t->elf_sect_ptr[shindex] = hdr2;
  target_sect->flags |= KOX_SEC_HAS_RELOCS;
  // The entries are not read here; the section only learns where they are and how many there are.
  target_sect->relocations = nullptr;
  // Adds up over both tables: 0x30 bytes of 8-byte entries count as 6. The test above has excluded
  // an entry size of zero.
  target_sect->reloc_count += hdr->sh_size / hdr->sh_entsize;
  target_sect->reloc_file_offset = hdr->sh_offset;
  // An empty table says nothing about the format in use, so it does not change uses_rela.
  if (hdr->sh_size != 0)
    target_sect->uses_rela = hdr->sh_type == SHT_RELA;
  abfd->flags |= KOX_HAS_RELOCS;
  return true;
}

// A group section is named after its key symbol, not after its header. Members may be made before
// or after it: one made before is found here, and later ones are linked to it by setup_group.
bool group_header(kox *abfd, Elf_Internal_Shdr *hdr)
{
  const char *name = group_signature(abfd, hdr);
  if (name == nullptr)
    return false;
  if (!_kox_elf_make_section_from_shdr(abfd, hdr, name))
    return false;
  // Only a group whose list was read (at least a flag word and one member)
  // has members.
  if (hdr->group_members != nullptr) {
    if (hdr->group_flags & GRP_COMDAT)
      hdr->kox_section_ptr->flags |= KOX_SEC_LINK_ONCE;
    // Looks from the end of the list for a member that is already in a ring and lets the group
    // section enter the ring there.
    for (uint32_t k = hdr->group_member_count; k-- > 0;) {
      kox_section *m = hdr->group_members[k]->kox_section_ptr;
      if (m != nullptr && elf_section_data(m)->next_in_group != nullptr) {
        elf_section_data(hdr->kox_section_ptr)->next_in_group = m;
        break;
      }
    }
  }
  return true;
}

// Chooses the handling by section type. It is reached through section_from_shdr, whose mark stops
// circular links, so handlers must call that function and not this one. A type that neither this
// switch nor the back end handles is passed over without an error.
bool section_from_shdr_1(kox *abfd, uint32_t shindex)
{
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = t->elf_sect_ptr[shindex];
  const char *name = section_name(abfd, hdr);
  if (name == nullptr)
    return false;
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  switch (hdr->sh_type) {
  case SHT_NULL:
  // These types give no section, which is not an error.
  case SHT_SHLIB: return true;
  case SHT_PROGBITS:
  case SHT_NOTE:
  case SHT_NOBITS:
  case SHT_HASH:
  case SHT_INIT_ARRAY:
  case SHT_FINI_ARRAY:
  case SHT_PREINIT_ARRAY:
  case SHT_GNU_LIBLIST: return _kox_elf_make_section_from_shdr(abfd, hdr, name);
  case SHT_DYNAMIC: {
    if (!_kox_elf_make_section_from_shdr(abfd, hdr, name))
      return false;
    Elf_Internal_Shdr *linked = header_at(abfd, hdr->sh_link);
    // A dynamic section whose link is no string table borrows the link of the dynamic symbol
    // table, as both use the same strings. The header search serves the case that the dynamic
    // symbol table has not been processed yet. dynsymcount holds a section number here.
    if (linked == nullptr || linked->sh_type != SHT_STRTAB) {
      uint32_t dynsymcount = t->dynsymtab_section;
      for (uint32_t i = 1; dynsymcount == 0 && i < t->num_elf_sections; ++i)
        if (t->elf_sect_ptr[i]->sh_type == SHT_DYNSYM)
          dynsymcount = i;
      if (dynsymcount != 0) {
        hdr->sh_link = t->elf_sect_ptr[dynsymcount]->sh_link;
        // this_hdr was copied when the section was made, so the corrected link is stored there
        // too.
        elf_section_data(hdr->kox_section_ptr)->this_hdr.sh_link = hdr->sh_link;
      }
    }
    return true;
  }
  case SHT_SYMTAB: return symtab_header(abfd, shindex, hdr, name, false);
  case SHT_DYNSYM: return symtab_header(abfd, shindex, hdr, name, true);
  case SHT_SYMTAB_SHNDX:
    // Usually true once the symbol table has been processed, as symtab_header takes its index
    // table along.
    if (t->symtab_shndx_section == shindex)
      return true;
    // An index table is accepted only for the recorded static symbol table. The test for 0 covers
    // a link of 0 in a file where no such table was recorded.
    if (!section_from_shdr(abfd, hdr->sh_link) || hdr->sh_link != t->symtab_section ||
        t->symtab_section == 0) {
      kox_set_error(kox_error_wrong_format);
      return false;
    }
    t->symtab_shndx_section = shindex;
    t->symtab_shndx_hdr = *hdr;
    t->elf_sect_ptr[shindex] = &t->symtab_shndx_hdr;
    return true;
  case SHT_STRTAB: return strtab_header(abfd, shindex, hdr, name);
  case SHT_REL:
  case SHT_RELA: return reloc_header(abfd, shindex, hdr, name);
  case SHT_GNU_verdef:
    // Version sections are recorded for later reading, definitions and needs by
    // _kox_elf_slurp_version_tables, and also become sections.
    t->dynverdef_section = shindex;
    t->dynverdef_hdr = *hdr;
    return _kox_elf_make_section_from_shdr(abfd, hdr, name);
  case SHT_GNU_versym:
    t->dynversym_section = shindex;
    t->dynversym_hdr = *hdr;
    return _kox_elf_make_section_from_shdr(abfd, hdr, name);
  case SHT_GNU_verneed:
    t->dynverref_section = shindex;
    t->dynverref_hdr = *hdr;
    return _kox_elf_make_section_from_shdr(abfd, hdr, name);
  case SHT_GROUP: return group_header(abfd, hdr);
  default:
    if (bed->elf_backend_section_from_shdr != nullptr)
      return bed->elf_backend_section_from_shdr(abfd, hdr, name);
    return true;
  }
}

// Turns one header into a section, refusing headers whose links lead back
// to a header still being processed.
bool section_from_shdr(kox *abfd, uint32_t shindex)
{
  elf_file_record *t = elf_tdata(abfd);
  if (shindex >= t->num_elf_sections) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  // One byte per header, set while that header is being processed. The array is allocated at first
  // use and starts out zeroed.
  if (t->sections_being_created == nullptr) {
    t->sections_being_created = static_cast<unsigned char *>(kox_zalloc(abfd, t->num_elf_sections));
    if (t->sections_being_created == nullptr)
      return false;
  }
  // With header 5 linking to 7 and 7 back to 5, the second visit to 5 ends here instead of
  // recursing without end.
  if (t->sections_being_created[shindex]) {
    (*_kox_error_handler)(_("%B: section header %u links to itself"), abfd, shindex);
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  t->sections_being_created[shindex] = 1;
  bool ok = section_from_shdr_1(abfd, shindex);
  // Cleared after a failure too: the mark means in progress, not done. A repeated call for a
  // finished header is recognised by the handlers themselves.
  t->sections_being_created[shindex] = 0;
  return ok;
}

} // namespace

bool kox_section_from_shdr(kox *abfd, uint32_t shindex)
{
  return section_from_shdr(abfd, shindex);
}

// ---------------------------------------------------------------------------
// Sections from program headers.

bool _kox_elf_make_section_from_phdr(kox *abfd, Elf_Internal_Phdr *hdr, int index,
                                     const char *type_name)
{
  // A segment with more memory than file bytes is split in two: type load, index 2, p_filesz 0x200
  // and p_memsz 0x500 give load2a with 0x200 bytes of contents and load2b with 0x300 bytes at
  // p_vaddr + 0x200.
  bool split = hdr->p_memsz > 0 && hdr->p_filesz > 0 && hdr->p_memsz > hdr->p_filesz;
  std::string namebuf = std::string(type_name) + std::to_string(index) + (split ? "a" : "");
  // Copies the name into memory of the handle, as the std::string is gone when this function
  // returns.
  auto make = [&](const std::string &nm) -> kox_section * {
    char *name = static_cast<char *>(_kox_alloc_array(abfd, nm.size() + 1, 1, false));
    if (name == nullptr)
      return nullptr;
    memcpy(name, nm.c_str(), nm.size() + 1);
    return kox_make_section(abfd, name);
  };
  kox_section *newsect = make(namebuf);
  if (newsect == nullptr)
    return false;
  newsect->vma = hdr->p_vaddr;
  newsect->lma = hdr->p_paddr;
  newsect->size = hdr->p_filesz;
  newsect->file_offset = hdr->p_offset;
  newsect->flags |= KOX_SEC_HAS_CONTENTS;
  newsect->alignment_power = kox_log2(hdr->p_align);
  if (hdr->p_type == PT_LOAD) {
    newsect->flags |= KOX_SEC_ALLOCATED | KOX_SEC_LOADED;
    if (hdr->p_flags & PF_X)
      newsect->flags |= KOX_SEC_CODE;
  }
  if ((hdr->p_flags & PF_W) == 0)
    newsect->flags |= KOX_SEC_READ_ONLY;
  if (split) {
    newsect = make(std::string(type_name) + std::to_string(index) + "b");
    if (newsect == nullptr)
      return false;
    // The second part has no bytes in the file, so it gets neither the contents flag nor the
    // loaded flag.
    newsect->vma = hdr->p_vaddr + hdr->p_filesz;
    newsect->lma = hdr->p_paddr + hdr->p_filesz;
    newsect->size = hdr->p_memsz - hdr->p_filesz;
    if (hdr->p_type == PT_LOAD) {
      newsect->flags |= KOX_SEC_ALLOCATED;
      if (hdr->p_flags & PF_X)
        newsect->flags |= KOX_SEC_CODE;
    }
    if ((hdr->p_flags & PF_W) == 0)
      newsect->flags |= KOX_SEC_READ_ONLY;
  }
  return true;
}

bool kox_section_from_phdr(kox *abfd, Elf_Internal_Phdr *hdr, int index)
{
  const char *type_name;
  switch (hdr->p_type) {
  case PT_NULL: type_name = "null"; break;
  case PT_LOAD: type_name = "load"; break;
  case PT_DYNAMIC: type_name = "dynamic"; break;
  case PT_INTERP: type_name = "interp"; break;
  case PT_NOTE: type_name = "note"; break;
  case PT_SHLIB: type_name = "shlib"; break;
  case PT_PHDR: type_name = "phdr"; break;
  case PT_GNU_EH_FRAME: type_name = "eh_frame_hdr"; break;
  case PT_GNU_STACK: type_name = "stack"; break;
  case PT_GNU_RELRO: type_name = "relro"; break;
  // An unlisted type goes to the back end when that has a handler, whose result is final;
  // otherwise it becomes a section named segment plus its index.
  default: {
    const elf_backend_record *bed = get_elf_backend_data(abfd);
    if (bed->elf_backend_section_from_phdr != nullptr)
      return bed->elf_backend_section_from_phdr(abfd, hdr, index);
    type_name = "segment";
  }
  }
  if (!_kox_elf_make_section_from_phdr(abfd, hdr, index, type_name))
    return false;
  // Notes are read in addition to making the section, and a failure there fails the whole call.
  if (hdr->p_type == PT_NOTE && !elfcore_read_notes(abfd, hdr->p_offset, hdr->p_filesz))
    return false;
  return true;
}

// Returns the section that defines symbol R_SYMNDX, or SEC when the symbol lies in no ordinary
// section or no section was made for its header. Null means that the symbol cannot be read. Each
// lookup would otherwise read one symbol from the file, so results are kept in a cache of 32
// slots.
kox_section *kox_section_from_r_symndx(kox *abfd, sym_sec_cache *cache, kox_section *sec,
                                       unsigned long r_symndx)
{
  // Symbols 5 and 37 share slot 5, so the stored index must be compared before a slot is used.
  unsigned ent = r_symndx % 32;
  if (cache->abfd != abfd || cache->indx[ent] != r_symndx) {
    if (cache->abfd != abfd) {
      // Filling with -1 bytes gives an index that no real symbol has, so nothing kept from the
      // previous file can match.
      memset(cache->indx, -1, sizeof cache->indx);
      cache->abfd = abfd;
    }
    Elf_Internal_Shdr *symtab_hdr = &elf_tdata(abfd)->symtab_hdr;
    Elf_Internal_Sym isym;
    unsigned char esym[16];
    unsigned char eshndx[4];
    if (kox_elf_get_elf_syms(abfd, symtab_hdr, 1, r_symndx, &isym, esym, eshndx) == nullptr)
      return nullptr;
    // Stored only after a successful read, so a failure does not leave a wrong entry behind.
    cache->indx[ent] = r_symndx;
    cache->sec[ent] = sec;
    if (kox_elf_sym_in_section(&isym)) {
      if (kox_section *s = kox_section_from_elf_index(abfd, isym.st_shndx))
        cache->sec[ent] = s;
    }
  }
  return cache->sec[ent];
}

// ---------------------------------------------------------------------------
// Symbols.

bool kox_elf_read_raw_symbols(kox *ibfd, Elf_Internal_Shdr *symtab_hdr, size_t symcount,
                              size_t symoffset, void *extsym_buf, void *extshndx_buf,
                              elf_raw_symbols *out)
{
  // indexes stays null when no index table applies, which is no error. On success the pointers
  // lead either into the caller's buffers or into memory owned by *out, which must then live as
  // long as they are used.
  out->records = nullptr;
  out->indexes = nullptr;
  // Written with a subtraction because symcount + symoffset could wrap. A table of 0x50 bytes
  // holds 5 symbols, so 2 from offset 3 pass and 2 from offset 4 do not.
  if (symtab_hdr->sh_size / 16 < symcount || symtab_hdr->sh_size / 16 - symcount < symoffset) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  uint64_t pos = static_cast<uint64_t>(symtab_hdr->sh_offset) + symoffset * 16;
  uint64_t amt = symcount * uint64_t{16};
  // Checked before the buffer is allocated, so a damaged size cannot ask for more memory than the
  // file is long.
  if (!_kox_fits_in_file(ibfd, pos, amt)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  // The read fills the buffer whole: it is not cleared first.
  unsigned char *extsym = static_cast<unsigned char *>(extsym_buf);
  if (extsym == nullptr) {
    out->records_owned.reset(new unsigned char[amt]);
    extsym = out->records_owned.get();
  }
  if (!_kox_read_at(ibfd, static_cast<file_ptr>(pos), extsym, static_cast<kox_size_type>(amt)))
    return false;
  out->records = extsym;

  // The extended-index table serves the static symbol table only.
  elf_file_record *t = elf_tdata(ibfd);
  Elf_Internal_Shdr *shndx_hdr = nullptr;
  // Compared by address: a caller that passes its own copy of the header gets no extended indexes.
  if (symtab_hdr == &t->symtab_hdr && t->symtab_shndx_hdr.sh_size != 0)
    shndx_hdr = &t->symtab_shndx_hdr;
  if (shndx_hdr != nullptr) {
    uint64_t spos = static_cast<uint64_t>(shndx_hdr->sh_offset) + symoffset * 4;
    uint64_t samt = symcount * uint64_t{4};
    // The index table has one 4-byte entry per symbol at the same position, so it must reach as
    // far as the symbols asked for.
    if (shndx_hdr->sh_size / 4 < symoffset + symcount || !_kox_fits_in_file(ibfd, spos, samt)) {
      kox_set_error(kox_error_file_truncated);
      return false;
    }
    unsigned char *extshndx = static_cast<unsigned char *>(extshndx_buf);
    // The caller's index buffer serves a single symbol; for more than one the vector is used even
    // when a buffer was given.
    if (extshndx == nullptr || symcount > 1) {
      out->indexes_owned.resize(samt);
      extshndx = out->indexes_owned.data();
    }
    if (!_kox_read_at(ibfd, static_cast<file_ptr>(spos), extshndx,
                      static_cast<kox_size_type>(samt)))
      return false;
    out->indexes = extshndx;
  }
  return true;
}

void kox_elf_report_missing_index_table(kox *abfd, size_t symindex)
{
  (*_kox_error_handler)(
      _("%B: symbol %lu uses an extended section index but the file has no index table"), abfd,
      static_cast<unsigned long>(symindex));
}

// Reads SYMCOUNT symbols from number SYMOFFSET on and converts them to host form. Without
// INTSYM_BUF the result comes from malloc and the caller frees it. A count of zero returns
// INTSYM_BUF unchanged, so null is not an error then; with a positive count it is.
Elf_Internal_Sym *kox_elf_get_elf_syms(kox *ibfd, Elf_Internal_Shdr *symtab_hdr, size_t symcount,
                                       size_t symoffset, Elf_Internal_Sym *intsym_buf,
                                       void *extsym_buf, void *extshndx_buf)
{
  if (symcount == 0)
    return intsym_buf;
  elf_raw_symbols raw;
  if (!kox_elf_read_raw_symbols(ibfd, symtab_hdr, symcount, symoffset, extsym_buf, extshndx_buf,
                                &raw))
    return nullptr;

  Elf_Internal_Sym *out = intsym_buf;
  bool allocated = false;
  if (out == nullptr) {
    out = static_cast<Elf_Internal_Sym *>(malloc(symcount * sizeof(Elf_Internal_Sym)));
    if (out == nullptr) {
      kox_set_error(kox_error_no_memory);
      return nullptr;
    }
    allocated = true;
  }
  for (size_t i = 0; i < symcount; ++i) {
    // Fails for a symbol that needs an extended section index when there is no index entry for it.
    if (!kox_elf32_swap_symbol_in(ibfd, raw.records + i * 16,
                                  raw.indexes ? raw.indexes + i * 4 : nullptr, &out[i])) {
      kox_elf_report_missing_index_table(ibfd, symoffset + i);
      // A buffer passed in by the caller remains the caller's to free.
      if (allocated)
        free(out);
      return nullptr;
    }
  }
  return out;
}

// A nameless section symbol takes the name of its section, so both the offset and the string table
// are switched to those of the section name. Other symbols use the string table linked from the
// static symbol table, so this function does not suit dynamic symbols.
const char *kox_elf_local_sym_name(kox *abfd, const Elf_Internal_Sym *isym)
{
  uint32_t iname = isym->st_name;
  uint32_t shindex = elf_tdata(abfd)->symtab_hdr.sh_link;
  if (iname == 0 && st_type(isym->st_info) == STT_SECTION && kox_elf_sym_in_section(isym)) {
    Elf_Internal_Shdr *hdr = header_at(abfd, isym->st_shndx);
    if (hdr != nullptr) {
      iname = hdr->sh_name;
      shindex = elf_tdata(abfd)->ehdr.e_shstrndx;
    }
  }
  return kox_elf_string_from_elf_section(abfd, shindex, iname);
}

// Room for the symbol pointers of table HDR.  A table that does not fit in
// the file is refused here, before a caller sizes an array by it.
static long symtab_upper_bound(kox *abfd, const Elf_Internal_Shdr *hdr)
{
  if (hdr->sh_size != 0 &&
      !_kox_fits_in_file(abfd, static_cast<uint64_t>(hdr->sh_offset), hdr->sh_size)) {
    kox_set_error(kox_error_file_truncated);
    return -1;
  }
  uint64_t symcount = hdr->sh_size / 16;
  // Entry 0 of an ELF symbol table is the null symbol and needs no pointer, but the list needs one
  // null pointer at its end: 0x40 bytes are 4 entries, giving 3 symbols and the terminator. An
  // empty table still gets room for the terminator.
  uint64_t n = (symcount > 0 ? symcount - 1 : 0) + 1;
  return static_cast<long>(n * sizeof(kox_symbol *));
}

long _kox_elf_get_symtab_upper_bound(kox *abfd)
{
  return symtab_upper_bound(abfd, &elf_tdata(abfd)->symtab_hdr);
}

// A file without a dynamic symbol table is an error here, unlike one whose table is empty.
long _kox_elf_get_dynamic_symtab_upper_bound(kox *abfd)
{
  if (elf_tdata(abfd)->dynsymtab_section == 0) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  return symtab_upper_bound(abfd, &elf_tdata(abfd)->dynsymtab_hdr);
}

// The back end fills ALLOCATION and returns the count, negative on failure; symbol_count changes
// only on success.
long _kox_elf_canonicalize_symtab(kox *abfd, kox_symbol **allocation)
{
  long symcount = get_elf_backend_data(abfd)->s->slurp_symbol_table(abfd, allocation, false);
  if (symcount >= 0)
    abfd->symbol_count = static_cast<uint32_t>(symcount);
  return symcount;
}

long _kox_elf_canonicalize_dynamic_symtab(kox *abfd, kox_symbol **allocation)
{
  if (elf_tdata(abfd)->dynsymtab_section == 0) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  long symcount = get_elf_backend_data(abfd)->s->slurp_symbol_table(abfd, allocation, true);
  if (symcount >= 0)
    abfd->dynamic_symbol_count = static_cast<uint32_t>(symcount);
  return symcount;
}

// Allocates the larger ELF record and returns the generic symbol inside it. elf_find_function
// casts such a pointer back to the record, so a symbol handed to it must have been allocated at
// this size.
kox_symbol *_kox_elf_make_empty_symbol(kox *abfd)
{
  auto *newsym = static_cast<elf_symbol_record *>(kox_zalloc(abfd, sizeof(elf_symbol_record)));
  if (newsym == nullptr)
    return nullptr;
  newsym->symbol.owner = abfd;
  return &newsym->symbol;
}

void _kox_elf_get_symbol_info(kox *, kox_symbol *symbol, symbol_info *ret)
{
  kox_symbol_info(symbol, ret);
}

// True for names that start with .L, with two dots, or with _.L_. Each character is tested only
// after the one before it matched, so a short name is not read past its NUL.
bool _kox_elf_is_local_label_name(kox *, const char *name)
{
  if (name[0] == '.' && (name[1] == 'L' || name[1] == '.'))
    return true;
  return name[0] == '_' && name[1] == '.' && name[2] == 'L' && name[3] == '_';
}

void *_kox_elf_get_lineno(kox *, kox_symbol *)
{
  _kox_abort("elf", __LINE__, "_kox_elf_get_lineno");
}

// The standard ELF hash, which files also store in their hash tables and version records, so its
// results must not change. Characters are taken as unsigned. "ab" gives 0x61, then 0x610 + 0x62 =
// 0x672.
unsigned long kox_elf_hash(const char *namearg)
{
  const unsigned char *name = reinterpret_cast<const unsigned char *>(namearg);
  uint32_t h = 0;
  unsigned ch;
  while ((ch = *name++) != '\0') {
    h = (h << 4) + ch;
    // The top four bits are folded into bits 4 to 7 and then cleared, which keeps h within 28
    // bits, so the next shift loses none.
    uint32_t g = h & 0xf0000000u;
    if (g != 0) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  return h;
}

// ---------------------------------------------------------------------------
// Symbol versions.

namespace {

// The whole contents of version section HDR, checked against the file.
bool read_whole(kox *abfd, const Elf_Internal_Shdr *hdr, std::vector<unsigned char> &out)
{
  if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(hdr->sh_offset), hdr->sh_size)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  out.resize(hdr->sh_size);
  return _kox_read_at(abfd, hdr->sh_offset, out.data(), hdr->sh_size);
}

// Returns false so that a caller can report the damage and leave in one statement.
bool bad_version_section(kox *abfd)
{
  (*_kox_error_handler)(_("%B: malformed symbol version section"), abfd);
  kox_set_error(kox_error_wrong_format);
  return false;
}

// Builds t->verdef, an array indexed by version number minus 1, and links the filled entries in
// file order through vd_nextdef. Two passes are needed because the highest number gives the size
// of the array; a number without a record keeps a zeroed entry.
bool slurp_verdefs(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = &t->dynverdef_hdr;
  std::vector<unsigned char> contents;
  if (!read_whole(abfd, hdr, contents))
    return false;
  byte_reader view(contents.data(), contents.size());
  // First pass: the highest version index.
  uint32_t maxidx = 0;
  uint64_t off = 0;
  for (uint32_t i = 0; i < hdr->sh_info; ++i) {
    // The result is null when 20 bytes, the size of one record, do not fit at this offset. The
    // offset is kept in 64 bits so that adding 32-bit steps from the file does not wrap it back
    // into range.
    const unsigned char *p = view.at(off, 20);
    if (p == nullptr)
      return bad_version_section(abfd);
    // The top bit is a flag and no part of the number, so it is masked off before the number is
    // used as an index.
    uint32_t ndx = H_GET_16(abfd, p + 4) & 0x7fff;
    maxidx = std::max(maxidx, ndx);
    uint32_t next = H_GET_32(abfd, p + 16);
    if (next == 0)
      break;
    off += next;
  }
  // With no usable number verdef stays null, and the section counts as holding no definitions.
  if (maxidx == 0)
    return true;
  t->verdef = static_cast<Elf_Internal_Verdef *>(
      _kox_alloc_array(abfd, maxidx, sizeof(Elf_Internal_Verdef), true));
  if (t->verdef == nullptr)
    return false;
  t->cverdefs = maxidx;
  Elf_Internal_Verdef *previous = nullptr;
  off = 0;
  for (uint32_t i = 0; i < hdr->sh_info; ++i) {
    const unsigned char *p = view.at(off, 20);
    if (p == nullptr)
      return bad_version_section(abfd);
    uint32_t ndx = H_GET_16(abfd, p + 4) & 0x7fff;
    uint32_t next = H_GET_32(abfd, p + 16);
    // Number 0 would lead to slot -1, so such a record is skipped, though its link to the next one
    // is still followed.
    if (ndx != 0) {
      Elf_Internal_Verdef *iverdef = &t->verdef[ndx - 1];
      iverdef->vd_version = H_GET_16(abfd, p);
      iverdef->vd_flags = H_GET_16(abfd, p + 2);
      iverdef->vd_ndx = static_cast<uint16_t>(H_GET_16(abfd, p + 4));
      iverdef->vd_cnt = H_GET_16(abfd, p + 6);
      iverdef->vd_hash = H_GET_32(abfd, p + 8);
      iverdef->vd_aux = H_GET_32(abfd, p + 12);
      iverdef->vd_next = next;
      iverdef->vd_kox = abfd;
      if (iverdef->vd_cnt != 0) {
        iverdef->vd_auxptr = static_cast<Elf_Internal_Verdaux *>(
            _kox_alloc_array(abfd, iverdef->vd_cnt, sizeof(Elf_Internal_Verdaux), true));
        if (iverdef->vd_auxptr == nullptr)
          return false;
      }
      // vd_aux counts from the start of this record, vda_next from the start of the current
      // auxiliary entry.
      uint64_t aoff = off + iverdef->vd_aux;
      for (uint32_t j = 0; j < iverdef->vd_cnt; ++j) {
        const unsigned char *a = view.at(aoff, 8);
        if (a == nullptr)
          return bad_version_section(abfd);
        Elf_Internal_Verdaux *aux = &iverdef->vd_auxptr[j];
        aux->vda_name = H_GET_32(abfd, a);
        aux->vda_next = H_GET_32(abfd, a + 4);
        aux->vda_nodename = kox_elf_string_from_elf_section(abfd, hdr->sh_link, aux->vda_name);
        if (aux->vda_nodename == nullptr)
          return false;
        // The in-memory list is built from vd_cnt; vda_next is a distance in bytes within the
        // file.
        aux->vda_nextptr = j + 1 < iverdef->vd_cnt ? aux + 1 : nullptr;
        aoff += aux->vda_next;
      }
      // The first auxiliary entry names the version itself; further ones name its parents.
      iverdef->vd_nodename = iverdef->vd_cnt ? iverdef->vd_auxptr[0].vda_nodename : nullptr;
      if (previous != nullptr)
        previous->vd_nextdef = iverdef;
      previous = iverdef;
    }
    if (next == 0)
      break;
    off += next;
  }
  if (previous != nullptr)
    previous->vd_nextdef = nullptr;
  return true;
}

// Builds t->verref, one entry per needed file in file order, each with an array of the versions
// wanted from it. Names come from the string table that the section links to. A failure can leave
// the array partly filled; _kox_elf_slurp_version_tables then drops it.
bool slurp_verneeds(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = &t->dynverref_hdr;
  std::vector<unsigned char> contents;
  if (!read_whole(abfd, hdr, contents))
    return false;
  byte_reader view(contents.data(), contents.size());
  // Every need record occupies 16 bytes: a count beyond that is damage.
  if (hdr->sh_info > contents.size() / 16)
    return bad_version_section(abfd);
  // No records: the list stays empty (a pool block for zero records would
  // give the list a head pointing at nothing).
  if (hdr->sh_info == 0)
    return true;
  t->verref = static_cast<Elf_Internal_Verneed *>(
      _kox_alloc_array(abfd, hdr->sh_info, sizeof(Elf_Internal_Verneed), true));
  if (t->verref == nullptr)
    return false;
  t->cverrefs = hdr->sh_info;
  uint64_t off = 0;
  for (uint32_t i = 0; i < hdr->sh_info; ++i) {
    const unsigned char *p = view.at(off, 16);
    if (p == nullptr)
      return bad_version_section(abfd);
    Elf_Internal_Verneed *iverneed = &t->verref[i];
    iverneed->vn_version = H_GET_16(abfd, p);
    iverneed->vn_cnt = H_GET_16(abfd, p + 2);
    iverneed->vn_file = H_GET_32(abfd, p + 4);
    iverneed->vn_aux = H_GET_32(abfd, p + 8);
    iverneed->vn_next = H_GET_32(abfd, p + 12);
    iverneed->vn_kox = abfd;
    iverneed->vn_filename = kox_elf_string_from_elf_section(abfd, hdr->sh_link, iverneed->vn_file);
    if (iverneed->vn_filename == nullptr)
      return false;
    // An auxiliary entry takes 16 bytes, so a section of 64 bytes can hold at most 4. Testing this
    // first keeps a bad count from causing a large allocation.
    if (iverneed->vn_cnt > contents.size() / 16)
      return bad_version_section(abfd);
    if (iverneed->vn_cnt != 0) {
      iverneed->vn_auxptr = static_cast<Elf_Internal_Vernaux *>(
          _kox_alloc_array(abfd, iverneed->vn_cnt, sizeof(Elf_Internal_Vernaux), true));
      if (iverneed->vn_auxptr == nullptr)
        return false;
    }
    uint64_t aoff = off + iverneed->vn_aux;
    for (uint32_t j = 0; j < iverneed->vn_cnt; ++j) {
      const unsigned char *a = view.at(aoff, 16);
      if (a == nullptr)
        return bad_version_section(abfd);
      Elf_Internal_Vernaux *aux = &iverneed->vn_auxptr[j];
      aux->vna_hash = H_GET_32(abfd, a);
      aux->vna_flags = H_GET_16(abfd, a + 4);
      aux->vna_other = H_GET_16(abfd, a + 6);
      aux->vna_name = H_GET_32(abfd, a + 8);
      aux->vna_next = H_GET_32(abfd, a + 12);
      aux->vna_nodename = kox_elf_string_from_elf_section(abfd, hdr->sh_link, aux->vna_name);
      if (aux->vna_nodename == nullptr)
        return false;
      aux->vna_nextptr = j + 1 < iverneed->vn_cnt ? aux + 1 : nullptr;
      aoff += aux->vna_next;
    }
    // The list runs by record count, so it stays within the entries allocated above.
    iverneed->vn_nextref = i + 1 < hdr->sh_info ? iverneed + 1 : nullptr;
    off += iverneed->vn_next;
  }
  return true;
}

} // namespace

// Reads the version definitions and the version needs. Each is passed over when its table is
// already there or when the file has no such section, so the function can be called before every
// use of the tables.
bool _kox_elf_slurp_version_tables(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  // A table that fails part way is dropped: later callers would otherwise
  // take the half-filled table for a complete one.
  if (t->dynverdef_section != 0 && t->verdef == nullptr && !slurp_verdefs(abfd)) {
    t->verdef = nullptr;
    t->cverdefs = 0;
    return false;
  }
  if (t->dynverref_section != 0 && t->verref == nullptr && !slurp_verneeds(abfd)) {
    t->verref = nullptr;
    t->cverrefs = 0;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Source lines.

namespace {

// Finds the function around OFFSET by symbol values: among the function and untyped symbols of
// SECTION, the one with the highest value not above OFFSET. With functions at 0x100 and 0x180,
// offset 0x17c gives the first. Symbol sizes are not looked at, so an offset in a gap belongs to
// the function before it. SYMBOLS must end with a null pointer.
bool elf_find_function(kox_section *section, kox_symbol **symbols, kox_vma offset,
                       const char **filename_ptr, const char **functionname_ptr)
{
  const char *filename = nullptr;
  kox_symbol *func = nullptr;
  kox_vma low_func = 0;
  for (kox_symbol **p = symbols; *p != nullptr; ++p) {
    auto *q = reinterpret_cast<elf_symbol_record *>(*p);
    switch (st_type(q->internal_elf_sym.st_info)) {
    case STT_FILE: filename = q->symbol.name; break;
    case STT_NOTYPE:
    case STT_FUNC:
      // With equal values the later symbol wins, because the comparison is >= and not >.
      if (q->symbol.section == section && q->symbol.value >= low_func &&
          q->symbol.value <= offset) {
        func = &q->symbol;
        low_func = q->symbol.value;
      }
      break;
    }
  }
  if (func == nullptr)
    return false;
  if (filename_ptr)
    *filename_ptr = filename;
  if (functionname_ptr)
    *functionname_ptr = func->name;
  return true;
}

} // namespace

bool _kox_elf_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols,
                                kox_vma offset, const char **filename_ptr,
                                const char **functionname_ptr, unsigned *line_ptr)
{
  // DWARF 1, then DWARF 2, then stabs; the symbol table fills in what the
  // debugging information leaves open.
  if (_kox_dwarf1_find_nearest_line(abfd, section, symbols, offset, filename_ptr, functionname_ptr,
                                    line_ptr) ||
      _kox_dwarf2_find_nearest_line(abfd, section, symbols, offset, filename_ptr, functionname_ptr,
                                    line_ptr, 0, &elf_tdata(abfd)->dwarf2_find_line_info)) {
    // Only gaps are filled: a file name from the debugging information is kept.
    if (*functionname_ptr == nullptr && symbols != nullptr) {
      const char *file = nullptr;
      elf_find_function(section, symbols, offset, &file, functionname_ptr);
      if (*filename_ptr == nullptr)
        *filename_ptr = file;
    }
    return true;
  }
  bool found = false;
  // False here means that the lookup itself failed; a line that was merely not there is told by
  // found.
  if (!_kox_stab_section_find_nearest_line(abfd, symbols, section, offset, &found, filename_ptr,
                                           functionname_ptr, line_ptr, &elf_tdata(abfd)->line_info))
    return false;
  // A stabs answer with neither function nor line is too little, so the symbol table is tried as
  // well.
  if (found && (*functionname_ptr != nullptr || *line_ptr != 0))
    return true;
  if (symbols == nullptr)
    return false;
  // The symbol table knows no line numbers, so the line is set to 0 after a match.
  if (!elf_find_function(section, symbols, offset, filename_ptr, functionname_ptr))
    return false;
  *line_ptr = 0;
  return true;
}

// ---------------------------------------------------------------------------
// Synthetic "@plt" symbols.

long _kox_elf_get_synthetic_symtab(kox *abfd, long, kox_symbol **, long dynsymcount,
                                   kox_symbol **dynsyms, kox_symbol **ret)
{
  *ret = nullptr;
  // The result is -1 for an error, 0 when the file gives no such symbols, and otherwise their
  // number, with *ret set to a block the caller frees. A file without a PLT, or one whose back end
  // cannot place the entries, is not an error.
  if ((abfd->flags & (KOX_DYNAMIC_OBJECT | KOX_EXECUTABLE)) == 0)
    return 0;
  if (dynsymcount <= 0)
    return 0;
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  if (bed->plt_sym_val == nullptr)
    return 0;
  const char *relplt_name = bed->relplt_name;
  if (relplt_name == nullptr)
    relplt_name = bed->default_use_rela_p ? ".rela.plt" : ".rel.plt";
  kox_section *relplt = kox_get_section_by_name(abfd, relplt_name);
  if (relplt == nullptr)
    return 0;
  Elf_Internal_Shdr *hdr = &elf_section_data(relplt)->this_hdr;
  // The relocations must refer to the dynamic symbol table, since they are resolved through
  // DYNSYMS. The entry size is checked because it is divided by below.
  if (hdr->sh_link != elf_tdata(abfd)->dynsymtab_section ||
      (hdr->sh_type != SHT_REL && hdr->sh_type != SHT_RELA) || hdr->sh_entsize == 0)
    return 0;
  kox_section *plt = kox_get_section_by_name(abfd, ".plt");
  if (plt == nullptr)
    return 0;
  // Fills relplt->relocations, on which both loops below depend.
  if (!kox_elf32_slurp_reloc_table(abfd, relplt, dynsyms, true))
    return -1;
  // The back end may read the entries themselves to tell which relocation
  // each belongs to; a PLT whose bytes cannot be read (or that claims more
  // bytes than the file has) is left to its rule of numbering.
  std::vector<unsigned char> plt_bytes;
  byte_reader plt_view;
  kox_size_type filesize = kox_get_size(abfd);
  if ((plt->flags & KOX_SEC_HAS_CONTENTS) != 0 && plt->size != 0 && filesize != 0 &&
      plt->size <= filesize) {
    plt_bytes.resize(plt->size);
    if (kox_get_section_contents(abfd, plt, plt_bytes.data(), 0, plt->size))
      plt_view = kox_data_reader(abfd, plt_bytes.data(), plt_bytes.size());
  }
  // Null tells the back end that there are no bytes to look at and that it must go by the number
  // of the entry.
  const byte_reader *contents = plt_view.size() != 0 ? &plt_view : nullptr;
  size_t count = relplt->size / hdr->sh_entsize;
  // One block holds the symbols and, behind them, their names. sizeof "@plt" is 5 with the NUL, so
  // foo needs 3 + 5 = 8 bytes.
  size_t size = count * sizeof(kox_symbol);
  reloc_entry *p = relplt->relocations;
  for (size_t i = 0; p != nullptr && i < count; ++i, ++p)
    size += strlen((*p->sym_ptr_ptr)->name) + sizeof "@plt";
  auto *s = static_cast<kox_symbol *>(kox_malloc(size));
  if (s == nullptr)
    return -1;
  *ret = s;
  // Computed before s starts to move. count is an upper bound, so the names do not overlap the
  // symbols even when entries are skipped.
  char *names = reinterpret_cast<char *>(s + count);
  long n = 0;
  p = relplt->relocations;
  for (size_t i = 0; p != nullptr && i < count; ++i, ++p) {
    kox_vma addr = bed->plt_sym_val(static_cast<kox_vma>(i), plt, contents, p);
    // The back end answers -1 for a relocation it has no PLT address for; that one gets no symbol.
    if (addr == static_cast<kox_vma>(-1))
      continue;
    *s = **p->sym_ptr_ptr;
    // The copy keeps the other fields of the dynamic symbol but is moved to the PLT. plt_sym_val
    // gives an address, while a symbol's value counts from the start of its section.
    s->section = plt;
    s->value = addr - plt->vma;
    s->name = names;
    size_t len = strlen((*p->sym_ptr_ptr)->name);
    memcpy(names, (*p->sym_ptr_ptr)->name, len);
    memcpy(names + len, "@plt", sizeof "@plt");
    names += len + sizeof "@plt";
    ++s;
    ++n;
  }
  // No entry made a symbol: the caller gets no block to free.
  if (n == 0) {
    free(*ret);
    *ret = nullptr;
  }
  return n;
}

bool _kox_elf_close_and_cleanup(kox *abfd)
{
  // The writer frees its section-name table once written; a handle laid out
  // but never written still holds it.
  if (abfd->format == kox_object && abfd->format_data != nullptr) {
    elf_file_record *t = elf_tdata(abfd);
    if (t->strtab_ptr != nullptr) {
      _kox_elf_strtab_free(t->strtab_ptr);
      // Cleared so that a second call does not free the table again.
      t->strtab_ptr = nullptr;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Matching two copies of a section by the symbols they define.

namespace {

// Both pointers are borrowed: sym points into the vector filled by symbols_of_section, which must
// be neither resized nor destroyed while the pairs are in use.
struct named_sym {
  const char *name;
  const Elf_Internal_Sym *sym;
};

// The symbols of ELF section SHNDX of ABFD, paired with their names.
bool symbols_of_section(kox *abfd, uint32_t shndx, std::vector<Elf_Internal_Sym> &buf,
                        std::vector<named_sym> &out)
{
  Elf_Internal_Shdr *hdr = &elf_tdata(abfd)->symtab_hdr;
  size_t count = hdr->sh_size / 16;
  if (count == 0)
    return false;
  buf.resize(count);
  if (kox_elf_get_elf_syms(abfd, hdr, count, 0, buf.data(), nullptr, nullptr) == nullptr)
    return false;
  for (const Elf_Internal_Sym &s : buf)
    if (s.st_shndx == shndx) {
      const char *name = kox_elf_string_from_elf_section(abfd, hdr->sh_link, s.st_name);
      out.push_back({name ? name : "", &s});
    }
  // Sorted by name so that two files listing the same symbols in different order can be compared
  // entry by entry.
  std::sort(out.begin(), out.end(),
            [](const named_sym &a, const named_sym &b) { return strcmp(a.name, b.name) < 0; });
  // A section without symbols gives false: with nothing to compare, it is not taken as a match.
  return !out.empty();
}

} // namespace

// Decides whether two sections are copies of one another without reading their contents: two
// .gnu.linkonce sections by name, others by type, group name and the symbols defined in them.
// Values and sizes of the symbols are not compared.
bool kox_elf_match_symbols_in_sections(kox_section *sec1, kox_section *sec2)
{
  // 13 characters are .gnu.linkonce and 14 include the dot behind it, so .gnu.linkonce.t.foo is
  // compared as t.foo. The length test keeps name + 14 inside the string.
  if (strncmp(sec1->name, ".gnu.linkonce", 13) == 0 &&
      strncmp(sec2->name, ".gnu.linkonce", 13) == 0)
    return strlen(sec1->name) >= 14 && strlen(sec2->name) >= 14 &&
           strcmp(sec1->name + 14, sec2->name + 14) == 0;
  kox *bfd1 = sec1->owner, *bfd2 = sec2->owner;
  if (bfd1 == nullptr || bfd2 == nullptr || bfd1->target_vector->flavour != kox_flavour_elf ||
      bfd2->target_vector->flavour != kox_flavour_elf)
    return false;
  const Elf_Internal_Shdr &h1 = elf_section_data(sec1)->this_hdr;
  const Elf_Internal_Shdr &h2 = elf_section_data(sec2)->this_hdr;
  if (h1.sh_type != h2.sh_type)
    return false;
  // Group names count only when both sections are in groups; if one is not, the symbols decide.
  if ((h1.sh_flags & SHF_GROUP) && (h2.sh_flags & SHF_GROUP)) {
    const char *g1 = elf_section_data(sec1)->group_name, *g2 = elf_section_data(sec2)->group_name;
    if (g1 == nullptr || g2 == nullptr || strcmp(g1, g2) != 0)
      return false;
  }
  int idx1 = -1, idx2 = -1;
  // The ELF number of a section is found by searching for the header that leads to it; without
  // such a header there is no match.
  for (uint32_t i = 1; i < elf_tdata(bfd1)->num_elf_sections; ++i)
    if (elf_tdata(bfd1)->elf_sect_ptr[i]->kox_section_ptr == sec1)
      idx1 = static_cast<int>(i);
  for (uint32_t i = 1; i < elf_tdata(bfd2)->num_elf_sections; ++i)
    if (elf_tdata(bfd2)->elf_sect_ptr[i]->kox_section_ptr == sec2)
      idx2 = static_cast<int>(i);
  if (idx1 < 0 || idx2 < 0)
    return false;
  std::vector<Elf_Internal_Sym> b1, b2;
  std::vector<named_sym> s1, s2;
  if (!symbols_of_section(bfd1, idx1, b1, s1) || !symbols_of_section(bfd2, idx2, b2, s2))
    return false;
  if (s1.size() != s2.size())
    return false;
  // st_info holds type and binding, st_other the visibility; these must agree as well as the
  // names.
  for (size_t i = 0; i < s1.size(); ++i)
    if (s1[i].sym->st_info != s2[i].sym->st_info || s1[i].sym->st_other != s2[i].sym->st_other ||
        strcmp(s1[i].name, s2[i].name) != 0)
      return false;
  return true;
}

// ---------------------------------------------------------------------------
// Relocation helpers shared by the ELF vectors.

reloc_status kox_elf_generic_reloc(kox *, reloc_entry *reloc_entry, kox_symbol *symbol, void *,
                                   kox_section *input_section, kox *output_kox, char **)
{
  // With an output file the relocation is carried over, not applied: its address moves with the
  // input section, so 0x10 in a section placed at 0x200 becomes 0x210. Section symbols, and
  // non-zero addends of types that keep them in the contents, need more work and are passed on
  // with kox_reloc_continue.
  if (output_kox != nullptr && (symbol->flags & KOX_SYM_SECTION) == 0 &&
      (!reloc_entry->howto->partial_inplace || reloc_entry->addend == 0)) {
    reloc_entry->address += input_section->output_offset;
    return kox_reloc_ok;
  }
  return kox_reloc_continue;
}

void _kox_elf_no_info_to_howto(kox *, reloc_entry *, const Elf_Internal_Rela *)
{
  _kox_abort("elf", __LINE__, "_kox_elf_no_info_to_howto");
}

// Accepts the relocation and changes neither the contents nor the entry.
reloc_status _kox_elf_rel_vtable_reloc_fn(kox *, reloc_entry *, kox_symbol *, void *, kox_section *,
                                          kox *, char **)
{
  return kox_reloc_ok;
}

// Puts each relocation in the same class, so this default gives a caller no order to sort by.
int _kox_elf_reloc_type_class(const Elf_Internal_Rela *)
{
  return 0;
}

// Replaces the relocation type of another target by one of ABFD's own. The owner of the symbol
// tells where the relocation came from; the same target, or no owner, means there is nothing to
// do. The replacement is chosen by pc-relativity and bit size alone, and a size without a
// counterpart is an error.
bool _kox_elf_validate_reloc(kox *abfd, reloc_entry *areloc)
{
  kox_symbol *sym = *areloc->sym_ptr_ptr;
  if (sym->owner == nullptr || sym->owner->target_vector == abfd->target_vector)
    return true;
  const reloc_howto *howto = nullptr;
  if (areloc->howto->pc_relative) {
    switch (areloc->howto->bitsize) {
    case 8: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_8_PCREL); break;
    case 12: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_12_PCREL); break;
    case 16: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_16_PCREL); break;
    case 24: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_24_PCREL); break;
    case 32: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_32_PCREL); break;
    case 64: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_64_PCREL); break;
    }
    // When the two types disagree on pcrel_offset, the addend is shifted by the address of the
    // relocation to make up for it: an addend of -0x14 at address 0x10 becomes -4 when the new
    // type has it set, and the reverse otherwise.
    if (howto != nullptr && areloc->howto->pcrel_offset != howto->pcrel_offset) {
      if (howto->pcrel_offset)
        areloc->addend += areloc->address;
      else
        areloc->addend -= areloc->address;
    }
  } else {
    switch (areloc->howto->bitsize) {
    case 8: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_8); break;
    case 14: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_14); break;
    case 16: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_16); break;
    case 26: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_26); break;
    case 32: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_32); break;
    case 64: howto = kox_reloc_type_lookup(abfd, KOX_RELOC_64); break;
    }
  }
  // Covers both a size that is not listed above and a lookup that found nothing. The relocation
  // keeps its type in that case.
  if (howto == nullptr) {
    (*_kox_error_handler)(_("%B: unsupported relocation type %s"), abfd, areloc->howto->name);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  areloc->howto = howto;
  return true;
}
