#!/usr/bin/env python3
r"""Turns one grammar file into the C++ tables and actions that the lexer and parser run time
(foundation/parsing) drives: an LALR(1) parser (DeRemer-Pennello lookaheads, conflicts
resolved and reported the way yacc does) and a DFA lexer (longest match, the earlier rule on
a tie, start conditions, line anchors and trailing context).

Usage: qvgrammar.py GRAMMAR --header OUT.h --source OUT.cpp --include PATH
                    [--report OUT.output] [--bison OUT.y]
CMake runs it through qv_add_grammar (cmake/QvGrammar.cmake). Exit status 1 with
"file:line: error: message" on any error, including conflicts that the grammar does not
declare with %expect / %expect-rr.

The grammar file: up to four parts separated by lines holding only "%%".

1. Declarations
   %class TName          the generated class (required); it derives from
                         TYaccParser<value type> and works on the TYaccLib it is given
   %value Type           the semantic value type (default int)
   %header { ... }       C++ put into the generated header before the class (includes, types)
   %members { ... }      C++ put inside the class (members, helper declarations)
   %code { ... }         C++ put at the top of the generated source
   %token [<tag>] NAME [code] ...   tokens; codes 257..65535, else numbered from 257;
                         'c' character tokens have their character code; error is 256
   %left / %right / %nonassoc [<tag>] symbols ...   precedence, lowest line first
   %type <tag> nonterminals ...     with tags, $N and $$ read that member of the value
   %start symbol         (default: the first rule's left side)
   %expect N, %expect-rr N          the conflicts the grammar accepts (default 0)
   %s NAMES, %x NAMES    inclusive / exclusive lexer start conditions (INITIAL exists)
   NAME pattern          a lexer definition, used as {NAME}
   // and /* */ comments.
2. Parser rules, as in yacc: lhs : a b { action } | c %prec TOKEN | %empty ; with $$, $N,
   $<tag>N; $$ is $1 before the action runs. Actions may call yyaccept(), yyabort(),
   yyerrlab() (start recovery through an `error` rule), yyerrok(), yyclearin(), and use
   Lib (the TYaccLib). Actions only at the end of a rule. The part may be empty (a lexer
   alone); then the class has no yyparse.
3. Lexer rules, one per line from its first column: [<S1,S2> or <*>]pattern action, where the
   action is { C++ } (may span lines), one line of C++, | (the next rule's action) or nothing
   (skip the text). Patterns: c, \n \t \xHH \ooo escapes, "quoted", [a-z] [^...] classes,
   ., (...), |, * + ? {n} {n,} {n,m}, {NAME}, ^ at the start (line start only), r/s trailing
   context and $ at the end (= /\n). Matching is case-sensitive. Actions see yytext (the
   match), return a token code (C++ return or Lib.LexReturn), and use Lib.LexSetStart(S),
   Lib.yyless(n), yylval, Lib.LexMarkToken(code). Without lexer rules the grammar defines
   int TName::yylex() itself. At most 256 rules; a pattern may not match the empty text.
   Trailing context cuts the match at the last place where its head matched, so head and
   trail should not match the same text.
4. C++ copied to the end of the generated source (outside namespace qv).
"""

import argparse
import os
import re
import sys

sys.setrecursionlimit(20000)


class GrammarError(Exception):
    def __init__(self, line, message):
        super().__init__(message)
        self.line = line


# ---------------------------------------------------------------------------------------------
# Reading the grammar file


class Reader:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def line_at(self, pos=None):
        return self.text.count("\n", 0, self.pos if pos is None else pos) + 1

    def error(self, message, pos=None):
        raise GrammarError(self.line_at(pos), message)

    def at_end(self):
        return self.pos >= len(self.text)

    def peek(self, n=1):
        return self.text[self.pos:self.pos + n]

    def at_line_start(self):
        return self.pos == 0 or self.text[self.pos - 1] == "\n"

    def at_separator(self):
        if not self.at_line_start():
            return False
        end = self.text.find("\n", self.pos)
        line = self.text[self.pos:] if end < 0 else self.text[self.pos:end]
        return line.strip() == "%%"

    def skip_separator(self):
        end = self.text.find("\n", self.pos)
        self.pos = len(self.text) if end < 0 else end + 1

    def rest_of_line(self):
        end = self.text.find("\n", self.pos)
        if end < 0:
            end = len(self.text)
        line = self.text[self.pos:end]
        self.pos = min(end + 1, len(self.text))
        return line

    def skip_blanks_and_comments(self, newlines=True):
        while not self.at_end():
            c = self.peek()
            if c in " \t\r\f" or (newlines and c == "\n"):
                self.pos += 1
            elif self.peek(2) == "//":
                end = self.text.find("\n", self.pos)
                self.pos = len(self.text) if end < 0 else end
            elif self.peek(2) == "/*":
                end = self.text.find("*/", self.pos + 2)
                if end < 0:
                    self.error("unterminated comment")
                self.pos = end + 2
            else:
                return

    def braced_block(self):
        """Reads a C++ block from "{" to its matching "}"; returns (code, line)."""
        start = self.pos
        assert self.text[self.pos] == "{"
        depth = 0
        t = self.text
        i = self.pos
        while i < len(t):
            c = t[i]
            if c == "{":
                depth += 1
            elif c == "}":
                depth -= 1
                if depth == 0:
                    self.pos = i + 1
                    return t[start + 1:i], self.line_at(start)
            elif c in "\"'":
                j = i + 1
                while j < len(t) and t[j] != c:
                    if t[j] == "\\":
                        j += 1
                    elif t[j] == "\n" and c == "'":
                        break
                    j += 1
                i = j
            elif t.startswith("//", i):
                j = t.find("\n", i)
                i = len(t) if j < 0 else j
                continue
            elif t.startswith("/*", i):
                j = t.find("*/", i + 2)
                i = len(t) if j < 0 else j + 1
            i += 1
        self.error("unterminated block", start)


class Token:
    def __init__(self, name, code, line):
        self.name = name          # identifier, or "'c'" for a character literal
        self.code = code
        self.line = line
        self.tag = None
        self.prec = 0
        self.assoc = None


class Rule:
    def __init__(self, lhs, rhs, line):
        self.lhs = lhs
        self.rhs = rhs
        self.line = line
        self.action = None
        self.action_line = line
        self.prec_symbol = None
        self.prec = 0
        self.assoc = None
        self.number = 0


class LexRule:
    def __init__(self, conditions, pattern, line):
        self.conditions = conditions  # None = the default set; ["*"] = all
        self.pattern = pattern
        self.line = line
        self.action = None
        self.action_line = line
        self.number = 0


CHAR_ESCAPES = {"n": 10, "t": 9, "r": 13, "f": 12, "v": 11, "a": 7, "b": 8, "0": 0,
                "\\": 92, "'": 39, '"': 34}


def char_literal_code(body, reader):
    if len(body) == 1 and body != "\\":
        return ord(body)
    if body.startswith("\\"):
        rest = body[1:]
        if rest in CHAR_ESCAPES:
            return CHAR_ESCAPES[rest]
        if rest.startswith("x") and len(rest) > 1:
            return int(rest[1:], 16)
        if rest.isdigit():
            return int(rest, 8)
    reader.error("bad character literal '%s'" % body)


