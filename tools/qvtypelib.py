#!/usr/bin/env python3
r"""Turns one type-library description (an IDL-like text) into the library file, a C++ header
with the library's declarations and a C++ source with its dispatch tables and embedded image.

Usage: qvtypelib.py DESCRIPTION --library OUT.qvtlb --header OUT.h --source OUT.cpp --include PATH
CMake runs it through qv_add_typelib (cmake/QvTypeLib.cmake). The description may itself be
written by a program at build time. Exit status 1 with "file:line: error: message" on any
error: a duplicate id, name or GUID, an unknown type, a malformed declaration.

The description (// and /* */ comments):

  [uuid(...), version(1.0), helpstring("..."), lcid(0), cpp_namespace("qvtest")]
  library Name {
    importlib("stdole2.tlb");            // IUnknown, IDispatch, IEnumVARIANT
    importlib("other.idl");              // the types of another description (its path from here)
    [uuid(...)] enum TKind { kA = 0, kB, kC = 5 };
    typedef long TCount;                 // an alias
    [uuid(...), dual, oleautomation, hidden, helpstring("...")]
    interface IName : IDispatch {        // dual and vtable-only interfaces
      [id(1), helpstring("...")] HRESULT Method([in] long a, [in, optional, defaultvalue(2)] long b,
                                                [out] BSTR* text, [out, retval] VARIANT* result);
      [id(2), propget] HRESULT Value([out, retval] long* value);
      [id(2), propput] HRESULT Value([in] long value);
      [id(3), propputref] HRESULT Object([in] IDispatch* value);
    };
    [uuid(...)] dispinterface DName {    // dispatch-only
      properties: [id(1)] long Count;
      methods:    [id(2)] void Changed([in] long value);
    };
    [uuid(...), helpstring("...")] coclass CName {
      [default] interface IName;
      [default, source] dispinterface DName;
    };
  };

Types: long, int, short, char, unsigned long/short/char, byte, hyper, float, double, BSTR,
VARIANT, VARIANT_BOOL, DATE, CY, CURRENCY, SCODE, HRESULT, void, GUID (by value; through IDispatch
as its registry text), REFGUID (a GUID by reference, const qv::GUID&; late-bound as GUID),
EXCEPINFO (as [out] EXCEPINFO* only), SAFEARRAY(long) (std::unique_ptr<qv::SafeArray> of VT_I4; through IDispatch
as a VT_ARRAY | VT_I4), IUnknown*, IDispatch*, the library's enumerations, aliases and interfaces
(by pointer), and those of imported libraries.
Members of interfaces without [id] get 0x60000000 + their slot index. Named parameters are
numbered by position from 0.
"""

import argparse
import os
import re
import struct
import sys
import uuid

VT = dict(EMPTY=0, NULL=1, I2=2, I4=3, R4=4, R8=5, CY=6, DATE=7, BSTR=8, DISPATCH=9, ERROR=10, BOOL=11,
          VARIANT=12, UNKNOWN=13, DECIMAL=14, I1=16, UI1=17, UI2=18, UI4=19, I8=20, UI8=21, INT=22,
          UINT=23, VOID=24, HRESULT=25, PTR=26, SAFEARRAY=27, USERDEFINED=29)
# Where a module carries its libraries for readers that never load it (platform/com/typelib).
SECTION_NAME = ".qvtypelib"
SECTION_TAG = "QVTLIB01"

TKIND = dict(enum=0, record=1, module=2, interface=3, dispinterface=4, coclass=5, alias=6)
INVOKE = dict(func=1, propget=2, propput=4, propputref=8)
PARAMFLAG = dict(FIN=1, FOUT=2, FLCID=4, FRETVAL=8, FOPT=0x10, FHASDEFAULT=0x20)
TYPEFLAG = dict(appobject=0x1, hidden=0x10, dual=0x40, nonextensible=0x80, oleautomation=0x100,
                restricted=0x200, aggregatable=0x400, control=0x20, licensed=0x4)
FUNCFLAG = dict(restricted=0x1, source=0x2, bindable=0x4, hidden=0x40, defaultbind=0x20)
IMPLFLAG = dict(default=0x1, source=0x2, restricted=0x4, defaultvtable=0x8)
LIBFLAG = dict(restricted=0x1, control=0x2, hidden=0x4)
STDOLE = "{00020430-0000-0000-C000-000000000046}"
MAGIC = b"QVTLIB\r\n"
FORMAT_VERSION = 1

# Base kinds: IDL name -> (vt, C++ type, how an argument is taken, how a value is given back)
BASE = {
    "long": ("I4", "std::int32_t", "qv::dispatch_arg::In<std::int32_t>({})", "qv::dispatch_arg::Out({})"),
    "int": ("INT", "std::int32_t", "qv::dispatch_arg::In<std::int32_t>({})", "qv::dispatch_arg::Out({})"),
    "short": ("I2", "std::int16_t", "qv::dispatch_arg::In<std::int16_t>({})", "qv::dispatch_arg::Out({})"),
    "char": ("I1", "std::int8_t", "qv::dispatch_arg::In<std::int8_t>({})", "qv::dispatch_arg::Out({})"),
    "byte": ("UI1", "std::uint8_t", "qv::dispatch_arg::In<std::uint8_t>({})", "qv::dispatch_arg::Out({})"),
    "unsigned char": ("UI1", "std::uint8_t", "qv::dispatch_arg::In<std::uint8_t>({})", "qv::dispatch_arg::Out({})"),
    "unsigned short": ("UI2", "std::uint16_t", "qv::dispatch_arg::In<std::uint16_t>({})", "qv::dispatch_arg::Out({})"),
    "unsigned long": ("UI4", "std::uint32_t", "qv::dispatch_arg::In<std::uint32_t>({})", "qv::dispatch_arg::Out({})"),
    "hyper": ("I8", "std::int64_t", "qv::dispatch_arg::In<std::int64_t>({})", "qv::dispatch_arg::Out({})"),
    "float": ("R4", "float", "qv::dispatch_arg::In<float>({})", "qv::dispatch_arg::Out({})"),
    "double": ("R8", "double", "qv::dispatch_arg::In<double>({})", "qv::dispatch_arg::Out({})"),
    "DATE": ("DATE", "qv::DATE", "qv::dispatch_arg::In<double>({})", "qv::dispatch_arg::OutDate({})"),
    "CY": ("CY", "qv::Currency", "qv::dispatch_arg::In<qv::Currency>({})", "qv::dispatch_arg::Out({})"),
    "CURRENCY": ("CY", "qv::Currency", "qv::dispatch_arg::In<qv::Currency>({})", "qv::dispatch_arg::Out({})"),
    "VARIANT_BOOL": ("BOOL", "qv::VARIANT_BOOL", "{}.boolVal()", "qv::dispatch_arg::OutBool({})"),
    "SCODE": ("ERROR", "qv::SCODE", "{}.scode()", "qv::dispatch_arg::OutError({})"),
    "BSTR": ("BSTR", "qv::BStr", "{}.bstrVal()", "qv::dispatch_arg::Out({})"),
    "VARIANT": ("VARIANT", "qv::Variant", "{}", "qv::dispatch_arg::Out({})"),
    # A GUID by value; late-bound callers pass and receive its registry text.
    "GUID": ("BSTR", "qv::GUID", "qv::dispatch_arg::InGuid({})", "qv::dispatch_arg::OutGuid({})"),
    # A one-dimensional array of long; late-bound callers pass and receive a VT_ARRAY | VT_I4.
    "SAFEARRAY(long)": ("SAFEARRAY I4", "std::unique_ptr<qv::SafeArray>", "qv::dispatch_arg::InLongArray({})",
                        "qv::dispatch_arg::OutLongArray({})"),
    # A GUID the member takes by reference (C++ const qv::GUID&); late-bound callers as GUID.
    "REFGUID": ("BSTR", "qv::GUID", "qv::dispatch_arg::InGuid({})", "qv::dispatch_arg::OutGuid({})"),
    # An exception record, only as an [out] EXCEPINFO* (described as a pointer to void); a
    # late-bound caller gets an empty value for it.
    "EXCEPINFO": ("VOID", "qv::EXCEPINFO", None, "qv::Variant()"),
    "HRESULT": ("HRESULT", "qv::HRESULT", None, None),
    "void": ("VOID", "void", None, None),
}
BY_CONST_REF = {"BSTR", "VARIANT", "SAFEARRAY(long)", "REFGUID"}
STDOLE_TYPES = {"IUnknown": "{00000000-0000-0000-C000-000000000046}",
                "IDispatch": "{00020400-0000-0000-C000-000000000046}",
                "IEnumVARIANT": "{00020404-0000-0000-C000-000000000046}"}


