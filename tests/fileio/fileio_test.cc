// Remote file I/O served against a fake target memory: every call with
// good and bad arguments, the descriptor table, the records written into
// target memory, the error numbers, and requests that are malformed,
// name descriptors outside the table, carry lengths beyond what the
// target holds or names without a terminator.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/targets/remote/remote-fileio.h"
#include "tests/trace/trace-test-support.h"

namespace {

// Target memory: a sparse map of bytes; reads of unmapped bytes fail.
std::map<CORE_ADDR, unsigned char> memory;
// Packets sent since the last clear. serve() clears the list before a request, so its size is the
// number of replies to that request.
std::vector<std::string> replies;

// Stops at the first unmapped byte and returns how many came before it, so a read that runs off
// the mapped bytes is short, and one that starts outside them returns 0.
int fake_read(CORE_ADDR addr, unsigned char *buf, int len)
{
  for (int i = 0; i < len; i++) {
    auto it = memory.find(addr + static_cast<CORE_ADDR>(i));
    if (it == memory.end())
      return i;
    buf[i] = it->second;
  }
  return len;
}

// Addresses from 0xf0000000 up refuse writes. A write that reaches them stores the part below and
// returns its length.
int fake_write(CORE_ADDR addr, const unsigned char *buf, int len)
{
  for (int i = 0; i < len; i++) {
    CORE_ADDR a = addr + static_cast<CORE_ADDR>(i);
    if (a >= 0xf0000000u) // read-only
      return i;
    memory[a] = buf[i];
  }
  return len;
}

void fake_send(const char *packet)
{
  replies.push_back(packet);
}

// Fills memory directly, past the read-only check of fake_write.
void put(CORE_ADDR addr, const std::string &bytes)
{
  for (size_t i = 0; i < bytes.size(); i++)
    memory[addr + static_cast<CORE_ADDR>(i)] = static_cast<unsigned char>(bytes[i]);
}

// at() throws for a byte that was not written, so a missing write fails the test. Indexing would
// add a zero byte and hide it.
std::string get(CORE_ADDR addr, size_t len)
{
  std::string s;
  for (size_t i = 0; i < len; i++)
    s += static_cast<char>(memory.at(addr + static_cast<CORE_ADDR>(i)));
  return s;
}

// Reads N bytes, at most 8, as a big-endian number: 00 00 81 a4 gives 0x81a4, which is 0100644.
uint64_t be(const std::string &s, size_t off, size_t n)
{
  uint64_t v = 0;
  for (size_t i = 0; i < n; i++)
    v = (v << 8) | static_cast<unsigned char>(s[off + i]);
  return v;
}

// Gives a test an empty target memory, a reset descriptor table and a temporary directory of its
// own, with the target I/O hooks replaced by the fakes until TearDown.
class FileIO : public ::testing::Test {
 protected:
  void SetUp() override
  {
    trace_test_bring_up();
    saved_ = remote_fileio_target_io;
    remote_fileio_target_io = {fake_read, fake_write, fake_send};
    // Descriptors 0 to 2 are the console, so after a reset the first file opened is 3. The
    // expected replies count on that.
    remote_fileio_reset();
    memory.clear();
    replies.clear();
    char tmpl[] = "/tmp/kiv-fileio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    remote_fileio_system_call_allowed = 0;
  }
  void TearDown() override
  {
    // Closes the files the test left open before their directory is removed.
    remote_fileio_reset();
    remote_fileio_target_io = saved_;
    remote_fileio_system_call_allowed = 0;
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)system(cmd.c_str());
  }

  // Serves REQUEST and returns its one reply.
  std::string serve(const std::string &request)
  {
    replies.clear();
    capture([&] { remote_fileio_request(request.c_str()); });
    // An ASSERT would need a function returning void, so this only records the failure, and the
    // next line copes with an empty list.
    EXPECT_EQ(replies.size(), 1u) << request;
    return replies.empty() ? "" : replies.back();
  }

  // Puts NAME (with its terminator) at ADDR and returns "ADDR/LEN".
  std::string name_at(CORE_ADDR addr, const std::string &name)
  {
    put(addr, name + std::string(1, '\0'));
    char buf[64];
    // Both numbers are hexadecimal and the length counts the terminator: "/dev/null" at 0x1200
    // gives "1200/a".
    snprintf(buf, sizeof buf, "%x/%zx", addr, name.size() + 1);
    return buf;
  }

