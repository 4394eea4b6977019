// The dump, append and restore commands.  Raw dumps write the bytes as
// they are; the srec, ihex and tekhex forms go through the object-file
// library: one output section holds the bytes at their target address and
// the format writes its records when the handle is closed.

#include "debugger/targets/cli-dump.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cordovan/tilde.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/targets/target.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

static cmd_entry *dump_cmdlist;
static cmd_entry *append_cmdlist;
static cmd_entry *srec_cmdlist;
static cmd_entry *ihex_cmdlist;
static cmd_entry *tekhex_cmdlist;
static cmd_entry *binary_dump_cmdlist;
static cmd_entry *binary_append_cmdlist;

const char *skip_spaces(const char *text)
{
  if (text == nullptr)
    return nullptr;
  while (isspace((unsigned char)*text))
    text++;
  return text;
}

char *scan_expression_with_cleanup(const char **cmd, const char *def)
{
  if (*cmd == nullptr || **cmd == '\0') {
    char *exp = xstrdup(def);
    make_cleanup(xfree, exp);
    return exp;
  }
  const char *end = *cmd + strcspn(*cmd, " \t");
  char *exp = savestring(*cmd, (int)(end - *cmd));
  make_cleanup(xfree, exp);
  *cmd = skip_spaces(end);
  return exp;
}

char *scan_filename_with_cleanup(const char **cmd, const char *defname)
{
  char *filename;
  if (*cmd == nullptr) {
    if (defname == nullptr)
      error("Missing filename.");
    filename = xstrdup(defname);
    make_cleanup(xfree, filename);
  } else {
    *cmd = skip_spaces(*cmd);
    const char *end = *cmd + strcspn(*cmd, " \t");
    filename = savestring(*cmd, (int)(end - *cmd));
    make_cleanup(xfree, filename);
    *cmd = skip_spaces(end);
  }
  if (*filename == '\0')
    error("Missing filename.");
  char *expanded = tilde_expand(filename);
  make_cleanup(xfree, expanded);
  return expanded;
}

static void fclose_cleanup(void *arg)
{
  fclose((FILE *)arg);
}

FILE *fopen_with_cleanup(const char *filename, const char *mode)
{
  FILE *file = fopen(filename, mode);
  if (file == nullptr)
    perror_with_name(filename);
  make_cleanup(fclose_cleanup, file);
  return file;
}

static kox *kox_openw_with_cleanup(const char *filename, const char *target, const char *mode)
{
  if (*mode == 'a')
    error("kox_openw does not work with append.");
  if (*mode != 'w')
    error("kox_openw_with_cleanup: unknown mode %s.", mode);
  kox *obfd = kox_openw(filename, target);
  if (obfd == nullptr)
    error("Failed to open %s: %s.", filename, kox_errmsg(kox_get_error()));
  make_cleanup_kox_close(obfd);
  if (!kox_set_format(obfd, kox_object))
    error("kox_openw_with_cleanup: %s.", kox_errmsg(kox_get_error()));
  return obfd;
}

static void dump_binary_file(const char *filename, const char *mode, const unsigned char *buf,
                             size_t len)
{
  FILE *file = fopen_with_cleanup(filename, mode);
  if (fwrite(buf, 1, len, file) != len || fflush(file) != 0)
    perror_with_name(filename);
}

static void dump_kox_file(const char *filename, const char *mode, const char *target,
                          CORE_ADDR vaddr, const unsigned char *buf, size_t len)
{
  kox *obfd = kox_openw_with_cleanup(filename, target, mode);
  kox_section *osection = kox_make_section_anyway(obfd, ".newsec");
  if (osection == nullptr || !kox_set_section_size(obfd, osection, (kox_size_type)len))
    error("Failed to write %s: %s.", filename, kox_errmsg(kox_get_error()));
  osection->vma = vaddr;
  osection->lma = vaddr;
  osection->vma_set_by_user = 1;
  osection->alignment_power = 0;
  kox_set_section_flags(obfd, osection, 0x203);
  if (!kox_set_section_contents(obfd, osection, buf, 0, (kox_size_type)len))
    error("Failed to write %s: %s.", filename, kox_errmsg(kox_get_error()));
}

