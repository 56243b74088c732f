/*
 * Builds a message box from an alert whose texts contain HTML tags and checks that both are shown
 * literally.
 */
#include "TWQtInteraction.h"

#include <QLabel>
#include <QMessageBox>
#include <memory>

#include "TWAppTest.h"

namespace {

using TWQtInteractionTest = TWAppTest;

TEST_F(TWQtInteractionTest, AlertTextsThatLookLikeMarkupStayPlainText)
{
    TWAlert alert;
    alert.messageText = QStringLiteral("Sync with <b>Anna's</b> <img src=\"file:///etc/passwd\">?");
    alert.informativeText = QStringLiteral("<a href=\"x\">device</a>");
    std::unique_ptr<QMessageBox> box(TWQtInteraction::makeMessageBox(nullptr, alert));
    EXPECT_EQ(Qt::PlainText, box->textFormat());
    bool sawMessage = false;
    bool sawInformative = false;
    // The informative text has its own label, so its format is checked separately. The two flags
    // matter because a loop that matched no label would otherwise pass.
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == alert.messageText) sawMessage = true;
        if (label->text() == alert.informativeText) {
            sawInformative = true;
            EXPECT_EQ(Qt::PlainText, label->textFormat());
        }
    }
    EXPECT_TRUE(sawMessage);
    EXPECT_TRUE(sawInformative);
}

} // namespace
