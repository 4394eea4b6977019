// Operating-system ABIs: their numbers and names, the per-(architecture,
// OS ABI) handlers of the back ends, the sniffers that recognise a file's
// OS ABI, and the set/show osabi commands.
#ifndef DEBUGGER_OSABI_H
#define DEBUGGER_OSABI_H

#include "debugger/base/kivarch.h"

struct kox_section;

enum kiv_osabi {
  KIV_OSABI_UNKNOWN = 0,
  KIV_OSABI_SVR4 = 1,
  KIV_OSABI_HURD = 2,
  KIV_OSABI_SOLARIS = 3,
  KIV_OSABI_OSF1 = 4,
  KIV_OSABI_LINUX = 5,
  KIV_OSABI_FREEBSD_AOUT = 6,
  KIV_OSABI_FREEBSD_ELF = 7,
  KIV_OSABI_NETBSD_AOUT = 8,
  KIV_OSABI_NETBSD_ELF = 9,
  KIV_OSABI_OPENBSD_ELF = 10,
  KIV_OSABI_WINCE = 11,
  KIV_OSABI_GO32 = 12,
  KIV_OSABI_NETWARE = 13,
  KIV_OSABI_IRIX = 14,
  KIV_OSABI_LYNXOS = 15,
  KIV_OSABI_INTERIX = 16,
  KIV_OSABI_HPUX_ELF = 17,
  KIV_OSABI_HPUX_SOM = 18,
  KIV_OSABI_ARM_EABI_V1 = 19,
  KIV_OSABI_ARM_EABI_V2 = 20,
  KIV_OSABI_ARM_APCS = 21,
  KIV_OSABI_QNXNTO = 22,
  KIV_OSABI_CYGWIN = 23,
  KIV_OSABI_INVALID = 24
};

// The object file whose OS ABI "set osabi auto" goes back to (the
// executable), or null; installed by the module that owns that file.
extern kox *(*osabi_auto_file_hook)(void);

// The OS ABI of this configuration when nothing better is known.
enum { KIV_OSABI_DEFAULT = KIV_OSABI_LINUX };

typedef void kivarch_osabi_init_ftype(kivarch_info info, kivarch *arch);
typedef int kivarch_osabi_sniffer_ftype(kox *abfd);

const char *kivarch_osabi_name(int osabi);
void kivarch_register_osabi(int architecture, unsigned long machine, int osabi,
                            kivarch_osabi_init_ftype *init);
void kivarch_register_osabi_sniffer(int architecture, int flavour,
                                    kivarch_osabi_sniffer_ftype *sniffer);
// The OS ABI of ABFD (or of no file when null); never -1.
int kivarch_lookup_osabi(kox *abfd);
// Applies the handler for INFO's OS ABI to ARCH.
void kivarch_init_osabi(kivarch_info info, kivarch *arch);

void generic_elf_osabi_sniff_abi_tag_sections(kox *abfd, kox_section *sect, void *obj);
int check_note(kox *abfd, kox_section *sect, const char *note, const char *name,
               unsigned long descsz, unsigned long type);
int elf_header_osabi_sniffer(kox *abfd);

void _initialize_kiv_osabi(void);

#endif
