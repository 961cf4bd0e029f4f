/*
 * Loads voice model files into a synthesizer's registry and checks both what gets registered and
 * what a failure leaves behind. The usual path is to open a file, which reads its header, then to
 * call load_voice_model_body, which reads the model entries and inserts the built sessions. The
 * cases about reading stop at load_model_blobs and look at the bytes. The synthesizers share the
 * one runtime of this process, but each has a registry of its own, so a case starts with nothing
 * loaded.
 */
#include "core/load_voice_model.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/infer/operation_io.h"
#include "core/infer/runtimes/onnxruntime.h"
#include "core/infer/session_run.h"
#include "core/voice_model_flavours.h"
#include "support/paths.h"
#include "support/test_files.h"
#include "support/zip_builder.h"
#include "synthesizer/load_into_synthesizer.h"

namespace quorlith {
namespace {

using testing::open_descriptor_count;
using testing::TempDir;
using testing::voice_model_fixture;

// The static is initialised on the first call, and concurrent callers wait for it. If the load
// fails the exception leaves it uninitialised, so the next case tries again instead of using a
// null pointer.
const Onnxruntime& runtime() {
  static const Onnxruntime* rt = [] {
    auto loaded = load_runtime_once(testing::onnxruntime_path());
    if (!loaded) throw std::runtime_error(loaded.error().message());
    return *loaded;
  }();
  return *rt;
}

// Each call creates a new registry without models, on top of the shared runtime.
std::shared_ptr<SynthesizerShared> synthesizer() {
  return std::make_shared<SynthesizerShared>(runtime(), make_session_options(1, DeviceSpec::cpu()),
                                             false);
}

// Records a failure with the message and returns null, since a function with a return value cannot
// use ASSERT. Callers check the pointer before they use it.
std::unique_ptr<VoiceModelFile> open(const std::string& path) {
  auto opened = VoiceModelFile::open(path);
  if (!opened) {
    ADD_FAILURE() << path << ": " << opened.error().message();
    return nullptr;
  }
  return std::move(*opened);
}

std::vector<std::string> causes(const Error& e) {
  return cause_messages(e);
}

// The ids of the loaded models, in registry order, from the registry's debug text.
std::vector<std::string> loaded_ids(const SynthesizerShared& s) {
  // "VoiceModelId(" is 13 characters long and is followed by the 36 characters of a UUID, hence
  // the offsets. The order of the ids in the text is taken over as it is, and the policy tests
  // rely on that.
  std::vector<std::string> ids;
  std::string text = debug_text(s.status);
  for (std::size_t at = text.find("VoiceModelId("); at != std::string::npos;
       at = text.find("VoiceModelId(", at + 1)) {
    ids.push_back(text.substr(at + 13, 36));
  }
  return ids;
}

// The ids in the manifests of loadable.qlm and loadable_other.qlm; the second also serves for an
// archive built in a test.
constexpr const char* kLoadableId = "3d5e1f0a-6b2c-4c8d-9e7f-0a1b2c3d4e5f";
constexpr const char* kOtherId = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

TEST(LoadVoiceModel, LoadsAndRunsItsOperationsThroughTheRegistry) {
  auto file = open(voice_model_fixture("loadable.qlm"));
  ASSERT_NE(file, nullptr);
  auto s = synthesizer();
  auto loaded = load_voice_model_body(s, *file, OnExistingVoiceModelId::Error);
  ASSERT_TRUE(loaded) << loaded.error().message() << " / " << causes(loaded.error()).back();
  EXPECT_TRUE(s->status.is_loaded_model(file->header()->id));

  // Style 1 of the talk domain is inner voice 1 (manifest map); predict_duration adds it.
  auto serving = s->status.session_for<TalkDomain>(StyleId{1}, TalkOperation::PredictDuration);
  ASSERT_TRUE(serving);
  EXPECT_EQ(serving->inner_voice_id.value, 1u);
  // The speaker id passed to the model is the inner voice and not the style id. The expected
  // values fit a tenth of phoneme plus voice: (0 + 1) / 10 = 0.1 and (9 + 1) / 10 = 1.0. A wrong
  // inner voice would therefore change the result.
  auto inputs = make_predict_duration_inputs(
      {ArrayI64::vector({0, 9}), make_speaker_id(serving->inner_voice_id.value)});
  ASSERT_TRUE(inputs);
  RunResult run = run_blocking({serving->cell, std::move(*inputs)});
  ASSERT_TRUE(run);
  auto lengths = convert_predict_duration_output(std::move(*run));
  ASSERT_TRUE(lengths);
  EXPECT_EQ(lengths->data(), (std::vector<float>{0.1f, 1.0f}));

  // A sing style is served by both singing domains.
  EXPECT_TRUE(s->status.session_for<SingingTeacherDomain>(StyleId{4},
                                                          SingingTeacherOperation::PredictSingF0));
  EXPECT_TRUE(s->status.session_for<FrameDecodeDomain>(StyleId{4}, FrameDecodeOperation::SfDecode));
  EXPECT_EQ(s->status.collect_loaded_metas().size(), 2u);
}

// An abandoned load (its task's token cancelled) that has read the entries inserts
// nothing, and the file can be loaded at once afterwards.
TEST(LoadVoiceModel, AbandonedAfterReadingInsertsNothing) {
  auto file = open(voice_model_fixture("loadable.qlm"));
  ASSERT_NE(file, nullptr);
  auto s = synthesizer();
  // The token is cancelled before the load starts, which makes the outcome independent of timing.
  // What counts is the registry afterwards, so the result of the call is discarded.
  asyncs::CancelToken cancelled;
  cancelled.cancel();
  (void)load_voice_model_body(s, *file, OnExistingVoiceModelId::Error, cancelled);
  EXPECT_FALSE(s->status.is_loaded_model(file->header()->id));
  // The same open file is used again, this time without a token: the abandoned load left neither
  // the file nor the registry in a state that prevents loading.
  ASSERT_TRUE(load_voice_model_body(s, *file, OnExistingVoiceModelId::Error));
  EXPECT_TRUE(s->status.is_loaded_model(file->header()->id));
}

TEST(LoadVoiceModel, FollowsTheOnExistingPolicy) {
  auto file = open(voice_model_fixture("loadable.qlm"));
  auto other = open(voice_model_fixture("loadable_other.qlm"));
  ASSERT_TRUE(file && other);
  auto s = synthesizer();
  // SKIP of an id not loaded is a full load.
  ASSERT_TRUE(load_voice_model_body(s, *file, OnExistingVoiceModelId::Skip));
  ASSERT_TRUE(load_voice_model_body(s, *other, OnExistingVoiceModelId::Error));
  // The ids appear in the order of loading. The later checks compare against this same list, so
  // they would notice a model that was added, lost or moved.
  EXPECT_EQ(loaded_ids(*s), (std::vector<std::string>{kLoadableId, kOtherId}));

  auto again = load_voice_model_body(s, *file, OnExistingVoiceModelId::Error);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), ErrorKind::ModelAlreadyLoaded);
  EXPECT_EQ(again.error().message(), "`" + voice_model_fixture("loadable.qlm") +
                                         "`の読み込みに失敗しました: モデル`" + kLoadableId +
                                         "`は既に読み込まれています");
  EXPECT_EQ(loaded_ids(*s), (std::vector<std::string>{kLoadableId, kOtherId}));

