// Operating-system ABI detection and the OS ABI handlers of the back ends.

#include "debugger/command/osabi.h"

#include <cstring>
#include <vector>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "kox/elf-kox.h"
#include "kox/kox.h"

// Works out which OS ABI an object file uses and runs the matching back-end set-up on an
// architecture. Back ends register handlers and sniffers; kivarch_lookup_osabi returns the user's
// choice if there is one, else the best sniffer answer, else the default, and kivarch_init_osabi
// picks a handler for the number in its info. For ELF files the generic sniffer combines header
// identification bytes with note sections. The set command stores the choice that the lookup
// reads, then requests an architecture update.
static const char *const kiv_osabi_names[] = {
    "none",        "SVR4",          "GNU/Hurd",     "Solaris",      "OSF/1",
    "GNU/Linux",   "FreeBSD a.out", "FreeBSD ELF",  "NetBSD a.out", "NetBSD ELF",
    "OpenBSD ELF", "Windows CE",    "DJGPP",        "NetWare",      "Irix",
    "LynxOS",      "Interix",       "HP/UX ELF",    "HP/UX SOM",    "ARM EABI v1",
    "ARM EABI v2", "ARM APCS",      "QNX Neutrino", "Cygwin",       "<invalid>"};

// Numbers outside 0 to 23, negative ones included, map to the "<invalid>" entry at index 24, so a
// bad number can go into a message without reading outside the table.
const char *kivarch_osabi_name(int osabi)
{
  if (osabi >= KIV_OSABI_UNKNOWN && osabi < KIV_OSABI_INVALID)
    return kiv_osabi_names[osabi];
  return kiv_osabi_names[KIV_OSABI_INVALID];
}

struct osabi_handler {
  const kox_arch_info *arch_info;
  int osabi;
  kivarch_osabi_init_ftype *init_osabi;
};

// An arch of kox_arch_unknown makes the sniffer generic: it is tried for any architecture with the
// given flavour.
struct osabi_sniffer {
  int arch;
  int flavour;
  kivarch_osabi_sniffer_ftype *sniffer;
};

// In order of registration.
static std::vector<osabi_handler> &handlers(void)
{
  // A function-local static is built on first use, so registering works even from another file's
  // static initialiser.
  static std::vector<osabi_handler> list;
  return list;
}

// Newest first.
static std::vector<osabi_sniffer> &sniffers(void)
{
  static std::vector<osabi_sniffer> list;
  return list;
}

// The set osabi keywords: the three fixed names, one per registered OS ABI
// and the terminator.
static const char set_osabi_auto[] = "auto";
static const char set_osabi_default[] = "default";
static const char set_osabi_none[] = "none";
// Room for the worst case: 3 fixed names, the OS ABIs numbered 1 to 23 and the null terminator
// make 27, which is KIV_OSABI_INVALID + 3.
static const char *kiv_osabi_available_names[KIV_OSABI_INVALID + 3] = {
    set_osabi_auto, set_osabi_default, set_osabi_none, nullptr};

enum osabi_mode { osabi_auto, osabi_default, osabi_user };
// user_selected_osabi counts only while this is osabi_user. The keywords "default" and "none" are
// stored as osabi_user too, each with a fixed number.
static osabi_mode user_osabi_state = osabi_auto;
static int user_selected_osabi;
static const char *set_osabi_string;

void kivarch_register_osabi(int architecture, unsigned long machine, int osabi,
                            kivarch_osabi_init_ftype *init)
{
  const kox_arch_info *arch_info =
      kox_lookup_arch(static_cast<kox_architecture>(architecture), machine);
  if (osabi == KIV_OSABI_UNKNOWN)
    internal_error(__FILE__, __LINE__,
                   "kivarch_register_osabi: An attempt to register a handler for OS ABI \"%s\" "
                   "for architecture %s was made.  The handler will not be registered",
                   kivarch_osabi_name(osabi),
                   kox_printable_arch_mach(static_cast<kox_architecture>(architecture), machine));
  if (arch_info == nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "kivarch_register_osabi",
                   "arch_info");
  for (const osabi_handler &h : handlers())
    if (h.arch_info == arch_info && h.osabi == osabi)
      internal_error(__FILE__, __LINE__,
                     "kivarch_register_osabi: A handler for OS ABI \"%s\" has already been "
                     "registered for architecture %s",
                     kivarch_osabi_name(osabi), arch_info->printable_name);
  handlers().push_back({arch_info, osabi, init});

  const char *name = kivarch_osabi_name(osabi);
  const char **p = kiv_osabi_available_names;
  // The same OS ABI can be registered for several architectures, but its keyword is listed once.
  // Otherwise P stops on the terminator, which the new name overwrites before a new null is
  // written after it.
  for (; *p != nullptr; p++)
    if (strcmp(*p, name) == 0)
      return;
  *p++ = name;
  *p = nullptr;
}

