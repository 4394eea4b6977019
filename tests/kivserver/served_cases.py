"""Sessions with a real kivserver serving real i386 programs, shared by the
host test (kivserver_live.py) and the VM test (tests/vm/test_kivserver.py):
memory writes of every size at every offset read back around them, the
words at the very end of the stack, kiv's break/finish/step session, two
threads meeting at one breakpoint, calls into a position-independent
program, the thread list after a thread took a joined one's place, and a
detach from three threads at one breakpoint.  Each session function talks to a
server and returns what it saw; each check function takes that and a
unittest.TestCase.  A client is a tests/vm/test_kivserver.py Client."""
import re
import socket
import subprocess

# Writes of 1, 2, 4 and 8 bytes at every offset into an 8-byte word (so at
# every offset mod 4 into either half of a 64-bit host's word), each in a
# 32-byte slot of the fixture's window of its own, at slot + 8 + offset.
WRITES = [(size, offset) for size in (1, 2, 4, 8) for offset in range(8)]
SLOT = 32


def free_port():
    """A port of 127.0.0.1 that nothing listens on now."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def symbol(path, name):
    out = subprocess.run(["llvm-nm", path], capture_output=True, text=True, check=True).stdout
    return int(re.search(r"^([0-9a-f]+) \S %s$" % re.escape(name), out, re.M).group(1), 16)


def auxv(client):
    data = b""
    while True:
        r = client.ask("qPart:auxv:read::%x,100" % len(data))
        if r in ("OK", "E01"):
            break
        data += bytes.fromhex(r)
    return {int.from_bytes(data[i:i + 4], "little"): int.from_bytes(data[i + 4:i + 8], "little")
            for i in range(0, len(data) - 7, 8)}


def memory_session(client, fixture, served_path):
    """Writes through the server, each read back with the slot around it.
    SERVED_PATH is the program's name as the server started it (the end of
    its stack is found from it)."""
    window = symbol(fixture, "window")
    r = {"stop": client.ask("?"), "writes": []}
    for k, (size, offset) in enumerate(WRITES):
        slot = window + SLOT * k
        before = client.ask("m%x,%x" % (slot, SLOT))
        addr = slot + 8 + offset
        old = bytes.fromhex(before)[8 + offset:8 + offset + size]
        new = bytes(b ^ 0xff for b in old)
        reply = client.ask("M%x,%x:%s" % (addr, size, new.hex()))
        after = client.ask("m%x,%x" % (slot, SLOT))
        r["writes"].append((size, offset, before, new.hex(), reply, after))
    # The end of the stack: the program's name and the kernel's null
    # pointer (4 or 8 bytes, the kernel's width) close it at a page end.
    name_end = auxv(client)[31] + len(served_path) + 1  # AT_EXECFN
    end = (name_end + 4095) & ~4095
    r["stack_gap"] = end - name_end
    r["last_word"] = client.ask("m%x,4" % (end - 4))
    r["last_8"] = client.ask("m%x,8" % (end - 8))
    r["write_last"] = client.ask("M%x,4:00000000" % (end - 4))
    r["write_last_2"] = client.ask("M%x,2:0000" % (end - 3))
    r["past_end"] = client.ask("m%x,4" % end)
    # An i386 program has 32-bit addresses: one beyond them names nothing,
    # not the address it would wrap to.
    r["beyond"] = client.ask("m%x,4" % (window + (1 << 32)))
    r["write_beyond"] = client.ask("M%x,1:00" % (window + (1 << 32)))
    r["window_after_beyond"] = client.ask("m%x,1" % window)
    r["window_first"] = r["writes"][0][2][:2]
    client.sock.sendall(b"$k#6b")
    client.close()
    return r


def check_memory(t, r):
    t.assertTrue(r["stop"].startswith("T05"), r["stop"])
    for size, offset, before, new, reply, after in r["writes"]:
        with t.subTest(size=size, offset=offset):
            t.assertEqual(reply, "OK")
            start = 8 + offset
            expect = before[:2 * start] + new + before[2 * (start + size):]
            t.assertEqual(after, expect, "write of %d at offset %d" % (size, offset))
    t.assertIn(r["stack_gap"], (4, 8))
    t.assertEqual(r["last_word"], "00000000")
    t.assertRegex(r["last_8"], r"^[0-9a-f]{8}00000000$")
    t.assertEqual(r["write_last"], "OK")
    t.assertEqual(r["write_last_2"], "OK")
    t.assertEqual(r["past_end"], "E01")
    t.assertEqual(r["beyond"], "E01")
    t.assertEqual(r["write_beyond"], "E01")
    t.assertEqual(r["window_after_beyond"], r["window_first"])


# kiv's session on the memory fixture.  The same script runs on the native
# target, where "target remote" is replaced by "run".  Lines are not
# wrapped: the expectations hold whatever the length of the build's path.
KIV_MEMORY = """set width 0
break sum
continue
print v[0]@4
set var v[1] = 99
print v[0]@4
print v[2]
finish
step
step
print x
next
next
continue
"""

# What kiv shows for it, served or native: one pattern per line, in order.
KIV_MEMORY_EXPECT = [
    r"^Breakpoint 1 at 0x[0-9a-f]+: file \S*kivserver_memory\.c, line \d+\.$",
    r"^Breakpoint 1, sum \(\) at \S*kivserver_memory\.c:\d+$",
    r"^\$1 = \{10, 20, 30, 40\}$",
    r"^\$2 = \{10, 99, 30, 40\}$",
    r"^\$3 = 30$",
    r"^0x[0-9a-f]+ in main \(\) at \S*kivserver_memory\.c:\d+$",
    r"^Value returned is \$4 = 179$",
    r"^twice \(x=179\) at \S*kivserver_memory\.c:\d+$",
    r"^\$5 = 179$",
    r"^Program exited with code 0146\.$",
]


# Resuming from a stop: a watchpoint set at a breakpoint sees the write of
# the first instruction stepped off it (77 is what the slot held before),
# and the frame a signal interrupted has the flags its context saved
# (0x246, set by the program just before the signal).
KIV_RESUME = """set width 0
break bump
continue
watch local
continue
continue
delete
handle SIGUSR1 nostop noprint
break live-resume.c:38
continue
frame 2
print/x $eflags
print/x saved_eflags
continue
"""
KIV_RESUME_EXPECT = [
    r"^Breakpoint 1 at 0x[0-9a-f]+: file \S*live-resume\.c, line 27\.$",
    r"^Breakpoint 1, bump \(\) at \S*live-resume\.c:27$",
    r"^(Hardware w|W)atchpoint 2: local$",
    r"^Old value = 77$",
    r"^New value = 5$",
    r"^bump \(\) at \S*live-resume\.c:28$",
    r"^Old value = 5$",
    r"^New value = 6$",
    r"^Breakpoint 3, on_usr1 \(sig=10, ",
    r"^#2  0x[0-9a-f]+ in send_with_flags \(\) at \S*live-resume\.c:\d+$",
    r"^\$1 = 0x246$",
    r"^\$2 = 0x246$",
    r"^Program exited normally\.$",
]


def kiv_lines(out):
    """kiv's output lines that a session's expectations are about: source
    lines and the debugger's chatter about threads and libraries left out."""
    keep = []
    for line in out.splitlines():
        if re.match(r"^\d+\t", line) or line.startswith("["):
            continue
        if line.strip() == "" or line.startswith("Using host libthread_db") \
                or line.startswith("warning: Could not load shared library"):
            continue
        keep.append(line)
    return keep


