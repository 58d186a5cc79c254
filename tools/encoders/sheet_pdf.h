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

// The paper upright, the logical square (side Num) as large as its margins allow.
PrintLayout LayoutOnPaper(Paper paper, int Num);
// The pitch dd printed as pitchMm millimetres; the page fits the square and
// its margins.
PrintLayout LayoutForPitch(double pitchMm, int dd, int Num);

// The whole PDF. Throws std::runtime_error when Qt cannot make it.
QByteArray SheetsPdf(const std::vector<PrintedSheet>& sheets, const PrintLayout& layout, int Num);

}  // namespace velmora
