// The Linux i386 a.out vector: recognition and placement of OMAGIC,
// NMAGIC, ZMAGIC and QMAGIC files, the writer, and the shared-library
// fixup table that Linux a.out links build for the dynamic loader.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kox/aoutx.h"
#include "kox/archive.h"
#include "kox/targets.h"

namespace {

// Reads, writes and links i386 Linux a.out files through one target vector whose entries point at
// the functions here and at the shared aout_32 code. Reader, object writer and final link take
// their table offsets from one function, so the same header gives each of them the same layout.
// During a link, absolute symbols that clash with existing definitions become entries of a fixup
// list kept in the link table. kox_i386linux_size_dynamic_sections has to run after symbol entry
// and before the final link: it resolves that list and allocates the table, which the finish hook
// then fills and writes.
constexpr uint32_t LINUX_PAGE = 4096, LINUX_SEGMENT = 4096, LINUX_BLOCK = 1024;
constexpr const char *SHARABLE_CONFLICTS = "__SHARABLE_CONFLICTS__";
constexpr const char *DYNAMIC_SECTION = ".linux-dynamic";
constexpr const char *PLT_PREFIX = "__PLT_";
constexpr const char *GOT_PREFIX = "__GOT_";
constexpr const char *NEEDS_SHRLIB = "__NEEDS_SHRLIB_";
constexpr const char *BUILTIN_FIXUPS = "__BUILTIN_FIXUPS__";

bool linux_set_sizes(kox *abfd)
{
  aout_data *d = aout_data_of(abfd);
  d->page_size = LINUX_PAGE;
  d->segment_size = LINUX_SEGMENT;
  d->zmagic_disk_block_size = LINUX_BLOCK;
  d->exec_bytes_size = EXEC_BYTES_SIZE;
  return true;
}

// QMAGIC counts the 32 header bytes as part of a_text. A ZMAGIC file is treated the same way when
// the low 12 bits of its entry point are at least 32: entry 0x1020 gives 0x020 = 32 and counts,
// entry 0x1000 gives 0 and does not.
bool header_in_text(const internal_exec *e)
{
  return aout_magic(e) == QMAGIC || (aout_magic(e) == ZMAGIC && (e->a_entry & 0xfff) >= 32);
}

// Where the tables of a file with header E lie.
struct linux_positions {
  file_ptr text, data, treloc, dreloc, syms, strs;
};

// Lays the tables end to end. When the header counts as text, a_text must be at least
// EXEC_BYTES_SIZE or the subtraction wraps; linux_callback tests this before it calls here. For a
// QMAGIC file with a_text 0x1000, text is 0xfe0 bytes at offset 32 and data begins at 0x1000.
linux_positions positions_of(const internal_exec *e)
{
  linux_positions p;
  bool in_text = header_in_text(e);
  p.text = (aout_magic(e) == ZMAGIC && !in_text) ? LINUX_BLOCK : EXEC_BYTES_SIZE;
  kox_size_type text_size = in_text ? e->a_text - EXEC_BYTES_SIZE : e->a_text;
  p.data = p.text + text_size;
  p.treloc = p.data + e->a_data;
  p.dreloc = p.treloc + e->a_trsize;
  p.syms = p.dreloc + e->a_drsize;
  p.strs = p.syms + e->a_syms;
  return p;
}

// Rounds up to a multiple of 8 in 64 bits, so a value near the top cannot wrap to a small one: 13
// gives 16, while 0xfffffffa would give 0x100000000 and is clamped to 0xffffffff.
kox_vma align8(kox_vma x)
{
  uint64_t r = (uint64_t{x} + 7) & ~uint64_t{7};
  return r > 0xffffffffu ? 0xffffffffu : static_cast<kox_vma>(r);
}

// Turns a decoded header into section addresses, file offsets and relocation counts. The header
// and the three sections must be in place already, since they are used without a test. A null
// result comes with an error set.
const kox_target *linux_callback(kox *abfd)
{
  aout_data *d = aout_data_of(abfd);
  internal_exec *e = d->hdr;
  bool in_text = header_in_text(e);
  if (in_text && e->a_text < EXEC_BYTES_SIZE) {
    // The header cannot lie inside a text smaller than itself.
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  linux_positions pos = positions_of(e);
  kox_section *text = d->textsec, *data = d->datasec, *bss = d->bsssec;
  text->file_offset = pos.text;
  text->size = in_text ? e->a_text - EXEC_BYTES_SIZE : e->a_text;
  // The address skips the header where the header is mapped with the text: 0x1020 is one page plus
  // its 32 bytes.
  switch (aout_magic(e)) {
  case QMAGIC: text->vma = 0x1020; break;
  case ZMAGIC: text->vma = in_text ? EXEC_BYTES_SIZE : 0; break;
  default: text->vma = 0; break;
  }
  // OMAGIC data follows the text directly; the other formats start it on a 4096-byte boundary.
  // Subtracting 1 first keeps an exact fit from gaining a page: text at 0x1020 with size 0xfe0
  // ends at 0x2000, 0x1fff masks to 0x1000, and data lands at 0x2000.
  if (aout_magic(e) == OMAGIC)
    data->vma = text->vma + text->size;
  else
    data->vma = 4096 + ((text->vma + text->size - 1) & ~kox_vma{0xfff});
  bss->vma = data->vma + e->a_data;
  text->lma = text->vma;
  data->lma = data->vma;
  bss->lma = bss->vma;
  data->file_offset = pos.data;
  text->reloc_file_offset = pos.treloc;
  data->reloc_file_offset = pos.dreloc;
  d->sym_filepos = pos.syms;
  d->str_filepos = pos.strs;
  // Every table the header names must lie inside the file.
  uint64_t end = static_cast<uint64_t>(pos.text) + text->size + e->a_data + e->a_trsize +
                 e->a_drsize + e->a_syms;
  if (!_kox_fits_in_file(abfd, 0, end)) {
    kox_set_error(kox_error_file_truncated);
    return nullptr;
  }
  kox_default_set_arch_mach(abfd, kox_arch_i386, 0);
  text->reloc_count = e->a_trsize / AOUT_RELOC_SIZE;
  data->reloc_count = e->a_drsize / AOUT_RELOC_SIZE;
  if (align8(text->size) == text->size && align8(data->size) == data->size &&
      align8(bss->size) == bss->size) {
    text->alignment_power = 3;
    data->alignment_power = 3;
    bss->alignment_power = 3;
  }
  linux_set_sizes(abfd);
  return abfd->target_vector;
}

const kox_target *linux_object_p(kox *abfd)
{
  unsigned char raw[EXEC_BYTES_SIZE];
  if (kox_bread(raw, EXEC_BYTES_SIZE, abfd) != EXEC_BYTES_SIZE) {
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  uint32_t info = H_GET_32(abfd, raw);
  // The low 16 bits hold the magic and the next 8 the machine, so 0x00640107 splits into 0x0107
  // and 0x64. A machine of 0 is accepted as well as the i386 one.
  uint32_t magic = info & 0xffff, mach = (info >> 16) & 0xff;
  if ((magic != QMAGIC && magic != OMAGIC && magic != NMAGIC && magic != ZMAGIC) ||
      (mach != AOUT_I386_MACHINE && mach != 0)) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  internal_exec e;
  aout_32_swap_exec_header_in(abfd, raw, &e);
  return aout_32_some_aout_object_p(abfd, &e, linux_callback);
}

// Completes the header from the final counts, writes it at offset 0, then places the tables where
// positions_of says. Entry point and table sizes must be in the header before that call, because
// the offsets are sums of the sizes and the ZMAGIC layout depends on the entry point. Symbols are
// written here only if output_symbols is set; aout_32_final_link writes its own.
bool linux_write_object_contents(kox *abfd)
{
  aout_data *d = aout_data_of(abfd);
  internal_exec *e = d->hdr;
  e->a_info = (e->a_info & 0xff00ffffu) | (AOUT_I386_MACHINE << 16);
  d->reloc_entry_size = AOUT_RELOC_SIZE;
  if (!abfd->output_started) {
    kox_size_type text_size;
    if (!aout_32_adjust_sizes_and_vmas(abfd, &text_size))
      return false;
  }
  kox_section *text = d->textsec, *data = d->datasec;
  e->a_syms = abfd->symbol_count * AOUT_SYMBOL_SIZE;
  e->a_entry = abfd->start_address;
  e->a_trsize = text->reloc_count * AOUT_RELOC_SIZE;
  e->a_drsize = data->reloc_count * AOUT_RELOC_SIZE;
  unsigned char raw[EXEC_BYTES_SIZE];
  aout_32_swap_exec_header_out(abfd, e, raw);
  if (kox_seek(abfd, 0, SEEK_SET) != 0 || kox_bwrite(raw, EXEC_BYTES_SIZE, abfd) != EXEC_BYTES_SIZE)
    return false;
  linux_positions pos = positions_of(e);
  text->reloc_file_offset = pos.treloc;
  data->reloc_file_offset = pos.dreloc;
  d->sym_filepos = pos.syms;
  d->str_filepos = pos.strs;
  if (abfd->output_symbols != nullptr && abfd->symbol_count != 0 && !aout_32_write_syms(abfd))
    return false;
  return aout_32_squirt_out_relocs(abfd, text) && aout_32_squirt_out_relocs(abfd, data);
}

bool linux_copy_private_section_data(kox *ibfd, kox_section *, kox *obfd, kox_section *)
{
  if (ibfd->target_vector->flavour == kox_flavour_aout &&
      obfd->target_vector->flavour == kox_flavour_aout && ibfd->format_data != nullptr &&
      obfd->format_data != nullptr)
    aout_data_of(obfd)->subformat = aout_data_of(ibfd)->subformat;
  return true;
}

// ---------------------------------------------------------------------------
// The link table and the fixups.

struct linux_fixup {
  linux_fixup *next;
  aout_link_symbol *h;
  // Address that the entry patches: the start of a five-byte jump when jump is set, otherwise a
  // word that receives the address of h.
  kox_vma value;
  bool jump;
  // Set for a clash of absolute symbols without the PLT prefix. Such entries follow a zero pair in
  // the written table, unless linux_tally_symbols clears the flag.
  bool builtin;
};

// root has to stay the first member, because linux_table casts the generic table pointer back to
// this type. dynobj is the input that carries the .linux-dynamic section, or null. fixup_count
// also covers the zero pair once sizing has added it.
struct linux_link_table {
  kox_link_symbol_table root;
  kox *dynobj;
  uint32_t fixup_count;
  uint32_t local_builtins;
  linux_fixup *fixup_list;
};

linux_link_table *linux_table(kox_link_request *info)
{
  return reinterpret_cast<linux_link_table *>(info->hash);
}

// The zeroed allocation already gives an empty fixup list, zero counts and a null dynobj, so only
// the generic part needs an init call.
kox_link_symbol_table *linux_link_hash_table_create(kox *abfd)
{
  auto *ret = static_cast<linux_link_table *>(kox_zmalloc(sizeof(linux_link_table)));
  if (ret == nullptr)
    return nullptr;
  if (!aout_32_link_hash_table_init(&ret->root, abfd, aout_32_link_hash_newfunc)) {
    free(ret);
    return nullptr;
  }
  return &ret->root;
}

// Counts the entry and puts it at the head of the list. linux_tally_symbols relies on this: it
// adds entries while walking the list, and new ones land behind its position, so the walk does not
// meet them.
linux_fixup *new_fixup(kox_link_request *info, aout_link_symbol *h, kox_vma value, bool builtin)
{
  auto *f = static_cast<linux_fixup *>(kox_hash_allocate(&info->hash->table, sizeof(linux_fixup)));
  if (f == nullptr)
    return nullptr;
  linux_link_table *t = linux_table(info);
  f->next = t->fixup_list;
  t->fixup_list = f;
  f->h = h;
  f->value = value;
  f->builtin = builtin;
  f->jump = false;
  ++t->fixup_count;
  return f;
}

// Handles two cases before the generic routine: the first constructor symbol
// __SHARABLE_CONFLICTS__ of a final link creates the .linux-dynamic section, and an absolute
// symbol whose name is already defined becomes a fixup.
bool linux_add_one_symbol(kox_link_request *info, kox *abfd, const char *name, uint32_t flags,
                          kox_section *section, kox_vma value, const char *string, bool copy,
                          bool collect, kox_link_symbol **hashp)
{
  bool insert = false;
  linux_link_table *t = linux_table(info);
  if ((info->flags & KOX_LINK_RELOCATABLE) == 0 && t->dynobj == nullptr &&
      strcmp(name, SHARABLE_CONFLICTS) == 0 && (flags & KOX_SYM_CONSTRUCTOR) != 0 &&
      abfd->target_vector == info->hash->creator) {
    kox_section *s = kox_make_section(abfd, DYNAMIC_SECTION);
    if (s == nullptr ||
        !kox_set_section_flags(abfd, s,
                               KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS |
                                   KOX_SEC_CONTENTS_IN_MEMORY))
      return false;
    s->alignment_power = 2;
    s->size = 0;
    s->contents = nullptr;
    t->dynobj = abfd;
    insert = true;
  }
  // The existing definition stays, and the absolute value is kept as the address to patch. A name
  // with the PLT prefix gives a jump entry, any other name a builtin one. The lookup creates
  // nothing, so a first definition falls through to the generic routine.
  if (kox_is_abs_section(section) && abfd->target_vector == info->hash->creator) {
    kox_link_symbol *h = kox_link_hash_lookup(info->hash, name, false, false, false);
    if (h != nullptr && (h->type == kox_link_hash_defined || h->type == kox_link_hash_defweak)) {
      if (hashp != nullptr)
        *hashp = h;
      linux_fixup *f = new_fixup(info, reinterpret_cast<aout_link_symbol *>(h), value,
                                 strncmp(name, PLT_PREFIX, strlen(PLT_PREFIX)) != 0);
      if (f == nullptr)
        return false;
      f->jump = strncmp(name, PLT_PREFIX, strlen(PLT_PREFIX)) == 0;
      return true;
    }
  }
  if (!_kox_generic_link_add_one_symbol(info, abfd, name, flags, section, value, string, copy,
                                        collect, hashp))
    return false;
  if (insert) {
    kox_section *s = kox_get_section_by_name(t->dynobj, DYNAMIC_SECTION);
    if (s == nullptr) {
      kox_assert("aout-i386linux", __LINE__);
      return false;
    }
    if (!_kox_generic_link_add_one_symbol(info, t->dynobj, SHARABLE_CONFLICTS,
                                          KOX_SYM_GLOBAL | KOX_SYM_CONSTRUCTOR, s, 0, nullptr,
                                          false, false, nullptr))
      return false;
  }
  return true;
}

struct tally_state {
  kox_link_request *info;
  bool failed;
};

bool linux_tally_symbols(kox_link_symbol *lh, void *data)
{
  auto *st = static_cast<tally_state *>(data);
  kox_link_request *info = st->info;
  auto *h = reinterpret_cast<aout_link_symbol *>(lh);
  if (h->root.type == kox_link_hash_warning)
    h = reinterpret_cast<aout_link_symbol *>(h->root.u.i.link);
  const char *name = h->root.root.string;
  if (h->root.type == kox_link_hash_undefined &&
      strncmp(name, NEEDS_SHRLIB, strlen(NEEDS_SHRLIB)) == 0) {
    // The last underscore splits library and version: __NEEDS_SHRLIB_libc_4 leaves libc_4, which
    // is reported as libc.so.4.
    std::string rest = name + strlen(NEEDS_SHRLIB);
    size_t us = rest.rfind('_');
    if (us != std::string::npos)
      (*_kox_error_handler)(_("Output file requires shared library `%s.so.%s'\n"),
                            rest.substr(0, us).c_str(), rest.substr(us + 1).c_str());
    else
      (*_kox_error_handler)(_("Output file requires shared library `%s'\n"), rest.c_str());
    // This linker cannot bring a shared library into the link.
    kox_set_error(kox_error_invalid_operation);
    st->failed = true;
    return false;
  }
  bool is_plt = strncmp(name, PLT_PREFIX, strlen(PLT_PREFIX)) == 0;
  if (is_plt || strncmp(name, GOT_PREFIX, strlen(GOT_PREFIX)) == 0) {
    // Both prefixes are six characters long, so one length serves either: __GOT_foo and __PLT_foo
    // both give foo.
    const char *real = name + strlen(PLT_PREFIX);
    // h1 is the symbol after indirections are followed, h2 the entry as it stands, needed to see
    // that the name is indirect. Fixups move only if h1 has a definition outside the absolute
    // section or the name is indirect.
    auto *h1 = reinterpret_cast<aout_link_symbol *>(
        kox_link_hash_lookup(info->hash, real, false, false, true));
    auto *h2 = reinterpret_cast<aout_link_symbol *>(
        kox_link_hash_lookup(info->hash, real, false, false, false));
    if (h1 != nullptr &&
        (((h1->root.type == kox_link_hash_defined || h1->root.type == kox_link_hash_defweak) &&
          !kox_is_abs_section(h1->root.u.def.section)) ||
         (h2 != nullptr && h2->root.type == kox_link_hash_indirect))) {
      linux_link_table *t = linux_table(info);
      bool fixups_for_h1 = false, converted = false;
      // Entries held against either name are redirected to h1 and lose the builtin flag, so they
      // land in the first half of the table. Entries that are neither builtin nor jump are left
      // alone. If the first match belongs to an absolute h, one more entry is added for the
      // address h itself holds.
      for (linux_fixup *f = t->fixup_list; f != nullptr; f = f->next) {
        if (f->h != h && f->h != h1)
          continue;
        if (!f->builtin && !f->jump)
          continue;
        if (f->h == h1)
          fixups_for_h1 = true;
        if (f->h == h && !converted && !fixups_for_h1 && h->root.type == kox_link_hash_defined &&
            kox_is_abs_section(h->root.u.def.section)) {
          linux_fixup *nf = new_fixup(info, h1, f->h->root.u.def.value, false);
          if (nf == nullptr) {
            st->failed = true;
            return false;
          }
          nf->jump = is_plt;
        }
        converted = true;
        f->h = h1;
        f->jump = is_plt;
        f->builtin = false;
      }
      if (!converted &&
          (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
          kox_is_abs_section(h->root.u.def.section)) {
        linux_fixup *nf = new_fixup(info, h1, h->root.u.def.value, false);
        if (nf == nullptr) {
          st->failed = true;
          return false;
        }
        nf->jump = is_plt;
      }
    }
  }
  // Marking them written keeps the symbol writers of the final link from putting these absolute
  // symbols out, unless a relocation forces one.
  if ((h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) &&
      kox_is_abs_section(h->root.u.def.section))
    h->written = true;
  return true;
}

kox_vma entry_address(const aout_link_symbol *h)
{
  const kox_section *s = h->root.u.def.section;
  return h->root.u.def.value + s->output_offset +
         (s->output_section != nullptr ? s->output_section->vma : 0);
}

// Writes the count, the pairs, and last the address of __BUILTIN_FIXUPS__ or 0. Sizing reserved
// (count + 1) * 8 bytes, which is exactly 4 + 8 * count + 4. The addresses need final output
// places, so this runs late in the link. Without a sized section it succeeds and writes nothing.
bool linux_finish_dynamic_link(kox *output_kox, kox_link_request *info)
{
  linux_link_table *t = linux_table(info);
  if (t->dynobj == nullptr)
    return true;
  kox_section *s = kox_get_section_by_name(t->dynobj, DYNAMIC_SECTION);
  if (s == nullptr || s->contents == nullptr)
    return true;
  unsigned char *p = s->contents;
  unsigned char *end = s->contents + s->size;
  auto put = [&](kox_vma v) {
    if (p + 4 <= end)
      kox_putl32(v, p);
    p += 4;
  };
  put(t->fixup_count);
  uint32_t written = 0;
  auto emit = [&](bool builtin) {
    for (linux_fixup *f = t->fixup_list; f != nullptr; f = f->next) {
      if (f->builtin != builtin)
        continue;
      if (f->h->root.type != kox_link_hash_defined && f->h->root.type != kox_link_hash_defweak) {
        (*_kox_error_handler)(_("Symbol %s not defined for fixups\n"), f->h->root.root.string);
        continue;
      }
      kox_vma new_addr = entry_address(f->h);
      // An i386 jump is one opcode byte and a displacement counted from the next instruction. For
      // a jump at 0x1000 to 0x5000 the pair is 0x3ffb, from 0x5000 - 0x1005, and 0x1001, the
      // address of the displacement.
      if (f->jump) {
        put(new_addr - (f->value + 5));
        put(f->value + 1);
      } else {
        put(new_addr);
        put(f->value);
      }
      ++written;
    }
  };
  emit(false);
  // The zero pair separates ordinary entries from builtin ones and counts as one entry, matching
  // the extra one added in sizing.
  if (t->local_builtins != 0) {
    put(0);
    put(0);
    ++written;
    emit(true);
  }
  // Entries with undefined symbols were skipped, so zero pairs fill the reserved room and keep the
  // last word at its place at the end.
  if (written != t->fixup_count) {
    (*_kox_error_handler)(_("Warning: fixup count mismatch\n"));
    while (written < t->fixup_count) {
      put(0);
      put(0);
      ++written;
    }
  }
  auto *bh = reinterpret_cast<aout_link_symbol *>(
      kox_link_hash_lookup(info->hash, BUILTIN_FIXUPS, false, false, false));
  if (bh != nullptr &&
      (bh->root.type == kox_link_hash_defined || bh->root.type == kox_link_hash_defweak))
    put(entry_address(bh));
  else
    put(0);
  if (s->output_section == nullptr)
    return true;
  // aout_32_final_link copies only .text and .data of a.out inputs, so the table reaches the
  // output through this write.
  file_ptr pos = s->output_section->file_offset + static_cast<file_ptr>(s->output_offset);
  return kox_seek(output_kox, pos, SEEK_SET) == 0 &&
         kox_bwrite(s->contents, s->size, output_kox) == s->size;
}

void linux_positions_callback(kox *abfd, file_ptr *ptreloc, file_ptr *pdreloc, file_ptr *psym)
{
  linux_positions p = positions_of(aout_data_of(abfd)->hdr);
  *ptreloc = p.treloc;
  *pdreloc = p.dreloc;
  *psym = p.syms;
}

bool linux_final_link(kox *abfd, kox_link_request *info)
{
  aout_data_of(abfd)->subformat = 2;
  return aout_32_final_link(abfd, info, linux_positions_callback);
}

const aout_variant linux_variant = {1,
                                    0,
                                    0,
                                    0,
                                    0,
                                    linux_set_sizes,
                                    0,
                                    nullptr,
                                    linux_add_one_symbol,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    linux_finish_dynamic_link};

kox_target make_i386linux()
{
  kox_target v{};
  v.name = "a.out-i386-linux";
  v.flavour = kox_flavour_aout;
  v.byteorder = KOX_ENDIAN_LITTLE;
  v.header_byteorder = KOX_ENDIAN_LITTLE;
  v.object_flags = 0x1ff;
  v.section_flags = 0x267;
  v.symbol_leading_char = '_';
  v.ar_pad_char = ' ';
  v.ar_max_namelen = 15;
  _kox_fill_byteorder(&v, KOX_ENDIAN_LITTLE, KOX_ENDIAN_LITTLE);
  _kox_fill_stub_vector(&v);
  // The assignments from here on come after the two fill calls, so they replace whatever those put
  // in the same slots.
  v.check_format[kox_object] = linux_object_p;
  v.check_format[kox_archive] = kox_generic_archive_p;
  v.set_format[kox_object] = aout_32_mkobject;
  v.set_format[kox_archive] = _kox_generic_mkarchive;
  v.write_contents[kox_object] = linux_write_object_contents;
  v.write_contents[kox_archive] = _kox_write_archive_contents;
  v.close_and_cleanup = aout_32_kox_free_cached_info;
  v.free_cached_info = aout_32_kox_free_cached_info;
  v.new_section_hook = aout_32_new_section_hook;
  v.copy_private_section_data = linux_copy_private_section_data;
  v.slurp_armap = kox_slurp_armap;
  v.slurp_extended_name_table = _kox_slurp_extended_name_table;
  v.construct_extended_name_table = _kox_archive_bsd_construct_extended_name_table;
  v.truncate_arname = kox_bsd_truncate_arname;
  v.write_armap = bsd_write_armap;
  v.read_ar_hdr = _kox_generic_read_ar_hdr;
  v.openr_next_archived_file = kox_generic_openr_next_archived_file;
  v.get_elt_at_index = _kox_generic_get_elt_at_index;
  v.stat_arch_elt = kox_generic_stat_arch_elt;
  v.update_armap_timestamp = _kox_archive_bsd_update_armap_timestamp;
  v.get_symtab_upper_bound = aout_32_get_symtab_upper_bound;
  v.canonicalize_symtab = aout_32_canonicalize_symtab;
  v.make_empty_symbol = aout_32_make_empty_symbol;
  v.print_symbol = aout_32_print_symbol;
  v.get_symbol_info = aout_32_get_symbol_info;
  v.get_lineno = aout_32_get_lineno;
  v.find_nearest_line = aout_32_find_nearest_line;
  v.read_minisymbols = aout_32_read_minisymbols;
  v.minisymbol_to_symbol = aout_32_minisymbol_to_symbol;
  v.get_reloc_upper_bound = aout_32_get_reloc_upper_bound;
  v.canonicalize_reloc = aout_32_canonicalize_reloc;
  v.reloc_type_lookup = aout_32_reloc_type_lookup;
  v.set_arch_mach = aout_32_set_arch_mach;
  v.set_section_contents = aout_32_set_section_contents;
  v.sizeof_headers = aout_32_sizeof_headers;
  v.link_hash_table_create = linux_link_hash_table_create;
  v.link_hash_table_free = _kox_generic_link_hash_table_free;
  v.link_add_symbols = aout_32_link_add_symbols;
  v.final_link = linux_final_link;
  v.backend_data = &linux_variant;
  return v;
}

} // namespace

const kox_target i386linux_vec = make_i386linux();

// Call it once per link: a second call would count the zero pair again. For other targets it does
// nothing, because their link table need not have the fixup fields. One extra entry is counted for
// the zero pair however many builtin entries exist.
bool kox_i386linux_size_dynamic_sections(kox *output_kox, kox_link_request *info)
{
  if (output_kox->target_vector != &i386linux_vec)
    return true;
  tally_state st{info, false};
  kox_link_hash_traverse(info->hash, linux_tally_symbols, &st);
  if (st.failed)
    return false;
  linux_link_table *t = linux_table(info);
  for (linux_fixup *f = t->fixup_list; f != nullptr; f = f->next) {
    if (f->builtin) {
      ++t->fixup_count;
      ++t->local_builtins;
      break;
    }
  }
  if (t->dynobj == nullptr) {
    if (t->fixup_count != 0) {
      // Fixups need the table that only a "__SHARABLE_CONFLICTS__"
      // definition provides a place for.
      kox_set_error(kox_error_invalid_operation);
      return false;
    }
    return true;
  }
  kox_section *s = kox_get_section_by_name(t->dynobj, DYNAMIC_SECTION);
  if (s != nullptr) {
    // Two fixups and the zero pair give a count of 3 and 32 bytes.
    s->size = (t->fixup_count + 1) * 8;
    s->contents = static_cast<unsigned char *>(kox_zalloc(output_kox, s->size));
    if (s->contents == nullptr)
      return false;
  }
  return true;
}
