// The ELF linker's global symbol table (entries, table set-up, indirect
// copies, hiding) and the reading of an input section's relocations into
// internal form for the link operations.
#include "kox/elf-link.h"

#include <fnmatch.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "kox/elf-output.h"
#include "kox/elf-strtab.h"

// Allocates the entry at ELF size when ENTRY is null; a non-null ENTRY is memory that a larger
// derived entry has already obtained, so it is only initialised. The generic constructor runs
// before the ELF fields are set because every ELF entry begins with a generic one. A null from
// either step goes back to the lookup that asked for the entry.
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
  // Both indices use -1 for "none assigned", because 0 is a real index in an ELF symbol table (the
  // reserved null symbol). The recording, hiding and copying code below tests dynindx against -1.
  ret->indx = -1;
  ret->dynindx = -1;
  // The counters start at 0 when the back end counts uses and at -1 when it does not.
  // _kox_elf_link_hash_copy_indirect derives the same starting value from the back end to tell an
  // unused field from one in use, so the two must agree.
  ret->got.refcount = htab->init_refcount;
  ret->plt.refcount = htab->init_refcount;
  ret->size = 0;
  ret->type = 0;
  ret->other = 0;
  // An entry counts as unknown to ELF until an ELF input names it: _kox_elf_merge_symbol clears
  // this flag on a fresh entry, and the alias and version-node code clears it for names it adds
  // itself.
  ret->flags = ELF_LINK_NON_ELF;
  ret->got_kind = 0;
  ret->pc_relocs_read_only = false;
  ret->pc_relocs = 0;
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
  // One choice per table, taken from the back end of ABFD: 0 lets use counts grow from nothing, -1
  // marks the fields as uncounted. init_offset is -1 in both cases, the value for "no GOT or PLT
  // offset".
  table->init_refcount = get_elf_backend_data(abfd)->can_refcount ? 0 : -1;
  table->init_offset = -1;
  // Counting starts at 1 because slot 0 of a dynamic symbol table is the null symbol; the first
  // recorded symbol therefore gets index 1.
  table->dynsymcount = 1;
  table->dynstr = nullptr;
  // Zero also means "never sized": bucket_count returns at least 1, so kox_elf_final_link can tell
  // from this field that the sizing step was left out.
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
  table->interpreter = nullptr;
  table->soname = nullptr;
  table->text_relocs = false;
  table->tls_ldm_got = 0;
  if (!_kox_link_hash_table_init(&table->root, abfd, newfunc))
    return false;
  // The type is stamped after the generic initialiser has run, so that the generic set-up cannot
  // leave another kind in its place. The rest of the linker tests the kind of table before it
  // casts to the ELF one.
  table->root.type = kox_link_elf_hash_table;
  return true;
}

// Returns the generic table embedded at the start of the ELF one, so callers may cast it back to
// elf_link_symbol_table. The memory comes from kox_malloc and is freed here when initialisation
// fails; on success it belongs to the caller.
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

// Folds what is known about IND into DIR, the entry that stands for it from now on. The reference
// flags are merged in every case; counts, offsets and the dynamic index move only when IND really
// is an indirect entry, because otherwise both entries go on living with their own values.
void _kox_elf_link_hash_copy_indirect(const elf_backend_record *bed, elf_link_symbol *dir,
                                      elf_link_symbol *ind)
{
  dir->flags |=
      ind->flags & (ELF_LINK_REF_REGULAR | ELF_LINK_REF_DYNAMIC | ELF_LINK_REF_REGULAR_NONWEAK |
                    ELF_LINK_NEEDS_PLT | ELF_LINK_NON_GOT_REF | ELF_LINK_POINTER_EQUALITY_NEEDED);
  if (ind->root.type != kox_link_hash_indirect)
    return;
  dir->pc_relocs += ind->pc_relocs;
  dir->pc_relocs_read_only |= ind->pc_relocs_read_only;
  // The count is cleared in the indirect entry once it has been added to the direct one, so that a
  // second copy of the same pair cannot count those relocations twice.
  ind->pc_relocs = 0;
  // A field at or below the table's starting value holds no count or
  // offset yet: the direct entry then takes over the indirect one's.
  int32_t unused = bed->can_refcount ? 0 : -1;
  // Swapping, instead of copying, leaves the indirect entry with the unused starting value. With
  // use counting, a direct count of 0 and an indirect count of 3 become 3 and 0. When the direct
  // entry already holds a count, the indirect one is expected to hold none, since the two are not
  // added up.
  for (auto field : {&elf_link_symbol::got, &elf_link_symbol::plt}) {
    if ((dir->*field).refcount <= unused)
      std::swap(dir->*field, ind->*field);
    else
      KOX_ASSERT("elf-link", (ind->*field).refcount <= unused);
  }
  // The dynamic index travels together with its string index, and the indirect entry gives both
  // up, so one name is not output as two dynamic symbols. Both entries having an index breaks the
  // assertion; add_version_alias clears the alias's index beforehand for that reason.
  if (dir->dynindx == -1) {
    dir->dynindx = ind->dynindx;
    dir->dynstr_index = ind->dynstr_index;
    ind->dynindx = -1;
    ind->dynstr_index = 0;
  } else {
    KOX_ASSERT("elf-link", ind->dynindx == -1);
  }
}

