"""The gcc -E expansions of macro_expand_cases.txt at the end of a source
file: each case is appended to the source between markers, the whole is
preprocessed, and the text between the markers is written out, one case a
line ("N<TAB>EXPANSION").

usage: macro_expand_oracle.py CC INCLUDE_DIR SOURCE CASES OUT
"""

import re
import subprocess
import sys


def main():
    cc, include, source, cases_path, out_path = sys.argv[1:6]
    cases = [c for c in open(cases_path).read().splitlines() if c.strip()]
    text = open(source).read() + "\n"
    for i, case in enumerate(cases):
        text += "@%d@ %s @@\n" % (i, case)
    pre = subprocess.run([cc, "-E", "-P", "-I", include, "-x", "c", "-"], input=text,
                         capture_output=True, text=True, check=True).stdout
    found = dict((int(m.group(1)), m.group(2).strip())
                 for m in re.finditer(r"@(\d+)@(.*?)@@", pre))
    with open(out_path, "w") as out:
        for i in range(len(cases)):
            out.write("%d\t%s\n" % (i, found[i]))


if __name__ == "__main__":
    main()
