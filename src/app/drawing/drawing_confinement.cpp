#include "app/drawing/drawing_confinement.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "toolkit/font.h"
#include "toolkit/font_folders.h"
#include "toolkit/text_engine.h"

namespace tirelo {

Status prepareForConfinement() {
    if (Status fonts = fontsAvailable(); !fonts) {
        return fonts;
    }
    // localtime_r() reads the zone file on first use.
    ::tzset();
    // One measure warms the text engine. ICU's break rules and emoji data are in its library,
    // already mapped, and load when a text first needs them; fallback faces are opened when a
    // text first asks for them, from the font folders, which stay readable.
    (void)textMeasurer().measure(StyledText{"0123 €", 12, Font::Weight::regular, true},
                                 std::nullopt, 1);
    return {};
}

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: as the process ends, the leak checker lists its threads under /proc/PID
// and reads its suppression file, and fails the run when it cannot.
static void allowLeakChecker(ConfinementPlan& plan) {
    plan.readable.emplace_back("/proc/self");
    const std::string options = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
    const std::string key = "suppressions=";
    if (const std::size_t at = options.find(key); at != std::string::npos) {
        const std::size_t start = at + key.size();
        plan.readable.emplace_back(options.substr(start, options.find(':', start) - start));
    }
}
#endif

Result<ConfinementResult> confineDrawing(const std::filesystem::path& dataFolder,
                                         const std::filesystem::path& out) {
    if (Status prepared = prepareForConfinement(); !prepared) {
        return prepared.error();
    }
    ConfinementPlan plan;
    plan.readable = fontFolders();
    plan.readable.push_back(dataFolder);
#if defined(__SANITIZE_ADDRESS__)
    allowLeakChecker(plan);
#endif
    plan.writable.push_back(out);
    return confineProcess(plan);
}

ConfinementResult confineDrawingChild(int dataFolder) {
    ConfinementPlan plan;
    plan.readable = fontFolders();
    if (dataFolder >= 0) {
        // The kernel's link to the open folder: it leads to that folder, whatever its name
        // leads to now.
        plan.readable.push_back("/proc/self/fd/" + std::to_string(dataFolder));
    }
    return confineProcess(plan);
}

} // namespace tirelo
