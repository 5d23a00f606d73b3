#!/usr/bin/env python3
r"""The wrapper units of the Java bridge (the com.qvi.qvConfig family) from their member tables.

Usage:
  qvjavagen.py --list TABLES                       each unit with its base, member count and marks
  qvjavagen.py --tables DIR --out DIR --idl NAME [--namespace NS] [--library NAME] [--libid GUID]
               [--import DIR --import-idl PATH --import-include DIR --import-namespace NS]
               [--fakes]
CMake runs it through qv_add_java_wrappers (cmake/QvJavaGen.cmake). Exit status 1 with
"file:line: error: message" for a table that breaks a rule below.

One unit per file, TABLES/<JavaClass>.toml, read with tomllib:

  [unit]
  java = "IGrid"                          # the class com.qvi.qvConfig.IGrid
  com = "IQvGrid"                         # the COM interface
  iid = "{B6E22038-F0A2-11D1-BC8D-00104B226CE4}"
  base = "IQvComponent"                   # IUnknown, IDispatch or another unit's COM name
  registry_iid = "{...}"                  # optional: the IID the class is filed under
  wrapper = "TJavaWrapper"                # optional: TJavaWrapper or TJavaIWrapper when the base
                                          # does not decide it
  declared = "script/engine/symbol_interfaces.h:ISymbol"
                                          # optional: bind an interface the program declares
  boxes_after_return = true               # optional: the forwarders store a primitive result at
                                          # once and read the boxes back only after a normal
                                          # return (a throwing Java method leaves them as passed)
  trimmed_errors = true                   # optional: the natives trim trailing blanks, control
                                          # characters and full stops off a member's description
  bare_failures = true                    # optional: a failing forwarder answers E_UNEXPECTED and
                                          # sets no error info (an IUnknown-only interface)
  members = [                             # optional: without it the unit is identity-only
    # COM member      kind     parameters -> result      Java method        JNI signature
    ["get_RowCount", "get",    "- -> long",              "getRowCount",     "()I"],
    ["set_Caption",  "put",    "BSTR -> -",              "setCaption",      "(Ljava/lang/String;)V"],
    ["Find",         "method", "BSTR, var long -> VARIANT_BOOL", "find",     "(Ljava/lang/String;[I)Z",
                                                                             {frame = 9}],
  ]

Members in vtable order after the base's. kind: get, put (the COM member written set_X or put_X)
or method (one written set_X or put_X is a write its interface declares as a method: no get of X,
no result; the Java name and abstract text of a put, a method's frame and IDL form). Parameters in COM types, "var " or "out " before a by-reference one, "-" for none;
the result "-" for none and "HRESULT" for a member that returns its own HRESULT (the Java method
then returns int). Types: long, ULONG (as a declared interface counts), SAFEARRAY(long) (int[]),
VARIANT_BOOL, BSTR, double, DATE, unsigned char, VARIANT, GUID,
IUnknown*, IDispatch*, IStream*, any unit's COM name with "*" (IQvGrid*, IEnumVARIANT*, ISymbol*),
the standard interfaces without a Java class of their own (IPictureDisp*, IFont*, IFontDisp*,
IOleClientSite*, ITypeLib*, IBindHost*, IActiveScript*, IActiveScriptSite*, IDebugDocument*,
IDebugApplicationNode*, IProcessDebugManager32*, IDebugApplication32*), and by reference long,
ULONG, VARIANT_BOOL, BSTR, VARIANT, unsigned char and the interfaces. REFGUID is a GUID the COM
member takes by reference (the address of the 16 bytes); it crosses as GUID does. Two types belong
to a hook: pointer (a pointer-sized raw value, hook raw_values) and EXCEPINFO* (hook
fill_exception).

Marks (the sixth element), only where the rules do not give the fact:
  lookup = N        position of the member in initIds' lookup order (0 first)
  abstract = "X"    the member in "calling abstract IQv<X>.X" when not the COM name unprefixed
  frame = N         the forwarder's local frame (rule: 5 + Java parameters; a put whose property
                    has a get 4 + parameters)
  native_frame = N  the native's local frame (rule: 5 + 2 x Java parameters)
  name = true       the Java name is taken as written (not checked against the naming rule)
  cpp = "X"         the C++ member name in a declared interface
  hook = "noop"     a hand-written hook of javabridge/wrappers/hooks.h replaces the generated code
                    (noop: the member crosses in neither direction; enum_next: IEnumVARIANT.Next,
                    one element a Java call up to the count asked)
  hook = "bytes"    a byte buffer (var unsigned char, long size): the whole `size` bytes cross as a
                    Java byte[size], both ways (hooks.h FByteBuffer, NByteBuffer)
  hook = "raw_values"  the member's `pointer` parameters (raw values that stand for no object)
                    cross as handles of the bridge's table, never as references: towards Java each
                    non-zero value is a java.lang.Integer of a raw-value handle live for the call,
                    from Java null is 0 and only a live raw-value handle gives its value
                    (script_hooks.h FRawValue, NRawValue)
  hook = "fill_exception"  the member (out EXCEPINFO -> VARIANT_BOOL, Java (I)Z) does no work in
                    either direction: the forwarder clears the record's texts and answers false,
                    the native checks its stub and answers false; neither calls the other side
  hook = "run_args" the member's first parameter, a var interface, crosses to Java as a plain
                    argument, and its last, a long by value, in a one-element int array (both
                    directions call through; script_hooks.h FVarAsIn, NVarAsIn, FLongInBox,
                    NLongInBox)
  secret = true     the native never carries the COM member's value into the VM: it answers the
                    empty value without calling COM
  dispatch = true   the declared interface takes and gives the member's interfaces as IDispatch;
                    each is cast to its unit's interface on the way to Java

Unit keys besides the identity: declared = "<header or .idl>:<C++ name>" binds an interface the
program declares (a description's header is the one generated from it); bstr_texts = true keeps
BSTR as qv::BStr in a declared interface (else std::string).

The generator checks every table: the kind against the prefix, the Java name and the JNI
signature against what the COM name and types give, unknown types and marks, a base or a named
interface without a table, duplicate IIDs, Java classes and Java names, declared headers that
do not exist and declared interfaces without their members. The table is the source; what is generated is never committed.

Written (into --out): NAME.idl (the whole family for qv_add_typelib: every member an id below
0x600000, a property's get and put sharing one; an interface the description cannot name appears
as IUnknown or IDispatch and is cast), per unit com_qvi_qvConfig_I<X>.h/.cpp (the wrapper mixin
TWrapI<X>Impl<Itf>, the final TWrapI<X>, the converters, the unit's initialisation) and
com_qvi_qvConfig_I<X>_natives.cpp (the JNI natives), java/com/qvi/qvConfig/I<X>.java,
NAME_manifest.cpp (every class with its natives, for RegisterNatives and the export check) and,
with --fakes, the test material: a recording C++ fake TFake<X> and a caller of every own member
CallEvery<X>Member (NAME_fakes.h), an object TNumbered<X> whose members note the vtable entries
they are reached by (NAME_numbered.h), and a recording Java class Rec<X> per unit.
"""

import argparse
import os
import re
import sys
import tomllib
import uuid

JAVA_KEYWORDS = set("""abstract assert boolean break byte case catch char class const continue default do double
else enum extends final finally float for goto if implements import instanceof int interface long native new
package private protected public return short static strictfp super switch synchronized this throw throws
transient try void volatile while true false null var record yield""".split())
OBJECT_METHODS = {"clone", "equals", "finalize", "getClass", "hashCode", "notify", "notifyAll", "toString", "wait"}
FIXED_NATIVES = {"buildInterface", "initIds", "connectTo", "disconnectFrom", "setInterface", "createInterface",
                 "makeStub"}
MARKS = {"lookup": int, "abstract": str, "frame": int, "native_frame": int, "name": bool, "cpp": str, "hook": str,
         "secret": bool, "dispatch": bool}
HOOKS = {"noop", "enum_next", "bytes"}
# The hooks of script_hooks.h (the script procedure and configuration script units).
HOOKS |= {"raw_values", "fill_exception", "run_args"}
UNIT_KEYS = {"java", "com", "iid", "base", "registry_iid", "wrapper", "declared", "bstr_texts", "boxes_after_return",
             "trimmed_errors", "bare_failures", "members"}
# The switches a unit may set in place of the family's defaults: key -> TUnitRule flag.
UNIT_RULES = {"boxes_after_return": "kBoxesAfterReturn", "trimmed_errors": "kTrimmedErrors",
              "bare_failures": "kBareFailures"}
BRIDGE_CLASSES = {"com/qvi/jni/COMIUnknown", "com/qvi/jni/COMIDispatch", "com/qvi/jni/GUID"}