// Takes away the PLT entry of H and, with FORCE_LOCAL, also its place among the dynamic symbols.
// Clearing dynindx leaves a gap in the numbers handed out so far;
// kox_elf_link_size_dynamic_sections closes it by renumbering the symbols that still have an
// index.
void _kox_elf_link_hash_hide_symbol(kox_link_request *info, elf_link_symbol *h, bool force_local)
{
  h->plt.offset = is_elf_link_table(info) ? elf_link_table(info)->init_offset : -1;
  h->flags &= ~ELF_LINK_NEEDS_PLT;
  if (!force_local)
    return;
  h->flags |= ELF_LINK_FORCED_LOCAL;
  if (h->dynindx != -1) {
    h->dynindx = -1;
    // The string table counts the users of each name, so the reference taken by
    // kox_elf_link_record_dynamic_symbol is given back. A table without dynstr has no such count
    // to correct.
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
  // The entry size decides which record layout is decoded below. Accepting just the two ELF sizes
  // also means the division that follows cannot meet a zero from the file.
  if (rel_hdr->sh_entsize != s->sizeof_rel && rel_hdr->sh_entsize != s->sizeof_rela) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  size_t n = rel_hdr->sh_size / rel_hdr->sh_entsize;
  // The section must be a whole number of records and must fit the room that is left in INTERNAL.
  // With 8-byte records, a size of 20 gives n = 2 and a remainder of 4, and is refused.
  if (n * s->int_rels_per_ext_rel > max || rel_hdr->sh_size % rel_hdr->sh_entsize != 0) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  // The range is compared with the file before the read, so a size taken from a damaged header is
  // reported instead of being read past the end.
  if (!_kox_fits_in_file(abfd, static_cast<uint64_t>(rel_hdr->sh_offset), rel_hdr->sh_size) ||
      !_kox_read_at(abfd, rel_hdr->sh_offset, external, rel_hdr->sh_size))
    return false;
  const Elf_Internal_Shdr *symtab_hdr = &elf_tdata(abfd)->symtab_hdr;
  // Relocations are checked against the static symbol table, index 0 included. Later code uses the
  // symbol number to index the local symbols and the file's global entries, so a number past the
  // table has to stop here.
  size_t nsyms = s->sizeof_sym ? symtab_hdr->sh_size / s->sizeof_sym : 0;
  bool rela = rel_hdr->sh_entsize == s->sizeof_rela;
  for (size_t i = 0; i < n; ++i) {
    // One external record may expand into several internal ones on some back ends, so the output
    // index advances by int_rels_per_ext_rel while the input advances by the record size.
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

// Returns the internal relocations of O, from the cache when an earlier call kept them. Null means
// either failure or no relocations, so callers check reloc_count first. With KEEP_MEMORY the array
// belongs to the handle and is cached; without it, and without a buffer from the caller, the
// caller frees the result unless it is the cached array.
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
  // Sizes are summed in 64 bits, so two large 32-bit section sizes cannot wrap to a small
  // allocation. A section may have two relocation sections (REL and RELA forms); both are read
  // into one external and one internal array, one behind the other.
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
      // Kept arrays come from the handle's own memory and live as long as it does; temporary ones
      // come from the heap. The flag set below records which kind it is, because only the heap
      // array may be passed to free on an error path.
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
  // The second section is read behind the first in both buffers, and its room is what the first
  // one left over. With max = 10 and 6 entries in the first section, at most 4 more are accepted.
  if (ok && rel_hdr2 != nullptr)
    ok = read_reloc_section_entries(abfd, o, rel_hdr2, external + rel_hdr->sh_size,
                                    internal + first, max - first, &second);
  // The sections together must yield exactly the number of entries that the section's reloc_count
  // promises. Callers loop up to reloc_count without looking at the sizes again, so a shorter
  // result would leave them reading entries that were not filled.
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
  // Caching makes later calls return this very array. A buffer supplied by the caller together
  // with KEEP_MEMORY is cached too, so it must then live as long as the section data.
  if (keep_memory)
    esd->relocs = internal;
  return internal;
}

// ---------------------------------------------------------------------------
// Adding the symbols of ELF inputs.

#include "kox/archive.h"
#include "kox/elf-consts.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace elfc;

namespace {

constexpr unsigned STV_DEFAULT = 0, STV_INTERNAL = 1, STV_HIDDEN = 2, STV_PROTECTED = 3;

// Visibility is the low two bits of st_other; the other bits belong to the back end and are
// carried separately when entries are merged. An st_other of 0x62, for example, gives 2, hidden.
inline unsigned visibility(unsigned other)
{
  return other & 3;
}

inline bool is_defined(const elf_link_symbol *h)
{
  return h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak;
}

// True when neither the relocatable nor the shared flag is set. A position-dependent rule such as
// "this definition cannot be replaced at run time" hangs on this test throughout the file.
inline bool linking_executable(const kox_link_request *info)
{
  return (info->flags & (KOX_LINK_RELOCATABLE | KOX_LINK_SHARED)) == 0;
}

// The file an entry came from: the undefined symbol's file or the owner of
// the section of a definition or common.
kox *entry_file(const elf_link_symbol *h)
{
  switch (h->root.type) {
  case kox_link_hash_undefined:
  case kox_link_hash_undefweak: return h->root.u.undef.abfd;
  case kox_link_hash_defined:
  case kox_link_hash_defweak: return h->root.u.def.section->owner;
  case kox_link_hash_common: return h->root.u.c.p->section->owner;
  default: return nullptr;
  }
}

// Chooses the message whose placeholders match the kinds of the two symbols: a definition adds a
// section (%A) after its file, a reference does not. The caller passes its arguments by the same
// distinction, so the wording and the call in _kox_elf_merge_symbol have to change together.
const char *tls_message(bool new_tls, bool new_def, bool old_def)
{
  // The TLS side is named first.
  if (new_def && old_def)
    return _("%s: TLS definition in %B section %A mismatches non-TLS definition in %B section %A");
  if (!new_def && !old_def)
    return _("%s: TLS reference in %B mismatches non-TLS reference in %B");
  bool tls_is_def = new_tls ? new_def : old_def;
  return tls_is_def ? _("%s: TLS definition in %B section %A mismatches non-TLS reference in %B")
                    : _("%s: TLS reference in %B mismatches non-TLS definition in %B section %A");
}

// Makes H undefined in ABFD after a regular symbol took it over from a
// shared object.
void undefine_for(elf_link_symbol *h, kox *abfd)
{
  // The entry is made undefined again so that the generic code, which runs next, sees an ordinary
  // definition or common meeting an undefined symbol and raises no duplicate-definition report.
  // The version from the shared object goes with its definition.
  h->root.type = kox_link_hash_undefined;
  h->root.u.undef.abfd = abfd;
  h->verinfo.verdef = nullptr;
}

} // namespace

// A third outcome of the archive lookup besides an entry and "not there": memory ran out. It is a
// marker address to be compared with and must not be dereferenced.
elf_link_symbol *const ELF_ARCHIVE_LOOKUP_FAILED = reinterpret_cast<elf_link_symbol *>(-1);

// Gives H a provisional dynamic index and a reference to its name in the dynamic string table,
// which is created at the first use. A second call for the same symbol does nothing. The final
// index and string offset are assigned by kox_elf_link_size_dynamic_sections, after some symbols
// may have been hidden again.
bool kox_elf_link_record_dynamic_symbol(kox_link_request *info, elf_link_symbol *h)
{
  if (h->dynindx != -1)
    return true;
  elf_link_symbol_table *htab = elf_link_table(info);
  if (htab->dynstr == nullptr) {
    htab->dynstr = _kox_elf_strtab_init();
    if (htab->dynstr == nullptr)
      return false;
  }
  kox_size_type idx = _kox_elf_strtab_add(htab->dynstr, h->root.root.string, false);
  if (idx == static_cast<kox_size_type>(-1))
    return false;
  h->dynindx = static_cast<int32_t>(htab->dynsymcount++);
  h->dynstr_index = idx;
  return true;
}

// Settles what happens when ABFD brings a symbol the table may already know, before the generic
// code adds it. It can ask the caller to skip the symbol, turn a definition into a reference by
// changing *PSEC, or reset the old entry so that the new definition wins. The two "ok" results
// silence the caller's warnings about a changed type or size.
bool _kox_elf_merge_symbol(kox *abfd, kox_link_request *info, const char *name,
                           const Elf_Internal_Sym *sym, kox_section **psec, kox_vma *pvalue,
                           elf_link_symbol **sym_hash, bool *skip, bool *override,
                           bool *type_change_ok, bool *size_change_ok)
{
  *skip = false;
  *override = false;
  kox_section *sec = *psec;
  unsigned bind = st_bind(sym->st_info);
  elf_link_symbol *h;
  // References go through the lookup that honours symbol wrapping, while definitions are looked up
  // by their plain name, so that a wrapped symbol can still be defined under its own name.
  if (!kox_is_und_section(sec))
    h = reinterpret_cast<elf_link_symbol *>(
        kox_link_hash_lookup(info->hash, name, true, false, false));
  else
    h = reinterpret_cast<elf_link_symbol *>(
        kox_wrapped_link_hash_lookup(abfd, info, name, true, false, false));
  if (h == nullptr)
    return false;
  *sym_hash = h;
  // When the table was made for another vector, the ELF rules below do not apply; the entry is
  // handed back and the generic code decides alone.
  if (info->hash->creator != abfd->target_vector)
    return true;
  h = elf_link_follow(h);
  if (h->root.type == kox_link_hash_new) {
    h->flags &= ~ELF_LINK_NON_ELF;
    return true;
  }
  kox *oldbfd = entry_file(h);
  // Two appearances in one file need no settling between inputs. A shared object whose entry also
  // carries a regular definition is the exception and goes on to the rules below.
  if (abfd == oldbfd &&
      ((abfd->flags & KOX_DYNAMIC_OBJECT) == 0 || (h->flags & ELF_LINK_DEF_REGULAR) == 0))
    return true;

  const bool newdyn = (abfd->flags & KOX_DYNAMIC_OBJECT) != 0;
  bool olddyn;
  if (oldbfd != nullptr)
    olddyn = (oldbfd->flags & KOX_DYNAMIC_OBJECT) != 0;
  else {
    // An entry without a known file, for instance one defined in a section that has no owner, is
    // judged by whether the section's own symbol is marked dynamic.
    kox_section *hsec = is_defined(h) ? h->root.u.def.section : nullptr;
    olddyn =
        hsec != nullptr && hsec->symbol != nullptr && (hsec->symbol->flags & KOX_SYM_DYNAMIC) != 0;
  }
  // Commons count as neither definition nor plain reference here: they fail both newdef and olddef
  // and have rules of their own further down.
  const bool newdef = !kox_is_und_section(sec) && !kox_is_com_section(sec);
  const bool olddef = h->root.type != kox_link_hash_undefined &&
                      h->root.type != kox_link_hash_undefweak &&
                      h->root.type != kox_link_hash_common;

  // A thread-local symbol meets one that is not.
  const unsigned new_type = st_type(sym->st_info);
  // Code reaches a thread-local symbol through an offset and an ordinary one through an address,
  // so mixing the two under one name cannot be linked and ends the link with an error. An untyped
  // symbol counts as not thread-local.
  if ((new_type == STT_TLS) != (h->type == STT_TLS) && new_type != h->type) {
    const bool new_tls = new_type == STT_TLS;
    kox *tbfd = new_tls ? abfd : oldbfd, *ntbfd = new_tls ? oldbfd : abfd;
    kox_section *tsec = new_tls ? sec : (olddef ? h->root.u.def.section : nullptr);
    kox_section *ntsec = new_tls ? (olddef ? h->root.u.def.section : nullptr) : sec;
    const bool tdef = new_tls ? newdef : olddef, ntdef = new_tls ? olddef : newdef;
    const char *msg = tls_message(new_tls, newdef, olddef);
    // The message has a section placeholder for each side that is a definition, so each
    // combination needs its own argument list. Passing a section for a mere reference would shift
    // every later argument.
    if (tdef && ntdef)
      (*_kox_error_handler)(msg, name, tbfd, tsec, ntbfd, ntsec);
    else if (!tdef && !ntdef)
      (*_kox_error_handler)(msg, name, tbfd, ntbfd);
    else if (tdef)
      (*_kox_error_handler)(msg, name, tbfd, tsec, ntbfd);
    else
      (*_kox_error_handler)(msg, name, tbfd, ntbfd, ntsec);
    kox_set_error(kox_error_bad_value);
    return false;
  }

  // What a shared object says about the entry, before it has a dynamic
  // definition.
  if (newdyn && (h->flags & ELF_LINK_DYNAMIC_DEF) == 0) {
    // ELF_LINK_DYNAMIC_WEAK means that every reference seen so far from shared objects was weak.
    // The first reference sets it if weak, and a later strong one clears it. This depends on the
    // caller setting ELF_LINK_REF_DYNAMIC after this function returns.
    if (!kox_is_und_section(sec))
      h->flags |= ELF_LINK_DYNAMIC_DEF;
    else if ((h->flags & ELF_LINK_REF_DYNAMIC) == 0) {
      if (bind == STB_WEAK)
        h->flags |= ELF_LINK_DYNAMIC_WEAK;
    } else if (bind != STB_WEAK)
      h->flags &= ~ELF_LINK_DYNAMIC_WEAK;
  }

  if (visibility(h->other) != STV_DEFAULT) {
    if (newdyn && !kox_is_und_section(sec)) {
      // A hidden or protected entry is not taken from a shared object.
      *skip = true;
      h->flags |= ELF_LINK_REF_DYNAMIC;
      // A protected symbol stays visible to other modules, so a shared object that also has the
      // name makes it dynamic. Hidden and internal ones are left out of the dynamic table.
      if (visibility(h->other) == STV_PROTECTED && !kox_elf_link_record_dynamic_symbol(info, h))
        return false;
      return true;
    }
  }
  if (!newdyn && visibility(sym->st_other) != STV_DEFAULT && olddyn && olddef &&
      (h->flags & ELF_LINK_DEF_REGULAR) == 0) {
    // A regular symbol that may not bind to a shared object's definition.
    if (kox_is_und_section(sec) &&
        (h->root.und_next != nullptr || info->hash->undefs_tail == &h->root)) {
      h->root.type = kox_link_hash_undefined;
      h->root.u.undef.abfd = abfd;
    } else {
      h->root.type = kox_link_hash_new;
      h->root.u.undef.abfd = nullptr;
    }
    if (h->flags & ELF_LINK_DEF_DYNAMIC) {
      h->flags &= ~ELF_LINK_DEF_DYNAMIC;
      h->flags |= ELF_LINK_REF_DYNAMIC | ELF_LINK_DYNAMIC_DEF;
    }
    // Size and type came from the shared object's definition, which no longer counts; leaving them
    // would cause warnings when the regular definition sets its own.
    h->size = 0;
    h->type = 0;
    return true;
  }

  // Weakness is compared between symbols of the same kind. Between a regular file and a shared
  // object the regular definition wins whether it is weak or not, so the newer side's or the older
  // side's weak mark is dropped in those pairings.
  bool newweak = bind == STB_WEAK;
  bool oldweak = h->root.type == kox_link_hash_defweak || h->root.type == kox_link_hash_undefweak;
  if (newdef && !newdyn && olddyn)
    newweak = false;
  if (olddef && newdyn)
    oldweak = false;
  // A weak symbol giving way, or a definition filling in a reference, may legitimately bring
  // another type and size. The caller's warnings are meant for two symbols that both claim to
  // describe the same thing.
  if (oldweak || newweak || (newdef && h->root.type == kox_link_hash_undefined))
    *type_change_ok = true;
  if (*type_change_ok || h->root.type == kox_link_hash_undefined)
    *size_change_ok = true;

  // Uninitialised data defined by shared objects behaves like a common.
  const bool newdyncommon = newdyn && newdef && !newweak && (sec->flags & KOX_SEC_ALLOCATED) &&
                            (sec->flags & KOX_SEC_LOADED) == 0 && sym->st_size > 0 &&
                            new_type != STT_FUNC;
  const bool olddyncommon =
      olddyn && olddef && h->root.type == kox_link_hash_defined &&
      (h->flags & ELF_LINK_DEF_DYNAMIC) && (h->root.u.def.section->flags & KOX_SEC_ALLOCATED) &&
      (h->root.u.def.section->flags & KOX_SEC_LOADED) == 0 && h->size > 0 && h->type != STT_FUNC;
  // Two shared objects disagree on the size of such data: the callback is told, and the larger
  // size is kept so that the space suits both. With 16 bytes known and 24 arriving, the entry
  // becomes 24.
  if (olddyncommon && newdyncommon && sym->st_size != h->size) {
    if (!kox_link_report(info->callbacks->on_duplicate_common, info, h->root.root.string, oldbfd,
                         kox_link_hash_common, kox_vma{h->size}, abfd, kox_link_hash_common,
                         kox_vma{sym->st_size}))
      return false;
    if (sym->st_size > h->size)
      h->size = sym->st_size;
    *size_change_ok = true;
  }

  // The first definition on the command line wins over a later one from a shared object. A common
  // also stays when the newcomer is weak or a function. Pointing *PSEC at the undefined section
  // makes the generic code treat the newcomer as a reference, and the caller drops its global flag
  // on seeing *OVERRIDE.
  if (newdyn && newdef &&
      (olddef || (h->root.type == kox_link_hash_common && (newweak || new_type == STT_FUNC)))) {
    // The earlier definition stays; this one becomes a reference.
    *override = true;
    *psec = &kox_und_section;
    *size_change_ok = true;
    if (h->root.type == kox_link_hash_common)
      *type_change_ok = true;
    return true;
  }
  if (newdyncommon && h->root.type == kox_link_hash_common) {
    *override = true;
    *psec = &kox_com_section;
    *pvalue = sym->st_size;
    return true;
  }

  // A common from a regular file counts as replacing the shared object's definition here if the
  // old one is weak or a function; otherwise it goes to the size comparison below. The entry is
  // made undefined and the generic code then installs the regular symbol.
  if (!newdyn && (newdef || (kox_is_com_section(sec) && (oldweak || h->type == STT_FUNC))) &&
      olddyn && olddef && (h->flags & ELF_LINK_DEF_DYNAMIC)) {
    // A regular definition replaces the shared object's.
    undefine_for(h, oldbfd);
    *size_change_ok = true;
    if (kox_is_com_section(sec))
      *type_change_ok = true;
    return true;
  }
  if (olddyncommon && !newdyn && kox_is_com_section(sec)) {
    if (!kox_link_report(info->callbacks->on_duplicate_common, info, h->root.root.string, oldbfd,
                         kox_link_hash_common, kox_vma{h->size}, abfd, kox_link_hash_common,
                         *pvalue))
      return false;
    // The regular common takes over but must be large enough for the shared object's idea of the
    // variable as well. If the shared object has 16 bytes and the common asks for 8, *PVALUE
    // becomes 16 and that is the size allocated.
    if (h->size > *pvalue)
      *pvalue = h->size;
    undefine_for(h, oldbfd);
    *size_change_ok = true;
    *type_change_ok = true;
  }
  return true;
}

// An archive map may list a default version as NAME@@VERSION while the objects refer to
// NAME@VERSION or plain NAME. The exact name is tried first, then the two shorter forms, and a
// null result means nobody in the link has asked for the symbol.
elf_link_symbol *_kox_elf_archive_symbol_lookup(kox *, kox_link_request *info, const char *name)
{
  auto *h = reinterpret_cast<elf_link_symbol *>(
      kox_link_hash_lookup(info->hash, name, false, false, false));
  if (h != nullptr)
    return h;
  const char *at = strchr(name, '@');
  if (at == nullptr || at[1] != '@')
    return nullptr;
  try {
    // For "foo@@V1", `one` is "foo" and `rest` is "foo" followed by "@V1". A name with a single
    // "@" was turned away above, since a non-default version must not answer to the plain name.
    std::string one(name, static_cast<size_t>(at - name));
    std::string rest = one + (at + 1); // one "@" removed
    h = reinterpret_cast<elf_link_symbol *>(
        kox_link_hash_lookup(info->hash, rest.c_str(), false, false, false));
    if (h != nullptr)
      return h;
    return reinterpret_cast<elf_link_symbol *>(
        kox_link_hash_lookup(info->hash, one.c_str(), false, false, false));
  } catch (const std::bad_alloc &) {
    kox_set_error(kox_error_no_memory);
    return ELF_ARCHIVE_LOOKUP_FAILED;
  }
}

// Tells whether a reference to H has to be left to the dynamic linker because another module may
// supply the definition. A symbol without a dynamic index or forced local is settled now, and so
// are hidden and internal ones. IGNORE_PROTECTED asks for a protected definition in a shared
// object to be treated as replaceable too.
bool _kox_elf_dynamic_symbol_p(elf_link_symbol *h, kox_link_request *info, bool ignore_protected)
{
  if (h == nullptr)
    return false;
  h = elf_link_follow(h);
  if (h->dynindx == -1 || (h->flags & ELF_LINK_FORCED_LOCAL))
    return false;
  const bool exe_or_symbolic = linking_executable(info);
  switch (visibility(h->other)) {
  // A default symbol can be bound at link time only in an executable that defines it itself, since
  // the executable comes first in the run-time search.
  case STV_DEFAULT: return !(exe_or_symbolic && (h->flags & ELF_LINK_DEF_REGULAR));
  case STV_PROTECTED:
    if (h->flags & ELF_LINK_DEF_REGULAR)
      return ignore_protected && !exe_or_symbolic;
    return true;
  default: return false;
  }
}

// The opposite question: may the reference be resolved inside this output. A null H is a local
// symbol and therefore is. LOCAL_CALL settles the protected case, where a call may go straight to
// the definition but other uses, such as taking the address, are not reported as local.
bool _kox_elf_symbol_refs_local_p(elf_link_symbol *h, kox_link_request *info, bool local_call)
{
  if (h == nullptr)
    return true;
  // A symbol that is defined but carries neither definition flag did not come from an input file's
  // symbol table; it is treated as defined by the output itself. Everything else without a regular
  // definition lives elsewhere or nowhere.
  if ((h->flags & ELF_LINK_DEF_REGULAR) == 0 &&
      !(is_defined(h) && (h->flags & (ELF_LINK_DEF_REGULAR | ELF_LINK_DEF_DYNAMIC)) == 0))
    return false;
  if ((h->flags & ELF_LINK_FORCED_LOCAL) || h->dynindx == -1 || linking_executable(info))
    return true;
  switch (visibility(h->other)) {
  case STV_DEFAULT: return false;
  case STV_PROTECTED: return local_call;
  default: return true;
  }
}

namespace {

// The most constraining of two non-default visibilities (internal before
// hidden before protected).
unsigned merged_visibility(unsigned a, unsigned b)
{
  if (a == STV_DEFAULT)
    return b;
  if (b == STV_DEFAULT)
    return a;
  // The numbers are ordered internal 1, hidden 2, protected 3, so the smaller one is the stricter:
  // hidden (2) and protected (3) give hidden. Default is 0 and would win the comparison wrongly,
  // which is why it is handled before.
  return std::min(a, b);
}

// Reads the .dynamic of shared object ABFD: its soname, needed libraries
// and search paths.
bool read_dynamic(kox *abfd, kox_link_request *info, const char **soname)
{
  kox_section *s = kox_get_section_by_name(abfd, ".dynamic");
  if (s == nullptr)
    return true;
  kox_size_type size = kox_section_read_size(s);
  if (!_kox_section_size_plausible(abfd, s)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  std::vector<unsigned char> dyn(size);
  if (size != 0 && !kox_get_section_contents(abfd, s, dyn.data(), 0, size))
    return false;
  // The strings of .dynamic live in the section its sh_link names. This read has to happen while
  // the section list of ABFD is intact; add_elf_file_symbols clears the list straight after this
  // function.
  uint32_t shlink = elf_section_data(s)->this_hdr.sh_link;
  elf_link_symbol_table *htab = elf_link_table(info);
  std::vector<const char *> runpath, rpath;
  // Entries are 8 bytes, a tag and a value. The loop stops at DT_NULL or when fewer than 8 bytes
  // are left, so a table without a terminator is still read within its bounds.
  for (kox_size_type off = 0; off + 8 <= size; off += 8) {
    Elf_Internal_Dyn d;
    kox_elf32_swap_dyn_in(abfd, dyn.data() + off, &d);
    if (d.d_tag == DT_NULL)
      break;
    if (d.d_tag != DT_SONAME && d.d_tag != DT_NEEDED && d.d_tag != DT_RUNPATH &&
        d.d_tag != DT_RPATH)
      continue;
    const char *str = kox_elf_string_from_elf_section(abfd, shlink, d.d_val);
    if (str == nullptr)
      return false;
    if (d.d_tag == DT_SONAME) {
      *soname = str;
    } else if (d.d_tag == DT_NEEDED) {
      // List nodes are allocated with the hash table and last as long as it does. Each is appended
      // at the tail, because the order of needed libraries and search directories is the order in
      // which they have to be tried.
      auto *n = static_cast<elf_link_name_list *>(
          kox_hash_allocate(&info->hash->table, sizeof(elf_link_name_list)));
      if (n == nullptr)
        return false;
      n->by = abfd;
      n->name = str;
      n->next = nullptr;
      elf_link_name_list **pn = &htab->needed;
      while (*pn != nullptr)
        pn = &(*pn)->next;
      *pn = n;
    } else if (d.d_tag == DT_RUNPATH) {
      runpath.push_back(str);
    } else if (runpath.empty()) {
      // DT_RPATH strings matter only when the object has no DT_RUNPATH. Entries may come in either
      // order, so both are collected and the choice is made after the loop: a single runpath entry
      // discards every rpath.
      rpath.push_back(str);
    }
  }
  for (const char *p : runpath.empty() ? rpath : runpath) {
    auto *n = static_cast<elf_link_name_list *>(
        kox_hash_allocate(&info->hash->table, sizeof(elf_link_name_list)));
    if (n == nullptr)
      return false;
    n->by = abfd;
    n->name = p;
    n->next = nullptr;
    elf_link_name_list **pn = &htab->runpath;
    while (*pn != nullptr)
      pn = &(*pn)->next;
    *pn = n;
  }
  return true;
}

// Whether a shared object of this soname is already in the link; records
// it otherwise.  -1 on failure.
int add_needed_entry(kox *abfd, kox_link_request *info, const char *soname)
{
  elf_link_symbol_table *htab = elf_link_table(info);
  // The comparison is by soname and not by file name, so the same library found under two paths is
  // taken once. For a new one, recording dt_name here is what later makes it appear as a DT_NEEDED
  // entry.
  for (elf_link_symbol_table::elf_loaded_file *l = htab->loaded; l != nullptr; l = l->next) {
    kox *o = l->abfd;
    if ((o->flags & KOX_DYNAMIC_OBJECT) && elf_tdata(o)->dt_name != nullptr &&
        strcmp(elf_tdata(o)->dt_name, soname) == 0)
      return 1;
  }
  elf_tdata(abfd)->dt_name = soname;
  return 0;
}

// A section called ".gnu.warning.NAME" holds the text to print when NAME is used. Each one becomes
// a warning symbol in the link table, so that a reference to NAME met later produces the message.
bool add_warning_sections(kox *abfd, kox_link_request *info)
{
  constexpr const char *prefix = ".gnu.warning.";
  const size_t plen = strlen(prefix);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (strncmp(s->name, prefix, plen) != 0)
      continue;
    const char *name = s->name + plen;
    if (abfd->flags & KOX_DYNAMIC_OBJECT) {
      // A warning in a shared object is about that object's own definition. If the link already
      // has another definition of the name, the shared one will not be used and the warning is
      // passed over.
      auto *h = reinterpret_cast<elf_link_symbol *>(
          kox_link_hash_lookup(info->hash, name, false, false, true));
      if (h != nullptr && is_defined(h))
        continue;
    }
    kox_size_type sz = kox_section_read_size(s);
    if (!_kox_section_size_plausible(abfd, s)) {
      kox_set_error(kox_error_file_truncated);
      return false;
    }
    std::string text = "warning: ";
    // The buffer has one byte more than the section and starts as zeros, so text without a final
    // NUL still ends within it; strnlen then cuts the text at the first NUL if there is one.
    std::vector<char> buf(sz + 1, 0);
    if (sz != 0 && !kox_get_section_contents(abfd, s, buf.data(), 0, sz))
      return false;
    text.append(buf.data(), strnlen(buf.data(), sz));
    if (!_kox_generic_link_add_one_symbol(info, abfd, name, KOX_SYM_WARNING, s, 0, text.c_str(),
                                          true, false, nullptr))
      return false;
    if ((info->flags & KOX_LINK_RELOCATABLE) == 0)
      s->size = 0;
  }
  return true;
}

// Makes ALIAS (the plain or the single-"@" form of the default-version
// name of H) an indirect symbol for H, so that references by either name
// reach the versioned definition.  A definition of ALIAS from a shared
// object gives way, as any shared definition does to a regular one; a
// regular definition of ALIAS stays and keeps its own references.
bool add_version_alias(kox *abfd, kox_link_request *info, elf_link_symbol *h,
                       const std::string &alias)
{
  auto *a = reinterpret_cast<elf_link_symbol *>(
      kox_link_hash_lookup(info->hash, alias.c_str(), true, true, false));
  if (a == nullptr)
    return false;
  // The alias may already lead to H, for example when the same default version was met before;
  // making it indirect a second time could produce a loop.
  if (elf_link_follow(a) == h)
    return true;
  if (a->root.type == kox_link_hash_indirect || a->root.type == kox_link_hash_warning)
    return true; // already stands for another symbol
  if (is_defined(a) || a->root.type == kox_link_hash_common) {
    if ((a->flags & ELF_LINK_DEF_REGULAR) || (a->flags & ELF_LINK_DEF_DYNAMIC) == 0)
      return true;
    kox *lib = a->root.u.def.section->owner;
    // The shared object's definition of the alias is withdrawn and the entry goes back on the
    // undefined list, which is the state in which the generic code accepts turning it into an
    // indirect symbol. The flags remember that a shared object still refers to the name.
    undefine_for(a, lib);
    a->flags = static_cast<uint16_t>((a->flags & ~ELF_LINK_DEF_DYNAMIC) | ELF_LINK_REF_DYNAMIC |
                                     ELF_LINK_DYNAMIC_DEF);
    kox_link_add_undef(info->hash, &a->root);
  }
  a->flags &= ~ELF_LINK_NON_ELF;
  kox_link_symbol *lh = &a->root;
  // The generic code receives the target by name and makes A indirect. If it decided otherwise,
  // the check below leaves A with its own references and nothing is copied.
  if (!_kox_generic_link_add_one_symbol(info, abfd, alias.c_str(), KOX_SYM_INDIRECT,
                                        &kox_ind_section, 0, h->root.root.string, true, false, &lh))
    return false;
  if (a->root.type != kox_link_hash_indirect)
    return true;
  // What the plain name gathered (references, GOT and PLT uses, a dynamic
  // index) passes to the versioned symbol.
  if (h->dynindx != -1)
    a->dynindx = -1;
  _kox_elf_link_hash_copy_indirect(get_elf_backend_data(abfd), h, a);
  // If a shared object refers to the plain name, the versioned definition must be in the dynamic
  // table, or that object could not find it at run time.
  if ((a->flags & ELF_LINK_REF_DYNAMIC) && h->dynindx == -1 &&
      !kox_elf_link_record_dynamic_symbol(info, h))
    return false;
  return true;
}

// Adds one object or shared object to the link. Shared objects first contribute their names and
// libraries and may turn out to be loaded already. Then each global symbol is classified, merged
// with what the table knows, handed to the generic code and finally given its ELF size, type,
// visibility and flags. For a regular object the relocations are scanned last, when every symbol
// has its entry.
bool add_elf_file_symbols(kox *abfd, kox_link_request *info)
{
  const bool dynamic = (abfd->flags & KOX_DYNAMIC_OBJECT) != 0;
  const bool elf_table = is_elf_link_table(info);
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  // A shared object cannot be copied into a relocatable output, and its symbols need the ELF table
  // of the same vector, since their versions and dynamic flags have no place in a generic one.
  if (dynamic) {
    if (info->flags & KOX_LINK_RELOCATABLE) {
      kox_set_error(kox_error_invalid_operation);
      return false;
    }
    if (!elf_table || info->hash->creator != abfd->target_vector) {
      kox_set_error(kox_error_wrong_format);
      return false;
    }
  }
  if (linking_executable(info) && !add_warning_sections(abfd, info))
    return false;
  // A shared object always has dynamic sections, owned by its first input.
  if (!dynamic && elf_table && (info->flags & KOX_LINK_SHARED) &&
      !elf_link_table(info)->dynamic_sections_created &&
      !kox_elf_link_create_dynamic_sections(abfd, info))
    return false;

  elf_file_record *tdata = elf_tdata(abfd);
  if (dynamic) {
    const char *soname = nullptr;
    if (!read_dynamic(abfd, info, &soname))
      return false;
    if (soname == nullptr)
      soname = tdata->dt_name != nullptr ? tdata->dt_name : abfd->filename;
    // Nothing of a shared object is copied into the output.
    kox_section_list_clear(abfd);
    int ret = add_needed_entry(abfd, info, soname);
    if (ret < 0)
      return false;
    if (ret > 0)
      return true;
    if (!elf_link_table(info)->dynamic_sections_created &&
        !kox_elf_link_create_dynamic_sections(abfd, info))
      return false;
  }

  // A shared object is normally described by its dynamic symbol table; the static one is used when
  // the dynamic one is empty. For other files it is the static table.
  Elf_Internal_Shdr *hdr =
      dynamic && tdata->dynsymtab_hdr.sh_size != 0 ? &tdata->dynsymtab_hdr : &tdata->symtab_hdr;
  const size_t symcount = hdr->sh_size / 16;
  // sh_info is the number of the first non-local symbol. It is limited to the table's size, so a
  // damaged value above the count leaves no globals instead of a negative number of them.
  const size_t extsymoff = std::min<size_t>(hdr->sh_info, symcount);
  const size_t extsymcount = symcount - extsymoff;
  if (extsymcount == 0)
    return true;
  Elf_Internal_Sym *isymbuf =
      kox_elf_get_elf_syms(abfd, hdr, extsymcount, extsymoff, nullptr, nullptr, nullptr);
  if (isymbuf == nullptr)
    return false;
  struct freer {
    Elf_Internal_Sym *p;
    ~freer() { free(p); }
  } guard{isymbuf};

  // A shared object's version indices: a hidden (older) version of a
  // definition enters the link as NAME@VERSION, so that only the default
  // version answers to the plain name.
  std::vector<unsigned char> versym;
  if (dynamic && elf_table && tdata->dynversym_hdr.sh_size != 0 && hdr == &tdata->dynsymtab_hdr) {
    if (!_kox_elf_slurp_version_tables(abfd))
      return false;
    // The version table runs parallel to the dynamic symbols, 2 bytes each. With 3 leading locals
    // the globals' entries begin 6 bytes into the section.
    uint64_t pos = static_cast<uint64_t>(tdata->dynversym_hdr.sh_offset) + 2 * uint64_t{extsymoff};
    // The table has to cover every symbol, since it is indexed below by symbol number without
    // another check.
    if (tdata->dynversym_hdr.sh_size / 2 < symcount ||
        !_kox_fits_in_file(abfd, pos, 2 * extsymcount)) {
      kox_set_error(kox_error_file_truncated);
      return false;
    }
    versym.resize(2 * extsymcount);
    if (!_kox_read_at(abfd, static_cast<file_ptr>(pos), versym.data(),
                      static_cast<kox_size_type>(versym.size())))
      return false;
  }
  // The array starts as null pointers. Slots of local symbols and of symbols that are skipped keep
  // the null, so a reader has to expect it.
  auto **sym_hash = static_cast<elf_link_symbol **>(
      _kox_alloc_array(abfd, extsymcount, sizeof(elf_link_symbol *), true));
  if (sym_hash == nullptr)
    return false;
  tdata->sym_hashes = sym_hash;

  for (size_t i = 0; i < extsymcount; ++i) {
    Elf_Internal_Sym *isym = &isymbuf[i];
    unsigned bind = st_bind(isym->st_info);
    if (bind == STB_LOCAL)
      continue;
    uint32_t flags;
    // Undefined and common symbols get no flag; their section tells the generic code what they
    // are. A weak symbol is flagged whether it is defined or not.
    if (bind == STB_GLOBAL)
      flags = (isym->st_shndx != SHN_UNDEF && isym->st_shndx != SHN_COMMON)
                  ? uint32_t{KOX_SYM_GLOBAL}
                  : 0u;
    else if (bind == STB_WEAK)
      flags = KOX_SYM_WEAK;
    else
      flags = 0;
    kox_section *sec;
    kox_vma value = isym->st_value;
    if (isym->st_shndx == SHN_UNDEF)
      sec = &kox_und_section;
    else if (isym->st_shndx < SHN_LORESERVE || isym->st_shndx_extended) {
      sec = kox_section_from_elf_index(abfd, isym->st_shndx);
      if (sec == nullptr)
        sec = &kox_abs_section;
      else if (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT))
        value -= sec->vma;
    } else if (isym->st_shndx == SHN_ABS)
      sec = &kox_abs_section;
    else if (isym->st_shndx == SHN_COMMON) {
      sec = &kox_com_section;
      // For a common the link value is its size; the file keeps the alignment in st_value, which
      // is read from the symbol again further down.
      value = isym->st_size;
    } else
      sec = nullptr;
    if (sec == &kox_com_section && st_type(isym->st_info) == STT_TLS) {
      // A thread-local common must end up in thread-local storage, so it goes to a .tcommon
      // section made once per input and not to the shared common section.
      kox_section *tcomm = kox_get_section_by_name(abfd, ".tcommon");
      if (tcomm == nullptr) {
        tcomm = kox_make_section(abfd, ".tcommon");
        if (tcomm == nullptr)
          return false;
        tcomm->flags =
            KOX_SEC_ALLOCATED | KOX_SEC_THREAD_LOCAL | KOX_SEC_COMMON | KOX_SEC_LINKER_CREATED;
      }
      sec = tcomm;
    }
    const char *name = kox_elf_string_from_elf_section(abfd, hdr->sh_link, isym->st_name);
    if (name == nullptr)
      return false;
    // What arrives here without a section has one of the reserved section numbers other than
    // absolute and common. No generic meaning can be given to it, so the file is refused.
    if (sec == nullptr) {
      kox_set_error(kox_error_bad_value);
      return false;
    }
    if (!versym.empty() && !kox_is_und_section(sec) && !kox_is_abs_section(sec)) {
      // The entry is read as two little-endian bytes: the top bit marks a hidden version, the
      // other 15 are the index. For 0x8003 the index is 3 and the name is in verdef[2]. Indices 0
      // and 1 are the local and base versions and leave the name as it is.
      unsigned v = versym[2 * i] | versym[2 * i + 1] << 8;
      unsigned idx = v & 0x7fff;
      if ((v & 0x8000) && idx > 1) {
        if (idx > tdata->cverdefs || tdata->verdef == nullptr) {
          (*_kox_error_handler)(_("%B: %s: invalid version %u (max %d)"), abfd, name, idx,
                                static_cast<int>(tdata->cverdefs));
          kox_set_error(kox_error_bad_value);
          return false;
        }
        const char *ver = tdata->verdef[idx - 1].vd_nodename;
        size_t n = strlen(name), m = ver ? strlen(ver) : 0;
        // The longer name is allocated on the file's handle because the symbol table may go on
        // pointing at it after this loop. The 2 extra bytes are the "@" and the final NUL.
        auto *full = static_cast<char *>(kox_alloc(abfd, static_cast<kox_size_type>(n + m + 2)));
        if (full == nullptr)
          return false;
        memcpy(full, name, n);
        full[n] = '@';
        if (m)
          memcpy(full + n + 1, ver, m);
        full[n + 1 + m] = '\0';
        name = full;
      }
    }

    elf_link_symbol *h = nullptr;
    bool skip = false, override = false, type_change_ok = false, size_change_ok = false;
    uint32_t old_alignment = 0;
    kox *old_kox = nullptr;
    // Taken before the merge, which may point SEC at the undefined section. Together with OVERRIDE
    // it later tells a real definition from one that was turned into a reference.
    const bool definition = !kox_is_und_section(sec) && !kox_is_com_section(sec);
    if (elf_table) {
      if (!_kox_elf_merge_symbol(abfd, info, name, isym, &sec, &value, &h, &skip, &override,
                                 &type_change_ok, &size_change_ok))
        return false;
      if (skip)
        continue;
      if (override)
        flags &= ~KOX_SYM_GLOBAL;
      elf_link_symbol *real = elf_link_follow(h);
      // The common's alignment and file are saved now, because the generic call below may replace
      // the entry by a definition and the old data would be gone.
      if (real->root.type == kox_link_hash_common) {
        old_alignment = real->root.u.c.p->alignment_power;
        old_kox = real->root.u.c.p->section->owner;
      }
    }
    kox_link_symbol *lh = h != nullptr ? &h->root : nullptr;
    if (!_kox_generic_link_add_one_symbol(info, abfd, name, flags, sec, value, nullptr, false,
                                          false, &lh))
      return false;
    // The generic code may have made the entry indirect or a warning, so the target is looked up
    // again. From here on the ELF data goes to the entry that really represents the symbol.
    h = elf_link_follow(reinterpret_cast<elf_link_symbol *>(lh));
    sym_hash[i] = h;
    if (!elf_table)
      continue;
    if (!versym.empty() && definition && is_defined(h) && h->root.u.def.section->owner == abfd) {
      // The version of the shared object's definition, which references
      // to it from the output will name.
      unsigned idx = (versym[2 * i] | versym[2 * i + 1] << 8) & 0x7fff;
      // Only versions above the base are kept; kox_elf_link_size_dynamic_sections turns this
      // pointer into the library and version that the output asks for.
      if (idx > 1 && idx <= tdata->cverdefs && tdata->verdef != nullptr)
        h->verinfo.verdef = &tdata->verdef[idx - 1];
    }
    const bool new_common = kox_is_com_section(sec);
    const bool def = definition && !override;
    if (h->root.type == kox_link_hash_common) {
      uint32_t align = old_alignment;
      if (new_common) {
        // For a common, st_value is the alignment in bytes. If the entry had power 2 (4 bytes) and
        // this file asks for 16, kox_log2 gives 4 and the stricter alignment is kept.
        unsigned a = kox_log2(isym->st_value);
        if (a > old_alignment || (isym->st_value == 1 && old_alignment == 0))
          align = a;
      }
      h->root.u.c.p->alignment_power = align;
    } else if ((old_alignment != 0 || new_common) && is_defined(h)) {
      // A normal definition meets a common: compare their alignments.
      kox_vma v = h->root.u.def.value;
      // The alignment a definition really has is limited by its offset: 0x18 has three low zero
      // bits, so it is aligned to 8 at best, whatever the section's alignment. Offset 0 puts no
      // limit, hence 31, and the section's alignment then decides for a regular file.
      unsigned normal = v == 0 ? 31 : static_cast<unsigned>(__builtin_ctz(v));
      kox_section *hs = h->root.u.def.section;
      if ((hs->owner->flags & KOX_DYNAMIC_OBJECT) == 0 && normal > hs->alignment_power)
        normal = hs->alignment_power;
      unsigned common_align = new_common ? kox_log2(isym->st_value) : old_alignment;
      if (normal < common_align)
        (*_kox_error_handler)(
            _("Warning: alignment %u of symbol `%s' in %B is smaller than %u in %B"), 1u << normal,
            name, hs->owner, 1u << common_align, new_common ? abfd : old_kox);
    }
    // A definition sets the size, while a reference fills it in only when none is known. The type
    // below follows the same pattern, so data from a reference never displaces that of a
    // definition.
    if (isym->st_size != 0 && (def || h->size == 0)) {
      if (h->size != 0 && h->size != isym->st_size && !size_change_ok)
        (*_kox_error_handler)(_("Warning: size of symbol `%s' changed from %lu in %B to %lu in %B"),
                              name, static_cast<unsigned long>(h->size), old_kox,
                              static_cast<unsigned long>(isym->st_size), abfd);
      h->size = isym->st_size;
    }
    if (h->root.type == kox_link_hash_common)
      h->size = h->root.u.c.size;
    unsigned type = st_type(isym->st_info);
    if (type != STT_NOTYPE && (def || h->type == STT_NOTYPE)) {
      if (h->type != STT_NOTYPE && h->type != type && !type_change_ok)
        (*_kox_error_handler)(_("Warning: type of symbol `%s' changed from %d to %d in %B"), name,
                              h->type, type, abfd);
      h->type = static_cast<unsigned char>(type);
    }
    // Only regular files restrict visibility: what a shared object says about its own symbol does
    // not bind this output. Definitions from a file whose symbols are not to be exported are made
    // hidden unless they are internal already.
    if (!dynamic) {
      unsigned vis = visibility(isym->st_other);
      if (def && abfd->symbols_not_exported && vis != STV_INTERNAL)
        vis = STV_HIDDEN;
      if (isym->st_other != 0 || vis != visibility(isym->st_other)) {
        // The upper bits of st_other describe the definition and so come from it alone, while the
        // visibility bits are combined from every regular file that mentions the symbol.
        unsigned rest = def ? (isym->st_other & ~3u) : (h->other & ~3u);
        h->other = static_cast<unsigned char>(rest | merged_visibility(visibility(h->other), vis));
      }
    }
    bool dynsym = false;
    if (!dynamic) {
      if (!definition)
        h->flags |= ELF_LINK_REF_REGULAR | (bind != STB_WEAK ? ELF_LINK_REF_REGULAR_NONWEAK : 0);
      else
        h->flags |= ELF_LINK_DEF_REGULAR;
      // In a shared link every global name is a candidate for the dynamic table. An executable
      // needs just the symbols that a shared object also defines or refers to, which is why the
      // opposite case below starts the same check when the shared object arrives second.
      if (!linking_executable(info) || (h->flags & (ELF_LINK_REF_DYNAMIC | ELF_LINK_DEF_DYNAMIC)))
        dynsym = (info->flags & KOX_LINK_RELOCATABLE) == 0;
    } else {
      h->flags |= definition && !override ? ELF_LINK_DEF_DYNAMIC : ELF_LINK_REF_DYNAMIC;
      if (h->flags & (ELF_LINK_REF_REGULAR | ELF_LINK_DEF_REGULAR))
        dynsym = true;
    }
    if (dynsym) {
      if (h->dynindx == -1 || visibility(h->other) == STV_DEFAULT ||
          visibility(h->other) == STV_PROTECTED) {
        if (!kox_elf_link_record_dynamic_symbol(info, h))
          return false;
      } else {
        _kox_elf_link_hash_hide_symbol(info, h, true);
      }
    }
    // NAME@@VERSION of an object (a .symver definition) is the default
    // version of NAME: the plain name and NAME@VERSION stand for it.
    const char *at = !dynamic && (def || new_common) ? strstr(name, "@@") : nullptr;
    // The comparison with the entry's own name makes sure H is the versioned symbol itself and not
    // some target it leads to. "foo@@V1" gets the two aliases "foo" and "foo@V1".
    if (at != nullptr && at != name && strcmp(h->root.root.string, name) == 0) {
      const std::string plain(name, at);
      if (!add_version_alias(abfd, info, h, plain) ||
          !add_version_alias(abfd, info, h, plain + (at + 1)))
        return false;
    }
  }
  // Entries that became indirect while the file was added stand for their
  // targets from now on.
  for (size_t i = 0; i < extsymcount; ++i)
    sym_hash[i] = elf_link_follow(sym_hash[i]);
  // The relocation scan needs the finished entries in sym_hashes, so it waits until all symbols of
  // the file are in. A link made for another vector, or a relocatable one, has no GOT or PLT to
  // count for.
  if (elf_table && !dynamic && bed->check_relocs != nullptr &&
      (info->flags & KOX_LINK_RELOCATABLE) == 0 && info->hash->creator == abfd->target_vector) {
    const bool keep = (info->flags & KOX_LINK_KEEP_MEMORY) != 0;
    for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
      // Sections that take no memory in the program, such as debugging data, and sections dropped
      // as duplicates need no GOT or PLT entries, so their relocations are not counted.
      if ((o->flags & KOX_SEC_HAS_RELOCS) == 0 || o->reloc_count == 0 ||
          (o->flags & KOX_SEC_ALLOCATED) == 0 || o->output_section == &kox_abs_section)
        continue;
      Elf_Internal_Rela *relocs = _kox_elf_link_read_relocs(abfd, o, nullptr, nullptr, keep);
      if (relocs == nullptr)
        return false;
      bool ok = bed->check_relocs(abfd, info, o, relocs);
      // Even when memory is not kept, the reader may return an array cached earlier in the section
      // data; freeing that would leave the cache pointing at released memory.
      if (!keep && elf_section_data(o)->relocs != relocs)
        free(relocs);
      if (!ok)
        return false;
    }
  }
  if (elf_table) {
    auto *l = static_cast<elf_link_symbol_table::elf_loaded_file *>(
        kox_hash_allocate(&info->hash->table, sizeof(elf_link_symbol_table::elf_loaded_file)));
    if (l == nullptr)
      return false;
    l->abfd = abfd;
    // New files go to the front, so the list runs from the last file loaded to the first; the
    // sizing step reverses it when it writes DT_NEEDED.
    l->next = elf_link_table(info)->loaded;
    elf_link_table(info)->loaded = l;
  }
  return true;
}

// Whether member ABFD defines NAME as data (a global, defined, non-function,
// non-common symbol in an ordinary section).
bool archive_member_defines_data(kox *abfd, const char *name)
{
  elf_file_record *t = elf_tdata(abfd);
  Elf_Internal_Shdr *hdr = &t->symtab_hdr;
  size_t symcount = hdr->sh_size / 16;
  size_t extsymoff = std::min<size_t>(hdr->sh_info, symcount);
  if (symcount == extsymoff)
    return false;
  Elf_Internal_Sym *syms =
      kox_elf_get_elf_syms(abfd, hdr, symcount - extsymoff, extsymoff, nullptr, nullptr, nullptr);
  if (syms == nullptr)
    return false;
  bool found = false;
  for (size_t i = 0; i < symcount - extsymoff && !found; ++i) {
    const Elf_Internal_Sym &s = syms[i];
    if (st_bind(s.st_info) == STB_GLOBAL && s.st_shndx != SHN_UNDEF && s.st_shndx != SHN_COMMON &&
        s.st_shndx < SHN_LORESERVE && st_type(s.st_info) != STT_FUNC) {
      const char *n = kox_elf_string_from_elf_section(abfd, hdr->sh_link, s.st_name);
      found = n != nullptr && strcmp(n, name) == 0;
    }
  }
  free(syms);
  return found;
}

// Loads the members that define symbols the link still lacks. Every loaded member can add new
// undefined symbols, so the archive map is walked again until one complete pass loads nothing.
bool pull_archive_members(kox *abfd, kox_link_request *info)
{
  if (!abfd->has_symbol_map) {
    // An archive without a symbol map is acceptable when it is empty. With members in it there is
    // no way to tell which ones are wanted, and that is an error.
    if (KOX_SEND(abfd, openr_next_archived_file, (abfd, nullptr)) == nullptr)
      return true;
    (*_kox_error_handler)(_("%B: no archive symbol table (run ranlib)"), abfd);
    kox_set_error(kox_error_no_armap);
    return false;
  }
  archive_data *ar = kox_ardata(abfd);
  const uint32_t c = ar->map_symbol_count;
  // Two marks per map entry spare repeated lookups: `defined` for a symbol the link already has,
  // `included` for an entry whose member was loaded. Neither is ever cleared, since neither fact
  // can be undone.
  std::vector<char> defined(c, 0), included(c, 0);
  std::vector<file_ptr> pulled;
  bool loop;
  do {
    loop = false;
    file_ptr last = -1;
    for (uint32_t i = 0; i < c; ++i) {
      if (defined[i] || included[i])
        continue;
      const map_symbol &m = ar->map_symbols[i];
      // Entries of one member often follow one another in the map, so those directly behind a
      // loaded member are marked without a lookup.
      if (m.file_offset == last) {
        included[i] = 1;
        continue;
      }
      elf_link_symbol *h = _kox_elf_archive_symbol_lookup(abfd, info, m.name);
      if (h == ELF_ARCHIVE_LOOKUP_FAILED)
        return false;
      if (h == nullptr)
        continue;
      kox *element = nullptr;
      // A common is satisfied already, but a member that defines the name as initialised data
      // should take its place. The member is opened and its symbols searched, and it is left alone
      // if it merely has another common or a function of that name.
      if (h->root.type == kox_link_hash_common) {
        element = _kox_get_elt_at_filepos(abfd, m.file_offset);
        if (element == nullptr || !kox_check_format(element, kox_object) ||
            element->target_vector->flavour != kox_flavour_elf ||
            !archive_member_defines_data(element, m.name))
          continue;
      } else if (h->root.type != kox_link_hash_undefined) {
        // A weak reference does not load a member, yet it is not marked as done: a member loaded
        // later may bring a strong reference to the same name, and the next pass must then see it.
        if (h->root.type != kox_link_hash_undefweak)
          defined[i] = 1;
        continue;
      }
      if (element == nullptr) {
        element = _kox_get_elt_at_filepos(abfd, m.file_offset);
        if (element == nullptr || !kox_check_format(element, kox_object))
          return false;
      }
      // The same member must not be added twice, which a map with inconsistent offsets could
      // cause; its definitions would clash with themselves.
      if (std::find(pulled.begin(), pulled.end(), m.file_offset) != pulled.end()) {
        kox_set_error(kox_error_bad_value);
        return false;
      }
      pulled.push_back(m.file_offset);
      element->archive_scan_pass = -1;
      if (!kox_link_report(info->callbacks->on_archive_member, info, element, m.name))
        return false;
      if (!KOX_SEND(element, link_add_symbols, (element, info)))
        return false;
      // Marks the earlier map entries of this member too. Later entries are caught by the
      // comparison with `last` or by the lookup, which finds their symbols defined.
      for (uint32_t j = 0; j <= i; ++j)
        if (ar->map_symbols[j].file_offset == m.file_offset)
          included[j] = 1;
      last = m.file_offset;
      loop = true;
    }
  } while (loop);
  return true;
}

} // namespace

