// The COFF linker: the global symbol table of a link whose output is COFF,
// adding the external symbols of input objects (and of the archive members
// they need), and the final link: output symbols with the file-symbol
// chain, line numbers, relocated section contents, global symbols and the
// string table, obeying the directives of ".drectve" sections.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kox/coff.h"
#include "kox/pe.h"
#include "kox/stabs.h"

namespace {

// A caller that has already allocated a larger entry passes it in; otherwise the entry comes from
// the table's own memory. The generic part is set up first, then the COFF fields get values
// meaning that no input has described the symbol yet. coff_link_add_symbols tests for that state
// through sclass and type both being 0.
kox_hash_entry *coff_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                       const char *string)
{
  if (entry == nullptr) {
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(coff_link_entry)));
    if (entry == nullptr)
      return nullptr;
  }
  entry = _kox_link_hash_newfunc(entry, table, string);
  if (entry != nullptr) {
    auto *h = reinterpret_cast<coff_link_entry *>(entry);
    // The value tells the final link where the symbol stands: -1 is not written, -2 is not written
    // but a kept relocation waits for it, so stripping must not drop it, and 0 or more is its
    // index in the output symbol table.
    h->indx = -1;
    h->type = 0;
    h->sclass = 0;
    h->numaux = 0;
    h->auxbfd = nullptr;
    h->aux = nullptr;
    h->coff_link_flags = 0;
  }
  return entry;
}

// The global entries of an input's raw symbol table, one per raw entry.
coff_link_entry **symbol_hashes(kox *abfd)
{
  // A slot is null for local symbols, auxiliary entries and symbols that were not entered in the
  // table, so callers test the slot as well as the array before using an entry.
  return static_cast<coff_link_entry **>(coff_data(abfd)->symbol_hashes);
}

bool is_function_type(unsigned type)
{
  // Bits 4 and 5 hold the first derived type and the value 2 there means function: 0x24 masks to
  // 0x20 and matches, while the pointer type 0x14 masks to 0x10 and does not.
  return (type & 0x30) == 0x20;
}

// Adds the external symbols of the COFF object ABFD.
// The table's stabs state, when a COFF vector made the table.
stabs_link_info *link_stabs(kox_link_request *info)
{
  // The cast below is valid only for a table made by a COFF vector, since a table of another
  // flavour has no stabs state behind its generic part. Callers take null as "nothing to merge".
  if (info->hash == nullptr || info->hash->creator == nullptr ||
      info->hash->creator->flavour != kox_flavour_coff)
    return nullptr;
  return &reinterpret_cast<coff_link_table *>(info->hash)->stabs;
}

bool is_stab_section_name(const char *name)
{
  // The digit test admits numbered sections such as ".stab.0" and keeps out ".stabstr", which
  // holds the strings and must not be read as stab entries.
  return strcmp(name, ".stab") == 0 ||
         (strncmp(name, ".stab.", 6) == 0 && name[6] >= '0' && name[6] <= '9');
}

// Prepares the ".stab" sections of ABFD for merging into the link's one
// string table, unless the link keeps stabs as they are (relocatable or
// traditional output) or strips debugging symbols.
bool prepare_stabs(kox *abfd, kox_link_request *info)
{
  stabs_link_info *sinfo = link_stabs(info);
  if (sinfo == nullptr || (info->flags & (KOX_LINK_RELOCATABLE | KOX_LINK_TRADITIONAL_FORMAT)) ||
      info->strip == strip_debugger || info->strip == strip_all)
    return true;
  kox_section *stabstr = kox_get_section_by_name(abfd, ".stabstr");
  if (stabstr == nullptr)
    return true;
  // One offset serves all the ".stab" sections of the input, because they share the single
  // ".stabstr"; each call gets what the one before left in it.
  kox_size_type string_offset = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (!is_stab_section_name(s->name))
      continue;
    // The merging state is kept in the section's record. link_input later finds a non-null
    // stab_info there and takes the path that writes merged stabs instead of copying the section
    // as it is.
    coff_section_record *rec = coff_section_record_of(abfd, s);
    if (rec == nullptr ||
        !_kox_link_section_stabs(abfd, sinfo, s, stabstr, &rec->stab_info, &string_offset))
      return false;
  }
  return true;
}

// Classifies each symbol of the input, enters the ones that are not local in the global table and
// notes the entry under the raw index, so that relocations can get from a symbol index to the
// entry. The class, type and auxiliaries stay on the entry for write_global_sym, which writes it
// long after this input has been handled.
bool coff_link_add_symbols(kox *abfd, kox_link_request *info)
{
  coff_file_record *cf = coff_data(abfd);
  coff_table_entry *table = coff_get_normalized_symtab(abfd);
  // A null table is an error only when the header promised symbols; an object with none passes and
  // gets an array with one unused slot.
  if (table == nullptr && cf->raw_entry_count != 0)
    return false;
  const uint32_t count = cf->raw_entry_count;
  // The extra element keeps the request above zero bytes for an input without symbols, and the
  // 64-bit constant keeps the count from wrapping. Slots the loop below does not fill must read as
  // null.
  auto **hashes =
      static_cast<coff_link_entry **>(_kox_alloc_array(abfd, count + 1ULL, sizeof(void *), true));
  if (hashes == nullptr)
    return false;
  cf->symbol_hashes = hashes;
  const bool pe = cf->pe;
  const bool same_flavour = info->hash->creator->flavour == kox_flavour_coff;
  // Auxiliary entries occupy raw indices too, so a symbol at index 4 with two of them is followed
  // by the symbol at index 7. Stepping by one would read auxiliaries as symbols.
  for (uint32_t i = 0; i < count; i += 1 + table[i].sym.aux_count) {
    coff_decoded_symbol sym = table[i].sym;
    const coff_symbol_classification kind = coff_symbol_kind(abfd, &sym);
    if (kind == COFF_SYMBOL_LOCAL)
      continue;
    const char *name = sym.name;
    kox_vma value = sym.value;
    uint32_t flags = 0;
    kox_section *section = nullptr;
    switch (kind) {
    case COFF_SYMBOL_GLOBAL:
      flags = KOX_SYM_GLOBAL;
      section = coff_section_from_kox_index(abfd, sym.section_number);
      // The table wants an offset within the section. Plain COFF stores an address, so 0x1010 in a
      // section at 0x1000 becomes 0x10; PE values are offsets already.
      if (!pe)
        value -= section->vma;
      break;
    case COFF_SYMBOL_UNDEFINED: section = &kox_und_section; break;
    case COFF_SYMBOL_COMMON:
      flags = KOX_SYM_GLOBAL;
      section = &kox_com_section;
      break;
    case COFF_SYMBOL_PE_SECTION:
      flags = KOX_SYM_GLOBAL | KOX_SYM_SECTION;
      section = coff_section_from_kox_index(abfd, sym.section_number);
      break;
    default: break;
    }
    // This replaces the flags set above instead of adding to them, so a weak definition is not
    // entered as an ordinary global one. Class 105 counts as weak only in PE input.
    if (sym.storage_class == 127 || (pe && sym.storage_class == 105))
      flags = KOX_SYM_WEAK;

    if (pe && kind == COFF_SYMBOL_PE_SECTION) {
      auto *existing = reinterpret_cast<coff_link_entry *>(
          kox_link_hash_lookup(info->hash, name, false, false, false));
      // The first entry of that name is kept and this symbol is not added. Its slot in hashes
      // stays null, so the relocator works out the address from the input's own symbol and
      // section. The warning is for a name that already has a meaning other than a section.
      if (existing != nullptr) {
        if (!(existing->coff_link_flags & 1) && existing->root.type != kox_link_hash_undefined &&
            existing->root.type != kox_link_hash_undefweak)
          _kox_error_handler(_("Warning: symbol `%s' is both section and non-section"), name);
        continue;
      }
    }
    kox_link_symbol *hp = nullptr;
    // A nonzero first word means the name is stored inside the symbol itself and not in the string
    // table, so the table has to take its own copy. A long name can be shared, but only while the
    // link keeps the input's memory.
    const bool copy = (info->flags & KOX_LINK_KEEP_MEMORY) == 0 || sym.n.l.zeroes != 0;
    if (!_kox_generic_link_add_one_symbol(info, abfd, name, flags, section, value, nullptr, copy,
                                          false, &hp))
      return false;
    auto *h = reinterpret_cast<coff_link_entry *>(hp);
    hashes[i] = h;
    if (kind == COFF_SYMBOL_PE_SECTION)
      h->coff_link_flags |= 1;
    // Common symbols are held to four-byte alignment: a power of 5, or 32 bytes, becomes 2.
    // Smaller powers are left alone.
    if (h->root.type == kox_link_hash_common && h->root.u.c.p != nullptr &&
        h->root.u.c.p->alignment_power > 2)
      h->root.u.c.p->alignment_power = 2;
    // COFF details are taken when the entry has none yet, when this symbol is a definition, or
    // when it is a common and no definition is known. A common of 8 bytes met after the definition
    // therefore does not replace the class and type the definition gave. The flavour test keeps
    // these fields from being written in another format's entries.
    if (same_flavour && ((h->sclass == 0 && h->type == 0) || sym.section_number != 0 ||
                         (sym.value != 0 && h->root.type != kox_link_hash_defined &&
                          h->root.type != kox_link_hash_defweak))) {
      h->sclass = sym.storage_class;
      if (sym.type != 0) {
        // A warning needs differing derived types, or differing base types that are both known.
        // Going from 0x24 to 0x04 warns since a function turns into a plain object, but 0x20 to
        // 0x24 is silent because the old base type was 0.
        if (h->type != 0 && h->type != sym.type &&
            (((h->type & 0x30) >> 4) != ((sym.type & 0x30) >> 4) ||
             ((h->type & 15) != 0 && (sym.type & 15) != 0)))
          _kox_error_handler(_("Warning: type of symbol `%s' changed from %d to %d in %B"), name,
                             h->type, sym.type, abfd);
        if ((h->type & 15) != 0 || h->type == 0)
          h->type = sym.type;
      }
      // This records which input's raw table the auxiliaries index. link_input renumbers them only
      // while handling that input, and the relocator uses it to look up the default of a weak
      // external.
      h->auxbfd = abfd;
      if (sym.aux_count != 0) {
        h->numaux = sym.aux_count;
        // The copy lives in the table's memory because write_global_sym needs it after all the
        // inputs have been processed.
        h->aux = static_cast<coff_decoded_aux *>(
            kox_hash_allocate(&info->hash->table, sym.aux_count * sizeof(coff_decoded_aux)));
        if (h->aux == nullptr)
          return false;
        for (unsigned a = 0; a < sym.aux_count; ++a) {
          // The normalized table links entries by pointer. Each pointer is turned back into a raw
          // index by subtracting the start of the table, so a tag at table + 12 becomes 12, and
          // then cleared so that the copy does not point into the input's table.
          h->aux[a] = table[i + 1 + a].aux;
          if (table[i + 1 + a].fix_tag)
            h->aux[a].tag_index = static_cast<int32_t>(table[i + 1 + a].aux.tag_ref - table);
          if (table[i + 1 + a].fix_end)
            h->aux[a].end_index = static_cast<int32_t>(table[i + 1 + a].aux.end_ref - table);
          h->aux[a].tag_ref = h->aux[a].end_ref = nullptr;
        }
      }
    }
    // A section whose size is still 0 takes the length from the symbol's first auxiliary entry; a
    // size already known is kept.
    if (kind == COFF_SYMBOL_PE_SECTION && sym.aux_count != 0 && section->size == 0)
      section->size = table[i + 1].aux.scn_length;
  }
  return prepare_stabs(abfd, info);
}

