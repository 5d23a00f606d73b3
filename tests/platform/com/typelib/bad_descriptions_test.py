#!/usr/bin/env python3
"""Descriptions the type library generator must refuse, each with the line and the text of its
error. Run by ctest: bad_descriptions_test.py path/to/qvtypelib.py"""

import os
import subprocess
import sys
import tempfile

HEAD = '[uuid(6D0E4B10-1111-4A2B-8C3D-000000000001), version(1.0)]\nlibrary Bad {\n'
IID = "6D0E4B10-1111-4A2B-8C3D-0000000000{:02X}"

CASES = [
    ("a duplicate id",
     f"[uuid({IID.format(2)}), dual] interface IA : IDispatch {{\n"
     "  [id(1)] HRESULT One();\n  [id(1)] HRESULT Two();\n};\n", 5, "duplicate id 1"),
    ("a duplicate member name",
     f"[uuid({IID.format(2)}), dual] interface IA : IDispatch {{\n"
     "  [id(1)] HRESULT One();\n  [id(2)] HRESULT one();\n};\n", 5, "duplicate member name"),
    ("a duplicate GUID",
     f"[uuid({IID.format(2)})] interface IA : IUnknown {{ HRESULT One(); }};\n"
     f"[uuid({IID.format(2)})] interface IB : IUnknown {{ HRESULT Two(); }};\n", 4, "duplicate GUID"),
    ("a duplicate type name",
     "enum TKind { kA };\nenum TKind { kB };\n", 4, "duplicate type name 'TKind'"),
    ("an unknown type",
     f"[uuid({IID.format(2)})] interface IA : IUnknown {{\n  HRESULT One([in] TMissing value);\n}};\n", 4,
     "unknown type 'TMissing'"),
    ("an unknown base",
     f"[uuid({IID.format(2)})] interface IA : INowhere {{ HRESULT One(); }};\n", 3, "unknown"),
    ("a dual interface not on IDispatch",
     f"[uuid({IID.format(2)}), dual] interface IA : IUnknown {{ [id(1)] HRESULT One(); }};\n", 3,
     "does not derive from IDispatch"),
    ("a retval before the last parameter",
     f"[uuid({IID.format(2)}), dual] interface IA : IDispatch {{\n"
     "  [id(1)] HRESULT One([out, retval] long* a, [in] long b);\n};\n", 4, "retval"),
    ("a duplicate parameter name",
     f"[uuid({IID.format(2)}), dual] interface IA : IDispatch {{\n"
     "  [id(1)] HRESULT One([in] long a, [in] long A);\n};\n", 4, "duplicate parameter name"),
    ("aliases naming each other",
     "typedef TSecond TFirst;\ntypedef TFirst TSecond;\n"
     f"[uuid({IID.format(2)}), dual] interface IA : IDispatch {{\n  [id(1)] HRESULT One([in] TFirst a);\n}};\n",
     3, "names itself"),
    ("an array of another element kind",
     f"[uuid({IID.format(2)}), dual] interface IA : IDispatch {{\n"
     "  [id(1)] HRESULT One([out, retval] SAFEARRAY(BSTR)* a);\n};\n", 4, "SAFEARRAY(BSTR) is not supported"),
    ("a malformed GUID", "[uuid(nonsense)] interface IA : IUnknown { HRESULT One(); };\n", 3, ""),
    ("an unterminated library", "enum TKind { kA };\n", 4, "expected"),
]


def check_import(tool, folder):
    """A description that imports another of its folder uses its types and includes its header."""
    with open(os.path.join(folder, "base.idl"), "w", encoding="utf-8") as f:
        f.write('[uuid(6D0E4B10-2222-4A2B-8C3D-000000000001), cpp_namespace("qvbase")]\nlibrary Base {\n'
                "  enum TLevel { lvLow = 1, lvHigh = 2 };\n"
                "  [uuid(6D0E4B10-2222-4A2B-8C3D-000000000002), dual] interface IBase : IDispatch {\n"
                "    [id(1)] HRESULT Level([out, retval] TLevel* level);\n  };\n};\n")
    path = os.path.join(folder, "derived.idl")
    with open(path, "w", encoding="utf-8") as f:
        f.write('[uuid(6D0E4B10-3333-4A2B-8C3D-000000000001)]\nlibrary Derived {\n  importlib("base.idl");\n'
                "  [uuid(6D0E4B10-3333-4A2B-8C3D-000000000002), dual] interface IDerived : IBase {\n"
                "    [id(2)] HRESULT Raise([in] TLevel level, [out, retval] IBase** result);\n  };\n};\n")
    out = os.path.join(folder, "derived")
    run = subprocess.run([sys.executable, tool, path, "--library", out + ".qvtlb", "--header", out + ".h",
                          "--source", out + ".cpp", "--include", "x/derived.h"], capture_output=True, text=True)
    if run.returncode != 0:
        print(f"FAIL an import: {run.stderr.strip()}")
        return 1
    with open(out + ".h", encoding="utf-8") as f:
        header = f.read()
    wanted = ['#include "x/base.h"', "struct IDerived : qvbase::IBase", "qvbase::TLevel level", "qvbase::IBase** result"]
    missing = [w for w in wanted if w not in header]
    if missing:
        print(f"FAIL an import: the header lacks {missing}")
        return 1
    return 0


def main():
    tool = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for what, body, line, text in CASES:
            path = os.path.join(folder, "bad.idl")
            tail = "};\n" if what != "an unterminated library" else ""
            with open(path, "w", encoding="utf-8") as f:
                f.write(HEAD + body + tail)
            out = os.path.join(folder, "out")
            run = subprocess.run([sys.executable, tool, path, "--library", out + ".qvtlb", "--header", out + ".h",
                                  "--source", out + ".cpp", "--include", "x/out.h"], capture_output=True, text=True)
            message = run.stderr.strip()
            expected = f"{path}:{line}: error: "
            if run.returncode != 1 or not message.startswith(expected) or text not in message:
                print(f"FAIL {what}: exit {run.returncode}, wanted '{expected}...{text}', got '{message}'")
                failures += 1
            if os.path.exists(out + ".h"):
                print(f"FAIL {what}: outputs were written")
                failures += 1
        failures += check_import(tool, folder)
    print(f"{len(CASES) - failures} of {len(CASES)} refused as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