bool kox_elf_link_add_symbols(kox *abfd, kox_link_request *info)
{
  switch (abfd->format) {
  case kox_object: return add_elf_file_symbols(abfd, info);
  case kox_archive: return pull_archive_members(abfd, info);
  default: kox_set_error(kox_error_wrong_format); return false;
  }
}

// ---------------------------------------------------------------------------
// The final link.

namespace {

// Whether S has a place in the output. A section with contents from an input must have been marked
// by kox_elf_final_link as part of some link order; one that the linker made, or one without
// contents, passes without the mark. That marking therefore has to come before any call of this
// function.
bool section_included(const kox_section *s)
{
  return s != nullptr && s->output_section != nullptr && !kox_is_abs_section(s->output_section) &&
         (s->flags & KOX_SEC_EXCLUDED) == 0 &&
         (s->linker_marked ||
          (s->flags & (KOX_SEC_HAS_CONTENTS | KOX_SEC_LINKER_CREATED)) != KOX_SEC_HAS_CONTENTS);
}

// The name is stored as a pointer and must outlive the output symbol. TYPE is the complete st_info
// byte, binding included, and the cast to the ELF record works because the generic symbol is its
// first member.
kox_symbol *new_output_symbol(kox *abfd, const char *name, uint32_t flags, kox_section *sec,
                              kox_vma value, unsigned type, uint32_t size)
{
  kox_symbol *sym = kox_make_empty_symbol(abfd);
  if (sym == nullptr)
    return nullptr;
  sym->name = name;
  sym->flags = flags;
  sym->section = sec;
  sym->value = value;
  auto *esym = reinterpret_cast<elf_symbol_record *>(sym);
  esym->internal_elf_sym.st_size = size;
  esym->internal_elf_sym.st_info = static_cast<unsigned char>(type);
  return sym;
}

// What a relocatable link keeps of its inputs' relocations: which symbols
// they name (those are written whatever the strip and discard modes say),
// where each such symbol went in the output symbol array, and how many
// relocations each output section holds so far.
struct relocatable_state {
  std::unordered_map<const kox *, std::vector<int32_t>> local_index; // -1: not written
  std::unordered_map<const kox *, std::vector<bool>> referenced_locals;
  std::unordered_map<const elf_link_symbol *, int32_t> global_index; // -1: referenced only
  std::unordered_map<kox_section *, uint32_t> filled;
  kox_symbol **symbols = nullptr;
};

// Appends the local symbols of INPUT that the output keeps. Those named by kept relocations are
// written even when stripping or discarding would drop them. With RS, the position of each written
// symbol is noted so that append_output_relocs can point at it.
bool output_local_symbols(kox *abfd, kox_link_request *info, kox *input,
                          std::vector<kox_symbol *> &out, relocatable_state *rs)
{
  const std::vector<bool> *forced = nullptr;
  std::vector<int32_t> *index = nullptr;
  Elf_Internal_Shdr *hdr = &elf_tdata(input)->symtab_hdr;
  size_t symcount = hdr->sh_size / 16;
  size_t nlocals = std::min<size_t>(hdr->sh_info, symcount);
  if (rs != nullptr) {
    auto it = rs->referenced_locals.find(input);
    if (it != rs->referenced_locals.end())
      forced = &it->second;
    index = &rs->local_index[input];
    // The index is set up before any early return, so that the relocation code finds -1 for every
    // local of an input that wrote none.
    index->assign(nlocals, -1);
  }
  if ((info->strip == strip_all || info->discard == discard_all) && forced == nullptr)
    return true;
  if (nlocals <= 1)
    return true;
  Elf_Internal_Sym *locals =
      kox_elf_get_elf_syms(input, hdr, nlocals, 0, nullptr, nullptr, nullptr);
  if (locals == nullptr)
    return false;
  struct freer {
    Elf_Internal_Sym *p;
    ~freer() { free(p); }
  } guard{locals};
  // Symbol 0 is the null entry and is skipped. Section symbols are left out as well: a relocation
  // against one is redirected to the symbol of the output section.
  for (size_t i = 1; i < nlocals; ++i) {
    const Elf_Internal_Sym &s = locals[i];
    unsigned type = st_type(s.st_info);
    if (type == STT_SECTION)
      continue;
    const char *name = kox_elf_string_from_elf_section(input, hdr->sh_link, s.st_name);
    if (name == nullptr)
      return false;
    const bool needed = forced != nullptr && i < forced->size() && (*forced)[i];
    if (*name == '\0' && !needed)
      continue;
    if (!needed && (info->strip == strip_all || info->discard == discard_all))
      continue;
    if (!needed && info->strip == strip_some &&
        kox_hash_lookup(info->keep_hash, name, false, false) == nullptr)
      continue;
    kox_section *sec;
    uint32_t flags = KOX_SYM_LOCAL;
    if (type == STT_FILE) {
      sec = &kox_abs_section;
      flags |= KOX_SYM_FILE;
    } else if (s.st_shndx == SHN_ABS) {
      sec = &kox_abs_section;
    } else if (kox_elf_sym_in_section(&s)) {
      sec = kox_section_from_elf_index(input, s.st_shndx);
      if (!section_included(sec))
        continue;
      if (!needed && info->discard == discard_l &&
          KOX_SEND(input, is_local_label_name, (input, name)))
        continue;
    } else {
      continue;
    }
    if (type == STT_FUNC)
      flags |= KOX_SYM_FUNCTION;
    else if (type == STT_OBJECT)
      flags |= KOX_SYM_OBJECT;
    kox_symbol *sym = new_output_symbol(abfd, name, flags, sec, s.st_value, s.st_info, s.st_size);
    if (sym == nullptr)
      return false;
    reinterpret_cast<elf_symbol_record *>(sym)->internal_elf_sym.st_other = s.st_other;
    // The position in OUT is the final index in the output array, since kox_elf_final_link copies
    // the vector into it in the same order.
    if (index != nullptr)
      (*index)[i] = static_cast<int32_t>(out.size());
    out.push_back(sym);
  }
  return true;
}

// What the traversal needs besides the symbol. The callback can only return "go on" or "stop", so
// FAILED is what tells an error from a completed walk.
struct global_state {
  kox *abfd;
  kox_link_request *info;
  std::vector<kox_symbol *> *out;
  bool failed;
  relocatable_state *rs; // none unless the output is relocatable
};

// Writes one entry of the link table as an output symbol, or passes it over by returning true.
// Indirect and warning entries are skipped because the symbols they lead to are visited in their
// own right.
bool output_global_symbol(kox_link_symbol *lh, void *data)
{
  auto *st = static_cast<global_state *>(data);
  auto *h = reinterpret_cast<elf_link_symbol *>(lh);
  if (h->root.type == kox_link_hash_warning || h->root.type == kox_link_hash_indirect ||
      h->root.type == kox_link_hash_new)
    return true;
  kox_link_request *info = st->info;
  relocatable_state *rs = st->rs;
  const bool needed = rs != nullptr && rs->global_index.count(h) != 0;
  if (!needed && (info->strip == strip_all ||
                  (info->strip == strip_some &&
                   kox_hash_lookup(info->keep_hash, h->root.root.string, false, false) == nullptr)))
    return true;
  bool weak = h->root.type == kox_link_hash_defweak || h->root.type == kox_link_hash_undefweak;
  uint32_t flags = (h->flags & ELF_LINK_FORCED_LOCAL) ? uint32_t{KOX_SYM_LOCAL}
                   : weak                             ? uint32_t{KOX_SYM_WEAK}
                                                      : uint32_t{KOX_SYM_GLOBAL};
  if (h->type == STT_FUNC)
    flags |= KOX_SYM_FUNCTION;
  else if (h->type == STT_OBJECT || h->root.type == kox_link_hash_common)
    flags |= KOX_SYM_OBJECT;
  kox_section *sec;
  kox_vma value = 0;
  switch (h->root.type) {
  case kox_link_hash_defined:
  case kox_link_hash_defweak:
    sec = h->root.u.def.section;
    value = h->root.u.def.value;
    // A definition whose section is not in the output is dropped, with one exception: a definition
    // in a shared object that regular files refer to stays as an undefined symbol.
    if (!kox_is_abs_section(sec) && !section_included(sec)) {
      // A shared object's definition that the objects use is undefined in
      // the output, as the dynamic linker resolves it.
      if ((sec->owner == nullptr || (sec->owner->flags & KOX_DYNAMIC_OBJECT) == 0) ||
          !(needed || (h->flags & ELF_LINK_REF_REGULAR)))
        return true;
      sec = &kox_und_section;
      value = 0;
      // Bound as the objects refer to it.
      weak = (h->flags & ELF_LINK_REF_REGULAR_NONWEAK) == 0;
      flags = (flags & ~uint32_t{KOX_SYM_GLOBAL | KOX_SYM_WEAK}) |
              (weak ? uint32_t{KOX_SYM_WEAK} : uint32_t{KOX_SYM_GLOBAL});
    }
    break;
  case kox_link_hash_undefweak: sec = &kox_und_section; break;
  case kox_link_hash_undefined:
    // A relocatable output leaves them to the link that takes it in;
    // elsewhere the relocations reported them (and those a final output
    // keeps name them).
    if (rs == nullptr || (!needed && (info->flags & KOX_LINK_RELOCATABLE) == 0))
      return true;
    sec = &kox_und_section;
    break;
  case kox_link_hash_common:
    // Commons stay commons in a relocatable output (the other links have
    // allocated them by now): value the size, alignment kept below.
    if (rs == nullptr)
      return true;
    sec = &kox_com_section;
    value = h->root.u.c.size;
    break;
  default: return true;
  }
  unsigned bind = (flags & KOX_SYM_LOCAL) ? STB_LOCAL : weak ? STB_WEAK : STB_GLOBAL;
  kox_symbol *sym = new_output_symbol(st->abfd, h->root.root.string, flags, sec, value,
                                      bind << 4 | h->type, h->size);
  if (sym == nullptr) {
    st->failed = true;
    return false;
  }
  auto *esym = reinterpret_cast<elf_symbol_record *>(sym);
  esym->internal_elf_sym.st_other = h->other;
  // In a relocatable output the ELF field of a common holds its alignment in bytes, so power 3 is
  // written as 8. The limit of 31 keeps the shift within a 32-bit value.
  if (h->root.type == kox_link_hash_common)
    esym->internal_elf_sym.st_value = kox_vma{1}
                                      << std::min<uint32_t>(h->root.u.c.p->alignment_power, 31);
  if (rs != nullptr)
    rs->global_index[h] = static_cast<int32_t>(st->out->size());
  st->out->push_back(sym);
  return true;
}

} // namespace

