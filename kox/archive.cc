// "ar" archives.  Every number and length taken from a member header is
// checked against the file before it is used: a size that is not a
// positive decimal or that runs past the end of the archive is a malformed
// archive, never a loop or an allocation of the claimed size.
#include "kox/archive.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kox/libkox.h"

namespace {

// The fixed-width fields below fill the header without gaps: the size field ends at 48 + 10 = 58
// and the two closing magic bytes end at 60. Header buffers and position sums in the reader and
// the writers all rest on this length.
constexpr unsigned AR_HDR_SIZE = 60;
constexpr unsigned SARMAG = 8;
const char ARMAG[] = "!<arch>\n";
// Accepted when an archive is recognized, while the writer puts out ARMAG alone. Both have the
// same eight bytes of length, so the first member position is the same for either.
const char ARMAGB[] = "!<bout>\n";
const char ARFMAG[] = "`\n";

// Field offsets and widths of the header.
constexpr unsigned NAME_OFF = 0, NAME_LEN = 16, DATE_OFF = 16, DATE_LEN = 12, UID_OFF = 28,
                   UID_LEN = 6, GID_OFF = 34, GID_LEN = 6, MODE_OFF = 40, MODE_LEN = 8,
                   SIZE_OFF = 48, SIZE_LEN = 10, FMAG_OFF = 58;

} // namespace

// One opened member. Each node sits in a list that keeps the order of opening, used for closing
// and for rebuilding the index, and is also reached through the hashed slots. Nodes are allocated
// from the archive, not from the member they point to.
struct archive_member_cache {
  // Position of the member's header within the archive, which is the lookup key; the member's own
  // origin is the position of its data.
  file_ptr ptr;
  kox *arbfd;
  archive_member_cache *next;
};

namespace {

// Member headers start on even offsets, so every step over member data goes through this: 101
// becomes 102 and 102 stays 102.
file_ptr round_even(file_ptr p)
{
  return (p + 1) & ~file_ptr{1};
}

// The decimal (or octal) number of a header field; -1 when the field holds
// no digits or a number that does not fit.
long long parse_field(const char *field, unsigned len, int base)
{
  // Header fields touch each other and carry no terminator, so strtoll on the raw header would run
  // on into the next field. The copy ends the number at the field's width.
  std::string s(field, len);
  const char *p = s.c_str();
  while (*p == ' ')
    ++p;
  // strtoll would itself accept a sign or other white space; demanding a digit here refuses "-5"
  // and "+5" and leaves -1 free as the failure value. An all-blank field fails here too.
  if (*p < '0' || *p > (base == 8 ? '7' : '9'))
    return -1;
  errno = 0;
  char *end;
  long long v = strtoll(p, &end, base);
  if (errno != 0)
    return -1;
  while (*end == ' ')
    ++end;
  // Just blanks may follow the digits, so "12x" gives -1. In base 8 a mode field of "100644  "
  // gives 33188.
  if (*end != 0)
    return -1;
  return v;
}

// The copy lives as long as ABFD's pool and gets a terminator of its own, so S may be a piece of a
// larger buffer. Null means the pool could not supply the memory.
char *pool_copy(kox *abfd, const char *s, size_t len)
{
  auto *p = static_cast<char *>(kox_alloc(abfd, static_cast<kox_size_type>(len + 1)));
  if (p != nullptr) {
    memcpy(p, s, len);
    p[len] = 0;
  }
  return p;
}

uint64_t archive_size(kox *abfd)
{
  // A nested archive is part of the outermost file, so its members are measured against the size
  // of that file.
  while (abfd->archive != nullptr)
    abfd = abfd->archive;
  return kox_get_size(abfd);
}

// Reads SIZE bytes; the error state afterwards is this read's own (a short
// read leaves "File truncated" or "System call error"), not one left over
// from an earlier call.
bool read_exactly(kox *abfd, void *buf, kox_size_type size)
{
  kox_set_error(kox_error_no_error);
  return kox_bread(buf, size, abfd) == size;
}

} // namespace

// Reads one header at the current position and leaves the position at the member's data, which
// _kox_get_elt_at_filepos relies on. MAG is a second accepted pair of closing bytes, or null for
// none. The result and its strings belong to the archive's pool, except that a long name points
// into the shared name table.
member_header_data *_kox_generic_read_ar_hdr_mag(kox *abfd, const char *mag)
{
  char hdr[AR_HDR_SIZE];
  if (!read_exactly(abfd, hdr, AR_HDR_SIZE)) {
    // Running out of bytes here is how a walk over the members ends, so it is reported as no more
    // files; a real read failure keeps its own error.
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_no_more_archived_files);
    return nullptr;
  }
  if (memcmp(hdr + FMAG_OFF, ARFMAG, 2) != 0 &&
      (mag == nullptr || memcmp(hdr + FMAG_OFF, mag, 2) != 0)) {
    kox_set_error(kox_error_malformed_archive);
    return nullptr;
  }
  // A size that is negative, not a number, or beyond the archive would
  // make the walk over the members go backwards or far past the end.
  long long parsed = parse_field(hdr + SIZE_OFF, SIZE_LEN, 10);
  uint64_t filesize = archive_size(abfd);
  file_ptr here = kox_tell(abfd);
  // A file size of 0 counts as unknown and switches both limits off. Otherwise the data may end at
  // most one byte past the file: with 1000 bytes and data starting at 968, a size of 33 passes and
  // 34 is refused.
  if (parsed < 0 || (filesize != 0 && static_cast<uint64_t>(parsed) > filesize) ||
      (filesize != 0 && here >= 0 && static_cast<uint64_t>(here) + parsed > filesize + 1)) {
    kox_set_error(kox_error_malformed_archive);
    return nullptr;
  }
  kox_size_type parsed_size = static_cast<kox_size_type>(parsed);
  archive_data *ar = kox_ardata(abfd);
  const char *long_name = nullptr;
  std::string name;
  bool has_slash = memchr(hdr, '/', NAME_LEN) != nullptr;
  // This form applies once the name table is loaded. Before that, headers such as "/" and "//"
  // fall through to the short-name branch, which is why the map and the table are read first. A
  // leading blank counts as a reference only if no slash occurs in the name field.
  if (ar != nullptr && ar->long_name_table != nullptr &&
      (hdr[0] == '/' || (hdr[0] == ' ' && !has_slash))) {
    // The digits are a byte offset into the table, so "/21" names the string starting at byte 21.
    // The offset must lie inside the table, whose strings are all terminated by
    // _kox_slurp_extended_name_table.
    long long off = parse_field(hdr + 1, NAME_LEN - 1, 10);
    if (off < 0 || static_cast<uint64_t>(off) >= ar->long_name_size) {
      kox_set_error(kox_error_malformed_archive);
      return nullptr;
    }
    long_name = ar->long_name_table + off;
  } else if (hdr[0] == '#' && hdr[1] == '1' && hdr[2] == '/' && hdr[3] >= '0' && hdr[3] <= '9') {
    // For "#1/20" the name is the first 20 bytes of the member's data and is counted in its size.
    // It therefore cannot be longer than the member.
    long long namelen = parse_field(hdr + 3, NAME_LEN - 3, 10);
    if (namelen < 0 || namelen > parsed_size) {
      kox_set_error(kox_error_malformed_archive);
      return nullptr;
    }
    name.resize(static_cast<size_t>(namelen));
    if (!read_exactly(abfd, name.data(), static_cast<kox_size_type>(namelen))) {
      kox_set_error(kox_error_no_more_archived_files);
      return nullptr;
    }
    // The stored name may be padded with NULs; cut it at the first one.
    name.resize(strnlen(name.c_str(), name.size()));
    // A size field of 120 with a 20-byte name leaves 100 bytes of contents. Reading the name has
    // already moved the position past it, so origin and data_size describe the same range.
    parsed_size -= static_cast<kox_size_type>(namelen);
  } else {
    // The target's limit is capped at the field width so that the searches below stay inside the
    // name field.
    unsigned maxlen = abfd->target_vector->ar_max_namelen;
    if (maxlen > NAME_LEN)
      maxlen = NAME_LEN;
    unsigned i = 0;
    const char *nul = static_cast<const char *>(memchr(hdr, 0, maxlen));
    if (nul != nullptr) {
      i = static_cast<unsigned>(nul - hdr);
    } else {
      const char *slash = static_cast<const char *>(memchr(hdr, '/', maxlen));
      const char *blank = static_cast<const char *>(memchr(hdr, ' ', maxlen));
      // A slash wins over a blank, so "my file/" keeps its inner blank while "foo.o   " ends at
      // the first one. A NUL, tested before, wins over both. With none of them the name fills the
      // whole allowed width.
      i = slash   ? static_cast<unsigned>(slash - hdr)
          : blank ? static_cast<unsigned>(blank - hdr)
                  : maxlen;
      // The map and long-name members are named by their slashes.
      if (i == 0 && slash != nullptr)
        i = hdr[1] == '/' ? 2 : 1;
    }
    name.assign(hdr, i);
  }
  auto *ared = static_cast<member_header_data *>(kox_zalloc(abfd, sizeof(member_header_data)));
  if (ared == nullptr)
    return nullptr;
  // The header is kept as read: kox_generic_stat_arch_elt takes date, owner and mode from it, and
  // the writer reuses it when the member goes into another archive.
  ared->raw_header = pool_copy(abfd, hdr, AR_HDR_SIZE);
  if (ared->raw_header == nullptr)
    return nullptr;
  ared->data_size = parsed_size;
  ared->name =
      long_name ? const_cast<char *>(long_name) : pool_copy(abfd, name.data(), name.size());
  if (ared->name == nullptr)
    return nullptr;
  return ared;
}

