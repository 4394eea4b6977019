// ELF output: header, section headers and numbering, segments and program
// headers, contents.
#include "kox/elf-output.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kox/elf-strtab.h"

using namespace elfc;

namespace {

// The symbol string table between the symbol table's making and its
// writing, both within one layout computation.
kox_strtab_hash *symbol_strtab = nullptr;

bool is_core_or_exec(const kox *abfd)
{
  return (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0 || abfd->format == kox_core;
}

bool has_symbols(const kox *abfd)
{
  return abfd->symbol_count != 0 && abfd->output_symbols != nullptr;
}

bool any_relocs(const kox *abfd)
{
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if ((s->flags & KOX_SEC_HAS_RELOCS) != 0 && s->reloc_count != 0)
      return true;
  return false;
}

bool prep_headers(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  Elf_Internal_Ehdr *h = &t->ehdr;
  t->strtab_ptr = _kox_elf_strtab_init();
  if (t->strtab_ptr == nullptr)
    return false;
  memset(h->e_ident, 0, sizeof h->e_ident);
  const unsigned char mag[] = {0x7f, 'E', 'L', 'F'};
  memcpy(h->e_ident, mag, 4);
  h->e_ident[EI_CLASS] = bed->s->elfclass;
  h->e_ident[EI_DATA] = abfd->target_vector->byteorder == KOX_ENDIAN_BIG ? ELFDATA2MSB
                                                                          : ELFDATA2LSB;
  h->e_ident[EI_VERSION] = bed->s->ev_current;
  if (abfd->flags & KOX_DYNAMIC_OBJECT)
    h->e_type = ET_DYN;
  else if (abfd->flags & KOX_EXECUTABLE)
    h->e_type = ET_EXEC;
  else if (abfd->format == kox_core)
    h->e_type = ET_CORE;
  else
    h->e_type = ET_REL;
  h->e_machine = static_cast<uint16_t>(
      kox_get_arch(abfd) != kox_arch_unknown ? bed->elf_machine_code : 0);
  h->e_version = bed->s->ev_current;
  h->e_entry = abfd->start_address;
  h->e_flags = 0;
  h->e_ehsize = bed->s->sizeof_ehdr;
  h->e_phoff = 0;
  h->e_phentsize = 0;
  h->e_shentsize = bed->s->sizeof_shdr;
  if (_kox_elf_strtab_add(t->strtab_ptr, ".shstrtab", false) == static_cast<kox_size_type>(-1))
    return false;
  if (has_symbols(abfd)) {
    t->symtab_hdr.sh_name = _kox_elf_strtab_add(t->strtab_ptr, ".symtab", false);
    t->strtab_hdr.sh_name = _kox_elf_strtab_add(t->strtab_ptr, ".strtab", false);
    if (t->symtab_hdr.sh_name == static_cast<kox_size_type>(-1)
        || t->strtab_hdr.sh_name == static_cast<kox_size_type>(-1))
      return false;
  }
  return true;
}

bool has_relocs(const kox_section *sec)
{
  return (sec->flags & KOX_SEC_HAS_RELOCS) != 0 && sec->reloc_count != 0;
}

bool fake_section(kox *abfd, kox_section *asect)
{
  elf_section_record *esd = elf_section_data(asect);
  Elf_Internal_Shdr *hdr = &esd->this_hdr;
  kox_size_type name = _kox_elf_strtab_add(elf_tdata(abfd)->strtab_ptr, asect->name, false);
  if (name == static_cast<kox_size_type>(-1))
    return false;
  hdr->sh_name = name;
  hdr->sh_flags = 0;
  hdr->sh_addr = (asect->flags & KOX_SEC_ALLOCATED) || asect->vma_set_by_user ? asect->vma : 0;
  hdr->sh_offset = 0;
  hdr->sh_size = asect->size;
  hdr->sh_link = 0;
  hdr->sh_addralign = 1u << asect->alignment_power;
  hdr->kox_section_ptr = asect;
  hdr->contents = nullptr;
  if (hdr->sh_type == SHT_NULL && (asect->flags & KOX_SEC_GROUP)) {
    hdr->sh_type = SHT_GROUP;
    hdr->sh_entsize = 4;
  } else if (hdr->sh_type == SHT_NULL) {
    if ((asect->flags & KOX_SEC_ALLOCATED) == 0
        || ((asect->flags & (KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS)) != 0
            && (asect->flags & KOX_SEC_NEVER_LOAD) == 0))
      hdr->sh_type = SHT_PROGBITS;
    else
      hdr->sh_type = SHT_NOBITS;
  }
  if (asect->flags & KOX_SEC_ALLOCATED)
    hdr->sh_flags |= SHF_ALLOC;
  if ((asect->flags & KOX_SEC_READ_ONLY) == 0)
    hdr->sh_flags |= SHF_WRITE;
  if (asect->flags & KOX_SEC_CODE)
    hdr->sh_flags |= SHF_EXECINSTR;
  if (asect->flags & KOX_SEC_THREAD_LOCAL)
    hdr->sh_flags |= SHF_TLS;
  if (hdr->sh_type != SHT_GROUP && esd->group_name != nullptr)
    hdr->sh_flags |= SHF_GROUP;
  if (has_relocs(asect)) {
    Elf_Internal_Shdr *rel = &esd->rel_hdr;
    std::string name = std::string(asect->uses_rela ? ".rela" : ".rel") + asect->name;
    kox_size_type idx = _kox_elf_strtab_add(elf_tdata(abfd)->strtab_ptr, name.c_str(), true);
    if (idx == static_cast<kox_size_type>(-1))
      return false;
    *rel = Elf_Internal_Shdr{};
    rel->sh_name = idx;
    rel->sh_type = asect->uses_rela ? SHT_RELA : SHT_REL;
    rel->sh_entsize = asect->uses_rela ? 12 : 8;
    rel->sh_addralign = 1u << get_elf_backend_data(abfd)->s->log_file_align;
  }
  return true;
}

// Links of sections whose type says what they refer to: dynamic tables
// to ".dynsym" or ".dynstr", dynamic relocations also to the section they
// apply to, a stabs table to its strings.
void set_links_by_type(kox *abfd)
{
  auto number_of = [&](const char *name) -> uint32_t {
    kox_section *s = kox_get_section_by_name(abfd, name);
    return s != nullptr ? static_cast<uint32_t>(elf_section_data(s)->this_idx) : 0;
  };
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    Elf_Internal_Shdr *hdr = &elf_section_data(s)->this_hdr;
    switch (hdr->sh_type) {
    case SHT_REL:
    case SHT_RELA: {
      hdr->sh_link = number_of(".dynsym");
      const char *target = s->name + (hdr->sh_type == SHT_REL ? 4 : 5);
      if (strncmp(s->name, hdr->sh_type == SHT_REL ? ".rel" : ".rela", target - s->name) == 0)
        hdr->sh_info = number_of(target);
      hdr->sh_entsize = hdr->sh_type == SHT_REL ? 8 : 12;
      break;
    }
    case SHT_HASH:
      hdr->sh_link = number_of(".dynsym");
      hdr->sh_entsize = 4;
      break;
    case SHT_GNU_versym:
      hdr->sh_link = number_of(".dynsym");
      hdr->sh_entsize = 2;
      break;
    case SHT_DYNAMIC:
      hdr->sh_link = number_of(".dynstr");
      hdr->sh_entsize = 8;
      break;
    case SHT_DYNSYM:
      hdr->sh_link = number_of(".dynstr");
      hdr->sh_entsize = 16;
      break;
    case SHT_GNU_verdef:
    case SHT_GNU_verneed:
      hdr->sh_link = number_of(".dynstr");
      break;
    case SHT_STRTAB: {
      size_t len = strlen(s->name);
      if (strncmp(s->name, ".stab", 5) == 0 && len > 3 && strcmp(s->name + len - 3, "str") == 0) {
        std::string base(s->name, len - 3);
        if (kox_section *stab = kox_get_section_by_name(abfd, base.c_str())) {
          Elf_Internal_Shdr *sh = &elf_section_data(stab)->this_hdr;
          sh->sh_link = static_cast<uint32_t>(elf_section_data(s)->this_idx);
          if (sh->sh_entsize == 0)
            sh->sh_entsize = 12;
        }
      }
      break;
    }
    default:
      break;
    }
  }
}

// Section numbers 0xff00 to 0xffff are reserved (symbols use them as
// markers); numbering jumps over them and the header table holds zero
// placeholders there.
bool is_reserved_number(uint32_t n) { return n >= SHN_LORESERVE && n <= SHN_HIRESERVE; }

uint32_t take_number(uint32_t &next)
{
  uint32_t n = next++;
  if (next == SHN_LORESERVE)
    next = SHN_HIRESERVE + 1;
  return n;
}

bool number_sections(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  uint32_t section_number = 1;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    elf_section_data(s)->this_idx = static_cast<int>(take_number(section_number));
    s->target_index = elf_section_data(s)->this_idx;
    elf_section_data(s)->rel_idx = has_relocs(s) ? static_cast<int>(take_number(section_number)) : 0;
  }
  t->shstrtab_section = take_number(section_number);
  t->ehdr.e_shstrndx = t->shstrtab_section;
  if (has_symbols(abfd)) {
    t->symtab_section = take_number(section_number);
    // Symbols of sections numbered past the 16-bit field keep their real
    // number in the extended-index table.
    if (section_number >= SHN_LORESERVE - 1) {
      t->symtab_shndx_hdr = Elf_Internal_Shdr{};
      t->symtab_shndx_hdr.sh_name =
          _kox_elf_strtab_add(t->strtab_ptr, ".symtab_shndx", false);
      if (t->symtab_shndx_hdr.sh_name == static_cast<kox_size_type>(-1))
        return false;
      t->symtab_shndx_section = take_number(section_number);
    }
    t->strtab_section = take_number(section_number);
  }
  _kox_elf_strtab_finalize(t->strtab_ptr);
  t->shstrtab_hdr.sh_type = SHT_STRTAB;
  t->shstrtab_hdr.sh_size = _kox_elf_strtab_size(t->strtab_ptr);
  t->shstrtab_hdr.sh_addralign = 1;
  t->num_elf_sections = section_number;
  t->ehdr.e_shnum = section_number;
  t->elf_sect_ptr = static_cast<Elf_Internal_Shdr **>(
      _kox_alloc_array(abfd, section_number, sizeof(Elf_Internal_Shdr *), true));
  auto *zero = static_cast<Elf_Internal_Shdr *>(kox_zalloc(abfd, sizeof(Elf_Internal_Shdr)));
  if (t->elf_sect_ptr == nullptr || zero == nullptr)
    return false;
  t->elf_sect_ptr[0] = zero;
  for (uint32_t i = SHN_LORESERVE; i <= SHN_HIRESERVE && i < section_number; ++i)
    t->elf_sect_ptr[i] = zero;
  t->elf_sect_ptr[t->shstrtab_section] = &t->shstrtab_hdr;
  if (has_symbols(abfd)) {
    t->elf_sect_ptr[t->symtab_section] = &t->symtab_hdr;
    t->elf_sect_ptr[t->strtab_section] = &t->strtab_hdr;
  }
  if (t->symtab_shndx_section != 0) {
    t->elf_sect_ptr[t->symtab_shndx_section] = &t->symtab_shndx_hdr;
    t->symtab_shndx_hdr.sh_link = t->symtab_section;
  }
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    elf_section_record *d = elf_section_data(s);
    t->elf_sect_ptr[d->this_idx] = &d->this_hdr;
    if (d->rel_idx != 0) {
      t->elf_sect_ptr[d->rel_idx] = &d->rel_hdr;
      d->rel_hdr.sh_link = t->symtab_section;
      d->rel_hdr.sh_info = static_cast<uint32_t>(d->this_idx);
    }
  }
  set_links_by_type(abfd);
  // The ".shstrtab" name was added first.
  for (uint32_t i = 1; i < section_number; ++i) {
    Elf_Internal_Shdr *hdr = t->elf_sect_ptr[i];
    if (hdr == &t->shstrtab_hdr || is_reserved_number(i))
      continue;
    hdr->sh_name = _kox_elf_strtab_offset(t->strtab_ptr, hdr->sh_name);
  }
  t->shstrtab_hdr.sh_name = _kox_elf_strtab_offset(t->strtab_ptr, 1);
  return true;
}

