// Remote protocol settings: one configuration per optional packet (the
// user's on/off/auto and what the stub has shown it supports), the
// judging of replies, and the "set remote" / "show remote" families.

#include "debugger/targets/remote/remote-settings.h"

#include <cstring>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/base/ui/ui-file.h"
#include "utility/concat.h"

// Keeps, for each optional packet, the user's on/off/auto choice (detect) and what is currently
// believed about the stub (support). register_packet_setting fills a configuration, records it in
// all_configs and attaches it as context to its "set remote" and "show remote" commands, so that
// shared handlers can find it. The set handler and reset_packet_configs derive support from
// detect, while packet_ok moves an unknown state to enabled or disabled on the first reply.
// _initialize_remote_settings has to run before the commands exist or a reset has anything to act
// on.
packet_support_config remote_protocol_binary_download;
packet_support_config remote_protocol_vcont;
packet_support_config remote_protocol_qSymbol;
packet_support_config remote_protocol_P;
packet_support_config remote_protocol_p;
packet_support_config remote_protocol_Z[5];
packet_support_config remote_protocol_qPart_auxv;

cmd_entry *remote_set_cmdlist;
cmd_entry *remote_show_cmdlist;

int remote_hw_watchpoint_limit = -1;
int remote_hw_breakpoint_limit = -1;

// "set remote Z-packet": on at start, copied into the five Z settings.
static enum auto_boolean remote_Z_packet_detect = AUTO_BOOLEAN_TRUE;

// Every configuration, in registration order, for resets and lookups.
static packet_support_config *all_configs[16];
static int n_configs;

// Under auto this discards whatever packet_ok has learned, so the next reply is judged afresh; a
// fixed on or off overrules earlier evidence.
void apply_packet_setting(packet_support_config *config)
{
  switch (config->detect) {
  case AUTO_BOOLEAN_TRUE: config->support = PACKET_ENABLE; break;
  case AUTO_BOOLEAN_FALSE: config->support = PACKET_DISABLE; break;
  case AUTO_BOOLEAN_AUTO: config->support = PACKET_SUPPORT_UNKNOWN; break;
  }
}

void print_packet_support(packet_support_config *config)
{
  const char *support;
  switch (config->support) {
  case PACKET_ENABLE: support = "enabled"; break;
  case PACKET_DISABLE: support = "disabled"; break;
  case PACKET_SUPPORT_UNKNOWN: support = "unknown"; break;
  default: support = "internal-error"; break;
  }
  if (config->detect == AUTO_BOOLEAN_AUTO)
    printf_filtered("Support for remote protocol `%s' (%s) packet is auto-detected, "
                    "currently %s.\n",
                    config->name, config->title, support);
  else
    printf_filtered("Support for remote protocol `%s' (%s) packet is currently %s.\n", config->name,
                    config->title, support);
}

void reset_packet_configs(void)
{
  for (int i = 0; i < n_configs; i++)
    apply_packet_setting(all_configs[i]);
}

// Whether REPLY is "E" and exactly two hex digits.
static bool is_error_reply(const char *reply)
{
  // v only receives the digit values, which are not used. "E01" qualifies, while "E1" and "E012"
  // do not, and packet_ok then returns PACKET_OK for them.
  int v;
  return reply[0] == 'E' && hex_digit_check((unsigned char)reply[1], &v) &&
         hex_digit_check((unsigned char)reply[2], &v) && reply[3] == '\0';
}

// Callers must not send a packet whose support is PACKET_DISABLE: a non-empty reply to it ends in
// internal_error. An empty reply is the protocol's sign for an unrecognised packet, so it alone
// leads to PACKET_UNKNOWN or to a user-visible error.
enum packet_result packet_ok(const char *reply, packet_support_config *config)
{
  if (reply[0] != '\0') {
    switch (config->support) {
    case PACKET_SUPPORT_UNKNOWN:
      if (remote_debug)
        fprintf_unfiltered(kiv_stdlog, "Packet %s (%s) is supported\n", config->name,
                           config->title);
      // A non-empty reply shows that the stub knows the packet, even if it is "E01", so support is
      // settled before the error check.
      config->support = PACKET_ENABLE;
      break;
    case PACKET_DISABLE:
      internal_error(__FILE__, __LINE__, "packet_ok: attempt to use a disabled packet");
    case PACKET_ENABLE: break;
    }
    if (strcmp(reply, "OK") == 0)
      return PACKET_OK;
    if (is_error_reply(reply))
      return PACKET_ERROR;
    return PACKET_OK;
  }

