#include "errormessage.h"

#include "base/drawing_method.h"
#include "base/error.h"
#include "model/lattice_kind.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

// "4 でも 6 でも": every value of a table, for "… でもありません".
template <class Table, class Value>
QString NoneOf(const Table& table, Value value) {
  QString list;
  for (const auto& row : table) {
    if (!list.isEmpty()) list += QLatin1Char(' ');
    list += QStringLiteral("%1 でも").arg(value(row));
  }
  return list;
}

QString CoreMessage(const velmora::ErrorDetails& d) {
  using velmora::ErrorKind;
  const auto n = [&d](std::size_t i) { return QString::number(d.Value(i)); };
  switch (d.Kind()) {
    case ErrorKind::kPosition: {
      static const char* const kBars[] = {"回転", "比", "半径"};
      const long long bar = d.Value(0);
      const QString name = bar >= 0 && bar < 3 ? QString::fromUtf8(kBars[bar]) : QStringLiteral("?");
      return QStringLiteral("%1のスクロール バーの位置 %2 が範囲 %3..%4 の外にあります")
          .arg(name, n(1), n(2), n(3));
    }
    case ErrorKind::kLatticeKind:
      return QStringLiteral("パターンの種類 %1 は %2ありません")
          .arg(n(0), NoneOf(velmora::kLatticeKinds, [](const auto& k) { return k.mode; }));
    case ErrorKind::kColorType:
      return QStringLiteral("描画方法 %1 は %2ありません")
          .arg(n(0), NoneOf(velmora::kDrawingMethods, [](const auto& m) { return m.ColorType; }));
    case ErrorKind::kPaintBoxSize:
      return QStringLiteral("描画領域の大きさ %1 × %2 が負です").arg(n(0), n(1));
    case ErrorKind::kBitmapSize:
      return QStringLiteral("%1 × %2 ピクセルのビットマップは作れません。一辺は 0 から %3 ピクセルまでです")
          .arg(n(0), n(1), n(2));
    case ErrorKind::kBitmapMemory:
      return QStringLiteral("%1 × %2 ピクセルのビットマップに必要なメモリが足りません").arg(n(0), n(1));
    case ErrorKind::kRoundRange:
      return QStringLiteral("計算結果が整数の範囲を超えました");
    case ErrorKind::kPictureSize:
      return QStringLiteral("図の大きさ %1 は扱えません").arg(n(0));
    case ErrorKind::kCoordinate:
      return QStringLiteral("図形の座標 %1 が ±%2 の範囲を超えています").arg(n(0), n(1));
    case ErrorKind::kShape:
      return QStringLiteral("この図形は図に記録できません");
    case ErrorKind::kPlayback:
      return QStringLiteral("図をこの矩形に描けません");
    case ErrorKind::kEmf:
      return QStringLiteral("メタファイルを作れません");
    case ErrorKind::kPlainLayers:
      return QStringLiteral("SVG 画像を作れません");
    case ErrorKind::kExtendedParts:
      return QStringLiteral("拡張精度の数値が正しくありません");
    case ErrorKind::kSvgId:
      return QStringLiteral("SVG の ID に使えない名前です");
  }
  return QStringLiteral("描画中にエラーが発生しました");
}

QString SystemMessage(const std::system_error& e) {
  if (e.code().category() == std::generic_category() || e.code().category() == std::system_category()) {
    switch (e.code().value()) {
      case EAGAIN:
        return QStringLiteral("リソースが一時的に不足しています");
      case ENOMEM:
        return QStringLiteral("メモリが足りません");
      case EACCES:
      case EPERM:
        return QStringLiteral("操作が許可されていません");
      default:
        break;
    }
  }
  return QStringLiteral("システム エラー %1 が発生しました").arg(e.code().value());
}

}  // namespace

QString ErrorMessage(const std::exception& e) {
  if (const velmora::ErrorDetails* details = velmora::DetailsOf(e)) return CoreMessage(*details);
  // A container that cannot grow that far is out of memory as well.
  if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const std::length_error*>(&e)) {
    return QStringLiteral("メモリが足りません");
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) return SystemMessage(*system);
  return QString::fromUtf8(e.what());
}

QString UnknownErrorMessage() { return QStringLiteral("不明な例外が発生しました"); }
