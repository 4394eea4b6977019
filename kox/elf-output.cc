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
  static_assert(sizeof h->e_ident == EI_NIDENT);
  _kox_elf_fill_ident(h->e_ident, bed->s->elfclass, abfd->target_vector->byteorder,
                      bed->s->ev_current);
  if (abfd->flags & KOX_DYNAMIC_OBJECT)
    h->e_type = ET_DYN;
  else if (abfd->flags & KOX_EXECUTABLE)
    h->e_type = ET_EXEC;
  else if (abfd->format == kox_core)
    h->e_type = ET_CORE;
  else
    h->e_type = ET_REL;
  h->e_machine =
      static_cast<uint16_t>(kox_get_arch(abfd) != kox_arch_unknown ? bed->elf_machine_code : 0);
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
    if (t->symtab_hdr.sh_name == static_cast<kox_size_type>(-1) ||
        t->strtab_hdr.sh_name == static_cast<kox_size_type>(-1))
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
  // A power past the 32-bit field keeps the largest alignment it can hold.
  hdr->sh_addralign = asect->alignment_power < 32 ? 1u << asect->alignment_power : 0x80000000u;
  hdr->kox_section_ptr = asect;
  hdr->contents = nullptr;
  if (hdr->sh_type == SHT_NULL && (asect->flags & KOX_SEC_GROUP)) {
    hdr->sh_type = SHT_GROUP;
    hdr->sh_entsize = 4;
  } else if (hdr->sh_type == SHT_NULL) {
    if ((asect->flags & KOX_SEC_ALLOCATED) == 0 ||
        ((asect->flags & (KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS)) != 0 &&
         (asect->flags & KOX_SEC_NEVER_LOAD) == 0))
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
      // One past the last local symbol: at least the null symbol.
      if (hdr->sh_info == 0)
        hdr->sh_info = 1;
      break;
    case SHT_GNU_verdef:
      hdr->sh_link = number_of(".dynstr");
      // A link gives the count of its Verdef records; a copy keeps its own.
      if (elf_tdata(abfd)->cverdefs != 0 && elf_tdata(abfd)->verdef == nullptr)
        hdr->sh_info = elf_tdata(abfd)->cverdefs;
      break;
    case SHT_GNU_verneed:
      hdr->sh_link = number_of(".dynstr");
      // A link gives the count of its Verneed records; a copy keeps its own.
      if (elf_tdata(abfd)->cverrefs != 0)
        hdr->sh_info = elf_tdata(abfd)->cverrefs;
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
    default: break;
    }
  }
}

