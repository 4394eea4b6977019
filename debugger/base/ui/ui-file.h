// Stream objects: a record of operations that memory buffers, C library
// streams, tees and the front ends' own streams fill.  All output of the
// debugger, and some input, goes through them.
#ifndef DEBUGGER_UI_FILE_H
#define DEBUGGER_UI_FILE_H

#include <cstdio>
#include <functional>

struct ui_file;

typedef void(ui_file_flush_ftype)(struct ui_file *stream);
typedef void(ui_file_write_ftype)(struct ui_file *stream, const char *buf, long length_buf);
typedef void(ui_file_fputs_ftype)(const char *, struct ui_file *stream);
typedef long(ui_file_read_ftype)(struct ui_file *stream, char *buf, long length_buf);
typedef void(ui_file_delete_ftype)(struct ui_file *stream);
typedef int(ui_file_isatty_ftype)(struct ui_file *stream);
typedef void(ui_file_rewind_ftype)(struct ui_file *stream);
/* Receives the stream's buffered contents.  */
typedef void(ui_file_put_method_ftype)(void *object, const char *buffer, long length_buffer);
typedef void(ui_file_put_ftype)(struct ui_file *stream, ui_file_put_method_ftype *method,
                                void *context);

struct ui_file {
  int *magic;
  ui_file_flush_ftype *to_flush;
  ui_file_write_ftype *to_write;
  ui_file_fputs_ftype *to_fputs;
  ui_file_read_ftype *to_read;
  ui_file_delete_ftype *to_delete;
  ui_file_isatty_ftype *to_isatty;
  ui_file_rewind_ftype *to_rewind;
  ui_file_put_ftype *to_put;
  void *to_data;
};

/* The magic word of every record made by ui_file_new.  */
extern int ui_file_magic;

struct ui_file *ui_file_new(void);
void ui_file_delete(struct ui_file *stream);
void *ui_file_data(struct ui_file *file);

void kiv_flush(struct ui_file *stream);
int ui_file_isatty(struct ui_file *stream);
void ui_file_rewind(struct ui_file *stream);
void ui_file_put(struct ui_file *stream, ui_file_put_method_ftype *write, void *dest);
void ui_file_write(struct ui_file *stream, const char *buf, long length_buf);
long ui_file_read(struct ui_file *stream, char *buf, long length_buf);
void fputs_unfiltered(const char *buf, struct ui_file *stream);

void set_ui_file_flush(struct ui_file *stream, ui_file_flush_ftype *flush);
void set_ui_file_isatty(struct ui_file *stream, ui_file_isatty_ftype *isatty);
void set_ui_file_rewind(struct ui_file *stream, ui_file_rewind_ftype *rewind);
void set_ui_file_put(struct ui_file *stream, ui_file_put_ftype *put);
void set_ui_file_write(struct ui_file *stream, ui_file_write_ftype *write);
void set_ui_file_read(struct ui_file *stream, ui_file_read_ftype *read);
void set_ui_file_fputs(struct ui_file *stream, ui_file_fputs_ftype *fputs);
void set_ui_file_data(struct ui_file *stream, void *data, ui_file_delete_ftype *to_delete);

/* A fresh NUL-terminated copy (xmalloc) of the stream's contents; the
   length goes to *LENGTH when LENGTH is not null.  */
char *ui_file_xstrdup(struct ui_file *file, long *length);

struct ui_file *mem_fileopen(void);
/* Does not close FILE when deleted.  */
struct ui_file *stdio_fileopen(FILE *file);
/* Opens NAME; the stream closes it when deleted.  Null on failure.  */
struct ui_file *kiv_fopen(const char *name, const char *mode);
/* Runs PRINT on the standard output, or on the file ARGS names when ARGS
   is given; COMMAND names the command in the error for a file that cannot
   be opened.  The maintenance dumps take their file this way.  */
void print_to_file_or_stdout(const char *args, const char *command,
                             const std::function<void(struct ui_file *)> &print);
struct ui_file *tee_file_new(struct ui_file *one, int close_one, struct ui_file *two,
                             int close_two);

/* The standard streams, created at start-up.  */
extern struct ui_file *kiv_stdout;
extern struct ui_file *kiv_stderr;
extern struct ui_file *kiv_stdlog;
extern struct ui_file *kiv_stdtarg;
extern struct ui_file *kiv_stdin;
extern struct ui_file *kiv_stdtargin;
extern struct ui_file *kiv_stdtargerr;

#endif