  std::string path(const char *leaf) { return dir_ + "/" + leaf; }

  std::string dir_;
  remote_fileio_io saved_;
};

TEST_F(FileIO, OpenWriteSeekReadStatClose)
{
  std::string file = path("data.txt");
  std::string name = name_at(0x1000, file);
  EXPECT_EQ(serve("Fopen," + name + ",201,1a4"), "F3"); // creat, write only, 0644
  // A second descriptor on the same file has its own offset, so the write through 3 does not move
  // the reads through 4.
  EXPECT_EQ(serve("Fopen," + name + ",2,0"), "F4");     // read-write
  put(0x2000, "hello, world");
  EXPECT_EQ(serve("Fwrite,3,2000,c"), "Fc");
  // "world" starts at offset 7 of the 12 bytes. The read asks for 0x10 and gets the 5 that are
  // left.
  EXPECT_EQ(serve("Flseek,4,7,0"), "F7");
  EXPECT_EQ(serve("Fread,4,3000,10"), "F5");
  EXPECT_EQ(get(0x3000, 5), "world");
  // Five back from the end: 12 - 5 = 7.
  EXPECT_EQ(serve("Flseek,4,-5,2"), "F7");
  EXPECT_EQ(serve("Flseek,4,0,3"), "F-1,16"); // bad whence

  EXPECT_EQ(serve("Ffstat,4,4000"), "F0");
  std::string rec = get(0x4000, 64);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The fields of the 64-byte record are big-endian, whatever the host's order. The device is 0
  // for a file and 1 for the console.
  EXPECT_EQ(be(rec, 0, 4), 0u); // device
  EXPECT_EQ(be(rec, 4, 4), static_cast<uint32_t>(st.st_ino));
  // The regular-file type with the permissions asked for at the open, which the umask must leave
  // whole.
  EXPECT_EQ(be(rec, 8, 4), 0100644u);
  EXPECT_EQ(be(rec, 12, 4), 1u);
  EXPECT_EQ(be(rec, 28, 8), 12u); // size
  EXPECT_EQ(be(rec, 56, 4), static_cast<uint32_t>(st.st_mtime));

  EXPECT_EQ(serve("Fstat," + name + ",5000"), "F0");
  // Nothing touches the file between the two calls, so asking by name must give the same bytes as
  // asking by descriptor.
  EXPECT_EQ(get(0x5000, 64), rec);
  EXPECT_EQ(serve("Fstat," + name + ",0"), "F0");
  EXPECT_EQ(serve("Fclose,3"), "F0");
  EXPECT_EQ(serve("Fclose,3"), "F-1,9");
  // The freed slot is taken again first.
  EXPECT_EQ(serve("Fopen," + name + ",0,0"), "F3");
  EXPECT_EQ(serve("Fisatty,3"), "F0");
  EXPECT_EQ(serve("Fisatty,1"), "F1");
  // A descriptor outside the table is simply not a terminal; this call reports no error for it.
  EXPECT_EQ(serve("Fisatty,77"), "F0");
}

// Error numbers are hexadecimal and the protocol's own, not the host's. 15 is 21, a directory; 11
// is 17, exists; 5b is 91, name too long, which is 36 on Linux; 58 is 88, an unknown call.
TEST_F(FileIO, ErrorsOfTheHostCallsAreTranslated)
{
  std::string missing = name_at(0x1000, path("missing"));
  EXPECT_EQ(serve("Fopen," + missing + ",0,0"), "F-1,2");
  EXPECT_EQ(serve("Fstat," + missing + ",0"), "F-1,2");
  EXPECT_EQ(serve("Funlink," + missing), "F-1,2");
  std::string dir = name_at(0x1100, dir_);
  EXPECT_EQ(serve("Fopen," + dir + ",1,0"), "F-1,15"); // a directory for writing
  std::string dev = name_at(0x1200, "/dev/null");
  EXPECT_EQ(serve("Fopen," + dev + ",0,0"), "F-1,13"); // not a regular file
  // d is 13, permission denied, while the 13 that open and unlink give for the same file is
  // hexadecimal for 19, no such device.
  EXPECT_EQ(serve("Fstat," + dev + ",0"), "F-1,d");
  EXPECT_EQ(serve("Funlink," + dev), "F-1,13");
  std::string existing = name_at(0x1300, path("exists"));
  EXPECT_EQ(serve("Fopen," + existing + ",201,180"), "F3");
  // a01 is 0x800, 0x200 and 0x1: exclusive, create, write only.
  EXPECT_EQ(serve("Fopen," + existing + ",a01,180"), "F-1,11"); // exclusive
  std::string longname = name_at(0x1400, dir_ + "/" + std::string(300, 'n'));
  EXPECT_EQ(serve("Fopen," + longname + ",0,0"), "F-1,5b"); // name too long
  EXPECT_EQ(serve("Ffoo,1"), "F-1,58");
}

