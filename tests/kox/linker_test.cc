// The generic linker: resolution of input symbols against the link table
// (the action table), wrapping, indirect loops, the archive scan and data
// link orders.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/kox.h"
#include "kox/libkox.h"
#include "tests/kox/elf_builder.h"
#include "tests/support/kox-open.h"

namespace {

// Records the reports a link makes.
struct reports {
  std::vector<std::string> seen;
};
// The callbacks have no other route to the fixture's log. SetUp points this at the log of the
// running test, so it has to be set before any symbol is added.
reports *current;

// Returning true, here and in the other two callbacks, tells the linker to carry on, so a test can
// look at the table after a report.
bool on_member(kox_link_request *, kox *, const char *name)
{
  current->seen.push_back(std::string("member ") + name);
  return true;
}
bool on_dup_def(kox_link_request *, const char *name, kox *, kox_section *, kox_vma, kox *,
                kox_section *, kox_vma)
{
  current->seen.push_back(std::string("duplicate ") + name);
  return true;
}
// Logs both kinds as plain enum numbers, the old before the new, so expected strings depend on the
// order of the enum.
bool on_dup_common(kox_link_request *, const char *name, kox *, kox_link_hash_type old_kind,
                   kox_vma, kox *, kox_link_hash_type new_kind, kox_vma)
{
  current->seen.push_back(std::string("common ") + name + " " + std::to_string(old_kind) + " " +
                          std::to_string(new_kind));
  return true;
}

// The initialisers are positional: a callback added to the struct ahead of these would shift them.
const kox_link_reports callbacks = {on_member, on_dup_def, on_dup_common, nullptr, nullptr, nullptr,
                                    nullptr,   nullptr,    nullptr,       nullptr, nullptr};

// Drives the symbol table without any input file: one hand-made owner, with its target and format
// set directly, supplies every symbol that add enters. TearDown frees the table before the owner
// it was created from.
class Link : public ::testing::Test {
 protected:
  void SetUp() override
  {
    current = &log;
    owner = _kox_new_kox();
    owner->filename = "a.o";
    kox_find_target("elf32-i386", owner);
    owner->format = kox_object;
    text = kox_make_section_anyway(owner, ".text");
    info.hash = _kox_generic_link_hash_table_create(owner);
    info.callbacks = &callbacks;
  }
  void TearDown() override
  {
    _kox_generic_link_hash_table_free(info.hash);
    _kox_delete_kox(owner);
  }
  // Enters one symbol as if it had been read from owner. The string matters for indirect symbols,
  // where it names the target.
  bool add(const char *name, uint32_t flags, kox_section *sec, kox_vma value,
           const char *string = nullptr)
  {
    kox_link_symbol *h = nullptr;
    return _kox_generic_link_add_one_symbol(&info, owner, name, flags, sec, value, string, false,
                                            false, &h);
  }
  // With all three switches false nothing is created, so null means the name was never entered.
  kox_link_symbol *lookup(const char *name)
  {
    return kox_link_hash_lookup(info.hash, name, false, false, false);
  }
  bool on_undef_list(kox_link_symbol *h)
  {
    for (kox_link_symbol *p = info.hash->undefs; p != nullptr; p = p->und_next)
      if (p == h)
        return true;
    return false;
  }
  reports log;
  kox *owner = nullptr;
  kox_section *text = nullptr;
  kox_link_request info{};
};

TEST_F(Link, DefinitionAfterReferenceStaysOnTheUndefinedList)
{
  ASSERT_TRUE(add("f", 0, &kox_und_section, 0));
  kox_link_symbol *h = lookup("f");
  EXPECT_EQ(h->type, kox_link_hash_undefined);
  EXPECT_EQ(h->u.undef.abfd, owner);
  ASSERT_TRUE(add("f", KOX_SYM_GLOBAL, text, 8));
  EXPECT_EQ(h->type, kox_link_hash_defined);
  EXPECT_EQ(h->u.def.value, 8u);
  // The list is not pruned when a symbol becomes defined, so code that walks it has to check each
  // entry's type. The pointer h stays good because the entry is changed in place.
  EXPECT_TRUE(on_undef_list(h));
}

TEST_F(Link, StrongAndWeakDefinitions)
{
  ASSERT_TRUE(add("a", KOX_SYM_GLOBAL, text, 1));
  // A second strong definition is reported, but the call still succeeds and the first value, 1,
  // stays.
  ASSERT_TRUE(add("a", KOX_SYM_GLOBAL, text, 2));
  EXPECT_EQ(log.seen, std::vector<std::string>{"duplicate a"});
  EXPECT_EQ(lookup("a")->u.def.value, 1u);
  // With this flag the clash is accepted without a report, so the log keeps its single line.
  info.flags |= KOX_LINK_ALLOW_MULTIPLE_DEFINITION;
  ASSERT_TRUE(add("a", KOX_SYM_GLOBAL, text, 3));
  EXPECT_EQ(log.seen.size(), 1u);

  ASSERT_TRUE(add("w", KOX_SYM_WEAK, text, 4));
  ASSERT_TRUE(add("w", KOX_SYM_GLOBAL, text, 5)); // strong replaces weak silently
  EXPECT_EQ(lookup("w")->type, kox_link_hash_defined);
  EXPECT_EQ(lookup("w")->u.def.value, 5u);
  ASSERT_TRUE(add("w", KOX_SYM_WEAK, text, 6)); // weak after strong is ignored
  EXPECT_EQ(lookup("w")->u.def.value, 5u);
  EXPECT_EQ(log.seen.size(), 1u);
}

TEST_F(Link, CommonsGrowAndMeetDefinitions)
{
  ASSERT_TRUE(add("c", KOX_SYM_GLOBAL, &kox_com_section, 4));
  ASSERT_TRUE(add("c", KOX_SYM_GLOBAL, &kox_com_section, 16));
  kox_link_symbol *h = lookup("c");
  EXPECT_EQ(h->type, kox_link_hash_common);
  EXPECT_EQ(h->u.c.size, 16u);
  // The alignment follows the size, 16 being 2 to the power 4, but goes no higher: 64 would give
  // 6, and the check on "big" below expects 4.
  EXPECT_EQ(h->u.c.p->alignment_power, 4u);
  EXPECT_STREQ(h->u.c.p->section->name, "COMMON");
  ASSERT_TRUE(add("big", KOX_SYM_GLOBAL, &kox_com_section, 64));
  EXPECT_EQ(lookup("big")->u.c.p->alignment_power, 4u);

  log.seen.clear();
  ASSERT_TRUE(add("c", KOX_SYM_GLOBAL, text, 0));
  // The numbers are the old kind, common, and the new kind, defined.
  EXPECT_EQ(log.seen, std::vector<std::string>{"common c 5 3"});
  EXPECT_EQ(h->type, kox_link_hash_defined);
}

TEST_F(Link, WrappedNamesAndIndirectLoops)
{
  kox_hash_table wrap;
  ASSERT_TRUE(kox_hash_table_init(&wrap, kox_hash_newfunc));
  kox_hash_lookup(&wrap, "foo", true, true);
  info.wrap_hash = &wrap;
  // While "foo" is wrapped, a reference to it is entered as "__wrap_foo" and one to "__real_foo"
  // as "foo". The check that "foo" is absent therefore has to come before the "__real_foo"
  // reference creates it.
  ASSERT_TRUE(add("foo", 0, &kox_und_section, 0));
  EXPECT_NE(lookup("__wrap_foo"), nullptr);
  EXPECT_EQ(lookup("foo"), nullptr);
  ASSERT_TRUE(add("__real_foo", 0, &kox_und_section, 0));
  EXPECT_NE(lookup("foo"), nullptr);

  kox *aout = _kox_new_kox();
  kox_find_target("a.out-i386-linux", aout); // leading symbol character '_'
  // The leading character is taken off before the wrap table is searched and put back afterwards:
  // "_foo" becomes "foo", then "__wrap_foo", then "___wrap_foo".
  kox_link_symbol *h = kox_wrapped_link_hash_lookup(aout, &info, "_foo", true, false, false);
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->root.string, "___wrap_foo");
  _kox_delete_kox(aout);
  // The wrap table is local to this test, so it is detached before it is freed; the additions
  // below would otherwise still consult it.
  info.wrap_hash = nullptr;
  kox_hash_table_free(&wrap);

