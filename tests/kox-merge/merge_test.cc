// Mergeable sections: compiled -fmerge-constants objects merged and written
// through the ELF vector's merge slot, hand-made cases of tail sharing,
// alignment and offset mapping, and damaged sections that must be left to
// the ordinary link.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-kox.h"
#include "kox/merge.h"
#include "tests/kox-merge/link_env.h"

namespace {

using kmt::bytes;
using kmt::link_env;

// Feeds mergeable sections, compiled or hand-made, to the merger and checks both the bytes it
// writes and the place where an input offset ends up. The order of steps matters: inputs are
// assigned to output sections, merging changes their sizes, layout gives them offsets, and then
// contents are written and offsets can be mapped. Mapping reads the merge groups, so positions are
// collected before the groups are freed. link_env closes the handles and frees the link table, but
// the groups are left for the tests to free.
constexpr uint32_t SHF_ALLOC_ = 0x2, SHF_MERGE_ = 0x10, SHF_STRINGS_ = 0x20;

// The merger's record for a section; null means that the merger did not take it or has dropped it.
void *sec_info(kox_section *s)
{
  return elf_section_data(s)->sec_info;
}

// Input sections of LINK called NAME, in input order.
std::vector<std::pair<kox *, kox_section *>> inputs_named(link_env &env, const char *name)
{
  std::vector<std::pair<kox *, kox_section *>> r;
  for (kox *in = env.info.input_kox; in != nullptr; in = in->next_link_input)
    for (kox_section *s = in->sections; s != nullptr; s = s->next)
      if (std::string(s->name) == name)
        r.emplace_back(in, s);
  return r;
}

// Output position of input offset OFF of S.
uint64_t output_position(link_env &env, kox_section *s, kox_vma off)
{
  // The mapping may change t to the section that now holds the entry, so the output offset is read
  // from t after the call, while the record still comes from s.
  kox_section *t = s;
  kox_vma mapped = _kox_merged_section_offset(env.out, &t, sec_info(s), off);
  return uint64_t{t->output_offset} + mapped;
}

// Merges, lays out and writes every output section in NAMES; returns the
// written output's sections.
void merge_and_write(link_env &env, const std::vector<const char *> &names)
{
  std::vector<kox_section *> outs;
  // Naming the outputs also places the matching inputs in them, which has to happen before
  // merging.
  for (const char *n : names)
    outs.push_back(env.output(n));
  ASSERT_TRUE(env.out->target_vector->merge_sections(env.out, &env.info));
  // Layout follows merging because merging shrinks sections and excludes those that kept nothing.
  for (kox_section *os : outs)
    env.lay_out(os);
  // Fixes the file positions, so the output sizes must be final by now.
  ASSERT_TRUE(env.start_output());
  for (const char *n : names)
    for (auto [in, s] : inputs_named(env, n))
      ASSERT_TRUE(_kox_write_merged_section(env.out, s, sec_info(s))) << n;
}

// The strings of section NAME of FILE with their offsets, as llvm-readelf
// shows them; empty when the tool is missing.
std::map<size_t, std::string> readelf_strings(const char *file, const char *name)
{
  std::map<size_t, std::string> r;
  std::string cmd = std::string("llvm-readelf -p ") + name + " " + file + " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return r;
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) {
    unsigned long off;
    int used = 0;
    // %n stores how many characters were read and is not counted in the result, so 1 means that
    // the hexadecimal offset was read. A positive used shows that the closing bracket matched too,
    // and the string starts there.
    if (sscanf(line, " [ %lx] %n", &off, &used) == 1 && used > 0) {
      std::string text = line + used;
      if (!text.empty() && text.back() == '\n')
        text.pop_back();
      r[off] = text;
    }
  }
  pclose(p);
  return r;
}

// Cuts at zero bytes: "ab\0\0cd\0" gives "ab", "" and "cd". Bytes after the last zero are dropped.
std::vector<std::string> split_strings(const bytes &b)
{
  std::vector<std::string> r;
  std::string cur;
  for (unsigned char c : b) {
    if (c == 0) {
      r.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(c));
    }
  }
  return r;
}

