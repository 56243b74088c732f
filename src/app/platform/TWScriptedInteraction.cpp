/*
 * Replaces dialogs with a script: a request is recorded in m_entries, then takes the front answer
 * from the queue for its kind, or a default when that queue is empty. Modal alerts and sheets draw
 * on the same queue. Answers are matched to requests by order alone, so they must be scripted in
 * the order the requests will come. runModalAlert returns its answer directly, while the begin
 * methods post a closure that delivers it later.
 */
#include "TWScriptedInteraction.h"

#include <QPainter>
#include <QPrinter>

#include "TWExceptionGuard.h"

// The cast relies on setCurrent returning the very object handed to it.
TWScriptedInteraction& TWScriptedInteraction::install()
{
    return static_cast<TWScriptedInteraction&>(*TWInteraction::setCurrent(std::make_unique<TWScriptedInteraction>()));
}

QStringList TWScriptedInteraction::texts() const
{
    QStringList texts;
    for (const Entry& entry : m_entries) {
        switch (entry.kind) {
        case Kind::ModalAlert:
        case Kind::AlertSheet:
            texts << entry.alert.messageText;
            if (!entry.alert.informativeText.isEmpty()) texts << entry.alert.informativeText;
            // These are the buttons as given: an alert with an empty list adds nothing here,
            // although the Qt dialog would show an OK. An alert "Delete?" with no informative text
            // and buttons {"Delete", "Cancel"} yields three texts.
            texts << entry.alert.buttons;
            break;
        case Kind::OpenPanel:
        case Kind::SavePanel:
            if (!entry.panel.title.isEmpty()) texts << entry.panel.title;
            texts << entry.panel.fileTypes;
            break;
        // Added even when empty, unlike a panel's title.
        case Kind::Print: texts << entry.title; break;
        case Kind::Terminate: break;
        }
    }
    return texts;
}

std::vector<TWAlert> TWScriptedInteraction::alerts() const
{
    std::vector<TWAlert> alerts;
    for (const Entry& entry : m_entries)
        if (entry.kind == Kind::ModalAlert || entry.kind == Kind::AlertSheet) alerts.push_back(entry.alert);
    return alerts;
}

// Answers leave their queue when the request is made, so this can be true while posted callbacks
// are still waiting to run.
bool TWScriptedInteraction::scriptIsEmpty() const
{
    return m_alertAnswers.empty() && m_openAnswers.empty() && m_saveAnswers.empty() && m_printAnswers.empty();
}

int TWScriptedInteraction::nextAlertAnswer()
{
    if (m_alertAnswers.empty()) return 0;
    int answer = m_alertAnswers.front();
    m_alertAnswers.pop_front();
    return answer;
}

int TWScriptedInteraction::runModalAlert(const TWAlert& alert)
{
    // A modal alert is given no window, so the entry records null.
    m_entries.push_back({Kind::ModalAlert, nullptr, alert, {}, {}});
    return nextAlertAnswer();
}

void TWScriptedInteraction::beginAlertSheet(QWidget* window, const TWAlert& alert, std::function<void(int button)> done)
{
    m_entries.push_back({Kind::AlertSheet, window, alert, {}, {}});
    // Taken now and not in the closure, so two sheets begun in a row get their answers in the
    // order they were begun, even if other requests come before the callbacks run.
    int answer = nextAlertAnswer();
    TWExceptionGuard::post([done, answer] {
        if (done) done(answer);
    });
}

void TWScriptedInteraction::beginOpenPanel(QWidget* window, const TWFilePanel& panel, std::function<void(QStringList paths)> done)
{
    m_entries.push_back({Kind::OpenPanel, window, {}, panel, {}});
    // Stays empty without a scripted answer, which is how a cancelled panel looks to the callback.
    QStringList answer;
    if (!m_openAnswers.empty()) {
        answer = m_openAnswers.front();
        m_openAnswers.pop_front();
    }
    TWExceptionGuard::post([done, answer] {
        if (done) done(answer);
    });
}

void TWScriptedInteraction::beginSavePanel(QWidget* window, const TWFilePanel& panel,
                                           std::function<void(std::optional<QString> path)> done)
{
    m_entries.push_back({Kind::SavePanel, window, {}, panel, {}});
    // A missing answer and a scripted nullopt end the same way: the callback gets nullopt.
    std::optional<QString> answer;
    if (!m_saveAnswers.empty()) {
        answer = m_saveAnswers.front();
        m_saveAnswers.pop_front();
    }
    TWExceptionGuard::post([done, answer] {
        if (done) done(answer);
    });
}

void TWScriptedInteraction::beginPrint(QWidget* window, const TWPrintJob& job, std::function<void(bool printed)> done)
{
    m_entries.push_back({Kind::Print, window, {}, {}, job.title});
    std::optional<QString> pdfPath;
    if (!m_printAnswers.empty()) {
        pdfPath = m_printAnswers.front();
        m_printAnswers.pop_front();
    }
    // The job and callback are captured by copy, since the caller's references may be gone when
    // the closure runs.
    TWExceptionGuard::post([job, done, pdfPath] {
        bool printed = false;
        // When cancelled, or when the job has no print function, no printer is made and printed
        // stays false.
        if (pdfPath && job.print) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(*pdfPath);
            printer.setDocName(job.title);
            printed = TWExceptionGuard::run([&] { job.print(printer); });
        }
        if (done) done(printed);
    });
}