  // The first link, i1 to i2, is accepted because i2 leads nowhere yet. The second would close the
  // circle and must fail.
  ASSERT_TRUE(add("i1", KOX_SYM_INDIRECT, &kox_ind_section, 0, "i2"));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(add("i2", KOX_SYM_INDIRECT, &kox_ind_section, 0, "i1"));
  std::string msg = testing::internal::GetCapturedStderr();
  EXPECT_NE(msg.find("indirect symbol `i2' to `i1' is a loop"), std::string::npos) << msg;
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
}

// The archive scan pulls in the member that defines an undefined symbol.
TEST_F(Link, ArchiveScanAddsTheDefiningMember)
{
  std::string path = std::string(KOX_FIXTURE_DIR) + "/kox_debugrel.a";
  kox *archive = koxtest::open_kox(path, kox_archive);
  ASSERT_NE(archive, nullptr) << koxtest::open_error();
  // The reference has to be in the table before the scan, since a member is pulled in only for a
  // symbol that is still undefined.
  ASSERT_TRUE(add("kox_second", 0, &kox_und_section, 0));
  ASSERT_TRUE(_kox_generic_link_add_symbols(archive, &info));
  EXPECT_EQ(log.seen, std::vector<std::string>{"member kox_second"});
  kox_link_symbol *h = lookup("kox_second");
  EXPECT_EQ(h->type, kox_link_hash_defined);
  EXPECT_EQ(h->u.def.value, 16u);
  EXPECT_NE(lookup("kox_var"), nullptr); // the member's other symbols came too
  kox_close(archive);
}

