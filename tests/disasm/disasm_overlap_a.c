/* Unit A: a function of its own in .text and one placed ahead of every
   unit's .text, so that A's code spans unit B's. */
__attribute__((section(".text.unlikely"), noinline)) int a_far(int x)
{
  return x * 3 + 1;
}

__attribute__((noinline)) int a_near(int x)
{
  int y = a_far(x);
  return y - 2;
}
