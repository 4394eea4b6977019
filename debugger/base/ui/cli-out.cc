// The console back end of structured output: fields are padded to their
// table column and followed by one space; tuples and lists leave no
// trace; a table declared with no rows prints nothing at all.

#include "debugger/base/ui/cli-out.h"

#include <cstdio>
#include <cstring>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"

struct ui_out_data {
  struct ui_file *stream;
  struct ui_file *original_stream;
  int suppress_output;
};

static struct ui_out_data *cli_data(struct ui_out *uiout)
{
  return (struct ui_out_data *)ui_out_data(uiout);
}

static void cli_field_string(struct ui_out *uiout, int fldno, int width, enum ui_align align,
                             const char *fldname, const char *string);

static void cli_table_begin(struct ui_out *uiout, int, int nr_rows, const char *)
{
  struct ui_out_data *data = cli_data(uiout);
  if (nr_rows == 0)
    data->suppress_output = 1;
  else
    /* Only a table sets the flag, and tables do not nest.  */
    kiv_assert(data->suppress_output == 0);
}

static void cli_table_body(struct ui_out *uiout)
{
  if (cli_data(uiout)->suppress_output)
    return;
  ui_out_text(uiout, "\n");
}

static void cli_table_end(struct ui_out *uiout)
{
  cli_data(uiout)->suppress_output = 0;
}

static void cli_table_header(struct ui_out *uiout, int width, enum ui_align alignment, const char *,
                             const char *colhdr)
{
  if (cli_data(uiout)->suppress_output)
    return;
  cli_field_string(uiout, 0, width, alignment, nullptr, colhdr);
}

static void cli_begin(struct ui_out *, enum ui_out_type, int, const char *)
{
}

static void cli_end(struct ui_out *, enum ui_out_type, int)
{
}

static void cli_field_int(struct ui_out *uiout, int fldno, int width, enum ui_align alignment,
                          const char *fldname, int value)
{
  if (cli_data(uiout)->suppress_output)
    return;
  char buffer[20];
  snprintf(buffer, sizeof buffer, "%d", value);
  cli_field_string(uiout, fldno, width, alignment, fldname, buffer);
}

static void cli_field_skip(struct ui_out *uiout, int fldno, int width, enum ui_align alignment,
                           const char *fldname)
{
  if (cli_data(uiout)->suppress_output)
    return;
  cli_field_string(uiout, fldno, width, alignment, fldname, "");
}

static void field_separator(struct ui_out *uiout)
{
  fputc_filtered(' ', cli_data(uiout)->stream);
}

static void out_field_fmt(struct ui_out *uiout, const char *format, ...) KIV_ATTR_PRINTF(2, 3);

static void out_field_fmt(struct ui_out *uiout, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vfprintf_filtered(cli_data(uiout)->stream, format, args);
  va_end(args);
}

/* The string padded to the column; a string wider than its column is
   printed whole.  */
static void cli_field_string(struct ui_out *uiout, int, int width, enum ui_align align,
                             const char *, const char *string)
{
  if (cli_data(uiout)->suppress_output)
    return;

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
    out_field_fmt(uiout, "%s", string);
  if (after > 0)
    ui_out_spaces(uiout, (int)after);
  if (align != ui_noalign)
    field_separator(uiout);
}

static void cli_field_fmt(struct ui_out *uiout, int, int, enum ui_align align, const char *,
                          const char *format, va_list args)
{
  if (cli_data(uiout)->suppress_output)
    return;
  vfprintf_filtered(cli_data(uiout)->stream, format, args);
  if (align != ui_noalign)
    field_separator(uiout);
}

static void cli_spaces(struct ui_out *uiout, int numspaces)
{
  if (cli_data(uiout)->suppress_output)
    return;
  print_spaces_filtered(numspaces, cli_data(uiout)->stream);
}

static void cli_text(struct ui_out *uiout, const char *string)
{
  if (cli_data(uiout)->suppress_output)
    return;
  fputs_filtered(string, cli_data(uiout)->stream);
}

static void cli_message(struct ui_out *uiout, int verbosity, const char *format, va_list args)
{
  if (cli_data(uiout)->suppress_output)
    return;
  if (ui_out_get_verblvl(uiout) >= verbosity)
    vfprintf_unfiltered(cli_data(uiout)->stream, format, args);
}

static void cli_wrap_hint(struct ui_out *uiout, const char *identstring)
{
  if (cli_data(uiout)->suppress_output)
    return;
  wrap_here(identstring);
}

static void cli_flush(struct ui_out *uiout)
{
  kiv_flush(cli_data(uiout)->stream);
}

static int cli_redirect(struct ui_out *uiout, struct ui_file *outstream)
{
  struct ui_out_data *data = cli_data(uiout);
  if (outstream != nullptr) {
    data->original_stream = data->stream;
    data->stream = outstream;
  } else if (data->original_stream != nullptr) {
    data->stream = data->original_stream;
    data->original_stream = nullptr;
  }
  return 0;
}

static struct ui_out_impl cli_ui_out_impl = {
    cli_table_begin, cli_table_body, cli_table_end,    cli_table_header, cli_begin,  cli_end,
    cli_field_int,   cli_field_skip, cli_field_string, cli_field_fmt,    cli_spaces, cli_text,
    cli_message,     cli_wrap_hint,  cli_flush,        cli_redirect,     0, /* is_mi_like_p */
};

struct ui_out *cli_out_new(struct ui_file *stream)
{
  struct ui_out_data *data = new struct ui_out_data();
  data->stream = stream;
  data->original_stream = nullptr;
  data->suppress_output = 0;
  return ui_out_new(&cli_ui_out_impl, data, ui_source_list);
}

struct ui_file *cli_out_set_stream(struct ui_out *uiout, struct ui_file *stream)
{
  struct ui_out_data *data = cli_data(uiout);
  struct ui_file *old = data->stream;
  data->stream = stream;
  return old;
}

void _initialize_cli_out(void)
{
}
