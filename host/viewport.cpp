/*
 * Reads the viewport's place from text and works out where the PC's screen starts on the terminal.
 */
#include "host/viewport.h"

#include "host/screen_renderer.h"

namespace host {

bool ParseViewportPlace(std::string_view text, ViewportPlace& place) {
  if (text == "centre" || text == "center") {
    place = ViewportPlace::kCentre;
    return true;
  }
  if (text == "top-left") {
    place = ViewportPlace::kTopLeft;
    return true;
  }
  // place is left untouched, so the caller's value stands.
  return false;
}

Viewport PlaceViewport(int columns, int rows, ViewportPlace place) {
  Viewport v;
  if (place == ViewportPlace::kCentre) {
    // An odd spare column goes to the right; a smaller terminal keeps offset 0, never a negative
    // one.
    if (columns > kTextColumns) v.column = (columns - kTextColumns) / 2;
    if (rows > kTextRows) v.row = (rows - kTextRows) / 2;
  }
  return v;
}

}  // namespace host
