"""The names of a piece of Python code: which variables it binds and reads,
where each of them is written, and code with some of them renamed.

Every generated piece of code that the package hands out (the code of a step,
the plot creator's figure code) is read here, so that its own names keep away
from the user's: a variable is told from an attribute (`df.str`), a keyword of
a call (`f(name=...)`), the text of a string or an f-string and the module
part of an import (`import pandas as pd` binds `pd`, not `pandas`). Names in
the replacement fields of f-strings are read as well, nested f-strings
included, the same way on every supported Python: the fields are found in
the source text and their expressions read as code of their own.

Positions are character offsets into the code. A variable that is renamed
keeps what the code does: an import takes the new name with `as`, and the
text that a self-documenting field (`f"{x=}"`) shows stays the text written.
"""
import ast
import builtins
import keyword
import re
import sys
import unicodedata

__all__ = ["CodeNames", "read_names", "rename_variables", "keep_apart", "free_name", "uses_name",
           "reads_as_written", "MODULE_NAMES", "HELD"]

# Modules that generated code reaches under a short name, and the name each
# one takes where the short one is the user's.
MODULE_NAMES = {
    "pd": ("pandas", "pandas"),
    "np": ("numpy", "numpy"),
    "px": ("plotly.express", "plotly_express"),
    "go": ("plotly.graph_objects", "plotly_graph_objects"),
    "pio": ("plotly.io", "plotly_io"),
}

# Stands for what a name of the user holds when it is a frame the code does
# not know yet (a later step binds it): it is never what the code means.
HELD = object()


class Occurrence:
    """One place where the code writes a variable: `start`/`end` in the code,
    the `name` as Python reads it (NFKC), and how a new name is written there
    (`import_name`: the written module or attribute of an import without
    `as`; `statement`: the import statement of a dotted module)."""

    __slots__ = ("start", "end", "name", "import_name", "statement")

    def __init__(self, start, end, name, import_name=None, statement=None):
        self.start, self.end, self.name = start, end, name
        self.import_name, self.statement = import_name, statement

    def __repr__(self):
        return f"Occurrence({self.start}, {self.end}, {self.name!r})"


class _Field:
    """A replacement field of an f-string that shows its expression's text
    (`{x=}`): `brace` is its `{`, the expression runs to `expression_end`,
    the `=` and the blanks after it to `shown_end`."""

    __slots__ = ("brace", "expression_end", "shown_end", "needs_repr", "quote", "raw")

    def __init__(self, brace, expression_end, shown_end, needs_repr, quote, raw):
        self.brace, self.expression_end, self.shown_end = brace, expression_end, shown_end
        self.needs_repr, self.quote, self.raw = needs_repr, quote, raw


class CodeNames:
    """What `read_names` found in a piece of code.

    - `occurrences`: every place a variable is written, in the order of the
      code (reads, bindings, parameters, the names imports bind, names of
      functions and classes, `global` declarations);
    - `bound`: the names the code binds in its module scope;
    - `bound_anywhere`: the names it binds in any scope (parameters, loop
      variables of comprehensions included);
    - `read`: the names it reads that no function of the code binds (the
      module's own, the user's, modules and builtins);
    - `imports`: name -> (module, attribute or None) that a module-level
      import binds to it.
    """

    def __init__(self):
        self.occurrences = []
        self.bound = set()
        self.bound_anywhere = set()
        self.read = set()
        self.imports = {}
        self.fields = []

    @property
    def names(self):
        """Every variable name of the code."""
        return {occurrence.name for occurrence in self.occurrences}

    @property
    def free(self):
        """The names the code reads from outside: bound neither in its module
        scope nor in the function that reads them."""
        return self.read - self.bound


def read_names(code):
    """The names of `code` (a CodeNames); None when it is no Python."""
    try:
        tree = ast.parse(code)
    except (SyntaxError, ValueError):
        return None
    reader = _Reader(code)
    try:
        reader.visit(tree)
    except _Unreadable:
        return None
    return reader.finish()


