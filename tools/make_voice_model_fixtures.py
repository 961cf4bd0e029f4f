#!/usr/bin/python3
"""Writes the voice model archives the `model` tests open.

Usage: make_voice_model_fixtures.py OUT_DIR [ONNX_DIR]
       make_voice_model_fixtures.py --bombs OUT_DIR MIB

The well-formed archives come from zipfile; the damaged ones are built byte by byte
(ZipBuilder below) so that each carries exactly one fault. Model entries hold
placeholder bytes (`placeholder_model`); with ONNX_DIR, `loadable.qlm` also carries
the real operation models found there.

With --bombs it writes only the archives whose entries inflate to MIB mebibytes from
about a thousandth of that: one model entry named by the three talk operations, a
manifest and a metas entry padded with white space.
"""

import io
import json
import os
import struct
import sys
import warnings
import zipfile
import zlib

MODEL_ID = "3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f"

TALK = ("predict_duration", "predict_intonation", "decode")
STREAMING_TALK = ("predict_duration", "predict_intonation", "generate_full_intermediate",
                  "render_audio_segment")
SINGING_TEACHER = ("predict_sing_consonant_length", "predict_sing_f0", "predict_sing_volume")
FRAME_DECODE = ("sf_decode",)

# Entry names of the operations. Both talk domains' duration models are one entry.
TALK_FILES = ("duration.onnx", "intonation.onnx", "decode.onnx")
STREAMING_TALK_FILES = ("duration.onnx", "streaming_intonation.onnx",
                        "generate_full_intermediate.onnx", "render_audio_segment.onnx")
SINGING_TEACHER_FILES = ("sing_consonant_length.onnx", "sing_f0.onnx", "sing_volume.onnx")
FRAME_DECODE_FILES = ("sf_decode.onnx",)
MODEL_FILES = sorted(set(TALK_FILES + STREAMING_TALK_FILES + SINGING_TEACHER_FILES +
                         FRAME_DECODE_FILES))
# Entries that are stored rather than deflated.
STORED_MODEL_FILES = {"intonation.onnx", "sing_f0.onnx", "sf_decode.onnx"}

SJIS_NAME = "デコード.onnx"


def placeholder_model(name):
    """The bytes of a model entry in the placeholder archives (the tests compute the same)."""
    return (name + "\n").encode() * 64


def domain(keys, files, style_map=None):
    out = {key: {"type": "onnx", "filename": name} for key, name in zip(keys, files)}
    if style_map is not None:
        out["style_id_to_inner_voice_id"] = style_map
    return out


def full_manifest(talk_files=TALK_FILES, frame_decode_files=FRAME_DECODE_FILES):
    talk = domain(TALK, talk_files, {"0": 0, "1": 1})
    streaming = domain(STREAMING_TALK, STREAMING_TALK_FILES, {"2": 0})
    # The other ways of writing a model file record.
    streaming["predict_intonation"] = ["onnx", STREAMING_TALK_FILES[1]]
    singing = domain(SINGING_TEACHER, SINGING_TEACHER_FILES, {"3": 0, "4": 1})
    frame = domain(FRAME_DECODE, frame_decode_files, {"5": 0, "4": 1})
    frame["sf_decode"] = {"type": {"onnx": None}, "filename": frame_decode_files[0]}
    return {
        "qlm_format_version": 2,
        "id": MODEL_ID,
        "metas_filename": "metas.json",
        "talk": talk,
        "streaming_talk": streaming,
        "singing_teacher": singing,
        "frame_decode": frame,
    }


METAS = [
    {
        "name": "試験一号",
        "styles": [
            {"id": 0, "name": "ノーマル", "type": "talk", "order": 0},
            {"id": 1, "name": "ささやき", "order": 1},
            {"id": 2, "name": "ストリーミング", "type": "streaming_talk", "order": 2},
        ],
        "version": "0.1.0",
        "speaker_uuid": "a1b2c3d4-0000-4000-8000-000000000001",
        "order": 1,
    },
    {
        "name": "試験二号",
        "styles": [
            {"id": 3, "name": "先生", "type": "singing_teacher"},
            {"id": 4, "name": "歌", "type": "sing"},
            {"id": 5, "name": "フレーム", "type": "frame_decode", "order": None},
        ],
        "version": "0.1.0",
        "speaker_uuid": "a1b2c3d4-0000-4000-8000-000000000002",
        "order": 0,
    },
]


def json_bytes(value):
    return json.dumps(value, ensure_ascii=False, indent=2).encode()


def model_entries(files=MODEL_FILES, model_bytes=placeholder_model):
    return [(name, model_bytes(name)) for name in files]