# The value kinds: COM name -> (Java type, JNI letter(s), IDL type, C++ argument, C++ value, trait).
VALUES = {
    "long": ("int", "I", "long", "std::int32_t", "std::int32_t", "TLong"),
    "ULONG": ("int", "I", "unsigned long", "qv::ULONG", "qv::ULONG", "TULong"),
    "VARIANT_BOOL": ("boolean", "Z", "VARIANT_BOOL", "qv::VARIANT_BOOL", "qv::VARIANT_BOOL", "TBool"),
    "BSTR": ("String", "Ljava/lang/String;", "BSTR", "const qv::BStr&", "qv::BStr", "TBStr"),
    "double": ("double", "D", "double", "double", "double", "TDouble"),
    "DATE": ("double", "D", "DATE", "qv::DATE", "qv::DATE", "TDate"),
    "unsigned char": ("byte", "B", "unsigned char", "std::uint8_t", "std::uint8_t", "TByte"),
    "VARIANT": ("Object", "Ljava/lang/Object;", "VARIANT", "const qv::Variant&", "qv::Variant", "TVariant"),
    "GUID": ("com.qvi.jni.GUID", "Lcom/qvi/jni/GUID;", "GUID", "qv::GUID", "qv::GUID", "TGuid"),
    "SAFEARRAY(long)": ("int[]", "[I", "SAFEARRAY(long)", "const std::unique_ptr<qv::SafeArray>&",
                        "std::unique_ptr<qv::SafeArray>", "TLongArray"),
}
BY_REF_VALUES = {"long", "ULONG", "VARIANT_BOOL", "BSTR", "VARIANT", "unsigned char"}
# Interfaces with a bridge class of their own: COM name -> (Java class, trait kind, IDL name, C++).
BRIDGE_INTERFACES = {
    "IUnknown": ("com.qvi.jni.COMIUnknown", "ikUnknown", "IUnknown", "qv::IUnknown"),
    "IDispatch": ("com.qvi.jni.COMIDispatch", "ikDispatch", "IDispatch", "qv::IDispatch"),
    "IStream": ("com.qvi.jni.IStream", "ikStream", "IUnknown", "qv::IUnknown"),
}
# Standard interfaces without a Java class: COM name -> (IID, dispatch-based, refuses a stub of an
# object without the interface with "Interface not supported" instead of giving nil, refuses a
# Java object that stands for no COM object the same way instead of giving nil).
OPAQUE = {
    "IPictureDisp": ("{7BF80981-BF32-101A-8BBB-00AA00300CAB}", True, True, False),
    "IFont": ("{BEF6E002-A874-101A-8BBA-00AA00300CAB}", False, True, False),
    "IFontDisp": ("{BEF6E003-A874-101A-8BBA-00AA00300CAB}", True, True, False),
    "IOleClientSite": ("{00000118-0000-0000-C000-000000000046}", False, True, False),
    "ITypeLib": ("{00020402-0000-0000-C000-000000000046}", False, True, True),
    "IBindHost": ("{FC4801A1-2BA9-11CF-A229-00AA003D7352}", False, True, False),
    # Script engines and the debugger's objects: a Java object can be none of them.
    "IActiveScript": ("{BB1A2AE1-A4F9-11CF-8F20-00805F2CD064}", False, True, True),
    "IActiveScriptSite": ("{DB01A1E3-A42B-11CF-8F20-00805F2CD064}", False, True, True),
    "IDebugDocument": ("{51973C21-CB0C-11D0-B5C9-00A0244A0E7A}", False, True, True),
    "IDebugApplicationNode": ("{51973C34-CB0C-11D0-B5C9-00A0244A0E7A}", False, True, True),
    "IProcessDebugManager32": ("{51973C2F-CB0C-11D0-B5C9-00A0244A0E7A}", False, True, True),
    "IDebugApplication32": ("{51973C32-CB0C-11D0-B5C9-00A0244A0E7A}", False, True, True),
}
# A GUID the COM member takes by reference: crosses as GUID, the member gets the native's GUID's address.
VALUES["REFGUID"] = ("com.qvi.jni.GUID", "Lcom/qvi/jni/GUID;", "REFGUID", "const qv::GUID&", "qv::GUID", "TGuid")
# The types of the hooks: COM name -> (hook, the type's facts). They cross only through their hook.
HOOK_TYPES = {
    # A pointer-sized value that stands for no object (hyper: 64 bits, the pointer's size here).
    "pointer": ("raw_values", dict(java="Object", jni="Ljava/lang/Object;", idl="hyper", cpp_in="std::int64_t",
                                   cpp_value="std::int64_t", trait="TRawValue",
                                   forward_arg="qv::java_wrappers::FRawValue",
                                   native_arg="qv::java_wrappers::NRawValue")),
    # The exception record a script site fills; Java sees an int that nobody reads.
    "EXCEPINFO*": ("fill_exception", dict(java="int", jni="I", idl="EXCEPINFO*", idl_param="[out] EXCEPINFO*",
                                          cpp_in="qv::EXCEPINFO*", cpp_value="qv::EXCEPINFO*", trait="TExcepInfo",
                                          pointer=True)),
}
# A declared interface (one the program declares itself) takes its texts as std::string.
DECLARED_VALUES = {
    "BSTR": ("String", "Ljava/lang/String;", "BSTR", "const std::string&", "std::string", "TStdString"),
}
JNI_C = {"I": "jint", "Z": "jboolean", "D": "jdouble", "B": "jbyte", "V": "void"}
JNI_CALL_ZERO = {"jint": "0", "jboolean": "JNI_FALSE", "jdouble": "0", "jbyte": "0"}


class TableError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: error: {message}")


def mangle(name):
    out = []
    for ch in name:
        if ch == "_":
            out.append("_1")
        elif ch == ";":
            out.append("_2")
        elif ch == "[":
            out.append("_3")
        elif ch == "/" or ch == ".":
            out.append("_")
        elif ch.isascii() and (ch.isalnum()):
            out.append(ch)
        else:
            out.append(f"_0{ord(ch):04x}")
    return "".join(out)


def java_name_of(com, kind):
    """The Java method the naming rule gives a COM member."""
    if kind == "get" and com.startswith("get_"):
        rest = com[4:]
        return "get" + rest[:1].upper() + rest[1:]
    if kind == "put" and (com.startswith("set_") or com.startswith("put_")):
        rest = com[4:]
        return "set" + rest[:1].upper() + rest[1:]
    if len(com) >= 2 and com[0].isupper() and com[1].isupper():
        name = com
    else:
        name = com[:1].lower() + com[1:]
    if name in JAVA_KEYWORDS or name in OBJECT_METHODS:
        name += "_"
    return name


def property_name(com, kind):
    if kind in ("get", "put") and com[:4] in ("get_", "set_", "put_"):
        return com[4:]
    return com


class Param:
    def __init__(self, mode, type_):
        self.mode = mode  # "in", "var", "out"
        self.type = type_
        self.java_boxed = mode != "in"  # whether Java sees a one-element array
        self.forward_arg = type_.get("forward_arg")  # a hook's argument in place of the trait's
        self.native_arg = type_.get("native_arg")


class Member:
    pass


class Unit:
    pass


def line_of(text, needle, start=0):
    pos = text.find(needle, start)
    return (text.count("\n", 0, pos) + 1, pos) if pos >= 0 else (1, start)


def load_unit(path, imported):
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    try:
        doc = tomllib.loads(text)
    except tomllib.TOMLDecodeError as e:
        raise TableError(path, getattr(e, "lineno", 1) or 1, f"not a table: {e}")
    u = Unit()
    u.path = path
    u.imported = imported
    if set(doc) != {"unit"}:
        raise TableError(path, 1, "a table file holds one [unit] table and nothing else")
    d = doc["unit"]
    for key in d:
        if key not in UNIT_KEYS:
            raise TableError(path, line_of(text, key)[0], f"unknown key '{key}'")
    for key in ("java", "com", "iid", "base"):
        if key not in d:
            raise TableError(path, 1, f"[unit] has no '{key}'")
    u.java, u.com, u.base = d["java"], d["com"], d["base"]
    u.line = line_of(text, "[unit]")[0]
    if os.path.splitext(os.path.basename(path))[0] != u.java:
        raise TableError(path, line_of(text, "java")[0], f"the file of unit '{u.java}' must be named {u.java}.toml")
    if not re.fullmatch(r"I[A-Za-z0-9_]+", u.java):
        raise TableError(path, line_of(text, "java")[0], f"malformed Java class name '{u.java}'")
    u.iid = parse_guid(path, line_of(text, "iid")[0], d["iid"])
    u.registry_iid = parse_guid(path, line_of(text, "registry_iid")[0], d["registry_iid"]) if "registry_iid" in d else u.iid
    u.wrapper = d.get("wrapper")
    if u.wrapper not in (None, "TJavaWrapper", "TJavaIWrapper"):
        raise TableError(path, line_of(text, "wrapper")[0], f"unknown wrapper '{u.wrapper}'")
    u.declared = None
    if "declared" in d:
        header, _, cpp = d["declared"].partition(":")
        if not header or not cpp:
            raise TableError(path, line_of(text, "declared")[0], "declared is written \"<header>:<C++ name>\"")
        u.declared = (header, cpp)
    u.bstr_texts = d.get("bstr_texts", False)
    if not isinstance(u.bstr_texts, bool) or (u.bstr_texts and not u.declared):
        raise TableError(path, line_of(text, "bstr_texts")[0], "'bstr_texts' takes true or false, for a declared unit")
    u.rules = []
    for key, flag in UNIT_RULES.items():
        if key in d:
            if not isinstance(d[key], bool):
                raise TableError(path, line_of(text, key)[0], f"'{key}' takes true or false")
            if d[key]:
                u.rules.append(flag)
    u.members = []
    cursor = 0
    for i, row in enumerate(d.get("members", [])):
        if not isinstance(row, list) or not row:
            raise TableError(path, line_of(text, "members")[0], f"member {i + 1} is not a list")
        line, pos = line_of(text, f'"{row[0]}"', cursor)
        cursor = pos + 1
        if len(row) not in (5, 6) or not all(isinstance(x, str) for x in row[:5]):
            raise TableError(path, line, "a member is [COM member, kind, parameters -> result, Java method, "
                                         "JNI signature, {marks}]")
        m = Member()
        m.line = line
        m.com, m.kind, m.types_text, m.java, m.signature = row[:5]
        m.marks = row[5] if len(row) == 6 else {}
        if not isinstance(m.marks, dict):
            raise TableError(path, line, "the sixth element holds the marks, {name = value, ...}")
        for k, v in m.marks.items():
            if k not in MARKS:
                raise TableError(path, line, f"unknown mark '{k}'")
            if not isinstance(v, MARKS[k]) or (MARKS[k] is int and isinstance(v, bool)):
                raise TableError(path, line, f"mark '{k}' takes a {MARKS[k].__name__}")
        if m.marks.get("hook") is not None and m.marks["hook"] not in HOOKS:
            raise TableError(path, line, f"unknown hook '{m.marks['hook']}'")
        if m.marks.get("hook") == "bytes" and not m.types_text.replace(" ", "").startswith("varunsignedchar,long->"):
            raise TableError(path, line, "hook 'bytes' takes a member '(var unsigned char, long -> ...)'")
        if m.marks.get("hook") == "fill_exception" and m.types_text.replace(" ", "") != "EXCEPINFO*->VARIANT_BOOL":
            raise TableError(path, line, "hook 'fill_exception' takes a member '(EXCEPINFO* -> VARIANT_BOOL)'")
        if m.marks.get("hook") == "raw_values" and "pointer" not in m.types_text.partition("->")[0]:
            raise TableError(path, line, "hook 'raw_values' takes a member with a 'pointer' parameter")
        if m.marks.get("cpp") and not u.declared:
            raise TableError(path, line, "mark 'cpp' names a member of a declared interface only")
        if m.marks.get("dispatch") and not u.declared:
            raise TableError(path, line, "mark 'dispatch' is for a member of a declared interface only")
        u.members.append(m)
    return u


