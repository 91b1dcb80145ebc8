#!/usr/bin/env python3
"""Makes the ZIP archives the ZIP reader's tests use, with real tools: Info-ZIP `zip`,
`7zz` (Debian package 7zip) and Python's zipfile. Writes into tests/fixtures/zip/.

Run again after changing it; the archives are checked in so the tests need none of the tools.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "fixtures" / "zip"
FIXED_TIME = 1_700_000_000  # so the archives do not change with every run
ENV = dict(os.environ, LC_ALL="C", TZ="UTC")


def big_text():
    """Two copies of one 34 KiB text: the second copy matches the first from more than
    32 KiB back, which only Deflate64's far distance codes can reach."""
    rng = random.Random(7)
    words = [f"w{n:02d}{chr(97 + n % 26)}" for n in range(64)]
    block = []
    size = 0
    while size < 34 * 1024:
        word = rng.choice(words) + (" " if rng.random() < 0.9 else "\n")
        block.append(word)
        size += len(word)
    half = "".join(block).encode()
    return half + half


TREE = {
    "jre/bin/java.exe": b"fake java\n",
    "jre/lib/modules.txt": b"java.base\njava.logging\n" * 20,
    "jre/release": b'JAVA_VERSION="21"\n',
}


def run(*args, cwd):
    subprocess.run(args, cwd=cwd, env=ENV, check=True, stdout=subprocess.DEVNULL)


def lay_out(folder, files):
    for name, data in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    (folder / "jre" / "empty").mkdir(parents=True, exist_ok=True)
    for path in sorted(folder.rglob("*")):
        os.utime(path, (FIXED_TIME, FIXED_TIME))


def info_zip(work):
    # With its extended timestamp and Unix fields.
    run("zip", "-q", "-r", OUT / "infozip_tree.zip", "jre", cwd=work)
    # Written to a pipe, zip cannot seek back: sizes and CRCs follow the data in descriptors.
    streamed = subprocess.run(["zip", "-q", "-X", "-r", "-", "jre"], cwd=work, env=ENV, check=True,
                              stdout=subprocess.PIPE).stdout
    (OUT / "infozip_streamed.zip").write_bytes(streamed)
    run("zip", "-q", "-X", "-fz", "-r", OUT / "infozip_zip64.zip", "jre", cwd=work)
    # The name's UTF-8 bytes go in without the UTF-8 flag, so they read as code page 437.
    run("zip", "-q", "-X", OUT / "infozip_cp437_name.zip", "Über.txt", cwd=work)
    # Two plain entries, then an encrypted one.
    encrypted = OUT / "infozip_encrypted_third.zip"
    run("zip", "-q", "-X", encrypted, "jre/bin/java.exe", "jre/release", cwd=work)
    run("zip", "-q", "-X", "-P", "secret", encrypted, "jre/lib/modules.txt", cwd=work)


def seven_zip(work):
    for method, name in [("Deflate64", "deflate64"), ("LZMA", "lzma"), ("LZMA:eos=off", "lzma_no_eos"),
                         ("BZip2", "bzip2"), ("XZ", "xz")]:
        run("7zz", "a", "-tzip", f"-mm={method}", OUT / f"7zz_{name}.zip", "big.txt", "jre", cwd=work)
    run("7zz", "a", "-tzip", "-psecret", "-mem=AES256", OUT / "7zz_aes.zip", "jre/bin/java.exe", cwd=work)
    run("7zz", "a", "-tzip", OUT / "7zz_utf8_name.zip", "Über.txt", cwd=work)


def python_zipfile(work):
    big = (work / "big.txt").read_bytes()
    with zipfile.ZipFile(OUT / "python_methods.zip", "w") as archive:
        archive.writestr(zipfile.ZipInfo("stored.txt", (2023, 11, 14, 0, 0, 0)), TREE["jre/lib/modules.txt"],
                         zipfile.ZIP_STORED)
        for name, method in [("deflate", zipfile.ZIP_DEFLATED), ("bzip2", zipfile.ZIP_BZIP2),
                             ("lzma", zipfile.ZIP_LZMA)]:
            archive.writestr(zipfile.ZipInfo(f"{name}/big.txt", (2023, 11, 14, 0, 0, 0)), big, method)
    with zipfile.ZipFile(OUT / "python_traversal.zip", "w") as archive:
        for name in ["../outside.txt", "/abs.txt", "\\abs.txt", "C:/abs.txt", "a/../../up.txt", "ok.txt"]:
            archive.writestr(zipfile.ZipInfo(name, (2023, 11, 14, 0, 0, 0)), f"entry {name}\n")
    (OUT / "not_a_zip.html").write_text("<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>\n")


def main():
    for tool in ("zip", "7zz"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing: run scripts/setup")
    if OUT.exists():
        shutil.rmtree(OUT)
    OUT.mkdir(parents=True)
    with tempfile.TemporaryDirectory() as temp:
        work = Path(temp)
        lay_out(work, {**TREE, "big.txt": big_text(), "Über.txt": "Über\n".encode()})
        info_zip(work)
        seven_zip(work)
        python_zipfile(work)
    for path in sorted(OUT.iterdir()):
        size = path.stat().st_size
        if size > 50 * 1024:
            sys.exit(f"{path.name} is {size} bytes; keep fixtures under 50 KB")
        print(f"{path.name}: {size} bytes")


if __name__ == "__main__":
    main()