void *_kox_generic_read_ar_hdr(kox *abfd)
{
  return _kox_generic_read_ar_hdr_mag(abfd, nullptr);
}

kox *_kox_create_empty_archive_element_shell(kox *obfd)
{
  return _kox_new_kox_contained_in(obfd);
}

namespace {

// SLOT_COUNT must be a power of two, since the mask stands in for a remainder. The upper half of
// the product is used because an even position times an odd multiplier is even: the lowest bits
// alone would leave half the slots unused.
uint32_t member_slot(file_ptr filepos, uint32_t slot_count)
{
  uint64_t h = static_cast<uint64_t>(filepos) * 0x9e3779b97f4a7c15ull;
  return static_cast<uint32_t>(h >> 32) & (slot_count - 1);
}

// Probes linearly from the hashed slot and does not look for duplicates. The loop ends only at an
// empty slot, so the caller must make sure there is one.
void index_member(archive_member_cache **slots, uint32_t slot_count, archive_member_cache *c)
{
  uint32_t i = member_slot(c->ptr, slot_count);
  while (slots[i] != nullptr)
    i = (i + 1) & (slot_count - 1);
  slots[i] = c;
}

// Doubles the index (old arrays stay in the archive's pool, which frees
// them with the archive); false when memory runs out.
bool grow_member_index(kox *arch_kox, archive_data *ar)
{
  // Starting at 64 and doubling keeps the count a power of two, as member_slot needs. Doubling
  // 2^31 wraps to 0, which is reported as out of memory.
  uint32_t count = ar->member_slot_count ? ar->member_slot_count * 2 : 64;
  if (count == 0) {
    kox_set_error(kox_error_no_memory);
    return false;
  }
  auto **slots = static_cast<archive_member_cache **>(
      kox_zalloc(arch_kox, uint64_t{count} * sizeof(archive_member_cache *)));
  if (slots == nullptr)
    return false;
  // The slot of a member depends on the count, so every member is placed afresh from the list. The
  // archive's fields change only after that, so a failed allocation leaves the old index usable.
  for (archive_member_cache *c = ar->member_cache; c != nullptr; c = c->next)
    index_member(slots, count, c);
  ar->member_slots = slots;
  ar->member_slot_count = count;
  return true;
}

} // namespace

kox *_kox_look_for_kox_in_cache(kox *arch_kox, file_ptr filepos)
{
  const archive_data *ar = kox_ardata(arch_kox);
  // Before the first member is added there is no slot array, and a mask made from a count of 0
  // would be all ones.
  if (ar->member_slot_count == 0)
    return nullptr;
  for (uint32_t i = member_slot(filepos, ar->member_slot_count); ar->member_slots[i] != nullptr;
       i = (i + 1) & (ar->member_slot_count - 1))
    if (ar->member_slots[i]->ptr == filepos)
      return ar->member_slots[i]->arbfd;
  return nullptr;
}

// FILEPOS must not be in the cache yet; _kox_get_elt_at_filepos looks it up first. On false the
// new member still belongs to the caller, which has to delete it.
bool _kox_add_kox_to_archive_cache(kox *arch_kox, file_ptr filepos, kox *new_elt)
{
  archive_data *ar = kox_ardata(arch_kox);
  // The index stays at most half full, so probes end quickly.
  if (uint64_t{ar->member_count + 1} * 2 > ar->member_slot_count &&
      !grow_member_index(arch_kox, ar))
    return false;
  // The 32nd member gives 32 * 2 = 64 and still fits 64 slots; the 33rd gives 66 and has grown
  // them to 128 by now. The node is linked after growing, because growing indexes everything on
  // the list and would otherwise enter this node twice.
  auto *n = static_cast<archive_member_cache *>(kox_zalloc(arch_kox, sizeof(archive_member_cache)));
  if (n == nullptr)
    return false;
  n->ptr = filepos;
  n->arbfd = new_elt;
  if (ar->member_cache == nullptr)
    ar->member_cache = n;
  else
    ar->member_cache_tail->next = n;
  ar->member_cache_tail = n;
  index_member(ar->member_slots, ar->member_slot_count, n);
  ++ar->member_count;
  return true;
}

