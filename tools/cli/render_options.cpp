/*
 * Turns the argument list into a RenderOptions, or throws UsageError at the first thing that does
 * not hold, so a caller gets either a complete set of options or none. One Parser object holds
 * Qt's parser and the option definitions, and the checks take both from it. The raw words are
 * looked at first, then Qt parses them, then missing values and leftover words are caught, and
 * only then are values read. The checks on sheets and animation come late because they read
 * settings and file names already stored in the result.
 */
#include "cli/render_options.h"

#include "files/arguments.h"
#include "files/frame_files.h"
#include "files/render_messages.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// "square or hex": the names a table's rows go by, for the help and the
// messages; "square|hex" with a separator of "|".
template <class Table>
QString Names(const Table& table, const char* separator = nullptr) {
  // Without a separator, three names a, b and c give "a, b or c": i = 1 adds a comma, and i = 2,
  // the last, adds " or ". The name's size is passed along, so its data need not end in a null
  // character.
  QString names;
  const auto count = static_cast<int>(std::size(table));
  for (int i = 0; i < count; ++i) {
    if (i > 0) names += separator ? separator : i + 1 == count ? " or " : ", ";
    names += QString::fromUtf8(table[i].name.data(), static_cast<qsizetype>(table[i].name.size()));
  }
  return names;
}

QString Name(const auto& row) { return QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size())); }

QString Range(const ScrollRange& range) { return QStringLiteral("%1..%2").arg(range.Min).arg(range.Max); }

// The start state, whose values the help gives as the defaults.
const Settings kStart{};

// The pointer that ends a message about an option that is none.
struct Parser {
  QCommandLineParser parser;
  // The ranges and defaults in these descriptions come from the same constants that
  // ParseRenderOptions checks against and starts from, so the help follows when they change.
  QCommandLineOption rotation{"rotation", "Rotation bar position, half degrees (" + Range(kRotationRange) +
                                              ", default " + QString::number(kStart.positions.rotation) + ").",
                              "N"};
  QCommandLineOption ratio{"ratio", "Ratio bar position, hundredths of shrink (" + Range(kRatioRange) +
                                        ", default " + QString::number(kStart.positions.ratio) + ").",
                           "N"};
  QCommandLineOption density{"density", "Density bar position, pitches across (" + Range(kDensityRange) +
                                            ", default " + QString::number(kStart.positions.density) + ").",
                             "N"};
  // The last argument is the value's name in the help; it also appears in the messages about a
  // missing value, and its being non-empty is what marks an option as taking one.
  QCommandLineOption pattern{"pattern", "Lattice: " + Names(kLatticeKinds) + " (default " +
                                            Name(*kStart.kind) + ").",
                             Names(kLatticeKinds, "|")};
  QCommandLineOption method{"method", "Drawing method: " + Names(kDrawingMethods) + " (default " +
                                          Name(*kStart.method) + ").",
                            Names(kDrawingMethods, "|")};
  QCommandLineOption size{"size",
                          QStringLiteral("Paint box size in pixels (1..%1 each; 1..%2 with --gif, --annotate, --info, "
                                         "--json or --animate; default %3x%4).")
                              .arg(kMaxRenderSide)
                              .arg(kMaxWholeBitmapSide)
                              .arg(RenderOptions{}.width)
                              .arg(RenderOptions{}.height),
                          "WxH"};
  QCommandLineOption png{"png", "Write the finished view bitmap as PNG.", "FILE"};
  QCommandLineOption emf{"emf", "Write the vector picture as EMF, as the window copies it.", "FILE"};
  QCommandLineOption emfLayers{
      "emf-layers", "Write the view as EMF of plain coloured layers, for documents.", "FILE"};
  QCommandLineOption svg{"svg", "Write the vector picture as SVG.", "FILE"};
  QCommandLineOption annotate{
      "annotate", "Draw the strongest beat's fringe direction and one period over the PNG."};
  QCommandLineOption info{
      "info", "Print the derived values, the open areas, the moire fringes and the visible beats."};
  QCommandLineOption json{"json", "Print what --info prints as one JSON object."};
  QCommandLineOption gif{"gif", "Write the view as a GIF; animated with --animate.", "FILE"};
  QCommandLineOption animate{
      "animate",
      "One frame per position of BAR (rotation, ratio or density), FROM to TO in steps of STEP "
      "(default 1), for --gif or --png 'frame-%04d.png'.",
      "BAR=FROM:TO[:STEP]"};
  QCommandLineOption bounce{"bounce", "Run the animation back again, for a seamless loop."};
  QCommandLineOption fps{"fps", QStringLiteral("Frames per second of the animated GIF (1..50, default %1).")
                                    .arg(RenderOptions{}.fps),
                         "N"};
  QCommandLineOption sheet{
      "sheet", "The sheets of --svg, --pdf, --holes and --dxf: fixed or moving alone, or both (default both).",
      "fixed|moving|both"};
  QCommandLineOption pdf{"pdf", "Write the sheets as printed, one page each, as PDF.", "FILE"};
  QCommandLineOption page{"page", "Paper of the PDF, --holes and --dxf, the sheets as large as 10 mm margins allow "
                                  "(default A4).",
                          "A4|A3|Letter"};
  QCommandLineOption pitchMm{"pitch-mm", "Print the lattice pitch this many millimetres long, on a page that fits "
                                          "it (instead of --page).",
                             "X"};
  QCommandLineOption bare{"bare", "The PDF's sheets alone, without marks, scale bar and caption."};
  QCommandLineOption holes{"holes", "Write every hole of the sheets, printed size, as CSV.", "FILE"};
  QCommandLineOption dxf{"dxf", "Write the holes of the sheets, printed size, as DXF circles.", "FILE"};
  // The long name stands last because the messages name an option by names().constLast().
  QCommandLineOption help{{"h", "help"}, "Show this help."};
  QCommandLineOption version{"version", "Show the version."};