def uses_name(code, name):
    """Whether `code` writes the variable `name` (None: the code is no Python)."""
    found = read_names(code)
    return None if found is None else name in found.names


def reads_as_written(name):
    """Whether code that writes `name` reads the variable of that very name:
    an identifier, no keyword, written as Python reads it (NFKC). A namespace
    can hold an object under any text (`globals()['ｄｆ'] = frame`), but code
    that writes `ｄｆ` or `ﬁg` reads the variable `df` or `fig`."""
    return (isinstance(name, str) and name.isidentifier() and not keyword.iskeyword(name)
            and unicodedata.normalize("NFKC", name) == name)


def free_name(base, taken):
    """`base`, or `base_1`, `base_2`, ...: the first that `taken` does not
    hold; it is added to `taken`."""
    name, i = base, 0
    while name in taken:
        i += 1
        name = f"{base}_{i}"
    taken.add(name)
    return name


def rename_variables(code, renames, names=None):
    """`code` with each variable that `renames` maps written under its new
    name, all in one pass; attributes, keywords, texts and imported module
    names stay as they are. `names` is what read_names found in `code` (or
    in a text of the same length and names). None when `code` is no Python."""
    names = read_names(code) if names is None else names
    if names is None:
        return None
    renames = {old: new for old, new in renames.items() if old != new}
    if not renames:
        return code
    edits, statements = [], {}
    for occurrence in names.occurrences:
        new = renames.get(occurrence.name)
        if new is None:
            continue
        if occurrence.statement is not None:
            statements[id(occurrence.statement)] = occurrence.statement
        elif occurrence.import_name is not None:
            edits.append((occurrence.start, occurrence.end, f"{code[occurrence.start:occurrence.end]} as {new}"))
        else:
            edits.append((occurrence.start, occurrence.end, new))
    for start, end, aliases in statements.values():
        # an import of a dotted module binds its first part: written anew
        edits = [edit for edit in edits if not start <= edit[0] < end]
        edits.append((start, end, "; ".join(_import_statement(alias, renames) for alias in aliases)))
    edits += _shown_field_edits(code, names, renames)
    for start, end, text in sorted(edits, key=lambda edit: (edit[0], edit[1]), reverse=True):
        code = code[:start] + text + code[end:]
    return code


def keep_apart(code, held, keep=(), names=None, write_to=None):
    """`code` changed so that running it where the names of `held` (name ->
    the object it holds, or HELD) are bound leaves them as they are and the
    code still reaches what it means:

    - a name that the code binds (a temporary, a loop variable, a parameter,
      an import) and `held` holds takes a free name, unless an import binds
      the very object held (`import pandas as pd` where pd is pandas);
    - a builtin or a module of MODULE_NAMES that the code reads without
      binding it, where `held` holds something else under that name (a frame
      called `str` or `pd`), is read under a free name, imported first;
    - any other name the code reads is the user's own and stays.

    The names of `keep` stay as they are. `names`/`write_to`: the names were
    read from `code`, and the edits go to `write_to`, a text of the same
    length (placeholders swapped for names). The code as it was when it is
    no Python."""
    target = code if write_to is None else write_to
    names = read_names(code) if names is None else names
    if names is None:
        return target
    keep = set(keep)
    clashing = [name for name in _in_order(names) if name in held and name not in keep]
    if not clashing:
        return target
    taken = set(held) | names.names | keep
    renames, imports = {}, []
    for name in clashing:
        if name in names.bound_anywhere:
            imported = names.imports.get(name)
            if imported is not None and _imported_object(*imported) is held[name]:
                continue
            renames[name] = free_name(MODULE_NAMES.get(name, (None, name))[1], taken)
            continue
        if name in MODULE_NAMES:
            module, base = MODULE_NAMES[name]
            if held[name] is sys.modules.get(module, _NOT_LOADED):
                continue
            new = free_name(module if "." not in module else base, taken)
            imports.append(f"import {module}" + (f" as {new}" if new != module else ""))
        elif hasattr(builtins, name):
            if held[name] is getattr(builtins, name):
                continue
            new = free_name(name, taken)
            imports.append(f"from builtins import {name} as {new}")
        else:
            continue  # the user's own variable, read on purpose
        renames[name] = new
    if not renames:
        return target
    renamed = rename_variables(target, renames, names)
    return "\n".join(imports + [renamed]) if imports else renamed


