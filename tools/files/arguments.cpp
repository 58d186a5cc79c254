/*
 * Turns raw argument bytes into a QString and back without loss, and prepares arguments for
 * display in messages. Valid UTF-8 decodes normally; a byte that is not part of it becomes a lone
 * low surrogate, U+DC80 to U+DCFF. The decoder refuses surrogates written in UTF-8, so in a
 * decoded argument such a unit can only stand for a raw byte, and ArgumentBytes can restore it.
 * Echo tells the same cases apart, but writes escapes.
 */
#include "files/arguments.h"

#include <cstdint>
#include <cstring>

namespace velmora {
namespace {

constexpr char16_t kEscapedByte = 0xDC00;  // + the byte, for bytes 0x80..0xff

// The code point of the valid UTF-8 sequence at bytes[at], and its length;
// length 0 when the bytes there are not one (overlong forms, surrogates and
// values beyond U+10FFFF are not).
struct Decoded {
  char32_t code = 0;
  int length = 0;
};

// Needs left to be at least 1. For C3 A9 the lead gives 3 and the result is 3 << 6 | 0x29 = 0xE9;
// C0 80 gives 0, below least, and is refused as overlong.
Decoded DecodeUtf8(const unsigned char* s, qsizetype left) {
  const unsigned char b = s[0];
  if (b < 0x80) return {b, 1};
  int length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if ((b & 0xE0) == 0xC0) {
    length = 2, code = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3, code = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4, code = b & 0x07, least = 0x10000;
  } else {
    return {};
  }
  // Checked before the loop, which would otherwise read past the end of a cut-off sequence.
  if (left < length) return {};
  for (int i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return {};
    code = code << 6 | (s[i] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

// U+20AC takes the third branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, thus E2 82 AC.
void AppendUtf8(QByteArray& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool IsEscapedByte(char16_t u) { return u >= kEscapedByte + 0x80 && u <= kEscapedByte + 0xFF; }

QString Hex(unsigned value, int digits) { return QString::number(value, 16).toUpper().rightJustified(digits, u'0'); }

// Characters a terminal would act on or not show, written as escapes.
QString Shown(char32_t c) {
  switch (c) {
    case '\n': return QStringLiteral("\\n");
    case '\r': return QStringLiteral("\\r");
    case '\t': return QStringLiteral("\\t");
    // Escaped so that a typed backslash and n does not look like a line break.
    case '\\': return QStringLiteral("\\\\");
    case '\'': return QStringLiteral("\\'");
    default: break;
  }
  if (c < 0x20 || c == 0x7F) return "\\x" + Hex(c, 2);
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:  // such as the right-to-left override
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return "\\u{" + Hex(c, 4) + "}";
    default:
      break;
  }
  return QString::fromUcs4(&c, 1);
}

// Counts code points, not the longer escapes they may become.
constexpr int kEchoedCharacters = 60;

}  // namespace

QString ArgumentFromBytes(const QByteArray& bytes) {
  QString s;
  s.reserve(bytes.size());
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (qsizetype at = 0; at < bytes.size();) {
    const Decoded d = DecodeUtf8(data + at, bytes.size() - at);
    if (d.length == 0) {
      // Only one byte is consumed, so decoding starts afresh at the next: C3 41 becomes U+DCC3 and
      // 'A'.
      s += QChar(static_cast<char16_t>(kEscapedByte + data[at]));
      ++at;
      continue;
    }
    const char32_t code = d.code;
    s += QString::fromUcs4(&code, 1);
    at += d.length;
  }
  return s;
}

QStringList ArgumentsFromArgv(int argc, const char* const* argv) {
  QStringList list;
  list.reserve(argc);
  for (int i = 0; i < argc; ++i) list << ArgumentFromBytes(QByteArray(argv[i], static_cast<qsizetype>(std::strlen(argv[i]))));
  return list;
}

QByteArray ArgumentBytes(const QString& argument) {
  QByteArray out;
  out.reserve(argument.size());
  const auto* u = reinterpret_cast<const char16_t*>(argument.utf16());
  const qsizetype n = argument.size();
  for (qsizetype i = 0; i < n; ++i) {
    // Pairs come first, since a low half may look like an escaped byte: U+1F480 is D83D DC80.
    if (QChar::isHighSurrogate(u[i]) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
      AppendUtf8(out, QChar::surrogateToUcs4(u[i], u[i + 1]));
      ++i;
    } else if (IsEscapedByte(u[i])) {
      out += static_cast<char>(u[i] - kEscapedByte);
    } else if (QChar::isSurrogate(u[i])) {
      AppendUtf8(out, 0xFFFD);  // no argument decodes to it
    } else {
      AppendUtf8(out, u[i]);
    }
  }
  return out;
}

QString Echo(const QString& argument) {
  QString shown = QStringLiteral("'");
  const auto* u = reinterpret_cast<const char16_t*>(argument.utf16());
  const qsizetype n = argument.size();
  qsizetype i = 0;
  int characters = 0;
  for (; i < n && characters < kEchoedCharacters; ++i, ++characters) {
    if (QChar::isHighSurrogate(u[i]) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
      shown += Shown(QChar::surrogateToUcs4(u[i], u[i + 1]));
      ++i;
    } else if (IsEscapedByte(u[i])) {
      shown += "\\x" + Hex(u[i] - kEscapedByte, 2);
    } else if (QChar::isSurrogate(u[i])) {
      shown += "\\u{" + Hex(u[i], 4) + "}";
    } else {
      shown += Shown(u[i]);
    }
  }
  // True only if the limit cut the text, so exactly 60 characters print whole. The count is of the
  // whole argument's bytes, not of the shortened text.
  if (i < n) return shown + QStringLiteral("...' (%1 bytes)").arg(ArgumentBytes(argument).size());
  return shown + u'\'';
}

QString Echo(const QByteArray& bytes) { return Echo(ArgumentFromBytes(bytes)); }

}  // namespace velmora