// Closes the opened members depth first: a nested archive closes its own members before it is
// cleaned up and deleted. Pointers handed out for members are dead afterwards.
void _kox_archive_close_members(kox *abfd)
{
  if (abfd->format != kox_archive || abfd->format_data == nullptr)
    return;
  archive_data *ar = kox_ardata(abfd);
  for (archive_member_cache *c = ar->member_cache; c != nullptr; c = c->next) {
    kox *m = c->arbfd;
    if (m->format == kox_archive)
      _kox_archive_close_members(m);
    if (m->format != kox_unknown)
      KOX_SEND(m, close_and_cleanup, (m));
    // Deleting the member leaves C itself intact, since the node came from the archive's pool, so
    // the loop can still read c->next.
    _kox_delete_kox(m);
  }
  // Emptying list, index and counts together lets a later open start again with a fresh index
  // instead of finding deleted members.
  ar->member_cache = nullptr;
  ar->member_cache_tail = nullptr;
  ar->member_slots = nullptr;
  ar->member_slot_count = 0;
  ar->member_count = 0;
}

// FILEPOS is the position of a member header. Opening the same position twice gives the same
// object, which the archive's cache owns; null means the seek, the header or an allocation failed.
kox *_kox_get_elt_at_filepos(kox *archive, file_ptr filepos)
{
  kox *n = _kox_look_for_kox_in_cache(archive, filepos);
  if (n != nullptr)
    return n;
  if (kox_seek(archive, filepos, SEEK_SET) != 0)
    return nullptr;
  auto *hdr = static_cast<member_header_data *>(KOX_SEND(archive, read_ar_hdr, (archive)));
  if (hdr == nullptr)
    return nullptr;
  n = _kox_create_empty_archive_element_shell(archive);
  if (n == nullptr)
    return nullptr;
  // The header reader has stopped at the first byte of contents, so this must come before anything
  // else moves the archive's position.
  n->origin = static_cast<ufile_ptr>(kox_tell(archive));
  if (archive->archive != nullptr)
    n->origin += 0;
  n->member_header = hdr;
  // The name is shared with the header record in the archive's pool, so the member's filename is
  // valid no longer than the archive.
  n->filename = hdr->name;
  if (!_kox_add_kox_to_archive_cache(archive, filepos, n)) {
    _kox_delete_kox(n);
    return nullptr;
  }
  return n;
}

// INDEX counts symbols of the map, not members. Several symbols defined by one member carry the
// same file offset and so yield the same object through the cache.
kox *_kox_generic_get_elt_at_index(kox *abfd, long index)
{
  archive_data *ar = kox_ardata(abfd);
  if (index < 0 || static_cast<uint64_t>(index) >= ar->map_symbol_count) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  return _kox_get_elt_at_filepos(abfd, ar->map_symbols[index].file_offset);
}

kox *kox_openr_next_archived_file(kox *archive, kox *last_file)
{
  if (archive->format != kox_archive || archive->direction == write_direction) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  return KOX_SEND(archive, openr_next_archived_file, (archive, last_file));
}

// Finds the next header from the previous member alone, without a stored cursor, so a caller may
// resume from any member. A null LAST_FILE starts at first_file_pos, past the map and the name
// table.
kox *kox_generic_openr_next_archived_file(kox *archive, kox *last_file)
{
  file_ptr filestart;
  if (last_file == nullptr) {
    filestart = kox_ardata(archive)->first_file_pos;
  } else {
    member_header_data *h = kox_member_header(last_file);
    // Data at 68 with 101 bytes ends at 169, and rounding below puts the next header at 170.
    filestart = static_cast<file_ptr>(last_file->origin) + h->data_size;
    if (archive->archive != nullptr)
      filestart -= static_cast<file_ptr>(archive->origin);
    filestart = round_even(filestart);
    // The walk only moves forward; the header size check keeps it so.
    if (filestart <=
        static_cast<file_ptr>(last_file->origin) - static_cast<file_ptr>(AR_HDR_SIZE)) {
      kox_set_error(kox_error_malformed_archive);
      return nullptr;
    }
  }
  return _kox_get_elt_at_filepos(archive, filestart);
}

// Steps through the symbol map by index: -1 starts, each result is passed back as PREV, and -1
// ends. A map of three entries gives 0, 1, 2, then -1, and *ENTRY is left alone at the end.
long kox_get_next_mapent(kox *abfd, long prev, map_symbol **entry)
{
  if (!abfd->has_symbol_map) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  prev = prev == -1 ? 0 : prev + 1;
  if (prev >= static_cast<long>(kox_ardata(abfd)->map_symbol_count))
    return -1;
  *entry = kox_ardata(abfd)->map_symbols + prev;
  return prev;
}

// Fills in five fields of BUF and leaves the others as they were. One blank or unreadable field
// makes the whole call fail before anything is stored.
int kox_generic_stat_arch_elt(kox *abfd, struct stat *buf)
{
  member_header_data *h = kox_member_header(abfd);
  if (h == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  const char *hdr = h->raw_header;
  long long date = parse_field(hdr + DATE_OFF, DATE_LEN, 10);
  long long uid = parse_field(hdr + UID_OFF, UID_LEN, 10);
  long long gid = parse_field(hdr + GID_OFF, GID_LEN, 10);
  long long mode = parse_field(hdr + MODE_OFF, MODE_LEN, 8);
  if (date < 0 || uid < 0 || gid < 0 || mode < 0)
    return -1;
  buf->st_mtime = static_cast<time_t>(date);
  buf->st_uid = static_cast<uid_t>(uid);
  buf->st_gid = static_cast<gid_t>(gid);
  buf->st_mode = static_cast<mode_t>(mode);
  // Taken from data_size and not from the header's size field, which for a "#1/" member also
  // counts the name.
  buf->st_size = h->data_size;
  return 0;
}

// ---------------------------------------------------------------------------
// Symbol map and long names.

namespace {

bool read_member_data(kox *abfd, member_header_data *h, unsigned char **out)
{
  auto *data = static_cast<unsigned char *>(kox_alloc(abfd, h->data_size));
  if (data == nullptr)
    return false;
  // The header has promised these bytes, so a short read is a malformed archive here, not the end
  // of the walk as it is for a header.
  if (!read_exactly(abfd, data, h->data_size)) {
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_malformed_archive);
    return false;
  }
  *out = data;
  return true;
}

// Reads the map member at the current position: its header and data,
// which must hold at least the leading count word.
bool read_map_member(kox *abfd, member_header_data **h, unsigned char **raw)
{
  *h = static_cast<member_header_data *>(_kox_generic_read_ar_hdr(abfd));
  if (*h == nullptr || !read_member_data(abfd, *h, raw))
    return false;
  // Both map readers subtract 4 from data_size, which would wrap around for a smaller member.
  if ((*h)->data_size < 4) {
    kox_set_error(kox_error_malformed_archive);
    return false;
  }
  return true;
}

// Layout: a word with the byte length of the entries, the entries of 8 bytes each (name offset,
// member position), a word with the string length, then the strings. Words are in the target's
// byte order. The count and the map flag are set at the very end, so a refused map is not visible
// as a usable one.
bool do_slurp_bsd_armap(kox *abfd)
{
  member_header_data *h;
  unsigned char *raw;
  if (!read_map_member(abfd, &h, &raw))
    return false;
  byte_reader v(raw, h->data_size);
  uint32_t count = H_GET_32(abfd, raw) / 8;
  if (uint64_t{count} * 8 > h->data_size - 4) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  // With two symbols the first word is 16, the entries fill bytes 4 to 19, the string length is at
  // 20 and the strings start at 24.
  uint64_t strpos = 4 + uint64_t{count} * 8 + 4;
  if (!v.contains(strpos - 4, 4)) {
    kox_set_error(kox_error_malformed_archive);
    return false;
  }
  uint32_t strsize = H_GET_32(abfd, raw + strpos - 4);
  if (!v.contains(strpos, strsize)) {
    kox_set_error(kox_error_malformed_archive);
    return false;
  }
  byte_reader strs(raw + strpos, strsize);
  archive_data *ar = kox_ardata(abfd);
  ar->map_symbols = static_cast<map_symbol *>(
      _kox_alloc_array(abfd, count ? count : 1, sizeof(map_symbol), false));
  if (ar->map_symbols == nullptr)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char *e = raw + 4 + i * 8;
    // The offset comes from the file, so the lookup goes through the reader limited to the string
    // area; null makes the whole map malformed.
    const char *name = strs.cstr_at(H_GET_32(abfd, e));
    if (name == nullptr) {
      kox_set_error(kox_error_malformed_archive);
      return false;
    }
    ar->map_symbols[i].name = name;
    ar->map_symbols[i].file_offset = H_GET_32(abfd, e + 4);
  }
  ar->map_symbol_count = count;
  ar->first_file_pos = round_even(kox_tell(abfd));
  abfd->has_symbol_map = true;
  return true;
}

