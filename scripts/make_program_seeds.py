#!/usr/bin/env python3
"""Makes the seeds of the program header check's fuzz target: a small position-independent
ELF program for x86-64 (a loadable segment, an interpreter, a dynamic section marked
position-independent, a section header table at the end) and a small PE32+ image for x64 (two
sections). The first byte of a seed picks the format. Writes into
tests/fuzz/corpus/program_image_fuzz/.

Run again after changing it; the seeds are checked in so the tests need no Python.
"""
import struct
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "fuzz" / "corpus" / "program_image_fuzz"


def elf():
    interp = b"/lib64/ld-linux-x86-64.so.2\0"
    phoff, phnum = 64, 3
    interp_at = phoff + 56 * phnum
    dynamic_at = interp_at + len(interp)
    dynamic = struct.pack("<qQqQ", 0x6FFFFFFB, 0x08000000, 0, 0)
    shoff = dynamic_at + len(dynamic)
    size = shoff + 64
    header = b"\x7fELF" + bytes([2, 1, 1]) + bytes(9)
    header += struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, phoff, shoff, 0, 64, 56, phnum, 64, 1, 0)
    segments = struct.pack("<IIQQQQQQ", 1, 5, 0, 0, 0, size, size, 0x1000)
    segments += struct.pack("<IIQQQQQQ", 3, 4, interp_at, interp_at, interp_at, len(interp), len(interp), 1)
    segments += struct.pack("<IIQQQQQQ", 2, 6, dynamic_at, dynamic_at, dynamic_at, len(dynamic), len(dynamic), 8)
    return header + segments + interp + dynamic + bytes(64)


def pe():
    image = bytearray(0x600)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x40)
    image[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", image, 0x44, 0x8664, 2, 0, 0, 0, 240, 0x0022)
    struct.pack_into("<H", image, 0x58, 0x20B)
    for index, offset in enumerate((0x200, 0x400)):
        struct.pack_into("<II", image, 0x58 + 240 + 40 * index + 16, 0x200, offset)
    return bytes(image)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / "elf_position_independent").write_bytes(b"\0" + elf())
    (OUT / "pe_x64").write_bytes(b"\1" + pe())


if __name__ == "__main__":
    main()