// Two compiled objects whose string literals repeat and end with each
// other's strings, and whose float constants repeat.
TEST(MergeCompiled, StringsAndConstantsOfTwoObjects)
{
  link_env env;
  ASSERT_NE(env.open(kmt::fixture("merge_strings_a.o")), nullptr) << koxtest::open_error();
  ASSERT_NE(env.open(kmt::fixture("merge_strings_b.o")), nullptr) << koxtest::open_error();
  const char *str = ".rodata.str1.1", *cst = ".rodata.cst4";

  // What each input offset holds, taken from the inputs before merging.
  struct probe {
    kox_section *sec;
    kox_vma off;
    bytes want;
    bool in_strings;
  };
  std::vector<probe> probes;
  std::vector<std::string> all_strings;
  std::set<bytes> constants;
  kox_size_type input_total = 0;
  for (const char *n : {str, cst})
    for (auto [in, s] : inputs_named(env, n)) {
      // Comparing pointers is enough, since the loop takes n from these two variables.
      bool is_str = n == str;
      bytes b = kmt::contents_of(in, s);
      ASSERT_FALSE(b.empty());
      input_total += b.size();
      for (size_t o = 0; o < b.size(); ++o) {
        if (is_str) {
          // Offsets inside a string are probed as well: offset 1 of "abc\0" expects "bc\0",
          // terminator included.
          size_t end = std::find(b.begin() + o, b.end(), 0) - b.begin();
          probes.push_back(
              {s, static_cast<kox_vma>(o), bytes(b.begin() + o, b.begin() + end + 1), true});
          // A string starts at offset 0 or just after a zero byte; the other offsets are tails,
          // not strings of the input.
          if (o == 0 || b[o - 1] == 0)
            all_strings.emplace_back(reinterpret_cast<const char *>(b.data() + o));
        } else if (o % 4 == 0) {
          probes.push_back(
              {s, static_cast<kox_vma>(o), bytes(b.begin() + o, b.begin() + o + 4), false});
          constants.insert(probes.back().want);
        }
      }
    }
  ASSERT_NO_FATAL_FAILURE(merge_and_write(env, {str, cst}));
  for (auto [in, s] : inputs_named(env, str))
    EXPECT_EQ(s->info_kind, sec_info_merge);

  std::vector<uint64_t> where;
  for (const probe &p : probes)
    where.push_back(output_position(env, p.sec, p.off));
  // The positions have been computed by now; mapping after this would read freed groups.
  _kox_merge_free_groups(env.table()->merge_info);
  std::map<std::string, bytes> written;
  ASSERT_TRUE(env.finish(written));

  const bytes &ostr = written[str], &ocst = written[cst];
  for (size_t i = 0; i < probes.size(); ++i) {
    const bytes &out = probes[i].in_strings ? ostr : ocst;
    // Checked first because std::equal below has no bound on the output side.
    ASSERT_LE(where[i] + probes[i].want.size(), out.size())
        << probes[i].sec->name << "+" << probes[i].off;
    EXPECT_TRUE(std::equal(probes[i].want.begin(), probes[i].want.end(), out.begin() + where[i]))
        << probes[i].sec->name << "+" << probes[i].off;
  }

  // Every string of the output is distinct and none is the tail of another:
  // the output holds exactly the input strings no other string ends with.
  std::set<std::string> expect;
  for (const std::string &s : all_strings) {
    bool tail = false;
    for (const std::string &t : all_strings)
      tail |= t.size() > s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
    if (!tail)
      expect.insert(s);
  }
  std::vector<std::string> got = split_strings(ostr);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expect);
  // The set comparison would hide a string stored twice; the count reveals it.
  EXPECT_EQ(got.size(), expect.size());
  EXPECT_LT(ostr.size() + ocst.size(), input_total);

  // The written file as an outside tool reads it.
  std::map<size_t, std::string> oracle = readelf_strings(env.out_path(), str);
  // An empty listing is also what a missing tool gives, so the comparison is made when the tool is
  // installed.
  if (system("command -v llvm-readelf >/dev/null 2>&1") == 0) {
    EXPECT_FALSE(oracle.empty());
    std::map<size_t, std::string> ours;
    for (size_t at = 0; at < ostr.size();) {
      std::string s(reinterpret_cast<const char *>(ostr.data() + at));
      // Empty strings get no entry of their own, but their terminator still advances the position.
      if (!s.empty())
        ours[at] = s;
      at += s.size() + 1;
    }
    EXPECT_EQ(oracle, ours);
  }

  // One copy of each distinct constant.
  EXPECT_EQ(ocst.size(), constants.size() * 4);
  std::set<bytes> out_constants;
  for (size_t o = 0; o + 4 <= ocst.size(); o += 4)
    out_constants.insert(bytes(ocst.begin() + o, ocst.begin() + o + 4));
  EXPECT_EQ(out_constants, constants);
}

