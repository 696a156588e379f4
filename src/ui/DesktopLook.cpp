/*
 * Gives the application its shared look and its error report. TContrastStyle lets the proxied
 * style draw each primitive, then strokes an outline over check-box and radio indicators.
 * InstallDesktopLook sets the icon and this style once per QApplication and marks that with an
 * application property. RunErrorDetails joins the logged errors and the system information into
 * the report's details, which ShowRunErrorReport shows through the presenter.
 */
#include "ui/DesktopLook.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

#include "app/App.h"
#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "ui/AppIcon.h"
#include "ui/UiPresenter.h"

namespace quarnel {

void TContrastStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    // The base indicator is drawn first, so the outline lies on top of it.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool box = element == PE_IndicatorCheckBox || element == PE_IndicatorItemViewItemCheck;
    if (!box && element != PE_IndicatorRadioButton) return;
    const bool enabled = option->state & State_Enabled;
    QColor pen = option->palette.color(enabled ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText);
    // Enabled indicators get a strong outline (alpha 200) and disabled ones a faint one (110).
    pen.setAlpha(enabled ? 200 : 110);
    painter->save();
    // Only the circle is antialiased, so the square's 1-pixel lines stay sharp.
    painter->setRenderHint(QPainter::Antialiasing, element == PE_IndicatorRadioButton);
    painter->setPen(QPen(pen, 1));
    painter->setBrush(Qt::NoBrush);
    // The indicator is drawn centred in its rectangle at the style's indicator size.
    const int side =
        std::min({option->rect.width(), option->rect.height(),
                  pixelMetric(element == PE_IndicatorRadioButton ? PM_ExclusiveIndicatorWidth
                                                                 : PM_IndicatorWidth,
                              option, widget)});
    // With a 20x16 rectangle and an indicator width of 13, side is 13 and the frame is 12x12,
    // centred, so the 1-pixel pen stays inside the indicator.
    QRectF frame(0, 0, side - 1, side - 1);
    frame.moveCenter(QRectF(option->rect).center());
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    else
        painter->drawRoundedRect(frame, 1.5, 1.5);
    painter->restore();
}

void InstallDesktopLook() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Returns when there is no QApplication, only a core application, or when the look has already
    // been installed.
    if (app == nullptr || app->property("quarnelLook").toBool()) return;
    app->setProperty("quarnelLook", true);
    QApplication::setWindowIcon(AppIcon());
    // QApplication takes ownership of the style object passed in.
    QApplication::setStyle(new TContrastStyle);
}

// Both parts are trimmed and CR LF becomes LF; "E1\r\n" and "Linux" give "E1\n\nSystem:\nLinux".
// The blank line appears only when both parts have text.
QString RunErrorDetails(const std::string& loggedErrors, const std::string& systemInfo) {
    QString details = QString::fromStdString(loggedErrors).trimmed();
    const QString info = QString::fromStdString(systemInfo).trimmed();
    if (!info.isEmpty()) {
        if (!details.isEmpty()) details += QStringLiteral("\n\n");
        details += QStringLiteral("System:\n") + info;
    }
    details.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return details;
}

}  // namespace quarnel

namespace quarnel {

// Without an error sink the details hold only the system information, and without either they are
// empty.
void ShowRunErrorReport(const std::string& message) {
    std::string logged;
    if (TMemoryLogAppender* sink = TExceptionStat::Appender()) logged = sink->GetText();
    std::string info;
    if (TApp::Exists()) {
        try {
            info = TApp::Instance().GetSystemInfo();
        } catch (const std::exception&) {
            // The report shows the errors even when the information cannot be read.
        }
    }
    Presenter().ShowError(QApplication::activeWindow(), QString::fromStdString(message),
                          RunErrorDetails(logged, info));
}

}  // namespace quarnel