// Section numbers 0xff00 to 0xffff are reserved (symbols use them as
// markers); numbering jumps over them and the header table holds zero
// placeholders there.
bool is_reserved_number(uint32_t n)
{
  return n >= SHN_LORESERVE && n <= SHN_HIRESERVE;
}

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
    elf_section_data(s)->rel_idx =
        has_relocs(s) ? static_cast<int>(take_number(section_number)) : 0;
  }
  t->shstrtab_section = take_number(section_number);
  t->ehdr.e_shstrndx = t->shstrtab_section;
  if (has_symbols(abfd)) {
    t->symtab_section = take_number(section_number);
    // Symbols of sections numbered past the 16-bit field keep their real
    // number in the extended-index table.
    if (section_number >= SHN_LORESERVE - 1) {
      t->symtab_shndx_hdr = Elf_Internal_Shdr{};
      t->symtab_shndx_hdr.sh_name = _kox_elf_strtab_add(t->strtab_ptr, ".symtab_shndx", false);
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
// loadable before the rest (the rest among themselves by ELF number), then
// the empty first, then the ELF number.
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
  if (!la && a->target_index != b->target_index)
    return a->target_index < b->target_index;
  kox_size_type sa = (a->flags & KOX_SEC_LOADED) ? a->size : 0;
  kox_size_type sb = (b->flags & KOX_SEC_LOADED) ? b->size : 0;
  if (sa != sb)
    return sa < sb;
  return a->target_index < b->target_index;
}

file_ptr align_up(file_ptr off, uint32_t align)
{
  return align > 1 ? (off + align - 1) / align * align : off;
}

elf_segment_request *new_request(kox *abfd, uint32_t type, const std::vector<kox_section *> &secs)
{
  size_t amt =
      sizeof(elf_segment_request) + (secs.empty() ? 0 : secs.size() - 1) * sizeof(kox_section *);
  auto *m = static_cast<elf_segment_request *>(_kox_alloc_array(abfd, amt, 1, true));
  if (m == nullptr)
    return nullptr;
  m->p_type = type;
  m->count = static_cast<uint32_t>(secs.size());
  for (size_t i = 0; i < secs.size(); ++i)
    m->sections[i] = secs[i];
  return m;
}

constexpr uint32_t PT_TLS = 7;

bool is_tls(const kox_section *s)
{
  return (s->flags & KOX_SEC_THREAD_LOCAL) != 0;
}
bool is_loaded(const kox_section *s)
{
  return (s->flags & KOX_SEC_LOADED) != 0;
}

// Room a section takes when sections are grouped into segments: an
// uninitialised thread-local section lives in the TLS block, not in the
// address space of the segment around it.
uint64_t mapped_size(const kox_section *s)
{
  return is_tls(s) && !is_loaded(s) ? 0 : s->size;
}

uint64_t round_to(uint64_t v, uint64_t page)
{
  return (v + page - 1) / page * page;
}

kox_vma page_size(const kox *abfd)
{
  kox_vma page = get_elf_backend_data(abfd)->maxpagesize;
  return page != 0 ? page : 1;
}

kox_section *loadable_named(kox *abfd, const char *name)
{
  kox_section *s = kox_get_section_by_name(abfd, name);
  return s != nullptr && is_loaded(s) ? s : nullptr;
}

// The output section of the file's exception-frame header, when loadable.
kox_section *eh_frame_hdr_output(kox *abfd)
{
  kox_section *s = elf_tdata(abfd)->eh_frame_hdr;
  if (s == nullptr)
    return nullptr;
  kox_section *out = s->owner == abfd ? s : s->output_section;
  return out != nullptr && out->owner == abfd && is_loaded(out) ? out : nullptr;
}

bool has_relro(const elf_file_record *t)
{
  return t->relro_end > t->relro_start;
}

// Whether a new LOAD segment starts before S, which follows PREV in a
// segment that holds a writable section when WRITABLE.
bool starts_new_load(const kox *abfd, const kox_section *prev, const kox_section *s, bool writable,
                     kox_vma page)
{
  if (prev->lma - prev->vma != s->lma - s->vma)
    return true;
  const uint64_t prev_end = uint64_t{prev->lma} + mapped_size(prev);
  if (round_to(prev_end, page) < round_to(s->lma, page))
    return true;
  if ((prev->flags & (KOX_SEC_LOADED | KOX_SEC_THREAD_LOCAL)) == 0 && is_loaded(s))
    return true;
  if ((abfd->flags & KOX_DEMAND_PAGED) == 0)
    return false;
  if (writable || (s->flags & KOX_SEC_READ_ONLY) != 0)
    return false;
  const uint64_t last = prev_end > prev->lma ? prev_end - 1 : prev->lma;
  return last / page != s->lma / page;
}

// Segments of an executable whose caller recorded none: PHDR and INTERP
// for an interpreter, LOAD runs of sections that share pages (the first
// mapping the headers when there is room below it), DYNAMIC, one NOTE per
// ".note" section, TLS, EH_FRAME for an exception-frame header, STACK for
// recorded stack flags and RELRO for a read-only-after-relocation range.
bool map_sections_to_segments(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  std::vector<kox_section *> secs;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (s->flags & KOX_SEC_ALLOCATED)
      secs.push_back(s);
  std::stable_sort(secs.begin(), secs.end(), section_before);
  if (secs.empty())
    return true;
  elf_segment_request **tail = &t->segment_requests;
  auto link = [&](elf_segment_request *m) {
    if (m != nullptr) {
      *tail = m;
      tail = &m->next;
    }
    return m;
  };
  auto append = [&](uint32_t type, const std::vector<kox_section *> &run) {
    return link(new_request(abfd, type, run));
  };
  if (kox_section *interp = loadable_named(abfd, ".interp")) {
    elf_segment_request *m = append(PT_PHDR, {});
    if (m == nullptr)
      return false;
    m->p_flags = PF_R | PF_X;
    m->p_flags_valid = true;
    m->includes_phdrs = true;
    if (append(PT_INTERP, {interp}) == nullptr)
      return false;
  }
  const kox_vma page = page_size(abfd);
  const uint64_t table = t->program_header_size != 0 ? t->program_header_size
                                                     : get_elf_backend_data(abfd)->s->sizeof_phdr;
  const bool headers_first = (abfd->flags & KOX_DEMAND_PAGED) != 0 && secs[0]->lma >= table &&
                             secs[0]->lma % page >= table % page;
  std::vector<kox_section *> run;
  bool first = true, writable = false;
  auto flush = [&]() {
    elf_segment_request *m = append(PT_LOAD, run);
    if (m == nullptr)
      return false;
    if (first && headers_first)
      m->includes_filehdr = m->includes_phdrs = true;
    first = false;
    run.clear();
    writable = false;
    return true;
  };
  for (kox_section *s : secs) {
    if (!run.empty() && starts_new_load(abfd, run.back(), s, writable, page) && !flush())
      return false;
    run.push_back(s);
    writable = writable || (s->flags & KOX_SEC_READ_ONLY) == 0;
  }
  if (!run.empty() && !flush())
    return false;
  if (kox_section *dyn = loadable_named(abfd, ".dynamic"))
    if (link(_kox_elf_make_dynamic_segment(abfd, dyn)) == nullptr)
      return false;
  for (kox_section *s : secs)
    if (is_loaded(s) && strncmp(s->name, ".note", 5) == 0 && append(PT_NOTE, {s}) == nullptr)
      return false;
  std::vector<kox_section *> tls;
  size_t first_tls = 0;
  for (size_t i = 0; i < secs.size(); ++i)
    if (is_tls(secs[i])) {
      if (tls.empty())
        first_tls = i;
      tls.push_back(secs[i]);
    }
  if (!tls.empty()) {
    // Thread-local data is one block: its sections must be adjacent.
    KOX_ASSERT("elf", is_tls(secs[first_tls + tls.size() - 1]));
    elf_segment_request *m = append(PT_TLS, tls);
    if (m == nullptr)
      return false;
    m->p_flags = PF_R;
    m->p_flags_valid = true;
  }
  if (kox_section *hdr = eh_frame_hdr_output(abfd))
    if (append(PT_GNU_EH_FRAME, {hdr}) == nullptr)
      return false;
  if (t->stack_flags != 0) {
    elf_segment_request *m = append(PT_GNU_STACK, {});
    if (m == nullptr)
      return false;
    m->p_flags = t->stack_flags;
    m->p_flags_valid = true;
  }
  if (has_relro(t)) {
    elf_segment_request *m = append(PT_GNU_RELRO, {});
    if (m == nullptr)
      return false;
    m->p_flags = PF_R;
    m->p_flags_valid = true;
  }
  return true;
}

// Addresses at which the file header and the program-header table are
// mapped: learnt from the LOAD segment that includes them; a segment of
// another kind that holds the table without the file header supplies a
// provisional table address that a LOAD segment overrides.
struct header_places {
  bool filehdr_known = false, phdrs_known = false, phdrs_from_load = false;
  kox_vma filehdr_vaddr = 0, filehdr_paddr = 0, phdrs_vaddr = 0, phdrs_paddr = 0;
};

// The state of one layout computation.
struct segment_layout {
  kox *abfd;
  const elf_backend_record *bed;
  file_ptr off;   // next free file position
  uint32_t slots; // program-header slots of the table
  bool paged, core;
  kox_vma page;
  header_places hdrs;
};

// Puts the file header and program-header table into the segment of M
// when it includes them.
bool place_headers(segment_layout &L, elf_segment_request *m, Elf_Internal_Phdr *p)
{
  const uint32_t ehsize = L.bed->s->sizeof_ehdr, phsize = L.slots * L.bed->s->sizeof_phdr;
  header_places *h = &L.hdrs;
  if (m->includes_filehdr) {
    if (!m->p_flags_valid)
      p->p_flags |= PF_R;
    p->p_offset = 0;
    p->p_filesz = p->p_memsz = ehsize;
    if (m->count > 0) {
      KOX_ASSERT("elf", m->p_type == PT_LOAD);
      if (p->p_vaddr < L.off) {
        _kox_error_handler(_("%B: Not enough room for program headers, try linking with -N"),
                           L.abfd);
        kox_set_error(kox_error_bad_value);
        return false;
      }
      p->p_vaddr -= addr_from_s64(L.off);
      if (!m->p_paddr_valid)
        p->p_paddr -= addr_from_s64(L.off);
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
        p->p_vaddr -= addr_from_s64(L.off - ehsize);
        if (!m->p_paddr_valid)
          p->p_paddr -= addr_from_s64(L.off - ehsize);
      }
    }
    if (m->p_type == PT_LOAD) {
      h->phdrs_known = h->phdrs_from_load = true;
      h->phdrs_vaddr = p->p_vaddr + (m->includes_filehdr ? ehsize : 0);
      h->phdrs_paddr = p->p_paddr + (m->includes_filehdr ? ehsize : 0);
    } else if (!m->includes_filehdr && !h->phdrs_from_load) {
      h->phdrs_known = true;
      h->phdrs_vaddr = L.page + ehsize;
    }
    p->p_filesz += phsize;
    p->p_memsz += phsize;
  }
  return true;
}

