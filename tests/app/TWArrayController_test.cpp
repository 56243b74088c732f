#include "TWArrayController.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "TWTestTables.h"

namespace {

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

    controller.setSelectedObjects({&list.row(2)});  // rent
    QSignalSpy selectionChanges(&controller, &TWArrayControllerBase::selectionChanged);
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

    controller.setSelectionIndex(1);
    controller.removeObject(&list.row(2));  // the selected rent: the row where it was, clamped
    EXPECT_EQ("groceries", list.arrangedNames());
    EXPECT_EQ(std::vector<int>{0}, controller.selectionIndexes());

    controller.setFilter({});
    TWTestRow extra{"car", fe::Decimal(-12)};
    controller.addObject(&extra);
    EXPECT_EQ("groceries,Salary,Bonus,car", list.arrangedNames());
    EXPECT_EQ(std::vector<int>{3}, controller.selectionIndexes());

    controller.setSelectsInsertedObjects(false);
    controller.setAvoidsEmptySelection(false);
    controller.setSelectionIndexes({});
    controller.removeObject(&extra);
    EXPECT_TRUE(controller.selectionIndexes().empty());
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
    EXPECT_EQ(QVariant(), model.objectValue("nosuchkey", 0));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    EXPECT_TRUE(model.setData(model.index(0, 0), "food"));
    EXPECT_EQ("food", list.row(0).name);
}

TEST(TWTableModel, ColumnsAreAddedAtTheRightEndAndFoundByIdentifier)
{
    TWTestList list;
    TWTableModel& model = list.model();
    model.addTableColumn({.identifier = "memo", .title = "Memo"});
    EXPECT_EQ(2, model.columnWithIdentifier("memo"));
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
    model.headerClicked(1);  // amount
    EXPECT_EQ("rent,groceries,Salary,Bonus", list.arrangedNames());
    model.headerClicked(0);  // name first, amount second
    ASSERT_EQ(2u, model.sortDescriptors().size());
    EXPECT_EQ("name", model.sortDescriptors()[0].key);
    EXPECT_EQ("amount", model.sortDescriptors()[1].key);
    EXPECT_EQ("Bonus,groceries,rent,Salary", list.arrangedNames());
    model.headerClicked(0);
    EXPECT_FALSE(model.sortDescriptors()[0].ascending);
    EXPECT_EQ("Salary,rent,groceries,Bonus", list.arrangedNames());
    EXPECT_EQ(2u, model.sortDescriptors().size());
}

}  // namespace