  // RELOAD keeps the model's place.
  ASSERT_TRUE(load_voice_model_body(s, *file, OnExistingVoiceModelId::Reload));
  EXPECT_EQ(loaded_ids(*s), (std::vector<std::string>{kLoadableId, kOtherId}));
  // Skipping an id that is already loaded counts as success and changes nothing.
  ASSERT_TRUE(load_voice_model_body(s, *file, OnExistingVoiceModelId::Skip));
  EXPECT_EQ(loaded_ids(*s), (std::vector<std::string>{kLoadableId, kOtherId}));

  auto clash = open(voice_model_fixture("loadable_clash.qlm"));
  ASSERT_TRUE(clash);
  // The refusal here is about a style id already taken by a loaded model, not about the model id.
  // The clash is found before anything is recorded, so the list stays as it was.
  auto styles = load_voice_model_body(s, *clash, OnExistingVoiceModelId::Error);
  ASSERT_FALSE(styles);
  EXPECT_EQ(styles.error().kind(), ErrorKind::StyleAlreadyLoaded);
  EXPECT_EQ(loaded_ids(*s), (std::vector<std::string>{kLoadableId, kOtherId}));
}

TEST(LoadVoiceModel, SkipOfALoadedIdDoesNotWaitForTheArchive) {
  auto file = open(voice_model_fixture("loadable.qlm"));
  ASSERT_TRUE(file);
  auto s = synthesizer();
  // The model has to be loaded beforehand, otherwise Skip would need the archive for a full load.
  ASSERT_TRUE(load_voice_model_body(s, *file, OnExistingVoiceModelId::Error));
  // `holding` tells this thread that the archive is taken, and `release` tells the holder to let
  // go of it.
  std::promise<void> holding;
  std::promise<void> release;
  std::thread holder([&] {
    file->with_archive([&](zip::ByteSource&) {
      holding.set_value();
      release.get_future().wait();
      return 0;
    });
  });
  // Without this wait the skip could finish before the holder has the archive, and the test would
  // pass without showing anything.
  holding.get_future().wait();
  auto skipped = std::async(std::launch::async, [&] {
    return load_voice_model_body(s, *file, OnExistingVoiceModelId::Skip).ok();
  });
  // The time limit turns a skip that blocks into a failure instead of a hang. It has to be an
  // EXPECT: returning early here would destroy a thread that has not been joined, which terminates
  // the process.
  EXPECT_EQ(skipped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  release.set_value();
  holder.join();
  EXPECT_TRUE(skipped.get());
}

TEST(LoadVoiceModel, FailuresLeaveTheRegistryAndTheFileAsTheyWere) {
  auto s = synthesizer();
  // Counted after the synthesizer exists, so descriptors opened while the runtime loads are not
  // mistaken for a leak.
  int descriptors = open_descriptor_count();
  {
    auto bad = open(voice_model_fixture("loadable_bad_model.qlm"));
    ASSERT_TRUE(bad);
    auto loaded = load_voice_model_body(s, *bad, OnExistingVoiceModelId::Error);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), ErrorKind::InvalidModelData);
    EXPECT_EQ(loaded.error().message(), "`" + voice_model_fixture("loadable_bad_model.qlm") +
                                            "`の読み込みに失敗しました: "
                                            "モデルデータを読むことができませんでした");
    EXPECT_TRUE(loaded_ids(*s).empty());

    // Placeholder entries, one with a bad CRC: the read fails before the registry is asked.
    auto crc = open(voice_model_fixture("bad_crc_model.qlm"));
    ASSERT_TRUE(crc);
    // The second attempt on the same open file has to give the same error, so the first failure
    // did not disturb the file's state.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto read = load_voice_model_body(s, *crc, OnExistingVoiceModelId::Error);
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().kind(), ErrorKind::ReadZipEntry);
      EXPECT_EQ(read.error().message(), "`" + voice_model_fixture("bad_crc_model.qlm") +
                                            "`の読み込みに失敗しました: "
                                            "`decode.onnx`を読み取れませんでした");
      EXPECT_EQ(
          causes(read.error()),
          (std::vector<std::string>{"a computed CRC32 value did not match the expected value"}));
    }
    EXPECT_TRUE(loaded_ids(*s).empty());
    // Both files are still open at this point and hold one descriptor each, so two more than at
    // the start is the right number after three failed loads. Once the scope ends the count has to
    // be back at its starting value.
    EXPECT_EQ(descriptors + 2, open_descriptor_count());
  }
  EXPECT_EQ(descriptors, open_descriptor_count());
}

