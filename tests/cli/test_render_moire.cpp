// The moiré numbers of --info and --json against the pictures: the fringes
// are found in the exclusive-or bitmap by its 2-D Fourier transform, without
// looking at what --json says, and only then compared with it.
#include "render_process.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace velmora::cli {
namespace {

constexpr double kPi = std::numbers::pi;

// A square picture as a real signal: 1 where exactly one sheet has a hole
// (blue), 0 elsewhere, less its mean, under a Hann window so that the edges
// of the picture do not smear the peaks. The window is the square's, or a
// round one over its inscribed circle, Hann along the radius, for a
// picture whose overlap is a disc.
class Signal {
 public:
  enum class Window { Square, Round };
  explicit Signal(const QImage& image, Window window = Window::Square)
      : n_(image.width()), values_(n_ * n_), weights_(n_ * n_) {
    double sum = 0, weight = 0;
    for (int y = 0; y < n_; ++y) {
      for (int x = 0; x < n_; ++x) {
        const double v = (image.pixel(x, y) & 0xffffffu) == 0x0000ffu ? 1 : 0;
        const double w = window == Window::Square ? Hann(x) * Hann(y) : RoundHann(x, y);
        values_[y * n_ + x] = v;
        weights_[y * n_ + x] = w;
        sum += v * w;
        weight += w;
      }
    }
    // The mean under the window, so that none of it is left at frequency 0.
    const double mean = sum / weight;
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i] = (values_[i] - mean) * weights_[i];
    windowSum_ = weight;
  }

  int Size() const { return n_; }
  // The windowed values, row by row.
  const std::vector<double>& Values() const { return values_; }
  // A wave of amplitude A peaks at |F| = A / 2 times this.
  double WindowSum() const { return windowSum_; }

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
  double RoundHann(int x, int y) const {
    const double r = std::hypot(x + 0.5 - n_ / 2.0, y + 0.5 - n_ / 2.0) / (n_ / 2.0);
    return r < 1 ? 0.5 + 0.5 * std::cos(kPi * r) : 0;
  }
  std::vector<std::complex<double>> Twiddles(double f) const {
    std::vector<std::complex<double>> w(n_);
    for (int x = 0; x < n_; ++x) w[x] = std::polar(1.0, -2 * kPi * f * x / n_);
    return w;
  }

  int n_;
  std::vector<double> values_, weights_;
  double windowSum_ = 0;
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
// Of a beat's amplitude in the picture against its contrast: the holes'
// edges are rasterised, and neighbouring peaks lean on each other.
constexpr double kAmplitudeTolerance = 0.2;   // relative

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
    if (strongest < 0) strongest = beat["contrast"].toDouble();
    if (beat["contrast"].toDouble() < strongest * 0.999) break;
    if (best.isEmpty() || DirectionDifference(beat["direction"].toDouble(), direction) <
                              DirectionDifference(best["direction"].toDouble(), direction))
      best = beat;
  }
  ASSERT_FALSE(best.isEmpty()) << r.out.toStdString();
  // Fringes whose light and dark bands are far from a sine, as exclusive-or
  // makes them, may show their second harmonic, half the period, strongest;
  // or, where the harmonic is listed first, the fringes themselves: at 512
  // pixels a hole of the densest lattice is under six pixels across, and
  // near a zero of J1 (the square lattice's diagonal) a coefficient of the
  // rasterised holes is not quite that of round ones.
  const double reported = best["periodPixels"].toDouble();
  const double harmonic = period < 0.75 * reported ? 0.5 : period > 1.5 * reported ? 2 : 1;
  const double expected = reported * harmonic;
  std::printf("%s: measured %.2f px at %.2f degrees, reported %.2f px at %.2f degrees (order %d)%s\n", c.name,
              period, direction, reported, best["direction"].toDouble(), best["order"].toInt(),
              harmonic == 0.5 ? ", its second harmonic" : harmonic == 2 ? ", of which it is the second harmonic" : "");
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

// The strongest listed beats against an FFT of the program's own picture.
// Exclusive-or shows blue where exactly one sheet has a hole, t + t' -
// 2 t t' with t and t' each sheet's light, so a beat of coefficients c and
// c' is a wave of amplitude 4 |c c'| in the share of blue: the contrast
// --json lists. The picture is taken within the moving sheet, whose square
// may be turned, so in its inscribed circle under a round window; the
// spectrum is FFTW's of that circle's square padded to 2048 pixels, each
// peak then refined to a sixteenth of a cycle with the transform at any
// frequency.
struct SpectrumCase {
  const char* name;
  std::vector<std::string> args;
};

