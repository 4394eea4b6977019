// The full pass: a partial symtab's records are read again, completely,
// and built into a symtab.  Every debugger stab goes through
// process_one_symbol, which opens and closes source files, scopes and
// functions, records line numbers and hands symbol texts to
// define_symbol.

#include <cstdio>
#include <cstring>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stab-codes.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"
#include "utility/xmalloc.h"

// Added to N_SLINE values, and to N_LBRAC/N_RBRAC values when blocks are
// function-relative.
static CORE_ADDR function_start_offset;
// Address of the function named by the latest N_FUN. The function's first line entry is placed
// here, and its end marker, which holds only a size, is added to it.
static CORE_ADDR last_function_start;
// Starts at 1 and is cleared by each named N_FUN, so that only the first N_SLINE after that is
// moved to the function's start.
static int sline_found_in_function = 1;
// Set by an N_OPT with a name other than "gcc2_compiled." and cleared by the next N_SO. While it
// is set, N_LBRAC and N_RBRAC records with descriptor 1 are skipped in pairs.
static int n_opt_found;

// The N_BINCL records of the unit not yet closed by their N_EINCL.
static int bincl_depth;

// Forgets the includes a damaged unit left open.
static void drop_open_includes(void)
{
  // Each N_BINCL pushes one subfile and raises the count by one, so the loop pops just what those
  // records pushed.
  for (; bincl_depth > 0; bincl_depth--)
    pop_subfile();
}

static void mismatch_complaint(void)
{
  complaint(&symfile_complaints, "N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d", symnum);
}

// The end of a unit: forward references resolved, then the symtab.
static symtab *end_unit(CORE_ADDR end_addr, objfile *objf)
{
  cleanup_undefined_types();
  finish_global_stabs(objf);
  symtab *st = end_symtab(end_addr, objf, objf->sect_index_text);
  if (st != nullptr && BLOCKVECTOR(st) != nullptr)
    cp_finalize_namespace(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK), objf->objfile_obstack);
  else
    cp_initialize_namespace();
  end_stabs();
  return st;
}

static const CORE_ADDR *current_offsets;
static symtab *last_unit_symtab;

static CORE_ADDR offset_of(objfile *objf, int index, const char *what)
{
  return stabs_section_offset(current_offsets != nullptr ? current_offsets : objf->section_offsets,
                              index, what);
}

// Opens the function's own context, the bottom entry of the context stack. VALU already includes
// the load offset.
static void define_function(int type, int desc, CORE_ADDR valu, char *name, objfile *objf,
                            CORE_ADDR text_offset)
{
  // A value equal to the text offset means that the record itself held 0, so the address is looked
  // up in the minimal symbols. When none is found the value stays as it is.
  if (type == N_FUN && valu == text_offset) {
    CORE_ADDR minaddr = stabs_function_address_from_minimal(name, last_source_file, objf);
    if (minaddr != 0)
      valu = minaddr;
  }
  if (block_address_function_relative)
    function_start_offset = valu;
  within_function = 1;
  // At most the previous function's own context may still be open here. With more, blocks are
  // unclosed, and the new function is neither pushed nor defined.
  if (context_stack_depth > 1) {
    complaint(&symfile_complaints, "unmatched N_LBRAC before symtab pos %d", symnum);
    return;
  }
  // The previous function had no end marker, so it ends where this one starts: with starts 0x1000
  // and 0x1080, its block is [0x1000, 0x1080).
  if (context_stack_depth > 0) {
    context_stack_entry *ctx = pop_context();
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, valu, objf);
  }
  // A non-null name marks a context as a function's own, which is how N_RBRAC tells it from a
  // brace block.
  context_stack_entry *ctx = push_context(0, valu);
  ctx->name = define_symbol(valu, name, desc, type, objf);
}