  // Every option, in the order of the help.
  std::vector<const QCommandLineOption*> All() const {
    // An option missing from this list is not given to the parser, and the checks that walk All()
    // do not see it either. The pointers lead into this object and hold only as long as it lives.
    return {&rotation, &ratio, &density, &pattern, &method, &size, &png, &annotate, &emf, &emfLayers, &svg, &info, &json,
            &gif, &animate, &bounce, &fps, &sheet, &pdf, &page, &pitchMm, &bare, &holes, &dxf, &help, &version};
  }

  Parser() {
    parser.setApplicationDescription(
        "Renders the moire of two perforated sheets, as the VelmoraSimulator window shows it.\n"
        "Give at least one output: --png, --gif, --emf, --emf-layers, --svg, --pdf, --holes, --dxf,\n"
        "--info or --json. A FILE of - is standard output (for one output at most; a binary\n"
        "image not onto a terminal).\n"
        "Exit status: 0 when every output was written, 2 when the command line is refused or an\n"
        "output fails (one line on standard error says why); an interrupt ends it by its signal.");
    for (const QCommandLineOption* o : All()) parser.addOption(*o);
  }
};

// Gives the fallback untouched when the option is absent, so the range is checked only for a value
// the user gave. A second use of the option is refused rather than letting one value win silently.
int IntegerOption(const QCommandLineParser& parser, const QCommandLineOption& option, int min,
                  int max, int fallback) {
  if (!parser.isSet(option)) return fallback;
  const QString name = option.names().constLast();
  const QStringList values = parser.values(option);
  if (values.size() > 1) throw UsageError(Text(Say::kGivenTwice, {name}));
  const QString text = values.constFirst();
  bool ok = false;
  // Base 10 is fixed, so "010" is ten and "0x10" is refused. Text that is no number, or too large
  // for an int, clears ok and ends in the same message as a value out of range.
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok || value < min || value > max) {
    throw UsageError(
        Text(Say::kNotAnIntegerIn, {name, QString::number(min), QString::number(max), Echo(text)}));
  }
  return value;
}

// An absent option gives a null QString, and an option given with an empty value gives an empty
// one; callers that must tell them apart ask isSet as well.
QString SingleValue(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const QStringList values = parser.values(option);
  const QString name = option.names().constLast();
  if (values.size() > 1) throw UsageError(Text(Say::kGivenTwice, {name}));
  return values.isEmpty() ? QString() : values.constFirst();
}

