#!/usr/bin/env python3
"""Checks the message catalogue's data files and turns them into C++.

Input (the --data folder):
  keys.json      every key: {} for a constant text, {"params": ["int count", "String title"]}
                 for a message with arguments, or {"sameAs": "otherKey"} for a key that
                 shows another key's texts in every language.
  <lang>.json    one per language: key -> entry, where an entry is
                   "text with {param} and {@constant}"                      plain text
                   {"one": "...", "other": "..."}                           one plural choice over
                                                                            the key's integer argument
                   {"text": "... {countPlural} ...",
                    "where": {"countPlural": {"one": "...", "other": "..."}}}  choices inside a text

Output (the --out folder):
  l10n/app_localizations_accessors.inc  accessor declarations, included inside AppLocalizations
  l10n/app_localizations_tables.cpp     the data tables and the accessor definitions
  l10n/app_localizations_index.cpp      the list of keys with their parameters (for tools and tests)
  l10n/catalogue_constants.hpp          the build constants as C++ constants (kWebAppAddress, ...)

Any fault in the data stops the build with a message that names the language and the key.
"""

import argparse
import json
import os
import re
import sys

LANGUAGES = ["de", "en", "es", "fr", "it", "ro"]
FORMS = ["zero", "one", "two", "few", "other"]
TYPES = {"int": "std::int64_t", "String": "std::string_view"}
KEY_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
PLACEHOLDER_RE = re.compile(r"\{(@?)([A-Za-z][A-Za-z0-9]*)\}")
NONE = 0xFFFFFFFF

CPP_KEYWORDS = {"delete", "new", "default", "export", "register", "continue", "private", "public", "this",
                "template", "operator", "class", "namespace", "return", "switch", "case", "union", "volatile"}


class DataError(Exception):
    pass


def load_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        raise DataError("%s: %s" % (path, error))


def parse_params(key, entry):
    params = []
    for item in entry.get("params", []):
        parts = item.split()
        if len(parts) != 2 or parts[0] not in TYPES or not KEY_RE.match(parts[1]):
            raise DataError("key %s: bad parameter %r (expected \"int name\" or \"String name\")" % (key, item))
        if any(p[1] == parts[1] for p in params):
            raise DataError("key %s: parameter %s declared twice" % (key, parts[1]))
        params.append((parts[0], parts[1]))
    if len(params) > 3:
        raise DataError("key %s: more than three parameters" % key)
    return params


