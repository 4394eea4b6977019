// The ELF linker's global symbol table (entries, table set-up, indirect
// copies, hiding) and the reading of an input section's relocations into
// internal form for the link operations.
#include "kox/elf-link.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "kox/elf-strtab.h"

kox_hash_entry *_kox_elf_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                           const char *string)
{
  if (entry == nullptr) {
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(elf_link_symbol)));
    if (entry == nullptr)
      return nullptr;
  }
  entry = _kox_link_hash_newfunc(entry, table, string);
  if (entry == nullptr)
    return nullptr;
  // The generic table is the first member of the ELF table.
  auto *htab = reinterpret_cast<elf_link_symbol_table *>(table);
  auto *ret = reinterpret_cast<elf_link_symbol *>(entry);
  ret->indx = -1;
  ret->dynindx = -1;
  ret->got.refcount = htab->init_refcount;
  ret->plt.refcount = htab->init_refcount;
  ret->size = 0;
  ret->type = 0;
  ret->other = 0;
  ret->flags = ELF_LINK_NON_ELF;
  ret->dynstr_index = 0;
  ret->u.weakdef = nullptr;
  ret->verinfo.verdef = nullptr;
  ret->vtable = nullptr;
  return entry;
}

bool _kox_elf_link_hash_table_init(elf_link_symbol_table *table, kox *abfd,
                                   kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                              const char *))
{
  table->dynamic_sections_created = false;
  table->dynobj = nullptr;
  table->init_refcount = get_elf_backend_data(abfd)->can_refcount ? 0 : -1;
  table->init_offset = -1;
  table->dynsymcount = 1;
  table->dynstr = nullptr;
  table->bucketcount = 0;
  table->needed = nullptr;
  table->hgot = nullptr;
  table->merge_info = nullptr;
  table->stab_info = nullptr;
  table->eh_info = eh_frame_link_state{};
  table->dynlocal = nullptr;
  table->runpath = nullptr;
  table->tls_sec = nullptr;
  table->tls_size = 0;
  table->loaded = nullptr;
  if (!_kox_link_hash_table_init(&table->root, abfd, newfunc))
    return false;
  table->root.type = kox_link_elf_hash_table;
  return true;
}

kox_link_symbol_table *_kox_elf_link_hash_table_create(kox *abfd)
{
  auto *ret = static_cast<elf_link_symbol_table *>(kox_malloc(sizeof(elf_link_symbol_table)));
  if (ret == nullptr)
    return nullptr;
  if (!_kox_elf_link_hash_table_init(ret, abfd, _kox_elf_link_hash_newfunc)) {
    free(ret);
    return nullptr;
  }
  return &ret->root;
}

void _kox_elf_link_hash_copy_indirect(const elf_backend_record *bed, elf_link_symbol *dir,
                                      elf_link_symbol *ind)
{
  dir->flags |=
      ind->flags & (ELF_LINK_REF_REGULAR | ELF_LINK_REF_DYNAMIC | ELF_LINK_REF_REGULAR_NONWEAK |
                    ELF_LINK_NEEDS_PLT | ELF_LINK_NON_GOT_REF | ELF_LINK_POINTER_EQUALITY_NEEDED);
  if (ind->root.type != kox_link_hash_indirect)
    return;
  // A field at or below the table's starting value holds no count or
  // offset yet: the direct entry then takes over the indirect one's.
  int32_t unused = bed->can_refcount ? 0 : -1;
  for (auto field : {&elf_link_symbol::got, &elf_link_symbol::plt}) {
    if ((dir->*field).refcount <= unused)
      std::swap(dir->*field, ind->*field);
    else
      KOX_ASSERT("elf-link", (ind->*field).refcount <= unused);
  }
  if (dir->dynindx == -1) {
    dir->dynindx = ind->dynindx;
    dir->dynstr_index = ind->dynstr_index;
    ind->dynindx = -1;
    ind->dynstr_index = 0;
  } else {
    KOX_ASSERT("elf-link", ind->dynindx == -1);
  }
}

void _kox_elf_link_hash_hide_symbol(kox_link_request *info, elf_link_symbol *h, bool force_local)
{
  h->plt.offset = is_elf_link_table(info) ? elf_link_table(info)->init_offset : -1;
  h->flags &= ~ELF_LINK_NEEDS_PLT;
  if (!force_local)
    return;
  h->flags |= ELF_LINK_FORCED_LOCAL;
  if (h->dynindx != -1) {
    h->dynindx = -1;
    if (is_elf_link_table(info) && elf_link_table(info)->dynstr != nullptr)
      _kox_elf_strtab_delref(elf_link_table(info)->dynstr, h->dynstr_index);
  }
}

// ---------------------------------------------------------------------------
// Relocations of an input section.