// An empty name means "no such output" in RenderOptions, so "--png=" has to be refused here;
// otherwise the output asked for would be dropped without a word.
QString FileOption(const QCommandLineParser& parser, const QCommandLineOption& option) {
  const QString value = SingleValue(parser, option);
  if (parser.isSet(option) && value.isEmpty()) {
    throw UsageError(Text(Say::kNeedsFileName, {option.names().constLast()}));
  }
  return value;
}

// An option whose value is missing takes the next option as its value, as
// in "--rotation --png o.png"; said as what it is, not as the argument left
// over after that. A value that merely starts with "--" and names no option
// is kept.
void CheckMissingValues(const Parser& p) {
  const std::vector<const QCommandLineOption*> all = p.All();
  const auto optionNamed = [&](const QString& value) -> const QCommandLineOption* {
    if (!value.startsWith(QLatin1String("--"))) return nullptr;
    // The part before "=" is compared, so "--png=o.png" taken as a value is recognised as the
    // option png too.
    const QString name = value.mid(2).section(u'=', 0, 0);
    for (const QCommandLineOption* o : all) {
      if (o->names().contains(name)) return o;
    }
    return nullptr;
  };
  for (const QCommandLineOption* o : all) {
    // Options that take no value have an empty valueName and cannot have swallowed a neighbour.
    if (o->valueName().isEmpty() || !p.parser.isSet(*o)) continue;
    for (const QString& value : p.parser.values(*o)) {
      if (const QCommandLineOption* next = optionNamed(value)) {
        throw UsageError(Text(Say::kMissingValueBeforeOption,
                              {o->names().constLast(), o->valueName(), next->names().constLast()}));
      }
    }
  }
}

// An animation writes frames, and moves one bar that no other option sets.
void CheckAnimation(const Parser& p, RenderOptions& o) {
  // Reads o.gif and o.png, so both must be stored before this runs. Without --animate, o.animate
  // stays empty, which is how the caller knows to draw a single picture.
  const QCommandLineParser& parser = p.parser;
  o.bounce = parser.isSet(p.bounce);
  // The limits 1 and 50 are also written out in the help text of --fps, and the two must change
  // together.
  o.fps = IntegerOption(parser, p.fps, 1, 50, o.fps);
  if (parser.isSet(p.fps) && o.gif.isEmpty()) throw UsageError(Text(Say::kFpsNeedsGif));
  if (!parser.isSet(p.animate)) {
    if (o.bounce) throw UsageError(Text(Say::kBounceNeedsAnimate));
    return;
  }
  const QString range = SingleValue(parser, p.animate);
  try {
    // The range is passed twice: once to be parsed and once as Echo gives it, for use in a
    // message. A range error carries a message id and its values, which are put into words here
    // and rethrown as a UsageError.
    o.animate = ParseAnimationRange(range.toStdString(), Echo(range).toStdString());
  } catch (const AnimationRangeError& e) {
    throw UsageError(SayIn(RenderLanguage(), e.id, e.values));
  }
  // The order must match the numbering of AnimationRange's bar, which indexes this array. With
  // "--animate rotation=0:90", a --rotation beside it is refused, while --ratio and --density may
  // still set the bars that stand still.
  const QCommandLineOption* bars[] = {&p.rotation, &p.ratio, &p.density};
  if (parser.isSet(*bars[o.animate->bar])) {
    throw UsageError(Text(Say::kAnimatedBarSetTwice, {o.animate->Name()}));
  }
  if (o.gif.isEmpty() && o.png.isEmpty()) {
    throw UsageError(Text(Say::kAnimateNeedsOutput));
  }
  for (const QCommandLineOption* single : {&p.emf, &p.emfLayers, &p.svg, &p.pdf, &p.info, &p.json, &p.annotate}) {
    if (parser.isSet(*single)) {
      throw UsageError(Text(Say::kOnePictureOnly, {single->names().constLast()}));
    }
  }
  // A GIF takes all the frames in one file, but PNG frames need a name each, so the file name has
  // to be a pattern with a place for the number.
  if (!o.png.isEmpty() && !FrameFiles::IsPattern(o.png)) {
    throw UsageError(Text(Say::kFramePattern, {Echo(o.png)}));
  }
}

