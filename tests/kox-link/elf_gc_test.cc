// Section garbage collection over compiled -ffunction-sections objects
// (what the kept sections reach stays, the rest is excluded; a kept
// .eh_frame keeps nothing; shared links ignore the request) and the
// discarding of a COMDAT group another input already supplied.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-gc.h"
#include "kox/elf-link.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

std::vector<std::string> messages_elf_gc;

// Stores the unexpanded format, which is enough to recognise a warning.
void record_message_elf_gc(const char *format, ...)
{
  messages_elf_gc.emplace_back(format);
}

// Besides the symbol table, this fixture keeps the inputs chained through info, because collection
// works on the link as a whole and is handed nothing but the output and info.
class ElfGc : public ::testing::Test {
 protected:
  void SetUp() override
  {
    messages_elf_gc.clear();
    old_handler = kox_set_error_handler(record_message_elf_gc);
    out = kox_openw("/dev/null", "elf32-i386");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(kox_set_format(out, kox_object));
    info.hash = _kox_elf_link_hash_table_create(out);
    ASSERT_NE(info.hash, nullptr);
    // This table belongs to no link or file, as its calls take no argument, so each test has to
    // create it and free it again.
    ASSERT_TRUE(kox_section_already_linked_table_init());
  }
  void TearDown() override
  {
    kox_section_already_linked_table_free();
    _kox_generic_link_hash_table_free(info.hash);
    for (kox *f : inputs)
      kox_close(f);
    kox_close(out);
    kox_set_error_handler(old_handler);
  }
  // Gives null only when the file can't be opened; a failure to add symbols is recorded but the
  // file still joins the chain.
  kox *add(const char *name)
  {
    kox *f = koxtest::open_kox(std::string(KOXLINK_FIXTURE_DIR) + "/" + name);
    EXPECT_NE(f, nullptr) << koxtest::open_error();
    if (f == nullptr)
      return nullptr;
    EXPECT_TRUE(KOX_SEND(f, link_add_symbols, (f, &info)));
    *last = f;
    // last is the address of the slot the next input goes into. It starts at info.input_kox; after
    // a is added it is a's next_link_input, so b lands behind a and the order of the calls is
    // kept.
    last = &f->next_link_input;
    inputs.push_back(f);
    return f;
  }
  // A section that doesn't exist is recorded as a failure and then counts as not excluded.
  static bool excluded(kox *f, const char *section)
  {
    kox_section *s = kox_get_section_by_name(f, section);
    EXPECT_NE(s, nullptr) << section;
    return s != nullptr && (s->flags & KOX_SEC_EXCLUDED) != 0;
  }
  kox_error_handler_type old_handler;
  kox *out = nullptr;
  kox_link_request info{};
  kox **last = &info.input_kox;
  std::vector<kox *> inputs;
};

TEST_F(ElfGc, WhatTheRootReachesStays)
{
  kox *a = add("koxlink_gc_a.o");
  kox *b = add("koxlink_gc_b.o");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The flag makes this section the root; no entry symbol is given to the collector.
  kox_get_section_by_name(a, ".text.main_entry")->flags |= KOX_SEC_KEEP;
  // Frames refer to the functions they describe. If a kept .eh_frame counted as a root,
  // .text.unused_fn would be reached and its row below would fail.
  kox_section *eh = kox_get_section_by_name(a, ".eh_frame");
  if (eh != nullptr)
    eh->flags |= KOX_SEC_KEEP; // keeps no code of its own
  ASSERT_TRUE(KOX_SEND(out, gc_sections, (out, &info)));
  // The rows for b check that marking crosses files: other_file_fn is reached from a, while
  // dead_in_b is reached from nowhere.
  struct {
    kox *file;
    const char *section;
    bool gone;
  } cases[] = {{a, ".text.main_entry", false}, {a, ".text.used_fn", false},
               {a, ".data.used_data", false},  {a, ".text.unused_fn", true},
               {a, ".data.unused_data", true}, {b, ".text.other_file_fn", false},
               {b, ".text.dead_in_b", true}};
  for (auto c : cases)
    EXPECT_EQ(excluded(c.file, c.section), c.gone) << c.section;
  // Sections that are not loaded (the comment, notes) are never collected.
  kox_section *comment = kox_get_section_by_name(a, ".comment");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->flags & KOX_SEC_EXCLUDED, 0u);
  EXPECT_EQ(messages_elf_gc, std::vector<std::string>{});
}

TEST_F(ElfGc, SharedLinksIgnoreTheRequest)
{
  info.flags = KOX_LINK_SHARED;
  kox *a = add("koxlink_gc_a.o");
  ASSERT_NE(a, nullptr);
  // The call still succeeds; ignoring the request means one warning and no section excluded.
  ASSERT_TRUE(KOX_SEND(out, gc_sections, (out, &info)));
  EXPECT_EQ(messages_elf_gc, std::vector<std::string>{"Warning: gc-sections option ignored"});
  EXPECT_FALSE(excluded(a, ".text.unused_fn"));
}

TEST_F(ElfGc, SecondCopyOfAComdatGroupIsDiscarded)
{
  kox *one = add("koxlink_comdat_1.o");
  kox *two = add("koxlink_comdat_2.o");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  // Adding symbols does not settle the groups here; this pass does. The first copy met is the one
  // kept, so one must be walked before two.
  for (kox *f : {one, two})
    for (kox_section *s = f->sections; s != nullptr; s = s->next)
      KOX_SEND(f, section_already_linked, (f, s));
  const char *code = ".text._Z13shared_inlinei";
  kox_section *kept = kox_get_section_by_name(one, code);
  kox_section *dropped = kox_get_section_by_name(two, code);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(dropped, nullptr);
  // An output section of kox_abs_section marks a dropped input section. Nothing has been placed
  // yet, so the kept copy is only required not to carry that mark.
  EXPECT_NE(kept->output_section, &kox_abs_section);
  EXPECT_EQ(dropped->output_section, &kox_abs_section);
  // The discarded group remembers the group that was kept.
  ASSERT_NE(dropped->kept_section, nullptr);
  EXPECT_EQ(dropped->kept_section->owner, one);
  // The files' own code is not in a group and stays.
  EXPECT_NE(kox_get_section_by_name(two, ".text")->output_section, &kox_abs_section);
}

} // namespace
