// bench-links: tw_app household temp_folder bench_support
// bench-test: --transactions 2000 --benchmark_min_time=0.01
//
// The register view on a generated household, offscreen, with the main window's register columns
// and their balance-order sort. The figures, one line each:
//   switch    choosing the busiest account in the accounts list until its rows are in the table;
//   search    one search rebuild in that account (what runs once the typing pauses), and the first
//             one after the file opens, which also reads every row's splits;
//   status    the bulk status of the context menu on 1,000 selected rows, until the rows, the
//             selection and every balance are back.
//
//   register_view_bench [--transactions N] [--seed S] [benchmark flags]
//
// N defaults to 50,000; build in Release for figures worth comparing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>

#include "BenchSupport.h"
#include "FeSqlite.h"
#include "FeUserDefaults.h"
#include "PXGeneralTableView.h"
#include "TLEAccount.h"
#include "TLEMigrationHandler.h"
#include "TLETransaction.h"
#include "TLHousehold.h"
#include "TLRegister.h"
#include "TWAccountsController.h"
#include "TWEditTransactionsController.h"
#include "TWQtApplication.h"
#include "TWTableModel.h"
#include "TempFolder.h"

namespace {

struct Settings {
    int transactions = 50000;
    uint32_t seed = 1;
};

std::unique_ptr<fe::test::TempFolder> gFolder;
std::string gPath;
TLHouseholdSummary gSummary;
int gSelected = 0;

// Makes the household in a child process, so that its records and peak stay out of this one.
void generate(const Settings& settings)
{
    gFolder = std::make_unique<fe::test::TempFolder>("tl-register-view-bench");
    gPath = gFolder->file("household.sqlite");
    bench::inChild(
        "register_view_bench",
        [&] {
            TLHouseholdGenerator::generate(gPath, {settings.transactions, settings.seed});
            return std::string();
        },
        "generating the household failed");
}

// The open file with its register and the main window's register table, rows and accounts list.
class RegisterWindow {
public:
    RegisterWindow() : m_database(FeSqlite::open(gPath))
    {
        FeSqlite::setDefaultDatabase(m_database);
        if (!TLEMigrationHandler::migrate()) throw std::runtime_error("the file did not open");
        m_register = std::make_unique<TLRegister>();
        m_accounts.setContent(TLEAccount::accounts());
        m_accounts.awakeFromNib();

        using C = TWSortDescriptor::Comparison;
        const std::vector<std::pair<const char*, TWSortDescriptor>> columns = {
            {"statusImage", {"status", true}},        {"date", {"transactionDate", true}},
            {"type", {"type", true, C::CaseInsensitiveCompare}}, {"payeeName", {"payeeName", true, C::CaseInsensitiveCompare}},
            {"category", {"category", true, C::CaseInsensitiveCompare}}, {"realAmount", {"realAmount", true}},
            {"balance", {"transactionDate", true}},
        };
        for (const auto& [identifier, sort] : columns) m_model.addTableColumn({.identifier = identifier, .sortDescriptorPrototype = sort});
        m_model.setSortDescriptors({{"transactionDate", true}});
        m_table.reset(PXGeneralTableView::fromInterface());
        m_table->setTableModel(&m_model);
        m_table->resize(900, 600);
        m_controller.setTableView(m_table.get());
        m_controller.setAccountsController(&m_accounts);
        m_controller.awakeFromNib();
        m_controller.setRegister(m_register.get());
        m_table->show();
        QApplication::processEvents();
    }
    ~RegisterWindow()
    {
        m_controller.setRegister(nullptr);
        m_accounts.setContent({});
        m_register.reset();
        FeSqlite::setDefaultDatabase(nullptr);
    }
    RegisterWindow(const RegisterWindow&) = delete;
    RegisterWindow& operator=(const RegisterWindow&) = delete;

    TLEAccount* busiest() const { return TLEAccount::find(gSummary.busiestAccount); }
    // The account with the fewest register transactions.
    TLEAccount* quietest() const
    {
        TLEAccount* quiet = nullptr;
        size_t fewest = SIZE_MAX;
        for (TLEAccount* account : TLEAccount::accounts())
            if (account != busiest() && account->transactions().size() < fewest) {
                quiet = account;
                fewest = account->transactions().size();
            }
        return quiet;
    }
    void show(TLEAccount* account)
    {
        m_accounts.selectAccount(account);
        // The table lays out and paints what it shows.
        m_table->viewport()->repaint();
    }

