#!/usr/bin/env python3
"""The generator of the demo configuration scripts: dialect words, dialect blocks, source
notes, and a clear error for every malformed source."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(ROOT, "tools"))

import demo_config  # noqa: E402


class DemoConfigTest(unittest.TestCase):
    def test_words_blocks_and_notes(self):
        source = [
            "--# a note for the source only",
            "CREATE TABLE T (d @TIMESTAMP@, t @TEXT@);",
            "-- @if sqlite",
            "CREATE TABLE OnlySqlite (x INTEGER);",
            "-- @end",
            "-- @if firebird,sqlite",
            "INSERT INTO T (d) VALUES (@NOW@);",
            "-- @end",
            "-- @if firebird",
            "COMMIT;",
            "-- @end",
        ]
        self.assertEqual(
            demo_config.generate(source, "sqlite"),
            [
                "CREATE TABLE T (d DATETIME, t TEXT);",
                "CREATE TABLE OnlySqlite (x INTEGER);",
                "INSERT INTO T (d) VALUES (datetime('now', 'localtime'));",
            ],
        )
        self.assertEqual(
            demo_config.generate(source, "firebird"),
            [
                "CREATE TABLE T (d TIMESTAMP, t BLOB SUB_TYPE TEXT);",
                "INSERT INTO T (d) VALUES (CURRENT_TIMESTAMP);",
                "COMMIT;",
            ],
        )

    def test_column_variables_in_values_pass_unchanged(self):
        # Property values may wait for column values: "@@" and a name, or "@" and a name.
        line = "INSERT INTO T (v) VALUES ('where k = @@matter_key and d < @end_date or e = @if_any');"
        for dialect in demo_config.DIALECTS:
            with self.subTest(dialect=dialect):
                self.assertEqual(demo_config.generate([line], dialect), [line])

    def test_malformed_sources_name_the_line(self):
        cases = [
            (["x @STAMP@"], "source:1: unknown mark @STAMP@"),
            (["-- @if oracle", "-- @end"], "source:1: unknown dialect 'oracle'"),
            (["-- @if sqlite", "-- @if firebird"], "source:2: @if inside another @if"),
            (["x", "-- @end"], "source:2: @end without @if"),
            (["-- @if sqlite", "x"], "source: @if without @end at the end of the file"),
            (["x -- @if sqlite"], "source:1: a block mark must stand alone"),
        ]
        for lines, message in cases:
            with self.subTest(lines=lines):
                with self.assertRaises(demo_config.SourceError) as caught:
                    demo_config.generate(lines, "sqlite")
                self.assertTrue(str(caught.exception).startswith(message), str(caught.exception))

    def test_the_command_fails_without_writing(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "bad.sql.in")
            output = os.path.join(folder, "out.sql")
            with open(source, "w") as f:
                f.write("x @NOPE@\n")
            run = subprocess.run(
                [sys.executable, os.path.join(ROOT, "tools", "demo_config.py"), "--dialect", "sqlite", source, output],
                capture_output=True,
                text=True,
            )
            self.assertEqual(run.returncode, 1)
            self.assertIn("bad.sql.in:1: unknown mark @NOPE@", run.stderr)
            self.assertFalse(os.path.exists(output))

    def test_the_demo_source_leaves_no_mark_in_any_dialect(self):
        with open(os.path.join(ROOT, "data", "demo_config.sql.in"), encoding="utf-8") as f:
            lines = f.read().split("\n")
        for dialect in demo_config.DIALECTS:
            with self.subTest(dialect=dialect):
                text = "\n".join(demo_config.generate(lines, dialect))
                self.assertNotRegex(text, r"@[A-Za-z_]*@|--#|@if|@end")


if __name__ == "__main__":
    unittest.main()