// A data link order repeats its fill pattern, ending with a partial copy.
TEST(LinkOrders, DataFillRepeatsThePattern)
{
  elfb::temp_file out(std::vector<unsigned char>{});
  kox *abfd = kox_openw(out.path(), "elf32-i386");
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_set_format(abfd, kox_object));
  kox_section *sec = kox_make_section(abfd, ".data");
  sec->flags = KOX_SEC_HAS_CONTENTS;
  sec->size = 5;
  kox_link_order *lo = kox_new_link_order(abfd, sec);
  ASSERT_NE(lo, nullptr);
  unsigned char fill[2] = {0xab, 0xcd};
  // Five bytes from a two-byte pattern take two whole copies and one byte of a third, which covers
  // the partial case.
  lo->type = kox_data_link_order;
  lo->size = 5;
  lo->u.data.size = 2;
  lo->u.data.contents = fill;
  kox_link_request info{};
  ASSERT_TRUE(_kox_default_link_order(abfd, &info, sec, lo));
  // The ELF writer places the section after the file header.
  file_ptr at = sec->file_offset;
  ASSERT_TRUE(kox_close(abfd)); // writes the headers too; the data stays where it was laid
  FILE *f = fopen(out.path(), "rb");
  unsigned char got[5];
  ASSERT_EQ(fseek(f, static_cast<long>(at), SEEK_SET), 0);
  size_t n = fread(got, 1, sizeof got, f);
  fclose(f);
  ASSERT_EQ(n, 5u);
  const unsigned char want[5] = {0xab, 0xcd, 0xab, 0xcd, 0xab};
  EXPECT_EQ(memcmp(got, want, 5), 0);
}

} // namespace
