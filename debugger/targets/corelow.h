// The core-file target: a core file's sections stand for the memory of
// the program that dumped it, its register sections for the registers of
// its threads.
#ifndef DEBUGGER_CORELOW_H
#define DEBUGGER_CORELOW_H

#include <vector>

#include "debugger/targets/target.h"
#include "kox/kox.h"

extern target_struct core_ops;

// A core reader for files whose architecture has no register sets.
struct core_fns {
  kox_flavour core_flavour; // kox_flavour_unknown: any
  // Non-zero when the reader recognises the file as a core file.
  int (*check_format)(kox *abfd);
  // Non-zero when the reader can read ABFD's register sections.
  int (*core_sniffer)(core_fns *our_fns, kox *abfd);
  // Supplies the registers of one register section: its CONTENTS of SIZE
  // bytes, WHICH (0 general, 2 floating-point, 3 extended floating-point)
  // and the section's address.
  void (*core_read_registers)(char *core_reg_sect, unsigned core_reg_size, int which,
                              CORE_ADDR reg_addr);
  core_fns *next;
};

// Puts CF at the head of the registered readers.
void deprecated_add_core_fns(core_fns *cf);
// Whether CF's flavour is ABFD's.
int default_core_sniffer(core_fns *our_fns, kox *abfd);
// Recognises nothing.
int default_check_format(kox *abfd);

// Reads the whole section NAME of the open core file into *CONTENTS: 1 on
// success, -1 when there is no core file or no such section, 0 when the
// section does not fit in the file or cannot be read.
int core_read_section(const char *name, std::vector<unsigned char> *contents);

void _initialize_corelow(void);

#endif