// Sort order of sections in a segment: load address, then address, then
// loadable before the rest, then the empty first, then the ELF number.
bool section_before(const kox_section *a, const kox_section *b)
{
  if (a->lma != b->lma)
    return a->lma < b->lma;
  if (a->vma != b->vma)
    return a->vma < b->vma;
  bool la = (a->flags & (KOX_SEC_LOADED | KOX_SEC_THREAD_LOCAL)) != 0;
  bool lb = (b->flags & (KOX_SEC_LOADED | KOX_SEC_THREAD_LOCAL)) != 0;
  if (la != lb)
    return la;
  kox_size_type sa = (a->flags & KOX_SEC_LOADED) ? a->size : 0;
  kox_size_type sb = (b->flags & KOX_SEC_LOADED) ? b->size : 0;
  if (sa != sb)
    return sa < sb;
  return a->target_index < b->target_index;
}

elf_segment_request *new_request(kox *abfd, uint32_t type, const std::vector<kox_section *> &secs)
{
  size_t amt = sizeof(elf_segment_request) + (secs.empty() ? 0 : secs.size() - 1) * sizeof(kox_section *);
  auto *m = static_cast<elf_segment_request *>(kox_zalloc(abfd, static_cast<kox_size_type>(amt)));
  if (m == nullptr)
    return nullptr;
  m->p_type = type;
  m->count = static_cast<uint32_t>(secs.size());
  for (size_t i = 0; i < secs.size(); ++i)
    m->sections[i] = secs[i];
  return m;
}