// VALU comes in as the record holds it, and each case adds the base that its type needs. Cases
// that define a symbol jump to the shared tail at the end; both ways out of the switch store the
// type in previous_stab_code, which N_SO depends on.
void process_one_symbol(int type, int desc, CORE_ADDR valu, char *name,
                        const CORE_ADDR *section_offsets, objfile *objf)
{
  current_offsets = section_offsets;
  CORE_ADDR text_offset = offset_of(objf, objf->sect_index_text, "sect_index_text");
  // With absolute block addresses the offset is just the load offset, set again for each record.
  // Otherwise it holds the current function's address, set by define_function and kept between
  // calls.
  if (!block_address_function_relative)
    function_start_offset = text_offset;

  // Without an open source file there is no unit to add to, so everything but N_SO is dropped.
  if (last_source_file == nullptr && type != N_SO)
    return;

  switch (type) {
  case N_FUN:
  case N_FNAME:
    if (*name == '\0') {
      // The end of a function.
      if (context_stack_depth <= 0) {
        mismatch_complaint();
        break;
      }
      if (sline_found_in_function)
        record_line(current_subfile, 0, last_function_start + valu);
      within_function = 0;
      context_stack_entry *ctx = pop_context();
      finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr,
                   ctx->start_addr + valu, objf);
      if (block_address_function_relative)
        function_start_offset = 0;
      break;
    }
    sline_found_in_function = 0;
    valu = kivarch_smash_text_address(current_kivarch, valu + text_offset);
    last_function_start = valu;
    goto define;

  case N_LBRAC: {
    if (n_opt_found && desc == 1)
      break;
    valu += block_address_function_relative ? function_start_offset : last_source_start_addr;
    push_context(desc, valu);
    break;
  }

  case N_RBRAC: {
    if (n_opt_found && desc == 1)
      break;
    valu += block_address_function_relative ? function_start_offset : last_source_start_addr;
    // The outermost context of a function belongs to the function itself
    // and is closed by its end marker or the next function; an N_RBRAC
    // without its N_LBRAC must not close it, or the function symbol would
    // be left without a block.
    if (context_stack_depth <= 0 || context_stack[context_stack_depth - 1].name != nullptr) {
      mismatch_complaint();
      break;
    }
    context_stack_entry *ctx = pop_context();
    if (ctx->depth != desc)
      mismatch_complaint();
    if (local_symbols != nullptr)
      complaint(&symfile_complaints,
                "misplaced N_LBRAC entry; discarding local symbols which have no enclosing block");
    // A block's variables come before its N_LBRAC in the stabs, so the list saved when the context
    // was pushed holds this block's own symbols.
    local_symbols = ctx->locals;
    // The function's own context counts as one. For a function with two nested brace pairs the
    // depth is 3 inside; closing the inner pair leaves 2 and makes a block, while closing the
    // outer pair leaves 1. The outer pair makes no block: its symbols stay in local_symbols for
    // the function's block.
    if (context_stack_depth > 1) {
      if (local_symbols != nullptr) {
        CORE_ADDR start = ctx->start_addr;
        // A reversed range is cut to an empty one at the end address, so the block never starts
        // after it ends.
        if (start > valu) {
          complaint(&symfile_complaints, "block start larger than block end");
          start = valu;
        }
        finish_block(nullptr, &local_symbols, ctx->old_blocks, start, valu, objf);
      }
    } else {
      within_function = 0;
    }
    break;
  }

  case N_FN:
  case N_FN_SEQ: break;

  case N_SO:
    valu += text_offset;
    n_opt_found = 0;
    if (last_source_file != nullptr) {
      // Two N_SO records in a row describe one unit, usually the directory and then the file name.
      // The second only corrects the names of the subfile already started.
      if (previous_stab_code == N_SO) {
        patch_subfile_names(current_subfile, name);
        break;
      }
      last_unit_symtab = end_unit(valu, objf);
    }
    // An N_SO without a name only ends the unit.
    if (*name == '\0')
      break;
    if (block_address_function_relative)
      function_start_offset = 0;
    start_stabs();
    drop_open_includes();
    start_symtab(name, nullptr, valu);
    record_debugformat("stabs");
    break;

  case N_SOL:
    start_subfile(name, current_subfile != nullptr ? current_subfile->dirname : nullptr);
    break;

  case N_BINCL:
    // The including file must be saved before start_subfile changes the current subfile, since
    // N_EINCL returns to it.
    push_subfile();
    bincl_depth++;
    // The value is not an address but the header's instance number. N_EXCL looks the header up
    // again by the same name and number.
    add_new_header_file(objf, name, static_cast<long>(valu));
    start_subfile(name, current_subfile != nullptr ? current_subfile->dirname : nullptr);
    break;

  case N_EINCL:
    // The name the matching N_BINCL saved belongs to its subfile.
    if (bincl_depth <= 0) {
      complaint(&symfile_complaints, "N_EINCL without N_BINCL at symtab pos %d", symnum);
      break;
    }
    bincl_depth--;
    start_subfile(pop_subfile(), current_subfile != nullptr ? current_subfile->dirname : nullptr);
    break;

  case N_EXCL: add_old_header_file(objf, name, static_cast<long>(valu)); break;

  case N_SLINE:
    valu += function_start_offset;
    // The first line of a function is recorded at the function's start, whatever address the
    // record gives. Later lines use their own addresses.
    if (within_function && sline_found_in_function == 0) {
      record_line(current_subfile, desc & 0xffff, last_function_start);
      sline_found_in_function = 1;
    } else {
      record_line(current_subfile, desc & 0xffff, valu);
    }
    break;

  case N_BCOMM: common_block_start(name, objf); break;
  case N_ECOMM: common_block_end(objf); break;

  case N_STSYM:
  case N_LCSYM:
  case N_ROSYM: {
    char *colon = std::strchr(name, ':');
    // In a file without relocations, a static with descriptor 'S' takes the text offset whatever
    // section its type names. The others take the offset of their own section.
    if (!symfile_relocatable && colon != nullptr && colon[1] == 'S') {
      valu += text_offset;
    } else if (type == N_STSYM) {
      valu += offset_of(objf, objf->sect_index_data, "sect_index_data");
    } else if (type == N_LCSYM) {
      valu += offset_of(objf, objf->sect_index_bss, nullptr);
    } else {
      valu += offset_of(objf, objf->sect_index_rodata, "sect_index_rodata");
    }
    goto define;
  }

  case N_DSLINE: valu += offset_of(objf, objf->sect_index_data, "sect_index_data"); goto define;
  case N_BSLINE: valu += offset_of(objf, objf->sect_index_bss, nullptr); goto define;
  case N_ENTRY: valu += text_offset; goto define;

  case N_OPT:
    if (*name != '\0') {
      if (std::strcmp(name, "gcc2_compiled.") == 0)
        processing_tzo_compilation = 2;
      else
        n_opt_found = 1;
    }
    break;

  case N_MAIN:
    if (*name != '\0')
      set_main_name(name);
    break;

  case N_OBJ:
  case N_ENDM:
  case N_ALIAS:
  case N_PATCH: break;

  case N_GSYM:
  case N_NSYMS:
  case N_NOMAP:
  case N_RSYM:
  case N_DEFD:
  case N_SSYM:
  case N_LSYM:
  case N_PSYM:
  case N_LENG: goto define;

  default: {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", type);
    complaint(&symfile_complaints, "unknown symbol type %s", buf);
    goto define;
  }
  }
  previous_stab_code = type;
  return;

