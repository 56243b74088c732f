/*
 * Checks the table view through what a user would see or do: it renders the viewport and reads
 * pixels, sends key and mouse events, and compares the result with the list's model and
 * controller. Each test builds a TWTestList and passes it to makeTable(), which wires up and shows
 * a table owned by the fixture. Selections are checked on both the view and the controller, since
 * the two are expected to agree. Settings that should apply from the start are stored before the
 * table is made.
 */
#include "PXGeneralTableView.h"

#include <QtTest/QTest>

#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include "FeException.h"
#include "PXGeneralTableViewDelegate.h"
#include "TLSingleEditTableView.h"
#include "TWAppTest.h"
#include "TWColorDefaults.h"
#include "TWDateFormatter.h"
#include "TWDisplayPreferences.h"
#include "TWGradientTableView.h"
#include "TWSystemColors.h"
#include "TWTestTables.h"

namespace {

// The rows are sorted neither by name nor by amount, so a sort always shows. By rising amount they
// become rent (-900), food (-40), salary (2500).
std::vector<TWTestRow> threeRows()
{
    return {{"rent", fe::Decimal(-900)}, {"salary", fe::Decimal(2500)}, {"food", fe::Decimal(-40)}};
}

class PXGeneralTableViewTest : public TWAppTest {
protected:
    // A 400 x 300 table whose two columns (220 px) leave a bare strip at the right for probes.
    template <class T = PXGeneralTableView>
    T* makeTable(TWTestList& list, bool fromInterface = true)
    {
        // The two routes differ: a table from fromInterface() picks up row colours and follows the
        // preferences, while one made with new has no custom row colours and keeps its money
        // format. Tests that need the second kind pass false.
        T* table = fromInterface ? PXGeneralTableView::fromInterface<T>() : new T;
        m_tables.emplace_back(table);
        table->setTableModel(&list.model());
        table->setArrayController(&list.controller());
        // The model and controller are set before awakeFromNib(), so a column that a test added to
        // the list beforehand is already there when the table sets itself up.
        table->awakeFromNib();
        table->resize(400, 300);
        table->show();
        // Lets the pending show and resize events run, so that row positions and viewport sizes
        // are final when a test reads them.
        processEvents();
        return table;
    }
    // Reads the colour five pixels from the right edge at height y. The columns end at 220 of
    // about 400 pixels, so no cell text or grid content of a column can disturb the reading.
    static QColor probe(PXGeneralTableView* table, int y)
    {
        QImage image = table->viewport()->grab().toImage();
        return image.pixelColor(image.width() - 5, y);
    }
    // Allows each channel to be off by 2, which absorbs rounding in painting and blending; alpha
    // is not compared.
    static bool near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    }
    void TearDown() override
    {
        // The tables are deleted before the base class tears down, so no widget is left over when
        // the test environment goes.
        m_tables.clear();
        TWAppTest::TearDown();
    }

    std::vector<std::unique_ptr<PXGeneralTableView>> m_tables;
};

TEST_F(PXGeneralTableViewTest, RowHeightIsAtLeast22AndFollowsTheFontRule)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);

    QFont small("DejaVu Sans");
    small.setPointSizeF(9);
    table->setFont(small);
    EXPECT_EQ(22.0f, table->rowHeight());
    // The full height adds 2 to the row height, here 22 + 2 = 24, and the header's section size
    // has to match it for rows to be placed at that pitch.
    EXPECT_EQ(24.0f, table->fullRowHeight());
    EXPECT_EQ(24, table->verticalHeader()->defaultSectionSize());

    QFont large("DejaVu Sans");
    large.setPointSizeF(36);
    table->setFont(large);
    QFontMetricsF metrics(large);
    // The additions keep this grouping and are done in float, because the result is compared
    // exactly further down and another order could round differently.
    float glyphs = static_cast<float>(metrics.leading()) + (static_cast<float>(metrics.ascent()) + static_cast<float>(metrics.descent()));
    // At 36 points the rule adds a quarter of the size and a half, so 9 + 0.5 = 9.5 on top of the
    // glyph height.
    float expected = static_cast<float>(glyphs + 0.25 * 36 + 0.5);
    // Makes sure that the font rule, and not the minimum of 22, decides the height in this half of
    // the test.
    EXPECT_GT(expected, 22.0f);
    EXPECT_EQ(expected, table->rowHeight());
    EXPECT_EQ(std::lround(expected + 2.0f), table->rowPitch());
    EXPECT_EQ(table->rowPitch(), table->rowViewportPosition(1) - table->rowViewportPosition(0));
}

