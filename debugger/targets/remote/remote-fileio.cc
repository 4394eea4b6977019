// Remote file I/O: the host side of the "F" requests.
#include "debugger/targets/remote/remote-fileio.h"

#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote-settings.h"
#include "debugger/targets/remote/remote.h"

int remote_fileio_system_call_allowed = 0;

namespace {

int remote_read_memory(CORE_ADDR addr, unsigned char *buf, int len)
{
  return remote_read_bytes(addr, buf, len);
}

int remote_write_memory(CORE_ADDR addr, const unsigned char *buf, int len)
{
  return remote_write_bytes(addr, buf, len);
}

void remote_send_reply(const char *packet)
{
  putpkt(packet);
}

} // namespace

remote_fileio_io remote_fileio_target_io = {remote_read_memory, remote_write_memory,
                                            remote_send_reply};

namespace {

// Protocol values.
enum {
  FILEIO_O_WRONLY = 0x1,
  FILEIO_O_RDWR = 0x2,
  FILEIO_O_APPEND = 0x8,
  FILEIO_O_CREAT = 0x200,
  FILEIO_O_TRUNC = 0x400,
  FILEIO_O_EXCL = 0x800,
  FILEIO_S_IFREG = 0100000,
  FILEIO_S_IFDIR = 040000,
  FILEIO_S_IFCHR = 020000,
  FILEIO_PERMS = 0777,
  FILEIO_EPERM = 1,
  FILEIO_ENOENT = 2,
  FILEIO_EINTR = 4,
  FILEIO_EIO = 5,
  FILEIO_EBADF = 9,
  FILEIO_EACCES = 13,
  FILEIO_EFAULT = 14,
  FILEIO_EBUSY = 16,
  FILEIO_EEXIST = 17,
  FILEIO_ENODEV = 19,
  FILEIO_ENOTDIR = 20,
  FILEIO_EISDIR = 21,
  FILEIO_EINVAL = 22,
  FILEIO_ENFILE = 23,
  FILEIO_EMFILE = 24,
  FILEIO_EFBIG = 27,
  FILEIO_ENOSPC = 28,
  FILEIO_ESPIPE = 29,
  FILEIO_EROFS = 30,
  FILEIO_ENAMETOOLONG = 91,
  FILEIO_ENOSYS = 88,
  FILEIO_EUNKNOWN = 9999,
};

// Descriptor table entries that are not host descriptors.
enum { FD_SLOT_FREE = -1, FD_SLOT_CONSOLE_IN = -2, FD_SLOT_CONSOLE_OUT = -3 };

struct fileio_state {
  std::vector<int> fd_table;
  std::string console_remainder;
  volatile sig_atomic_t ctrl_c_seen = 0;
  volatile sig_atomic_t in_host_call = 0;
};

fileio_state &fs()
{
  static fileio_state state;
  return state;
}

// ---------------------------------------------------------------------
// The descriptor table.

void fileio_init_fd_table(void)
{
  if (!fs().fd_table.empty())
    return;
  fs().fd_table.assign(10, FD_SLOT_FREE);
  fs().fd_table[0] = FD_SLOT_CONSOLE_IN;
  fs().fd_table[1] = FD_SLOT_CONSOLE_OUT;
  fs().fd_table[2] = FD_SLOT_CONSOLE_OUT;
}

long fileio_fd_add(int host_fd)
{
  fileio_init_fd_table();
  std::vector<int> &table = fs().fd_table;
  for (size_t i = 0; i < table.size(); i++)
    if (table[i] == FD_SLOT_FREE) {
      table[i] = host_fd;
      return static_cast<long>(i);
    }
  size_t index = table.size();
  table.resize(table.size() + 10, FD_SLOT_FREE);
  table[index] = host_fd;
  return static_cast<long>(index);
}

int fileio_fd_lookup(long target_fd)
{
  fileio_init_fd_table();
  if (target_fd < 0 || static_cast<unsigned long>(target_fd) >= fs().fd_table.size())
    return FD_SLOT_FREE;
  return fs().fd_table[static_cast<size_t>(target_fd)];
}

void fileio_fd_release(long target_fd)
{
  if (target_fd >= 0 && static_cast<unsigned long>(target_fd) < fs().fd_table.size())
    fs().fd_table[static_cast<size_t>(target_fd)] = FD_SLOT_FREE;
}

// ---------------------------------------------------------------------
// Interrupts.  The handler only records the interrupt; a request that
// has not reached its host call quits when it looks next.

void fileio_ctrl_c_handler(int)
{
  fs().ctrl_c_seen = 1;
}

void fileio_sigint_set(void)
{
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = fileio_ctrl_c_handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0; // no restart: a blocking console read returns
  sigaction(SIGINT, &sa, nullptr);
}

void fileio_sigint_ignore(void)
{
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

// Quits when an interrupt arrived before the host call.
void fileio_check_interrupt(void)
{
  if (fs().ctrl_c_seen && !fs().in_host_call)
    quit();
}

void fileio_enter_host_call(void)
{
  fileio_check_interrupt();
  fs().in_host_call = 1;
}

// ---------------------------------------------------------------------
// Replies.

void fileio_reply(LONGEST retcode, int error)
{
  fileio_sigint_ignore();
  int ctrl_c = fs().ctrl_c_seen;
  std::string text = fileio_reply_text(retcode, error, ctrl_c);
  fileio_sigint_set();
  remote_fileio_target_io.send_reply(text.c_str());
}

void fileio_reply_ioerror(void)
{
  fileio_reply(-1, FILEIO_EIO);
}

void fileio_reply_badfd(void)
{
  fileio_reply(-1, FILEIO_EBADF);
}

void fileio_reply_errno(LONGEST retcode)
{
  fileio_reply(retcode, retcode < 0 ? fileio_errno_to_target(errno) : 0);
}

void fileio_reply_success(LONGEST retcode)
{
  fileio_reply(retcode, 0);
}

} // namespace

std::string fileio_reply_text(LONGEST retcode, int error, int ctrl_c)
{
  char buf[64];
  std::string text = "F";
  if (retcode < 0)
    snprintf(buf, sizeof buf, "-%llx", static_cast<unsigned long long>(-(retcode + 1)) + 1ull);
  else
    snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(retcode));
  text += buf;
  if (error != 0 || ctrl_c) {
    if (error != 0 && ctrl_c)
      error = FILEIO_EINTR;
    if (error < 0)
      snprintf(buf, sizeof buf, ",-%x", static_cast<unsigned>(-error));
    else
      snprintf(buf, sizeof buf, ",%x", static_cast<unsigned>(error));
    text += buf;
    if (ctrl_c)
      text += ",C";
  }
  return text;
}

