"""The demo voice's streaming domain: the talk domain's predictors, and a feature
generator and a renderer that make the same kind of sound as the talk decoder.

  generate_full_intermediate  80 values per frame: exp(f0) Hz (0 where unvoiced),
                              the frame's 10 harmonic weights, the phase at the
                              frame's first sample (in cycles, from the running sum
                              over the whole utterance), the phoneme one-hot, f0
                              itself, then zeros
  render_audio_segment        each row alone becomes its 256 samples: the harmonics
                              at the row's pitch from the row's phase, read from a
                              sine table, so a frame sounds the same whichever range
                              it is rendered in; the 14 context rows at each end are
                              not needed and come out silent (they are cut anyway),
                              so a range costs what its own frames cost
"""

import numpy as np

from _onnx_graph import F, I64, Graph, tensor
from talk import (HARMONICS, PHONEMES, RATE, SAMPLES_PER_FRAME, harmonic_table,
                  predict_duration, predict_intonation, speaker_zero)

COLUMNS = 80
HZ, WEIGHTS, PHASE = 0, 1, 1 + HARMONICS
ONE_HOT = PHASE + 1
LOG_F0 = ONE_HOT + len(PHONEMES)
ZEROS = COLUMNS - LOG_F0 - 1
TABLE_SIZE = 4096
MARGIN_ROWS = 14
DOUBLE = 11  # TensorProto.DOUBLE


def generate_full_intermediate():
    g = Graph("demo_generate_full_intermediate")
    f0 = g.op("Reshape", ["f0", g.const_i64([-1, 1])])
    voiced = g.to_float(g.op("Greater", [f0, g.const(0.0)]))
    hz = g.op("Mul", [g.op("Exp", [f0]), voiced])  # (n, 1)
    weights = g.op("Mul", [g.op("MatMul", ["phoneme", g.const(harmonic_table())]), voiced])
    # Cycles before each frame, summed in double precision and kept in [0, 1).
    step = g.op("Cast", [g.op("Mul", [hz, g.const(SAMPLES_PER_FRAME / RATE)])], to=DOUBLE)
    cycles = g.op("CumSum", [step, g.const_i64(0)], exclusive=1)
    phase = g.to_float(g.op("Sub", [cycles, g.op("Floor", [cycles])]))
    zeros = g.op("MatMul", ["phoneme", g.const(np.zeros((len(PHONEMES), ZEROS)))])
    spec = g.op("Concat", [hz, weights, phase, "phoneme", f0, zeros], axis=1)
    g.op("Add", [spec, g.op("ReduceSum", [speaker_zero(g)], keepdims=0)], out="spec")
    inputs = [tensor("f0", F, ["n", 1]), tensor("phoneme", F, ["n", len(PHONEMES)]),
              tensor("speaker_id", I64, [1])]
    return g.model_bytes(inputs, [tensor("spec", F, ["n", COLUMNS])])


def column(g, spec, index):
    return g.op("Slice", [spec, g.const_i64([index]), g.const_i64([index + 1]),
                          g.const_i64([1])])


def render_audio_segment():
    g = Graph("demo_render_audio_segment")
    rows = g.op("Slice", ["spec", g.const_i64([MARGIN_ROWS]), g.const_i64([-MARGIN_ROWS]),
                          g.const_i64([0])])  # (m - 28, 80)
    hz = column(g, rows, HZ)
    offsets = g.const((np.arange(SAMPLES_PER_FRAME) / RATE).reshape(1, SAMPLES_PER_FRAME))
    cycles = g.op("Add", [column(g, rows, PHASE), g.op("Mul", [hz, offsets])])  # (m - 28, 256)
    angles = np.arange(TABLE_SIZE + 1) * (2.0 * np.pi / TABLE_SIZE)
    sine = g.const(np.sin(angles))
    rise = g.const(np.append(np.diff(np.sin(angles)), 0.0))
    wave = None
    for harmonic in range(1, HARMONICS + 1):
        c = g.op("Mul", [cycles, g.const(float(harmonic))])
        position = g.op("Mul", [g.op("Sub", [c, g.op("Floor", [c])]), g.const(float(TABLE_SIZE))])
        below = g.op("Floor", [position])
        index = g.op("Cast", [below], to=I64)
        fraction = g.op("Sub", [position, below])
        value = g.op("Add", [g.op("Gather", [sine, index], axis=0),
                             g.op("Mul", [fraction, g.op("Gather", [rise, index], axis=0)])])
        partial = g.op("Mul", [value, column(g, rows, WEIGHTS + harmonic - 1)])
        wave = partial if wave is None else g.op("Add", [wave, partial])
    margin = MARGIN_ROWS * SAMPLES_PER_FRAME
    g.op("Pad", [g.op("Reshape", [wave, g.const_i64([-1])]), g.const_i64([margin, margin])],
         out="wave")
    return g.model_bytes([tensor("spec", F, ["m", COLUMNS])], [tensor("wave", F, ["w"])])


def domains():
    return [{
        "key": "streaming_talk",
        "styles": [{"id": 1, "name": "ストリーミング", "type": "streaming_talk", "order": 1}],
        "models": {
            "predict_duration": predict_duration(),
            "predict_intonation": predict_intonation(),
            "generate_full_intermediate": generate_full_intermediate(),
            "render_audio_segment": render_audio_segment(),
        },
        "style_id_to_inner_voice_id": {"1": 0},
    }]