_NOT_LOADED = object()


def _in_order(names):
    seen = {}
    for occurrence in names.occurrences:
        seen.setdefault(occurrence.name, None)
    return list(seen)


def _imported_object(module, attribute):
    """What an import of `module` (and `attribute` of it) binds, when the
    module is loaded already; a marker that nothing else is otherwise."""
    loaded = sys.modules.get(module) if module else None
    if loaded is None:
        return _NOT_LOADED
    return loaded if attribute is None else getattr(loaded, attribute, _NOT_LOADED)


def _import_statement(alias, renames):
    name, asname, bound = alias
    new = renames.get(bound, bound)
    if asname is None and "." in name and new != bound:
        return f"{new} = __import__({name!r})"  # binds the package, as the import did
    if asname is None and new == bound:
        return f"import {name}"
    return f"import {name} as {new}"


def _shown_field_edits(code, names, renames):
    """Edits that keep the text of self-documenting fields (`{x=}` shows
    "x=") whose expressions hold a renamed name: the text goes before the
    field as literal text, and the value is shown with repr as before."""
    edits = []
    for field in names.fields:
        if not any(field.brace < occurrence.start < field.expression_end and occurrence.name in renames
                   for occurrence in names.occurrences):
            continue
        literal = _literal_text(code[field.brace + 1:field.shown_end], field.quote, field.raw)
        if literal is None:
            continue  # a raw string cannot hold this text: the shown text follows the new name
        edits.append((field.brace, field.brace + 1, literal + "{"))
        edits.append((field.expression_end, field.shown_end, "!r" if field.needs_repr else ""))
    return edits


def _literal_text(text, quote, raw):
    """`text` as the literal part of an f-string quoted with `quote`; None
    when that string (raw) cannot hold it."""
    text = text.replace("{", "{{").replace("}", "}}")
    single_line = len(quote) == 1
    if raw:
        if "\\" in text or quote[0] in text or (single_line and "\n" in text):
            return None
        return text
    text = text.replace("\\", "\\\\").replace(quote[0], "\\" + quote[0])
    if single_line:
        text = text.replace("\r", "\\r").replace("\n", "\\n")
    return text


# ----------------------------------------------------------- the reader ---

class _Unreadable(Exception):
    """The positions of a node do not match the text (never expected)."""


class _Scope:
    def __init__(self, kind, parent):
        self.kind = kind  # "module", "function", "class" or "comprehension"
        self.parent = parent
        self.bound = set()
        self.globals = set()
        self.reads = []


class _Context:
    """Positions of a text that is read (the code, or the expression of an
    f-string's field in parentheses) in the code: character offsets of its
    lines and where the text starts in the code."""

    def __init__(self, text, base):
        self.text = text
        self.base = base
        self.lines = []
        start = 0
        for match in re.finditer(r"\r\n|\r|\n", text):
            self.lines.append((start, text[start:match.end()]))
            start = match.end()
        self.lines.append((start, text[start:]))

    def offset(self, lineno, col):
        start, line = self.lines[lineno - 1] if lineno <= len(self.lines) else (len(self.text), "")
        if not line.isascii():
            col = len(line.encode("utf-8")[:col].decode("utf-8", "ignore"))
        return self.base + start + col


# a string's prefix and its opening quote
_STRING_START = re.compile(r"(rb|br|fr|rf|tr|rt|[rbuft]?)('''|\"\"\"|'|\")", re.IGNORECASE)
_BLANK = re.compile(r"(?:[ \t\f\r\n]|\\\r?\n|\\\r|#[^\r\n]*)*")


def _identifier_end(text, start):
    """Where the identifier that starts at `start` ends (start: none there)."""
    end = start
    while end < len(text) and text[start:end + 1].isidentifier():
        end += 1
    return end


