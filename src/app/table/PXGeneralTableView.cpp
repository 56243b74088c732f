/*
 * Draws and drives a row-selecting table whose row bands and selection highlight are painted by
 * the view itself, beneath the cells. A paint goes through background, highlight and then Qt's
 * cells, whose item delegate leaves out Qt's own selection fill when the gradient selection is on.
 * Selection is mirrored between Qt's selection model and an array controller, with one flag
 * stopping each side from answering the other. Preference changes arrive by notification and end
 * in the font, colour and decimals setters, which recompute the row height and drop the cached
 * highlight images where these depend on them. A table delegate, where set, can veto keys and
 * editor movement and shape drags.
 */
#include "PXGeneralTableView.h"

#include <cmath>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include "FeException.h"
#include "PXGeneralTableViewDelegate.h"
#include "TWObjectArrayController.h"
#include "TWDateFormatter.h"
#include "TWDisplayPreferences.h"
#include "TWExceptionGuard.h"
#include "TWSystemColors.h"

namespace {

// Draws cells as the view's own delegate does, except that with the gradient selection the view
// has already painted the selected rows: the cells then draw only their text, in the highlighted
// colour while the table has the focus. No cell draws a focus frame.
class PXTableItemDelegate : public QStyledItemDelegate {
public:
    // The table is also the QObject parent, so it deletes this delegate and m_table stays valid
    // for the delegate's whole life.
    explicit PXTableItemDelegate(PXGeneralTableView* table) : QStyledItemDelegate(table), m_table(table) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills in the palette and text first; the changes below would be
        // overwritten if they came before it.
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
        // Clearing State_Selected keeps the style from filling the cell over the highlight already
        // painted. The style then picks the ordinary text colour, so the highlighted one is put in
        // its place, except where the model supplies its own ForegroundRole colour.
        if (m_table->usesGradientSelection() && (option->state & QStyle::State_Selected)) {
            option->state &= ~QStyle::State_Selected;
            if (m_table->hasTableFocus() && !index.data(Qt::ForegroundRole).isValid())
                option->palette.setColor(QPalette::Text, option->palette.color(QPalette::HighlightedText));
        }
    }

private:
    PXGeneralTableView* m_table;
};

// Folds the table's drag mask into Qt's three actions. Generic, private and move all become
// MoveAction, so a mask of copy and generic gives Copy and Move, and a mask with none of these
// bits gives no action.
Qt::DropActions dropActionsFor(unsigned mask)
{
    Qt::DropActions actions;
    if (mask & PXGeneralTableView::kDragOperationCopy) actions |= Qt::CopyAction;
    if (mask & PXGeneralTableView::kDragOperationLink) actions |= Qt::LinkAction;
    if (mask & (PXGeneralTableView::kDragOperationGeneric | PXGeneralTableView::kDragOperationPrivate |
                PXGeneralTableView::kDragOperationMove))
        actions |= Qt::MoveAction;
    return actions;
}

// Not an exact inverse of dropActionsFor: a move that was offered because of the generic or
// private bit comes back as kDragOperationMove.
unsigned operationFor(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return PXGeneralTableView::kDragOperationCopy;
    case Qt::LinkAction: return PXGeneralTableView::kDragOperationLink;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return PXGeneralTableView::kDragOperationMove;
    default: return PXGeneralTableView::kDragOperationNone;
    }
}

// Each end is a single Bézier curve whose control points lie 2 outside the rectangle. At half
// height the left curve reaches x = radius / 4 - 1.5, which is exactly 0 for a radius of 6; a
// larger radius stays inside the edge and a smaller one goes past it.
QPainterPath roundedOutline(double width, double height, double radius)
{
    QPainterPath path;
    path.moveTo(radius, 0);
    path.cubicTo(-2, -2, -2, height + 2, radius, height);
    path.lineTo(width - radius, height);
    path.cubicTo(width + 2, height + 2, width + 2, -2, width - radius, 0);
    path.closeSubpath();
    return path;
}

}  // namespace

PXGeneralTableView::PXGeneralTableView(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new PXTableItemDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    // Qt's built-in sorting stays off because header clicks go to the model's headerClicked; with
    // both on, one click would sort twice.
    setSortingEnabled(false);
    setDragEnabled(false);
    // Every row has the one height: the header never measures rows, so the row count costs nothing.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Without this the style's minimum section size would override a smaller row height given to
    // setRowHeight.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The table paints its own background (the row bands reach the bottom of the view).
    viewport()->setAutoFillBackground(false);

    // The guard wraps the call because an exception must not travel out of a slot into Qt's event
    // handling. Clicks before a model is set do nothing.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        TWExceptionGuard::run([&] {
            if (m_tableModel) m_tableModel->headerClicked(column);
        });
    });
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (m_headerMenu) m_headerMenu->popup(horizontalHeader()->mapToGlobal(position));
    });

    m_secondaryColor = TWSystemColors::blended(TWSystemColors::secondarySelectedControlColor(), 0.15,
                                               TWSystemColors::alternateSelectedControlColor());
    // The member colour and the header settings are in place by now; this first call sets the
    // pitch used by painting before any font or preference is loaded.
    setRowHeight(rowHeightForFont(font()));
}