TEST(LoadVoiceModel, AFileChangedOnDiskAfterOpenFailsAsItNowReads) {
  TempDir dir;
  std::string path = dir.file("m.qlm");
  std::string original = testing::read_file(voice_model_fixture("loadable.qlm"));
  // A copy in a temporary directory, because the test goes on to truncate and overwrite the file.
  testing::write_file(path, original);
  auto file = open(path);
  ASSERT_TRUE(file);
  auto s = synthesizer();

  // Cut short: the end records are gone.
  std::filesystem::resize_file(path, original.size() / 2);
  // The header was read at open, but the archive's directory is read again for the load. A
  // truncated file thus fails as an archive that cannot be opened, although opening it had worked.
  auto cut = load_voice_model_body(s, *file, OnExistingVoiceModelId::Error);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind(), ErrorKind::OpenZipFile);
  EXPECT_EQ(causes(cut.error()),
            (std::vector<std::string>{"unable to locate the end of central directory record"}));

  // Rewritten in place with fewer entries than the recorded positions.
  testing::write_file(path, testing::build_zip({testing::ZipEntrySpec("x", "y")}));
  // The archive is well formed this time, so opening it succeeds. The position recorded for
  // `duration.onnx` at open lies beyond the single entry now there, and the failure is reported
  // for that entry.
  auto fewer = load_voice_model_body(s, *file, OnExistingVoiceModelId::Error);
  ASSERT_FALSE(fewer);
  EXPECT_EQ(fewer.error().kind(), ErrorKind::ReadZipEntry);
  EXPECT_EQ(fewer.error().message(),
            "`" + path + "`の読み込みに失敗しました: `duration.onnx`を読み取れませんでした");
  EXPECT_EQ(causes(fewer.error()), (std::vector<std::string>{"entry index was out of bounds"}));

  // Put back, the same file loads.
  testing::write_file(path, original);
  EXPECT_TRUE(load_voice_model_body(s, *file, OnExistingVoiceModelId::Error));
}

