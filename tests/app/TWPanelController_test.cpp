/*
 * Follows sheets through their whole life: shown on a main window, ended with OK or cancel,
 * switched from one to another, or queued behind an open one. Two recording controllers, A and B,
 * each own a panel on the same window and write their hooks to one shared log, so the tests can
 * check both the order of calls and which panel is visible. Every way of ending a sheet passes
 * through aboutToEnd() while the panel is still up; switching calls aboutToSwitch() instead.
 */
#include "TWPanelController.h"

#include <QtTest/QTest>

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "FeException.h"
#include "TWAppTest.h"
#include "PXGeneralTableView.h"
#include "TWPanel.h"
#include "TWTestTables.h"

namespace {

// Records each hook as "<name>.<hook>" in a shared log, and whether its panel was still up.
class RecordingController : public TWPanelController {
public:
    // The log is held by reference and must outlive the controller. The panel is a child of the
    // window, but the controller deletes it.
    RecordingController(const QString& name, QWidget* window, QStringList& log) : m_name(name), m_log(log)
    {
        auto* panel = new TWPanel(window);
        panel->setObjectName(name);
        setPanel(panel);
        setMainWindow(window);
    }
    ~RecordingController() override { delete panel(); }

    void aboutToEnd(bool ok) override
    {
        // Visibility is logged at the moment of the call, giving for example "A.aboutToEnd(YES,
        // visible)".
        m_log << QStringLiteral("%1.aboutToEnd(%2%3)")
                     .arg(m_name, ok ? "YES" : "NO", panel()->isVisible() ? ", visible" : "");
        // Thrown after logging, so the hook's call is on record even when it fails.
        if (m_throwOnEnd) throw fe::Exception("SQLite Exception", "disk I/O error");
    }
    void aboutToSwitch() override { m_log << m_name + ".aboutToSwitch"; }

    bool m_throwOnEnd = false;

private:
    QString m_name;
    QStringList& m_log;
};

class TWPanelControllerTest : public TWAppTest {
protected:
    void SetUp() override
    {
        TWAppTest::SetUp();
        m_window = std::make_unique<QWidget>();
        m_window->show();
        a = std::make_unique<RecordingController>("A", m_window.get(), m_log);
        b = std::make_unique<RecordingController>("B", m_window.get(), m_log);
    }
    void TearDown() override
    {
        // The controllers go first: each deletes its own panel, and destroying the window would
        // delete those panels as its children.
        a.reset();
        b.reset();
        m_window.reset();
        TWAppTest::TearDown();
    }
    // Names the visible panels in the fixed order A, B, joined by a comma; an empty string means
    // that no sheet is up.
    QString visiblePanels() const
    {
        QStringList visible;
        for (TWPanel* p : {a->panel(), b->panel()})
            if (p->isVisible()) visible << p->objectName();
        return visible.join(",");
    }

