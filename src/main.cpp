#include "app/Main.h"

int main(int argc, char** argv) { return quarnel::RunMain(argc, argv, QUARNEL_VERSION); }
