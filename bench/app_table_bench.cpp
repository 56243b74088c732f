// bench-links: tw_app
// Time to show a 100,000-row table offscreen, and to scroll it to its end. The table has the
// display preferences' font and row colours and three columns, one of them money.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include "FeUserDefaults.h"
#include "PXGeneralTableView.h"
#include "TWObjectArrayController.h"
#include "TWMetaTypes.h"
#include "TWNumberFormatter.h"
#include "TWQtApplication.h"
#include "TWTableModel.h"

namespace {

constexpr int kRows = 100000;

// The model is given the controller's address, so the controller is declared first: members are
// destroyed in reverse order, and the model goes before the controller it points to.
struct Fixture {
    Fixture()
        : controller([](const int& row, const std::string& key) -> QVariant {
              if (key == "payee") return QStringLiteral("Payee %1").arg(row % 977);
              // Both signs occur, so the formatter meets negative money too: row 4 gives 12 and
              // row 5 gives -5.
              if (key == "amount") return QVariant::fromValue(fe::Decimal(row % 2 ? -row : row * 3));
              return row;
          })
    {
        std::vector<int> rows(kRows);
        for (int i = 0; i < kRows; ++i) rows[i] = i;
        controller.setContent(rows);
        model.addTableColumn({.identifier = "number", .title = "#", .width = 80});
        model.addTableColumn({.identifier = "payee", .title = "Payee", .width = 200});
        model.addTableColumn({.identifier = "amount",
                              .title = "Amount",
                              .width = 120,
                              .formatter = std::make_shared<TWNumberFormatter>(),
                              .alignment = Qt::AlignRight | Qt::AlignVCenter});
        model.setArrayController(&controller);
    }
    TWObjectArrayController<int> controller;
    TWTableModel model;
};

void ShowTable(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state) {
        // A new table is built in each pass and destroyed at the end of the loop body, so the time
        // covers its whole life; the rows and the model are reused.
        std::unique_ptr<PXGeneralTableView> table(PXGeneralTableView::fromInterface());
        table->setTableModel(&fixture.model);
        table->resize(800, 600);
        table->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(table->viewport()->grab());
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(ShowTable)->Unit(benchmark::kMillisecond);

void ScrollToEnd(benchmark::State& state)
{
    Fixture fixture;
    std::unique_ptr<PXGeneralTableView> table(PXGeneralTableView::fromInterface());
    table->setTableModel(&fixture.model);
    table->resize(800, 600);
    table->show();
    QApplication::processEvents();
    for (auto _ : state) {
        table->scrollToTop();
        // Grabbing the viewport paints it, so each pass pays for painting the top as well as the
        // end.
        table->viewport()->grab();
        table->scrollToBottom();
        benchmark::DoNotOptimize(table->viewport()->grab());
        // Looks up the row under the viewport's lowest pixel, which must be 99,999. rowAt gives -1
        // where there is no row, so blank space below the table fails the check too.
        if (table->rowAt(table->viewport()->height() - 1) != kRows - 1) state.SkipWithError("not at the end");
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(ScrollToEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // before it. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TWQtApplication app(argc, argv);
    fe::UserDefaults::setStandard(std::make_unique<fe::UserDefaults>(fe::UserDefaults::makeMemoryStore()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
