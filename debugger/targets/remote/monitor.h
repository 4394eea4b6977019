// Serial-monitor support: the shared toolkit of simple remote targets that
// drive a ROM monitor by typing commands at its prompt.  The sr_ routines
// parse the "target" command's arguments, read and write characters with
// tracing, wait for expected text and read hexadecimal numbers; the gr_
// routines are the common target operations (open, close, detach, mourn,
// create inferior, files info) for a target described by a gr_settings
// record.  No target of this debugger is built on them yet, so the
// "remote <command>" command always finds no device open.
#ifndef DEBUGGER_MONITOR_H
#define DEBUGGER_MONITOR_H

#include "debugger/base/utils.h" // CORE_ADDR

struct serial;
struct target_struct;

struct sr_settings_record {
  unsigned int timeout; // seconds to wait for a character
  int retries;          // for the back end's use
  char *device;         // serial device or HOST:PORT ("remotedevice")
  serial *desc;         // the open connection, or null
};
extern sr_settings_record sr_settings;

struct gr_settings_record {
  const char *prompt;                 // the monitor's prompt
  target_struct *ops;                 // the back end's target
  int (*clear_all_breakpoints)(void); // null: remove_breakpoints
  void (*checkin)(void);              // brings the monitor to its prompt
};
extern gr_settings_record *gr_settings;

void sr_scan_args(const char *proto, const char *args);
int sr_readchar(void);
int sr_pollchar(void);
void sr_expect(const char *string);
void sr_write(const char *a, int l);
void sr_write_cr(const char *s);
int sr_timed_read(char *buf, int n);
int sr_get_hex_digit(int ignore_space);
void sr_get_hex_byte(char *byt);
long sr_get_hex_word(void);

void gr_generic_checkin(void);
void gr_open(char *args, int from_tty, gr_settings_record *gr);
void gr_close(int quitting);
void gr_detach(char *args, int from_tty);
void gr_files_info(target_struct *ops);
void gr_mourn(void);
void gr_kill(void);
void gr_prepare_to_store(void);
void gr_create_inferior(char *execfile, char *args, char **env);
// Waits until one of the texts of the null-terminated LIST arrives ("?"
// matches any character); its index, or -1 for an empty list.  With
// PASSTHROUGH, characters that match nothing are echoed.
int gr_multi_scan(const char *list[], int passthrough);

void _initialize_sr_support(void);

#endif
