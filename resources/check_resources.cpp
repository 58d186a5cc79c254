// Loads every picture the window takes from the compiled-in resources, the
// way the window does, and checks what the window relies on: the size, the
// palette limit, which pixels come out transparent, and that each picture
// shows what its button stands for.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QTest>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// Which pixels must load with alpha 0.
enum class Transparency {
    Opaque,     // none at all
    KeyColour,  // every pixel of the bottom-left pixel's colour, and only those
    Corners,    // exactly the four corner pixels
};

}  // namespace

Q_DECLARE_METATYPE(Transparency)

namespace {

constexpr QRgb White = qRgb(255, 255, 255);
constexpr QRgb Black = qRgb(0, 0, 0);
constexpr QRgb Blue = qRgb(0, 0, 255);
constexpr QRgb Red = qRgb(255, 0, 0);
constexpr QRgb GlyphBlue = qRgb(68, 67, 255);

QImage load(const QString &alias)
{
    return QImage(alias).convertToFormat(QImage::Format_ARGB32);
}

struct Blob {
    double x = 0;  // centroid, pixels
    double y = 0;
    int size = 0;
};

// The 4-connected groups of opaque pixels of exactly one colour.
std::vector<Blob> blobsOf(const QImage &img, QRgb colour)
{
    const int w = img.width();
    const int h = img.height();
    std::vector<char> seen(size_t(w) * size_t(h), 0);
    // Marks the pixel and tells whether it starts or extends a blob.
    auto take = [&](QPoint p) {
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h)
            return false;
        char &mark = seen[size_t(p.y()) * size_t(w) + size_t(p.x())];
        if (mark || img.pixel(p) != (colour | 0xff000000u))
            return false;
        mark = 1;
        return true;
    };
    std::vector<Blob> blobs;
    for (int y0 = 0; y0 < h; ++y0) {
        for (int x0 = 0; x0 < w; ++x0) {
            if (!take(QPoint(x0, y0)))
                continue;
            Blob b;
            std::vector<QPoint> stack{QPoint(x0, y0)};
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                b.x += p.x() + 0.5;
                b.y += p.y() + 0.5;
                ++b.size;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    if (take(p + d))
                        stack.push_back(p + d);
                }
            }
            b.x /= b.size;
            b.y /= b.size;
            blobs.push_back(b);
        }
    }
    return blobs;
}

// How many blobs lie in each row, top to bottom; blobs whose centres are
// less than two pixels apart in height share a row.
QList<int> rowCounts(std::vector<Blob> blobs)
{
    std::sort(blobs.begin(), blobs.end(), [](const Blob &a, const Blob &b) { return a.y < b.y; });
    QList<int> rows;
    double rowY = -100;
    for (const Blob &b : blobs) {
        if (b.y - rowY >= 2) {
            rows.append(0);
            rowY = b.y;
        }
        ++rows.last();
    }
    return rows;
}

}  // namespace

class ResourceCheck : public QObject {
    Q_OBJECT

private slots:
    void pictureFormat_data();
    void pictureFormat();
    void pictureContent_data();
    void pictureContent();
    void overlap_data();
    void overlap();
    void iconCrescents();
};

void ResourceCheck::pictureFormat_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("maxColours");  // 0: true colour, no limit
    QTest::addColumn<Transparency>("transparency");
    QTest::addColumn<QRgb>("keyColour");  // the colour drawn for the transparent pixels

    QTest::newRow("icon") << ":/icons/velmora.xpm" << QSize(32, 32) << 16 << Transparency::Opaque << QRgb(0);
    QTest::newRow("sbmode4") << ":/glyphs/sbmode4.xpm" << QSize(22, 22) << 16 << Transparency::KeyColour << White;
    QTest::newRow("sbMode6") << ":/glyphs/sbMode6.xpm" << QSize(24, 22) << 16 << Transparency::KeyColour << White;
    QTest::newRow("sbColor2") << ":/glyphs/sbColor2.xpm" << QSize(21, 21) << 0 << Transparency::Corners
                              << qRgb(160, 160, 160);
    QTest::newRow("sbXor") << ":/glyphs/sbXor.xpm" << QSize(21, 21) << 16 << Transparency::KeyColour << White;
    QTest::newRow("image1") << ":/images/image1.xpm" << QSize(32, 33) << 16 << Transparency::KeyColour
                            << qRgb(192, 192, 192);
}

