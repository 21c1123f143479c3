// The host and the tests reach a loaded copy on the model through this header.
#pragma once

#include "resident/model/kestrilo_program.h"
