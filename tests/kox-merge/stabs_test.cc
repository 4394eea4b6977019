// Stabs merging: two objects' .stab/.stabstr linked into one shared string
// table with repeated header files reduced to N_EXCL, stabs of deleted
// functions dropped, offsets of old entries mapped, and damaged stab
// sections refused without harm.  Expected results come from decoding the
// inputs in the test itself.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-gc.h"
#include "kox/elf-kox.h"
#include "kox/stabs.h"
#include "tests/kox-merge/link_env.h"

namespace {

using kmt::bytes;
using kmt::link_env;
using namespace std::string_literals;

constexpr kox_vma GONE = static_cast<kox_vma>(-1);

struct stab {
  uint32_t strx;
  unsigned char type, other;
  uint16_t desc;
  uint32_t value;
  std::string str;
  bool operator==(const stab &) const = default;
};

std::ostream &operator<<(std::ostream &os, const stab &s)
{
  return os << "{type 0x" << std::hex << int(s.type) << std::dec << " desc " << s.desc << " value "
            << s.value << " \"" << s.str << "\"}";
}

uint32_t get32(const bytes &b, size_t at)
{
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Entries with their strings resolved against the unit they belong to.
std::vector<stab> decode(const bytes &st, const bytes &str)
{
  std::vector<stab> r;
  uint64_t unit = 0, next = 0;
  for (size_t at = 0; at + 12 <= st.size(); at += 12) {
    stab s{get32(st, at),     st[at + 4],
           st[at + 5],        static_cast<uint16_t>(st[at + 6] | st[at + 7] << 8),
           get32(st, at + 8), ""};
    if (s.type == 0) {
      unit = next;
      next += s.value;
    } else if (unit + s.strx < str.size()) {
      const char *p = reinterpret_cast<const char *>(str.data()) + unit + s.strx;
      s.str.assign(p, strnlen(p, str.size() - unit - s.strx));
    } else {
      s.str = "<bad index>";
    }
    r.push_back(s);
  }
  return r;
}

bytes stab_bytes(const std::vector<stab> &v)
{
  bytes b;
  for (const stab &s : v) {
    size_t at = b.size();
    b.resize(at + 12);
    elfb::put32(b, at, s.strx);
    b[at + 4] = s.type;
    b[at + 5] = s.other;
    elfb::put16(b, at + 6, s.desc);
    elfb::put32(b, at + 8, s.value);
  }
  return b;
}

// The character sum of a header's stabs: the strings of its own entries,
// digits after "(" left out.
uint32_t header_sum(const std::vector<stab> &v, size_t bincl)
{
  uint32_t sum = 0;
  int nest = 0;
  for (size_t i = bincl + 1; i < v.size() && v[i].type != 0; ++i) {
    if (v[i].type == STAB_N_BINCL) {
      ++nest;
    } else if (v[i].type == STAB_N_EINCL) {
      if (nest-- == 0)
        break;
    } else if (nest == 0 && v[i].type != STAB_N_EXCL) {
      bool paren = false;
      for (char c : v[i].str) {
        if (paren && c >= '0' && c <= '9')
          continue;
        paren = c == '(';
        sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
      }
    }
  }
  return sum;
}

// Entries a repeated header drops after its N_BINCL: its own entries and
// its N_EINCL, nested headers kept.
std::set<size_t> header_body(const std::vector<stab> &v, size_t bincl)
{
  std::set<size_t> r;
  int nest = 0;
  for (size_t i = bincl + 1; i < v.size() && v[i].type != 0; ++i) {
    if (v[i].type == STAB_N_BINCL) {
      ++nest;
    } else if (v[i].type == STAB_N_EINCL) {
      if (nest-- == 0) {
        r.insert(i);
        break;
      }
    } else if (nest == 0 && v[i].type != STAB_N_EXCL) {
      r.insert(i);
    }
  }
  return r;
}

// One link of .stab sections through the editor, written to an output.
class stab_link {
 public:
  ~stab_link()
  {
    if (sinfo.strings != nullptr)
      _kox_stringtab_free(sinfo.strings);
    if (sinfo.includes != nullptr) {
      kox_hash_table_free(sinfo.includes);
      free(sinfo.includes);
    }
  }

  // Opens an input and keeps its raw stabs; false when it has none.
  bool add(kox *in)
  {
    if (in == nullptr)
      return false;
    kox_section *st = kox_get_section_by_name(in, ".stab");
    kox_section *ss = kox_get_section_by_name(in, ".stabstr");
    if (st == nullptr || ss == nullptr)
      return false;
    ins.push_back(in);
    stabs.push_back(st);
    strs.push_back(ss);
    raw.push_back(kmt::contents_of(in, st));
    raw_str.push_back(kmt::contents_of(in, ss));
    infos.push_back(nullptr);
    return true;
  }

  bool link(size_t i, kox_size_type *stroff = nullptr)
  {
    env.output(".stab");
    return _kox_link_section_stabs(ins[i], &sinfo, stabs[i], strs[i], &infos[i], stroff);
  }

  // Lays out and writes everything; the output's .stab and .stabstr.
  void write(bytes &st, bytes &str)
  {
    kox_section *ost = env.output(".stab");
    kox_section *ostr = env.output(".stabstr");
    env.lay_out(ost);
    env.lay_out(ostr);
    ASSERT_TRUE(env.start_output());
    for (size_t i = 0; i < ins.size(); ++i) {
      bytes c = raw[i];
      ASSERT_TRUE(_kox_write_section_stabs(env.out, &sinfo, stabs[i], &infos[i], c.data()));
    }
    ASSERT_TRUE(_kox_write_stab_strings(env.out, &sinfo));
    EXPECT_EQ(sinfo.strings, nullptr);
    std::map<std::string, bytes> written;
    ASSERT_TRUE(env.finish(written));
    st = written[".stab"];
    str = written[".stabstr"];
  }

  link_env env;
  stabs_link_info sinfo{};
  std::vector<kox *> ins;
  std::vector<kox_section *> stabs, strs;
  std::vector<void *> infos;
  std::vector<bytes> raw, raw_str;
};

// Two objects linked; REPEATED names the headers the second one repeats.
struct pair_case {
  const char *a, *b;
  std::set<std::string> repeated;
};

const pair_case pair_cases[] = {
    // common.h and nested.h differ only in file numbers; changed.h differs.
    {"merge_hdr_a.o", "merge_hdr_b.o", {"common.h", "nested.h"}},
    // A compiler's own stabs: no header brackets, shared strings only.
    {"merge_stabs_a.o", "merge_stabs_b.o", {}},
};

void PrintTo(const pair_case &c, std::ostream *os)
{
  *os << c.a << " + " << c.b;
}

class StabsPair : public ::testing::TestWithParam<pair_case> {};

TEST_P(StabsPair, MergedEntriesStringsAndOffsets)
{
  const pair_case &c = GetParam();
  stab_link L;
  ASSERT_TRUE(L.add(L.env.open(kmt::fixture(c.a)))) << koxtest::open_error();
  ASSERT_TRUE(L.add(L.env.open(kmt::fixture(c.b)))) << koxtest::open_error();
  std::vector<stab> in_a = decode(L.raw[0], L.raw_str[0]);
  std::vector<stab> in_b = decode(L.raw[1], L.raw_str[1]);
  ASSERT_EQ(in_a[0].type, 0);
  ASSERT_EQ(in_b[0].type, 0);

  ASSERT_TRUE(L.link(0));
  ASSERT_TRUE(L.link(1));
  ASSERT_NE(L.sinfo.stabstr, nullptr);
  EXPECT_EQ(L.sinfo.stabstr->owner, L.ins[0]);
  EXPECT_NE(L.sinfo.stabstr->flags & KOX_SEC_LINKER_CREATED, 0u);
  for (kox_section *s : L.strs)
    EXPECT_NE(s->flags & KOX_SEC_EXCLUDED, 0u);

  // The model: all of the first object; the second without its unit
  // header and without the bodies of repeated headers, whose N_BINCL
  // becomes N_EXCL carrying the character sum.
  std::map<std::string, uint32_t> sums;
  std::vector<stab> want = in_a;
  for (size_t i = 0; i < in_a.size(); ++i)
    if (in_a[i].type == STAB_N_BINCL) {
      sums[in_a[i].str] = header_sum(in_a, i);
      want[i].value = sums[in_a[i].str];
    }
  std::set<size_t> dropped_b{0};
  std::vector<stab> want_b = in_b;
  for (size_t i = 0; i < in_b.size(); ++i) {
    if (in_b[i].type != STAB_N_BINCL || dropped_b.count(i))
      continue;
    want_b[i].value = header_sum(in_b, i);
    if (c.repeated.count(in_b[i].str)) {
      EXPECT_EQ(want_b[i].value, sums[in_b[i].str]) << in_b[i].str;
      want_b[i].type = STAB_N_EXCL;
      std::set<size_t> body = header_body(in_b, i);
      dropped_b.insert(body.begin(), body.end());
    }
  }
  for (size_t i = 0; i < in_b.size(); ++i)
    if (!dropped_b.count(i))
      want.push_back(want_b[i]);
  if (!c.repeated.empty()) {
    EXPECT_GT(dropped_b.size(), 1u);
  }

  // Old offsets of the second object's entries.
  size_t skipped = 0;
  for (size_t i = 0; i < in_b.size(); ++i) {
    kox_vma off = static_cast<kox_vma>(i * 12);
    kox_vma expect = dropped_b.count(i) ? GONE : static_cast<kox_vma>(off - 12 * skipped);
    EXPECT_EQ(_kox_stab_section_offset(L.stabs[1], L.infos[1], off), expect) << "entry " << i;
    skipped += dropped_b.count(i);
  }
  kox_vma raw_b = static_cast<kox_vma>(L.raw[1].size());
  EXPECT_EQ(_kox_stab_section_offset(L.stabs[1], L.infos[1], raw_b + 4),
            raw_b + 4 - 12 * dropped_b.size());
  EXPECT_EQ(L.stabs[1]->size, raw_b - 12 * dropped_b.size());

  bytes ost, ostr;
  ASSERT_NO_FATAL_FAILURE(L.write(ost, ostr));
  std::vector<stab> got = decode(ost, ostr);
  want[0].value = static_cast<uint32_t>(ostr.size());
  want[0].desc = static_cast<uint16_t>(want.size() - 1);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    got[i].strx = want[i].strx = 0; // indices differ; the strings must not
    EXPECT_EQ(got[i], want[i]) << "output entry " << i;
  }

  // One shared table: the empty string first, every string once.
  ASSERT_FALSE(ostr.empty());
  EXPECT_EQ(ostr[0], 0);
  std::vector<std::string> strings;
  for (size_t at = 0; at < ostr.size(); at += strings.back().size() + 1)
    strings.emplace_back(reinterpret_cast<const char *>(ostr.data() + at));
  EXPECT_EQ(std::set<std::string>(strings.begin(), strings.end()).size(), strings.size());
  EXPECT_LT(ostr.size(), L.raw_str[0].size() + L.raw_str[1].size());
}

INSTANTIATE_TEST_SUITE_P(Kox, StabsPair, ::testing::ValuesIn(pair_cases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// A function and a static variable whose code and data the link dropped
// lose their stabs: the N_FUN, everything up to and including the closing
// N_FUN with the empty name, and the N_LCSYM.  The deleted symbols are
// named by a test of the caller's own, or found by the ELF discard pass
// from the relocations of the dropped sections.
enum class deleter { by_name, elf_discard_pass };

struct deleted_names {
  std::vector<stab> entries;
};

bool deleted_p(kox_vma value_offset, void *cookie)
{
  auto *d = static_cast<deleted_names *>(cookie);
  size_t i = value_offset / 12;
  if (value_offset % 12 != 8 || i >= d->entries.size())
    return false;
  const std::string &s = d->entries[i].str;
  return s.rfind("dead_function:", 0) == 0 || s.rfind("dead_counter:", 0) == 0;
}

std::set<size_t> dead_entries(const std::vector<stab> &in)
{
  std::set<size_t> drop;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i].str.rfind("dead_counter:", 0) == 0)
      drop.insert(i);
    if (in[i].type == STAB_N_FUN && in[i].str.rfind("dead_function:", 0) == 0) {
      size_t j = i;
      while (j < in.size() && !(j > i && in[j].type == STAB_N_FUN && in[j].strx == 0))
        drop.insert(j++);
      if (j < in.size())
        drop.insert(j);
    }
  }
  return drop;
}

