// Quoting of names in messages: every name or argument the file utilities
// print is quoted so odd bytes cannot garble the message.  Results live in
// numbered reusable buffers so one message can carry several quoted names.
#ifndef FILETOOLS_QUOTE_H
#define FILETOOLS_QUOTE_H

#include <cstddef>
#include <cstdint>

enum quoting_style {
  literal_quoting_style = 0,
  shell_quoting_style = 1,
  shell_always_quoting_style = 2,
  c_quoting_style = 3,
  escape_quoting_style = 4,
  locale_quoting_style = 5,
  clocale_quoting_style = 6,
};

extern const char *const quoting_style_names[];

struct quote_options {
  int style;
  // Extra bytes to escape with a backslash (one bit per byte value).
  uint32_t extra[8];
};

// Writes the quoted form of TEXT (LEN bytes, or up to its terminator when
// LEN is (size_t)-1) into BUF, terminated when room allows; gives the full
// length, which may exceed SIZE.  OPTIONS null means the default options.
size_t quote_into_buffer(char *buf, size_t size, const char *text, size_t len,
                         const quote_options *options);
char *quote_in_slot(int slot, const char *text, size_t len, const quote_options *options);

char *quote_slot_style(int slot, int style, const char *text);
char *quote_style(int style, const char *text);
char *quote_slot(int slot, const char *text);
char *quote_default(const char *text);
char *quote_also_char(const char *text, char c);
char *quote_also_colon(const char *text);
char *quote_name_slot(int slot, const char *name);
char *quote_name(const char *name);

quote_options *copy_quote_options(const quote_options *options);
int quote_options_style(const quote_options *options);
void set_quote_options_style(quote_options *options, int style);
// Gives the previous state of C's bit.
int set_quote_options_char(quote_options *options, char c, int on);

#endif
