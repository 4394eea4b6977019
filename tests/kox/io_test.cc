// File I/O: in-memory handles, byte order, the open-file cache (eviction,
// reopening, refusing a file that changed meanwhile), the executable bit
// set on close, and separate debug files named by ".gnu_debuglink".
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kox/kox.h"
#include "kox/libkox.h"
#include "tests/kox/elf_builder.h"

namespace {

std::string make_temp_dir()
{
  char tmpl[] = "/tmp/kox-io-XXXXXX";
  const char *d = mkdtemp(tmpl);
  return d ? d : "";
}

void write_file(const std::string &path, const std::string &contents)
{
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fwrite(contents.data(), 1, contents.size(), f);
  fclose(f);
}

TEST(MemoryHandles, ReadsStopAtTheEnd)
{
  kox *abfd = _kox_new_kox();
  kox_find_target("binary", abfd);
  ASSERT_TRUE(kox_make_writable(abfd));
  std::vector<unsigned char> data(1000, 0x5a);
  ASSERT_EQ(kox_bwrite(data.data(), 1000, abfd), 1000u);
  abfd->direction = read_direction;
  unsigned char buf[100];
  ASSERT_EQ(kox_seek(abfd, 950, SEEK_SET), 0);
  kox_set_error(kox_error_no_error);
  EXPECT_EQ(kox_bread(buf, 100, abfd), 50u);
  EXPECT_EQ(kox_get_error(), kox_error_file_truncated);
  EXPECT_NE(kox_seek(abfd, 1200, SEEK_SET), 0);
  EXPECT_EQ(kox_bread(buf, 100, abfd), 0u);
  EXPECT_EQ(kox_tell(abfd), 1000);
  kox_close_all_done(abfd);
}

TEST(ByteOrder, RoutinesAndBitFields)
{
  const unsigned char b[8] = {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  EXPECT_EQ(kox_getb16(b), 0x8001);
  EXPECT_EQ(kox_getl16(b), 0x0180);
  EXPECT_EQ(kox_getb_signed_16(b), -32767);
  EXPECT_EQ(kox_getb32(b), 0x80010203u);
  EXPECT_EQ(kox_getl32(b), 0x03020180u);
  EXPECT_EQ(kox_getl64(b), 0x0706050403020180ull);
  unsigned char out[8];
  kox_put_bits(0x112233, out, 24, true);
  EXPECT_EQ(kox_get_bits(out, 24, true), 0x112233u);
  EXPECT_EQ(out[0], 0x11);
  kox_put_bits(0x112233, out, 24, false);
  EXPECT_EQ(out[0], 0x33);
  const uint64_t logs_in[] = {0, 1, 2, 3, 4, 0x80000000u};
  const unsigned logs_out[] = {0, 0, 1, 1, 2, 31};
  for (size_t i = 0; i < 6; ++i)
    EXPECT_EQ(kox_log2(logs_in[i]), logs_out[i]) << logs_in[i];
}

TEST(ByteOrderDeathTest, BitCountNotAMultipleOfEight)
{
  unsigned char out[8];
  EXPECT_DEATH(kox_put_bits(1, out, 20, true), "internal error");
}

// Eleven files opened by name keep at most ten streams; the evicted one is
// reopened where it stood when it is used again.
class Cache : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // Streams other tests left in the cache would be evicted first and
    // throw the counts off: the cache starts empty (their handles reopen
    // on demand).
    ASSERT_TRUE(kox_cache_close_all());
    dir_ = make_temp_dir();
    for (int i = 0; i < 11; ++i) {
      std::string p = dir_ + "/f" + std::to_string(i);
      write_file(p, std::string(64, static_cast<char>('a' + i)));
      paths_.push_back(p);
    }
  }
  void TearDown() override
  {
    for (const std::string &p : paths_)
      unlink(p.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
  std::vector<std::string> paths_;
};

TEST_F(Cache, EvictsTheLeastRecentlyUsedAndReopens)
{
  unsigned before = kox_cache_open_count();
  std::vector<kox *> handles;
  for (int i = 0; i < 11; ++i) {
    handles.push_back(kox_openr(paths_[i].c_str(), "binary"));
    ASSERT_NE(handles.back(), nullptr);
    if (i == 0) {
      char c[4];
      ASSERT_EQ(kox_bread(c, 4, handles[0]), 4u);
    }
  }
  EXPECT_LE(kox_cache_open_count(), before + 10);
  EXPECT_EQ(handles[0]->stream, nullptr); // the oldest was closed
  char c[4];
  ASSERT_EQ(kox_bread(c, 4, handles[0]), 4u);
  EXPECT_EQ(kox_tell(handles[0]), 8);
  EXPECT_EQ(std::string(c, 4), "aaaa");
  EXPECT_EQ(handles[1]->stream, nullptr); // next least recently used
  for (kox *h : handles)
    EXPECT_TRUE(kox_close_all_done(h));
  EXPECT_EQ(kox_cache_open_count(), before);
}

// A file that changed or vanished while the cache had it closed is not
// read at the old positions: the read fails with a system error.
TEST_F(Cache, RefusesAFileChangedOrRemovedWhileEvicted)
{
  struct change {
    const char *what;
    void (*apply)(const std::string &);
  } changes[] = {
      {"rewritten longer", [](const std::string &p) { write_file(p, std::string(80, 'z')); }},
      {"replaced by another file",
       [](const std::string &p) {
         std::string tmp = p + ".new";
         write_file(tmp, std::string(64, 'a'));
         rename(tmp.c_str(), p.c_str());
       }},
      {"removed", [](const std::string &p) { unlink(p.c_str()); }},
  };
  for (const change &ch : changes) {
    write_file(paths_[0], std::string(64, 'a'));
    kox *victim = kox_openr(paths_[0].c_str(), "binary");
    ASSERT_NE(victim, nullptr);
    char c[4];
    ASSERT_EQ(kox_bread(c, 4, victim), 4u);
    std::vector<kox *> others;
    for (int i = 1; i < 11; ++i)
      others.push_back(kox_openr(paths_[i].c_str(), "binary"));
    ASSERT_EQ(victim->stream, nullptr) << ch.what;
    ch.apply(paths_[0]);
    kox_set_error(kox_error_no_error);
    EXPECT_EQ(kox_bread(c, 4, victim), static_cast<kox_size_type>(-1)) << ch.what;
    EXPECT_EQ(kox_get_error(), kox_error_system_call) << ch.what;
    for (kox *h : others)
      kox_close_all_done(h);
    kox_close_all_done(victim);
  }
}

TEST_F(Cache, DescriptorHandlesAreNeverEvicted)
{
  unsigned before = kox_cache_open_count();
  int fd = open(paths_[0].c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  kox *byfd = kox_fdopenr(paths_[0].c_str(), "binary", fd);
  ASSERT_NE(byfd, nullptr);
  EXPECT_EQ(byfd->direction, read_direction);
  std::vector<kox *> others;
  for (int i = 1; i < 11; ++i)
    others.push_back(kox_openr(paths_[i].c_str(), "binary"));
  EXPECT_NE(byfd->stream, nullptr);
  // Closing every cached stream (as each symbol file added does) closes
  // the cacheable ones only: the descriptor's handle could not be reopened.
  EXPECT_TRUE(kox_cache_close_all());
  for (kox *h : others)
    EXPECT_EQ(h->stream, nullptr);
  ASSERT_NE(byfd->stream, nullptr);
  char c[4];
  ASSERT_EQ(kox_bread(c, 4, byfd), 4u);
  EXPECT_EQ(std::string(c, 4), "aaaa");
  EXPECT_EQ(kox_cache_open_count(), before + 1);
  for (kox *h : others)
    kox_close_all_done(h);
  kox_close_all_done(byfd);
}

// The execute bits go to the file that was written, through its open
// descriptor: a file put in its place under the same name keeps its mode.
TEST(Close, ExecutableGetsExecuteBitsOnItsOwnFile)
{
  std::string dir = make_temp_dir();
  std::string path = dir + "/prog", moved = dir + "/prog.moved";
  mode_t old_mask = umask(022);
  kox *abfd = kox_openw(path.c_str(), "elf32-i386");
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_set_format(abfd, kox_object));
  ASSERT_EQ(kox_bwrite("\x7f"
                       "ELF",
                       4, abfd),
            4u);
  abfd->flags |= KOX_EXECUTABLE;
  ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
  write_file(path, "impostor");
  EXPECT_TRUE(kox_close_all_done(abfd));
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(stat(moved.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  unlink(path.c_str());
  unlink(moved.c_str());
  rmdir(dir.c_str());
}

// ---------------------------------------------------------------------------
// Separate debug files.

TEST(DebugLink, Crc32IsTheStandardOneAndWorksInPieces)
{
  const unsigned char check[] = "123456789";
  EXPECT_EQ(kox_calc_gnu_debuglink_crc32(0, check, 9), 0xcbf43926u);
  uint32_t piecewise = kox_calc_gnu_debuglink_crc32(0, check, 4);
  piecewise = kox_calc_gnu_debuglink_crc32(piecewise, check + 4, 5);
  EXPECT_EQ(piecewise, 0xcbf43926u);
}

TEST(DebugLink, SectionSizeLeavesRoomForTheCrc)
{
  elfb::temp_file out(std::vector<unsigned char>{});
  struct {
    const char *name;
    kox_size_type size;
  } cases[] = {{"/x/abc", 8}, {"abcd", 12}, {"abcdefg", 12}, {"abcdefgh", 16}};
  for (auto &c : cases) {
    kox *abfd = kox_openw(out.path(), "elf32-i386");
    ASSERT_NE(abfd, nullptr);
    ASSERT_TRUE(kox_set_format(abfd, kox_object));
    kox_section *s = kox_create_gnu_debuglink_section(abfd, c.name);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(s->size, c.size) << c.name;
    EXPECT_EQ(kox_create_gnu_debuglink_section(abfd, c.name), nullptr);
    EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
    kox_close_all_done(abfd);
  }
}

class FollowDebugLink : public ::testing::Test {
 protected:
  // An object whose ".gnu_debuglink" names LINK_NAME with CRC.
  void make_object(const std::string &link_name, uint32_t crc)
  {
    elfb::builder b;
    elfb::section dl;
    dl.name = ".gnu_debuglink";
    dl.data.assign(link_name.begin(), link_name.end());
    dl.data.push_back(0);
    while (dl.data.size() % 4)
      dl.data.push_back(0);
    dl.data.resize(dl.data.size() + 4);
    elfb::put32(dl.data, dl.data.size() - 4, crc);
    b.add(dl);
    std::vector<unsigned char> bytes = b.build();
    std::string s(bytes.begin(), bytes.end());
    write_file(object_, s);
  }
  void SetUp() override
  {
    dir_ = make_temp_dir();
    object_ = dir_ + "/prog";
    mkdir((dir_ + "/.debug").c_str(), 0755);
  }
  void TearDown() override
  {
    for (const char *f : {"/prog", "/prog.debug", "/.debug/prog.debug"})
      unlink((dir_ + f).c_str());
    rmdir((dir_ + "/.debug").c_str());
    rmdir(dir_.c_str());
  }
  std::unique_ptr<char, decltype(&free)> follow()
  {
    kox *abfd = kox_openr(object_.c_str(), nullptr);
    EXPECT_NE(abfd, nullptr);
    EXPECT_TRUE(kox_check_format(abfd, kox_object));
    char *r = kox_follow_gnu_debuglink(abfd, "/nonexistent-debug-dir");
    kox_close(abfd);
    return {r, free};
  }
  std::string dir_, object_;
};

TEST_F(FollowDebugLink, FindsTheFileWithTheRightCrc)
{
  const std::string contents = "debug contents";
  uint32_t crc = kox_calc_gnu_debuglink_crc32(
      0, reinterpret_cast<const unsigned char *>(contents.data()), contents.size());
  write_file(dir_ + "/.debug/prog.debug", contents);
  write_file(dir_ + "/prog.debug", "stale copy"); // wrong CRC: passed over
  make_object("prog.debug", crc);
  auto found = follow();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found.get()), dir_ + "/.debug/prog.debug");
}

TEST_F(FollowDebugLink, RefusesNamesWithDirectories)
{
  const std::string contents = "debug contents";
  uint32_t crc = kox_calc_gnu_debuglink_crc32(
      0, reinterpret_cast<const unsigned char *>(contents.data()), contents.size());
  write_file(dir_ + "/.debug/prog.debug", contents);
  make_object(".debug/prog.debug", crc);
  EXPECT_EQ(follow(), nullptr);
}

// A fifo in a candidate's place is not opened for reading (that would
// block); the search goes on to the next candidate.
TEST_F(FollowDebugLink, SkipsFilesThatAreNotRegular)
{
  const std::string contents = "debug contents";
  uint32_t crc = kox_calc_gnu_debuglink_crc32(
      0, reinterpret_cast<const unsigned char *>(contents.data()), contents.size());
  ASSERT_EQ(mkfifo((dir_ + "/prog.debug").c_str(), 0600), 0);
  write_file(dir_ + "/.debug/prog.debug", contents);
  make_object("prog.debug", crc);
  auto found = follow();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found.get()), dir_ + "/.debug/prog.debug");
}

} // namespace

