// The fixture of the i386 back-end tests: the architecture modules brought
// up once as at start-up (i386, little-endian, GNU/Linux current), and a
// way to make another OS ABI's record current for one test.
#ifndef TESTS_I386_I386_FIXTURE_H
#define TESTS_I386_I386_FIXTURE_H

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "debugger/command/arch-utils.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/targets/frame/dwarf2-frame.h"
#include "debugger/targets/frame/frame-base.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/inferior.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/target.h"
#include "debugger/command/top.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/command/osabi.h"
#include "debugger/symbols/reggroups.h"
#include "debugger/symbols/symfile.h"
#include "kox/kox.h"
#include "tests/support/kiv-state.h"
#include "tests/support/test-target.h"

class I386Test : public KivStateTest {
 protected:
  void SetUp() override
  {
    bring_up();
    KivStateTest::SetUp();
    cmdlist = lists()[0];
    setlist = lists()[1];
    showlist = lists()[2];
    maintenanceprintlist = lists()[3];
    saved_arch_ = current_kivarch;
  }

  void TearDown() override
  {
    if (pushed_) {
      flush_cached_frames();
      unpush_target(&test_target_ops);
      inferior_ptid = null_ptid;
      registers_changed();
    }
    if (osabi_set_)
      run("set osabi auto");
    if (current_kivarch != saved_arch_)
      deprecated_current_kivarch_select_hack(saved_arch_);
    KivStateTest::TearDown();
  }

  // The message of the error or internal error F raises, with what it
  // printed on kiv_stderr.
  std::string problem_of(const std::function<void()> &f)
  {
    clear();
    std::string message = error_of(f);
    return message + err();
  }

  // Runs the command LINE as if typed in a command file.
  static void run(const std::string &line)
  {
    std::string copy = line;
    execute_command(copy.data(), 0);
  }

  // Pushes the test target with every raw register, as a stopped
  // thread whose registers the live cache fetches from it.
  void push_test_target()
  {
    initialize_targets();
    test_target_reset();
    test_target_set_register_count(42);
    push_target(&test_target_ops);
    inferior_ptid = pid_to_ptid(42);
    pushed_ = true;
    registers_changed();
    flush_cached_frames();
  }

  // A register cache of ARCH that takes supplies (a snapshot made
  // writable); make_readonly lets it answer reads from its own bytes.
  static regcache *writable_cache(kivarch *arch)
  {
    regcache *cache = regcache_xmalloc(arch);
    cache->readonly_p = 0;
    return cache;
  }

  // The bytes of register REGNUM in CACHE.
  static std::vector<unsigned char> reg_bytes(const regcache *cache, int regnum)
  {
    std::vector<unsigned char> buf(MAX_REGISTER_SIZE);
    regcache_raw_collect(cache, regnum, buf.data());
    buf.resize(register_size(get_regcache_arch(cache), regnum));
    return buf;
  }

  static uint32_t reg_u32(const regcache *cache, int regnum)
  {
    std::vector<unsigned char> b = reg_bytes(cache, regnum);
    return b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t)b[3] << 24);
  }

  // Selects the OS ABI NAME with set osabi and returns the record made
  // current; the test's end goes back to automatic selection.
  kivarch *select_osabi(const char *name)
  {
    run(std::string("set osabi ") + name);
    osabi_set_ = true;
    return current_kivarch;
  }

 private:
  static void no_prefix(char *, int) {}

  static std::array<cmd_entry *, 4> &lists()
  {
    static std::array<cmd_entry *, 4> saved;
    return saved;
  }

  static void bring_up()
  {
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    add_prefix_cmd("set", class_vars, no_prefix, "Set things.", &setlist, "set ", 0, &cmdlist);
    add_prefix_cmd("show", class_info, no_prefix, "Show things.", &showlist, "show ", 0, &cmdlist);
    _initialize_kivtypes();
    _initialize_i386_tdep();
    _initialize_i386_linux_tdep();
    _initialize_kivarch();
    _initialize_kivarch_utils();
    _initialize_kiv_osabi();
    _initialize_doublest();
    _initialize_reggroup();
    _initialize_values();
    _initialize_regcache();
    _initialize_frame();
    _initialize_frame_unwind();
    _initialize_frame_base();
    _initialize_dwarf2_frame();
    initialize_current_architecture();
    lists() = {cmdlist, setlist, showlist, maintenanceprintlist};
  }

  kivarch *saved_arch_ = nullptr;
  bool pushed_ = false;
  bool osabi_set_ = false;
};

// A test over one fixture program: its file is the target's memory and
// its symbols are read in full.
class I386ProgramTest : public I386Test {
 protected:
  explicit I386ProgramTest(std::string program) : program_(std::move(program)) {}

  void SetUp() override
  {
    I386Test::SetUp();
    static bool elf_reader = false;
    if (!elf_reader) {
      _initialize_elfread();
      _initialize_dwarf2_read();
      elf_reader = true;
    }
    push_test_target();
    ASSERT_EQ(test_target_load_file(program_.c_str()), "");
    ASSERT_EQ(error_of([this] {
                symbol_file_add(const_cast<char *>(program_.c_str()), 0, nullptr, 1, OBJF_READNOW);
              }),
              "");
    ASSERT_NE(symfile_objfile, nullptr);
  }

  void TearDown() override
  {
    flush_cached_frames();
    while (object_files != nullptr)
      free_objfile(object_files);
    symfile_objfile = nullptr;
    clear_pc_function_cache();
    I386Test::TearDown();
  }

  std::string program_;
};

#endif