class Grammar:
    def __init__(self, path, text):
        self.path = path
        self.class_name = None
        self.value_type = "int"
        self.header_code = []
        self.member_code = []
        self.prologue_code = []
        self.trailing_code = ""
        self.tokens = {}          # name -> Token
        self.token_order = []
        self.tags = {}            # nonterminal -> tag
        self.start = None
        self.expect = 0
        self.expect_rr = 0
        self.conditions = [("INITIAL", False)]  # (name, exclusive)
        self.definitions = {}
        self.rules = []
        self.nonterminals = []
        self.lex_rules = []
        self.prec_level = 0
        self.read(text)

    # -- declarations --------------------------------------------------------------------

    def token(self, name, line, code=None):
        if name not in self.tokens:
            tok = Token(name, code, line)
            self.tokens[name] = tok
            self.token_order.append(name)
        elif code is not None:
            if self.tokens[name].code not in (None, code):
                raise GrammarError(line, "token %s redeclared with another code" % name)
            self.tokens[name].code = code
        return self.tokens[name]

    def symbol_items(self, r, text, line):
        """Splits a declaration's rest into (tag, [(name, code)])."""
        tag = None
        items = []
        rest = text.strip()
        m = re.match(r"<\s*([A-Za-z_][A-Za-z0-9_:]*)\s*>", rest)
        if m:
            tag = m.group(1)
            rest = rest[m.end():]
        for m in re.finditer(r"'((?:\\.|[^'\\])+)'|([A-Za-z_][A-Za-z0-9_.]*)|(-?\d+)|(\S)", rest):
            if m.group(1) is not None:
                code = char_literal_code(m.group(1), r)
                items.append(["'%s'" % m.group(1), code, True])
            elif m.group(2) is not None:
                items.append([m.group(2), None, False])
            elif m.group(3) is not None:
                if not items or items[-1][2] or items[-1][1] is not None:
                    raise GrammarError(line, "a token code must follow a token name")
                value = int(m.group(3))
                if value <= 0 or value == 256 or value > 65535 or 0 < value < 256:
                    raise GrammarError(line, "token code %d is reserved or out of range (257..65535)" % value)
                items[-1][1] = value
            else:
                raise GrammarError(line, "unexpected '%s' in declaration" % m.group(4))
        return tag, [(name, code) for name, code, _ in items]

    def read_declarations(self, r):
        while True:
            r.skip_blanks_and_comments()
            if r.at_end():
                r.error("missing %% before the parser rules")
            if r.at_separator():
                r.skip_separator()
                return
            line = r.line_at()
            if r.peek() == "%":
                m = re.compile(r"%([A-Za-z-]+)").match(r.text, r.pos)
                if not m:
                    r.error("unknown directive")
                word = m.group(1)
                r.pos = m.end()
                if word in ("code", "header", "members"):
                    r.skip_blanks_and_comments()
                    if r.peek() != "{":
                        r.error("%%%s needs a { block }" % word)
                    code, code_line = r.braced_block()
                    target = {"code": self.prologue_code, "header": self.header_code,
                              "members": self.member_code}[word]
                    target.append((code, code_line))
                    continue
                rest = r.rest_of_line().strip()
                if word == "class":
                    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", rest):
                        r.error("%class needs a C++ class name", r.pos - 1)
                    self.class_name = rest
                elif word == "value":
                    if not rest:
                        r.error("%value needs a C++ type", r.pos - 1)
                    self.value_type = rest
                elif word == "start":
                    self.start = rest
                elif word in ("expect", "expect-rr"):
                    if not rest.isdigit():
                        raise GrammarError(line, "%%%s needs a number" % word)
                    if word == "expect":
                        self.expect = int(rest)
                    else:
                        self.expect_rr = int(rest)
                elif word in ("token", "left", "right", "nonassoc"):
                    tag, items = self.symbol_items(r, rest, line)
                    if word != "token":
                        self.prec_level += 1
                    for name, code in items:
                        if name.startswith("'"):
                            tok = self.token(name, line, None)
                            tok.code = code
                        else:
                            if name == "error":
                                raise GrammarError(line, "error is the built-in error token")
                            tok = self.token(name, line, code)
                        if tag:
                            tok.tag = tag
                        if word != "token":
                            tok.prec = self.prec_level
                            tok.assoc = word
                elif word == "type":
                    tag, items = self.symbol_items(r, rest, line)
                    if not tag:
                        raise GrammarError(line, "%type needs a <tag>")
                    for name, _ in items:
                        self.tags[name] = tag
                elif word in ("s", "x"):
                    for name in rest.split():
                        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
                            raise GrammarError(line, "bad start condition name %s" % name)
                        if any(n == name for n, _ in self.conditions):
                            raise GrammarError(line, "start condition %s declared twice" % name)
                        self.conditions.append((name, word == "x"))
                else:
                    raise GrammarError(line, "unknown directive %%%s" % word)
            else:
                text = r.rest_of_line()
                m = re.match(r"([A-Za-z_][A-Za-z0-9_]*)\s+(\S.*?)\s*$", text)
                if not m:
                    raise GrammarError(line, "expected a directive or a lexer definition 'NAME pattern'")
                self.definitions[m.group(1)] = (m.group(2), line)

    # -- parser rules ----------------------------------------------------------------------

    def rule_tokens(self, r):
        """Tokens of the rules part: (kind, value, line); ends at %% or the end."""
        out = []
        while True:
            r.skip_blanks_and_comments()
            if r.at_end():
                return out, False
            if r.at_separator():
                r.skip_separator()
                return out, True
            line = r.line_at()
            c = r.peek()
            if c == "{":
                code, code_line = r.braced_block()
                out.append(("action", code, code_line))
            elif c in ":|;":
                r.pos += 1
                out.append((c, c, line))
            elif c == "'":
                m = re.compile(r"'((?:\\.|[^'\\\n])+)'").match(r.text, r.pos)
                if not m:
                    r.error("bad character literal")
                r.pos = m.end()
                out.append(("char", m.group(1), line))
            elif c == "%":
                m = re.compile(r"%(prec|empty)\b").match(r.text, r.pos)
                if not m:
                    r.error("unknown directive in rules")
                r.pos = m.end()
                out.append(("%" + m.group(1), None, line))
            else:
                m = re.compile(r"[A-Za-z_][A-Za-z0-9_.]*").match(r.text, r.pos)
                if not m:
                    r.error("unexpected character '%s' in rules" % c)
                r.pos = m.end()
                out.append(("id", m.group(0), line))

    def read_rules(self, r):
        toks, more = self.rule_tokens(r)
        i = 0
        n = len(toks)
        while i < n:
            kind, value, line = toks[i]
            if kind != "id" or i + 1 >= n or toks[i + 1][0] != ":":
                raise GrammarError(line, "expected 'name :' to begin a rule")
            lhs = value
            if lhs in self.tokens or lhs == "error":
                raise GrammarError(line, "%s is a token and cannot have rules" % lhs)
            if lhs not in self.nonterminals:
                self.nonterminals.append(lhs)
            i += 2
            while True:
                rule = Rule(lhs, [], line)
                while i < n:
                    kind, value, tline = toks[i]
                    if kind == "id":
                        if i + 1 < n and toks[i + 1][0] == ":":
                            break
                        if rule.action is not None:
                            raise GrammarError(tline, "actions in the middle of a rule are not supported")
                        rule.rhs.append(value)
                    elif kind == "char":
                        if rule.action is not None:
                            raise GrammarError(tline, "actions in the middle of a rule are not supported")
                        name = "'%s'" % value
                        tok = self.token(name, tline)
                        tok.code = char_literal_code(value, r)
                        rule.rhs.append(name)
                    elif kind == "action":
                        if rule.action is not None:
                            raise GrammarError(tline, "a rule has one action, at its end")
                        rule.action = value
                        rule.action_line = tline
                    elif kind == "%prec":
                        if i + 1 >= n or toks[i + 1][0] not in ("id", "char"):
                            raise GrammarError(tline, "%prec needs a token")
                        i += 1
                        pk, pv, _ = toks[i]
                        rule.prec_symbol = pv if pk == "id" else "'%s'" % pv
                    elif kind == "%empty":
                        pass
                    else:
                        break
                    i += 1
                self.rules.append(rule)
                if i < n and toks[i][0] == "|":
                    i += 1
                    continue
                if i < n and toks[i][0] == ";":
                    i += 1
                break
        return more

    # -- lexer rules -----------------------------------------------------------------------

    def read_lexer(self, r):
        while not r.at_end():
            if r.at_separator():
                r.skip_separator()
                return True
            line = r.line_at()
            raw_end = r.text.find("\n", r.pos)
            raw = r.text[r.pos:] if raw_end < 0 else r.text[r.pos:raw_end]
            if not raw.strip() or raw.lstrip().startswith("//"):
                r.rest_of_line()
                continue
            if raw[0] in " \t":
                raise GrammarError(line, "a lexer rule begins at the start of its line")
            conditions = None
            p = r.pos
            t = r.text
            if t[p] == "<":
                end = t.find(">", p)
                if end < 0 or end > (raw_end if raw_end >= 0 else len(t)):
                    raise GrammarError(line, "unterminated start condition list")
                conditions = [c.strip() for c in t[p + 1:end].split(",")]
                p = end + 1
            q = p
            in_class = False
            in_quote = False
            while q < len(t) and t[q] != "\n":
                c = t[q]
                if c == "\\":
                    q += 2
                    continue
                if in_quote:
                    if c == '"':
                        in_quote = False
                elif in_class:
                    if c == "]":
                        in_class = False
                elif c == '"':
                    in_quote = True
                elif c == "[":
                    in_class = True
                    if t.startswith("[^]", q) or t.startswith("[]", q):
                        q += 2 if t[q + 1] == "]" else 3
                        continue
                elif c in " \t\r":
                    break
                q += 1
            pattern = t[p:q]
            if not pattern:
                raise GrammarError(line, "missing pattern")
            rule = LexRule(conditions, pattern, line)
            r.pos = q
            r.skip_blanks_and_comments(newlines=False)
            if r.peek() == "{":
                rule.action, rule.action_line = r.braced_block()
                rest = r.rest_of_line()
                if rest.strip():
                    raise GrammarError(line, "text after the action's closing brace")
            else:
                action_line = r.line_at()
                action = r.rest_of_line().strip()
                if action == "|":
                    rule.action = "|"
                elif action and action != ";":
                    rule.action = action
                    rule.action_line = action_line
            self.lex_rules.append(rule)
        return False

    def read(self, text):
        r = Reader(text)
        self.read_declarations(r)
        more = self.read_rules(r)
        if more:
            more = self.read_lexer(r)
        if more:
            self.trailing_code = (r.text[r.pos:], r.line_at())
        if not self.class_name:
            raise GrammarError(1, "the grammar needs a %class name")
        for i, rule in enumerate(self.lex_rules):
            if rule.action == "|":
                j = i
                while j < len(self.lex_rules) and self.lex_rules[j].action == "|":
                    j += 1
                if j >= len(self.lex_rules):
                    raise GrammarError(rule.line, "'|' action of the last lexer rule")
                rule.action = self.lex_rules[j].action
                rule.action_line = self.lex_rules[j].action_line