PXGeneralTableView::~PXGeneralTableView()
{
    // The base class destructors still run after this one, and a signal from the model or the
    // selection model would then reach a slot of an object already partly destroyed.
    for (const QMetaObject::Connection& c : m_modelConnections) disconnect(c);
}

// Applies the stored preferences once, then listens for later changes. setShowDecimals works on
// the model's column formatters and returns at once without a model, so the model has to be set
// earlier for the decimals setting to take effect here.
void PXGeneralTableView::loadFromInterface()
{
    setFont(TWDisplayPreferences::preferredFont());
    setShowDecimals(TWDisplayPreferences::showDecimals());
    setRowColors(TWDisplayPreferences::rowColors());
    m_prefsObserver = fe::NotificationCenter::defaultCenter().addObserver(
        TWDisplayPreferences::kAppPrefsChanged, nullptr,
        [this](const fe::Notification& notification) { appPrefsChanged(notification); });
}

// Gives the "date" column a short date format. It needs the model to be set already and leaves a
// table without that column alone.
void PXGeneralTableView::awakeFromNib()
{
    if (m_tableModel && m_tableModel->columnWithIdentifier("date") >= 0)
        m_tableModel->setFormatter("date", std::make_shared<TWDateFormatter>(QLocale::ShortFormat));
}

// Replaces the model together with the connections made to the previous one. A null model leaves
// the view with no connections to any model.
void PXGeneralTableView::setTableModel(TWTableModel* model)
{
    for (const QMetaObject::Connection& c : m_modelConnections) disconnect(c);
    m_modelConnections.clear();
    m_tableModel = model;
    // setModel gives the view a new selection model, so the selectionChanged connection below has
    // to be made after it; made before, it would listen to the old one.
    setModel(model);
    if (!model) return;
    m_modelConnections.push_back(connect(model, &TWTableModel::sortDescriptorsChanged, this, &PXGeneralTableView::updateSortIndicator));
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::columnsInserted, this,
                                         [this](const QModelIndex&, int first, int last) { columnsInserted(first, last); }));
    // Qt clears the selection model on a reset without emitting selectionChanged, so the
    // controller keeps its selection and it is put back from there.
    m_modelConnections.push_back(connect(model, &QAbstractItemModel::modelReset, this, &PXGeneralTableView::applyControllerSelection));
    m_modelConnections.push_back(connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                         &PXGeneralTableView::pushSelectionToController));
    // Columns that the model already has will send no columnsInserted signal, so their widths are
    // applied by hand.
    if (model->columnCount() > 0) columnsInserted(0, model->columnCount() - 1);
    updateSortIndicator();
}

// Hands the controller to the current model as well, then shows its selection. setTableModel does
// not pass on a controller held earlier, so the model is set first. With null, the old controller
// is disconnected and the visible selection stays as it is.
void PXGeneralTableView::setArrayController(TWArrayControllerBase* controller)
{
    if (m_arrayController) disconnect(m_arrayController, nullptr, this, nullptr);
    m_arrayController = controller;
    if (m_tableModel) m_tableModel->setArrayController(controller);
    if (!controller) return;
    connect(controller, &TWArrayControllerBase::selectionChanged, this, &PXGeneralTableView::applyControllerSelection);
    applyControllerSelection();
    updateSortIndicator();
}

void PXGeneralTableView::columnsInserted(int first, int last)
{
    // Copies the width stored for each new column to its header section; both ends of the range
    // are included.
    for (int c = first; c <= last && m_tableModel; ++c) horizontalHeader()->resizeSection(c, m_tableModel->tableColumn(c).width);
}