// Where a LOAD segment's sections start in the file: the offset is moved up
// to the first section's address modulo the alignment.  A segment that has
// nothing to load takes no file space and may overlap earlier data; the
// returned amount (negative or 0) is added to its file offset.
file_ptr align_load_segment(segment_layout &L, const elf_segment_request *m)
{
  kox_vma a = L.page;
  if (!L.paged) {
    uint32_t power = 0;
    for (uint32_t i = 0; i < m->count; ++i)
      power = std::max(power, m->sections[i]->alignment_power);
    a = power < 32 ? kox_vma{1} << power : 0x80000000u;
  }
  const int64_t diff = int64_t{m->sections[0]->vma} - L.off;
  const file_ptr adjust = ((diff % int64_t{a}) + a) % a;
  L.off += adjust;
  if (adjust == 0 || m->includes_filehdr || m->includes_phdrs || L.off < file_ptr{a})
    return 0;
  uint32_t i = 0;
  while (i < m->count && is_tls(m->sections[i]))
    ++i;
  for (; i < m->count; ++i)
    if (is_loaded(m->sections[i]))
      return 0;
  L.off -= adjust;
  return adjust - a;
}

// Memory an empty uninitialised thread-local section stands for: the end
// of the furthest piece the link put into it.
kox_size_type link_order_end(const kox_section *sec)
{
  kox_size_type end = 0;
  for (const kox_link_order *o = sec->first_link_order; o != nullptr; o = o->next)
    end = std::max<kox_size_type>(end, static_cast<kox_size_type>(o->offset + o->size));
  return end;
}

