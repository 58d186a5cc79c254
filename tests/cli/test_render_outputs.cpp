// velmora-render's outputs against hostile targets: device nodes and FIFOs,
// two names for one file, names that are not UTF-8, a full file system, a
// file-size limit, a standard output that cannot be written, and interrupts
// while writing. Runs are started with fork and exec, so that arguments keep
// their bytes and the limits and standard output can be set.
#include "render_process.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace velmora::cli {
namespace {

struct RawResult {
  int exitCode = -1;  // when it exited
  int signal = 0;     // when a signal ended it
  QByteArray out;
  QByteArray err;

  std::string Describe(const std::vector<std::string>& args) const {
    std::string text = "velmora-render";
    for (const std::string& a : args) text += " '" + a + "'";
    text += signal != 0 ? "\n  ended by signal " + std::to_string(signal)
                        : "\n  exit status " + std::to_string(exitCode);
    text += "\n  stdout: " + out.left(400).toStdString();
    text += "\n  stderr: " + err.left(400).toStdString();
    return text;
  }
};

struct RawOptions {
  std::optional<rlim_t> fileSizeLimit;  // bytes, as ulimit -f sets it
  std::string standardOutput;           // a file to write stdout to; a pipe when empty
  bool unreadStandardOutput = false;    // a pipe whose reading end is closed
  std::vector<std::string> wrapper;     // a command that runs the renderer, as unshare does
};

// One run of velmora-render with its arguments as bytes.
class RawRender {
 public:
  RawRender(std::vector<std::string> args, const QString& dir, RawOptions options = {})
      : args_(std::move(args)), dir_(QFile::encodeName(dir).toStdString()), options_(std::move(options)) {}
  ~RawRender() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Finish();
    }
  }

  bool Start() {
    std::vector<std::string> command = options_.wrapper;
    command.push_back(VELMORA_RENDER);
    command.insert(command.end(), args_.begin(), args_.end());
    std::vector<char*> argv;
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) return false;
    int stdoutFile = -1;
    if (options_.unreadStandardOutput) {
      int unread[2];
      if (pipe2(unread, O_CLOEXEC) != 0) return false;
      close(unread[0]);
      stdoutFile = unread[1];
    } else if (!options_.standardOutput.empty()) {
      stdoutFile = open(options_.standardOutput.c_str(), O_WRONLY | O_CLOEXEC);
      if (stdoutFile < 0) return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe between fork and exec.
      if (chdir(dir_.c_str()) != 0) _exit(126);
      if (options_.fileSizeLimit) {
        const rlimit limit{*options_.fileSizeLimit, *options_.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      }
      dup2(stdoutFile >= 0 ? stdoutFile : out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (stdoutFile >= 0) close(stdoutFile);
    out_ = out[0];
    err_ = err[0];
    return pid_ > 0;
  }

  pid_t Pid() const { return pid_; }

  // Reads both pipes to their end and waits for the process; a minute is a hang.
  const RawResult& Finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    char buf[1 << 14];
    while (out_ >= 0 || err_ >= 0) {
      pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
      if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        break;
      }
      for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out_ : err_;
        if (fd < 0 || fds[i].revents == 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
          (i == 0 ? result_.out : result_.err).append(buf, n);
        } else if (n == 0 || errno != EINTR) {
          close(fd);
          fd = -1;
        }
      }
    }
    for (int* fd : {&out_, &err_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      if (WIFEXITED(status)) result_.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    }
    pid_ = -1;
    return result_;
  }

 private:
  std::vector<std::string> args_;
  std::string dir_;
  RawOptions options_;
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  RawResult result_;
};

std::string Local(const QString& dir, const std::string& name) {
  return QFile::encodeName(dir).toStdString() + "/" + name;
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// By the name's bytes, which QFile would decode.
QByteArray ReadBytes(const std::string& path) {
  QByteArray bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buf[1 << 14];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, n);
  close(fd);
  return bytes;
}

bool WriteBytes(const std::string& path, const QByteArray& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) == bytes.size();
  return close(fd) == 0 && written;
}

