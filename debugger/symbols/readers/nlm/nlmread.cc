// The symbol reader of NetWare loadable modules.  The module's symbols
// become minimal symbols (code or data by their section), and the stabs
// of its ".stab" section, with the strings of ".stabstr", are read as
// those of any sectioned container.

#include "debugger/symbols/readers/nlm/nlmread.h"

#include <vector>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "kox/kox.h"

void nlm_reader_new_init(objfile *)
{
  stabsread_new_init();
  buildsym_new_init();
}

void nlm_reader_init(objfile *)
{
}

// Every symbol of the module's table, at its value plus its section's
// address plus (unless absolute) the load offset of the first section.
static void nlm_symtab_read(objfile *objf)
{
  kox *abfd = objf->obfd;
  long bound = kox_get_symtab_upper_bound(abfd);
  if (bound < 0)
    error("Can't read symbols from %s: %s", objf->name, kox_errmsg(kox_get_error()));
  if (bound == 0)
    return;
  std::vector<kox_symbol *> symbols(static_cast<size_t>(bound) / sizeof(kox_symbol *) + 1);
  long count = kox_canonicalize_symtab(abfd, symbols.data());
  if (count < 0)
    error("Can't read symbols from %s: %s", objf->name, kox_errmsg(kox_get_error()));
  if (static_cast<size_t>(count) >= symbols.size())
    error("Can't read symbols from %s: the table holds more symbols than its size", objf->name);
  CORE_ADDR offset = objf->num_sections > 0 ? objf->section_offsets[0] : 0;
  for (long i = 0; i < count; i++) {
    const kox_symbol *sym = symbols[i];
    if (sym == nullptr || sym->name == nullptr || sym->section == nullptr)
      continue;
    CORE_ADDR address = static_cast<CORE_ADDR>(sym->value + sym->section->vma);
    if (!kox_is_abs_section(sym->section))
      address += offset;
    minimal_symbol_kind kind = MSYM_UNKNOWN;
    if (sym->section->flags & KOX_SEC_CODE)
      kind = MSYM_TEXT;
    else if (sym->section->flags & KOX_SEC_DATA)
      kind = MSYM_DATA;
    prim_record_minimal_symbol(sym->name, address, kind, objf);
  }
}

void nlm_read_symbol_file(objfile *objf, int mainline)
{
  init_minimal_symbol_collection();
  cleanup *back_to = make_cleanup_discard_minimal_symbols();
  nlm_symtab_read(objf);
  install_minimal_symbols(objf);
  do_cleanups(back_to);
  stabsect_build_psymtabs(objf, mainline, ".stab", ".stabstr", ".text");
}

void nlm_reader_finish(objfile *objf)
{
  stabs_free_objfile_info(objf);
  free_header_files();
}

static symtab_fns nlm_reader_fns = {
    NLM_FLAVOUR,       nlm_reader_new_init,     nlm_reader_init, nlm_read_symbol_file,
    nlm_reader_finish, default_symfile_offsets, nullptr,
};

void _initialize_nlmread(void)
{
  add_symtab_fns(&nlm_reader_fns);
}
