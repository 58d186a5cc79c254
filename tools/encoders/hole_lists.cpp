#include "encoders/hole_lists.h"

#include <dxflib/dl_dxf.h>
#include <dxflib/dl_writer_ascii.h>

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace velmora {
namespace {

// A coordinate in logical units: a box's centre, whole or half.
std::string Units(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string Millimetres(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

// dxflib's writer with its lines kept in memory rather than in a file it
// opens by name: the drawing is written by the caller's own means, whole or
// not at all, and where there are no files (the page). Its numbers, written
// by dxflib's own dxfReal and dxfHex, come here as strings, so they are
// formatted as in dxflib's files.
class MemoryWriter : public DL_WriterA {
 public:
  // No file is opened by the empty name; the stream of the base is left
  // failed and unused.
  MemoryWriter() : DL_WriterA("", DL_Codes::AC1015) {}

  void dxfInt(int gc, int value) const override { Line(gc, std::to_string(value)); }
  void dxfString(int gc, const char* value) const override { Line(gc, value); }
  void dxfString(int gc, const std::string& value) const override { Line(gc, value); }

  std::string Take() { return std::move(bytes_); }

 private:
  // The group code right-aligned in three columns, then the value.
  void Line(int gc, std::string_view value) const {
    bytes_ += gc < 10 ? "  " : gc < 100 ? " " : "";
    bytes_ += std::to_string(gc);
    bytes_ += '\n';
    bytes_ += value;
    bytes_ += '\n';
  }

  mutable std::string bytes_;
};

// Lineweights in hundredths of a millimetre. A hole is a line to cut along,
// drawn as thin as the output device can: a fat outline would hide how
// near two holes come.
constexpr int kHairline = 0;
constexpr int kDefaultLineweight = -3;

// Each sheet in a colour of its own, the same whichever sheets are written,
// so that the layers are told apart at a glance on the screen and on a plot.
int SheetColour(const PrintedSheet& sheet) {
  return std::string_view(sheet.name) == "moving" ? DL_Codes::red : DL_Codes::blue;
}

// The objects an AutoCAD 2000 drawing needs: the root dictionary, the layouts
// of the three blocks and the defaults that dxflib's own writer also gives,
// with the same handles, but each naming its owner (group code 330). Without
// owners, a reader that checks a drawing (ezdxf's audit) repairs it
// on every load. The handles below 0x30 are those dxflib gives the block
// records and the plot style placeholder the layers name; the last three
// follow the entities' handles.
void WriteObjects(DL_WriterA& dw) {
  const int variables = static_cast<int>(dw.getNextHandle());
  const int hideText = variables + 1, dimAssoc = variables + 2;
  dw.dxfString(0, "SECTION");
  dw.dxfString(2, "OBJECTS");
  const auto head = [&dw](const char* type, int handle, int owner) {
    dw.dxfString(0, type);
    dw.dxfHex(5, handle);
    dw.dxfHex(330, owner);
  };
  const auto dictionary = [&](int handle, int owner, std::initializer_list<std::pair<const char*, int>> entries) {
    head("DICTIONARY", handle, owner);
    dw.dxfString(100, "AcDbDictionary");
    dw.dxfInt(280, 0);
    dw.dxfInt(281, 1);
    for (const auto& [name, entry] : entries) {
      dw.dxfString(3, name);
      dw.dxfHex(350, entry);
    }
  };
  dictionary(0xC, 0,
             {{"ACAD_GROUP", 0xD}, {"ACAD_LAYOUT", 0x1A}, {"ACAD_MLINESTYLE", 0x17}, {"ACAD_PLOTSETTINGS", 0x19},
              {"ACAD_PLOTSTYLENAME", 0xE}, {"AcDbVariableDictionary", variables}});
  dictionary(0xD, 0xC, {});

  head("ACDBDICTIONARYWDFLT", 0xE, 0xC);
  dw.dxfString(100, "AcDbDictionary");
  dw.dxfInt(281, 1);
  dw.dxfString(3, "Normal");
  dw.dxfHex(350, 0xF);
  dw.dxfString(100, "AcDbDictionaryWithDefault");
  dw.dxfHex(340, 0xF);
  head("ACDBPLACEHOLDER", 0xF, 0xE);

  dictionary(0x17, 0xC, {{"Standard", 0x18}});
  head("MLINESTYLE", 0x18, 0x17);
  dw.dxfString(100, "AcDbMlineStyle");
  dw.dxfString(2, "STANDARD");
  dw.dxfInt(70, 0);
  dw.dxfString(3, "");
  dw.dxfInt(62, 256);
  dw.dxfReal(51, 90.0);
  dw.dxfReal(52, 90.0);
  dw.dxfInt(71, 2);
  for (const double offset : {0.5, -0.5}) {
    dw.dxfReal(49, offset);
    dw.dxfInt(62, 256);
    dw.dxfString(6, "BYLAYER");
  }
  dictionary(0x19, 0xC, {});

  dictionary(0x1A, 0xC, {{"Layout1", 0x1E}, {"Layout2", 0x26}, {"Model", 0x22}});
  struct Layout {
    int handle;
    const char* name;
    int tab;
    int blockRecord;
    bool model;
  };
  for (const Layout& layout : {Layout{0x1E, "Layout1", 1, 0x1B, false}, Layout{0x22, "Model", 0, 0x1F, true},
                               Layout{0x26, "Layout2", 2, 0x23, false}}) {
    head("LAYOUT", layout.handle, 0x1A);
    dw.dxfString(100, "AcDbPlotSettings");
    dw.dxfString(1, "");
    dw.dxfString(2, "none_device");
    dw.dxfString(4, "");
    dw.dxfString(6, "");
    for (const int code : {40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 140, 141}) dw.dxfReal(code, 0.0);
    dw.dxfReal(142, 1.0);
    dw.dxfReal(143, 1.0);
    dw.dxfInt(70, layout.model ? 1712 : 688);
    dw.dxfInt(72, 0);
    dw.dxfInt(73, 0);
    dw.dxfInt(74, layout.model ? 0 : 5);
    dw.dxfString(7, "");
    dw.dxfInt(75, layout.model ? 0 : 16);
    dw.dxfReal(147, 1.0);
    dw.dxfReal(148, 0.0);
    dw.dxfReal(149, 0.0);
    dw.dxfString(100, "AcDbLayout");
    dw.dxfString(1, layout.name);
    dw.dxfInt(70, 1);
    dw.dxfInt(71, layout.tab);
    dw.dxfReal(10, 0.0);
    dw.dxfReal(20, 0.0);
    dw.dxfReal(11, 420.0);
    dw.dxfReal(21, 297.0);
    for (const int code : {12, 22, 32, 14, 24, 34, 15, 25, 35, 146, 13, 23, 33}) dw.dxfReal(code, 0.0);
    dw.dxfReal(16, 1.0);
    dw.dxfReal(26, 0.0);
    dw.dxfReal(36, 0.0);
    dw.dxfReal(17, 0.0);
    dw.dxfReal(27, 1.0);
    dw.dxfReal(37, 0.0);
    dw.dxfInt(76, 0);
    dw.dxfHex(330, layout.blockRecord);
  }

  dictionary(variables, 0xC, {{"DIMASSOC", dimAssoc}, {"HIDETEXT", hideText}});
  for (const auto& [handle, value] : {std::pair{hideText, "2"}, std::pair{dimAssoc, "1"}}) {
    head("DICTIONARYVAR", handle, variables);
    dw.dxfString(100, "DictionaryVariables");
    dw.dxfInt(280, 0);
    dw.dxfString(1, value);
  }
  dw.dxfString(0, "ENDSEC");
}


}  // namespace

std::string HolesCsv(const std::vector<PrintedSheet>& sheets, double mmPerUnit) {
  std::string out = "sheet,x_mm,y_mm,diameter_mm,x,y,diameter\n";
  for (const PrintedSheet& sheet : sheets) {
    for (const TRect& b : sheet.holes) {
      const double x = (b.Left + b.Right) / 2.0, y = (b.Top + b.Bottom) / 2.0, d = b.Width();
      out += std::string(sheet.name) + ',' + Millimetres(x * mmPerUnit) + ',' + Millimetres(y * mmPerUnit) + ',' +
             Millimetres(d * mmPerUnit) + ',' + Units(x) + ',' + Units(y) + ',' + Units(d) + '\n';
    }
  }
  return out;
}

std::string HolesDxf(const std::vector<PrintedSheet>& sheets, double mmPerUnit, int Num) {
  MemoryWriter writer;
  {
    DL_Dxf dxf;
    DL_WriterA* const dw = &writer;
    dxf.writeHeader(*dw);
    // Millimetres, for programs that read the drawing's units.
    dw->dxfString(9, "$INSUNITS");
    dw->dxfInt(70, 4);
    dw->dxfString(9, "$MEASUREMENT");
    dw->dxfInt(70, 1);
    dw->sectionEnd();

    dw->sectionTables();
    dxf.writeVPort(*dw);
    dw->tableLinetypes(3);
    dxf.writeLinetype(*dw, DL_LinetypeData("BYBLOCK", "BYBLOCK", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("BYLAYER", "BYLAYER", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dw->tableEnd();
    dw->tableLayers(static_cast<int>(sheets.size()) + 1);
    dxf.writeLayer(*dw, DL_LayerData("0", 0),
                   DL_Attributes("", DL_Codes::white, kDefaultLineweight, "CONTINUOUS", 1.0));
    for (const PrintedSheet& sheet : sheets) {
      dxf.writeLayer(*dw, DL_LayerData(sheet.name, 0),
                     DL_Attributes("", SheetColour(sheet), kHairline, "CONTINUOUS", 1.0));
    }
    dw->tableEnd();
    dw->tableStyle(1);
    // "Standard" by name: dxflib keeps the handle of that style alone, for
    // the dimension style to name its text style by; under any other name
    // it would write a handle it never set.
    dxf.writeStyle(*dw, DL_StyleData("Standard", 0, 2.5, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw->tableEnd();
    dxf.writeView(*dw);
    dxf.writeUcs(*dw);
    dw->tableAppid(1);
    dxf.writeAppid(*dw, "ACAD");
    dw->tableEnd();
    dxf.writeDimStyle(*dw, 1, 1, 1, 1, 1);
    dxf.writeBlockRecord(*dw);
    dw->tableEnd();
    dw->sectionEnd();

    dw->sectionBlocks();
    dxf.writeBlock(*dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Model_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space0");
    dw->sectionEnd();

    dw->sectionEntities();
    for (const PrintedSheet& sheet : sheets) {
      const DL_Attributes layer(sheet.name, 256, -1, "BYLAYER", 1.0);
      for (const TRect& b : sheet.holes) {
        const double x = (b.Left + b.Right) / 2.0, y = Num - (b.Top + b.Bottom) / 2.0;
        dxf.writeCircle(*dw, DL_CircleData(x * mmPerUnit, y * mmPerUnit, 0.0, b.Width() / 2.0 * mmPerUnit), layer);
      }
    }
    dw->sectionEnd();
    WriteObjects(*dw);
    dw->dxfEOF();
  }
  std::string bytes = writer.Take();
  if (bytes.empty()) throw std::runtime_error("dxflib wrote an empty DXF drawing");
  return bytes;
}

}  // namespace velmora