class StabsDiscard : public ::testing::TestWithParam<deleter> {};

TEST_P(StabsDiscard, DeletedFunctionAndVariable)
{
  stab_link L;
  kox *in_file = L.env.open(kmt::fixture("merge_stabs_gc.o"));
  ASSERT_TRUE(L.add(in_file));
  deleted_names d{decode(L.raw[0], L.raw_str[0])};
  const std::vector<stab> &in = d.entries;
  ASSERT_TRUE(L.link(0));
  std::set<size_t> drop = dead_entries(in);
  ASSERT_GE(drop.size(), 4u) << "the fixture closes its functions with an empty N_FUN";

  auto discard = [&] {
    if (GetParam() == deleter::by_name)
      return _kox_discard_section_stabs(L.ins[0], L.stabs[0], L.infos[0], deleted_p, &d);
    return kox_elf_discard_info(L.env.out, &L.env.info);
  };
  if (GetParam() == deleter::elf_discard_pass) {
    L.stabs[0]->info_kind = sec_info_stabs;
    elf_section_data(L.stabs[0])->sec_info = L.infos[0];
    for (const char *gone : {".text.dead_function", ".bss.dead_counter"}) {
      kox_section *s = kox_get_section_by_name(in_file, gone);
      ASSERT_NE(s, nullptr) << gone;
      s->output_section = &kox_abs_section;
    }
  }
  EXPECT_TRUE(discard());
  EXPECT_FALSE(discard());
  EXPECT_EQ(L.stabs[0]->size, (in.size() - drop.size()) * 12);
  size_t skipped = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    kox_vma off = static_cast<kox_vma>(i * 12);
    EXPECT_EQ(_kox_stab_section_offset(L.stabs[0], L.infos[0], off),
              drop.count(i) ? GONE : off - 12 * skipped)
        << "entry " << i << " " << in[i];
    skipped += drop.count(i);
  }

  bytes ost, ostr;
  ASSERT_NO_FATAL_FAILURE(L.write(ost, ostr));
  std::vector<stab> got = decode(ost, ostr);
  std::vector<std::string> want_names, got_names;
  for (size_t i = 1; i < in.size(); ++i)
    if (!drop.count(i))
      want_names.push_back(in[i].str);
  for (size_t i = 1; i < got.size(); ++i)
    got_names.push_back(got[i].str);
  EXPECT_EQ(got_names, want_names);
  for (const stab &s : got)
    EXPECT_EQ(s.str.find("dead_"), std::string::npos) << s;
}