void PrintTo(const SpectrumCase& c, std::ostream* os) { *os << c.name; }

class BeatsAgainstSpectrum : public ::testing::TestWithParam<SpectrumCase> {};

// |F| of the whole-frequency spectrum of a padded square, by FFTW, at bins
// (u, v) of either sign, in cycles per padded side.
class Spectrum {
 public:
  Spectrum(const Signal& s, int padded) : n_(padded), half_(padded / 2 + 1) {
    double* in = fftw_alloc_real(static_cast<std::size_t>(n_) * n_);
    fftw_complex* out = fftw_alloc_complex(static_cast<std::size_t>(n_) * half_);
    const std::unique_ptr<double, decltype(&fftw_free)> keepIn(in, fftw_free);
    const std::unique_ptr<fftw_complex, decltype(&fftw_free)> keepOut(out, fftw_free);
    const fftw_plan plan = fftw_plan_dft_r2c_2d(n_, n_, in, out, FFTW_ESTIMATE);
    std::fill(in, in + static_cast<std::size_t>(n_) * n_, 0.0);
    for (int y = 0; y < s.Size(); ++y) {
      std::copy_n(&s.Values()[static_cast<std::size_t>(y) * s.Size()], s.Size(), in + static_cast<std::size_t>(y) * n_);
    }
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    magnitudes_.resize(static_cast<std::size_t>(n_) * half_);
    for (std::size_t i = 0; i < magnitudes_.size(); ++i) magnitudes_[i] = std::hypot(out[i][0], out[i][1]);
  }
  // A real picture's spectrum is symmetric: F(-u, -v) is F(u, v)'s conjugate.
  double At(int u, int v) const {
    if (u < 0) u = -u, v = -v;
    return magnitudes_[static_cast<std::size_t>((v % n_ + n_) % n_) * half_ + u];
  }

 private:
  int n_, half_;
  std::vector<double> magnitudes_;
};

