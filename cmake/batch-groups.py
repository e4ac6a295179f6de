"""Sorts a library's C++ sources into batches (cmake/Project.cmake, vr_batch_product).

A batch compiles its files as one, so a name one file keeps to itself (in an
unnamed namespace, static, a const at namespace scope, a type alias) would meet
the same name of another file: at best a redefinition, at worst an overload
that wins a call the other file meant for its own. Files sharing such a name go
to different batches. A file that opens a namespace to everything after it
(`using namespace` at file scope) or defines a macro goes last in its batch,
one such file per batch; a file that defines a macro before an include (the
header would read differently), or that sets up globals as a program starts
(a batch is linked whole, start-up code and all, wherever one of its files is
needed), stays out of the batches. Names a file reads from the project's
headers count too: a file's own name that meets one of them is ambiguous, or
an overload, in a batch with a file that reads the header.

Usage: batch-groups.py SIZE SOURCE...
Prints one line per source: the batch number, or `-` for none, then a tab and
the source, in the order the batches want them.
"""
import os
import re
import sys

KEYWORDS = {
    "if", "for", "while", "switch", "return", "sizeof", "alignof", "decltype", "static_assert", "noexcept",
    "operator", "const", "constexpr", "static", "inline", "extern", "thread_local", "template", "typename",
    "struct", "class", "union", "enum", "namespace", "using", "typedef", "final", "override", "alignas",
}
TOKEN = re.compile(r"[A-Za-z_]\w*|::|\S")


def strip(text):
    """The text without comments, string and character literals."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                  lambda m: " " if m.group(0).startswith("/") else '""', text, flags=re.S)


def declared(statement, internal):
    """The names a statement at namespace scope declares that could meet
    another file's: all of them where the statement has internal linkage."""
    words = TOKEN.findall(re.sub(r"\[\[.*?\]\]", " ", statement))
    if words[:2] == ["template", "<"]:
        # Past the template's parameters.
        depth = 0
        for i, w in enumerate(words):
            depth += (w == "<") - (w == ">")
            if depth == 0 and i > 0:
                words = words[i + 1:]
                break
    if not words:
        return set()
    names = set()
    if words[0] == "using" and len(words) > 2 and words[2] == "=":
        return {words[1]}
    if words[0] == "typedef":
        ids = [w for w in words if re.fullmatch(r"[A-Za-z_]\w*", w)]
        return {ids[-1]} if ids else set()
    if words[0] == "namespace" and "=" in words:
        return {words[1]}
    for i, w in enumerate(words[:-1]):
        # Types defined here (not declared ahead).
        if w in ("struct", "class", "union", "enum") and words[-1] in ("{", ":"):
            j = i + 1
            while j < len(words) and words[j] in ("class", "struct"):
                j += 1
            # Not a member class defined out of its class (A::B).
            if (j < len(words) and re.fullmatch(r"[A-Za-z_]\w*", words[j]) and words[j] not in KEYWORDS
                    and words[j + 1:j + 2] != ["::"]):
                names.add(words[j])
            return names
    if not (internal or words[0] == "static" or
            (words[0] in ("const", "constexpr") or "constexpr" in words[:3]) and "extern" not in words):
        return names
    # The declarator: the last plain name before the first ( = [ { ; or :.
    last, depth = None, 0
    for i, w in enumerate(words):
        # Template arguments name nothing declared.
        if w == "<":
            depth += 1
        elif w == ">":
            depth = max(0, depth - 1)
        if depth or w == ">":
            continue
        if w in ("(", "=", "[", "{", ";", ":", ","):
            break
        if re.fullmatch(r"[A-Za-z_]\w*", w) and w not in KEYWORDS and (i == 0 or words[i - 1] != "::"):
            last = w
        elif w == "operator":
            last = "operator" + (words[i + 1] if i + 1 < len(words) else "")
    if last:
        names.add(last)
    return names


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def starts_up(statement, terminator):
    """Whether a statement at namespace scope defines a variable the program
    sets up as it starts (a call, a lambda, a function's address handed to a
    constructor, a standard container to destroy at exit): such a file runs
    code once it is linked, and a batch links all of its files when one is
    needed. A guess from the text; the reach check finds any it misses."""
    words = TOKEN.findall(re.sub(r"\[\[.*?\]\]", " ", statement))
    if not words or words[0] in ("typedef", "using", "namespace", "template", "static_assert", "friend", "class",
                                 "struct", "enum", "union", "extern", "#"):
        return False
    if "constexpr" in words or "constinit" in words or "operator" in words:
        return False
    # The first parenthesis outside template arguments.
    at, depth = None, 0
    for i, w in enumerate(words):
        depth += (w == "<") - (w == ">")
        if w == "(" and depth <= 0:
            at = i
            break
    kind = words[:at if at is not None else len(words)]
    if "=" in kind:
        kind = kind[:kind.index("=")]
    if "[" in kind:
        kind = kind[:kind.index("[")]
    kind = kind[:-1]
    if at is not None:
        if at == 0 or not re.fullmatch(r"[A-Za-z_]\w*|>", words[at - 1]) or "=" in words[:at]:
            return "*" not in kind  # a call in the initialiser
        if terminator == "{" and words[-1] not in (")", "const", "noexcept", "override", "final") and "->" not in words:
            return True  # a lambda's body among the arguments
        if terminator == "{":
            return False  # a function's body
        inside = words[at + 1:]
        # Given a function, or made by one.
        return "[" in inside or "&" in inside or "(" in inside
    if "*" in kind:
        return False
    if "std" in kind:
        return not any(w in kind for w in ("atomic", "array", "mutex", "once_flag"))
    return False


