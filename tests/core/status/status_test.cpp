// The loaded-model registry: the on-existing policies, lookups, metadata
// merging, removal while runs hold their sessions, and the registry lock.

#include "core/status/status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "base/log.h"
#include "core/infer/operation_io.h"
#include "core/status/ensure_acceptable.h"
#include "support/infer_support.h"
#include "support/lock_checked_sink.h"

namespace quorlith {
namespace {

using testing::character;
using testing::header;
using testing::model_id;
using testing::style;

// A new fixture is built for each test, so each starts with an empty registry that uses one CPU
// thread. The helpers make model bytes, insert them under a chosen id, and read back the session
// cells and speaker names by which the tests tell whether a model was kept, replaced or refused.
class StatusTest : public ::testing::Test {
 protected:
  StatusTest() : status_(testing::runtime(), make_session_options(1, DeviceSpec::cpu())) {}

  // Only the talk domain is filled, and without a style map, so a model made from these bytes
  // serves no singing or streaming styles.
  static VoiceModelBytes talk_only(const std::string& decode = "decode") {
    VoiceModelBytes bytes;
    bytes.talk = testing::talk_bytes(nullptr, decode);
    return bytes;
  }
  // The decode operation gets bytes that no session can be built from. The insertion then fails
  // with InvalidModelData, which tells a test that it got as far as building.
  static VoiceModelBytes broken() {
    VoiceModelBytes bytes;
    bytes.talk = testing::talk_bytes(nullptr, "not_a_model");
    return bytes;
  }
  // The result is returned and not asserted here, so the same helper serves insertions that are
  // meant to be refused.
  Result<void> insert(VoiceModelId id, std::vector<CharacterMeta> metas,
                      OnExistingVoiceModelId on_existing = OnExistingVoiceModelId::Error,
                      const VoiceModelBytes& bytes = talk_only()) {
    return status_.insert_loaded_model(header(id, std::move(metas)), bytes, on_existing);
  }
  // The returned cell shares ownership: holding it keeps the session alive after the registry has
  // dropped or replaced the model.
  SharedSessionCell decode_cell(VoiceModelId id) {
    return status_.session_cell_of<TalkDomain>(id, TalkOperation::Decode);
  }
  std::vector<std::string> speaker_names() {
    std::vector<std::string> names;
    for (const CharacterMeta& c : status_.collect_loaded_metas()) names.push_back(c.name);
    return names;
  }

  Status status_;
};

TEST_F(StatusTest, OnExistingPolicies) {
  ASSERT_TRUE(insert(model_id(1), {character("a", {style(1)}, "A")}));
  ASSERT_TRUE(insert(model_id(2), {character("b", {style(2)}, "B")}));
  // Comparing cells by pointer tells a kept session from a rebuilt one. Because this cell stays
  // alive for the whole test, a new one cannot happen to get the same address.
  const SharedSessionCell first = decode_cell(model_id(1));

  // ERROR: refused before any session is built (these bytes could not build one).
  auto refused = status_.insert_loaded_model(header(model_id(1), {character("a", {style(1)})}),
                                             broken(), OnExistingVoiceModelId::Error);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::ModelAlreadyLoaded);
  EXPECT_EQ(refused.error().message(), "`model.qlm`の読み込みに失敗しました: モデル`" +
                                           model_id(1).value.to_string() +
                                           "`は既に読み込まれています");

  // SKIP: the loaded model stays.
  ASSERT_TRUE(
      insert(model_id(1), {character("a", {style(1)}, "A2")}, OnExistingVoiceModelId::Skip));
  // Skipping counts as success, though nothing was inserted. The same cell and the old name "A"
  // show that both the new sessions and the new metadata were left out.
  EXPECT_EQ(decode_cell(model_id(1)), first);
  EXPECT_EQ(speaker_names(), (std::vector<std::string>{"A", "B"}));

