"""Writes the tiny ONNX models the inference tests run.

One model per operation, with the operation's exact input and output names,
element types and ranks, computing simple arithmetic that tests can predict:

  predict_duration               phoneme_length = (phoneme_list + speaker_id) / 10
  predict_intonation             f0_list = sum of the six lists + speaker_id + length
  decode                         v = flatten(f0) + rowsum(phoneme) + speaker_id per frame,
                                 each frame repeated 256 times (plus a few 256x256 matmuls
                                 whose result is multiplied by 0, to give the run some work)
  decode_slow                    decode with hundreds of matmuls (cancellation tests)
  generate_full_intermediate     spec[i, :4] = v[i]
  generate_full_intermediate_80  spec[i, :80] = v[i] (the width audio features need)
  render_audio_segment           wave = rowmean(spec), each row repeated 256 times
  predict_sing_consonant_length  consonants + vowels + note_durations + speaker_id
  predict_sing_f0                f0s = phonemes + notes + speaker_id
  predict_sing_volume            volumes = frame_f0s + phonemes + notes + speaker_id
  sf_decode                      wav = (frame_phonemes + f0s + volumes + speaker_id) per
                                 frame, repeated 256 times, shape (1, 256 n)
  sf_decode_slow                 sf_decode with hundreds of matmuls (cancellation tests)

plus variants that each break one rule of the signatures, and bytes that are not
a model at all.

The singing tests choose a model's behaviour by the inner voice id v (row v - 100):

  sing_consonant_by_speaker      v - 100 for notes with a consonant (consonants >= 0), else 0
  sing_consonant_every_note      v - 100 for every note
  sing_consonant_drop_last       sing_consonant_by_speaker without its last value
  sing_f0_key                    f0s = notes + 1 (0 for a rest)
  sing_f0_key_slow               sing_f0_key with hundreds of matmuls
  sing_f0_values                 f0s = row v - 100 of a fixed table, whatever the input
  sing_volume_sum                volumes = phonemes * 1000 + notes + sum(frame_f0s)
  sing_volume_values             volumes = row v - 100 of a fixed table
  sf_decode_sums                 wav = (frame_phonemes + sum(f0s) + sum(volumes)) per frame,
                                 repeated 256 times
  *_fails                        reshape their first input to (1, 7): fail unless it has 7
                                 frames (tests that a model is not run)

Usage: make_onnx_fixtures.py OUTPUT_DIR
"""

import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper

F = TensorProto.FLOAT
I64 = TensorProto.INT64
I32 = TensorProto.INT32
OPSET = 17
SAMPLES_PER_FRAME = 256


class Graph:
    def __init__(self):
        self.nodes = []
        self.inits = []
        self.count = 0

    def name(self, hint):
        self.count += 1
        return f"{hint}_{self.count}"

    def op(self, op_type, inputs, out=None, **attrs):
        out = out or self.name(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [out], **attrs))
        return out

    def const_i64(self, values):
        name = self.name("c")
        self.inits.append(helper.make_tensor(name, I64, [len(values)], values))
        return name

    def const_f32(self, value):
        name = self.name("c")
        self.inits.append(helper.make_tensor(name, F, [], [value]))
        return name

    def cast_f(self, x):
        return self.op("Cast", [x], to=F)

    def repeat_frames(self, v, width=SAMPLES_PER_FRAME):
        """(n) -> (n, width) with every row v[i]."""
        col = self.op("Unsqueeze", [v, self.const_i64([1])])
        return self.op("Expand", [col, self.const_i64([1, width])])

    def frame_values(self, f0, phoneme, speaker_id):
        flat = self.op("Reshape", [f0, self.const_i64([-1])])
        rows = self.op("ReduceSum", [phoneme, self.const_i64([1])], keepdims=0)
        v = self.op("Add", [flat, rows])
        return self.op("Add", [v, self.cast_f(speaker_id)])

    def busy_work(self, x, count):
        """A scalar 0 computed through `count` matmuls of x with a 256x256 matrix."""
        w = self.op("ConstantOfShape", [self.const_i64([SAMPLES_PER_FRAME, SAMPLES_PER_FRAME])],
                    value=helper.make_tensor("v", F, [1], [1.0 / SAMPLES_PER_FRAME]))
        h = x
        for _ in range(count):
            h = self.op("Tanh", [self.op("MatMul", [h, w])])
        total = self.op("ReduceSum", [h], keepdims=0)
        return self.op("Mul", [total, self.const_f32(0.0)])


