// Import-library members: a 20-byte header, the imported name and the DLL
// name stand for a small object that is built here in memory (the import
// lookup and address table entries, the hint/name entry, for code imports
// a jump stub, the relocations between them and the symbols a linker
// needs).  From then on the handle is an ordinary COFF object whose
// symbols and relocations are already loaded.
#include <cstring>
#include <string>

#include "kox/pe.h"

namespace {

// Checks an import-library member and builds the COFF object it stands for. pe_ilf_object_p
// validates the header and the two names, then pe_ILF_build_a_kox collects sections, symbols and
// relocations in one pe_import_state and installs them on the handle. Making a section also makes
// its symbol, which relocations then refer to by index. Relocations gather in a pending list that
// save_relocs hands to one section and empties, so each section's must be saved before the next
// one's are made. Symbols have only string-table offsets until the table is complete.
constexpr int MAX_SYMBOLS = 8;
// The fullest case, a code import by name, makes four sections and seven symbols: one for each
// section, the "__imp_" symbol, the function and the import descriptor. No more than one
// relocation is pending at a time.
constexpr int MAX_RELOCS = 8;
constexpr int MAX_SECTIONS = 6;

// Bytes 2 to 5 are zero because the relocation made at address 2 covers them.
const unsigned char jump_stub[8] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00, 0x90, 0x90};

// What the member is being turned into.
struct pe_import_state {
  kox *abfd;
  coff_symbol_record *symbols;
  // Maps a symbol's number to its table entry; the two are equal here, as each symbol takes
  // exactly one entry.
  int32_t *conversion;
  coff_table_entry *table;
  // Relocations point at these slots and not at the symbols, so the array must outlive the build.
  kox_symbol **symbol_slots;
  unsigned char *external; // 18-byte entries
  uint32_t symbol_count;
  std::string strings; // the string table after its size field
  // Relocations of the section in hand, with their decoded forms at the same positions in the next
  // array.
  reloc_entry *pending;
  coff_decoded_reloc *pending_decoded;
  uint32_t pending_count;
  int next_section;
};

// The string-table offset NAME will have; the strings are copied into the
// handle once the member is complete, so names point there.
uint32_t add_string(pe_import_state *st, const std::string &name)
{
  // Offsets count the 4-byte size field in front of the strings. The first name, ".idata$4", gets
  // 4; with its NUL it takes 9 bytes, so the next one gets 13.
  const uint32_t off = static_cast<uint32_t>(4 + st->strings.size());
  st->strings += name;
  st->strings.push_back('\0');
  return off;
}

// Records one symbol in three forms under the same index: the external entry, the decoded table
// entry and the generic symbol. A null SEC makes it undefined. Its name is filled in at the end of
// the build.
bool make_symbol(pe_import_state *st, const char *prefix, const char *name, kox_section *sec,
                 uint32_t extra_flags)
{
  KOX_ASSERT("pe-ilf", st->symbol_count < MAX_SYMBOLS);
  if (st->symbol_count >= MAX_SYMBOLS)
    return false;
  kox *abfd = st->abfd;
  const uint32_t i = st->symbol_count;
  // COFF storage classes: 3 is static, 2 is external.
  const uint8_t sclass = (extra_flags & KOX_SYM_LOCAL) ? 3 : 2;
  const uint32_t offset = add_string(st, std::string(prefix) + name);
  const int16_t scnum = static_cast<int16_t>(sec != nullptr ? sec->target_index : 0);
  unsigned char *e = st->external + 18 * i;
  // Four zero bytes at the start mark the name as a string-table offset; otherwise COFF would read
  // the first eight bytes as the name itself.
  H_PUT_32(abfd, 0, e);
  H_PUT_32(abfd, offset, e + 4);
  H_PUT_16(abfd, static_cast<uint16_t>(scnum), e + 12);
  e[16] = sclass;
  coff_table_entry *ent = &st->table[i];
  ent->sym.n.l.zeroes = 0;
  ent->sym.n.l.offset = offset;
  ent->sym.storage_class = sclass;
  ent->sym.section_number = scnum;
  ent->record = &st->symbols[i];
  coff_symbol_record *rec = &st->symbols[i];
  rec->symbol.owner = abfd;
  rec->symbol.flags = KOX_SYM_GLOBAL | extra_flags;
  rec->symbol.section = sec != nullptr ? sec : &kox_und_section;
  rec->native = ent;
  st->symbol_slots[i] = &rec->symbol;
  st->conversion[i] = static_cast<int32_t>(i);
  ++st->symbol_count;
  return true;
}

