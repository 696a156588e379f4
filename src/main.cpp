#include "app/Main.h"

#ifdef QUARNEL_WITH_GUI
#include "ui/GuiEntry.h"
#endif

int main(int argc, char** argv) {
#ifdef QUARNEL_WITH_GUI
    if (argc < 2) return quarnel::RunWindowMode(argc, argv);
#endif
    return quarnel::RunMain(argc, argv, QUARNEL_VERSION);
}