class DescriptionError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: error: {message}")


# ---------------------------------------------------------------- lexer and parser

TOKEN = re.compile(r"""\s+|//[^\n]*|/\*.*?\*/|(?P<guid>\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?)|(?P<str>"(?:[^"\\\n]|\\.)*")|
                       (?P<num>-?(?:0[xX][0-9A-Fa-f]+|\d+(?:\.\d+)?(?:[eE][-+]?\d+)?))|
                       (?P<id>[A-Za-z_][A-Za-z0-9_]*)|(?P<punct>[{}()\[\];,:=*.])""", re.S | re.X)


class Lexer:
    def __init__(self, path, text):
        self.path = path
        self.tokens = []
        pos, line = 0, 1
        while pos < len(text):
            m = TOKEN.match(text, pos)
            if not m:
                raise DescriptionError(path, line, f"unexpected character {text[pos]!r}")
            kind = m.lastgroup
            if kind:
                self.tokens.append((kind, m.group(kind), line))
            line += m.group(0).count("\n")
            pos = m.end()
        self.tokens.append(("eof", "", line))
        self.i = 0

    def peek(self, value=None):
        kind, text, _ = self.tokens[self.i]
        return text == value and kind != "str" if value is not None else (kind, text)

    def line(self):
        return self.tokens[self.i][2]

    def error(self, message, line=None):
        return DescriptionError(self.path, line or self.line(), message)

    def take(self, value=None, kind=None):
        k, text, line = self.tokens[self.i]
        if value is not None and (text != value or k == "str"):
            raise self.error(f"expected '{value}', found '{text or 'end of file'}'")
        if kind is not None and k != kind:
            raise self.error(f"expected {kind}, found '{text or 'end of file'}'")
        self.i += 1
        return text

    def accept(self, value):
        if self.peek(value):
            self.i += 1
            return True
        return False


def parse_attributes(lx):
    """[name, name(value), ...] -> list of (name, value or None, line)"""
    attrs = []
    if not lx.accept("["):
        return attrs
    while True:
        line = lx.line()
        name = lx.take(kind="id")
        value = None
        if lx.accept("("):
            parts = []
            depth = 0
            while depth or not lx.peek(")"):
                kind, text = lx.peek()
                if kind == "eof":
                    raise lx.error("unterminated attribute")
                depth += text == "("
                depth -= text == ")"
                parts.append((kind, lx.take()))
            lx.take(")")
            value = parts
        attrs.append((name, value, line))
        if lx.accept("]"):
            return attrs
        lx.take(",")


def attr_text(value):
    kind, text = value[0]
    return bytes(text[1:-1], "utf-8").decode("unicode_escape") if kind == "str" else text


def parse_type(lx):
    """A type name with its pointer count."""
    words = [lx.take(kind="id")]
    if words[0] == "unsigned":
        words.append(lx.take(kind="id"))
    if words[0] == "SAFEARRAY":
        # Arrays of long only (SAFEARRAY(long)); other arrays cross as VARIANT.
        lx.take("(")
        element = lx.take(kind="id")
        lx.take(")")
        if element != "long":
            raise lx.error(f"SAFEARRAY({element}) is not supported: SAFEARRAY(long) only; use VARIANT")
        words = ["SAFEARRAY(long)"]
    name = " ".join(words)
    pointers = 0
    while lx.accept("*"):
        pointers += 1
    return name, pointers


def parse_value(lx):
    kind, text = lx.peek()
    if kind in ("num", "str", "id"):
        lx.take()
        return kind, text
    raise lx.error(f"expected a value, found '{text}'")


class Library:
    pass


def parse_library(path, text):
    lx = Lexer(path, text)
    lib = Library()
    lib.path = path
    attrs = parse_attributes(lx)
    lib.line = lx.line()
    lx.take("library")
    lib.name = lx.take(kind="id")
    lib.attrs = {a: v for a, v, _ in attrs}
    lib.imports = []
    lib.types = []
    lx.take("{")
    while not lx.accept("}"):
        line = lx.line()
        if lx.accept("importlib"):
            lx.take("(")
            lib.imports.append((attr_text([("str", lx.take(kind="str"))]), line))
            lx.take(")")
            lx.take(";")
            continue
        attrs = parse_attributes(lx)
        line = lx.line()
        word = lx.take(kind="id")
        t = {"attrs": attrs, "line": line}
        if word == "typedef":
            t["kind"] = "alias"
            t["target"] = parse_type(lx)
            t["name"] = lx.take(kind="id")
            lx.take(";")
        elif word == "enum":
            t["kind"] = "enum"
            t["name"] = lx.take(kind="id")
            t["members"] = []
            lx.take("{")
            next_value = 0
            while not lx.accept("}"):
                mline = lx.line()
                mattrs = parse_attributes(lx)
                mname = lx.take(kind="id")
                if lx.accept("="):
                    kind, value = parse_value(lx)
                    if kind != "num":
                        raise lx.error("an enumeration value must be a number", mline)
                    next_value = int(value, 0)
                t["members"].append((mname, next_value, mattrs, mline))
                next_value += 1
                if not lx.accept(","):
                    lx.take("}")
                    break
            lx.take(";")
        elif word == "interface":
            t["kind"] = "interface"
            t["name"] = lx.take(kind="id")
            t["base"] = lx.take(kind="id") if lx.accept(":") else None
            if t["base"] is None:
                raise lx.error(f"interface '{t['name']}' names no base interface", line)
            t["funcs"] = parse_methods(lx, "}")
            lx.take(";")
        elif word == "dispinterface":
            t["kind"] = "dispinterface"
            t["name"] = lx.take(kind="id")
            t["funcs"], t["vars"] = [], []
            lx.take("{")
            section = None
            while not lx.accept("}"):
                if lx.accept("properties"):
                    lx.take(":")
                    section = "properties"
                    continue
                if lx.accept("methods"):
                    lx.take(":")
                    section = "methods"
                    continue
                if section == "properties":
                    vline = lx.line()
                    vattrs = parse_attributes(lx)
                    vtype = parse_type(lx)
                    vname = lx.take(kind="id")
                    lx.take(";")
                    t["vars"].append({"name": vname, "type": vtype, "attrs": vattrs, "line": vline})
                elif section == "methods":
                    t["funcs"].append(parse_method(lx))
                else:
                    raise lx.error("expected 'properties:' or 'methods:'")
            lx.take(";")
        elif word == "coclass":
            t["kind"] = "coclass"
            t["name"] = lx.take(kind="id")
            t["impls"] = []
            lx.take("{")
            while not lx.accept("}"):
                iattrs = parse_attributes(lx)
                iline = lx.line()
                ikind = lx.take(kind="id")
                if ikind not in ("interface", "dispinterface"):
                    raise lx.error(f"expected 'interface' or 'dispinterface', found '{ikind}'")
                t["impls"].append((lx.take(kind="id"), iattrs, iline))
                lx.take(";")
            lx.take(";")
        else:
            raise lx.error(f"unknown declaration '{word}'", line)
        lib.types.append(t)
    lx.accept(";")
    lx.take(kind="eof")
    return lib