    TWEditTransactionsController& controller() { return m_controller; }
    TLRegister& reg() { return *m_register; }
    int rows() const { return m_model.rowCount(); }

private:
    std::shared_ptr<FeSqlite> m_database;
    std::unique_ptr<TLRegister> m_register;
    TWAccountsController m_accounts;
    TWTableModel m_model;
    std::unique_ptr<PXGeneralTableView> m_table;
    TWEditTransactionsController m_controller;
};

void BM_SwitchAccount(benchmark::State& state)
{
    RegisterWindow window;
    TLEAccount* busiest = window.busiest();
    TLEAccount* quiet = window.quietest();
    for (auto _ : state) {
        state.PauseTiming();
        window.show(quiet);
        state.ResumeTiming();
        window.show(busiest);
    }
    state.counters["rows"] = window.rows();
}

// The first search after the file opens also reads each row's splits, one query per row.
void BM_FirstSearch(benchmark::State& state)
{
    int shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<RegisterWindow>();
        window->show(window->busiest());
        TLTransactionDataSource* rows = window->controller().transactionDataSource();
        state.ResumeTiming();
        rows->setFilterString("market rent");
        state.PauseTiming();
        shown = window->rows();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = shown;
}

void BM_SearchRebuild(benchmark::State& state)
{
    RegisterWindow window;
    window.show(window.busiest());
    TLTransactionDataSource* rows = window.controller().transactionDataSource();
    // The splits are read once, by the first search; what follows is the rebuild the pause runs.
    rows->setFilterString("market rent");
    rows->setFilterString("");
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        rows->setFilterString(flip ? "market rent" : "fuel");
        benchmark::DoNotOptimize(window.rows());
    }
    state.counters["rows"] = window.rows();
}

void BM_BulkStatus(benchmark::State& state)
{
    RegisterWindow window;
    window.show(window.busiest());
    TWEditTransactionsController& controller = window.controller();
    std::vector<TLETransaction*> selected;
    for (TLETransaction* t : controller.arrangedObjects()) {
        if (selected.size() == 1000) break;
        if (!t->isReconciled() && !t->isVoid()) selected.push_back(t);
    }
    // A small household may have fewer; the figure line says how many.
    if (selected.empty()) state.SkipWithError("no open rows");
    gSelected = static_cast<int>(selected.size());
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        controller.setSelectedTransactions(selected);
        controller.setStatus(flip ? 1 : 0);
        benchmark::DoNotOptimize(window.reg().masterBalance());
        if (controller.selectedTransactions().size() != selected.size()) state.SkipWithError("the selection was lost");
    }
    state.counters["selected"] = static_cast<double>(selected.size());
}

Settings parse(int& argc, char** argv)
{
    Settings settings;
    bench::takeOptions(argc, argv, {{"--transactions", settings.transactions}, {"--seed", settings.seed}});
    if (settings.transactions <= 0) throw std::runtime_error("the size must be positive");
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Settings settings = parse(argc, argv);
        generate(settings);
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        TWQtApplication app(argc, argv);
        fe::UserDefaults::setStandard(std::make_unique<fe::UserDefaults>(fe::UserDefaults::makeMemoryStore()));
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
        {
            // The busiest account, as the generator reports it, read from the file itself.
            std::shared_ptr<FeSqlite> database = FeSqlite::open(gPath);
            gSummary.busiestAccount = database->statement(
                "SELECT account_id FROM transactions WHERE deleted = 0 AND kind = 0 GROUP BY account_id ORDER BY count(*) DESC LIMIT 1")
                ->executeSingleIntegerResult();
            gSummary.busiestAccountTransactions = database->statement(
                "SELECT count(*) FROM transactions WHERE deleted = 0 AND kind = 0 AND account_id = " +
                std::to_string(gSummary.busiestAccount))->executeSingleIntegerResult();
        }

        benchmark::RegisterBenchmark("switch", BM_SwitchAccount)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("first_search", BM_FirstSearch)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("search", BM_SearchRebuild)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("status", BM_BulkStatus)->Unit(benchmark::kMillisecond);
        bench::Capture capture;
        benchmark::RunSpecifiedBenchmarks(&capture);
        benchmark::Shutdown();

        auto figure = [&](const std::string& name) { return capture.figure(name); };
        std::printf("\n");
        std::printf("switch to the busiest account (%d of %d transactions): %.1f ms\n", gSummary.busiestAccountTransactions,
                    settings.transactions, figure("switch"));
        std::printf("one search rebuild in it: %.1f ms (the first after opening, which reads the rows' splits: %.1f ms)\n",
                    figure("search"), figure("first_search"));
        std::printf("bulk status on %d selected rows: %.1f ms\n", gSelected, figure("status"));
        gFolder.reset();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "register_view_bench: %s\n", e.what());
        return 1;
    }
}