def write_zipfile(path, entries, deflated=()):
    """entries: (name, bytes); names in `deflated` (or all when it is True) are deflated."""
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries:
            method = zipfile.ZIP_DEFLATED if deflated is True or name in deflated \
                else zipfile.ZIP_STORED
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, data)


def valid_entries(manifest=None, metas=METAS, files=MODEL_FILES, model_bytes=placeholder_model):
    entries = [("manifest.json", json_bytes(manifest or full_manifest())),
               ("metas.json", json_bytes(metas))]
    return entries + model_entries(files, model_bytes)


def valid_deflated_names():
    return {"metas.json"} | (set(MODEL_FILES) - STORED_MODEL_FILES)


class Entry:
    """One entry of a hand-built archive. The overrides put a fault into the directory."""

    def __init__(self, name, data, method=0, flags=0, central_extra=b"", crc=None,
                 uncompressed_size=None, local_offset=None):
        self.name = name if isinstance(name, bytes) else name.encode()
        self.data = data
        self.method = method
        self.flags = flags | (0 if isinstance(name, bytes) or name.isascii() else 0x800)
        self.central_extra = central_extra
        self.crc = zlib.crc32(data) if crc is None else crc
        self.uncompressed_size = len(data) if uncompressed_size is None else uncompressed_size
        self.local_offset = local_offset
        if method == 8:
            compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
            self.stored = compressor.compress(data) + compressor.flush()
        else:
            self.stored = data


def build_zip(entries, zip64=False, disk=0, directory_disk=0, entries_on_disk=None,
              padding=b""):
    """A ZIP archive built byte by byte. `padding` goes before the central directory."""
    out = io.BytesIO()
    offsets = []
    for e in entries:
        offsets.append(out.tell())
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, e.flags, e.method, 0, 0x5821,
                              e.crc, len(e.stored), e.uncompressed_size, len(e.name), 0))
        out.write(e.name)
        out.write(e.stored)
    out.write(padding)
    directory_offset = out.tell()
    for e, offset in zip(entries, offsets):
        local = offset if e.local_offset is None else e.local_offset
        extra = e.central_extra
        compressed, uncompressed, local32 = len(e.stored), e.uncompressed_size, local
        if zip64:
            extra = struct.pack("<HHQQQ", 0x0001, 24, e.uncompressed_size, len(e.stored),
                                local) + extra
            compressed = uncompressed = local32 = 0xFFFFFFFF
        out.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45 if zip64 else 20,
                              45 if zip64 else 20, e.flags, e.method, 0, 0x5821, e.crc,
                              compressed, uncompressed, len(e.name), len(extra), 0, 0, 0, 0,
                              local32))
        out.write(e.name)
        out.write(extra)
    directory_size = out.tell() - directory_offset
    count = len(entries)
    on_disk = count if entries_on_disk is None else entries_on_disk
    if zip64:
        zip64_end = out.tell()
        out.write(struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, disk, directory_disk,
                              on_disk, count, directory_size, directory_offset))
        out.write(struct.pack("<IIQI", 0x07064b50, 0, zip64_end, 1))
        out.write(struct.pack("<IHHHHIIH", 0x06054b50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                              0xFFFFFFFF, 0xFFFFFFFF, 0))
    else:
        out.write(struct.pack("<IHHHHIIH", 0x06054b50, disk, directory_disk, on_disk, count,
                              directory_size, directory_offset, 0))
    return out.getvalue()


def hand_entries(entries=None, deflated=None):
    entries = entries or valid_entries()
    deflated = valid_deflated_names() if deflated is None else deflated
    return [Entry(name, data, method=8 if name in deflated else 0) for name, data in entries]


def unicode_path_field(stored_name, unicode_name):
    body = struct.pack("<BI", 1, zlib.crc32(stored_name)) + unicode_name.encode()
    return struct.pack("<HH", 0x7075, len(body)) + body


def write(out_dir, name, data):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)


def check_readable(path):
    """A fixture meant to be sound must read back through zipfile too."""
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        assert bad is None, (path, bad)


# The inference fixtures' model of each entry of the loadable archives.
ONNX_OF_ENTRY = {
    "duration.onnx": "predict_duration.onnx",
    "intonation.onnx": "predict_intonation.onnx",
    "decode.onnx": "decode.onnx",
    "streaming_intonation.onnx": "predict_intonation.onnx",
    "generate_full_intermediate.onnx": "generate_full_intermediate.onnx",
    "render_audio_segment.onnx": "render_audio_segment.onnx",
    "sing_consonant_length.onnx": "predict_sing_consonant_length.onnx",
    "sing_f0.onnx": "predict_sing_f0.onnx",
    "sing_volume.onnx": "predict_sing_volume.onnx",
    "sf_decode.onnx": "sf_decode.onnx",
}
OTHER_MODEL_ID = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"
CLASH_MODEL_ID = "0f1e2d3c-4b5a-4968-8776-655443322110"


