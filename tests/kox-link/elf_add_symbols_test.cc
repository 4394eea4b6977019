// Adding the symbols of ELF objects, shared objects and archives to an ELF
// link: the merge rules between regular and shared definitions, weak and
// common symbols, TLS mismatches, a shared object named twice and the
// archive scan's treatment of commons.
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-link.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

// Both logs sit at namespace scope because the hooks below are plain functions that receive no
// fixture. SetUp empties them, so each comparison sees only what its own test caused.
std::vector<std::string> messages_elf_add_symbols, reports;

// Keeps the format string itself and ignores the arguments, so a test compares against text that
// still holds %s, %B and %A.
void record_message(const char *format, ...)
{
  messages_elf_add_symbols.emplace_back(format);
}

// The name reported is the symbol that caused the member to be pulled, not the member's file name.
bool on_member(kox_link_request *, kox *, const char *name)
{
  reports.push_back(std::string("member ") + name);
  return true;
}
bool on_dup_def(kox_link_request *, const char *name, kox *, kox_section *, kox_vma, kox *,
                kox_section *, kox_vma)
{
  reports.push_back(std::string("duplicate ") + name);
  return true;
}
// The old size is written before the new one: an entry of 4 bytes meeting one of 8 gives "common
// NAME 4 8".
bool on_dup_common(kox_link_request *, const char *name, kox *, kox_link_hash_type, kox_vma osize,
                   kox *, kox_link_hash_type, kox_vma nsize)
{
  reports.push_back(std::string("common ") + name + " " + std::to_string(osize) + " " +
                    std::to_string(nsize));
  return true;
}
// The initialiser is positional, so these three functions must stay in the order of the
// structure's fields. The remaining hooks are null; these tests only add symbols and never run a
// final link.
const kox_link_reports callbacks = {on_member, on_dup_def, on_dup_common, nullptr, nullptr, nullptr,
                                    nullptr,   nullptr,    nullptr,       nullptr, nullptr};

std::string fixture_elf_add_symbols(const char *name)
{
  return std::string(KOXLINK_FIXTURE_DIR) + "/" + name;
}

// Holds one link in progress: an output, its symbol table and the inputs opened so far. SetUp and
// TearDown must be repeatable on one object, because the first test also calls them by hand.
class ElfAddSymbols : public ::testing::Test {
 protected:
  void SetUp() override
  {
    messages_elf_add_symbols.clear();
    reports.clear();
    old_handler = kox_set_error_handler(record_message);
    out = kox_openw("/dev/null", "elf32-i386");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(kox_set_format(out, kox_object));
    info.hash = _kox_elf_link_hash_table_create(out);
    ASSERT_NE(info.hash, nullptr);
    info.callbacks = &callbacks;
  }
  void TearDown() override
  {
    // Table entries point to sections that belong to the inputs, so the table is freed before the
    // files are closed.
    _kox_generic_link_hash_table_free(info.hash);
    for (kox *f : inputs)
      kox_close(f);
    // Without this, a second TearDown on the same object would close the same files again.
    inputs.clear();
    kox_close(out);
    kox_set_error_handler(old_handler);
  }
  // Returns whether the symbols were added. A fixture that can't be opened also gives false but
  // records a failure of its own, so a test that expects false can't pass just because the file is
  // absent.
  bool add(const char *name, kox_format format = kox_object)
  {
    kox *f = koxtest::open_kox(fixture_elf_add_symbols(name), format);
    EXPECT_NE(f, nullptr) << koxtest::open_error();
    if (f == nullptr)
      return false;
    // Recorded before the symbols are added, so that TearDown closes the file even when adding
    // fails.
    inputs.push_back(f);
    return kox_elf_link_add_symbols(f, &info);
  }
  // Gives null for a name the link has not met; the lookup does not create an entry. The cast
  // relies on SetUp having made the ELF kind of table, whose entries start with the generic symbol
  // as root.
  elf_link_symbol *lookup(const char *name)
  {
    return reinterpret_cast<elf_link_symbol *>(
        kox_link_hash_lookup(info.hash, name, false, false, true));
  }
  // The file whose definition the entry holds.
  std::string definer(const char *name)
  {
    // The type is checked first because u.def only has meaning for defined and weakly defined
    // entries; a common symbol, for one, keeps its data in another member of u.
    elf_link_symbol *h = lookup(name);
    if (h == nullptr ||
        (h->root.type != kox_link_hash_defined && h->root.type != kox_link_hash_defweak))
      return "(not defined)";
    std::string f = h->root.u.def.section->owner->filename;
    // Leaves the part after the last slash. With no slash rfind gives npos, and adding 1 wraps to
    // 0, so the whole name is returned.
    return f.substr(f.rfind('/') + 1);
  }
  kox_error_handler_type old_handler;
  kox *out = nullptr;
  kox_link_request info{};
  std::vector<kox *> inputs;
};

TEST_F(ElfAddSymbols, RegularAndSharedDefinitionsInEitherOrder)
{
  struct {
    const char *first, *second;
  } orders[] = {{"koxlink_dyn_a.so", "koxlink_reg_def.o"},
                {"koxlink_reg_def.o", "koxlink_dyn_a.so"}};
  for (auto o : orders) {
    SCOPED_TRACE(std::string(o.first) + " then " + o.second);
    // Each order needs an empty symbol table. The first round merely replaces the state that the
    // framework has just set up.
    TearDown();
    SetUp();
    ASSERT_TRUE(add(o.first));
    ASSERT_TRUE(add(o.second));
    // The regular definition wins either way, without a duplicate report.
    EXPECT_EQ(definer("shared_fn"), "koxlink_reg_def.o");
    EXPECT_TRUE(lookup("shared_fn")->flags & ELF_LINK_DEF_REGULAR);
    // A weak regular definition beats a strong one of a shared object.
    EXPECT_EQ(definer("shared_data"), "koxlink_reg_def.o");
    EXPECT_EQ(lookup("shared_data")->root.type, kox_link_hash_defweak);
    EXPECT_EQ(reports, std::vector<std::string>{});
  }
}

