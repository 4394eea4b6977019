// Symbol tables built by hand with the symbol-table builder, the way a
// debug-information reader builds them: symbols on the objfile's pool,
// pending lists, scopes and line items, then end_symtab.
#ifndef TESTS_SYMTAB_SYMBUILD_FIXTURE_H
#define TESTS_SYMTAB_SYMBUILD_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/osabi.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "tests/symtab/symtab_fixture.h"

// The command lists and the i386 architecture with its builtin types, as
// at start-up.  Once per process: the suites that need them share one test
// program, and registering the architecture a second time would make a
// second one beside the first.
inline void start_i386_architecture()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  init_cmd_lists();
  _initialize_kivtypes();
  _initialize_i386_tdep();
  _initialize_i386_linux_tdep();
  _initialize_kivarch();
  _initialize_kivarch_utils();
  _initialize_kiv_osabi();
  initialize_current_architecture();
}

class SymbuildTest : public SymtabTest {
 protected:
  void SetUp() override
  {
    SymtabTest::SetUp();
    buildsym_init();
    objf_ = allocate_objfile(nullptr, 0);
  }

  // A zeroed symbol named NAME (language C unless given) with DOMAIN,
  // CLASS and VALUE, on the objfile's pool.
  symbol *make_symbol(const char *name, domain_enum domain, address_class aclass,
                      CORE_ADDR value = 0, int lang = language_c, objfile *objf = nullptr)
  {
    if (objf == nullptr)
      objf = objf_;
    auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
    std::memset(sym, 0, sizeof(symbol));
    symbol_init_language_specific(&sym->ginfo, lang);
    symbol_set_names(&sym->ginfo, name, static_cast<int>(std::strlen(name)), objf);
    sym->ginfo.domain = domain;
    sym->ginfo.aclass = aclass;
    sym->ginfo.value.address = value;
    return sym;
  }

  // A symbol for the function NAME whose body is [START, END), with its
  // symbols ARGS (and the local symbols LOCALS) in its block.
  symbol *add_function(const char *name, CORE_ADDR start, CORE_ADDR end,
                       const std::vector<symbol *> &locals, pending **list = &global_symbols)
  {
    symbol *fn = make_symbol(name, DOMAIN_VAR, LOC_FUNCTION_BLOCK, start);
    add_symbol_to_list(fn, list);
    context_stack_entry *ctx = push_context(0, start);
    ctx->name = fn;
    for (symbol *s : locals)
      add_symbol_to_list(s, &local_symbols);
    ctx = pop_context();
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, end, objf_);
    local_symbols = ctx->locals;
    return fn;
  }

  struct line_item {
    int line;
    CORE_ADDR pc;
  };

  void record_lines(const std::vector<line_item> &items)
  {
    for (const line_item &i : items)
      record_line(current_subfile, i.line, i.pc);
  }

  // The lines of a table, as {line, pc} pairs.
  static std::vector<std::pair<int, CORE_ADDR>> lines_of(const linetable *l)
  {
    std::vector<std::pair<int, CORE_ADDR>> v;
    if (l != nullptr)
      for (int i = 0; i < l->nitems; i++)
        v.emplace_back(l->item[i].line, l->item[i].pc);
    return v;
  }

  objfile *objf_ = nullptr;
};

#endif
