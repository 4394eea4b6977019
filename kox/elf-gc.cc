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
  // The symbol index sits above the relocation type in r_info. With the shift of 8 that
  // kox_elf_discard_info sets, 0x0502 gives symbol 5 and leaves out type 2.
  size_t r_symndx = rcookie->rel->r_info >> rcookie->r_sym_shift;
  // Index 0 names no symbol, so a relocation that has been blanked counts as one whose target is
  // gone.
  if (r_symndx == 0)
    return true;
  bool global = r_symndx >= rcookie->locsymcount;
  if (!global && rcookie->locsyms != nullptr &&
      elfc::st_bind(rcookie->locsyms[r_symndx].st_info) != elfc::STB_LOCAL)
    global = true;
  if (global) {
    // An index the hash table can't answer for is reported as not gone, so a doubtful record is
    // kept. With 10 locals, symbol 12 is sym_hashes[2].
    if (rcookie->sym_hashes == nullptr || r_symndx < rcookie->extsymoff ||
        r_symndx - rcookie->extsymoff >= rcookie->sym_hash_count)
      return false;
    elf_link_symbol *h = elf_link_follow(rcookie->sym_hashes[r_symndx - rcookie->extsymoff]);
    // Undefined and common symbols fall through to false here: there must be a definition, and it
    // must lie in a discarded section.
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
  // A back end that reports a zero entry size yields no symbols instead of a division by zero.
  size_t symcount = entsize ? symtab_hdr->sh_size / entsize : 0;
  cookie->bad_symtab = false;
  // sh_info comes from the input file, so it is capped by what the table can hold. With room for
  // 10 symbols and an sh_info of 20, the count is 10, and kox_elf_discard_info can later subtract
  // it from the total without wrapping.
  cookie->locsymcount = std::min<size_t>(symtab_hdr->sh_info, symcount);
  cookie->extsymoff = cookie->locsymcount;
  cookie->locsyms = nullptr;
  if (cookie->locsymcount == 0)
    return true;
  // The cached table belongs to the input file, so *OWNED stays false and the caller must not free
  // it.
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
    // If the storage can't be had, the malloc'd table stays in use and *OWNED stays true, so the
    // link goes on without the cache.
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
  // The same cookie serves ".stab" and then ".eh_frame", so the previous section's range is
  // cleared first. With no relocations the range stays empty and each later query answers false.
  cookie->rels = cookie->rel = cookie->relend = nullptr;
  if (sec->reloc_count == 0)
    return true;
  // Must be sampled before the read, as it records whether the section already held its
  // relocations; such an array is not the caller's to free.
  bool cached = elf_section_data(sec)->relocs != nullptr;
  Elf_Internal_Rela *rels = _kox_elf_link_read_relocs(ibfd, sec, nullptr, nullptr, keep_memory);
  if (rels == nullptr)
    return false;
  *owned = !cached && !keep_memory;
  // One relocation in the file may expand to several internal ones, so the end pointer and the
  // sort need the scaled count.
  size_t count = size_t{sec->reloc_count} * get_elf_backend_data(ibfd)->s->int_rels_per_ext_rel;
  // Compares offsets alone. Together with the stable sort, relocations that share an offset keep
  // their order from the file.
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

// A section counts as discarded when its output is the absolute section, which is the mark
// discard() leaves. The absolute section itself, merged sections and just-symbols sections are
// excepted even when mapped there, and a section with no output yet is not discarded.
bool kox_elf_section_discarded_p(const kox_section *sec)
{
  return sec != nullptr && sec->output_section != nullptr &&
         kox_is_abs_section(sec->output_section) && !kox_is_abs_section(sec) &&
         sec->info_kind != sec_info_merge && sec->info_kind != sec_info_justsyms;
}

// Looks up the relocation at OFFSET with a cursor that moves forward and is kept in the cookie
// between calls, so callers must ask in rising order of offset unless bad_symtab is set. With
// relocations at 8, 20 and 32, asking for 20 leaves the cursor on 20, and asking for 24 then stops
// at 32 and answers false.
bool kox_elf_reloc_symbol_deleted_p(kox_vma offset, void *cookie)
{
  auto *rcookie = static_cast<elf_reloc_cookie *>(cookie);
  if (rcookie->bad_symtab)
    rcookie->rel = rcookie->rels;
  for (; rcookie->rel < rcookie->relend; ++rcookie->rel) {
    if (rcookie->rel->r_offset == offset)
      return reloc_symbol_gone(rcookie);
    // The cursor stays on this later relocation, as a following query may be for exactly its
    // offset.
    if (!rcookie->bad_symtab && rcookie->rel->r_offset > offset)
      return false;
  }
  return false;
}

// Walks the ELF inputs and has the stabs and frame editors prune each file's sections, with one
// cookie per file carrying symbols and relocations to the deletion callback. The result is true
// when a section changed; an input whose symbols or relocations can't be read ends the walk with
// false.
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
    // A relocatable link leaves the frames as they are, while stabs are still edited.
    kox_section *eh = relocatable ? nullptr : kox_get_section_by_name(ibfd, ".eh_frame");
    if (eh != nullptr && (eh->size == 0 || kox_elf_section_discarded_p(eh)))
      eh = nullptr;
    // The stabs editor works on sec_info, so the section is taken only when info_kind says that it
    // holds stabs data.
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
    // Counts the global symbols, the upper bound reloc_symbol_gone checks. The subtraction can't
    // wrap because extsymoff was capped at the same total.
    cookie.sym_hash_count = cookie.sym_hashes != nullptr ? symcount - cookie.extsymoff : 0;
    bool ok = true;

    for (kox_section *sec : {stab, eh}) {
      if (sec == nullptr || !ok)
        continue;
      bool own_rels = false;
      // A failure here is noted in ok instead of returning at once, so that the local symbols
      // below are still released.
      if (!cookie_relocs(ibfd, sec, &cookie, keep_memory, &own_rels)) {
        ok = false;
        continue;
      }
      // The compound assignment runs the editor even when changed is already true; a
      // short-circuiting || would skip the remaining sections.
      if (sec == stab)
        changed |= _kox_discard_section_stabs(ibfd, stab, elf_section_data(stab)->sec_info,
                                              kox_elf_reloc_symbol_deleted_p, &cookie);
      else
        changed |= _kox_elf_discard_section_eh_frame(output_kox, info, eh,
                                                     kox_elf_reloc_symbol_deleted_p, &cookie);
      // Frees through rels, the start of the array, because the callback has moved rel along it.
      if (own_rels)
        free(cookie.rels);
    }
    if (own_syms)
      free(cookie.locsyms);
    if (!ok)
      return false;
  }
  // The search table is sized after the loop, once it is settled which frames of all the inputs
  // survive.
  if ((info->flags & KOX_LINK_EH_FRAME_HDR) && !relocatable &&
      _kox_elf_discard_section_eh_frame_hdr(output_kox, info))
    changed = true;
  return changed;
}