// One mergeable section of a hand-made input.
struct msec {
  // The data carries its own terminators; nothing adds one, which lets a case leave it out.
  std::string name;
  std::string data;
  uint32_t entsize;
  uint32_t align;
  bool strings;
};

// input and section count from 0, in the order in which the case lists them.
struct map_probe {
  int input, section;
  kox_vma off;
  uint64_t want; // position in the output section
};

struct merge_case {
  const char *title;
  std::vector<std::vector<msec>> inputs;
  std::string out_name;
  std::string out_bytes;
  std::vector<map_probe> probes;
  std::vector<std::pair<int, int>> removed; // sections that kept nothing
};

// Sections are added in list order, so a case can name them by position through nth_section.
kox *open_sections(link_env &env, const std::vector<msec> &secs)
{
  elfb::builder b;
  for (const msec &m : secs) {
    elfb::section s;
    s.name = m.name;
    s.flags = SHF_ALLOC_ | SHF_MERGE_ | (m.strings ? SHF_STRINGS_ : 0);
    s.entsize = m.entsize;
    s.align = m.align;
    s.data = kmt::str_bytes(m.data);
    b.add(s);
  }
  return env.open_built(b);
}

// Gives null when the object has fewer than n + 1 sections.
kox_section *nth_section(kox *in, int n)
{
  kox_section *s = in->sections;
  while (n-- > 0 && s != nullptr)
    s = s->next;
  return s;
}

using namespace std::string_literals;