// Segments of an executable whose caller recorded none: PHDR and INTERP
// for an interpreter, LOAD runs of sections that share pages (the first
// mapping the headers when there is room below it), DYNAMIC, one NOTE per
// ".note" section, TLS, and EH_FRAME for an exception-frame header.
bool map_sections_to_segments(kox *abfd)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  std::vector<kox_section *> secs;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (s->flags & KOX_SEC_ALLOCATED)
      secs.push_back(s);
  std::stable_sort(secs.begin(), secs.end(), section_before);
  if (secs.empty())
    return true;
  elf_segment_request **tail = &elf_tdata(abfd)->segment_requests;
  auto append = [&](uint32_t type, const std::vector<kox_section *> &run) {
    elf_segment_request *m = new_request(abfd, type, run);
    if (m != nullptr) {
      *tail = m;
      tail = &m->next;
    }
    return m;
  };
  auto loadable = [&](const char *name) {
    kox_section *s = kox_get_section_by_name(abfd, name);
    return s != nullptr && (s->flags & KOX_SEC_LOADED) ? s : nullptr;
  };
  if (kox_section *interp = loadable(".interp")) {
    elf_segment_request *m = append(PT_PHDR, {});
    if (m == nullptr)
      return false;
    m->p_flags = PF_R | PF_X;
    m->p_flags_valid = true;
    m->includes_phdrs = true;
    if (append(PT_INTERP, {interp}) == nullptr)
      return false;
  }
  const kox_vma page = bed->maxpagesize;
  uint32_t phdr_size = static_cast<uint32_t>(_kox_elf_sizeof_headers(abfd, false)
                                             - bed->s->sizeof_ehdr);
  bool headers_first = (abfd->flags & KOX_DEMAND_PAGED) != 0 && secs[0]->lma >= phdr_size
                       && secs[0]->lma % page >= phdr_size % page;
  std::vector<kox_section *> run;
  bool first = true;
  auto flush = [&]() {
    elf_segment_request *m = append(PT_LOAD, run);
    if (m == nullptr)
      return false;
    if (first && headers_first)
      m->includes_filehdr = m->includes_phdrs = true;
    first = false;
    run.clear();
    return true;
  };
  bool writable = false;
  for (kox_section *s : secs) {
    if (!run.empty()) {
      kox_section *prev = run.back();
      kox_size_type psize = (prev->flags & KOX_SEC_LOADED) ? prev->size : 0;
      bool split = prev->lma - prev->vma != s->lma - s->vma
                   || ((uint64_t{prev->lma} + psize + page - 1) / page) * page
                          < ((uint64_t{s->lma} + page - 1) / page) * page
                   || ((prev->flags & KOX_SEC_LOADED) == 0 && (s->flags & KOX_SEC_LOADED) != 0)
                   || ((abfd->flags & KOX_DEMAND_PAGED) != 0 && !writable
                       && (s->flags & KOX_SEC_READ_ONLY) == 0
                       && (prev->lma + (psize ? psize - 1 : 0)) / page != s->lma / page);
      if (split) {
        if (!flush())
          return false;
        writable = false;
      }
    }
    run.push_back(s);
    writable = writable || (s->flags & KOX_SEC_READ_ONLY) == 0;
  }
  if (!run.empty() && !flush())
    return false;
  if (kox_section *dyn = loadable(".dynamic"))
    if (append(PT_DYNAMIC, {dyn}) == nullptr)
      return false;
  for (kox_section *s : secs)
    if ((s->flags & KOX_SEC_LOADED) && strncmp(s->name, ".note", 5) == 0
        && append(PT_NOTE, {s}) == nullptr)
      return false;
  std::vector<kox_section *> tls;
  for (kox_section *s : secs)
    if (s->flags & KOX_SEC_THREAD_LOCAL)
      tls.push_back(s);
  if (!tls.empty()) {
    elf_segment_request *m = append(7, tls);
    if (m == nullptr)
      return false;
    m->p_flags = PF_R;
    m->p_flags_valid = true;
  }
  if (kox_section *hdr = loadable(".eh_frame_hdr"))
    if (append(PT_GNU_EH_FRAME, {hdr}) == nullptr)
      return false;
  return true;
}

