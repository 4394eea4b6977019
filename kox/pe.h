// The PE image layer of the "efi-app-ia32" vector: header coders, the
// per-file record, the image checksum, private-data printing and
// import-library members.
#ifndef KOX_PE_H
#define KOX_PE_H

#include "kox/coff.h"

void pe_decode_file_header(kox *abfd, const void *src, coff_decoded_file_header *dst);
void _kox_pei_swap_aouthdr_in(kox *abfd, const void *src, coff_decoded_optional_header *dst);
unsigned _kox_pei_swap_aouthdr_out(kox *abfd, coff_decoded_optional_header *src, void *dst);
unsigned _kox_pei_only_swap_filehdr_out(kox *abfd, const coff_decoded_file_header *src, void *dst);
unsigned _kox_pei_swap_scnhdr_out(kox *abfd, const coff_decoded_section_header *src, void *dst);
const kox_target *pe_image_object_p(kox *abfd);
bool pe_new_file_record(kox *abfd);
void *pe_file_from_headers(kox *abfd, const coff_decoded_file_header *fh,
                           const coff_decoded_optional_header *oh);
bool pe_store_checksum(kox *abfd);
bool _kox_pe_kox_copy_private_kox_data_common(kox *ibfd, kox *obfd);
bool _kox_pe_kox_copy_private_section_data(kox *ibfd, kox_section *isec, kox *obfd,
                                           kox_section *osec);

// Private-data printing.
bool _kox_pe_print_private_kox_data_common(kox *abfd, void *stream);

// Import-library members (a short header in place of a whole object).
const kox_target *pe_ilf_object_p(kox *abfd);

#endif
