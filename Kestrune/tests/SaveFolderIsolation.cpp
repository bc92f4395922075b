// Every test of this program gets an empty save root of its own, so that no
// test reads the options another one saved, and none writes into the home
// folder of whoever runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "TestSupport.h"

namespace {

class SaveRootPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        m_pDir = std::make_unique<vasktest::TempDir>();
        unsetenv("APPDATA");
        setenv("XDG_DATA_HOME", m_pDir->Path().c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        unsetenv("XDG_DATA_HOME");
        m_pDir.reset();
    }
    std::unique_ptr<vasktest::TempDir> m_pDir;
};

const bool g_Registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SaveRootPerTest);
    return true;
}();

}  // namespace
