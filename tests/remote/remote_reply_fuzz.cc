// Feeds arbitrary text to every decoder of remote replies: stop replies
// (both wait forms), register blocks, memory, thread-list and thread
// description replies (current and legacy), offsets and the vCont probe.
// Every input must end in a result or a clean error, never a crash or a
// read outside the reply.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kiv_stdout = mem_fileopen();
  kiv_stderr = kiv_stdout;
  kiv_stdlog = kiv_stdout;
  kiv_stdtarg = kiv_stdout;
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
  set_language(language_c);
  return 0;
}

template <typename F>
static void quietly(F &&f)
{
  try {
    f();
  } catch (const kiv_exception &) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  // The reply as it lands in a receive buffer: exactly its own length.
  std::vector<char> reply(text.begin(), text.end());
  reply.push_back('\0');
  const char *p = reply.data();
  remote_arch_state *rs = remote_get_arch_state();
  for (int async_form = 0; async_form < 2; async_form++) {
    remote_stop_reply r;
    quietly([&] { remote_parse_stop_reply(p, rs, async_form, &r); });
  }
  quietly([&] { remote_parse_register_block(p, rs->sizeof_g_packet); });
  quietly([&] {
    unsigned char buf[16];
    remote_parse_memory_reply(p, buf, sizeof buf);
  });
  quietly([&] {
    std::vector<int> threads;
    remote_parse_thread_list_reply(p, threads);
  });
  quietly([&] { remote_parse_thread_extra_info(p); });
  quietly([&] {
    remote_legacy_thread_list l;
    remote_parse_legacy_thread_list(p, 32, static_cast<long>(reply.size()), &l);
  });
  quietly([&] { remote_parse_legacy_thread_info(p, static_cast<long>(reply.size())); });
  quietly([&] { remote_parse_offsets(p); });
  remote_vcont_reply_usable(p);
  ui_file_rewind(kiv_stdout);
  return 0;
}
