// Printed sheets as a PDF at their physical size, through Qt's QPdfWriter:
// one page per sheet, black with its holes as vector circles left unprinted,
// the picture centred on the page.
//
// Use:
//   const PrintLayout layout = LayoutOnPaper(Paper::A4, Num);  // or LayoutForPitch
//   QByteArray pdf = SheetsPdf(PrintedSheets(picture, choice), layout, Num);
#pragma once

#include "encoders/printed_sheet.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace velmora {

enum class Paper { A4, A3, Letter };

inline constexpr double kPrintMarginMm = 10;  // around the picture, at least
// The largest page PDF readers are required to show: 200 inches.
inline constexpr double kMaxPageMm = 5080;

struct PrintLayout {
  Paper paper = Paper::A4;
  bool custom = false;    // a page sized to the picture rather than a paper
  double pageWidthMm = 0;
  double pageHeightMm = 0;
  double mmPerUnit = 0;   // the scale of the logical square on the page
};

// The paper upright, the logical square (side Num) as large as its margins
// allow on the page as the PDF has it, in whole points: A4 is 595 points,
// 209.9 mm, wide, so the square is 189.9 mm and no margin less than 10 mm.
PrintLayout LayoutOnPaper(Paper paper, int Num);
// The pitch dd printed as pitchMm millimetres; the page fits the square and
// its margins.
PrintLayout LayoutForPitch(double pitchMm, int dd, int Num);

// What a page carries besides its sheet, to register the second sheet on
// the first and to know it again: crosses at the corners of the logical
// square and at its centre (there cut out of the sheet, so it shows against
// the light), a 10 mm scale bar and a one-line caption, both below the
// square. `bare` leaves all of them off.
struct PageNotes {
  bool bare = false;
  std::vector<std::string> captions;  // one per sheet, in the sheets' order
};

inline constexpr double kScaleBarMm = 10;
inline constexpr double kCrossArmMm = 4;       // from the cross's centre
inline constexpr double kMarkLineMm = 0.25;    // the width of the marks' lines
inline constexpr double kScaleBarBelowMm = 3;  // from the square to the bar's middle
inline constexpr double kCaptionBelowMm = 7.5; // from the square to the caption's baseline
// Left of the bar and the caption, clear of the corner's cross.
inline constexpr double kNotesIndentMm = kCrossArmMm + 2;

// The whole PDF. Throws std::runtime_error when Qt cannot make it.
QByteArray SheetsPdf(const std::vector<PrintedSheet>& sheets, const PrintLayout& layout, int Num,
                     const PageNotes& notes = {});

}  // namespace velmora