// Creates a section with zeroed contents in memory, together with its symbol. Null means that a
// step failed, and the caller gives up the whole build.
kox_section *make_section(pe_import_state *st, const char *name, kox_size_type size,
                          uint32_t extra_flags)
{
  KOX_ASSERT("pe-ilf", st->next_section < MAX_SECTIONS);
  kox *abfd = st->abfd;
  kox_section *sec = kox_make_section_old_way(abfd, name);
  if (sec == nullptr)
    return nullptr;
  sec->flags = KOX_SEC_HAS_CONTENTS | KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_KEEP |
               KOX_SEC_CONTENTS_IN_MEMORY | extra_flags;
  sec->alignment_power = 2;
  sec->size = size;
  sec->contents = static_cast<unsigned char *>(kox_zalloc(abfd, size + 1));
  // Must be set before make_symbol runs, which copies it into the symbol's section number.
  sec->target_index = st->next_section++;
  coff_section_record *rec = coff_section_record_of(abfd, sec);
  if (sec->contents == nullptr || rec == nullptr)
    return nullptr;
  // The section's own symbol; its index is kept in the section record.
  rec->cached_index = st->symbol_count;
  if (!make_symbol(st, "", name, sec, KOX_SYM_LOCAL))
    return nullptr;
  return sec;
}

// Fills the generic and the decoded form side by side, so both describe the same place, type and
// symbol. Nothing belongs to a section until save_relocs is called.
void make_reloc(pe_import_state *st, kox_vma address, int code, uint32_t symbol_index)
{
  KOX_ASSERT("pe-ilf", st->pending_count < MAX_RELOCS);
  if (st->pending_count >= MAX_RELOCS)
    return;
  const reloc_howto *howto = i386_pe_howto_for_code(st->abfd, code);
  reloc_entry *r = &st->pending[st->pending_count];
  r->address = address;
  r->addend = 0;
  r->howto = howto;
  r->sym_ptr_ptr = &st->symbol_slots[symbol_index];
  coff_decoded_reloc *d = &st->pending_decoded[st->pending_count];
  d->address = address;
  d->symbol_index = static_cast<int32_t>(symbol_index);
  d->type = static_cast<uint16_t>(howto->type);
  ++st->pending_count;
}

// Refers to the start of SEC through the section's own symbol, whose index make_section stored.
void make_symbol_reloc(pe_import_state *st, kox_vma address, int code, kox_section *sec)
{
  make_reloc(st, address, code, coff_section_data(sec)->cached_index);
}

bool save_relocs(pe_import_state *st, kox_section *sec)
{
  kox *abfd = st->abfd;
  // The section needs its own copies because the pending arrays are used again for the next
  // section.
  auto *rel = static_cast<reloc_entry *>(
      _kox_alloc_array(abfd, st->pending_count, sizeof(reloc_entry), false));
  auto *dec = static_cast<coff_decoded_reloc *>(
      _kox_alloc_array(abfd, st->pending_count, sizeof(coff_decoded_reloc), false));
  if (rel == nullptr || dec == nullptr)
    return false;
  memcpy(rel, st->pending, st->pending_count * sizeof *rel);
  memcpy(dec, st->pending_decoded, st->pending_count * sizeof *dec);
  sec->relocations = rel;
  sec->reloc_count = st->pending_count;
  sec->flags |= KOX_SEC_HAS_RELOCS;
  coff_section_record *rec = coff_section_data(sec);
  rec->relocs = dec;
  // The decoded relocations were built here and cannot be read again from the member, so they must
  // be kept.
  rec->keep_relocs = true;
  // Emptying the list keeps these relocations from being given to the next section as well.
  st->pending_count = 0;
  return true;
}