def read_onnx_models(onnx_dir):
    """Entry name to the bytes of its ONNX fixture, or None when they do not exist."""
    if not onnx_dir:
        return None
    models = {}
    for entry, onnx_name in ONNX_OF_ENTRY.items():
        path = os.path.join(onnx_dir, onnx_name)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            models[entry] = f.read()
    return models


def shifted_metas(shift, uuid_suffix):
    metas = json.loads(json.dumps(METAS))
    for i, speaker in enumerate(metas):
        speaker["speaker_uuid"] = speaker["speaker_uuid"][:-1] + uuid_suffix + str(i)
        for style in speaker["styles"]:
            style["id"] += shift
    return metas


def write_loadable(out_dir, onnx_dir, models):
    path = lambda name: os.path.join(out_dir, name)
    entries = lambda **kw: valid_entries(model_bytes=models.__getitem__, **kw)
    write_zipfile(path("loadable.qlm"), entries(), deflated=valid_deflated_names())
    check_readable(path("loadable.qlm"))

    other = full_manifest()
    other["id"] = OTHER_MODEL_ID
    for key in ("talk", "streaming_talk", "singing_teacher", "frame_decode"):
        other[key]["style_id_to_inner_voice_id"] = {}
    write_zipfile(path("loadable_other.qlm"),
                  entries(manifest=other, metas=shifted_metas(10, "o")),
                  deflated=valid_deflated_names())
    # Another id, but style 3 is style 3 of loadable.qlm.
    clash = full_manifest()
    clash["id"] = CLASH_MODEL_ID
    clash_metas = shifted_metas(20, "c")
    clash_metas[1]["styles"][0]["id"] = 3
    write_zipfile(path("loadable_clash.qlm"), entries(manifest=clash, metas=clash_metas),
                  deflated=valid_deflated_names())
    # talk's decode has an output of the wrong name.
    with open(os.path.join(onnx_dir, "decode_wrong_output_name.onnx"), "rb") as f:
        wrong = f.read()
    bad = lambda name: wrong if name == "decode.onnx" else models[name]
    write_zipfile(path("loadable_bad_model.qlm"), valid_entries(model_bytes=bad),
                  deflated=valid_deflated_names())


def write_inflating_entry(archive, name, size, head=b"", fill=b"\0"):
    """A deflated entry of `size` bytes, `head` then `fill`, written a piece at a time."""
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    piece = fill * (1 << 20)
    with archive.open(info, "w", force_zip64=size >= 1 << 31) as f:
        f.write(head)
        left = size - len(head)
        while left > 0:
            f.write(piece[:min(left, len(piece))])
            left -= len(piece)


SHARED_MODEL_MANIFEST = {
    "qlm_format_version": 2,
    "id": MODEL_ID,
    "metas_filename": "metas.json",
    "talk": domain(TALK, ("model.bin",) * 3),
}
SHARED_MODEL_METAS = [{"name": "n", "styles": [{"id": 0, "name": "s"}], "version": "0.1",
                       "speaker_uuid": "u"}]


def write_shared_model(path, size):
    """The three talk operations name one entry of `size` zero bytes."""
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("manifest.json", json_bytes(SHARED_MODEL_MANIFEST))
        archive.writestr("metas.json", json_bytes(SHARED_MODEL_METAS))
        write_inflating_entry(archive, "model.bin", size)


def write_bombs(out_dir, size):
    path = lambda name: os.path.join(out_dir, name)
    write_shared_model(path("bomb_shared_model.qlm"), size)
    with zipfile.ZipFile(path("bomb_manifest.qlm"), "w") as archive:
        write_inflating_entry(archive, "manifest.json", size,
                              json_bytes(SHARED_MODEL_MANIFEST), b" ")
        archive.writestr("metas.json", json_bytes(SHARED_MODEL_METAS))
        archive.writestr("model.bin", b"")
    with zipfile.ZipFile(path("bomb_metas.qlm"), "w") as archive:
        archive.writestr("manifest.json", json_bytes(SHARED_MODEL_MANIFEST))
        write_inflating_entry(archive, "metas.json", size, json_bytes(SHARED_MODEL_METAS), b" ")
        archive.writestr("model.bin", b"")


