"""What the tests' child interpreters build from: a CPU synthesizer with the demo
voice loaded, from the environment the tests run in."""

import os

from quorlith_core.blocking import Onnxruntime, OpenJtalk, Synthesizer, VoiceModelFile


def synthesizer(open_jtalk=None):
    if open_jtalk is None:
        open_jtalk = OpenJtalk(os.environ["QL_DICT_DIR"])
    made = Synthesizer(Onnxruntime.load_once(), open_jtalk, acceleration_mode="CPU", cpu_num_threads=1)
    with VoiceModelFile.open(os.path.join(os.environ["QL_FIXTURE_DIR"], "demo.qlm")) as model:
        made.load_voice_model(model)
    return made
