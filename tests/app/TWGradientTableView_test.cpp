/*
 * Renders the table off a grab of its viewport and checks pixel colours: near white in the top
 * row, the table's own gradientStartColor() in the bottom one, and something drawn over the
 * gradient near the bottom.
 */
#include "TWGradientTableView.h"

#include "TWAppTest.h"
#include "TWTestTables.h"

namespace {

using TWGradientTableViewTest = TWAppTest;

TEST_F(TWGradientTableViewTest, TheBackgroundRunsFromWhiteAtTheTopToGreenAtTheBottomUnderTheTitle)
{
    TWTestList list;
    std::unique_ptr<TWGradientTableView> table(PXGeneralTableView::fromInterface<TWGradientTableView>());
    table->setTableModel(&list.model());
    table->awakeFromNib();
    table->resize(400, 300);
    table->show();
    processEvents();
    QImage image = table->viewport()->grab().toImage();
    // Column 5 is far left of the centred title, so both samples read plain gradient.
    QColor top = image.pixelColor(5, 0);
    QColor bottom = image.pixelColor(5, image.height() - 1);
    QColor start = table->gradientStartColor();
    EXPECT_GE(top.green(), 250);
    EXPECT_GE(top.red(), 250);
    EXPECT_NEAR(start.red(), bottom.red(), 3);
    EXPECT_NEAR(start.green(), bottom.green(), 3);
    EXPECT_NEAR(start.blue(), bottom.blue(), 3);

    // The title image sits centred, 10 pixels above the bottom: its row differs from the plain
    // gradient beside it.
    int titleRow = image.height() - 10 - 30;
    // The scan covers 160 pixels around the centre and stops at the first one that differs from
    // column 5 in the same row.
    bool titleDrawn = false;
    for (int x = image.width() / 2 - 80; x < image.width() / 2 + 80 && !titleDrawn; ++x)
        titleDrawn = image.pixelColor(x, titleRow) != image.pixelColor(5, titleRow);
    EXPECT_TRUE(titleDrawn);
}

}  // namespace