  // RELOAD: new sessions in the same place; its own style ids do not collide.
  ASSERT_TRUE(
      insert(model_id(1), {character("a", {style(1)}, "A3")}, OnExistingVoiceModelId::Reload));
  EXPECT_NE(decode_cell(model_id(1)), first);
  EXPECT_EQ(speaker_names(), (std::vector<std::string>{"A3", "B"}));
  EXPECT_EQ(first.use_count(), 1);  // the old session is released once we let go

  // A failed reload leaves the loaded model as it was.
  auto failed = status_.insert_loaded_model(header(model_id(1), {character("a", {style(1)})}),
                                            broken(), OnExistingVoiceModelId::Reload);
  ASSERT_FALSE(failed);
  // This kind shows that building was tried and failed. The old model must therefore stay in place
  // until its replacement is complete, or "A3" would be gone from the list below.
  EXPECT_EQ(failed.error().kind(), ErrorKind::InvalidModelData);
  EXPECT_EQ(speaker_names(), (std::vector<std::string>{"A3", "B"}));
}

TEST_F(StatusTest, StyleAlreadyLoadedNamesTheFirstCollision) {
  ASSERT_TRUE(insert(model_id(1), {character("a", {style(10), style(11)})}));
  ASSERT_TRUE(insert(model_id(2), {character("b", {style(20)})}));
  // The new model lists 20 before 11, yet 11 is the one named, so its own order does not decide.
  // Style 11 belongs to the model loaded first and 20 to the one loaded second.
  auto collided = insert(model_id(3), {character("c", {style(20), style(11)})});
  ASSERT_FALSE(collided);
  EXPECT_EQ(collided.error().kind(), ErrorKind::StyleAlreadyLoaded);
  EXPECT_EQ(collided.error().message(),
            "`model.qlm`の読み込みに失敗しました: スタイル`11`は既に読み込まれています");
  // One collision refuses the whole model; no part of it stays registered.
  EXPECT_FALSE(status_.is_loaded_model(model_id(3)));
}

TEST_F(StatusTest, DifferingSpeakersAreWarnedAboutAtEachCheck) {
  std::vector<std::string> warnings;
  // The sink sits in an optional so that reset() can end it before `warnings` is compared.
  std::optional<testing::LockCheckedSink> sink(
      std::in_place,
      [&](const log::Record& r) {
        if (r.level == log::Level::Warn) warnings.emplace_back(r.message);
      },
      log::Level::Warn);
  ASSERT_TRUE(insert(model_id(1), {character("uuid-x", {style(1)}, "A", 1, "1.0")}));
  ASSERT_TRUE(insert(model_id(2), {character("uuid-x", {style(2)}, "B", std::nullopt, "2.0")}));
  sink.reset();
  // The speaker differs in name, version and order, and each difference gives one warning. They do
  // not stop the insertion, which checks the speakers twice, so this group of three is expected
  // two times, six warnings in all.
  const std::vector<std::string> once = {
      "`uuid-x`: different `name` (\"A\" != \"B\")",
      "`uuid-x`: different `version` (CharacterVersion(\"1.0\") != CharacterVersion(\"2.0\"))",
      "`uuid-x`: different `order` (Some(1) != None)"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(warnings, twice);
}

// A sink that calls back into the registry (as a Python log handler may) runs after
// the registry's lock is released, so it neither deadlocks nor sees a half update.
TEST_F(StatusTest, WarningsAreWrittenAfterTheLockIsReleased) {
  // Each warning adds whether model 2 was loaded at that moment, so the vector records both how
  // many warnings came and when. Only the name differs here, so each check adds one entry.
  std::vector<bool> loaded_when_warned;
  // The earlier sink is kept and put back at the end, because the new one refers to local
  // variables of this test.
  auto previous = log::set_sink(
      [&](const log::Record& r) {
        if (r.level == log::Level::Warn) {
          loaded_when_warned.push_back(status_.is_loaded_model(model_id(2)));
        }
      },
      log::Level::Warn);
  ASSERT_TRUE(insert(model_id(1), {character("uuid-x", {style(1)}, "A")}));
  ASSERT_TRUE(insert(model_id(2), {character("uuid-x", {style(2)}, "B")}));
  log::set_sink(previous);
  // The first check's warning comes before the model is built, the second's after
  // the insertion it guarded.
  EXPECT_EQ(loaded_when_warned, (std::vector<bool>{false, true}));
}

TEST_F(StatusTest, MetasMergeBySpeakerAndSortStably) {
  // Both models have the speaker u1. Its name and its missing order come from model 1, so
  // "Ignored" and the order 0 of model 2 have no effect; with 0 it would sort first. The speakers
  // then run by order: 1 for u3, 2 for u2, and none for u1.
  ASSERT_TRUE(insert(model_id(1), {character("u1",
                                             {style(1, StyleType::Talk, 5, "one"),
                                              style(2, StyleType::Talk, std::nullopt, "two")},
                                             "First", std::nullopt),
                                   character("u2", {style(3)}, "Second", 2)}));
  ASSERT_TRUE(insert(
      model_id(2),
      {character("u1", {style(4, StyleType::Talk, 1, "four"), style(5, StyleType::Talk, 5, "five")},
                 "Ignored", 0),
       character("u3", {style(6)}, "Third", 1)}));
  const auto metas = status_.collect_loaded_metas();
  ASSERT_EQ(metas.size(), 3u);
  EXPECT_EQ(metas[0].name, "Third");
  EXPECT_EQ(metas[1].name, "Second");
  EXPECT_EQ(metas[2].name, "First");  // no order: last, under the first model's name
  EXPECT_EQ(metas[2].order, std::nullopt);
  std::vector<std::string> styles;
  for (const StyleMeta& s : metas[2].styles) styles.push_back(s.name);
  // The orders are 1, 5, 5 and none. "one" and "five" tie at 5 and stay in the order their models
  // were loaded, and "two", which has no order, comes last.
  EXPECT_EQ(styles, (std::vector<std::string>{"four", "one", "five", "two"}));
}

TEST_F(StatusTest, LookupsByDomain) {
  VoiceModelBytes bytes;
  // Only style 1 is mapped, to 40. Style 2 is not in the map and falls back to an inner voice id
  // equal to its own number, 2.
  bytes.talk = testing::talk_bytes(std::make_shared<const StyleIdToInnerVoiceId>(
      StyleIdToInnerVoiceId{{StyleId{1}, InnerVoiceId{40}}}));
  bytes.singing_teacher = testing::singing_teacher_bytes();
  bytes.frame_decode = testing::frame_decode_bytes();
  ASSERT_TRUE(insert(model_id(1),
                     {character("a", {style(1), style(2), style(3, StyleType::Sing),
                                      style(4, StyleType::StreamingTalk)})},
                     OnExistingVoiceModelId::Error, bytes));

  EXPECT_EQ(status_.ids_for<TalkDomain>(StyleId{1})->inner_voice_id, InnerVoiceId{40});
  EXPECT_EQ(status_.ids_for<TalkDomain>(StyleId{2})->inner_voice_id, InnerVoiceId{2});
  // A Sing style is found through both singing_teacher and frame_decode, because this model has
  // both domains, but the talk lookup below refuses it.
  EXPECT_EQ(status_.ids_for<SingingTeacherDomain>(StyleId{3})->model_id, model_id(1));
  EXPECT_EQ(status_.ids_for<FrameDecodeDomain>(StyleId{3})->model_id, model_id(1));
  auto sing_as_talk = status_.ids_for<TalkDomain>(StyleId{3});
  ASSERT_FALSE(sing_as_talk);
  EXPECT_EQ(sing_as_talk.error().kind(), ErrorKind::StyleNotFound);
  EXPECT_EQ(sing_as_talk.error().message(),
            "`3` ([talk])に対するスタイルが見つかりませんでした。"
            "音声モデルが読み込まれていないか、読み込みが解除されています");
  EXPECT_FALSE(status_.ids_for<SingingTeacherDomain>(StyleId{1}));
  // The model has no streaming_talk domain, so its streaming_talk style is not served.
  EXPECT_FALSE(status_.ids_for<StreamingTalkDomain>(StyleId{4}));
  EXPECT_TRUE(status_.has_talk_domain(StyleId{1}));
  // The model of style 4 does have a talk domain, but the style is not a talk style, so the answer
  // is false. An unknown id such as 99 gives false as well, and no error.
  EXPECT_FALSE(status_.has_talk_domain(StyleId{4}));
  EXPECT_FALSE(status_.has_talk_domain(StyleId{99}));
  // Asking for a cell in a domain the model lacks throws instead of returning an error value, so a
  // caller has to know beforehand that the domain is there.
  EXPECT_THROW(status_.session_cell_of<StreamingTalkDomain>(
                   model_id(1), StreamingTalkOperation::PredictDuration),
               InternalError);
}

TEST_F(StatusTest, RemovalAndRunsInFlight) {
  ASSERT_TRUE(insert(model_id(1), {character("a", {style(1)})}));
  auto serving = status_.session_for<TalkDomain>(StyleId{1}, TalkOperation::PredictDuration);
  ASSERT_TRUE(serving);
  // The weak pointer watches the session without keeping it alive.
  std::weak_ptr<SessionCell> weak = serving->cell;

  ASSERT_TRUE(status_.remove_loaded_model(model_id(1)));
  EXPECT_FALSE(status_.is_loaded_model(model_id(1)));
  EXPECT_EQ(status_.ids_for<TalkDomain>(StyleId{1}).error().kind(), ErrorKind::StyleNotFound);
  auto again = status_.remove_loaded_model(model_id(1));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), ErrorKind::ModelNotFound);
  EXPECT_EQ(again.error().message(), "`" + model_id(1).value.to_string() +
                                         "`に対する音声モデルが見つかりませんでした。"
                                         "読み込まれていないか、読み込みが既に解除されています");
  // The looked-up session still runs; it closes when the last run lets go.
  auto inputs = make_predict_duration_inputs({ArrayI64::vector({3}), make_speaker_id(0)});
  ASSERT_TRUE(inputs);
  // The cell is moved in, so once the registry has dropped the model this run is its last owner. A
  // copy left in `serving` would keep the session open and fail the last check.
  auto result = run_blocking({std::move(serving->cell), std::move(*inputs)});
  ASSERT_TRUE(result);
  EXPECT_TRUE(weak.expired());
}

