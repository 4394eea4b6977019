// Editing the debugging and frame sections of an ELF link for code whose
// sections were discarded.
#include "kox/elf-gc.h"

#include <algorithm>
#include <cstdlib>

#include "kox/stabs.h"

namespace {

// Whether the relocation under the cookie names a symbol that went away.
bool reloc_symbol_gone(const elf_reloc_cookie *rcookie)
{
  size_t r_symndx = rcookie->rel->r_info >> rcookie->r_sym_shift;
  if (r_symndx == 0)
    return true;
  bool global = r_symndx >= rcookie->locsymcount;
  if (!global && rcookie->locsyms != nullptr &&
      elfc::st_bind(rcookie->locsyms[r_symndx].st_info) != elfc::STB_LOCAL)
    global = true;
  if (global) {
    if (rcookie->sym_hashes == nullptr || r_symndx < rcookie->extsymoff ||
        r_symndx - rcookie->extsymoff >= rcookie->sym_hash_count)
      return false;
    elf_link_symbol *h = elf_link_follow(rcookie->sym_hashes[r_symndx - rcookie->extsymoff]);
    return h != nullptr &&
           (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
           kox_elf_section_discarded_p(h->root.u.def.section);
  }
  if (rcookie->locsyms == nullptr)
    return false;
  const Elf_Internal_Sym *local = &rcookie->locsyms[r_symndx];
  if (!kox_elf_sym_in_section(local))
    return false;
  kox_section *isec = kox_section_from_elf_index(rcookie->abfd, local->st_shndx);
  return kox_elf_section_discarded_p(isec);
}

// The local symbols of IBFD for a cookie: the cached ones, else read (and
// cached when the link keeps memory).  *OWNED tells the caller to free them.
bool cookie_local_symbols(kox *ibfd, elf_reloc_cookie *cookie, bool keep_memory, bool *owned)
{
  *owned = false;
  Elf_Internal_Shdr *symtab_hdr = &elf_tdata(ibfd)->symtab_hdr;
  uint32_t entsize = get_elf_backend_data(ibfd)->s->sizeof_sym;
  size_t symcount = entsize ? symtab_hdr->sh_size / entsize : 0;
  cookie->bad_symtab = false;
  cookie->locsymcount = std::min<size_t>(symtab_hdr->sh_info, symcount);
  cookie->extsymoff = cookie->locsymcount;
  cookie->locsyms = nullptr;
  if (cookie->locsymcount == 0)
    return true;
  if (elf_tdata(ibfd)->local_syms_cache != nullptr) {
    cookie->locsyms = elf_tdata(ibfd)->local_syms_cache;
    return true;
  }
  cookie->locsyms =
      kox_elf_get_elf_syms(ibfd, symtab_hdr, cookie->locsymcount, 0, nullptr, nullptr, nullptr);
  if (cookie->locsyms == nullptr)
    return false;
  *owned = true;
  if (keep_memory) {
    // Cached symbols live as long as their file, in its storage.
    auto *kept = static_cast<Elf_Internal_Sym *>(
        _kox_alloc_array(ibfd, cookie->locsymcount, sizeof(Elf_Internal_Sym), false));
    if (kept != nullptr) {
      std::copy(cookie->locsyms, cookie->locsyms + cookie->locsymcount, kept);
      free(cookie->locsyms);
      cookie->locsyms = kept;
      elf_tdata(ibfd)->local_syms_cache = kept;
      *owned = false;
    }
  }
  return true;
}

// Reads the relocations of SEC into the cookie, ordered by offset.  *OWNED
// tells the caller to free them.
bool cookie_relocs(kox *ibfd, kox_section *sec, elf_reloc_cookie *cookie, bool keep_memory,
                   bool *owned)
{
  *owned = false;
  cookie->rels = cookie->rel = cookie->relend = nullptr;
  if (sec->reloc_count == 0)
    return true;
  bool cached = elf_section_data(sec)->relocs != nullptr;
  Elf_Internal_Rela *rels = _kox_elf_link_read_relocs(ibfd, sec, nullptr, nullptr, keep_memory);
  if (rels == nullptr)
    return false;
  *owned = !cached && !keep_memory;
  size_t count = size_t{sec->reloc_count} * get_elf_backend_data(ibfd)->s->int_rels_per_ext_rel;
  auto by_offset = [](const Elf_Internal_Rela &a, const Elf_Internal_Rela &b) {
    return a.r_offset < b.r_offset;
  };
  // The editors walk forward; a file whose relocations are out of order
  // gets them sorted (the order does not matter to anything else).
  if (!std::is_sorted(rels, rels + count, by_offset))
    std::stable_sort(rels, rels + count, by_offset);
  cookie->rels = cookie->rel = rels;
  cookie->relend = rels + count;
  return true;
}

} // namespace

bool kox_elf_section_discarded_p(const kox_section *sec)
{
  return sec != nullptr && sec->output_section != nullptr &&
         kox_is_abs_section(sec->output_section) && !kox_is_abs_section(sec) &&
         sec->info_kind != sec_info_merge && sec->info_kind != sec_info_justsyms;
}

bool kox_elf_reloc_symbol_deleted_p(kox_vma offset, void *cookie)
{
  auto *rcookie = static_cast<elf_reloc_cookie *>(cookie);
  if (rcookie->bad_symtab)
    rcookie->rel = rcookie->rels;
  for (; rcookie->rel < rcookie->relend; ++rcookie->rel) {
    if (rcookie->rel->r_offset == offset)
      return reloc_symbol_gone(rcookie);
    if (!rcookie->bad_symtab && rcookie->rel->r_offset > offset)
      return false;
  }
  return false;
}

bool kox_elf_discard_info(kox *output_kox, kox_link_request *info)
{
  if ((info->flags & KOX_LINK_TRADITIONAL_FORMAT) || !is_elf_link_table(info))
    return false;
  const bool relocatable = (info->flags & KOX_LINK_RELOCATABLE) != 0;
  const bool keep_memory = (info->flags & KOX_LINK_KEEP_MEMORY) != 0;
  bool changed = false;
  for (kox *ibfd = info->input_kox; ibfd != nullptr; ibfd = ibfd->next_link_input) {
    if (ibfd->target_vector->flavour != kox_flavour_elf || ibfd->format_data == nullptr ||
        (ibfd->flags & KOX_DYNAMIC_OBJECT))
      continue;
    kox_section *eh = relocatable ? nullptr : kox_get_section_by_name(ibfd, ".eh_frame");
    if (eh != nullptr && (eh->size == 0 || kox_elf_section_discarded_p(eh)))
      eh = nullptr;
    kox_section *stab = kox_get_section_by_name(ibfd, ".stab");
    if (stab != nullptr &&
        (stab->size == 0 || kox_elf_section_discarded_p(stab) || stab->info_kind != sec_info_stabs))
      stab = nullptr;
    if (eh == nullptr && stab == nullptr)
      continue;

    elf_reloc_cookie cookie{};
    cookie.abfd = ibfd;
    cookie.r_sym_shift = 8;
    cookie.sym_hashes = elf_tdata(ibfd)->sym_hashes;
    bool own_syms = false;
    if (!cookie_local_symbols(ibfd, &cookie, keep_memory, &own_syms))
      return false;
    uint32_t entsize = get_elf_backend_data(ibfd)->s->sizeof_sym;
    size_t symcount = entsize ? elf_tdata(ibfd)->symtab_hdr.sh_size / entsize : 0;
    cookie.sym_hash_count = cookie.sym_hashes != nullptr ? symcount - cookie.extsymoff : 0;
    bool ok = true;

    for (kox_section *sec : {stab, eh}) {
      if (sec == nullptr || !ok)
        continue;
      bool own_rels = false;
      if (!cookie_relocs(ibfd, sec, &cookie, keep_memory, &own_rels)) {
        ok = false;
        continue;
      }
      if (sec == stab)
        changed |= _kox_discard_section_stabs(ibfd, stab, elf_section_data(stab)->sec_info,
                                              kox_elf_reloc_symbol_deleted_p, &cookie);
      else
        changed |= _kox_elf_discard_section_eh_frame(output_kox, info, eh,
                                                     kox_elf_reloc_symbol_deleted_p, &cookie);
      if (own_rels)
        free(cookie.rels);
    }
    if (own_syms)
      free(cookie.locsyms);
    if (!ok)
      return false;
  }
  if ((info->flags & KOX_LINK_EH_FRAME_HDR) && !relocatable &&
      _kox_elf_discard_section_eh_frame_hdr(output_kox, info))
    changed = true;
  return changed;
}