// ---------------------------------------------------------------------------
// Garbage collection.

#include <cstring>
#include <string>
#include <vector>

// Marks a vtable known to have no parent, as opposed to a null parent, which means no inheritance
// was recorded. It is a value to compare with and must not be dereferenced.
elf_link_symbol *const ELF_VTABLE_NO_PARENT = reinterpret_cast<elf_link_symbol *>(~uintptr_t{0});

namespace {

using mark_hook_fn = kox_section *(*)(kox_section *, kox_link_request *, const Elf_Internal_Rela *,
                                      elf_link_symbol *, const Elf_Internal_Sym *);

bool is_elf_input(const kox *abfd)
{
  return abfd->target_vector->flavour == kox_flavour_elf && abfd->format_data != nullptr &&
         (abfd->flags & KOX_DYNAMIC_OBJECT) == 0;
}

// The flag array has one extra element in front of entry 0: used points one past the start of the
// allocation, and used[-1] tells that the parent's flags were already merged in.
bool vtable_done(const elf_vtable_record *v)
{
  return v->used != nullptr && v->used[-1];
}

// Brings H's used-entry flags up to date with its parents'.
void propagate_vtable(elf_link_symbol *h, int depth = 0)
{
  elf_vtable_record *v = h->vtable;
  // The done flag is set after the recursion, so it can't end a loop of parents in bad input; the
  // depth limit does, and it bounds the stack as well.
  if (v == nullptr || v->parent == nullptr || v->parent == ELF_VTABLE_NO_PARENT || depth > 1000)
    return;
  if (vtable_done(v))
    return;
  elf_link_symbol *parent = v->parent;
  elf_vtable_record *pv = parent->vtable;
  if (pv == nullptr)
    return;
  // The parent is completed first, so its flags already include those of its own ancestors when
  // they are copied down.
  propagate_vtable(parent, depth + 1);
  if (v->used == nullptr) {
    // With no entries recorded for it, the child shares its parent's array instead of copying it.
    // All kox_elf_gc_record_vtentry calls must therefore be over by now: growing the array would
    // leave the other record with a stale pointer.
    v->used = pv->used;
    v->size = pv->size;
    return;
  }
  v->used[-1] = true;
  const unsigned a = 4;
  for (kox_size_type i = 0; i < pv->size / a && i < v->size / a + 1; ++i)
    if (pv->used != nullptr && pv->used[i])
      v->used[i] = true;
}

// Blanks the relocations of vtable slots that nothing uses, so that these slots don't keep their
// functions alive. It needs the final flags, hence the separate earlier pass of propagate_vtable
// over all symbols.
bool clear_unused_vtable_relocs(elf_link_symbol *h)
{
  // Without an inheritance record the symbol isn't known to be a vtable, so its relocations stay.
  // A root vtable passes this test, since its parent is the non-null marker.
  if (h->vtable == nullptr || h->vtable->parent == nullptr)
    return true;
  if (h->root.type != kox_link_hash_defined && h->root.type != kox_link_hash_defweak)
    return true;
  kox_section *sec = h->root.u.def.section;
  if (sec->reloc_count == 0)
    return true;
  // Asks for the relocations to be kept whatever the link's memory setting, because the edits
  // below matter only if _kox_elf_gc_mark sees them later.
  Elf_Internal_Rela *relocs = _kox_elf_link_read_relocs(sec->owner, sec, nullptr, nullptr, true);
  if (relocs == nullptr)
    return false;
  const unsigned a = 4;
  for (uint32_t i = 0; i < sec->reloc_count; ++i) {
    Elf_Internal_Rela &r = relocs[i];
    // A section may hold more than this vtable, so relocations outside the symbol's own extent are
    // left alone.
    if (r.r_offset < h->root.u.def.value || r.r_offset >= h->root.u.def.value + h->size)
      continue;
    // For a vtable at 0x40, a relocation at 0x4c is entry 3.
    kox_vma entry = (r.r_offset - h->root.u.def.value) / a;
    bool used =
        h->vtable->used != nullptr && entry < h->vtable->size / a + 1 && h->vtable->used[entry];
    // A zero r_info means symbol index 0, which the marking loop skips.
    if (!used)
      r.r_offset = r.r_info = 0, r.r_addend = 0;
  }
  return true;
}

// Holds a file's local symbols for one scan and frees them on any way out of the scope, unless
// they are borrowed from the file's cache.
struct symbols_of {
  Elf_Internal_Sym *locals = nullptr;
  size_t nlocals = 0;
  bool owned = false;
  ~symbols_of()
  {
    if (owned)
      free(locals);
  }
};

bool read_locals(kox *abfd, symbols_of *s)
{
  Elf_Internal_Shdr *hdr = &elf_tdata(abfd)->symtab_hdr;
  size_t symcount = hdr->sh_size / 16;
  s->nlocals = std::min<size_t>(hdr->sh_info, symcount);
  if (s->nlocals == 0)
    return true;
  if (elf_tdata(abfd)->local_syms_cache != nullptr) {
    s->locals = elf_tdata(abfd)->local_syms_cache;
    return true;
  }
  s->locals = kox_elf_get_elf_syms(abfd, hdr, s->nlocals, 0, nullptr, nullptr, nullptr);
  // Set before the null test; after a failed read the destructor frees a null pointer, which does
  // nothing.
  s->owned = true;
  return s->locals != nullptr;
}

} // namespace

