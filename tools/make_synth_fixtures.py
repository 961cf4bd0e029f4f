#!/usr/bin/python3
"""Writes the voice model archives the synthesizer tests use.

Usage: make_synth_fixtures.py OUT_DIR ONNX_DIR

echo.qlm      style 0 ("talk"), style 7 ("streaming_talk", inner voice 5):
              the arithmetic predictors of ONNX_DIR, phoneme_length =
              (phoneme_list + speaker_id) / 10 and f0_list = sum of the lists +
              speaker_id + length, and a decoder that echoes f0: every frame's
              f0 repeated 256 times. The streaming domain uses the arithmetic
              feature generator and renderer.
faulty.qlm    talk styles 10 to 14 (inner voices 0 to 4) whose models misbehave by
              inner voice: 1 duration one value short, 2 intonation one value
              short, 3 a decoder wave of one sample per frame, 4 NaN lengths and
              +inf pitches; 0 behaves like echo.qlm.
"""

import json
import os
import sys
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo_voice"))

from _onnx_graph import F, I64, Graph, tensor  # noqa: E402

SAMPLES_PER_FRAME = 256
DATE = (2024, 1, 1, 0, 0, 0)
INTONATION_LISTS = ("vowel_phoneme_list", "consonant_phoneme_list", "start_accent_list",
                    "end_accent_list", "start_accent_phrase_list", "end_accent_phrase_list")


def speaker_is(g, value):
    """1.0 when speaker_id equals `value`, else 0.0 (a scalar)."""
    same = g.op("Equal", ["speaker_id", g.const_i64([value])])
    return g.op("ReduceSum", [g.to_float(same)], keepdims=0)


def keep_first(g, values, drop):
    """values[: len - drop] for a scalar float `drop` (0 or 1)."""
    length = g.op("Shape", [values])
    end = g.op("Sub", [length, g.op("Cast", [g.op("Reshape", [drop, g.const_i64([1])])], to=I64)])
    return g.op("Slice", [values, g.const_i64([0]), end, g.const_i64([0])])


def poison(g, values, value, speaker):
    """values + value × 0 ... where speaker matches: NaN and inf need a Where."""
    mask = g.op("Equal", ["speaker_id", g.const_i64([speaker])])
    filled = g.op("Add", [g.op("Mul", [values, g.const(0.0)]), g.const(value)])
    return g.op("Where", [mask, filled, values])


def duration(faulty):
    g = Graph("synth_predict_duration")
    s = g.op("Add", [g.to_float("phoneme_list"), g.to_float("speaker_id")])
    lengths = g.op("Div", [s, g.const(10.0)])
    if faulty:
        lengths = keep_first(g, lengths, speaker_is(g, 1))
        lengths = poison(g, lengths, float("nan"), 4)
    g.op("Identity", [lengths], out="phoneme_length")
    return g.model_bytes([tensor("phoneme_list", I64, ["n"]), tensor("speaker_id", I64, [1])],
                         [tensor("phoneme_length", F, ["n"])])


def intonation(faulty):
    g = Graph("synth_predict_intonation")
    total = INTONATION_LISTS[0]
    for name in INTONATION_LISTS[1:] + ("speaker_id", "length"):
        total = g.op("Add", [total, name])
    f0 = g.to_float(total)
    if faulty:
        f0 = keep_first(g, f0, speaker_is(g, 2))
        f0 = poison(g, f0, float("inf"), 4)
    g.op("Identity", [f0], out="f0_list")
    inputs = [tensor("length", I64, [])]
    inputs += [tensor(name, I64, ["n"]) for name in INTONATION_LISTS]
    inputs.append(tensor("speaker_id", I64, [1]))
    return g.model_bytes(inputs, [tensor("f0_list", F, ["n"])])


def echo_decode(faulty):
    g = Graph("synth_echo_decode")
    flat = g.op("Reshape", ["f0", g.const_i64([-1])])
    unused = g.op("Mul", [g.op("ReduceSum", ["phoneme"], keepdims=0), g.const(0.0)])
    unused = g.op("Add", [unused, g.op("ReduceSum", [g.to_float("speaker_id")], keepdims=0)])
    flat = g.op("Add", [flat, g.op("Mul", [unused, g.const(0.0)])])
    column = g.op("Unsqueeze", [flat, g.const_i64([1])])
    frames = g.op("Expand", [column, g.const_i64([1, SAMPLES_PER_FRAME])])
    wave = g.op("Reshape", [frames, g.const_i64([-1])])
    if faulty:
        mask = g.op("Equal", ["speaker_id", g.const_i64([3])])
        wave = g.op("If", [g.op("Squeeze", [mask, g.const_i64([0])])],
                    then_branch=branch("short", flat), else_branch=branch("full", wave))
    g.op("Identity", [wave], out="wave")
    inputs = [tensor("f0", F, ["n", 1]), tensor("phoneme", F, ["n", 45]),
              tensor("speaker_id", I64, [1])]
    return g.model_bytes(inputs, [tensor("wave", F, ["m"])])


def branch(name, value):
    from onnx import helper
    out = f"{name}_out"
    node = helper.make_node("Identity", [value], [out])
    return helper.make_graph([node], name, [], [tensor(out, F, ["m"])])


def read(onnx_dir, name):
    with open(os.path.join(onnx_dir, name + ".onnx"), "rb") as f:
        return f.read()


def write_archive(path, domains, styles):
    manifest = {"qlm_format_version": 2, "id": domains.pop("id"), "metas_filename": "metas.json"}
    entries = []
    for key, (operations, style_map) in domains.items():
        record = {}
        for operation, model in operations.items():
            name = f"{key}/{operation}.onnx"
            record[operation] = {"type": "onnx", "filename": name}
            entries.append((name, model))
        record["style_id_to_inner_voice_id"] = style_map
        manifest[key] = record
    metas = [{"name": "合成試験", "styles": styles, "version": "0.1.0",
              "speaker_uuid": "7c1d2e3f-4a5b-4c6d-8e7f-901a2b3c4d5e", "order": 0}]
    head = [("manifest.json", json.dumps(manifest, ensure_ascii=False).encode()),
            ("metas.json", json.dumps(metas, ensure_ascii=False).encode())]
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in head + entries:
            info = zipfile.ZipInfo(name, date_time=DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)


def main():
    out_dir, onnx_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    talk = {"predict_duration": duration(False), "predict_intonation": intonation(False),
            "decode": echo_decode(False)}
    streaming = {"predict_duration": duration(False), "predict_intonation": intonation(False),
                 "generate_full_intermediate": read(onnx_dir, "generate_full_intermediate"),
                 "render_audio_segment": read(onnx_dir, "render_audio_segment")}
    write_archive(os.path.join(out_dir, "echo.qlm"),
                  {"id": "2b3c4d5e-6f70-4182-93a4-b5c6d7e8f901",
                   "talk": (talk, {"0": 0}), "streaming_talk": (streaming, {"7": 5})},
                  [{"id": 0, "name": "エコー", "type": "talk", "order": 0},
                   {"id": 7, "name": "ストリーミング", "type": "streaming_talk", "order": 1}])
    faulty = {"predict_duration": duration(True), "predict_intonation": intonation(True),
              "decode": echo_decode(True)}
    write_archive(os.path.join(out_dir, "faulty.qlm"),
                  {"id": "3c4d5e6f-7081-4293-a4b5-c6d7e8f90a1b",
                   "talk": (faulty, {str(10 + i): i for i in range(5)})},
                  [{"id": 10 + i, "name": f"故障{i}", "type": "talk", "order": i}
                   for i in range(5)])


if __name__ == "__main__":
    main()
