#!/usr/bin/env python3
"""Writes the Postlink library description (its PR_TYPES enumeration) and the standard
property-name table from property_tags.txt.

Usage: property_tags.py TAGS --idl-template IN --idl OUT.idl --names OUT.cpp
A malformed line, an unknown type, a repeated name, or an id named twice without "alt" stops
the build with file:line: error: message.
"""

import argparse
import sys

TYPES = {
    "PT_I2": 0x0002, "PT_LONG": 0x0003, "PT_R4": 0x0004, "PT_DOUBLE": 0x0005, "PT_CURRENCY": 0x0006,
    "PT_APPTIME": 0x0007, "PT_ERROR": 0x000A, "PT_BOOLEAN": 0x000B, "PT_OBJECT": 0x000D, "PT_I8": 0x0014,
    "PT_STRING8": 0x001E, "PT_TSTRING": 0x001F, "PT_UNICODE": 0x001F, "PT_SYSTIME": 0x0040, "PT_CLSID": 0x0048,
    "PT_BINARY": 0x0102, "PT_MV_LONG": 0x1003, "PT_MV_BINARY": 0x1102, "PT_MV_TSTRING": 0x101F,
}


def read_table(path):
    rows, names, ids = [], set(), {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue

            def fail(message):
                sys.exit(f"{path}:{number}: error: {message}")

            parts = text.split()
            if len(parts) not in (3, 4) or (len(parts) == 4 and parts[3] != "alt"):
                fail("expected: NAME TYPE ID [alt]")
            name, type_name, id_text = parts[:3]
            if not name.startswith("PR_"):
                fail(f"'{name}' does not begin with PR_")
            if type_name not in TYPES:
                fail(f"unknown type '{type_name}'")
            try:
                prop_id = int(id_text, 16)
            except ValueError:
                fail(f"'{id_text}' is no hexadecimal id")
            if not 0 < prop_id < 0x8000:
                fail(f"id {id_text} is out of range")
            if name in names:
                fail(f"'{name}' is named twice")
            alternative = len(parts) == 4
            if alternative and prop_id not in ids:
                fail(f"'{name}' is marked alt but no earlier line has id {id_text}")
            if not alternative and prop_id in ids:
                fail(f"id {id_text} is already named by {ids[prop_id]}: mark this line alt")
            names.add(name)
            ids.setdefault(prop_id, name)
            rows.append((name, prop_id << 16 | TYPES[type_name], alternative))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tags")
    parser.add_argument("--idl-template", required=True)
    parser.add_argument("--idl", required=True)
    parser.add_argument("--names", required=True)
    args = parser.parse_args()
    rows = read_table(args.tags)

    members = ",\n".join(f"    pr_{name[3:]} = 0x{tag:08X}" for name, tag, _ in rows)
    with open(args.idl_template, encoding="utf-8") as f:
        template = f.read()
    with open(args.idl, "w", encoding="utf-8") as f:
        f.write(template.replace("@PR_TYPES@", members))

    standard = [(name, tag >> 16) for name, tag, alternative in rows if not alternative]
    with open(args.names, "w", encoding="utf-8") as f:
        f.write("// Generated from property_tags.txt by property_tags.py; do not edit.\n")
        f.write('#include "servers/postlink/property_names.h"\n\nnamespace qv {\n\n')
        f.write(f"// {len(rows)} property tags, {len(standard)} standard names.\n")
        f.write("const TStandardPropertyName kStandardPropertyNames[] = {\n")
        for name, prop_id in standard:
            f.write(f'    {{"{name}", 0x{prop_id:04X}}},\n')
        f.write("};\n")
        f.write("const std::size_t kStandardPropertyNameCount = sizeof kStandardPropertyNames / sizeof *kStandardPropertyNames;\n")
        f.write(f"const std::size_t kPropertyTagCount = {len(rows)};\n\n}}  // namespace qv\n")


if __name__ == "__main__":
    main()
