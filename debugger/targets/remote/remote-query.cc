// Remote queries: section offsets ("qOffsets"), symbol questions
// ("qSymbol"), monitor commands ("qRcmd"), section checksums ("qCRC") and
// the maintenance command that sends any packet.

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/exec.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"

#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/remote/remote-settings.h"

remote_offsets remote_parse_offsets(const char *reply)
{
  remote_offsets o = {0, 0, 0};
  // Each field: its name, hex digits up to ";" or the end.
  const char *p = reply;
  auto field = [&](const char *name, CORE_ADDR *value) {
    size_t len = strlen(name);
    if (strncmp(p, name, len) != 0)
      error("Malformed response to offset query, %s", reply);
    p += len;
    CORE_ADDR v = 0;
    while (*p != '\0' && *p != ';')
      v = (v << 4) + static_cast<CORE_ADDR>(hex_digit_value(*p++));
    *value = v;
  };
  field("Text=", &o.text);
  field(";Data=", &o.data);
  field(";Bss=", &o.bss);
  if (*p != '\0')
    error("Malformed response to offset query, %s", reply);
  return o;
}

unsigned long remote_section_crc(const unsigned char *buf, long len, unsigned long crc)
{
  static unsigned long table[256];
  static bool built;
  if (!built) {
    for (unsigned i = 0; i < 256; i++) {
      unsigned long c = static_cast<unsigned long>(i) << 24;
      for (int j = 8; j > 0; j--)
        c = (c & 0x80000000UL) ? (c << 1) ^ 0x04c11db7UL : (c << 1);
      table[i] = c & 0xffffffffUL;
    }
    built = true;
  }
  crc &= 0xffffffffUL;
  for (long i = 0; i < len; i++)
    crc = ((crc << 8) ^ table[((crc >> 24) ^ buf[i]) & 255]) & 0xffffffffUL;
  return crc;
}

// ---------------------------------------------------------------------
// The exchanges.

static std::vector<char> reply_buffer_of_packet_size(void)
{
  return std::vector<char>(remote_get_arch_state()->remote_packet_size, '\0');
}

// A server asks for the few symbols of its thread library; one that goes
// on asking (the same name over and over) would hold the debugger for
// ever, so the answers stop after this many questions.
enum { MAX_SYMBOL_QUERIES = 1000 };

void remote_answer_symbol_queries(void)
{
  if (remote_protocol_qSymbol.support == PACKET_DISABLE)
    return;
  std::vector<char> buf = reply_buffer_of_packet_size();
  putpkt("qSymbol::");
  getpkt(buf.data(), static_cast<long>(buf.size()), 0);
  packet_ok(buf.data(), &remote_protocol_qSymbol);
  for (int asked = 0; strncmp(buf.data(), "qSymbol:", 8) == 0; asked++) {
    if (asked == MAX_SYMBOL_QUERIES) {
      warning("The remote stub asked for more than %d symbols; no more are looked up.",
              MAX_SYMBOL_QUERIES);
      return;
    }
    const char *hex = buf.data() + 8;
    size_t hexlen = strlen(hex);
    std::vector<unsigned char> name(hexlen / 2 + 1, 0);
    hex_to_bytes(hex, name.data(), static_cast<int>(hexlen / 2));
    minimal_symbol *sym =
        lookup_minimal_symbol(reinterpret_cast<const char *>(name.data()), nullptr, nullptr);
    std::string answer;
    if (sym == nullptr)
      answer = std::string("qSymbol::") + hex;
    else
      answer = std::string("qSymbol:") + paddr_nz(SYMBOL_VALUE_ADDRESS(sym)) + ":" + hex;
    putpkt(answer.c_str());
    getpkt(buf.data(), static_cast<long>(buf.size()), 0);
  }
}