TEST_P(BeatsAgainstSpectrum, StrongestBeatsAreTheStrongestPeaks) {
  const SpectrumCase& c = GetParam();
  constexpr int kPictureSide = 1536;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList args = {"--method", "xor", "--size", QStringLiteral("%1x%1").arg(kPictureSide), "--png", "xor.png",
                      "--json"};
  for (const std::string& a : c.args) args << QString::fromStdString(a);
  const RenderResult r = RunRender(args, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const QJsonObject info = QJsonDocument::fromJson(r.out).object();
  const double scale = info["view"].toObject()["pixelsPerUnit"].toDouble();
  const QImage image(dir.filePath("xor.png"));
  ASSERT_EQ(image.size(), QSize(kPictureSide, kPictureSide));
  // The disc the moving sheet covers however it is turned.
  const int side = static_cast<int>(kPictureSide * info["red"].toDouble()) & ~1;
  const Signal signal(image.copy((kPictureSide - side) / 2, (kPictureSide - side) / 2, side, side)
                          .convertToFormat(QImage::Format_RGB32),
                      Signal::Window::Round);
  const int padded = 2048;
  ASSERT_GE(padded, side);
  const Spectrum spectrum(signal, padded);
  const double toAmplitude = 2 / signal.WindowSum();

  // Fringes between three per picture and two pitches apart.
  const double pitch = info["dd"].toDouble() / 0.866 * scale;  // at most, pixels
  const double fewest = 3, most = side / (2 * pitch);
  const double perBin = static_cast<double>(side) / padded;  // cycles per picture in a bin
  const int reach = static_cast<int>(std::ceil(most / perBin)) + 1;
  std::vector<Peak> peaks;
  for (int v = 0; v <= reach; ++v) {
    for (int u = -reach; u <= reach; ++u) {
      if (v == 0 && u <= 0) continue;
      const double radius = std::hypot(u, v) * perBin;
      if (radius < fewest || radius > most) continue;
      const double m = spectrum.At(u, v);
      bool top = true;
      for (int dv = -1; dv <= 1 && top; ++dv) {
        for (int du = -1; du <= 1; ++du) {
          if ((du || dv) && spectrum.At(u + du, v + dv) > m) top = false;
        }
      }
      if (top) peaks.push_back({u * perBin, v * perBin, m});
    }
  }
  std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.magnitude > b.magnitude; });
  ASSERT_FALSE(peaks.empty());
  // Refined where it lies, and its amplitude in the share of blue.
  const auto refine = [&](Peak p) {
    const std::vector<double> us = Steps(p.u - 0.5, p.u + 0.5, 1.0 / 16);
    const std::vector<double> vs = Steps(p.v - 0.5, p.v + 0.5, 1.0 / 16);
    const std::vector<std::vector<double>> fine = signal.Magnitudes(us, vs);
    p.magnitude = 0;
    for (std::size_t j = 0; j < vs.size(); ++j) {
      for (std::size_t i = 0; i < us.size(); ++i) {
        if (fine[j][i] > p.magnitude) p = {us[i], vs[j], fine[j][i]};
      }
    }
    p.magnitude *= toAmplitude;
    return p;
  };
  const auto periodOf = [&](const Peak& p) { return side / std::hypot(p.u, p.v); };
  const auto directionOf = [](const Peak& p) {
    return std::fmod(std::atan2(p.v, p.u) * 180 / kPi + 90 + 180, 180.0);
  };

  // The listed beats the picture can show: three fringes or more.
  std::vector<QJsonObject> listed;
  for (const QJsonValue& b : info["beats"].toArray()) {
    if (b.toObject()["periodPixels"].toDouble() <= side / fewest) listed.push_back(b.toObject());
  }
  ASSERT_FALSE(listed.empty()) << r.out.toStdString();

  // The strongest peak is a listed beat: no beat the picture shows most is
  // missing from the list, harmonics included.
  const Peak strongest = refine(peaks[0]);
  const QJsonObject* match = nullptr;
  for (const QJsonObject& b : listed) {
    const double period = b["periodPixels"].toDouble();
    if (std::fabs(periodOf(strongest) - period) <= kPeriodTolerance * period &&
        DirectionDifference(directionOf(strongest), b["direction"].toDouble()) <= kDirectionTolerance) {
      match = &b;
      break;
    }
  }
  EXPECT_NE(match, nullptr) << c.name << ": the strongest peak, " << periodOf(strongest) / scale << " units at "
                            << directionOf(strongest) << " degrees, amplitude " << strongest.magnitude
                            << ", is no listed beat\n"
                            << r.out.toStdString();

  // The strongest listed beats, one of each set of equal ones, each found
  // as a peak where it is listed, as strong as its contrast says.
  double firstContrast = 0, firstAmplitude = 0;
  int shown = 0;
  double lastContrast = -1;
  for (const QJsonObject& b : listed) {
    const double contrast = b["contrast"].toDouble();
    if (std::fabs(contrast - lastContrast) < 1e-9) continue;  // an equal beat in another direction
    lastContrast = contrast;
    if (++shown > 3) break;
    const double period = b["periodPixels"].toDouble();
    const double across = (b["direction"].toDouble() - 90) * kPi / 180;
    Peak at = refine({side / period * std::cos(across), side / period * std::sin(across), 0});
    const double measuredPeriod = periodOf(at);
    const double periodError = std::fabs(measuredPeriod - period) / period;
    if (shown == 1) firstContrast = contrast, firstAmplitude = at.magnitude;
    std::printf("%-28s listed %8.1f units at %6.2f deg, contrast %.4f (%.2f of the first) | FFT %8.1f units at "
                "%6.2f deg, amplitude %.4f (%.2f of the first) | period error %.2f %%\n",
                c.name, period / scale, b["direction"].toDouble(), contrast, contrast / firstContrast,
                measuredPeriod / scale, directionOf(at), at.magnitude, at.magnitude / firstAmplitude,
                100 * periodError);
    EXPECT_LE(periodError, kPeriodTolerance) << r.out.toStdString();
    EXPECT_LE(DirectionDifference(directionOf(at), b["direction"].toDouble()), kDirectionTolerance)
        << r.out.toStdString();
    EXPECT_NEAR(at.magnitude, contrast, kAmplitudeTolerance * contrast) << r.out.toStdString();
  }
  std::printf("%-28s FFT's strongest peak %8.1f units at %6.2f deg, amplitude %.4f\n", c.name,
              periodOf(strongest) / scale, directionOf(strongest), strongest.magnitude);
  // The strongest peak that is no listed beat: what the list leaves out.
  for (std::size_t i = 0; i < std::min<std::size_t>(peaks.size(), 24); ++i) {
    const Peak p = refine(peaks[i]);
    bool isListed = false;
    for (const QJsonValue& v : info["beats"].toArray()) {
      const QJsonObject b = v.toObject();
      const double period = b["periodPixels"].toDouble();
      isListed = isListed || (std::fabs(periodOf(p) - period) <= kPeriodTolerance * period &&
                              DirectionDifference(directionOf(p), b["direction"].toDouble()) <= kDirectionTolerance);
    }
    if (isListed) continue;
    std::printf("%-28s strongest unlisted peak %8.1f units at %6.2f deg, amplitude %.4f\n", c.name,
                periodOf(p) / scale, directionOf(p), p.magnitude);
    break;
  }
}

