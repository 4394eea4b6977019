// Feeds arbitrary request packets to the host side of remote file I/O.
// Every input must end in exactly one reply, never a crash, a read
// outside a buffer or an unbounded allocation.  The fake target memory
// gives only names inside a directory of the fuzzer's own, so whatever
// the requests ask, they can only create, rename or remove files there;
// host commands stay refused.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <ftw.h>
#include <unistd.h>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/targets/remote/remote-fileio.h"
#include "debugger/targets/target.h"

namespace {

int replies;

// Every read of target memory gives the bytes of "DIR/fz" and its
// terminator from their start, and a read too short to hold DIR fails:
// each name a request reads begins with the fuzzer's own directory.
std::string names;

int fake_read(CORE_ADDR, unsigned char *buf, int len)
{
  if (len < 0 || static_cast<size_t>(len) < names.size() - 3)
    return 0;
  for (int i = 0; i < len; i++)
    buf[i] = static_cast<unsigned char>(names[static_cast<size_t>(i) % names.size()]);
  return len;
}

int fake_write(CORE_ADDR, const unsigned char *, int len)
{
  return len;
}

void fake_send(const char *)
{
  replies++;
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *)
{
  remove(path);
  return 0;
}

// The directory goes with the fuzzer.
void remove_directory(void)
{
  std::string dir = names.substr(0, names.size() - 4);
  nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kiv_stdout = mem_fileopen();
  kiv_stderr = kiv_stdout;
  kiv_stdlog = kiv_stdout;
  kiv_stdtarg = kiv_stdout;
  kiv_stdtargerr = kiv_stdout;
  kiv_stdtargin = mem_fileopen(); // console reads find nothing, never wait
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
  set_language(language_c);
  char dir[] = "/tmp/kiv-fileio-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr)
    abort();
  names = std::string(dir) + "/fz";
  names += '\0';
  atexit(remove_directory);
  remote_fileio_target_io = {fake_read, fake_write, fake_send};
  remote_fileio_system_call_allowed = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  replies = 0;
  remote_fileio_request(text.c_str());
  if (replies != 1)
    abort();
  static int served;
  if (++served % 256 == 0)
    remote_fileio_reset(); // closes what the requests left open
  ui_file_rewind(kiv_stdout);
  return 0;
}
