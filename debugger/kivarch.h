// The architecture vector.
#ifndef DEBUGGER_KIVARCH_H
#define DEBUGGER_KIVARCH_H

struct kivarch {
  const char *name;
  int addr_bit; // bits in a target address
};

extern kivarch *current_kivarch;

int kivarch_addr_bit(kivarch *arch);

// Selects the initial architecture from the configured default.
void initialize_current_architecture(void);

#endif