static void dump_memory_to_file(char *cmd, const char *mode, const char *file_format)
{
  struct cleanup *old_cleanups = make_cleanup(null_cleanup, nullptr);
  const char *p = cmd;
  char *filename = scan_filename_with_cleanup(&p, nullptr);
  if (p == nullptr || *p == '\0')
    error("Missing start address.");
  char *lo_exp = scan_expression_with_cleanup(&p, nullptr);
  if (p == nullptr || *p == '\0')
    error("Missing stop address.");
  const char *hi_exp = p;

  CORE_ADDR lo = parse_and_eval_address(lo_exp);
  CORE_ADDR hi = parse_and_eval_address(hi_exp);
  if (hi <= lo)
    error("Invalid memory address range (start >= end).");
  CORE_ADDR count = hi - lo;
  if (count > 0x7fffffff)
    error("Memory range of %u bytes is too large to dump.", (unsigned int)count);

  // Read in pieces, so that a range running into unreadable memory fails
  // at its first unreadable piece, before a buffer for all of it exists;
  // such a range is reported rather than written as undefined bytes.
  std::vector<unsigned char> buf;
  const CORE_ADDR piece = 0x10000;
  for (CORE_ADDR done = 0; done < count;) {
    QUIT;
    CORE_ADDR n = count - done < piece ? count - done : piece;
    buf.resize(done + n);
    if (target_read_memory(lo + done, buf.data() + done, (int)n) != 0)
      error("Cannot access memory in the range 0x%s to 0x%s.", paddr_nz(lo), paddr_nz(hi));
    done += n;
  }

  if (strcmp(file_format, "binary") == 0)
    dump_binary_file(filename, mode, buf.data(), count);
  else
    dump_kox_file(filename, mode, file_format, lo, buf.data(), count);
  do_cleanups(old_cleanups);
}

static void dump_value_to_file(char *cmd, const char *mode, const char *file_format)
{
  struct cleanup *old_cleanups = make_cleanup(null_cleanup, nullptr);
  const char *p = cmd;
  char *filename = scan_filename_with_cleanup(&p, nullptr);
  if (p == nullptr || *p == '\0')
    error("No value to %s.", *mode == 'a' ? "append" : "dump");

  struct value *val = parse_and_eval(p);
  if (val == nullptr)
    error("Invalid expression.");
  const unsigned char *contents = VALUE_CONTENTS(val);
  size_t len = TYPE_LENGTH(VALUE_TYPE(val));

  if (strcmp(file_format, "binary") == 0)
    dump_binary_file(filename, mode, contents, len);
  else {
    CORE_ADDR vaddr;
    if (VALUE_LVAL(val) != LVAL_NONE)
      vaddr = VALUE_ADDRESS(val) + VALUE_OFFSET(val);
    else {
      vaddr = 0;
      warning("value is not an lval: address assumed to be zero");
    }
    dump_kox_file(filename, mode, file_format, vaddr, contents, len);
  }
  do_cleanups(old_cleanups);
}

// The file mode and the handler of one dump subcommand.
struct dump_context {
  void (*func)(char *cmd, const char *mode);
  const char *mode;
};

static void call_dump_func(char *args, int, cmd_entry *c)
{
  dump_context *d = (dump_context *)get_cmd_context(c);
  d->func(args, d->mode);
}

#define DUMP_HANDLERS(fmt, name)                                                                   \
  static void dump_##name##_memory(char *args, const char *mode)                                   \
  {                                                                                                \
    dump_memory_to_file(args, mode, fmt);                                                          \
  }                                                                                                \
  static void dump_##name##_value(char *args, const char *mode)                                    \
  {                                                                                                \
    dump_value_to_file(args, mode, fmt);                                                           \
  }
DUMP_HANDLERS("binary", binary)
DUMP_HANDLERS("srec", srec)
DUMP_HANDLERS("ihex", ihex)
DUMP_HANDLERS("tekhex", tekhex)

static void add_dump_subcommand(const char *name, void (*func)(char *, const char *),
                                const char *mode, const char *doc, cmd_entry **list,
                                bool complete_files)
{
  cmd_entry *c = add_cmd(name, all_commands, nullptr, doc, list);
  if (complete_files)
    set_cmd_completer(c, filename_completer);
  dump_context *d = new dump_context;
  d->func = func;
  d->mode = mode;
  set_cmd_context(c, d);
  set_cmd_sfunc(c, call_dump_func);
}