// Section contents taken from a mapping of the file: the same bytes a read
// gives, and nothing where there are no such bytes in the file.
TEST(MappedSections, SameBytesAsAReadAndNoneBeyondTheFile)
{
  elfb::builder b;
  elfb::section data;
  data.name = ".debug_info";
  for (int i = 0; i < 5000; ++i)
    data.data.push_back(static_cast<unsigned char>(i * 7));
  b.add(data);
  elfb::section bss;
  bss.name = ".bss";
  bss.type = 8;
  bss.flags = 3;
  bss.nobits_size = 64;
  b.add(bss);
  elfb::section empty;
  empty.name = ".empty";
  b.add(empty);
  std::vector<unsigned char> f = b.build();
  elfb::temp_file tf(f);

  kox *abfd = kox_openr(tf.path(), nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_check_format(abfd, kox_object));
  kox_section *info = kox_get_section_by_name(abfd, ".debug_info");
  ASSERT_NE(info, nullptr);
  const unsigned char *mapped = kox_map_section_contents(abfd, info);
  ASSERT_NE(mapped, nullptr);
  std::vector<unsigned char> read(info->size);
  ASSERT_TRUE(kox_get_section_contents(abfd, info, read.data(), 0, info->size));
  EXPECT_EQ(std::memcmp(mapped, read.data(), read.size()), 0);
  EXPECT_EQ(std::memcmp(mapped, data.data.data(), data.data.size()), 0);
  // One mapping serves every section of the handle.
  EXPECT_EQ(kox_map_section_contents(abfd, info), mapped);
  // Asking for the pages at once changes nothing of what is read; bytes
  // outside the mapping, or running past its end, are left alone.
  kox_map_ahead(abfd, mapped, info->size);
  kox_map_ahead(abfd, read.data(), read.size());
  kox_map_ahead(abfd, mapped, uint64_t{1} << 40);
  EXPECT_EQ(std::memcmp(mapped, data.data.data(), data.data.size()), 0);
  // Bytes changed in the mapping stay in this process.
  const_cast<unsigned char *>(mapped)[0] ^= 0xff;
  ASSERT_TRUE(kox_get_section_contents(abfd, info, read.data(), 0, info->size));
  EXPECT_EQ(read[0], data.data[0]);
  EXPECT_NE(mapped[0], data.data[0]);
  EXPECT_EQ(kox_map_section_contents(abfd, kox_get_section_by_name(abfd, ".bss")), nullptr);
  EXPECT_EQ(kox_map_section_contents(abfd, kox_get_section_by_name(abfd, ".empty")), nullptr);
  kox_close(abfd);

  // A section said to run past the end of the file maps to nothing, and
  // reading it is an error as before.
  uint32_t index = 1;
  elfb::put32(f, elfb::shdr_at(f, index) + elfb::SH_SIZE, static_cast<uint32_t>(f.size()));
  elfb::temp_file cut(f);
  abfd = kox_openr(cut.path(), nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_check_format(abfd, kox_object));
  info = kox_get_section_by_name(abfd, ".debug_info");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(kox_map_section_contents(abfd, info), nullptr);
  std::vector<unsigned char> whole(info->size);
  EXPECT_FALSE(kox_get_section_contents(abfd, info, whole.data(), 0, info->size));
  kox_close(abfd);
}