def parse_methods(lx, end):
    lx.take("{")
    funcs = []
    while not lx.accept(end):
        funcs.append(parse_method(lx))
    return funcs


def parse_method(lx):
    line = lx.line()
    attrs = parse_attributes(lx)
    result = parse_type(lx)
    name = lx.take(kind="id")
    lx.take("(")
    params = []
    if not lx.accept(")"):
        if lx.peek("void") and lx.tokens[lx.i + 1][1] == ")":
            lx.take()
            lx.take(")")
        else:
            while True:
                pline = lx.line()
                pattrs = parse_attributes(lx)
                ptype = parse_type(lx)
                pname = lx.take(kind="id")
                params.append({"name": pname, "type": ptype, "attrs": pattrs, "line": pline})
                if lx.accept(")"):
                    break
                lx.take(",")
    lx.take(";")
    return {"name": name, "result": result, "params": params, "attrs": attrs, "line": line}


# ---------------------------------------------------------------- the library model

def parse_guid(path, line, value):
    text = attr_text(value) if value and len(value) == 1 else ""
    if not text.startswith("{"):
        text = "{" + text + "}"
    try:
        uuid.UUID(text)
    except ValueError:
        raise DescriptionError(path, line, f"malformed GUID '{text}'")
    return text.upper()


def guid_bytes(text):
    u = uuid.UUID(text)
    return u.bytes_le


