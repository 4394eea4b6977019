// Structured output: the front half every back end shares — nesting
// levels, table and column-header bookkeeping, the checks that keep
// callers honest, and the dispatch to the back end's operations.

#include "debugger/base/ui/ui-out.h"

#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"

struct ui_out_hdr {
  int colno;
  int width;
  int alignment;
  char *colhdr;
  struct ui_out_hdr *next;
};

struct ui_out_level {
  int field_count;
  enum ui_out_type type;
};

struct ui_out_table {
  int flag;
  int body_flag;
  int entry_level;
  int columns;
  char *id;
  struct ui_out_hdr *header_first;
  struct ui_out_hdr *header_last;
  struct ui_out_hdr *header_next;
};

struct ui_out {
  int flags;
  struct ui_out_impl *impl;
  void *data;
  int level;
  struct ui_out_level levels[MAX_UI_OUT_LEVELS];
  struct ui_out_table table;
};

struct ui_out_impl default_ui_out_impl = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
};

struct ui_out def_uiout = {0, &default_ui_out_impl, nullptr, 0, {}, {}};
struct ui_out *uiout = &def_uiout;

static char *copy_or_null(const char *s)
{
  return s != nullptr ? savestring(s, strlen(s)) : nullptr;
}

struct ui_out *ui_out_new(struct ui_out_impl *impl, void *data, int flags)
{
  struct ui_out *u = new struct ui_out();
  u->flags = flags;
  u->impl = impl;
  u->data = data;
  return u;
}

void *ui_out_data(struct ui_out *u)
{
  return u->data;
}

int ui_out_set_flags(struct ui_out *u, int mask)
{
  int old = u->flags;
  u->flags |= mask;
  return old;
}

int ui_out_clear_flags(struct ui_out *u, int mask)
{
  int old = u->flags;
  u->flags &= ~mask;
  return old;
}

int ui_out_test_flags(struct ui_out *u, int mask)
{
  return u->flags & mask;
}
int ui_out_is_mi_like_p(struct ui_out *u)
{
  return u->impl->is_mi_like_p;
}
int ui_out_get_verblvl(struct ui_out *)
{
  return 0;
}
void ui_out_get_field_separator(struct ui_out *)
{
}
void _initialize_ui_out(void)
{
}

/* Levels.  */

static struct ui_out_level *current_level(struct ui_out *u)
{
  return &u->levels[u->level];
}

/* Reports a broken nesting invariant without touching the level, so the
   object stays usable after the error.  */
[[noreturn]] static void level_assertion_failed(const char *function, const char *condition)
{
  internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", function, condition);
}

static void push_level(struct ui_out *u, enum ui_out_type type)
{
  if (u->level + 1 >= MAX_UI_OUT_LEVELS)
    level_assertion_failed("push_level", "uiout->level >= 0 && "
                                         "uiout->level < MAX_UI_OUT_LEVELS");
  u->level++;
  current_level(u)->field_count = 0;
  current_level(u)->type = type;
}

static int pop_level(struct ui_out *u, enum ui_out_type type)
{
  if (!(u->level > 0 && u->level < MAX_UI_OUT_LEVELS))
    level_assertion_failed("pop_level", "uiout->level > 0 && "
                                        "uiout->level < MAX_UI_OUT_LEVELS");
  if (current_level(u)->type != type)
    level_assertion_failed("pop_level", "current_level (uiout)->type == type");
  u->level--;
  return u->level + 1;
}

/* Headers.  */

static void clear_header_list(struct ui_out *u)
{
  while (u->table.header_first != nullptr) {
    struct ui_out_hdr *h = u->table.header_first;
    u->table.header_first = h->next;
    xfree(h->colhdr);
    delete h;
  }
  u->table.header_last = nullptr;
  u->table.header_next = nullptr;
}

static void append_header_to_list(struct ui_out *u, int width, int alignment, const char *colhdr)
{
  struct ui_out_hdr *h = new struct ui_out_hdr();
  h->width = width;
  h->alignment = alignment;
  h->colhdr = copy_or_null(colhdr);
  h->next = nullptr;
  if (u->table.header_first == nullptr) {
    h->colno = 1;
    u->table.header_first = h;
  } else {
    h->colno = u->table.header_last->colno + 1;
    u->table.header_last->next = h;
  }
  u->table.header_last = h;
  u->table.header_next = h;
}

/* Takes the next header's column, if a row is being filled.  */
static int get_next_header(struct ui_out *u, int *colno, int *width, int *alignment)
{
  struct ui_out_hdr *h = u->table.header_next;
  if (h == nullptr)
    return 0;
  *colno = h->colno;
  *width = h->width;
  *alignment = h->alignment;
  u->table.header_next = h->next;
  return 1;
}

