// The text UI's stream kind: a stream on a C-library file, whose text the
// text UI draws into the command window, or on a growing string.

#include "debugger/front/tui/tui-file.h"

#include <cstring>
#include <unistd.h>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/front/tui/tui-io.h"

static int tui_file_magic;

enum streamtype { afile = 0, astring = 1 };

struct tui_stream {
  int *ts_magic;
  int ts_streamtype;
  FILE *ts_filestream;
  char *ts_strbuf;
  int ts_buflen;
};

static tui_stream *stream_of(ui_file *file, const char *what)
{
  tui_stream *s = static_cast<tui_stream *>(ui_file_data(file));
  if (s == nullptr || s->ts_magic != &tui_file_magic)
    internal_error("tui/tui-file", 0, "%s: bad magic number", what);
  return s;
}

static void tui_file_delete(ui_file *file)
{
  tui_stream *s = stream_of(file, "tui_file_delete");
  if (s->ts_streamtype == astring)
    xfree(s->ts_strbuf);
  delete s;
}

static void tui_file_flush(ui_file *file)
{
  tui_stream *s = stream_of(file, "tui_file_flush");
  if (s->ts_streamtype == afile)
    fflush(s->ts_filestream);
}

static int tui_file_isatty(ui_file *file)
{
  tui_stream *s = stream_of(file, "tui_file_isatty");
  if (s->ts_streamtype == afile)
    return isatty(fileno(s->ts_filestream));
  return 0;
}

static void tui_file_rewind(ui_file *file)
{
  tui_stream *s = stream_of(file, "tui_file_rewind");
  if (s->ts_strbuf != nullptr)
    s->ts_strbuf[0] = '\0';
}

static void tui_file_put(ui_file *file, ui_file_put_method_ftype *write, void *dest)
{
  tui_stream *s = stream_of(file, "tui_file_put");
  if (s->ts_streamtype == astring && s->ts_strbuf != nullptr)
    write(dest, s->ts_strbuf, (long)strlen(s->ts_strbuf));
}

static void tui_file_fputs(const char *text, ui_file *file)
{
  tui_stream *s = stream_of(file, "tui_file_fputs");
  if (s->ts_streamtype == astring) {
    tui_file_adjust_strbuf((int)strlen(text), file);
    strcat(s->ts_strbuf, text);
  } else {
    tui_puts(text);
  }
}

static void tui_file_write(ui_file *file, const char *buf, long length)
{
  std::string text(buf, length);
  tui_file_fputs(text.c_str(), file);
}

static ui_file *tui_file_new(void)
{
  ui_file *file = ui_file_new();
  tui_stream *s = new tui_stream();
  s->ts_magic = &tui_file_magic;
  set_ui_file_data(file, s, tui_file_delete);
  set_ui_file_flush(file, tui_file_flush);
  set_ui_file_fputs(file, tui_file_fputs);
  set_ui_file_write(file, tui_file_write);
  set_ui_file_isatty(file, tui_file_isatty);
  set_ui_file_rewind(file, tui_file_rewind);
  set_ui_file_put(file, tui_file_put);
  return file;
}

ui_file *tui_fileopen(FILE *stream)
{
  ui_file *file = tui_file_new();
  tui_stream *s = static_cast<tui_stream *>(ui_file_data(file));
  s->ts_streamtype = afile;
  s->ts_filestream = stream;
  return file;
}

ui_file *tui_sfileopen(int n)
{
  ui_file *file = tui_file_new();
  tui_stream *s = static_cast<tui_stream *>(ui_file_data(file));
  s->ts_streamtype = astring;
  if (n > 0) {
    s->ts_strbuf = static_cast<char *>(xmalloc(n + 1));
    s->ts_strbuf[0] = '\0';
  }
  s->ts_buflen = n;
  return file;
}

char *tui_file_get_strbuf(ui_file *file)
{
  return stream_of(file, "tui_file_get_strbuf")->ts_strbuf;
}

void tui_file_adjust_strbuf(int n, ui_file *file)
{
  tui_stream *s = stream_of(file, "tui_file_adjust_strbuf");
  if (s->ts_streamtype != astring)
    return;
  if (s->ts_strbuf != nullptr) {
    int len = (int)strlen(s->ts_strbuf);
    if (s->ts_buflen - len - 1 < n) {
      s->ts_buflen = len + n + 1;
      s->ts_strbuf = static_cast<char *>(xrealloc(s->ts_strbuf, s->ts_buflen));
    }
  } else {
    s->ts_strbuf = static_cast<char *>(xmalloc(n + 1));
    s->ts_strbuf[0] = '\0';
    s->ts_buflen = n + 1;
  }
}
