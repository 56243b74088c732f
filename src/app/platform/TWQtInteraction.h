#pragma once

#include "TWInteraction.h"

class QMessageBox;

// The production seam: QMessageBox for alerts, QFileDialog for the file panels, QPrintDialog for
// printing. Sheets and panels are window-modal and opened with open(); only the modal alert runs a
// nested loop, and the main-thread queue is held while it does.
class TWQtInteraction : public TWInteraction {
public:
    int runModalAlert(const TWAlert& alert) override;
    void beginAlertSheet(QWidget* window, const TWAlert& alert, std::function<void(int button)> done) override;
    void beginOpenPanel(QWidget* window, const TWFilePanel& panel, std::function<void(QStringList paths)> done) override;
    void beginSavePanel(QWidget* window, const TWFilePanel& panel,
                        std::function<void(std::optional<QString> path)> done) override;
    void beginPrint(QWidget* window, const TWPrintJob& job, std::function<void(bool printed)> done) override;
    void terminate() override;

    // The message box for an alert, its buttons in order; made visible by the caller.
    static QMessageBox* makeMessageBox(QWidget* parent, const TWAlert& alert);
    // The index of the button that ended the box, 0 when none did.
    static int pressedButton(const QMessageBox& box);
    // Name filters for the panel's types ("QIF files (*.qif)").
    static QStringList nameFilters(const TWFilePanel& panel);
};
