#include "application.h"
#include "errormessage.h"
#include "startupcheck.h"
#include "tform1.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace {

// The one line a start that cannot go on leaves on standard error.
int Refuse(const std::string& reason) {
  std::fprintf(stderr, "%s: %s\n", VelmoraApplication::kTitle, reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  startup::ShareOneHeapUnderLimit();
  if (const std::string missing = startup::MissingResource(); !missing.empty()) return Refuse(missing);
  // Handlers report their own errors; what escapes here is a start that
  // failed, such as memory that ran out all the same.
  try {
    VelmoraApplication Application(argc, argv);
    TForm1 Form1;
    Form1.show();
    return Application.exec();
  } catch (const std::bad_alloc&) {
    return Refuse(startup::OutOfMemory());
  } catch (const std::exception& e) {
    std::string text;
    try {
      text = VelmoraApplication::ErrorText(ErrorMessage(e)).toStdString();
    } catch (...) {
      return Refuse(startup::OutOfMemory());
    }
    return Refuse(text);
  }
}