class Model:
    """Resolves names and numbers members; builds what the three outputs need."""

    def __init__(self, lib, folder):
        self.lib = lib
        self.path = lib.path
        self.refs = []          # (local index, type guid, lib guid, major, minor)
        self.ref_index = {}
        self.foreign = {}       # name -> dict(kind, guid, lib_guid, major, minor, cpp)
        self.includes = []
        attrs = lib.attrs
        self.guid = parse_guid(self.path, lib.line, attrs.get("uuid"))
        version = attr_text(attrs["version"]) if attrs.get("version") else "1.0"
        major, _, minor = version.partition(".")
        self.major, self.minor = int(major), int(minor or 0)
        self.lcid = int(attr_text(attrs["lcid"]), 0) if attrs.get("lcid") else 0
        self.doc = attr_text(attrs["helpstring"]) if attrs.get("helpstring") else ""
        self.namespace = attr_text(attrs["cpp_namespace"]) if attrs.get("cpp_namespace") else lib.name.lower()
        self.flags = sum(LIBFLAG[a] for a in attrs if a in LIBFLAG)
        for name, line in lib.imports:
            if name.lower() in ("stdole2.tlb", "stdole32.tlb"):
                for tname, tguid in STDOLE_TYPES.items():
                    self.foreign[tname] = dict(kind="interface", guid=tguid, lib_guid=STDOLE, major=2, minor=0,
                                               cpp="qv::" + tname, dispatch=tname == "IDispatch")
                continue
            other_path = os.path.join(os.path.dirname(self.path), name)
            if not os.path.exists(other_path):
                raise DescriptionError(self.path, line, f"imported description '{name}' does not exist")
            with open(other_path, encoding="utf-8") as f:
                other = Model(parse_library(other_path, f.read()), folder)
            other.resolve()
            # A description of another folder is named by its path from this one.
            header = os.path.splitext(name)[0] + ".h"
            self.includes.append(os.path.normpath(os.path.join(folder, header)) if folder else header)
            for t in other.types:
                self.foreign[t["name"]] = dict(kind=t["kind"], guid=t["guid"], lib_guid=other.guid,
                                               major=other.major, minor=other.minor,
                                               cpp=f"{other.namespace}::{t['name']}", dispatch=t.get("dispatch"),
                                               type=t)
        # IUnknown and IDispatch are known without importing the standard library.
        for tname in ("IUnknown", "IDispatch"):
            self.foreign.setdefault(tname, dict(kind="interface", guid=STDOLE_TYPES[tname], lib_guid=STDOLE, major=2,
                                                minor=0, cpp="qv::" + tname, dispatch=tname == "IDispatch"))
        self.types = lib.types

    def error(self, line, message):
        return DescriptionError(self.path, line, message)

    def ref(self, name, line):
        if name in self.ref_index:
            return self.ref_index[name]
        if name in self.local:
            t = self.types[self.local[name]]
            entry = (self.local[name], t["guid"], "{00000000-0000-0000-0000-000000000000}", 0, 0)
        elif name in self.foreign:
            f = self.foreign[name]
            entry = (-1, f["guid"], f["lib_guid"], f["major"], f["minor"])
        else:
            raise self.error(line, f"unknown type '{name}'")
        self.refs.append(entry)
        self.ref_index[name] = len(self.refs) - 1
        return self.ref_index[name]

    def kind_of(self, name):
        if name in self.local:
            return self.types[self.local[name]]["kind"]
        if name in self.foreign:
            return self.foreign[name]["kind"]
        return None

    def resolve(self):
        self.local = {}
        guids = {}
        for i, t in enumerate(self.types):
            if t["name"] in self.local or t["name"] in BASE:
                raise self.error(t["line"], f"duplicate type name '{t['name']}'")
            self.local[t["name"]] = i
            attrs = {a: v for a, v, _ in t["attrs"]}
            t["attr"] = attrs
            if "uuid" in attrs:
                t["guid"] = parse_guid(self.path, t["line"], attrs["uuid"])
            elif t["kind"] in ("alias", "enum"):
                t["guid"] = "{00000000-0000-0000-0000-000000000000}"
            else:
                raise self.error(t["line"], f"{t['kind']} '{t['name']}' has no uuid")
            if t["guid"] != "{00000000-0000-0000-0000-000000000000}":
                if t["guid"] in guids or t["guid"] == self.guid:
                    raise self.error(t["line"], f"duplicate GUID {t['guid']} ('{t['name']}')")
                guids[t["guid"]] = t["name"]
            t["doc"] = attr_text(attrs["helpstring"]) if attrs.get("helpstring") else ""
            t["flags"] = sum(TYPEFLAG[a] for a in attrs if a in TYPEFLAG)
            t["dispatch"] = t["kind"] == "dispinterface" or "dual" in attrs
        for t in self.types:
            getattr(self, "resolve_" + t["kind"])(t)
        # Interfaces deriving from themselves.
        for t in self.types:
            seen, cur = set(), t
            while cur and cur["kind"] == "interface" and cur["base"] in self.local:
                if cur["name"] in seen:
                    raise self.error(t["line"], f"interface '{t['name']}' derives from itself")
                seen.add(cur["name"])
                cur = self.types[self.local[cur["base"]]]

    def elem(self, type_, line, out=False):
        """(chain, href) of a type with its pointers."""
        name, pointers = type_
        if name in ("IUnknown", "IDispatch") and name not in self.foreign and pointers >= 1:
            return ["PTR"] * (pointers - 1) + [name[1:].upper()], 0
        if name in BASE:
            return ["PTR"] * pointers + BASE[name][0].split(), 0
        kind = self.kind_of(name)
        if kind is None:
            raise self.error(line, f"unknown type '{name}'")
        if kind in ("interface", "dispinterface") and pointers == 0:
            raise self.error(line, f"interface '{name}' is passed by pointer only")
        if name in ("IUnknown", "IDispatch") and pointers >= 1:
            return ["PTR"] * (pointers - 1) + [name[1:].upper()], 0
        return ["PTR"] * pointers + ["USERDEFINED"], self.ref(name, line)

    def resolve_alias(self, t):
        t["elem"] = self.elem(t["target"], t["line"])

    def resolve_enum(self, t):
        names = set()
        for name, value, _, line in t["members"]:
            if name in names:
                raise self.error(line, f"duplicate enumeration member '{name}'")
            names.add(name)
            if not -2**31 <= value < 2**31:
                raise self.error(line, f"enumeration value {value} does not fit 32 bits")

    def type_of(self, name):
        """The declaration of a type of this library or of an imported description, or None."""
        if name in self.local:
            return self.types[self.local[name]]
        return self.foreign.get(name, {}).get("type")

    def base_chain_funcs(self, name):
        """Members inherited from bases declared here or in imported descriptions (for ids and
        the dispatch table), first base first."""
        funcs = []
        seen = set()
        t = self.type_of(name)
        while t and t["kind"] == "interface" and t["name"] not in seen:
            seen.add(t["name"])
            funcs = t["funcs"] + funcs
            t = self.type_of(t["base"])
        return funcs

    def resolve_interface(self, t):
        base = t["base"]
        if self.kind_of(base) != "interface" and base not in ("IUnknown", "IDispatch"):
            raise self.error(t["line"], f"unknown base interface '{base}'")
        if base in ("IUnknown", "IDispatch") and base not in self.foreign:
            self.foreign[base] = dict(kind="interface", guid=STDOLE_TYPES[base], lib_guid=STDOLE, major=2, minor=0,
                                      cpp="qv::" + base, dispatch=base == "IDispatch")
        t["base_ref"] = self.ref(base, t["line"])
        if "dual" in t["attr"]:
            b, seen = base, set()
            while self.type_of(b) and b not in seen:
                seen.add(b)
                b = self.type_of(b)["base"]
            if b != "IDispatch":
                raise self.error(t["line"], f"dual interface '{t['name']}' does not derive from IDispatch")
        self.resolve_funcs(t, dispatch=False)

    def resolve_coclass(self, t):
        seen = set()
        for name, _, line in t["impls"]:
            if self.kind_of(name) not in ("interface", "dispinterface"):
                raise self.error(line, f"unknown interface '{name}'")
            if name in seen:
                raise self.error(line, f"interface '{name}' is listed twice")
            seen.add(name)

    def resolve_dispinterface(self, t):
        self.resolve_funcs(t, dispatch=True)
        seen = {f["memid"]: f["name"] for f in t["funcs"]}
        names = {f["name"].lower() for f in t["funcs"]}
        for v in t["vars"]:
            attrs = {a: val for a, val, _ in v["attrs"]}
            if "id" not in attrs:
                raise self.error(v["line"], f"property '{v['name']}' has no id")
            v["memid"] = int(attr_text(attrs["id"]), 0)
            if v["memid"] in seen:
                raise self.error(v["line"], f"duplicate id {v['memid']} ('{v['name']}' and '{seen[v['memid']]}')")
            if v["name"].lower() in names:
                raise self.error(v["line"], f"duplicate member name '{v['name']}'")
            seen[v["memid"]] = v["name"]
            names.add(v["name"].lower())
            v["elem"] = self.elem(v["type"], v["line"])
            v["doc"] = attr_text(attrs["helpstring"]) if attrs.get("helpstring") else ""
            v["flags"] = (1 if "readonly" in attrs else 0) | sum(FUNCFLAG[a] for a in attrs if a in ("hidden",))

    def resolve_funcs(self, t, dispatch):
        inherited = [] if dispatch else self.base_chain_funcs(t["base"])
        taken = {}  # (memid, invkind) -> name
        names = {}  # lower name -> (memid, set of kinds)
        for f in inherited:
            taken[(f["memid"], f["invkind"])] = f["name"]
            names.setdefault(f["name"].lower(), (f["memid"], set()))[1].add(f["invkind"])
        first_slot = len(inherited)
        for index, f in enumerate(t["funcs"]):
            attrs = {a: v for a, v, _ in f["attrs"]}
            kinds = [k for k in ("propget", "propput", "propputref") if k in attrs]
            if len(kinds) > 1:
                raise self.error(f["line"], f"member '{f['name']}' has more than one property kind")
            f["invkind"] = INVOKE[kinds[0]] if kinds else INVOKE["func"]
            if "id" in attrs:
                f["memid"] = int(attr_text(attrs["id"]), 0)
                if f["memid"] > 0x7FFFFFFF:
                    f["memid"] -= 2**32
            elif dispatch or "dual" in t["attr"]:
                raise self.error(f["line"], f"member '{f['name']}' has no id")
            else:
                f["memid"] = 0x60000000 + first_slot + index
            key = (f["memid"], f["invkind"])
            if key in taken:
                raise self.error(f["line"], f"duplicate id {f['memid']} ('{f['name']}' and '{taken[key]}')")
            other = names.get(f["name"].lower())
            if other and (other[0] != f["memid"] or f["invkind"] in other[1] or
                          (f["invkind"] == 1 or 1 in other[1])):
                raise self.error(f["line"], f"duplicate member name '{f['name']}'")
            for (memid, kind), name in taken.items():
                if memid == f["memid"] and name.lower() != f["name"].lower():
                    raise self.error(f["line"], f"duplicate id {f['memid']} ('{f['name']}' and '{name}')")
            taken[key] = f["name"]
            names.setdefault(f["name"].lower(), (f["memid"], set()))[1].add(f["invkind"])
            f["doc"] = attr_text(attrs["helpstring"]) if attrs.get("helpstring") else ""
            f["flags"] = sum(FUNCFLAG[a] for a in attrs if a in FUNCFLAG)
            if not dispatch and f["result"] != ("HRESULT", 0):
                raise self.error(f["line"], f"member '{f['name']}' of an interface must return HRESULT")
            f["result_elem"] = self.elem(f["result"], f["line"])
            pnames = set()
            for i, p in enumerate(f["params"]):
                pattrs = {a: v for a, v, _ in p["attrs"]}
                if p["name"].lower() in pnames:
                    raise self.error(p["line"], f"duplicate parameter name '{p['name']}'")
                pnames.add(p["name"].lower())
                flags = 0
                for a in pattrs:
                    if a == "in":
                        flags |= PARAMFLAG["FIN"]
                    elif a == "out":
                        flags |= PARAMFLAG["FOUT"]
                    elif a == "retval":
                        flags |= PARAMFLAG["FRETVAL"]
                    elif a == "optional":
                        flags |= PARAMFLAG["FOPT"]
                    elif a == "lcid":
                        flags |= PARAMFLAG["FLCID"]
                    elif a == "defaultvalue":
                        flags |= PARAMFLAG["FOPT"] | PARAMFLAG["FHASDEFAULT"]
                    else:
                        raise self.error(p["line"], f"unknown parameter attribute '{a}'")
                if not flags & (PARAMFLAG["FIN"] | PARAMFLAG["FOUT"]):
                    flags |= PARAMFLAG["FIN"]
                if flags & PARAMFLAG["FRETVAL"] and (i + 1 != len(f["params"]) or not flags & PARAMFLAG["FOUT"]):
                    raise self.error(p["line"], "retval must be the last parameter and out")
                if flags & PARAMFLAG["FOUT"] and p["type"][1] < 1:
                    raise self.error(p["line"], f"out parameter '{p['name']}' is not a pointer")
                p["flags"] = flags
                p["elem"] = self.elem(p["type"], p["line"])
                p["default"] = None
                if flags & PARAMFLAG["FHASDEFAULT"]:
                    p["default"] = self.default_value(pattrs["defaultvalue"], p)
            if f["invkind"] in (4, 8) and not [p for p in f["params"] if not p["flags"] & PARAMFLAG["FRETVAL"]]:
                raise self.error(f["line"], f"property put '{f['name']}' has no value parameter")
            f["opt"] = sum(1 for p in f["params"] if p["flags"] & PARAMFLAG["FOPT"] and p["default"] is None)
            f["slot"] = first_slot + index

    def default_value(self, value, p):
        if not value:
            raise self.error(p["line"], "defaultvalue needs a value")
        kind, text = value[0]
        if len(value) == 2 and value[0][1] == "-" and value[1][0] == "num":
            kind, text = "num", "-" + value[1][1]
        if kind == "str":
            return ("BSTR", attr_text(value))
        if kind == "num":
            if re.fullmatch(r"-?(0[xX][0-9A-Fa-f]+|\d+)", text):
                n = int(text, 0)
                return ("I4", n) if -2**31 <= n < 2**31 else ("I8", n)
            return ("R8", float(text))
        if text in ("TRUE", "true", "VARIANT_TRUE"):
            return ("BOOL", True)
        if text in ("FALSE", "false", "VARIANT_FALSE"):
            return ("BOOL", False)
        for t in self.types:
            if t["kind"] == "enum":
                for name, v, _, _ in t["members"]:
                    if name == text:
                        return ("I4", v)
        raise self.error(p["line"], f"unknown default value '{text}'")


