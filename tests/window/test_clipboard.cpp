// What the two copy buttons place on the clipboard, read back as a receiving
// program would: the EMF parsed record by record, the SVG drawn by a real
// SVG renderer, the image compared with the view bitmap.
#include "windowtest.h"

#include <QClipboard>
#include <QDataStream>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "raster/play.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// EMF record types and the raster operation the exclusive-or method records.
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrSetRop2 = 20;
constexpr std::uint32_t kEmrEllipse = 42;
constexpr std::uint32_t kEmrRectangle = 43;
constexpr std::uint32_t kEmrExtSelectClipRgn = 75;
constexpr std::uint32_t kR2XorPen = 7;

struct EmfRecord {
  std::uint32_t type;
  QByteArray bytes;  // the whole record, type and size included
  std::int32_t Int(int offset) const {
    std::int32_t v;
    std::memcpy(&v, bytes.constData() + offset, 4);
    return v;
  }
};

// Splits the stream into records; an empty list when the sizes do not add up.
QList<EmfRecord> ParseEmf(const QByteArray& emf) {
  QList<EmfRecord> records;
  qsizetype at = 0;
  while (at + 8 <= emf.size()) {
    std::uint32_t type, size;
    std::memcpy(&type, emf.constData() + at, 4);
    std::memcpy(&size, emf.constData() + at + 4, 4);
    if (size < 8 || size % 4 != 0 || at + size > emf.size()) return {};
    records.append({type, emf.mid(at, size)});
    at += size;
  }
  return at == emf.size() ? records : QList<EmfRecord>{};
}

const QMimeData* ClipboardData() { return QGuiApplication::clipboard()->mimeData(); }

// The id of the SVG's clip path.
QString ClipId(const QByteArray& svg) {
  static const QRegularExpression id(QStringLiteral("<clipPath id=\"([^\"]+)\""));
  return id.match(QString::fromUtf8(svg)).captured(1);
}

void PutMarker() {
  auto* marker = new QMimeData;
  marker->setText(QStringLiteral("marker"));
  QGuiApplication::clipboard()->setMimeData(marker);
}

struct ReportLog {
  QStringList texts;
  ReportLog() {
    static_cast<VelmoraApplication*>(qApp)->SetErrorReport([this](const QString& t) { texts << t; });
  }
  ~ReportLog() { static_cast<VelmoraApplication*>(qApp)->SetErrorReport({}); }
};

}  // namespace

class TestClipboard : public QObject {
  Q_OBJECT

 private slots:
  void init() { PutMarker(); }

  void bitmapCopyIsTheView() {
    auto form = ShownForm();
    QVERIFY(form);
    const velmora::TBitmap before = form->core.wbm;
    const std::vector<velmora::MetaRecord> picture = form->core.Mfile->Records();
    const long redraws = form->RedrawCount();

    QTest::mouseClick(form->ui.sbBitCopy, Qt::LeftButton);
    const QMimeData* data = ClipboardData();
    QVERIFY(data->hasImage());
    QVERIFY(!data->hasText());  // the old content is gone
    const QImage copied = qvariant_cast<QImage>(data->imageData());
    const QImage image = copied.convertToFormat(QImage::Format_RGB32);
    // A run under QT_SCALE_FACTOR checks that it got the factor it asked for.
    const qreal dpr = form->ui.Img->devicePixelRatioF();
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) QCOMPARE(dpr, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    QCOMPARE(image.size(), form->ui.Img->size() * dpr);
    QCOMPARE(image, ViewImage(form->core.wbm));
    // The PNG offered is the project's writer's, not Qt's conversion of the
    // image: indexed in the view's colours, with the same pixels and density.
    const QImage png = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
    QCOMPARE(png.format(), QImage::Format_Indexed8);
    QCOMPARE(png.colorCount(), 4);
    QCOMPARE(png.convertToFormat(QImage::Format_RGB32), image);
    QCOMPARE(png.dotsPerMeterX(), copied.dotsPerMeterX());
    // Device pixels tagged with their density on the screen: a program that
    // sizes an image by its resolution pastes it at its size on the screen.
    const double inches = image.width() / (copied.dotsPerMeterX() * 0.0254);
    QVERIFY2(std::abs(inches * form->ui.Img->logicalDpiX() - form->ui.Img->width()) < 0.5,
             qPrintable(QStringLiteral("%1 inches at %2 dpi for %3 pixels")
                            .arg(inches).arg(form->ui.Img->logicalDpiX()).arg(form->ui.Img->width())));
    QCOMPARE(copied.dotsPerMeterY(), copied.dotsPerMeterX());
    // Double holes white, margins white (the paint box is taller than wide).
    QVERIFY(!image.allGray());
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(image.width() - 1, image.height() - 1), qRgb(255, 255, 255));
    for (int y = 0; y < image.height(); y += 7)
      for (int x = 0; x < image.width(); x += 3) QVERIFY(image.pixel(x, y) != qRgb(0, 0, 255));

