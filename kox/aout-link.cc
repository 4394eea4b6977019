// The a.out linker: enters the raw symbol entries of each input straight
// into the link table, picks archive members by their raw symbols, and in
// the final link handles one input at a time (its symbols, its relocated
// .text and .data, its relocations for relocatable output) before the
// remaining global symbols, the requested relocations and the strings.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "kox/aoutx.h"
#include "kox/archive.h"

// Links a.out inputs in two phases around a link table whose entries carry a written flag and an
// output symbol number. Symbol entry fills sym_hashes, and the final link reads it back by the
// same raw symbol index. The final link reserves relocation room first, then writes each input's
// symbols before its sections, because relocations need the symbol map; leftover table symbols,
// deferred relocations, the target's finish hook and the strings follow in that order. A symbol
// number starts at -1, is set to -2 when a relocation demands the symbol despite stripping, and is
// the output index once written.
kox_hash_entry *aout_32_link_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                          const char *string)
{
  if (entry == nullptr) {
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(aout_link_symbol)));
    if (entry == nullptr)
      return nullptr;
  }
  entry = _kox_link_hash_newfunc(entry, table, string);
  if (entry != nullptr) {
    auto *ret = reinterpret_cast<aout_link_symbol *>(entry);
    ret->written = false;
    ret->indx = -1;
  }
  return entry;
}

bool aout_32_link_hash_table_init(kox_link_symbol_table *table, kox *abfd,
                                  kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                             const char *))
{
  return _kox_link_hash_table_init(table, abfd, newfunc);
}

kox_link_symbol_table *aout_32_link_hash_table_create(kox *abfd)
{
  auto *ret = static_cast<kox_link_symbol_table *>(kox_malloc(sizeof(kox_link_symbol_table)));
  if (ret == nullptr)
    return nullptr;
  if (!aout_32_link_hash_table_init(ret, abfd, aout_32_link_hash_newfunc)) {
    free(ret);
    return nullptr;
  }
  return ret;
}