# ---------------------------------------------------------------- the library file

class Writer:
    def __init__(self):
        self.out = bytearray()

    def u8(self, v): self.out += struct.pack("<B", v)
    def u16(self, v): self.out += struct.pack("<H", v & 0xFFFF)
    def i16(self, v): self.out += struct.pack("<h", v)
    def u32(self, v): self.out += struct.pack("<I", v & 0xFFFFFFFF)
    def i32(self, v): self.out += struct.pack("<i", v)
    def guid(self, text): self.out += guid_bytes(text)

    def text(self, s):
        b = s.encode("utf-8")
        self.u32(len(b))
        self.out += b

    def elem(self, elem):
        chain, href = elem
        self.u8(len(chain))
        for k in chain:
            self.u16(VT[k])
        if chain[-1] == "USERDEFINED":
            self.u32(href)

    def value(self, v):
        if v is None:
            self.u8(0)
            return
        self.u8(1)
        kind, x = v
        self.u16(VT[kind])
        if kind == "I4":
            self.i32(x)
        elif kind == "I8":
            self.out += struct.pack("<q", x)
        elif kind == "R8":
            self.out += struct.pack("<d", x)
        elif kind == "BOOL":
            self.u8(1 if x else 0)
        elif kind == "BSTR":
            self.text(x)


def write_library(m):
    w = Writer()
    w.out += MAGIC
    w.u16(FORMAT_VERSION)
    w.guid(m.guid)
    w.u32(m.lcid)
    w.u16(m.major)
    w.u16(m.minor)
    w.u16(m.flags)
    w.text(m.lib.name)
    w.text(m.doc)
    w.text("")
    w.u32(0)
    body = Writer()
    for t in m.types:
        body.u8(TKIND[t["kind"]])
        body.guid(t["guid"])
        body.text(t["name"])
        body.text(t["doc"])
        body.u32(0)
        body.u16(t["flags"] | (0x2 if t["kind"] == "coclass" and "noncreatable" not in t["attr"] else 0) |
                 (0x1000 if t["kind"] == "dispinterface" or "dual" in t["attr"] else 0))
        body.u16(0)
        body.u16(0)
        if t["kind"] == "alias":
            body.elem(t["elem"])
        impls = []
        if t["kind"] == "interface":
            impls = [(t["base_ref"], 0)]
        elif t["kind"] == "dispinterface":
            impls = [(m.ref("IDispatch", t["line"]), 0)]
        elif t["kind"] == "coclass":
            for name, iattrs, line in t["impls"]:
                if m.kind_of(name) not in ("interface", "dispinterface"):
                    raise m.error(line, f"unknown interface '{name}'")
                impls.append((m.ref(name, line), sum(IMPLFLAG[a] for a, _, _ in iattrs if a in IMPLFLAG)))
        body.u32(len(impls))
        for ref, flags in impls:
            body.u32(ref)
            body.u16(flags)
        funcs = t.get("funcs", [])
        body.u32(len(funcs))
        for f in funcs:
            body.i32(f["memid"])
            body.u8(f["invkind"])
            body.u8(4 if t["kind"] == "dispinterface" else 1)
            body.u16(f["flags"])
            body.i16(f["opt"])
            body.text(f["name"])
            body.text(f["doc"])
            body.u32(0)
            body.elem(f["result_elem"])
            body.u32(len(f["params"]))
            for p in f["params"]:
                body.text(p["name"])
                body.u16(p["flags"])
                body.elem(p["elem"])
                body.value(p["default"])
        variables = []
        if t["kind"] == "enum":
            variables = [dict(memid=0x40000000 + i, varkind=2, flags=0, name=n, doc="", elem=(["I4"], 0),
                              value=("I4", v)) for i, (n, v, _, _) in enumerate(t["members"])]
        elif t["kind"] == "dispinterface":
            variables = [dict(memid=v["memid"], varkind=3, flags=v["flags"], name=v["name"], doc=v["doc"],
                              elem=v["elem"], value=None) for v in t["vars"]]
        body.u32(len(variables))
        for v in variables:
            body.i32(v["memid"])
            body.u8(v["varkind"])
            body.u16(v["flags"])
            body.text(v["name"])
            body.text(v["doc"])
            body.u32(0)
            body.elem(v["elem"])
            body.value(v["value"])
    # References are known only once the types are written.
    w.u32(len(m.refs))
    for local, tguid, lguid, major, minor in m.refs:
        w.i32(local)
        w.guid(tguid)
        w.guid(lguid)
        w.u16(major)
        w.u16(minor)
    w.u32(len(m.types))
    w.out += body.out
    return bytes(w.out)