class Compiler:
    """Turns entries into pieces: ("lit", text), ("arg", index) and ("choice", arg index, forms)."""

    def __init__(self, constants):
        self.constants = constants

    def text(self, where, s, params, plural_vars=None, allow_choices=False):
        pieces = []
        pos = 0
        for m in PLACEHOLDER_RE.finditer(s):
            if m.start() > pos:
                pieces.append(("lit", s[pos:m.start()]))
            pos = m.end()
            constant, name = m.group(1), m.group(2)
            if constant:
                if name not in self.constants:
                    raise DataError("%s: unknown build constant {@%s}" % (where, name))
                pieces.append(("lit", self.constants[name]))
                continue
            if plural_vars is not None and name in plural_vars:
                if not allow_choices:
                    raise DataError("%s: plural placeholder {%s} inside a plural form" % (where, name))
                pieces.append(("choice", name))
                continue
            index = next((i for i, p in enumerate(params) if p[1] == name), None)
            if index is None:
                raise DataError("%s: placeholder {%s} is not a parameter of the key" % (where, name))
            pieces.append(("arg", index))
        if pos < len(s):
            pieces.append(("lit", s[pos:]))
        rest = PLACEHOLDER_RE.sub("", s)
        if "{" in rest or "}" in rest:
            raise DataError("%s: stray brace in %r" % (where, s))
        return merge_literals(pieces)

    def forms(self, where, forms, params, arg_index):
        if not isinstance(forms, dict) or not forms:
            raise DataError("%s: plural forms must be an object of texts" % where)
        for form, text in forms.items():
            if form not in FORMS:
                raise DataError("%s: unknown plural form %r" % (where, form))
            if not isinstance(text, str):
                raise DataError("%s: plural form %s is not a text" % (where, form))
        if "other" not in forms:
            raise DataError("%s: plural without an \"other\" form" % where)
        compiled = [None] * len(FORMS)
        for form, text in forms.items():
            compiled[FORMS.index(form)] = self.text("%s (%s)" % (where, form), text, params)
        return ("choice", arg_index, compiled)

    def entry(self, where, entry, params):
        if isinstance(entry, str):
            return self.text(where, entry, params)
        if not isinstance(entry, dict):
            raise DataError("%s: an entry must be a text or an object" % where)
        ints = [i for i, p in enumerate(params) if p[0] == "int"]
        if "text" in entry or "where" in entry:
            if set(entry) != {"text", "where"} or not isinstance(entry["text"], str) \
                    or not isinstance(entry["where"], dict):
                raise DataError("%s: a text with choices needs exactly \"text\" and \"where\"" % where)
            choices = {}
            for var, forms in entry["where"].items():
                if not var.endswith("Plural"):
                    raise DataError("%s: choice %s must be named after its parameter plus Plural" % (where, var))
                base = var[: -len("Plural")]
                index = next((i for i in ints if params[i][1] == base), None)
                if index is None:
                    raise DataError("%s: choice %s has no integer parameter %s" % (where, var, base))
                choices[var] = self.forms("%s, %s" % (where, var), forms, params, index)
            pieces = self.text(where, entry["text"], params, plural_vars=set(choices), allow_choices=True)
            used = {p[1] for p in pieces if p[0] == "choice"}
            for var in choices:
                if var not in used:
                    raise DataError("%s: choice %s is never placed in the text" % (where, var))
            return [choices[p[1]] if p[0] == "choice" else p for p in pieces]
        if len(ints) != 1:
            raise DataError("%s: a plural entry needs exactly one integer parameter" % where)
        return [self.forms(where, entry, params, ints[0])]


def merge_literals(pieces):
    out = []
    for p in pieces:
        if p[0] == "lit" and out and out[-1][0] == "lit":
            out[-1] = ("lit", out[-1][1] + p[1])
        elif not (p[0] == "lit" and p[1] == ""):
            out.append(p)
    return out


def load(data_dir, constants):
    schema = load_json(os.path.join(data_dir, "keys.json"))
    if not isinstance(schema, dict) or not schema:
        raise DataError("keys.json: expected an object of keys")
    texts = {lang: load_json(os.path.join(data_dir, lang + ".json")) for lang in LANGUAGES}
    keys = sorted(schema)
    params = {}
    for key in keys:
        if not KEY_RE.match(key) or key in CPP_KEYWORDS or key == "localeName":
            raise DataError("key %s: not usable as an accessor name" % key)
        entry = schema[key]
        if not isinstance(entry, dict) or set(entry) - {"params", "sameAs"}:
            raise DataError("key %s: expected {}, {\"params\": [...]} or {\"sameAs\": key}" % key)
        if "sameAs" in entry:
            target = entry["sameAs"]
            if target not in schema or "sameAs" in schema[target]:
                raise DataError("key %s: sameAs names %r, which is not a key with texts" % (key, target))
            if "params" in entry:
                raise DataError("key %s: a sameAs key takes its target's parameters" % key)
        params[key] = parse_params(key, entry)
    for key in keys:
        if "sameAs" in schema[key]:
            params[key] = params[schema[key]["sameAs"]]

    compiler = Compiler(constants)
    compiled = {}
    for lang in LANGUAGES:
        table = texts[lang]
        if not isinstance(table, dict):
            raise DataError("%s.json: expected an object of keys" % lang)
        for key in table:
            if key not in schema:
                raise DataError("%s.json: key %s is not declared in keys.json" % (lang, key))
            if "sameAs" in schema[key]:
                raise DataError("%s.json: key %s takes the texts of %s and has none of its own"
                                % (lang, key, schema[key]["sameAs"]))
        for key in keys:
            if "sameAs" in schema[key]:
                continue
            if key not in table:
                raise DataError("%s.json: key %s has no text" % (lang, key))
            compiled[(lang, key)] = compiler.entry("%s.json: key %s" % (lang, key), table[key], params[key])
            if not params[key] and any(p[0] != "lit" for p in compiled[(lang, key)]):
                raise DataError("%s.json: key %s has no parameters but its text has placeholders" % (lang, key))
    return schema, keys, params, compiled