// Layout: a symbol count, that many member positions, then the names one after another. The words
// are big-endian whatever the target, and a name belongs to the position with the same index.
bool do_slurp_coff_armap(kox *abfd)
{
  member_header_data *h;
  unsigned char *raw;
  if (!read_map_member(abfd, &h, &raw))
    return false;
  byte_reader v(raw, h->data_size);
  uint32_t count = kox_getb32(raw);
  if (uint64_t{count} * 4 > h->data_size - 4) {
    kox_set_error(kox_error_malformed_archive);
    return false;
  }
  archive_data *ar = kox_ardata(abfd);
  ar->map_symbols = static_cast<map_symbol *>(
      _kox_alloc_array(abfd, count ? count : 1, sizeof(map_symbol), false));
  if (ar->map_symbols == nullptr)
    return false;
  // Names carry no offsets, so each one is found by stepping over the one before it and its NUL.
  // With three symbols the first name starts at 4 + 12 = 16.
  uint64_t strpos = 4 + uint64_t{count} * 4;
  for (uint32_t i = 0; i < count; ++i) {
    const char *name = v.cstr_at(strpos);
    if (name == nullptr) {
      kox_set_error(kox_error_malformed_archive);
      return false;
    }
    ar->map_symbols[i].name = name;
    ar->map_symbols[i].file_offset = kox_getb32(raw + 4 + i * 4);
    strpos += strlen(name) + 1;
  }
  ar->map_symbol_count = count;
  ar->first_file_pos = round_even(kox_tell(abfd));
  abfd->has_symbol_map = true;
  // A second map member (PE import libraries) follows the first.
  char next[AR_HDR_SIZE];
  // Looks ahead without restoring the position; _kox_slurp_extended_name_table seeks to
  // first_file_pos itself. A short read just means that no further member follows.
  if (kox_seek(abfd, ar->first_file_pos, SEEK_SET) == 0 &&
      kox_bread(next, AR_HDR_SIZE, abfd) == AR_HDR_SIZE && next[0] == '/' && next[1] == ' ') {
    long long size = parse_field(next + SIZE_OFF, SIZE_LEN, 10);
    if (size < 0) {
      kox_set_error(kox_error_malformed_archive);
      return false;
    }
    // Skips header and data rounded up to even: a size of 101 adds 162.
    ar->first_file_pos += (size + AR_HDR_SIZE + 1) & ~1LL;
  }
  return true;
}

} // namespace

// Expects the position just after the archive magic and picks the map format by the first member's
// full 16-byte name. An archive without members and one whose first member is no map both succeed;
// in the second case the map flag is cleared.
bool kox_slurp_armap(kox *abfd)
{
  char nextname[17];
  kox_size_type i = kox_bread(nextname, 16, abfd);
  if (i == 0)
    return true;
  if (i != 16)
    return false;
  // Steps back over the name because the map readers read the whole header again.
  if (kox_seek(abfd, -16, SEEK_CUR) != 0)
    return false;
  if (memcmp(nextname, "__.SYMDEF       ", 16) == 0 ||
      memcmp(nextname, "__.SYMDEF/      ", 16) == 0)
    return do_slurp_bsd_armap(abfd);
  if (memcmp(nextname, "/               ", 16) == 0)
    return do_slurp_coff_armap(abfd);
  if (memcmp(nextname, "/SYM64/         ", 16) == 0) {
    kox_set_error(kox_error_wrong_format);
    return false;
  }
  abfd->has_symbol_map = false;
  return true;
}

// Must run after the map was read, since it looks for the table at first_file_pos. If the member
// there is something else, first_file_pos stays put and that member is the first one of the walk.
bool _kox_slurp_extended_name_table(kox *abfd)
{
  archive_data *ar = kox_ardata(abfd);
  char nextname[17];
  if (kox_seek(abfd, ar->first_file_pos, SEEK_SET) != 0)
    return false;
  if (kox_bread(nextname, 16, abfd) != 16) {
    ar->long_name_table = nullptr;
    return true;
  }
  if (kox_seek(abfd, -16, SEEK_CUR) != 0)
    return false;
  if (memcmp(nextname, "ARFILENAMES/    ", 16) != 0 &&
      memcmp(nextname, "//              ", 16) != 0) {
    ar->long_name_table = nullptr;
    return true;
  }
  auto *h = static_cast<member_header_data *>(_kox_generic_read_ar_hdr(abfd));
  if (h == nullptr)
    return false;
  unsigned char *raw;
  if (!read_member_data(abfd, h, &raw)) {
    ar->long_name_table = nullptr;
    return false;
  }
  auto *table = reinterpret_cast<char *>(raw);
  // Turns the table into terminated strings in place, so offsets stay valid: "foo.o/" and its
  // newline become "foo.o" and two NULs. A backslash becomes a slash.
  for (kox_size_type k = 0; k < h->data_size; ++k) {
    if (table[k] == '\n') {
      if (k > 0 && table[k - 1] == '/')
        table[k - 1] = 0;
      table[k] = 0;
    } else if (table[k] == '\\') {
      table[k] = '/';
    }
  }
  // The last name may lack its newline; keep the table terminated.
  if (h->data_size > 0 && table[h->data_size - 1] != 0) {
    char *t = static_cast<char *>(kox_alloc(abfd, h->data_size + 1));
    if (t == nullptr)
      return false;
    memcpy(t, table, h->data_size);
    t[h->data_size] = 0;
    table = t;
  }
  ar->long_name_table = table;
  // The size leaves out an added terminator, so an accepted name offset points at a byte that came
  // from the file.
  ar->long_name_size = h->data_size;
  ar->first_file_pos = round_even(kox_tell(abfd));
  return true;
}