namespace {

inline aout_link_symbol *as_aout(kox_link_symbol *h)
{
  return reinterpret_cast<aout_link_symbol *>(h);
}

// The name of raw entry I, or null when its string index lies outside the
// string table.
const char *raw_name(kox *abfd, const unsigned char *ent)
{
  aout_data *d = aout_data_of(abfd);
  kox_size_type x = H_GET_32(abfd, ent);
  // Index 0 is accepted when there is no string table at all, so nameless symbols in such a file
  // yield an empty string. Symbol entry treats a null result as damage.
  if (x >= d->external_string_size && !(x == 0 && d->external_string_size == 0))
    return nullptr;
  return d->external_strings != nullptr ? d->external_strings + x : "";
}

bool bad_input(kox *abfd)
{
  (*_kox_error_handler)(_("%B: symbol table of a.out input is damaged"), abfd);
  kox_set_error(kox_error_bad_value);
  return false;
}

// Enters the external, weak, set and warning symbols of one object into the link table and stores
// each resulting entry in sym_hashes under its raw index. Debugging and local symbols get a null
// slot. Names are copied unless KOX_LINK_KEEP_MEMORY is set, because without it the callers free
// the strings afterwards.
bool add_object_symbols(kox *abfd, kox_link_request *info)
{
  aout_data *d = aout_data_of(abfd);
  const aout_variant *v = aout_variant_of(abfd);
  const bool copy = (info->flags & KOX_LINK_KEEP_MEMORY) == 0;
  unsigned char *syms = d->external_syms;
  kox_size_type sym_count = d->external_sym_count;
  char *strings = d->external_strings;
  kox_size_type strsize = d->external_string_size;
  if (v->add_dynamic_symbols != nullptr && (abfd->flags & KOX_DYNAMIC_OBJECT) &&
      !v->add_dynamic_symbols(abfd, info, &syms, &sym_count, &strings, &strsize))
    return false;
  auto add_one = v->add_one_symbol ? v->add_one_symbol : _kox_generic_link_add_one_symbol;
  auto **sym_hashes = static_cast<aout_link_symbol **>(
      _kox_alloc_array(abfd, uint64_t{sym_count} + 1, sizeof(aout_link_symbol *), true));
  if (sym_hashes == nullptr)
    return false;
  d->sym_hashes = sym_hashes;
  for (kox_size_type i = 0; i < sym_count; ++i) {
    const unsigned char *p = syms + i * AOUT_SYMBOL_SIZE;
    unsigned type = H_GET_8(abfd, p + 4);
    sym_hashes[i] = nullptr;
    if (type & N_STAB)
      continue;
    const char *name = raw_name(abfd, p);
    if (name == nullptr)
      return bad_input(abfd);
    kox_vma value = H_GET_32(abfd, p + 8);
    const char *string = nullptr;
    uint32_t flags = KOX_SYM_GLOBAL;
    kox_section *section;
    bool takes_next = false;
    switch (type) {
    case N_UNDF:
    case N_ABS:
    case N_TEXT:
    case N_DATA:
    case N_BSS:
    case N_FN:
    case N_COMM:
    case N_SETV:
    case 0x0c: continue;
    case N_INDR:
      ++i; // the target entry goes with it
      continue;
    // An external undefined symbol with a nonzero value is a common symbol, and the value is its
    // size: 0 is a plain reference, 64 asks for 64 bytes.
    case N_UNDF | N_EXT:
      if (value == 0) {
        section = &kox_und_section;
        flags = 0;
      } else
        section = &kox_com_section;
      break;
    case N_ABS | N_EXT: section = &kox_abs_section; break;
    // Section symbols hold input addresses, while the table takes offsets: with the text at
    // 0x1020, a value of 0x1050 is entered as 0x30.
    case N_TEXT | N_EXT:
      section = d->textsec;
      value -= section->vma;
      break;
    case N_DATA | N_EXT:
    case N_SETV | N_EXT:
      section = d->datasec;
      value -= section->vma;
      break;
    case N_BSS | N_EXT:
      section = d->bsssec;
      value -= section->vma;
      break;
    case N_INDR | N_EXT:
      takes_next = true;
      section = &kox_ind_section;
      flags |= KOX_SYM_INDIRECT;
      break;
    case N_COMM | N_EXT: section = &kox_com_section; break;
    case N_SETA:
    case N_SETA | N_EXT:
      section = &kox_abs_section;
      flags |= KOX_SYM_CONSTRUCTOR;
      break;
    case N_SETT:
    case N_SETT | N_EXT:
      section = d->textsec;
      flags |= KOX_SYM_CONSTRUCTOR;
      value -= section->vma;
      break;
    case N_SETD:
    case N_SETD | N_EXT:
      section = d->datasec;
      flags |= KOX_SYM_CONSTRUCTOR;
      value -= section->vma;
      break;
    case N_SETB:
    case N_SETB | N_EXT:
      section = d->bsssec;
      flags |= KOX_SYM_CONSTRUCTOR;
      value -= section->vma;
      break;
    case N_WARNING:
      takes_next = true;
      section = &kox_und_section;
      flags |= KOX_SYM_WARNING;
      break;
    case N_WEAKU:
      section = &kox_und_section;
      flags = KOX_SYM_WEAK;
      break;
    case N_WEAKA:
      section = &kox_abs_section;
      flags = KOX_SYM_WEAK;
      break;
    case N_WEAKT:
      section = d->textsec;
      value -= section->vma;
      flags = KOX_SYM_WEAK;
      break;
    case N_WEAKD:
      section = d->datasec;
      value -= section->vma;
      flags = KOX_SYM_WEAK;
      break;
    case N_WEAKB:
      section = d->bsssec;
      value -= section->vma;
      flags = KOX_SYM_WEAK;
      break;
    default: continue;
    }
    if (takes_next) {
      // The entry after an indirect or warning entry names its target.
      if (i + 1 >= sym_count)
        return bad_input(abfd);
      const char *next = raw_name(abfd, p + AOUT_SYMBOL_SIZE);
      if (next == nullptr)
        return bad_input(abfd);
      // The pair is read in opposite ways: a warning entry holds the message and the next entry
      // the symbol, while an indirect entry holds the symbol and the next one its target.
      if (type == N_WARNING) {
        string = name;
        name = next;
      } else {
        string = next;
      }
    }
    kox_link_symbol *h = nullptr;
    if (!add_one(info, abfd, name, flags, section, value, string, copy, false, &h))
      return false;
    sym_hashes[i] = as_aout(h);
    // A common symbol may not ask for more alignment than the architecture gives a section.
    if (h != nullptr && h->type == kox_link_hash_common &&
        h->u.c.p->alignment_power > abfd->architecture->section_align_power)
      h->u.c.p->alignment_power = abfd->architecture->section_align_power;
    // An entry that is still new was not really entered, so its slot is cleared and later steps
    // treat the symbol as having no table entry.
    if (h != nullptr && h->type == kox_link_hash_new)
      sym_hashes[i] = nullptr;
    if (takes_next)
      ++i;
  }
  return true;
}

// Whether ABFD (an archive member) must be included, by its raw symbols.
bool member_needed(kox *abfd, kox_link_request *info, bool *needed)
{
  // Stops at the first symbol that makes the member necessary. Only names the table holds as
  // undefined or common can do that. A common symbol of the member may instead change the table
  // entry in place while the member stays out.
  aout_data *d = aout_data_of(abfd);
  *needed = false;
  for (kox_size_type i = 0; i < d->external_sym_count; ++i) {
    const unsigned char *p = d->external_syms + i * AOUT_SYMBOL_SIZE;
    unsigned type = H_GET_8(abfd, p + 4);
    bool weakdef = type == N_WEAKA || type == N_WEAKT || type == N_WEAKD || type == N_WEAKB;
    // Local and debugging entries cannot satisfy a reference; weak definitions are recognised by
    // their full type and let through. The entry after a warning or local indirect one belongs to
    // it, hence the extra step.
    if (((type & N_EXT) == 0 || (type & N_STAB) != 0 || type == N_FN) && !weakdef) {
      if (type == N_WARNING || type == N_INDR)
        ++i;
      continue;
    }
    const char *name = raw_name(abfd, p);
    if (name == nullptr)
      return bad_input(abfd);
    kox_link_symbol *h = kox_link_hash_lookup(info->hash, name, false, false, true);
    if (h == nullptr || (h->type != kox_link_hash_undefined && h->type != kox_link_hash_common)) {
      if (type == (N_INDR | N_EXT))
        ++i;
      continue;
    }
    kox_vma value = H_GET_32(abfd, p + 8);
    if (type == (N_TEXT | N_EXT) || type == (N_DATA | N_EXT) || type == (N_BSS | N_EXT) ||
        type == (N_ABS | N_EXT) || type == (N_INDR | N_EXT)) {
      if (h->type == kox_link_hash_common) {
        // When the table has only a common symbol, a real definition may or may not pull the
        // member in: mode 1 ignores text definitions, mode 2 ignores data definitions, other
        // values ignore them all. With mode 1, a data definition of the name still includes the
        // member.
        int mode = info->common_skip_ar_symbols;
        bool skip = mode == 1   ? type == (N_TEXT | N_EXT)
                    : mode == 2 ? type == (N_DATA | N_EXT)
                                : true;
        if (skip)
          continue;
      }
      if (!kox_link_report(info->callbacks->on_archive_member, info, abfd, name))
        return false;
      *needed = true;
      return true;
    }
    if (type == (N_UNDF | N_EXT)) {
      if (value == 0)
        continue;
      if (h->type == kox_link_hash_undefined) {
        // A reference with no file behind it has nowhere to put a common section, so the member is
        // taken. Otherwise the undefined entry becomes common in the file that made the reference,
        // and the scan goes on without the member.
        kox *symbfd = h->u.undef.abfd;
        if (symbfd == nullptr) {
          if (!kox_link_report(info->callbacks->on_archive_member, info, abfd, name))
            return false;
          *needed = true;
          return true;
        }
        h->type = kox_link_hash_common;
        h->u.c.p = static_cast<kox_link_hash_common_entry *>(
            kox_hash_allocate(&info->hash->table, sizeof(kox_link_hash_common_entry)));
        if (h->u.c.p == nullptr)
          return false;
        h->u.c.size = value;
        unsigned power = kox_log2(value);
        if (power > abfd->architecture->section_align_power)
          power = abfd->architecture->section_align_power;
        h->u.c.p->alignment_power = power;
        h->u.c.p->section = kox_make_section_old_way(symbfd, "COMMON");
        if (h->u.c.p->section == nullptr)
          return false;
        h->u.c.p->section->flags = KOX_SEC_ALLOCATED;
      } else if (value > h->u.c.size) {
        h->u.c.size = value;
      }
      continue;
    }
    if (weakdef && h->type == kox_link_hash_undefined) {
      if (!kox_link_report(info->callbacks->on_archive_member, info, abfd, name))
        return false;
      *needed = true;
      return true;
    }
  }
  return true;
}

// Callback for the generic archive walk. Members of another format are reported as not needed,
// without an error. The raw symbols of a needed member stay loaded only under
// KOX_LINK_KEEP_MEMORY.
bool check_archive_element(kox *abfd, kox_link_request *info, bool *pneeded)
{
  if (abfd->target_vector->flavour != kox_flavour_aout) {
    *pneeded = false;
    return true;
  }
  if (!aout_get_external_symbols(abfd))
    return false;
  if (!member_needed(abfd, info, pneeded)) {
    aout_free_external_symbols(abfd);
    return false;
  }
  if (*pneeded && !add_object_symbols(abfd, info))
    return false;
  if (!*pneeded || (info->flags & KOX_LINK_KEEP_MEMORY) == 0)
    aout_free_external_symbols(abfd);
  return true;
}

} // namespace

bool aout_32_link_add_symbols(kox *abfd, kox_link_request *info)
{
  switch (abfd->format) {
  case kox_object: {
    if (!aout_get_external_symbols(abfd))
      return false;
    bool ok = add_object_symbols(abfd, info);
    // The raw symbols are dropped here unless memory is to be kept. link_input_kox asks for them
    // again, and sym_hashes still refers to them by index.
    if (!ok || (info->flags & KOX_LINK_KEEP_MEMORY) == 0)
      aout_free_external_symbols(abfd);
    return ok;
  }
  case kox_archive: return _kox_generic_link_add_archive_symbols(abfd, info, check_archive_element);
  default: kox_set_error(kox_error_wrong_format); return false;
  }
}

