// GoogleTest's main with a QCoreApplication, which QProcess needs to run
// velmora-render. The renderer speaks the caller's language; its tests
// expect English unless a case asks for another, whatever the locale of
// the one who runs them.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdlib.h>

int main(int argc, char** argv) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) unsetenv(name);
  setenv("LANG", "C", 1);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
