// Animations from velmora-render: the GIF decoded back with giflib and the
// PNG frames, each frame against a plain --png of its setting; the progress
// line on a terminal; and interrupted runs, which must leave nothing behind.
#include "render_process.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::cli {
namespace {

struct DecodedGif {
  QSize size;
  std::vector<QRgb> colours;  // the global colour table
  bool loops = false;         // the application extension that loops for ever
  std::vector<QImage> frames;  // each as shown, after the frames before it
  std::vector<int> delays;     // hundredths of a second
};

// Decodes with giflib, composing each frame over the one before as a viewer
// does. Returns false with the reason when giflib refuses the file.
bool DecodeGif(const QString& path, DecodedGif* out, std::string* why) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
  if (!gif) {
    *why = GifErrorString(error);
    return false;
  }
  if (DGifSlurp(gif) != GIF_OK || !gif->SColorMap) {
    *why = gif->SColorMap ? GifErrorString(gif->Error) : "no global colour table";
    DGifCloseFile(gif, &error);
    return false;
  }
  out->size = QSize(gif->SWidth, gif->SHeight);
  for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
    const GifColorType c = gif->SColorMap->Colors[i];
    out->colours.push_back(qRgb(c.Red, c.Green, c.Blue));
  }
  QImage canvas(out->size, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  for (int f = 0; f < gif->ImageCount; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
          next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0) {
        out->loops = true;
      }
    }
    GraphicsControlBlock control{};
    out->delays.push_back(DGifSavedExtensionToGCB(gif, f, &control) == GIF_OK ? control.DelayTime
                                                                              : -1);
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        const GifColorType c = map->Colors[image.RasterBits[y * d.Width + x] % map->ColorCount];
        canvas.setPixel(d.Left + x, d.Top + y, qRgb(c.Red, c.Green, c.Blue));
      }
    }
    out->frames.push_back(canvas.copy());
  }
  DGifCloseFile(gif, &error);
  return true;
}

QImage LoadRgb(const QString& path) {
  return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The first pixel where two pictures differ, for a failure message.
std::string FirstDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if ((a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff)) {
        return QStringLiteral("(%1, %2): %3 against %4")
            .arg(x).arg(y).arg(a.pixel(x, y) & 0xffffff, 6, 16).arg(b.pixel(x, y) & 0xffffff, 6, 16)
            .toStdString();
      }
    }
  }
  return "none";
}

QStringList Args(const std::vector<std::string>& args) {
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return list;
}

struct AnimationCase {
  const char* name;
  std::vector<std::string> args;  // besides --animate, --gif, --png and --size
  const char* bar;                // the option that sets the animated bar alone
  std::vector<int> positions;     // of the frames, in order
  std::vector<int> delays;        // of the frames, hundredths of a second
  int colours;                    // in the view's table
};

void PrintTo(const AnimationCase& c, std::ostream* os) { *os << c.name; }

class AnimationFrames : public ::testing::TestWithParam<AnimationCase> {};

