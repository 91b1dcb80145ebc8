#!/usr/bin/env python3
"""Writes a version of the real shape for the preparation benchmark.

A loader version "neoforge-bench" (on the CDN path) inherits from "1.21.1-bench" (listed in the
manifest), about 80 libraries, three of them with natives archives for each system (the system the
preparation runs on among them, named by --natives), a client jar, and an asset index whose objects follow the size mix of the game's index "17": a few large music tracks, many
sound files and many small language files and textures. At --scale 1 that is about 3,900 objects
and 0.8 GB; the object count scales, the libraries and the client do not.

Besides the server tree it writes, for the comparisons:
  curl.cfg   every URL the preparation fetches with its output path, for curl -K
  files.txt  every file the preparation verifies, relative to the game folder
"""
import argparse
import hashlib
import io
import json
import math
import os
import random
import zipfile

VERSION = "neoforge-bench"
PARENT = "1.21.1-bench"


def lognormal_size(rng, median, sigma, low, high):
    return int(min(high, max(low, rng.lognormvariate(math.log(median), sigma))))


class Tree:
    def __init__(self, root, base):
        self.root, self.base = root, base
        self.urls = []    # (url, relative output path)
        self.files = []   # paths relative to the game folder that preparation verifies

    def put(self, path, data, fetched=True):
        """Serves `data` at `path`; `fetched`: the preparation on this system downloads it."""
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        url = self.base + "/" + path
        if fetched:
            self.urls.append((url, path))
        return url


def artifact(tree, rng, path, size):
    data = rng.randbytes(size)
    url = tree.put("files/libraries/" + path, data)
    tree.files.append("libraries/" + path)
    return {"path": path, "sha1": hashlib.sha1(data).hexdigest(), "size": size, "url": url}


# The classifiers a library's natives come in, with the file name ending of each system's
# libraries; a system not among them (say "natives-linux-arm64") is added and gets ".so".
NATIVES_SUFFIX = {"natives-linux": ".so", "natives-osx": ".dylib", "natives-windows": ".dll"}


def natives_zip(rng, name, suffix):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
        z.writestr(name + suffix, rng.randbytes(lognormal_size(rng, 250_000, 0.6, 20_000, 2_000_000)))
        z.writestr("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")
    return buffer.getvalue()


def natives_classifiers(tree, rng, group, name, this_system):
    """Every system's natives archive, each on the server; only this system's is fetched."""
    classifiers = {}
    for classifier in sorted(set(NATIVES_SUFFIX) | {this_system}):
        data = natives_zip(rng, name, NATIVES_SUFFIX.get(classifier, ".so"))
        path = f"{group}/{name}/1.0/{name}-1.0-{classifier}.jar"
        fetched = classifier == this_system
        url = tree.put("files/libraries/" + path, data, fetched)
        if fetched:
            tree.files.append(f"versions/{VERSION}/natives/{name}-1.0-{classifier}.jar")
        classifiers[classifier] = {"path": path, "sha1": hashlib.sha1(data).hexdigest(), "size": len(data), "url": url}
    return classifiers


def library(tree, rng, group, name, size=None, natives_for=None):
    size = size or lognormal_size(rng, 120_000, 1.4, 900, 3_000_000)
    path = f"{group}/{name}/1.0/{name}-1.0.jar"
    entry = {"name": f"{group.replace('/', '.')}:{name}:1.0", "downloads": {"artifact": artifact(tree, rng, path, size)}}
    if natives_for:
        entry["downloads"]["classifiers"] = natives_classifiers(tree, rng, group, name, natives_for)
    return entry


