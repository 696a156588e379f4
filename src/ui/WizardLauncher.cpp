/*
 * Forwards to OpenConvertWizard, passing the session file and collection through S and reordering
 * the arguments.
 */
#include "ui/WizardLauncher.h"

#include "ui/ConvertWizard.h"
#include "ui/UiPresenter.h"

namespace quarnel {

void OpenConversionWizard(QWidget* parent, const char* convertType, const QString& sessionFile,
                          const QString& collection) {
    OpenConvertWizard(convertType, S(sessionFile), parent, S(collection));
}

}  // namespace quarnel
