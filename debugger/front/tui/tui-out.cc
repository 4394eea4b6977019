// The text UI's structured-output back end.  It prints like the console's,
// except for source listings: without the source-list flag the lister
// reports a "line" field and a "file" field instead of the text, and this
// back end turns that pair into showing the file at that line in the
// source window.

#include "debugger/front/tui/tui-out.h"

#include <cstdio>
#include <cstring>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/front/tui/tui.h"

namespace {

struct tui_out_data {
  ui_file *stream;
  int suppress_output;
  int line;          // the captured line number, -1 when none
  int start_of_line; // fields printed on the current output line
};

tui_out_data *data_of(ui_out *uiout)
{
  return static_cast<tui_out_data *>(ui_out_data(uiout));
}

void tui_field_string(ui_out *uiout, int fldno, int width, ui_align align, const char *fldname,
                      const char *string);

void tui_table_begin(ui_out *uiout, int, int nr_rows, const char *)
{
  tui_out_data *d = data_of(uiout);
  if (nr_rows == 0)
    d->suppress_output = 1;
  else if (d->suppress_output != 0)
    internal_error("tui/tui-out", __LINE__, "%s: Assertion `%s' failed.", "tui_table_begin",
                   "data->suppress_output == 0");
}

void tui_table_body(ui_out *uiout)
{
  if (data_of(uiout)->suppress_output)
    return;
  ui_out_text(uiout, "\n");
}

void tui_table_end(ui_out *uiout)
{
  data_of(uiout)->suppress_output = 0;
}

void tui_table_header(ui_out *uiout, int width, ui_align align, const char *, const char *colhdr)
{
  if (data_of(uiout)->suppress_output)
    return;
  tui_field_string(uiout, 0, width, align, nullptr, colhdr);
}

void tui_begin(ui_out *, ui_out_type, int, const char *)
{
}

void tui_end(ui_out *, ui_out_type, int)
{
}

void tui_field_int(ui_out *uiout, int fldno, int width, ui_align align, const char *fldname,
                   int value)
{
  tui_out_data *d = data_of(uiout);
  if (d->suppress_output)
    return;
  // The line number of a listed source line waits for its file.
  if (d->start_of_line == 0 && fldname != nullptr && strcmp(fldname, "line") == 0) {
    d->line = value;
    return;
  }
  d->start_of_line++;
  char buffer[20];
  snprintf(buffer, sizeof buffer, "%d", value);
  tui_field_string(uiout, fldno, width, align, fldname, buffer);
  // tui_field_string counted it again.
  d->start_of_line--;
}

void tui_field_skip(ui_out *uiout, int fldno, int width, ui_align align, const char *fldname)
{
  if (data_of(uiout)->suppress_output)
    return;
  tui_field_string(uiout, fldno, width, align, fldname, "");
}

// The separator goes where the field went: the debugger's standard output
// may be redirected (logging) while this object still writes to the
// screen, and the columns are wanted together.
void field_separator(ui_out *uiout)
{
  fputc_filtered(' ', data_of(uiout)->stream);
}

void tui_field_string(ui_out *uiout, int, int width, ui_align align, const char *fldname,
                      const char *string)
{
  tui_out_data *d = data_of(uiout);
  if (d->suppress_output)
    return;
  if (fldname != nullptr && d->line > 0 && strcmp(fldname, "file") == 0) {
    d->start_of_line++;
    tui_show_source(string, d->line);
    return;
  }
  d->start_of_line++;
  long before = 0, after = 0;
  if (align != ui_noalign && string != nullptr) {
    long pad = (long)width - (long)strlen(string);
    if (pad > 0)
      switch (align) {
      case ui_right: before = pad; break;
      case ui_left: after = pad; break;
      case ui_center:
        after = pad / 2;
        before = pad - after;
        break;
      case ui_noalign: break;
      }
  }
  if (before > 0)
    ui_out_spaces(uiout, (int)before);
  if (string != nullptr)
    fputs_filtered(string, d->stream);
  if (after > 0)
    ui_out_spaces(uiout, (int)after);
  if (align != ui_noalign)
    field_separator(uiout);
}

void tui_field_fmt(ui_out *uiout, int, int, ui_align align, const char *, const char *format,
                   va_list args)
{
  tui_out_data *d = data_of(uiout);
  if (d->suppress_output)
    return;
  d->start_of_line++;
  vfprintf_filtered(d->stream, format, args);
  if (align != ui_noalign)
    field_separator(uiout);
}

void tui_spaces(ui_out *uiout, int n)
{
  tui_out_data *d = data_of(uiout);
  if (d->suppress_output)
    return;
  print_spaces_filtered(n, d->stream);
}

void tui_text(ui_out *uiout, const char *string)
{
  tui_out_data *d = data_of(uiout);
  if (d->suppress_output)
    return;
  d->start_of_line++;
  if (d->line > 0) {
    if (strchr(string, '\n') != nullptr) {
      d->line = -1;
      d->start_of_line = 0;
    }
    return;
  }
  if (strchr(string, '\n') != nullptr)
    d->start_of_line = 0;
  fputs_filtered(string, d->stream);
}

void tui_message(ui_out *uiout, int verbosity, const char *format, va_list args)
{
  tui_out_data *d = data_of(uiout);
  if (d->suppress_output)
    return;
  if (ui_out_get_verblvl(uiout) >= verbosity)
    vfprintf_unfiltered(d->stream, format, args);
}

void tui_wrap_hint(ui_out *uiout, const char *identstring)
{
  if (data_of(uiout)->suppress_output)
    return;
  wrap_here(identstring);
}

void tui_flush(ui_out *uiout)
{
  kiv_flush(data_of(uiout)->stream);
}

ui_out_impl tui_ui_out_impl = {
    tui_table_begin, tui_table_body, tui_table_end,    tui_table_header, tui_begin,  tui_end,
    tui_field_int,   tui_field_skip, tui_field_string, tui_field_fmt,    tui_spaces, tui_text,
    tui_message,     tui_wrap_hint,  tui_flush,        nullptr,          0,
};

} // namespace

ui_out *tui_out_new(ui_file *stream)
{
  tui_out_data *d = new tui_out_data();
  d->stream = stream;
  d->suppress_output = 0;
  d->line = -1;
  d->start_of_line = 0;
  return ui_out_new(&tui_ui_out_impl, d, 0);
}
