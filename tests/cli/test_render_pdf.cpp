// The PDF as a file, written without Qt: checked by qpdf, its font by
// pdffonts, its text by pdftotext and its pages by pdftoppm, over a table of
// papers, sheets and pages sized to a pitch; and the same bytes twice for
// one creation date.
#include "render_process.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace velmora::cli {
namespace {

struct Tool {
  int exitCode = -1;
  QString out;
};

Tool RunTool(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  Tool t;
  if (p.waitForStarted(60000) && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit) {
    t.exitCode = p.exitCode();
  }
  t.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  return t;
}

class PdfFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdftoppm", "pdfinfo"}) {
      ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty())
          << tool << " is needed; scripts/deps.sh installs qpdf and poppler-utils";
    }
  }
  QTemporaryDir dir_;
};

struct PageCase {
  const char* name;
  QStringList args;  // the setting, the sheets and how the page is sized
  int pages;
  bool bare;
  int captionLines;  // lines of the first page's caption, 0 when bare
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class Pages : public PdfFile, public ::testing::WithParamInterface<PageCase> {};

TEST_P(Pages, AreAValidFileWithTheFontEmbeddedAndTheCaptionReadable) {
  const PageCase& c = GetParam();
  const QStringList args = QStringList(c.args) << "--pdf" << "p.pdf";
  const RenderResult r = RunRender(args, dir_.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const QString pdf = dir_.filePath("p.pdf");

  const Tool check = RunTool("qpdf", {"--check", pdf});
  EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
  EXPECT_TRUE(check.out.contains("No syntax or stream encoding errors found")) << check.out.toStdString();

  const Tool info = RunTool("pdfinfo", {pdf});
  EXPECT_TRUE(info.out.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(c.pages))))
      << info.out.toStdString();

  // One font, Liberation Sans cut down to the glyphs used, embedded with a
  // map back to the text; none on bare pages.
  const Tool fonts = RunTool("pdffonts", {pdf});
  ASSERT_EQ(fonts.exitCode, 0) << fonts.out.toStdString();
  const QStringList rows = fonts.out.split('\n', Qt::SkipEmptyParts).mid(2);
  if (c.bare) {
    EXPECT_TRUE(rows.isEmpty()) << fonts.out.toStdString();
  } else {
    ASSERT_EQ(rows.size(), 1) << fonts.out.toStdString();
    EXPECT_TRUE(rows[0].contains(
        QRegularExpression("^[A-Z]{6}\\+LiberationSans\\s+CID TrueType\\s+Identity-H\\s+yes\\s+yes\\s+yes\\s")))
        << rows[0].toStdString();
  }

  for (int page = 1; page <= c.pages; ++page) {
    SCOPED_TRACE(page);
    const Tool text = RunTool("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
    ASSERT_EQ(text.exitCode, 0) << text.out.toStdString();
    if (c.bare) {
      EXPECT_TRUE(text.out.trimmed().isEmpty()) << text.out.toStdString();
    } else {
      // The page ends with a form feed.
      QStringList lines = text.out.split('\n');
      lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_EQ(lines[0].trimmed(), "10 mm");
      const QString caption = lines.mid(1).join(' ').simplified();
      EXPECT_TRUE(caption.contains(QRegularExpression(
          "^(fixed|moving) sheet: [a-z]+ lattice, pitch [0-9.]+ mm, holes [0-9.]+ mm across; rotation [0-9.]+\u00b0, "
          "ratio [0-9.]+; open area [0-9.]+ %$")))
          << caption.toStdString();
      if (page == 1) EXPECT_EQ(lines.size() - 1, c.captionLines) << text.out.toStdString();
    }
    // Drawn by poppler at a pixel to the point, the page is as large as it
    // says, and has ink: the sheet, and the marks unless bare.
    const QString out = dir_.filePath(QStringLiteral("page%1").arg(page));
    const Tool draw = RunTool("pdftoppm", {"-gray", "-r", "72", "-f", QString::number(page), "-l",
                                           QString::number(page), "-singlefile", pdf, out});
    ASSERT_EQ(draw.exitCode, 0) << draw.out.toStdString();
    const QImage image(out + ".pgm");
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(info.out.contains(
        QRegularExpression(QStringLiteral("Page size:\\s+%1 x %2 pts").arg(image.width()).arg(image.height()))))
        << image.width() << " x " << image.height() << " pixels; " << info.out.toStdString();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 0) << "a blank page";
  }
}

