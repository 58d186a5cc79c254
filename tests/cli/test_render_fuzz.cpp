// velmora-render against random and hostile command lines, seeded and
// reproducible. Every run must end with status 0 or 2 (never a signal), say
// what is wrong in exactly one line when it refuses, and leave every output
// it was given either absent or complete: never a partial or temporary file,
// and never a changed file after a failure.
//
// VELMORA_SEED=<n> replays a seed; VELMORA_FUZZ_RUNS=<n> sets the number of runs.
#include "render_process.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace velmora::cli {
namespace {

// What a piece of the command line deserves. A few spellings are left to the
// parser's taste ("+5", " 7", "Hex"): the run may go either way, but must go
// one of the two ways cleanly.
enum class Verdict { Valid, Either, Invalid };

Verdict Worst(Verdict a, Verdict b) { return std::max(a, b); }

enum Kind { kPng, kEmf, kSvg };
constexpr const char* kOptionOf[] = {"png", "emf", "svg"};
constexpr const char* kExtensionOf[] = {".png", ".emf", ".svg"};

struct Value {
  QString text;
  Verdict verdict;
  std::optional<QSize> size;  // for --size values that name one
};

struct Plan {
  QStringList args;
  Verdict verdict = Verdict::Valid;
  // Files are opened only when there is something to write, so a bad file
  // name may pass unnoticed beside --help.
  Verdict fileVerdict = Verdict::Valid;
  std::vector<std::pair<Kind, QString>> outputs;  // every file name given
  std::optional<QSize> size;
  bool info = false;
  bool help = false;
};

// Files every run starts with: outputs may point at them, and a failed run
// must leave them as they were.
const QStringList kFixtureFiles = {"existing.png", "existing.emf", "existing.svg", "blocker"};

QByteArray FixtureContent(const QString& name) { return "old content of " + name.toUtf8() + "\n"; }

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  Plan Next(const QString& dir) {
    Plan p;
    std::vector<QString> named;  // options given a value, for repeats
    bool afterDoubleDash = false;
    const int items = Int(1, 5);
    const bool addSize = Chance(0.85);
    const int sizeAt = Int(0, items - 1);
    for (int i = 0; i < items; ++i) {
      if (afterDoubleDash) p.verdict = Verdict::Invalid;  // everything now is positional
      if (addSize && i == sizeAt) AddValued(p, named, "size", SmallSize());
      const double pick = Real();
      if (pick < 0.64) {
        const int o = Int(0, 8);
        static const char* const kValued[] = {"rotation", "ratio",  "density", "pattern", "method",
                                              "size",     "png",    "emf",     "svg"};
        const QString option = kValued[o];
        Value v = o == 0   ? Number(0, 360)
                  : o == 1 ? Number(0, 30)
                  : o == 2 ? Number(10, 80)
                  : o == 3 ? Word({"square", "hex"}, {"Hex", "SQUARE", "hex "},
                                  {"", "triangle", "hexagonal", "sq", "\u2b21"})
                  : o == 4 ? Word({"merge", "xor"}, {"XOR", "Merge"}, {"", "and", "or", "merge\n"})
                  : o == 5 ? Size()
                           : Path(static_cast<Kind>(o - 6), dir);
        if (o >= 6) {
          p.outputs.push_back({static_cast<Kind>(o - 6), v.text});
          p.fileVerdict = Worst(p.fileVerdict, v.verdict);
          v.verdict = Verdict::Valid;
        }
        AddValued(p, named, option, v);
      } else if (pick < 0.80) {
        if (p.info) p.verdict = Worst(p.verdict, Verdict::Either);
        p.info = true;
        p.args << "--info";
      } else if (pick < 0.82) {
        if (p.help) p.verdict = Worst(p.verdict, Verdict::Either);
        p.help = true;
        p.args << (Chance(0.5) ? "--help" : "-h");
      } else if (pick < 0.89) {
        p.args << One({"--frobnicate", "--rotations", "--Rotation", "-x", "---rotation", "--=5",
                       "--\U0001F300", "-rotation", "--png-file", "--size2", "--info=yes"});
        p.verdict = Verdict::Invalid;
      } else if (pick < 0.96) {
        p.args << One({"extra", "-", "", "\U0001F300", "10", "out.png", "x\ny"});
        p.verdict = Verdict::Invalid;
      } else {
        p.args << "--";
        afterDoubleDash = true;
        p.verdict = Worst(p.verdict, Verdict::Either);
      }
    }
    if (Chance(0.05)) {
      // An option with its value missing can only be the last argument;
      // anywhere else it would take the next argument as its value.
      p.args << One({"--rotation", "--ratio", "--density", "--pattern", "--method", "--size",
                     "--png", "--emf", "--svg"});
      p.verdict = Verdict::Invalid;
    }
    // Two outputs on one file cannot both be there afterwards.
    for (std::size_t i = 0; i < p.outputs.size(); ++i) {
      for (std::size_t j = i + 1; j < p.outputs.size(); ++j) {
        if (p.outputs[i].first != p.outputs[j].first &&
            Resolve(dir, p.outputs[i].second) == Resolve(dir, p.outputs[j].second)) {
          p.fileVerdict = Verdict::Invalid;
        }
      }
    }
    // With neither an output nor --info there is nothing to do, which is
    // refused; --help is answered all the same.
    if (p.outputs.empty() && !p.info && !p.help) p.verdict = Verdict::Invalid;
    p.verdict = Worst(p.verdict, p.help ? std::min(p.fileVerdict, Verdict::Either) : p.fileVerdict);
    return p;
  }