def parse_guid(path, line, text):
    try:
        return "{" + str(uuid.UUID(text.strip("{}"))).upper() + "}"
    except (ValueError, AttributeError):
        raise TableError(path, line, f"malformed GUID '{text}'")


class Family:
    def __init__(self, units, args):
        self.units = units
        self.by_com = {}
        self.by_java = {}
        iids = {}
        for u in units:
            for table, key, what in ((self.by_com, u.com, "COM interface"), (self.by_java, u.java, "Java class")):
                if key in table:
                    raise TableError(u.path, u.line, f"{what} '{key}' has another table: {table[key].path}")
                table[key] = u
            if u.iid in iids:
                raise TableError(u.path, u.line, f"duplicate IID {u.iid} ('{u.com}' and '{iids[u.iid].com}')")
            iids[u.iid] = u
        self.args = args

    def check(self):
        for u in self.units:
            self.resolve_unit(u)
        for u in self.units:
            seen, cur = set(), u
            while cur is not None:
                if cur.com in seen:
                    raise TableError(u.path, u.line, f"'{u.com}' derives from itself")
                seen.add(cur.com)
                cur = cur.base_unit
        for u in self.units:
            self.resolve_members(u)

    def resolve_unit(self, u):
        if u.base in ("IUnknown", "IDispatch"):
            u.base_unit = None
        elif u.base in self.by_com:
            u.base_unit = self.by_com[u.base]
        else:
            raise TableError(u.path, u.line, f"base '{u.base}' has no table")
        if u.declared and not u.imported:
            header = os.path.join(self.args.source_root, u.declared[0])
            if not os.path.exists(header):
                raise TableError(u.path, u.line, f"declared header '{u.declared[0]}' does not exist")
            # Its wrapper implements the program's declaration: without the members there is none.
            if not u.members:
                raise TableError(u.path, u.line, "a declared interface lists its members")

    def root_base(self, u):
        while u.base_unit is not None:
            u = u.base_unit
        return u.base

    def wrapper_base(self, u):
        if u.wrapper:
            return u.wrapper
        if u.base_unit is not None:
            return None
        return "TJavaIWrapper" if u.base == "IUnknown" else "TJavaWrapper"

    def described_failures(self, u):
        """Whether the unit's forwarders describe their failures (not on an IUnknown-only wrapper)."""
        return self.wrapper_base(self.chain(u)[0]) != "TJavaIWrapper"

    def namespace(self, u):
        return self.args.import_namespace if u.imported else self.args.namespace

    def cpp_interface(self, u):
        """The C++ type of the unit's interface."""
        if u.declared:
            return "qv::" + u.declared[1] if "::" not in u.declared[1] else u.declared[1]
        return f"{self.namespace(u)}::{u.com}"

    def type_info(self, u, m, text):
        """What a COM type is: a dict of its facts."""
        name = text.strip()
        if name in HOOK_TYPES:
            hook, facts = HOOK_TYPES[name]
            if m.marks.get("hook") != hook:
                raise TableError(u.path, m.line, f"type '{name}' crosses only through hook '{hook}'")
            return dict(facts, name=name, interface=False, byref_ok=False)
        if name in VALUES:
            std_texts = u.declared and not u.bstr_texts and name in DECLARED_VALUES
            java, jni, idl, cpp_in, cpp_value, trait = (DECLARED_VALUES if std_texts else VALUES)[name]
            return dict(name=name, java=java, jni=jni, idl=idl, cpp_in=cpp_in, cpp_value=cpp_value,
                        trait=trait, interface=False, byref_ok=name in BY_REF_VALUES)
        if name.endswith("*"):
            itf = name[:-1].strip()
            if itf in BRIDGE_INTERFACES:
                java, kind, idl, cpp = BRIDGE_INTERFACES[itf]
                return dict(name=name, java=java, jni="L" + java.replace(".", "/") + ";", idl=idl + "*",
                            cpp_in=cpp + "*", cpp_itf=cpp, trait=f"TInterface<{cpp}, {kind}>", interface=True,
                            byref_ok=True, loads=java if itf == "IStream" else None)
            if itf in OPAQUE:
                iid, dispatch, refuses, refuses_java = OPAQUE[itf]
                cpp = "qv::IDispatch" if dispatch else "qv::IUnknown"
                return dict(name=name, java="com.qvi.jni.COMIUnknown", jni="Lcom/qvi/jni/COMIUnknown;",
                            idl=("IDispatch" if dispatch else "IUnknown") + "*", cpp_in=cpp + "*", cpp_itf=cpp,
                            trait=f"TInterface<{cpp}, ikOpaque, UOpaque{itf}>", interface=True, byref_ok=True,
                            opaque=(itf, iid, refuses, refuses_java))
            if itf in self.by_com:
                y = self.by_com[itf]
                cls = f"com.qvi.qvConfig.{y.java}"
                if y.declared and u.declared:
                    # A member of a declared interface: the program's own C++ type.
                    cpp = self.cpp_interface(y)
                    idl = self.root_base(y) + "*"
                elif y.declared:
                    # The description cannot name it: it appears as its root base.
                    root = self.root_base(y)
                    cpp = "qv::IDispatch" if root == "IDispatch" else "qv::IUnknown"
                    idl = root + "*"
                else:
                    cpp = f"{self.namespace(y)}::{y.com}"
                    idl = y.com + "*"
                return dict(name=name, java=cls, jni=f"Lcom/qvi/qvConfig/{y.java};", idl=idl, cpp_in=cpp + "*",
                            cpp_itf=cpp, trait=f"TInterface<{cpp}, ikUnit, {unit_struct(self, y)}>",
                            interface=True, byref_ok=True, loads=cls, unit=y)
            raise TableError(u.path, m.line, f"interface '{itf}' has no table")
        raise TableError(u.path, m.line, f"unknown type '{name}'")

    def resolve_members(self, u):
        props = {}
        java_names = {}
        for index, m in enumerate(u.members):
            m.index = index
            if m.kind not in ("get", "put", "method"):
                raise TableError(u.path, m.line, f"unknown kind '{m.kind}'")
            prefix = m.com[:4]
            if m.kind == "get" and prefix != "get_":
                raise TableError(u.path, m.line, f"a get member is written get_X, not '{m.com}'")
            if m.kind == "put" and prefix not in ("set_", "put_"):
                raise TableError(u.path, m.line, f"a put member is written set_X or put_X, not '{m.com}'")
            if m.kind == "method" and prefix in ("get_", "set_", "put_") and not method_shaped_put(m):
                raise TableError(u.path, m.line, f"'{m.com}' is written as a property: its kind is not method")
            if "->" not in m.types_text:
                raise TableError(u.path, m.line, "parameters and result are written 'parameters -> result'")
            left, _, right = m.types_text.partition("->")
            m.params = []
            if left.strip() != "-":
                for part in left.split(","):
                    part = part.strip()
                    mode = "in"
                    for word in ("var", "out"):
                        if part.startswith(word + " "):
                            mode, part = word, part[len(word) + 1:]
                    info = self.type_info(u, m, part)
                    if mode != "in" and not info["byref_ok"]:
                        raise TableError(u.path, m.line, f"'{part}' is not carried by reference")
                    m.params.append(Param(mode, info))
            run_args_hook(u, m)
            right = right.strip()
            m.own_hresult = right == "HRESULT"
            m.result = None if right in ("-", "HRESULT") else self.type_info(u, m, right)
            if m.marks.get("dispatch"):
                # The declaration takes and gives these interfaces as IDispatch: each is cast to
                # its unit's interface on the way to Java.
                for t in [p.type for p in m.params] + ([m.result] if m.result else []):
                    if t["interface"] and t.get("unit") is not None:
                        t["cpp_in"], t["cpp_itf"] = "qv::IDispatch*", "qv::IDispatch"
                        t["trait"] = f"TInterface<qv::IDispatch, ikUnit, {unit_struct(self, t['unit'])}>"
            if m.kind == "get" and m.result is None:
                raise TableError(u.path, m.line, "a get member has a result")
            if m.kind == "put" and (m.result is not None or not m.params):
                raise TableError(u.path, m.line, "a put member takes its value last and has no result")
            # The Java name and the signature.
            expected = java_name_of(m.com, "put" if method_shaped_put(m) else m.kind)
            if not m.marks.get("name") and m.java != expected:
                raise TableError(u.path, m.line, f"Java method of '{m.com}' is '{expected}', not '{m.java}'")
            if m.java in FIXED_NATIVES:
                raise TableError(u.path, m.line, f"Java method '{m.java}' is one of the fixed natives")
            if m.java in java_names:
                raise TableError(u.path, m.line, f"Java method '{m.java}' is also member '{java_names[m.java]}'")
            java_names[m.java] = m.com
            sig = "(" + "".join(("[" if p.java_boxed else "") + p.type["jni"] for p in m.params) + ")"
            sig += "I" if m.own_hresult else (m.result["jni"] if m.result else "V")
            if m.signature != sig:
                raise TableError(u.path, m.line, f"JNI signature of '{m.com}' is '{sig}', not '{m.signature}'")
            m.prop = property_name(m.com, m.kind)
            m.abstract = m.marks.get("abstract", property_name(m.com, "put") if method_shaped_put(m) else m.prop)
            props.setdefault(m.prop, set()).add(m.kind)
            m.cpp = m.marks.get("cpp") or cpp_member_name(m)
        for m in u.members:
            check_method_shaped_put(u, m, props)
        for m in u.members:
            n = len(m.params)
            if m.kind == "put":
                rule = 4 + n if "get" in props[m.prop] else 5 + n
            else:
                rule = 5 + n
            m.frame = m.marks.get("frame", rule)
            m.native_frame = m.marks.get("native_frame", 5 + 2 * n)
        # Lookup order: members in order, a property's get before its put; `lookup` marks move one.
        order = []
        for m in u.members:
            if m in order:
                continue
            if m.kind == "put":
                for g in u.members:
                    if g.kind == "get" and g.prop == m.prop and g not in order:
                        order.append(g)
            order.append(m)
        for m in sorted((m for m in u.members if "lookup" in m.marks), key=lambda m: m.marks["lookup"]):
            if not 0 <= m.marks["lookup"] < len(u.members):
                raise TableError(u.path, m.line, f"lookup position {m.marks['lookup']} is outside the table")
            order.remove(m)
            order.insert(m.marks["lookup"], m)
        u.order = [m.index for m in order]
        # The classes initIds loads: in order of first mention, a member's result before its
        # parameters, without the unit's own class and the bridge base classes.
        loads = []
        for m in u.members:
            for t in ([m.result] if m.result else []) + [p.type for p in m.params]:
                cls = t.get("loads")
                if cls and cls != f"com.qvi.qvConfig.{u.java}" and cls.replace(".", "/") not in BRIDGE_CLASSES \
                        and cls not in loads:
                    loads.append(cls)
        u.loads = loads

    def chain(self, u):
        """The unit and its bases, the root first."""
        out = []
        while u is not None:
            out.insert(0, u)
            u = u.base_unit
        return out