void remote_target_rcmd(char *command, ui_file *outbuf)
{
  if (remote_desc == nullptr)
    error("remote rcmd is only available after target open");
  if (command == nullptr)
    command = const_cast<char *>("");
  long size = remote_get_arch_state()->remote_packet_size;
  size_t len = strlen(command);
  if (size < static_cast<long>(2 * len + 8))
    error("\"monitor\" command ``%s'' is too long\n", command);
  std::string packet = "qRcmd,";
  std::vector<char> hex(2 * len + 1);
  bytes_to_hex(reinterpret_cast<const unsigned char *>(command), hex.data(), static_cast<int>(len));
  packet.append(hex.data(), 2 * len);
  if (!putpkt(packet.c_str()))
    error("Communication problem with target\n");
  std::vector<char> buf = reply_buffer_of_packet_size();
  for (;;) {
    getpkt(buf.data(), static_cast<long>(buf.size()), 0);
    const char *p = buf.data();
    if (p[0] == '\0')
      error("Target does not support this command\n");
    if (p[0] == 'O' && p[1] != 'K') {
      remote_console_output(p + 1);
      continue;
    }
    if (strcmp(p, "OK") == 0)
      return;
    if (p[0] == 'E' && isdigit(static_cast<unsigned char>(p[1])) &&
        isdigit(static_cast<unsigned char>(p[2])) && p[3] == '\0')
      error("Protocol error with Rcmd");
    for (; p[0] != '\0' && p[1] != '\0'; p += 2) {
      char c = static_cast<char>(hex_digit_value(p[0]) * 16 + hex_digit_value(p[1]));
      fputc_unfiltered(c, outbuf);
    }
    return;
  }
}

// ---------------------------------------------------------------------
// Commands.

static void compare_sections_command(char *args, int)
{
  if (exec_kox == nullptr)
    error("command cannot be used without an exec file");
  if (current_target.to_shortname == nullptr || strcmp(current_target.to_shortname, "remote") != 0)
    error("command can only be used with remote target");
  int mismatched = 0;
  bool found = false;
  std::vector<char> buf = reply_buffer_of_packet_size();
  for (kox_section *s = exec_kox->sections; s != nullptr; s = s->next) {
    if (!(s->flags & KOX_SEC_LOADED))
      continue;
    kox_size_type size = s->size;
    if (size == 0)
      continue;
    const char *name = s->name;
    if (args != nullptr && strcmp(args, name) != 0)
      continue;
    found = true;
    CORE_ADDR lma = s->lma;
    char packet[64];
    snprintf(packet, sizeof packet, "qCRC:%lx,%lx", static_cast<unsigned long>(lma),
             static_cast<unsigned long>(size));
    putpkt(packet);
    // The checksum of the file's copy, read in pieces: a section's size
    // comes from the file and is not trusted to fit in memory at once.
    unsigned long host_crc = 0xffffffffUL;
    std::vector<unsigned char> piece(65536);
    for (kox_size_type done = 0; done < size;) {
      kox_size_type n = size - done < piece.size() ? size - done : piece.size();
      if (!kox_get_section_contents(exec_kox, s, piece.data(), static_cast<file_ptr>(done), n))
        error("Cannot read section %s of the exec file: %s", name, kox_errmsg(kox_get_error()));
      host_crc = remote_section_crc(piece.data(), static_cast<long>(n), host_crc);
      done += n;
    }
    getpkt(buf.data(), static_cast<long>(buf.size()), 0);
    const char *p = buf.data();
    if (p[0] == 'E')
      error("target memory fault, section %s, range 0x%s -- 0x%s", name, paddr(lma),
            paddr(lma + size));
    if (p[0] != 'C')
      error("remote target does not support this operation");
    unsigned long target_crc = 0;
    for (p++; *p != '\0'; p++)
      target_crc = (target_crc << 4) + hex_digit_value(*p);
    printf_filtered("Section %s, range 0x%s -- 0x%s: ", name, paddr(lma), paddr(lma + size));
    if (host_crc == (target_crc & 0xffffffffUL)) {
      printf_filtered("matched.\n");
    } else {
      printf_filtered("MIS-MATCHED!\n");
      mismatched++;
    }
  }
  if (mismatched > 0)
    warning("One or more sections of the remote executable does not match\n"
            "the loaded file\n");
  if (args != nullptr && !found)
    printf_filtered("No loaded section named '%s'.\n", args);
}

// Prints TEXT between double quotes, escaping what does not print.
static void print_packet(const char *text)
{
  puts_filtered("\"");
  fputstr_filtered(text, '"', kiv_stdout);
  puts_filtered("\"");
}

static void maint_packet_command(char *args, int)
{
  if (remote_desc == nullptr)
    error("command can only be used with remote target");
  if (args == nullptr)
    error("remote-packet command requires packet text as argument");
  puts_filtered("sending: ");
  print_packet(args);
  puts_filtered("\n");
  putpkt(args);
  std::vector<char> buf(REMOTE_LARGE_REPLY_SIZE, '\0');
  getpkt(buf.data(), static_cast<long>(buf.size()), 0);
  puts_filtered("received: ");
  print_packet(buf.data());
  puts_filtered("\n");
}

