#!/usr/bin/python3
"""Writes two talk voice models of about 100 MB for bench/voice_model_load: the same
entries stored (load_stored.qlm) and deflated (load_deflated.qlm). The decoder carries
six 2048x2048 float32 layers that its output depends on, so the runtime keeps them.
Usage: make_load_bench_model.py OUT_DIR
"""
import json
import os
import sys
import tempfile
import zipfile

import numpy as np
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_onnx_fixtures as fx  # noqa: E402

LAYERS = 6
WIDTH = 2048
MODEL_ID = "5b0c1d2e-3f40-4152-8364-758697a8b9ca"


def big_decode(out_dir):
    g = fx.Graph()
    frames = g.repeat_frames(g.frame_values("f0", "phoneme", "speaker_id"))
    wave = g.op("Reshape", [frames, g.const_i64([-1])])
    # A row that depends on the input, through every layer, times zero.
    total = g.op("ReduceSum", [wave], keepdims=0)
    h = g.op("Expand", [g.op("Reshape", [total, g.const_i64([1, 1])]), g.const_i64([1, WIDTH])])
    rng = np.random.default_rng(7)
    for i in range(LAYERS):
        w = (rng.standard_normal((WIDTH, WIDTH)) / WIDTH).astype(np.float32)
        name = "layer%d" % i
        g.inits.append(numpy_helper.from_array(w, name))
        h = g.op("Tanh", [g.op("MatMul", [h, name])])
    tail = g.op("Mul", [g.op("ReduceSum", [h], keepdims=0), g.const_f32(0.0)])
    g.op("Add", [wave, tail], out="wave")
    fx.save(out_dir, "decode", g, fx.decoder_inputs(),
            [fx.tensor("wave", TensorProto.FLOAT, ["m"])])


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as onnx_dir:
        fx.predict_duration(onnx_dir)
        fx.predict_intonation(onnx_dir)
        big_decode(onnx_dir)
        models = {}
        for name in ("predict_duration", "predict_intonation", "decode"):
            with open(os.path.join(onnx_dir, name + ".onnx"), "rb") as f:
                models[name + ".onnx"] = f.read()
    manifest = {
        "qlm_format_version": 2,
        "id": MODEL_ID,
        "metas_filename": "metas.json",
        "talk": {
            "predict_duration": {"type": "onnx", "filename": "predict_duration.onnx"},
            "predict_intonation": {"type": "onnx", "filename": "predict_intonation.onnx"},
            "decode": {"type": "onnx", "filename": "decode.onnx"},
            "style_id_to_inner_voice_id": {"0": 0},
        },
    }
    metas = [{"name": "負荷", "styles": [{"id": 0, "name": "ノーマル", "type": "talk"}],
              "version": "0.1.0", "speaker_uuid": "5b0c1d2e-0000-4000-8000-000000000001"}]
    for name, method in (("load_stored.qlm", zipfile.ZIP_STORED),
                         ("load_deflated.qlm", zipfile.ZIP_DEFLATED)):
        with zipfile.ZipFile(os.path.join(out_dir, name), "w", method) as z:
            z.writestr("manifest.json", json.dumps(manifest))
            z.writestr("metas.json", json.dumps(metas, ensure_ascii=False))
            for entry, data in models.items():
                z.writestr(entry, data)


if __name__ == "__main__":
    main()
