#!/usr/bin/env python3
"""Finds the sources that cannot share a unity batch with the others of their target.

Checks every unity batch of a configured build folder with the compiler's -fsyntax-only (after
building the precompiled headers) and prints the file names whose definitions collide with another
file of their batch, ready for RUZU_UNITY_SKIP in cmake/BuildSpeed.cmake.
    scripts/unity-check.py [build-folder] [jobs]
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

build = sys.argv[1] if len(sys.argv) > 1 else "build"
jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()

targets = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True, text=True,
                         check=True).stdout
pch = [line.split(":")[0] for line in targets.splitlines()
       if line.split(":")[0].endswith(("cmake_pch.hxx.gch", "cmake_pch.hxx.pch"))]  # GCC, Clang
subprocess.run(["ninja", "-C", build, f"-j{jobs}", "-k", "0", *pch], stdout=subprocess.DEVNULL)

with open(os.path.join(build, "compile_commands.json")) as f:
    commands = [c for c in json.load(f) if "/Unity/unity_" in c["file"]]


def check(entry):
    args = shlex.split(entry["command"])
    while args and not os.path.basename(args[0]).startswith(("c++", "g++", "clang")):
        args.pop(0)  # the launcher
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT"):
            skip = True
            continue
        if a in ("-c", "-MD"):
            continue
        out.append(a)
    result = subprocess.run(out + ["-fsyntax-only"], cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], result.returncode, result.stderr


bad = set()
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for unity, code, err in pool.map(check, commands):
        if code == 0:
            continue
        first = None
        for line in err.splitlines():
            m = re.match(r"^(/[^:]+\.cpp):\d+:\d+: error:", line)
            if m:
                first = m.group(1)
                break
        print(f"{unity}: {first or 'no file named'}", file=sys.stderr)
        if first is None:
            print(err[:3000], file=sys.stderr)
        else:
            bad.add(os.path.basename(first))
for name in sorted(bad):
    print(name)
sys.exit(1 if bad else 0)
