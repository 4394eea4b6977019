// The fixture of the symbol-table tests: memory streams, no objfile before
// or after a test, and helpers that read a compiled i386 program the way
// the symbol-file code does (open, make the objfile, place the sections,
// run the ELF reader).
#ifndef TESTS_SYMTAB_SYMTAB_FIXTURE_H
#define TESTS_SYMTAB_SYMTAB_FIXTURE_H

#include <functional>
#include <string>

#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "kox/kox.h"
#include "tests/support/kiv-state.h"
#include "utility/xstrdup.h"

class SymtabTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    free_every_objfile();
  }
  void TearDown() override
  {
    free_every_objfile();
    KivStateTest::TearDown();
  }

  static void free_every_objfile()
  {
    while (object_files != nullptr)
      free_objfile(object_files);
    symfile_objfile = nullptr;
  }

  static std::string fixture(const std::string &name)
  {
    return std::string(SYMTAB_FIXTURE_DIR) + "/" + name;
  }

  // Opens PATH as an object file whose handle owns a heap copy of the
  // name, as the objfile expects; null when the library refuses it.
  static kox *open_object(const std::string &path)
  {
    char *name = xstrdup(path.c_str());
    kox *abfd = kox_openr(name, nullptr);
    if (abfd == nullptr) {
      xfree(name);
      return nullptr;
    }
    if (!kox_check_format(abfd, kox_object)) {
      kox_close(abfd);
      xfree(name);
      return nullptr;
    }
    return abfd;
  }

  // Registers the ELF reader once per test program.
  static void ensure_elf_reader()
  {
    static bool registered = false;
    if (!registered) {
      _initialize_elfread();
      registered = true;
    }
  }

  // The objfile of ABFD with its minimal symbols read by the ELF reader.
  static objfile *read_elf(kox *abfd, int flags = 0)
  {
    ensure_elf_reader();
    objfile *objf = allocate_objfile(abfd, flags);
    init_entry_point_info(objf);
    objf->sf = find_sym_fns_for_flavour(abfd->target_vector->flavour);
    EXPECT_NE(objf->sf, nullptr);
    objf->sf->sym_init(objf);
    objf->sf->sym_offsets(objf, nullptr);
    objf->sf->sym_read(objf, 1);
    return objf;
  }
  static objfile *read_fixture(const std::string &name)
  {
    kox *abfd = open_object(fixture(name));
    EXPECT_NE(abfd, nullptr) << name;
    return abfd != nullptr ? read_elf(abfd) : nullptr;
  }

  // What the internal error F raises prints (its report goes to the error
  // stream), or "" when F returns.
  std::string internal_error_of(const std::function<void()> &f)
  {
    clear();
    bool unwound = true;
    try {
      f();
      unwound = false;
    } catch (const kiv_exception &) {
    }
    return unwound ? err() : "";
  }
};

#endif
