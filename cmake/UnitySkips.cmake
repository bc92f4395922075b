# Files kept out of unity batches (CMAKE_UNITY_BUILD): each defines
# file-local constants or helpers (kWhite, kSection, kRecords, Tail, LE32,
# RunTool, ...) whose names clash with those of a file batched before it, or
# reads names a `using namespace` of such a file would make ambiguous. The
# list fits batches of 8, as scripts/test.sh builds; other sizes may meet
# further clashes.
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/Kestrune/src/interface/MenusButtons.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/interface/MenusCredits.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/interface/MenusText.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/interface/MoreBase.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/interface/MoreBonus.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/interface/MoreGames.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/ScreenLayeredLevelBasePlay.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/ScreenLayeredLevelBaseStars.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/ScreenLayeredLevelMiniGame.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/ScreenLayeredLevelMiniGameBoard.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/findobjects/ScreenLayeredLevelZubDraw.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/findobjects/ScreenLayeredLevelZubPlay.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/jigsaw/ScreenLayeredLevelJigsawDraw.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/match3/ScreenLayeredLevelMatch3.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/match3/ScreenLayeredLevelMatch3Draw.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/shoot/ScreenLayeredLevelShootDraw.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/levels/sliding/ScreenLayeredLevelSlidingDraw.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/overlay/BubbleText.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/overlay/Flashlight.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/overlay/Hint.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/overlay/Particules.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/overlay/Toolbar.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/overlay/ToolbarInput.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/overlay/ToolbarItems.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/overlay/TouchScreen.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/screens/ScreenLayeredLabels.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/world/KestruneWorld.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/src/world/WorldMore.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/gl/Match3PixelTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/gl/PopupPixelTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/gl/SlidingPixelTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/gl/ToolbarPixelTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/levels/LevelBaseTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/levels/LevelMiniGameTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/levels/findobjects/LevelZubQuizTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/levels/findobjects/LevelZubTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/levels/match3/LevelMatch3Tests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/levels/shoot/LevelShootTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/levels/sliding/LevelSlidingTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/overlay/ToolbarItemsTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/screens/ScreenLayeredBaseTests.cpp
  ${PROJECT_SOURCE_DIR}/Kestrune/tests/world/KestruneWorldTests.cpp
  DIRECTORY Kestrune PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/KestruneFormats/src/ZubPart.cpp
  ${PROJECT_SOURCE_DIR}/KestruneFormats/tests/JigsawPartTests.cpp
  ${PROJECT_SOURCE_DIR}/KestruneFormats/tests/LevelPartTests.cpp
  ${PROJECT_SOURCE_DIR}/KestruneFormats/tests/Match3PartTests.cpp
  ${PROJECT_SOURCE_DIR}/KestruneFormats/tests/PrefetchFileTests.cpp
  ${PROJECT_SOURCE_DIR}/KestruneFormats/tests/ShootPartTests.cpp
  ${PROJECT_SOURCE_DIR}/KestruneFormats/tests/SlidingPartTests.cpp
  ${PROJECT_SOURCE_DIR}/KestruneFormats/tests/TooltipPartTests.cpp
  ${PROJECT_SOURCE_DIR}/KestruneFormats/tests/ZubPartTests.cpp
  DIRECTORY KestruneFormats PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/Vask3D/src/3DObjectModifier.cpp
  ${PROJECT_SOURCE_DIR}/Vask3D/src/3DObjectPrivate.cpp
  ${PROJECT_SOURCE_DIR}/Vask3D/src/3DObjectRaw.cpp
  ${PROJECT_SOURCE_DIR}/Vask3D/src/Math.cpp
  ${PROJECT_SOURCE_DIR}/Vask3D/tests/ModifierTests.cpp
  ${PROJECT_SOURCE_DIR}/Vask3D/tests/PrimitiveTests.cpp
  DIRECTORY Vask3D PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/VaskUtils/tests/PackerTests.cpp
  ${PROJECT_SOURCE_DIR}/VaskUtils/tests/RawFileTests.cpp
  ${PROJECT_SOURCE_DIR}/VaskUtils/tests/StreamTests.cpp
  DIRECTORY VaskUtils PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
set_source_files_properties(
  ${PROJECT_SOURCE_DIR}/tools/kestrune-data/tests/FindLevelTests.cpp
  ${PROJECT_SOURCE_DIR}/tools/kestrune-data/tests/PictureRecipeTests.cpp
  ${PROJECT_SOURCE_DIR}/tools/kestrune-data/tests/SceneTests.cpp
  ${PROJECT_SOURCE_DIR}/tools/kestrune-data/tests/SlidingSolutionTests.cpp
  ${PROJECT_SOURCE_DIR}/tools/kestrune-data/tests/TooltipTests.cpp
  DIRECTORY tools/kestrune-data PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
