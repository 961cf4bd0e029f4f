/*
 * These tests exercise the user dictionary through its public calls: editing words, writing and
 * reading its JSON form, merging one dictionary into another, and running saves and loads in both
 * flavours. Small helpers build validated words, parse ids and give a test its own temporary
 * directory. The usual path writes text to a file, loads it, and compares the resulting words or
 * the chain of error causes with exact expected text. Order matters throughout, because words keep
 * the position where their id was first inserted. Several tests also check that a failed operation
 * leaves the dictionary, or the file already on disk, as it was.
 */
#include "engine/talk/user_dict/user_dict.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/talk/user_dict/dict_json.h"
#include "engine/talk/user_dict/user_dict_flavours.h"

namespace quorlith {
namespace {

namespace fs = std::filesystem;

// The defaults suit tests that care only about ids and surfaces. The priority must lie between 0
// and 10, since the result of `of` is dereferenced unchecked. The error message is streamed only
// when the expectation fails, so `error()` is not called on a good word.
UserDictWord make_word(const char* surface, const char* pronunciation, std::uint64_t accent,
                       UserDictWordType type = UserDictWordType::CommonNoun,
                       std::uint64_t priority = 5) {
  auto word =
      new_user_dict_word(surface, pronunciation, accent, type, *UserDictWordPriority::of(priority));
  EXPECT_TRUE(word) << word.error().message();
  return std::move(word).value();
}

// The text must be a valid UUID, because the parse result is unwrapped without a check.
Uuid uuid(const char* text) {
  return Uuid::parse(text).value();
}

// The surfaces come out in the map's iteration order, so comparing this vector checks positions as
// well as contents. Expected values are full-width, since words are stored that way.
std::vector<std::string> surfaces(const UserDictWordMap& words) {
  std::vector<std::string> out;
  for (const auto& [id, word] : words) out.push_back(word.surface);
  return out;
}

// Each instance owns a fresh directory and deletes it with all its contents on destruction, which
// also covers the early return of a failed ASSERT.
struct TempDir {
  fs::path path;
  TempDir() {
    // `mkdtemp` replaces the six X's in place, so the pattern has to be a mutable string rather
    // than a literal.
    std::string pattern = (fs::temp_directory_path() / "ql-user-dict-test-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order, so the names are sorted to make comparisons
    // stable.
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opening truncates what was there, which lets one path be reused for case after case. The
// temporary stream is destroyed at the end of the statement, so the text is flushed and the file
// closed before the caller loads it.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Two words in the file's own form: a load followed by a save gives the same bytes.
constexpr std::string_view kCanonicalFile =
    "{\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\":{\"surface\":\"ｑｕｏｒｌｉｔｈ\",\"priority\":10,"
    "\"context_id\":1348,\"part_of_speech\":\"名詞\",\"part_of_speech_detail_1\":\"固有名詞\","
    "\"part_of_speech_detail_2\":\"一般\",\"part_of_speech_detail_3\":\"*\","
    "\"inflectional_type\":\"*\",\"inflectional_form\":\"*\",\"stem\":\"*\","
    "\"yomi\":\"クオリス\",\"pronunciation\":\"クオリス\",\"accent_type\":2,\"mora_count\":4,"
    "\"accent_associative_rule\":\"*\"},"
    "\"00000000-0000-4000-8000-000000000001\":{\"surface\":\"ｔ\\tｔ\",\"priority\":0,"
    "\"context_id\":20,\"part_of_speech\":\"形容詞\",\"part_of_speech_detail_1\":\"自立\","
    "\"part_of_speech_detail_2\":\"*\",\"part_of_speech_detail_3\":\"*\","
    "\"inflectional_type\":\"*\",\"inflectional_form\":\"*\",\"stem\":\"*\","
    "\"yomi\":\"ティーチャー\",\"pronunciation\":\"ティーチャー\",\"accent_type\":0,"
    "\"mora_count\":4,\"accent_associative_rule\":\"*\"}}";

// Starting from a, b, c, updating b keeps its place and removing a closes the gap, which leaves B
// then c. The half-width surfaces passed in come back full-width.
TEST(UserDict, EditsKeepInsertionOrder) {
  UserDict dict;
  EXPECT_EQ(dict.serialize(), "{}");
  const Uuid a = dict.add_word(make_word("a", "ア", 0));
  const Uuid b = dict.add_word(make_word("b", "ア", 0));
  const Uuid c = dict.add_word(make_word("c", "ア", 0));
  EXPECT_NE(a, b);
  ASSERT_TRUE(dict.update_word(b, make_word("B", "ア", 0)));
  auto removed = dict.remove_word(a);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->surface, "ａ");
  EXPECT_EQ(surfaces(dict.to_dict()), (std::vector<std::string>{"Ｂ", "ｃ"}));
  EXPECT_EQ(dict.to_dict().begin()->first, b);

  const Uuid unknown = uuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  // Three ways to miss: updating an id that was never added, removing that id, and removing a word
  // a second time.
  for (const Error& e : {dict.update_word(unknown, make_word("x", "ア", 0)).error(),
                         dict.remove_word(unknown).error(), dict.remove_word(a).error()}) {
    EXPECT_EQ(e.kind(), ErrorKind::WordNotFound);
  }
  EXPECT_EQ(dict.remove_word(unknown).error().message(),
            "ユーザー辞書に単語が見つかりませんでした: 6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  // The failed edits must not have changed the words or their order.
  EXPECT_EQ(surfaces(dict.to_dict()), (std::vector<std::string>{"Ｂ", "ｃ"}));
  EXPECT_EQ(std::next(dict.to_dict().begin())->first, c);
}

TEST(UserDict, FileLoadsAndSavesBackByteForByte) {
  TempDir dir;
  write_file(dir.path / "in.json", kCanonicalFile);
  UserDict dict;
  ASSERT_TRUE(dict.load((dir.path / "in.json").string()));
  // The words are held in a local variable because the reference below points into it, and it
  // later serves as the snapshot for the last comparison.
  const auto words = dict.to_dict();
  ASSERT_EQ(words.size(), 2u);
  const UserDictWord& quorlith = words.begin()->second;
  EXPECT_EQ(quorlith.word_type, UserDictWordType::ProperNoun);
  EXPECT_EQ(quorlith.mora_count, 4u);
  // The JSON text holds the two-character escape `\t`; reading turns it into a real tab, and
  // saving must escape it again to match the original bytes.
  EXPECT_EQ(std::next(words.begin())->second.surface, "ｔ\tｔ");

  ASSERT_TRUE(dict.save((dir.path / "out.json").string()));
  EXPECT_EQ(read_file(dir.path / "out.json"), kCanonicalFile);
  // The listing shows that a successful save leaves nothing beside its target, such as a temporary
  // file.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.json", "out.json"}));

  UserDict empty;
  ASSERT_TRUE(empty.save((dir.path / "empty.json").string()));
  EXPECT_EQ(read_file(dir.path / "empty.json"), "{}");
  // Loading merges into the present words instead of replacing them, so an empty file removes
  // nothing.
  ASSERT_TRUE(dict.load((dir.path / "empty.json").string()));
  EXPECT_EQ(dict.to_dict(), words);
}

TEST(UserDict, ReaderAcceptsOtherFormsAndNormalises) {
  // A braced upper-case key, an array word without context id's default, a missing
  // mora count, a half-width surface, unknown keys; a repeated key keeps its first
  // place and its last word.
  const std::string text =
      "{\"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}\":{\"surface\":\"abc\",\"priority\":0,"
      "\"part_of_speech\":\"名詞\",\"part_of_speech_detail_1\":\"固有名詞\","
      "\"part_of_speech_detail_2\":\"一般\",\"part_of_speech_detail_3\":\"*\","
      "\"inflectional_type\":\"*\",\"inflectional_form\":\"*\",\"stem\":\"*\",\"yomi\":\"ア\","
      "\"pronunciation\":\"ア\",\"accent_type\":1,\"accent_associative_rule\":\"*\",\"x\":[1]},"
      " \"urn:uuid:00000000-0000-4000-8000-000000000001\":[\"two\",10,642,\"動詞\",\"自立\",\"*\","
      "\"*\",\"*\",\"*\",\"*\",\"キャット\",\"キャット\",3,null,\"*\"],"
      " \"6ba7b810-9dad-11d1-80b4-00c04fd430c8\":[\"one\",10,642,\"動詞\",\"自立\",\"*\","
      "\"*\",\"*\",\"*\",\"*\",\"キャット\",\"キャット\",3,3,\"*\"]}";
  auto words = deserialize_user_dict(text);
  ASSERT_TRUE(words) << cause_messages(words.error()).at(0);
  // The first and third entries spell the same UUID differently. The third one's word replaces the
  // first's but takes its place, so "one" precedes "two" although it is written last.
  EXPECT_EQ(surfaces(*words), (std::vector<std::string>{"ｏｎｅ", "ｔｗｏ"}));
  const std::string saved = serialize_user_dict_words(*words);
  // Forty characters cover the opening brace, the 36-character id with its two quotes, and the
  // colon. The id is written in plain lower-case form whatever form was read.
  EXPECT_EQ(saved.substr(0, 40), "{\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\":");
  EXPECT_EQ(deserialize_user_dict(saved).value(), *words);

  // In the full text the first entry's word is overwritten by the repeated key, so it is parsed
  // again alone here. The cut falls before the comma that precedes the second entry, and the added
  // brace closes the outer object. With no context id given, the word still reads as a proper
  // noun.
  auto proper = deserialize_user_dict(text.substr(0, text.find(", \"urn")) + "}");
  ASSERT_TRUE(proper);
  EXPECT_EQ(proper->begin()->second.word_type, UserDictWordType::ProperNoun);
  EXPECT_EQ(proper->begin()->second.surface, "ａｂｃ");
}

// One stored word over fifteen lines, one field per line, so that fault positions read
// as "line {n}": the key is on line 1 and field k on line k + 1.
std::string stored_word(std::vector<std::pair<int, std::string>> replace = {}) {
  std::vector<std::string> lines = {
      "{\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\":{",
      "\"surface\":\"t\",",
      "\"priority\":5,",
      "\"context_id\":1345,",
      "\"part_of_speech\":\"名詞\",",
      "\"part_of_speech_detail_1\":\"一般\",",
      "\"part_of_speech_detail_2\":\"*\",",
      "\"part_of_speech_detail_3\":\"*\",",
      "\"inflectional_type\":\"*\",",
      "\"inflectional_form\":\"*\",",
      "\"stem\":\"*\",",
      "\"yomi\":\"キャット\",",
      "\"pronunciation\":\"キャット\",",
      "\"accent_type\":1,",
      "\"mora_count\":3,",
      "\"accent_associative_rule\":\"*\"",
      "}}",
  };
  // `at` throws on an index outside the list, so a mistyped line number cannot pass silently.
  for (auto& [line, text] : replace) lines.at(line) = std::move(text);
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// Each case is one faulty file with the exact cause it must give, including the position. Faults
// in a single value are reported where that value ends: for `"priority":11` the key takes 10
// columns, the colon is the 11th and the number ends at column 13. Missing fields and rules
// between fields are reported at the end of the object. As an example of the latter, キャッ has 2
// moras, which contradicts the stored count of 3.
TEST(UserDict, FileFaults) {
  const std::string p = "ユーザー辞書の単語のバリデーションに失敗しました: ";
  struct Case {
    std::string text;
    std::string cause;
  };
  const Case cases[] = {
      {"[]", "invalid type: sequence, expected a map at line 1 column 0"},
      {"{\"x\":{}}", "invalid value: string \"x\", expected a UUID string at line 1 column 4"},
      {"{\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\":\"w\"}",
       "invalid type: string \"w\", expected struct UserDictWord at line 1 column 43"},
      {"{\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\":[\"w\",5]}",
       "invalid length 2, expected struct UserDictWord with 15 elements at line 1 column 47"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {stored_word({{1, ""}}), "missing field `surface` at line 17 column 1"},
      {stored_word({{1, "\"surface\":\"t\",\"surface\":\"u\","}}),
       "duplicate field `surface` at line 2 column 23"},
      {stored_word({{2, "\"priority\":11,"}}),
       "invalid value: integer `11`, expected a integer between 0 and 10 (inclusive) at line 3 "
       "column 13"},
      {stored_word({{2, "\"priority\":1.5,"}}),
       "invalid type: floating point `1.5`, expected a integer between 0 and 10 (inclusive) at "
       "line 3 column 14"},
      {stored_word({{3, "\"context_id\":2147483648,"}}),
       "invalid value: integer `2147483648`, expected i32 at line 4 column 23"},
      {stored_word({{8, "\"inflectional_type\":\"x\","}}),
       "`inflectional_type` must be \"*\" at line 17 column 1"},
      {stored_word({{9, "\"inflectional_form\":\"x\","}}),
       "`inflectional_form` must be \"*\" at line 17 column 1"},
      {stored_word({{10, "\"stem\":\"x\","}}), "`stem` must be \"*\" at line 17 column 1"},
      // Checked before the word type, which is also wrong here.
      {stored_word({{11, "\"yomi\":\"ア\","}, {3, "\"context_id\":0,"}}),
       "`yomi` must equal to `pronunciation` at line 17 column 1"},
      {stored_word({{15, "\"accent_associative_rule\":\"x\""}}),
       "`accent_associative_rule` must be \"*\" at line 17 column 1"},
      // Without its context id a common noun reads as id 1348, which is no word type.
      {stored_word({{3, ""}}), "could not determine `word_type` at line 17 column 1"},
      {stored_word({{11, "\"yomi\":\"キャッ\","}, {12, "\"pronunciation\":\"キャッ\","}}),
       "wrong value for `mora_count` at line 17 column 1"},
      {stored_word({{13, "\"accent_type\":4,"}}),
       p + "誤ったアクセント型です(..=3の範囲から外れています): 4 at line 17 column 1"},
      {stored_word({{14, "\"mora_count\":4,"}}),
       "wrong value for `mora_count` at line 17 column 1"},
      {"{\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\":[\"t\",5,1345,\"名詞\",\"一般\",\"*\",\"*\","
       "\"*\",\"*\",\"*\",\"あ\",\"あ\",0,null,\"*\"]}",
       p + "無効な発音です(カタカナ以外の文字): \"あ\" at line 1 column 113"},
  };
  TempDir dir;
  const std::string path = (dir.path / "dict.json").string();
  UserDict dict;
  // The dictionary starts with one word, so that a load which cleared or partly filled it before
  // failing would show up in the comparison with `before`.
  dict.add_word(make_word("keep", "ア", 0));
  const UserDictWordMap before = dict.to_dict();
  for (const Case& c : cases) {
    write_file(path, c.text);
    Result<void> loaded = dict.load(path);
    ASSERT_FALSE(loaded) << c.text;
    EXPECT_EQ(loaded.error().kind(), ErrorKind::LoadUserDict);
    EXPECT_EQ(loaded.error().message(), "ユーザー辞書を読み込めませんでした");
    // The whole list is compared, so a parse or validation fault must give exactly one cause below
    // the general message.
    EXPECT_EQ(cause_messages(loaded.error()), std::vector<std::string>{c.cause}) << c.text;
    EXPECT_EQ(dict.to_dict(), before);
  }

  // The mora count may be absent or null.
  for (const char* line : {"\"mora_count\":null,", ""}) {
    write_file(path, stored_word({{14, line}}));
    EXPECT_TRUE(dict.load(path)) << line;
  }

  // File system failures give two causes: the first names the operation and path, the second is
  // the system's error text.
  Result<void> missing = dict.load((dir.path / "missing.json").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::LoadUserDict);
  EXPECT_EQ(cause_messages(missing.error()),
            (std::vector<std::string>{
                "failed to read from file `" + (dir.path / "missing.json").string() + "`",
                "No such file or directory (os error 2)"}));
  // A directory exists, so this fails with a different system error from a missing file.
  Result<void> directory = dict.load(dir.path.string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(cause_messages(directory.error()).at(1), "Is a directory (os error 21)");
}

// Merging a, b with c, A gives A, b, c: a known id has its word replaced in place, and a new id
// goes to the end. Loading from a file and importing from another dictionary must agree on this.
TEST(UserDict, LoadAndImportMergeInPlace) {
  const Uuid a = uuid("00000000-0000-4000-8000-00000000000a");
  const Uuid b = uuid("00000000-0000-4000-8000-00000000000b");
  const Uuid c = uuid("00000000-0000-4000-8000-00000000000c");
  UserDict dict;
  // The words are inserted through a map with fixed ids, because `add_word` returns an id of its
  // own and could not produce the same id in two dictionaries.
  UserDictWordMap start;
  start.insert_or_assign(a, make_word("a", "ア", 0));
  start.insert_or_assign(b, make_word("b", "ア", 0));
  dict.merge(start);

  UserDict other;
  UserDictWordMap more;
  more.insert_or_assign(c, make_word("c", "ア", 0));
  more.insert_or_assign(a, make_word("A", "ア", 0));
  other.merge(more);

  TempDir dir;
  const std::string path = (dir.path / "other.json").string();
  ASSERT_TRUE(other.save(path));
  UserDict loaded;
  loaded.merge(start);
  ASSERT_TRUE(loaded.load(path));
  EXPECT_EQ(surfaces(loaded.to_dict()), (std::vector<std::string>{"Ａ", "ｂ", "ｃ"}));

  dict.import_dict(other);
  EXPECT_EQ(dict.to_dict(), loaded.to_dict());
  // Importing a dictionary into itself must return and change nothing. Source and target are the
  // same object here, so an implementation that locks both sides would be locking one dictionary
  // twice.
  dict.import_dict(dict);
  EXPECT_EQ(dict.to_dict(), loaded.to_dict());
}

// The two threads import in opposite directions. If each held its own dictionary's lock while
// waiting for the other's, both could wait for ever, so a regression shows as a test that hangs in
// `join` rather than as a failed expectation. The many rounds make the overlap likely.
TEST(UserDict, MutualImportsDoNotDeadlock) {
  UserDict first, second;
  first.add_word(make_word("a", "ア", 0));
  second.add_word(make_word("b", "ア", 0));
  std::thread t1([&] {
    for (int i = 0; i < 2000; ++i) first.import_dict(second);
  });
  std::thread t2([&] {
    for (int i = 0; i < 2000; ++i) second.import_dict(first);
  });
  t1.join();
  t2.join();
  // Each side ends with its own word plus the other's; repeated imports replace words under known
  // ids and so add no more.
  EXPECT_EQ(first.to_dict().size(), 2u);
  EXPECT_EQ(second.to_dict().size(), 2u);
}

TEST(UserDict, SaveAndLoadInBothFlavours) {
  TempDir dir;
  const std::string path = (dir.path / "dict.json").string();
  UserDict dict;
  dict.add_word(make_word("a", "ア", 0));
  // The thread pool flavour hands back something to wait on, whose `wait()` gives the result,
  // while the single-tasked flavour gives the result directly.
  ASSERT_TRUE(save_user_dict<asyncs::BlockingThreadPool>(dict, path).wait());
  auto loaded = std::make_shared<UserDict>();
  ASSERT_TRUE(load_user_dict<asyncs::BlockingThreadPool>(loaded, path).wait());
  EXPECT_EQ(loaded->to_dict(), dict.to_dict());

  // The file is overwritten with an empty dictionary, so the single-tasked load further down
  // merges nothing and `loaded` must still equal `dict`. That final comparison also covers the
  // failed load in between.
  ASSERT_TRUE(save_user_dict<asyncs::SingleTasked>(UserDict(), path));
  EXPECT_EQ(read_file(path), "{}");
  Result<void> missing =
      load_user_dict<asyncs::BlockingThreadPool>(loaded, path + ".missing").wait();
  EXPECT_EQ(missing.error().kind(), ErrorKind::LoadUserDict);
  EXPECT_TRUE(load_user_dict<asyncs::SingleTasked>(loaded, path));
  EXPECT_EQ(loaded->to_dict(), dict.to_dict());
}

TEST(UserDict, DebugText) {
  UserDict dict;
  UserDictWordMap words;
  // The id is fixed through a merge so that the expected text can be written out in full.
  words.insert_or_assign(uuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), make_word("t", "ア", 1));
  dict.merge(words);
  EXPECT_EQ(debug_text(dict, "M"),
            "UserDict(Inner { words: Mutex { data: {6ba7b810-9dad-11d1-80b4-00c04fd430c8: "
            "UserDictWord { surface: \"ｔ\", pronunciation: \"ア\", accent_type: 1, word_type: "
            "CommonNoun, priority: UserDictWordPriority(5), mora_count: 1 }}, poisoned: false, .. "
            "}, _marker: M })");
}

TEST(UserDict, FailedSaveKeepsThePreviousFile) {
  TempDir dir;
  const fs::path path = dir.path / "dict.json";
  // This content is not a dictionary, so any write that reached the target would be noticed.
  write_file(path, "previous");
  UserDict dict;
  // The ids alone take 50 × 36 = 1800 characters, so the saved text is sure to exceed the
  // 1000-byte limit set below.
  for (int i = 0; i < 50; ++i) dict.add_word(make_word("word", "キャット", 1));

  // A file size limit below the text makes the write fail half-way.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
  // the write returns an error that the save can report.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the signal handler are process-wide, so both are put back before the first
  // assertion on the result: a failing ASSERT returns at once and would otherwise leave them in
  // force for later tests.
  Result<void> saved = dict.save(path.string());
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), ErrorKind::SaveUserDict);
  EXPECT_EQ(saved.error().message(), "ユーザー辞書を書き込めませんでした");
  EXPECT_EQ(cause_messages(saved.error()),
            (std::vector<std::string>{"failed to write to file `" + path.string() + "`",
                                      "File too large (os error 27)"}));
  // The old content must survive whole, and the directory listing must show no partial file left
  // beside it.
  EXPECT_EQ(read_file(path), "previous");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"dict.json"});

  // With the limit restored, the same dictionary saves to the same path, so the earlier failure
  // left nothing that blocks a retry.
  ASSERT_TRUE(dict.save(path.string()));
  EXPECT_EQ(read_file(path), dict.serialize());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"dict.json"});

