// Architecture records: the i386 family, the "unknown" record new handles
// start with, lookup by name and by number, and compatibility.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kox/libkox.h"

const kox_arch_info kox_x86_64_arch_intel_syntax = {64,
                                                    64,
                                                    8,
                                                    kox_arch_i386,
                                                    65,
                                                    "i386:intel",
                                                    "i386:x86-64:intel",
                                                    3,
                                                    false,
                                                    kox_default_compatible,
                                                    kox_default_scan,
                                                    nullptr};
const kox_arch_info kox_i386_arch_intel_syntax = {32,
                                                  32,
                                                  8,
                                                  kox_arch_i386,
                                                  3,
                                                  "i386:intel",
                                                  "i386:intel",
                                                  3,
                                                  true,
                                                  kox_default_compatible,
                                                  kox_default_scan,
                                                  &kox_x86_64_arch_intel_syntax};
const kox_arch_info i8086_arch = {32,
                                  32,
                                  8,
                                  kox_arch_i386,
                                  2,
                                  "i8086",
                                  "i8086",
                                  3,
                                  false,
                                  kox_default_compatible,
                                  kox_default_scan,
                                  &kox_i386_arch_intel_syntax};
const kox_arch_info kox_x86_64_arch = {64,
                                       64,
                                       8,
                                       kox_arch_i386,
                                       64,
                                       "i386",
                                       "i386:x86-64",
                                       3,
                                       false,
                                       kox_default_compatible,
                                       kox_default_scan,
                                       &i8086_arch};
const kox_arch_info kox_i386_arch = {32,
                                     32,
                                     8,
                                     kox_arch_i386,
                                     1,
                                     "i386",
                                     "i386",
                                     3,
                                     true,
                                     kox_default_compatible,
                                     kox_default_scan,
                                     &kox_x86_64_arch};
const kox_arch_info kox_default_arch_struct = {32,
                                               32,
                                               8,
                                               kox_arch_unknown,
                                               0,
                                               "unknown",
                                               "unknown",
                                               2,
                                               true,
                                               kox_default_compatible,
                                               kox_default_scan,
                                               nullptr};

static const kox_arch_info *const kox_archures_list[] = {&kox_i386_arch, nullptr};

const kox_arch_info *kox_scan_arch(const char *string)
{
  for (const kox_arch_info *const *app = kox_archures_list; *app; ++app)
    for (const kox_arch_info *ap = *app; ap; ap = ap->next)
      if (ap->scan(ap, string))
        return ap;
  return nullptr;
}

const char **kox_arch_list()
{
  size_t n = 0;
  for (const kox_arch_info *const *app = kox_archures_list; *app; ++app)
    for (const kox_arch_info *ap = *app; ap; ap = ap->next)
      ++n;
  auto **list = static_cast<const char **>(kox_malloc((n + 1) * sizeof(char *)));
  if (list == nullptr)
    return nullptr;
  const char **name_ptr = list;
  for (const kox_arch_info *const *app = kox_archures_list; *app; ++app)
    for (const kox_arch_info *ap = *app; ap; ap = ap->next)
      *name_ptr++ = ap->printable_name;
  *name_ptr = nullptr;
  return list;
}

const kox_arch_info *kox_arch_get_compatible(const kox *abfd, const kox *bbfd, bool accept_unknowns)
{
  const kox *ubfd = nullptr;
  if (abfd->architecture->arch == kox_arch_unknown)
    ubfd = abfd;
  else if (bbfd->architecture->arch == kox_arch_unknown)
    ubfd = bbfd;
  if (ubfd != nullptr) {
    if (accept_unknowns || strcmp(ubfd->target_vector->name, "binary") == 0)
      return ubfd->architecture;
    return nullptr;
  }
  return abfd->architecture->compatible(abfd->architecture, bbfd->architecture);
}

const kox_arch_info *kox_default_compatible(const kox_arch_info *a, const kox_arch_info *b)
{
  if (a->arch != b->arch || a->bits_per_word != b->bits_per_word)
    return nullptr;
  return a->mach >= b->mach ? a : b;
}

bool kox_default_scan(const kox_arch_info *info, const char *string)
{
  if (strcasecmp(string, info->arch_name) == 0 && info->is_default)
    return true;
  if (strcasecmp(string, info->printable_name) == 0)
    return true;
  const char *printable_name_colon = strchr(info->printable_name, ':');
  if (printable_name_colon == nullptr) {
    size_t strlen_arch_name = strlen(info->arch_name);
    if (strncasecmp(string, info->arch_name, strlen_arch_name) == 0) {
      const char *rest = string + strlen_arch_name;
      if (*rest == ':')
        ++rest;
      if (strcasecmp(rest, info->printable_name) == 0)
        return true;
    }
  } else {
    size_t colon_index = static_cast<size_t>(printable_name_colon - info->printable_name);
    if (strncasecmp(string, info->printable_name, colon_index) == 0 &&
        strcasecmp(string + colon_index, info->printable_name + colon_index + 1) == 0)
      return true;
  }
  // The string may name the architecture with a machine suffix.
  const char *ptr_src = string, *ptr_tst = info->arch_name;
  while (*ptr_src && *ptr_src == *ptr_tst) {
    ++ptr_src;
    ++ptr_tst;
  }
  if (*ptr_src == ':')
    ++ptr_src;
  if (*ptr_src == '\0')
    return info->is_default;
  return false;
}

void kox_set_arch_info(kox *abfd, const kox_arch_info *arg)
{
  abfd->architecture = arg;
}

bool kox_default_set_arch_mach(kox *abfd, kox_architecture arch, uint32_t mach)
{
  abfd->architecture = kox_lookup_arch(arch, mach);
  if (abfd->architecture != nullptr)
    return true;
  abfd->architecture = &kox_default_arch_struct;
  kox_set_error(kox_error_bad_value);
  return false;
}

kox_architecture kox_get_arch(const kox *abfd)
{
  return abfd->architecture->arch;
}
uint32_t kox_get_mach(const kox *abfd)
{
  return abfd->architecture->mach;
}
unsigned kox_arch_bits_per_byte(const kox *abfd)
{
  return abfd->architecture->bits_per_byte;
}
unsigned kox_arch_bits_per_address(const kox *abfd)
{
  return abfd->architecture->bits_per_address;
}
const kox_arch_info *kox_get_arch_info(const kox *abfd)
{
  return abfd->architecture;
}
const char *kox_printable_name(const kox *abfd)
{
  return abfd->architecture->printable_name;
}

const kox_arch_info *kox_lookup_arch(kox_architecture arch, uint32_t machine)
{
  for (const kox_arch_info *const *app = kox_archures_list; *app; ++app)
    for (const kox_arch_info *ap = *app; ap; ap = ap->next)
      if (ap->arch == arch && (ap->mach == machine || (machine == 0 && ap->is_default)))
        return ap;
  return nullptr;
}

const char *kox_printable_arch_mach(kox_architecture arch, uint32_t machine)
{
  const kox_arch_info *ap = kox_lookup_arch(arch, machine);
  return ap ? ap->printable_name : "UNKNOWN!";
}

unsigned kox_arch_mach_octets_per_byte(kox_architecture arch, uint32_t mach)
{
  const kox_arch_info *ap = kox_lookup_arch(arch, mach);
  return ap ? static_cast<unsigned>(ap->bits_per_byte / 8) : 1;
}

unsigned kox_octets_per_byte(const kox *abfd)
{
  return kox_arch_mach_octets_per_byte(kox_get_arch(abfd), kox_get_mach(abfd));
}
