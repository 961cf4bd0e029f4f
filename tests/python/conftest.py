"""Shared helpers of the Python tests. They run against the installed package."""

import asyncio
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


@pytest.fixture(scope="session")
def probe():
    """The test-only extension over the binding's own mechanisms."""
    sys.path.insert(0, os.environ["QL_PROBE_DIR"])
    try:
        import _ql_probe
    finally:
        sys.path.pop(0)
    return _ql_probe


def with_helpers(code: str) -> str:
    """`code` for run_python, with blocking_helpers importable."""
    here = os.path.dirname(os.path.abspath(__file__))
    return f"import sys\nsys.path.insert(0, {here!r})\n" + textwrap.dedent(code)

PROBE_IMPORT = """
import os, sys
sys.path.insert(0, os.environ["QL_PROBE_DIR"])
import _ql_probe as probe
"""


# The demo voice: style 0 talks through the talk decoder, style 1 only through the
# streaming models, style 6000 sings.
TALK_STYLE = 0
STREAMING_STYLE = 1
SING_STYLE = 6000


@pytest.fixture(scope="session")
def demo_voice_path():
    return os.path.join(os.environ["QL_FIXTURE_DIR"], "demo.qlm")


@pytest.fixture(scope="session")
def blocking_runtime():
    from quorlith_core.blocking import Onnxruntime

    return Onnxruntime.load_once()


@pytest.fixture(scope="session")
def blocking_open_jtalk(dict_dir):
    from quorlith_core.blocking import OpenJtalk

    return OpenJtalk(dict_dir)


def make_blocking_synthesizer(runtime, open_jtalk, voice_path):
    """A CPU synthesizer (one thread per session) with the demo voice loaded."""
    from quorlith_core.blocking import Synthesizer, VoiceModelFile

    synthesizer = Synthesizer(runtime, open_jtalk, acceleration_mode="CPU", cpu_num_threads=1)
    with VoiceModelFile.open(voice_path) as model:
        synthesizer.load_voice_model(model)
    return synthesizer


@pytest.fixture(scope="session")
def shared_synthesizer(blocking_runtime, blocking_open_jtalk, demo_voice_path):
    """One synthesizer for the tests that neither close it nor change its models."""
    return make_blocking_synthesizer(blocking_runtime, blocking_open_jtalk, demo_voice_path)


@pytest.fixture
def synthesizer(blocking_runtime, blocking_open_jtalk, demo_voice_path):
    """A synthesizer of the test's own, closed at the end."""
    made = make_blocking_synthesizer(blocking_runtime, blocking_open_jtalk, demo_voice_path)
    yield made
    made.close()


def outcome(value):
    """The value of a blocking call, or of an asyncio one once awaited."""
    if type(value).__name__ == "Coroutine":
        return asyncio.run(value)
    return value


def causes(error):
    """The messages of an error's causes, outermost first."""
    chain = []
    while error.__cause__ is not None:
        error = error.__cause__
        chain.append(str(error))
    return chain
