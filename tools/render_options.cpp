/*
 * Reads the command line into a RenderOptions and refuses, with a UsageError, values and
 * combinations that it does not accept. Bar positions, size and drawing choices keep their
 * defaults when their option is absent. Small helpers check for repeated options, integer ranges
 * and empty file names. CheckAnimation comes last, because it judges how options go together and
 * reads the png and gif names already stored. Nothing is rendered or written here.
 */
#include "render_options.h"

#include "frame_files.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace velmora {
namespace {

// The option objects are kept as members because they are also the keys with which isSet() and
// values() are asked. The ranges in the descriptions are plain text, while the checks use
// kRotationRange, kMaxRenderSide and the like, so both must be changed together.
struct Parser {
  QCommandLineParser parser;
  QCommandLineOption rotation{"rotation", "Rotation bar position, half degrees (0..360).", "N"};
  QCommandLineOption ratio{"ratio", "Ratio bar position, hundredths of shrink (0..30).", "N"};
  QCommandLineOption density{"density", "Density bar position, pitches across (10..80).", "N"};
  QCommandLineOption pattern{"pattern", "Lattice: square or hex.", "square|hex"};
  QCommandLineOption method{"method", "Drawing method: merge or xor.", "merge|xor"};
  QCommandLineOption size{"size", "Paint box size in pixels (1..16384 each).", "WxH"};
  QCommandLineOption png{"png", "Write the finished view bitmap as PNG.", "FILE"};
  QCommandLineOption emf{"emf", "Write the vector picture as EMF.", "FILE"};
  QCommandLineOption svg{"svg", "Write the vector picture as SVG.", "FILE"};
  QCommandLineOption info{"info", "Print the derived values and the moire fringes."};
  QCommandLineOption json{"json", "Print what --info prints as one JSON object."};
  QCommandLineOption gif{"gif", "Write the view as a GIF; animated with --animate.", "FILE"};
  QCommandLineOption animate{
      "animate",
      "Render one frame per position of a bar, FROM to TO in steps of STEP (default 1), for "
      "--gif or --png 'frame-%04d.png'.",
      "rotation|ratio|density=FROM:TO[:STEP]"};
  QCommandLineOption bounce{"bounce", "Run the animation back again, for a seamless loop."};
  QCommandLineOption fps{"fps", "Frames per second of the animated GIF (1..50, default 25).", "N"};
  QCommandLineOption help{{"h", "help"}, "Show this help."};

  Parser() {
    parser.setApplicationDescription(
        "Renders the moire of two perforated sheets, as the VelmoraSimulator window shows it.");
    parser.addOptions({rotation, ratio, density, pattern, method, size, png, emf, svg, info, json,
                       gif, animate, bounce, fps, help});
  }
};

int IntegerOption(const QCommandLineParser& parser, const QCommandLineOption& option, int min,
                  int max, int fallback) {
  if (!parser.isSet(option)) return fallback;
  const QString name = option.names().constLast();
  const QStringList values = parser.values(option);
  // The parser collects repeated values, and its value() would quietly take the last one; here a
  // repeat is an error.
  if (values.size() > 1) throw UsageError(("--" + name + " is given more than once").toStdString());
  const QString text = values.constFirst();
  bool ok = false;
  // Spaces around the number are allowed. Base 10 refuses "0x10", and a number too large for an
  // int clears ok, so it ends in the same message as one out of range.
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok || value < min || value > max) {
    // The user's text goes in last: an arg() call made after it would replace a "%1" typed there.
    throw UsageError(QStringLiteral("--%1 must be an integer in %2..%3, got '%4'")
                         .arg(name).arg(min).arg(max).arg(text).toStdString());
  }
  return value;
}

// An absent option gives a null string and "--png=" an empty one; isEmpty() is true for both, so a
// caller that must tell them apart has to ask isSet().
QString SingleValue(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const QStringList values = parser.values(option);
  const QString name = option.names().constLast();
  if (values.size() > 1) throw UsageError(("--" + name + " is given more than once").toStdString());
  return values.isEmpty() ? QString() : values.constFirst();
}

// An empty name in RenderOptions means that the output was not asked for. An empty name from the
// user is therefore refused, or "--png=" would be dropped without a word.
QString FileOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const QString value = SingleValue(parser, option);
  if (parser.isSet(option) && value.isEmpty()) {
    throw UsageError(("--" + option.names().constLast() + " needs a file name").toStdString());
  }
  return value;
}