define:
  if (*name != '\0') {
    char *colon = std::strchr(name, ':');
    // The character after the first colon tells what is defined: "main:F1" gives 'F', a function.
    // A name without a colon gives 0 and goes to define_symbol.
    int deschar = colon != nullptr ? colon[1] : 0;
    if (deschar == 'f' || deschar == 'F')
      define_function(type, desc, valu, name, objf, text_offset);
    else
      define_symbol(valu, name, desc, type, objf);
    if (name[0] == '#') {
      char *p = name;
      int refnum = symbol_reference_defined(&p);
      // An entry already present for this number is kept; otherwise one is added with the name and
      // value but no symbol.
      if (refnum >= 0 && ref_search(refnum) == nullptr)
        ref_add(refnum, nullptr, name, valu);
    }
  }
  previous_stab_code = type;
}

// Reads the records of PST and builds its symtab.
static void read_unit_symbols(partial_symtab *pst, const unsigned char *relocated)
{
  objfile *objf = pst->objfile;
  auto *loc = static_cast<stabs_unit_location *>(pst->read_symtab_private);
  CORE_ADDR text_offset = pst->textlow;
  CORE_ADDR text_size = pst->texthigh - pst->textlow;
  current_objfile = objf;
  last_source_file = nullptr;

  // The record before the unit may be the compiler's marker.
  int64_t start = loc->ldsymoff;
  // The first unit in the area has no record before it, and units in stab sections begin with
  // their own header record, so neither steps back. Otherwise, with 12-byte records, a unit at
  // offset 2400 of 600 bytes is read from 2388 for 612 bytes.
  bool with_marker = !processing_acc_compilation && start >= loc->symbol_size;
  if (with_marker)
    start -= loc->symbol_size;
  uint64_t length = static_cast<uint64_t>(loc->ldsymlen + (loc->ldsymoff - start));
  std::vector<unsigned char> buffer;
  stabs_load_unit_records(objf, loc, start, length, buffer, relocated);

  processing_tzo_compilation = 0;
  stab_record rec;
  if (with_marker && current_stab_area.count > 0) {
    stabs_decode_record(current_stab_area.next++, &rec);
    if (rec.type == N_TEXT) {
      const char *name = stabs_record_name(&rec, objf);
      const char *bare = name;
      // The target's leading character is skipped only for the "__gnu_compiled" prefix test; the
      // other two names are compared whole.
      if (*bare != '\0' && *bare == objf->obfd->target_vector->symbol_leading_char)
        bare++;
      if (std::strcmp(name, "gcc_compiled.") == 0)
        processing_tzo_compilation = 1;
      else if (std::strcmp(name, "gcc2_compiled.") == 0 ||
               std::strncmp(bare, "__gnu_compiled", 14) == 0)
        processing_tzo_compilation = 2;
    }
  }
  stabs_area &a = current_stab_area;
  if (a.next >= a.count)
    error("First symbol in segment of executable not a source symbol [in module %s]", objf->name);
  // The record is checked without advancing, so the loop below reads this N_SO again and opens the
  // unit with it.
  stabs_decode_record(a.next, &rec);
  if (rec.type != N_SO)
    error("First symbol in segment of executable not a source symbol [in module %s]", objf->name);

  while (a.next < a.count) {
    QUIT;
    symnum = static_cast<int>(a.next);
    // The index moves on before the record is processed, because a continued name takes its next
    // part from the record that follows.
    stabs_decode_record(a.next++, &rec);
    objf->stats.n_stabs++;
    char *name = stabs_record_name(&rec, objf);
    if (rec.type & N_STAB) {
      process_one_symbol(rec.type, rec.desc, rec.value, name, pst->section_offsets, objf);
    } else if (rec.type == N_TEXT) {
      if (std::strcmp(name, "gcc_compiled.") == 0)
        processing_tzo_compilation = 1;
      else if (std::strcmp(name, "gcc2_compiled.") == 0)
        processing_tzo_compilation = 2;
    }
  }
  current_objfile = nullptr;

  // The unit may not start above the partial symtab's low address. With textlow 0x1000, a start of
  // 0 or 0x2000 becomes 0x1000, while 0x800 stays.
  if (last_source_start_addr == 0 || last_source_start_addr > text_offset)
    last_source_start_addr = text_offset;
  last_unit_symtab = nullptr;
  if (last_source_file != nullptr)
    pst->symtab = end_unit(text_offset + text_size, objf);
  else
    pst->symtab = last_unit_symtab;
}