TEST_F(PXGeneralTableViewTest, RowColourBandsReachBelowTheLastRow)
{
    TWColorDefaults::setColor(defaults(), Qt::red, "rowColor");
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    int pitch = table->rowPitch();
    // Only whole bands are counted, so each probe at the middle of a band stays inside the
    // viewport. Even bands are white and odd ones red, counted from the top, which makes band 5
    // red although the last row is row 2.
    int bands = table->viewport()->height() / pitch;
    ASSERT_GT(bands, 6);  // well past the three rows
    for (int band = 0; band < bands; ++band) {
        SCOPED_TRACE(band);
        QColor expected = band % 2 == 0 ? QColor(Qt::white) : QColor(Qt::red);
        EXPECT_TRUE(near(expected, probe(table, band * pitch + pitch / 2))) << probe(table, band * pitch + pitch / 2).name().toStdString();
    }
}

TEST_F(PXGeneralTableViewTest, WithoutARowColourTheSystemsAlternatingColoursAreUsed)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    std::vector<QColor> system = TWSystemColors::alternatingRowBackgroundColors();
    ASSERT_TRUE(table->customAlternatingRowColors().has_value());
    EXPECT_EQ(system, *table->customAlternatingRowColors());
    // Band 5 lies below the three rows and is odd, so it shows the second system colour.
    EXPECT_TRUE(near(system[1], probe(table, table->rowPitch() * 5 + 3)));
}

TEST_F(PXGeneralTableViewTest, AnUnfocusedSelectionWithoutRoundingIsTheBlendedColour)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    table->setUseGradientSelection(true);
    table->setRoundedSelections(false);
    list.controller().setSelectionIndex(1);
    table->setFocus();
    // Without real focus the colour read next would be the unfocused one, and the later check that
    // the two differ would mean nothing.
    ASSERT_TRUE(table->hasTableFocus());
    int pitch = table->rowPitch();
    // The middle of row 1, the selected one: with a pitch of 24 this is y = 36. The same point is
    // probed again after the focus has gone.
    QColor focused = probe(table, pitch + pitch / 2);
    table->clearFocus();
    ASSERT_FALSE(table->hasTableFocus());

    QColor blended = TWSystemColors::blended(TWSystemColors::secondarySelectedControlColor(), 0.15,
                                             TWSystemColors::alternateSelectedControlColor());
    EXPECT_TRUE(near(blended, table->secondaryColor()));
    EXPECT_FALSE(near(blended, focused));
    EXPECT_TRUE(near(blended, probe(table, pitch + pitch / 2))) << probe(table, pitch + pitch / 2).name().toStdString();
    // Row 0 is not selected and must not take the selection colour, which shows that the fill
    // stays within its own row.
    EXPECT_FALSE(near(blended, probe(table, pitch / 2)));
    // The selected row's last pixel line is left to the background (height reduced by one).
    EXPECT_FALSE(near(blended, probe(table, 2 * pitch - 1)));

    // With the highlight colour switched off, the secondary colour is no longer blended and equals
    // the system's plain one.
    table->setUseHighlightColorInBackground(false);
    EXPECT_TRUE(near(TWSystemColors::secondarySelectedControlColor(), table->secondaryColor()));
}