def check_kiv_lines(t, out, patterns):
    lines = kiv_lines(out)
    i = 0
    for p in patterns:
        while i < len(lines) and not re.search(p, lines[i]):
            t.assertNotRegex(lines[i], r"signal|Error|error", out)
            i += 1
        t.assertLess(i, len(lines), "no line matching %r in:\n%s" % (p, out))
        i += 1


# Two threads at one breakpoint.  First set after the threads run: both
# hit it, the first is reported, the breakpoint is deleted with the
# second's stop still pending, and both go on.  Then set before the
# threads start: it stops in a new thread.
KIV_BOTH_AFTER = """break all_started
continue
break both_hit
continue
delete
continue
"""
KIV_BOTH_BEFORE = """break both_hit
continue
info threads
continue
delete
continue
"""


def joined(out):
    """OUT with the source positions that kiv wraps onto a line of their
    own joined to their line."""
    return re.sub(r"\n\s+at ", " at ", out)


def check_both_after(t, out):
    out = joined(out)
    t.assertRegex(out, r"(?m)^Breakpoint 2, both_hit \(n=[12]\) at ")
    t.assertNotIn("SIGTRAP", out)
    t.assertNotIn("signal", out)
    t.assertIn("Program exited with code 03.", out)


def check_both_before(t, out):
    out = joined(out)
    hits = re.findall(r"(?m)^Breakpoint 1, both_hit \(n=([12])\) at ", out)
    t.assertEqual(sorted(hits), ["1", "2"], out)
    # The thread that stopped is not the initial one, which waits in main
    # or pthread_join.
    rows = re.findall(r"(?m)^([* ]) +\d+ +Thread (-?\d+) +(?:0x[0-9a-f]+ in )?(\w+) ", out)
    current = [r for r in rows if r[0] == "*"]
    t.assertEqual([r[2] for r in current], ["both_hit"], out)
    t.assertGreaterEqual(len(rows), 2, out)
    t.assertNotIn("SIGTRAP", out)
    t.assertNotIn("signal", out)
    t.assertIn("Program exited with code 03.", out)


