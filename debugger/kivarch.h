// The architecture vector.
#ifndef DEBUGGER_KIVARCH_H
#define DEBUGGER_KIVARCH_H

struct ui_file;

struct kivarch {
  const char *name;
  int addr_bit; // bits in a target address
};

extern kivarch *current_kivarch;

int kivarch_addr_bit(kivarch *arch);

// Prints every field of ARCH on FILE, one "kivarch_dump: " line each,
// after the names of the build's configuration headers.
void kivarch_dump(kivarch *arch, ui_file *file);

// Selects the initial architecture from the configured default.
void initialize_current_architecture(void);

#endif