// ---------------------------------------------------------------------
// Translations.

int fileio_open_flags_to_host(long flags)
{
  int hflags = 0;
  if (flags & FILEIO_O_CREAT)
    hflags |= O_CREAT;
  if (flags & FILEIO_O_EXCL)
    hflags |= O_EXCL;
  if (flags & FILEIO_O_TRUNC)
    hflags |= O_TRUNC;
  if (flags & FILEIO_O_APPEND)
    hflags |= O_APPEND;
  if (flags & FILEIO_O_WRONLY)
    hflags |= O_WRONLY;
  if (flags & FILEIO_O_RDWR)
    hflags |= O_RDWR;
  return hflags;
}

int fileio_mode_to_host(long mode, int open_call)
{
  int hmode = 0;
  if (!open_call) {
    if (mode & FILEIO_S_IFREG)
      hmode |= S_IFREG;
    if (mode & FILEIO_S_IFDIR)
      hmode |= S_IFDIR;
    if (mode & FILEIO_S_IFCHR)
      hmode |= S_IFCHR;
  }
  return hmode | static_cast<int>(mode & FILEIO_PERMS);
}

long fileio_mode_to_target(unsigned long mode)
{
  long tmode = 0;
  if (S_ISREG(mode))
    tmode |= FILEIO_S_IFREG;
  if (S_ISDIR(mode))
    tmode |= FILEIO_S_IFDIR;
  if (S_ISCHR(mode))
    tmode |= FILEIO_S_IFCHR;
  return tmode | static_cast<long>(mode & 0777);
}