  static QString Resolve(const QString& dir, const QString& path) {
    return QDir::cleanPath(QDir(dir).absoluteFilePath(path));
  }

 private:
  void AddValued(Plan& p, std::vector<QString>& named, const QString& option, const Value& v) {
    if (std::find(named.begin(), named.end(), option) != named.end()) {
      p.verdict = Verdict::Invalid;
    }
    named.push_back(option);
    p.verdict = Worst(p.verdict, v.verdict);
    if (option == "size") p.size = v.size;
    if (Chance(0.2)) {
      p.args << "--" + option + "=" + v.text;
    } else {
      p.args << "--" + option << v.text;
    }
  }

  Value Number(int min, int max) {
    const double pick = Real();
    if (pick < 0.7) {
      const int n = Chance(0.2) ? (Chance(0.5) ? min : max) : Int(min, max);
      return {QString::number(n), Verdict::Valid, {}};
    }
    if (pick < 0.75) {
      const QString n = QString::number(Int(min, max));
      return {One({"+" + n, " " + n, "0" + n}), Verdict::Either, {}};
    }
    const QString huge(Int(10, 40), QChar('9'));
    return {One({QString::number(min - 1), QString::number(max + 1),
                 QString::number(-Int(1, 1000000)), huge, "-" + huge, "2147483648",
                 "-2147483649", "4294967296", "nan", "NaN", "inf", "-inf", "", "1.5", "1e2",
                 "0x10", "10abc", "abc", "\u0663", "\uff15", "\U0001F300", "1\n2",
                 QString(5000, QChar('1')), "\t", "\u0661\u0660"}),
            Verdict::Invalid, {}};
  }

  Value SmallSize() {
    // Mostly small: a thousand runs must finish in about a minute.
    const int w = Chance(0.7) ? Int(1, 64) : Int(1, 300);
    const int h = Chance(0.7) ? Int(1, 64) : Int(1, 300);
    return {QStringLiteral("%1x%2").arg(w).arg(h), Verdict::Valid, QSize(w, h)};
  }

  Value Size() {
    const double pick = Real();
    if (pick < 0.6) return SmallSize();
    if (pick < 0.65) {
      return Chance(0.5) ? Value{"000000010x000000010", Verdict::Either, QSize(10, 10)}
                         : Value{"010x020", Verdict::Either, QSize(10, 20)};
    }
    return {One({"0x0", "0x5", "5x0", "99999x99999", "65537x1", "1x65537", "3x", "x5", "-1x5",
                 "1e3x5", "", "10X10", "10x10x10", " 10x10", "10 x 10", "\uff11\uff10x10",
                 "4294967297x1", "0000000000010x5", "nanxnan", "10x-10", "\U0001F300x1", "x",
                 "10x10\n", "2147483648x2147483648"}),
            Verdict::Invalid, {}};
  }