// Names in the directory as bytes, sorted; hidden ones included, so a
// temporary file left behind shows. Qt would decode them.
std::vector<std::string> Names(const QString& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(QFile::encodeName(dir).constData())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A temporary directory that also removes entries whose names Qt cannot
// decode. The cases make no subdirectories.
class ByteDir {
 public:
  ~ByteDir() {
    for (const std::string& n : Names(dir_.path())) unlink(Local(dir_.path(), n).c_str());
  }
  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// Reads a FIFO to its end on a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(std::string path)
      : path_(std::move(path)), thread_([this] {
          const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
          if (fd < 0) return;
          char buf[1 << 14];
          for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) bytes_.append(buf, n);
          close(fd);
        }) {}
  // A run that never opened the FIFO leaves the reader waiting for a
  // writer; one that opens and closes it at once lets it go.
  ~FifoReader() {
    if (thread_.joinable()) {
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
    Join();
  }
  const QByteArray& Join() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  std::string path_;
  QByteArray bytes_;
  std::thread thread_;
};

bool IsPng(const QByteArray& bytes, QSize size) {
  QImage image;
  return bytes.startsWith("\x89PNG\r\n\x1a\n") && image.loadFromData(bytes, "PNG") && image.size() == size;
}

// ---------------------------------------------------------------------------
// The table: what each case sets up in an empty directory, the command line,
// how the run must end and what it must leave.

struct Fixture {
  QString dir;
  std::optional<FifoReader> reader;  // for cases that write into a FIFO
  std::string note;                  // what the set-up chose, for messages
};

struct HostileCase {
  const char* name;
  // Returns why the case cannot run here, or nothing.
  std::function<std::optional<std::string>(Fixture&)> setUp;
  std::vector<std::string> args;
  std::function<RawOptions(const Fixture&)> options;
  int exitCode;
  std::vector<std::string> mentions;  // of the one stderr line, when refused
  std::function<void(Fixture&, const RawResult&)> check;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

RawOptions Plain(const Fixture&) { return {}; }

constexpr const char* kKept = "kept as it was\n";

// As root, a character device like /dev/null made in the directory; else, or
// where device nodes cannot be opened, a FIFO with a reader.
std::optional<std::string> DeviceOrFifo(Fixture& f) {
  const std::string path = Local(f.dir, "target");
  if (geteuid() == 0 && mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      f.note = "a character device (1, 3)";
      return std::nullopt;
    }
    f.note = std::string("device nodes cannot be opened here (") + std::strerror(errno) + "), so ";
    unlink(path.c_str());
  }
  if (mkfifo(path.c_str(), 0666) != 0) return std::string("mkfifo: ") + std::strerror(errno);
  f.note += "a FIFO";
  f.reader.emplace(path);
  return std::nullopt;
}

// The directory as it must be after a refused run: what the set-up made.
std::function<void(Fixture&, const RawResult&)> Unchanged(std::vector<std::string> names) {
  return [names = std::move(names)](Fixture& f, const RawResult&) {
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(Names(f.dir), sorted);
  };
}

std::optional<std::string> NoSetUp(Fixture&) { return std::nullopt; }

RawOptions FileSizeLimit(const Fixture&) {
  RawOptions o;
  o.fileSizeLimit = 100 * 1024;
  return o;
}

std::optional<std::string> CanMount(Fixture&) {
  if (std::system("unshare --mount --propagation private true >/dev/null 2>&1") != 0) {
    return std::string("cannot make a mount namespace here (needs root with CAP_SYS_ADMIN)");
  }
  return std::nullopt;
}

// Mounts a file system of 64 KiB over the directory in a mount namespace of
// the run's own, runs the renderer in it and lists what is left there on
// stdout.
RawOptions OnTinyFileSystem(const Fixture&) {
  RawOptions o;
  o.wrapper = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
               "d=$(pwd) && mount -t tmpfs -o size=64k tmpfs \"$d\" && cd \"$d\" || exit 99; "
               "\"$0\" \"$@\"; s=$?; ls -A; exit $s"};
  return o;
}

void NothingLeftOnTinyFileSystem(Fixture&, const RawResult& r) {
  EXPECT_EQ(r.out, QByteArray()) << "files left on the full file system";
}

const std::string kNotUtf8A = "caf\xe9.png";
const std::string kNotUtf8B = "caf\xe8.svg";