# ---------------------------------------------------------------- the C++ outputs

def guid_literal(text):
    return f'qv::MakeGuid("{text}")'


def cpp_type(m, type_, out=False):
    """The C++ parameter type of an IDL type (out: the pointer passed for an out parameter)."""
    name, pointers = type_
    if name in BASE:
        cpp = BASE[name][1]
        if out:
            return cpp + "*" * pointers
        if pointers:
            return cpp + "*" * pointers
        return f"const {cpp}&" if name in BY_CONST_REF else cpp
    kind = m.kind_of(name)
    cpp = m.cpp_name(name)
    return cpp + "*" * pointers if kind in ("interface", "dispinterface") or pointers else cpp


def value_kind(m, type_):
    """How a bound argument of this type is read and written: (reader, writer) format strings."""
    name, pointers = type_
    if name in BASE:
        return BASE[name][2], BASE[name][3]
    if name == "IDispatch":
        return "{}.pdispVal()", "qv::dispatch_arg::OutDispatch({})"
    if name == "IUnknown":
        return "{}.punkVal()", "qv::dispatch_arg::OutUnknown({})"
    kind = m.kind_of(name)
    cpp = m.cpp_name(name)
    if kind == "enum":
        return f"qv::dispatch_arg::InEnum<{cpp}>({{}})", "qv::dispatch_arg::OutEnum({})"
    if kind == "alias":
        target = m.alias_target(name)
        return value_kind(m, target)
    dispatch = m.is_dispatch(name)
    out = "qv::dispatch_arg::OutDispatch({})" if dispatch else "qv::dispatch_arg::OutUnknown({})"
    return f"qv::dispatch_arg::InInterface<{cpp}>({{}})", out


def generate(m, include):
    m.cpp_name = lambda name: (m.foreign[name]["cpp"] if name in m.foreign and name not in m.local else name)

    def alias_target(name):
        seen = set()
        while m.kind_of(name) == "alias":
            if name in seen:
                raise m.error(m.types[m.local[name]]["line"], f"alias '{name}' names itself")
            seen.add(name)
            if name in m.local:
                name, pointers = m.types[m.local[name]]["target"]
                if pointers:
                    return (name, pointers)
            else:
                return ("long", 0)
        return (name, 0)
    m.alias_target = alias_target

    def is_dispatch(name):
        if name in ("IDispatch",):
            return True
        if name in m.local:
            t = m.types[m.local[name]]
            return t["dispatch"]
        return bool(m.foreign.get(name, {}).get("dispatch"))
    m.is_dispatch = is_dispatch

    ns = m.namespace
    libname = m.lib.name
    h = ["#pragma once", f"// Generated from {os.path.basename(m.path)} by tools/qvtypelib.py; do not edit.", "",
         "#include <cstdint>", "", '#include "platform/com/typelib/dispatch_table.h"',
         '#include "platform/com/typelib/type_lib.h"']
    if any(p["type"][0] == "SAFEARRAY(long)" for t in m.types for f in t.get("funcs", []) for p in f["params"]):
        h.append('#include "platform/com/typelib/dispatch_long_array.h"')
    for inc in m.includes:
        h.append(f'#include "{inc}"')
    h += ["", f"namespace {ns} {{", "", f"inline constexpr qv::GUID LIBID_{libname} = {guid_literal(m.guid)};",
          f"// The library {libname} {m.major}.{m.minor}, carried by the module that links this code.",
          f"qv::HRESULT Load{libname}TypeLib(qv::ITypeLib** library);",
          f"// The type information of type `guid` of the library (null when it has none).",
          f"qv::ComPtr<qv::ITypeInfo> {libname}TypeInfo(const qv::GUID& guid);", ""]
    # Declarations in the order the C++ needs them: enumerations and aliases, then interfaces.
    for t in m.types:
        if t["kind"] == "enum":
            if t["doc"]:
                h.append(f"// {t['doc']}")
            h.append(f"enum {t['name']} : std::int32_t {{")
            for name, value, _, _ in t["members"]:
                h.append(f"  {name} = {value},")
            h += ["};", ""]
    for t in m.types:
        if t["kind"] == "alias":
            h += [f"using {t['name']} = {cpp_type(m, t['target']).replace('const ', '').replace('&', '')};", ""]
    for t in m.types:
        if t["kind"] in ("interface", "dispinterface"):
            h.append(f"struct {t['name']};")
    h.append("")
    for t in m.types:
        if t["kind"] == "interface":
            if t["doc"]:
                h.append(f"// {t['doc']}")
            base = m.cpp_name(t["base"])
            h += [f"struct {t['name']} : {base} {{", f"  static constexpr qv::GUID kIID = {guid_literal(t['guid'])};",
                  f"  using Inherited = {base};", ""]
            for f in t["funcs"]:
                if f["doc"]:
                    h.append(f"  // {f['doc']}")
                params = ", ".join(f"{cpp_type(m, p['type'], out=bool(p['flags'] & PARAMFLAG['FOUT']))} {p['name']}"
                                   for p in f["params"])
                h.append(f"  virtual qv::HRESULT {method_name(f)}({params}) = 0;")
            h += ["", "protected:", f"  ~{t['name']}() = default;", "};", ""]
            h.append(f"extern const qv::TDispatchTable k{t['name']}DispatchTable;")
            h.append("")
        elif t["kind"] == "dispinterface":
            if t["doc"]:
                h.append(f"// {t['doc']}")
            h += [f"// Dispatch-only: called through IDispatch::Invoke with these ids.",
                  f"struct {t['name']} : qv::IDispatch {{",
                  f"  static constexpr qv::GUID kIID = {guid_literal(t['guid'])};", "  using Inherited = qv::IDispatch;"]
            named = set()
            for f in t["funcs"]:
                if f["name"] in named:  # the put of a property whose get is listed
                    continue
                named.add(f["name"])
                h.append(f"  static constexpr qv::DISPID DISPID_{f['name']} = {f['memid']};")
            for v in t["vars"]:
                h.append(f"  static constexpr qv::DISPID DISPID_{v['name']} = {v['memid']};")
            h += ["", "protected:", f"  ~{t['name']}() = default;", "};", ""]
        elif t["kind"] == "coclass":
            if t["doc"]:
                h.append(f"// {t['doc']}")
            h += [f"inline constexpr qv::GUID CLSID_{t['name']} = {guid_literal(t['guid'])};", ""]
    h += [f"}}  // namespace {ns}", ""]
    # The traits the dual dispatch base reads.
    for t in m.types:
        if t["kind"] == "interface":
            h += ["template <>", f"struct qv::TDispatchTraits<{ns}::{t['name']}> {{",
                  f"  static const qv::TDispatchTable& Table() {{ return {ns}::k{t['name']}DispatchTable; }}",
                  f"  static qv::ComPtr<qv::ITypeInfo> TypeInfo() {{ return {ns}::{libname}TypeInfo({ns}::{t['name']}::kIID); }}",
                  "};", ""]

    image = write_library(m)
    uses_guid = any(p["type"][0] in ("GUID", "REFGUID") for t in m.types for f in t.get("funcs", []) for p in f["params"])
    c = [f"// Generated from {os.path.basename(m.path)} by tools/qvtypelib.py; do not edit.",
         f'#include "{include}"', "", "#include <iterator>", "", '#include "platform/com/com_ptr.h"',
         '#include "platform/com/dual_forwarder.h"', '#include "platform/com/error_info.h"']
    if any(is_marker(t) for t in m.types):
        c.append('#include "platform/com/marker_forwarder.h"')
    if uses_guid:
        c.append('#include "platform/com/typelib/dispatch_guid.h"')
    c += ["", f"namespace {ns} {{", "", "namespace {", "",
         f"// The library file image ({len(image)} bytes) as an entry of the module's section",
         f"// \"{SECTION_NAME}\": the tag \"{SECTION_TAG}\", the image's size in four little-endian bytes,",
         "// then the image. LoadTypeLib reads it from the module's file without loading the module.",
         f"[[gnu::section(\"{SECTION_NAME}\"), gnu::used]] const std::uint8_t kEntry[] = {{"]
    entry = SECTION_TAG.encode() + len(image).to_bytes(4, "little") + image
    for i in range(0, len(entry), 20):
        c.append("    " + ", ".join(str(b) for b in entry[i:i + 20]) + ",")
    c += ["};", f"const std::uint8_t* const kImage = kEntry + {len(SECTION_TAG) + 4};",
          f"constexpr std::size_t kImageSize = {len(image)};", "",
          f"const qv::TTypeLibImage kModuleImage{{kImage, kImageSize, \"{libname}\"}};",
          "// The module carries the library: its server exports hand it out and register it.",
          "[[maybe_unused]] const bool kAdded = (qv::AddModuleTypeLib(kModuleImage), true);", "",
          "qv::ITypeLib* Library() {",
          "  // Loaded once per module and released when the module is unloaded.",
          "  static const qv::ComPtr<qv::ITypeLib> library = [] {",
          "    qv::ComPtr<qv::ITypeLib> loaded;",
          f"    qv::LoadTypeLibFromImage({{kImage, kImageSize}}, \"{libname}\", loaded.Put());",
          "    return loaded;",
          "  }();",
          "  return library.Get();",
          "}", ""]
    for t in m.types:
        if t["kind"] != "interface":
            continue
        # Each table has adapters of its own for the members it inherits: they call through the
        # table's interface.
        funcs = m.base_chain_funcs(t["base"]) + t["funcs"]
        if not funcs:
            continue  # an interface without members has an empty table
        for f in funcs:
            c += thunk(m, t, f)
        c.append(f"const qv::TDispatchEntry k{t['name']}Entries[] = {{")
        for f in funcs:
            kind = {1: "qv::INVOKE_FUNC", 2: "qv::INVOKE_PROPERTYGET", 4: "qv::INVOKE_PROPERTYPUT",
                    8: "qv::INVOKE_PROPERTYPUTREF"}[f["invkind"]]
            c.append(f"    {{{f['memid']}, {kind}, &{thunk_name(t, f)}, \"{t['name']}.{f['name']}\"}},")
        c += ["};", ""]
    forwarded = []
    for t in m.types:
        if t["kind"] == "interface" and "dual" in t["attr"]:
            code = forwarder(m, t)
            if code:
                c += code
                forwarded.append(t)
        elif is_marker(t):
            # A marker interface without members: a proxy answers it once the owner says the
            # object has it.
            code = marker_forwarder(t)
            if code:
                c += code
                forwarded.append(t)
    c += ["}  // namespace", ""]
    for t in forwarded:
        c += [f"static const qv::TDualForwarderRegistration k{t['name']}Forwarder({t['name']}::kIID, &{forwarder_name(t)}::Create);",
              ""]
    for t in m.types:
        if t["kind"] == "interface":
            if m.base_chain_funcs(t["base"]) + t["funcs"]:
                c += [f"const qv::TDispatchTable k{t['name']}DispatchTable{{{t['name']}::kIID, k{t['name']}Entries,",
                      f"                                                     std::size(k{t['name']}Entries)}};"]
            else:
                # Nothing to dispatch: the table is not registered with the process.
                c += [f"const qv::TDispatchTable k{t['name']}DispatchTable{{{t['name']}::kIID, nullptr, 0}};", ""]
                continue
            c += [f"static const qv::TDispatchTableRegistration k{t['name']}Registration(k{t['name']}DispatchTable);",
                  ""]
    c += [f"qv::HRESULT Load{libname}TypeLib(qv::ITypeLib** library) {{",
          "  if (!library) return qv::E_POINTER;",
          "  *library = Library();",
          "  if (!*library) return qv::TYPE_E_CANTLOADLIBRARY;",
          "  (*library)->AddRef();",
          "  return qv::S_OK;",
          "}", "",
          f"qv::ComPtr<qv::ITypeInfo> {libname}TypeInfo(const qv::GUID& guid) {{",
          "  qv::ComPtr<qv::ITypeInfo> info;",
          "  if (qv::ITypeLib* library = Library()) library->GetTypeInfoOfGuid(guid, info.Put());",
          "  return info;",
          "}", "", f"}}  // namespace {ns}", ""]
    return "\n".join(h), "\n".join(c), image


