"""The demo voice's singing domains: a teacher that sings each note's key and a
decoder that sounds it with the phoneme's timbre.

  predict_sing_consonant_length  a few frames for a note whose mora has a consonant
                                 (sibilants longest, plosives shortest), 0 otherwise
  predict_sing_f0                the note's key in Hz (440 Hz at key 69), gliding over
                                 about 9 frames between neighbouring notes; 0 on rests
  predict_sing_volume            an envelope per phoneme (vowels loud, consonants soft,
                                 pauses silent), smoothed over 5 frames
  sf_decode                      a harmonic tone at f0 Hz, 256 samples per frame, with
                                 the harmonic weights of the frame's phoneme (those of
                                 the talk decoder) scaled by the frame's volume

One style, of type "sing", serves both domains.
"""

import numpy as np

from _onnx_graph import F, I64, Graph, tensor
from talk import HARMONICS, PHONEMES, RATE, VOICED_VOWELS, DEVOICED, harmonic_table, upsample

import math

SING_STYLE = {"id": 6000, "name": "ハミング", "type": "sing", "order": 1}
GLIDE_FRAMES = 9
ENVELOPE_FRAMES = 5

LONG_CONSONANTS = {"s", "sh", "ts", "ch", "z", "j", "h", "f", "hy"}
SHORT_CONSONANTS = {"p", "py", "t", "ty", "k", "ky", "kw", "b", "by", "d", "dy", "g", "gy", "gw"}


def consonant_frames(p):
    if p in LONG_CONSONANTS:
        return 6
    if p in SHORT_CONSONANTS:
        return 3
    return 4


def envelope(p):
    if p in VOICED_VOWELS:
        return 0.9
    if p in DEVOICED:
        return 0.3
    if p in ("pau", "cl"):
        return 0.0
    return 0.5


def unused_zero_i64(g, names):
    """0 computed from integer inputs, so that every input is used."""
    total = g.const_i64(0)
    for name in names:
        total = g.op("Add", [total, g.op("ReduceSum", [name], keepdims=0)])
    return g.op("Mul", [total, g.const_i64(0)])


def unused_zero_f(g, names):
    total = g.const(0.0)
    for name in names:
        total = g.op("Add", [total, g.op("ReduceSum", [g.to_float(name)], keepdims=0)])
    return g.op("Mul", [total, g.const(0.0)])


def predict_sing_consonant_length():
    g = Graph("demo_predict_sing_consonant_length")
    table = g.const_i64([consonant_frames(p) if p not in VOICED_VOWELS | DEVOICED | {"pau", "cl"}
                         else 0 for p in PHONEMES])
    has = g.op("GreaterOrEqual", ["consonants", g.const_i64(0)])
    index = g.op("Max", ["consonants", g.const_i64(0)])
    lengths = g.op("Where", [has, g.op("Gather", [table, index], axis=0),
                             g.op("Mul", ["consonants", g.const_i64(0)])])
    zero = unused_zero_i64(g, ["vowels", "note_durations", "speaker_id"])
    g.op("Add", [lengths, zero], out="consonant_lengths")
    inputs = [tensor(n, I64, [1, "n"]) for n in ("consonants", "vowels", "note_durations")]
    inputs.append(tensor("speaker_id", I64, [1]))
    return g.model_bytes(inputs, [tensor("consonant_lengths", I64, [1, "n"])])


def smooth(g, x, width):
    """(1, T) -> (1, T): the sum over `width` frames centred on each frame."""
    image = g.op("Unsqueeze", [x, g.const_i64([0])])  # (1, 1, T)
    kernel = g.const(np.ones((1, 1, width), dtype=np.float32))
    half = width // 2
    summed = g.op("Conv", [image, kernel], pads=[half, half])
    return g.op("Squeeze", [summed, g.const_i64([0])])