class Tables:
    def __init__(self):
        self.pool = []
        self.pool_size = 0
        self.pool_index = {}
        self.pieces = []
        self.patterns = []
        self.pattern_index = {}
        self.choices = []

    def literal(self, text):
        data = text.encode("utf-8")
        if data not in self.pool_index:
            if len(data) > 0xFFFF:
                raise DataError("a text is longer than 65535 bytes")
            self.pool_index[data] = self.pool_size
            self.pool.append(data)
            self.pool_size += len(data)
        return self.pool_index[data], len(data)

    def pattern(self, pieces):
        rows = []
        for p in pieces:
            if p[0] == "lit":
                offset, length = self.literal(p[1])
                rows.append((0, 0, offset, length))
            elif p[0] == "arg":
                rows.append((1, p[1], 0, 0))
            else:
                forms = tuple(NONE if f is None else self.pattern(f) for f in p[2])
                self.choices.append((p[1], forms))
                rows.append((2, p[1], len(self.choices) - 1, 0))
        key = tuple(rows)
        if key not in self.pattern_index:
            self.pattern_index[key] = len(self.patterns)
            self.patterns.append((len(self.pieces), len(rows)))
            self.pieces.extend(rows)
        return self.pattern_index[key]


def cpp_escape(data):
    # Printable ASCII stays as it is; every other byte (and '"', '\\', '?') becomes a
    # three-digit octal escape, so the generated file is plain ASCII.
    return "".join(chr(b) if 0x20 <= b < 0x7F and b not in (0x22, 0x5C, 0x3F) else "\\%03o" % b for b in data)


def cpp_string_lines(blobs):
    return ['    "%s"' % cpp_escape(data) for data in blobs]


def signature(params, with_names=True):
    return ", ".join("%s %s" % (TYPES[t], n) if with_names else TYPES[t] for t, n in params)