void add_section_to_segment(segment_layout &L, const elf_segment_request *m, Elf_Internal_Phdr *p,
                            kox_section *sec)
{
  Elf_Internal_Shdr *hdr = &elf_section_data(sec)->this_hdr;
  const bool load_seg = m->p_type == PT_LOAD, tls_seg = m->p_type == PT_TLS;
  const kox_vma s = sec->alignment_power < 32 ? kox_vma{1} << sec->alignment_power : 0x80000000u;
  if (load_seg || tls_seg) {
    if (is_loaded(sec)) {
      int64_t gap = int64_t{sec->lma} - (int64_t{p->p_paddr} + p->p_filesz);
      if (gap < 0) {
        _kox_error_handler(_("%B: section %A lma 0x%lx overlaps previous sections"), L.abfd, sec,
                           static_cast<unsigned long>(sec->lma));
        gap = 0;
      }
      p->p_filesz += static_cast<uint32_t>(gap);
      p->p_memsz += static_cast<uint32_t>(gap);
      // The gap is file space only where the sections are placed.
      if (load_seg)
        L.off += gap;
    } else if (!is_tls(sec) || tls_seg) {
      const uint64_t a = L.paged && load_seg ? L.page : s;
      const int64_t diff = int64_t{sec->vma} - (int64_t{p->p_vaddr} + p->p_memsz);
      p->p_memsz += static_cast<uint32_t>(((diff % int64_t(a)) + int64_t(a)) % int64_t(a));
    }
  }
  if (load_seg) {
    sec->file_offset = L.off;
    hdr->sh_offset = L.off;
    if (sec->flags & (KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS))
      L.off += sec->size;
  }
  if (is_loaded(sec))
    p->p_filesz += sec->size;
  if (is_loaded(sec) || !is_tls(sec) || tls_seg) {
    if (tls_seg && !is_loaded(sec) && (sec->flags & KOX_SEC_HAS_CONTENTS) == 0 && sec->size == 0)
      p->p_memsz += link_order_end(sec);
    else
      p->p_memsz += sec->size;
  }
  if (!(L.paged && load_seg))
    p->p_align = std::max<uint32_t>(p->p_align, s);
  if (!m->p_flags_valid) {
    p->p_flags |= PF_R;
    if (sec->flags & KOX_SEC_CODE)
      p->p_flags |= PF_X;
    if ((sec->flags & KOX_SEC_READ_ONLY) == 0)
      p->p_flags |= PF_W;
  }
}

