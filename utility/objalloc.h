// A chunked allocator for many small objects that share one lifetime.
//
// Objects are carved one after another out of fixed-size chunks; a request
// of OBJALLOC_BIG_REQUEST bytes or more gets a chunk of its own.  Nothing is
// freed one object at a time: the whole allocator goes at once
// (objalloc_free), or everything allocated from a given block onwards
// (objalloc_free_block).  There is no per-object header.
#ifndef UTILITY_OBJALLOC_H
#define UTILITY_OBJALLOC_H

#include <cstddef>

// Callers read and update the first two fields directly on the fast path.
struct objalloc {
  char *current_ptr;          // next free byte of the newest small chunk
  unsigned int current_space; // bytes free after current_ptr in that chunk
  void *chunks;               // newest chunk; small and large chunks mixed
};

namespace objalloc_detail {
// The strictest alignment an object of the host may need among pointers,
// longs and doubles, as the ABI places them inside a record: 4 on i386,
// 8 on a 64-bit host.
union widest {
  void *p;
  long l;
  double d;
};
struct probe {
  char c;
  widest w;
};
} // namespace objalloc_detail

constexpr size_t OBJALLOC_ALIGN = offsetof(objalloc_detail::probe, w);
// Bytes obtained from the system per small-object chunk.
constexpr size_t OBJALLOC_CHUNK_SIZE = 4096 - 32;
// Each chunk starts with two words: the older chunk and a saved pointer.
constexpr size_t OBJALLOC_CHUNK_HEADER_SIZE = 2 * sizeof(void *);
// Usable bytes of a fresh small-object chunk.
constexpr size_t OBJALLOC_CHUNK_SPACE = OBJALLOC_CHUNK_SIZE - OBJALLOC_CHUNK_HEADER_SIZE;
// Aligned requests at least this large get a chunk of their own.
constexpr size_t OBJALLOC_BIG_REQUEST = 512;

static_assert(OBJALLOC_CHUNK_HEADER_SIZE % OBJALLOC_ALIGN == 0,
              "blocks after the chunk header must stay aligned");

// A new allocator with its first chunk, or null when memory is short.
objalloc *objalloc_create();
// The slow path of objalloc_alloc; null when memory is short.
void *_objalloc_alloc(objalloc *o, size_t len);
// Releases every chunk and the allocator itself.
void objalloc_free(objalloc *o);
// Releases BLOCK and everything allocated after it; allocation resumes at
// BLOCK.  A block this allocator never handed out aborts the process.
void objalloc_free_block(objalloc *o, void *block);

// LEN raised to the allocation unit (0 counts as 1).  A length so large
// that rounding wraps gives 0, which the fast path never accepts.
inline size_t objalloc_align_length(size_t len)
{
  if (len == 0)
    len = 1;
  return (len + OBJALLOC_ALIGN - 1) & ~(OBJALLOC_ALIGN - 1);
}

// A block of LEN bytes, or null when memory is short.
inline void *objalloc_alloc(objalloc *o, size_t len)
{
  size_t n = objalloc_align_length(len);
  if (n != 0 && n <= o->current_space) {
    void *block = o->current_ptr;
    o->current_ptr += n;
    o->current_space -= static_cast<unsigned int>(n);
    return block;
  }
  return _objalloc_alloc(o, len);
}

#endif