TEST_F(PXGeneralTableViewTest, SelectionImagesAreCachedGradientsClippedWhenRounded)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    QImage square = table->highlightImage();
    EXPECT_EQ(table->rowPitch() - 1, square.height());
    // Copies of one QImage share a cache key, so equal keys show that the second call returned the
    // stored image and did not paint a new one.
    EXPECT_EQ(square.cacheKey(), table->highlightImage().cacheKey());
    QColor alternate = TWSystemColors::alternateSelectedControlColor();
    // The start colour (lighter) at the bottom edge, the end colour (darker) at the top.
    EXPECT_GT(square.pixelColor(20, square.height() - 1).lightness(), square.pixelColor(20, 0).lightness());
    // Row 0 of a QImage is its top line, so this checks the darker end colour.
    EXPECT_TRUE(near(TWSystemColors::shadowed(alternate, 0.19), square.pixelColor(20, 0)));
    EXPECT_EQ(255, square.pixelColor(0, 0).alpha());

    table->setRoundedSelections(true);
    QImage rounded = table->highlightImage();
    // Changing the rounding must discard the cached image; otherwise the square one would be
    // handed out again.
    EXPECT_NE(square.cacheKey(), rounded.cacheKey());
    // Rounding leaves the corner fully transparent while the centre stays opaque. The secondary
    // image is clipped in the same way.
    EXPECT_EQ(0, rounded.pixelColor(0, 0).alpha());
    EXPECT_EQ(255, rounded.pixelColor(rounded.width() / 2, rounded.height() / 2).alpha());
    EXPECT_EQ(0, table->secondaryHighlightImage().pixelColor(0, 0).alpha());
}

TEST_F(PXGeneralTableViewTest, ColourMisuseRaisesTheFixedTexts)
{
    TWTestList list;
    PXGeneralTableView* table = makeTable(list, false);
    // A table made in code starts without custom colours, so the same check after setRowColors()
    // shows that the single colour was ignored and not that an old pair survived.
    EXPECT_FALSE(table->customAlternatingRowColors().has_value());
    // Returns the text of the raised exception, or "(nothing)" when none came, so a missing
    // exception fails with a readable difference. Exceptions of another type are not caught here.
    auto reason = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const fe::InternalInconsistency& e) {
            return e.reason();
        }
        return "(nothing)";
    };
    EXPECT_EQ("This implementation of custom alternating row colors needs two row colors.",
              reason([&] { table->setCustomAlternatingRowColors(std::vector<QColor>{Qt::red}); }));
    table->setRowColors({Qt::red});  // the preferences path ignores it
    EXPECT_FALSE(table->customAlternatingRowColors().has_value());
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    // The HSV colour is the only wrong one in this call. In the next, the start is plain RGB
    // white, so the check gets past it to the CMYK end colour.
    EXPECT_EQ("Start color must be converted to device color space before use.",
              reason([&] { PXGeneralTableView::gradientFillInRect(painter, QRectF(0, 0, 10, 10), QColor::fromHsv(10, 10, 10), Qt::white); }));
    EXPECT_EQ("End color must be converted to device color space before use.",
              reason([&] { PXGeneralTableView::gradientFillInRect(painter, QRectF(0, 0, 10, 10), QColor(Qt::white), QColor::fromCmyk(1, 1, 1, 1)); }));
}

TEST_F(PXGeneralTableViewTest, TheGradientBlendIsStraight)
{
    // The start components below the end ones are where the other formula went wrong.
    QColor start = QColor::fromRgbF(0.2f, 0.8f, 0.5f, 1.0f);
    QColor end = QColor::fromRgbF(0.6f, 0.4f, 0.5f, 0.0f);
    // Halfway, each component is the mean of both ends: red (0.2 + 0.6) / 2 = 0.4, green (0.8 +
    // 0.4) / 2 = 0.6, and alpha falls from 1 to 0.5. The tolerance covers QColor's storage of
    // components as integers.
    QColor middle = PXGeneralTableView::blendTableColors(start, end, 0.5);
    EXPECT_NEAR(0.4, middle.redF(), 1e-3);
    EXPECT_NEAR(0.6, middle.greenF(), 1e-3);
    EXPECT_NEAR(0.5, middle.blueF(), 1e-3);
    EXPECT_NEAR(0.5, middle.alphaF(), 1e-3);
}

