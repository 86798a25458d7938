"""The stack reader of a stalled client (tools/pe_stacks.py): finding the
registers Wine saved when a thread left Windows code, and telling a return
address from any other word that points into code."""

import io
import struct
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))

import pe_stacks  # noqa: E402

BASE = 0x10000


def memory(words, wide, at=BASE):
    """A process's memory with the words at `at`, as /proc/PID/mem reads."""
    fmt = "<Q" if wide else "<I"
    data = b"\0" * at + b"".join(struct.pack(fmt, w) for w in words)
    return io.BytesIO(data + b"\0" * 64)


@pytest.mark.parametrize("wide, words, expected", [
    # i386: flags, eflags, eip, esp, then cs | ss << 16
    (False, [0, 7, 0x202, 0x7BC4_0010, 0x0076_FB6C, 0x002B_0023, 0x002B_002B], (0x7BC4_0010, 0x0076_FB6C)),
    # x86_64: rip, cs, eflags, rsp
    (True, [0, 0, 0x2C7_3AE8_4000, 0x33, 0x246, 0x21_F4E0, 0x2B], (0x2C7_3AE8_4000, 0x21_F4E0)),
    # no user selector anywhere: nothing is made up
    (False, [1, 2, 3, 4, 5, 6, 7, 8], None),
    # a bare 0x33 that follows no address is not the frame
    (True, [0, 0, 0x10, 0x33, 0, 0, 0], None),
], ids=["i386", "x86_64", "no frame", "x86_64 small value before 0x33"])
def test_the_saved_user_registers_are_found_beside_the_code_selector(wide, words, expected):
    assert pe_stacks.saved_user_context(memory(words, wide), BASE, wide) == expected


@pytest.mark.parametrize("before, is_return", [
    (b"\x90\x90\xe8\x10\x20\x30\x40", True),   # call rel32
    (b"\x90\x90\x90\x90\x90\xff\xd0", True),   # call eax
    (b"\x90\x90\x90\x90\xff\x55\x08", True),   # call [ebp+8]
    (b"\x90\xff\x15\x00\x10\x40\x00", True),   # call [abs32]
    (b"\x90\x90\x90\x90\x90\xff\xe0", False),  # jmp eax
    (b"\x90\x90\x90\x90\x90\x90\x90", False),
], ids=["rel32", "register", "memory with offset", "absolute", "jump", "no call"])
def test_a_return_address_follows_a_call(before, is_return):
    code = io.BytesIO(b"\0" * 64 + before + b"\xc3")
    assert pe_stacks.after_call(code, 64 + len(before)) is is_return
