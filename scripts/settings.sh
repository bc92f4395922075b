# Sourced by play.sh and test.sh: the settings of the build folder `build`,
# which both build in, so that either, run after the other, builds nothing
# again of what the other built.

# Unity batches compile the headers each file includes once for eight files
# (sixteen in the unit test programs), which cuts the compile time of a build
# by nearly half.
unity=(-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8)

# The game as it ships, optimised without debug information, which takes a
# quarter of the compile time; without the unit test programs, two thirds of
# the compile time, which test.sh builds and runs once, in its sanitizer build.
plain=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
  -DVASK_BUILD_UNIT_TESTS=OFF "${unity[@]}")

# What play.sh builds there: the game, its data tools and its demo data set.
game_targets=(kestrune vask-pak vask-params demo_data)