TEST_F(StatusTest, RunsOfOneSessionAreSerialised) {
  // The runtime's asynchronous run needs at least two intra-op threads.
  Status status(testing::runtime(), make_session_options(2, DeviceSpec::cpu()));
  ASSERT_TRUE(status.insert_loaded_model(header(model_id(1), {character("a", {style(1)})}),
                                         talk_only(), OnExistingVoiceModelId::Error));
  SharedSessionCell cell =
      status.session_cell_of<TalkDomain>(model_id(1), TalkOperation::PredictDuration);
  // A run takes its inputs over, so each of the three runs gets a set of its own.
  auto make = [] {
    return std::move(*make_predict_duration_inputs({ArrayI64::vector({1}), make_speaker_id(0)}));
  };
  // Locking the cell's mutex by hand stands in for a run that has started. The blocking, pooled
  // and cancellable runs below all have to wait for it.
  cell->mutex().lock();  // a run in progress
  std::atomic<int> done{0};
  std::thread blocking([&] {
    EXPECT_TRUE(run_blocking({cell, make()}));
    ++done;
  });
  auto pooled = run_async({cell, make()}, false);
  auto cancellable = run_async({cell, make()}, true);
  // poll() gives false while the task is unfinished. This first poll also sets the cancellable
  // task going, since it moves only when polled.
  EXPECT_FALSE(cancellable.poll([] {}));
  // The registry stays usable while the session is held.
  EXPECT_TRUE(status.is_loaded_model(model_id(1)));
  EXPECT_TRUE(status.ids_for<TalkDomain>(StyleId{1}));
  // Gives the blocking thread time to start and reach the mutex, so that the zero below says more
  // than that the thread has not begun.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done.load(), 0);
  EXPECT_FALSE(pooled.poll([] {}));
  cell->mutex().unlock();
  // The cancellable task only proceeds when polled, so drive it before waiting
  // for the others (the lock may be handed to it first).
  auto cancellable_result = cancellable.wait();
  EXPECT_TRUE(cancellable_result) << cancellable_result.error()->message();
  EXPECT_TRUE(pooled.wait());
  // The thread uses `cell`, `make` and `done` by reference, so it has to end before they go out of
  // scope.
  blocking.join();
  // The mutex is free again, so none of the three runs kept it.
  EXPECT_FALSE(cell->mutex().is_locked());
}