def method_shaped_put(m):
    """A member written set_X or put_X that its interface declares as a method, not as a property
    write (a value that can only be written): kind method in the table, the Java name and the
    abstract-call text of a put, the frame and the IDL form of a method."""
    return m.kind == "method" and m.com[:4] in ("set_", "put_")


def check_method_shaped_put(u, m, props):
    if not method_shaped_put(m):
        return
    if m.result is not None or m.own_hresult or not m.params:
        raise TableError(u.path, m.line, f"method '{m.com}' is written as a put: it takes its value last and has no result")
    if "get" in props.get(property_name(m.com, "put"), set()):
        raise TableError(u.path, m.line, f"'{m.com}' has a get: its kind is put, not method")


def run_args_hook(u, m):
    """Hook run_args: the first parameter (a var interface) goes to Java as a plain argument, the
    last (a long by value) in a one-element int array."""
    if m.marks.get("hook") != "run_args":
        return
    first, last = (m.params[0], m.params[-1]) if len(m.params) >= 2 else (None, None)
    if not first or first.mode != "var" or not first.type["interface"] or last.mode != "in" \
            or last.type["name"] != "long":
        raise TableError(u.path, m.line, "hook 'run_args' takes a member '(var <interface>, ..., long -> ...)'")
    first.java_boxed = False
    first.forward_arg = f"qv::java_wrappers::FVarAsIn<{trait(first.type)}>"
    first.native_arg = f"qv::java_wrappers::NVarAsIn<{trait(first.type)}>"
    last.java_boxed = True
    last.forward_arg = "qv::java_wrappers::FLongInBox"
    last.native_arg = "qv::java_wrappers::NLongInBox"


def declared_include(u):
    """The header of a declared interface: a description's (.idl) is the header generated from it."""
    header = u.declared[0]
    return header[:-4] + ".h" if header.endswith(".idl") else header


def cpp_member_name(m):
    if m.kind == "get":
        return "get_" + m.prop
    if m.kind == "put":
        return "put_" + m.prop
    return m.com + "_" if m.com in ("Inherited", "kIID") else m.com


def unit_struct(fam, u):
    return f"qv::java_units::U{u.java}"


def ident(u):
    return f"com_qvi_qvConfig_{u.java}"


def unit_header(u):
    # Beside the javac -h header com_qvi_qvConfig_I<X>.h, which the natives include.
    return f"{ident(u)}_wrapper.h"


# ------------------------------------------------------------------------------------------ IDL

def write_idl(fam, args):
    lines = [f"// The {args.library} family as the Java bridge carries it. Generated by tools/qvjavagen.py from",
             "// the member tables; do not edit.",
             f"[uuid({args.libid.strip('{}')}), version(1.0), helpstring(\"Configuration object model across the Java bridge\"),",
             f" cpp_namespace(\"{args.namespace}\")]",
             f"library {args.library} {{", '  importlib("stdole2.tlb");']
    if args.import_idl:
        lines.append(f'  importlib("{args.import_idl}");')
    # Ids: unique across the family so that no derived interface collides with its bases.
    next_id = args.first_id
    emitted = [u for u in order_units(fam) if not u.imported and not u.declared]
    for u in emitted:
        ids = {}
        lines.append("")
        lines.append(f"  [uuid({u.iid.strip('{}')}), {'dual, oleautomation' if fam.root_base(u) == 'IDispatch' else 'oleautomation'}]")
        lines.append(f"  interface {u.com} : {u.base} {{")
        for m in u.members:
            if m.prop not in ids or m.kind == "method":
                ids[m.prop if m.kind != "method" else "#" + m.com] = next_id
                next_id += 1
            mid = ids[m.prop if m.kind != "method" else "#" + m.com]
            attrs = [f"id({mid})"] + (["propget"] if m.kind == "get" else ["propput"] if m.kind == "put" else [])
            params = []
            for i, p in enumerate(m.params):
                t = p.type["idl"]
                if p.type.get("idl_param"):
                    params.append(f"{p.type['idl_param']} p{i + 1}")
                elif p.mode == "in":
                    params.append(f"[in] {t} p{i + 1}")
                else:
                    params.append(f"[{'in, out' if p.mode == 'var' else 'out'}] {t}* p{i + 1}")
            if m.result:
                params.append(f"[out, retval] {m.result['idl']}* result")
            lines.append(f"    [{', '.join(attrs)}] HRESULT {m.prop if m.kind != 'method' else m.com}({', '.join(params)});")
        lines.append("  };")
    if next_id >= 0x600000:
        raise TableError(emitted[-1].path, 1, "the family's member ids reach 0x600000")
    lines += ["};", ""]
    return "\n".join(lines)


def order_units(fam):
    done, out = set(), []

    def visit(u):
        if u.com in done:
            return
        if u.base_unit is not None:
            visit(u.base_unit)
        done.add(u.com)
        out.append(u)
    for u in sorted(fam.units, key=lambda u: u.java):
        visit(u)
    return out


# ------------------------------------------------------------------------------------------ C++

def trait(t):
    return t["trait"]


def fwd_param_decl(m, unnamed=False):
    params = []
    for i, p in enumerate(m.params):
        t = p.type
        name = f"/*p{i + 1}*/" if unnamed else f"p{i + 1}"
        if p.mode == "in":
            params.append(f"{t['cpp_in']} {name}")
        elif t["interface"]:
            params.append(f"{t['cpp_itf']}** {name}")
        else:
            params.append(f"{t['cpp_value']}* {name}")
    if m.result:
        params.append(f"{m.result['cpp_itf']}** result" if m.result["interface"] else f"{m.result['cpp_value']}* result")
    return ", ".join(params)


def forwarder_body(u, m, at):
    if m.marks.get("hook") == "noop":
        return f"return qv::java_wrappers::HookNoop(this->Refs(), {m.frame});"
    if m.marks.get("hook") == "fill_exception":
        return f"return qv::java_wrappers::HookFillException(this->Refs(), {m.frame}, p1, result);"
    if m.marks.get("hook") == "enum_next":
        return (f"return qv::java_wrappers::HookEnumNext(this->Refs(), k{u.java}Unit, {m.index}, {m.frame}, "
                + ", ".join(f"p{i + 1}" for i in range(len(m.params))) + ");")
    bytes_hook = m.marks.get("hook") == "bytes"
    if m.own_hresult:
        res = "RHResult{}"
    elif m.result is None:
        res = "RVoid{}"
    elif m.result["interface"]:
        res = f"FInterfaceResult<{trait(m.result)}>{{result}}"
    else:
        res = f"FResult<{trait(m.result)}>{{result}}"
    args = []
    for i, p in enumerate(m.params):
        t = trait(p.type)
        if bytes_hook and i == 0:
            args.append("qv::java_wrappers::FByteBuffer{p1, p2}")
        elif p.forward_arg:
            args.append(f"{p.forward_arg}{{p{i + 1}}}")
        elif p.mode == "in":
            args.append(f"FIn<{t}>{{p{i + 1}}}")
        elif p.type["interface"]:
            args.append(f"FInterfaceBox<{t}, {'true' if p.mode == 'out' else 'false'}>{{p{i + 1}}}")
        else:
            args.append(f"FBox<{t}, {'true' if p.mode == 'out' else 'false'}>{{p{i + 1}}}")
    return f"return Forward({at}({m.index}, {m.frame}), {', '.join([res] + args)});"