// True when the archive member ABFD defines a symbol the link still needs.
bool coff_link_archive_member_wanted(kox *abfd, kox_link_request *info, bool *needed)
{
  *needed = false;
  coff_table_entry *table = coff_get_normalized_symtab(abfd);
  const coff_file_record *cf = coff_data(abfd);
  if (table == nullptr)
    return cf->raw_entry_count == 0;
  for (uint32_t i = 0; i < cf->raw_entry_count; i += 1 + table[i].sym.aux_count) {
    coff_decoded_symbol sym = table[i].sym;
    const coff_symbol_classification kind = coff_symbol_kind(abfd, &sym);
    // References made by the member are no reason to load it; only something it defines, or a
    // common it offers, can satisfy the link.
    if (kind != COFF_SYMBOL_GLOBAL && kind != COFF_SYMBOL_COMMON)
      continue;
    kox_link_symbol *h = kox_link_hash_lookup(info->hash, sym.name, false, false, true);
    // With auto-import, a member that defines "__imp_foo" also answers a pending reference to
    // plain "foo", so the name is tried again without its six-character prefix.
    if (h == nullptr && info->pei386_auto_import && strncmp(sym.name, "__imp_", 6) == 0)
      h = kox_link_hash_lookup(info->hash, sym.name + 6, false, false, true);
    // Only a strong undefined reference pulls a member in; weak references and commons do not. The
    // first match adds the symbols of the whole member, so the rest of the scan is unnecessary.
    if (h != nullptr && h->type == kox_link_hash_undefined) {
      if (!kox_link_report(info->callbacks->on_archive_member, info, abfd, sym.name))
        return false;
      *needed = true;
      return coff_link_add_symbols(abfd, info);
    }
  }
  return true;
}

} // namespace

// The memory is zeroed, so the stabs state starts out empty. The caller gets a pointer to the
// generic part, and link_stabs casts it back to the whole, so root has to stay the first member of
// coff_link_table.
kox_link_symbol_table *_kox_coff_link_hash_table_create(kox *abfd)
{
  // The generic table with the link's stabs merging state behind it; the
  // generic routine frees it whole.
  auto *ret = static_cast<coff_link_table *>(kox_zmalloc(sizeof(coff_link_table)));
  if (ret == nullptr)
    return nullptr;
  if (!_kox_link_hash_table_init(&ret->root, abfd, coff_link_hash_newfunc)) {
    free(ret);
    return nullptr;
  }
  return &ret->root;
}

bool _kox_coff_link_add_symbols(kox *abfd, kox_link_request *info)
{
  switch (abfd->format) {
  case kox_object: return coff_link_add_symbols(abfd, info);
  // For an archive, the generic routine gets a callback that both decides whether a member is
  // needed and adds its symbols.
  case kox_archive:
    return _kox_generic_link_add_archive_symbols(abfd, info, coff_link_archive_member_wanted);
  default: kox_set_error(kox_error_wrong_format); return false;
  }
}

// ---------------------------------------------------------------------------
// The generic relocator.

namespace {

// Sends the place of relocation REL of INPUT_SECTION to the link's
// base-relocation stream when its howto needs one.
bool note_base_reloc(kox *output, kox_link_request *info, kox_section *input_section,
                     const coff_decoded_reloc &rel, const reloc_howto *howto)
{
  // The result is null when there is no output, or when the output is not COFF or not PE. In that
  // case the i386 test below decides about base relocations and no image base is subtracted.
  const pe_file_record *pe = output != nullptr &&
                                     output->target_vector->flavour == kox_flavour_coff &&
                                     coff_data(output)->pe
                                 ? pe_data(output)
                                 : nullptr;
  bool (*needs)(const reloc_howto *) = pe != nullptr && pe->needs_base_reloc != nullptr
                                           ? pe->needs_base_reloc
                                           : i386_pe_needs_base_reloc;
  if (!needs(howto))
    return true;
  const kox_section *os = input_section->output_section;
  // The place is moved from the input section to the output image and then made relative to the
  // image base. With address 0x10 in a section at 0, output offset 0x200, output section at
  // 0x401000 and image base 0x400000, the sum is 0x401210 and 0x1210 is recorded.
  uint32_t where = static_cast<uint32_t>(rel.address - input_section->vma +
                                         input_section->output_offset + (os ? os->vma : 0));
  if (pe != nullptr)
    where -= pe->pe.image_base;
  // Each record in the stream is just this offset, four bytes in little-endian order whatever the
  // host's order.
  unsigned char buf[4];
  kox_putl32(where, buf);
  if (fwrite(buf, 1, 4, info->base_reloc_stream) != 4) {
    kox_set_error(kox_error_system_call);
    return false;
  }
  return true;
}

} // namespace

