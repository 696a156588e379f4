#include "ui/WizardLauncher.h"

#include "ui/ConvertWizard.h"
#include "ui/UiPresenter.h"

namespace quarnel {

bool WizardsAvailable() {
    return true;
}

QString WizardsMissingHint() {
    return QStringLiteral("The conversion wizards are not built yet.");
}

void OpenConversionWizard(QWidget* parent, const char* convertType, const QString& sessionFile) {
    OpenConvertWizard(convertType, S(sessionFile), parent);
}

}  // namespace quarnel