const kox_target *kox_generic_archive_p(kox *abfd)
{
  char armag[SARMAG + 1];
  if (!read_exactly(abfd, armag, SARMAG)) {
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  if (memcmp(armag, ARMAG, SARMAG) != 0 && memcmp(armag, ARMAGB, SARMAG) != 0) {
    kox_set_error(kox_error_wrong_format);
    return nullptr;
  }
  // A refusal puts back the archive state of an earlier vector's match:
  // its archive data and whether it has a symbol map.
  void *saved = abfd->format_data;
  const bool saved_map = abfd->has_symbol_map;
  auto *ar = static_cast<archive_data *>(kox_zalloc(abfd, sizeof(archive_data)));
  if (ar == nullptr) {
    abfd->format_data = saved;
    return nullptr;
  }
  abfd->format_data = ar;
  // The map and name-table readers move this forward past their own members, so it has to hold the
  // position after the magic before they are called.
  ar->first_file_pos = SARMAG;
  if (!KOX_SEND(abfd, slurp_armap, (abfd)) || !KOX_SEND(abfd, slurp_extended_name_table, (abfd))) {
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_wrong_format);
    abfd->has_symbol_map = saved_map;
    abfd->format_data = saved;
    return nullptr;
  }
  // An archive with a map is expected to hold objects, so the first member is tried with this
  // vector. If it turns out to be an object of another target, this vector refuses the archive. A
  // first member that is no object, or no member at all, does not count against it.
  if (abfd->has_symbol_map) {
    kox *first = kox_openr_next_archived_file(abfd, nullptr);
    if (first != nullptr) {
      first->default_target_used = false;
      first->target_vector = abfd->target_vector;
      if (!abfd->accept_foreign_members && kox_check_format(first, kox_object) &&
          first->target_vector != abfd->target_vector) {
        kox_set_error(kox_error_wrong_object_format);
        // The members are found through format_data, so they must be closed before the earlier
        // archive data is put back.
        _kox_archive_close_members(abfd);
        abfd->has_symbol_map = saved_map;
        abfd->format_data = saved;
        return nullptr;
      }
    }
  }
  return abfd->target_vector;
}

// ---------------------------------------------------------------------------
// Writing.

bool _kox_generic_mkarchive(kox *abfd)
{
  auto *ar = static_cast<archive_data *>(kox_zalloc(abfd, sizeof(archive_data)));
  if (ar == nullptr)
    return false;
  abfd->format_data = ar;
  return true;
}

// Only records the start of the chain linked through next_member; headers, map and data are made
// when the archive's contents are written.
bool kox_set_archive_head(kox *output, kox *new_head)
{
  output->first_member = new_head;
  return true;
}

namespace {

const char *base_name(const char *path)
{
  const char *s = strrchr(path, '/');
  return s ? s + 1 : path;
}

// Puts TEXT left-aligned into a blank-padded header field.
void put_field(char *hdr, unsigned off, unsigned len, const std::string &text)
{
  // Text longer than the field is cut at LEN, so it cannot spill into the next field, and no
  // terminator is written.
  memset(hdr + off, ' ', len);
  memcpy(hdr + off, text.data(), text.size() < len ? text.size() : len);
}

// F must contain exactly one conversion, for a long long. The buffer holds any 64-bit decimal
// number, with sign and terminator.
std::string fmt(const char *f, long long v)
{
  char buf[32];
  snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Works in two passes over the members: one adds up the size, the other fills the table and points
// the headers into it. Members need their headers by now, and no table is made when every name
// fits or traditional output is asked for, which gives a length of 0.
bool construct_extended_name_table(kox *abfd, bool trailing_slash, char **tabloc,
                                   kox_size_type *tablen)
{
  unsigned maxname = abfd->target_vector->ar_max_namelen;
  kox_size_type total = 0;
  for (kox *cur = abfd->first_member; cur != nullptr; cur = cur->next_member) {
    const char *normal = base_name(cur->filename);
    size_t thislen = strlen(normal);
    // This test and the one in the second loop must agree, as the table is allocated at exactly
    // the size counted here.
    if (thislen > maxname && (abfd->flags & KOX_TRADITIONAL_OUTPUT) == 0)
      total += static_cast<kox_size_type>(thislen + 1 + (trailing_slash ? 1 : 0));
  }
  *tabloc = nullptr;
  *tablen = 0;
  if (total == 0)
    return true;
  auto *table = static_cast<char *>(kox_zalloc(abfd, total));
  if (table == nullptr)
    return false;
  kox_size_type at = 0;
  for (kox *cur = abfd->first_member; cur != nullptr; cur = cur->next_member) {
    const char *normal = base_name(cur->filename);
    size_t thislen = strlen(normal);
    if (thislen <= maxname || (abfd->flags & KOX_TRADITIONAL_OUTPUT) != 0)
      continue;
    auto *h = kox_member_header(cur);
    memcpy(table + at, normal, thislen);
    kox_size_type off = at;
    at += static_cast<kox_size_type>(thislen);
    if (trailing_slash)
      table[at++] = '/';
    table[at++] = '\n';
    // The reference is the pad character and the name's offset. A first name of 19 characters
    // takes 21 bytes with slash and newline, so the second long name is referred to by 21.
    // put_field blanks the whole name field first, replacing whatever the truncation step left
    // there.
    std::string ref = std::string(1, cur->target_vector->ar_pad_char) + fmt("%-lld", off);
    put_field(h->raw_header, NAME_OFF, NAME_LEN, ref);
  }
  *tabloc = table;
  *tablen = total;
  return true;
}

// Copies data_size bytes from the start of the member in pieces of at most 8192. An odd size is
// followed by a newline that the size does not count; member_positions reckons with that byte.
bool write_header_and_data(kox *arch, kox *cur)
{
  member_header_data *h = kox_member_header(cur);
  if (kox_bwrite(h->raw_header, AR_HDR_SIZE, arch) != AR_HDR_SIZE)
    return false;
  if (kox_seek(cur, 0, SEEK_SET) != 0)
    return false;
  kox_size_type remaining = h->data_size;
  char buf[8192];
  while (remaining > 0) {
    kox_size_type amt = remaining < sizeof buf ? remaining : sizeof buf;
    if (!read_exactly(cur, buf, amt)) {
      if (kox_get_error() != kox_error_system_call)
        kox_set_error(kox_error_malformed_archive);
      return false;
    }
    if (kox_bwrite(buf, amt, arch) != amt)
      return false;
    remaining -= amt;
  }
  if ((h->data_size & 1) != 0 && kox_bwrite("\n", 1, arch) != 1)
    return false;
  return true;
}

// One symbol of a map to be written. The map writers get an array of these as an untyped pointer,
// in the order in which the names are to appear.
struct map_output_entry {
  char **name;
  kox *member;
  // Byte offset of the name in the string area; the BSD map stores it, the COFF map relies on the
  // order alone.
  uint32_t name_index;
};

// Member header positions for the map: first member after the archive
// magic, the map member and the long-name table.
std::vector<file_ptr> member_positions(kox *arch, file_ptr first)
{
  std::vector<file_ptr> pos;
  for (kox *cur = arch->first_member; cur != nullptr; cur = cur->next_member) {
    pos.push_back(first);
    // Must match what write_header_and_data puts out: 101 bytes of data take 60 + 102 = 162. A
    // difference here would make every later map entry point beside its header.
    first += AR_HDR_SIZE + round_even(kox_member_header(cur)->data_size);
  }
  return pos;
}

file_ptr position_of(kox *arch, const std::vector<file_ptr> &pos, kox *member)
{
  size_t i = 0;
  for (kox *cur = arch->first_member; cur != nullptr; cur = cur->next_member, ++i)
    if (cur == member)
      return pos[i];
  return 0;
}

// Collects the symbols that members define and hands them to the target's map writer. This comes
// before the name table and the members are written, so the positions in the map are computed in
// advance from the member sizes.
bool compute_and_write_armap(kox *arch, unsigned elength)
{
  // From here on the length covers the whole table member: 21 bytes become 60 + 21 rounded up to
  // 82, and no table stays 0.
  elength = static_cast<unsigned>(elength != 0 ? round_even(elength + AR_HDR_SIZE) : 0);
  while (arch->first_member != nullptr && strcmp(arch->first_member->filename, "__.SYMDEF") == 0)
    arch->first_member = arch->first_member->next_member;
  std::vector<map_output_entry> map;
  std::vector<char *> names;
  uint32_t stridx = 0;
  bool ok = true;
  for (kox *cur = arch->first_member; cur != nullptr && ok; cur = cur->next_member) {
    // Members that are not objects or have no symbols add nothing to the map, and they are no
    // error.
    if (!kox_check_format(cur, kox_object) || (cur->flags & KOX_HAS_SYMBOLS) == 0)
      continue;
    long storage = kox_get_symtab_upper_bound(cur);
    if (storage < 0) {
      ok = false;
      break;
    }
    // The bound is a number of bytes, hence the division; one more slot is added on top.
    std::vector<kox_symbol *> syms(static_cast<size_t>(storage) / sizeof(kox_symbol *) + 1);
    long count = kox_canonicalize_symtab(cur, syms.data());
    if (count < 0) {
      ok = false;
      break;
    }
    for (long k = 0; k < count; ++k) {
      kox_symbol *s = syms[static_cast<size_t>(k)];
      uint32_t flags = s->flags;
      // A map entry needs a definition others can link to: global, weak, indirect or common.
      // Undefined symbols are left out even if they carry such a flag.
      if (((flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK | KOX_SYM_INDIRECT)) != 0 ||
           kox_is_com_section(s->section)) &&
          !kox_is_und_section(s->section)) {
        // The name is copied because the member's cached symbols are released before the map is
        // written.
        char *copy = pool_copy(arch, s->name, strlen(s->name));
        if (copy == nullptr) {
          ok = false;
          break;
        }
        names.push_back(copy);
        map.push_back({nullptr, cur, stridx});
        // Offsets count the terminators: "main" is at 0, "foo" at 5, and the total is 9.
        stridx += static_cast<uint32_t>(strlen(s->name) + 1);
      }
    }
    if (ok && !KOX_SEND(cur, free_cached_info, (cur)))
      ok = false;
  }
  // Pointers into NAMES are taken only now, because adding to the vector may move its elements.
  for (size_t k = 0; k < map.size(); ++k)
    map[k].name = &names[k];
  if (!ok)
    return false;
  return KOX_SEND(
      arch, write_armap,
      (arch, elength, map.data(), static_cast<unsigned>(map.size()), static_cast<int>(stridx)));
}

} // namespace