// Patches the section contents in place, one relocation at a time: find the symbol, let the howto
// lookup adjust the addend, compute the symbol's output address and apply both to the field.
// Relocation addresses include the input section's vma, so it is subtracted wherever an offset
// into the contents is needed.
bool _kox_coff_generic_relocate_section(kox *output, kox_link_request *info, kox *input_kox,
                                        kox_section *input_section, unsigned char *contents,
                                        coff_decoded_reloc *relocs, coff_table_entry *syms)
{
  const coff_file_record *cf = coff_data(input_kox);
  coff_link_entry **hashes = symbol_hashes(input_kox);
  const bool pe_in = cf->pe;
  for (uint32_t r = 0; r < input_section->reloc_count; ++r) {
    const coff_decoded_reloc &rel = relocs[r];
    const int32_t symndx = rel.symbol_index;
    coff_link_entry *h = nullptr;
    const coff_decoded_symbol *sym = nullptr;
    // An index of -1 means the relocation has no symbol. The value then stays 0, overflow reports
    // name it "*ABS*", and it gets no base relocation.
    if (symndx != -1) {
      // The index comes from the file and is checked before it is used on hashes or syms. One that
      // lands on an auxiliary entry is refused as well, since no symbol is stored there.
      if (symndx < 0 || static_cast<uint32_t>(symndx) >= cf->raw_entry_count ||
          syms[symndx].is_aux) {
        _kox_error_handler(_("%B: illegal symbol index %ld in relocs"), input_kox,
                           static_cast<long>(symndx));
        kox_set_error(kox_error_bad_value);
        return false;
      }
      h = hashes != nullptr ? hashes[symndx] : nullptr;
      sym = &syms[symndx].sym;
    }
    // The field of a defined symbol already contains its input value, so the addend starts by
    // taking that away. If the howto lookup leaves it alone, a plain COFF field holding 0x1010,
    // for a symbol in a section moved from 0x1000 to 0x2000, gets 0x2010 - 0x1010 added and ends
    // up as 0x2010.
    kox_vma addend = sym != nullptr && sym->section_number != 0 ? -sym->value : 0;
    const reloc_howto *howto =
        i386_pe_howto_for_reloc(input_kox, input_section, &rel, h, sym, &addend);
    if (howto == nullptr)
      return false;
    // For this kind of howto, relocatable output leaves the field untouched. In a final link the
    // symbol's value is added back, which cancels the subtraction that the addend started with.
    if (howto->pc_relative && howto->pcrel_offset) {
      if (info->flags & KOX_LINK_RELOCATABLE)
        continue;
      if (sym != nullptr && sym->section_number != 0)
        addend += sym->value;
    }
    kox_vma value = 0;
    if (h == nullptr) {
      if (symndx != -1) {
        // With no global entry the address comes from the input's own symbol. A section without an
        // output section stands in for itself, and a plain COFF value already includes the input
        // vma, which has to come off again.
        kox_section *sec = coff_section_from_kox_index(input_kox, sym->section_number);
        kox_section *os = sec->output_section != nullptr ? sec->output_section : sec;
        value = os->vma + sec->output_offset + sym->value;
        if (!pe_in)
          value -= sec->vma;
      }
    } else if (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) {
      kox_section *sec = h->root.u.def.section;
      kox_section *os = sec->output_section != nullptr ? sec->output_section : sec;
      value = h->root.u.def.value + os->vma + sec->output_offset;
    } else if (h->root.type == kox_link_hash_undefweak) {
      // A weak external of PE names its default in its auxiliary entry.
      if (h->sclass == 105 && h->numaux == 1 && h->auxbfd != nullptr) {
        const coff_file_record *af = coff_data(h->auxbfd);
        const int32_t tag = h->aux[0].tag_index;
        coff_link_entry **ah = symbol_hashes(h->auxbfd);
        if (ah != nullptr && tag > 0 && static_cast<uint32_t>(tag) < af->raw_entry_count &&
            ah[tag] != nullptr &&
            (ah[tag]->root.type == kox_link_hash_defined ||
             ah[tag]->root.type == kox_link_hash_defweak)) {
          kox_section *sec = ah[tag]->root.u.def.section;
          value = ah[tag]->root.u.def.value + sec->output_section->vma + sec->output_offset;
        }
      }
    } else if (!(info->flags & KOX_LINK_RELOCATABLE)) {
      // Relocatable output may leave symbols undefined, so only a final link reports them. If the
      // callback lets the link go on, the field is relocated with a value of 0.
      if (!kox_link_report(info->callbacks->on_undefined_symbol, info, h->root.root.string,
                           input_kox, input_section, rel.address - input_section->vma, true))
        return false;
    }
    const reloc_status rstat = _kox_final_link_relocate(
        howto, input_kox, input_section, contents, rel.address - input_section->vma, value, addend);
    switch (rstat) {
    case kox_reloc_ok: break;
    // An overflow is reported but does not by itself stop the link; only a callback that returns
    // false does.
    case kox_reloc_overflow: {
      const char *name = symndx == -1 ? "*ABS*" : h != nullptr ? h->root.root.string : sym->name;
      if (!kox_link_report(info->callbacks->on_reloc_overflow, info, name, howto->name,
                           static_cast<kox_vma>(0), input_kox, input_section,
                           rel.address - input_section->vma))
        return false;
      break;
    }
    case kox_reloc_outofrange:
      _kox_error_handler(_("%B: bad reloc address 0x%lx in section `%A'"), input_kox,
                         static_cast<unsigned long>(rel.address), input_section);
      kox_set_error(kox_error_bad_value);
      return false;
    default: _kox_abort("coff-link", __LINE__, "_kox_coff_generic_relocate_section");
    }
    if (info->base_reloc_stream != nullptr && symndx != -1 &&
        !note_base_reloc(output, info, input_section, rel, howto))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The final link.

namespace {

// A structure, union or enumeration description already written: its class,
// its members and the output index of its tag.
struct merge_member {
  std::string name;
  uint16_t type;
  int32_t tag_index;
  // Comparing every field means that two descriptions match only if their members have the same
  // names and types and refer to the same tags in the output.
  bool operator==(const merge_member &) const = default;
};
struct merge_type {
  uint8_t sclass;
  std::vector<merge_member> members;
  int32_t output_index;
};

// The relocations of one output section of a relocatable link, with the
// global entry each waits for (its index is filled in at the end).
struct output_relocs {
  // The two vectors run in parallel. A null entry in hashes means that the symbol index of the
  // relocation at the same position is already final.
  std::vector<coff_decoded_reloc> relocs;
  std::vector<coff_link_entry *> hashes;
};

// Carried through the whole final link and shared by link_input, the table traversals and the
// link-order relocations. The file and ".bf" chains cross from one input to the next, so their
// loose ends have to survive between calls.
struct final_link_state {
  kox_link_request *info;
  kox *output;
  // Set when a write fails inside a table traversal; _kox_coff_final_link checks it after each
  // traversal, since the result of the traversal itself is not used.
  bool failed = false;
  bool global_to_static = false;             // the task-link pass over the table
  // Sized only for relocatable output. In a final link it is empty, so the bounds checks on it
  // also keep relocation records from being stored.
  std::vector<output_relocs> section_relocs; // by target index
  std::string strings;                       // after the 4-byte size field
  int32_t last_file_index = -1;
  // A copy is needed because the record may already be on disk when the index of the next file
  // symbol becomes known; it is then changed here and written again.
  std::vector<unsigned char> last_file; // the encoded last file symbol
  // The ".bf" whose auxiliary waits for the index of the next one.
  int32_t last_bf_index = -1;
  std::vector<unsigned char> last_bf_aux;
  // Type descriptions written so far, by tag name.
  std::unordered_map<std::string, std::vector<merge_type>> merge;
};

uint32_t add_string(final_link_state *st, const char *s)
{
  // Offsets count from the size field, so the first string is at 4. If that is "long_name", which
  // takes 10 bytes with its terminator, the next one is at 14. Equal strings are not shared.
  const uint32_t off = static_cast<uint32_t>(4 + st->strings.size());
  st->strings += s;
  st->strings.push_back('\0');
  return off;
}

file_ptr symbol_position(kox *output, uint32_t index)
{
  // Symbols and auxiliary entries are both 18 bytes long, so one index covers both: entry 3 starts
  // 54 bytes into the table.
  return coff_data(output)->symbol_table_position + static_cast<file_ptr>(index) * 18;
}

bool write_at(kox *abfd, file_ptr pos, const void *buf, kox_size_type n)
{
  return kox_seek(abfd, pos, SEEK_SET) == 0 && kox_bwrite(buf, n, abfd) == n;
}

// Reads the next blank-separated word of TEXT from *POS.
std::string next_word(const std::string &text, size_t *pos)
{
  // NUL counts as a blank, so zero padding between or after the directives ends a word and is
  // skipped. At the end of the text the result is an empty string.
  while (*pos < text.size() && (text[*pos] == ' ' || text[*pos] == '\t' || text[*pos] == '\0'))
    ++*pos;
  size_t start = *pos;
  while (*pos < text.size() && text[*pos] != ' ' && text[*pos] != '\t' && text[*pos] != '\0')
    ++*pos;
  return text.substr(start, *pos - start);
}

// The "-attr", "-heap" and "-stack" directives of an input's ".drectve".
void coff_link_directives(kox *input, kox *output)
{
  kox_section *sec = kox_get_section_by_name(input, ".drectve");
  if (sec == nullptr || sec->size == 0)
    return;
  // Unreadable contents are treated like a missing ".drectve": the directives are passed over and
  // the link goes on.
  std::string text(sec->size, '\0');
  if (!kox_get_section_contents(input, sec, text.data(), 0, sec->size))
    return;
  pe_file_record *pe = pe_data(output);
  for (size_t p = 0; p < text.size();) {
    if (text[p] != '-') {
      ++p;
      continue;
    }
    const std::string word = next_word(text, &p);
    if (word == "-attr") {
      const std::string name = next_word(text, &p);
      const std::string letters = next_word(text, &p);
      bool write = false, exec = false;
      // Reading stops at the first letter other than W, X, R or S. "RX" marks the section as
      // read-only code, while "WR" adds no flag at all, because flags are only ever set here and
      // never cleared.
      for (char c : letters) {
        if (c == 'W')
          write = true;
        else if (c == 'X')
          exec = true;
        else if (c != 'R' && c != 'S')
          break;
      }
      kox_section *s = kox_get_section_by_name(input, name.c_str());
      if (s != nullptr) {
        if (exec)
          s->flags |= KOX_SEC_CODE;
        if (!write)
          s->flags |= KOX_SEC_READ_ONLY;
      }
    } else if ((word == "-heap" || word == "-stack") && pe != nullptr && pe->coff.pe) {
      const std::string arg = next_word(text, &p);
      char *end = nullptr;
      // "0x100000,0x1000" sets both reserve and commit; without a comma the commit size keeps its
      // earlier value. Inputs are handled in link order, so the last one to give a directive
      // decides.
      const uint32_t reserve = static_cast<uint32_t>(strtoul(arg.c_str(), &end, 0));
      const bool has_commit = end != nullptr && *end == ',';
      const uint32_t commit = has_commit ? static_cast<uint32_t>(strtoul(end + 1, nullptr, 0)) : 0;
      if (word == "-heap") {
        pe->pe.size_of_heap_reserve = reserve;
        if (has_commit)
          pe->pe.size_of_heap_commit = commit;
      } else {
        pe->pe.size_of_stack_reserve = reserve;
        if (has_commit)
          pe->pe.size_of_stack_commit = commit;
      }
    }
  }
}

bool is_debug_class(unsigned c)
{
  return c == 1 || c == 4 || c == 8 || c == 9 || c == 11 || c == 16 || c == 17 || c == 18 ||
         c == 102;
}

// The relocations of input section S for relocatable output: addresses in
// the output section, symbol indices of the output table (a global not yet
// written is filled in at the end).
bool keep_relocs(final_link_state *st, kox *input, kox_section *s, const coff_decoded_reloc *rel,
                 coff_link_entry **hashes, const std::vector<int32_t> &index)
{
  // Runs after link_input has settled this input's indices. Each relocation moves from input to
  // output addresses and either gets its final symbol index or is queued with the global entry it
  // waits for.
  kox_section *os = s->output_section;
  if (os->target_index < 0 || static_cast<size_t>(os->target_index) >= st->section_relocs.size())
    return true;
  output_relocs &out = st->section_relocs[static_cast<size_t>(os->target_index)];
  const coff_table_entry *table = coff_data(input)->raw_table;
  for (uint32_t r = 0; r < s->reloc_count; ++r) {
    coff_decoded_reloc n = rel[r];
    coff_link_entry *wait = nullptr;
    n.address += os->vma + s->output_offset - s->vma;
    const int32_t symndx = rel[r].symbol_index;
    if (symndx >= 0 && static_cast<size_t>(symndx) < index.size()) {
      coff_link_entry *h = hashes != nullptr ? hashes[symndx] : nullptr;
      if (h != nullptr) {
        if (h->indx >= 0) {
          n.symbol_index = h->indx;
        } else {
          wait = h;
          // The mark makes write_global_sym write the symbol even in a link that strips it, since
          // the relocation would otherwise have nothing to refer to. The 0 below is a placeholder
          // until then.
          h->indx = -2;
          n.symbol_index = 0;
        }
      } else if (index[symndx] >= 0) {
        n.symbol_index = index[symndx];
      } else {
        // The symbol was dropped from the output, so the relocation is reported and, if the link
        // goes on, kept with index 0.
        n.symbol_index = 0;
        if (!kox_link_report(st->info->callbacks->on_unattached_reloc, st->info,
                             table[symndx].sym.name, input, s, rel[r].address - s->vma))
          return false;
      }
    }
    out.relocs.push_back(n);
    out.hashes.push_back(wait);
    // The count was reset after the file layout and grows here together with the stored records,
    // so it ends up as the number actually written.
    ++os->reloc_count;
  }
  return true;
}

// Handles one whole input. The first pass fixes all output indices, since entries can refer
// forward; the second encodes into a buffer, the line numbers then patch function entries in it,
// and only after that is it written. Section contents come last because keep_relocs needs the
// indices.
bool link_input(final_link_state *st, kox *input)
{
  kox *output = st->output;
  kox_link_request *info = st->info;
  coff_file_record *out = coff_data(output);
  const kox_coff_backend *be = coff_backend(output);
  const bool pe_in = coff_data(input)->pe;
  const bool pe_out = out->pe;
  if (pe_out)
    coff_link_directives(input, output);
  coff_table_entry *table = coff_get_normalized_symtab(input);
  const uint32_t count = coff_data(input)->raw_entry_count;
  if (table == nullptr && count != 0)
    return false;
  coff_link_entry **hashes = symbol_hashes(input);
  // This input's symbols start here in the output. Positions in the buffer are relative to base,
  // while stored indices are absolute.
  const uint32_t base = out->raw_entry_count;
  // A value of -1 means the symbol is not in the output. The extra slot here and in the vectors
  // below keeps them non-empty for an input without symbols and gives first_at an element for one
  // past the last entry.
  std::vector<int32_t> index(count + 1, -1);
  const bool relocatable = (info->flags & KOX_LINK_RELOCATABLE) != 0;

  // In a relocatable link that strips or discards, symbols that relocations
  // going to the output refer to are kept.
  std::vector<bool> marked(count + 1, false);
  if (relocatable && (info->strip != strip_none || info->discard != discard_none)) {
    for (kox_section *s = input->sections; s != nullptr; s = s->next) {
      if (s->reloc_count == 0 || s->output_section == nullptr || !s->linker_marked)
        continue;
      coff_decoded_reloc *rel =
          _kox_coff_read_internal_relocs(input, s, false, nullptr, false, nullptr);
      if (rel == nullptr)
        return false;
      for (uint32_t r = 0; r < s->reloc_count; ++r)
        if (rel[r].symbol_index >= 0 && static_cast<uint32_t>(rel[r].symbol_index) < count)
          marked[rel[r].symbol_index] = true;
      // The reader may return relocations cached on the section, which still belong to it; only a
      // separate buffer is freed here.
      if (coff_section_data(s) == nullptr || coff_section_data(s)->relocs != rel)
        free(rel);
    }
  }

  // First pass: which symbols are written, and at which output index.
  // Merged type descriptions take the index of the copy already written.
  std::vector<bool> written(count + 1, false);
  uint32_t next = base;
  uint32_t merged_until = 0;
  int32_t merged_index = -1;
  const bool merging = (info->flags & KOX_LINK_TRADITIONAL_FORMAT) == 0;
  for (uint32_t i = 0; i < count; i += 1 + table[i].sym.aux_count) {
    // Members of a merged description are not written. They all map to the copy from an earlier
    // input, so references to them still lead to a valid entry.
    if (i < merged_until) {
      index[i] = merged_index;
      continue;
    }
    coff_decoded_symbol sym = table[i].sym;
    const coff_symbol_classification kind = coff_symbol_kind(input, &sym);
    bool skip = false;
    // The tests run in order and the first that applies decides. Globals are left to
    // write_global_sym, except functions, which are written here because the line-number step
    // below patches their auxiliary entries in this input's buffer. A symbol marked for a
    // relocation survives the strip and discard tests but is still subject to the section test
    // further down.
    if (info->strip == strip_all && !marked[i])
      skip = true;
    else if (((kind == COFF_SYMBOL_GLOBAL || kind == COFF_SYMBOL_COMMON ||
               kind == COFF_SYMBOL_PE_SECTION) &&
              !is_function_type(sym.type)) ||
             kind == COFF_SYMBOL_UNDEFINED)
      skip = true; // the table writes globals at the end
    else if (kind == COFF_SYMBOL_LOCAL && info->discard == discard_all && !marked[i])
      skip = true;
    else if (info->strip == strip_debugger && !marked[i] &&
             (sym.section_number == -2 ||
              (sym.section_number == -1 && is_debug_class(sym.storage_class))))
      skip = true;
    else if (info->strip == strip_some && !marked[i] && info->keep_hash != nullptr &&
             kox_hash_lookup(info->keep_hash, sym.name, false, false) == nullptr)
      skip = true;
    else if (info->discard == discard_l && kind != COFF_SYMBOL_GLOBAL && !marked[i] &&
             KOX_SEND(input, is_local_label_name, (input, sym.name)))
      skip = true;
    // A symbol of a section that is not part of the output has nothing to
    // refer to there.
    if (!skip && sym.section_number > 0 && sym.storage_class != 103) {
      kox_section *s = coff_section_from_kox_index(input, sym.section_number);
      if (s->output_section == nullptr || kox_is_abs_section(s->output_section))
        skip = true;
    }
    if (skip)
      continue;
    const unsigned c = sym.storage_class;
    // Only a tag with exactly one auxiliary entry and a known end can be compared, since its
    // members lie between the two. An end at i + 2 would mean there are no members.
    if (merging && (c == 10 || c == 12 || c == 15) && sym.aux_count == 1 && table[i + 1].fix_end) {
      const uint32_t end = static_cast<uint32_t>(table[i + 1].aux.end_ref - table);
      if (end > i + 2) {
        // Names beginning "~", "." or "$" (after a leading "_") are all
        // compiler-made and share one key.
        const char *p = sym.name[0] == '_' ? sym.name + 1 : sym.name;
        const std::string key = (*p == '~' || *p == '.' || *p == '$') ? "" : sym.name;
        merge_type t{static_cast<uint8_t>(c), {}, static_cast<int32_t>(next)};
        for (uint32_t j = i + 2; j < end && j < count; j += 1 + table[j].sym.aux_count) {
          int32_t tag = 0;
          if (table[j].sym.aux_count != 0 && table[j + 1].fix_tag) {
            const long at = table[j + 1].aux.tag_ref - table;
            // A tag counts only if it comes earlier in this input and has an output index;
            // otherwise it is recorded as 0. A structure that points to itself therefore compares
            // equal to another copy, where the same member gives 0 as well.
            if (at < static_cast<long>(i) && index[static_cast<size_t>(at)] >= 0)
              tag = index[static_cast<size_t>(at)];
          }
          t.members.push_back({table[j].sym.name, table[j].sym.type, tag});
        }
        std::vector<merge_type> &known = st->merge[key];
        const merge_type *match = nullptr;
        // An index below base means that the match comes from an earlier input. Two equal
        // descriptions within one input are both kept.
        for (const merge_type &k : known)
          if (k.sclass == t.sclass && k.output_index < static_cast<int32_t>(base) &&
              k.members == t.members) {
            match = &k;
            break;
          }
        if (match != nullptr) {
          // With a tag at raw index 10, an end of 16 and the known copy at output index 40, the
          // symbols from 10 up to 15 all map to 40 and take no space in the output.
          merged_until = end;
          merged_index = match->output_index;
          index[i] = merged_index;
          continue;
        }
        known.push_back(std::move(t));
      }
    }
    index[i] = static_cast<int32_t>(next);
    written[i] = true;
    // Setting the index in the global entry keeps write_global_sym from writing the function a
    // second time and lets relocations use it at once.
    if (hashes != nullptr && hashes[i] != nullptr)
      hashes[i]->indx = static_cast<int32_t>(next);
    next += 1 + sym.aux_count;
  }
  // The first written symbol at or after each raw index.
  std::vector<int32_t> first_at(count + 1, static_cast<int32_t>(next));
  // Filling from the end lets a dropped symbol take the index of the next one kept. If raw 5 is
  // dropped and raw 7 goes to output 42, both 5 and 6 give 42; whatever follows the last kept
  // symbol gives next.
  for (uint32_t i = count; i-- > 0;)
    first_at[i] = written[i] ? index[i] : first_at[i + 1];

  // The kept auxiliary entries of globals this input defines refer to its
  // symbols: they take the output indices too.
  for (uint32_t i = 0; hashes != nullptr && i < count; i += 1 + table[i].sym.aux_count) {
    coff_link_entry *h = hashes[i];
    if (h == nullptr || h->auxbfd != input || h->aux == nullptr)
      continue;
    for (unsigned a = 0; a < h->numaux && a < table[i].sym.aux_count; ++a) {
      const coff_table_entry &ae = table[i + 1 + a];
      // These classes with type 0 carry section figures in the auxiliary, not symbol references,
      // so there is nothing to renumber. The second pass leaves them alone by the same test.
      if ((h->sclass == 3 || h->sclass == 106 || h->sclass == 113) && h->type == 0)
        continue;
      // A weak external has to keep its raw tag index, because the relocator looks it up among the
      // raw entries of the input that supplied it.
      if (h->sclass == 103 || h->sclass == 105)
        continue;
      if (ae.fix_end)
        h->aux[a].end_index = first_at[static_cast<size_t>(ae.aux.end_ref - table)];
      if (ae.fix_tag) {
        const int32_t t = index[static_cast<size_t>(ae.aux.tag_ref - table)];
        h->aux[a].tag_index = t >= 0 ? t : 0;
      }
    }
  }

  // Second pass: encode.
  std::vector<unsigned char> buf(static_cast<size_t>(next - base) * 18);
  for (uint32_t i = 0; i < count; i += 1 + table[i].sym.aux_count) {
    if (!written[i])
      continue;
    coff_decoded_symbol sym = table[i].sym;
    unsigned char *dst = &buf[static_cast<size_t>(index[i] - base) * 18];
    const char *name = sym.name;
    // The name field is built anew because an offset into the input's string table means nothing
    // in the output. A name of exactly 8 characters fills the field with no terminator; longer
    // ones go to the output's string table.
    memset(&sym.n, 0, sizeof sym.n);
    if (sym.storage_class == 103 && sym.aux_count != 0) {
      memcpy(sym.n.short_name, ".file", 5);
    } else if (strlen(name) > 8) {
      sym.n.l.zeroes = 0;
      sym.n.l.offset = add_string(st, name);
    } else {
      memcpy(sym.n.short_name, name, strlen(name));
    }
    const unsigned c = sym.storage_class;
    if (c == 103) {
      // The file chain: each file symbol's value is the next one's index.
      if (st->last_file_index >= 0 && static_cast<uint32_t>(st->last_file_index) >= base) {
        H_PUT_32(output, static_cast<uint32_t>(index[i]),
                 &buf[static_cast<size_t>(st->last_file_index - base) * 18 + 8]);
      } else if (st->last_file_index >= 0) {
        H_PUT_32(output, static_cast<uint32_t>(index[i]), &st->last_file[8]);
        if (!write_at(output, symbol_position(output, static_cast<uint32_t>(st->last_file_index)),
                      st->last_file.data(), 18))
          return false;
      }
      st->last_file_index = index[i];
      // A provisional link to the first entry after this input. It is overwritten if another file
      // symbol follows, or by the final link with the index of the first global.
      sym.value = next;
    } else if ((c >= 8 && c <= 18) || c == 1 || c == 4 || c == 102) {
      // Debugging values stay as they are.
    } else if (c == 101 && pe_in && strcmp(name, ".bf") != 0 && sym.section_number > 0) {
      kox_section *s = coff_section_from_kox_index(input, sym.section_number);
      if (s->output_section != nullptr)
        sym.section_number = static_cast<int16_t>(s->output_section->target_index);
    } else if (sym.section_number > 0) {
      kox_section *s = coff_section_from_kox_index(input, sym.section_number);
      if (s->output_section != nullptr) {
        sym.section_number = static_cast<int16_t>(s->output_section->target_index);
        // With value 0x10 and output offset 0x200, PE to PE gives 0x210. A plain COFF output
        // section at 0x1000 adds its address and gives 0x1210; plain COFF input first loses its
        // own section address.
        sym.value += s->output_offset;
        if (!pe_in)
          sym.value -= s->vma;
        if (!pe_out)
          sym.value += s->output_section->vma;
      }
    }
    // Functions are written here and not by the table traversal, so a task link has to make them
    // static at this point.
    if ((info->flags & KOX_LINK_TASK) && (c == 2 || c == 127 || (pe_out && c == 105)))
      sym.storage_class = 3;
    be->encode_symbol(output, &sym, dst);
    for (unsigned a = 0; a < table[i].sym.aux_count; ++a) {
      const coff_table_entry &ae = table[i + 1 + a];
      coff_decoded_aux aux = ae.aux;
      if (c == 103) {
        // A file name offset beyond the input's string table is not followed; an empty name is
        // entered instead.
        if (aux.file_name_in_table) {
          // Re-entered into the output's string table.
          const char *fname = coff_data(input)->strings != nullptr &&
                                      aux.file_name_offset < coff_data(input)->strings_size
                                  ? coff_data(input)->strings + aux.file_name_offset
                                  : "";
          aux.file_name_offset = add_string(st, fname);
        }
      } else if (!((c == 3 || c == 106 || c == 113) && table[i].sym.type == 0) && c != 105) {
        // The end may point at a dropped symbol or just past the table, so it takes the next kept
        // index. A tag has no such neighbour to fall back on and becomes 0 when it was dropped.
        if (ae.fix_end) {
          const long at = ae.aux.end_ref - table;
          aux.end_index = first_at[static_cast<size_t>(at)];
        }
        if (ae.fix_tag) {
          const long at = ae.aux.tag_ref - table;
          aux.tag_index = index[static_cast<size_t>(at)] >= 0 ? index[static_cast<size_t>(at)] : 0;
        }
      }
      unsigned char *adst = &buf[static_cast<size_t>(index[i] - base + 1 + a) * 18];
      be->encode_aux(output, &aux, table[i].sym.type, c, adst);
      if (c == 101 && a == 0 && strcmp(name, ".bf") == 0) {
        // The ".bf" entries are chained across inputs: the last one that
        // had no successor gets this one.
        if (st->last_bf_index >= static_cast<int32_t>(base)) {
          H_PUT_32(output, static_cast<uint32_t>(index[i]),
                   &buf[static_cast<size_t>(st->last_bf_index - base + 1) * 18 + 12]);
        } else if (st->last_bf_index >= 0) {
          H_PUT_32(output, static_cast<uint32_t>(index[i]), &st->last_bf_aux[12]);
          if (!write_at(output,
                        symbol_position(output, static_cast<uint32_t>(st->last_bf_index) + 1),
                        st->last_bf_aux.data(), 18))
            return false;
        }
        // A ".bf" that already names a successor needs no more work. One without stays pending,
        // and its encoded auxiliary is saved in case the buffer is on disk before the next ".bf"
        // is found.
        st->last_bf_index = aux.end_index == 0 ? index[i] : -1;
        if (aux.end_index == 0)
          st->last_bf_aux.assign(adst, adst + 18);
      }
    }
    if (c == 103 && st->last_file_index == index[i])
      st->last_file.assign(dst, dst + 18);
    // The pending ".bf" of this input may have been completed later in the
    // buffer; keep the copy used for rewriting it in step.
    if (st->last_bf_index >= static_cast<int32_t>(base))
      st->last_bf_aux.assign(&buf[static_cast<size_t>(st->last_bf_index - base + 1) * 18],
                             &buf[static_cast<size_t>(st->last_bf_index - base + 1) * 18] + 18);
  }

  // Line numbers of the input's sections.
  if (info->strip == strip_none || info->strip == strip_some) {
    for (kox_section *s = input->sections; s != nullptr; s = s->next) {
      kox_section *os = s->output_section;
      if (s->line_count == 0 || os == nullptr || !(os->flags & KOX_SEC_HAS_CONTENTS))
        continue;
      uint64_t size;
      // The line count comes from the file, so the size is checked for overflow and against the
      // file's length before any memory is allocated for it.
      if (kox_mul_overflows(s->line_count, 6, &size) ||
          !_kox_fits_in_file(input, static_cast<uint64_t>(s->line_file_offset), size)) {
        kox_set_error(kox_error_file_truncated);
        return false;
      }
      std::vector<unsigned char> raw(size);
      if (!_kox_read_at(input, s->line_file_offset, raw.data(), static_cast<kox_size_type>(size)))
        return false;
      std::vector<unsigned char> kept;
      bool skipping = false;
      for (uint32_t l = 0; l < s->line_count; ++l) {
        uint32_t addr;
        uint16_t lineno;
        be->decode_line(input, &raw[l * 6ULL], &addr, &lineno);
        if (lineno == 0) {
          // A line number of 0 starts a function and carries a symbol index in place of an
          // address. If that symbol is not in the output, its lines are dropped too, up to the
          // next function.
          if (addr >= count || !written[addr]) {
            skipping = true;
            continue;
          }
          skipping = false;
          const int32_t oi = index[addr];
          // The function's auxiliary entry points at its line numbers.
          const coff_decoded_symbol &fs = table[addr].sym;
          if ((is_function_type(fs.type) || fs.storage_class == 100) && fs.aux_count != 0) {
            // The pointer is the position this record will have in the file. With the section's
            // lines starting at 1000, five records written by earlier inputs and 12 bytes kept so
            // far, it is 1000 + 30 + 12 = 1042.
            const uint32_t lp = static_cast<uint32_t>(os->line_file_offset +
                                                      (static_cast<file_ptr>(os->line_count) * 6) +
                                                      static_cast<file_ptr>(kept.size()));
            H_PUT_32(output, lp, &buf[static_cast<size_t>(oi - base + 1) * 18 + 8]);
          }
          addr = static_cast<uint32_t>(oi);
        } else {
          if (skipping)
            continue;
          // Line addresses move with the section, just like relocation addresses.
          addr += os->vma + s->output_offset - s->vma;
        }
        unsigned char rec[6];
        be->encode_line(output, addr, lineno, rec);
        kept.insert(kept.end(), rec, rec + 6);
      }
      if (!kept.empty()) {
        if (!write_at(output, os->line_file_offset + static_cast<file_ptr>(os->line_count) * 6,
                      kept.data(), static_cast<kox_size_type>(kept.size())))
          return false;
        // The count doubles as the write position for the next input that has lines in this output
        // section. _kox_coff_final_link reset it to 0 for this purpose after reserving the space.
        os->line_count += static_cast<uint32_t>(kept.size() / 6);
      }
    }
  }

  // Everything in this input that patches the buffer has run by now. From here on a pending file
  // or ".bf" entry can be changed only through its saved copy.
  if (!buf.empty() && !write_at(output, symbol_position(output, base), buf.data(),
                                static_cast<kox_size_type>(buf.size())))
    return false;
  out->raw_entry_count = next;

  // Contents (the merged stab strings are written once, at the end).
  for (kox_section *s = input->sections; s != nullptr; s = s->next) {
    // A section is copied only if an indirect link order placed it in the output, which is what
    // linker_marked records. Sections made by the linker itself are not taken from the input.
    if (s->output_section == nullptr || !s->linker_marked ||
        kox_is_abs_section(s->output_section) || (s->flags & KOX_SEC_LINKER_CREATED))
      continue;
    if (!(s->flags & KOX_SEC_HAS_CONTENTS) || (s->size == 0 && s->reloc_count == 0)) {
      if (s->reloc_count != 0 && !(s->flags & KOX_SEC_HAS_CONTENTS)) {
        _kox_error_handler(_("%B: relocs in section `%A', but it has no contents"), input, s);
        kox_set_error(kox_error_no_contents);
        return false;
      }
      continue;
    }
    // The size is checked before the buffer is allocated, so that a damaged header ends in an
    // error and not in a huge allocation.
    if (!_kox_section_size_plausible(input, s)) {
      kox_set_error(kox_error_file_truncated);
      return false;
    }
    // A merged stab section is read and relocated whole, then written
    // without the entries the merging dropped.
    void **stab_info = coff_section_data(s) != nullptr && coff_section_data(s)->stab_info != nullptr
                           ? &coff_section_data(s)->stab_info
                           : nullptr;
    const kox_size_type read_size = stab_info != nullptr ? kox_section_read_size(s) : s->size;
    // The spare byte keeps the buffer non-empty when a section has relocations but a size of 0.
    std::vector<unsigned char> contents(read_size + 1);
    if (!kox_get_section_contents(input, s, contents.data(), 0, read_size))
      return false;
    if (s->reloc_count != 0) {
      coff_decoded_reloc *rel =
          _kox_coff_read_internal_relocs(input, s, false, nullptr, false, nullptr);
      if (rel == nullptr)
        return false;
      // The contents are relocated in memory first and written once, below. For relocatable output
      // the same relocations are then also kept, with output addresses and indices.
      bool ok = i386_pe_relocate_section(output, info, input, s, contents.data(), rel, table);
      if (ok && relocatable)
        ok = keep_relocs(st, input, s, rel, hashes, index);
      if (coff_section_data(s) == nullptr || coff_section_data(s)->relocs != rel)
        free(rel);
      if (!ok)
        return false;
    }
    if (stab_info != nullptr) {
      stabs_link_info *sinfo = link_stabs(info);
      if (sinfo == nullptr)
        return false;
      // The layout padded the output section; its stabs end at its
      // virtual size.
      const coff_section_record *orec = coff_section_data(s->output_section);
      sinfo->output_size = orec != nullptr && orec->has_pe ? orec->pe.virtual_size : 0;
      if (!_kox_write_section_stabs(output, sinfo, s, stab_info, contents.data()))
        return false;
      continue;
    }
    if (!kox_set_section_contents(output, s->output_section, contents.data(),
                                  static_cast<file_ptr>(s->output_offset), s->size))
      return false;
  }
  return true;
}

// Writes one global entry of the table.
bool write_global_sym(kox_link_symbol *hp, void *data)
{
  auto *st = static_cast<final_link_state *>(data);
  auto *h = reinterpret_cast<coff_link_entry *>(hp);
  // A warning entry only wraps the real symbol, which is written in its place. If the real symbol
  // is still new, no input ever defined or referred to it and there is nothing to write.
  if (h->root.type == kox_link_hash_warning) {
    h = reinterpret_cast<coff_link_entry *>(h->root.u.i.link);
    if (h->root.type == kox_link_hash_new)
      return true;
  }
  // Functions have been written with their input, a task link may have written the symbol in its
  // first pass, and a warning can lead to an entry that was visited already. The index keeps each
  // to a single copy.
  if (h->indx >= 0)
    return true;
  kox *output = st->output;
  kox_link_request *info = st->info;
  coff_file_record *out = coff_data(output);
  const kox_coff_backend *be = coff_backend(output);
  // Stripping does not apply to a symbol marked -2, because a kept relocation needs its index.
  if (h->indx != -2 &&
      (info->strip == strip_all ||
       (info->strip == strip_some && info->keep_hash != nullptr &&
        kox_hash_lookup(info->keep_hash, h->root.root.string, false, false) == nullptr)))
    return true;
  coff_decoded_symbol sym{};
  kox_section *sec = nullptr;
  switch (h->root.type) {
  case kox_link_hash_undefined:
  case kox_link_hash_undefweak:
    sym.section_number = 0;
    sym.value = 0;
    break;
  case kox_link_hash_defined:
  case kox_link_hash_defweak: {
    sec = h->root.u.def.section;
    kox_section *os = sec->output_section != nullptr ? sec->output_section : sec;
    sym.section_number = kox_is_abs_section(os) ? -1 : static_cast<int16_t>(os->target_index);
    // The value is an offset in the output section for PE and a full address for plain COFF, the
    // same rule link_input uses for the symbols it writes.
    sym.value = h->root.u.def.value + sec->output_offset;
    if (!out->pe)
      sym.value += os->vma;
    break;
  }
  case kox_link_hash_common:
    sym.section_number = 0;
    // COFF expresses a common symbol as an undefined one with a nonzero value, and that value is
    // the size.
    sym.value = h->root.u.c.size;
    break;
  case kox_link_hash_indirect: return true;
  default: _kox_abort("coff-link", __LINE__, "write_global_sym");
  }
  const char *name = h->root.root.string;
  if (strlen(name) > 8) {
    sym.n.l.zeroes = 0;
    sym.n.l.offset = add_string(st, name);
  } else {
    memcpy(sym.n.short_name, name, strlen(name));
  }
  // An entry that no COFF input described still has class 0 and is written as an ordinary
  // external.
  sym.storage_class = h->sclass != 0 ? h->sclass : 2;
  sym.type = h->type;
  if (st->global_to_static) {
    // A task link makes its globals static.
    if (sym.storage_class != 2 && sym.storage_class != 127 &&
        !(out->pe && sym.storage_class == 105))
      return true;
    sym.storage_class = 3;
  }
  // In a final link that is not shared, the choice between weak and strong definitions has been
  // made, so a weak symbol goes out as an ordinary external.
  if (!(info->flags & (KOX_LINK_SHARED | KOX_LINK_RELOCATABLE)) &&
      (sym.storage_class == 127 || (out->pe && sym.storage_class == 105)))
    sym.storage_class = 2;
  sym.aux_count = h->numaux;
  unsigned char rec[18];
  be->encode_symbol(output, &sym, rec);
  if (!write_at(output, symbol_position(output, out->raw_entry_count), rec, 18)) {
    st->failed = true;
    return false;
  }
  // The auxiliaries follow directly at the file position left by write_at, so nothing may seek in
  // between. The entry count grows with each record, which keeps it equal to the next free index.
  h->indx = static_cast<int32_t>(out->raw_entry_count);
  ++out->raw_entry_count;
  for (unsigned a = 0; a < h->numaux; ++a) {
    coff_decoded_aux aux = h->aux[a];
    if (a == 0 && (sym.storage_class == 3 || sym.storage_class == 106) && sym.type == 0 &&
        sec != nullptr) {
      kox_section *os = sec->output_section != nullptr ? sec->output_section : sec;
      // Section figures from one input would be wrong for the merged section, so they are replaced
      // with those of the output section. The relocation and line counts are complete only because
      // all the inputs are processed before this traversal.
      aux = coff_decoded_aux{};
      aux.scn_length = os->size;
      aux.scn_reloc_count = static_cast<uint16_t>(os->reloc_count);
      aux.scn_line_count = static_cast<uint16_t>(os->line_count);
    }
    be->encode_aux(output, &aux, sym.type, sym.storage_class, rec);
    if (kox_bwrite(rec, 18, output) != 18) {
      st->failed = true;
      return false;
    }
    ++out->raw_entry_count;
  }
  return true;
}

// The task link's pass: defined globals not written yet become statics.
bool write_task_global(kox_link_symbol *hp, void *data)
{
  auto *st = static_cast<final_link_state *>(data);
  auto *h = reinterpret_cast<coff_link_entry *>(hp);
  // Undefined and common symbols are not touched here and are left for the general traversal.
  if (h->indx >= 0 ||
      (h->root.type != kox_link_hash_defined && h->root.type != kox_link_hash_defweak))
    return true;
  // The flag is on only during this one call, so the later general traversal writes its symbols
  // with their own classes.
  st->global_to_static = true;
  const bool ok = write_global_sym(hp, data);
  st->global_to_static = false;
  return ok;
}

// A relocation the link itself asks for: the addend goes into the field, and
// in relocatable output a record against the named global follows.
bool coff_reloc_link_order(final_link_state *st, kox_section *os, kox_link_order *lo)
{
  kox *abfd = st->output;
  kox_link_request *info = st->info;
  const kox_link_order_reloc *p = lo->u.reloc.p;
  const reloc_howto *howto = kox_reloc_type_lookup(abfd, p->reloc);
  if (howto == nullptr) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  if (lo->type == kox_section_reloc_link_order) {
    // Relocations against a section of the output are not supported.
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  if (p->addend != 0) {
    const unsigned size = kox_get_reloc_size(howto);
    // The addend is encoded into a zeroed field, and that field then overwrites whatever the
    // section has at this offset. With an addend of 0 nothing is written.
    std::vector<unsigned char> field(size, 0);
    const reloc_status rs = _kox_relocate_contents(howto, abfd, p->addend, field.data());
    if (rs == kox_reloc_overflow &&
        !kox_link_report(info->callbacks->on_reloc_overflow, info, p->u.name, howto->name,
                         p->addend, static_cast<kox *>(nullptr),
                         static_cast<kox_section *>(nullptr), static_cast<kox_vma>(0)))
      return false;
    if (rs != kox_reloc_ok && rs != kox_reloc_overflow)
      _kox_abort("coff-link", __LINE__, "coff_reloc_link_order");
    if (!kox_set_section_contents(abfd, os, field.data(), static_cast<file_ptr>(lo->offset), size))
      return false;
  }
  if ((info->flags & KOX_LINK_RELOCATABLE) == 0 || os->target_index < 0 ||
      static_cast<size_t>(os->target_index) >= st->section_relocs.size())
    return true;
  coff_decoded_reloc n{};
  n.address = os->vma + lo->offset;
  n.type = static_cast<uint16_t>(howto->type);
  coff_link_entry *wait = nullptr;
  auto *h = reinterpret_cast<coff_link_entry *>(
      kox_wrapped_link_hash_lookup(abfd, info, p->u.name, false, false, true));
  // An unknown name is reported, and if the link goes on the record is still stored with index 0,
  // in step with the count taken when space was reserved.
  if (h == nullptr) {
    if (!kox_link_report(info->callbacks->on_unattached_reloc, info, p->u.name,
                         static_cast<kox *>(nullptr), static_cast<kox_section *>(nullptr),
                         static_cast<kox_vma>(0)))
      return false;
  } else if (h->indx >= 0) {
    n.symbol_index = h->indx;
  } else {
    wait = h;
    h->indx = -2;
  }
  output_relocs &sr = st->section_relocs[static_cast<size_t>(os->target_index)];
  sr.relocs.push_back(n);
  sr.hashes.push_back(wait);
  ++os->reloc_count;
  return true;
}

} // namespace

// The order matters throughout: sizes are counted and file positions fixed first, then each input
// is written, then the remaining globals, whose indices the stored relocations need, and the
// string table last, because every earlier step can add to it.
bool _kox_coff_final_link(kox *abfd, kox_link_request *info)
{
  const bool relocatable = (info->flags & KOX_LINK_RELOCATABLE) != 0;
  coff_file_record *cf = coff_data(abfd);
  cf->link_info = info;
  final_link_state st;
  st.info = info;
  st.output = abfd;
  if (!abfd->output_started && !coff_lay_out_sections(abfd))
    return false;

  // Line counts of the output sections, and the long section names first
  // in the string table (the header writer numbers them the same way).
  int max_index = 0;
  // These counts only reserve space in the file. Lines may be dropped later, so the line count is
  // an upper limit; both are reset below and counted again as records are produced.
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    o->reloc_count = 0;
    o->line_count = 0;
    if (o->target_index > max_index)
      max_index = o->target_index;
    for (kox_link_order *lo = o->first_link_order; lo != nullptr; lo = lo->next) {
      if (lo->type == kox_section_reloc_link_order || lo->type == kox_symbol_reloc_link_order) {
        if (relocatable)
          ++o->reloc_count;
        continue;
      }
      if (lo->type != kox_indirect_link_order)
        continue;
      kox_section *sec = lo->u.indirect.section;
      // link_input copies only sections marked here, so this has to be done for all sections
      // before the first input is written.
      sec->linker_marked = 1;
      if (info->strip == strip_none || info->strip == strip_some)
        o->line_count += sec->line_count;
      if (relocatable)
        o->reloc_count += sec->reloc_count;
    }
  }
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next)
    if (coff_backend(abfd)->long_section_names && strlen(o->name) > 8)
      add_string(&st, o->name);
  file_ptr pos = cf->relocation_base;
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    o->reloc_file_offset = 0;
    if (o->reloc_count != 0) {
      o->flags |= KOX_SEC_HAS_RELOCS;
      o->reloc_file_offset = pos;
      // A relocation takes 10 bytes, so 3 of them need 30. From 0xFFFF on, PE needs one more
      // record in front to hold the real count: 70000 relocations take 700010 bytes.
      pos += static_cast<file_ptr>(o->reloc_count) * 10 +
             (cf->pe && o->reloc_count >= 0xFFFF ? 10 : 0);
    }
  }
  if (relocatable)
    st.section_relocs.resize(static_cast<size_t>(max_index) + 1);
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    o->reloc_count = 0;
    if (o->line_count != 0) {
      o->line_file_offset = pos;
      pos += static_cast<file_ptr>(o->line_count) * 6;
    }
  }
  cf->symbol_table_position = pos;
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next)
    o->line_count = 0;
  // On an input this flag means "already handled by link_input", so it must be clear before the
  // loop below starts.
  for (kox *in = info->input_kox; in != nullptr; in = in->next_link_input)
    in->output_started = false;
  cf->raw_entry_count = 0;

  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    for (kox_link_order *lo = o->first_link_order; lo != nullptr; lo = lo->next) {
      if (lo->type == kox_indirect_link_order &&
          lo->u.indirect.section->owner->target_vector->flavour == kox_flavour_coff) {
        kox *in = lo->u.indirect.section->owner;
        // The first link order that names an input writes all of it, including its sections for
        // other output sections; later orders for the same input do nothing.
        if (!in->output_started) {
          if (!link_input(&st, in))
            return false;
          in->output_started = true;
        }
      } else if (lo->type == kox_section_reloc_link_order ||
                 lo->type == kox_symbol_reloc_link_order) {
        if (!coff_reloc_link_order(&st, o, lo))
          return false;
      } else if (!_kox_default_link_order(abfd, info, o, lo)) {
        return false;
      }
    }
  }
  if (!_kox_pei_final_link_postscript(abfd, info))
    return false;

  // The last file symbol leads to the first global.
  if (st.last_file_index >= 0) {
    // At this point the entry count is still the index of the next symbol to be written, so this
    // has to come before the traversals below.
    H_PUT_32(abfd, cf->raw_entry_count, &st.last_file[8]);
    if (!write_at(abfd, symbol_position(abfd, static_cast<uint32_t>(st.last_file_index)),
                  st.last_file.data(), 18))
      return false;
  }
  if (info->flags & KOX_LINK_TASK) {
    kox_link_hash_traverse(info->hash, write_task_global, &st);
    if (st.failed)
      return false;
  }
  kox_link_hash_traverse(info->hash, write_global_sym, &st);
  if (st.failed)
    return false;

  // Relocatable output: the relocations, with the globals' indices now
  // known.
  for (kox_section *o = abfd->sections; relocatable && o != nullptr; o = o->next) {
    if (o->reloc_count == 0 || o->target_index < 0 ||
        static_cast<size_t>(o->target_index) >= st.section_relocs.size())
      continue;
    output_relocs &sr = st.section_relocs[static_cast<size_t>(o->target_index)];
    std::vector<unsigned char> bytes;
    unsigned char rec[10];
    if (cf->pe && sr.relocs.size() >= 0xFFFF) {
      // The count goes in the address field and includes this record itself, so 70000 relocations
      // give 70001.
      coff_decoded_reloc first{static_cast<uint32_t>(sr.relocs.size() + 1), 0, 0};
      coff_encode_reloc(abfd, &first, rec);
      bytes.insert(bytes.end(), rec, rec + 10);
    }
    for (size_t r = 0; r < sr.relocs.size(); ++r) {
      if (sr.hashes[r] != nullptr) {
        // The traversals above must have given an index to every symbol marked as waited for; the
        // index now replaces the 0 stored earlier.
        KOX_ASSERT("coff-link", sr.hashes[r]->indx >= 0);
        sr.relocs[r].symbol_index = sr.hashes[r]->indx;
      }
      coff_encode_reloc(abfd, &sr.relocs[r], rec);
      bytes.insert(bytes.end(), rec, rec + 10);
    }
    if (!bytes.empty() && !write_at(abfd, o->reloc_file_offset, bytes.data(),
                                    static_cast<kox_size_type>(bytes.size())))
      return false;
  }

  if (stabs_link_info *sinfo = link_stabs(info))
    if (!_kox_write_stab_strings(abfd, sinfo))
      return false;

  // The string table directly follows the last symbol, and its size field counts its own four
  // bytes. Output with symbols but no long names still gets the field, holding 4.
  if (cf->raw_entry_count != 0 || !st.strings.empty()) {
    unsigned char size[4];
    H_PUT_32(abfd, static_cast<uint32_t>(st.strings.size() + 4), size);
    if (!write_at(abfd, symbol_position(abfd, cf->raw_entry_count), size, 4) ||
        (!st.strings.empty() &&
         kox_bwrite(st.strings.data(), static_cast<kox_size_type>(st.strings.size()), abfd) !=
             st.strings.size()))
      return false;
    cf->strings_written = true;
  }
  abfd->symbol_count = 0;
  return true;
}