// An animation writes frames, and moves one bar that no other option sets.
void CheckAnimation(const Parser& p, RenderOptions& o) {
  const QCommandLineParser& parser = p.parser;
  o.bounce = parser.isSet(p.bounce);
  o.fps = IntegerOption(parser, p.fps, 1, 50, o.fps);
  if (parser.isSet(p.fps) && o.gif.isEmpty()) throw UsageError("--fps needs --gif");
  if (!parser.isSet(p.animate)) {
    if (o.bounce) throw UsageError("--bounce needs --animate");
    return;
  }
  o.animate = ParseAnimationRange(SingleValue(parser, p.animate));
  // Indexed by animate->bar, so the order here must stay that of the bar values. The moving bar's
  // own option is refused even if it names a position within the range.
  const QCommandLineOption* bars[] = {&p.rotation, &p.ratio, &p.density};
  if (parser.isSet(*bars[o.animate->bar])) {
    throw UsageError(QStringLiteral("--%1 and --animate %1=... both set the %1 bar")
                         .arg(o.animate->Name()).toStdString());
  }
  if (o.gif.isEmpty() && o.png.isEmpty()) {
    throw UsageError("--animate needs --gif FILE or --png 'frame-%04d.png'");
  }
  for (const QCommandLineOption* single : {&p.emf, &p.svg, &p.info, &p.json}) {
    if (parser.isSet(*single)) {
      throw UsageError(("--" + single->names().constLast() +
                        " describes one picture and cannot be used with --animate").toStdString());
    }
  }
  // The FrameFiles constructor checks the pattern too; checking it here reports a bad name before
  // any rendering starts.
  if (!o.png.isEmpty()) FrameFiles::CheckPattern("--png", o.png);
}

}  // namespace

RenderOptions ParseRenderOptions(const QStringList& arguments) {
  Parser p;
  // parse() only reports a failure, where process() would print it and end the program, so the
  // caller gets it as a UsageError like the others. The first argument is taken as the program's
  // name and skipped.
  if (!p.parser.parse(arguments)) throw UsageError(p.parser.errorText().toStdString());
  if (!p.parser.positionalArguments().isEmpty()) {
    throw UsageError(("unexpected argument '" + p.parser.positionalArguments().constFirst() +
                      "' (options start with --)").toStdString());
  }
  RenderOptions o;
  o.help = p.parser.isSet(p.help);
  o.positions.rotation = IntegerOption(p.parser, p.rotation, kRotationRange.Min, kRotationRange.Max,
                                       o.positions.rotation);
  o.positions.ratio =
      IntegerOption(p.parser, p.ratio, kRatioRange.Min, kRatioRange.Max, o.positions.ratio);
  o.positions.density = IntegerOption(p.parser, p.density, kDensityRange.Min, kDensityRange.Max,
                                      o.positions.density);

  if (p.parser.isSet(p.pattern)) {
    const QString v = SingleValue(p.parser, p.pattern);
    if (v == "square") o.mode = kModeSquare;
    else if (v == "hex") o.mode = kModeHexagonal;
    else throw UsageError(("--pattern must be square or hex, got '" + v + "'").toStdString());
  }
  if (p.parser.isSet(p.method)) {
    const QString v = SingleValue(p.parser, p.method);
    if (v == "merge") o.ColorType = kColorMerge;
    else if (v == "xor") o.ColorType = kColorXor;
    else throw UsageError(("--method must be merge or xor, got '" + v + "'").toStdString());
  }
  if (p.parser.isSet(p.size)) {
    const QString v = SingleValue(p.parser, p.size);
    // At most nine digits a side, so toInt() cannot overflow: 999999999 still fits an int. Text of
    // another form leaves both sides 0 and fails the range test below with the same message.
    static const QRegularExpression form("^([0-9]{1,9})x([0-9]{1,9})$");
    const auto m = form.match(v);
    const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide) {
      throw UsageError(QStringLiteral("--size must be WxH with each side in 1..%1, got '%2'")
                           .arg(kMaxRenderSide).arg(v).toStdString());
    }
    o.width = w;
    o.height = h;
  }
  o.png = FileOption(p.parser, p.png);
  o.emf = FileOption(p.parser, p.emf);
  o.svg = FileOption(p.parser, p.svg);
  o.info = p.parser.isSet(p.info);
  o.json = p.parser.isSet(p.json);
  o.gif = FileOption(p.parser, p.gif);
  CheckAnimation(p, o);
  return o;
}

QString RenderUsage() { return Parser().parser.helpText(); }

}  // namespace velmora