static void add_dump_command(const char *name, void (*func)(char *, const char *),
                             const char *descr)
{
  add_dump_subcommand(name, func, "wb", descr, &dump_cmdlist, true);
  // The append form's help says "Append" where the dump form says "Write".
  static std::vector<std::string> append_docs;
  const char *append_doc = descr;
  if (strncmp(descr, "Write ", 6) == 0) {
    append_docs.push_back(std::string("Append ") + (descr + 6));
    append_doc = xstrdup(append_docs.back().c_str());
  }
  add_dump_subcommand(name, func, "ab", append_doc, &append_cmdlist, true);
}

static void prefix_alone(const char *what, cmd_entry *list, const char *prefix)
{
  printf_unfiltered("\"%s\" must be followed by a subcommand.\n", what);
  help_list(list, prefix, all_commands, kiv_stdout);
}

static void dump_command(char *, int)
{
  printf_unfiltered("\"dump\" must be followed by a subcommand.\n\n");
  help_list(dump_cmdlist, "dump ", all_commands, kiv_stdout);
}

static void append_command(char *, int)
{
  printf_unfiltered("\"append\" must be followed by a subcommand.\n\n");
  help_list(append_cmdlist, "append ", all_commands, kiv_stdout);
}

static void srec_dump_command(char *, int)
{
  prefix_alone("dump srec", srec_cmdlist, "dump srec ");
}

static void ihex_dump_command(char *, int)
{
  prefix_alone("dump ihex", ihex_cmdlist, "dump ihex ");
}

static void tekhex_dump_command(char *, int)
{
  prefix_alone("dump tekhex", tekhex_cmdlist, "dump tekhex ");
}

static void binary_dump_command(char *, int)
{
  prefix_alone("dump binary", binary_dump_cmdlist, "dump binary ");
}

static void binary_append_command(char *, int)
{
  prefix_alone("append binary", binary_append_cmdlist, "append binary ");
}

// Restore.

struct restore_range {
  long load_offset;
  long load_start;
  long load_end;
};

static void restore_section_callback(kox *ibfd, kox_section *isec, void *arg)
{
  restore_range *data = (restore_range *)arg;
  if (!(isec->flags & KOX_SEC_LOADED))
    return;
  CORE_ADDR sec_start = (CORE_ADDR)isec->vma;
  CORE_ADDR sec_end = sec_start + (CORE_ADDR)isec->size;
  if (sec_end <= (CORE_ADDR)data->load_start ||
      (data->load_end > 0 && sec_start >= (CORE_ADDR)data->load_end)) {
    printf_filtered("skipping section %s...\n", isec->name);
    return;
  }

  kox_size_type size = isec->size;
  kox_size_type sec_offset = 0;
  if ((CORE_ADDR)data->load_start > sec_start)
    sec_offset = (kox_size_type)(data->load_start - sec_start);
  kox_size_type sec_load_count = size;
  if (data->load_end > 0 && (CORE_ADDR)data->load_end < sec_end)
    sec_load_count = (kox_size_type)(data->load_end - sec_start);
  sec_load_count -= sec_offset;

  std::vector<unsigned char> buf(size);
  if (size != 0 && !kox_get_section_contents(ibfd, isec, buf.data(), 0, size))
    error("Failed to read kox file %s: '%s'.", ibfd->filename, kox_errmsg(kox_get_error()));

  printf_filtered("Restoring section %s (0x%lx to 0x%lx)", isec->name, (unsigned long)sec_start,
                  (unsigned long)sec_end);
  CORE_ADDR to = sec_start + sec_offset + (CORE_ADDR)data->load_offset;
  if (data->load_offset != 0 || data->load_start != 0 || data->load_end != 0)
    printf_filtered(" into memory (0x%s to 0x%s)\n", paddr_nz(to), paddr_nz(to + sec_load_count));
  else
    printf_filtered("\n");

  if (target_write_memory(to, buf.data() + sec_offset, (int)sec_load_count) != 0)
    warning("restore: memory write failed (%s).", safe_strerror(errno != 0 ? errno : EIO));
}

