"""Shared helpers of the Python tests. They run against the installed package."""

import os
import subprocess
import sys
import textwrap

import pytest


def run_python(code: str, timeout: float = 60) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter of this environment.

    Log levels are cached per target by the logging bridge for the life of the
    process, so tests that depend on logger levels run in their own process."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=timeout,
    )


@pytest.fixture
def python():
    return run_python


@pytest.fixture(scope="session")
def dict_dir():
    return os.environ.get("QL_DICT_DIR", "/var/lib/mecab/dic/open-jtalk/naist-jdic")