# ---------------------------------------------------------------------------------------------
# Regular expressions and the lexer DFA

ALL = (1 << 256) - 2          # every byte but NUL: NUL always ends the input
NEWLINE = 1 << 10


def bits_of(chars):
    v = 0
    for c in chars:
        v |= 1 << c
    return v & ALL


class Regex:
    """Parses one pattern into a tree: ("set", bits), ("cat", [..]), ("alt", [..]),
    ("rep", node, min, max or None)."""

    def __init__(self, text, definitions, line, depth=0):
        self.t = text
        self.i = 0
        self.defs = definitions
        self.line = line
        self.depth = depth

    def error(self, message):
        raise GrammarError(self.line, "pattern %s: %s" % (self.t, message))

    def more(self):
        return self.i < len(self.t)

    def rule_pattern(self):
        anchored = False
        if self.t.startswith("^"):
            anchored = True
            self.i = 1
        head = self.alt(top=True)
        trail = None
        if self.more() and self.t[self.i] == "/":
            self.i += 1
            trail = self.alt(top=True)
        elif self.more() and self.t[self.i] == "$" and self.i == len(self.t) - 1:
            self.i += 1
            trail = ("set", NEWLINE)
        if self.more():
            self.error("unexpected '%s'" % self.t[self.i])
        return anchored, head, trail

    def alt(self, top=False):
        branches = [self.cat(top)]
        while self.more() and self.t[self.i] == "|":
            self.i += 1
            branches.append(self.cat(top))
        return branches[0] if len(branches) == 1 else ("alt", branches)

    def cat(self, top):
        items = []
        while self.more():
            c = self.t[self.i]
            if c in "|)":
                break
            if top and c == "/":
                break
            if top and c == "$" and self.i == len(self.t) - 1:
                break
            items.append(self.repeat())
        if not items:
            self.error("empty alternative")
        return items[0] if len(items) == 1 else ("cat", items)

    def repeat(self):
        node = self.atom()
        while self.more():
            c = self.t[self.i]
            if c == "*":
                node = ("rep", node, 0, None)
            elif c == "+":
                node = ("rep", node, 1, None)
            elif c == "?":
                node = ("rep", node, 0, 1)
            elif c == "{" and re.match(r"\{\d", self.t[self.i:]):
                m = re.compile(r"\{(\d+)(,(\d*))?\}").match(self.t, self.i)
                if not m:
                    self.error("bad repetition")
                lo = int(m.group(1))
                hi = lo if m.group(2) is None else (int(m.group(3)) if m.group(3) else None)
                if hi is not None and hi < lo:
                    self.error("bad repetition bounds")
                node = ("rep", node, lo, hi)
                self.i = m.end() - 1
            else:
                break
            self.i += 1
        return node

    def escape(self):
        # at the character after the backslash
        if not self.more():
            self.error("trailing backslash")
        c = self.t[self.i]
        self.i += 1
        if c == "x":
            m = re.compile(r"[0-9A-Fa-f]{1,2}").match(self.t, self.i)
            if not m:
                self.error("bad \\x escape")
            self.i = m.end()
            return int(m.group(0), 16)
        if c in "01234567":
            m = re.compile(r"[0-7]{1,3}").match(self.t, self.i - 1)
            self.i = m.end()
            return int(m.group(0), 8) & 255
        if c in CHAR_ESCAPES and c != "0":
            return CHAR_ESCAPES[c]
        return ord(c)

    def char_class(self):
        # at the character after "["
        negate = False
        if self.more() and self.t[self.i] == "^":
            negate = True
            self.i += 1
        v = 0
        first = True
        while True:
            if not self.more():
                self.error("unterminated character class")
            c = self.t[self.i]
            if c == "]" and not first:
                self.i += 1
                break
            first = False
            self.i += 1
            lo = self.escape() if c == "\\" else ord(c)
            if self.more() and self.t[self.i] == "-" and self.i + 1 < len(self.t) and self.t[self.i + 1] != "]":
                self.i += 1
                c2 = self.t[self.i]
                self.i += 1
                hi = self.escape() if c2 == "\\" else ord(c2)
                if hi < lo:
                    self.error("bad range in character class")
                for x in range(lo, hi + 1):
                    v |= 1 << x
            else:
                v |= 1 << lo
        if negate:
            v = ~v & ALL
        return ("set", v & ALL)

    def atom(self):
        c = self.t[self.i]
        self.i += 1
        if c == "(":
            node = self.alt()
            if not self.more() or self.t[self.i] != ")":
                self.error("missing )")
            self.i += 1
            return node
        if c == "[":
            return self.char_class()
        if c == '"':
            items = []
            while True:
                if not self.more():
                    self.error("unterminated quoted literal")
                d = self.t[self.i]
                self.i += 1
                if d == '"':
                    break
                code = self.escape() if d == "\\" else ord(d)
                items.append(("set", bits_of([code])))
            if not items:
                self.error("empty quoted literal")
            return items[0] if len(items) == 1 else ("cat", items)
        if c == ".":
            return ("set", ALL & ~NEWLINE)
        if c == "{":
            m = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\}").match(self.t, self.i)
            if not m:
                self.error("bad {name}")
            self.i = m.end()
            name = m.group(1)
            if name not in self.defs:
                self.error("undefined definition {%s}" % name)
            if self.depth > 50:
                self.error("definitions refer to each other without end")
            text, _ = self.defs[name]
            sub = Regex(text, self.defs, self.line, self.depth + 1)
            node = sub.alt()
            if sub.more():
                sub.error("unexpected '%s' in definition %s" % (sub.t[sub.i], name))
            return node
        if c == "\\":
            return ("set", bits_of([self.escape()]))
        if c in "*+?":
            self.error("'%s' without an operand" % c)
        if c in "^$/":
            self.error("'%s' is only allowed at the ends of a pattern (quote it)" % c)
        return ("set", bits_of([ord(c)]))


