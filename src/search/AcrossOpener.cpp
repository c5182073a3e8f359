/*
 * Keeps one process-wide callback in a function-local static, empty until set, which setter and
 * caller share through one accessor.
 */
#include "search/AcrossOpener.h"

namespace kestrix {

namespace {

AcrossOpener& opener() {
    static AcrossOpener open;
    return open;
}

}  // namespace

void setAcrossOpener(AcrossOpener open) {
    opener() = std::move(open);
}

void openAcross(QWidget* from, const QString& folder) {
    if (opener()) {
        opener()(from, folder);
    }
}

}  // namespace kestrix