int fileio_errno_to_target(int error)
{
  switch (error) {
  case EPERM: return FILEIO_EPERM;
  case ENOENT: return FILEIO_ENOENT;
  case EINTR: return FILEIO_EINTR;
  case EIO: return FILEIO_EIO;
  case EBADF: return FILEIO_EBADF;
  case EACCES: return FILEIO_EACCES;
  case EFAULT: return FILEIO_EFAULT;
  case EBUSY: return FILEIO_EBUSY;
  case EEXIST: return FILEIO_EEXIST;
  case ENODEV: return FILEIO_ENODEV;
  case ENOTDIR: return FILEIO_ENOTDIR;
  case EISDIR: return FILEIO_EISDIR;
  case EINVAL: return FILEIO_EINVAL;
  case ENFILE: return FILEIO_ENFILE;
  case EMFILE: return FILEIO_EMFILE;
  case EFBIG: return FILEIO_EFBIG;
  case ENOSPC: return FILEIO_ENOSPC;
  case ESPIPE: return FILEIO_ESPIPE;
  case EROFS: return FILEIO_EROFS;
  case ENAMETOOLONG: return FILEIO_ENAMETOOLONG;
  case ENOSYS: return FILEIO_ENOSYS;
  default: return FILEIO_EUNKNOWN;
  }
}

namespace {

int fileio_seek_flag_to_host(long whence, int *host)
{
  switch (whence) {
  case 0: *host = SEEK_SET; return 0;
  case 1: *host = SEEK_CUR; return 0;
  case 2: *host = SEEK_END; return 0;
  default: return -1;
  }
}

} // namespace

// ---------------------------------------------------------------------
// Arguments.

int fileio_parse_long(const char **p, LONGEST *value)
{
  const char *s = *p;
  if (s == nullptr || *s == '\0')
    return -1;
  bool negative = false;
  while (*s == '+' || *s == '-') {
    if (*s == '-')
      negative = !negative;
    s++;
  }
  uint64_t v = 0;
  int digits = 0;
  int d;
  while ((d = hex_digit_or_minus(static_cast<unsigned char>(*s))) >= 0) {
    if (++digits > 16)
      return -1;
    v = v * 16 + static_cast<uint64_t>(d);
    s++;
  }
  if (digits == 0)
    return -1;
  if (*s == ',')
    s++;
  else if (*s != '\0')
    return -1;
  *p = s;
  *value = negative ? -static_cast<LONGEST>(v) : static_cast<LONGEST>(v);
  return 0;
}

int fileio_parse_int(const char **p, long *value)
{
  LONGEST v;
  if (fileio_parse_long(p, &v) != 0 || v < INT32_MIN || v > INT32_MAX)
    return -1;
  *value = static_cast<long>(v);
  return 0;
}

int fileio_parse_pointer_and_length(const char **p, CORE_ADDR *addr, long *length)
{
  const char *s = *p;
  if (s == nullptr || *s == '\0')
    return -1;
  // The address, up to its "/".
  const char *slash = strchr(s, '/');
  const char *comma = strchr(s, ',');
  if (slash == nullptr || (comma != nullptr && comma < slash))
    return -1;
  std::string first(s, static_cast<size_t>(slash - s));
  const char *q = first.c_str();
  LONGEST a;
  if (fileio_parse_long(&q, &a) != 0 || *q != '\0')
    return -1;
  const char *rest = slash + 1;
  long len;
  if (fileio_parse_int(&rest, &len) != 0 || len < 0)
    return -1;
  if (a < 0 || static_cast<uint64_t>(a) > 0xffffffffull)
    return -1;
  *addr = static_cast<CORE_ADDR>(a);
  *length = len;
  *p = rest;
  return 0;
}