TEST(LoadVoiceModel, AModelWithoutDomainsReadsNoEntry) {
  TempDir dir;
  // The manifest names no domain, and the archive has just the manifest and an empty metas file.
  // The file is still valid and takes its place in the registry.
  testing::write_file(
      dir.file("m.qlm"),
      testing::build_zip(
          {testing::ZipEntrySpec("manifest.json", R"({"qlm_format_version":2,"id":")" +
                                                      std::string(kOtherId) +
                                                      R"(","metas_filename":"metas.json"})"),
           testing::ZipEntrySpec("metas.json", "[]")}));
  auto file = open(dir.file("m.qlm"));
  ASSERT_TRUE(file);
  auto blobs = load_model_blobs(*file);
  ASSERT_TRUE(blobs);
  const auto& bytes = *blobs;
  // Each domain's bytes are optional, and an absent domain leaves its member empty instead of
  // giving an empty set of models.
  EXPECT_FALSE(bytes.talk || bytes.streaming_talk || bytes.singing_teacher || bytes.frame_decode);
  auto s = synthesizer();
  ASSERT_TRUE(load_voice_model_body(s, *file, OnExistingVoiceModelId::Error));
  EXPECT_EQ(loaded_ids(*s), (std::vector<std::string>{kOtherId}));
}

TEST(LoadVoiceModel, ReadsEveryEntryOnceAndSharesItAmongItsOperations) {
  auto file = open(voice_model_fixture("valid.qlm"));
  ASSERT_TRUE(file);
  // The entries of this fixture are placeholder texts, not models, so the test stops at the bytes
  // and does not build sessions.
  auto blobs = load_model_blobs(*file);
  ASSERT_TRUE(blobs);
  const auto& bytes = *blobs;
  ASSERT_TRUE(bytes.talk && bytes.streaming_talk && bytes.singing_teacher && bytes.frame_decode);
  auto text = [](const ModelBytes& m) { return std::string(m.bytes.begin(), m.bytes.end()); };
  EXPECT_EQ(text(bytes.talk->models[0]), testing::placeholder_model("duration.onnx"));
  EXPECT_EQ(text(bytes.streaming_talk->models[0]), testing::placeholder_model("duration.onnx"));
  EXPECT_EQ(text(bytes.frame_decode->models[0]), testing::placeholder_model("sf_decode.onnx"));
  // Both talk domains' duration models are one entry: one copy of its bytes.
  EXPECT_EQ(bytes.talk->models[0].bytes.data(), bytes.streaming_talk->models[0].bytes.data());
  // Equal pointers mean shared bytes, different ones mean separate entries. The second models of
  // the two domains come from different entries, so sharing is per entry and not per domain.
  EXPECT_NE(bytes.talk->models[1].bytes.data(), bytes.streaming_talk->models[1].bytes.data());
  EXPECT_EQ(bytes.talk->style_id_to_inner_voice_id,
            file->header()->manifest.domains[0]->style_id_to_inner_voice_id);
}