// ---------------------------------------------------------------------------
// The final link.

namespace {

// Hash entry for one header name, with the totals of the different bodies seen under it. The list
// is allocated with new and also recorded in total_lists, from which the final link deletes it.
struct include_entry {
  kox_hash_entry root;
  std::vector<kox_vma> *totals;
};

kox_hash_entry *include_newfunc(kox_hash_entry *entry, kox_hash_table *table, const char *string)
{
  if (entry == nullptr) {
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(include_entry)));
    if (entry == nullptr)
      return nullptr;
  }
  entry = kox_hash_newfunc(entry, table, string);
  if (entry != nullptr)
    reinterpret_cast<include_entry *>(entry)->totals = nullptr;
  return entry;
}

// treloff, dreloff and symoff are the next free file offsets of their tables and only grow.
// symbol_map gives the output number of each raw symbol of the current input, or -1 if it has
// none. The buffers are reused from one input to the next.
struct final_link_state {
  kox_link_request *info;
  kox *output_kox;
  file_ptr treloff, dreloff, symoff;
  kox_strtab_hash *strtab;
  kox_hash_table includes;
  bool includes_ready;
  std::vector<unsigned char> contents;
  std::vector<unsigned char> relocs;
  std::vector<int32_t> symbol_map;
  std::vector<unsigned char> output_syms;
  std::vector<std::vector<kox_vma> *> total_lists;
  bool failed;
};

// Returns the index to store in a symbol. The 4 added covers the length word at the front of the
// string table, so a string at offset 0 is stored as 4, and index 0 is left for empty names.
// Hashing is off under KOX_TRADITIONAL_OUTPUT. A failure gives -1, which callers must test before
// use.
kox_size_type add_string(final_link_state *flaginfo, const char *name, bool copy)
{
  if (name == nullptr || *name == '\0')
    return 0;
  bool hash = (flaginfo->output_kox->flags & KOX_TRADITIONAL_OUTPUT) == 0;
  kox_size_type off = _kox_stringtab_add(flaginfo->strtab, name, hash, copy);
  if (off == static_cast<kox_size_type>(-1))
    return off;
  return off + 4;
}

bool keep_name(kox_link_request *info, const char *name)
{
  return kox_hash_lookup(info->keep_hash, name, false, false) != nullptr;
}

// Sections other than the three of the a.out format, the absolute one included, map to N_ABS.
unsigned type_of_output_section(kox *output_kox, const kox_section *sec)
{
  aout_data *d = aout_data_of(output_kox);
  if (sec == d->textsec)
    return N_TEXT;
  if (sec == d->datasec)
    return N_DATA;
  if (sec == d->bsssec)
    return N_BSS;
  return N_ABS;
}

unsigned weak_type_of(unsigned type)
{
  switch (type) {
  case N_TEXT: return N_WEAKT;
  case N_DATA: return N_WEAKD;
  case N_BSS: return N_WEAKB;
  default: return N_WEAKA;
  }
}

// Value 0x10 in a section placed at offset 0x200 of an output section at 0x1000 gives 0x1210. It
// reads u.def, so the entry must be defined or weakly defined, and sections must already have
// their output places.
kox_vma def_address(const kox_link_symbol *h)
{
  const kox_section *s = h->u.def.section;
  return h->u.def.value + s->output_offset +
         (s->output_section != nullptr ? s->output_section->vma : 0);
}

// Writes one link-table entry that no input wrote (or that a relocation
// needs).  False only on a write failure.
bool write_other_symbol(final_link_state *flaginfo, aout_link_symbol *h)
{
  // Besides the final sweep over the table, relocation code calls this after setting indx to -2
  // and written to false to force a symbol out. The written flag is set before the strip test, so
  // a stripped symbol is settled too and not considered again.
  kox *output_kox = flaginfo->output_kox;
  kox_link_request *info = flaginfo->info;
  if (h->root.type == kox_link_hash_warning) {
    h = as_aout(h->root.u.i.link);
    if (h->root.type == kox_link_hash_new)
      return true;
  }
  const aout_variant *v = aout_variant_of(output_kox);
  if (v->write_dynamic_symbol != nullptr && !v->write_dynamic_symbol(output_kox, info, h))
    return false;
  if (h->written)
    return true;
  h->written = true;
  // An indx of -2 overrides stripping, because a relocation needs a symbol number to refer to.
  if (h->indx != -2 && (info->strip == strip_all ||
                        (info->strip == strip_some && !keep_name(info, h->root.root.string))))
    return true;
  unsigned type;
  kox_vma val;
  switch (h->root.type) {
  case kox_link_hash_new:
  case kox_link_hash_undefweak:
  case kox_link_hash_indirect:
  case kox_link_hash_warning: return true;
  case kox_link_hash_undefined:
    type = N_UNDF | N_EXT;
    val = 0;
    break;
  case kox_link_hash_defined:
  case kox_link_hash_defweak: {
    kox_section *sec = h->root.u.def.section->output_section;
    if (sec == nullptr)
      sec = &kox_abs_section;
    type = type_of_output_section(output_kox, sec);
    if (h->root.type == kox_link_hash_defweak)
      type = weak_type_of(type);
    else
      type |= N_EXT;
    val = def_address(&h->root);
    break;
  }
  case kox_link_hash_common:
    type = N_UNDF | N_EXT;
    val = h->root.u.c.size;
    break;
  default: return true;
  }
  unsigned char out[AOUT_SYMBOL_SIZE] = {};
  kox_size_type indx = add_string(flaginfo, h->root.root.string, false);
  if (indx == static_cast<kox_size_type>(-1))
    return false;
  H_PUT_32(output_kox, indx, out);
  H_PUT_8(output_kox, type, out + 4);
  H_PUT_32(output_kox, val, out + 8);
  // The entry goes straight to the file at symoff. Its number is the count before the increment,
  // so number and file position stay in step.
  if (kox_seek(output_kox, flaginfo->symoff, SEEK_SET) != 0 ||
      kox_bwrite(out, AOUT_SYMBOL_SIZE, output_kox) != AOUT_SYMBOL_SIZE)
    return false;
  flaginfo->symoff += AOUT_SYMBOL_SIZE;
  h->indx = static_cast<int32_t>(output_kox->symbol_count);
  ++output_kox->symbol_count;
  return true;
}

// Sum of the name characters (as signed bytes) from the N_BINCL at START
// to its N_EINCL, nested pairs left out and digits after "(" not counted.
kox_vma include_total(kox *input_kox, const unsigned char *syms, kox_size_type count,
                      kox_size_type start)
{
  // The number after an opening parenthesis can differ between inputs for the same header, so it
  // is left out: (1,2) and (7,2) both total 40 + 44 + 50 + 41 = 175.
  kox_vma total = 0;
  int nest = 0;
  for (kox_size_type j = start + 1; j < count; ++j) {
    const unsigned char *p = syms + j * AOUT_SYMBOL_SIZE;
    unsigned t = H_GET_8(input_kox, p + 4);
    if (t == N_BINCL) {
      ++nest;
      continue;
    }
    if (t == N_EINCL) {
      if (nest == 0)
        break;
      --nest;
      continue;
    }
    if (nest != 0)
      continue;
    const char *s = raw_name(input_kox, p);
    if (s == nullptr)
      continue;
    for (; *s != '\0'; ++s) {
      total += static_cast<kox_vma>(static_cast<int>(static_cast<signed char>(*s)));
      if (*s == '(') {
        ++s;
        while (*s >= '0' && *s <= '9')
          ++s;
        // Steps back so that the loop increment lands on the first character after the digits.
        // Without it, a name ending there would carry the scan past the terminator.
        --s;
      }
    }
  }
  return total;
}

