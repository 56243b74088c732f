#include <gtest/gtest.h>

#include <memory>

#include "TWQtApplication.h"

namespace {

// One application object for the whole binary, made before any test so widgets can be created.
// Tests leave fe::MainQueue undriven: they pump it on their own clock.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // ctest sets it too; a binary run by hand gets it here.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "app_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<TWQtApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<TWQtApplication> m_app;
};

const auto* sEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
