#!/usr/bin/env python3
"""The generator refuses tables that break its rules, naming the file and line.

usage: check_tables.py GENERATOR
Each case writes a small set of tables into a scratch folder and runs the generator on it.
"""

import os
import subprocess
import sys
import tempfile

BASE = '''[unit]
java = "IAutoObject"
com = "IQvAutoObject"
iid = "{B6E22000-F0A2-11D1-BC8D-00104B226CE4}"
base = "IDispatch"
members = [
  ["get_ClassName_", "get", "- -> BSTR", "getClassName_", "()Ljava/lang/String;"],
%s
]
'''


def unit(row):
    return {"IAutoObject.toml": BASE % row}


OTHER = '''[unit]
java = "IOther"
com = "IQvOther"
iid = "%s"
base = "%s"
'''

# (name, tables, expected file, expected line, expected text); line None: not checked.
CASES = [
    ("a Java name the rule does not give",
     unit('  ["get_Count", "get", "- -> long", "count", "()I"],'), "IAutoObject.toml", 8,
     "Java method of 'get_Count' is 'getCount', not 'count'"),
    ("a JNI signature that does not match the types",
     unit('  ["Find", "method", "BSTR, var long -> VARIANT_BOOL", "find", "(Ljava/lang/String;I)Z"],'),
     "IAutoObject.toml", 8, "JNI signature of 'Find' is '(Ljava/lang/String;[I)Z', not '(Ljava/lang/String;I)Z'"),
    ("a kind against its prefix",
     unit('  ["Count", "get", "- -> long", "getCount", "()I"],'), "IAutoObject.toml", 8,
     "a get member is written get_X, not 'Count'"),
    ("a method written as a property",
     unit('  ["get_Count", "method", "- -> long", "getCount", "()I"],'), "IAutoObject.toml", 8,
     "'get_Count' is written as a property: its kind is not method"),
    ("a write declared as a method beside its property's get",
     unit('  ["get_Limit", "get", "- -> long", "getLimit", "()I"],\n'
          '  ["set_Limit", "method", "long -> -", "setLimit", "(I)V"],'), "IAutoObject.toml", 9,
     "'set_Limit' has a get: its kind is put, not method"),
    ("a write declared as a method that answers a value",
     unit('  ["set_Limit", "method", "long -> long", "setLimit", "(I)I"],'), "IAutoObject.toml", 8,
     "method 'set_Limit' is written as a put: it takes its value last and has no result"),
    ("an unknown type",
     unit('  ["Take", "method", "float -> -", "take", "(F)V"],'), "IAutoObject.toml", 8, "unknown type 'float'"),
    ("an interface without a table",
     unit('  ["get_Grid", "get", "- -> IQvGrid*", "getGrid", "()Lcom/qvi/qvConfig/IGrid;"],'), "IAutoObject.toml",
     8, "interface 'IQvGrid' has no table"),
    ("an unknown mark",
     unit('  ["Take", "method", "long -> -", "take", "(I)V", {fast = true}],'), "IAutoObject.toml", 8,
     "unknown mark 'fast'"),
    ("a Java keyword left bare",
     unit('  ["New", "method", "- -> -", "new", "()V"],'), "IAutoObject.toml", 8,
     "Java method of 'New' is 'new_', not 'new'"),
    ("a by-reference type that does not cross by reference",
     unit('  ["Take", "method", "var GUID -> -", "take", "([Lcom/qvi/jni/GUID;)V"],'), "IAutoObject.toml", 8,
     "'GUID' is not carried by reference"),
    ("a raw value outside its hook",
     unit('  ["Call", "method", "pointer -> -", "call", "(Ljava/lang/Object;)V"],'), "IAutoObject.toml", 8,
     "type 'pointer' crosses only through hook 'raw_values'"),
    ("the raw-value hook on a member without a raw value",
     unit('  ["Call", "method", "long -> -", "call", "(I)V", {hook = "raw_values"}],'), "IAutoObject.toml", 8,
     "hook 'raw_values' takes a member with a 'pointer' parameter"),
    ("the run hook on a member of another shape",
     unit('  ["Run", "method", "long, long -> -", "run", "(I[I)V", {hook = "run_args"}],'), "IAutoObject.toml", 8,
     "hook 'run_args' takes a member '(var <interface>, ..., long -> ...)'"),
    ("a base without a table",
     {**unit(""), "IOther.toml": OTHER % ("{B6E22001-F0A2-11D1-BC8D-00104B226CE4}", "IQvMissing")}, "IOther.toml",
     1, "base 'IQvMissing' has no table"),
    ("a duplicate IID",
     {**unit(""), "IOther.toml": OTHER % ("{B6E22000-F0A2-11D1-BC8D-00104B226CE4}", "IDispatch")}, None, None,
     "duplicate IID {B6E22000-F0A2-11D1-BC8D-00104B226CE4}"),
    ("a declared header that does not exist",
     {**unit(""), "IOther.toml": OTHER % ("{B6E22001-F0A2-11D1-BC8D-00104B226CE4}", "IDispatch")
      + 'declared = "nowhere/missing.h:IOther"\n'}, "IOther.toml", 1, "declared header 'nowhere/missing.h' does not exist"),
    ("a declared interface without its members",
     {**unit(""), "IOther.toml": OTHER % ("{B6E22001-F0A2-11D1-BC8D-00104B226CE4}", "IDispatch")
      + 'declared = "platform/com/enum_variant.h:IOther"\n'}, "IOther.toml", 1, "a declared interface lists its members"),


    ("a dispatch mark outside a declared interface",
     {**unit(""), "IOther.toml": OTHER % ("{B6E22001-F0A2-11D1-BC8D-00104B226CE4}", "IDispatch")
      + 'members = [\n  ["get_Auto", "get", "- -> IQvAutoObject*", "getAuto", "()Lcom/qvi/qvConfig/IAutoObject;",'
      + ' {dispatch = true}],\n]\n'}, "IOther.toml", 7, "mark 'dispatch' is for a member of a declared interface only"),
    ("BSTR texts asked of an interface the program does not declare",
     {**unit(""), "IOther.toml": OTHER % ("{B6E22001-F0A2-11D1-BC8D-00104B226CE4}", "IDispatch")
      + 'bstr_texts = true\n'}, "IOther.toml", 6, "'bstr_texts' takes true or false, for a declared unit"),
]


def main():
    generator = sys.argv[1]
    failures = 0
    for name, tables, path, line, text in CASES:
        with tempfile.TemporaryDirectory() as scratch:
            folder = os.path.join(scratch, "tables")
            os.makedirs(folder)
            for file_name, content in tables.items():
                with open(os.path.join(folder, file_name), "w", encoding="utf-8") as f:
                    f.write(content)
            run = subprocess.run([sys.executable, generator, "--tables", folder, "--out", os.path.join(scratch, "out")],
                                 capture_output=True, text=True)
            message = run.stderr.strip()
            expected_place = f"{os.path.join(folder, path)}:{line}: error: " if path and line else ""
            if run.returncode != 1 or text not in message or (expected_place and not message.startswith(expected_place)):
                print(f"FAIL {name}: exit {run.returncode}, message {message!r}; expected {expected_place}{text}")
                failures += 1
            else:
                print(f"ok   {name}")
    # The family's own tables pass.
    tables = os.path.join(os.path.dirname(os.path.abspath(generator)), "..", "javabridge", "wrappers", "tables")
    run = subprocess.run([sys.executable, generator, "--list", tables], capture_output=True, text=True)
    if run.returncode != 0 or "IComponent" not in run.stdout:
        print(f"FAIL the family's tables: {run.stderr}")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
