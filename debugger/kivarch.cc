// The architecture vector.

#include "debugger/kivarch.h"

#include "debugger/utils.h"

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

void kivarch_dump(kivarch *arch, ui_file *file)
{
  fprintf_unfiltered(file, "kivarch_dump: KIV_XM_FILE = %s\n", "<not-defined>");
  fprintf_unfiltered(file, "kivarch_dump: KIV_NM_FILE = %s\n", "config/i386/nm-linux");
  fprintf_unfiltered(file, "kivarch_dump: KIV_TM_FILE = %s\n", "config/i386/tm-linux");
  // One group per field of the record, in alphabetical order of names.
  fprintf_unfiltered(file, "kivarch_dump: TARGET_ADDR_BIT # %s\n",
                     "(kivarch_addr_bit (current_kivarch))");
  fprintf_unfiltered(file, "kivarch_dump: addr_bit = %s\n", paddr_d(arch->addr_bit));
}
