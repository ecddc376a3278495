#include "game/guide/iguide.h"

IGuide* g_pGuide = nullptr;
