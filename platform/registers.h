// The register set lives with the bus, which the program shares with the model.
#pragma once

#include "bus/registers.h"
