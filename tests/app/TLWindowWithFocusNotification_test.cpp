/*
 * Checks that a panel tells its delegate about a successful change of focus, and stays silent when
 * the change is refused.
 */
#include "TLWindowWithFocusNotification.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "TWAppTest.h"
#include "TWPanelDelegate.h"

namespace {

using TLWindowWithFocusNotificationTest = TWAppTest;

TEST_F(TLWindowWithFocusNotificationTest, TheDelegateHearsEachChangeOfFocus)
{
    struct Delegate : TWPanelDelegate {
        void windowDidChangeFocus(TWPanel* panel) override { ++changes; }
        int changes = 0;
    } delegate;
    TLWindowWithFocusNotification panel;
    auto* first = new QLineEdit;
    auto* second = new QLineEdit;
    auto* layout = new QVBoxLayout(&panel);
    layout->addWidget(first);
    layout->addWidget(second);
    panel.setDelegate(&delegate);
    panel.show();
    panel.activateWindow();
    processEvents();
    // Showing and activating the panel may already move the focus, so the count starts here.
    int before = delegate.changes;

    EXPECT_TRUE(panel.makeFirstResponder(second));
    EXPECT_EQ(second, panel.focusWidget());
    EXPECT_EQ(before + 1, delegate.changes);

    // A widget outside the panel cannot take its focus: the call returns false and the count
    // stands still.
    QLineEdit elsewhere;
    EXPECT_FALSE(panel.makeFirstResponder(&elsewhere));
    EXPECT_EQ(before + 1, delegate.changes);
    panel.setDelegate(nullptr);
}

}  // namespace