def scan(path, header=False):
    """(names the file declares at namespace scope that could meet another
    file's, whether it opens what follows it, whether it must stay alone, the
    project's headers it includes)."""
    try:
        raw = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return set(), False, True, []
    # A macro's continued lines are part of its line.
    lines = re.sub(r"\\\n", " ", raw).splitlines()
    defines = [i for i, l in enumerate(lines) if re.match(r"\s*#\s*define\b", l)]
    includes = [i for i, l in enumerate(lines) if re.match(r"\s*#\s*include\b", l)]
    headers = []
    for i in includes:
        m = re.match(r'\s*#\s*include\s*"([^"]+)"', lines[i])
        if m:
            for base in (os.path.dirname(path), ROOT):
                if os.path.isfile(os.path.join(base, m.group(1))):
                    headers.append(os.path.normpath(os.path.join(base, m.group(1))))
                    break
    if defines and includes and defines[0] < includes[-1]:
        return set(), False, True, headers
    opens = bool(defines)
    text = strip("\n".join(l if not l.lstrip().startswith("#") else "" for l in lines))
    names = set()
    single = False
    # The open braces: "anon", "ns" (a named namespace or extern "C") or "other".
    stack = []
    statement = []
    for m in re.finditer(r"[{};]|[^{};]+", text):
        piece = m.group(0)
        at_file_scope = all(kind != "other" for kind in stack)
        if piece == "{":
            head = " ".join(statement).strip()
            if at_file_scope and re.search(r"(^|\s)namespace\s*$", head):
                stack.append("anon")
            elif at_file_scope and (re.search(r"(^|\s)namespace\s+[\w:]+\s*$", head) or re.fullmatch(r'extern\s*""', head)):
                stack.append("ns")
            else:
                if at_file_scope:
                    names |= declared(head + " {", header or "anon" in stack)
                    if not header and starts_up(head, "{"):
                        single = True
                stack.append("other")
            statement = []
        elif piece == "}":
            if stack:
                stack.pop()
            statement = []
        elif piece == ";":
            head = " ".join(statement).strip()
            if at_file_scope and head:
                if re.match(r"using\s+namespace\b", head):
                    opens = True
                else:
                    names |= declared(head + " ;", header or "anon" in stack)
                    if not header and starts_up(head, ";"):
                        single = True
            statement = []
        else:
            statement.append(piece)
    return names, opens, single, headers


def main():
    size = int(sys.argv[1])
    # What the project's headers a file reads declare (every name at namespace
    # scope): a file's own name that meets one of those, in a batch with a file
    # that reads the header, is ambiguous there, or quietly overloads it.
    header_names = {}
    batches = []  # [names kept, names seen, opening file or None, files]
    alone = []
    for path in sys.argv[2:]:
        names, opens, single, headers = scan(path)
        if single:
            alone.append(path)
            continue
        seen = set(names)
        todo, read = list(headers), set()
        while todo:
            header = todo.pop()
            if header in read:
                continue
            read.add(header)
            if header not in header_names:
                found = scan(header, header=True)
                header_names[header] = (found[0], found[3])
            seen |= header_names[header][0]
            todo.extend(header_names[header][1])
        for batch in batches:
            if (len(batch[3]) + (batch[2] is not None) < size and not (names & batch[1]) and not (seen & batch[0])
                    and not (opens and batch[2])):
                break
        else:
            batch = [set(), set(), None, []]
            batches.append(batch)
        batch[0] |= names
        batch[1] |= seen
        if opens:
            batch[2] = path
        else:
            batch[3].append(path)
    for number, (_, _, opening, files) in enumerate(batches):
        for path in files + ([opening] if opening else []):
            print(f"{number}\t{path}")
    for path in alone:
        print(f"-\t{path}")


if __name__ == "__main__":
    main()