// Marks START and what it reaches through relocations and group links. A section is marked when it
// is queued, not when it is taken off, so it is queued at most once and reference cycles end.
// False means that symbols or relocations could not be read.
bool _kox_elf_gc_mark(kox_link_request *info, kox_section *start, mark_hook_fn mark_hook)
{
  const bool keep = (info->flags & KOX_LINK_KEEP_MEMORY) != 0;
  // An explicit work list: chains of calls across thousands of sections
  // must not grow the stack.
  std::vector<kox_section *> work{start};
  start->gc_marked = 1;
  while (!work.empty()) {
    kox_section *sec = work.back();
    work.pop_back();
    elf_section_record *esd = elf_section_data(sec);
    // One step along the group's ring is enough, as the next member takes its own step when its
    // turn comes: for A, B, C, marking A queues B, and B queues C. This comes before the
    // relocation test so that a member without relocations still brings in its group.
    if (esd != nullptr && esd->next_in_group != nullptr && !esd->next_in_group->gc_marked) {
      esd->next_in_group->gc_marked = 1;
      work.push_back(esd->next_in_group);
    }
    if ((sec->flags & KOX_SEC_HAS_RELOCS) == 0 || sec->reloc_count == 0 || mark_hook == nullptr)
      continue;
    kox *abfd = sec->owner;
    symbols_of syms;
    if (!read_locals(abfd, &syms))
      return false;
    Elf_Internal_Rela *relocs = _kox_elf_link_read_relocs(abfd, sec, nullptr, nullptr, keep);
    if (relocs == nullptr)
      return false;
    elf_link_symbol **hashes = elf_tdata(abfd)->sym_hashes;
    size_t symcount = elf_tdata(abfd)->symtab_hdr.sh_size / 16;
    for (uint32_t i = 0; i < sec->reloc_count; ++i) {
      size_t r_symndx = relocs[i].r_info >> 8;
      if (r_symndx == 0)
        continue;
      kox_section *rsec;
      if (r_symndx >= syms.nlocals) {
        if (hashes == nullptr || r_symndx >= symcount)
          continue;
        elf_link_symbol *h = elf_link_follow(hashes[r_symndx - syms.nlocals]);
        if (h == nullptr)
          continue;
        // The back end's hook chooses the section a relocation keeps, or null for none. It gets
        // either a hash entry or a local symbol, with null for the other.
        rsec = mark_hook(sec, info, &relocs[i], h, nullptr);
      } else {
        rsec = mark_hook(sec, info, &relocs[i], nullptr, &syms.locals[r_symndx]);
      }
      // Absolute, undefined and ownerless common sections stand for no input contents, so there is
      // nothing to keep or scan.
      if (rsec == nullptr || rsec->gc_marked || kox_is_abs_section(rsec) ||
          kox_is_und_section(rsec) || (kox_is_com_section(rsec) && rsec->owner == nullptr))
        continue;
      rsec->gc_marked = 1;
      // A section from a non-ELF file is kept but not scanned, because the scan relies on ELF file
      // data.
      if (rsec->owner != nullptr && rsec->owner->target_vector->flavour == kox_flavour_elf)
        work.push_back(rsec);
    }
    // An array that the section itself caches must stay, or later readers would follow a freed
    // pointer.
    if (!keep && elf_section_data(sec)->relocs != relocs)
      free(relocs);
  }
  return true;
}

