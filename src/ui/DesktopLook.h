#pragma once
// The look every window of the program shares: its icon, a style whose check boxes and radio
// buttons have a clearly visible outline, and the error report that shows what went wrong.
#include <QProxyStyle>
#include <QString>
#include <string>

namespace quarnel {

// Draws the outline of check boxes (also in lists and grids) and radio buttons in the text
// colour, so that an empty box stands out from the window at any theme.
class TContrastStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Sets the application's icon and style (once per application object).
void InstallDesktopLook();

// The details of the report of errors logged during a run: those errors first, then the system
// information.
QString RunErrorDetails(const std::string& loggedErrors, const std::string& systemInfo);
// The report of the errors logged during a run ("Convert Has Exception."): the message, with the
// errors of the error sink and the system information as details.
void ShowRunErrorReport(const std::string& message);

}  // namespace quarnel
