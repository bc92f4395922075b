// Addresses reach the launcher only when they are web addresses, whole and
// as one argument; no browser opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Shell.h"

namespace {

std::vector<std::pair<std::string, std::string>> g_launched;
bool g_launchResult = true;

bool Record(const std::string& program, const std::string& argument) {
    g_launched.emplace_back(program, argument);
    return g_launchResult;
}

struct LauncherSwap {
    LauncherSwap() {
        g_launched.clear();
        g_launchResult = true;
        previous = SetShellLauncher(&Record);
    }
    ~LauncherSwap() { SetShellLauncher(previous); }
    ShellLauncherFn previous;
};

BOOL Open(const char16_t* url, const char16_t* verb = u"open") {
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = url;
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info);
}

}  // namespace

TEST(Shell, OnlyWebAddressesReachTheLauncherAsOneArgument) {
    LauncherSwap swap;
    struct Case {
        const char16_t* url;
        bool launched;
        std::string argument;
    };
    const Case cases[] = {
        {u"https://example.org/a?b=1&c=2", true, "https://example.org/a?b=1&c=2"},
        {u"HTTP://example.org/x y;rm -rf ~", true, "HTTP://example.org/x y;rm -rf ~"},
        {u"http://example.org/\u00e9t\u00e9", true, "http://example.org/\xc3\xa9t\xc3\xa9"},
        {u"file:///etc/passwd", false, ""},
        {u"javascript:alert(1)", false, ""},
        {u"--help", false, ""},
        {u"http://", false, ""},
        {u"", false, ""},
    };
    for (const Case& c : cases) {
        g_launched.clear();
        EXPECT_EQ(Open(c.url), c.launched ? TRUE : FALSE) << c.argument;
        if (c.launched) {
            ASSERT_EQ(g_launched.size(), 1u);
            EXPECT_EQ(g_launched[0].first, "xdg-open");
            EXPECT_EQ(g_launched[0].second, c.argument);
        } else {
            EXPECT_TRUE(g_launched.empty());
        }
    }
}

TEST(Shell, OtherVerbsMissingAddressesAndFailedStartsReportFailure) {
    LauncherSwap swap;
    EXPECT_EQ(Open(u"https://example.org", u"print"), FALSE);
    EXPECT_EQ(Open(nullptr), FALSE);
    EXPECT_EQ(ShellExecuteExW(nullptr), FALSE);
    EXPECT_TRUE(g_launched.empty());
    EXPECT_EQ(Open(u"https://example.org", nullptr), TRUE) << "no verb means open";
    g_launchResult = false;
    EXPECT_EQ(Open(u"https://example.org"), FALSE);
}