bool pe_ILF_build_a_kox(kox *abfd, uint16_t machine, char *symbol_name, char *dll_name,
                        uint16_t ordinal, uint16_t types)
{
  // Bits 0 and 1 hold the import type and bits 2 to 4 the name type: 0x0C is import type 0 with
  // name type 3.
  const unsigned import_type = types & 0x3;
  const unsigned name_type = (types >> 2) & 0x7;
  // Import types 0 and 1 are accepted, and only 0 gets a jump stub below.
  if (import_type == 2) {
    _kox_error_handler(_("%B: Unhandled import type; %x"), abfd, import_type);
    return false;
  }
  if (import_type == 3) {
    _kox_error_handler(_("%B: Unrecognised import type; %x"), abfd, import_type);
    return false;
  }
  if (name_type > 3) {
    _kox_error_handler(_("%B: Unrecognised import name type; %x"), abfd, name_type);
    return false;
  }

  // Value initialisation starts all counts at 0 and the string table empty.
  pe_import_state st{};
  st.abfd = abfd;
  st.symbols = static_cast<coff_symbol_record *>(
      _kox_alloc_array(abfd, MAX_SYMBOLS, sizeof(coff_symbol_record), true));
  st.conversion = static_cast<int32_t *>(_kox_alloc_array(abfd, MAX_SYMBOLS, 4, true));
  st.table = static_cast<coff_table_entry *>(
      _kox_alloc_array(abfd, MAX_SYMBOLS, sizeof(coff_table_entry), true));
  st.symbol_slots = static_cast<kox_symbol **>(
      _kox_alloc_array(abfd, MAX_SYMBOLS + 1, sizeof(kox_symbol *), true));
  st.external = static_cast<unsigned char *>(_kox_alloc_array(abfd, MAX_SYMBOLS, 18, true));
  st.pending =
      static_cast<reloc_entry *>(_kox_alloc_array(abfd, MAX_RELOCS, sizeof(reloc_entry), true));
  st.pending_decoded = static_cast<coff_decoded_reloc *>(
      _kox_alloc_array(abfd, MAX_RELOCS, sizeof(coff_decoded_reloc), true));
  if (!st.symbols || !st.conversion || !st.table || !st.symbol_slots || !st.external ||
      !st.pending || !st.pending_decoded)
    return false;

  // The per-file record, as for a file header without symbol table.
  coff_decoded_file_header fh{};
  fh.machine = machine;
  fh.flags = 0x104;
  void *record = pe_file_from_headers(abfd, &fh, nullptr);
  if (record == nullptr)
    return false;
  abfd->format_data = record;
  if (!kox_default_set_arch_mach(abfd, kox_arch_i386, 0))
    return false;

  // The import lookup entry and the import address entry start out alike: both hold the ordinal,
  // or both are relocated to the hint/name entry.
  kox_section *id4 = make_section(&st, ".idata$4", 4, 0);
  kox_section *id5 = make_section(&st, ".idata$5", 4, 0);
  if (id4 == nullptr || id5 == nullptr)
    return false;
  if (name_type == 0) {
    // The top bit marks an import by ordinal, so ordinal 5 is stored as 0x80000005. The value is
    // final and needs neither a relocation nor a hint/name section.
    H_PUT_32(abfd, ordinal | 0x80000000u, id4->contents);
    H_PUT_32(abfd, ordinal | 0x80000000u, id5->contents);
  } else {
    // Two bytes of hint, the name, its NUL and one spare byte: "Foo" takes 7. The size comes from
    // the undecorated name's longer source, so a shortened name fits too.
    kox_section *id6 =
        make_section(&st, ".idata$6", static_cast<kox_size_type>(strlen(symbol_name) + 4), 0);
    if (id6 == nullptr)
      return false;
    char *name = symbol_name;
    // Name type 1 stores the name as it stands, 2 drops the prefix characters, and 3 also cuts at
    // the next '@'.
    if (name_type != 1) {
      // Each of the three prefix characters is dropped at most once.
      bool q = false, at = false, us = false;
      // For the stored name, "_Foo@8" becomes "Foo@8" with type 2 and "Foo" with type 3. "__Foo"
      // keeps its second underscore. Skipping the prefix first keeps the leading '@' of "@Foo@8"
      // from being taken for the cut.
      for (;;) {
        if (*name == '?' && !q)
          q = true;
        else if (*name == '@' && !at)
          at = true;
        else if (*name == '_' && !us)
          us = true;
        else
          break;
        ++name;
      }
      if (name_type == 3) {
        if (char *cut = strchr(name, '@'))
          *cut = '\0';
      }
    }
    // The header's ordinal field serves as the hint here, stored low byte first: 0x0123 becomes
    // 0x23, 0x01.
    id6->contents[0] = static_cast<unsigned char>(ordinal & 0xFF);
    id6->contents[1] = static_cast<unsigned char>(ordinal >> 8);
    strcpy(reinterpret_cast<char *>(id6->contents) + 2, name);
    // The entry's contents stay zero, and the relocation at offset 0 supplies the image-relative
    // address of the hint/name entry. The same is then done for the address table entry.
    make_symbol_reloc(&st, 0, KOX_RELOC_RVA, id6);
    if (!save_relocs(&st, id4))
      return false;
    make_symbol_reloc(&st, 0, KOX_RELOC_RVA, id6);
    if (!save_relocs(&st, id5))
      return false;
  }

  kox_section *text = nullptr;
  if (import_type == 0) {
    text = make_section(&st, ".text", sizeof jump_stub, KOX_SEC_CODE);
    if (text == nullptr)
      return false;
    memcpy(text->contents, jump_stub, sizeof jump_stub);
    // The index has to be taken before make_symbol advances the count. The symbol lies in
    // .idata$5, so it names the address table entry that the stub refers to.
    const uint32_t imp = st.symbol_count;
    if (!make_symbol(&st, "__imp_", symbol_name, id5, 0))
      return false;
    make_reloc(&st, 2, KOX_RELOC_32, imp);
    if (!save_relocs(&st, text))
      return false;
  }

  abfd->start_address = 0;
  coff_file_record *cf = coff_data(abfd);
  cf->symbol_table_position = 0;

  if (import_type == 0) {
    if (!make_symbol(&st, "", symbol_name, text, KOX_SYM_FUNCTION | KOX_SYM_NOT_AT_END))
      return false;
    // The import descriptor is named after the DLL without its extension.
    std::string dll = dll_name;
    // Only the last extension goes: "api.v1.dll" gives "api.v1". A name without a dot is used
    // whole.
    const size_t dot = dll.rfind('.');
    if (dot != std::string::npos)
      dll.erase(dot);
    // Without a section the symbol is undefined, so the link has to find the import descriptor in
    // another object.
    if (!make_symbol(&st, "__IMPORT_DESCRIPTOR_", dll.c_str(), nullptr, 0))
      return false;
  }

  // The string table, with the names pointing into it.
  const uint32_t size = static_cast<uint32_t>(4 + st.strings.size());
  // Names can point only into this copy, since the string in ST moves as it grows and is gone when
  // the function returns.
  char *strings = static_cast<char *>(kox_zalloc(abfd, size + 1));
  if (strings == nullptr)
    return false;
  H_PUT_32(abfd, size, strings);
  memcpy(strings + 4, st.strings.data(), st.strings.size());
  for (uint32_t i = 0; i < st.symbol_count; ++i) {
    const char *name = strings + st.table[i].sym.n.l.offset;
    st.table[i].sym.name = name;
    st.symbols[i].symbol.name = name;
  }
  // From here on the handle owns the finished tables. The keep flags are needed because the tables
  // have no counterpart in the member from which they could be loaded again.
  cf->symbols = st.symbols;
  cf->symbol_record_count = st.symbol_count;
  abfd->symbol_count = st.symbol_count;
  cf->raw_table = st.table;
  cf->raw_entry_count = st.symbol_count;
  cf->external_symbols = nullptr; // kept in the handle's pool
  cf->keep_symbols = true;
  cf->conversion_table = st.conversion;
  cf->conversion_table_size = st.symbol_count;
  cf->strings = strings;
  cf->strings_size = size;
  cf->keep_strings = true;
  abfd->flags |= KOX_HAS_SYMBOLS;
  return true;
}

