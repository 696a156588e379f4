#include "app/Main.h"

#include <string>

#ifdef QUARNEL_WITH_GUI
#include "ui/GuiEntry.h"
#endif

int main(int argc, char** argv) {
#ifdef QUARNEL_WITH_GUI
    if (argc < 2) return quarnel::RunWindowMode(argc, argv);
    // From the desktop: the window, with the wizard of the session file when one is given.
    if ((argc == 2 || argc == 3) && std::string(argv[1]) == "--open")
        return quarnel::RunWindowMode(1, argv, argc == 3 ? argv[2] : "");
#endif
    return quarnel::RunMain(argc, argv, QUARNEL_VERSION);
}
