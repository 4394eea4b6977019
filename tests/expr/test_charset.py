"""Host and target character sets: selection and its refusals, and
characters translated both ways as literals are read and printed."""

import exprtest
import kivtest

SESSION = [
    ("show charset",
     "The current host and target character set is `ISO-8859-1'."),
    # Every byte is itself while both sets are ISO-8859-1.
    ("print (char) 0xc1", "-63 '\xc1'"),
    ("print '\\0'", "0 '\\0'"),
    ("print '\\377' == (char) 255", "1"),
    ("set target-charset EBCDIC-US", ""),
    ("show charset",
     "The current host character set is `ISO-8859-1'.\n"
     "The current target character set is `EBCDIC-US'."),
    ("show target-charset", 'The target character set is "EBCDIC-US".'),
    # Target bytes print as their host characters, literals become
    # target bytes.
    ("print (char) 0xc1", "-63 'A'"),
    ("print 'A'", "-63 'A'"),
    ("print 'a' - 'A'", "-64"),
    ("print '0'", "-16 '0'"),
    ("print ' '", "64 ' '"),
    ("print '\\n'", "37 '\\n'"),
    ("print (char) 0x25", "37 '\\n'"),
    # No host counterpart: octal.
    ("print (char) 0xfe", "-2 '\\376'"),
    ("print '['", "There is no character corresponding to `[' in the target "
                  "character set `EBCDIC-US'."),
    ("print \"a[\"", "There is no character corresponding to `[' in the "
                     "target character set `EBCDIC-US'."),
    ("set target-charset IBM1047", ""),
    ("print '['", "-83 '['"),
    ("print '^'", "95 '^'"),
    # Only ASCII supersets serve as the host set; a refusal changes
    # nothing.
    ("set host-charset EBCDIC-US", 'Undefined item: "EBCDIC-US".'),
    ("show host-charset", 'The host character set is "ISO-8859-1".'),
    ("set charset IBM1047", 'Undefined item: "IBM1047".'),
    ("set charset ASCII", ""),
    ("show charset", "The current host and target character set is `ASCII'."),
    ("print (char) 0xe9", "-23 '\\351'"),
    ("print '\\351'", "-23 '\\351'"),
    ("set host-charset ISO-8859-1", ""),
    ("print (char) 0xe9", "-23 '\\351'"),
    ("print '\xe9'", "There is no character corresponding to `\xe9' in the "
                     "target character set `ASCII'."),
    ("set target-charset ISO-8859-1", ""),
    ("print '\xe9'", "-23 '\xe9'"),
    ("set charset", 'Requires an argument. Valid arguments are ASCII, '
                    'ISO-8859-1.'),
]


class Charset(kivtest.KivTestCase):
    def test_session(self):
        got = exprtest.answers(self, [c for c, _ in SESSION])
        self.assertEqual(list(zip([c for c, _ in SESSION], got)), SESSION)


if __name__ == "__main__":
    kivtest.main()