static void set_memory_packet_size(char *args, memory_packet_config *config)
{
  if (args == nullptr)
    error("Argument required (integer, `fixed' or `limited').");
  int fixed = config->fixed;
  long size = config->size;
  if (strcmp(args, "hard") == 0 || strcmp(args, "fixed") == 0) {
    fixed = 1;
  } else if (strcmp(args, "soft") == 0 || strcmp(args, "limit") == 0) {
    fixed = 0;
  } else {
    char *end;
    errno = 0;
    size = strtol(args, &end, 0);
    if (end == args)
      error("Invalid %s (bad syntax).", config->name);
    if (errno == ERANGE)
      error("Invalid %s (out of range).", config->name);
  }
  if (fixed && !config->fixed) {
    if (!query("The target may not be able to correctly handle a %s\n"
               "of %ld bytes. Change the packet size? ",
               config->name, size))
      error("Packet size not changed.");
  }
  config->fixed = fixed;
  config->size = size;
}

static void show_memory_packet_size(memory_packet_config *config)
{
  printf_filtered("The %s is %ld. ", config->name, config->size);
  if (config->fixed)
    printf_filtered("Packets are fixed at %ld bytes.\n", remote_memory_packet_size(config));
  else
    printf_filtered("Packets are limited to %ld bytes.\n", remote_memory_packet_size(config));
}

static void set_memory_write_packet_size(char *args, int)
{
  set_memory_packet_size(args, &memory_write_packet_config);
}

static void show_memory_write_packet_size(char *, int)
{
  show_memory_packet_size(&memory_write_packet_config);
}

static void set_memory_read_packet_size(char *args, int)
{
  set_memory_packet_size(args, &memory_read_packet_config);
}

static void show_memory_read_packet_size(char *, int)
{
  show_memory_packet_size(&memory_read_packet_config);
}

void _initialize_remote_commands(void)
{
  add_cmd("compare-sections", class_obscure, compare_sections_command,
          "Compare section data on target to the exec file.\n"
          "Argument is a single section name (default: all loaded sections).",
          &cmdlist);
  add_cmd("packet", class_maintenance, maint_packet_command,
          "Send an arbitrary packet to a remote target.\n"
          "   maintenance packet TEXT\n"
          "If KIV is talking to an inferior via the KIV serial protocol, then\n"
          "this command sends the string TEXT to the inferior, and displays the\n"
          "response packet.  KIV supplies the initial `$' character, and the\n"
          "terminating `#' character and checksum.",
          &maintenancelist);
  add_cmd("remotewritesize", no_class, set_memory_write_packet_size,
          "Set the maximum number of bytes per memory write packet (deprecated).\n", &setlist);
  add_cmd("remotewritesize", no_class, show_memory_write_packet_size,
          "Show the maximum number of bytes per memory write packet (deprecated).\n", &showlist);
  add_cmd("memory-write-packet-size", no_class, set_memory_write_packet_size,
          "Set the maximum number of bytes per memory-write packet.\n"
          "Specify the number of bytes in a packet or 0 (zero) for the\n"
          "default packet size.  The actual limit is further reduced\n"
          "dependent on the target.  Specify ``fixed'' to disable the\n"
          "further restriction and ``limit'' to enable that restriction\n",
          &remote_set_cmdlist);
  add_cmd("memory-read-packet-size", no_class, set_memory_read_packet_size,
          "Set the maximum number of bytes per memory-read packet.\n"
          "Specify the number of bytes in a packet or 0 (zero) for the\n"
          "default packet size.  The actual limit is further reduced\n"
          "dependent on the target.  Specify ``fixed'' to disable the\n"
          "further restriction and ``limit'' to enable that restriction\n",
          &remote_set_cmdlist);
  add_cmd("memory-write-packet-size", no_class, show_memory_write_packet_size,
          "Show the maximum number of bytes per memory-write packet.\n", &remote_show_cmdlist);
  add_cmd("memory-read-packet-size", no_class, show_memory_read_packet_size,
          "Show the maximum number of bytes per memory-read packet.\n", &remote_show_cmdlist);
}
