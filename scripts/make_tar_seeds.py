#!/usr/bin/env python3
"""Makes the seeds of the tar.gz extraction's fuzz target with Python's tarfile: the kinds of
archive its unit tests build (a runtime tree with modes, names that would leave the destination,
links of every kind, what unpacks to too much, a cut archive). Writes into
tests/fuzz/corpus/tar_extract_fuzz/.

Run again after changing it; the seeds are checked in so the tests need no Python.
"""
import gzip
import io
import random
import tarfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "fuzz" / "corpus" / "tar_extract_fuzz"
FIXED_TIME = 1_700_000_000  # so the seeds do not change with every run


def info(name, kind=tarfile.REGTYPE, mode=0o644, size=0, link=""):
    entry = tarfile.TarInfo(name)
    entry.type = kind
    entry.mode = mode
    entry.size = size
    entry.linkname = link
    entry.mtime = FIXED_TIME
    return entry


def file(name, data, mode=0o644):
    return info(name, mode=mode, size=len(data)), data


def folder(name):
    return info(name, tarfile.DIRTYPE, 0o755), None


def symlink(name, target):
    return info(name, tarfile.SYMTYPE, 0o777, link=target), None


def hardlink(name, target):
    return info(name, tarfile.LNKTYPE, link=target), None


def tar_gz(entries, tar_format=tarfile.PAX_FORMAT):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tar_format) as tar:
        for entry, data in entries:
            tar.addfile(entry, io.BytesIO(data) if data is not None else None)
    packed = io.BytesIO()
    with gzip.GzipFile(fileobj=packed, mode="wb", mtime=0) as out:
        out.write(raw.getvalue())
    return packed.getvalue()


def seeds():
    noise = random.Random(7).randbytes(20000)
    yield "runtime_tree", tar_gz([
        folder("jdk-21-jre/"),
        folder("jdk-21-jre/bin/"),
        file("jdk-21-jre/bin/java", b"elf", 0o755),
        file("./jdk-21-jre/lib/modules", b"modules", 0o600),
        file("jdk-21-jre/lib/jspawnhelper", b"helper", 0o4755),
        folder("jdk-21-jre/empty/"),
    ])
    yield "leaving_names", tar_gz([
        file("../outside.txt", b"x"),
        file("/abs.txt", b"x"),
        file("a/../../up.txt", b"x"),
        file("C:/drive.txt", b"x"),
        file("ok.txt", b"ok"),
    ])
    yield "links", tar_gz([
        symlink("jre/legal/java.sql/LICENSE", "../java.base/LICENSE"),
        file("jre/legal/java.base/LICENSE", b"GPL"),
        hardlink("jre/bin/keytool", "jre/bin/java"),
        file("jre/bin/java", b"elf", 0o755),
        symlink("jre/lib/chain", "../legal/java.sql/LICENSE"),
        symlink("jre/lib/absolute", "/etc/passwd"),
        symlink("jre/lib/escape", "../../secret.txt"),
        symlink("jre/lib/folder", "../bin"),
        symlink("jre/lib/missing", "nothing"),
        hardlink("jre/lib/self", "jre/lib/self"),
    ])
    yield "links_to_files_not_in_the_archive", tar_gz([
        file("jre/release", b"JAVA_VERSION"),
        symlink("jre/symbolic", "mine.txt"),
        hardlink("jre/hard", "jre/mine.txt"),
        file("jre/LICENSE", b"GPL"),
        symlink("jre/NOTICE", "LICENSE"),
    ])
    zeros = bytes(2 * 1024 * 1024)
    yield "unpacks_to_too_much", tar_gz([
        file("jre/a", zeros[: len(zeros) // 4]),
        hardlink("jre/b", "jre/a"),
        symlink("jre/c", "a"),
        file("jre/d", zeros),
    ])
    yield "long_names_gnu", tar_gz([file("jre/" + "n" * 150 + "/file.txt", b"long"), folder("jre/" + "f" * 120 + "/")],
                                   tarfile.GNU_FORMAT)
    whole = tar_gz([file("first.txt", b"first"), file("big.bin", noise)])
    yield "cut", whole[: len(whole) * 2 // 3]
    yield "empty", tar_gz([])


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, data in seeds():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
