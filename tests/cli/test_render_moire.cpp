// The moiré numbers of --info and --json against the pictures: the fringes
// are found in the exclusive-or bitmap by its 2-D Fourier transform, without
// looking at what --json says, and only then compared with it.
#include "render_process.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

namespace velmora::cli {
namespace {

constexpr double kPi = std::numbers::pi;

// A square picture as a real signal: 1 where exactly one sheet has a hole
// (blue), 0 elsewhere, less its mean, under a Hann window so that the edges
// of the picture do not smear the peaks.
class Signal {
 public:
  explicit Signal(const QImage& image) : n_(image.width()), values_(n_ * n_) {
    double sum = 0;
    for (int y = 0; y < n_; ++y) {
      for (int x = 0; x < n_; ++x) {
        const double v = (image.pixel(x, y) & 0xffffffu) == 0x0000ffu ? 1 : 0;
        values_[y * n_ + x] = v;
        sum += v;
      }
    }
    const double mean = sum / (n_ * n_);
    for (int y = 0; y < n_; ++y) {
      for (int x = 0; x < n_; ++x) values_[y * n_ + x] = (values_[y * n_ + x] - mean) * Hann(x) * Hann(y);
    }
  }

  int Size() const { return n_; }

  // |F(u, v)| at frequencies in cycles per picture, not only whole ones: the
  // transform along x for each u first, then along y for each v.
  std::vector<std::vector<double>> Magnitudes(const std::vector<double>& us,
                                              const std::vector<double>& vs) const {
    std::vector<std::complex<double>> rows(us.size() * n_);
    for (std::size_t i = 0; i < us.size(); ++i) {
      const std::vector<std::complex<double>> w = Twiddles(us[i]);
      for (int y = 0; y < n_; ++y) {
        std::complex<double> s = 0;
        const double* row = &values_[y * n_];
        for (int x = 0; x < n_; ++x) s += row[x] * w[x];
        rows[i * n_ + y] = s;
      }
    }
    std::vector<std::vector<double>> out(vs.size(), std::vector<double>(us.size()));
    for (std::size_t j = 0; j < vs.size(); ++j) {
      const std::vector<std::complex<double>> w = Twiddles(vs[j]);
      for (std::size_t i = 0; i < us.size(); ++i) {
        std::complex<double> s = 0;
        for (int y = 0; y < n_; ++y) s += rows[i * n_ + y] * w[y];
        out[j][i] = std::abs(s);
      }
    }
    return out;
  }

 private:
  double Hann(int i) const { return 0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / n_); }
  std::vector<std::complex<double>> Twiddles(double f) const {
    std::vector<std::complex<double>> w(n_);
    for (int x = 0; x < n_; ++x) w[x] = std::polar(1.0, -2 * kPi * f * x / n_);
    return w;
  }

  int n_;
  std::vector<double> values_;
};

struct Peak {
  double u, v;  // cycles per picture along x and y (y down, as in the picture)
  double magnitude;
};

std::vector<double> Steps(double from, double to, double step) {
  std::vector<double> s;
  for (double f = from; f <= to + step / 2; f += step) s.push_back(f);
  return s;
}

// The `count` strongest local maxima of the whole-frequency spectrum with a
// radius in [rmin, rmax], one of each mirrored pair (a real picture's
// spectrum is symmetric), each refined to a sixteenth of a cycle.
std::vector<Peak> StrongestPeaks(const Signal& s, int count, double rmin, double rmax) {
  const int k = static_cast<int>(std::ceil(rmax)) + 1;
  const std::vector<double> grid = Steps(-k, k, 1);
  const std::vector<std::vector<double>> m = s.Magnitudes(grid, grid);
  std::vector<Peak> peaks;
  for (int j = 1; j + 1 < static_cast<int>(grid.size()); ++j) {
    for (int i = 1; i + 1 < static_cast<int>(grid.size()); ++i) {
      const double u = grid[i], v = grid[j];
      const double r = std::hypot(u, v);
      if (r < rmin || r > rmax || v < 0 || (v == 0 && u < 0)) continue;
      bool top = true;
      for (int dj = -1; dj <= 1; ++dj) {
        for (int di = -1; di <= 1; ++di) {
          if ((di || dj) && m[j + dj][i + di] > m[j][i]) top = false;
        }
      }
      if (top) peaks.push_back({u, v, m[j][i]});
    }
  }
  std::sort(peaks.begin(), peaks.end(),
            [](const Peak& a, const Peak& b) { return a.magnitude > b.magnitude; });
  peaks.resize(std::min<std::size_t>(peaks.size(), count));
  for (Peak& p : peaks) {
    const std::vector<double> us = Steps(p.u - 1, p.u + 1, 1.0 / 16);
    const std::vector<double> vs = Steps(p.v - 1, p.v + 1, 1.0 / 16);
    const std::vector<std::vector<double>> fine = s.Magnitudes(us, vs);
    for (std::size_t j = 0; j < vs.size(); ++j) {
      for (std::size_t i = 0; i < us.size(); ++i) {
        if (fine[j][i] > p.magnitude) p = {us[i], vs[j], fine[j][i]};
      }
    }
  }
  return peaks;
}

// Difference of two directions in degrees, modulo a half turn.
double DirectionDifference(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 180.0);
  return std::min(d, 180.0 - d);
}