def write_unit_header(fam, u, args):
    itf = fam.cpp_interface(u)
    base = u.base_unit
    g = ["#pragma once", f"// The wrapper unit of {u.com} and com.qvi.qvConfig.{u.java}. Generated by tools/qvjavagen.py",
         f"// from {os.path.basename(u.path)}; do not edit.", "",
         '#include "javabridge/core/java_units.h"', '#include "javabridge/core/java_wrapper_impl.h"',
         '#include "javabridge/wrappers/hooks.h"']
    if u.declared:
        g.append(f'#include "{declared_include(u)}"')
    else:
        g.append(f'#include "{args.include_dir}/{args.idl}.h"' if not u.imported else f'#include "{args.import_include}/{args.import_idl_name}.h"')
    if base is not None:
        g.append(f'#include "{header_dir(base, args)}/{unit_header(base)}"')
    g += ["", "namespace qv::java_units {", ""]
    for y in sorted(referenced_units(fam, [u]), key=lambda y: y.java):
        if y is not u:
            g.append(f"struct U{y.java};")
    g += ["", f"extern TJavaUnit k{u.java}Unit;", "",
          f"// How {u.com} crosses: its converters and class.", f"struct U{u.java} {{", f"  using Com = {itf};",
          f"  static constexpr GUID kIID = MakeGuid(\"{u.iid}\");",
          f"  static jobject ToJava(JNIEnv* env, Com* object, bool no_unwrap);",
          f"  static ComPtr<Com> FromJava(JNIEnv* env, jobject java_object);",
          f"  static jclass Class(JNIEnv* env) {{ return k{u.java}Unit.Class(env); }}", "};", ""]
    for key, (iid, refuses, refuses_java) in sorted(opaque_of(u).items()):
        # Several units may name one standard interface: its struct is defined once.
        g += [f"#ifndef QV_JAVA_UNITS_OPAQUE_{key}", f"#define QV_JAVA_UNITS_OPAQUE_{key}",
              f"struct UOpaque{key} {{", f"  static constexpr GUID kIID = MakeGuid(\"{iid}\");",
              f"  static constexpr bool kRefusesOther = {'true' if refuses else 'false'};",
              f"  static constexpr bool kRefusesJava = {'true' if refuses_java else 'false'};", "};", "#endif",
              ""]
    g += ["}  // namespace qv::java_units", "", "namespace qv {", "",
          f"// {u.java}ToJava: the Java object of a wrapper that answers the IID (unless `no_unwrap`), else a new",
          f"// stub of com.qvi.qvConfig.{u.java}; null for null.",
          f"jobject {u.java}ToJava(JNIEnv* env, {itf}* object, bool no_unwrap);",
          f"// {u.java}FromJava: a new linked wrapper of `java_object` (\"Java class must be subclass of",
          f"// com.qvi.qvConfig.{u.java}\" for any other); null for null.",
          f"ComPtr<{itf}> {u.java}FromJava(JNIEnv* env, jobject java_object);", ""]
    wb = fam.wrapper_base(u)
    builds = not (u.declared and not u.members)
    if builds:
        impl_base = f"TWrap{base.java}Impl<Itf>" if base is not None else (
            "TJavaWrapperImpl<Itf>" if wb == "TJavaWrapper" else "TJavaWrapperBase<Itf>")
        g += [f"// The members of {u.com} for the wrapper of `Itf` ({u.com} or an interface deriving from it).",
              "template <class Itf>", f"class TWrap{u.java}Impl : public {impl_base} {{", "public:"]
        for m in u.members:
            g.append(f"  HRESULT {m.cpp}({fwd_param_decl(m, unnamed=m.marks.get('hook') == 'noop')}) override {{")
            g.append(f"    using namespace qv::java_units;")
            g.append(f"    {forwarder_body(u, m, f'{u.java}At')}")
            g.append("  }")
        g += ["", "protected:"]
        if base is None and wb == "TJavaIWrapper":
            g += [f"  TWrap{u.java}Impl(REFIID iid, ComPtr<ITypeInfo> /*type_info*/) : {impl_base}(iid, false) {{}}",
                  f"  ~TWrap{u.java}Impl() override {{", "    this->Refs().ReleaseAll();", "    this->listener_ = nullptr;", "  }"]
        else:
            g.append(f"  using {impl_base}::{impl_base.split('<')[0]};")
        if u.members:
            g += ["", "private:",
                  f"  java_units::TForwardTarget {u.java}At(int index, jint capacity) {{",
                  f"    return {{this->Refs(), java_units::k{u.java}Unit, index, capacity, "
                  f"{'true' if fam.described_failures(u) else 'false'}}};", "  }"]
        g += ["};", "",
              f"// The wrapper of a Java object that implements com.qvi.qvConfig.{u.java}.",
              f"class TWrap{u.java} final : public TWrap{u.java}Impl<{itf}> {{", "public:",
              f"  static ComPtr<TWrap{u.java}> Create(REFIID iid, jobject java_object, JNIEnv* env);",
              f"  static ComPtr<TWrap{u.java}> CreateLinked(REFIID iid, jobject java_object, JNIEnv* env);",
              f"  TWrap{u.java}(REFIID iid, ComPtr<ITypeInfo> type_info) : TWrap{u.java}Impl<{itf}>(iid, std::move(type_info)) {{}}",
              "", "protected:", "  jobject MakeOrphanStub(JNIEnv* env) override;", "};", ""]
    g += ["}  // namespace qv", ""]
    return "\n".join(g)


def referenced_units(fam, units):
    out = set()
    for u in units:
        for m in u.members:
            for t in ([m.result] if m.result else []) + [p.type for p in m.params]:
                if t.get("unit") is not None:
                    out.add(t["unit"])
    return out


def included_units(fam, u):
    """The units whose converters a unit's translation units instantiate: those the members of its
    chain name and, since their wrappers' members instantiate where their headers are included,
    those that the chains of these name, and so on."""
    out, todo = set(), list(referenced_units(fam, fam.chain(u)))
    while todo:
        y = todo.pop()
        if y in out:
            continue
        out.add(y)
        todo.extend(referenced_units(fam, fam.chain(y)))
    out.discard(u)
    return out


def header_dir(u, args):
    return args.import_include if u.imported else args.include_dir


def opaque_of(u):
    out = {}
    for m in u.members:
        for t in ([m.result] if m.result else []) + [p.type for p in m.params]:
            if t.get("opaque"):
                out[t["opaque"][0]] = t["opaque"][1:]
    return out


def write_unit_source(fam, u, args):
    itf = fam.cpp_interface(u)
    builds = not (u.declared and not u.members)
    c = [f"// Generated by tools/qvjavagen.py from {os.path.basename(u.path)}; do not edit.",
         f'#include "{args.include_dir}/{unit_header(u)}"', ""]
    # The converters of every unit the members of the chain name: the wrapper's members instantiate here.
    for y in sorted(included_units(fam, u), key=lambda y: y.java):
        c.append(f'#include "{header_dir(y, args)}/{unit_header(y)}"')
    c += ["", "namespace qv::java_units {", "", "namespace {", ""]
    if u.members:
        c.append(f"const TMemberSpec kMembers[] = {{")
        for m in u.members:
            c.append(f'    {{"{m.com}", "{m.java}", "{m.signature}", "{m.abstract}"}},')
        c += ["};", f"jmethodID g_ids[{len(u.members)}] = {{}};"]
    if u.loads:
        c.append("const char* const kLoads[] = {" + ", ".join(f'"{x}"' for x in u.loads) + "};")
    if u.members:
        c.append("const unsigned short kOrder[] = {" + ", ".join(str(i) for i in u.order) + "};")
    c += ["", "}  // namespace", "",
          f"TJavaUnit k{u.java}Unit{{\"{u.java}\", \"{u.com}\", MakeGuid(\"{u.iid}\"), MakeGuid(\"{u.registry_iid}\"),",
          f"                       {'kMembers' if u.members else 'nullptr'}, {len(u.members)}, "
          f"{'kLoads' if u.loads else 'nullptr'}, {len(u.loads)}, {'g_ids' if u.members else 'nullptr'}, "
          f"{'kOrder' if u.members else 'nullptr'}, {' | '.join(u.rules) if u.rules else '0'}}};", "",
          f"jobject U{u.java}::ToJava(JNIEnv* env, Com* object, bool no_unwrap) {{",
          f"  return {u.java}ToJava(env, object, no_unwrap);", "}", "",
          f"ComPtr<U{u.java}::Com> U{u.java}::FromJava(JNIEnv* env, jobject java_object) {{",
          f"  return {u.java}FromJava(env, java_object);", "}", "", "namespace {", "",
          "ComPtr<IUnknown> FromJavaAsUnknown(JNIEnv* env, jobject java_object) {",
          f"  const ComPtr<{itf}> made = {u.java}FromJava(env, java_object);",
          "  return ComPtr<IUnknown>(static_cast<IUnknown*>(made.Get()));", "}", "",
          "// Unit initialisation: the class name, and the FromJava of pure Java objects of the class.",
          "[[maybe_unused]] const bool kInitialized = [] {",
          f"  InitializeUnit(k{u.java}Unit);",
          f"  RegisterUnitFromJava(k{u.java}Unit, &FromJavaAsUnknown);", "  return true;", "}();", "",
          "}  // namespace", "", "}  // namespace qv::java_units", "", "namespace qv {", "",
          f"jobject {u.java}ToJava(JNIEnv* env, {itf}* object, bool no_unwrap) {{",
          f"  return java_units::UnitToJava(env, java_units::k{u.java}Unit, static_cast<IUnknown*>(object), no_unwrap);",
          "}", ""]
    if builds:
        c += [f"ComPtr<{itf}> {u.java}FromJava(JNIEnv* env, jobject java_object) {{",
              f"  return java_units::UnitFromJava<TWrap{u.java}, {itf}>(env, java_units::k{u.java}Unit, java_object);",
              "}", "",
              f"ComPtr<TWrap{u.java}> TWrap{u.java}::Create(REFIID iid, jobject java_object, JNIEnv* env) {{",
              f"  return java_units::MakeUnitWrapper<TWrap{u.java}>(iid, java_object, env, false);", "}", "",
              f"ComPtr<TWrap{u.java}> TWrap{u.java}::CreateLinked(REFIID iid, jobject java_object, JNIEnv* env) {{",
              f"  return java_units::MakeUnitWrapper<TWrap{u.java}>(iid, java_object, env, true);", "}", "",
              f"jobject TWrap{u.java}::MakeOrphanStub(JNIEnv* env) {{",
              f"  return java_units::UnitToJava(env, java_units::k{u.java}Unit, this->Identity(), true);", "}", ""]
    c += ["}  // namespace qv", ""]
    return "\n".join(c)


def jni_c_type(t, boxed):
    jni = t["jni"]
    if boxed:
        return {"I": "jintArray", "Z": "jbooleanArray", "B": "jbyteArray", "D": "jdoubleArray"}.get(jni, "jobjectArray")
    if jni in JNI_C:
        return JNI_C[jni]
    if jni == "Ljava/lang/String;":
        return "jstring"
    if jni == "[I":
        return "jintArray"
    return "jobject"


def native_result_c(m):
    if m.own_hresult:
        return "jint"
    if m.result is None:
        return "void"
    return jni_c_type(m.result, False)


