// The architecture vector.

#include "debugger/kivarch.h"

// The configured default: i386, whose addresses have 32 bits.
static kivarch default_kivarch = {"i386", 32};

kivarch *current_kivarch = &default_kivarch;

void initialize_current_architecture(void)
{
  current_kivarch = &default_kivarch;
}

int kivarch_addr_bit(kivarch *arch)
{
  return arch->addr_bit;
}
