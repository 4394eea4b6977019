// Memory of the program moved one tracer word at a time.
//
// The words are aligned to their own size, so a word never reaches past the
// page of the bytes that were asked for: reading the last bytes of a mapping
// works however wide the tracer's words are, and a write puts back exactly
// the bytes it read around the new ones.

#include "server/word-memory.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t ADDRESS_SPACE = uint64_t(1) << 32;

bool in_address_space(uint64_t addr, int len)
{
  return addr < ADDRESS_SPACE && (uint64_t)len <= ADDRESS_SPACE - addr;
}

// The aligned start of the words covering [ADDR, ADDR + LEN) and their number.
uint64_t cover(const word_access &a, uint64_t addr, int len, size_t *count)
{
  uint64_t start = addr & ~(uint64_t)(a.size - 1);
  *count = (size_t)((addr + (uint64_t)len - start + a.size - 1) / a.size);
  return start;
}

} // namespace

int read_by_words(const word_access &a, uint64_t addr, unsigned char *buf, int len)
{
  if (len <= 0)
    return 0;
  if (!in_address_space(addr, len))
    return EIO;
  size_t count;
  uint64_t start = cover(a, addr, len, &count);
  std::vector<unsigned char> words(count * a.size);
  for (size_t i = 0; i < count; i++)
    if (int err = a.peek(a.context, start + i * a.size, &words[i * a.size]))
      return err;
  memcpy(buf, words.data() + (addr - start), (size_t)len);
  return 0;
}

int write_by_words(const word_access &a, uint64_t addr, const unsigned char *buf, int len)
{
  if (len <= 0)
    return 0;
  if (!in_address_space(addr, len))
    return EIO;
  size_t count;
  uint64_t start = cover(a, addr, len, &count);
  std::vector<unsigned char> words(count * a.size);
  if (int err = a.peek(a.context, start, words.data()))
    return err;
  if (count > 1) {
    size_t last = (count - 1) * a.size;
    if (int err = a.peek(a.context, start + last, &words[last]))
      return err;
  }
  memcpy(words.data() + (addr - start), buf, (size_t)len);
  for (size_t i = 0; i < count; i++)
    if (int err = a.poke(a.context, start + i * a.size, &words[i * a.size]))
      return err;
  return 0;
}
