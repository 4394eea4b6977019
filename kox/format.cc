// Format detection: every vector is asked whether it recognises a file as
// the requested kind; the answers are ranked and the handle settles on one
// vector or the file is reported unrecognised or ambiguous.
#include <cstdlib>
#include <cstring>

#include "kox/libkox.h"

bool kox_check_format(kox *abfd, kox_format format)
{
  return kox_check_format_matches(abfd, format, nullptr);
}

namespace {

// Puts the handle back as it was before detection and reports CODE.
bool detection_failed(kox *abfd, const kox_target *save, const kox_target **matching_vector,
                      kox_error_type code)
{
  abfd->target_vector = save;
  abfd->format = kox_unknown;
  free(matching_vector);
  kox_set_error(code);
  return false;
}

// The chosen vector of a weak match refused the file, so the handle holds
// none of its state (an archive without its map and member table, which the
// member walk would then trip over).  Its check runs once more, told to
// take the members as they are.
bool settle_weak_match(kox *abfd, const kox_target *save)
{
  abfd->accept_foreign_members = true;
  const kox_target *targ = nullptr;
  if (kox_seek(abfd, 0, SEEK_SET) == 0)
    targ = KOX_SEND_FMT(abfd, check_format, (abfd));
  abfd->accept_foreign_members = false;
  if (targ == nullptr)
    return detection_failed(abfd, save, nullptr, kox_error_file_not_recognized);
  abfd->target_vector = targ;
  return true;
}

} // namespace

bool kox_check_format_matches(kox *abfd, kox_format format, char ***matching)
{
  if ((abfd->direction != read_direction && abfd->direction != both_direction) ||
      abfd->format > kox_core || format > kox_core) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  if (abfd->format != kox_unknown)
    return abfd->format == format;

  const kox_target *save_targ = abfd->target_vector;
  const size_t entries = _kox_target_vector_entries;
  const kox_target **matching_vector = nullptr;
  if (matching != nullptr) {
    *matching = nullptr;
    matching_vector =
        static_cast<const kox_target **>(kox_malloc(2 * entries * sizeof(kox_target *)));
    if (matching_vector == nullptr)
      return false;
  }
  abfd->format = format;

  const kox_target *right_targ = nullptr;
  int match_count = 0;
  if (!abfd->default_target_used) {
    if (kox_seek(abfd, 0, SEEK_SET) != 0)
      return detection_failed(abfd, save_targ, matching_vector, kox_get_error());
    right_targ = KOX_SEND_FMT(abfd, check_format, (abfd));
    if (right_targ != nullptr) {
      abfd->target_vector = right_targ;
      free(matching_vector);
      return true;
    }
    if (format == kox_archive && save_targ == &binary_vec)
      return detection_failed(abfd, save_targ, matching_vector, kox_error_file_not_recognized);
  }

  const kox_target *ar_right_targ = nullptr;
  int ar_match_index = static_cast<int>(entries);
  right_targ = nullptr;
  for (const kox_target *const *target = kox_target_vector; *target != nullptr; ++target) {
    if (*target == &binary_vec)
      continue;
    abfd->target_vector = *target;
    if (kox_seek(abfd, 0, SEEK_SET) != 0)
      return detection_failed(abfd, save_targ, matching_vector, kox_get_error());
    kox_set_error(kox_error_wrong_format);
    const kox_target *temp = KOX_SEND_FMT(abfd, check_format, (abfd));
    if (temp != nullptr) {
      if (temp == kox_default_vector[0]) {
        abfd->target_vector = temp;
        free(matching_vector);
        return true;
      }
      right_targ = temp;
      if (matching_vector != nullptr)
        matching_vector[match_count] = temp;
      ++match_count;
    } else if (kox_get_error() == kox_error_wrong_format) {
      continue;
    } else if (kox_get_error() == kox_error_wrong_object_format ||
               kox_get_error() == kox_error_file_ambiguously_recognized) {
      if (matching_vector != nullptr)
        matching_vector[ar_match_index] = *target;
      ++ar_match_index;
      if (ar_right_targ != kox_default_vector[0])
        ar_right_targ = *target;
    } else {
      return detection_failed(abfd, save_targ, matching_vector, kox_get_error());
    }
  }

  // Only weak matches: their checks refused the file and left no state.
  const bool weak_only = match_count == 0;
  if (match_count == 0) {
    if (ar_right_targ != nullptr && ar_right_targ == kox_default_vector[0]) {
      right_targ = ar_right_targ;
      match_count = 1;
    } else {
      match_count = ar_match_index - static_cast<int>(entries);
      right_targ = ar_right_targ;
      if (matching_vector != nullptr && match_count > 1)
        memmove(matching_vector, matching_vector + entries,
                static_cast<size_t>(match_count) * sizeof(kox_target *));
    }
  }

  if (match_count > 1 && matching_vector != nullptr) {
    for (const kox_target *const *assoc = kox_associated_vector; *assoc != nullptr; ++assoc) {
      for (int i = 0; i < match_count; ++i) {
        if (matching_vector[i] == *assoc) {
          right_targ = *assoc;
          match_count = 1;
          break;
        }
      }
      if (match_count == 1)
        break;
    }
  }

  if (match_count == 1) {
    abfd->target_vector = right_targ;
    free(matching_vector);
    if (weak_only)
      return settle_weak_match(abfd, save_targ);
    return true;
  }
  if (match_count == 0)
    return detection_failed(abfd, save_targ, matching_vector, kox_error_file_not_recognized);

  abfd->target_vector = save_targ;
  abfd->format = kox_unknown;
  kox_set_error(kox_error_file_ambiguously_recognized);
  if (matching != nullptr) {
    matching_vector[match_count] = nullptr;
    // The caller gets the same array holding the vectors' names.
    auto **names = reinterpret_cast<const char **>(matching_vector);
    for (int i = 0; i < match_count; ++i)
      names[i] = matching_vector[i]->name;
    *matching = const_cast<char **>(names);
  }
  return false;
}

