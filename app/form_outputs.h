// What the shared options do after each completed cycle of the form.
#pragma once

#include <functional>
#include <optional>

#include "analysis/response.h"
#include "app/driver.h"
#include "app/run_settings.h"
#include "app/response_outputs.h"
#include "diagram/response_plot.h"

namespace lorvexad {

// Analyses the cycle's layout when an option asks for it, writes the
// Touchstone file and the board export (`exported` is then set). A file that
// cannot be written ends the program like the results file: its errno, and
// the report line for the screen.
// With --show-response `show_page` shows the response page and waits for its
// key (nullopt to go on, or the code the program must end with).
// The page gets what other analyses lay over the traces (ResponseExtras).
using ResponsePage = std::function<std::optional<int>(
    const analysis::Response&, const analysis::RequestedBand&, textui::Screen&,
    const std::vector<plot::Overlay>&)>;
AfterDesignOutcome form_after_design(DesignState& s, textui::Screen& screen,
                                     const RunSettings& settings, bool& exported,
                                     const ResponsePage& show_page,
                                     const ResponseOverlay* overlay = nullptr);

}  // namespace lorvexad
