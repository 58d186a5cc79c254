/*
 * Turns a message id into a sentence in Japanese or English by indexing a constant table, then
 * puts the caller's values into its numbered places. A compile-time check ties each row's position
 * to its id, so the look-ups need no search. The language is one atomic value shared by all
 * callers: the first request without a set language takes it from the process and keeps it, and
 * SetLanguage replaces it. Text builds a new string, while Template hands out the table's own
 * characters.
 */
#include "messages.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace messages {
namespace {

// Both texts point to string literals, which last as long as the program, so Template can return
// one without copying it.
struct Row {
  Id id;
  const char* japanese;
  const char* english;
};

// The Japanese sentences of the refusals end in "。", the error box adds
// its own full stop to both languages.
constexpr Row kTable[] = {
    {Id::kAddressSpace,
     "アドレス空間が足りないため起動できません（上限 ulimit -v %1 KB、起動には %2 KB 以上が必要です）。",
     "cannot start: not enough address space (limit ulimit -v %1 KB; the start needs at least %2 KB)."},
    {Id::kThreadLimit,
     "スレッドを作れないため起動できません（プロセス数の上限 ulimit -u %1、起動にはこのプログラムだけで %2 個が必要です）。",
     "cannot start: cannot create threads (process limit ulimit -u %1; the start needs %2 for this program "
     "alone)."},
    {Id::kThreadError, "スレッドを作れないため起動できません（%1）。", "cannot start: cannot create threads (%1)."},
    {Id::kStartOutOfMemory, "メモリが足りないため起動できません。", "cannot start: out of memory."},
    {Id::kNoXDisplay, "X ディスプレイがないため起動できません（DISPLAY が設定されていません）。",
     "cannot start: no X display (DISPLAY is not set)."},
    {Id::kXDisplayUnreachable, "X ディスプレイ %1 に接続できないため起動できません。",
     "cannot start: cannot connect to X display %1."},
    {Id::kNoWaylandDisplay, "Wayland ディスプレイがないため起動できません（%1 がありません）。",
     "cannot start: no Wayland display (%1 does not exist)."},
    {Id::kPlatformFailed, "Qt のプラットフォーム %1 を開始できないため起動できません（%2）。",
     "cannot start: Qt cannot start its platform %1 (%2)."},
    {Id::kCpuNotALevel, "VELMORA_CPU=%1 は水準の名前ではありません（このビルドの水準は %2）。",
     "VELMORA_CPU=%1: not a level; this build's levels are %2."},
    {Id::kCpuNotRunHere, "VELMORA_CPU=%1 の水準はこのプロセッサでは動きません（%2 まで動きます）。",
     "VELMORA_CPU=%1: a level this processor does not run (it runs up to %2)."},
    {Id::kUnreported, "エラーが発生しましたが、メモリが足りず内容を表示できません。",
     "an error occurred, but there is not enough memory to show it."},
    {Id::kBarPosition, "%1のスクロール バーの位置 %2 が範囲 %3..%4 の外にあります",
     "the %1 scroll bar's position %2 is outside %3..%4"},
    {Id::kBarRotation, "回転", "rotation"},
    {Id::kBarRatio, "比", "ratio"},
    {Id::kBarDensity, "半径", "density"},
    {Id::kLatticeKind, "パターンの種類 %1 は %2ありません", "lattice kind %1 is not %2"},
    {Id::kColorType, "描画方法 %1 は %2ありません", "drawing method %1 is not %2"},
    {Id::kPaintBoxSize, "描画領域の大きさ %1 × %2 が負です", "the paint box's size %1 × %2 is negative"},
    {Id::kBitmapSize, "%1 × %2 ピクセルのビットマップは作れません。一辺は 0 から %3 ピクセルまでです",
     "a bitmap of %1 × %2 pixels cannot be made; a side is 0 to %3 pixels"},
    {Id::kBitmapMemory, "%1 × %2 ピクセルのビットマップに必要なメモリが足りません",
     "not enough memory for a bitmap of %1 × %2 pixels"},
    {Id::kRoundRange, "計算結果が整数の範囲を超えました", "a result is beyond the range of an integer"},
    {Id::kPictureSize, "図の大きさ %1 は扱えません", "a picture of size %1 cannot be handled"},
    {Id::kCoordinate, "図形の座標 %1 が ±%2 の範囲を超えています", "a shape's coordinate %1 is beyond ±%2"},
    {Id::kShape, "この図形は図に記録できません", "this shape cannot be recorded in the picture"},
    {Id::kPlayback, "図をこの矩形に描けません", "the picture cannot be drawn into this rectangle"},
    {Id::kEmf, "メタファイルを作れません", "the metafile cannot be made"},
    {Id::kPlainLayers, "SVG 画像を作れません", "the SVG image cannot be made"},
    {Id::kExtendedParts, "拡張精度の数値が正しくありません", "an extended-precision number is malformed"},
    {Id::kSvgId, "SVG の ID に使えない名前です", "a name that an SVG ID cannot take"},
    {Id::kDrawingError, "描画中にエラーが発生しました", "an error occurred while drawing"},
    {Id::kOutOfMemory, "メモリが足りません", "out of memory"},
    {Id::kResourceBusy, "リソースが一時的に不足しています", "a resource is temporarily short"},
    {Id::kNotPermitted, "操作が許可されていません", "the operation is not permitted"},
    {Id::kSystemError, "システム エラー %1 が発生しました", "system error %1"},
    {Id::kUnknownException, "不明な例外が発生しました", "an unknown exception occurred"},
    {Id::kClipboard, "クリップボード %1 を開けません", "cannot open the clipboard %1"},
    {Id::kClipboardNone, "(%1 にはクリップボードがありません)", "(%1 has no clipboard)"},
    {Id::kClipboardOwnership, "(所有権を得られません)", "(cannot become its owner)"},
};

// Every id has its row, at its own index, so a look-up is an index.
constexpr bool TableInOrder() {
  // Compared first because kCount equals the number of ids only while it stays the last
  // enumerator; a new id without a row stops the build here.
  if (sizeof kTable / sizeof kTable[0] != static_cast<std::size_t>(Id::kCount)) return false;
  for (std::size_t i = 0; i < sizeof kTable / sizeof kTable[0]; ++i) {
    // Ids count up from 0, so the row of kThreadLimit, which is 1, must stand at index 1; in first
    // place it would fail at i = 0.
    if (static_cast<std::size_t>(kTable[i].id) != i) return false;
  }
  return true;
}
static_assert(TableInOrder(), "one row per message id, in the order of the ids");

// -1 until chosen; then a Language.
std::atomic<int> chosen{-1};

}  // namespace