// Builds the output symbols of one input in memory, fills symbol_map for its relocations, and
// writes the block at once. A table symbol is put out by the first input that reaches it, and its
// number is kept in indx; later inputs only map to that number.
bool write_input_symbols(final_link_state *flaginfo, kox *input_kox)
{
  kox *output_kox = flaginfo->output_kox;
  kox_link_request *info = flaginfo->info;
  aout_data *d = aout_data_of(input_kox);
  const bool copy = (info->flags & KOX_LINK_KEEP_MEMORY) == 0;
  kox_size_type sym_count = d->external_sym_count;
  const unsigned char *syms = d->external_syms;
  aout_link_symbol **sym_hashes = d->sym_hashes;
  std::vector<unsigned char> &outbuf = flaginfo->output_syms;
  outbuf.clear();
  auto emit = [&](unsigned type, unsigned other, unsigned desc, kox_size_type strx, kox_vma value) {
    size_t at = outbuf.size();
    outbuf.resize(at + AOUT_SYMBOL_SIZE);
    unsigned char *o = outbuf.data() + at;
    H_PUT_32(output_kox, strx, o);
    H_PUT_8(output_kox, type, o + 4);
    H_PUT_8(output_kox, other, o + 5);
    H_PUT_16(output_kox, desc, o + 6);
    H_PUT_32(output_kox, value, o + 8);
  };
  kox_section *itext = d->textsec;
  if (info->strip != strip_all &&
      !(info->strip == strip_some && !keep_name(info, input_kox->filename)) &&
      info->discard != discard_all && itext != nullptr) {
    // A local text symbol named after the file marks where its text starts in the output. It has
    // no raw entry, so symbol_map does not mention it.
    kox_size_type strx = add_string(flaginfo, input_kox->filename, copy);
    if (strx == static_cast<kox_size_type>(-1))
      return false;
    kox_vma val = itext->output_offset + (itext->output_section ? itext->output_section->vma : 0);
    emit(N_TEXT, 0, 0, strx, val);
    ++output_kox->symbol_count;
  }
  std::vector<int32_t> &symbol_map = flaginfo->symbol_map;
  // Slots start at 0 so that -1 can mean settled in advance: the N_BINCL step below puts -1 on
  // entries of a repeated header before the loop reaches them.
  symbol_map.assign(size_t{sym_count} + 1, 0);
  // Both flags govern the second entry of an indirect or warning pair: pass copies it unchanged,
  // skip_next drops it because the first was resolved or already written.
  bool pass = false, skip_next = false;
  for (kox_size_type i = 0; i < sym_count; ++i) {
    const unsigned char *p = syms + i * AOUT_SYMBOL_SIZE;
    if (symbol_map[i] == -1)
      continue; // inside a repeated header
    symbol_map[i] = -1;
    unsigned type = H_GET_8(input_kox, p + 4);
    const char *name = raw_name(input_kox, p);
    if (name == nullptr)
      return bad_input(input_kox);
    kox_vma val;
    aout_link_symbol *h = nullptr;
    // Names owned by the link hash table outlive this input's string
    // table; every other name is copied when the input's symbols are freed
    // after this input.
    bool name_from_hash = false;
    if (pass) {
      // The target of an indirect or warning entry passes through as read.
      val = H_GET_32(input_kox, p + 8);
      pass = false;
    } else if (skip_next) {
      skip_next = false;
      continue;
    } else {
      h = sym_hashes != nullptr ? sym_hashes[i] : nullptr;
      if (h != nullptr) {
        if (h->root.type != kox_link_hash_warning) {
          name = h->root.root.string;
          name_from_hash = true;
        }
        if (h->root.type == kox_link_hash_indirect || h->root.type == kox_link_hash_warning) {
          aout_link_symbol *hresolve = h;
          // Follows indirect and warning entries to the real symbol; the bound of 1000 ends the
          // walk if the chain forms a loop. The result is stored back, so relocations against this
          // symbol see the resolved entry.
          for (int guard = 0; guard < 1000 && (hresolve->root.type == kox_link_hash_indirect ||
                                               hresolve->root.type == kox_link_hash_warning);
               ++guard)
            hresolve = as_aout(hresolve->root.u.i.link);
          sym_hashes[i] = hresolve;
          h = hresolve;
        }
        // Settled earlier, so only the number is taken over, which is -1 if the symbol was
        // stripped. relocate_section can still force such a symbol out.
        if (h->written) {
          if ((type & N_TYPE) == N_INDR || type == N_WARNING)
            skip_next = true;
          symbol_map[i] = h->indx;
          continue;
        }
      }
      bool skip = false;
      switch (info->strip) {
      case strip_debugger: skip = (type & N_STAB) != 0; break;
      case strip_some: skip = !keep_name(info, name); break;
      case strip_all: skip = true; break;
      default: break;
      }
      if (skip) {
        // Marking the entry stops the final sweep from writing a symbol that was stripped here.
        if (h != nullptr)
          h->written = true;
        continue;
      }
      kox_section *symsec = nullptr;
      switch (type & N_TYPE) {
      case N_TEXT: symsec = d->textsec; break;
      case N_DATA: symsec = d->datasec; break;
      case N_BSS: symsec = d->bsssec; break;
      case N_ABS: symsec = &kox_abs_section; break;
      default: break;
      }
      if (type == N_WEAKT)
        symsec = d->textsec;
      else if (type == N_WEAKD)
        symsec = d->datasec;
      else if (type == N_WEAKB)
        symsec = d->bsssec;
      else if (type == N_WEAKA)
        symsec = &kox_abs_section;
      // Set elements are kept out of the plain section case below because their value comes from
      // the table entry if there is one.
      const bool is_set =
          (type & N_TYPE) >= N_SETA && (type & N_TYPE) <= N_SETB && (type & N_STAB) == 0;
      if (symsec != nullptr && (type & N_STAB) == 0 && !is_set) {
        val = H_GET_32(input_kox, p + 8);
        // The value moves with its section: 0x1050 in text read at 0x1020 and placed at 0x2000 +
        // 0x100 becomes 0x2130. Absolute values stay as read.
        if (symsec != &kox_abs_section)
          val = symsec->output_section->vma + symsec->output_offset + val - symsec->vma;
      } else if ((type & N_TYPE) == N_INDR && (type & N_STAB) == 0 &&
                 (h == nullptr ||
                  (h->root.type != kox_link_hash_defined && h->root.type != kox_link_hash_defweak &&
                   h->root.type != kox_link_hash_common))) {
        // Without a resolved definition the pair remains an indirect symbol, so this entry and the
        // target after it both go out.
        pass = true;
        val = H_GET_32(input_kox, p + 8);
      } else if (type == N_WARNING) {
        pass = true;
        val = H_GET_32(input_kox, p + 8);
      } else if ((type & N_STAB) != 0) {
        val = H_GET_32(input_kox, p + 8);
      } else {
        // The indirection was resolved to a definition or common symbol, which this entry now
        // represents, so the target entry is dropped.
        if ((type & N_TYPE) == N_INDR)
          skip_next = true;
        if (h == nullptr) {
          if (is_set) {
            kox_section *ss = nullptr;
            switch (type & N_TYPE) {
            case N_SETT: ss = d->textsec; break;
            case N_SETD: ss = d->datasec; break;
            case N_SETB: ss = d->bsssec; break;
            default: break;
            }
            val = H_GET_32(input_kox, p + 8);
            if (ss != nullptr)
              val = ss->output_section->vma + ss->output_offset + val - ss->vma;
          } else
            val = 0;
        } else if (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak) {
          kox_section *input_section = h->root.u.def.section;
          kox_section *output_section = input_section->output_section;
          // The definition must lie in a section of this output or an absolute one; otherwise the
          // assertion reports it and the symbol is written with an absolute type.
          if (output_section == nullptr ||
              !(kox_is_abs_section(output_section) || output_section->owner == output_kox)) {
            kox_assert("aout-link", __LINE__);
            output_section = &kox_abs_section;
          }
          val = def_address(&h->root);
          if (is_set)
            type |= N_EXT;
          unsigned base = type_of_output_section(output_kox, output_section);
          if (h->root.type == kox_link_hash_defweak)
            type = weak_type_of(base);
          else
            type = base | (type & N_EXT);
        } else if (h->root.type == kox_link_hash_common) {
          val = h->root.u.c.size;
        } else if (h->root.type == kox_link_hash_undefweak) {
          val = 0;
          type = N_WEAKU;
        } else
          val = 0;
      }
      if (h != nullptr) {
        h->written = true;
        // This has to equal the number assigned at the end of the loop body, so nothing in between
        // may change symbol_count or leave out the entry.
        h->indx = static_cast<int32_t>(output_kox->symbol_count);
      } else if (!is_set) {
        // Discarding touches only symbols without a table entry. discard_l keeps debugging entries
        // and drops what the input's target calls local labels.
        bool drop = false;
        switch (info->discard) {
        case discard_all: drop = true; break;
        case discard_l:
          drop =
              (type & N_STAB) == 0 && KOX_SEND(input_kox, is_local_label_name, (input_kox, name));
          break;
        default: break;
        }
        if (drop) {
          pass = false;
          continue;
        }
      }
      if (type == N_BINCL && flaginfo->includes_ready) {
        // Two inclusions count as the same when name and total agree. The first body is written
        // with the total as the value of its N_BINCL; a later match writes only an N_EXCL with the
        // same name and total, by which a debugger can find the body.
        kox_vma total = include_total(input_kox, syms, sym_count, i);
        auto *incl = reinterpret_cast<include_entry *>(
            kox_hash_lookup(&flaginfo->includes, name, true, copy));
        if (incl == nullptr)
          return false;
        bool found = false;
        if (incl->totals != nullptr)
          for (kox_vma t : *incl->totals)
            if (t == total) {
              found = true;
              break;
            }
        if (found) {
          // Repeated header: one N_EXCL stands for it.
          type = N_EXCL;
          val = total;
          // Marks the body and its closing N_EINCL so the loop skips them. Nested pairs are left
          // unmarked, since each nested header is judged for itself. In the sequence BINCL a, x,
          // BINCL b, y, EINCL, EINCL, only x and the last EINCL are marked.
          int nest = 0;
          for (kox_size_type j = i + 1; j < sym_count; ++j) {
            unsigned t = H_GET_8(input_kox, syms + j * AOUT_SYMBOL_SIZE + 4);
            if (t == N_BINCL)
              ++nest;
            else if (t == N_EINCL) {
              if (nest == 0) {
                symbol_map[j] = -1;
                break;
              }
              --nest;
            } else if (nest == 0)
              symbol_map[j] = -1;
          }
        } else {
          if (incl->totals == nullptr) {
            incl->totals = new std::vector<kox_vma>;
            flaginfo->total_lists.push_back(incl->totals);
          }
          incl->totals->push_back(total);
          val = total;
        }
      }
    }
    kox_size_type strx = add_string(flaginfo, name, copy && !name_from_hash);
    if (strx == static_cast<kox_size_type>(-1))
      return false;
    emit(type, H_GET_8(input_kox, p + 5), H_GET_16(input_kox, p + 6), strx, val);
    symbol_map[i] = static_cast<int32_t>(output_kox->symbol_count);
    ++output_kox->symbol_count;
  }
  if (!outbuf.empty()) {
    // This block must be out before the input's sections are relocated: write_other_symbol may
    // then append single entries at symoff and has to find it past the block.
    if (kox_seek(output_kox, flaginfo->symoff, SEEK_SET) != 0 ||
        kox_bwrite(outbuf.data(), outbuf.size(), output_kox) != outbuf.size())
      return false;
    flaginfo->symoff += outbuf.size();
  }
  return true;
}