// The s suffix keeps zero bytes inside the literals. "bc" lies at offset 1 of "abc": with
// alignment 1 it is shared there, with alignment 2 it needs its own copy at 4. In the eight-byte
// case, offset 17 is byte 1 of the third entry, which becomes the second one stored, so it maps to
// 8 + 1 = 9. In the case of the offset aligned beyond the section, "yz" at 8 needs just the
// section's alignment of 4; "efg" is shared at 0, "abc" goes to 4 and "yz" to 8.
const merge_case merge_cases[] = {
    {"a string that ends another input's string is stored once",
     {{{".s", "abc\0"s, 1, 1, true}}, {{".s", "bc\0"s, 1, 1, true}}},
     ".s",
     "abc\0"s,
     {{1, 0, 0, 1}, {1, 0, 2, 3}, {0, 0, 1, 1}},
     {{1, 0}}},
    {"a tail whose place would break its alignment keeps its own copy",
     {{{".s", "abc\0"s, 1, 2, true}}, {{".s", "bc\0"s, 1, 2, true}}},
     ".s",
     "abc\0bc\0"s,
     {{1, 0, 0, 4}, {1, 0, 1, 5}},
     {}},
    {"a tail at an aligned place shares",
     {{{".s", "abcd\0"s, 1, 2, true}}, {{".s", "cd\0"s, 1, 2, true}}},
     ".s",
     "abcd\0"s,
     {{1, 0, 0, 2}},
     {{1, 0}}},
    {"equal four-byte constants are stored once",
     {{{".c", "\1\0\0\0\2\0\0\0"s, 4, 4, false}}, {{".c", "\2\0\0\0"s, 4, 4, false}}},
     ".c",
     "\1\0\0\0\2\0\0\0"s,
     {{1, 0, 0, 4}, {1, 0, 3, 7}, {0, 0, 5, 5}},
     {{1, 0}}},
    {"strings of an aligned section keep the alignment of their offsets",
     {{{".s", "ab\0x\0\0\0\0yz\0"s, 1, 4, true}}, {{".s", "yz\0"s, 1, 4, true}}},
     ".s",
     "ab\0x\0\0\0\0yz\0"s,
     {{0, 0, 3, 3}, {0, 0, 9, 9}, {1, 0, 0, 8}},
     {{1, 0}}},
    {"a zero between strings maps onto the first entry's terminator",
     {{{".s", "ab\0\0cd\0"s, 1, 4, true}}},
     ".s",
     "ab\0\0cd\0"s,
     {{0, 0, 3, 2}, {0, 0, 5, 5}},
     {}},
    {"eight-byte constants in a four-byte aligned section merge",
     {{{".c8", "12345678123456788765432112345678"s, 8, 4, false}}},
     ".c8",
     "1234567887654321"s,
     {{0, 0, 8, 0}, {0, 0, 17, 9}, {0, 0, 24, 0}},
     {}},
    {"two-byte characters share tails",
     {{{".w", "a\0b\0\0\0"s, 2, 2, true}}, {{".w", "b\0\0\0"s, 2, 2, true}}},
     ".w",
     "a\0b\0\0\0"s,
     {{1, 0, 0, 2}, {1, 0, 3, 5}, {0, 0, 3, 3}},
     {{1, 0}}},
    {"an offset aligned beyond the section counts as the section's alignment",
     {{{".s", "efg\0"s, 1, 4, true}}, {{".s", "abc\0efg\0yz\0"s, 1, 4, true}}},
     ".s",
     "efg\0abc\0yz\0"s,
     {{1, 0, 8, 8}, {1, 0, 4, 0}, {1, 0, 1, 5}},
     {}},
    {"constants of different inputs keep first-seen order",
     {{{".c", "\5\0\0\0"s, 4, 4, false}}, {{".c", "\6\0\0\0\5\0\0\0"s, 4, 4, false}}},
     ".c",
     "\5\0\0\0\6\0\0\0"s,
     {{1, 0, 4, 0}, {1, 0, 0, 4}},
     {}},
};

// Lets the test framework show a failing case by its title.
void PrintTo(const merge_case &c, std::ostream *os)
{
  *os << c.title;
}

class MergeCases : public ::testing::TestWithParam<merge_case> {};

TEST_P(MergeCases, OutputAndMapping)
{
  const merge_case &c = GetParam();
  link_env env;
  std::vector<kox *> ins;
  for (const auto &secs : c.inputs) {
    // Opening order is link order, and so decides which copy counts as the first seen.
    ins.push_back(open_sections(env, secs));
    ASSERT_NE(ins.back(), nullptr);
  }
  ASSERT_NO_FATAL_FAILURE(merge_and_write(env, {c.out_name.c_str()}));
  std::vector<uint64_t> where;
  // Taken while the groups still exist; the values are compared after the output has been read
  // back.
  for (const map_probe &p : c.probes)
    where.push_back(output_position(env, nth_section(ins[p.input], p.section), p.off));
  // A section whose entries are all stored elsewhere must be marked excluded, so that layout gives
  // it no room.
  for (auto [i, s] : c.removed)
    EXPECT_NE(nth_section(ins[i], s)->flags & KOX_SEC_EXCLUDED, 0u) << "input " << i;
  _kox_merge_free_groups(env.table()->merge_info);
  std::map<std::string, bytes> written;
  ASSERT_TRUE(env.finish(written));
  EXPECT_EQ(written[c.out_name], kmt::str_bytes(c.out_bytes));
  for (size_t i = 0; i < c.probes.size(); ++i)
    EXPECT_EQ(where[i], c.probes[i].want)
        << "input " << c.probes[i].input << " offset " << c.probes[i].off;
}