TEST_P(AnimationFrames, AreThePlainPicturesOfEachSetting) {
  const AnimationCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList size = {"--size", "97x80"};
  const QStringList args = Args(c.args) + size + QStringList{"--gif", "a.gif", "--png", "f-%02d.png"};
  const RenderResult r = RunRender(args, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  EXPECT_TRUE(r.err.isEmpty()) << "stderr is not a terminal\n" << r.Describe(args);
  EXPECT_TRUE(r.out.isEmpty()) << r.Describe(args);

  DecodedGif gif;
  std::string why;
  ASSERT_TRUE(DecodeGif(dir.filePath("a.gif"), &gif, &why)) << why;
  EXPECT_EQ(gif.size, QSize(97, 80));
  EXPECT_TRUE(gif.loops);
  ASSERT_EQ(gif.frames.size(), c.positions.size());
  EXPECT_EQ(gif.delays, c.delays);

  // The table holds exactly the colours the frames show, each once.
  QSet<QRgb> table, shown;
  for (const QRgb colour : gif.colours) table.insert(colour & 0xffffff);
  EXPECT_EQ(table.size(), static_cast<qsizetype>(gif.colours.size())) << "a colour twice";
  EXPECT_EQ(table.size(), c.colours);
  for (const QImage& frame : gif.frames) {
    for (int y = 0; y < frame.height(); ++y) {
      for (int x = 0; x < frame.width(); ++x) shown.insert(frame.pixel(x, y) & 0xffffff);
    }
  }
  EXPECT_EQ(shown, table);

  for (std::size_t i = 0; i < c.positions.size(); ++i) {
    const QString plain = QStringLiteral("plain-%1.png").arg(i);
    QStringList single = Args(c.args);
    // The same options with the animation taken out and its bar set instead.
    const qsizetype at = single.indexOf("--animate");
    single.remove(at, 2);
    single.removeAll("--bounce");
    const qsizetype fps = single.indexOf("--fps");
    if (fps >= 0) single.remove(fps, 2);
    single << c.bar << QString::number(c.positions[i]) << size << "--png" << plain;
    const RenderResult p = RunRender(single, dir.path());
    ASSERT_EQ(p.exitCode, 0) << p.Describe(single);
    const QImage expected = LoadRgb(dir.filePath(plain));
    const QImage frame = LoadRgb(dir.filePath(QStringLiteral("f-%1.png").arg(i, 2, 10, QChar('0'))));
    EXPECT_EQ(gif.frames[i], expected) << "GIF frame " << i << " differs at "
                                       << FirstDifference(gif.frames[i], expected);
    EXPECT_EQ(frame, expected) << "PNG frame " << i << " differs at "
                               << FirstDifference(frame, expected);
    // A frame states the density of the still picture, so it places the same.
    const QString framePath = dir.filePath(QStringLiteral("f-%1.png").arg(i, 2, 10, QChar('0')));
    const QSize density = PngPixelsPerMetre(ReadAll(framePath));
    EXPECT_EQ(density, PngPixelsPerMetre(ReadAll(dir.filePath(plain)))) << "PNG frame " << i;
    EXPECT_FALSE(density.isEmpty()) << "PNG frame " << i;
  }
  // Nothing beyond the frames asked for.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("f-%1.png").arg(c.positions.size()))));
}

const AnimationCase kAnimationCases[] = {
    // 100 / 30 is not whole: the delays take turns so that three frames last
    // a tenth of a second.
    {"RotationAtThirtyFps",
     {"--animate", "rotation=10:30:10", "--fps", "30"}, "--rotation", {10, 20, 30}, {3, 4, 3}, 4},
    {"RatioThereAndBackInXor",
     {"--animate", "ratio=0:30:15", "--bounce", "--method", "xor"}, "--ratio", {0, 15, 30, 15},
     {4, 4, 4, 4}, 2},
    // The step stops short of TO when it does not land on it.
    {"DensityDownwardSquare",
     {"--animate", "density=40:10:-13", "--pattern", "square", "--fps", "50"}, "--density",
     {40, 27, 14}, {2, 2, 2}, 4},
};

INSTANTIATE_TEST_SUITE_P(Cli, AnimationFrames, ::testing::ValuesIn(kAnimationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A still GIF is the plain picture too, also at a width whose rows the
// bitmap pads (1024).
TEST(StillGif, IsThePlainPicture) {
  for (const char* size : {"61x50", "1024x40"}) {
    SCOPED_TRACE(size);
    QTemporaryDir dir;
    const QStringList args = {"--size", size, "--rotation", "33", "--gif", "a.gif", "--png", "a.png"};
    const RenderResult r = RunRender(args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
    DecodedGif gif;
    std::string why;
    ASSERT_TRUE(DecodeGif(dir.filePath("a.gif"), &gif, &why)) << why;
    ASSERT_EQ(gif.frames.size(), 1u);
    EXPECT_FALSE(gif.loops);
    EXPECT_EQ(gif.frames[0], LoadRgb(dir.filePath("a.png")));
  }
}

// Frame names are the pattern's bytes, which need not be UTF-8, with %% as %.
// QProcess would pass arguments as UTF-8, so the renderer is started directly.
TEST(FrameNames, AreThePatternsBytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string pattern = "caf\xe9-%%-%02d.png";
  std::vector<std::string> args = {VELMORA_RENDER, "--animate", "rotation=0:1", "--size", "9x9",
                                   "--png", pattern};
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (chdir(QFile::encodeName(dir.path()).constData()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  QStringList names;
  DIR* d = opendir(QFile::encodeName(dir.path()).constData());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && e->d_name[1] != '.')) {
      names << QByteArray(e->d_name).toHex();
    }
  }
  closedir(d);
  names.sort();
  EXPECT_EQ(names.join(' ').toStdString(),
            QByteArray("caf\xe9-%-00.png").toHex().toStdString() + " " +
                QByteArray("caf\xe9-%-01.png").toHex().toStdString());
}

// A frame whose name is taken is written as any other output is: a symbolic
// link stays and the file it names gets the frame, a frame replaced keeps its
// permissions, and a name that leads to a directory stops the run with no
// frame and no temporary file left.
struct FrameTargetCase {
  const char* name;
  std::function<bool(const QDir&)> setUp;  // false when it could not be set up
  int exitCode;
  QStringList listing;  // of the directory after the run
  std::function<void(const QDir&)> check;
};

void PrintTo(const FrameTargetCase& c, std::ostream* os) { *os << c.name; }

bool IsFrame(const QString& path) {
  QImage image;
  return image.load(path, "PNG") && image.size() == QSize(9, 9);
}

const FrameTargetCase kFrameTargetCases[] = {
    {"LinkToAFileStaysALink",
     [](const QDir& d) {
       return ::symlink("other.png", QFile::encodeName(d.filePath("f1.png")).constData()) == 0 &&
              QFile(d.filePath("other.png")).open(QIODevice::WriteOnly);
     },
     0, {"f0.png", "f1.png", "other.png"},
     [](const QDir& d) {
       EXPECT_EQ(QFileInfo(d.filePath("f1.png")).symLinkTarget(), d.filePath("other.png"));
       EXPECT_TRUE(IsFrame(d.filePath("other.png")));
       EXPECT_TRUE(IsFrame(d.filePath("f0.png")));
     }},
    {"LinkToNothingMakesItsTarget",
     [](const QDir& d) { return ::symlink("made.png", QFile::encodeName(d.filePath("f0.png")).constData()) == 0; },
     0, {"f0.png", "f1.png", "made.png"},
     [](const QDir& d) {
       EXPECT_TRUE(QFileInfo(d.filePath("f0.png")).isSymLink());
       EXPECT_TRUE(IsFrame(d.filePath("made.png")));
     }},
    {"ReplacedFrameKeepsItsPermissions",
     [](const QDir& d) {
       QFile f(d.filePath("f1.png"));
       return f.open(QIODevice::WriteOnly) && ::chmod(QFile::encodeName(f.fileName()).constData(), 0640) == 0;
     },
     0, {"f0.png", "f1.png"},
     [](const QDir& d) {
       struct stat st {};
       ASSERT_EQ(::stat(QFile::encodeName(d.filePath("f1.png")).constData(), &st), 0);
       EXPECT_EQ(st.st_mode & 07777, 0640u);
       EXPECT_TRUE(IsFrame(d.filePath("f1.png")));
     }},
    {"LinkToADirectoryIsRefused",
     [](const QDir& d) {
       return d.mkdir("sub") && ::symlink("sub", QFile::encodeName(d.filePath("f1.png")).constData()) == 0;
     },
     2, {"f1.png", "sub/"}, [](const QDir& d) { EXPECT_TRUE(QFileInfo(d.filePath("f1.png")).isSymLink()); }},
};

class FrameTargets : public ::testing::TestWithParam<FrameTargetCase> {};

TEST_P(FrameTargets, AreWrittenAsOtherOutputs) {
  const FrameTargetCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir d(dir.path());
  ASSERT_TRUE(c.setUp(d)) << std::strerror(errno);
  const QStringList args = {"--animate", "rotation=0:1", "--size", "9x9", "--png", "f%d.png"};
  const RenderResult r = RunRender(args, dir.path());
  EXPECT_FALSE(r.crashed) << r.Describe(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.Describe(args);
  if (c.exitCode != 0) {
    EXPECT_TRUE(r.err.contains("f1.png")) << r.Describe(args);
  }
  EXPECT_EQ(Listing(dir.path()), c.listing) << r.Describe(args);
  c.check(d);
}

INSTANTIATE_TEST_SUITE_P(Cli, FrameTargets, ::testing::ValuesIn(kFrameTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A shell command run in a terminal of script(1), in `dir`: what the
// terminal received, and the command's exit status (-1 when it hung).
struct TerminalRun {
  QByteArray terminal;
  int exitCode = -1;
};

TerminalRun InTerminal(const QString& command, const QString& dir) {
  QProcess script;
  script.setWorkingDirectory(dir);
  script.start("script", {"-qec", command, "/dev/null"});
  if (!script.waitForFinished(60000)) return {};
  return {script.readAllStandardOutput(), script.exitCode()};
}

// On a terminal the progress line counts up to every frame, and ends its line.
TEST(AnimationProgress, ShowsOnATerminalOnly) {
  if (QStandardPaths::findExecutable("script").isEmpty()) GTEST_SKIP() << "no script(1)";
  QTemporaryDir dir;
  const TerminalRun run = InTerminal(
      QStringLiteral("'%1' --animate rotation=0:12 --size 40x40 --gif a.gif").arg(VELMORA_RENDER), dir.path());
  const QByteArray& terminal = run.terminal;
  EXPECT_EQ(run.exitCode, 0) << terminal.toStdString();
  EXPECT_TRUE(terminal.contains("13/13 frames")) << terminal.toStdString();
  EXPECT_TRUE(terminal.contains(" fps")) << terminal.toStdString();
  EXPECT_TRUE(terminal.endsWith("\n")) << terminal.toStdString();
  EXPECT_TRUE(QFile::exists(dir.filePath("a.gif")));
}

// In a narrow terminal every update fits the width short of the last column,
// where the terminal would wrap it and each update would add a line: the
// bar goes first, then the counts are cut. At 60 columns the bar shrinks.
TEST(AnimationProgress, FitsANarrowTerminal) {
  if (QStandardPaths::findExecutable("script").isEmpty()) GTEST_SKIP() << "no script(1)";
  for (const int columns : {20, 30, 60}) {
    SCOPED_TRACE(columns);
    QTemporaryDir dir;
    const TerminalRun run = InTerminal(
        QStringLiteral("stty cols %1; '%2' --animate rotation=0:40 --size 40x40 --gif a.gif")
            .arg(columns)
            .arg(VELMORA_RENDER),
        dir.path());
    const QByteArray& terminal = run.terminal;
    EXPECT_EQ(run.exitCode, 0) << terminal.toStdString();
    int updates = 0;
    for (QByteArray update : terminal.split('\r')) {
      update.replace("\x1b[K", "").replace("\n", "");
      if (update.isEmpty()) continue;
      ++updates;
      EXPECT_LT(update.size(), columns) << update.toStdString();
      EXPECT_TRUE(update.contains("frames") || columns < 30) << update.toStdString();
    }
    EXPECT_GT(updates, 0);
    if (columns == 60) {
      EXPECT_TRUE(terminal.contains("[#")) << terminal.toStdString();
    }
  }
}

// A run stopped by a signal while it writes leaves no GIF, no frame and no
// temporary file, and ends by that signal.
class InterruptedAnimation : public ::testing::TestWithParam<int> {};

TEST_P(InterruptedAnimation, LeavesNothingBehind) {
  const int signal = GetParam();
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  if (current.sa_handler == SIG_IGN) {
    GTEST_SKIP() << "the signal is ignored here, and so rightly in velmora-render too";
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList args = {"--size", "600x600", "--animate", "rotation=0:360", "--bounce",
                            "--gif", "a.gif", "--png", "f%03d.png"};
  QProcess process;
  process.setWorkingDirectory(dir.path());
  process.start(VELMORA_RENDER, args);
  ASSERT_TRUE(process.waitForStarted(60000));
  // Wait until frames are being written, with their temporary files there
  // beside the GIF's.
  bool writing = false;
  for (int i = 0; i < 600 && !writing && process.state() == QProcess::Running; ++i) {
    QThread::msleep(50);
    writing = Listing(dir.path()).filter(".velmora-render-").size() >= 2;
  }
  ASSERT_TRUE(writing) << "no frame was being written";
  ::kill(static_cast<pid_t>(process.processId()), signal);
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << "exit code " << process.exitCode();
  EXPECT_TRUE(process.readAllStandardError().isEmpty());
  EXPECT_EQ(Listing(dir.path()).join(' ').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Cli, InterruptedAnimation, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(strsignal(info.param)); });

}  // namespace
}  // namespace velmora::cli
