// Remote protocol settings: the per-packet configuration of the optional
// packets (try them, learn from an empty reply that the stub does not know
// them), the judging of replies, and the "set remote" / "show remote"
// command families.
#ifndef DEBUGGER_REMOTE_SETTINGS_H
#define DEBUGGER_REMOTE_SETTINGS_H

#include "debugger/base/utils.h" // auto_boolean

struct cmd_entry;

enum packet_support { PACKET_SUPPORT_UNKNOWN = 0, PACKET_ENABLE = 1, PACKET_DISABLE = 2 };

// The judgement of a reply.
enum packet_result { PACKET_ERROR = 0, PACKET_OK = 1, PACKET_UNKNOWN = 2 };

struct packet_support_config {
  const char *name;  // the packet's letters
  const char *title; // the setting's stem
  enum auto_boolean detect;
  enum packet_support support;
};

// The optional packets.
extern packet_support_config remote_protocol_binary_download; // X
extern packet_support_config remote_protocol_vcont;           // vCont
extern packet_support_config remote_protocol_qSymbol;
extern packet_support_config remote_protocol_P;
extern packet_support_config remote_protocol_p;
extern packet_support_config remote_protocol_Z[5]; // Z0 .. Z4
extern packet_support_config remote_protocol_qPart_auxv;

// The breakpoint and watchpoint kinds indexing remote_protocol_Z.
enum Z_packet_type {
  Z_PACKET_SOFTWARE_BP = 0,
  Z_PACKET_HARDWARE_BP = 1,
  Z_PACKET_WRITE_WP = 2,
  Z_PACKET_READ_WP = 3,
  Z_PACKET_ACCESS_WP = 4,
};

// "set remote" and "show remote".
extern cmd_entry *remote_set_cmdlist;
extern cmd_entry *remote_show_cmdlist;

// "set remote hardware-watchpoint-limit" and "-breakpoint-limit": -1 no
// limit.
extern int remote_hw_watchpoint_limit;
extern int remote_hw_breakpoint_limit;

// Fills CONFIG (detect auto, support unknown) and registers
// "set/show remote TITLE-packet"; with LEGACY also "NAME-packet".
void register_packet_setting(packet_support_config *config, const char *name, const char *title,
                             cmd_entry **set_list, cmd_entry **show_list, int legacy);
// Support state from the user's setting.
void apply_packet_setting(packet_support_config *config);
void print_packet_support(packet_support_config *config);
// Judges REPLY to a packet of CONFIG, learning support from it.
enum packet_result packet_ok(const char *reply, packet_support_config *config);
// At every connection: every configuration's state from its setting.
void reset_packet_configs(void);

// Registers the "remote" prefixes and the settings above; called from the
// remote targets' initialiser.
void _initialize_remote_settings(void);

#endif
