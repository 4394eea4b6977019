// Stream objects: the generic record with its default operations, and the
// memory, stdio and tee implementations.

#include "debugger/base/ui/ui-file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#include "debugger/base/utils.h"

int ui_file_magic;

struct ui_file *kiv_stdout;
struct ui_file *kiv_stderr;
struct ui_file *kiv_stdlog;
struct ui_file *kiv_stdtarg;
struct ui_file *kiv_stdin;
struct ui_file *kiv_stdtargin;
struct ui_file *kiv_stdtargerr;

/* Defaults.  write and fputs each fall back on the other, so an
   implementation supplies one of them and gets the second for free.  */

static void null_file_flush(struct ui_file *)
{
}
static void null_file_rewind(struct ui_file *)
{
}
static void null_file_put(struct ui_file *, ui_file_put_method_ftype *, void *)
{
}
static void null_file_delete(struct ui_file *)
{
}
static int null_file_isatty(struct ui_file *)
{
  return 0;
}

static long null_file_read(struct ui_file *, char *, long)
{
  errno = EBADF;
  return 0;
}

static void null_file_fputs(const char *buf, struct ui_file *file);

static void null_file_write(struct ui_file *file, const char *buf, long sizeof_buf)
{
  if (file->to_fputs == null_file_fputs)
    return;
  /* Pass the bytes one at a time to the stream's fputs.  */
  for (long i = 0; i < sizeof_buf; i++) {
    char b[2] = {buf[i], '\0'};
    file->to_fputs(b, file);
  }
}

static void null_file_fputs(const char *buf, struct ui_file *file)
{
  if (file->to_write == null_file_write)
    return;
  file->to_write(file, buf, (long)strlen(buf));
}

struct ui_file *ui_file_new(void)
{
  struct ui_file *file = (struct ui_file *)xmalloc(sizeof(struct ui_file));
  file->magic = &ui_file_magic;
  file->to_flush = null_file_flush;
  file->to_write = null_file_write;
  file->to_fputs = null_file_fputs;
  file->to_read = null_file_read;
  file->to_delete = null_file_delete;
  file->to_isatty = null_file_isatty;
  file->to_rewind = null_file_rewind;
  file->to_put = null_file_put;
  file->to_data = nullptr;
  return file;
}

void ui_file_delete(struct ui_file *file)
{
  file->to_delete(file);
  xfree(file);
}

void *ui_file_data(struct ui_file *file)
{
  if (file->magic != &ui_file_magic)
    internal_error(__FILE__, __LINE__, "ui_file_data: bad magic number");
  return file->to_data;
}

void kiv_flush(struct ui_file *file)
{
  file->to_flush(file);
}
int ui_file_isatty(struct ui_file *file)
{
  return file->to_isatty(file);
}
void ui_file_rewind(struct ui_file *file)
{
  file->to_rewind(file);
}

void ui_file_put(struct ui_file *file, ui_file_put_method_ftype *write, void *dest)
{
  file->to_put(file, write, dest);
}

void ui_file_write(struct ui_file *file, const char *buf, long length_buf)
{
  file->to_write(file, buf, length_buf);
}

long ui_file_read(struct ui_file *file, char *buf, long length_buf)
{
  return file->to_read(file, buf, length_buf);
}

void fputs_unfiltered(const char *buf, struct ui_file *file)
{
  file->to_fputs(buf, file);
}

void set_ui_file_flush(struct ui_file *f, ui_file_flush_ftype *op)
{
  f->to_flush = op;
}
void set_ui_file_isatty(struct ui_file *f, ui_file_isatty_ftype *op)
{
  f->to_isatty = op;
}
void set_ui_file_rewind(struct ui_file *f, ui_file_rewind_ftype *op)
{
  f->to_rewind = op;
}
void set_ui_file_put(struct ui_file *f, ui_file_put_ftype *op)
{
  f->to_put = op;
}
void set_ui_file_write(struct ui_file *f, ui_file_write_ftype *op)
{
  f->to_write = op;
}
void set_ui_file_read(struct ui_file *f, ui_file_read_ftype *op)
{
  f->to_read = op;
}
void set_ui_file_fputs(struct ui_file *f, ui_file_fputs_ftype *op)
{
  f->to_fputs = op;
}

void set_ui_file_data(struct ui_file *file, void *data, ui_file_delete_ftype *to_delete)
{
  file->to_data = data;
  file->to_delete = to_delete;
}