TEST_F(FileIO, RenameAndUnlink)
{
  std::string a = name_at(0x1000, path("a")), b = name_at(0x1100, path("b"));
  std::string sub = name_at(0x1200, path("sub")), full = name_at(0x1300, path("full"));
  EXPECT_EQ(serve("Fopen," + a + ",201,1a4"), "F3");
  EXPECT_EQ(serve("Frename," + a + "," + b), "F0");
  EXPECT_NE(access(path("b").c_str(), F_OK), -1);
  ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(path("full").c_str(), 0700), 0);
  // The entry makes the target directory non-empty. A directory may be renamed over an empty one.
  ASSERT_EQ(mkdir(path("full/x").c_str(), 0700), 0);
  EXPECT_EQ(serve("Frename," + sub + "," + full), "F-1,11"); // not empty: exists
  std::string dev = name_at(0x1400, "/dev/null");
  EXPECT_EQ(serve("Frename," + b + "," + dev), "F-1,d");
  // Succeeds only if the refused rename left the file in place.
  EXPECT_EQ(serve("Funlink," + b), "F0");
  EXPECT_EQ(access(path("b").c_str(), F_OK), -1);
}

TEST_F(FileIO, TheConsoleDescriptors)
{
  EXPECT_EQ(serve("Flseek,1,0,0"), "F-1,1d");
  EXPECT_EQ(serve("Fread,1,2000,4"), "F-1,9");
  // Makes the data readable, so the 9 below comes from writing to the input descriptor and not
  // from a failed memory read.
  put(0x2000, "abc");
  EXPECT_EQ(serve("Fwrite,0,2000,3"), "F-1,9");
  EXPECT_EQ(serve("Ffstat,0,3000"), "F0");
  std::string rec = get(0x3000, 64);
  EXPECT_EQ(be(rec, 0, 4), 1u);
  // A character device that its owner can read. The error output below is one that its owner can
  // write.
  EXPECT_EQ(be(rec, 8, 4), 020400u);
  EXPECT_EQ(be(rec, 36, 8), 512u);
  EXPECT_EQ(serve("Ffstat,2,3000"), "F0");
  EXPECT_EQ(be(get(0x3000, 64), 8, 4), 020200u);
  // Closing the console frees its slot without closing anything.
  EXPECT_EQ(serve("Fclose,0"), "F0");
  EXPECT_EQ(serve("Fread,0,2000,4"), "F-1,9");
}

// The console input: what the user typed, or an interrupt while the
// request waits for it.
std::string typed;
// Counts calls of console_read, which tells input kept from an earlier request from input read
// anew.
int console_reads;
bool interrupt_instead;

// Hands over at most LENGTH bytes of what was typed and removes them; with nothing left it returns
// 0, the end of input.
long console_read(ui_file *, char *buf, long length)
{
  console_reads++;
  if (interrupt_instead) {
    raise(SIGINT);
    // Set after raise, because the signal handler runs inside that call and could change errno.
    errno = EINTR;
    return -1;
  }
  long n = std::min<long>(length, static_cast<long>(typed.size()));
  memcpy(buf, typed.data(), static_cast<size_t>(n));
  typed.erase(0, static_cast<size_t>(n));
  return n;
}

TEST_F(FileIO, ConsoleInputKeepsWhatTheReadDidNotTake)
{
  ui_file *saved = kiv_stdtargin;
  kiv_stdtargin = mem_fileopen();
  set_ui_file_read(kiv_stdtargin, console_read);
  typed = "hello\n";
  console_reads = 0;
  interrupt_instead = false;
  EXPECT_EQ(serve("Fread,0,2000,4"), "F4");
  EXPECT_EQ(get(0x2000, 4), "hell");
  EXPECT_EQ(serve("Fread,0,3000,a"), "F2");
  EXPECT_EQ(get(0x3000, 2), "o\n");
  // Six characters were typed and the first request took four. The other two came from what was
  // kept, without a second console read.
  EXPECT_EQ(console_reads, 1);
  EXPECT_EQ(serve("Fread,0,3000,a"), "F0"); // end of input
  // An interrupt while the request waits for input quits it before any
  // host call: "interrupted", and the interrupt is reported.
  interrupt_instead = true;
  // 4 is the number for an interrupted call, and the C tells the target that the user interrupted.
  EXPECT_EQ(serve("Fread,0,3000,a"), "F-1,4,C");
  interrupt_instead = false;
  ui_file_delete(kiv_stdtargin);
  kiv_stdtargin = saved;
}