/* The bookkeeping every field (and every tuple or list, which counts as
   a field of its parent) goes through.  */
static void verify_field(struct ui_out *u, int *fldno, int *width, int *align)
{
  if (u->table.flag && !u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   "table_body missing; table fields must be specified "
                   "after table_body and inside a list.");

  struct ui_out_level *level = current_level(u);
  level->field_count++;

  if (u->table.body_flag && u->table.entry_level == u->level &&
      get_next_header(u, fldno, width, align)) {
    if (*fldno != level->field_count)
      internal_error(__FILE__, __LINE__, "ui-out internal error in handling headers.");
  } else {
    *width = 0;
    *align = ui_noalign;
    *fldno = level->field_count;
  }
}

/* Nesting.  */

void ui_out_begin(struct ui_out *u, enum ui_out_type type, const char *id)
{
  if (u->table.flag && !u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   "table header or table_body expected; lists must be "
                   "specified after table_body.");

  int fldno, width, align;
  verify_field(u, &fldno, &width, &align);
  push_level(u, type);

  /* A new row starts over at the first column.  */
  if (u->table.body_flag && u->table.entry_level == u->level)
    u->table.header_next = u->table.header_first;

  if (u->impl->begin)
    u->impl->begin(u, type, u->level, id);
}

void ui_out_end(struct ui_out *u, enum ui_out_type type)
{
  int old_level = pop_level(u, type);
  if (u->impl->end)
    u->impl->end(u, type, old_level);
}

struct ui_out_end_cleanup_data {
  struct ui_out *uiout;
  enum ui_out_type type;
};

static void do_cleanup_end(void *data)
{
  struct ui_out_end_cleanup_data *end_cleanup_data = (struct ui_out_end_cleanup_data *)data;
  struct ui_out *u = end_cleanup_data->uiout;
  enum ui_out_type type = end_cleanup_data->type;
  delete end_cleanup_data;
  ui_out_end(u, type);
}

static struct cleanup *make_cleanup_ui_out_end(struct ui_out *u, enum ui_out_type type)
{
  return make_cleanup(do_cleanup_end, new ui_out_end_cleanup_data{u, type});
}

struct cleanup *make_cleanup_ui_out_tuple_begin_end(struct ui_out *u, const char *id)
{
  ui_out_begin(u, ui_out_type_tuple, id);
  return make_cleanup_ui_out_end(u, ui_out_type_tuple);
}

struct cleanup *make_cleanup_ui_out_list_begin_end(struct ui_out *u, const char *id)
{
  ui_out_begin(u, ui_out_type_list, id);
  return make_cleanup_ui_out_end(u, ui_out_type_list);
}

/* Tables.  */

static void ui_out_table_begin(struct ui_out *u, int nbrofcols, int nr_rows, const char *tblid)
{
  if (u->table.flag)
    internal_error(__FILE__, __LINE__,
                   "tables cannot be nested; table_begin found before "
                   "previous table_end.");
  u->table.flag = 1;
  u->table.body_flag = 0;
  u->table.entry_level = u->level + 1;
  u->table.columns = nbrofcols;
  xfree(u->table.id);
  u->table.id = copy_or_null(tblid);
  clear_header_list(u);
  if (u->impl->table_begin)
    u->impl->table_begin(u, nbrofcols, nr_rows, u->table.id);
}

static void ui_out_table_end(struct ui_out *u)
{
  if (!u->table.flag)
    internal_error(__FILE__, __LINE__, "misplaced table_end or missing table_begin.");
  u->table.entry_level = 0;
  u->table.body_flag = 0;
  u->table.flag = 0;
  if (u->impl->table_end)
    u->impl->table_end(u);
  xfree(u->table.id);
  u->table.id = nullptr;
  clear_header_list(u);
}

static void do_cleanup_table_end(void *data)
{
  ui_out_table_end((struct ui_out *)data);
}

struct cleanup *make_cleanup_ui_out_table_begin_end(struct ui_out *u, int nbrofcols, int nr_rows,
                                                    const char *tblid)
{
  ui_out_table_begin(u, nbrofcols, nr_rows, tblid);
  return make_cleanup(do_cleanup_table_end, u);
}

void ui_out_table_header(struct ui_out *u, int width, enum ui_align alignment, const char *col_name,
                         const char *colhdr)
{
  if (!u->table.flag || u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   "table header must be specified after table_begin and "
                   "before table_body.");
  append_header_to_list(u, width, alignment, colhdr);
  if (u->impl->table_header)
    u->impl->table_header(u, width, alignment, col_name, colhdr);
}

