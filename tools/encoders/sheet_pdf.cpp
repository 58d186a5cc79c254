#include "encoders/sheet_pdf.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora {
namespace {

// Device pixels per inch of the PDF painter. Qt writes coordinates with nine
// significant digits, so even the largest page keeps them to a few
// hundred-thousandths of a millimetre.
constexpr int kResolution = 1200;
constexpr double kMmPerInch = 25.4;

QPageSize::PageSizeId PageSizeOf(Paper paper) {
  switch (paper) {
    case Paper::A3: return QPageSize::A3;
    case Paper::Letter: return QPageSize::Letter;
    case Paper::A4: break;
  }
  return QPageSize::A4;
}

}  // namespace

PrintLayout LayoutOnPaper(Paper paper, int Num, bool marks) {
  // The PDF's page is in whole points, which for A4 and A3 is a little less
  // than their millimetres.
  const QSize points = QPageSize(PageSizeOf(paper)).sizePoints();
  const QSizeF size(points.width() * kMmPerInch / 72, points.height() * kMmPerInch / 72);
  PrintLayout l;
  l.paper = paper;
  l.pageWidthMm = size.width();
  l.pageHeightMm = size.height();
  const double reach = kPrintMarginMm + (marks ? kMarksReachMm : 0);
  l.mmPerUnit = (std::min(size.width(), size.height()) - 2 * reach) / Num;
  return l;
}

PrintLayout LayoutForPitch(double pitchMm, int dd, int Num) {
  PrintLayout l;
  l.custom = true;
  l.mmPerUnit = pitchMm / dd;
  l.pageWidthMm = l.pageHeightMm = l.mmPerUnit * Num + 2 * kPrintMarginMm;
  return l;
}

namespace {

constexpr double kNoteTextMm = kNoteTextPt * kMmPerInch / 72;

double LargestSquare() {
  // Under a square this large the caption takes one line; three are
  // allowed for.
  return kMaxPageMm - 2 * (kPrintMarginMm + kCaptionBelowMm + 3 * 1.2 * kNoteTextMm);
}

// Whole points, up: the page as the PDF writes it keeps every margin.
double WholePointsMm(double mm) { return std::ceil(mm * 72 / kMmPerInch - 1e-9) * kMmPerInch / 72; }

// The bar's label and the caption, in the device's units, `mm` to the
// millimetre.
QFont NoteFont(double mm) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(static_cast<int>(std::lround(kNoteTextMm * mm)));
  return font;
}

// What the notes under a square need, in millimetres, for a caption broken
// into lines `room` wide.
struct NotesExtent {
  double room = 0;   // right of the notes' start that the caption and the bar take
  double depth = 0;  // below the square, to the last line's lowest point
};

constexpr int kCaptionFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

NotesExtent MeasureNotes(const QFontMetricsF& metrics, const QString& caption, double room, double mm) {
  NotesExtent e;
  const double label = 1.5 * mm + metrics.horizontalAdvance(QStringLiteral("10 mm"));
  const QRectF lines = metrics.boundingRect(QRectF(0, 0, room * mm, 1e9), kCaptionFlags, caption);
  e.room = std::max(kScaleBarMm * mm + label, lines.width()) / mm;
  e.depth = kCaptionBelowMm + (lines.height() - metrics.ascent()) / mm;
  return e;
}

// The crosses, the scale bar and the caption of one page, drawn in the
// device's own units, `mm` of them to the millimetre, so that text sizes
// stay fine at any scale of the picture; `square` is the sheet on the page,
// and the caption is broken into lines `room` millimetres wide.
void DrawNotes(QPainter& painter, const QRectF& square, const std::string& caption, double room, double mm) {
  painter.save();
  painter.resetTransform();
  painter.setClipping(false);
  const double arm = kCrossArmMm * mm;
  QPen pen(Qt::black, kMarkLineMm * mm, Qt::SolidLine, Qt::FlatCap);
  const auto cross = [&](QPointF c) {
    painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
  };
  painter.setPen(pen);
  for (const QPointF& corner : {square.topLeft(), square.topRight(), square.bottomLeft(), square.bottomRight()})
    cross(corner);
  // The centre lies on the sheet: its cross is left clear, as the holes are.
  pen.setColor(Qt::white);
  painter.setPen(pen);
  cross(square.center());

  // The bar: a line with a tick at either end, its length exactly 10 mm.
  pen.setColor(Qt::black);
  painter.setPen(pen);
  const double x0 = square.left() + kNotesIndentMm * mm, x1 = x0 + kScaleBarMm * mm;
  const double y = square.bottom() + kScaleBarBelowMm * mm, tick = 0.8 * mm;
  painter.drawLine(QPointF(x0, y), QPointF(x1, y));
  painter.drawLine(QPointF(x0, y - tick), QPointF(x0, y + tick));
  painter.drawLine(QPointF(x1, y - tick), QPointF(x1, y + tick));
  const QFont font = NoteFont(mm);
  painter.setFont(font);
  painter.drawText(QPointF(x1 + 1.5 * mm, y + 0.8 * mm), QStringLiteral("10 mm"));

  // The caption, its first baseline where it always was, broken at spaces
  // where the page is too narrow for one line.
  const QFontMetricsF metrics(font, painter.device());
  const double top = square.bottom() + kCaptionBelowMm * mm - metrics.ascent();
  painter.drawText(QRectF(x0, top, room * mm, 1e9), kCaptionFlags, QString::fromStdString(caption));
  painter.restore();
}