TEST_F(FileIO, TimeSystemAndTheSystemSetting)
{
  // The second argument must be zero; anything else is an invalid argument, 0x16 or 22.
  EXPECT_EQ(serve("Fgettimeofday,3000,4"), "F-1,16");
  EXPECT_EQ(serve("Fgettimeofday,3000,0"), "F0");
  // The record has 12 bytes, four of seconds and then eight of microseconds.
  uint64_t secs = be(get(0x3000, 12), 0, 4);
  EXPECT_LE(secs, static_cast<uint64_t>(time(nullptr)));
  EXPECT_GE(secs + 5, static_cast<uint64_t>(time(nullptr)));
  EXPECT_LT(be(get(0x3000, 12), 4, 8), 1000000u);
  EXPECT_EQ(serve("Fgettimeofday,f0000000,0"), "F-1,5"); // the record cannot be written

  std::string cmd = name_at(0x2000, "exit 3");
  // Without the setting the command is refused with 1, not permitted. Once it is on, the reply
  // carries the exit status.
  EXPECT_EQ(serve("Fsystem," + cmd), "F-1,1");
  remote_fileio_system_call_allowed = 1;
  EXPECT_EQ(serve("Fsystem," + cmd), "F3");
  std::string killed = name_at(0x2100, "kill -9 $$");
  EXPECT_EQ(serve("Fsystem," + killed), "F-1,4"); // killed, not a success
  std::string touch = name_at(0x2200, "touch '" + path("made") + "'");
  EXPECT_EQ(serve("Fsystem," + touch), "F0");
  EXPECT_NE(access(path("made").c_str(), F_OK), -1);
}

