"""Reading the few parts of a minidump the tests look at: the signature,
the stream directory, the thread list and the comment."""

from __future__ import annotations

import struct

THREAD_LIST_STREAM = 3
EXCEPTION_STREAM = 6
COMMENT_STREAM_W = 11


class Minidump:
    def __init__(self, data: bytes):
        self.data = data
        self.signature = data[:4]
        count, directory = struct.unpack_from("<II", data, 8) if len(data) >= 16 else (0, 0)
        self.streams: dict[int, tuple[int, int]] = {}
        for i in range(count):
            kind, size, rva = struct.unpack_from("<III", data, directory + 12 * i)
            self.streams[kind] = (size, rva)

    def threads(self) -> dict[int, int]:
        """Thread id -> the size of its stack in the dump."""
        size, rva = self.streams.get(THREAD_LIST_STREAM, (0, 0))
        if size < 4:
            return {}
        count = struct.unpack_from("<I", self.data, rva)[0]
        found = {}
        for i in range(count):
            entry = rva + 4 + 48 * i
            thread_id = struct.unpack_from("<I", self.data, entry)[0]
            stack_size = struct.unpack_from("<I", self.data, entry + 32)[0]
            found[thread_id] = stack_size
        return found

    def exception(self) -> tuple[int, int] | None:
        """(thread id, exception code) of the exception stream, if any."""
        size, rva = self.streams.get(EXCEPTION_STREAM, (0, 0))
        if size < 12:
            return None
        thread_id, _alignment, code = struct.unpack_from("<III", self.data, rva)
        return thread_id, code

    def comment(self) -> str:
        size, rva = self.streams.get(COMMENT_STREAM_W, (0, 0))
        return self.data[rva:rva + size].decode("utf-16-le").rstrip("\0")