// Finds the copy that was kept in place of the discarded duplicate SEC, so that a reference in
// section FROM can be moved to it. Null means there is no equivalent copy and the reference has to
// be dropped.
kox_section *_kox_elf_kept_section(kox_section *sec, const kox_section *from)
{
  // These tables describe particular code. Their entries for a discarded copy must not be moved to
  // the kept one, which has entries of its own.
  static const char *const never[] = {".eh_frame", ".gcc_except_table", ".PARISC.unwind", ".fixup"};
  for (const char *name : never)
    if (strcmp(from->name, name) == 0)
      return nullptr;
  kox_section *kept = sec->kept_section;
  // When a whole group was the duplicate, kept_section names the group section, and the member
  // with the same name has to be found. The members form a ring, so the walk ends on returning to
  // the first; the counter stops it in a damaged list that never does.
  if (kept != nullptr && (kept->flags & KOX_SEC_GROUP) && kept->format_data != nullptr) {
    kox_section *first = elf_section_data(kept)->next_in_group;
    kox_section *m = first;
    kept = nullptr;
    for (int guard = 0; m != nullptr && guard < 100000; ++guard) {
      if (strcmp(m->name, sec->name) == 0) {
        kept = m;
        break;
      }
      m = m->format_data != nullptr ? elf_section_data(m)->next_in_group : nullptr;
      if (m == first)
        break;
    }
  }
  // Offsets into the discarded copy make sense in the kept one only if both have the same layout.
  // Equal size is the test used for that.
  if (kept == nullptr || kept->size != sec->size || !section_included(kept))
    return nullptr;
  return kept;
}

