/*
 * Each request becomes a Qt dialog, and its outcome goes back as a button index, a list of paths,
 * an optional path or a flag. The begin methods share one pattern: build the dialog, connect its
 * finished signal to a lambda holding the callback, open it and return, so the answer comes once
 * the user is done. runModalAlert instead blocks in exec and returns the index itself. Callbacks
 * and print jobs go through TWExceptionGuard::run, because Qt does not support exceptions that
 * leave a slot.
 */
#include "TWQtInteraction.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "TWExceptionGuard.h"
#include "TWMainQueueDriver.h"
#include "TWStrings.h"

QMessageBox* TWQtInteraction::makeMessageBox(QWidget* parent, const TWAlert& alert)
{
    auto* box = new QMessageBox(parent);
    switch (alert.style) {
    case TWAlert::Style::Warning: box->setIcon(QMessageBox::Warning); break;
    case TWAlert::Style::Informational: box->setIcon(QMessageBox::Information); break;
    case TWAlert::Style::Critical: box->setIcon(QMessageBox::Critical); break;
    }
    // Alert texts carry names from outside (devices, files, payees): never let one read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.messageText);
    // Must come before the lookup below, which can only find a label that this call has created.
    box->setInformativeText(alert.informativeText);
    // Qt 6.4 gives the informative label its own, automatic, format.
    for (QLabel* label : box->findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    // An alert without buttons gets a single OK, so index 0 exists in every box.
    QStringList titles = alert.buttons.isEmpty() ? QStringList{TWStrings::tr("OK")} : alert.buttons;
    QPushButton* cancel = nullptr;
    for (int i = 0; i < titles.size(); ++i) {
        QMessageBox::ButtonRole role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        QPushButton* button = box->addButton(titles[i], role);
        // Qt lays buttons out by role and platform, so the place on screen says nothing about the
        // order in the alert. The index travels with the button instead: for {"Delete", "Cancel"},
        // Delete carries 0 and Cancel 1 wherever they appear.
        button->setProperty("twButtonIndex", i);
        if (i == 0) box->setDefaultButton(button);
        if (titles[i] == TWStrings::tr("Cancel")) cancel = button;
    }
    // Escape answers Cancel; an alert without one ignores Escape, as the original's did.
    box->setEscapeButton(cancel);
    return box;
}

// Reads back the index that makeMessageBox stored on the button. A box that ended without a click
// gives 0, the same answer as its first button.
int TWQtInteraction::pressedButton(const QMessageBox& box)
{
    QAbstractButton* clicked = box.clickedButton();
    return clicked ? clicked->property("twButtonIndex").toInt() : 0;
}

int TWQtInteraction::runModalAlert(const TWAlert& alert)
{
    // With no active window the parent is null and the box stands on its own.
    QMessageBox* box = makeMessageBox(QApplication::activeWindow(), alert);
    box->setWindowModality(Qt::ApplicationModal);
    int pressed;
    {
        // The block limits the hold to the nested loop and the reading of the answer; it has ended
        // by the time the caller gets the result.
        TWMainQueueDriver::Hold hold;
        box->exec();
        pressed = pressedButton(*box);
    }
    delete box;
    return pressed;
}

void TWQtInteraction::beginAlertSheet(QWidget* window, const TWAlert& alert, std::function<void(int button)> done)
{
    QMessageBox* box = makeMessageBox(window, alert);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is also the context object, so the connection goes away with it and the captured
    // pointer is not used after its deletion.
    QObject::connect(box, &QMessageBox::finished, box, [box, done] {
        // Taken before the callback runs, so nothing touches the box once done has control.
        int pressed = pressedButton(*box);
        if (done) TWExceptionGuard::run([&] { done(pressed); });
    });
    box->open();
}

// The types become one filter of bare patterns: {"qif", "ofx"} gives "*.qif *.ofx". A second
// filter "*" follows when other types are allowed, and it is the sole filter when no types are
// given.
QStringList TWQtInteraction::nameFilters(const TWFilePanel& panel)
{
    QStringList filters;
    if (!panel.fileTypes.isEmpty()) {
        QStringList patterns;
        for (const QString& type : panel.fileTypes) patterns << QStringLiteral("*.") + type;
        filters << patterns.join(QLatin1Char(' '));
    }
    if (panel.fileTypes.isEmpty() || panel.allowsOtherFileTypes) filters << QStringLiteral("*");
    return filters;
}

namespace {

// The setup that the open and save panels share. Accept mode and file mode are left to the caller,
// which sets them before opening the dialog.
QFileDialog* makeFileDialog(QWidget* window, const TWFilePanel& panel)
{
    auto* dialog = new QFileDialog(window, panel.title, panel.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilters(TWQtInteraction::nameFilters(panel));
    if (!panel.proposedName.isEmpty()) dialog->selectFile(panel.proposedName);
    return dialog;
}

}  // namespace

void TWQtInteraction::beginOpenPanel(QWidget* window, const TWFilePanel& panel, std::function<void(QStringList paths)> done)
{
    QFileDialog* dialog = makeFileDialog(window, panel);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        // A cancelled panel reports an empty list, so the callback needs no separate flag.
        QStringList paths = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
        if (done) TWExceptionGuard::run([&] { done(paths); });
    });
    dialog->open();
}

void TWQtInteraction::beginSavePanel(QWidget* window, const TWFilePanel& panel,
                                     std::function<void(std::optional<QString> path)> done)
{
    QFileDialog* dialog = makeFileDialog(window, panel);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Added to a name typed without an extension: with "qif" as the first type, "march" is saved
    // as "march.qif".
    if (!panel.fileTypes.isEmpty()) dialog->setDefaultSuffix(panel.fileTypes.front());
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        std::optional<QString> path;
        // The path stays nullopt when the panel is cancelled.
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) path = dialog->selectedFiles().front();
        if (done) TWExceptionGuard::run([&] { done(path); });
    });
    dialog->open();
}

void TWQtInteraction::beginPrint(QWidget* window, const TWPrintJob& job, std::function<void(bool printed)> done)
{
    // The dialog keeps a plain pointer to the printer and outlives this call. Shared ownership
    // through the lambda below keeps the printer alive until the dialog and its connection are
    // gone.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(job.title);
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QPrintDialog::finished, dialog, [printer, job, done](int result) {
        bool printed = false;
        // True needs three things: an accepted dialog, a job with a print function and a run that
        // reports success.
        if (result == QDialog::Accepted && job.print) printed = TWExceptionGuard::run([&] { job.print(*printer); });
        // A second, separate run, so the callback is told the result whatever the job's own run
        // returned.
        if (done) TWExceptionGuard::run([&] { done(printed); });
    });
    dialog->open();
}

void TWQtInteraction::terminate() { QCoreApplication::quit(); }