def nullable(node):
    kind = node[0]
    if kind == "set":
        return False
    if kind == "cat":
        return all(nullable(n) for n in node[1])
    if kind == "alt":
        return any(nullable(n) for n in node[1])
    return node[2] == 0 or nullable(node[1])


class NFA:
    def __init__(self):
        self.eps = []
        self.edges = []
        self.accept = []

    def node(self):
        self.eps.append([])
        self.edges.append([])
        self.accept.append([])
        return len(self.eps) - 1

    def build(self, tree):
        kind = tree[0]
        if kind == "set":
            a, b = self.node(), self.node()
            self.edges[a].append((tree[1], b))
            return a, b
        if kind == "cat":
            start, end = self.build(tree[1][0])
            for sub in tree[1][1:]:
                s2, e2 = self.build(sub)
                self.eps[end].append(s2)
                end = e2
            return start, end
        if kind == "alt":
            a, b = self.node(), self.node()
            for sub in tree[1]:
                s, e = self.build(sub)
                self.eps[a].append(s)
                self.eps[e].append(b)
            return a, b
        _, sub, lo, hi = tree
        a = self.node()
        end = a
        for _ in range(lo):
            s, e = self.build(sub)
            self.eps[end].append(s)
            end = e
        if hi is None:
            s, e = self.build(sub)
            loop = self.node()
            self.eps[end].append(loop)
            self.eps[loop].append(s)
            self.eps[e].append(loop)
            b = self.node()
            self.eps[loop].append(b)
            return a, b
        b = self.node()
        self.eps[end].append(b)
        for _ in range(hi - lo):
            s, e = self.build(sub)
            self.eps[end].append(s)
            self.eps[e].append(b)
            end = e
        return a, b


def build_lexer(g):
    if len(g.lex_rules) > 256:
        raise GrammarError(g.lex_rules[256].line, "more than 256 lexer rules")
    names = [n for n, _ in g.conditions]
    nfa = NFA()
    rule_starts = []
    for number, rule in enumerate(g.lex_rules, start=1):
        rule.number = number
        anchored, head, trail = Regex(rule.pattern, g.definitions, rule.line).rule_pattern()
        if nullable(head) and (trail is None or nullable(trail)):
            raise GrammarError(rule.line, "pattern %s matches the empty text" % rule.pattern)
        if trail is not None and nullable(trail):
            raise GrammarError(rule.line, "trailing context of %s matches the empty text" % rule.pattern)
        s, e = nfa.build(head)
        if trail is None:
            nfa.accept[e].append((number, "both"))
        else:
            nfa.accept[e].append((number, "mark"))
            s2, e2 = nfa.build(trail)
            nfa.eps[e].append(s2)
            nfa.accept[e2].append((number, "push"))
        if rule.conditions is None:
            active = [k for k, (_, exclusive) in enumerate(g.conditions) if not exclusive]
        elif rule.conditions == ["*"]:
            active = list(range(len(names)))
        else:
            active = []
            for c in rule.conditions:
                if c not in names:
                    raise GrammarError(rule.line, "unknown start condition %s" % c)
                active.append(names.index(c))
        rule_starts.append((s, anchored, set(active)))

    closure_memo = {}

    def closure(nodes):
        key = frozenset(nodes)
        if key in closure_memo:
            return closure_memo[key]
        seen = set(nodes)
        stack = list(nodes)
        while stack:
            n = stack.pop()
            for m in nfa.eps[n]:
                if m not in seen:
                    seen.add(m)
                    stack.append(m)
        result = frozenset(seen)
        closure_memo[key] = result
        return result

    # byte classes: bytes that every edge treats alike
    sets = set()
    for edges in nfa.edges:
        for bits, _ in edges:
            sets.add(bits)
    signature = {}
    classes = [0] * 256
    for b in range(256):
        sig = tuple(sorted(s for s in sets if (s >> b) & 1)) if b != 0 else ("nul",)
        if sig not in signature:
            signature[sig] = len(signature)
        classes[b] = signature[sig]
    # NUL gets class 0 of its own
    order = {}
    remap = []
    for b in [0] + list(range(1, 256)):
        c = classes[b]
        if c not in order:
            order[c] = len(order)
    classes = [order[c] for c in classes]
    class_count = len(order)
    representative = [None] * class_count
    for b in range(256):
        if representative[classes[b]] is None:
            representative[classes[b]] = b

    states = []
    index = {}
    start_states = []
    for k in range(len(names)):
        for at_line_start in (0, 1):
            nodes = [s for s, anchored, active in rule_starts
                     if k in active and (at_line_start or not anchored)]
            key = closure(nodes)
            if key not in index:
                index[key] = len(states)
                states.append(key)
            start_states.append(index[key])
    transitions = []
    i = 0
    while i < len(states):
        st = states[i]
        edges = [(bits, t) for n in st for bits, t in nfa.edges[n]]
        row = []
        for c in range(class_count):
            b = representative[c]
            if b == 0:
                row.append(-1)
                continue
            targets = [t for bits, t in edges if (bits >> b) & 1]
            if not targets:
                row.append(-1)
                continue
            key = closure(targets)
            if key not in index:
                index[key] = len(states)
                states.append(key)
            row.append(index[key])
        transitions.append(row)
        i += 1
    marks = []
    pushes = []
    for st in states:
        m = set()
        p = set()
        for n in st:
            for number, kind in nfa.accept[n]:
                if kind in ("both", "mark"):
                    m.add(number)
                if kind in ("both", "push"):
                    p.add(number)
        marks.append(sorted(m))
        pushes.append(sorted(p, reverse=True))
    reachable = set()
    for st in states:
        for n in st:
            for number, kind in nfa.accept[n]:
                if kind != "mark":
                    reachable.add(number)
    warnings = []
    for rule in g.lex_rules:
        if rule.number not in reachable:
            warnings.append((rule.line, "lexer rule %s can never match" % rule.pattern))
    return {
        "classes": classes, "class_count": class_count, "start_states": start_states,
        "transitions": transitions, "marks": marks, "pushes": pushes, "warnings": warnings,
    }