  switch (config->support) {
  // With auto, the enabled state comes from an earlier non-empty reply, so an empty one
  // contradicts it. Otherwise the user switched the packet on, and the second message says that
  // the stub does not know it.
  case PACKET_ENABLE:
    if (config->detect == AUTO_BOOLEAN_AUTO)
      error("Protocol error: %s (%s) conflicting enabled responses.", config->name, config->title);
    error("Enabled packet %s (%s) not recognized by stub", config->name, config->title);
  case PACKET_SUPPORT_UNKNOWN:
    if (remote_debug)
      fprintf_unfiltered(kiv_stdlog, "Packet %s (%s) is NOT supported\n", config->name,
                         config->title);
    // This lasts until reset_packet_configs or a new setting, so one empty reply is enough to
    // learn from.
    config->support = PACKET_DISABLE;
    break;
  case PACKET_DISABLE: break;
  }
  return PACKET_UNKNOWN;
}

static void set_packet_config_cmd(char *, int, cmd_entry *c)
{
  // apply_packet_setting reads detect, so the command must already have stored the user's new
  // value there; the context is the configuration attached by register_packet_setting.
  apply_packet_setting(static_cast<packet_support_config *>(get_cmd_context(c)));
}

static void show_packet_config_cmd(char *, int, cmd_entry *c)
{
  print_packet_support(static_cast<packet_support_config *>(get_cmd_context(c)));
}

// Finds the entry NAME just added to LIST, to give it its context.
static cmd_entry *find_entry(cmd_entry *list, const char *name)
{
  for (cmd_entry *c = list; c != nullptr; c = c->next)
    if (strcmp(c->name, name) == 0)
      return c;
  internal_error(__FILE__, __LINE__, "remote setting %s was not registered", name);
}

// An alias NAME of the setting OLDNAME in LIST that sets and shows the
// same variable.
static void add_setting_alias(const char *name, const char *oldname, cmd_entry **list)
{
  // The fields are copied once, as they stand now, so the old entry must already have its context;
  // otherwise the alias would run the handlers without a configuration. var is a pointer, so both
  // names change the same detect.
  cmd_entry *old = find_entry(*list, oldname);
  cmd_entry *c = add_alias_cmd(name, oldname, class_obscure, 0, list);
  c->type = old->type;
  c->var = old->var;
  c->var_type = old->var_type;
  c->enums = old->enums;
  c->context = old->context;
}

void register_packet_setting(packet_support_config *config, const char *name, const char *title,
                             cmd_entry **set_list, cmd_entry **show_list, int legacy)
{
  // Only the pointers are stored, so name and title must outlive config; the callers here pass
  // string literals.
  config->name = name;
  config->title = title;
  config->detect = AUTO_BOOLEAN_AUTO;
  config->support = PACKET_SUPPORT_UNKNOWN;
  // all_configs has 16 places and the initialiser below fills eleven. A configuration that does
  // not fit still gets its commands but is left out of resets, so the array has to grow with the
  // packets.
  if (n_configs < (int)(sizeof all_configs / sizeof all_configs[0]))
    all_configs[n_configs++] = config;

  char *cmd_name = concat(title, "-packet", nullptr);
  char *set_doc = concat("Set use of remote protocol `", name, "' (", title, ") packet", nullptr);
  char *show_doc =
      concat("Show current use of remote protocol `", name, "' (", title, ") packet", nullptr);
  add_setshow_auto_boolean_cmd(cmd_name, class_obscure, &config->detect, set_doc, show_doc, "",
                               nullptr, set_packet_config_cmd, show_packet_config_cmd, set_list,
                               show_list);
  set_cmd_context(find_entry(*set_list, cmd_name), config);
  set_cmd_context(find_entry(*show_list, cmd_name), config);
  xfree(set_doc);
  xfree(show_doc);

  // Must follow the set_cmd_context calls, whose result the aliases copy. For name "p" and title
  // "fetch-register" the command is "fetch-register-packet" and the alias "p-packet".
  if (legacy) {
    char *legacy_name = concat(name, "-packet", nullptr);
    add_setting_alias(legacy_name, cmd_name, set_list);
    add_setting_alias(legacy_name, cmd_name, show_list);
  }
}

static void set_remote_protocol_Z_packet_cmd(char *, int, cmd_entry *)
{
  // Overwrites all five individual choices, though a later individual command can change one
  // again. Until this command runs, the five keep the auto that register_packet_setting gave them.
  for (auto &config : remote_protocol_Z) {
    config.detect = remote_Z_packet_detect;
    apply_packet_setting(&config);
  }
}

static void show_remote_protocol_Z_packet_cmd(char *, int, cmd_entry *)
{
  for (auto &config : remote_protocol_Z)
    print_packet_support(&config);
}

static void set_remote_cmd(char *, int)
{
}

static void show_remote_cmd(char *, int)
{
  // The order is fixed here rather than taken from all_configs, so a new packet needs its own line
  // to be shown.
  show_remote_protocol_Z_packet_cmd(nullptr, 0, nullptr);
  print_packet_support(&remote_protocol_P);
  print_packet_support(&remote_protocol_p);
  print_packet_support(&remote_protocol_qSymbol);
  print_packet_support(&remote_protocol_vcont);
  print_packet_support(&remote_protocol_binary_download);
  print_packet_support(&remote_protocol_qPart_auxv);
}