// The choice is stored on first use, so a later change to the process's language settings has no
// effect; only SetLanguage alters it from then on.
Language Current() {
  int value = chosen.load();
  if (value < 0) {
    value = static_cast<int>(velmora::LanguageOfProcess());
    chosen.store(value);
  }
  return static_cast<Language>(value);
}

void SetLanguage(Language language) { chosen.store(static_cast<int>(language)); }

// Walks the table's text once and appends to a separate string, so a value that itself contains
// "%2" is copied as it is and never filled.
std::string Text(Language language, Id id, std::initializer_list<std::string> values) {
  // The id must be below kCount, since the index is used without a check at run time.
  const Row& row = kTable[static_cast<std::size_t>(id)];
  const char* text = language == Language::kJapanese ? row.japanese : row.english;
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    // A place without a value stays visible: with one value, "%2" gives index 1, which is not
    // below 1, so both characters are copied. Only one digit is read, so "%10" would be the first
    // value followed by "0".
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9' && static_cast<std::size_t>(p[1] - '1') < values.size()) {
      out += values.begin()[p[1] - '1'];
      // Steps onto the digit, and the loop's own step then passes it.
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The pointer belongs to the table and must not be freed; a later SetLanguage leaves its text
// unchanged.
const char* Template(Id id) {
  const Row& row = kTable[static_cast<std::size_t>(id)];
  return Current() == Language::kJapanese ? row.japanese : row.english;
}

std::string Text(Id id, std::initializer_list<std::string> values) { return Text(Current(), id, values); }

}  // namespace messages