INSTANTIATE_TEST_SUITE_P(Kox, StabsDiscard,
                         ::testing::Values(deleter::by_name, deleter::elf_discard_pass),
                         [](const auto &info) {
                           return info.param == deleter::by_name ? "ByName" : "ElfDiscardPass";
                         });

// The editor's state machine on a hand-made section: a stray end of
// function outside any function goes, a kept function keeps its end.
TEST(StabsDiscardSteps, StateMachine)
{
  struct row {
    unsigned char type;
    const char *name;
    bool deleted; // what the caller's test answers for its value
    bool dropped;
  } rows[] = {
      {0, "", false, false},
      {0x64, "f.c", false, false},
      {STAB_N_FUN, "", false, true}, // end of function while outside
      {STAB_N_FUN, "live:F1", false, false},
      {0x44, "", false, false},
      {STAB_N_FUN, "", false, false}, // closes a kept function
      {STAB_N_FUN, "gone:F1", true, true},
      {0xa0, "x:p1", false, true},
      {STAB_N_STSYM, "inner:V1", false, true},
      {STAB_N_FUN, "", false, true},
      {STAB_N_STSYM, "gone_var:S1", true, true},
      {STAB_N_LCSYM, "kept_var:S1", false, false},
      {STAB_N_LCSYM, "gone_bss:S1", true, true},
  };
  std::string strtab(1, '\0');
  std::vector<stab> entries;
  for (const row &r : rows) {
    uint32_t strx = 0;
    if (*r.name) {
      strx = static_cast<uint32_t>(strtab.size());
      strtab += r.name + "\0"s;
    }
    entries.push_back({strx, r.type, 0, 0, 0, ""});
  }
  entries[0].value = static_cast<uint32_t>(strtab.size());
  elfb::builder b;
  b.add({".stab", 1, 0, 0, 0, 0, 4, 12, stab_bytes(entries)});
  b.add({".stabstr", 3, 0, 0, 0, 0, 1, 0, kmt::str_bytes(strtab)});
  stab_link L;
  ASSERT_TRUE(L.add(L.env.open_built(b)));
  ASSERT_TRUE(L.link(0));
  struct answer {
    const row *rows;
    static bool deleted(kox_vma off, void *cookie)
    {
      return static_cast<answer *>(cookie)->rows[off / 12].deleted;
    }
  } ans{rows};
  EXPECT_TRUE(_kox_discard_section_stabs(L.ins[0], L.stabs[0], L.infos[0], answer::deleted, &ans));
  size_t skipped = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    kox_vma off = static_cast<kox_vma>(i * 12);
    EXPECT_EQ(_kox_stab_section_offset(L.stabs[0], L.infos[0], off),
              rows[i].dropped ? GONE : off - 12 * skipped)
        << "row " << i;
    skipped += rows[i].dropped;
  }
}