def tensor(name, elem, shape):
    return helper.make_tensor_value_info(name, elem, shape)


def save(out_dir, file_name, graph, inputs, outputs):
    g = helper.make_graph(graph.nodes, file_name, inputs, outputs, graph.inits)
    model = helper.make_model(g, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="quorlith-fixtures")
    model.ir_version = 8
    onnx.checker.check_model(model)
    with open(os.path.join(out_dir, file_name + ".onnx"), "wb") as f:
        f.write(model.SerializeToString())


def predict_duration(out_dir, file_name="predict_duration", input_name="phoneme_list",
                     input_type=I64, extra_input=False, second_output=False,
                     output_type=F, sequence_input=False, sequence_output=False):
    g = Graph()
    phonemes = input_name
    if sequence_input:
        zero = g.name("zero")
        g.inits.append(helper.make_tensor(zero, I64, [], [0]))
        phonemes = g.op("SequenceAt", [input_name, zero])
    s = g.op("Add", [g.cast_f(phonemes), g.cast_f("speaker_id")])
    if extra_input:
        s = g.op("Add", [s, g.cast_f("extra")])
    length = g.op("Div", [s, g.const_f32(10.0)])
    outputs = []
    if sequence_output:
        g.op("SequenceConstruct", [length], out="phoneme_length")
        outputs.append(helper.make_tensor_sequence_value_info("phoneme_length", F, ["n"]))
    elif output_type != F:
        g.op("Cast", [length], out="phoneme_length", to=output_type)
        outputs.append(tensor("phoneme_length", output_type, ["n"]))
    else:
        g.op("Identity", [length], out="phoneme_length")
        outputs.append(tensor("phoneme_length", F, ["n"]))
    if second_output:
        g.op("Identity", [length], out="extra_output")
        outputs.append(tensor("extra_output", F, ["n"]))
    if sequence_input:
        first = helper.make_tensor_sequence_value_info(input_name, input_type, ["n"])
    else:
        first = tensor(input_name, input_type, ["n"])
    inputs = [first, tensor("speaker_id", I64, [1])]
    if extra_input:
        inputs.append(tensor("extra", I64, [1]))
    save(out_dir, file_name, g, inputs, outputs)


INTONATION_LISTS = ["vowel_phoneme_list", "consonant_phoneme_list", "start_accent_list",
                    "end_accent_list", "start_accent_phrase_list", "end_accent_phrase_list"]


def predict_intonation(out_dir, file_name="predict_intonation", length_shape=()):
    g = Graph()
    total = INTONATION_LISTS[0]
    for name in INTONATION_LISTS[1:] + ["speaker_id", "length"]:
        total = g.op("Add", [total, name])
    g.op("Cast", [total], out="f0_list", to=F)
    inputs = [tensor("length", I64, list(length_shape))]
    inputs += [tensor(name, I64, ["n"]) for name in INTONATION_LISTS]
    inputs.append(tensor("speaker_id", I64, [1]))
    save(out_dir, file_name, g, inputs, [tensor("f0_list", F, ["n"])])


def decoder_inputs():
    return [tensor("f0", F, ["a", "b"]), tensor("phoneme", F, ["n", "c"]),
            tensor("speaker_id", I64, [1])]


def decode(out_dir, file_name="decode", busy=3, output_name="wave", output_type=F):
    g = Graph()
    frames = g.repeat_frames(g.frame_values("f0", "phoneme", "speaker_id"))
    wave = g.op("Reshape", [frames, g.const_i64([-1])])
    if busy:
        wave = g.op("Add", [wave, g.busy_work(frames, busy)])
    if output_type == F:
        g.op("Identity", [wave], out=output_name)
    else:
        g.op("Cast", [wave], out=output_name, to=output_type)
    save(out_dir, file_name, g, decoder_inputs(), [tensor(output_name, output_type, ["m"])])


