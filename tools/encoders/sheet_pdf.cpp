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

PrintLayout LayoutOnPaper(Paper paper, int Num) {
  // The PDF's page is in whole points, which for A4 and A3 is a little less
  // than their millimetres.
  const QSize points = QPageSize(PageSizeOf(paper)).sizePoints();
  const QSizeF size(points.width() * kMmPerInch / 72, points.height() * kMmPerInch / 72);
  PrintLayout l;
  l.paper = paper;
  l.pageWidthMm = size.width();
  l.pageHeightMm = size.height();
  l.mmPerUnit = (std::min(size.width(), size.height()) - 2 * kPrintMarginMm) / Num;
  return l;
}

PrintLayout LayoutForPitch(double pitchMm, int dd, int Num) {
  PrintLayout l;
  l.custom = true;
  l.mmPerUnit = pitchMm / dd;
  // Rounded up to whole points, as the PDF writes the page, so that the
  // margins stay at least their millimetres.
  const double points = std::ceil((l.mmPerUnit * Num + 2 * kPrintMarginMm) * 72 / kMmPerInch - 1e-9);
  l.pageWidthMm = l.pageHeightMm = points * kMmPerInch / 72;
  return l;
}

namespace {

// The crosses, the scale bar and the caption of one page, drawn in the
// device's own units, `mm` of them to the millimetre, so that text sizes
// stay fine at any scale of the picture; `square` is the sheet on the page.
void DrawNotes(QPainter& painter, const QRectF& square, const std::string& caption, double mm) {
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
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(static_cast<int>(2.2 * mm));
  painter.setFont(font);
  painter.drawText(QPointF(x1 + 1.5 * mm, y + 0.8 * mm), QStringLiteral("10 mm"));

  // The caption, on one line, made smaller where the page is narrow: it may
  // reach to a millimetre from the page's right edge.
  const QString text = QString::fromStdString(caption);
  const double room = square.right() + (kPrintMarginMm - 1) * mm - x0;
  const double wide = QFontMetricsF(font).horizontalAdvance(text);
  if (wide > room && wide > 0) font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * room / wide)));
  painter.setFont(font);
  painter.drawText(QPointF(x0, square.bottom() + kCaptionBelowMm * mm), text);
  painter.restore();
}

}  // namespace

QByteArray SheetsPdf(const std::vector<PrintedSheet>& sheets, const PrintLayout& layout, int Num,
                     const PageNotes& notes) {
  // Made in memory, so that the file is written by the caller's own means.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&buffer);
  pdf.setCreator("velmora-render");
  pdf.setTitle("VelmoraSimulator sheets");
  pdf.setResolution(kResolution);
  const QPageSize size =
      layout.custom ? QPageSize(QSizeF(layout.pageWidthMm, layout.pageHeightMm),
                                QPageSize::Millimeter, QString(), QPageSize::ExactMatch)
                    : QPageSize(PageSizeOf(layout.paper));
  if (!pdf.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF()))) {
    throw std::runtime_error("the PDF page cannot be set up");
  }
  // The page as written, in whole points, may differ from the size asked
  // for by a fraction of a point; the picture is centred on the page as
  // written, at exactly its scale.
  const QRectF page = pdf.pageLayout().fullRectPoints();
  const double pixelsPerPoint = kResolution / 72.0;
  const double side = layout.mmPerUnit * Num / kMmPerInch * kResolution;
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
    if (!notes.bare) {
      DrawNotes(painter, painter.transform().mapRect(square),
                i < notes.captions.size() ? notes.captions[i] : std::string(), kResolution / kMmPerInch);
    }
  }
  if (!painter.end()) throw std::runtime_error("the PDF cannot be finished");
  return bytes;
}

}  // namespace velmora
