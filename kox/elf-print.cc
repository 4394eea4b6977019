// ELF private data: printing, link queries, copying.
#include "kox/elf-print.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kox/elf-link.h"

using namespace elfc;

namespace {

const char *segment_type_name(uint32_t type)
{
  switch (type) {
  case PT_NULL: return "NULL";
  case PT_LOAD: return "LOAD";
  case PT_DYNAMIC: return "DYNAMIC";
  case PT_INTERP: return "INTERP";
  case PT_NOTE: return "NOTE";
  case PT_SHLIB: return "SHLIB";
  case PT_PHDR: return "PHDR";
  case 7: return "TLS";
  case PT_GNU_EH_FRAME: return "EH_FRAME";
  case PT_GNU_STACK: return "STACK";
  case PT_GNU_RELRO: return "RELRO";
  default: return nullptr;
  }
}

struct tag_name {
  uint32_t tag;
  const char *name;
  bool string;
};

const tag_name dynamic_tags[] = {
    {1, "NEEDED", true},
    {2, "PLTRELSZ", false},
    {3, "PLTGOT", false},
    {4, "HASH", false},
    {5, "STRTAB", false},
    {6, "SYMTAB", false},
    {7, "RELA", false},
    {8, "RELASZ", false},
    {9, "RELAENT", false},
    {10, "STRSZ", false},
    {11, "SYMENT", false},
    {12, "INIT", false},
    {13, "FINI", false},
    {14, "SONAME", true},
    {15, "RPATH", true},
    {16, "SYMBOLIC", false},
    {17, "REL", false},
    {18, "RELSZ", false},
    {19, "RELENT", false},
    {20, "PLTREL", false},
    {21, "DEBUG", false},
    {22, "TEXTREL", false},
    {23, "JMPREL", false},
    {24, "BIND_NOW", false},
    {25, "INIT_ARRAY", false},
    {26, "FINI_ARRAY", false},
    {27, "INIT_ARRAYSZ", false},
    {28, "FINI_ARRAYSZ", false},
    {29, "RUNPATH", true},
    {30, "FLAGS", false},
    {32, "PREINIT_ARRAY", false},
    {33, "PREINIT_ARRAYSZ", false},
    {0x6ffffdf8, "CHECKSUM", false},
    {0x6ffffdf9, "PLTPADSZ", false},
    {0x6ffffdfa, "MOVEENT", false},
    {0x6ffffdfb, "MOVESZ", false},
    {0x6ffffdfc, "FEATURE", false},
    {0x6ffffdfd, "POSFLAG_1", false},
    {0x6ffffdfe, "SYMINSZ", false},
    {0x6ffffdff, "SYMINENT", false},
    {0x6ffffefa, "CONFIG", true},
    {0x6ffffefb, "DEPAUDIT", true},
    {0x6ffffefc, "AUDIT", true},
    {0x6ffffefd, "PLTPAD", false},
    {0x6ffffefe, "MOVETAB", false},
    {0x6ffffeff, "SYMINFO", false},
    {0x6ffffff0, "VERSYM", false},
    {0x6ffffff9, "RELACOUNT", false},
    {0x6ffffffa, "RELCOUNT", false},
    {0x6ffffffb, "FLAGS_1", false},
    {0x6ffffffc, "VERDEF", false},
    {0x6ffffffd, "VERDEFNUM", false},
    {0x6ffffffe, "VERNEED", false},
    {0x6fffffff, "VERNEEDNUM", false},
    {0x7ffffffd, "AUXILIARY", true},
    {0x7ffffffe, "USED", false},
    {0x7fffffff, "FILTER", true},
};

void print_program_headers(kox *abfd, FILE *f)
{
  elf_file_record *t = elf_tdata(abfd);
  if (t->phdr == nullptr || t->ehdr.e_phnum == 0)
    return;
  fprintf(f, _("\nProgram Header:\n"));
  for (uint32_t i = 0; i < t->ehdr.e_phnum; ++i) {
    const Elf_Internal_Phdr &p = t->phdr[i];
    char buf[20];
    const char *pt = segment_type_name(p.p_type);
    if (pt == nullptr) {
      snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(p.p_type));
      pt = buf;
    }
    fprintf(f, "%8s off    0x", pt);
    kox_fprintf_vma(abfd, f, p.p_offset);
    fprintf(f, " vaddr 0x");
    kox_fprintf_vma(abfd, f, p.p_vaddr);
    fprintf(f, " paddr 0x");
    kox_fprintf_vma(abfd, f, p.p_paddr);
    fprintf(f, " align 2**%u\n", kox_log2(p.p_align));
    fprintf(f, "         filesz 0x");
    kox_fprintf_vma(abfd, f, p.p_filesz);
    fprintf(f, " memsz 0x");
    kox_fprintf_vma(abfd, f, p.p_memsz);
    fprintf(f, " flags %c%c%c", (p.p_flags & PF_R) ? 'r' : '-', (p.p_flags & PF_W) ? 'w' : '-',
            (p.p_flags & PF_X) ? 'x' : '-');
    if ((p.p_flags & ~7u) != 0)
      fprintf(f, " %lx", static_cast<unsigned long>(p.p_flags & ~7u));
    fprintf(f, "\n");
  }
}

