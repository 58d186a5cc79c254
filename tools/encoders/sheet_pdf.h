// Printed sheets as a PDF at their physical size, written by our own code
// (the standard library and zlib), so that the web edition makes the same
// bytes as the renderer: one page per sheet, black with its holes as vector
// circles left unprinted, the picture centred on the page.
//
// Use:
//   const PrintLayout layout = LayoutOnPaper(Paper::A4, Num);  // or LayoutForPitch
//   PageNotes notes{false, captions, fontBytes};  // Liberation Sans Regular
//   std::string pdf = SheetsPdf(PrintedSheets(picture, choice), layout, Num, notes);
#pragma once

#include "encoders/printed_sheet.h"
#include "model/parameters.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class Paper { A4, A3, Letter };

inline constexpr double kPrintMarginMm = 10;  // from everything printed to the page's edge, at least
// The largest page PDF readers are required to show: 200 inches.
inline constexpr double kMaxPageMm = 5080;

struct PrintLayout {
  Paper paper = Paper::A4;
  bool custom = false;    // a page sized to the picture rather than a paper
  double pageWidthMm = 0;
  double pageHeightMm = 0;
  double mmPerUnit = 0;   // the scale of the logical square on the page
};

// The paper upright, the logical square (side Num) as large as the page as
// the PDF has it, in whole points, allows with nothing printed nearer than
// 10 mm to an edge: the marks (`marks`, unless the page is bare) reach past
// the square's corners. A4 is 595 points, 209.9 mm, wide, so its square is
// 181.6 mm with the marks and 189.9 mm bare.
PrintLayout LayoutOnPaper(Paper paper, int Num, bool marks = true);
// The pitch dd printed as pitchMm millimetres. The page fits the square and
// its margins, and grows where the marks, the scale bar and the caption need
// more (SheetsPdf knows how much, as it needs the fonts).
PrintLayout LayoutForPitch(double pitchMm, int dd, int Num);

// The largest square a page sized to the pitch can hold: the largest page
// less the margins, the marks and the room a caption takes below a square
// of that size.
double LargestSquareForPitchMm();

// What a page carries besides its sheet, to register the second sheet on
// the first and to know it again: crosses at the corners of the logical
// square and at its centre (there cut out of the sheet, so it shows against
// the light), a 10 mm scale bar and a one-line caption, both below the
// square. `bare` leaves all of them off.
struct PageNotes {
  bool bare = false;
  std::vector<std::string> captions;  // one per sheet, in the sheets' order, UTF-8
  // The TrueType bytes of Liberation Sans Regular, which sets and measures
  // the text and is embedded (cut down to the glyphs used); not needed
  // when bare. The renderer reads the system's (LiberationSansFont), the web
  // edition the copy its site serves.
  std::string_view font;
};

// The line under a printed sheet: what it is, at the printed scale; the
// rotation as the bar's position (half degrees).
std::string SheetCaption(const DrawingParameters& v, int rotationPosition, const PrintedSheet& sheet,
                         const PrintLayout& layout);

// The system's Liberation Sans Regular as fonts-liberation or
// fonts-liberation2 install it, or nothing when neither is there.
std::optional<std::string> LiberationSansFont();

// The PDF's creation time, seconds since 1970: SOURCE_DATE_EPOCH when set
// to a number, so that builds and tests can make the same bytes twice, or
// else now.
std::int64_t PdfCreationTime();

inline constexpr double kScaleBarMm = 10;
inline constexpr double kCrossArmMm = 4;       // from the cross's centre
inline constexpr double kMarkLineMm = 0.25;    // the width of the marks' lines
// How far the corners' crosses reach out of the square.
inline constexpr double kMarksReachMm = kCrossArmMm + kMarkLineMm / 2;
inline constexpr double kScaleBarBelowMm = 3;  // from the square to the bar's middle
inline constexpr double kCaptionBelowMm = 7.5; // from the square to the caption's first baseline
// Left of the bar and the caption, clear of the corner's cross.
inline constexpr double kNotesIndentMm = kCrossArmMm + 2;
// The text of the bar and the caption, in points: small, but read without a
// lens. Nowhere smaller; a long caption is broken into lines instead.
inline constexpr double kNoteTextPt = 7;
// A page sized to the pitch is made at least this wide right of the
// caption's start, so that a caption under a small square breaks into a few
// lines rather than a column of words.
inline constexpr double kCaptionRoomMm = 70;

// The whole PDF, the same bytes for the same arguments. Throws
// std::runtime_error when the notes need a font and have none or one that
// cannot be read, when they do not fit on a paper, or when a page sized to
// the pitch would be larger than PDF readers show; the message says which.
std::string SheetsPdf(const std::vector<PrintedSheet>& sheets, const PrintLayout& layout, int Num,
                      const PageNotes& notes = {}, std::int64_t created = PdfCreationTime());

}  // namespace velmora