static void restore_binary_file(const char *filename, restore_range *data)
{
  FILE *file = fopen_with_cleanup(filename, "rb");
  if (fseek(file, 0, SEEK_END) != 0)
    perror_with_name(filename);
  long len = ftell(file);
  if (len < 0)
    perror_with_name(filename);
  if (data->load_start >= len)
    error("Start address is greater than length of binary file %s.", filename);
  if (data->load_end != 0 && data->load_end < len)
    len = data->load_end;

  printf_filtered("Restoring binary file %s into memory (0x%lx to 0x%lx)\n", filename,
                  (unsigned long)(data->load_offset + data->load_start),
                  (unsigned long)(data->load_offset + len));

  if (fseek(file, data->load_start, SEEK_SET) != 0)
    perror_with_name(filename);
  size_t count = (size_t)(len - data->load_start);
  std::vector<unsigned char> buf(count);
  if (fread(buf.data(), 1, count, file) != count) {
    if (!ferror(file))
      errno = EIO;
    perror_with_name(filename);
  }
  CORE_ADDR to = (CORE_ADDR)(data->load_start + data->load_offset);
  if (target_write_memory(to, buf.data(), (int)count) != 0)
    warning("restore: memory write failed (%s).", safe_strerror(errno != 0 ? errno : EIO));
}

static void restore_command(char *args, int)
{
  if (!target_has_execution())
    noprocess();

  struct cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  restore_range data;
  data.load_offset = 0;
  data.load_start = 0;
  data.load_end = 0;
  bool binary_flag = false;

  const char *p = args;
  char *filename = scan_filename_with_cleanup(&p, nullptr);
  if (p != nullptr && *p != '\0') {
    if (strncmp(p, "binary", 6) == 0) {
      binary_flag = true;
      p = skip_spaces(p + 6);
    }
    if (*p != '\0') {
      data.load_offset = (long)parse_and_eval_long(scan_expression_with_cleanup(&p, nullptr));
      if (*p != '\0') {
        data.load_start = (long)parse_and_eval_long(scan_expression_with_cleanup(&p, nullptr));
        if (*p != '\0') {
          data.load_end = (long)parse_and_eval_long(p);
          if (data.load_start >= data.load_end)
            error("Start must be less than end.");
        }
      }
    }
  }
  if (data.load_start < 0 || data.load_end < 0)
    error("Start and end must not be negative.");

  if (info_verbose)
    printf_filtered("Restore file %s offset 0x%lx start 0x%lx end 0x%lx\n", filename,
                    (unsigned long)data.load_offset, (unsigned long)data.load_start,
                    (unsigned long)data.load_end);

  if (binary_flag)
    restore_binary_file(filename, &data);
  else {
    kox *ibfd = kox_openr(filename, nullptr);
    if (ibfd == nullptr)
      error("Failed to open %s: %s.", filename, kox_errmsg(kox_get_error()));
    make_cleanup_kox_close(ibfd);
    if (!kox_check_format(ibfd, kox_object))
      error("'%s' is not a recognized file format.", filename);
    kox_map_over_sections(ibfd, restore_section_callback, &data);
  }
  do_cleanups(old_chain);
}