// Which sheets the vector outputs draw, and how the PDF is sized.
void CheckSheets(const Parser& p, RenderOptions& o) {
  // Needs o.svg and o.settings filled in: the first decides whether --sheet has an output to act
  // on, the second gives the dd that limits the pitch.
  const QCommandLineParser& parser = p.parser;
  o.pdf = FileOption(parser, p.pdf);
  o.holes = FileOption(parser, p.holes);
  o.dxf = FileOption(parser, p.dxf);
  // True when an output at printed size is asked for; --page and --pitch-mm act on these outputs
  // alone, while --sheet also accepts --svg.
  const bool printed = !o.pdf.isEmpty() || !o.holes.isEmpty() || !o.dxf.isEmpty();
  if (parser.isSet(p.sheet)) {
    const QString v = SingleValue(parser, p.sheet);
    if (v == "fixed") o.sheet = SheetChoice::Fixed;
    else if (v == "moving") o.sheet = SheetChoice::Moving;
    else if (v == "both") o.sheet = SheetChoice::Both;
    else throw UsageError(Text(Say::kSheetValue, {Echo(v)}));
    if (o.svg.isEmpty() && !printed) throw UsageError(Text(Say::kSheetNeedsOutput));
    // These outputs show the two sheets together, so a single sheet contradicts them. "--sheet
    // both" does not, and passes beside them.
    if (o.sheet != SheetChoice::Both) {
      for (const QCommandLineOption* view : {&p.png, &p.emf, &p.emfLayers, &p.gif}) {
        if (parser.isSet(*view)) {
          throw UsageError(Text(Say::kShowsBothSheets, {view->names().constLast(), v}));
        }
      }
    }
  }
  // Each of the two sets the printed scale by itself, so giving both leaves no single answer.
  if (parser.isSet(p.page) && parser.isSet(p.pitchMm)) {
    throw UsageError(Text(Say::kPageAndPitch));
  }
  o.bare = parser.isSet(p.bare);
  for (const QCommandLineOption* sizing : {&p.page, &p.pitchMm}) {
    if (parser.isSet(*sizing) && !printed) {
      throw UsageError(Text(Say::kSizingNeedsOutput, {sizing->names().constLast()}));
    }
  }
  if (o.bare && o.pdf.isEmpty()) throw UsageError(Text(Say::kBareNeedsPdf));
  if (parser.isSet(p.page)) {
    const QString v = SingleValue(parser, p.page);
    if (v.compare("A4", Qt::CaseInsensitive) == 0) o.paper = Paper::A4;
    else if (v.compare("A3", Qt::CaseInsensitive) == 0) o.paper = Paper::A3;
    else if (v.compare("Letter", Qt::CaseInsensitive) == 0) o.paper = Paper::Letter;
    else throw UsageError(Text(Say::kPageValue, {Echo(v)}));
  }
  if (parser.isSet(p.pitchMm)) {
    const QString v = SingleValue(parser, p.pitchMm);
    // Plain decimals only: "2.5" matches, while "-1", "1e3", ".5" and "2," do not. What does not
    // match becomes 0 below and fails the lower limit of 0.1, so one test covers both form and
    // range.
    static const QRegularExpression decimal("^[0-9]{1,6}(\\.[0-9]{1,6})?$");
    // The page is the square of Num / dd pitches with its margins, marks and
    // notes, and PDF readers show pages up to a limit.
    const int dd = DrawingParametersOf(o.settings).dd;
    // The largest square divided by its number of pitches, Num / dd. If the square could be 1000
    // mm and held 40 pitches, the longest pitch would be 25 mm.
    const double most = LargestSquareForPitchMm() * dd / DrawingParameters{}.Num;
    const double mm = decimal.match(v).hasMatch() ? v.toDouble() : 0;
    if (mm < 0.1 || mm > most) {
      // The limit is rounded down to a tenth so that the value shown is itself accepted: 25.37 is
      // shown as 25.3, where 25.4 would be refused if the user typed it.
      throw UsageError(Text(Say::kPitchValue, {QString::number(std::floor(most * 10) / 10, 'f', 1),
                                                 QString::number(kMaxPageMm), Echo(v)}));
    }
    // A value above 0 makes the renderer lay out the page by pitch; left at 0, the paper decides.
    o.pitchMm = mm;
  }
}