// Sessions are built without the registry lock: while a model's sessions are
// being built, the registry answers (and the model is not there yet).
TEST_F(StatusTest, SessionsAreBuiltOutsideTheLock) {
  VoiceModelBytes bytes;
  // The slow decode model draws the build out, and the other domains add more sessions to it, so
  // the loop below has time to question the registry.
  bytes.talk = testing::talk_bytes(nullptr, "decode_slow");
  bytes.streaming_talk = testing::streaming_talk_bytes();
  bytes.singing_teacher = testing::singing_teacher_bytes();
  bytes.frame_decode = testing::frame_decode_bytes();
  std::atomic<bool> finished{false};
  std::thread loader([&] {
    EXPECT_TRUE(
        insert(model_id(1), {character("a", {style(1)})}, OnExistingVoiceModelId::Error, bytes));
    // This is reached even if the insertion fails, because EXPECT_TRUE does not leave the lambda;
    // without it the loop below would never end.
    finished = true;
  });
  int answered_while_building = 0;
  while (!finished) {
    // `<locked>` in the debug text means that the registry's lock was held at that moment, and
    // such a round is not counted. `finished` is read once more at the end of the next condition,
    // so a round that outlasts the loader is not counted either.
    const bool unlocked = debug_text(status_).find("<locked>") == std::string::npos;
    if (unlocked && !status_.is_loaded_model(model_id(1)) && !finished) ++answered_while_building;
  }
  loader.join();
  EXPECT_GT(answered_while_building, 0);
  EXPECT_TRUE(status_.is_loaded_model(model_id(1)));
}

