// Links the exception frames of i386 objects through the library's frame
// editor and writes the result, for comparison with llvm-dwarfdump:
//   koxlink-probe [--shared] [--discard SECTION]... OUT OBJECT...
// prints whether discarding changed anything, the addresses of the output
// ".eh_frame" and ".eh_frame_hdr", and the header's bytes in hex.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/kox-link/link_harness.h"

int main(int argc, char **argv)
{
  int i = 1;
  uint32_t flags = 0;
  std::vector<std::string> discard;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    if (strcmp(argv[i], "--shared") == 0)
      flags |= KOX_LINK_SHARED;
    else if (strcmp(argv[i], "--discard") == 0 && i + 1 < argc)
      discard.push_back(argv[++i]);
  }
  if (argc - i < 2) {
    fprintf(stderr, "usage: koxlink-probe [--shared] [--discard SECTION]... OUT OBJECT...\n");
    return 2;
  }
  koxlink::harness h(argv[i++]);
  h.discard = discard;
  for (; i < argc; ++i)
    if (!h.add_input(argv[i]))
      break;
  if (!h.error.empty() || !h.setup(flags)) {
    fprintf(stderr, "koxlink-probe: %s\n", h.error.c_str());
    return 1;
  }
  bool changed = kox_elf_discard_info(h.out, &h.info);
  if (!h.finish()) {
    fprintf(stderr, "koxlink-probe: %s\n", h.error.c_str());
    return 1;
  }
  koxlink::bytes hdr, eh;
  kox_vma hdr_vma = 0, eh_vma = 0;
  if (!h.read_output(".eh_frame_hdr", &hdr, &hdr_vma) ||
      !h.read_output(".eh_frame", &eh, &eh_vma)) {
    fprintf(stderr, "koxlink-probe: no header in the output\n");
    return 1;
  }
  printf("changed %d\neh_vma %#x\nhdr_vma %#x\nhdr ", changed ? 1 : 0, eh_vma, hdr_vma);
  for (unsigned char c : hdr)
    printf("%02x", c);
  printf("\n");
  // The output stays for the caller to inspect.
  h.keep_output = true;
  return 0;
}