# Calls into a position-independent program (kivserver_pie), served or
# native (where "continue" becomes "run").  The first part calls twice
# around a "next", shows where the program and its entry point lie, and
# ends with a call made after the program unmapped the page of its entry
# point, where a call's return breakpoint goes: that call fails.  The
# second part shows the session going on with nothing of that call left
# (and the watchpoint that the call held off enabled again).
KIV_PIE_CALLS = """set width 0
break main
continue
print square(5)
next
print square(6)
info files
break unmap_entry
continue
finish
watch calls
print square(7)
"""
KIV_PIE_AFTER = """print calls
maint info breakpoints
delete
next
next
print total
maint info breakpoints
continue
"""


def check_pie_calls(t, out, err):
    """OUT and ERR of KIV_PIE_CALLS and KIV_PIE_AFTER run in one kiv."""
    out = joined(out)
    t.assertRegex(out, r"(?m)^\$1 = 25$")
    t.assertRegex(out, r"(?m)^\$2 = 36$")
    # The executable's sections and entry point where the program lies:
    # the entry point starts its page of its own, main is in .text.
    entry = re.search(r"(?m)^\tEntry point: 0x([0-9a-f]+)$", out)
    page = re.search(r"(?m)^\t0x([0-9a-f]+) - 0x[0-9a-f]+ is \.entry_page$", out)
    text = re.search(r"(?m)^\t0x([0-9a-f]+) - 0x([0-9a-f]+) is \.text$", out)
    stop = re.search(r"(?m)^Breakpoint 1, main \(\) at ", out)
    main = re.findall(r"(?m)^Breakpoint 1 at 0x([0-9a-f]+): file ", out[:stop.start()]
                      if stop else out)
    for m in (entry, page, text, stop):
        t.assertIsNotNone(m, out)
    entry = int(entry.group(1), 16)
    t.assertEqual(int(page.group(1), 16), entry, out)
    t.assertGreaterEqual(entry, 0x10000, out)
    t.assertTrue(main, out)
    t.assertTrue(int(text.group(1), 16) <= int(main[-1], 16) < int(text.group(2), 16), out)
    # The call after the unmapping fails where its breakpoint would go,
    # and only that command fails.
    t.assertIn("Cannot insert breakpoint 0.\nError accessing memory address 0x%x: " % entry,
               err)
    t.assertEqual(err.count("Cannot insert breakpoint"), 1, err)
    t.assertEqual(err.count("Error in sourced command file"), 1, err)
    # square(5), square(6), then the program's own square(3) and square(4).
    t.assertRegex(out, r"(?m)^\$3 = 4$")
    t.assertNotRegex(out, r"(?m)^0 +call dummy")
    t.assertRegex(out, r"(?m)^3 +(hw )?watchpoint +keep +y +calls$")
    t.assertRegex(out, r"(?m)^\$4 = 29$")
    t.assertIn("Program exited with code 035.", out)


# Threads of kivserver_lwps.  "list": a thread created and joined, whose
# descriptor the next one takes, then two threads alive while the initial
# one is at a breakpoint: all three are listed.
KIV_LWPS_LIST = """set width 0
break all_alive
continue
info threads
continue
"""
# "detach": the three threads let go by a barrier into one breakpoint; a
# detach there lets every one of them run the program to its end.
KIV_LWPS_DETACH = """set width 0
break at_barrier
continue
detach
"""


def thread_rows(out):
    """The rows of kiv's `info threads` in OUT: (current mark, function)."""
    return re.findall(r"(?m)^([* ]) +\d+ +Thread -?\d+ +(?:0x[0-9a-f]+ in )?(\S+) ", joined(out))


def check_lwps_list(t, out):
    rows = thread_rows(out)
    t.assertEqual(len(rows), 3, out)
    t.assertEqual([r[1] for r in rows if r[0] == "*"], ["all_alive"], out)
    t.assertNotIn("signal", out)
    t.assertIn("Program exited normally.", out)