namespace {

// Reads LEN bytes of target memory at ADDR; false when not all arrived.
bool read_target(CORE_ADDR addr, unsigned char *buf, int len)
{
  int done = 0;
  while (done < len) {
    int got = remote_fileio_target_io.read_memory(addr + static_cast<CORE_ADDR>(done), buf + done,
                                                  len - done);
    if (got <= 0)
      return false;
    done += got;
  }
  return true;
}

int fileio_write_target(CORE_ADDR addr, const unsigned char *buf, int len)
{
  int done = 0;
  while (done < len) {
    int put = remote_fileio_target_io.write_memory(addr + static_cast<CORE_ADDR>(done), buf + done,
                                                   len - done);
    if (put <= 0)
      break;
    done += put;
  }
  return done;
}

// A name or command text of LENGTH bytes (terminator included) at ADDR:
// 0 and the text up to its first zero byte, FILEIO_EIO when it cannot be
// read, FILEIO_ENAMETOOLONG when it is longer than any host name.
int read_target_string(CORE_ADDR addr, long length, std::string *out)
{
  out->clear();
  if (length == 0)
    return 0;
  if (length > FILEIO_MAX_PATH)
    return FILEIO_ENAMETOOLONG;
  std::vector<unsigned char> buf(static_cast<size_t>(length));
  if (!read_target(addr, buf.data(), static_cast<int>(length)))
    return FILEIO_EIO;
  // The last byte is the terminator, whatever the peer put there.
  size_t n = 0;
  while (n + 1 < buf.size() && buf[n] != '\0')
    n++;
  out->assign(reinterpret_cast<const char *>(buf.data()), n);
  return 0;
}

// Reads a pointer/length name argument; replies and returns false when
// it is malformed or unreadable.
bool parse_name(const char **p, std::string *name)
{
  CORE_ADDR addr;
  long length;
  if (fileio_parse_pointer_and_length(p, &addr, &length) != 0) {
    fileio_reply_ioerror();
    return false;
  }
  int err = read_target_string(addr, length, name);
  if (err != 0) {
    fileio_reply(-1, err);
    return false;
  }
  return true;
}

// Whether NAME exists and is neither a regular file nor a directory.
bool exists_as_special(const std::string &name, struct stat *st, bool *exists)
{
  *exists = stat(name.c_str(), st) == 0;
  return *exists && !S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode);
}

// ---------------------------------------------------------------------
// The stat and time records, big-endian.

void fileio_put_big_endian(uint64_t value, unsigned char *out, int bytes)
{
  for (int i = bytes - 1; i >= 0; i--) {
    out[i] = static_cast<unsigned char>(value & 0xff);
    value >>= 8;
  }
}

void fileio_put_uint(uint64_t v, unsigned char *out)
{
  fileio_put_big_endian(v, out, 4);
}

void fileio_put_long(int64_t v, unsigned char *out)
{
  fileio_put_big_endian(static_cast<uint64_t>(v), out, 8);
}

void fileio_put_stat(const struct stat *st, unsigned char rec[64], uint32_t dev)
{
  fileio_put_uint(dev, rec + 0);
  fileio_put_uint(static_cast<uint32_t>(st->st_ino), rec + 4);
  fileio_put_uint(static_cast<uint32_t>(fileio_mode_to_target(st->st_mode)), rec + 8);
  fileio_put_uint(static_cast<uint32_t>(st->st_nlink), rec + 12);
  fileio_put_uint(static_cast<uint32_t>(st->st_uid), rec + 16);
  fileio_put_uint(static_cast<uint32_t>(st->st_gid), rec + 20);
  fileio_put_uint(static_cast<uint32_t>(st->st_rdev), rec + 24);
  fileio_put_long(static_cast<int64_t>(st->st_size), rec + 28);
  fileio_put_long(static_cast<int64_t>(st->st_blksize), rec + 36);
  fileio_put_long(static_cast<int64_t>(st->st_blocks), rec + 44);
  fileio_put_uint(static_cast<uint32_t>(st->st_atime), rec + 52);
  fileio_put_uint(static_cast<uint32_t>(st->st_mtime), rec + 56);
  fileio_put_uint(static_cast<uint32_t>(st->st_ctime), rec + 60);
}

void fileio_put_timeval(const struct timeval *tv, unsigned char rec[12])
{
  fileio_put_uint(static_cast<uint32_t>(tv->tv_sec), rec + 0);
  fileio_put_long(static_cast<int64_t>(tv->tv_usec), rec + 4);
}