// A core file's note segment: the first section's notes are its contents;
// any further section of the request is emptied and not written.
void add_core_notes(segment_layout &L, const elf_segment_request *m, Elf_Internal_Phdr *p)
{
  for (uint32_t i = 0; i < m->count; ++i) {
    kox_section *sec = m->sections[i];
    Elf_Internal_Shdr *hdr = &elf_section_data(sec)->this_hdr;
    if (i == 0) {
      sec->file_offset = L.off;
      hdr->sh_offset = L.off;
      p->p_filesz = sec->size;
      p->p_memsz = 0;
      p->p_align = 1;
      L.off += sec->size;
    } else {
      sec->file_offset = 0;
      sec->size = 0;
      sec->flags = 0;
      hdr->sh_offset = 0;
      hdr->sh_size = 0;
      hdr->sh_flags = 0;
    }
  }
}

// First pass: one program header from request M.
bool lay_out_segment(segment_layout &L, elf_segment_request *m, Elf_Internal_Phdr *p)
{
  const bool core_notes = L.core && m->p_type == PT_NOTE;
  if (!core_notes)
    std::stable_sort(m->sections, m->sections + m->count, section_before);
  p->p_type = m->p_type;
  p->p_flags = m->p_flags_valid ? m->p_flags : 0;
  file_ptr overlap = 0;
  if (m->p_type == PT_LOAD && m->count > 0)
    overlap = align_load_segment(L, m);
  if (m->p_type == PT_DYNAMIC && m->count > 1 && strcmp(m->sections[0]->name, ".dynamic") != 0) {
    _kox_error_handler(
        _("%B: The first section in the PT_DYNAMIC segment is not the .dynamic section"), L.abfd);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  p->p_vaddr = m->count ? m->sections[0]->vma : 0;
  p->p_paddr = m->p_paddr_valid ? m->p_paddr : (m->count ? m->sections[0]->lma : 0);
  p->p_align = (L.paged && m->p_type == PT_LOAD) ? L.page
               : m->count == 0                   ? (1u << L.bed->s->log_file_align)
                                                 : 0;
  if (!place_headers(L, m, p))
    return false;
  if (m->p_type == PT_LOAD || core_notes) {
    if (!m->includes_filehdr && !m->includes_phdrs) {
      p->p_offset = static_cast<uint32_t>(L.off + overlap);
    } else {
      const uint32_t grow = static_cast<uint32_t>(L.off - (file_ptr{p->p_offset} + p->p_filesz));
      p->p_filesz += grow;
      p->p_memsz += grow;
    }
  }
  if (core_notes) {
    add_core_notes(L, m, p);
    return true;
  }
  for (uint32_t i = 0; i < m->count; ++i)
    add_section_to_segment(L, m, p, m->sections[i]);
  return true;
}

// A RELRO segment covers the start of the LOAD segment that holds the
// read-only-after-relocation range, up to the range's end; without such a
// segment its slot is left empty.
void fill_relro(kox *abfd, Elf_Internal_Phdr *p, uint32_t count)
{
  const elf_file_record *t = elf_tdata(abfd);
  for (uint32_t i = 0; i < count; ++i) {
    const Elf_Internal_Phdr &l = t->phdr[i];
    if (l.p_type != PT_LOAD || l.p_vaddr > t->relro_start ||
        uint64_t{l.p_vaddr} + l.p_memsz <= t->relro_start ||
        uint64_t{l.p_vaddr} + l.p_filesz < t->relro_end || t->relro_end <= l.p_vaddr)
      continue;
    p->p_vaddr = l.p_vaddr;
    p->p_paddr = l.p_paddr;
    p->p_offset = l.p_offset;
    p->p_filesz = p->p_memsz = t->relro_end - l.p_vaddr;
    p->p_align = 1;
    p->p_flags = l.p_flags & ~PF_W;
    return;
  }
  *p = Elf_Internal_Phdr{};
}

// Second pass: segments other than LOAD take their place from their first
// section; those without sections from the headers they include or, for
// RELRO, from the LOAD segment they protect.
void finish_segments(segment_layout &L, uint32_t count)
{
  elf_file_record *t = elf_tdata(L.abfd);
  Elf_Internal_Phdr *p = t->phdr;
  for (elf_segment_request *m = t->segment_requests; m != nullptr; m = m->next, ++p) {
    if (m->count > 0 && m->p_type != PT_LOAD) {
      KOX_ASSERT("elf", !m->includes_filehdr && !m->includes_phdrs);
      kox_section *first = m->sections[0];
      if (m->p_type == PT_DYNAMIC && first->file_offset == 0) {
        Elf_Internal_Shdr *hdr = &elf_section_data(first)->this_hdr;
        L.off = _kox_elf_assign_file_position_for_section(hdr, L.off, true);
        p->p_filesz = first->size;
      }
      p->p_offset = static_cast<uint32_t>(first->file_offset);
    } else if (m->count == 0 && m->includes_filehdr) {
      if (L.hdrs.filehdr_known) {
        p->p_vaddr = L.hdrs.filehdr_vaddr;
        if (!m->p_paddr_valid)
          p->p_paddr = L.hdrs.filehdr_paddr;
      }
    } else if (m->count == 0 && m->includes_phdrs) {
      if (L.hdrs.phdrs_known) {
        p->p_vaddr = L.hdrs.phdrs_vaddr;
        if (!m->p_paddr_valid)
          p->p_paddr = L.hdrs.phdrs_from_load ? L.hdrs.phdrs_paddr : p->p_paddr;
      }
    } else if (m->count == 0 && m->p_type == PT_GNU_RELRO) {
      fill_relro(L.abfd, p, count);
    }
  }
}

// The number of program-header slots the table has room for: the size a
// linker recorded, else one per segment.
uint32_t phdr_slots(const kox *abfd)
{
  const elf_file_record *t = elf_tdata(abfd);
  const uint32_t phsize = get_elf_backend_data(abfd)->s->sizeof_phdr;
  if (t->program_header_size == 0 || phsize == 0)
    return t->ehdr.e_phnum;
  return static_cast<uint32_t>(
      std::max<kox_size_type>(t->program_header_size / phsize, t->ehdr.e_phnum));
}

bool assign_file_positions_for_segments(kox *abfd, file_ptr *offp)
{
  elf_file_record *t = elf_tdata(abfd);
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  if (t->segment_requests == nullptr && !map_sections_to_segments(abfd))
    return false;
  if (bed->elf_backend_modify_segment_map != nullptr && !bed->elf_backend_modify_segment_map(abfd))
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
  if (count == 0) {
    *offp = bed->s->sizeof_ehdr;
    return true;
  }
  uint32_t slots = count;
  if (t->program_header_size != 0) {
    slots = static_cast<uint32_t>(t->program_header_size / bed->s->sizeof_phdr);
    if (slots < count) {
      _kox_error_handler(_("%B: Not enough room for program headers (allocated %u, need %u)"), abfd,
                         slots, count);
      kox_set_error(kox_error_bad_value);
      return false;
    }
  }
  // Slots beyond the segments stay all-zero headers.
  t->phdr = static_cast<Elf_Internal_Phdr *>(
      _kox_alloc_array(abfd, slots, sizeof(Elf_Internal_Phdr), true));
  if (t->phdr == nullptr)
    return false;
  segment_layout L{abfd,
                   bed,
                   bed->s->sizeof_ehdr + file_ptr{slots} * bed->s->sizeof_phdr,
                   slots,
                   (abfd->flags & KOX_DEMAND_PAGED) != 0 || abfd->format == kox_core,
                   abfd->format == kox_core,
                   page_size(abfd),
                   {}};
  Elf_Internal_Phdr *p = t->phdr;
  for (elf_segment_request *m = t->segment_requests; m != nullptr; m = m->next, ++p)
    if (!lay_out_segment(L, m, p))
      return false;
  finish_segments(L, count);
  // Positions past 4 GiB cannot be recorded in ELF32 headers.
  if (L.off > file_ptr{0xffffffff}) {
    kox_set_error(kox_error_file_too_big);
    return false;
  }
  t->next_file_pos = L.off;
  if (kox_seek(abfd, t->ehdr.e_phoff, SEEK_SET) != 0 ||
      bed->s->write_out_phdrs(abfd, t->phdr, slots) != 0)
    return false;
  *offp = L.off;
  return true;
}

} // namespace

