// bench-links: tw_app household temp_folder bench_support
// bench-test: --transactions 2000 --benchmark_min_time=0.01
//
// The transaction sheet's OK in a generated household, offscreen, with the main window open (the
// register's rows of the busiest account shown, its balance displays current):
//   NewTransaction   a new withdrawal in the busiest account, typed payee, amount and category,
//                    from New to the row in the register with its balance;
//   EditWithSplits   an existing split transaction of that account, its amount and splits
//                    changed in the split sheet, from Edit to the balances read back.
// Each iteration is one OK, written to the file.
//
//   transaction_sheet_bench [--transactions N] [--seed S] [benchmark flags]
//
// N defaults to 50,000; build in Release for figures worth comparing.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "BenchSupport.h"
#include "FeSqlite.h"
#include "FeUserDefaults.h"
#include "TLDesktopDocument.h"
#include "TLEAccount.h"
#include "TLESplit.h"
#include "TLETransaction.h"
#include "TLHousehold.h"
#include "TLRegister.h"
#include "TLSplitsController.h"
#include "TempFolder.h"
#include "TWAccountsController.h"
#include "TWEditOneTransactionController.h"
#include "TWInterfaceRegistry.h"
#include "TWPanel.h"
#include "TWQtApplication.h"

namespace {

struct Settings {
    int transactions = 50000;
    uint32_t seed = 1;
};
Settings gSettings;

// The household file, the document on it and its main window, made once.
struct Household {
    std::unique_ptr<fe::test::TempFolder> folder;
    TLHouseholdSummary summary;
    std::unique_ptr<TLDesktopDocument> document;
    std::optional<TWInterfaceObjects> objects;
    TWEditOneTransactionController* sheet = nullptr;
    TLEAccount* busiest = nullptr;
};
Household* gHousehold = nullptr;

Household& household()
{
    if (gHousehold) return *gHousehold;
    auto* h = new Household;
    h->folder = std::make_unique<fe::test::TempFolder>("tl-sheet-bench");
    const std::string path = h->folder->file("household.tldatabase");
    h->summary = TLHouseholdGenerator::generate(path, {gSettings.transactions, gSettings.seed});
    h->document = std::make_unique<TLDesktopDocument>(path);
    h->objects = TWInterfaceRegistry::standard().instantiate("TLDesktopDocument", h->document.get());
    for (TLEAccount* account : TLEAccount::accounts())
        if (account->identifier() == h->summary.busiestAccount) h->busiest = account;
    h->sheet = h->document->mainWindow()->findChild<TWEditOneTransactionController*>();
    if (h->busiest && h->document->accountsController()) h->document->accountsController()->selectAccount(h->busiest);
    h->document->mainWindow()->show();
    QApplication::processEvents();
    std::printf("household: %d transactions, busiest account %lld with %d\n", h->summary.transactions,
                static_cast<long long>(h->summary.busiestAccount), h->summary.busiestAccountTransactions);
    gHousehold = h;
    return *h;
}

void NewTransaction(benchmark::State& state)
{
    Household& h = household();
    if (!h.sheet || !h.busiest) {
        state.SkipWithError("no sheet or no account");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        TLETransaction* transaction = h.busiest->createTransaction();
        h.sheet->setAccount(h.busiest);
        h.sheet->setTransaction(transaction, true);
        h.sheet->showPanel();
        h.sheet->setPayeeName("Bench Payee " + std::to_string(n++ % 50));
        h.sheet->setAmount(12.34);
        h.sheet->setCategory(std::string("Groceries"));
        h.sheet->closePanel();
        if (h.sheet->panel()->isSheet()) state.SkipWithError("OK did not end the sheet");
        benchmark::DoNotOptimize(TLRegister::sharedRegister().balanceForAccount(*h.busiest));
    }
}
BENCHMARK(NewTransaction)->Unit(benchmark::kMillisecond);

void EditWithSplits(benchmark::State& state)
{
    Household& h = household();
    TLETransaction* split = nullptr;
    if (h.busiest)
        for (TLETransaction* transaction : h.busiest->transactions())
            if (transaction->kind() == 0 && !transaction->splitTransfer() && transaction->splits().size() >= 2) {
                split = transaction;
                break;
            }
    if (!h.sheet || !split) {
        state.SkipWithError("no split transaction");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        h.sheet->setAccount(h.busiest);
        h.sheet->setTransaction(split, false);
        h.sheet->showPanel();
        h.sheet->split();
        TLSplitsController* splits = h.sheet->splitsController();
        const double first = 10.0 + (n++ % 7);
        splits->setObjectValue(first, TLSplitAmountKey, 0);
        splits->adjust();
        splits->closePanel();
        h.sheet->closePanel();
        if (h.sheet->panel()->isSheet()) state.SkipWithError("OK did not end the sheet");
        benchmark::DoNotOptimize(TLRegister::sharedRegister().balanceForAccount(*h.busiest));
    }
}
BENCHMARK(EditWithSplits)->Unit(benchmark::kMillisecond);

Settings parse(int& argc, char** argv)
{
    Settings settings;
    bench::takeOptions(argc, argv, {{"--transactions", settings.transactions}, {"--seed", settings.seed}});
    return settings;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    TWQtApplication app(argc, argv);
    fe::UserDefaults::setStandard(std::make_unique<fe::UserDefaults>(fe::UserDefaults::makeMemoryStore()));
    gSettings = parse(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gHousehold) {
        gHousehold->objects->deleteAll();
        gHousehold->document.reset();
        FeSqlite::setDefaultDatabase(nullptr);
        delete gHousehold;
    }
    return 0;
}
