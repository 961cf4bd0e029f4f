/*
 * Pins down how the JSON layer prints floats, narrows numbers, reports faults, builds value trees
 * and writes text. Most reader tests go through read_point_text, which runs a Reader over a text,
 * has read_point fill a four-field record, checks that nothing follows it, and returns "ok" or the
 * fault message. The expected messages are compared whole, including line and column, so a change
 * in when the reader consumes a character shows up here. The tree and writer tests use Reader and
 * Writer directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "json/float_text.h"
#include "json/number.h"
#include "json/reader.h"
#include "json/record.h"
#include "json/value.h"
#include "json/writer.h"

namespace quorlith::json {
namespace {

// Floats print with the shortest digits that still name the same value, and a whole number keeps
// ".0". Plain decimals run from 0.000001 up to 1e12; 1e-7 and 1e13 already take an exponent. NaN
// and the infinities have no JSON form and become null, while the sign of -0.0 is kept.
TEST(JsonFloatText, F32Layout) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},
      {1.0f, "1.0"},
      {24.5f, "24.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.000001f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {100000000000.0f, "100000000000.0"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {1.5e13f, "1.5e13"},
      {-2.5f, "-2.5"},
      {std::numeric_limits<float>::max(), "3.4028235e38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
}

// Doubles change to exponent form at other points than floats do: 0.00001 is still plain but
// 0.000001 is not, and 1e15 is still plain but 1e16 is not.
TEST(JsonFloatText, F64Layout) {
  EXPECT_EQ(f64_text(1.5), "1.5");
  EXPECT_EQ(f64_text(2.0), "2.0");
  EXPECT_EQ(f64_text(0.00001), "0.00001");
  EXPECT_EQ(f64_text(0.000001), "1e-6");
  EXPECT_EQ(f64_text(1e15), "1000000000000000.0");
  EXPECT_EQ(f64_text(1e16), "1e16");
  EXPECT_EQ(f64_text(-0.0), "-0.0");
  EXPECT_EQ(f64_text(0.1), "0.1");
}

TEST(JsonNumber, ToF32SaturatesToInfinity) {
  constexpr float kMax = std::numeric_limits<float>::max();
  // 1e39 lies beyond the float range, where a bare C++ cast would be undefined, so the result is
  // fixed as an infinity of the same sign.
  EXPECT_EQ(Number::from_float(1e39).to_f32(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Number::from_float(-1e39).to_f32(), -std::numeric_limits<float>::infinity());
  // Above the largest float but below the midpoint to 2^128: rounds to the largest.
  EXPECT_EQ(Number::from_float(3.40282356e38).to_f32(), kMax);
  // This is 2^128 - 2^103, exactly halfway between the largest float and 2^128. Ties go to the
  // even neighbour, which here is 2^128, so the result overflows to infinity.
  EXPECT_EQ(Number::from_float(340282356779733661637539395458142568448.0).to_f32(),
            std::numeric_limits<float>::infinity());
  EXPECT_EQ(Number::from_float(0.1).to_f32(), 0.1f);
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold. It is a tie between 16777216
  // and 16777218 and goes to the even one.
  EXPECT_EQ(Number::from_unsigned(16777217).to_f32(), 16777216.0f);
  EXPECT_EQ(Number::from_signed(-3).to_f32(), -3.0f);
}

// A small record: x (f32), y (u32), name (optional string), flag (defaulted bool).
struct Point {
  float x = 0;
  std::uint32_t y = 0;
  std::optional<std::string> name;
  bool flag = false;
};

// The order matters twice: it gives the index passed to the callback in read_point, and the order
// of elements when the record is written as an array. In an object both name and flag may be left
// out. In an array only flag may: [1,2,null] reads, but [1,2] fails with "invalid length 2".
constexpr Field kPointFields[] = {
    {"x"}, {"y"}, {"name", Presence::Optional}, {"flag", Presence::Defaulted}};
// The first text ends the message for a value of the wrong kind, as for a bare 7; the second ends
// the message for an array that is too short.
constexpr RecordShape kPointShape{"struct Point", "struct Point with 4 elements", kPointFields};

// The callback reads one field's value each time read_record asks for it, in whatever order the
// text gives them. Fields that are left out keep the defaults of Point.
CauseOr<Point> read_point(Reader& r) {
  Point p;
  QL_TRY(read_record(r, kPointShape, [&](std::size_t i) -> CauseOr<void> {
    switch (i) {
      case 0: {
        QL_TRY_ASSIGN(p.x, read_f32(r));
        // Testing the sign bit rather than x < 0 also refuses -0. The fault carries no position of
        // its own and gets one as the record is closed: with a comma next it stays on the last
        // digit (column 7 for {"x":-1,"y":2}), but a closing brace is consumed first (column 14
        // for {"y":2,"x":-1}).
        if (std::signbit(p.x)) return r.fail_unplaced("Number is negative");
        return {};
      }
      case 1:
        return store(p.y, read_u32(r));
      case 2:
        return store(p.name, read_optional(r, [&] { return r.read_string(); }));
      default:
        return store(p.flag, r.read_bool());
    }
  }));
  return p;
}

// The fault text, or "ok".
std::string read_point_text(std::string_view text, Point* p = nullptr,
                            DuplicateKeys duplicates = DuplicateKeys::Refuse) {
  Reader r(text, duplicates);
  CauseOr<Point> read = read_point(r);
  if (!read) return read.error()->message();
  // A complete record followed by more text is still a fault. The caller's Point is written only
  // after this check, so a failed read leaves it as it was.
  if (CauseOr<void> end = r.end(); !end) return end.error()->message();
  if (p) *p = std::move(read).value();
  return "ok";
}

TEST(JsonReader, FaultTextsAndPositions) {
  const struct {
    const char* input;
    const char* text;
  } cases[] = {
      {R"({"x":1,"y":2})", "ok"},
      {R"({"y":2,"x":1,"name":null})", "ok"},
      {R"([1,2,null])", "ok"},
      {R"([1,2,"n",true])", "ok"},
      {R"({"x":1,"y":2,"extra":{"a":[1,2]}})", "ok"},
      {R"({"y":2})", "missing field `x` at line 1 column 7"},
      {R"({"y":2 } )", "missing field `x` at line 1 column 8"},
      {R"({})", "missing field `x` at line 1 column 2"},
      {R"({"x":1,"x":2,"y":3})", "duplicate field `x` at line 1 column 10"},
      {R"({"\u0078":1,"y":2})", "ok"},
      {R"({"x":1,"\u0078":2,"y":3})", "duplicate field `x` at line 1 column 15"},
      {R"({"x":"a","y":2})", "invalid type: string \"a\", expected f32 at line 1 column 8"},
      {R"({"x":true,"y":2})", "invalid type: boolean `true`, expected f32 at line 1 column 9"},
      {R"({"x":null,"y":2})", "invalid type: null, expected f32 at line 1 column 9"},
      {R"({"x":[1],"y":2})", "invalid type: sequence, expected f32 at line 1 column 5"},
      {R"({"x":{},"y":2})", "invalid type: map, expected f32 at line 1 column 5"},
      {R"({"x":1,"y":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"({"x":1,"y":1.5})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 14"},
      {R"({"x":1,"y":2e0})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 14"},
      {R"({"x":1,"y":4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {R"({"x":1,"y":-0})",
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 13"},
      {R"({"x":-1,"y":2})", "Number is negative at line 1 column 7"},
      {R"({"y":2,"x":-1})", "Number is negative at line 1 column 14"},
      {R"({"y":2,"x":-1 })", "Number is negative at line 1 column 15"},
      {R"([1,2])", "invalid length 2, expected struct Point with 4 elements at line 1 column 5"},
      {R"([])", "invalid length 0, expected struct Point with 4 elements at line 1 column 2"},
      {R"([1,2,null,true,5])", "trailing characters at line 1 column 16"},
      {R"([1,2,null,true,])", "trailing comma at line 1 column 16"},
      {R"("x")", "invalid type: string \"x\", expected struct Point at line 1 column 3"},
      {R"(7)", "invalid type: integer `7`, expected struct Point at line 1 column 1"},
      {R"({"x":1,"y":2} x)", "trailing characters at line 1 column 15"},
      {R"({"x":1,"y":2)", "EOF while parsing an object at line 1 column 12"},
      {R"({"x":1 "y":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"x" 1})", "expected `:` at line 1 column 6"},
      {R"({"x":1,})", "trailing comma at line 1 column 8"},
      {R"({"x":tru})", "expected ident at line 1 column 9"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {R"({"x":-})", "invalid number at line 1 column 7"},
      {R"({"x":1.})", "invalid number at line 1 column 8"},
      {R"({"x":1e400,"y":1})", "number out of range at line 1 column 10"},
      {R"({"x":1,"y":2,"name":"a)", "EOF while parsing a string at line 1 column 22"},
      {R"({"x":1,"y":2,"name":"\q"})", "invalid escape at line 1 column 23"},
      {R"({"x":1,"y":2,"name":"\u12G4"})", "invalid escape at line 1 column 26"},
      {R"({"x":1,"y":2,"name":"\udc00"})",
       "lone leading surrogate in hex escape at line 1 column 27"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"x":1,"y":2,"extra":[1 2]})", "expected `,` or `]` at line 1 column 25"},
      {R"({"x":1,"y":2,"extra":[1,]})", "trailing comma at line 1 column 25"},
      {R"({"x":1,"y":2,"extra":})", "expected value at line 1 column 22"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {"{\n  \"x\": true\n}", "invalid type: boolean `true`, expected f32 at line 2 column 11"},
      {"{\n\"y\":1\n}", "missing field `x` at line 3 column 1"},
      {"{\"x\":1,\"y\":2,\"name\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 23"},
      {"{\"x\":1,\"y\":2,\"name\":\"a\xff\"}", "invalid unicode code point at line 1 column 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_point_text(c.input), c.text) << c.input;
}

TEST(JsonReader, ValuesAsRead) {
  Point p;
  ASSERT_EQ(read_point_text(R"({"x":-0,"y":7,"name":"\u30a2\ud83d\ude00","flag":true})", &p),
            "Number is negative at line 1 column 7");
  // 1e-400 is too small for a double and quietly becomes 0, unlike 1e400, which is refused as out
  // of range. The two escapes d83d and de00 form one surrogate pair, U+1F600, expected below as
  // four UTF-8 bytes.
  ASSERT_EQ(read_point_text(R"({"x":1e-400,"y":4294967295,"name":"\u30a2\ud83d\ude00"})", &p),
            "ok");
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 4294967295u);
  EXPECT_EQ(p.name, "ア\xF0\x9F\x98\x80");
  EXPECT_FALSE(p.flag);
  ASSERT_EQ(read_point_text(R"([2.5,1,null,true])", &p), "ok");
  EXPECT_EQ(p.x, 2.5f);
  EXPECT_EQ(p.name, std::nullopt);
  EXPECT_TRUE(p.flag);
}

TEST(JsonReader, DuplicatePolicyKeepLast) {
  Point p;
  // With the default policy this text would fail at the second "x"; here the later value replaces
  // the earlier one.
  ASSERT_EQ(read_point_text(R"({"x":1,"y":2,"x":3})", &p, DuplicateKeys::KeepLast), "ok");
  EXPECT_EQ(p.x, 3.0f);
}

// For example, nested(2) gives "[[]]". The count must not be negative, because the cast would turn
// it into a huge length.
std::string nested(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonReader, NestingLimitInSkippedValues) {
  // The record is the first level: 126 more pass, 127 more exceed the limit.
  const std::string head = R"({"x":1,"y":2,"extra":)";
  EXPECT_EQ(read_point_text(head + nested(126) + "}"), "ok");
  EXPECT_EQ(read_point_text(head + nested(127) + "}"),
            "recursion limit exceeded at line 1 column " + std::to_string(head.size() + 127));
  // An object needs a key right after its brace, so the second brace is already a syntax fault and
  // the depth limit is not reached.
  EXPECT_EQ(read_point_text(head + std::string(100000, '{')),
            "key must be a string at line 1 column " + std::to_string(head.size() + 2));
  // The limit has to stop the reader at the 127th bracket, long before it could find that the text
  // ends without closing any of them.
  EXPECT_EQ(read_point_text(head + std::string(100000, '[')),
            "recursion limit exceeded at line 1 column " + std::to_string(head.size() + 127));
}

TEST(JsonValue, TreeKeepsFirstPlaceAndLastValue) {
  Reader r(R"({"b":1,"a":[true,null,"s"],"b":{"c":-2.5}} )", DuplicateKeys::KeepLast);
  CauseOr<Value> read = read_value(r);
  ASSERT_TRUE(read) << read.error()->message();
  ASSERT_TRUE(r.end());
  const Value v = std::move(read).value();
  ASSERT_EQ(v.kind, Value::Kind::Object);
  // The repeated "b" leaves one member, in its first position but holding the later value, the
  // object with "c".
  ASSERT_EQ(v.object.size(), 2u);
  EXPECT_EQ(v.object[0].first, "b");
  EXPECT_EQ(v.object[0].second.unexpected(), "map");
  EXPECT_EQ(v.object[0].second.find("c")->unexpected(), "floating point `-2.5`");
  EXPECT_EQ(v.find("a")->array[2].unexpected(), "string \"s\"");
  EXPECT_EQ(v.find("a")->array[1].unexpected(), "null");
  // Each value remembers where it ended: the array closes at column 26 and the whole object at 42,
  // not counting the space after it.
  EXPECT_EQ(v.find("a")->end, (Position{1, 26}));
  EXPECT_EQ(v.end, (Position{1, 42}));

  // A key with an escape outlives the keys read inside its value.
  Reader escaped(R"({"\u0061":{"\u0063":1,"d":2},"e\n":[{"\u0066":null}]})");
  CauseOr<Value> keys = read_value(escaped);
  ASSERT_TRUE(keys) << keys.error()->message();
  ASSERT_EQ(keys->object.size(), 2u);
  // If decoded keys shared one buffer until their values were read, "c" would have overwritten "a"
  // by now.
  EXPECT_EQ(keys->object[0].first, "a");
  EXPECT_EQ(keys->object[0].second.object[0].first, "c");
  EXPECT_EQ(keys->object[1].first, "e\n");
  EXPECT_EQ(keys->object[1].second.array[0].object[0].first, "f");

  // With no record around them, 127 levels pass and the 128th fails. The texts are named variables
  // so that they outlive the readers made from them.
  const std::string deep_text = nested(127);
  const std::string too_deep_text = nested(128);
  Reader deep(deep_text);
  EXPECT_TRUE(read_value(deep));
  Reader too_deep(too_deep_text);
  CauseOr<Value> failed = read_value(too_deep);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error()->message(), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonWriter, CompactWithEscapes) {
  Writer w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.u64(1);
  w.i64(-2);
  w.f32(0.5f);
  w.null();
  w.boolean(false);
  w.begin_object();
  w.end_object();
  w.end_array();
  w.key("s");
  w.string("q\"b\\n\n\x01ア");
  w.end_object();
  EXPECT_EQ(w.text(), R"({"a":[1,-2,0.5,null,false,{}],"s":"q\"b\\n\n\u0001ア"})");
}

}  // namespace
}  // namespace quorlith::json
