// The codec's golden bytes, checked through the lumarex-codec tool in both
// directions.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// The status starts at -1, which no test expects, so a tool that could not be started cannot pass
// for one that ended with 0, 1 or 2.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Starts the tool directly, without a shell, so quotes and spaces in the argument arrive
// unchanged. It waits for the end while reading both pipes together, since a tool that fills an
// unread pipe would block. If the start or the reading fails, the test is marked as failed and the
// default result comes back.
ToolRun runTool(const std::string& command, const std::string& argument) {
  GError* error = nullptr;
  GSubprocess* process =
      g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
                       &error, LUMAREX_CODEC_TOOL, command.c_str(), argument.c_str(), nullptr);
  ToolRun run;
  if (!process) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return run;
  }
  char* out = nullptr;
  char* err = nullptr;
  if (g_subprocess_communicate_utf8(process, nullptr, nullptr, &out, &err, &error)) {
    run.status = g_subprocess_get_exit_status(process);
    run.out = out ? out : "";
    run.err = err ? err : "";
  } else {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  // Reached on success and failure alike; g_free accepts the null pointers that a failed read
  // leaves.
  g_free(out);
  g_free(err);
  g_object_unref(process);
  return run;
}

struct Golden {
  const char* text;
  const char* hex;
};

// Integers that fit 32 bits take tag 03 and four bytes, lowest first; 2147483648 is one too large
// and takes tag 04 and eight. Zero bytes pad wide numbers to a multiple of their size, counted
// from the start of the message: 1.5 alone has seven after its tag, but inside a list only five,
// because three bytes come before it. Maps keep the order in which they were written, "b" before
// "a".
const Golden kGolden[] = {
    {"null", "00"},
    {"true", "01"},
    {"false", "02"},
    {"0", "03 00 00 00 00"},
    {"2147483647", "03 ff ff ff 7f"},
    {"-2147483648", "03 00 00 00 80"},
    {"2147483648", "04 00 00 00 80 00 00 00 00"},
    {"-2147483649", "04 ff ff ff 7f ff ff ff ff"},
    {"9223372036854775807", "04 ff ff ff ff ff ff ff 7f"},
    {"1.5", "06 00 00 00 00 00 00 00 00 00 00 00 00 00 f8 3f"},
    {"-0.0", "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80"},
    {"1e+300", "06 00 00 00 00 00 00 00 9c 75 00 88 3c e4 37 7e"},
    {"\"hi\"", "07 02 68 69"},
    {"\"\\u00e9\\n\"", "07 03 c3 a9 0a"},
    {"u8[1, 255]", "08 02 01 ff"},
    {"i32[1]", "09 01 00 00 01 00 00 00"},
    {"i64[-1]", "0a 01 00 00 00 00 00 00 ff ff ff ff ff ff ff ff"},
    {"f32[1.5]", "0e 01 00 00 00 00 c0 3f"},
    {"f64[1.5]", "0b 01 00 00 00 00 00 00 00 00 00 00 00 00 f8 3f"},
    {"[1, \"a\"]", "0c 02 03 01 00 00 00 07 01 61"},
    {"[1.5]", "0c 01 06 00 00 00 00 00 00 00 00 00 00 00 f8 3f"},
    {"[]", "0c 00"},
    {"{\"b\": 1, \"a\": {\"z\": null, \"y\": true}}",
     "0d 02 07 01 62 03 01 00 00 00 07 01 61 0d 02 07 01 7a 00 07 01 79 01"},
    {"{}", "0d 00"},
};

TEST(CodecToolTest, EncodesAndDecodesTheGoldenBytes) {
  for (const auto& g : kGolden) {
    SCOPED_TRACE(g.text);
    ToolRun encoded = runTool("encode", g.text);
    EXPECT_EQ(encoded.status, 0) << encoded.err;
    EXPECT_EQ(encoded.out, std::string(g.hex) + "\n");
    ToolRun decoded = runTool("decode", g.hex);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    // The text form is canonical, except the escape that decoding spells out.
    if (std::string(g.text).find("\\u") == std::string::npos) {
      // The tool ends its output with one newline, which is not part of the value.
      EXPECT_EQ(decoded.out, std::string(g.text) + "\n");
    }
  }
}

TEST(CodecToolTest, DoublesAlwaysShowAsDoubles) {
  ToolRun run = runTool("decode", "06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40");
  // The fraction has to be printed even when it is zero: "2" would be read back as an integer and
  // encoded with tag 03.
  EXPECT_EQ(run.out, "2.0\n");
  EXPECT_EQ(runTool("encode", "2.0").out, runTool("encode", "2e0").out);
  EXPECT_EQ(runTool("encode", "2").out, "03 02 00 00 00\n");
}

TEST(CodecToolTest, RejectsBadInputWithAnErrorStatus) {
  // The cases include numbers one past their type's limit, such as 256 for u8, a lone surrogate,
  // input left over after a complete value, an odd number of hex digits, and a string that
  // announces 5 bytes but holds one.
  for (const auto& [command, argument] : std::vector<std::pair<std::string, std::string>>{
           {"encode", "[1, 2"},
           {"encode", "9223372036854775808"},
           {"encode", "u8[256]"},
           {"encode", "i32[2147483648]"},
           {"encode", "\"\\ud800\""},
           {"encode", "1 2"},
           {"decode", "0"},
           {"decode", "zz"},
           {"decode", "00 00"},
           {"decode", "07 05 61"},
       }) {
    SCOPED_TRACE(command + " " + argument);
    ToolRun run = runTool(command, argument);
    EXPECT_EQ(run.status, 1);
    // Nothing may reach standard output on failure, not even the part that was read before the
    // error.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
  // An unknown command has a status of its own, apart from the 1 for bad input.
  EXPECT_EQ(runTool("frobnicate", "x").status, 2);
}

TEST(CodecToolTest, RoundTripsEveryValueKind) {
  // The text is compared word for word after the round trip, so it must already be in the form the
  // tool prints, with -1.0 and not -1 in the f32 array. The keys include null, a number and a
  // list, since maps are not limited to string keys.
  const char* values[] = {
      "{null: [true, false], -5: 4294967296, \"d\": -2.5e-07, \"s\": \"q\\\"\\\\\", \"u8\": u8[], "
      "\"i32\": i32[-2147483648, 2147483647], \"i64\": i64[9223372036854775807], \"f32\": f32[0.5, -1.0], "
      "\"f64\": f64[], [1]: {}}",
  };
  for (const char* text : values) {
    ToolRun encoded = runTool("encode", text);
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    // Cuts off the newline that ends the tool's output before the hex goes back in as an argument.
    std::string hex = encoded.out.substr(0, encoded.out.size() - 1);
    ToolRun decoded = runTool("decode", hex);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(decoded.out, std::string(text) + "\n");
  }
}

}  // namespace