void kivarch_register_osabi_sniffer(int architecture, int flavour,
                                    kivarch_osabi_sniffer_ftype *sniffer)
{
  sniffers().insert(sniffers().begin(), {architecture, flavour, sniffer});
}

// A user setting wins even when there is no file, and is KIV_OSABI_UNKNOWN after "set osabi none".
// Otherwise the sniffers that fit the file's flavour and architecture are all asked, and their
// answers ranked.
int kivarch_lookup_osabi(kox *abfd)
{
  if (user_osabi_state == osabi_user)
    return user_selected_osabi;
  if (abfd == nullptr)
    return KIV_OSABI_DEFAULT;

  int match = KIV_OSABI_UNKNOWN;
  bool match_specific = false;
  int file_arch = kox_get_arch(abfd);
  int flavour = abfd->target_vector->flavour;
  for (const osabi_sniffer &s : sniffers()) {
    if (!((s.arch == static_cast<int>(kox_arch_unknown) || s.arch == file_arch) &&
          s.flavour == flavour))
      continue;
    int osabi = s.sniffer(abfd);
    if (osabi < KIV_OSABI_UNKNOWN || osabi >= KIV_OSABI_INVALID)
      internal_error(__FILE__, __LINE__,
                     "kivarch_lookup_osabi: invalid OS ABI (%d) from sniffer for architecture %s "
                     "flavour %d",
                     osabi, kox_printable_arch_mach(kox_get_arch(abfd), 0), flavour);
    if (osabi == KIV_OSABI_UNKNOWN)
      continue;
    bool specific = s.arch != static_cast<int>(kox_arch_unknown);
    // An architecture-specific answer beats a generic one in whichever order they come: generic 5
    // then specific 22 gives 22, and specific 22 then generic 5 stays 22. Two answers of equal
    // rank are an internal error, even if they name the same OS ABI.
    if (match == KIV_OSABI_UNKNOWN) {
      match = osabi;
      match_specific = specific;
    } else if (!match_specific && specific) {
      match = osabi;
      match_specific = true;
    } else if (match_specific == specific) {
      internal_error(__FILE__, __LINE__,
                     "kivarch_lookup_osabi: multiple %sspecific OS ABI match for architecture %s "
                     "flavour %d: first match \"%s\", second match \"%s\"",
                     match_specific ? "" : "non-", kox_printable_arch_mach(kox_get_arch(abfd), 0),
                     flavour, kivarch_osabi_name(match), kivarch_osabi_name(osabi));
    }
  }
  return match != KIV_OSABI_UNKNOWN ? match : KIV_OSABI_DEFAULT;
}

void kivarch_init_osabi(kivarch_info info, kivarch *arch)
{
  if (info.osabi == KIV_OSABI_UNKNOWN)
    return;
  for (const osabi_handler &h : handlers()) {
    if (h.osabi != info.osabi)
      continue;
    // Besides an exact match, a handler is accepted when the compatible function, given both
    // architectures, answers with INFO's own. The first acceptable handler in registration order
    // is used.
    if (h.arch_info == info.kox_arch_info ||
        (info.kox_arch_info->compatible != nullptr &&
         info.kox_arch_info->compatible(info.kox_arch_info, h.arch_info) == info.kox_arch_info)) {
      h.init_osabi(info, arch);
      return;
    }
  }
  warning("A handler for the OS ABI \"%s\" is not built into this configuration\n"
          "of KIV.  Attempting to continue with the default %s settings.\n",
          kivarch_osabi_name(info.osabi), info.kox_arch_info->printable_name);
}

// ---------------------------------------------------------------------------
// The generic ELF sniffer.

enum { MAX_NOTESZ = 128 };

