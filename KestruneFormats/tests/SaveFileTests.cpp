// SaveFile: every save that succeeds is whole on the disk, also while another
// copy of the game saves the same file.
#include "KestruneFormats/SaveFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VaskUtils/UtilsString.h"

namespace {

TEST(SaveFile, TwoWritersOfOneFileLoseNoSave) {
    constexpr int kSaves = 200;
    vasktest::TempDir dir;
    const auto target = dir / "profile.sav";
    const std::u16string path = FromUtf8(target.string());
    // written in pieces, so that two writers sharing a temporary would mix them
    const std::string payloads[] = {std::string(20000, 'a'), std::string(30000, 'b')};
    std::atomic<int> failed{0};
    std::atomic<int> running{2};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (const std::string& payload : payloads) {
        threads.emplace_back([&, payload] {
            for (int i = 0; i < kSaves; ++i) {
                const Result r = SaveFile(path.c_str(), [&](CStream* s) {
                    for (std::size_t at = 0; at < payload.size(); at += 1000) {
                        if (!s->Write(payload.data() + at, 1, 1000)) return ERR_FAIL;
                    }
                    return ERR_OK;
                });
                if (Failed(r)) ++failed;
            }
            --running;
        });
    }
    // a reader meanwhile only ever finds one whole save
    threads.emplace_back([&] {
        while (running > 0) {
            if (!std::filesystem::exists(target)) continue;
            const std::string read = vasktest::ReadFileBytes(target);
            if (read != payloads[0] && read != payloads[1]) ++torn;
        }
    });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
    const std::string last = vasktest::ReadFileBytes(target);
    EXPECT_TRUE(last == payloads[0] || last == payloads[1]) << last.size() << " bytes";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary left";
}

}  // namespace
