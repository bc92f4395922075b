// SaveFile: every save that succeeds is whole on the disk, also while another
// copy of the game saves the same file; one that fails says why and leaves
// the old file whole.
#include "KestruneFormats/SaveFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VaskUtils/UtilsString.h"

namespace {

// A writer of the bytes in pieces of a thousand, as a save of many fields
// writes; *refused (when given) tells whether the stream refused a piece.
std::function<Result(CStream*)> WriteInPieces(const std::string& bytes, bool* refused = nullptr) {
    return [&bytes, refused](CStream* s) {
        for (std::size_t at = 0; at < bytes.size(); at += 1000) {
            if (!s->Write(bytes.data() + at, 1, static_cast<u32>(std::min<std::size_t>(1000, bytes.size() - at)))) {
                if (refused) *refused = true;
                return ERR_FAIL;
            }
        }
        return ERR_OK;
    };
}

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
                if (Failed(SaveFile(path.c_str(), WriteInPieces(payload)))) ++failed;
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

// The system refuses the file's bytes while the writer still writes (a disk
// that fills before the save is all written): the save says the system's
// reason, the old file stays whole with no part of the new one beside it, and
// the next save, the room back, writes the file.
TEST(SaveFile, AWriteRefusedPartwaySaysTheSystemsReasonAndLeavesTheOldFileWhole) {
    vasktest::TempDir dir;
    const auto target = dir / "profile.sav";
    const std::u16string path = FromUtf8(target.string());
    const std::string old = "the previous profile";
    // larger than the stream's buffer: the refusal comes in the writer's writes, not as the file is finished
    const std::string payload(20000, 'p');
    ASSERT_EQ(SavePlayerFile("profile", path.c_str(), WriteInPieces(old)), ERR_OK);

    bool refused = false;
    vasktest::PipedStderr failed;
    {
        const vasktest::FileSizeLimit half(payload.size() / 2);
        EXPECT_EQ(SavePlayerFile("profile", path.c_str(), WriteInPieces(payload, &refused)), ERR_FAIL);
    }
    EXPECT_TRUE(refused) << "a piece the writer wrote was refused";
    EXPECT_EQ(failed.Take(), "The profile cannot be saved to " + target.string() + ": File too large.\n");
    EXPECT_EQ(vasktest::ReadFileBytes(target), old) << "the old file stays whole";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "no part of the new one is left";

    vasktest::PipedStderr saved;
    EXPECT_EQ(SavePlayerFile("profile", path.c_str(), WriteInPieces(payload)), ERR_OK);
    EXPECT_EQ(saved.Take(), "");
    EXPECT_EQ(vasktest::ReadFileBytes(target), payload);
}

}  // namespace