    QCOMPARE(form->RedrawCount(), redraws);
    QVERIFY(form->core.wbm == before);
    QVERIFY(form->core.Mfile->Records() == picture);

    // Twice without a change: the same picture.
    QTest::mouseClick(form->ui.sbBitCopy, Qt::LeftButton);
    QCOMPARE(qvariant_cast<QImage>(ClipboardData()->imageData()).convertToFormat(QImage::Format_RGB32),
             image);
  }

  // The copied bitmap holds the rows as they are, also at a width whose rows
  // the bitmap pads.
  void bitmapCopyKeepsTheRows() {
    for (const int width : {1024, 1000}) {
      velmora::TBitmap bitmap;
      bitmap.SetSize(width, 5);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < width; ++x) bitmap.ScanLine(y)[x] = velmora::ToPixel(static_cast<velmora::TColor>(x * 0x100 + y));
      }
      const std::unique_ptr<QMimeData> data = BitmapMimeData(bitmap, 96);
      QVERIFY(data->hasImage());
      QCOMPARE(qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGB32), ViewImage(bitmap));
      // More colours than a palette holds: RGB.
      const QImage png = QImage::fromData(data->data(QStringLiteral("image/png")), "PNG");
      QCOMPARE(png.format(), QImage::Format_RGB32);
      QCOMPARE(png, ViewImage(bitmap));
      QCOMPARE(png.dotsPerMeterX(), qRound(96 / 0.0254));
    }
  }

  // An empty paint box copies an empty image, and no PNG, which cannot be
  // empty.
  void bitmapCopyOfNoPixels() {
    const velmora::TBitmap empty;
    const std::unique_ptr<QMimeData> data = BitmapMimeData(empty, 96);
    QVERIFY(qvariant_cast<QImage>(data->imageData()).isNull());
    QVERIFY(!data->hasFormat(QStringLiteral("image/png")));
  }

  void metafileCopyDisabledInColourMerge() {
    auto form = ShownForm();
    QVERIFY(form);
    QVERIFY(!form->ui.sbMetaCopy->isEnabled());
    QTest::mouseClick(form->ui.sbMetaCopy, Qt::LeftButton);
    QCOMPARE(ClipboardData()->text(), QStringLiteral("marker"));
  }

  void metafileCopyFormats() {
    auto form = ShownForm();
    QVERIFY(form);
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    const long redraws = form->RedrawCount();
    const std::vector<velmora::MetaRecord> picture = form->core.Mfile->Records();
    QTest::mouseClick(form->ui.sbMetaCopy, Qt::LeftButton);
    QCOMPARE(form->RedrawCount(), redraws);
    QVERIFY(form->core.Mfile->Records() == picture);

    const QMimeData* data = ClipboardData();
    // The vector forms first, then the image for programs that take only
    // images; never LibreOffice's own EMF name.
    QCOMPARE(data->formats(), (QStringList{"image/x-emf", "image/emf", "image/svg+xml",
                                           "image/svg+xml;windows_formatname=\"image/svg+xml\"", "image/png"}));
    QVERIFY(!data->hasText());
    QCOMPARE(data->data("image/emf"), data->data("image/x-emf"));
    QCOMPARE(data->data("image/svg+xml;windows_formatname=\"image/svg+xml\""),
             data->data("image/svg+xml"));

    // Copied twice without a change: the same picture, but a clip path of
    // its own in each SVG, so that two pastes into one document cannot clash.
    const QByteArray emf = data->data("image/emf");
    const QByteArray svg = data->data("image/svg+xml");
    const QByteArray png = data->data("image/png");
    QTest::mouseClick(form->ui.sbMetaCopy, Qt::LeftButton);
    QCOMPARE(ClipboardData()->data("image/emf"), emf);
    QCOMPARE(ClipboardData()->data("image/png"), png);
    const QByteArray again = ClipboardData()->data("image/svg+xml");
    const QString id = ClipId(svg), idAgain = ClipId(again);
    QVERIFY2(!id.isEmpty() && !idAgain.isEmpty(), svg.left(300).constData());
    QVERIFY(id != idAgain);
    QCOMPARE(QString::fromUtf8(again).replace(idAgain, id), QString::fromUtf8(svg));
    // Crisp edges on the group a pasting program keeps, not on the root.
    QVERIFY2(svg.contains("<g clip-path=\"url(#" + id.toUtf8() + ")\" shape-rendering=\"crispEdges\">"),
             svg.left(400).constData());
    QVERIFY(!svg.left(svg.indexOf("<defs>")).contains("shape-rendering"));
  }

  // The image form: the picture of the logical square at kPictureImageSide
  // pixels in exclusive-or colours, pixel for pixel what the view's
  // rasteriser makes of the picture at that size, sized like the EMF's frame,
  // and drawn from the SVG by another renderer it looks the same.
  void metafileCopyPngIsThePicture_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("density");
    QTest::addColumn<bool>("square");
    QTest::addColumn<bool>("againstSvg");
    QTest::newRow("start") << 10 << 40 << false << true;
    QTest::newRow("densest") << 10 << 80 << false << false;
    QTest::newRow("square lattice, turned") << 77 << 25 << true << false;
  }
  void metafileCopyPngIsThePicture() {
    QFETCH(int, rotation);
    QFETCH(int, density);
    QFETCH(bool, square);
    QFETCH(bool, againstSvg);
    auto form = ShownForm();
    QVERIFY(form);
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    if (square) QTest::mouseClick(form->ui.sbmode4, Qt::LeftButton);
    form->ui.ScrollBar1->setValue(rotation);
    form->ui.ScrollBar3->setValue(density);
    QTest::mouseClick(form->ui.sbMetaCopy, Qt::LeftButton);

    const QByteArray png = ClipboardData()->data("image/png");
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage decoded = QImage::fromData(png, "PNG");
    QCOMPARE(decoded.size(), QSize(kPictureImageSide, kPictureImageSide));
    const QImage image = decoded.convertToFormat(QImage::Format_RGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) colours.insert(row[x] & 0xffffff);
    }
    QCOMPARE(colours, (QSet<QRgb>{0xffffff, 0x0000ff}));

    velmora::TBitmap played;
    played.SetSize(kPictureImageSide, kPictureImageSide);
    velmora::Play(*form->core.Mfile, played, played.BoundsRect());
    QCOMPARE(image, ViewImage(played));

    // As large as the EMF's frame: Num logical units at the screen's pixels.
    const velmora::ReferenceDevice screen = ScreenReferenceDevice(QGuiApplication::primaryScreen());
    const double frameMm = 4000.0 * screen.widthMm / screen.widthPx;
    QVERIFY(std::abs(kPictureImageSide / (decoded.dotsPerMeterX() / 1000.0) - frameMm) < 1);

    if (!againstSvg) return;
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty()) QFAIL("rsvg-convert not found: install librsvg2-bin");
    QTemporaryDir dir;
    QFile svgFile(dir.filePath(QStringLiteral("copy.svg")));
    QVERIFY(svgFile.open(QIODevice::WriteOnly));
    svgFile.write(ClipboardData()->data("image/svg+xml"));
    svgFile.close();
    const QString side = QString::number(kPictureImageSide);
    const QString drawnPath = dir.filePath(QStringLiteral("svg.png"));
    QProcess convert;
    convert.start(rsvg, {QStringLiteral("-w"), side, QStringLiteral("-h"), side, QStringLiteral("-o"), drawnPath,
                         svgFile.fileName()});
    QVERIFY(convert.waitForFinished(120000));
    QCOMPARE(convert.exitCode(), 0);
    const QImage drawn = QImage(drawnPath).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.size(), image.size());
    long same = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) same += drawn.pixel(x, y) == image.pixel(x, y);
    }
    const double agreement = double(same) / (double(drawn.width()) * drawn.height());
    QVERIFY2(agreement >= 0.99, qPrintable(QString::number(agreement)));
  }

  // The exclusive-or picture as an EMF reader sees it: header for the
  // screen, the clip, the sheet, the fixed discs, one switch to exclusive-or,
  // the moving discs, end of file.
  void metafileCopyEmfRecords() {
    auto form = ShownForm();
    QVERIFY(form);
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    QTest::mouseClick(form->ui.sbMetaCopy, Qt::LeftButton);
    const QList<EmfRecord> records = ParseEmf(ClipboardData()->data("image/emf"));
    QVERIFY(records.size() > 3);

    const EmfRecord& header = records.front();
    QCOMPARE(header.type, kEmrHeader);
    QCOMPARE(header.bytes.mid(40, 4), QByteArray(" EMF"));
    QCOMPARE(header.Int(52), static_cast<std::int32_t>(records.size()));  // nRecords
    const velmora::ReferenceDevice screen = ScreenReferenceDevice(QGuiApplication::primaryScreen());
    QCOMPARE(header.Int(72), screen.widthPx);   // szlDevice
    QCOMPARE(header.Int(76), screen.heightPx);
    QCOMPARE(header.Int(80), screen.widthMm);   // szlMillimeters
    QCOMPARE(header.Int(84), screen.heightMm);
    QCOMPARE(records.back().type, kEmrEof);

    qsizetype clip = -1, background = -1, xorSwitch = -1;
    std::vector<QRect> ellipses;
    std::size_t ellipsesBeforeXor = 0;
    for (qsizetype i = 0; i < records.size(); ++i) {
      const EmfRecord& r = records[i];
      if (r.type == kEmrExtSelectClipRgn && clip < 0) clip = i;
      if (r.type == kEmrRectangle) {
        QCOMPARE(background, qsizetype(-1));
        background = i;
      }
      if (r.type == kEmrSetRop2) {
        QCOMPARE(xorSwitch, qsizetype(-1));
        QCOMPARE(static_cast<std::uint32_t>(r.Int(8)), kR2XorPen);
        xorSwitch = i;
        ellipsesBeforeXor = ellipses.size();
      }
      if (r.type == kEmrEllipse) {
        ellipses.push_back(QRect(QPoint(r.Int(8), r.Int(12)), QPoint(r.Int(16), r.Int(20))));
      }
    }
    QVERIFY(clip > 0 && clip < background);
    QVERIFY(background < xorSwitch);
    QVERIFY(ellipsesBeforeXor > 0);
    QVERIFY(ellipses.size() > ellipsesBeforeXor);

    // The discs are the recorded ones, in order.
    std::vector<QRect> recorded;
    for (const velmora::MetaRecord& m : form->core.Mfile->Records()) {
      if (m.kind == velmora::RecordKind::Ellipse)
        recorded.push_back(QRect(QPoint(m.rect.Left, m.rect.Top), QPoint(m.rect.Right, m.rect.Bottom)));
    }
    QCOMPARE(ellipses.size(), recorded.size());
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, ellipsesBeforeXor, ellipsesBeforeXor + 1})
      QCOMPARE(ellipses[i], recorded[i]);
  }

  // Drawn by librsvg at the view square's size, the SVG shows the window's
  // picture: white and blue only, and the same pixels almost everywhere.
  void metafileCopySvgMatchesTheView_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("density");
    QTest::addColumn<bool>("square");
    QTest::newRow("start") << 10 << 0 << 40 << false;
    QTest::newRow("turned and shrunk") << 77 << 12 << 25 << false;
    QTest::newRow("square lattice, half turn") << 360 << 5 << 30 << true;
  }
  void metafileCopySvgMatchesTheView() {
    QFETCH(int, rotation);
    QFETCH(int, ratio);
    QFETCH(int, density);
    QFETCH(bool, square);
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty()) QFAIL("rsvg-convert not found: install librsvg2-bin");
    auto form = ShownForm();
    QVERIFY(form);
    QTest::mouseClick(form->ui.sbXor, Qt::LeftButton);
    if (square) QTest::mouseClick(form->ui.sbmode4, Qt::LeftButton);
    form->ui.ScrollBar1->setValue(rotation);
    form->ui.ScrollBar2->setValue(ratio);
    form->ui.ScrollBar3->setValue(density);
    QTest::mouseClick(form->ui.sbMetaCopy, Qt::LeftButton);

    QTemporaryDir dir;
    QFile svgFile(dir.filePath(QStringLiteral("copy.svg")));
    QVERIFY(svgFile.open(QIODevice::WriteOnly));
    svgFile.write(ClipboardData()->data("image/svg+xml"));
    svgFile.close();

    const velmora::TBitmap& wbm = form->core.wbm;
    const velmora::TRect view = velmora::ViewSquare(wbm.Width(), wbm.Height());
    const QString side = QString::number(view.Width());
    const QString png = dir.filePath(QStringLiteral("copy.png"));
    QProcess convert;
    convert.start(rsvg, {QStringLiteral("-w"), side, QStringLiteral("-h"), side,
                         QStringLiteral("-b"), QStringLiteral("white"), QStringLiteral("-o"), png,
                         svgFile.fileName()});
    QVERIFY(convert.waitForFinished(60000));
    QCOMPARE(convert.exitCode(), 0);
    const QImage drawn = QImage(png).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(drawn.size(), QSize(view.Width(), view.Height()));

    long same = 0, other = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb p = drawn.pixel(x, y) & 0xffffff;
        if (p != 0xffffff && p != 0x0000ff) ++other;
        if (drawn.pixel(x, y) == wbm.PixelAt(view.Left + x, view.Top + y)) ++same;
      }
    }
    QCOMPARE(other, 0L);
    const double agreement = double(same) / (double(drawn.width()) * drawn.height());
    QVERIFY2(agreement >= 0.99, qPrintable(QString::number(agreement)));
  }

  void noClipboardIsReported() {
    ReportLog log;
    auto form = ShownForm(FakeScreen(1040), SystemClipboard([] { return nullptr; }));
    QVERIFY(form);
    const velmora::TBitmap before = form->core.wbm;
    QTest::mouseClick(form->ui.sbBitCopy, Qt::LeftButton);
    QCOMPARE(log.texts.size(), 1);
    const QString& text = log.texts.front();
    QVERIFY2(text.startsWith(QStringLiteral("クリップボード ")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(" を開けません。")), qPrintable(text));
    QVERIFY(form->core.wbm == before);
    QCOMPARE(ClipboardData()->text(), QStringLiteral("marker"));
  }

  void referenceDevice() {
    const velmora::ReferenceDevice none = ScreenReferenceDevice(nullptr);
    QCOMPARE(none.widthPx, velmora::kDevice96Dpi.widthPx);
    QCOMPARE(none.widthMm, velmora::kDevice96Dpi.widthMm);
    QCOMPARE(none.heightPx, velmora::kDevice96Dpi.heightPx);
    QCOMPARE(none.heightMm, velmora::kDevice96Dpi.heightMm);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const velmora::ReferenceDevice device = ScreenReferenceDevice(screen);
    QCOMPARE(device.widthPx, screen->size().width());
    QCOMPARE(device.heightMm, qRound(screen->physicalSize().height()));
  }
};

VELMORA_WINDOW_TEST_MAIN(TestClipboard)
#include "test_clipboard.moc"
