// Command-line arguments as strings that keep their bytes, and values echoed
// back in messages.
//
// A file name on Linux is any string of bytes; decoding it as UTF-8 would
// turn every byte that is not UTF-8 into U+FFFD, so that two different names
// would land on one file. Arguments are decoded as UTF-8 where they are
// valid, and each other byte b becomes the lone surrogate U+DC00 + b, which
// no valid UTF-8 decodes to; ArgumentBytes reverses that exactly.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmora {

// argv[0] .. argv[argc - 1].
QStringList ArgumentsFromArgv(int argc, const char* const* argv);
QString ArgumentFromBytes(const QByteArray& bytes);
// The bytes the argument was given as.
QByteArray ArgumentBytes(const QString& argument);

// A value as it is quoted in a one-line message: in single quotes, with
// control and format characters and bytes that are not UTF-8 escaped (\n,
// \xNN, \u{NNNN}), cut after about 60 characters with the full length in
// bytes after it.
QString Echo(const QString& argument);
QString Echo(const QByteArray& bytes);

}  // namespace velmora