TEST_F(ElfAddSymbols, WeakDefinitionOfTheFirstSharedObjectStays)
{
  ASSERT_TRUE(add("koxlink_dyn_a.so"));
  ASSERT_TRUE(add("koxlink_dyn_b.so"));
  EXPECT_EQ(definer("weak_fn"), "koxlink_dyn_a.so");
  EXPECT_EQ(lookup("weak_fn")->root.type, kox_link_hash_defweak);
}

TEST_F(ElfAddSymbols, UninitialisedSharedDataTakesTheLargerSize)
{
  // The smaller definition, 4 bytes, comes first, so the entry has to grow to 8 when the second
  // file arrives. In the opposite order a size that was never updated would pass as well.
  ASSERT_TRUE(add("koxlink_dyn_b.so"));
  ASSERT_TRUE(add("koxlink_dyn_a.so"));
  EXPECT_EQ(reports, std::vector<std::string>{"common shared_bss 4 8"});
  EXPECT_EQ(lookup("shared_bss")->size, 8u);
}

TEST_F(ElfAddSymbols, CommonBeatsASharedFunctionQuietly)
{
  ASSERT_TRUE(add("koxlink_reg_common.o"));
  ASSERT_TRUE(add("koxlink_dyn_a.so"));
  elf_link_symbol *h = lookup("shared_fn");
  EXPECT_EQ(h->root.type, kox_link_hash_common);
  EXPECT_EQ(messages_elf_add_symbols, std::vector<std::string>{});
}

TEST_F(ElfAddSymbols, TlsReferenceToPlainDataFails)
{
  // The plain definition has to be in the table before the TLS reference arrives. The same object
  // loads without error when it comes alone, as the last test shows.
  ASSERT_TRUE(add("koxlink_dyn_a.so"));
  EXPECT_FALSE(add("koxlink_tls_ref.o"));
  EXPECT_EQ(kox_get_error(), kox_error_bad_value);
  ASSERT_EQ(messages_elf_add_symbols.size(), 1u);
  EXPECT_EQ(messages_elf_add_symbols[0],
            "%s: TLS reference in %B mismatches non-TLS definition in %B section %A");
}

TEST_F(ElfAddSymbols, SharedObjectNamedTwiceCountsOnce)
{
  ASSERT_TRUE(add("koxlink_dyn_a.so"));
  ASSERT_TRUE(add("koxlink_dyn_a.so"));
  // Both calls succeed, but the second one must add no entry to the list of loaded shared objects
  // and report no duplicates.
  int loaded = 0;
  for (auto *l = elf_link_table(&info)->loaded; l != nullptr; l = l->next)
    ++loaded;
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(reports, std::vector<std::string>{});
}

TEST_F(ElfAddSymbols, RegularReferenceToSharedDefinitionIsDynamic)
{
  ASSERT_TRUE(add("koxlink_reg_def.o")); // refers to plain_data
  ASSERT_TRUE(add("koxlink_dyn_a.so"));
  elf_link_symbol *h = lookup("plain_data");
  EXPECT_TRUE(h->flags & ELF_LINK_REF_REGULAR);
  EXPECT_TRUE(h->flags & ELF_LINK_DEF_DYNAMIC);
  // An index of -1 means the symbol has no place in the dynamic symbol table. It needs one here,
  // since a regular object refers to it and only the shared object defines it.
  EXPECT_NE(h->dynindx, -1);
  EXPECT_TRUE(_kox_elf_dynamic_symbol_p(h, &info, false));
  EXPECT_FALSE(_kox_elf_symbol_refs_local_p(h, &info, false));
  // The executable's own definition binds locally.
  EXPECT_TRUE(_kox_elf_symbol_refs_local_p(lookup("use"), &info, false));
}

TEST_F(ElfAddSymbols, ArchiveMemberWithOnlyACommonIsNotPulled)
{
  ASSERT_TRUE(add("koxlink_reg_common.o"));
  // The table already holds a common symbol, which is no reason to pull a member that offers just
  // another common. The null lookup below confirms that none of the member's symbols were entered.
  ASSERT_TRUE(add("koxlink_ar_common.a", kox_archive));
  EXPECT_EQ(reports, std::vector<std::string>{});
  EXPECT_EQ(lookup("member_only"), nullptr);
}

TEST_F(ElfAddSymbols, ArchiveMemberDefiningAnUndefinedSymbolIsPulled)
{
  ASSERT_TRUE(add("koxlink_reg_def.o")); // calls member_only
  ASSERT_TRUE(add("koxlink_ar_common.a", kox_archive));
  EXPECT_EQ(reports, std::vector<std::string>{"member member_only"});
  EXPECT_EQ(definer("member_only"), "koxlink_ar_common.o");
}

TEST_F(ElfAddSymbols, UndefinedTlsReferenceKeepsItsType)
{
  ASSERT_TRUE(add("koxlink_tls_ref.o"));
  elf_link_symbol *h = lookup("plain_data");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->root.type, kox_link_hash_undefined);
  // No definition has been seen, so the type can only come from the reference. This is what lets a
  // later or earlier plain definition be recognised as a mismatch.
  EXPECT_EQ(h->type, 6); // STT_TLS
  EXPECT_TRUE(h->flags & ELF_LINK_REF_REGULAR_NONWEAK);
}

} // namespace
