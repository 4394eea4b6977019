// Shared helpers of the COFF/PE unit tests: opening built bytes as a handle,
// catching the library's warnings, reading symbols and relocations.
#ifndef TESTS_KOX_COFF_COFF_TEST_UTIL_H
#define TESTS_KOX_COFF_COFF_TEST_UTIL_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kox/coff.h"
#include "tests/kox-coff/pe_builder.h"
#include "tests/support/kox-open.h"

namespace petest {

// The message templates the library reported since the last reset.
inline std::vector<std::string> &warnings()
{
  static std::vector<std::string> w;
  return w;
}
inline void catch_warning(const char *format, ...)
{
  warnings().push_back(format);
}
inline bool warned(const std::string &needle)
{
  for (const std::string &w : warnings())
    if (w.find(needle) != std::string::npos)
      return true;
  return false;
}

// A handle on BYTES, owned by the test.
struct handle {
  kox *abfd = nullptr;
  bool recognised = false;
  kox_error_type error = kox_error_no_error;

  explicit handle(const std::string &bytes, kox_format format = kox_object,
                  const char *target = "efi-app-ia32")
  {
    warnings().clear();
    kox_set_error_handler(catch_warning);
    abfd =
        koxtest::open_memory(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), target);
    if (abfd == nullptr)
      return;
    recognised = kox_check_format(abfd, format);
    if (!recognised)
      error = kox_get_error();
  }
  ~handle()
  {
    if (abfd != nullptr)
      kox_close(abfd);
  }
  handle(const handle &) = delete;
  handle &operator=(const handle &) = delete;

  // The symbols, or an empty list with ok false.
  std::vector<kox_symbol *> symbols(bool *ok = nullptr)
  {
    long need = kox_get_symtab_upper_bound(abfd);
    std::vector<kox_symbol *> syms;
    if (need < 0) {
      if (ok)
        *ok = false;
      return syms;
    }
    syms.resize(static_cast<size_t>(need) / sizeof(kox_symbol *) + 1);
    long n = kox_canonicalize_symtab(abfd, syms.data());
    if (ok)
      *ok = n >= 0;
    syms.resize(n < 0 ? 0 : static_cast<size_t>(n) + 1);
    return syms;
  }

  kox_section *section(const char *name) { return kox_get_section_by_name(abfd, name); }

  // The relocations of SEC, or -1.
  long relocs(kox_section *sec, std::vector<kox_symbol *> &syms, std::vector<reloc_entry *> *out)
  {
    long need = kox_get_reloc_upper_bound(abfd, sec);
    if (need < 0)
      return -1;
    out->assign(static_cast<size_t>(need) / sizeof(reloc_entry *) + 1, nullptr);
    return kox_canonicalize_reloc(abfd, sec, out->data(), syms.data());
  }
};

inline kox_symbol *find_symbol(const std::vector<kox_symbol *> &syms, const char *name)
{
  for (kox_symbol *s : syms)
    if (s != nullptr && strcmp(s->name, name) == 0)
      return s;
  return nullptr;
}

} // namespace petest

#endif
