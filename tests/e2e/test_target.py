"""The target commands as a user meets them with no program loaded: the
"target" prefix alone and its help, info target / info files on the dummy
target, "monitor" without a remote target, set debug target, and the
exec target opened by "target exec" for a file's memory alone."""

import os
import re
import shutil
import subprocess

import kivtest
from kivtest import KivTestCase

HELP_TARGET = """\
Connect to a target machine or process.
The first argument is the type or protocol of the target machine.
Remaining arguments are interpreted by the target protocol.  For more
information on the arguments for a particular protocol, type
`help target ' followed by the protocol name.

List of target subcommands:

target async -- Use a remote computer via a serial line
target core -- Use a core file as a target
target exec -- Use an executable file as a target
target extended-async -- Use a remote computer via a serial line
target extended-remote -- Use a remote computer via a serial line
target remote -- Use a remote computer via a serial line

Type "help target" followed by target subcommand name for full documentation.
Command name abbreviations are allowed if unambiguous.
"""


class TargetCommands(KivTestCase):
    def session(self, lines):
        """Types LINES at the prompt (made empty first, so the transcript
        holds only what the commands print)."""
        rc, out, err = self.run_kiv(["-q", "-nx"],
                                    stdin="set prompt\nset width 0\n" + lines)
        self.assertEqual(rc, 0)
        self.assertTrue(out.startswith("(kiv) "), out)
        return out[len("(kiv) "):], err

    def test_target_alone_prints_the_usage_line(self):
        out, err = self.session("target\n")
        self.assertEqual((out, err),
                         ("Argument required (target name).  "
                          "Try `help target'\n", ""))

    def test_help_target(self):
        out, err = self.session("help target\n")
        want = HELP_TARGET
        if kivtest.EMULATOR:
            # The i386 debugger also offers the native child target.
            want = want.replace("target core --",
                                "target child -- Unix child process (started by "
                                "the \"run\" command)\ntarget core --")
            # and the two thread layers beneath and above it.
            want = want.replace("target remote --",
                                "target lwp-layer -- Low level threads support (LWP layer)\n"
                                "target multi-thread -- Threads and pthreads support\n"
                                "target remote --")
        self.assertEqual((out, err), (want, ""))

    def test_info_target_with_only_the_dummy_prints_nothing(self):
        out, err = self.session("info target\ninfo files\n")
        self.assertEqual((out, err), ("", ""))
        out, err = self.session("help info target\n")
        self.assertEqual(out, "Names of targets and files being debugged.\n"
                         "Shows the entire stack of targets currently in use "
                         "(including the exec-file,\ncore-file, and process, "
                         "if any), as well as the symbol file name.\n")

    def test_monitor_is_refused_without_a_remote_target(self):
        out, err = self.session("monitor foo\nmonitor\n")
        self.assertEqual(out, "")
        self.assertEqual(err, "\"monitor\" command not supported by this "
                         "target.\n\n" * 2)
        out, err = self.session("help monitor\n")
        self.assertEqual(out, "Send a command to the remote monitor "
                         "(remote targets only).\n")

    def test_exec_target_serves_the_files_memory(self):
        # "target exec" opens the program for its memory only (no
        # symbols): the bytes of its read-only data come from the file, at
        # the address llvm-nm gives; without a file name the executable is
        # closed and the memory is gone.
        prog = os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..", "fixtures",
                                             "symtab_nonpie"))
        nm = subprocess.run([shutil.which("llvm-nm") or "llvm-nm-14", prog],
                            capture_output=True, text=True, check=True).stdout
        addr = int(re.search(r"^([0-9a-f]+) R read_only_text$", nm, re.M).group(1), 16)
        out, err = self.session("target exec %s\ninfo target\nx/s 0x%x\nprint main\n"
                                "target exec\ninfo target\nx/s 0x%x\n" % (prog, addr, addr))
        self.assertTrue(out.startswith("Local exec file:\n\t`%s', file type elf32-i386.\n"
                                       % prog), out)
        rows = re.findall(r"^\t0x([0-9a-f]{8}) - 0x([0-9a-f]{8}) is (\S+)$", out, re.M)
        self.assertEqual([name for start, end, name in rows
                          if int(start, 16) <= addr < int(end, 16)], [".rodata"])
        self.assertTrue(out.endswith("0x%x:\t\"read only\"\nNo executable file now.\n"
                                     "0x%x:\t" % (addr, addr)), out[-200:])
        self.assertEqual(err, "No symbol table is loaded.  Use the \"file\" command.\n"
                              "Cannot access memory at address 0x%x\n" % addr)

    def test_exec_memory_under_thread_local_bss(self):
        # .tbss shares its address with .init_array but is no memory of its
        # own: the program's words there are .init_array's, read from the
        # file, and "info files" does not list .tbss.
        prog = os.path.realpath(os.path.join(os.path.dirname(kivtest.KIV), "..", "fixtures",
                                             "exec_tbss"))
        readelf = subprocess.run([shutil.which("llvm-readelf") or "llvm-readelf-14", "-S", prog],
                                 capture_output=True, text=True, check=True).stdout
        sections = {m.group(1): (int(m.group(2), 16), int(m.group(3), 16))
                    for m in re.finditer(r"\]\s+(\S+)\s+\S+\s+([0-9a-f]{8}) ([0-9a-f]{6})",
                                         readelf)}
        addr, offset = sections[".init_array"]
        self.assertEqual(sections[".tbss"][0], addr)
        with open(prog, "rb") as f:
            f.seek(offset)
            word = int.from_bytes(f.read(4), "little")
        self.assertNotEqual(word, 0)
        out, err = self.session("file %s\nx/xw 0x%x\ninfo files\n" % (prog, addr))
        self.assertEqual(err, "")
        self.assertRegex(out, r"\n0x%x <[^>]+>:\t0x%08x\n" % (addr, word))
        self.assertNotIn(" is .tbss\n", out)
        self.assertIn("0x%08x - " % addr, out)

    def test_unknown_target_and_the_debug_setting(self):
        out, err = self.session("target nosuch\nshow debug target\n"
                                "set debug target 2\nshow debug target\n")
        self.assertEqual(out, "Target debugging is 0.\n"
                         "Target debugging is 2.\n")
        self.assertEqual(err, "Undefined target command: \"nosuch\".  "
                         "Try \"help target\".\n")

    def test_batch_run_stops_at_monitor(self):
        rc, out, err = self.batch("target\nmonitor reset\necho not reached\n")
        self.assertEqual(rc, 1)
        self.assertEqual(out, "Argument required (target name).  "
                         "Try `help target'\n")
        self.assertTranscript(err, "<<.*>>cmds.kiv:2: Error in sourced "
                              "command file:\n\"monitor\" command not "
                              "supported by this target.\n\n")


if __name__ == "__main__":
    kivtest.main()