// One object's stabs split over two sections with one string table: the
// string offset carries the place of each unit's strings, and only the
// first unit header of the link survives.
TEST(StabsUnits, StringOffsetAcrossSectionsAndUnits)
{
  // Units: "\0abc\0" (5 bytes), "\0xy\0" (4 bytes), "\0q\0" (3 bytes).
  std::string strtab = "\0abc\0\0xy\0\0q\0"s;
  std::vector<stab> first = {
      {0, 0, 0, 1, 5, ""}, {1, 0x80, 0, 0, 0, ""}, {0, 0, 0, 1, 4, ""}, {1, 0x80, 0, 0, 0, ""}};
  std::vector<stab> second = {{0, 0, 0, 1, 3, ""}, {1, 0x80, 0, 0, 0, ""}};
  elfb::builder b;
  b.add({".stab", 1, 0, 0, 0, 0, 4, 12, stab_bytes(first)});
  b.add({".stabstr", 3, 0, 0, 0, 0, 1, 0, kmt::str_bytes(strtab)});
  b.add({".stab.1", 1, 0, 0, 0, 0, 4, 12, stab_bytes(second)});
  stab_link L;
  kox *in = L.env.open_built(b);
  ASSERT_TRUE(L.add(in));
  kox_section *st2 = kox_get_section_by_name(in, ".stab.1");
  ASSERT_NE(st2, nullptr);
  kox_size_type stroff = 0;
  ASSERT_TRUE(L.link(0, &stroff));
  EXPECT_EQ(stroff, 9u);
  void *info2 = nullptr;
  st2->output_section = kox_get_section_by_name(L.env.out, ".stab");
  ASSERT_TRUE(_kox_link_section_stabs(in, &L.sinfo, st2, L.strs[0], &info2, &stroff));
  EXPECT_EQ(stroff, 12u);
  EXPECT_EQ(L.stabs[0]->size, 36u); // second unit header dropped
  EXPECT_EQ(st2->size, 12u);        // its unit header dropped too
  // Shared table: "", "abc", "xy", "q".
  EXPECT_EQ(L.sinfo.stabstr->size, 1u + 4 + 3 + 2);

  L.ins.push_back(in);
  L.stabs.push_back(st2);
  L.strs.push_back(L.strs[0]);
  L.raw.push_back(stab_bytes(second));
  L.infos.push_back(info2);
  bytes ost, ostr;
  ASSERT_NO_FATAL_FAILURE(L.write(ost, ostr));
  std::vector<stab> got = decode(ost, ostr);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].type, 0);
  EXPECT_EQ(got[0].desc, 3);
  EXPECT_EQ(got[0].value, ostr.size());
  EXPECT_EQ(got[1].str, "abc");
  EXPECT_EQ(got[2].str, "xy");
  EXPECT_EQ(got[3].str, "q");
}

