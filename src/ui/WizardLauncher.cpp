#include "ui/WizardLauncher.h"

#include "ui/UiPresenter.h"

namespace quarnel {

bool WizardsAvailable() {
    return false;
}

QString WizardsMissingHint() {
    return QStringLiteral("The conversion wizards are not built yet.");
}

void OpenConversionWizard(QWidget* parent, const char* convertType, const QString& sessionFile) {
    QString text = QStringLiteral("The conversion wizard for %1 is not built yet.")
                       .arg(QLatin1String(convertType));
    if (!sessionFile.isEmpty()) text += QStringLiteral("\nSession file: %1").arg(sessionFile);
    Presenter().ShowMessage(parent, text);
}

}  // namespace quarnel
