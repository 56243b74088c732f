/*
 * Checks the scripted replacement for dialogs and the guard that turns exceptions into alerts.
 * Answers are queued first; modal alerts return theirs at once, while sheets, panels and print
 * jobs deliver through the main queue, so a test must run that queue before looking at results.
 * The texts shown are recorded in order, and the exception tests read that same record to see
 * which alerts appeared.
 */
#include "TWScriptedInteraction.h"

#include <QDir>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "FeDate.h"
#include "FeException.h"
#include "TWAppTest.h"
#include "TWExceptionGuard.h"

namespace {

using TWScriptedInteractionTest = TWAppTest;

TEST_F(TWScriptedInteractionTest, ScriptedAnswersArriveAndEveryTextIsRecorded)
{
    m_seam->answerAlert(1);
    // Alert answers are used in the order they were queued: 1 goes to the modal alert, 2 to the
    // sheet.
    m_seam->answerAlert(2);
    m_seam->answerOpenPanel({"/tmp/a.qif"});
    m_seam->answerSavePanel(std::nullopt);

    TWAlert remove{"Are you sure you want to delete this account?", "", {"Cancel", "Delete"}};
    EXPECT_EQ(1, m_seam->runModalAlert(remove));

    QWidget window;
    int sheetAnswer = -1;
    // The starting values differ from every expected answer, so a callback that never ran would be
    // noticed.
    QStringList opened{"unset"};
    std::optional<QString> saved = QString("unset");
    m_seam->beginAlertSheet(&window, {"Your account is off by $ 1.00.", "", {"Yes", "No", "Cancel"}},
                            [&](int button) { sheetAnswer = button; });
    m_seam->beginOpenPanel(&window, {"", "", "", {"ofx", "qfx"}}, [&](QStringList paths) { opened = paths; });
    m_seam->beginSavePanel(&window, {"Export", "", "", {"csv"}}, [&](std::optional<QString> path) { saved = path; });
    // Answers come later, through the main-thread queue, as a user's would.
    EXPECT_EQ(-1, sheetAnswer);
    fe::MainQueue::runPending();
    EXPECT_EQ(2, sheetAnswer);
    EXPECT_EQ(QStringList{"/tmp/a.qif"}, opened);
    EXPECT_EQ(std::nullopt, saved);
    EXPECT_TRUE(m_seam->scriptIsEmpty());

    // For each call the record holds the message, any informative text, then the buttons or file
    // types. Empty strings are left out, which is why no blanks appear here.
    EXPECT_EQ((QStringList{"Are you sure you want to delete this account?", "Cancel", "Delete",
                           "Your account is off by $ 1.00.", "Yes", "No", "Cancel", "ofx", "qfx", "Export", "csv"}),
              m_seam->texts());
    // Entry 0 is the modal alert, so entry 1 is the sheet, recorded with the window it belongs to.
    EXPECT_EQ(&window, m_seam->entries()[1].window);
}

TEST_F(TWScriptedInteractionTest, AnUnscriptedAlertTakesItsFirstButtonAndAPanelIsCancelled)
{
    EXPECT_EQ(0, m_seam->runModalAlert({.messageText = "This feature not yet implemented"}));
    QStringList opened{"unset"};
    m_seam->beginOpenPanel(nullptr, {}, [&](QStringList paths) { opened = paths; });
    fe::MainQueue::runPending();
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(TWScriptedInteractionTest, APagePrintedToPdfReadsBack)
{
    QTemporaryDir dir;
    QString pdf = dir.filePath("page.pdf");
    // Answering with a path makes the job run and print into that file; without an answer the
    // print counts as cancelled.
    m_seam->answerPrint(pdf);
    bool printed = false;
    TWPrintJob job{"Register", [](QPrinter& printer) {
                       // The painter ends when the lambda returns, which completes the drawing
                       // before the file is read.
                       QPainter painter(&printer);
                       painter.setFont(QFont("DejaVu Sans", 12));
                       painter.drawText(QPointF(100, 200), "Account: Checking");
                       printer.newPage();
                       painter.drawText(QPointF(100, 200), "Balance: $ 12.50");
                   }};
    m_seam->beginPrint(nullptr, job, [&](bool ok) { printed = ok; });
    fe::MainQueue::runPending();
    ASSERT_TRUE(printed);

    QProcess pdftotext;
    pdftotext.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(-1));
    QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Account: Checking")) << text.toStdString();
    EXPECT_TRUE(text.contains("Balance: $ 12.50")) << text.toStdString();
    // pdftotext ends each page with a form feed, so two of them prove that newPage() took effect.
    EXPECT_EQ(2, text.count(QChar('\f')));
    EXPECT_EQ(QStringList{"Register"}, m_seam->texts());
}

TEST_F(TWScriptedInteractionTest, ACancelledPrintRunsNothing)
{
    bool ran = false;
    // Starts as true so that only a callback reporting false can satisfy the check below.
    bool printed = true;
    m_seam->beginPrint(nullptr, {"Report", [&](QPrinter&) { ran = true; }}, [&](bool ok) { printed = ok; });
    fe::MainQueue::runPending();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(printed);
}

TEST_F(TWScriptedInteractionTest, TerminateIsRecorded)
{
    TWInteraction::current().terminate();
    EXPECT_EQ(1, m_seam->terminateCount());
}

// Exceptions stop at the edge of every action, queued perform and event, and become alerts.
TEST_F(TWScriptedInteractionTest, AThrownActionBecomesAnAlert)
{
    QPushButton button("Go");
    // Qt does not support exceptions passing through its signal code, so wrap() has to catch
    // inside the slot.
    QObject::connect(&button, &QPushButton::clicked,
                     TWExceptionGuard::wrap([] { throw fe::Exception("SQLite Exception", "database is locked"); }));
    QTest::mouseClick(&button, Qt::LeftButton);

    fe::ScopedManualClock clock;
    TWExceptionGuard::post([] { throw std::runtime_error("queued work failed"); });
    TWExceptionGuard::postAfter(0.5, [] { throw fe::InternalInconsistency("_transactionsTable != nil"); });
    // One second on the manual clock covers both the immediate work and the one due at 0.5, in
    // that order. An fe exception yields two texts, its reason and its name; a standard one yields
    // only its message.
    fe::MainQueue::advance(clock, 1.0);
    EXPECT_EQ((QStringList{"database is locked", "SQLite Exception", "OK", "queued work failed", "OK",
                           "_transactionsTable != nil", "InternalInconsistencyException", "OK"}),
              m_seam->texts());
}

TEST_F(TWScriptedInteractionTest, AnExceptionReachingTheEventLoopBecomesAnAlert)
{
    class Throwing : public QObject {
    public:
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::User) throw std::runtime_error("event handler failed");
            return QObject::event(e);
        }
    } receiver;
    // No guard is wrapped around this handler, so the throw leaves event() during delivery. Qt
    // owns the posted event and deletes it.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    processEvents();
    EXPECT_EQ((QStringList{"event handler failed", "OK"}), m_seam->texts());
}

}  // namespace
