/* Unit B: linked between A's two pieces of code. */
int a_near(int);

static __attribute__((noinline)) int b_helper(int x)
{
  {
    int z = x + 7;
    return z * 2;
  }
}

int main(void)
{
  return b_helper(a_near(4)) & 0x7f;
}
