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
# Folders whose sources are not the product's: the tests' and benchmarks' own
# files, and cmake/'s (the empty file that hosts the shared precompiled
# headers, the benchmarks' note).
NOT_PRODUCT = ("tests/", "bench/", "cmake/")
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

# A forced header's clang precompiled header is made as the product's is: the
# same text, so a source sees what it sees there. Libraries that share one
# header differ in options that only say where to look for files (another
# dependency's folder); clang takes a header made with other such folders, so
# those libraries share one clang header too, when their folders make the
# header read the very same files (asked of clang itself, below).
WHERE = ("-I", "-isystem", "-iquote", "-idirafter")
# Warns of a g++ header it cannot use; nothing the header's text says.
NEUTRAL = {"-Winvalid-pch"}


def text_options(options):
    """The options without the folders to look in: what the header's text means."""
    kept, i = [], 0
    while i < len(options):
        w = options[i]
        if w in WHERE:
            i += 2
            continue
        if not w.startswith(WHERE) and w not in NEUTRAL:
            kept.append(w)
        i += 1
    return tuple(kept)


def wrapper_for(compiler, forced, options):
    """A file that includes the forced header (included, not compiled as the
    main file: the forced header marks itself a system header, which only an
    included one may be)."""
    name = hashlib.sha1(repr((compiler, forced, options)).encode()).hexdigest()[:16]
    path = os.path.join(out_dir, name + ".h")
    with open(path, "w") as text:
        text.write(f'#include "{forced}"\n')
    return path


def header_kind(compiler):
    return ["-x", "c++-header"] if compiler == "clang++" else ["-x", "c-header"]


plans, wanted = [], {}
for e in entries:
    compiler, options, forced = clang_arguments(e)
    key = (compiler, forced, tuple(options)) if forced else None
    if key:
        wanted.setdefault((compiler, forced, text_options(options)), {})[key] = None
    plans.append((e["file"], key, [compiler, *options, "-Werror", "-fsyntax-only", e["file"]]))


def files_read(key):
    """The files the forced header reads with the key's options, or None if
    clang cannot say (the header is then made for the key alone)."""
    compiler, forced, options = key
    command = [compiler, *options, *header_kind(compiler), wrapper_for(*key), "-M", "-MT", "x"]
    code, text = run(command)
    return frozenset(text.replace("\\\n", " ").split()[2:]) if code == 0 else None


failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
    # Keys of one text that read the same files share the first one's header.
    shared = [group for group in wanted.values() if len(group) > 1]
    reads = dict(zip((k for g in shared for k in g), pool.map(files_read, (k for g in shared for k in g))))
    headers, made = {}, {}
    for group in wanted.values():
        by_files = {}
        for key in group:
            files = reads.get(key)
            first = by_files.setdefault(files, key) if files is not None else key
            if first not in made:
                compiler, forced, options = first
                pch = wrapper_for(*first)[: -len(".h")] + ".pch"
                # The templates the header's own code uses are instantiated
                # once, in the header, instead of again in every source that reads it.
                once = ["-Xclang", "-fpch-instantiate-templates"] if compiler == "clang++" else []
                command = [compiler, *options, "-Werror", *once, *header_kind(compiler), wrapper_for(*first), "-o", pch]
                made[first] = (pool.submit(run, command), pch)
            headers[key] = made[first][1]
    for first, (job, pch) in made.items():
        code, text = job.result()
        if code != 0:
            failed.append((first[1], text))
    if failed:
        for path, text in failed:
            print(f"check-compile: the forced header {path} does not compile with clang:\n{text}")
        sys.exit(1)
    plans = [(path, command[:-2] + (["-include-pch", headers[key]] if key else []) + command[-2:]) for path, key, command in plans]
    results = {pool.submit(run, command): path for path, command in plans}
    for job in concurrent.futures.as_completed(results):
        code, text = job.result()
        if code != 0:
            failed.append((results[job], text))

for path, text in sorted(failed):
    print(f"check-compile: {os.path.relpath(path, root)}\n{text}")
print(f"check-compile: {len(plans) - len(failed)} of {len(plans)} product sources compile alone with clang, warning-free")
sys.exit(1 if failed else 0)