// A word with one dash, such as "-rotation", would be read as the short
// options -r -o -t …; the only short option is -h, so such a word is an
// option given with one dash too few, or none at all.
void CheckSingleDashWords(const Parser& p, const QStringList& arguments) {
  // Starts at 1 to pass over the program name. The words are checked before Qt parses them,
  // because the parser would already have split them into letters.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    // After a bare "--" every word is positional, whatever it starts with.
    if (a == QLatin1String("--")) return;
    if (a.startsWith(QLatin1String("--"))) {
      // The value of an option that takes one may start with a dash.
      const QString name = a.mid(2);
      for (const QCommandLineOption* o : p.All()) {
        // Steps over the value, so "--rotation -5" or "--png -" is not taken for a bad option. In
        // "--rotation=-5" the name compared is "rotation=-5", which matches nothing, so the next
        // word is still checked.
        if (!o->valueName().isEmpty() && o->names().contains(name)) ++i;
      }
      continue;
    }
    // Words of two characters or fewer go on to the parser: "-h" is an option, and "-" alone can
    // be a file name.
    if (!a.startsWith(u'-') || a.size() <= 2) continue;
    const QString name = a.mid(1).section(u'=', 0, 0);
    for (const QCommandLineOption* o : p.All()) {
      // "-rotation=5" gives the name "rotation" and the hint to write "--rotation". The size test
      // keeps one-letter names out of that hint, as "--h" would be no better.
      if (o->names().contains(name) && name.size() > 1) {
        throw UsageError(Text(Say::kOneDashTooFew, {Echo(a.section(u'=', 0, 0)), Echo("--" + name)}));
      }
    }
    throw UsageError(Text(Say::kUnknownOption, {Echo(a)}));
  }
}

}  // namespace