bool print_dynamic(kox *abfd, FILE *f)
{
  kox_section *s = kox_get_section_by_name(abfd, ".dynamic");
  if (s == nullptr)
    return true;
  fprintf(f, _("\nDynamic Section:\n"));
  unsigned char *dynbuf = nullptr;
  if (!kox_malloc_and_get_section(abfd, s, &dynbuf))
    return false;
  uint32_t link = elf_section_data(s)->this_hdr.sh_link;
  const unsigned entsize = get_elf_backend_data(abfd)->s->sizeof_dyn;
  bool ok = true;
  kox_size_type size = kox_section_read_size(s);
  for (kox_size_type off = 0; ok && entsize != 0 && off + entsize <= size; off += entsize) {
    Elf_Internal_Dyn dyn;
    kox_elf32_swap_dyn_in(abfd, dynbuf + off, &dyn);
    if (dyn.d_tag == 0)
      break;
    const tag_name *tn = nullptr;
    for (const tag_name &c : dynamic_tags)
      if (c.tag == dyn.d_tag)
        tn = &c;
    char ab[20];
    const char *name = tn ? tn->name : nullptr;
    if (name == nullptr) {
      snprintf(ab, sizeof ab, "0x%lx", static_cast<unsigned long>(dyn.d_tag));
      name = ab;
    }
    fprintf(f, "  %-11s ", name);
    if (tn != nullptr && tn->string) {
      const char *string = kox_elf_string_from_elf_section(abfd, link, dyn.d_val);
      if (string == nullptr) {
        ok = false;
        break;
      }
      fprintf(f, "%s", string);
    } else {
      fprintf(f, "0x%lx", static_cast<unsigned long>(dyn.d_val));
    }
    fprintf(f, "\n");
  }
  free(dynbuf);
  return ok;
}

void print_versions(kox *abfd, FILE *f)
{
  elf_file_record *t = elf_tdata(abfd);
  if (t->verdef != nullptr) {
    fprintf(f, _("\nVersion definitions:\n"));
    for (Elf_Internal_Verdef *d = t->verdef; d != nullptr; d = d->vd_nextdef) {
      fprintf(f, "%d 0x%2.2x 0x%8.8lx %s\n", d->vd_ndx, d->vd_flags,
              static_cast<unsigned long>(d->vd_hash),
              d->vd_nodename ? d->vd_nodename : "<corrupt>");
      if (d->vd_auxptr != nullptr && d->vd_auxptr->vda_nextptr != nullptr) {
        fprintf(f, "\t");
        for (Elf_Internal_Verdaux *a = d->vd_auxptr->vda_nextptr; a != nullptr; a = a->vda_nextptr)
          fprintf(f, "%s ", a->vda_nodename);
        fprintf(f, "\n");
      }
    }
  }
  if (t->verref != nullptr) {
    fprintf(f, _("\nVersion References:\n"));
    for (uint32_t i = 0; i < t->cverrefs; ++i) {
      Elf_Internal_Verneed &n = t->verref[i];
      fprintf(f, _("  required from %s:\n"), n.vn_filename ? n.vn_filename : "<corrupt>");
      for (uint32_t j = 0; j < n.vn_cnt && n.vn_auxptr != nullptr; ++j) {
        Elf_Internal_Vernaux &a = n.vn_auxptr[j];
        fprintf(f, "    0x%8.8lx 0x%2.2x %2.2d %s\n", static_cast<unsigned long>(a.vna_hash),
                a.vna_flags, a.vna_other, a.vna_nodename ? a.vna_nodename : "<corrupt>");
      }
    }
  }
}