namespace {

// Whether the final link writes input section S (of output section O).
bool section_written(const kox_section *o, const kox_section *s)
{
  return section_included(s) && (s->flags & KOX_SEC_HAS_CONTENTS) != 0 && s->size != 0 &&
         (s->flags & KOX_SEC_LINKER_CREATED) == 0 && (o->flags & KOX_SEC_HAS_CONTENTS) != 0;
}

// The local symbols of ABFD (all of them when its table is damaged:
// h_info past the count).
size_t local_symbol_count(kox *abfd)
{
  Elf_Internal_Shdr *hdr = &elf_tdata(abfd)->symtab_hdr;
  return std::min<size_t>(hdr->sh_info, hdr->sh_size / 16);
}

// Kept relocations, before symbols are chosen: counts the relocations
// each output section will hold, gives those sections their arrays, and
// notes the symbols the relocations name.
bool count_output_relocs(kox *abfd, kox_link_request *info, relocatable_state *rs)
{
  // Two results are left behind for the later steps: each output section gets blank relocations
  // and its exact count, and RS knows which locals and globals have to be written. The arrays must
  // exist before the first contents are written, because that fixes the layout of the file.
  const bool keep = (info->flags & KOX_LINK_KEEP_MEMORY) != 0;
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    uint64_t count = 0;
    for (kox_link_order *p = o->first_link_order; p != nullptr; p = p->next) {
      if (p->type != kox_indirect_link_order)
        continue;
      kox_section *s = p->u.indirect.section;
      kox *input = s->owner;
      if (input->target_vector->flavour != kox_flavour_elf || !section_written(o, s) ||
          (s->flags & KOX_SEC_HAS_RELOCS) == 0 || s->reloc_count == 0)
        continue;
      // Relocation types are numbered per machine, so they cannot be carried into an output of
      // another vector.
      if (input->target_vector != abfd->target_vector) {
        (*_kox_error_handler)(_("Attempt to do relocatable link with %s input and %s output"),
                              input->target_vector->name, abfd->target_vector->name);
        kox_set_error(kox_error_wrong_format);
        return false;
      }
      Elf_Internal_Rela *relocs = _kox_elf_link_read_relocs(input, s, nullptr, nullptr, keep);
      if (relocs == nullptr)
        return false;
      const size_t nlocals = local_symbol_count(input);
      elf_link_symbol **hashes = elf_tdata(input)->sym_hashes;
      std::vector<bool> &refs = rs->referenced_locals[input];
      refs.resize(nlocals, false);
      for (uint32_t i = 0; i < s->reloc_count; ++i) {
        // The symbol number is the upper 24 bits of r_info. For 0x0502 the symbol is 5 and the
        // type is 2.
        const size_t r_symndx = relocs[i].r_info >> 8;
        if (r_symndx < nlocals)
          refs[r_symndx] = true;
        else if (hashes != nullptr)
          if (elf_link_symbol *h = elf_link_follow(hashes[r_symndx - nlocals]))
            rs->global_index.emplace(h, -1);
      }
      if (!keep && elf_section_data(s)->relocs != relocs)
        free(relocs);
      count += s->reloc_count;
    }
    if (count == 0) {
      // The flag may have come from an input section; with no relocations to write it must go, or
      // the output would announce a relocation section that has no entries.
      o->flags &= ~KOX_SEC_HAS_RELOCS;
      o->reloc_count = 0;
      continue;
    }
    // The relocations name their symbols by index, so they would mean nothing in a file stripped
    // of all symbols.
    if (info->strip == strip_all) {
      (*_kox_error_handler)(_("%B: a relocatable output with relocations keeps its symbols"), abfd);
      kox_set_error(kox_error_invalid_operation);
      return false;
    }
    o->output_relocations =
        static_cast<reloc_entry **>(_kox_alloc_array(abfd, count, sizeof(reloc_entry *), true));
    auto *entries =
        static_cast<reloc_entry *>(_kox_alloc_array(abfd, count, sizeof(reloc_entry), true));
    if (o->output_relocations == nullptr || entries == nullptr)
      return false;
    // Until filled, each is a relocation of no kind against symbol 0: the
    // layout, which the first written contents start, encodes them once.
    Elf_Internal_Rela none{};
    reloc_entry blank{};
    get_elf_backend_data(abfd)->elf_info_to_howto(abfd, &blank, &none);
    blank.sym_ptr_ptr = kox_abs_section.symbol_slot;
    for (uint64_t i = 0; i < count; ++i) {
      entries[i] = blank;
      o->output_relocations[i] = &entries[i];
    }
    o->reloc_count = static_cast<uint32_t>(count);
    o->flags |= KOX_SEC_HAS_RELOCS;
    o->uses_rela = !get_elf_backend_data(abfd)->may_use_rel_p;
    // The count of filled entries starts at 0 and has to reach reloc_count by the end;
    // kox_elf_final_link checks that for each section entered here.
    rs->filled[o] = 0;
  }
  return true;
}

// Kept relocations: the relocations of input section S, now written at
// its output offset, become relocations of its output section against
// the output's symbols: a section symbol against the output section's
// symbol, another local or a global against its written copy.
bool append_output_relocs(kox *abfd, kox_link_request *info, kox_section *s,
                          const Elf_Internal_Rela *relocs, const Elf_Internal_Sym *locals,
                          size_t nlocals, relocatable_state *rs)
{
  // Edited exception frames move or drop the places of their relocations.
  const bool frames = s->info_kind == sec_info_eh_frame && s->format_data != nullptr;
  kox_vma last_offset = s->output_offset;
  kox *input = s->owner;
  kox_section *o = s->output_section;
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  uint32_t &filled = rs->filled[o];
  const std::vector<int32_t> &lindex = rs->local_index[input];
  elf_link_symbol **hashes = elf_tdata(input)->sym_hashes;
  for (uint32_t i = 0; i < s->reloc_count; ++i) {
    // More relocations than were counted would run past the output array. That can happen only if
    // the count and the link orders disagree, and it ends the link.
    if (filled >= o->reloc_count) {
      kox_set_error(kox_error_invalid_operation);
      return false;
    }
    reloc_entry *r = o->output_relocations[filled++];
    const Elf_Internal_Rela &rel = relocs[i];
    const size_t r_symndx = rel.r_info >> 8;
    // The howto of the type alone: the symbol is chosen below.
    Elf_Internal_Rela bare = rel;
    // With the symbol bits cleared, the back end looks up the kind of relocation and has no symbol
    // number to resolve against the input.
    bare.r_info &= 0xff;
    if (bed->elf_info_to_howto_rel != nullptr)
      bed->elf_info_to_howto_rel(input, r, &bare);
    else
      bed->elf_info_to_howto(input, r, &bare);
    if (r->howto == nullptr) {
      kox_set_error(kox_error_bad_value);
      return false;
    }
    kox_vma offset = rel.r_offset;
    if (frames) {
      // Exception frames lose records in editing, so an input offset is translated to its place in
      // the edited section. Two special results say that no relocation is needed there, either
      // because the record is gone or because the pointer was made PC-relative.
      offset = _kox_elf_eh_frame_section_offset(input, info, s, offset);
      if (offset == EH_FRAME_OFFSET_REMOVED || offset == EH_FRAME_OFFSET_PCREL) {
        // The place is gone: a relocation of no kind at the last place.
        Elf_Internal_Rela none{};
        bed->elf_info_to_howto(input, r, &none);
        // The blank entry is placed at the last real address so that addresses do not jump back.
        // It has to be present because the number of entries was fixed before.
        r->address = last_offset;
        r->addend = 0;
        r->sym_ptr_ptr = kox_abs_section.symbol_slot;
        continue;
      }
    }
    // The address counts from the start of the output section: an input offset of 0x10 in a
    // section placed at 0x200 becomes 0x210.
    r->address = last_offset = offset + s->output_offset;
    r->addend = static_cast<kox_vma>(rel.r_addend);
    r->sym_ptr_ptr = kox_abs_section.symbol_slot;
    if (r_symndx == 0)
      continue;
    // Numbers below nlocals are locals of the input; the others index the file's global entries
    // after subtracting nlocals. Entries that are not written keep the absolute section's symbol
    // assigned above.
    if (r_symndx < nlocals) {
      const Elf_Internal_Sym &sym = locals[r_symndx];
      if (st_type(sym.st_info) == STT_SECTION) {
        kox_section *ssec = kox_section_from_elf_index(input, sym.st_shndx);
        // The section symbol may belong to a discarded duplicate. The relocation then moves to the
        // kept copy if there is a matching one, and otherwise loses its addend.
        if (ssec != nullptr && !section_included(ssec))
          ssec = _kox_elf_kept_section(ssec, s);
        if (ssec != nullptr && section_included(ssec) && ssec->output_section->owner == abfd)
          r->sym_ptr_ptr = &ssec->output_section->symbol;
        else
          r->addend = 0; // against a dropped section: nothing left to point at
      } else if (r_symndx < lindex.size() && lindex[r_symndx] >= 0) {
        r->sym_ptr_ptr = &rs->symbols[lindex[r_symndx]];
      }
      continue;
    }
    elf_link_symbol *h = hashes != nullptr ? elf_link_follow(hashes[r_symndx - nlocals]) : nullptr;
    auto it = h != nullptr ? rs->global_index.find(h) : rs->global_index.end();
    if (it != rs->global_index.end() && it->second >= 0)
      r->sym_ptr_ptr = &rs->symbols[it->second];
  }
  return true;
}

