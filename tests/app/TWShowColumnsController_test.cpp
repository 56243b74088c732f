/*
 * Tests the sheet that chooses the register's visible columns, using a real document and its main
 * window. Opening the sheet sets the checkboxes from the table; OK applies them to the table and
 * stores their indexes, and cancelling leaves both alone. Each test therefore compares the table's
 * columns and the stored list.
 */
#include "TWShowColumnsController.h"

#include <QCheckBox>

#include "TLDocumentTestSupport.h"
#include "TLMainWindow.h"
#include "TWInterfaceRegistry.h"
#include "TWPanel.h"
#include "TWTableModel.h"

namespace {

class TWShowColumnsControllerTest : public TLDocumentTest {
protected:
    void SetUp() override
    {
        TLDocumentTest::SetUp();
        // Stored before open() so that the document comes up with exactly these three columns.
        defaults().setObject(TLDesktopDocument::kEnabledColumnsKey, fe::Array{0, 4, 7});
        open();
        m_objects = TWInterfaceRegistry::standard().instantiate("TLDesktopDocument", document.get());
        document->mainWindow()->show();
        sheet = document->showColumnsController();
        ASSERT_NE(nullptr, sheet);
    }
    void TearDown() override
    {
        // Still empty if SetUp() failed before the interface was built.
        if (m_objects) m_objects->deleteAll();
        TLDocumentTest::TearDown();
    }
    std::vector<std::string> shownColumns() const
    {
        std::vector<std::string> ids;
        for (const TWTableColumn& column : document->transactionsTable()->tableModel()->tableColumns()) ids.push_back(column.identifier);
        return ids;
    }
    fe::Value storedColumns() { return defaults().objectForKey(TLDesktopDocument::kEnabledColumnsKey); }

    std::optional<TWInterfaceObjects> m_objects;
    TWShowColumnsController* sheet = nullptr;
};

TEST_F(TWShowColumnsControllerTest, TheSheetShowsThePresentColumnsAndOKAppliesTheChosenOnes)
{
    // Boxes left out of step with the table are set from it when the sheet opens.
    document->columnsMatrixCell(1)->setChecked(true);
    ASSERT_TRUE(document->performAction("editColumnsToShow:"));
    ASSERT_TRUE(sheet->panel()->isVisible());
    EXPECT_FALSE(document->columnsMatrixCell(1)->isChecked());
    EXPECT_TRUE(document->columnsMatrixCell(4)->isChecked());

    document->columnsMatrixCell(1)->setChecked(true);
    document->columnsMatrixCell(7)->setChecked(false);
    sheet->closePanel();
    EXPECT_FALSE(sheet->panel()->isVisible());
    // Unticking 7 removes payeeName and ticking 1 adds balance. The new column goes to the end of
    // the table, while the stored indexes are in ascending order, so the two lists do not run in
    // parallel.
    EXPECT_EQ((std::vector<std::string>{"realAmount", "date", "balance"}), shownColumns());
    EXPECT_EQ(fe::Value(fe::Array{0, 1, 4}), storedColumns());
}

TEST_F(TWShowColumnsControllerTest, CancelChangesNothing)
{
    sheet->showPanel();
    document->columnsMatrixCell(7)->setChecked(false);
    document->columnsMatrixCell(9)->setChecked(true);
    sheet->cancelPanel();
    EXPECT_EQ((std::vector<std::string>{"realAmount", "date", "payeeName"}), shownColumns());
    EXPECT_EQ(fe::Value(fe::Array{0, 4, 7}), storedColumns());
}

}  // namespace
