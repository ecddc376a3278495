// The start-up's entries for the documents, chart and room-escape tool
// screens: their factories in the director's table.
#pragma once

void InstallChartScreens();
