// The BIOS data area is a fact of the PC that the program shares with the model.
#pragma once

#include "bus/bios_data.h"