def write_natives(fam, u, args):
    itf = fam.cpp_interface(u)
    header = f"com_qvi_qvConfig_{u.java}.h"
    c = [f"// The JNI natives of com.qvi.qvConfig.{u.java}. Generated by tools/qvjavagen.py from",
         f"// {os.path.basename(u.path)}; do not edit. Compiled against the javac -h header, so that a native",
         "// whose name or signature does not match its Java declaration fails the build.",
         f'#include "{header}"', f'#include "{args.include_dir}/{unit_header(u)}"']
    for y in sorted(included_units(fam, u), key=lambda y: y.java):
        c.append(f'#include "{header_dir(y, args)}/{unit_header(y)}"')
    c += ["",
         "using namespace qv::java_units;", "", "namespace {", f"TJavaUnit& Unit() {{ return k{u.java}Unit; }}",
         f"using Itf = {itf};", "}  // namespace", "",
         f"JNIEXPORT void JNICALL Java_com_qvi_qvConfig_{mangle(u.java)}_initIds(JNIEnv* env, jclass cls) {{",
         "  InitIds(env, cls, Unit());", "}", "",
         f"JNIEXPORT jint JNICALL Java_com_qvi_qvConfig_{mangle(u.java)}_connectTo(JNIEnv* env, jobject self, jobject source) {{",
         "  return ConnectTo(env, self, source, Unit(), [](JNIEnv* e, jobject o) {",
         f"    return qv::ComPtr<qv::IUnknown>(static_cast<qv::IUnknown*>(qv::{u.java}FromJava(e, o).Get()));", "  });", "}", "",
         f"JNIEXPORT void JNICALL Java_com_qvi_qvConfig_{mangle(u.java)}_disconnectFrom(JNIEnv* env, jobject /*self*/, jobject source, jint cookie) {{",
         "  DisconnectFrom(env, source, cookie, Unit());", "}", "",
         f"JNIEXPORT jboolean JNICALL Java_com_qvi_qvConfig_{mangle(u.java)}_setInterface(JNIEnv* env, jobject self, jint intf) {{",
         "  return SetInterface(env, self, intf, Unit());", "}", "",
         f"JNIEXPORT void JNICALL Java_com_qvi_qvConfig_{mangle(u.java)}_createInterface(JNIEnv* env, jobject self) {{",
         "  CreateInterface(env, self, Unit());", "}", "",
         f"JNIEXPORT jobject JNICALL Java_com_qvi_qvConfig_{mangle(u.java)}_buildInterface(JNIEnv* env, jobject self) {{",
         "  return BuildInterface(env, self, Unit(), [](JNIEnv* e, jobject o) {",
         f"    return qv::ComPtr<qv::IUnknown>(static_cast<qv::IUnknown*>(qv::{u.java}FromJava(e, o).Get()));", "  });", "}", ""]
    for m in u.members:
        params = ["JNIEnv* env", "jobject self"]
        unused = m.marks.get("hook") in ("noop", "fill_exception") or m.marks.get("secret")
        for i, p in enumerate(m.params):
            params.append(f"{jni_c_type(p.type, p.java_boxed)} {'/*' if unused else ''}p{i + 1}{'*/' if unused else ''}")
        ret = native_result_c(m)
        c.append(f"JNIEXPORT {ret} JNICALL Java_com_qvi_qvConfig_{mangle(u.java)}_{mangle(m.java)}({', '.join(params)}) {{")
        if m.marks.get("hook") == "noop":
            c += [f"  {'return ' if ret != 'void' else ''}qv::java_wrappers::NativeHookNoop(env, self, Unit(), {m.index}, {m.native_frame});", "}", ""]
            continue
        if m.marks.get("hook") == "fill_exception":
            c += [f"  return qv::java_wrappers::NativeHookFillException(env, self, Unit(), {m.index}, {m.native_frame});",
                  "}", ""]
            continue
        if m.marks.get("hook") == "enum_next":
            c += [f"  return qv::java_wrappers::NativeHookEnumNext(env, self, Unit(), {m.index}, {m.native_frame}, "
                  + ", ".join(f"p{i + 1}" for i in range(len(m.params))) + ");", "}", ""]
            continue
        if m.marks.get("secret"):
            c += [f"  {'return ' if ret != 'void' else ''}qv::java_wrappers::NativeSecret<{native_result_kind(m)}>(env, self, Unit(), {m.index}, {m.native_frame});", "}", ""]
            continue
        if m.own_hresult:
            res = "NHResult{}"
        elif m.result is None:
            res = "NVoid{}"
        elif m.result["interface"]:
            res = f"NInterfaceResult<{trait(m.result)}>{{}}"
        else:
            res = f"NResult<{trait(m.result)}>{{}}"
        nargs, lambda_params, call_args = [], ["Itf* com", "[[maybe_unused]] auto& r"], []
        for i, p in enumerate(m.params):
            t = trait(p.type)
            if m.marks.get("hook") == "bytes" and i == 0:
                nargs.append("qv::java_wrappers::NByteBuffer{p1, p2}")
            elif p.native_arg:
                nargs.append(f"{p.native_arg}{{p{i + 1}}}")
            elif p.mode == "in":
                nargs.append(f"NIn<{t}>{{p{i + 1}}}")
            elif p.type["interface"]:
                nargs.append(f"NInterfaceBox<{t}, {'true' if p.mode == 'out' else 'false'}>{{p{i + 1}}}")
            else:
                nargs.append(f"NBox<{t}, {'true' if p.mode == 'out' else 'false'}>{{p{i + 1}}}")
            lambda_params.append(f"auto& a{i + 1}")
            call_args.append(f"a{i + 1}.Com()")
        if m.result:
            call_args.append("r.Com()")
        lam = f"[]({', '.join(lambda_params)}) {{ return com->{m.cpp}({', '.join(call_args)}); }}"
        call = f"Native<Itf>(env, self, Unit(), {m.index}, {m.native_frame}, {res}, {', '.join([lam] + nargs)})"
        if ret == "jstring":
            call = f"static_cast<jstring>({call})"
        c.append(f"  {'return ' if ret != 'void' else ''}{call};")
        c += ["}", ""]
    return "\n".join(c)


def native_result_kind(m):
    if m.own_hresult:
        return "jint"
    if m.result is None:
        return "void"
    return jni_c_type(m.result, False)


# ------------------------------------------------------------------------------------------ Java

def java_type(t, boxed):
    return t["java"] + ("[]" if boxed else "")


def write_java(fam, u):
    base = f"com.qvi.qvConfig.{u.base_unit.java}" if u.base_unit else "com.qvi.jni.COMIUnknown"
    j = ["// Generated by tools/qvjavagen.py from the member table " + os.path.basename(u.path) + "; do not edit.",
         "package com.qvi.qvConfig;", "",
         f"/** The stub and base class of {u.com}: a Java object standing for a COM object, or a Java",
         " * implementation handed to COM through buildInterface. */",
         f"public class {u.java} extends {base} {{", "  static {", "    initIds();", "  }", "",
         "  /** A stub of the COM object behind handle intf (0: none). */",
         f"  public {u.java}(int intf) {{", "    super(intf);", "  }", "",
         "  /** A new stub for handle intf. */",
         f"  public static {u.java} makeStub(int intf) {{", f"    return new {u.java}(intf);", "  }", "",
         "  private static native void initIds();", "",
         f"  public native {u.java} buildInterface();", "",
         "  public native int connectTo(com.qvi.jni.COMIUnknown source);", "",
         "  public native void disconnectFrom(com.qvi.jni.COMIUnknown source, int cookie);", "",
         "  @Override", "  public native boolean setInterface(int intf);", "",
         "  @Override", "  public native void createInterface();"]
    for m in u.members:
        params = ", ".join(f"{java_type(p.type, p.java_boxed)} p{i + 1}" for i, p in enumerate(m.params))
        result = "int" if m.own_hresult else (java_type(m.result, False) if m.result else "void")
        j += ["", f"  public native {result} {m.java}({params});"]
    j += ["}", ""]
    return "\n".join(j)


# ------------------------------------------------------------------------------------------ manifest

def write_manifest(fam, units, args):
    c = [f"// Every class of the {args.idl} family with its natives. Generated by tools/qvjavagen.py; do not edit.",
         f'#include "{args.include_dir}/{args.idl}_manifest.h"', "", '#include <iterator>', "",
         '#include "javabridge/core/java_units.h"', ""]
    for u in units:
        c.append(f'#include "com_qvi_qvConfig_{u.java}.h"')
    c += ["", f"namespace qv::java_units {{", "", "namespace {", "",
          "#define QV_NATIVE(name, signature, function) \\",
          "  TNativeSpec { name, signature, reinterpret_cast<void*>(&function), #function }", ""]
    for u in units:
        c.append(f"const TNativeSpec k{u.java}Natives[] = {{")
        fixed = [("initIds", "()V"), ("buildInterface", f"()Lcom/qvi/qvConfig/{u.java};"),
                 ("connectTo", "(Lcom/qvi/jni/COMIUnknown;)I"), ("disconnectFrom", "(Lcom/qvi/jni/COMIUnknown;I)V"),
                 ("setInterface", "(I)Z"), ("createInterface", "()V")]
        for name, sig in fixed + [(m.java, m.signature) for m in u.members]:
            c.append(f'    QV_NATIVE("{name}", "{sig}", Java_com_qvi_qvConfig_{mangle(u.java)}_{mangle(name)}),')
        c += ["};", ""]
    c += ["const TNativeClass kClasses[] = {"]
    for u in units:
        c.append(f'    {{"com.qvi.qvConfig.{u.java}", k{u.java}Natives, std::size(k{u.java}Natives)}},')
    c += ["};", "", "}  // namespace", "", f"std::span<const TNativeClass> {args.library}NativeClasses() {{ return kClasses; }}",
          "", "}  // namespace qv::java_units", ""]
    h = ["#pragma once", f"// The classes of the {args.idl} family with their natives. Generated by tools/qvjavagen.py.", "",
         "#include <span>", "", '#include "javabridge/core/java_units.h"', "", "namespace qv::java_units {", "",
         f"// Every class in its dependency order (a base before the classes deriving from it).",
         f"std::span<const TNativeClass> {args.library}NativeClasses();", "", "}  // namespace qv::java_units", ""]
    return "\n".join(h), "\n".join(c)


# ------------------------------------------------------------------------------------------ fakes

def cpp_text_of(t, expr):
    kind = t["trait"]
    if t["interface"]:
        return f'std::string({expr} ? "object" : "null")'
    if kind == "TBStr":
        return f"std::string({expr}.view())"
    if kind == "TStdString":
        return f"std::string({expr})"
    if kind == "TVariant":
        return f"FakeText({expr})"
    if kind == "TGuid":
        return f"qv::GuidToString({expr})"
    if kind == "TLongArray":
        return f'std::string({expr} ? "array" : "null")'
    if kind == "TRawValue":
        return f"std::to_string({expr})"
    if kind == "TExcepInfo":
        return f'std::string({expr} ? "excepinfo" : "null")'
    if kind == "TBool":
        return f'std::string({expr} ? "true" : "false")'
    if kind == "TByte":
        return f"std::to_string(static_cast<int>({expr}))"
    return f"FakeNumber({expr})"