def check_lwps_detach(t, out, server_text):
    """OUT of KIV_LWPS_DETACH and SERVER_TEXT, the server's output with the
    program's own."""
    t.assertRegex(joined(out), r"(?m)^Breakpoint 1, at_barrier \(n=\d\) at ")
    t.assertNotIn("signal", out)
    t.assertIn("Detaching from inferior", server_text)
    t.assertIn("all threads done", server_text)


# The same program debugged again in one kiv (kivserver_again.c, a
# threaded program built position-independent and dynamic, or static).
AGAIN_HIT = r"(?m)^Breakpoint 1, worker \(arg=0x[0-9a-f]+\) at \S*kivserver_again\.c:11$"
AGAIN_FAULTS = ("Cannot access memory", "Cannot insert breakpoint", "Cannot remove breakpoints",
                "SIGTRAP", "Remote communication error", "putpkt")

# The first session of a second connection, and each way it ends: a
# command, or the server killed under it (the next command finds the
# connection gone).
AGAIN_FIRST = ("set width 0\ntarget remote 127.0.0.1:%d\nbreak worker\ncontinue\n"
               "info sharedlibrary\n")
AGAIN_ENDINGS = {
    "kill": ["kill\n"],
    "detach": ["detach\n"],
    "disconnect": ["disconnect\n"],
    "server-killed": ["shell kill -9 %(server)d\n", "continue\n"],
}
AGAIN_SECOND = """echo ==second==\\n
target remote 127.0.0.1:%d
continue
info sharedlibrary
bt
info threads
continue
"""

# Extended-remote: the first process to its end, and two more runs, one to
# its end, one killed at the breakpoint; between programs there are no
# registers (its own file, as the error ends it); a run after the kill
# stops at both breakpoints.  The first script takes the port.
AGAIN_EXTENDED = [
    """set width 0
target extended-remote 127.0.0.1:%d
break worker
continue
continue
run
info sharedlibrary
continue
run
kill
break main
""",
    "info registers\n",
    "run\ncontinue\ninfo sharedlibrary\ncontinue\ninfo registers\n",
    "echo ==end==\\n\n",
]


def check_again_libraries(t, dynamic, out):
    """A dynamic program's libraries are listed with their symbols."""
    if dynamic:
        t.assertRegex(out, r"(?m)^0x[0-9a-f]+ +0x[0-9a-f]+ +Yes +\S*libc\.so\.6$", out)
        t.assertNotIn("No shared libraries loaded at this time.", out)


def check_again_second(t, dynamic, ending, rc, out, err, report):
    """kiv's status and output of AGAIN_FIRST, the ENDING and AGAIN_SECOND."""
    # Only the server killed under the first session makes an error, in the
    # command that found it gone.
    errors = 1 if ending == "server-killed" else 0
    t.assertEqual(rc, errors, report)
    before, _, after = out.partition("==second==")
    t.assertRegex(before, AGAIN_HIT, report)
    t.assertRegex(after, AGAIN_HIT, report)
    check_again_libraries(t, dynamic, before)
    check_again_libraries(t, dynamic, after)
    # The worker is listed beside main, and the program runs on to its end.
    t.assertGreaterEqual(len(re.findall(r"(?m)^[* ] +\d+ +Thread ", after)), 2, report)
    t.assertRegex(after, r"(?m)^#0 +worker \(arg=", report)
    t.assertIn("Program exited with code 07.", after, report)
    for fault in AGAIN_FAULTS:
        t.assertNotIn(fault, out + err, report)
    t.assertEqual(err.count("Error in sourced command file"), errors, report)


def check_again_extended(t, dynamic, rc, out, err, report):
    """kiv's status and output of AGAIN_EXTENDED."""
    # kiv's status tells that some command failed: the two "info registers"
    # between programs.
    t.assertEqual(rc, 1, report)
    t.assertIn("==end==", out, report)
    t.assertEqual(len(re.findall(AGAIN_HIT, out)), 4, report)
    t.assertEqual(len(re.findall(r"(?m)^Breakpoint 2, main \(\) at ", out)), 1, report)
    t.assertEqual(out.count("Program exited with code 07."), 3, report)
    t.assertRegex(out, r"(?m)^Breakpoint 2 at 0x[0-9a-f]+: file ", report)
    check_again_libraries(t, dynamic, out)
    for fault in AGAIN_FAULTS:
        t.assertNotIn(fault, out + err, report)
    t.assertEqual(err.count("The program has no registers now."), 2, report)
    t.assertEqual(err.count("Error in sourced command file"), 2, report)