// Shows the arrow for the primary sort descriptor only, on the first column whose prototype has
// the same key. The direction comes from the active descriptor, not from the prototype. The arrow
// is hidden when nothing is sorted or no column carries the key.
void PXGeneralTableView::updateSortIndicator()
{
    if (!m_tableModel || m_tableModel->sortDescriptors().empty()) {
        horizontalHeader()->setSortIndicatorShown(false);
        return;
    }
    const TWSortDescriptor& first = m_tableModel->sortDescriptors().front();
    for (int c = 0; c < m_tableModel->columnCount(); ++c) {
        const auto& prototype = m_tableModel->tableColumn(c).sortDescriptorPrototype;
        if (prototype && prototype->key == first.key) {
            horizontalHeader()->setSortIndicatorShown(true);
            horizontalHeader()->setSortIndicator(c, first.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            return;
        }
    }
    horizontalHeader()->setSortIndicatorShown(false);
}

// Copies the controller's selection into the view. m_syncingSelection is set meanwhile, so the
// selectionChanged this causes makes pushSelectionToController return early instead of writing the
// same rows back.
void PXGeneralTableView::applyControllerSelection()
{
    if (!m_arrayController || !selectionModel() || m_syncingSelection) return;
    m_syncingSelection = true;
    QItemSelection selection;
    const std::vector<int>& rows = m_arrayController->selectionIndexes();
    int lastColumn = model() ? model()->columnCount() - 1 : -1;
    if (lastColumn >= 0) {
        // Neighbouring rows are joined into one range to keep the selection small: rows 2, 3, 4, 7
        // become the ranges 2 to 4 and 7 to 7. This relies on ascending order; unordered rows
        // would still be selected, only in more ranges.
        for (size_t i = 0; i < rows.size();) {
            size_t j = i;
            while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
            selection.select(model()->index(rows[i], 0), model()->index(rows[j], lastColumn));
            i = j + 1;
        }
    }
    // An empty controller selection arrives here as an empty QItemSelection, and ClearAndSelect
    // then deselects everything.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty() && lastColumn >= 0)
        selectionModel()->setCurrentIndex(model()->index(rows.front(), std::max(0, currentIndex().column())),
                                          QItemSelectionModel::NoUpdate);
    m_syncingSelection = false;
}

// The opposite direction of applyControllerSelection, under the same flag: the controller's own
// selectionChanged, emitted while it takes the rows, is ignored here.
void PXGeneralTableView::pushSelectionToController()
{
    if (!m_arrayController || m_syncingSelection) return;
    m_syncingSelection = true;
    m_arrayController->setSelectionIndexes(selectedRowIndexes());
    m_syncingSelection = false;
}

// ---- Appearance

float PXGeneralTableView::rowHeightForFont(const QFont& font)
{
    QFontMetricsF metrics(font);
    // A font set in pixels has no point size and Qt answers -1, so the size is converted at 96
    // pixels to the inch: 16 pixels count as 12 points.
    double pointSize = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    float layoutLineHeight = static_cast<float>(metrics.lineSpacing());
    float leading = static_cast<float>(metrics.leading());
    float ascender = static_cast<float>(metrics.ascent());
    // Qt gives the descent as a positive number, while the formula subtracts a negative descender.
    // With ascent 11, descent 3, no leading and 12 points, glyphs is 14 and rule is 14 + 3 + 0.5 =
    // 17.5.
    float descender = -static_cast<float>(metrics.descent());
    // The first two terms in single precision, the size terms in double, the sum rounded to single.
    float glyphs = leading + (ascender - descender);
    float rule = static_cast<float>(glyphs + 0.25 * pointSize + 0.5);
    return std::max({kMinimumRowHeight, layoutLineHeight, rule});
}

// Sets the font and lets the row height follow it, which replaces a height given earlier to
// setRowHeight.
void PXGeneralTableView::setFont(const QFont& font)
{
    QTableView::setFont(font);
    setRowHeight(rowHeightForFont(font));
}

void PXGeneralTableView::setUserFont() { setFont(TWDisplayPreferences::userFont(TWDisplayPreferences::kDefaultFontSize)); }

// The whole-pixel distance from one row to the next, used by the header, the bands, the highlight
// and the drag image alike so that they line up. A full height of 19.5 gives 20. The minimum of 1
// also keeps the band calculation from dividing by zero.
int PXGeneralTableView::rowPitch() const { return std::max(1, static_cast<int>(std::lround(m_fullRowHeight))); }

void PXGeneralTableView::setRowHeight(float rowHeight)
{
    // The height without spacing is kept apart from the full one, so setIntercellSpacing can
    // compute the sum anew without adding spacing twice.
    m_rowHeight = rowHeight;
    m_fullRowHeight = rowHeight + static_cast<float>(m_intercellSpacing.height());
    verticalHeader()->setDefaultSectionSize(rowPitch());
    // The highlight images are one pitch high less a pixel, and painting compares only their
    // width, so a change of height has to drop them here.
    dropCachedImages();
}

void PXGeneralTableView::setIntercellSpacing(QSizeF spacing)
{
    m_intercellSpacing = spacing;
    setRowHeight(m_rowHeight);
}

// Fewer than two colours are ignored and the present bands stay, which keeps a short preference
// list from reaching the assertion in setCustomAlternatingRowColors. Colours after the second are
// not used.
void PXGeneralTableView::setRowColors(const std::vector<QColor>& colors)
{
    if (colors.size() < 2) return;
    setCustomAlternatingRowColors(colors);
}

void PXGeneralTableView::update(TWFormatter* formatter, bool showDecimals) { TWFormatter::update(formatter, showDecimals); }

// The formatters belong to the model's columns, so the model is asked to redraw once all of them
// are changed. Columns without a formatter are passed over.
void PXGeneralTableView::setShowDecimals(bool showDecimals)
{
    if (!m_tableModel) return;
    for (const TWTableColumn& column : m_tableModel->tableColumns())
        if (column.formatter) update(column.formatter.get(), showDecimals);
    m_tableModel->redrawAll();
}

// Applies one set of preferences. Without a font the user font at the default size is used, and
// the row height is recomputed either way.
void PXGeneralTableView::updateForPrefs(const std::optional<QFont>& font, const std::vector<QColor>& rowColors, bool showDecimals)
{
    setRowColors(rowColors);
    if (font)
        setFont(*font);
    else
        setUserFont();
    setShowDecimals(showDecimals);
    viewport()->update();
}

void PXGeneralTableView::appPrefsChanged(const fe::Notification& notification)
{
    const fe::Dictionary& info = notification.userInfo;
    // A key missing from the notification is read as the null value, so a partial notification
    // still goes through updateForPrefs with all three settings.
    auto value = [&](const char* key) -> const fe::Value& {
        auto it = info.find(key);
        return it == info.end() ? fe::nullValue() : it->second;
    };
    updateForPrefs(TWDisplayPreferences::fontFromValue(value("font")), TWDisplayPreferences::colorsFromValue(value("rowColors")),
                   value("showDecimals").toBool());
}

// Two or more colours turn the bands on and the first becomes the colour of row 0. No value turns
// them off and forgets both colours.
void PXGeneralTableView::setCustomAlternatingRowColors(const std::optional<std::vector<QColor>>& colors)
{
    if (colors) {
        FE_ASSERT(colors->size() >= 2, "This implementation of custom alternating row colors needs two row colors.");
        m_lightCellColor = (*colors)[0];
        m_darkCellColor = (*colors)[1];
        m_useCustomAlternatingRowColors = true;
    } else {
        m_useCustomAlternatingRowColors = false;
        m_lightCellColor = QColor();
        m_darkCellColor = QColor();
    }
    redrawVisible();
}

std::optional<std::vector<QColor>> PXGeneralTableView::customAlternatingRowColors() const
{
    // Answers the stored colours even while the bands are switched off, because
    // setUseCustomAlternatingRowColors changes only the flag.
    if (!m_lightCellColor.isValid() || !m_darkCellColor.isValid()) return std::nullopt;
    return std::vector<QColor>{m_lightCellColor, m_darkCellColor};
}

void PXGeneralTableView::setUseCustomAlternatingRowColors(bool use)
{
    m_useCustomAlternatingRowColors = use;
    redrawVisible();
}

void PXGeneralTableView::setRoundedSelections(bool rounded)
{
    m_roundedSelections = rounded;
    // The rounded outline is part of the cached picture, so a picture made with the other setting
    // cannot be reused.
    dropCachedImages();
    redrawVisible();
}

void PXGeneralTableView::setUseGradientSelection(bool use)
{
    m_useGradientSelection = use;
    redrawVisible();
}

void PXGeneralTableView::setUseHighlightColorInBackground(bool use)
{
    m_useHighlightColorInBackground = use;
    systemColorsChanged();
}

// Recomputes the colour of a selection without focus and drops both images, which have the old
// system colours painted into them. It runs on a palette change and when the highlight setting
// changes.
void PXGeneralTableView::systemColorsChanged()
{
    QColor secondary = TWSystemColors::secondarySelectedControlColor();
    m_secondaryColor = m_useHighlightColorInBackground
                           ? TWSystemColors::blended(secondary, 0.15, TWSystemColors::alternateSelectedControlColor())
                           : secondary;
    dropCachedImages();
    redrawVisible();
}

void PXGeneralTableView::dropCachedImages()
{
    m_highlightImage = QImage();
    m_secondaryHighlightImage = QImage();
}

void PXGeneralTableView::redrawVisible()
{
    // A hidden view needs no request, as Qt paints it in full when it is shown.
    if (isVisible()) viewport()->update();
}

// ---- Dragging

void PXGeneralTableView::setDraggingSourceOperationMask(unsigned mask, bool isLocal)
{
    (isLocal ? m_localOperation : m_externalOperation) = mask;
}

// Sets both masks at once. startDrag offers the local one.
void PXGeneralTableView::setDraggingSourceOperationMaskForLocal(unsigned local, unsigned external)
{
    m_localOperation = local;
    m_externalOperation = external;
}

// Drags the selected rows as one picture. Qt's suggested actions are ignored because the operation
// masks decide. Nothing starts without a selection or when the model supplies no data.
void PXGeneralTableView::startDrag(Qt::DropActions)
{
    QModelIndexList indexes = selectedIndexes();
    if (indexes.isEmpty() || !model()) return;
    QMimeData* data = model()->mimeData(indexes);
    if (!data) return;
    std::vector<int> rows = selectedRowIndexes();
    std::vector<int> columns;
    for (int c = 0; c < model()->columnCount(); ++c) columns.push_back(c);

    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    QRect rowsRect;
    // The rectangles are united in viewport coordinates and then cut to the visible part, so rows
    // scrolled out of sight do not enlarge the picture. Unselected rows between two selected ones
    // do fall inside it.
    for (int row : rows) rowsRect |= QRect(0, rowViewportPosition(row), viewport()->width(), rowPitch());
    rowsRect &= viewport()->rect();
    // The hot spot is the pointer measured from the picture's corner, which keeps the picture
    // under the pointer: with the rows starting at y = 40 and the pointer at y = 47 it is 7. The
    // delegate gets its address and may move it.
    QPoint position = viewport()->mapFromGlobal(QCursor::pos()) - rowsRect.topLeft();
    std::optional<QPixmap> image;
    if (m_delegate) image = m_delegate->tableViewDragImageForSelectedRows(this, rows, columns, &position, rowsRect.size());
    drag->setPixmap(image ? *image : viewport()->grab(rowsRect));
    drag->setHotSpot(position);
    // Qt has no slide-back animation; the delegate is asked all the same, as it may count on it.
    if (m_delegate) m_delegate->tableViewShouldSlidebackDragImage(this);

    // A drag does not know its destination here, so the local mask is offered; with modifier keys
    // ignored it is the one action, else the platform may pick any of them.
    Qt::DropActions actions = dropActionsFor(m_localOperation);
    if (actions == Qt::IgnoreAction) return;
    // Move is preferred to copy, and copy to link. A mask of copy and move offers both with move
    // as default; with modifier keys ignored, move alone is offered.
    Qt::DropAction preferred = actions & Qt::MoveAction ? Qt::MoveAction : (actions & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    Qt::DropAction result = drag->exec(m_ignoreModKeysInDrag ? Qt::DropActions(preferred) : actions, preferred);
    // exec returns only when the drag is over, and IgnoreAction means that no target took it. The
    // pointer is therefore read now, to tell the delegate where it was let go and whether that was
    // inside the table.
    if (result == Qt::IgnoreAction && m_delegate) {
        QPoint end = QCursor::pos();
        bool inside = viewport()->rect().contains(viewport()->mapFromGlobal(end));
        m_delegate->tableViewDragFailed(this, operationFor(result), end, inside);
    }
}

// ---- Focus, keys, clicks, menus

bool PXGeneralTableView::hasTableFocus() const { return isActiveWindow() && m_isFirstResponder; }

void PXGeneralTableView::focusInEvent(QFocusEvent* event)
{
    // Set before the base class runs, so whatever it triggers already sees the table as focused.
    m_isFirstResponder = true;
    QTableView::focusInEvent(event);
    viewport()->update();
}

void PXGeneralTableView::focusOutEvent(QFocusEvent* event)
{
    // The cell editor inside the table keeps the table first responder.
    QWidget* now = QApplication::focusWidget();
    // Qt has already moved the focus when this event arrives, so focusWidget is the new owner. If
    // that is a widget inside the table, the selection keeps its focused look while a cell is
    // edited.
    m_isFirstResponder = now && now != this && isAncestorOf(now);
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void PXGeneralTableView::keyPressEvent(QKeyEvent* event)
{
    if (m_delegate) {
        // Starts as true so that a delegate that throws leaves the key to the normal handling. A
        // refused key is ignored rather than accepted, which lets Qt offer it to the parent
        // widget.
        bool handle = true;
        TWExceptionGuard::run([&] { handle = m_delegate->tableViewShouldHandleKeyDown(this, event); });
        if (!handle) {
            event->ignore();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void PXGeneralTableView::mousePressEvent(QMouseEvent* event)
{
    QPoint position = event->position().toPoint();
    // Recorded before the base class handles the press, because that may change the selection and
    // its listeners can then read the clicked cell. Below the last row or beyond the last column
    // the value is -1.
    m_clickedRow = rowAt(position.y());
    m_clickedColumn = columnAt(position.x());
    QTableView::mousePressEvent(event);
}

void PXGeneralTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPoint position = event->position().toPoint();
    m_clickedRow = rowAt(position.y());
    m_clickedColumn = columnAt(position.x());
    QModelIndex index = indexAt(position);
    // An editable cell leaves the double click to Qt, which opens its editor. Anywhere else the
    // double action runs if there is one, also on empty space, where m_clickedRow is -1.
    bool editable = index.isValid() && (model()->flags(index) & Qt::ItemIsEditable);
    if (m_doubleAction && !editable) {
        TWExceptionGuard::run(m_doubleAction);
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

QMenu* PXGeneralTableView::menuForEvent(QPoint position)
{
    int row = rowAt(position.y());
    // A click on an unselected row selects that row alone, so the menu acts on what was clicked. A
    // click on a selected row keeps a multiple selection, and one on empty space changes nothing.
    if (row >= 0 && !selectionModel()->isRowSelected(row, rootIndex())) selectRowIndexes({row});
    return m_menu;
}

void PXGeneralTableView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = nullptr;
    TWExceptionGuard::run([&] { menu = menuForEvent(event->pos()); });
    if (menu) menu->popup(event->globalPos());
    // Accepted even when there is no menu, so the event does not go on to a parent that might show
    // its own.
    event->accept();
}

void PXGeneralTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) systemColorsChanged();
}

// ---- Editing

void PXGeneralTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Translates Qt's hint into a text movement, which the delegate can judge and
    // textDidEndEditing carries out. With Qt's standard item delegate, Return arrives as
    // SubmitModelCache and Escape as RevertModelCache.
    int movement = kOtherTextMovement;
    switch (hint) {
    case QAbstractItemDelegate::EditNextItem: movement = kTabTextMovement; break;
    case QAbstractItemDelegate::EditPreviousItem: movement = kBacktabTextMovement; break;
    case QAbstractItemDelegate::SubmitModelCache: movement = kReturnTextMovement; break;
    case QAbstractItemDelegate::RevertModelCache: movement = kCancelTextMovement; break;
    case QAbstractItemDelegate::NoHint: movement = kOtherTextMovement; break;
    }
    QModelIndex edited = currentIndex();
    if (m_delegate) {
        bool allow = true;
        TWExceptionGuard::run([&] { allow = m_delegate->tableViewShouldAllowTextMovement(this, movement, edited.column(), edited.row()); });
        if (!allow) {
            // A refusal stops only the movement: the editor still closes, and the focus returns to
            // the table instead of going to another cell.
            endEditing(editor, QAbstractItemDelegate::NoHint);
            setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    textDidEndEditing(editor, movement);
}

void PXGeneralTableView::endEditing(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The qualified call goes straight to Qt's version; an unqualified closeEditor would enter the
    // override again, which itself ends here.
    QTableView::closeEditor(editor, hint);
}

void PXGeneralTableView::textDidEndEditing(QWidget* editor, int movement)
{
    QModelIndex edited = currentIndex();
    switch (movement) {
    case kReturnTextMovement: {
        // The old editor is closed before the next one opens. Return moves down within the column,
        // from row 4 to row 5, and edits there if that cell is editable; after the last row, or at
        // a read-only cell, the table takes the focus.
        endEditing(editor, QAbstractItemDelegate::NoHint);
        QModelIndex next = edited.isValid() ? model()->index(edited.row() + 1, edited.column()) : QModelIndex();
        if (next.isValid() && (model()->flags(next) & Qt::ItemIsEditable)) {
            selectRowIndexes({next.row()});
            editColumn(next.column(), next.row(), true);
        } else {
            setFocus(Qt::OtherFocusReason);
        }
        break;
    }
    case kTabTextMovement: endEditing(editor, QAbstractItemDelegate::EditNextItem); break;
    case kBacktabTextMovement: endEditing(editor, QAbstractItemDelegate::EditPreviousItem); break;
    case kCancelTextMovement: endEditing(editor, QAbstractItemDelegate::RevertModelCache); break;
    default: endEditing(editor, QAbstractItemDelegate::NoHint); break;
    }
}

void PXGeneralTableView::commitEditing()
{
    if (state() != EditingState) return;
    // The editor of a cell is a child of the viewport; it has the focus while it edits.
    QWidget* editor = QApplication::focusWidget();
    // If the focus is elsewhere, for example because another window is active, a visible direct
    // child of the viewport is taken as the editor.
    if (!editor || !viewport()->isAncestorOf(editor)) {
        editor = nullptr;
        for (QWidget* child : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) editor = child;
    }
    if (!editor) return;
    // The text has to go to the model before the editor is closed, since closing it with NoHint
    // does not store anything.
    commitData(editor);
    endEditing(editor, QAbstractItemDelegate::NoHint);
}

// Takes the column before the row. A position outside the model is ignored.
void PXGeneralTableView::editColumn(int column, int row, bool selectText)
{
    if (!model()) return;
    QModelIndex index = model()->index(row, column);
    if (!index.isValid()) return;
    // NoUpdate moves the current cell without touching the selection, so callers select the row
    // themselves where they want that.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    edit(index);
    if (!selectText) return;
    // Selecting the text works for line edits only; an editor of another kind opens as it is.
    if (auto* editor = qobject_cast<QLineEdit*>(indexWidget(index) ? indexWidget(index) : QApplication::focusWidget()))
        editor->selectAll();
}

// ---- Selection by row

std::vector<int> PXGeneralTableView::selectedRowIndexes() const
{
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
    // Ranges come in the order they were selected, and one row can lie in several ranges that
    // cover different columns. Ranges 5 to 6 and 2 to 2 thus give 2, 5, 6, ascending and without
    // repeats as the run search in applyControllerSelection likes them.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int PXGeneralTableView::selectedRow() const
{
    std::vector<int> rows = selectedRowIndexes();
    // With several rows selected this is the topmost one, not the current or the last clicked.
    return rows.empty() ? -1 : rows.front();
}

// Selects whole rows, skipping numbers outside the model. An empty list clears the selection
// unless extend is set, in which case nothing changes.
void PXGeneralTableView::selectRowIndexes(const std::vector<int>& rows, bool extend)
{
    if (!model() || !selectionModel()) return;
    QItemSelection selection;
    int lastColumn = std::max(0, model()->columnCount() - 1);
    for (int row : rows)
        if (row >= 0 && row < model()->rowCount()) selection.select(model()->index(row, 0), model()->index(row, lastColumn));
    selectionModel()->select(selection, (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                            QItemSelectionModel::Rows);
    // The first row as given, not the lowest, becomes current, in the column that was current
    // before.
    if (!rows.empty() && rows.front() >= 0 && rows.front() < model()->rowCount())
        selectionModel()->setCurrentIndex(model()->index(rows.front(), std::max(0, currentIndex().column())),
                                          QItemSelectionModel::NoUpdate);
}

void PXGeneralTableView::deselectAll()
{
    if (selectionModel()) selectionModel()->clearSelection();
}

// ---- Drawing

void PXGeneralTableView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own, because Qt allows
        // only one active painter on a widget. What is painted here lies under the cells.
        QPainter painter(viewport());
        drawBackgroundInClipRect(painter, event->rect());
        highlightSelectionInClipRect(painter, event->rect());
    }
    QTableView::paintEvent(event);
}

void PXGeneralTableView::drawBackgroundInClipRect(QPainter& painter, const QRect& clip)
{
    painter.fillRect(clip, palette().brush(QPalette::Base));
    if (!m_useCustomAlternatingRowColors || !m_lightCellColor.isValid() || !m_darkCellColor.isValid()) return;
    // Bands in table coordinates, band 0 at the first row, on down to the bottom of the view
    // whether or not rows are there.
    int pitch = rowPitch();
    // Adding the scroll offset ties each colour to its row, so bands move with the rows. With a
    // pitch of 20, an offset of 50 and a clip from 0 to 99, bands 2 to 7 are drawn, band 2
    // starting at y = -10.
    int offset = verticalOffset();
    int first = std::max(0, (clip.top() + offset) / pitch);
    int last = (clip.bottom() + offset) / pitch;
    for (int band = first; band <= last; ++band) {
        QRect rect(0, band * pitch - offset, viewport()->width(), pitch);
        if (rect.intersects(clip)) painter.fillRect(rect, band % 2 == 0 ? m_lightCellColor : m_darkCellColor);
    }
}

// Columns may be wider than the view or leave space at its right; the larger width makes the
// highlight cover both cases.
int PXGeneralTableView::contentWidth() const { return std::max(viewport()->width(), horizontalHeader()->length()); }

void PXGeneralTableView::highlightSelectionInClipRect(QPainter& painter, const QRect& clip)
{
    if (!m_useGradientSelection || !model() || !selectionModel() || model()->rowCount() == 0) return;
    bool focus = hasTableFocus();
    int width = contentWidth();
    // The images are as wide as the content, so a resized view or column makes them stale.
    if (!m_highlightImage.isNull() && m_highlightImage.width() != width) dropCachedImages();
    if (!m_secondaryHighlightImage.isNull() && m_secondaryHighlightImage.width() != width) dropCachedImages();
    int firstRow = rowAt(clip.top());
    // rowAt answers -1 where there is no row. At the top this falls back to the first row and at
    // the bottom to the last, so a clip reaching below the rows still covers the rows in it.
    if (firstRow < 0) firstRow = 0;
    int lastRow = rowAt(clip.bottom());
    if (lastRow < 0) lastRow = model()->rowCount() - 1;
    int pitch = rowPitch();
    for (int row = firstRow; row <= lastRow; ++row) {
        if (!selectionModel()->isRowSelected(row, rootIndex())) continue;
        // One pixel less than the pitch leaves a line of background between neighbouring selected
        // rows. The negative horizontal offset makes the highlight scroll sideways with the
        // columns.
        QRect rect(-horizontalOffset(), rowViewportPosition(row), width, pitch - 1);
        if (!rect.intersects(clip)) continue;
        if (focus)
            painter.drawImage(rect.topLeft(), highlightImage());
        else if (m_roundedSelections)
            painter.drawImage(rect.topLeft(), secondaryHighlightImage());
        else
            painter.fillRect(rect, m_secondaryColor);
    }
}

// Paints one row's highlight, to be reused for each selected row. The version without focus is
// always clipped to the rounded outline, the focused one only with rounded selections. What lies
// outside the outline stays transparent and lets the row bands show through.
QImage PXGeneralTableView::makeSelectionImage(bool highlight)
{
    int width = contentWidth();
    int height = std::max(1, rowPitch() - 1);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF rect(0, 0, width, height);
    // The corner radius is a third of the full row height, so 18 gives 6.
    if (!highlight || m_roundedSelections) painter.setClipPath(roundedOutline(width, height, m_fullRowHeight / 3.0));
    if (highlight) {
        QColor alternate = TWSystemColors::alternateSelectedControlColor();
        painter.fillRect(rect, alternate);
        gradientFillInRect(painter, rect, TWSystemColors::highlighted(alternate, 0.25).toRgb(),
                           TWSystemColors::shadowed(alternate, 0.19).toRgb());
    } else {
        painter.fillRect(rect, m_secondaryColor);
    }
    return image;
}

QImage PXGeneralTableView::highlightImage()
{
    // Built on first use after dropCachedImages. Returning the QImage by value is cheap, as Qt
    // shares the pixels.
    if (m_highlightImage.isNull()) m_highlightImage = makeSelectionImage(true);
    return m_highlightImage;
}

QImage PXGeneralTableView::secondaryHighlightImage()
{
    if (m_secondaryHighlightImage.isNull()) m_secondaryHighlightImage = makeSelectionImage(false);
    return m_secondaryHighlightImage;
}

// Mixes each channel, alpha included, on a straight line: t = 0 gives start, t = 1 gives end, and
// a red going from 0.2 to 0.6 is 0.3 at t = 0.25.
QColor PXGeneralTableView::blendTableColors(const QColor& start, const QColor& end, double t)
{
    auto mix = [t](float s, float e) { return static_cast<float>(s + (e - s) * static_cast<float>(t)); };
    return QColor::fromRgbF(mix(start.redF(), end.redF()), mix(start.greenF(), end.greenF()), mix(start.blueF(), end.blueF()),
                            mix(start.alphaF(), end.alphaF()));
}

// Fills from start at the bottom edge to end at the top. Both colours must already be in RGB form,
// which is why makeSelectionImage calls toRgb on them. The painter's settings are saved and put
// back for the caller.
void PXGeneralTableView::gradientFillInRect(QPainter& painter, const QRectF& rect, const QColor& start, const QColor& end)
{
    FE_ASSERT(start.spec() == QColor::Rgb, "Start color must be converted to device color space before use.");
    FE_ASSERT(end.spec() == QColor::Rgb, "End color must be converted to device color space before use.");
    // Two stops make Qt's interpolation the straight blend of blendTableColors.
    QLinearGradient gradient(rect.bottomLeft(), rect.topLeft());
    gradient.setColorAt(0.0, blendTableColors(start, end, 0.0));
    gradient.setColorAt(1.0, blendTableColors(start, end, 1.0));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect, gradient);
    painter.restore();
}
