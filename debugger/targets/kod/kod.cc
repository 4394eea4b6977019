// Kernel-object display: the "os" setting and the target query.
#include "debugger/targets/kod/kod.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/target.h"
#include "utility/xmalloc.h"

// Connects the "os" setting to a kernel-object library and carries that library's queries to the
// target. Setting "os" runs kod_set_os_hook, which closes the old library, removes its info
// sub-command, loads and opens the new one and registers a sub-command under the new name. From
// then on kod_info_command forwards to the library's request function, which reaches the target
// and the terminal through kod_query_callback and kod_display_callback.
char *operating_system = nullptr;

namespace {

struct kod_state {
  char *(*open)(kod_display_callback_ftype *, kod_query_callback_ftype *) = nullptr;
  void (*request)(char *, int) = nullptr;
  void (*close)(void) = nullptr;
  std::string info_name; // the info sub-command registered; empty when none
};

kod_state &ks()
{
  static kod_state state;
  return state;
}

void kod_info_command(char *arg, int from_tty)
{
  if (ks().request != nullptr)
    ks().request(arg, from_tty);
}

void kod_load_library(const char *name)
{
  if (strcmp(name, "cisco") != 0)
    error("Unknown operating system: %s\n", name);
  ks().open = cisco_kod_open;
  ks().request = cisco_kod_request;
  ks().close = cisco_kod_close;
}

void kod_set_os_hook(char *, int, cmd_entry *)
{
  if (ks().close != nullptr)
    ks().close();
  // The command must go before info_name is cleared, since it was registered with that string's
  // own characters.
  if (!ks().info_name.empty()) {
    delete_cmd(ks().info_name.c_str(), &infolist);
    ks().info_name.clear();
  }
  if (operating_system == nullptr || *operating_system == '\0') {
    ks().open = nullptr;
    ks().request = nullptr;
    ks().close = nullptr;
    return;
  }
  std::string name = operating_system;
  try {
    kod_load_library(name.c_str());
  } catch (...) {
    // An unknown name throws before any pointer is replaced, so the pointers of the library just
    // closed would remain and it would be closed again at the next change.
    ks().open = nullptr;
    ks().request = nullptr;
    ks().close = nullptr;
    throw;
  }
  // The returned text is heap memory owned by the caller, hence the copy and the xfree.
  char *id = ks().open(kod_display_callback, kod_query_callback);
  std::string ident = id != nullptr ? id : "";
  xfree(id);
  // The command keeps the name it was registered with.
  ks().info_name = name;
  add_info(ks().info_name.c_str(), kod_info_command, "Displays information about Kernel Objects.");
  size_t dash = ident.rfind('-');
  printf_filtered("%s - %s\n", name.c_str(),
                  dash != std::string::npos ? ident.c_str() + dash + 1 : "Unknown KOD library");
}

} // namespace

void kod_display_callback(const char *text)
{
  // The "%s" keeps percent signs in text from the target from being read as formats.
  printf_filtered("%s", text);
}

void kod_query_callback(const char *query, char *buf, int *size)
{
  // A read of length zero transfers nothing and asks for the largest reply; a negative answer
  // means the target lacks this kind of object.
  LONGEST bufsiz = target_read_partial(&current_target, TARGET_OBJECT_KOD, nullptr, nullptr, 0, 0);
  if (bufsiz < 0) {
    static const char msg[] = "ERR: Kernel Object Display not supported by current target\n";
    if (*size > 0) {
      strncpy(buf, msg, static_cast<size_t>(*size) - 1);
      buf[*size - 1] = '\0';
    }
    return;
  }
  if (*size == 0) {
    *size = static_cast<int>(bufsiz);
    strcpy(buf, "OK");
    return;
  }
  // With a caller's size of 400 and a target limit of 200, a query may have at most 199
  // characters. Passing this test also proves *size positive, so the subtraction of one below
  // cannot wrap.
  LONGEST len = std::min<LONGEST>(*size, bufsiz);
  if (static_cast<LONGEST>(strlen(query)) >= len)
    error("kod: query argument too long");
  // The target fills a reply buffer of its own size, which may exceed
  // the caller's (a remote target's packet grows with its register
  // block); the reply is cut to what the caller holds.
  std::vector<char> reply(static_cast<size_t>(bufsiz) + 1, '\0');
  LONGEST got =
      target_read_partial(&current_target, TARGET_OBJECT_KOD, query, reply.data(), 0, bufsiz);
  const char *text = got < 0 ? "ERR: remote query failed" : reply.data();
  size_t n = std::min(strlen(text), static_cast<size_t>(*size) - 1);
  memcpy(buf, text, n);
  buf[n] = '\0';
}

void _initialize_kod(void)
{
  add_setshow_string_cmd("os", no_class, &operating_system, "Set operating system",
                         "Show operating system", nullptr, nullptr, kod_set_os_hook, nullptr,
                         &setlist, &showlist);
}