// Addresses at which the file header and the program-header table are
// mapped, learnt from the LOAD segment that includes them.
struct header_places {
  bool filehdr_known = false, phdrs_known = false;
  kox_vma filehdr_vaddr = 0, filehdr_paddr = 0, phdrs_vaddr = 0, phdrs_paddr = 0;
};

// Puts the file header and program-header table into the segment of M
// when it includes them.
bool place_headers(kox *abfd, elf_segment_request *m, Elf_Internal_Phdr *p, file_ptr off,
                   uint32_t slots, header_places *h)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  const uint32_t ehsize = bed->s->sizeof_ehdr, phsize = slots * bed->s->sizeof_phdr;
  if (m->includes_filehdr) {
    if (!m->p_flags_valid)
      p->p_flags |= PF_R;
    p->p_offset = 0;
    p->p_filesz = p->p_memsz = ehsize;
    if (m->count > 0) {
      if (p->p_vaddr < off) {
        _kox_error_handler(_("%B: Not enough room for program headers, try linking with -N"),
                           abfd);
        kox_set_error(kox_error_bad_value);
        return false;
      }
      p->p_vaddr -= static_cast<kox_vma>(off);
      if (!m->p_paddr_valid)
        p->p_paddr -= static_cast<kox_vma>(off);
    }
    if (m->p_type == PT_LOAD) {
      h->filehdr_known = true;
      h->filehdr_vaddr = p->p_vaddr;
      h->filehdr_paddr = p->p_paddr;
    }
  }
  if (m->includes_phdrs) {
    if (!m->p_flags_valid)
      p->p_flags |= PF_R;
    if (!m->includes_filehdr) {
      p->p_offset = ehsize;
      if (m->count > 0) {
        p->p_vaddr -= static_cast<kox_vma>(off - ehsize);
        if (!m->p_paddr_valid)
          p->p_paddr -= static_cast<kox_vma>(off - ehsize);
      }
    }
    if (m->p_type == PT_LOAD) {
      h->phdrs_known = true;
      h->phdrs_vaddr = p->p_vaddr + (m->includes_filehdr ? ehsize : 0);
      h->phdrs_paddr = p->p_paddr + (m->includes_filehdr ? ehsize : 0);
    } else if (!m->includes_filehdr && !h->phdrs_known) {
      p->p_vaddr = bed->maxpagesize + ehsize;
    }
    p->p_filesz += phsize;
    p->p_memsz += phsize;
  }
  return true;
}