def generate_full_intermediate(out_dir, file_name="generate_full_intermediate", columns=4,
                               drop_rows=0):
    """`drop_rows` leaves that many rows off the end of the output."""
    g = Graph()
    spec = g.repeat_frames(g.frame_values("f0", "phoneme", "speaker_id"), columns)
    if drop_rows:
        spec = g.op("Slice", [spec, g.const_i64([0]), g.const_i64([-drop_rows]),
                              g.const_i64([0])])
    g.op("Identity", [spec], out="spec")
    save(out_dir, file_name, g, decoder_inputs(), [tensor("spec", F, ["n", columns])])


def render_audio_segment(out_dir, file_name="render_audio_segment", drop_samples=0):
    """`drop_samples` leaves that many samples off the end of the wave."""
    g = Graph()
    rows = g.op("ReduceMean", ["spec"], axes=[1], keepdims=0)
    wave = g.op("Reshape", [g.repeat_frames(rows), g.const_i64([-1])])
    if drop_samples:
        wave = g.op("Slice", [wave, g.const_i64([0]), g.const_i64([-drop_samples]),
                              g.const_i64([0])])
    g.op("Identity", [wave], out="wave")
    save(out_dir, file_name, g, [tensor("spec", F, ["m", "d"])], [tensor("wave", F, ["w"])])


def predict_sing_consonant_length(out_dir):
    g = Graph()
    s = g.op("Add", ["consonants", "vowels"])
    s = g.op("Add", [s, "note_durations"])
    g.op("Add", [s, "speaker_id"], out="consonant_lengths")
    inputs = [tensor(n, I64, [1, "n"]) for n in ("consonants", "vowels", "note_durations")]
    inputs.append(tensor("speaker_id", I64, [1]))
    save(out_dir, "predict_sing_consonant_length", g, inputs,
         [tensor("consonant_lengths", I64, [1, "n"])])


def predict_sing_f0(out_dir):
    g = Graph()
    s = g.op("Add", [g.op("Add", ["phonemes", "notes"]), "speaker_id"])
    g.op("Cast", [s], out="f0s", to=F)
    inputs = [tensor("phonemes", I64, [1, "n"]), tensor("notes", I64, [1, "n"]),
              tensor("speaker_id", I64, [1])]
    save(out_dir, "predict_sing_f0", g, inputs, [tensor("f0s", F, [1, "n"])])


def predict_sing_volume(out_dir):
    g = Graph()
    s = g.op("Add", [g.op("Add", ["phonemes", "notes"]), "speaker_id"])
    g.op("Add", ["frame_f0s", g.cast_f(s)], out="volumes")
    inputs = [tensor("phonemes", I64, [1, "n"]), tensor("notes", I64, [1, "n"]),
              tensor("frame_f0s", F, [1, "n"]), tensor("speaker_id", I64, [1])]
    save(out_dir, "predict_sing_volume", g, inputs, [tensor("volumes", F, [1, "n"])])


def sf_decode(out_dir, file_name="sf_decode", busy=0):
    g = Graph()
    v = g.op("Add", [g.cast_f("frame_phonemes"), "frame_f0s"])
    v = g.op("Add", [v, "frame_volumes"])
    v = g.op("Add", [v, g.cast_f("speaker_id")])
    col = g.op("Unsqueeze", [v, g.const_i64([2])])
    frames = g.op("Expand", [col, g.const_i64([1, 1, SAMPLES_PER_FRAME])])
    if busy:
        frames = g.op("Add", [frames, g.busy_work(frames, busy)])
    g.op("Reshape", [frames, g.const_i64([1, -1])], out="wav")
    inputs = [tensor("frame_phonemes", I64, [1, "n"]), tensor("frame_f0s", F, [1, "n"]),
              tensor("frame_volumes", F, [1, "n"]), tensor("speaker_id", I64, [1])]
    save(out_dir, file_name, g, inputs, [tensor("wav", F, [1, "w"])])


