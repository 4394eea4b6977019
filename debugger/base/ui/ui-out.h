// Structured output: commands describe their results as named fields in
// tuples, lists and tables; a back end behind the ui_out renders them
// (console text, the machine interface, the text UI, or nothing).
#ifndef DEBUGGER_UI_OUT_H
#define DEBUGGER_UI_OUT_H

#include <cstdarg>
#include <cstdint>

#include "debugger/base/utils.h"

struct ui_out;
struct ui_file;

#define MAX_UI_OUT_LEVELS 6

enum ui_align {
  ui_left = -1,
  ui_center = 0,
  ui_right = 1,
  ui_noalign = 2,
};

enum ui_out_type {
  ui_out_type_tuple = 0,
  ui_out_type_list = 1,
};

/* Flag bits of a ui_out.  */
enum ui_flags {
  ui_from_tty = 1,
  ui_source_list = 2,
};

typedef void(table_begin_ftype)(struct ui_out *uiout, int nbrofcols, int nr_rows,
                                const char *tblid);
typedef void(table_body_ftype)(struct ui_out *uiout);
typedef void(table_end_ftype)(struct ui_out *uiout);
typedef void(table_header_ftype)(struct ui_out *uiout, int width, enum ui_align align,
                                 const char *col_name, const char *colhdr);
typedef void(ui_out_begin_ftype)(struct ui_out *uiout, enum ui_out_type type, int level,
                                 const char *id);
typedef void(ui_out_end_ftype)(struct ui_out *uiout, enum ui_out_type type, int level);
typedef void(field_int_ftype)(struct ui_out *uiout, int fldno, int width, enum ui_align align,
                              const char *fldname, int value);
typedef void(field_skip_ftype)(struct ui_out *uiout, int fldno, int width, enum ui_align align,
                               const char *fldname);
typedef void(field_string_ftype)(struct ui_out *uiout, int fldno, int width, enum ui_align align,
                                 const char *fldname, const char *string);
typedef void(field_fmt_ftype)(struct ui_out *uiout, int fldno, int width, enum ui_align align,
                              const char *fldname, const char *format, va_list args);
typedef void(spaces_ftype)(struct ui_out *uiout, int numspaces);
typedef void(text_ftype)(struct ui_out *uiout, const char *string);
typedef void(message_ftype)(struct ui_out *uiout, int verbosity, const char *format, va_list args);
typedef void(wrap_hint_ftype)(struct ui_out *uiout, const char *identstring);
typedef void(flush_ftype)(struct ui_out *uiout);
typedef int(redirect_ftype)(struct ui_out *uiout, struct ui_file *outstream);

/* A back end's operations; an empty slot makes the call do nothing.  */
struct ui_out_impl {
  table_begin_ftype *table_begin;
  table_body_ftype *table_body;
  table_end_ftype *table_end;
  table_header_ftype *table_header;
  ui_out_begin_ftype *begin;
  ui_out_end_ftype *end;
  field_int_ftype *field_int;
  field_skip_ftype *field_skip;
  field_string_ftype *field_string;
  field_fmt_ftype *field_fmt;
  spaces_ftype *spaces;
  text_ftype *text;
  message_ftype *message;
  wrap_hint_ftype *wrap_hint;
  flush_ftype *flush;
  redirect_ftype *redirect;
  int is_mi_like_p;
};

extern struct ui_out_impl default_ui_out_impl;
extern struct ui_out def_uiout;
/* The current structured-output object.  */
extern struct ui_out *uiout;

struct ui_out *ui_out_new(struct ui_out_impl *impl, void *data, int flags);
void *ui_out_data(struct ui_out *uiout);
int ui_out_set_flags(struct ui_out *uiout, int mask);
int ui_out_clear_flags(struct ui_out *uiout, int mask);
int ui_out_test_flags(struct ui_out *uiout, int mask);
int ui_out_is_mi_like_p(struct ui_out *uiout);
int ui_out_get_verblvl(struct ui_out *uiout);
void ui_out_get_field_separator(struct ui_out *uiout);

void ui_out_begin(struct ui_out *uiout, enum ui_out_type level_type, const char *id);
void ui_out_end(struct ui_out *uiout, enum ui_out_type type);
struct cleanup *make_cleanup_ui_out_tuple_begin_end(struct ui_out *uiout, const char *id);
struct cleanup *make_cleanup_ui_out_list_begin_end(struct ui_out *uiout, const char *id);

struct cleanup *make_cleanup_ui_out_table_begin_end(struct ui_out *ui_out, int nbrofcols,
                                                    int nr_rows, const char *tblid);
void ui_out_table_header(struct ui_out *uiout, int width, enum ui_align alignment,
                         const char *col_name, const char *colhdr);
void ui_out_table_body(struct ui_out *uiout);

void ui_out_field_int(struct ui_out *uiout, const char *fldname, int value);
void ui_out_field_fmt_int(struct ui_out *uiout, int width, enum ui_align align, const char *fldname,
                          int value);
void ui_out_field_core_addr(struct ui_out *uiout, const char *fldname, CORE_ADDR address);
void ui_out_field_string(struct ui_out *uiout, const char *fldname, const char *string);
void ui_out_field_fmt(struct ui_out *uiout, const char *fldname, const char *format, ...)
    KIV_ATTR_PRINTF(3, 4);
void ui_out_field_skip(struct ui_out *uiout, const char *fldname);

/* Text printed into STREAM becomes one field.  */
struct ui_stream {
  struct ui_out *uiout;
  struct ui_file *stream;
};
void ui_out_field_stream(struct ui_out *uiout, const char *fldname, struct ui_stream *buf);
struct ui_stream *ui_out_stream_new(struct ui_out *uiout);
void ui_out_stream_delete(struct ui_stream *buf);
struct cleanup *make_cleanup_ui_out_stream_delete(struct ui_stream *buf);

void ui_out_text(struct ui_out *uiout, const char *string);
void ui_out_spaces(struct ui_out *uiout, int numspaces);
void ui_out_message(struct ui_out *uiout, int verbosity, const char *format, ...)
    KIV_ATTR_PRINTF(3, 4);
void ui_out_wrap_hint(struct ui_out *uiout, const char *identstring);
void ui_out_flush(struct ui_out *uiout);
/* -1 when the back end cannot redirect; else 0.  Null restores.  */
int ui_out_redirect(struct ui_out *uiout, struct ui_file *outstream);

void _initialize_ui_out(void);

#endif
