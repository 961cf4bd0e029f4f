#!/usr/bin/python3
"""Writes the "bench" voice model archive: the demo voice's domains, styles and
predictors, with models that cost what real ones do. The weights are random (the
voice only buzzes), fixed by a seed, so the same script gives the same archive.

Usage: make_bench_voice.py OUT_FILE

  predict_duration,      the demo's tables, moved by at most 10 % (2 % for the
  predict_intonation     pitch) by a stack of 192-channel convolutions over the
                         phonemes
  decode, sf_decode,     a convolutional vocoder: frames -> 512 channels, two
  render_audio_segment   residual 512-channel convolutions, then four times: 4x
                         nearest upsampling, a convolution halving the channels
                         and a residual one, down to 32 channels at 256 samples per
                         frame, then one channel through tanh. The renderer runs it
                         on every row it is given, context rows included, so a
                         segment costs its own frames plus its 28 rows of context
  generate_full_intermediate
                         frames -> 512 channels, two residual 512-channel
                         convolutions, a projection to the 80 spec columns

The singing teacher's three predictors are the demo's (they are cheap in real voices
too). Model entries are stored, the JSON entries deflated.
"""

import json
import os
import sys
import zipfile

import numpy as np
import onnx

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo_voice"))

from _onnx_graph import F, I64, Graph, tensor  # noqa: E402
import singing  # noqa: E402
import talk  # noqa: E402
from streaming_talk import COLUMNS  # noqa: E402

MODEL_ID = "b3c1a7e2-9d4f-4e21-8a6b-2f0c9e7d5a13"
SPEAKER_UUID = "d41f6c0e-7a2b-4b8d-9e3f-6c5a1b2d3e4f"
DATE = (2024, 1, 1, 0, 0, 0)
PHONEMES = len(talk.PHONEMES)

WIDE = 512  # channels at the frame rate
PREDICTOR = 192  # channels of the predictors
STAGES = 4  # 4x upsampling stages: 4 ** 4 = 256 samples per frame
SAMPLES_PER_FRAME = talk.SAMPLES_PER_FRAME
assert 4 ** STAGES == SAMPLES_PER_FRAME


class Weights:
    """Random weights scaled so that activations keep their size through the stacks."""

    def __init__(self, seed):
        self.rng = np.random.default_rng(seed)

    def conv(self, g, out_ch, in_ch, kernel):
        scale = np.sqrt(2.0 / (in_ch * kernel))
        w = (self.rng.standard_normal((out_ch, in_ch, kernel)) * scale).astype(np.float32)
        b = (self.rng.standard_normal(out_ch) * 0.01).astype(np.float32)
        return g.const(w), g.const(b)


def conv(g, weights, x, in_ch, out_ch, kernel):
    """(1, in_ch, T) -> (1, out_ch, T), same length."""
    w, b = weights.conv(g, out_ch, in_ch, kernel)
    half = kernel // 2
    return g.op("Conv", [x, w, b], pads=[half, half])


def act(g, x):
    return g.op("LeakyRelu", [x], alpha=0.1)


def residual(g, weights, x, channels, kernel=3):
    return g.op("Add", [x, conv(g, weights, act(g, x), channels, channels, kernel)])


def frame_stack(g, weights, x, in_ch):
    """(1, in_ch, T) -> (1, 512, T)."""
    h = conv(g, weights, x, in_ch, WIDE, 5)
    for _ in range(2):
        h = residual(g, weights, h, WIDE)
    return h