/* Gathers what put hands over into a growing std::string.  */
static void do_ui_file_xstrdup(void *context, const char *buffer, long length)
{
  static_cast<std::string *>(context)->append(buffer, (size_t)length);
}

char *ui_file_xstrdup(struct ui_file *file, long *length)
{
  std::string acc;
  ui_file_put(file, do_ui_file_xstrdup, &acc);
  if (length != nullptr)
    *length = (long)acc.size();
  return savestring(acc.data(), acc.size());
}

/* Memory streams.  Each implementation record starts with its own magic
   word, so a record of one kind is never mistaken for another.  */

static int mem_file_magic;

struct mem_file {
  int *magic;
  char *buffer;
  long sizeof_buffer;
  long length_buffer;
};

static struct mem_file *mem_file_of(struct ui_file *file, const char *who)
{
  struct mem_file *stream = (struct mem_file *)ui_file_data(file);
  if (stream == nullptr || stream->magic != &mem_file_magic)
    internal_error(__FILE__, __LINE__, "%s: bad magic number", who);
  return stream;
}

static void mem_file_delete(struct ui_file *file)
{
  struct mem_file *stream = mem_file_of(file, "mem_file_delete");
  xfree(stream->buffer);
  xfree(stream);
}

static void mem_file_rewind(struct ui_file *file)
{
  mem_file_of(file, "mem_file_rewind")->length_buffer = 0;
}

static void mem_file_put(struct ui_file *file, ui_file_put_method_ftype *write, void *dest)
{
  struct mem_file *stream = mem_file_of(file, "mem_file_put");
  if (stream->length_buffer > 0)
    write(dest, stream->buffer, stream->length_buffer);
}

static void mem_file_write(struct ui_file *file, const char *buffer, long length_buffer)
{
  struct mem_file *stream = mem_file_of(file, "mem_file_write");
  if (length_buffer <= 0)
    return;
  if (stream->buffer == nullptr) {
    stream->length_buffer = length_buffer;
    stream->sizeof_buffer = length_buffer;
    stream->buffer = (char *)xmalloc((size_t)length_buffer);
    memcpy(stream->buffer, buffer, (size_t)length_buffer);
    return;
  }
  long new_length = stream->length_buffer + length_buffer;
  if (new_length >= stream->sizeof_buffer) {
    // The buffer at least doubles: a long answer written a field at a
    // time is copied a few times, not once per field.
    long size = stream->sizeof_buffer * 2;
    stream->sizeof_buffer = size > new_length ? size : new_length;
    stream->buffer = (char *)xrealloc(stream->buffer, (size_t)stream->sizeof_buffer);
  }
  memcpy(stream->buffer + stream->length_buffer, buffer, (size_t)length_buffer);
  stream->length_buffer = new_length;
}

struct ui_file *mem_fileopen(void)
{
  struct mem_file *stream = (struct mem_file *)xmalloc(sizeof *stream);
  stream->magic = &mem_file_magic;
  stream->buffer = nullptr;
  stream->sizeof_buffer = 0;
  stream->length_buffer = 0;
  struct ui_file *file = ui_file_new();
  set_ui_file_data(file, stream, mem_file_delete);
  set_ui_file_rewind(file, mem_file_rewind);
  set_ui_file_put(file, mem_file_put);
  set_ui_file_write(file, mem_file_write);
  return file;
}

/* Streams on a C library FILE.  */

static int stdio_file_magic;

struct stdio_file {
  int *magic;
  FILE *file;
  int close_p;
};

static struct stdio_file *stdio_file_of(struct ui_file *file, const char *who)
{
  struct stdio_file *stdio = (struct stdio_file *)ui_file_data(file);
  if (stdio == nullptr || stdio->magic != &stdio_file_magic)
    internal_error(__FILE__, __LINE__, "%s: bad magic number", who);
  return stdio;
}

static void stdio_file_delete(struct ui_file *file)
{
  struct stdio_file *stdio = stdio_file_of(file, "stdio_file_delete");
  if (stdio->close_p)
    fclose(stdio->file);
  xfree(stdio);
}

static void stdio_file_flush(struct ui_file *file)
{
  fflush(stdio_file_of(file, "stdio_file_flush")->file);
}

static long stdio_file_read(struct ui_file *file, char *buf, long length_buf)
{
  struct stdio_file *stdio = stdio_file_of(file, "stdio_file_read");
  return read(fileno(stdio->file), buf, (size_t)length_buf);
}

