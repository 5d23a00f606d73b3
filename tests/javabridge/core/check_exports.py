#!/usr/bin/env python3
"""Fails when a shared library exports a symbol other than JNI_OnLoad, the bridge natives and the
report entry points, or lacks one of the entry points.

usage: check_exports.py LIBRARY
"""

import re
import subprocess
import sys

ENTRY_POINTS = ["SetQvReportingTypeLib", "InitReporting", "ReportingAvailable", "SetLogoInfo",
                "GenerateDesignAndRunReport", "GenerateReport", "GenerateDesign", "CancelReport"]
ALLOWED = re.compile(r"^(JNI_OnLoad|Java_com_qvi_\w+|" + "|".join(ENTRY_POINTS) + ")$")


def main():
    library = sys.argv[1]
    listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True)
    names = [line.split()[-1] for line in listing.stdout.splitlines() if line.strip()]
    stray = [name for name in names if not ALLOWED.match(name)]
    if "JNI_OnLoad" not in names:
        print(f"{library} does not export JNI_OnLoad")
        return 1
    missing = [name for name in ENTRY_POINTS if name not in names]
    if missing:
        print(f"{library} lacks the report entry points {', '.join(missing)}")
        return 1
    if stray:
        print(f"{library} exports what it should keep to itself:")
        for name in stray:
            print(f"  {name}")
        return 1
    print(f"{library}: {len(names)} exports, all of them JNI or report entry points")
    return 0


if __name__ == "__main__":
    sys.exit(main())
