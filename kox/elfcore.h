// ELF core files: recognition, the notes that become register and
// auxiliary-vector pseudo-sections per thread, and the note writers used by
// the core-dump command.
#ifndef KOX_ELFCORE_H
#define KOX_ELFCORE_H

#include "kox/elf-kox.h"

// One note as the readers see it: the name (zero-terminated, at most
// namesz bytes) and the descriptor point into the buffer of the segment
// being read; descpos is the descriptor's position in the file.
struct Elf_Internal_Note {
  uint32_t namesz, descsz, type;
  const char *namedata;
  const unsigned char *descdata;
  file_ptr descpos;
};

// A reader over a note's descriptor, in the file's byte order: fields read
// past the descriptor yield 0 instead of bytes of the next note.
inline byte_reader kox_note_desc_reader(kox *abfd, const Elf_Internal_Note &n)
{
  return kox_header_reader(abfd, n.descdata, n.descsz);
}

const kox_target *kox_elf32_core_file_p(kox *abfd);
char *kox_elf32_core_file_failing_command(kox *abfd);
int kox_elf32_core_file_failing_signal(kox *abfd);
bool kox_elf32_core_file_matches_executable_p(kox *core_kox, kox *exec_kox);

// Reads the notes of a NOTE segment of SIZE bytes at OFFSET.
bool elfcore_read_notes(kox *abfd, file_ptr offset, kox_size_type size);
bool _kox_elfcore_make_pseudosection(kox *abfd, const char *name, kox_size_type size,
                                     file_ptr filepos);
char *_kox_elfcore_strndup(kox *abfd, const char *start, size_t max);

// Writers: each appends to BUF (grown with realloc; the caller frees it)
// and adds the note's length to *BUFSIZ.  Null when the buffer cannot
// grow; the size is then unchanged and the old buffer still the caller's.
char *elfcore_write_note(kox *abfd, char *buf, int *bufsiz, const char *name, int type,
                         const void *input, int size);
char *elfcore_write_prpsinfo(kox *abfd, char *buf, int *bufsiz, const char *fname,
                             const char *psargs);
char *elfcore_write_prstatus(kox *abfd, char *buf, int *bufsiz, long pid, int cursig,
                             const void *gregs);
char *elfcore_write_prfpreg(kox *abfd, char *buf, int *bufsiz, const void *fpregs, int size);
char *elfcore_write_prxfpreg(kox *abfd, char *buf, int *bufsiz, const void *xfpregs, int size);

#endif