// The version name of index VERNUM (without the hidden bit).
const char *version_name(kox *abfd, uint32_t vernum)
{
  elf_file_record *t = elf_tdata(abfd);
  if (vernum == 0)
    return "";
  if (vernum == 1)
    return "Base";
  if (vernum <= t->cverdefs && t->verdef != nullptr)
    return t->verdef[vernum - 1].vd_nodename ? t->verdef[vernum - 1].vd_nodename : "";
  for (uint32_t i = 0; i < t->cverrefs && t->verref != nullptr; ++i)
    for (uint32_t j = 0; j < t->verref[i].vn_cnt && t->verref[i].vn_auxptr != nullptr; ++j)
      if (t->verref[i].vn_auxptr[j].vna_other == vernum)
        return t->verref[i].vn_auxptr[j].vna_nodename;
  return "";
}

} // namespace

bool _kox_elf_print_private_kox_data(kox *abfd, void *farg)
{
  FILE *f = static_cast<FILE *>(farg);
  print_program_headers(abfd, f);
  if (!print_dynamic(abfd, f))
    return false;
  elf_file_record *t = elf_tdata(abfd);
  if ((t->dynverdef_section != 0 && t->verdef == nullptr) ||
      (t->dynverref_section != 0 && t->verref == nullptr)) {
    if (!_kox_elf_slurp_version_tables(abfd))
      return false;
  }
  print_versions(abfd, f);
  return true;
}

void kox_elf_print_symbol(kox *abfd, void *filep, kox_symbol *symbol, int how)
{
  FILE *file = static_cast<FILE *>(filep);
  switch (how) {
  case 0: fprintf(file, "%s", symbol->name); return;
  case 1:
    fprintf(file, "elf ");
    kox_fprintf_vma(abfd, file, symbol->value);
    fprintf(file, " %lx", static_cast<unsigned long>(symbol->flags));
    return;
  case 2: break;
  default: return;
  }
  kox_print_symbol_vandf(abfd, file, symbol);
  fprintf(file, " %s\t", symbol->section ? symbol->section->name : "(*none*)");
  auto *esym = reinterpret_cast<elf_symbol_record *>(symbol);
  bool is_elf =
      symbol->owner != nullptr && symbol->owner->target_vector->flavour == kox_flavour_elf;
  kox_vma val = 0;
  if (is_elf)
    val = kox_is_com_section(symbol->section) ? esym->internal_elf_sym.st_value
                                              : esym->internal_elf_sym.st_size;
  kox_fprintf_vma(abfd, file, val);
  elf_file_record *t = elf_tdata(abfd);
  if (is_elf && t->dynversym_section != 0 &&
      (t->dynverdef_section != 0 || t->dynverref_section != 0)) {
    uint32_t vernum = esym->version & 0x7fff;
    const char *name = version_name(abfd, vernum);
    if ((esym->version & 0x8000) == 0) {
      fprintf(file, "  %-11s", name);
    } else {
      fprintf(file, " (%s)", name);
      for (int i = 10 - static_cast<int>(strlen(name)); i > 0; --i)
        putc(' ', file);
    }
  }
  if (is_elf) {
    switch (esym->internal_elf_sym.st_other) {
    case 0: break;
    case 1: fprintf(file, " .internal"); break;
    case 2: fprintf(file, " .hidden"); break;
    case 3: fprintf(file, " .protected"); break;
    default: fprintf(file, " 0x%02x", static_cast<unsigned>(esym->internal_elf_sym.st_other));
    }
  }
  fprintf(file, " %s", symbol->name);
}

