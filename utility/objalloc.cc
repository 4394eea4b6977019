// Chunked object allocation.  The chunk list runs from the newest chunk to
// the oldest; a large-object chunk remembers where small allocation stood
// when it was made, so releasing back to a block can restore that point.

#include "utility/objalloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct chunk_header {
  chunk_header *next; // the older chunk, null for the oldest
  char *saved_ptr;    // null for a small chunk; else current_ptr at creation
};

static_assert(sizeof(chunk_header) == OBJALLOC_CHUNK_HEADER_SIZE);

char *chunk_start(chunk_header *c)
{
  return reinterpret_cast<char *>(c);
}
char *chunk_body(chunk_header *c)
{
  return chunk_start(c) + OBJALLOC_CHUNK_HEADER_SIZE;
}
char *chunk_end(chunk_header *c)
{
  return chunk_start(c) + OBJALLOC_CHUNK_SIZE;
}
bool is_small(const chunk_header *c)
{
  return c->saved_ptr == nullptr;
}

chunk_header *head(objalloc *o)
{
  return static_cast<chunk_header *>(o->chunks);
}

void set_current(objalloc *o, char *ptr, chunk_header *small)
{
  o->current_ptr = ptr;
  o->current_space = static_cast<unsigned int>(chunk_end(small) - ptr);
}

void *alloc_large(objalloc *o, size_t n)
{
  if (n > SIZE_MAX - OBJALLOC_CHUNK_HEADER_SIZE)
    return nullptr;
  auto *c = static_cast<chunk_header *>(std::malloc(OBJALLOC_CHUNK_HEADER_SIZE + n));
  if (c == nullptr)
    return nullptr;
  c->next = head(o);
  c->saved_ptr = o->current_ptr;
  o->chunks = c;
  return chunk_body(c);
}

void *alloc_in_new_small_chunk(objalloc *o, size_t n)
{
  auto *c = static_cast<chunk_header *>(std::malloc(OBJALLOC_CHUNK_SIZE));
  if (c == nullptr)
    return nullptr;
  c->next = head(o);
  c->saved_ptr = nullptr;
  o->chunks = c;
  set_current(o, chunk_body(c), c);
  void *block = o->current_ptr;
  o->current_ptr += n;
  o->current_space -= static_cast<unsigned int>(n);
  return block;
}

// Frees chunks from the head up to (not including) STOP.
void free_chunks_until(objalloc *o, chunk_header *stop)
{
  chunk_header *c = head(o);
  while (c != stop) {
    chunk_header *next = c->next;
    std::free(c);
    c = next;
  }
  o->chunks = stop;
}

// BLOCK lies in the small chunk P.  Every chunk made after the newest small
// chunk older than the head goes; of the large chunks made while P was the
// current chunk, those made after BLOCK go and the older ones stay.
void free_back_to_small(objalloc *o, chunk_header *p, char *block, chunk_header *last_small)
{
  chunk_header *keep = last_small ? last_small->next : head(o);
  free_chunks_until(o, keep);
  chunk_header *c = head(o);
  while (c != p && reinterpret_cast<uintptr_t>(c->saved_ptr) > reinterpret_cast<uintptr_t>(block))
    c = c->next;
  free_chunks_until(o, c);
  set_current(o, block, p);
}

// BLOCK is the body of the large chunk P: everything from the head through
// P goes, and small allocation resumes where it stood when P was made.
void free_back_to_large(objalloc *o, chunk_header *p)
{
  char *saved = p->saved_ptr;
  free_chunks_until(o, p->next);
  chunk_header *s = head(o);
  while (!is_small(s))
    s = s->next;
  set_current(o, saved, s);
}

} // namespace

objalloc *objalloc_create()
{
  auto *o = static_cast<objalloc *>(std::malloc(sizeof(objalloc)));
  if (o == nullptr)
    return nullptr;
  auto *c = static_cast<chunk_header *>(std::malloc(OBJALLOC_CHUNK_SIZE));
  if (c == nullptr) {
    std::free(o);
    return nullptr;
  }
  c->next = nullptr;
  c->saved_ptr = nullptr;
  o->chunks = c;
  set_current(o, chunk_body(c), c);
  return o;
}

void *_objalloc_alloc(objalloc *o, size_t len)
{
  size_t n = objalloc_align_length(len);
  if (n == 0)
    return nullptr; // the length could not even be rounded up
  if (n <= o->current_space) {
    void *block = o->current_ptr;
    o->current_ptr += n;
    o->current_space -= static_cast<unsigned int>(n);
    return block;
  }
  if (n >= OBJALLOC_BIG_REQUEST)
    return alloc_large(o, n);
  return alloc_in_new_small_chunk(o, n);
}

void objalloc_free(objalloc *o)
{
  free_chunks_until(o, nullptr);
  std::free(o);
}

void objalloc_free_block(objalloc *o, void *block)
{
  char *b = static_cast<char *>(block);
  chunk_header *last_small = nullptr;
  for (chunk_header *c = head(o); c != nullptr; c = c->next) {
    if (is_small(c)) {
      if (chunk_start(c) < b && b < chunk_end(c)) {
        free_back_to_small(o, c, b, last_small);
        return;
      }
      last_small = c;
    } else if (b == chunk_body(c)) {
      free_back_to_large(o, c);
      return;
    }
  }
  std::fputs("objalloc_free_block: block not allocated here\n", stderr);
  std::abort();
}
