#!/usr/bin/env python3
"""Reads a minidump of the Windows daemon (minidump-*.dmp beside its log, in
%LOCALAPPDATA%\\Quorvant\\logs) into function names, with Debian's tools only:
python3 and x86_64-w64-mingw32-nm (binutils-mingw-w64-x86-64).

  scripts/read-minidump.py DUMP PROGRAM.exe

PROGRAM.exe is the very build that ran (the MSI's quorvant-daemonw.exe, or
the console one, the same program): its symbol table names the functions
(the release build keeps it; the program's time stamp, which the dump also
holds, is checked).
Prints the exception (code, address, the address it read or wrote), the
faulting function, then the faulting thread's stack scanned for addresses
inside the program (a scan, not an unwind: some lines are stale values).
"""

import struct
import subprocess
import sys

EXCEPTION_STREAM, MODULE_LIST_STREAM, THREAD_LIST_STREAM, MEMORY_LIST_STREAM = 6, 4, 3, 5
ACCESS = {0: "read", 1: "write", 8: "execute"}


def streams(data):
    if data[:4] != b"MDMP":
        sys.exit("not a minidump (no MDMP signature)")
    count, directory = struct.unpack_from("<II", data, 8)
    found = {}
    for i in range(count):
        kind, size, rva = struct.unpack_from("<III", data, directory + 12 * i)
        found[kind] = (size, rva)
    return found


def utf16_at(data, rva):
    (length,) = struct.unpack_from("<I", data, rva)
    return data[rva + 4 : rva + 4 + length].decode("utf-16-le", "replace")


def modules(data, found):
    size, rva = found[MODULE_LIST_STREAM]
    (count,) = struct.unpack_from("<I", data, rva)
    out = []
    for i in range(count):
        at = rva + 4 + 108 * i
        base, image_size, _checksum, stamp, name_rva = struct.unpack_from("<QIIII", data, at)
        out.append((base, image_size, utf16_at(data, name_rva), stamp))
    return out


def image_base_and_stamp(program):
    """The address the program is linked for, and its link time stamp."""
    with open(program, "rb") as f:
        head = f.read(4096)
    (pe,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe : pe + 4] != b"PE\0\0":
        sys.exit(f"{program} is not a Windows program")
    (stamp,) = struct.unpack_from("<I", head, pe + 8)
    optional = pe + 24
    (magic,) = struct.unpack_from("<H", head, optional)
    base = struct.unpack_from("<Q", head, optional + 24)[0] if magic == 0x20B else \
        struct.unpack_from("<I", head, optional + 28)[0]
    return base, stamp


class Symbols:
    """The program's functions by address, from its COFF symbol table."""

    def __init__(self, program):
        text = subprocess.run(
            ["x86_64-w64-mingw32-nm", "-C", "--defined-only", "-n", program],
            check=True, capture_output=True, text=True).stdout
        self.table = []
        for line in text.splitlines():
            parts = line.split(" ", 2)
            # Text symbols, without the linker's own markers.
            if len(parts) == 3 and parts[1] in "tT" and not parts[2].startswith("___"):
                self.table.append((int(parts[0], 16), parts[2]))

    def name(self, address):
        low, high = 0, len(self.table)
        while low < high:
            middle = (low + high) // 2
            if self.table[middle][0] <= address:
                low = middle + 1
            else:
                high = middle
        if low == 0:
            return "??"
        start, name = self.table[low - 1]
        return f"{name}+{address - start:#x}"


def threads(data, found):
    """Each thread's id, stack start and stack bytes."""
    size, rva = found[THREAD_LIST_STREAM]
    (count,) = struct.unpack_from("<I", data, rva)
    for i in range(count):
        at = rva + 4 + 48 * i
        (tid,) = struct.unpack_from("<I", data, at)
        start, mem_size, mem_rva = struct.unpack_from("<QII", data, at + 24)
        yield tid, start, data[mem_rva : mem_rva + mem_size]


def print_stack(symbols, thread_id, start, stack, base, image_size, rebase):
    print(f"stack of thread {thread_id} from {start:#x}, addresses inside the program:")
    for offset in range(0, len(stack) - 7, 8):
        (value,) = struct.unpack_from("<Q", stack, offset)
        if base <= value < base + image_size:
            print(f"  {value:#x}  {symbols.name(value + rebase - 1)}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    dump, program = sys.argv[1], sys.argv[2]
    with open(dump, "rb") as f:
        data = f.read()
    found = streams(data)
    listed = modules(data, found)
    own = next((m for m in listed if m[2].lower().endswith(".exe")), None)
    if own is None:
        sys.exit("the dump lists no program")
    base, image_size, name, stamp = own
    linked_base, linked_stamp = image_base_and_stamp(program)
    rebase = linked_base - base
    print(f"program {name} at {base:#x}")
    if stamp != linked_stamp:
        print(f"warning: {program} was linked at {linked_stamp:#x}, the dump's program at "
              f"{stamp:#x}: another build, names may be wrong", file=sys.stderr)
    symbols = Symbols(program)
    faulting = None
    if EXCEPTION_STREAM in found:
        _, rva = found[EXCEPTION_STREAM]
        (faulting,) = struct.unpack_from("<I", data, rva)
        code, _flags, _record, address, params = struct.unpack_from("<IIQQI", data, rva + 8)
        info = struct.unpack_from("<15Q", data, rva + 8 + 32)
        print(f"exception {code:#010x} at {address:#x} in thread {faulting}")
        if code == 0xC0000005 and params >= 2:
            print(f"  {ACCESS.get(info[0], 'access')} of address {info[1]:#x}")
        if base <= address < base + image_size:
            print("faulting function: " + symbols.name(address + rebase))
        else:
            print("faulting function: outside the program (a system library)")
    else:
        print("no exception in the dump (a hang): every thread as it was")
    for thread_id, start, stack in threads(data, found):
        if faulting is None or thread_id == faulting:
            print_stack(symbols, thread_id, start, stack, base, image_size, rebase)


if __name__ == "__main__":
    main()