// Reads one input section, lets the back end apply its relocations to the bytes, records the
// relocations the output keeps, and writes the result at the section's place. A section that is
// not written counts as success.
bool link_input_section(kox *abfd, kox_link_request *info, kox_section *o, kox_link_order *p,
                        relocatable_state *rs)
{
  kox_section *s = p->u.indirect.section;
  kox *input = s->owner;
  if (!section_written(o, s))
    return true;
  if (!_kox_section_size_plausible(input, s)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  // Edited exception frames are read and relocated whole, then written
  // without the records the editing dropped.
  const bool frames = s->info_kind == sec_info_eh_frame && s->format_data != nullptr;
  // The file still holds the frames at their original length while s->size is the length after
  // editing. Reading by the smaller number would cut off records that are needed for the edit.
  const kox_size_type size = frames ? kox_section_read_size(s) : s->size;
  std::vector<unsigned char> contents(size);
  if (!kox_get_section_contents(input, s, contents.data(), 0, size))
    return false;
  if ((s->flags & KOX_SEC_HAS_RELOCS) && s->reloc_count != 0) {
    const elf_backend_record *bed = get_elf_backend_data(abfd);
    const bool keep = (info->flags & KOX_LINK_KEEP_MEMORY) != 0;
    Elf_Internal_Rela *relocs = _kox_elf_link_read_relocs(input, s, nullptr, nullptr, keep);
    if (relocs == nullptr)
      return false;
    Elf_Internal_Shdr *hdr = &elf_tdata(input)->symtab_hdr;
    size_t nlocals = std::min<size_t>(hdr->sh_info, hdr->sh_size / 16);
    // The local symbols are read for each section anew and freed below. An input without locals
    // gives a null pointer that is no error, so OK looks at the count first.
    Elf_Internal_Sym *locals =
        nlocals ? kox_elf_get_elf_syms(input, hdr, nlocals, 0, nullptr, nullptr, nullptr) : nullptr;
    bool ok = nlocals == 0 || locals != nullptr;
    if (ok)
      ok = bed->elf_backend_relocate_section(abfd, info, input, s, contents.data(), relocs, locals,
                                             nlocals);
    if (ok && rs != nullptr)
      ok = append_output_relocs(abfd, info, s, relocs, locals, nlocals, rs);
    free(locals);
    if (!keep && elf_section_data(s)->relocs != relocs)
      free(relocs);
    if (!ok)
      return false;
  }
  if (frames)
    return _kox_elf_write_section_eh_frame(abfd, info, s, contents.data());
  return kox_set_section_contents(abfd, o, contents.data(), static_cast<file_ptr>(p->offset),
                                  s->size);
}

} // namespace

namespace {
bool finish_dynamic_sections(kox *abfd, kox_link_request *info);
bool put_linker_section(kox *abfd, kox_section *s);
} // namespace

