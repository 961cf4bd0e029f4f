"""Builds the native module with CMake.

The extension `quorlith_core._native` (stable ABI, 3.10 and later) is built from
the CMake project of this repository; the install puts beside it the dictionary
compiler program and the ONNX Runtime library under its default file name.

Environment:
  QUORLITH_CMAKE_BUILD_DIR  an existing (or new) CMake build tree to build in,
                            e.g. the tree `scripts/bootstrap` made; default: a
                            tree under setuptools' temporary directory
  QUORLITH_ONNXRUNTIME      the ONNX Runtime library to ship; default: the one
                            `scripts/bootstrap` fetched into the cache
"""

import hashlib
import os
import shutil
import subprocess
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TOP = Path(__file__).resolve().parent
ORT_VERSION = "1.23.2"
# package/bin/napi-v6/linux/x64/libonnxruntime.so.1 of onnxruntime-node 1.23.2
ORT_SHA256 = "733854c3d7ce45256cc1c22cd4a30373247e1f7b7de8f40beab24211ef8e2a76"
RUNTIME_FILENAME = "libquorlith_onnxruntime.so"
DICT_COMPILER = "ql_mecab_dict_index"


def cache_dir() -> Path:
    if os.environ.get("QUORLITH_CACHE"):
        return Path(os.environ["QUORLITH_CACHE"])
    xdg = os.environ.get("XDG_CACHE_HOME") or str(Path.home() / ".cache")
    return Path(xdg) / "quorlith_core"


def runtime_library() -> Path:
    given = os.environ.get("QUORLITH_ONNXRUNTIME")
    path = Path(given) if given else cache_dir() / f"onnxruntime-{ORT_VERSION}" / "libonnxruntime.so.1"
    if not path.is_file():
        raise SystemExit(f"ONNX Runtime library not found: {path} (run scripts/bootstrap)")
    digest = hashlib.sha256(path.read_bytes()).hexdigest()
    if digest != ORT_SHA256:
        raise SystemExit(f"{path}: SHA-256 {digest} does not match the pinned {ORT_SHA256}")
    return path


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        runtime = runtime_library()
        tree = os.environ.get("QUORLITH_CMAKE_BUILD_DIR")
        tree = Path(tree).resolve() if tree else Path(self.build_temp).resolve() / "cmake"
        if not (tree / "CMakeCache.txt").is_file():
            subprocess.run(
                [
                    "cmake", "-S", str(TOP), "-B", str(tree),
                    # -O2, as the tests build: at -O3 GCC 12 reports false
                    # -Wrestrict warnings in std::string, and warnings are errors.
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG",
                    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
                    "-DQUORLITH_TESTS=OFF", "-DQUORLITH_BENCH=OFF", "-DQUORLITH_FUZZ=OFF",
                    f"-DQUORLITH_ONNXRUNTIME={runtime}",
                ],
                check=True,
            )
        jobs = os.environ.get("JOBS") or str(os.cpu_count() or 1)
        subprocess.run(
            ["cmake", "--build", str(tree), "-j", jobs,
             "--target", "quorlith_python", DICT_COMPILER],
            check=True,
        )

        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(tree / "src" / "python" / "_native.abi3.so", target)
        shutil.copyfile(tree / "src" / DICT_COMPILER, target.parent / DICT_COMPILER)
        os.chmod(target.parent / DICT_COMPILER, 0o755)
        shutil.copyfile(runtime, target.parent / RUNTIME_FILENAME)


def build_options():
    options = {"bdist_wheel": {"py_limited_api": "cp310"}}
    tree = os.environ.get("QUORLITH_CMAKE_BUILD_DIR")
    if tree:
        # setuptools' own output stays inside that tree, not in the checkout.
        base = Path(tree).resolve() / "setuptools"
        base.mkdir(parents=True, exist_ok=True)
        options["build"] = {"build_base": str(base)}
        options["egg_info"] = {"egg_base": str(base)}
    return options


setup(
    ext_modules=[Extension("quorlith_core._native", sources=[], py_limited_api=True)],
    cmdclass={"build_ext": CMakeBuild},
    options=build_options(),
)