# ---------------------------------------------------------------------------------------------
# LALR(1) parser tables


class Automaton:
    def __init__(self, g):
        self.g = g
        self.build_symbols()
        self.build_lr0()
        self.build_lookaheads()
        self.resolve()

    def build_symbols(self):
        g = self.g
        used = {tok.code for tok in g.tokens.values() if tok.code is not None}
        next_code = 257
        for name in g.token_order:
            tok = g.tokens[name]
            if tok.code is None:
                while next_code in used:
                    next_code += 1
                tok.code = next_code
                used.add(next_code)
        codes = {}
        for name in g.token_order:
            tok = g.tokens[name]
            if tok.code in codes and not name.startswith("'"):
                other = codes[tok.code]
                raise GrammarError(tok.line, "tokens %s and %s share the code %d" % (other, name, tok.code))
            codes.setdefault(tok.code, name)
        # terminals: $end, error, then the declared tokens in order
        self.terms = ["$end", "error"] + list(g.token_order)
        self.term_code = [0, 256] + [g.tokens[n].code for n in g.token_order]
        self.term_index = {n: i for i, n in enumerate(self.terms)}
        self.term_prec = [0, 0] + [g.tokens[n].prec for n in g.token_order]
        self.term_assoc = [None, None] + [g.tokens[n].assoc for n in g.token_order]
        if not g.rules:
            return
        nts = list(g.nonterminals)
        start = g.start or g.rules[0].lhs
        if start not in nts:
            raise GrammarError(1, "start symbol %s has no rules" % start)
        self.nts = ["$accept"] + nts
        self.T = len(self.terms)
        self.sym_index = dict(self.term_index)
        for i, n in enumerate(self.nts):
            self.sym_index[n] = self.T + i
        self.names = self.terms + self.nts
        accept = Rule("$accept", [start, "$end"], g.rules[0].line)
        self.rules = [accept] + g.rules
        for number, rule in enumerate(self.rules):
            rule.number = number
            syms = []
            for s in rule.rhs:
                if s not in self.sym_index:
                    raise GrammarError(rule.line, "symbol %s is used, but is not defined as a token and has no rules" % s)
                syms.append(self.sym_index[s])
            rule.syms = syms
            rule.lhs_index = self.sym_index[rule.lhs]
            if rule.prec_symbol is not None:
                ti = self.term_index.get(rule.prec_symbol)
                if ti is None or self.term_prec[ti] == 0:
                    raise GrammarError(rule.line, "%%prec %s names no token with a precedence" % rule.prec_symbol)
                rule.prec, rule.assoc = self.term_prec[ti], self.term_assoc[ti]
            else:
                for s in reversed(syms):
                    if s < self.T:
                        rule.prec, rule.assoc = self.term_prec[s], self.term_assoc[s]
                        break
        self.rules_of = {}
        for rule in self.rules:
            self.rules_of.setdefault(rule.lhs_index, []).append(rule.number)
        # nullable nonterminals
        self.nullable = set()
        changed = True
        while changed:
            changed = False
            for rule in self.rules:
                if rule.lhs_index not in self.nullable and all(s in self.nullable for s in rule.syms):
                    self.nullable.add(rule.lhs_index)
                    changed = True
        # every nonterminal must derive some terminal string
        productive = set()
        changed = True
        while changed:
            changed = False
            for rule in self.rules:
                if rule.lhs_index not in productive and all(s < self.T or s in productive for s in rule.syms):
                    productive.add(rule.lhs_index)
                    changed = True
        for i, n in enumerate(self.nts):
            if i > 0 and self.T + i not in productive:
                raise GrammarError(1, "nonterminal %s derives no text" % n)

    def closure(self, kernel):
        items = list(kernel)
        added = set()
        k = 0
        while k < len(items):
            r, d = items[k]
            syms = self.rules[r].syms
            if d < len(syms) and syms[d] >= self.T and syms[d] not in added:
                added.add(syms[d])
                for r2 in self.rules_of[syms[d]]:
                    if (r2, 0) not in kernel:
                        items.append((r2, 0))
            k += 1
        return items

    def build_lr0(self):
        if not self.g.rules:
            self.states = []
            return
        self.kernels = [((0, 0),)]
        self.index = {((0, 0),): 0}
        self.trans = []
        self.items = []
        i = 0
        while i < len(self.kernels):
            items = self.closure(self.kernels[i])
            self.items.append(items)
            moves = {}
            order = []
            for r, d in items:
                syms = self.rules[r].syms
                if d < len(syms):
                    x = syms[d]
                    if x not in moves:
                        moves[x] = []
                        order.append(x)
                    moves[x].append((r, d + 1))
            row = {}
            for x in order:
                key = tuple(sorted(moves[x]))
                if key not in self.index:
                    self.index[key] = len(self.kernels)
                    self.kernels.append(key)
                row[x] = self.index[key]
            self.trans.append(row)
            i += 1
        self.states = list(range(len(self.kernels)))

    @staticmethod
    def digraph(n, relation, initial):
        F = list(initial)
        N = [0] * n
        stack = []
        INF = 1 << 60

        def traverse(x):
            stack.append(x)
            d = len(stack)
            N[x] = d
            for y in relation[x]:
                if N[y] == 0:
                    traverse(y)
                if N[y] < N[x]:
                    N[x] = N[y]
                F[x] |= F[y]
            if N[x] == d:
                while True:
                    top = stack.pop()
                    N[top] = INF
                    F[top] = F[x]
                    if top == x:
                        break

        for x in range(n):
            if N[x] == 0:
                traverse(x)
        return F

    def build_lookaheads(self):
        if not self.states:
            return
        T = self.T
        nt_trans = []
        nt_index = {}
        for p, row in enumerate(self.trans):
            for x, q in row.items():
                if x >= T:
                    nt_index[(p, x)] = len(nt_trans)
                    nt_trans.append((p, x))
        n = len(nt_trans)
        dr = [0] * n
        reads = [[] for _ in range(n)]
        for k, (p, a) in enumerate(nt_trans):
            r = self.trans[p][a]
            bits = 0
            for x, _ in self.trans[r].items():
                if x < T:
                    bits |= 1 << x
                elif x in self.nullable:
                    reads[k].append(nt_index[(r, x)])
            dr[k] = bits
        read = self.digraph(n, reads, dr)
        includes = [[] for _ in range(n)]
        lookback = {}
        for k, (p, b) in enumerate(nt_trans):
            for rn in self.rules_of[b]:
                syms = self.rules[rn].syms
                q = p
                path = []
                for s in syms:
                    path.append(q)
                    q = self.trans[q][s]
                lookback.setdefault((q, rn), []).append(k)
                for i in range(len(syms) - 1, -1, -1):
                    s = syms[i]
                    if s >= T and (path[i], s) in nt_index:
                        includes[nt_index[(path[i], s)]].append(k)
                    if s not in self.nullable:
                        break
        follow = self.digraph(n, includes, read)
        self.la = {}
        for (q, rn), ks in lookback.items():
            bits = 0
            for k in ks:
                bits |= follow[k]
            self.la[(q, rn)] = bits

    def resolve(self):
        self.actions = []
        self.defaults = []
        self.gotos = []
        self.conflicts = []   # (state, kind, text)
        self.sr = 0
        self.rr = 0
        self.notes = []
        if not self.states:
            return
        T = self.T
        reduced = set()
        final_state = None
        for q in self.states:
            if (0, 1) in self.kernels[q]:
                final_state = q
        for q in self.states:
            shifts = {x: s for x, s in self.trans[q].items() if x < T}
            reds = []
            for r, d in self.items[q]:
                if r != 0 and d == len(self.rules[r].syms):
                    reds.append(r)
            reds.sort()
            la = {r: self.la.get((q, r), 0) for r in reds}
            errors = set()
            shift_set = 0
            for x in shifts:
                shift_set |= 1 << x
            # precedence first, rule by rule, as yacc does
            for r in reds:
                rule = self.rules[r]
                if not rule.prec:
                    continue
                common = la[r] & shift_set
                t = 0
                while common:
                    if common & 1 and self.term_prec[t]:
                        tp = self.term_prec[t]
                        name = self.terms[t]
                        if tp < rule.prec or (tp == rule.prec and self.term_assoc[t] == "left"):
                            shift_set &= ~(1 << t)
                            self.notes.append("state %d: conflict between rule %d and token %s resolved as reduce" % (q, r, name))
                        elif tp > rule.prec or self.term_assoc[t] == "right":
                            la[r] &= ~(1 << t)
                            self.notes.append("state %d: conflict between rule %d and token %s resolved as shift" % (q, r, name))
                        else:
                            shift_set &= ~(1 << t)
                            la[r] &= ~(1 << t)
                            errors.add(t)
                            self.notes.append("state %d: conflict between rule %d and token %s resolved as an error" % (q, r, name))
                    common >>= 1
                    t += 1
            acts = {}
            for t in range(T):
                rs = [r for r in reds if (la[r] >> t) & 1]
                if (shift_set >> t) & 1:
                    target = shifts[t]
                    if rs:
                        self.sr += 1
                        self.conflicts.append((q, "shift/reduce conflict (shift %d, reduce %d) on %s" % (target, rs[0], self.terms[t])))
                    if len(rs) >= 2:
                        self.rr += len(rs) - 1
                        self.conflicts.append((q, "reduce/reduce conflict (reduce %s) on %s" % (", ".join(map(str, rs)), self.terms[t])))
                    acts[t] = 0 if (t == 0 and q == final_state) else target
                elif rs:
                    if len(rs) >= 2:
                        self.rr += len(rs) - 1
                        self.conflicts.append((q, "reduce/reduce conflict (reduce %s) on %s" % (", ".join(map(str, rs)), self.terms[t])))
                    acts[t] = -rs[0]
                    reduced.add(rs[0])
            distinct = {a for a in acts.values()}
            default = 0
            if len(distinct) == 1 and next(iter(distinct)) < 0 and not errors and not shift_set:
                default = next(iter(distinct))
                acts = {}
            self.defaults.append(default)
            self.actions.append(sorted((self.term_code[t], a) for t, a in acts.items()))
            self.gotos.append(sorted((x - T, s) for x, s in self.trans[q].items() if x >= T))
        self.unreduced = [r for r in range(1, len(self.rules)) if r not in reduced]