bool assign_file_positions_for_segments(kox *abfd, file_ptr *offp)
{
  elf_file_record *t = elf_tdata(abfd);
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  if (t->segment_requests == nullptr && !map_sections_to_segments(abfd))
    return false;
  uint32_t count = 0;
  for (elf_segment_request *m = t->segment_requests; m != nullptr; m = m->next) {
    if (m->p_type == PT_LOAD) {
      uint32_t kept = 0;
      for (uint32_t i = 0; i < m->count; ++i)
        if (m->sections[i]->flags & KOX_SEC_ALLOCATED)
          m->sections[kept++] = m->sections[i];
      m->count = kept;
    }
    ++count;
  }
  t->ehdr.e_phoff = bed->s->sizeof_ehdr;
  t->ehdr.e_phentsize = bed->s->sizeof_phdr;
  t->ehdr.e_phnum = count;
  file_ptr off = bed->s->sizeof_ehdr + file_ptr{count} * bed->s->sizeof_phdr;
  if (count == 0) {
    *offp = off;
    return true;
  }
  t->phdr = static_cast<Elf_Internal_Phdr *>(kox_zalloc(abfd, count * sizeof(Elf_Internal_Phdr)));
  if (t->phdr == nullptr)
    return false;
  const bool paged = (abfd->flags & KOX_DEMAND_PAGED) != 0 || abfd->format == kox_core;
  const bool core = abfd->format == kox_core;
  header_places hdrs;
  Elf_Internal_Phdr *p = t->phdr;
  for (elf_segment_request *m = t->segment_requests; m != nullptr; m = m->next, ++p) {
    if (!(core && m->p_type == PT_NOTE))
      std::stable_sort(m->sections, m->sections + m->count, section_before);
    p->p_type = m->p_type;
    p->p_flags = m->p_flags_valid ? m->p_flags : 0;
    if (m->p_type == PT_LOAD && m->count > 0) {
      kox_vma a = bed->maxpagesize;
      if (!paged) {
        uint32_t power = 0;
        for (uint32_t i = 0; i < m->count; ++i)
          power = std::max(power, m->sections[i]->alignment_power);
        a = 1u << power;
      }
      kox_vma adjust = static_cast<kox_vma>((m->sections[0]->vma - off) % a);
      off += adjust;
      bool any_loaded = false;
      for (uint32_t i = 0; i < m->count; ++i)
        any_loaded = any_loaded || (m->sections[i]->flags & KOX_SEC_LOADED) != 0;
      p->p_offset = static_cast<uint32_t>(off);
      if (adjust != 0 && off >= a && !any_loaded && !m->includes_filehdr && !m->includes_phdrs) {
        // Only memory: the segment takes no file space.
        off -= adjust;
        p->p_offset = static_cast<uint32_t>(off + adjust - a);
      }
    }
    p->p_vaddr = m->count ? m->sections[0]->vma : 0;
    p->p_paddr = m->p_paddr_valid ? m->p_paddr : (m->count ? m->sections[0]->lma : 0);
    p->p_align = (paged && m->p_type == PT_LOAD) ? bed->maxpagesize
                 : m->count == 0 ? (1u << bed->s->log_file_align) : 0;
    if (!place_headers(abfd, m, p, off, count, &hdrs))
      return false;
    if ((m->p_type == PT_LOAD || (core && m->p_type == PT_NOTE))) {
      if (!m->includes_filehdr && !m->includes_phdrs)
        p->p_offset = static_cast<uint32_t>(off);
      else
        p->p_filesz = p->p_memsz = static_cast<uint32_t>(off - p->p_offset);
    }
    for (uint32_t i = 0; i < m->count; ++i) {
      kox_section *sec = m->sections[i];
      Elf_Internal_Shdr *hdr = &elf_section_data(sec)->this_hdr;
      if (core && m->p_type == PT_NOTE) {
        if (i == 0) {
          sec->file_offset = off;
          hdr->sh_offset = off;
          p->p_filesz = sec->size;
          p->p_memsz = 0;
          p->p_align = 1;
          off += sec->size;
        }
        continue;
      }
      if (m->p_type == PT_LOAD && (sec->flags & KOX_SEC_LOADED)) {
        int64_t gap = int64_t{sec->lma} - (int64_t{p->p_paddr} + p->p_filesz);
        if (gap < 0) {
          _kox_error_handler(_("%B: section %A lma 0x%lx overlaps previous sections"), abfd, sec,
                             static_cast<unsigned long>(sec->lma));
          gap = 0;
        }
        p->p_filesz += static_cast<uint32_t>(gap);
        p->p_memsz += static_cast<uint32_t>(gap);
        off += gap;
      }
      if (m->p_type == PT_LOAD) {
        sec->file_offset = off;
        hdr->sh_offset = off;
        if (sec->flags & (KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS))
          off += sec->size;
      }
      if (sec->flags & KOX_SEC_LOADED)
        p->p_filesz += sec->size;
      p->p_memsz += sec->size;
      if (!(paged && m->p_type == PT_LOAD))
        p->p_align = std::max(p->p_align, 1u << sec->alignment_power);
      if (!m->p_flags_valid) {
        p->p_flags |= PF_R;
        if (sec->flags & KOX_SEC_CODE)
          p->p_flags |= PF_X;
        if ((sec->flags & KOX_SEC_READ_ONLY) == 0)
          p->p_flags |= PF_W;
      }
    }
  }
  // Segments other than LOAD take their place from their first section;
  // those without sections from the headers they include.
  p = t->phdr;
  for (elf_segment_request *m = t->segment_requests; m != nullptr; m = m->next, ++p) {
    if (m->p_type != PT_LOAD && m->count > 0 && !(core && m->p_type == PT_NOTE)) {
      p->p_offset = static_cast<uint32_t>(m->sections[0]->file_offset);
    } else if (m->count == 0 && m->includes_filehdr && hdrs.filehdr_known) {
      p->p_vaddr = hdrs.filehdr_vaddr;
      if (!m->p_paddr_valid)
        p->p_paddr = hdrs.filehdr_paddr;
    } else if (m->count == 0 && m->includes_phdrs && hdrs.phdrs_known) {
      p->p_vaddr = hdrs.phdrs_vaddr;
      if (!m->p_paddr_valid)
        p->p_paddr = hdrs.phdrs_paddr;
    }
  }
  *offp = off;
  return true;
}

file_ptr align_up(file_ptr off, uint32_t align)
{
  return align > 1 ? (off + align - 1) / align * align : off;
}

// Symbol table: locals first, then globals, each in input order, then a
// section symbol for every section that has none; written into memory with
// its string table.
bool symbol_is_global(const kox_symbol *sym)
{
  return (sym->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK)) != 0 || kox_is_und_section(sym->section)
         || kox_is_com_section(sym->section);
}

unsigned char symbol_type(const kox_symbol *sym)
{
  if ((sym->flags & KOX_SYM_THREAD_LOCAL)
      || (sym->section != nullptr && (sym->section->flags & KOX_SEC_THREAD_LOCAL)))
    return STT_TLS;
  if (sym->flags & KOX_SYM_FUNCTION)
    return STT_FUNC;
  if (sym->flags & KOX_SYM_OBJECT)
    return STT_OBJECT;
  return STT_NOTYPE;
}

unsigned char symbol_info(const kox_symbol *sym, unsigned char type)
{
  unsigned bind;
  if (sym->flags & KOX_SYM_SECTION) {
    type = STT_SECTION;
    bind = (sym->flags & KOX_SYM_GLOBAL) ? STB_GLOBAL : STB_LOCAL;
  } else if (kox_is_com_section(sym->section)) {
    bind = STB_GLOBAL;
  } else if (kox_is_und_section(sym->section)) {
    bind = (sym->flags & KOX_SYM_WEAK) ? STB_WEAK : STB_GLOBAL;
  } else if (sym->flags & KOX_SYM_FILE) {
    type = STT_FILE;
    bind = STB_LOCAL;
  } else if (sym->flags & KOX_SYM_LOCAL) {
    bind = STB_LOCAL;
  } else if (sym->flags & KOX_SYM_WEAK) {
    bind = STB_WEAK;
  } else if (sym->flags & KOX_SYM_GLOBAL) {
    bind = STB_GLOBAL;
  } else {
    bind = STB_LOCAL;
  }
  return static_cast<unsigned char>(bind << 4 | type);
}

const elf_symbol_record *as_elf(const kox_symbol *sym)
{
  return sym->owner != nullptr && sym->owner->target_vector->flavour == kox_flavour_elf
                 && (sym->flags & KOX_SYM_SECTION) == 0
             ? reinterpret_cast<const elf_symbol_record *>(sym)
             : nullptr;
}

