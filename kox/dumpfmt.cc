// Shared pieces of the text dump formats.
#include "kox/dumpfmt.h"

#include <cstdio>

#include "utility/safe-ctype.h"

// Gives the text dump formats their common steps: buffered character input, an address-ordered
// list of byte runs, hex conversion and cached section contents. The reader starts with an empty
// buffer, so the first get() fills it; get_n() is built on get() and relies on its failed flag.
// List entries, their data and cached contents are allocated through the kox handle. A failed seek
// sets eof too, so get() then returns -1 without reading.
dump_char_reader::dump_char_reader(kox *h, file_ptr start) : abfd(h), pos(start)
{
  if (kox_seek(abfd, start, SEEK_SET) != 0)
    failed = eof = true;
}

int dump_char_reader::get()
{
  if (at == len) {
    if (eof)
      return -1;
    // Cleared first so that the code fetched after an empty read belongs to this read and not to
    // an earlier call.
    kox_set_error(kox_error_no_error);
    kox_size_type got = kox_bread(buf, sizeof buf, abfd);
    if (got == static_cast<kox_size_type>(-1) || got == 0) {
      eof = true;
      kox_error_type e = kox_get_error();
      if (got != 0 || (e != kox_error_no_error && e != kox_error_file_truncated))
        failed = true;
      return -1;
    }
    len = got;
    at = 0;
  }
  ++pos;
  return buf[at++];
}

bool dump_char_reader::get_n(std::string *out, size_t n)
{
  out->clear();
  for (size_t i = 0; i < n; ++i) {
    int c = get();
    if (c < 0) {
      // A read error keeps its own code; only a plain end of file is reported as truncation.
      if (!failed)
        kox_set_error(kox_error_file_truncated);
      return false;
    }
    *out += static_cast<char>(c);
  }
  return true;
}

std::string _kox_dump_char_text(int c)
{
  char buf[8];
  if (ISPRINT(c))
    snprintf(buf, sizeof buf, "%c", c);
  else
    snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(c & 0xff));
  return buf;
}

bool _kox_dump_record_bytes(kox *abfd, dump_data_list *list, kox_vma where, const void *data,
                            kox_size_type count)
{
  auto *copy = static_cast<unsigned char *>(kox_alloc(abfd, count));
  auto *n = static_cast<dump_data_entry *>(kox_alloc(abfd, sizeof(dump_data_entry)));
  if (copy == nullptr || n == nullptr)
    return false;
  memcpy(copy, data, count);
  n->data = copy;
  n->where = where;
  n->size = count;
  n->next = nullptr;
  if (list->tail == nullptr) {
    list->head = list->tail = n;
  } else if (where >= list->tail->where) {
    list->tail->next = n;
    list->tail = n;
  } else {
    // WHERE is below the tail here, so the loop stops at the tail at the latest and the tail
    // pointer stays right.
    dump_data_entry **pp = &list->head;
    while (*pp != nullptr && (*pp)->where < where)
      pp = &(*pp)->next;
    n->next = *pp;
    *pp = n;
  }
  return true;
}

// NBYTES may be at most 4, the width of VALUE: 0x1234 with 2 appends "1234", with 3 "001234".
void _kox_dump_put_hex(std::string *out, uint32_t value, int nbytes)
{
  static const char digits[] = "0123456789ABCDEF";
  for (int i = nbytes - 1; i >= 0; --i) {
    unsigned b = (value >> (8 * i)) & 0xff;
    *out += digits[b >> 4];
    *out += digits[b & 0xf];
  }
}

bool _kox_dump_write(kox *abfd, const std::string &text)
{
  return kox_bwrite(text.data(), static_cast<kox_size_type>(text.size()), abfd) == text.size();
}

unsigned _kox_dump_hex_byte(const char *p)
{
  return hex_value(p[0]) << 4 | hex_value(p[1]);
}

bool _kox_dump_cached_contents(kox *abfd, kox_section *section, void *location, file_ptr offset,
                               kox_size_type count,
                               bool (*read)(kox *, kox_section *, unsigned char *))
{
  if (count == 0)
    return true;
  if (offset < 0 || static_cast<uint64_t>(offset) + count > section->size) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  if (section->user_data == nullptr) {
    auto *contents = static_cast<unsigned char *>(kox_alloc(abfd, section->size));
    if (contents == nullptr || !read(abfd, section, contents))
      return false;
    // Stored only once READ has succeeded, so a failed read is tried again on the next call.
    section->user_data = contents;
  }
  memcpy(location, static_cast<unsigned char *>(section->user_data) + offset, count);
  return true;
}