// The record of a console descriptor.
void console_stat(int slot, struct stat *st)
{
  memset(st, 0, sizeof *st);
  st->st_mode = S_IFCHR | (slot == FD_SLOT_CONSOLE_IN ? S_IRUSR : S_IWUSR);
  st->st_nlink = 1;
  st->st_uid = getuid();
  st->st_gid = getgid();
  st->st_rdev = 0;
  st->st_ino = 0;
  st->st_size = 0;
  st->st_blksize = 512;
  st->st_blocks = 0;
  struct timeval tv;
  time_t now = gettimeofday(&tv, nullptr) == 0 ? tv.tv_sec : 0;
  st->st_atime = st->st_mtime = st->st_ctime = now;
}

// Writes the 64-byte record to ADDR; false (after replying) when not all
// of it arrived.
bool put_stat_record(const struct stat *st, CORE_ADDR addr, uint32_t dev)
{
  unsigned char rec[64];
  fileio_put_stat(st, rec, dev);
  errno = 0;
  if (fileio_write_target(addr, rec, sizeof rec) != static_cast<int>(sizeof rec)) {
    fileio_reply(-1, errno != 0 ? fileio_errno_to_target(errno) : FILEIO_EIO);
    return false;
  }
  return true;
}

// A descriptor argument: the table entry, or a reply and false.
bool parse_fd(const char **p, long *fd, int *slot)
{
  if (fileio_parse_int(p, fd) != 0) {
    fileio_reply_ioerror();
    return false;
  }
  *slot = fileio_fd_lookup(*fd);
  if (*slot == FD_SLOT_FREE) {
    fileio_reply_badfd();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------
// The calls.

void fileio_do_open(const char *args)
{
  std::string name;
  if (!parse_name(&args, &name))
    return;
  long flags, mode;
  if (fileio_parse_int(&args, &flags) != 0 || fileio_parse_int(&args, &mode) != 0) {
    fileio_reply_ioerror();
    return;
  }
  int hflags = fileio_open_flags_to_host(flags);
  mode_t hmode = static_cast<mode_t>(fileio_mode_to_host(mode, 1));
  struct stat st;
  bool exists;
  if (exists_as_special(name, &st, &exists)) {
    fileio_reply(-1, FILEIO_ENODEV);
    return;
  }
  if (exists && S_ISDIR(st.st_mode) && (flags & (FILEIO_O_WRONLY | FILEIO_O_RDWR))) {
    fileio_reply(-1, FILEIO_EISDIR);
    return;
  }
  fileio_enter_host_call();
  // The descriptor is the remote program's: it must not leak into the
  // commands and programs the debugger starts.
  int fd = open(name.c_str(), hflags | O_CLOEXEC, hmode);
  if (fd < 0) {
    fileio_reply_errno(-1);
    return;
  }
  fileio_reply_success(fileio_fd_add(fd));
}

void fileio_do_close(const char *args)
{
  long fd;
  int slot;
  if (!parse_fd(&args, &fd, &slot))
    return;
  fileio_enter_host_call();
  int failed = 0;
  int saved = 0;
  if (slot >= 0 && close(slot) < 0) {
    failed = 1;
    saved = errno;
  }
  fileio_fd_release(fd);
  if (failed) {
    errno = saved;
    fileio_reply_errno(-1);
    return;
  }
  fileio_reply_success(0);
}

// Parses the count of a transfer: 0 and the count (at most the transfer
// bound), or a reply and -1.
int parse_transfer(const char **args, long *fd, int *slot, CORE_ADDR *addr, long *count)
{
  if (!parse_fd(args, fd, slot))
    return -1;
  LONGEST a;
  if (fileio_parse_long(args, &a) != 0 || a < 0 || static_cast<uint64_t>(a) > 0xffffffffull ||
      fileio_parse_int(args, count) != 0 || *count < 0) {
    fileio_reply_ioerror();
    return -1;
  }
  *addr = static_cast<CORE_ADDR>(a);
  if (*count > FILEIO_MAX_TRANSFER)
    *count = FILEIO_MAX_TRANSFER;
  return 0;
}

void fileio_do_read(const char *args)
{
  long fd, count;
  int slot;
  CORE_ADDR addr;
  if (parse_transfer(&args, &fd, &slot, &addr, &count) != 0)
    return;
  if (slot == FD_SLOT_CONSOLE_OUT) {
    fileio_reply_badfd();
    return;
  }
  std::vector<unsigned char> buf(static_cast<size_t>(count) + 1);
  long got;
  if (slot == FD_SLOT_CONSOLE_IN) {
    std::string &rest = fs().console_remainder;
    if (!rest.empty()) {
      got = std::min<long>(count, static_cast<long>(rest.size()));
      memcpy(buf.data(), rest.data(), static_cast<size_t>(got));
      rest.erase(0, static_cast<size_t>(got));
    } else {
      std::vector<char> line(32767);
      long n = ui_file_read(kiv_stdtargin, line.data(), static_cast<long>(line.size()));
      // An interrupt while waiting for console input aborts the request.
      fileio_check_interrupt();
      fs().in_host_call = 1;
      if (n == 0) {
        fileio_reply_success(0);
        return;
      }
      if (n < 0) {
        fileio_reply_errno(-1);
        return;
      }
      got = std::min(count, n);
      memcpy(buf.data(), line.data(), static_cast<size_t>(got));
      if (n > got)
        rest.assign(line.data() + got, static_cast<size_t>(n - got));
    }
  } else {
    off_t before = lseek(slot, 0, SEEK_CUR);
    fileio_enter_host_call();
    got = read(slot, buf.data(), static_cast<size_t>(count));
    if (got < 0 && errno == EINTR) {
      off_t after = lseek(slot, 0, SEEK_CUR);
      if (before != static_cast<off_t>(-1) && after != static_cast<off_t>(-1) && after > before)
        got = static_cast<long>(after - before);
    }
    if (got < 0) {
      fileio_reply_errno(-1);
      return;
    }
  }
  errno = 0;
  if (got > 0 && fileio_write_target(addr, buf.data(), static_cast<int>(got)) != got) {
    fileio_reply(-1, errno != 0 ? fileio_errno_to_target(errno) : FILEIO_EIO);
    return;
  }
  fileio_reply_success(got);
}

void fileio_do_write(const char *args)
{
  long fd, count;
  int slot;
  CORE_ADDR addr;
  if (parse_transfer(&args, &fd, &slot, &addr, &count) != 0)
    return;
  std::vector<unsigned char> buf(static_cast<size_t>(count) + 1);
  if (count > 0 && !read_target(addr, buf.data(), static_cast<int>(count))) {
    fileio_reply_ioerror();
    return;
  }
  if (slot == FD_SLOT_CONSOLE_IN) {
    fileio_reply_badfd();
    return;
  }
  fileio_enter_host_call();
  if (slot == FD_SLOT_CONSOLE_OUT) {
    ui_file *stream = fd == 1 ? kiv_stdtarg : kiv_stdtargerr;
    ui_file_write(stream, reinterpret_cast<const char *>(buf.data()), count);
    kiv_flush(stream);
    fileio_reply_success(count);
    return;
  }
  ssize_t put = write(slot, buf.data(), static_cast<size_t>(count));
  if (put < 0) {
    if (errno == EACCES)
      fileio_reply(-1, FILEIO_EBADF);
    else
      fileio_reply_errno(-1);
    return;
  }
  fileio_reply_success(put);
}

void fileio_do_lseek(const char *args)
{
  long fd;
  int slot;
  if (!parse_fd(&args, &fd, &slot))
    return;
  LONGEST offset;
  long whence;
  if (fileio_parse_long(&args, &offset) != 0 || fileio_parse_int(&args, &whence) != 0) {
    fileio_reply_ioerror();
    return;
  }
  if (slot == FD_SLOT_CONSOLE_IN || slot == FD_SLOT_CONSOLE_OUT) {
    fileio_reply(-1, FILEIO_ESPIPE);
    return;
  }
  int hwhence;
  if (fileio_seek_flag_to_host(whence, &hwhence) != 0) {
    fileio_reply(-1, FILEIO_EINVAL);
    return;
  }
  fileio_enter_host_call();
  off_t r = lseek(slot, static_cast<off_t>(static_cast<int32_t>(offset)), hwhence);
  if (r == static_cast<off_t>(-1))
    fileio_reply_errno(-1);
  else
    fileio_reply_success(static_cast<LONGEST>(r));
}

void fileio_do_rename(const char *args)
{
  std::string oldname, newname;
  if (!parse_name(&args, &oldname) || !parse_name(&args, &newname))
    return;
  struct stat st;
  bool exists;
  if (exists_as_special(oldname, &st, &exists) || exists_as_special(newname, &st, &exists)) {
    fileio_reply(-1, FILEIO_EACCES);
    return;
  }
  fileio_enter_host_call();
  if (rename(oldname.c_str(), newname.c_str()) < 0) {
    if (errno == ENOTEMPTY)
      fileio_reply(-1, FILEIO_EEXIST);
    else
      fileio_reply_errno(-1);
    return;
  }
  fileio_reply_success(0);
}

void fileio_do_unlink(const char *args)
{
  std::string name;
  if (!parse_name(&args, &name))
    return;
  struct stat st;
  bool exists;
  if (exists_as_special(name, &st, &exists)) {
    fileio_reply(-1, FILEIO_ENODEV);
    return;
  }
  fileio_enter_host_call();
  if (unlink(name.c_str()) < 0) {
    fileio_reply_errno(-1);
    return;
  }
  fileio_reply_success(0);
}

void fileio_do_stat(const char *args)
{
  std::string name;
  if (!parse_name(&args, &name))
    return;
  LONGEST addr;
  if (fileio_parse_long(&args, &addr) != 0 || addr < 0 ||
      static_cast<uint64_t>(addr) > 0xffffffffull) {
    fileio_reply_ioerror();
    return;
  }
  fileio_enter_host_call();
  struct stat st;
  if (stat(name.c_str(), &st) < 0) {
    fileio_reply_errno(-1);
    return;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    fileio_reply(-1, FILEIO_EACCES);
    return;
  }
  if (addr != 0 && !put_stat_record(&st, static_cast<CORE_ADDR>(addr), 0))
    return;
  fileio_reply_success(0);
}

void fileio_do_fstat(const char *args)
{
  long fd;
  int slot;
  if (!parse_fd(&args, &fd, &slot))
    return;
  LONGEST addr;
  if (fileio_parse_long(&args, &addr) != 0 || addr < 0 ||
      static_cast<uint64_t>(addr) > 0xffffffffull) {
    fileio_reply_ioerror();
    return;
  }
  fileio_enter_host_call();
  struct stat st;
  uint32_t dev = 0;
  if (slot == FD_SLOT_CONSOLE_IN || slot == FD_SLOT_CONSOLE_OUT) {
    console_stat(slot, &st);
    dev = 1;
  } else if (fstat(slot, &st) < 0) {
    fileio_reply_errno(-1);
    return;
  }
  if (addr != 0 && !put_stat_record(&st, static_cast<CORE_ADDR>(addr), dev))
    return;
  fileio_reply_success(0);
}

void fileio_do_gettimeofday(const char *args)
{
  LONGEST addr, tz;
  if (fileio_parse_long(&args, &addr) != 0 || fileio_parse_long(&args, &tz) != 0 || addr < 0 ||
      static_cast<uint64_t>(addr) > 0xffffffffull) {
    fileio_reply_ioerror();
    return;
  }
  if (tz != 0) {
    fileio_reply(-1, FILEIO_EINVAL);
    return;
  }
  fileio_enter_host_call();
  struct timeval tv;
  if (gettimeofday(&tv, nullptr) < 0) {
    fileio_reply_errno(-1);
    return;
  }
  if (addr != 0) {
    unsigned char rec[12];
    fileio_put_timeval(&tv, rec);
    errno = 0;
    if (fileio_write_target(static_cast<CORE_ADDR>(addr), rec, sizeof rec) !=
        static_cast<int>(sizeof rec)) {
      fileio_reply(-1, errno != 0 ? fileio_errno_to_target(errno) : FILEIO_EIO);
      return;
    }
  }
  fileio_reply_success(0);
}

void fileio_do_isatty(const char *args)
{
  long fd;
  if (fileio_parse_int(&args, &fd) != 0) {
    fileio_reply_ioerror();
    return;
  }
  fileio_enter_host_call();
  int slot = fileio_fd_lookup(fd);
  fileio_reply_success(slot == FD_SLOT_CONSOLE_IN || slot == FD_SLOT_CONSOLE_OUT ? 1 : 0);
}

void fileio_do_system(const char *args)
{
  if (!remote_fileio_system_call_allowed) {
    fileio_reply(-1, FILEIO_EPERM);
    return;
  }
  std::string command;
  if (!parse_name(&args, &command))
    return;
  fileio_enter_host_call();
  int status = system(command.c_str());
  if (status == -1) {
    fileio_reply_errno(-1);
    return;
  }
  // A command ended by a signal did not succeed: report it as
  // interrupted rather than as the status 0 its wait status holds.
  if (WIFSIGNALED(status)) {
    fileio_reply(-1, FILEIO_EINTR);
    return;
  }
  fileio_reply_success(WEXITSTATUS(status));
}

struct fileio_call {
  const char *name;
  void (*handler)(const char *args);
};

const fileio_call fileio_request_table[] = {
    {"open", fileio_do_open},     {"close", fileio_do_close},
    {"read", fileio_do_read},     {"write", fileio_do_write},
    {"lseek", fileio_do_lseek},   {"rename", fileio_do_rename},
    {"unlink", fileio_do_unlink}, {"stat", fileio_do_stat},
    {"fstat", fileio_do_fstat},   {"gettimeofday", fileio_do_gettimeofday},
    {"isatty", fileio_do_isatty}, {"system", fileio_do_system},
};

// Runs the handler of the call BUF names; false for an unknown call.
bool fileio_dispatch(const char *buf)
{
  fileio_sigint_set();
  const char *name = buf + 1;
  const char *comma = strchr(name, ',');
  size_t len = comma != nullptr ? static_cast<size_t>(comma - name) : strlen(name);
  const char *args = comma != nullptr ? comma + 1 : name + len;
  for (const fileio_call &call : fileio_request_table)
    if (strlen(call.name) == len && strncmp(call.name, name, len) == 0) {
      call.handler(args);
      return true;
    }
  return false;
}

int do_remote_fileio_request(ui_out *, void *arg)
{
  const char *buf = static_cast<const char *>(arg);
  if (buf == nullptr || buf[0] != 'F')
    return 2;
  return fileio_dispatch(buf) ? 1 : 2;
}

} // namespace

void remote_fileio_request(const char *buf)
{
  struct sigaction saved;
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &saved);
  fs().ctrl_c_seen = 0;
  fs().in_host_call = 0;
  fileio_init_fd_table();

  // 1 served, 2 unknown call; a negative result is the reason of an
  // error or quit that the call raised.
  int outcome = catch_exceptions(uiout, do_remote_fileio_request, const_cast<char *>(buf), "",
                                 RETURN_MASK_ALL);
  try {
    if (outcome == UNWIND_QUIT)
      fileio_reply(-1, FILEIO_EINTR);
    else if (outcome != 1)
      fileio_reply(-1, FILEIO_ENOSYS);
  } catch (...) {
    sigaction(SIGINT, &saved, nullptr);
    throw;
  }
  sigaction(SIGINT, &saved, nullptr);
}