TEST_F(PXGeneralTableViewTest, ReturnInASingleEditTableStaysOnTheRow)
{
    struct Case {
        bool singleEdit;
        bool editingAfter;
        int rowAfter;
    } cases[] = {{true, false, 1}, {false, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.singleEdit ? "single edit" : "general");
        TWTestList list(threeRows());
        PXGeneralTableView* table = c.singleEdit ? makeTable<TLSingleEditTableView>(list) : makeTable(list);
        table->activateWindow();
        table->selectRowIndexes({1});
        table->editColumn(0, 1, true);
        auto* editor = table->findChild<QLineEdit*>();
        ASSERT_NE(nullptr, editor);
        // The editor opens with its whole text selected, so the typed "wage" replaces "salary"
        // instead of being added to it.
        EXPECT_EQ(editor->text(), editor->selectedText());
        QTest::keyClicks(editor, "wage");
        QTest::keyClick(editor, Qt::Key_Return);
        processEvents();
        EXPECT_EQ("wage", list.row(1).name);
        // editedRow() is -1 when no editor is open, which is the expected answer for the
        // single-edit table.
        EXPECT_EQ(c.editingAfter ? c.rowAfter : -1, table->editedRow());
        EXPECT_EQ(c.rowAfter, table->currentIndex().row());
        EXPECT_EQ(std::vector<int>{c.rowAfter}, list.controller().selectionIndexes());
    }
}

// Answers both questions with flags the test can switch, and stores each text movement as
// movement, column, row in that order.
class RecordingDelegate : public PXGeneralTableViewDelegate {
public:
    bool tableViewShouldHandleKeyDown(PXGeneralTableView*, QKeyEvent*) override { return handleKeys; }
    bool tableViewShouldAllowTextMovement(PXGeneralTableView*, int movement, int column, int row) override
    {
        movements.push_back({movement, column, row});
        return allowMovement;
    }
    bool handleKeys = true;
    bool allowMovement = true;
    std::vector<std::array<int, 3>> movements;
};

TEST_F(PXGeneralTableViewTest, TheDelegateCanRefuseKeysAndTextMovement)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    RecordingDelegate delegate;
    table->setDelegate(&delegate);
    table->selectRowIndexes({0});
    table->setFocus();

    // The same key is sent twice: refused, it leaves the selection on row 0; allowed, it moves it
    // to row 1. The second press proves that the first would have had an effect.
    delegate.handleKeys = false;
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(std::vector<int>{0}, list.controller().selectionIndexes());
    delegate.handleKeys = true;
    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(std::vector<int>{1}, list.controller().selectionIndexes());

    delegate.allowMovement = false;
    table->editColumn(0, 1, true);
    auto* editor = table->findChild<QLineEdit*>();
    ASSERT_NE(nullptr, editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    processEvents();
    // The delegate must be asked exactly once, with the cell being left. After the refusal no
    // editor opens elsewhere and the current row stays 1.
    ASSERT_EQ(1u, delegate.movements.size());
    EXPECT_EQ((std::array<int, 3>{PXGeneralTableView::kTabTextMovement, 0, 1}), delegate.movements[0]);
    EXPECT_EQ(-1, table->editedRow());
    EXPECT_EQ(1, table->currentIndex().row());
}

TEST_F(PXGeneralTableViewTest, ARightClickKeepsAMultiSelectionHoldingTheRow)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    // Both tables use the same list and so share one selection, which lets the two kinds of table
    // be compared from the same starting point.
    TWGradientTableView* gradient = makeTable<TWGradientTableView>(list);
    QMenu menu;
    table->setMenu(&menu);
    int pitch = table->rowPitch();

    list.controller().setSelectionIndexes({0, 1});
    // This point is in row 1, part of the selection {0, 1}, so both rows stay selected. The next
    // click is in row 2, outside it, and selects that row alone.
    EXPECT_EQ(&menu, table->menuForEvent(QPoint(10, pitch + 3)));
    EXPECT_EQ((std::vector<int>{0, 1}), list.controller().selectionIndexes());
    table->menuForEvent(QPoint(10, 2 * pitch + 3));
    EXPECT_EQ(std::vector<int>{2}, list.controller().selectionIndexes());

    list.controller().setSelectionIndexes({0, 1});
    gradient->menuForEvent(QPoint(10, pitch + 3));
    // The gradient table differs here: the same click inside the selection reduces it to the
    // clicked row.
    EXPECT_EQ(std::vector<int>{1}, list.controller().selectionIndexes());
}

