// The MI data commands: register names, values and changes, writing
// registers, evaluating expressions, and reading and writing memory.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/top.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-data.h"
#include "debugger/front/mi/mi-getopt.h"
#include "debugger/front/mi/mi-main.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/target.h"

// The register contents last reported as changed, one slot of
// MAX_REGISTER_SIZE bytes per register, all zero at first.  Each
// architecture keeps its own (swapped in with the architecture).
struct mi_old_registers {
  std::vector<unsigned char> bytes;
};
static mi_old_registers *old_regs;

static int register_count(void)
{
  return kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch);
}

void mi_setup_architecture_data(void)
{
  old_regs = new mi_old_registers();
  old_regs->bytes.assign((size_t)register_count() * MAX_REGISTER_SIZE + 1, 0);
}

void mi_register_architecture_data(void)
{
  deprecated_register_kivarch_swap(&old_regs, sizeof(old_regs), nullptr);
  deprecated_register_kivarch_swap(nullptr, 0, mi_setup_architecture_data);
}

static bool register_has_name(int regnum)
{
  const char *name = kivarch_register_name(current_kivarch, regnum);
  return name != nullptr && *name != '\0';
}

// strtol in base 10: a word that is not a number reads as 0.
static long number_word(const char *word)
{
  return strtol(word, nullptr, 10);
}

mi_cmd_result mi_cmd_data_list_register_names(char *, char **argv, int argc)
{
  int numregs = register_count();
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "register-names");
  if (argc == 0) {
    for (int regnum = 0; regnum < numregs; regnum++) {
      const char *name = kivarch_register_name(current_kivarch, regnum);
      ui_out_field_string(uiout, nullptr, name != nullptr ? name : "");
    }
  }
  for (int i = 0; i < argc; i++) {
    long regnum = number_word(argv[i]);
    if (regnum < 0 || regnum >= numregs) {
      do_cleanups(list);
      mi_set_error_message("bad register number");
      return MI_RESULT_ERROR;
    }
    const char *name = kivarch_register_name(current_kivarch, (int)regnum);
    ui_out_field_string(uiout, nullptr, name != nullptr ? name : "");
  }
  do_cleanups(list);
  return MI_RESULT_DONE;
}

// 1 when REGNUM's contents in the selected frame differ from those last
// reported (which they then replace), 0 when equal, -1 when unreadable.
static int register_changed_p(int regnum)
{
  if (old_regs == nullptr)
    mi_setup_architecture_data();
  unsigned char buffer[MAX_REGISTER_SIZE];
  if (!frame_register_read(get_selected_frame(), regnum, buffer))
    return -1;
  int size = register_size(current_kivarch, regnum);
  if (size < 0 || size > MAX_REGISTER_SIZE)
    return -1;
  size_t offset = (size_t)regnum * MAX_REGISTER_SIZE;
  if (offset + (size_t)size > old_regs->bytes.size())
    return -1;
  unsigned char *old = &old_regs->bytes[offset];
  if (memcmp(old, buffer, (size_t)size) == 0)
    return 0;
  memcpy(old, buffer, (size_t)size);
  return 1;
}

mi_cmd_result mi_cmd_data_list_changed_registers(char *, char **argv, int argc)
{
  int numregs = register_count();
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "changed-registers");
  if (argc == 0) {
    for (int regnum = 0; regnum < numregs; regnum++) {
      if (!register_has_name(regnum))
        continue;
      int changed = register_changed_p(regnum);
      if (changed < 0) {
        do_cleanups(list);
        mi_set_error_message(
            "mi_cmd_data_list_changed_registers: Unable to read register contents.");
        return MI_RESULT_ERROR;
      }
      if (changed)
        ui_out_field_int(uiout, nullptr, regnum);
    }
  }
  for (int i = 0; i < argc; i++) {
    long regnum = number_word(argv[i]);
    if (regnum < 0 || regnum >= numregs || !register_has_name((int)regnum)) {
      do_cleanups(list);
      mi_set_error_message("bad register number");
      return MI_RESULT_ERROR;
    }
    int changed = register_changed_p((int)regnum);
    if (changed < 0) {
      do_cleanups(list);
      mi_set_error_message("mi_cmd_data_list_register_change: Unable to read register contents.");
      return MI_RESULT_ERROR;
    }
    if (changed)
      ui_out_field_int(uiout, nullptr, (int)regnum);
  }
  do_cleanups(list);
  return MI_RESULT_DONE;
}