// Damaged or unusable stab sections: left alone, or refused with the
// message and "Bad value"; never read out of bounds.
struct bad_stabs {
  const char *title;
  bytes stab;
  std::string strtab;
  bool str_relocs;
  bool ok;      // result of linking
  bool edited;  // section info made
  bool message; // "invalid string index" reported
};

std::vector<bad_stabs> bad_stab_cases()
{
  bytes hdr_ok = stab_bytes({{0, 0, 0, 1, 5, ""}, {1, 0x80, 0, 0, 0, ""}});
  bytes odd = hdr_ok;
  odd.resize(odd.size() - 1);
  return {
      {"a sound section", hdr_ok, "\0abc\0"s, false, true, true, false},
      {"size not a multiple of 12", odd, "\0abc\0"s, false, true, false, false},
      {"empty string section", hdr_ok, "", false, true, false, false},
      {"string section with relocations", hdr_ok, "\0abc\0"s, true, true, false, false},
      {"string index past the string section",
       stab_bytes({{0, 0, 0, 1, 5, ""}, {5, 0x80, 0, 0, 0, ""}}), "\0abc\0"s, false, false, true,
       true},
      {"string index near 2**32",
       stab_bytes({{0, 0, 0, 1, 5, ""}, {0xfffffffeu, 0x80, 0, 0, 0, ""}}), "\0abc\0"s, false,
       false, true, true},
      {"unit size pushing the next unit past the strings",
       stab_bytes({{0, 0, 0, 1, 0xfffffff0u, ""},
                   {1, 0x80, 0, 0, 0, ""},
                   {0, 0, 0, 1, 5, ""},
                   {1, 0x80, 0, 0, 0, ""}}),
       "\0abc\0"s, false, false, true, true},
      {"header body with a bad string index",
       stab_bytes({{0, 0, 0, 1, 5, ""},
                   {1, STAB_N_BINCL, 0, 0, 0, ""},
                   {77, 0x80, 0, 0, 0, ""},
                   {0, STAB_N_EINCL, 0, 0, 0, ""}}),
       "\0abc\0"s, false, false, true, true},
      {"last string without its NUL", stab_bytes({{0, 0, 0, 1, 4, ""}, {1, 0x80, 0, 0, 0, ""}}),
       "\0abc"s, false, true, true, false},
      {"header never closed",
       stab_bytes({{0, 0, 0, 1, 5, ""}, {1, STAB_N_BINCL, 0, 0, 0, ""}, {1, 0x80, 0, 0, 0, ""}}),
       "\0abc\0"s, false, true, true, false},
  };
}

