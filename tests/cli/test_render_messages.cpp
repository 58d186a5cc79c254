// The renderer's messages word for word: each failure, however it comes
// about (the command line, the environment, standard output closed or a
// terminal), is one line "velmora-render: …" and status 2, and nothing is
// written to standard output. The cases that are set up by the process's
// surroundings are run here with those surroundings: VELMORA_CPU set, file
// descriptor 1 closed, standard output a pseudo-terminal.
#include "render_process.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::cli {
namespace {

enum class Stdout { kPipe, kClosed, kTerminal };

struct Failure {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=value on top of the test's own
  Stdout out;
  const char* line;  // the whole of stderr, without "velmora-render: " and '\n'
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

// A pseudo-terminal's two ends, the child's end opened in the child.
struct Terminal {
  int master = -1;
  std::string slave;
  Terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = ptsname(master);
  }
  ~Terminal() {
    if (master >= 0) close(master);
  }
};

const Failure kFailures[] = {
    {"NoOutput", {"--size", "300x200"}, {}, Stdout::kPipe,
     "nothing to do: give an output, --png, --gif, --emf, --emf-layers, --svg, --pdf, --holes, --dxf, --info or "
     "--json (see --help)"},
    {"UnknownOption", {"--frob"}, {}, Stdout::kPipe, "unknown option '--frob' (see --help)"},
    {"OneDashTooFew", {"-rotation", "5", "--info"}, {}, Stdout::kPipe,
     "unknown option '-rotation'; did you mean '--rotation'? (see --help)"},
    {"MissingValue", {"--png"}, {}, Stdout::kPipe, "--png is missing its value (FILE)"},
    {"OutOfRange", {"--rotation", "400", "--info"}, {}, Stdout::kPipe,
     "--rotation must be an integer in 0..360, got '400'"},
    {"NotALevel", {"--info"}, {"VELMORA_CPU=sse2"}, Stdout::kPipe,
     "VELMORA_CPU=sse2: not a level; this build's levels are "},
    {"WebAssemblysLevel", {"--info"}, {"VELMORA_CPU=simd128"}, Stdout::kPipe,
     "VELMORA_CPU=simd128: not a level; this build's levels are "},
    {"InfoOntoClosedOutput", {"--info"}, {}, Stdout::kClosed, "cannot write to standard output: it is closed"},
    {"PngOntoClosedOutput", {"--size", "8x8", "--png", "-"}, {}, Stdout::kClosed,
     "--png: cannot write to standard output: it is closed"},
    {"HelpOntoClosedOutput", {"--help"}, {}, Stdout::kClosed, "cannot write to standard output: it is closed"},
    {"PngOntoTerminal", {"--size", "8x8", "--png", "-"}, {}, Stdout::kTerminal,
     "--png - would write binary data onto the terminal; redirect standard output or give a file name"},
    {"GifOntoTerminal", {"--size", "8x8", "--gif", "-"}, {}, Stdout::kTerminal,
     "--gif - would write binary data onto the terminal; redirect standard output or give a file name"},
    {"EmfOntoTerminal", {"--emf", "-"}, {}, Stdout::kTerminal,
     "--emf - would write binary data onto the terminal; redirect standard output or give a file name"},
    {"EmfLayersOntoTerminal", {"--emf-layers", "-"}, {}, Stdout::kTerminal,
     "--emf-layers - would write binary data onto the terminal; redirect standard output or give a file name"},
    {"PdfOntoTerminal", {"--pdf", "-"}, {}, Stdout::kTerminal,
     "--pdf - would write binary data onto the terminal; redirect standard output or give a file name"},
    {"AnimatedGifOntoTerminal", {"--size", "8x8", "--animate", "rotation=0:2", "--gif", "-"}, {}, Stdout::kTerminal,
     "--gif - would write binary data onto the terminal; redirect standard output or give a file name"},
};

class RenderMessage : public ::testing::TestWithParam<Failure> {};

TEST_P(RenderMessage, IsOneLineWithStatusTwo) {
  const Failure& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Terminal terminal;
  if (c.out == Stdout::kTerminal) {
    ASSERT_FALSE(terminal.slave.empty());
  }
  QProcess p;
  p.setWorkingDirectory(dir.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("VELMORA_CPU");
  for (const std::string& e : c.env) {
    const QString s = QString::fromStdString(e);
    env.insert(s.section(u'=', 0, 0), s.section(u'=', 1));
  }
  p.setProcessEnvironment(env);
  const std::string slave = terminal.slave;
  const Stdout out = c.out;
  p.setChildProcessModifier([out, slave] {
    if (out == Stdout::kClosed) close(STDOUT_FILENO);
    if (out == Stdout::kTerminal) {
      const int fd = open(slave.c_str(), O_WRONLY | O_NOCTTY);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(125);
      close(fd);
    }
  });
  QStringList args;
  for (const std::string& a : c.args) args << QString::fromStdString(a);
  p.start(QStringLiteral(VELMORA_RENDER), args);
  ASSERT_TRUE(p.waitForStarted(60000));
  ASSERT_TRUE(p.waitForFinished(60000));
  const QByteArray err = p.readAllStandardError();
  ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.constData();
  EXPECT_EQ(p.exitCode(), 2) << err.constData();
  EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
  const std::string expected = std::string("velmora-render: ") + c.line;
  const std::string got = err.toStdString();
  ASSERT_EQ(std::count(got.begin(), got.end(), '\n'), 1) << got;
  ASSERT_EQ(got.back(), '\n');
  if (expected.back() == ' ') {
    // This build's levels follow; simd128 is none of a desktop build's.
    EXPECT_EQ(got.rfind(expected, 0), 0u) << got;
#if defined(__x86_64__)
    EXPECT_EQ(got.substr(expected.size()), "baseline, avx2 and avx512\n");
#endif
  } else {
    EXPECT_EQ(got, expected + "\n");
  }
  // Nothing reached the terminal either.
  if (c.out == Stdout::kTerminal) {
    fcntl(terminal.master, F_SETFL, O_NONBLOCK);
    char byte = 0;
    EXPECT_LE(read(terminal.master, &byte, 1), 0);
  }
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cli, RenderMessage, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// A text output may go onto a terminal, and so may a binary one once
// standard output is a file: the refusal is of the terminal alone.
TEST(RenderMessage, TextOntoTerminalAndBinaryIntoAFileAreWritten) {
  Terminal terminal;
  ASSERT_FALSE(terminal.slave.empty());
  QProcess p;
  const std::string slave = terminal.slave;
  p.setChildProcessModifier([slave] {
    const int fd = open(slave.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(125);
    close(fd);
  });
  p.start(QStringLiteral(VELMORA_RENDER), {"--size", "8x8", "--svg", "-"});
  // The terminal holds a few kilobytes; it is read as the SVG arrives.
  fcntl(terminal.master, F_SETFL, O_NONBLOCK);
  std::string shown;
  char bytes[4096];
  bool finished = false;
  for (int waited = 0; !finished && waited < 60000; waited += 20) {
    finished = p.waitForFinished(20);
    for (ssize_t n; (n = read(terminal.master, bytes, sizeof bytes)) > 0;) shown.append(bytes, n);
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  EXPECT_EQ(shown.rfind("<?xml", 0), 0u) << shown.substr(0, 100);
  EXPECT_NE(shown.find("</svg>"), std::string::npos);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess file;
  file.setStandardOutputFile(dir.filePath("out.png"));
  file.start(QStringLiteral(VELMORA_RENDER), {"--size", "8x8", "--png", "-"});
  ASSERT_TRUE(file.waitForFinished(60000));
  EXPECT_EQ(file.exitCode(), 0);
  std::string why;
  EXPECT_TRUE(IsCompletePng(dir.filePath("out.png"), QSize(8, 8), &why)) << why;
}

}  // namespace
}  // namespace velmora::cli
