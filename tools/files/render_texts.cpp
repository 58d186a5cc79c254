/*
 * Turns a message id into finished UTF-8 text in Japanese or English. The wording sits in one
 * constant table whose rows stand in the order of the Say ids, which is checked while compiling,
 * so SayIn finds a row by plain indexing and then copies its text, putting the caller's values in
 * place of the %N markers. JoinNamesIn makes one string of several names, which a caller can hand
 * to SayIn as a single value. Both functions build new strings and change no shared state, so
 * their calls need no particular order.
 */
#include "files/render_texts.h"

#include <cstddef>
#include <iterator>

namespace velmora {
namespace {

// One message in both languages. A given %N must stand for the same value in both texts, since
// SayIn gets one list of values whatever the language. Rows such as kItIsClosed and kBarRotation
// are fragments without a full stop, fit to stand inside another row's sentence.
struct Row {
  Say id;
  const char* japanese;
  const char* english;  // null: the core's own text, what() of its error
};

// The Japanese sentences end in "。" as the window's refusals do; the
// English ones stay as they always were, without a full stop, since scripts
// may match them.
constexpr Row kTable[] = {
    {Say::kGivenTwice, "--%1 が複数回指定されています。", "--%1 is given more than once"},
    {Say::kNotAnIntegerIn, "--%1 には %2..%3 の整数を指定してください（指定値 %4）。",
     "--%1 must be an integer in %2..%3, got %4"},
    {Say::kNeedsFileName, "--%1 にはファイル名が必要です。", "--%1 needs a file name"},
    {Say::kMissingValueBeforeOption, "--%1 の値（%2）がありません（直後は --%3 です）。",
     "--%1 is missing its value (%2); it is followed by --%3"},
    {Say::kMissingValue, "--%1 の値（%2）がありません。", "--%1 is missing its value (%2)"},
    {Say::kTakesNoValue, "--%1 は値を取りません。", "--%1 takes no value"},
    {Say::kUnknownOption, "不明なオプション %1 です（--help を参照）。", "unknown option %1 (see --help)"},
    {Say::kOneDashTooFew, "不明なオプション %1 です。%2 のことですか？（--help を参照）",
     "unknown option %1; did you mean %2? (see --help)"},
    {Say::kUnexpectedArgument, "予期しない引数 %1 です（オプションは -- で始まります）。",
     "unexpected argument %1 (options start with --)"},
    {Say::kPatternValue, "--pattern には %1 のいずれかを指定してください（指定値 %2）。",
     "--pattern must be %1, got %2"},
    {Say::kMethodValue, "--method には %1 のいずれかを指定してください（指定値 %2）。",
     "--method must be %1, got %2"},
    {Say::kSizeValue, "--size は WxH の形で、各辺 1..%1 で指定してください（指定値 %2）。",
     "--size must be WxH with each side in 1..%1, got %2"},
    {Say::kAnnotateNeedsPng, "--annotate には --png が必要です。", "--annotate needs --png"},
    {Say::kWholeBitmapSize,
     "--size %1x%2 では描けません（--gif、--annotate、--info、--json、--animate はビットマップ全体を一度に描くため、"
     "各辺 1..%3 までです）。",
     "--size %1x%2: --gif, --annotate, --info, --json and --animate draw the whole bitmap at once, each side in "
     "1..%3"},
    {Say::kNothingToDo,
     "出力が指定されていないため何もしません（--png、--gif、--emf、--emf-layers、--svg、--pdf、--holes、--dxf、"
     "--info、--json のいずれかを指定してください。--help を参照）。",
     "nothing to do: give an output, --png, --gif, --emf, --emf-layers, --svg, --pdf, --holes, --dxf, --info or "
     "--json (see --help)"},
    {Say::kFpsNeedsGif, "--fps には --gif が必要です。", "--fps needs --gif"},
    {Say::kBounceNeedsAnimate, "--bounce には --animate が必要です。", "--bounce needs --animate"},
    {Say::kAnimatedBarSetTwice, "--%1 と --animate %1=... の両方が%1のバーを設定しています。",
     "--%1 and --animate %1=... both set the %1 bar"},
    {Say::kAnimateNeedsOutput, "--animate には --gif FILE か --png 'frame-%04d.png' が必要です。",
     "--animate needs --gif FILE or --png 'frame-%04d.png'"},
    {Say::kOnePictureOnly, "--%1 は一枚の図を出力するため、--animate と同時には使えません。",
     "--%1 describes one picture and cannot be used with --animate"},
    {Say::kFramePattern,
     "--png の名前にはフレーム番号を入れる %d か %0Nd（N は 1 から 9 の数字）を一つ含めてください。"
     "例: frame-%04d.png（指定値 %1）。",
     "--png needs one %d or %0Nd (N a digit from 1 to 9) in the name for the frame number, as frame-%04d.png, "
     "got %1"},
    {Say::kAnimateForm,
     "--animate は rotation=FROM:TO[:STEP]、ratio=...、density=... のいずれかの形で指定してください（指定値 %1）。",
     "--animate must be rotation=FROM:TO[:STEP], ratio=... or density=..., got %1"},
    {Say::kAnimateFromTo, "--animate %1 の FROM と TO は %2..%3 で指定してください（指定値 %4）。",
     "--animate %1: FROM and TO must be in %2..%3, got %4"},
    {Say::kAnimateStep,
     "--animate %1 の STEP は、絶対値 %2 以下で FROM から TO へ向かう 0 以外の整数で指定してください（指定値 %3）。",
     "--animate %1: STEP must be a non-zero integer of at most %2 that goes from FROM toward TO, got %3"},
    {Say::kSheetValue, "--sheet には fixed、moving、both のいずれかを指定してください（指定値 %1）。",
     "--sheet must be fixed, moving or both, got %1"},
    {Say::kSheetNeedsOutput, "--sheet には --svg、--pdf、--holes、--dxf のいずれかが必要です。",
     "--sheet needs --svg, --pdf, --holes or --dxf"},
    {Say::kShowsBothSheets,
     "--%1 は両方のシートを描きます。--sheet %2 は --svg、--pdf、--holes、--dxf のためのものです。",
     "--%1 shows both sheets; --sheet %2 is for --svg, --pdf, --holes and --dxf"},
    {Say::kPageAndPitch, "--page と --pitch-mm はどちらも PDF の大きさを決めます。一方だけを指定してください。",
     "--page and --pitch-mm both size the PDF; give one of them"},
    {Say::kSizingNeedsOutput, "--%1 には --pdf、--holes、--dxf のいずれかが必要です。",
     "--%1 needs --pdf, --holes or --dxf"},
    {Say::kBareNeedsPdf, "--bare には --pdf が必要です。", "--bare needs --pdf"},
    {Say::kPageValue, "--page には A4、A3、Letter のいずれかを指定してください（指定値 %1）。",
     "--page must be A4, A3 or Letter, got %1"},
    {Say::kPitchValue,
     "--pitch-mm には 0.1..%1 のミリメートル数を指定してください（この半径ではページは %2 mm までです。指定値 %3）。",
     "--pitch-mm must be a number of millimetres in 0.1..%1 (a page of at most %2 mm at this density), got %3"},
    {Say::kKindValue, "kind には png、svg、pdf、dxf、csv、gif のいずれかを指定してください（指定値 %1）。",
     "kind must be png, svg, pdf, dxf, csv or gif, got %1"},
    {Say::kNoAnnotateOnPage,
     "ページのファイルは --annotate を描けません（ビートの線はページが画像の上に描きます。velmora-render --annotate を使ってください）。",
     "the page's files cannot draw --annotate (the page draws the beat over its picture; use velmora-render --annotate)"},
    {Say::kNoFramesOnPage,
     "ページのファイルは PNG のフレームを書けません。--animate は kind=gif で使ってください。",
     "the page's files write no PNG frames; --animate is for kind=gif"},
    {Say::kCpuNotALevel, "VELMORA_CPU=%1 は水準の名前ではありません（このビルドの水準は %2）。",
     "VELMORA_CPU=%1: not a level; this build's levels are %2"},
    {Say::kCpuNotRunHere, "VELMORA_CPU=%1 の水準はこのプロセッサでは動きません（%2 まで動きます）。",
     "VELMORA_CPU=%1: a level this processor does not run (it runs up to %2)"},
    {Say::kBinaryOnTerminal,
     "%1 - はバイナリ データを端末に書き込むため出力できません。標準出力をリダイレクトするか、ファイル名を指定してください。",
     "%1 - would write binary data onto the terminal; redirect standard output or give a file name"},
    {Say::kTextAndFileOnStandardOutput, "%1 と %2 - の両方が標準出力に書き込みます。",
     "%1 and %2 - both write to standard output"},
    {Say::kTwoOnStandardOutput, "%1 と %2 の両方が標準出力（'-'）に書き込みます。一方だけにしてください。",
     "%1 and %2 both write to standard output ('-'); only one may"},
    {Say::kSameFile, "%1 と %2 が同じファイル %3 を指しています。", "%1 names the same file as %2: %3"},
    {Say::kGifSameAsFrame, "--gif が --png のフレーム %1 と同じファイル %2 を指しています。",
     "--gif names the same file as frame %1 of --png: %2"},
    {Say::kCannotWriteFile, "%1: %2 に書き込めません（%3）。", "%1: cannot write %2: %3"},
    {Say::kCannotWriteStandardOutput, "%1: 標準出力に書き込めません（%2）。",
     "%1: cannot write to standard output: %2"},
    {Say::kStandardOutputFailed, "標準出力に書き込めません（%1）。", "cannot write to standard output: %1"},
    {Say::kStandardOutputClosed, "標準出力が閉じられているため書き込めません。",
     "cannot write to standard output: it is closed"},
    {Say::kItIsClosed, "閉じられています", "it is closed"},
    {Say::kFileReplaced, "図を描いている間にファイルが置き換えられました",
     "the file was replaced while the picture was drawn"},
    {Say::kBarPosition, "%1のスクロール バーの位置 %2 が範囲 %3..%4 の外にあります。", nullptr},
    {Say::kBarRotation, "回転", nullptr},
    {Say::kBarRatio, "比", nullptr},
    {Say::kBarDensity, "半径", nullptr},
    {Say::kLatticeKind, "パターンの種類 %1 はありません。", nullptr},
    {Say::kColorType, "描画方法 %1 はありません。", nullptr},
    {Say::kPaintBoxSize, "描画領域の大きさ %1 × %2 が負です。", nullptr},
    {Say::kBitmapSize, "%1 × %2 ピクセルのビットマップは作れません。一辺は 0 から %3 ピクセルまでです。", nullptr},
    {Say::kBitmapMemory, "%1 × %2 ピクセルのビットマップに必要なメモリが足りません。", nullptr},
    {Say::kRoundRange, "計算結果が整数の範囲を超えました。", nullptr},
    {Say::kPictureSize, "図の大きさ %1 は扱えません。", nullptr},
    {Say::kCoordinate, "図形の座標 %1 が ±%2 の範囲を超えています。", nullptr},
    {Say::kShape, "この図形は図に記録できません。", nullptr},
    {Say::kPlayback, "図をこの矩形に描けません。", nullptr},
    {Say::kEmf, "メタファイルを作れません。", nullptr},
    {Say::kPlainLayers, "SVG 画像を作れません。", nullptr},
    {Say::kExtendedParts, "拡張精度の数値が正しくありません。", nullptr},
    {Say::kSvgId, "SVG の ID に使えない名前です。", nullptr},
};

// Every id has its row, at its own index, so a look-up is an index.
constexpr bool TableInOrder() {
  // The count is compared first: with a row missing at the end, the loop below would find nothing
  // wrong in the rows that are there.
  if (std::size(kTable) != static_cast<std::size_t>(Say::kCount)) return false;
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    // With equal counts this also rules out a repeated or skipped id: were kGivenTwice (0) entered
    // twice, the second at index 1 would carry id 0 and fail.
    if (static_cast<std::size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
// A new id in Say needs its row at the same place in kTable; otherwise the build stops here,
// instead of SayIn giving another message's text.
static_assert(TableInOrder(), "one row per message id, in the order of the ids");

}  // namespace

// Fills the markers in one pass from left to right. `id` must be a real message: kCount is one
// past the last row, and the index is not checked at run time. For kMissingValue in English with
// the values "png" and "FILE", "--%1 is missing its value (%2)" becomes "--png is missing its
// value (FILE)".
std::string SayIn(Language language, Say id, const std::vector<std::string>& values) {
  const Row& row = kTable[static_cast<std::size_t>(id)];
  const char* text = language == Language::kJapanese ? row.japanese : row.english;
  // The null texts run from kBarPosition to the table's end, in English only. A caller that gets
  // an empty string for one of them has to use the error's what() itself.
  if (text == nullptr) return {};
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    // A marker is '%' and one digit from 1 to 9, so "%12" is value 1 followed by a 2. A marker
    // that has no value stays as written, as do %d and %04d. At a closing '%', p[1] is the
    // terminating zero, which fails the comparison, so nothing past the end is read.
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && static_cast<std::size_t>(p[1] - '1') < values.size()) {
      // The value is not scanned again, so a file name that holds "%2" comes out unchanged.
      out += values[static_cast<std::size_t>(p[1] - '1')];
      ++p;
    } else {
      // Copying single bytes keeps Japanese text whole, since no byte of a multi-byte UTF-8
      // character equals '%'.
      out += *p;
    }
  }
  return out;
}

// Puts a separator before each name but the first, so a single name comes back bare and an empty
// list gives an empty string.
std::string JoinNamesIn(Language language, const std::vector<std::string>& names, const char* last) {
  std::string joined;
  std::size_t i = 0;
  for (const std::string& name : names) {
    if (i > 0) {
      // For three English names, i = 1 gives ", " and i = 2 gives " or "; two names get only the
      // word between them. Japanese uses the same mark throughout and ignores `last`.
      joined += language == Language::kJapanese ? "、" : i + 1 == names.size() ? std::string(" ") + last + " " : ", ";
    }
    joined += name;
    ++i;
  }
  return joined;
}

}  // namespace velmora