// Whether reading BYTE, in a mapping whose file was shortened under it,
// reaches the program's own fault handler: tried in a child, which a fault
// the handler never sees ends with SIGBUS.
static bool shortened_mapping_fault_reaches_program(const unsigned char *byte)
{
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    // A fault that ends the child leaves no core file behind.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    _exit(*byte == 0 ? 0 : 1);
  }
  int st = 0;
  if (pid < 0 || waitpid(pid, &st, 0) != pid)
    return false;
  return !(WIFSIGNALED(st) && WTERMSIG(st) == SIGBUS);
}

// The mapped file changed under the handle.  Written over in place and
// shorter, the pages past its new end read as zeros instead of faulting and
// the handle says the file changed; replaced by a new file renamed over its
// name, the mapping keeps the old bytes and the handle sees no change.
TEST(MappedSections, FileChangedUnderTheMapping)
{
  elfb::builder b;
  elfb::section data;
  data.name = ".debug_info";
  for (int i = 0; i < 20000; ++i)
    data.data.push_back(static_cast<unsigned char>(i * 7 + 1));
  b.add(data);
  std::vector<unsigned char> f = b.build();
  const struct {
    bool in_place;
  } cases[] = {{true}, {false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in_place ? "written over in place" : "renamed over");
    elfb::temp_file tf(f);
    kox *abfd = kox_openr(tf.path(), nullptr);
    ASSERT_NE(abfd, nullptr);
    ASSERT_TRUE(kox_check_format(abfd, kox_object));
    kox_section *info = kox_get_section_by_name(abfd, ".debug_info");
    ASSERT_NE(info, nullptr);
    const unsigned char *mapped = kox_map_section_contents(abfd, info);
    ASSERT_NE(mapped, nullptr);
    EXPECT_FALSE(kox_mapped_file_changed(abfd));
    std::vector<unsigned char> small(100, 0x33);
    if (c.in_place) {
      FILE *w = fopen(tf.path(), "w");
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(fwrite(small.data(), 1, small.size(), w), small.size());
      fclose(w);
    } else {
      std::string fresh = std::string(tf.path()) + ".new";
      FILE *w = fopen(fresh.c_str(), "w");
      ASSERT_NE(w, nullptr);
      ASSERT_EQ(fwrite(small.data(), 1, small.size(), w), small.size());
      fclose(w);
      ASSERT_EQ(rename(fresh.c_str(), tf.path()), 0);
    }
    EXPECT_EQ(kox_mapped_file_changed(abfd), c.in_place);
    // Asking for pages past the file's new end fails quietly: no fault.
    kox_map_ahead(abfd, mapped, info->size);
    if (c.in_place && !shortened_mapping_fault_reaches_program(mapped + info->size - 1)) {
      // An emulator that runs the test may take the fault for itself.
      printf("the fault of a shortened mapping does not reach the program here: "
             "reading past the new end is not tried\n");
      kox_close(abfd);
      continue;
    }
    unsigned char last = mapped[info->size - 1];
    EXPECT_EQ(kox_mapped_file_changed(abfd), c.in_place);
    EXPECT_EQ(last, c.in_place ? 0 : data.data.back());
    kox_close(abfd);
  }
}

