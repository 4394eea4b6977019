// The MI back end of structured output.  Results accumulate as text in a
// memory stream, one per output object; a single flag says whether the
// next item is the first inside a freshly opened tuple or list (no comma)
// or follows another (comma).  The flag starts clear, so the first result
// of a command begins with a comma and the record writers can put the
// buffer straight after "^done".

#include "debugger/front/mi/mi-out.h"

#include <cstdio>
#include <cstring>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"

namespace {

struct mi_out_state {
  int suppress_field_separator;
  int mi_version;
  ui_file *buffer;
};

mi_out_state *state_of(ui_out *uiout)
{
  return static_cast<mi_out_state *>(ui_out_data(uiout));
}

void put_text(mi_out_state *data, const char *text, size_t length)
{
  ui_file_write(data->buffer, text, (long)length);
}

void put_text(mi_out_state *data, const char *text)
{
  put_text(data, text, strlen(text));
}

void field_separator(mi_out_state *data)
{
  if (data->suppress_field_separator)
    data->suppress_field_separator = 0;
  else
    put_text(data, ",", 1);
}

void open_item(mi_out_state *data, const char *name, ui_out_type type)
{
  field_separator(data);
  data->suppress_field_separator = 1;
  if (name != nullptr) {
    put_text(data, name);
    put_text(data, "=", 1);
  }
  switch (type) {
  case ui_out_type_tuple: put_text(data, "{", 1); break;
  case ui_out_type_list: put_text(data, "[", 1); break;
  default: internal_error("mi/mi-out", __LINE__, "bad switch");
  }
}

void close_item(mi_out_state *data, ui_out_type type)
{
  switch (type) {
  case ui_out_type_tuple: put_text(data, "}", 1); break;
  case ui_out_type_list: put_text(data, "]", 1); break;
  default: internal_error("mi/mi-out", __LINE__, "bad switch");
  }
  data->suppress_field_separator = 0;
}

void mi_out_field_string(ui_out *uiout, int, int, ui_align, const char *fldname, const char *string)
{
  mi_out_state *data = state_of(uiout);
  std::string text;
  if (fldname != nullptr) {
    text += fldname;
    text += '=';
  }
  text += '"';
  if (string != nullptr)
    mi_escape_append(text, string, (long)strlen(string), '"');
  text += '"';
  field_separator(data);
  put_text(data, text.data(), text.size());
}

void mi_out_table_begin(ui_out *uiout, int nr_cols, int nr_rows, const char *tblid)
{
  mi_out_state *data = state_of(uiout);
  open_item(data, tblid, ui_out_type_tuple);
  char buf[32];
  snprintf(buf, sizeof buf, "%d", nr_rows);
  mi_out_field_string(uiout, 0, 0, ui_noalign, "nr_rows", buf);
  snprintf(buf, sizeof buf, "%d", nr_cols);
  mi_out_field_string(uiout, 0, 0, ui_noalign, "nr_cols", buf);
  open_item(data, "hdr", ui_out_type_list);
}

void mi_out_table_body(ui_out *uiout)
{
  mi_out_state *data = state_of(uiout);
  close_item(data, ui_out_type_list);
  open_item(data, "body", ui_out_type_list);
}

void mi_out_table_end(ui_out *uiout)
{
  mi_out_state *data = state_of(uiout);
  close_item(data, ui_out_type_list);
  close_item(data, ui_out_type_tuple);
}

void mi_out_table_header(ui_out *uiout, int width, ui_align alignment, const char *col_name,
                         const char *colhdr)
{
  mi_out_state *data = state_of(uiout);
  open_item(data, nullptr, ui_out_type_tuple);
  char buf[32];
  snprintf(buf, sizeof buf, "%d", width);
  mi_out_field_string(uiout, 0, 0, ui_noalign, "width", buf);
  snprintf(buf, sizeof buf, "%d", (int)alignment);
  mi_out_field_string(uiout, 0, 0, ui_noalign, "alignment", buf);
  mi_out_field_string(uiout, 0, 0, ui_noalign, "col_name", col_name);
  mi_out_field_string(uiout, 0, 0, ui_noalign, "colhdr", colhdr);
  close_item(data, ui_out_type_tuple);
}

void mi_out_begin(ui_out *uiout, ui_out_type type, int, const char *id)
{
  open_item(state_of(uiout), id, type);
}

void mi_out_end(ui_out *uiout, ui_out_type type, int)
{
  close_item(state_of(uiout), type);
}

void mi_out_field_int(ui_out *uiout, int fldno, int width, ui_align alignment, const char *fldname,
                      int value)
{
  char buf[32];
  snprintf(buf, sizeof buf, "%d", value);
  mi_out_field_string(uiout, fldno, width, alignment, fldname, buf);
}

void mi_out_field_skip(ui_out *uiout, int fldno, int width, ui_align alignment, const char *fldname)
{
  mi_out_field_string(uiout, fldno, width, alignment, fldname, "");
}

void mi_out_field_fmt(ui_out *uiout, int, int, ui_align, const char *fldname, const char *format,
                      va_list args)
{
  mi_out_state *data = state_of(uiout);
  field_separator(data);
  if (fldname != nullptr) {
    put_text(data, fldname);
    put_text(data, "=\"", 2);
  } else
    put_text(data, "\"", 1);
  char *text = xstrvprintf(format, args);
  put_text(data, text);
  xfree(text);
  put_text(data, "\"", 1);
}

void mi_out_wrap_hint(ui_out *, const char *identstring)
{
  wrap_here(identstring);
}

void mi_out_flush(ui_out *uiout)
{
  kiv_flush(state_of(uiout)->buffer);
}

ui_out_impl mi_ui_out_impl = {
    mi_out_table_begin,
    mi_out_table_body,
    mi_out_table_end,
    mi_out_table_header,
    mi_out_begin,
    mi_out_end,
    mi_out_field_int,
    mi_out_field_skip,
    mi_out_field_string,
    mi_out_field_fmt,
    nullptr, // spaces: layout is for people
    nullptr, // text: free text is for people
    nullptr, // message
    mi_out_wrap_hint,
    mi_out_flush,
    nullptr, // redirect
    1,       // is_mi_like_p
};

void put_to_stream(void *stream, const char *buffer, long length)
{
  ui_file_write(static_cast<ui_file *>(stream), buffer, length);
}

} // namespace

