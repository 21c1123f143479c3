// The basic real-mode types live with the bus, which the program shares with the model.
#pragma once

#include "bus/types.h"
