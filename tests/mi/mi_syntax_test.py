#!/usr/bin/env python3
"""The MI grammar reader of the tests, on records it must accept (with
what it reads from them) and records it must refuse."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mi_syntax import Malformed, Tuple, parse_line  # noqa: E402


class ReaderTest(unittest.TestCase):
    def test_accepted_records(self):
        cases = [
            ("(kiv) ", "prompt", "", None, []),
            ("^done", "result", "", "done", []),
            ('12^done,value="1"', "result", "12", "done", [("value", "1")]),
            ('^error,msg="a \\"b\\" \\\\ \\n \\303"', "result", "", "error",
             [("msg", 'a "b" \\ \n \xc3')]),
            ('3*stopped,reason="exited-normally"', "exec", "3", "stopped",
             [("reason", "exited-normally")]),
            ("^done,l=[],t={}", "result", "", "done", [("l", []), ("t", Tuple())]),
            ('^done,l=["a","b"]', "result", "", "done", [("l", ["a", "b"])]),
            ('^done,s=[frame={level="0"},frame={level="1"}]', "result", "", "done",
             [("s", [("frame", Tuple([("level", "0")])), ("frame", Tuple([("level", "1")]))])]),
            ('+download,{section=".text",section-size="10"}', "status", "", "download",
             [(None, Tuple([("section", ".text"), ("section-size", "10")]))]),
            ("^exit", "result", "", "exit", []),
        ]
        for line, kind, token, cls, results in cases:
            rec = parse_line(line)
            self.assertEqual((rec.kind, rec.token, rec.cls, rec.results),
                             (kind, token, cls, results), line)

    def test_stream_records(self):
        for line, kind, text in [('~"hello\\n"', "console", "hello\n"), ('&"x"', "log", "x"),
                                 ('@"\\e[0m\\t"', "target", "\x1b[0m\t"), ('~""', "console", "")]:
            rec = parse_line(line)
            self.assertEqual((rec.kind, rec.text), (kind, text), line)

    def test_refused_records(self):
        for line in ["", "(kiv)", "(dbg) ", "^", "^donee", "^done,", "^done,a", "^done,a=",
                     '^done,a="x"junk', '^done,a="x', '^done,a="\\q"', '^done,a="\\12"',
                     '^done,a="tab\there"', '^done,a="\xc3"', '^done,a=[x="1","2"]',
                     '^done,a={"1"}', '^done,{a="1"}', '*stopped,{a="1"}', "~hello",
                     '~"x"y', '&"unterminated', "text", "12", "abc^done"]:
            with self.assertRaises(Malformed, msg=repr(line)):
                parse_line(line)


if __name__ == "__main__":
    unittest.main()