TEST_F(StatusTest, DebugText) {
  ASSERT_TRUE(insert(model_id(1), {character("a", {style(1)})}));
  const std::string text = debug_text(status_);
  // An address follows the `0x` and changes between runs, so the checks take the beginning and
  // some fragments instead of the whole text.
  EXPECT_TRUE(text.starts_with("Status { rt: Onnxruntime(Inner { _lib: Library@0x")) << text;
  EXPECT_NE(text.find("loaded_models: Mutex { data: {VoiceModelId(" +
                      model_id(1).value.to_string() + "): _}, poisoned: false, .. }"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("session_options: InferenceDomainMap { talk: {PredictDuration: "
                      "InferenceSessionOptions { cpu_num_threads: 1, device: Cpu }"),
            std::string::npos)
      << text;
  // Choosing CUDA does not move every operation to the GPU. Of the slots checked, talk 2,
  // streaming_talk 3 and frame_decode 0 are on it, while talk 0 and streaming_talk 2 stay on the
  // CPU. The thread count of 4 reaches singing_teacher too.
  const auto gpu = make_session_options(4, DeviceSpec::gpu(GpuSpec::Cuda));
  EXPECT_EQ(gpu.talk[2].device, DeviceSpec::gpu(GpuSpec::Cuda));
  EXPECT_EQ(gpu.talk[0].device, DeviceSpec::cpu());
  EXPECT_EQ(gpu.streaming_talk[3].device, DeviceSpec::gpu(GpuSpec::Cuda));
  EXPECT_EQ(gpu.streaming_talk[2].device, DeviceSpec::cpu());
  EXPECT_EQ(gpu.frame_decode[0].device, DeviceSpec::gpu(GpuSpec::Cuda));
  EXPECT_EQ(gpu.singing_teacher[1].cpu_num_threads, 4);
}

}  // namespace
}  // namespace quorlith
