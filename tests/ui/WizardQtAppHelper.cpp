// The QApplication of the wizard tests, made on first use unless another helper made one
// already (only one may exist in a process).
#include <QApplication>
#include <cstdlib>

#include "ui/DesktopLook.h"

namespace quarnel::test {

void WizardEnsureApp() {
    if (QApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "quarnel_wizard_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    InstallDesktopLook();
}

}  // namespace quarnel::test

// Fontconfig keeps a cache for the life of the process that Qt never frees; it is not ours to
// report. Weak, so that another helper of the same executable may give the list instead.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
