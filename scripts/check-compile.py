"""Compiles each product source of a build folder alone with clang, syntax only (see check-compile)."""
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys

root, build, jobs, pattern = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
# Folders whose sources are not the product's: the tests' and benchmarks' own files.
NOT_PRODUCT = ("tests/", "bench/")
# g++'s own options, which clang does not know.
GCC_ONLY = {"-Wno-subobject-linkage", "-gstatement-frontiers"}
# Settings of g++'s own heap (the tests' flags).
GCC_ONLY_PREFIXES = ("--param=ggc-",)
out_dir = os.path.join(build, "check-compile")
os.makedirs(out_dir, exist_ok=True)


def product(entry):
    path = os.path.relpath(entry["file"], root)
    return (
        path.endswith((".cpp", ".cc", ".c"))
        and not path.startswith("..")
        and not path.startswith(NOT_PRODUCT)
        and not os.path.abspath(entry["file"]).startswith(os.path.abspath(build) + os.sep)
        and re.search(pattern, path) is not None
    )


def clang_arguments(entry):
    """The entry's options for clang, without the launcher, output, dependency
    file, source and forced precompiled header (returned apart)."""
    words = shlex.split(entry["command"])
    while words and (words[0] == "env" or "=" in words[0] or os.path.basename(words[0]) == "ccache"):
        words.pop(0)
    compiler = "clang" if entry["file"].endswith(".c") else "clang++"
    options, forced, i = [], None, 1
    while i < len(words):
        w = words[i]
        if w in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if w == "-c" or w == "-MD" or w in GCC_ONLY or w.startswith(GCC_ONLY_PREFIXES) or w == entry["file"]:
            i += 1
            continue
        if w == "-include" and words[i + 1].endswith("cmake_pch.hxx"):
            forced = words[i + 1]
            i += 2
            continue
        options.append(w)
        i += 1
    return compiler, options, forced


def run(command):
    done = subprocess.run(command, cwd=build, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode, done.stdout


UNITY_INCLUDE = re.compile(r'^#include "(.+)"$', re.M)


def sources(entry):
    """The entry, or for a batch (a file the build writes that includes the
    batch's sources) one entry per source, compiled as the batch is."""
    if "/Unity/unity_" not in entry["file"]:
        return [entry]
    with open(entry["file"], encoding="utf-8") as f:
        included = UNITY_INCLUDE.findall(f.read())
    return [dict(entry, file=path, command=entry["command"].replace(entry["file"], path)) for path in included]


entries = [s for e in json.load(open(os.path.join(build, "compile_commands.json"))) for s in sources(e) if product(s)]
if not entries:
    sys.exit(f"check-compile: no product source in {build} matches {pattern!r}")

# One clang precompiled header per forced header and set of options, made as
# the product's are: the same text, so a source sees what it sees there.
headers, plans = {}, []
for e in entries:
    compiler, options, forced = clang_arguments(e)
    use = []
    if forced:
        key = (compiler, forced, tuple(options))
        if key not in headers:
            name = hashlib.sha1(repr(key).encode()).hexdigest()[:16] + ".pch"
            headers[key] = os.path.join(out_dir, name)
        use = ["-include-pch", headers[key]]
    plans.append((e["file"], [compiler, *options, "-Werror", *use, "-fsyntax-only", e["file"]]))

failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    made = {}
    for (c, f, o), pch in headers.items():
        # Included, not compiled as the main file: the forced header marks
        # itself a system header, which only an included one may be.
        wrapper = pch[: -len(".pch")] + ".h"
        with open(wrapper, "w") as text:
            text.write(f'#include "{f}"\n')
        # The templates the header's own code uses are instantiated once, in
        # the header, instead of again in every source that reads it.
        kind = ["-Xclang", "-fpch-instantiate-templates", "-x", "c++-header"] if c == "clang++" else ["-x", "c-header"]
        made[pool.submit(run, [c, *o, "-Werror", *kind, wrapper, "-o", pch])] = f
    for job in concurrent.futures.as_completed(made):
        code, text = job.result()
        if code != 0:
            failed.append((made[job], text))
    if failed:
        for path, text in failed:
            print(f"check-compile: the forced header {path} does not compile with clang:\n{text}")
        sys.exit(1)
    results = {pool.submit(run, command): path for path, command in plans}
    for job in concurrent.futures.as_completed(results):
        code, text = job.result()
        if code != 0:
            failed.append((results[job], text))

for path, text in sorted(failed):
    print(f"check-compile: {os.path.relpath(path, root)}\n{text}")
print(f"check-compile: {len(plans) - len(failed)} of {len(plans)} product sources compile alone with clang, warning-free")
sys.exit(1 if failed else 0)