class _Reader(ast.NodeVisitor):
    def __init__(self, code):
        self.code = code
        self.found = CodeNames()
        self.contexts = [_Context(code, 0)]
        self.module = self.scope = _Scope("module", None)
        self.scopes = [self.module]

    # ------------------------------------------------------ positions ---
    def _start(self, node):
        return self.contexts[-1].offset(node.lineno, node.col_offset)

    def _end(self, node):
        return self.contexts[-1].offset(node.end_lineno, node.end_col_offset)

    def _occurrence(self, start, end, name, **how):
        if unicodedata.normalize("NFKC", self.code[start:end]) != name:
            raise _Unreadable(name)
        self.found.occurrences.append(Occurrence(start, end, name, **how))

    def _name_at(self, start, name, **how):
        """The occurrence of the identifier `name` that starts at `start`."""
        self._occurrence(start, _identifier_end(self.code, start), name, **how)

    def _name_after(self, pattern, start, end, name):
        """The occurrence of `name` right after the text that `pattern` finds
        in the code between `start` and `end`."""
        match = re.compile(pattern).search(self.code, start, end)
        if match is None:
            raise _Unreadable(name)
        self._name_at(match.end(), name)

    # --------------------------------------------------- binding, reads ---
    def _bind(self, name, scope=None):
        scope = scope or self.scope
        self.found.bound_anywhere.add(name)
        if name in scope.globals or scope is self.module:
            self.module.bound.add(name)
        else:
            scope.bound.add(name)

    def _read(self, name):
        self.scope.reads.append(name)

    def _push(self, kind):
        self.scope = _Scope(kind, self.scope)
        self.scopes.append(self.scope)

    def _pop(self):
        self.scope = self.scope.parent

    def finish(self):
        for scope in self.scopes:
            for name in scope.reads:
                if self._reaches_module(scope, name):
                    self.found.read.add(name)
        self.found.bound = set(self.module.bound)
        self.found.occurrences.sort(key=lambda occurrence: occurrence.start)
        return self.found

    def _reaches_module(self, scope, name):
        if name in scope.globals:
            return True
        inner = scope
        while scope.kind != "module":
            # a class body's names are not seen by the functions inside it
            if name in scope.bound and (scope.kind != "class" or scope is inner):
                return False
            scope = scope.parent
        return True

    # --------------------------------------------------------- visitors ---
    def visit_Name(self, node):
        start = self._start(node)
        self._occurrence(start, self._end(node), node.id)
        if isinstance(node.ctx, ast.Load):
            self._read(node.id)
        else:
            self._bind(node.id)

    def _arguments(self, args):
        for arg in [*args.posonlyargs, *args.args, args.vararg, *args.kwonlyargs, args.kwarg]:
            if arg is not None:
                self._name_at(self._start(arg), arg.arg)
                self._bind(arg.arg)

    def _arguments_outside(self, args):
        """Defaults and annotations: evaluated where the function is made."""
        for default in [*args.defaults, *(d for d in args.kw_defaults if d is not None)]:
            self.visit(default)
        for arg in [*args.posonlyargs, *args.args, args.vararg, *args.kwonlyargs, args.kwarg]:
            if arg is not None and arg.annotation is not None:
                self.visit(arg.annotation)

    def _function(self, node):
        for decorator in node.decorator_list:
            self.visit(decorator)
        self._arguments_outside(node.args)
        if node.returns is not None:
            self.visit(node.returns)
        self._name_after(r"(?:async\s+)?def\s+", self._start(node), self._end(node), node.name)
        self._bind(node.name)
        self._push("function")
        self._arguments(node.args)
        for statement in node.body:
            self.visit(statement)
        self._pop()

    visit_FunctionDef = visit_AsyncFunctionDef = _function

    def visit_Lambda(self, node):
        self._arguments_outside(node.args)
        self._push("function")
        self._arguments(node.args)
        self.visit(node.body)
        self._pop()

    def visit_ClassDef(self, node):
        for child in [*node.decorator_list, *node.bases, *node.keywords]:
            self.visit(child)
        self._name_after(r"class\s+", self._start(node), self._end(node), node.name)
        self._bind(node.name)
        self._push("class")
        for statement in node.body:
            self.visit(statement)
        self._pop()

    def _comprehension(self, node):
        generators = node.generators
        self.visit(generators[0].iter)  # read where the comprehension stands
        self._push("comprehension")
        for i, generator in enumerate(generators):
            if i:
                self.visit(generator.iter)
            self.visit(generator.target)
            for condition in generator.ifs:
                self.visit(condition)
        for part in ("elt", "key", "value"):
            if hasattr(node, part):
                self.visit(getattr(node, part))
        self._pop()

    visit_ListComp = visit_SetComp = visit_DictComp = visit_GeneratorExp = _comprehension

    def visit_NamedExpr(self, node):
        self.visit(node.value)
        scope = self.scope
        while scope.kind == "comprehension":
            scope = scope.parent
        target = node.target
        self._occurrence(self._start(target), self._end(target), target.id)
        self._bind(target.id, scope)

    def _import(self, node):
        aliases = []
        statement = (self._start(node), self._end(node), aliases)
        for alias in node.names:
            if alias.name == "*":
                continue
            start, end = self._start(alias), self._end(alias)
            if isinstance(node, ast.Import):
                bound = alias.asname or alias.name.split(".")[0]
                module, attribute = (alias.name, None) if alias.asname else (bound, None)
            else:
                bound = alias.asname or alias.name
                module, attribute = (node.module if not node.level else None), alias.name
            if alias.asname:
                self._name_after(r"\bas\s+", start, end, alias.asname)
            elif isinstance(node, ast.Import) and "." in alias.name:
                aliases.append((alias.name, None, bound))
                self._occurrence(start, start + len(bound), bound, statement=statement)
                self._bind(bound)
                if self.scope is self.module:
                    self.found.imports[bound] = (bound, None)
                continue
            else:
                self._name_at(start, bound, import_name=alias.name)
            aliases.append((alias.name, alias.asname, bound))
            self._bind(bound)
            if self.scope is self.module:
                self.found.imports[bound] = (module, attribute)

    visit_Import = visit_ImportFrom = _import

    def _declaration(self, node):
        start, end = self._start(node), self._end(node)
        position = start + len("global" if isinstance(node, ast.Global) else "nonlocal")
        for name in node.names:
            match = re.compile(r"[\s,\\]*").match(self.code, position, end)
            self._name_at(match.end(), name)
            position = _identifier_end(self.code, match.end())
            if isinstance(node, ast.Global):
                self.scope.globals.add(name)
                self.module.bound.add(name)
                self.found.bound_anywhere.add(name)

    visit_Global = visit_Nonlocal = _declaration

    def visit_ExceptHandler(self, node):
        if node.type is not None:
            self.visit(node.type)
        if node.name is not None:
            self._name_after(r"\bas\s+", self._end(node.type), self._end(node), node.name)
            self._bind(node.name)
        for statement in node.body:
            self.visit(statement)

    def visit_MatchAs(self, node):
        if node.pattern is not None:
            self.visit(node.pattern)
            if node.name is not None:
                self._name_after(r"\bas\s+", self._end(node.pattern), self._end(node), node.name)
        elif node.name is not None:
            self._name_at(self._start(node), node.name)
        if node.name is not None:
            self._bind(node.name)

    def visit_MatchStar(self, node):
        if node.name is not None:
            self._name_after(r"\*\s*", self._start(node), self._end(node), node.name)
            self._bind(node.name)

    def visit_MatchMapping(self, node):
        for child in [*node.keys, *node.patterns]:
            self.visit(child)
        if node.rest is not None:
            last = node.patterns[-1] if node.patterns else None
            start = self._end(last) if last is not None else self._start(node)
            self._name_after(r"\*\*\s*", start, self._end(node), node.rest)
            self._bind(node.rest)

    def visit_JoinedStr(self, node):
        """The fields of the f-strings (and plain strings joined to them) of
        the node, found in the source text: each expression is read as code
        of its own, in the scope where the string stands."""
        position, end = self._start(node), self._end(node)
        while position < end:
            position = _BLANK.match(self.code, position).end()
            if position >= end:
                break
            fields = []
            position = _string_end(self.code, position, fields)
            if position is None:
                raise _Unreadable("f-string")
            for field in fields:
                self._field(*field)

    def _field(self, start, end, shown):
        """The expression code[start:end] of a field; `shown`: a _Field when
        the field shows its text."""
        text = "(" + self.code[start:end] + "\n)"
        try:
            tree = ast.parse(text, mode="eval")
        except (SyntaxError, ValueError):
            raise _Unreadable("f-string field") from None
        if shown is not None:
            self.found.fields.append(shown)
        self.contexts.append(_Context(text, start - 1))
        try:
            self.visit(tree.body)
        finally:
            self.contexts.pop()


