// Call-frame information (CFI): the tables compilers put in ".eh_frame" and
// ".debug_frame" to say, for every code address, how to find the caller's
// registers.  This module reads those tables into common information
// entries (CIEs) and frame description entries (FDEs), keeps a sorted index
// of the FDEs for lookup by address, and runs the CFA programs of a CIE and
// an FDE up to an address, giving the canonical frame address (CFA) rule
// and a rule for each register.
//
// It works on bytes alone: where the bytes come from (an object file) and
// what the rules are applied to (a frame) belong to dwarf2-frame.  Every read
// goes through the bounds-checked byte reader, so damaged tables end in a
// complaint (while reading) or an error (while running a program), never in
// a read outside the section.
#ifndef DEBUGGER_DWARF2_CFI_H
#define DEBUGGER_DWARF2_CFI_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "debugger/base/utils.h"

struct objalloc;

// ---- Register rules.

enum cfi_reg_how {
  CFI_REG_UNSPECIFIED = 0,      // nothing said
  CFI_REG_UNDEFINED = 1,        // not recoverable
  CFI_REG_SAVED_OFFSET = 2,     // in memory at CFA + offset
  CFI_REG_SAVED_REG = 3,        // in another register (a DWARF number)
  CFI_REG_SAVED_EXP = 4,        // in memory at the address an expression computes
  CFI_REG_SAME_VALUE = 5,       // unchanged
  CFI_REG_RA = 6,               // the return address: found through the CIE's column
  CFI_REG_CFA = 7,              // the value is the CFA itself
  CFI_REG_SAVED_VAL_OFFSET = 8, // the value is CFA + offset
  CFI_REG_SAVED_VAL_EXP = 9,    // the value is what an expression computes
};

struct cfi_reg_rule {
  union {
    int64_t offset;           // SAVED_OFFSET, SAVED_VAL_OFFSET
    uint64_t reg;             // SAVED_REG
    const unsigned char *exp; // SAVED_EXP, SAVED_VAL_EXP
  } loc;
  uint64_t exp_len;
  int how; // enum cfi_reg_how
};

enum cfa_how { CFA_RULE_UNSET = 0, CFA_RULE_REG_OFFSET = 1, CFA_RULE_EXP = 2 };

// The rules of one row: every register column and the CFA.
struct cfi_rule_set {
  std::vector<cfi_reg_rule> regs;
  int cfa_rule = CFA_RULE_UNSET; // enum cfa_how
  uint64_t cfa_reg = 0;          // REG_OFFSET: the CFA register's DWARF number
  int64_t cfa_offset = 0;
  const unsigned char *cfa_exp = nullptr; // EXP: the expression and its length
  uint64_t cfa_exp_len = 0;
};

// ---- Entries.

// One section's facts that decoding an encoded pointer needs; shared by the
// CIEs read from that section.
struct cfi_section_info {
  const unsigned char *contents;
  uint64_t size;
  CORE_ADDR addr; // the section's link-time address
  CORE_ADDR data_base, text_base;
  int big_endian;
  int eh_frame; // 1 for ".eh_frame", 0 for ".debug_frame"
  const char *file_name;
  const char *section_name;
};

struct cfi_cie {
  uint64_t offset; // from the start of its section; identifies it
  uint64_t code_align;
  int64_t data_align;
  uint64_t ra_column;
  const unsigned char *instructions;
  const unsigned char *end;
  uint8_t fde_encoding; // DW_EH_PE_absptr unless "R" gives one
  uint8_t has_z;
  uint8_t signal_frame; // augmentation "S": the frame of a signal handler
  uint8_t usable;       // 0: an augmentation this reader does not know; its FDEs are dropped
  uint8_t version;
  const cfi_section_info *section;
  cfi_cie *next;
};

struct cfi_fde {
  cfi_cie *cie;
  CORE_ADDR start;
  CORE_ADDR range;
  const unsigned char *instructions;
  const unsigned char *end;
  cfi_fde *next;
};

// The FDEs of one section sorted by start address, with the furthest end
// reached by any FDE up to each position (so a lookup stops as soon as no
// earlier FDE can cover the address).
struct cfi_index {
  cfi_fde **fdes = nullptr;
  uint64_t *reach = nullptr;
  size_t count = 0;
};

// Every FDE of one object file: ".debug_frame" entries take precedence over
// ".eh_frame" entries for the same address.
struct cfi_table {
  cfi_fde *debug_fdes = nullptr; // newest first
  cfi_fde *eh_fdes = nullptr;
  size_t debug_count = 0, eh_count = 0;
  cfi_index debug_index, eh_index;
  int indexed = 0;
};

// Where a pointer with DW_EH_PE_indirect is read: the target pointer at
// ADDR in the object file, or false when no section of the file holds it.
typedef bool(cfi_read_pointer_ftype)(void *baton, CORE_ADDR addr, CORE_ADDR *value);

// Decodes SECTION (its contents must outlive TABLE) and adds its FDEs to
// TABLE; the CIEs, FDEs and the copy of SECTION live in POOL.  Damaged
// entries are reported as complaints and skipped; a damaged length ends the
// section.  READ_POINTER may be null (indirect pointers are then damage).
void cfi_read_section(cfi_table *table, objalloc *pool, const cfi_section_info *section,
                      cfi_read_pointer_ftype *read_pointer = nullptr, void *baton = nullptr);

// Sorts TABLE's FDEs for lookup (in POOL); done once, after the last
// cfi_read_section.  cfi_find_fde indexes an unindexed table itself.
void cfi_index_table(cfi_table *table, objalloc *pool);

// The FDE covering ADDR (a link-time address), the ".debug_frame" one when
// both sections cover it; null when none does.
const cfi_fde *cfi_find_fde(cfi_table *table, objalloc *pool, CORE_ADDR addr);

// ---- Running the programs.

// The state of one frame's rule computation.
struct cfi_frame_state {
  cfi_rule_set regs;                    // the current row
  std::vector<cfi_rule_set> remembered; // DW_CFA_remember_state
  cfi_rule_set initial;                 // after the CIE's program
  int have_initial = 0;
  CORE_ADDR pc = 0; // the location the program has reached
  uint64_t code_align = 0;
  int64_t data_align = 0;
  uint64_t ra_column = 0;
  int signal_frame = 0;
};

// The highest DWARF register column a program may name, and the deepest
// stack of remembered rows: damaged programs get an error, not an array of
// 2^32 rules.
enum { CFI_MAX_COLUMNS = 1024, CFI_MAX_REMEMBERED = 128 };

// Runs FDE's CIE program and then its own, up to and including the rows
// that start at or below TARGET (a link-time address inside the FDE), into
// a fresh *FS.  A program this reader cannot run is an error naming the
// fault.
void cfi_run_fde(const cfi_fde *fde, CORE_ADDR target, cfi_frame_state *fs);

// The rule of DWARF column COL of SET (unspecified beyond its columns).
cfi_reg_rule cfi_column_rule(const cfi_rule_set &set, uint64_t col);

// Receives the text of every problem found in CFI, besides the complaint
// (null by default; the tests install one).
extern void (*cfi_problem_observer)(const char *text);

#endif
