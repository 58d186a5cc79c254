// The renderer's table of messages without a process: every line has both
// languages, values land where each language puts them, and the core's
// errors, which the command line cannot provoke, are worded by their kind in
// Japanese and left as the core says them in English.
#include "base/error.h"
#include "files/render_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace velmora {
namespace {

constexpr Say kCoreKinds[] = {Say::kBarPosition, Say::kBarRotation,  Say::kBarRatio,      Say::kBarDensity,
                              Say::kLatticeKind, Say::kColorType,    Say::kPaintBoxSize,  Say::kBitmapSize,
                              Say::kBitmapMemory, Say::kRoundRange,  Say::kPictureSize,   Say::kCoordinate,
                              Say::kShape,       Say::kPlayback,     Say::kEmf,           Say::kPlainLayers,
                              Say::kExtendedParts, Say::kSvgId};

bool IsCoreKind(Say id) {
  for (const Say k : kCoreKinds) {
    if (k == id) return true;
  }
  return false;
}

// A line left untranslated, or one language's text put in the other's
// column, would pass unnoticed until a user read it.
TEST(RenderMessageTable, EveryLineHasBothLanguages) {
  for (int i = 0; i < static_cast<int>(Say::kCount); ++i) {
    const Say id = static_cast<Say>(i);
    SCOPED_TRACE(i);
    const std::string japanese = Text(Language::kJapanese, id);
    const std::string english = Text(Language::kEnglish, id);
    EXPECT_FALSE(japanese.empty());
    EXPECT_NE(japanese, english);
    // Japanese has characters beyond ASCII in every sentence; English none.
    EXPECT_TRUE(std::any_of(japanese.begin(), japanese.end(), [](char c) { return (c & 0x80) != 0; }));
    EXPECT_TRUE(std::none_of(english.begin(), english.end(), [](char c) { return (c & 0x80) != 0; }));
    EXPECT_EQ(english.empty(), IsCoreKind(id));
    EXPECT_EQ(japanese.find('\n'), std::string::npos);
  }
}

// Values go to their %N wherever the sentence has it, and a '%' that is no
// value's place ("%04d") stays.
TEST(RenderMessageTable, ValuesFillTheirPlaces) {
  const struct {
    Say id;
    std::initializer_list<QString> values;
    const char* english;
    const char* japanese;
  } kCases[] = {
      {Say::kNotAnIntegerIn, {"ratio", "1", "9", "'x'"}, "--ratio must be an integer in 1..9, got 'x'",
       "--ratio には 1..9 の整数を指定してください（指定値 'x'）。"},
      {Say::kAnimatedBarSetTwice, {"ratio"}, "--ratio and --animate ratio=... both set the ratio bar",
       "--ratio と --animate ratio=... の両方がratioのバーを設定しています。"},
      {Say::kAnimateNeedsOutput, {}, "--animate needs --gif FILE or --png 'frame-%04d.png'",
       "--animate には --gif FILE か --png 'frame-%04d.png' が必要です。"},
      {Say::kCannotWriteFile, {"--pdf", "'%1'", "Disk full"}, "--pdf: cannot write '%1': Disk full",
       "--pdf: '%1' に書き込めません（Disk full）。"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Text(Language::kEnglish, c.id, c.values), c.english);
    EXPECT_EQ(Text(Language::kJapanese, c.id, c.values), c.japanese);
  }
}

TEST(RenderMessageTable, CoreErrorsByTheirKind) {
  const struct {
    ErrorKind kind;
    std::initializer_list<long long> values;
    const char* japanese;
  } kCases[] = {
      {ErrorKind::kPosition, {1, 400, 0, 200}, "比のスクロール バーの位置 400 が範囲 0..200 の外にあります。"},
      {ErrorKind::kPosition, {7, 1, 2, 3}, "7のスクロール バーの位置 1 が範囲 2..3 の外にあります。"},
      {ErrorKind::kBitmapSize, {70000, 5, 65536},
       "70000 × 5 ピクセルのビットマップは作れません。一辺は 0 から 65536 ピクセルまでです。"},
      {ErrorKind::kBitmapMemory, {30000, 30000}, "30000 × 30000 ピクセルのビットマップに必要なメモリが足りません。"},
      {ErrorKind::kCoordinate, {-9000000, 8388607}, "図形の座標 -9000000 が ±8388607 の範囲を超えています。"},
      {ErrorKind::kEmf, {}, "メタファイルを作れません。"},
  };
  for (const auto& c : kCases) {
    const Error<std::runtime_error> e(c.kind, "the core's own words", c.values);
    EXPECT_EQ(ErrorText(Language::kJapanese, e), c.japanese);
    EXPECT_EQ(ErrorText(Language::kEnglish, e), "the core's own words");
  }
  // Anything else is said as it was thrown, in either language.
  const std::invalid_argument plain("not a frame name pattern: 'x'");
  EXPECT_EQ(ErrorText(Language::kJapanese, plain), "not a frame name pattern: 'x'");
  EXPECT_EQ(ErrorText(Language::kEnglish, plain), "not a frame name pattern: 'x'");
}

}  // namespace
}  // namespace velmora
