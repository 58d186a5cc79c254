// The renderer's messages word for word, in English and in Japanese: each
// failure, however it comes about (the command line, the environment,
// standard output closed or a terminal), is one line "velmora-render: …"
// and status 2 in either language, and nothing is written to standard
// output. The cases that are set up by the process's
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

// Runs the renderer as a child process and compares its exit status, both output streams and any
// files it leaves with what is expected. A table row goes through RunFailure, which prepares the
// environment, an empty folder and the child's descriptor 1, and the resulting Outcome is checked
// once per language. The language test reuses RunFailure with a single row and varying locale
// variables, while the last test drives QProcess itself because there the renderer should succeed.
// A Terminal has to stay alive until its child has ended and its master end has been read.
enum class Stdout { kPipe, kClosed, kTerminal };

// Rows are filled by position, so the field order must match the table. An english or japanese
// text that ends in a space is only the start of the expected line; without that space the text
// must be the whole line.
struct Failure {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;  // NAME=value on top of the test's own
  Stdout out;
  // The whole of stderr, without "velmora-render: " and '\n', under LANG=C
  // and under LANG=ja_JP.UTF-8.
  const char* english;
  const char* japanese;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Failure. Without it a failing row would be printed as raw bytes.
void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

// A pseudo-terminal's two ends, the child's end opened in the child.
struct Terminal {
  int master = -1;
  // Stays empty if any step of the constructor fails, so callers test this and not master, which
  // may be open even then.
  std::string slave;
  Terminal() {
    // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave end can be opened only after grantpt and unlockpt. On an early return the
    // destructor still closes a master that was opened.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    // ptsname returns a static buffer that a later call may overwrite, hence the copy into a
    // string.
    slave = ptsname(master);
  }
  ~Terminal() {
    if (master >= 0) close(master);
  }
};

// The refusal of a binary output onto a terminal, in both languages.
#define TERMINAL(option)                                                                           \
  option " - would write binary data onto the terminal; redirect standard output or give a file name", \
      option " - はバイナリ データを端末に書き込むため出力できません。標準出力をリダイレクトするか、ファイル名を指定してください。"

// Names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores. The language test takes row 1 by index. TERMINAL expands to two initialisers, the
// English and the Japanese text, and needs a string literal because it joins it to its neighbours.
// Relative file names are resolved in the temporary folder of the run.
const Failure kFailures[] = {
    {"NoOutput", {"--size", "300x200"}, {}, Stdout::kPipe,
     "nothing to do: give an output, --png, --gif, --emf, --emf-layers, --svg, --pdf, --holes, --dxf, --info or "
     "--json (see --help)",
     "出力が指定されていないため何もしません（--png、--gif、--emf、--emf-layers、--svg、--pdf、--holes、--dxf、"
     "--info、--json のいずれかを指定してください。--help を参照）。"},
    {"UnknownOption", {"--frob"}, {}, Stdout::kPipe, "unknown option '--frob' (see --help)",
     "不明なオプション '--frob' です（--help を参照）。"},
    {"OneDashTooFew", {"-rotation", "5", "--info"}, {}, Stdout::kPipe,
     "unknown option '-rotation'; did you mean '--rotation'? (see --help)",
     "不明なオプション '-rotation' です。'--rotation' のことですか？（--help を参照）"},
    {"MissingValue", {"--png"}, {}, Stdout::kPipe, "--png is missing its value (FILE)",
     "--png の値（FILE）がありません。"},
    {"MissingValueBeforeOption", {"--rotation", "--png", "o.png"}, {}, Stdout::kPipe,
     "--rotation is missing its value (N); it is followed by --png", "--rotation の値（N）がありません（直後は --png です）。"},
    {"TakesNoValue", {"--info=3"}, {}, Stdout::kPipe, "--info takes no value", "--info は値を取りません。"},
    {"GivenTwice", {"--rotation", "1", "--rotation", "2", "--info"}, {}, Stdout::kPipe,
     "--rotation is given more than once", "--rotation が複数回指定されています。"},
    {"NeedsFileName", {"--png="}, {}, Stdout::kPipe, "--png needs a file name", "--png にはファイル名が必要です。"},
    {"UnexpectedArgument", {"--info", "extra"}, {}, Stdout::kPipe, "unexpected argument 'extra' (options start with --)",
     "予期しない引数 'extra' です（オプションは -- で始まります）。"},
    {"OutOfRange", {"--rotation", "400", "--info"}, {}, Stdout::kPipe,
     "--rotation must be an integer in 0..360, got '400'", "--rotation には 0..360 の整数を指定してください（指定値 '400'）。"},
    {"PatternValue", {"--pattern", "tri", "--info"}, {}, Stdout::kPipe, "--pattern must be square or hex, got 'tri'",
     "--pattern には square、hex のいずれかを指定してください（指定値 'tri'）。"},
    {"MethodValue", {"--method", "paint", "--info"}, {}, Stdout::kPipe, "--method must be merge or xor, got 'paint'",
     "--method には merge、xor のいずれかを指定してください（指定値 'paint'）。"},
    {"SizeValue", {"--size", "0x5", "--info"}, {}, Stdout::kPipe,
     "--size must be WxH with each side in 1..65536, got '0x5'",
     "--size は WxH の形で、各辺 1..65536 で指定してください（指定値 '0x5'）。"},
    {"WholeBitmapSize", {"--size", "20000x8", "--info"}, {}, Stdout::kPipe,
     "--size 20000x8: --gif, --annotate, --info, --json and --animate draw the whole bitmap at once, each side in "
     "1..16384",
     "--size 20000x8 では描けません（--gif、--annotate、--info、--json、--animate はビットマップ全体を一度に描くため、"
     "各辺 1..16384 までです）。"},
    {"AnnotateNeedsPng", {"--annotate", "--info"}, {}, Stdout::kPipe, "--annotate needs --png",
     "--annotate には --png が必要です。"},
    {"FpsNeedsGif", {"--fps", "5", "--info"}, {}, Stdout::kPipe, "--fps needs --gif", "--fps には --gif が必要です。"},
    {"BounceNeedsAnimate", {"--bounce", "--info"}, {}, Stdout::kPipe, "--bounce needs --animate",
     "--bounce には --animate が必要です。"},
    {"AnimatedBarSetTwice", {"--rotation", "5", "--animate", "rotation=0:2", "--gif", "a.gif"}, {}, Stdout::kPipe,
     "--rotation and --animate rotation=... both set the rotation bar",
     "--rotation と --animate rotation=... の両方がrotationのバーを設定しています。"},
    {"AnimateNeedsOutput", {"--animate", "rotation=0:2", "--info"}, {}, Stdout::kPipe,
     "--animate needs --gif FILE or --png 'frame-%04d.png'",
     "--animate には --gif FILE か --png 'frame-%04d.png' が必要です。"},
    {"OnePictureOnly", {"--animate", "rotation=0:2", "--gif", "a.gif", "--svg", "b.svg"}, {}, Stdout::kPipe,
     "--svg describes one picture and cannot be used with --animate",
     "--svg は一枚の図を出力するため、--animate と同時には使えません。"},
    {"FramePattern", {"--animate", "rotation=0:2", "--png", "frame.png"}, {}, Stdout::kPipe,
     "--png needs one %d or %0Nd (N a digit from 1 to 9) in the name for the frame number, as frame-%04d.png, got "
     "'frame.png'",
     "--png の名前にはフレーム番号を入れる %d か %0Nd（N は 1 から 9 の数字）を一つ含めてください。"
     "例: frame-%04d.png（指定値 'frame.png'）。"},
    {"AnimateForm", {"--animate", "spin=0:2", "--gif", "a.gif"}, {}, Stdout::kPipe,
     "--animate must be rotation=FROM:TO[:STEP], ratio=... or density=..., got 'spin=0:2'",
     "--animate は rotation=FROM:TO[:STEP]、ratio=...、density=... のいずれかの形で指定してください（指定値 "
     "'spin=0:2'）。"},
    {"AnimateFromTo", {"--animate", "rotation=0:999", "--gif", "a.gif"}, {}, Stdout::kPipe,
     "--animate rotation: FROM and TO must be in 0..360, got 'rotation=0:999'",
     "--animate rotation の FROM と TO は 0..360 で指定してください（指定値 'rotation=0:999'）。"},
    {"AnimateStep", {"--animate", "rotation=0:5:-1", "--gif", "a.gif"}, {}, Stdout::kPipe,
     "--animate rotation: STEP must be a non-zero integer of at most 360 that goes from FROM toward TO, got "
     "'rotation=0:5:-1'",
     "--animate rotation の STEP は、絶対値 360 以下で FROM から TO へ向かう 0 以外の整数で指定してください（指定値 "
     "'rotation=0:5:-1'）。"},
    {"SheetValue", {"--sheet", "top", "--svg", "a.svg"}, {}, Stdout::kPipe,
     "--sheet must be fixed, moving or both, got 'top'",
     "--sheet には fixed、moving、both のいずれかを指定してください（指定値 'top'）。"},
    {"SheetNeedsOutput", {"--sheet", "fixed", "--info"}, {}, Stdout::kPipe,
     "--sheet needs --svg, --pdf, --holes or --dxf", "--sheet には --svg、--pdf、--holes、--dxf のいずれかが必要です。"},
    {"ShowsBothSheets", {"--sheet", "fixed", "--svg", "a.svg", "--png", "a.png"}, {}, Stdout::kPipe,
     "--png shows both sheets; --sheet fixed is for --svg, --pdf, --holes and --dxf",
     "--png は両方のシートを描きます。--sheet fixed は --svg、--pdf、--holes、--dxf のためのものです。"},
    {"PageAndPitch", {"--page", "A4", "--pitch-mm", "2", "--pdf", "a.pdf"}, {}, Stdout::kPipe,
     "--page and --pitch-mm both size the PDF; give one of them",
     "--page と --pitch-mm はどちらも PDF の大きさを決めます。一方だけを指定してください。"},
    {"SizingNeedsOutput", {"--page", "A4", "--svg", "a.svg"}, {}, Stdout::kPipe, "--page needs --pdf, --holes or --dxf",
     "--page には --pdf、--holes、--dxf のいずれかが必要です。"},
    {"BareNeedsPdf", {"--bare", "--svg", "a.svg"}, {}, Stdout::kPipe, "--bare needs --pdf",
     "--bare には --pdf が必要です。"},
    {"PageValue", {"--page", "A5", "--pdf", "a.pdf"}, {}, Stdout::kPipe, "--page must be A4, A3 or Letter, got 'A5'",
     "--page には A4、A3、Letter のいずれかを指定してください（指定値 'A5'）。"},
    {"PitchValue", {"--pitch-mm", "0", "--pdf", "a.pdf"}, {}, Stdout::kPipe,
     "--pitch-mm must be a number of millimetres in 0.1..125.6 (a page of at most 5080 mm at this density), got '0'",
     "--pitch-mm には 0.1..125.6 のミリメートル数を指定してください（この半径ではページは 5080 mm までです。指定値 "
     "'0'）。"},
    {"NotALevel", {"--info"}, {"VELMORA_CPU=sse2"}, Stdout::kPipe,
     "VELMORA_CPU=sse2: not a level; this build's levels are ", "VELMORA_CPU=sse2 は水準の名前ではありません（このビルドの水準は "},
    {"WebAssemblysLevel", {"--info"}, {"VELMORA_CPU=simd128"}, Stdout::kPipe,
     "VELMORA_CPU=simd128: not a level; this build's levels are ",
     "VELMORA_CPU=simd128 は水準の名前ではありません（このビルドの水準は "},
    {"TwoOnStandardOutput", {"--svg", "-", "--emf", "-"}, {}, Stdout::kPipe,
     "--emf and --svg both write to standard output ('-'); only one may",
     "--emf と --svg の両方が標準出力（'-'）に書き込みます。一方だけにしてください。"},
    {"TextAndFileOnStandardOutput", {"--json", "--svg", "-"}, {}, Stdout::kPipe,
     "--json and --svg - both write to standard output", "--json と --svg - の両方が標準出力に書き込みます。"},
    {"SameFile", {"--svg", "a.svg", "--holes", "./a.svg"}, {}, Stdout::kPipe,
     "--holes names the same file as --svg: './a.svg'", "--holes と --svg が同じファイル './a.svg' を指しています。"},
    {"GifSameAsFrame", {"--size", "8x8", "--animate", "rotation=0:2", "--png", "f-%d.png", "--gif", "f-1.png"}, {},
     Stdout::kPipe, "--gif names the same file as frame 1 of --png: 'f-1.png'",
     "--gif が --png のフレーム 1 と同じファイル 'f-1.png' を指しています。"},
    {"NoSuchFolder", {"--svg", "no/such/a.svg"}, {}, Stdout::kPipe,
     "--svg: cannot write 'no/such/a.svg': No such file or directory",
     "--svg: 'no/such/a.svg' に書き込めません（そのようなファイルやディレクトリはありません）。"},
    {"InfoOntoClosedOutput", {"--info"}, {}, Stdout::kClosed, "cannot write to standard output: it is closed",
     "標準出力が閉じられているため書き込めません。"},
    {"PngOntoClosedOutput", {"--size", "8x8", "--png", "-"}, {}, Stdout::kClosed,
     "--png: cannot write to standard output: it is closed", "--png: 標準出力に書き込めません（閉じられています）。"},
    {"HelpOntoClosedOutput", {"--help"}, {}, Stdout::kClosed, "cannot write to standard output: it is closed",
     "標準出力が閉じられているため書き込めません。"},
    {"PngOntoTerminal", {"--size", "8x8", "--png", "-"}, {}, Stdout::kTerminal,
     TERMINAL("--png")},
    {"GifOntoTerminal", {"--size", "8x8", "--gif", "-"}, {}, Stdout::kTerminal,
     TERMINAL("--gif")},
    {"EmfOntoTerminal", {"--emf", "-"}, {}, Stdout::kTerminal,
     TERMINAL("--emf")},
    {"EmfLayersOntoTerminal", {"--emf-layers", "-"}, {}, Stdout::kTerminal,
     TERMINAL("--emf-layers")},
    {"PdfOntoTerminal", {"--pdf", "-"}, {}, Stdout::kTerminal,
     TERMINAL("--pdf")},
    {"AnimatedGifOntoTerminal", {"--size", "8x8", "--animate", "rotation=0:2", "--gif", "-"}, {}, Stdout::kTerminal,
     TERMINAL("--gif")},
};

// Holds no state; it only carries the row. The plain TESTs below that share its name do not derive
// from it, and the parameterised ones are listed under the prefix Cli/.
class RenderMessage : public ::testing::TestWithParam<Failure> {};

struct Outcome {
  // Stays -1 unless the child exits normally, so a run that never started or that crashed cannot
  // pass for status 2.
  int status = -1;
  QByteArray out;
  std::string err;
  bool ranDry = true;  // nothing reached a terminal, nothing left in the folder
};

// The renderer run as the case says, with `language` as its environment's
// LANG and the variables over it taken away unless `env` sets them.
Outcome RunFailure(const Failure& c, const std::vector<std::string>& language) {
  Outcome r;
  QTemporaryDir dir;
  EXPECT_TRUE(dir.isValid());
  Terminal terminal;
  // A non-void function cannot use ASSERT, so the failure is recorded with EXPECT and the default
  // Outcome is returned, whose status of -1 fails the caller's check too.
  if (c.out == Stdout::kTerminal) {
    EXPECT_FALSE(terminal.slave.empty());
    if (terminal.slave.empty()) return r;
  }
  // Declared after dir and terminal, so it is destroyed before them: a child still running on an
  // early return is killed while its folder and terminal exist.
  QProcess p;
  p.setWorkingDirectory(dir.path());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Clears what the machine running the tests has set. An inherited LC_ALL, for example, would
  // override the LANG given here and change the language of every message.
  for (const char* name : {"VELMORA_CPU", "LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) env.remove(name);
  std::vector<std::string> all = language;
  // The row's variables come last, so one with the same name as a language variable replaces it.
  all.insert(all.end(), c.env.begin(), c.env.end());
  for (const std::string& e : all) {
    const QString s = QString::fromStdString(e);
    // Splits at the first '=' only: "VELMORA_CPU=sse2" gives VELMORA_CPU and sse2, and further '='
    // signs stay in the value. "LC_ALL=" gives a variable that is set but empty, which the
    // language test relies on.
    env.insert(s.section(u'=', 0, 0), s.section(u'=', 1));
  }
  p.setProcessEnvironment(env);
  const std::string slave = terminal.slave;
  const Stdout out = c.out;
  // Runs in the child between fork and exec, after QProcess has put its pipes on the standard
  // descriptors, so what is done here to descriptor 1 is what the renderer sees. Only
  // async-signal-safe calls belong here; the slave's name is therefore captured as a ready string
  // and nothing is allocated.
  p.setChildProcessModifier([out, slave] {
    if (out == Stdout::kClosed) close(STDOUT_FILENO);
    if (out == Stdout::kTerminal) {
      const int fd = open(slave.c_str(), O_WRONLY | O_NOCTTY);
      // _exit skips the exit handlers and stdio buffers copied from the test process. 125 differs
      // from the expected 2, so a failed setup cannot look like the renderer's refusal.
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(125);
      close(fd);
    }
  });
  QStringList args;
  for (const std::string& a : c.args) args << QString::fromStdString(a);
  p.start(QStringLiteral(VELMORA_RENDER), args);
  // Both waits are in milliseconds, a minute each. QProcess collects the child's output while
  // waiting, so a full pipe does not stall it.
  if (!p.waitForStarted(60000) || !p.waitForFinished(60000)) {
    ADD_FAILURE() << "velmora-render did not run";
    return r;
  }
  r.err = p.readAllStandardError().toStdString();
  r.out = p.readAllStandardOutput();
  // exitCode means something only after a normal exit; a crash is reported as -1.
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  if (c.out == Stdout::kTerminal) {
    // Without O_NONBLOCK the read could wait for output that is not supposed to come. No data and
    // a closed slave end both give a result that is not positive, so a single byte read is proof
    // that something was written.
    fcntl(terminal.master, F_SETFL, O_NONBLOCK);
    char byte = 0;
    if (read(terminal.master, &byte, 1) > 0) r.ranDry = false;
  }
  // The folder is the child's working directory, so an output file begun before the refusal shows
  // up here, including one with a hidden name.
  if (!QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) {
    r.ranDry = false;
  }
  return r;
}

TEST_P(RenderMessage, IsOneLineWithStatusTwoInEitherLanguage) {
  const Failure& c = GetParam();
  // This build's levels follow a refusal of VELMORA_CPU; simd128 is none of
  // a desktop build's.
  const struct {
    const char* lang;
    const char* line;
    // Used only for rows whose text ends in a space: it is the rest of the line, newline included.
    const char* levels;
  } kLanguages[] = {{"LANG=C", c.english, "baseline, avx2 and avx512\n"},
                    {"LANG=ja_JP.UTF-8", c.japanese, "baseline、avx2、avx512）。\n"}};
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.lang);
    const Outcome r = RunFailure(c, {language.lang});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.ranDry);
    const std::string expected = std::string("velmora-render: ") + language.line;
    // Has to come before the calls to back(): exactly one newline means the text is not empty.
    // Together with the check of the last character it also means that nothing follows the line.
    ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    ASSERT_EQ(r.err.back(), '\n');
    // For VELMORA_CPU=sse2 the table's text stops after "levels are ", so the start of the line is
    // compared here (rfind from position 0 matches only there). The list after it is compared on
    // x86-64 alone, as it depends on the architecture.
    if (expected.back() == ' ') {
      EXPECT_EQ(r.err.rfind(expected, 0), 0u) << r.err;
#if defined(__x86_64__)
      EXPECT_EQ(r.err.substr(expected.size()), language.levels);
#endif
    } else {
      EXPECT_EQ(r.err, expected + "\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cli, RenderMessage, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The language is chosen as the window chooses it, from the same variables
// with the same precedence: LC_ALL over LC_MESSAGES over LANG, and LANGUAGE
// over them unless the locale is C.
TEST(RenderMessage, LanguageIsChosenAsTheWindowChoosesIt) {
  const Failure& unknown = kFailures[1];
  // Stops the test if the table is reordered and index 1 is another row.
  ASSERT_STREQ(unknown.name, "UnknownOption");
  const struct {
    // Passed to RunFailure in place of a language. It removes all five variables first, so the
    // empty row runs with no locale set at all. An empty LC_ALL counts as unset and LANG decides;
    // for LANGUAGE=de:ja the answer is English, although ja stands second in the list.
    std::vector<std::string> env;
    bool japanese;
  } kCases[] = {
      {{}, false},
      {{"LANG=ja_JP.UTF-8"}, true},
      {{"LANG=ja_JP"}, true},
      {{"LANG=ja"}, true},
      {{"LANG=en_US.UTF-8"}, false},
      {{"LANG=C.UTF-8"}, false},
      {{"LC_ALL=C", "LANG=ja_JP.UTF-8"}, false},
      {{"LC_ALL=", "LANG=ja_JP.UTF-8"}, true},
      {{"LC_MESSAGES=ja_JP.UTF-8", "LANG=C"}, true},
      {{"LC_ALL=en_GB.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"}, false},
      {{"LANG=en_US.UTF-8", "LANGUAGE=ja"}, true},
      {{"LANG=ja_JP.UTF-8", "LANGUAGE=de:ja"}, false},
      {{"LANG=C", "LANGUAGE=ja"}, false},
      {{"LANG=POSIX", "LANGUAGE=ja"}, false},
      {{"LANGUAGE=ja"}, false},
  };
  for (const auto& c : kCases) {
    std::string shown;
    // Names the variables in a failure message, since all cases share one test.
    for (const std::string& e : c.env) shown += e + " ";
    SCOPED_TRACE(shown);
    const Outcome r = RunFailure(unknown, c.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("velmora-render: ") + (c.japanese ? unknown.japanese : unknown.english) + "\n");
  }
}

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
  // At most 3000 rounds of 20 ms, about a minute. Waiting in one go could hang: the child blocks
  // once the terminal is full and goes on only when the master is read.
  for (int waited = 0; !finished && waited < 60000; waited += 20) {
    finished = p.waitForFinished(20);
    // Comes after the wait, so the round that sees the child finish still collects its last bytes.
    // The inner loop ends when nothing is left to read or the slave end is closed.
    for (ssize_t n; (n = read(terminal.master, bytes, sizeof bytes)) > 0;) shown.append(bytes, n);
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  // A terminal may turn each newline into carriage return and newline, so the start and the
  // closing tag are looked for instead of comparing bytes.
  EXPECT_EQ(shown.rfind("<?xml", 0), 0u) << shown.substr(0, 100);
  EXPECT_NE(shown.find("</svg>"), std::string::npos);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess file;
  // Makes descriptor 1 a regular file, so the same "--png -" that is refused on a terminal
  // succeeds.
  file.setStandardOutputFile(dir.filePath("out.png"));
  file.start(QStringLiteral(VELMORA_RENDER), {"--size", "8x8", "--png", "-"});
  ASSERT_TRUE(file.waitForFinished(60000));
  EXPECT_EQ(file.exitCode(), 0);
  std::string why;
  EXPECT_TRUE(IsCompletePng(dir.filePath("out.png"), QSize(8, 8), &why)) << why;
}

}  // namespace
}  // namespace velmora::cli
