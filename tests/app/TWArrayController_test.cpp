/*
 * Checks how an array controller and a table model arrange, filter, select and edit rows. The
 * first tests use plain rows and compare the arranged names and selection indexes after every
 * change. The model tests read cells through the data source and formatter, and sort by header
 * clicks. The fixture at the end links a controller of shared dictionaries, a model and a real
 * table view in both directions, so a change in the controller can be observed in the table's
 * selection and editor. Its tests also need the alert answers and the main queue that the test
 * drives by hand.
 */
#include "TWArrayController.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QUndoStack>

#include "TWAppTest.h"
#include "TWTestTables.h"
#include "TWUndoManager.h"

namespace {

// Salary and Bonus tie at 2500, which makes a second sort key or the content order visible. The
// mixed capitals separate case-sensitive from case-insensitive order.
std::vector<TWTestRow> household()
{
    return {{"groceries", fe::Decimal(-40)}, {"Salary", fe::Decimal(2500)}, {"rent", fe::Decimal(-900)},
            {"Bonus", fe::Decimal(2500)}};
}

TEST(TWArrayController, SortDescriptorsArrangeTheContentAndTheSelectionFollowsItsObjects)
{
    TWTestList list(household());
    auto& controller = list.controller();
    EXPECT_EQ("groceries,Salary,rent,Bonus", list.arrangedNames());
    EXPECT_EQ(std::vector<int>{0}, controller.selectionIndexes());  // avoids an empty selection

    // The selection is held by object: rent sits at index 2 here and at index 3 after the sort
    // below, which costs exactly one selectionChanged.
    controller.setSelectedObjects({&list.row(2)});  // rent
    QSignalSpy selectionChanges(&controller, &TWArrayControllerBase::selectionChanged);
    // Amount descending puts the two 2500 rows first, and the name key breaks their tie, so Bonus
    // precedes Salary although the content has them the other way round.
    controller.setSortDescriptors({{"amount", false}, {"name", true, TWSortDescriptor::Comparison::CaseInsensitiveCompare}});
    EXPECT_EQ("Bonus,Salary,groceries,rent", list.arrangedNames());
    EXPECT_EQ(std::vector<int>{3}, controller.selectionIndexes());
    EXPECT_EQ(1, selectionChanges.count());
    ASSERT_EQ(1u, controller.selectedObjects().size());
    EXPECT_EQ("rent", controller.selectedObjects()[0]->name);

    controller.setSortDescriptors({{"name", true, TWSortDescriptor::Comparison::Compare}});
    EXPECT_EQ("Bonus,Salary,groceries,rent", list.arrangedNames());  // case-sensitive: capitals first
}

TEST(TWArrayController, FilterRemovalAndInsertionKeepASensibleSelection)
{
    TWTestList list(household());
    auto& controller = list.controller();
    controller.setFilter([](TWTestRow* const& row) { return row->amount.isNegative(); });
    EXPECT_EQ("groceries,rent", list.arrangedNames());

    // Indexes count arranged rows, so 1 means rent in the filtered list, not Salary from the
    // content. Once rent is gone one row is left, and index 1 is clamped to 0.
    controller.setSelectionIndex(1);
    controller.removeObject(&list.row(2));  // the selected rent: the row where it was, clamped
    EXPECT_EQ("groceries", list.arrangedNames());
    EXPECT_EQ(std::vector<int>{0}, controller.selectionIndexes());

    // An empty filter lets the positive rows back in. The controller holds a pointer to the local
    // row added next, and the later removeObject takes it out before that row's lifetime ends.
    controller.setFilter({});
    TWTestRow extra{"car", fe::Decimal(-12)};
    controller.addObject(&extra);
    EXPECT_EQ("groceries,Salary,Bonus,car", list.arrangedNames());
    EXPECT_EQ(std::vector<int>{3}, controller.selectionIndexes());

    controller.setSelectsInsertedObjects(false);
    // This has to be off before the selection is emptied, because otherwise the controller keeps a
    // row selected, as the first test shows with index 0.
    controller.setAvoidsEmptySelection(false);
    controller.setSelectionIndexes({});
    controller.removeObject(&extra);
    EXPECT_TRUE(controller.selectionIndexes().empty());
    // Three rows remain, so valid indexes are 0 to 2: 7 and -2 are dropped and the repeated 1
    // counts once.
    controller.setSelectionIndexes({7, 1, 1, -2});
    EXPECT_EQ(std::vector<int>{1}, controller.selectionIndexes());
}

TEST(TWTableModel, CellsComeFromTheDataSourceThroughTheColumnsFormatter)
{
    TWTestList list(household());
    TWTableModel& model = list.model();
    EXPECT_EQ(4, model.rowCount());
    EXPECT_EQ(2, model.columnCount());
    EXPECT_EQ("$2,500.00", model.data(model.index(1, 1)).toString().toStdString());
    EXPECT_EQ("-$40.00", model.data(model.index(0, 1)).toString().toStdString());
    EXPECT_EQ("groceries", model.objectValue("name", 0).toString().toStdString());
    // An unknown key yields an invalid QVariant instead of failing.
    EXPECT_EQ(QVariant(), model.objectValue("nosuchkey", 0));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    // The edit goes through to the row object itself, not to a copy kept by the model.
    EXPECT_TRUE(model.setData(model.index(0, 0), "food"));
    EXPECT_EQ("food", list.row(0).name);
}

TEST(TWTableModel, ColumnsAreAddedAtTheRightEndAndFoundByIdentifier)
{
    TWTestList list;
    TWTableModel& model = list.model();
    model.addTableColumn({.identifier = "memo", .title = "Memo"});
    EXPECT_EQ(2, model.columnWithIdentifier("memo"));
    // Removing a column shifts the later ones left: amount moves from 1 to 0 and memo from 2 to 1.
    // A second removal finds nothing and returns false, and adding name again puts it last.
    EXPECT_TRUE(model.removeTableColumn("name"));
    EXPECT_FALSE(model.removeTableColumn("name"));
    EXPECT_EQ(-1, model.columnWithIdentifier("name"));
    EXPECT_EQ(0, model.columnWithIdentifier("amount"));
    EXPECT_EQ(1, model.columnWithIdentifier("memo"));
    model.addTableColumn({.identifier = "name", .title = "Name"});
    EXPECT_EQ(2, model.columnWithIdentifier("name"));
    EXPECT_EQ("Name", model.headerData(2, Qt::Horizontal).toString().toStdString());
}

TEST(TWTableModel, AHeaderClickPutsItsColumnFirstAndASecondClickReversesIt)
{
    TWTestList list(household());
    TWTableModel& model = list.model();
    // Ascending by amount, the tied Salary and Bonus keep their content order.
    model.headerClicked(1);  // amount
    EXPECT_EQ("rent,groceries,Salary,Bonus", list.arrangedNames());
    // The clicked column moves to the front and the earlier key stays behind it as tie-breaker.
    // Names compare without regard to case here, since groceries comes before Salary.
    model.headerClicked(0);  // name first, amount second
    ASSERT_EQ(2u, model.sortDescriptors().size());
    EXPECT_EQ("name", model.sortDescriptors()[0].key);
    EXPECT_EQ("amount", model.sortDescriptors()[1].key);
    EXPECT_EQ("Bonus,groceries,rent,Salary", list.arrangedNames());
    // Clicking the leading column flips its direction in place, so there are still two descriptors
    // and not a duplicate for name.
    model.headerClicked(0);
    EXPECT_FALSE(model.sortDescriptors()[0].ascending);
    EXPECT_EQ("Salary,rent,groceries,Bonus", list.arrangedNames());
    EXPECT_EQ(2u, model.sortDescriptors().size());
}

TEST(TWTableModel, AStyledValueBringsItsTextColourAndAlignmentWhateverTheColumnsFormatter)
{
    struct Styled : TWTableDataSource {
        int numberOfRows() const override { return 2; }
        QVariant objectValue(const std::string&, int row) const override
        {
            // Row 0 sets the flag that the model turns into red text. Row 1 leaves it off and gets
            // an invalid foreground.
            return QVariant::fromValue(TLStyledValue{row ? "$5.00" : "-$5.00", row == 0});
        }
    } source;
    TWTableModel model;
    model.addTableColumn({.identifier = "balance", .formatter = std::make_shared<TWNumberFormatter>()});
    model.setDataSource(&source);
    EXPECT_EQ("-$5.00", model.data(model.index(0, 0)).toString().toStdString());
    EXPECT_EQ(QColor(Qt::red), model.data(model.index(0, 0), Qt::ForegroundRole).value<QColor>());
    EXPECT_FALSE(model.data(model.index(1, 0), Qt::ForegroundRole).isValid());
    EXPECT_EQ(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter),
              model.data(model.index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>());
}

// The editable list of plain rows: dictionaries whose "name" shows in the table.
class TWArrayControllerEditing : public TWAppTest {
protected:
    class NamedRows : public TWArrayController<> {
    public:
        NamedRows()
            : TWArrayController<>([](const std::shared_ptr<fe::Dictionary>& row, const std::string& key) -> QVariant {
                  // A value that is not a string becomes an invalid QVariant, so the cell has no
                  // text.
                  const fe::Value& value = (*row)[key];
                  return value.string() ? QString::fromStdString(*value.string()) : QVariant();
              },
              [](std::shared_ptr<fe::Dictionary>& row, const QVariant& value, const std::string& key) {
                  (*row)[key] = value.toString().toStdString();
                  return true;
              })
        {
        }
        // A new row gets "Untitled" under these keys, including memo, which has no column in the
        // table.
        std::vector<std::string> keys() const override { return {"name", "memo"}; }
        // Records what the controller hands over on deletion. It removes nothing itself; the
        // controller takes the rows out of its own content.
        void removeTargets(const std::vector<std::shared_ptr<fe::Dictionary>>& objects) override { targets = objects; }
        std::vector<std::shared_ptr<fe::Dictionary>> targets;
    };

