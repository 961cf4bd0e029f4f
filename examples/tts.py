#!/usr/bin/env python3
"""Speaks a Japanese sentence into a WAV file with the demo voice.

    python examples/tts.py "こんにちは、音声合成の世界へようこそ。" hello.wav

Loads the ONNX Runtime installed with the package, opens the OpenJTalk dictionary,
opens the voice model file and loads it into a synthesizer on the CPU, turns the
sentence into an audio query, synthesises it, writes the WAV file and prints the
query's kana notation.
"""

import argparse
import pathlib
import sys

from quorlith_core import CharacterMeta
from quorlith_core.blocking import Onnxruntime, OpenJtalk, Synthesizer, VoiceModelFile

TOP = pathlib.Path(__file__).resolve().parent.parent
DICT_DIR = "/var/lib/mecab/dic/open-jtalk/naist-jdic"
DEMO_VOICE = TOP / "build" / "fixtures" / "demo.qlm"


def first_talk_style(metas: list[CharacterMeta]) -> int:
    for character in metas:
        for style in character.styles:
            if style.type == "talk":
                return style.id
    raise SystemExit("the voice model has no talk style")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("text", help="the Japanese sentence")
    parser.add_argument("output", help="the WAV file to write")
    parser.add_argument("--dict-dir", default=DICT_DIR, help="OpenJTalk dictionary directory")
    parser.add_argument("--voice", default=str(DEMO_VOICE), help="voice model file")
    parser.add_argument("--style", type=int, help="style id (default: the first talk style)")
    args = parser.parse_args()

    onnxruntime = Onnxruntime.load_once()
    open_jtalk = OpenJtalk(args.dict_dir)
    with Synthesizer(onnxruntime, open_jtalk, acceleration_mode="CPU") as synthesizer:
        with VoiceModelFile.open(args.voice) as model:
            synthesizer.load_voice_model(model)
        style_id = args.style if args.style is not None else first_talk_style(synthesizer.metas())
        query = synthesizer.create_audio_query(args.text, style_id)
        wav = synthesizer.synthesis(query, style_id)
    pathlib.Path(args.output).write_bytes(wav)
    print(query.kana)
    return 0


if __name__ == "__main__":
    sys.exit(main())
