"""The reach check's entries: the last one that matches takes a function, a
function no entry takes fails, and so does an entry that takes none."""

import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1)
loader = importlib.machinery.SourceFileLoader("reach_check", SCRIPT)
spec = importlib.util.spec_from_loader("reach_check", loader)
reach_check = importlib.util.module_from_spec(spec)
loader.exec_module(reach_check)

LIST = """\
# a comment line
Runtime/*                    unused   # a comment after an entry
Runtime/Camera/Light.cpp     Light::Set*(*   script-api
Runtime/Camera/Light.cpp     Light::SetRange(float)   unwired
shims/SoundKit/*             pending
tools/old.cpp                unused
"""

UNREACHED = [
    ("Runtime/Math/Bounds.cpp", "TriangleArea(Vector3f const&, Vector3f const&, Vector3f const&)"),
    ("Runtime/Camera/Light.cpp", "Light::SetSpotAngle(float)"),
    ("Runtime/Camera/Light.cpp", "Light::SetRange(float)"),
    ("Runtime/Camera/Light.cpp", "Light::GetBakeType() const"),
    ("shims/SoundKit/SoundKitSound.cpp", "SoundKit::Sound::getMode(unsigned int*)"),
    ("platform/Wrapper.cpp", "EmuWriteRomByte"),
]


def entries_of(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(text)
    try:
        return reach_check.read_entries(f.name)
    finally:
        os.unlink(f.name)


class Entries(unittest.TestCase):
    def test_the_last_matching_entry_takes_each_function(self):
        rows, _, _ = reach_check.judge(UNREACHED, entries_of(LIST))
        reasons = {(source, readable): entry["reason"] if entry else None for source, readable, entry in rows}
        self.assertEqual(reasons, {
            ("Runtime/Math/Bounds.cpp", UNREACHED[0][1]): "unused",
            ("Runtime/Camera/Light.cpp", "Light::SetSpotAngle(float)"): "script-api",
            ("Runtime/Camera/Light.cpp", "Light::SetRange(float)"): "unwired",
            ("Runtime/Camera/Light.cpp", "Light::GetBakeType() const"): "unused",
            ("shims/SoundKit/SoundKitSound.cpp", "SoundKit::Sound::getMode(unsigned int*)"): "pending",
            ("platform/Wrapper.cpp", "EmuWriteRomByte"): None,
        })

    def test_an_unlisted_function_and_an_entry_covering_nothing_fail(self):
        _, uncovered, stale = reach_check.judge(UNREACHED, entries_of(LIST))
        self.assertEqual(uncovered, [("platform/Wrapper.cpp", "EmuWriteRomByte")])
        self.assertEqual([(e["line"], e["file"], e["function"]) for e in stale], [(6, "tools/old.cpp", "*")])

    def test_a_function_that_became_reachable_leaves_its_entry_stale(self):
        reached_again = [u for u in UNREACHED if u[1] != "Light::SetRange(float)"]
        _, _, stale = reach_check.judge(reached_again, entries_of(LIST))
        self.assertEqual([e["line"] for e in stale], [4, 6])

    def test_an_entry_without_a_reason_is_a_mistake_in_the_list(self):
        with self.assertRaises(SystemExit) as raised:
            entries_of("Runtime/Math/Bounds.cpp\n")
        self.assertEqual(raised.exception.code, 2)


if __name__ == "__main__":
    unittest.main()
