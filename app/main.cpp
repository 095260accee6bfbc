// srcpick: pull values out of web pages.
#include "app/start_up.h"

int main(int argc, char** argv) { return srcpick::runProgram(argc, argv); }