// ---------------------------------------------------------------------------
// Queries.

namespace {

bool elf_object(const kox *abfd)
{
  return abfd->target_vector->flavour == kox_flavour_elf && abfd->format == kox_object &&
         abfd->format_data != nullptr;
}

} // namespace

void kox_elf_set_dt_needed_name(kox *abfd, const char *name)
{
  if (elf_object(abfd))
    elf_tdata(abfd)->dt_name = name;
}

const char *kox_elf_get_dt_soname(kox *abfd)
{
  return elf_object(abfd) ? elf_tdata(abfd)->dt_name : nullptr;
}

void kox_elf_set_dyn_lib_class(kox *abfd, int lib_class)
{
  if (elf_object(abfd))
    elf_tdata(abfd)->dyn_lib_class = lib_class;
}

int kox_elf_get_dyn_lib_class(kox *abfd)
{
  return elf_object(abfd) ? elf_tdata(abfd)->dyn_lib_class : 0;
}

elf_link_name_list *kox_elf_get_needed_list(kox *, kox_link_request *info)
{
  return is_elf_link_table(info) ? elf_link_table(info)->needed : nullptr;
}

elf_link_name_list *kox_elf_get_runpath_list(kox *, kox_link_request *info)
{
  return is_elf_link_table(info) ? elf_link_table(info)->runpath : nullptr;
}

bool kox_elf_get_kox_needed_list(kox *abfd, kox_link_needed_list **pneeded)
{
  *pneeded = nullptr;
  if (!elf_object(abfd))
    return true;
  kox_section *s = kox_get_section_by_name(abfd, ".dynamic");
  if (s == nullptr || kox_section_read_size(s) == 0)
    return true;
  unsigned char *dynbuf = nullptr;
  if (!kox_malloc_and_get_section(abfd, s, &dynbuf))
    return false;
  uint32_t link = elf_section_data(s)->this_hdr.sh_link;
  const unsigned entsize = get_elf_backend_data(abfd)->s->sizeof_dyn;
  kox_size_type size = kox_section_read_size(s);
  bool ok = true;
  for (kox_size_type off = 0; off + entsize <= size; off += entsize) {
    Elf_Internal_Dyn dyn;
    kox_elf32_swap_dyn_in(abfd, dynbuf + off, &dyn);
    if (dyn.d_tag == 0)
      break;
    if (dyn.d_tag != 1)
      continue;
    const char *string = kox_elf_string_from_elf_section(abfd, link, dyn.d_val);
    auto *l = static_cast<kox_link_needed_list *>(kox_alloc(abfd, sizeof(kox_link_needed_list)));
    if (string == nullptr || l == nullptr) {
      ok = false;
      break;
    }
    l->by = abfd;
    l->name = string;
    l->next = *pneeded;
    *pneeded = l;
  }
  free(dynbuf);
  return ok;
}

// A section whose symbols are taken but whose contents are not: its symbols
// keep their own addresses.
void _kox_elf_link_just_syms(kox_section *sec, kox_link_request *info)
{
  sec->output_section = &kox_abs_section;
  sec->output_offset = sec->vma;
  if (info != nullptr && is_elf_link_table(info))
    sec->info_kind = sec_info_justsyms;
}

// ---------------------------------------------------------------------------
// Copying private data.