// A caption breaks into lines only where the page is narrower than it:
// pages sized to a small square with a long caption.
INSTANTIATE_TEST_SUITE_P(
    Cli, Pages,
    ::testing::Values(
        PageCase{"A4Fixed", {"--page", "A4", "--sheet", "fixed"}, 1, false, 1},
        PageCase{"A4Moving", {"--page", "A4", "--sheet", "moving"}, 1, false, 1},
        PageCase{"A4Both", {"--page", "A4"}, 2, false, 1},
        PageCase{"A3Fixed", {"--page", "A3", "--sheet", "fixed", "--pattern", "square"}, 1, false, 1},
        PageCase{"A3Moving", {"--page", "A3", "--sheet", "moving"}, 1, false, 1},
        PageCase{"A3Both", {"--page", "A3", "--method", "xor"}, 2, false, 1},
        PageCase{"LetterFixed", {"--page", "Letter", "--sheet", "fixed"}, 1, false, 1},
        PageCase{"LetterMoving", {"--page", "Letter", "--sheet", "moving", "--rotation", "33"}, 1, false, 1},
        PageCase{"LetterBoth", {"--page", "Letter"}, 2, false, 1},
        PageCase{"A4BareBoth", {"--page", "A4", "--bare"}, 2, true, 0},
        PageCase{"PitchBareFixed", {"--pitch-mm", "2.5", "--bare", "--sheet", "fixed"}, 1, true, 0},
        PageCase{"PitchFour", {"--pitch-mm", "4"}, 2, false, 1},
        PageCase{"PitchATenthCaptionWraps", {"--pitch-mm", "0.1", "--density", "80"}, 2, false, 2},
        PageCase{"PitchATenthDenseCaptionWraps", {"--pitch-mm", "0.1", "--density", "40", "--ratio", "7", "--rotation", "3"}, 2,
                 false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

QString CreationDate(const QString& pdf) {
  const Tool info = RunTool("pdfinfo", {"-isodates", pdf});
  const QRegularExpressionMatch m = QRegularExpression("CreationDate:\\s+(\\S+)").match(info.out);
  return m.hasMatch() ? m.captured(1) : QString();
}

// The same setting and SOURCE_DATE_EPOCH make the same bytes; another date
// changes the creation date alone, and without the variable it is now.
TEST_F(PdfFile, SameBytesForTheSameCreationDate) {
  const QStringList args = {"--page", "A4", "--rotation", "12"};
  const auto render = [&](const char* epoch, const QString& name) {
    if (epoch != nullptr) qputenv("SOURCE_DATE_EPOCH", epoch);
    else qunsetenv("SOURCE_DATE_EPOCH");
    const QStringList a = QStringList(args) << "--pdf" << name;
    const RenderResult r = RunRender(a, dir_.path());
    qunsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(r.exitCode, 0) << r.Describe(a);
    return ReadAll(dir_.filePath(name));
  };
  const QByteArray first = render("1700000000", "a.pdf"), second = render("1700000000", "b.pdf");
  ASSERT_FALSE(first.isEmpty());
  EXPECT_TRUE(first == second) << "two runs with one SOURCE_DATE_EPOCH differ";
  EXPECT_EQ(CreationDate(dir_.filePath("a.pdf")), "2023-11-14T22:13:20Z");

  const QByteArray later = render("1800000000", "c.pdf");
  EXPECT_EQ(CreationDate(dir_.filePath("c.pdf")), "2027-01-15T08:00:00Z");
  ASSERT_EQ(later.size(), first.size());
  int differing = 0;
  for (qsizetype i = 0; i < first.size(); ++i) differing += first[i] != later[i];
  EXPECT_GT(differing, 0);
  EXPECT_LE(differing, 14) << "more than the date's digits differ";

  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  render(nullptr, "d.pdf");
  const QDateTime made = QDateTime::fromString(CreationDate(dir_.filePath("d.pdf")), Qt::ISODate);
  ASSERT_TRUE(made.isValid());
  EXPECT_GE(made, before);
  EXPECT_LE(made, QDateTime::currentDateTimeUtc().addSecs(1));
}

}  // namespace
}  // namespace velmora::cli