// Emits "value" for REGNUM in FORMAT ('r' raw bytes, 'N' natural, else a
// print format letter); false with mi_error_message set when the register
// is optimized out.
static bool get_register(int regnum, int format)
{
  unsigned char buffer[MAX_REGISTER_SIZE] = {};
  int optimized, lval, realnum;
  CORE_ADDR addr;
  frame_register(get_selected_frame(), regnum, &optimized, &lval, &addr, &realnum, buffer);
  if (optimized) {
    mi_set_error_message("Optimized out");
    return false;
  }
  int size = register_size(current_kivarch, regnum);
  if (size > MAX_REGISTER_SIZE)
    size = MAX_REGISTER_SIZE;
  if (format == 'r') {
    static const char hex[] = "0123456789abcdef";
    std::string text = "0x";
    bool big = kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
    for (int i = 0; i < size; i++) {
      unsigned char b = buffer[big ? i : size - 1 - i];
      text += hex[b >> 4];
      text += hex[b & 15];
    }
    ui_out_field_string(uiout, "value", text.c_str());
    return true;
  }
  ui_stream *stb = ui_out_stream_new(uiout);
  cleanup *old_chain = make_cleanup_ui_out_stream_delete(stb);
  val_print(register_type(current_kivarch, regnum), buffer, 0, 0, stb->stream,
            format == 'N' ? 0 : format, 1, 0, 2);
  ui_out_field_stream(uiout, "value", stb);
  do_cleanups(old_chain);
  return true;
}