def vocoder(g, weights, x, in_ch):
    """(1, in_ch, T) frames -> (T * 256) samples in (-1, 1)."""
    h = frame_stack(g, weights, x, in_ch)
    channels = WIDE
    for _ in range(STAGES):
        h = g.op("Resize", [act(g, h), "", g.const([1.0, 1.0, 4.0])], mode="nearest")
        h = conv(g, weights, h, channels, channels // 2, 3)
        channels //= 2
        h = residual(g, weights, h, channels)
    h = conv(g, weights, act(g, h), channels, 1, 7)
    wave = g.op("Mul", [g.op("Tanh", [h]), g.const(0.5)])
    return g.op("Reshape", [wave, g.const_i64([-1])])


def speaker_zero(g):
    return g.op("ReduceSum", [talk.speaker_zero(g)], keepdims=0)


def decoder_frames(g):
    """f0 (n, 1) and phoneme (n, 45) as (1, 46, n)."""
    rows = g.op("Concat", ["f0", "phoneme"], axis=1)
    return g.op("Unsqueeze", [g.op("Transpose", [rows], perm=[1, 0]), g.const_i64([0])])


DECODER_INPUTS = [tensor("f0", F, ["n", 1]), tensor("phoneme", F, ["n", PHONEMES]),
                  tensor("speaker_id", I64, [1])]


def decode(seed):
    g = Graph("bench_decode")
    wave = vocoder(g, Weights(seed), decoder_frames(g), 1 + PHONEMES)
    g.op("Add", [wave, speaker_zero(g)], out="wave")
    return g.model_bytes(DECODER_INPUTS, [tensor("wave", F, ["m"])])


def generate_full_intermediate(seed):
    g = Graph("bench_generate_full_intermediate")
    weights = Weights(seed)
    h = frame_stack(g, weights, decoder_frames(g), 1 + PHONEMES)
    spec = conv(g, weights, act(g, h), WIDE, COLUMNS, 1)  # (1, 80, n)
    spec = g.op("Transpose", [g.op("Squeeze", [spec, g.const_i64([0])])], perm=[1, 0])
    g.op("Add", [spec, speaker_zero(g)], out="spec")
    return g.model_bytes(DECODER_INPUTS, [tensor("spec", F, ["n", COLUMNS])])


def render_audio_segment(seed):
    g = Graph("bench_render_audio_segment")
    frames = g.op("Unsqueeze", [g.op("Transpose", ["spec"], perm=[1, 0]), g.const_i64([0])])
    g.op("Identity", [vocoder(g, Weights(seed), frames, COLUMNS)], out="wave")
    return g.model_bytes([tensor("spec", F, ["m", COLUMNS])], [tensor("wave", F, ["w"])])


def sf_decode(seed):
    g = Graph("bench_sf_decode")
    one_hot = g.op("OneHot", [g.op("Squeeze", ["frame_phonemes", g.const_i64([0])]),
                              g.const_i64(PHONEMES), g.const([0.0, 1.0])], axis=0)  # (45, T)
    rows = g.op("Concat", [one_hot, "frame_f0s", "frame_volumes"], axis=0)  # (47, T)
    frames = g.op("Unsqueeze", [rows, g.const_i64([0])])
    wave = vocoder(g, Weights(seed), frames, PHONEMES + 2)
    wave = g.op("Add", [wave, singing.unused_zero_f(g, ["speaker_id"])])
    g.op("Unsqueeze", [wave, g.const_i64([0])], out="wav")
    inputs = [tensor("frame_phonemes", I64, [1, "n"]), tensor("frame_f0s", F, [1, "n"]),
              tensor("frame_volumes", F, [1, "n"]), tensor("speaker_id", I64, [1])]
    return g.model_bytes(inputs, [tensor("wav", F, [1, "m"])])


def predictor_stack(g, weights, ids):
    """int64 ids (n) -> (n) in (-1, 1), through 192-channel convolutions."""
    table = (weights.rng.standard_normal((PHONEMES, PREDICTOR)) * 0.5).astype(np.float32)
    rows = g.op("Gather", [g.const(table), ids], axis=0)  # (n, 192)
    h = g.op("Unsqueeze", [g.op("Transpose", [rows], perm=[1, 0]), g.const_i64([0])])
    for _ in range(3):
        h = residual(g, weights, h, PREDICTOR)
    h = conv(g, weights, act(g, h), PREDICTOR, 1, 1)
    return g.op("Tanh", [g.op("Reshape", [h, g.const_i64([-1])])])


def predict_duration(seed):
    g = Graph("bench_predict_duration")
    base = g.op("Gather", [g.const([talk.phoneme_length(p) for p in talk.PHONEMES]),
                           "phoneme_list"], axis=0)
    moved = g.op("Add", [g.const(1.0), g.op("Mul", [predictor_stack(g, Weights(seed),
                                                                    "phoneme_list"),
                                                    g.const(0.1)])])
    g.op("Add", [g.op("Mul", [base, moved]), speaker_zero(g)], out="phoneme_length")
    return g.model_bytes([tensor("phoneme_list", I64, ["n"]), tensor("speaker_id", I64, [1])],
                         [tensor("phoneme_length", F, ["n"])])


def predict_intonation(seed):
    """The demo's pitch, times 1 +- 2 % from the stack over the vowels."""
    model = onnx.load_from_string(talk.predict_intonation())
    for node in model.graph.node:
        for i, name in enumerate(node.output):
            if name == "f0_list":
                node.output[i] = "demo_f0_list"
    g = Graph("bench_predict_intonation")
    g.count = 10_000  # value names apart from the demo graph's
    factor = g.op("Add", [g.const(1.0), g.op("Mul", [predictor_stack(g, Weights(seed),
                                                                     "vowel_phoneme_list"),
                                                     g.const(0.02)])])
    g.op("Mul", ["demo_f0_list", factor], out="f0_list")
    model.graph.node.extend(g.nodes)
    model.graph.initializer.extend(g.inits)
    model.graph.name = g.name
    model.producer_name = "quorlith-bench-voice"
    onnx.checker.check_model(model)
    return model.SerializeToString()


STYLES = {
    "talk": [{"id": 0, "name": "ノーマル", "type": "talk", "order": 0}],
    "streaming_talk": [{"id": 1, "name": "ストリーミング", "type": "streaming_talk", "order": 1}],
}


def domains():
    return [
        ("talk", {"predict_duration": predict_duration(1),
                  "predict_intonation": predict_intonation(2),
                  "decode": decode(3)}, {"0": 0}),
        ("streaming_talk", {"predict_duration": predict_duration(1),
                            "predict_intonation": predict_intonation(2),
                            "generate_full_intermediate": generate_full_intermediate(4),
                            "render_audio_segment": render_audio_segment(5)}, {"1": 0}),
        ("singing_teacher", {
            "predict_sing_consonant_length": singing.predict_sing_consonant_length(),
            "predict_sing_f0": singing.predict_sing_f0(),
            "predict_sing_volume": singing.predict_sing_volume()}, {"6000": 0}),
        ("frame_decode", {"sf_decode": sf_decode(6)}, {"6000": 0}),
    ]


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_bench_voice.py OUT_FILE")
    out_file = sys.argv[1]
    manifest = {"qlm_format_version": 2, "id": MODEL_ID, "metas_filename": "metas.json"}
    entries = []
    for key, models, inner_ids in domains():
        record = {}
        for operation, model in models.items():
            name = f"{key}/{operation}.onnx"
            record[operation] = {"type": "onnx", "filename": name}
            entries.append((name, model))
        record["style_id_to_inner_voice_id"] = inner_ids
        manifest[key] = record
    styles = STYLES["talk"] + STYLES["streaming_talk"] + [singing.SING_STYLE]
    metas = [{"name": "ベンチ", "styles": styles, "version": "0.1.0",
              "speaker_uuid": SPEAKER_UUID, "order": 0}]
    head = [("manifest.json", json.dumps(manifest, ensure_ascii=False, indent=2).encode()),
            ("metas.json", json.dumps(metas, ensure_ascii=False, indent=2).encode())]
    os.makedirs(os.path.dirname(os.path.abspath(out_file)), exist_ok=True)
    partial = out_file + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in head:
            info = zipfile.ZipInfo(name, date_time=DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
        for name, data in entries:
            archive.writestr(zipfile.ZipInfo(name, date_time=DATE), data)
    os.replace(partial, out_file)


if __name__ == "__main__":
    main()