TEST_F(PXGeneralTableViewTest, ADateColumnGetsTheShortDateFormat)
{
    TWTestList list;
    list.model().addTableColumn({.identifier = "date", .title = "Date"});
    PXGeneralTableView* table = makeTable(list);
    // The list brings two columns of its own, so the added date column has index 2. The formatter
    // was not given by the test and must have been supplied while the table was set up.
    auto* formatter = dynamic_cast<TWDateFormatter*>(list.model().tableColumn(2).formatter.get());
    ASSERT_NE(nullptr, formatter);
    EXPECT_EQ(QLocale::ShortFormat, formatter->style());
    EXPECT_EQ(table->tableModel(), &list.model());
}

TEST_F(PXGeneralTableViewTest, MoneyColumnsFollowShowDecimalsThroughTheNotification)
{
    TWTestList list({{"rent", *fe::Decimal::parse("1234.5")}});
    PXGeneralTableView* table = makeTable(list);
    // The text is read from the model, so the table made in code needs a list of its own to show a
    // format separate from the first.
    TWTestList codeList({{"rent", *fe::Decimal::parse("1234.5")}});
    makeTable(codeList, false);  // made in code: does not follow the preferences
    EXPECT_EQ("$1,234.50", list.model().stringValue(1, 0).toStdString());

    defaults().setBool("showDecimals", false);
    TWDisplayPreferences::postPrefsChanged();
    // Without decimals 1234.5 becomes 1,235, so a half is rounded up here and not to the even
    // 1,234.
    EXPECT_EQ("$1,235", list.model().stringValue(1, 0).toStdString());
    EXPECT_EQ("$1,234.50", codeList.model().stringValue(1, 0).toStdString());
    EXPECT_EQ(table->font().family(), TWDisplayPreferences::preferredFont().family());
}

TEST_F(PXGeneralTableViewTest, ADoubleClickOutsideAnEditableCellSendsTheDoubleAction)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    int sent = 0;
    int rowWhenSent = -1;
    table->setDoubleAction([&] {
        ++sent;
        // The row is read while the action runs, which shows that it is already set when the
        // action is called and not only afterwards.
        rowWhenSent = table->clickedRow();
    });
    int pitch = table->rowPitch();
    // x = 150 falls in column 1, and 4 pixels below two pitches is in row 2, the values checked
    // below.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(150, 2 * pitch + 4));  // amount: not editable
    EXPECT_EQ(1, sent);
    EXPECT_EQ(2, rowWhenSent);
    EXPECT_EQ(1, table->clickedColumn());
    // A click first, as a real double click begins with one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(20, pitch + 4));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(20, pitch + 4));  // name: edits
    // The count stays at 1: a double click on an editable cell opens the editor and does not send
    // the action too.
    EXPECT_EQ(1, sent);
    EXPECT_EQ(1, table->editedRow());
}

TEST_F(PXGeneralTableViewTest, AHeaderClickSortsByThatColumnFirst)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    QHeaderView* header = table->horizontalHeader();
    // Mouse events go to the header's viewport, and the point is taken 10 pixels inside the
    // section to stay away from its resize edge.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 10, 5));
    EXPECT_EQ("rent,food,salary", list.arrangedNames());
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(1, header->sortIndicatorSection());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 10, 5));
    // A second click on the same column reverses the order: 2500, -40, -900.
    EXPECT_EQ("salary,food,rent", list.arrangedNames());
    EXPECT_EQ(Qt::DescendingOrder, header->sortIndicatorOrder());
}

TEST_F(PXGeneralTableViewTest, TheViewAndTheControllerShareOneSelection)
{
    TWTestList list(threeRows());
    PXGeneralTableView* table = makeTable(list);
    table->selectRowIndexes({0, 2});
    EXPECT_EQ((std::vector<int>{0, 2}), list.controller().selectionIndexes());
    list.controller().setSelectionIndex(1);
    EXPECT_EQ(std::vector<int>{1}, table->selectedRowIndexes());
    // A new arrangement keeps the selected object selected in the view.
    list.model().headerClicked(1);
    EXPECT_EQ("rent,food,salary", list.arrangedNames());
    // The selected object is salary; sorting by amount moves it from index 1 to index 2, and the
    // view's selection has to follow it there.
    EXPECT_EQ(std::vector<int>{2}, table->selectedRowIndexes());
}

}  // namespace