// The order of the steps decides which message a command line with several mistakes gets, since
// the first throw ends it.
RenderOptions ParseRenderOptions(const QStringList& arguments) {
  Parser p;
  CheckSingleDashWords(p, arguments);
  if (!p.parser.parse(arguments)) {
    // The parser's own text would echo unknown options whole, however long,
    // without their dashes, and in a form of its own.
    const QStringList unknown = p.parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
      const QString& name = unknown.constFirst();
      // The parser reports names without dashes, so they are put back by length: "x" becomes "-x"
      // and "colour" becomes "--colour".
      throw UsageError(Text(Say::kUnknownOption, {Echo((name.size() == 1 ? "-" : "--") + name)}));
    }
    const QString error = p.parser.errorText();
    // These patterns rest on the English wording of Qt's error text. If neither matches, the text
    // itself is used further down, less its final full stop, so a change of wording costs only the
    // nicer message.
    static const QRegularExpression missing(QStringLiteral("^Missing value after '-*([^']*)'"));
    static const QRegularExpression unexpected(QStringLiteral("^Unexpected value after '-*([^=']*)=?"));
    if (const QRegularExpressionMatch m = missing.match(error); m.hasMatch()) {
      // The captured name is looked up to get the option's long name and value name, which the
      // parser's text does not give in that form.
      for (const QCommandLineOption* o : p.All()) {
        if (o->names().contains(m.captured(1))) {
          throw UsageError(Text(Say::kMissingValue, {o->names().constLast(), o->valueName()}));
        }
      }
    }
    if (const QRegularExpressionMatch m = unexpected.match(error); m.hasMatch()) {
      throw UsageError(Text(Say::kTakesNoValue, {m.captured(1)}));
    }
    QString text = error;
    if (text.endsWith(u'.')) text.chop(1);
    throw UsageError(text.toStdString());
  }
  CheckMissingValues(p);
  if (!p.parser.positionalArguments().isEmpty()) {
    throw UsageError(Text(Say::kUnexpectedArgument, {Echo(p.parser.positionalArguments().constFirst())}));
  }
  RenderOptions o;
  // Help and version are only noted here; the checks below still run, so "--help" beside a
  // rotation out of range is refused.
  o.help = p.parser.isSet(p.help);
  o.version = p.parser.isSet(p.version);
  // A reference into the result: each bar's start value serves as its own fallback and is written
  // back unchanged when the option is absent.
  ScrollPositions& positions = o.settings.positions;
  positions.rotation =
      IntegerOption(p.parser, p.rotation, kRotationRange.Min, kRotationRange.Max, positions.rotation);
  positions.ratio = IntegerOption(p.parser, p.ratio, kRatioRange.Min, kRatioRange.Max, positions.ratio);
  positions.density =
      IntegerOption(p.parser, p.density, kDensityRange.Min, kDensityRange.Max, positions.density);

  if (p.parser.isSet(p.pattern)) {
    const QString v = SingleValue(p.parser, p.pattern);
    // The temporary string lives until the end of this statement, long enough for the lookup; the
    // view must not be kept beyond it. A null result means that no row of the table has that name.
    const LatticeKind* kind = FindLatticeKind(std::string_view(v.toStdString()));
    if (!kind) throw UsageError(Text(Say::kPatternValue, {JoinNames(Names(kLatticeKinds, "|").split(u'|')), Echo(v)}));
    o.settings.kind = kind;
  }
  if (p.parser.isSet(p.method)) {
    const QString v = SingleValue(p.parser, p.method);
    const DrawingMethod* method = FindDrawingMethod(std::string_view(v.toStdString()));
    if (!method) throw UsageError(Text(Say::kMethodValue, {JoinNames(Names(kDrawingMethods, "|").split(u'|')), Echo(v)}));
    o.settings.method = method;
  }
  if (p.parser.isSet(p.size)) {
    const QString v = SingleValue(p.parser, p.size);
    // Nine digits at most keep toInt from overflowing, as 999999999 still fits an int. "698x621"
    // gives 698 and 621; any other form leaves both at 0 and is refused with the sizes out of
    // range.
    static const QRegularExpression form("^([0-9]{1,9})x([0-9]{1,9})$");
    const auto m = form.match(v);
    const int w = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int h = m.hasMatch() ? m.captured(2).toInt() : 0;
    if (w < 1 || h < 1 || w > kMaxRenderSide || h > kMaxRenderSide) {
      throw UsageError(Text(Say::kSizeValue, {QString::number(kMaxRenderSide), Echo(v)}));
    }
    o.width = w;
    o.height = h;
  }
  o.png = FileOption(p.parser, p.png);
  o.annotate = p.parser.isSet(p.annotate);
  // The beat is drawn over the PNG, so --annotate needs one to draw on; o.png must be read before
  // this test.
  if (o.annotate && o.png.isEmpty()) throw UsageError(Text(Say::kAnnotateNeedsPng));
  o.emf = FileOption(p.parser, p.emf);
  o.emfLayers = FileOption(p.parser, p.emfLayers);
  o.svg = FileOption(p.parser, p.svg);
  o.info = p.parser.isSet(p.info);
  o.json = p.parser.isSet(p.json);
  o.gif = FileOption(p.parser, p.gif);
  // Both calls depend on the file names stored above, and CheckSheets also on the density, so they
  // cannot move up.
  CheckSheets(p, o);
  CheckAnimation(p, o);
  // Comes last because it needs the whole set of outputs. These options work on the full bitmap in
  // memory and so have the smaller limit; a plain PNG is drawn in strips and may go up to
  // kMaxRenderSide.
  if ((o.width > kMaxWholeBitmapSide || o.height > kMaxWholeBitmapSide) &&
      (o.animate || o.annotate || o.info || o.json || !o.gif.isEmpty())) {
    throw UsageError(Text(Say::kWholeBitmapSize, {QString::number(o.width), QString::number(o.height),
                                                   QString::number(kMaxWholeBitmapSide)}));
  }
  return o;
}

QString RenderUsage() {
  // Qt names the program as it was called, a path perhaps; the help, and
  // the manual page checked against it, name it as installed.
  QString text = Parser().parser.helpText();
  const qsizetype end = text.indexOf(QLatin1String(" [options]"));
  // "Usage: " is 7 characters long, so the text from there to " [options]" is the program's name
  // as called. If the help has another form, it is left as it is.
  if (text.startsWith(QLatin1String("Usage: ")) && end > 0) text.replace(7, end - 7, QStringLiteral("velmora-render"));
  return text;
}

}  // namespace velmora