    // Declared before the controllers, which keep a reference to it.
    QStringList m_log;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<RecordingController> a;
    std::unique_ptr<RecordingController> b;
};

TEST_F(TWPanelControllerTest, ShowPanelBeginsAWindowModalSheetOnTheMainWindow)
{
    a->showPanel();
    EXPECT_EQ("A", visiblePanels());
    EXPECT_EQ(m_window.get(), a->panel()->parentWidget());
    EXPECT_EQ(Qt::WindowModal, a->panel()->windowModality());
    // Showing a panel directly calls no hook; aboutToSwitch() belongs to switching.
    EXPECT_TRUE(m_log.isEmpty());
}

TEST_F(TWPanelControllerTest, OkEndsWithYesWhileTheSheetIsStillVisible)
{
    a->showPanel();
    a->closePanel();
    EXPECT_EQ(QStringList{"A.aboutToEnd(YES, visible)"}, m_log);
    EXPECT_EQ("", visiblePanels());
    // OK leaves 1 as the return code, cancelling leaves 0.
    EXPECT_EQ(1, a->panel()->lastReturnCode());
}

TEST_F(TWPanelControllerTest, CancelCloseBoxAndEscapeAllEndWithNo)
{
    struct Case {
        const char* name;
        // Four ways out, by the controller, the window's close, the Escape key and QDialog's
        // reject(), must each give one aboutToEnd(NO) and code 0.
        std::function<void(TWPanel*)> end;
    } cases[] = {
        {"cancel", [this](TWPanel*) { a->cancelPanel(); }},
        {"close box", [](TWPanel* p) { p->close(); }},
        {"escape", [](TWPanel* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"reject", [](TWPanel* p) { p->reject(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same panel is shown again for each case, so the log has to start empty.
        m_log.clear();
        a->showPanel();
        c.end(a->panel());
        EXPECT_EQ(QStringList{"A.aboutToEnd(NO, visible)"}, m_log);
        EXPECT_EQ("", visiblePanels());
        EXPECT_EQ(0, a->panel()->lastReturnCode());
    }
}

TEST_F(TWPanelControllerTest, AcceptThroughQDialogGoesThroughClosePanel)
{
    a->showPanel();
    // Calling QDialog's accept() directly must not bypass the controller: the hook still comes,
    // once.
    a->panel()->accept();
    EXPECT_EQ(QStringList{"A.aboutToEnd(YES, visible)"}, m_log);
}

TEST_F(TWPanelControllerTest, SwitchFromParksTheOpenerAndCancelGivesItBack)
{
    a->showPanel();
    // A is hidden without its aboutToEnd(), so its edits stay open, and B remembers A's panel as
    // the one to return to.
    b->switchFrom(a.get());
    EXPECT_EQ(QStringList{"B.aboutToSwitch"}, m_log);
    EXPECT_EQ("B", visiblePanels());
    EXPECT_EQ(a->panel(), b->previousPanel());

    b->cancelPanel();
    // Ending B switches back to A, so A gets aboutToSwitch() after B has ended.
    EXPECT_EQ((QStringList{"B.aboutToSwitch", "B.aboutToEnd(NO, visible)", "A.aboutToSwitch"}), m_log);
    EXPECT_EQ("A", visiblePanels());
    // The link is cleared once used, so a later end of B does not bring A up again.
    EXPECT_EQ(nullptr, b->previousPanel());

    // A's edits were never ended, so its own end still comes.
    a->closePanel();
    EXPECT_EQ("A.aboutToEnd(YES, visible)", m_log.back());
}

TEST_F(TWPanelControllerTest, EscapeOnTheSwitchedSheetAlsoGivesTheWindowBack)
{
    a->showPanel();
    b->switchFrom(a.get());
    // Escape reaches the panel, not the controller, yet must restore A just as cancelPanel() does.
    QTest::keyClick(b->panel(), Qt::Key_Escape);
    EXPECT_EQ((QStringList{"B.aboutToSwitch", "B.aboutToEnd(NO, visible)", "A.aboutToSwitch"}), m_log);
    EXPECT_EQ("A", visiblePanels());
}

TEST_F(TWPanelControllerTest, OkOnTheSwitchedSheetEndsItWithYesAndGivesTheWindowBack)
{
    a->showPanel();
    b->switchFrom(a.get());
    b->closePanel();
    // OK and cancel differ only in the flag passed to B's hook; the way back to A is the same.
    EXPECT_EQ((QStringList{"B.aboutToSwitch", "B.aboutToEnd(YES, visible)", "A.aboutToSwitch"}), m_log);
    EXPECT_EQ("A", visiblePanels());
}

TEST_F(TWPanelControllerTest, ASheetBegunOverAnOpenOneWaitsUntilItEnds)
{
    a->showPanel();
    // Unlike switchFrom(), a plain show does not displace the open sheet: B is queued on the
    // window and appears by itself when A ends.
    b->showPanel();
    EXPECT_EQ("A", visiblePanels());
    EXPECT_TRUE(b->panel()->isWaitingForWindow());

    a->closePanel();
    EXPECT_EQ("B", visiblePanels());
    b->cancelPanel();
    EXPECT_EQ("", visiblePanels());
}

TEST_F(TWPanelControllerTest, SetOtherMainWindowRetargetsTheSheets)
{
    QWidget other;
    other.show();
    // The call returns the window used until now, which lets a caller put it back later.
    EXPECT_EQ(m_window.get(), a->setOtherMainWindow(&other));
    a->showPanel();
    EXPECT_EQ(&other, a->panel()->sheetWindow());
    EXPECT_EQ(&other, a->panel()->parentWidget());
    a->cancelPanel();

    // Going back matters beyond the check: a panel still parented to the local window would be
    // destroyed with it at the end of the test.
    EXPECT_EQ(&other, a->setOtherMainWindow(m_window.get()));
    a->showPanel();
    EXPECT_EQ(m_window.get(), a->panel()->sheetWindow());
    a->cancelPanel();
}

TEST_F(TWPanelControllerTest, APanelWithoutDelegateIsAnInternalInconsistency)
{
    TWPanel lonely;
    lonely.setObjectName("Lonely");
    try {
        // The missing delegate is detected before anything is shown, so the panel stays hidden
        // after the exception.
        a->doShowPanel(&lonely);
        FAIL() << "no exception";
    } catch (const fe::InternalInconsistency& e) {
        EXPECT_EQ("panel Lonely must have a delegate to use with TWPanelController", e.reason());
        EXPECT_NE(std::string::npos, e.file().find("TWPanelController.cpp"));
    }
    EXPECT_FALSE(lonely.isVisible());
}

TEST_F(TWPanelControllerTest, AHookThatThrowsIsShownAndTheSheetStillEnds)
{
    a->m_throwOnEnd = true;
    a->showPanel();
    a->closePanel();
    EXPECT_EQ("", visiblePanels());
    // The exception does not escape closePanel(): it becomes an alert with the reason as message,
    // the exception's name below it and one OK button.
    EXPECT_EQ((QStringList{"disk I/O error", "SQLite Exception", "OK"}), m_seam->texts());
}

TEST_F(TWPanelControllerTest, AnyOtherCodeCountsAsNotOk)
{
    a->showPanel();
    // Only code 1 counts as OK. Here 5 is reported to the hook as NO, but is kept unchanged as the
    // return code.
    a->panel()->done(5);
    EXPECT_EQ(QStringList{"A.aboutToEnd(NO, visible)"}, m_log);
    EXPECT_EQ(5, a->panel()->lastReturnCode());
}

TEST_F(TWPanelControllerTest, EditStartsEditingColumnZeroOfTheSelectedRowWithItsTextSelected)
{
    a->edit();  // no list view: nothing
    TWTestList list({{"rent", fe::Decimal(1)}, {"salary", fe::Decimal(2)}});
    PXGeneralTableView table(a->panel());
    table.setTableModel(&list.model());
    table.setArrayController(&list.controller());
    a->setListView(&table);
    a->showPanel();
    // Selecting index 1 makes "salary" the row to edit; column 0 is where edit() opens the editor.
    list.controller().setSelectionIndex(1);
    a->edit();
    EXPECT_EQ(1, table.editedRow());
    EXPECT_EQ(0, table.editedColumn());
    auto* editor = table.findChild<QLineEdit*>();
    ASSERT_NE(nullptr, editor);
    // With the whole text selected, typing replaces the old name.
    EXPECT_EQ("salary", editor->selectedText().toStdString());
}

TEST_F(TWPanelControllerTest, AWindowDestroyedWithItsSheetsUpTakesThemAlong)
{
    auto window = std::make_unique<QWidget>();
    window->show();
    // No controller owns these two panels; as children of the window they are deleted by it.
    auto* shown = new TWPanel(window.get());
    auto* waiting = new TWPanel(window.get());
    shown->beginSheet(window.get(), nullptr);
    waiting->beginSheet(window.get(), nullptr);
    ASSERT_TRUE(shown->isVisible());
    ASSERT_TRUE(waiting->isWaitingForWindow());
    // One sheet is visible and one still queued when the window goes. Nothing is checked
    // afterwards: the test is that the destruction runs through without a crash.
    window.reset();
}

}  // namespace