def _string_end(code, i, fields):
    """Where the string literal starting at `i` (its prefix included) ends;
    the replacement fields of an f-string are added to `fields` as
    (expression start, expression end, _Field or None). None when no string
    starts there."""
    match = _STRING_START.match(code, i)
    if match is None:
        return None
    prefix, quote = match.group(1).lower(), match.group(2)
    raw, formatted = "r" in prefix, "f" in prefix or "t" in prefix
    i = match.end()
    while i < len(code):
        if code.startswith(quote, i):
            return i + len(quote)
        char = code[i]
        if char == "\\":
            following = code[i + 1:i + 2]
            if formatted and not raw and following == "N" and code.startswith("{", i + 2):
                close = code.find("}", i + 3)
                i = len(code) if close < 0 else close + 1
            elif formatted and following in ("{", "}"):
                i += 1
            else:
                i += 2
        elif formatted and (code.startswith("{{", i) or code.startswith("}}", i)):
            i += 2
        elif formatted and char == "{":
            i = _field_end(code, i, fields, quote, raw)
        else:
            i += 1
    return None


def _prefix_start(code, quote, floor):
    """Where the string whose quote is at `quote` starts: at its prefix
    letters (`rf"`), when the letters before the quote are one and no longer
    name stands there (`x if"a"`)."""
    for length in (2, 1):
        start = quote - length
        if start < floor or not _STRING_START.fullmatch(code, start, quote + 1):
            continue
        if start == floor or not (code[start - 1].isalnum() or code[start - 1] == "_"):
            return start
    return quote