bool kox_set_format(kox *abfd, kox_format format)
{
  if ((abfd->direction != no_direction && abfd->direction != write_direction) ||
      abfd->format > kox_core || format > kox_core) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  if (abfd->format != kox_unknown)
    return abfd->format == format;
  abfd->format = format;
  if (!KOX_SEND_FMT(abfd, set_format, (abfd))) {
    abfd->format = kox_unknown;
    return false;
  }
  return true;
}

const char *kox_format_string(kox_format format)
{
  switch (format) {
  case kox_unknown: return "unknown";
  case kox_object: return "object";
  case kox_archive: return "archive";
  case kox_core: return "core";
  default: return "invalid";
  }
}

bool kox_preserve_save(kox *abfd, kox_preserve *preserve)
{
  preserve->format_data = abfd->format_data;
  preserve->arch_info = abfd->architecture;
  preserve->flags = abfd->flags;
  preserve->sections = abfd->sections;
  preserve->section_last = abfd->section_last_link;
  preserve->section_count = abfd->section_count;
  preserve->section_htab = abfd->section_table;
  if (!kox_hash_table_init(&abfd->section_table, kox_section_hash_newfunc)) {
    abfd->section_table = preserve->section_htab;
    return false;
  }
  abfd->format_data = nullptr;
  abfd->architecture = &kox_default_arch_struct;
  abfd->flags &= KOX_CONTENTS_IN_MEMORY;
  abfd->sections = nullptr;
  abfd->section_last_link = &abfd->sections;
  abfd->section_count = 0;
  preserve->marker = nullptr;
  return true;
}

void kox_preserve_restore(kox *abfd, kox_preserve *preserve)
{
  kox_hash_table_free(&abfd->section_table);
  abfd->format_data = preserve->format_data;
  abfd->architecture = preserve->arch_info;
  abfd->flags = preserve->flags;
  abfd->section_table = preserve->section_htab;
  abfd->sections = preserve->sections;
  abfd->section_last_link = preserve->section_last;
  abfd->section_count = preserve->section_count;
  if (preserve->marker != nullptr) {
    kox_release(abfd, preserve->marker);
    preserve->marker = nullptr;
  }
}

void kox_preserve_finish(kox *, kox_preserve *preserve)
{
  kox_hash_table_free(&preserve->section_htab);
}