const char* PaperName(Paper paper) {
  switch (paper) {
    case Paper::A3: return "A3";
    case Paper::Letter: return "Letter";
    case Paper::A4: break;
  }
  return "A4";
}

}  // namespace

double LargestSquareForPitchMm() { return LargestSquare(); }

QByteArray SheetsPdf(const std::vector<PrintedSheet>& sheets, const PrintLayout& layout, int Num,
                     const PageNotes& notes) {
  const double mm = kResolution / kMmPerInch;  // device pixels
  const double sideMm = layout.mmPerUnit * Num;
  const bool marks = !notes.bare;
  // Made in memory, so that the file is written by the caller's own means.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&buffer);
  pdf.setCreator("velmora-render");
  pdf.setTitle("VelmoraSimulator sheets");
  pdf.setResolution(kResolution);
  const QFontMetricsF metrics(NoteFont(mm), &pdf);
  std::vector<QString> captions;
  for (std::size_t i = 0; i < sheets.size(); ++i)
    captions.push_back(marks && i < notes.captions.size() ? QString::fromStdString(notes.captions[i]) : QString());

  // The page: a paper's, or for a pitch the square and its margins, grown
  // to what the marks and the notes need, every page of the file alike.
  double pageWidthMm = layout.pageWidthMm, pageHeightMm = layout.pageHeightMm;
  const auto roomOn = [&](double width) { return (width + sideMm) / 2 - kNotesIndentMm - kPrintMarginMm; };
  if (layout.custom) {
    const double reach = kPrintMarginMm + (marks ? kMarksReachMm : 0);
    pageWidthMm = sideMm + 2 * reach;
    pageHeightMm = pageWidthMm;
    if (marks) {
      double needed = 0, depth = 0;
      const double widest = std::max(roomOn(pageWidthMm), kCaptionRoomMm);
      for (const QString& caption : captions)
        needed = std::max(needed, MeasureNotes(metrics, caption, widest, mm).room);
      // Wide enough for the bar and a caption of a few lines at most.
      pageWidthMm = std::max(pageWidthMm, 2 * (needed + kNotesIndentMm + kPrintMarginMm) - sideMm);
      for (const QString& caption : captions)
        depth = std::max(depth, MeasureNotes(metrics, caption, roomOn(pageWidthMm), mm).depth);
      pageHeightMm = sideMm + 2 * std::max(reach, depth + kPrintMarginMm);
    }
    pageWidthMm = WholePointsMm(pageWidthMm);
    pageHeightMm = WholePointsMm(pageHeightMm);
    if (std::max(pageWidthMm, pageHeightMm) > kMaxPageMm) {
      throw std::runtime_error(QStringLiteral("the page would be %1 x %2 mm, larger than the %3 mm PDF readers "
                                              "show; a smaller --pitch-mm makes it fit")
                                   .arg(pageWidthMm, 0, 'f', 1).arg(pageHeightMm, 0, 'f', 1).arg(kMaxPageMm)
                                   .toStdString());
    }
  } else if (marks) {
    const double below = (pageHeightMm - sideMm) / 2;
    for (const QString& caption : captions) {
      const NotesExtent e = MeasureNotes(metrics, caption, roomOn(pageWidthMm), mm);
      if (e.room > roomOn(pageWidthMm) + 1e-9 || e.depth + kPrintMarginMm > below) {
        throw std::runtime_error(std::string("the scale bar and the caption do not fit on the ") +
                                 PaperName(layout.paper) +
                                 " page; --bare leaves them off, --pitch-mm sizes the page to them");
      }
    }
  }
  const double room = roomOn(pageWidthMm);

  const QPageSize size =
      layout.custom ? QPageSize(QSizeF(pageWidthMm, pageHeightMm), QPageSize::Millimeter, QString(),
                                QPageSize::ExactMatch)
                    : QPageSize(PageSizeOf(layout.paper));
  if (!pdf.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()))) {
    throw std::runtime_error("the PDF page cannot be set up");
  }
  // The page as written, in whole points, may differ from the size asked
  // for by a fraction of a point; the picture is centred on the page as
  // written, at exactly its scale.
  const QRectF page = pdf.pageLayout().fullRectPoints();
  const double pixelsPerPoint = kResolution / 72.0;
  const double side = sideMm * mm;
  const double left = (page.width() * pixelsPerPoint - side) / 2;
  const double top = (page.height() * pixelsPerPoint - side) / 2;

  QPainter painter;
  if (!painter.begin(&pdf)) throw std::runtime_error("the PDF cannot be started");
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.translate(left, top);
  painter.scale(side / Num, side / Num);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (i > 0) pdf.newPage();
    const PrintedSheet& sheet = sheets[i];
    // The square with a hole per disc, filled by the even-odd rule; holes of
    // the moving sheet that reach over the edge are cut by the clip.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const QRectF square(sheet.square.Left, sheet.square.Top, sheet.square.Width(),
                        sheet.square.Height());
    path.addRect(square);
    for (const TRect& b : sheet.holes) path.addEllipse(QRectF(b.Left, b.Top, b.Width(), b.Height()));
    painter.save();
    painter.setClipRect(square);
    painter.fillPath(path, Qt::black);
    painter.restore();
    if (marks) DrawNotes(painter, painter.transform().mapRect(square), captions[i].toStdString(), room, mm);
  }
  if (!painter.end()) throw std::runtime_error("the PDF cannot be finished");
  return bytes;
}

}  // namespace velmora
