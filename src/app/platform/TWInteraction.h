#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// What an alert shows. The first button is the default one (Return); a button titled "Cancel"
// answers Escape. No buttons means one "OK".
struct TWAlert {
    enum class Style { Warning, Informational, Critical };

    QString messageText{};
    QString informativeText{};
    QStringList buttons{};
    Style style = Style::Warning;
};

// An open or save panel. Types are file extensions without the dot ("qif"); empty allows all.
struct TWFilePanel {
    QString title{};
    QString directory{};
    QString proposedName{};
    QStringList fileTypes{};
    bool allowsOtherFileTypes = false;
    bool allowsMultipleSelection = false;
};

// A print job: `print` paints every page on the printer it is given (a QPainter on it, newPage
// between pages). The seam chooses the printer: the print panel's, or a PDF file in tests.
struct TWPrintJob {
    QString title{};
    std::function<void(QPrinter& printer)> print{};
};

// The one seam between the application and what the user answers: alerts, file panels, the print
// panel, and the end of the process. Production code asks TWInteraction::current(); tests install
// a TWScriptedInteraction that answers from a script and records every text.
//
// A modal alert answers the index of its button (0 = first). Sheets, panels and printing answer
// through their callback, later, on the main thread; a callback that throws is caught and shown as
// an alert. Main thread only.
class TWInteraction {
public:
    virtual ~TWInteraction() = default;

    virtual int runModalAlert(const TWAlert& alert) = 0;
    virtual void beginAlertSheet(QWidget* window, const TWAlert& alert, std::function<void(int button)> done) = 0;
    // `done` gets the chosen paths; none when cancelled.
    virtual void beginOpenPanel(QWidget* window, const TWFilePanel& panel, std::function<void(QStringList paths)> done) = 0;
    virtual void beginSavePanel(QWidget* window, const TWFilePanel& panel,
                                std::function<void(std::optional<QString> path)> done) = 0;
    // `done` tells whether the job was printed (false: cancelled or failed).
    virtual void beginPrint(QWidget* window, const TWPrintJob& job, std::function<void(bool printed)> done) = 0;
    // Ends the application: the one terminate path (Quit, Cmd-Q, fatal alerts).
    virtual void terminate() = 0;

    // The installed seam, else the Qt one.
    static TWInteraction& current();
    // Installs a seam (owned) and answers it; nullptr puts the Qt one back.
    static TWInteraction* setCurrent(std::unique_ptr<TWInteraction> interaction);
};