bool _kox_archive_bsd_construct_extended_name_table(kox *abfd, char **tabloc, kox_size_type *tablen,
                                                    const char **name)
{
  *name = "ARFILENAMES/";
  return construct_extended_name_table(abfd, false, tabloc, tablen);
}

bool _kox_archive_coff_construct_extended_name_table(kox *abfd, char **tabloc,
                                                     kox_size_type *tablen, const char **name)
{
  *name = "//";
  return construct_extended_name_table(abfd, true, tabloc, tablen);
}

// Writes the name and at most one pad character straight into the header, so the rest of the name
// field must be blank beforehand and ar_max_namelen must not exceed its 16 bytes. With a limit of
// 15, a name of 20 characters is cut to 15 and gets no pad character.
void kox_bsd_truncate_arname(kox *abfd, const char *pathname, char *arhdr)
{
  const char *filename = base_name(pathname);
  size_t maxlen = abfd->target_vector->ar_max_namelen;
  size_t length = strlen(filename);
  if (length > maxlen)
    length = maxlen;
  memcpy(arhdr, filename, length);
  if (length < maxlen)
    arhdr[length] = abfd->target_vector->ar_pad_char;
}

void kox_dont_truncate_arname(kox *abfd, const char *pathname, char *arhdr)
{
  if (abfd->flags & KOX_TRADITIONAL_OUTPUT) {
    kox_bsd_truncate_arname(abfd, pathname, arhdr);
    return;
  }
  const char *filename = base_name(pathname);
  size_t maxlen = abfd->target_vector->ar_max_namelen;
  size_t length = strlen(filename);
  // A name over the limit is not cut but left out: the field stays blank until
  // construct_extended_name_table writes a reference into it, so that step has to come later.
  if (length <= maxlen)
    memcpy(arhdr, filename, length);
  // A name of exactly the limit still gets its pad character if the field has room, such as 15
  // characters with a limit of 15.
  if (length < maxlen || (length == maxlen && length < NAME_LEN))
    arhdr[length] = abfd->target_vector->ar_pad_char;
}

void kox_vel_truncate_arname(kox *abfd, const char *pathname, char *arhdr)
{
  const char *filename = base_name(pathname);
  size_t maxlen = abfd->target_vector->ar_max_namelen;
  size_t length = strlen(filename);
  if (length <= maxlen) {
    memcpy(arhdr, filename, length);
  } else {
    // A cut name keeps its ".o" at the end.
    memcpy(arhdr, filename, maxlen);
    // With a limit of 15, "averylongfilename.o" becomes "averylongfile.o".
    if (length >= 2 && filename[length - 2] == '.' && filename[length - 1] == 'o' && maxlen >= 2) {
      arhdr[maxlen - 2] = '.';
      arhdr[maxlen - 1] = 'o';
    }
    length = maxlen;
  }
  if (length < NAME_LEN)
    arhdr[length] = abfd->target_vector->ar_pad_char;
}

