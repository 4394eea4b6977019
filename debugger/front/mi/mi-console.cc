// The MI console stream.

#include "debugger/front/mi/mi-console.h"

#include <cstring>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/front/mi/mi-out.h"

namespace {

int mi_console_file_magic;

struct mi_console_state {
  int *magic;
  ui_file *raw;
  std::string buffer; // text since the last flush
  const char *prefix;
  char quote;
};

mi_console_state *state_of(ui_file *file, const char *who)
{
  mi_console_state *data = static_cast<mi_console_state *>(ui_file_data(file));
  if (data == nullptr || data->magic != &mi_console_file_magic)
    internal_error("mi/mi-console", __LINE__, "%s: bad magic number", who);
  return data;
}

// Writes TEXT as one record.
void mi_console_raw_record(mi_console_state *data, const char *text, long length)
{
  if (length <= 0)
    return;
  std::string record = data->prefix;
  if (data->quote != 0) {
    record += '"';
    mi_escape_append(record, text, length, data->quote);
    record += "\"\n";
  } else {
    mi_escape_append(record, text, length, 0);
    record += '\n';
  }
  ui_file_write(data->raw, record.data(), (long)record.size());
  kiv_flush(data->raw);
}

void mi_console_file_flush(ui_file *file)
{
  mi_console_state *data = state_of(file, "mi_console_file_flush");
  std::string text;
  text.swap(data->buffer);
  mi_console_raw_record(data, text.data(), (long)text.size());
}

void mi_console_file_write(ui_file *file, const char *buf, long length)
{
  mi_console_state *data = state_of(file, "mi_console_file_fputs");
  if (length <= 0)
    return;
  data->buffer.append(buf, (size_t)length);
  if (memchr(buf, '\n', (size_t)length) != nullptr)
    mi_console_file_flush(file);
}

void mi_console_file_fputs(const char *buf, ui_file *file)
{
  mi_console_file_write(file, buf, (long)strlen(buf));
}

void mi_console_file_delete(ui_file *file)
{
  mi_console_state *data = state_of(file, "mi_console_file_delete");
  delete data;
}

} // namespace

ui_file *mi_console_file_new(ui_file *raw, const char *prefix, char quote)
{
  ui_file *file = ui_file_new();
  mi_console_state *data = new mi_console_state{&mi_console_file_magic, raw, {}, prefix, quote};
  set_ui_file_data(file, data, mi_console_file_delete);
  set_ui_file_fputs(file, mi_console_file_fputs);
  set_ui_file_write(file, mi_console_file_write);
  set_ui_file_flush(file, mi_console_file_flush);
  return file;
}