void PrintTo(const bad_stabs &c, std::ostream *os)
{
  *os << c.title;
}

class StabsDamaged : public ::testing::TestWithParam<bad_stabs> {};

TEST_P(StabsDamaged, RefusedOrLeftAlone)
{
  const bad_stabs &c = GetParam();
  elfb::builder b;
  int st = b.add({".stab", 1, 0, 0, 0, 0, 4, 12, c.stab});
  int ss = b.add({".stabstr", 3, 0, 0, 0, 0, 1, 0, kmt::str_bytes(c.strtab)});
  if (c.str_relocs) {
    b.symbols.push_back({"sym", 0, 0, 0x10, static_cast<uint32_t>(st)});
    b.add_symtab();
    b.add_relocs(ss, {{0, 1, 1}});
  }
  stab_link L;
  ASSERT_TRUE(L.add(L.env.open_built(b)));
  kox_size_type size_before = L.stabs[0]->size;
  kmt::message_capture cap;
  kox_set_error(kox_error_no_error);
  EXPECT_EQ(L.link(0), c.ok);
  EXPECT_EQ(L.infos[0] != nullptr, c.edited && c.ok);
  EXPECT_EQ(cap.saw("Stabs entry has invalid string index."), c.message);
  if (c.message) {
    EXPECT_EQ(kox_get_error(), kox_error_bad_value);
  }
  if (L.infos[0] == nullptr && c.ok) {
    EXPECT_EQ(L.stabs[0]->size, size_before);
    EXPECT_FALSE(_kox_discard_section_stabs(L.ins[0], L.stabs[0], nullptr, nullptr, nullptr));
    EXPECT_EQ(_kox_stab_section_offset(L.stabs[0], nullptr, 12), 12u);
  }
  if (c.ok && c.edited) {
    bytes ost, ostr;
    ASSERT_NO_FATAL_FAILURE(L.write(ost, ostr));
    std::vector<stab> got = decode(ost, ostr);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].value, ostr.size());
    EXPECT_EQ(got[1].str, "abc");
  }
}

INSTANTIATE_TEST_SUITE_P(Kox, StabsDamaged, ::testing::ValuesIn(bad_stab_cases()),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(StabNames, KnownAndUnknownTypes)
{
  const struct {
    int type;
    const char *name;
  } rows[] = {{0x64, "SO"},   {0x01, nullptr},   {0x00, nullptr},        {0x82, "BINCL"},
              {0xc2, "EXCL"}, {0xfe, "LENG"},    {0x0a, "INDR"},         {0xff, nullptr},
              {0x24, "FUN"},  {0x1e, "WARNING"}, {0x100 | 0x64, nullptr}};
  for (const auto &r : rows) {
    const char *got = kox_get_stab_name(r.type);
    if (r.name == nullptr)
      EXPECT_EQ(got, nullptr) << r.type;
    else
      EXPECT_STREQ(got, r.name) << r.type;
  }
}

} // namespace