TEST_F(FileIO, MalformedRequestsGetTheIoErrorAndTouchNothing)
{
  std::string file = path("x");
  std::string name = name_at(0x1000, file);
  // The name itself is good, so a reply comes from the one broken part. Arguments that cannot be
  // parsed or read give 5, a number outside the table gives 9, and a call name must match in full.
  // "Fread,3" gives 9 although it lacks arguments, because the closed descriptor is noticed first.
  struct {
    std::string request, reply;
  } cases[] = {
      {"Fopen", "F-1,5"},
      {"Fopen," + name, "F-1,5"},
      {"Fopen," + name + ",201", "F-1,5"},
      {"Fopen,1000,201,1a4", "F-1,5"}, // no length
      {"Fopen,zz/9,201,1a4", "F-1,5"}, // bad hex
      {"Fopen,1000/9,2g1,1a4", "F-1,5"},
      {"Fopen,1000/-9,201,1a4", "F-1,5"},
      {"Fopen,100000000/9,201,1a4", "F-1,5"},            // beyond 32 bits
      {"Fopen,1000/11111111111111111,201,1a4", "F-1,5"}, // overflow
      {"Fopen,9000/20,201,1a4", "F-1,5"},                // unreadable name
      {"Fopen,1000/ffffff,201,1a4", "F-1,5b"},           // absurd length
      {"Fread,99999,2000,4", "F-1,9"},
      {"Fread,-1,2000,4", "F-1,9"},
      {"Fread,ffffffffffffffffff,2000,4", "F-1,5"},
      {"Fread,3", "F-1,9"},
      {"Fwrite,1,2000", "F-1,5"},
      {"Fwrite,1,2000,-4", "F-1,5"},
      {"Fwrite,1,9000,4", "F-1,5"}, // unreadable data
      {"Fclose", "F-1,5"},
      {"Fclose,", "F-1,5"},
      {"Flseek,1,x,0", "F-1,5"},
      {"Fisatty", "F-1,5"},
      {"Fstat," + name, "F-1,5"},
      {"Fgettimeofday", "F-1,5"},
      {"F", "F-1,58"},
      {"Fopen2," + name + ",0,0", "F-1,58"},
      {"Xopen," + name + ",0,0", "F-1,58"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(serve(c.request), c.reply) << c.request;
  // Many of the requests ask to create the file, and none may have got that far.
  EXPECT_EQ(access(file.c_str(), F_OK), -1);
}

TEST_F(FileIO, NamesAreCutAtTheirLengthWhateverTheirLastByte)
{
  // No terminator: the last byte stands for it.
  put(0x1000, path("abcZ"));
  char req[64];
  // The length covers the four letters and no terminator, so the Z gives way to one and the file
  // is "abc".
  snprintf(req, sizeof req, "Fopen,1000/%zx,201,1a4", path("abcZ").size());
  EXPECT_EQ(serve(req), "F3");
  EXPECT_EQ(access(path("abc").c_str(), F_OK), 0);
  // An early zero byte ends the name there.
  put(0x1100, path("de") + std::string(1, '\0') + "junk");
  // The 5 is the zero byte and the four letters of "junk", which must not become part of the name.
  snprintf(req, sizeof req, "Fopen,1100/%zx,201,1a4", path("de").size() + 5);
  EXPECT_EQ(serve(req), "F4");
  EXPECT_EQ(access(path("de").c_str(), F_OK), 0);
}

TEST_F(FileIO, LargeTransfersAreServedInPart)
{
  std::string name = name_at(0x1000, path("big"));
  EXPECT_EQ(serve("Fopen," + name + ",202,1a4"), "F3");
  std::string data(FILEIO_MAX_TRANSFER + 100, 'q');
  put(0x100000, data);
  char req[64], reply[16];
  snprintf(req, sizeof req, "Fwrite,3,100000,%zx", data.size());
  snprintf(reply, sizeof reply, "F%x", static_cast<unsigned>(FILEIO_MAX_TRANSFER));
  // The reply is the count written, short by 100 bytes and not an error, so the target has to send
  // the rest itself.
  EXPECT_EQ(serve(req), reply);
  struct stat st;
  ASSERT_EQ(stat(path("big").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, FILEIO_MAX_TRANSFER);
}

TEST_F(FileIO, ReplyTextsAndArgumentParsing)
{
  EXPECT_EQ(fileio_reply_text(3, 0, 0), "F3");
  EXPECT_EQ(fileio_reply_text(-1, 2, 0), "F-1,2");
  // An interrupt replaces the error 9 with 4. After a success, as in the next line, the error
  // field is written as 0 to keep the C in third place.
  EXPECT_EQ(fileio_reply_text(-1, 9, 1), "F-1,4,C");
  EXPECT_EQ(fileio_reply_text(100, 0, 1), "F64,0,C");
  EXPECT_EQ(fileio_reply_text(0, -3, 0), "F0,-3");

  // Signs add up: one minus among the pluses makes -0x1f, and two cancel out to give 0xa. A
  // successful parse moves the pointer past the comma, and x is not a hexadecimal digit.
  const char *p = "+-+1f,--a,x";
  LONGEST v;
  EXPECT_EQ(fileio_parse_long(&p, &v), 0);
  EXPECT_EQ(v, -0x1f);
  EXPECT_EQ(fileio_parse_long(&p, &v), 0);
  EXPECT_EQ(v, 0xa);
  EXPECT_EQ(fileio_parse_long(&p, &v), -1);

  // 0x10000 matches no known flag and is dropped.
  EXPECT_EQ(fileio_open_flags_to_host(0x1 | 0x8 | 0x200 | 0x400 | 0x800 | 0x10000),
            O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_EXCL);
  // With 1 as the second argument the file type goes and the permissions stay; with 0 the type is
  // kept. The set-user-ID bit is lost here, and on the way to the target as well.
  EXPECT_EQ(fileio_mode_to_host(0100644 | 04000, 1), 0644);
  EXPECT_EQ(fileio_mode_to_host(0100644, 0), static_cast<int>(S_IFREG | 0644));
  EXPECT_EQ(fileio_mode_to_target(S_IFDIR | 04755), 040755);
  EXPECT_EQ(fileio_errno_to_target(ENAMETOOLONG), 91);
  EXPECT_EQ(fileio_errno_to_target(ENOSYS), 88);
  // A host error without a number in the protocol becomes 9999.
  EXPECT_EQ(fileio_errno_to_target(ELOOP), 9999);
}

} // namespace
