#include "application.h"
#include "tform1.h"

int main(int argc, char* argv[]) {
  VelmoraApplication Application(argc, argv);
  TForm1 Form1;
  Form1.show();
  return Application.exec();
}