void ui_out_table_body(struct ui_out *u)
{
  if (!u->table.flag)
    internal_error(__FILE__, __LINE__,
                   "table_body outside a table is not valid; it must be "
                   "after a table_begin and before a table_end.");
  if (u->table.body_flag)
    internal_error(__FILE__, __LINE__,
                   "extra table_body call not allowed; there must be only "
                   "one table_body after a table_begin and before a "
                   "table_end.");
  int given = u->table.header_last != nullptr ? u->table.header_last->colno : 0;
  if (given != u->table.columns)
    internal_error(__FILE__, __LINE__,
                   "number of headers differ from number of table "
                   "columns.");
  u->table.body_flag = 1;
  u->table.header_next = u->table.header_first;
  if (u->impl->table_body)
    u->impl->table_body(u);
}

/* Fields.  */

void ui_out_field_int(struct ui_out *u, const char *fldname, int value)
{
  int fldno, width, align;
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_int)
    u->impl->field_int(u, fldno, width, (enum ui_align)align, fldname, value);
}

void ui_out_field_fmt_int(struct ui_out *u, int input_width, enum ui_align input_align,
                          const char *fldname, int value)
{
  int fldno, width, align;
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_int)
    u->impl->field_int(u, fldno, input_width, input_align, fldname, value);
}

void ui_out_field_core_addr(struct ui_out *u, const char *fldname, CORE_ADDR address)
{
  int digits = kivarch_addr_bit(current_kivarch) > 32 ? 16 : 8;
  ui_out_field_string(u, fldname, hex_string_custom(address, digits));
}

void ui_out_field_string(struct ui_out *u, const char *fldname, const char *string)
{
  int fldno, width, align;
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_string)
    u->impl->field_string(u, fldno, width, (enum ui_align)align, fldname, string);
}

void ui_out_field_fmt(struct ui_out *u, const char *fldname, const char *format, ...)
{
  int fldno, width, align;
  verify_field(u, &fldno, &width, &align);
  va_list args;
  va_start(args, format);
  if (u->impl->field_fmt)
    u->impl->field_fmt(u, fldno, width, (enum ui_align)align, fldname, format, args);
  va_end(args);
}

void ui_out_field_skip(struct ui_out *u, const char *fldname)
{
  int fldno, width, align;
  verify_field(u, &fldno, &width, &align);
  if (u->impl->field_skip)
    u->impl->field_skip(u, fldno, width, (enum ui_align)align, fldname);
}

void ui_out_field_stream(struct ui_out *u, const char *fldname, struct ui_stream *buf)
{
  long length;
  char *buffer = ui_file_xstrdup(buf->stream, &length);
  struct cleanup *old_cleanup = make_cleanup(xfree, buffer);
  if (length > 0)
    ui_out_field_string(u, fldname, buffer);
  else
    ui_out_field_skip(u, fldname);
  ui_file_rewind(buf->stream);
  do_cleanups(old_cleanup);
}

struct ui_stream *ui_out_stream_new(struct ui_out *u)
{
  struct ui_stream *tmp = (struct ui_stream *)xmalloc(sizeof *tmp);
  tmp->uiout = u;
  tmp->stream = mem_fileopen();
  return tmp;
}

void ui_out_stream_delete(struct ui_stream *buf)
{
  ui_file_delete(buf->stream);
  xfree(buf);
}

static void do_stream_delete(void *buf)
{
  ui_out_stream_delete((struct ui_stream *)buf);
}

struct cleanup *make_cleanup_ui_out_stream_delete(struct ui_stream *buf)
{
  return make_cleanup(do_stream_delete, buf);
}

/* Unstructured output.  */

void ui_out_text(struct ui_out *u, const char *string)
{
  if (u->impl->text)
    u->impl->text(u, string);
}

void ui_out_spaces(struct ui_out *u, int numspaces)
{
  if (u->impl->spaces)
    u->impl->spaces(u, numspaces);
}

void ui_out_message(struct ui_out *u, int verbosity, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  if (u->impl->message)
    u->impl->message(u, verbosity, format, args);
  va_end(args);
}

void ui_out_wrap_hint(struct ui_out *u, const char *identstring)
{
  if (u->impl->wrap_hint)
    u->impl->wrap_hint(u, identstring);
}

void ui_out_flush(struct ui_out *u)
{
  if (u->impl->flush)
    u->impl->flush(u);
}

int ui_out_redirect(struct ui_out *u, struct ui_file *outstream)
{
  if (u->impl->redirect == nullptr)
    return -1;
  u->impl->redirect(u, outstream);
  return 0;
}