def item_text(a, r, d):
    rule = a.rules[r]
    body = list(rule.rhs)
    body.insert(d, ".")
    return "%s: %s" % (rule.lhs, " ".join(body) if body else ".")


def write_report(a, lexer, path):
    lines = []
    if a.states:
        lines.append("summary states=%d shift/reduce=%d reduce/reduce=%d" % (len(a.states), a.sr, a.rr))
        lines.append("")
        lines.append("Grammar")
        for rule in a.rules:
            lines.append("  %3d %s: %s" % (rule.number, rule.lhs, " ".join(rule.rhs) or "%empty"))
        for r in a.unreduced:
            lines.append("rule %d never reduced: %s" % (r, item_text(a, r, len(a.rules[r].rhs))))
        lines.append("")
        by_state = {}
        for q, text in a.conflicts:
            by_state.setdefault(q, []).append(text)
        for q in a.states:
            lines.append("state %d" % q)
            for r, d in a.kernels[q]:
                lines.append("    %s   (%d)" % (item_text(a, r, d), r))
            for text in by_state.get(q, []):
                lines.append("    ! %s" % text)
            if a.defaults[q]:
                lines.append("    $default  reduce %d" % -a.defaults[q])
            for code, act in a.actions[q]:
                name = a.terms[a.term_code.index(code)]
                if act == 0:
                    lines.append("    %s  accept" % name)
                elif act > 0:
                    lines.append("    %s  shift %d" % (name, act))
                else:
                    lines.append("    %s  reduce %d" % (name, -act))
            for nt, s in a.gotos[q]:
                lines.append("    %s  goto %d" % (a.nts[nt], s))
            lines.append("")
        lines.extend(a.notes)
    if lexer:
        lines.append("lexer: %d DFA states, %d byte classes" % (len(lexer["transitions"]), lexer["class_count"]))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


