// Makes the memory renderer's reports of vertex and index access outside
// Lock and Unlock failures of the test that caused them, each message once
// per test. Linked into every GoogleTest program of the test support; active
// only while RUN_ALL_TESTS runs, so a program that never runs tests keeps the
// printing abort.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "LockCheck.h"

namespace {

std::set<std::string> g_ReportedInTest;

void FailRunningTest(const std::string& message) {
    if (g_ReportedInTest.insert(message).second) ADD_FAILURE() << message;
}

class UnlockedAccessListener : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest&) override {
        memrender::SetUnlockedAccessHandler(FailRunningTest);
    }
    void OnTestStart(const testing::TestInfo&) override { g_ReportedInTest.clear(); }
    void OnTestProgramEnd(const testing::UnitTest&) override {
        memrender::SetUnlockedAccessHandler(nullptr);
    }
};

[[maybe_unused]] const bool g_bListening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new UnlockedAccessListener);
    return true;
}();

}  // namespace
