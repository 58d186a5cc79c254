#include "encoders/hole_lists.h"

#include <QFile>
#include <QTemporaryFile>

#include <dxflib/dl_dxf.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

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

QByteArray HolesDxf(const std::vector<PrintedSheet>& sheets, double mmPerUnit, int Num) {
  // dxflib writes to a file it opens by name; the bytes are taken from a
  // private temporary file, so that the output is written by the caller's
  // own means, whole or not at all.
  QTemporaryFile file;
  if (!file.open()) throw std::runtime_error("no temporary file for the DXF drawing");
  const QByteArray name = QFile::encodeName(file.fileName());
  file.close();
  {
    DL_Dxf dxf;
    const std::unique_ptr<DL_WriterA> dw(dxf.out(name.constData(), DL_Codes::AC1015));
    if (!dw) throw std::runtime_error("dxflib cannot write the DXF drawing");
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
    dxf.writeLayer(*dw, DL_LayerData("0", 0), DL_Attributes("", DL_Codes::black, 100, "CONTINUOUS", 1.0));
    for (const PrintedSheet& sheet : sheets) {
      dxf.writeLayer(*dw, DL_LayerData(sheet.name, 0), DL_Attributes("", DL_Codes::black, 100, "CONTINUOUS", 1.0));
    }
    dw->tableEnd();
    dw->tableStyle(1);
    dxf.writeStyle(*dw, DL_StyleData("standard", 0, 2.5, 1.0, 0.0, 0, 2.5, "txt", ""));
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
    dxf.writeObjects(*dw);
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    dw->close();
  }
  QFile written(QString::fromLocal8Bit(name));
  if (!written.open(QIODevice::ReadOnly)) throw std::runtime_error("the DXF drawing cannot be read back");
  const QByteArray bytes = written.readAll();
  if (bytes.isEmpty()) throw std::runtime_error("dxflib wrote an empty DXF drawing");
  return bytes;
}

}  // namespace velmora