const SpectrumCase kSpectrumCases[] = {
    // Square, exclusive-or holes, near 45 degrees and shrunk near 0.7: the
    // fixed sheet's diagonal coefficient is near a zero of J1, so a beat of
    // the fourth order outdoes its own half.
    {"SquareNear45Shrunk071", {"--pattern", "square", "--density", "80", "--rotation", "86", "--ratio", "29"}},
    {"SquareNear45Shrunk071Turned", {"--pattern", "square", "--density", "80", "--rotation", "84", "--ratio", "29"}},
    {"SquareNear45Shrunk070", {"--pattern", "square", "--density", "80", "--rotation", "86", "--ratio", "30"}},
    {"SquareNear45Shrunk070Turned", {"--pattern", "square", "--density", "80", "--rotation", "84", "--ratio", "30"}},
    {"SquareTurned", {"--pattern", "square", "--rotation", "20"}},
    {"HexagonalTurned", {"--rotation", "20"}},
    {"HexagonalTurnedShrunk", {"--rotation", "10", "--ratio", "10"}},
    {"HexagonalAt30", {"--rotation", "60"}},
};

INSTANTIATE_TEST_SUITE_P(Cli, BeatsAgainstSpectrum, ::testing::ValuesIn(kSpectrumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Magnification is how far the fringes move when the moving sheet moves by
// one unit. The test draws the two sheets itself, from the numbers --json
// gives (theta, red, dd, rr, rr2), as exclusive-or shows them, shifts the
// moving sheet by a few units along x and then along y, and follows each
// listed beat's phase: a fringe of wave vector q moves by the phase's
// change over |q|, and the two shifts give the motion's two components.
class OwnSheets {
 public:
  OwnSheets(const QJsonObject& info, bool square)
      : theta_(info["theta"].toDouble()), red_(info["red"].toDouble()), dd_(info["dd"].toDouble()),
        rr_(info["rr"].toDouble()), rr2_(info["rr2"].toDouble()), square_(square) {}

  // 1 where exactly one sheet has a hole at (x, y), units from the centre,
  // the moving sheet shifted by (sx, sy).
  bool Blue(double x, double y, double sx, double sy) const {
    const double mx = x - sx, my = y - sy;
    // Back into the moving sheet's own frame: turned back and grown.
    const double c = std::cos(theta_), s = std::sin(theta_);
    const double ux = (mx * c + my * s) / red_, uy = (-mx * s + my * c) / red_;
    return InHole(x, y, rr_) != InHole(ux, uy, rr2_ / red_);
  }

 private:
  // Whether a hole of radius r about a lattice point holds (x, y): the
  // lattice's columns dd apart down the column, the hexagonal one's
  // columns sqrt(3) / 2 dd apart, each second one half a pitch lower.
  bool InHole(double x, double y, double r) const {
    const double b1x = square_ ? dd_ : std::sqrt(3.0) / 2 * dd_, b1y = square_ ? 0 : dd_ / 2;
    const double b2y = dd_;  // b2 = (0, dd)
    const double i = x / b1x, j = (y - i * b1y) / b2y;
    const double i0 = std::floor(i), j0 = std::floor(j);
    for (int di = 0; di <= 1; ++di) {
      for (int dj = 0; dj <= 1; ++dj) {
        const double px = (i0 + di) * b1x, py = (i0 + di) * b1y + (j0 + dj) * b2y;
        if (std::hypot(x - px, y - py) < r) return true;
      }
    }
    return false;
  }

  double theta_, red_, dd_, rr_, rr2_;
  bool square_;
};

struct MagnificationCase {
  const char* name;
  std::vector<std::string> args;
  int beats;  // how many of the listed beats, from the strongest, are followed
};

void PrintTo(const MagnificationCase& c, std::ostream* os) { *os << c.name; }

class Magnification : public ::testing::TestWithParam<MagnificationCase> {};

TEST_P(Magnification, IsTheFringesMotionWhenTheMovingSheetShifts) {
  const MagnificationCase& c = GetParam();
  QTemporaryDir dir;
  QStringList args = {"--method", "xor", "--json"};
  for (const std::string& a : c.args) args << QString::fromStdString(a);
  const RenderResult r = RunRender(args, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
  const QJsonObject info = QJsonDocument::fromJson(r.out).object();
  const QJsonArray beats = info["beats"].toArray();
  ASSERT_GE(beats.size(), c.beats) << r.out.toStdString();
  const OwnSheets sheets(info, args.contains("square"));

  // Eight of the longest followed periods across, sampled finely enough
  // that what the lattices' high frequencies fold onto a beat's is small
  // beside it. The shift moves the fringes by about a fifth of a period if
  // the listed motion is right: linear in the shift, and far from the half
  // period beyond which a phase no longer tells which way they moved.
  double longest = 0, shift = 1e9;
  for (int b = 0; b < c.beats; ++b) {
    const QJsonObject beat = beats[b].toObject();
    longest = std::max(longest, beat["period"].toDouble());
    shift = std::min(shift, beat["period"].toDouble() / (5 * beat["fringeMotion"].toDouble()));
  }
  const double side = 8 * longest, step = info["dd"].toDouble() / 33;
  const int n = static_cast<int>(side / step);
  // The transform of the picture at each beat's wave vector, under a round
  // Hann window, for the moving sheet where it is and shifted.
  struct Wave {
    double qx, qy;
    std::complex<double> at[3];
  };
  std::vector<Wave> waves;
  for (int b = 0; b < c.beats; ++b) {
    const QJsonObject beat = beats[b].toObject();
    const double across = (beat["direction"].toDouble() - 90) * kPi / 180;
    waves.push_back({std::cos(across) / beat["period"].toDouble(), std::sin(across) / beat["period"].toDouble(), {}});
  }
  const double shifts[3][2] = {{0, 0}, {shift, 0}, {0, shift}};
  double windowSum = 0;
  for (int iy = 0; iy < n; ++iy) {
    const double y = (iy + 0.5) * step - side / 2;
    for (int ix = 0; ix < n; ++ix) {
      const double x = (ix + 0.5) * step - side / 2;
      const double radius = std::hypot(x, y) / (side / 2);
      if (radius >= 1) continue;
      const double w = 0.5 + 0.5 * std::cos(kPi * radius);
      windowSum += w;
      for (int s = 0; s < 3; ++s) {
        if (!sheets.Blue(x, y, shifts[s][0], shifts[s][1])) continue;
        for (Wave& wave : waves) wave.at[s] += std::polar(w, -2 * kPi * (wave.qx * x + wave.qy * y));
      }
    }
  }
  for (int b = 0; b < c.beats; ++b) {
    const QJsonObject beat = beats[b].toObject();
    const Wave& wave = waves[b];
    const double q = std::hypot(wave.qx, wave.qy);
    // The drawing has the beat where it is listed, as strong as listed: the
    // sheets are the program's.
    const double amplitude = 2 * std::abs(wave.at[0]) / windowSum;
    EXPECT_NEAR(amplitude, beat["contrast"].toDouble(), kAmplitudeTolerance * beat["contrast"].toDouble())
        << c.name << " beat " << b << "\n" << r.out.toStdString();
    // A phase change of dphi cycles is dphi / |q| units of motion along q.
    const double alongX = std::arg(wave.at[1] / wave.at[0]) / (2 * kPi) / q;
    const double alongY = std::arg(wave.at[2] / wave.at[0]) / (2 * kPi) / q;
    const double measured = std::hypot(alongX, alongY) / shift;
    const double listed = beat["fringeMotion"].toDouble();
    std::printf("%-24s beat %.1f units at %.2f deg, order %d, shift %.2f units: fringes move %.3f units per "
                "unit shift, listed %.3f (error %.2f %%); period %.2f pitches\n",
                c.name, beat["period"].toDouble(), beat["direction"].toDouble(), beat["order"].toInt(), shift,
                measured, listed, 100 * std::fabs(measured - listed) / listed, beat["periodInPitches"].toDouble());
    // Within 3 %: what the sampled lattices fold onto the beats moves the
    // phase by up to 2 %; a period over the pitch in its place is 22 % off.
    EXPECT_NEAR(measured, listed, 0.03 * listed) << c.name << " beat " << b << "\n" << r.out.toStdString();
  }
}

const MagnificationCase kMagnificationCases[] = {
    // Turned and shrunk: every beat of the same vector of both sheets
    // moves 7.70 units a unit, though their periods are 6 and 3.5 pitches.
    {"HexagonalTurnedShrunk", {"--rotation", "10", "--ratio", "10"}, 4},
    // At 30 degrees, beats of different vectors of the two sheets: 7.46
    // and 6.46.
    {"HexagonalAt30", {"--rotation", "60"}, 2},
    // The diagonal of one sheet with the rows of the other, and its
    // harmonic.
    {"SquareNear45Shrunk071", {"--pattern", "square", "--density", "80", "--rotation", "86", "--ratio", "29"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cli, Magnification, ::testing::ValuesIn(kMagnificationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The light through both sheets, counted from the pixels of both sheets'
// holes: the open area of one sheet where the two coincide, hole on hole, and the product of the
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
    // Exclusive-or's holes are larger, and so is the light through both.
    {"HexagonalCoincideExclusiveOr", {"--rotation", "0", "--method", "xor"}, true},
    {"HexagonalTurnedExclusiveOr", {"--rotation", "20", "--method", "xor"}, false},
    {"SquareTurnedShrunkExclusiveOr", {"--pattern", "square", "--rotation", "30", "--ratio", "25", "--method", "xor"},
     false},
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
// A beat longer than the picture is never the one drawn: at 2 degrees the
// first-order fringes are 2866 units apart, and the ruler is the second
// order's; where every beat is longer, nothing is drawn.
TEST(Annotate, DrawsTheStrongestBeatsDirectionAndPeriod) {
  for (const QStringList& setting :
       {QStringList{"--method", "xor"},
        QStringList{"--pattern", "square", "--density", "80", "--rotation", "84", "--ratio", "29"},
        QStringList{"--rotation", "4"},
        QStringList{"--pattern", "square", "--density", "80", "--rotation", "90", "--ratio", "29"}}) {
    QTemporaryDir dir;
    const QStringList size = {"--size", "600x500"};
    ASSERT_EQ(RunRender(QStringList(setting) << size << "--png" << "plain.png", dir.path()).exitCode, 0);
    const QStringList args = QStringList(setting) << size << "--png" << "beat.png" << "--annotate";
    const RenderResult r = RunRender(args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.Describe(args);
    const QJsonObject info =
        QJsonDocument::fromJson(RunRender(QStringList(setting) << size << "--json", dir.path()).out).object();
    const QImage plain = QImage(dir.filePath("plain.png")).convertToFormat(QImage::Format_RGB32);
    const QImage drawn = QImage(dir.filePath("beat.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(plain.size(), drawn.size());
    if (info["beats"].toArray().isEmpty()) {
      EXPECT_FALSE(info["beatsLongerThanPicture"].toArray().isEmpty());
      EXPECT_EQ(drawn, plain) << "a beat longer than the picture was drawn";
      continue;
    }
    const QJsonObject beat = info["beats"].toArray()[0].toObject();
    const double period = beat["periodPixels"].toDouble();
    const double a = beat["direction"].toDouble() * kPi / 180;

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
  // Coinciding sheets beat nowhere, not even at a higher order; a step
  // away, the beat is longer than the picture.
  const QJsonObject info = QJsonDocument::fromJson(json.out).object();
  EXPECT_EQ(info["beats"].toArray().isEmpty() && info["beatsLongerThanPicture"].toArray().isEmpty(), c.coincide)
      << json.out.toStdString();
  EXPECT_EQ(info["beats"].toArray().isEmpty(), text.out.contains("\nvisible beats: none\n"))
      << text.out.toStdString();
  EXPECT_EQ(text.out.contains("\nbeat longer than the picture: "), !c.coincide) << text.out.toStdString();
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
