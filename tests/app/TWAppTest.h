#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>

#include <ostream>

#include "FeMainQueue.h"
#include "FeUserDefaults.h"
#include "TWInteraction.h"
#include "TWScriptedInteraction.h"

// Readable failures for Qt's strings.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "{";
    for (qsizetype i = 0; i < list.size(); ++i) *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << "}";
}

// Base of the application tests: a scripted seam for alerts and panels, user defaults in memory
// with "showDecimals" registered on (as the application registers it), and an empty main-thread
// queue that the test pumps itself (fe::MainQueue::runPending / advance on a manual clock).
class TWAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fe::MainQueue::clear();
        m_seam = &TWScriptedInteraction::install();
        fe::UserDefaults::setStandard(std::make_unique<fe::UserDefaults>(fe::UserDefaults::makeMemoryStore()));
        defaults().registerDefaults({{"showDecimals", true}});
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        fe::MainQueue::clear();
        TWInteraction::setCurrent(nullptr);
        fe::UserDefaults::setStandard(nullptr);
    }
    static fe::UserDefaults& defaults() { return fe::UserDefaults::standard(); }
    // Lets Qt deliver what it has posted (show, expose, deferred deletes); never waits.
    static void processEvents() { QApplication::processEvents(); }

    TWScriptedInteraction* m_seam = nullptr;
};