static void already_read_in(partial_symtab *pst)
{
  fprintf_unfiltered(kiv_stderr, "Psymtab for %s already read in.  Shouldn't happen.\n",
                     pst->filename);
}

static void stabs_expand_psymtab(partial_symtab *pst, const unsigned char *relocated, int depth)
{
  if (pst->readin) {
    already_read_in(pst);
    return;
  }
  // A unit is marked as read only after its dependencies, so a dependency cycle would recurse
  // without end; this limit stops it. Depths 0 to 64 are accepted.
  if (depth > 64)
    error("%s: include files nest too deeply", pst->objfile->name);
  for (int i = 0; i < pst->number_of_dependencies; i++) {
    partial_symtab *dep = pst->dependencies[i];
    if (dep->readin)
      continue;
    announce_dependency_read(dep);
    stabs_expand_psymtab(dep, relocated, depth + 1);
  }
  auto *loc = static_cast<stabs_unit_location *>(pst->read_symtab_private);
  if (loc != nullptr && loc->ldsymlen > 0) {
    stabsread_init();
    buildsym_init();
    cleanup *back_to = make_cleanup(really_free_pendings, nullptr);
    file_string_table_offset = loc->file_string_offset;
    cp_initialize_namespace();
    read_unit_symbols(pst, relocated);
    do_cleanups(back_to);
  }
  // Set last, so that a unit whose reading fails with an error is not taken as read. A unit
  // without records is marked too, once its dependencies are done.
  pst->readin = 1;
}

static void free_relocated(void *p)
{
  xfree(p);
}

void stabs_psymtab_to_symtab(partial_symtab *pst)
{
  if (pst->readin) {
    already_read_in(pst);
    return;
  }
  auto *loc = static_cast<stabs_unit_location *>(pst->read_symtab_private);
  if ((loc == nullptr || loc->ldsymlen == 0) && pst->number_of_dependencies == 0) {
    pst->readin = 1;
    return;
  }
  objfile *objf = pst->objfile;
  if (info_verbose) {
    printf_filtered("Reading in symbols for %s...", pst->filename);
    kiv_flush(kiv_stdout);
  }
  next_symbol_text_func = nullptr;
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  stabs_objfile_info *info = stabs_info(objf);
  // Stays null when the file has no relocations to apply; the records are then read from the file
  // unit by unit. One relocated copy serves the unit and all its dependencies.
  unsigned char *relocated = nullptr;
  if (info != nullptr && (objf->obfd->flags & KOX_HAS_RELOCS) != 0) {
    relocated = stabs_relocated_area(objf, info);
    if (relocated != nullptr)
      make_cleanup(free_relocated, relocated);
  }
  // Names continued over records are read through the area.
  stabs_set_read_flags(objf);
  next_symbol_text_func = stabs_next_symbol_text;
  try {
    stabs_expand_psymtab(pst, relocated, 0);
  } catch (...) {
    // The area may point into a buffer that went away as the error unwound, so it is cleared along
    // with the other reading state before the error goes on to the caller.
    current_stab_area = stabs_area{};
    current_objfile = nullptr;
    drop_open_includes();
    stabsread_forget_unit();
    throw;
  }
  drop_open_includes();
  // Cleared before the cleanups free the relocated copy that the area may point into.
  current_stab_area = stabs_area{};
  scan_file_globals(objf);
  do_cleanups(back_to);
  if (info_verbose)
    printf_filtered("done.\n");
}