    void SetUp() override
    {
        TWAppTest::SetUp();
        // The window is the table's Qt parent and deletes it, so the fixture has no delete of its
        // own.
        table = new PXGeneralTableView(&window);
        model.addTableColumn({.identifier = "name", .title = "Name", .editable = true});
        table->setTableModel(&model);
        rows.setTableView(table);
        table->setArrayController(&rows);
        rows.setContent({row("rent"), row("food")});
    }
    static std::shared_ptr<fe::Dictionary> row(const std::string& name)
    {
        return std::make_shared<fe::Dictionary>(fe::Dictionary{{"name", name}});
    }

    QWidget window;
    PXGeneralTableView* table = nullptr;
    TWTableModel model;
    NamedRows rows;
};

TEST_F(TWArrayControllerEditing, AddMakesAnUntitledRowSelectsItAndEditsItsFirstColumnOnTheNextTurn)
{
    window.show();
    rows.add();
    ASSERT_EQ(3, rows.count());
    ASSERT_EQ(1u, rows.selectedObjects().size());
    EXPECT_EQ(fe::Value("Untitled"), (*rows.selectedObjects()[0])["name"]);
    EXPECT_EQ(fe::Value("Untitled"), (*rows.selectedObjects()[0])["memo"]);
    // The row is added and selected at once, but its editor opens from the main queue, so nothing
    // is being edited until the pending work runs.
    EXPECT_EQ(-1, table->editedRow());
    fe::MainQueue::runPending();
    EXPECT_EQ(2, table->editedRow());
    EXPECT_EQ(0, table->editedColumn());
}

TEST_F(TWArrayControllerEditing, RemoveAsksFirstAndOnlyDeleteRemovesTheSelectionAndClearsTheUndoManager)
{
    QUndoStack* undo = TWUndoManager::forWindow(table);
    undo->push(new QUndoCommand("typing"));
    rows.setSelectionIndex(1);

    // The answer is an index into the alert's buttons, Cancel at 0 and Delete at 1. It must be
    // queued before remove(), which asks and acts on the reply within the call.
    m_seam->answerAlert(0);  // Cancel
    rows.remove();
    EXPECT_EQ(2, rows.count());
    EXPECT_EQ(1, undo->count());
    ASSERT_EQ(1u, m_seam->alerts().size());
    EXPECT_EQ("Are you sure you want to delete this item?", m_seam->alerts()[0].messageText);
    EXPECT_EQ((QStringList{"Cancel", "Delete"}), m_seam->alerts()[0].buttons);

    // This reference keeps the dictionary alive after its removal, so it can be compared with the
    // recorded targets.
    std::shared_ptr<fe::Dictionary> food = rows.arrangedObjects()[1];
    m_seam->answerAlert(1);  // Delete
    rows.remove();
    EXPECT_EQ(1, rows.count());
    EXPECT_EQ(std::vector{food}, rows.targets);
    EXPECT_EQ(0, undo->count());

    rows.setSelectionIndexes({});
    rows.remove();  // nothing selected: no question
    EXPECT_EQ(2u, m_seam->alerts().size());
}

TEST_F(TWArrayControllerEditing, EditAndRemoveMenuItemsNeedASelectedRow)
{
    rows.setSelectionIndexes({});
    EXPECT_FALSE(rows.canEdit());
    EXPECT_FALSE(rows.validateMenuItem("remove:"));
    EXPECT_FALSE(rows.validateMenuItem("edit:"));
    EXPECT_TRUE(rows.validateMenuItem("add:"));
    // Selecting in the controller moves the table's selection too, which is what enables both menu
    // items again.
    rows.selectObject(rows.arrangedObjects()[1]);
    EXPECT_EQ(std::vector<int>{1}, table->selectedRowIndexes());
    EXPECT_TRUE(rows.validateMenuItem("remove:"));
    EXPECT_TRUE(rows.validateMenuItem("edit:"));
}

TEST_F(TWArrayControllerEditing, ClosingTheWindowEndsEditingKeepsTheTextDeselectsAndClearsUndo)
{
    window.show();
    rows.setSelectionIndex(0);
    rows.edit();
    ASSERT_EQ(0, table->editedRow());
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(nullptr, editor);
    // The text so far exists in the line edit alone. Closing must commit it to the dictionary
    // before the editor goes away.
    editor->setText("gas");
    TWUndoManager::forWindow(table)->push(new QUndoCommand("typing"));

    // Fetched before closing, because the selection is empty afterwards.
    std::shared_ptr<fe::Dictionary> edited = rows.arrangedObjects()[0];
    rows.windowWillClose();
    EXPECT_EQ(-1, table->editedRow());
    EXPECT_EQ(fe::Value("gas"), (*edited)["name"]);
    EXPECT_TRUE(rows.selectionIndexes().empty());
    EXPECT_TRUE(table->selectedRowIndexes().empty());
    EXPECT_EQ(0, TWUndoManager::forWindow(table)->count());
}

}  // namespace
