"""An independent reader of the machine interface's output, written from
its grammar, for the MI tests.

    output          ( out-of-band-record )* [ result-record ] prompt
    result-record   [ token ] "^" result-class ( "," result )* nl
    out-of-band     exec "*" | status "+" | notify "=" records, and
                    stream records: "~" console, "@" target, "&" log
    async-record    [ token ] prefix class ( "," result )* nl
    result          variable "=" value
    value           c-string | tuple | list
    tuple           "{}" | "{" result ( "," result )* "}"
    list            "[]" | "[" value ( "," value )* "]"
                        | "[" result ( "," result )* "]"
    stream-record   prefix c-string nl
    prompt          "(kiv) " nl

A c-string is a double-quoted text in which a backslash starts one of the
escapes \\n \\t \\" \\\\ \\e \\a \\b \\f \\r or exactly three octal digits;
raw control bytes and bytes above 0x7e never appear inside.  The download
record writes its tuple without a name ("+download,{...}"), which the
reader accepts for status records only.

parse_line(text) returns a Record or raises Malformed.
"""

import re

RESULT_CLASSES = ("done", "running", "connected", "error", "exit")
PROMPT = "(kiv) "


class Malformed(Exception):
    pass


class Record:
    """kind: 'result', 'exec', 'status', 'notify', 'console', 'target',
    'log' or 'prompt'; token (str, possibly empty); cls (the result or
    async class); results (list of (name, value) pairs, values being str,
    Tuple or list); text (the decoded text of a stream record)."""

    def __init__(self, kind, line, token="", cls=None, results=None, text=None):
        self.kind = kind
        self.line = line
        self.token = token
        self.cls = cls
        self.results = results or []
        self.text = text

    def get(self, name, default=None):
        for key, value in self.results:
            if key == name:
                return value
        return default

    def __repr__(self):
        return "Record(%s, %r)" % (self.kind, self.line)


class Tuple(list):
    """A tuple: a list of (name, value) pairs, names possibly repeated."""

    def get(self, name, default=None):
        for key, value in self:
            if key == name:
                return value
        return default

    def getall(self, name):
        return [value for key, value in self if key == name]


_ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "e": "\x1b", "a": "\a", "b": "\b",
            "f": "\f", "r": "\r"}
_VARIABLE = re.compile(r"[A-Za-z_][A-Za-z0-9_-]*")


class _Reader:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def fail(self, what):
        raise Malformed("%s at column %d of %r" % (what, self.pos, self.text))

    def peek(self):
        return self.text[self.pos] if self.pos < len(self.text) else ""

    def expect(self, char):
        if self.peek() != char:
            self.fail("expected %r" % char)
        self.pos += 1

    def at_end(self):
        return self.pos >= len(self.text)

    def c_string(self):
        self.expect('"')
        out = []
        while True:
            if self.at_end():
                self.fail("unterminated string")
            c = self.text[self.pos]
            self.pos += 1
            if c == '"':
                return "".join(out)
            if c == "\\":
                e = self.peek()
                if e in _ESCAPES:
                    out.append(_ESCAPES[e])
                    self.pos += 1
                elif re.match(r"[0-7]{3}", self.text[self.pos:self.pos + 3]):
                    out.append(chr(int(self.text[self.pos:self.pos + 3], 8)))
                    self.pos += 3
                else:
                    self.fail("bad escape")
                continue
            if ord(c) < 0x20 or ord(c) > 0x7e:
                self.fail("raw byte 0x%02x in a string" % ord(c))
            out.append(c)

    def variable(self):
        m = _VARIABLE.match(self.text, self.pos)
        if not m:
            self.fail("expected a variable name")
        self.pos = m.end()
        return m.group(0)

    def result(self):
        name = self.variable()
        self.expect("=")
        return name, self.value()

    def value(self):
        c = self.peek()
        if c == '"':
            return self.c_string()
        if c == "{":
            return self.tuple()
        if c == "[":
            return self.list()
        self.fail("expected a value")

    def tuple(self):
        self.expect("{")
        items = Tuple()
        if self.peek() == "}":
            self.pos += 1
            return items
        while True:
            items.append(self.result())
            if self.peek() == ",":
                self.pos += 1
                continue
            self.expect("}")
            return items

    def list(self):
        self.expect("[")
        items = []
        if self.peek() == "]":
            self.pos += 1
            return items
        # Either all values or all results.
        named = _VARIABLE.match(self.text, self.pos) is not None
        while True:
            if named:
                items.append(self.result())
            else:
                items.append(self.value())
            if self.peek() == ",":
                self.pos += 1
                continue
            self.expect("]")
            return items


def parse_line(line):
    """The record of one output line (without its newline)."""
    if line == PROMPT:
        return Record("prompt", line)
    if line[:1] in ("~", "@", "&"):
        r = _Reader(line)
        r.pos = 1
        text = r.c_string()
        if not r.at_end():
            r.fail("text after a stream record's string")
        kind = {"~": "console", "@": "target", "&": "log"}[line[0]]
        return Record(kind, line, text=text)
    m = re.match(r"([0-9]*)([\^*+=])", line)
    if not m:
        raise Malformed("not a record: %r" % line)
    token, prefix = m.group(1), m.group(2)
    r = _Reader(line)
    r.pos = m.end()
    cls = r.variable()
    kind = {"^": "result", "*": "exec", "+": "status", "=": "notify"}[prefix]
    if kind == "result" and cls not in RESULT_CLASSES:
        r.fail("unknown result class %r" % cls)
    results = []
    while not r.at_end():
        r.expect(",")
        if kind == "status" and r.peek() in "{[":
            results.append((None, r.value()))
        else:
            results.append(r.result())
    return Record(kind, line, token=token, cls=cls, results=results)