const HostileCase kHostileCases[] = {
    {"DeviceOrFifoIsWrittenNotReplaced", DeviceOrFifo, {"--size", "30x20", "--png", "target"}, Plain, 0, {},
     [](Fixture& f, const RawResult&) {
       struct stat st {};
       ASSERT_EQ(lstat(Local(f.dir, "target").c_str(), &st), 0);
       if (f.reader) {
         EXPECT_TRUE(S_ISFIFO(st.st_mode)) << f.note;
         EXPECT_TRUE(IsPng(f.reader->Join(), QSize(30, 20))) << "the reader got no whole PNG";
       } else {
         EXPECT_TRUE(S_ISCHR(st.st_mode)) << f.note;
         EXPECT_EQ(st.st_rdev, makedev(1, 3));
       }
       EXPECT_EQ(Names(f.dir), std::vector<std::string>{"target"}) << f.note;
     }},
    {"SymbolicLinkPairIsOneFile",
     [](Fixture& f) -> std::optional<std::string> {
       if (symlink("a", Local(f.dir, "b").c_str()) != 0) return std::string(std::strerror(errno));
       return std::nullopt;
     },
     {"--size", "8x8", "--png", "a", "--emf", "b"}, Plain, 2, {"--png", "--emf", "same file"}, Unchanged({"b"})},
    {"HardLinkPairIsOneFile",
     [](Fixture& f) -> std::optional<std::string> {
       if (!WriteBytes(Local(f.dir, "a"), kKept) || link(Local(f.dir, "a").c_str(), Local(f.dir, "c").c_str()) != 0) {
         return std::string(std::strerror(errno));
       }
       return std::nullopt;
     },
     {"--size", "8x8", "--png", "a", "--svg", "c"}, Plain, 2, {"--png", "--svg", "same file"},
     [](Fixture& f, const RawResult&) {
       EXPECT_EQ(ReadBytes(Local(f.dir, "a")), QByteArray(kKept));
       EXPECT_EQ(Names(f.dir), (std::vector<std::string>{"a", "c"}));
     }},
    {"SymbolicLinkToAFileStaysALink",
     [](Fixture& f) -> std::optional<std::string> {
       if (!WriteBytes(Local(f.dir, "a"), kKept) || symlink("a", Local(f.dir, "b").c_str()) != 0) {
         return std::string(std::strerror(errno));
       }
       chmod(Local(f.dir, "a").c_str(), 0640);
       return std::nullopt;
     },
     {"--size", "9x7", "--png", "b"}, Plain, 0, {},
     [](Fixture& f, const RawResult&) {
       EXPECT_TRUE(IsLink(Local(f.dir, "b")));
       EXPECT_TRUE(IsPng(ReadBytes(Local(f.dir, "a")), QSize(9, 7)));
       struct stat st {};
       ASSERT_EQ(stat(Local(f.dir, "a").c_str(), &st), 0);
       EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file keeps its permissions";
       EXPECT_EQ(Names(f.dir), (std::vector<std::string>{"a", "b"}));
     }},
    {"DanglingLinkMakesItsTarget",
     [](Fixture& f) -> std::optional<std::string> {
       if (symlink("new.png", Local(f.dir, "b").c_str()) != 0) return std::string(std::strerror(errno));
       return std::nullopt;
     },
     {"--size", "9x7", "--png", "b"}, Plain, 0, {},
     [](Fixture& f, const RawResult&) {
       EXPECT_TRUE(IsLink(Local(f.dir, "b")));
       EXPECT_TRUE(IsPng(ReadBytes(Local(f.dir, "new.png")), QSize(9, 7)));
       EXPECT_EQ(Names(f.dir), (std::vector<std::string>{"b", "new.png"}));
     }},
    // Decoded as UTF-8 both names would be "caf\uFFFD...", one file.
    {"NamesThatAreNotUtf8KeepTheirBytes", NoSetUp,
     {"--size", "6x6", "--png", kNotUtf8A, "--svg", kNotUtf8B}, Plain, 0, {},
     [](Fixture& f, const RawResult&) {
       EXPECT_EQ(Names(f.dir), (std::vector<std::string>{kNotUtf8B, kNotUtf8A}));
       EXPECT_TRUE(IsPng(ReadBytes(Local(f.dir, kNotUtf8A)), QSize(6, 6)));
       EXPECT_TRUE(ReadBytes(Local(f.dir, kNotUtf8B)).contains("<svg"));
     }},
    {"NameNotUtf8IsEscapedInTheMessage", NoSetUp,
     {"--size", "6x6", "--png", "missing/" + kNotUtf8A}, Plain, 2,
     {"--png", "'missing/caf\\xE9.png'", "No such file or directory"}, Unchanged({})},
    // The limit is far below the densest picture's SVG and EMF; the limit's
    // signal would end the run without a word.
    {"FileSizeLimitSvg", NoSetUp, {"--density", "80", "--method", "xor", "--svg", "big.svg", "--size", "4x4"},
     FileSizeLimit, 2, {"--svg", "'big.svg'", "File too large"}, Unchanged({})},
    {"FileSizeLimitEmf", NoSetUp, {"--density", "80", "--png", "small.png", "--emf", "big.emf", "--size", "4x4"},
     FileSizeLimit, 2, {"--emf", "'big.emf'", "File too large"}, Unchanged({})},
    // A file system of 64 KiB, too small for the SVG of the densest picture
    // and for a PNG of 2000 x 2000 pixels; the small PNG written before the
    // SVG goes too.
    {"FullFileSystemSvg", CanMount, {"--density", "80", "--png", "small.png", "--svg", "big.svg", "--size", "4x4"},
     OnTinyFileSystem, 2, {"--svg", "'big.svg'", "No space left on device"}, NothingLeftOnTinyFileSystem},
    {"FullFileSystemPng", CanMount, {"--density", "80", "--png", "big.png", "--size", "2000x2000"},
     OnTinyFileSystem, 2, {"--png", "'big.png'", "No space left on device"}, NothingLeftOnTinyFileSystem},
    {"InfoToAFullStandardOutput", NoSetUp, {"--info", "--size", "4x4"},
     [](const Fixture&) {
       RawOptions o;
       o.standardOutput = "/dev/full";
       return o;
     },
     2, {"standard output", "No space left on device"}, Unchanged({})},
    {"HelpToAFullStandardOutput", NoSetUp, {"--help"},
     [](const Fixture&) {
       RawOptions o;
       o.standardOutput = "/dev/full";
       return o;
     },
     2, {"standard output", "No space left on device"}, Unchanged({})},
    {"PngToAFullStandardOutput", NoSetUp, {"--png", "-", "--size", "4x4"},
     [](const Fixture&) {
       RawOptions o;
       o.standardOutput = "/dev/full";
       return o;
     },
     2, {"--png", "standard output", "No space left on device"}, Unchanged({})},
    // A pipe nobody reads is a standard output that cannot be written, not a
    // signal that would end the run with the SVG's temporary file left.
    {"PngIntoAPipeNobodyReads", NoSetUp, {"--png", "-", "--svg", "b.svg", "--size", "300x300"},
     [](const Fixture&) {
       RawOptions o;
       o.unreadStandardOutput = true;
       return o;
     },
     2, {"--png", "standard output", "Broken pipe"}, Unchanged({})},
    {"InfoIntoAPipeNobodyReads", NoSetUp, {"--info", "--size", "4x4"},
     [](const Fixture&) {
       RawOptions o;
       o.unreadStandardOutput = true;
       return o;
     },
     2, {"standard output", "Broken pipe"}, Unchanged({})},
};

