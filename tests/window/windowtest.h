// Shared by the window tests: a main that runs the test class inside the
// program's own application object, and a form on a screen the test chooses.
// The tests read the messages in Japanese, whatever the user's locale; a
// test of the English ones switches the language itself.
#pragma once

#include "application.h"
#include "messages.h"
#include "tform1.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

#define VELMORA_WINDOW_TEST_MAIN(TestClass)         \
  int main(int argc, char** argv) {                 \
    messages::SetLanguage(messages::Language::kJapanese); \
    VelmoraApplication app(argc, argv);             \
    TestClass test;                                 \
    return QTest::qExec(&test, argc, argv);         \
  }

inline ScreenMetricsSource FakeScreen(int workAreaHeight, int logicalDpi = 96,
                                      QRect geometry = QRect(0, 0, 1920, 1080)) {
  return [=] { return ScreenMetrics{geometry, workAreaHeight, logicalDpi}; };
}

// A shown form whose first paint has happened, so that later paints come
// only from what a test does.
inline std::unique_ptr<TForm1> ShownForm(ScreenMetricsSource screen = FakeScreen(1040),
                                         std::unique_ptr<Clipboard> clipboard = SystemClipboard()) {
  auto form = std::make_unique<TForm1>(std::move(screen), std::move(clipboard));
  QSignalSpy painted(form->ui.Img, &PaintBox::paint);
  form->show();
  if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
  if (painted.isEmpty() && !painted.wait(5000)) return nullptr;
  // Where the frame is known only once the window is shown (Wayland), the
  // window is resized for it once; that resize is over before a test acts.
  if (!QTest::qWaitFor([&] { return !form->FramePending(); }, 5000)) return nullptr;
  QCoreApplication::processEvents();
  return form;
}

// Lets the paint that a redraw asked for happen.
inline bool PaintHappens(TForm1& form) {
  QSignalSpy painted(form.ui.Img, &PaintBox::paint);
  return painted.wait(5000);
}

// Pixel by pixel, not by wrapping the rows, so that a comparison with it also
// checks how the window wraps them.
inline QImage ViewImage(const velmora::TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) image.setPixel(x, y, bitmap.PixelAt(x, y));
  }
  return image;
}