// Writes the whole output. The order matters: sections are marked, kept relocations counted,
// symbols chosen, contents written, relocations encoded, and the frame search table and dynamic
// sections completed last, when addresses and contents are final.
bool kox_elf_final_link(kox *abfd, kox_link_request *info)
{
  if (!is_elf_link_table(info)) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  const bool relocatable = (info->flags & KOX_LINK_RELOCATABLE) != 0;
  if (bed->elf_backend_relocate_section == nullptr ||
      (relocatable && (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)))) {
    (*_kox_error_handler)(
        _("%B: this link writes executables, shared objects and relocatable objects only"), abfd);
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  const bool dynamic = elf_link_table(info)->dynamic_sections_created;
  if (dynamic && elf_link_table(info)->bucketcount == 0) {
    // The dynamic sections were never sized.
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  for (kox *sub = info->input_kox; sub != nullptr && !dynamic; sub = sub->next_link_input) {
    if (sub->flags & KOX_DYNAMIC_OBJECT) {
      (*_kox_error_handler)(
          _("%B: a shared object needs dynamic sections, which this link cannot make"), sub);
      kox_set_error(kox_error_invalid_operation);
      return false;
    }
  }
  // The marks have to be in place before the symbol pass, because section_included takes an
  // unmarked input section with contents for one that was dropped.
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next)
    for (kox_link_order *p = o->first_link_order; p != nullptr; p = p->next)
      if (p->type == kox_indirect_link_order)
        p->u.indirect.section->linker_marked = 1;

  // The thread-local block: the run of thread-local output sections that
  // starts at the first one, aligned as its most aligned member.
  elf_link_symbol_table *htab = elf_link_table(info);
  htab->tls_sec = nullptr;
  htab->tls_size = 0;
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    // The search ends with the first run of thread-local sections: the program has one such block,
    // and the sections in it follow one another.
    if ((o->flags & KOX_SEC_THREAD_LOCAL) == 0)
      continue;
    htab->tls_sec = o;
    uint32_t align = o->alignment_power;
    kox_section *last = o;
    for (kox_section *n = o->next; n != nullptr && (n->flags & KOX_SEC_THREAD_LOCAL); n = n->next) {
      align = std::max(align, n->alignment_power);
      last = n;
    }
    o->alignment_power = align;
    kox_vma end = last->vma + last->size;
    kox_vma a = kox_vma{1} << std::min<uint32_t>(align, 31);
    // Rounds the end up to the block's alignment. With the block at 0x1000, its last section
    // ending at 0x1014 and an alignment of 8, the end becomes 0x1018 and the size 0x18.
    end = (end + a - 1) & ~(a - 1);
    htab->tls_size = end - o->vma;
    break;
  }

  // The relocations an output keeps (a relocatable one's, or a final
  // one's that emits them) are counted first: the symbols they name are
  // written whatever the strip modes say.
  relocatable_state rstate;
  relocatable_state *rs = relocatable || (info->flags & KOX_LINK_EMIT_RELOCS) ? &rstate : nullptr;
  if (rs != nullptr && !count_output_relocs(abfd, info, rs))
    return false;

  // The symbol table next: the layout of the file depends on it.
  std::vector<kox_symbol *> syms;
  // The locals of every input go into the vector before the globals. The positions noted in RS
  // count from the start of this combined list.
  for (kox *sub = info->input_kox; sub != nullptr; sub = sub->next_link_input)
    if (sub->target_vector->flavour == kox_flavour_elf &&
        !output_local_symbols(abfd, info, sub, syms, rs))
      return false;
  global_state gs{abfd, info, &syms, false, rs};
  kox_link_hash_traverse(info->hash, output_global_symbol, &gs);
  if (gs.failed)
    return false;
  // One slot more than there are symbols, for the null pointer that ends the array. This also
  // keeps the allocation from being empty when no symbol is written.
  auto **arr = static_cast<kox_symbol **>(
      _kox_alloc_array(abfd, uint64_t{syms.size()} + 1, sizeof(kox_symbol *), false));
  if (arr == nullptr)
    return false;
  std::copy(syms.begin(), syms.end(), arr);
  arr[syms.size()] = nullptr;
  abfd->output_symbols = arr;
  abfd->symbol_count = static_cast<uint32_t>(syms.size());
  // The relocation code points into this array, so it has to be set before the first input section
  // is linked.
  rstate.symbols = arr;

  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    for (kox_link_order *p = o->first_link_order; p != nullptr; p = p->next) {
      bool ok;
      if (p->type == kox_indirect_link_order &&
          p->u.indirect.section->owner->target_vector->flavour == kox_flavour_elf)
        ok = link_input_section(abfd, info, o, p, rs);
      else if (p->type == kox_section_reloc_link_order || p->type == kox_symbol_reloc_link_order) {
        kox_set_error(kox_error_invalid_operation);
        ok = false;
      } else
        ok = _kox_default_link_order(abfd, info, o, p);
      if (!ok)
        return false;
    }
  }
  // Every counted relocation is filled in now, and is encoded again.
  for (auto &[o, filled] : rstate.filled) {
    // An incomplete count would leave blank entries in the output, so a difference is an error.
    // The flag is passed on to the encoder, which sets it when it fails itself.
    bool failed = filled != o->reloc_count;
    if (!failed)
      bed->s->write_relocs(abfd, o, &failed);
    if (failed) {
      if (kox_get_error() == kox_error_no_error)
        kox_set_error(kox_error_invalid_operation);
      return false;
    }
  }
  // The search table of the frames, once every frame is written.
  if (htab->eh_info.hdr_sec != nullptr && !_kox_elf_write_section_eh_frame_hdr(abfd, info))
    return false;
  if (dynamic)
    return finish_dynamic_sections(abfd, info);
  // An owner without dynamic sections arises when position-independent code is linked statically
  // and needs just a GOT. Its linker-made sections are not covered by the dynamic path and are
  // written from here.
  if (htab->dynobj != nullptr) {
    // A GOT without dynamic sections: filled by the back end, written here.
    if (bed->finish_dynamic_sections != nullptr && !bed->finish_dynamic_sections(abfd, info))
      return false;
    for (kox_section *s = htab->dynobj->sections; s != nullptr; s = s->next)
      if ((s->flags & KOX_SEC_LINKER_CREATED) && !put_linker_section(abfd, s))
        return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Dynamic sections.

namespace {

constexpr uint32_t DYN_FLAGS = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS |
                               KOX_SEC_CONTENTS_IN_MEMORY | KOX_SEC_LINKER_CREATED;

// An existing section of the name is taken over with new flags and alignment, so a back end that
// made its GOT section earlier does not get a second one. ALIGN is a power of two: 2 means 4
// bytes.
kox_section *make_dynamic_section(kox *dynobj, const char *name, uint32_t flags, unsigned align)
{
  kox_section *s = kox_get_section_by_name(dynobj, name);
  if (s == nullptr)
    s = kox_make_section(dynobj, name);
  if (s == nullptr)
    return nullptr;
  s->flags = flags;
  s->alignment_power = align;
  return s;
}

// A section that is missing or was not placed gives 0, which lets callers look up optional
// sections without testing each one first.
kox_vma output_address(const kox_section *s)
{
  return s != nullptr && s->output_section != nullptr ? s->output_section->vma + s->output_offset
                                                      : 0;
}

bool put_section(kox *abfd, kox_section *s);

// Used where the dynamic sizing did not run in full. Contents that were promised but not allocated
// would otherwise reach the writer as a null pointer together with a size.
bool put_linker_section(kox *abfd, kox_section *s)
{
  // A section sized but never given contents (a link that skipped the
  // sizing step) is refused rather than read.
  if (s->contents == nullptr && s->size != 0 && (s->flags & KOX_SEC_HAS_CONTENTS) &&
      strcmp(s->name, ".eh_frame_hdr") != 0 && s->output_section != nullptr &&
      !kox_is_abs_section(s->output_section)) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  return put_section(abfd, s);
}

// Writes a linker-made section from memory to its place in the output. Empty, unplaced and
// discarded sections are passed over as success, because many of these sections are created in
// advance and then turn out not to be needed.
bool put_section(kox *abfd, kox_section *s)
{
  // The frame search table is written by the frame editor.
  if (s != nullptr && s->contents == nullptr && strcmp(s->name, ".eh_frame_hdr") == 0)
    return true;
  if (s == nullptr || s->size == 0 || s->output_section == nullptr ||
      kox_is_abs_section(s->output_section) || (s->flags & KOX_SEC_HAS_CONTENTS) == 0)
    return true;
  return kox_set_section_contents(abfd, s->output_section, s->contents,
                                  static_cast<file_ptr>(s->output_offset), s->size);
}

} // namespace

// Just the pointer is stored, so PATH must stay valid until kox_elf_link_size_dynamic_sections has
// copied it into .interp. Without a call the default interpreter is used.
void kox_elf_link_set_interpreter(kox_link_request *info, const char *path)
{
  if (is_elf_link_table(info))
    elf_link_table(info)->interpreter = path;
}

void kox_elf_link_set_versions(kox_link_request *info, elf_version_node *versions)
{
  if (is_elf_link_table(info))
    elf_link_table(info)->versions = versions;
}

// Like the interpreter path, NAME is kept by pointer and is copied when the sizes are fixed. It is
// written for outputs other than executables.
void kox_elf_link_set_soname(kox_link_request *info, const char *name)
{
  if (is_elf_link_table(info))
    elf_link_table(info)->soname = name;
}

// Creates the sections once per link, all on a single input that becomes their owner. Later steps
// look them up there by name, so it must not change. They start without size; those still empty at
// the end are not written.
bool kox_elf_link_create_dynamic_sections(kox *dynobj, kox_link_request *info)
{
  elf_link_symbol_table *htab = elf_link_table(info);
  if (htab->dynamic_sections_created)
    return true;
  if (htab->dynobj != nullptr)
    dynobj = htab->dynobj; // the GOT's owner keeps every dynamic section
  const uint32_t ro = DYN_FLAGS | KOX_SEC_READ_ONLY;
  // Only an executable names the program that loads it, so .interp exists in no other output. The
  // sizing step takes its presence as the sign that a path is wanted.
  if (linking_executable(info) && make_dynamic_section(dynobj, ".interp", ro, 0) == nullptr)
    return false;
  if (make_dynamic_section(dynobj, ".hash", ro, 2) == nullptr ||
      make_dynamic_section(dynobj, ".dynsym", ro, 2) == nullptr ||
      make_dynamic_section(dynobj, ".dynstr", ro, 0) == nullptr ||
      make_dynamic_section(dynobj, ".gnu.version_d", ro, 2) == nullptr ||
      make_dynamic_section(dynobj, ".gnu.version", ro, 1) == nullptr ||
      make_dynamic_section(dynobj, ".gnu.version_r", ro, 2) == nullptr ||
      make_dynamic_section(dynobj, ".dynamic", DYN_FLAGS, 2) == nullptr)
    return false;
  const elf_backend_record *bed = get_elf_backend_data(dynobj);
  if (bed->create_dynamic_sections != nullptr && !bed->create_dynamic_sections(dynobj, info))
    return false;
  // Set after the back end has succeeded, so a failure does not leave the table claiming sections
  // that are incomplete.
  htab->dynobj = dynobj;
  htab->dynamic_sections_created = true;
  return true;
}

namespace {

// Collects the symbols in the order the table is traversed; the position in the vector plus 1
// becomes the dynamic index.
struct dynsym_state {
  std::vector<elf_link_symbol *> syms;
};

// A bucket count for COUNT dynamic symbols: the largest of a few primes
// not above it.
uint32_t bucket_count(uint32_t count)
{
  static const uint32_t primes[] = {1,   3,   17,   37,   67,   97,   131,   197,
                                    263, 521, 1031, 2053, 4099, 8209, 16411, 32771};
  // For 20 symbols the largest fitting value is 17; above 32771 the count stays at 32771 and the
  // chains grow longer. The smallest result is 1, so hashing never divides by zero.
  uint32_t best = 1;
  for (uint32_t p : primes)
    if (p <= count)
      best = p;
  return best;
}

// The name a dynamic symbol shows: without the version that the link
// table's name may carry after "@".
std::string dynamic_name(const elf_link_symbol *h)
{
  // Both "foo@V1" and "foo@@V1" show as "foo", because the version is stored in the separate
  // version sections. .dynstr and the hash table have to use this same form, or lookups at run
  // time would fail.
  const char *name = h->root.root.string;
  const char *at = strchr(name, '@');
  return at != nullptr ? std::string(name, at) : std::string(name);
}

bool is_wildcard(const char *pattern)
{
  return strpbrk(pattern, "*?[") != nullptr;
}

bool pattern_matches(const elf_version_pattern *p, const char *name)
{
  return p->pattern != nullptr && fnmatch(p->pattern, name, 0) == 0;
}

// The state of the version pass. The callback may extend both the list and the numbered nodes
// while the table is being traversed, so it holds pointers to them and not copies.
struct version_state {
  kox *output_kox;
  kox_link_request *info;
  elf_version_node **list;                // the caller's list, which may grow
  std::vector<elf_version_node *> *named; // its named nodes, numbered from 1
  bool failed;
};

// Keeps H out of the dynamic symbols of a shared object being linked.
void make_version_local(kox_link_request *info, elf_link_symbol *h)
{
  // In an executable the symbol keeps its dynamic index, because a shared object may depend on it;
  // there a local pattern alone does not hide it.
  if (h->dynindx != -1 && (info->flags & KOX_LINK_SHARED))
    _kox_elf_link_hash_hide_symbol(info, h, true);
}

// Gives a symbol that the link's objects define its version node: the one
// its "@" or "@@" name names, else the first whose global pattern matches,
// else the one whose local pattern matches (which keeps it local).
bool assign_symbol_version(kox_link_symbol *lh, void *data)
{
  auto *st = static_cast<version_state *>(data);
  auto *h = reinterpret_cast<elf_link_symbol *>(lh);
  if ((h->flags & ELF_LINK_DEF_REGULAR) == 0 ||
      !(is_defined(h) || h->root.type == kox_link_hash_common))
    return true;
  h->verinfo.vertree = nullptr;
  const char *name = h->root.root.string;
  if (const char *at = strchr(name, '@')) {
    // One "@" defines an older version that answers only to references naming it, and two define
    // the default. For "foo@V1" the version starts one character after the "@", for "foo@@V1" two.
    const bool hidden = at[1] != '@';
    const char *ver = at + (hidden ? 1 : 2);
    if (hidden)
      h->flags |= ELF_LINK_HIDDEN;
    if (*ver == '\0')
      return true;
    elf_version_node *node = nullptr;
    for (elf_version_node *n : *st->named)
      if (strcmp(n->name, ver) == 0)
        node = n;
    if (node == nullptr) {
      // A shared object has to declare the versions it defines, so an unknown one is an error. For
      // an executable the declaration is made up below, and just for symbols that are dynamic at
      // all.
      if (st->info->flags & KOX_LINK_SHARED) {
        (*_kox_error_handler)(_("%B: undefined versioned symbol name %s"), st->output_kox, name);
        kox_set_error(kox_error_bad_value);
        st->failed = true;
        return false;
      }
      if (h->dynindx == -1)
        return true;
      // An executable defines the versions its objects name.
      node = static_cast<elf_version_node *>(kox_zalloc(st->output_kox, sizeof(elf_version_node)));
      char *copy = static_cast<char *>(kox_alloc(st->output_kox, strlen(ver) + 1));
      if (node == nullptr || copy == nullptr) {
        st->failed = true;
        return false;
      }
      strcpy(copy, ver);
      node->name = copy;
      // The string offset is not known yet; kox_elf_link_size_dynamic_sections fills it in when it
      // lays out .dynstr.
      node->name_indx = UINT32_MAX;
      node->vernum = static_cast<unsigned>(st->named->size() + 1);
      // The node goes to the end of the caller's list, so the numbers already given stay valid.
      // The next symbol with the same version finds it among the named nodes.
      elf_version_node **tail = st->list;
      while (*tail != nullptr)
        tail = &(*tail)->next;
      *tail = node;
      st->named->push_back(node);
    }
    h->verinfo.vertree = node;
    node->used = true;
    const std::string plain(name, at);
    bool global = false;
    // Within the node, a global pattern protects the symbol from the local ones. Patterns are
    // compared with the plain name, so "foo" in the node matches "foo@@V1".
    for (elf_version_pattern *p = node->globals; p != nullptr && !global; p = p->next)
      global = pattern_matches(p, plain.c_str());
    for (elf_version_pattern *p = node->locals; p != nullptr && !global; p = p->next)
      if (pattern_matches(p, plain.c_str())) {
        make_version_local(st->info, h);
        break;
      }
    return true;
  }
  // A symbol without "@" is matched against the nodes in order. If V1 has the local pattern "*"
  // and V2 the global pattern "bar", then "bar" first matches the "*", but the search goes on and
  // V2 gets it. Had V1 listed "bar" itself as local, the search would have ended there.
  elf_version_node *local = nullptr;
  bool named_local = false; // a local pattern other than "*" matched
  for (elf_version_node *n = *st->list; n != nullptr && !named_local; n = n->next) {
    bool symver_only = false;
    for (elf_version_pattern *p = n->globals; p != nullptr; p = p->next) {
      if (!pattern_matches(p, name))
        continue;
      if (p->symver) {
        symver_only = true; // the versioned definition answers to the name
        continue;
      }
      h->verinfo.vertree = n;
      p->script = true;
      n->used = true;
      return true;
    }
    if (symver_only) {
      // The objects define the versioned form of this name, and that one is exported. The plain
      // symbol is kept out of the dynamic table so the name does not appear twice.
      make_version_local(st->info, h);
      return true;
    }
    for (elf_version_pattern *p = n->locals; p != nullptr; p = p->next) {
      if (!pattern_matches(p, name))
        continue;
      local = n;
      if (strcmp(p->pattern, "*") != 0) {
        named_local = true; // beats the global patterns of later nodes
        break;
      }
    }
  }
  if (local != nullptr) {
    h->verinfo.vertree = local;
    make_version_local(st->info, h);
  }
  return true;
}

// Applies the version nodes to the symbols the link's objects define, and
// defines an absolute symbol for each named node.  The named nodes are
// numbered from 1 in list order (the anonymous node has 0).
bool assign_versions(kox *output_kox, kox_link_request *info,
                     std::vector<elf_version_node *> *named)
{
  elf_link_symbol_table *htab = elf_link_table(info);
  for (elf_version_node *n = htab->versions; n != nullptr; n = n->next) {
    n->used = false;
    n->vernum = 0;
    if (n->name != nullptr && *n->name != '\0') {
      n->vernum = static_cast<unsigned>(named->size() + 1);
      named->push_back(n);
    }
    for (elf_version_pattern *p = n->globals; p != nullptr; p = p->next) {
      p->script = false;
      p->symver = false;
      // A wildcard names no single symbol and an unnamed node has no version, so neither can have
      // a versioned definition to look for.
      if (p->pattern == nullptr || is_wildcard(p->pattern) || n->vernum == 0)
        continue;
      // NAME@NODE or NAME@@NODE defined by the objects takes the place of
      // the pattern NAME.
      for (const char *sep : {"@", "@@"}) {
        const std::string v = std::string(p->pattern) + sep + n->name;
        auto *h = reinterpret_cast<elf_link_symbol *>(
            kox_link_hash_lookup(info->hash, v.c_str(), false, false, false));
        if (h != nullptr && (is_defined(h) || h->root.type == kox_link_hash_common) &&
            (h->flags & ELF_LINK_DEF_REGULAR))
          p->symver = true;
      }
    }
  }
  // The traversal reads the `symver` marks set in the loop above and sets the `script` marks
  // tested below, so the three steps cannot change places.
  version_state vs{output_kox, info, &htab->versions, named, false};
  kox_link_hash_traverse(info->hash, assign_symbol_version, &vs);
  if (vs.failed)
    return false;
  if ((info->flags & KOX_LINK_ALLOW_UNDEFINED_VERSION) == 0) {
    bool undefined = false;
    for (elf_version_node *n = htab->versions; n != nullptr; n = n->next)
      for (elf_version_pattern *p = n->globals; p != nullptr; p = p->next)
        if (p->pattern != nullptr && !p->symver && !p->script) {
          (*_kox_error_handler)(_("%s: undefined version: %s"), p->pattern,
                                n->name != nullptr ? n->name : "");
          undefined = true;
        }
    if (undefined) {
      kox_set_error(kox_error_bad_value);
      return false;
    }
  }
  // Each version definition has an absolute symbol of its name, of that
  // version, which programs linked against the output may name.
  for (elf_version_node *n : *named) {
    auto *h = reinterpret_cast<elf_link_symbol *>(
        kox_link_hash_lookup(info->hash, n->name, true, true, false));
    if (h == nullptr)
      return false;
    if (is_defined(h) || h->root.type == kox_link_hash_common ||
        h->root.type == kox_link_hash_indirect || h->root.type == kox_link_hash_warning)
      continue; // the objects define the name themselves
    kox_link_symbol *lh = &h->root;
    if (!_kox_generic_link_add_one_symbol(info, htab->dynobj, n->name, KOX_SYM_GLOBAL,
                                          &kox_abs_section, 0, nullptr, true, false, &lh))
      return false;
    h->flags = static_cast<uint16_t>((h->flags & ~ELF_LINK_NON_ELF) | ELF_LINK_DEF_REGULAR);
    h->type = STT_OBJECT;
    h->verinfo.vertree = n;
    if (!kox_elf_link_record_dynamic_symbol(info, h))
      return false;
  }
  return true;
}

} // namespace

// Fixes the size and, where possible, the contents of the dynamic sections, before the output is
// laid out. Versions are assigned, the back end sizes its own sections, and then symbols, strings,
// version records and .dynamic follow. The addresses are left for finish_dynamic_sections.
bool kox_elf_link_size_dynamic_sections(kox *output_kox, kox_link_request *info)
{
  if (!is_elf_link_table(info))
    return true;
  elf_link_symbol_table *htab = elf_link_table(info);
  kox *dynobj = htab->dynobj;
  const elf_backend_record *bed = get_elf_backend_data(output_kox);
  if (!htab->dynamic_sections_created) {
    // Position-independent code in a static link still has a GOT.
    return dynobj == nullptr || bed->size_dynamic_sections == nullptr ||
           bed->size_dynamic_sections(output_kox, info);
  }
  if (kox_section *interp = kox_get_section_by_name(dynobj, ".interp")) {
    const char *path = htab->interpreter != nullptr ? htab->interpreter : ELF_DEFAULT_INTERPRETER;
    // The path is stored with its final NUL, which the size has to include.
    interp->size = static_cast<kox_size_type>(strlen(path) + 1);
    interp->contents = static_cast<unsigned char *>(kox_alloc(output_kox, interp->size));
    if (interp->contents == nullptr)
      return false;
    memcpy(interp->contents, path, interp->size);
  }
  // Versions first: a symbol they make local needs no dynamic relocation,
  // PLT entry or dynamic index.
  std::vector<elf_version_node *> nodes;
  if (!assign_versions(output_kox, info, &nodes))
    return false;
  if (bed->size_dynamic_sections != nullptr && !bed->size_dynamic_sections(output_kox, info))
    return false;

  // Dynamic symbols, numbered in table order from 1, and their strings.
  dynsym_state st;
  // Collected after the version and back-end steps, since both can still hide or add dynamic
  // symbols. Indirect and warning entries are left out, as the symbols they lead to are listed
  // themselves.
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        if (h->dynindx != -1 && h->root.type != kox_link_hash_indirect &&
            h->root.type != kox_link_hash_warning)
          static_cast<dynsym_state *>(data)->syms.push_back(h);
        return true;
      },
      &st);
  // .dynstr begins with a NUL, so offset 0 is the empty string. No real name gets offset 0, which
  // is why the code below can use 0 for "no soname" and "no base name yet".
  std::string strings(1, '\0');
  std::vector<uint32_t> needed;
  for (elf_link_symbol_table::elf_loaded_file *l = htab->loaded; l != nullptr; l = l->next) {
    if ((l->abfd->flags & KOX_DYNAMIC_OBJECT) == 0 || elf_tdata(l->abfd)->dt_name == nullptr)
      continue;
    // The list of loaded files runs backwards, so each offset is put in front. With A loaded
    // before B the list gives B, then A, and the result is A, B, the order in which the dynamic
    // linker should search.
    needed.insert(needed.begin(), static_cast<uint32_t>(strings.size()));
    strings += elf_tdata(l->abfd)->dt_name;
    strings += '\0';
  }
  // The versions the dynamic symbols need from the shared objects that
  // define them: per library (by its soname) the version names, numbered
  // from 2 in the order they are met (0 is local, 1 the unversioned base).
  struct version_need {
    const char *lib;
    std::vector<const char *> names;
    std::vector<uint16_t> index;
  };
  std::vector<version_need> needs;
  std::vector<uint16_t> versym(st.syms.size() + 1, 0);
  // The versions the output defines: the base version (index 1, the
  // output's own name) and the named nodes from 2 on; the versions it
  // needs are numbered after them.
  const uint32_t verdefs = nodes.empty() ? 0 : static_cast<uint32_t>(nodes.size() + 1);
  // A version index has 15 bits, because the top one marks hidden versions; the same limit is
  // tested again when needed versions are numbered.
  if (verdefs >= 0x7fff) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  // With two named nodes the output defines the indices 1 (base), 2 and 3, so the first needed
  // version gets 4. If the output defines none, needed versions start at 2.
  uint16_t next_version = static_cast<uint16_t>(verdefs != 0 ? verdefs + 1 : 2);
  for (size_t i = 0; i < st.syms.size(); ++i) {
    elf_link_symbol *h = st.syms[i];
    versym[i + 1] = 1;
    if ((h->flags & ELF_LINK_DEF_REGULAR) &&
        (is_defined(h) || h->root.type == kox_link_hash_common)) {
      // A hidden version (NAME@VERSION) binds only references that name it.
      const elf_version_node *n = h->verinfo.vertree;
      // A node's number is one less than its version index, as the base version takes index 1:
      // node 1 is written as 2, or as 0x8002 when hidden. Symbols with no node, or with the
      // unnamed one, get 1.
      versym[i + 1] = static_cast<uint16_t>((n != nullptr ? n->vernum + 1 : 1) |
                                            ((h->flags & ELF_LINK_HIDDEN) ? 0x8000 : 0));
      continue;
    }
    auto *vd = static_cast<const Elf_Internal_Verdef *>(h->verinfo.verdef);
    // A version is asked for only if a shared object really supplies the symbol and its soname is
    // known. The others keep index 1, unversioned.
    if (vd == nullptr || (h->flags & ELF_LINK_DEF_DYNAMIC) == 0 ||
        (h->flags & ELF_LINK_DEF_REGULAR) || vd->vd_kox == nullptr ||
        (vd->vd_kox->flags & KOX_DYNAMIC_OBJECT) == 0 || vd->vd_nodename == nullptr ||
        elf_tdata(vd->vd_kox)->dt_name == nullptr)
      continue;
    const char *lib = elf_tdata(vd->vd_kox)->dt_name;
    auto n = std::find_if(needs.begin(), needs.end(),
                          [lib](const version_need &v) { return strcmp(v.lib, lib) == 0; });
    if (n == needs.end())
      n = needs.insert(needs.end(), version_need{lib, {}, {}});
    size_t k = 0;
    // Versions are shared by name within one library, so ten symbols of the same version need one
    // record. The same version name from another library gets an index of its own.
    while (k < n->names.size() && strcmp(n->names[k], vd->vd_nodename) != 0)
      ++k;
    if (k == n->names.size()) {
      if (next_version == 0x7fff) {
        kox_set_error(kox_error_bad_value);
        return false;
      }
      n->names.push_back(vd->vd_nodename);
      n->index.push_back(next_version++);
    }
    versym[i + 1] = n->index[k];
  }
  uint32_t soname = 0;
  if (!linking_executable(info) && htab->soname != nullptr) {
    soname = static_cast<uint32_t>(strings.size());
    strings += htab->soname;
    strings += '\0';
  }
  for (size_t i = 0; i < st.syms.size(); ++i) {
    // The provisional numbers and string references are replaced for good: indices run from 1
    // without gaps, and dynstr_index becomes the byte offset in .dynstr that
    // finish_dynamic_sections writes as the symbol's name.
    st.syms[i]->dynindx = static_cast<int32_t>(i + 1);
    st.syms[i]->dynstr_index = static_cast<uint32_t>(strings.size());
    strings += dynamic_name(st.syms[i]);
    strings += '\0';
  }
  // The base version's name: the soname, or the output's own file name.
  uint32_t base_name = soname;
  if (!nodes.empty() && base_name == 0) {
    const char *slash = strrchr(output_kox->filename, '/');
    base_name = static_cast<uint32_t>(strings.size());
    strings += slash != nullptr ? slash + 1 : output_kox->filename;
    strings += '\0';
  }
  for (elf_version_node *n : nodes) {
    n->name_indx = static_cast<uint32_t>(strings.size());
    strings += n->name;
    strings += '\0';
  }
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> need_strings; // library, versions
  for (const version_need &n : needs) {
    need_strings.push_back({static_cast<uint32_t>(strings.size()), {}});
    strings += n.lib;
    strings += '\0';
    for (const char *v : n.names) {
      need_strings.back().second.push_back(static_cast<uint32_t>(strings.size()));
      strings += v;
      strings += '\0';
    }
  }
  htab->dynsymcount = static_cast<uint32_t>(st.syms.size() + 1);
  // Computed from the count with the null symbol included. A value other than 0 also tells
  // kox_elf_final_link that this step has run.
  htab->bucketcount = bucket_count(htab->dynsymcount);
  kox_section *gnu_versym = kox_get_section_by_name(dynobj, ".gnu.version");
  kox_section *gnu_verneed = kox_get_section_by_name(dynobj, ".gnu.version_r");
  if (kox_section *gnu_verdef = kox_get_section_by_name(dynobj, ".gnu.version_d")) {
    // Verdef records (version, flags, index, count, hash, first aux, next)
    // each followed by its Verdaux records (name, next): the base version,
    // then each node with the versions it depends on.
    const char *base = strings.c_str() + base_name;
    kox_size_type size = 0;
    for (size_t k = 0; k < verdefs; ++k) {
      // Each version takes 20 bytes plus 8 for its own name, and 8 more for every version it
      // depends on. A node with one dependency takes 36.
      size += 20 + 8;
      for (elf_version_dep *d = k == 0 ? nullptr : nodes[k - 1]->deps; d != nullptr; d = d->next)
        size += 8;
    }
    gnu_verdef->size = size;
    gnu_verdef->contents = static_cast<unsigned char *>(kox_zalloc(output_kox, size ? size : 1));
    if (gnu_verdef->contents == nullptr)
      return false;
    unsigned char *p = gnu_verdef->contents;
    for (size_t k = 0; k < verdefs; ++k) {
      elf_version_node *n = k == 0 ? nullptr : nodes[k - 1];
      uint32_t ndeps = 0;
      for (elf_version_dep *d = n != nullptr ? n->deps : nullptr; d != nullptr; d = d->next)
        ++ndeps;
      // The base version's name is read in place from the string buffer, so nothing may be
      // appended to it between the taking of that pointer and the end of this loop.
      const char *name = n != nullptr ? n->name : base;
      uint16_t flags = n == nullptr                          ? 1 /* VER_FLG_BASE */
                       : (n->globals == nullptr && !n->used) ? 2 /* VER_FLG_WEAK */
                                                             : 0;
      kox_putl16(1, p);
      kox_putl16(flags, p + 2);
      kox_putl16(static_cast<uint16_t>(k + 1), p + 4);
      kox_putl16(static_cast<uint16_t>(ndeps + 1), p + 6);
      kox_putl32(static_cast<uint32_t>(kox_elf_hash(name)), p + 8);
      kox_putl32(20, p + 12);
      // The distance to the next version from the start of this one: 28 without dependencies, 36
      // with one. Zero ends the list, and the same convention applies to the name records.
      kox_putl32(k + 1 < verdefs ? 28 + 8 * ndeps : 0, p + 16);
      p += 20;
      kox_putl32(n != nullptr ? n->name_indx : base_name, p);
      kox_putl32(ndeps != 0 ? 8 : 0, p + 4);
      p += 8;
      uint32_t left = ndeps;
      for (elf_version_dep *d = n != nullptr ? n->deps : nullptr; d != nullptr; d = d->next) {
        kox_putl32(d->node != nullptr ? d->node->name_indx : 0, p);
        kox_putl32(--left != 0 ? 8 : 0, p + 4);
        p += 8;
      }
    }
    elf_tdata(output_kox)->cverdefs = verdefs;
  }
  if (gnu_versym != nullptr && gnu_verneed != nullptr) {
    // The version table has one 2-byte entry per dynamic symbol, or no size at all when the output
    // neither defines nor needs versions, which keeps the section out of the file.
    gnu_versym->size = needs.empty() && verdefs == 0 ? 0 : 2 * htab->dynsymcount;
    kox_size_type need_size = 0;
    for (const version_need &n : needs)
      need_size += 16 + 16 * static_cast<kox_size_type>(n.names.size());
    gnu_verneed->size = need_size;
    for (kox_section *s : {gnu_versym, gnu_verneed}) {
      // At least one byte is requested, so that an empty section still gets a valid pointer and a
      // null keeps meaning that memory ran out.
      s->contents = static_cast<unsigned char *>(kox_zalloc(output_kox, s->size ? s->size : 1));
      if (s->contents == nullptr)
        return false;
    }
    for (size_t i = 0; gnu_versym->size != 0 && i < versym.size(); ++i)
      kox_putl16(versym[i], gnu_versym->contents + 2 * i);
    // Verneed records (version, count, file, first aux, next) each followed
    // by its Vernaux records (hash, flags, index, name, next).
    unsigned char *p = gnu_verneed->contents;
    for (size_t i = 0; i < needs.size(); ++i) {
      const uint32_t count = static_cast<uint32_t>(needs[i].names.size());
      kox_putl16(1, p);
      kox_putl16(static_cast<uint16_t>(count), p + 2);
      kox_putl32(need_strings[i].first, p + 4);
      kox_putl32(16, p + 8);
      // A library with two versions takes 16 + 2 * 16 = 48 bytes, and that is the offset to the
      // next library's record. The last one has 0.
      kox_putl32(i + 1 < needs.size() ? 16 + 16 * count : 0, p + 12);
      p += 16;
      for (uint32_t k = 0; k < count; ++k) {
        kox_putl32(static_cast<uint32_t>(kox_elf_hash(needs[i].names[k])), p);
        kox_putl16(0, p + 4);
        kox_putl16(needs[i].index[k], p + 6);
        kox_putl32(need_strings[i].second[k], p + 8);
        kox_putl32(k + 1 < count ? 16 : 0, p + 12);
        p += 16;
      }
    }
    elf_tdata(output_kox)->cverrefs = static_cast<uint32_t>(needs.size());
  }

  kox_section *dynstr = kox_get_section_by_name(dynobj, ".dynstr");
  kox_section *dynsym = kox_get_section_by_name(dynobj, ".dynsym");
  kox_section *hash = kox_get_section_by_name(dynobj, ".hash");
  kox_section *dynamic = kox_get_section_by_name(dynobj, ".dynamic");
  dynstr->size = static_cast<kox_size_type>(strings.size());
  dynsym->size = htab->dynsymcount * 16;
  // Two counts, the buckets and one chain entry per symbol, 4 bytes each. For 20 symbols and 17
  // buckets that is (2 + 17 + 20) * 4 = 156 bytes.
  hash->size = (2 + htab->bucketcount + htab->dynsymcount) * 4;
  // DT_NEEDED per library, then HASH STRTAB SYMTAB STRSZ SYMENT DEBUG, the
  // PLT's four when there is one, and the final NULL.
  kox_section *relplt = kox_get_section_by_name(dynobj, ".rel.plt");
  kox_section *relbss = kox_get_section_by_name(dynobj, ".rel.bss");
  kox_section *relgot = kox_get_section_by_name(dynobj, ".rel.got");
  kox_section *reldyn = kox_get_section_by_name(dynobj, ".rel.dyn");
  // HASH STRTAB SYMTAB STRSZ SYMENT, DEBUG for executables, SONAME and
  // TEXTREL when wanted.
  uint32_t entries = static_cast<uint32_t>(needed.size()) + 5 + 1;
  entries += linking_executable(info) ? 1 : 0;
  entries += soname != 0 ? 1 : 0;
  entries += htab->text_relocs ? 1 : 0;
  entries += verdefs != 0 ? 2 : 0;                   // VERDEF VERDEFNUM
  entries += verdefs != 0 || !needs.empty() ? 1 : 0; // VERSYM
  entries += needs.empty() ? 0 : 2;                  // VERNEED VERNEEDNUM
  if (relplt != nullptr && relplt->size != 0)
    entries += 4;
  if ((relbss != nullptr && relbss->size != 0) || (relgot != nullptr && relgot->size != 0) ||
      (reldyn != nullptr && reldyn->size != 0))
    entries += 3;
  dynamic->size = entries * 8;
  for (kox_section *s : {dynstr, dynsym, hash, dynamic}) {
    // The contents are zeroed, and a zero tag is DT_NULL, so entries of .dynamic that are not
    // filled in read as the end of the table. Symbol 0 of .dynsym is the required null symbol for
    // the same reason.
    s->contents = static_cast<unsigned char *>(kox_zalloc(output_kox, s->size));
    if (s->contents == nullptr)
      return false;
  }
  memcpy(dynstr->contents, strings.data(), strings.size());
  // Library names and the object's own name go first into .dynamic; the
  // rest is filled at the end.
  for (size_t i = 0; i < needed.size(); ++i) {
    // These values are string offsets and known already. finish_dynamic_sections skips over
    // exactly these two tags to find where its own entries begin.
    Elf_Internal_Dyn d{DT_NEEDED, needed[i]};
    kox_elf32_swap_dyn_out(output_kox, &d, dynamic->contents + i * 8);
  }
  if (soname != 0) {
    Elf_Internal_Dyn d{DT_SONAME, soname};
    kox_elf32_swap_dyn_out(output_kox, &d, dynamic->contents + needed.size() * 8);
  }
  return true;
}