elf_segment_request *_kox_elf_make_dynamic_segment(kox *abfd, kox_section *dynsec)
{
  elf_segment_request *m = new_request(abfd, PT_DYNAMIC, {dynsec});
  return m;
}

namespace {

// Symbol table: locals first, then globals, each in input order, then a
// section symbol for every section that has none; written into memory with
// its string table.
bool symbol_is_global(const kox_symbol *sym)
{
  return (sym->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK)) != 0 || kox_is_und_section(sym->section) ||
         kox_is_com_section(sym->section);
}

unsigned char symbol_type(const kox_symbol *sym)
{
  if ((sym->flags & KOX_SYM_THREAD_LOCAL) ||
      (sym->section != nullptr && (sym->section->flags & KOX_SEC_THREAD_LOCAL)))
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
  return sym->owner != nullptr && sym->owner->target_vector->flavour == kox_flavour_elf &&
                 (sym->flags & KOX_SYM_SECTION) == 0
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
    if ((sym->flags & KOX_SYM_SECTION) && sym->value == 0 && sym->section != nullptr &&
        sym->section->owner == abfd && sym->section->format_data != nullptr)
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
    if ((all[i]->flags & KOX_SYM_SECTION) && sec != nullptr && sec->owner == abfd &&
        sec->format_data != nullptr)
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
  auto *buf = static_cast<unsigned char *>(_kox_alloc_array(abfd, all.size() + 1, entsize, true));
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
    if (sym != nullptr && sym->name != nullptr && strcmp(sym->name, sec->name) == 0 &&
        (sym->flags & KOX_SYM_SECTION) == 0 && sym->user_data != nullptr) {
      hdr->sh_info = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sym->user_data));
      break;
    }
  }
  if (hdr->sh_info == static_cast<uint32_t>(sec->target_index) && sec->symbol != nullptr &&
      sec->symbol->user_data != nullptr)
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

} // namespace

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
  return hdr == &t->shstrtab_hdr || hdr == &t->symtab_hdr || hdr == &t->strtab_hdr ||
         hdr == &t->symtab_shndx_hdr || hdr == t->elf_sect_ptr[0];
}

