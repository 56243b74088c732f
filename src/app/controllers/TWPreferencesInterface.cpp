/*
 * Builds the preferences sheet in code: a controller, a panel with five form rows, and OK and
 * Cancel buttons. The controls are bound to keys of the controller, so values pass through the
 * bindings and this function copies none itself. The font row differs: its label shows a derived
 * text and its button asks the controller for the font panel. The controller is made first because
 * bindings and buttons need it, and it gets the panel last, once the layout is complete.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "TWBinding.h"
#include "TWColorWell.h"
#include "TWDisplayPreferences.h"
#include "TWExceptionGuard.h"
#include "TWInterfaceRegistry.h"
#include "TWPanel.h"
#include "TWPreferencesController.h"
#include "TWStrings.h"

TWInterfaceObjects TWBuildPreferencesInterface(QObject* owner)
{
    auto* controller = new TWPreferencesController(owner);
    controller->setObjectName(QStringLiteral("preferencesController"));
    // An owner that is not a TWApplicationPrefs leaves the controller without an application,
    // which it allows.
    if (auto* application = dynamic_cast<TWApplicationPrefs*>(owner)) controller->setApplication(application);

    auto* panel = new TWPanel(qobject_cast<QWidget*>(owner));
    panel->setObjectName(QStringLiteral("preferencesPanel"));
    panel->setWindowTitle(TWStrings::tr("Preferences"));
    TWBinding::Target target = TWBinding::of(controller);

    auto* fontLabel = new QLabel;
    fontLabel->setObjectName(QStringLiteral("fontDescription"));
    TWBinding::bindText(fontLabel, target, "fontDescription");
    auto* fontButton = new QPushButton(TWStrings::tr("Select..."));
    fontButton->setObjectName(QStringLiteral("showFonts"));
    // Qt makes push buttons in a dialog auto-default; with that on, Return could press this button
    // instead of OK.
    fontButton->setAutoDefault(false);
    QObject::connect(fontButton, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->showFonts(); }));
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(fontLabel, 1);
    fontRow->addWidget(fontButton);

    auto* rowColor = new TWColorWell;
    rowColor->setObjectName(QStringLiteral("rowColor"));
    rowColor->setAutoDefault(false);
    TWBinding::bindColor(rowColor, target, TWDisplayPreferences::kRowColorKey);

    auto* showDecimals = new QCheckBox(TWStrings::tr("Show decimals"));
    showDecimals->setObjectName(QStringLiteral("showDecimals"));
    TWBinding::bindChecked(showDecimals, target, TWDisplayPreferences::kShowDecimalsKey);

    // The order is the stored index (the import and export date formats).
    auto* dateFormat = new QComboBox;
    dateFormat->setObjectName(QStringLiteral("dateFormat"));
    dateFormat->addItems({"M/D/YY", "M/D/YYYY", "D/M/YY", "D/M/YYYY", "YY/M/D", "YYYY/M/D"});
    TWBinding::bindSelectedIndex(dateFormat, target, TWDisplayPreferences::kDateFormatKey);

    auto* numberFormat = new QComboBox;
    numberFormat->setObjectName(QStringLiteral("numberFormat"));
    // Stored by position like the dates: 0 is the decimal point, 1 the decimal comma, so a new
    // format belongs at the end.
    numberFormat->addItems({TWStrings::tr("1,234.56 (decimal point)"), TWStrings::tr("1.234,56 (decimal comma)")});
    TWBinding::bindSelectedIndex(numberFormat, target, TWDisplayPreferences::kNumberFormatKey);

    auto* form = new QFormLayout;
    form->addRow(TWStrings::tr("Font:"), fontRow);
    form->addRow(TWStrings::tr("Alternate row color:"), rowColor);
    // The empty label keeps the check box in the field column; its own text names it.
    form->addRow(QString(), showDecimals);
    form->addRow(TWStrings::tr("Import and export date format:"), dateFormat);
    form->addRow(TWStrings::tr("Import and export number format:"), numberFormat);

    QDialogButtonBox* buttons = TWPanelController::makeOkCancelButtons(controller);

    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addWidget(buttons);

    controller->setPanel(panel);
    return TWInterfaceObjects{{panel, controller}};
}