static void stdio_file_write(struct ui_file *file, const char *buf, long length_buf)
{
  struct stdio_file *stdio = stdio_file_of(file, "stdio_file_write");
  if (length_buf > 0)
    fwrite_unlocked(buf, (size_t)length_buf, 1, stdio->file);
}

static void stdio_file_fputs(const char *linebuffer, struct ui_file *file)
{
  fputs_unlocked(linebuffer, stdio_file_of(file, "stdio_file_fputs")->file);
}

static int stdio_file_isatty(struct ui_file *file)
{
  return isatty(fileno(stdio_file_of(file, "stdio_file_isatty")->file));
}

static struct ui_file *stdio_file_new(FILE *file, int close_p)
{
  struct stdio_file *stdio = (struct stdio_file *)xmalloc(sizeof *stdio);
  stdio->magic = &stdio_file_magic;
  stdio->file = file;
  stdio->close_p = close_p;
  struct ui_file *ui_file = ui_file_new();
  set_ui_file_data(ui_file, stdio, stdio_file_delete);
  set_ui_file_flush(ui_file, stdio_file_flush);
  set_ui_file_write(ui_file, stdio_file_write);
  set_ui_file_fputs(ui_file, stdio_file_fputs);
  set_ui_file_read(ui_file, stdio_file_read);
  set_ui_file_isatty(ui_file, stdio_file_isatty);
  return ui_file;
}

struct ui_file *stdio_fileopen(FILE *file)
{
  return stdio_file_new(file, 0);
}

struct ui_file *kiv_fopen(const char *name, const char *mode)
{
  FILE *f = fopen(name, mode);
  if (f == nullptr)
    return nullptr;
  return stdio_file_new(f, 1);
}

void print_to_file_or_stdout(const char *args, const char *command,
                             const std::function<void(struct ui_file *)> &print)
{
  if (args == nullptr || *args == '\0') {
    print(kiv_stdout);
    return;
  }
  struct ui_file *file = kiv_fopen(args, "w");
  if (file == nullptr)
    perror_with_name(command);
  struct cleanup *old = make_cleanup_ui_file_delete(file);
  print(file);
  do_cleanups(old);
}

/* A tee writes everything to two streams.  */

static int tee_file_magic;

struct tee_file {
  int *magic;
  struct ui_file *one, *two;
  int close_one, close_two;
};

static struct tee_file *tee_file_of(struct ui_file *file, const char *who)
{
  struct tee_file *tee = (struct tee_file *)ui_file_data(file);
  if (tee == nullptr || tee->magic != &tee_file_magic)
    internal_error(__FILE__, __LINE__, "%s: bad magic number", who);
  return tee;
}

static void tee_file_delete(struct ui_file *file)
{
  struct tee_file *tee = tee_file_of(file, "tee_file_delete");
  if (tee->close_one)
    ui_file_delete(tee->one);
  if (tee->close_two)
    ui_file_delete(tee->two);
  xfree(tee);
}

static void tee_file_flush(struct ui_file *file)
{
  struct tee_file *tee = tee_file_of(file, "tee_file_flush");
  tee->one->to_flush(tee->one);
  tee->two->to_flush(tee->two);
}

static void tee_file_write(struct ui_file *file, const char *buf, long length_buf)
{
  struct tee_file *tee = tee_file_of(file, "tee_file_write");
  ui_file_write(tee->one, buf, length_buf);
  ui_file_write(tee->two, buf, length_buf);
}

static void tee_file_fputs(const char *linebuffer, struct ui_file *file)
{
  struct tee_file *tee = tee_file_of(file, "tee_file_fputs");
  tee->one->to_fputs(linebuffer, tee->one);
  tee->two->to_fputs(linebuffer, tee->two);
}

static int tee_file_isatty(struct ui_file *file)
{
  tee_file_of(file, "tee_file_isatty");
  return 0;
}

struct ui_file *tee_file_new(struct ui_file *one, int close_one, struct ui_file *two, int close_two)
{
  struct tee_file *tee = (struct tee_file *)xmalloc(sizeof *tee);
  tee->magic = &tee_file_magic;
  tee->one = one;
  tee->two = two;
  tee->close_one = close_one;
  tee->close_two = close_two;
  struct ui_file *file = ui_file_new();
  set_ui_file_data(file, tee, tee_file_delete);
  set_ui_file_flush(file, tee_file_flush);
  set_ui_file_write(file, tee_file_write);
  set_ui_file_fputs(file, tee_file_fputs);
  set_ui_file_isatty(file, tee_file_isatty);
  return file;
}
