// The filter-graph stand-in: include this one header.
#pragma once

#include "dshow/baseclasses.h"
#include "dshow/com.h"
#include "dshow/interfaces.h"
#include "dshow/types.h"