def main():
    if sys.argv[1] == "--bombs":
        os.makedirs(sys.argv[2], exist_ok=True)
        write_bombs(sys.argv[2], int(sys.argv[3]) << 20)
        return
    out_dir = sys.argv[1]
    onnx_dir = sys.argv[2] if len(sys.argv) > 2 else None
    os.makedirs(out_dir, exist_ok=True)
    warnings.filterwarnings("ignore", "Duplicate name")
    path = lambda name: os.path.join(out_dir, name)

    # Sound archives.
    write_zipfile(path("valid.qlm"), valid_entries() + [
        ("same_stored.bin", b"same content " * 100),
        ("same_deflated.bin", b"same content " * 100),
    ], deflated=valid_deflated_names() | {"same_deflated.bin"})
    check_readable(path("valid.qlm"))

    valid_bytes = open(path("valid.qlm"), "rb").read()
    write(out_dir, "zip64.qlm", build_zip(hand_entries(), zip64=True))
    check_readable(path("zip64.qlm"))

    entries = hand_entries()
    for e in entries:
        if e.name in (b"manifest.json", b"metas.json"):
            e.uncompressed_size = 3  # too small: the reader grows its buffer
    write(out_dir, "small_declared_size.qlm", build_zip(entries))

    # Faults of the archive itself.
    write(out_dir, "empty.qlm", b"")
    write(out_dir, "not_a_zip.qlm", b"this is not a ZIP archive\n" * 4)
    write(out_dir, "split.qlm", build_zip(hand_entries(), disk=1, directory_disk=0))
    write(out_dir, "split_entry_count.qlm",
          build_zip(hand_entries(), entries_on_disk=1))
    write(out_dir, "unsupported_method.qlm",
          build_zip(hand_entries() + [Entry("unused.bz2", b"BZh9", method=12)]))
    write(out_dir, "truncated_end_record.qlm", valid_bytes[:-10])
    write(out_dir, "truncated_half.qlm", valid_bytes[:len(valid_bytes) // 2])
    write(out_dir, "truncated_directory.qlm", valid_bytes[:-40])

    # Faults of single entries.
    entries = hand_entries()
    entries[0].crc ^= 0xFFFFFFFF  # manifest.json
    write(out_dir, "bad_crc_manifest.qlm", build_zip(entries))
    entries = hand_entries()
    next(e for e in entries if e.name == b"decode.onnx").crc ^= 0x1
    write(out_dir, "bad_crc_model.qlm", build_zip(entries))
    # The manifest's local header offset points into zeros put before the directory.
    entries = hand_entries()
    entries[0].local_offset = sum(30 + len(e.name) + len(e.stored) for e in entries)
    write(out_dir, "local_header_zeros.qlm", build_zip(entries, padding=bytes(64)))

    # Names and placement of the entries.
    no_manifest = [e for e in valid_entries() if e[0] != "manifest.json"]
    write_zipfile(path("no_manifest.qlm"), no_manifest)
    misplaced = [("model/manifest.json" if n == "manifest.json" else n, d)
                 for n, d in valid_entries()]
    write_zipfile(path("manifest_in_folder.qlm"), misplaced)
    write_zipfile(path("manifest_capital.qlm"),
                  [("Manifest.json" if n == "manifest.json" else n, d)
                   for n, d in valid_entries()])
    write_zipfile(path("missing_metas.qlm"),
                  [e for e in valid_entries() if e[0] != "metas.json"])
    # talk's decode and frame_decode's sf_decode name no entry.
    write_zipfile(path("missing_models.qlm"), valid_entries(
        manifest=full_manifest(talk_files=(TALK_FILES[0], TALK_FILES[1], "missing_decode.onnx"),
                               frame_decode_files=("missing_sf_decode.onnx",))))
    # Two entries named manifest.json: the later one in the directory counts.
    decoy = full_manifest()
    decoy["id"] = "not a uuid"
    write_zipfile(path("two_manifests.qlm"), [("manifest.json", json_bytes(decoy))] +
                  valid_entries())

    # talk's decode model stored under a Shift_JIS name without the UTF-8 flag.
    sjis_manifest = full_manifest(talk_files=(TALK_FILES[0], TALK_FILES[1], SJIS_NAME))
    entries = hand_entries(valid_entries(manifest=sjis_manifest))
    sjis = SJIS_NAME.encode("shift_jis")
    entries.append(Entry(sjis, placeholder_model(SJIS_NAME)))
    write(out_dir, "sjis_name.qlm", build_zip(entries))
    entries[-1].central_extra = unicode_path_field(sjis, SJIS_NAME)
    write(out_dir, "sjis_name_unicode_path.qlm", build_zip(entries))
    # The same name flagged as UTF-8 although its bytes are not UTF-8: no text, whatever
    # the extra field says.
    entries[-1].flags |= 0x800
    write(out_dir, "sjis_name_utf8_flag.qlm", build_zip(entries))

    # One 128 MiB entry named by the three talk operations, for the peak memory of a load.
    write_shared_model(path("shared_large_model.qlm"), 128 << 20)

    # With the operation models of the inference fixtures: archives that load.
    models = read_onnx_models(onnx_dir)
    if models is not None:
        write_loadable(out_dir, onnx_dir, models)

if __name__ == "__main__":
    main()