void mi_escape_append(std::string &out, const char *text, long length, int quote)
{
  static const char octal[] = "01234567";
  for (long i = 0; i < length; i++) {
    unsigned char c = (unsigned char)text[i];
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || (sevenbit_strings && c >= 0x80)) {
      out += '\\';
      switch (c) {
      case '\n': out += 'n'; break;
      case '\b': out += 'b'; break;
      case '\t': out += 't'; break;
      case '\f': out += 'f'; break;
      case '\r': out += 'r'; break;
      case '\033': out += 'e'; break;
      case '\007': out += 'a'; break;
      default:
        out += octal[(c >> 6) & 7];
        out += octal[(c >> 3) & 7];
        out += octal[c & 7];
        break;
      }
      continue;
    }
    if (c == '\\' || (quote != 0 && c == quote))
      out += '\\';
    out += (char)c;
  }
}

ui_out *mi_out_new(int mi_version)
{
  mi_out_state *data = new mi_out_state();
  data->suppress_field_separator = 0;
  data->mi_version = mi_version;
  data->buffer = mem_fileopen();
  return ui_out_new(&mi_ui_out_impl, data, 0);
}

void mi_out_put(ui_out *uiout, ui_file *stream)
{
  mi_out_state *data = state_of(uiout);
  ui_file_put(data->buffer, put_to_stream, stream);
  ui_file_rewind(data->buffer);
}

void mi_out_rewind(ui_out *uiout)
{
  ui_file_rewind(state_of(uiout)->buffer);
}

void mi_out_buffered(ui_out *uiout, const char *text)
{
  put_text(state_of(uiout), text);
}

int mi_version(ui_out *uiout)
{
  return state_of(uiout)->mi_version;
}

void _initialize_mi_out(void)
{
}