// Lays the file out; the symbol string table is written as soon as its
// place is known, the section-name table with the headers.
static bool compute_positions(kox *abfd, kox_link_request *info)
{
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
    const bool paged = (abfd->flags & KOX_DEMAND_PAGED) != 0 || abfd->format == kox_core;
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
        // Still mappable: the offset keeps the address's place in the page
        // (or its alignment).
        const int64_t a = paged ? page_size(abfd) : std::max<uint32_t>(hdr->sh_addralign, 1);
        off += ((int64_t{hdr->sh_addr} - off) % a + a) % a;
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
  // Positions past 4 GiB cannot be recorded in ELF32 headers; nothing is
  // written beyond them.
  if (off > file_ptr{0xffffffff}) {
    kox_set_error(kox_error_file_too_big);
    return false;
  }
  off = _kox_elf_assign_file_position_for_section(&t->shstrtab_hdr, off, true);
  if (has_symbols(abfd)) {
    off = _kox_elf_assign_file_position_for_section(&t->symtab_hdr, off, true);
    if (t->symtab_shndx_hdr.sh_size != 0)
      off = _kox_elf_assign_file_position_for_section(&t->symtab_shndx_hdr, off, true);
    off = _kox_elf_assign_file_position_for_section(&t->strtab_hdr, off, true);
    bool ok = kox_seek(abfd, t->strtab_hdr.sh_offset, SEEK_SET) == 0 &&
              _kox_stringtab_emit(abfd, symbol_strtab);
    _kox_stringtab_free(symbol_strtab);
    symbol_strtab = nullptr;
    if (!ok)
      return false;
  }
  off = align_up(off, 1u << get_elf_backend_data(abfd)->s->log_file_align);
  if (off + file_ptr{t->ehdr.e_shnum} * elf32_layout::shdr::size > file_ptr{0xffffffff}) {
    kox_set_error(kox_error_file_too_big);
    return false;
  }
  t->ehdr.e_shoff = static_cast<uint32_t>(off);
  t->next_file_pos = off + file_ptr{t->ehdr.e_shnum} * elf32_layout::shdr::size;
  abfd->output_started = true;
  return true;
}

bool _kox_elf_compute_section_file_positions(kox *abfd, kox_link_request *info)
{
  if (abfd->output_started)
    return true;
  const bool ok = compute_positions(abfd, info);
  // A layout that failed half-way leaves no string table behind.
  elf_file_record *t = elf_tdata(abfd);
  if (!ok && t->strtab_ptr != nullptr) {
    _kox_elf_strtab_free(t->strtab_ptr);
    t->strtab_ptr = nullptr;
  }
  if (!ok && symbol_strtab != nullptr) {
    _kox_stringtab_free(symbol_strtab);
    symbol_strtab = nullptr;
  }
  return ok;
}

