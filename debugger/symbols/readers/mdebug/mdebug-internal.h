// The mdebug reader's shared records and state, and the bounds-checked
// access to the tables that every part of it uses: no index taken from the
// tables is used before it is checked here.
#ifndef DEBUGGER_MDEBUG_INTERNAL_H
#define DEBUGGER_MDEBUG_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/base/utils.h" // CORE_ADDR
#include "debugger/symbols/readers/mdebug/mdebug-format.h"

struct objfile;
struct partial_symtab;
struct symtab;
struct block;
struct type;
struct symbol;
struct linetable;

// A type made for one symbol entry, found again when another entry refers
// to the same one.
struct mdebug_pending_type {
  mdebug_pending_type *next;
  int64_t entry; // position of the entry in the local-symbol table
  type *t;
};

// The private record of every mdebug partial symtab.
struct mdebug_psymtab_info {
  int fdr_index; // -1 for the extra table
  kox *abfd;
  const ecoff_debug_swap *swap;
  ecoff_debug_info *info;
  mdebug_pending_type **pending_list;
  EXTR *extern_tab; // the file's externals in the reordered table
  int extern_count;
  int language;
};

// A procedure's frame information, the value of its "__KIV_EFI_INFO__"
// symbol.
struct mdebug_proc_info {
  int32_t numargs;
  PDR pdr;
};

constexpr const char *MDEBUG_EFI_SYMBOL_NAME = "__KIV_EFI_INFO__";

// The state of the file being read.
struct mdebug_state {
  kox *abfd = nullptr;
  const ecoff_debug_swap *swap = nullptr;
  ecoff_debug_info *info = nullptr;
  mdebug_pending_type **pending_list = nullptr;
  objfile *objf = nullptr;
  const char *module = ""; // the object file's name, for messages
  // The file being expanded.
  int cur_fdr_index = -1;
  const FDR *cur_fdr = nullptr;
  int cur_language = 0;
  bool found_ecoff_debugging_info = false;
  int n_undef_symbols = 0, n_undef_vars = 0, n_undef_procs = 0, n_undef_labels = 0;
  // The local symbol the stabs continuation reads next (file-relative).
  int cur_sdx = 0;
};

mdebug_state &mdebug_cur(void);

// ---- Checked table access (mdebug-tables.cc).  Each returns false (or a
// placeholder) for an index outside its table.
bool mdebug_get_fdr(int f, FDR *out);
// Local symbol J of file descriptor FH.
bool mdebug_get_local_sym(const FDR &fh, int64_t j, SYMR *out);
bool mdebug_get_ext(int64_t i, EXTR *out);
// Procedure descriptor K of file descriptor FH.
bool mdebug_get_pdr(const FDR &fh, int64_t k, PDR *out);
// Auxiliary entry I of the file whose auxiliary base is BASE.
bool mdebug_aux_in_range(int64_t base, int64_t i);
bool mdebug_get_tir(int64_t base, int64_t i, int bigend, TIR *out);
bool mdebug_get_rndx(int64_t base, int64_t i, int bigend, RNDXR *out);
uint32_t mdebug_get_aux_number(int64_t base, int64_t i, int bigend);
// The name at ISS in FH's part of the local string space, or at ISS of the
// external string space; null when outside.
const char *mdebug_local_string(const FDR &fh, int64_t iss);
const char *mdebug_ext_string(int64_t iss);
// The same, with a complaint and "<bad string>" for an offset outside.
const char *mdebug_sym_name(const FDR *fh, const SYMR &sym);
const char *mdebug_fdr_name(const FDR &fh);
// The file descriptor number that relative file index RF of file F names;
// -1 when it lies outside the tables.  RAW, when given, receives the file
// number the entry holds (or -1 when the entry itself lies outside).
int mdebug_file_of_rfd(int f, int64_t rf, int64_t *raw = nullptr);
// Checks that the tables FH names lie inside the loaded tables; else the
// text of what lies outside.
const char *mdebug_check_fdr(const FDR &fh);

// ---- Partial symtabs (mdebugread.cc).
// The load offset of section INDEX of OBJF; an error saying WHAT, naming
// the file, when the file has no such section.
CORE_ADDR mdebug_section_offset(objfile *objf, int index, const char *what);
bool mdebug_opaque_reference_p(const FDR &fh, const SYMR &sym);
// Whether local symbol 1 of FH is named "@stabs".
bool mdebug_fdr_has_stabs(const FDR &fh);

// ---- Files holding stabs (mdebug-stabs.cc).
// INCLUDES receives the names of the sources the file's stabs include.
void mdebug_scan_stabs_file(int f, const FDR &fh, partial_symtab *pst, objfile *objf,
                            bool relocatable, int &textlow_not_set,
                            std::vector<std::string> &includes);
void mdebug_expand_stabs_file(partial_symtab *pst, const FDR &fh);
// The string of the next local symbol of the file being read (stab strings
// continued over symbols).
char *mdebug_next_stab_text(objfile *objf);

// ---- Types (mdebug-types.cc).
type *mdebug_read_type(int fd, int64_t aux_base, int64_t aux_index, int *bs, int bigend,
                       const char *sym_name);
type *mdebug_new_type(const char *name);
void mdebug_pending_add(int fd, int64_t entry, type *t);
type *mdebug_pending_find(int fd, int64_t entry);
// The reader's fixed types.
type *mdebug_type_int(void);
type *mdebug_type_void(void);
type *mdebug_type_nodebug_var(void);
type *mdebug_type_nodebug_func(void);
void mdebug_make_types(void);

// ---- Full symbols (mdebug-symbols.cc, mdebug-lines.cc).
void mdebug_expand_psymtab(partial_symtab *pst);
// Gives the procedure information EFI of function block FB (of function
// NAME) a copy of its descriptor PDR.
void mdebug_fill_proc_info(symbol *efi, const PDR &pdr, const block *fb, const char *name);
void mdebug_read_lines(const FDR &fh, const PDR *pdrs, int npdr, linetable *lt, int maxlines,
                       partial_symtab *pst, CORE_ADDR lowest_pdr_addr);

#endif