struct MoireCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const MoireCase& c, std::ostream* os) { *os << c.name; }

class MoireAgainstPicture : public ::testing::TestWithParam<MoireCase> {
 public:
  static double largestPeriodError;
  static void TearDownTestSuite() {
    std::printf("largest period error against the pictures: %.2f %%\n", 100 * largestPeriodError);
  }
};
double MoireAgainstPicture::largestPeriodError = 0;

constexpr int kSide = 512;
constexpr double kPeriodTolerance = 0.03;     // relative
constexpr double kDirectionTolerance = 1.5;   // degrees

TEST_P(MoireAgainstPicture, FringesMatchTheFourierPeaks) {
  const MoireCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList args = {"--method", "xor", "--size", QStringLiteral("%1x%1").arg(kSide),
                      "--png", "xor.png", "--json"};
  for (const std::string& a : c.args) args << QString::fromStdString(a);
  const RenderResult r = RunRender(args, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);

  QJsonParseError error;
  const QJsonObject info = QJsonDocument::fromJson(r.out, &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                   << r.Describe(args);
  const QJsonArray families = info["moire"].toArray();
  ASSERT_GE(families.size(), 2);
  const double scale = info["view"].toObject()["pixelsPerUnit"].toDouble();
  ASSERT_DOUBLE_EQ(scale, kSide / 4000.0);

  QImage image(dir.filePath("xor.png"));
  ASSERT_EQ(image.size(), QSize(kSide, kSide));
  const Signal signal(image.convertToFormat(QImage::Format_RGB32));

  // Low frequencies: well below the lattice's own rows, whose spacing is at
  // least 0.866 dd, and above the window's smear of the mean.
  const double rowSpacing = 0.866 * info["dd"].toDouble() * scale;
  const std::vector<Peak> peaks =
      StrongestPeaks(signal, families.size(), 2.5, 0.5 * kSide / rowSpacing);
  ASSERT_EQ(peaks.size(), static_cast<std::size_t>(families.size())) << r.Describe(args);

  std::vector<bool> matched(families.size(), false);
  for (const Peak& p : peaks) {
    const double period = kSide / std::hypot(p.u, p.v);  // pixels
    const double direction = std::fmod(std::atan2(p.v, p.u) * 180 / kPi + 90 + 180, 180.0);
    // The family whose fringes run closest to the peak's.
    int best = -1;
    for (int f = 0; f < families.size(); ++f) {
      const QJsonObject fam = families[f].toObject();
      if (fam["coincide"].toBool() || matched[f]) continue;
      if (best < 0 || DirectionDifference(fam["direction"].toDouble(), direction) <
                          DirectionDifference(families[best].toObject()["direction"].toDouble(),
                                              direction)) {
        best = f;
      }
    }
    ASSERT_GE(best, 0) << "a peak at period " << period << " px, direction " << direction
                       << " matches no family\n" << r.out.toStdString();
    matched[best] = true;
    const QJsonObject fam = families[best].toObject();
    const double expectedPeriod = fam["periodPixels"].toDouble();
    const double periodError = std::fabs(period - expectedPeriod) / expectedPeriod;
    largestPeriodError = std::max(largestPeriodError, periodError);
    EXPECT_LE(periodError, kPeriodTolerance)
        << "measured period " << period << " px, --json says " << expectedPeriod << "\n"
        << r.out.toStdString();
    EXPECT_LE(DirectionDifference(direction, fam["direction"].toDouble()), kDirectionTolerance)
        << "measured direction " << direction << ", --json says "
        << fam["direction"].toDouble() << "\n" << r.out.toStdString();
    EXPECT_NEAR(fam["period"].toDouble() * scale, expectedPeriod, 1e-9 * expectedPeriod);
  }
}

const MoireCase kMoireCases[] = {
    {"HexagonalTurned", {"--rotation", "20"}},
    {"HexagonalShrunk", {"--rotation", "0", "--ratio", "15"}},
    {"HexagonalTurnedAndShrunk", {"--rotation", "12", "--ratio", "8"}},
    // 70 degrees: the rows 60 degrees on beat with these, 10 degrees apart.
    {"HexagonalPastItsSymmetry", {"--rotation", "140"}},
    {"SquareTurned", {"--pattern", "square", "--rotation", "20"}},
    {"SquareDenseTurned", {"--pattern", "square", "--density", "80", "--rotation", "30"}},
    {"SquarePastItsSymmetry", {"--pattern", "square", "--rotation", "200", "--ratio", "5"}},
};

INSTANTIATE_TEST_SUITE_P(Cli, MoireAgainstPicture, ::testing::ValuesIn(kMoireCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The strongest fringes of the picture, whatever their order, are the
// strongest visible beat that --json reports, or one of the equally strong
// ones: where the first-order beat is only texture (a square lattice turned
// near 45 degrees and shrunk near 0.71), at halfway angles, and near them.
struct BeatCase {
  const char* name;
  std::vector<std::string> args;
  // The shortest period looked at, in pitches: where the holes are large
  // and the sheets far apart in scale, texture of two to three pitches is
  // what the Fourier transform sees most of, and the moiré is compared
  // above it.
  double shortestPitches = 2;
};

void PrintTo(const BeatCase& c, std::ostream* os) { *os << c.name; }

class StrongestBeat : public ::testing::TestWithParam<BeatCase> {};

TEST_P(StrongestBeat, IsTheStrongestFourierPeak) {
  const BeatCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList args = {"--method", "xor", "--size", QStringLiteral("%1x%1").arg(kSide), "--png", "xor.png", "--json"};
  for (const std::string& a : c.args) args << QString::fromStdString(a);
  const RenderResult r = RunRender(args, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const QJsonObject info = QJsonDocument::fromJson(r.out).object();
  const QJsonArray beats = info["beats"].toArray();
  ASSERT_FALSE(beats.isEmpty()) << r.out.toStdString();
  const double scale = info["view"].toObject()["pixelsPerUnit"].toDouble();

  QImage image(dir.filePath("xor.png"));
  ASSERT_EQ(image.size(), QSize(kSide, kSide));
  // Only where both sheets lie: the moving one, shrunk toward the centre,
  // leaves a border of the fixed sheet alone, which has no beat.
  const int side = static_cast<int>(kSide * info["red"].toDouble()) & ~1;
  const Signal signal(
      image.copy((kSide - side) / 2, (kSide - side) / 2, side, side).convertToFormat(QImage::Format_RGB32));
  // Periods of at least two pitches (a pitch is at most dd / 0.866 apart),
  // or more, and more than two and a half of them across the picture.
  const double pitch = info["dd"].toDouble() / 0.866 * scale;
  const std::vector<Peak> peaks = StrongestPeaks(signal, 1, 2.5, side / (c.shortestPitches * pitch));
  ASSERT_EQ(peaks.size(), 1u);
  const double period = side / std::hypot(peaks[0].u, peaks[0].v);
  const double direction = std::fmod(std::atan2(peaks[0].v, peaks[0].u) * 180 / kPi + 90 + 180, 180.0);

  // The nearest in direction of the beats as strong as the strongest one
  // long enough to be looked at.
  double strongest = -1;
  QJsonObject best;
  for (const QJsonValue& b : beats) {
    const QJsonObject beat = b.toObject();
    if (beat["periodPixels"].toDouble() < c.shortestPitches * pitch) continue;
    if (strongest < 0) strongest = beat["visibility"].toDouble();
    if (beat["visibility"].toDouble() < strongest * 0.999) break;
    if (best.isEmpty() || DirectionDifference(beat["direction"].toDouble(), direction) <
                              DirectionDifference(best["direction"].toDouble(), direction))
      best = beat;
  }
  ASSERT_FALSE(best.isEmpty()) << r.out.toStdString();
  // Fringes whose light and dark bands are far from a sine, as exclusive-or
  // makes them, may show their second harmonic, half the period, strongest.
  const double reported = best["periodPixels"].toDouble();
  const int harmonic = period < 0.75 * reported ? 2 : 1;
  const double expected = reported / harmonic;
  std::printf("%s: measured %.2f px at %.2f degrees, reported %.2f px at %.2f degrees (order %d)%s\n", c.name,
              period, direction, reported, best["direction"].toDouble(), best["order"].toInt(),
              harmonic == 2 ? ", its second harmonic" : "");
  EXPECT_LE(std::fabs(period - expected) / expected, kPeriodTolerance) << r.out.toStdString();
  EXPECT_LE(DirectionDifference(direction, best["direction"].toDouble()), kDirectionTolerance)
      << r.out.toStdString();
}

const BeatCase kBeatCases[] = {
    // First order is texture here; the fixed sheet's diagonals beat with the
    // moving sheet's rows.
    {"SquareNear45Shrunk071", {"--pattern", "square", "--density", "80", "--rotation", "84", "--ratio", "29"}, 4},
    {"SquareNear45Shrunk070", {"--pattern", "square", "--density", "80", "--rotation", "84", "--ratio", "30"}, 4},
    // Halfway: four equal beats of the second order.
    {"SquareAt45", {"--pattern", "square", "--rotation", "90"}},
    {"HexagonalAt30", {"--rotation", "60"}},
    {"HexagonalNear30", {"--rotation", "56"}},
    {"HexagonalNear30Shrunk", {"--density", "60", "--rotation", "56", "--ratio", "10"}},
    // The ordinary case: first order.
    {"HexagonalTurned", {"--rotation", "20"}},
};

INSTANTIATE_TEST_SUITE_P(Cli, StrongestBeat, ::testing::ValuesIn(kBeatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The light through both sheets, counted from the bitmap: the open area of
// one sheet where the two coincide, hole on hole, and the product of the
// two open areas where they are turned against each other, as for sheets
// that do not know of each other. The open areas are the holes' share of a
// lattice cell, computed here from dd, rr and rr2.
struct LightCase {
  const char* name;
  std::vector<std::string> args;
  bool coincide;
};

void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }

class LightThroughBoth : public ::testing::TestWithParam<LightCase> {};

TEST_P(LightThroughBoth, IsOneOpenAreaOrTheirProduct) {
  const LightCase& c = GetParam();
  QTemporaryDir dir;
  QStringList args = {"--size", "800x800", "--json"};
  for (const std::string& a : c.args) args << QString::fromStdString(a);
  const RenderResult r = RunRender(args, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const QJsonObject info = QJsonDocument::fromJson(r.out).object();
  const double dd = info["dd"].toDouble(), rr = info["rr"].toDouble(), rr2 = info["rr2"].toDouble();
  const double red = info["red"].toDouble();
  const double cell = (args.contains("square") ? 1.0 : std::sqrt(3.0) / 2) * dd * dd;
  const double fixed = kPi * rr * rr / cell, moving = kPi * rr2 * rr2 / (cell * red * red);
  const QJsonObject open = info["openArea"].toObject();
  EXPECT_NEAR(open["fixed"].toDouble(), fixed, 1e-12) << r.out.toStdString();
  EXPECT_NEAR(open["moving"].toDouble(), moving, 1e-12) << r.out.toStdString();
  EXPECT_NEAR(info["openAreaProduct"].toDouble(), fixed * moving, 1e-12) << r.out.toStdString();

  const double light = info["lightThroughBoth"].toDouble();
  std::printf("%s: light through both %.2f %%, open areas %.2f %% and %.2f %%, product %.2f %%\n", c.name,
              100 * light, 100 * fixed, 100 * moving, 100 * fixed * moving);
  if (c.coincide) {
    EXPECT_NEAR(light, fixed, 0.01) << r.out.toStdString();
  } else {
    EXPECT_NEAR(light, fixed * moving, 0.05 * fixed * moving) << r.out.toStdString();
  }
}

const LightCase kLightCases[] = {
    {"HexagonalCoincide", {"--rotation", "0"}, true},
    {"SquareCoincide", {"--pattern", "square", "--rotation", "0", "--density", "25"}, true},
    {"HexagonalTurned", {"--rotation", "20"}, false},
    {"HexagonalDenseSlightlyTurned", {"--rotation", "7", "--density", "80"}, false},
    {"SquareTurnedShrunk", {"--pattern", "square", "--rotation", "30", "--ratio", "25"}, false},
};

INSTANTIATE_TEST_SUITE_P(Cli, LightThroughBoth, ::testing::ValuesIn(kLightCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every number of --json is the shortest decimal that reads back as the same
// double: 0.155, not 0.155000000000000000001.
TEST(Json, NumbersAreTheShortestThatReadBack) {
  QTemporaryDir dir;
  for (const QStringList& args :
       {QStringList{"--json"}, QStringList{"--json", "--pattern", "square", "--rotation", "84", "--ratio", "29"},
        QStringList{"--json", "--rotation", "0", "--size", "1000x333"}}) {
    const RenderResult r = RunRender(args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
    ASSERT_FALSE(QJsonDocument::fromJson(r.out).isNull()) << r.out.toStdString();
    const std::string out = r.out.toStdString();
    int numbers = 0;
    for (std::size_t i = 0; i < out.size();) {
      const bool starts = (std::isdigit(static_cast<unsigned char>(out[i])) || out[i] == '-') &&
                          (i == 0 || out[i - 1] == ' ' || out[i - 1] == '[');
      if (!starts) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) ||
                                  std::strchr(".eE+-", out[end]) != nullptr))
        ++end;
      const std::string token = out.substr(i, end - i);
      double value = 0;
      std::from_chars(token.data(), token.data() + token.size(), value);
      char shortest[32];
      const auto stop = std::to_chars(shortest, shortest + sizeof shortest, value).ptr;
      EXPECT_EQ(token, std::string(shortest, stop)) << out;
      ++numbers;
      i = end;
    }
    EXPECT_GT(numbers, 10) << out;
  }
  const RenderResult start = RunRender({"--json"}, dir.path());
  EXPECT_NE(start.out.indexOf("\"pixelsPerUnit\": 0.155}"), -1) << start.out.toStdString();
}

// --annotate draws the strongest beat over the PNG: a red line through the
// view's centre along the fringes, and a ruler across them one period long.
// Every pixel it changes is red and on one of the two, found from --json
// alone; the PNG without the option is the view as before.
TEST(Annotate, DrawsTheStrongestBeatsDirectionAndPeriod) {
  for (const QStringList& setting :
       {QStringList{"--method", "xor"}, QStringList{"--pattern", "square", "--density", "80", "--rotation", "84",
                                                    "--ratio", "29"}}) {
    QTemporaryDir dir;
    const QStringList size = {"--size", "600x500"};
    ASSERT_EQ(RunRender(QStringList(setting) << size << "--png" << "plain.png", dir.path()).exitCode, 0);
    const QStringList args = QStringList(setting) << size << "--png" << "beat.png" << "--annotate";
    const RenderResult r = RunRender(args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
    const QJsonObject beat =
        QJsonDocument::fromJson(RunRender(QStringList(setting) << size << "--json", dir.path()).out)
            .object()["beats"]
            .toArray()[0]
            .toObject();
    const double period = beat["periodPixels"].toDouble();
    const double a = beat["direction"].toDouble() * kPi / 180;

    const QImage plain = QImage(dir.filePath("plain.png")).convertToFormat(QImage::Format_RGB32);
    const QImage drawn = QImage(dir.filePath("beat.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(plain.size(), drawn.size());
    // The view square of 600 x 500: 500 across, centred.
    const double cx = 300, cy = 250;
    long changed = 0, onLine = 0, onRuler = 0, elsewhere = 0;
    double lineFrom = 1e9, lineTo = -1e9, rulerTo = -1e9;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        if (plain.pixel(x, y) == drawn.pixel(x, y)) continue;
        ++changed;
        EXPECT_EQ(drawn.pixel(x, y) & 0xffffffu, 0xff0000u) << x << ", " << y;
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        const double u = dx * std::cos(a) + dy * std::sin(a);   // along the fringes
        const double v = -dx * std::sin(a) + dy * std::cos(a);  // across them
        if (std::fabs(v) <= 1.5) {
          ++onLine;
          lineFrom = std::min(lineFrom, u), lineTo = std::max(lineTo, u);
        } else if (std::fabs(u) <= 1.5 && v > 0) {
          ++onRuler;
          rulerTo = std::max(rulerTo, v);
        } else if (std::fabs(v - period) > 1.5) {
          ++elsewhere;  // neither the line, the ruler nor the tick at its end
        }
      }
    }
    std::printf("annotated: %ld pixels; the line spans %.1f px, the ruler %.1f px for a period of %.2f px\n",
                changed, lineTo - lineFrom, rulerTo, period);
    EXPECT_GT(onLine, 400);
    EXPECT_GT(lineTo - lineFrom, 450) << "the line crosses the view square";
    EXPECT_GT(onRuler, period / 2);
    EXPECT_NEAR(rulerTo, period, 2.0);
    EXPECT_EQ(elsewhere, 0);
  }
}

// Where the moving sheet's rows fall on the fixed sheet's, the text says so
// and the JSON has no period; turning or shrinking by one step brings a beat.
struct CoincideCase {
  const char* name;
  std::vector<std::string> args;
  bool coincide;
};

class Coincidence : public ::testing::TestWithParam<CoincideCase> {};

TEST_P(Coincidence, TextAndJsonSayWhetherTheSheetsCoincide) {
  const CoincideCase& c = GetParam();
  QTemporaryDir dir;
  QStringList args;
  for (const std::string& a : c.args) args << QString::fromStdString(a);
  const RenderResult text = RunRender(QStringList(args) << "--info", dir.path());
  const RenderResult json = RunRender(QStringList(args) << "--json", dir.path());
  ASSERT_EQ(text.exitCode, 0) << text.Describe(args);
  ASSERT_EQ(json.exitCode, 0) << json.Describe(args);

  const QJsonArray families = QJsonDocument::fromJson(json.out).object()["moire"].toArray();
  ASSERT_GE(families.size(), 2) << json.out.toStdString();
  int noneLines = 0;
  for (const QByteArray& line : text.out.split('\n')) {
    noneLines += line.startsWith("moire of rows at ") && line.endsWith(": none (the sheets coincide)");
  }
  EXPECT_EQ(noneLines, c.coincide ? families.size() : 0) << text.out.toStdString();
  // Coinciding sheets beat nowhere, not even at a higher order.
  EXPECT_EQ(QJsonDocument::fromJson(json.out).object()["beats"].toArray().isEmpty(), c.coincide)
      << json.out.toStdString();
  EXPECT_EQ(text.out.contains("\nvisible beats: none\n"), c.coincide) << text.out.toStdString();
  for (const auto& f : families) {
    const QJsonObject fam = f.toObject();
    EXPECT_EQ(fam["coincide"].toBool(), c.coincide) << json.out.toStdString();
    EXPECT_EQ(fam["period"].isNull(), c.coincide) << json.out.toStdString();
    if (!c.coincide) {
      // The same number in both forms, to the text's three decimals.
      const QByteArray period = QByteArray::number(fam["period"].toDouble(), 'f', 3);
      EXPECT_TRUE(text.out.contains("period " + period + " units")) << text.out.toStdString();
    }
  }
}

const CoincideCase kCoincideCases[] = {
    {"Unturned", {"--rotation", "0"}, true},
    {"HexagonalSixthOfATurn", {"--rotation", "120"}, true},
    {"SquareQuarterTurn", {"--pattern", "square", "--rotation", "180"}, true},
    {"HalfTurn", {"--rotation", "360", "--method", "xor"}, true},
    {"OneStepShrunk", {"--rotation", "0", "--ratio", "1"}, false},
    {"OneStepPastASixth", {"--rotation", "121"}, false},
};

INSTANTIATE_TEST_SUITE_P(Cli, Coincidence, ::testing::ValuesIn(kCoincideCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::cli
