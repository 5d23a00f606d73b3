#!/usr/bin/env python3
"""Fails when a shared library exports a symbol other than JNI_OnLoad and the bridge natives.

usage: check_exports.py LIBRARY
"""

import re
import subprocess
import sys

ALLOWED = re.compile(r"^(JNI_OnLoad|Java_com_qvi_\w+)$")


def main():
    library = sys.argv[1]
    listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True)
    names = [line.split()[-1] for line in listing.stdout.splitlines() if line.strip()]
    stray = [name for name in names if not ALLOWED.match(name)]
    if "JNI_OnLoad" not in names:
        print(f"{library} does not export JNI_OnLoad")
        return 1
    if stray:
        print(f"{library} exports what it should keep to itself:")
        for name in stray:
            print(f"  {name}")
        return 1
    print(f"{library}: {len(names)} exports, all of them JNI entry points")
    return 0


if __name__ == "__main__":
    sys.exit(main())