class HostileOutputs : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileOutputs, EndAsTheyMust) {
  const HostileCase& c = GetParam();
  ByteDir dir;
  ASSERT_TRUE(dir.isValid());
  Fixture f;
  f.dir = dir.path();
  if (const auto why = c.setUp(f)) GTEST_SKIP() << *why;

  RawRender run(c.args, f.dir, c.options(f));
  ASSERT_TRUE(run.Start());
  const RawResult& r = run.Finish();
  const std::string described = r.Describe(c.args) + (f.note.empty() ? "" : "\n  target: " + f.note);
  ASSERT_EQ(r.signal, 0) << described;
  ASSERT_NE(r.exitCode, 99) << "the test file system could not be mounted\n" << described;
  EXPECT_EQ(r.exitCode, c.exitCode) << described;
  if (c.exitCode == 0) {
    EXPECT_TRUE(r.err.isEmpty()) << described;
  } else {
    EXPECT_TRUE(r.err.startsWith("velmora-render: ")) << described;
    EXPECT_EQ(r.err.count('\n'), 1) << described;
    EXPECT_TRUE(r.err.endsWith('\n')) << described;
    for (const std::string& m : c.mentions) {
      EXPECT_TRUE(r.err.contains(QByteArray::fromStdString(m))) << "stderr does not name " << m << "\n" << described;
    }
  }
  c.check(f, r);
}

INSTANTIATE_TEST_SUITE_P(Cli, HostileOutputs, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// "-": the output goes to standard output, byte for byte what a file gets.

TEST(StandardOutput, TakesEachKindOfOutput) {
  for (const char* option : {"--png", "--emf", "--svg"}) {
    SCOPED_TRACE(option);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<std::string> common = {"--size", "31x17", "--method", "xor"};
    std::vector<std::string> toFile = common, toPipe = common;
    toFile.insert(toFile.end(), {option, "file.out"});
    toPipe.insert(toPipe.end(), {option, "-"});
    RawRender file(toFile, dir.path());
    ASSERT_TRUE(file.Start());
    const RawResult& written = file.Finish();
    ASSERT_EQ(written.exitCode, 0) << written.Describe(toFile);
    RawRender pipe(toPipe, dir.path());
    ASSERT_TRUE(pipe.Start());
    const RawResult& r = pipe.Finish();
    ASSERT_EQ(r.exitCode, 0) << r.Describe(toPipe);
    EXPECT_TRUE(r.err.isEmpty()) << r.Describe(toPipe);
    EXPECT_FALSE(r.out.isEmpty());
    EXPECT_EQ(r.out, ReadBytes(Local(dir.path(), "file.out")));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"file.out"});
  }
}