# Member names the generated interfaces use for themselves: their C++ methods take a trailing "_".
CPP_RESERVED = {"Inherited", "kIID"}


def method_name(f):
    prefix = {1: "", 2: "get_", 4: "put_", 8: "putref_"}[f["invkind"]]
    name = prefix + f["name"]
    return name + "_" if name in CPP_RESERVED else name


def thunk_name(t, f):
    return f"Invoke_{t['name']}_{method_name(f)}"


def thunk(m, t, f):
    lines = [f"qv::HRESULT {thunk_name(t, f)}(void* self, qv::Variant* args, qv::Variant* result) {{"]
    call_args, after = [], []
    for i, p in enumerate(f["params"]):
        reader, writer = value_kind(m, (p["type"][0], p["type"][1] - 1 if p["flags"] & PARAMFLAG["FOUT"] else p["type"][1]))
        if p["flags"] & PARAMFLAG["FOUT"]:
            name, pointers = p["type"]
            local_type = cpp_type(m, (name, pointers - 1), out=True)
            if p["flags"] & PARAMFLAG["FIN"]:
                lines.append(f"  {local_type} out{i} = {reader.format(f'args[{i}]')};")
            else:
                lines.append(f"  {local_type} out{i}{{}};")
            call_args.append(f"&out{i}")
            target = "*result" if p["flags"] & PARAMFLAG["FRETVAL"] else f"args[{i}]"
            cond = "result && " if p["flags"] & PARAMFLAG["FRETVAL"] else ""
            after.append(f"  if ({cond}qv::SUCCEEDED(hr)) {target} = {writer.format(f'out{i}')};")
        else:
            call_args.append(reader.format(f"args[{i}]"))
    lines.append("  (void)args;")
    lines.append("  (void)result;")
    lines.append(f"  const qv::HRESULT hr = static_cast<{t['name']}*>(self)->{method_name(f)}({', '.join(call_args)});")
    lines += after
    lines += ["  return hr;", "}", ""]
    return lines


# ---------------------------------------------------------------- forwarders of dual interfaces

INVOKE_FLAGS = {1: "qv::DISPATCH_METHOD", 2: "qv::DISPATCH_PROPERTYGET", 4: "qv::DISPATCH_PROPERTYPUT",
                8: "qv::DISPATCH_PROPERTYPUTREF"}


