"""The demo voice's talk domain: tiny models that make sense to a listener.

  predict_duration    a length per phoneme from a table: pauses longest, then
                      vowels, then consonants
  predict_intonation  log-f0 5.75 on the accent's high moras (from the phrase's
                      second mora, or its first when the accent is on it, up to the
                      accent nucleus), 5.45 on a low first mora and 5.35 after the
                      nucleus, so that the voice steps down where the accent falls;
                      0 for pau, cl and devoiced vowels
  decode              a harmonic sound at exp(f0) Hz, 256 samples per frame, whose
                      harmonic weights come from the frame's phoneme (so each vowel
                      has its own timbre); silence where f0 is 0
"""

import math

import numpy as np

from _onnx_graph import F, I64, Graph, tensor

PHONEMES = ("pau A E I N O U a b by ch cl d dy e f g gw gy h hy i j k kw ky m my n ny o p py r "
            "ry s sh t ts ty u v w y z").split()
VOICED_VOWELS = {"a", "i", "u", "e", "o", "N"}
DEVOICED = {"A", "E", "I", "O", "U"}
SAMPLES_PER_FRAME = 256
RATE = 24000.0
HARMONICS = 10

LOW, HIGH, AFTER_NUCLEUS = 5.45, 5.75, 5.35

# Relative harmonic weights, 1st to 10th, of each voiced vowel.
VOWEL_TIMBRE = {
    "a": [1.0, 0.9, 0.8, 0.7, 0.5, 0.3, 0.2, 0.1, 0.05, 0.05],
    "i": [1.0, 0.2, 0.1, 0.05, 0.05, 0.1, 0.3, 0.4, 0.3, 0.2],
    "u": [1.0, 0.6, 0.2, 0.1, 0.05, 0.02, 0.02, 0.02, 0.01, 0.01],
    "e": [1.0, 0.6, 0.5, 0.2, 0.2, 0.4, 0.3, 0.1, 0.05, 0.05],
    "o": [1.0, 0.9, 0.5, 0.3, 0.1, 0.05, 0.02, 0.02, 0.01, 0.01],
    "N": [1.0, 0.3, 0.05, 0.02, 0.01, 0.01, 0.0, 0.0, 0.0, 0.0],
}
# Consonants: a soft, dull buzz at the mora's pitch.
CONSONANT_TIMBRE = [0.5, 0.2, 0.1, 0.05, 0.02, 0.0, 0.0, 0.0, 0.0, 0.0]
CONSONANT_GAIN = 0.25
OUTPUT_GAIN = 0.5


def phoneme_length(p):
    if p == "pau":
        return 0.35
    if p in VOICED_VOWELS:
        return 0.085 if p == "N" else 0.11
    if p in DEVOICED:
        return 0.06
    if p == "cl":
        return 0.08
    return 0.055


def harmonic_table():
    table = np.zeros((len(PHONEMES), HARMONICS), dtype=np.float32)
    for row, p in enumerate(PHONEMES):
        if p in VOICED_VOWELS:
            weights, gain = VOWEL_TIMBRE[p], 1.0
        elif p in DEVOICED or p in ("pau", "cl"):
            continue
        else:
            weights, gain = CONSONANT_TIMBRE, CONSONANT_GAIN
        w = np.array(weights, dtype=np.float32)
        table[row] = OUTPUT_GAIN * gain * w / w.sum()
    return table


def speaker_zero(g):
    """0.0 computed from speaker_id, so that every input is used."""
    return g.op("Mul", [g.to_float("speaker_id"), g.const(0.0)])


def predict_duration():
    g = Graph("demo_predict_duration")
    table = g.const([phoneme_length(p) for p in PHONEMES])
    lengths = g.op("Gather", [table, "phoneme_list"], axis=0)
    zero = g.op("ReduceSum", [speaker_zero(g)], keepdims=0)
    g.op("Add", [lengths, zero], out="phoneme_length")
    return g.model_bytes([tensor("phoneme_list", I64, ["n"]), tensor("speaker_id", I64, [1])],
                         [tensor("phoneme_length", F, ["n"])])


INTONATION_LISTS = ("vowel_phoneme_list", "consonant_phoneme_list", "start_accent_list",
                    "end_accent_list", "start_accent_phrase_list", "end_accent_phrase_list")