void _initialize_cli_dump(void)
{
  add_prefix_cmd("dump", class_vars, dump_command, "Dump target code/data to a local file.",
                 &dump_cmdlist, "dump ", 0, &cmdlist);
  add_prefix_cmd("append", class_vars, append_command, "Append target code/data to a local file.",
                 &append_cmdlist, "append ", 0, &cmdlist);

  add_dump_command("memory", dump_binary_memory,
                   "Write contents of memory to a raw binary file.\n"
                   "Arguments are FILE START STOP.  Writes the contents of memory within the\n"
                   "range [START .. STOP) to the specifed FILE in raw target ordered bytes.");
  add_dump_command("value", dump_binary_value,
                   "Write the value of an expression to a raw binary file.\n"
                   "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION to\n"
                   "the specified FILE in raw target ordered bytes.");

  add_prefix_cmd("srec", all_commands, srec_dump_command, "Write target code/data to an srec file.",
                 &srec_cmdlist, "dump srec ", 0, &dump_cmdlist);
  add_prefix_cmd("ihex", all_commands, ihex_dump_command,
                 "Write target code/data to an intel hex file.", &ihex_cmdlist, "dump ihex ", 0,
                 &dump_cmdlist);
  add_prefix_cmd("tekhex", all_commands, tekhex_dump_command,
                 "Write target code/data to a tekhex file.", &tekhex_cmdlist, "dump tekhex ", 0,
                 &dump_cmdlist);
  add_prefix_cmd("binary", all_commands, binary_dump_command,
                 "Write target code/data to a raw binary file.", &binary_dump_cmdlist,
                 "dump binary ", 0, &dump_cmdlist);
  add_prefix_cmd("binary", all_commands, binary_append_command,
                 "Append target code/data to a raw binary file.", &binary_append_cmdlist,
                 "append binary ", 0, &append_cmdlist);

  add_dump_subcommand("memory", dump_srec_memory, "wb",
                      "Write contents of memory to an srec file.\n"
                      "Arguments are FILE START STOP.  Writes the contents of memory\n"
                      "within the range [START .. STOP) to the specifed FILE in srec format.",
                      &srec_cmdlist, false);
  add_dump_subcommand("value", dump_srec_value, "wb",
                      "Write the value of an expression to an srec file.\n"
                      "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                      "to the specified FILE in srec format.",
                      &srec_cmdlist, false);
  add_dump_subcommand("memory", dump_ihex_memory, "wb",
                      "Write contents of memory to an ihex file.\n"
                      "Arguments are FILE START STOP.  Writes the contents of memory within\n"
                      "the range [START .. STOP) to the specifed FILE in intel hex format.",
                      &ihex_cmdlist, false);
  add_dump_subcommand("value", dump_ihex_value, "wb",
                      "Write the value of an expression to an ihex file.\n"
                      "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                      "to the specified FILE in intel hex format.",
                      &ihex_cmdlist, false);
  add_dump_subcommand("memory", dump_tekhex_memory, "wb",
                      "Write contents of memory to a tekhex file.\n"
                      "Arguments are FILE START STOP.  Writes the contents of memory\n"
                      "within the range [START .. STOP) to the specifed FILE in tekhex format.",
                      &tekhex_cmdlist, false);
  add_dump_subcommand("value", dump_tekhex_value, "wb",
                      "Write the value of an expression to a tekhex file.\n"
                      "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                      "to the specified FILE in tekhex format.",
                      &tekhex_cmdlist, false);
  add_dump_subcommand("memory", dump_binary_memory, "wb",
                      "Write contents of memory to a raw binary file.\n"
                      "Arguments are FILE START STOP.  Writes the contents of memory\n"
                      "within the range [START .. STOP) to the specifed FILE in binary format.",
                      &binary_dump_cmdlist, false);
  add_dump_subcommand("value", dump_binary_value, "wb",
                      "Write the value of an expression to a raw binary file.\n"
                      "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                      "to the specified FILE in raw target ordered bytes.",
                      &binary_dump_cmdlist, false);
  add_dump_subcommand("memory", dump_binary_memory, "ab",
                      "Append contents of memory to a raw binary file.\n"
                      "Arguments are FILE START STOP.  Writes the contents of memory within the\n"
                      "range [START .. STOP) to the specifed FILE in raw target ordered bytes.",
                      &binary_append_cmdlist, false);
  add_dump_subcommand("value", dump_binary_value, "ab",
                      "Append the value of an expression to a raw binary file.\n"
                      "Arguments are FILE EXPRESSION.  Writes the value of EXPRESSION\n"
                      "to the specified FILE in raw target ordered bytes.",
                      &binary_append_cmdlist, false);

  cmd_entry *c = add_com("restore", class_vars, restore_command,
                         "Restore the contents of FILE to target memory.\n"
                         "Arguments are FILE OFFSET START END where all except FILE are optional.\n"
                         "OFFSET will be added to the base address of the file (default zero).\n"
                         "If START and END are given, only the file contents within that range\n"
                         "(file relative) will be restored to target memory.");
  set_cmd_completer(c, filename_completer);
}