static unsigned long align4(unsigned long n)
{
  return (n + 3) & ~3ul;
}

// NOTE holds the start of SECT's contents. The layout is three 32-bit words (name size, descriptor
// size, type), then the name and the descriptor, each padded to a multiple of 4. For "GNU" with a
// DESCSZ of 16 that is 12 + 4 + 16 = 32 bytes, and a smaller section is no match. The words are
// read through the file's target vector.
int check_note(kox *abfd, kox_section *sect, const char *note, const char *name,
               unsigned long descsz, unsigned long type)
{
  unsigned long notesz = 12 + align4(strlen(name) + 1) + align4(descsz);
  if (!(notesz <= MAX_NOTESZ))
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "check_note",
                   "notesz <= MAX_NOTESZ");
  if (sect->size < notesz)
    return 0;
  const kox_target *vec = abfd->target_vector;
  if (vec->getx32(note) != strlen(name) + 1)
    return 0;
  if (vec->getx32(note + 4) != descsz)
    return 0;
  if (vec->getx32(note + 8) != type)
    return 0;
  return strcmp(note + 12, name) == 0;
}

// Callback for kox_map_over_sections. OBJ points at the int result, which changes only when a
// section is recognised, so the last one recognised wins.
void generic_elf_osabi_sniff_abi_tag_sections(kox *abfd, kox_section *sect, void *obj)
{
  int *osabi = static_cast<int *>(obj);
  const char *name = sect->name;
  if (name == nullptr)
    return;
  bool abi_tag = strcmp(name, ".note.ABI-tag") == 0;
  bool netbsd = strcmp(name, ".note.netbsd.ident") == 0;
  bool openbsd = strcmp(name, ".note.openbsd.ident") == 0;
  if (strcmp(name, ".note.netbsdcore.procinfo") == 0) {
    *osabi = KIV_OSABI_NETBSD_ELF;
    return;
  }
  if (!abi_tag && !netbsd && !openbsd)
    return;

  // The extra zeroed byte ends the string that check_note compares, even when all 128 bytes are
  // filled.
  char note[MAX_NOTESZ + 1];
  memset(note, 0, sizeof note);
  kox_size_type size =
      sect->size < kox_size_type(MAX_NOTESZ) ? sect->size : kox_size_type(MAX_NOTESZ);
  if (!kox_get_section_contents(abfd, sect, note, 0, size))
    return;

  if (abi_tag) {
    if (check_note(abfd, sect, note, "GNU", 16, 1)) {
      // Offset 16 is the first descriptor word: 12 header bytes plus 4 for "GNU" and its null.
      unsigned long abi = abfd->target_vector->getx32(note + 16);
      switch (abi) {
      case 0: *osabi = KIV_OSABI_LINUX; break;
      case 1: *osabi = KIV_OSABI_HURD; break;
      case 2: *osabi = KIV_OSABI_SOLARIS; break;
      case 3: *osabi = KIV_OSABI_FREEBSD_ELF; break;
      case 4: *osabi = KIV_OSABI_NETBSD_ELF; break;
      default:
        // An operating system this debugger does not know: say so and
        // leave the result as it was, so that loading goes on.
        warning("generic_elf_osabi_sniff_abi_tag_sections: unknown OS number %lu", abi);
        break;
      }
    } else if (check_note(abfd, sect, note, "FreeBSD", 4, 1))
      *osabi = KIV_OSABI_FREEBSD_ELF;
  } else if (netbsd) {
    if (check_note(abfd, sect, note, "NetBSD", 4, 1))
      *osabi = KIV_OSABI_NETBSD_ELF;
  } else if (check_note(abfd, sect, note, "OpenBSD", 4, 1))
    *osabi = KIV_OSABI_OPENBSD_ELF;
}