// 0x14C is the i386, matching the architecture the builder sets.
bool handled_machine(uint16_t m)
{
  return m == 0x14C;
}

// The answer affects only the message and the error code; the member is refused either way.
bool recognised_machine(uint16_t m)
{
  static const uint16_t known[] = {0x0,   0x162, 0x166, 0x168, 0x184, 0x1A2, 0x1A6, 0x1C0,
                                   0x1C2, 0x200, 0x266, 0x268, 0x284, 0x366, 0x466};
  for (uint16_t k : known)
    if (k == m)
      return true;
  return false;
}

} // namespace

const kox_target *pe_ilf_object_p(kox *abfd)
{
  unsigned char hdr[20];
  // A member too short for the header is simply of another format, while a real I/O error is
  // passed on as it is.
  if (!_kox_read_at(abfd, 0, hdr, sizeof hdr)) {
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  const uint16_t machine = H_GET_16(abfd, hdr + 6);
  const uint32_t size = H_GET_32(abfd, hdr + 12);
  const uint16_t ordinal = H_GET_16(abfd, hdr + 16);
  const uint16_t types = H_GET_16(abfd, hdr + 18);
  if (!handled_machine(machine)) {
    if (recognised_machine(machine)) {
      _kox_error_handler(_("%B: Recognised but unhandled machine type (0x%x) in Import Library "
                           "Format archive"),
                         abfd, machine);
      kox_set_error(kox_error_wrong_format);
    } else {
      _kox_error_handler(_("%B: Unrecognised machine type (0x%x) in Import Library Format "
                           "archive"),
                         abfd, machine);
      kox_set_error(kox_error_malformed_archive);
    }
    return nullptr;
  }
  if (size == 0) {
    _kox_error_handler(_("%B: size field is zero in Import Library Format header"), abfd);
    kox_set_error(kox_error_malformed_archive);
    return nullptr;
  }
  // Tested before the allocation, so a size field larger than the file cannot lead to a huge
  // request.
  if (!_kox_fits_in_file(abfd, sizeof hdr, size)) {
    kox_set_error(kox_error_malformed_archive);
    return nullptr;
  }
  auto *data = static_cast<char *>(kox_alloc(abfd, size + 1));
  if (data == nullptr || !_kox_read_at(abfd, sizeof hdr, data, size)) {
    if (kox_get_error() == kox_error_file_truncated)
      kox_set_error(kox_error_malformed_archive);
    return nullptr;
  }
  data[size] = '\0';
  const size_t name_len = strnlen(data, size);
  // The data must end in a NUL and the first string must stop before the last byte. "Foo" and
  // "bar.dll" with their NULs make 12 bytes and pass; "Foo" alone makes 4, and 3 + 1 >= 4 refuses
  // it.
  if (data[size - 1] != '\0' || name_len + 1 >= size) {
    _kox_error_handler(_("%B: string not null terminated in ILF object file."), abfd);
    kox_set_error(kox_error_malformed_archive);
    return nullptr;
  }
  // An ordinal import needs an ordinal: 0 names no table entry.
  if (((types >> 2) & 0x7) == 0 && ordinal == 0) {
    _kox_error_handler(_("%B: ordinal import without an ordinal in Import Library Format "
                         "header"),
                       abfd);
    kox_set_error(kox_error_malformed_archive);
    return nullptr;
  }
  char *symbol_name = data;
  char *dll_name = data + name_len + 1;

  kox_preserve preserve;
  // The builder adds sections and format data as it goes, so the earlier state is saved and put
  // back if it fails halfway.
  if (!kox_preserve_save(abfd, &preserve))
    return nullptr;
  if (!pe_ILF_build_a_kox(abfd, machine, symbol_name, dll_name, ordinal, types)) {
    // Read before the restore, so that nothing done there can replace the builder's error.
    const kox_error_type err = kox_get_error();
    kox_preserve_restore(abfd, &preserve);
    abfd->symbol_count = 0;
    // Some builder failures only print a message and set no error. Those become a wrong format,
    // while a specific error such as lack of memory is kept.
    kox_set_error(err == kox_error_no_error || err == kox_error_invalid_operation
                      ? kox_error_wrong_format
                      : err);
    return nullptr;
  }
  kox_preserve_finish(abfd, &preserve);
  return abfd->target_vector;
}
