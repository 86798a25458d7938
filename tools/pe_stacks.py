"""The Windows-side call stacks of every thread of a Wine process, read from
outside with gdb, for when winedbg cannot attach.

winedbg attaches by starting a thread in the process, and a new thread first
takes the loader lock: in a process whose loader lock is held for good,
winedbg waits for ever. gdb stops the threads without running anything in
the process, but unwinds only its Unix side. So for each thread this reads
the registers that Wine's system-call dispatcher saved when the thread left
Windows code (the frame with the user code and stack selectors), then scans
that thread's stack upwards for return addresses: words that point just
after a call instruction in an executable section of a loaded .exe or .dll.
Each is named by the nearest symbol of its module (mingw-w64 nm). A scan can
show stale return addresses beside the live ones; the first lines are the
innermost calls.

  pe_stacks.py PID    prints every thread's unix backtrace and its scan"""

from __future__ import annotations

import bisect
import functools
import re
import struct
import subprocess
import sys
from dataclasses import dataclass

GDB_TIMEOUT = 60
SCAN_BYTES = 128 * 1024
MOST_FRAMES = 120


@dataclass
class Module:
    path: str
    base: int  # where it is mapped
    code: list[tuple[int, int]]  # executable ranges


def modules(pid: int) -> list[Module]:
    found: dict[str, Module] = {}
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            parts = line.split(None, 5)
            if len(parts) < 6 or not parts[5].strip().lower().endswith((".dll", ".exe", ".drv", ".ocx")):
                continue
            start, end = (int(x, 16) for x in parts[0].split("-"))
            path = parts[5].strip()
            module = found.setdefault(path, Module(path, start, []))
            module.base = min(module.base, start)
            if "x" in parts[1]:
                module.code.append((start, end))
    return list(found.values())


@functools.lru_cache(maxsize=None)
def symbols(path: str, wide: bool) -> tuple[int, list[int], list[str]]:
    """(image base, sorted addresses, names) of a PE file's code symbols."""
    tool = "x86_64-w64-mingw32" if wide else "i686-w64-mingw32"
    try:
        header = subprocess.run([f"{tool}-objdump", "-p", path], capture_output=True, text=True,
                                timeout=30).stdout
        listing = subprocess.run([f"{tool}-nm", "-C", path], capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return 0, [], []
    match = re.search(r"^ImageBase\s+([0-9a-fA-F]+)", header, re.M)
    image_base = int(match.group(1), 16) if match else 0
    pairs = sorted((int(m.group(1), 16), m.group(2)) for m in
                   re.finditer(r"^([0-9a-fA-F]+) [tT] (.+)$", listing, re.M) if not m.group(2).startswith("."))
    return image_base, [a for a, _ in pairs], [n for _, n in pairs]


def name_of(address: int, mods: list[Module], wide: bool) -> str | None:
    for module in mods:
        if any(start <= address < end for start, end in module.code):
            image_base, addresses, names = symbols(module.path, wide)
            where = address - module.base + image_base
            index = bisect.bisect_right(addresses, where) - 1
            short = module.path.rsplit("/", 1)[-1]
            if index < 0:
                return f"{short}+0x{address - module.base:x}"
            return f"{short}!{names[index]}+0x{where - addresses[index]:x}"
    return None


def after_call(mem, address: int) -> bool:
    """Whether the bytes before address end in a call instruction."""
    try:
        mem.seek(address - 7)
        before = mem.read(7)
    except OSError:
        return False
    if len(before) < 7:
        return False
    if before[2] == 0xE8:  # call rel32
        return True
    # call r/m32 (FF /2) of 2, 3, 6 or 7 bytes
    return any(before[7 - n] == 0xFF and (before[8 - n] >> 3) & 7 == 2 for n in (2, 3, 6, 7))


def read_words(mem, address: int, count: int, wide: bool) -> list[int]:
    size = 8 if wide else 4
    try:
        mem.seek(address)
        data = mem.read(count * size)
    except OSError:
        return []
    fmt = "<Q" if wide else "<I"
    return [struct.unpack_from(fmt, data, i)[0] for i in range(0, len(data) - size + 1, size)]


def saved_user_context(mem, sp: int, wide: bool) -> tuple[int, int] | None:
    """(pc, sp) of the Windows code a thread left, from the dispatcher's frame
    near the Unix stack pointer: the words around the user code selector."""
    words = read_words(mem, sp, 256, wide)
    for i in range(2, len(words) - 3):
        if wide and words[i] == 0x33 and words[i - 1] > 0x10000:  # rip, cs, eflags, rsp
            return words[i - 1], words[i + 2]
        if not wide and words[i] == 0x002B0023:  # eip, esp, then cs | ss << 16
            return words[i - 2], words[i - 1]
    return None


def scan(pid: int, pc: int, sp: int, wide: bool, mods: list[Module]) -> list[str]:
    lines = [f"  pc {name_of(pc, mods, wide) or hex(pc)}"]
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        size = 8 if wide else 4
        for offset, word in enumerate(read_words(mem, sp, SCAN_BYTES // size, wide)):
            if len(lines) > MOST_FRAMES:
                break
            name = name_of(word, mods, wide)
            if name and after_call(mem, word):
                lines.append(f"  [sp+0x{offset * size:x}] {name}")
    return lines


def thread_stacks(pid: int) -> str:
    """The report for one process: per thread the Unix frames gdb found and
    the scan of its Windows stack."""
    with open(f"/proc/{pid}/exe", "rb") as exe:
        wide = exe.read(5)[4:5] == b"\x02"  # ELF class 64
    mods = modules(pid)
    # Each thread's backtrace, then the stack pointer of its outermost frame
    # (the dispatcher's, next to the saved user registers).
    regs = "rsp" if wide else "esp"
    try:
        out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx",
                              "-ex", "set pagination off",
                              "-ex", "thread apply all bt 40",
                              "-ex", "python\n"
                                     "import gdb\n"
                                     "for t in gdb.selected_inferior().threads():\n"
                                     "    t.switch()\n"
                                     "    f = gdb.newest_frame()\n"
                                     "    while f.older() is not None:\n"
                                     "        f = f.older()\n"
                                     f"    print('OUTER', t.ptid[1], int(f.read_register('{regs}')))\n"
                                     "end"],
                             capture_output=True, text=True, timeout=GDB_TIMEOUT, stdin=subprocess.DEVNULL).stdout
    except (OSError, subprocess.SubprocessError) as error:
        return f"gdb did not run: {error}\n"
    text = [line for line in out.splitlines()
            if line.startswith(("Thread ", "#")) or line == ""]
    outer = {int(m.group(1)): int(m.group(2)) for m in re.finditer(r"^OUTER (\d+) (\d+)$", out, re.M)}
    with open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        contexts = {tid: saved_user_context(mem, sp, wide) for tid, sp in outer.items()}
    for tid, context in contexts.items():
        text.append(f"Windows stack of thread LWP {tid}:")
        if context is None:
            text.append("  (no saved user registers found near the outermost frame)")
            continue
        text += scan(pid, context[0], context[1], wide, mods)
    return "\n".join(text) + "\n"


if __name__ == "__main__":
    print(thread_stacks(int(sys.argv[1])))