// In a relocation without the external bit, the index field holds a symbol type and not a symbol
// number. 0 and N_ABS both mean absolute; a type without a section gives null, which the caller
// rejects.
kox_section *section_of_number(aout_data *d, unsigned r_index)
{
  switch (r_index & N_TYPE) {
  case N_TEXT: return d->textsec;
  case N_DATA: return d->datasec;
  case N_BSS: return d->bsssec;
  case 0:
  case N_ABS: return &kox_abs_section;
  default: return nullptr;
  }
}

// How far a section moved between input and output: from 0x400 to 0x1000 + 0x200 it is 0xe00.
// Sections other than the absolute one must have an output section.
kox_vma section_displacement(const kox_section *s)
{
  if (kox_is_abs_section(s))
    return 0;
  return s->output_section->vma + s->output_offset - s->vma;
}

// Applies the relocations to contents in place. For relocatable output it also rewrites the
// records in relocs, which link_input_section then writes out. symbol_map must already describe
// this input, and the sections must have their output places.
bool relocate_section(final_link_state *flaginfo, kox *input_kox, kox_section *input_section,
                      unsigned char *relocs, kox_size_type rel_size, unsigned char *contents)
{
  kox *output_kox = flaginfo->output_kox;
  kox_link_request *info = flaginfo->info;
  const bool relocatable = (info->flags & KOX_LINK_RELOCATABLE) != 0;
  aout_data *d = aout_data_of(input_kox);
  aout_link_symbol **sym_hashes = d->sym_hashes;
  const aout_variant *v = aout_variant_of(output_kox);
  kox_vma reloc_count = rel_size / AOUT_RELOC_SIZE;
  // Records are rewritten where they lie, so input and output must agree on byte order.
  if (input_kox->target_vector->header_byteorder != output_kox->target_vector->header_byteorder) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  for (kox_vma k = 0; k < reloc_count; ++k) {
    unsigned char *rel = relocs + k * AOUT_RELOC_SIZE;
    kox_vma r_addr = H_GET_32(input_kox, rel);
    unsigned r_index = rel[4] | rel[5] << 8 | rel[6] << 16;
    unsigned flags = rel[7];
    bool r_pcrel = flags & 1, r_extern = flags & 8, r_baserel = flags & 16;
    unsigned r_length = (flags >> 1) & 3;
    // Packs the flag bits into a table index: flags 0x0d means pc-relative, length code 2 and
    // external, which gives 2 + 4 = 6. The index is tested before the table is read, and length
    // code 3 is refused.
    unsigned howto_idx =
        r_length + 4 * r_pcrel + 8 * r_baserel + 16 * ((flags >> 5) & 1) + 32 * ((flags >> 6) & 1);
    if (howto_idx >= 41 || aout_32_std_howto_table[howto_idx].type == static_cast<uint32_t>(-1) ||
        r_length == 3) {
      (*_kox_error_handler)(_("%B: unsupported relocation type"), input_kox);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    const reloc_howto *howto = &aout_32_std_howto_table[howto_idx];
    // The index is used below on sym_hashes, symbol_map and the raw symbols, so it has to be
    // tested first.
    if (r_extern && r_index >= d->external_sym_count) {
      (*_kox_error_handler)(_("%B: relocation refers to a symbol past the symbol table"),
                            input_kox);
      kox_set_error(kox_error_bad_value);
      return false;
    }
    kox_section *sec = nullptr;
    if (!r_extern) {
      sec = section_of_number(d, r_index);
      if (sec == nullptr) {
        (*_kox_error_handler)(_("%B: relocation names no section"), input_kox);
        kox_set_error(kox_error_bad_value);
        return false;
      }
    }
    if (relocatable) {
      kox_vma relocation = 0;
      if (r_extern) {
        aout_link_symbol *h = sym_hashes ? sym_hashes[r_index] : nullptr;
        // A symbol that is already defined turns into a relocation against its output section: the
        // external bit goes, the index becomes a section type, and the symbol's address is added
        // to the contents.
        if (h != nullptr &&
            (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak)) {
          kox_section *output_section = h->root.u.def.section->output_section;
          r_index = output_section ? type_of_output_section(output_kox, output_section) : N_ABS;
          r_extern = false;
          relocation = def_address(&h->root);
        } else {
          // -1 means this input wrote no entry for the symbol. If a table entry exists without a
          // number, it is written now, with indx -2 to override stripping. With no table entry at
          // all, the callback is told and index 0 is used.
          int32_t indx = flaginfo->symbol_map[r_index];
          if (indx == -1) {
            if (h != nullptr) {
              if (h->indx < 0) {
                h->indx = -2;
                h->written = false;
                if (!write_other_symbol(flaginfo, h))
                  return false;
              }
              indx = h->indx;
            } else {
              const char *name = raw_name(input_kox, d->external_syms + r_index * AOUT_SYMBOL_SIZE);
              if (!kox_link_report(info->callbacks->on_unattached_reloc, info, name ? name : "",
                                   input_kox, input_section, r_addr))
                return false;
              indx = 0;
            }
          }
          r_index = static_cast<unsigned>(indx);
        }
      } else {
        relocation = section_displacement(sec);
      }
      r_addr += input_section->output_offset;
      H_PUT_32(output_kox, r_addr, rel);
      // The place moves too, so its own displacement is taken off: a target moved by 0x300 and a
      // place moved by 0x100 change the distance by 0x200.
      if (r_pcrel)
        relocation -= section_displacement(input_section);
      rel[4] = r_index & 0xff;
      rel[5] = (r_index >> 8) & 0xff;
      rel[6] = (r_index >> 16) & 0xff;
      rel[7] = static_cast<unsigned char>((flags & ~8u) | (r_extern ? 8u : 0u));
      if (relocation != 0) {
        // Undoes the output offset added above to get the position inside this section. The 64-bit
        // sum keeps an address near the top from wrapping past the test, which must come first
        // because _kox_relocate_contents gets only a pointer.
        kox_vma at = r_addr - input_section->output_offset;
        if (uint64_t{at} + kox_get_reloc_size(howto) > kox_section_read_size(input_section)) {
          kox_set_error(kox_error_bad_value);
          return false;
        }
        reloc_status r = _kox_relocate_contents(howto, input_kox, relocation, contents + at);
        if (r == kox_reloc_overflow &&
            !kox_link_report(info->callbacks->on_reloc_overflow, info, sec ? sec->name : "",
                             howto->name, 0, input_kox, input_section, at))
          return false;
      }
      continue;
    }
    kox_vma relocation;
    bool undefined = false;
    aout_link_symbol *h = nullptr;
    if (r_extern) {
      h = sym_hashes ? sym_hashes[r_index] : nullptr;
      if (h != nullptr &&
          (h->root.type == kox_link_hash_defined || h->root.type == kox_link_hash_defweak))
        relocation = def_address(&h->root);
      else if (h != nullptr && h->root.type == kox_link_hash_undefweak)
        relocation = 0;
      else {
        relocation = 0;
        undefined = true;
      }
    } else {
      relocation = section_displacement(sec);
      if (r_pcrel)
        relocation += input_section->vma;
    }
    if (v->check_dynamic_reloc != nullptr) {
      bool skip = false;
      if (!v->check_dynamic_reloc(info, input_kox, input_section, h, rel, contents, &skip,
                                  &relocation))
        return false;
      if (skip)
        continue;
    }
    // The test waits until check_dynamic_reloc has had its chance to claim the relocation. Shared
    // output and base-relative relocations may name undefined symbols. Otherwise the callback
    // decides: if it lets the link go on, the value is 0.
    if (undefined && (info->flags & KOX_LINK_SHARED) == 0 && !r_baserel) {
      const char *name = h != nullptr
                             ? h->root.root.string
                             : raw_name(input_kox, d->external_syms + r_index * AOUT_SYMBOL_SIZE);
      if (!kox_link_report(info->callbacks->on_undefined_symbol, info, name ? name : "", input_kox,
                           input_section, r_addr, true))
        return false;
    }
    reloc_status r =
        _kox_final_link_relocate(howto, input_kox, input_section, contents, r_addr, relocation, 0);
    if (r == kox_reloc_ok)
      continue;
    // An overflow is reported and the loop goes on if the callback allows it; any other failure
    // status ends the link.
    if (r == kox_reloc_overflow) {
      const char *name = nullptr;
      if (h != nullptr)
        name = h->root.root.string;
      else if (r_extern)
        name = raw_name(input_kox, d->external_syms + r_index * AOUT_SYMBOL_SIZE);
      else
        name = sec->name;
      if (!kox_link_report(info->callbacks->on_reloc_overflow, info, name ? name : "", howto->name,
                           0, input_kox, input_section, r_addr))
        return false;
      continue;
    }
    (*_kox_error_handler)(_("%B: relocation at 0x%lx lies outside its section"), input_kox,
                          static_cast<unsigned long>(r_addr));
    kox_set_error(kox_error_bad_value);
    return false;
  }
  return true;
}

bool link_input_section(final_link_state *flaginfo, kox *input_kox, kox_section *input_section,
                        file_ptr *reloff_ptr, kox_size_type rel_size)
{
  kox *output_kox = flaginfo->output_kox;
  kox_size_type input_size = input_section->size;
  // Both ranges are tested against the file before the buffers grow, so a damaged size ends in an
  // error and not in a huge allocation.
  if (!_kox_fits_in_file(input_kox, static_cast<uint64_t>(input_section->file_offset),
                         input_size)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  flaginfo->contents.resize(input_size ? input_size : 1);
  if (input_size != 0 &&
      !kox_get_section_contents(input_kox, input_section, flaginfo->contents.data(), 0, input_size))
    return false;
  if (!_kox_fits_in_file(input_kox, static_cast<uint64_t>(input_section->reloc_file_offset),
                         rel_size)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  flaginfo->relocs.resize(rel_size ? rel_size : 1);
  if (rel_size != 0 &&
      !_kox_read_at(input_kox, input_section->reloc_file_offset, flaginfo->relocs.data(), rel_size))
    return false;
  if (!relocate_section(flaginfo, input_kox, input_section, flaginfo->relocs.data(), rel_size,
                        flaginfo->contents.data()))
    return false;
  if (input_size != 0 && !kox_set_section_contents(
                             output_kox, input_section->output_section, flaginfo->contents.data(),
                             static_cast<file_ptr>(input_section->output_offset), input_size))
    return false;
  if ((flaginfo->info->flags & KOX_LINK_RELOCATABLE) && rel_size > 0) {
    if (kox_seek(output_kox, *reloff_ptr, SEEK_SET) != 0 ||
        kox_bwrite(flaginfo->relocs.data(), rel_size, output_kox) != rel_size)
      return false;
    *reloff_ptr += rel_size;
    // The pointer itself tells which table is being filled. Text relocations must end before the
    // data relocations start, and those before the symbols, or one table would overwrite the next.
    aout_data *od = aout_data_of(output_kox);
    if (reloff_ptr == &flaginfo->treloff)
      KOX_ASSERT("aout-link", *reloff_ptr <= od->datasec->reloc_file_offset);
    else
      KOX_ASSERT("aout-link", *reloff_ptr <= od->sym_filepos);
  }
  return true;
}

// Symbols come first because relocation reads symbol_map. A section is copied only if a link order
// marked it; .bss has no contents to copy. A dynamic object goes to the target's hook when there
// is one.
bool link_input_kox(final_link_state *flaginfo, kox *input_kox)
{
  const aout_variant *v = aout_variant_of(flaginfo->output_kox);
  if ((input_kox->flags & KOX_DYNAMIC_OBJECT) && v->link_dynamic_object != nullptr)
    return v->link_dynamic_object(flaginfo->info, input_kox);
  if (!aout_get_external_symbols(input_kox))
    return false;
  aout_data *d = aout_data_of(input_kox);
  bool ok = write_input_symbols(flaginfo, input_kox);
  if (ok && d->textsec->linker_marked)
    ok = link_input_section(flaginfo, input_kox, d->textsec, &flaginfo->treloff, d->hdr->a_trsize);
  if (ok && d->datasec->linker_marked)
    ok = link_input_section(flaginfo, input_kox, d->datasec, &flaginfo->dreloff, d->hdr->a_drsize);
  if ((flaginfo->info->flags & KOX_LINK_KEEP_MEMORY) == 0)
    aout_free_external_symbols(input_kox);
  return ok;
}

bool reloc_link_order(final_link_state *flaginfo, kox_section *o, kox_link_order *p)
{
  kox *output_kox = flaginfo->output_kox;
  kox_link_request *info = flaginfo->info;
  aout_data *od = aout_data_of(output_kox);
  file_ptr *reloff_ptr;
  if (o == od->textsec)
    reloff_ptr = &flaginfo->treloff;
  else if (o == od->datasec)
    reloff_ptr = &flaginfo->dreloff;
  else {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  kox_link_order_reloc *pr = p->u.reloc.p;
  unsigned r_index;
  bool r_extern;
  if (p->type == kox_section_reloc_link_order) {
    r_extern = false;
    r_index = kox_is_abs_section(pr->u.section)
                  ? (N_ABS | N_EXT)
                  : static_cast<unsigned>(pr->u.section->output_section->target_index);
  } else {
    r_extern = true;
    auto *h =
        as_aout(kox_wrapped_link_hash_lookup(output_kox, info, pr->u.name, false, false, true));
    if (h != nullptr && h->indx >= 0) {
      r_index = static_cast<unsigned>(h->indx);
    } else if (h != nullptr) {
      // The symbol has no number yet, so it is written now regardless of stripping, as
      // relocate_section does.
      h->indx = -2;
      h->written = false;
      if (!write_other_symbol(flaginfo, h))
        return false;
      r_index = static_cast<unsigned>(h->indx);
    } else {
      if (!kox_link_report(info->callbacks->on_unattached_reloc, info, pr->u.name, nullptr, nullptr,
                           0))
        return false;
      r_index = 0;
    }
  }
  const reloc_howto *howto = kox_reloc_type_lookup(output_kox, pr->reloc);
  if (howto == nullptr) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  unsigned char rel[AOUT_RELOC_SIZE];
  H_PUT_32(output_kox, p->offset, rel);
  rel[4] = r_index & 0xff;
  rel[5] = (r_index >> 8) & 0xff;
  rel[6] = (r_index >> 16) & 0xff;
  // Inverse of the decoding in relocate_section: a pc-relative howto of size code 2 against a
  // symbol gives 1 + 4 + 8 = 0x0d, and the type bits 8, 16 and 32 each move up one place.
  rel[7] = static_cast<unsigned char>(
      (howto->pc_relative ? 1 : 0) | (howto->size & 3) << 1 | (r_extern ? 8 : 0) |
      ((howto->type & 8) ? 16 : 0) | ((howto->type & 16) ? 32 : 0) | ((howto->type & 32) ? 64 : 0));
  // The record has no field for an addend, so it goes into the section contents. The buffer starts
  // at zero, so the bytes at that offset are replaced and not added to.
  if (pr->addend != 0) {
    unsigned size = kox_get_reloc_size(howto);
    std::vector<unsigned char> buf(size ? size : 1, 0);
    reloc_status r = _kox_relocate_contents(howto, output_kox, pr->addend, buf.data());
    if (r == kox_reloc_overflow) {
      const char *name = p->type == kox_section_reloc_link_order ? pr->u.section->name : pr->u.name;
      if (!kox_link_report(info->callbacks->on_reloc_overflow, info, name, howto->name, pr->addend,
                           nullptr, nullptr, 0))
        return false;
    }
    if (!kox_set_section_contents(output_kox, o, buf.data(), static_cast<file_ptr>(p->offset),
                                  size))
      return false;
  }
  if (kox_seek(output_kox, *reloff_ptr, SEEK_SET) != 0 ||
      kox_bwrite(rel, AOUT_RELOC_SIZE, output_kox) != AOUT_RELOC_SIZE)
    return false;
  *reloff_ptr += AOUT_RELOC_SIZE;
  if (reloff_ptr == &flaginfo->treloff)
    KOX_ASSERT("aout-link", *reloff_ptr <= od->datasec->reloc_file_offset);
  else
    KOX_ASSERT("aout-link", *reloff_ptr <= od->sym_filepos);
  return true;
}

} // namespace

// Lays out and writes everything except the header, whose fields are only set here for the
// target's writer. The callback supplies the offsets of the relocation tables and the symbols
// according to the target's layout.
bool aout_32_final_link(kox *abfd, kox_link_request *info,
                        void (*callback)(kox *, file_ptr *, file_ptr *, file_ptr *))
{
  const bool relocatable = (info->flags & KOX_LINK_RELOCATABLE) != 0;
  if (info->flags & KOX_LINK_SHARED)
    abfd->flags |= KOX_DYNAMIC_OBJECT;
  final_link_state flaginfo{};
  flaginfo.info = info;
  flaginfo.output_kox = abfd;
  if (!kox_hash_table_init_n(&flaginfo.includes, include_newfunc, 251))
    return false;
  flaginfo.includes_ready = true;
  // Runs on every return below, so failure paths need no release code. strtab is tested because it
  // is created later.
  struct cleanup {
    final_link_state *f;
    ~cleanup()
    {
      if (f->strtab != nullptr)
        _kox_stringtab_free(f->strtab);
      for (auto *l : f->total_lists)
        delete l;
      if (f->includes_ready)
        kox_hash_table_free(&f->includes);
    }
  } guard{&flaginfo};

  // Relocation sizes are summed before anything is placed, because the symbols lie after both
  // tables. Inputs with 80 and 40 bytes of text relocations plus one requested relocation of 8
  // bytes reserve 128.
  kox_size_type trsize = 0, drsize = 0;
  for (kox *sub = info->input_kox; sub != nullptr; sub = sub->next_link_input) {
    if (relocatable) {
      // Relocatable output copies relocation records in their a.out form, so input of another
      // format is refused.
      if (sub->target_vector->flavour != kox_flavour_aout) {
        (*_kox_error_handler)(_("%s: relocatable link from %s to %s not supported"), abfd->filename,
                              sub->target_vector->name, abfd->target_vector->name);
        kox_set_error(kox_error_invalid_operation);
        return false;
      }
    }
    if (sub->target_vector->flavour == kox_flavour_aout && sub->format_data != nullptr) {
      aout_data *sd = aout_data_of(sub);
      if (relocatable) {
        trsize += sd->hdr->a_trsize;
        drsize += sd->hdr->a_drsize;
      }
    }
  }
  aout_data *od = aout_data_of(abfd);
  if (!aout_32_make_sections(abfd))
    return false;
  if (relocatable) {
    for (kox_link_order *p = od->textsec->first_link_order; p != nullptr; p = p->next)
      if (p->type == kox_section_reloc_link_order || p->type == kox_symbol_reloc_link_order)
        trsize += AOUT_RELOC_SIZE;
    for (kox_link_order *p = od->datasec->first_link_order; p != nullptr; p = p->next)
      if (p->type == kox_section_reloc_link_order || p->type == kox_symbol_reloc_link_order)
        drsize += AOUT_RELOC_SIZE;
  }
  od->hdr->a_trsize = trsize;
  od->hdr->a_drsize = drsize;
  od->hdr->a_entry = abfd->start_address;
  kox_size_type text_size;
  if (!aout_32_adjust_sizes_and_vmas(abfd, &text_size))
    return false;
  callback(abfd, &od->textsec->reloc_file_offset, &od->datasec->reloc_file_offset,
           &od->sym_filepos);
  flaginfo.treloff = od->textsec->reloc_file_offset;
  flaginfo.dreloff = od->datasec->reloc_file_offset;
  flaginfo.symoff = od->sym_filepos;
  abfd->symbol_count = 0;
  flaginfo.strtab = _kox_stringtab_init();
  if (flaginfo.strtab == nullptr)
    return false;

  // Written before any input, so __DYNAMIC, when present and not stripped, becomes symbol 0.
  if (auto *h = as_aout(kox_link_hash_lookup(info->hash, "__DYNAMIC", false, false, false));
      h != nullptr && !write_other_symbol(&flaginfo, h))
    return false;

  std::unordered_set<kox *> processed;
  // All link orders are marked before any input is processed, since an input's .text and .data are
  // handled together when its first section turns up.
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next)
    for (kox_link_order *p = o->first_link_order; p != nullptr; p = p->next)
      if (p->type == kox_indirect_link_order)
        p->u.indirect.section->linker_marked = 1;

  std::vector<std::pair<kox_section *, kox_link_order *>> reloc_orders;
  for (kox_section *o = abfd->sections; o != nullptr; o = o->next) {
    for (kox_link_order *p = o->first_link_order; p != nullptr; p = p->next) {
      if (p->type == kox_indirect_link_order &&
          p->u.indirect.section->owner->target_vector->flavour == kox_flavour_aout) {
        kox *input_kox = p->u.indirect.section->owner;
        // The set makes each a.out input run once; further orders for it find the work done.
        // Inputs of other formats go through the default link order, one order at a time.
        if (processed.insert(input_kox).second && !link_input_kox(&flaginfo, input_kox))
          return false;
      } else if (p->type == kox_section_reloc_link_order ||
                 p->type == kox_symbol_reloc_link_order) {
        // Held back until the sweep below has numbered the remaining symbols, which such a
        // relocation may name.
        reloc_orders.push_back({o, p});
      } else if (!_kox_default_link_order(abfd, info, o, p)) {
        return false;
      }
    }
  }

  struct traverse_state {
    final_link_state *f;
    bool failed;
  } ts{&flaginfo, false};
  kox_link_hash_traverse(
      info->hash,
      [](kox_link_symbol *h, void *data) -> bool {
        auto *st = static_cast<traverse_state *>(data);
        if (!write_other_symbol(st->f, as_aout(h))) {
          st->failed = true;
          return false;
        }
        return true;
      },
      &ts);
  if (ts.failed)
    return false;
  for (auto &[o, p] : reloc_orders)
    if (!reloc_link_order(&flaginfo, o, p))
      return false;

  const aout_variant *v = aout_variant_of(abfd);
  // For Linux output this hook fills the fixup table, which needs the final section addresses.
  if (v->finish_dynamic_link != nullptr && !v->finish_dynamic_link(abfd, info))
    return false;

  internal_exec *e = od->hdr;
  // The reserved relocation sizes give way to how far the offsets really moved. The strings start
  // right after the last symbol, a place known only now that the symbol count is final.
  e->a_syms = abfd->symbol_count * AOUT_SYMBOL_SIZE;
  od->str_filepos = od->sym_filepos + e->a_syms;
  e->a_trsize = static_cast<kox_size_type>(flaginfo.treloff - od->textsec->reloc_file_offset);
  e->a_drsize = static_cast<kox_size_type>(flaginfo.dreloff - od->datasec->reloc_file_offset);
  od->textsec->reloc_count = e->a_trsize / AOUT_RELOC_SIZE;
  od->datasec->reloc_count = e->a_drsize / AOUT_RELOC_SIZE;
  if (abfd->symbol_count > 0) {
    unsigned char word[4];
    // The length word counts itself: 10 bytes of strings give 14. This matches the 4 that
    // add_string adds to an index.
    H_PUT_32(abfd, _kox_stringtab_size(flaginfo.strtab) + 4, word);
    if (kox_seek(abfd, od->str_filepos, SEEK_SET) != 0 || kox_bwrite(word, 4, abfd) != 4 ||
        !_kox_stringtab_emit(abfd, flaginfo.strtab))
      return false;
  } else if (e->a_trsize == 0 && e->a_drsize == 0 && od->datasec->size != 0) {
    // Nothing follows the data: one byte makes the file reach its end.
    unsigned char zero = 0;
    if (kox_seek(abfd, od->datasec->file_offset + od->datasec->size - 1, SEEK_SET) != 0 ||
        kox_bwrite(&zero, 1, abfd) != 1)
      return false;
  }
  return true;
}