FAKE_FIELDS = {"TLong": ("std::int32_t", "long_result"), "TBool": ("qv::VARIANT_BOOL", "bool_result"),
               "TBStr": ("qv::BStr", "text_result"), "TDouble": ("double", "double_result"),
               "TDate": ("double", "double_result"), "TByte": ("std::uint8_t", "byte_result"),
               "TVariant": ("qv::Variant", "variant_result"), "TGuid": ("qv::GUID", "guid_result")}


def fake_assign(t, target):
    if t["trait"] == "TLongArray":
        return [f"    *{target} = array_result ? array_result->Copy() : nullptr;"]
    if t["interface"]:
        return [f"    if (*{target}) (*{target})->Release();",
                f"    *{target} = static_cast<{t['cpp_itf']}*>(static_cast<void*>(object_result.Get()));",
                f"    if (*{target}) (*{target})->AddRef();"]
    if t["trait"] == "TStdString":
        return [f"    *{target} = std::string(text_result.view());"]
    if t["trait"] == "TULong":
        return [f"    *{target} = static_cast<qv::ULONG>(long_result);"]
    return [f"    *{target} = {FAKE_FIELDS[t['trait']][1]};"]


def write_fakes(fam, units, args):
    h = ["#pragma once", "// Recording fakes of the units' interfaces for the tests. Generated by tools/qvjavagen.py.", "",
         "#include <cstdio>", "#include <memory>", "#include <string>", "#include <vector>", "", '#include "platform/com/com_object.h"', '#include "platform/com/safearray.h"',
         '#include "platform/com/error_info.h"', '#include "platform/com/guid.h"', ""]
    for u in units:
        h.append(f'#include "{header_dir(u, args)}/{unit_header(u)}"')
    h += ["", "namespace qv::test {", "",
          "inline std::string FakeNumber(double x) {", "  char text[32];", '  std::snprintf(text, sizeof text, "%g", x);',
          "  return text;", "}", "",
          "inline std::string FakeText(const qv::Variant& v) {",
          '  if (v.vt() == qv::VT_EMPTY) return "empty";', '  if (v.vt() == qv::VT_NULL) return "null";',
          "  if (v.vt() == qv::VT_I4) return std::to_string(v.lVal());",
          '  if (v.vt() == qv::VT_BSTR) return "\'" + std::string(v.bstrVal().view()) + "\'";',
          '  return "vt" + std::to_string(v.vt());', "}", "",
          "// What every fake holds: the calls it saw (\"Member(arguments)\") and what it answers.",
          "struct TFakeState {", "  std::vector<std::string> calls;", "  bool record = true;  // false: calls are not kept (for timings)",
          "  qv::HRESULT fail = qv::S_OK;  // answered by every member, with error info \"fake failure\"",
          "  std::int32_t long_result = 0;", "  qv::VARIANT_BOOL bool_result = qv::VARIANT_FALSE;",
          "  qv::BStr text_result;", "  double double_result = 0;", "  std::uint8_t byte_result = 0;",
          "  qv::Variant variant_result;", "  qv::GUID guid_result = qv::GUID_NULL;",
          "  qv::ComPtr<qv::IUnknown> object_result;",
          "  std::unique_ptr<qv::SafeArray> array_result;  // copied into every array result", "",
          "  qv::HRESULT Answer() {",
          "    if (qv::SUCCEEDED(fail)) return fail;",
          '    return qv::SetComError(fail, "fake", "fake failure");', "  }", "};", ""]
    for u in units:
        if u.declared and not u.members:
            continue
        itf = fam.cpp_interface(u)
        h += [f"// {u.com} answering from a TFakeState.",
              f"class TFake{u.java} : public qv::TComObject<{itf}>, public TFakeState {{", "public:",
              "  qv::HRESULT GetTypeInfoCount(qv::UINT* count) override {", "    *count = 0;", "    return qv::S_OK;", "  }",
              "  qv::HRESULT GetTypeInfo(qv::UINT, qv::LCID, qv::ITypeInfo**) override { return qv::E_NOTIMPL; }",
              "  qv::HRESULT GetIDsOfNames(qv::REFIID, const std::string*, qv::UINT, qv::LCID, qv::DISPID*) override {",
              "    return qv::E_NOTIMPL;", "  }",
              "  qv::HRESULT Invoke(qv::DISPID, qv::REFIID, qv::LCID, qv::WORD, qv::DISPPARAMS*, qv::Variant*, qv::EXCEPINFO*,",
              "                     qv::UINT*) override {", "    return qv::E_NOTIMPL;", "  }"] \
            if fam.root_base(u) == "IDispatch" else \
            [f"// {u.com} answering from a TFakeState.",
             f"class TFake{u.java} : public qv::TComObject<{itf}>, public TFakeState {{", "public:"]
        for b in fam.chain(u):
            for m in b.members:
                h.append(f"  qv::HRESULT {m.cpp}({fwd_param_decl(m)}) override {{")
                parts = []
                for i, p in enumerate(m.params):
                    expr = f"p{i + 1}" if p.mode == "in" else f"(*p{i + 1})"
                    if p.mode == "out":
                        parts.append('"out"')
                    else:
                        parts.append(cpp_text_of(p.type, expr))
                text = ' + ", " + '.join(parts) if parts else '""'
                h.append(f'    if (record) calls.push_back(std::string("{m.com}(") + {text} + ")");')
                h.append("    if (qv::FAILED(fail)) return Answer();")
                for i, p in enumerate(m.params):
                    if p.mode != "in":
                        h += fake_assign(p.type, f"p{i + 1}")
                if m.result:
                    h += fake_assign(m.result, "result")
                h += ["    return Answer();" if not m.own_hresult else "    return long_result;", "  }"]
        h += ["};", ""]
    h += sweep_callers(fam, units)
    for u in units:
        if u.declared or not u.members:
            continue
        itf = fam.cpp_interface(u)
        h += [f"// Calls each own member of {u.com} once with empty arguments; the answers in member order.",
              f"inline std::vector<qv::HRESULT> Sweep{u.java}({itf}* object) {{",
              "  std::vector<qv::HRESULT> answers;"]
        for m in u.members:
            decls, args, after = [], [], []
            for i, p in enumerate(m.params):
                t = p.type
                if p.mode == "in":
                    args.append("nullptr" if t["interface"] or t.get("pointer") else f"{t['cpp_value']}{{}}")
                elif t["interface"]:
                    decls.append(f"{t['cpp_itf']}* p{i + 1} = nullptr;")
                    args.append(f"&p{i + 1}")
                    after.append(f"if (p{i + 1}) p{i + 1}->Release();")
                else:
                    decls.append(f"{t['cpp_value']} p{i + 1}{{}};")
                    args.append(f"&p{i + 1}")
            if m.result:
                if m.result["interface"]:
                    decls.append(f"{m.result['cpp_itf']}* result = nullptr;")
                    after.append("if (result) result->Release();")
                else:
                    decls.append(f"{m.result['cpp_value']} result{{}};")
                args.append("&result")
            if m.marks.get("hook") == "bytes":
                args[1] = "1"  # the buffer is the one byte p1
            h.append("  {")
            h += [f"    {d}" for d in decls]
            h.append(f"    answers.push_back(object->{m.cpp}({', '.join(args)}));")
            h += [f"    {a}" for a in after]
            h.append("  }")
        h += ["  return answers;", "}", ""]
    h += ["}  // namespace qv::test", ""]
    return "\n".join(h)


def write_numbered(fam, units, args):
    """Per unit, TNumbered<X>: a real object of the interface whose every member notes the vtable
    entry it was reached by, so that a test sees which entry a native calls, not which name."""
    h = ["#pragma once",
         "// Objects of the units' interfaces whose members note their own vtable entries, for the tests.",
         "// Generated by tools/qvjavagen.py.", "",
         "#include <cstddef>", "#include <cstdint>", "#include <cstring>", "#include <string>", "#include <type_traits>",
         "#include <vector>", "", '#include "platform/com/com_object.h"', ""]
    for u in units:
        h.append(f'#include "{header_dir(u, args)}/{unit_header(u)}"')
    h += ["", "namespace qv::test {", "",
          "// The vtable entry a pointer to a virtual member names, or -1 for a member that is not virtual. In the",
          "// Itanium C++ ABI (GCC and Clang) such a pointer holds 1 + the entry's offset in bytes and, under single",
          "// inheritance, no adjustment of this.",
          "template <class Member>",
          "int VtableEntryOf(Member member) {",
          "  static_assert(std::is_member_function_pointer_v<Member>);",
          "  struct {",
          "    std::uintptr_t ptr;",
          "    std::ptrdiff_t adj;",
          "  } bits;",
          "  static_assert(sizeof bits == sizeof member);",
          "  std::memcpy(&bits, &member, sizeof bits);",
          "  if ((bits.ptr & 1) == 0 || bits.adj != 0) return -1;",
          "  return static_cast<int>((bits.ptr - 1) / sizeof(void*));",
          "}", "",
          "// The base of the numbered objects: the entries reached, in order; QueryInterface, AddRef and",
          "// Release are real and note nothing.",
          "template <class Itf>",
          "class TNumberedObject : public qv::TComObject<Itf> {",
          "public:",
          "  std::vector<int> reached;", "",
          "protected:",
          "  template <class Member>",
          "  qv::HRESULT Reached(Member member) {",
          "    reached.push_back(VtableEntryOf(member));",
          "    return qv::S_OK;",
          "  }",
          "};", "",
          "// A numbered object of a dispatch interface: entries 3 to 6 note themselves too.",
          "template <class Itf>",
          "class TNumberedDispatch : public TNumberedObject<Itf> {",
          "public:",
          "  qv::HRESULT GetTypeInfoCount(qv::UINT*) override { return this->Reached(&qv::IDispatch::GetTypeInfoCount); }",
          "  qv::HRESULT GetTypeInfo(qv::UINT, qv::LCID, qv::ITypeInfo**) override {",
          "    return this->Reached(&qv::IDispatch::GetTypeInfo);", "  }",
          "  qv::HRESULT GetIDsOfNames(qv::REFIID, const std::string*, qv::UINT, qv::LCID, qv::DISPID*) override {",
          "    return this->Reached(&qv::IDispatch::GetIDsOfNames);", "  }",
          "  qv::HRESULT Invoke(qv::DISPID, qv::REFIID, qv::LCID, qv::WORD, qv::DISPPARAMS*, qv::Variant*, qv::EXCEPINFO*,",
          "                     qv::UINT*) override {", "    return this->Reached(&qv::IDispatch::Invoke);", "  }",
          "};", ""]
    for u in units:
        if u.declared and not u.members:
            continue
        itf = fam.cpp_interface(u)
        base = "TNumberedDispatch" if fam.root_base(u) == "IDispatch" else "TNumberedObject"
        h += [f"// {u.com} whose every member notes its entry and answers S_OK, touching none of its arguments.",
              f"class TNumbered{u.java} : public {base}<{itf}> {{", "public:"]
        for b in fam.chain(u):
            for m in b.members:
                params = re.sub(r" result$", " /*result*/", fwd_param_decl(m, unnamed=True))
                h += [f"  qv::HRESULT {m.cpp}({params}) override {{", f"    return Reached(&{itf}::{m.cpp});", "  }"]
        h += ["};", ""]
    h += ["}  // namespace qv::test", ""]
    return "\n".join(h)