TEST(MappedSections, HandlesInMemoryAreNotMapped)
{
  kox *abfd = _kox_new_kox();
  kox_find_target("binary", abfd);
  ASSERT_TRUE(kox_make_writable(abfd));
  std::vector<unsigned char> data(100, 0x5a);
  ASSERT_EQ(kox_bwrite(data.data(), 100, abfd), 100u);
  abfd->direction = read_direction;
  kox_section sec{};
  sec.flags = KOX_SEC_HAS_CONTENTS;
  sec.size = 100;
  EXPECT_EQ(kox_map_section_contents(abfd, &sec), nullptr);
  kox_close_all_done(abfd);
}

// A file longer than a 32-bit size (made sparse, so it costs no disk) must
// neither wrap to a small size, which would refuse every valid offset in it,
// nor become a section whose 32-bit size wraps.
TEST(LargeFiles, SizesBeyondThirtyTwoBitsAreNotWrapped)
{
  std::string dir = make_temp_dir();
  ASSERT_FALSE(dir.empty());
  std::string path = dir + "/big";
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const off_t big = static_cast<off_t>((uint64_t{1} << 32) + 16);
  bool made = sizeof(off_t) == 8 && ftruncate(fd, big) == 0;
  close(fd);
  struct stat st;
  if (!made || stat(path.c_str(), &st) != 0 || st.st_size != big) {
    unlink(path.c_str());
    rmdir(dir.c_str());
    GTEST_SKIP() << "no sparse file of more than 4 GiB here";
  }
  kox *abfd = kox_openr(path.c_str(), "binary");
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(kox_get_size(abfd), 0xffffffffu);
  EXPECT_TRUE(_kox_fits_in_file(abfd, 0xfffffff0u, 8));
  // The binary vector refuses to make one section of it, with the reason...
  abfd->format = kox_object;
  EXPECT_EQ(abfd->target_vector->check_format[kox_object](abfd), nullptr);
  EXPECT_EQ(kox_get_error(), kox_error_file_too_big);
  abfd->format = kox_unknown;
  // ...and format detection then finds nothing it recognises.
  EXPECT_FALSE(kox_check_format(abfd, kox_object));
  EXPECT_EQ(kox_get_error(), kox_error_file_not_recognized);
  kox_close(abfd);
  unlink(path.c_str());
  rmdir(dir.c_str());
}