bool symbol_section_and_value(kox *abfd, const kox_symbol *sym, Elf_Internal_Sym *out)
{
  kox_section *sec = sym->section;
  const elf_symbol_record *esym = as_elf(sym);
  out->st_value = sym->value;
  if (sec == nullptr || kox_is_und_section(sec)) {
    out->st_shndx = SHN_UNDEF;
  } else if (kox_is_abs_section(sec)) {
    out->st_shndx = SHN_ABS;
  } else if (kox_is_com_section(sec)) {
    out->st_shndx = SHN_COMMON;
    out->st_size = sym->value;
    kox_vma align = esym != nullptr ? esym->internal_elf_sym.st_value : 0;
    if (align == 0)
      for (align = 1; align < sym->value && align < 16; align <<= 1) {
      }
    out->st_value = align;
  } else {
    kox_section *os = sec->output_section != nullptr ? sec->output_section : sec;
    if (sec->output_section != nullptr)
      out->st_value += sec->output_offset;
    if (elf_tdata(abfd)->ehdr.e_type != ET_REL)
      out->st_value += os->vma;
    int shndx = os->owner == abfd ? _kox_elf_section_from_kox_section(abfd, os) : -1;
    if (shndx == -1) {
      kox_section *same = kox_get_section_by_name(abfd, os->name);
      if (same == nullptr) {
        _kox_error_handler(
            _("Unable to find equivalent output section for symbol '%s' from section '%s'"),
            sym->name && *sym->name ? sym->name : "<Local sym>", sec->name);
        kox_set_error(kox_error_invalid_operation);
        return false;
      }
      shndx = elf_section_data(same)->this_idx;
    }
    out->st_shndx = static_cast<uint32_t>(shndx);
  }
  return true;
}

bool write_symbol_table(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  std::vector<kox_symbol *> locals, globals;
  std::vector<bool> has_section_sym(t->num_elf_sections, false);
  for (uint32_t i = 0; i < abfd->symbol_count; ++i) {
    kox_symbol *sym = abfd->output_symbols[i];
    if (sym == nullptr)
      continue;
    (symbol_is_global(sym) ? globals : locals).push_back(sym);
    if ((sym->flags & KOX_SYM_SECTION) && sym->value == 0 && sym->section != nullptr
        && sym->section->owner == abfd && sym->section->format_data != nullptr)
      has_section_sym[elf_section_data(sym->section)->this_idx] = true;
  }
  for (kox_section *sec = abfd->sections; sec != nullptr; sec = sec->next) {
    if (has_section_sym[elf_section_data(sec)->this_idx])
      continue;
    // The section's own symbol, so that relocations against the section
    // find its index.
    kox_symbol *sym = sec->symbol;
    if (sym == nullptr) {
      sym = static_cast<kox_symbol *>(kox_zalloc(abfd, sizeof(kox_symbol)));
      if (sym == nullptr)
        return false;
      sym->owner = abfd;
      sym->name = "";
      sym->section = sec;
    }
    sym->flags = KOX_SYM_SECTION | KOX_SYM_LOCAL;
    sym->value = 0;
    locals.push_back(sym);
  }
  std::vector<kox_symbol *> all(locals);
  all.insert(all.end(), globals.begin(), globals.end());
  std::vector<uintptr_t> section_sym_index(t->num_elf_sections, 0);
  for (size_t i = 0; i < all.size(); ++i) {
    all[i]->user_data = reinterpret_cast<void *>(static_cast<uintptr_t>(i + 1));
    kox_section *sec = all[i]->section;
    if ((all[i]->flags & KOX_SYM_SECTION) && sec != nullptr && sec->owner == abfd
        && sec->format_data != nullptr)
      section_sym_index[elf_section_data(sec)->this_idx] = i + 1;
  }
  // Relocations against a section may name the section's own symbol rather
  // than the section symbol of the table: both get the same index.
  for (kox_section *sec = abfd->sections; sec != nullptr; sec = sec->next)
    if (sec->symbol != nullptr && sec->symbol->user_data == nullptr)
      sec->symbol->user_data =
          reinterpret_cast<void *>(section_sym_index[elf_section_data(sec)->this_idx]);
  t->num_locals = static_cast<uint32_t>(locals.size());
  t->num_globals = static_cast<uint32_t>(globals.size());
  // The first string is the empty one, at offset 0.
  kox_strtab_hash *strtab = _kox_stringtab_init();
  if (strtab == nullptr)
    return false;
  if (_kox_stringtab_add(strtab, "", false, false) != 0) {
    KOX_ASSERT("elf", false);
    _kox_stringtab_free(strtab);
    return false;
  }
  const uint32_t entsize = bed->s->sizeof_sym;
  auto *buf = static_cast<unsigned char *>(
      _kox_alloc_array(abfd, all.size() + 1, entsize, true));
  if (buf == nullptr) {
    _kox_stringtab_free(strtab);
    return false;
  }
  unsigned char *shndx_buf = nullptr;
  if (t->symtab_shndx_section != 0) {
    shndx_buf = static_cast<unsigned char *>(_kox_alloc_array(abfd, all.size() + 1, 4, true));
    if (shndx_buf == nullptr) {
      _kox_stringtab_free(strtab);
      return false;
    }
  }
  for (size_t i = 0; i < all.size(); ++i) {
    kox_symbol *sym = all[i];
    Elf_Internal_Sym isym{};
    if (const elf_symbol_record *esym = as_elf(sym)) {
      isym.st_size = esym->internal_elf_sym.st_size;
      isym.st_other = esym->internal_elf_sym.st_other;
    }
    if (sym->name != nullptr && *sym->name && (sym->flags & KOX_SYM_SECTION) == 0) {
      kox_size_type n = _kox_stringtab_add(strtab, sym->name, true, false);
      if (n == static_cast<kox_size_type>(-1)) {
        _kox_stringtab_free(strtab);
        return false;
      }
      isym.st_name = n;
    }
    if (!symbol_section_and_value(abfd, sym, &isym)) {
      _kox_stringtab_free(strtab);
      return false;
    }
    isym.st_info = symbol_info(sym, symbol_type(sym));
    if (!bed->s->swap_symbol_out(abfd, &isym, buf + (i + 1) * entsize,
                                 shndx_buf != nullptr ? shndx_buf + (i + 1) * 4 : nullptr)) {
      _kox_stringtab_free(strtab);
      return false;
    }
  }
  if (shndx_buf != nullptr) {
    t->symtab_shndx_hdr.sh_type = SHT_SYMTAB_SHNDX;
    t->symtab_shndx_hdr.sh_entsize = 4;
    t->symtab_shndx_hdr.sh_size = static_cast<uint32_t>((all.size() + 1) * 4);
    t->symtab_shndx_hdr.sh_addralign = 4;
    t->symtab_shndx_hdr.contents = shndx_buf;
  }
  t->symtab_hdr.sh_type = SHT_SYMTAB;
  t->symtab_hdr.sh_entsize = entsize;
  t->symtab_hdr.sh_size = static_cast<uint32_t>((all.size() + 1) * entsize);
  t->symtab_hdr.sh_info = t->num_locals + 1;
  t->symtab_hdr.sh_link = t->strtab_section;
  t->symtab_hdr.sh_addralign = 1u << bed->s->log_file_align;
  t->symtab_hdr.contents = buf;
  t->strtab_hdr.sh_type = SHT_STRTAB;
  t->strtab_hdr.sh_size = _kox_stringtab_size(strtab);
  t->strtab_hdr.sh_addralign = 1;
  symbol_strtab = strtab;
  return true;
}

