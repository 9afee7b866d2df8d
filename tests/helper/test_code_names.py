"""The reader of Python names that every handed-out piece of code goes
through: it tells a variable from an attribute, a keyword of a call, the text
of a string or f-string and the module part of an import, reads the fields of
f-strings nested in f-strings, and renames variables only, keeping what the
code does."""
import sys

import pytest

from vireolib.helper import DF_NEW, DF_OLD, keep_apart_from_frames
from vireolib.helper import names as code_names

# code -> (the variables it writes, in order; the names it binds in its module
# scope; the names it reads without binding them)
TABLE = {
    "attribute named like a frame": ("str['city'].str.upper()", ["str"], set(), {"str"}),
    "method named like a frame": ("upper.str.upper().astype(str)", ["upper", "str"], set(), {"upper", "str"}),
    "keyword of a call": ("f(name=value, other=name)", ["f", "value", "name"], set(), {"f", "value", "name"}),
    "keyword of a class": ("class C(B, metaclass=M): pass", ["C", "B", "M"], {"C"}, {"B", "M"}),
    "text of strings": ("x = 'pd' + \"len\" + '''str'''", ["x"], {"x"}, set()),
    "f-string text and escaped braces": ("x = f'pd {{pd}} {len!r:>{width}}'", ["x", "len", "width"], {"x"},
                                         {"len", "width"}),
    "f-string nested in an f-string field": ("x = f\"{f'{a} pd {b:>{c}}'} {d}\"", ["x", "a", "b", "c", "d"],
                                             {"x"}, {"a", "b", "c", "d"}),
    "f-string over lines with a self-documenting field": ("x = f'''{a\n + b = }''' 'c' f\"{d=!s}\"",
                                                          ["x", "a", "b", "d"], {"x"}, {"a", "b", "d"}),
    "\\N escape in an f-string": ("x = f'\\N{BULLET} {a}'", ["x", "a"], {"x"}, {"a"}),
    "string prefix letters in a field": ("x = f'{a if\"{no}\" else rf\"{b}\"}'", ["x", "a", "b"], {"x"},
                                         {"a", "b"}),
    "imports": ("import pandas as pd\nimport os.path\nfrom builtins import str as text, len\nfrom . import mod",
                ["pd", "os", "text", "len", "mod"], {"pd", "os", "text", "len", "mod"}, set()),
    "loop variable": ("for column_name in ['d']:\n    df[column_name] = pd.to_numeric(df[column_name])",
                      ["column_name", "df", "column_name", "pd", "df", "column_name"], {"column_name"},
                      {"df", "pd"}),
    "lambda and comprehension": ("f = lambda v, *w, k=d, **kw: [v for v in w if v] + [x]",
                                 ["f", "v", "w", "k", "d", "kw", "v", "v", "w", "v", "x"], {"f"}, {"d", "x"}),
    "function, global and class body": (
        "def fn(p):\n    global g\n    g = p\nclass C:\n    a = 1\n    def m(self): return a",
        ["fn", "p", "g", "g", "p", "C", "a", "m", "self", "a"], {"fn", "g", "C"}, {"a"}),
    "except, walrus and with": ("try:\n    pass\nexcept (E, F) as err:\n    print(err)\n"
                                "with open(p) as handle:\n    [(n := i) for i in handle]",
                                ["E", "F", "err", "print", "err", "open", "p", "handle", "n", "i", "i", "handle"],
                                {"err", "handle", "n"}, {"E", "F", "print", "open", "p"}),
    "a name as Python reads it": ("ｏｕｔ = 1\nﬁ = out", ["out", "fi", "out"], {"out", "fi"}, set()),
}
if sys.version_info >= (3, 12):
    TABLE["same quotes nested (3.12)"] = ('x = f"{d["k"]} {f"{f"{deep}"}"}"', ["x", "d", "deep"], {"x"},
                                          {"d", "deep"})


@pytest.mark.parametrize("case", TABLE)
def test_the_reader_tells_variables_from_other_words(case):
    code, variables, bound, free = TABLE[case]
    found = code_names.read_names(code)
    assert [occurrence.name for occurrence in found.occurrences] == variables
    assert found.bound == bound
    assert found.free == free
    for occurrence in found.occurrences:  # each points at the written variable
        import unicodedata
        assert unicodedata.normalize("NFKC", code[occurrence.start:occurrence.end]) == occurrence.name


# code that prints what it computes; the names renamed
RENAMED = {
    "attributes and keywords stay": ("import pandas as str\nupper = str.Series(['a'])\n"
                                     "print(upper.str.upper().tolist(), dict(upper=1))",
                                     {"str": "str_1", "upper": "upper_1"}),
    "self-documenting fields show what was written": (
        "a, b = 5, 'x'\nprint(f'{a} {{a}} {a=} {f\"{a=}\"} {a = :>4} {b=!s} {a+1=}')\n"
        "print(f'''{a\n=}''', rf'{a=}')", {"a": "renamed", "b": "other"}),
    "nested fields and format specs": ("width, a = 6, 3.14159\nprint(f\"{f'{a:>{width}.2f}'}|\")",
                                       {"width": "w", "a": "value"}),
    "imports of every kind": ("import os.path, json\nfrom json import dumps\n"
                              "print(os.path.basename('/a/b'), json.dumps(1), dumps(2))",
                              {"os": "operating_system", "json": "js", "dumps": "write"}),
    "parameters, loops, except and walrus": (
        "def fn(p, *rest, k=2):\n    return [p + x for x in rest] + [k]\n"
        "try:\n    1 / 0\nexcept ZeroDivisionError as err:\n    caught = type(err).__name__\n"
        "print(fn(1, 2, 3), caught, [(last := n) for n in range(3)], last)",
        {"fn": "g", "p": "q", "rest": "others", "k": "key", "x": "y", "err": "e", "last": "final", "n": "m"}),
}


def _printed(code):
    import contextlib
    import io

    output = io.StringIO()
    with contextlib.redirect_stdout(output):
        exec(code, {})  # noqa: S102
    return output.getvalue()


@pytest.mark.parametrize("case", RENAMED)
def test_renamed_code_does_what_it_did(case):
    code, renames = RENAMED[case]
    renamed = code_names.rename_variables(code, renames)
    assert _printed(renamed) == _printed(code), renamed
    assert not code_names.read_names(renamed).names & set(renames)


def test_step_code_keeps_apart_from_names_inside_nested_f_strings():
    """A frame called like a module or builtin that a nested f-string's field
    reads: the field reads the module or builtin under another name."""
    code = f"{DF_OLD}['a'] = f\"{{f'{{len(pd.__name__)}}'}} {{DF_OLD_TEXT}}\""
    kept = keep_apart_from_frames(code, ["pd", "len"])
    assert kept.splitlines()[:2] == ["from builtins import len as len_1", "import pandas"]
    assert kept.splitlines()[2] == f"{DF_OLD}['a'] = f\"{{f'{{len_1(pandas.__name__)}}'}} {{DF_OLD_TEXT}}\""


def test_keep_apart_leaves_what_the_users_names_mean():
    import pandas

    held = {"pd": pandas, "str": str, "len": 3, "column_name": "mine", "fig": {}}
    code = f"import pandas as pd\nfor column_name in [1]:\n    {DF_NEW} = pd.Series([str(len)])\nfig"
    kept = keep_apart_from_frames(code, held)
    assert kept == (f"from builtins import len as len_1\nimport pandas as pd\nfor column_name_1 in [1]:\n"
                    f"    {DF_NEW} = pd.Series([str(len_1)])\nfig")