SPEAKER_BASE = 100
SING_F0_TABLE = [[1.0, -0.0], [float("inf"), float("nan")], [2.0, 3.0], [2.0, 3.0]]
SING_VOLUME_TABLE = [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0], [-0.5, 1.0, 0.0],
                     [float("-inf"), float("nan"), float("inf")]]


def speaker_offset(g):
    return g.op("Sub", ["speaker_id", g.const_i64([SPEAKER_BASE])])


def sing_teacher_inputs(volume=False, f0=False):
    if f0:
        return [tensor(n, I64, [1, "n"]) for n in ("phonemes", "notes")] + (
            [tensor("frame_f0s", F, [1, "f"])] if volume else []) + [
            tensor("speaker_id", I64, [1])]
    inputs = [tensor(n, I64, [1, "n"]) for n in ("consonants", "vowels", "note_durations")]
    return inputs + [tensor("speaker_id", I64, [1])]


def sing_consonant(out_dir, file_name, every_note=False, drop_last=False):
    g = Graph()
    v = speaker_offset(g)
    zeros = g.op("Mul", ["consonants", g.const_i64([0])])
    if every_note:
        lengths = g.op("Add", [zeros, v])
    else:
        has = g.op("GreaterOrEqual", ["consonants", g.const_i64([0])])
        lengths = g.op("Where", [has, g.op("Add", [zeros, v]), zeros])
    if drop_last:
        lengths = g.op("Slice", [lengths, g.const_i64([0]), g.const_i64([-1]), g.const_i64([1])])
    g.op("Identity", [lengths], out="consonant_lengths")
    save(out_dir, file_name, g, sing_teacher_inputs(),
         [tensor("consonant_lengths", I64, [1, "m"])])


def table_row(g, table, out):
    name = g.name("table")
    g.inits.append(helper.make_tensor(name, F, [len(table), len(table[0])],
                                      [x for row in table for x in row]))
    g.op("Gather", [name, speaker_offset(g)], out=out, axis=0)


def fails_unless_seven(g, x, out):
    g.op("Cast", [g.op("Reshape", [x, g.const_i64([1, 7])])], out=out, to=F)


def sing_f0(out_dir, file_name, kind, busy=0):
    g = Graph()
    if kind == "key":
        f0s = g.op("Cast", [g.op("Add", ["notes", g.const_i64([1])])], to=F)
        if busy:
            work = g.op("Expand", [g.op("Unsqueeze", [f0s, g.const_i64([2])]),
                                   g.const_i64([1, 1, SAMPLES_PER_FRAME])])
            f0s = g.op("Add", [f0s, g.busy_work(work, busy)])
        g.op("Identity", [f0s], out="f0s")
    elif kind == "values":
        table_row(g, SING_F0_TABLE, "f0s")
    else:
        fails_unless_seven(g, "phonemes", "f0s")
    save(out_dir, file_name, g, sing_teacher_inputs(f0=True), [tensor("f0s", F, [1, "m"])])


def sing_volume(out_dir, file_name, kind):
    g = Graph()
    if kind == "sum":
        ids = g.op("Add", [g.op("Mul", ["phonemes", g.const_i64([1000])]), "notes"])
        total = g.op("ReduceSum", ["frame_f0s"], keepdims=0)
        g.op("Add", [g.cast_f(ids), total], out="volumes")
    elif kind == "values":
        table_row(g, SING_VOLUME_TABLE, "volumes")
    else:
        fails_unless_seven(g, "phonemes", "volumes")
    save(out_dir, file_name, g, sing_teacher_inputs(volume=True, f0=True),
         [tensor("volumes", F, [1, "m"])])