// Drops input sections that no root reaches. The order matters: vtable flags are merged, then
// unused slots are blanked, then sections used by dynamic objects become roots, and only then does
// marking start; the sweep and the renumbering of dynamic symbols rely on the finished marks.
bool kox_elf_gc_sections(kox *abfd, kox_link_request *info)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  // An unsupported link gets a warning and still succeeds, with no section dropped.
  if (!bed->can_gc_sections ||
      (info->flags & (uint32_t{KOX_LINK_RELOCATABLE} | KOX_LINK_EMIT_RELOCS | KOX_LINK_SHARED)) ||
      !is_elf_link_table(info)) {
    (*_kox_error_handler)(_("Warning: gc-sections option ignored"));
    return true;
  }
  // The traversal callbacks capture nothing, so a failure travels out through this struct passed
  // as their data pointer.
  struct state {
    kox_link_request *info;
    bool failed;
  } st{info, false};
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *) -> bool {
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        // A warning entry only wraps the real symbol, which is the one with the vtable record.
        if (h->root.type == kox_link_hash_warning)
          h = reinterpret_cast<elf_link_symbol *>(h->root.u.i.link);
        propagate_vtable(h);
        return true;
      },
      nullptr);
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *s = static_cast<state *>(data);
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        if (h->root.type == kox_link_hash_warning)
          h = reinterpret_cast<elf_link_symbol *>(h->root.u.i.link);
        if (!clear_unused_vtable_relocs(h)) {
          s->failed = true;
          return false;
        }
        return true;
      },
      &st);
  if (st.failed)
    return false;
  if (elf_link_table(info)->dynamic_sections_created)
    kox_link_hash_traverse(
        info->hash,
        [](kox_link_symbol *lh, void *) -> bool {
          auto *h = reinterpret_cast<elf_link_symbol *>(lh);
          if (h->root.type == kox_link_hash_warning)
            h = reinterpret_cast<elf_link_symbol *>(h->root.u.i.link);
          // A reference from a dynamic object shows up in no input relocation, so the defining
          // section has to be made a root explicitly.
          if ((h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
              (h->flags & ELF_LINK_REF_DYNAMIC))
            h->root.u.def.section->flags |= KOX_SEC_KEEP;
          return true;
        },
        nullptr);

  // Roots: the sections the caller or the rules above keep.
  for (kox *sub = info->input_kox; sub != nullptr; sub = sub->next_link_input) {
    if (!is_elf_input(sub))
      continue;
    for (kox_section *o = sub->sections; o != nullptr; o = o->next) {
      if ((o->flags & KOX_SEC_KEEP) == 0 || o->gc_marked)
        continue;
      // Frame data refers to the functions it describes, so following its relocations would keep
      // nearly all code. The section is marked without being scanned.
      if (strcmp(o->name, ".eh_frame") == 0)
        o->gc_marked = 1;
      else if (!_kox_elf_gc_mark(info, o, bed->gc_mark_hook))
        return false;
    }
  }

  // Sweep.
  const bool keep = (info->flags & KOX_LINK_KEEP_MEMORY) != 0;
  for (kox *sub = info->input_kox; sub != nullptr; sub = sub->next_link_input) {
    if (!is_elf_input(sub))
      continue;
    for (kox_section *o = sub->sections; o != nullptr; o = o->next) {
      // Debugging, linker-created and unloaded sections survive regardless. Marking them after the
      // roots have been followed means that their own references keep nothing else alive.
      if ((o->flags & (KOX_SEC_DEBUGGING | KOX_SEC_LINKER_CREATED)) ||
          (o->flags & (KOX_SEC_ALLOCATED | KOX_SEC_LOADED)) == 0)
        o->gc_marked = 1;
    }
    for (kox_section *o = sub->sections; o != nullptr; o = o->next) {
      // Sections excluded earlier are passed over, so the sweep hook isn't run for them here.
      if (o->gc_marked || (o->flags & KOX_SEC_EXCLUDED))
        continue;
      o->flags |= KOX_SEC_EXCLUDED;
      if ((o->flags & KOX_SEC_HAS_RELOCS) && o->reloc_count != 0 && bed->gc_sweep_hook != nullptr) {
        Elf_Internal_Rela *relocs = _kox_elf_link_read_relocs(sub, o, nullptr, nullptr, keep);
        if (relocs == nullptr)
          return false;
        bool ok = bed->gc_sweep_hook(sub, info, o, relocs);
        if (!keep && elf_section_data(o)->relocs != relocs)
          free(relocs);
        if (!ok)
          return false;
      }
    }
  }
  // Dynamic indices again, for what is left.
  uint32_t next = 0;
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *n = static_cast<uint32_t *>(data);
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        // An index of -1 means the symbol has no dynamic entry, and it gets none here.
        if (h->dynindx == -1)
          return true;
        bool undefined =
            h->root.type == kox_link_hash_undefined || h->root.type == kox_link_hash_undefweak;
        bool kept =
            (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
            h->root.u.def.section->gc_marked;
        if (undefined || kept)
          h->dynindx = static_cast<int32_t>((*n)++);
        return true;
      },
      &next);
  elf_link_table(info)->dynsymcount = next;
  return true;
}