// Contents of a GROUP section: the flag word, then the ELF numbers of its
// members (their output sections' when the members are input sections).
bool set_group_contents(kox *abfd, kox_section *sec)
{
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = &elf_section_data(sec)->this_hdr;
  hdr->sh_link = t->symtab_section;
  hdr->sh_info = static_cast<uint32_t>(sec->target_index);
  for (uint32_t i = 0; has_symbols(abfd) && i < abfd->symbol_count; ++i) {
    kox_symbol *sym = abfd->output_symbols[i];
    if (sym != nullptr && sym->name != nullptr && strcmp(sym->name, sec->name) == 0
        && (sym->flags & KOX_SYM_SECTION) == 0 && sym->user_data != nullptr) {
      hdr->sh_info = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sym->user_data));
      break;
    }
  }
  if (hdr->sh_info == static_cast<uint32_t>(sec->target_index) && sec->symbol != nullptr
      && sec->symbol->user_data != nullptr)
    hdr->sh_info = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sec->symbol->user_data));
  std::vector<uint32_t> members;
  kox_section *first = elf_section_data(sec)->next_in_group;
  for (kox_section *m = first; m != nullptr;) {
    kox_section *out = m->owner == abfd ? m : m->output_section;
    if (out != nullptr && out->owner == abfd && out->format_data != nullptr)
      members.push_back(static_cast<uint32_t>(elf_section_data(out)->this_idx));
    kox_section *next = m->format_data ? elf_section_data(m)->next_in_group : nullptr;
    if (next == first || next == m || members.size() > abfd->section_count)
      break;
    m = next;
  }
  if ((members.size() + 1) * 4 != sec->size) {
    // The section was sized for another set of members.
    kox_set_error(kox_error_bad_value);
    return false;
  }
  auto *buf = static_cast<unsigned char *>(kox_alloc(abfd, sec->size));
  if (buf == nullptr)
    return false;
  H_PUT_32(abfd, (sec->flags & KOX_SEC_LINK_ONCE) ? GRP_COMDAT : 0, buf);
  for (size_t i = 0; i < members.size(); ++i)
    H_PUT_32(abfd, members[i], buf + 4 * (i + 1));
  hdr->contents = buf;
  return true;
}

}  // namespace

file_ptr _kox_elf_assign_file_position_for_section(Elf_Internal_Shdr *hdr, file_ptr offset,
                                                   bool align)
{
  if (align)
    offset = align_up(offset, hdr->sh_addralign);
  hdr->sh_offset = offset;
  if (hdr->kox_section_ptr != nullptr)
    hdr->kox_section_ptr->file_offset = offset;
  return hdr->sh_type == SHT_NOBITS ? offset : offset + hdr->sh_size;
}

// The section-name table and the symbol tables go after everything else.
static bool is_placed_last(const elf_file_record *t, const Elf_Internal_Shdr *hdr)
{
  return hdr == &t->shstrtab_hdr || hdr == &t->symtab_hdr || hdr == &t->strtab_hdr
         || hdr == &t->symtab_shndx_hdr || hdr == t->elf_sect_ptr[0];
}