def sf_decode_variant(out_dir, file_name, kind):
    g = Graph()
    if kind == "sums":
        v = g.op("Add", [g.cast_f("frame_phonemes"),
                         g.op("ReduceSum", ["frame_f0s"], keepdims=0)])
        v = g.op("Add", [v, g.op("ReduceSum", ["frame_volumes"], keepdims=0)])
        col = g.op("Unsqueeze", [v, g.const_i64([2])])
        frames = g.op("Expand", [col, g.const_i64([1, 1, SAMPLES_PER_FRAME])])
        g.op("Reshape", [frames, g.const_i64([1, -1])], out="wav")
    else:
        fails_unless_seven(g, "frame_phonemes", "wav")
    inputs = [tensor("frame_phonemes", I64, [1, "n"]), tensor("frame_f0s", F, [1, "f"]),
              tensor("frame_volumes", F, [1, "v"]), tensor("speaker_id", I64, [1])]
    save(out_dir, file_name, g, inputs, [tensor("wav", F, [1, "w"])])


def singing_variants(out_dir):
    sing_consonant(out_dir, "sing_consonant_by_speaker")
    sing_consonant(out_dir, "sing_consonant_every_note", every_note=True)
    sing_consonant(out_dir, "sing_consonant_drop_last", drop_last=True)
    sing_f0(out_dir, "sing_f0_key", "key")
    sing_f0(out_dir, "sing_f0_key_slow", "key", busy=400)
    sing_f0(out_dir, "sing_f0_values", "values")
    sing_f0(out_dir, "sing_f0_fails", "fails")
    sing_volume(out_dir, "sing_volume_sum", "sum")
    sing_volume(out_dir, "sing_volume_values", "values")
    sing_volume(out_dir, "sing_volume_fails", "fails")
    sf_decode_variant(out_dir, "sf_decode_sums", "sums")
    sf_decode_variant(out_dir, "sf_decode_fails", "fails")


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    predict_duration(out_dir)
    predict_intonation(out_dir)
    decode(out_dir)
    decode(out_dir, "decode_slow", busy=400)
    generate_full_intermediate(out_dir)
    generate_full_intermediate(out_dir, "generate_full_intermediate_80", columns=80)
    render_audio_segment(out_dir)
    predict_sing_consonant_length(out_dir)
    predict_sing_f0(out_dir)
    predict_sing_volume(out_dir)
    sf_decode(out_dir)
    sf_decode(out_dir, "sf_decode_slow", busy=400)
    singing_variants(out_dir)
    # Each breaks one rule.
    predict_duration(out_dir, "predict_duration_wrong_case", input_name="Phoneme_list")
    predict_duration(out_dir, "predict_duration_extra_input", extra_input=True)
    predict_duration(out_dir, "predict_duration_int32_input", input_type=I32)
    predict_duration(out_dir, "predict_duration_sequence_input", sequence_input=True)
    predict_duration(out_dir, "predict_duration_two_outputs", second_output=True)
    predict_duration(out_dir, "predict_duration_int32_output", output_type=I32)
    predict_duration(out_dir, "predict_duration_int64_output", output_type=I64)
    predict_duration(out_dir, "predict_duration_sequence_output", sequence_output=True)
    predict_intonation(out_dir, "predict_intonation_length_rank1", length_shape=(1,))
    decode(out_dir, "decode_wrong_output_name", busy=0, output_name="wav")
    decode(out_dir, "decode_int64_output", busy=0, output_type=I64)
    generate_full_intermediate(out_dir, "generate_full_intermediate_81", columns=81)
    generate_full_intermediate(out_dir, "generate_full_intermediate_short", columns=80,
                               drop_rows=1)
    generate_full_intermediate(out_dir, "generate_full_intermediate_short_81", columns=81,
                               drop_rows=1)
    render_audio_segment(out_dir, "render_audio_segment_short", drop_samples=1)
    with open(os.path.join(out_dir, "not_a_model.onnx"), "wb") as f:
        f.write(b"this is not an ONNX model\n")
    with open(os.path.join(out_dir, "stamp"), "w") as f:
        f.write("ok\n")


if __name__ == "__main__":
    main()