# ---------------------------------------------------------------------------------------------
# C++ output


class Out:
    def __init__(self, path):
        self.path = path
        self.lines = []

    def add(self, text=""):
        for line in text.split("\n"):
            self.lines.append(line)

    def line_directive(self, line, source):
        self.lines.append('#line %d "%s"' % (line, source))

    def back_to_self(self):
        self.lines.append('#line %d "%s"' % (len(self.lines) + 2, self.path))

    def text(self):
        return "\n".join(self.lines) + "\n"


def substitute(code, rule, a, g, line):
    """Replaces $$, $N, $<tag>$ and $<tag>N in a parser action."""
    length = len(rule.rhs)
    out = []
    i = 0
    n = len(code)
    while i < n:
        c = code[i]
        if c in "\"'":
            j = i + 1
            while j < n and code[j] != c:
                j += 2 if code[j] == "\\" else 1
            out.append(code[i:j + 1])
            i = j + 1
            continue
        if code.startswith("//", i):
            j = code.find("\n", i)
            j = n if j < 0 else j
            out.append(code[i:j])
            i = j
            continue
        if code.startswith("/*", i):
            j = code.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(code[i:j])
            i = j
            continue
        if c == "$":
            m = re.compile(r"\$(<([A-Za-z_][A-Za-z0-9_]*)>)?(\$|-?\d+)").match(code, i)
            if not m:
                raise GrammarError(line, "bad $ reference in action")
            tag = m.group(2)
            ref = m.group(3)
            if ref == "$":
                tag = tag or g.tags.get(rule.lhs)
                text = "yyval"
            else:
                k = int(ref)
                if k < 1 or k > length:
                    raise GrammarError(line, "$%d is outside the rule (it has %d symbols)" % (k, length))
                sym = rule.rhs[k - 1]
                if tag is None:
                    tag = g.tokens[sym].tag if sym in g.tokens else g.tags.get(sym)
                text = "yytop[%d]" % (k - length)
            out.append("(%s.%s)" % (text, tag) if tag else text)
            i = m.end()
            continue
        out.append(c)
        i += 1
    return "".join(out)


def c_ident(name):
    return re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name) is not None


def int_array(name, values, ctype="int"):
    values = list(values) or [0]
    body = []
    row = []
    for v in values:
        row.append(str(v))
        if len(row) == 16:
            body.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        body.append("    " + ", ".join(row) + ",")
    return "const %s %s[] = {\n%s\n};" % (ctype, name, "\n".join(body))


def offsets(lists):
    out = [0]
    for l in lists:
        out.append(out[-1] + len(l))
    return out


def write_header(g, a, path):
    o = Out(path)
    o.add("// Generated from %s by tools/qvgrammar.py: do not edit." % os.path.basename(g.path))
    o.add("#pragma once")
    o.add("")
    o.add('#include "foundation/parsing/yacc_lib.h"')
    for code, line in g.header_code:
        o.line_directive(line, g.path)
        o.add(code)
        o.back_to_self()
    o.add("")
    o.add("namespace qv {")
    o.add("")
    o.add("class %s : public TYaccParser<%s> {" % (g.class_name, g.value_type))
    o.add("public:")
    names = [(n, g.tokens[n].code) for n in g.token_order if c_ident(n)]
    if names:
        o.add("  // Token codes.")
        o.add("  enum : int {")
        for n, code in names:
            o.add("    %s = %d," % (n, code))
        o.add("  };")
    if g.lex_rules:
        o.add("  // Start conditions for Lib.LexSetStart.")
        for k, (name, _) in enumerate(g.conditions):
            o.add("  static constexpr int %s = %d;" % (name, 2 * k))
    o.add("  explicit %s(TYaccLib& lib) : TYaccParser<%s>(lib) {}" % (g.class_name, g.value_type))
    if a.states:
        o.add("  // Parses the whole input: 0 accepted, 1 abandoned; syntax errors raise EYaccException.")
        o.add("  int yyparse() { return Run(Tables()); }")
        o.add("  // The parser tables.")
        o.add("  static const TYaccTables& Tables();")
    o.add("  // The next token code, 0 at the end of the input.")
    o.add("  int yylex() override;")
    if g.lex_rules:
        o.add("  // The lexer tables.")
        o.add("  static const TLexTables& LexTables();")
    for code, line in g.member_code:
        o.line_directive(line, g.path)
        o.add(code)
        o.back_to_self()
    o.add("")
    o.add("protected:")
    o.add("  void yyaction(int yyrule, %s& yyval, %s* yytop) override;" % (g.value_type, g.value_type))
    o.add("};")
    o.add("")
    o.add("}  // namespace qv")
    return o.text()