def _field_end(code, brace, fields, quote, raw):
    """Reads the replacement field whose `{` is at `brace` (and the fields
    nested in its format spec) into `fields`; returns where the text after
    its closing brace starts."""
    start = i = written_end = brace + 1
    depth = 0
    while i < len(code):
        char = code[i]
        if char in "'\"":
            # a string inside the expression, with its prefix letters
            end = _string_end(code, _prefix_start(code, i, start), [])
            if end is None:
                return len(code)
            i = written_end = end
            continue
        if char == "#":  # a comment (3.12+) ends with its line
            newline = re.compile(r"\r|\n").search(code, i)
            i = len(code) if newline is None else newline.start()
            continue
        if char in "([{":
            depth += 1
        elif char in ")]}" and depth:
            depth -= 1
        elif not depth and (char in "}:" or (char == "!" and not code.startswith("!=", i))):
            break
        i += 1
        if not char.isspace():
            written_end = i
    expression_end = i
    written = code[start:written_end]
    shown = None
    if written.endswith("=") and not written.endswith(("==", "!=", "<=", ">=")):
        expression_end = start + len(written) - 1
        shown_end = i
        needs_repr = not code.startswith(("!", ":"), i)
        shown = _Field(brace, expression_end, shown_end, needs_repr, quote, raw)
    fields.append((start, expression_end, shown))
    if code.startswith("!", i):
        i += 2
    if code.startswith(":", i):
        i += 1
        while i < len(code) and code[i] != "}":
            if code[i] == "{":
                i = _field_end(code, i, fields, quote, raw)
            else:
                i += 1
    return i + 1