namespace {

// Reads relocation section REL_HDR of SEC into EXTERNAL and converts it
// into INTERNAL, which has room for MAX entries; the number converted goes
// to *COUNT.
bool read_reloc_section_entries(kox *abfd, kox_section *sec, const Elf_Internal_Shdr *rel_hdr,
                                unsigned char *external, Elf_Internal_Rela *internal, size_t max,
                                size_t *count)
{
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  const _kox_elf_size_info *s = bed->s;
  if (rel_hdr->sh_entsize != s->sizeof_rel && rel_hdr->sh_entsize != s->sizeof_rela) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  size_t n = rel_hdr->sh_size / rel_hdr->sh_entsize;
  if (n * s->int_rels_per_ext_rel > max || rel_hdr->sh_size % rel_hdr->sh_entsize != 0) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(rel_hdr->sh_offset), rel_hdr->sh_size) ||
      !_kox_read_at(abfd, rel_hdr->sh_offset, external, rel_hdr->sh_size))
    return false;
  const Elf_Internal_Shdr *symtab_hdr = &elf_tdata(abfd)->symtab_hdr;
  size_t nsyms = s->sizeof_sym ? symtab_hdr->sh_size / s->sizeof_sym : 0;
  bool rela = rel_hdr->sh_entsize == s->sizeof_rela;
  for (size_t i = 0; i < n; ++i) {
    Elf_Internal_Rela *r = internal + i * s->int_rels_per_ext_rel;
    const unsigned char *e = external + i * rel_hdr->sh_entsize;
    if (rela)
      s->swap_reloca_in(abfd, e, r);
    else
      s->swap_reloc_in(abfd, e, r);
    uint32_t symndx = elfc::r_sym(r->r_info);
    if (symndx >= nsyms) {
      (*_kox_error_handler)(
          _("%B: bad reloc symbol index (0x%lx >= 0x%lx) for offset 0x%lx in section `%A'"), abfd,
          static_cast<unsigned long>(symndx), static_cast<unsigned long>(nsyms),
          static_cast<unsigned long>(r->r_offset), sec);
      kox_set_error(kox_error_bad_value);
      return false;
    }
  }
  *count = n * s->int_rels_per_ext_rel;
  return true;
}

} // namespace

Elf_Internal_Rela *_kox_elf_link_read_relocs(kox *abfd, kox_section *o, void *external_relocs,
                                             Elf_Internal_Rela *internal_relocs, bool keep_memory)
{
  elf_section_record *esd = elf_section_data(o);
  if (esd == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  if (esd->relocs != nullptr)
    return esd->relocs;
  if (o->reloc_count == 0)
    return nullptr;
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  const Elf_Internal_Shdr *rel_hdr = &esd->rel_hdr;
  const Elf_Internal_Shdr *rel_hdr2 = esd->rel_hdr2;
  uint64_t max = uint64_t{o->reloc_count} * bed->s->int_rels_per_ext_rel;
  uint64_t ext_size = uint64_t{rel_hdr->sh_size} + (rel_hdr2 ? rel_hdr2->sh_size : 0);
  // Sizes from the file are checked against it before anything is
  // allocated by them.
  if (!_kox_fits_in_file(abfd, 0, ext_size) || !_kox_fits_in_file(abfd, 0, max * 8)) {
    kox_set_error(kox_error_file_truncated);
    return nullptr;
  }

  Elf_Internal_Rela *internal = internal_relocs;
  bool internal_from_heap = false;
  if (internal == nullptr) {
    if (keep_memory) {
      internal = static_cast<Elf_Internal_Rela *>(
          _kox_alloc_array(abfd, max, sizeof(Elf_Internal_Rela), false));
    } else {
      internal = static_cast<Elf_Internal_Rela *>(kox_malloc(max * sizeof(Elf_Internal_Rela)));
      internal_from_heap = true;
    }
    if (internal == nullptr)
      return nullptr;
  }
  auto *external = static_cast<unsigned char *>(external_relocs);
  bool external_from_heap = false;
  if (external == nullptr && ext_size != 0) {
    external = static_cast<unsigned char *>(kox_malloc(ext_size));
    external_from_heap = true;
    if (external == nullptr) {
      if (internal_from_heap)
        free(internal);
      return nullptr;
    }
  }

  size_t first = 0, second = 0;
  bool ok = read_reloc_section_entries(abfd, o, rel_hdr, external, internal, max, &first);
  if (ok && rel_hdr2 != nullptr)
    ok = read_reloc_section_entries(abfd, o, rel_hdr2, external + rel_hdr->sh_size,
                                    internal + first, max - first, &second);
  if (ok && first + second != max) {
    kox_set_error(kox_error_bad_value);
    ok = false;
  }
  if (external_from_heap)
    free(external);
  if (!ok) {
    if (internal_from_heap)
      free(internal);
    return nullptr;
  }
  if (keep_memory)
    esd->relocs = internal;
  return internal;
}