void ResourceCheck::pictureFormat()
{
    QFETCH(QString, alias);
    QFETCH(QSize, size);
    QFETCH(int, maxColours);
    QFETCH(Transparency, transparency);
    QFETCH(QRgb, keyColour);

    const QImage img = load(alias);
    QVERIFY2(!img.isNull(), qPrintable(alias + " does not load"));
    QCOMPARE(img.size(), size);

    std::set<QRgb> colours;
    int transparent = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            const bool corner = (x == 0 || x == img.width() - 1) && (y == 0 || y == img.height() - 1);
            // Glyphs are drawn on the button face through their mask: a
            // half-transparent edge would show as a fringe.
            QVERIFY2(qAlpha(p) == 0 || qAlpha(p) == 255,
                     qPrintable(QString("partly transparent pixel at %1,%2").arg(x).arg(y)));
            colours.insert(qAlpha(p) == 0 ? 0u : p);
            if (qAlpha(p) == 0) {
                ++transparent;
                QVERIFY2(transparency != Transparency::Opaque,
                         qPrintable(QString("transparent pixel at %1,%2").arg(x).arg(y)));
                QVERIFY2(transparency != Transparency::Corners || corner,
                         qPrintable(QString("transparent pixel at %1,%2 is no corner").arg(x).arg(y)));
            } else {
                QVERIFY2(transparency != Transparency::Corners || !corner,
                         qPrintable(QString("opaque corner at %1,%2").arg(x).arg(y)));
                // A pixel left in the key colour would show instead of the face.
                QVERIFY2(transparency == Transparency::Opaque || p != (keyColour | 0xff000000u),
                         qPrintable(QString("opaque key colour at %1,%2").arg(x).arg(y)));
            }
        }
    }
    if (maxColours > 0)
        QVERIFY2(int(colours.size()) <= maxColours, qPrintable(QString("%1 colours").arg(colours.size())));
    if (transparency == Transparency::KeyColour)
        QCOMPARE(qAlpha(img.pixel(0, img.height() - 1)), 0);
    if (transparency == Transparency::Corners)
        QCOMPARE(transparent, 4);
}

void ResourceCheck::pictureContent_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<QList<int>>("rows");  // blobs of that colour per row, top to bottom

    QTest::newRow("square lattice") << ":/glyphs/sbmode4.xpm" << Blue << QList<int>{3, 3, 3};
    QTest::newRow("hexagonal lattice") << ":/glyphs/sbMode6.xpm" << Blue << QList<int>{2, 3, 2};
    QTest::newRow("merge discs") << ":/glyphs/sbColor2.xpm" << GlyphBlue << QList<int>{2};
    QTest::newRow("merge overlap") << ":/glyphs/sbColor2.xpm" << White << QList<int>{1};
    QTest::newRow("merge square") << ":/glyphs/sbColor2.xpm" << Black << QList<int>{1};
    QTest::newRow("xor crescents") << ":/glyphs/sbXor.xpm" << Blue << QList<int>{2};
    QTest::newRow("icon discs") << ":/icons/velmora.xpm" << Black << QList<int>{3, 3, 3};
}

void ResourceCheck::pictureContent()
{
    QFETCH(QString, alias);
    QFETCH(QRgb, colour);
    QFETCH(QList<int>, rows);

    const QImage img = load(alias);
    QVERIFY(!img.isNull());
    QCOMPARE(rowCounts(blobsOf(img, colour)), rows);
}

void ResourceCheck::overlap_data()
{
    QTest::addColumn<QString>("alias");
    QTest::addColumn<QRgb>("centre");  // 0: transparent

    // The discs lie side by side, so the middle pixel is in their overlap.
    QTest::newRow("merge: both holes are white") << ":/glyphs/sbColor2.xpm" << QRgb(0xffffffffu);
    QTest::newRow("xor: both holes cancel") << ":/glyphs/sbXor.xpm" << QRgb(0);
}

void ResourceCheck::overlap()
{
    QFETCH(QString, alias);
    QFETCH(QRgb, centre);

    const QImage img = load(alias);
    QVERIFY(!img.isNull());
    const QRgb p = img.pixel(img.width() / 2, img.height() / 2);
    QCOMPARE(qAlpha(p) == 0 ? 0u : p, centre);
    // Left and right of the overlap lie the parts covered by one disc only.
    const QRgb side = img.pixel(img.width() / 2 - 6, img.height() / 2);
    QVERIFY(side == (Blue | 0xff000000u) || side == (GlyphBlue | 0xff000000u));
    QCOMPARE(img.pixel(img.width() / 2 + 6, img.height() / 2), side);
}

// Every black disc of the icon has a red and a blue crescent at its rim.
void ResourceCheck::iconCrescents()
{
    const QImage img = load(":/icons/velmora.xpm");
    QVERIFY(!img.isNull());
    const std::vector<Blob> discs = blobsOf(img, Black);
    QVERIFY(!discs.empty());
    for (const Blob &d : discs) {
        int red = 0;
        int blue = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const double dx = x + 0.5 - d.x;
                const double dy = y + 0.5 - d.y;
                if (dx * dx + dy * dy > 6.0 * 6.0)
                    continue;
                red += img.pixel(x, y) == (Red | 0xff000000u);
                blue += img.pixel(x, y) == (Blue | 0xff000000u);
            }
        }
        QVERIFY2(red >= 3 && blue >= 3,
                 qPrintable(QString("disc at %1,%2: %3 red, %4 blue pixels").arg(d.x).arg(d.y).arg(red).arg(blue)));
    }
}

QTEST_APPLESS_MAIN(ResourceCheck)
#include "check_resources.moc"
