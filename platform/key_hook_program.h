// KEYHOOK, a small resident program of the model for trying removal: it hooks the keyboard
// interrupt (counting the keys and passing every one on), stays resident, and a second start
// with the parameter STOP unhooks it and frees its memory when 09h still points at it.
#pragma once

#include "platform/dos.h"

namespace pc {

void RegisterKeyHook(Dos& dos);

}  // namespace pc
