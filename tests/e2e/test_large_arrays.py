"""print of large initialised arrays with no element limit: every element
comes back, runs longer than the repeat threshold fold into "<repeats N
times>" and shorter ones do not, at the extremes of the element types, to
a pipe (the listing must arrive whole) and in the formats that print
integers."""

import os
import re
import subprocess

import kivtest
from kivtest import KivTestCase

COUNT = 20000


def values():
    out, i = [], 0
    while len(out) < COUNT:
        kind = i % 5
        if kind == 0:
            out.extend([i * 37 % 1009] * (1 + i % 25))   # runs around the threshold
        elif kind == 1:
            out.extend([-2147483648, 2147483647, 0, -1])
        else:
            out.append((i * 2654435761) % 4294967296 - 2147483648)
        i += 1
    return out[:COUNT]


def parse(listing):
    body = listing[listing.index("{") + 1:listing.rindex("}")]
    result, runs = [], []
    for item in re.split(r",\s*", body.strip()):
        m = re.fullmatch(r"(\S+) <repeats (\d+) times>", item)
        if m:
            result += [int(m.group(1), 0)] * int(m.group(2))
            runs.append(int(m.group(2)))
        else:
            result.append(int(item, 0))
    return result, runs


class LargeArrays(KivTestCase):
    def setUp(self):
        super().setUp()
        self.vals = values()
        src = self.write("big.c", "int big[%d] = {%s};\nunsigned long long ull[3] = "
                         "{0, 18446744073709551615ULL, 9223372036854775808ULL};\n"
                         "long long sll[2] = {-9223372036854775807LL - 1, "
                         "9223372036854775807LL};\n"
                         "int main(void) { return big[0] + (int) ull[0] + (int) sll[0]; }\n"
                         % (COUNT, ",".join(str(v) for v in self.vals)))
        self.prog = os.path.join(self.work, "big")
        subprocess.run(["gcc", "-m32", "-g", "-gdwarf-2", "-gstrict-dwarf", "-O0",
                        "-o", self.prog, src], check=True)

    def test_every_element_comes_back(self):
        for command, fmt in (("print big", 10), ("print/x big", 16), ("print/d big", 10)):
            with self.subTest(command):
                rc, out, err = self.batch("set print elements 0\n%s\n" % command, [self.prog])
                self.assertEqual((rc, err), (0, ""))
                got, runs = parse(out)
                if fmt == 16:
                    got = [v - (1 << 32) if v >= 1 << 31 else v for v in got]
                self.assertEqual(got, self.vals)
                # The default threshold is 10: only longer runs fold.
                self.assertTrue(runs and min(runs) == 11, runs)
                self.assertTrue(out.endswith("}\n"), out[-40:])

    def test_extremes_of_64_bit_elements(self):
        rc, out, err = self.batch("print ull\nprint sll\n", [self.prog])
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(out, "$1 = {0, 18446744073709551615, 9223372036854775808}\n"
                              "$2 = {-9223372036854775808, 9223372036854775807}\n")


if __name__ == "__main__":
    kivtest.main()