def generate(out_dir, schema, keys, params, compiled, constants):
    tables = Tables()
    messages = {lang: [] for lang in LANGUAGES}
    for lang in LANGUAGES:
        for key in keys:
            source = schema[key].get("sameAs", key)
            messages[lang].append(tables.pattern(compiled[(lang, source)]))

    os.makedirs(os.path.join(out_dir, "l10n"), exist_ok=True)
    banner = "// Generated from app/l10n/data by tools/l10n/generate_catalogue.py. Do not edit.\n"

    inc = [banner]
    for key in keys:
        if params[key]:
            inc.append("std::string %s(%s) const;\n" % (key, signature(params[key])))
        else:
            inc.append("std::string %s() const;\n" % key)
    write(os.path.join(out_dir, "l10n/app_localizations_accessors.inc"), "".join(inc))

    consts = [banner, "#pragma once\n\n#include <string_view>\n\n",
              "// The build's values of the constants that texts name as {@name}.\nnamespace lumarex {\n\n"]
    for name in sorted(constants):
        consts.append("inline constexpr std::string_view k%s%s = \"%s\";\n"
                      % (name[0].upper(), name[1:], cpp_escape(constants[name].encode("utf-8"))))
    consts.append("\n}  // namespace lumarex\n")
    write(os.path.join(out_dir, "l10n/catalogue_constants.hpp"), "".join(consts))

    cpp = [banner, '#include "l10n/app_localizations.hpp"\n#include "l10n/catalogue_tables.hpp"\n\n',
           "namespace lumarex {\nnamespace l10n_tables {\n\n"]
    cpp.append("const std::size_t kMessageCount = %d;\n" % len(keys))
    cpp.append("const std::size_t kTextPoolSize = %d;\n\n" % tables.pool_size)
    cpp.append("const char kTextPool[] =\n%s;\n\n" % "\n".join(cpp_string_lines(tables.pool) or ['    ""']))
    cpp.append("const Piece kPieces[] = {\n")
    for kind, arg, value, length in tables.pieces or [(0, 0, 0, 0)]:
        cpp.append("    {%d, %d, %d, %d},\n" % (value, length, kind, arg))
    cpp.append("};\n\nconst Pattern kPatterns[] = {\n")
    for first, count in tables.patterns:
        cpp.append("    {%d, %d},\n" % (first, count))
    cpp.append("};\n\nconst Choice kChoices[] = {\n")
    for arg, forms in tables.choices or [(0, (NONE,) * 5)]:
        cpp.append("    {%d, {%s}},\n" % (arg, ", ".join("kNoPattern" if f == NONE else str(f) for f in forms)))
    cpp.append("};\n\nconst std::uint32_t kMessages[] = {\n")
    for lang in LANGUAGES:
        cpp.append("    // %s\n" % lang)
        row = messages[lang]
        for i in range(0, len(row), 16):
            cpp.append("    %s,\n" % ", ".join(str(v) for v in row[i:i + 16]))
    cpp.append("};\n\n}  // namespace l10n_tables\n\n")
    for index, key in enumerate(keys):
        p = params[key]
        if p:
            # Positional names, so no parameter can hide a member.
            names = ["a%d" % i for i in range(len(p))]
            decl = ", ".join("%s %s" % (TYPES[t], n) for (t, _), n in zip(p, names))
            args = ", ".join("l10n_tables::MessageArg{%s}" % n for n in names)
            cpp.append("std::string AppLocalizations::%s(%s) const {\n"
                       "  const l10n_tables::MessageArg packed[] = {%s};\n"
                       "  return this->format(%d, packed);\n}\n" % (key, decl, args, index))
        else:
            cpp.append("std::string AppLocalizations::%s() const { return std::string(constant(%d)); }\n"
                       % (key, index))
    cpp.append("\n}  // namespace lumarex\n")
    write(os.path.join(out_dir, "l10n/app_localizations_tables.cpp"), "".join(cpp))

    idx = [banner, '#include "l10n/catalogue_index.hpp"\n\n#include <array>\n\nnamespace lumarex {\n\nnamespace {\n\n',
           "using Arg = l10n_tables::MessageArg;\n",
           "constexpr MessageParam::Type kInt = MessageParam::Type::integer;\n",
           "constexpr MessageParam::Type kText = MessageParam::Type::text;\n\n"]
    for key in keys:
        if params[key]:
            idx.append("constexpr MessageParam p_%s[] = {%s};\n" % (key, ", ".join(
                "{\"%s\", %s}" % (n, "kInt" if t == "int" else "kText") for t, n in params[key])))
    idx.append("\nconst std::array<MessageKey, %d> kKeys = {{\n" % len(keys))
    for key in keys:
        p = params[key]
        if p:
            call = "l.%s(%s)" % (key, ", ".join(
                "a[%d].number" % i if t == "int" else "a[%d].text" % i for i, (t, _) in enumerate(p)))
            idx.append("    {\"%s\", p_%s, [](const AppLocalizations& l, std::span<const Arg> a) { return %s; }},\n"
                       % (key, key, call))
        else:
            idx.append("    {\"%s\", {}, [](const AppLocalizations& l, std::span<const Arg>) { "
                       "return l.%s(); }},\n" % (key, key))
    idx.append("}};\n\n}  // namespace\n\nstd::span<const MessageKey> messageKeys() { return kKeys; }\n\n"
               "}  // namespace lumarex\n")
    write(os.path.join(out_dir, "l10n/app_localizations_index.cpp"), "".join(idx))


def write(path, content):
    # Leave an unchanged file alone so that nothing rebuilds needlessly.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--data", required=True, help="folder of keys.json and the language files")
    parser.add_argument("--out", help="folder for the generated files; without it the data is only checked")
    parser.add_argument("--define", action="append", default=[], metavar="NAME=VALUE",
                        help="a build constant that texts name as {@NAME}")
    options = parser.parse_args(argv)
    constants = {}
    for item in options.define:
        name, sep, value = item.partition("=")
        if not sep or not KEY_RE.match(name):
            print("generate_catalogue: bad --define %r" % item, file=sys.stderr)
            return 2
        constants[name] = value
    try:
        schema, keys, params, compiled = load(options.data, constants)
        if options.out:
            generate(options.out, schema, keys, params, compiled, constants)
    except DataError as error:
        print("message catalogue: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