// Builds the header of a file on disk from its stat data, with the name field left blank for the
// target's truncate_arname. The extra byte allocated keeps the header terminated as a string.
char *kox_special_undocumented_glue(kox *abfd, const char *filename)
{
  struct stat status;
  if (stat(filename, &status) != 0) {
    kox_set_error(kox_error_system_call);
    return nullptr;
  }
  auto *hdr = static_cast<char *>(kox_zalloc(abfd, AR_HDR_SIZE + 1));
  if (hdr == nullptr)
    return nullptr;
  memset(hdr, ' ', AR_HDR_SIZE);
  put_field(hdr, DATE_OFF, DATE_LEN, fmt("%-12lld", static_cast<long long>(status.st_mtime)));
  put_field(hdr, UID_OFF, UID_LEN, fmt("%lld", static_cast<long long>(status.st_uid)));
  put_field(hdr, GID_OFF, GID_LEN, fmt("%lld", static_cast<long long>(status.st_gid)));
  put_field(hdr, MODE_OFF, MODE_LEN, fmt("%-8llo", static_cast<long long>(status.st_mode)));
  put_field(hdr, SIZE_OFF, SIZE_LEN, fmt("%-10lld", static_cast<long long>(status.st_size)));
  memcpy(hdr + FMAG_OFF, ARFMAG, 2);
  return hdr;
}

namespace {

// The header of a member that was not read from an archive.
member_header_data *header_for(kox *arch, kox *cur)
{
  char *raw;
  // Contents in memory have no file to ask, so the header takes the current time, the calling user
  // and group, and mode 0644.
  if (cur->flags & KOX_CONTENTS_IN_MEMORY) {
    auto *bim = static_cast<kox_memory_contents *>(cur->stream);
    raw = static_cast<char *>(kox_zalloc(arch, AR_HDR_SIZE + 1));
    if (raw == nullptr)
      return nullptr;
    memset(raw, ' ', AR_HDR_SIZE);
    put_field(raw, DATE_OFF, DATE_LEN, fmt("%-12lld", static_cast<long long>(time(nullptr))));
    put_field(raw, UID_OFF, UID_LEN, fmt("%lld", static_cast<long long>(getuid())));
    put_field(raw, GID_OFF, GID_LEN, fmt("%lld", static_cast<long long>(getgid())));
    put_field(raw, MODE_OFF, MODE_LEN, fmt("%-8llo", 0644LL));
    put_field(raw, SIZE_OFF, SIZE_LEN, fmt("%-10lld", bim ? bim->size : 0LL));
    memcpy(raw + FMAG_OFF, ARFMAG, 2);
  } else {
    raw = kox_special_undocumented_glue(arch, cur->filename);
    if (raw == nullptr)
      return nullptr;
  }
  auto *h = static_cast<member_header_data *>(kox_zalloc(arch, sizeof(member_header_data)));
  if (h == nullptr)
    return nullptr;
  h->raw_header = raw;
  // The size is read back from the text just written, so both kinds of member get data_size in the
  // same way.
  long long size = parse_field(raw + SIZE_OFF, SIZE_LEN, 10);
  h->data_size = static_cast<kox_size_type>(size < 0 ? 0 : size);
  return h;
}

} // namespace

// The order is fixed: headers first, since the name table writes into them; then the table's
// contents, since the map needs its length; then output as magic, map, table and members. The
// map's date comes last, when the file has stopped growing.
bool _kox_write_archive_contents(kox *arch)
{
  bool hasobjects = false;
  for (kox *cur = arch->first_member; cur != nullptr; cur = cur->next_member) {
    if (cur->direction == write_direction || cur->direction == both_direction) {
      kox_set_error(kox_error_invalid_operation);
      return false;
    }
    if (cur->member_header == nullptr) {
      member_header_data *h = header_for(arch, cur);
      if (h == nullptr)
        return false;
      cur->member_header = h;
      KOX_SEND(arch, truncate_arname, (arch, cur->filename, h->raw_header));
    } else {
      // A member taken from another archive keeps its header but gets its
      // name written again: its old long-name offset means nothing here.
      member_header_data *h = kox_member_header(cur);
      char *copy = pool_copy(arch, h->raw_header, AR_HDR_SIZE);
      if (copy == nullptr)
        return false;
      // Only the name is blanked; date, owner, mode and size carry over.
      memset(copy, ' ', NAME_LEN);
      h->raw_header = copy;
      KOX_SEND(arch, truncate_arname, (arch, cur->filename, h->raw_header));
    }
    if (arch->has_symbol_map && !hasobjects && kox_check_format(cur, kox_object))
      hasobjects = true;
  }
  char *etable = nullptr;
  kox_size_type elength = 0;
  const char *ename = nullptr;
  if (!KOX_SEND(arch, construct_extended_name_table, (arch, &etable, &elength, &ename)))
    return false;
  if (kox_seek(arch, 0, SEEK_SET) != 0 || kox_bwrite(ARMAG, SARMAG, arch) != SARMAG)
    return false;
  // A requested map is written only if at least one member is an object.
  bool makemap = arch->has_symbol_map && hasobjects;
  if (makemap && !compute_and_write_armap(arch, elength))
    return false;
  if (elength != 0) {
    char hdr[AR_HDR_SIZE];
    memset(hdr, ' ', AR_HDR_SIZE);
    put_field(hdr, NAME_OFF, NAME_LEN, ename);
    // The size field includes the padding: a table of 21 bytes is announced as 22 and followed by
    // a newline. This agrees with the rounded length used for the map's positions.
    put_field(hdr, SIZE_OFF, SIZE_LEN, fmt("%-10lld", static_cast<long long>(round_even(elength))));
    memcpy(hdr + FMAG_OFF, ARFMAG, 2);
    if (kox_bwrite(hdr, AR_HDR_SIZE, arch) != AR_HDR_SIZE ||
        kox_bwrite(etable, elength, arch) != elength)
      return false;
    if ((elength & 1) != 0 && kox_bwrite("\n", 1, arch) != 1)
      return false;
  }
  for (kox *cur = arch->first_member; cur != nullptr; cur = cur->next_member)
    if (!write_header_and_data(arch, cur))
      return false;
  if (makemap) {
    // An update that returns false has just rewritten the date, which changes the file's time
    // again, so it is checked anew, at most five times.
    for (int tries = 0; tries < 5; ++tries) {
      if (KOX_SEND(arch, update_armap_timestamp, (arch)))
        break;
      _kox_error_handler(_("Warning: writing archive was slow: rewriting timestamp\n"));
    }
  }
  return true;
}

