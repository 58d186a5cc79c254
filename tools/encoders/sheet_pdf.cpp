#include "encoders/sheet_pdf.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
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
  const QSizeF size = QPageSize(PageSizeOf(paper)).size(QPageSize::Millimeter);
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
  l.pageWidthMm = l.pageHeightMm = l.mmPerUnit * Num + 2 * kPrintMarginMm;
  return l;
}

QByteArray SheetsPdf(const std::vector<PrintedSheet>& sheets, const PrintLayout& layout, int Num) {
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
  }
  if (!painter.end()) throw std::runtime_error("the PDF cannot be finished");
  return bytes;
}

}  // namespace velmora
