/*
 * Pins the exact text of the JSON output: how a string is quoted, and how nested calls on one
 * writer are laid out, down to the two-space indent and the final newline.
 */
#include "report/json_writer.h"

#include <gtest/gtest.h>

namespace zl {
namespace {

// Bad input is replaced byte by byte, not once per sequence: the cut E2 82 gives two U+FFFD, and
// F4 90 80 80 gives four.
TEST(JsonWriterTest, QuotesEveryByteAsValidJsonInValidUtf8) {
  const struct {
    // Not a C string, since one case starts with a NUL byte that would end it at once.
    std::string in;
    std::string out;
  } cases[] = {
      {"", R"("")"},
      {"server.example", R"("server.example")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\r\n\t", R"("\r\n\t")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
      // Not UTF-8: a lone continuation byte, a cut sequence, an overlong "/", a surrogate,
      // a value past U+10FFFF and a Latin-1 byte each become U+FFFD.
      {"a\x80z", "\"a\xEF\xBF\xBDz\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"caf\xE9", "\"caf\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.in), c.out) << c.in;
}

TEST(JsonWriterTest, NestsObjectsAndArraysWithCommasOnlyBetweenMembers) {
  JsonWriter json;
  json.BeginObject();
  json.Key("name");
  json.String("x");
  json.Key("list");
  json.BeginArray();
  json.Number(-1);
  // Closed while empty, it prints as {} on one line, yet counts as a member: the null after it
  // needs a comma.
  json.BeginObject();
  json.EndObject();
  json.Null();
  json.EndArray();
  json.Key("empty");
  json.BeginArray();
  json.EndArray();
  json.Key("ok");
  json.Bool(true);
  json.EndObject();
  EXPECT_EQ(json.Text(),
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"list\": [\n"
            "    -1,\n"
            "    {},\n"
            "    null\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"ok\": true\n"
            "}\n");
}

}  // namespace
}  // namespace zl