// The names Linux gives standard output lead, on a pipe, to "pipe:[...]",
// which is no path: the pipe is written in place, as any file that is not a
// regular one, with the bytes a file gets; and two outputs through them are
// one file.
TEST(StandardOutput, ItsNamesOnAPipeAreWrittenInPlace) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::vector<std::string> toFile = {"--size", "31x17", "--svg", "file.svg"};
  RawRender file(toFile, dir.path());
  ASSERT_TRUE(file.Start());
  ASSERT_EQ(file.Finish().exitCode, 0);
  const QByteArray expected = ReadBytes(Local(dir.path(), "file.svg"));
  for (const char* name : {"/dev/stdout", "/proc/self/fd/1", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> args = {"--size", "31x17", "--svg", name};
    RawRender pipe(args, dir.path());
    ASSERT_TRUE(pipe.Start());
    const RawResult& r = pipe.Finish();
    ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
    EXPECT_TRUE(r.err.isEmpty()) << r.Describe(args);
    EXPECT_EQ(r.out, expected);
  }
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"file.svg"});
  const std::vector<std::string> both = {"--size", "31x17", "--svg", "/dev/stdout", "--png", "/proc/self/fd/1"};
  RawRender twice(both, dir.path());
  ASSERT_TRUE(twice.Start());
  const RawResult& r = twice.Finish();
  EXPECT_EQ(r.exitCode, 2) << r.Describe(both);
  EXPECT_TRUE(r.err.contains("names the same file")) << r.Describe(both);
}

// A reader that goes away after the first bytes, as "| head -c 100" does:
// the run ends with its one line and exit status 2, not silently by SIGPIPE.
TEST(StandardOutput, AReaderThatLeavesMidWayEndsTheRunWithOneLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(name);
    // The shell reports the renderer's status through pipefail: 141 had
    // SIGPIPE ended it. Far more than a pipe holds, so the writes outlast
    // the reader.
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start("bash", {"-c", "set -o pipefail; \"$0\" --density 80 --size 3000x3000 --png \"$1\" 2>err | head -c 100 >/dev/null",
                         VELMORA_RENDER, name});
    ASSERT_TRUE(shell.waitForFinished(60000));
    QFile errFile(dir.filePath("err"));
    ASSERT_TRUE(errFile.open(QIODevice::ReadOnly));
    const QByteArray err = errFile.readAll();
    EXPECT_EQ(shell.exitCode(), 2) << err.toStdString();
    EXPECT_TRUE(err.startsWith("velmora-render: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("Broken pipe")) << err.toStdString();
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
  }
}

// ---------------------------------------------------------------------------
// An interrupt while the outputs are written: the run ends by that signal and
// leaves neither an output nor a temporary file. The last output is a FIFO
// nobody reads, so the run waits there with the first two written to their
// temporary files.

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, LeavesNothingBehind) {
  const int signal = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(mkfifo(Local(dir.path(), "fifo").c_str(), 0666), 0);
  const std::vector<std::string> args = {"--size", "50x50", "--png", "a.png", "--emf", "b.emf", "--svg", "fifo"};
  RawRender run(args, dir.path());
  ASSERT_TRUE(run.Start());

  // Waits until both temporary files are there and hold something.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto temporariesWritten = [&] {
    int written = 0;
    for (const std::string& n : Names(dir.path())) {
      struct stat st {};
      if (n != "fifo" && stat(Local(dir.path(), n).c_str(), &st) == 0 && st.st_size > 0) ++written;
    }
    return written == 2;
  };
  while (!temporariesWritten() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::vector<std::string> during = Names(dir.path());
  ASSERT_EQ(during.size(), 3u) << "the run did not reach the FIFO";
  for (const std::string& n : during) {
    EXPECT_TRUE(n == "fifo" || n.rfind(".velmora-render-", 0) == 0) << "an output took its place early: " << n;
  }

  ASSERT_EQ(kill(run.Pid(), signal), 0);
  const RawResult& r = run.Finish();
  EXPECT_EQ(r.signal, signal) << r.Describe(args);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"fifo"}) << r.Describe(args);
}

INSTANTIATE_TEST_SUITE_P(Cli, Interrupted, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace velmora::cli