int elf_header_osabi_sniffer(kox *abfd)
{
  const unsigned char *ident = elf_tdata(abfd)->ehdr.e_ident;
  int osabi = KIV_OSABI_UNKNOWN;
  bool scan = false;
  // Byte 7 is the ELF header's OS/ABI field. With 0 the notes decide; 1 starts from HP/UX ELF, but
  // a recognised note overrides it. The other listed values settle the answer without a scan.
  switch (ident[7]) {
  case 0: scan = true; break;
  case 1:
    osabi = KIV_OSABI_HPUX_ELF;
    scan = true;
    break;
  case 2: osabi = KIV_OSABI_NETBSD_ELF; break;
  case 3: osabi = KIV_OSABI_LINUX; break;
  case 4: osabi = KIV_OSABI_HURD; break;
  case 6: osabi = KIV_OSABI_SOLARIS; break;
  case 9: osabi = KIV_OSABI_FREEBSD_ELF; break;
  default: break;
  }
  if (scan)
    kox_map_over_sections(abfd, generic_elf_osabi_sniff_abi_tag_sections, &osabi);
  // Fallback for files that neither the field nor a note identified. Eight bytes are compared, so
  // the null after the seven letters must match too.
  if (osabi == KIV_OSABI_UNKNOWN && memcmp(ident + 8, "FreeBSD", 8) == 0)
    osabi = KIV_OSABI_FREEBSD_ELF;
  return osabi;
}

// ---------------------------------------------------------------------------
// set/show osabi.

kox *(*osabi_auto_file_hook)(void);

// After "set osabi default" the state is osabi_user, so the first form prints the default's name,
// not the word "default".
static void print_osabi_setting(char *, int)
{
  if (user_osabi_state == osabi_user)
    printf_filtered("The current OS ABI is \"%s\".\n", kivarch_osabi_name(user_selected_osabi));
  else
    printf_filtered("The current OS ABI is \"auto\" (currently \"%s\").\n",
                    kivarch_osabi_name(kivarch_osabi(current_kivarch)));
  printf_filtered("The default OS ABI is \"%s\".\n", kivarch_osabi_name(KIV_OSABI_DEFAULT));
}

static void apply_osabi_setting(char *, int, cmd_entry *)
{
  if (strcmp(set_osabi_string, set_osabi_auto) == 0)
    user_osabi_state = osabi_auto;
  else if (strcmp(set_osabi_string, set_osabi_default) == 0) {
    user_selected_osabi = KIV_OSABI_DEFAULT;
    user_osabi_state = osabi_user;
  } else if (strcmp(set_osabi_string, set_osabi_none) == 0) {
    user_selected_osabi = KIV_OSABI_UNKNOWN;
    user_osabi_state = osabi_user;
  } else {
    int i = 1;
    for (; i < KIV_OSABI_INVALID; i++)
      if (strcmp(set_osabi_string, kivarch_osabi_name(i)) == 0)
        break;
    if (i == KIV_OSABI_INVALID)
      internal_error(__FILE__, __LINE__, "Invalid OS ABI \"%s\" passed to command handler.",
                     set_osabi_string);
    user_selected_osabi = i;
    user_osabi_state = osabi_user;
  }

  // The choice is stored before the update is requested, so that a lookup made during the update
  // already sees it.
  kivarch_info info;
  kivarch_info_init(&info);
  // Back in automatic mode the file decides again: the request carries
  // the loaded executable, so its detected OS ABI is kept.
  if (user_osabi_state == osabi_auto && osabi_auto_file_hook != nullptr)
    info.akox = osabi_auto_file_hook();
  if (!kivarch_update_p(info))
    internal_error(__FILE__, __LINE__, "Updating OS ABI failed.");
}

void _initialize_kiv_osabi(void)
{
  // The name table is indexed by enum value; an entry added to or dropped from only one of the two
  // shifts "<invalid>" and is caught here.
  if (strcmp(kiv_osabi_names[KIV_OSABI_INVALID], "<invalid>") != 0)
    internal_error(__FILE__, __LINE__, "_initialize_kiv_osabi: kiv_osabi_names[] is inconsistent");

  // Registered for the unknown architecture, so a back end's own ELF sniffer takes precedence over
  // it.
  kivarch_register_osabi_sniffer(kox_arch_unknown, kox_flavour_elf, elf_header_osabi_sniffer);

  set_osabi_string = set_osabi_auto;
  cmd_entry *c = add_set_enum_cmd("osabi", class_support, kiv_osabi_available_names,
                                  &set_osabi_string, "Set OS ABI of target.", &setlist);
  set_cmd_sfunc(c, apply_osabi_setting);
  add_cmd("osabi", class_support, print_osabi_setting, "Show OS/ABI of target.", &showlist);
  user_osabi_state = osabi_auto;
}
