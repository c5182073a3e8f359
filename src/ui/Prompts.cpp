/*
 * Hands out the installed prompts, or else a standard object built on the first call to current().
 */
#include "ui/Prompts.h"

#include "ui/StandardPrompts.h"

namespace kestrix {

namespace {

Prompts* installed = nullptr;

}  // namespace

Prompts& Prompts::current() {
    static StandardPrompts standard;
    return installed ? *installed : standard;
}

void Prompts::install(Prompts* prompts) {
    installed = prompts;
}

}  // namespace kestrix