def predict_sing_f0():
    g = Graph("demo_predict_sing_f0")
    keys = g.to_float("notes")
    voiced = g.to_float(g.op("GreaterOrEqual", ["notes", g.const_i64(0)]))
    semitones = g.op("Div", [g.op("Sub", [keys, g.const(69.0)]), g.const(12.0)])
    hz = g.op("Mul", [g.op("Pow", [g.const(2.0), semitones]), g.const(440.0)])
    hz = g.op("Mul", [hz, voiced])
    # The mean of the voiced frames around each frame: a glide between notes that
    # never drags towards the silence of a rest.
    weight = g.op("Max", [smooth(g, voiced, GLIDE_FRAMES), g.const(1e-3)])
    glided = g.op("Div", [smooth(g, hz, GLIDE_FRAMES), weight])
    f0 = g.op("Mul", [glided, voiced])
    zero = unused_zero_f(g, ["phonemes", "speaker_id"])
    g.op("Add", [f0, zero], out="f0s")
    inputs = [tensor("phonemes", I64, [1, "n"]), tensor("notes", I64, [1, "n"]),
              tensor("speaker_id", I64, [1])]
    return g.model_bytes(inputs, [tensor("f0s", F, [1, "n"])])


def predict_sing_volume():
    g = Graph("demo_predict_sing_volume")
    table = g.const([envelope(p) for p in PHONEMES])
    level = g.op("Gather", [table, "phonemes"], axis=0)  # (1, T)
    volume = g.op("Div", [smooth(g, level, ENVELOPE_FRAMES), g.const(float(ENVELOPE_FRAMES))])
    zero = g.op("Add", [unused_zero_f(g, ["notes", "speaker_id"]),
                        g.op("Mul", [g.op("ReduceSum", ["frame_f0s"], keepdims=0),
                                     g.const(0.0)])])
    g.op("Add", [volume, zero], out="volumes")
    inputs = [tensor("phonemes", I64, [1, "n"]), tensor("notes", I64, [1, "n"]),
              tensor("frame_f0s", F, [1, "n"]), tensor("speaker_id", I64, [1])]
    return g.model_bytes(inputs, [tensor("volumes", F, [1, "n"])])


def sf_decode():
    g = Graph("demo_sf_decode")
    phonemes = g.op("Squeeze", ["frame_phonemes", g.const_i64([0])])  # (T)
    hz = g.op("Reshape", ["frame_f0s", g.const_i64([-1, 1])])  # (T, 1)
    volume = g.op("Reshape", ["frame_volumes", g.const_i64([-1, 1])])
    voiced = g.to_float(g.op("Greater", [hz, g.const(0.0)]))
    weights = g.op("Gather", [g.const(harmonic_table()), phonemes], axis=0)  # (T, K)
    weights = g.op("Mul", [g.op("Mul", [weights, volume]), voiced])
    per_sample = upsample(g, g.op("Concat", [hz, weights], axis=1))  # (L, 1 + K)
    hz_s = g.op("Slice", [per_sample, g.const_i64([0]), g.const_i64([1]), g.const_i64([1])])
    w_s = g.op("Slice", [per_sample, g.const_i64([1]), g.const_i64([1 + HARMONICS]),
                         g.const_i64([1])])
    step = g.op("Mul", [hz_s, g.const(2.0 * math.pi / RATE)])
    phase = g.op("CumSum", [step, g.const_i64(0)])  # (L, 1)
    orders = g.const(np.arange(1, HARMONICS + 1, dtype=np.float32).reshape(1, HARMONICS))
    partials = g.op("Sin", [g.op("Mul", [phase, orders])])
    wave = g.op("ReduceSum", [g.op("Mul", [partials, w_s]), g.const_i64([1])], keepdims=0)
    wave = g.op("Add", [wave, unused_zero_f(g, ["speaker_id"])])
    g.op("Unsqueeze", [wave, g.const_i64([0])], out="wav")
    inputs = [tensor("frame_phonemes", I64, [1, "n"]), tensor("frame_f0s", F, [1, "n"]),
              tensor("frame_volumes", F, [1, "n"]), tensor("speaker_id", I64, [1])]
    return g.model_bytes(inputs, [tensor("wav", F, [1, "m"])])


def domains():
    return [{
        "key": "singing_teacher",
        "styles": [SING_STYLE],
        "models": {
            "predict_sing_consonant_length": predict_sing_consonant_length(),
            "predict_sing_f0": predict_sing_f0(),
            "predict_sing_volume": predict_sing_volume(),
        },
        "style_id_to_inner_voice_id": {"6000": 0},
    }, {
        "key": "frame_decode",
        "styles": [SING_STYLE],
        "models": {"sf_decode": sf_decode()},
        "style_id_to_inner_voice_id": {"6000": 0},
    }]