def write_source(g, a, lexer, path, include):
    o = Out(path)
    o.add("// Generated from %s by tools/qvgrammar.py: do not edit." % os.path.basename(g.path))
    o.add('#include "%s"' % include)
    o.add("")
    o.add("#include <cstdint>")
    o.add("#include <string>")
    for code, line in g.prologue_code:
        o.line_directive(line, g.path)
        o.add(code)
        o.back_to_self()
    o.add("")
    o.add("namespace qv {")
    o.add("")
    o.add("namespace {")
    if a.states:
        o.add(int_array("kDefaultReduction", a.defaults))
        o.add(int_array("kActionStart", offsets(a.actions)))
        entries = [e for acts in a.actions for e in acts] or [(0, 0)]
        o.add("const TYaccEntry kActions[] = {")
        for code, act in entries:
            o.add("    {%d, %d}," % (code, act))
        o.add("};")
        o.add(int_array("kGotoStart", offsets(a.gotos)))
        gotos = [e for gs in a.gotos for e in gs] or [(0, 0)]
        o.add("const TYaccEntry kGotos[] = {")
        for nt, s in gotos:
            o.add("    {%d, %d}," % (nt, s))
        o.add("};")
        o.add(int_array("kRuleLength", [len(r.rhs) for r in a.rules]))
        o.add(int_array("kRuleLhs", [r.lhs_index - a.T for r in a.rules]))
    if lexer:
        o.add(int_array("kCharClass", lexer["classes"], "std::uint8_t"))
        o.add(int_array("kStartStates", lexer["start_states"]))
        o.add(int_array("kTransitions", [x for row in lexer["transitions"] for x in row]))
        o.add(int_array("kMarkStart", offsets(lexer["marks"])))
        o.add(int_array("kMarks", [x for m in lexer["marks"] for x in m]))
        o.add(int_array("kPushStart", offsets(lexer["pushes"])))
        o.add(int_array("kPushes", [x for m in lexer["pushes"] for x in m]))
    o.add("}  // namespace")
    o.add("")
    if a.states:
        o.add("const TYaccTables& %s::Tables() {" % g.class_name)
        o.add("  static const TYaccTables tables{%d, kDefaultReduction, kActionStart, kActions, kGotoStart, kGotos," % len(a.states))
        o.add("                                 kRuleLength, kRuleLhs};")
        o.add("  return tables;")
        o.add("}")
        o.add("")
    o.add("void %s::yyaction([[maybe_unused]] int yyrule, [[maybe_unused]] %s& yyval," % (g.class_name, g.value_type))
    o.add("                  [[maybe_unused]] %s* yytop) {" % g.value_type)
    actions = [r for r in (a.rules if a.states else []) if r.action is not None]
    if actions:
        o.add("  switch (yyrule) {")
        for rule in actions:
            o.add("    case %d: {  // %s: %s" % (rule.number, rule.lhs, " ".join(rule.rhs)))
            o.line_directive(rule.action_line, g.path)
            o.add(substitute(rule.action, rule, a, g, rule.action_line))
            o.back_to_self()
            o.add("    } break;")
        o.add("    default:")
        o.add("      break;")
        o.add("  }")
    o.add("}")
    o.add("")
    if lexer:
        o.add("const TLexTables& %s::LexTables() {" % g.class_name)
        o.add("  static const TLexTables tables{%d, %d, kCharClass, kStartStates, %d, kTransitions," %
              (len(lexer["transitions"]), lexer["class_count"], len(lexer["start_states"])))
        o.add("                                kMarkStart, kMarks, kPushStart, kPushes};")
        o.add("  return tables;")
        o.add("}")
        o.add("")
        o.add("int %s::yylex() {" % g.class_name)
        o.add("  [[maybe_unused]] const std::string& yytext = Lib.MatchText;")
        o.add("  for (;;) {")
        o.add("    Lib.LexRun(LexTables());")
        o.add("    for (;;) {")
        o.add("      int yyrule = 0;")
        o.add("      if (Lib.LexFindRule(yyrule)) {")
        o.add("        switch (yyrule) {")
        for rule in g.lex_rules:
            if rule.action is None:
                continue
            o.add("          case %d: {  // line %d" % (rule.number, rule.line))
            o.line_directive(rule.action_line, g.path)
            o.add(rule.action)
            o.back_to_self()
            o.add("          } break;")
        o.add("          default:")
        o.add("            break;")
        o.add("        }")
        o.add("        if (Lib.RejectFlag) continue;")
        o.add("      } else if (!Lib.LexDefaultAction() && Lib.yywrap()) {")
        o.add("        Lib.LexStayAtEnd();")
        o.add("        return 0;")
        o.add("      }")
        o.add("      break;")
        o.add("    }")
        o.add("    if (Lib.DoneFlag) return Lib.ReturnValue;")
        o.add("  }")
        o.add("}")
        o.add("")
    o.add("}  // namespace qv")
    if g.trailing_code:
        code, line = g.trailing_code
        o.line_directive(line, g.path)
        o.add(code)
    return o.text()


def write_bison(g, a, path):
    """The parser part as a bison grammar without actions, with a driver that reads token
    codes line by line from standard input and prints 1 (accepted without any syntax error)
    or 0: the independent check of the tables."""
    def sym(name):
        return name
    lines = ["%{", "#include <stdio.h>", "#include <stdlib.h>",
             "static int toks[8192]; static int ntok, itok;",
             "int yylex(void) { return itok < ntok ? toks[itok++] : 0; }",
             "void yyerror(const char* s) { (void)s; }", "%}"]
    for name in g.token_order:
        if c_ident(name):
            lines.append("%%token %s %d" % (name, g.tokens[name].code))
    levels = {}
    for name in g.token_order:
        tok = g.tokens[name]
        if tok.prec:
            levels.setdefault(tok.prec, (tok.assoc, []))[1].append(sym(name))
    for level in sorted(levels):
        assoc, names = levels[level]
        lines.append("%%%s %s" % (assoc, " ".join(names)))
    lines.append("%%start %s" % (g.start or g.rules[0].lhs))
    lines.append("%%")
    for rule in g.rules:
        body = " ".join(sym(s) for s in rule.rhs) or "%empty"
        if rule.prec_symbol:
            body += " %%prec %s" % rule.prec_symbol
        lines.append("%s: %s ;" % (rule.lhs, body))
    lines.append("%%")
    lines.append("int main(void) {")
    lines.append("  static char line[1 << 16];")
    lines.append("  while (fgets(line, sizeof line, stdin)) {")
    lines.append("    char* p = line; char* e;")
    lines.append("    ntok = itok = 0;")
    lines.append("    for (;;) { long v = strtol(p, &e, 10); if (e == p || ntok >= 8192) break; toks[ntok++] = (int)v; p = e; }")
    lines.append("    yynerrs = 0;")
    lines.append("    int r = yyparse();")
    lines.append("    printf(\"%d\\n\", r == 0 && yynerrs == 0);")
    lines.append("  }")
    lines.append("  return 0;")
    lines.append("}")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_file(path, text):
    # Always written, even when unchanged: the build compares the outputs' times with the
    # grammar's and the tool's.
    with open(path, "w") as f:
        f.write(text)


def main(argv):
    p = argparse.ArgumentParser(description="grammar file to lexer and parser tables")
    p.add_argument("grammar")
    p.add_argument("--header")
    p.add_argument("--source")
    p.add_argument("--include", help="how the source includes the header")
    p.add_argument("--report")
    p.add_argument("--bison")
    args = p.parse_args(argv)
    name = args.grammar
    try:
        with open(args.grammar) as f:
            text = f.read()
    except OSError as e:
        print("%s: %s" % (name, e), file=sys.stderr)
        return 1
    try:
        g = Grammar(os.path.abspath(args.grammar), text)
        a = Automaton(g)
        lexer = build_lexer(g) if g.lex_rules else None
        if args.report:
            write_report(a, lexer, args.report)
        for line, message in (lexer["warnings"] if lexer else []):
            print("%s:%d: warning: %s" % (name, line, message), file=sys.stderr)
        for r in getattr(a, "unreduced", []):
            print("%s:%d: warning: rule never reduced: %s" % (name, a.rules[r].line, item_text(a, r, len(a.rules[r].rhs))), file=sys.stderr)
        if a.sr or a.rr:
            print("%s: conflicts: %d shift/reduce, %d reduce/reduce" % (name, a.sr, a.rr), file=sys.stderr)
            for q, text in a.conflicts:
                print("%s: state %d: %s" % (name, q, text), file=sys.stderr)
        failed = False
        if a.sr != g.expect:
            print("%s: error: %d shift/reduce conflicts, %d expected (%%expect)" % (name, a.sr, g.expect), file=sys.stderr)
            failed = True
        if a.rr != g.expect_rr:
            print("%s: error: %d reduce/reduce conflicts, %d expected (%%expect-rr)" % (name, a.rr, g.expect_rr), file=sys.stderr)
            failed = True
        if failed:
            return 1
        if args.bison and a.states:
            write_bison(g, a, args.bison)
        if args.header:
            write_file(args.header, write_header(g, a, args.header))
        if args.source:
            include = args.include or os.path.basename(args.header or "")
            write_file(args.source, write_source(g, a, lexer, args.source, include))
    except GrammarError as e:
        print("%s:%d: error: %s" % (name, e.line, e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
