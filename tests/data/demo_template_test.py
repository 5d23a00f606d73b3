#!/usr/bin/env python3
"""The build makes the demo template databases again whenever what they are made from changes:
in the build graph each template depends, through the generated demo script, on the demo
source and its generator, on the maker, and on Firebird on the numbering script too.

    demo_template_test.py <ninja> <build folder> <template folder> <source folder>
"""

import os
import subprocess
import sys
import unittest

NINJA, BUILD, TEMPLATES, SOURCE = sys.argv[1:5]
del sys.argv[1:5]


def direct_inputs(target):
    """The explicit and implicit inputs of `target` in the build graph (ninja -t query)."""
    out = subprocess.run([NINJA, "-C", BUILD, "-t", "query", target], capture_output=True, text=True, check=True)
    inputs, in_input = [], False
    for line in out.stdout.splitlines():
        stripped = line.strip()
        if stripped.startswith("input:"):
            in_input = True
        elif stripped == "outputs:":
            in_input = False
        elif in_input and stripped:
            if stripped.startswith("||"):  # order-only inputs do not make the target again
                in_input = False
                continue
            inputs.append(stripped.lstrip("| ").strip())
    return inputs


MAKER = "qv_demo_template_maker"


def all_inputs(target):
    """Every file the target is made again for, however indirectly; the maker's own inputs (the
    engine's sources) are not followed: the maker stands for them."""
    seen, todo = set(), [target]
    while todo:
        for name in direct_inputs(todo.pop()):
            if name not in seen:
                seen.add(name)
                if os.path.basename(name) != MAKER:
                    todo.append(name)
    return {os.path.normpath(os.path.join(BUILD, name)) for name in seen}


class DemoTemplateDependencyTest(unittest.TestCase):
    def check(self, template, expected):
        target = os.path.join(TEMPLATES, template)
        inputs = all_inputs(target)
        for path in expected:
            self.assertIn(os.path.normpath(path), inputs, f"{template} is not made again when {path} changes")
        self.assertTrue(any(os.path.basename(p) == MAKER for p in inputs), f"{template} is not made again with the maker")

    def test_every_template_follows_its_sources(self):
        common = [os.path.join(SOURCE, "data", "demo_config.sql.in"), os.path.join(SOURCE, "tools", "demo_config.py")]
        cases = [
            ("demo_config_sqlite.db", common),
            ("demo_config_firebird.fdb", common + [os.path.join(SOURCE, "data", "next_numbers_firebird.sql")]),
        ]
        for template, expected in cases:
            with self.subTest(template=template):
                self.check(template, expected)


if __name__ == "__main__":
    unittest.main()