// Each architecture keeps its own "remoteaddresssize", starting at its
// address width.
static void remote_address_size_from_arch(void)
{
  if (current_kivarch != nullptr)
    remote_address_size = kivarch_addr_bit(current_kivarch);
}

// Must run only once, since each call appends to all_configs and adds the commands anew.
void _initialize_remote_settings(void)
{
  deprecated_register_kivarch_swap(&remote_address_size, sizeof remote_address_size,
                                   remote_address_size_from_arch);

  static const char remote_doc[] = "Remote protocol specific variables\n"
                                   "Configure various remote-protocol specific variables such "
                                   "as\nthe packets being used";
  // Settings added to remote_set_cmdlist are typed after "set remote"; those given &setlist, such
  // as remotebreak and remoteaddresssize, are plain "set" commands.
  add_prefix_cmd("remote", class_maintenance, set_remote_cmd, remote_doc, &remote_set_cmdlist,
                 "set remote ", 0, &setlist);
  add_prefix_cmd("remote", class_maintenance, show_remote_cmd, remote_doc, &remote_show_cmdlist,
                 "show remote ", 0, &showlist);

  add_setshow_boolean_cmd("remotebreak", no_class, &remote_break,
                          "Set whether to send break if interrupted.",
                          "Show whether to send break if interrupted.",
                          "If set, a break, instead of a cntrl-c, is sent to the remote target.",
                          nullptr, nullptr, nullptr, &setlist, &showlist);

  add_setshow_zinteger_cmd("hardware-watchpoint-limit", no_class, &remote_hw_watchpoint_limit,
                           "Set the maximum number of target hardware watchpoints.",
                           "Show the maximum number of target hardware watchpoints.",
                           "Specify a negative limit for unlimited.", nullptr, nullptr, nullptr,
                           &remote_set_cmdlist, &remote_show_cmdlist);
  add_setshow_zinteger_cmd("hardware-breakpoint-limit", no_class, &remote_hw_breakpoint_limit,
                           "Set the maximum number of target hardware breakpoints.",
                           "Show the maximum number of target hardware breakpoints.",
                           "Specify a negative limit for unlimited.", nullptr, nullptr, nullptr,
                           &remote_set_cmdlist, &remote_show_cmdlist);

  add_setshow_zinteger_cmd("remoteaddresssize", class_obscure, &remote_address_size,
                           "Set the maximum size of the address (in bits) in a memory packet.\n",
                           "Show the maximum size of the address (in bits) in a memory packet.\n",
                           nullptr, nullptr, nullptr, nullptr, &setlist, &showlist);

  // The last argument, 1, adds the alias built from the packet's letters, here "X-packet".
  register_packet_setting(&remote_protocol_binary_download, "X", "binary-download",
                          &remote_set_cmdlist, &remote_show_cmdlist, 1);
  register_packet_setting(&remote_protocol_vcont, "vCont", "verbose-resume", &remote_set_cmdlist,
                          &remote_show_cmdlist, 0);
  register_packet_setting(&remote_protocol_qSymbol, "qSymbol", "symbol-lookup", &remote_set_cmdlist,
                          &remote_show_cmdlist, 0);
  register_packet_setting(&remote_protocol_P, "P", "set-register", &remote_set_cmdlist,
                          &remote_show_cmdlist, 1);
  register_packet_setting(&remote_protocol_p, "p", "fetch-register", &remote_set_cmdlist,
                          &remote_show_cmdlist, 1);
  // Both arrays follow the order of Z_packet_type, which indexes remote_protocol_Z, so entry 2
  // must stay the write watchpoint.
  static const char *const z_names[5] = {"Z0", "Z1", "Z2", "Z3", "Z4"};
  static const char *const z_titles[5] = {"software-breakpoint", "hardware-breakpoint",
                                          "write-watchpoint", "read-watchpoint",
                                          "access-watchpoint"};
  for (int i = 0; i < 5; i++)
    register_packet_setting(&remote_protocol_Z[i], z_names[i], z_titles[i], &remote_set_cmdlist,
                            &remote_show_cmdlist, 0);
  register_packet_setting(&remote_protocol_qPart_auxv, "qPart_auxv", "read-aux-vector",
                          &remote_set_cmdlist, &remote_show_cmdlist, 0);

  // No context is attached here, because the two handlers walk remote_protocol_Z directly.
  add_setshow_auto_boolean_cmd(
      "Z-packet", class_obscure, &remote_Z_packet_detect, "Set use of remote protocol `Z' packets",
      "Show use of remote protocol `Z' packets ",
      "When set, KIV will attempt to use the remote breakpoint and "
      "watchpoint\npackets.",
      nullptr, set_remote_protocol_Z_packet_cmd, show_remote_protocol_Z_packet_cmd,
      &remote_set_cmdlist, &remote_show_cmdlist);
}