bool _kox_elf_compute_section_file_positions(kox *abfd, kox_link_request *info)
{
  if (abfd->output_started)
    return true;
  elf_file_record *t = elf_tdata(abfd);
  // Relocations refer to symbols by their index in the symbol table.
  if (any_relocs(abfd) && abfd->output_symbols == nullptr) {
    kox_set_error(kox_error_no_symbols);
    return false;
  }
  if (!prep_headers(abfd))
    return false;
  if (auto hook = get_elf_backend_data(abfd)->elf_backend_post_process_headers)
    hook(abfd, info);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (!fake_section(abfd, s))
      return false;
  if (!number_sections(abfd))
    return false;
  if (has_symbols(abfd) && !write_symbol_table(abfd))
    return false;
  bool failed = false;
  for (kox_section *s = abfd->sections; s != nullptr && !failed; s = s->next)
    get_elf_backend_data(abfd)->s->write_relocs(abfd, s, &failed);
  if (failed)
    return false;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (elf_section_data(s)->this_hdr.sh_type == SHT_GROUP && !set_group_contents(abfd, s))
      return false;
  file_ptr off = get_elf_backend_data(abfd)->s->sizeof_ehdr;
  if (is_core_or_exec(abfd)) {
    if (!assign_file_positions_for_segments(abfd, &off))
      return false;
    const kox_vma page = get_elf_backend_data(abfd)->maxpagesize;
    for (uint32_t i = 1; i < t->num_elf_sections; ++i) {
      Elf_Internal_Shdr *hdr = t->elf_sect_ptr[i];
      if (is_placed_last(t, hdr))
        continue;
      kox_section *sec = hdr->kox_section_ptr;
      if (sec != nullptr && sec->file_offset != 0) {
        hdr->sh_offset = sec->file_offset;
        continue;
      }
      if (hdr->sh_flags & SHF_ALLOC) {
        _kox_error_handler(_("%B: warning: allocated section `%s' not in segment"), abfd,
                           sec ? sec->name : "*unknown*");
        kox_vma a = std::max<kox_vma>(page, 1);
        off += (hdr->sh_addr - off) % a;
        off = _kox_elf_assign_file_position_for_section(hdr, off, false);
      } else {
        off = _kox_elf_assign_file_position_for_section(hdr, off, true);
      }
    }
  } else {
    for (uint32_t i = 1; i < t->num_elf_sections; ++i)
      if (!is_placed_last(t, t->elf_sect_ptr[i]))
        off = _kox_elf_assign_file_position_for_section(t->elf_sect_ptr[i], off, true);
  }
  off = _kox_elf_assign_file_position_for_section(&t->shstrtab_hdr, off, true);
  if (has_symbols(abfd)) {
    off = _kox_elf_assign_file_position_for_section(&t->symtab_hdr, off, true);
    if (t->symtab_shndx_hdr.sh_size != 0)
      off = _kox_elf_assign_file_position_for_section(&t->symtab_shndx_hdr, off, true);
    off = _kox_elf_assign_file_position_for_section(&t->strtab_hdr, off, true);
    bool ok = kox_seek(abfd, t->strtab_hdr.sh_offset, SEEK_SET) == 0
              && _kox_stringtab_emit(abfd, symbol_strtab);
    _kox_stringtab_free(symbol_strtab);
    symbol_strtab = nullptr;
    if (!ok)
      return false;
  }
  off = align_up(off, 1u << get_elf_backend_data(abfd)->s->log_file_align);
  t->ehdr.e_shoff = static_cast<uint32_t>(off);
  t->next_file_pos = off + file_ptr{t->ehdr.e_shnum} * 40;
  abfd->output_started = true;
  return true;
}

bool _kox_elf_set_section_contents(kox *abfd, kox_section *section, const void *location,
                                   file_ptr offset, kox_size_type count)
{
  if (!abfd->output_started && !_kox_elf_compute_section_file_positions(abfd, nullptr))
    return false;
  if (count == 0)
    return true;
  Elf_Internal_Shdr *hdr = &elf_section_data(section)->this_hdr;
  return kox_seek(abfd, hdr->sh_offset + offset, SEEK_SET) == 0
         && kox_bwrite(location, count, abfd) == count;
}

bool _kox_elf_write_object_contents(kox *abfd)
{
  if (!abfd->output_started && !_kox_elf_compute_section_file_positions(abfd, nullptr))
    return false;
  elf_file_record *t = elf_tdata(abfd);
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  for (uint32_t i = 1; i < t->num_elf_sections; ++i) {
    Elf_Internal_Shdr *hdr = t->elf_sect_ptr[i];
    if (hdr->contents != nullptr
        && (kox_seek(abfd, hdr->sh_offset, SEEK_SET) != 0
            || kox_bwrite(hdr->contents, hdr->sh_size, abfd) != hdr->sh_size))
      return false;
  }
  if (t->strtab_ptr != nullptr) {
    bool ok = kox_seek(abfd, t->shstrtab_hdr.sh_offset, SEEK_SET) == 0
              && _kox_elf_strtab_emit(abfd, t->strtab_ptr);
    _kox_elf_strtab_free(t->strtab_ptr);
    t->strtab_ptr = nullptr;
    if (!ok)
      return false;
  }
  if (t->ehdr.e_phnum != 0
      && (kox_seek(abfd, t->ehdr.e_phoff, SEEK_SET) != 0
          || bed->s->write_out_phdrs(abfd, t->phdr, t->ehdr.e_phnum) != 0))
    return false;
  return bed->s->write_shdrs_and_ehdr(abfd);
}

bool _kox_elf_write_corefile_contents(kox *abfd) { return _kox_elf_write_object_contents(abfd); }

int _kox_elf_sizeof_headers(kox *abfd, bool relocatable)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  int ret = bed->s->sizeof_ehdr;
  if (!relocatable && abfd->format_data != nullptr) {
    elf_file_record *t = elf_tdata(abfd);
    kox_size_type size = t->program_header_size;
    if (size == 0) {
      uint32_t n = 0;
      for (elf_segment_request *m = t->segment_requests; m != nullptr; m = m->next)
        ++n;
      if (n == 0) {
        // The segments the mapping will make.
        auto loadable = [&](const char *name) {
          kox_section *s = kox_get_section_by_name(abfd, name);
          return s != nullptr && (s->flags & KOX_SEC_LOADED) != 0;
        };
        n = 2 + (loadable(".interp") ? 2 : 0) + (loadable(".dynamic") ? 1 : 0)
            + (loadable(".eh_frame_hdr") ? 1 : 0);
        bool tls = false;
        for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
          if ((s->flags & KOX_SEC_LOADED) && strncmp(s->name, ".note", 5) == 0)
            ++n;
          tls = tls || (s->flags & KOX_SEC_THREAD_LOCAL) != 0;
        }
        n += tls ? 1 : 0;
      }
      size = n * bed->s->sizeof_phdr;
    }
    ret += static_cast<int>(size);
  }
  return ret;
}

int _kox_elf_section_from_kox_section(kox *abfd, kox_section *asect)
{
  if (kox_is_abs_section(asect))
    return SHN_ABS;
  if (kox_is_com_section(asect))
    return SHN_COMMON;
  if (kox_is_und_section(asect))
    return SHN_UNDEF;
  if (asect->owner == abfd && asect->format_data != nullptr && elf_section_data(asect)->this_idx != 0)
    return elf_section_data(asect)->this_idx;
  kox_set_error(kox_error_nonrepresentable_section);
  return -1;
}
