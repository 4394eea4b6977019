// "ar" archives: recognition, the symbol map (BSD and COFF layouts), the
// long-name table, member handles kept in a per-archive cache, and writing.
#ifndef KOX_ARCHIVE_H
#define KOX_ARCHIVE_H

#include "kox/kox.h"

struct map_symbol {
  const char *name;
  file_ptr file_offset;
};

struct archive_member_cache;

struct archive_data {
  file_ptr first_file_pos;
  archive_member_cache *member_cache;
  void *output_head;
  map_symbol *map_symbols;
  uint32_t map_symbol_count;
  char *long_name_table;
  uint32_t long_name_size;
  int32_t map_timestamp;
  file_ptr map_date_position;
  void *format_private;
  // The member cache's last entry and an index of its entries by position
  // (open addressing; the slot count is 0 or a power of two), so that
  // walking an archive of many members stays linear.
  archive_member_cache *member_cache_tail;
  archive_member_cache **member_slots;
  uint32_t member_slot_count;
  uint32_t member_count;
};

struct member_header_data {
  char *raw_header;
  kox_size_type data_size;
  char *name;
};

inline archive_data *kox_ardata(const kox *abfd)
{
  return static_cast<archive_data *>(abfd->format_data);
}
inline member_header_data *kox_member_header(const kox *abfd)
{
  return static_cast<member_header_data *>(abfd->member_header);
}

const kox_target *kox_generic_archive_p(kox *abfd);
bool kox_slurp_armap(kox *abfd);
bool _kox_slurp_extended_name_table(kox *abfd);
void *_kox_generic_read_ar_hdr(kox *abfd);
member_header_data *_kox_generic_read_ar_hdr_mag(kox *abfd, const char *mag);
kox *_kox_get_elt_at_filepos(kox *archive, file_ptr filepos);
kox *_kox_generic_get_elt_at_index(kox *abfd, long index);
kox *kox_openr_next_archived_file(kox *archive, kox *last_file);
kox *kox_generic_openr_next_archived_file(kox *archive, kox *last_file);
long kox_get_next_mapent(kox *abfd, long prev, map_symbol **entry);
int kox_generic_stat_arch_elt(kox *abfd, struct stat *buf);
kox *_kox_look_for_kox_in_cache(kox *arch_kox, file_ptr filepos);
bool _kox_add_kox_to_archive_cache(kox *arch_kox, file_ptr filepos, kox *new_elt);
kox *_kox_create_empty_archive_element_shell(kox *obfd);
// Closes every member the archive opened; called when the archive closes.
void _kox_archive_close_members(kox *abfd);

bool _kox_generic_mkarchive(kox *abfd);
bool kox_set_archive_head(kox *output, kox *new_head);
bool _kox_write_archive_contents(kox *arch);
bool _kox_archive_bsd_construct_extended_name_table(kox *abfd, char **tabloc, kox_size_type *tablen,
                                                    const char **name);
bool _kox_archive_coff_construct_extended_name_table(kox *abfd, char **tabloc,
                                                     kox_size_type *tablen, const char **name);
void kox_dont_truncate_arname(kox *abfd, const char *pathname, char *arhdr);
void kox_bsd_truncate_arname(kox *abfd, const char *pathname, char *arhdr);
void kox_vel_truncate_arname(kox *abfd, const char *pathname, char *arhdr);
bool bsd_write_armap(kox *arch, unsigned elength, void *map, unsigned orl_count, int stridx);
bool coff_write_armap(kox *arch, unsigned elength, void *map, unsigned symbol_count, int stridx);
bool _kox_archive_bsd_update_armap_timestamp(kox *arch);
char *kox_special_undocumented_glue(kox *abfd, const char *filename);

// Fills the archive slots of an archive-capable vector: COFF-style maps
// and long names (the ELF vectors).
void _kox_archive_fill_coff_vector(kox_target *v);

#endif
