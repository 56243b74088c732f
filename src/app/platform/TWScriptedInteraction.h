#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "TWInteraction.h"

// The seam as tests drive it: answers come from a script given beforehand and every text shown is
// recorded. An alert without a scripted answer takes its first button; a panel or print job without
// one is cancelled. Sheet, panel and print answers arrive as the real ones do, later: through
// fe::MainQueue, so a test runs them with MainQueue::runPending. Printing to a scripted PDF path
// runs the job on a PDF printer. Main thread only.
class TWScriptedInteraction : public TWInteraction {
public:
    enum class Kind { ModalAlert, AlertSheet, OpenPanel, SavePanel, Print, Terminate };

    struct Entry {
        Kind kind;
        QPointer<QWidget> window;
        TWAlert alert;      // alerts
        TWFilePanel panel;  // file panels
        QString title;      // print jobs
    };

    // Installs a new scripted seam as the current one and answers it (owned by the seam holder).
    static TWScriptedInteraction& install();

    void answerAlert(int button) { m_alertAnswers.push_back(button); }
    void answerOpenPanel(QStringList paths) { m_openAnswers.push_back(std::move(paths)); }
    void answerSavePanel(std::optional<QString> path) { m_saveAnswers.push_back(std::move(path)); }
    // Prints the next job to a PDF file at `path`; nullopt cancels it.
    void answerPrint(std::optional<QString> pdfPath) { m_printAnswers.push_back(std::move(pdfPath)); }

    const std::vector<Entry>& entries() const { return m_entries; }
    // Every text shown, in order: an alert's message, informative text (when any) and buttons; a
    // panel's title and types; a print job's title.
    QStringList texts() const;
    // The alerts shown, modal and sheets, in order.
    std::vector<TWAlert> alerts() const;
    int terminateCount() const { return m_terminateCount; }
    // Answers not yet used by any request.
    bool scriptIsEmpty() const;

    int runModalAlert(const TWAlert& alert) override;
    void beginAlertSheet(QWidget* window, const TWAlert& alert, std::function<void(int button)> done) override;
    void beginOpenPanel(QWidget* window, const TWFilePanel& panel, std::function<void(QStringList paths)> done) override;
    void beginSavePanel(QWidget* window, const TWFilePanel& panel,
                        std::function<void(std::optional<QString> path)> done) override;
    void beginPrint(QWidget* window, const TWPrintJob& job, std::function<void(bool printed)> done) override;
    void terminate() override { ++m_terminateCount; m_entries.push_back({Kind::Terminate, nullptr, {}, {}, {}}); }

private:
    int nextAlertAnswer();

    std::vector<Entry> m_entries;
    std::deque<int> m_alertAnswers;
    std::deque<QStringList> m_openAnswers;
    std::deque<std::optional<QString>> m_saveAnswers;
    std::deque<std::optional<QString>> m_printAnswers;
    int m_terminateCount = 0;
};
