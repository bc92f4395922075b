// The places the Direct3D 8 layer gives small buffers in shared buffer objects.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "../d3d8/D3D8Resources.h"

namespace {

using d3d8::SharedStore;
using Runs = std::map<UINT, UINT>;

TEST(D3D8SharedStore, TakesAlignedPlacesAndGivesThemBackWhole) {
    SharedStore store;
    const struct Step {
        const char* label;
        UINT bytes, align;
        UINT at;  // where the place starts
    } steps[] = {{"the first place starts the store", 10, 4, 0},
                 {"a vertex size that is no power of two", 48, 24, 24},
                 {"the gap left by the alignment", 8, 4, 12},
                 {"the first run that holds it", 4, 4, 20}};
    std::vector<UINT> taken;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        UINT at = 0;
        ASSERT_TRUE(store.Take(s.bytes, s.align, &at));
        EXPECT_EQ(at, s.at);
        taken.push_back(at);
    }
    EXPECT_EQ(store.free, (Runs{{10, 2}, {72, SharedStore::kBytes - 72}}));
    UINT at = 0;
    EXPECT_FALSE(store.Take(SharedStore::kBytes - 71, 4, &at)) << "no run holds it";
    // Given back out of order, the runs join into the whole store again.
    store.Give(taken[1], 48);
    store.Give(taken[3], 4);
    store.Give(taken[0], 10);
    EXPECT_EQ(store.free, (Runs{{0, 12}, {20, SharedStore::kBytes - 20}}));
    store.Give(taken[2], 8);
    EXPECT_EQ(store.free, (Runs{{0, SharedStore::kBytes}}));
}

TEST(D3D8SharedStore, AHeldPlaceIsFreeOnlyOnceItsFrameIsNoLongerInFlight) {
    SharedStore store;
    UINT at = 0;
    ASSERT_TRUE(store.Take(SharedStore::kBytes, 4, &at));
    store.held.push_back({5, 0, 64});
    store.Reclaim(5 + d3d8::kFramesInFlight);
    EXPECT_TRUE(store.free.empty());
    store.Reclaim(6 + d3d8::kFramesInFlight);
    EXPECT_EQ(store.free, (Runs{{0, 64}}));
    EXPECT_TRUE(store.held.empty());
}

}  // namespace
