// Every hole of the printed sheets at the printed scale, for machines that
// cut or punch them: a CSV table and a DXF drawing of circles in
// millimetres, one layer per sheet.
//
// Use:
//   const std::vector<PrintedSheet> sheets = PrintedSheets(picture, choice);
//   std::string csv = HolesCsv(sheets, layout.mmPerUnit);
//   std::string dxf = HolesDxf(sheets, layout.mmPerUnit, Num);
#pragma once

#include "encoders/printed_sheet.h"

#include <string>
#include <vector>

namespace velmora {

// One row per hole: sheet, centre x and y and diameter in millimetres, then
// the same in logical units; x to the right and y downward from the top left
// corner of the logical square (side Num), as the page shows it. A header
// row names the columns.
std::string HolesCsv(const std::vector<PrintedSheet>& sheets, double mmPerUnit);

// The same holes as DXF circles (AutoCAD 2000 format, millimetres), on a
// layer named after each sheet, y upward from the bottom left corner of the
// square as drawing programs count it. Written by dxflib. Throws
// std::runtime_error when the drawing cannot be made.
std::string HolesDxf(const std::vector<PrintedSheet>& sheets, double mmPerUnit, int Num);

}  // namespace velmora
