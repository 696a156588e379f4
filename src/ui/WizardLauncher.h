#pragma once
// Where the main window and the start-task window start a conversion wizard.
#include <QString>

class QWidget;

namespace quarnel {

// Opens the wizard of the convert type ("MongoCollectionToTable", ...) with a new session that
// starts from `collection` when one is given, or the given session file in the wizard of the
// file's own kind.
void OpenConversionWizard(QWidget* parent, const char* convertType, const QString& sessionFile,
                          const QString& collection = QString());

}  // namespace quarnel