void remote_fileio_reset(void)
{
  for (int fd : fs().fd_table)
    if (fd >= 0)
      close(fd);
  fs().fd_table.clear();
  fs().console_remainder.clear();
}

namespace {

void set_system_call_allowed_command(char *args, int)
{
  if (args != nullptr) {
    char *end;
    long val = strtoul(args, &end, 10);
    if (*args != '\0' && end != args && *end == '\0') {
      remote_fileio_system_call_allowed = val != 0;
      return;
    }
  }
  error("Illegal argument for \"set remote system-call-allowed\" command");
}

void show_system_call_allowed_command(char *args, int)
{
  if (args != nullptr && *args != '\0')
    error("Garbage after \"show remote system-call-allowed\" command: `%s'", args);
  printf_unfiltered("Calling host system(3) call from target is %sallowed\n",
                    remote_fileio_system_call_allowed ? "" : "not ");
}

} // namespace

void _initialize_remote_fileio(void)
{
  add_cmd("system-call-allowed", no_class, set_system_call_allowed_command,
          "Set if the host system(3) call is allowed for the target.\n", &remote_set_cmdlist);
  add_cmd("system-call-allowed", no_class, show_system_call_allowed_command,
          "Show if the host system(3) call is allowed for the target.\n", &remote_show_cmdlist);
}
