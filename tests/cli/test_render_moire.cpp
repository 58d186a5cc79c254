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
