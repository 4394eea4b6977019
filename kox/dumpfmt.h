// Pieces shared by the text dump formats (S-records, Intel hex, Tekhex):
// a buffered character reader over a handle, the address-ordered list of
// bytes waiting to be written, and hexadecimal output.
#ifndef KOX_DUMPFMT_H
#define KOX_DUMPFMT_H

#include <string>

#include "kox/libkox.h"

// Reads a handle one character at a time from a given position.  get()
// gives -1 at the end of the file or on a read error; `failed` tells the
// two apart (a read error other than the end of the file).
struct dump_char_reader {
  kox *abfd;
  file_ptr pos = 0; // file position of the next character
  unsigned char buf[4096];
  kox_size_type len = 0, at = 0;
  bool failed = false;
  bool eof = false;

  dump_char_reader(kox *h, file_ptr start);
  int get();
  // Reads N characters into OUT; false (leaving the error state) when the
  // file ends first.
  bool get_n(std::string *out, size_t n);
};

// Formats a character for an "unexpected character" message: itself when
// printable, else a backslash and three octal digits.
std::string _kox_dump_char_text(int c);

// Styles of a vector's print_symbol slot.
enum kox_print_symbol_type { kox_print_symbol_name, kox_print_symbol_more, kox_print_symbol_all };

// One run of bytes waiting to be written, kept in address order.
struct dump_data_entry {
  dump_data_entry *next;
  unsigned char *data;
  kox_vma where;
  kox_size_type size;
};

struct dump_data_list {
  dump_data_entry *head = nullptr, *tail = nullptr;
};

// Copies COUNT bytes into the handle's pool and inserts them at WHERE:
// after the tail when not below it, else before the first entry that is
// not below it.
bool _kox_dump_record_bytes(kox *abfd, dump_data_list *list, kox_vma where, const void *data,
                            kox_size_type count);

// Appends the upper-case hex digits of the low N bytes of VALUE (most
// significant first).
void _kox_dump_put_hex(std::string *out, uint32_t value, int nbytes);

// Writes TEXT through the handle; false on a short write.
bool _kox_dump_write(kox *abfd, const std::string &text);

// Serves a section of a text dump from a copy read on first use by READ
// (kept in the section's user data).
bool _kox_dump_cached_contents(kox *abfd, kox_section *section, void *location, file_ptr offset,
                               kox_size_type count,
                               bool (*read)(kox *, kox_section *, unsigned char *));

// The value of the two hex digits at P (both already checked).
unsigned _kox_dump_hex_byte(const char *p);

#endif