def forwarder_name(t):
    return f"T{t['name']}Forwarder"


def forward_kind(m, type_):
    """How a forwarder passes a value of this type through a Variant: a dict with "vt" (the kind it
    is converted to; None for VARIANT), "iid" (for interfaces), "reader" and "writer" format
    strings and the C++ value type; None when the type cannot be forwarded."""
    name, pointers = type_
    if m.kind_of(name) == "alias":
        name, extra = m.alias_target(name)
        pointers += extra
    if name in BASE:
        if pointers or name in ("HRESULT", "void", "SAFEARRAY(long)", "EXCEPINFO"):
            return None
        vt, cpp, reader, writer = BASE[name]
        vt = "I4" if vt == "INT" else vt
        return dict(vt=None if name == "VARIANT" else f"qv::VT_{vt}", iid=None, reader=reader, writer=writer, cpp=cpp)
    kind = m.kind_of(name)
    if kind == "enum" and pointers == 0:
        cpp = m.cpp_name(name)
        return dict(vt="qv::VT_I4", iid=None, reader=f"qv::dispatch_arg::InEnum<{cpp}>({{}})",
                    writer="qv::dispatch_arg::OutEnum({})", cpp=cpp)
    if name in ("IUnknown", "IDispatch") or kind in ("interface", "dispinterface"):
        if pointers != 1:
            return None
        cpp = "qv::" + name if name in ("IUnknown", "IDispatch") else m.cpp_name(name)
        base = "qv::IDispatch" if m.is_dispatch(name) else "qv::IUnknown"
        return dict(vt=None, iid=f"{cpp}::kIID", reader=None, writer=f"qv::Variant(static_cast<{base}*>({{}}))", cpp=cpp)
    return None


def forwarder(m, t):
    """A class implementing dual interface t by calling Invoke of its target with each member's
    dispid. Empty when a member takes a type a Variant cannot carry back and forth."""
    funcs = m.base_chain_funcs(t["base"]) + t["funcs"]
    name = forwarder_name(t)
    lines = [f"// {t['name']} over IDispatch::Invoke of another object.",
             f"class {name} final : public qv::TDualForwarder<{t['name']}> {{", "public:",
             f"  using qv::TDualForwarder<{t['name']}>::TDualForwarder;",
             "  static qv::HRESULT Create(qv::IDispatch* target, void** object) {",
             f"    auto* forwarder = new {name}(target);",
             "    forwarder->AddRef();",
             f"    *object = static_cast<{t['name']}*>(forwarder);",
             "    return qv::S_OK;",
             "  }", ""]
    for f in funcs:
        params = []
        checks, prepare, args, take = [], [], [], []
        has_retval = False
        for i, p in enumerate(f["params"]):
            out = bool(p["flags"] & PARAMFLAG["FOUT"])
            pname, pointers = p["type"]
            params.append(f"{cpp_type(m, p['type'], out=out)} {p['name']}")
            kind = forward_kind(m, (pname, pointers - 1 if out else pointers))
            if kind is None:
                return []
            if not out:
                args.append(kind["writer"].format(p["name"]))
                continue
            checks.append(f"    if (!{p['name']}) return qv::E_POINTER;")
            retval = bool(p["flags"] & PARAMFLAG["FRETVAL"])
            source = "qv_result" if retval else f"qv_out{i}"
            if retval:
                has_retval = True
            else:
                initial = ""
                if p["flags"] & PARAMFLAG["FIN"]:
                    initial = kind["writer"].format(f"*{p['name']}")
                prepare.append(f"    qv::Variant qv_out{i}{{{initial}}};")
                args.append(f"qv::Variant::ByRef(&qv_out{i})")
            if kind["iid"]:
                take += ["    {", "      void* qv_object = nullptr;",
                         f"      const qv::HRESULT qv_taken = qv::dual_forwarder::TakeInterface({source}, {kind['iid']}, &qv_object);",
                         "      if (qv::FAILED(qv_taken)) return qv_taken;"]
                if p["flags"] & PARAMFLAG["FIN"] and not retval:
                    take.append(f"      if (*{p['name']}) (*{p['name']})->Release();")
                take += [f"      *{p['name']} = static_cast<{kind['cpp']}*>(qv_object);", "    }"]
            elif kind["vt"] is None:
                take.append(f"    *{p['name']} = {source}.Deref();")
            else:
                take += ["    {", "      qv::Variant qv_value;",
                         f"      const qv::HRESULT qv_taken = qv::dual_forwarder::Coerce({source}, {kind['vt']}, qv_value);",
                         "      if (qv::FAILED(qv_taken)) return qv_taken;",
                         f"      *{p['name']} = {kind['reader'].format('qv_value')};", "    }"]
        lines.append(f"  qv::HRESULT {method_name(f)}({', '.join(params)}) override {{")
        lines += checks + prepare
        if args:
            lines.append(f"    qv::Variant qv_args[] = {{{', '.join(args)}}};")
        if has_retval:
            lines.append("    qv::Variant qv_result;")
        call = (f"qv::dual_forwarder::Invoke(Target(), {f['memid']}, {INVOKE_FLAGS[f['invkind']]}, "
                f"{'qv_args' if args else 'nullptr'}, {len(args)}, {'&qv_result' if has_retval else 'nullptr'}, "
                f"\"{t['name']}.{f['name']}\")")
        lines.append(f"    {'const qv::HRESULT qv_hr = ' if take else 'return '}{call};")
        if take:
            lines.append("    if (qv::FAILED(qv_hr)) return qv_hr;")
            lines += take
            lines.append("    return qv_hr;")
        lines += ["  }", ""]
    lines += ["};", ""]
    return lines


def is_marker(t):
    """Whether t is an interface without members derived from IUnknown."""
    return t["kind"] == "interface" and "dual" not in t["attr"] and t["base"] == "IUnknown" and not t["funcs"]


def marker_forwarder(t):
    """A class answering memberless interface t (derived from IUnknown) for another object."""
    name = forwarder_name(t)
    return [f"// {t['name']}, which has no members, answered for another object.",
            f"class {name} final : public qv::TMarkerForwarder<{t['name']}> {{", "public:",
            f"  using qv::TMarkerForwarder<{t['name']}>::TMarkerForwarder;",
            "  static qv::HRESULT Create(qv::IDispatch* target, void** object) {",
            f"    auto* forwarder = new {name}(target);",
            "    forwarder->AddRef();",
            f"    *object = static_cast<{t['name']}*>(forwarder);",
            "    return qv::S_OK;",
            "  }", "};", ""]


def main():
    ap = argparse.ArgumentParser(description="type library generator")
    ap.add_argument("description")
    ap.add_argument("--library", required=True)
    ap.add_argument("--header", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--include", required=True)
    args = ap.parse_args()
    try:
        with open(args.description, encoding="utf-8") as f:
            lib = parse_library(args.description, f.read())
        m = Model(lib, os.path.dirname(args.include))
        m.resolve()
        header, source, image = generate(m, args.include)
    except DescriptionError as e:
        print(e, file=sys.stderr)
        return 1
    for path, data, mode in ((args.header, header, "w"), (args.source, source, "w"), (args.library, image, "wb")):
        tmp = path + ".tmp"
        with open(tmp, mode, **({} if mode == "wb" else {"encoding": "utf-8"})) as f:
            f.write(data)
        os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