def predict_intonation():
    g = Graph("demo_predict_intonation")
    axis = g.const_i64(0)
    start = g.op("CumSum", [g.to_float("start_accent_list"), axis])
    end = g.to_float("end_accent_list")
    ended = g.op("Sub", [g.op("CumSum", [end, axis]), end])
    high = g.op("Sub", [start, ended])  # 1 from the accent's start up to its nucleus
    # Every phrase has one nucleus: past it, the nuclei seen equal the phrases begun.
    phrases = g.op("CumSum", [g.to_float("start_accent_phrase_list"), axis])
    after = g.op("Add", [g.op("Sub", [ended, phrases]), g.const(1.0)])
    f0 = g.op("Add", [g.const(LOW), g.op("Mul", [high, g.const(HIGH - LOW)])])
    f0 = g.op("Sub", [f0, g.op("Mul", [after, g.const(LOW - AFTER_NUCLEUS)])])
    voiced = g.const([1.0 if p in VOICED_VOWELS else 0.0 for p in PHONEMES])
    f0 = g.op("Mul", [f0, g.op("Gather", [voiced, "vowel_phoneme_list"], axis=0)])
    unused = g.op("Add", [g.to_float("length"), g.to_float("consonant_phoneme_list")])
    unused = g.op("Add", [unused, g.to_float("end_accent_phrase_list")])
    unused = g.op("Add", [g.op("Mul", [unused, g.const(0.0)]), speaker_zero(g)])
    g.op("Add", [f0, unused], out="f0_list")
    inputs = [tensor("length", I64, [])]
    inputs += [tensor(name, I64, ["n"]) for name in INTONATION_LISTS]
    inputs.append(tensor("speaker_id", I64, [1]))
    return g.model_bytes(inputs, [tensor("f0_list", F, ["n"])])


def upsample(g, rows):
    """(n, c) per frame -> (n * 256, c) per sample, linear between frame centres."""
    image = g.op("Unsqueeze", [g.op("Transpose", [rows], perm=[1, 0]), g.const_i64([0, 2])])
    scales = g.const([1.0, 1.0, 1.0, float(SAMPLES_PER_FRAME)])
    wide = g.op("Resize", [image, "", scales], mode="linear",
                coordinate_transformation_mode="half_pixel")
    flat = g.op("Squeeze", [wide, g.const_i64([0, 2])])
    return g.op("Transpose", [flat], perm=[1, 0])


def decode():
    g = Graph("demo_decode")
    f0 = g.op("Reshape", ["f0", g.const_i64([-1, 1])])
    voiced = g.to_float(g.op("Greater", [f0, g.const(0.0)]))
    hz = g.op("Mul", [g.op("Exp", [f0]), voiced])  # (n, 1)
    weights = g.op("Mul", [g.op("MatMul", ["phoneme", g.const(harmonic_table())]), voiced])
    per_sample = upsample(g, g.op("Concat", [hz, weights], axis=1))  # (L, 1 + K)
    hz_s = g.op("Slice", [per_sample, g.const_i64([0]), g.const_i64([1]), g.const_i64([1])])
    w_s = g.op("Slice", [per_sample, g.const_i64([1]), g.const_i64([1 + HARMONICS]),
                         g.const_i64([1])])
    step = g.op("Mul", [hz_s, g.const(2.0 * math.pi / RATE)])
    phase = g.op("CumSum", [step, g.const_i64(0)])  # (L, 1)
    orders = g.const(np.arange(1, HARMONICS + 1, dtype=np.float32).reshape(1, HARMONICS))
    partials = g.op("Sin", [g.op("Mul", [phase, orders])])  # (L, K)
    wave = g.op("ReduceSum", [g.op("Mul", [partials, w_s]), g.const_i64([1])], keepdims=0)
    zero = g.op("ReduceSum", [speaker_zero(g)], keepdims=0)
    g.op("Add", [wave, zero], out="wave")
    inputs = [tensor("f0", F, ["n", 1]), tensor("phoneme", F, ["n", len(PHONEMES)]),
              tensor("speaker_id", I64, [1])]
    return g.model_bytes(inputs, [tensor("wave", F, ["m"])])


def domains():
    return [{
        "key": "talk",
        "styles": [{"id": 0, "name": "ノーマル", "type": "talk", "order": 0}],
        "models": {
            "predict_duration": predict_duration(),
            "predict_intonation": predict_intonation(),
            "decode": decode(),
        },
        "style_id_to_inner_voice_id": {"0": 0},
    }]