mi_cmd_result mi_cmd_data_list_register_values(char *, char **argv, int argc)
{
  if (argc == 0) {
    mi_set_error_message("mi_cmd_data_list_register_values: Usage: -data-list-register-values "
                         "<format> [<regnum1>...<regnumN>]");
    return MI_RESULT_ERROR;
  }
  if (!target_has_registers()) {
    mi_set_error_message("mi_cmd_data_list_register_values: No registers.");
    return MI_RESULT_ERROR;
  }
  int format = argv[0][0];
  int numregs = register_count();
  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "register-values");
  auto one = [&](int regnum) {
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_int(uiout, "number", regnum);
    bool ok = get_register(regnum, format);
    do_cleanups(tuple);
    return ok;
  };
  if (argc == 1) {
    for (int regnum = 0; regnum < numregs; regnum++)
      if (register_has_name(regnum) && !one(regnum)) {
        do_cleanups(list);
        return MI_RESULT_ERROR;
      }
  }
  for (int i = 1; i < argc; i++) {
    long regnum = number_word(argv[i]);
    if (regnum < 0 || regnum >= numregs || !register_has_name((int)regnum)) {
      do_cleanups(list);
      mi_set_error_message("bad register number");
      return MI_RESULT_ERROR;
    }
    if (!one((int)regnum)) {
      do_cleanups(list);
      return MI_RESULT_ERROR;
    }
  }
  do_cleanups(list);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_data_write_register_values(char *, char **argv, int argc)
{
  if (argc == 0) {
    mi_set_error_message(
        "mi_cmd_data_write_register_values: Usage: -data-write-register-values <format> "
        "[<regnum1> <value1>...<regnumN> <valueN>]");
    return MI_RESULT_ERROR;
  }
  if (!target_has_registers()) {
    mi_set_error_message("mi_cmd_data_write_register_values: No registers.");
    return MI_RESULT_ERROR;
  }
  if (argc == 1) {
    mi_set_error_message("mi_cmd_data_write_register_values: No regs and values specified.");
    return MI_RESULT_ERROR;
  }
  if ((argc - 1) % 2 != 0) {
    mi_set_error_message("mi_cmd_data_write_register_values: Regs and vals are not in pairs.");
    return MI_RESULT_ERROR;
  }
  int numregs = register_count();
  int default_size = kivarch_deprecated_register_size(current_kivarch);
  for (int i = 1; i < argc; i += 2) {
    long regnum = number_word(argv[i]);
    if (regnum < 0 || regnum >= numregs || !register_has_name((int)regnum)) {
      mi_set_error_message("bad register number");
      return MI_RESULT_ERROR;
    }
    LONGEST value = (LONGEST)parse_and_eval_address(argv[i + 1]);
    // The value fills the register's own bytes, sign-extended past the
    // default register size (the x87 and vector registers are wider).
    int size = register_size(current_kivarch, (int)regnum);
    if (size <= 0 || size > MAX_REGISTER_SIZE)
      size = default_size;
    unsigned char buffer[MAX_REGISTER_SIZE] = {};
    store_signed_integer(buffer, size, value);
    deprecated_write_register_bytes(kivarch_deprecated_register_byte(current_kivarch, (int)regnum),
                                    buffer, size);
  }
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_data_evaluate_expression(char *, char **argv, int argc)
{
  if (argc != 1) {
    mi_set_error_message(
        "mi_cmd_data_evaluate_expression: Usage: -data-evaluate-expression expression");
    return MI_RESULT_ERROR;
  }
  expression *expr = parse_expression(argv[0]);
  cleanup *old_chain = make_cleanup(free_current_contents, &expr);
  value *val = evaluate_expression(expr);
  if (VALUE_LAZY(val))
    value_fetch_lazy(val);
  ui_stream *stb = ui_out_stream_new(uiout);
  make_cleanup_ui_out_stream_delete(stb);
  val_print(VALUE_TYPE(val), VALUE_CONTENTS_ALL(val), VALUE_EMBEDDED_OFFSET(val),
            VALUE_ADDRESS(val), stb->stream, 0, 0, 0, 0);
  ui_out_field_stream(uiout, "value", stb);
  do_cleanups(old_chain);
  return MI_RESULT_DONE;
}

// The largest block -data-read-memory reads at once.
static const long max_read_bytes = 64L << 20;

mi_cmd_result mi_cmd_data_read_memory(char *command, char **argv, int argc)
{
  static const mi_option opts[] = {{"o", 0, 1}, {nullptr, 0, 0}};
  long offset = 0;
  int optind = 0;
  char *optarg;
  while (true) {
    int opt = mi_getopt(command, argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    if (opt == 0)
      offset = number_word(optarg);
  }
  argv += optind;
  argc -= optind;
  if (argc < 5 || argc > 6) {
    mi_set_error_message(
        "mi_cmd_data_read_memory: Usage: ADDR WORD-FORMAT WORD-SIZE NR-ROWS NR-COLS [ASCHAR].");
    return MI_RESULT_ERROR;
  }

  // The words are printed with the format letter: an empty word gives
  // none, which the printer does not take.
  int word_format = argv[1][0];
  if (word_format == 0) {
    mi_set_error_message("mi_cmd_data_read_memory: invalid word format.");
    return MI_RESULT_ERROR;
  }
  CORE_ADDR addr = parse_and_eval_address(argv[0]) + (CORE_ADDR)offset;
  long word_size = number_word(argv[2]);
  type *word_type;
  char word_asize;
  switch (word_size) {
  case 2: word_type = builtin_type_int16, word_asize = 'h'; break;
  case 4: word_type = builtin_type_int32, word_asize = 'w'; break;
  case 8: word_type = builtin_type_int64, word_asize = 'g'; break;
  default: word_type = builtin_type_int8, word_asize = 'b'; break;
  }
  long nr_rows = number_word(argv[3]);
  if (nr_rows <= 0) {
    mi_set_error_message("mi_cmd_data_read_memory: invalid number of rows.");
    return MI_RESULT_ERROR;
  }
  long nr_cols = number_word(argv[4]);
  if (nr_cols <= 0) {
    mi_set_error_message("mi_cmd_data_read_memory: invalid number of columns.");
    return MI_RESULT_ERROR;
  }
  if (word_size <= 0) {
    mi_set_error_message("mi_cmd_data_read_memory: invalid word size.");
    return MI_RESULT_ERROR;
  }
  char aschar = argc == 6 ? argv[5][0] : 0;

  // Sizes a front end asks for may be anything (a word too long for a
  // number reads as the largest one): the product is computed with
  // overflow checks, and the buffer is bounded.
  long long total_ll;
  if (__builtin_mul_overflow((long long)nr_rows, (long long)nr_cols, &total_ll) ||
      __builtin_mul_overflow(total_ll, (long long)word_size, &total_ll) ||
      total_ll > max_read_bytes) {
    mi_set_error_message("mi_cmd_data_read_memory: request too large.");
    return MI_RESULT_ERROR;
  }
  long total_bytes = (long)total_ll;
  long row_bytes = word_size * nr_cols;

  std::vector<unsigned char> mbuf((size_t)total_bytes, 0);
  long nr_bytes = 0;
  while (nr_bytes < total_bytes) {
    int err = 0;
    int got = target_read_memory_partial(addr + (CORE_ADDR)nr_bytes, &mbuf[(size_t)nr_bytes],
                                         (int)(total_bytes - nr_bytes), &err);
    if (got <= 0)
      break;
    nr_bytes += got;
  }

  ui_out_field_core_addr(uiout, "addr", addr);
  ui_out_field_int(uiout, "nr-bytes", (int)nr_bytes);
  ui_out_field_int(uiout, "total-bytes", (int)total_bytes);
  ui_out_field_core_addr(uiout, "next-row", addr + (CORE_ADDR)row_bytes);
  ui_out_field_core_addr(uiout, "prev-row", addr - (CORE_ADDR)row_bytes);
  ui_out_field_core_addr(uiout, "next-page", addr + (CORE_ADDR)total_bytes);
  ui_out_field_core_addr(uiout, "prev-page", addr - (CORE_ADDR)total_bytes);

  ui_stream *stream = ui_out_stream_new(uiout);
  cleanup *old_chain = make_cleanup_ui_out_stream_delete(stream);
  make_cleanup_ui_out_list_begin_end(uiout, "memory");
  long byte = 0;
  for (long row = 0; row < nr_rows; row++, byte += row_bytes) {
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_core_addr(uiout, "addr", addr + (CORE_ADDR)byte);
    cleanup *data = make_cleanup_ui_out_list_begin_end(uiout, "data");
    for (long col = 0, col_byte = byte; col < nr_cols; col++, col_byte += word_size) {
      if (col_byte + word_size > nr_bytes)
        ui_out_field_string(uiout, nullptr, "N/A");
      else {
        ui_file_rewind(stream->stream);
        print_scalar_formatted(&mbuf[(size_t)col_byte], word_type, word_format, word_asize,
                               stream->stream);
        ui_out_field_stream(uiout, nullptr, stream);
      }
    }
    do_cleanups(data);
    if (aschar != 0) {
      std::string text;
      for (long b = byte; b < byte + row_bytes; b++) {
        if (b >= nr_bytes)
          text += 'X';
        else if (mbuf[(size_t)b] < 32 || mbuf[(size_t)b] >= 127)
          text += aschar;
        else
          text += (char)mbuf[(size_t)b];
      }
      ui_out_field_string(uiout, "ascii", text.c_str());
    }
    do_cleanups(tuple);
  }
  do_cleanups(old_chain);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_data_write_memory(char *command, char **argv, int argc)
{
  static const mi_option opts[] = {{"o", 0, 1}, {nullptr, 0, 0}};
  long offset = 0;
  int optind = 0;
  char *optarg;
  while (true) {
    int opt = mi_getopt(command, argc, argv, opts, &optind, &optarg);
    if (opt < 0)
      break;
    if (opt == 0)
      offset = number_word(optarg);
  }
  argv += optind;
  argc -= optind;
  if (argc != 4) {
    mi_set_error_message(
        "mi_cmd_data_write_memory: Usage: [-o COLUMN_OFFSET] ADDR FORMAT WORD-SIZE VALUE.");
    return MI_RESULT_ERROR;
  }
  CORE_ADDR addr = parse_and_eval_address(argv[0]);
  long word_size = number_word(argv[2]);
  if (word_size <= 0 || word_size > max_read_bytes) {
    mi_set_error_message("mi_cmd_data_write_memory: invalid word size.");
    return MI_RESULT_ERROR;
  }
  addr += (CORE_ADDR)(word_size * offset);
  LONGEST value = (LONGEST)(ULONGEST)parse_and_eval_address(argv[3]);
  std::vector<unsigned char> buffer((size_t)word_size);
  store_signed_integer(buffer.data(), (int)word_size, value);
  write_memory(addr, buffer.data(), (int)word_size);
  return MI_RESULT_DONE;
}