// The most memory this process has held so far.
std::uint64_t peak_rss_bytes() {
  // Linux gives ru_maxrss in KiB, hence the factor. It is a high-water mark and does not fall when
  // memory is freed.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

TEST(LoadVoiceModel, AnEntryNamedByThreeOperationsIsHeldOnce) {
  // 128 MiB, large enough to stand out from other allocations. The limit below is 192 MiB: one
  // copy of 128 stays under it, while two copies (256) or three (384) would exceed it.
  constexpr std::uint64_t kEntrySize = std::uint64_t{128} << 20;
  auto file = open(voice_model_fixture("shared_large_model.qlm"));
  ASSERT_TRUE(file);
  const std::uint64_t before = peak_rss_bytes();
  auto blobs = load_model_blobs(*file);
  // The peak cannot go down between the two readings, so the unsigned difference does not wrap
  // around.
  const std::uint64_t growth = peak_rss_bytes() - before;
  ASSERT_TRUE(blobs);
  const auto& talk = *blobs->talk;
  for (const ModelBytes& model : talk.models) {
    EXPECT_EQ(model.bytes.size(), kEntrySize);
    EXPECT_EQ(model.bytes.data(), talk.models[0].bytes.data());
  }
  // One copy, and not three; the peak of an earlier test can only hide growth.
  EXPECT_LT(growth, kEntrySize * 3 / 2) << growth;
}

TEST(LoadVoiceModel, ConcurrentLoads) {
  auto file = open(voice_model_fixture("loadable.qlm"));
  ASSERT_TRUE(file);
  // One file into two synthesizers at once.
  auto a = synthesizer();
  auto b = synthesizer();
  // Both tasks use the same open file object, so its archive access has to stand up to two loads
  // at the same time.
  auto into_a = std::async(std::launch::async, [&] {
    return load_voice_model_body(a, *file, OnExistingVoiceModelId::Error).ok();
  });
  auto into_b = std::async(std::launch::async, [&] {
    return load_voice_model_body(b, *file, OnExistingVoiceModelId::Error).ok();
  });
  EXPECT_TRUE(into_a.get());
  EXPECT_TRUE(into_b.get());

  // One model into one synthesizer twice at once: exactly one wins.
  auto c = synthesizer();
  // Returns the whole result and not just ok(), because the error kind of the losing load is
  // examined below.
  auto load = [&] { return load_voice_model_body(c, *file, OnExistingVoiceModelId::Error); };
  auto first = std::async(std::launch::async, load);
  auto second = std::async(std::launch::async, load);
  Result<void> r1 = first.get();
  Result<void> r2 = second.get();
  // Two successes or two failures are both wrong. Which of the tasks wins is left open, so the
  // loser is picked by its result.
  EXPECT_NE(r1.ok(), r2.ok());
  const Result<void>& loser = r1.ok() ? r2 : r1;
  // EXPECT_NE does not stop the test. If both loads succeeded, `loser` would hold no error to look
  // at.
  if (!loser.ok()) {
    EXPECT_EQ(loser.error().kind(), ErrorKind::ModelAlreadyLoaded);
  }
}

// The single-tasked flavour returns its result directly, while the thread pool flavour returns
// something to wait on. Both work on the same registry, so a model loaded through one is already
// loaded for the other.
TEST(LoadVoiceModel, BothFlavoursOpenAndLoad) {
  const std::string path = voice_model_fixture("loadable.qlm");
  auto s = synthesizer();
  auto blocking = open_voice_model_file<asyncs::SingleTasked>(path);
  ASSERT_TRUE(blocking) << blocking.error().message();
  ASSERT_TRUE(load_voice_model<asyncs::SingleTasked>(s, *blocking, OnExistingVoiceModelId::Error));

  auto pooled = open_voice_model_file<asyncs::BlockingThreadPool>(path).wait();
  ASSERT_TRUE(pooled) << pooled.error().message();
  // `pooled` is a second handle on the same path. The refusal shows that models are told apart by
  // the id in the manifest and not by the file object.
  auto again =
      load_voice_model<asyncs::BlockingThreadPool>(s, *pooled, OnExistingVoiceModelId::Error)
          .wait();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), ErrorKind::ModelAlreadyLoaded);
  EXPECT_TRUE(
      load_voice_model<asyncs::BlockingThreadPool>(s, *pooled, OnExistingVoiceModelId::Reload)
          .wait());
  EXPECT_EQ(loaded_ids(*s), (std::vector<std::string>{kLoadableId}));

  // A failure on the pool comes back through wait() as an ordinary error result and not as an
  // exception.
  auto missing = open_voice_model_file<asyncs::BlockingThreadPool>(path + ".missing").wait();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::OpenZipFile);
}

}  // namespace
}  // namespace quorlith
