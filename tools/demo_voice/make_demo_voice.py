#!/usr/bin/python3
"""Assembles the "demo" voice model archive from per-domain model modules.

Usage: make_demo_voice.py OUT_FILE

Every module beside this file whose name does not start with "_" and that
defines `domains()` contributes to the archive; adding a domain means adding one
such module, nothing else. `domains()` returns a list of dicts, one per
inference domain the module provides:

    {
        "key": "talk",                  # the manifest key: "talk", "streaming_talk",
                                        # "singing_teacher" or "frame_decode"
        "styles": [{"id": 0, "name": "ノーマル", "type": "talk", "order": 0}],
        "models": {"predict_duration": b"...", ...},   # ONNX bytes per operation key
        "style_id_to_inner_voice_id": {"0": 0},        # optional
    }

`models` holds every operation of the domain, keyed as in the manifest. The
styles of all modules belong to the one demo speaker; a style listed by two
domains (a "sing" style of singing_teacher and frame_decode) must be listed
identically. Models are stored as "<key>/<operation>.onnx". Everything is
deterministic: the same sources give the same archive bytes.
"""

import importlib
import json
import os
import sys
import zipfile

sys.dont_write_bytecode = True

MODEL_ID = "8f6c1e2a-4b3d-4e5f-9a7b-1c2d3e4f5a6b"
SPEAKER_UUID = "5e0d3a7c-1f2b-4c6d-8e9f-0a1b2c3d4e5f"
DOMAIN_ORDER = ("talk", "streaming_talk", "singing_teacher", "frame_decode")
DATE = (2024, 1, 1, 0, 0, 0)


def domain_modules():
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    names = sorted(f[:-3] for f in os.listdir(here)
                   if f.endswith(".py") and not f.startswith("_") and f != os.path.basename(__file__))
    modules = [importlib.import_module(name) for name in names]
    return [m for m in modules if hasattr(m, "domains")]


def collect_domains():
    by_key = {}
    for module in domain_modules():
        for domain in module.domains():
            key = domain["key"]
            if key not in DOMAIN_ORDER:
                raise SystemExit(f"{module.__name__}: unknown domain key {key!r}")
            if key in by_key:
                raise SystemExit(f"{module.__name__}: domain {key!r} given twice")
            by_key[key] = domain
    return [by_key[key] for key in DOMAIN_ORDER if key in by_key]


def merged_styles(domains):
    styles = {}
    for domain in domains:
        for style in domain["styles"]:
            known = styles.get(style["id"])
            if known is not None and known != style:
                raise SystemExit(f"style {style['id']} is listed differently by two domains")
            styles[style["id"]] = style
    return sorted(styles.values(), key=lambda s: s["id"])


def main():
    out_file = sys.argv[1]
    domains = collect_domains()
    manifest = {"qlm_format_version": 2, "id": MODEL_ID, "metas_filename": "metas.json"}
    entries = []
    for domain in domains:
        key = domain["key"]
        record = {}
        for operation, model in domain["models"].items():
            name = f"{key}/{operation}.onnx"
            record[operation] = {"type": "onnx", "filename": name}
            entries.append((name, model))
        if "style_id_to_inner_voice_id" in domain:
            record["style_id_to_inner_voice_id"] = domain["style_id_to_inner_voice_id"]
        manifest[key] = record
    metas = [{
        "name": "デモ",
        "styles": merged_styles(domains),
        "version": "0.1.0",
        "speaker_uuid": SPEAKER_UUID,
        "order": 0,
    }]
    head = [("manifest.json", json.dumps(manifest, ensure_ascii=False, indent=2).encode()),
            ("metas.json", json.dumps(metas, ensure_ascii=False, indent=2).encode())]
    os.makedirs(os.path.dirname(os.path.abspath(out_file)), exist_ok=True)
    partial = out_file + ".part"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in head + entries:
            info = zipfile.ZipInfo(name, date_time=DATE)
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    os.replace(partial, out_file)


if __name__ == "__main__":
    main()
