"""The type stubs installed with the package describe what the module holds: every
name, every member, and the parameters of every callable with a text signature.
Classes not built yet are checked once they exist."""

import ast
import builtins
import importlib
import pathlib

import pytest

import quorlith_core
import quorlith_core._native as native

PACKAGE = pathlib.Path(quorlith_core.__file__).parent
FLAVOURS = ["blocking", "asyncio"]


def stub(name):
    # Valid for the oldest Python the package supports.
    return ast.parse((PACKAGE / f"{name}.pyi").read_text(encoding="utf-8"), feature_version=(3, 10))


def text_signature_params(text):
    """[(kind, name, has_default)] of a text signature such as "($self, a, *, b=...)"."""
    params, keyword_only = [], False
    for part in (p.strip() for p in text[1:-1].split(",")):
        if not part or part.startswith("$") or part == "/":
            continue
        if part.startswith("**"):
            params.append(("**", part[2:], False))
        elif part.startswith("*"):
            keyword_only = True
            if part != "*":
                params.append(("*", part[1:], False))
        else:
            name, _, default = part.partition("=")
            params.append(("kw" if keyword_only else "pos", name, bool(default)))
    return params


def stub_params(function, drop_first):
    a = function.args
    positional = a.posonlyargs + a.args
    if drop_first:
        positional = positional[1:]
    defaults = [False] * (len(a.posonlyargs + a.args) - len(a.defaults)) + [True] * len(a.defaults)
    defaults = defaults[len(defaults) - len(positional) :]
    params = [("pos", arg.arg, d) for arg, d in zip(positional, defaults)]
    if a.vararg:
        params.append(("*", a.vararg.arg, False))
    params += [("kw", arg.arg, d is not None) for arg, d in zip(a.kwonlyargs, a.kw_defaults)]
    if a.kwarg:
        params.append(("**", a.kwarg.arg, False))
    return params


def is_static(function):
    return any(isinstance(d, ast.Name) and d.id == "staticmethod" for d in function.decorator_list)


def defined_names(body):
    names = {}
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = node
    return names


def check_callable(runtime, node, drop_first):
    signature = getattr(runtime, "__text_signature__", None)
    if signature is not None:
        assert stub_params(node, drop_first) == text_signature_params(signature), node.name


def check_class(runtime, node):
    if "__repr__" not in vars(runtime) and runtime.__name__ != "_ReservedFields":
        return  # not built yet: every other class has its own repr
    members = defined_names(node.body)
    public = {n for n in vars(runtime) if not n.startswith("_")}
    assert public <= set(members), f"{runtime.__name__}: not in the stub: {public - set(members)}"
    for name, member in members.items():
        assert hasattr(runtime, name), f"{runtime.__name__}.{name} is in the stub only"
        if isinstance(member, ast.FunctionDef) and not name.startswith("__"):
            check_callable(getattr(runtime, name), member, drop_first=not is_static(member))
    constructor = members.get("__init__") or members.get("__new__")
    if constructor is not None:
        check_callable(runtime, constructor, drop_first=True)


def test_native_module_stub():
    names = defined_names(stub("_native").body)
    expected = [n for n in native.__all__ if not n.startswith("quorlith_core.")]
    assert sorted(names) == sorted(expected)
    for name, node in names.items():
        runtime = getattr(native, name)
        if isinstance(node, ast.FunctionDef):
            check_callable(runtime, node, drop_first=False)
        elif isinstance(node, ast.ClassDef) and not issubclass(runtime, BaseException):
            check_class(runtime, node)
        elif isinstance(node, ast.ClassDef):
            assert runtime.__bases__ == (getattr(builtins, node.bases[0].id),), name


@pytest.mark.parametrize("flavour", FLAVOURS)
def test_flavour_stub(flavour):
    tree = stub(flavour)
    classes = {n.name: n for n in tree.body if isinstance(n, ast.ClassDef)}
    assert list(classes) == [
        "Synthesizer", "Onnxruntime", "OpenJtalk", "VoiceModelFile", "UserDict", "SynthesisStream"
    ]
    module = importlib.import_module("quorlith_core." + flavour)
    for name in module.__all__:
        check_class(getattr(module, name), classes[name])

