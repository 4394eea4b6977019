// Builds "ar" archives byte by byte for the tests, so that each damaged
// case can say exactly which header field is wrong.
#ifndef TESTS_KOX2_AR_BUILDER_H
#define TESTS_KOX2_AR_BUILDER_H

#include <cstdio>
#include <string>
#include <vector>

namespace arb {

using bytes = std::vector<unsigned char>;

// A 60-byte member header with the given name and size fields (written as
// they are, so a test can put anything there).
inline std::string header(const std::string &name, const std::string &size,
                          const std::string &fmag = "`\n")
{
  std::string h(60, ' ');
  h.replace(0, name.size() < 16 ? name.size() : 16, name.substr(0, 16));
  h.replace(16, 1, "0");
  h.replace(28, 1, "0");
  h.replace(34, 1, "0");
  h.replace(40, 3, "644");
  h.replace(48, size.size() < 10 ? size.size() : 10, size.substr(0, 10));
  h.replace(58, 2, fmag.substr(0, 2));
  return h;
}

struct member {
  std::string name; // the header's name field as written
  std::string data;
};

// Magic, then each member with its header and padding.
inline bytes archive(const std::vector<member> &members)
{
  std::string out = "!<arch>\n";
  for (const member &m : members) {
    out += header(m.name, std::to_string(m.data.size()));
    out += m.data;
    if (m.data.size() % 2)
      out += "\n";
  }
  return bytes(out.begin(), out.end());
}

inline std::string be32(uint32_t v)
{
  std::string s(4, 0);
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

inline std::string le32(uint32_t v)
{
  std::string s(4, 0);
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

} // namespace arb

#endif