// Records H as the parent of the vtable that starts exactly at OFFSET in SEC. The child is found
// by searching this file's global symbols for a definition at that place; a null H records a root
// vtable.
bool kox_elf_gc_record_vtinherit(kox *abfd, kox_section *sec, elf_link_symbol *h, kox_vma offset)
{
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = &t->symtab_hdr;
  // Entries of sym_hashes cover the globals alone: a table of 20 symbols with an sh_info of 12
  // leaves 8 to search.
  size_t count = hdr->sh_size / 16 - std::min<size_t>(hdr->sh_info, hdr->sh_size / 16);
  elf_link_symbol *child = nullptr;
  for (size_t i = 0; t->sym_hashes != nullptr && i < count; ++i) {
    elf_link_symbol *c = t->sym_hashes[i];
    if (c != nullptr &&
        (c->root.type == kox_link_hash_defined || c->root.type == kox_link_hash_defweak) &&
        c->root.u.def.section == sec && c->root.u.def.value == offset) {
      child = c;
      break;
    }
  }
  if (child == nullptr) {
    (*_kox_error_handler)("%B: %A+%lu: No symbol found for INHERIT", abfd, sec,
                          static_cast<unsigned long>(offset));
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  if (child->vtable == nullptr) {
    // Zeroed storage matters: a null used and a zero size are what kox_elf_gc_record_vtentry takes
    // for a table with no entries yet. The record lives in the input file's storage.
    child->vtable = static_cast<elf_vtable_record *>(kox_zalloc(abfd, sizeof(elf_vtable_record)));
    if (child->vtable == nullptr)
      return false;
  }
  child->vtable->parent = h != nullptr ? h : ELF_VTABLE_NO_PARENT;
  return true;
}

// Marks the slot at byte offset ADDEND of vtable H as used, growing the flag array when the slot
// lies past its present size.
bool kox_elf_gc_record_vtentry(kox *abfd, kox_section *, elf_link_symbol *h, kox_vma addend)
{
  const unsigned a = 4;
  if (h->vtable == nullptr) {
    h->vtable = static_cast<elf_vtable_record *>(kox_zalloc(abfd, sizeof(elf_vtable_record)));
    if (h->vtable == nullptr)
      return false;
  }
  elf_vtable_record *v = h->vtable;
  if (addend >= v->size) {
    // An undefined symbol's size isn't known yet, so the array grows just far enough for this
    // slot. Otherwise the symbol's own size is used, which avoids regrowing for each entry.
    kox_vma size = h->root.type == kox_link_hash_undefined ? addend + a : h->size;
    if (size <= addend)
      size = addend + a;
    // Rounds up to whole slots and adds the leading flag: a size of 18 becomes 20, which makes 5
    // entries and n = 6.
    size = (size + a - 1) / a * a;
    size_t n = size / a + 1;
    // realloc needs the true start of the block, one element before used.
    bool *base = v->used != nullptr ? v->used - 1 : nullptr;
    size_t old_n = v->used != nullptr ? v->size / a + 1 : 0;
    // On failure the old array and the record's fields are untouched, so what was recorded before
    // still holds.
    auto *nb = static_cast<bool *>(realloc(base, n * sizeof(bool)));
    if (nb == nullptr) {
      kox_set_error(kox_error_no_memory);
      return false;
    }
    // Clears just the added tail, keeping recorded entries. On the first allocation old_n is 0, so
    // the leading done flag is cleared too.
    if (n > old_n)
      memset(nb + old_n, 0, (n - old_n) * sizeof(bool));
    v->used = nb + 1;
    v->size = size;
  }
  v->used[addend / a] = true;
  return true;
}

// ---------------------------------------------------------------------------
// Link-once and COMDAT sections already supplied by an earlier input.

namespace {

// Compares two sections byte for byte, reading both with A's size, so the caller checks first that
// the sizes agree. False has two meanings: *READ_FAILED separates a read error, with *CULPRIT the
// file at fault, from a real difference.
bool same_contents(kox *abfd, kox_section *a, kox_section *b, bool *read_failed, kox **culprit)
{
  kox_size_type size = kox_section_read_size(a);
  std::vector<unsigned char> x(size), y(size);
  *read_failed = false;
  if (!kox_get_section_contents(a->owner, a, x.data(), 0, size)) {
    *read_failed = true;
    *culprit = a->owner;
    return false;
  }
  if (!kox_get_section_contents(b->owner, b, y.data(), 0, size)) {
    *read_failed = true;
    *culprit = b->owner;
    return false;
  }
  (void)abfd;
  return x == y;
}

// Mapping to the absolute section is what kox_elf_section_discarded_p looks for; kept_section
// remembers which section stands in for the dropped one.
void discard(kox_section *sec, kox_section *kept)
{
  sec->output_section = &kox_abs_section;
  sec->kept_section = kept;
}

} // namespace

// Keeps the first copy of a link-once section or COMDAT group and discards later ones, so the
// order in which inputs are presented decides which copy stays. The table is searched first for
// the same name and kind, then for a link-once section and a single-member group that define
// matching symbols.
void _kox_elf_section_already_linked(kox *abfd, kox_section *sec)
{
  // Already discarded, for instance along with its group, so there is nothing left to decide.
  if (sec->output_section == &kox_abs_section)
    return;
  const bool is_group = (sec->flags & KOX_SEC_GROUP) != 0;
  elf_section_record *esd = elf_section_data(sec);
  kox_section *group = esd != nullptr ? esd->group_section : nullptr;
  if ((sec->flags & KOX_SEC_LINK_ONCE) == 0 && group == nullptr && !is_group)
    return;
  kox_section *sole = nullptr; // the member a sole-member group stands for
  if (group != nullptr && !is_group) {
    // Only the sole member of a link-once group takes part, as the group.
    elf_section_record *gsd = elf_section_data(group);
    // A sole member is its own successor in the group's ring. Members of larger groups return
    // here, as their fate is settled when the group section itself is handled.
    if ((group->flags & KOX_SEC_LINK_ONCE) == 0 || esd->next_in_group != sec || gsd == nullptr)
      return;
    sole = sec;
    sec = group;
  }
  // The table keeps the key it is given, so the key is the section's own
  // name (or its tail), which lives as long as the file.
  const char *key = sec->name;
  // ".gnu.linkonce.t.foo" gets the key "foo", the same as a group named "foo", so both forms of
  // one function meet in one table entry.
  if (strncmp(key, ".gnu.linkonce.", 14) == 0)
    if (const char *dot = strchr(key + 14, '.'))
      key = dot + 1;
  kox_section_already_linked_hash_entry *entry = kox_section_already_linked_table_lookup(key);
  if (entry == nullptr)
    return;
  const bool sec_group = (sec->flags & KOX_SEC_GROUP) != 0;
  for (kox_section_already_linked_list *l = entry->entry; l != nullptr; l = l->next) {
    kox_section *other = l->sec;
    if (other == sec)
      return; // a group met again through its sole member
    // The key may be only the tail of a name, so ".gnu.linkonce.t.foo" and ".gnu.linkonce.r.foo"
    // share an entry without being duplicates. The full name and the kind must both agree.
    if (((other->flags & KOX_SEC_GROUP) != 0) != sec_group || strcmp(other->name, sec->name) != 0)
      continue;
    // The duplicate policy affects the messages alone; the later copy is discarded in every case.
    switch (sec->flags & KOX_SEC_LINK_DUPLICATES) {
    case KOX_SEC_LINK_DUPLICATES_ONE_ONLY:
      (*_kox_error_handler)(_("%B: ignoring duplicate section `%A'\n"), abfd, sec);
      break;
    case KOX_SEC_LINK_DUPLICATES_SAME_SIZE:
      if (sec->size != other->size)
        (*_kox_error_handler)(_("%B: duplicate section `%A' has different size\n"), abfd, sec);
      break;
    case KOX_SEC_LINK_DUPLICATES_SAME_CONTENTS:
      if (sec->size != other->size) {
        (*_kox_error_handler)(_("%B: duplicate section `%A' has different size\n"), abfd, sec);
      } else if (sec->size != 0) {
        bool failed;
        kox *culprit = nullptr;
        if (!same_contents(abfd, sec, other, &failed, &culprit)) {
          if (failed)
            (*_kox_error_handler)(_("%B: warning: could not read contents of section `%A'\n"),
                                  culprit, sec);
          else
            (*_kox_error_handler)(_("%B: warning: duplicate section `%A' has different contents\n"),
                                  abfd, sec);
        }
      }
      break;
    default: break;
    }
    discard(sec, other);
    if (sec_group) {
      // Every member of the group goes with it.
      kox_section *first = elf_section_data(sec) ? elf_section_data(sec)->next_in_group : nullptr;
      kox_section *m = first;
      // The ring normally ends on coming back to the first member. The guard bounds a damaged
      // chain that loops without passing it again.
      for (int guard = 0; m != nullptr && guard < 100000; ++guard) {
        discard(m, other);
        m = elf_section_data(m) ? elf_section_data(m)->next_in_group : nullptr;
        if (m == first)
          break;
      }
    }
    return;
  }
  bool add = false;
  if (sole != nullptr) {
    // No group of this name was seen, but an earlier link-once section may hold the same code in
    // the older form. On a match both the member and its group section are discarded.
    for (kox_section_already_linked_list *l = entry->entry; l != nullptr; l = l->next) {
      kox_section *other = l->sec;
      if ((other->flags & KOX_SEC_GROUP) == 0 && kox_elf_match_symbols_in_sections(other, sole)) {
        discard(sole, other);
        discard(sec, other);
        return;
      }
    }
    add = true;
  } else if ((sec->flags & KOX_SEC_LINK_ONCE) && !sec_group) {
    // The reverse case: a link-once section arriving after a group that supplies the same symbols.
    for (kox_section_already_linked_list *l = entry->entry; l != nullptr; l = l->next) {
      kox_section *other = l->sec;
      if ((other->flags & KOX_SEC_GROUP) == 0)
        continue;
      kox_section *member =
          elf_section_data(other) ? elf_section_data(other)->next_in_group : nullptr;
      if (member != nullptr && kox_elf_match_symbols_in_sections(member, sec)) {
        discard(sec, other);
        return;
      }
    }
    add = true;
  } else {
    add = true;
  }
  // The first of its kind is kept and recorded, for later inputs to be compared with. For a sole
  // member, SEC is by now the group section, so the group is what gets recorded.
  if (add)
    kox_section_already_linked_table_insert(entry, sec);
}