  Value Path(Kind kind, const QString& dir) {
    const QString ext = kExtensionOf[kind];
    const double pick = Real();
    if (pick < 0.65) {
      return {One({"out" + ext, "./out2" + ext, "sub/nested" + ext, dir + "/abs" + ext,
                   "existing" + ext, "existing" + ext, "\u00fcn\u00efc\u00f8d\u00e9-\u5149" + ext,
                   "new\nline" + ext, "shared.out", " spaced name" + ext, "blocker"}),
              Verdict::Valid, {}};
    }
    if (pick < 0.68) return {"-dash" + ext, Verdict::Either, {}};
    return {One({"", "sub", "sub/", ".", "..", "missing/out" + ext, "blocker/out" + ext,
                 dir + "/missing/deeper/out" + ext, QString(300, QChar('a')) + ext}),
            Verdict::Invalid, {}};
  }

  Value Word(std::initializer_list<const char*> valid, std::initializer_list<const char*> either,
             std::initializer_list<const char*> invalid) {
    const double pick = Real();
    if (pick < 0.7) return {One(valid), Verdict::Valid, {}};
    if (pick < 0.75) return {One(either), Verdict::Either, {}};
    return {One(invalid), Verdict::Invalid, {}};
  }

  QString One(std::initializer_list<QString> choices) {
    return *(choices.begin() + Int(0, static_cast<int>(choices.size()) - 1));
  }
  QString One(std::initializer_list<const char*> choices) {
    return QString::fromUtf8(*(choices.begin() + Int(0, static_cast<int>(choices.size()) - 1)));
  }
  int Int(int min, int max) { return std::uniform_int_distribution<int>(min, max)(rng_); }
  double Real() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  bool Chance(double p) { return Real() < p; }

  std::mt19937_64 rng_;
};

std::uint64_t SeedFromEnvironment() {
  if (const char* s = std::getenv("VELMORA_SEED"); s && *s) return std::strtoull(s, nullptr, 0);
  return 20240601;
}

int RunsFromEnvironment() {
  if (const char* s = std::getenv("VELMORA_FUZZ_RUNS"); s && *s) return std::atoi(s);
  return 1000;
}

// Everything wrong with one finished run; empty when it behaved.
std::vector<std::string> Judge(const Plan& p, const RenderResult& r, const QString& dir) {
  std::vector<std::string> faults;
  auto fault = [&](const std::string& what) { faults.push_back(what); };
  if (!r.started) return {"did not start"};
  if (r.crashed) return {"ended by a signal"};
  if (r.exitCode != 0 && r.exitCode != 2) fault("exit status is neither 0 nor 2");
  if (p.verdict == Verdict::Valid && r.exitCode != 0) fault("refused a good command line");
  if (p.verdict == Verdict::Invalid && r.exitCode != 2) fault("accepted a bad command line");
  if (r.exitCode == 2) {
    if (!r.out.isEmpty()) fault("printed on stdout while refusing");
    if (!r.err.startsWith("velmora-render: ") || !r.err.endsWith('\n') || r.err.count('\n') != 1) {
      fault("stderr is not exactly one velmora-render line");
    }
  }
  const bool wrote = r.exitCode == 0 && !p.help;
  if (r.exitCode == 0) {
    if (!r.err.isEmpty()) fault("printed on stderr while succeeding");
    if (p.help && !r.out.startsWith("Usage:")) fault("--help printed no usage");
    // Seven values, the fringes of two (square) or three (hexagonal) row
    // families, the open areas, the light through both, then the visible
    // beats or "none", then any beats longer than the picture.
    if (!p.help && p.info) {
      const QList<QByteArray> lines = r.out.split('\n');
      const long families = std::count_if(lines.begin(), lines.end(),
                                          [](const QByteArray& l) { return l.startsWith("moire of rows at "); });
      const long visible = std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) {
        return l.startsWith("visible beat: ") || l == "visible beats: none";
      });
      const long longer = std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) {
        return l.startsWith("beat longer than the picture: ");
      });
      if (!r.out.startsWith("theta: ") || (families != 2 && families != 3) || visible < 1 ||
          r.out.count('\n') != 9 + families + visible + longer) {
        fault("--info did not print the values, the fringes, the open areas, the light and the beats");
      }
    }
    if (!p.help && !p.info && !r.out.isEmpty()) fault("printed on stdout without --info");
  }

  // Outputs of a successful run must be complete; nothing else may appear,
  // and the files that were there must be as they were unless replaced.
  QStringList expected = kFixtureFiles;
  expected << "sub/";
  QStringList replaced;
  if (wrote) {
    for (const auto& [kind, name] : p.outputs) {
      const QString path = Generator::Resolve(dir, name);
      const QString relative = QDir(dir).relativeFilePath(path);
      std::string why;
      const bool complete =
          kind == kPng   ? IsCompletePng(path, p.size.value_or(QSize(698, 621)), &why)
          : kind == kEmf ? IsCompleteEmf(path, &why)
                         : IsCompleteSvg(path, &why);
      if (!complete) fault("--" + std::string(kOptionOf[kind]) + " file is not complete: " + why);
      expected << relative;
      replaced << relative;
    }
  }
  for (const QString& f : kFixtureFiles) {
    if (!replaced.contains(f) && ReadAll(QDir(dir).filePath(f)) != FixtureContent(f)) {
      fault(("the existing file " + f + " was changed").toStdString());
    }
  }
  expected.removeDuplicates();
  expected.sort();
  const QStringList listing = Listing(dir);
  if (listing != expected) {
    fault(("files left are [" + listing.join(", ") + "], expected [" + expected.join(", ") + "]")
              .toStdString());
  }
  return faults;
}

