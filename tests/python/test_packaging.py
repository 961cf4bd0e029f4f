"""`pip wheel` of the checkout gives one wheel for CPython's stable ABI (3.10 and
later) holding the package, its stubs, and beside the extension the dictionary
compiler and the ONNX Runtime library under its default name."""

import os
import pathlib
import subprocess
import sys
import zipfile

import pytest

SOURCE = os.environ.get("QL_SOURCE_DIR")
BUILD = os.environ.get("QL_BUILD_DIR")


@pytest.mark.skipif(not (SOURCE and BUILD), reason="needs the checkout and its build tree")
def test_pip_wheel_gives_one_abi3_wheel(tmp_path):
    env = dict(os.environ, QUORLITH_CMAKE_BUILD_DIR=BUILD, QUORLITH_ONNXRUNTIME=os.environ["QL_ONNXRUNTIME"])
    env.pop("LD_PRELOAD", None)  # the build tools are not run under a sanitizer
    result = subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "--quiet", "--no-build-isolation", "--no-deps",
         "--no-index", "--no-cache-dir", "--wheel-dir", str(tmp_path), SOURCE],
        env=env, capture_output=True, text=True, timeout=600,
    )
    assert result.returncode == 0, result.stderr
    wheels = list(tmp_path.iterdir())
    assert [w.name for w in wheels] == ["quorlith_core-0.17.1-cp310-abi3-linux_x86_64.whl"]

    with zipfile.ZipFile(wheels[0]) as wheel:
        names = set(wheel.namelist())
        for name in ["__init__.py", "_models.py", "blocking.py", "asyncio.py", "py.typed",
                     "_native.pyi", "blocking.pyi", "asyncio.pyi", "_native.abi3.so",
                     "libquorlith_onnxruntime.so", "ql_mecab_dict_index"]:
            assert "quorlith_core/" + name in names, name
        helper = wheel.getinfo("quorlith_core/ql_mecab_dict_index")
        assert (helper.external_attr >> 16) & 0o111, "the dictionary compiler is not executable"
        tags = wheel.read("quorlith_core-0.17.1.dist-info/WHEEL").decode()
        assert "Tag: cp310-abi3-linux_x86_64" in tags.splitlines()
        assert "Root-Is-Purelib: false" in tags.splitlines()
    # setuptools' metadata stays in the build tree, out of the sources.
    assert not [*pathlib.Path(SOURCE).glob("*.egg-info"), *pathlib.Path(SOURCE, "src", "python").glob("*.egg-info")]