bool _kox_elf_set_section_contents(kox *abfd, kox_section *section, const void *location,
                                   file_ptr offset, kox_size_type count)
{
  if (!abfd->output_started && !_kox_elf_compute_section_file_positions(abfd, nullptr))
    return false;
  if (count == 0)
    return true;
  Elf_Internal_Shdr *hdr = &elf_section_data(section)->this_hdr;
  // A section made from a program header (a core file's memory segment)
  // has no section header of its own: its contents start at the
  // segment's file offset, not at the empty header's offset 0.
  file_ptr start = hdr->sh_type == SHT_NULL ? section->file_offset : hdr->sh_offset;
  return kox_seek(abfd, start + offset, SEEK_SET) == 0 &&
         kox_bwrite(location, count, abfd) == count;
}

bool _kox_elf_write_object_contents(kox *abfd)
{
  if (!abfd->output_started && !_kox_elf_compute_section_file_positions(abfd, nullptr))
    return false;
  elf_file_record *t = elf_tdata(abfd);
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  for (uint32_t i = 1; i < t->num_elf_sections; ++i) {
    Elf_Internal_Shdr *hdr = t->elf_sect_ptr[i];
    if (hdr->contents != nullptr && (kox_seek(abfd, hdr->sh_offset, SEEK_SET) != 0 ||
                                     kox_bwrite(hdr->contents, hdr->sh_size, abfd) != hdr->sh_size))
      return false;
  }
  if (t->strtab_ptr != nullptr) {
    bool ok = kox_seek(abfd, t->shstrtab_hdr.sh_offset, SEEK_SET) == 0 &&
              _kox_elf_strtab_emit(abfd, t->strtab_ptr);
    _kox_elf_strtab_free(t->strtab_ptr);
    t->strtab_ptr = nullptr;
    if (!ok)
      return false;
  }
  if (t->ehdr.e_phnum != 0 && (kox_seek(abfd, t->ehdr.e_phoff, SEEK_SET) != 0 ||
                               bed->s->write_out_phdrs(abfd, t->phdr, phdr_slots(abfd)) != 0))
    return false;
  return bed->s->write_shdrs_and_ehdr(abfd);
}

bool _kox_elf_write_corefile_contents(kox *abfd)
{
  return _kox_elf_write_object_contents(abfd);
}

// The program-header table's size, estimated once and kept unless a linker
// recorded it: one entry per recorded segment, or the segments the mapping
// can make for these sections.
static kox_size_type estimate_program_headers(kox *abfd)
{
  elf_file_record *t = elf_tdata(abfd);
  uint32_t n = 0;
  for (elf_segment_request *m = t->segment_requests; m != nullptr; m = m->next)
    ++n;
  if (n == 0) {
    n = 2 + (loadable_named(abfd, ".interp") ? 2 : 0) + (loadable_named(abfd, ".dynamic") ? 1 : 0) +
        (eh_frame_hdr_output(abfd) ? 1 : 0) + (t->stack_flags != 0 ? 1 : 0) +
        (has_relro(t) ? 1 : 0);
    bool tls = false;
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
      if (is_loaded(s) && strncmp(s->name, ".note", 5) == 0)
        ++n;
      tls = tls || is_tls(s);
    }
    n += tls ? 1 : 0;
    const elf_backend_record *bed = get_elf_backend_data(abfd);
    if (bed->elf_backend_additional_program_headers != nullptr) {
      int extra = bed->elf_backend_additional_program_headers(abfd);
      if (extra == -1)
        KOX_FAIL("elf");
      n += static_cast<uint32_t>(extra);
    }
  }
  return kox_size_type{n} * get_elf_backend_data(abfd)->s->sizeof_phdr;
}

int _kox_elf_sizeof_headers(kox *abfd, bool relocatable)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  int ret = bed->s->sizeof_ehdr;
  if (!relocatable && abfd->format_data != nullptr) {
    elf_file_record *t = elf_tdata(abfd);
    if (t->program_header_size == 0)
      t->program_header_size = estimate_program_headers(abfd);
    ret += static_cast<int>(t->program_header_size);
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
  if (asect->owner == abfd && asect->format_data != nullptr &&
      elf_section_data(asect)->this_idx != 0)
    return elf_section_data(asect)->this_idx;
  kox_set_error(kox_error_nonrepresentable_section);
  return -1;
}
