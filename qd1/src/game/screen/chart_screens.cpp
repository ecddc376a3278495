/*
 * Fills five entries of the director's factory table, each with a name and a Create and Destroy
 * pair. Both functions of an entry must come from the same class, since CCalcScreen, for one,
 * allocates and frees under its own label.
 */
#include "game/screen/chart_screens.h"

#include "game/game/director.h"
#include "game/screen/calc_screen.h"
#include "game/screen/file_screen.h"
#include "game/screen/flow_screen.h"
#include "game/screen/map_screen.h"
#include "game/screen/topview_screen.h"

void InstallChartScreens() {
  ScreenFactoryFor(kTypeFileView) = ScreenFactory{"CFileScreen", &CFileScreen::Create, &CFileScreen::Destroy};
  ScreenFactoryFor(kTypeFlowChart) = ScreenFactory{"CFlowScreen", &CFlowScreen::Create, &CFlowScreen::Destroy};
  ScreenFactoryFor(kTypeMapView) = ScreenFactory{"CMapScreen", &CMapScreen::Create, &CMapScreen::Destroy};
  ScreenFactoryFor(kTypeCalculator) = ScreenFactory{"CCalcScreen", &CCalcScreen::Create, &CCalcScreen::Destroy};
  ScreenFactoryFor(kTypeTopView) =
      ScreenFactory{"CTopViewScreen", &CTopViewScreen::Create, &CTopViewScreen::Destroy};
}
