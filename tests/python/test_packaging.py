"""The package as distributions carry it: `pip wheel` of the checkout gives one wheel
for CPython's stable ABI (3.10 and later) holding the package, its stubs, and beside
the extension the dictionary compiler and the ONNX Runtime library under its default
name; the source distribution holds what building it needs and no more; both carry
the runtime's notices; every place that reports the version agrees with VERSION."""

import importlib.metadata
import os
import pathlib
import re
import subprocess
import sys
import tarfile
import zipfile

import pytest

import quorlith_core

SOURCE = os.environ.get("QL_SOURCE_DIR")
BUILD = os.environ.get("QL_BUILD_DIR")
NOTICES = "THIRD_PARTY_NOTICES.txt"
needs_checkout = pytest.mark.skipif(not (SOURCE and BUILD), reason="needs the checkout and its build tree")


def source_version():
    return pathlib.Path(SOURCE, "VERSION").read_text().strip()


def build_env():
    env = dict(os.environ, QUORLITH_CMAKE_BUILD_DIR=BUILD, QUORLITH_ONNXRUNTIME=os.environ["QL_ONNXRUNTIME"])
    env.pop("LD_PRELOAD", None)  # the build tools are not run under a sanitizer
    return env


def assert_no_metadata_in_sources():
    # setuptools' metadata stays in the build tree, out of the sources.
    assert not [*pathlib.Path(SOURCE).glob("*.egg-info"), *pathlib.Path(SOURCE, "src", "python").glob("*.egg-info")]


@needs_checkout
def test_versions_agree():
    version = source_version()
    assert re.fullmatch(r"\d+\.\d+\.\d+", version)
    assert quorlith_core.__version__ == version
    assert quorlith_core._native.__version__ == version  # the core's version text
    assert importlib.metadata.version("quorlith_core") == version


@needs_checkout
def test_the_notices_name_the_pinned_runtime():
    pinned = re.search(r'^ORT_VERSION = "([^"]+)"$', pathlib.Path(SOURCE, "setup.py").read_text(), re.M)
    notices = pathlib.Path(SOURCE, NOTICES).read_text()
    assert f"Version:   {pinned.group(1)} " in notices
    assert "Licence:   MIT\n" in notices
    assert notices.count("Copyright (c) Microsoft Corporation\n") == 2
    assert "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND" in notices


@needs_checkout
def test_pip_wheel_gives_one_abi3_wheel(tmp_path):
    result = subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--quiet", "--no-build-isolation", "--no-deps",
         "--no-index", "--no-cache-dir", "--wheel-dir", str(tmp_path), SOURCE],
        env=build_env(), capture_output=True, text=True, timeout=600,
    )
    assert result.returncode == 0, result.stderr
    version = source_version()
    wheels = list(tmp_path.iterdir())
    assert [w.name for w in wheels] == [f"quorlith_core-{version}-cp310-abi3-linux_x86_64.whl"]

    with zipfile.ZipFile(wheels[0]) as wheel:
        names = set(wheel.namelist())
        for name in ["__init__.py", "_models.py", "blocking.py", "asyncio.py", "py.typed",
                     "_native.pyi", "blocking.pyi", "asyncio.pyi", "_native.abi3.so",
                     "libquorlith_onnxruntime.so", "ql_mecab_dict_index"]:
            assert "quorlith_core/" + name in names, name
        helper = wheel.getinfo("quorlith_core/ql_mecab_dict_index")
        assert (helper.external_attr >> 16) & 0o111, "the dictionary compiler is not executable"
        info = f"quorlith_core-{version}.dist-info/"
        tags = wheel.read(info + "WHEEL").decode()
        assert "Tag: cp310-abi3-linux_x86_64" in tags.splitlines()
        assert "Root-Is-Purelib: false" in tags.splitlines()
        metadata = wheel.read(info + "METADATA").decode().splitlines()
        assert f"Version: {version}" in metadata
        assert f"License-File: {NOTICES}" in metadata
        assert wheel.read(info + NOTICES) == pathlib.Path(SOURCE, NOTICES).read_bytes()
    assert_no_metadata_in_sources()


def build_inputs(top: pathlib.Path):
    """The files below src/ and examples/ that the CMake project builds from."""
    found = set()
    for folder in ["src", "examples"]:
        for path in (top / folder).rglob("*"):
            parts = path.relative_to(top).parts
            if path.is_file() and "__pycache__" not in parts and not any(p.endswith(".egg-info") for p in parts):
                found.add("/".join(parts))
    return found


@needs_checkout
def test_the_source_distribution_holds_the_build_inputs(tmp_path):
    # A fresh tree for setuptools' metadata: the file list it keeps there from an
    # earlier run would be added to the archive.
    env = dict(build_env(), QUORLITH_CMAKE_BUILD_DIR=str(tmp_path / "tree"))
    result = subprocess.run(
        [sys.executable, "-m", "build", "--sdist", "--no-isolation", "--outdir", str(tmp_path / "dist"), SOURCE],
        env=env, capture_output=True, text=True, timeout=300,
    )
    assert result.returncode == 0, result.stdout + result.stderr
    version = source_version()
    archives = list((tmp_path / "dist").iterdir())
    assert [a.name for a in archives] == [f"quorlith_core-{version}.tar.gz"]
    top = f"quorlith_core-{version}/"
    with tarfile.open(archives[0]) as sdist:
        members = sdist.getmembers()
        assert all(m.name.startswith(top) or m.name == top[:-1] for m in members)
        files = {m.name[len(top):] for m in members if m.isfile()}
        metadata = sdist.extractfile(top + "PKG-INFO").read().decode().splitlines()
        notices = sdist.extractfile(top + NOTICES).read()

    for name in ["CMakeLists.txt", "VERSION", NOTICES, "pyproject.toml", "setup.py", "README.md", "PKG-INFO"]:
        assert name in files, name
    missing = build_inputs(pathlib.Path(SOURCE)) - files
    assert not missing, sorted(missing)
    for name in files:
        first = name.split("/")[0]
        assert first in {"src", "examples"} or "/" not in name, name
        assert "__pycache__" not in name and not name.endswith(".pyc"), name
    assert f"Version: {version}" in metadata
    assert f"License-File: {NOTICES}" in metadata
    assert notices == pathlib.Path(SOURCE, NOTICES).read_bytes()
    assert_no_metadata_in_sources()