namespace {

// Fills .dynsym, .hash and the address entries of .dynamic once the
// output addresses are known.
bool finish_dynamic_sections(kox *abfd, kox_link_request *info)
{
  elf_link_symbol_table *htab = elf_link_table(info);
  kox *dynobj = htab->dynobj;
  const elf_backend_record *bed = get_elf_backend_data(abfd);
  // The back end goes first because it may still fill the GOT, the PLT and the relocation sections
  // that are written at the end of this function.
  if (bed->finish_dynamic_sections != nullptr && !bed->finish_dynamic_sections(abfd, info))
    return false;
  kox_section *dynstr = kox_get_section_by_name(dynobj, ".dynstr");
  kox_section *dynsym = kox_get_section_by_name(dynobj, ".dynsym");
  kox_section *hash = kox_get_section_by_name(dynobj, ".hash");
  kox_section *dynamic = kox_get_section_by_name(dynobj, ".dynamic");
  std::vector<uint32_t> buckets(htab->bucketcount, 0), chains(htab->dynsymcount, 0);
  struct state {
    kox *abfd;
    kox_link_request *info;
    unsigned char *syms;
    std::vector<uint32_t> *buckets, *chains;
  } st{abfd, info, dynsym->contents, &buckets, &chains};
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *lh, void *data) -> bool {
        auto *s = static_cast<state *>(data);
        auto *h = reinterpret_cast<elf_link_symbol *>(lh);
        // Index 0 is the null symbol and negative values mean "not dynamic"; neither is written.
        if (h->dynindx <= 0 || h->root.type == kox_link_hash_indirect ||
            h->root.type == kox_link_hash_warning)
          return true;
        Elf_Internal_Sym sym{};
        sym.st_name = h->dynstr_index;
        sym.st_size = h->size;
        bool weak =
            h->root.type == kox_link_hash_defweak || h->root.type == kox_link_hash_undefweak;
        kox_section *sec =
            (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak)
                ? h->root.u.def.section
                : nullptr;
        // An imported symbol is bound as the output refers to it, not as
        // the library defines it.
        if ((h->flags & ELF_LINK_DEF_REGULAR) == 0 && (h->flags & ELF_LINK_REF_REGULAR))
          weak = (h->flags & ELF_LINK_REF_REGULAR_NONWEAK) == 0;
        sym.st_info = static_cast<unsigned char>((weak ? STB_WEAK : STB_GLOBAL) << 4 | h->type);
        sym.st_other = h->other;
        // An absolute symbol keeps its value, one in the output gets its address, and everything
        // else, such as a definition in a shared object, is written as undefined with value 0.
        if (sec != nullptr && kox_is_abs_section(sec)) {
          sym.st_value = h->root.u.def.value;
          sym.st_shndx = SHN_ABS;
        } else if (sec != nullptr && sec->output_section != nullptr &&
                   sec->output_section->owner == s->abfd) {
          sym.st_value = h->root.u.def.value + output_address(sec);
          // A thread-local symbol's value is its offset in the block.
          kox_section *block = elf_link_table(s->info)->tls_sec;
          if (h->type == STT_TLS && block != nullptr)
            sym.st_value -= block->vma;
          sym.st_shndx = static_cast<uint32_t>(
              _kox_elf_section_from_kox_section(s->abfd, sec->output_section));
        } else {
          sym.st_shndx = SHN_UNDEF;
        }
        // The place in .dynsym comes from the index and not from the order of the traversal, so
        // the two traversals need not visit the symbols in the same order.
        kox_elf32_swap_symbol_out(s->abfd, &sym, s->syms + h->dynindx * 16, nullptr);
        uint32_t b =
            static_cast<uint32_t>(kox_elf_hash(dynamic_name(h).c_str()) % s->buckets->size());
        (*s->chains)[h->dynindx] = (*s->buckets)[b];
        (*s->buckets)[b] = static_cast<uint32_t>(h->dynindx);
        return true;
      },
      &st);
  unsigned char *hp = hash->contents;
  kox_putl32(htab->bucketcount, hp);
  kox_putl32(htab->dynsymcount, hp + 4);
  for (size_t i = 0; i < buckets.size(); ++i)
    kox_putl32(buckets[i], hp + 8 + 4 * i);
  for (size_t i = 0; i < chains.size(); ++i)
    kox_putl32(chains[i], hp + 8 + 4 * (buckets.size() + i));

  size_t at = 0;
  while (at + 8 <= dynamic->size) {
    Elf_Internal_Dyn d;
    kox_elf32_swap_dyn_in(abfd, dynamic->contents + at, &d);
    if (d.d_tag != DT_NEEDED && d.d_tag != DT_SONAME)
      break;
    at += 8;
  }
  auto add = [&](uint32_t tag, kox_vma value) {
    // An entry beyond the size fixed earlier is dropped and does not overrun the section. A new
    // tag added here needs its place in the count made by kox_elf_link_size_dynamic_sections.
    if (at + 8 > dynamic->size)
      return;
    Elf_Internal_Dyn d{tag, value};
    kox_elf32_swap_dyn_out(abfd, &d, dynamic->contents + at);
    at += 8;
  };
  add(DT_HASH, output_address(hash));
  add(DT_STRTAB, output_address(dynstr));
  add(DT_SYMTAB, output_address(dynsym));
  add(DT_STRSZ, dynstr->size);
  add(DT_SYMENT, 16);
  if (linking_executable(info))
    add(DT_DEBUG, 0);
  if (htab->text_relocs)
    add(DT_TEXTREL, 0);
  kox_section *gnu_verdef = kox_get_section_by_name(dynobj, ".gnu.version_d");
  kox_section *gnu_versym = kox_get_section_by_name(dynobj, ".gnu.version");
  kox_section *gnu_verneed = kox_get_section_by_name(dynobj, ".gnu.version_r");
  if (gnu_verdef != nullptr && gnu_verdef->size != 0) {
    add(DT_VERDEF, output_address(gnu_verdef));
    add(DT_VERDEFNUM, elf_tdata(abfd)->cverdefs);
  }
  if (gnu_versym != nullptr && gnu_versym->size != 0)
    add(DT_VERSYM, output_address(gnu_versym));
  if (gnu_verneed != nullptr && gnu_verneed->size != 0) {
    add(DT_VERNEED, output_address(gnu_verneed));
    add(DT_VERNEEDNUM, elf_tdata(abfd)->cverrefs);
  }
  kox_section *relplt = kox_get_section_by_name(dynobj, ".rel.plt");
  kox_section *gotplt = kox_get_section_by_name(dynobj, ".got.plt");
  if (relplt != nullptr && relplt->size != 0) {
    add(DT_PLTGOT, output_address(gotplt));
    add(DT_PLTRELSZ, relplt->size);
    add(DT_PLTREL, DT_REL);
    add(DT_JMPREL, output_address(relplt));
  }
  // The GOT's, the sections' and the copies' relocations: one run behind
  // DT_REL, so the sections used must lie side by side.
  kox_vma rel_start = 0, rel_end = 0;
  for (const char *name : {".rel.got", ".rel.dyn", ".rel.bss"}) {
    kox_section *r = kox_get_section_by_name(dynobj, name);
    if (r == nullptr || r->size == 0)
      continue;
    kox_vma at = output_address(r);
    // A section at 0x400 with 0x20 bytes has to be followed by one at 0x420, since DT_REL and
    // DT_RELSZ describe a single range. Empty sections are left out and do not break the run.
    if (rel_end != 0 && at != rel_end) {
      (*_kox_error_handler)(_("%B: the dynamic relocation sections are not adjacent"), abfd);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    if (rel_end == 0)
      rel_start = at;
    rel_end = at + r->size;
  }
  if (rel_end != 0) {
    add(DT_REL, rel_start);
    add(DT_RELSZ, rel_end - rel_start);
    add(DT_RELENT, 8);
  }
  add(DT_NULL, 0);
  // Everything the linker made is written last, after .dynsym, .hash and .dynamic have been filled
  // in memory.
  for (kox_section *s = dynobj->sections; s != nullptr; s = s->next)
    if ((s->flags & KOX_SEC_LINKER_CREATED) && !put_section(abfd, s))
      return false;
  return true;
}

} // namespace