def asset_objects(tree, rng, scale):
    groups = [  # (count at scale 1, name pattern, median size, sigma, low, high)
        (80, "minecraft/sounds/music/game/track{}.ogg", None, None, 2_500_000, 6_500_000),
        (3000, "minecraft/sounds/mob/sound{}.ogg", 90_000, 0.9, 2_000, 2_000_000),
        (820, "minecraft/lang/file{}.json", 20_000, 1.2, 100, 1_000_000),
    ]
    objects = {}
    for count, pattern, median, sigma, low, high in groups:
        for i in range(max(1, round(count * scale))):
            size = rng.randint(low, high) if median is None else lognormal_size(rng, median, sigma, low, high)
            data = rng.randbytes(size)
            digest = hashlib.sha1(data).hexdigest()
            tree.put(f"objects/{digest[:2]}/{digest}", data)
            tree.files.append(f"assets/objects/{digest[:2]}/{digest}")
            objects[pattern.format(i)] = {"hash": digest, "size": size}
    return objects


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True, help="server root")
    parser.add_argument("--lists", required=True, help="folder for curl.cfg and files.txt")
    parser.add_argument("--base", required=True, help="server base URL")
    parser.add_argument("--scale", type=float, default=0.05)
    parser.add_argument("--seed", type=int, default=17)
    parser.add_argument("--natives", required=True,
                        help="the natives classifier of the system the preparation runs on (prepare_bench --natives-classifier)")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    tree = Tree(args.out, args.base)

    parent_libs = [library(tree, rng, "org/game", f"lib{i}", natives_for=args.natives if i < 3 else None)
                   for i in range(48)]
    parent_libs.append(library(tree, rng, "com/ibm", "icu4j", size=14_567_819))
    parent_libs.append(library(tree, rng, "com/google", "guava", size=3_041_591))
    child_libs = [library(tree, rng, "net/loader", f"lib{i}") for i in range(30)]

    client = rng.randbytes(26_836_906)
    client_url = tree.put("files/client.jar", client)
    tree.files.append(f"versions/{VERSION}/{VERSION}.jar")

    index = {"objects": asset_objects(tree, rng, args.scale)}
    index_text = json.dumps(index, separators=(",", ":"), sort_keys=True).encode()
    index_url = tree.put(f"v1/packages/{hashlib.sha1(index_text).hexdigest()}/17.json", index_text)

    parent = {"id": PARENT, "type": "release", "mainClass": "net.minecraft.client.main.Main", "assets": "17",
              "assetIndex": {"id": "17", "sha1": hashlib.sha1(index_text).hexdigest(), "size": len(index_text), "url": index_url},
              "downloads": {"client": {"sha1": hashlib.sha1(client).hexdigest(), "size": len(client), "url": client_url}},
              "libraries": parent_libs}
    parent_text = json.dumps(parent, indent=2).encode()
    parent_url = tree.put(f"v1/packages/{hashlib.sha1(parent_text).hexdigest()}/{PARENT}.json", parent_text)
    child = {"id": VERSION, "type": "release", "inheritsFrom": PARENT,
             "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher", "libraries": child_libs}
    tree.put(f"cdn/launcher/{VERSION}.json", json.dumps(child, indent=2).encode())
    manifest = {"latest": {"release": PARENT}, "versions": [{"id": PARENT, "type": "release", "url": parent_url}]}
    tree.put("mc/game/version_manifest_v2.json", json.dumps(manifest).encode())

    with open(os.path.join(args.lists, "curl.cfg"), "w") as f:
        for url, path in tree.urls:
            f.write(f'url = "{url}"\noutput = "{path}"\n')
    with open(os.path.join(args.lists, "files.txt"), "w") as f:
        f.write("\n".join(sorted(set(tree.files))) + "\n")
    objects = index["objects"]
    print(f"objects={len(objects)} object_bytes={sum(o['size'] for o in objects.values())} "
          f"libraries={len(parent_libs) + len(child_libs)} files={len(set(tree.files))} "
          f"urls={len(tree.urls)} total_bytes={sum(os.path.getsize(os.path.join(args.out, p)) for _, p in tree.urls)}")


if __name__ == "__main__":
    main()
