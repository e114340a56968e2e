/*
 * Hands the command line to the application object, whose Run result becomes the exit code.
 */
#include "app/CtestApp.h"

int main(int argc, char* argv[]) {
  ktv::CtestApp app(argc, argv);
  return app.Run();
}