// Parameter names may hold only letters, digits and underscores, so the index is used instead of
// the title.
INSTANTIATE_TEST_SUITE_P(Kox, MergeCases, ::testing::ValuesIn(merge_cases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// Offsets at and past the end of a merged section.
TEST(MergeMapping, EndOfSection)
{
  link_env env;
  kox *a = open_sections(env, {{".s", "abc\0"s, 1, 1, true}});
  kox *b = open_sections(env, {{".s", "bc\0"s, 1, 1, true}});
  ASSERT_NE(b, nullptr);
  ASSERT_NO_FATAL_FAILURE(merge_and_write(env, {".s"}));
  kox_section *sa = a->sections, *sb = b->sections;
  // The wanted values are relative to the section, not to the output. The second section's "bc" is
  // the tail of "abc", so it keeps nothing and its end maps to 0.
  struct row {
    kox_section *sec;
    kox_vma off;
    kox_vma want;
    bool message;
  } rows[] = {
      {sa, 4, 4, false}, // the raw size: the section's size, quietly
      {sa, 5, 4, true},  // past it: reported, still mapped
      {sb, 3, 0, false}, // a section that kept nothing has size 0 here
      {sb, 9, 0, true},
  };
  for (const row &r : rows) {
    // Made anew for each row: it empties the log now and restores the old handler when the row
    // ends.
    kmt::message_capture cap;
    kox_section *t = r.sec;
    EXPECT_EQ(_kox_merged_section_offset(env.out, &t, sec_info(r.sec), r.off), r.want);
    EXPECT_EQ(cap.saw("access beyond end of merged section"), r.message) << r.off;
  }
  _kox_merge_free_groups(env.table()->merge_info);
}

// Sections the merger cannot take are left to the ordinary link untouched,
// while a sound section beside them still merges.
struct bad_case {
  const char *title;
  msec sec;
  bool with_relocs;
  uint32_t nobits_size = 0; // non-zero: a section without contents of this size
};

// The rows try to isolate one reason each. "abcabc" is two whole entries of 3, so its alignment of
// 4 is the obstacle. "a\0\0x" has an even size and zero bytes, but its last two-byte character is
// \0x, which is not zero. Six bytes of 4-byte constants leave a remainder of 2.
const bad_case bad_cases[] = {
    {"strings without a terminating NUL", {".b", "abc"s, 1, 1, true}, false},
    {"entry size 0", {".b", "abcd"s, 0, 1, false}, false},
    {"constants not a whole number of entries", {".b", "\1\0\0\0\2\0"s, 4, 4, false}, false},
    {"two-byte strings of odd size", {".b", "a\0\0"s, 2, 2, true}, false},
    {"two-byte strings ending inside a character", {".b", "a\0\0x"s, 2, 2, true}, false},
    {"entry size 3 with alignment 4", {".b", "abcabc"s, 3, 4, false}, false},
    {"constants with an entry size below the alignment", {".b", "abcd"s, 2, 4, false}, false},
    {"alignment beyond 2 to the 31st", {".b", "ab\0"s, 1, 0x80000001u, true}, false},
    {"a section with relocations", {".b", "\1\0\0\0"s, 4, 4, false}, true},
    {"a section without contents", {".b", ""s, 4, 4, false}, false, 0x1000},
};

void PrintTo(const bad_case &c, std::ostream *os)
{
  *os << c.title;
}

class MergeRefuses : public ::testing::TestWithParam<bad_case> {};

TEST_P(MergeRefuses, LeftUnmerged)
{
  const bad_case &c = GetParam();
  link_env env;
  elfb::builder b;
  elfb::section bad;
  bad.name = c.sec.name;
  bad.flags = SHF_ALLOC_ | SHF_MERGE_ | (c.sec.strings ? SHF_STRINGS_ : 0);
  bad.entsize = c.sec.entsize;
  bad.align = c.sec.align;
  bad.data = kmt::str_bytes(c.sec.data);
  if (c.nobits_size != 0) {
    bad.type = 8; // no bits in the file
    bad.nobits_size = c.nobits_size;
  }
  int bad_index = b.add(bad);
  // Starts as a copy of the bad section, so what a case may have set, such as the type or the size
  // without contents, has to be put back to sound values.
  elfb::section good = bad;
  good.name = ".g";
  good.type = 1;
  good.nobits_size = 0;
  good.flags = SHF_ALLOC_ | SHF_MERGE_ | SHF_STRINGS_;
  good.entsize = 1;
  good.align = 1;
  good.data = kmt::str_bytes("xy\0xy\0"s);
  b.add(good);
  if (c.with_relocs) {
    // Becomes symbol 1, after ELF's null symbol, and is the one the relocation names.
    b.symbols.push_back({"sym", 0, 0, 0x10, 1});
    b.add_symtab();
    b.add_relocs(bad_index, {{0, 1, 1}});
  }
  kox *in = env.open_built(b);
  ASSERT_NE(in, nullptr);
  kox_section *sb = kox_get_section_by_name(in, ".b");
  kox_section *sg = kox_get_section_by_name(in, ".g");
  ASSERT_NE(sb, nullptr);
  ASSERT_NE(sg, nullptr);
  // Read before merging, to show afterwards that the refused section was not resized.
  kox_size_type size_before = sb->size;
  ASSERT_NO_FATAL_FAILURE(merge_and_write(env, {".b", ".g"}));
  EXPECT_EQ(sec_info(sb), nullptr);
  EXPECT_EQ(sb->info_kind, sec_info_none);
  EXPECT_EQ(sb->size, size_before);
  EXPECT_EQ(sb->flags & KOX_SEC_EXCLUDED, 0u);
  // The sound section beside it still lost its repeated string.
  ASSERT_NE(sec_info(sg), nullptr);
  // "xy\0xy\0" shrinks from 6 bytes to 3.
  EXPECT_EQ(sg->size, 3u);
  kox_section *t = sg;
  // Offset 4 is the y of the second copy, which maps to the y of the one kept, at 1.
  EXPECT_EQ(_kox_merged_section_offset(env.out, &t, sec_info(sg), 4), 1u);
  _kox_merge_free_groups(env.table()->merge_info);
}

INSTANTIATE_TEST_SUITE_P(Kox, MergeRefuses, ::testing::ValuesIn(bad_cases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// The set-up needs an ELF link table; a section found excluded when the
// merger runs is reported to the removal routine and loses its record.
kox_section *removed_section;
void note_removal(kox *, kox_section *s)
{
  removed_section = s;
}

TEST(MergeSetUp, TableKindAndExcludedSections)
{
  link_env env;
  kox *a = open_sections(env, {{".s", "abc\0"s, 1, 1, true}});
  kox *b = open_sections(env, {{".s", "abc\0"s, 1, 1, true}});
  ASSERT_NE(b, nullptr);
  // Called for its effect of assigning both inputs to an output section; the result is not needed.
  env.output(".s");

  kox_link_symbol_table *elf_table = env.info.hash;
  // A copy with another type stands in for the real table, whose own type stays unchanged. The
  // pointer is restored once the refusal has been checked.
  kox_link_symbol_table generic = *elf_table;
  generic.type = kox_link_generic_hash_table;
  env.info.hash = &generic;
  EXPECT_FALSE(_kox_elf_merge_sections(env.out, &env.info));
  EXPECT_EQ(sec_info(a->sections), nullptr);
  env.info.hash = elf_table;

  // Starts null and is passed by address to both calls, so the two sections are collected under
  // one set of groups.
  void *groups = nullptr;
  ASSERT_TRUE(
      _kox_add_merge_section(a, &groups, a->sections, &elf_section_data(a->sections)->sec_info));
  ASSERT_TRUE(
      _kox_add_merge_section(b, &groups, b->sections, &elf_section_data(b->sections)->sec_info));
  ASSERT_NE(sec_info(b->sections), nullptr);
  // Excluded after it was added and before merging, so the merger meets a section it already has a
  // record for.
  b->sections->flags |= KOX_SEC_EXCLUDED;
  // Cleared so that the check below depends on this merge alone.
  removed_section = nullptr;
  EXPECT_TRUE(_kox_merge_sections(env.out, &env.info, groups, note_removal));
  EXPECT_EQ(removed_section, b->sections);
  EXPECT_EQ(sec_info(b->sections), nullptr);
  // The first section still holds its whole string: 3 characters and the terminator.
  EXPECT_EQ(a->sections->size, 4u);
  _kox_merge_free_groups(groups);
}

} // namespace
