// The host and the tests reach a loaded copy on the model through this header, and read what the
// PC shows (page 0, the cursor, the popup's state) through host_view.h.
#pragma once

#include "resident/model/host_view.h"
#include "resident/model/kestrilo_program.h"
