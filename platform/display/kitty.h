// The kitty graphics protocol: a PNG sent in base64 chunks of APC G
// sequences (kitty, WezTerm, Konsole, Ghostty).
#pragma once

#include <string>
#include <string_view>

namespace display {

// Base64 chunks of at most this many bytes each, as the protocol asks.
inline constexpr std::size_t KITTY_CHUNK_BYTES = 4096;

// The image id used by the support query and by our pictures.
inline constexpr int KITTY_IMAGE_ID = 31;

// Standard base64 with padding.
std::string base64(std::string_view bytes);

// Shows `png` at the cursor: transmit and display (a=T, f=100), no reply
// asked for (q=2), cursor left where it was (C=1).
std::string kitty_png_stream(std::string_view png);

// Asks whether the terminal takes images: a one-pixel query (a=q) that a
// kitty terminal answers with "ESC _ G i=31;OK ESC \".
std::string kitty_query();

// Removes our pictures from the screen again.
std::string kitty_delete();

}  // namespace display