bool _kox_elf_copy_private_kox_data(kox *ibfd, kox *obfd)
{
  if (ibfd->target_vector->flavour != kox_flavour_elf ||
      obfd->target_vector->flavour != kox_flavour_elf)
    return true;
  elf_file_record *in = elf_tdata(ibfd), *out = elf_tdata(obfd);
  KOX_ASSERT("elf", !out->flags_init || out->ehdr.e_flags == in->ehdr.e_flags);
  out->gp = in->gp;
  out->ehdr.e_flags = in->ehdr.e_flags;
  out->flags_init = true;
  return true;
}

bool _kox_elf_copy_private_section_data(kox *ibfd, kox_section *isec, kox *obfd, kox_section *osec)
{
  if (ibfd->target_vector->flavour != kox_flavour_elf ||
      obfd->target_vector->flavour != kox_flavour_elf || isec->format_data == nullptr ||
      osec->format_data == nullptr)
    return true;
  Elf_Internal_Shdr *ihdr = &elf_section_data(isec)->this_hdr;
  Elf_Internal_Shdr *ohdr = &elf_section_data(osec)->this_hdr;
  ohdr->sh_entsize = ihdr->sh_entsize;
  if (ihdr->sh_type == SHT_SYMTAB || ihdr->sh_type == SHT_DYNSYM ||
      ihdr->sh_type == SHT_GNU_verneed || ihdr->sh_type == SHT_GNU_verdef)
    ohdr->sh_info = ihdr->sh_info;
  elf_section_data(osec)->next_in_group = elf_section_data(isec)->next_in_group;
  elf_section_data(osec)->group_name = elf_section_data(isec)->group_name;
  osec->uses_rela = isec->uses_rela;
  return true;
}

bool _kox_elf_copy_private_symbol_data(kox *ibfd, kox_symbol *isymarg, kox *obfd,
                                       kox_symbol *osymarg)
{
  if (ibfd->target_vector->flavour != kox_flavour_elf ||
      obfd->target_vector->flavour != kox_flavour_elf)
    return true;
  auto *isym = reinterpret_cast<elf_symbol_record *>(isymarg);
  auto *osym = reinterpret_cast<elf_symbol_record *>(osymarg);
  if (!kox_is_abs_section(isymarg->section))
    return true;
  elf_file_record *t = elf_tdata(ibfd);
  uint32_t shndx = isym->internal_elf_sym.st_shndx;
  if (shndx == t->symtab_section && shndx != 0)
    shndx = MAP_ONESYMTAB;
  else if (shndx == t->dynsymtab_section && shndx != 0)
    shndx = MAP_DYNSYMTAB;
  else if (shndx == t->strtab_section && shndx != 0)
    shndx = MAP_STRTAB;
  else if (shndx == t->shstrtab_section && shndx != 0)
    shndx = MAP_SHSTRTAB;
  else if (shndx == t->symtab_shndx_section && shndx != 0)
    shndx = MAP_SYM_SHNDX;
  osym->internal_elf_sym.st_shndx = shndx;
  return true;
}

// ---------------------------------------------------------------------------
// The program-header rewriter: segment requests for the output that
// reproduce the input's segments around its (possibly moved) sections.

