// The button glyphs and the title-block picture at any device pixel ratio.
//
// At the design size each picture is the pixel drawing in the resources. At
// any other size it is drawn afresh from the same description (discs by
// centre and radius, and the moiré of two hexagonal sheets), one device pixel
// at a time with the rule the pixel drawing was made by: a pixel is inside a
// disc when its centre is. Every pixel keeps one of the design's colours, so
// a glyph at a scale factor of 2 is as sharp as at 1, never an interpolated
// enlargement.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

enum class Glyph { kSquareLattice, kHexagonalLattice, kColorMerge, kExclusiveOr, kTitlePicture };

// The size of the picture in design pixels: 22 x 22, 24 x 22, 21 x 21,
// 21 x 21 and 32 x 33.
QSize GlyphDesignSize(Glyph glyph);

// The picture at `scale` device pixels per design pixel, with that device
// pixel ratio set; transparent where the design is.
QPixmap GlyphPixmap(Glyph glyph, qreal scale);

// An icon that draws the glyph at whatever size and ratio it is asked for.
QIcon GlyphIcon(Glyph glyph);
