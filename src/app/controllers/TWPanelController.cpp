/*
 * Drives a sheet from showing to ending. Buttons, QDialog ends and the close box converge on
 * endPanel, which ends the panel or first hands the window back to a remembered previous panel.
 * TWPanel::endSheet then calls back into didEndSheet, where the aboutToEnd hook runs before the
 * sheet is ordered out.
 */
#include "TWPanelController.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

#include "FeException.h"
#include "TWExceptionGuard.h"
#include "TWPanel.h"
#include "TWStrings.h"

TWPanelController::TWPanelController(QObject* parent) : QObject(parent) {}

QDialogButtonBox* TWPanelController::makeOkCancelButtons(TWPanelController* controller)
{
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(TWStrings::tr("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(TWStrings::tr("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancel"));
    QObject::connect(ok, &QPushButton::clicked, controller, TWExceptionGuard::wrap([controller] { controller->closePanel(); }));
    QObject::connect(cancel, &QPushButton::clicked, controller,
                     TWExceptionGuard::wrap([controller] { controller->cancelPanel(); }));
    return buttons;
}

TWPanelController::~TWPanelController()
{
    // The panel holds a plain pointer to its delegate and may outlive the controller; a delegate
    // set by someone else since then is left in place.
    if (m_panel && m_panel->delegate() == this) m_panel->setDelegate(nullptr);
}

void TWPanelController::setPanel(TWPanel* panel)
{
    m_panel = panel;
    if (panel) panel->setDelegate(this);
}

QWidget* TWPanelController::setOtherMainWindow(QWidget* window)
{
    QWidget* previous = m_mainWindow;
    m_mainWindow = window;
    return previous;
}

void TWPanelController::showPanel(QObject*) { doShowPanel(m_panel); }

void TWPanelController::doShowPanel(TWPanel* panel)
{
    FE_ASSERT(panel != nullptr, "panel must not be nil");
    FE_ASSERT(panel->delegate() != nullptr, "panel %s must have a delegate to use with TWPanelController",
              panel->objectName().isEmpty() ? panel->metaObject()->className()
                                            : panel->objectName().toUtf8().constData());
    // The modal delegate comes from the panel, not from `this`: when a previous panel is shown
    // again from here, its own controller hears its end.
    panel->beginSheet(m_mainWindow, panel->delegate());
}

void TWPanelController::closePanel(QObject*) { endPanel(kReturnOK); }

void TWPanelController::cancelPanel(QObject*) { endPanel(kReturnCancel); }

void TWPanelController::windowWillClose(TWPanel*) { cancelPanel(nullptr); }

void TWPanelController::endRequested(TWPanel* panel, int returnCode)
{
    // closePanel and cancelPanel act on m_panel, so another panel is ended directly with its code.
    if (panel != m_panel) {
        panel->endSheet(returnCode);
        return;
    }
    switch (returnCode) {
    case kReturnOK: closePanel(nullptr); break;
    case kReturnCancel: cancelPanel(nullptr); break;
    default: endPanel(returnCode); break;
    }
}

void TWPanelController::endPanel(int returnCode)
{
    if (!m_panel) return;
    if (m_previousPanel) {
        TWPanel* previous = m_previousPanel;
        // Cleared before the switch so the way back is used once. If B replaced A, cancelling B
        // ends it with 0, shows A again, and B's next end takes the plain path below.
        m_previousPanel = nullptr;
        switchPanels(m_panel, previous, returnCode);
        return;
    }
    m_panel->endSheet(returnCode);
}

void TWPanelController::didEndSheet(TWPanel* sheet, int returnCode)
{
    if (returnCode != kReturnSwitch) {
        // The sheet must go away even when the hook fails, so the failure is shown here.
        TWExceptionGuard::run([&] { aboutToEnd(returnCode == kReturnOK); });
    }
    sheet->orderOut();
}

void TWPanelController::switchPanels(TWPanel* old, TWPanel* newPanel, int returnCode)
{
    // The old sheet goes first to free the window; begun earlier, the new one would be queued
    // behind it.
    if (old && old->isSheet()) old->endSheet(returnCode);
    if (newPanel && newPanel->delegate()) {
        TWPanelDelegate* delegate = newPanel->delegate();
        TWExceptionGuard::run([&] { delegate->aboutToSwitch(); });
    }
    doShowPanel(newPanel);
}

void TWPanelController::switchPanelsAndSetPrevious(TWPanel* old, TWPanel* newPanel)
{
    m_previousPanel = old;
    switchPanels(old, newPanel);
}

void TWPanelController::switchFrom(TWPanelController* other)
{
    switchPanelsAndSetPrevious(other ? other->panel() : nullptr, m_panel);
}

void TWPanelController::edit(QObject*) { editSelectedColumn(); }

void TWPanelController::editSelectedColumn()
{
    if (!m_listView || !m_listView->model() || !m_listView->selectionModel()) return;
    QModelIndexList rows = m_listView->selectionModel()->selectedRows();
    // selectedRows lists only fully selected rows, so the current index serves as fallback; with
    // no current item its row is -1 and nothing is edited.
    int row = !rows.isEmpty() ? rows.front().row() : m_listView->currentIndex().row();
    if (row < 0) return;
    QModelIndex index = m_listView->model()->index(row, 0);
    m_listView->setCurrentIndex(index);
    m_listView->edit(index);
    // The view gives focus to the editor it opens, which is how the editor is reached here;
    // editors other than a line edit are passed over.
    if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) editor->selectAll();
}