namespace {

constexpr uint32_t PT_TLS = 7;

uint64_t seg_size(const Elf_Internal_Phdr &p)
{
  return std::max(p.p_memsz, p.p_filesz);
}

// An INTERP header that a tool left without addresses takes the address of
// the interpreter name it holds.
void repair_interp(kox *ibfd, Elf_Internal_Phdr &p)
{
  if (p.p_type != PT_INTERP || p.p_vaddr != 0 || p.p_paddr != 0 || p.p_memsz != 0 ||
      p.p_filesz == 0)
    return;
  for (kox_section *sec = ibfd->sections; sec != nullptr; sec = sec->next)
    if ((sec->flags & KOX_SEC_HAS_CONTENTS) && sec->size != 0 &&
        sec->file_offset >= file_ptr{p.p_offset} &&
        sec->file_offset + sec->size <= file_ptr{p.p_offset} + p.p_filesz) {
      p.p_vaddr = sec->vma;
      return;
    }
}

// LOAD headers that overlap are merged into the lower one (the earlier
// one at equal addresses), which grows to the end of everything it
// overlaps; the others become NULL headers.  One sweep by address gives
// what merging pairs until none overlap gives, in n log n time however
// many headers a file has.
void merge_overlapping_loads(std::vector<Elf_Internal_Phdr> &segs)
{
  std::vector<size_t> loads;
  for (size_t i = 0; i < segs.size(); ++i)
    if (segs[i].p_type == PT_LOAD)
      loads.push_back(i);
  std::stable_sort(loads.begin(), loads.end(),
                   [&](size_t a, size_t b) { return segs[a].p_vaddr < segs[b].p_vaddr; });
  const size_t none = static_cast<size_t>(-1);
  size_t low = none;
  uint64_t end = 0;
  for (size_t k : loads) {
    Elf_Internal_Phdr &p = segs[k];
    const uint64_t p_end = p.p_vaddr + seg_size(p);
    if (low != none && p.p_vaddr < end && p_end > segs[low].p_vaddr) {
      Elf_Internal_Phdr &l = segs[low];
      end = std::max(end, p_end);
      const uint64_t reach = end - l.p_vaddr;
      l.p_memsz = static_cast<uint32_t>(std::max<uint64_t>(l.p_memsz, reach));
      l.p_filesz = static_cast<uint32_t>(std::max<uint64_t>(l.p_filesz, reach));
      p.p_type = PT_NULL;
      continue;
    }
    low = k;
    end = p_end;
  }
}

bool core_note(kox *ibfd, const Elf_Internal_Phdr &p, const kox_section *sec)
{
  return p.p_type == PT_NOTE && ibfd->format == kox_core && sec->vma == 0 && sec->lma == 0 &&
         sec->file_offset >= file_ptr{p.p_offset} &&
         sec->file_offset + sec->size <= file_ptr{p.p_offset} + p.p_filesz;
}

// The room a section takes in segment P: uninitialised thread-local data
// only counts in the TLS segment.
uint64_t size_in(const kox_section *sec, const Elf_Internal_Phdr &p)
{
  const bool tbss = (sec->flags & KOX_SEC_THREAD_LOCAL) && !(sec->flags & KOX_SEC_HAS_CONTENTS);
  return tbss && p.p_type != PT_TLS ? 0 : sec->size;
}

bool within_lma(const kox_section *sec, const Elf_Internal_Phdr &p, kox_vma base)
{
  return sec->lma >= base && sec->lma + size_in(sec, p) <= base + seg_size(p);
}

bool within_vma(const kox_section *sec, const Elf_Internal_Phdr &p)
{
  return sec->vma >= p.p_vaddr && sec->vma + size_in(sec, p) <= p.p_vaddr + seg_size(p);
}

// Whether input section SEC belongs to input segment P.  A section is
// placed in one LOAD segment only.
bool belongs(kox *ibfd, const Elf_Internal_Phdr &p, const kox_section *sec)
{
  const bool tls_seg = p.p_type == PT_TLS, tls_sec = (sec->flags & KOX_SEC_THREAD_LOCAL) != 0;
  const bool in_range = p.p_paddr != 0 ? within_lma(sec, p, p.p_paddr) : within_vma(sec, p);
  if (!((in_range && (sec->flags & KOX_SEC_ALLOCATED)) || core_note(ibfd, p, sec)))
    return false;
  if (sec->output_section == nullptr || p.p_type == PT_GNU_STACK)
    return false;
  if (tls_seg != tls_sec && (tls_seg || p.p_type != PT_LOAD))
    return false;
  return !(p.p_type == PT_LOAD && sec->in_segment);
}

// A segment request being built for the output.
struct pending_request {
  uint32_t type, flags;
  kox_vma paddr;
  bool filehdr, phdrs;
  std::vector<kox_section *> sections;
};

// The header of the input that makes the rewriter's requests.
struct rewrite_input {
  kox *ibfd;
  uint32_t ehsize;
  uint64_t phtab; // size of the input's program-header table
  kox_vma page;
};

uint64_t header_bytes(const rewrite_input &in, const pending_request &r)
{
  return (r.filehdr ? in.ehsize : 0) + (r.phdrs ? in.phtab : 0);
}

// Splits the sections of segment P over as many requests as their moved
// load addresses need, starting with R at BASE: each request takes, in
// order, the sections that fit the segment measured from its physical
// address; a section that would leave a page gap or overlap its
// predecessor waits for the next request, which starts at the first
// section left over.
bool split_segment(const rewrite_input &in, const Elf_Internal_Phdr &p, pending_request r,
                   const std::vector<kox_section *> &secs, std::vector<pending_request> &out)
{
  std::vector<bool> placed(secs.size(), false);
  size_t left = secs.size();
  while (left != 0) {
    bool have_suggestion = false;
    kox_vma suggestion = 0;
    const kox_section *prev = nullptr;
    for (size_t k = 0; k < secs.size(); ++k) {
      if (placed[k])
        continue;
      const kox_section *os = secs[k]->output_section;
      bool take = within_lma(os, p, r.paddr) || core_note(in.ibfd, p, secs[k]);
      if (take && prev == nullptr && os->lma != r.paddr + header_bytes(in, r)) {
        // The first section must follow the headers directly.
        _kox_error_handler(_("%B: section %A cannot start segment at 0x%lx"), in.ibfd, secs[k],
                           static_cast<unsigned long>(r.paddr + header_bytes(in, r)));
        kox_set_error(kox_error_bad_value);
        return false;
      }
      if (take && prev != nullptr) {
        const uint64_t prev_end = uint64_t{prev->lma} + size_in(prev, p);
        const uint64_t page = in.page;
        take =
            (uint64_t{os->lma} + page - 1) / page * page <= (prev_end + page - 1) / page * page &&
            os->lma >= prev_end;
      }
      if (!take) {
        if (!have_suggestion)
          suggestion = os->lma;
        have_suggestion = true;
        continue;
      }
      r.sections.push_back(secs[k]->output_section);
      placed[k] = true;
      --left;
      prev = os;
    }
    if (r.sections.empty()) {
      KOX_ASSERT("elf", false);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    out.push_back(r);
    r = pending_request{r.type, r.flags, suggestion, false, false, {}};
  }
  return true;
}

// The requests for one input segment P (not NULL).  IDX_PHDRS receives the
// index of the request whose physical address was derived below the
// program-header table.
bool rewrite_segment(const rewrite_input &in, const Elf_Internal_Phdr &p, bool &load_had_phdrs,
                     std::vector<pending_request> &out, long &idx_phdrs)
{
  elf_file_record *it = elf_tdata(in.ibfd);
  pending_request r{p.p_type, p.p_flags, p.p_paddr, false, false, {}};
  r.filehdr = p.p_offset == 0 && p.p_filesz >= in.ehsize;
  r.phdrs = it->ehdr.e_phoff >= p.p_offset &&
            it->ehdr.e_phoff + in.phtab <= uint64_t{p.p_offset} + p.p_filesz &&
            !(p.p_type == PT_LOAD && load_had_phdrs);
  if (p.p_type == PT_LOAD && r.phdrs)
    load_had_phdrs = true;
  std::vector<kox_section *> secs;
  for (kox_section *sec = in.ibfd->sections; sec != nullptr; sec = sec->next)
    if (belongs(in.ibfd, p, sec))
      secs.push_back(sec);
  if (secs.empty()) {
    if (p.p_type == PT_LOAD)
      _kox_error_handler(_("%B: warning: Empty loadable segment detected, is this intentional ?\n"),
                         in.ibfd);
    out.push_back(r);
    return true;
  }
  if (p.p_type == PT_LOAD)
    for (kox_section *sec : secs)
      sec->in_segment = 1;
  bool matched = false, suggested = false;
  kox_vma matching_lma = 0, suggested_lma = 0;
  for (kox_section *sec : secs) {
    const kox_section *os = sec->output_section;
    // A tool that writes zero physical addresses: the segment's physical
    // address is its virtual one when its first section sits there.
    if (r.paddr == 0 && p.p_vaddr != 0 && !matched && os->lma != 0 &&
        os->vma == p.p_vaddr + header_bytes(in, r))
      r.paddr = p.p_vaddr;
    if (within_lma(os, p, r.paddr) || within_vma(os, p) || core_note(in.ibfd, p, sec)) {
      if (!matched)
        matching_lma = os->lma;
      matched = true;
    } else if (!suggested) {
      suggested_lma = os->lma;
      suggested = true;
    }
  }
  if (!suggested) {
    for (kox_section *sec : secs)
      r.sections.push_back(sec->output_section);
    out.push_back(r);
    return true;
  }
  r.paddr = addr_from_u64((matched ? matching_lma : suggested_lma) - header_bytes(in, r));
  if (r.phdrs)
    idx_phdrs = static_cast<long>(out.size());
  return split_segment(in, p, r, secs, out);
}

bool install_requests(kox *obfd, const std::vector<pending_request> &reqs)
{
  bool any_paddr = false;
  for (const pending_request &r : reqs)
    any_paddr = any_paddr || r.paddr != 0;
  elf_segment_request **tail = &elf_tdata(obfd)->segment_requests;
  for (const pending_request &r : reqs) {
    const size_t n = r.sections.size();
    size_t amt = sizeof(elf_segment_request) + (n ? n - 1 : 0) * sizeof(kox_section *);
    auto *m = static_cast<elf_segment_request *>(_kox_alloc_array(obfd, amt, 1, true));
    if (m == nullptr)
      return false;
    m->p_type = r.type;
    m->p_flags = r.flags;
    m->p_flags_valid = true;
    m->p_paddr = r.paddr;
    m->p_paddr_valid = any_paddr;
    m->includes_filehdr = r.filehdr;
    m->includes_phdrs = r.phdrs;
    m->count = static_cast<uint32_t>(n);
    std::copy(r.sections.begin(), r.sections.end(), m->sections);
    *tail = m;
    tail = &m->next;
  }
  return true;
}

} // namespace

bool _kox_elf_copy_private_header_data(kox *ibfd, kox *obfd)
{
  if (ibfd->target_vector->flavour != kox_flavour_elf ||
      obfd->target_vector->flavour != kox_flavour_elf || ibfd->format_data == nullptr ||
      obfd->format_data == nullptr)
    return true;
  elf_file_record *it = elf_tdata(ibfd), *ot = elf_tdata(obfd);
  if (it->phdr == nullptr || it->ehdr.e_phnum == 0 || ot->segment_requests != nullptr)
    return true;
  for (kox_section *s = ibfd->sections; s != nullptr; s = s->next)
    s->in_segment = 0;
  std::vector<Elf_Internal_Phdr> segs(it->phdr, it->phdr + it->ehdr.e_phnum);
  for (Elf_Internal_Phdr &p : segs)
    repair_interp(ibfd, p);
  merge_overlapping_loads(segs);
  const kox_vma page = get_elf_backend_data(obfd)->maxpagesize;
  const rewrite_input in{ibfd, it->ehdr.e_ehsize, uint64_t{it->ehdr.e_phnum} * it->ehdr.e_phentsize,
                         page != 0 ? page : 1};
  std::vector<pending_request> reqs;
  bool load_had_phdrs = false;
  long idx_phdrs = -1;
  for (const Elf_Internal_Phdr &p : segs)
    if (p.p_type != PT_NULL && !rewrite_segment(in, p, load_had_phdrs, reqs, idx_phdrs))
      return false;
  // A table with more entries than the input's pushes the segment that
  // maps it further down.
  if (idx_phdrs >= 0 && reqs.size() > it->ehdr.e_phnum)
    reqs[static_cast<size_t>(idx_phdrs)].paddr -=
        addr_from_u64((reqs.size() - it->ehdr.e_phnum) * it->ehdr.e_phentsize);
  return install_requests(obfd, reqs);
}