bool coff_write_armap(kox *arch, unsigned elength, void *vmap, unsigned symbol_count, int stridx)
{
  auto *map = static_cast<map_output_entry *>(vmap);
  // With the symbols "main" and "foo" this is 4 + 8 + 9 = 21, padded to 22. The padding is counted
  // in the header's size and written as a NUL after the names.
  uint32_t mapsize = 4 + 4 * symbol_count + static_cast<uint32_t>(stridx);
  bool padit = (mapsize & 1) != 0;
  if (padit)
    ++mapsize;
  char hdr[AR_HDR_SIZE];
  memset(hdr, ' ', AR_HDR_SIZE);
  hdr[0] = '/';
  put_field(hdr, DATE_OFF, DATE_LEN, fmt("%lld", static_cast<long long>(time(nullptr))));
  put_field(hdr, UID_OFF, UID_LEN, "0");
  put_field(hdr, GID_OFF, GID_LEN, "0");
  put_field(hdr, MODE_OFF, MODE_LEN, fmt("%-7llo", 0LL));
  put_field(hdr, SIZE_OFF, SIZE_LEN, fmt("%-10lld", mapsize));
  memcpy(hdr + FMAG_OFF, ARFMAG, 2);
  if (kox_bwrite(hdr, AR_HDR_SIZE, arch) != AR_HDR_SIZE ||
      !kox_write_bigendian_4byte_int(arch, symbol_count))
    return false;
  // The map is the first member and ELENGTH already includes the table's header and padding. With
  // a 22-byte map and no table the first member header is at 8 + 60 + 22 = 90.
  std::vector<file_ptr> pos = member_positions(arch, SARMAG + AR_HDR_SIZE + mapsize + elength);
  for (unsigned k = 0; k < symbol_count; ++k)
    if (!kox_write_bigendian_4byte_int(
            arch, static_cast<uint32_t>(position_of(arch, pos, map[k].member))))
      return false;
  for (unsigned k = 0; k < symbol_count; ++k) {
    const char *name = *map[k].name;
    kox_size_type len = static_cast<kox_size_type>(strlen(name) + 1);
    if (kox_bwrite(name, len, arch) != len)
      return false;
  }
  if (padit && kox_bwrite("", 1, arch) != 1)
    return false;
  return true;
}

bool bsd_write_armap(kox *arch, unsigned elength, void *vmap, unsigned orl_count, int stridx)
{
  auto *map = static_cast<map_output_entry *>(vmap);
  uint32_t padded = static_cast<uint32_t>(round_even(stridx));
  uint32_t ranlibsize = orl_count * 8;
  // The 8 covers the two length words. For "main" and "foo" the entries take 16 bytes and the
  // strings 9, padded to 10, so the map has 34 bytes.
  uint32_t mapsize = ranlibsize + padded + 8;
  struct stat statbuf;
  kox_stat(arch, &statbuf);
  archive_data *ar = kox_ardata(arch);
  // The date is set a minute ahead of the file's time because writing the map and the members will
  // still move that time on. _kox_archive_bsd_update_armap_timestamp later tests whether the
  // minute was enough.
  ar->map_timestamp = static_cast<int32_t>(statbuf.st_mtime + 60);
  // The map is the first member, so its date field is at byte 8 + 16 = 24, where it can be
  // overwritten later without touching the rest.
  ar->map_date_position = SARMAG + DATE_OFF;
  char hdr[AR_HDR_SIZE];
  memset(hdr, ' ', AR_HDR_SIZE);
  put_field(hdr, NAME_OFF, NAME_LEN, "__.SYMDEF");
  put_field(hdr, DATE_OFF, DATE_LEN, fmt("%lld", ar->map_timestamp));
  put_field(hdr, UID_OFF, UID_LEN, fmt("%lld", static_cast<long long>(getuid())));
  put_field(hdr, GID_OFF, GID_LEN, fmt("%lld", static_cast<long long>(getgid())));
  put_field(hdr, SIZE_OFF, SIZE_LEN, fmt("%-10lld", mapsize));
  memcpy(hdr + FMAG_OFF, ARFMAG, 2);
  if (kox_bwrite(hdr, AR_HDR_SIZE, arch) != AR_HDR_SIZE)
    return false;
  unsigned char word[4];
  H_PUT_32(arch, ranlibsize, word);
  if (kox_bwrite(word, 4, arch) != 4)
    return false;
  std::vector<file_ptr> pos = member_positions(arch, SARMAG + AR_HDR_SIZE + mapsize + elength);
  for (unsigned k = 0; k < orl_count; ++k) {
    unsigned char buf[8];
    H_PUT_32(arch, map[k].name_index, buf);
    H_PUT_32(arch, static_cast<uint32_t>(position_of(arch, pos, map[k].member)), buf + 4);
    if (kox_bwrite(buf, 8, arch) != 8)
      return false;
  }
  H_PUT_32(arch, padded, word);
  if (kox_bwrite(word, 4, arch) != 4)
    return false;
  for (unsigned k = 0; k < orl_count; ++k) {
    const char *name = *map[k].name;
    kox_size_type len = static_cast<kox_size_type>(strlen(name) + 1);
    if (kox_bwrite(name, len, arch) != len)
      return false;
  }
  if ((stridx & 1) != 0 && kox_bwrite("", 1, arch) != 1)
    return false;
  return true;
}

// True means that no further pass is needed, which includes failures, as those are reported and
// not retried. False means that a new date was written. A date of 1060 with a file time of 1075 is
// replaced by 1135, and the next call finds the file older and returns true.
bool _kox_archive_bsd_update_armap_timestamp(kox *arch)
{
  struct stat archstat;
  // Buffered output has to reach the file first, or the time read next would be from before the
  // last write.
  kox_flush(arch);
  if (kox_stat(arch, &archstat) == -1) {
    kox_perror(_("Reading archive file mod timestamp"));
    return true;
  }
  archive_data *ar = kox_ardata(arch);
  if (archstat.st_mtime <= ar->map_timestamp)
    return true;
  ar->map_timestamp = static_cast<int32_t>(archstat.st_mtime + 60);
  char field[DATE_LEN + 1];
  memset(field, ' ', DATE_LEN);
  std::string t = fmt("%lld", ar->map_timestamp);
  memcpy(field, t.data(), t.size() < DATE_LEN ? t.size() : DATE_LEN);
  if (kox_seek(arch, ar->map_date_position, SEEK_SET) != 0 ||
      kox_bwrite(field, DATE_LEN, arch) != DATE_LEN) {
    kox_perror(_("Writing updated armap timestamp"));
    return true;
  }
  return false;
}

// Sets the archive entries for the COFF style. Some belong together: kox_dont_truncate_arname
// leaves long names blank and the table constructor fills them in. The BSD date update does not
// fit here, since coff_write_armap records neither a date nor its position.
void _kox_archive_fill_coff_vector(kox_target *v)
{
  v->check_format[kox_archive] = kox_generic_archive_p;
  v->set_format[kox_archive] = _kox_generic_mkarchive;
  v->write_contents[kox_archive] = _kox_write_archive_contents;
  v->slurp_armap = kox_slurp_armap;
  v->slurp_extended_name_table = _kox_slurp_extended_name_table;
  v->construct_extended_name_table = _kox_archive_coff_construct_extended_name_table;
  v->truncate_arname = kox_dont_truncate_arname;
  v->write_armap = coff_write_armap;
  v->read_ar_hdr = _kox_generic_read_ar_hdr;
  v->openr_next_archived_file = kox_generic_openr_next_archived_file;
  v->get_elt_at_index = _kox_generic_get_elt_at_index;
  v->stat_arch_elt = kox_generic_stat_arch_elt;
  kox_stub_true(v->update_armap_timestamp);
}
