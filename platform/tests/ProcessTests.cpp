// The program's memory: what the system counts resident, and the freed
// blocks that stay with the program until they are given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/Process.h"

namespace {

// The system's counts lag the pages by up to a batch per processor.
constexpr std::uint64_t kSlack = 3 << 20;
// A large picture's pixels: below the size that KeepFreedMemory still serves
// from the heap, above what the heap's top keeps by default.
constexpr std::size_t kBlock = 12 << 20;

std::unique_ptr<char[]> TouchedBlock() {
    auto block = std::make_unique<char[]>(kBlock);
    std::memset(block.get(), 1, kBlock);
    return block;
}

TEST(ProcessMemory, CountsTouchedPagesResident) {
    const std::uint64_t resident = ResidentMemory(), own = OwnResidentMemory();
    ASSERT_GT(resident, 0u);
    ASSERT_GT(own, 0u);
    const std::unique_ptr<char[]> block = TouchedBlock();
    EXPECT_GE(ResidentMemory(), resident + kBlock - kSlack);
    EXPECT_GE(OwnResidentMemory(), own + kBlock - kSlack);
    EXPECT_GE(PeakResidentMemory(), ResidentMemory());
    EXPECT_LE(OwnResidentMemory(), ResidentMemory());
}

TEST(ProcessMemory, FreedBlocksStayUntilGivenBack) {
#ifdef VASK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in its own quarantine";
#endif
    KeepFreedMemory();
    std::unique_ptr<char[]> block = TouchedBlock();
    const std::uint64_t held = ResidentMemory();
    block.reset();
    EXPECT_GE(ResidentMemory(), held - kSlack) << "a freed block stays for the next allocations";
    ReturnFreedMemory();
    EXPECT_LE(ResidentMemory(), held - kBlock + kSlack) << "given back, it leaves the resident memory";
}

}  // namespace
