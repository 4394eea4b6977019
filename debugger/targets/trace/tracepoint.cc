// Tracepoints: the "info scope" command.
#include "debugger/targets/trace/tracepoint.h"

#include <string>

#include "debugger/symbols/block.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/linespec.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/xmalloc.h"

namespace {

const char *register_name_or_unknown(long regno)
{
  const char *name = nullptr;
  if (regno >= 0 &&
      regno < kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch))
    name = kivarch_register_name(current_kivarch, static_cast<int>(regno));
  return name != nullptr && *name != '\0' ? name : "?";
}

} // namespace

int describe_scope_symbol(symbol *sym, ui_file *stream)
{
  switch (SYMBOL_CLASS(sym)) {
  case LOC_CONSTANT:
    fprintf_filtered(stream, "a constant with value %ld (0x%lx)", (long)SYMBOL_VALUE(sym),
                     (unsigned long)SYMBOL_VALUE(sym));
    break;
  case LOC_CONST_BYTES: {
    fprintf_filtered(stream, "constant bytes: ");
    if (SYMBOL_TYPE(sym) != nullptr && SYMBOL_VALUE_BYTES(sym) != nullptr) {
      int length = TYPE_LENGTH(check_typedef(SYMBOL_TYPE(sym)));
      for (int i = 0; i < length; i++)
        fprintf_filtered(stream, " %02x", (unsigned)(unsigned char)SYMBOL_VALUE_BYTES(sym)[i]);
    }
    break;
  }
  case LOC_STATIC:
    fprintf_filtered(stream, "in static storage at address ");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, stream);
    break;
  case LOC_IN_REGISTER:
    fprintf_filtered(stream, "a local variable in register $%s",
                     register_name_or_unknown(SYMBOL_VALUE(sym)));
    break;
  case LOC_ARGUMENT:
  case LOC_FRAME_ARGUMENT:
    fprintf_filtered(stream, "an argument at stack/frame offset %ld", (long)SYMBOL_VALUE(sym));
    break;
  case LOC_REF_ARG:
    fprintf_filtered(stream, "a reference argument at offset %ld", (long)SYMBOL_VALUE(sym));
    break;
  case LOC_REG_ARGUMENT:
    fprintf_filtered(stream, "an argument in register $%s",
                     register_name_or_unknown(SYMBOL_VALUE(sym)));
    break;
  case LOC_REGPARM_ADDR:
    fprintf_filtered(stream, "the address of an argument, in register $%s",
                     register_name_or_unknown(SYMBOL_VALUE(sym)));
    break;
  case LOC_LOCAL:
    fprintf_filtered(stream, "a local variable at frame offset %ld", (long)SYMBOL_VALUE(sym));
    break;
  case LOC_TYPE_NAME: fprintf_filtered(stream, "a typedef.\n"); return 1;
  case LOC_CODE_LABEL:
    fprintf_filtered(stream, "a label at address ");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, stream);
    break;
  case LOC_FUNCTION_BLOCK:
    fprintf_filtered(stream, "a function at address ");
    print_address_numeric(SYMBOL_BLOCK_VALUE(sym) != nullptr ? BLOCK_START(SYMBOL_BLOCK_VALUE(sym))
                                                             : SYMBOL_VALUE_ADDRESS(sym),
                          1, stream);
    break;
  case LOC_BASEREG:
    fprintf_filtered(stream, "a variable at offset %ld from register $%s", (long)SYMBOL_VALUE(sym),
                     register_name_or_unknown(SYMBOL_BASEREG(sym)));
    break;
  case LOC_BASEREG_ARGUMENT:
    fprintf_filtered(stream, "an argument at offset %ld from register $%s", (long)SYMBOL_VALUE(sym),
                     register_name_or_unknown(SYMBOL_BASEREG(sym)));
    break;
  case LOC_UNRESOLVED: {
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(sym), nullptr, nullptr);
    if (msym == nullptr) {
      fprintf_filtered(stream, "Unresolved Static");
    } else {
      fprintf_filtered(stream, "static storage at address ");
      print_address_numeric(SYMBOL_VALUE_ADDRESS(msym), 1, stream);
    }
    break;
  }
  case LOC_THREAD_LOCAL_STATIC: fprintf_filtered(stream, "HP thread local static "); break;
  case LOC_OPTIMIZED_AWAY: fprintf_filtered(stream, "optimized out.\n"); return 1;
  case LOC_INDIRECT_STATIC:
    fprintf_filtered(stream, "extern (local indirect) at address ");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, stream);
    break;
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT:
    if (SYMBOL_OPS(sym) != nullptr && SYMBOL_OPS(sym)->describe_location != nullptr)
      SYMBOL_OPS(sym)->describe_location(sym, stream);
    else
      fprintf_filtered(stream, "a variable with an unknown location");
    break;
  default:
    fprintf_filtered(stream, "a bogus symbol, class %d.\n", (int)SYMBOL_CLASS(sym));
    return 0;
  }
  if (SYMBOL_TYPE(sym) != nullptr)
    fprintf_filtered(stream, ", length %d.\n", (int)TYPE_LENGTH(check_typedef(SYMBOL_TYPE(sym))));
  else
    fprintf_filtered(stream, ".\n");
  return 1;
}

// "info scope LOCATION": the symbols of the innermost block at the
// location and of every enclosing block up to the function's own.
void scope_info_command(char *args, int)
{
  if (args == nullptr || *args == '\0')
    error("requires an argument (function, line or *addr) to define a scope");

  std::string text(args);
  char *p = args;
  sal_list sals = decode_line_1(&p, 1, nullptr, 0, nullptr, nullptr);
  if (sals.nelts == 0) {
    xfree(sals.sals);
    return;
  }
  symtab_and_line sal = sals.sals[0];
  xfree(sals.sals);
  if (sal.pc == 0 && sal.symtab != nullptr) {
    CORE_ADDR pc;
    if (find_line_pc(sal.symtab, sal.line, &pc))
      sal.pc = pc;
    else
      error("No line %d in file \"%s\".", sal.line, sal.symtab->filename);
  }

  int count = 0;
  bool heading_shown = false;
  for (block *b = block_for_pc(sal.pc); b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym)
    {
      QUIT;
      // Once, even when a symbol of unknown class took back its count.
      if (!heading_shown)
        printf_filtered("Scope for %s:\n", text.c_str());
      heading_shown = true;
      count++;
      const char *name = SYMBOL_PRINT_NAME(sym);
      if (name == nullptr || *name == '\0')
        continue;
      printf_filtered("Symbol %s is ", name);
      if (!describe_scope_symbol(sym, kiv_stdout))
        count--;
    }
    if (BLOCK_FUNCTION(b) != nullptr)
      break;
  }
  if (count <= 0)
    printf_filtered("Scope for %s contains no locals or arguments.\n", text.c_str());
}

void _initialize_tracepoint()
{
  cmd_entry *c = add_info("scope", scope_info_command, "List the variables local to a scope");
  set_cmd_completer(c, location_completer);
}