  // Saving does not create a missing parent directory.
  Result<void> no_dir = dict.save((dir.path / "no" / "dict.json").string());
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(cause_messages(no_dir.error()).at(1), "No such file or directory (os error 2)");
}

TEST(UserDict, APathWithANulNamesNoOtherFile) {
  TempDir dir;
  const fs::path cut = dir.path / "victim";
  UserDict dict;
  dict.add_word(make_word("a", "ア", 0));
  ASSERT_TRUE(dict.save(cut.string()));
  // The explicit length of 6 covers the NUL and the five characters of ".json"; without it the
  // constructor would stop at the NUL and append nothing. A system call taking a C string would
  // see only the part up to "victim", which is an existing file.
  const std::string path = cut.string() + std::string("\0.json", 6);

  UserDict other;
  other.add_word(make_word("b", "ア", 0));
  Result<void> saved = other.save(path);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), ErrorKind::SaveUserDict);
  EXPECT_EQ(cause_messages(saved.error()),
            (std::vector<std::string>{"failed to write to file `" + path + "`",
                                      "Invalid argument (os error 22)"}));
  // Had the path been cut at the NUL, this file would now hold the other dictionary's word.
  EXPECT_EQ(read_file(cut), dict.serialize());
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"victim"});

  Result<void> loaded = other.load(path);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), ErrorKind::LoadUserDict);
  EXPECT_EQ(cause_messages(loaded.error()),
            (std::vector<std::string>{"failed to read from file `" + path + "`",
                                      "Invalid argument (os error 22)"}));
  // Likewise, a load from the cut path would have merged in the word ａ.
  EXPECT_EQ(surfaces(other.to_dict()), std::vector<std::string>{"ｂ"});
}

}  // namespace
}  // namespace quorlith