QString MakeRunDirectory(const QString& base, int index) {
  const QString dir = QStringLiteral("%1/run-%2").arg(base).arg(index);
  QDir().mkpath(dir + "/sub");
  for (const QString& f : kFixtureFiles) {
    QFile file(dir + "/" + f);
    if (file.open(QIODevice::WriteOnly)) file.write(FixtureContent(f));
  }
  return dir;
}

TEST(RenderFuzz, HostileCommandLinesEndCleanly) {
  const std::uint64_t seed = SeedFromEnvironment();
  const int runs = RunsFromEnvironment();
  std::cout << "velmora-render fuzz: seed " << seed << ", " << runs
            << " runs (VELMORA_SEED=<n> replays a seed)" << std::endl;
  RecordProperty("seed", std::to_string(seed));

  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  Generator generator(seed);
  int succeeded = 0, refused = 0, faulty = 0;
  int written[3] = {0, 0, 0};

  // Two processes at a time: one per core.
  for (int first = 0; first < runs; first += 2) {
    struct Slot {
      int index;
      QString dir;
      Plan plan;
      std::unique_ptr<RenderProcess> process;
    };
    std::vector<Slot> running;
    for (int i = first; i < std::min(first + 2, runs); ++i) {
      const QString dir = MakeRunDirectory(base.path(), i);
      Plan plan = generator.Next(dir);
      auto process = std::make_unique<RenderProcess>(plan.args, dir);
      process->Start();
      running.push_back({i, dir, std::move(plan), std::move(process)});
    }
    for (Slot& s : running) {
      const RenderResult& r = s.process->Finish();
      const std::vector<std::string> faults = Judge(s.plan, r, s.dir);
      if (!faults.empty() && ++faulty <= 20) {
        std::string text;
        for (const std::string& f : faults) text += "\n  - " + f;
        ADD_FAILURE() << "seed " << seed << ", run " << s.index << ":" << text << "\n"
                      << r.Describe(s.plan.args);
      }
      if (r.exitCode == 0) {
        ++succeeded;
        if (!s.plan.help) {
          for (const auto& [kind, name] : s.plan.outputs) ++written[kind];
        }
      } else {
        ++refused;
      }
      QDir(s.dir).removeRecursively();
    }
  }
  std::cout << "velmora-render fuzz: " << succeeded << " runs succeeded, " << refused
            << " refused, " << faulty << " misbehaved" << std::endl;
  // Without some successful writes of each kind the file checks above would
  // have judged nothing.
  if (runs >= 100) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_GT(written[k], 0) << "no run wrote a --" << kOptionOf[k] << " file";
    }
  }
}

}  // namespace
}  // namespace velmora::cli
