#!/usr/bin/env python3
"""Writes one SQL dialect's script of the demo configuration data from its single source.

    demo_config.py --dialect sqlite|firebird SOURCE OUTPUT

The source (data/demo_config.sql.in) is SQL that every dialect accepts, with three kinds of
marks: the words @TIMESTAMP@, @TEXT@, @NOW@ and @ROWVERSION@, replaced by the dialect's spelling; blocks
between "-- @if <dialect>[,<dialect>...]" and "-- @end", kept for the dialects named only;
and lines that start with "--#", notes about the source that no script gets. A mark that is
not known, an unknown dialect, or an unbalanced block stops with "SOURCE:LINE: message" and
exit status 1, and writes nothing.
"""

import argparse
import re
import sys

DIALECTS = {
    "sqlite": {
        "TIMESTAMP": "DATETIME",
        "TEXT": "TEXT",
        "NOW": "datetime('now', 'localtime')",
        "ROWVERSION": "BINARY(8)",
    },
    "firebird": {
        "TIMESTAMP": "TIMESTAMP",
        "TEXT": "BLOB SUB_TYPE TEXT",
        "NOW": "CURRENT_TIMESTAMP",
        "ROWVERSION": "CHAR(8) CHARACTER SET OCTETS",
    },
}

MARK = re.compile(r"@([A-Za-z_]+)@")
MISPLACED_BLOCK = re.compile(r"--\s*@(if|end)\b")
IF = re.compile(r"^--\s*@if\s+(\S+)\s*$")
END = re.compile(r"^--\s*@end\s*$")


class SourceError(Exception):
    pass


def generate(lines, dialect, source_name="source"):
    words = DIALECTS[dialect]
    out = []
    keep = None  # None outside a block, else whether the block's lines are kept
    for number, line in enumerate(lines, 1):
        where = f"{source_name}:{number}"
        if line.startswith("--#"):
            continue
        opened = IF.match(line)
        if opened:
            if keep is not None:
                raise SourceError(f"{where}: @if inside another @if")
            named = opened.group(1).split(",")
            unknown = [d for d in named if d not in DIALECTS]
            if unknown:
                raise SourceError(f"{where}: unknown dialect {unknown[0]!r}")
            keep = dialect in named
            continue
        if END.match(line):
            if keep is None:
                raise SourceError(f"{where}: @end without @if")
            keep = None
            continue
        if MISPLACED_BLOCK.search(line):
            raise SourceError(f"{where}: a block mark must stand alone as '-- @if <dialect>' or '-- @end'")
        if keep is False:
            continue

        def replace(match):
            word = match.group(1)
            if word not in words:
                raise SourceError(f"{where}: unknown mark @{word}@")
            return words[word]

        out.append(MARK.sub(replace, line))
    if keep is not None:
        raise SourceError(f"{source_name}: @if without @end at the end of the file")
    return out


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dialect", required=True, choices=sorted(DIALECTS))
    parser.add_argument("source")
    parser.add_argument("output")
    args = parser.parse_args(argv)
    try:
        with open(args.source, encoding="utf-8") as f:
            lines = f.read().split("\n")
        text = "\n".join(generate(lines, args.dialect, args.source))
    except (OSError, UnicodeDecodeError, SourceError) as e:
        print(f"demo_config.py: {e}", file=sys.stderr)
        return 1
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