def sweep_callers(fam, units):
    """Per unit with members, CallEvery<X>Member: every own member called once with empty values."""
    h = []
    for u in units:
        if not u.members:
            continue
        h += [f"// Every own member of {u.com} called once, in table order, with empty values; their HRESULTs.",
              f"inline std::vector<qv::HRESULT> CallEvery{u.java}Member({fam.cpp_interface(u)}* object) {{",
              "  std::vector<qv::HRESULT> answers;"]
        for m in u.members:
            decls, args, releases = [], [], []
            slots = [(f"a{i + 1}", p.mode, p.type) for i, p in enumerate(m.params)]
            if m.result:
                slots.append(("r", "out", m.result))
            for name, mode, t in slots:
                if t["interface"]:
                    if mode == "in":
                        args.append("nullptr")
                    else:
                        decls.append(f"    {t['cpp_itf']}* {name} = nullptr;")
                        args.append(f"&{name}")
                        releases.append(f"    if ({name}) {name}->Release();")
                else:
                    decls.append(f"    {t['cpp_value']} {name}{{}};")
                    args.append(name if mode == "in" else f"&{name}")
            h += ["  {"] + decls + [f"    answers.push_back(object->{m.cpp}({', '.join(args)}));"] + releases + ["  }"]
        h += ["  return answers;", "}", ""]
    return h


JAVA_DEFAULT_FIELD = {"int": "intResult", "boolean": "boolResult", "String": "textResult", "double": "doubleResult",
                      "byte": "byteResult", "Object": "objectResult", "com.qvi.jni.GUID": "guidResult"}


def java_result_expr(t):
    jt = t["java"]
    if jt in JAVA_DEFAULT_FIELD:
        return JAVA_DEFAULT_FIELD[jt]
    return f"({jt}) interfaceResult"


def write_rec(fam, u):
    j = ["// Generated by tools/qvjavagen.py for the tests; do not edit.", "package com.qvi.qvConfig;", "",
         f"/** A Java implementation of {u.java} that records its calls and answers from its fields. */",
         f"public class Rec{u.java} extends {u.java} {{",
         "  public final java.util.List<String> calls = new java.util.ArrayList<>();",
         "  /** When set, every member throws IllegalStateException with this text (after it filled its",
         "   * by-reference arrays). */",
         "  public String throwText;", "  public int intResult;", "  public boolean boolResult;",
         "  public String textResult;", "  public double doubleResult;", "  public byte byteResult;",
         "  public Object objectResult;", "  public com.qvi.jni.GUID guidResult;", "  public Object interfaceResult;", "",
         f"  public Rec{u.java}() {{", "    super(0);", "  }", "",
         "  static String describe(Object value) {", '    if (value == null) return "null";',
         '    if (value instanceof Object[]) return "[" + describe(((Object[]) value)[0]) + "]";',
         '    if (value instanceof int[]) return "[" + ((int[]) value)[0] + "]";',
         '    if (value instanceof boolean[]) return "[" + ((boolean[]) value)[0] + "]";',
         '    if (value instanceof byte[]) return "[" + ((byte[]) value)[0] + "]";',
         '    if (value instanceof com.qvi.jni.COMIUnknown) return value.getClass().getSimpleName();',
         '    if (value instanceof String) return "\'" + value + "\'";',
         "    return String.valueOf(value);", "  }", "",
         "  private void record(String member, Object... args) {",
         "    StringBuilder text = new StringBuilder(member).append('(');",
         "    for (int i = 0; i < args.length; i++) {", '      if (i > 0) text.append(", ");',
         "      text.append(describe(args[i]));", "    }", "    calls.add(text.append(')').toString());", "  }", "",
         "  private void failIfAsked() {",
         "    if (throwText != null) throw new IllegalStateException(throwText);", "  }"]
    for b in fam.chain(u):
        for m in b.members:
            params = ", ".join(f"{java_type(p.type, p.java_boxed)} p{i + 1}" for i, p in enumerate(m.params))
            result = "int" if m.own_hresult else (java_type(m.result, False) if m.result else "void")
            j += ["", "  @Override", f"  public {result} {m.java}({params}) {{"]
            args = ", ".join(f"p{i + 1}" for i in range(len(m.params)))
            if len(m.params) == 1 and java_type(m.params[0].type, m.params[0].java_boxed).endswith("[]"):
                # A lone array argument is one recorded value, not the varargs array itself.
                args = "(Object) p1"
            j.append(f'    record("{m.java}"{", " + args if args else ""});')
            for i, p in enumerate(m.params):
                if p.mode != "in" and p.java_boxed:
                    j.append(f"    p{i + 1}[0] = {java_result_expr(p.type)};")
            j.append("    failIfAsked();")
            if m.own_hresult:
                j.append("    return intResult;")
            elif m.result:
                j.append(f"    return {java_result_expr(m.result)};")
            j.append("  }")
    j += ["}", ""]
    return "\n".join(j)


# ------------------------------------------------------------------------------------------ main

def read_units(folder, imported):
    units = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".toml"):
            units.append(load_unit(os.path.join(folder, name), imported))
    return units


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def listing(folder, args):
    units = read_units(folder, False)
    fam = Family(units, args)
    fam.check()
    for u in order_units(fam):
        # A hook shows its name: it says what replaces the generated crossing.
        marks = sorted({f"{m.com}:{k}" + (f"={v}" if k == "hook" else "") for m in u.members for k, v in m.marks.items()})
        print(f"{u.java:28} {u.com:28} base {u.base:22} members {len(u.members):4}"
              + (f"  declared {u.declared[0]}" if u.declared else "")
              + (f"  rules {', '.join(k for k, v in UNIT_RULES.items() if v in u.rules)}" if u.rules else "")
              + (f"  marks {', '.join(marks)}" if marks else ""))
    return 0


def main():
    ap = argparse.ArgumentParser(description="Java bridge wrapper generator")
    ap.add_argument("--list", metavar="TABLES")
    ap.add_argument("--tables")
    ap.add_argument("--out")
    ap.add_argument("--idl", default="qvconfig")
    ap.add_argument("--library", default="QvConfig")
    ap.add_argument("--namespace", default="qv::qvconfig")
    ap.add_argument("--libid", default="{B6E20000-F0A2-11D1-BC8D-00104B226CE4}")
    ap.add_argument("--include-dir", default="javabridge/wrappers")
    ap.add_argument("--first-id", type=lambda s: int(s, 0), default=1)
    ap.add_argument("--import", dest="import_tables")
    ap.add_argument("--import-idl")
    ap.add_argument("--import-include", default="javabridge/wrappers")
    ap.add_argument("--import-namespace", default="qv::qvconfig")
    ap.add_argument("--source-root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--fakes", action="store_true")
    args = ap.parse_args()
    try:
        if args.list:
            return listing(args.list, args)
        if not args.tables or not args.out:
            ap.error("--tables and --out are required")
        args.import_idl_name = os.path.splitext(os.path.basename(args.import_idl))[0] if args.import_idl else None
        own = read_units(args.tables, False)
        imported = read_units(args.import_tables, True) if args.import_tables else []
        fam = Family(imported + own, args)
        fam.check()
        units = [u for u in order_units(fam) if not u.imported]
        write(os.path.join(args.out, f"{args.idl}.idl"), write_idl(fam, args))
        for u in units:
            write(os.path.join(args.out, unit_header(u)), write_unit_header(fam, u, args))
            write(os.path.join(args.out, f"{ident(u)}.cpp"), write_unit_source(fam, u, args))
            write(os.path.join(args.out, f"{ident(u)}_natives.cpp"), write_natives(fam, u, args))
            write(os.path.join(args.out, "java", "com", "qvi", "qvConfig", f"{u.java}.java"), write_java(fam, u))
        mh, mc = write_manifest(fam, units, args)
        write(os.path.join(args.out, f"{args.idl}_manifest.h"), mh)
        write(os.path.join(args.out, f"{args.idl}_manifest.cpp"), mc)
        if args.fakes:
            write(os.path.join(args.out, f"{args.idl}_fakes.h"), write_fakes(fam, [u for u in order_units(fam)], args))
            write(os.path.join(args.out, f"{args.idl}_numbered.h"), write_numbered(fam, order_units(fam), args))
            for u in order_units(fam):
                if not u.declared or u.members:
                    write(os.path.join(args.out, "java", "com", "qvi", "qvConfig", f"Rec{u.java}.java"), write_rec(fam, u))
        # The files the build expects, one a line, so that CMake can check the list it was given.
        with open(os.path.join(args.out, f"{args.idl}_units.txt"), "w", encoding="utf-8") as f:
            f.write("\n".join(u.java for u in units) + "\n")
    except TableError as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
