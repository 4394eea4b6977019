// Archives: names (plain, long-name table, BSD 4.4), member walking and the
// member cache, the two symbol-map layouts, writing, and damaged headers
// that must end in an error instead of a loop or a huge allocation.
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kox/archive.h"
#include "tests/kox/ar_builder.h"
#include "tests/kox/kox2_util.h"
#include "tests/support/kox-open.h"

namespace {

using arb::member;

struct walked {
  bool recognised = false;
  kox_error_type error = kox_error_no_error;
  std::vector<std::string> names;
  std::vector<kox_size_type> sizes;
  std::vector<std::string> map;
};

walked walk(const arb::bytes &file)
{
  walked w;
  elfb::temp_file f(file);
  kox *abfd = kox_openr(f.path(), "elf32-i386");
  w.recognised = kox_check_format(abfd, kox_archive);
  if (!w.recognised) {
    w.error = kox_get_error();
    kox_close(abfd);
    return w;
  }
  if (abfd->has_symbol_map) {
    map_symbol *e;
    for (long i = kox_get_next_mapent(abfd, -1, &e); i >= 0; i = kox_get_next_mapent(abfd, i, &e))
      w.map.push_back(e->name);
  }
  int guard = 0;
  for (kox *m = kox_openr_next_archived_file(abfd, nullptr); m != nullptr && guard < 100;
       m = kox_openr_next_archived_file(abfd, m), ++guard) {
    w.names.push_back(m->filename);
    w.sizes.push_back(kox_member_header(m)->data_size);
  }
  w.error = kox_get_error();
  kox_close(abfd);
  return w;
}

TEST(Archive, MemberNamesAndSizes)
{
  std::string longnames = "first_long_member_name.o/\nsecond_long_member.o/\n";
  std::string bsd_name(20, 'n');
  bsd_name.replace(0, 6, "bsd.o\0", 6);
  struct {
    const char *name;
    std::vector<member> members;
    std::vector<std::string> names;
    std::vector<kox_size_type> sizes;
  } cases[] = {
      {"empty", {}, {}, {}},
      {"plain and odd sized",
       {{"a.o/", std::string(101, 'x')}, {"b.o/", "yy"}},
       {"a.o", "b.o"},
       {101, 2}},
      {"long-name table",
       {{"//", longnames}, {"/26", "data"}, {"/0", "more"}},
       {"second_long_member.o", "first_long_member_name.o"},
       {4, 4}},
      {"BSD 4.4 name", {{"#1/20", bsd_name + std::string(80, 'd')}}, {"bsd.o"}, {80}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    walked w = walk(arb::archive(c.members));
    ASSERT_TRUE(w.recognised);
    EXPECT_EQ(w.names, c.names);
    EXPECT_EQ(w.sizes, c.sizes);
    EXPECT_EQ(w.error, kox_error_no_more_archived_files);
  }
}

TEST(Archive, SymbolMaps)
{
  // COFF layout: big-endian count and offsets; the member header follows
  // the map at offset 8 + 60 + map size.
  std::string coff_map = arb::be32(2);
  std::string names = std::string("alpha\0beta\0", 11);
  uint32_t member_at = 8 + 60 + static_cast<uint32_t>(4 + 8 + names.size() + 1);
  coff_map += arb::be32(member_at) + arb::be32(member_at) + names + std::string(1, '\0');
  // BSD layout in the vector's byte order.
  std::string bsd_strs = std::string("gamma\0", 6);
  std::string bsd_map = arb::le32(8) + arb::le32(0) + arb::le32(0) + arb::le32(6) + bsd_strs;
  std::string wrong_order = arb::be32(8) + arb::le32(0) + arb::le32(0) + arb::le32(6) + bsd_strs;
  struct {
    const char *name;
    std::vector<member> members;
    bool recognised;
    std::vector<std::string> map;
    std::vector<std::string> names;
  } cases[] = {
      {"coff", {{"/", coff_map}, {"m.o/", "xx"}}, true, {"alpha", "beta"}, {"m.o"}},
      {"two coff maps",
       {{"/", coff_map}, {"/", "1234"}, {"m.o/", "xx"}},
       true,
       {"alpha", "beta"},
       {"m.o"}},
      {"bsd", {{"__.SYMDEF", bsd_map}, {"m.o/", "xx"}}, true, {"gamma"}, {"m.o"}},
      {"bsd in the other byte order", {{"__.SYMDEF", wrong_order}, {"m.o/", "xx"}}, false, {}, {}},
      {"64-bit map", {{"/SYM64/", "12345678"}}, false, {}, {}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    walked w = walk(arb::archive(c.members));
    ASSERT_EQ(w.recognised, c.recognised);
    if (!c.recognised) {
      // Refused by the ELF vectors' archive reader, then by every vector.
      EXPECT_EQ(w.error, kox_error_file_not_recognized);
      continue;
    }
    EXPECT_EQ(w.map, c.map);
    EXPECT_EQ(w.names, c.names);
  }
}

// An archive whose first member belongs to another vector (here an
// S-record text) is refused by every archive reader and then settled on the
// default vector as a weak match: it must still be walkable with its map.
TEST(Archive, ForeignFirstMemberIsAWeakMatchThatStillWalks)
{
  std::string names = std::string("alpha\0", 6);
  uint32_t member_at = 8 + 60 + static_cast<uint32_t>(4 + 4 + names.size());
  std::string coff_map = arb::be32(1) + arb::be32(member_at) + names;
  std::string srec = "S104000000FB\nS9030000FC\n";
  elfb::temp_file f(arb::archive({{"/", coff_map}, {"m.srec/", srec}, {"n.o/", "xx"}}));
  for (const char *target : {static_cast<const char *>(nullptr), "elf32-i386"}) {
    SCOPED_TRACE(target == nullptr ? "default target" : target);
    kox *abfd = koxtest::open_kox(f.path(), kox_archive, target);
    ASSERT_NE(abfd, nullptr) << koxtest::open_error();
    EXPECT_STREQ(abfd->target_vector->name, "elf32-i386");
    ASSERT_TRUE(abfd->has_symbol_map);
    map_symbol *e;
    ASSERT_EQ(kox_get_next_mapent(abfd, -1, &e), 0);
    EXPECT_STREQ(e->name, "alpha");
    kox *first = kox_openr_next_archived_file(abfd, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->filename, "m.srec");
    EXPECT_TRUE(kox_check_format(first, kox_object));
    EXPECT_STREQ(first->target_vector->name, "srec");
    kox *second = kox_openr_next_archived_file(abfd, first);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->filename, "n.o");
    EXPECT_EQ(kox_openr_next_archived_file(abfd, second), nullptr);
    kox_close(abfd);
  }
}

// Members that only the generic little-endian ELF vector claims (an ARM
// object): the vectors tried after the winner refuse the archive, and the
// winner's map must survive their attempts.
TEST(Archive, GenericElfMembersKeepTheMap)
{
  elfb::builder b;
  b.machine = 40; // ARM
  b.add({".text", 1, 6, 0, 0, 0, 4, 0, arb::bytes(8, 0)});
  b.symbols = {{"alpha", 0, 4, 0x12, 1}};
  b.add_symtab();
  arb::bytes obj = b.build();
  std::string names = std::string("alpha\0", 6);
  uint32_t member_at = 8 + 60 + static_cast<uint32_t>(4 + 4 + names.size());
  std::string coff_map = arb::be32(1) + arb::be32(member_at) + names;
  elfb::temp_file f(
      arb::archive({{"/", coff_map}, {"arm.o/", std::string(obj.begin(), obj.end())}}));
  kox *abfd = kox_openr(f.path(), nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_check_format(abfd, kox_archive));
  EXPECT_STREQ(abfd->target_vector->name, "elf32-little");
  ASSERT_TRUE(abfd->has_symbol_map);
  map_symbol *e;
  ASSERT_EQ(kox_get_next_mapent(abfd, -1, &e), 0);
  EXPECT_STREQ(e->name, "alpha");
  EXPECT_EQ(kox_get_next_mapent(abfd, 0, &e), -1);
  kox *first = kox_openr_next_archived_file(abfd, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->filename, "arm.o");
  EXPECT_EQ(kox_openr_next_archived_file(abfd, first), nullptr);
  kox_close(abfd);
}

TEST(Archive, SameMemberTwiceIsOneHandle)
{
  elfb::temp_file f(arb::archive({{"a.o/", "1234"}, {"b.o/", "5678"}}));
  kox *abfd = koxtest::open_kox(f.path(), kox_archive, "elf32-i386");
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  kox *first = kox_openr_next_archived_file(abfd, nullptr);
  kox *again = kox_openr_next_archived_file(abfd, nullptr);
  EXPECT_EQ(first, again);
  kox *second = kox_openr_next_archived_file(abfd, first);
  ASSERT_NE(second, nullptr);
  char buf[4];
  ASSERT_EQ(kox_seek(second, 0, SEEK_SET), 0);
  ASSERT_EQ(kox_bread(buf, 4, second), 4u);
  EXPECT_EQ(std::string(buf, 4), "5678");
  kox_close(abfd);
}

// Enough members that the cache's index grows several times: a second walk
// and lookups by position in another order find the handles of the first.
TEST(Archive, ManyMembersAreEachOpenedOnce)
{
  std::vector<member> members;
  for (int i = 0; i < 1000; ++i)
    members.push_back({"m" + std::to_string(i) + ".o/", std::to_string(i)});
  elfb::temp_file f(arb::archive(members));
  kox *abfd = kox_openr(f.path(), "elf32-i386");
  ASSERT_TRUE(kox_check_format(abfd, kox_archive));
  std::vector<kox *> handles;
  for (kox *m = kox_openr_next_archived_file(abfd, nullptr); m != nullptr;
       m = kox_openr_next_archived_file(abfd, m))
    handles.push_back(m);
  ASSERT_EQ(handles.size(), members.size());
  EXPECT_STREQ(handles[999]->filename, "m999.o");
  size_t i = 0;
  for (kox *m = kox_openr_next_archived_file(abfd, nullptr); m != nullptr && i < handles.size();
       m = kox_openr_next_archived_file(abfd, m), ++i)
    EXPECT_EQ(m, handles[i]) << i;
  for (size_t k = handles.size(); k-- > 0;) {
    file_ptr header_at = static_cast<file_ptr>(handles[k]->origin) - 60;
    EXPECT_EQ(_kox_get_elt_at_filepos(abfd, header_at), handles[k]) << k;
  }
  kox_close(abfd);
}

// Damaged headers: each must give an error, never a loop or a read past
// the file.  The damage sits in the second member so that recognition
// succeeds and the walk meets it.
TEST(Archive, DamagedHeadersEndTheWalk)
{
  struct {
    const char *name;
    std::string second_header;
  } cases[] = {
      {"negative size", arb::header("b.o/", "-120")},
      {"size past the file", arb::header("b.o/", "999999999")},
      {"size not a number", arb::header("b.o/", "12x4")},
      {"no size", arb::header("b.o/", "")},
      {"bad end marker", arb::header("b.o/", "4", "XX")},
      {"long-name offset without a table", arb::header("/40", "4")},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "!<arch>\n" + arb::header("a.o/", "4") + "1234" + c.second_header + "5678";
    walked w = walk(arb::bytes(text.begin(), text.end()));
    ASSERT_TRUE(w.recognised);
    EXPECT_LE(w.names.size(), 2u);
    if (w.names.size() < 2) {
      EXPECT_EQ(w.error, kox_error_malformed_archive);
    }
  }
}

TEST(Archive, DamagedTablesAreRejected)
{
  std::string longnames = "short.o/\n";
  struct {
    const char *name;
    std::vector<member> members;
  } cases[] = {
      {"long-name offset past the table", {{"//", longnames}, {"/400", "data"}}},
      {"bsd name longer than the member", {{"#1/50", "abc"}}},
      {"coff map count past its data", {{"/", arb::be32(1000) + "xx"}}},
      {"bsd map string offset past the strings",
       {{"__.SYMDEF", arb::le32(8) + arb::le32(500) + arb::le32(0) + arb::le32(2) + "a"}}},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    walked w = walk(arb::archive(c.members));
    if (w.recognised) {
      EXPECT_TRUE(w.names.empty());
      EXPECT_EQ(w.error, kox_error_malformed_archive);
    } else {
      EXPECT_NE(w.error, kox_error_no_error);
    }
  }
}

// The name field as each truncation style leaves it (the ELF vectors: at
// most 15 characters, pad character "/").
TEST(Archive, NameTruncation)
{
  std::string path = kox2::temp_path(".a"); // the handle keeps this name
  kox *arch = kox_openw(path.c_str(), "elf32-i386");
  ASSERT_NE(arch, nullptr);
  struct {
    void (*fn)(kox *, const char *, char *);
    const char *path;
    const char *field;
  } cases[] = {
      {kox_bsd_truncate_arname, "dir/short.o", "short.o/        "},
      {kox_bsd_truncate_arname, "a_rather_long_member_name.o", "a_rather_long_m "},
      {kox_dont_truncate_arname, "dir/short.o", "short.o/        "},
      {kox_dont_truncate_arname, "a_rather_long_member_name.o", "                "},
      {kox_dont_truncate_arname, "exactly15chars_", "exactly15chars_/"},
      {kox_vel_truncate_arname, "a_rather_long_member_name.o", "a_rather_long.o/"},
      {kox_vel_truncate_arname, "a_rather_long_member_name.c", "a_rather_long_m/"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.path);
    char field[17];
    memset(field, ' ', 16);
    field[16] = 0;
    c.fn(arch, c.path, field);
    EXPECT_STREQ(field, c.field);
  }
  unlink(arch->filename);
  kox_close_all_done(arch);
}

TEST(Archive, WritingRefusesAMemberOpenForWriting)
{
  std::string out = kox2::temp_path(".a");
  std::string member_path = kox2::temp_path(".o");
  kox *arch = kox_openw(out.c_str(), "elf32-i386");
  ASSERT_TRUE(kox_set_format(arch, kox_archive));
  kox *m = kox_openw(member_path.c_str(), "elf32-i386");
  kox_set_archive_head(arch, m);
  EXPECT_FALSE(kox_close(arch));
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  kox_close(m);
  unlink(out.c_str());
  unlink(member_path.c_str());
}

TEST(Archive, WrittenArchiveReadsBack)
{
  std::vector<std::string> paths;
  std::vector<std::string> contents = {"short contents", "a member with a long name"};
  std::vector<std::string> names = {"s.o", "a_member_with_a_long_name.txt"};
  std::string dir = kox2::temp_path("-d");
  mkdir(dir.c_str(), 0700);
  for (size_t i = 0; i < names.size(); ++i) {
    paths.push_back(dir + "/" + names[i]);
    FILE *f = fopen(paths.back().c_str(), "wb");
    fwrite(contents[i].data(), 1, contents[i].size(), f);
    fclose(f);
  }
  std::string out = dir + "/out.a";
  kox *arch = kox_openw(out.c_str(), "elf32-i386");
  ASSERT_TRUE(kox_set_format(arch, kox_archive));
  kox *prev = nullptr;
  for (auto &p : paths) {
    kox *m = kox_openr(p.c_str(), nullptr);
    if (prev == nullptr)
      kox_set_archive_head(arch, m);
    else
      prev->next_member = m;
    prev = m;
  }
  ASSERT_TRUE(kox_close(arch));
  std::string text = kox2::slurp(out);
  walked w = walk(arb::bytes(text.begin(), text.end()));
  ASSERT_TRUE(w.recognised);
  EXPECT_EQ(w.names, names);
  EXPECT_EQ(w.sizes, (std::vector<kox_size_type>{14, 25}));
  for (auto &p : paths)
    unlink(p.c_str());
  unlink(out.c_str());
  rmdir(dir.c_str());
}

} // namespace
