// Arguments keep their bytes through the strings the parser works on, and
// values echoed in messages are readable, one line and short.
#include "files/arguments.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace velmora {
namespace {

QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Every byte string comes back as it went in, and different ones stay
// different: valid UTF-8, stray continuation bytes, overlong forms, encoded
// surrogates, bytes beyond U+10FFFF, sequences cut short.
TEST(Arguments, BytesSurviveTheRoundTrip) {
  const std::string cases[] = {
      "",         "plain.png",          "caf\xe9.png",       "caf\xc3\xa9.png",   "\xff\xfe",
      "\x80",     "\xc0\xaf",           "\xed\xa0\x80",      "\xed\xb2\x80",      "\xf4\x90\x80\x80",
      "\xe2\x82", "\xf0\x9f\x8c\x80x",  "\xf0\x9f\x8c",      "a\nb\tc\x01\x7f",   "\xef\xbf\xbd",
  };
  for (const std::string& c : cases) {
    EXPECT_EQ(ArgumentBytes(ArgumentFromBytes(Bytes(c))), Bytes(c)) << Echo(Bytes(c)).toStdString();
  }
  EXPECT_NE(ArgumentFromBytes("caf\xe9.png"), ArgumentFromBytes("caf\xe8.png"));
  EXPECT_NE(ArgumentFromBytes("\xef\xbf\xbd"), ArgumentFromBytes("\xff"));
  // Valid UTF-8 is decoded as such, so options and values compare as text.
  EXPECT_EQ(ArgumentFromBytes("m\xc3\xb6ir\xc3\xa9-\xe5\x85\x89"), QString::fromUtf8("m\u00f6ir\u00e9-\u5149"));

  std::mt19937 rng(20240601);
  for (int run = 0; run < 2000; ++run) {
    std::string s(std::uniform_int_distribution<int>(0, 24)(rng), '\0');
    for (char& ch : s) ch = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(rng));
    ASSERT_EQ(ArgumentBytes(ArgumentFromBytes(Bytes(s))), Bytes(s)) << "run " << run;
  }
}

TEST(Arguments, ArgvIsTakenByteForByte) {
  const char* argv[] = {"velmora-render", "--png", "caf\xe9.png"};
  const QStringList list = ArgumentsFromArgv(3, argv);
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1], QStringLiteral("--png"));
  EXPECT_EQ(ArgumentBytes(list[2]), QByteArray("caf\xe9.png"));
}

TEST(Arguments, EchoIsOneShortReadableLine) {
  struct Case {
    std::string bytes;
    const char* shown;
  };
  const Case cases[] = {
      {"out.png", "'out.png'"},
      {"m\xc3\xb6ir\xc3\xa9", "'m\u00f6ir\u00e9'"},
      {"caf\xe9.png", "'caf\\xE9.png'"},
      {"a\nb\tc\rd", "'a\\nb\\tc\\rd'"},
      {"\x01\x1b[31m", "'\\x01\\x1B[31m'"},
      {"it's", "'it\\'s'"},
      {"back\\slash", "'back\\\\slash'"},
      {"\xe2\x80\xae" "gnp.exe", "'\\u{202E}gnp.exe'"},  // right-to-left override
      {std::string(60, 'x'), "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
      {std::string(61, 'x'), "'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' (61 bytes)"},
      {std::string(131000, '1'), "'111111111111111111111111111111111111111111111111111111111111...' (131000 bytes)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Echo(Bytes(c.bytes)), QString::fromUtf8(c.shown));
    EXPECT_EQ(Echo(ArgumentFromBytes(Bytes(c.bytes))), QString::fromUtf8(c.shown));
  }
  // However the bytes come, the echo stays one line of bounded length.
  std::mt19937 rng(7);
  for (int run = 0; run < 500; ++run) {
    std::string s(std::uniform_int_distribution<int>(0, 400)(rng), '\0');
    for (char& ch : s) ch = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    const QString shown = Echo(Bytes(s));
    ASSERT_LE(shown.size(), 60 * 10 + 40) << "run " << run;
    for (const QChar c : shown) ASSERT_TRUE(c.isPrint()) << "run " << run << ": U+" << std::hex << static_cast<unsigned>(c.unicode());
  }
}

}  // namespace
}  // namespace velmora
